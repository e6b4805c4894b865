#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QString>

#include <optional>

class QFileDevice;

// What the data file held when the window last read or wrote it, so that a write can tell whether
// someone else (another copy of the program, a tool that keeps folders in step) has changed the
// file since. Nothing watches the file: the comparison is made only when the window is about to
// write, and it is cheap: the file's stamp (which file, its size and times) first, and only when
// that differs, a digest of its bytes, so that a file rewritten with the same bytes is no change.
namespace sigil {

// A fast digest of a file's bytes, for telling two versions of one file apart within one run of the
// program (it is not kept anywhere, and it may differ from one run to the next). The bytes may come
// in pieces of any size: the digest depends on the bytes alone.
class ContentDigest {
public:
    void add(QByteArrayView bytes);
    quint64 result() const;
    static quint64 of(QByteArrayView bytes);

private:
    static constexpr qsizetype kBlock = 64 * 1024;
    size_t m_state = 0x9e3779b97f4a7c15u;
    qint64 m_total = 0;
    QByteArray m_pending; // the start of a block still to come
};

// How a file stands on disk. Any write to it, and any replacement of it by another file, changes
// its stamp; the converse does not hold (a touch, a change of permissions).
struct FileStamp {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The stamp of the file at `path`; none when there is no file there.
std::optional<FileStamp> stampOf(const QString& path);
// The stamp of an open file.
std::optional<FileStamp> stampOf(const QFileDevice& file);

class FileSnapshot {
public:
    enum class Change {
        None,     // the file holds what it held
        Changed,  // it holds other bytes (or could not be read to tell)
        Appeared, // there was no file, and now there is one
        Removed,  // there was a file, and now there is none
    };

    // There is no file.
    static FileSnapshot noFile() { return {}; }
    // The file held bytes of this digest; `stamp` is how it stood then, when that is known.
    static FileSnapshot held(quint64 digest, std::optional<FileStamp> stamp);
    // Just written: `digest` of the bytes written, `written` the stamp of the new file taken before it
    // was put in place. If the file now at `path` is not that one (another writer came in between),
    // its stamp is not trusted and the next comparison looks at the bytes.
    static FileSnapshot afterWrite(quint64 digest, const std::optional<FileStamp>& written, const QString& path);

    // How the file at `path` differs from this snapshot. Reads the file only when its stamp differs.
    Change changeSince(const QString& path) const;

    bool hasFile() const { return m_hasFile; }

private:
    bool m_hasFile = false;
    quint64 m_digest = 0;
    std::optional<FileStamp> m_stamp;
};

// A whole file read, with the snapshot of what it held. The stamp is taken on the open file before
// its bytes are read, so that a change made during the read shows as a change at the next write.
struct SnapshotRead {
    QByteArray bytes;
    FileSnapshot snapshot;
    QString error; // empty when the file was read
};
SnapshotRead readWithSnapshot(const QString& path);

// Passes every write on to `target` and digests the bytes it took: a file's digest is had while it
// is written, without reading it again.
class DigestingWriter : public QIODevice {
public:
    explicit DigestingWriter(QIODevice& target);
    quint64 digest() const { return m_digest.result(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    QIODevice& m_target;
    ContentDigest m_digest;
};

} // namespace sigil
