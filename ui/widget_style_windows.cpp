#include "ui/widget_style.h"

#include "app/platform.h"

#include <QStyleFactory>

namespace sigil {

// The platform's named style, bare. A style of the program's own in front of it (as on other
// systems) drew the menu bar's extension icon at another size than the style's own once the button
// showed, so the start-up saving that brings elsewhere is not taken here.
QStyle* makeWidgetStyle() { return QStyleFactory::create(platform::widgetStyle()); }

} // namespace sigil
