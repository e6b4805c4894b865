#pragma once

class QMouseEvent;
class QWidget;

namespace sigil {

// Makes the system's drag start at once from inside the press that asked for it, so that a press
// released without moving ends its drag at once too. Called right before QDrag::exec, with the box
// whose press starts the drag and that press. False when no drag is to be started for that press:
// the press is over already, and a drag started now would be the system's drag of another press.
bool readyDragStart(QWidget* source, const QMouseEvent& press);

} // namespace sigil
