// The store's compact cells: values read from a data file stay UTF-8, most of them as views into the
// file's own bytes, while the program's own values are kept as text. Whatever form a value takes, it
// must read, compare and write exactly like the same value held as text, and a view must never
// outlive the bytes it points into.
#include "store/data_file.h"
#include "store/table.h"
#include "support/data_file_text.h"
#include "support/printing.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using sigil::Cell;
using sigil::ReadMode;
using sigil::Row;
using sigil::Store;
using sigil::StoredCell;
using sigil::Table;

// A data file with one table, "t", of the columns "A" and "B", and the given row elements.
QByteArray dataFile(const QByteArray& rows) { return dataFileText(QStringLiteral("t"), {"A", "B"}, rows); }

QByteArray utf16File(const QByteArray& utf8)
{
    const QString text = QString::fromUtf8(utf8);
    QByteArray bytes("\xFF\xFE", 2);
    bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return bytes;
}

Store read(QByteArray bytes, ReadMode mode = ReadMode::StartUp, Store store = {})
{
    const sigil::ReadResult result = sigil::readDataFile(std::move(bytes), store, mode);
    EXPECT_TRUE(result.ok()) << result.error.toStdString();
    return store;
}

// ---------------------------------------------------------------------------------------------
// Cells in either form

TEST(CompactCells, UtfEightAndTextFormsReadAndCompareAlike)
{
    const QString texts[] = {QString(""), QString("plain"), QString("é 中文 \U0001F600"), QString::fromUtf8("a\0b", 3)};
    Table asText("t", {"A"});
    Table asUtf8("t", {"A"});
    for (const QString& text : texts) {
        asText.appendRow({text});
        asUtf8.setStored(asUtf8.appendEmptyRow(), 0, text.toUtf8());
    }
    asText.appendRow({});
    asUtf8.appendEmptyRow();

    for (int r = 0; r < asText.rowCount(); ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        EXPECT_EQ(asUtf8.cell(r, 0), asText.cell(r, 0));
        EXPECT_EQ(asUtf8.text(r, 0), asText.text(r, 0));
        EXPECT_EQ(asUtf8.hasValue(r, 0), asText.hasValue(r, 0));
        EXPECT_EQ(asUtf8.row(r), asText.row(r));
    }
    EXPECT_FALSE(asUtf8.hasValue(4, 0));
    EXPECT_TRUE(asUtf8 == asText);

    // An empty text is a value, and differs from none; a different text differs in either form.
    Table other = asUtf8;
    other.setStored(4, 0, QByteArray(""));
    EXPECT_FALSE(other == asText);
    other.setStored(4, 0, std::monostate());
    EXPECT_TRUE(other == asText);
    other.setCell(1, 0, QString("Plain"));
    EXPECT_FALSE(other == asText);
    other.setStored(1, 0, QByteArray("plain"));
    EXPECT_TRUE(other == asText);
}

// A text kept as the file writes it reads as its references resolve, whichever way each character
// was written, and equals the same text in every other form; and its lookup finds it by that text.
TEST(CompactCells, TextsKeptAsTheFileWritesThemReadResolved)
{
    struct Case {
        const char* escaped;
        QString text;
    };
    const Case cases[] = {
        {"a &amp; b", QString("a & b")},
        {"&#38;&#x26;&amp;", QString("&&&")},
        {"&lt;tag&gt;", QString("<tag>")},
        {"line&#xD;\nnext", QString("line\r\nnext")},
        {"&quot;&apos;", QString("\"'")},
        {"&#xD83D;&#xDE00; &#128512;", QString::fromUtf8("\U0001F600 \U0001F600")},
        {"&#xD800;x", QString::fromUtf8("\xEF\xBF\xBDx")},
        {"&e; &", QString("&e; &")},
    };
    Table escaped("t", {"A"});
    Table asText("t", {"A"});
    for (const Case& c : cases) {
        escaped.setStored(escaped.appendEmptyRow(), 0, sigil::EscapedText{QByteArray(c.escaped)});
        asText.appendRow({c.text});
    }
    for (int r = 0; r < escaped.rowCount(); ++r) {
        SCOPED_TRACE(cases[r].escaped);
        EXPECT_EQ(escaped.text(r, 0), cases[r].text);
        EXPECT_EQ(escaped.cell(r, 0), Cell(cases[r].text));
        EXPECT_TRUE(escaped.hasValue(r, 0));
        EXPECT_EQ(escaped.findFirst(0, cases[r].text), r);
    }
    EXPECT_TRUE(escaped == asText);
    EXPECT_TRUE(asText == escaped);

    // Another spelling of the same text is the same value; another text is not.
    Table respelt = escaped;
    respelt.setStored(1, 0, sigil::EscapedText{QByteArray("&amp;&amp;&#38;")});
    EXPECT_TRUE(respelt == escaped);
    respelt.setStored(1, 0, sigil::EscapedText{QByteArray("&amp;&amp;")});
    EXPECT_FALSE(respelt == escaped);
    respelt.setStored(1, 0, std::monostate());
    EXPECT_FALSE(respelt == escaped);
    EXPECT_FALSE(escaped == respelt);
}

TEST(CompactCells, ALateColumnKeepsEveryCellInItsPlace)
{
    Table t("t", {"A", "B"});
    t.appendRow({QString("a0"), QString("b0")});
    t.appendRow({std::nullopt, QString("b1")});
    t.setStored(t.appendEmptyRow(), 0, QByteArray("a2"));

    t.addColumn("C");
    EXPECT_EQ(t.row(0), Row({QString("a0"), QString("b0"), std::nullopt}));
    EXPECT_EQ(t.row(1), Row({std::nullopt, QString("b1"), std::nullopt}));
    EXPECT_EQ(t.row(2), Row({QString("a2"), std::nullopt, std::nullopt}));
    t.appendRow({QString("a3"), std::nullopt, QString("c3")});
    EXPECT_EQ(t.row(3), Row({QString("a3"), std::nullopt, QString("c3")}));
}

TEST(CompactCells, TheIndexFollowsAppendsAndChanges)
{
    // Built from the cells, or from the texts of the name list, which hold them after one entry of
    // their own.
    for (const bool fromTexts : {false, true}) {
        SCOPED_TRACE(fromTexts ? "from texts" : "from the cells");
        Table t("t", {"Name"});
        t.appendRow({QString("x")});
        t.setStored(t.appendEmptyRow(), 0, QByteArray("y"));
        t.appendRow({QString("y")}); // a second y: the first keeps the name
        if (fromTexts)
            t.indexColumn(0, {" ", "x", "y", "y"}, 1);
        else
            t.indexColumn(0);

        Table more("t", {"Name"});
        more.appendRow({QString("x")});
        more.setStored(more.appendEmptyRow(), 0, QByteArray("z"));
        t.appendRows(std::move(more));
        t.appendRow({QString("w")});
        EXPECT_EQ(t.findFirst(0, "x"), 0);
        EXPECT_EQ(t.findFirst(0, "y"), 1);
        EXPECT_EQ(t.findFirst(0, "z"), 4);
        EXPECT_EQ(t.findFirst(0, "w"), 5);
        EXPECT_EQ(t.findFirst(0, "v"), -1);
        EXPECT_EQ(t.findFirst(0, " "), -1);

        // Renaming the first x makes the later one the first.
        t.setCell(0, 0, QString("v"));
        EXPECT_EQ(t.findFirst(0, "x"), 3);
        EXPECT_EQ(t.findFirst(0, "v"), 0);
    }
}

// ---------------------------------------------------------------------------------------------
// Cells read from a file

TEST(CompactCells, ReadValuesOutliveTheFileAndTheStoreTheyCameIn)
{
    // Large enough that its bytes get pages of their own, which go back to the system when freed:
    // a value that still pointed into them would crash, not just read stale bytes.
    QByteArray rows;
    for (int i = 0; i < 2000; ++i)
        rows += "  <t>\n    <A>name " + QByteArray::number(i) + "</A>\n    <B>" + QByteArray(300, char('a' + i % 26))
                + " &amp; more</B>\n  </t>\n";

    std::optional<Store> original = read(dataFile(rows));
    const Store copy = *original;
    Store existing;
    existing.addTable("t", {"A", "B"}).appendRow({QString("already there")});
    existing = read(dataFile(rows), ReadMode::IntoExisting, std::move(existing));
    original.reset();
    const QByteArray overwrite(4 << 20, 'X'); // takes over freed memory, if any is reused

    const Store* const stores[] = {&copy, &existing};
    for (const Store* store : stores) {
        const Table* t = store->table("t");
        ASSERT_NE(t, nullptr);
        const int first = store == &copy ? 0 : 1;
        ASSERT_EQ(t->rowCount(), first + 2000);
        EXPECT_EQ(t->text(first + 1999, 0), QString("name 1999"));
        EXPECT_EQ(t->text(first + 25, 1), QString(300, QChar('z')) + " & more");
    }
    EXPECT_EQ(existing.table("t")->text(0, 0), QString("already there"));
}

struct Reference {
    const char* name;
    QByteArray xml; // element content as it stands in the file
    QString value;  // what the cell holds
};

void PrintTo(const Reference& r, std::ostream* os) { *os << r.name; }

const std::vector<Reference> kReferences{
    {"none", "plain text", QString("plain text")},
    {"named", "&lt;a&gt; &amp; &quot;b&quot; &apos;c&apos;", QString("<a> & \"b\" 'c'")},
    {"at both ends", "&amp;middle&amp;", QString("&middle&")},
    {"adjacent", "&#65;&#x42;&#x43;", QString("ABC")},
    {"carriage return", "line&#xD;\r\nnext&#13;", QString("line\r\r\nnext\r")},
    {"nul in the middle", "a&#0;b", QString::fromUtf8("a\0b", 3)},
    {"multi-byte", "&#xE9;&#x4E2D;&#128512;", QString("é中\U0001F600")},
    {"pair as two references", "x&#xD83D;&#xDE00;y", QString("x\U0001F600y")},
    {"lone surrogate", "x&#xD800;y", QString("x\uFFFDy")},
    {"no reference at all", "a & b &unknown; &#xZZ; &", QString("a & b &unknown; &#xZZ; &")},
    {"raw non-ASCII", "é 中 \xF0\x9F\x98\x80", QString("é 中 \U0001F600")},
    {"CDATA", "<![CDATA[<&amp;>]]>", QString("<&amp;>")},
    {"text and CDATA", "a&amp;<![CDATA[&]]>b", QString("a&&b")},
    {"comment inside", "a<!-- c -->&amp;b", QString("a&b")},
};

class ReferenceInCell : public testing::TestWithParam<Reference> {};

// The reader resolves references where the text lies in the file's bytes (UTF-8 files) or in a
// copy (files pugixml converts first); both must give the same values, and the neighbouring cell
// must not be touched.
TEST_P(ReferenceInCell, ResolvesInPlaceAndInACopyAlike)
{
    const QByteArray rows = "  <t><A>" + GetParam().xml + "</A><B>next&amp;</B></t>\n  <t><A>after</A></t>\n";
    for (const bool utf16 : {false, true}) {
        SCOPED_TRACE(utf16 ? "UTF-16 file" : "UTF-8 file");
        const Store store = read(utf16 ? utf16File(dataFile(rows)) : dataFile(rows));
        const Table* t = store.table("t");
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(t->rowCount(), 2);
        EXPECT_EQ(t->text(0, 0), GetParam().value);
        EXPECT_EQ(t->text(0, 1), QString("next&"));
        EXPECT_EQ(t->text(1, 0), QString("after"));
    }
}

INSTANTIATE_TEST_SUITE_P(References, ReferenceInCell, testing::ValuesIn(kReferences));

TEST(CompactCells, ValuesOfAFileInAnotherEncodingWriteBackReadably)
{
    // UTF-32 can hold code points that UTF-8 cannot (a surrogate, one above U+10FFFF); pugixml's
    // conversion passes them on as bytes that are not UTF-8, and they must not reach the file.
    QList<uint> units = QString::fromUtf8(dataFile("  <t><A>a1b2c</A><B>&amp;1</B></t>\n")).toUcs4();
    for (uint& u : units)
        u = u == '1' ? 0xD800 : u == '2' ? 0x110000 : u;
    QByteArray bytes("\xFF\xFE\0\0", 4);
    for (const uint u : units)
        for (int shift = 0; shift < 32; shift += 8)
            bytes += char((u >> shift) & 0xFF);

    const Store store = read(bytes);
    ASSERT_NE(store.table("t"), nullptr);
    const QString a = store.table("t")->text(0, 0);
    EXPECT_TRUE(a.startsWith('a') && a.endsWith('c')) << a.toStdString();
    const QByteArray written = sigil::writeDataFile(store);
    const Store back = read(written);
    EXPECT_TRUE(back == store);
    EXPECT_EQ(sigil::writeDataFile(back), written);
}

// ---------------------------------------------------------------------------------------------
// Writing

// Values in every form the writer treats differently: what must be escaped, references, U+FFFE and
// U+FFFF (no XML characters), their neighbours in UTF-8 (which must not be escaped), and long runs.
std::vector<QString> writerValues()
{
    std::vector<QString> values{
        QString(""),
        QString(" "),
        QString("a\r\nb\nc\rd\te"),
        QString("<&>\"'"),
        QString("&amp; &#65; ]]>"),
        QString("\uFFFE\uFFFF \uFFFD \uFFFCx\uFFFF"),
        QString("\uEFBF \u00EF\u00BF\u00BE"),
        QString("é 中文 \U0001F600 \U0010FFFF"),
    };
    for (char16_t c = 0; c < 0x20; ++c)
        values.push_back(QString("x") + QChar(c) + "y");
    QString mixed;
    for (int i = 0; i < 20000; ++i)
        mixed += values[size_t(i) % values.size()];
    // Each character that needs escaping alone among plain ones, at every place in a run long enough
    // to be scanned many bytes at a time.
    const QString alone[] = {QString("<"),      QString(">"),           QString("&"),           QString("\r"),
                             QString(QChar(1)), QString(QChar(0xFFFE)), QString(QChar(0xFFFF)), QString("é")};
    for (const QString& c : alone)
        for (int at = 0; at < 40; ++at)
            values.push_back(QString(at, QLatin1Char('a')) + c + QString(40 - at, QLatin1Char('b')));
    values.push_back(mixed);
    values.push_back(QString(100000, QChar('a')));
    return values;
}

TEST(CompactCells, UtfEightCellsAreWrittenByteForByteAsTheSameText)
{
    Store asText;
    Store asUtf8;
    Table& text = asText.addTable("t", {"A", "B"});
    Table& utf8 = asUtf8.addTable("t", {"A", "B"});
    for (const QString& value : writerValues()) {
        text.appendRow({value, std::nullopt});
        const int r = utf8.appendEmptyRow();
        utf8.setStored(r, 0, value.toUtf8());
    }
    text.appendRow({});
    utf8.appendEmptyRow();

    const QByteArray written = sigil::writeDataFile(asText);
    EXPECT_EQ(sigil::writeDataFile(asUtf8), written);

    // And the store read back from it, all UTF-8 views, writes the same bytes once more.
    const Store back = read(written);
    EXPECT_TRUE(back == asText);
    EXPECT_EQ(sigil::writeDataFile(back), written);
}

} // namespace
