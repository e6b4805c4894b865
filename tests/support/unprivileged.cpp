/*
 * Lets a test started as root run its remaining part as the user nobody. The constructor hands the
 * folder over and forks; the child goes on into the test body under the new identity, while the
 * parent waits in the constructor. The destructor ends the child with a status taken from the
 * test's result, and the parent keeps that as passed or not. Without root the constructor returns
 * at once.
 */
#include "support/unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

std::optional<User> nobodyUser()
{
    const passwd* user = getpwnam("nobody");
    if (!user)
        return std::nullopt;
    return User{user->pw_uid, user->pw_gid};
}

QString handToNobody(const QString& folder)
{
    const std::optional<User> user = nobodyUser();
    if (!user)
        return QStringLiteral("there is no user \"nobody\"");
    // Reaching a file needs the execute right on every folder above it. For /tmp/a/b this opens
    // /tmp/a, then /tmp, and stops at the root.
    for (QString up = QFileInfo(folder).absolutePath(); up != QLatin1String("/"); up = QFileInfo(up).path()) {
        const QFileDevice::Permissions mode = QFileInfo(up).permissions();
        if (!(mode & QFileDevice::ExeOther) && !QFile::setPermissions(up, mode | QFileDevice::ExeOther))
            return QStringLiteral("cannot open the way through %1").arg(up);
    }
    QStringList paths{folder};
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        paths.append(folder + QLatin1Char('/') + name);
    for (const QString& path : paths)
        if (chown(QFile::encodeName(path).constData(), user->uid, user->gid) != 0)
            return QStringLiteral("cannot give %1 to nobody").arg(path);
    return {};
}

// The order matters: once setuid has given up root, the groups can no longer be changed. The last
// check refuses a user whose id is 0.
bool becomeUser(const User& user)
{
    return setgroups(0, nullptr) == 0 && setgid(user.gid) == 0 && setuid(user.uid) == 0 && geteuid() != 0;
}

RestAsNobody::RestAsNobody(const QString& folder)
{
    if (geteuid() != 0)
        return;
    m_error = handToNobody(folder);
    if (!m_error.isEmpty())
        return;
    const std::optional<User> user = nobodyUser();
    // Output still buffered at the fork would be copied into the child and printed twice, as the
    // child flushes its own copy.
    std::fflush(stdout);
    std::fflush(stderr);
    m_child = fork();
    if (m_child < 0) {
        m_error = QStringLiteral("fork failed");
        return;
    }
    if (m_child == 0) {
        // A child that outlived a test process killed by its watchdog would go on using the CPU.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (!becomeUser(*user)) {
            std::fprintf(stderr, "cannot become the user nobody\n");
            _exit(2);
        }
        return;
    }
    int status = 0;
    while (waitpid(m_child, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal counts as not passed, like one that exits with another status.
    m_passed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

RestAsNobody::~RestAsNobody()
{
    if (m_child != 0)
        return;
    // The child: its part of the test is over. It leaves without running anything of the test
    // process's (the fixture's clean-up, the window, exit-time checks); its report is out already.
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(QTest::currentTestFailed() ? 1 : 0);
}
