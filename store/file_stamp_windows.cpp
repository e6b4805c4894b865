#include "store/file_stamp_windows.h"
#include "store/file_stamp.h"

#include <QDir>
#include <QFileDevice>
#include <QtNumeric>

#include <limits>

#include <io.h>
#include <windows.h>

namespace sigil {

namespace {

// The volume and file index say which file it is; the change time, which every write moves and
// which a tool that puts the modification time back cannot set, catches a rewrite of the same size.
// Asked of a handle, so that the file by its path and an open file give the same fields. A folder
// has no stamp; `isFolder`, when given, tells it from a handle the system would not answer for.
std::optional<FileStamp> fromHandle(HANDLE file, bool* isFolder = nullptr)
{
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandle(file, &info)
        || !GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic))
        return std::nullopt;
    // Only a regular file is a data file: anything else in its place is for the write to refuse.
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        if (isFolder)
            *isFolder = true;
        return std::nullopt;
    }
    const auto both = [](DWORD high, DWORD low) { return (quint64(high) << 32) | low; };
    return FileStamp{quint64(info.dwVolumeSerialNumber), both(info.nFileIndexHigh, info.nFileIndexLow),
                     qint64(both(info.nFileSizeHigh, info.nFileSizeLow)),
                     nanosecondsSince1970(basic.LastWriteTime.QuadPart),
                     nanosecondsSince1970(basic.ChangeTime.QuadPart)};
}

// The system handle of an open file: Qt's file handle on Windows is a C runtime descriptor made over
// it, and the descriptor stays Qt's to close. INVALID_HANDLE_VALUE when the file is not open.
HANDLE handleOf(const QFileDevice& file)
{
    const int descriptor = file.handle();
    return descriptor < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
}

} // namespace

qint64 nanosecondsSince1970(qint64 ticksSince1601)
{
    // Nanoseconds since 1601 would not fit in 64 bits after 1893, so times are counted from 1970, as on
    // other systems. Each step is checked: a signed overflow would give any value at all.
    constexpr qint64 ticksFrom1601To1970 = 116'444'736'000'000'000;
    if (ticksSince1601 == 0)
        return 0;
    qint64 ticks = 0;
    qint64 ns = 0;
    if (qSubOverflow(ticksSince1601, ticksFrom1601To1970, &ticks) || qMulOverflow(ticks, qint64(100), &ns))
        return ticksSince1601 < ticksFrom1601To1970 ? std::numeric_limits<qint64>::min()
                                                    : std::numeric_limits<qint64>::max();
    return ns;
}

PathStamp lookUp(const QString& path)
{
    // Attributes only: an open of this kind is never refused for the sharing another opener asked
    // for, and a folder opens too, to be told apart.
    const QString native = QDir::toNativeSeparators(path);
    const HANDLE file = CreateFileW(reinterpret_cast<const wchar_t*>(native.utf16()), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // Only "no such file" and "no such folder" say the file is not there; access denied, a file
        // whose deletion is pending or a sharing violation say nothing of it.
        const DWORD error = GetLastError();
        const bool absent = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return {absent ? PathStamp::Found::Nothing : PathStamp::Found::Unknown, {}};
    }
    bool folder = false;
    const std::optional<FileStamp> stamp = fromHandle(file, &folder);
    CloseHandle(file);
    if (stamp)
        return {PathStamp::Found::File, *stamp};
    return {folder ? PathStamp::Found::Nothing : PathStamp::Found::Unknown, {}};
}

std::optional<FileStamp> stampOf(const QFileDevice& file)
{
    const HANDLE handle = handleOf(file);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    return fromHandle(handle);
}

std::optional<FileStamp> stampOfOwnWrite(QFileDevice& file)
{
    // Windows may set the last-write time of a file once more when the handle that wrote it is closed,
    // which comes after this stamp: the next check would find a stamp that is not this one and read
    // the whole file to learn that nothing changed, after every save. A last-write time set explicitly
    // on a handle is one the file system stops updating for that handle, the close included; so the
    // time of this write is set on the handle, as now, before the file is stamped.
    const HANDLE handle = handleOf(file);
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    if (handle == INVALID_HANDLE_VALUE || !SetFileTime(handle, nullptr, nullptr, &now))
        return std::nullopt;
    return stampOf(file);
}

} // namespace sigil
