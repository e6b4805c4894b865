/*
 * Turns UTF-16 text into ANSI code page bytes, by the system's conversion on Windows and by
 * Windows-1252 elsewhere; the QByteArray form allocates for the longest result and has the pointer
 * form fill it.
 */
#include "hashing/ansi_codepage.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include "hashing/windows1252.h"
#endif

namespace sigil {

#ifdef Q_OS_WIN

qsizetype toAnsiBytes(QStringView text, char* out)
{
    // WideCharToMultiByte rejects a length of zero as an error, so empty text never reaches it.
    if (text.isEmpty())
        return 0;
    const auto* wide = reinterpret_cast<const wchar_t*>(text.utf16());
    const int wideLength = static_cast<int>(text.size());
    const int written = WideCharToMultiByte(CP_ACP, 0, wide, wideLength, out,
                                            static_cast<int>(text.size() * kMaxAnsiBytesPerUnit), nullptr, nullptr);
    return written > 0 ? written : 0;
}

#else

// Windows-1252 as Windows converts to it stands in for the ANSI code page.
qsizetype toAnsiBytes(QStringView text, char* out)
{
    toWindows1252(text.utf16(), static_cast<std::size_t>(text.size()), out);
    return text.size();
}

#endif

QByteArray toAnsiBytes(QStringView text)
{
    QByteArray bytes(text.size() * kMaxAnsiBytesPerUnit, Qt::Uninitialized);
    // Cuts the unwritten tail: under a UTF-8 code page, é reserves 3 bytes, fills 2 and keeps 2.
    bytes.truncate(toAnsiBytes(text, bytes.data()));
    return bytes;
}

} // namespace sigil
