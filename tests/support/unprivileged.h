#pragma once

#include <QString>

#include <sys/types.h>

#include <optional>

// Root may write into any folder whatever its mode, so a test of a folder the program may not write
// into runs, when the tests run as root (as in CI), as the unprivileged user "nobody".

// Gives `folder` and the files directly in it to "nobody", and lets every user pass through each
// folder above it. Empty when done, otherwise why not.
QString handToNobody(const QString& folder);

// A user to become. Looked up before a fork: the lookup is not safe in the child of a process that
// runs threads, as a test of the window does.
struct User {
    uid_t uid;
    gid_t gid;
};
std::optional<User> nobodyUser();

// Turns this process, which must be root, into `user` for good, with no way back to root; safe in
// a forked child. False when that did not happen.
bool becomeUser(const User& user);

// Runs the rest of the current test function as "nobody" when the test process is root: the
// constructor hands `folder` over (handToNobody) and forks; the child drops its privileges and
// carries on with the test function, and its end (by returning or at a failed check) ends the child,
// whose checks report in the test's output as usual. The parent waits for it and must then return
// at once, having checked childPassed(). When the process is not root nothing happens.
// REST_OF_TEST_AS_NOBODY(folder) does all of that in a test function.
class RestAsNobody {
public:
    explicit RestAsNobody(const QString& folder);
    ~RestAsNobody();
    RestAsNobody(const RestAsNobody&) = delete;
    RestAsNobody& operator=(const RestAsNobody&) = delete;

    QString error() const { return m_error; }
    bool inParent() const { return m_child > 0; }
    bool childPassed() const { return m_passed; }

private:
    QString m_error;
    pid_t m_child = -1; // 0 in the child
    bool m_passed = false;
};

// Runs the rest of the calling test function as "nobody" when the test process is root (RestAsNobody);
// in the parent, the test function returns here once the child has ended, failed if the child failed.
#define REST_OF_TEST_AS_NOBODY(folder)                                                                                 \
    const RestAsNobody restOfTestAsNobody(folder);                                                                     \
    QVERIFY2(restOfTestAsNobody.error().isEmpty(), qPrintable(restOfTestAsNobody.error()));                            \
    if (restOfTestAsNobody.inParent()) {                                                                               \
        QVERIFY2(restOfTestAsNobody.childPassed(), "the checks failed as the user nobody (reported above)");           \
        return;                                                                                                        \
    }
