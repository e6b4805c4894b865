#include "ui/box_events.h"

#include <QContextMenuEvent>

#include <algorithm>

namespace sigil {

namespace {

// The mouse and drag-and-drop part of a box. While the window listens for presses, a press of any
// button drags the box's whole text and the box does none of its own editing by mouse: no caret
// placed, no part selected, no word picked by a double click, no selection pasted by a middle click,
// no context menu opened by the right button after its drag. Keyboard editing stays the toolkit's.
bool pressStartsDrag(BoxEvents& events, QWidget* box, QMouseEvent* event)
{
    if (!events.startsDrags())
        return false;
    box->setFocus(Qt::MouseFocusReason);
    // Runs the whole drag: the window returns from this only when the drag has ended.
    emit events.MouseDown(event);
    event->accept();
    return true;
}

// The release, move or double click that follows a press that dragged. Qt delivers a double click
// right after the press it was made of, when that press's drag has ended and the button is up:
// another drag started there would run with no button held, and the toolkit would select a word.
bool swallowedAfterPress(const BoxEvents& events, QMouseEvent* event)
{
    if (!events.startsDrags())
        return false;
    event->accept();
    return true;
}

bool swallowedMouseMenu(const BoxEvents& events, QContextMenuEvent* event)
{
    // The menu key still opens the toolkit's menu; the right button is a drag like any other.
    if (!events.startsDrags() || event->reason() != QContextMenuEvent::Mouse)
        return false;
    event->accept();
    return true;
}

// A box that takes no drops refuses every drag outright rather than falling back on the toolkit's
// own dropping, which would insert the text at the drop point.
void enterDrag(BoxEvents& events, QDragEnterEvent* event)
{
    event->ignore();
    if (events.takesDrops())
        emit events.DragEnter(event);
    events.dropAllowed = event->isAccepted();
}

void moveDrag(const BoxEvents& events, QDragMoveEvent* event)
{
    // The effect chosen on entry holds while the drag stays over the box; the data is not looked at again.
    if (events.dropAllowed) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void leaveDrag(BoxEvents& events, QDragLeaveEvent* event)
{
    events.dropAllowed = false;
    event->accept();
}

void dropOn(BoxEvents& events, QDropEvent* event)
{
    const bool allowed = events.dropAllowed && events.takesDrops();
    events.dropAllowed = false;
    if (!allowed) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    emit events.DragDrop(event);
}

// A drag event that reaches a part of a box other than the one Qt hands to the box's own handlers
// (a combo box's line edit, a scroll area's frame and bars); false for any other event.
bool routeDragEvent(BoxEvents& events, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter: enterDrag(events, static_cast<QDragEnterEvent*>(event)); return true;
    case QEvent::DragMove: moveDrag(events, static_cast<QDragMoveEvent*>(event)); return true;
    case QEvent::DragLeave: leaveDrag(events, static_cast<QDragLeaveEvent*>(event)); return true;
    case QEvent::Drop: dropOn(events, static_cast<QDropEvent*>(event)); return true;
    default: return false;
    }
}

} // namespace

void BoxEvents::setMouseSites(std::initializer_list<QWidget*> sites)
{
    m_mouseSites.assign(sites);
    for (QWidget* site : m_mouseSites)
        site->installEventFilter(this);
}

void BoxEvents::setDropSites(std::initializer_list<QWidget*> sites)
{
    m_dropSites.assign(sites);
    for (QWidget* site : m_dropSites)
        site->installEventFilter(this);
}

void BoxEvents::connectNotify(const QMetaMethod& signal)
{
    if (signal == QMetaMethod::fromSignal(&BoxEvents::DragDrop))
        for (QWidget* site : m_dropSites)
            site->setAcceptDrops(true);
}

bool BoxEvents::eventFilter(QObject* watched, QEvent* event)
{
    const auto isOneOf = [watched](const std::vector<QWidget*>& sites) {
        return std::find(sites.begin(), sites.end(), watched) != sites.end();
    };
    if (isOneOf(m_mouseSites)) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: return pressStartsDrag(*this, m_box, static_cast<QMouseEvent*>(event));
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        // The release belongs to the press's drag, but it can still reach the box afterwards (always
        // where a drag returns at once): a line edit pastes the X11 primary selection on a middle release.
        case QEvent::MouseButtonRelease: return swallowedAfterPress(*this, static_cast<QMouseEvent*>(event));
        case QEvent::ContextMenu: return swallowedMouseMenu(*this, static_cast<QContextMenuEvent*>(event));
        default: break;
        }
    }
    return isOneOf(m_dropSites) && routeDragEvent(*this, event);
}

} // namespace sigil
