// The data file: the writer's document, values that must come back exactly, real files written by
// other programs, hand-edited and differently encoded files, and files that must be refused
// without touching the store.

#include "store/data_file.h"
#include "store/schema.h"
#include "store/table.h"
#include "support/data_file_text.h"
#include "support/printing.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using sigil::Cell;
using sigil::readDataFile;
using sigil::ReadMode;
using sigil::Row;
using sigil::Store;
using sigil::Table;
using sigil::writeDataFile;

// Tests address cells of `programs` by number in this order: Code is column 1, MD5 is column 2 and
// MXH is column 8. A store from freshStore is expected to have just these nine columns.
const QStringList kProgramColumns{"Program", "Code", "MD5", "TwoMD5", "SHA1", "SHA256", "SHA384", "SHA512", "MXH"};

// A file that can't be opened is recorded as a failure, but the test goes on with an empty array,
// since ADD_FAILURE does not return. Later checks in the same test may then fail as a consequence.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "cannot open " << path.toStdString();
    return file.readAll();
}

// The folder comes from a macro that must be a string literal, because the preprocessor joins it
// with the slash before QStringLiteral takes it.
QByteArray testData(const char* name) { return fileBytes(QStringLiteral(SIGIL_TEST_DATA "/") + QLatin1String(name)); }

QByteArray fixture(const char* name) { return fileBytes(QStringLiteral(SIGIL_FIXTURES "/") + QLatin1String(name)); }

using sigil::freshStore;

// Says where two stores first differ, so that a failed comparison of thousands of rows points at
// the cell; empty when they are equal.
std::string firstDifference(const Store& a, const Store& b)
{
    // The comparisons go from the outside in, and each count is checked before anything is indexed
    // by it. Keep that order: the loops below use the sizes of `a` for both stores.
    if (a.name != b.name)
        return "name: " + a.name.toStdString() + " / " + b.name.toStdString();
    if (a.locale != b.locale)
        return "locale: " + a.locale.toStdString() + " / " + b.locale.toStdString();
    if (a.tables().size() != b.tables().size())
        return "table count: " + std::to_string(a.tables().size()) + " / " + std::to_string(b.tables().size());
    for (size_t t = 0; t < a.tables().size(); ++t) {
        const Table& x = a.tables()[t];
        const Table& y = b.tables()[t];
        const std::string where = "table " + x.name().toStdString();
        if (x.name() != y.name())
            return where + " / " + y.name().toStdString();
        if (x.columns() != y.columns())
            return where + ": columns differ";
        if (x.rowCount() != y.rowCount())
            return where + ": rows " + std::to_string(x.rowCount()) + " / " + std::to_string(y.rowCount());
        // Equal column lists were established above, so one column count serves both tables. Cells
        // are compared as optional values, so an absent cell differs from an empty text, and the
        // message names the row and column counted from 0.
        for (int r = 0; r < x.rowCount(); ++r)
            for (int c = 0; c < x.columnCount(); ++c)
                if (x.cell(r, c) != y.cell(r, c))
                    return where + " row " + std::to_string(r) + " column " + x.columns()[c].toStdString();
    }
    return {};
}

// The first check tells where the stores differ, the second asks the store's own operator==. If
// firstDifference overlooks something that operator== compares, the second check still fails.
void expectSameStore(const Store& actual, const Store& expected)
{
    EXPECT_EQ(firstDifference(actual, expected), "");
    EXPECT_TRUE(actual == expected);
}

// Reads into a default-constructed store, so everything in the result comes from the file or from
// the defaults. A failed read is recorded without stopping the test, so callers assert on the
// tables before they index rows.
Store readStartUp(const QByteArray& bytes)
{
    Store store;
    const sigil::ReadResult result = readDataFile(bytes, store, ReadMode::StartUp);
    EXPECT_TRUE(result.ok()) << result.error.toStdString();
    return store;
}

// Strict well-formedness as another XML reader sees it.
std::string strictXmlError(const QByteArray& bytes)
{
    // QXmlStreamReader reports atEnd after an error as well as at the end of the document, so the
    // loop also ends on malformed input. The parse must run to the end, as an error in the last
    // tag shows only there.
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd())
        xml.readNext();
    return xml.hasError() ? xml.errorString().toStdString() : std::string();
}

// The row elements of a data file counted by table name with Qt's reader, independently of ours:
// every child of the document element after the first (the schema).
QHash<QString, int> rowElementCounts(const QByteArray& bytes)
{
    // Depth 1 is the document element and depth 2 its direct children. Elements inside the schema
    // or inside a row lie at depth 3 or deeper, so they change the depth but are not counted.
    QHash<QString, int> counts;
    QXmlStreamReader xml(bytes);
    int depth = 0;
    bool schemaSeen = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            // The first child only sets the flag, since it is tested before it is set. With a
            // schema and then two `programs` elements, the result is programs = 2.
            if (++depth == 2) {
                if (schemaSeen)
                    ++counts[xml.name().toString()];
                schemaSeen = true;
            }
        } else if (xml.isEndElement()) {
            --depth;
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return counts;
}

// A file of the program's kind, with the given row elements.
QByteArray dataFile(const QByteArray& rows)
{
    // Two string columns are enough for most reader tests. The rows are given as raw bytes, so a
    // test can put references, broken tags or invalid UTF-8 into them.
    return dataFileText(QStringLiteral("programs"), {"Program", "Code"}, rows);
}

// ---------------------------------------------------------------------------------------------
// The written document.

TEST(DataFileWriter, WritesTheSchemaThenOneElementPerRow)
{
    // The rows cover the three states of a cell: text, empty text and absent. In the expected
    // document empty text becomes an empty element, while an absent cell has no element at all,
    // which is how the two stay apart when read back.
    Store store;
    Table& programs = store.addTable("programs", {"Program", "Code", "MD5"});
    programs.appendRow({QString("Alpha"), QString(""), std::nullopt});
    // A row given no values still counts as a row: all three cells are absent and it is written as
    // an empty `programs` element. Leaving it out would change the row count on the next read.
    programs.appendRow({});
    programs.appendRow({std::nullopt, QString("a\r\nb & <c>"), QString("\"quoted\"")});
    store.addTable("customized", {"Hash"}).appendRow({QString("SHA1")});
    // A table without columns or rows appears only in the schema, with an empty sequence. Without
    // that declaration the table would be lost on a round trip.
    store.addTable("empty", {});

    // The carriage return is written as a reference and the line feed as it is, because an XML
    // parser turns a raw CR LF into a single LF. Ampersands and angle brackets are escaped in
    // element text, while double quotes stay as they are.
    const QByteArray expected = R"(<?xml version="1.0" encoding="utf-8" standalone="yes"?>
<NewDataSet>
  <xs:schema id="NewDataSet" xmlns="" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:msdata="urn:schemas-microsoft-com:xml-msdata">
    <xs:element name="NewDataSet" msdata:IsDataSet="true" msdata:Locale="en-US">
      <xs:complexType>
        <xs:choice maxOccurs="unbounded">
          <xs:element name="programs">
            <xs:complexType>
              <xs:sequence>
                <xs:element name="Program" type="xs:string" minOccurs="0" />
                <xs:element name="Code" type="xs:string" minOccurs="0" />
                <xs:element name="MD5" type="xs:string" minOccurs="0" />
              </xs:sequence>
            </xs:complexType>
          </xs:element>
          <xs:element name="customized">
            <xs:complexType>
              <xs:sequence>
                <xs:element name="Hash" type="xs:string" minOccurs="0" />
              </xs:sequence>
            </xs:complexType>
          </xs:element>
          <xs:element name="empty">
            <xs:complexType>
              <xs:sequence />
            </xs:complexType>
          </xs:element>
        </xs:choice>
      </xs:complexType>
    </xs:element>
  </xs:schema>
  <programs>
    <Program>Alpha</Program>
    <Code />
  </programs>
  <programs />
  <programs>
    <Code>a&#xD;
b &amp; &lt;c&gt;</Code>
    <MD5>"quoted"</MD5>
  </programs>
  <customized>
    <Hash>SHA1</Hash>
  </customized>
</NewDataSet>
)";
    EXPECT_EQ(writeDataFile(store).toStdString(), expected.toStdString());
}

TEST(DataFileWriter, EmptyStoreStillDeclaresItsTables)
{
    // With no rows, the schema alone has to carry the tables, their columns, the name and the
    // locale. The round trip at the end checks that it does.
    Store store = freshStore();
    store.name = "Vault";
    store.locale = "de-DE";
    const QByteArray bytes = writeDataFile(store);
    EXPECT_EQ(strictXmlError(bytes), "");
    EXPECT_TRUE(bytes.contains(R"(<xs:schema id="Vault" )"));
    EXPECT_TRUE(bytes.contains(R"(<xs:element name="Vault" msdata:IsDataSet="true" msdata:Locale="de-DE">)"));
    EXPECT_TRUE(rowElementCounts(bytes).isEmpty());
    expectSameStore(readStartUp(bytes), store);
}

// A device that takes a number of bytes and then fails, like a full disk.
class FailingDevice : public QIODevice {
public:
    // The device opens itself, so a test can hand it to the writer at once; QIODevice refuses
    // writes while it is closed.
    explicit FailingDevice(qint64 capacity) : m_capacity(capacity) { open(QIODevice::WriteOnly); }

protected:
    // QIODevice requires this override. The device is opened for writing only, and -1 is the error
    // value in any case.
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 size) override
    {
        // A block that doesn't fit is refused whole and leaves the capacity unchanged. With a
        // capacity of 10 and two blocks of 6 bytes, the first leaves 4 and the second fails. A
        // block that fits exactly is accepted.
        if (size > m_capacity)
            return -1;
        m_capacity -= size;
        return size;
    }

private:
    qint64 m_capacity;
};

TEST(DataFileWriter, ReportsAFailingDevice)
{
    Store store = freshStore();
    // The 2000 values of 500 letters make 1,000,000 bytes before any name or tag, so the document
    // is sure to pass the limit asserted below.
    for (int r = 0; r < 2000; ++r)
        store.table("programs")->appendRow({QString("name %1").arg(r), QString(500, QChar('x'))});
    // The size comes from the overload that returns the bytes, and the capacities below are
    // derived from it. The last case therefore also shows that the device overload writes no more
    // bytes than that.
    const qint64 size = writeDataFile(store).size();
    ASSERT_GT(size, 1000 * 1000);

    FailingDevice atOnce(0);
    EXPECT_FALSE(writeDataFile(store, atOnce));
    FailingDevice halfway(size / 2);
    EXPECT_FALSE(writeDataFile(store, halfway));
    // With room for all but one byte, the failure can come as late as the very last write. The
    // writer has to report that one too, not just failures along the way.
    FailingDevice lastByte(size - 1);
    EXPECT_FALSE(writeDataFile(store, lastByte));
    // The capacity equals the document's size exactly, so success here shows that the failures
    // above come from the missing room and not from the device itself.
    FailingDevice roomy(size);
    EXPECT_TRUE(writeDataFile(store, roomy));

    // A buffer that was never opened accepts no bytes, so the writer must return false rather than
    // report a document that went nowhere.
    QBuffer closed;
    EXPECT_FALSE(writeDataFile(store, closed));
}

// ---------------------------------------------------------------------------------------------
// Values written and read back.

struct ValueCase {
    // Used as the last part of the test's name, so it must be unique among the cases and made of
    // letters, digits and underscores, as GoogleTest demands.
    std::string name;
    Cell value;
    // Whether the written file is XML that strict readers accept: XML 1.0 has no way at all to
    // carry most C0 control characters or U+FFFE/U+FFFF, not even as references.
    bool strict = true;
};

// GoogleTest finds this by the argument's namespace, so it must stay beside the type. Without it a
// failing case would be printed in GoogleTest's default form for unknown types instead of by its
// name.
void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }

// Deterministic text of every kind of character the writer treats differently.
QString mixedText(qsizetype units)
{
    // The pieces take from one to four bytes per character in UTF-8; U+0800 is the first that
    // needs three. Since they are joined at random, a lone CR may meet a lone LF and form a pair,
    // and U+FFFD is present as genuine text, not as a sign of an error.
    const QString pieces[] = {"abc",    " ",    "\r\n",       "\n",    "\r",         "\t",
                              "&",      "<",    ">",          "\"",    "'",          "]]>",
                              "é",      "中文", "\U0001F600", "&amp;", QString("ÿ"), QString("\u0800"),
                              "\uFFFD", "xyz"};
    QString text;
    // The loop stops once the length is reached, so the text may run over by at most four units,
    // the longest piece having five. The extra 8 covers that without another allocation.
    text.reserve(units + 8);
    uint32_t state = 12345;
    while (text.size() < units) {
        // A linear congruential generator on unsigned arithmetic, which wraps modulo 2^32, so each
        // run gives the same text. The upper 16 bits are used because the low bits of such a
        // generator repeat quickly. From 12345 the first state is 3554416254, its upper half
        // 54236, and modulo 20 that picks piece 16.
        state = state * 1103515245u + 12345u;
        text += pieces[(state >> 16) % std::size(pieces)];
    }
    return text;
}

std::vector<ValueCase> valueCases()
{
    // The third field is false just where the text holds a character XML 1.0 can't represent;
    // those cases are checked with our own reader alone. The lookalike case needs its ampersands
    // escaped, or `&#x41;` would come back as the letter A.
    std::vector<ValueCase> cases{
        {"absent", std::nullopt},
        {"empty", QString("")},
        {"blank", QString(" ")},
        {"blanks_and_tab", QString("  \t ")},
        {"padded", QString("  padded text \t")},
        {"crlf_only", QString("\r\n")},
        {"crlf_lines", QString("line 1\r\nline 2\r\n\r\nline 4")},
        {"lone_lf", QString("a\nb")},
        {"lone_cr", QString("a\rb\r")},
        {"markup", QString("<&>\"'")},
        {"cdata_end", QString("]]>")},
        {"reference_lookalikes", QString("&amp; &#x41; &#65; &lol; & ;")},
        {"non_ascii", QString("é 中文 \U0001F600 עִבְרִית")},
        {"nonchar_fffe", QString("a\uFFFEb"), false},
        {"nonchar_ffff", QString("\uFFFF"), false},
        {"megabyte_mixed", mixedText(1 << 20)},
        // Every unit takes the longest form in the file.
        {"megabyte_of_ffff", QString(1 << 20, QChar(0xFFFF)), false},
        // Surrogate pairs at odd and even positions of a long text.
        {"emoji_run_odd", "a" + QString("\U0001F600").repeated(300000)},
        {"emoji_run_even", QString("\U0001F600").repeated(300000)},
    };
    // Each of the 32 control characters is tried between two letters and as the whole value, which
    // makes 64 cases. Tab, line feed and carriage return are the ones XML 1.0 allows, so only
    // those go through the strict check.
    for (char16_t c = 0; c < 0x20; ++c) {
        // The text is built from a QChar because a string literal would end at U+0000; this way
        // the zero character is a real unit of the value.
        QString text = "a" + QString(QChar(c)) + "b";
        const bool allowed = c == '\t' || c == '\n' || c == '\r';
        // The longest name, such as control_1F_alone, has 16 characters and fits with its
        // terminator. For a carriage return the two names are control_0D and control_0D_alone.
        char name[24];
        std::snprintf(name, sizeof name, "control_%02X", unsigned(c));
        cases.push_back({name, text, allowed});
        std::snprintf(name, sizeof name, "control_%02X_alone", unsigned(c));
        cases.push_back({name, QString(QChar(c)), allowed});
    }
    return cases;
}

// Each case from valueCases becomes a test of its own, so one value that doesn't survive the trip
// is reported by name and does not hide the others.
class ValueRoundTrip : public testing::TestWithParam<ValueCase> {};

TEST_P(ValueRoundTrip, ComesBackExactly)
{
    const Cell& value = GetParam().value;
    Store store;
    Table& programs = store.addTable("programs", {"Program", "Code"});
    // The value stands once in the second column and once in the first, with an absent cell after
    // it. The neighbouring rows would show it if a value were cut short, ran on into the next
    // element or changed the number of rows.
    programs.appendRow({QString("first"), value});
    programs.appendRow({value, std::nullopt});
    programs.appendRow({QString("last"), QString("")});

    const QByteArray bytes = writeDataFile(store);
    // For the other values the document is knowingly not valid XML 1.0, and Qt's reader would
    // reject it. Our reader must still return them exactly, which the checks below ask of every
    // case.
    if (GetParam().strict) {
        EXPECT_EQ(strictXmlError(bytes), "");
    }

    Store back;
    const sigil::ReadResult result = readDataFile(bytes, back, ReadMode::StartUp);
    // The asserts stop the test before a missing table is dereferenced or a missing row is
    // indexed.
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    const Table* t = back.table("programs");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->rowCount(), 3);
    EXPECT_EQ(t->cell(0, 1), value);
    EXPECT_EQ(t->cell(1, 0), value);
    // An absent cell must come back absent and the empty text in the next row as empty text;
    // reading both as the same thing would be a loss of data.
    EXPECT_EQ(t->cell(1, 1), std::nullopt);
    EXPECT_EQ(t->cell(2, 1), Cell(QString("")));
    expectSameStore(back, store);
}

// The generator takes the case's own name in place of a running index, so a failure or a test
// filter refers to the value directly.
INSTANTIATE_TEST_SUITE_P(Values, ValueRoundTrip, testing::ValuesIn(valueCases()),
                         [](const testing::TestParamInfo<ValueCase>& param) { return param.param.name; });

// What a reader sees that takes a column element whose content is only XML white space (written
// as it is or as references) for the empty text unless the element carries xml:space="preserve":
// the Code of each row, in order, absent where the row has no Code element.
std::vector<Cell> codesSeenByWhitespaceDroppingReader(const QByteArray& bytes)
{
    // Filled at two moments: the start of a row adds an absent entry, and the end of its Code
    // element replaces it. A row without Code therefore keeps the absent entry, and the positions
    // stay in step with the rows.
    std::vector<Cell> codes;
    QXmlStreamReader xml(bytes);
    int depth = 0;
    bool schemaSeen = false;
    bool preserve = false;
    QString text;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            // The schema is also a child at depth 2. The flag is still false when it starts and is
            // set just after this test, so the schema adds no entry.
            if (depth == 2 && schemaSeen)
                codes.emplace_back(std::nullopt);
            if (depth == 2)
                schemaSeen = true;
            // The list is empty until the first row starts, so nothing inside the schema is taken
            // for a value.
            if (depth == 3 && xml.name() == QLatin1String("Code") && !codes.empty()) {
                // The mark holds for one element, so it is reset for each Code. The |= keeps it
                // once found, whatever attributes follow.
                preserve = false;
                for (const QXmlStreamAttribute& a : xml.attributes())
                    preserve |=
                        a.qualifiedName() == QLatin1String("xml:space") && a.value() == QLatin1String("preserve");
                text.clear();
            }
        } else if (xml.isCharacters() && depth == 3) {
            // The content may arrive in several pieces, so they are joined. Text of the other
            // columns at this depth is gathered too, but the text is cleared when Code starts.
            // References arrive already resolved, so `&#xD;` counts as white space here like a raw
            // blank.
            text += xml.text();
        } else if (xml.isEndElement()) {
            if (depth == 3 && xml.name() == QLatin1String("Code") && !codes.empty()) {
                // For an empty text all_of is true, so an empty element gives the empty text with
                // or without the mark.
                const bool onlySpace = std::all_of(text.cbegin(), text.cend(), [](QChar c) {
                    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
                });
                codes.back() = onlySpace && !preserve ? QString("") : text;
            }
            --depth;
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return codes;
}

// The row elements of a written file: everything between the schema and the end of the document.
QByteArray rowsOf(const QByteArray& written)
{
    // The slice starts after the schema's line and ends at the last closing tag, which is that of
    // the document element. It keeps the indentation and line feeds of the rows, so a comparison
    // covers the layout as well.
    const qsizetype start = written.indexOf("</xs:schema>\n") + qsizetype(std::strlen("</xs:schema>\n"));
    return written.mid(start, written.lastIndexOf("</") - start);
}

// Each case links one value to two byte forms: one a foreign file might hold and the one our
// writer must produce. They may differ, as with the lone carriage return, stored in decimal as
// `&#13;` and written in hexadecimal as `&#xD;`.
struct BlankCase {
    const char* name;
    Cell value;
    QByteArray asStored; // how another writer might have put the value in a file (for the UTF-8 path)
    QByteArray written;  // the Code element we write, or nothing for a cell without a value
};

// The mark depends on the whole value: one character that isn't XML white space, as in the padded
// case, and the element is written without it. The empty text needs no mark, since dropping white
// space from it changes nothing.
const BlankCase kBlankCases[] = {
    {"blank", QString(" "), " ", "    <Code xml:space=\"preserve\"> </Code>\n"},
    {"blanks", QString("   "), "   ", "    <Code xml:space=\"preserve\">   </Code>\n"},
    {"tab", QString("\t"), "&#x9;", "    <Code xml:space=\"preserve\">\t</Code>\n"},
    {"crlf", QString("\r\n"), "&#xD;&#xA;", "    <Code xml:space=\"preserve\">&#xD;\n</Code>\n"},
    {"lone_cr", QString("\r"), "&#13;", "    <Code xml:space=\"preserve\">&#xD;</Code>\n"},
    {"lone_lf", QString("\n"), "\n", "    <Code xml:space=\"preserve\">\n</Code>\n"},
    {"all_four", QString(" \t\r\n"), " \t&#xD;\n", "    <Code xml:space=\"preserve\"> \t&#xD;\n</Code>\n"},
    {"padded", QString(" a "), " a ", "    <Code> a </Code>\n"},
    {"blanks_then_text", QString("\r\n\tx"), "&#xD;\n\tx", "    <Code>&#xD;\n\tx</Code>\n"},
    // A no-break space is no XML white space: no reader drops it.
    {"no_break_space", QString(" \u00A0 "), " \xC2\xA0 ", "    <Code> \xC2\xA0 </Code>\n"},
    {"empty", QString(""), "", "    <Code />\n"},
    {"absent", std::nullopt, {}, ""},
};

// Values made only of XML white space carry xml:space="preserve", whether the program set them
// (UTF-16) or they were read from a file (kept as UTF-8); no other value does, and every value
// comes back exactly, for us and for a reader that drops unmarked white space.
TEST(DataFileValues, WhitespaceOnlyValuesAreMarkedPreserved)
{
    // Each case goes two ways to the same expected rows: set by the program and written, then read
    // from a foreign form and written again. The trace names the case in any failure, as the loop
    // puts them all in one test.
    for (const BlankCase& c : kBlankCases) {
        SCOPED_TRACE(c.name);
        const QByteArray expectedRows = "  <programs>\n    <Program>p</Program>\n" + c.written + "  </programs>\n";

        Store set;
        set.addTable("programs", {"Program", "Code"}).appendRow({QString("p"), c.value});
        const QByteArray written = writeDataFile(set);
        EXPECT_EQ(rowsOf(written).toStdString(), expectedRows.toStdString());
        EXPECT_EQ(strictXmlError(written), "");
        expectSameStore(readStartUp(written), set);
        EXPECT_EQ(codesSeenByWhitespaceDroppingReader(written), std::vector<Cell>{c.value});

        // An absent value gets no Code element at all, whereas the empty text gets an open and a
        // close tag with nothing between them, which the writer later shortens to a single empty
        // element.
        const QByteArray code = c.value ? "<Code>" + c.asStored + "</Code>" : QByteArray();
        const Store read = readStartUp(dataFile("  <programs><Program>p</Program>" + code + "</programs>\n"));
        ASSERT_NE(read.table("programs"), nullptr);
        EXPECT_EQ(read.table("programs")->cell(0, 1), c.value);
        const QByteArray rewritten = writeDataFile(read);
        EXPECT_EQ(rowsOf(rewritten).toStdString(), expectedRows.toStdString());
        EXPECT_EQ(codesSeenByWhitespaceDroppingReader(rewritten), std::vector<Cell>{c.value});
        // Reading our own output and writing it once more must change no byte, so repeated saves
        // don't alter the file.
        EXPECT_EQ(writeDataFile(readStartUp(rewritten)), rewritten);
    }
}

// An xml:space attribute in a file, or its absence, changes no value we read.
TEST(DataFileValues, XmlSpaceAttributesPlayNoPart)
{
    // The attributes are set against the expectation: `default` stands on values made of blanks,
    // which must still be kept, and `preserve` stands on a value that needs no mark and on a row
    // element.
    const Store back = readStartUp(dataFile(R"(  <programs>
    <Program xml:space="default">  </Program>
    <Code xml:space="preserve">  x </Code>
  </programs>
  <programs xml:space="preserve">
    <Program>&#xD;&#xA;</Program>
    <Code xml:space="default"> </Code>
  </programs>
)"));
    const Table* t = back.table("programs");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->rowCount(), 2);
    EXPECT_EQ(t->row(0), (Row{QString("  "), QString("  x ")}));
    EXPECT_EQ(t->row(1), (Row{QString("\r\n"), QString(" ")}));
}

TEST(DataFileValues, LoneSurrogatesBecomeReplacementCharacters)
{
    // Together, high then low, these two units encode U+1F600. A half alone is no character and
    // has no valid UTF-8 form, so the writer can't store it as it is.
    const QChar high(char16_t(0xD83D)), low(char16_t(0xDE00));
    Store store;
    Table& programs = store.addTable("programs", {"Code"});
    programs.appendRow({QString("a") + high + "b"});
    programs.appendRow({QString("a") + low + "b"});
    programs.appendRow({QString(low) + high}); // reversed: two lone halves, not a pair
    programs.appendRow({QString(high)});

    const QByteArray bytes = writeDataFile(store);
    // The replacement is done on writing, so the file is valid for strict readers. The stored
    // texts and the ones read back differ here, which is why the test compares with fixed texts
    // and not with expectSameStore.
    EXPECT_EQ(strictXmlError(bytes), "");
    const Store back = readStartUp(bytes);
    const Table* t = back.table("programs");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->rowCount(), 4);
    EXPECT_EQ(t->text(0, 0), QString("a\uFFFDb"));
    EXPECT_EQ(t->text(1, 0), QString("a\uFFFDb"));
    EXPECT_EQ(t->text(2, 0), QString("\uFFFD\uFFFD"));
    EXPECT_EQ(t->text(3, 0), QString("\uFFFD"));
}

TEST(DataFileValues, NamesAndLocaleRoundTrip)
{
    // The locale is written as an attribute, where XML parsers turn a raw tab or line feed into a
    // blank and where a raw double quote would end the value. It must still come back with all of
    // them.
    Store store;
    store.name = "Tresor";
    store.locale = "de-DE \"<&>\t\n";
    // `_x0020_` is how XML names carry a blank. The store keeps the encoded form on both sides;
    // encoding it again on writing would change the name at each save.
    store.addTable("Order_x0020_Details", {"Unit_x0020_Price", "Qty"}).appendRow({QString("1"), QString("2")});
    store.addTable("Größe", {"Maß"}).appendRow({QString("x")});
    const QByteArray bytes = writeDataFile(store);
    EXPECT_TRUE(bytes.contains("<Order_x0020_Details>")); // encoded names stay encoded
    EXPECT_EQ(strictXmlError(bytes), "");
    expectSameStore(readStartUp(bytes), store);
}

// Character references in a file, as other writers put them.
TEST(DataFileValues, ReferencesInTheFileAreResolved)
{
    // The first value holds the same emoji three times: in hexadecimal, in decimal (128512 is
    // 0x1F600) and as two surrogate halves, which the reader must join. In the second, the lone
    // half becomes U+FFFD, while malformed and unknown references stay in the text as written.
    const Store back = readStartUp(dataFile(R"(  <programs>
    <Program>&#x1F600;&#128512;&#xD83D;&#xDE00;</Program>
    <Code>&#0;&#x0;&#x1;|&#x7f;|&#xD800;|&lt;&gt;&amp;&quot;&apos;|&#xZZ;&#;&#x;&nbsp;</Code>
  </programs>
)"));
    const Table* t = back.table("programs");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->rowCount(), 1);
    EXPECT_EQ(t->text(0, 0), QString("\U0001F600").repeated(3));
    // The zero characters are added one by one, since a literal would stop at the first. Two come
    // from `&#0;` and `&#x0;`, which strict XML forbids but this reader accepts.
    EXPECT_EQ(t->text(0, 1), QString(QChar(0)) + QChar(0) + QChar(1) + "|\x7f|\uFFFD|<>&\"'|&#xZZ;&#;&#x;&nbsp;");
}

// ---------------------------------------------------------------------------------------------
// Real files written by other programs.

TEST(DataFileFixtures, SampleFile)
{
    const QByteArray bytes = fixture("table-set-sample.xml");
    const Store store = readStartUp(bytes);
    EXPECT_EQ(store.name, "NewDataSet");
    EXPECT_EQ(store.locale, "en-US"); // the file says UseCurrentLocale

    ASSERT_EQ(store.tables().size(), 3u);
    EXPECT_EQ(store.tables()[0].name(), "Customers");
    EXPECT_EQ(store.tables()[1].name(), "Orders");
    EXPECT_EQ(store.tables()[2].name(), "Products");
    EXPECT_EQ(store.tables()[0].columns(),
              QStringList({"CustomerID", "CompanyName", "ContactName", "City", "Country"}));
    EXPECT_EQ(store.tables()[1].columns(), QStringList({"OrderID", "CustomerID", "OrderDate", "Amount", "Status"}));
    EXPECT_EQ(store.tables()[2].columns(), QStringList({"ProductID", "ProductName", "UnitPrice", "UnitsInStock"}));

    // The expected row counts come from Qt's reader, so no numbers need to be kept here by hand.
    // Three names in the result mean that each of the three tables has at least one row and that
    // no row belongs to another table.
    const QHash<QString, int> counts = rowElementCounts(bytes);
    EXPECT_EQ(counts.size(), 3);
    for (const Table& t : store.tables())
        EXPECT_EQ(t.rowCount(), counts.value(t.name())) << t.name().toStdString();

    const Table& customers = store.tables()[0];
    EXPECT_EQ(customers.text(1, 3), "México D.F.");
    EXPECT_EQ(customers.text(2, 1), "Antonio Moreno Taquería");
    EXPECT_EQ(store.tables()[1].text(1, 3), "1865.30");
    EXPECT_EQ(store.tables()[2].text(2, 1), "Aniseed Syrup");
}

TEST(DataFileFixtures, NorthwindFile)
{
    const QByteArray bytes = fixture("table-set-nwind.xml");
    const Store store = readStartUp(bytes);
    EXPECT_EQ(store.name, "NWindDataSet");
    EXPECT_EQ(store.locale, "en-US");

    // Each pair is a table's name and its number of columns, in the order of the file's schema.
    // Names with a blank stand in their encoded form, as the store keeps them.
    const std::vector<std::pair<QString, int>> declared{
        {"Categories", 4}, {"Customers", 11}, {"Employees", 17}, {"Order_x0020_Details", 5}, {"Orders", 16},
        {"Products", 11},  {"Shippers", 3},   {"Suppliers", 12}, {"MatrixDemo", 5},          {"Unicode", 5}};
    // The loop below indexes the store's tables by the length of this list, so a difference in
    // number must stop the test here.
    ASSERT_EQ(store.tables().size(), declared.size());
    const QHash<QString, int> counts = rowElementCounts(bytes);
    EXPECT_EQ(counts.size(), qsizetype(declared.size()));
    for (size_t i = 0; i < declared.size(); ++i) {
        const Table& t = store.tables()[i];
        EXPECT_EQ(t.name(), declared[i].first);
        EXPECT_EQ(t.columnCount(), declared[i].second) << t.name().toStdString();
        EXPECT_EQ(t.rowCount(), counts.value(t.name())) << t.name().toStdString();
    }
    EXPECT_EQ(store.table("Order_x0020_Details")->rowCount(), 2206);
    EXPECT_EQ(store.table("Order_x0020_Details")->columns(),
              QStringList({"OrderID", "ProductID", "UnitPrice", "Quantity", "Discount"}));
    EXPECT_EQ(store.table("Unicode")->columns(), QStringList({"Name", "UnicodeName", "Text", "Rtl", "Active"}));

    const Table* customers = store.table("Customers");
    const int region = customers->columnIndex("Region");
    ASSERT_EQ(customers->text(0, 0), "ALFKI");
    EXPECT_EQ(customers->cell(0, region), std::nullopt); // left out of the row
    EXPECT_EQ(customers->text(0, customers->columnIndex("Fax")), "030-0076545");
    EXPECT_EQ(customers->text(1, customers->columnIndex("Address")), "Avda. de la Constitución 2222");

    // The name in row 10 contains an ampersand, which well-formed XML can hold only as a reference
    // or in a CDATA section, so the match shows that it was resolved.
    const Table* suppliers = store.table("Suppliers");
    EXPECT_EQ(suppliers->text(10, 1), "Heli Süßwaren GmbH & Co. KG");
    EXPECT_EQ(suppliers->cell(10, suppliers->columnIndex("Fax")), std::nullopt);

    const Table* employees = store.table("Employees");
    // The two adjacent literals form one text. The two blanks after the first sentence must
    // survive, so the reader may not collapse runs of white space.
    EXPECT_EQ(employees->text(0, employees->columnIndex("Notes")),
              "Anne has a BA degree in English from St. Lawrence College.  "
              "She is fluent in French and German.");

    const Table* unicode = store.table("Unicode");
    ASSERT_EQ(unicode->rowCount(), 20);
    // The texts are looked up by the name in column 0, so the checks below do not depend on the
    // order of the rows.
    QHash<QString, QString> native;
    for (int r = 0; r < unicode->rowCount(); ++r)
        native.insert(unicode->text(r, 0), unicode->text(r, 1));
    EXPECT_EQ(native.value("Chinese"), "中文");
    EXPECT_EQ(native.value("Russian"), "Русский");
    EXPECT_EQ(native.value("Korean"), "한국어");
    EXPECT_EQ(native.value("Arabic"), "الْعَرَبيّة");
    EXPECT_EQ(native.value("Hindi"), "हिन्दी");
}

// The comparison is between stores, not bytes: a foreign file may be laid out differently from
// ours, but what we read from it must survive our own writing.
class FixtureRoundTrip : public testing::TestWithParam<const char*> {};

TEST_P(FixtureRoundTrip, WritesBackWhatItRead)
{
    const Store first = readStartUp(fixture(GetParam()));
    // Two empty stores would compare equal, so this makes sure that there is something to compare.
    ASSERT_FALSE(first.tables().empty());
    const QByteArray written = writeDataFile(first);
    EXPECT_EQ(strictXmlError(written), "");
    expectSameStore(readStartUp(written), first);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureRoundTrip, testing::Values("table-set-sample.xml", "table-set-nwind.xml"));

// ---------------------------------------------------------------------------------------------
// Small files of our own.

TEST(DataFileReader, OldFourColumnFile)
{
    const QByteArray bytes = testData("datafile-four-columns.xml");
    // A tool that converts line ends could change the fixture unnoticed, and the expectation below
    // would then fail for a misleading reason. The raw CR LF is wanted: the reader must keep it,
    // although XML's own rules would turn it into a single LF.
    ASSERT_TRUE(bytes.contains("first line\r\nsecond line\r\n</Code>")) << "the fixture lost its CR LF bytes";

    const Store store = readStartUp(bytes);
    EXPECT_EQ(store.name, "NewDataSet");
    EXPECT_EQ(store.locale, "en-US");
    ASSERT_EQ(store.tables().size(), 1u);
    const Table& programs = store.tables()[0];
    EXPECT_EQ(programs.name(), "programs");
    EXPECT_EQ(programs.columns(), QStringList({"Program", "Code", "MD5", "TwoMD5"}));
    ASSERT_EQ(programs.rowCount(), 3);

    EXPECT_EQ(programs.row(0),
              Row({QString("Alpha"), QString("first line\r\nsecond line\r\n"),
                   QString("081ebfd2a223026bb6e000a9c3f1e666"), QString("fecea0ea5810585c43641ced2049f0f0")}));
    // Line ends of all three kinds stand in one value and must stay distinct. The MD5 cell is an
    // empty text and the TwoMD5 cell is absent, so both states occur in one row.
    EXPECT_EQ(programs.row(1), Row({QString(" "), QString("a\r\nb\nc\r"), QString(""), std::nullopt}));
    EXPECT_EQ(programs.row(2), Row({QString("Tabs"), QString("  \t "), QString(""), QString("<raw & \"cdata\">")}));
}

TEST(DataFileReader, HandEditedFileAtStartUp)
{
    const QByteArray bytes = testData("datafile-hand-edited.xml");
    // At start-up the file decides: its name, locale, tables and columns become the store's, the
    // additional Extra column included. Row elements of a name the schema doesn't declare, here
    // `notes`, are dropped without an error.
    const Store store = readStartUp(bytes);
    EXPECT_EQ(store.name, "Tresor");
    EXPECT_EQ(store.locale, "de-DE");
    ASSERT_EQ(store.tables().size(), 3u);
    EXPECT_EQ(store.tables()[0].columns(), kProgramColumns + QStringList{"Extra"});
    EXPECT_EQ(store.tables()[1].name(), "customized");
    EXPECT_EQ(store.tables()[2].name(), "extras");
    EXPECT_EQ(store.table("notes"), nullptr);

    const Table* programs = store.table("programs");
    ASSERT_EQ(programs->rowCount(), 2);
    // Empty braces make an absent cell. Nine program columns and Extra give ten cells; in the next
    // row `ffff` is at index 8, MXH, and Extra is absent.
    EXPECT_EQ(programs->row(0),
              Row({QString("Beta"), QString("abcd"), QString("0123"), {}, {}, {}, {}, {}, {}, QString("extra value")}));
    EXPECT_EQ(programs->row(1), Row({QString("Gamma"), QString("G"), {}, {}, {}, {}, {}, {}, QString("ffff"), {}}));
    const Table* customized = store.table("customized");
    ASSERT_EQ(customized->rowCount(), 2);
    EXPECT_EQ(customized->text(0, 0), "SHA256");
    EXPECT_EQ(customized->text(1, 0), "NotADigest");
    EXPECT_EQ(store.table("extras")->row(0), Row({QString("k"), QString("v")}));

    // What named nothing is gone at the next write.
    const QByteArray written = writeDataFile(store);
    EXPECT_FALSE(written.contains("Comment"));
    EXPECT_FALSE(written.contains("notes"));
    EXPECT_FALSE(written.contains("attribute"));
    expectSameStore(readStartUp(written), store);
}

TEST(DataFileReader, HandEditedFileIntoExistingTables)
{
    Store store = freshStore();
    store.name = "NewDataSet";
    store.locale = "en-US";
    // This row is present before the read, so the row count and the row at index 0 checked below
    // show that the file's rows are added after the existing ones.
    store.table("programs")->appendRow({QString("Already there")});
    const sigil::ReadResult result = readDataFile(testData("datafile-hand-edited.xml"), store, ReadMode::IntoExisting);
    ASSERT_TRUE(result.ok()) << result.error.toStdString();

    // Reading into an existing store leaves its name, locale and column lists alone, although the
    // file says otherwise. Values for columns the store lacks, such as Extra, are left out, while
    // the rest of the row is taken.
    EXPECT_EQ(store.name, "NewDataSet");
    EXPECT_EQ(store.locale, "en-US");
    ASSERT_EQ(store.tables().size(), 3u); // a declared table the store lacks is still added
    EXPECT_EQ(store.tables()[2].name(), "extras");
    EXPECT_EQ(store.tables()[2].rowCount(), 1);

    const Table* programs = store.table("programs");
    EXPECT_EQ(programs->columns(), kProgramColumns); // no Extra
    // One row was there before and the file brings two. The file's rows have nine cells here, not
    // ten as at start-up.
    ASSERT_EQ(programs->rowCount(), 3);
    EXPECT_EQ(programs->text(0, 0), "Already there");
    EXPECT_EQ(programs->row(1), Row({QString("Beta"), QString("abcd"), QString("0123"), {}, {}, {}, {}, {}, {}}));
    EXPECT_EQ(programs->text(2, 8), "ffff");
    EXPECT_EQ(store.table("customized")->columns(), QStringList{"Hash"});
    EXPECT_EQ(store.table("customized")->rowCount(), 2);
}

TEST(DataFileReader, OldFileIntoFreshStoreTakesOnlyRows)
{
    // The file declares four columns, but the store keeps its nine. Values go to the columns of
    // the same name, and columns 4 to 8 stay absent rather than empty.
    Store store = freshStore();
    const sigil::ReadResult result = readDataFile(testData("datafile-four-columns.xml"), store, ReadMode::IntoExisting);
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    ASSERT_EQ(store.tables().size(), 2u);
    const Table* programs = store.table("programs");
    EXPECT_EQ(programs->columns(), kProgramColumns);
    ASSERT_EQ(programs->rowCount(), 3);
    EXPECT_EQ(programs->text(0, 1), "first line\r\nsecond line\r\n");
    for (int c = 4; c < 9; ++c)
        EXPECT_EQ(programs->cell(0, c), std::nullopt);
    EXPECT_EQ(store.table("customized")->rowCount(), 0);
}

TEST(DataFileReader, LenientAboutSchemaPrefixes)
{
    // The prefixes differ from the ones our writer uses, while the namespaces they stand for are
    // the same. The row also gives Code before Program, and the values must still land by name: p
    // in column 0 and c in column 1.
    const Store store = readStartUp(R"(<?xml version="1.0"?>
<Vault>
  <xsd:schema xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:m="urn:schemas-microsoft-com:xml-msdata">
    <xsd:element name="Vault" m:IsDataSet="true" m:Locale="sv-SE">
      <xsd:complexType>
        <xsd:choice maxOccurs="unbounded">
          <xsd:element name="programs"><xsd:complexType><xsd:sequence>
            <xsd:element name="Program" /><xsd:element name="Code" />
          </xsd:sequence></xsd:complexType></xsd:element>
        </xsd:choice>
      </xsd:complexType>
    </xsd:element>
  </xsd:schema>
  <programs><Code>c</Code><Program>p</Program></programs>
</Vault>)");
    EXPECT_EQ(store.name, "Vault");
    EXPECT_EQ(store.locale, "sv-SE");
    ASSERT_EQ(store.tables().size(), 1u);
    EXPECT_EQ(store.tables()[0].row(0), Row({QString("p"), QString("c")}));
}

// ---------------------------------------------------------------------------------------------
// Encodings.

QByteArray utf16(const QString& text, bool bigEndian)
{
    // The bytes are put together one unit at a time, so the result doesn't depend on the machine's
    // own byte order. For U+4E2D the big-endian form is 4E 2D and the little-endian form 2D 4E. No
    // byte-order mark is added; the caller puts one into the text.
    QByteArray bytes;
    for (const QChar c : text) {
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        bytes.append(bigEndian ? hi : lo);
        bytes.append(bigEndian ? lo : hi);
    }
    return bytes;
}

TEST(DataFileEncodings, Utf8WithByteOrderMark)
{
    const QByteArray bytes = testData("datafile-bom.xml");
    // This guards the fixture: if an editor dropped the three mark bytes, the rest of the test
    // would still pass but would no longer test the mark.
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF<?xml"));
    const Store store = readStartUp(bytes);
    EXPECT_EQ(store.locale, "fr-FR");
    ASSERT_EQ(store.tables().size(), 2u);
    EXPECT_EQ(store.table("programs")->columns(), kProgramColumns);
    ASSERT_EQ(store.table("programs")->rowCount(), 1);
    EXPECT_EQ(store.table("programs")->text(0, 0), "Zoë");
    EXPECT_EQ(store.table("programs")->text(0, 1), "中文 \U0001F600 é");
    EXPECT_EQ(store.table("customized")->text(0, 0), "MD5");
}

TEST(DataFileEncodings, Utf16WithByteOrderMark)
{
    // fromUtf8 drops the byte-order mark; the UTF-16 file gets its own.
    QString text = QChar(0xFEFF) + QString::fromUtf8(testData("datafile-bom.xml"));
    // The declaration is changed to match the new encoding, so that it doesn't contradict the
    // bytes. The U+FEFF put in front becomes FF FE in little-endian and FE FF in big-endian form.
    text.replace(R"(encoding="utf-8")", R"(encoding="utf-16")");
    const Store expected = readStartUp(testData("datafile-bom.xml"));
    ASSERT_EQ(expected.tables().size(), 2u);
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        expectSameStore(readStartUp(utf16(text, bigEndian)), expected);
    }
}

TEST(DataFileEncodings, DeclaredLatin1)
{
    // Latin-1 stores é, ï and ½ as one byte each, and such a byte followed by ASCII is invalid
    // UTF-8. Reading such a file therefore depends on following its declaration and not on
    // assuming UTF-8.
    const Store store = readStartUp(testData("datafile-latin1.xml"));
    ASSERT_NE(store.table("programs"), nullptr);
    ASSERT_EQ(store.table("programs")->rowCount(), 1);
    EXPECT_EQ(store.table("programs")->text(0, 0), "Café");
    EXPECT_EQ(store.table("programs")->text(0, 1), "naïve ½");
}

// ---------------------------------------------------------------------------------------------
// Files that are refused.

struct BadFile {
    std::string name;
    QByteArray bytes;
};

void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }

std::vector<BadFile> badFiles()
{
    // The base document is valid and plain ASCII, with the é as a reference, which gives the
    // broken variants one fixed place to replace. A replacement that found nothing would leave the
    // file valid, and its test would fail because the file is read.
    const QByteArray good =
        dataFile("  <programs>\n    <Program>p</Program>\n    <Code>caf&#xE9;</Code>\n  </programs>\n");
    QByteArray withByte = good;
    withByte.replace("caf&#xE9;", "caf\xFF");
    // The bytes C0 A9 spell 0x29, a closing parenthesis, in two bytes where one is enough. UTF-8
    // forbids such long forms.
    QByteArray overlong = good;
    overlong.replace("caf&#xE9;", "caf\xC0\xA9");
    // ED A0 80 is the three-byte pattern for U+D800, a surrogate, which UTF-8 does not allow to be
    // encoded.
    QByteArray surrogate = good;
    surrogate.replace("caf&#xE9;", "caf\xED\xA0\x80");
    // C3 announces a second byte, but the next one is the angle bracket of the closing tag, so the
    // sequence is incomplete.
    QByteArray cutSequence = good;
    cutSequence.replace("caf&#xE9;", "caf\xC3");
    QByteArray windows1252 = good;
    windows1252.replace(R"(<?xml version="1.0")", R"(<?xml version="1.0" encoding="windows-1252")");
    windows1252.replace("caf&#xE9;", "caf\xE9");
    // Without an element marked as the data set, the schema declares no store, and the file is
    // refused although it is well-formed.
    QByteArray notDataSet = good;
    notDataSet.replace(R"(msdata:IsDataSet="true")", R"(msdata:IsDataSet="false")");
    // The search includes the line feed after the opening tag, so a row goes in before the schema.
    // The file stays well-formed; it is the order that makes it unacceptable.
    QByteArray schemaAfterRows = good;
    schemaAfterRows.replace("<NewDataSet>\n", "<NewDataSet>\n  <programs><Program>x</Program></programs>\n");

    // The truncated case keeps three bytes from the start of the Code tag, so it ends inside the
    // tag with `<Co`. The case with two document elements repeats everything from the first one
    // on, without a second XML declaration.
    return {
        {"empty", QByteArray()},
        {"garbage", "garbage"},
        {"only_declaration", R"(<?xml version="1.0" standalone="yes"?>)"},
        {"truncated", good.left(good.indexOf("<Code>") + 3)},
        {"mismatched_tags", dataFile("  <programs><Program>p</Code></programs>\n")},
        {"two_document_elements", good + good.mid(good.indexOf("<NewDataSet>"))},
        {"invalid_utf8_byte", withByte},
        {"overlong_utf8", overlong},
        {"utf8_surrogate", surrogate},
        {"cut_utf8_sequence", cutSequence},
        {"undeclared_single_byte_encoding", windows1252},
        {"no_schema", "<NewDataSet>\n  <programs>\n    <Program>p</Program>\n  </programs>\n</NewDataSet>\n"},
        {"schema_after_rows", schemaAfterRows},
        {"no_data_set_declaration", notDataSet},
    };
}

class RefusedFile : public testing::TestWithParam<BadFile> {};

TEST_P(RefusedFile, LeavesTheStoreAsItWas)
{
    // The store is given a name, a locale and rows that none of the bad files contain, so any
    // partial change by a failed read shows in the comparison.
    Store store = freshStore();
    store.name = "Keep";
    store.locale = "xx-XX";
    store.table("programs")->appendRow({QString("kept"), QString("code")});
    store.table("customized")->appendRow({QString("MD5")});
    // A copy taken before the first read. Both modes run on the same store, and since it is
    // compared after each, the second also starts from the unchanged state.
    const Store before = store;

    for (const ReadMode mode : {ReadMode::StartUp, ReadMode::IntoExisting}) {
        const sigil::ReadResult result = readDataFile(GetParam().bytes, store, mode);
        EXPECT_FALSE(result.ok());
        // The error text is what a caller has to show, so a refusal must come with a message that
        // is not just blanks.
        EXPECT_FALSE(result.error.trimmed().isEmpty());
        expectSameStore(store, before);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedFile, testing::ValuesIn(badFiles()),
                         [](const testing::TestParamInfo<BadFile>& param) { return param.param.name; });

TEST(DataFileRefused, GoodFileOfTheSameShapeIsRead)
{
    // The counterpart of the refused files: the document most of them are made from is fine.
    const Store store =
        readStartUp(dataFile("  <programs>\n    <Program>p</Program>\n    <Code>caf&#xE9;</Code>\n  </programs>\n"));
    ASSERT_NE(store.table("programs"), nullptr);
    EXPECT_EQ(store.table("programs")->text(0, 1), "café");
}

// ---------------------------------------------------------------------------------------------
// A question about the declared store (ShapeCheck), asked before any table is built.

TEST(DataFileShapeCheck, IsAskedAboutTheTablesItNamesAsTheReadWouldLeaveThem)
{
    // Into a store that has both tables: `customized` stays the store's own, whatever the file
    // declares; of the two declarations of `extra` the first counts; `absent` is nowhere.
    QByteArray bytes = dataFileText("customized", {"Other"}, "<extra><a>1</a></extra>\n");
    const QByteArray more = R"(<xs:element name="extra"><xs:complexType><xs:sequence><xs:element name="a" />)"
                            R"(</xs:sequence></xs:complexType></xs:element>)"
                            R"(<xs:element name="extra"><xs:complexType><xs:sequence><xs:element name="b" />)"
                            R"(<xs:element name="c" /></xs:sequence></xs:complexType></xs:element>)";
    // The declarations are inserted before the end of the choice, so they become siblings of
    // `customized`, which the file declares with a column Other.
    bytes.insert(bytes.indexOf("</xs:choice>"), more);
    Store store = freshStore();
    store.table("customized")->appendRow({QString("MD5")});
    const Store before = store;

    std::vector<Store> asked;
    QString answer = "not this one";
    // The check consists of the table names it asks about and a function that returns a problem or
    // an empty text. The lambda holds `answer` by reference, so clearing it later changes the
    // reply without building a new check.
    const sigil::ShapeCheck shape{{"customized", "extra", "absent"}, [&](Store declared) {
                                      asked.push_back(std::move(declared));
                                      return answer;
                                  }};
    // The reply is passed on unchanged as the read's error, and the store must be as untouched as
    // after any other refused file.
    const sigil::ReadResult refused = readDataFile(bytes, store, ReadMode::IntoExisting, shape);
    EXPECT_EQ(refused.error, "not this one");
    expectSameStore(store, before);
    // The question is asked once for the read, not once per table. The store it receives has the
    // tables' shapes without rows: neither the MD5 row of the store nor the row of `extra` in the
    // file is in it.
    ASSERT_EQ(asked.size(), 1u);
    Store expected;
    expected.addTable("customized", {"Hash"});
    expected.addTable("extra", {"a"});
    expectSameStore(asked[0], expected);

    // Answered with no problem, the read is the one without the question.
    answer.clear();
    // One copy is read without the check and the original with it, both from the same starting
    // state, so equal results show that asking has no side effect on the read.
    Store without = before;
    ASSERT_TRUE(readDataFile(bytes, without, ReadMode::IntoExisting).ok());
    ASSERT_TRUE(readDataFile(bytes, store, ReadMode::IntoExisting, shape).ok());
    expectSameStore(store, without);
    // The comparison above would also hold if both reads had dropped the row, so this confirms
    // that the file's row arrived.
    EXPECT_EQ(store.table("extra")->rowCount(), 1);
}

// ---------------------------------------------------------------------------------------------
// Entities are never expanded or fetched.

TEST(DataFileEntities, InternalEntitiesAreNotExpanded)
{
    // Each level refers ten times to the one below, and level 1 refers to `lol` itself. Expanded
    // fully, `lol9` would be 10^9 copies of three letters, about 3 GB, so a reader that expanded
    // it would not get through this test unnoticed.
    QByteArray doctype = "<!DOCTYPE NewDataSet [\n  <!ENTITY lol \"lol\">\n";
    for (int level = 1; level <= 9; ++level) {
        doctype += "  <!ENTITY lol" + QByteArray::number(level) + " \"";
        for (int i = 0; i < 10; ++i)
            doctype += "&lol" + (level > 1 ? QByteArray::number(level - 1) : QByteArray()) + ";";
        doctype += "\">\n";
    }
    doctype += "]>\n";
    QByteArray bytes = dataFile("  <programs>\n    <Program>bomb</Program>\n    <Code>&lol9;</Code>\n  </programs>\n");
    // A document type has to stand between the XML declaration and the document element. The
    // search finds the opening tag only, as the closing one has a slash.
    bytes.insert(bytes.indexOf("<NewDataSet>"), doctype);

    const Store store = readStartUp(bytes);
    ASSERT_NE(store.table("programs"), nullptr);
    ASSERT_EQ(store.table("programs")->rowCount(), 1);
    // The reference stays in the text as it was written, just like one whose name is not declared
    // at all, and the file is still accepted.
    EXPECT_EQ(store.table("programs")->text(0, 1), "&lol9;");
}

TEST(DataFileEntities, ExternalEntitiesAreNotFetched)
{
    // The entities point to a file that really exists, so a reader that fetched them would find it
    // and its content would show in the cells. With a missing file, the test could pass for the
    // wrong reason.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile secret(dir.filePath("secret.txt"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("SECRET-CONTENT");
    // Closing writes out any buffered bytes, so the content is on disk before the data file is
    // read.
    secret.close();

    const QByteArray url = "file://" + dir.filePath("secret.txt").toUtf8();
    QByteArray bytes = dataFile("  <programs>\n    <Program>&xxe;</Program>\n    <Code>&ext;</Code>\n  </programs>\n");
    // Two ways to pull in a file are tried: `xxe` is a general entity used in a value, and `ext`
    // is a parameter entity called for inside the document type itself. `&ext;` in a value names a
    // general entity, which is not declared here.
    bytes.insert(bytes.indexOf("<NewDataSet>"), "<!DOCTYPE NewDataSet [\n  <!ENTITY xxe SYSTEM \"" + url
                                                    + "\">\n  <!ENTITY % ext SYSTEM \"" + url + "\">\n  %ext;\n]>\n");

    const Store store = readStartUp(bytes);
    ASSERT_NE(store.table("programs"), nullptr);
    ASSERT_EQ(store.table("programs")->rowCount(), 1);
    // Both cells must hold the reference itself, so neither the file's content nor an empty text
    // has taken its place.
    EXPECT_EQ(store.table("programs")->text(0, 0), "&xxe;");
    EXPECT_EQ(store.table("programs")->text(0, 1), "&ext;");
}

} // namespace
