#include "store/file_stamp.h"

#include <QFile>

#include <cerrno>

#include <sys/stat.h>

namespace sigil {

namespace {

std::optional<FileStamp> fromStat(int result, const struct stat& st)
{
    // Only a regular file is a data file: anything else in its place is for the write to refuse.
    if (result != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    const auto ns = [](const timespec& t) { return qint64(t.tv_sec) * 1000000000 + qint64(t.tv_nsec); };
    return FileStamp{quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
}

} // namespace

PathStamp lookUp(const QString& path)
{
    struct stat st = {};
    // Kept until errno has been read: freeing the encoded name may set errno.
    const QByteArray name = QFile::encodeName(path);
    if (::stat(name.constData(), &st) != 0) {
        const int error = errno;
        // Only "no such file" and "a file where a folder should be" say the file is not there; a
        // refusal (EACCES), an I/O error or a stale network handle (ESTALE) say nothing of it.
        const bool absent = error == ENOENT || error == ENOTDIR;
        return {absent ? PathStamp::Found::Nothing : PathStamp::Found::Unknown, {}};
    }
    const std::optional<FileStamp> stamp = fromStat(0, st);
    return stamp ? PathStamp{PathStamp::Found::File, *stamp} : PathStamp{};
}

std::optional<FileStamp> stampOf(const QFileDevice& file)
{
    struct stat st = {};
    const int result = file.handle() >= 0 ? ::fstat(file.handle(), &st) : -1;
    return fromStat(result, st);
}

std::optional<FileStamp> stampOfOwnWrite(QFileDevice& file)
{
    // Each write sets the modification time as it happens; closing the file leaves every field as it is.
    return stampOf(file);
}

} // namespace sigil
