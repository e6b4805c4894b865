#pragma once

#include <QMargins>
#include <QPixmap>
#include <QWidget>

#include <vector>

namespace sigil {

// A screen: a panel that paints no background of its own, and that can be docked to fill its
// parent (following it on every resize), as the window's screens are when shown.
class Panel : public QWidget {
    Q_OBJECT
public:
    explicit Panel(QWidget* parent = nullptr);
    void dockFill();
    bool isDockedFill() const { return m_docked; }
    // Paint the given background instead of none (the recipe editor hides what lies behind it).
    void setBackdrop(const QPixmap& tile, QWidget* origin);
    // Keeps the child's distances to all four edges as they are now, whatever size the panel takes.
    void anchorAllSides(QWidget* child);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Anchor {
        QWidget* child;
        QMargins margins;
    };
    std::vector<Anchor> m_anchored;
    bool m_docked = false;
    QPixmap m_tile;
    QWidget* m_origin = nullptr;
};

} // namespace sigil
