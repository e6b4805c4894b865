// Built and run on Windows only (tests/CMakeLists.txt registers it there): the system's own
// conversion to the ANSI code page, as the program uses it on Windows, against the table that stands
// in for it elsewhere (toWindows1252), for every UTF-16 unit, every surrogate pair and lone
// surrogates. Where they agree, a text has the same bytes, and so the same digests, on every system.
// Run it under a Western-European code page (under Wine: LANG=en_US.UTF-8).

#include "hashing/windows1252.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string unitsText(const std::vector<char16_t>& units)
{
    std::string text;
    for (const char16_t unit : units) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "U+%04X", unsigned(unit));
        if (!text.empty())
            text += ' ';
        text += hex;
    }
    return text;
}

// What the program gets on Windows: WideCharToMultiByte with the ANSI code page and no flags.
std::string systemBytes(const std::vector<char16_t>& units)
{
    std::string bytes(units.size() * 4, '\0');
    const int written =
        WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<const wchar_t*>(units.data()), static_cast<int>(units.size()),
                            bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr);
    bytes.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    return bytes;
}

std::string tableBytes(const std::vector<char16_t>& units)
{
    std::string bytes(units.size(), '\0');
    sigil::toWindows1252(units.data(), units.size(), bytes.data());
    return bytes;
}

// The system's bytes against the table's; on a difference, the first one, with the units around it.
::testing::AssertionResult sameBytes(const std::vector<char16_t>& units)
{
    const std::string system = systemBytes(units);
    const std::string table = tableBytes(units);
    if (system == table)
        return ::testing::AssertionSuccess();
    if (system.size() != units.size())
        return ::testing::AssertionFailure()
               << units.size() << " units give " << system.size()
               << " bytes on this system, the table one byte per unit; the first units: "
               << unitsText({units.begin(), units.begin() + std::min<std::size_t>(units.size(), 8)});
    std::size_t at = 0;
    while (system[at] == table[at])
        ++at;
    const std::size_t from = at < 3 ? 0 : at - 3;
    const std::size_t to = std::min(units.size(), at + 4);
    char bytes[64];
    std::snprintf(bytes, sizeof bytes, "0x%02X on this system, 0x%02X by the table",
                  unsigned(static_cast<unsigned char>(system[at])), unsigned(static_cast<unsigned char>(table[at])));
    return ::testing::AssertionFailure() << "unit " << at << " of " << units.size() << " gives " << bytes << " (units "
                                         << from << " to " << to - 1 << ": "
                                         << unitsText({units.begin() + std::ptrdiff_t(from),
                                                       units.begin() + std::ptrdiff_t(to)})
                                         << ")";
}

} // namespace

TEST(CodePageOnWindows, TheSystemCodePageIsWindows1252)
{
    // The table is Windows-1252's; another code page gives other bytes by design.
    ASSERT_EQ(GetACP(), 1252u) << "run this test under a Western-European locale (under Wine: LANG=en_US.UTF-8)";
}

TEST(CodePageOnWindows, EveryUnitAloneAndBetweenLetters)
{
    for (unsigned unit = 0; unit <= 0xFFFF; ++unit) {
        const char16_t c = static_cast<char16_t>(unit);
        ASSERT_TRUE(sameBytes({c}));
        ASSERT_TRUE(sameBytes({u'A', c, u'z'}));
    }
}

TEST(CodePageOnWindows, EverySurrogatePair)
{
    for (unsigned high = 0xD800; high <= 0xDBFF; ++high)
        for (unsigned low = 0xDC00; low <= 0xDFFF; ++low)
            ASSERT_TRUE(sameBytes({static_cast<char16_t>(high), static_cast<char16_t>(low)}));
}

TEST(CodePageOnWindows, LoneSurrogates)
{
    const char16_t hi = 0xD83D, lo = 0xDE00;
    const std::vector<std::vector<char16_t>> cases{
        {hi},
        {lo},
        {u'a', hi},
        {hi, u'a'},
        {hi, 0x00E9},
        {hi, hi},
        {hi, hi, lo},
        {hi, lo, lo},
        {lo, hi},
        {lo, u'a'},
        {u'a', lo},
        {lo, lo},
        {0x20AC, lo},
        {hi, 0x0100},
        {u'x', hi, u'y'},
        {lo, hi, lo, hi},
        {0xDBFF, 0xDC00, 0xDC00, 0xDBFF},
    };
    for (const std::vector<char16_t>& units : cases)
        EXPECT_TRUE(sameBytes(units));
}

// A long text in one call, as a pasted text is converted: units drawn at random, surrogates often,
// between ASCII runs of every length, so that the table's vector copy of ASCII hands over anywhere.
TEST(CodePageOnWindows, LongMixedText)
{
    std::vector<char16_t> units;
    uint32_t state = 20261214;
    for (int i = 0; i < 100000; ++i) {
        state = state * 1664525u + 1013904223u;
        const unsigned draw = state >> 16;
        units.insert(units.end(), i % 70, u'k');
        units.push_back(static_cast<char16_t>((state & 0x300) == 0 ? 0xD800 + (draw & 0x7FF) : draw));
    }
    EXPECT_TRUE(sameBytes(units));
}
