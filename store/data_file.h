#pragma once

#include "store/table.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <functional>

// The data file: an XML document in UTF-8 whose document element is the store, holding an inline
// XML Schema that declares the tables and their columns, then one element per row.
namespace sigil {

enum class ReadMode {
    // Start-up read into an empty store: the store also takes its name and locale from the file.
    StartUp,
    // Discard Changes: rows go into the tables the store already has; name and locale stay.
    IntoExisting,
};

struct ReadResult {
    QString error; // empty on success; otherwise a short reason fit to show the user
    bool ok() const { return error.isEmpty(); }
};

// A question about the store that a data file declares, which a caller that can work with stores of
// one shape only asks before the reader builds anything.
struct ShapeCheck {
    // The tables it looks at; it must look at no other.
    QStringList tables;
    // Given a store that holds those of them that the read would leave in the store, each as it
    // would be left but without rows (the store's own table; else the first the file's schema
    // declares of that name, with its columns), why the store could not serve; empty when it could.
    std::function<QString(Store)> problem;
};

// Reads a whole data file into `store`. Tables the schema declares and the store lacks are
// appended with their columns; tables it already has are kept as they are. Rows are appended
// in document order. On failure the store is left exactly as it was.
// The bytes are parsed in place: hand them over with std::move to spare a copy of a large file.
// The tables that receive rows from a UTF-8 file keep those bytes, shared: their cells are views
// into them, so the store costs little more than the file itself.
// UTF-8 (with or without a byte-order mark), UTF-16 with a byte-order mark and a file declared
// ISO-8859-1 are read; bytes that are not valid UTF-8 in a UTF-8 file make it unreadable.
// Document type declarations are skipped and no entity is ever expanded or fetched: a reference
// to any entity but the five predefined ones stays in the text as it is.
//
// With `shape`, the read also asks it about the store the file declares, before a single table is
// built: a file that declares a million tables, none of them the one the caller needs, is refused
// for the cost of parsing it. The reason is the one the read without `shape` would give, or, when
// that read succeeds, the problem `shape` finds; on success the store is what that read gives.
ReadResult readDataFile(QByteArray bytes, Store& store, ReadMode mode, const ShapeCheck& shape = {});

// How much of a large file's rows the read parses at a time (readDataFileInSlices).
inline constexpr qsizetype kReadSliceBytes = 1 << 20;

// readDataFile, which reads a UTF-8 file of at least two slices of `sliceBytes` in slices of rows, so
// that the parsed document never holds more than a slice, and any other file whole. The store, or
// the refusal, is the same either way: a file whose slices do not read as the whole document would is
// read whole. `sliced`, when given, tells which way it went. For the tests, which make slices small.
ReadResult readDataFileInSlices(QByteArray bytes, Store& store, ReadMode mode, const ShapeCheck& shape,
                                qsizetype sliceBytes, bool* sliced);

// Writes the store as a data file. Returns false when the device fails; the caller decides
// what becomes of a partial write.
// Every value reads back exactly through readDataFile, but for a lone surrogate (half of a
// UTF-16 pair): it has no encoding at all and is written as U+FFFD. The characters XML 1.0
// cannot hold (U+0000-U+0008, U+000B, U+000C, U+000E-U+001F, U+FFFE, U+FFFF) are written as
// character references, which our reader restores but strict XML readers refuse, so that a
// pasted control character never stops the file from being written. A CR is written as a
// reference too, so that no reader can turn CR LF into LF.
// Names are written as they are and must be XML names.
bool writeDataFile(const Store& store, QIODevice& out);
QByteArray writeDataFile(const Store& store);

} // namespace sigil
