#include "store/data_file_io.h"

#include "store/schema.h"
#include "store/upgrade.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace sigil {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("DataFile", text); }

// Creates the missing folders of `folder`, each readable by its owner only, as the XDG base-directory
// rules ask of a configuration folder that is not there yet.
bool makeOwnerOnlyFolder(const QString& folder)
{
    QString path = QDir::cleanPath(QDir(folder).absolutePath());
    QStringList missing;
    while (!QFileInfo(path).isDir()) {
        missing.prepend(path);
        const QString parent = QFileInfo(path).path();
        if (parent == path)
            break;
        path = parent;
    }
    for (const QString& create : missing) {
        if (!QDir().mkdir(create, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)
            && !QFileInfo(create).isDir())
            return false;
    }
    return true;
}

} // namespace

DataFileFound findDataFile(const QString& path)
{
    switch (lookUp(path).found) {
    case PathStamp::Found::File: return DataFileFound::Present;
    case PathStamp::Found::Unknown: return DataFileFound::Unknown;
    case PathStamp::Found::Nothing: break;
    }
    return QFileInfo(path).isDir() ? DataFileFound::Present : DataFileFound::Absent;
}

LoadedFile loadDataFile(const QString& path, Store store, ReadMode mode, const ShapeCheck& shape)
{
    SnapshotRead read = readWithSnapshot(path);
    LoadedFile loaded{std::move(store), read.snapshot, read.error};
    // Handed over, not copied: the reader parses the bytes in place and the store keeps them.
    if (loaded.ok())
        loaded.error = readDataFile(std::move(read.bytes), loaded.store, mode, shape).error;
    return loaded;
}

QString shapeProblem(const Store& store)
{
    const Table* programs = store.table(kProgramsTable);
    if (!programs)
        return tr("it holds no table of programs");
    if (programs->columnCount() < kProgramColumnCount)
        return tr("its table of programs has %1 columns instead of %2")
            .arg(programs->columnCount())
            .arg(kProgramColumnCount);
    const Table* recipe = store.table(kRecipeTable);
    if (!recipe || recipe->columnCount() < 1)
        return tr("its custom hash recipe has no column");
    return {};
}

ShapeCheck usableShape()
{
    // The upgrade and shapeProblem look at these two tables and no other.
    return {{kProgramsTable, kRecipeTable}, [](Store declared) {
                upgradeStore(declared);
                return shapeProblem(declared);
            }};
}

QString moveAside(const QString& path)
{
    const QString keptAs = path + QStringLiteral(".unreadable-")
                           + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    return QFile::rename(path, keptAs) ? keptAs : QString();
}

SavedFile saveDataFile(const Store& store, const QString& path, const std::function<void()>& afterPutInPlace)
{
    const QString folder = QFileInfo(path).path();
    if (!makeOwnerOnlyFolder(folder))
        return {{}, tr("the folder %1 could not be created").arg(QDir::toNativeSeparators(folder) + QDir::separator())};

    const bool isNew = !QFileInfo::exists(path);
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return {{}, file.errorString()};
    // The file holds the user's codes: a new one is for its owner's eyes only.
    if (isNew)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The bytes are digested on their way out, for the next write to tell whether the file changed.
    DigestingWriter out(file);
    if (!writeDataFile(store, out)) {
        // A write that stops part-way (a full disk, a file-size limit) leaves the device without a
        // reason; the next one is refused outright, and that records why. The file is dropped anyway.
        if (file.error() == QFileDevice::NoError) {
            file.write("\n", 1);
            file.flush();
        }
        const QString reason =
            file.error() == QFileDevice::NoError ? tr("not all of it could be written") : file.errorString();
        file.cancelWriting();
        return {{}, reason};
    }
    // Stamped once every byte has reached it: putting it in place writes nothing more, and closing it
    // leaves the stamp as it is.
    file.flush();
    const std::optional<FileStamp> written = stampOfOwnWrite(file);
    if (!file.commit())
        return {{}, file.errorString()};
    if (afterPutInPlace)
        afterPutInPlace();
    return {FileSnapshot::afterWrite(out.digest(), written, path), {}};
}

} // namespace sigil
