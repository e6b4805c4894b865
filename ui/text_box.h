#pragma once

#include "ui/box_events.h"

#include <QLineEdit>

namespace sigil {

// Single-line text box. Its change notification fires synchronously, once, and only when the text
// really changes, whether typed or set by the program.
class TextBox : public QLineEdit {
    Q_OBJECT
public:
    explicit TextBox(QWidget* parent = nullptr);
    void setText(const QString& text);
    BoxEvents* events() { return &m_events; }

signals:
    void TextChanged();

private:
    void noteText();
    QString m_text;
    BoxEvents m_events{this};
};

} // namespace sigil
