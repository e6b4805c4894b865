/*
 * Reads, sets and shifts a file's times through each platform's own calls, and builds from them
 * two changes another program may make: replacing a file by a rename that keeps its times, and
 * rewriting it in place with a later modification time. Both read the old times before they touch
 * the file at the path, and both stop at the first step that fails, leaving the earlier steps
 * done.
 */
#include "support/file_times.h"

#include <QDir>
#include <QFile>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#endif

#ifdef Q_OS_WIN

namespace {

// The pointer returned leads into `keep`, so that string must live unchanged until the call using
// the path has returned.
const wchar_t* native(const QString& path, QString& keep)
{
    keep = QDir::toNativeSeparators(path);
    return reinterpret_cast<const wchar_t*>(keep.utf16());
}

HANDLE openForTimes(const QString& path, DWORD access)
{
    QString keep;
    return CreateFileW(native(path, keep), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                       nullptr);
}

} // namespace

bool timesOf(const QString& path, FileTimes& times)
{
    const HANDLE file = openForTimes(path, FILE_READ_ATTRIBUTES);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    FILETIME access{}, modification{};
    const bool read = GetFileTime(file, nullptr, &access, &modification);
    CloseHandle(file);
    times.access = (quint64(access.dwHighDateTime) << 32) | access.dwLowDateTime;
    times.modification = (quint64(modification.dwHighDateTime) << 32) | modification.dwLowDateTime;
    return read;
}

bool putTimesBack(const QString& path, const FileTimes& times)
{
    const HANDLE file = openForTimes(path, FILE_WRITE_ATTRIBUTES);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // A FILETIME takes its low half first; the cast to DWORD drops the upper 32 bits.
    const FILETIME access{DWORD(times.access), DWORD(times.access >> 32)};
    const FILETIME modification{DWORD(times.modification), DWORD(times.modification >> 32)};
    const bool set = SetFileTime(file, nullptr, &access, &modification);
    CloseHandle(file);
    return set;
}

bool renameOver(const QString& from, const QString& to)
{
    QString keepFrom, keepTo;
    return MoveFileExW(native(from, keepFrom), native(to, keepTo), MOVEFILE_REPLACE_EXISTING);
}

FileTimes aSecondLater(const FileTimes& times)
{
    FileTimes later = times;
    later.modification += 10000000; // in 100 nanoseconds
    return later;
}

#else

bool timesOf(const QString& path, FileTimes& times)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    times = {status.st_atim, status.st_mtim};
    return true;
}

bool putTimesBack(const QString& path, const FileTimes& times)
{
    // The order is fixed by utimensat: access first, then modification.
    const timespec both[2] = {times.access, times.modification};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), both, 0) == 0;
}

bool renameOver(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

FileTimes aSecondLater(const FileTimes& times)
{
    FileTimes later = times;
    later.modification.tv_sec += 1;
    return later;
}

#endif

namespace {

bool writeWhole(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // QFile buffers what it is given, so only the flush shows whether the system took the bytes.
    // The file closes on return, before a caller sets its times; a write after that would move the
    // modification time again.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() && file.flush();
}

} // namespace

bool renameTheirsOver(const QString& path, const QByteArray& bytes)
{
    // A name beside the target keeps both on one file system, which a rename needs.
    const QString theirs = path + QStringLiteral(".theirs");
    FileTimes times;
    // The times go onto the new file before the rename, so the path never shows the new bytes with
    // other times.
    return writeWhole(theirs, bytes) && timesOf(path, times) && putTimesBack(theirs, times) && renameOver(theirs, path);
}

bool writeInPlaceASecondLater(const QString& path, const QByteArray& bytes)
{
    // The times are read first: the write itself moves the modification time by an amount too small
    // to rely on (none at all within one tick of the file system's clock).
    FileTimes times;
    return timesOf(path, times) && writeWhole(path, bytes) && putTimesBack(path, aSecondLater(times));
}
