#include "store/file_snapshot.h"

#include <QFile>

namespace sigil {

FileSnapshot FileSnapshot::held(quint64 digest, std::optional<FileStamp> stamp)
{
    FileSnapshot snapshot;
    snapshot.m_kind = Kind::File;
    snapshot.m_digest = digest;
    snapshot.m_stamp = stamp;
    return snapshot;
}

FileSnapshot FileSnapshot::notLookedAt()
{
    FileSnapshot snapshot;
    snapshot.m_kind = Kind::NotLookedAt;
    return snapshot;
}

FileSnapshot FileSnapshot::afterWrite(quint64 digest, const std::optional<FileStamp>& written, const QString& path)
{
    std::optional<FileStamp> now = stampOf(path);
    // Putting the file in place may change its status time, never which file it is, its size or its
    // modification time. Without the stamp of the file written, nothing tells whose file stands at the
    // path by now.
    const bool ours = written && now && now->device == written->device && now->inode == written->inode
                      && now->size == written->size && now->modifiedNs == written->modifiedNs;
    if (!ours)
        now.reset();
    return held(digest, now);
}

namespace {

std::unique_ptr<QIODevice> openForReading(const QString& path)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        return nullptr;
    return file;
}

} // namespace

FileSnapshot::Change FileSnapshot::changeSince(const QString& path, const Opener& open) const
{
    const PathStamp now = lookUp(path);
    // Only a file that is not there is gone: one the system could not look at may hold anything.
    if (now.found == PathStamp::Found::Unknown)
        return Change::Unknown;
    const bool there = now.found == PathStamp::Found::File;
    if (m_kind == Kind::NoFile)
        return there ? Change::Appeared : Change::None;
    if (m_kind == Kind::NotLookedAt)
        return there ? Change::Unread : Change::None;
    if (!there)
        return Change::Removed;
    if (m_stamp && *m_stamp == now.stamp)
        return Change::None;

    const std::unique_ptr<QIODevice> file = open ? open(path) : openForReading(path);
    if (!file)
        return Change::Unknown;
    ContentDigest digest;
    QByteArray piece(qsizetype(1) << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 got = file->read(piece.data(), piece.size());
        // The bytes up to a failed read are not the file: what follows them may be anything.
        if (got < 0)
            return Change::Unknown;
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
    const std::optional<FileStamp> stamp = stampOf(file);
    read.bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        read.error = file.errorString();
        return read;
    }
    read.snapshot = FileSnapshot::held(ContentDigest::of(read.bytes), stamp);
    return read;
}

} // namespace sigil
