#pragma once

// What a copying or syncing tool does to a file behind the program's back, done the same way on
// Linux and on Windows.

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
