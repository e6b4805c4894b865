#pragma once

// How a run of the program's probe (startup_probe.cpp) ended, as its exit status. A process figure
// is taken only of a run that did what the measurement assumes: a program that refused the vault
// it was to load, or that told the user anything, measured something else.
namespace sigil::bench {

enum class ProbeStatus : int {
    Ok = 0,
    MessageShown = 3,   // the window showed a message (a data file refused, a save that failed)
    RecordsMissing = 4, // the window did not hold the number of records SIGIL_PROBE_RECORDS gives
};

} // namespace sigil::bench
