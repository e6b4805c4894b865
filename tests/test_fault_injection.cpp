// Faults from outside the program: a disk that takes no more bytes, a folder the program may not
// write, a data file or folder that vanishes or changes kind under it, another program writing the
// same file, a kill in the middle of a save, hostile files at start-up and hostile texts typed into
// the window. Whatever happens, the bytes last saved stay on disk whole, the user is told when a
// save did not happen, and the store in memory is left as it was.
#include "store/data_file.h"
#include "store/file_stamp.h"
#include "store/schema.h"
#include "support/child_process.h"
#include "support/window_fixture.h"
#ifndef Q_OS_WIN
#include "support/unprivileged.h"
#endif

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>

#ifndef Q_OS_WIN
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define SIGIL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SIGIL_ASAN 1
#endif
#endif
#ifdef SIGIL_ASAN
#include <sanitizer/lsan_interface.h>
#endif

namespace {

#ifdef SIGIL_ASAN
// AddressSanitizer's shadow memory, red zones and quarantine of freed blocks make the loads of the
// hostile files below grow by up to 1.4 times what they grow by without it (measured: 1.2 for the
// million tables, 1.4 for the million nested elements, as much on Debian 13 as on 12), in percent.
constexpr qint64 kSanitizerGrowthPercent = 150;
#else
constexpr qint64 kSanitizerGrowthPercent = 100;
#endif

// ---------------------------------------------------------------------------------------------
// Stores and files

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Appends `count` records whose texts are `width` characters long, marked so that two stores
// made with different marks never share a value.
void addRecords(sigil::Store& store, int count, int width, const QString& mark)
{
    sigil::Table* programs = store.table(QStringLiteral("programs"));
    const QString filler(width, mark.isEmpty() ? QLatin1Char('x') : mark[0]);
    for (int i = 0; i < count; ++i) {
        const QString name = mark + QString::number(i);
        programs->appendRow({name, filler + name, QStringLiteral("md5-") + name, QString(), QStringLiteral("sha1"),
                             QStringLiteral("sha256"), QStringLiteral("sha384"), QStringLiteral("sha512"), QString()});
    }
}

// The store a data file holds, or nullopt when it is not one.
std::optional<sigil::Store> parse(const QByteArray& bytes)
{
    sigil::Store store;
    if (!sigil::readDataFile(bytes, store, sigil::ReadMode::StartUp).ok())
        return std::nullopt;
    return store;
}

// A data file of the window's kind with one record "victim" whose code is the raw XML `code`,
// and `prolog` (a document type declaration) after the XML declaration.
QByteArray fileWithRawCode(const QByteArray& code, const QByteArray& prolog = {})
{
    QByteArray bytes = sigil::writeDataFile(sigil::freshStore());
    const qsizetype end = bytes.lastIndexOf("</NewDataSet>");
    bytes.insert(end, "  <programs>\n    <Program>victim</Program>\n    <Code>" + code + "</Code>\n  </programs>\n");
    bytes.insert(bytes.indexOf('\n') + 1, prolog);
    return bytes;
}

QString withLoneSurrogatesReplaced(QString s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            ++i;
        else if (s[i].isSurrogate())
            s[i] = QChar::ReplacementCharacter;
    }
    return s;
}

QJsonArray toJson(const QStringList& list)
{
    QJsonArray a;
    for (const QString& s : list)
        a.append(s);
    return a;
}

#ifndef Q_OS_WIN
// ---------------------------------------------------------------------------------------------
// A data folder that cannot be looked into

// Takes from its owner the right to search `folder`, as a home folder on a network share that is down
// for a moment does: nothing in it can be looked at, read or written. Given back by open() or on the
// way out. Root searches any folder, so a test that shuts one runs as "nobody" (RestAsNobody) then.
class ShutFolder {
public:
    explicit ShutFolder(const QString& folder) : m_folder(folder)
    {
        m_shut = QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    ~ShutFolder() { open(); }
    ShutFolder(const ShutFolder&) = delete;
    ShutFolder& operator=(const ShutFolder&) = delete;
    bool shut() const { return m_shut; }
    bool open()
    {
        m_shut = false;
        return QFile::setPermissions(m_folder,
                                     QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

private:
    QString m_folder;
    bool m_shut = false;
};

// A question before a write over the data file at `path`, for the reason that `because` names: the
// safe answer, leaving the file as it is, is the default.
// At closing, the question also offers to close and leave the file as it is.
enum class Asked { AtSaveChanges, AtClose };
bool asksBeforeOverwriting(const Form1::Message& m, const QString& path, const QString& because, Asked when)
{
    const QMessageBox::StandardButtons buttons = when == Asked::AtClose
                                                     ? QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel
                                                     : QMessageBox::Save | QMessageBox::Cancel;
    return m.icon == QMessageBox::Warning && m.text.contains(path) && m.text.contains(because) && m.buttons == buttons
           && m.defaultButton == QMessageBox::Cancel
           && (when == Asked::AtSaveChanges
               || m.captions.value(QMessageBox::Discard) == QStringLiteral("Close Without Saving"));
}

// Puts a data file with three records, "kept0" to "kept2", in the fixture's data folder; returns its store.
sigil::Store putStoredRecords(const WindowFixture& f)
{
    sigil::Store stored = sigil::freshStore();
    addRecords(stored, 3, 10, QStringLiteral("kept"));
    f.writeDataFile(sigil::writeDataFile(stored));
    return stored;
}

// Types a name into the name box as a user does: everything in it selected, then the name typed over it.
void typeName(Form1& w, const QString& name)
{
    w.comboBox1->lineEdit()->setFocus();
    QTest::keyClick(w.comboBox1->lineEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(w.comboBox1->lineEdit(), name);
}
#endif

// ---------------------------------------------------------------------------------------------
// Hostile files at start-up

struct HostileFile {
    QByteArray bytes;
    bool refused = false; // true: not a data file, to be moved aside with a message
    QString code;         // otherwise: the first record's code as it must be read
    // How much its load may add to the peak memory of a build without AddressSanitizer. Any file
    // is held to 20 times its size and 200 MB more, which memory that grows with what the file
    // declares rather than with its size would pass.
    qint64 peakGrowth = 0; // 0: that bound
};

HostileFile billionLaughs()
{
    QByteArray dtd = "<!DOCTYPE NewDataSet [\n  <!ENTITY lol \"lol\">\n";
    for (int level = 1; level <= 9; ++level) {
        dtd += "  <!ENTITY lol" + QByteArray::number(level) + " \"";
        for (int i = 0; i < 10; ++i)
            dtd += level == 1 ? QByteArray("&lol;") : "&lol" + QByteArray::number(level - 1) + ";";
        dtd += "\">\n";
    }
    dtd += "]>\n";
    // The reference stays as it is written: nothing is ever expanded.
    return {fileWithRawCode("&lol9;", dtd), false, QStringLiteral("&lol9;")};
}

HostileFile externalEntity(const QString& secretPath)
{
    const QByteArray dtd =
        "<!DOCTYPE NewDataSet [\n  <!ENTITY xxe SYSTEM \"file://" + secretPath.toUtf8() + "\">\n]>\n";
    return {fileWithRawCode("&xxe;", dtd), false, QStringLiteral("&xxe;")};
}

HostileFile millionTables()
{
    QByteArray bytes;
    bytes.reserve(80 * 1000 * 1000);
    bytes += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<NewDataSet>\n  <xs:schema id=\"NewDataSet\" "
             "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns:msdata=\"urn:schemas-microsoft-com:xml-msdata\">\n"
             "    <xs:element name=\"NewDataSet\" msdata:IsDataSet=\"true\"><xs:complexType><xs:choice>\n";
    // Each declared as the writer declares a table without columns.
    for (int t = 0; t < 1000000; ++t) {
        bytes += "<xs:element name=\"t" + QByteArray::number(t)
                 + "\"><xs:complexType><xs:sequence /></xs:complexType></xs:element>\n";
    }
    bytes += "    </xs:choice></xs:complexType></xs:element>\n  </xs:schema>\n</NewDataSet>\n";
    // Refused before a single table is built: the load needs the file and the parse of it, about three
    // and a half times its size (310 MB for these 89 MB). Building the million tables and refusing
    // them after took 850 MB.
    return {bytes, true, {}, 4 * qint64(bytes.size()) + 64 * 1024 * 1024};
}

HostileFile millionColumns()
{
    // 20 MB that would ask for a million cells in each of its 4000 rows.
    QByteArray bytes = sigil::writeDataFile(sigil::freshStore());
    QByteArray columns;
    for (int c = 0; c < 1000000; ++c)
        columns += "<xs:element name=\"c" + QByteArray::number(c) + "\" />";
    bytes.insert(bytes.indexOf("<xs:element name=\"customized\">"),
                 "<xs:element name=\"wide\"><xs:complexType><xs:sequence>" + columns
                     + "</xs:sequence></xs:complexType></xs:element>\n");
    bytes.insert(bytes.lastIndexOf("</NewDataSet>"), QByteArray("<wide/>").repeated(4000));
    return {bytes, true, {}};
}

HostileFile hundredMegabyteValue()
{
    QByteArray code(100 * 1024 * 1024, 'v');
    for (qsizetype i = 0; i < code.size(); i += 997)
        code[i] = char('a' + i % 26);
    return {fileWithRawCode(code), false, QString::fromLatin1(code)};
}

HostileFile millionNestedElements()
{
    // Outside every row: the reader must skip it without walking it recursively.
    QByteArray bytes = fileWithRawCode("kept");
    QByteArray nest;
    nest.reserve(8 * 1000 * 1000);
    for (int i = 0; i < 1000000; ++i)
        nest += "<n>";
    for (int i = 0; i < 1000000; ++i)
        nest += "</n>";
    bytes.insert(bytes.lastIndexOf("</NewDataSet>"), nest);
    return {bytes, false, QStringLiteral("kept")};
}

HostileFile makeHostileFile(const QString& kind, const QString& folder)
{
    if (kind == QLatin1String("empty"))
        return {QByteArray(), true, {}};
    if (kind.startsWith(QLatin1String("truncated"))) {
        // A saved file with records, cut at a point before its last element closes.
        sigil::Store store = sigil::freshStore();
        addRecords(store, 40, 30, QStringLiteral("é"));
        const QByteArray whole = sigil::writeDataFile(store);
        const int seed = kind.section(QLatin1Char(' '), 1).toInt();
        const qsizetype cut = QRandomGenerator(uint(seed)).bounded(qint64(1), whole.lastIndexOf("</NewDataSet>"));
        return {whole.left(cut), true, {}};
    }
    if (kind == QLatin1String("declared UTF-8, Latin-1 bytes")) {
        QByteArray bytes = fileWithRawCode("caf\xE9");
        return {bytes, true, {}};
    }
    if (kind == QLatin1String("UTF-16 byte-order mark on UTF-8 bytes"))
        return {"\xFF\xFE" + fileWithRawCode("code"), true, {}};
    if (kind == QLatin1String("billion laughs"))
        return billionLaughs();
    if (kind == QLatin1String("external entity")) {
        const QString secret = folder + QStringLiteral("/../secret.txt");
        writeFile(secret, "SECRET-MARKER");
        return externalEntity(QFileInfo(secret).absoluteFilePath());
    }
    if (kind == QLatin1String("a million tables"))
        return millionTables();
    if (kind == QLatin1String("a million columns and empty rows"))
        return millionColumns();
    if (kind == QLatin1String("a 100 MB value"))
        return hundredMegabyteValue();
    if (kind == QLatin1String("a million nested elements"))
        return millionNestedElements();
    qFatal("unknown case %s", qPrintable(kind));
}

} // namespace

class FaultInjectionTest : public QObject {
    Q_OBJECT
private slots:
    // --- A disk that takes no more bytes -------------------------------------------------------

#ifndef Q_OS_WIN // Windows has neither a per-process file-size limit nor folder modes that stop an owner
    void fileSizeLimitKeepsTheOldFile_data()
    {
        // The limit is a share of the new file's size plus a number of bytes.
        QTest::addColumn<double>("share");
        QTest::addColumn<qint64>("extra");
        QTest::newRow("no byte may be written") << 0.0 << qint64(0);
        QTest::newRow("4 KiB") << 0.0 << qint64(4096);
        QTest::newRow("half the file") << 0.5 << qint64(0);
        QTest::newRow("one byte short") << 1.0 << qint64(-1);
        QTest::newRow("exactly the file: it fits") << 1.0 << qint64(0);
    }
    void fileSizeLimitKeepsTheOldFile()
    {
        QFETCH(double, share);
        QFETCH(qint64, extra);
        WindowFixture f;
        Form1& w = f.open();
        addRecords(w.defaults, 10, 20, QStringLiteral("old"));
        QVERIFY(w.savechanges());
        const QByteArray oldBytes = f.readDataFile();
        addRecords(w.defaults, 3000, 1000, QStringLiteral("new"));
        const QByteArray newBytes = sigil::writeDataFile(w.defaults);
        const qint64 limit = qint64(double(newBytes.size()) * share) + extra;
        const bool fits = limit >= newBytes.size();

        // A file-size limit makes every write past it fail with EFBIG, as a full disk fails with
        // ENOSPC: the same path through the program, without filling a real disk.
        const QJsonObject report = inChild([&] {
            const rlimit fileSize{rlim_t(limit), rlim_t(limit)};
            setrlimit(RLIMIT_FSIZE, &fileSize);
            signal(SIGXFSZ, SIG_IGN);
            const sigil::Store before = w.defaults;
            const bool saved = w.savechanges();
            const bool unchanged = w.defaults == before;
            const QStringList saveMessages = f.messages;
            f.answer = QMessageBox::Cancel; // asked whether to close anyway: no
            const bool closed = w.close();
            return QJsonObject{{"saved", saved},
                               {"unchanged", unchanged},
                               {"messages", toJson(saveMessages)},
                               {"closed", closed},
                               { "allMessages",
                                 toJson(f.messages) }};
        });
        QVERIFY(!report.isEmpty());
        const QJsonArray messages = report["messages"].toArray();
        QVERIFY(report["unchanged"].toBool());
        if (fits) {
            QVERIFY(report["saved"].toBool());
            QVERIFY(messages.isEmpty());
            QVERIFY(report["closed"].toBool());
            QVERIFY(f.readDataFile() == newBytes);
            return;
        }
        QVERIFY(!report["saved"].toBool());
        QCOMPARE(messages.size(), 1);
        const QString message = messages[0].toString();
        QVERIFY2(message.contains(f.dataFilePath()), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("too large")), qPrintable(message)); // the real reason
        // Closing after the failed save asked, and Cancel kept the window and its changes.
        QVERIFY(!report["closed"].toBool());
        // The save, then one question at closing that gives the reason.
        QCOMPARE(report["allMessages"].toArray().size(), 2);
        QVERIFY(report["allMessages"].toArray()[1].toString().contains(QStringLiteral("too large")));
        // Not one byte of the old file changed, and nothing was left beside it.
        QVERIFY(f.readDataFile() == oldBytes);
        QCOMPARE(filesIn(f.dataFolder()), QStringList{"svdefaults.xml"});
        // With room on the disk again, the same store saves whole.
        QVERIFY(w.savechanges());
        QVERIFY(f.readDataFile() == newBytes);
        qInfo("file-size limit %lld of %lld bytes: save refused, old file intact", limit, qint64(newBytes.size()));
    }

    // --- A folder the program may not write into ------------------------------------------------

    void readOnlyDataFolderKeepsTheOldFile()
    {
        WindowFixture f;
        Form1& w = f.open();
        addRecords(w.defaults, 5, 10, QStringLiteral("old"));
        QVERIFY(w.savechanges());
        const QByteArray oldBytes = f.readDataFile();
        addRecords(w.defaults, 5, 10, QStringLiteral("new"));

        // Root writes into any folder whatever its mode, so as root the save runs as the
        // unprivileged user "nobody" in a child, in a folder that user owns and may not write.
        const bool asRoot = geteuid() == 0;
        const std::optional<User> nobody = asRoot ? nobodyUser() : std::nullopt;
        if (asRoot)
            QCOMPARE(handToNobody(f.dataFolder()), QString());
        QVERIFY(QFile::setPermissions(f.dataFolder(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));

        const QJsonObject report = inChild([&] {
            if (asRoot && !becomeUser(*nobody))
                return QJsonObject{{ "dropped", false }};
            const sigil::Store before = w.defaults;
            const bool saved = w.savechanges();
            const QStringList saveMessages = f.messages;
            f.answer = QMessageBox::Cancel;
            const bool closed = w.close();
            return QJsonObject{{"dropped", true},
                               {"saved", saved},
                               {"unchanged", w.defaults == before},
                               {"messages", toJson(saveMessages)},
                               { "closed",
                                 closed }};
        });
        QVERIFY(QFile::setPermissions(f.dataFolder(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        QVERIFY(!report.isEmpty());
        QVERIFY(report["dropped"].toBool());
        QVERIFY(!report["saved"].toBool());
        QVERIFY(report["unchanged"].toBool());
        QCOMPARE(report["messages"].toArray().size(), 1);
        QVERIFY(report["messages"].toArray()[0].toString().contains(f.dataFilePath()));
        QVERIFY(!report["closed"].toBool());
        QVERIFY(f.readDataFile() == oldBytes);
        QCOMPARE(filesIn(f.dataFolder()), QStringList{"svdefaults.xml"});
    }

    // A data file the program cannot look at is not a removed one: it may hold another writer's
    // records, so Save Changes and closing ask before writing over it, and writing nothing leaves it.
    void unexaminableDataFileIsAskedAbout_data()
    {
        QTest::addColumn<bool>("folderShut"); // true: the folder may not be searched; false: the file
                                              // was replaced by one this user may not read
        QTest::newRow("folder made unreadable") << true;
        QTest::newRow("file replaced by an unreadable one") << false;
    }
    void unexaminableDataFileIsAskedAbout()
    {
        QFETCH(bool, folderShut);
        WindowFixture f;
        Form1& w = f.open();
        addRecords(w.defaults, 3, 10, QStringLiteral("old"));
        QVERIFY(w.savechanges());
        addRecords(w.defaults, 3, 10, QStringLiteral("new"));

        const bool asRoot = geteuid() == 0;
        const std::optional<User> nobody = asRoot ? nobodyUser() : std::nullopt;
        if (asRoot)
            QCOMPARE(handToNobody(f.dataFolder()), QString());
        const QByteArray theirBytes = sigil::writeDataFile(sigil::freshStore());
        const QByteArray onDisk = folderShut ? f.readDataFile() : theirBytes;
        if (!folderShut) {
            // Another user's copy put in place, which this user may not read.
            const QString theirs = f.dataFolder() + QStringLiteral("/theirs.tmp");
            writeFile(theirs, theirBytes);
            QVERIFY(QFile::setPermissions(theirs, QFileDevice::Permissions()));
            QVERIFY(::rename(QFile::encodeName(theirs).constData(), QFile::encodeName(f.dataFilePath()).constData())
                    == 0);
        } else {
            QVERIFY(QFile::setPermissions(f.dataFolder(), QFileDevice::Permissions()));
        }

        const QJsonObject report = inChild([&] {
            if (asRoot && !becomeUser(*nobody))
                return QJsonObject{{ "dropped", false }};
            f.answer = QMessageBox::Cancel;
            w.button3->click(); // Save Changes
            const QStringList saveMessages = f.messages;
            f.messages.clear();
            const bool closed = w.close();
            return QJsonObject{{"dropped", true},
                               {"saveMessages", toJson(saveMessages)},
                               {"closeMessages", toJson(f.messages)},
                               { "closed",
                                 closed }};
        });
        QVERIFY(QFile::setPermissions(f.dataFolder(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        QVERIFY(!report.isEmpty());
        QVERIFY(report["dropped"].toBool());
        const QString unknown = QStringLiteral("could not be looked at");
        for (const char* moment : {"saveMessages", "closeMessages"}) {
            const QJsonArray messages = report[QLatin1String(moment)].toArray();
            QCOMPARE(messages.size(), 1);
            const QString text = messages[0].toString();
            QVERIFY2(text.contains(f.dataFilePath()) && text.contains(unknown), qPrintable(text));
        }
        QVERIFY(!report["closed"].toBool());
        if (!folderShut) {
            // Still the unreadable file that was put there: a file written in its place would have
            // the program's own mode (the "User" bits say what this user may do, not the mode).
            const QFileDevice::Permissions forThisUser =
                QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
            QCOMPARE(QFileInfo(f.dataFilePath()).permissions() & ~forThisUser, QFileDevice::Permissions());
            // This user may read it again, to compare its bytes.
            QVERIFY(QFile::setPermissions(f.dataFilePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        }
        QVERIFY(f.readDataFile() == onDisk);
        QCOMPARE(filesIn(f.dataFolder()), QStringList{"svdefaults.xml"});
    }

    // A data file that cannot be looked at when the window starts may hold every record the user has:
    // the window says so and starts empty, and no write replaces the file unasked, while it still
    // cannot be looked at or once it can; Discard Changes then brings its records.
    void dataFileNotLookedAtAtStartUpIsNeverOverwrittenUnasked_data()
    {
        QTest::addColumn<bool>("openedAgain");      // the folder can be searched again before the close
        QTest::addColumn<bool>("closeLeavingFile"); // the second close is answered Close Without Saving
        QTest::newRow("folder still shut at the close") << false << false;
        QTest::newRow("folder still shut at the close, closed without saving") << false << true;
        QTest::newRow("folder opened again before the close") << true << false;
        QTest::newRow("folder opened again before the close, closed without saving") << true << true;
    }
    void dataFileNotLookedAtAtStartUpIsNeverOverwrittenUnasked()
    {
        QFETCH(bool, openedAgain);
        QFETCH(bool, closeLeavingFile);
        WindowFixture f;
        const sigil::Store stored = putStoredRecords(f);
        const QByteArray storedBytes = f.readDataFile();
        REST_OF_TEST_AS_NOBODY(f.dataFolder());
        const QString path = f.dataFilePath();
        ShutFolder folder(f.dataFolder());
        QVERIFY(folder.shut());
        QVERIFY(sigil::lookUp(path).found == sigil::PathStamp::Found::Unknown);

        // Told at start-up; the window is empty and works.
        Form1& w = f.open();
        QCOMPARE(f.asked.size(), 1);
        const Form1::Message& told = f.asked[0];
        QCOMPARE(told.icon, QMessageBox::Warning);
        for (const char* part : {"could not be looked at", "starts with no records", "ask before it writes over"})
            QVERIFY2(told.text.contains(path) && told.text.contains(QLatin1String(part)), qPrintable(told.text));
        QCOMPARE(w.defaults.table("programs")->rowCount(), 0);
        typeName(w, QStringLiteral("typed"));
        typeInto(w.textBox1, QStringLiteral("typed code"));
        QTest::mouseClick(w.button1, Qt::LeftButton);
        QCOMPARE(w.defaults.table("programs")->rowCount(), 1);
        QCOMPARE(w.label1->text(), Form1::getMd5Hash(QStringLiteral("typed code")));

        // Save Changes asks; Don't Save leaves the file as it was, byte for byte.
        const QString notSeenSinceStart = QStringLiteral("neither when this window started nor now");
        f.answer = QMessageBox::Cancel;
        QTest::mouseClick(w.button3, Qt::LeftButton);
        QCOMPARE(f.asked.size(), 2);
        QVERIFY2(asksBeforeOverwriting(f.asked[1], path, notSeenSinceStart, Asked::AtSaveChanges),
                 qPrintable(f.asked[1].text));
        if (openedAgain)
            QVERIFY(folder.open());

        // Closing asks too, for the reason that holds now; the default answer keeps the window open.
        QVERIFY(!f.close());
        QVERIFY(w.isVisible());
        QCOMPARE(f.asked.size(), 3);
        const Form1::Message& atClose = f.asked[2];
        const QString because = openedAgain ? QStringLiteral("so this window has not read it") : notSeenSinceStart;
        QVERIFY2(asksBeforeOverwriting(atClose, path, because, Asked::AtClose), qPrintable(atClose.text));
        QVERIFY2(!atClose.text.contains(QStringLiteral("has been created")), qPrintable(atClose.text));
        QCOMPARE(atClose.captions.value(QMessageBox::Cancel), QStringLiteral("Keep Window Open"));
        // Discard Changes can load the file only once it can be looked at, and the question says so.
        const QString discardLoads = openedAgain ? QStringLiteral("Discard Changes then loads its records")
                                                 : QStringLiteral("once the file can be looked at again, Discard "
                                                                  "Changes loads its records");
        QVERIFY2(atClose.text.contains(discardLoads), qPrintable(atClose.text));
        if (closeLeavingFile) {
            // The way out that writes nothing: the window closes, and the file is what it was.
            f.answer = QMessageBox::Discard;
            QVERIFY(f.close());
            QVERIFY(!w.isVisible());
            QCOMPARE(f.asked.size(), 4);
            QVERIFY2(asksBeforeOverwriting(f.asked[3], path, because, Asked::AtClose), qPrintable(f.asked[3].text));
        }
        QVERIFY(folder.open());
        QVERIFY(f.readDataFile() == storedBytes);
        QCOMPARE(filesIn(f.dataFolder()), QStringList{"svdefaults.xml"});
        if (!openedAgain || closeLeavingFile)
            return;

        // Discard Changes loads the stored records: a stored name typed in brings its record back.
        QTest::mouseClick(w.button2, Qt::LeftButton);
        QCOMPARE(f.asked.size(), 3);
        typeName(w, QStringLiteral("kept1"));
        QCOMPARE(w.textBox1->text(), stored.table("programs")->text(1, 1));
        QCOMPARE(w.label1->text(), QStringLiteral("md5-kept1"));
        // What the window holds now is what the file holds: closing asks nothing and writes it back.
        QVERIFY(f.close());
        QCOMPARE(f.asked.size(), 3);
        QVERIFY(parse(f.readDataFile()) == parse(storedBytes));
    }

    // A window that started without a data file, whose folder can then not be looked into, cannot
    // tell whether another copy has written one since: Save Changes and closing ask.
    void folderShutAfterAStartWithoutAFileAsks()
    {
        WindowFixture f;
        REST_OF_TEST_AS_NOBODY(f.dataFolder());
        Form1& w = f.open();
        QVERIFY(f.asked.isEmpty());
        typeName(w, QStringLiteral("mine"));
        QTest::mouseClick(w.button1, Qt::LeftButton);
        ShutFolder folder(f.dataFolder());
        QVERIFY(folder.shut());

        f.answer = QMessageBox::Cancel;
        QTest::mouseClick(w.button3, Qt::LeftButton);
        QVERIFY(!f.close());
        QVERIFY(w.isVisible());
        QCOMPARE(f.asked.size(), 2);
        for (const Form1::Message& question : f.asked) {
            // The window never read a file there: the question says what it found, not what it read.
            const Asked when = &question == &f.asked[0] ? Asked::AtSaveChanges : Asked::AtClose;
            QVERIFY2(asksBeforeOverwriting(question, f.dataFilePath(), QStringLiteral("could not be looked at"), when)
                         && question.text.contains(QStringLiteral("since this window found none there"))
                         && !question.text.contains(QStringLiteral("read or saved")),
                     qPrintable(question.text));
        }
        QVERIFY(folder.open());
        QCOMPARE(filesIn(f.dataFolder()), QStringList());
        // Once the folder can be looked into and holds no file, there is nothing to ask about.
        QVERIFY(f.close());
        QCOMPARE(f.asked.size(), 2);
        QVERIFY(parse(f.readDataFile()) == w.defaults);
    }

    // Discard Changes while the data file cannot be looked at: the window keeps its records and says why.
    void discardWhileTheDataFileIsNotLookedAtKeepsTheRecords()
    {
        WindowFixture f;
        const sigil::Store stored = putStoredRecords(f);
        const QByteArray storedBytes = f.readDataFile();
        REST_OF_TEST_AS_NOBODY(f.dataFolder());
        Form1& w = f.open();
        QVERIFY(f.asked.isEmpty());
        const sigil::Store shown = w.defaults;
        ShutFolder folder(f.dataFolder());
        QVERIFY(folder.shut());

        QTest::mouseClick(w.button2, Qt::LeftButton);
        QCOMPARE(f.asked.size(), 1);
        QCOMPARE(f.asked[0].icon, QMessageBox::Warning);
        const QString message = f.asked[0].text;
        QVERIFY2(message.contains(f.dataFilePath()) && message.contains(QStringLiteral("could not be looked at"))
                     && message.contains(QStringLiteral("Nothing was discarded")),
                 qPrintable(message));
        QVERIFY(w.defaults == shown);
        typeName(w, QStringLiteral("kept2"));
        QCOMPARE(w.textBox1->text(), stored.table("programs")->text(2, 1));
        QCOMPARE(w.label1->text(), QStringLiteral("md5-kept2"));
        QVERIFY(folder.open());
        QVERIFY(f.readDataFile() == storedBytes);
    }

#endif

    // --- The file or its folder changes under the running program -----------------------------

    void dataFolderRemovedWhileRunningIsMadeAgain()
    {
        WindowFixture f;
        Form1& w = f.open();
        addRecords(w.defaults, 3, 10, QStringLiteral("a"));
        QVERIFY(w.savechanges());
        QVERIFY(QDir(f.dataFolder()).removeRecursively());
        addRecords(w.defaults, 3, 10, QStringLiteral("b"));
        QVERIFY(w.savechanges());
        QVERIFY(f.messages.isEmpty());
        QVERIFY(f.readDataFile() == sigil::writeDataFile(w.defaults));
#ifndef Q_OS_WIN // Qt reads no owner-only access list on Windows; the folder inherits the profile's
        QCOMPARE(QFileInfo(f.dataFolder()).permissions() & 0x0777,
                 QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
#endif
    }

    void dataFileTurnedIntoAFolderIsNotReplaced()
    {
        WindowFixture f;
        Form1& w = f.open();
        addRecords(w.defaults, 3, 10, QStringLiteral("a"));
        QVERIFY(w.savechanges());
        // Another program puts a folder, with a file of its own, where the data file was.
        QVERIFY(QFile::remove(f.dataFilePath()));
        QVERIFY(QDir().mkpath(f.dataFilePath()));
        writeFile(f.dataFilePath() + QStringLiteral("/theirs"), "their bytes");
        const sigil::Store before = w.defaults;

        QVERIFY(!w.savechanges());
        QCOMPARE(f.messages.size(), 1);
        QVERIFY(f.messages[0].contains(f.dataFilePath()));
        QVERIFY(w.defaults == before);
        QVERIFY(QFileInfo(f.dataFilePath()).isDir());
        QCOMPARE(readFile(f.dataFilePath() + QStringLiteral("/theirs")), QByteArray("their bytes"));
        f.answer = QMessageBox::Cancel;
        QVERIFY(!f.close());
        QVERIFY(w.isVisible());

        // Once the folder is gone, the same store is saved whole.
        QVERIFY(QDir(f.dataFilePath()).removeRecursively());
        QVERIFY(w.savechanges());
        QVERIFY(f.readDataFile() == sigil::writeDataFile(before));
    }

    void twoWritersLastOneWinsWhole()
    {
        // Two copies of the program on one data file: each save replaces the whole file with one
        // copy's store, never a mix of both.
        WindowFixture f;
        Form1& first = f.open();
        addRecords(first.defaults, 200, 50, QStringLiteral("first"));
        QVERIFY(first.savechanges());
        Form1 second;
        second.show();
        QCOMPARE(second.defaults.table("programs")->rowCount(), 200);
        addRecords(second.defaults, 200, 50, QStringLiteral("second"));
        QVERIFY(second.savechanges());
        QVERIFY(f.readDataFile() == sigil::writeDataFile(second.defaults));

        addRecords(first.defaults, 1, 50, QStringLiteral("later"));
        QVERIFY(first.savechanges()); // the last writer wins
        QVERIFY(f.readDataFile() == sigil::writeDataFile(first.defaults));

        // A third program rewrites the file in place; the window's next save still replaces it whole.
        writeFile(f.dataFilePath(), sigil::writeDataFile(second.defaults));
        first.button2->click(); // Discard Changes reads what is there now
        QCOMPARE(first.defaults.table("programs")->rowCount(), 400);
        QVERIFY(first.savechanges());
        QVERIFY(f.readDataFile() == sigil::writeDataFile(second.defaults));
        QVERIFY(f.messages.isEmpty());
        f.answer = QMessageBox::Discard;
        second.close();
    }

#ifndef Q_OS_WIN // the kill falls in a forked child's save, and Windows cannot fork
    // --- Killed in the middle of a save ---------------------------------------------------------

    void killDuringSaveLeavesTheOldOrTheNewFileWhole()
    {
        WindowFixture f;
        Form1& w = f.open();
        addRecords(w.defaults, 100, 100, QStringLiteral("old"));
        QVERIFY(w.savechanges());
        const QByteArray oldBytes = f.readDataFile();
        addRecords(w.defaults, 4000, 1500, QStringLiteral("new"));
        const QByteArray newBytes = sigil::writeDataFile(w.defaults);
        // Either file, whole, is a store of its own: finding one of them proves nothing was mixed.
        QVERIFY(parse(oldBytes).has_value() && parse(newBytes) == w.defaults && parse(oldBytes) != parse(newBytes));

        // One save's time in a child, as the rounds below run it (a fresh child first copies the
        // pages it touches), so that the kills fall before, during and after the rename.
        qint64 saveMicros = 0;
        {
            const QString dataFolder = w.MyPath2->text();
            QTemporaryDir scratch;
            w.MyPath2->setText(scratch.path() + QLatin1Char('/'));
            QElapsedTimer timer;
            timer.start();
            QVERIFY(inChild([&] { return QJsonObject{{ "saved", w.savechanges() }}; })["saved"].toBool());
            saveMicros = std::max<qint64>(timer.nsecsElapsed() / 1000, 1000);
            w.MyPath2->setText(dataFolder);
        }

        QRandomGenerator random(20261214);
        const int rounds = 48;
        int killed = 0;
        int oldSeen = 0;
        int newSeen = 0;
        for (int round = 0; round < rounds; ++round) {
            // Every round starts from the old file, so every kill can land in the one save.
            writeFile(f.dataFilePath() + QStringLiteral(".next"), oldBytes);
            QVERIFY(QFile::remove(f.dataFilePath()));
            QVERIFY(QFile::rename(f.dataFilePath() + QStringLiteral(".next"), f.dataFilePath()));
            const pid_t child = fork();
            QVERIFY(child >= 0);
            if (child == 0)
                _exit(w.savechanges() ? 0 : 1);
            usleep(useconds_t(random.bounded(qint64(0), saveMicros * 5 / 4)));
            kill(child, SIGKILL);
            int status = 0;
            QCOMPARE(waitpid(child, &status, 0), child);
            if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
                ++killed;
            else
                QCOMPARE(WEXITSTATUS(status), 0); // the save finished first, and it succeeded

            const QByteArray bytes = f.readDataFile();
            const bool isOld = bytes == oldBytes;
            const bool isNew = bytes == newBytes;
            QVERIFY2(isOld || isNew, qPrintable(QStringLiteral("round %1: %2 bytes on disk, neither the old "
                                                               "%3 nor the new %4")
                                                    .arg(round)
                                                    .arg(bytes.size())
                                                    .arg(oldBytes.size())
                                                    .arg(newBytes.size())));
            (isOld ? oldSeen : newSeen)++;
        }
        // What a killed save may leave behind is never taken for the data file; it is counted.
        QStringList debris = filesIn(f.dataFolder());
        debris.removeAll(QStringLiteral("svdefaults.xml"));
        QVERIFY(killed > 0);
        qInfo("kills: %d of %d rounds killed a save; the file was whole every time: %d old, %d new "
              "(one save: %lld us; %lld files left beside it)",
              killed, rounds, oldSeen, newSeen, saveMicros, qint64(debris.size()));
    }

#endif

    // --- Hostile files at start-up --------------------------------------------------------------

    void hostileFileAtStartUp_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char* kind :
             {"empty", "truncated 1", "truncated 2", "truncated 3", "truncated 4", "truncated 5", "truncated 6",
              "declared UTF-8, Latin-1 bytes", "UTF-16 byte-order mark on UTF-8 bytes", "billion laughs",
              "external entity", "a million tables", "a million columns and empty rows", "a 100 MB value",
              "a million nested elements"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }
    void hostileFileAtStartUp()
    {
        QFETCH(QString, kind);
        WindowFixture f;
        Form1& w = f.open(); // no data file yet: the load below is the one under test
        const HostileFile file = makeHostileFile(kind, f.dataFolder());
        f.writeDataFile(file.bytes);

        // Loaded in a child, so that its peak memory is its own. How long the load takes is measured
        // by the benchmarks (bench/bench_window.cpp, hostile/million-tables), not here.
        const QJsonObject report = inChild([&] {
            const qint64 before = peakResidentBytes();
            w.readdefaults();
            const qint64 growth = peakResidentBytes() - before;
            const sigil::Table* programs = w.defaults.table(QStringLiteral("programs"));
            const bool shaped = programs && programs->columnCount() == 9 && w.defaults.table("customized");
            const int rows = programs ? programs->rowCount() : -1;
            const bool codeRead = shaped && rows == 1 && programs->text(0, 1) == file.code;
            // The window goes on working: a name and a text typed, OK clicked, and the new record is
            // filed with its digests, beside whatever the file held.
            const QString text = QStringLiteral("typed after the load");
            QTest::keyClicks(w.comboBox1, QStringLiteral("after the load"));
            QTest::keyClicks(w.textBox1, text);
            QTest::mouseClick(w.button1, Qt::LeftButton);
            programs = w.defaults.table(QStringLiteral("programs"));
            const bool filed = programs && programs->rowCount() == rows + 1
                               && programs->text(rows, 0) == QStringLiteral("after the load")
                               && programs->text(rows, 1) == text && w.label1->text() == Form1::getMd5Hash(text);
            return QJsonObject{{"growth", growth}, {"messages", toJson(f.messages)}, {"shaped", shaped},
                               {"rows", rows},     {"codeRead", codeRead},           {"filed", filed}};
        });
        QVERIFY(!report.isEmpty());
        const qint64 growth = qint64(report["growth"].toDouble());
        const qint64 bound =
            (file.peakGrowth > 0 ? file.peakGrowth : 20 * qint64(file.bytes.size()) + 200 * 1024 * 1024)
            * kSanitizerGrowthPercent / 100;
        QVERIFY2(growth < bound, qPrintable(QStringLiteral("%1 bytes, more than %2").arg(growth).arg(bound)));
        QVERIFY(report["shaped"].toBool()); // the window can go on working either way
        QVERIFY(report["filed"].toBool());  // and it does

        const QJsonArray messages = report["messages"].toArray();
        if (file.refused) {
            QCOMPARE(messages.size(), 1);
            const QString message = messages[0].toString();
            QVERIFY2(message.contains(f.dataFilePath()), qPrintable(message));
            QCOMPARE(report["rows"].toInt(), 0);
            // The bytes are kept, all of them, under the name the message gives.
            const QStringList files = filesIn(f.dataFolder());
            QCOMPARE(files.size(), 1);
            QVERIFY(files[0].startsWith(QStringLiteral("svdefaults.xml.unreadable-")));
            QVERIFY2(message.contains(f.dataFolder() + QDir::separator() + files[0]), qPrintable(message));
            QVERIFY(readFile(f.dataFolder() + QDir::separator() + files[0]) == file.bytes);
        } else {
            QVERIFY2(messages.isEmpty(), qPrintable(messages[0].toString()));
            QVERIFY(report["codeRead"].toBool());
            QVERIFY(f.readDataFile() == file.bytes); // reading changes nothing on disk
        }
        qInfo("%s: %lld bytes, peak memory grew by %lld MB", qPrintable(kind), qint64(file.bytes.size()),
              growth / (1024 * 1024));
    }

    void oddNamesInAFileFromElsewhere_data()
    {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<bool>("refused");
        // A data set name that is no XML name cannot name the document element of the next save:
        // the store keeps the document element's own name instead.
        QTest::newRow("data set name") << QByteArray("<xs:element name=\"NewDataSet\" msdata:IsDataSet")
                                       << QByteArray("<xs:element name=\"New Data&lt;Set\" msdata:IsDataSet") << false;
        // A column of such a name becomes an element name as soon as a record fills it, and the
        // file saved then would not read again; so no table or column may have one, and the file
        // is not taken for one of ours.
        QTest::newRow("column name") << QByteArray("<xs:element name=\"Code\"")
                                     << QByteArray("<xs:element name=\"Co de\"") << true;
        QTest::newRow("table name") << QByteArray("<xs:element name=\"customized\">")
                                    << QByteArray("<xs:element name=\"1customized\">") << true;
    }
    void oddNamesInAFileFromElsewhere()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(bool, refused);
        WindowFixture f;
        QByteArray bytes = fileWithRawCode("code");
        QVERIFY(bytes.contains(from));
        bytes.replace(from, to);
        f.writeDataFile(bytes);
        Form1& w = f.open();
        QCOMPARE(f.messages.size(), refused ? 1 : 0);
        QCOMPARE(w.defaults.table("programs")->rowCount(), refused ? 0 : 1);
        QVERIFY(f.close());
        // Whatever was read, the file saved on closing reads again at the next start.
        Form1& again = f.open();
        QCOMPARE(f.messages.size(), refused ? 1 : 0);
        QCOMPARE(again.defaults.table("programs")->rowCount(), refused ? 0 : 1);
        QCOMPARE(again.defaults.name, QStringLiteral("NewDataSet"));
    }

    // --- Hostile texts typed into the window ----------------------------------------------------

    void hostileTextsComeBackExactly_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("codes");
        QString controls;
        for (char16_t c = 0; c < 0x20; ++c)
            controls += QChar(c);
        controls += QChar(0x7F) + QString(QChar(0x85)) + QChar(0x2028) + QChar(0xFFFE) + QChar(0xFFFF) + QChar(0xFEFF);
        QTest::newRow("control characters")
            << QStringList{QStringLiteral("ctl\x01\x7F") + QChar(0x9F)} << QStringList{controls + controls};
        QTest::newRow("lone surrogates") << QStringList{QStringLiteral("lone") + QChar(0xD800)}
                                         << QStringList{QStringLiteral("a") + QChar(0xDC00) + QStringLiteral("b")
                                                        + QChar(0xD83D) + QChar(0xD83D) + QChar(0xDE00)
                                                        + QChar(0xDBFF)};
        QString big;
        big.reserve(10 * 1024 * 1024);
        while (big.size() < 10 * 1024 * 1024)
            big += QStringLiteral("line %1: äöü € 😀 <&> \t\r\n").arg(big.size());
        QTest::newRow("10 MB text") << QStringList{QStringLiteral("big")} << QStringList{big};
        QTest::newRow("names that differ only in normalisation")
            << QStringList{QStringLiteral("caf") + QChar(0xE9), QStringLiteral("cafe") + QChar(0x301)}
            << QStringList{QStringLiteral("precomposed"), QStringLiteral("combining")};
        QTest::newRow("markup") << QStringList{QStringLiteral("<b>&amp;\"'")}
                                << QStringList{QStringLiteral("]]><!-- &lt; --><![CDATA[x]]>&#0;")};
    }
    void hostileTextsComeBackExactly()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, codes);
        WindowFixture f;
        Form1& w = f.open();
        QStringList md5s;
        for (qsizetype i = 0; i < names.size(); ++i) {
            w.comboBox1->setText(names[i]);
            w.textBox1->setText(codes[i]);
            w.button1->click();
            md5s.append(w.label1->text());
            const sigil::Table* programs = w.defaults.table("programs");
            QCOMPARE(programs->rowCount(), i + 1);
            QVERIFY(programs->text(int(i), 0) == names[i]); // the boxes hand the texts over exactly
            QVERIFY(programs->text(int(i), 1) == codes[i]);
        }
        w.button3->click();
        QVERIFY(f.messages.isEmpty());

        // At the next start every record is found under its name and shows its text; what UTF-8
        // cannot hold at all, a lone surrogate, comes back as U+FFFD, as the writer documents.
        Form1& again = f.open();
        QVERIFY(f.messages.isEmpty());
        QCOMPARE(again.comboBox1->count(), names.size() + 1); // and the blank entry
        for (qsizetype i = 0; i < names.size(); ++i) {
            again.comboBox1->setText(withLoneSurrogatesReplaced(names[i]));
            QVERIFY2(again.textBox1->text() == withLoneSurrogatesReplaced(codes[i]), qPrintable(names[i]));
            QCOMPARE(again.label1->text(), md5s[i]);
        }
    }

    // --- One scripted session under LeakSanitizer -----------------------------------------------

    void scriptedSessionLeavesNoLeak()
    {
        // Typing, OK, the recipe editor, Save Changes and closing, as a user does them. In a build
        // with AddressSanitizer, LeakSanitizer then looks for memory that nothing points to any
        // more; its suppressions cover system libraries only.
        {
            WindowFixture f;
            Form1& w = f.open();
            QTest::keyClicks(w.comboBox1->lineEdit(), QStringLiteral("Mail"));
            QTest::keyClicks(w.textBox1, QStringLiteral("my code"));
            QTest::mouseClick(w.button1, Qt::LeftButton);
            w.menuItem8->trigger();
            w.listBox1->setCurrentRow(2); // SHA256
            QTest::mouseClick(w.button16, Qt::LeftButton);
            QTest::mouseClick(w.button18, Qt::LeftButton);
            QTest::mouseClick(w.button3, Qt::LeftButton);
            QVERIFY(f.close());
            const std::optional<sigil::Store> saved = parse(f.readDataFile());
            QVERIFY(saved.has_value());
            QCOMPARE(saved->table("programs")->text(0, 0), QStringLiteral("Mail"));
            QCOMPARE(saved->table("programs")->text(0, 1), QStringLiteral("my code"));
            QCOMPARE(saved->table("customized")->text(0, 0), QStringLiteral("SHA256"));
            QVERIFY(f.messages.isEmpty());
        }
#ifdef SIGIL_ASAN
        QCOMPARE(__lsan_do_recoverable_leak_check(), 0);
#endif
    }
};

QTEST_MAIN(FaultInjectionTest)
#include "test_fault_injection.moc"
