/*
 * Paints a flat button by hand in layers: picture, label, then focus outline.
 */
#include "ui/picture_button.h"

#include <QPainter>

namespace sigil {

PictureButton::PictureButton(QWidget* parent) : QPushButton(parent)
{
    setAutoDefault(false);
    setDefault(false);
    setFlat(true);
}

void PictureButton::setPicture(const QPixmap& picture)
{
    m_picture = picture;
    update();
}

QSize PictureButton::sizeHint() const
{
    const QSize textSize = fontMetrics().size(Qt::TextSingleLine, text()) + QSize(16, 8);
    // Takes the larger of each dimension: a 40x16 label with a 100x20 picture gives 100x24.
    return textSize.expandedTo(m_picture.deviceIndependentSize().toSize());
}

void PictureButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_picture.isNull()) {
        const QSizeF size = m_picture.deviceIndependentSize();
        const QPointF corner((width() - size.width()) / 2.0, (height() - size.height()) / 2.0);
        painter.drawPixmap(corner, m_picture);
    }
    // Shifting after the picture is drawn moves only the label and focus outline while pressed.
    if (isDown())
        painter.translate(1, 1);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.drawText(rect(), Qt::AlignCenter, text());
    if (hasFocus()) {
        QPen focusPen(palette().color(QPalette::ButtonText));
        focusPen.setStyle(Qt::DotLine);
        painter.setPen(focusPen);
        // drawRect() outlines one pixel beyond the width, so -3 leaves two pixels free, as on the
        // left.
        painter.drawRect(rect().adjusted(2, 2, -3, -3));
    }
}

} // namespace sigil
