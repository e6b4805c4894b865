#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>
#include <vector>

namespace sigil {

// A cell holds a text (possibly empty) or no value at all. The data file tells the two apart
// (a cell without a value is written as no element); the program reads both as text.
using Cell = std::optional<QString>;
using Row = std::vector<Cell>;

// A cell's text as a data file holds it: valid UTF-8 element content whose character references
// ("&amp;", "&#xD;", ...) are not resolved yet. A table keeps a text read from a file so, as a view
// into the file's own bytes, and resolves it each time it is read: most texts of a large file are
// never looked at in a session, and resolving all of them as the file is read cost that read a
// third of its time. What the references stand for is xml::decodeText's reading of them.
struct EscapedText {
    QByteArray bytes;
};

// How a table keeps a cell: no value; UTF-8 bytes, which is how cells read from a data file stay
// (most of them as views into the file's own bytes, which the table keeps alive, see keepBuffer),
// so that a large file costs its own size in memory rather than twice that again in UTF-16, with
// their references resolved or not yet (EscapedText); or a text, which is how the program's own
// values go in, exactly as given. All of them read the same.
using StoredCell = std::variant<std::monostate, QByteArray, QString, EscapedText>;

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

    int rowCount() const { return m_rowCount; }
    Row row(int r) const;
    Cell cell(int r, int c) const;
    bool hasValue(int r, int c) const { return !std::holds_alternative<std::monostate>(stored(r, c)); }
    // The cell read as text: a cell without a value reads as the empty text.
    QString text(int r, int c) const;
    void setCell(int r, int c, Cell value);

    // Appends a row; cells beyond the given ones (or all of them) hold no value.
    int appendRow(Row cells = {});
    void clearRows();
    void reserveRows(int n) { m_cells.reserve(size_t(n) * m_columns.size()); }

    // --- Cells as kept, for the data file's reader and writer ---
    const StoredCell& stored(int r, int c) const { return m_cells[offset(r, c)]; }
    // Appends a row without values and returns its position.
    int appendEmptyRow();
    // UTF-8 bytes that are valid UTF-8 (for an EscapedText, valid element content). They may be a
    // view (QByteArray::fromRawData) into a buffer that this table keeps.
    void setStored(int r, int c, StoredCell value);
    // Keeps `buffer` (shared, not copied) for as long as this table or a copy of it lives.
    void keepBuffer(const QByteArray& buffer) { m_buffers.push_back(buffer); }
    // Moves all rows of `other`, which has the same number of columns, to the end of this table.
    void appendRows(Table&& other);

    // The first row, in table order, whose cell in `column` reads as `text`; -1 when there is none.
    // Backed by an index of one column, built on first use (or by indexColumn) and kept up to date
    // by appends, so that a lookup does not walk the table.
    int findFirst(int column, const QString& text) const;
    // Builds the index of `column` now, so that the first lookup does not wait for it.
    void indexColumn(int column) const;
    // The same from `texts`, which hold the text of every cell of `column` from `texts[first]` on,
    // in row order: the index shares them, rather than making each text again.
    void indexColumn(int column, const QStringList& texts, qsizetype first) const;

    friend bool operator==(const Table& a, const Table& b);

private:
    size_t offset(int r, int c) const { return size_t(r) * size_t(m_columns.size()) + size_t(c); }
    void indexRow(int r) const;
    void indexKey(QString key, int r) const;
    // Empties the index and makes it one of `column`; false when it is that already, or no column.
    bool startIndex(int column) const;

    QString m_name;
    QStringList m_columns;
    // Row after row, columnCount() cells each: one allocation for the whole table.
    std::vector<StoredCell> m_cells;
    int m_rowCount = 0;
    std::vector<QByteArray> m_buffers;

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
    Table& addTable(Table table);

    friend bool operator==(const Store& a, const Store& b)
    {
        return a.name == b.name && a.locale == b.locale && a.m_tables == b.m_tables;
    }

private:
    std::vector<Table> m_tables;
};

} // namespace sigil
