#include "store/table.h"

namespace sigil {

Table::Table(QString name, QStringList columns) : m_name(std::move(name)), m_columns(std::move(columns)) {}

void Table::addColumn(const QString& column)
{
    m_columns.append(column);
    for (Row& r : m_rows)
        r.resize(size_t(m_columns.size()));
}

QString Table::text(int r, int c) const
{
    const Cell& value = cell(r, c);
    return value ? *value : QString();
}

void Table::setCell(int r, int c, Cell value)
{
    if (c == m_indexColumn) {
        // A changed key may move the first row of two names; rebuild on the next lookup.
        m_index.clear();
        m_indexColumn = -1;
    }
    m_rows[size_t(r)][size_t(c)] = std::move(value);
}

int Table::appendRow(Row cells)
{
    cells.resize(size_t(m_columns.size()));
    m_rows.push_back(std::move(cells));
    const int r = rowCount() - 1;
    if (m_indexColumn >= 0)
        indexRow(r);
    return r;
}

void Table::clearRows()
{
    m_rows.clear();
    m_index.clear();
    m_indexColumn = -1;
}

void Table::indexRow(int r) const
{
    // The index holds the first row of every key: a later row never replaces it.
    QString key = text(r, m_indexColumn);
    if (!m_index.contains(key))
        m_index.insert(std::move(key), r);
}

int Table::findFirst(int column, const QString& key) const
{
    if (column < 0 || column >= columnCount())
        return -1;
    if (column != m_indexColumn) {
        m_index.clear();
        m_index.reserve(rowCount());
        m_indexColumn = column;
        for (int r = 0; r < rowCount(); ++r)
            indexRow(r);
    }
    return m_index.value(key, -1);
}

Table* Store::table(const QString& tableName)
{
    for (Table& t : m_tables)
        if (t.name() == tableName)
            return &t;
    return nullptr;
}

const Table* Store::table(const QString& tableName) const
{
    return const_cast<Store*>(this)->table(tableName);
}

Table& Store::addTable(const QString& tableName, const QStringList& columns)
{
    m_tables.emplace_back(tableName, columns);
    return m_tables.back();
}

} // namespace sigil
