#pragma once

#include <Qt>

namespace sigil {

// Whether the press of `button` that is being handled had already been let go when Qt handed it on:
// the next pointer event waiting behind it in Qt's queue of window-system events is a release or a
// press, or a move with `button` no longer held. A program that was busy when the user clicked gets
// the press, its release and whatever followed all at once, and handles them one by one.
bool pressLetGo(Qt::MouseButton button);

} // namespace sigil
