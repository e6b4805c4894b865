// The window's life: load, screens, menu commands, folders and closing.
#include "app/library_versions.h"
#include "app/platform.h"
#include "app/wayland_platform.h"
#include "support/window_fixture.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHelpEvent>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QMenuBar>
#include <QPluginLoader>
#include <QProcess>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <map>
#include <memory>
#include <optional>

#ifndef Q_OS_WIN
namespace {
// Sets (or, with no value, removes) environment variables for its lifetime.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const std::map<QByteArray, std::optional<QByteArray>>& values)
    {
        for (const auto& [name, value] : values) {
            m_old[name] =
                qEnvironmentVariableIsSet(name.constData()) ? std::optional(qgetenv(name.constData())) : std::nullopt;
            set(name, value);
        }
    }
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : m_old)
            set(name, value);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    static void set(const QByteArray& name, const std::optional<QByteArray>& value)
    {
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
    std::map<QByteArray, std::optional<QByteArray>> m_old;
};

// Runs the event loop until `condition` holds (CTest ends a test that waits for ever).
template <typename Condition>
void waitUntil(Condition condition)
{
    while (!condition())
        QTest::qWait(20);
}

// Writes an executable shell script.
void writeScript(const QString& path, const QString& text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(text.toUtf8()) == text.toUtf8().size());
    file.close();
    QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A desktop of the test's own for Help > Index, for as long as it lives: a program folder with a help
// file in it, the desktop's opener (xdg-open) run through a wrapper that notes its exit status when it
// ends, so that a test knows when the answer is due however the window waits for it, and a stub viewer
// registered for the help file's type, or none. Its checks fail the test that makes it.
class HelpDesktop {
    QTemporaryDir m_temporary;
    QDir m_dir{m_temporary.path()};

public:
    const QString helpFile = m_dir.filePath(QStringLiteral("program/sigilvault.chm"));
    const QString openerStatus = m_dir.filePath(QStringLiteral("opener-status")); // the opener's exit status
    const QString viewerGot = m_dir.filePath(QStringLiteral("viewer-got"));       // what the viewer was given
    const QString release = m_dir.filePath(QStringLiteral("release")); // made when the viewer's user closes it
    const QString viewerEnded = m_dir.filePath(QStringLiteral("viewer-ended"));

    // `viewer`: what the registered viewer does ("opens" or "fails"), empty when there is none;
    // `openerInstalled`: false when the system has no xdg-open at all.
    HelpDesktop(const QString& viewer, bool openerInstalled) : m_openerInstalled(openerInstalled)
    {
        for (const char* folder : {"program", "data/applications", "empty", "bin"})
            QVERIFY(m_dir.mkpath(QLatin1String(folder)));
        const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        QVERIFY2(!opener.isEmpty(), "xdg-open is not installed (Debian's xdg-utils)");
        writeScript(m_dir.filePath(QStringLiteral("bin/xdg-open")),
                    QStringLiteral("#!/bin/sh\n'%1' \"$@\"\nstatus=$?\n"
                                   "echo $status > '%2.part' && mv '%2.part' '%2'\nexit $status\n")
                        .arg(opener, openerStatus));
        if (QTest::currentTestFailed())
            return;
        {
            // A help file's header (Compiled HTML Help, version 3): enough for the desktop to know its type.
            QFile help(helpFile);
            QVERIFY(help.open(QIODevice::WriteOnly));
            QVERIFY(help.write(QByteArray("ITSF\x03\0\0\0\x60\0\0\0\x01\0\0\0", 16)) == 16);
        }
        if (!viewer.isEmpty()) {
            // A viewer stays open until its user closes it: this one until the test lets it go (or a
            // minute has passed, so that a window blocked while it runs shows as a failure, not a hang).
            const QString script = m_dir.filePath(QStringLiteral("stub-viewer"));
            writeScript(script,
                        QStringLiteral("#!/bin/sh\n"
                                       "printf '%s' \"$1\" > '%1.part' && mv '%1.part' '%1'\n"
                                       "[ %2 = fails ] && exit 1\n"
                                       "i=0\n"
                                       "while [ ! -e '%3' ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i + 1)); done\n"
                                       "touch '%4'\n")
                            .arg(viewerGot, viewer, release, viewerEnded));
            if (QTest::currentTestFailed())
                return;
            QFile entry(m_dir.filePath(QStringLiteral("data/applications/sigil-stub-viewer.desktop")));
            QVERIFY(entry.open(QIODevice::WriteOnly));
            entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Stub viewer\nExec=%1 %f\n"
                                       "MimeType=application/vnd.ms-htmlhelp;\n")
                            .arg(script)
                            .toUtf8());
            entry.close();
            QFile list(m_dir.filePath(QStringLiteral("data/applications/mimeapps.list")));
            QVERIFY(list.open(QIODevice::WriteOnly));
            list.write("[Default Applications]\napplication/vnd.ms-htmlhelp=sigil-stub-viewer.desktop\n");
        }
        // No desktop of the test machine's, no system-wide registrations, no web browser to fall back
        // on; a display for xdg-open to look for graphical viewers on.
        const QByteArray empty = QFile::encodeName(m_dir.filePath(QStringLiteral("empty")));
        const QByteArray path =
            openerInstalled ? QFile::encodeName(m_dir.filePath(QStringLiteral("bin"))) + ':' + qgetenv("PATH") : empty;
        m_environment.emplace(std::map<QByteArray, std::optional<QByteArray>>{
            {"PATH", path},
            {"XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("data")))},
            {"XDG_DATA_DIRS", empty},
            {"XDG_CONFIG_DIRS", empty},
            {"BROWSER", QByteArray("false")},
            {"WAYLAND_DISPLAY", QByteArray("sigil-test-display")},
            {"XDG_CURRENT_DESKTOP", std::nullopt},
            {"DESKTOP_SESSION", std::nullopt},
            {"KDE_FULL_SESSION", std::nullopt},
            {"GNOME_DESKTOP_SESSION_ID", std::nullopt},
            {"MATE_DESKTOP_SESSION_ID", std::nullopt}});
    }

    // Opens the fixture's window started in the program folder, which becomes its program folder.
    Form1& openWindow(WindowFixture& f) const
    {
        const QString before = QDir::currentPath();
        QDir::setCurrent(m_dir.filePath(QStringLiteral("program")));
        Form1& w = f.open();
        QDir::setCurrent(before);
        return w;
    }
    // The opener has ended, and the window has heard of it (it is the window's own process until then).
    bool openerEnded(Form1& w) const
    {
        return (QFile::exists(openerStatus) || !m_openerInstalled) && w.findChildren<QProcess*>().isEmpty();
    }
    QString noViewerMessage() const
    {
        return QStringLiteral("No program on this computer could open the help file:\n") + helpFile;
    }

private:
    bool m_openerInstalled;
    std::optional<ScopedEnvironment> m_environment;
};

// How a close is refused: at the question whether to write over a data file someone else changed, or
// at the question after a failed save.
enum class Refusal { OverwriteQuestion, FailedSave };
} // namespace
Q_DECLARE_METATYPE(Refusal)
#endif

class ShellTest : public QObject {
    Q_OBJECT
private slots:
    // The program ends at once after its event loop on Wayland with Qt 6.4, whichever of its names Qt was
    // asked for the Wayland client by: every name an installed platform plugin answers to is told
    // apart by its plugin, and so are the names of the Wayland client's plugins on other systems.
    void waylandIsKnownByEveryNameOfItsClient_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("wayland");
        const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
        for (const QFileInfo& plugin : platforms.entryInfoList(QDir::Files)) {
            const QJsonArray keys =
                QPluginLoader(plugin.filePath()).metaData().value("MetaData").toObject().value("Keys").toArray();
            const bool ofWayland = plugin.fileName().contains(QLatin1String("wayland"));
            for (const QJsonValue& key : keys)
                QTest::addRow("installed %s", qPrintable(key.toString())) << key.toString() << ofWayland;
        }
        for (const char* name : {"wayland", "wayland-egl", "wayland-brcm", "wayland-xcomposite-egl",
                                 "wayland-xcomposite-glx", "Wayland-EGL"})
            QTest::addRow("named %s", name) << QString::fromLatin1(name) << true;
        for (const char* name :
             {"xcb", "offscreen", "minimal", "eglfs", "vnc", "windows", "waylandish", "", "x-wayland"})
            QTest::addRow("named '%s'", name) << QString::fromLatin1(name) << false;
    }
    void waylandIsKnownByEveryNameOfItsClient()
    {
        QFETCH(QString, name);
        QFETCH(bool, wayland);
        QCOMPARE(sigil::isWaylandPlatform(name), wayland);
    }

    void firstStartShowsEmptyHashScreen()
    {
        WindowFixture f;
        Form1& w = f.open();
        QVERIFY(w.panel1->isVisible());
        QVERIFY(!w.panel2->isVisible());
        QVERIFY(!w.panel4->isVisible());
        QVERIFY(w.panel1->isDockedFill());
        QCOMPARE(w.panel1->geometry(), w.centralWidget()->rect());
        QCOMPARE(w.windowTitle(), QStringLiteral("Sigil Vault"));
        QCOMPARE(w.comboBox1->count(), 0); // not even the blank entry
        QCOMPARE(w.defaults.tables().size(), size_t(2));
        QVERIFY(!QFileInfo::exists(f.dataFilePath())); // nothing written at start-up
        QVERIFY(f.messages.isEmpty());
        QCOMPARE(QApplication::focusWidget() ? QApplication::focusWidget() : w.focusWidget(), w.textBox1);
    }

    void foldersEndInOneSeparator()
    {
        WindowFixture f;
        Form1& w = f.open();
        QCOMPARE(w.MyPath2->text(), f.dataFolder() + QDir::separator());
        QCOMPARE(w.MyPath->text(), QDir::toNativeSeparators(QDir::currentPath() + QLatin1Char('/')));
        QVERIFY(!w.MyPath->isVisible());
        QVERIFY(!w.MyPath2->isVisible());
    }

    void programFolderAtTheRootHasOneSeparator()
    {
#ifdef Q_OS_WIN
        const QString root = QStringLiteral("C:/"), expected = QStringLiteral("C:\\"); // a drive's root
#else
        const QString root = QStringLiteral("/"), expected = root;
#endif
        const QString before = QDir::currentPath();
        QDir::setCurrent(root);
        const QString folder = sigil::platform::currentFolder();
        QDir::setCurrent(before);
        QCOMPARE(folder, expected);
    }

#ifdef Q_OS_WIN
    // Windows has no XDG variables: the folder is the roaming application-data known folder, whatever
    // %APPDATA% says (the tests' Wine prefix places that folder at %SIGIL_TEST_APPDATA%).
    void dataFolderIsTheKnownFolderNotTheVariable()
    {
        QTemporaryDir known;
        QTemporaryDir elsewhere;
        const QByteArray oldKnown = qgetenv(kDataFolderVariable);
        const QByteArray oldAppData = qgetenv("APPDATA");
        qputenv(kDataFolderVariable, QDir::toNativeSeparators(known.path()).toUtf8());
        qputenv("APPDATA", QDir::toNativeSeparators(elsewhere.path()).toUtf8());
        const QString folder = sigil::platform::applicationDataFolder();
        qputenv(kDataFolderVariable, oldKnown);
        qputenv("APPDATA", oldAppData);
        QCOMPARE(folder, QDir::toNativeSeparators(known.path()) + QLatin1Char('\\'));
    }

    // The style the program draws its window in comes from the plugin the installer puts beside it.
    void windowStyleIsTheOneBesideTheProgram()
    {
        const QString name = sigil::platform::widgetStyle();
        QCOMPARE(name, QStringLiteral("windowsvista"));
        const std::unique_ptr<QStyle> style(QStyleFactory::create(name));
        QVERIFY2(style, qPrintable(QStringLiteral("no plugin beside the program offers the style %1; there are %2")
                                       .arg(name, QStyleFactory::keys().join(QStringLiteral(", ")))));
        QCOMPARE(style->name(), name);
    }
#else

    void dataFolderFollowsXdgRules_data()
    {
        QTest::addColumn<QByteArray>("configHome");
        QTest::addColumn<QString>("expected");
        QTest::newRow("absolute") << QByteArray("/tmp/somewhere") << QStringLiteral("/tmp/somewhere/");
        QTest::newRow("trailing slash") << QByteArray("/tmp/somewhere/") << QStringLiteral("/tmp/somewhere/");
        QTest::newRow("empty") << QByteArray("") << QDir::homePath() + QStringLiteral("/.config/");
        QTest::newRow("relative is ignored") << QByteArray("rel/dir") << QDir::homePath() + QStringLiteral("/.config/");
    }
    void dataFolderFollowsXdgRules()
    {
        QFETCH(QByteArray, configHome);
        QFETCH(QString, expected);
        const QByteArray old = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", configHome);
        const QString folder = sigil::platform::applicationDataFolder();
        qputenv("XDG_CONFIG_HOME", old);
        QCOMPARE(folder, expected);
    }
#endif

    void aboutAndBackKeepEverything()
    {
        WindowFixture f;
        Form1& w = f.open();
        typeInto(w.comboBox1, QStringLiteral("Alpha"));
        typeInto(w.textBox1, QStringLiteral("abc"));
        w.button1->click();
        const QStringList before = digestBoxes(w);

        w.menuItem5->trigger();
        QVERIFY(!w.panel1->isVisible());
        QVERIFY(w.panel2->isVisible());
        QCOMPARE(w.panel2->geometry(), w.centralWidget()->rect());
        QVERIFY(w.label6->isVisible());
        QCOMPARE(w.label6->text(), QStringLiteral("Sigil Vault"));
        // The version line stands as it is; resting the pointer on it names the libraries the program
        // runs with, which are those it was built with.
        QCOMPARE(w.label8->text(), QStringLiteral("Version 1.2"));
        const QPoint onVersion = w.label8->rect().center();
        QHelpEvent hover(QEvent::ToolTip, onVersion, w.label8->mapToGlobal(onVersion));
        QApplication::sendEvent(w.label8, &hover);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QStringLiteral(SIGIL_BUILT_WITH));
        // A screen reader, which shows no tip, says them as the line's description: the program's own,
        // not Qt's stand-in for a widget without one (its tip).
        QCOMPARE(w.label8->accessibleDescription(), QStringLiteral(SIGIL_BUILT_WITH));
        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(w.label8);
        QVERIFY(spoken);
        QCOMPARE(spoken->text(QAccessible::Name), QStringLiteral("Version 1.2"));
        QCOMPARE(spoken->text(QAccessible::Description), QStringLiteral(SIGIL_BUILT_WITH));

        w.button4->click();
        QVERIFY(w.panel1->isVisible());
        QVERIFY(!w.panel2->isVisible());
        QCOMPARE(w.comboBox1->text(), QStringLiteral("Alpha"));
        QCOMPARE(w.textBox1->text(), QStringLiteral("abc"));
        QCOMPARE(digestBoxes(w), before);
    }

    // pugixml's header gives its version as one number, whose form changed with 1.10: the minor
    // version had one digit before, two since.
    void pugixmlVersionIsNamed_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("named");
        QTest::newRow("1.8") << 180 << "1.8";
        QTest::newRow("1.9") << 190 << "1.9";
        QTest::newRow("1.10") << 1100 << "1.10";
        QTest::newRow("1.14") << 1140 << "1.14";
        QTest::newRow("1.15.1") << 1151 << "1.15.1";
        QTest::newRow("2.0") << 2000 << "2.0";
    }
    void pugixmlVersionIsNamed()
    {
        QFETCH(int, number);
        QFETCH(QString, named);
        QCOMPARE(sigil::pugixmlVersionText(number), named);
    }

    void menuHasItsFourCommandsOnEveryScreen()
    {
        WindowFixture f;
        Form1& w = f.open();
        QStringList titles;
        for (QAction* a : w.mainMenu1->actions())
            titles << a->text();
        QCOMPARE(titles, (QStringList{"File", "Options", "Help"}));
        QCOMPARE(w.menuItem1->actions(), (QList<QAction*>{w.menuItem2}));
        QCOMPARE(w.menuItem7->actions(), (QList<QAction*>{w.menuItem8}));
        QCOMPARE(w.menuItem4->actions(), (QList<QAction*>{w.menuItem5, w.menuItem6}));
        QCOMPARE(w.menuItem8->text(), QStringLiteral("Setup Custom Hash"));
        w.menuItem5->trigger();
        QVERIFY(w.mainMenu1->isVisible());
        QVERIFY(w.menuItem8->isEnabled() && w.menuItem6->isEnabled() && w.menuItem2->isEnabled());
    }

    void exitAndCloseBoxBothSave_data()
    {
        QTest::addColumn<bool>("viaMenu");
        QTest::newRow("File > Exit") << true;
        QTest::newRow("close box") << false;
    }
    void exitAndCloseBoxBothSave()
    {
        QFETCH(bool, viaMenu);
        WindowFixture f;
        Form1& w = f.open();
        typeInto(w.comboBox1, QStringLiteral("Alpha"));
        w.button1->click();
        if (viaMenu)
            w.menuItem2->trigger();
        else
            QVERIFY(f.close());
        QVERIFY(!w.isVisible());
        const QByteArray saved = f.readDataFile();
        QVERIFY(saved.contains("<Program>Alpha</Program>"));
        QVERIFY(f.messages.isEmpty());
    }

    void helpIndexWithoutTheFileSaysWhichFile()
    {
        WindowFixture f;
        Form1& w = f.open();
        QTemporaryDir elsewhere;
        const QString before = QDir::currentPath();
        QDir::setCurrent(elsewhere.path());
        f.open(); // the program folder is the current folder at load
        Form1& w2 = f.window();
        QDir::setCurrent(before);
        Q_UNUSED(w);
        typeInto(w2.textBox1, QStringLiteral("keep me"));
        w2.menuItem6->trigger();
        QCOMPARE(f.messages.size(), 1);
        QVERIFY2(f.messages[0].contains(
                     QDir::toNativeSeparators(QDir(elsewhere.path()).filePath(QStringLiteral("sigilvault.chm")))),
                 qPrintable(f.messages[0]));
        QVERIFY(w2.panel1->isVisible());
        QCOMPARE(w2.textBox1->text(), QStringLiteral("keep me"));
    }

#ifndef Q_OS_WIN
    // Help > Index hands the help file to the desktop's opener (xdg-open) and goes on; when the opener
    // ends with an error (no viewer registered for Compiled HTML Help, or the viewer failed) the user
    // is told. A desktop without a viewer is made here by an XDG environment of the test's own, with
    // a stub viewer registered for the help file's type or none.
    void helpIndexSaysWhenNothingOpenedTheFile_data()
    {
        QTest::addColumn<QString>("viewer");       // what the registered viewer does; empty when there is none
        QTest::addColumn<bool>("openerInstalled"); // false: the system has no xdg-open at all
        QTest::addColumn<bool>("closeWhileOpen");  // the window is closed and destroyed while the viewer is open
        QTest::newRow("a viewer opens it") << QStringLiteral("opens") << true << false;
        QTest::newRow("the window closes while the viewer is open") << QStringLiteral("opens") << true << true;
        QTest::newRow("the viewer fails") << QStringLiteral("fails") << true << false;
        QTest::newRow("no viewer registered") << QString() << true << false;
        QTest::newRow("no opener on the system") << QString() << false << false;
    }
    void helpIndexSaysWhenNothingOpenedTheFile()
    {
        QFETCH(QString, viewer);
        QFETCH(bool, openerInstalled);
        QFETCH(bool, closeWhileOpen);
        const HelpDesktop desktop(viewer, openerInstalled);
        if (QTest::currentTestFailed())
            return;

        WindowFixture f;
        Form1& w = desktop.openWindow(f);
        w.menuItem6->trigger();
        if (openerInstalled)
            QVERIFY2(f.messages.isEmpty(), "Help > Index answered before the desktop's opener had ended");
        const auto openerEnded = [&] { return desktop.openerEnded(w); };
        if (viewer == QLatin1String("opens")) {
            waitUntil([&] { return QFile::exists(desktop.viewerGot); });
            QCOMPARE(QString::fromUtf8(readAll(desktop.viewerGot)), desktop.helpFile);
            // The viewer is open and the window goes on: typing works, nothing was said.
            QVERIFY2(!QFile::exists(desktop.viewerEnded), "the window waited for the viewer to close");
            if (closeWhileOpen) {
                // The close saves and says nothing; destroying the window leaves the viewer open, and
                // the opener, let go, ends on its own once the viewer closes, with no word to anyone.
                QVERIFY(f.close());
                f.open(); // destroys the closed window
                QVERIFY2(!QFile::exists(desktop.viewerEnded), "closing the window closed the viewer");
                QFile(desktop.release).open(QIODevice::WriteOnly);
                waitUntil([&] { return QFile::exists(desktop.openerStatus); });
                QCOMPARE(readAll(desktop.openerStatus).trimmed(), QByteArray("0"));
                QVERIFY(QFile::exists(desktop.viewerEnded));
                QTest::qWait(100); // the opener's end is heard of by now, and said nothing
                QVERIFY2(f.messages.isEmpty(), qPrintable(f.messages.join(QLatin1Char('\n'))));
                return;
            }
            QTest::keyClicks(w.textBox1, QStringLiteral("still here"));
            QCOMPARE(w.textBox1->text(), QStringLiteral("still here"));
            QVERIFY(f.messages.isEmpty());
            QFile(desktop.release).open(QIODevice::WriteOnly);
            waitUntil(openerEnded);
            QVERIFY(QFile::exists(desktop.viewerEnded));
            QVERIFY2(f.messages.isEmpty(), qPrintable(f.messages.join(QLatin1Char('\n'))));
        } else {
            waitUntil(openerEnded);
            if (!viewer.isEmpty())
                QCOMPARE(QString::fromUtf8(readAll(desktop.viewerGot)), desktop.helpFile);
            // The window says what the opener reports. xdg-open 1.1 (Debian 12) reports a viewer that
            // failed; 1.2 (Debian 13) reports success once it has started a viewer, however that ends.
            const bool openerFailed = !openerInstalled || readAll(desktop.openerStatus).trimmed() != "0";
            QVERIFY2(openerFailed || !viewer.isEmpty(), "xdg-open found a viewer on the test's desktop");
            QCOMPARE(f.messages, openerFailed ? QStringList{desktop.noViewerMessage()} : QStringList{});
            if (openerFailed)
                QCOMPARE(f.asked[0].icon, QMessageBox::Information);
        }
        QVERIFY(w.panel1->isVisible());
    }

    // The user asks to close and is asked back (someone else changed the data file, or the save
    // failed). Help > Index's news that nothing could open the help file, whether it comes while that
    // question is on screen or after it, is told once the user keeps the window open, and is no news
    // once the window has closed.
    void helpNewsAroundARefusedCloseIsTold_data()
    {
        QTest::addColumn<Refusal>("refusal");
        QTest::addColumn<bool>("duringQuestion"); // the news arrives while the question is on screen
        QTest::addColumn<bool>("keepOpen");       // the answer: keep the window open, or close
        for (const Refusal refusal : {Refusal::OverwriteQuestion, Refusal::FailedSave}) {
            const char* kind = refusal == Refusal::OverwriteQuestion ? "overwrite question" : "failed save";
            QTest::addRow("%s kept open, then Help > Index", kind) << refusal << false << true;
            QTest::addRow("%s on screen as the news comes, kept open", kind) << refusal << true << true;
            QTest::addRow("%s on screen as the news comes, closed", kind) << refusal << true << false;
        }
    }
    void helpNewsAroundARefusedCloseIsTold()
    {
        QFETCH(Refusal, refusal);
        QFETCH(bool, duringQuestion);
        QFETCH(bool, keepOpen);
        const HelpDesktop desktop(QString(), true); // no viewer for the help file
        if (QTest::currentTestFailed())
            return;
        QTemporaryDir home; // outlives the window, which may try to save into it on the way out
        WindowFixture f;
        if (refusal == Refusal::FailedSave) {
            // A file stands where the data folder's parent should be: no save can be made (also as root).
            QFile blocker(home.filePath(QStringLiteral("blocker")));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            qputenv(kDataFolderVariable, QFile::encodeName(blocker.fileName() + QStringLiteral("/config")));
        }
        Form1& w = desktop.openWindow(f);
        if (refusal == Refusal::OverwriteQuestion)
            f.writeDataFile("another copy's file"); // appeared since the window started without one
        // A question stays on screen, its own event loop running, until the user answers it.
        Form1::setMessageHandler([&](const Form1::Message& m) {
            f.asked.append(m);
            f.messages.append(m.text);
            if (m.buttons == QMessageBox::Ok)
                return QMessageBox::Ok;
            if (duringQuestion)
                waitUntil([&] { return desktop.openerEnded(w); });
            return f.answer;
        });
        const bool overwrite = refusal == Refusal::OverwriteQuestion;
        f.answer = keepOpen ? QMessageBox::Cancel : overwrite ? QMessageBox::Save : QMessageBox::Discard;

        if (duringQuestion)
            w.menuItem6->trigger();
        QCOMPARE(f.close(), !keepOpen);
        QVERIFY(!f.asked.isEmpty());
        const Form1::Message question = f.asked[0];
        QVERIFY2(question.text.contains(overwrite ? "has been created since" : "could not be saved"),
                 qPrintable(question.text));
        if (!duringQuestion) {
            w.menuItem6->trigger();
            waitUntil([&] { return desktop.openerEnded(w); });
        }
        QTest::qWait(50); // anything still due from the opener's end has come by now
        QStringList told{question.text};
        if (keepOpen)
            told.append(desktop.noViewerMessage());
        QCOMPARE(f.messages, told);
        QCOMPARE(w.isVisible(), keepOpen);
        if (!keepOpen)
            return;
        // It is news, not a warning; and news once: a later refused close asks again and tells nothing more.
        QCOMPARE(f.asked.last().icon, QMessageBox::Information);
        f.answer = QMessageBox::Cancel;
        QVERIFY(!f.close());
        told.append(question.text);
        QCOMPARE(f.messages, told);
    }
#endif
};

QTEST_MAIN(ShellTest)
#include "test_shell.moc"
