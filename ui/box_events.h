#pragma once

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QObject>
#include <QWidget>

#include <initializer_list>
#include <vector>

namespace sigil {

// Events a box reports to its window: a mouse press (which starts a drag of the box's text), and a
// drag entering or dropping on it when it accepts drops. Text boxes and the name box share them.
class BoxEvents : public QObject {
    Q_OBJECT
public:
    // `box` is the control: a press drags its text and gives it the focus.
    explicit BoxEvents(QWidget* box) : m_box(box) {}
    bool startsDrags() const { return isSignalConnected(QMetaMethod::fromSignal(&BoxEvents::MouseDown)); }
    bool takesDrops() const { return isSignalConnected(QMetaMethod::fromSignal(&BoxEvents::DragDrop)); }
    // The widgets the mouse over the box really reaches (the box itself, or a scroll area's viewport):
    // their mouse events are handled here, before the toolkit's own editing by mouse sees them.
    void setMouseSites(std::initializer_list<QWidget*> sites);
    // The widgets a drag over the box really reaches (the box itself, a scroll area's viewport, frame and
    // bars, a combo box's line edit): their drag events are handled here. They accept drops once the
    // window listens for DragDrop, and only then: Qt delivers no drag event at all to a widget that
    // does not accept drops.
    void setDropSites(std::initializer_list<QWidget*> sites);
    // The answer of the last DragEnter, which holds while the drag stays over the box.
    bool dropAllowed = false;

signals:
    void MouseDown(QMouseEvent* event);
    void DragEnter(QDragEnterEvent* event);
    void DragDrop(QDropEvent* event);

protected:
    void connectNotify(const QMetaMethod& signal) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_box;
    std::vector<QWidget*> m_mouseSites;
    std::vector<QWidget*> m_dropSites;
};

} // namespace sigil
