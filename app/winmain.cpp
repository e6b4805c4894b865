#include "app/form1.h"
#include "app/platform.h"

#include <QApplication>

int WinMain(void*, void*, char*, int)
{
    // Qt gets only the program's name: the program takes no arguments. The thread needs no
    // preparation for the clipboard and drag-and-drop; Qt makes its own arrangements.
    static char programName[] = "sigilvault";
    static char* arguments[] = {programName, nullptr};
    int argumentCount = 1;
    QApplication application(argumentCount, arguments);
    if (const QString style = sigil::platform::widgetStyle(); !style.isEmpty())
        QApplication::setStyle(style);
    QApplication::setApplicationName(QStringLiteral("Sigil Vault"));
    QApplication::setApplicationVersion(QStringLiteral("1.2"));
    QApplication::setDesktopFileName(QStringLiteral("io.github.sigilvault.SigilVault"));

    Form1 window;
    window.show();
    application.exec();
    return 0;
}
