#include "store/table.h"

#include "store/xml_text.h"

#include <algorithm>
#include <iterator>

namespace sigil {

namespace {

QString textOf(const StoredCell& cell)
{
    if (const QString* text = std::get_if<QString>(&cell))
        return *text;
    if (const QByteArray* utf8 = std::get_if<QByteArray>(&cell))
        return QString::fromUtf8(*utf8);
    if (const EscapedText* escaped = std::get_if<EscapedText>(&cell)) {
        std::string scratch;
        return xml::decodedString(std::string_view(escaped->bytes.constData(), size_t(escaped->bytes.size())), scratch);
    }
    return QString();
}

bool sameValue(const StoredCell& a, const StoredCell& b)
{
    // Two ways of writing a character ("&amp;", "&#38;") read the same.
    if (std::holds_alternative<EscapedText>(a) || std::holds_alternative<EscapedText>(b))
        return a.index() != 0 && b.index() != 0 && textOf(a) == textOf(b);
    if (a.index() != b.index()) {
        if (std::holds_alternative<std::monostate>(a) || std::holds_alternative<std::monostate>(b))
            return false;
        return textOf(a) == textOf(b);
    }
    if (const QString* text = std::get_if<QString>(&a))
        return *text == std::get<QString>(b);
    if (const QByteArray* utf8 = std::get_if<QByteArray>(&a))
        return *utf8 == std::get<QByteArray>(b);
    return true;
}

StoredCell fromCell(Cell value)
{
    if (!value)
        return std::monostate();
    return std::move(*value);
}

} // namespace

Table::Table(QString name, QStringList columns) : m_name(std::move(name)), m_columns(std::move(columns)) {}

void Table::addColumn(const QString& column)
{
    const size_t oldCount = size_t(m_columns.size());
    m_columns.append(column);
    // Rows get wider, so cells after row 0 move: going from two columns to three, row 1 column 0
    // moves from position 2 to 3. The slots not filled below are the new column's and stay
    // monostate.
    std::vector<StoredCell> cells(size_t(m_rowCount) * (oldCount + 1));
    for (size_t r = 0; r < size_t(m_rowCount); ++r)
        for (size_t c = 0; c < oldCount; ++c)
            cells[r * (oldCount + 1) + c] = std::move(m_cells[r * oldCount + c]);
    m_cells = std::move(cells);
}

Row Table::row(int r) const
{
    Row cells;
    cells.reserve(size_t(m_columns.size()));
    for (int c = 0; c < columnCount(); ++c)
        cells.push_back(cell(r, c));
    return cells;
}

Cell Table::cell(int r, int c) const
{
    const StoredCell& value = stored(r, c);
    if (std::holds_alternative<std::monostate>(value))
        return std::nullopt;
    return textOf(value);
}

QString Table::text(int r, int c) const { return textOf(stored(r, c)); }

void Table::setCell(int r, int c, Cell value) { setStored(r, c, fromCell(std::move(value))); }

void Table::setStored(int r, int c, StoredCell value)
{
    if (c == m_indexColumn) {
        // A changed key may move the first row of two names; rebuild on the next lookup.
        m_index.clear();
        m_indexColumn = -1;
    }
    m_cells[offset(r, c)] = std::move(value);
}

int Table::appendEmptyRow()
{
    m_cells.resize(m_cells.size() + size_t(m_columns.size()));
    const int r = m_rowCount++;
    if (m_indexColumn >= 0)
        indexRow(r);
    return r;
}

int Table::appendRow(Row cells)
{
    // Pads a short row and cuts a long one, so that the row fills exactly columnCount() cells.
    cells.resize(size_t(m_columns.size()));
    for (Cell& value : cells)
        m_cells.push_back(fromCell(std::move(value)));
    const int r = m_rowCount++;
    if (m_indexColumn >= 0)
        indexRow(r);
    return r;
}

void Table::appendRows(Table&& other)
{
    const int first = m_rowCount;
    if (m_cells.empty()) {
        m_cells = std::move(other.m_cells);
    } else {
        m_cells.reserve(m_cells.size() + other.m_cells.size());
        std::move(other.m_cells.begin(), other.m_cells.end(), std::back_inserter(m_cells));
    }
    m_rowCount += other.m_rowCount;
    // The moved cells may be views into these buffers, which must therefore come along before the
    // other table drops its list.
    m_buffers.insert(m_buffers.end(), std::make_move_iterator(other.m_buffers.begin()),
                     std::make_move_iterator(other.m_buffers.end()));
    other.clearRows();
    if (m_indexColumn >= 0)
        for (int r = first; r < m_rowCount; ++r)
            indexRow(r);
}

void Table::clearRows()
{
    m_cells.clear();
    m_rowCount = 0;
    m_buffers.clear();
    m_index.clear();
    m_indexColumn = -1;
}

void Table::indexRow(int r) const { indexKey(text(r, m_indexColumn), r); }

void Table::indexKey(QString key, int r) const
{
    // The index holds the first row of every key: a later row never replaces it.
    if (!m_index.contains(key))
        m_index.insert(std::move(key), r);
}

bool Table::startIndex(int column) const
{
    if (column < 0 || column >= columnCount() || column == m_indexColumn)
        return false;
    m_index.clear();
    m_index.reserve(rowCount());
    m_indexColumn = column;
    return true;
}

void Table::indexColumn(int column) const
{
    if (!startIndex(column))
        return;
    for (int r = 0; r < rowCount(); ++r)
        indexRow(r);
}

void Table::indexColumn(int column, const QStringList& texts, qsizetype first) const
{
    if (!startIndex(column))
        return;
    for (int r = 0; r < rowCount(); ++r)
        indexKey(texts[first + r], r);
}

// Const, yet it may rebuild the mutable index: asking for a different column than last time walks
// the whole table, and lookups from several threads need a lock. A cell without a value is found
// under the empty key.
int Table::findFirst(int column, const QString& key) const
{
    if (column < 0 || column >= columnCount())
        return -1;
    indexColumn(column);
    return m_index.value(key, -1);
}

bool operator==(const Table& a, const Table& b)
{
    if (a.m_name != b.m_name || a.m_columns != b.m_columns || a.m_rowCount != b.m_rowCount)
        return false;
    // Equal columns and row counts make both cell vectors the same length.
    for (size_t i = 0; i < a.m_cells.size(); ++i)
        if (!sameValue(a.m_cells[i], b.m_cells[i]))
            return false;
    return true;
}

Table* Store::table(const QString& tableName)
{
    for (Table& t : m_tables)
        if (t.name() == tableName)
            return &t;
    return nullptr;
}

const Table* Store::table(const QString& tableName) const { return const_cast<Store*>(this)->table(tableName); }

// The reference points into m_tables: adding another table may reallocate and invalidate it, as
// well as pointers from table().
Table& Store::addTable(const QString& tableName, const QStringList& columns)
{
    m_tables.emplace_back(tableName, columns);
    return m_tables.back();
}

Table& Store::addTable(Table table)
{
    m_tables.push_back(std::move(table));
    return m_tables.back();
}

} // namespace sigil
