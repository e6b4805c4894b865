// One end of the check that a data file goes between Windows and Linux unchanged
// (tests/windows/data_file_exchange.sh runs it built for each system):
//
//   data_file_exchange write <file>   saves the store below as the program saves it (twice, so that
//                                     the second save replaces a file, as every later save does)
//   data_file_exchange check <file>   reads the file as the program does at start-up, and passes when
//                                     it holds exactly the store below, cell by cell, and when the
//                                     store written again gives the file's bytes
//   data_file_exchange show <file>    prints the records, one escaped cell per line
#include "hashing/digests.h"
#include "store/data_file.h"
#include "store/data_file_io.h"
#include "store/schema.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>

namespace {

// Names and code texts with every kind of line break, the Windows-1252 letters and signs, what XML
// must escape, blanks that must survive, a control character and a character outside the BMP.
sigil::Store exchangedStore()
{
    const QList<std::pair<QString, QString>> records{
        {QStringLiteral("Alpha"), QStringLiteral("first line\r\nsecond line\r\n")},
        {QStringLiteral("Café Müller"), QStringLiteral("déjà vu – “quoted” ‘single’ … € Ÿ ž š œ ß ÿ")},
        {QStringLiteral("line feeds"), QStringLiteral("a\nb\n\nc")},
        {QStringLiteral("carriage returns"), QStringLiteral("a\rb\r\rc\r")},
        {QStringLiteral("mixed"), QStringLiteral("\r\n\n\r\r\n")},
        {QStringLiteral(" "), QStringLiteral("  blanks around  ")},
        {QStringLiteral("markup <&>"), QStringLiteral("<a href=\"x\">&amp; ]]> 'q'</a>")},
        {QStringLiteral("tab\tand control"), QStringLiteral("\t\x01\x1f end")},
        {QStringLiteral("beyond 1252"), QStringLiteral("中文 Ł \U0001F600")},
        {QStringLiteral("empty code"), QString()},
    };
    sigil::Store store = sigil::freshStore();
    sigil::Table* programs = store.table(sigil::kProgramsTable);
    for (const auto& [name, code] : records) {
        // Any text serves in the digest cells: they are exchanged as they are. These are the digests
        // of the code's UTF-8 bytes, the same on both systems.
        const QByteArray bytes = code.toUtf8();
        QStringList row{name, code};
        for (const sigil::Digest digest : {sigil::Digest::Md5, sigil::Digest::Md5, sigil::Digest::Sha1,
                                           sigil::Digest::Sha256, sigil::Digest::Sha384, sigil::Digest::Sha512})
            row.append(sigil::digestHexOfBytes(digest, bytes));
        row[3] = sigil::digestHexOfBytes(sigil::Digest::Md5, row[2].toLatin1());
        row.append(sigil::digestHexOfBytes(sigil::Digest::Sha1, row[5].toLatin1()));
        programs->appendRow(sigil::Row(row.cbegin(), row.cend()));
    }
    sigil::Table* recipe = store.table(sigil::kRecipeTable);
    for (const char* name : {"SHA256", "MD5", "SHA512"})
        recipe->appendRow({QString::fromLatin1(name)});
    return store;
}

QString escaped(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c.unicode() < 0x20)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

int fail(const QString& why)
{
    std::fprintf(stderr, "%s\n", why.toUtf8().constData());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3)
        return fail(QStringLiteral("usage: data_file_exchange write|check|show <file>"));
    const QString command = arguments[1];
    const QString path = arguments[2];
    const sigil::Store expected = exchangedStore();

    if (command == QLatin1String("write")) {
        for (int round = 0; round < 2; ++round) {
            const sigil::SavedFile saved = sigil::saveDataFile(expected, path);
            if (!saved.ok())
                return fail(QStringLiteral("not saved: ") + saved.error);
        }
        return 0;
    }

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    const sigil::LoadedFile loaded = sigil::loadDataFile(path, sigil::Store(), sigil::ReadMode::StartUp);
    if (!loaded.ok())
        return fail(QStringLiteral("not read: ") + loaded.error);
    const sigil::Table* programs = loaded.store.table(sigil::kProgramsTable);
    if (programs == nullptr)
        return fail(QStringLiteral("no programs table"));

    if (command == QLatin1String("show")) {
        QTextStream out(stdout);
        out.setEncoding(QStringConverter::Utf8);
        for (int r = 0; r < programs->rowCount(); ++r) {
            out << "record " << r << '\n';
            for (int c = 0; c < programs->columnCount(); ++c)
                out << sigil::programColumnNames().value(c) << ": " << escaped(programs->text(r, c)) << '\n';
        }
        return 0;
    }
    if (command != QLatin1String("check"))
        return fail(QStringLiteral("unknown command ") + command);

    const sigil::Table* want = expected.table(sigil::kProgramsTable);
    int differences = 0;
    if (programs->rowCount() != want->rowCount() || programs->columnCount() != want->columnCount()) {
        return fail(QStringLiteral("%1 records of %2 cells, expected %3 of %4")
                        .arg(programs->rowCount())
                        .arg(programs->columnCount())
                        .arg(want->rowCount())
                        .arg(want->columnCount()));
    }
    for (int r = 0; r < want->rowCount(); ++r) {
        for (int c = 0; c < want->columnCount(); ++c) {
            if (programs->text(r, c) != want->text(r, c)) {
                ++differences;
                std::fprintf(stderr, "record %d, %s: read \"%s\", written \"%s\"\n", r,
                             qPrintable(sigil::programColumnNames().value(c)),
                             escaped(programs->text(r, c)).toUtf8().constData(),
                             escaped(want->text(r, c)).toUtf8().constData());
            }
        }
    }
    if (!(*loaded.store.table(sigil::kRecipeTable) == *expected.table(sigil::kRecipeTable)))
        return fail(QStringLiteral("the recipe differs"));
    if (differences > 0)
        return fail(QStringLiteral("%1 cells differ").arg(differences));
    if (sigil::writeDataFile(loaded.store) != bytes)
        return fail(QStringLiteral("the records read give other bytes when written again"));
    std::printf("%d records and the recipe read back exactly from %s (%lld bytes)\n", programs->rowCount(),
                qPrintable(path), static_cast<long long>(bytes.size()));
    return 0;
}
