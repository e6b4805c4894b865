#pragma once

// Text on the clipboard and in drags. Plain text travels under both names other programs use for
// it, and beside them the text exactly as this program holds it, so that what the program copies or
// drags comes back from it unchanged, lone surrogates and every kind of line break included.

#include <QString>

#include <optional>

class QMimeData;

namespace sigil {

// The name of the exact form: the text's UTF-16 units in little-endian order. UTF-8, the form of
// plain text, has no way to write a lone surrogate.
inline constexpr char kExactTextFormat[] = "application/x-sigilvault-exact-text";

// Text for the clipboard or a drag: the plain text other programs read, and beside it the exact text.
// The caller owns the data (the clipboard or the drag takes it over).
QMimeData* textMimeData(const QString& text);
// Whether the data holds a plain text (a bare list of URLs is no text here).
bool holdsText(const QMimeData* data);
// The exact text that this program put in the data, if it did; nothing for a form of odd length,
// which no text of this program's makes.
std::optional<QString> exactTextOf(const QMimeData* data);

} // namespace sigil
