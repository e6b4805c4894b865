// The data file's reader as it stood at commit 0032469, with a pugixml node for every text and the
// references of a cell decoded into a copy, kept whole as the yardstick the program's reader is held
// to: for any bytes, the same store or the same refusal (message and byte offset). Only the tests
// use it.
#include "support/reference_reader.h"

#include "store/xml_text.h"

#include <QSet>

#include <pugixml.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sigil::reference {

namespace {

using xml::isXmlName;

void appendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

// Parses the reference that starts with the '&' at s[0]: its code point and its length up to
// and including ';'. False for anything that is not one of the five predefined entities or a
// character reference; the caller keeps such text literally, as pugixml would.
bool parseReference(std::string_view s, uint32_t& cp, size_t& length)
{
    const size_t semicolon = s.find(';', 1);
    if (semicolon == std::string_view::npos || semicolon > 12)
        return false;
    const std::string_view body = s.substr(1, semicolon - 1);
    length = semicolon + 1;
    if (body == "amp")
        cp = '&';
    else if (body == "lt")
        cp = '<';
    else if (body == "gt")
        cp = '>';
    else if (body == "quot")
        cp = '"';
    else if (body == "apos")
        cp = '\'';
    else if (body.size() >= 2 && body[0] == '#') {
        const bool hex = body[1] == 'x';
        const std::string_view digits = body.substr(hex ? 2 : 1);
        if (digits.empty())
            return false;
        uint32_t value = 0;
        for (const char d : digits) {
            uint32_t v;
            if (d >= '0' && d <= '9')
                v = uint32_t(d - '0');
            else if (hex && d >= 'a' && d <= 'f')
                v = uint32_t(d - 'a' + 10);
            else if (hex && d >= 'A' && d <= 'F')
                v = uint32_t(d - 'A' + 10);
            else
                return false;
            value = value * (hex ? 16 : 10) + v;
            if (value > 0x10FFFF)
                return false;
        }
        cp = value;
    } else {
        return false;
    }
    return true;
}

qsizetype firstInvalidUtf8(const uint8_t* p, qsizetype n)
{
    qsizetype i = 0;
    while (i < n) {
        // Data files are mostly ASCII: skip it 32 bytes at a time, then eight.
        while (i + 32 <= n) {
            uint64_t words[4];
            std::memcpy(words, p + i, sizeof words);
            if ((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ULL)
                break;
            i += 32;
        }
        while (i + 8 <= n) {
            uint64_t word;
            std::memcpy(&word, p + i, sizeof word);
            if (word & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        if (i >= n)
            break;
        const uint8_t c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        uint8_t low = 0x80, high = 0xBF; // allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c == 0xE0) {
            length = 3;
            low = 0xA0;
        } else if (c == 0xED) {
            length = 3;
            high = 0x9F;
        } else if (c >= 0xE1 && c <= 0xEF) {
            length = 3;
        } else if (c == 0xF0) {
            length = 4;
            low = 0x90;
        } else if (c >= 0xF1 && c <= 0xF3) {
            length = 4;
        } else if (c == 0xF4) {
            length = 4;
            high = 0x8F;
        } else {
            return i;
        }
        if (i + length > n || p[i + 1] < low || p[i + 1] > high)
            return i;
        for (int k = 2; k < length; ++k)
            if ((p[i + k] & 0xC0) != 0x80)
                return i;
        i += length;
    }
    return -1;
}

void decodeText(std::string& out, std::string_view s)
{
    size_t i = 0;
    while (i < s.size()) {
        const size_t amp = s.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(s.substr(i));
            return;
        }
        out.append(s.substr(i, amp - i));
        uint32_t cp = 0;
        size_t length = 0;
        if (!parseReference(s.substr(amp), cp, length)) {
            out.push_back('&');
            i = amp + 1;
            continue;
        }
        i = amp + length;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            uint32_t low = 0;
            size_t lowLength = 0;
            if (i < s.size() && s[i] == '&' && parseReference(s.substr(i), low, lowLength) && low >= 0xDC00
                && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                i += lowLength;
            } else {
                cp = 0xFFFD;
            }
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        appendUtf8(out, cp);
    }
}

QString decodedString(std::string_view s, std::string& scratch)
{
    if (s.find('&') == std::string_view::npos)
        return QString::fromUtf8(s.data(), qsizetype(s.size()));
    scratch.clear();
    decodeText(scratch, s);
    return QString::fromUtf8(scratch.data(), qsizetype(scratch.size()));
}

// pugixml's own line-end normalisation would turn a stored CR LF into LF, and without
// parse_ws_pcdata_single a value of only blanks would come back empty. References are resolved
// by us (decodeText) rather than by pugixml: pugixml writes a decoded &#0; into its
// NUL-terminated text and so cuts the value short.
constexpr unsigned kParseOptions =
    (pugi::parse_default | pugi::parse_ws_pcdata_single) & ~(pugi::parse_eol | pugi::parse_escapes);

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
// where it stands, since a reference is never shorter than the UTF-8 it stands for.
//
// Otherwise pugixml converted the file into a buffer of its own, whose UTF-8 it made from whatever
// the file held (a UTF-32 file can hold code points that UTF-8 cannot): the cell becomes a text,
// which holds anything, as it is written back.
StoredCell elementText(const pugi::xml_node& element, std::string& scratch, bool inPlace)
{
    pugi::xml_node child = element.first_child();
    if (!child)
        return QByteArray("");
    if (!child.next_sibling() && (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)) {
        const char* value = child.value();
        const size_t length = std::strlen(value);
        if (child.type() == pugi::node_cdata || !std::memchr(value, '&', length)) {
            if (inPlace)
                return QByteArray::fromRawData(value, qsizetype(length));
            return QString::fromUtf8(value, qsizetype(length));
        }
        scratch.clear();
        decodeText(scratch, std::string_view(value, length));
        if (inPlace && scratch.size() <= length) {
            // The text lies in the caller's buffer, which is ours to change (pugixml only points into it).
            char* writable = const_cast<char*>(value);
            std::memcpy(writable, scratch.data(), scratch.size());
            return QByteArray::fromRawData(writable, qsizetype(scratch.size()));
        }
    } else {
        scratch.clear();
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
            firstInvalidUtf8(reinterpret_cast<const uint8_t*>(bytes.constData()) + skip, bytes.size() - skip);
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

// The row elements and the table each goes to, all found before any row is read, so that each
// table's cells take one allocation of the right size.
ReadResult findRows(const Parsed& parsed, qsizetype fileSize, std::vector<Target>& targets,
                    std::vector<std::pair<pugi::xml_node, int>>& rowElements)
{
    std::unordered_map<std::string_view, int> tableIndex;
    for (size_t t = 0; t < targets.size(); ++t)
        tableIndex.emplace(targets[t].utf8Name, int(t)); // the first of two equal names wins, as in Store

    qint64 cellBudget = cellsAllowed(fileSize);
    std::vector<int> rowCounts(targets.size());
    int last = -1;
    for (pugi::xml_node n = parsed.schema.next_sibling(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element)
            continue;
        const std::string_view name(n.name());
        // Rows of one table come together: try the previous row's table before hashing.
        if (last < 0 || targets[size_t(last)].utf8Name != name) {
            const auto it = tableIndex.find(name);
            if (it == tableIndex.end())
                continue;
            last = it->second;
        }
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
        int expected = 0;
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element)
                continue;
            const int column = target.column(c.name(), expected);
            if (column < 0)
                continue;
            target.rows.setStored(row, column, elementText(c, scratch, inPlace));
            expected = column + 1;
        }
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

ReadResult readDataFile(QByteArray bytes, Store& store, ReadMode mode, const ShapeCheck& shape)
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

    if (mode == ReadMode::StartUp) {
        const pugi::xml_attribute name = parsed.dataSet.attribute("name");
        const QString dataSetName = name ? attributeText(name, scratch) : QString();
        store.name = isXmlName(dataSetName) ? dataSetName : QString::fromUtf8(parsed.root.name());
        const pugi::xml_attribute locale = attributeByLocalName(parsed.dataSet, "Locale");
        store.locale = locale ? attributeText(locale, scratch) : QStringLiteral("en-US");
    }
    return {};
}

} // namespace sigil::reference
