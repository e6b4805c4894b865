// The data file's reader against the reference reader it must match (support/reference_reader.*):
// for every file of the fuzzing corpus and of tests/data, for those files cut short or with a byte
// spoilt, and for cells built to tell apart the ways a parser can keep a text, both give the same
// store or the same refusal, word for word and to the byte offset, in every way the window reads.
#include "store/data_file.h"
#include "store/data_file_io.h"
#include "store/schema.h"
#include "support/data_file_text.h"
#include "support/reference_reader.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>

#include <algorithm>
#include <iterator>

#include <string>
#include <vector>

namespace {

using sigil::ReadMode;
using sigil::ReadResult;
using sigil::Store;

struct Sample {
    std::string name;
    QByteArray bytes;
};

// Where two stores first differ, and then where what a save writes of them does; empty when they are
// equal, values and their absence alike.
std::string firstDifference(const Store& a, const Store& b)
{
    if (a.name != b.name || a.locale != b.locale)
        return "name or locale: " + a.name.toStdString() + " " + a.locale.toStdString() + " / " + b.name.toStdString()
               + " " + b.locale.toStdString();
    if (a.tables().size() != b.tables().size())
        return "table count " + std::to_string(a.tables().size()) + " / " + std::to_string(b.tables().size());
    for (size_t t = 0; t < a.tables().size(); ++t) {
        const sigil::Table& x = a.tables()[t];
        const sigil::Table& y = b.tables()[t];
        const std::string where = "table " + std::to_string(t) + " (" + x.name().toStdString() + ")";
        if (x.name() != y.name() || x.columns() != y.columns())
            return where + ": name or columns";
        if (x.rowCount() != y.rowCount())
            return where + ": rows " + std::to_string(x.rowCount()) + " / " + std::to_string(y.rowCount());
        for (int r = 0; r < x.rowCount(); ++r)
            for (int c = 0; c < x.columnCount(); ++c)
                if (x.hasValue(r, c) != y.hasValue(r, c) || x.text(r, c) != y.text(r, c))
                    return where + " row " + std::to_string(r) + " column " + std::to_string(c) + ": \""
                           + x.text(r, c).toStdString() + "\" / \"" + y.text(r, c).toStdString() + "\"";
    }
    if (!(a == b))
        return "the stores' own comparison finds them different";
    // Written back, as a save writes them: texts kept as the file wrote them go out as their
    // resolved texts would.
    const QByteArray writtenA = sigil::writeDataFile(a);
    const QByteArray writtenB = sigil::writeDataFile(b);
    if (writtenA != writtenB) {
        qsizetype at = 0;
        while (at < writtenA.size() && at < writtenB.size() && writtenA[at] == writtenB[at])
            ++at;
        return "written back, the bytes differ from byte " + std::to_string(at) + ": \""
               + writtenA.mid(std::max<qsizetype>(0, at - 20), 60).toStdString() + "\" / \""
               + writtenB.mid(std::max<qsizetype>(0, at - 20), 60).toStdString() + "\"";
    }
    return {};
}

// How many reads went in slices, of those disagreement made.
int& slicedReads()
{
    static int count = 0;
    return count;
}

// Reads `bytes` with the reader, whole and in slices of several sizes, and with the reference, in
// each of the window's reads, and says where they part; empty when they agree.
std::string disagreement(const QByteArray& bytes)
{
    struct Way {
        const char* name;
        Store (*start)();
        ReadMode mode;
        bool shape;
    };
    const Way ways[] = {
        {"start-up", [] { return Store{}; }, ReadMode::StartUp, false},
        {"start-up asking the shape", [] { return Store{}; }, ReadMode::StartUp, true},
        {"discard", &sigil::freshStore, ReadMode::IntoExisting, false},
    };
    for (const Way& way : ways) {
        const sigil::ShapeCheck shape = way.shape ? sigil::usableShape() : sigil::ShapeCheck{};
        Store ours = way.start();
        Store reference = way.start();
        // Each reader parses its own copy in place.
        const ReadResult a = sigil::readDataFile(QByteArray(bytes.constData(), bytes.size()), ours, way.mode, shape);
        const ReadResult b =
            sigil::reference::readDataFile(QByteArray(bytes.constData(), bytes.size()), reference, way.mode, shape);
        if (a.error != b.error)
            return std::string(way.name) + ": \"" + a.error.toStdString() + "\" / reference \"" + b.error.toStdString()
                   + "\"";
        if (const std::string difference = firstDifference(ours, reference); !difference.empty())
            return std::string(way.name) + ": " + difference;
        // Slices of one byte end at every row; the largest take the whole file in one or two.
        for (const qsizetype sliceBytes : {qsizetype(1), qsizetype(37), qsizetype(300), qsizetype(4096)}) {
            Store sliced = way.start();
            bool inSlices = false;
            const ReadResult c = sigil::readDataFileInSlices(QByteArray(bytes.constData(), bytes.size()), sliced,
                                                             way.mode, shape, sliceBytes, &inSlices);
            const std::string where = std::string(way.name) + ", slices of " + std::to_string(sliceBytes)
                                      + (inSlices ? " (sliced)" : " (whole)");
            slicedReads() += inSlices;
            if (c.error != b.error)
                return where + ": \"" + c.error.toStdString() + "\" / reference \"" + b.error.toStdString() + "\"";
            if (const std::string difference = firstDifference(sliced, reference); !difference.empty())
                return where + ": " + difference;
        }
    }
    return {};
}

std::vector<Sample> filesUnder(const QString& folder)
{
    std::vector<Sample> samples;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            ADD_FAILURE() << "cannot open " << path.toStdString();
        samples.push_back({path.toStdString(), file.readAll()});
    }
    return samples;
}

std::vector<Sample> allFiles()
{
    std::vector<Sample> samples = filesUnder(QStringLiteral(SIGIL_SOURCE_DIR "/fuzz/corpus"));
    for (Sample& s : filesUnder(QStringLiteral(SIGIL_TEST_DATA)))
        samples.push_back(std::move(s));
    return samples;
}

TEST(ReaderAgainstReference, EveryFileOfTheCorpusAndTheTestData)
{
    const std::vector<Sample> samples = allFiles();
    ASSERT_GE(samples.size(), 20u);
    for (const Sample& s : samples)
        EXPECT_EQ(disagreement(s.bytes), "") << s.name;
}

// Cut short anywhere, a file is refused, at the offset where it ends or earlier; with one byte spoilt,
// it may be refused anywhere, for any reason, or read with another text.
TEST(ReaderAgainstReference, EveryFileCutShortOrWithAByteSpoilt)
{
    for (const Sample& s : allFiles()) {
        const qsizetype n = s.bytes.size();
        for (int k = 1; k <= 48; ++k) {
            const qsizetype at = n * k / 49;
            EXPECT_EQ(disagreement(s.bytes.left(at)), "") << s.name << " cut at " << at;
            for (const char spoilt : {'<', '&', '>', '\0', char(0xFF), '"', ' ', '/', '!', '?'}) {
                QByteArray bytes = s.bytes;
                bytes[at] = spoilt;
                EXPECT_EQ(disagreement(bytes), "") << s.name << " byte " << at << " made " << int(uint8_t(spoilt));
            }
        }
    }
}

// The contents of a cell that a parser may keep in more than one way: text before or after a CDATA
// section, a comment or a processing instruction (which the reader skips, so that white space after
// one is the only text left), nested elements, blanks alone, references of every kind.
TEST(ReaderAgainstReference, CellsOfEveryMakeUp)
{
    const char* const contents[] = {
        "",
        "plain",
        "   ",
        "\r\n",
        " \t\r\n ",
        "abc<!---->  ",
        "abc<!-- c -->\r\n",
        "<!---->  ",
        "<!---->abc",
        "abc<!---->def",
        "abc<!---->def<!---->  ",
        "abc<?pi x?>  ",
        "<?pi?>  ",
        "<?pi?>abc",
        "<![CDATA[x]]>",
        "<![CDATA[]]>",
        "<![CDATA[x]]>abc",
        "abc<![CDATA[x]]>",
        "abc<![CDATA[x]]>  ",
        "  <![CDATA[x]]>  ",
        "abc<![CDATA[<&>]]>def",
        "<x/>",
        "<x/>abc",
        "abc<x/>",
        "abc<x/>  ",
        "abc<x>inner</x>def",
        "  <x>inner</x>  ",
        "&amp;&lt;&gt;&quot;&apos;",
        "a&#0;b",
        "&#xD800;",
        "&#xDC00;x",
        "&#xD83D;&#xDE00;",
        "&#55357;&#56832;",
        "&#xD83D;abc",
        "&#x10FFFF;&#x110000;",
        "&unknown;&;&#;&#x;&#12a;&amp",
        "a\r\nb\rc\nd",
        "&#13;&#10;",
        "a&#xD;\nb&#xd;&#xD",
        "&am&amp&lt&gt&#xD&#x",
        "0123456789&amp;0123456789abcdef&lt;x0123456&gt;01234567&#xD;012345678&",
        "&amp;&amp;&amp;&lt;&lt;&gt;&gt;&#xD;&#xD;&#xD;&#x20AC;&#x1F600;&#xD83D;&#xDE00;",
        "abc<!---->&#32;",
        "&#32;<!---->  ",
        "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
    };
    for (const char* content : contents) {
        const QByteArray rows = QByteArray("<programs><Program>n</Program><Code>") + content
                                + "</Code></programs>\n  <programs><Code>" + content + "</Code><Program>" + content
                                + "</Program></programs><!-- between -->" + "<programs><Program>third</Program><Code>"
                                + content + "</Code></programs>";
        const int before = slicedReads();
        EXPECT_EQ(disagreement(dataFileText(QStringLiteral("programs"), sigil::programColumnNames(), rows)), "")
            << "cell " << content;
        // Every one of these files reads in slices of one and of 37 bytes (the larger hold it whole),
        // in each of the three reads: the slices were read, not just given up.
        EXPECT_GE(slicedReads() - before, 6) << "cell " << content;
    }
}

// UTF-8 good and bad, at every place in a word of eight bytes and in a run of 64, and after ASCII of
// any length, in a cell and outside the rows: a bad sequence is refused at the same byte.
TEST(ReaderAgainstReference, Utf8SequencesAnywhere)
{
    const char* const sequences[] = {
        "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xFF", "\xC0\xA9",     "\xED\xA0\x80",
        "\xC3",     "\xE2\x82",     "\xF4\x90\x80\x80", "\x80", "\xC3\xA9\xC3", "\xC3\xA9\xFF\xC3\xA9",
    };
    for (const char* sequence : sequences) {
        for (int lead = 0; lead < 70; ++lead) {
            const QByteArray code = QByteArray(lead, 'a') + sequence + "tail" + sequence + QByteArray(lead % 9, 'b');
            const QByteArray rows = "<programs><Program>n</Program><Code>" + code + "</Code></programs>";
            const QByteArray file = dataFileText(QStringLiteral("programs"), sigil::programColumnNames(), rows);
            EXPECT_EQ(disagreement(file), "")
                << "sequence " << QByteArray(sequence).toHex().toStdString() << " after " << lead;
            // The same in a comment before the document element, and after it, with the rows all ASCII.
            const QByteArray plain = dataFileText(QStringLiteral("programs"), sigil::programColumnNames(),
                                                  "<programs><Program>n</Program><Code>c</Code></programs>");
            EXPECT_EQ(disagreement("<!--" + code + "-->" + plain), "")
                << "sequence " << QByteArray(sequence).toHex().toStdString() << " after " << lead << ", first";
            EXPECT_EQ(disagreement(plain + "<!--" + code + "-->"), "")
                << "sequence " << QByteArray(sequence).toHex().toStdString() << " after " << lead << ", last";
        }
    }
}

// A reference at every place of a block of sixteen bytes, after text that references before it have
// moved down by nothing up to more than a block, and text of every length after it: the text is
// moved block by block, whole blocks only where that cannot reach text not yet read.
TEST(ReaderAgainstReference, ReferencesAtEveryPlaceOfABlock)
{
    const char* const references[] = {"&lt;", "&#xD83D;&#xDE00;", "&unknown;", "&#0;", "&amp", "&#xD;"};
    // References before that have moved the text down by `moved` bytes: "&lt;" by three, "&amp;" by
    // four (no reference moves it by one or two).
    for (int moved = 0; moved <= 24; ++moved) {
        const int threes = (4 - moved % 4) % 4;
        if (3 * threes > moved)
            continue;
        for (int run = 0; run <= 40; ++run) {
            QByteArray code;
            for (int k = 0; k < threes; ++k)
                code += "&lt;";
            for (int k = 0; k < (moved - 3 * threes) / 4; ++k)
                code += "&amp;";
            for (int k = 0; k < run; ++k)
                code += char('a' + k % 26);
            code += references[size_t(run) % std::size(references)];
            code += QByteArray(run % 19, 'z') + "&gt;" + QByteArray(run % 7, 'y');
            const QByteArray rows = "<programs><Program>n</Program><Code>" + code + "</Code></programs>";
            EXPECT_EQ(disagreement(dataFileText(QStringLiteral("programs"), sigil::programColumnNames(), rows)), "")
                << "code " << code.toStdString();
        }
    }
}

// A file of the writer's of a few megabytes, with texts of every kind, reads in slices of the size
// the program reads in, as the reference reads it whole.
TEST(ReaderAgainstReference, LargeFileInSlicesOfTheProgramsSize)
{
    Store store = sigil::freshStore();
    sigil::Table& programs = *store.table(sigil::kProgramsTable);
    const QString pieces[] = {QStringLiteral("plain text "),
                              QStringLiteral("a < b & c > d "),
                              QStringLiteral("line\r\n"),
                              QStringLiteral("caf\u00E9 \u20AC \u6F22 "),
                              QString::fromUtf8("\xF0\x9F\x98\x80 "),
                              QStringLiteral("\"quoted\" 'single' "),
                              QStringLiteral("tab\there ")};
    for (int r = 0; r < 8000; ++r) {
        QString code;
        for (int k = 0; k < 1 + r % 90; ++k)
            code += pieces[(r + k) % std::size(pieces)];
        sigil::Row row{QStringLiteral("program %1").arg(r), code};
        for (int c = 2; c < sigil::kProgramColumnCount; ++c)
            row.push_back(r % 7 == c ? sigil::Cell() : sigil::Cell(QStringLiteral("%1-%2").arg(c).arg(r)));
        programs.appendRow(row);
    }
    store.table(sigil::kRecipeTable)->appendRow({QStringLiteral("MD5")});
    const QByteArray bytes = sigil::writeDataFile(store);
    ASSERT_GT(bytes.size(), 3 * sigil::kReadSliceBytes);

    for (const ReadMode mode : {ReadMode::StartUp, ReadMode::IntoExisting}) {
        Store ours = mode == ReadMode::StartUp ? Store{} : sigil::freshStore();
        Store reference = ours;
        bool sliced = false;
        ASSERT_TRUE(
            sigil::readDataFileInSlices(bytes, ours, mode, sigil::usableShape(), sigil::kReadSliceBytes, &sliced).ok());
        EXPECT_TRUE(sliced);
        ASSERT_TRUE(sigil::reference::readDataFile(bytes, reference, mode, sigil::usableShape()).ok());
        EXPECT_EQ(firstDifference(ours, reference), "");
        if (mode == ReadMode::StartUp) {
            EXPECT_EQ(firstDifference(ours, store), "");
        }
    }
}

// Rows laid out as the writer lays them out, and near misses of that layout that are still
// well-formed, or not: blanks and attributes in tags, empty elements, end tags that do not match,
// text that holds what markup would, names of every kind. Each between rows of the writer's own
// layout, so that the slices around it read as the writer's.
TEST(ReaderAgainstReference, RowsOfEveryLayout)
{
    const char* const layouts[] = {
        "<programs><Program>a</Program><Code>b</Code></programs>",
        "<programs>\r\n\t<Program>a</Program>\n  <Code>b&amp;c</Code>\n</programs>",
        "<programs><Program>a</Program><Code/></programs>",
        "<programs><Program>a</Program><Code></Code></programs>",
        "<programs/>",
        "<programs></programs>",
        "<programs>  </programs>",
        "<programs><Program>a</Program><Code>  </Code></programs>",
        "<programs><Program>a</Program><Code>x > y ]]> z \" '</Code></programs>",
        "<programs ><Program>a</Program></programs>",
        "<programs><Program >a</Program></programs>",
        "<programs><Program>a</Program ></programs>",
        "<programs><Program>a</Program></programs >",
        "<programs x=\"1\"><Program>a</Program></programs>",
        "<programs><Program x='1'>a</Program></programs>",
        "<programs><Program x='1'/></programs>",
        "<programs><Program/ ></programs>",
        "<programs><Program>a</Programs></programs>",
        "<programs><Program>a</Code></programs>",
        "<programs><Program>a</Program></program>",
        "<programs><Program>a</Progran></programs>",
        "<programs><Program>a</Xrogram></programs>",
        "<programs><Program>a</Program></xrograms>",
        "<programs><Program>a</Program></prograns>",
        "<programs><Program>a</Program><Code>b</Cxde></programs>",
        "<programs><Program>a</Program>",
        "<programs><Program>a</programs>",
        "<programs><Program>a</Program></programs></programs>",
        "<programs><Program>a<</Program></programs>",
        "<programs><Program>a</Program>b</programs>",
        "<programs><Program>a</Program><Code>b</Code>c</programs>",
        "<programs><p:Program>a</p:Program></programs>",
        "<programs><Program.x-1_>a</Program.x-1_><Program>b</Program></programs>",
        "<programs><_Program>a</_Program><Program>b</Program></programs>",
        "<programs><1Program>a</1Program></programs>",
        "<programs><-Program>a</-Program></programs>",
        "<programs><Progr\xC3\xA4m>a</Progr\xC3\xA4m><Program>b</Program></programs>",
        "<other><Program>a</Program></other>",
        "<other><x><y>z</y></x></other>",
        "<programs><Program>a</Program><!-- c --></programs>",
        "<programs><Program>a</Program></programs><?pi?>",
        "<programs><Program>a</Program><Program>b</Program></programs>",
        "<programs><Program><![CDATA[a]]></Program></programs>",
        "<programs><Program>a</Program></programs>text",
        "<programs><Program>a</Program></programs>&amp;",
        "<programs><Program>a</Program></programs>>",
        "<programs><Program>a</Program></programs></",
        "<programs><Program>a</Program></programs><",
        // A row's start tag where no row starts: a slice ends there and does not parse, and the file
        // is read whole.
        "<!-- <programs><Program>in a comment</Program></programs> -->",
        "<programs><Program>a</Program><Code><![CDATA[<programs>]]></Code></programs>",
    };
    // Texts with references of every kind, which the file must still hold as they are when it goes to
    // the whole read after slices.
    const QByteArray plain =
        "<programs><Program>plain</Program><Code>x &lt; y &gt; z &amp; w&#xD;\n&amp;&amp;</Code></programs>\r\n  "
        "<programs><Program>p > q &amp; r</Program><Code>a\r\nb &amp; c\rd</Code></programs>"
        "<programs><Program>s &#x3E; t &amp;</Program><Code>&#60;&amp;</Code></programs>";
    for (const char* layout : layouts) {
        const QByteArray rows = plain + plain + layout + plain + plain;
        EXPECT_EQ(disagreement(dataFileText(QStringLiteral("programs"), sigil::programColumnNames(), rows)), "")
            << "rows " << layout;
    }
}

// Text and other nodes where no cell is: around the rows, inside a row between its cells, in the
// schema and before the document element.
TEST(ReaderAgainstReference, TextOutsideTheCells)
{
    const char* const rows[] = {
        "text<programs><Program>a</Program></programs>tail",
        "<programs>text<Program>a</Program>between<Code>b</Code>tail</programs>",
        "<programs>  <Program>a</Program>  </programs>  ",
        "<programs><!--c-->  </programs>",
        "<programs><![CDATA[x]]><Program>a</Program></programs>",
        "<programs><Program>a<Program>b</Program></Program></programs>",
        "<customized>x<Hash>MD5</Hash></customized><programs><Unknown>z</Unknown><Program>a</Program></programs>",
        "<programs/><programs></programs><programs> </programs>",
        // A cell given twice: the last one is the cell's, whatever its make-up.
        "<programs><Program>a</Program><Code>a&amp;lt;</Code><Code>x&amp;amp;</Code></programs>",
        "<programs><Program>b</Program><Code>x&amp;amp;</Code><Code><![CDATA[&amp;]]></Code></programs>",
        "<programs><Program>c</Program><Code>x&amp;</Code><Code>y&amp;amp;<!---->z</Code></programs>",
        "<programs><Program>d</Program><Code>y&amp;amp;<!---->z</Code><Code>x&amp;amp;</Code></programs>",
    };
    for (const char* row : rows)
        EXPECT_EQ(disagreement(dataFileText(QStringLiteral("programs"), sigil::programColumnNames(), row)), "")
            << "rows " << row;
}

} // namespace
