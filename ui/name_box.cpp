#include "ui/name_box.h"

#include "ui/name_list.h"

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

// Whether every character of `name` is printable ASCII.
bool printableAscii(const QString& name)
{
    return std::all_of(name.begin(), name.end(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; });
}

// Below this many names the sort keys cost little, and the ranks are not worth making.
constexpr qsizetype kRankedSortFrom = 2000;

// Compares two texts of printable ASCII letter by letter by the ranks of their characters, a text
// before any longer one that begins with it.
int asciiRankCompare(const std::array<uint8_t, 128>& rank, const QString& x, const QString& y)
{
    const qsizetype n = std::min(x.size(), y.size());
    const QChar* a = x.constData();
    const QChar* b = y.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const int d = int(rank[a[i].unicode()]) - int(rank[b[i].unicode()]);
        if (d != 0)
            return d;
    }
    return x.size() < y.size() ? -1 : x.size() > y.size() ? 1 : 0;
}

} // namespace

NameBox::NameBox(QWidget* parent) : QComboBox(parent), m_list(new NameList(this))
{
    setModel(m_list);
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

const NameBox::AsciiOrder& NameBox::asciiOrder() const
{
    if (m_asciiOrder)
        return *m_asciiOrder;
    AsciiOrder order;
    const QCollator& c = collator();
    // The ranks of the single characters, in the collator's order. (The collator compares, here and
    // below, rather than its sort keys: see sortByCollator.)
    std::vector<QString> singles;
    for (char ch = 0x20; ch < 0x7F; ++ch)
        singles.push_back(QString(QChar(ch)));
    std::stable_sort(singles.begin(), singles.end(),
                     [&c](const QString& a, const QString& b) { return c.compare(a, b) < 0; });
    int rank = 0;
    for (size_t i = 0; i < singles.size(); ++i) {
        if (i == 0 || c.compare(singles[i - 1], singles[i]) != 0)
            ++rank;
        order.rank[size_t(singles[i][0].unicode())] = uint8_t(rank);
    }
    // Letter by letter, every text of one and two characters would sort as its ranks do: a locale
    // that takes two letters as one (Danish aa, Czech ch), or gives a character no weight, does not.
    // Sorted by their ranks, each text must compare with the next as its ranks do.
    std::vector<QString> texts;
    for (char a = 0x20; a < 0x7F; ++a) {
        texts.push_back(QString(QChar(a)));
        for (char b = 0x20; b < 0x7F; ++b)
            texts.push_back(QString(QChar(a)) + QChar(b));
    }
    const auto byRank = [&order](const QString& x, const QString& y) { return asciiRankCompare(order.rank, x, y); };
    std::stable_sort(texts.begin(), texts.end(), [&](const QString& x, const QString& y) { return byRank(x, y) < 0; });
    order.letterByLetter = true;
    for (size_t i = 1; i < texts.size() && order.letterByLetter; ++i) {
        const int expected = byRank(texts[i - 1], texts[i]);
        const int found = c.compare(texts[i - 1], texts[i]);
        order.letterByLetter = (expected < 0 && found < 0) || (expected == 0 && found == 0);
    }
    m_asciiOrder = order;
    return *m_asciiOrder;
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
        if (order.compare(m_list->text(mid), name) <= 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    // Inserting into the list must not change what the user has typed.
    const QString typed = currentText();
    const QSignalBlocker quiet(this);
    m_list->insert(lo, name);
    ++m_counts[name];
    if (currentText() != typed)
        setEditText(typed);
}

namespace {

// Sorts the positions of the names as the collator orders the names, equal ones in the order they came.
void sortByCollator(std::vector<int>& positions, const QStringList& names, const QCollator& order)
{
#ifdef Q_OS_WIN
    // Qt's sort keys on Windows hold more than the system's key (their second half is left as it
    // was), so two names the collator holds equal, as "a" and "A", can get keys that differ from one
    // run to the next: there the collator compares the names themselves.
    std::stable_sort(positions.begin(), positions.end(),
                     [&](int a, int b) { return order.compare(names[a], names[b]) < 0; });
#else
    std::vector<QCollatorSortKey> keys;
    keys.reserve(size_t(names.size()));
    for (const QString& name : names)
        keys.push_back(order.sortKey(name));
    std::stable_sort(positions.begin(), positions.end(),
                     [&keys](int a, int b) { return keys[size_t(a)].compare(keys[size_t(b)]) < 0; });
#endif
}

} // namespace

void NameBox::setSortedItems(QStringList names)
{
    std::vector<int> positions(size_t(names.size()));
    for (int i = 0; i < names.size(); ++i)
        positions[size_t(i)] = i;
    // Names of printable ASCII alone, as nearly all are, sort by the ranks of their characters where
    // that is the collator's own order (asciiOrder): the collator's sort key of each of a hundred
    // thousand names costs several times the rest of the list.
    const bool ranked = names.size() >= kRankedSortFrom && std::all_of(names.begin(), names.end(), printableAscii)
                        && asciiOrder().letterByLetter;
    if (ranked) {
        const std::array<uint8_t, 128>& rank = asciiOrder().rank;
        // The ranks of the first eight characters, packed first to last into one number (0 after the
        // end, below every rank), decide nearly every comparison; only equal ones read further.
        std::vector<uint64_t> prefix(size_t(names.size()));
        for (qsizetype i = 0; i < names.size(); ++i) {
            const QChar* c = names[i].constData();
            const qsizetype n = std::min<qsizetype>(names[i].size(), 8);
            uint64_t key = 0;
            for (qsizetype k = 0; k < 8; ++k)
                key = (key << 8) | (k < n ? rank[c[k].unicode()] : 0);
            prefix[size_t(i)] = key;
        }
        std::stable_sort(positions.begin(), positions.end(), [&](int a, int b) {
            const uint64_t x = prefix[size_t(a)], y = prefix[size_t(b)];
            if (x != y)
                return x < y;
            return asciiRankCompare(rank, names[a], names[b]) < 0;
        });
    } else {
        sortByCollator(positions, names, collator());
    }
    QStringList sorted;
    sorted.reserve(names.size());
    m_counts.clear();
    m_counts.reserve(names.size());
    for (const int index : positions) {
        sorted.append(names[index]);
        ++m_counts[names[index]];
    }
    const QString typed = currentText();
    const QSignalBlocker quiet(this);
    m_list->replace(std::move(sorted));
    setEditText(typed);
    m_lastText = typed;
}

} // namespace sigil
