#include "ui/drag_start.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QWidget>

#include <windows.h>

namespace sigil {

namespace {

// Whether the last button press the system handed to this program was made by a pen or on a touch
// screen. The system makes a mouse message of each such press, marked in the message's extra
// information. Qt gives a touch to the program as a touch, and the press it makes of it says so; a
// pen, though, it passes on as the mouse itself when it is built without tablet support, as the Qt
// this program ships with is: only the message tells. The mark is read as the message is taken from
// the queue, the one moment the system still gives it; the press Qt makes of the message comes later.
bool lastPressByPenOrTouch = false;

class PressOrigin final : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "windows_generic_MSG")
            return false;
        switch (static_cast<const MSG*>(message)->message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONDBLCLK:
        case WM_XBUTTONDOWN:
        case WM_XBUTTONDBLCLK: {
            // The mark of a mouse message made of a pen or touch input; the lowest byte tells which.
            const auto mark = LPARAM(0xFF515700);
            lastPressByPenOrTouch = (::GetMessageExtraInfo() & LPARAM(0xFFFFFF00)) == mark;
            break;
        }
        default: break;
        }
        return false;
    }
};

// Watches from the start, as the application is made.
void watchPressOrigins()
{
    static PressOrigin watcher;
    QCoreApplication::instance()->installNativeEventFilter(&watcher);
}
Q_COREAPP_STARTUP_FUNCTION(watchPressOrigins)

bool byPenOrTouch(const QMouseEvent& press)
{
    // A press Qt made of a touch, or the system of a touch or a pen, says so; a pen's that Qt passes
    // on as the mouse's does not.
    if (press.source() != Qt::MouseEventNotSynthesized)
        return true;
    if (press.pointingDevice() && press.pointingDevice()->type() != QInputDevice::DeviceType::Mouse)
        return true;
    return lastPressByPenOrTouch;
}

// The buttons held at this moment, as flags of a pointer-move message. Not the buttons Qt last saw
// held: after a busy moment, the release of the press being handled may already wait in the queue,
// behind it. The key state names the physical buttons; the flags name the logical ones, and with the
// buttons swapped the logical left one is the physical right one.
WPARAM buttonsHeldNow()
{
    const bool swapped = ::GetSystemMetrics(SM_SWAPBUTTON) != 0;
    const auto held = [](int key) { return ::GetAsyncKeyState(key) < 0; };
    WPARAM flags = 0;
    if (held(swapped ? VK_RBUTTON : VK_LBUTTON))
        flags |= MK_LBUTTON;
    if (held(swapped ? VK_LBUTTON : VK_RBUTTON))
        flags |= MK_RBUTTON;
    if (held(VK_MBUTTON))
        flags |= MK_MBUTTON;
    if (held(VK_XBUTTON1))
        flags |= MK_XBUTTON1;
    if (held(VK_XBUTTON2))
        flags |= MK_XBUTTON2;
    return flags;
}

} // namespace

// Qt's Windows drag does not hand over to the system's drag (DoDragDrop) when it is asked to: it first
// runs a message loop of its own, on one window's messages, until a pointer-move message arrives. A
// press released without moving brings none, so the loop went on after the click, and everything it
// met meanwhile was handled without translation: typed keys came through as bare key codes ("a" as
// "A", "&" as "7", an accented letter not at all) and clicks went nowhere, until the pointer moved. A
// move posted here is the first message that loop takes (posted messages come before input), so the
// system's drag starts at once and the release ends it as it ends any drag: over the box itself,
// which drops its own text back unchanged.
//
// The move carries the buttons held as it is posted. When the press's release came first, it carries
// none, and the loop then ends the drag before the system's drag begins, dropping nothing. Carrying
// the buttons of the press instead would start the system's drag with every button up, and its first
// look at them would drop the box's text wherever the pointer is by then: on another box, or in
// another program.
bool readyDragStart(QWidget* source, const QMouseEvent& press)
{
    // Only the system's own platform has that loop (the offscreen one of the tests drags by itself).
    if (QGuiApplication::platformName() != QLatin1String("windows"))
        return true;
    // The loop has its own way for a pen or a finger: it makes the mouse input the system's drag needs
    // of their pointer messages, without which that drag would wait for the mouse to move. A move
    // posted here would start the system's drag without it.
    if (byPenOrTouch(press))
        return true;
    const HWND window = reinterpret_cast<HWND>(source->window()->winId());
    // The loop takes only the messages of the window under the pointer when that window has the mouse
    // captured, as Qt captures it for a window while a button pressed there is held; else those of the
    // window that has the focus.
    HWND target = ::GetCapture() == window ? window : ::GetFocus();
    if (target == nullptr)
        target = window;
    POINT where{};
    ::GetCursorPos(&where);
    ::ScreenToClient(target, &where);
    ::PostMessageW(target, WM_MOUSEMOVE, buttonsHeldNow(), MAKELPARAM(where.x, where.y));
    return true;
}

} // namespace sigil
