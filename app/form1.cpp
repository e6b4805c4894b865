#include "app/form1.h"

#include "app/library_versions.h"
#include "app/platform.h"
#include "store/data_file_io.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QFileInfo>

#include <utility>

namespace {
Form1::MessageHandler& messageHandler()
{
    static Form1::MessageHandler handler;
    return handler;
}
} // namespace

Form1::Form1() { InitializeComponent(); }

Form1::~Form1()
{
    // A help viewer the desktop's opener still waits for is the user's window: it stays open, and its
    // opener ends on its own without a word to this window, which is going.
    sigil::platform::letGoOfDocumentOpeners(this);
}

void Form1::setMessageHandler(MessageHandler handler) { messageHandler() = std::move(handler); }

QMessageBox::StandardButton Form1::showMessage(QMessageBox::Icon icon, const QString& text,
                                               QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton defaultButton,
                                               const QMap<QMessageBox::StandardButton, QString>& captions)
{
    if (messageHandler())
        return messageHandler()(Message{icon, text, buttons, defaultButton, captions});
    QMessageBox box(icon, windowTitle(), text, buttons, this);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    for (auto caption = captions.cbegin(); caption != captions.cend(); ++caption) {
        if (QAbstractButton* button = box.button(caption.key()))
            button->setText(caption.value());
    }
    return QMessageBox::StandardButton(box.exec());
}

QString Form1::endOfSentence(const QString& reason)
{
    // The data file's reasons are sentences of their own ("... (byte 6)."); the system's are not.
    return reason.endsWith(QLatin1Char('.')) ? reason : reason + QLatin1Char('.');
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

void Form1::closeEvent(QCloseEvent* event) { Form1_Closing(event); }

void Form1::Form1_Load()
{
    MyPath2->setText(sigil::platform::applicationDataFolder());
    MyPath->setText(sigil::platform::currentFolder());
    switch (sigil::findDataFile(dataFilePath())) {
    case sigil::DataFileFound::Present: readdefaults(); break;
    case sigil::DataFileFound::Absent:
        createdefaultfile();
        m_dataFileSnapshot = sigil::FileSnapshot::noFile();
        break;
    case sigil::DataFileFound::Unknown:
        // The file may hold every record the user has: starting empty is safe only as long as nothing
        // writes over it unasked, and the user knows why the window is empty.
        createdefaultfile();
        m_dataFileSnapshot = sigil::FileSnapshot::notLookedAt();
        showMessage(QMessageBox::Warning,
                    tr("The data file %1 could not be looked at (no permission, or a disk or network error).\n\n"
                       "Sigil Vault starts with no records. It will ask before it writes over the file, at Save "
                       "Changes and when the window closes; once the file can be looked at again, Discard Changes "
                       "loads its records.")
                        .arg(dataFilePath()));
        break;
    }
    setdefaultscreen();
}

void Form1::Form1_Closing(QCloseEvent* e)
{
    m_closing = true;
    switch (mayWriteDataFile(WriteMoment::Closing)) {
    case WriteAnswer::Write: break;
    case WriteAnswer::LeaveFile: e->accept(); return;
    case WriteAnswer::KeepWindowOpen: closeRefused(e); return;
    }
    const QString reason = writeStore();
    if (reason.isEmpty()) {
        e->accept();
        return;
    }
    // The store could not be written; closing now would lose every change since the last save. One
    // question, with the reason: the safe answer, keeping the window, is the default.
    const auto answer = showMessage(
        QMessageBox::Warning,
        tr("Your data could not be saved to %1: %2\n\nClose Sigil Vault anyway and lose your changes since the "
           "last save, or keep the window open?")
            .arg(dataFilePath(), endOfSentence(reason)),
        QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Cancel,
        {{QMessageBox::Discard, tr("Close Without Saving")}, {QMessageBox::Cancel, tr("Keep Window Open")}});
    if (answer == QMessageBox::Discard)
        e->accept();
    else
        closeRefused(e);
}

void Form1::closeRefused(QCloseEvent* e)
{
    e->ignore();
    m_closing = false;
    const QString held = std::exchange(m_heldHelpMessage, QString());
    if (!held.isEmpty())
        showMessage(QMessageBox::Information, held);
}

void Form1::setdefaultscreen()
{
    panel1->setVisible(true);
    panel1->dockFill();
    panel2->setVisible(false);
}

void Form1::menuItem2_Click() { close(); }

void Form1::menuItem5_Click()
{
    // The version line's tip names the libraries the program runs with. It is asked for here, not at
    // start-up, since it loads OpenSSL's library when no digest has been taken yet.
    const QString libraries = sigil::libraryVersions();
    label8->setToolTip(libraries);
    label8->setAccessibleDescription(libraries);
    panel1->setVisible(false);
    panel2->setVisible(true);
    panel2->dockFill();
}

void Form1::button4_Click() { setdefaultscreen(); }

void Form1::menuItem6_Click()
{
    const QString helpFile = MyPath->text() + QStringLiteral("sigilvault.chm");
    if (!QFileInfo(helpFile).isFile()) {
        showMessage(QMessageBox::Information, tr("The help file was not found:\n%1").arg(helpFile));
        return;
    }
    // The window goes on while the desktop looks for a viewer; the answer comes when its opener ends.
    sigil::platform::openDocument(helpFile, this, [this, helpFile](bool opened) {
        if (opened)
            return;
        const QString message = tr("No program on this computer could open the help file:\n%1").arg(helpFile);
        // While the window asks whether to close, this is not news yet; once it has closed, it is none.
        if (m_closing)
            m_heldHelpMessage = message;
        else
            showMessage(QMessageBox::Information, message);
    });
}
