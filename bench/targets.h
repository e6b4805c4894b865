#pragma once

// The performance targets, each registered beside its benchmark from the very name the benchmark is
// registered under, so that the report cannot look a figure up under a name that is not there; and
// the report that reads them after the run.

#include "bench/paired_timing.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

namespace sigil::bench {

// One row of the report: what is measured, what its two sides are called ("ours", "pugixml"), and
// the goal of their ratio.
struct Target {
    enum class Unit { Seconds, Bytes };

    std::string what;
    std::string a; // the program's side
    std::string b; // the yardstick's side
    double goal;
    // True: the yardstick's figure over the program's must reach the goal (the program as fast as
    // OpenSSL); false: the program's over the yardstick's must stay within it.
    bool atLeast = false;
    Unit unit = Unit::Seconds;
};

// Registers a Google Benchmark `name`, run `iterations` times, that times its two sides with a Pair
// and reports them (Pair::report); without a target its figures serve a note (addNote) only.
void addBenchmark(const std::string& name, int iterations, std::function<void(benchmark::State&)> run);
void addBenchmark(const std::string& name, int iterations, const Target& target,
                  std::function<void(benchmark::State&)> run);

// A target whose figures are measured outside Google Benchmark (whole processes): `name` is given
// its figures with setFigures, or a failure with setFailure; until then it was not run.
void addMeasuredTarget(const std::string& name, const Target& target);
void setFigures(const std::string& name, const Figures& figures);
void setFailure(const std::string& name, const std::string& error);

// How one benchmark or measurement came out.
struct Outcome {
    enum class State { NotRun, Measured, Failed };
    State state = State::NotRun;
    Figures figures;
    std::string error; // why it failed
};

// The outcome of `name`. A name that no benchmark or measurement was registered under is a mistake
// in the program, not a figure left out: the report says so and the run ends with status 2.
Outcome outcome(const std::string& name);

// A line of the report for information, made after the run from the outcomes.
void addNote(std::function<std::string()> note);

// Google Benchmark's console report, which also keeps every run's figures for the targets.
benchmark::BenchmarkReporter& collector();

// Prints every target with its ratio and PASS, FAIL or "not run" (filtered out, or skipped by an
// option), then the notes. Returns the exit status: 0 when every target that ran met its goal, 1
// when one was missed or failed, 2 when a name was registered twice or looked up but never
// registered.
int reportTargets();

// "1.23 ms", "-" for no figure.
std::string duration(double seconds);
// "12.3 MiB".
std::string mebibytes(double bytes);

} // namespace sigil::bench
