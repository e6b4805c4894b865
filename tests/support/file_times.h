#pragma once

// What a copying or syncing tool does to a file behind the program's back, done the same way on
// Linux and on Windows.

#include <QByteArray>
#include <QString>

#include <ctime>

// A file's access and modification times, exactly as the file system keeps them (to the nanosecond on
// Linux, to the 100 nanoseconds on Windows).
struct FileTimes {
#ifdef Q_OS_WIN
    // FILETIMEs, kept whole without bringing <windows.h> into the tests.
    quint64 access = 0, modification = 0;
#else
    timespec access{}, modification{};
#endif
};

bool timesOf(const QString& path, FileTimes& times);
// Puts the times back, as a tool that keeps times does after it rewrote the file.
bool putTimesBack(const QString& path, const FileTimes& times);
// Renames `from` over `to` in one step, replacing the file there, as a sync tool puts a new copy in place.
bool renameOver(const QString& from, const QString& to);
// The same times with the modification a second later, as another write a moment later leaves them.
FileTimes aSecondLater(const FileTimes& times);

// Another writer's file of `bytes`, carrying the times of the file at `path`, renamed over it: nothing
// but which file it is tells it from the one it replaced when the sizes agree.
bool renameTheirsOver(const QString& path, const QByteArray& bytes);
// Another writer's `bytes` written into the file at `path` itself, which is left modified a second later
// than it was.
bool writeInPlaceASecondLater(const QString& path, const QByteArray& bytes);
