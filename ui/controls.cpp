#include "ui/controls.h"

#include <QCollator>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QtEndian>

#include <algorithm>
#include <limits>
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
// no other break's, and undo and redo bring each break back with its own.
//
// The rule for breaks: the editor's own line break is CR LF. Enter and Shift+Enter give CR LF (a
// line break, not U+2028); a line break in text pasted from another program, CR LF or the LF that
// other programs here put on the clipboard, gives CR LF. Anything else that the document turns into
// a break (a lone CR, U+2029, U+FDD0, U+FDD1) is no line break of the editor's: typed or pasted, it
// is kept as it came. Text that this program put on the clipboard, a text set by the program and a
// text dropped on the box are kept as they stand, every break included.
constexpr int kBreakProperty = QTextFormat::UserProperty + 1;
const QString kCrLf = QStringLiteral("\r\n");

bool holdsParagraphBreak(QStringView text) { return std::any_of(text.begin(), text.end(), ExactText::isBreak); }

QTextCharFormat breakFormat(QStringView form)
{
    QTextCharFormat format;
    if (form != kCrLf)
        format.setProperty(kBreakProperty, form.toString());
    return format;
}

// The characters that made the break at `position`, kept on the break's own character, which is
// the character format of the paragraph that follows it.
QString breakAt(const QTextDocument* document, int position)
{
    const QVariant form = document->findBlock(position + 1).charFormat().property(kBreakProperty);
    return form.isValid() ? form.toString() : kCrLf;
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

// A line break in text pasted from another program, CR LF or LF, as the editor's own CR LF.
QString pastedLineBreaks(const QString& text)
{
    QString pasted;
    pasted.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r'))
            pasted += u'\r';
        pasted += text[i];
    }
    return pasted;
}

// Plain text travels under both names other programs use for it. Qt offers "text/plain" to X11
// clients also as UTF8_STRING, STRING and TEXT; "text/plain;charset=utf-8" is what GTK programs and
// browsers ask for first, and Qt offers it only when the data holds it under that name.
const QString kPlainText = QStringLiteral("text/plain");
const QString kPlainTextUtf8 = QStringLiteral("text/plain;charset=utf-8");
// Beside them, the text exactly as this program holds it, as UTF-16 units in little-endian order
// (UTF-8 has no form for a lone surrogate): a paste into the input box of what this program put on
// the clipboard gives back the same text, LF included.
const QString kExactText = QStringLiteral("application/x-sigilvault-exact-text");

// The mouse and drag-and-drop part of a box. While the window listens for presses, a press of any
// button drags the box's whole text and the box does none of its own editing by mouse: no caret
// placed, no part selected, no word picked by a double click, no selection pasted by a middle click,
// no context menu opened by the right button after its drag. Keyboard editing stays the toolkit's.
bool pressStartsDrag(BoxEvents& events, QWidget* box, QMouseEvent* event)
{
    if (!events.startsDrags())
        return false;
    box->setFocus(Qt::MouseFocusReason);
    // Runs the whole drag: the window returns from this only when the drag has ended.
    emit events.MouseDown(event);
    event->accept();
    return true;
}

// The release, move or double click that follows a press that dragged. Qt delivers a double click
// right after the press it was made of, when that press's drag has ended and the button is up:
// another drag started there would run with no button held, and the toolkit would select a word.
bool swallowedAfterPress(const BoxEvents& events, QMouseEvent* event)
{
    if (!events.startsDrags())
        return false;
    event->accept();
    return true;
}

bool swallowedMouseMenu(const BoxEvents& events, QContextMenuEvent* event)
{
    // The menu key still opens the toolkit's menu; the right button is a drag like any other.
    if (!events.startsDrags() || event->reason() != QContextMenuEvent::Mouse)
        return false;
    event->accept();
    return true;
}

// A box that takes no drops refuses every drag outright rather than falling back on the toolkit's
// own dropping, which would insert the text at the drop point.
void enterDrag(BoxEvents& events, QDragEnterEvent* event)
{
    event->ignore();
    if (events.takesDrops())
        emit events.DragEnter(event);
    events.dropAllowed = event->isAccepted();
}

void moveDrag(const BoxEvents& events, QDragMoveEvent* event)
{
    // The effect chosen on entry holds while the drag stays over the box; the data is not looked at again.
    if (events.dropAllowed) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void leaveDrag(BoxEvents& events, QDragLeaveEvent* event)
{
    events.dropAllowed = false;
    event->accept();
}

void dropOn(BoxEvents& events, QDropEvent* event)
{
    const bool allowed = events.dropAllowed && events.takesDrops();
    events.dropAllowed = false;
    if (!allowed) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    emit events.DragDrop(event);
}

// A drag event that reaches a part of a box other than the one Qt hands to the box's own handlers
// (a combo box's line edit, a scroll area's frame and bars); false for any other event.
bool routeDragEvent(BoxEvents& events, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter: enterDrag(events, static_cast<QDragEnterEvent*>(event)); return true;
    case QEvent::DragMove: moveDrag(events, static_cast<QDragMoveEvent*>(event)); return true;
    case QEvent::DragLeave: leaveDrag(events, static_cast<QDragLeaveEvent*>(event)); return true;
    case QEvent::Drop: dropOn(events, static_cast<QDropEvent*>(event)); return true;
    default: return false;
    }
}

} // namespace

// --- BoxEvents ---

void BoxEvents::setMouseSites(std::initializer_list<QWidget*> sites)
{
    m_mouseSites.assign(sites);
    for (QWidget* site : m_mouseSites)
        site->installEventFilter(this);
}

void BoxEvents::setDropSites(std::initializer_list<QWidget*> sites)
{
    m_dropSites.assign(sites);
    for (QWidget* site : m_dropSites)
        site->installEventFilter(this);
}

void BoxEvents::connectNotify(const QMetaMethod& signal)
{
    if (signal == QMetaMethod::fromSignal(&BoxEvents::DragDrop))
        for (QWidget* site : m_dropSites)
            site->setAcceptDrops(true);
}

bool BoxEvents::eventFilter(QObject* watched, QEvent* event)
{
    const auto isOneOf = [watched](const std::vector<QWidget*>& sites) {
        return std::find(sites.begin(), sites.end(), watched) != sites.end();
    };
    if (isOneOf(m_mouseSites)) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: return pressStartsDrag(*this, m_box, static_cast<QMouseEvent*>(event));
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        // The release belongs to the press's drag, but it can still reach the box afterwards (always
        // where a drag returns at once): a line edit pastes the X11 primary selection on a middle release.
        case QEvent::MouseButtonRelease: return swallowedAfterPress(*this, static_cast<QMouseEvent*>(event));
        case QEvent::ContextMenu: return swallowedMouseMenu(*this, static_cast<QContextMenuEvent*>(event));
        default: break;
        }
    }
    return isOneOf(m_dropSites) && routeDragEvent(*this, event);
}

// --- TextBox ---

TextBox::TextBox(QWidget* parent) : QLineEdit(parent)
{
    // QLineEdit would cut a longer text, set or dropped, at 32767 characters.
    setMaxLength(std::numeric_limits<int>::max());
    setAcceptDrops(false);
    m_events.setMouseSites({this});
    m_events.setDropSites({this});
    connect(this, &QLineEdit::textChanged, this, &TextBox::noteText);
}

void TextBox::setText(const QString& text) { QLineEdit::setText(text); }

void TextBox::noteText()
{
    const QString now = QLineEdit::text();
    if (now == m_text)
        return;
    m_text = now;
    emit TextChanged();
}

// --- Text on the clipboard and in drags ---

QMimeData* textMimeData(const QString& text)
{
    auto* data = new QMimeData;
    data->setText(text);
    data->setData(kPlainTextUtf8, text.toUtf8());
    QByteArray exact(text.size() * 2, Qt::Uninitialized);
    qToLittleEndian<char16_t>(text.utf16(), text.size(), exact.data());
    data->setData(kExactText, exact);
    return data;
}

bool holdsText(const QMimeData* data)
{
    return data && (data->hasFormat(kPlainTextUtf8) || data->hasFormat(kPlainText));
}

std::optional<QString> exactTextOf(const QMimeData* data)
{
    if (!data || !data->hasFormat(kExactText))
        return std::nullopt;
    const QByteArray exact = data->data(kExactText);
    if (exact.size() % 2 != 0)
        return std::nullopt;
    QString text(exact.size() / 2, Qt::Uninitialized);
    qFromLittleEndian<char16_t>(exact.constData(), text.size(), text.data());
    return text;
}

// --- MultiLineTextBox ---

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
            insertAtCaret(kCrLf);
            event->accept();
            return;
        }
        // A typed character that the document makes a break of (U+2029, a frame mark, a CR or LF
        // from a key that is not Enter) is kept as it was typed.
        const Qt::KeyboardModifiers command = Qt::ControlModifier | Qt::MetaModifier;
        if (!(event->modifiers() & command) && holdsParagraphBreak(event->text())) {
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
    if (isReadOnly() || !holdsParagraphBreak(committed)) {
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

// --- NameBox ---

namespace {

// The name box's line edit. When it finishes editing, on Return or when the focus leaves it (a click
// on a button included), on a text that equals a list entry other than the current one, QComboBox
// makes that entry current and reports it as chosen and committed. The user chose nothing there,
// and a lookup then would put a stored record back over what was typed or dropped since: the box
// counts the time editing finishes and reports no choice during it.
class NameEdit : public QLineEdit {
public:
    NameEdit(QWidget* parent, int& finishing) : QLineEdit(parent), m_finishing(finishing) {}

protected:
    void focusOutEvent(QFocusEvent* event) override
    {
        ++m_finishing;
        QLineEdit::focusOutEvent(event);
        --m_finishing;
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        const bool finishes = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        m_finishing += finishes;
        QLineEdit::keyPressEvent(event);
        m_finishing -= finishes;
    }

private:
    int& m_finishing;
};

} // namespace

NameBox::NameBox(QWidget* parent) : QComboBox(parent)
{
    setLineEdit(new NameEdit(this, m_finishing));
    setCompleter(nullptr);
    setInsertPolicy(QComboBox::NoInsert);
    setDuplicatesEnabled(true);
    // Every entry is one line of the same font: the popup need not measure each of a hundred
    // thousand names to lay out its list.
    if (auto* list = qobject_cast<QListView*>(view()))
        list->setUniformItemSizes(true);
    // A drag over the box reaches its line edit, or the box itself over the arrow.
    setAcceptDrops(false);
    lineEdit()->setAcceptDrops(false);
    lineEdit()->setMaxLength(std::numeric_limits<int>::max());
    m_events.setDropSites({this, lineEdit()});
    connect(this, &QComboBox::editTextChanged, this, [this](const QString& now) {
        if (now == m_lastText)
            return;
        m_lastText = now;
        emit TextChanged();
    });
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        emitChosen(&NameBox::SelectedValueChanged);
        emitChosen(&NameBox::SelectedIndexChanged);
    });
    connect(this, &QComboBox::activated, this, [this] { emitChosen(&NameBox::SelectionChangeCommitted); });
}

void NameBox::emitChosen(void (NameBox::*notification)())
{
    if (m_finishing == 0)
        emit(this->*notification)();
}

NameBox::~NameBox() { delete m_collator; }

QCollator& NameBox::collator() const
{
    if (!m_collator) {
        m_collator = new QCollator(QLocale());
        m_collator->setCaseSensitivity(Qt::CaseInsensitive);
    }
    return *m_collator;
}

void NameBox::setText(const QString& text) { setEditText(text); }

void NameBox::addSorted(const QString& name)
{
    // Binary search for the place after the last entry that sorts at or before the new one.
    int lo = 0;
    int hi = count();
    const QCollator& order = collator();
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (order.compare(itemText(mid), name) <= 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    // Inserting into the list must not change what the user has typed.
    const QString typed = currentText();
    const QSignalBlocker quiet(this);
    insertItem(lo, name);
    ++m_counts[name];
    if (currentText() != typed)
        setEditText(typed);
}

void NameBox::setSortedItems(QStringList names)
{
    const QCollator& order = collator();
    std::vector<std::pair<QCollatorSortKey, int>> keys;
    keys.reserve(size_t(names.size()));
    for (int i = 0; i < names.size(); ++i)
        keys.emplace_back(order.sortKey(names[i]), i);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
    QStringList sorted;
    sorted.reserve(names.size());
    m_counts.clear();
    m_counts.reserve(names.size());
    for (const auto& [key, index] : keys) {
        sorted.append(names[index]);
        ++m_counts[names[index]];
    }
    const QString typed = currentText();
    const QSignalBlocker quiet(this);
    clear();
    addItems(sorted);
    setEditText(typed);
    m_lastText = typed;
}

// --- ListBox ---

ListBox::ListBox(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

namespace {
// Every row of a list box has the same fixed height.
class FixedRowHeight : public QStyledItemDelegate {
public:
    FixedRowHeight(int height, QObject* parent) : QStyledItemDelegate(parent), m_height(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), m_height};
    }

private:
    int m_height;
};
} // namespace

void ListBox::setItemHeight(int height)
{
    QAbstractItemDelegate* old = itemDelegate();
    setItemDelegate(new FixedRowHeight(height, this));
    if (old && old->parent() == this)
        delete old;
}

int ListBox::selectedIndex() const
{
    const QList<QListWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? -1 : row(selected.first());
}

void ListBox::removeFirst(const QString& text)
{
    for (int i = 0; i < count(); ++i) {
        if (item(i)->text() == text) {
            delete takeItem(i);
            return;
        }
    }
}

QStringList ListBox::texts() const
{
    QStringList all;
    all.reserve(count());
    for (int i = 0; i < count(); ++i)
        all.append(item(i)->text());
    return all;
}

// --- Label ---

Label::Label(QWidget* parent) : QLabel(parent)
{
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTextFormat(Qt::PlainText);
}

// --- PictureButton ---

PictureButton::PictureButton(QWidget* parent) : QPushButton(parent)
{
    setAutoDefault(false);
    setDefault(false);
    setFlat(true);
}

void PictureButton::setPicture(const QPixmap& picture)
{
    m_picture = picture;
    update();
}

QSize PictureButton::sizeHint() const
{
    const QSize textSize = fontMetrics().size(Qt::TextSingleLine, text()) + QSize(16, 8);
    return textSize.expandedTo(m_picture.deviceIndependentSize().toSize());
}

void PictureButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_picture.isNull()) {
        const QSizeF size = m_picture.deviceIndependentSize();
        const QPointF corner((width() - size.width()) / 2.0, (height() - size.height()) / 2.0);
        painter.drawPixmap(corner, m_picture);
    }
    if (isDown())
        painter.translate(1, 1);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.drawText(rect(), Qt::AlignCenter, text());
    if (hasFocus()) {
        QPen focusPen(palette().color(QPalette::ButtonText));
        focusPen.setStyle(Qt::DotLine);
        painter.setPen(focusPen);
        painter.drawRect(rect().adjusted(2, 2, -3, -3));
    }
}

// --- Panel ---

Panel::Panel(QWidget* parent) : QWidget(parent) { setAutoFillBackground(false); }

void Panel::dockFill()
{
    QWidget* parent = parentWidget();
    if (!parent)
        return;
    if (!m_docked) {
        m_docked = true;
        parent->installEventFilter(this);
    }
    setGeometry(parent->rect());
}

void Panel::setBackdrop(const QPixmap& tile, QWidget* origin)
{
    m_tile = tile;
    m_origin = origin;
    update();
}

void Panel::anchorAllSides(QWidget* child)
{
    const QRect g = child->geometry();
    m_anchored.push_back({child, QMargins(g.left(), g.top(), width() - g.right() - 1, height() - g.bottom() - 1)});
}

void Panel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (const Anchor& a : m_anchored)
        a.child->setGeometry(rect().marginsRemoved(a.margins));
}

bool Panel::eventFilter(QObject* watched, QEvent* event)
{
    if (m_docked && watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void Panel::paintEvent(QPaintEvent* event)
{
    if (m_tile.isNull())
        return;
    // Tile the backdrop from the origin widget's top-left corner, so it lines up with the window's.
    QPainter painter(this);
    const QPoint offset =
        m_origin ? mapTo(m_origin->window(), QPoint()) - m_origin->mapTo(m_origin->window(), QPoint()) : QPoint();
    // One plain copy per tile: a tiled fill over the whole area would have the painter start helper
    // threads to share the work, which costs more than the copies themselves.
    const QRect area = event->rect();
    const int w = m_tile.width();
    const int h = m_tile.height();
    const auto floorMod = [](int a, int b) { return ((a % b) + b) % b; };
    const int left = area.left() - floorMod(area.left() + offset.x(), w);
    const int top = area.top() - floorMod(area.top() + offset.y(), h);
    for (int y = top; y <= area.bottom(); y += h)
        for (int x = left; x <= area.right(); x += w)
            painter.drawPixmap(x, y, m_tile);
}

} // namespace sigil
