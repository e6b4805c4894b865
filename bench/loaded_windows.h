#pragma once

// The vaults of a run and the windows that have them loaded, shared by the groups of benchmarks.

#include "app/form1.h"

#include <QString>

namespace sigil::bench {

inline constexpr int kSmall = 100;
inline constexpr int kMedium = 10000;
inline constexpr int kLarge = 100000;

// The folder the vaults are generated into (the build folder's bench-data unless --data names one).
void setDataFolder(const QString& folder);
const QString& dataFolder();

QString vaultFolder(int records);
QString vaultPath(int records);
// Where the save benchmarks write, away from the vaults.
QString saveFolder();
// Where the benchmark of a hostile file puts it.
QString hostileFolder();

// What the windows tell the user goes to standard error, answered with Cancel; a benchmark that
// counts the messages itself puts this back when it ends.
void printMessages();

// The window of the vault of `records` records, made on first use and loaded as at start-up, by its
// first show().
Form1& window(int records);
// The same, back to the vault as it is on disk: what earlier benchmarks filed is gone.
Form1& freshWindow(int records);
// Closes every window (before the start-up runs that follow the in-process benchmarks).
void closeWindows();

} // namespace sigil::bench
