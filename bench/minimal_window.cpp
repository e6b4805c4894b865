// The yardstick for start-up: the least a Qt Widgets program with a main window does, built with
// the same compiler, flags and Qt as the program, and closed the same way.
#include "bench/close_on_start.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

SIGIL_CLOSE_ON_START

int main(int, char**)
{
    static char programName[] = "minimal_window";
    static char* arguments[] = {programName, nullptr};
    int argumentCount = 1;
    QApplication application(argumentCount, arguments);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Minimal"));
    window.setCentralWidget(new QLabel(QStringLiteral("Hello"), &window));
    window.resize(640, 480);
    window.show();
    application.exec();
    return 0;
}
