// Sigil Vault's performance targets, each a ratio of two figures taken in the same run so that the
// machine's own speed cancels out: the program against a yardstick (OpenSSL, pugixml, a bare write,
// a minimal Qt program, a bare QPlainTextEdit), or the program with a large vault against itself
// with a small one.
//
// Every in-process figure is paired: the two sides of a ratio run in turn within one benchmark,
// each call timed on its own, in alternating order, and each side's figure is its fastest call.
// Other work on the machine only ever adds time, and it falls on both sides alike instead of on
// whichever happened to run during a burst.
//
// Usage: sigil_bench [--data FOLDER] [--reuse-data] [--no-processes] [Google Benchmark flags]
// The vaults are generated into FOLDER (default: the build folder's bench-data) at every run, unless
// --reuse-data finds them there already. --no-processes skips the start-up and memory measurements
// (handy with --benchmark_filter while working on one figure).
#include "app/form1.h"
#include "bench/vault.h"
#include "hashing/ansi_codepage.h"
#include "store/file_snapshot.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <pugixml.hpp>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using namespace sigil::bench;

constexpr int kSmall = 100;
constexpr int kMedium = 10000;
constexpr int kLarge = 100000;
// The record whose name the lookup types: the same record, text and digests in every vault.
constexpr int kLookupRecord = 42;
constexpr int kStartupRuns = 41;

QString g_dataFolder;

QString vaultFolder(int records) { return g_dataFolder + QStringLiteral("/vault-%1").arg(records); }

QString vaultPath(int records) { return vaultFolder(records) + QStringLiteral("/svdefaults.xml"); }

QString saveFolder() { return g_dataFolder + QStringLiteral("/save"); }

double fastest(const std::vector<double>& v)
{
    return v.empty() ? std::nan("") : *std::min_element(v.begin(), v.end());
}

// --- Windows, one per vault, made on first use and loaded as at start-up ---

std::map<int, std::unique_ptr<Form1>>& windows()
{
    static std::map<int, std::unique_ptr<Form1>> all;
    return all;
}

Form1& window(int records)
{
    std::unique_ptr<Form1>& w = windows()[records];
    if (!w) {
        qputenv("XDG_CONFIG_HOME", vaultFolder(records).toUtf8());
        w = std::make_unique<Form1>();
        w->show(); // the load step: reads the vault
        QCoreApplication::processEvents();
    }
    return *w;
}

// Back to the vault as it is on disk: what earlier benchmarks filed is gone.
Form1& freshWindow(int records)
{
    Form1& w = window(records);
    w.comboBox1->setText(QString());
    w.textBox1->setText(QString());
    w.readdefaults();
    return w;
}

// --- Inputs ---

const QString& mebibyteText()
{
    static const QString text = asciiText(1 << 20, 1);
    return text;
}

const QString& largeText()
{
    static const QString text = asciiText(10 << 20, 2);
    return text;
}

// --- Paired timing ---

enum class Clock { Processor, Wall };

double now(Clock clock)
{
    if (clock == Clock::Wall)
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The two sides of one ratio. Processor time of this thread, which other work on the machine
// disturbs far less than the clock on the wall; the wall clock only where waiting is part of the
// work (a save waits for the disk).
class Pair {
public:
    explicit Pair(Clock clock = Clock::Processor) : m_clock(clock) {}

    // Runs both sides once, in the order that alternates from one call to the next.
    void run(const std::function<void()>& a, const std::function<void()>& b) { run({}, a, {}, b); }

    // The same, each side preceded by its own untimed preparation (a text set up again, the focus
    // given to its widget), run just before it.
    void run(const std::function<void()>& prepareA, const std::function<void()>& a,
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
        m_swap = !m_swap;
    }

    void report(benchmark::State& state) const
    {
        state.counters["a"] = fastest(m_a);
        state.counters["b"] = fastest(m_b);
    }

private:
    double timed(const std::function<void()>& work) const
    {
        const double start = now(m_clock);
        work();
        return now(m_clock) - start;
    }

    Clock m_clock;
    bool m_swap = false;
    std::vector<double> m_a, m_b;
};

// --- Results ---

struct Figures {
    double a = std::nan("");
    double b = std::nan("");
};

class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            const auto a = run.counters.find("a");
            const auto b = run.counters.find("b");
            if (a != run.counters.end() && b != run.counters.end())
                m_figures[run.run_name.function_name] = {a->second.value, b->second.value};
        }
    }

    Figures operator[](const std::string& name) const
    {
        const auto it = m_figures.find(name);
        return it == m_figures.end() ? Figures{} : it->second;
    }

private:
    std::map<std::string, Figures> m_figures;
};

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
    std::snprintf(text, sizeof text, "%.1f MiB", bytes / (1 << 20));
    return text;
}

struct Ratio {
    std::string what;
    std::string measured;
    double value;
    double target;
    bool atLeast; // the ratio must be at least the target (else at most)
    bool passed() const { return !std::isnan(value) && (atLeast ? value >= target : value <= target); }
};

// --- In-process benchmarks ---

using DigestFunction = QString (*)(const QString&);
struct DigestCase {
    const char* function;
    DigestFunction ours;
    const EVP_MD* (*evp)();
};
const DigestCase kDigests[] = {
    {"getMd5Hash", &Form1::getMd5Hash, &EVP_md5},  {"getSha1Hash", &Form1::getSha1Hash, &EVP_sha1},
    {"getSha256", &Form1::getSha256, &EVP_sha256}, {"getSha384", &Form1::getSha384, &EVP_sha384},
    {"getSha512", &Form1::getSha512, &EVP_sha512},
};

void registerBenchmarks()
{
    using benchmark::State;
    const auto add = [](const std::string& name, int iterations, std::function<void(State&)> fn) {
        benchmark::RegisterBenchmark(name.c_str(), [fn](State& s) { fn(s); })
            ->Iterations(iterations)
            ->Unit(benchmark::kMillisecond);
    };

    // Digest speed: each digest function on 1 MiB of ASCII text (a) against OpenSSL's one-shot
    // EVP_Digest on the text's bytes (b).
    for (const DigestCase& d : kDigests) {
        add(std::string("digest/") + d.function, 400, [d](State& s) {
            const QString& text = mebibyteText();
            const QByteArray bytes = sigil::toAnsiBytes(text);
            unsigned char md[EVP_MAX_MD_SIZE];
            unsigned int length = 0;
            Pair pair;
            for (auto _ : s)
                pair.run([&] { benchmark::DoNotOptimize(d.ours(text)); },
                         [&] {
                             EVP_Digest(bytes.constData(), size_t(bytes.size()), md, &length, d.evp(), nullptr);
                             benchmark::DoNotOptimize(md);
                         });
            pair.report(s);
        });
    }

    // Load: readdefaults (read, parse, tables, upgrade, name list) (a) against pugixml reading and
    // parsing the same file (b). Each load starts, as at start-up, without the store of the last one.
    for (const int n : {kMedium, kLarge}) {
        add("load/" + std::to_string(n), n == kLarge ? 5 : 21, [n](State& s) {
            Form1& w = freshWindow(n);
            const std::string path = vaultPath(n).toStdString();
            Pair pair;
            for (auto _ : s) {
                w.createdefaultfile();
                w.setupcombo();
                pair.run([&] { w.readdefaults(); },
                         [&] {
                             pugi::xml_document document;
                             const pugi::xml_parse_result parsed = document.load_file(path.c_str());
                             if (!parsed)
                                 s.SkipWithError(parsed.description());
                             benchmark::DoNotOptimize(document.first_child());
                         });
            }
            pair.report(s);
        });
    }

    // Save: savechanges of the large vault (a) against writing as many bytes in one write, flushed to
    // the disk and renamed into place (b), what any safe save must do at the least.
    add("save/100000", 5, [](State& s) {
        Form1& w = freshWindow(kLarge);
        const QString dataFolder = w.MyPath2->text();
        w.MyPath2->setText(saveFolder() + QLatin1Char('/'));
        if (!w.savechanges())
            s.SkipWithError("the save failed");
        const qint64 size = QFileInfo(saveFolder() + QStringLiteral("/svdefaults.xml")).size();
        const QByteArray bytes(size, 'x');
        const std::string target = (saveFolder() + QStringLiteral("/plain.xml")).toStdString();
        const std::string temporary = target + ".new";
        Pair pair(Clock::Wall);
        for (auto _ : s)
            pair.run(
                [&] {
                    if (!w.savechanges())
                        s.SkipWithError("the save failed");
                },
                [&] {
                    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                    const bool ok = fd >= 0 && ::write(fd, bytes.constData(), size_t(size)) == ssize_t(size)
                                    && ::fsync(fd) == 0 && ::close(fd) == 0
                                    && ::rename(temporary.c_str(), target.c_str()) == 0;
                    if (!ok)
                        s.SkipWithError("the plain write failed");
                });
        pair.report(s);
        w.MyPath2->setText(dataFolder);
    });

    // The check before a write whether the data file changed since the window last read or wrote
    // it, against the save of the large vault (b) that it precedes. "check/": the ordinary case, the
    // file as the window left it (a look at its stamp). "check-bytes/": the file's stamp changed, so
    // the check reads and digests the whole file (a sync tool that wrote the same bytes again).
    // "check-digest/": the digest that every save now takes of the bytes it writes, taken alone.
    for (const std::string kind : {"check", "check-bytes", "check-digest"}) {
        add(kind + "/100000", 5, [kind](State& s) {
            Form1& w = freshWindow(kLarge);
            const QString dataFolder = w.MyPath2->text();
            w.MyPath2->setText(saveFolder() + QLatin1Char('/'));
            const QString path = w.dataFilePath();
            if (!w.savechanges())
                s.SkipWithError("the save failed");
            QFile file(path);
            const QByteArray bytes =
                kind == "check-digest" && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            Pair pair(Clock::Wall);
            for (auto _ : s)
                pair.run(
                    [&] {
                        if (kind == "check") {
                            if (!w.mayWriteDataFile(Form1::WriteMoment::SaveChanges))
                                s.SkipWithError("the check found a change");
                        } else if (kind == "check-bytes") {
                            const auto unstamped = sigil::FileSnapshot::held(0, std::nullopt);
                            benchmark::DoNotOptimize(unstamped.changeSince(path));
                        } else {
                            benchmark::DoNotOptimize(sigil::ContentDigest::of(bytes));
                        }
                    },
                    [&] {
                        if (!w.savechanges())
                            s.SkipWithError("the save failed");
                    });
            pair.report(s);
            w.MyPath2->setText(dataFolder);
        });
    }

    // Lookup: one keystroke in the name box, with a large vault (a) and with 100 records (b): one
    // that completes a stored name, and one that leaves it on a name no record has.
    for (const int n : {kMedium, kLarge}) {
        for (const bool match : {true, false}) {
            add(std::string("lookup/") + (match ? "match/" : "nomatch/") + std::to_string(n), 2000,
                [n, match](State& s) {
                    Form1* const both[] = {&freshWindow(n), &freshWindow(kSmall)};
                    const Record r = record(kLookupRecord);
                    const QString before = match ? r.name.chopped(1) : QStringLiteral("no such progra");
                    const char key = match ? r.name.back().toLatin1() : 'm';
                    Pair pair;
                    for (auto _ : s) {
                        for (Form1* w : both)
                            w->comboBox1->setText(before);
                        pair.run([&] { QTest::keyClick(both[0]->comboBox1->lineEdit(), key); },
                                 [&] { QTest::keyClick(both[1]->comboBox1->lineEdit(), key); });
                    }
                    for (Form1* w : both)
                        if (match && w->textBox1->text() != r.code)
                            s.SkipWithError("the keystroke did not bring the record back");
                    pair.report(s);
                });
        }
    }

    // OK: a 100-character text filed under a new name (digests, recipe, a new record, a name list
    // entry), with a large vault (a) and with 100 records (b).
    for (const int n : {kMedium, kLarge}) {
        add("ok/" + std::to_string(n), 300, [n](State& s) {
            Form1* const both[] = {&freshWindow(n), &freshWindow(kSmall)};
            const QString text = asciiText(100, 3);
            int serial = 0;
            Pair pair;
            for (auto _ : s) {
                const QString name = QStringLiteral("new program %1").arg(++serial);
                for (Form1* w : both) {
                    w->comboBox1->setText(name);
                    w->textBox1->setText(text);
                }
                pair.run([&] { both[0]->button1_Click(); }, [&] { both[1]->button1_Click(); });
            }
            pair.report(s);
        });
    }

    // Large text: OK on 10 MiB (a) against the digests it shows, computed by OpenSSL on the same
    // bytes (b).
    add("large", 7, [](State& s) {
        Form1& w = freshWindow(kSmall);
        w.comboBox1->setText(QStringLiteral("large text"));
        w.textBox1->setText(largeText());
        const QByteArray bytes = sigil::toAnsiBytes(largeText());
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        Pair pair;
        for (auto _ : s)
            pair.run([&] { w.button1_Click(); },
                     [&] {
                         for (const EVP_MD* type :
                              {EVP_md5(), EVP_md5(), EVP_sha1(), EVP_sha256(), EVP_sha384(), EVP_sha512()}) {
                             EVP_Digest(bytes.constData(), size_t(bytes.size()), md, &length, type, nullptr);
                             benchmark::DoNotOptimize(md);
                         }
                     });
        pair.report(s);
        w.comboBox1->setText(QString());
        w.textBox1->setText(QString());
    });
}

// --- Editing in the input box, against a bare QPlainTextEdit ---
//
// An edit in the input box should cost about what the same edit costs the editor underneath it,
// whatever the length of the text. Each figure pairs the input box of a loaded window (a) with a
// bare QPlainTextEdit (b) of the same size, font and options, in the same window, doing the same on
// the same text. Edits are real events sent to the focused widget: key presses, Ctrl+V from the
// clipboard. Only the handling of those events is timed; the repaint they ask for happens before the
// next call, untimed, for both.

// The two kinds of short line typed into: 7 characters, then CR LF or a lone CR.
enum class Breaks { CrLf, LoneCr };
constexpr Breaks kBreaks[] = {Breaks::CrLf, Breaks::LoneCr};
constexpr int kLineLength = 7;
constexpr qsizetype kKiB = 1024;
constexpr qsizetype kMiB = 1024 * 1024;
constexpr qsizetype kPasted = 256 * 1024;

const char* tag(Breaks breaks) { return breaks == Breaks::CrLf ? "crlf" : "cr"; }
const char* title(Breaks breaks) { return breaks == Breaks::CrLf ? "CR LF" : "lone CR"; }
QString lineBreak(Breaks breaks) { return breaks == Breaks::CrLf ? QStringLiteral("\r\n") : QStringLiteral("\r"); }
std::string sizeName(qsizetype size) { return size >= kMiB ? "1MiB" : "1KiB"; }

// The texts, made once each: `seed` tells the text in the box from the one pasted into it.
const QString& linedInput(qsizetype length, Breaks breaks, uint64_t seed = 7)
{
    static std::map<std::tuple<qsizetype, Breaks, uint64_t>, QString> texts;
    QString& text = texts[{length, breaks, seed}];
    if (text.isNull())
        text = linedText(length, kLineLength, lineBreak(breaks), seed);
    return text;
}

// Where the caret stands: inside a line halfway down the text, or at its very end.
enum class Caret { Middle, End };
const char* tag(Caret caret) { return caret == Caret::Middle ? "middle" : "end"; }

// The caret's place in the document (where each break, CR LF or not, is one character), and the same
// place in the text as a string.
struct Place {
    int position;
    qsizetype index;
};

Place place(const QString& text, Breaks breaks, Caret caret)
{
    const qsizetype breakLength = lineBreak(breaks).size();
    const qsizetype lines = text.size() / (kLineLength + breakLength);
    if (caret == Caret::End)
        return {int(text.size() - lines * (breakLength - 1)), text.size()};
    const qsizetype line = lines / 2;
    return {int(line * (kLineLength + 1) + 3), line * (kLineLength + breakLength) + 3};
}

// Lets the window repaint and handle whatever the last edit posted, outside the timed part.
void settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// The input box of a loaded window, shown, and beside it in the same window the bare editor: the
// floor of what any editor of this kind costs.
class EditingStage {
public:
    EditingStage() : m_window(freshWindow(kSmall)), m_box(*m_window.textBox1)
    {
        m_bare = new QPlainTextEdit(m_box.parentWidget());
        m_bare->setGeometry(m_box.geometry().translated(0, m_box.height() + 8));
        m_bare->setFont(m_box.font());
        m_bare->setFrameStyle(m_box.frameStyle());
        m_bare->setLineWrapMode(m_box.lineWrapMode());
        m_bare->setWordWrapMode(m_box.wordWrapMode());
        m_bare->setHorizontalScrollBarPolicy(m_box.horizontalScrollBarPolicy());
        m_bare->setVerticalScrollBarPolicy(m_box.verticalScrollBarPolicy());
        m_bare->setTabChangesFocus(m_box.tabChangesFocus());
        m_bare->document()->setDocumentMargin(m_box.document()->documentMargin());
        m_bare->show();
        m_bare->raise();
        m_window.activateWindow();
        m_ready = QTest::qWaitForWindowExposed(&m_window) && QTest::qWaitForWindowActive(&m_window);
        settle();
    }
    ~EditingStage()
    {
        delete m_bare;
        m_box.setText(QString());
        settle();
    }
    EditingStage(const EditingStage&) = delete;
    EditingStage& operator=(const EditingStage&) = delete;

    bool ready() const { return m_ready; }
    sigil::MultiLineTextBox& box() { return m_box; }
    QPlainTextEdit& bare() { return *m_bare; }

    // Gives `editor` the focus with the caret at `position`, everything repainted.
    // False when the focus did not go there.
    static bool focus(QPlainTextEdit& editor, int position)
    {
        settle();
        editor.setFocus(Qt::OtherFocusReason);
        QTextCursor cursor = editor.textCursor();
        cursor.setPosition(position);
        editor.setTextCursor(cursor);
        settle();
        return QApplication::focusWidget() == &editor;
    }

private:
    Form1& m_window;
    sigil::MultiLineTextBox& m_box;
    QPlainTextEdit* m_bare = nullptr;
    bool m_ready = false;
};

// One keystroke, as the user makes it: a character typed, then Backspace, to the focused widget.
void keystroke()
{
    QTest::keyClick(QApplication::focusWidget(), 'x');
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
}

void paste() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier); }

void addBenchmark(const std::string& name, int iterations, std::function<void(benchmark::State&)> fn)
{
    benchmark::RegisterBenchmark(name.c_str(), [fn](benchmark::State& s) { fn(s); })
        ->Iterations(iterations)
        ->Unit(benchmark::kMillisecond);
}

// Whether a keystroke reaches each editor at `at`: in the box, the character stands in its text at
// the place's index, and Backspace gives the text back as it was; in the bare editor, the same.
bool keystrokeLands(EditingStage& stage, const QString& text, Place at)
{
    if (!EditingStage::focus(stage.box(), at.position))
        return false;
    QTest::keyClick(QApplication::focusWidget(), 'x');
    const bool typed = stage.box().text() == text.left(at.index) + u'x' + text.mid(at.index);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    if (!typed || stage.box().text() != text || !EditingStage::focus(stage.bare(), at.position))
        return false;
    QTextDocument& bare = *stage.bare().document();
    const int characters = bare.characterCount();
    QTest::keyClick(QApplication::focusWidget(), 'x');
    const bool bareTyped = bare.characterAt(at.position) == u'x' && bare.characterCount() == characters + 1;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    return bareTyped && bare.characterCount() == characters;
}

void reportRatio(benchmark::State& s, const Pair& pair)
{
    pair.report(s);
    s.counters["box/bare"] = s.counters["a"] / s.counters["b"];
}

void registerEditingBenchmarks()
{
    using benchmark::State;

    // One keystroke (a character typed, then Backspace) into 1 KiB and 1 MiB of short lines, the
    // caret inside a line halfway down, or at the end.
    for (const qsizetype size : {kKiB, kMiB}) {
        for (const Breaks breaks : kBreaks) {
            for (const Caret caret : {Caret::Middle, Caret::End}) {
                const std::string name =
                    std::string("input/keystroke/") + tag(breaks) + "/" + tag(caret) + "/" + sizeName(size);
                addBenchmark(name, size == kMiB ? 30 : 300, [size, breaks, caret](State& s) {
                    EditingStage stage;
                    const QString& text = linedInput(size, breaks);
                    const Place at = place(text, breaks, caret);
                    stage.box().setText(text);
                    stage.bare().setPlainText(text);
                    const int characters = stage.bare().document()->characterCount();
                    if (!stage.ready() || stage.box().document()->characterCount() != characters
                        || at.position >= characters)
                        s.SkipWithError("the editors do not hold the text as expected");
                    else if (!keystrokeLands(stage, text, at))
                        s.SkipWithError("a keystroke does not reach the focused editor at the caret");
                    Pair pair;
                    for (auto _ : s)
                        pair.run([&] { EditingStage::focus(stage.box(), at.position); }, keystroke,
                                 [&] { EditingStage::focus(stage.bare(), at.position); }, keystroke);
                    if (stage.box().text() != text)
                        s.SkipWithError("the keystrokes left the box's text changed");
                    reportRatio(s, pair);
                });
            }
        }
    }

    // Setting 1 MiB of short lines into the empty box, against setPlainText of the same text.
    for (const Breaks breaks : kBreaks) {
        addBenchmark(std::string("input/set/") + tag(breaks) + "/1MiB", 8, [breaks](State& s) {
            EditingStage stage;
            const QString& text = linedInput(kMiB, breaks);
            if (!stage.ready())
                s.SkipWithError("the window is not shown");
            Pair pair;
            for (auto _ : s)
                pair.run(
                    [&] {
                        stage.box().setText(QString());
                        settle();
                    },
                    [&] { stage.box().setText(text); },
                    [&] {
                        stage.bare().setPlainText(QString());
                        settle();
                    },
                    [&] { stage.bare().setPlainText(text); });
            if (stage.box().text() != text)
                s.SkipWithError("the box does not hold the text set");
            reportRatio(s, pair);
        });
    }

    // Pasting 256 KiB from the clipboard (Ctrl+V) into a box holding 1 MiB, the caret inside a line
    // halfway down; the pasted text has the same kind of lines.
    for (const Breaks breaks : kBreaks) {
        addBenchmark(std::string("input/paste/") + tag(breaks) + "/1MiB", 8, [breaks](State& s) {
            EditingStage stage;
            const QString& text = linedInput(kMiB, breaks);
            const QString& pasted = linedInput(kPasted, breaks, 11);
            const Place at = place(text, breaks, Caret::Middle);
            QGuiApplication::clipboard()->setText(pasted);
            if (!stage.ready() || QGuiApplication::clipboard()->text() != pasted)
                s.SkipWithError("the window is not shown, or the clipboard does not hold the text");
            const auto holding = [&](QPlainTextEdit& editor, const std::function<void()>& set) {
                return [&editor, set, at, &s] {
                    set();
                    if (!EditingStage::focus(editor, at.position))
                        s.SkipWithError("the focus does not go to the editor");
                };
            };
            Pair pair;
            for (auto _ : s)
                pair.run(holding(stage.box(), [&] { stage.box().setText(text); }), paste,
                         holding(stage.bare(), [&] { stage.bare().setPlainText(text); }), paste);
            if (stage.box().text() != text.left(at.index) + pasted + text.mid(at.index))
                s.SkipWithError("the box does not hold the pasted text at the caret");
            if (stage.bare().document()->characterCount() != stage.box().document()->characterCount())
                s.SkipWithError("the bare editor does not hold as much as the box");
            reportRatio(s, pair);
        });
    }
}

// --- Whole-process measurements ---

struct ProcessRun {
    double seconds = 0;    // on the wall clock
    double cpuSeconds = 0; // user and system time of the process
    double peakBytes = 0;
    bool ok = false;
};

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
    if (spawned != 0)
        return result;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return result;
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    result.peakBytes = double(usage.ru_maxrss) * 1024;
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

struct ProcessFigures {
    double startupOurs = std::nan("");
    double startupMinimal = std::nan("");
    double startupOursWall = std::nan("");
    double startupMinimalWall = std::nan("");
    double peakBytes = std::nan("");
};

// Every start-up run of both programs, processor and wall-clock seconds.
struct StartupRuns {
    std::vector<double> ours, yardstick, oursWall, yardstickWall;
    bool ok = true;
};

// One block of start-up runs: in turn, after one run of each to warm the caches; the store is empty
// each time. The figure is the fastest run of each program over all blocks: a busy spell of a shared
// machine can last longer than a block, so the blocks are taken minutes apart (before and after the
// in-process benchmarks), and a spell that slows one block does not decide the figure.
void measureStartupBlock(StartupRuns& runs)
{
    const std::string probe = SIGIL_STARTUP_PROBE;
    const std::string minimal = SIGIL_MINIMAL_WINDOW;
    const QString emptyFolder = g_dataFolder + QStringLiteral("/startup");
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
        runs.ok = runs.ok && a.ok && b.ok;
        if (round >= 0) {
            runs.ours.push_back(a.cpuSeconds);
            runs.yardstick.push_back(b.cpuSeconds);
            runs.oursWall.push_back(a.seconds);
            runs.yardstickWall.push_back(b.seconds);
        }
    }
}

void summariseStartup(const StartupRuns& runs, ProcessFigures& f)
{
    if (!runs.ok || runs.ours.empty())
        return;
    f.startupOurs = fastest(runs.ours);
    f.startupMinimal = fastest(runs.yardstick);
    f.startupOursWall = fastest(runs.oursWall);
    f.startupMinimalWall = fastest(runs.yardstickWall);
}

double measurePeakMemory()
{
    const std::string probe = SIGIL_STARTUP_PROBE;
    // Memory: the program loading the large vault, left without closing (nothing is saved).
    double peak = 0;
    for (int round = 0; round < 3; ++round) {
        const ProcessRun run = runProgram(probe, {{"QT_QPA_PLATFORM", "offscreen"},
                                                  {"XDG_CONFIG_HOME", vaultFolder(kLarge).toStdString()},
                                                  {"SIGIL_PROBE_ACTION", "quit"}});
        if (!run.ok)
            return std::nan("");
        peak = std::max(peak, run.peakBytes);
    }
    return peak;
}

} // namespace

int main(int argc, char** argv)
{
    // glibc's allocator raises its threshold for mapping large blocks after each one it frees, so a
    // benchmark that loads the same file again and again would get its buffer warm from the last
    // round, with no page of it touched for the first time, unlike any program that has just started;
    // and which side of a pair got such a buffer would depend on the order of frees. Fixed thresholds
    // give every large block fresh pages, every time, on both sides.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);

    g_dataFolder = QStringLiteral(SIGIL_BENCH_DATA);
    bool reuseData = false;
    bool processes = true;
    std::vector<char*> args = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--data" && i + 1 < argc)
            g_dataFolder = QString::fromLocal8Bit(argv[++i]);
        else if (arg == "--reuse-data")
            reuseData = true;
        else if (arg == "--no-processes")
            processes = false;
        else
            args.push_back(argv[i]);
    }
    int benchArgc = int(args.size());
    benchmark::Initialize(&benchArgc, args.data());
    if (benchmark::ReportUnrecognizedArguments(benchArgc, args.data()))
        return 2;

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
    Form1::setMessageHandler([](const Form1::Message& m) {
        std::fprintf(stderr, "message: %s\n", qPrintable(m.text));
        return QMessageBox::Cancel;
    });

    std::printf("Generating the vaults in %s ...\n", qPrintable(g_dataFolder));
    std::fflush(stdout);
    QDir().mkpath(saveFolder());
    std::map<int, qint64> vaultBytes;
    for (const int n : {kSmall, kMedium, kLarge}) {
        QDir().mkpath(vaultFolder(n));
        const QFileInfo existing(vaultPath(n));
        vaultBytes[n] = reuseData && existing.exists() ? existing.size() : writeVault(vaultPath(n), n);
        if (vaultBytes[n] < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(vaultPath(n)));
            return 2;
        }
        std::printf("  %6d records: %s\n", n, mebibytes(double(vaultBytes[n])).c_str());
    }

    ProcessFigures whole;
    StartupRuns startup;
    if (processes) {
        std::printf("Measuring start-up and memory (whole processes) ...\n");
        std::fflush(stdout);
        measureStartupBlock(startup);
        whole.peakBytes = measurePeakMemory();
    }

    registerBenchmarks();
    registerEditingBenchmarks();
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    windows().clear();

    if (processes) {
        std::printf("Measuring start-up again ...\n");
        std::fflush(stdout);
        measureStartupBlock(startup);
        summariseStartup(startup, whole);
    }

    std::vector<Ratio> ratios;
    for (const DigestCase& d : kDigests) {
        const Figures f = collector[std::string("digest/") + d.function];
        ratios.push_back({std::string("digest speed, ") + d.function + " (1 MiB)",
                          "EVP " + duration(f.b) + " / ours " + duration(f.a), f.b / f.a, 0.9, true});
    }
    const auto vs = [&](const std::string& what, const std::string& name, const std::string& a, const std::string& b,
                        double target) {
        const Figures f = collector[name];
        ratios.push_back({what, a + " " + duration(f.a) + " / " + b + " " + duration(f.b), f.a / f.b, target, false});
    };
    vs("load, 100,000 records", "load/100000", "ours", "pugixml", 2.0);
    vs("save, 100,000 records", "save/100000", "ours", "one write", 3.0);
    vs("change check before a save, 100,000", "check/100000", "check", "save", 0.01);
    vs("digest of the written bytes, 100,000", "check-digest/100000", "digest", "save", 0.1);
    vs("change check, stamp changed, 100,000", "check-bytes/100000", "check", "save", 0.2);
    vs("lookup keystroke, matching", "lookup/match/100000", "100,000:", "100:", 2.0);
    vs("lookup keystroke, not matching", "lookup/nomatch/100000", "100,000:", "100:", 2.0);
    vs("OK, 100-character text", "ok/100000", "100,000:", "100:", 2.0);
    ratios.push_back({"memory after loading 100,000 records",
                      "peak " + mebibytes(whole.peakBytes) + " / file " + mebibytes(double(vaultBytes[kLarge])),
                      whole.peakBytes / double(vaultBytes[kLarge]), 3.0, false});
    vs("large text, OK on 10 MiB", "large", "ours", "EVP", 2.0);
    ratios.push_back({"start-up, empty store",
                      "ours " + duration(whole.startupOurs) + " / minimal " + duration(whole.startupMinimal),
                      whole.startupOurs / whole.startupMinimal, 1.5, false});
    for (const qsizetype size : {kKiB, kMiB})
        for (const Breaks breaks : kBreaks)
            for (const Caret caret : {Caret::Middle, Caret::End})
                vs(std::string("keystroke, ") + title(breaks) + ", " + tag(caret) + ", "
                       + (size == kKiB ? "1 KiB" : "1 MiB"),
                   std::string("input/keystroke/") + tag(breaks) + "/" + tag(caret) + "/" + sizeName(size), "box",
                   "bare", 1.5);
    for (const Breaks breaks : kBreaks)
        vs(std::string("set 1 MiB, ") + title(breaks), std::string("input/set/") + tag(breaks) + "/1MiB", "box", "bare",
           2.0);
    for (const Breaks breaks : kBreaks)
        vs(std::string("paste 256 KiB into 1 MiB, ") + title(breaks),
           std::string("input/paste/") + tag(breaks) + "/1MiB", "box", "bare", 2.0);

    const Figures load10k = collector["load/10000"];
    const Figures match10k = collector["lookup/match/10000"];
    const Figures nomatch10k = collector["lookup/nomatch/10000"];
    const Figures ok10k = collector["ok/10000"];
    std::printf("\nWith 10,000 records (for information): load %s (pugixml %s); keystroke %s matching, %s not "
                "(with 100 records %s, %s); OK %s (with 100 records %s).\n",
                duration(load10k.a).c_str(), duration(load10k.b).c_str(), duration(match10k.a).c_str(),
                duration(nomatch10k.a).c_str(), duration(match10k.b).c_str(), duration(nomatch10k.b).c_str(),
                duration(ok10k.a).c_str(), duration(ok10k.b).c_str());
    std::printf("Start-up on the wall clock: ours %s / minimal %s.\n", duration(whole.startupOursWall).c_str(),
                duration(whole.startupMinimalWall).c_str());
    std::printf("Input box keystroke (a character typed, then Backspace), from 1 KiB to 1 MiB of text:\n");
    for (const Breaks breaks : kBreaks) {
        for (const Caret caret : {Caret::Middle, Caret::End}) {
            const std::string name = std::string("input/keystroke/") + tag(breaks) + "/" + tag(caret) + "/";
            const Figures small = collector[name + "1KiB"];
            const Figures large = collector[name + "1MiB"];
            std::printf("  %-7s lines, caret at the %-6s  box %s -> %s (x%.1f), bare %s -> %s (x%.1f)\n", title(breaks),
                        tag(caret), duration(small.a).c_str(), duration(large.a).c_str(), large.a / small.a,
                        duration(small.b).c_str(), duration(large.b).c_str(), large.b / small.b);
        }
    }
    std::printf("Machine: %u hardware threads. Each figure is the fastest of its calls, the two sides of a ratio "
                "taking turns; processor time of the thread, but wall-clock time for the save and processor "
                "time of the process (fastest of 2 x %d runs) for start-up.\n\n",
                std::thread::hardware_concurrency(), kStartupRuns);
    std::printf("%-40s %-44s %7s %8s  %s\n", "what", "measured", "ratio", "target", "result");
    bool all = true;
    for (const Ratio& r : ratios) {
        char target[16];
        std::snprintf(target, sizeof target, r.target < 0.1 ? "%s %.2f" : "%s %.1f", r.atLeast ? ">=" : "<=", r.target);
        std::printf("%-40s %-44s %7.2f %8s  %s\n", r.what.c_str(), r.measured.c_str(), r.value, target,
                    r.passed() ? "PASS" : "FAIL");
        all = all && r.passed();
    }
    std::printf("\n%s\n", all ? "All targets met." : "Some targets were missed.");
    return all ? 0 : 1;
}
