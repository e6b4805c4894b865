#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

class QFileDevice;

// How a file stands on disk, asked of the system: which file it is, its size and its times. Each
// system answers in its own source file (file_stamp_posix.cpp, file_stamp_windows.cpp), and the build
// compiles the one of the system it builds for.
namespace sigil {

// Any write to a file, and any replacement of it by another file, changes its stamp; the converse
// does not hold (a touch, a change of permissions).
struct FileStamp {
    quint64 device = 0;    // the file system (Windows: the volume's serial number)
    quint64 inode = 0;     // the file within it (Windows: the file index)
    qint64 size = 0;       // in bytes
    qint64 modifiedNs = 0; // the last write of its bytes, in nanoseconds since 1970
    // The last change of any kind, in nanoseconds since 1970: a tool that puts the modification time
    // back after a rewrite cannot set this one. Renaming the file may move it.
    qint64 changedNs = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// What the system says of the file at a path.
struct PathStamp {
    enum class Found {
        File,    // a regular file, with its stamp
        Nothing, // no such file, or no such folder on the way; or no regular file (a folder) stands there
        Unknown, // the system could not tell: no permission to look, an I/O error, a stale network
                 // handle, a file being deleted
    };
    Found found = Found::Nothing;
    FileStamp stamp; // when found is File
};
PathStamp lookUp(const QString& path);

// The stamp of the file at `path`; none when there is no regular file there, or the system could not tell.
inline std::optional<FileStamp> stampOf(const QString& path)
{
    const PathStamp at = lookUp(path);
    return at.found == PathStamp::Found::File ? std::optional<FileStamp>(at.stamp) : std::nullopt;
}
// The stamp of an open file, asked of the file itself rather than of whatever its path names by now;
// it equals the stamp of its path for as long as the path names it. None when it is not open.
std::optional<FileStamp> stampOf(const QFileDevice& file);
// The stamp of a file this process has just written through `file`, every byte handed to the system,
// made to stay the stamp of its path when the file is closed: what a save keeps of its own write.
// None when it is not open, or when the stamp could not be made to stay.
std::optional<FileStamp> stampOfOwnWrite(QFileDevice& file);

} // namespace sigil
