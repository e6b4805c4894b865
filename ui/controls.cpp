#include "ui/controls.h"

#include <QCollator>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>

namespace sigil {

namespace {

// A line break in a multi-line box is CR LF, whatever form it came in.
QString toDisplayed(const QString& text)
{
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

// The drag-and-drop part of a box: while the window handles its events, the box hands them on and
// does none of its own editing-by-mouse (a press drags the whole text; it never selects a part).
template <typename Base>
bool forwardPress(BoxEvents& events, QWidget* box, QMouseEvent* event)
{
    if (!events.startsDrags())
        return false;
    box->setFocus(Qt::MouseFocusReason);
    emit events.MouseDown(event);
    event->accept();
    return true;
}

bool forwardDragEnter(BoxEvents& events, QDragEnterEvent* event)
{
    if (!events.takesDrops())
        return false;
    event->ignore();
    emit events.DragEnter(event);
    events.dropAllowed = event->isAccepted();
    return true;
}

bool forwardDragMove(BoxEvents& events, QDragMoveEvent* event)
{
    if (!events.takesDrops())
        return false;
    // The effect chosen on entry holds while the drag stays over the box.
    if (events.dropAllowed) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
    return true;
}

bool forwardDrop(BoxEvents& events, QDropEvent* event)
{
    if (!events.takesDrops())
        return false;
    if (events.dropAllowed) {
        emit events.DragDrop(event);
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
    return true;
}

} // namespace

// --- TextBox ---

TextBox::TextBox(QWidget* parent) : QLineEdit(parent)
{
    setAcceptDrops(false);
    connect(this, &QLineEdit::textChanged, this, &TextBox::noteText);
}

void TextBox::setText(const QString& text)
{
    QLineEdit::setText(text);
}

void TextBox::noteText()
{
    const QString now = QLineEdit::text();
    if (now == m_text)
        return;
    m_text = now;
    emit TextChanged();
}

void TextBox::mousePressEvent(QMouseEvent* event)
{
    if (!forwardPress<QLineEdit>(m_events, this, event))
        QLineEdit::mousePressEvent(event);
}

void TextBox::mouseMoveEvent(QMouseEvent* event)
{
    if (m_events.startsDrags())
        event->accept();
    else
        QLineEdit::mouseMoveEvent(event);
}

void TextBox::dragEnterEvent(QDragEnterEvent* event)
{
    if (!forwardDragEnter(m_events, event))
        QLineEdit::dragEnterEvent(event);
}

void TextBox::dragMoveEvent(QDragMoveEvent* event)
{
    if (!forwardDragMove(m_events, event))
        QLineEdit::dragMoveEvent(event);
}

void TextBox::dropEvent(QDropEvent* event)
{
    if (!forwardDrop(m_events, event))
        QLineEdit::dropEvent(event);
}

// --- MultiLineTextBox ---

MultiLineTextBox::MultiLineTextBox(QWidget* parent) : QPlainTextEdit(parent)
{
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAcceptDrops(false);
    viewport()->setAcceptDrops(false);
    connect(this, &QPlainTextEdit::textChanged, this, &MultiLineTextBox::onEdited);
}

void MultiLineTextBox::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_settingText = true;
    setPlainText(toDisplayed(text));
    m_settingText = false;
    m_text = text;
    emit TextChanged();
}

void MultiLineTextBox::onEdited()
{
    if (m_settingText)
        return;
    // An edit by the user: the document's paragraphs are joined by CR LF.
    QString now = toPlainText();
    now.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    if (now == m_text)
        return;
    m_text = now;
    emit TextChanged();
}

void MultiLineTextBox::mousePressEvent(QMouseEvent* event)
{
    if (!forwardPress<QPlainTextEdit>(m_events, this, event))
        QPlainTextEdit::mousePressEvent(event);
}

void MultiLineTextBox::mouseMoveEvent(QMouseEvent* event)
{
    if (m_events.startsDrags())
        event->accept();
    else
        QPlainTextEdit::mouseMoveEvent(event);
}

void MultiLineTextBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (m_events.startsDrags())
        mousePressEvent(event);
    else
        QPlainTextEdit::mouseDoubleClickEvent(event);
}

void MultiLineTextBox::dragEnterEvent(QDragEnterEvent* event)
{
    if (!forwardDragEnter(m_events, event))
        QPlainTextEdit::dragEnterEvent(event);
}

void MultiLineTextBox::dragMoveEvent(QDragMoveEvent* event)
{
    if (!forwardDragMove(m_events, event))
        QPlainTextEdit::dragMoveEvent(event);
}

void MultiLineTextBox::dropEvent(QDropEvent* event)
{
    if (!forwardDrop(m_events, event))
        QPlainTextEdit::dropEvent(event);
}

void MultiLineTextBox::insertFromMimeData(const QMimeData* source)
{
    // Pasted text keeps its line breaks as CR LF like typed ones; only plain text is taken.
    if (source && source->hasText())
        insertPlainText(toDisplayed(source->text()));
}

// --- NameBox ---

NameBox::NameBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    setCompleter(nullptr);
    setInsertPolicy(QComboBox::NoInsert);
    setDuplicatesEnabled(true);
    setAcceptDrops(false);
    lineEdit()->setAcceptDrops(false);
    lineEdit()->installEventFilter(this);
    connect(this, &QComboBox::editTextChanged, this, [this](const QString& now) {
        if (now == m_lastText)
            return;
        m_lastText = now;
        emit TextChanged();
    });
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        emit SelectedValueChanged();
        emit SelectedIndexChanged();
    });
    connect(this, &QComboBox::activated, this, [this] { emit SelectionChangeCommitted(); });
}

NameBox::~NameBox()
{
    delete m_collator;
}

QCollator& NameBox::collator() const
{
    if (!m_collator) {
        m_collator = new QCollator(QLocale());
        m_collator->setCaseSensitivity(Qt::CaseInsensitive);
    }
    return *m_collator;
}

void NameBox::setText(const QString& text)
{
    setEditText(text);
}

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

bool NameBox::eventFilter(QObject* watched, QEvent* event)
{
    // The line edit inside the combo box is what the user types into and drops onto.
    if (watched == lineEdit()) {
        switch (event->type()) {
        case QEvent::DragEnter:
            dragEnterEvent(static_cast<QDragEnterEvent*>(event));
            return true;
        case QEvent::DragMove:
            dragMoveEvent(static_cast<QDragMoveEvent*>(event));
            return true;
        case QEvent::Drop:
            dropEvent(static_cast<QDropEvent*>(event));
            return true;
        default:
            break;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void NameBox::dragEnterEvent(QDragEnterEvent* event)
{
    if (!forwardDragEnter(m_events, event))
        QComboBox::dragEnterEvent(event);
}

void NameBox::dragMoveEvent(QDragMoveEvent* event)
{
    if (!forwardDragMove(m_events, event))
        QComboBox::dragMoveEvent(event);
}

void NameBox::dropEvent(QDropEvent* event)
{
    if (!forwardDrop(m_events, event))
        QComboBox::dropEvent(event);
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

Panel::Panel(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(false);
}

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
    const QPoint offset = m_origin ? mapTo(m_origin->window(), QPoint()) - m_origin->mapTo(m_origin->window(), QPoint())
                                   : QPoint();
    painter.drawTiledPixmap(event->rect(), m_tile, event->rect().topLeft() + offset);
}

} // namespace sigil
