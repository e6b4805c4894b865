// Feeds arbitrary bytes to the data-file reader the way the program reads its file at start-up,
// runs the upgrade, and when the file was accepted writes the store and reads that again.
//
// What must hold for every input (anything else aborts, and the engine keeps the input):
// - no crash, hang, leak or sanitizer report (libFuzzer and the sanitizers watch for these);
// - a refused file leaves the store exactly as it was, and says why;
// - the file written from an accepted store is accepted again, and holds the same store.
//   Values come back exactly, with one exception the writer documents: a lone surrogate (half of
//   a UTF-16 pair) has no UTF-8 form and is written as U+FFFD. The store read back is therefore
//   compared with the written store after that one substitution. (A store that came from reading
//   holds no lone surrogate, since the reader already decodes one as U+FFFD; the substitution is
//   there so that the comparison states the writer's whole promise and no more.)
// - writing the store read back gives the same bytes again, so a second save changes nothing.
// - the read in slices of rows (as a large file is read) gives the same store or the same refusal;
// - the start-up read with the window's question about the declared store (usableShape), which
//   refuses before building any table, refuses exactly what the read followed by the upgrade and the
//   shape check refuses, for the same reason, and otherwise gives the same store.
#include "store/data_file.h"
#include "store/data_file_io.h"
#include "store/upgrade.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

QString withoutLoneSurrogates(const QString& s)
{
    QString out = s;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out[i];
        if (c.isHighSurrogate() && i + 1 < out.size() && out[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
}

sigil::Store asWritten(const sigil::Store& store)
{
    sigil::Store out;
    out.name = withoutLoneSurrogates(store.name);
    out.locale = withoutLoneSurrogates(store.locale);
    for (const sigil::Table& t : store.tables()) {
        QStringList columns;
        for (const QString& c : t.columns())
            columns.append(withoutLoneSurrogates(c));
        sigil::Table& copy = out.addTable(withoutLoneSurrogates(t.name()), columns);
        for (int r = 0; r < t.rowCount(); ++r) {
            sigil::Row row = t.row(r);
            for (sigil::Cell& cell : row)
                if (cell)
                    cell = withoutLoneSurrogates(*cell);
            copy.appendRow(std::move(row));
        }
    }
    return out;
}

[[noreturn]] void fail(const char* what, const QString& detail = {})
{
    std::fprintf(stderr, "data file round trip: %s %s\n", what, qPrintable(detail));
    std::abort();
}

// Names the first difference, so that a crash report says more than "not equal".
void describeDifference(const sigil::Store& expected, const sigil::Store& actual)
{
    if (expected.name != actual.name)
        fail("store name differs:", expected.name + QStringLiteral(" / ") + actual.name);
    if (expected.locale != actual.locale)
        fail("locale differs:", expected.locale + QStringLiteral(" / ") + actual.locale);
    if (expected.tables().size() != actual.tables().size())
        fail("table count differs:",
             QStringLiteral("%1 / %2").arg(expected.tables().size()).arg(actual.tables().size()));
    for (size_t t = 0; t < expected.tables().size(); ++t) {
        const sigil::Table& a = expected.tables()[t];
        const sigil::Table& b = actual.tables()[t];
        if (a.name() != b.name())
            fail("table name differs:", a.name() + QStringLiteral(" / ") + b.name());
        if (a.columns() != b.columns())
            fail("columns differ in", a.name());
        if (a.rowCount() != b.rowCount())
            fail("row count differs in", a.name());
        for (int r = 0; r < a.rowCount(); ++r)
            if (a.row(r) != b.row(r))
                fail("row differs in", QStringLiteral("%1, row %2").arg(a.name()).arg(r));
    }
    fail("stores differ");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    sigil::Store first;
    const sigil::ReadResult read = sigil::readDataFile(bytes, first, sigil::ReadMode::StartUp);

    sigil::Store checked;
    const sigil::ReadResult early = sigil::readDataFile(bytes, checked, sigil::ReadMode::StartUp, sigil::usableShape());
    if (!early.ok() && !(checked == sigil::Store()))
        fail("a file refused for its shape changed the store");
    if (early.ok() && !(checked == first))
        fail("the read with the shape check gives another store");

    // Read in slices of a few bytes, as a large file is, the file gives the same store or the same
    // refusal, and the store saves as the same bytes (its texts kept as the file wrote them).
    const QByteArray firstSaved = sigil::writeDataFile(first);
    for (const qsizetype sliceBytes : {qsizetype(1), qsizetype(64)}) {
        sigil::Store sliced;
        const sigil::ReadResult inSlices =
            sigil::readDataFileInSlices(bytes, sliced, sigil::ReadMode::StartUp, {}, sliceBytes, nullptr);
        if (inSlices.error != read.error)
            fail("the read in slices gives another reason:", inSlices.error + QStringLiteral(" / ") + read.error);
        if (!(sliced == first))
            describeDifference(first, sliced);
        if (sigil::writeDataFile(sliced) != firstSaved)
            fail("the store read in slices saves as other bytes");
    }

    if (!read.ok()) {
        if (!(first == sigil::Store()))
            fail("a refused file changed the store");
        if (early.error != read.error)
            fail("the read with the shape check refuses for another reason:",
                 early.error + QStringLiteral(" / ") + read.error);
        return 0;
    }
    sigil::upgradeStore(first);
    const QString shape = sigil::shapeProblem(first);
    if (early.error != shape)
        fail("the read with the shape check and the shape check after the read disagree:",
             early.error + QStringLiteral(" / ") + shape);

    const QByteArray written = sigil::writeDataFile(first);
    sigil::Store second;
    const sigil::ReadResult reread = sigil::readDataFile(written, second, sigil::ReadMode::StartUp);
    if (!reread.ok())
        fail("the written file is refused:", reread.error);
    const sigil::Store expected = asWritten(first);
    if (!(second == expected))
        describeDifference(expected, second);
    if (sigil::writeDataFile(second) != written)
        fail("writing the store read back gives other bytes");
    return 0;
}
