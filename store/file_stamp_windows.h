#pragma once

#include <QtGlobal>

// What the Windows file stamps (file_stamp_windows.cpp) make of the system's file times.
namespace sigil {

// A file time as Windows gives it, in 100-ns ticks since 1601, as nanoseconds since 1970. A file
// system that keeps no such time gives 0 (FAT and exFAT have no change time), which stays 0: no
// time. A time that nanoseconds since 1970 cannot hold in 64 bits (before September 1677, after
// April 2262) becomes the nearest they can, the least or the greatest qint64.
qint64 nanosecondsSince1970(qint64 ticksSince1601);

} // namespace sigil
