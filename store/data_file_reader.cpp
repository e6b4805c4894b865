#include "store/data_file.h"
#include "store/xml_text.h"

#include <QSet>

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sigil {

namespace {

using xml::decodedString;
using xml::decodeText;
using xml::isXmlName;

// pugixml's own line-end normalisation would turn a stored CR LF into LF, and without
// parse_ws_pcdata_single a value of only blanks would come back empty. References are resolved
// by us (decodeText) rather than by pugixml: pugixml writes a decoded &#0; into its
// NUL-terminated text and so cuts the value short.
// A cell's text, nearly always its element's only child, is kept in the element itself
// (parse_embed_pcdata): one node per cell rather than two, which halves the document of a large
// file (elementText reads the text back as the separate nodes would give it).
constexpr unsigned kParseOptions = (pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_embed_pcdata)
                                   & ~(pugi::parse_eol | pugi::parse_escapes);

// The white space pugixml skips between nodes.
bool isBlankByte(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool isBlank(const char* text)
{
    for (; *text; ++text)
        if (!isBlankByte(*text))
            return false;
    return true;
}

// The encoding pugixml would guess for encoding_auto (byte-order mark, then the way the first
// '<' is encoded, then the encoding named in the XML declaration). We decide it ourselves and
// hand it to pugixml, so that the UTF-8 check below runs exactly when pugixml reads UTF-8.
pugi::xml_encoding guessEncoding(const QByteArray& bytes)
{
    const auto byte = [&](qsizetype i) { return i < bytes.size() ? uint8_t(bytes[i]) : uint8_t(0xA5); };
    const uint8_t d0 = byte(0), d1 = byte(1), d2 = byte(2), d3 = byte(3);

    if (d0 == 0 && d1 == 0 && d2 == 0xFE && d3 == 0xFF)
        return pugi::encoding_utf32_be;
    if (d0 == 0xFF && d1 == 0xFE && d2 == 0 && d3 == 0)
        return pugi::encoding_utf32_le;
    if (d0 == 0xFE && d1 == 0xFF)
        return pugi::encoding_utf16_be;
    if (d0 == 0xFF && d1 == 0xFE)
        return pugi::encoding_utf16_le;
    if (d0 == 0xEF && d1 == 0xBB && d2 == 0xBF)
        return pugi::encoding_utf8;
    if (d0 == 0 && d1 == 0 && d2 == 0 && d3 == '<')
        return pugi::encoding_utf32_be;
    if (d0 == '<' && d1 == 0 && d2 == 0 && d3 == 0)
        return pugi::encoding_utf32_le;
    if (d0 == 0 && d1 == '<')
        return pugi::encoding_utf16_be;
    if (d0 == '<' && d1 == 0)
        return pugi::encoding_utf16_le;

    // <?xml version="1.0" encoding="ISO-8859-1"?>: the only single-byte encoding pugixml knows.
    if (!bytes.startsWith("<?xml"))
        return pugi::encoding_utf8;
    QByteArray declaration = bytes.left(512);
    if (const qsizetype end = declaration.indexOf("?>"); end >= 0)
        declaration.truncate(end);
    const qsizetype at = declaration.indexOf("encoding");
    if (at < 0)
        return pugi::encoding_utf8;
    qsizetype i = at + 8;
    while (i < declaration.size()
           && (declaration[i] == ' ' || declaration[i] == '=' || declaration[i] == '\t' || declaration[i] == '\r'
               || declaration[i] == '\n'))
        ++i;
    if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\''))
        return pugi::encoding_utf8;
    const char quote = declaration[i];
    const qsizetype end = declaration.indexOf(quote, i + 1);
    if (end < 0)
        return pugi::encoding_utf8;
    const QByteArray name = declaration.mid(i + 1, end - i - 1).toLower();
    return name == "iso-8859-1" || name == "latin1" ? pugi::encoding_latin1 : pugi::encoding_utf8;
}

// The text content of a cell element: its character data and CDATA sections joined. Text inside
// nested elements is not the cell's.
//
// With `inPlace` the document was parsed in the caller's buffer, which the table keeps, and which
// was checked to be valid UTF-8: the cell stays UTF-8, and nearly every cell, one run of text, is
// a view into that buffer that costs no copy and no memory of its own. Its references are resolved
// where it stands, in one pass, since a reference is never shorter than the UTF-8 it stands for.
//
// Otherwise pugixml converted the file into a buffer of its own, whose UTF-8 it made from whatever
// the file held (a UTF-32 file can hold code points that UTF-8 cannot): the cell becomes a text,
// which holds anything, as it is written back.
//
// With `moved`, the document was parsed from a copy of a part of the caller's buffer (a slice of
// rows, see readInSlices), whose text is the same byte for byte: a text that is one run becomes a
// view of the same bytes in the caller's buffer, and one with references is left as it is there,
// kept so (EscapedText, see fileText) and resolved whenever it is read.
struct Relocation {
    const char* copy; // where the copy pugixml parsed begins
    char* original;   // where the same bytes lie in the caller's buffer
};

// The character data of the n bytes at `at` in the caller's buffer as a cell keeps it: a view of
// those bytes, and one that holds references keeps them as they stand (EscapedText).
StoredCell fileText(const char* at, size_t n)
{
    const QByteArray view = QByteArray::fromRawData(at, qsizetype(n));
    if (std::memchr(at, '&', n))
        return EscapedText{view};
    return view;
}

StoredCell elementText(const pugi::xml_node& element, std::string& scratch, bool inPlace, Relocation* moved = nullptr)
{
    // The element's own value is the text that came first in it, when that was character data
    // (parse_embed_pcdata); the rest of its content follows as child nodes.
    const char* embedded = element.value();
    pugi::xml_node child = element.first_child();
    // Blanks right before the end tag are kept only when the element has no node before them; the
    // embedded text is no node, so they came back, where with a node for that text they would not.
    if (*embedded && child && child.type() == pugi::node_pcdata && !child.next_sibling() && isBlank(child.value()))
        child = pugi::xml_node();
    const char* single = nullptr; // the one run of text, when the content is one
    bool singleIsCdata = false;
    if (*embedded && !child) {
        single = embedded;
    } else if (!*embedded && !child) {
        return QByteArray("");
    } else if (!*embedded && !child.next_sibling()
               && (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)) {
        single = child.value();
        singleIsCdata = child.type() == pugi::node_cdata;
    }
    if (single) {
        const size_t length = std::strlen(single);
        if (moved) {
            const char* original = moved->original + (single - moved->copy);
            return singleIsCdata ? QByteArray::fromRawData(original, qsizetype(length)) : fileText(original, length);
        }
        if (singleIsCdata || !std::memchr(single, '&', length)) {
            if (inPlace)
                return QByteArray::fromRawData(single, qsizetype(length));
            return QString::fromUtf8(single, qsizetype(length));
        }
        if (inPlace) {
            // The text lies in the caller's buffer, which is ours to change (pugixml only points into it).
            char* writable = const_cast<char*>(single);
            return QByteArray::fromRawData(writable, qsizetype(xml::decodeInPlace(writable, length)));
        }
        scratch.clear();
        decodeText(scratch, std::string_view(single, length));
    } else {
        scratch.clear();
        if (*embedded)
            decodeText(scratch, embedded);
        for (; child; child = child.next_sibling()) {
            if (child.type() == pugi::node_pcdata)
                decodeText(scratch, child.value());
            else if (child.type() == pugi::node_cdata)
                scratch.append(child.value());
        }
    }
    if (inPlace)
        return QByteArray(scratch.data(), qsizetype(scratch.size()));
    return QString::fromUtf8(scratch.data(), qsizetype(scratch.size()));
}

// Schema files come with any prefix for the XML Schema and msdata namespaces (xs:, xsd:, none);
// only the local part of a name is compared.
std::string_view localName(const char* qualified)
{
    const std::string_view name(qualified);
    const size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

pugi::xml_node firstChildElement(const pugi::xml_node& parent, std::string_view local = {})
{
    for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element && (local.empty() || localName(n.name()) == local))
            return n;
    return {};
}

pugi::xml_attribute attributeByLocalName(const pugi::xml_node& element, std::string_view local)
{
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute())
        if (localName(a.name()) == local)
            return a;
    return {};
}

QString attributeText(const pugi::xml_attribute& attribute, std::string& scratch)
{
    return decodedString(attribute.value(), scratch);
}

bool isDataSetDeclaration(const pugi::xml_node& element, std::string& scratch)
{
    const pugi::xml_attribute flag = attributeByLocalName(element, "IsDataSet");
    if (!flag)
        return false;
    const QString value = attributeText(flag, scratch).trimmed();
    return value == QLatin1String("true") || value == QLatin1String("1");
}

// A table the rows of the file may go to: one of the store's, or one the schema adds.
struct Target {
    Target(QString tableName, QStringList tableColumns, Table* table)
        : name(std::move(tableName)), columns(std::move(tableColumns)), existing(table), rows(name, columns)
    {
    }

    QString name;
    QStringList columns;
    Table* existing = nullptr; // null for a table the schema adds
    std::string utf8Name;
    std::vector<std::string> utf8Columns;
    std::unordered_map<std::string_view, int> columnIndex;
    bool uniqueColumns = true;
    Table rows; // the rows read, with the target's columns

    // Built once all targets exist: the keys point into utf8Columns.
    void index()
    {
        utf8Name = name.toStdString();
        utf8Columns.reserve(size_t(columns.size()));
        for (const QString& c : columns)
            utf8Columns.push_back(c.toStdString());
        columnIndex.reserve(utf8Columns.size());
        for (size_t c = 0; c < utf8Columns.size(); ++c)
            uniqueColumns &= columnIndex.emplace(utf8Columns[c], int(c)).second;
    }

    int column(std::string_view n, int expected) const
    {
        // Cells usually come in column order: try the next column before hashing.
        if (uniqueColumns && expected < int(utf8Columns.size()) && utf8Columns[size_t(expected)] == n)
            return expected;
        const auto it = columnIndex.find(n);
        return it == columnIndex.end() ? -1 : it->second;
    }

    // Each cell element of a row element that names a column of the target, in document order:
    // `take(cell, column)`. Other children are skipped.
    template <typename Take>
    void forEachCell(const pugi::xml_node& row, Take&& take) const
    {
        int expected = 0;
        for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element)
                continue;
            const int col = column(c.name(), expected);
            if (col < 0)
                continue;
            take(c, col);
            expected = col + 1;
        }
    }
};

// The group of a declaration's complexType that declares its parts: the tables of the data set are
// declared in its `choice`, the columns of a table in its `sequence`.
constexpr std::string_view kTables = "choice";
constexpr std::string_view kColumns = "sequence";

// The named element declarations in `group` of a declaration, in document order: `visit(element,
// name)` for each, until it returns false.
template <typename Visit>
void forEachDeclaredElement(const pugi::xml_node& declaration, std::string_view group, Visit&& visit)
{
    const pugi::xml_node parts = firstChildElement(firstChildElement(declaration, "complexType"), group);
    for (pugi::xml_node e = parts.first_child(); e; e = e.next_sibling()) {
        if (e.type() != pugi::node_element || localName(e.name()) != "element")
            continue;
        if (const pugi::xml_attribute name = e.attribute("name"); name && !visit(e, name))
            return;
    }
}

// A declared name as the UTF-8 of the text that attributeText makes of it, for comparing with the
// names of tables without making a QString of each: its own bytes when they hold no reference and
// are ASCII, as nearly every name does; otherwise `storage`.
std::string_view utf8Name(const pugi::xml_attribute& attribute, std::string& storage)
{
    std::string_view name(attribute.value());
    if (name.find('&') != std::string_view::npos) {
        storage.clear();
        decodeText(storage, name);
        name = storage;
    }
    if (std::all_of(name.begin(), name.end(), [](char c) { return uint8_t(c) < 0x80; }))
        return name;
    std::string canonical = QString::fromUtf8(name.data(), qsizetype(name.size())).toStdString();
    storage = std::move(canonical);
    return storage;
}

struct SchemaTable {
    QString name;
    QStringList columns;
};

std::vector<SchemaTable> schemaTables(const pugi::xml_node& dataSet, std::string& scratch)
{
    std::vector<SchemaTable> tables;
    forEachDeclaredElement(dataSet, kTables, [&](const pugi::xml_node& t, const pugi::xml_attribute& name) {
        SchemaTable table{attributeText(name, scratch), {}};
        forEachDeclaredElement(t, kColumns, [&](const pugi::xml_node&, const pugi::xml_attribute& column) {
            table.columns.append(attributeText(column, scratch));
            return true;
        });
        tables.push_back(std::move(table));
        return true;
    });
    return tables;
}

ReadResult failure(const QString& reason) { return ReadResult{reason}; }

// --- The stages of a read ---

// A parsed document and where its parts are.
struct Parsed {
    pugi::xml_document document;
    pugi::xml_node root;    // the document element: the data set
    pugi::xml_node schema;  // its first child element
    pugi::xml_node dataSet; // the schema's declaration of the data set
    bool inPlace = false;   // the document's text lies in the caller's bytes (a UTF-8 file)
};

// Checks the bytes and parses them in place: `bytes` holds the document's text for as long as the
// document lives. Only a UTF-8 file is parsed truly in place; pugixml converts any other into a
// buffer of its own.
ReadResult parse(QByteArray& bytes, Parsed& parsed)
{
    if (bytes.isEmpty())
        return failure(QStringLiteral("The file is empty."));

    const pugi::xml_encoding encoding = guessEncoding(bytes);
    if (encoding == pugi::encoding_utf8) {
        const bool bom = bytes.startsWith("\xEF\xBB\xBF");
        const qsizetype skip = bom ? 3 : 0;
        const qsizetype bad =
            xml::firstInvalidUtf8(reinterpret_cast<const uint8_t*>(bytes.constData()) + skip, bytes.size() - skip);
        if (bad >= 0)
            return failure(QStringLiteral("The file is not valid UTF-8 (byte %1).").arg(bad + skip));
    }

    parsed.inPlace = encoding == pugi::encoding_utf8;
    const pugi::xml_parse_result result =
        parsed.document.load_buffer_inplace(bytes.data(), size_t(bytes.size()), kParseOptions, encoding);
    if (!result)
        return failure(QStringLiteral("The file is not well-formed XML: %1 (byte %2).")
                           .arg(QString::fromUtf8(result.description()))
                           .arg(result.offset));

    for (pugi::xml_node n = parsed.document.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element)
            continue;
        if (parsed.root)
            return failure(QStringLiteral("The file is not well-formed XML: more than one document element."));
        parsed.root = n;
    }
    if (!parsed.root)
        return failure(QStringLiteral("The file holds no document element."));
    return {};
}

// Finds the inline schema, the document element's first child, and the data set it declares.
ReadResult findDataSet(Parsed& parsed, std::string& scratch)
{
    parsed.schema = firstChildElement(parsed.root);
    if (!parsed.schema || localName(parsed.schema.name()) != "schema")
        return failure(QStringLiteral("The file holds no table schema."));
    for (pugi::xml_node n = parsed.schema.first_child(); n && !parsed.dataSet; n = n.next_sibling())
        if (n.type() == pugi::node_element && localName(n.name()) == "element" && isDataSetDeclaration(n, scratch))
            parsed.dataSet = n;
    if (!parsed.dataSet)
        return failure(QStringLiteral("The file's schema declares no data set."));
    return {};
}

// Every row holds a cell for each column of its table, whether the file gives it a value or not: a
// schema of a million columns and a few thousand empty rows would take memory out of all proportion
// to the file. No file of records comes near one cell for every four bytes.
qint64 cellsAllowed(qsizetype fileSize) { return qint64(fileSize) / 4 + (qint64(1) << 20); }

ReadResult tooManyCells()
{
    return failure(QStringLiteral("The file declares more cells (rows times columns) than it could hold."));
}

// Whether the rows of the file stay within cellsAllowed, as findRows counts them, but without the
// tables: only for the names that rows have is the table they would go to looked up (the store's,
// else the first the schema declares), so that a file of a million declarations and no row costs
// nothing here.
bool cellsFit(const Parsed& parsed, qsizetype fileSize, const Store& store)
{
    struct RowsOf {
        qint64 rows = 0;
        qint64 columns = -1; // of the table they go to; -1 while none is known
    };
    std::unordered_map<std::string_view, RowsOf> byName;
    RowsOf* last = nullptr;
    std::string_view lastName;
    for (pugi::xml_node n = parsed.schema.next_sibling(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element)
            continue;
        const std::string_view name(n.name());
        if (!last || name != lastName) {
            last = &byName[name];
            lastName = name;
        }
        ++last->rows;
    }
    if (byName.empty())
        return true;
    const auto tableFound = [&](std::string_view name, qint64 columns) {
        const auto it = byName.find(name);
        if (it != byName.end() && it->second.columns < 0)
            it->second.columns = columns;
    };
    for (const Table& t : store.tables())
        tableFound(t.name().toStdString(), t.columnCount());
    std::string storage;
    forEachDeclaredElement(parsed.dataSet, kTables, [&](const pugi::xml_node& t, const pugi::xml_attribute& name) {
        qint64 columns = 0;
        forEachDeclaredElement(t, kColumns, [&columns](const pugi::xml_node&, const pugi::xml_attribute&) {
            ++columns;
            return true;
        });
        tableFound(utf8Name(name, storage), columns);
        return true;
    });
    qint64 budget = cellsAllowed(fileSize);
    for (const auto& [name, rowsOf] : byName) {
        if (rowsOf.columns > 0)
            budget -= rowsOf.rows * rowsOf.columns;
        if (budget < 0)
            return false;
    }
    return true;
}

// The names the schema declares, all checked before anything is built; then the caller's question
// about the store the file declares (ShapeCheck), asked of the declarations where they stand in the
// document. A file that declares a million tables costs one pass over them here, and when the
// question refuses it, nothing more.
ReadResult checkDeclarations(const Parsed& parsed, qsizetype fileSize, const Store& store, const ShapeCheck& shape,
                             std::string& scratch)
{
    struct Wanted {
        QString name;
        std::string utf8;
        pugi::xml_node declaration; // the first of its name
    };
    std::vector<Wanted> wanted;
    if (shape.problem)
        for (const QString& name : shape.tables)
            wanted.push_back({name, name.toStdString(), {}});

    // Names are written back as element names: one that cannot be would make the next save
    // unreadable (and no row or cell of the file can carry it anyway).
    bool named = true;
    std::string storage;
    forEachDeclaredElement(parsed.dataSet, kTables, [&](const pugi::xml_node& t, const pugi::xml_attribute& name) {
        const std::string_view table = utf8Name(name, storage);
        named = isXmlName(table);
        for (Wanted& w : wanted)
            if (!w.declaration && w.utf8 == table)
                w.declaration = t;
        if (named)
            forEachDeclaredElement(t, kColumns, [&](const pugi::xml_node&, const pugi::xml_attribute& column) {
                named = isXmlName(utf8Name(column, storage));
                return named;
            });
        return named;
    });
    if (!named)
        return failure(QStringLiteral("The file's schema declares a table or column whose name is no XML name."));
    if (!shape.problem)
        return {};

    Store declared;
    for (const Wanted& w : wanted) {
        if (const Table* existing = store.table(w.name)) {
            declared.addTable(w.name, existing->columns());
        } else if (w.declaration) {
            QStringList columns;
            forEachDeclaredElement(w.declaration, kColumns,
                                   [&](const pugi::xml_node&, const pugi::xml_attribute& column) {
                                       columns.append(attributeText(column, scratch));
                                       return true;
                                   });
            declared.addTable(w.name, columns);
        }
    }
    const QString problem = shape.problem(std::move(declared));
    if (problem.isEmpty())
        return {};
    // A read without the question would have stopped at too many cells before it could be asked.
    if (!cellsFit(parsed, fileSize, store))
        return tooManyCells();
    return failure(problem);
}

// Where rows can go: the store's tables as they are, then the ones the schema adds. Their names
// were checked (checkDeclarations).
void findTables(Store& store, const Parsed& parsed, std::string& scratch, std::vector<Target>& targets)
{
    for (const Table& t : store.tables())
        targets.emplace_back(t.name(), t.columns(), store.table(t.name()));
    // A set of the names so far, since a schema may declare any number of tables.
    QSet<QString> known;
    for (const Target& t : targets)
        known.insert(t.name);
    for (SchemaTable& declared : schemaTables(parsed.dataSet, scratch)) {
        if (!known.contains(declared.name)) {
            known.insert(declared.name);
            targets.emplace_back(std::move(declared.name), std::move(declared.columns), nullptr);
        }
    }
    for (Target& t : targets)
        t.index();
}

// The table a row element goes to, by the element's name: its target's position, or -1 when no table
// has that name. The first of two equal names wins, as in Store.
class RowTables {
public:
    explicit RowTables(const std::vector<Target>& targets) : m_targets(targets)
    {
        for (size_t t = 0; t < targets.size(); ++t)
            m_index.emplace(targets[t].utf8Name, int(t));
    }
    int of(std::string_view name)
    {
        // Rows of one table come together: the previous row's table is tried before the name is hashed.
        if (m_last < 0 || m_targets[size_t(m_last)].utf8Name != name) {
            const auto it = m_index.find(name);
            if (it == m_index.end())
                return -1;
            m_last = it->second;
        }
        return m_last;
    }

private:
    const std::vector<Target>& m_targets;
    std::unordered_map<std::string_view, int> m_index;
    int m_last = -1;
};

// The row elements and the table each goes to, all found before any row is read, so that each
// table's cells take one allocation of the right size.
ReadResult findRows(const Parsed& parsed, qsizetype fileSize, std::vector<Target>& targets,
                    std::vector<std::pair<pugi::xml_node, int>>& rowElements)
{
    RowTables tables(targets);
    qint64 cellBudget = cellsAllowed(fileSize);
    std::vector<int> rowCounts(targets.size());
    for (pugi::xml_node n = parsed.schema.next_sibling(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element)
            continue;
        const int last = tables.of(n.name());
        if (last < 0)
            continue;
        cellBudget -= targets[size_t(last)].columns.size();
        if (cellBudget < 0)
            return tooManyCells();
        rowElements.emplace_back(n, last);
        ++rowCounts[size_t(last)];
    }
    for (size_t t = 0; t < targets.size(); ++t)
        targets[t].rows.reserveRows(rowCounts[t]);
    return {};
}

void readRows(const std::vector<std::pair<pugi::xml_node, int>>& rowElements, bool inPlace,
              std::vector<Target>& targets, std::string& scratch)
{
    for (const auto& [n, t] : rowElements) {
        Target& target = targets[size_t(t)];
        const int row = target.rows.appendEmptyRow();
        target.forEachCell(n, [&](const pugi::xml_node& c, int column) {
            target.rows.setStored(row, column, elementText(c, scratch, inPlace));
        });
    }
}

// Everything is read: only now does the store change. Existing tables first, since adding a table
// may move the others. The cells read in place are views into `bytes`, which every table given rows
// keeps from here on; the document's own nodes go when the read returns.
void commit(std::vector<Target>& targets, const QByteArray& bytes, bool inPlace, Store& store)
{
    for (Target& t : targets) {
        if (!t.existing || t.rows.rowCount() == 0)
            continue;
        if (inPlace)
            t.rows.keepBuffer(bytes);
        t.existing->appendRows(std::move(t.rows));
    }
    for (Target& t : targets) {
        if (t.existing)
            continue;
        if (inPlace && t.rows.rowCount() > 0)
            t.rows.keepBuffer(bytes);
        store.addTable(std::move(t.rows));
    }
}

} // namespace

namespace {

// The store's name and locale from the file, at start-up.
void takeNameAndLocale(const Parsed& parsed, std::string& scratch, Store& store)
{
    const pugi::xml_attribute name = parsed.dataSet.attribute("name");
    const QString dataSetName = name ? attributeText(name, scratch) : QString();
    store.name = isXmlName(dataSetName) ? dataSetName : QString::fromUtf8(parsed.root.name());
    const pugi::xml_attribute locale = attributeByLocalName(parsed.dataSet, "Locale");
    store.locale = locale ? attributeText(locale, scratch) : QStringLiteral("en-US");
}

// The whole document parsed at once, in place.
ReadResult readWhole(QByteArray& bytes, Store& store, ReadMode mode, const ShapeCheck& shape)
{
    Parsed parsed;
    std::string scratch;
    std::vector<Target> targets;
    std::vector<std::pair<pugi::xml_node, int>> rowElements;
    // Each stage leaves the store as it was when it fails; only the commit changes it.
    if (ReadResult result = parse(bytes, parsed); !result.ok())
        return result;
    if (ReadResult result = findDataSet(parsed, scratch); !result.ok())
        return result;
    if (ReadResult result = checkDeclarations(parsed, bytes.size(), store, shape, scratch); !result.ok())
        return result;
    findTables(store, parsed, scratch, targets);
    if (ReadResult result = findRows(parsed, bytes.size(), targets, rowElements); !result.ok())
        return result;
    readRows(rowElements, parsed.inPlace, targets, scratch);
    commit(targets, bytes, parsed.inPlace, store);
    if (mode == ReadMode::StartUp)
        takeNameAndLocale(parsed, scratch, store);
    return {};
}

// --- Reading the rows in slices ---
//
// The parsed document of a large file takes a third of the file's size again, for a few moments, at
// the peak of the read. A file of UTF-8 that reads without a fault is therefore read in parts: its
// head (everything up to the end of the schema, closed with the document element's end tag), the
// rows in slices of about `sliceBytes` that each end where a row begins, parsed one after the other
// through one document, and its tail (the document element's end tag and whatever follows it),
// opened with the document element's start tag. A slice of rows as the writer lays them out is read
// straight from the file's bytes (scanPlainRows); the head, the tail and any other slice are parsed
// from a copy. The file's bytes stay as they are until every part has been read.
//
// Read so, the file gives the very nodes the whole document gives: each slice is parsed as a
// fragment, which only parses when its tags are balanced (the scan takes nothing else either), so
// every slice begins and ends among the children of the document element, where the whole
// document's parse is in the same state whatever came before. Anything else, a part that does not parse, a head, tail or schema not as the file
// must have them, a declaration the read would refuse or more cells than allowed, and the file is
// read whole instead, from its untouched bytes, with whatever refusal that read gives.

// A part of the file, copied and parsed by pugixml.
bool parsePart(pugi::xml_document& document, const char* data, size_t size, unsigned extra)
{
    document.reset();
    return bool(document.load_buffer(data, size, kParseOptions | extra, pugi::encoding_utf8));
}

// The first element among the document's top-level nodes, when it is the only one.
pugi::xml_node onlyElement(const pugi::xml_document& document)
{
    pugi::xml_node only;
    for (pugi::xml_node n = document.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element)
            continue;
        if (only)
            return {};
        only = n;
    }
    return only;
}

bool isNameByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':'
           || c == '-' || c == '.' || uint8_t(c) >= 0x80;
}

// The name of the element whose start tag begins at text[at] ('<'), or empty.
std::string_view startTagName(std::string_view text, size_t at)
{
    size_t end = at + 1;
    while (end < text.size() && isNameByte(text[end]))
        ++end;
    return text.substr(at + 1, end - at - 1);
}

constexpr qsizetype kLargestSliceBytes = 16 * kReadSliceBytes;

// pugixml takes a NUL byte for the end of its text: the whole document would end there, where a part
// would end and the next go on. Each part is looked at right before it is copied, while it is still
// in the cache.
bool holdsNul(const char* data, size_t size) { return std::memchr(data, 0, size) != nullptr; }

// A slice of any other make-up, parsed by pugixml from a copy: its cells are views of the same bytes
// in the file (`original`). False when it does not parse, or when beginRow says so.
template <typename BeginRow, typename SetCell>
bool readSliceParsed(pugi::xml_document& slice, char* original, size_t size, BeginRow&& beginRow, SetCell&& setCell,
                     const std::vector<Target>& targets, std::string& scratch)
{
    if (!parsePart(slice, original, size, pugi::parse_fragment))
        return false;
    pugi::xml_node first = slice.first_child();
    while (first && first.type() != pugi::node_element)
        first = first.next_sibling();
    Relocation moved{nullptr, original};
    if (first) {
        const ptrdiff_t offset = first.offset_debug();
        if (offset < 0 || std::strncmp(original + offset, first.name(), std::strlen(first.name())) != 0)
            return false;
        moved.copy = first.name() - offset;
    }
    for (pugi::xml_node n = slice.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element)
            continue;
        int last = -1;
        int row = -1;
        if (!beginRow(std::string_view(n.name()), last, row))
            return false;
        if (last < 0)
            continue;
        targets[size_t(last)].forEachCell(n, [&](const pugi::xml_node& c, int column) {
            setCell(last, row, column, elementText(c, scratch, true, &moved));
        });
    }
    return true;
}

// The rows of a slice as the writer lays them out, read without a document: nothing but row elements
// among blanks, each holding nothing but cell elements among blanks, each holding nothing but text
// (no markup, no NUL), every tag a plain name with no attribute and no blank, every end tag the
// name of its start tag. Such a slice is well-formed, and pugixml's document of it would give these
// rows and texts, byte for byte (a cell is its text as it stands, references unresolved; an empty
// element or one of no text, the empty text). Anything else makes the scan give up, and the slice
// is parsed as before.
struct ScannedRow {
    std::string_view name;
    size_t firstCell;
    size_t endCell;
};
struct ScannedCell {
    std::string_view name;
    size_t at; // where its text begins in the slice
    size_t size;
};

// Letters, digits and "_-.": the bytes of a plain name ("_" and letters alone may begin it).
constexpr std::array<uint8_t, 256> kPlainNameBytes = [] {
    std::array<uint8_t, 256> table{};
    for (int c = 'a'; c <= 'z'; ++c)
        table[size_t(c)] = 2;
    for (int c = 'A'; c <= 'Z'; ++c)
        table[size_t(c)] = 2;
    table['_'] = 2;
    for (int c = '0'; c <= '9'; ++c)
        table[size_t(c)] = 1;
    table['-'] = 1;
    table['.'] = 1;
    return table;
}();

// The plain name that begins at s[at], or empty.
std::string_view plainName(std::string_view s, size_t at)
{
    if (at >= s.size() || kPlainNameBytes[uint8_t(s[at])] != 2)
        return {};
    size_t end = at + 1;
    while (end < s.size() && kPlainNameBytes[uint8_t(s[end])] != 0)
        ++end;
    return s.substr(at, end - at);
}

// Moves `at` past the end tag of `name` ("</name>", exactly), or says there is none.
inline bool endTag(std::string_view s, size_t& at, std::string_view name)
{
    // Names are short: compared in place, without a call.
    if (s.size() - at < name.size() + 3 || s[at] != '<' || s[at + 1] != '/' || s[at + 2 + name.size()] != '>')
        return false;
    const char* const there = s.data() + at + 2;
    for (size_t k = 0; k < name.size(); ++k)
        if (there[k] != name[k])
            return false;
    at += name.size() + 3;
    return true;
}

bool scanPlainRows(std::string_view s, std::vector<ScannedRow>& rows, std::vector<ScannedCell>& cells)
{
    rows.clear();
    cells.clear();
    size_t at = 0;
    const auto skipBlanks = [&] {
        while (at < s.size() && isBlankByte(s[at]))
            ++at;
    };
    for (;;) {
        skipBlanks();
        if (at == s.size())
            return true;
        if (s[at] != '<')
            return false;
        const std::string_view row = plainName(s, at + 1);
        if (row.empty())
            return false;
        at += 1 + row.size();
        rows.push_back({row, cells.size(), cells.size()});
        if (s.substr(at, 2) == "/>") {
            at += 2;
            continue;
        }
        if (at >= s.size() || s[at] != '>')
            return false;
        ++at;
        for (;;) {
            skipBlanks();
            if (at + 1 >= s.size() || s[at] != '<')
                return false;
            if (s[at + 1] == '/') {
                if (!endTag(s, at, row))
                    return false;
                break;
            }
            const std::string_view cell = plainName(s, at + 1);
            if (cell.empty())
                return false;
            at += 1 + cell.size();
            if (s.substr(at, 2) == "/>") {
                cells.push_back({cell, at, 0});
                at += 2;
                continue;
            }
            if (at >= s.size() || s[at] != '>')
                return false;
            ++at;
            const void* lt = std::memchr(s.data() + at, '<', s.size() - at);
            if (!lt)
                return false;
            const size_t textEnd = size_t(static_cast<const char*>(lt) - s.data());
            cells.push_back({cell, at, textEnd - at});
            at = textEnd;
            if (!endTag(s, at, cell))
                return false;
        }
        rows.back().endCell = cells.size();
    }
}

bool readInSlices(QByteArray& bytes, Store& store, ReadMode mode, const ShapeCheck& shape, qsizetype sliceBytes)
{
    if (bytes.size() < 2 * sliceBytes || guessEncoding(bytes) != pugi::encoding_utf8)
        return false;
    // Unshared from here on (as the whole read needs it too): the cells are views into these bytes.
    char* const base = bytes.data();
    const std::string_view text(base, size_t(bytes.size()));

    // The head ends with the end tag of the schema, and the document element is the first element
    // the file starts; the parse of the head proves both guesses or sends the file to the whole read.
    // Looked for within a slice of the start only: a longer head is read whole (below).
    const std::string_view start = text.substr(0, size_t(kReadSliceBytes));
    size_t headEnd = 0;
    for (size_t at = start.find("schema>"); at != std::string_view::npos; at = start.find("schema>", at + 1)) {
        size_t open = at;
        while (open > 0 && isNameByte(text[open - 1]) && text[open - 1] != '<')
            --open;
        if (open >= 2 && text[open - 1] == '/' && text[open - 2] == '<' && (open == at || text[at - 1] == ':')) {
            headEnd = at + 7;
            break;
        }
    }
    std::string_view rootName;
    for (size_t at = text.find('<'); at != std::string_view::npos && at < headEnd; at = text.find('<', at + 1)) {
        if (at + 1 < text.size() && text[at + 1] != '?' && text[at + 1] != '!') {
            rootName = startTagName(text, at);
            break;
        }
    }
    const size_t tailStart = text.rfind("</");
    // A head of more than a slice is no schema of two tables but a file that declares a great many
    // (or holds a great deal before its schema): slices would only copy it once more.
    if (headEnd == 0 || headEnd > size_t(kReadSliceBytes) || rootName.empty() || tailStart == std::string_view::npos
        || tailStart <= headEnd)
        return false;
    // The file must be UTF-8 throughout: the head and the tail are checked here, each slice of rows
    // right before it is read, while its bytes are in the cache. Every part begins and ends at an
    // ASCII byte ('<' or '>'), where no sequence can straddle, so the parts are valid exactly when
    // the whole is.
    const qsizetype skip = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    const auto validUtf8 = [&](size_t from, size_t to) {
        return xml::firstInvalidUtf8(reinterpret_cast<const uint8_t*>(base + from), qsizetype(to - from)) < 0;
    };
    if (!validUtf8(size_t(skip), headEnd) || !validUtf8(tailStart, text.size()))
        return false;

    if (holdsNul(base, headEnd) || holdsNul(base + tailStart, text.size() - tailStart))
        return false;
    Parsed parsed;
    std::string head(text.substr(0, headEnd));
    head += "</";
    head += rootName;
    head += '>';
    if (!parsePart(parsed.document, head.data(), head.size(), 0))
        return false;
    parsed.root = onlyElement(parsed.document);
    parsed.inPlace = true;
    std::string scratch;
    // The schema must end the head: nothing but the end tag of the document element follows it.
    if (!parsed.root || !findDataSet(parsed, scratch).ok() || parsed.schema.next_sibling())
        return false;

    {
        pugi::xml_document tail;
        std::string closing = "<";
        closing += rootName;
        closing += '>';
        closing += text.substr(tailStart);
        if (!parsePart(tail, closing.data(), closing.size(), 0))
            return false;
        const pugi::xml_node element = onlyElement(tail);
        if (!element || element.first_child())
            return false;
    }

    if (!checkDeclarations(parsed, bytes.size(), store, shape, scratch).ok())
        return false;
    std::vector<Target> targets;
    findTables(store, parsed, scratch, targets);
    RowTables tables(targets);

    // The slices end where a row of the first row's name begins.
    size_t rowsStart = text.find('<', headEnd);
    if (rowsStart == std::string_view::npos || rowsStart >= tailStart)
        return false;
    while (rowsStart < tailStart && (text[rowsStart + 1] == '!' || text[rowsStart + 1] == '?'))
        rowsStart = text.find('<', rowsStart + 1);
    if (rowsStart >= tailStart)
        return false;
    const std::string_view firstRow = startTagName(text, rowsStart);
    if (firstRow.empty())
        return false;
    const std::string rowTag = "<" + std::string(firstRow);

    qint64 cellBudget = cellsAllowed(bytes.size());
    pugi::xml_document slice;
    std::vector<ScannedRow> scannedRows;
    std::vector<ScannedCell> scannedCells;
    size_t from = headEnd;
    bool reserved = false;
    while (from < tailStart) {
        size_t to = std::min(tailStart, from + size_t(sliceBytes));
        for (size_t at = text.find(rowTag, to); to < tailStart; at = text.find(rowTag, at + 1)) {
            if (at == std::string_view::npos || at >= tailStart) {
                to = tailStart;
                break;
            }
            const char after = at + rowTag.size() < text.size() ? text[at + rowTag.size()] : '\0';
            if (!isNameByte(after)) {
                to = at;
                break;
            }
        }
        // A slice many times the size of a whole slice holds a text of many megabytes: its copy would
        // cost more than the document the whole read makes of it.
        if (to - from > size_t(kLargestSliceBytes) || !validUtf8(from, to) || holdsNul(base + from, to - from))
            return false;
        // A row of a table the file may fill: its table and its index there, or -1 for a row of no
        // such table; false when the file holds more cells than it could.
        const auto beginRow = [&](std::string_view name, int& table, int& row) {
            table = tables.of(name);
            if (table < 0)
                return true;
            Target& target = targets[size_t(table)];
            cellBudget -= target.columns.size();
            if (cellBudget < 0)
                return false;
            row = target.rows.appendEmptyRow();
            return true;
        };
        const auto setCell = [&](int table, int row, int column, StoredCell cell) {
            targets[size_t(table)].rows.setStored(row, column, std::move(cell));
        };
        if (scanPlainRows(text.substr(from, to - from), scannedRows, scannedCells)) {
            for (const ScannedRow& r : scannedRows) {
                int last = -1;
                int row = -1;
                if (!beginRow(r.name, last, row))
                    return false;
                if (last < 0)
                    continue;
                const Target& target = targets[size_t(last)];
                int expected = 0;
                for (size_t k = r.firstCell; k < r.endCell; ++k) {
                    const ScannedCell& c = scannedCells[k];
                    const int column = target.column(c.name, expected);
                    if (column < 0)
                        continue;
                    // The empty text as elementText gives it.
                    setCell(last, row, column, c.size == 0 ? QByteArray("") : fileText(base + from + c.at, c.size));
                    expected = column + 1;
                }
            }
        } else if (!readSliceParsed(slice, base + from, to - from, beginRow, setCell, targets, scratch)) {
            return false;
        }
        if (!reserved) {
            // Rows are about as long all through the file: room for them all, reckoned from the first
            // slice, so that the cells are not moved as they grow (room not filled takes no memory).
            const double share = double(tailStart - headEnd) / double(to - headEnd);
            for (Target& t : targets)
                if (t.rows.rowCount() > 0)
                    t.rows.reserveRows(int(std::min(double(t.rows.rowCount()) * share * 1.25 + 16,
                                                    double(cellsAllowed(bytes.size())) / double(t.columns.size()))));
            reserved = true;
        }
        from = to;
    }

    commit(targets, bytes, true, store);
    if (mode == ReadMode::StartUp)
        takeNameAndLocale(parsed, scratch, store);
    return true;
}

} // namespace

ReadResult readDataFileInSlices(QByteArray bytes, Store& store, ReadMode mode, const ShapeCheck& shape,
                                qsizetype sliceBytes, bool* sliced)
{
    const bool inSlices = readInSlices(bytes, store, mode, shape, sliceBytes);
    if (sliced)
        *sliced = inSlices;
    if (inSlices)
        return {};
    return readWhole(bytes, store, mode, shape);
}

ReadResult readDataFile(QByteArray bytes, Store& store, ReadMode mode, const ShapeCheck& shape)
{
    return readDataFileInSlices(std::move(bytes), store, mode, shape, kReadSliceBytes, nullptr);
}

} // namespace sigil
