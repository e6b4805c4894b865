// Whole processes: the program's start-up against a minimal Qt window, and its peak memory after
// loading the large vault. sigil_bench starts them with posix_spawn and reads wait4's resource
// usage. bench/startup_probe.cpp is the program itself (its own WinMain), bench/minimal_window.cpp a
// QMainWindow with a label, built with the same compiler, flags and Qt; both close their window as
// soon as the event loop has had its first turns after showing it (bench/close_on_start.h).
#include "bench/groups.h"
#include "bench/loaded_windows.h"
#include "bench/paired_timing.h"
#include "bench/probe_status.h"
#include "bench/targets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace sigil::bench {

namespace {

constexpr int kStartupRuns = 41;
constexpr char kStartup[] = "process/startup";
constexpr char kMemory[] = "process/memory";

// The memory figure of the second locale of the run.
std::string secondMemory() { return std::string(kMemory) + "/" + secondLocale(); }

struct ProcessRun {
    double seconds = 0;    // on the wall clock
    double cpuSeconds = 0; // user and system time of the process
    double peakBytes = 0;
    bool ok = false;
    std::string error; // why it failed
};

// Why a run ended as it did, from its wait status; empty when it exited with status 0.
std::string failureOf(int status)
{
    if (!WIFEXITED(status))
        return WIFSIGNALED(status) ? "the program was ended by signal " + std::to_string(WTERMSIG(status))
                                   : std::string("the program did not end");
    switch (ProbeStatus(WEXITSTATUS(status))) {
    case ProbeStatus::Ok: return {};
    case ProbeStatus::MessageShown: return "the program showed a message";
    case ProbeStatus::RecordsMissing: return "the program did not load every record of the vault";
    }
    return "the program ended with status " + std::to_string(WEXITSTATUS(status));
}

ProcessRun runProgram(const std::string& program, const std::map<std::string, std::string>& settings)
{
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        if (!settings.count(entry.substr(0, entry.find('='))))
            environment.push_back(entry);
    }
    for (const auto& [key, value] : settings)
        environment.push_back(key + "=" + value);
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string name = program;
    char* argv[] = {name.data(), nullptr};

    // The programs' own chatter (Qt's notes about the offscreen platform) would only clutter the report.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    ProcessRun result;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &quiet, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) {
        result.error = "the program could not be started";
        return result;
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) {
        result.error = "the program could not be waited for";
        return result;
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    result.peakBytes = double(usage.ru_maxrss) * 1024;
    result.error = failureOf(status);
    result.ok = result.error.empty();
    return result;
}

// Every start-up run of both programs, processor and wall-clock seconds.
struct StartupRuns {
    std::vector<double> ours, yardstick, oursWall, yardstickWall;
    std::string error;                                          // of the first run that failed
    double wallOurs = std::nan(""), wallMinimal = std::nan(""); // the fastest of each on the wall clock
};

// One block of start-up runs: in turn, after one run of each to warm the caches; the store is empty
// each time. The figure is the fastest run of each program over all blocks: a busy spell of a shared
// machine can last longer than a block, so the blocks are taken minutes apart (before and after the
// in-process benchmarks), and a spell that slows one block does not decide the figure.
void measureStartupBlock(StartupRuns& runs)
{
    const std::string probe = SIGIL_STARTUP_PROBE;
    const std::string minimal = SIGIL_MINIMAL_WINDOW;
    const QString emptyFolder = dataFolder() + QStringLiteral("/startup");
    QDir().mkpath(emptyFolder);
    const std::map<std::string, std::string> startupSettings = {{"QT_QPA_PLATFORM", "offscreen"},
                                                                {"XDG_CONFIG_HOME", emptyFolder.toStdString()}};

    // The vaults just written are still being flushed to the disk, and the disk's work slows every
    // program that runs meanwhile. Each block starts after the flush, as on a machine at rest.
    ::sync();

    for (int round = -1; round < kStartupRuns; ++round) {
        QFile::remove(emptyFolder + QStringLiteral("/svdefaults.xml"));
        const ProcessRun a = runProgram(probe, startupSettings);
        const ProcessRun b = runProgram(minimal, startupSettings);
        if (runs.error.empty() && !(a.ok && b.ok))
            runs.error = a.ok ? "the minimal window: " + b.error : a.error;
        if (round >= 0) {
            runs.ours.push_back(a.cpuSeconds);
            runs.yardstick.push_back(b.cpuSeconds);
            runs.oursWall.push_back(a.seconds);
            runs.yardstickWall.push_back(b.seconds);
        }
    }
}

// Memory: the program loading the large vault in `locale`, left without closing (nothing is saved).
// A run counts only when the window came up with every record of the vault and said nothing: a
// program that refused the vault would be measured with an empty store.
void measurePeakMemory(const std::string& name, const std::string& locale)
{
    const std::string probe = SIGIL_STARTUP_PROBE;
    double peak = 0;
    for (int round = 0; round < 3; ++round) {
        const ProcessRun run = runProgram(probe, {{"QT_QPA_PLATFORM", "offscreen"},
                                                  {"XDG_CONFIG_HOME", vaultFolder(kLarge).toStdString()},
                                                  {"SIGIL_PROBE_ACTION", "quit"},
                                                  {"SIGIL_PROBE_RECORDS", std::to_string(kLarge)},
                                                  {"LC_ALL", locale},
                                                  {"LANG", locale}});
        if (!run.ok) {
            setFailure(name, run.error);
            return;
        }
        peak = std::max(peak, run.peakBytes);
    }
    setFigures(name, {peak, double(QFileInfo(vaultPath(kLarge)).size())});
}

StartupRuns& startupRuns()
{
    static StartupRuns runs;
    return runs;
}

} // namespace

void registerProcessTargets()
{
    for (const std::string& locale : {firstLocale(), secondLocale()})
        addMeasuredTarget(
            locale == firstLocale() ? std::string(kMemory) : secondMemory(),
            {"memory, 100,000 records (" + locale + ")", "peak", "file", 1.5, false, Target::Unit::Bytes});
    addMeasuredTarget(kStartup, {"start-up, empty store", "ours", "minimal", 1.25});
    addNote([] {
        // Not run, or failed: the table says which.
        const Outcome startup = outcome(kStartup);
        if (startup.state != Outcome::State::Measured)
            return std::string();
        return "Start-up on the wall clock: ours " + duration(startupRuns().wallOurs) + " / minimal "
               + duration(startupRuns().wallMinimal) + " (processor time of the process, fastest of 2 x "
               + std::to_string(kStartupRuns) + " runs, is the figure).";
    });
}

void measureProcessesBefore()
{
    std::printf("Measuring start-up and memory (whole processes) ...\n");
    std::fflush(stdout);
    measureStartupBlock(startupRuns());
    measurePeakMemory(kMemory, firstLocale());
    measurePeakMemory(secondMemory(), secondLocale());
}

void measureProcessesAfter()
{
    std::printf("Measuring start-up again ...\n");
    std::fflush(stdout);
    StartupRuns& runs = startupRuns();
    measureStartupBlock(runs);
    if (!runs.error.empty() || runs.ours.empty()) {
        setFailure(kStartup, "a start-up run failed: " + (runs.error.empty() ? "no run" : runs.error));
        return;
    }
    setFigures(kStartup, {fastest(runs.ours), fastest(runs.yardstick)});
    runs.wallOurs = fastest(runs.oursWall);
    runs.wallMinimal = fastest(runs.yardstickWall);
}

} // namespace sigil::bench
