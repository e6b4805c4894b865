#include "ui/drag_start.h"

#include <QGuiApplication>
#include <QWidget>

#include <windows.h>

namespace sigil {

// Qt's Windows drag does not hand over to the system's drag (DoDragDrop) when it is asked to: it first
// runs a message loop of its own, on the window that has the focus, until a pointer-move message
// arrives. A press released without moving brings none, so the loop went on after the click, and
// everything it met meanwhile was handled without translation: typed keys came through as bare key
// codes ("a" as "A", "&" as "7", an accented letter not at all) and clicks went nowhere, until the
// pointer moved. A move posted here, carrying the buttons held in the press, is the first message
// that loop takes (posted messages come before input), so the system's drag starts at once and the
// release ends it as it ends any drag: over the box itself, which drops its own text back unchanged.
void readyDragStart(QWidget* source)
{
    // Only the system's own platform has that loop (the offscreen one of the tests drags by itself).
    if (QGuiApplication::platformName() != QLatin1String("windows"))
        return;
    const HWND window = reinterpret_cast<HWND>(source->window()->winId());
    // The loop takes only the messages of the window that has the focus.
    HWND target = ::GetFocus();
    if (target == nullptr)
        target = window;
    WPARAM held = 0;
    const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
    if (buttons & Qt::LeftButton)
        held |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        held |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        held |= MK_MBUTTON;
    if (buttons & Qt::XButton1)
        held |= MK_XBUTTON1;
    if (buttons & Qt::XButton2)
        held |= MK_XBUTTON2;
    // With no button held any more (the release was handled before the press's drag began), the loop
    // ends the drag on this move at once, which drops nothing: the click changes nothing either way.
    POINT where{};
    ::GetCursorPos(&where);
    ::ScreenToClient(target, &where);
    ::PostMessageW(target, WM_MOUSEMOVE, held, MAKELPARAM(where.x, where.y));
}

} // namespace sigil
