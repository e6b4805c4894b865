#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace sigil {

// A cell holds a text (possibly empty) or no value at all. The data file tells the two apart
// (a cell without a value is written as no element); the program reads both as text.
using Cell = std::optional<QString>;
using Row = std::vector<Cell>;

// One named table: ordered named columns addressed by position, and rows in insertion order.
class Table {
public:
    explicit Table(QString name, QStringList columns = {});

    const QString& name() const { return m_name; }
    const QStringList& columns() const { return m_columns; }
    int columnCount() const { return int(m_columns.size()); }
    int columnIndex(const QString& column) const { return int(m_columns.indexOf(column)); }
    // Appends a column; the rows already held get no value in it.
    void addColumn(const QString& column);

    int rowCount() const { return int(m_rows.size()); }
    const Row& row(int r) const { return m_rows[size_t(r)]; }
    const Cell& cell(int r, int c) const { return m_rows[size_t(r)][size_t(c)]; }
    // The cell read as text: a cell without a value reads as the empty text.
    QString text(int r, int c) const;
    void setCell(int r, int c, Cell value);

    // Appends a row; cells beyond the given ones (or all of them) hold no value.
    int appendRow(Row cells = {});
    void clearRows();
    void reserveRows(int n) { m_rows.reserve(size_t(n)); }

    // The first row, in table order, whose cell in `column` reads as `text`; -1 when there is none.
    // Backed by an index built on first use and kept up to date by appends, so that a lookup
    // does not walk the table.
    int findFirst(int column, const QString& text) const;

    friend bool operator==(const Table& a, const Table& b)
    {
        return a.m_name == b.m_name && a.m_columns == b.m_columns && a.m_rows == b.m_rows;
    }

private:
    void indexRow(int r) const;

    QString m_name;
    QStringList m_columns;
    std::vector<Row> m_rows;

    mutable QHash<QString, int> m_index;
    mutable int m_indexColumn = -1;
};

// The store: a name (the data file's document element), a locale name, and tables in order.
class Store {
public:
    QString name = QStringLiteral("NewDataSet");
    QString locale = QStringLiteral("en-US");

    const std::vector<Table>& tables() const { return m_tables; }
    Table* table(const QString& name);
    const Table* table(const QString& name) const;
    Table& addTable(const QString& name, const QStringList& columns = {});

    friend bool operator==(const Store& a, const Store& b)
    {
        return a.name == b.name && a.locale == b.locale && a.m_tables == b.m_tables;
    }

private:
    std::vector<Table> m_tables;
};

} // namespace sigil
