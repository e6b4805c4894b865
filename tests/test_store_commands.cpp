// Loading, upgrading, saving and discarding the store, and what happens when the data file or its
// folder misbehaves: nothing the user has saved is ever lost.
#include "store/data_file.h"
#ifndef Q_OS_WIN
#include "support/unprivileged.h"
#endif
#include "support/window_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <QXmlStreamReader>

namespace {

// A missing file ends the whole run through qFatal instead of giving back an empty array, which a
// caller could not tell from an empty file. That matters because one row of the unreadable-file
// test uses empty bytes on purpose.
QByteArray testFile(const char* name)
{
    QFile file(QStringLiteral(SIGIL_TEST_DATA "/") + QString::fromLatin1(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing test file %s", name);
    return file.readAll();
}

// A reason inside a message ends its sentence with exactly one full stop, whether it brings its own
// (the data file's reasons) or not (the system's).
bool reasonEndsWithOneStop(const QString& message)
{
    // The pattern wants a character other than a stop, one stop and two line breaks: "in use.\n\n"
    // passes, "in use\n\n" does not. The second check refuses two stops in a row anywhere in the
    // message, so a path with ".." in it would fail as well.
    static const QRegularExpression oneStop(QStringLiteral("[^.]\\.\\n\\n"));
    return message.contains(oneStop) && !message.contains(QStringLiteral(".."));
}

// The element structure of a data file: every element's path, and the schema's declared names.
struct Outline {
    QStringList declared; // "table" or "table/column", in order
    QStringList rows;     // "table:col,col,..." per row, in order
};

// Walks the XML with a stack of open element names and tells schema from rows by depth alone, the
// root being depth 1. In a DataSet file a table's xs:element is at depth 6 and a column's at depth
// 9; outside xs:schema a row is at depth 2 and its cells at depth 3. A file nested otherwise gives
// missing names, not an error.
Outline outline(const QByteArray& xml)
{
    Outline o;
    QXmlStreamReader reader(xml);
    QStringList path;
    QString currentTable;
    QStringList rowColumns;
    // atEnd() is also true after a parse error, so malformed input ends the loop and what was
    // collected up to there is returned.
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            path.append(reader.qualifiedName().toString());
            // The comma operator keeps both actions in this one branch: the table's name is
            // recorded and also remembered as the prefix for the columns that follow, as in
            // "programs/Code". The xs:element at depth 3, which stands for the data set itself,
            // matches neither depth and is passed over.
            if (reader.qualifiedName() == QLatin1String("xs:element") && path.size() == 6)
                o.declared.append(reader.attributes().value("name").toString()), currentTable = o.declared.last();
            else if (reader.qualifiedName() == QLatin1String("xs:element") && path.size() == 9)
                o.declared.append(currentTable + '/' + reader.attributes().value("name").toString());
            else if (path.size() == 2 && path[1] != QLatin1String("xs:schema"))
                rowColumns.clear();
            else if (path.size() == 3 && path[1] != QLatin1String("xs:schema"))
                rowColumns.append(path[2]);
        } else if (reader.isEndElement()) {
            // A row is recorded when it closes, once its cells are known. One Hash cell gives
            // "customized:Hash"; a row without cells gives "customized:". The check must come
            // before removeLast(), while the row's own name is still path[1].
            if (path.size() == 2 && path[1] != QLatin1String("xs:schema"))
                o.rows.append(path[1] + ':' + rowColumns.join(','));
            path.removeLast();
        }
    }
    // Only warns: the test fails through its own comparison with the shortened outline, and the
    // warning tells why.
    if (reader.hasError())
        qWarning() << "not well-formed:" << reader.errorString();
    return o;
}

// In the order outline() meets them: each table, then its columns. The nine belong to programs;
// with the two table names and the single column of customized the list has twelve entries. Column
// numbers used with cell() follow the same order from 0, so SHA1 is 4.
const QStringList kNineColumns = {"programs",        "programs/Program", "programs/Code",   "programs/MD5",
                                  "programs/TwoMD5", "programs/SHA1",    "programs/SHA256", "programs/SHA384",
                                  "programs/SHA512", "programs/MXH",     "customized",      "customized/Hash"};

// Hidden files count too, so a leftover whose name starts with a dot would show up in a test that
// expects exactly one file.
QStringList filesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

} // namespace

class StoreCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void closingAfterFirstStartWritesTheEmptySchema()
    {
        WindowFixture f;
        f.open();
        // Closing saves even though nothing was entered, so the file comes into being here.
        QVERIFY(f.close());
        const QByteArray written = f.readDataFile();
        QVERIFY(written.startsWith("<?xml version=\"1.0\""));
        // Looks at the first 80 bytes only, so that the text must stand in the XML declaration and
        // not somewhere in the data.
        QVERIFY(written.left(80).contains("standalone=\"yes\""));
        const Outline o = outline(written);
        QCOMPARE(o.declared, kNineColumns);
        QVERIFY(o.rows.isEmpty());
        QVERIFY(written.contains("msdata:IsDataSet=\"true\""));
        QVERIFY(written.contains("xs:schema id=\"NewDataSet\""));
    }

    void savedFileHasTheRecordStructure()
    {
        WindowFixture f;
        Form1& w = f.open();
        w.comboBox1->setText("Alpha");
        w.button1->click(); // empty Code: an empty element
        w.button3->click();
        const Outline o = outline(f.readDataFile());
        QCOMPARE(o.declared, kNineColumns);
        // An empty cell is still a cell: Code is listed although nothing was typed. Only a cell
        // without a value leaves its element out.
        QCOMPARE(o.rows, QStringList{"programs:Program,Code,MD5,TwoMD5,SHA1,SHA256,SHA384,SHA512,MXH"});
        // Both spellings mean the same in XML, so either is accepted.
        QVERIFY(f.readDataFile().contains("<Code />") || f.readDataFile().contains("<Code></Code>"));
        QVERIFY(f.messages.isEmpty());
    }

    void fourColumnFileIsUpgraded()
    {
        WindowFixture f;
        // The file has to be in place before f.open(), which is when the window loads it.
        f.writeDataFile(testFile("four-columns.xml"));
        Form1& w = f.open();
        QVERIFY(f.messages.isEmpty());
        w.comboBox1->setText("Legacy");
        QCOMPARE(w.textBox1->text(), QStringLiteral("first line\r\nsecond line"));
        // The two digests the old file holds fill the first two boxes; the five columns added by
        // the upgrade have no value and show as empty.
        QCOMPARE(digestBoxes(w), (QStringList{"0123456789abcdef0123456789abcdef", "fedcba9876543210fedcba9876543210",
                                              "", "", "", "", ""}));
        QCOMPARE(w.defaults.table("customized")->rowCount(), 0);
        QCOMPARE(w.defaults.locale, QStringLiteral("de-DE"));

        w.button3->click();
        const QByteArray written = f.readDataFile();
        const Outline o = outline(written);
        QCOMPARE(o.declared, kNineColumns);
        // The old rows carry no new columns until they are updated.
        QCOMPARE(o.rows, (QStringList{"programs:Program,Code,MD5,TwoMD5", "programs:Program"}));
        // The carriage return must be written as a character reference. An XML parser turns a raw
        // CR LF into a single LF, so the text would come back changed on the next load.
        QVERIFY(written.contains("first line&#xD;\nsecond line"));

        // Discard Changes reads it into a fresh store with all nine columns.
        w.button2->click();
        QCOMPARE(w.defaults.table("programs")->columnCount(), 9);
        // Column 4 is SHA1. It must have no value at all after the reload, not an empty string, or
        // the next save would write an element the old row never had.
        QVERIFY(!w.defaults.table("programs")->cell(0, 4).has_value());
    }

    void handEditedFileKeepsItsRecipeAndDropsTheUnknown()
    {
        WindowFixture f;
        f.writeDataFile(testFile("hand-edited.xml"));
        Form1& w = f.open();
        QCOMPARE(w.comboBox1->itemText(0), QStringLiteral(" "));
        QCOMPARE(w.comboBox1->count(), 2); // the blank entry and the record named " "
        w.comboBox1->setText(" ");
        QCOMPARE(w.textBox1->text(), QStringLiteral("blank name"));
        const sigil::Table* recipe = w.defaults.table("customized");
        QCOMPARE(recipe->rowCount(), 4);
        QCOMPARE(recipe->text(1, 0), QStringLiteral("Whirlpool"));
        // Row 2 holds an empty string and row 3 no value. The difference has to survive loading
        // and saving: below, row 2 is written as "customized:Hash" and row 3 as "customized:".
        QVERIFY(recipe->cell(2, 0).has_value() && recipe->cell(2, 0)->isEmpty());
        QVERIFY(!recipe->cell(3, 0).has_value());
        QVERIFY(f.close());
        const QByteArray written = f.readDataFile();
        QVERIFY(!written.contains("Notes"));
        QVERIFY(!written.contains("Extras"));
        QVERIFY(written.contains("<Hash>Whirlpool</Hash>"));
        // mid(1) skips the one programs row, leaving the four recipe rows in their order.
        QCOMPARE(outline(written).rows.mid(1),
                 (QStringList{"customized:Hash", "customized:Hash", "customized:Hash", "customized:"}));
    }

    void discardRightAfterSaveGivesTheSameStore()
    {
        WindowFixture f;
        Form1& w = f.open();
        // The names are out of alphabetical order, so a save or load that sorted the rows would be
        // noticed. The CR LF in each text checks that line ends come back unchanged.
        for (const char* name : {"b", "a", "c"}) {
            w.comboBox1->setText(name);
            w.textBox1->setText(QStringLiteral("code\r\n") + name);
            w.button1->click();
        }
        w.button3->click();
        // Copied before button2 replaces the store, to have something to compare the reloaded
        // tables with.
        const sigil::Store saved = w.defaults;
        w.button2->click();
        QCOMPARE(w.defaults.tables(), saved.tables());
    }

    void discardWithoutAFileEmptiesTheStore()
    {
        WindowFixture f;
        Form1& w = f.open();
        w.comboBox1->setText("Alpha");
        w.button1->click();
        w.textBox1->setText("shown");
        // Nothing was saved, so there is no file to read: the store is replaced by an empty one
        // with the full set of columns, and no record is left.
        w.button2->click();
        QCOMPARE(w.defaults.table("programs")->rowCount(), 0);
        QCOMPARE(w.defaults.table("programs")->columnCount(), 9);
        QCOMPARE(w.comboBox1->count(), 1);                     // the list keeps its name
        QCOMPARE(w.textBox1->text(), QStringLiteral("shown")); // and no box changes
    }

    void unreadableFileIsKeptAndTheProgramStartsEmpty_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Text the message must contain beside the path. A null string is contained in every
        // message, so those rows leave the wording of the parser's reason open.
        QTest::addColumn<QString>("reasonPart");
        QTest::newRow("not XML") << QByteArray("this is not xml\x01\x02") << QString();
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("truncated") << testFile("hand-edited.xml").left(1500) << QString();
        QTest::newRow("no programs table") << testFile("fixtures/table-set-sample.xml") << QStringLiteral("programs");
        QTest::newRow("SHA1 without SHA384: not upgraded") << testFile("no-sha384.xml") << QStringLiteral("8");
    }
    void unreadableFileIsKeptAndTheProgramStartsEmpty()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reasonPart);
        WindowFixture f;
        f.writeDataFile(bytes);
        Form1& w = f.open();
        QCOMPARE(f.messages.size(), 1);
        const QString message = f.messages[0];
        QVERIFY2(message.contains(f.dataFilePath()), qPrintable(message));
        QVERIFY2(message.contains(reasonPart), qPrintable(message));
        QVERIFY2(reasonEndsWithOneStop(message), qPrintable(message));
        QCOMPARE(w.defaults.table("programs")->rowCount(), 0);
        QCOMPARE(w.comboBox1->count(), 0);

        // The bytes are kept under the name the message gives, and survive the save on closing.
        const QStringList files = filesIn(f.dataFolder());
        // One file, not two: the unreadable one was moved to its new name rather than copied, and
        // no new data file is written at load.
        QCOMPARE(files.size(), 1);
        const QString keptAs = f.dataFolder() + QDir::separator() + files[0];
        QVERIFY2(message.contains(keptAs), qPrintable(message));
        w.comboBox1->setText("New");
        w.button1->click();
        QVERIFY(f.close());
        QFile kept(keptAs);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // Byte for byte what was there before, although closing has just written a new file under
        // the usual name.
        QCOMPARE(kept.readAll(), bytes);
        QVERIFY(f.readDataFile().contains("<Program>New</Program>"));
    }

    void discardWithAnUnreadableFileKeepsTheStore()
    {
        WindowFixture f;
        Form1& w = f.open();
        w.comboBox1->setText("Mine");
        w.button1->click();
        // Written after the window has loaded, so button2 is the first to meet it. Unlike at
        // start-up, there is a store worth keeping: the record "Mine" must still be there
        // afterwards.
        f.writeDataFile("<NewDataSet><oops>");
        w.button2->click();
        QCOMPARE(f.messages.size(), 1);
        QVERIFY(f.messages[0].contains(f.dataFilePath()));
        QVERIFY2(reasonEndsWithOneStop(f.messages[0]), qPrintable(f.messages[0]));
        QCOMPARE(w.defaults.table("programs")->rowCount(), 1);
    }

    void newFileIsOwnerOnlyAndExistingKeepsItsMode()
    {
        WindowFixture f;
        f.open();
        QVERIFY(f.close());
#ifdef Q_OS_WIN // Qt reads no access lists on Windows: the file is only as private as the profile
        QVERIFY(QFileInfo(f.dataFilePath()).isWritable());
        return;
#endif
        // Qt reports the owner's rights and the current user's separately. The test owns the file,
        // so both sets are expected, and none for group or others.
        QCOMPARE(QFileInfo(f.dataFilePath()).permissions(),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
        const auto shared = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                            | QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;
        QVERIFY(QFile::setPermissions(f.dataFilePath(), shared));
        // The second round saves over an existing file. Rights the user has widened must be kept,
        // not set back to those of a new file.
        f.open();
        QVERIFY(f.close());
        QCOMPARE(QFileInfo(f.dataFilePath()).permissions(), shared);
    }

    void missingDataFolderIsCreatedOwnerOnly()
    {
        WindowFixture f;
        QTemporaryDir home;
        const QString folder = home.path() + QStringLiteral("/new/config");
        qputenv(kDataFolderVariable, QDir::toNativeSeparators(folder).toUtf8());
        Form1& w = f.open();
        w.comboBox1->setText("Alpha");
        w.button1->click();
        QVERIFY(f.close());
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/svdefaults.xml")));
#ifndef Q_OS_WIN // Qt reads no access lists on Windows: the folder is only as private as the profile
        QCOMPARE(QFileInfo(folder).permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                      | QFileDevice::ExeOwner | QFileDevice::ReadUser
                                                      | QFileDevice::WriteUser | QFileDevice::ExeUser);
#endif
        QVERIFY(f.messages.isEmpty());
    }

#ifndef Q_OS_WIN // a Windows folder's read-only attribute does not stop writes into it
    void failedWriteKeepsOldFileAndAsksBeforeClosing()
    {
        WindowFixture f;
        // Root writes into read-only folders: as root the rest runs as the user "nobody".
        REST_OF_TEST_AS_NOBODY(f.dataFolder());
        Form1& w = f.open();
        w.comboBox1->setText("Old");
        w.button1->click();
        w.button3->click();
        const QByteArray before = f.readDataFile();
        w.comboBox1->setText("New");
        w.button1->click();
        QFile::setPermissions(f.dataFolder(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        w.button3->click();
        QCOMPARE(f.messages.size(), 1);
        QCOMPARE(f.readDataFile(), before);
        QCOMPARE(w.defaults.table("programs")->rowCount(), 2);

        f.answer = QMessageBox::Cancel; // keep the window open: nothing is lost
        QVERIFY(!f.close());
        QVERIFY(w.isVisible());
        QCOMPARE(f.messages.size(), 2); // one question at closing, with the reason
        QVERIFY2(f.messages[1].contains(f.dataFilePath()), qPrintable(f.messages[1]));
        f.answer = QMessageBox::Discard;
        QVERIFY(f.close());
        QFile::setPermissions(f.dataFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(f.readDataFile(), before);
    }

#endif

    void unmakeableDataFolderIsReportedAndClosingAsks()
    {
        // Works as root too: a file stands where the data folder's parent should be.
        WindowFixture f;
        QTemporaryDir home;
        QFile blocker(home.path() + QStringLiteral("/blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // A path below an ordinary file cannot be created by any user, because the obstacle is the
        // file and not a missing right.
        qputenv(kDataFolderVariable, QDir::toNativeSeparators(blocker.fileName() + QStringLiteral("/config")).toUtf8());
        Form1& w = f.open();
        w.comboBox1->setText("Alpha");
        w.button1->click();
        // Called directly for its result: false tells the caller that nothing was written.
        QVERIFY(!w.savechanges());
        QCOMPARE(f.messages.size(), 1);
        QVERIFY2(f.messages[0].contains(QDir::toNativeSeparators(blocker.fileName())), qPrintable(f.messages[0]));
        QVERIFY2(reasonEndsWithOneStop(f.messages[0]), qPrintable(f.messages[0]));
        QCOMPARE(w.defaults.table("programs")->rowCount(), 1);
        f.answer = QMessageBox::Cancel;
        QVERIFY(!f.close());
        QVERIFY(w.isVisible());
        // One question at closing: the reason, and whether to close anyway; keeping the window is
        // the default.
        QCOMPARE(f.asked.size(), 2);
        // Entry 0 is the report from savechanges() above, entry 1 the question asked on closing.
        const Form1::Message& question = f.asked[1];
        QVERIFY2(question.text.contains(QDir::toNativeSeparators(blocker.fileName())), qPrintable(question.text));
        QVERIFY2(question.text.contains("Close Sigil Vault anyway"), qPrintable(question.text));
        QVERIFY2(reasonEndsWithOneStop(question.text), qPrintable(question.text));
        QCOMPARE(question.buttons, QMessageBox::Discard | QMessageBox::Cancel);
        QCOMPARE(question.defaultButton, QMessageBox::Cancel);
        QCOMPARE(question.captions.value(QMessageBox::Discard), QStringLiteral("Close Without Saving"));
        QCOMPARE(question.captions.value(QMessageBox::Cancel), QStringLiteral("Keep Window Open"));
        f.answer = QMessageBox::Discard;
        QVERIFY(f.close());
        // The second attempt to close tried the save again and asked again; the earlier Cancel is
        // not remembered as an answer.
        QCOMPARE(f.asked.size(), 3);
    }

    void failedWriteIntoADirectoryKeepsEverything()
    {
        // Works as root too: the data file's place is taken by a folder.
        WindowFixture f;
        // Makes a folder with the data file's own name, so the path exists but can be neither read
        // nor overwritten as a file.
        QDir().mkpath(f.dataFilePath());
        Form1& w = f.open(); // it exists, but is no readable file
        QCOMPARE(f.messages.size(), 1);
        w.comboBox1->setText("Alpha");
        w.button1->click();
        // Forgets the report from loading, so that the count below covers closing alone.
        f.messages.clear();
        f.answer = QMessageBox::Cancel;
        // Both outcomes are allowed, depending on whether the folder could be renamed at load. If
        // it still stands, closing must ask and the record must stay in memory; if it was moved,
        // the name is free and the save goes through.
        if (QFileInfo(f.dataFilePath()).isDir()) {
            // It could not be moved aside: saving must not replace it.
            QVERIFY(!f.close());
            QCOMPARE(f.messages.size(), 1); // the reason and the question in one
            QCOMPARE(w.defaults.table("programs")->rowCount(), 1);
        } else {
            QVERIFY(f.close()); // it was moved aside and a new file written
            QVERIFY(f.readDataFile().contains("Alpha"));
        }
    }
};

// Supplies main() with a QApplication, which the window's widgets need, and runs the private
// slots. The .moc file is included below because the Q_OBJECT class is defined in this source file
// and not in a header.
QTEST_MAIN(StoreCommandsTest)
#include "test_store_commands.moc"
