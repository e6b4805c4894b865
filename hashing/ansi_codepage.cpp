#include "hashing/ansi_codepage.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace sigil {

#ifdef Q_OS_WIN

QByteArray toAnsiBytes(QStringView text)
{
    if (text.isEmpty())
        return {};
    // The system's own conversion, so digests match what any other ANSI program on this machine computes.
    const auto* wide = reinterpret_cast<const wchar_t*>(text.utf16());
    const int wideLength = static_cast<int>(text.size());
    const int needed = WideCharToMultiByte(CP_ACP, 0, wide, wideLength, nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        return {};
    QByteArray bytes(needed, Qt::Uninitialized);
    const int written = WideCharToMultiByte(CP_ACP, 0, wide, wideLength, bytes.data(), needed, nullptr, nullptr);
    bytes.truncate(written > 0 ? written : 0);
    return bytes;
}

#else

namespace {

// Byte for a code point above U+00FF, or '?' when Windows-1252 has no place for it.
char highCodePointByte(char16_t c)
{
    switch (c) {
    case 0x20AC: return '\x80'; // €
    case 0x201A: return '\x82'; // ‚
    case 0x0192: return '\x83'; // ƒ
    case 0x201E: return '\x84'; // „
    case 0x2026: return '\x85'; // …
    case 0x2020: return '\x86'; // †
    case 0x2021: return '\x87'; // ‡
    case 0x02C6: return '\x88'; // ˆ
    case 0x2030: return '\x89'; // ‰
    case 0x0160: return '\x8A'; // Š
    case 0x2039: return '\x8B'; // ‹
    case 0x0152: return '\x8C'; // Œ
    case 0x017D: return '\x8E'; // Ž
    case 0x2018: return '\x91'; // ‘
    case 0x2019: return '\x92'; // ’
    case 0x201C: return '\x93'; // “
    case 0x201D: return '\x94'; // ”
    case 0x2022: return '\x95'; // •
    case 0x2013: return '\x96'; // –
    case 0x2014: return '\x97'; // —
    case 0x02DC: return '\x98'; // ˜
    case 0x2122: return '\x99'; // ™
    case 0x0161: return '\x9A'; // š
    case 0x203A: return '\x9B'; // ›
    case 0x0153: return '\x9C'; // œ
    case 0x017E: return '\x9E'; // ž
    case 0x0178: return '\x9F'; // Ÿ
    default: return '?';
    }
}

// Windows maps the five holes of the 0x80-0x9F block straight through, so every byte value has a
// character that produces it; the other C1 controls are taken by printable characters.
bool isPassThroughC1(char16_t c)
{
    return c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D;
}

} // namespace

// Windows-1252 stands in for the ANSI code page. The whole text is converted on every OK, and it
// may be many megabytes of mostly ASCII, so ASCII runs are copied by a tight inner loop and only
// the rest goes through the table.
QByteArray toAnsiBytes(QStringView text)
{
    const qsizetype length = text.size();
    // Every UTF-16 unit gives at most one byte (a surrogate pair gives one for two units).
    QByteArray bytes(length, Qt::Uninitialized);
    const char16_t* in = text.utf16();
    char* out = bytes.data();
    qsizetype written = 0;
    qsizetype i = 0;
    while (i < length) {
        while (i < length && in[i] < 0x80)
            out[written++] = static_cast<char>(in[i++]);
        if (i == length)
            break;

        const char16_t c = in[i++];
        if (c >= 0xA0 && c <= 0xFF) {
            out[written++] = static_cast<char>(c);
        } else if (c < 0xA0) {
            out[written++] = isPassThroughC1(c) ? static_cast<char>(c) : '?';
        } else if (QChar::isHighSurrogate(c)) {
            // A character beyond the BMP is one code point and so one '?'; a high surrogate with
            // no low one after it is a code point of its own and gets its own '?'.
            if (i < length && QChar::isLowSurrogate(in[i]))
                ++i;
            out[written++] = '?';
        } else {
            // Unpaired low surrogates land here too and, like any unmapped character, give '?'.
            out[written++] = highCodePointByte(c);
        }
    }
    bytes.truncate(written);
    return bytes;
}

#endif

} // namespace sigil
