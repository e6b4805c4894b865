#pragma once

#include <QPixmap>
#include <QPushButton>

namespace sigil {

// A button that draws its picture centred and its text centred over it, in the text colour of its
// palette; it has no frame or background of its own.
class PictureButton : public QPushButton {
    Q_OBJECT
public:
    explicit PictureButton(QWidget* parent = nullptr);
    void setPicture(const QPixmap& picture);
    const QPixmap& picture() const { return m_picture; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_picture;
};

} // namespace sigil
