#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Text to Windows-1252 bytes exactly as Windows converts it (WideCharToMultiByte, code page 1252,
// no flags), for systems that have no such conversion of their own. Qt-free, so that a test built
// for Windows can hold it against the system's conversion.
//
// What Windows does, and so what this does: every UTF-16 unit gives one byte, whatever stands
// around it. A character of Windows-1252 gives its byte (é 0xE9, € 0x80; the five unassigned
// U+0081, U+008D, U+008F, U+0090 and U+009D give the byte of the same value). Many others give the
// byte of a near character ("best fit": Ā and Ａ give A, Ł L, ź z, the minus sign -), and the
// rest give '?'. A surrogate pair (a character beyond U+FFFF, an emoji) gives two '?', one per
// unit, and a lone surrogate, high or low, wherever it stands, gives one '?'.
namespace sigil {

namespace windows1252 {

// The table, generated from Windows's own conversion (hashing/windows1252_table.cpp, made by
// hashing/codepage/generate.sh): the byte of unit u is kPages[kPageOf[u >> 8]][u & 0xFF].
extern const std::uint8_t kPageOf[256];
extern const unsigned char kPages[][256];

} // namespace windows1252

// The Windows-1252 byte of one UTF-16 unit.
inline char windows1252Byte(char16_t unit)
{
    return static_cast<char>(windows1252::kPages[windows1252::kPageOf[unit >> 8]][unit & 0xFF]);
}

// Converts `length` units of `text` into `out`, which has room for as many bytes; one byte per unit,
// so the text can be converted in pieces cut anywhere.
void toWindows1252(const char16_t* text, std::size_t length, char* out);

// How runs of ASCII units are copied: 32 units at a time (AVX2), 16 at a time (SSE2), or one by one.
// toWindows1252 takes the first the processor has.
enum class AsciiCopy { Avx2, Sse2, Plain };

// The ways this processor can copy, the one toWindows1252 takes first.
std::vector<AsciiCopy> asciiCopies();

// The same conversion with the ASCII runs copied the given way, which must be one of asciiCopies():
// on one processor the conversion only ever takes one way, so the tests take each of them here.
void toWindows1252(const char16_t* text, std::size_t length, char* out, AsciiCopy copy);

} // namespace sigil
