// Program records: filing under a name, the sorted name list, and the lookup as names are typed or picked.
#include "hashing/digests.h"
#include "store/data_file.h"
#include "store/schema.h"
#include "support/window_fixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>

namespace {

QStringList listEntries(Form1& w)
{
    QStringList entries;
    for (int i = 0; i < w.comboBox1->count(); ++i)
        entries << w.comboBox1->itemText(i);
    return entries;
}

// A data file holding the given records (name, code) with digests made up from the code.
QByteArray dataFileWith(const QList<QPair<QString, QString>>& records)
{
    sigil::Store store = sigil::freshStore();
    sigil::Table& programs = *store.table(sigil::kProgramsTable);
    for (const auto& [name, code] : records)
        programs.appendRow({name, code, "md5-" + code, "2md5-" + code, "sha1-" + code, "sha256-" + code,
                            "sha384-" + code, "sha512-" + code, "mxh-" + code});
    return sigil::writeDataFile(store);
}

void pickEntry(Form1& w, const QString& entry)
{
    const int index = w.comboBox1->findText(entry, Qt::MatchExactly | Qt::MatchCaseSensitive);
    QVERIFY(index >= 0);
    w.comboBox1->setCurrentIndex(index);
    emit w.comboBox1->activated(index);
}

// Counts the runs of the record lookup: each of the name box's four notifications runs it once.
class LookupCount {
public:
    explicit LookupCount(sigil::NameBox* box)
        : m_spies{std::make_unique<QSignalSpy>(box, &sigil::NameBox::TextChanged),
                  std::make_unique<QSignalSpy>(box, &sigil::NameBox::SelectedValueChanged),
                  std::make_unique<QSignalSpy>(box, &sigil::NameBox::SelectedIndexChanged),
                  std::make_unique<QSignalSpy>(box, &sigil::NameBox::SelectionChangeCommitted)}
    {
    }
    // The runs since the last call.
    int take()
    {
        int runs = 0;
        for (auto& spy : m_spies) {
            runs += int(spy->size());
            spy->clear();
        }
        return runs;
    }

private:
    std::unique_ptr<QSignalSpy> m_spies[4];
};

// Replaces the name box's text by typing, as the user does: select all, then the keys.
void retype(Form1& w, const QString& name)
{
    w.comboBox1->setFocus();
    QTest::keyClick(w.comboBox1, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(w.comboBox1, name);
}

} // namespace

class RecordsTest : public QObject {
    Q_OBJECT
private slots:
    void okAddsThenUpdates()
    {
        WindowFixture f;
        Form1& w = f.open();
        typeInto(w.comboBox1, "Alpha");
        typeInto(w.textBox1, "first");
        w.button1->click();
        const sigil::Table* programs = w.defaults.table("programs");
        QCOMPARE(programs->rowCount(), 1);
        QCOMPARE(listEntries(w), QStringList{"Alpha"});
        QCOMPARE(programs->text(0, 1), QStringLiteral("first"));
        QCOMPARE(programs->text(0, 2), Form1::getMd5Hash("first"));
        QCOMPARE(programs->text(0, 8), QStringLiteral("first"));

        w.textBox1->setText("second");
        w.button1->click();
        QCOMPARE(programs->rowCount(), 1);
        QCOMPARE(listEntries(w), QStringList{"Alpha"});
        QCOMPARE(programs->text(0, 0), QStringLiteral("Alpha"));
        QCOMPARE(programs->text(0, 1), QStringLiteral("second"));
        QCOMPARE(programs->text(0, 7), Form1::getSha512("second"));
    }

    void namesAreExactAndListIsSorted()
    {
        WindowFixture f;
        Form1& w = f.open();
        for (const char* name : {"delta", "Bravo", "abc", "ABC", "charlie", ""}) {
            w.comboBox1->setText(QString::fromUtf8(name));
            w.textBox1->setText(QStringLiteral("code of ") + QString::fromUtf8(name));
            w.button1->click();
        }
        QCOMPARE(w.defaults.table("programs")->rowCount(), 6); // abc and ABC are two records
        const QStringList entries = listEntries(w);
        QCOMPARE(entries.size(), 6);
        QCOMPARE(entries.first(), QString()); // the empty name sorts first
        // Case-insensitive order; abc and ABC side by side.
        QCOMPARE(entries.mid(1, 2).join(','), QStringLiteral("abc,ABC"));
        QCOMPARE(entries.mid(3), (QStringList{"Bravo", "charlie", "delta"}));

        // The next OK with an empty name updates the record of the empty name.
        w.comboBox1->setText(QString());
        w.textBox1->setText("again");
        w.button1->click();
        QCOMPARE(w.defaults.table("programs")->rowCount(), 6);
        QCOMPARE(w.defaults.table("programs")->text(5, 1), QStringLiteral("again"));
    }

    void typingANameShowsItsRecordAndOneMoreLetterEmpties()
    {
        WindowFixture f;
        f.writeDataFile(dataFileWith({{"Alpha", "alpha code"}, {"Alphabet", "alphabet code"}}));
        Form1& w = f.open();
        QCOMPARE(listEntries(w), (QStringList{" ", "Alpha", "Alphabet"}));

        typeInto(w.textBox1, "typed first");
        typeInto(w.comboBox1, "Alp");
        QCOMPARE(w.textBox1->text(), QString()); // a text typed before its name is lost
        QTest::keyClicks(w.comboBox1, "ha");
        QCOMPARE(w.textBox1->text(), QStringLiteral("alpha code"));
        QCOMPARE(digestBoxes(w),
                 (QStringList{"md5-alpha code", "2md5-alpha code", "sha1-alpha code", "sha256-alpha code",
                              "sha384-alpha code", "sha512-alpha code", "mxh-alpha code"}));
        QTest::keyClicks(w.comboBox1, "b");
        QCOMPARE(w.textBox1->text(), QString());
        QCOMPARE(digestBoxes(w), QStringList(7, QString()));
        QTest::keyClicks(w.comboBox1, "et");
        QCOMPARE(w.textBox1->text(), QStringLiteral("alphabet code"));
        QCOMPARE(w.textBox7->text(), QStringLiteral("mxh-alphabet code"));
    }

    void pickingFromTheList()
    {
        WindowFixture f;
        f.writeDataFile(dataFileWith({{"Zulu", "z"}, {"Alpha", "a"}}));
        Form1& w = f.open();
        pickEntry(w, "Zulu");
        QCOMPARE(w.comboBox1->text(), QStringLiteral("Zulu"));
        QCOMPARE(w.textBox1->text(), QStringLiteral("z"));
        QCOMPARE(w.textBox3->text(), QStringLiteral("sha1-z"));

        // The blank entry names no record: input, MD5 and 2x MD5 are emptied, and OK files nothing.
        pickEntry(w, " ");
        QCOMPARE(w.textBox1->text(), QString());
        QCOMPARE(digestBoxes(w), QStringList(7, QString()));
        w.button1->click();
        QCOMPARE(w.defaults.table("programs")->rowCount(), 2);
        QCOMPARE(w.label1->text(), Form1::getMd5Hash(QString()));
    }

    void lookupRunsOnChoicesOnly()
    {
        WindowFixture f;
        f.writeDataFile(dataFileWith({{"Alpha", "a"}, {"Beta", "b"}}));
        Form1& w = f.open();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        LookupCount lookups(w.comboBox1);

        // Each keystroke that changes the text runs it once.
        w.comboBox1->setFocus();
        QTest::keyClicks(w.comboBox1, "Beta");
        QCOMPARE(lookups.take(), 4);
        QCOMPARE(w.textBox1->text(), QStringLiteral("b"));

        // Editing finished on a text that equals another entry than the current one: no lookup.
        QTest::keyClick(w.comboBox1, Qt::Key_Return);
        QCOMPARE(lookups.take(), 0);
        retype(w, "Alpha");
        lookups.take();
        QTest::keyClick(w.comboBox1, Qt::Key_Tab);
        QVERIFY(!w.comboBox1->hasFocus());
        QCOMPARE(lookups.take(), 0);
        retype(w, "Beta");
        lookups.take();
        QTest::mouseClick(w.button1, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), w.button1);
        QCOMPARE(lookups.take(), 0);

        // A pick from the list popup: opening it runs nothing, the pick reports all four once.
        retype(w, "Alpha");
        lookups.take();
        w.comboBox1->showPopup();
        QAbstractItemView* list = w.comboBox1->view();
        QVERIFY(QTest::qWaitForWindowExposed(list->window()));
        QCOMPARE(lookups.take(), 0);
        const QModelIndex beta = list->model()->index(w.comboBox1->findText("Beta"), 0);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(beta).center());
        QCOMPARE(w.comboBox1->text(), QStringLiteral("Beta"));
        QCOMPARE(lookups.take(), 4);
        QCOMPARE(w.textBox1->text(), QStringLiteral("b"));

        // A drop on the name box changes its text: one lookup.
        QVERIFY(dropPlainText(w.comboBox1->lineEdit(), "Alpha"));
        QCOMPARE(lookups.take(), 1);
        QCOMPARE(w.textBox1->text(), QStringLiteral("a"));
    }

    // Editing the name finishes, in any of these ways, on a name that equals a stored entry: that is
    // no choice from the list, and the code dropped since stays and is filed.
    void droppedCodeIsFiledWhenEditingTheNameFinishes_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("OK takes the focus") << 0 << Qt::KeyboardModifiers();
        QTest::newRow("Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers();
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier);
        QTest::newRow("Tab") << int(Qt::Key_Tab) << Qt::KeyboardModifiers();
    }
    void droppedCodeIsFiledWhenEditingTheNameFinishes()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        WindowFixture f;
        f.writeDataFile(dataFileWith({{"Alpha", "stored code"}, {"Beta", "b"}}));
        Form1& w = f.open();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        typeInto(w.comboBox1, "Alpha");
        QCOMPARE(w.textBox1->text(), QStringLiteral("stored code"));
        QVERIFY(dropPlainText(w.textBox1->viewport(), "dropped code"));
        QVERIFY(w.comboBox1->hasFocus()); // a drop does not move the focus
        LookupCount lookups(w.comboBox1);
        if (key != 0)
            QTest::keyClick(w.comboBox1, Qt::Key(key), modifiers);
        QCOMPARE(lookups.take(), 0);
        QCOMPARE(w.textBox1->text(), QStringLiteral("dropped code"));
        QTest::mouseClick(w.button1, Qt::LeftButton);
        QCOMPARE(w.textBox1->text(), QStringLiteral("dropped code"));
        QCOMPARE(w.defaults.table("programs")->text(0, 1), QStringLiteral("dropped code"));
        QCOMPARE(w.label1->text(), Form1::getMd5Hash("dropped code"));
    }

    void unknownNameWithEmptyInputKeepsTheLowerFive()
    {
        WindowFixture f;
        f.writeDataFile(dataFileWith({{"Alpha", "a"}}));
        Form1& w = f.open();
        typeInto(w.textBox3, "hand");
        typeInto(w.textBox2, "hand2");
        typeInto(w.comboBox1, "Nobody");
        QCOMPARE(w.textBox2->text(), QString());
        QCOMPARE(w.textBox3->text(), QStringLiteral("hand"));
    }

    void withNoRecordsTypingTouchesNothing()
    {
        WindowFixture f;
        Form1& w = f.open();
        typeInto(w.textBox1, "keep");
        typeInto(w.label1, "mine");
        typeInto(w.comboBox1, "Anything");
        QCOMPARE(w.textBox1->text(), QStringLiteral("keep"));
        QCOMPARE(w.label1->text(), QStringLiteral("mine"));
    }

    void aNameStoredTwiceUsesTheFirst()
    {
        WindowFixture f;
        f.writeDataFile(dataFileWith({{"Other", "o"}, {"Twin", "first"}, {"Twin", "second"}}));
        Form1& w = f.open();
        QCOMPARE(listEntries(w), (QStringList{" ", "Other", "Twin", "Twin"}));
        typeInto(w.comboBox1, "Twin");
        QCOMPARE(w.textBox1->text(), QStringLiteral("first"));
        w.textBox1->setText("updated");
        w.button1->click();
        const sigil::Table* programs = w.defaults.table("programs");
        QCOMPARE(programs->rowCount(), 3); // never a third
        QCOMPARE(programs->text(1, 1), QStringLiteral("updated"));
        QCOMPARE(programs->text(2, 1), QStringLiteral("second"));
    }

    void discardLeavesStaleNamesThatFileNothing()
    {
        WindowFixture f;
        f.writeDataFile(dataFileWith({{"Kept", "k"}}));
        Form1& w = f.open();
        typeInto(w.comboBox1, "New");
        typeInto(w.textBox1, "n");
        w.button1->click();
        w.button2->click(); // Discard Changes: New is gone from the store, not from the list
        QCOMPARE(listEntries(w), (QStringList{" ", "Kept", "New"}));
        w.comboBox1->setText("Kept");
        QCOMPARE(w.textBox1->text(), QStringLiteral("k"));
        pickEntry(w, "New");
        QCOMPARE(w.textBox1->text(), QString());
        w.textBox1->setText("again");
        w.button1->click();
        QCOMPARE(w.defaults.table("programs")->rowCount(), 1); // OK under a stale name files nothing
    }

    void aNameTheListLacksIsAddedAgain()
    {
        WindowFixture f;
        Form1& w = f.open(); // no data file: the list starts empty
        // Another copy of the program wrote a record under Shared; Discard Changes loads it.
        f.writeDataFile(dataFileWith({{"Shared", "theirs"}}));
        w.button2->click();
        QCOMPARE(w.comboBox1->count(), 0);
        w.comboBox1->setText("Shared");
        QCOMPARE(w.textBox1->text(), QStringLiteral("theirs"));
        w.textBox1->setText("mine");
        w.button1->click();
        const sigil::Table* programs = w.defaults.table("programs");
        QCOMPARE(programs->rowCount(), 2);
        QCOMPARE(programs->text(1, 1), QStringLiteral("mine"));
        w.comboBox1->setText(QString());
        w.comboBox1->setText("Shared");
        QCOMPARE(w.textBox1->text(), QStringLiteral("theirs")); // the lookup goes on finding the first
    }

    // A record filed while the conversion gave '?' for every character outside Windows-1252 (and
    // one '?' for an emoji) holds the digests of those bytes. Loading, looking it up and saving keep
    // them as stored; only OK computes them again, over the bytes Windows gives (Ł L, ź z, 😀 ??).
    void storedDigestsStayUntilOkComputesThemAgain()
    {
        using sigil::Digest;
        using sigil::digestHexOfBytes;
        const QString code = QStringLiteral("\u0141\u00f3d\u017a \U0001F600");
        const QByteArray olderBytes("?\xF3"
                                    "d? ?");
        const QByteArray windowsBytes("L\xF3"
                                      "dz ??");
        const QString olderMd5 = digestHexOfBytes(Digest::Md5, olderBytes);
        const QStringList stored{olderMd5,
                                 digestHexOfBytes(Digest::Md5, olderMd5.toLatin1()),
                                 digestHexOfBytes(Digest::Sha1, olderBytes),
                                 digestHexOfBytes(Digest::Sha256, olderBytes),
                                 digestHexOfBytes(Digest::Sha384, olderBytes),
                                 digestHexOfBytes(Digest::Sha512, olderBytes),
                                 code};
        sigil::Store store = sigil::freshStore();
        store.table(sigil::kProgramsTable)
            ->appendRow({QStringLiteral("Lodz"), code, stored[0], stored[1], stored[2], stored[3], stored[4], stored[5],
                         stored[6]});
        WindowFixture f;
        f.writeDataFile(sigil::writeDataFile(store));

        Form1& w = f.open();
        typeInto(w.comboBox1, "Lodz");
        QCOMPARE(w.textBox1->text(), code);
        QCOMPARE(digestBoxes(w), stored);
        QVERIFY(f.close());
        const QByteArray saved = f.readDataFile();
        for (const QString& digest : stored.mid(0, 6))
            QVERIFY2(saved.contains(digest.toLatin1()), qPrintable(digest));

        Form1& again = f.open();
        typeInto(again.comboBox1, "Lodz");
        QCOMPARE(digestBoxes(again), stored);
        QTest::mouseClick(again.button1, Qt::LeftButton);
        const QString md5 = digestHexOfBytes(Digest::Md5, windowsBytes);
        QCOMPARE(digestBoxes(again), (QStringList{md5, digestHexOfBytes(Digest::Md5, md5.toLatin1()),
                                                  digestHexOfBytes(Digest::Sha1, windowsBytes),
                                                  digestHexOfBytes(Digest::Sha256, windowsBytes),
                                                  digestHexOfBytes(Digest::Sha384, windowsBytes),
                                                  digestHexOfBytes(Digest::Sha512, windowsBytes), code}));
        QCOMPARE(again.defaults.table(sigil::kProgramsTable)->text(0, sigil::column::Md5), md5);
    }

    void recordSurvivesRestart()
    {
        WindowFixture f;
        Form1& w = f.open();
        typeInto(w.comboBox1, "Alpha");
        w.textBox1->setText("line one\r\nline two ");
        w.button1->click();
        const QStringList shown = digestBoxes(w);
        QVERIFY(f.close());
        Form1& again = f.open();
        QCOMPARE(listEntries(again), (QStringList{" ", "Alpha"}));
        typeInto(again.comboBox1, "Alpha");
        QCOMPARE(again.textBox1->text(), QStringLiteral("line one\r\nline two "));
        QCOMPARE(digestBoxes(again), shown);
    }
};

QTEST_MAIN(RecordsTest)
#include "test_records.moc"
