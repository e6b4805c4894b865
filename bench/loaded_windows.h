#pragma once

// The vaults of a run and the windows that have them loaded, shared by the groups of benchmarks.

#include "app/form1.h"

#include <QString>

#include <string>

namespace sigil::bench {

inline constexpr int kSmall = 100;
inline constexpr int kMedium = 10000;
inline constexpr int kLarge = 100000;

// The allocator's thresholds for mapping a block of its own and for giving memory back (main sets
// both), so that every large block gets fresh pages.
inline constexpr int kTrimThreshold = 128 * 1024;

// The folder the vaults are generated into (the build folder's bench-data unless --data names one).
void setDataFolder(const QString& folder);
const QString& dataFolder();

QString vaultFolder(int records);
QString vaultPath(int records);
// Where the save benchmarks write, away from the vaults.
QString saveFolder();
// Where the benchmark of a hostile file puts it.
QString hostileFolder();

// The locales of a run: the vault figures are taken in the first, which the run is started in
// (LC_ALL), and the load and memory figures of the large vault in the second as well, since the name
// list is sorted by the user's locale.
void setLocales(const std::string& first, const std::string& second);
const std::string& firstLocale();
const std::string& secondLocale();

// What the windows tell the user goes to standard error, answered with Cancel; a benchmark that
// counts the messages itself puts this back when it ends.
void printMessages();

// The window of the vault of `records` records, made on first use and loaded as at start-up, by its
// first show().
Form1& window(int records);
// The same, back to the vault as it is on disk: what earlier benchmarks filed is gone.
Form1& freshWindow(int records);
// A window of the vault of `records` records whose default locale, the one its name list sorts by,
// is `locale` (one of "ll_CC.UTF-8"), made on first use and loaded as at start-up.
Form1& windowIn(int records, const std::string& locale);
// Closes every window (before the start-up runs that follow the in-process benchmarks).
void closeWindows();

} // namespace sigil::bench
