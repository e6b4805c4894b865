#pragma once

// The few things that differ between the systems the program runs on, each in one place.

#include <QColor>
#include <QString>

#include <optional>

namespace sigil::platform {

// The per-user application-data folder (on Windows the roaming application-data known folder, which
// %APPDATA% normally names; elsewhere $XDG_CONFIG_HOME, or ~/.config when that is unset, empty or not
// absolute), with one trailing separator.
QString applicationDataFolder();

// The process's current directory with exactly one trailing separator, also at the root.
QString currentFolder();

// Hands a document to the desktop's viewer for its type; false when nothing could take it.
bool openDocument(const QString& path);

// The system's text colour for an active title bar, where the system has one.
std::optional<QColor> titleBarTextColor();

} // namespace sigil::platform
