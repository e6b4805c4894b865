/*
 * Picks the system's title colour, or near-white if absent or too dark.
 */
#include "ui/title_text_colour.h"

namespace sigil {

QColor titleTextColour(const std::optional<QColor>& system)
{
    return system && system->lightness() >= kLightestDarkText ? *system : QColor(0xf2, 0xf2, 0xf2);
}

} // namespace sigil
