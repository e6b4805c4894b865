#pragma once

#include <QProxyStyle>

namespace sigil {

// The program's widget style: the platform's own (named, or the desktop's when the name is empty),
// with one difference. A menu bar asks its style, as it is made, for the icon of the button it shows
// when its menus do not fit, and the style reads that icon's pictures through Qt's image reader,
// which first loads every image-format plugin there is (a tenth of the window's own start-up). The
// button stays hidden while the menus fit, as the window's three always do at its size, so the icon
// is made the first time the button is shown, just before it is painted: the same icon from the same
// style, drawn the same.
class MenuBarExtensionStyle : public QProxyStyle {
    Q_OBJECT
public:
    explicit MenuBarExtensionStyle(const QString& platformStyle);

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override;
    void polish(QWidget* widget) override;
    using QProxyStyle::polish;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace sigil
