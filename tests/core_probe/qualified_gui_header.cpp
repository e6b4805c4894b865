// Must not compile with the widget-free core's include path: a Qt Gui header, by its module path.
#include <QtGui/QColor>
