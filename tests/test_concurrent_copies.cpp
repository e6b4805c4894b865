// Two copies of the program, or a tool that keeps the data folder in step with another computer,
// change the data file under an open window. Before Save Changes or the save at closing writes over
// it, the window asks, exactly when the file's content changed since the window last read or wrote
// it; each answer does what it says, and the file then holds the bytes of the side chosen.
#include "store/data_file.h"
#include "support/file_times.h"
#include "support/window_fixture.h"

#include <QFile>
#include <QTest>

namespace {

enum class Meanwhile {
    Nothing,
    AnotherCopySaved,   // another window on the same folder filed a record and saved
    SameBytesRewritten, // a sync tool put a new file with the very same bytes in place
    SameSizeOldTimes,   // rewritten in place, same size, other bytes, the old modification time put back
    Deleted,            // the file was deleted
    FirstFileAppeared,  // started without a file; another copy wrote the first one
};

enum class Moment { SaveChanges, Closing };

void fileRecord(Form1& w, const QString& name, const QString& code)
{
    w.comboBox1->setText(QString());
    typeInto(w.comboBox1, name);
    typeInto(w.textBox1, code);
    w.button1->click();
}

void writeAndRename(const QString& path, const QByteArray& bytes)
{
    const QString temporary = path + QStringLiteral(".sync-tmp");
    QFile file(temporary);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    QVERIFY(renameOver(temporary, path));
}

// Rewrites the file in place with bytes of the same size and puts its old modification time back.
void rewriteKeepingTimes(const QString& path, const QByteArray& bytes)
{
    FileTimes before;
    QVERIFY(timesOf(path, before));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QCOMPARE(qint64(file.size()), qint64(bytes.size()));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    QVERIFY(putTimesBack(path, before));
}

bool holdsRecord(const sigil::Store& store, const QString& name)
{
    const sigil::Table* programs = store.table(QStringLiteral("programs"));
    for (int row = 0; row < programs->rowCount(); ++row) {
        if (programs->text(row, 0) == name)
            return true;
    }
    return false;
}

} // namespace

Q_DECLARE_METATYPE(Meanwhile)
Q_DECLARE_METATYPE(Moment)

class ConcurrentCopiesTest : public QObject {
    Q_OBJECT
private slots:
    void writeAsksExactlyWhenTheFileChanged_data()
    {
        QTest::addColumn<Meanwhile>("meanwhile");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<Moment>("moment");
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        const struct {
            const char* name;
            Meanwhile meanwhile;
            bool changed;
        } cases[] = {
            {"nothing", Meanwhile::Nothing, false},
            {"another copy saved", Meanwhile::AnotherCopySaved, true},
            {"same bytes rewritten", Meanwhile::SameBytesRewritten, false},
            {"same size, old times", Meanwhile::SameSizeOldTimes, true},
            {"deleted", Meanwhile::Deleted, false},
            {"first file appeared", Meanwhile::FirstFileAppeared, true},
        };
        for (const auto& c : cases) {
            for (const Moment moment : {Moment::SaveChanges, Moment::Closing}) {
                const char* when = moment == Moment::SaveChanges ? "Save Changes" : "closing";
                // The answer only matters when there is a question.
                QTest::addRow("%s, %s, overwrite", c.name, when)
                    << c.meanwhile << c.changed << moment << QMessageBox::Save;
                if (c.changed) {
                    QTest::addRow("%s, %s, keep the file", c.name, when)
                        << c.meanwhile << c.changed << moment << QMessageBox::Cancel;
                    if (moment == Moment::Closing) {
                        QTest::addRow("%s, %s, close without saving", c.name, when)
                            << c.meanwhile << c.changed << moment << QMessageBox::Discard;
                    }
                }
            }
        }
    }
    void writeAsksExactlyWhenTheFileChanged()
    {
        QFETCH(Meanwhile, meanwhile);
        QFETCH(bool, changed);
        QFETCH(Moment, moment);
        QFETCH(QMessageBox::StandardButton, answer);

        WindowFixture f;
        if (meanwhile != Meanwhile::FirstFileAppeared) {
            fileRecord(f.open(), QStringLiteral("Before"), QStringLiteral("before code"));
            QVERIFY(f.close());
        }
        Form1& w = f.open();
        fileRecord(w, QStringLiteral("Mine"), QStringLiteral("my code"));

        const QString path = f.dataFilePath();
        switch (meanwhile) {
        case Meanwhile::Nothing: break;
        case Meanwhile::AnotherCopySaved:
        case Meanwhile::FirstFileAppeared: {
            Form1 other;
            other.show();
            fileRecord(other, QStringLiteral("Theirs"), QStringLiteral("their code"));
            other.button3->click();
            other.hide();
            break;
        }
        case Meanwhile::SameBytesRewritten: writeAndRename(path, f.readDataFile()); break;
        case Meanwhile::SameSizeOldTimes: {
            QByteArray bytes = f.readDataFile();
            const qsizetype at = bytes.indexOf("before code");
            QVERIFY(at > 0);
            bytes.replace(at, 11, "their  code");
            rewriteKeepingTimes(path, bytes);
            break;
        }
        case Meanwhile::Deleted: QVERIFY(QFile::remove(path)); break;
        }
        QVERIFY2(f.messages.isEmpty(), qPrintable(f.messages.join('\n')));
        const QByteArray theirs = f.readDataFile();
        const sigil::Store mine = w.defaults;

        f.answer = answer;
        bool closed = false;
        if (moment == Moment::SaveChanges)
            w.button3->click();
        else
            closed = f.close();

        QCOMPARE(f.asked.size(), changed ? 1 : 0);
        if (changed) {
            const Form1::Message& question = f.asked[0];
            QVERIFY2(question.text.contains(path), qPrintable(question.text));
            QVERIFY2(question.text.contains(meanwhile == Meanwhile::FirstFileAppeared ? "has been created since"
                                                                                      : "has been changed since"),
                     qPrintable(question.text));
            QCOMPARE(question.icon, QMessageBox::Warning);
            QCOMPARE(question.defaultButton, QMessageBox::Cancel); // nothing is lost by a hasty Return
            if (moment == Moment::Closing) {
                // Besides overwriting and staying, a way out that writes nothing, each answer explained.
                QCOMPARE(question.buttons, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
                QCOMPARE(question.captions.value(QMessageBox::Save), QStringLiteral("Overwrite and Close"));
                QCOMPARE(question.captions.value(QMessageBox::Discard), QStringLiteral("Close Without Saving"));
                QCOMPARE(question.captions.value(QMessageBox::Cancel), QStringLiteral("Keep Window Open"));
                for (const char* says :
                     {"Overwrite and Close writes", "Close Without Saving closes and leaves the file",
                      "Keep Window Open leaves the file"})
                    QVERIFY2(question.text.contains(QLatin1String(says)), qPrintable(question.text));
            } else {
                QCOMPARE(question.buttons, QMessageBox::Save | QMessageBox::Cancel);
                QCOMPARE(question.captions.value(QMessageBox::Save), QStringLiteral("Overwrite"));
                QCOMPARE(question.captions.value(QMessageBox::Cancel), QStringLiteral("Don't Save"));
            }
        }
        QVERIFY(w.defaults == mine);
        const bool written = !changed || answer == QMessageBox::Save;
        const bool leftUnwritten = changed && answer == QMessageBox::Discard;
        QCOMPARE(closed, moment == Moment::Closing && (written || leftUnwritten));
        QCOMPARE(w.isVisible(), !closed);
        if (written) {
            QVERIFY(f.readDataFile() == sigil::writeDataFile(mine));
        } else {
            QVERIFY(f.readDataFile() == theirs); // byte for byte, also once the window has closed
        }
        if (!written && !closed) {
            // Discard Changes loads their records; the next save then asks nothing.
            w.button2->click();
            QVERIFY(!holdsRecord(w.defaults, QStringLiteral("Mine")));
            QVERIFY(sigil::writeDataFile(w.defaults) == theirs);
            fileRecord(w, QStringLiteral("Mine again"), QStringLiteral("my code"));
            w.button3->click();
            QCOMPARE(f.asked.size(), 1);
            QVERIFY(f.readDataFile() == sigil::writeDataFile(w.defaults));
        }

        // What the window wrote is what it remembers: closing afterwards asks nothing.
        if (!closed) {
            f.answer = QMessageBox::Cancel;
            QVERIFY(f.close());
            QCOMPARE(f.asked.size(), changed ? 1 : 0);
        }
    }

    // Saved, then the file removed and Discard Changes pressed: this window now holds no file, so a file
    // another copy puts there afterwards is new to it, even one of the very bytes this window last saved.
    void fileAppearingAfterDiscardWithoutAFileAsks()
    {
        WindowFixture f;
        Form1& w = f.open();
        fileRecord(w, QStringLiteral("Mine"), QStringLiteral("my code"));
        QTest::mouseClick(w.button3, Qt::LeftButton);
        const QByteArray saved = f.readDataFile();
        QVERIFY(saved.contains("my code"));
        QVERIFY(QFile::remove(f.dataFilePath()));
        QTest::mouseClick(w.button2, Qt::LeftButton);
        QVERIFY(!holdsRecord(w.defaults, QStringLiteral("Mine")));
        writeAndRename(f.dataFilePath(), saved);

        f.answer = QMessageBox::Cancel;
        QTest::mouseClick(w.button3, Qt::LeftButton);
        QCOMPARE(f.asked.size(), 1);
        QVERIFY2(f.asked[0].text.contains("has been created since"), qPrintable(f.asked[0].text));
        QVERIFY(f.readDataFile() == saved);
    }

    void anotherCopyClosingFirstIsNotUndone()
    {
        // Two copies on one data folder, closed in either order: no record filed in either is lost
        // unless the user chose so in the question.
        for (const bool overwrite : {false, true}) {
            WindowFixture f;
            Form1& b = f.open(); // started first, closed last
            fileRecord(b, QStringLiteral("From B"), QStringLiteral("b"));
            {
                Form1 a;
                a.show();
                fileRecord(a, QStringLiteral("From A"), QStringLiteral("a"));
                QVERIFY(a.close());
            }
            const QByteArray afterA = f.readDataFile();
            QVERIFY(afterA.contains("From A"));
            f.answer = overwrite ? QMessageBox::Save : QMessageBox::Cancel;
            QCOMPARE(f.close(), overwrite);
            QCOMPARE(f.asked.size(), 1);
            QVERIFY(f.readDataFile() == (overwrite ? sigil::writeDataFile(b.defaults) : afterA));
        }
    }
};

QTEST_MAIN(ConcurrentCopiesTest)
#include "test_concurrent_copies.moc"
