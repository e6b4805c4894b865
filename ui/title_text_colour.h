#pragma once

#include <QColor>

#include <optional>

namespace sigil {

// Text darker than this does not read on the window's background, whose lightest end is dark grey.
inline constexpr int kLightestDarkText = 160;

// The colour of the window's labels and the text of its buttons, from the system's colour for the
// text of an active title bar, `system` (none on Linux). That colour is light on the dark title bars
// of classic Windows colour schemes and is taken then; current Windows themes (and Wine's) give black
// there, which would not read on the near-black background: a colour that dark, or none at all,
// gives way to a light one.
QColor titleTextColour(const std::optional<QColor>& system);

} // namespace sigil
