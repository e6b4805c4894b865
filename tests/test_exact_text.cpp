// Texts stay exactly as the user gave them: typed, pasted or dropped into the boxes, digested over
// their own bytes, filed, written to the data file and shown again by a lookup, character for character.
#include "hashing/ansi_codepage.h"
#include "store/data_file.h"
#include "store/schema.h"
#include "support/window_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QCryptographicHash>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {

// Types a text as key presses: ASCII through its keys, CR LF as Return, every other character as
// the text of a key the test keyboard does not name (what a layout or compose sequence delivers).
void typeChars(QWidget* box, const QString& text)
{
    box->setFocus();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            QTest::keyClick(box, Qt::Key_Return);
            ++i;
        } else if (c >= u' ' && c < QChar(0x7f)) {
            QTest::keyClick(box, c.toLatin1());
        } else {
            const qsizetype length = c.isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, text.mid(i, length), Qt::NoModifier);
            i += length - 1;
        }
    }
}

// Pastes a text from the system clipboard with Ctrl+V.
void paste(QWidget* box, const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
}

// The digest of a text's own bytes, computed here without the program's digest functions.
QString digestOfBytes(const QString& text, QCryptographicHash::Algorithm algorithm)
{
    return QString::fromLatin1(QCryptographicHash::hash(sigil::toAnsiBytes(text), algorithm).toHex());
}

QByteArray dataFileWith(const QString& name, const QString& code)
{
    sigil::Store store = sigil::freshStore();
    store.table(sigil::kProgramsTable)->appendRow({name, code, Form1::getMd5Hash(code), "", "", "", "", "", code});
    return sigil::writeDataFile(store);
}

const QString kStoredCode = QStringLiteral("pass\u00A0word\u2028two\rthree\u2029four\r\nfive\u00A0");

} // namespace

class ExactTextTest : public QObject {
    Q_OBJECT
private slots:
    void everyCharacterIsKept_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const QList<QPair<const char*, QString>> texts = {
            {"no-break space", QStringLiteral("pass\u00A0word")},
            {"line separator", QStringLiteral("one\u2028two")},
            {"paragraph separator", QStringLiteral("one\u2029two")},
            {"zero-width space", QStringLiteral("a\u200Bb")},
            {"zero-width joiner", QStringLiteral("a\u200Db")},
            {"right-to-left override", QStringLiteral("a\u202Eb")},
            {"tab", QStringLiteral("a\tb")},
            {"lone CR", QStringLiteral("one\rtwo")},
            {"CR LF", QStringLiteral("one\r\ntwo")},
            {"outside Windows-1252", QStringLiteral("\u0416 \U0001F600 \u20AC")},
            {"all at once, breaks at both ends", QStringLiteral("\r\u00A0\u2028\u2029\r\r\n\u200B\t\u202E\r\n\r")},
        };
        for (const auto& [name, text] : texts) {
            // A tab moves the focus and a lone CR has no key: both only reach the box pasted or dropped.
            if (!text.contains(u'\t') && !text.contains(QRegularExpression(QStringLiteral("\r(?!\n)"))))
                QTest::addRow("typed, %s", name) << "typed" << text << text;
            QTest::addRow("pasted, %s", name) << "pasted" << text << text;
            QTest::addRow("dropped, %s", name) << "dropped" << text << text;
        }
        // Another program's line breaks, LF ones at either end included, pasted as the editor's CR LF.
        QTest::newRow("pasted, LF first and last")
            << "pasted" << QStringLiteral("\nline\n\n") << QStringLiteral("\r\nline\r\n\r\n");
        QTest::newRow("dropped, LF first and last")
            << "dropped" << QStringLiteral("\nline\n\n") << QStringLiteral("\nline\n\n");
    }
    void everyCharacterIsKept()
    {
        QFETCH(QString, way);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        WindowFixture f;
        Form1& w = f.open();
        // The name box takes the same text (the single-line boxes keep it too), pasted.
        const QString name = QStringLiteral("id ") + text;
        paste(w.comboBox1, name);
        QCOMPARE(w.comboBox1->text(), name);
        if (way == QLatin1String("typed"))
            typeChars(w.textBox1, text);
        else if (way == QLatin1String("pasted"))
            paste(w.textBox1, text);
        else
            QVERIFY(dropPlainText(w.textBox1->viewport(), text));
        QCOMPARE(w.textBox1->text(), expected);

        w.button1->click();
        QCOMPARE(w.label1->text(), digestOfBytes(expected, QCryptographicHash::Md5));
        QCOMPARE(w.textBox3->text(), digestOfBytes(expected, QCryptographicHash::Sha1));
        QCOMPARE(w.textBox6->text(), digestOfBytes(expected, QCryptographicHash::Sha512));
        QCOMPARE(w.textBox7->text(), expected); // an empty recipe shows the text itself
        const sigil::Table* programs = w.defaults.table("programs");
        QCOMPARE(programs->text(0, 0), name);
        QCOMPARE(programs->text(0, 1), expected);
        QCOMPARE(programs->text(0, 8), expected);

        // A digest box keeps a pasted text as it came as well.
        w.textBox3->setFocus();
        QTest::keyClick(w.textBox3, Qt::Key_A, Qt::ControlModifier);
        paste(w.textBox3, expected);
        QCOMPARE(w.textBox3->text(), expected);

        // Written at closing, read at the next start, shown by the lookup.
        QVERIFY(f.close());
        Form1& again = f.open();
        QCOMPARE(again.defaults.table("programs")->text(0, 0), name);
        QCOMPARE(again.defaults.table("programs")->text(0, 1), expected);
        paste(again.comboBox1, name);
        QCOMPARE(again.textBox1->text(), expected);
        QCOMPARE(again.textBox7->text(), expected);
        QCOMPARE(again.label1->text(), digestOfBytes(expected, QCryptographicHash::Md5));
    }

    void aKeystrokeAfterALookupKeepsTheStoredText_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("expected");
        QTest::newRow("typed and removed") << "!\b" << kStoredCode;
        QTest::newRow("one character added") << "!" << kStoredCode + u'!';
    }
    void aKeystrokeAfterALookupKeepsTheStoredText()
    {
        QFETCH(QString, keys);
        QFETCH(QString, expected);
        WindowFixture f;
        f.writeDataFile(dataFileWith(QStringLiteral("Alpha"), kStoredCode));
        Form1& w = f.open();
        typeInto(w.comboBox1, QStringLiteral("Alpha"));
        QCOMPARE(w.textBox1->text(), kStoredCode);
        QCOMPARE(w.textBox7->text(), kStoredCode);

        w.textBox1->setFocus();
        QTest::keyClick(w.textBox1, Qt::Key_End, Qt::ControlModifier);
        for (const QChar key : keys) {
            if (key == u'\b')
                QTest::keyClick(w.textBox1, Qt::Key_Backspace);
            else
                QTest::keyClick(w.textBox1, key.toLatin1());
        }
        QCOMPARE(w.textBox1->text(), expected);
        w.button1->click();
        QCOMPARE(w.defaults.table("programs")->text(0, 1), expected);
        QCOMPARE(w.label1->text(), digestOfBytes(expected, QCryptographicHash::Md5));
        QVERIFY(sigil::toAnsiBytes(w.defaults.table("programs")->text(0, 1)).contains('\xA0'));
    }

    void copyUndoAndRedoKeepTheBreaks()
    {
        WindowFixture f;
        f.writeDataFile(dataFileWith(QStringLiteral("Alpha"), kStoredCode));
        Form1& w = f.open();
        typeInto(w.comboBox1, QStringLiteral("Alpha"));
        QCOMPARE(w.textBox1->text(), kStoredCode);

        // Select all and copy: the clipboard gets the text exactly.
        w.textBox1->setFocus();
        QTest::keyClick(w.textBox1, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(w.textBox1, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), kStoredCode);

        // Deleting the lone CR and the U+2029 and undoing both brings back the same two breaks.
        QTextCursor cursor = w.textBox1->textCursor();
        cursor.setPosition(int(kStoredCode.indexOf(u'\r')) + 1);
        w.textBox1->setTextCursor(cursor);
        QTest::keyClick(w.textBox1, Qt::Key_Backspace);
        QCOMPARE(w.textBox1->text(), QString(kStoredCode).remove(kStoredCode.indexOf(u'\r'), 1));
        QTest::keyClick(w.textBox1, Qt::Key_Down);
        QTest::keyClick(w.textBox1, Qt::Key_Home);
        QTest::keyClick(w.textBox1, Qt::Key_Backspace);
        QVERIFY(!w.textBox1->text().contains(QChar::ParagraphSeparator));
        QTest::keyClick(w.textBox1, Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(w.textBox1, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(w.textBox1->text(), kStoredCode);
        QTest::keyClick(w.textBox1, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(w.textBox1->text(), QString(kStoredCode).remove(kStoredCode.indexOf(u'\r'), 1));

        // Pasting the copied text over everything gives it back: the pasted lone CR stays one.
        QGuiApplication::clipboard()->setText(kStoredCode);
        QTest::keyClick(w.textBox1, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(w.textBox1, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(w.textBox1->text(), kStoredCode);
    }

    void theEditorsOwnLineBreakIsCrLf()
    {
        WindowFixture f;
        Form1& w = f.open();
        QSignalSpy changes(w.textBox1, &sigil::MultiLineTextBox::TextChanged);
        // Enter, Shift+Enter and keypad Enter, each in a paragraph whose own break is a lone CR.
        w.textBox1->setText(QStringLiteral("a\rb"));
        w.textBox1->setFocus();
        w.textBox1->moveCursor(QTextCursor::End);
        changes.clear();
        QTest::keyClick(w.textBox1, Qt::Key_Return);
        QCOMPARE(changes.size(), 1);
        QTest::keyClick(w.textBox1, 'c');
        QTest::keyClick(w.textBox1, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClick(w.textBox1, 'd');
        QTest::keyClick(w.textBox1, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(w.textBox1->text(), QStringLiteral("a\rb\r\nc\r\nd\r\n"));
        QCOMPARE(changes.size(), 5);

        // A pasted line break, LF or CR LF, is the editor's CR LF; a pasted lone CR or U+2029 is
        // no line break of the editor's and stays what it is. The paste is one change.
        changes.clear();
        paste(w.textBox1, QStringLiteral("1\n2\r\n3\r4\u20295\n"));
        QCOMPARE(changes.size(), 1);
        QCOMPARE(w.textBox1->text(), QStringLiteral("a\rb\r\nc\r\nd\r\n1\r\n2\r\n3\r4\u20295\r\n"));

        // A dropped text is taken as it stands, LF included.
        QVERIFY(dropPlainText(w.textBox1->viewport(), QStringLiteral("1\n2")));
        QCOMPARE(w.textBox1->text(), QStringLiteral("1\n2"));

        // A composed text committed by an input method is kept exactly as well.
        w.textBox1->setText(QString());
        QInputMethodEvent committed;
        committed.setCommitString(QStringLiteral("x\u2029y\u00A0"));
        QApplication::sendEvent(w.textBox1, &committed);
        QCOMPARE(w.textBox1->text(), QStringLiteral("x\u2029y\u00A0"));
    }

    // A key with Ctrl (or Meta) held whose text is a line break is a command, not a character: the
    // system gives Ctrl+Return and Ctrl+M the text CR, Ctrl+J the text LF. Neither the box's text nor
    // its undo history changes.
    void commandKeysWithABreakInTheirTextChangeNothing_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("keyText");
        QTest::newRow("Ctrl+Return") << int(Qt::Key_Return) << int(Qt::ControlModifier) << QStringLiteral("\r");
        QTest::newRow("Ctrl+keypad Enter")
            << int(Qt::Key_Enter) << int(Qt::ControlModifier | Qt::KeypadModifier) << QStringLiteral("\r");
        QTest::newRow("Ctrl+Shift+Return")
            << int(Qt::Key_Return) << int(Qt::ControlModifier | Qt::ShiftModifier) << QStringLiteral("\r");
        QTest::newRow("Ctrl+M") << int(Qt::Key_M) << int(Qt::ControlModifier) << QStringLiteral("\r");
        QTest::newRow("Ctrl+J") << int(Qt::Key_J) << int(Qt::ControlModifier) << QStringLiteral("\n");
        QTest::newRow("Meta+Return") << int(Qt::Key_Return) << int(Qt::MetaModifier) << QStringLiteral("\r");
    }
    void commandKeysWithABreakInTheirTextChangeNothing()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, keyText);
        WindowFixture f;
        Form1& w = f.open();
        typeChars(w.textBox1, QStringLiteral("ab\r\ncd"));
        QTest::keyClick(w.textBox1, Qt::Key_Left);
        QSignalSpy changes(w.textBox1, &sigil::MultiLineTextBox::TextChanged);
        QTest::sendKeyEvent(QTest::Click, w.textBox1, Qt::Key(key), keyText, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(w.textBox1->text(), QStringLiteral("ab\r\ncd"));
        QCOMPARE(changes.size(), 0);
        // What follows is typed where the caret was.
        typeChars(w.textBox1, QStringLiteral("!"));
        QCOMPARE(w.textBox1->text(), QStringLiteral("ab\r\nc!d"));
    }
};

QTEST_MAIN(ExactTextTest)
#include "test_exact_text.moc"
