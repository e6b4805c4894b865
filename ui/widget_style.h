#pragma once

class QStyle;

namespace sigil {

// The style the window is drawn in, for the application to take over (QApplication::setStyle), or
// null where Qt's own choice stands.
QStyle* makeWidgetStyle();

} // namespace sigil
