#include "hashing/ansi_codepage.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>
#elif defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace sigil {

#ifdef Q_OS_WIN

qsizetype toAnsiBytes(QStringView text, char* out)
{
    if (text.isEmpty())
        return 0;
    const auto* wide = reinterpret_cast<const wchar_t*>(text.utf16());
    const int wideLength = static_cast<int>(text.size());
    const int written = WideCharToMultiByte(CP_ACP, 0, wide, wideLength, out,
                                            static_cast<int>(text.size() * kMaxAnsiBytesPerUnit), nullptr, nullptr);
    return written > 0 ? written : 0;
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
bool isPassThroughC1(char16_t c) { return c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D; }

// The leading run of ASCII units of in[0, n), copied as bytes to `out`; returns its length. Typed
// and pasted texts are nearly all ASCII, and a digest of a long one is mostly this copy: it is
// done a vector at a time, in the widest vectors the processor has.
#if defined(__x86_64__) && defined(__GNUC__)

__attribute__((target("avx2"))) qsizetype copyAsciiAvx2(const char16_t* in, qsizetype n, char* out)
{
    const __m256i nonAscii = _mm256_set1_epi16(static_cast<short>(0xFF80));
    qsizetype i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i + 16));
        if (!_mm256_testz_si256(_mm256_or_si256(a, b), nonAscii))
            break;
        // The pack works within each 128-bit lane; the permute puts the lanes back in order.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), packed);
    }
    return i;
}

qsizetype copyAsciiSse2(const char16_t* in, qsizetype n, char* out)
{
    const __m128i nonAscii = _mm_set1_epi16(static_cast<short>(0xFF80));
    qsizetype i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 8));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(_mm_or_si128(a, b), nonAscii), _mm_setzero_si128()))
            != 0xFFFF)
            break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, b));
    }
    return i;
}

qsizetype copyAsciiRun(const char16_t* in, qsizetype n, char* out)
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    qsizetype i = avx2 ? copyAsciiAvx2(in, n, out) : copyAsciiSse2(in, n, out);
    while (i < n && in[i] < 0x80) {
        out[i] = static_cast<char>(in[i]);
        ++i;
    }
    return i;
}

#else

qsizetype copyAsciiRun(const char16_t* in, qsizetype n, char* out)
{
    qsizetype i = 0;
    while (i < n && in[i] < 0x80) {
        out[i] = static_cast<char>(in[i]);
        ++i;
    }
    return i;
}

#endif

} // namespace

// Windows-1252 stands in for the ANSI code page.
qsizetype toAnsiBytes(QStringView text, char* out)
{
    const qsizetype length = text.size();
    const char16_t* in = text.utf16();
    qsizetype written = 0;
    qsizetype i = 0;
    while (i < length) {
        // Up to here every unit has given one byte, so input and output advance together.
        const qsizetype run = copyAsciiRun(in + i, length - i, out + written);
        i += run;
        written += run;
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
    return written;
}

#endif

QByteArray toAnsiBytes(QStringView text)
{
    QByteArray bytes(text.size() * kMaxAnsiBytesPerUnit, Qt::Uninitialized);
    bytes.truncate(toAnsiBytes(text, bytes.data()));
    return bytes;
}

} // namespace sigil
