// The stamp of an open file is asked of the file itself, the stamp by path of whatever the path names.
// The two must be the same stamp for the same file: the save stamps the file it wrote while it is
// still open and compares that with the stamp of the path once the file is in place, and the read
// stamps the file it reads and the next save compares that with the path's stamp. If they differed in
// any field, every save would raise a false alarm; if the open file's stamp were missing, the save
// could not tell its own file from another writer's.
#include "store/file_stamp.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <ostream>

namespace sigil {

void PrintTo(const FileStamp& s, std::ostream* os)
{
    *os << "{device " << s.device << ", file " << s.inode << ", " << s.size << " bytes, modified " << s.modifiedNs
        << " ns, changed " << s.changedNs << " ns}";
}

} // namespace sigil

namespace {

using sigil::FileStamp;
using sigil::stampOf;

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The path by which a save's new file can be reached before it is put in place. Linux makes it
// without a name, reachable through the process's open descriptor; Windows names it beside the file.
QString pathOfUnplacedFile(const QSaveFile& file, const QString& folder)
{
#ifdef Q_OS_WIN
    const QString placed = QFileInfo(file.fileName()).fileName();
    QStringList others = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    others.removeAll(placed);
    return others.size() == 1 ? QDir(folder).filePath(others.first()) : QString();
#else
    Q_UNUSED(folder);
    return QStringLiteral("/proc/self/fd/%1").arg(file.handle());
#endif
}

struct OpenFile {
    const char* name;
    QIODevice::OpenMode mode;
    QByteArray written; // written through the open file (and flushed) before it is stamped
};

void PrintTo(const OpenFile& c, std::ostream* os) { *os << c.name; }

class StampOfAnOpenFile : public testing::TestWithParam<OpenFile> {};

TEST_P(StampOfAnOpenFile, isTheStampOfItsPath)
{
    const OpenFile& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("svdefaults.xml"));
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    writeFile(path, "<NewDataSet>as it was</NewDataSet>");

    QFile file(path);
    ASSERT_TRUE(file.open(c.mode));
    if (!c.written.isEmpty()) {
        ASSERT_EQ(file.write(c.written), c.written.size());
        ASSERT_TRUE(file.flush());
    }
    const std::optional<FileStamp> open = stampOf(file);
    const std::optional<FileStamp> byPath = stampOf(path);
    ASSERT_TRUE(open);
    ASSERT_TRUE(byPath);
    EXPECT_EQ(*open, *byPath);
    const QFileInfo info(path);
    EXPECT_EQ(open->size, info.size());

    // Both times count nanoseconds since 1970 on every system: the modification time is the one the
    // file's properties show, and the file was changed during this test (the file system's clock may
    // trail the system's by a tick).
    EXPECT_EQ(open->modifiedNs / 1'000'000, info.lastModified().toMSecsSinceEpoch());
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    EXPECT_GE(open->changedNs / 1'000'000, before - 2000);
    EXPECT_LE(open->changedNs / 1'000'000, after + 2000);
}

const OpenFile kOpenFiles[] = {
    {"ReadOnly", QIODevice::ReadOnly, {}},
    {"ReadWrite", QIODevice::ReadWrite, {}},
    {"AfterAWriteThroughIt", QIODevice::ReadWrite | QIODevice::Append, "<NewDataSet>more</NewDataSet>"},
    {"AfterItWasEmptied", QIODevice::ReadWrite | QIODevice::Truncate, {}},
};

INSTANTIATE_TEST_SUITE_P(Files, StampOfAnOpenFile, testing::ValuesIn(kOpenFiles),
                         [](const testing::TestParamInfo<OpenFile>& param) { return std::string(param.param.name); });

TEST(StampOfAnOpenFile, isNoneOnceTheFileIsClosed)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("svdefaults.xml"));
    writeFile(path, "bytes");
    QFile file(path);
    EXPECT_FALSE(stampOf(file));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(stampOf(file));
    file.close();
    EXPECT_FALSE(stampOf(file));
}

TEST(StampOfASaveFile, isTheStampOfTheNewFileBeforeAndOfThePathOnceItIsInPlace)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("svdefaults.xml"));
    writeFile(path, "<NewDataSet>old</NewDataSet>");
    const std::optional<FileStamp> old = stampOf(path);
    ASSERT_TRUE(old);

    const QByteArray bytes = "<NewDataSet>new, and longer</NewDataSet>";
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
    ASSERT_TRUE(file.flush());

    // Before the commit: the new file, not the old one that the path still names.
    const std::optional<FileStamp> open = stampOf(file);
    ASSERT_TRUE(open);
    const QString unplaced = pathOfUnplacedFile(file, dir.path());
    ASSERT_FALSE(unplaced.isEmpty());
    const std::optional<FileStamp> unplacedByPath = stampOf(unplaced);
    ASSERT_TRUE(unplacedByPath);
    EXPECT_EQ(*open, *unplacedByPath);
    EXPECT_EQ(open->size, bytes.size());
    EXPECT_NE(open->inode, old->inode);
    EXPECT_EQ(stampOf(path), old);

    // After it: the path names the file that was stamped open, as it was written. Putting it in place
    // may move its change time, nothing else.
    ASSERT_TRUE(file.commit());
    const std::optional<FileStamp> placed = stampOf(path);
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->device, open->device);
    EXPECT_EQ(placed->inode, open->inode);
    EXPECT_EQ(placed->size, open->size);
    EXPECT_EQ(placed->modifiedNs, open->modifiedNs);
}

// The stamp a save keeps of its own write is taken while the file is open, before the file is closed
// and put in place, and the next check compares it with the path's. Whatever the system does to the
// file's times when it is closed, the stamp must stay the path's; and the file's modification time,
// which the user sees, must be the time of the save.
TEST(StampOfOwnWrite, staysTheStampOfThePathOnceTheFileIsClosedAndInPlace)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("svdefaults.xml"));
    writeFile(path, "<NewDataSet>old</NewDataSet>");

    const QDateTime before = QDateTime::currentDateTimeUtc();
    const QByteArray bytes = "<NewDataSet>new, and longer</NewDataSet>";
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
    ASSERT_TRUE(file.flush());
    const std::optional<FileStamp> own = sigil::stampOfOwnWrite(file);
    ASSERT_TRUE(own);
    ASSERT_TRUE(file.commit());
    const QDateTime after = QDateTime::currentDateTimeUtc();

    const std::optional<FileStamp> placed = stampOf(path);
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->device, own->device);
    EXPECT_EQ(placed->inode, own->inode);
    EXPECT_EQ(placed->size, bytes.size());
    EXPECT_EQ(placed->modifiedNs, own->modifiedNs);
    // The file system's clock may trail the system's by a tick.
    const QDateTime modified = QFileInfo(path).lastModified().toUTC();
    EXPECT_TRUE(modified >= before.addSecs(-2) && modified <= after.addSecs(2))
        << "modified at " << modified.toString(Qt::ISODateWithMs).toStdString() << ", saved between "
        << before.toString(Qt::ISODateWithMs).toStdString() << " and "
        << after.toString(Qt::ISODateWithMs).toStdString();

    // Not open: nothing to stamp.
    QSaveFile closed(dir.filePath(QStringLiteral("other.xml")));
    EXPECT_FALSE(sigil::stampOfOwnWrite(closed));
}

} // namespace
