// The hash screen: OK, Clear, and the rule that any change of the input empties the digests.
#include "support/window_fixture.h"

#include <QRegularExpression>
#include <QTest>

namespace {
// Known digests of the three characters abc, written out so that the MD5, SHA-1 and SHA-256 checks
// do not lean on Form1's own functions.
const QString kAbcMd5 = QStringLiteral("900150983cd24fb0d6963f7d28e17f72");
// MD5 over the 32 lowercase hex characters of kAbcMd5 taken as text, not over that digest's 16 raw
// bytes.
const QString kAbcTwoMd5 = QStringLiteral("ec0405c5aef93e771cd80e0db180b88b");
const QString kAbcSha1 = QStringLiteral("a9993e364706816aba3e25717850c26c9cd0d89d");
const QString kAbcSha256 = QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
} // namespace

// Each test opens its own window through a WindowFixture. The record counts of 0 and 1 checked
// below hold only because that window starts with no stored records.
class HashPanelTest : public QObject {
    Q_OBJECT
private slots:
    void okFillsTheStandardBoxes()
    {
        WindowFixture f;
        Form1& w = f.open();
        typeInto(w.textBox1, QStringLiteral("abc"));
        w.button1->click();
        QCOMPARE(w.label1->text(), kAbcMd5);
        QCOMPARE(w.textBox2->text(), kAbcTwoMd5);
        QCOMPARE(w.textBox3->text(), kAbcSha1);
        QCOMPARE(w.textBox4->text(), kAbcSha256);
        // The expected SHA-384 and SHA-512 come from Form1's static functions, so these two lines
        // check which digest lands in which box.
        QCOMPARE(w.textBox5->text(), Form1::getSha384(QStringLiteral("abc")));
        QCOMPARE(w.textBox6->text(), Form1::getSha512(QStringLiteral("abc")));
        // With an empty recipe the custom box shows the input itself.
        QCOMPARE(w.textBox7->text(), QStringLiteral("abc"));
        QCOMPARE(w.textBox1->text(), QStringLiteral("abc"));
    }

    void okOnInputs_data()
    {
        QTest::addColumn<QString>("input");
        // An empty input has digests of full length too, so OK must fill the boxes here as well.
        QTest::newRow("empty") << QString();
        QTest::newRow("trailing space") << QStringLiteral("abc ");
        // Characters outside ASCII hash differently under different encodings, so the box and
        // getMd5Hash must encode the text alike.
        QTest::newRow("accented and euro") << QStringLiteral("café €5");
        QTest::newRow("two lines") << QStringLiteral("line one\r\nline two");
    }
    void okOnInputs()
    {
        QFETCH(QString, input);
        WindowFixture f;
        Form1& w = f.open();
        w.textBox1->setText(input);
        w.button1->click();
        const QStringList boxes = digestBoxes(w);
        // Hex digits per digest, four bits each: MD5 128 / 4 = 32 (twice), SHA-1 160 / 4 = 40,
        // then 256, 384 and 512 bits give 64, 96 and 128. The loop stops at six because the
        // seventh text, the custom one, has no fixed length.
        const int lengths[] = {32, 32, 40, 64, 96, 128};
        // The star lets an empty string match, so it is the length check in the loop that catches
        // an unfilled box.
        static const QRegularExpression hex(QStringLiteral("^[0-9a-f]*$"));
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(boxes[i].size(), lengths[i]);
            QVERIFY(hex.match(boxes[i]).hasMatch());
        }
        QCOMPARE(boxes[0], Form1::getMd5Hash(input));
        QCOMPARE(boxes[1], Form1::getMd5Hash(Form1::getMd5Hash(input)));
        // Pressing OK again on the same text gives the same seven texts.
        w.button1->click();
        QCOMPARE(digestBoxes(w), boxes);
    }

    // Real key events are needed here: setText would bring its own line break instead of the one
    // the Return key makes.
    void typedLineBreakIsCrLf()
    {
        WindowFixture f;
        Form1& w = f.open();
        w.textBox1->setFocus();
        QTest::keyClicks(w.textBox1, QStringLiteral("a"));
        QTest::keyClick(w.textBox1, Qt::Key_Return);
        QTest::keyClicks(w.textBox1, QStringLiteral("b"));
        QCOMPARE(w.textBox1->text(), QStringLiteral("a\r\nb"));
        w.button1->click();
        QCOMPARE(w.label1->text(), Form1::getMd5Hash(QStringLiteral("a\r\nb")));
        // Tab leaves the box instead of typing a tab.
        QTest::keyClick(w.textBox1, Qt::Key_Tab);
        QCOMPARE(w.textBox1->text(), QStringLiteral("a\r\nb"));
        QVERIFY(!w.textBox1->hasFocus());
    }

    void anyInputChangeEmptiesAllSeven()
    {
        WindowFixture f;
        Form1& w = f.open();
        typeInto(w.comboBox1, QStringLiteral("Alpha"));
        typeInto(w.textBox1, QStringLiteral("abc"));
        w.button1->click();
        // One more key turns abc into abcd, and that single change must empty the digests without
        // pressing Clear.
        QTest::keyClicks(w.textBox1, QStringLiteral("d"));
        QCOMPARE(digestBoxes(w), QStringList(7, QString()));
        QCOMPARE(w.comboBox1->text(), QStringLiteral("Alpha"));
    }

    // The digests are emptied by a change of the text, not by the call to setText: abc over abc
    // leaves them standing.
    void settingTheSameInputChangesNothing()
    {
        WindowFixture f;
        Form1& w = f.open();
        typeInto(w.textBox1, QStringLiteral("abc"));
        w.button1->click();
        w.textBox1->setText(QStringLiteral("abc"));
        QCOMPARE(w.label1->text(), kAbcMd5);
    }

    void clearAfterOkOnText()
    {
        WindowFixture f;
        Form1& w = f.open();
        typeInto(w.comboBox1, QStringLiteral("Alpha"));
        typeInto(w.textBox1, QStringLiteral("abc"));
        w.button1->click();
        // A record named Alpha exists now, none under the empty name.
        w.button5->click();
        QCOMPARE(w.comboBox1->text(), QString());
        QCOMPARE(w.textBox1->text(), QString());
        QCOMPARE(digestBoxes(w), QStringList(7, QString()));
        QCOMPARE(w.defaults.table("programs")->rowCount(), 1); // Clear touches no store
    }

    // The input is already empty, so clearing it is no change and the rule that empties all seven
    // does not apply. Only the MD5 and double MD5 texts go.
    void clearAfterOkOnEmptyInputKeepsTheLowerFive()
    {
        WindowFixture f;
        Form1& w = f.open();
        typeInto(w.comboBox1, QStringLiteral("Alpha"));
        w.button1->click();
        const QStringList afterOk = digestBoxes(w);
        w.button5->click();
        QCOMPARE(w.comboBox1->text(), QString());
        const QStringList boxes = digestBoxes(w);
        QCOMPARE(boxes[0], QString());
        QCOMPARE(boxes[1], QString());
        // From index 2 on come SHA-1, SHA-256, SHA-384, SHA-512 and the custom text.
        QCOMPARE(boxes.mid(2), afterOk.mid(2));
    }

    void handTypedDigestStaysUntilSomethingSetsIt()
    {
        WindowFixture f;
        Form1& w = f.open();
        typeInto(w.textBox3, QStringLiteral("mine"));
        QCOMPARE(w.textBox3->text(), QStringLiteral("mine"));
        typeInto(w.comboBox1, QStringLiteral("Beta"));
        QCOMPARE(w.textBox3->text(), QStringLiteral("mine")); // no records: the name box touches nothing
        w.button1->click();
        QCOMPARE(w.textBox3->text(), Form1::getSha1Hash(QString()));
        // Column 4 of a programs row holds the SHA-1 text. The record gets the computed digest,
        // not the typed "mine".
        QCOMPARE(w.defaults.table("programs")->text(0, 4), Form1::getSha1Hash(QString()));
    }

    void longTextsStayWhole()
    {
        // Single-line boxes and the name box hold a text of any length, as set or dropped.
        WindowFixture f;
        Form1& w = f.open();
        // Both lengths exceed 32767, the default maximum of a QLineEdit, so a box left at that
        // limit would cut them.
        const QString name(40000, QLatin1Char('n'));
        const QString text(50000, QLatin1Char('t'));
        w.comboBox1->setText(name);
        w.label1->setText(text);
        w.textBox3->setText(text);
        QCOMPARE(w.comboBox1->text(), name);
        QCOMPARE(w.label1->text(), text);
        QCOMPARE(w.textBox3->text(), text);
        w.button1->click();
        QCOMPARE(w.defaults.table("programs")->text(0, 0), name);
    }

    // Enter in the name box must not press OK (label1 stays empty), add a list entry or store a
    // record.
    void enterRunsNoCommand()
    {
        WindowFixture f;
        Form1& w = f.open();
        typeInto(w.comboBox1, QStringLiteral("Alpha"));
        QTest::keyClick(w.comboBox1, Qt::Key_Return);
        QCOMPARE(w.label1->text(), QString());
        QCOMPARE(w.comboBox1->count(), 0); // nothing inserted on Enter
        QCOMPARE(w.defaults.table("programs")->rowCount(), 0);
    }
};

// The widgets need the QApplication that QTEST_MAIN creates. The moc file must be included after
// the class, since Q_OBJECT is used in a .cpp file.
QTEST_MAIN(HashPanelTest)
#include "test_hash_panel.moc"
