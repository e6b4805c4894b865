#include "app/form1.h"

#include "app/platform.h"

#include <QCloseEvent>
#include <QFileInfo>

namespace {
Form1::MessageHandler& messageHandler()
{
    static Form1::MessageHandler handler;
    return handler;
}
} // namespace

Form1::Form1()
{
    InitializeComponent();
}

Form1::~Form1() = default;

void Form1::setMessageHandler(MessageHandler handler)
{
    messageHandler() = std::move(handler);
}

QMessageBox::StandardButton Form1::showMessage(QMessageBox::Icon icon, const QString& text,
                                               QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton defaultButton)
{
    if (messageHandler())
        return messageHandler()(Message{icon, text, buttons, defaultButton});
    QMessageBox box(icon, windowTitle(), text, buttons, this);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    return QMessageBox::StandardButton(box.exec());
}

void Form1::setVisible(bool visible)
{
    // The load step runs once, before the window is first shown, so the user never sees the
    // window as it was constructed.
    if (visible && !m_loaded) {
        m_loaded = true;
        Form1_Load();
    }
    QMainWindow::setVisible(visible);
}

void Form1::closeEvent(QCloseEvent* event)
{
    Form1_Closing(event);
}

void Form1::Form1_Load()
{
    MyPath2->setText(sigil::platform::applicationDataFolder());
    MyPath->setText(sigil::platform::currentFolder());
    if (QFileInfo::exists(dataFilePath()))
        readdefaults();
    else
        createdefaultfile();
    setdefaultscreen();
}

void Form1::Form1_Closing(QCloseEvent* e)
{
    if (savechanges()) {
        e->accept();
        return;
    }
    // The store could not be written; closing now would lose every change since the last save.
    const auto answer = showMessage(
        QMessageBox::Warning,
        tr("Your changes could not be saved. Close Sigil Vault anyway and lose them?"),
        QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Cancel);
    if (answer == QMessageBox::Discard)
        e->accept();
    else
        e->ignore();
}

void Form1::setdefaultscreen()
{
    panel1->setVisible(true);
    panel1->dockFill();
    panel2->setVisible(false);
}

void Form1::menuItem2_Click()
{
    close();
}

void Form1::menuItem5_Click()
{
    panel1->setVisible(false);
    panel2->setVisible(true);
    panel2->dockFill();
}

void Form1::button4_Click()
{
    setdefaultscreen();
}

void Form1::menuItem6_Click()
{
    const QString helpFile = MyPath->text() + QStringLiteral("sigilvault.chm");
    if (!QFileInfo(helpFile).isFile()) {
        showMessage(QMessageBox::Information, tr("The help file was not found:\n%1").arg(helpFile));
        return;
    }
    if (!sigil::platform::openDocument(helpFile))
        showMessage(QMessageBox::Information,
                    tr("No program on this computer could open the help file:\n%1").arg(helpFile));
}
