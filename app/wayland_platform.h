#pragma once

#include <QStringView>

namespace sigil {

// Whether Qt runs the window on Wayland: `platformName` is QGuiApplication::platformName(), the name the
// platform was asked for by. Qt's Wayland client answers to several ("wayland", "wayland-egl",
// "wayland-brcm", "wayland-xcomposite-egl", "wayland-xcomposite-glx"), all of them the same client.
bool isWaylandPlatform(QStringView platformName);

} // namespace sigil
