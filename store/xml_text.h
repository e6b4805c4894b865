#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The text of the data file's XML: checking and decoding what a file holds, and escaping what the
// writer puts out. Shared by the reader (data_file_reader.cpp) and the writer (data_file_writer.cpp).
namespace sigil::xml {

// The offset of the first byte that does not belong to a well-formed UTF-8 sequence (no
// overlong forms, no surrogates, nothing above U+10FFFF), or -1. pugixml takes any bytes, and a
// broken sequence would otherwise come back as replacement characters without a word.
qsizetype firstInvalidUtf8(const uint8_t* p, qsizetype n);

// Appends `s` to `out` as UTF-8 with its references resolved. A surrogate pair written as two
// character references is joined; a lone surrogate cannot be held in UTF-8 and becomes U+FFFD.
// Only the five predefined entities and character references are references: anything else that
// starts with '&' stays as it is.
void decodeText(std::string& out, std::string_view s);

// The same for the n bytes at s, where they stand: they become what decodeText would append, and
// the length of that is returned. A reference is never shorter than the UTF-8 it stands for, so the
// text only ever shrinks, and one pass does it.
size_t decodeInPlace(char* s, size_t n);

// The references the writer makes of nearly every reference a data file holds: &amp;, &lt;, &gt;
// and the CR's &#xD;. True for one of them at s[0] (of the n bytes there), with its character and
// its length.
bool commonReference(const char* s, size_t n, char& c, size_t& length);

// Any text that starts with the '&' at s[0], of the n bytes there, as decodeText resolves it: writes
// its UTF-8 at o (at most 4 bytes) and returns the end of that, and sets `length` to the bytes it
// took (a surrogate pair written as two references is one character; what is no reference is the
// '&' alone, one byte). The reference is read whole before anything is written, so o may be s.
char* decodeReference(const char* s, size_t n, char* o, size_t& length);

// `s` with its references resolved, as a QString; `scratch` is working space.
QString decodedString(std::string_view s, std::string& scratch);

// Whether `name` is an XML name (XML 1.0, fifth edition): the store's, the tables' and the
// columns' names come from attribute values, which may hold anything, and are written as
// element names.
bool isXmlName(const QString& name);
// The same answer for the text QString::fromUtf8(utf8), without making it when the bytes are ASCII,
// as nearly every name is: a schema may declare a million of them.
bool isXmlName(std::string_view utf8);

enum class Escape {
    None,      // element names
    Text,      // element content
    Attribute, // attribute values in double quotes
};

// How each ASCII character is written: 0 as it is, 1 as a reference in text and attributes,
// 2 as a reference in attributes only (where white space other than the blank would be
// normalised and '"' ends the value).
inline constexpr std::array<uint8_t, 128> kAsciiEscapes = [] {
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
char* reference(char* o, char16_t c);

// p[i, end) of a text of n units as UTF-8 at o, escaped for `escape`; returns the end of what it
// wrote and moves i past what it took (one unit past `end` when a pair straddles it). At most 8
// bytes per unit ("&#xFFFF;"), and a pair that straddles `end` takes 4 more.
char* encodeUtf16(const char16_t* p, qsizetype& i, qsizetype end, qsizetype n, char* o, Escape escape);

} // namespace sigil::xml
