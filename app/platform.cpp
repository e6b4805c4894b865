#include "app/platform.h"

#include <QDesktopServices>
#include <QDir>
#include <QUrl>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace sigil::platform {

namespace {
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
    return withSeparator(qEnvironmentVariable("APPDATA"));
#else
    // As the XDG base-directory rules say: a relative or empty value is ignored.
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured))
        return withSeparator(QDir::cleanPath(configured));
    return withSeparator(QDir::homePath() + QStringLiteral("/.config"));
#endif
}

QString currentFolder()
{
    return withSeparator(QDir::currentPath());
}

bool openDocument(const QString& path)
{
    // The viewer is started by the desktop, never through a shell command line.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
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

} // namespace sigil::platform
