// The input box's text is exactly what the user's edits made it, after any sequence of edits. The
// real box in the real window is driven with random sequences of real key presses, selections,
// clipboard pastes from this program and from others, drops, input-method commits, texts set by
// the program, undo and redo; after every step its text is compared with what the same edits make
// of a plain list of characters. A failing sequence is cut down to a short one and printed with its
// seed.
#include "support/window_fixture.h"
#include "text/text_transfer.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

#include <map>
#include <optional>

namespace {

enum class Op {
    Type,  // a character typed (its key, or a key the test keyboard does not name)
    Enter, // Return, Shift+Return or keypad Enter
    Backspace,
    Delete,
    Move,         // a caret key, with or without Shift
    SelectAll,    // Ctrl+A
    Cut,          // Ctrl+X
    Copy,         // Ctrl+C
    CopyButton,   // the window's button that copies the whole input
    Paste,        // Ctrl+V of what is on the clipboard
    PasteForeign, // another program puts a plain text on the clipboard, then Ctrl+V
    Drop,         // a text dropped from another program
    Set,          // the program sets the text (a lookup does)
    Commit,       // an input method commits a text
    Undo,         // Ctrl+Z
    Redo,         // Ctrl+Shift+Z or Ctrl+Y
};

struct Step {
    Step(Op o = Op::Move, QString t = {}, int k = 0, Qt::KeyboardModifiers m = {})
        : op(o), text(std::move(t)), key(k), modifiers(m)
    {
    }
    Op op;
    QString text;
    int key;
    Qt::KeyboardModifiers modifiers;
};

QString visible(const QString& text)
{
    QString shown;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\r': shown += QStringLiteral("\\r"); break;
        case u'\n': shown += QStringLiteral("\\n"); break;
        default:
            if (c.unicode() < 0x80 && c.unicode() >= 0x20)
                shown += c;
            else
                shown += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        }
    }
    return u'"' + shown + u'"';
}

QString describe(const Step& s)
{
    const char* names[] = {"Type",       "Enter", "Backspace",    "Delete", "Move", "SelectAll", "Cut",  "Copy",
                           "CopyButton", "Paste", "PasteForeign", "Drop",   "Set",  "Commit",    "Undo", "Redo"};
    QString d = QString::fromLatin1(names[int(s.op)]);
    if (s.key)
        d += QStringLiteral(" key=%1 mods=%2").arg(QKeySequence(s.key).toString()).arg(int(s.modifiers), 0, 16);
    if (!s.text.isNull())
        d += u' ' + visible(s.text);
    return d;
}

// The reference: the text as a list of the document's positions, each one character, or one break
// given by the characters that make it (CR LF is one break of two characters).
struct Model {
    QStringList positions;

    static QStringList split(QStringView text)
    {
        QStringList out;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const qsizetype length = text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n' ? 2 : 1;
            out.append(text.sliced(i, length).toString());
            i += length - 1;
        }
        return out;
    }
    QString text() const { return positions.join(QString()); }
    QString slice(qsizetype from, qsizetype to) const { return positions.mid(from, to - from).join(QString()); }
    void replace(qsizetype from, qsizetype to, const QString& with)
    {
        positions.remove(from, to - from);
        const QStringList inserted = split(with);
        for (qsizetype i = 0; i < inserted.size(); ++i)
            positions.insert(from + i, inserted[i]);
    }
};

// A line break in a text pasted from another program, CR LF or LF, becomes the editor's CR LF.
QString asPastedFromElsewhere(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r'))
            out += u'\r';
        out += text[i];
    }
    return out;
}

// What the clipboard holds, as the model knows it: a text this program put there, or another's.
struct Clip {
    bool own = false;
    QString text;
};

// One run of steps against the box, the model alongside.
class Run {
public:
    explicit Run(Form1& w) : m_w(w), m_box(w.textBox1), m_changes(w.textBox1, &sigil::MultiLineTextBox::TextChanged)
    {
        // A fresh box with no undo history, and a clipboard that holds another program's text.
        m_box->setText(QString());
        m_box->document()->clearUndoRedoStacks();
        m_box->setFocus();
        QGuiApplication::clipboard()->setText(QStringLiteral("x\ny"));
        m_clip = {false, QStringLiteral("x\ny")};
        m_states = {{0, {}}};
        m_changes.clear();
    }

    // Runs one step; on a difference, says what differs.
    std::optional<QString> step(const Step& s)
    {
        const QString before = m_model.text();
        const QTextCursor cursor = m_box->textCursor();
        const qsizetype from = cursor.selectionStart();
        const qsizetype to = cursor.selectionEnd();
        const qsizetype caret = cursor.position();
        bool history = false; // whether the step moves through the undo history

        switch (s.op) {
        case Op::Type:
            if (s.key)
                QTest::keyClick(m_box, Qt::Key(s.key), Qt::NoModifier);
            else
                QTest::sendKeyEvent(QTest::Click, m_box, Qt::Key_unknown, s.text, Qt::NoModifier);
            m_model.replace(from, to, s.text);
            break;
        case Op::Enter:
            QTest::keyClick(m_box, Qt::Key(s.key), s.modifiers);
            m_model.replace(from, to, QStringLiteral("\r\n"));
            break;
        case Op::Backspace:
            QTest::keyClick(m_box, Qt::Key_Backspace);
            if (from != to)
                m_model.replace(from, to, {});
            else if (caret > 0)
                m_model.replace(caret - 1, caret, {});
            break;
        case Op::Delete:
            QTest::keyClick(m_box, Qt::Key_Delete);
            if (from != to)
                m_model.replace(from, to, {});
            else if (caret < m_model.positions.size())
                m_model.replace(caret, caret + 1, {});
            break;
        case Op::Move: QTest::keyClick(m_box, Qt::Key(s.key), s.modifiers); break;
        case Op::SelectAll: QTest::keyClick(m_box, Qt::Key_A, Qt::ControlModifier); break;
        case Op::Cut:
            QTest::keyClick(m_box, Qt::Key_X, Qt::ControlModifier);
            if (from != to) {
                m_clip = {true, m_model.slice(from, to)};
                m_model.replace(from, to, {});
            }
            break;
        case Op::Copy:
            QTest::keyClick(m_box, Qt::Key_C, Qt::ControlModifier);
            if (from != to)
                m_clip = {true, m_model.slice(from, to)};
            break;
        case Op::CopyButton:
            m_w.button8->click();
            m_clip = {true, m_model.text()};
            break;
        case Op::PasteForeign:
            QGuiApplication::clipboard()->setText(s.text);
            m_clip = {false, s.text};
            [[fallthrough]];
        case Op::Paste:
            QTest::keyClick(m_box, Qt::Key_V, Qt::ControlModifier);
            m_model.replace(from, to, m_clip.own ? m_clip.text : asPastedFromElsewhere(m_clip.text));
            break;
        case Op::Drop:
            if (!dropPlainText(m_box->viewport(), s.text))
                return QStringLiteral("the drop was refused");
            m_model.positions = Model::split(s.text);
            break;
        case Op::Set:
            m_box->setText(s.text);
            m_model.positions = Model::split(s.text);
            break;
        case Op::Commit: {
            QInputMethodEvent commit;
            commit.setCommitString(s.text);
            QApplication::sendEvent(m_box, &commit);
            // Committing nothing leaves a selection alone.
            if (!s.text.isEmpty())
                m_model.replace(from, to, s.text);
            break;
        }
        case Op::Undo:
        case Op::Redo:
            QTest::keyClick(m_box, Qt::Key(s.key), s.modifiers);
            history = true;
            break;
        }

        // The undo history: the model keeps the text at each of the document's undo positions, so
        // that going back and forth is compared with the texts the edits made. Which edits the
        // document merges into one step (a run of typing) only decides where a step ends.
        const QTextDocument* doc = m_box->document();
        const int undoNow = doc->availableUndoSteps();
        if (history) {
            const auto state = m_states.find(undoNow);
            if (state == m_states.end())
                return QStringLiteral("undo or redo reached position %1, where no edit ended").arg(undoNow);
            m_model.positions = state->second;
        } else {
            // An edit ends the step at the position it leaves (the steps that could be redone are
            // gone then, and a redo later reaches only positions set again since).
            m_states[undoNow] = m_model.positions;
        }

        // What a copy put on the clipboard: the selected part exactly, for other programs as plain text
        // (which says all of it but a lone surrogate).
        if ((s.op == Op::Cut || s.op == Op::Copy || s.op == Op::CopyButton) && m_clip.own) {
            const QClipboard* clipboard = QGuiApplication::clipboard();
            const QString exact = sigil::exactTextOf(clipboard->mimeData()).value_or(QStringLiteral("(none)"));
            if (exact != m_clip.text || clipboard->text() != QString::fromUtf8(m_clip.text.toUtf8()))
                return QStringLiteral("clipboard %1, exactly %2, expected %3")
                    .arg(visible(clipboard->text()), visible(exact), visible(m_clip.text));
        }

        const QString expected = m_model.text();
        if (m_box->text() != expected)
            return QStringLiteral("box %1, expected %2").arg(visible(m_box->text()), visible(expected));
        const qsizetype notified = m_changes.size();
        m_changes.clear();
        if (notified != (expected != before ? 1 : 0))
            return QStringLiteral("%1 change notifications for %2 -> %3")
                .arg(notified)
                .arg(visible(before), visible(expected));
        if (expected != before)
            ++(history ? historyChanges : edits);
        return std::nullopt;
    }

    // How many steps changed the text: by an edit, and by undo or redo.
    int edits = 0;
    int historyChanges = 0;

private:
    Form1& m_w;
    sigil::MultiLineTextBox* m_box;
    QSignalSpy m_changes;
    Model m_model;
    Clip m_clip;
    std::map<int, QStringList> m_states;
};

// The characters texts are made of: every kind of break, and the characters the document treats
// otherwise than plain text.
const QStringList kPieces = {QStringLiteral("a"),      QStringLiteral("b"),      QStringLiteral("\r\n"),
                             QStringLiteral("\n"),     QStringLiteral("\r"),     QStringLiteral("\u2029"),
                             QStringLiteral("\u2028"), QStringLiteral("\u00A0"), QStringLiteral("\uFDD0"),
                             QStringLiteral("\uFDD1"), QStringLiteral("c")};

QString randomText(QRandomGenerator& random, int least, int most)
{
    QString text;
    const int length = int(random.bounded(least, most + 1));
    for (int i = 0; i < length; ++i)
        text += kPieces[random.bounded(int(kPieces.size()))];
    return text;
}

Step randomStep(QRandomGenerator& random, qsizetype length)
{
    const int moves[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up,       Qt::Key_Down,
                         Qt::Key_Home, Qt::Key_End,   Qt::Key_PageDown, Qt::Key_PageUp};
    // Long texts are more often cut down.
    const int roll = int(random.bounded(100)) + (length > 40 ? 10 : 0);
    if (roll < 22) {
        // Typed: ASCII through its own key, every other character as a key's text.
        const QString c = QStringList{
            QStringLiteral("a"),      QStringLiteral("b"),      QStringLiteral("\u00A0"),
            QStringLiteral("\u2028"), QStringLiteral("\u2029"), QStringLiteral("\uFDD0")}[random.bounded(6)];
        return {Op::Type, c, c == QStringLiteral("a") ? Qt::Key_A : c == QStringLiteral("b") ? Qt::Key_B : 0, {}};
    }
    if (roll < 30) {
        const Step enters[] = {{Op::Enter, {}, Qt::Key_Return, Qt::NoModifier},
                               {Op::Enter, {}, Qt::Key_Return, Qt::ShiftModifier},
                               {Op::Enter, {}, Qt::Key_Enter, Qt::KeypadModifier}};
        return enters[random.bounded(3)];
    }
    if (roll < 52) {
        Qt::KeyboardModifiers modifiers = random.bounded(2) ? Qt::ShiftModifier : Qt::NoModifier;
        const int key = moves[random.bounded(8)];
        if ((key == Qt::Key_Home || key == Qt::Key_End) && random.bounded(2))
            modifiers |= Qt::ControlModifier;
        return {Op::Move, {}, key, modifiers};
    }
    if (roll < 60)
        return {Op::Backspace, {}, 0, {}};
    if (roll < 66)
        return {Op::Delete, {}, 0, {}};
    if (roll < 69)
        return {Op::SelectAll, {}, 0, {}};
    if (roll < 73)
        return {Op::Cut, {}, 0, {}};
    if (roll < 76)
        return {Op::Copy, {}, 0, {}};
    if (roll < 78)
        return {Op::CopyButton, {}, 0, {}};
    if (roll < 82)
        return {Op::Paste, {}, 0, {}};
    if (roll < 85)
        return {Op::PasteForeign, randomText(random, 1, 5), 0, {}};
    if (roll < 87)
        return {Op::Drop, randomText(random, 0, 8), 0, {}};
    if (roll < 88)
        return {Op::Set, randomText(random, 0, 8), 0, {}};
    if (roll < 91)
        return {Op::Commit, randomText(random, 0, 3), 0, {}};
    if (roll < 96)
        return {Op::Undo, {}, Qt::Key_Z, Qt::ControlModifier};
    return random.bounded(2) ? Step{Op::Redo, {}, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier}
                             : Step{Op::Redo, {}, Qt::Key_Y, Qt::ControlModifier};
}

// Runs the steps from a fresh box; the index of the first failing step and what differed, if any.
std::optional<std::pair<qsizetype, QString>> replay(Form1& w, const QList<Step>& steps)
{
    Run run(w);
    for (qsizetype i = 0; i < steps.size(); ++i) {
        if (const std::optional<QString> difference = run.step(steps[i]))
            return std::pair{i, *difference};
    }
    return std::nullopt;
}

// The failing steps cut down, one step left out at a time, to a sequence that still fails.
QList<Step> shortest(Form1& w, QList<Step> steps)
{
    for (qsizetype i = steps.size() - 1; i >= 0; --i) {
        QList<Step> shorter = steps;
        shorter.removeAt(i);
        if (const auto failed = replay(w, shorter)) {
            shorter.resize(failed->first + 1);
            steps = shorter;
            i = std::min(i, steps.size());
        }
    }
    return steps;
}

QString report(Form1& w, const QString& what, const QList<Step>& steps)
{
    const QList<Step> cut = shortest(w, steps);
    QString text = what + QStringLiteral("\nshortest failing sequence (%1 steps):").arg(cut.size());
    for (const Step& s : cut)
        text += QStringLiteral("\n  ") + describe(s);
    if (const auto failed = replay(w, cut))
        text += QStringLiteral("\n  -> ") + failed->second;
    return text;
}

const Step kCtrlEnd{Op::Move, {}, Qt::Key_End, Qt::ControlModifier};
const Step kLeft{Op::Move, {}, Qt::Key_Left, Qt::NoModifier};

} // namespace

Q_DECLARE_METATYPE(QList<Step>)

class EditSequencesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { m_fixture.open(); }

    // Sequences met by users, each once a fault: a deleted break left the one before it, or after
    // it, with its own characters.
    void knownSequences_data()
    {
        QTest::addColumn<QList<Step>>("steps");
        QTest::newRow("Enter and Backspace after a dropped text that ends in LF") << QList<Step>{
            {Op::Drop, QStringLiteral("text\n")}, kCtrlEnd, {Op::Enter, {}, Qt::Key_Return, {}}, {Op::Backspace}};
        QTest::newRow("Backspace at the start of a line after a lone CR and a CR LF")
            << QList<Step>{{Op::Drop, QStringLiteral("x\r\r\ny")}, kCtrlEnd, kLeft, {Op::Backspace}};
        QTest::newRow("Delete of a lone CR before an empty line")
            << QList<Step>{{Op::Drop, QStringLiteral("x\r\r\ny")},
                           {Op::Move, {}, Qt::Key_Home, Qt::ControlModifier},
                           {Op::Move, {}, Qt::Key_End},
                           {Op::Delete}};
        QTest::newRow("a selection across breaks typed over, undone and redone") << QList<Step>{
            {Op::Drop, QStringLiteral("a\r\r\u2029\nb")},    {Op::Move, {}, Qt::Key_Right},
            {Op::Move, {}, Qt::Key_Down, Qt::ShiftModifier}, {Op::Move, {}, Qt::Key_Down, Qt::ShiftModifier},
            {Op::Type, QStringLiteral("b"), Qt::Key_B},      {Op::Undo, {}, Qt::Key_Z, Qt::ControlModifier},
            {Op::Redo, {}, Qt::Key_Y, Qt::ControlModifier},  {Op::Undo, {}, Qt::Key_Z, Qt::ControlModifier}};
        QTest::newRow("an input method commit over a selection of breaks")
            << QList<Step>{{Op::Drop, QStringLiteral("\r\r\n\n")},
                           {Op::SelectAll},
                           {Op::Commit, QStringLiteral("\u2029")},
                           {Op::Backspace}};
        QTest::newRow("cut and pasted back: an LF stays an LF")
            << QList<Step>{{Op::Drop, QStringLiteral("a\nb")}, {Op::SelectAll}, {Op::Cut}, {Op::Paste}, {Op::Paste}};
        QTest::newRow("copied by the button and pasted back")
            << QList<Step>{{Op::Drop, QStringLiteral("\n\r")}, {Op::CopyButton}, kCtrlEnd, {Op::Paste}};
        QTest::newRow("part of a line copied and pasted at the end")
            << QList<Step>{{Op::Drop, QStringLiteral("abc\r\nd")},
                           {Op::Move, {}, Qt::Key_Home, Qt::ControlModifier},
                           {Op::Move, {}, Qt::Key_Right},
                           {Op::Move, {}, Qt::Key_Right, Qt::ShiftModifier},
                           {Op::Copy},
                           kCtrlEnd,
                           {Op::Paste},
                           {Op::Move, {}, Qt::Key_Left, Qt::ShiftModifier},
                           {Op::Move, {}, Qt::Key_Left, Qt::ShiftModifier},
                           {Op::Cut}};
        // A text that plain text cannot carry, copied by Ctrl+C or by the Copy button and pasted back.
        const QString high = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b");
        const QString low = QStringLiteral("\r\n") + QChar(0xDC00);
        const QString lowThenHigh = QString(QChar(0xDFFF)) + QChar(0xDBFF) + QStringLiteral("\r");
        const QList<QPair<const char*, QString>> surrogates = {{"a lone high surrogate", high},
                                                               {"a lone low surrogate", low},
                                                               {"a low surrogate before a high", lowThenHigh}};
        for (const auto& [what, text] : surrogates) {
            QTest::addRow("%s copied by Ctrl+C and pasted back", what)
                << QList<Step>{{Op::Drop, text}, {Op::SelectAll}, {Op::Copy}, kCtrlEnd, {Op::Paste}};
            QTest::addRow("%s copied by the button and pasted back", what)
                << QList<Step>{{Op::Drop, text}, {Op::CopyButton}, {Op::SelectAll}, {Op::Paste}, {Op::Paste}};
        }
        QTest::newRow("an LF from another program starts the pasted text")
            << QList<Step>{{Op::PasteForeign, QStringLiteral("\nabc")}, {Op::PasteForeign, QStringLiteral("\r\n\n")}};
    }
    void knownSequences()
    {
        QFETCH(QList<Step>, steps);
        Form1& w = m_fixture.window();
        if (const auto failed = replay(w, steps))
            QFAIL(qPrintable(report(w, QStringLiteral("step %1: %2").arg(failed->first).arg(failed->second), steps)));
    }

    void randomSequencesKeepTheText_data()
    {
        QTest::addColumn<quint32>("seed");
        for (const quint32 seed : {1u, 2u, 3u, 5u, 8u, 13u, 21u, 34u})
            QTest::addRow("seed %u", seed) << seed;
    }
    void randomSequencesKeepTheText()
    {
        QFETCH(quint32, seed);
        Form1& w = m_fixture.window();
        QRandomGenerator random(seed);
        QList<Step> steps;
        Run run(w);
        for (int i = 0; i < 500; ++i) {
            steps.append(randomStep(random, w.textBox1->text().size()));
            if (const std::optional<QString> difference = run.step(steps.last())) {
                const QString what = QStringLiteral("seed %1, step %2: %3").arg(seed).arg(i).arg(*difference);
                QFAIL(qPrintable(report(w, what, steps)));
            }
        }
        // The sequence did edit, and went back and forth through its history.
        QVERIFY2(run.edits > 150 && run.historyChanges > 10,
                 qPrintable(QStringLiteral("%1 edits, %2 undo/redo changes").arg(run.edits).arg(run.historyChanges)));
    }

private:
    WindowFixture m_fixture;
};

QTEST_MAIN(EditSequencesTest)
#include "test_edit_sequences.moc"
