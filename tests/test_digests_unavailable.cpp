// OK when OpenSSL cannot give a digest: with a configuration that offers no digest at all, and with
// a libcrypto that the system loader cannot load. OpenSSL reads its configuration, and the loader
// its search path, once per process, so each case runs this program again as a child process with
// that environment; the child presses OK with real clicks and checks what the user sees and keeps.
#include "store/data_file.h"
#include "store/schema.h"
#include "support/window_fixture.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

namespace {

const char kScenario[] = "SIGIL_DIGEST_SCENARIO";

const QStringList kDigestNames{"MD5", "SHA1", "SHA256", "SHA384", "SHA512"};

// A vault with one record whose stored digests are plainly not those of its code, and a recipe.
QByteArray vaultBytes()
{
    sigil::Store store = sigil::freshStore();
    store.table(sigil::kProgramsTable)
        ->appendRow({QString("Alpha"), QString("old code"), QString(32, 'a'), QString(32, 'b'), QString(40, 'c'),
                     QString(64, 'd'), QString(96, 'e'), QString(128, 'f'), QString(40, '1')});
    store.table(sigil::kRecipeTable)->appendRow({QString("SHA1")});
    return sigil::writeDataFile(store);
}

} // namespace

// Runs inside the child, whose environment makes every digest unavailable.
class OkWithoutDigests : public QObject {
    Q_OBJECT
private slots:
    void okSaysWhyAndChangesNothing()
    {
        WindowFixture f;
        const QByteArray before = vaultBytes();
        f.writeDataFile(before);
        Form1& w = f.open();
        QVERIFY(f.messages.isEmpty());
        // The stored record on show, then OK on it: its digests must not be overwritten.
        typeInto(w.comboBox1, "Alpha");
        const QStringList shown = digestBoxes(w);
        QCOMPARE(shown.first(), QString(32, 'a'));
        QTest::mouseClick(w.button1, Qt::LeftButton);

        QCOMPARE(f.messages.size(), 1);
        const QString message = f.messages.first();
        for (const QString& name : kDigestNames)
            QVERIFY2(message.contains(name), qPrintable(message));
        if (qgetenv(kScenario) == "configuration") {
            // The configuration file it read and OpenSSL's own reason.
            QVERIFY2(message.contains(qEnvironmentVariable("OPENSSL_CONF")), qPrintable(message));
            QVERIFY2(message.contains("unsupported"), qPrintable(message));
        } else {
            // The library and the loader's reason.
#ifdef Q_OS_WIN
            QVERIFY2(message.contains(QDir::toNativeSeparators(QCoreApplication::applicationDirPath())
                                      + "\\libcrypto-3-x64.dll"),
                     qPrintable(message));
#else
            QVERIFY2(message.contains("libcrypto.so.3: file too short"), qPrintable(message));
#endif
        }
        QCOMPARE(digestBoxes(w), shown);
        QCOMPARE(w.textBox1->text(), QStringLiteral("old code"));
        const sigil::Table* programs = w.defaults.table("programs");
        QCOMPARE(programs->rowCount(), 1);
        QCOMPARE(programs->text(0, 2), QString(32, 'a'));
        QCOMPARE(programs->text(0, 8), QString(40, '1'));

        // A new name and a new text: no record is filed and the name list keeps its entries.
        const int names = w.comboBox1->count();
        typeInto(w.comboBox1, "Beta"); // appended to "Alpha": "AlphaBeta"
        typeInto(w.textBox1, "new");
        const QStringList empty = digestBoxes(w);
        QTest::mouseClick(w.button1, Qt::LeftButton);
        QCOMPARE(f.messages.size(), 2);
        QCOMPARE(f.messages[1], message);
        QCOMPARE(digestBoxes(w), empty);
        QCOMPARE(programs->rowCount(), 1);
        QCOMPARE(w.comboBox1->count(), names);

        // The About screen names the libraries the program runs with: a libcrypto that could not be
        // loaded is said to be missing, on the tip and to a screen reader alike.
        QString libraries = QStringLiteral(SIGIL_BUILT_WITH);
        if (qgetenv(kScenario) == "library")
            libraries.replace(QRegularExpression(QStringLiteral("OpenSSL [^,]*")), QStringLiteral("OpenSSL not found"));
        w.menuItem5->trigger();
        const QPoint onVersion = w.label8->rect().center();
        QHelpEvent hover(QEvent::ToolTip, onVersion, w.label8->mapToGlobal(onVersion));
        QApplication::sendEvent(w.label8, &hover);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), libraries);
        QCOMPARE(w.label8->accessibleDescription(), libraries);
        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(w.label8);
        QVERIFY(spoken);
        QCOMPARE(spoken->text(QAccessible::Description), libraries);
        w.button4->click();

        QVERIFY(f.close());
        QCOMPARE(f.readDataFile(), before);
    }
};

class DigestsUnavailableTest : public QObject {
    Q_OBJECT
private:
    // Runs the checks above in a child process (this program, or a copy of it) with `env` added to
    // this one's environment.
    static void runChild(const QString& scenario, const QProcessEnvironment& env,
                         const QString& program = QCoreApplication::applicationFilePath())
    {
        QProcessEnvironment childEnv = QProcessEnvironment::systemEnvironment();
        childEnv.insert(env);
        childEnv.insert(QString::fromLatin1(kScenario), scenario);
        QProcess child;
        child.setProcessEnvironment(childEnv);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(program, {});
        QVERIFY(child.waitForFinished(300000));
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
        QVERIFY2(output.contains("PASS   : OkWithoutDigests::okSaysWhyAndChangesNothing()"), output.constData());
    }

private slots:
    void configurationOffersNoDigest()
    {
        // Only OpenSSL's base provider: it has encoders and the like, but no digest.
        QTemporaryDir dir;
        const QString config = dir.filePath("openssl.cnf");
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("openssl_conf = openssl_init\n\n"
                   "[openssl_init]\nproviders = provider_sect\n\n"
                   "[provider_sect]\nbase = base_sect\n\n"
                   "[base_sect]\nactivate = 1\n");
        file.close();
        QProcessEnvironment env;
        env.insert("OPENSSL_CONF", config);
        runChild("configuration", env);
    }

    void libcryptoCannotBeLoaded()
    {
#ifdef Q_OS_WIN
        // The program loads libcrypto from its own folder only: a copy of this program beside a
        // damaged one, finding Qt's DLLs and plugins in the build folder.
        QTemporaryDir dir;
        const QString copy = dir.filePath(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));
        QFile broken(dir.filePath("libcrypto-3-x64.dll"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.close();
        const QString build = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
        QProcessEnvironment env;
        env.insert("PATH", build + ';' + qEnvironmentVariable("PATH"));
        env.insert("QT_PLUGIN_PATH", build);
        runChild("library", env, copy);
#else
        // A damaged libcrypto.so.3 found first on the loader's search path.
        QTemporaryDir dir;
        QFile broken(dir.filePath("libcrypto.so.3"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.close();
        const QString searchPath = qEnvironmentVariable("LD_LIBRARY_PATH");
        QProcessEnvironment env;
        env.insert("LD_LIBRARY_PATH", searchPath.isEmpty() ? dir.path() : dir.path() + ':' + searchPath);
        runChild("library", env);
#endif
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(kScenario)) {
        OkWithoutDigests checks;
        return QTest::qExec(&checks, argc, argv);
    }
    DigestsUnavailableTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_digests_unavailable.moc"
