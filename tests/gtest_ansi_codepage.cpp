// The conversion of a text to the bytes of the ANSI code page, which every digest is taken over:
// Windows-1252 as Windows converts to it, on every system. Each table runs through the program's
// conversion (on Windows the system's own) and through the Windows-1252 conversion with every way of
// copying ASCII runs that this processor has (AVX2, SSE2, one unit at a time): the program only ever
// takes the fastest of them, and the others run on other processors. A long text is converted a
// vector at a time and digested piece by piece; neither may change a byte.
#include "hashing/ansi_codepage.h"
#include "hashing/digests.h"
#include "hashing/windows1252.h"
#include "support/known_text.h"
#include "support/printing.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <array>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using sigil::Digest;
using sigil::toAnsiBytes;

constexpr std::array kAllDigests{Digest::Md5, Digest::Sha1, Digest::Sha256, Digest::Sha384, Digest::Sha512};

// A way a text is converted: the program's own (no copy named), or Windows-1252 with the ASCII runs
// copied one given way.
struct Way {
    std::string name;
    std::optional<sigil::AsciiCopy> copy;
};

void PrintTo(const Way& way, std::ostream* os) { *os << way.name; }

std::vector<Way> ways()
{
    std::vector<Way> all{{"program", std::nullopt}};
    for (const sigil::AsciiCopy copy : sigil::asciiCopies()) {
        switch (copy) {
        case sigil::AsciiCopy::Avx2: all.push_back({"avx2", copy}); break;
        case sigil::AsciiCopy::Sse2: all.push_back({"sse2", copy}); break;
        case sigil::AsciiCopy::Plain: all.push_back({"plain", copy}); break;
        }
    }
    return all;
}

QByteArray convert(QStringView text, const Way& way)
{
    if (!way.copy)
        return toAnsiBytes(text);
    QByteArray bytes(text.size(), Qt::Uninitialized);
    sigil::toWindows1252(text.utf16(), static_cast<std::size_t>(text.size()), bytes.data(), *way.copy);
    return bytes;
}

std::string wayName(const testing::TestParamInfo<Way>& info) { return info.param.name; }

// The tables below take every way this processor has: always the plain copy, and on x86-64 SSE2,
// which every such processor has, so that no way is left out of them unseen.
TEST(AnsiCodePage, EveryWayOfCopyingIsTaken)
{
    const std::vector<sigil::AsciiCopy> copies = sigil::asciiCopies();
    EXPECT_NE(std::find(copies.begin(), copies.end(), sigil::AsciiCopy::Plain), copies.end());
#if defined(__x86_64__)
    EXPECT_NE(std::find(copies.begin(), copies.end(), sigil::AsciiCopy::Sse2), copies.end());
#endif
}

class AnsiCodePageWay : public testing::TestWithParam<Way> {
protected:
    QByteArray convert(QStringView text) const { return ::convert(text, GetParam()); }
};

// Windows-1252 read the other way, byte to character, for 0x80-0x9F; written out here independently
// of the encoder. The five unassigned bytes read as the C1 control of the same value.
constexpr std::array<char16_t, 32> kC1Block{0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                            0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char16_t characterForByte(int byte)
{
    return byte >= 0x80 && byte <= 0x9F ? kC1Block[static_cast<std::size_t>(byte - 0x80)] : static_cast<char16_t>(byte);
}

TEST_P(AnsiCodePageWay, EveryByteValueIsReachable)
{
    QString all;
    QByteArray expected;
    for (int byte = 0; byte < 256; ++byte) {
        SCOPED_TRACE("byte " + std::to_string(byte));
        const char16_t c = characterForByte(byte);
        EXPECT_EQ(convert(QStringView(&c, 1)), QByteArray(1, static_cast<char>(byte)));
        all += QChar(c);
        expected += static_cast<char>(byte);
    }
    // All of them in one text, which also runs the ASCII stretch into the rest.
    EXPECT_EQ(convert(all), expected);
}

struct Conversion {
    const char* label;
    QString text;
    QByteArray bytes;
};

void PrintTo(const Conversion& c, std::ostream* os) { *os << c.label; }

const QString kLongAscii(3000, QLatin1Char('x'));
const QString kHigh(QChar(0xD83D)); // the first half of U+1F600
const QString kLow(QChar(0xDE00));  // its second half

const std::vector<Conversion> kConversions{
    {"empty", QString(), QByteArray()},
    {"e acute", QStringLiteral("\u00e9"), QByteArray("\xE9")},
    {"euro", QStringLiteral("\u20ac"), QByteArray("\x80")},
    {"five unassigned C1", QStringLiteral("\u0081\u008d\u008f\u0090\u009d"), QByteArray("\x81\x8D\x8F\x90\x9D")},
    {"other C1 controls", QStringLiteral("\u0080\u0085\u009f"), QByteArray("???")},
    {"CR LF", QStringLiteral("a\r\nb"), QByteArray("a\r\nb")},
    {"embedded NUL", QStringLiteral("a") + QChar(0) + QStringLiteral("b"), QByteArray("a\0b", 3)},
    {"surrounding blanks kept", QStringLiteral(" \tabc \r\n"), QByteArray(" \tabc \r\n")},

    // Best fit: a character outside the code page gives the byte of a near one.
    {"A with macron", QStringLiteral("\u0100"), QByteArray("A")},
    {"L with stroke", QStringLiteral("\u0141"), QByteArray("L")},
    {"minus sign", QStringLiteral("\u2212"), QByteArray("-")},
    {"fullwidth A", QStringLiteral("\uff21"), QByteArray("A")},
    {"z with acute", QStringLiteral("\u017a"), QByteArray("z")},
    {"Polish place name", QStringLiteral("\u0141\u00f3d\u017a"),
     QByteArray("L\xF3"
                "dz")},
    {"D with stroke to Eth", QStringLiteral("\u0110"), QByteArray("\xD0")},
    {"beta to sharp s", QStringLiteral("\u03b2"), QByteArray("\xDF")},
    {"F with hook to f with hook", QStringLiteral("\u0191"), QByteArray("\x83")},
    {"almost equal to small tilde", QStringLiteral("\u2248"), QByteArray("\x98")},
    {"Angstrom sign to A with ring", QStringLiteral("\u212b"), QByteArray("\xC5")},
    {"wide spaces", QStringLiteral("\u2002\u2003\u3000"), QByteArray("   ")},
    {"fullwidth and subscript digits", QStringLiteral("\uff11\uff12\u2083"), QByteArray("123")},
    {"combining acute after e", QStringLiteral("e\u0301"), QByteArray("e\xB4")},
    {"infinity", QStringLiteral("\u221e"), QByteArray("8")},
    {"box drawing", QStringLiteral("\u250c\u2500\u2510"), QByteArray("+-+")},

    // No near character: '?'.
    {"IJ ligature", QStringLiteral("\u0132"), QByteArray("?")},
    {"Cyrillic", QStringLiteral("\u0416"), QByteArray("?")},
    {"CJK", QStringLiteral("\u4e2d"), QByteArray("?")},
    {"fullwidth question mark", QStringLiteral("\uff1f"), QByteArray("?")},
    {"replacement character", QStringLiteral("\ufffd"), QByteArray("?")},

    // Surrogates: one '?' per unit, paired or not.
    {"emoji is two units", QStringLiteral("a\U0001F600b"), QByteArray("a??b")},
    {"two emoji", QStringLiteral("\U0001F600\U0001F601"), QByteArray("????")},
    {"first and last beyond U+FFFF", QStringLiteral("\U00010000\U0010FFFF"), QByteArray("????")},
    {"lone high surrogate", kHigh, QByteArray("?")},
    {"lone low surrogate", kLow, QByteArray("?")},
    {"high surrogate at the end", QStringLiteral("ab") + kHigh, QByteArray("ab?")},
    {"high surrogate before a letter", kHigh + QLatin1Char('a'), QByteArray("?a")},
    {"high surrogate before a pair", kHigh + QStringLiteral("\U0001F600"), QByteArray("???")},
    {"low surrogate after a letter", QLatin1Char('a') + kLow, QByteArray("a?")},
    {"low before high", kLow + kHigh, QByteArray("??")},

    {"mixed", QStringLiteral("caf\u00e9 \u2013 \u201cna\u00efve\u201d \u2212\u0100 \u4e2d"),
     QByteArray("caf\xE9 \x96 \x93na\xEFve\x94 -A ?")},
    {"non-ASCII after a long ASCII run",
     kLongAscii + QStringLiteral("\u00e9\u4e2d\u0141") + kLongAscii + QStringLiteral("\u20ac\U0001F600"),
     kLongAscii.toLatin1() + "\xE9?L" + kLongAscii.toLatin1() + "\x80??"},
};

class AnsiConversion : public testing::TestWithParam<std::tuple<Conversion, Way>> {};

TEST_P(AnsiConversion, GivesTheBytesWindowsGives)
{
    const auto& [conversion, way] = GetParam();
    EXPECT_EQ(convert(conversion.text, way), conversion.bytes);
}

INSTANTIATE_TEST_SUITE_P(Windows1252, AnsiConversion,
                         testing::Combine(testing::ValuesIn(kConversions), testing::ValuesIn(ways())));

// A unit's byte does not depend on what stands around it: every UTF-16 unit, converted in texts
// that put it after ASCII runs of every length up to two vector widths (where the vector copy hands
// over to the table) and beside every other kind of unit, gives the byte it gives alone.
TEST_P(AnsiCodePageWay, EveryUnitGivesOneByteWhateverStandsAroundIt)
{
    QByteArray alone(0x10000, '\0');
    for (int unit = 0; unit < 0x10000; ++unit) {
        const char16_t c = static_cast<char16_t>(unit);
        const QByteArray bytes = convert(QStringView(&c, 1));
        ASSERT_EQ(bytes.size(), 1) << "unit " << unit;
        alone[unit] = bytes[0];
    }
    QString text;
    QByteArray expected;
    for (int unit = 0; unit < 0x10000; ++unit) {
        const int run = unit % 67;
        text += QString(run, QLatin1Char('k'));
        expected += QByteArray(run, 'k');
        text += QChar(static_cast<char16_t>(unit));
        expected += alone[unit];
    }
    // The whole range again from the top, so that each surrogate also stands next to the other kind.
    for (int unit = 0xFFFF; unit >= 0; --unit) {
        text += QChar(static_cast<char16_t>(unit));
        expected += alone[unit];
    }
    const QByteArray bytes = convert(text);
    ASSERT_EQ(bytes.size(), expected.size());
    for (qsizetype i = 0; i < bytes.size(); ++i)
        ASSERT_EQ(bytes[i], expected[i]) << "at " << i << ", unit " << int(text[i].unicode());
}

TEST_P(AnsiCodePageWay, AnyUnitThatIsNotAsciiIsConvertedWhereverItFalls)
{
    const std::vector<std::pair<QString, QByteArray>> odd{
        {QString("é"), QByteArray("\xE9")},
        {QString("€"), QByteArray("\x80")},
        {QString("中"), QByteArray("?")},
        {QString("\U0001F600"), QByteArray("??")},
        {QString("Ł"), QByteArray("L")},
        {QString("\uff21"), QByteArray("A")},
        {QString(QChar(0xD800)), QByteArray("?")},
        {QString(QChar(0x80)), QByteArray("?")},
        {QString(QChar(0x7F)), QByteArray("\x7F")},
        {QString(QChar(0xFF)), QByteArray("\xFF")},
    };
    // Lengths and offsets around the 16- and 32-unit vectors, and one long run.
    for (const int length : {1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 4099}) {
        for (int at = 0; at < std::min(length, 70); ++at) {
            for (const auto& [character, byte] : odd) {
                Known k;
                for (int i = 0; i < at; ++i)
                    k.add(QString(QChar(u'a' + i % 26)), QByteArray(1, char('a' + i % 26)));
                k.add(character, byte);
                for (int i = at + 1; i < length; ++i)
                    k.add(QString("\r"), QByteArray("\r"));
                ASSERT_EQ(convert(k.text), k.bytes)
                    << "length " << length << ", at " << at << ": " << character.toStdString();
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, AnsiCodePageWay, testing::ValuesIn(ways()), wayName);

TEST(AnsiCodePage, APieceNeverEndsInsideASurrogatePair)
{
    const QString pair("\U0001F600");
    const QString text = QString("ab") + pair + "c" + pair + pair;
    // Units: a b H L c H L H L
    const std::vector<std::pair<std::pair<qsizetype, qsizetype>, qsizetype>> cases{
        {{0, 2}, 2}, // a b | H L
        {{0, 3}, 2}, // would end after H: ends before it
        {{0, 4}, 4}, // a b H L
        {{2, 2}, 4}, // H L
        {{4, 2}, 5}, // c H: ends before H
        {{5, 3}, 7}, // H L H: ends before the second H
        {{7, 5}, 9}, // the rest is shorter than the limit
    };
    for (const auto& [start, expected] : cases)
        EXPECT_EQ(sigil::ansiPieceEnd(text, start.first, start.second), expected)
            << "from " << start.first << ", limit " << start.second;
}

TEST(AnsiCodePage, NothingIsTrimmed)
{
    const QString base = QStringLiteral("abc");
    const std::array<QString, 4> variants{QStringLiteral("abc "), QStringLiteral("abc\r\n"), QStringLiteral(" abc"),
                                          QStringLiteral("abc\n")};
    for (const QString& variant : variants) {
        SCOPED_TRACE('"' + variant.toStdString() + '"');
        EXPECT_EQ(toAnsiBytes(variant), variant.toLatin1());
        for (const Digest digest : kAllDigests)
            EXPECT_NE(sigil::digestHex(digest, variant), sigil::digestHex(digest, base)) << int(digest);
    }
    EXPECT_EQ(sigil::digestHex(Digest::Md5, QStringLiteral("abc\r\n")),
              sigil::digestHexOfBytes(Digest::Md5, "abc\r\n"));
}

} // namespace
