// Asks Windows how it converts text to the Windows-1252 code page, the ANSI code page of a
// Western-European system, and writes what it answers as the C++ source of the table the program
// uses where the system has no such conversion (hashing/windows1252_table.cpp).
//
// A Windows program, built by hashing/codepage/generate.sh with the mingw-w64 cross compiler and run
// under Wine (or on Windows). It converts with WideCharToMultiByte and no flags, as the program does
// on Windows, and stops with a message on standard error, writing nothing, if any of its checks
// fails:
//  - the system's ANSI code page is 1252, and converting with CP_ACP gives the same bytes as 1252;
//  - every UTF-16 unit, 0x0000 to 0xFFFF, gives exactly one byte, the same alone as between two
//    letters (so a unit's byte does not depend on what stands around it);
//  - every surrogate pair (all 1,048,576 of them) gives two bytes, those of its two halves alone;
//  - lone surrogates (high or low, at the start, at the end, before or after a letter, an accented
//    letter or another surrogate) give the byte of each unit alone;
//  - a long text of units drawn at random gives the bytes of its units one after the other.
// Usage (under Wine): probe.exe > windows1252_table.cpp

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr UINT kCodePage = 1252;

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "probe: %s\n", what.c_str());
    std::exit(1);
}

std::string hex(unsigned value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

std::string unitsText(const std::vector<wchar_t>& units)
{
    std::string text;
    for (const wchar_t unit : units)
        text += (text.empty() ? "U+" : " U+") + hex(static_cast<unsigned>(unit), 4);
    return text;
}

// The bytes Windows gives for `units`, converted in one call as the program converts a text.
std::string convert(UINT codePage, const std::vector<wchar_t>& units)
{
    if (units.empty())
        return {};
    std::string bytes(units.size() * 4, '\0');
    const int written = WideCharToMultiByte(codePage, 0, units.data(), static_cast<int>(units.size()), bytes.data(),
                                            static_cast<int>(bytes.size()), nullptr, nullptr);
    if (written <= 0)
        fail("WideCharToMultiByte failed for " + unitsText(units) + " (error " + std::to_string(GetLastError()) + ")");
    bytes.resize(static_cast<size_t>(written));
    return bytes;
}

// The bytes the table below gives for `units`: one byte per unit, whatever stands around it.
std::string fromTable(const std::vector<unsigned char>& table, const std::vector<wchar_t>& units)
{
    std::string bytes;
    for (const wchar_t unit : units)
        bytes += static_cast<char>(table[static_cast<uint16_t>(unit)]);
    return bytes;
}

void expectTableHolds(const std::vector<unsigned char>& table, const std::vector<wchar_t>& units)
{
    for (const UINT codePage : {kCodePage, static_cast<UINT>(CP_ACP)}) {
        const std::string bytes = convert(codePage, units);
        if (bytes != fromTable(table, units)) {
            std::string got;
            for (const char byte : bytes)
                got += hex(static_cast<unsigned char>(byte), 2) + ' ';
            fail("code page " + std::to_string(codePage) + " gives " + got + "for " + unitsText(units)
                 + ", not the bytes of its units one by one");
        }
    }
}

// Wine's version when the probe runs under Wine, for the header of the generated file.
std::string systemName()
{
    using WineVersion = const char* (*)();
    if (const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll")) {
        if (const FARPROC proc = GetProcAddress(ntdll, "wine_get_version")) {
            WineVersion version;
            static_assert(sizeof version == sizeof proc);
            std::memcpy(&version, &proc, sizeof version);
            return std::string("Wine ") + version();
        }
    }
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    GetVersionExW(&info);
#pragma GCC diagnostic pop
    return "Windows " + std::to_string(info.dwMajorVersion) + '.' + std::to_string(info.dwMinorVersion) + '.'
           + std::to_string(info.dwBuildNumber);
}

// A count with a comma between thousands, as the comment of the generated file writes numbers.
std::string grouped(unsigned count)
{
    if (count < 1000)
        return std::to_string(count);
    char last[8];
    std::snprintf(last, sizeof last, "%03u", count % 1000);
    return grouped(count / 1000) + ',' + last;
}

bool isSurrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

} // namespace

int main()
{
    if (GetACP() != kCodePage)
        fail("the system's ANSI code page is " + std::to_string(GetACP())
             + ", not 1252: run under a Western-European locale (under Wine: LANG=en_US.UTF-8)");

    // Every unit alone. A surrogate alone is a lone surrogate at the start and at the end of a text.
    std::vector<unsigned char> table(0x10000);
    for (unsigned unit = 0; unit <= 0xFFFF; ++unit) {
        const std::vector<wchar_t> units{static_cast<wchar_t>(unit)};
        const std::string bytes = convert(kCodePage, units);
        if (bytes.size() != 1)
            fail(unitsText(units) + " gives " + std::to_string(bytes.size()) + " bytes, not one");
        table[unit] = static_cast<unsigned char>(bytes[0]);
    }

    // The same byte between two letters, and through CP_ACP.
    for (unsigned unit = 0; unit <= 0xFFFF; ++unit)
        expectTableHolds(table, {L'A', static_cast<wchar_t>(unit), L'z'});

    // Every surrogate pair: a character beyond the Basic Multilingual Plane is two units and gives
    // two bytes.
    for (unsigned high = 0xD800; high <= 0xDBFF; ++high)
        for (unsigned low = 0xDC00; low <= 0xDFFF; ++low)
            expectTableHolds(table, {static_cast<wchar_t>(high), static_cast<wchar_t>(low)});

    // Lone surrogates in every position, and pairs beside them.
    const wchar_t hi = 0xD83D, lo = 0xDE00, hi2 = 0xDBFF, lo2 = 0xDC00;
    const std::vector<std::vector<wchar_t>> loneCases{
        {L'a', hi},   {hi, L'a'},           {hi, 0x00E9},     {hi, hi},
        {hi, hi, lo}, {hi, lo, lo},         {lo, hi},         {lo, L'a'},
        {L'a', lo},   {0x00E9, lo},         {lo, lo},         {hi2, L' ', lo2},
        {hi, 0x20AC}, {L'a', hi, lo, L'b'}, {lo, hi, lo, hi}, {hi, hi2, lo2, lo2},
    };
    for (const std::vector<wchar_t>& units : loneCases)
        expectTableHolds(table, units);

    // A long text of units drawn at random, surrogates twice as often as the rest, in one call.
    std::vector<wchar_t> mixed;
    uint32_t state = 12345;
    for (int i = 0; i < 200000; ++i) {
        state = state * 1664525u + 1013904223u;
        const unsigned draw = state >> 16;
        mixed.push_back(static_cast<wchar_t>((state & 0x100) != 0 ? 0xD800 + (draw & 0x7FF) : draw));
    }
    expectTableHolds(table, mixed);

    // The table in two levels: a page of 256 bytes for each high byte of a unit, the pages that are
    // alike stored once.
    std::vector<std::string> pages;
    std::map<std::string, unsigned> pageNumber;
    std::vector<unsigned> pageOf(256);
    for (unsigned block = 0; block < 256; ++block) {
        const std::string page(reinterpret_cast<const char*>(table.data() + block * 256), 256);
        const auto [it, added] = pageNumber.emplace(page, static_cast<unsigned>(pages.size()));
        if (added)
            pages.push_back(page);
        pageOf[block] = it->second;
    }

    unsigned exact = 0, nearest = 0, unmapped = 0;
    for (unsigned unit = 0; unit <= 0xFFFF; ++unit) {
        const unsigned char value = table[unit];
        wchar_t character = 0;
        const char source = static_cast<char>(value);
        MultiByteToWideChar(kCodePage, 0, &source, 1, &character, 1);
        if (static_cast<unsigned>(character) == unit)
            ++exact;
        else if (value == '?' && !isSurrogate(unit))
            ++unmapped;
        else if (value != '?')
            ++nearest;
    }

    _setmode(_fileno(stdout), _O_BINARY);
    std::string out;
    out += "// Generated by hashing/codepage/generate.sh: do not edit.\n";
    out += "// It ran hashing/codepage/probe.cpp under " + systemName() + " (ANSI code page 1252), which asked\n";
    out +=
        "// WideCharToMultiByte (code page 1252 and CP_ACP, no flags) for the bytes of every UTF-16 unit, of every\n";
    out += "// surrogate pair, of lone surrogates and of a long random text, and wrote down what it answered.\n";
    out += "//\n";
    out += "// Of the 65,536 units, " + std::to_string(exact) + " give the byte that stands for them, "
           + std::to_string(nearest) + " the byte of a near character\n";
    out += "// (a letter without its accent, the plain form of a fullwidth or symbol character), and the other "
           + grouped(unmapped) + "\n";
    out +=
        "// and the 2,048 surrogates give '?'. Every unit gives one byte, whatever stands around it, so a surrogate\n";
    out += "// pair gives two.\n";
    out += "\n#include \"hashing/windows1252.h\"\n\nnamespace sigil::windows1252 {\n\n";
    out += "// The page of kPages that holds the bytes of the units whose high byte is the index.\n";
    out += "const std::uint8_t kPageOf[256] = {\n";
    for (unsigned block = 0; block < 256; ++block)
        out += std::to_string(pageOf[block]) + (block % 32 == 31 ? ",\n" : ", ");
    out += "};\n\n";
    out += "// The byte of each unit, by its low byte; " + std::to_string(pages.size()) + " pages.\n";
    out += "const unsigned char kPages[" + std::to_string(pages.size()) + "][256] = {\n";
    for (size_t p = 0; p < pages.size(); ++p) {
        unsigned first = 0;
        while (pageOf[first] != p)
            ++first;
        out += "    // page " + std::to_string(p) + ", first used for U+" + hex(first, 2) + "00\n    {\n";
        for (unsigned column = 0; column < 256; ++column)
            out += (column % 16 == 0 ? "        " : "") + std::string("0x")
                   + hex(static_cast<unsigned char>(pages[p][column]), 2) + (column % 16 == 15 ? ",\n" : ", ");
        out += "    },\n";
    }
    out += "};\n\n} // namespace sigil::windows1252\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
