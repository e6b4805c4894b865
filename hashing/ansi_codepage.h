#pragma once

#include <QByteArray>
#include <QStringView>

namespace sigil {

// The bytes of a text in the system's ANSI code page, the form every digest is taken over.
// On Windows this is the system's own conversion (WideCharToMultiByte with the ANSI code page and no
// flags). Elsewhere Windows-1252 stands in for it, converted exactly as Windows converts to it, so
// that a text gives the same bytes, and the same digests, as on a Western-European Windows (see
// windows1252.h): ASCII gives its own codes, é gives 0xE9, € gives 0x80, and the five code points the
// Windows-1252 table leaves unassigned (U+0081, U+008D, U+008F, U+0090, U+009D) give the byte of the
// same value, so every byte value can be reached. Many characters outside the code page give the
// byte of a near character, as Windows's "best fit" does (Ā gives A, Ł L, the minus sign -, a
// fullwidth Ａ A); any other gives '?'. Every UTF-16 unit gives one byte: a character beyond U+FFFF
// (a surrogate pair, such as an emoji) gives two '?', and a lone surrogate, high or low, wherever it
// stands, gives one. Nothing is trimmed or added.
QByteArray toAnsiBytes(QStringView text);

// The most bytes one UTF-16 unit gives: a double-byte or UTF-8 ANSI code page on Windows takes
// more than one.
#ifdef Q_OS_WIN
inline constexpr qsizetype kMaxAnsiBytesPerUnit = 3;
#else
inline constexpr qsizetype kMaxAnsiBytesPerUnit = 1;
#endif

// The same conversion into `out`, which has room for kMaxAnsiBytesPerUnit bytes per unit of
// `text`; returns the number of bytes written. A long text can be converted piece by piece, as
// long as no piece ends between the two halves of a surrogate pair (see ansiPieceEnd).
qsizetype toAnsiBytes(QStringView text, char* out);

// Where a piece of `text` that starts at `from` and holds at most `limit` units (at least 2) ends,
// so that no surrogate pair is split between two pieces.
inline qsizetype ansiPieceEnd(QStringView text, qsizetype from, qsizetype limit)
{
    if (text.size() - from <= limit)
        return text.size();
    const qsizetype end = from + limit;
    return text[end - 1].isHighSurrogate() ? end - 1 : end;
}

} // namespace sigil
