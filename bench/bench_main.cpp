// Sigil Vault's performance targets, each a ratio of two figures taken in the same run so that the
// machine's own speed cancels out: the program against a yardstick (OpenSSL, pugixml, a bare write,
// a minimal Qt program, a bare QPlainTextEdit), or the program with a large vault against itself
// with a small one. The figures are paired (paired_timing.h); each group of benchmarks registers its
// own targets (groups.h), and this only generates the vaults, runs everything and reports.
//
// Usage: sigil_bench [--data FOLDER] [--reuse-data] [--no-processes] [--locale NAME]
//                    [--second-locale NAME] [Google Benchmark flags]
// The vaults are generated into FOLDER (default: the build folder's bench-data) at every run, unless
// --reuse-data finds them there already. --no-processes skips the start-up and memory measurements
// (handy with --benchmark_filter while working on one figure); what is not run reads "not run".
// The run takes place in the locale --locale names (en_US.UTF-8 unless told), as LC_ALL of this
// program and of the programs it starts, and the large vault's load and memory are measured in the
// --second-locale too (de_DE.UTF-8 unless told): the name list sorts by the user's locale, which
// costs several times more in the locales people use than in C. Both must be installed
// (scripts/setup generates the two defaults).
#include "bench/groups.h"
#include "bench/loaded_windows.h"
#include "bench/targets.h"
#include "bench/vault.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <locale.h>
#include <malloc.h>

using namespace sigil::bench;

int main(int argc, char** argv)
{
    // glibc's allocator raises its threshold for mapping large blocks after each one it frees, so a
    // benchmark that loads the same file again and again would get its buffer warm from the last
    // round, with no page of it touched for the first time, unlike any program that has just started;
    // and which side of a pair got such a buffer would depend on the order of frees. Fixed thresholds
    // give every large block fresh pages, every time, on both sides.
    mallopt(M_MMAP_THRESHOLD, kTrimThreshold);
    mallopt(M_TRIM_THRESHOLD, kTrimThreshold);

    QString data = QStringLiteral(SIGIL_BENCH_DATA);
    bool reuseData = false;
    bool processes = true;
    std::string locale = "en_US.UTF-8";
    std::string second = "de_DE.UTF-8";
    std::vector<char*> args = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--data" && i + 1 < argc)
            data = QString::fromLocal8Bit(argv[++i]);
        else if (arg == "--reuse-data")
            reuseData = true;
        else if (arg == "--no-processes")
            processes = false;
        else if (arg == "--locale" && i + 1 < argc)
            locale = argv[++i];
        else if (arg == "--second-locale" && i + 1 < argc)
            second = argv[++i];
        else
            args.push_back(argv[i]);
    }
    int benchArgc = int(args.size());
    benchmark::Initialize(&benchArgc, args.data());
    if (benchmark::ReportUnrecognizedArguments(benchArgc, args.data()))
        return 2;
    setDataFolder(data);

    // A locale that is not installed would leave the run in C without a word.
    for (const std::string& name : {locale, second}) {
        const locale_t installed = newlocale(LC_ALL_MASK, name.c_str(), locale_t(nullptr));
        if (!installed) {
            std::fprintf(stderr,
                         "the locale %s is not installed (scripts/setup generates en_US.UTF-8 and de_DE.UTF-8)\n",
                         name.c_str());
            return 2;
        }
        freelocale(installed);
    }
    // Before Qt reads it; the programs the run starts inherit it.
    setenv("LC_ALL", locale.c_str(), 1);
    setenv("LANG", locale.c_str(), 1);
    std::setlocale(LC_ALL, "");
    setLocales(locale, second);

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's notes about the offscreen platform would only clutter the report; errors still show.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    static char programName[] = "sigil_bench";
    static char* qtArguments[] = {programName, nullptr};
    int qtArgc = 1;
    QApplication application(qtArgc, qtArguments);
    printMessages();

    std::printf("Generating the vaults in %s ...\n", qPrintable(dataFolder()));
    std::fflush(stdout);
    QDir().mkpath(saveFolder());
    for (const int n : {kSmall, kMedium, kLarge}) {
        QDir().mkpath(vaultFolder(n));
        const QFileInfo existing(vaultPath(n));
        const qint64 bytes = reuseData && existing.exists() ? existing.size() : writeVault(vaultPath(n), n);
        if (bytes < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(vaultPath(n)));
            return 2;
        }
        std::printf("  %6d records: %s\n", n, mebibytes(double(bytes)).c_str());
    }

    registerWindowBenchmarks();
    registerInputBenchmarks();
    registerProcessTargets();
    addNote([] {
        return "Machine: " + std::to_string(std::thread::hardware_concurrency()) + " hardware threads. Locale: "
               + firstLocale() + " (LC_ALL), the large vault's load and memory also in " + secondLocale()
               + ". Each figure is the fastest of its calls, the two sides of a ratio taking "
                 "turns; processor time of the thread, but wall-clock time for the save and the change check, and "
                 "processor time of the process for start-up.";
    });

    if (processes)
        measureProcessesBefore();
    benchmark::RunSpecifiedBenchmarks(&collector());
    closeWindows();
    if (processes)
        measureProcessesAfter();
    return reportTargets();
}
