// What the data file held when the window last read or wrote it. The digest is taken from the pieces
// the writer hands out and, later, from the pieces a read of the file brings: if the two ever
// differed for the same bytes, every save would raise a false alarm; if they agreed for other bytes,
// another copy's records would be overwritten without a word.
#include "store/file_snapshot.h"
#include "support/file_times.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace {

using sigil::ContentDigest;
using sigil::FileSnapshot;
using Change = FileSnapshot::Change;

QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (char& c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}

quint64 digestInPieces(const QByteArray& bytes, qsizetype piece)
{
    ContentDigest digest;
    for (qsizetype at = 0; at < bytes.size(); at += piece)
        digest.add(QByteArrayView(bytes.constData() + at, std::min(piece, bytes.size() - at)));
    return digest.result();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

TEST(ContentDigest, theSameBytesGiveTheSameDigestWhereverThePiecesAreCut)
{
    // Around the digest's own block of 64 KiB and the writer's pieces of 1 MiB.
    for (const qsizetype size : {0, 1, 31, 65535, 65536, 65537, 3 * 65536 + 5, (1 << 20) + 17}) {
        const QByteArray bytes = randomBytes(size, quint32(size));
        const quint64 whole = ContentDigest::of(bytes);
        for (const qsizetype piece : {1, 7, 4096, 65535, 65536, 65537, 1 << 20})
            EXPECT_EQ(digestInPieces(bytes, piece), whole) << "size " << size << ", pieces of " << piece;
    }
}

TEST(ContentDigest, anyChangeOfTheBytesChangesTheDigest)
{
    const QByteArray bytes = randomBytes(200000, 7);
    const quint64 original = ContentDigest::of(bytes);
    for (const qsizetype at : {0, 1, 65535, 65536, 131073, 199999}) {
        QByteArray changed = bytes;
        changed[at] = char(changed[at] ^ 0x01);
        EXPECT_NE(ContentDigest::of(changed), original) << "byte " << at;
    }
    // One more or one fewer byte, also a zero byte that no block would see.
    EXPECT_NE(ContentDigest::of(bytes + '\0'), original);
    EXPECT_NE(ContentDigest::of(bytes.chopped(1)), original);
    EXPECT_NE(ContentDigest::of(QByteArray(1, '\0')), ContentDigest::of(QByteArray()));
}

TEST(FileSnapshot, whatWasWrittenIsWhatIsReadBack)
{
    // The digest had while writing equals the one of reading the file, so that a file whose stamp
    // changed (a sync tool that writes the same bytes again) is no change.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("svdefaults.xml"));
    const QByteArray bytes = randomBytes(3 * (1 << 20) + 123, 11);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    sigil::DigestingWriter writer(file);
    for (qsizetype at = 0; at < bytes.size(); at += 1000003)
        ASSERT_GT(writer.write(bytes.constData() + at, std::min<qsizetype>(1000003, bytes.size() - at)), 0);
    file.close();
    const quint64 digest = writer.digest();

    // Without a stamp, the bytes decide.
    EXPECT_EQ(FileSnapshot::held(digest, std::nullopt).changeSince(path), Change::None);
    const sigil::SnapshotRead read = sigil::readWithSnapshot(path);
    ASSERT_TRUE(read.error.isEmpty());
    EXPECT_EQ(read.bytes, bytes);
    EXPECT_EQ(read.snapshot.changeSince(path), Change::None);
    // The same bytes written again a second later, as a sync tool does: the stamp differs, and the
    // digest the read took of its pieces is the one of the whole file.
    ASSERT_TRUE(writeInPlaceASecondLater(path, bytes));
    EXPECT_EQ(read.snapshot.changeSince(path), Change::None);

    QByteArray changed = bytes;
    changed[2 * (1 << 20)] = 'x' == changed[2 * (1 << 20)] ? 'y' : 'x';
    writeFile(path, changed);
    EXPECT_EQ(FileSnapshot::held(digest, std::nullopt).changeSince(path), Change::Changed);
    EXPECT_EQ(read.snapshot.changeSince(path), Change::Changed);
}

TEST(FileSnapshot, aChangeThatKeepsSizeAndModificationTimeIsSeen)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("svdefaults.xml"));
    writeFile(path, "<NewDataSet>mine</NewDataSet>");
    const sigil::SnapshotRead read = sigil::readWithSnapshot(path);
    FileTimes before;
    ASSERT_TRUE(timesOf(path, before));

    // Rewritten in place, same size, and the old modification time put back, as a copying tool that
    // keeps times does.
    writeFile(path, "<NewDataSet>your</NewDataSet>");
    ASSERT_TRUE(putTimesBack(path, before));
    EXPECT_EQ(read.snapshot.changeSince(path), Change::Changed);

    // The same bytes again, with a new time: no change.
    writeFile(path, "<NewDataSet>mine</NewDataSet>");
    EXPECT_EQ(read.snapshot.changeSince(path), Change::None);
}

TEST(FileSnapshot, aFileThatCameOrWent)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("svdefaults.xml"));
    EXPECT_EQ(FileSnapshot::noFile().changeSince(path), Change::None);
    writeFile(path, "");
    EXPECT_EQ(FileSnapshot::noFile().changeSince(path), Change::Appeared); // empty, but there
    const FileSnapshot held = sigil::readWithSnapshot(path).snapshot;
    EXPECT_EQ(held.changeSince(path), Change::None);
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(held.changeSince(path), Change::Removed);
    // A folder in the file's place is no data file: the write is left to refuse it and say why.
    ASSERT_TRUE(QDir().mkdir(path));
    EXPECT_EQ(held.changeSince(path), Change::Removed);
    EXPECT_EQ(FileSnapshot::noFile().changeSince(path), Change::None);
}

TEST(FileSnapshot, aFileNotLookedAtAtStartIsNeitherNoneNorHeld)
{
    // The window started without reading a file it could not look at. A file found there later is
    // one it has never read, whatever it holds; finding none, there is nothing to lose.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("svdefaults.xml"));
    const FileSnapshot unread = FileSnapshot::notLookedAt();
    EXPECT_FALSE(unread.hasFile());
    EXPECT_EQ(unread.changeSince(path), Change::None);
    writeFile(path, "");
    EXPECT_EQ(unread.changeSince(path), Change::Unread); // empty, but never read
    writeFile(path, "<NewDataSet>theirs</NewDataSet>");
    EXPECT_EQ(unread.changeSince(path), Change::Unread);
}

// Just after the window's write: its new file was put in place by a rename, and the snapshot of what
// it wrote is taken then. Another writer may have put its own file there in between, or written its
// bytes into the window's file; its stamp is then no stamp of the window's bytes, and the next write
// must see their bytes as a change.
struct AfterWrite {
    const char* name;
    enum { Untouched, RenamedInBetween, WrittenInPlaceInBetween, RemovedInBetween } meanwhile;
    QByteArray theirs;
    Change expected;
    bool writtenStamped = true; // false: the stamp of the file written could not be had
};

void PrintTo(const AfterWrite& c, std::ostream* os) { *os << c.name; }

class SnapshotAfterWrite : public testing::TestWithParam<AfterWrite> {};

TEST_P(SnapshotAfterWrite, trustsOnlyTheStampOfItsOwnFile)
{
    const AfterWrite& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("svdefaults.xml"));
    const QByteArray mine = "<NewDataSet>mine</NewDataSet>";
    writeFile(path, "<NewDataSet>old</NewDataSet>");

    // The window's write: a new file beside the old one, its stamp taken, then renamed into place.
    const QString temporary = dir.filePath(QStringLiteral("svdefaults.xml.new"));
    writeFile(temporary, mine);
    std::optional<sigil::FileStamp> written = sigil::stampOf(temporary);
    ASSERT_TRUE(written);
    if (!c.writtenStamped)
        written.reset();
    ASSERT_TRUE(renameOver(temporary, path));

    if (c.meanwhile == AfterWrite::RenamedInBetween) {
        // Theirs, of the same size, with our modification time, renamed over ours.
        ASSERT_TRUE(renameTheirsOver(path, c.theirs));
    } else if (c.meanwhile == AfterWrite::WrittenInPlaceInBetween) {
        // Their bytes, of the same size, into our own file, a second later: the file is still ours.
        ASSERT_TRUE(writeInPlaceASecondLater(path, c.theirs));
    } else if (c.meanwhile == AfterWrite::RemovedInBetween) {
        ASSERT_TRUE(QFile::remove(path));
    }

    const FileSnapshot snapshot = FileSnapshot::afterWrite(ContentDigest::of(mine), written, path);
    EXPECT_EQ(snapshot.changeSince(path), c.expected);
}

const AfterWrite kAfterWrites[] = {
    {"OurFileInPlace", AfterWrite::Untouched, {}, Change::None},
    {"TheirFileRenamedInBetween", AfterWrite::RenamedInBetween, "<NewDataSet>your</NewDataSet>", Change::Changed},
    {"TheirFileWithOurBytes", AfterWrite::RenamedInBetween, "<NewDataSet>mine</NewDataSet>", Change::None},
    {"TheirBytesWrittenIntoOurFile", AfterWrite::WrittenInPlaceInBetween, "<NewDataSet>your</NewDataSet>",
     Change::Changed},
    {"RemovedInBetween", AfterWrite::RemovedInBetween, {}, Change::Removed},
    // Without the stamp of the file written, whatever stands at the path is no proof of our bytes.
    {"UnstampedOurFileInPlace", AfterWrite::Untouched, {}, Change::None, false},
    {"UnstampedTheirFileRenamedInBetween", AfterWrite::RenamedInBetween, "<NewDataSet>your</NewDataSet>",
     Change::Changed, false},
};

INSTANTIATE_TEST_SUITE_P(Writes, SnapshotAfterWrite, testing::ValuesIn(kAfterWrites),
                         [](const testing::TestParamInfo<AfterWrite>& param) { return std::string(param.param.name); });

// A read of the file that fails part-way, as a disk with a bad sector or a network share that goes
// away does: the file's bytes up to `failAt`, then every read fails. With no `failAt`, all of them
// and then the end.
class FailingRead : public QIODevice {
public:
    FailingRead(QByteArray bytes, std::optional<qint64> failAt) : m_bytes(std::move(bytes)), m_failAt(failAt)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 end = m_failAt ? std::min<qint64>(*m_failAt, m_bytes.size()) : m_bytes.size();
        if (m_failAt && m_at >= end) {
            setErrorString(QStringLiteral("Input/output error"));
            return -1;
        }
        const qint64 got = std::min(maxSize, end - m_at);
        std::memcpy(data, m_bytes.constData() + m_at, size_t(got));
        m_at += got;
        return got;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    std::optional<qint64> m_failAt;
    qint64 m_at = 0;
};

struct Read {
    const char* name;
    bool theirs;                  // the read brings their bytes; otherwise the bytes the snapshot holds
    std::optional<qint64> failAt; // where the read fails; none: it reaches the end
    Change expected;
    bool opens = true; // false: the file cannot be opened
};

void PrintTo(const Read& c, std::ostream* os) { *os << c.name; }

class SnapshotOfAFileRead : public testing::TestWithParam<Read> {};

// Whatever the bytes read before a failure, they tell nothing of the file: the question must say that
// it could not be looked at, not that it was changed (or that it holds what it held).
TEST_P(SnapshotOfAFileRead, isUnknownWhenTheReadFailsPartWay)
{
    const Read& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("svdefaults.xml"));
    // Larger than one piece of the read, so that a failure can fall between two of them.
    const QByteArray mine = randomBytes(3 * (1 << 20) + 5, 3);
    QByteArray theirs = mine;
    theirs[qsizetype(1) << 20] = char(theirs[qsizetype(1) << 20] ^ 0x01);
    // On disk, bytes that are neither: only the device the snapshot is handed is read.
    writeFile(path, randomBytes(mine.size(), 4));
    const FileSnapshot snapshot = FileSnapshot::held(ContentDigest::of(mine), std::nullopt);

    int opened = 0;
    const auto open = [&](const QString& opening) -> std::unique_ptr<QIODevice> {
        EXPECT_EQ(opening, path);
        ++opened;
        if (!c.opens)
            return nullptr;
        return std::make_unique<FailingRead>(c.theirs ? theirs : mine, c.failAt);
    };
    EXPECT_EQ(snapshot.changeSince(path, open), c.expected);
    EXPECT_EQ(opened, 1);
}

const Read kReads[] = {
    {"TheBytesItHeld", false, std::nullopt, Change::None},
    {"OtherBytes", true, std::nullopt, Change::Changed},
    {"OtherBytesThenAFailureHalfWay", true, (3 * (1 << 20) + 5) / 2, Change::Unknown},
    {"OtherBytesThenAFailureAfterTheFirstPiece", true, 1 << 20, Change::Unknown},
    {"TheBytesItHeldThenAFailureInPlaceOfTheEnd", false, 3 * (1 << 20) + 5, Change::Unknown},
    {"AFailureAtTheFirstByte", true, 0, Change::Unknown},
    {"NoOpen", true, std::nullopt, Change::Unknown, false},
};

INSTANTIATE_TEST_SUITE_P(Reads, SnapshotOfAFileRead, testing::ValuesIn(kReads),
                         [](const testing::TestParamInfo<Read>& param) { return std::string(param.param.name); });

} // namespace
