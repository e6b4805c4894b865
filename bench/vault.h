#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

// The benchmark workload: data files ("vaults") in the program's format, made from a fixed seed so
// that every run measures the same bytes. Record i is the same in every vault that holds it, so a
// vault of 100 records is the first 100 records of the vault of 100,000.
namespace sigil::bench {

struct Record {
    QString name; // 4 to 40 characters
    QString code; // 20 to 2,000 characters; one in ten has CR LF line breaks, one in twenty non-ASCII
    QString md5, twoMd5, sha1, sha256, sha384, sha512, mxh;
};

// The five steps of every generated vault's custom hash recipe, in order.
QStringList recipe();

// Record i of every vault, with its real digests (over the text's Windows-1252 bytes).
Record record(int i);

// Writes a vault of `records` records to `path`, as files of this format hold them
// (CR LF kept as it is in the text). Returns the file's size in bytes; -1 when it cannot be written.
qint64 writeVault(const QString& path, int records);

// A text of `length` characters, printable ASCII with a CR LF now and then, from a fixed seed.
QString asciiText(qsizetype length, uint64_t seed);

// A text of `length` characters in short lines: `lineLength` printable ASCII characters, then
// `lineBreak` (CR LF, a lone CR, ...), line after line; the last line is cut where the length ends.
QString linedText(qsizetype length, int lineLength, const QString& lineBreak, uint64_t seed);

// A hostile data file: the schema of a million tables without columns (about 80 MB) and no rows,
// which the window refuses. Declared as the writer declares a table without columns.
QByteArray millionTablesFile();

} // namespace sigil::bench
