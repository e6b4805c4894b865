#pragma once

#include <QIcon>
#include <QPixmap>

namespace sigil {

// The program's pictures as it shows them. Each is compiled in twice: as its file (GIF, PNG, ICO),
// and decoded, as the pixels Qt makes of that file (ui/assets/pixels/, written by make_assets.py).
// The window takes the decoded pixels: decoding the files at every start, through Qt's image
// plugins, cost more than a tenth of start-up.

// A picture by the name of its file without the suffix ("face_72x24", "background", "add").
QPixmap picture(const char* name);

// The window's icon: the 32-bit image of each of the sizes the icon file holds, as Qt takes them
// from it.
QIcon windowIcon();

} // namespace sigil
