#include "ui/text_box.h"

#include <limits>

namespace sigil {

TextBox::TextBox(QWidget* parent) : QLineEdit(parent)
{
    // QLineEdit would cut a longer text, set or dropped, at 32767 characters.
    setMaxLength(std::numeric_limits<int>::max());
    setAcceptDrops(false);
    m_events.setMouseSites({this});
    m_events.setDropSites({this});
    connect(this, &QLineEdit::textChanged, this, &TextBox::noteText);
}

void TextBox::setText(const QString& text) { QLineEdit::setText(text); }

void TextBox::noteText()
{
    const QString now = QLineEdit::text();
    if (now == m_text)
        return;
    m_text = now;
    emit TextChanged();
}

} // namespace sigil
