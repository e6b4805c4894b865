// The window's life: load, screens, menu commands, folders and closing.
#include "app/platform.h"
#include "support/window_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>

class ShellTest : public QObject {
    Q_OBJECT
private slots:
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

        w.button4->click();
        QVERIFY(w.panel1->isVisible());
        QVERIFY(!w.panel2->isVisible());
        QCOMPARE(w.comboBox1->text(), QStringLiteral("Alpha"));
        QCOMPARE(w.textBox1->text(), QStringLiteral("abc"));
        QCOMPARE(digestBoxes(w), before);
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
};

QTEST_MAIN(ShellTest)
#include "test_shell.moc"
