/*
 * Keeps one registry of benchmark names, targets, outcomes and notes, and turns it into the final
 * report. Registration enters a name and hands the work to Google Benchmark; during the run the
 * collector stores each benchmark's counters as an outcome, while whole-process measurements store
 * theirs through setFigures or setFailure. reportTargets then joins targets and outcomes by name,
 * so it has to come after all measuring. Mistakes in the names are gathered along the way and
 * decide the exit status at the end.
 */
#include "bench/targets.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace sigil::bench {

namespace {

struct Registry {
    // Every name registered, with its target where it has one.
    std::map<std::string, std::optional<Target>> names;
    // The names of the targets, in the order of the report.
    std::vector<std::string> targets;
    // Holds no entry for a name until it has a result, which is how "not run" is told apart; a
    // later result replaces an earlier one.
    std::map<std::string, Outcome> outcomes;
    std::vector<std::function<std::string()>> notes;
    // Names registered twice, or looked up without being registered.
    std::vector<std::string> mistakes;
};

Registry& registry()
{
    static Registry r;
    return r;
}

// On a duplicate the first registration stands and the name is not added to the targets again, so
// the report has no doubled row; the mistake surfaces in reportTargets.
void enter(const std::string& name, const std::optional<Target>& target)
{
    Registry& r = registry();
    if (!r.names.emplace(name, target).second) {
        r.mistakes.push_back("two benchmarks are registered as \"" + name + "\"");
        return;
    }
    if (target)
        r.targets.push_back(name);
}

class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Aggregates such as the mean or median of repetitions are passed over, so with
            // repetitions the last single run gives the figures.
            if (run.run_type != Run::RT_Iteration)
                continue;
            // The function name alone matches the registered name; the full run name also carries
            // suffixes such as the iteration count.
            const std::string& name = run.run_name.function_name;
            if (run.error_occurred) {
                setFailure(name, run.error_message);
                continue;
            }
            const auto a = run.counters.find("a");
            const auto b = run.counters.find("b");
            if (a != run.counters.end() && b != run.counters.end())
                setFigures(name, {a->second.value, b->second.value});
            else
                setFailure(name, "the benchmark reported no figures");
        }
    }
};

// One printed line of the report; the ratio stays not a number unless both figures were measured,
// and is then printed as "-".
struct Row {
    std::string what;
    std::string measured;
    double ratio = std::nan("");
    std::string goal;
    std::string result;
};

std::string figure(double value, Target::Unit unit)
{
    return unit == Target::Unit::Bytes ? mebibytes(value) : duration(value);
}

Row row(const std::string& name, const Target& t)
{
    Row r{t.what, {}, std::nan(""), {}, {}};
    char goal[16];
    // As many decimals as the goal has: 2.0, 0.01, 1.25.
    const bool inTenths = std::fabs(t.goal * 10 - std::round(t.goal * 10)) < 1e-9;
    // For 1.25, ten times the goal is 12.5, not a whole number, so two decimals are printed; 2.0
    // gives 20 and one decimal. The tolerance above absorbs binary rounding.
    std::snprintf(goal, sizeof goal, inTenths ? "%s %.1f" : "%s %.2f", t.atLeast ? ">=" : "<=", t.goal);
    r.goal = goal;
    const Outcome o = outcome(name);
    switch (o.state) {
    case Outcome::State::NotRun:
        r.measured = std::string(1, '-');
        r.result = std::string("not run");
        break;
    case Outcome::State::Failed:
        r.measured = "error: " + o.error;
        r.result = "FAIL";
        break;
    case Outcome::State::Measured: {
        const std::string a = t.a + " " + figure(o.figures.a, t.unit);
        const std::string b = t.b + " " + figure(o.figures.b, t.unit);
        r.measured = t.atLeast ? b + " / " + a : a + " / " + b;
        // The ratio is turned over for an at-least goal, so that higher is better there: with a at
        // 2 ms and b at 3 ms it is 1.50, and otherwise 0.67.
        r.ratio = t.atLeast ? o.figures.b / o.figures.a : o.figures.a / o.figures.b;
        // A ratio that is not a number, as when a side has no timings, counts as a failure and not
        // as "not run".
        const bool met = !std::isnan(r.ratio) && (t.atLeast ? r.ratio >= t.goal : r.ratio <= t.goal);
        r.result = met ? "PASS" : "FAIL";
        break;
    }
    }
    return r;
}

} // namespace

void addBenchmark(const std::string& name, int iterations, std::function<void(benchmark::State&)> run)
{
    enter(name, std::nullopt);
    // The iteration count is fixed, so Google Benchmark does not choose one by its own timing.
    benchmark::RegisterBenchmark(name.c_str(), [run = std::move(run)](benchmark::State& s) { run(s); })
        ->Iterations(iterations)
        ->Unit(benchmark::kMillisecond);
}

void addBenchmark(const std::string& name, int iterations, const Target& target,
                  std::function<void(benchmark::State&)> run)
{
    enter(name, target);
    benchmark::RegisterBenchmark(name.c_str(), [run = std::move(run)](benchmark::State& s) { run(s); })
        ->Iterations(iterations)
        ->Unit(benchmark::kMillisecond);
}

void addMeasuredTarget(const std::string& name, const Target& target) { enter(name, target); }

void setFigures(const std::string& name, const Figures& figures)
{
    registry().outcomes[name] = {Outcome::State::Measured, figures, {}};
}

void setFailure(const std::string& name, const std::string& error)
{
    // An empty error text becomes "unknown", so the report's error column always says something.
    registry().outcomes[name] = {Outcome::State::Failed, {}, error.empty() ? "unknown" : error};
}

// An unregistered name yields the "not run" outcome, and each such lookup adds a mistake, so the
// caller can go on while the run still ends with status 2.
Outcome outcome(const std::string& name)
{
    Registry& r = registry();
    if (!r.names.count(name)) {
        r.mistakes.push_back("the report asks for \"" + name + "\", which no benchmark is registered as");
        return {};
    }
    const auto found = r.outcomes.find(name);
    return found == r.outcomes.end() ? Outcome{} : found->second;
}

// The note is only stored here and called in reportTargets, when the outcomes it reads are there.
void addNote(std::function<std::string()> note) { registry().notes.push_back(std::move(note)); }

benchmark::BenchmarkReporter& collector()
{
    static Collector c;
    return c;
}

int reportTargets()
{
    Registry& r = registry();
    std::vector<Row> rows;
    for (const std::string& name : r.targets)
        rows.push_back(row(name, *r.names.at(name)));
    std::printf("\n");
    // Notes run before the mistakes are checked, since a note may itself look up an unregistered
    // name; one that returns an empty text prints nothing.
    for (const auto& note : r.notes) {
        const std::string text = note();
        if (!text.empty())
            std::printf("%s\n", text.c_str());
    }

    std::printf("\n%-40s %-44s %7s %8s  %s\n", "what", "measured", "ratio", "target", "result");
    int met = 0, missed = 0, notRun = 0;
    for (const Row& row : rows) {
        char ratio[16] = "-";
        if (!std::isnan(row.ratio))
            std::snprintf(ratio, sizeof ratio, "%.2f", row.ratio);
        std::printf("%-40s %-44s %7s %8s  %s\n", row.what.c_str(), row.measured.c_str(), ratio, row.goal.c_str(),
                    row.result.c_str());
        (row.result == "PASS" ? met : row.result == "FAIL" ? missed : notRun)++;
    }
    // Mistakes outrank missed targets: the summary is left out and 2 is returned even if a target
    // failed.
    if (!r.mistakes.empty()) {
        // Flushed first so that the table comes out ahead of the errors when both streams go to
        // the same place.
        std::fflush(stdout);
        for (const std::string& mistake : r.mistakes)
            std::fprintf(stderr, "error: %s\n", mistake.c_str());
        return 2;
    }
    std::printf("\n%d targets met, %d missed, %d not run.\n", met, missed, notRun);
    if (missed > 0)
        std::printf("Some targets were missed.\n");
    else if (notRun > 0)
        std::printf("Every target that ran was met.\n");
    else
        std::printf("All targets met.\n");
    // Targets that did not run leave the status at 0, so a filtered run can still succeed.
    return missed > 0 ? 1 : 0;
}

// Picks the unit by size: 0.0123 gives "12.30 ms" and 0.0000456 gives "45.6 us". Not a number is
// caught first, as it would fail both comparisons and be printed as microseconds.
std::string duration(double seconds)
{
    char text[32];
    if (std::isnan(seconds))
        return "-";
    if (seconds >= 1)
        std::snprintf(text, sizeof text, "%.2f s", seconds);
    else if (seconds >= 1e-3)
        std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
    else
        std::snprintf(text, sizeof text, "%.1f us", seconds * 1e6);
    return text;
}

std::string mebibytes(double bytes)
{
    char text[32];
    if (std::isnan(bytes))
        return "-";
    // Divides by 1048576, so 13107200 bytes give "12.5 MiB".
    std::snprintf(text, sizeof text, "%.1f MiB", bytes / (1 << 20));
    return text;
}

} // namespace sigil::bench
