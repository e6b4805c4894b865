#include "app/wayland_platform.h"

bool sigil::isWaylandPlatform(QStringView platformName)
{
    // Every name of Qt's Wayland client is "wayland" or begins with "wayland-", and no other platform's
    // does; Qt finds its platforms by name whatever the case of its letters.
    const QStringView wayland = u"wayland";
    if (!platformName.startsWith(wayland, Qt::CaseInsensitive))
        return false;
    const QStringView rest = platformName.mid(wayland.size());
    return rest.isEmpty() || rest.startsWith(u'-');
}
