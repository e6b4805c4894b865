#include "ui/multi_line_text_box.h"

#include "text/text_transfer.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <optional>

namespace sigil {

namespace {

// How a multi-line box keeps its text exactly. The document under a QPlainTextEdit holds
// paragraphs: the characters CR LF, LF, a lone CR, U+2029 and the two frame marks U+FDD0 and U+FDD1
// all become one paragraph break there, and its plain-text form turns a no-break space into a space
// and U+2028 into LF. So the box never reads its text from that form. The box's text is an
// ExactText that every change of the document edits at the change's own positions: the paragraphs'
// characters are read as they stand, and each break as the characters kept in the character format
// of the break itself (a break without them came from CR LF). A format that belongs to the break's
// own character goes where that character goes: deleting a break takes its characters with it and
// no other break's, and undo and redo bring each break back with its own. Which breaks the box
// keeps as they came and which become the editor's own CR LF is told in text/exact_text.h.
constexpr int kBreakProperty = QTextFormat::UserProperty + 1;

QTextCharFormat breakFormat(QStringView form)
{
    QTextCharFormat format;
    if (form != kEditorLineBreak)
        format.setProperty(kBreakProperty, form.toString());
    return format;
}

// The characters that made the break at `position`, kept on the break's own character, which is
// the character format of the paragraph that follows it.
QString breakAt(const QTextDocument* document, int position)
{
    const QVariant form = document->findBlock(position + 1).charFormat().property(kBreakProperty);
    return form.isValid() ? form.toString() : kEditorLineBreak.toString();
}

// The exact text of the document between two positions.
ExactText readDocument(const QTextDocument* document, int from, int to)
{
    QTextCursor cursor(const_cast<QTextDocument*>(document));
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    // The document's own characters: a break is one U+2029 (or a frame mark) here, every other
    // character stands as it is.
    const QString raw = cursor.selectedText();
    ExactText text;
    qsizetype start = 0;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (!ExactText::isBreak(raw[i]))
            continue;
        text.appendCharacters(QStringView(raw).sliced(start, i - start));
        text.appendBreak(breakAt(document, from + int(i)));
        start = i + 1;
    }
    text.appendCharacters(QStringView(raw).sliced(start));
    return text;
}

// Inserts `text` at the cursor, each break carrying its own characters. The document itself makes
// one break of CR LF, with the format it is given: runs that hold no other break go in one piece.
void insertKeepingBreaks(QTextCursor& cursor, QStringView text)
{
    const QTextCharFormat plain;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!ExactText::isBreak(text[i]))
            continue;
        const qsizetype length = ExactText::breakLength(text, i);
        if (length == 2) {
            ++i;
            continue;
        }
        if (i > start)
            cursor.insertText(text.sliced(start, i - start).toString(), plain);
        cursor.insertBlock(cursor.blockFormat(), breakFormat(text.sliced(i, 1)));
        start = i + 1;
    }
    if (start < text.size())
        cursor.insertText(text.sliced(start).toString(), plain);
}

} // namespace

MultiLineTextBox::MultiLineTextBox(QWidget* parent) : QPlainTextEdit(parent)
{
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A drag over the text reaches the viewport; over a scroll bar, the bar; over the frame, the box.
    // The scroll area itself passes drag events on to nothing, so the box and its bars are routed here.
    setAcceptDrops(false);
    viewport()->setAcceptDrops(false);
    m_events.setMouseSites({viewport()});
    m_events.setDropSites({viewport(), this, verticalScrollBar(), horizontalScrollBar()});
    // Every change of the document edits the text where it happened; the change notification
    // follows once the whole step (a keystroke, a paste, an undo) is done.
    connect(document(), &QTextDocument::contentsChange, this, &MultiLineTextBox::onContentsChange);
    connect(this, &QPlainTextEdit::textChanged, this, &MultiLineTextBox::onEdited);
}

void MultiLineTextBox::setText(const QString& text)
{
    if (text == m_exact.text())
        return;
    m_settingText = true;
    // Setting the text starts a new undo history, as the toolkit's own setting does. The document
    // is filled here rather than by the toolkit, which would give the new breaks the character
    // format the caret had: the characters of another break.
    setPlainText(QString());
    QTextDocument* doc = document();
    doc->setUndoRedoEnabled(false);
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    insertKeepingBreaks(cursor, text);
    cursor.endEditBlock();
    doc->setUndoRedoEnabled(true);
    // The caret at the start, where a text that is set leaves it.
    setTextCursor(QTextCursor(doc));
    m_settingText = false;
    m_exact = ExactText(text);
    m_changed = false;
    emit TextChanged();
}

void MultiLineTextBox::onContentsChange(int position, int removed, int added)
{
    if (m_settingText)
        return;
    const QTextDocument* doc = document();
    const qsizetype before = m_exact.positions();
    const qsizetype now = doc->characterCount() - 1;
    // The document may count its closing paragraph end, which is no character of the text, among
    // the positions removed and added.
    const qsizetype removedHere = std::min<qsizetype>(removed, before - position);
    const qsizetype addedHere = std::min<qsizetype>(added, now - position);
    if (position < 0 || removedHere < 0 || addedHere < 0 || before - removedHere + addedHere != now) {
        // A change that does not fit the text as held: read the whole document again.
        ExactText whole = readDocument(doc, 0, int(now));
        m_changed = m_changed || whole.text() != m_exact.text();
        m_exact = std::move(whole);
        return;
    }
    const bool changed = m_exact.replace(position, removedHere, readDocument(doc, position, position + int(addedHere)));
    m_changed = m_changed || changed;
}

void MultiLineTextBox::onEdited()
{
    if (m_settingText || !m_changed)
        return;
    m_changed = false;
    emit TextChanged();
}

void MultiLineTextBox::insertAtCaret(const QString& text)
{
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    insertKeepingBreaks(cursor, text);
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
}

void MultiLineTextBox::keyPressEvent(QKeyEvent* event)
{
    if (!isReadOnly()) {
        // The editor's own line break. The toolkit would give U+2028 for Shift+Enter, and a new
        // paragraph would take the break of the one it was split from.
        if (event->matches(QKeySequence::InsertParagraphSeparator)
            || event->matches(QKeySequence::InsertLineSeparator)) {
            insertAtCaret(kEditorLineBreak.toString());
            event->accept();
            return;
        }
        // A typed character that the document makes a break of (U+2029, a frame mark, a CR or LF
        // from a key that is not Enter) is kept as it was typed.
        const Qt::KeyboardModifiers command = Qt::ControlModifier | Qt::MetaModifier;
        if (!(event->modifiers() & command) && ExactText::holdsBreak(event->text())) {
            insertAtCaret(event->text());
            event->accept();
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

void MultiLineTextBox::inputMethodEvent(QInputMethodEvent* event)
{
    const QString committed = event->commitString();
    if (isReadOnly() || !ExactText::holdsBreak(committed)) {
        QPlainTextEdit::inputMethodEvent(event);
        return;
    }
    // The composition and the replaced range are the toolkit's; the committed text is kept exactly.
    QInputMethodEvent rest(event->preeditString(), event->attributes());
    rest.setCommitString(QString(), event->replacementStart(), event->replacementLength());
    QPlainTextEdit::inputMethodEvent(&rest);
    insertAtCaret(committed);
    event->accept();
}

QMimeData* MultiLineTextBox::createMimeDataFromSelection() const
{
    // Copy and cut take the selected part of the text exactly, breaks as they stand.
    const QTextCursor cursor = textCursor();
    return textMimeData(m_exact.slice(cursor.selectionStart(), cursor.selectionEnd()).toString());
}

void MultiLineTextBox::insertFromMimeData(const QMimeData* source)
{
    // Only plain text is taken: this program's own exactly, another program's with its line breaks
    // made the editor's.
    if (const std::optional<QString> exact = exactTextOf(source))
        insertAtCaret(*exact);
    else if (holdsText(source))
        insertAtCaret(pastedLineBreaks(source->text()));
}

} // namespace sigil
