#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

// The start-up probes run unattended: as soon as the event loop has had its first turn after the
// window was shown (so the window has been loaded, laid out and exposed), every shown window is
// closed as its close box would close it, and the program ends the way it ends for a user.
// With SIGIL_PROBE_ACTION=quit the loop is left without closing the window instead, so nothing is
// saved (the memory probe must not rewrite the vault it measures). That takes exit(): quit() closes
// the windows first. `check`, when given, runs just before, while the window is up as it was shown.
namespace sigil::bench {

inline void closeOnStart(void (*check)())
{
    // Posted before the window exists; the second hop runs after what showing it has posted.
    QTimer::singleShot(0, [check] {
        QTimer::singleShot(0, [check] {
            if (check)
                check();
            if (qEnvironmentVariable("SIGIL_PROBE_ACTION") == QLatin1String("quit")) {
                QCoreApplication::exit(0);
                return;
            }
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible())
                    w->close();
        });
    });
}

} // namespace sigil::bench

// Registers closeOnStart to run when the application object is made (one use per program), with a
// check of what the window holds, or without.
#define SIGIL_CLOSE_ON_START_CHECKING(check)                                                                           \
    static void sigilCloseOnStart() { sigil::bench::closeOnStart(check); }                                             \
    Q_COREAPP_STARTUP_FUNCTION(sigilCloseOnStart)
#define SIGIL_CLOSE_ON_START SIGIL_CLOSE_ON_START_CHECKING(nullptr)
