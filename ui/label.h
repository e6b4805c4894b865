#pragma once

#include <QLabel>

namespace sigil {

// A label whose text wraps inside its fixed box.
class Label : public QLabel {
    Q_OBJECT
public:
    explicit Label(QWidget* parent = nullptr);
};

} // namespace sigil
