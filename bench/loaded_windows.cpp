/*
 * Keeps one window for each vault size and derives every path of a run from a single data folder.
 * A window reads its vault during its first show(), so setDataFolder() has to come before the
 * first window() call.
 */
#include "bench/loaded_windows.h"

#include <QCoreApplication>

#include <cstdio>
#include <map>
#include <memory>

namespace sigil::bench {

namespace {

QString& folder()
{
    static QString f;
    return f;
}

std::map<int, std::unique_ptr<Form1>>& windows()
{
    static std::map<int, std::unique_ptr<Form1>> all;
    return all;
}

} // namespace

void setDataFolder(const QString& f) { folder() = f; }

const QString& dataFolder() { return folder(); }

QString vaultFolder(int records) { return dataFolder() + QStringLiteral("/vault-%1").arg(records); }

QString vaultPath(int records) { return vaultFolder(records) + QStringLiteral("/svdefaults.xml"); }

QString saveFolder() { return dataFolder() + QStringLiteral("/save"); }

QString hostileFolder() { return dataFolder() + QStringLiteral("/hostile"); }

void printMessages()
{
    Form1::setMessageHandler([](const Form1::Message& m) {
        std::fprintf(stderr, "message: %s\n", qPrintable(m.text));
        return QMessageBox::Cancel;
    });
}

Form1& window(int records)
{
    // A size not asked for yet gets an empty pointer here, which the test below takes as not made;
    // after closeWindows() the same path builds the window anew.
    std::unique_ptr<Form1>& w = windows()[records];
    if (!w) {
        // Has to be set before show(), which loads the vault from this folder.
        qputenv("XDG_CONFIG_HOME", vaultFolder(records).toUtf8());
        w = std::make_unique<Form1>();
        w->show(); // the load step: reads the vault
        QCoreApplication::processEvents();
    }
    return *w;
}

Form1& freshWindow(int records)
{
    Form1& w = window(records);
    w.comboBox1->setText(QString());
    w.textBox1->setText(QString());
    w.readdefaults();
    return w;
}

void closeWindows() { windows().clear(); }

} // namespace sigil::bench
