#pragma once

#include <QByteArray>
#include <QStringView>

namespace sigil {

// The bytes of a text in the system's ANSI code page, the form every digest is taken over.
// On Windows this is the system's own ANSI code page. Elsewhere Windows-1252 stands in for it:
// ASCII gives its own codes, é gives 0xE9, € gives 0x80, and the five code points the Windows
// table leaves unassigned (U+0081, U+008D, U+008F, U+0090, U+009D) give the byte of the same
// value, so every byte value can be reached. Any other character gives "?" (one per code point;
// a lone surrogate counts as one). Nothing is trimmed or added.
QByteArray toAnsiBytes(QStringView text);

} // namespace sigil
