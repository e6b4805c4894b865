/*
 * Sets up a label that shows plain text, starting top left.
 */
#include "ui/label.h"

namespace sigil {

Label::Label(QWidget* parent) : QLabel(parent)
{
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTextFormat(Qt::PlainText);
}

} // namespace sigil
