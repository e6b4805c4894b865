#pragma once

#include "app/form1.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// The variable that names the data folder of the windows under test: XDG_CONFIG_HOME, or on Windows
// the one the Wine prefix of the tests expands into the roaming application-data known folder
// (tests/windows/wine_prefix.sh).
#ifdef Q_OS_WIN
inline constexpr char kDataFolderVariable[] = "SIGIL_TEST_APPDATA";
#else
inline constexpr char kDataFolderVariable[] = "XDG_CONFIG_HOME";
#endif

// A main window under test: its data folder is a fresh temporary folder (kDataFolderVariable),
// messages are recorded instead of shown, and the window has been loaded as it is before it is first
// shown.
class WindowFixture {
public:
    WindowFixture();
    ~WindowFixture();

    // Puts a data file in the data folder before the window is opened.
    void writeDataFile(const QByteArray& bytes) const;
    QByteArray readDataFile() const;
    QString dataFilePath() const;
    // In the system's own form (backslashes on Windows), as the window's messages give paths.
    QString dataFolder() const { return QDir::toNativeSeparators(m_dir.path() + QStringLiteral("/config")); }

    // Constructs and shows the window (running its load step); closes a previous one first.
    Form1& open();
    Form1& window() { return *m_window; }
    // Closes the window as its close box does; true when it closed.
    bool close();

    // What the user was told, in order (the texts, and the whole messages with their buttons), and the
    // answer the next messages get.
    QStringList messages;
    QList<Form1::Message> asked;
    QMessageBox::StandardButton answer = QMessageBox::Cancel;

private:
    QTemporaryDir m_dir;
    QByteArray m_oldConfigHome;
    bool m_hadConfigHome;
    std::unique_ptr<Form1> m_window;
};

// The seven digest boxes' texts, in the order label1, textBox2 … textBox7.
QStringList digestBoxes(Form1& w);
// Sets a multi-line or single-line box's text as typing would (one change).
void typeInto(QWidget* box, const QString& text);
// Drops a plain text on the widget that receives a drag over a box (a drag entering, then the drop),
// as a drag from another program arrives: the focus stays where it is. True when the drop was taken.
bool dropPlainText(QWidget* site, const QString& text);
