#include "hashing/windows1252.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace sigil {

namespace {

// The leading run of ASCII units of in[0, n), copied as bytes to `out`; returns its length. Typed
// and pasted texts are nearly all ASCII, and a digest of a long one is mostly this copy: it is
// done a vector at a time, in the widest vectors the processor has.
#if defined(__x86_64__) && defined(__GNUC__)

__attribute__((target("avx2"))) std::size_t copyAsciiAvx2(const char16_t* in, std::size_t n, char* out)
{
    const __m256i nonAscii = _mm256_set1_epi16(static_cast<short>(0xFF80));
    std::size_t i = 0;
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

std::size_t copyAsciiSse2(const char16_t* in, std::size_t n, char* out)
{
    const __m128i nonAscii = _mm_set1_epi16(static_cast<short>(0xFF80));
    std::size_t i = 0;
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

#endif

// Unit by unit: what the vector copies leave over, and the whole copy where there are none.
std::size_t copyAsciiPlain(const char16_t* in, std::size_t n, char* out, std::size_t i)
{
    while (i < n && in[i] < 0x80) {
        out[i] = static_cast<char>(in[i]);
        ++i;
    }
    return i;
}

std::size_t copyAsciiRun(const char16_t* in, std::size_t n, char* out, AsciiCopy copy)
{
    std::size_t i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    if (copy == AsciiCopy::Avx2)
        i = copyAsciiAvx2(in, n, out);
    else if (copy == AsciiCopy::Sse2)
        i = copyAsciiSse2(in, n, out);
#else
    (void)copy;
#endif
    return copyAsciiPlain(in, n, out, i);
}

AsciiCopy fastestCopy()
{
    static const AsciiCopy copy = asciiCopies().front();
    return copy;
}

} // namespace

std::vector<AsciiCopy> asciiCopies()
{
#if defined(__x86_64__) && defined(__GNUC__)
    // SSE2 is part of every x86-64 processor.
    if (__builtin_cpu_supports("avx2"))
        return {AsciiCopy::Avx2, AsciiCopy::Sse2, AsciiCopy::Plain};
    return {AsciiCopy::Sse2, AsciiCopy::Plain};
#else
    return {AsciiCopy::Plain};
#endif
}

void toWindows1252(const char16_t* text, std::size_t length, char* out)
{
    toWindows1252(text, length, out, fastestCopy());
}

void toWindows1252(const char16_t* text, std::size_t length, char* out, AsciiCopy copy)
{
    std::size_t i = 0;
    while (i < length) {
        i += copyAsciiRun(text + i, length - i, out + i, copy);
        // Past the ASCII run, unit by unit through the table until the next ASCII unit: one byte
        // per unit, so input and output keep the same position.
        for (; i < length && text[i] >= 0x80; ++i)
            out[i] = windows1252Byte(text[i]);
    }
}

} // namespace sigil
