#include "app/form1.h"

#include "store/data_file_io.h"
#include "store/schema.h"
#include "store/upgrade.h"

// No separator is added here, so the folder text has to end in one for the file to land inside
// that folder.
QString Form1::dataFilePath() const { return MyPath2->text() + QStringLiteral("svdefaults.xml"); }

void Form1::createdefaultfile() { defaults = sigil::freshStore(); }

void Form1::readdefaults()
{
    const QString path = dataFilePath();
    // A file whose store could not serve is refused before its tables are built, whatever it declares.
    sigil::LoadedFile file = sigil::loadDataFile(path, sigil::Store(), sigil::ReadMode::StartUp, sigil::usableShape());
    QString problem = file.error;
    if (problem.isEmpty()) {
        defaults = std::move(file.store);
        // The upgrade comes before the shape check: a file of the four-column kind has the nine
        // columns of a current store only once the five digest columns are added.
        upgradeold();
        problem = sigil::shapeProblem(defaults);
    }
    if (problem.isEmpty()) {
        // The snapshot describes the file as it was read, so the upgrade made in memory does not
        // count as a change on disk.
        m_dataFileSnapshot = file.snapshot;
        setupcombo();
        return;
    }

    const QString keptAs = sigil::moveAside(path);
    // An empty name means the move failed.
    m_saveBlocked = keptAs.isEmpty();
    // Moved aside, there is no data file any more; left in place, no save will be made over it.
    m_dataFileSnapshot = sigil::FileSnapshot::noFile();
    // The store just read may already be in place and have failed the shape check, so it is
    // replaced here.
    createdefaultfile();
    if (!m_saveBlocked) {
        showMessage(QMessageBox::Warning, tr("The data file %1 could not be read: %2\n\nIt has been kept as %3. "
                                             "Sigil Vault starts with an empty store.")
                                              .arg(path, endOfSentence(problem), keptAs));
    } else {
        showMessage(QMessageBox::Warning,
                    tr("The data file %1 could not be read: %2\n\nIt could not be moved aside either, so "
                       "Sigil Vault will not save over it. Sigil Vault starts with an empty store.")
                        .arg(path, endOfSentence(problem)));
    }
}

void Form1::upgradeold() { sigil::upgradeStore(defaults); }

bool Form1::savechanges()
{
    const QString reason = writeStore();
    if (reason.isEmpty())
        return true;
    showMessage(QMessageBox::Warning,
                tr("Your data could not be saved to %1: %2\n\nYour changes are still in this window.")
                    .arg(dataFilePath(), endOfSentence(reason)));
    return false;
}

QString Form1::writeStore()
{
    if (m_saveBlocked)
        return tr("the unreadable data file there could not be moved aside, and saving would replace it");
    const sigil::SavedFile saved = sigil::saveDataFile(defaults, dataFilePath());
    // After a failed save the old snapshot stays, so the next comparison is still made against the
    // last state this window knew.
    if (saved.ok())
        m_dataFileSnapshot = saved.snapshot;
    return saved.error;
}

Form1::WriteAnswer Form1::mayWriteDataFile(WriteMoment moment)
{
    // A save that is refused anyway says why on its own.
    if (m_saveBlocked)
        return WriteAnswer::Write;
    using Change = sigil::FileSnapshot::Change;
    const QString path = dataFilePath();
    const Change change = m_dataFileSnapshot.changeSince(path);
    // A file deleted meanwhile holds nothing to lose: it is simply written again.
    if (change == Change::None || change == Change::Removed)
        return WriteAnswer::Write;

    using Kind = sigil::FileSnapshot::Kind;
    const Kind held = m_dataFileSnapshot.kind();
    QString what;
    if (change == Change::Appeared)
        what = tr("A data file %1 has been created since this window started without one, perhaps by another copy "
                  "of Sigil Vault.")
                   .arg(path);
    else if (change == Change::Unread)
        what = tr("The data file %1 could not be looked at when this window started, so this window has not read "
                  "it: whatever it holds is not in this window.")
                   .arg(path);
    else if (change == Change::Unknown && held == Kind::NotLookedAt)
        what = tr("The data file %1 could not be looked at (no permission, or a disk or network error), neither "
                  "when this window started nor now, so this window has not read it and Sigil Vault cannot tell "
                  "what it holds.")
                   .arg(path);
    else if (change == Change::Unknown && held == Kind::NoFile)
        what = tr("The data file %1 could not be looked at (no permission, or a disk or network error), so "
                  "Sigil Vault cannot tell whether one has been created since this window found none there, "
                  "perhaps by another copy of Sigil Vault.")
                   .arg(path);
    else if (change == Change::Unknown)
        what = tr("The data file %1 could not be looked at (no permission, or a disk or network error), so "
                  "Sigil Vault cannot tell whether it has been changed since this window last read or saved it.")
                   .arg(path);
    else
        what = tr("The data file %1 has been changed since this window last read or saved it, perhaps by another "
                  "copy of Sigil Vault or by a program that keeps folders in step.")
                   .arg(path);
    // Discard Changes reads the file only once it can be looked at again.
    const QString discard =
        change == Change::Unknown
            ? tr("once the file can be looked at again, Discard Changes loads its records in place of this window's.")
            : tr("Discard Changes then loads its records in place of this window's.");
    if (moment == WriteMoment::SaveChanges) {
        const QString question = tr("Overwrite it with the records in this window? Whatever only the file holds is "
                                    "then lost. Don't Save leaves the file as it is; %1")
                                     .arg(discard);
        const auto answer = showMessage(
            QMessageBox::Warning, what + QStringLiteral("\n\n") + question, QMessageBox::Save | QMessageBox::Cancel,
            QMessageBox::Cancel, {{QMessageBox::Save, tr("Overwrite")}, {QMessageBox::Cancel, tr("Don't Save")}});
        return answer == QMessageBox::Save ? WriteAnswer::Write : WriteAnswer::LeaveFile;
    }
    // A user who only wants to quit must not have to choose between the file's records and a window that
    // stays open: closing without saving leaves the file untouched, at the price of this window's changes.
    const QString question =
        tr("Overwrite and Close writes the records in this window over it and closes: whatever only the file holds "
           "is then lost.\nClose Without Saving closes and leaves the file as it is: whatever only this window "
           "holds is then lost.\nKeep Window Open leaves the file as it is; %1")
            .arg(discard);
    const auto answer = showMessage(QMessageBox::Warning, what + QStringLiteral("\n\n") + question,
                                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Cancel,
                                    {{QMessageBox::Save, tr("Overwrite and Close")},
                                     {QMessageBox::Discard, tr("Close Without Saving")},
                                     {QMessageBox::Cancel, tr("Keep Window Open")}});
    switch (answer) {
    case QMessageBox::Save: return WriteAnswer::Write;
    case QMessageBox::Discard: return WriteAnswer::LeaveFile;
    default: return WriteAnswer::KeepWindowOpen;
    }
}

void Form1::button3_Click()
{
    if (mayWriteDataFile(WriteMoment::SaveChanges) == WriteAnswer::Write)
        savechanges();
}

void Form1::button2_Click()
{
    const QString path = dataFilePath();
    switch (sigil::findDataFile(path)) {
    case sigil::DataFileFound::Present: break;
    case sigil::DataFileFound::Absent:
        createdefaultfile();
        m_dataFileSnapshot = sigil::FileSnapshot::noFile();
        return;
    case sigil::DataFileFound::Unknown:
        // Not a file that is gone: emptying the window now would show an empty vault for no reason.
        showMessage(QMessageBox::Warning, tr("The data file %1 could not be looked at (no permission, or a disk or "
                                             "network error), so it could not be read.\n\nNothing was discarded.")
                                              .arg(path));
        return;
    }
    // Read into a fresh store first: a file that cannot be read discards nothing.
    sigil::LoadedFile file = sigil::loadDataFile(path, sigil::freshStore(), sigil::ReadMode::IntoExisting);
    if (!file.ok()) {
        showMessage(QMessageBox::Warning, tr("The data file %1 could not be read: %2\n\nNothing was discarded.")
                                              .arg(path, endOfSentence(file.error)));
        return;
    }
    defaults = std::move(file.store);
    m_dataFileSnapshot = file.snapshot;
}
