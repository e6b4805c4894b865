#include "ui/menu_bar_extension_style.h"

#include <QEvent>
#include <QMenuBar>
#include <QStyleFactory>
#include <QToolButton>

namespace sigil {

namespace {

// The name Qt gives the menu bar's extension button, the one child of a menu bar that asks for the
// extension icon.
constexpr char kExtensionButton[] = "qt_menubar_ext_button";

bool isMenuBarExtension(const QObject* object)
{
    return object->objectName() == QLatin1String(kExtensionButton) && qobject_cast<const QToolButton*>(object)
           && qobject_cast<const QMenuBar*>(object->parent());
}

} // namespace

// With no style named, the proxy takes the one Qt would have chosen for the desktop when first asked.
MenuBarExtensionStyle::MenuBarExtensionStyle(const QString& platformStyle)
    : QProxyStyle(platformStyle.isEmpty() ? nullptr : QStyleFactory::create(platformStyle))
{
}

QIcon MenuBarExtensionStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const
{
    // Asked by a menu bar for its extension button as the bar is made: the button gets its icon when
    // it is first shown (eventFilter below).
    if (icon == SP_ToolBarHorizontalExtensionButton && !option && qobject_cast<const QMenuBar*>(widget))
        return QIcon();
    return QProxyStyle::standardIcon(icon, option, widget);
}

void MenuBarExtensionStyle::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    if (isMenuBarExtension(widget) && static_cast<QToolButton*>(widget)->icon().isNull())
        widget->installEventFilter(this);
}

bool MenuBarExtensionStyle::eventFilter(QObject* watched, QEvent* event)
{
    // A shown widget is painted only after its show event: the icon is there for the first paint.
    if (event->type() == QEvent::Show && isMenuBarExtension(watched)) {
        auto* button = static_cast<QToolButton*>(watched);
        button->removeEventFilter(this);
        button->setIcon(
            baseStyle()->standardIcon(SP_ToolBarHorizontalExtensionButton, nullptr, button->parentWidget()));
    }
    return QProxyStyle::eventFilter(watched, event);
}

} // namespace sigil
