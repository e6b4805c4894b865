#include "ui/drag_start.h"

#include "app/wayland_platform.h"
#include "ui/late_press.h"

#include <QGuiApplication>
#include <QMouseEvent>

namespace sigil {

// Qt's drag under X11 and Wayland grabs the pointer and starts at once: a release without a move
// ends it there and then, with a drop on the box under the pointer.
//
// On Wayland the compositor starts a drag for the button press it names, and Qt names the latest
// input event it has read, not the press that asked for the drag. When the program was busy as the
// user clicked a box, typed and pressed OK, Qt reads all of that at once and handles the box's press
// first: its drag then went to the compositor under OK's press, which the compositor took for the
// start of a drag while OK was held. Qt saw the box's release already waiting and ended its drag at
// once, but OK's release had gone to the compositor's drag, not to the program: OK did not run, or
// ran on the press, before the user let go. A press that was already let go starts no drag: its
// release, and the keys and clicks after it, reach the program as they came. The drag it would have
// made is a still click's, which drops the box's own text back onto it and changes nothing.
bool readyDragStart(QWidget*, const QMouseEvent& press)
{
    return !(isWaylandPlatform(QGuiApplication::platformName()) && pressLetGo(press.button()));
}

} // namespace sigil
