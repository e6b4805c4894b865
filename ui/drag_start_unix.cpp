#include "ui/drag_start.h"

namespace sigil {

// Qt's drag under X11 and Wayland grabs the pointer and starts at once: a release without a move
// ends it there and then, with a drop on the box under the pointer.
void readyDragStart(QWidget*, const QMouseEvent&) {}

} // namespace sigil
