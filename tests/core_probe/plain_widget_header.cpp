// Must not compile with the widget-free core's include path: a Qt Widgets header, by its plain name.
#include <QWidget>
