// Text on the clipboard and in drags, without a window: the exact form gives back every text the
// program holds, lone surrogates and every kind of line break included, other programs find the
// plain text under both of its names, and an exact form that no text of the program's makes is
// refused rather than read.
#include "text/text_transfer.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QMimeData>
#include <QString>

#include <cctype>
#include <memory>
#include <optional>
#include <string>

#include "support/printing.h"

namespace {

const QString kPlainText = QStringLiteral("text/plain");
const QString kPlainTextUtf8 = QStringLiteral("text/plain;charset=utf-8");
const QString kExact = QString::fromLatin1(sigil::kExactTextFormat);

struct Text {
    const char* name;
    QString text;
};

void PrintTo(const Text& t, std::ostream* os) { *os << t.name; }

std::string caseName(const char* name)
{
    std::string shown;
    for (const char* c = name; *c; ++c)
        shown += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return shown;
}

class TextTransfer : public testing::TestWithParam<Text> {};

// The data as another copy of the program receives it from the clipboard or a drag: the bytes of
// each form, not the object that was put there.
std::unique_ptr<QMimeData> carried(const QMimeData& sent)
{
    auto received = std::make_unique<QMimeData>();
    for (const QString& format : sent.formats())
        received->setData(format, sent.data(format));
    return received;
}

TEST_P(TextTransfer, theExactFormGivesBackTheTextUnchanged)
{
    const QString& text = GetParam().text;
    const std::unique_ptr<QMimeData> data(sigil::textMimeData(text));
    EXPECT_EQ(sigil::exactTextOf(data.get()), std::optional<QString>(text));
    EXPECT_EQ(sigil::exactTextOf(carried(*data).get()), std::optional<QString>(text));
    // Two bytes for each UTF-16 unit: nothing added, nothing left out.
    EXPECT_EQ(data->data(kExact).size(), 2 * text.size());
}

TEST_P(TextTransfer, bothPlainTextFormsAreOffered)
{
    const QString& text = GetParam().text;
    const std::unique_ptr<QMimeData> data(sigil::textMimeData(text));
    EXPECT_TRUE(data->hasFormat(kPlainText));
    EXPECT_TRUE(data->hasFormat(kPlainTextUtf8));
    EXPECT_EQ(data->data(kPlainTextUtf8), text.toUtf8());
    EXPECT_EQ(data->data(kPlainText), text.toUtf8());
    EXPECT_TRUE(sigil::holdsText(data.get()));
    EXPECT_TRUE(sigil::holdsText(carried(*data).get()));
}

const Text kTexts[] = {
    {"empty", QString()},
    {"ASCII", QStringLiteral("abc 123")},
    {"lone high surrogate", QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b")},
    {"lone low surrogate", QStringLiteral("a") + QChar(0xDC00) + QStringLiteral("b")},
    {"low surrogate before high", QString(QChar(0xDFFF)) + QChar(0xDBFF)},
    {"high surrogate last", QStringLiteral("x") + QChar(0xDBFF)},
    {"surrogate pair", QStringLiteral("\U0001F600")},
    {"CR LF", QStringLiteral("one\r\ntwo")},
    {"lone CR", QStringLiteral("one\rtwo")},
    {"LF", QStringLiteral("one\ntwo")},
    {"paragraph separator", QStringLiteral("one\u2029two")},
    {"line separator", QStringLiteral("one\u2028two")},
    {"frame marks", QStringLiteral("\uFDD0one\uFDD1")},
    {"every break at once", QStringLiteral("\r\r\n\n\u2029\u2028\uFDD0\uFDD1\n\r")},
    {"NUL and no-break space", QStringLiteral("a") + QChar(0) + QStringLiteral("\u00A0b")},
    {"units with either byte zero", QStringLiteral("\u0100\u0001\uFF00\u00FF")},
};

INSTANTIATE_TEST_SUITE_P(Texts, TextTransfer, testing::ValuesIn(kTexts),
                         [](const testing::TestParamInfo<Text>& param) { return caseName(param.param.name); });

TEST(TextTransfer, theExactFormIsUtf16InLittleEndianOrder)
{
    // Another copy of the program reads these bytes, whatever system it runs on.
    const std::unique_ptr<QMimeData> data(sigil::textMimeData(QStringLiteral("a") + QChar(0xD83D) + QChar(0x20AC)));
    EXPECT_EQ(data->data(kExact), QByteArray("a\0\x3D\xD8\xAC\x20", 6));
}

struct Payload {
    const char* name;
    QByteArray bytes;
    std::optional<QString> text;
};

void PrintTo(const Payload& p, std::ostream* os) { *os << p.name; }

class ExactPayload : public testing::TestWithParam<Payload> {};

TEST_P(ExactPayload, isReadOrRefused)
{
    QMimeData data;
    data.setData(kExact, GetParam().bytes);
    // The plain text beside it is never taken for the exact one.
    data.setText(QStringLiteral("plain"));
    EXPECT_EQ(sigil::exactTextOf(&data), GetParam().text);
}

const Payload kPayloads[] = {
    {"one byte", QByteArray("a", 1), std::nullopt},
    {"three bytes", QByteArray("a\0b", 3), std::nullopt},
    {"a text and one byte more", QByteArray("a\0b\0\0", 5), std::nullopt},
    {"empty", QByteArray(), QString()},
    {"two units", QByteArray("a\0\0\xD8", 4), QStringLiteral("a") + QChar(0xD800)},
};

INSTANTIATE_TEST_SUITE_P(Payloads, ExactPayload, testing::ValuesIn(kPayloads),
                         [](const testing::TestParamInfo<Payload>& param) { return caseName(param.param.name); });

TEST(TextTransfer, dataWithoutTheExactFormHasNoExactText)
{
    EXPECT_EQ(sigil::exactTextOf(nullptr), std::nullopt);
    QMimeData plain;
    plain.setText(QStringLiteral("from another program"));
    EXPECT_EQ(sigil::exactTextOf(&plain), std::nullopt);
}

struct Offer {
    const char* name;
    QString format; // empty: no data at all
    bool text;
};

void PrintTo(const Offer& o, std::ostream* os) { *os << o.name; }

class ForeignData : public testing::TestWithParam<Offer> {};

TEST_P(ForeignData, isTextOnlyUnderAPlainTextName)
{
    const Offer& offer = GetParam();
    if (offer.format.isEmpty()) {
        EXPECT_EQ(sigil::holdsText(nullptr), offer.text);
        return;
    }
    QMimeData data;
    data.setData(offer.format, QByteArrayLiteral("file:///tmp/a.txt"));
    EXPECT_EQ(sigil::holdsText(&data), offer.text);
}

const Offer kOffers[] = {
    {"plain text", QStringLiteral("text/plain"), true},
    {"UTF-8 plain text alone", QStringLiteral("text/plain;charset=utf-8"), true},
    {"URL list", QStringLiteral("text/uri-list"), false},
    {"HTML", QStringLiteral("text/html"), false},
    {"bytes", QStringLiteral("application/octet-stream"), false},
    {"no data", QString(), false},
};

INSTANTIATE_TEST_SUITE_P(Offers, ForeignData, testing::ValuesIn(kOffers),
                         [](const testing::TestParamInfo<Offer>& param) { return caseName(param.param.name); });

} // namespace
