#include "ui/late_press.h"

#include <qpa/qwindowsysteminterface_p.h>

bool sigil::pressLetGo(Qt::MouseButton button)
{
    // The press itself has been taken from the queue before it is handled; what is there now came
    // after it. Only the first pointer event matters: a move with the button held means the button
    // was still down when the system sent it, so the press is still going on as far as anything tells.
    using Events = QWindowSystemInterfacePrivate;
    const auto* next = static_cast<const Events::MouseEvent*>(Events::peekWindowSystemEvent(Events::Mouse));
    if (next == nullptr)
        return false;
    // A platform that does not say what kind of mouse event it sends (QEvent::None) still says which
    // buttons are held.
    const bool move = next->buttonType == QEvent::MouseMove || next->buttonType == QEvent::None;
    return !move || !next->buttons.testFlag(button);
}
