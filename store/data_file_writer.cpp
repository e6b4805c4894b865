#include "store/data_file.h"
#include "store/xml_text.h"

#include <QBuffer>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace sigil {

namespace {

using xml::encodeUtf16;
using xml::Escape;
using xml::kAsciiEscapes;
using xml::reference;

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
    // UTF-16. With `resolve`, the bytes are element content as a data file holds it (EscapedText),
    // and each reference goes out as the character it stands for would, without the text being
    // resolved first; most references are the writer's own, and come out as they went in.
    void utf8Text(const QByteArray& s, bool resolve = false) { utf8Text(s.constData(), size_t(s.size()), resolve); }
    void utf8Text(const char* p, size_t n, bool resolve = false)
    {
        size_t i = 0;
        while (i < n) {
            const size_t end = i + plainRun(p + i, n - i);
            raw(std::string_view(p + i, end - i));
            if (end == n)
                return;
            const uint8_t b = uint8_t(p[end]);
            i = end + 1;
            if (resolve && b == '&') {
                // At most 4 bytes are written; the room of a whole block keeps the compiler from taking
                // the run scan's 16-byte reads (never made on so short a text) for reads past its end.
                char character[16];
                size_t length = 0;
                if (xml::commonReference(p + end, n - end, character[0], length))
                    escaped(char16_t(uint8_t(character[0])));
                else
                    utf8Text(character, size_t(xml::decodeReference(p + end, n - end, character, length) - character));
                i = end + length;
            } else if (b < 0x80) {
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
constexpr bool isXmlSpace(char16_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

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

// The same for an EscapedText, as the text it stands for: resolved only when it begins with a blank
// or a reference, which the text of nearly no value does.
bool escapedBlank(const QByteArray& s)
{
    if (!s.isEmpty() && s[0] != '&' && !isXmlSpace(char16_t(s[0])))
        return false;
    std::string resolved;
    xml::decodeText(resolved, std::string_view(s.constData(), size_t(s.size())));
    return !resolved.empty() && onlyXmlSpace(resolved.data(), qsizetype(resolved.size()));
}

} // namespace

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
                // UTF-8 bytes, with their references resolved or (escaped) as the file wrote them.
                const auto* escaped = std::get_if<EscapedText>(&value);
                const QByteArray* utf8 = escaped ? &escaped->bytes : std::get_if<QByteArray>(&value);
                const QString* text = std::get_if<QString>(&value);
                if (!utf8 && !text)
                    continue;
                if (utf8 ? utf8->isEmpty() : text->isEmpty()) {
                    e.raw(tags.emptyCell[size_t(c)]);
                    continue;
                }
                const bool blank = escaped ? escapedBlank(*utf8)
                                   : utf8
                                       ? onlyXmlSpace(utf8->constData(), utf8->size())
                                       : onlyXmlSpace(reinterpret_cast<const char16_t*>(text->utf16()), text->size());
                e.raw(blank ? tags.openPreservedCell[size_t(c)] : tags.openCell[size_t(c)]);
                if (utf8)
                    e.utf8Text(*utf8, escaped != nullptr);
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
