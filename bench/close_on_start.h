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
// the windows first.
namespace sigil::bench {

inline void closeOnStart()
{
    // Posted before the window exists; the second hop runs after what showing it has posted.
    QTimer::singleShot(0, [] {
        QTimer::singleShot(0, [] {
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

// Registers closeOnStart to run when the application object is made (one use per program).
#define SIGIL_CLOSE_ON_START                                                                                           \
    static void sigilCloseOnStart() { sigil::bench::closeOnStart(); }                                                  \
    Q_COREAPP_STARTUP_FUNCTION(sigilCloseOnStart)
