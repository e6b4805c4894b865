#pragma once

#include "store/data_file.h"
#include "store/file_snapshot.h"
#include "store/table.h"

#include <QString>

#include <functional>

// The data file on disk: reading it whole, writing it safely, and what to do with one that cannot be
// read. The window decides when these run and tells the user what they report; they know nothing of
// windows and show nothing themselves.
namespace sigil {

// A data file read from disk.
struct LoadedFile {
    Store store;           // what it held (nothing when `error` is set)
    FileSnapshot snapshot; // what the file held, for telling later whether someone changed it
    QString error;         // empty when it was read; otherwise a short reason fit to show the user
    bool ok() const { return error.isEmpty(); }
};

// Whether a read has a data file to read at `path`, asked of the system (lookUp) before the read.
// Something other than a regular file in its place (a folder) counts as one: the read then refuses it
// and says why, rather than the window taking it for no file.
enum class DataFileFound {
    Present,
    Absent,  // no such file, or no such folder on the way
    Unknown, // the system could not look (no permission, a disk or network error): it may hold anything
};
DataFileFound findDataFile(const QString& path);

// Reads the data file at `path` into `store` (an empty one at start-up; a fresh one with both tables
// at Discard Changes), as readDataFile does with `mode` and `shape`. On failure the store is given
// back as it was.
LoadedFile loadDataFile(const QString& path, Store store, ReadMode mode, const ShapeCheck& shape = {});

// Why a store cannot serve the window, which reads both tables by column position; empty when it can.
QString shapeProblem(const Store& store);

// The start-up read's question about the store a file declares: shapeProblem of it once upgraded
// (upgradeStore). A file that fails it is refused with the reason shapeProblem gives, before the
// reader builds the tables it declares.
ShapeCheck usableShape();

// Moves an unreadable data file out of the way, beside itself under a name of its own with the date
// and time, so that no later save replaces it. Returns that name; empty when it could not be moved.
QString moveAside(const QString& path);

// A save of the store.
struct SavedFile {
    FileSnapshot snapshot; // what the file holds now, when the save succeeded
    QString error;         // empty when it was saved; otherwise the reason, fit to show the user
    bool ok() const { return error.isEmpty(); }
};

// Writes the store to `path`, creating its folder (and any missing parent, each for its owner only)
// when it is not there. The file is written beside the old one, flushed and renamed over it: a crash,
// a kill or a full disk during the write leaves the previous file whole. A new file is readable by its
// owner only; an existing one keeps its permissions.
// `afterPutInPlace`, when given, runs once the new file has been renamed into place and before the
// snapshot of it is taken: the moment at which another writer's file or bytes can come in between,
// which tests stage there.
SavedFile saveDataFile(const Store& store, const QString& path, const std::function<void()>& afterPutInPlace = {});

} // namespace sigil
