// The five digests against their published test vectors, the digest text form, digests taken over
// the code-page bytes of a text, and digests of long texts, which are converted and digested piece
// by piece.

#include "hashing/ansi_codepage.h"
#include "hashing/digests.h"
#include "support/known_text.h"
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
using sigil::digestHex;
using sigil::digestHexOfBytes;
using sigil::toAnsiBytes;

const char* digestName(Digest digest)
{
    switch (digest) {
    case Digest::Md5: return "MD5";
    case Digest::Sha1: return "SHA-1";
    case Digest::Sha256: return "SHA-256";
    case Digest::Sha384: return "SHA-384";
    case Digest::Sha512: return "SHA-512";
    }
    return "?";
}

constexpr std::array allDigests{Digest::Md5, Digest::Sha1, Digest::Sha256, Digest::Sha384, Digest::Sha512};

// ---------------------------------------------------------------------------------------------------------------------
// Published test vectors: RFC 1321 appendix A.5 and the FIPS 180-2 examples.

struct Vector {
    Digest digest;
    const char* label;
    QByteArray message;
    const char* expected;
};

void PrintTo(const Vector& v, std::ostream* os) { *os << digestName(v.digest) << " of " << v.label; }

const QByteArray kAbc("abc");
const QByteArray k448("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq");
const QByteArray k896("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrs"
                      "mnopqrstnopqrstu");
const QByteArray kMillionA(1'000'000, 'a');

const std::vector<Vector> kVectors{
    {Digest::Md5, "empty", "", "d41d8cd98f00b204e9800998ecf8427e"},
    {Digest::Md5, "a", "a", "0cc175b9c0f1b6a831c399e269772661"},
    {Digest::Md5, "abc", kAbc, "900150983cd24fb0d6963f7d28e17f72"},
    {Digest::Md5, "message digest", "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {Digest::Md5, "a-z", "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {Digest::Md5, "A-Za-z0-9", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {Digest::Md5, "8 x 1234567890", "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},

    {Digest::Sha1, "empty", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {Digest::Sha1, "abc", kAbc, "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {Digest::Sha1, "448-bit message", k448, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {Digest::Sha1, "one million a", kMillionA, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},

    {Digest::Sha256, "empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {Digest::Sha256, "abc", kAbc, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {Digest::Sha256, "448-bit message", k448, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {Digest::Sha256, "one million a", kMillionA, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},

    {Digest::Sha384, "empty", "",
     "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f14898b95b"},
    {Digest::Sha384, "abc", kAbc,
     "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
    {Digest::Sha384, "448-bit message", k448,
     "3391fdddfc8dc7393707a65b1b4709397cf8b1d162af05abfe8f450de5f36bc6b0455a8520bc4e6f5fe95b1fe3c8452b"},
    {Digest::Sha384, "896-bit message", k896,
     "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712fcc7c71a557e2db966c3e9fa91746039"},
    {Digest::Sha384, "one million a", kMillionA,
     "9d0e1809716474cb086e834e310a4a1ced149e9c00f248527972cec5704c2a5b07b8b3dc38ecc4ebae97ddd87f3d8985"},

    {Digest::Sha512, "empty", "",
     "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
     "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e"},
    {Digest::Sha512, "abc", kAbc,
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
     "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
    {Digest::Sha512, "448-bit message", k448,
     "204a8fc6dda82f0a0ced7beb8e08a41657c16ef468b228a8279be331a703c335"
     "96fd15c13b1b07f9aa1d3bea57789ca031ad85c7a71dd70354ec631238ca3445"},
    {Digest::Sha512, "896-bit message", k896,
     "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018"
     "501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd26545e96e55b874be909"},
    {Digest::Sha512, "one million a", kMillionA,
     "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973eb"
     "de0ff244877ea60a4cb0432ce577c31beb009c5c2c49aa2e4eadb217ad8cc09b"},
};

class PublishedVectors : public ::testing::TestWithParam<Vector> {};

TEST_P(PublishedVectors, DigestOfBytesMatches)
{
    const Vector& v = GetParam();
    EXPECT_EQ(digestHexOfBytes(v.digest, v.message), QString::fromLatin1(v.expected));
}

// The messages are ASCII, so the text form must reach the same digest through the code-page conversion.
TEST_P(PublishedVectors, DigestOfAsciiTextMatches)
{
    const Vector& v = GetParam();
    EXPECT_EQ(digestHex(v.digest, QString::fromLatin1(v.message)), QString::fromLatin1(v.expected));
}

INSTANTIATE_TEST_SUITE_P(RfcAndFips, PublishedVectors, ::testing::ValuesIn(kVectors));

// ---------------------------------------------------------------------------------------------------------------------
// Digest text form.

TEST(DigestText, LengthAndAlphabetForEveryDigest)
{
    const std::array<qsizetype, 5> lengths{32, 40, 64, 96, 128};
    const std::array<QString, 5> inputs{QString(), QStringLiteral("abc"), QStringLiteral("caf\u00e9 \u20ac\r\n"),
                                        QString(5000, QLatin1Char('z')), QStringLiteral("\U0001F600")};
    for (std::size_t d = 0; d < allDigests.size(); ++d) {
        for (const QString& input : inputs) {
            SCOPED_TRACE(std::string(digestName(allDigests[d])) + " of \"" + input.toStdString() + '"');
            const QString hex = digestHex(allDigests[d], input);
            EXPECT_EQ(hex.size(), lengths[d]);
            for (const QChar c : hex) {
                const char16_t u = c.unicode();
                EXPECT_TRUE((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f')) << "code " << static_cast<int>(u);
            }
        }
    }
}

TEST(DigestText, TwiceMd5IsMd5OfTheHexText)
{
    const QString once = digestHex(Digest::Md5, QStringLiteral("abc"));
    EXPECT_EQ(digestHex(Digest::Md5, once), QStringLiteral("ec0405c5aef93e771cd80e0db180b88b"));
    // Of zero bytes too: the second round digests the 32 characters, never the 16 raw bytes.
    EXPECT_EQ(digestHex(Digest::Md5, digestHex(Digest::Md5, QString())),
              QStringLiteral("74be16979710d4c4e7c6647856088456"));
}

// ---------------------------------------------------------------------------------------------------------------------
// Digests of converted texts. On Windows the system's own conversion runs, and these hold under a
// Western-European ANSI code page (1252), as the tests run.

// The digests of such texts are those of their Windows bytes (the MD5 figures were computed apart,
// over the bytes shown).
TEST(DigestText, DigestsAreTakenOverTheBytesWindowsGives)
{
    struct Case {
        const char* label;
        QString text;
        QByteArray bytes;
        const char* md5;
    };
    const std::vector<Case> cases{
        {"cafe", QStringLiteral("caf\u00e9"), QByteArray("caf\xE9"), "961f50f6282239d09e48f812c1ca7276"},
        {"best fit", QStringLiteral("\u0100\u2212\u0141 \uff21 \u017a"), QByteArray("A-L A z"),
         "f8f85ba737f479f8a6d6778149957aab"},
        {"emoji", QStringLiteral("a\U0001F600b"), QByteArray("a??b"), "5c04abb6b0cab26b9df5baa55e1a21d7"},
        // The pair straddles the end of the first piece the digests convert at a time (16,384 units where
        // each gives one byte).
        {"emoji across a piece boundary", QString(16383, QLatin1Char('x')) + QStringLiteral("\U0001F600y"),
         QByteArray(16383, 'x') + "??y", "167c235d611d509b956fc2575db731b7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(digestHex(Digest::Md5, c.text), QString::fromLatin1(c.md5));
        for (const Digest digest : allDigests) {
            SCOPED_TRACE(digestName(digest));
            EXPECT_EQ(digestHex(digest, c.text), digestHexOfBytes(digest, c.bytes));
            EXPECT_NE(digestHex(digest, c.text), digestHexOfBytes(digest, c.text.toUtf8()));
        }
    }
}

// ---------------------------------------------------------------------------------------------------------------------
// Long texts: read piece by piece, a surrogate pair may straddle any place where a piece could end.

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
    for (const Digest digest : allDigests) {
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
        for (const Digest digest : allDigests)
            EXPECT_EQ(all[size_t(digest)], sigil::digestHex(digest, text)) << int(digest);
    }
    EXPECT_EQ(sigil::digestHexAll(QString("abc"))[size_t(Digest::Sha1)],
              QString("a9993e364706816aba3e25717850c26c9cd0d89d"));
}

} // namespace
