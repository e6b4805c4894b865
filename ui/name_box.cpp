#include "ui/name_box.h"

#include <QCollator>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace sigil {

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

} // namespace sigil
