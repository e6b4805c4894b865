// The window's benchmarks: digests, load, save, the change check, lookup, OK and a large text, each
// against a yardstick (OpenSSL, pugixml, a bare write) or against itself with a small vault.
#include "bench/groups.h"
#include "bench/loaded_windows.h"
#include "bench/paired_timing.h"
#include "bench/targets.h"
#include "bench/vault.h"
#include "hashing/ansi_codepage.h"
#include "store/file_snapshot.h"
#include "store/schema.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <pugixml.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>

#include <string>

#include <climits>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

namespace sigil::bench {

namespace {

// The record whose name the lookup types: the same record, text and digests in every vault.
constexpr int kLookupRecord = 42;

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

// Why the window does not hold the `records` records of its vault, all of them, the last one as the
// vault has it, and each in the name list; empty when it does. A window that refused its file has
// moved it aside and holds an empty store, which loads in no time: a load figure without this check
// would then read as a triumph.
std::string missingRecords(const Form1& w, int records, const Record& last)
{
    const sigil::Table* programs = w.defaults.table(sigil::kProgramsTable);
    if (!programs || programs->rowCount() != records)
        return "the window holds " + std::to_string(programs ? programs->rowCount() : 0) + " records instead of "
               + std::to_string(records);
    if (programs->text(records - 1, sigil::column::Program) != last.name
        || programs->text(records - 1, sigil::column::Code) != last.code)
        return "the last record is not the vault's";
    if (w.comboBox1->count() != records + 1)
        return "the name list holds " + std::to_string(w.comboBox1->count() - 1) + " names instead of "
               + std::to_string(records);
    return {};
}

// While it lives, when `warm`: the heap keeps every block it is given back and maps none of its own,
// so that memory freed by one round serves the next without a page touched for the first time. Then
// back to main's thresholds, with the memory given back.
class WarmHeap {
public:
    explicit WarmHeap(bool warm) : m_warm(warm)
    {
        if (!m_warm)
            return;
        mallopt(M_MMAP_MAX, 0);
        mallopt(M_TRIM_THRESHOLD, INT_MAX);
    }
    ~WarmHeap()
    {
        if (!m_warm)
            return;
        mallopt(M_MMAP_MAX, 65536); // glibc's default
        mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
        malloc_trim(0);
    }
    WarmHeap(const WarmHeap&) = delete;
    WarmHeap& operator=(const WarmHeap&) = delete;

private:
    bool m_warm;
};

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

} // namespace

void registerWindowBenchmarks()
{
    using benchmark::State;

    // Digest speed: each digest function on 1 MiB of ASCII text (a) against OpenSSL's one-shot
    // EVP_Digest on the text's bytes (b).
    for (const DigestCase& d : kDigests) {
        const Target target{std::string("digest speed, ") + d.function + " (1 MiB)", "ours", "EVP", 0.9, true};
        addBenchmark(std::string("digest/") + d.function, 400, target, [d](State& s) {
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
    // parsing the same file (b). Each load starts, as at start-up, without the store of the last one,
    // and must end with every record of the vault in the window. The large vault's load has a
    // target, in both locales of the run; the medium one's is for information.
    //
    // Each large buffer gets fresh pages (main's mallopt), as in a program that has just started, and
    // on a machine where the first touch of a page is dear both sides are mostly page faults. The
    // "warm" figures take those out of both sides: the heap neither maps blocks of its own nor gives
    // memory back, and one untimed round of each side leaves every page they need touched.
    const auto loadBenchmark = [](int n, const std::string& locale, bool warm) {
        return [n, locale, warm](State& s) {
            Form1& w = locale.empty() ? freshWindow(n) : windowIn(n, locale);
            const std::string path = vaultPath(n).toStdString();
            const Record last = record(n - 1);
            const auto ours = [&] { w.readdefaults(); };
            const auto pugixml = [&] {
                pugi::xml_document document;
                const pugi::xml_parse_result parsed = document.load_file(path.c_str());
                if (!parsed)
                    s.SkipWithError(parsed.description());
                benchmark::DoNotOptimize(document.first_child());
            };
            const auto dropStore = [&] {
                w.createdefaultfile();
                w.setupcombo();
            };
            const WarmHeap heap(warm);
            if (warm) {
                dropStore();
                ours();
                dropStore();
                pugixml();
            }
            Pair pair;
            for (auto _ : s) {
                dropStore();
                pair.run(ours, pugixml);
                if (const std::string missing = missingRecords(w, n, last); !missing.empty()) {
                    s.SkipWithError(missing.c_str());
                    break;
                }
            }
            pair.report(s);
        };
    };
    addBenchmark("load/" + std::to_string(kSmall), 201, loadBenchmark(kSmall, {}, false));
    addBenchmark("load/" + std::to_string(kMedium), 21, loadBenchmark(kMedium, {}, false));
    for (const bool warm : {false, true}) {
        for (const bool second : {false, true}) {
            const std::string locale = second ? secondLocale() : firstLocale();
            const std::string name =
                "load/" + std::to_string(kLarge) + (second ? "/" + locale : std::string()) + (warm ? "/warm" : "");
            const Target target{std::string(warm ? "load, 100,000, pages warm" : "load, 100,000 records") + " ("
                                    + locale + ")",
                                "ours", "pugixml", warm ? 1.5 : 1.2};
            addBenchmark(name, 5, target, loadBenchmark(kLarge, second ? locale : std::string(), warm));
        }
    }

    // Save: savechanges of the large vault (a) against writing as many bytes in one write, flushed to
    // the disk and renamed into place (b), what any safe save must do at the least.
    addBenchmark("save/100000", 5, {"save, 100,000 records", "ours", "one write", 3.0}, [](State& s) {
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
    // file as the window left it (a look at its stamp). "check-digest/": the digest that every save
    // takes of the bytes it writes, taken alone. "check-bytes/": the file's stamp changed, so the
    // check reads and digests the whole file (a sync tool that wrote the same bytes again).
    const std::pair<std::string, Target> checks[] = {
        {"check", {"change check before a save, 100,000", "check", "save", 0.01}},
        {"check-digest", {"digest of the written bytes, 100,000", "digest", "save", 0.1}},
        {"check-bytes", {"change check, stamp changed, 100,000", "check", "save", 0.2}},
    };
    for (const auto& [name, target] : checks) {
        addBenchmark(name + "/100000", 5, target, [kind = name](State& s) {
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
                            if (w.mayWriteDataFile(Form1::WriteMoment::SaveChanges) != Form1::WriteAnswer::Write)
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
            const auto lookup = [n, match](State& s) {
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
            };
            const std::string name = std::string("lookup/") + (match ? "match/" : "nomatch/") + std::to_string(n);
            if (n == kLarge)
                addBenchmark(
                    name, 2000,
                    {match ? "lookup keystroke, matching" : "lookup keystroke, not matching", "100,000:", "100:", 2.0},
                    lookup);
            else
                addBenchmark(name, 2000, lookup);
        }
    }

    // OK: a 100-character text filed under a new name (digests, recipe, a new record, a name list
    // entry), with a large vault (a) and with 100 records (b).
    for (const int n : {kMedium, kLarge}) {
        const auto ok = [n](State& s) {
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
        };
        if (n == kLarge)
            addBenchmark("ok/" + std::to_string(n), 300, {"OK, 100-character text", "100,000:", "100:", 2.0}, ok);
        else
            addBenchmark("ok/" + std::to_string(n), 300, ok);
    }

    // Large text: OK on 10 MiB (a) against the digests it shows, computed by OpenSSL on the same
    // bytes (b).
    addBenchmark("large", 7, {"large text, OK on 10 MiB", "ours", "EVP", 2.0}, [](State& s) {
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

    // A hostile file at start-up: a data file that declares a million tables without columns is
    // refused (moved aside, an empty store, a message), in a time of the order of reading the file
    // (a), against pugixml reading and parsing the same file (b).
    addBenchmark("hostile/million-tables", 5, {"refusing a million tables", "ours", "pugixml", 3.0}, [](State& s) {
        Form1& w = freshWindow(kSmall);
        const QString dataFolder = w.MyPath2->text();
        const QString folder = hostileFolder();
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        w.MyPath2->setText(folder + QLatin1Char('/'));
        const QString path = w.dataFilePath();
        const QByteArray bytes = millionTablesFile();
        const std::string pathName = path.toStdString();
        int messages = 0;
        Form1::setMessageHandler([&messages](const Form1::Message&) {
            ++messages;
            return QMessageBox::Cancel;
        });
        // Each round puts the file back, since the window moves it aside.
        const auto putBack = [&] {
            QDir(folder).removeRecursively();
            QDir().mkpath(folder);
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                s.SkipWithError("cannot write the hostile file");
        };
        Pair pair;
        int rounds = 0;
        for (auto _ : s) {
            pair.run(
                putBack, [&] { w.readdefaults(); }, putBack,
                [&] {
                    pugi::xml_document document;
                    const pugi::xml_parse_result parsed = document.load_file(pathName.c_str());
                    if (!parsed)
                        s.SkipWithError(parsed.description());
                    benchmark::DoNotOptimize(document.first_child());
                });
            ++rounds;
        }
        if (messages != rounds)
            s.SkipWithError("the window did not refuse the file every time");
        pair.report(s);
        printMessages();
        QDir(folder).removeRecursively();
        w.MyPath2->setText(dataFolder);
        freshWindow(kSmall);
    });

    addNote([] {
        const Figures load = outcome("load/100").figures;
        return "With 100 records (for information): load " + duration(load.a) + " (pugixml " + duration(load.b) + ").";
    });
    addNote([] {
        const Figures load = outcome("load/10000").figures;
        const Figures match = outcome("lookup/match/10000").figures;
        const Figures nomatch = outcome("lookup/nomatch/10000").figures;
        const Figures ok = outcome("ok/10000").figures;
        return "With 10,000 records (for information): load " + duration(load.a) + " (pugixml " + duration(load.b)
               + "); keystroke " + duration(match.a) + " matching, " + duration(nomatch.a) + " not (with 100 records "
               + duration(match.b) + ", " + duration(nomatch.b) + "); OK " + duration(ok.a) + " (with 100 records "
               + duration(ok.b) + ").";
    });
}

} // namespace sigil::bench
