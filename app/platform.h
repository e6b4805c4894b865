#pragma once

// The few things that differ between the systems the program runs on, each in one place.

#include <QColor>
#include <QString>

#include <functional>
#include <optional>

class QObject;

namespace sigil::platform {

// The per-user application-data folder (on Windows the roaming application-data known folder, which
// %APPDATA% normally names; elsewhere $XDG_CONFIG_HOME, or ~/.config when that is unset, empty or not
// absolute), with one trailing separator.
QString applicationDataFolder();

// The process's current directory with exactly one trailing separator, also at the root.
QString currentFolder();

// Hands a document to the desktop's viewer for its type without waiting for the viewer, and calls
// `done` once with whether a viewer took it: on Linux later, from the event loop, when the desktop's
// opener (xdg-open) has ended (a viewer it runs in the foreground keeps it waiting until the viewer
// ends; one that fails, or no viewer for the type, makes it end with an error); on Windows, where
// the system answers at once, before this returns. `done` is never called once `context` is gone.
void openDocument(const QString& path, QObject* context, std::function<void(bool opened)> done);
// For `context`'s destructor, while it is still whole: the openers still running for it are let go.
// They run on and end on their own, and nothing of theirs reaches `context` any more; a viewer an
// opener waits for stays open.
void letGoOfDocumentOpeners(QObject* context);

// The system's text colour for an active title bar, where the system has one.
std::optional<QColor> titleBarTextColor();

// The widget style the window is drawn in, where the program chooses it; empty where the desktop's
// own is used. On Windows it is "windowsvista" on every version: the window's fixed layout is made
// for that style's frames and margins, and Qt would draw Windows 11 in its newer style.
QString widgetStyle();

} // namespace sigil::platform
