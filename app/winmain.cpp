#include "app/form1.h"
#include "app/wayland_platform.h"
#include "ui/widget_style.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

int WinMain(void*, void*, char*, int)
{
    // Qt gets only the program's name: the program takes no arguments. The thread needs no
    // preparation for the clipboard and drag-and-drop; Qt makes its own arrangements.
    static char programName[] = "sigilvault";
    static char* arguments[] = {programName, nullptr};
    int argumentCount = 1;
    QApplication application(argumentCount, arguments);
    if (QStyle* const style = sigil::makeWidgetStyle())
        QApplication::setStyle(style);
    QApplication::setApplicationName(QStringLiteral("Sigil Vault"));
    QApplication::setApplicationVersion(QStringLiteral("1.2"));
    QApplication::setDesktopFileName(QStringLiteral("io.github.sigilvault.SigilVault"));

    // The window lives as long as the process. Taking its widgets down one by one after it has closed
    // (about a hundred of them, with the parts Qt builds inside them) would cost a tenth of start-up
    // and give back only memory that the system takes back a moment later. The store was written when
    // the window closed, and a help viewer it started runs on as a process of its own. The
    // application object is still destroyed: that is where the clipboard's last text is handed to the
    // desktop's clipboard manager, so that a digest copied before closing can still be pasted.
    static Form1* const window = new Form1;
    window->show();
    application.exec();
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
    // Qt 6.4's Wayland client can hang while it takes its connection to the compositor down: the
    // display's destructor waits for its event thread, which waits inside libwayland's
    // wl_display_read_events for a read that never comes. The window is gone and the data file
    // written by then, yet the process never ends (one close in four or five, seen for a user who is
    // not root). Nothing after this point is the program's own work, so on Wayland, by whichever of its
    // names Qt was asked for it, the program ends here.
    if (sigil::isWaylandPlatform(QGuiApplication::platformName())) {
        std::fflush(nullptr);
        std::_Exit(0);
    }
#endif
    return 0;
}
