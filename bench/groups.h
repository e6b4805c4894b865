#pragma once

// The groups of benchmarks. Each registers its benchmarks together with their targets (targets.h),
// so that main only runs them and reports.

namespace sigil::bench {

// bench_window.cpp: digests, load, save, the change check, lookup, OK, a large text.
void registerWindowBenchmarks();

// bench_input.cpp: a keystroke, a set text and a paste in the input box, against a bare editor.
void registerInputBenchmarks();

// bench_process.cpp: start-up and memory, measured on whole processes in two blocks, one before the
// in-process benchmarks and one after them, so that one busy spell of a shared machine does not
// decide the start-up figure.
void registerProcessTargets();
void measureProcessesBefore();
void measureProcessesAfter();

} // namespace sigil::bench
