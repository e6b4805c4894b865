#include "ui/widget_style.h"

#include <QEvent>
#include <QMenuBar>
#include <QProxyStyle>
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

// The desktop's own style (the one Qt would choose, or the one the user named with
// QT_STYLE_OVERRIDE), with one difference. A menu bar asks its style, as it is made, for the icon of
// the button it shows when its menus do not fit, and the style reads that icon's pictures through
// Qt's image reader, which first loads every image-format plugin there is to ask whether it reads
// PNG: a twentieth of the window's start-up, with the libraries those plugins bring. The button
// stays hidden while the menus fit, as the window's three do at its size, so the icon is made the
// first time the button is shown, before it is painted: the same icon from the same style.
class MenuBarExtensionStyle : public QProxyStyle {
public:
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override
    {
        // Asked by a menu bar for its extension button as the bar is made (eventFilter below).
        if (icon == SP_ToolBarHorizontalExtensionButton && !option && qobject_cast<const QMenuBar*>(widget))
            return QIcon();
        return QProxyStyle::standardIcon(icon, option, widget);
    }

    void polish(QWidget* widget) override
    {
        QProxyStyle::polish(widget);
        if (isMenuBarExtension(widget) && static_cast<QToolButton*>(widget)->icon().isNull())
            widget->installEventFilter(this);
    }
    using QProxyStyle::polish;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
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
};

} // namespace

QStyle* makeWidgetStyle() { return new MenuBarExtensionStyle; }

} // namespace sigil
