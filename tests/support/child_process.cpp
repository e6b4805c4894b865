/*
 * Runs a piece of work in a forked child, whose JSON report comes back over a pipe, and reads this
 * process's processor time and peak memory. The parent reads the pipe to its end before it waits
 * for the child, and accepts the report only from a child that exited with 0. On Windows the work
 * is called directly.
 */
#include "support/child_process.h"

#include <QJsonDocument>

#ifdef Q_OS_WIN
#include <windows.h>

#include <psapi.h>

// Windows cannot fork: the work runs in this process, and a peak is this process's so far.
QJsonObject inChild(const std::function<QJsonObject()>& work) { return work(); }

qint64 cpuMilliseconds()
{
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return 0;
    const auto ticks = [](const FILETIME& t) { return (quint64(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    return qint64((ticks(kernel) + ticks(user)) / 10000); // 100-nanosecond ticks
}

qint64 peakResidentBytes()
{
    PROCESS_MEMORY_COUNTERS counters{};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return 0;
    return qint64(counters.PeakWorkingSetSize);
}

#else

#include <cerrno>
#include <csignal>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

QJsonObject inChild(const std::function<QJsonObject()>& work)
{
    int fds[2];
    if (pipe(fds) != 0)
        qFatal("pipe failed");
    const pid_t pid = fork();
    if (pid < 0)
        qFatal("fork failed");
    if (pid == 0) {
        // A child that outlives a test process killed by its watchdog would go on using the CPU.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        close(fds[0]);
        const QByteArray out = QJsonDocument(work()).toJson(QJsonDocument::Compact);
        // A pipe may take only part of the bytes at once, so each turn goes on from where the last
        // write stopped.
        for (qsizetype done = 0; done < out.size();) {
            const ssize_t n = write(fds[1], out.constData() + done, size_t(out.size() - done));
            if (n <= 0)
                _exit(3);
            done += n;
        }
        _exit(0);
    }
    // Read reports the end only when no process holds the write end open, so with this copy left
    // open the loop below would never finish.
    close(fds[1]);
    QByteArray in;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n > 0)
            in.append(buffer, n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    close(fds[0]);
    int status = 0;
    // The wait comes after the reading: a child whose report overfills the pipe stays in write
    // until someone reads.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return QJsonDocument::fromJson(in).object();
}

qint64 cpuMilliseconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // User 1.6 s and system 0.7 s give 1 * 1000 + 1300000 / 1000 = 2300.
    return qint64(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000
           + qint64(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

qint64 peakResidentBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux counts ru_maxrss in units of 1024 bytes.
    return qint64(usage.ru_maxrss) * 1024;
}

#endif
