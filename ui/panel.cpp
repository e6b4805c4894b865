#include "ui/panel.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

namespace sigil {

Panel::Panel(QWidget* parent) : QWidget(parent) { setAutoFillBackground(false); }

void Panel::dockFill()
{
    QWidget* parent = parentWidget();
    if (!parent)
        return;
    if (!m_docked) {
        m_docked = true;
        parent->installEventFilter(this);
    }
    setGeometry(parent->rect());
}

void Panel::setBackdrop(const QPixmap& tile, QWidget* origin)
{
    m_tile = tile;
    m_origin = origin;
    update();
}

void Panel::anchorAllSides(QWidget* child)
{
    const QRect g = child->geometry();
    m_anchored.push_back({child, QMargins(g.left(), g.top(), width() - g.right() - 1, height() - g.bottom() - 1)});
}

void Panel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (const Anchor& a : m_anchored)
        a.child->setGeometry(rect().marginsRemoved(a.margins));
}

bool Panel::eventFilter(QObject* watched, QEvent* event)
{
    if (m_docked && watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void Panel::paintEvent(QPaintEvent* event)
{
    if (m_tile.isNull())
        return;
    // Tile the backdrop from the origin widget's top-left corner, so it lines up with the window's.
    QPainter painter(this);
    const QPoint offset =
        m_origin ? mapTo(m_origin->window(), QPoint()) - m_origin->mapTo(m_origin->window(), QPoint()) : QPoint();
    // One plain copy per tile: a tiled fill over the whole area would have the painter start helper
    // threads to share the work, which costs more than the copies themselves.
    const QRect area = event->rect();
    const int w = m_tile.width();
    const int h = m_tile.height();
    const auto floorMod = [](int a, int b) { return ((a % b) + b) % b; };
    const int left = area.left() - floorMod(area.left() + offset.x(), w);
    const int top = area.top() - floorMod(area.top() + offset.y(), h);
    for (int y = top; y <= area.bottom(); y += h)
        for (int x = left; x <= area.right(); x += w)
            painter.drawPixmap(x, y, m_tile);
}

} // namespace sigil
