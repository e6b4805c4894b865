#pragma once

#include "store/content_digest.h"
#include "store/file_stamp.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// What the data file held when the window last read or wrote it, so that a write can tell whether
// someone else (another copy of the program, a tool that keeps folders in step) has changed the
// file since. Nothing watches the file: the comparison is made only when the window is about to
// write, and it is cheap: the file's stamp (which file, its size and times) first, and only when
// that differs, a digest of its bytes, so that a file rewritten with the same bytes is no change.
namespace sigil {

class FileSnapshot {
public:
    enum class Change {
        None,     // the file holds what it held
        Changed,  // it holds other bytes
        Appeared, // there was no file, and now there is one
        Removed,  // there was a file, and now there is none
        Unknown,  // the system could not say how the file stands, or its bytes could not be read to tell
        Unread,   // a file stands there that this window never read (notLookedAt)
    };

    // There is no file.
    static FileSnapshot noFile() { return {}; }
    // The system could not say whether there is a file (no permission to look, a disk or network
    // error), so the window started without reading it. Neither "no file" nor a held file serves:
    // the one would let a write replace a file that may hold every record, and the other would give
    // a write's question a change no one made.
    static FileSnapshot notLookedAt();
    // The file held bytes of this digest (ContentDigest); `stamp` is how it stood then, when that is known.
    static FileSnapshot held(quint64 digest, std::optional<FileStamp> stamp);
    // Just written: `digest` of the bytes written, `written` the stamp of the new file taken on the open
    // file before it was put in place. If the file now at `path` is not that one as it was written
    // (another writer came in between), or `written` is unknown, the stamp at `path` is not trusted
    // and the next comparison looks at the bytes.
    static FileSnapshot afterWrite(quint64 digest, const std::optional<FileStamp>& written, const QString& path);

    // Opens the file at a path for reading; null when it cannot be opened.
    using Opener = std::function<std::unique_ptr<QIODevice>(const QString& path)>;
    // How the file at `path` differs from this snapshot. Reads the file only when its stamp differs,
    // through the device `open` gives when there is one (a test's device that fails on purpose), else
    // through the file itself.
    Change changeSince(const QString& path, const Opener& open = {}) const;

    // What the snapshot stands for: noFile, a file held, or notLookedAt.
    enum class Kind { NoFile, File, NotLookedAt };
    Kind kind() const { return m_kind; }
    bool hasFile() const { return m_kind == Kind::File; }

private:
    Kind m_kind = Kind::NoFile;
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

} // namespace sigil
