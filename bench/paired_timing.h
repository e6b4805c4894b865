#pragma once

// The paired-timing method every in-process figure is taken with. The two sides of a ratio run in
// turn within one benchmark, each call timed on its own, in alternating order, and each side's
// figure is its fastest call. Other work on the machine only ever adds time, and it falls on both
// sides alike instead of on whichever happened to run during a burst.

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <vector>

namespace sigil::bench {

// The two figures of a ratio, in seconds (or bytes): the program's side a and the yardstick's b.
struct Figures {
    double a = std::nan("");
    double b = std::nan("");
};

// The smallest of `values`; not a number when there is none.
double fastest(const std::vector<double>& values);

// Processor time of this thread, which other work on the machine disturbs far less than the clock
// on the wall; the wall clock only where waiting is part of the work (a save waits for the disk).
enum class Clock { Processor, Wall };

class Pair {
public:
    explicit Pair(Clock clock = Clock::Processor) : m_clock(clock) {}

    // Runs both sides once, in the order that alternates from one call to the next.
    void run(const std::function<void()>& a, const std::function<void()>& b) { run({}, a, {}, b); }

    // The same, each side preceded by its own untimed preparation (a text set up again, the focus
    // given to its widget), run just before it.
    void run(const std::function<void()>& prepareA, const std::function<void()>& a,
             const std::function<void()>& prepareB, const std::function<void()>& b);

    Figures figures() const { return {fastest(m_a), fastest(m_b)}; }

    // Hands the figures to Google Benchmark as the counters "a" and "b" of the run, where the report
    // reads them.
    void report(benchmark::State& state) const;

private:
    double timed(const std::function<void()>& work) const;

    Clock m_clock;
    bool m_swap = false;
    std::vector<double> m_a, m_b;
};

} // namespace sigil::bench
