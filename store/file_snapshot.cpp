#include "store/file_snapshot.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#elif defined(Q_OS_WIN)
#include <QDir>

#include <windows.h>
#endif

namespace sigil {

void ContentDigest::add(QByteArrayView bytes)
{
    const char* data = bytes.data();
    qsizetype size = bytes.size();
    m_total += size;
    // The bytes are digested in whole blocks, each block's digest seeding the next, so that where
    // the pieces were cut does not matter.
    if (!m_pending.isEmpty()) {
        const qsizetype take = std::min(size, kBlock - m_pending.size());
        m_pending.append(data, take);
        data += take;
        size -= take;
        if (m_pending.size() < kBlock)
            return;
        m_state = qHashBits(m_pending.constData(), size_t(kBlock), m_state);
        m_pending.resize(0);
    }
    for (; size >= kBlock; data += kBlock, size -= kBlock)
        m_state = qHashBits(data, size_t(kBlock), m_state);
    if (size > 0) {
        m_pending.reserve(kBlock);
        m_pending.append(data, size);
    }
}

quint64 ContentDigest::result() const
{
    size_t state = m_state;
    if (!m_pending.isEmpty())
        state = qHashBits(m_pending.constData(), size_t(m_pending.size()), state);
    return qHashBits(&m_total, sizeof m_total, state);
}

quint64 ContentDigest::of(QByteArrayView bytes)
{
    ContentDigest digest;
    digest.add(bytes);
    return digest.result();
}

namespace {

#ifdef Q_OS_UNIX
std::optional<FileStamp> fromStat(int result, const struct stat& st)
{
    // Only a regular file is a data file: anything else in its place is for the write to refuse.
    if (result != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    const auto ns = [](const timespec& t) { return qint64(t.tv_sec) * 1000000000 + qint64(t.tv_nsec); };
    return FileStamp{quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
}
#elif defined(Q_OS_WIN)
// The volume and file index say which file it is; the change time, which every write moves and
// which a tool that puts the modification time back cannot set, catches a rewrite of the same size.
std::optional<FileStamp> fromPath(const QString& path)
{
    const QString native = QDir::toNativeSeparators(path);
    const HANDLE file = CreateFileW(reinterpret_cast<const wchar_t*>(native.utf16()), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO basic{};
    const bool known = GetFileInformationByHandle(file, &info)
                       && GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic);
    CloseHandle(file);
    // Only a regular file is a data file: anything else in its place is for the write to refuse.
    if (!known || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return std::nullopt;
    const auto both = [](DWORD high, DWORD low) { return (quint64(high) << 32) | low; };
    return FileStamp{quint64(info.dwVolumeSerialNumber), both(info.nFileIndexHigh, info.nFileIndexLow),
                     qint64(both(info.nFileSizeHigh, info.nFileSizeLow)), qint64(basic.LastWriteTime.QuadPart) * 100,
                     qint64(basic.ChangeTime.QuadPart) * 100};
}
#else
std::optional<FileStamp> fromInfo(const QFileInfo& info)
{
    if (!info.exists() || !info.isFile())
        return std::nullopt;
    return FileStamp{0, 0, info.size(), info.lastModified().toMSecsSinceEpoch() * 1000000,
                     info.metadataChangeTime().toMSecsSinceEpoch() * 1000000};
}
#endif

} // namespace

std::optional<FileStamp> stampOf(const QString& path)
{
#ifdef Q_OS_UNIX
    struct stat st {};
    const int result = ::stat(QFile::encodeName(path).constData(), &st);
    return fromStat(result, st);
#elif defined(Q_OS_WIN)
    return fromPath(path);
#else
    return fromInfo(QFileInfo(path));
#endif
}

std::optional<FileStamp> stampOf(const QFileDevice& file)
{
#ifdef Q_OS_UNIX
    struct stat st {};
    const int result = file.handle() >= 0 ? ::fstat(file.handle(), &st) : -1;
    return fromStat(result, st);
#else
    // Without a way to ask an open file, the caller takes the stamp by its path instead.
    Q_UNUSED(file);
    return std::nullopt;
#endif
}

FileSnapshot FileSnapshot::held(quint64 digest, std::optional<FileStamp> stamp)
{
    FileSnapshot snapshot;
    snapshot.m_hasFile = true;
    snapshot.m_digest = digest;
    snapshot.m_stamp = stamp;
    return snapshot;
}

FileSnapshot FileSnapshot::afterWrite(quint64 digest, const std::optional<FileStamp>& written, const QString& path)
{
    std::optional<FileStamp> now = stampOf(path);
    if (written && now) {
        // Putting the file in place may change its status time, never which file it is, its size
        // or its modification time.
        const bool same = now->device == written->device && now->inode == written->inode && now->size == written->size
                          && now->modifiedNs == written->modifiedNs;
        if (!same)
            now.reset();
    }
    return held(digest, now);
}

FileSnapshot::Change FileSnapshot::changeSince(const QString& path) const
{
    const std::optional<FileStamp> now = stampOf(path);
    if (!m_hasFile)
        return now ? Change::Appeared : Change::None;
    if (!now)
        return Change::Removed;
    if (m_stamp && *m_stamp == *now)
        return Change::None;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Change::Changed;
    ContentDigest digest;
    QByteArray piece(qsizetype(1) << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 got = file.read(piece.data(), piece.size());
        if (got < 0)
            return Change::Changed;
        if (got == 0)
            break;
        digest.add(QByteArrayView(piece.constData(), got));
    }
    return digest.result() == m_digest ? Change::None : Change::Changed;
}

SnapshotRead readWithSnapshot(const QString& path)
{
    SnapshotRead read;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        read.error = file.errorString();
        return read;
    }
    std::optional<FileStamp> stamp = stampOf(file);
#ifndef Q_OS_UNIX
    stamp = stampOf(path);
#endif
    read.bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        read.error = file.errorString();
        return read;
    }
    read.snapshot = FileSnapshot::held(ContentDigest::of(read.bytes), stamp);
    return read;
}

DigestingWriter::DigestingWriter(QIODevice& target) : m_target(target)
{
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 DigestingWriter::readData(char*, qint64) { return -1; }

qint64 DigestingWriter::writeData(const char* data, qint64 size)
{
    const qint64 taken = m_target.write(data, size);
    if (taken > 0)
        m_digest.add(QByteArrayView(data, taken));
    return taken;
}

} // namespace sigil
