#include "store/xml_text.h"

#include <QList>

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sigil::xml {

namespace {

char* writeUtf8(char* o, uint32_t cp)
{
    if (cp < 0x80) {
        *o++ = char(cp);
    } else if (cp < 0x800) {
        *o++ = char(0xC0 | (cp >> 6));
        *o++ = char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *o++ = char(0xE0 | (cp >> 12));
        *o++ = char(0x80 | ((cp >> 6) & 0x3F));
        *o++ = char(0x80 | (cp & 0x3F));
    } else {
        *o++ = char(0xF0 | (cp >> 18));
        *o++ = char(0x80 | ((cp >> 12) & 0x3F));
        *o++ = char(0x80 | ((cp >> 6) & 0x3F));
        *o++ = char(0x80 | (cp & 0x3F));
    }
    return o;
}

// Parses the reference that starts with the '&' at s[0]: its code point and its length up to
// and including ';'. False for anything that is not one of the five predefined entities or a
// character reference; the caller keeps such text literally, as pugixml would.
bool parseReference(std::string_view s, uint32_t& cp, size_t& length)
{
    // No reference is longer than 13 bytes: look no further for its end.
    const size_t semicolon = s.substr(0, 13).find(';', 1);
    if (semicolon == std::string_view::npos)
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

// The character of a numeric reference once its surrogate half, if it is one, is dealt with: a high
// half that a reference to a low half follows in `rest` makes one character of the two, and
// `consumed` is set to that second reference's length; a half alone gives U+FFFD.
uint32_t joinSurrogates(uint32_t cp, std::string_view rest, size_t& consumed)
{
    consumed = 0;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
        uint32_t low = 0;
        size_t lowLength = 0;
        if (!rest.empty() && rest[0] == '&' && parseReference(rest, low, lowLength) && low >= 0xDC00 && low <= 0xDFFF) {
            consumed = lowLength;
            return 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        return 0xFFFD;
    }
    if (cp >= 0xDC00 && cp <= 0xDFFF)
        return 0xFFFD;
    return cp;
}

} // namespace

qsizetype firstInvalidUtf8(const uint8_t* p, qsizetype n)
{
    qsizetype i = 0;
    while (i < n) {
        // Data files are mostly ASCII: skip it 64 bytes at a time, then sixteen (32, without SSE2), then
        // eight.
#if defined(__SSE2__)
        while (i + 64 <= n) {
            const auto* v = reinterpret_cast<const __m128i*>(p + i);
            const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(v), _mm_loadu_si128(v + 1)),
                                             _mm_or_si128(_mm_loadu_si128(v + 2), _mm_loadu_si128(v + 3)));
            if (_mm_movemask_epi8(any) != 0)
                break;
            i += 64;
        }
        while (i + 16 <= n) {
            const int high = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
            if (high != 0) {
                i += std::countr_zero(unsigned(high));
                break;
            }
            i += 16;
        }
#else
        while (i + 32 <= n) {
            uint64_t words[4];
            std::memcpy(words, p + i, sizeof words);
            if ((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ULL)
                break;
            i += 32;
        }
#endif
        while (i + 8 <= n) {
            uint64_t word;
            std::memcpy(&word, p + i, sizeof word);
            if (const uint64_t high = word & 0x8080808080808080ULL) {
                // Straight to the first byte that is not ASCII (the lowest in memory is the lowest
                // in the word).
                if constexpr (std::endian::native == std::endian::little)
                    i += std::countr_zero(high) / 8;
                break;
            }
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
        char bytes[4];
        size_t length = 0;
        out.append(bytes, size_t(decodeReference(s.data() + amp, s.size() - amp, bytes, length) - bytes));
        i = amp + length;
    }
}

bool commonReference(const char* s, size_t n, char& c, size_t& length)
{
    if (n >= 5 && s[1] == 'a' && s[2] == 'm' && s[3] == 'p' && s[4] == ';') {
        c = '&';
        length = 5;
    } else if (n >= 4 && (s[1] == 'l' || s[1] == 'g') && s[2] == 't' && s[3] == ';') {
        c = s[1] == 'l' ? '<' : '>';
        length = 4;
    } else if (n >= 5 && s[1] == '#' && s[2] == 'x' && s[3] == 'D' && s[4] == ';') {
        c = '\r';
        length = 5;
    } else {
        return false;
    }
    return true;
}

char* decodeReference(const char* s, size_t n, char* o, size_t& length)
{
    uint32_t cp = 0;
    if (!parseReference(std::string_view(s, n), cp, length)) {
        length = 1;
        *o++ = '&';
        return o;
    }
    size_t second = 0;
    cp = joinSurrogates(cp, std::string_view(s + length, n - length), second);
    length += second;
    return writeUtf8(o, cp);
}

size_t decodeInPlace(char* s, size_t n)
{
    const char* amp = static_cast<const char*>(std::memchr(s, '&', n));
    if (!amp)
        return n;
    // Everything before the first reference stays where it is; from there on, o (where the text
    // goes) never passes i (what is read next).
    size_t i = size_t(amp - s);
    char* o = s + i;
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    constexpr uint64_t kAmpersands = kOnes * uint8_t('&');
    while (i < n) {
        // s[i] is '&'.
        char c = 0;
        size_t length = 0;
        if (commonReference(s + i, n - i, c, length))
            *o++ = c;
        else
            // The whole reference is read before its character is written over its first bytes.
            o = decodeReference(s + i, n - i, o, length);
        i += length;
        // The text up to the next reference moves down, sixteen bytes at a time, then eight, while
        // none holds an '&'. Each block is read before it is written, and the write never reaches
        // past it.
#if defined(__SSE2__)
        const __m128i ampersands = _mm_set1_epi8('&');
        while (i + 16 <= n) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            const unsigned found = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(block, ampersands)));
            if (found == 0) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o), block);
                o += 16;
                i += 16;
                continue;
            }
            // The block holds the next reference at `at`. Once the text has moved down by sixteen
            // bytes or more, the whole block may be written: what lies past the text moved lands
            // below the reference, where the text that follows will be written over it. Nearly
            // every text of references has moved that far after its first few.
            const size_t at = size_t(std::countr_zero(found));
            if (size_t(s + i - o) >= 16)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o), block);
            else
                std::memmove(o, s + i, at);
            o += at;
            i += at;
            break;
        }
        if (i < n && s[i] == '&')
            continue;
#endif
        while (i + 8 <= n) {
            uint64_t word;
            std::memcpy(&word, s + i, 8);
            const uint64_t x = word ^ kAmpersands;
            if ((x - kOnes) & ~x & (kOnes << 7))
                break;
            std::memcpy(o, &word, 8);
            o += 8;
            i += 8;
        }
        while (i < n && s[i] != '&')
            *o++ = s[i++];
    }
    return size_t(o - s);
}

QString decodedString(std::string_view s, std::string& scratch)
{
    if (s.find('&') == std::string_view::npos)
        return QString::fromUtf8(s.data(), qsizetype(s.size()));
    scratch.clear();
    decodeText(scratch, s);
    return QString::fromUtf8(scratch.data(), qsizetype(scratch.size()));
}

bool isXmlName(const QString& name)
{
    if (name.isEmpty())
        return false;
    bool first = true;
    // Taken as whole code points, so that a character beyond U+FFFF is tested once against the
    // last range and not as two surrogates, which no range admits.
    for (const char32_t c : name.toUcs4()) {
        const auto in = [c](char32_t low, char32_t high) { return c >= low && c <= high; };
        const bool start = c == ':' || c == '_' || in('A', 'Z') || in('a', 'z') || in(0xC0, 0xD6) || in(0xD8, 0xF6)
                           || in(0xF8, 0x2FF) || in(0x370, 0x37D) || in(0x37F, 0x1FFF) || in(0x200C, 0x200D)
                           || in(0x2070, 0x218F) || in(0x2C00, 0x2FEF) || in(0x3001, 0xD7FF) || in(0xF900, 0xFDCF)
                           || in(0xFDF0, 0xFFFD) || in(0x10000, 0xEFFFF);
        const bool inner = c == '-' || c == '.' || in('0', '9') || c == 0xB7 || in(0x300, 0x36F) || in(0x203F, 0x2040);
        // Digits, hyphens and the other inner characters count only after the first: a1 passes, 1a
        // does not.
        if (!start && (first || !inner))
            return false;
        first = false;
    }
    return true;
}

bool isXmlName(std::string_view utf8)
{
    if (utf8.empty())
        return false;
    bool first = true;
    for (const char c : utf8) {
        // The first non-ASCII byte hands the whole name to the QString overload. An ASCII
        // character refused before that point would be refused there too, so the answers agree.
        if (uint8_t(c) >= 0x80)
            return isXmlName(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
        const bool start = c == ':' || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const bool inner = c == '-' || c == '.' || (c >= '0' && c <= '9');
        if (!start && (first || !inner))
            return false;
        first = false;
    }
    return true;
}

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
        // Leading zeros are dropped, but the last digit is always written: 0x0D gives &#xD; and 0
        // gives &#x0;.
        if (digit != 0 || started || shift == 0) {
            *o++ = kHex[digit];
            started = true;
        }
    }
    *o++ = ';';
    return o;
}

char* encodeUtf16(const char16_t* p, qsizetype& i, qsizetype end, qsizetype n, char* o, Escape escape)
{
    while (i < end) {
        const char16_t c = p[i++];
        if (c < 0x80) {
            const uint8_t kind = kAsciiEscapes[c];
            // A tab, kind 2, stays a tab in element content and becomes &#x9; in an attribute.
            if (kind == 0 || escape == Escape::None || (kind == 2 && escape == Escape::Text))
                *o++ = char(c);
            else
                o = reference(o, c);
        } else if (c < 0x800) {
            *o++ = char(0xC0 | (c >> 6));
            *o++ = char(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // Looks ahead up to n, not end, so a pair cut by a chunk boundary is still joined. The
            // caller must go on from the updated i, or the low half would be written again as a
            // lone surrogate.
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

} // namespace sigil::xml
