// Long texts: the code-page conversion copies ASCII a vector at a time and digests read a text piece
// by piece. Neither may change a single byte: every position of a non-ASCII character relative to a
// vector, and every place of a surrogate pair relative to a piece, gives the bytes of the plain
// character-by-character conversion. The bytes are those of Windows-1252 as Windows converts to it,
// on every system.
#include "hashing/ansi_codepage.h"
#include "hashing/digests.h"
#include "support/printing.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <array>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using sigil::Digest;

constexpr std::array kAllDigests{Digest::Md5, Digest::Sha1, Digest::Sha256, Digest::Sha384, Digest::Sha512};

// A text built from pieces whose bytes are known, with those bytes alongside.
struct Known {
    QString text;
    QByteArray bytes;
    void add(const QString& piece, const QByteArray& pieceBytes)
    {
        text += piece;
        bytes += pieceBytes;
    }
};

TEST(AnsiCodePage, AnyUnitThatIsNotAsciiIsConvertedWhereverItFalls)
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
                ASSERT_EQ(sigil::toAnsiBytes(k.text), k.bytes)
                    << "length " << length << ", at " << at << ": " << character.toStdString();
            }
        }
    }
}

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

// A text of `units` units with non-ASCII characters and surrogate pairs strewn through it, so that
// pairs straddle every power-of-two boundary a piece might end on.
Known strewnText(qsizetype units)
{
    Known k;
    uint32_t state = 2024;
    while (k.text.size() < units) {
        state = state * 1103515245u + 12345u;
        switch ((state >> 16) % 23) {
        case 0: k.add(QString("\U0001F600"), QByteArray("??")); break;
        case 1: k.add(QString("é"), QByteArray("\xE9")); break;
        case 2: k.add(QString("\r\n"), QByteArray("\r\n")); break;
        case 3: k.add(QString("\u2212"), QByteArray("-")); break;
        default: k.add(QString(QChar(u'a' + (state >> 8) % 26)), QByteArray(1, char('a' + (state >> 8) % 26)));
        }
    }
    return k;
}

TEST(LongTexts, DigestsOfAMegabyteTextAreThoseOfItsBytes)
{
    const Known k = strewnText(1 << 20);
    ASSERT_EQ(sigil::toAnsiBytes(k.text), k.bytes);
    const std::array<QString, 5> all = sigil::digestHexAll(k.text);
    for (const Digest digest : kAllDigests) {
        const QString expected = sigil::digestHexOfBytes(digest, k.bytes);
        EXPECT_EQ(sigil::digestHex(digest, k.text), expected) << int(digest);
        EXPECT_EQ(all[size_t(digest)], expected) << int(digest);
    }
}

TEST(LongTexts, EveryDigestAtOnceGivesWhatEachGivesAlone)
{
    // Short and empty texts too, on every platform.
    const QString texts[] = {QString(), QString("abc"), QString("caf\u00e9\r\n\U0001F600"),
                             QString(70000, QLatin1Char('x'))};
    for (const QString& text : texts) {
        const std::array<QString, 5> all = sigil::digestHexAll(text);
        for (const Digest digest : kAllDigests)
            EXPECT_EQ(all[size_t(digest)], sigil::digestHex(digest, text)) << int(digest);
    }
    EXPECT_EQ(sigil::digestHexAll(QString("abc"))[size_t(Digest::Sha1)],
              QString("a9993e364706816aba3e25717850c26c9cd0d89d"));
}

} // namespace
