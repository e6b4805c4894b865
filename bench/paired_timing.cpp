/*
 * Times two pieces of work in alternating order and keeps every duration, from which the smallest
 * of each side becomes its figure.
 */
#include "bench/paired_timing.h"

#include <algorithm>
#include <chrono>
#include <ctime>

namespace sigil::bench {

namespace {

double now(Clock clock)
{
    if (clock == Clock::Wall)
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    // Counts the calling thread only: time spent asleep, or in other threads, is left out.
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

} // namespace

double fastest(const std::vector<double>& values)
{
    // A side that never ran stays not-a-number, which the report prints as "-" and fails.
    return values.empty() ? std::nan("") : *std::min_element(values.begin(), values.end());
}

void Pair::run(const std::function<void()>& prepareA, const std::function<void()>& a,
               const std::function<void()>& prepareB, const std::function<void()>& b)
{
    const auto side = [this](const std::function<void()>& prepare, const std::function<void()>& work) {
        if (prepare)
            prepare();
        return timed(work);
    };
    if (m_swap) {
        m_b.push_back(side(prepareB, b));
        m_a.push_back(side(prepareA, a));
    } else {
        m_a.push_back(side(prepareA, a));
        m_b.push_back(side(prepareB, b));
    }
    // Successive runs go a b, b a, a b, so neither side always finds the caches warmed by the
    // other.
    m_swap = !m_swap;
}

void Pair::report(benchmark::State& state) const
{
    const Figures f = figures();
    state.counters["a"] = f.a;
    state.counters["b"] = f.b;
}

double Pair::timed(const std::function<void()>& work) const
{
    const double start = now(m_clock);
    work();
    return now(m_clock) - start;
}

} // namespace sigil::bench
