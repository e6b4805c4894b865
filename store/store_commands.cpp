#include "app/form1.h"

#include "store/data_file.h"
#include "store/file_snapshot.h"
#include "store/schema.h"
#include "store/upgrade.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

using sigil::kProgramsTable;
using sigil::kRecipeTable;

namespace {

sigil::Store freshStore()
{
    sigil::Store store;
    store.addTable(kProgramsTable, {QStringLiteral("Program"), QStringLiteral("Code"), QStringLiteral("MD5"),
                                    QStringLiteral("TwoMD5"), QStringLiteral("SHA1"), QStringLiteral("SHA256"),
                                    QStringLiteral("SHA384"), QStringLiteral("SHA512"), QStringLiteral("MXH")});
    store.addTable(kRecipeTable, {QStringLiteral("Hash")});
    return store;
}

// Everything after start-up reads the two tables by column position.
QString shapeProblem(const sigil::Store& store)
{
    const sigil::Table* programs = store.table(kProgramsTable);
    if (!programs)
        return QObject::tr("it holds no table of programs");
    if (programs->columnCount() < 9)
        return QObject::tr("its table of programs has %1 columns instead of 9").arg(programs->columnCount());
    const sigil::Table* recipe = store.table(kRecipeTable);
    if (!recipe || recipe->columnCount() < 1)
        return QObject::tr("its custom hash recipe has no column");
    return {};
}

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

QString Form1::dataFilePath() const
{
    return MyPath2->text() + QStringLiteral("svdefaults.xml");
}

void Form1::createdefaultfile()
{
    defaults = freshStore();
}

void Form1::readdefaults()
{
    const QString path = dataFilePath();
    sigil::SnapshotRead read = sigil::readWithSnapshot(path);
    QString problem = read.error;
    sigil::Store loaded;
    if (problem.isEmpty()) {
        // Handed over, not copied: the reader parses the bytes in place and the store keeps them.
        const sigil::ReadResult result =
            sigil::readDataFile(std::move(read.bytes), loaded, sigil::ReadMode::StartUp);
        problem = result.error;
    }
    if (problem.isEmpty()) {
        defaults = std::move(loaded);
        upgradeold();
        problem = shapeProblem(defaults);
    }
    if (problem.isEmpty()) {
        m_dataFileSnapshot = read.snapshot;
        setupcombo();
        return;
    }

    // The file is kept out of the way, under a name of its own, so that no later save replaces it.
    const QString keptAs = path + QStringLiteral(".unreadable-")
                           + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const bool kept = QFile::rename(path, keptAs);
    m_saveBlocked = !kept;
    // Moved aside, there is no data file any more; left in place, no save will be made over it.
    m_dataFileSnapshot = sigil::FileSnapshot::noFile();
    createdefaultfile();
    if (kept) {
        showMessage(QMessageBox::Warning,
                    tr("The data file %1 could not be read: %2.\n\nIt has been kept as %3. "
                       "Sigil Vault starts with an empty store.")
                        .arg(path, problem, keptAs));
    } else {
        showMessage(QMessageBox::Warning,
                    tr("The data file %1 could not be read: %2.\n\nIt could not be moved aside either, so "
                       "Sigil Vault will not save over it. Sigil Vault starts with an empty store.")
                        .arg(path, problem));
    }
}

void Form1::upgradeold()
{
    sigil::upgradeStore(defaults);
}

bool Form1::savechanges()
{
    const QString reason = writeStore();
    if (reason.isEmpty())
        return true;
    showMessage(QMessageBox::Warning,
                tr("Your data could not be saved to %1: %2.\n\nYour changes are still in this window.")
                    .arg(dataFilePath(), reason));
    return false;
}

QString Form1::writeStore()
{
    const QString path = dataFilePath();
    if (m_saveBlocked)
        return tr("the unreadable data file there could not be moved aside, and saving would replace it");
    if (!makeOwnerOnlyFolder(MyPath2->text()))
        return tr("the folder %1 could not be created").arg(MyPath2->text());

    // Written to a temporary file beside it, flushed and renamed over the old one: a crash, a kill or
    // a full disk during the write leaves the previous file whole.
    const bool isNew = !QFileInfo::exists(path);
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // The file holds the user's codes: a new one is for its owner's eyes only. An existing one
    // keeps the permissions it has.
    if (isNew)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The bytes are digested on their way out, for the next write to tell whether the file changed.
    sigil::DigestingWriter out(file);
    if (!sigil::writeDataFile(defaults, out)) {
        // A write that stops part-way (a full disk, a file-size limit) leaves the device without a
        // reason; the next one is refused outright, and that records why. The file is dropped anyway.
        if (file.error() == QFileDevice::NoError) {
            file.write("\n", 1);
            file.flush();
        }
        const QString reason =
            file.error() == QFileDevice::NoError ? tr("not all of it could be written") : file.errorString();
        file.cancelWriting();
        return reason;
    }
    // Stamped once every byte has reached it: putting it in place writes nothing more.
    file.flush();
    const std::optional<sigil::FileStamp> written = sigil::stampOf(file);
    if (!file.commit())
        return file.errorString();
    m_dataFileSnapshot = sigil::FileSnapshot::afterWrite(out.digest(), written, path);
    return {};
}

bool Form1::mayWriteDataFile(WriteMoment moment)
{
    // A save that is refused anyway says why on its own.
    if (m_saveBlocked)
        return true;
    using Change = sigil::FileSnapshot::Change;
    const QString path = dataFilePath();
    const Change change = m_dataFileSnapshot.changeSince(path);
    // A file deleted meanwhile holds nothing to lose: it is simply written again.
    if (change == Change::None || change == Change::Removed)
        return true;

    const QString what =
        change == Change::Appeared
            ? tr("A data file %1 has been created since this window started without one, perhaps by another "
                 "copy of Sigil Vault.")
                  .arg(path)
            : tr("The data file %1 has been changed since this window last read or saved it, perhaps by another "
                 "copy of Sigil Vault or by a program that keeps folders in step.")
                  .arg(path);
    const bool closing = moment == WriteMoment::Closing;
    const QString question =
        closing ? tr("Overwrite it with the records in this window and close? Whatever only the file holds is then "
                     "lost. Keep Window Open leaves the file as it is; Discard Changes then loads its records in "
                     "place of this window's.")
                : tr("Overwrite it with the records in this window? Whatever only the file holds is then lost. "
                     "Don't Save leaves the file as it is; Discard Changes then loads its records in place of this "
                     "window's.");
    const auto answer = showMessage(
        QMessageBox::Warning, what + QStringLiteral("\n\n") + question, QMessageBox::Save | QMessageBox::Cancel,
        QMessageBox::Cancel,
        {{QMessageBox::Save, closing ? tr("Overwrite and Close") : tr("Overwrite")},
         {QMessageBox::Cancel, closing ? tr("Keep Window Open") : tr("Don't Save")}});
    return answer == QMessageBox::Save;
}

void Form1::button3_Click()
{
    if (mayWriteDataFile(WriteMoment::SaveChanges))
        savechanges();
}

void Form1::button2_Click()
{
    sigil::Store fresh = freshStore();
    const QString path = dataFilePath();
    sigil::FileSnapshot snapshot = sigil::FileSnapshot::noFile();
    if (QFileInfo::exists(path)) {
        sigil::SnapshotRead read = sigil::readWithSnapshot(path);
        QString problem = read.error;
        if (problem.isEmpty())
            problem = sigil::readDataFile(std::move(read.bytes), fresh, sigil::ReadMode::IntoExisting).error;
        snapshot = read.snapshot;
        if (!problem.isEmpty()) {
            showMessage(QMessageBox::Warning,
                        tr("The data file %1 could not be read: %2.\n\nNothing was discarded.").arg(path, problem));
            return;
        }
    }
    defaults = std::move(fresh);
    m_dataFileSnapshot = snapshot;
}
