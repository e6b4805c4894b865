#include "store/data_file.h"

#include <QBuffer>
#include <QSet>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

namespace sigil {

namespace {

// ---------------------------------------------------------------------------------------------
// Reading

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
    while (i < declaration.size() && (declaration[i] == ' ' || declaration[i] == '=' || declaration[i] == '\t'
                                      || declaration[i] == '\r' || declaration[i] == '\n'))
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

// The offset of the first byte that does not belong to a well-formed UTF-8 sequence (no
// overlong forms, no surrogates, nothing above U+10FFFF), or -1. pugixml takes any bytes, and a
// broken sequence would otherwise come back as replacement characters without a word.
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

// Appends `s` to `out` as UTF-8 with its references resolved. A surrogate pair written as two
// character references is joined; a lone surrogate cannot be held in UTF-8 and becomes U+FFFD.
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

struct SchemaTable {
    QString name;
    QStringList columns;
};

// Whether `name` is an XML name (XML 1.0, fifth edition): the store's, the tables' and the
// columns' names come from attribute values, which may hold anything, and are written as
// element names.
bool isXmlName(const QString& name)
{
    if (name.isEmpty())
        return false;
    bool first = true;
    for (const char32_t c : name.toUcs4()) {
        const auto in = [c](char32_t low, char32_t high) { return c >= low && c <= high; };
        const bool start = c == ':' || c == '_' || in('A', 'Z') || in('a', 'z') || in(0xC0, 0xD6) || in(0xD8, 0xF6)
                           || in(0xF8, 0x2FF) || in(0x370, 0x37D) || in(0x37F, 0x1FFF) || in(0x200C, 0x200D)
                           || in(0x2070, 0x218F) || in(0x2C00, 0x2FEF) || in(0x3001, 0xD7FF) || in(0xF900, 0xFDCF)
                           || in(0xFDF0, 0xFFFD) || in(0x10000, 0xEFFFF);
        const bool inner = c == '-' || c == '.' || in('0', '9') || c == 0xB7 || in(0x300, 0x36F) || in(0x203F, 0x2040);
        if (!start && (first || !inner))
            return false;
        first = false;
    }
    return true;
}

std::vector<SchemaTable> schemaTables(const pugi::xml_node& dataSet, std::string& scratch)
{
    std::vector<SchemaTable> tables;
    const pugi::xml_node choice = firstChildElement(firstChildElement(dataSet, "complexType"), "choice");
    for (pugi::xml_node t = choice.first_child(); t; t = t.next_sibling()) {
        if (t.type() != pugi::node_element || localName(t.name()) != "element")
            continue;
        const pugi::xml_attribute name = t.attribute("name");
        if (!name)
            continue;
        SchemaTable table{attributeText(name, scratch), {}};
        const pugi::xml_node sequence = firstChildElement(firstChildElement(t, "complexType"), "sequence");
        for (pugi::xml_node c = sequence.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element || localName(c.name()) != "element")
                continue;
            if (const pugi::xml_attribute column = c.attribute("name"))
                table.columns.append(attributeText(column, scratch));
        }
        tables.push_back(std::move(table));
    }
    return tables;
}

ReadResult failure(const QString& reason)
{
    return ReadResult{reason};
}

// ---------------------------------------------------------------------------------------------
// Writing

enum class Escape {
    None,      // element names
    Text,      // element content
    Attribute, // attribute values in double quotes
};

// How each ASCII character is written: 0 as it is, 1 as a reference in text and attributes,
// 2 as a reference in attributes only (where white space other than the blank would be
// normalised and '"' ends the value).
constexpr std::array<uint8_t, 128> kAsciiEscapes = [] {
    std::array<uint8_t, 128> table{};
    for (int c = 0; c < 0x20; ++c)
        table[size_t(c)] = 1;
    table['\t'] = 2;
    table['\n'] = 2;
    table['&'] = 1;
    table['<'] = 1;
    table['>'] = 1;
    table['"'] = 2;
    return table;
}();

// A character reference (or a named one) for c at o; returns the end of what it wrote, at most 8 bytes.
char* reference(char* o, char16_t c)
{
    const char* named = c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '"' ? "&quot;" : nullptr;
    if (named) {
        const size_t length = std::strlen(named);
        std::memcpy(o, named, length);
        return o + length;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    *o++ = '&';
    *o++ = '#';
    *o++ = 'x';
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
        const int digit = (c >> shift) & 0xF;
        if (digit != 0 || started || shift == 0) {
            *o++ = kHex[digit];
            started = true;
        }
    }
    *o++ = ';';
    return o;
}

// p[i, end) of a text of n units as UTF-8 at o, escaped for `escape`; returns the end of what it
// wrote and moves i past what it took (one unit past `end` when a pair straddles it). At most 8
// bytes per unit ("&#xFFFF;"), and a pair that straddles `end` takes 4 more.
char* encodeUtf16(const char16_t* p, qsizetype& i, qsizetype end, qsizetype n, char* o, Escape escape)
{
    while (i < end) {
        const char16_t c = p[i++];
        if (c < 0x80) {
            const uint8_t kind = kAsciiEscapes[c];
            if (kind == 0 || escape == Escape::None || (kind == 2 && escape == Escape::Text))
                *o++ = char(c);
            else
                o = reference(o, c);
        } else if (c < 0x800) {
            *o++ = char(0xC0 | (c >> 6));
            *o++ = char(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            if (c <= 0xDBFF && i < n && p[i] >= 0xDC00 && p[i] <= 0xDFFF) {
                const uint32_t cp = 0x10000 + ((uint32_t(c) - 0xD800) << 10) + (uint32_t(p[i++]) - 0xDC00);
                *o++ = char(0xF0 | (cp >> 18));
                *o++ = char(0x80 | ((cp >> 12) & 0x3F));
                *o++ = char(0x80 | ((cp >> 6) & 0x3F));
                *o++ = char(0x80 | (cp & 0x3F));
            } else {
                // A lone surrogate has no UTF-8 form and no reference either.
                *o++ = char(0xEF);
                *o++ = char(0xBF);
                *o++ = char(0xBD);
            }
        } else if (c >= 0xFFFE && escape != Escape::None) {
            o = reference(o, c);
        } else {
            *o++ = char(0xE0 | (c >> 12));
            *o++ = char(0x80 | ((c >> 6) & 0x3F));
            *o++ = char(0x80 | (c & 0x3F));
        }
    }
    return o;
}

class Emitter {
public:
    explicit Emitter(QIODevice& out) : m_out(out), m_buffer(new char[kCapacity]) {}

    void raw(std::string_view s)
    {
        if (s.size() > kCapacity - m_used)
            flush();
        if (s.size() > kCapacity) {
            writeOut(s.data(), s.size());
            return;
        }
        std::memcpy(m_buffer.get() + m_used, s.data(), s.size());
        m_used += s.size();
    }

    // UTF-16 to UTF-8 straight into the buffer, escaping on the way.
    void text(const QString& s, Escape escape)
    {
        const char16_t* p = reinterpret_cast<const char16_t*>(s.utf16());
        const qsizetype n = s.size();
        qsizetype i = 0;
        while (i < n) {
            const qsizetype end = std::min(n, i + kSlice);
            // At most 8 bytes per UTF-16 unit ("&#xFFFF;"); a pair that straddles the slice
            // end takes 4 more.
            if (size_t(end - i) * 8 + 8 > kCapacity - m_used)
                flush();
            m_used = size_t(encodeUtf16(p, i, end, n, m_buffer.get() + m_used, escape) - m_buffer.get());
        }
    }

    // Valid UTF-8 as element content, escaped exactly as text() escapes the same characters.
    // Values read from a file are kept as UTF-8: they go out in runs, without a round through
    // UTF-16.
    void utf8Text(const QByteArray& s)
    {
        const char* p = s.constData();
        const size_t n = size_t(s.size());
        size_t i = 0;
        while (i < n) {
            const size_t end = i + plainRun(p + i, n - i);
            raw(std::string_view(p + i, end - i));
            if (end == n)
                return;
            const uint8_t b = uint8_t(p[end]);
            i = end + 1;
            if (b < 0x80) {
                escaped(b);
            } else if (end + 2 < n && uint8_t(p[end + 1]) == 0xBF && (uint8_t(p[end + 2]) & 0xFE) == 0xBE) {
                // U+FFFE and U+FFFF (EF BF BE, EF BF BF): no XML character, so a reference.
                escaped(char16_t(0xFFFE | (p[end + 2] & 1)));
                i = end + 3;
            } else {
                raw(std::string_view(p + end, 1));
            }
        }
    }

    bool finish()
    {
        flush();
        return m_ok;
    }

private:
    // Which bytes of UTF-8 element content go out as they are: all but the ASCII characters that
    // text needs escaped, and 0xEF, the lead byte of U+FFFE and U+FFFF.
    static constexpr std::array<bool, 256> kUtf8Plain = [] {
        std::array<bool, 256> table{};
        for (int b = 0; b < 256; ++b)
            table[size_t(b)] = b < 0x80 ? kAsciiEscapes[size_t(b)] != 1 : b != 0xEF;
        return table;
    }();

    // The length of the leading run of bytes of p[0, n) that go out as they are.
    static size_t plainRun(const char* p, size_t n)
    {
        size_t i = 0;
#if defined(__SSE2__)
        // Sixteen bytes at a time: a mask of the candidates (a control character, tab and LF among
        // them, which the table then lets through; '&', '<', '>'; 0xEF), each looked at in turn.
        const __m128i lastControl = _mm_set1_epi8(0x1F);
        for (; i + 16 <= n; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            __m128i candidates = _mm_cmpeq_epi8(_mm_min_epu8(v, lastControl), v);
            candidates = _mm_or_si128(candidates, _mm_cmpeq_epi8(v, _mm_set1_epi8('&')));
            candidates = _mm_or_si128(candidates, _mm_cmpeq_epi8(v, _mm_set1_epi8('<')));
            candidates = _mm_or_si128(candidates, _mm_cmpeq_epi8(v, _mm_set1_epi8('>')));
            candidates = _mm_or_si128(candidates, _mm_cmpeq_epi8(v, _mm_set1_epi8(char(0xEF))));
            for (unsigned mask = unsigned(_mm_movemask_epi8(candidates)); mask != 0; mask &= mask - 1) {
                const size_t at = i + size_t(std::countr_zero(mask));
                if (!kUtf8Plain[uint8_t(p[at])])
                    return at;
            }
        }
#endif
        for (; i < n; ++i)
            if (!kUtf8Plain[uint8_t(p[i])])
                return i;
        return n;
    }

    void escaped(char16_t c)
    {
        if (kCapacity - m_used < 8)
            flush();
        m_used = size_t(reference(m_buffer.get() + m_used, c) - m_buffer.get());
    }

    // One write to the device per mebibyte: a large store goes out in a few hundred system calls,
    // not thousands, while the memory a save takes stays small.
    static constexpr size_t kCapacity = 1024 * 1024;
    static constexpr qsizetype kSlice = 4096;

    void flush()
    {
        if (m_used > 0)
            writeOut(m_buffer.get(), m_used);
        m_used = 0;
    }

    void writeOut(const char* data, size_t size)
    {
        // After a failed write nothing more goes out: the caller discards the partial file.
        if (m_ok)
            m_ok = m_out.write(data, qint64(size)) == qint64(size);
    }

    QIODevice& m_out;
    std::unique_ptr<char[]> m_buffer;
    size_t m_used = 0;
    bool m_ok = true;
};

// The tags of a table's rows and cells, encoded once rather than for every row.
struct TableTags {
    explicit TableTags(const Table& t)
    {
        const std::string table = encodedName(t.name());
        openRow = "  <" + table + ">\n";
        closeRow = "  </" + table + ">\n";
        emptyRow = "  <" + table + " />\n";
        for (const QString& c : t.columns()) {
            const std::string column = encodedName(c);
            openCell.push_back("    <" + column + ">");
            openPreservedCell.push_back("    <" + column + " xml:space=\"preserve\">");
            closeCell.push_back("</" + column + ">\n");
            emptyCell.push_back("    <" + column + " />\n");
        }
    }

    static std::string encodedName(const QString& name)
    {
        std::string bytes(size_t(name.size()) * 8 + 8, '\0');
        qsizetype i = 0;
        const char* end = encodeUtf16(reinterpret_cast<const char16_t*>(name.utf16()), i, name.size(), name.size(),
                                      bytes.data(), Escape::None);
        bytes.resize(size_t(end - bytes.data()));
        return bytes;
    }

    std::string openRow, closeRow, emptyRow;
    std::vector<std::string> openCell, openPreservedCell, closeCell, emptyCell;
};

// XML's white space. Many readers take an element whose content is only white space, written as
// it is or as references, for the empty text unless the element says xml:space="preserve": a
// Code of three blanks or of one line break would come back empty there.
constexpr bool isXmlSpace(char16_t c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Whether the non-empty value p[0, n) is made only of XML white space. Nearly every value begins
// with something else and is decided by its first unit, so a save costs no second pass over its texts.
template <typename Unit>
bool onlyXmlSpace(const Unit* p, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i)
        if (!isXmlSpace(char16_t(static_cast<std::make_unsigned_t<Unit>>(p[i]))))
            return false;
    return true;
}

} // namespace

ReadResult readDataFile(QByteArray bytes, Store& store, ReadMode mode)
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

    // Parsed in place: `bytes` holds the document's text for as long as `document` lives. Only a
    // UTF-8 file is parsed truly in place; pugixml converts any other into a buffer of its own.
    const bool inPlace = encoding == pugi::encoding_utf8;
    pugi::xml_document document;
    const pugi::xml_parse_result parsed =
        document.load_buffer_inplace(bytes.data(), size_t(bytes.size()), kParseOptions, encoding);
    if (!parsed)
        return failure(QStringLiteral("The file is not well-formed XML: %1 (byte %2).")
                           .arg(QString::fromUtf8(parsed.description()))
                           .arg(parsed.offset));

    pugi::xml_node root;
    for (pugi::xml_node n = document.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element)
            continue;
        if (root)
            return failure(QStringLiteral("The file is not well-formed XML: more than one document element."));
        root = n;
    }
    if (!root)
        return failure(QStringLiteral("The file holds no document element."));

    const pugi::xml_node schema = firstChildElement(root);
    if (!schema || localName(schema.name()) != "schema")
        return failure(QStringLiteral("The file holds no table schema."));

    std::string scratch;
    pugi::xml_node dataSet;
    for (pugi::xml_node n = schema.first_child(); n && !dataSet; n = n.next_sibling())
        if (n.type() == pugi::node_element && localName(n.name()) == "element" && isDataSetDeclaration(n, scratch))
            dataSet = n;
    if (!dataSet)
        return failure(QStringLiteral("The file's schema declares no data set."));

    // Where rows can go: the store's tables as they are, then the ones the schema adds.
    std::vector<Target> targets;
    for (const Table& t : store.tables())
        targets.emplace_back(t.name(), t.columns(), store.table(t.name()));
    // A set of the names so far, since a schema may declare any number of tables.
    QSet<QString> known;
    for (const Target& t : targets)
        known.insert(t.name);
    for (SchemaTable& declared : schemaTables(dataSet, scratch)) {
        // Names are written back as element names: one that cannot be would make the next save
        // unreadable (and no row or cell of the file can carry it anyway).
        if (!isXmlName(declared.name) || !std::all_of(declared.columns.begin(), declared.columns.end(), isXmlName))
            return failure(QStringLiteral("The file's schema declares a table or column whose name is no XML name."));
        if (!known.contains(declared.name)) {
            known.insert(declared.name);
            targets.emplace_back(std::move(declared.name), std::move(declared.columns), nullptr);
        }
    }
    std::unordered_map<std::string_view, int> tableIndex;
    for (Target& t : targets)
        t.index();
    for (size_t t = 0; t < targets.size(); ++t)
        tableIndex.emplace(targets[t].utf8Name, int(t)); // the first of two equal names wins, as in Store

    // Every row holds a cell for each column of its table, whether the file gives it a value or
    // not: a schema of a million columns and a few thousand empty rows would take memory out of
    // all proportion to the file. No file of records comes near one cell for every four bytes.
    qint64 cellBudget = qint64(bytes.size()) / 4 + (qint64(1) << 20);
    // The row elements and the table each goes to, all found before any row is read, so that
    // each table's cells take one allocation of the right size.
    std::vector<std::pair<pugi::xml_node, int>> rowElements;
    std::vector<int> rowCounts(targets.size());
    int last = -1;
    for (pugi::xml_node n = schema.next_sibling(); n; n = n.next_sibling()) {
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
            return failure(QStringLiteral("The file declares more cells (rows times columns) than it could hold."));
        rowElements.emplace_back(n, last);
        ++rowCounts[size_t(last)];
    }
    for (size_t t = 0; t < targets.size(); ++t)
        targets[t].rows.reserveRows(rowCounts[t]);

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

    // Everything is read: only now does the store change. Existing tables first, since adding
    // a table may move the others. The cells read in place are views into `bytes`, which every
    // table given rows keeps from here on; the document's own nodes go when this returns.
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
    if (mode == ReadMode::StartUp) {
        const pugi::xml_attribute name = dataSet.attribute("name");
        const QString dataSetName = name ? attributeText(name, scratch) : QString();
        store.name = isXmlName(dataSetName) ? dataSetName : QString::fromUtf8(root.name());
        const pugi::xml_attribute locale = attributeByLocalName(dataSet, "Locale");
        store.locale = locale ? attributeText(locale, scratch) : QStringLiteral("en-US");
    }
    return {};
}

bool writeDataFile(const Store& store, QIODevice& out)
{
    Emitter e(out);
    e.raw("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n<");
    e.text(store.name, Escape::None);
    e.raw(">\n  <xs:schema id=\"");
    e.text(store.name, Escape::Attribute);
    e.raw("\" xmlns=\"\" xmlns:xs=\"http://www.w3.org/2001/XMLSchema\""
          " xmlns:msdata=\"urn:schemas-microsoft-com:xml-msdata\">\n"
          "    <xs:element name=\"");
    e.text(store.name, Escape::Attribute);
    e.raw("\" msdata:IsDataSet=\"true\" msdata:Locale=\"");
    e.text(store.locale, Escape::Attribute);
    e.raw("\">\n      <xs:complexType>\n");
    if (store.tables().empty()) {
        e.raw("        <xs:choice maxOccurs=\"unbounded\" />\n");
    } else {
        e.raw("        <xs:choice maxOccurs=\"unbounded\">\n");
        for (const Table& t : store.tables()) {
            e.raw("          <xs:element name=\"");
            e.text(t.name(), Escape::Attribute);
            e.raw("\">\n            <xs:complexType>\n");
            if (t.columns().isEmpty()) {
                e.raw("              <xs:sequence />\n");
            } else {
                e.raw("              <xs:sequence>\n");
                for (const QString& c : t.columns()) {
                    e.raw("                <xs:element name=\"");
                    e.text(c, Escape::Attribute);
                    e.raw("\" type=\"xs:string\" minOccurs=\"0\" />\n");
                }
                e.raw("              </xs:sequence>\n");
            }
            e.raw("            </xs:complexType>\n          </xs:element>\n");
        }
        e.raw("        </xs:choice>\n");
    }
    e.raw("      </xs:complexType>\n    </xs:element>\n  </xs:schema>\n");

    for (const Table& t : store.tables()) {
        const TableTags tags(t);
        const int columnCount = t.columnCount();
        for (int r = 0; r < t.rowCount(); ++r) {
            bool anyValue = false;
            for (int c = 0; c < columnCount && !anyValue; ++c)
                anyValue = t.hasValue(r, c);
            if (!anyValue) {
                // A row without values is still a row.
                e.raw(tags.emptyRow);
                continue;
            }
            e.raw(tags.openRow);
            for (int c = 0; c < columnCount; ++c) {
                // A cell without a value is no element; an empty text is an empty element.
                const StoredCell& value = t.stored(r, c);
                const QByteArray* utf8 = std::get_if<QByteArray>(&value);
                const QString* text = std::get_if<QString>(&value);
                if (!utf8 && !text)
                    continue;
                if (utf8 ? utf8->isEmpty() : text->isEmpty()) {
                    e.raw(tags.emptyCell[size_t(c)]);
                    continue;
                }
                const bool blank = utf8 ? onlyXmlSpace(utf8->constData(), utf8->size())
                                        : onlyXmlSpace(reinterpret_cast<const char16_t*>(text->utf16()), text->size());
                e.raw(blank ? tags.openPreservedCell[size_t(c)] : tags.openCell[size_t(c)]);
                if (utf8)
                    e.utf8Text(*utf8);
                else
                    e.text(*text, Escape::Text);
                e.raw(tags.closeCell[size_t(c)]);
            }
            e.raw(tags.closeRow);
        }
    }
    e.raw("</");
    e.text(store.name, Escape::None);
    e.raw(">\n");
    return e.finish();
}

QByteArray writeDataFile(const Store& store)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    writeDataFile(store, buffer);
    buffer.close();
    return bytes;
}

} // namespace sigil
