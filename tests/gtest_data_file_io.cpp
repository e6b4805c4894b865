// The data file on disk, without a window: what a read gives or refuses, which stores the window
// can work with, where an unreadable file is put, and how a save creates, protects and replaces the
// file.
#include "store/data_file_io.h"
#include "store/schema.h"
#include "store/upgrade.h"
#include "support/file_times.h"
#include "support/printing.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cctype>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using sigil::FileSnapshot;
using sigil::ReadMode;
using sigil::Store;

// A file that cannot be opened gives a null QByteArray, which compares equal to the bytes of an
// empty file. The tests therefore compare its result with bytes that are not empty, so a missing
// file cannot pass for the expected one.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The ASSERT macros return from the function they stand in, so this has to return void. A failure
// here marks the test as failed, but the caller still runs on with whatever is on disk.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The nine values fill the programs columns in order: name, code, then one short made-up text for
// each digest column, all different, so that cells read back in the wrong column show up. Both
// tables are used without a null check, which relies on freshStore() providing them.
Store storeWithRecord(const QString& name, const QString& code)
{
    Store store = sigil::freshStore();
    store.table(sigil::kProgramsTable)->appendRow({name, code, "m", "2m", "s1", "s256", "s384", "s512", "x"});
    store.table(sigil::kRecipeTable)->appendRow({QStringLiteral("MD5")});
    return store;
}

struct ShapeCase {
    // Also becomes the test's name once the characters gtest does not take are replaced, so labels
    // must stay different after that replacement.
    const char* label;
    // A function and not a Store, so the store is built inside the test body and not while the
    // parameters are being listed.
    std::function<Store()> make;
    const char* problem; // a part of the reason; empty for a store the window can use
};

class ShapeProblem : public testing::TestWithParam<ShapeCase> {};

TEST_P(ShapeProblem, NamesWhatTheWindowCannotWorkWith)
{
    const QString problem = sigil::shapeProblem(GetParam().make());
    // A usable store needs a branch of its own: every string contains the empty string, so the
    // contains() check below would pass whatever problem was reported.
    if (*GetParam().problem == '\0')
        EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
    else
        EXPECT_TRUE(problem.contains(QLatin1String(GetParam().problem))) << problem.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Stores, ShapeProblem,
                         testing::Values(ShapeCase{"fresh", [] { return sigil::freshStore(); }, ""},
                                         ShapeCase{"with a record", [] { return storeWithRecord("a", "b"); }, ""},
                                         ShapeCase{"extra columns are no harm",
                                                   [] {
                                                       Store s = sigil::freshStore();
                                                       s.table(sigil::kProgramsTable)->addColumn("Extra");
                                                       return s;
                                                   },
                                                   ""},
                                         ShapeCase{"no programs table",
                                                   [] {
                                                       Store s;
                                                       s.addTable(sigil::kRecipeTable, {sigil::kRecipeColumn});
                                                       return s;
                                                   },
                                                   "no table of programs"},
                                         ShapeCase{"a column short",
                                                   [] {
                                                       // The first eight of the nine names leave out the
                                                       // last column. The table is there but short, and the
                                                       // reason must give both counts.
                                                       Store s;
                                                       s.addTable(sigil::kProgramsTable,
                                                                  sigil::programColumnNames().mid(0, 8));
                                                       s.addTable(sigil::kRecipeTable, {sigil::kRecipeColumn});
                                                       return s;
                                                   },
                                                   "8 columns instead of 9"},
                                         ShapeCase{"no recipe table",
                                                   [] {
                                                       // A store without the recipe table gets the same
                                                       // reason as one whose recipe table has no columns,
                                                       // the next case.
                                                       Store s;
                                                       s.addTable(sigil::kProgramsTable, sigil::programColumnNames());
                                                       return s;
                                                   },
                                                   "recipe has no column"},
                                         ShapeCase{"a recipe without columns",
                                                   [] {
                                                       Store s;
                                                       s.addTable(sigil::kProgramsTable, sigil::programColumnNames());
                                                       s.addTable(sigil::kRecipeTable, {});
                                                       return s;
                                                   },
                                                   "recipe has no column"}),
                         [](const testing::TestParamInfo<ShapeCase>& param) {
                             // gtest takes only letters, digits and underscores in a parameter's
                             // name, so "a column short" becomes "a_column_short". The cast to
                             // unsigned char is needed because isalnum is undefined for negative
                             // values other than EOF, which a plain char can hold.
                             std::string name = param.param.label;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

TEST(LoadDataFile, GivesWhatASaveWroteWithASnapshotOfTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("svdefaults.xml");
    // The CR LF inside the code is the hard part of the round trip: XML's line-end rules turn a
    // raw CR LF into a single LF, so the stores compare equal only if the CR is written in a form
    // that survives parsing.
    const Store saved = storeWithRecord("Alpha", "line one\r\nline two");
    ASSERT_TRUE(sigil::saveDataFile(saved, path).ok());

    // The start-up read begins with a store that has no tables, so the tables and columns compared
    // below have to come from the file's own schema.
    const sigil::LoadedFile atStartUp = sigil::loadDataFile(path, Store(), ReadMode::StartUp);
    ASSERT_TRUE(atStartUp.ok()) << atStartUp.error.toStdString();
    EXPECT_TRUE(atStartUp.store == saved);
    EXPECT_EQ(atStartUp.snapshot.changeSince(path), FileSnapshot::Change::None);

    // Discard Changes reads the rows into a fresh store.
    const sigil::LoadedFile discarded = sigil::loadDataFile(path, sigil::freshStore(), ReadMode::IntoExisting);
    // Fatal, because a failed read gives back the store it was handed, and row 0 below may then
    // not exist.
    ASSERT_TRUE(discarded.ok());
    EXPECT_EQ(discarded.store.table(sigil::kProgramsTable)->text(0, sigil::column::Code),
              QStringLiteral("line one\r\nline two"));
}

TEST(LoadDataFile, AFileThatCannotBeReadGivesTheReasonAndTheStoreBack)
{
    QTemporaryDir dir;
    // It holds a record so that getting it back untouched can be told apart from getting an empty
    // or half-filled store.
    const Store given = storeWithRecord("kept", "as it was");
    struct Case {
        const char* label;
        QByteArray bytes; // empty: no file at all
    };
    // Each label is also the file name, so no case finds the file of another. The "not XML" bytes
    // break off inside a tag, and "no schema" is well-formed XML that declares no tables.
    for (const Case& c : {Case{"missing", {}}, Case{"empty", QByteArray("")}, Case{"not XML", "<NewDataSet><"},
                          Case{"no schema", "<NewDataSet><programs/></NewDataSet>"}}) {
        SCOPED_TRACE(c.label);
        const QString path = dir.filePath(QString::fromLatin1(c.label));
        // The test is isNull(), not isEmpty(): {} gives a null array and no file is made, while
        // QByteArray("") is empty but not null, so a file of zero bytes is written. With isEmpty()
        // the "empty" case would only repeat "missing".
        if (!c.bytes.isNull())
            writeFile(path, c.bytes);
        const sigil::LoadedFile loaded = sigil::loadDataFile(path, given, ReadMode::IntoExisting);
        EXPECT_FALSE(loaded.ok());
        EXPECT_FALSE(loaded.error.isEmpty());
        EXPECT_TRUE(loaded.store == given);
    }
}

TEST(LoadDataFile, AFourColumnFileIsBroughtUpToDateByTheUpgrade)
{
    const QString path = QStringLiteral(SIGIL_TEST_DATA "/four-columns.xml");
    // No shape function is passed, so the load succeeds even though the window could not use the
    // result. The shape problem expected before the upgrade shows that it is upgradeStore that
    // cures it.
    sigil::LoadedFile loaded = sigil::loadDataFile(path, Store(), ReadMode::StartUp);
    ASSERT_TRUE(loaded.ok()) << loaded.error.toStdString();
    EXPECT_FALSE(sigil::shapeProblem(loaded.store).isEmpty());
    sigil::upgradeStore(loaded.store);
    EXPECT_EQ(sigil::shapeProblem(loaded.store), QString());
    EXPECT_EQ(loaded.store.table(sigil::kProgramsTable)->columns(), sigil::programColumnNames());
}

// ---------------------------------------------------------------------------------------------
// The start-up read asks usableShape about the store a file declares before it builds a table, so
// that a file declaring a great many tables costs no more than its parse. What it refuses, and with
// which reason, must be what the whole read followed by the upgrade and the shape check refuses.

// A table declaration as the writer writes it.
QByteArray declaration(const QByteArray& name, const QList<QByteArray>& columns)
{
    // Names go into the text unescaped. That lets a case declare a name written with a character
    // reference or one that is no XML name, but a quote or an ampersand in an ordinary name would
    // spoil the file. No columns gives an empty sequence.
    QByteArray text = "<xs:element name=\"" + name + "\"><xs:complexType><xs:sequence>";
    for (const QByteArray& column : columns)
        text += "<xs:element name=\"" + column + "\" type=\"xs:string\" minOccurs=\"0\" />";
    return text + "</xs:sequence></xs:complexType></xs:element>\n";
}

// `count` tables without columns, t0, t1, ...
QByteArray manyTables(int count)
{
    QByteArray text;
    for (int t = 0; t < count; ++t)
        text += declaration("t" + QByteArray::number(t), {});
    return text;
}

// Declarations land inside the schema and rows after it, both exactly as given. The fixed text
// counts towards the file's size, which is why cellsBeyondTheBound measures an empty file first.
QByteArray fileDeclaring(const QByteArray& declarations, const QByteArray& rows = {})
{
    return R"(<?xml version="1.0" standalone="yes"?>
<NewDataSet><xs:schema id="NewDataSet" xmlns="" xmlns:xs="http://www.w3.org/2001/XMLSchema" )"
           R"(xmlns:msdata="urn:schemas-microsoft-com:xml-msdata"><xs:element name="NewDataSet" )"
           R"(msdata:IsDataSet="true" msdata:Locale="en-US"><xs:complexType><xs:choice maxOccurs="unbounded">)"
           + declarations + "</xs:choice></xs:complexType></xs:element></xs:schema>\n" + rows + "</NewDataSet>\n";
}

// Spelled out here and not taken from programColumnNames(), so it does not follow a change there.
// The order matters: mid(0, 8) drops MXH and keeps SHA1.
const QList<QByteArray> kNineColumns = {"Program", "Code",   "MD5",    "TwoMD5", "SHA1",
                                        "SHA256",  "SHA384", "SHA512", "MXH"};

// A file without a table of programs whose rows ask for `over` cells more than the reader allows a
// file of its size: a quarter of a cell for each byte, and 2^20 more. Its rows are those of one
// table of 64 columns; blanks after them make up the size.
QByteArray cellsBeyondTheBound(qint64 over)
{
    // All 64 columns share the name "c", so the bound is met only if each declaration counts as a
    // column, not each distinct name.
    const qint64 columns = 64;
    const QByteArray declared = declaration("t", QList<QByteArray>(columns, "c"));
    const QByteArray row = "<t/>";
    const qint64 empty = fileDeclaring(declared).size();
    const qint64 free = qint64(1) << 20;
    // The fewest rows whose cells leave room for a file that holds them: 4 * (cells - over - free)
    // bytes at least empty + rows * row.size().
    const qint64 rows = (empty + 4 * (over + free) + 4 * columns - row.size() - 1) / (4 * columns - row.size());
    // Solves rows * columns = size / 4 + free + over for the size. With 16,660 rows and over 0
    // that is 4 * (1,066,240 - 1,048,576) = 70,656 bytes, which allow exactly 1,066,240 cells. The
    // size is a multiple of 4, so the quarter leaves no remainder and one cell more or less
    // decides the case.
    const qint64 size = 4 * (rows * columns - over - free);
    const QByteArray body = row.repeated(rows);
    // The blanks fill the gap left by rounding up the rows: in the example 70,656 - 4,000 - 66,640
    // = 16. Too few rows would make this count negative.
    const QByteArray bytes = fileDeclaring(declared, body + QByteArray(size - empty - body.size(), ' '));
    // EXPECT and not ASSERT, because the function returns a value and ASSERT's bare return would
    // not compile.
    EXPECT_EQ(bytes.size(), size);
    return bytes;
}

struct DeclaredCase {
    const char* label;
    // Built when the test runs, so the texts of the large cases are not all held in memory from
    // registration on.
    std::function<QByteArray()> bytes;
    const char* reason; // empty: read
};

// The column counts in the reasons are those after the upgrade. A programs table declared with one
// column is reported with six: the upgrade that takes four columns to nine adds five. With SHA1
// there and only MXH lacking, the count stays at eight. When programs is declared twice, the first
// declaration decides.
std::vector<DeclaredCase> declaredCases()
{
    // These two are locals, gone before any case runs, so the lambdas that use them capture by
    // copy with [=]. Capturing by reference would leave them dangling.
    const QByteArray programs = declaration("programs", kNineColumns);
    const QByteArray recipe = declaration("customized", {"Hash"});
    // The reasons are compared as whole strings, so these must match the reader's messages to the
    // last character.
    const char* const namesMessage = "The file's schema declares a table or column whose name is no XML name.";
    const char* const cellsMessage = "The file declares more cells (rows times columns) than it could hold.";
    return {
        {"a store as saved", [] { return sigil::writeDataFile(storeWithRecord("Alpha", "a\r\nb")); }, ""},
        {"four columns, brought up to date",
         [] { return readFile(QStringLiteral(SIGIL_TEST_DATA "/four-columns.xml")); }, ""},
        {"20,000 tables, none of them programs", [] { return fileDeclaring(manyTables(20000)); },
         "it holds no table of programs"},
        {"20,000 tables and the two of the store among them",
         [=] { return fileDeclaring(manyTables(10000) + programs + manyTables(10000) + recipe); }, ""},
        {"programs declared twice, the first short",
         [=] { return fileDeclaring(declaration("programs", {"Program"}) + programs); },
         "its table of programs has 6 columns instead of 9"},
        {"programs declared twice, the second short",
         [=] { return fileDeclaring(programs + declaration("programs", {"Program"})); }, ""},
        {"programs named with a reference", [] { return fileDeclaring(declaration("progr&#x61;ms", kNineColumns)); },
         ""},
        {"SHA1 without MXH", [] { return fileDeclaring(declaration("programs", kNineColumns.mid(0, 8))); },
         "its table of programs has 8 columns instead of 9"},
        {"a recipe without columns", [=] { return fileDeclaring(programs + declaration("customized", {})); },
         "its custom hash recipe has no column"},
        {"no programs and no rows", [] { return fileDeclaring({}); }, "it holds no table of programs"},
        {"no programs, rows within the cells allowed",
         [] { return fileDeclaring(declaration("t", {"c"}), QByteArray("<t><c>x</c></t>").repeated(100)); },
         "it holds no table of programs"},
        // The read refuses these before the shape check could: its reason comes first.
        {"no programs, and a table name that is no XML name last",
         [] { return fileDeclaring(manyTables(2000) + declaration("1st", {})); }, namesMessage},
        {"no programs, and a column name that starts with a middle dot",
         [] { return fileDeclaring(declaration("t", {"\xC2\xB7x"})); }, namesMessage},
        {"no programs, and more cells than the file could hold",
         [] {
             // 1,000 rows of 2,000 columns ask for 2,000,000 cells. The file has well under
             // 200,000 bytes, so a quarter of its size plus 1,048,576 stays below 1,100,000.
             return fileDeclaring(declaration("wide", QList<QByteArray>(2000, "c")),
                                  QByteArray("<wide/>").repeated(1000));
         },
         cellsMessage},
        // A name declared twice: its rows go to the first declaration, and only its columns count.
        {"no programs, a table declared narrow then wide, rows within the narrow one's cells",
         [] {
             // Counted by the first declaration, the 1,000 rows need 1,000 cells. Counted by the
             // second or by both together they would need about 2,000,000 and be refused with the
             // other message.
             return fileDeclaring(declaration("t", {"c"}) + declaration("t", QList<QByteArray>(2000, "c")),
                                  QByteArray("<t/>").repeated(1000));
         },
         "it holds no table of programs"},
        {"no programs, a table declared wide then narrow, rows beyond the wide one's cells",
         [] {
             // The mirror image: the first declaration makes it 2,000,000 cells, although the
             // later one has a single column.
             return fileDeclaring(declaration("t", QList<QByteArray>(2000, "c")) + declaration("t", {"c"}),
                                  QByteArray("<t/>").repeated(1000));
         },
         cellsMessage},
        {"no programs, exactly the cells the file may hold", [] { return cellsBeyondTheBound(0); },
         "it holds no table of programs"},
        {"no programs, a cell more than the file may hold", [] { return cellsBeyondTheBound(1); }, cellsMessage},
        {"names beyond ASCII",
         [=] {
             // The literal is split before the 1 because a hex escape takes every hex digit that
             // follows, and "\xB71" would be one escape too large for a char. XML allows the
             // middle dot inside a name but not at its start, so this file is read and the earlier
             // one refused.
             return fileDeclaring(programs
                                  + declaration("tabl\xC3\xA9", {"c\xC2\xB7"
                                                                 "1"}));
         },
         ""},
    };
}

// gtest finds this by argument-dependent lookup and prints the label where it would otherwise dump
// the raw bytes of the struct.
void PrintTo(const DeclaredCase& c, std::ostream* os) { *os << c.label; }

class StartUpRead : public testing::TestWithParam<DeclaredCase> {};

TEST_P(StartUpRead, RefusesWhatTheShapeCheckAfterTheReadRefusesForTheSameReason)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("svdefaults.xml");
    writeFile(path, GetParam().bytes());
    const std::string reason = GetParam().reason;

    // The whole read, then the upgrade and the shape check, as the window took them one by one.
    sigil::LoadedFile whole = sigil::loadDataFile(path, Store(), ReadMode::StartUp);
    // Copied before upgradeStore changes the store in place: the early read below does no upgrade
    // of what it returns, so it has to match the store as read.
    const Store read = whole.store;
    QString late = whole.error;
    // An error from the read itself comes first; the upgrade and the shape check only have a say
    // about a file that was read.
    if (late.isEmpty()) {
        sigil::upgradeStore(whole.store);
        late = sigil::shapeProblem(whole.store);
    }
    EXPECT_EQ(late.toStdString(), reason);

    // Same file and same empty starting store, but with the shape check handed to the load. Both
    // ways must give the same reason, word for word.
    const sigil::LoadedFile early = sigil::loadDataFile(path, Store(), ReadMode::StartUp, sigil::usableShape());
    EXPECT_EQ(early.error.toStdString(), reason);
    // A refused file must leave nothing of itself behind: the store that comes back is the empty
    // one passed in.
    if (reason.empty())
        EXPECT_TRUE(early.store == read);
    else
        EXPECT_TRUE(early.store == Store());
}

INSTANTIATE_TEST_SUITE_P(Files, StartUpRead, testing::ValuesIn(declaredCases()),
                         [](const testing::TestParamInfo<DeclaredCase>& param) {
                             std::string name = param.param.label;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

TEST(MoveAside, KeepsTheFileWholeUnderANameOfItsOwn)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("svdefaults.xml");
    writeFile(path, "not a data file");
    const QString keptAs = sigil::moveAside(path);
    ASSERT_FALSE(keptAs.isEmpty());
    // The path is escaped because its dots, and backslashes on Windows, mean something else in a
    // pattern. Anchoring makes the whole name match: the old path, then a suffix of eight and six
    // digits, and nothing after it.
    EXPECT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern(QRegularExpression::escape(path)
                                                                       + R"(\.unreadable-\d{8}-\d{6})"))
                    .match(keptAs)
                    .hasMatch())
        << keptAs.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(readFile(keptAs), QByteArray("not a data file"));

    // With no file to move, the result is an empty string, the same value the assertion above
    // treats as failure.
    EXPECT_TRUE(sigil::moveAside(dir.filePath("nothing-here.xml")).isEmpty());
}

TEST(SaveDataFile, CreatesMissingFoldersAndANewFileForItsOwnerOnly)
{
    QTemporaryDir dir;
    // Two levels are missing, so the save has to make the parent as well, and the loop below
    // checks the permissions of both.
    const QString folder = dir.filePath("config/deeper");
    const QString path = folder + "/svdefaults.xml";
    const Store store = storeWithRecord("Alpha", "abc");
    const sigil::SavedFile saved = sigil::saveDataFile(store, path);
    ASSERT_TRUE(saved.ok()) << saved.error.toStdString();

    EXPECT_EQ(readFile(path), sigil::writeDataFile(store));
    EXPECT_EQ(saved.snapshot.changeSince(path), FileSnapshot::Change::None);
#ifdef Q_OS_WIN // Qt reads no access lists on Windows: what is made is as private as the profile
    EXPECT_TRUE(QFileInfo(folder).isDir());
    return;
#endif
    const auto ownerOnlyFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    for (const QString& created : {dir.filePath("config"), folder}) {
        SCOPED_TRACE(created.toStdString());
        const QFileDevice::Permissions p = QFileInfo(created).permissions();
        // Two checks, since one alone would miss a case: the owner must have all three rights,
        // without which the folder could not be used, and group and others must have none.
        EXPECT_TRUE((p & ownerOnlyFolder) == ownerOnlyFolder);
        EXPECT_FALSE(p
                     & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther));
    }
    // Qt also reports what the user running the test may do, in the User flags, which repeat the
    // owner's rights here. They are masked out so that the comparison is about owner, group and
    // others only.
    EXPECT_EQ(QFileInfo(path).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST(SaveDataFile, ReplacesAnExistingFileAndKeepsItsPermissions)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("svdefaults.xml");
    ASSERT_TRUE(sigil::saveDataFile(storeWithRecord("old", "1"), path).ok());
#ifdef Q_OS_WIN // Windows keeps one permission: writable or read-only
    const auto shared = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                        | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
#else
    const auto shared =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
#endif
    // Set wider than the owner-only rights a new file gets on systems other than Windows. A save
    // that swapped in a new file without carrying the permissions over would then fail the check
    // below.
    ASSERT_TRUE(QFile::setPermissions(path, shared));

    const Store newer = storeWithRecord("new", "2");
    ASSERT_TRUE(sigil::saveDataFile(newer, path).ok());
    EXPECT_EQ(readFile(path), sigil::writeDataFile(newer));
    EXPECT_EQ(QFileInfo(path).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), shared);
    // Hidden files are listed too, so a temporary file left beside the data file would be caught
    // whatever its name.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"svdefaults.xml"});
}

TEST(SaveDataFile, AFolderThatCannotBeMadeIsTheReasonAndNothingIsWritten)
{
    QTemporaryDir dir;
    // A file stands where the folder should be: no user, root included, can make the folder there.
    writeFile(dir.filePath("config"), "a file");
    const QString path = dir.filePath("config/svdefaults.xml");
    const sigil::SavedFile saved = sigil::saveDataFile(storeWithRecord("a", "b"), path);
    EXPECT_FALSE(saved.ok());
    // The message shows the folder with the system's own separators, so the expected text is
    // converted too; on Windows the slashes become backslashes.
    EXPECT_TRUE(saved.error.contains(QDir::toNativeSeparators(dir.filePath("config")))) << saved.error.toStdString();
    EXPECT_EQ(readFile(dir.filePath("config")), QByteArray("a file"));
    // A failed save gives a snapshot with no file in it, so there is nothing that later checks
    // could mistake for a file this save wrote.
    EXPECT_FALSE(saved.snapshot.hasFile());
}

// Another copy of the program, or a tool that keeps folders in step, comes in between the moment the
// save puts its new file in place and the moment it takes the snapshot of what it wrote. The snapshot
// must be of the file the save wrote, not of whatever stands at the path by then: the next save has to
// see their records as a change and ask before it writes over them.
struct SaveRace {
    // Used as the test's name without any replacement, so it may hold only letters, digits and
    // underscores.
    const char* name;
    enum { Nothing, TheirFileRenamedOver, TheirBytesWrittenIntoOurs, FileRemoved } meanwhile;
    bool theirRecords; // their bytes hold other records (of the same size); otherwise ours exactly
    // What changeSince must report once the save has returned and the other side has acted.
    FileSnapshot::Change expected;
};

void PrintTo(const SaveRace& c, std::ostream* os) { *os << c.name; }

class SaveDataFileRace : public testing::TestWithParam<SaveRace> {};

TEST_P(SaveDataFileRace, theSnapshotIsOfTheFileTheSaveWrote)
{
    const SaveRace& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath("svdefaults.xml");
    ASSERT_TRUE(sigil::saveDataFile(storeWithRecord("Older", "0"), path).ok());

    // The ASSERTs in the lambda return from the lambda only, and the save goes on. This flag is
    // set last, so a step that failed, or a callback that was never run, stops the test at the
    // check after the save.
    bool staged = false;
    const sigil::SavedFile saved = sigil::saveDataFile(storeWithRecord("Alpha", "abc"), path, [&] {
        // Finding "Alpha" here proves that the new file already stands at the path: the one before
        // it held "Older". The callback thus runs after the replacement, as the race needs.
        QByteArray theirs = readFile(path);
        ASSERT_TRUE(theirs.contains("Alpha"));
        // Both names have five letters, so the file keeps its size and a comparison of sizes alone
        // would not notice the change.
        if (c.theirRecords)
            theirs.replace("Alpha", "Omega");
        switch (c.meanwhile) {
        case SaveRace::Nothing: break;
        case SaveRace::TheirFileRenamedOver: ASSERT_TRUE(renameTheirsOver(path, theirs)); break;
        case SaveRace::TheirBytesWrittenIntoOurs: ASSERT_TRUE(writeInPlaceASecondLater(path, theirs)); break;
        case SaveRace::FileRemoved: ASSERT_TRUE(QFile::remove(path)); break;
        }
        staged = true;
    });
    ASSERT_TRUE(saved.ok()) << saved.error.toStdString();
    ASSERT_TRUE(staged);
    // A snapshot taken from whatever stood at the path afterwards would describe their file and
    // report None for the two cases with other records, and the next save would overwrite them
    // unasked.
    EXPECT_EQ(saved.snapshot.changeSince(path), c.expected);
}

// The fourth row sets the limit of the check: a different file put over ours with the same bytes
// counts as no change, since no records would be lost. It differs from the second row only in
// whose records the bytes hold.
const SaveRace kSaveRaces[] = {
    {"NothingInBetween", SaveRace::Nothing, false, FileSnapshot::Change::None},
    {"TheirFileRenamedOver", SaveRace::TheirFileRenamedOver, true, FileSnapshot::Change::Changed},
    {"TheirBytesWrittenIntoOurs", SaveRace::TheirBytesWrittenIntoOurs, true, FileSnapshot::Change::Changed},
    {"TheirFileWithOurBytes", SaveRace::TheirFileRenamedOver, false, FileSnapshot::Change::None},
    {"FileRemoved", SaveRace::FileRemoved, false, FileSnapshot::Change::Removed},
};

INSTANTIATE_TEST_SUITE_P(Saves, SaveDataFileRace, testing::ValuesIn(kSaveRaces),
                         [](const testing::TestParamInfo<SaveRace>& param) { return std::string(param.param.name); });

} // namespace
