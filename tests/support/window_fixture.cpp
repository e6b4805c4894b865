/*
 * Runs the window under test against a temporary data folder and scripted message answers. The
 * constructor redirects the environment variable and installs the message handler, so both are in
 * place before open() builds a window; the destructor closes the window first, then undoes both.
 * The free functions read the window's boxes or feed them input.
 */
#include "support/window_fixture.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTest>

// Whether the variable was set is kept apart from its value, since qgetenv gives an empty array
// for both unset and empty.
WindowFixture::WindowFixture()
    : m_oldConfigHome(qgetenv(kDataFolderVariable)), m_hadConfigHome(qEnvironmentVariableIsSet(kDataFolderVariable))
{
    QDir(m_dir.path()).mkdir(QStringLiteral("config"));
    qputenv(kDataFolderVariable, dataFolder().toUtf8());
    Form1::setMessageHandler([this](const Form1::Message& m) {
        messages.append(m.text);
        asked.append(m);
        return answer;
    });
}

WindowFixture::~WindowFixture()
{
    if (m_window) {
        // Never ask on the way out of a test.
        answer = QMessageBox::Discard;
        m_window->close();
        m_window.reset();
    }
    // The handler captures this fixture, so it must not outlive it.
    Form1::setMessageHandler({});
    if (m_hadConfigHome)
        qputenv(kDataFolderVariable, m_oldConfigHome);
    else
        qunsetenv(kDataFolderVariable);
}

QString WindowFixture::dataFilePath() const
{
    return dataFolder() + QDir::separator() + QStringLiteral("svdefaults.xml");
}

void WindowFixture::writeDataFile(const QByteArray& bytes) const
{
    QFile file(dataFilePath());
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the test data file");
}

QByteArray WindowFixture::readDataFile() const
{
    QFile file(dataFilePath());
    // A missing file and an empty one both give an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Form1& WindowFixture::open()
{
    if (m_window) {
        // Stays Discard after open() returns, so a test that reopens sets its own answer
        // afterwards.
        answer = QMessageBox::Discard;
        m_window->close();
    }
    m_window = std::make_unique<Form1>();
    m_window->show();
    return *m_window;
}

bool WindowFixture::close() { return m_window->close(); }

QStringList digestBoxes(Form1& w)
{
    return {w.label1->text(),   w.textBox2->text(), w.textBox3->text(), w.textBox4->text(),
            w.textBox5->text(), w.textBox6->text(), w.textBox7->text()};
}

void typeInto(QWidget* box, const QString& text)
{
    box->setFocus();
    QTest::keyClicks(box, text);
}

bool dropPlainText(QWidget* site, const QString& text)
{
    // Can live on the stack because sendEvent delivers each event before it returns.
    QMimeData data;
    data.setText(text);
    const QPoint at = site->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(site, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(site, &drop);
    return drop.isAccepted();
}
