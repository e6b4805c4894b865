#include "app/platform.h"

#include <QDir>

#ifdef Q_OS_WIN
#include <QDesktopServices>
#include <QUrl>
#else
#include <QProcess>
#endif

#ifdef Q_OS_WIN
#include <windows.h>

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>
#endif

namespace sigil::platform {

namespace {
#ifndef Q_OS_WIN
constexpr char documentOpenerName[] = "sigil-document-opener";
#endif

QString withSeparator(QString folder)
{
    folder = QDir::toNativeSeparators(folder);
    if (!folder.endsWith(QDir::separator()))
        folder += QDir::separator();
    return folder;
}
} // namespace

QString applicationDataFolder()
{
#ifdef Q_OS_WIN
    // Asked of the system rather than read from APPDATA: a program can be started with that
    // variable unset or pointing elsewhere, while the known folder is always the user's own. Its
    // path is wanted even when the folder is not there yet (a profile moved to a new place): the
    // save makes it, as it does on other systems.
    PWSTR path = nullptr;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DONT_VERIFY, nullptr, &path);
    QString folder;
    if (SUCCEEDED(result) && path != nullptr)
        folder = QString::fromWCharArray(path);
    CoTaskMemFree(path); // freed whether the call succeeded or not, as the system asks
    // Without an answer (a profile that is not loaded), the folder's default place in the profile.
    if (folder.isEmpty())
        folder = QDir::homePath() + QStringLiteral("/AppData/Roaming");
    return withSeparator(folder);
#else
    // As the XDG base-directory rules say: a relative or empty value is ignored.
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured))
        return withSeparator(QDir::cleanPath(configured));
    return withSeparator(QDir::homePath() + QStringLiteral("/.config"));
#endif
}

QString currentFolder() { return withSeparator(QDir::currentPath()); }

void openDocument(const QString& path, QObject* context, std::function<void(bool opened)> done)
{
#ifdef Q_OS_WIN
    Q_UNUSED(context);
    // The shell answers at once whether a program is registered for the type and started.
    done(QDesktopServices::openUrl(QUrl::fromLocalFile(path)));
#else
    // Started with its argument list, never through a shell command line. Its exit status is the
    // only word on whether anything opened the file: a desktop without a viewer for the type makes
    // it fail, which a detached start would never hear of. It belongs to `context` until `context`
    // lets it go (letGoOfDocumentOpeners).
    auto* opener = new QProcess(context);
    opener->setObjectName(QLatin1String(documentOpenerName));
    opener->setProgram(QStringLiteral("xdg-open"));
    opener->setArguments({path});
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->setProcessChannelMode(QProcess::ForwardedChannels);
    QObject::connect(opener, &QProcess::finished, context,
                     [opener, done](int exitCode, QProcess::ExitStatus exitStatus) {
                         opener->deleteLater();
                         done(exitStatus == QProcess::NormalExit && exitCode == 0);
                     });
    // A process that never started sends no finished signal.
    QObject::connect(opener, &QProcess::errorOccurred, context, [opener, done](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        opener->deleteLater();
        done(false);
    });
    opener->start();
#endif
}

void letGoOfDocumentOpeners(QObject* context)
{
#ifdef Q_OS_WIN
    Q_UNUSED(context); // the system's answer came at once: nothing is left running
#else
    // Destroying a running QProcess kills the opener and waits for it, and its last signals would
    // reach a window half destroyed. Instead each one is disconnected from the window and handed to
    // a keeper that lives as long as the process: it ends when its viewer closes, and is deleted
    // then if the event loop still runs; one still running when the program ends is simply left to
    // the system, as a detached process would be.
    static QObject* const keeper = new QObject;
    const auto openers =
        context->findChildren<QProcess*>(QLatin1String(documentOpenerName), Qt::FindDirectChildrenOnly);
    for (QProcess* opener : openers) {
        QObject::disconnect(opener, nullptr, context, nullptr);
        opener->setParent(keeper);
        QObject::connect(opener, &QProcess::finished, opener, &QObject::deleteLater);
    }
#endif
}

std::optional<QColor> titleBarTextColor()
{
#ifdef Q_OS_WIN
    const DWORD c = GetSysColor(COLOR_CAPTIONTEXT);
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
#else
    return std::nullopt;
#endif
}

QString widgetStyle()
{
#ifdef Q_OS_WIN
    return QStringLiteral("windowsvista");
#else
    return {};
#endif
}

} // namespace sigil::platform
