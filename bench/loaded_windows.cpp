/*
 * Makes a window with a loaded vault the first time it is asked for and keeps it in a
 * function-local static map, so that later callers share it. loadedWindow points the configuration
 * folder at the vault, then shows the window to load it. The data folder has to be set before a
 * window is requested, since the vault paths are built from it at each call.
 */
#include "bench/loaded_windows.h"

#include <QCoreApplication>
#include <QLocale>

#include <cstdio>
#include <map>
#include <memory>
#include <utility>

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

std::map<std::pair<int, std::string>, std::unique_ptr<Form1>>& localeWindows()
{
    static std::map<std::pair<int, std::string>, std::unique_ptr<Form1>> all;
    return all;
}

std::pair<std::string, std::string>& locales()
{
    static std::pair<std::string, std::string> both;
    return both;
}

std::unique_ptr<Form1> loadedWindow(int records)
{
    // The vault is chosen through the environment, so this comes before the window is made and
    // shown; the setting outlives the call.
    qputenv("XDG_CONFIG_HOME", vaultFolder(records).toUtf8());
    auto w = std::make_unique<Form1>();
    w->show(); // the load step: reads the vault
    QCoreApplication::processEvents();
    return w;
}

} // namespace

void setLocales(const std::string& first, const std::string& second) { locales() = {first, second}; }

const std::string& firstLocale() { return locales().first; }

const std::string& secondLocale() { return locales().second; }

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
    // A first request inserts a null entry, filled through this reference; entries of a std::map
    // stay in place as others are added.
    std::unique_ptr<Form1>& w = windows()[records];
    if (!w)
        w = loadedWindow(records);
    return *w;
}

Form1& windowIn(int records, const std::string& locale)
{
    std::unique_ptr<Form1>& w = localeWindows()[{records, locale}];
    if (!w) {
        // The window takes the default locale when it first sorts its list, at its load.
        const QLocale before;
        // "de_DE.UTF-8" gives "de_DE"; without a dot, find returns npos and the whole name is
        // kept.
        QLocale::setDefault(QLocale(QString::fromStdString(locale.substr(0, locale.find('.')))));
        w = loadedWindow(records);
        QLocale::setDefault(before);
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

// Destroys the windows, so references handed out earlier dangle; a later request loads a new
// window.
void closeWindows()
{
    windows().clear();
    localeWindows().clear();
}

} // namespace sigil::bench
