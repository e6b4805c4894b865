#pragma once

// Readable failure messages for Qt's string types in GoogleTest: control characters and surrogates
// are spelled as \uXXXX, and long texts are cut short with their length.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <ostream>
#include <string>

inline void PrintTo(const QString& text, std::ostream* os)
{
    std::string shown;
    for (qsizetype i = 0; i < text.size() && i < 200; ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x20 || c == 0x7F || c >= 0xD800) {
            char hex[12];
            std::snprintf(hex, sizeof hex, "\\u%04X", unsigned(c));
            shown += hex;
        } else {
            shown += QString(text[i]).toStdString();
        }
    }
    *os << '"' << shown << '"';
    if (text.size() > 200)
        *os << "... (" << text.size() << " UTF-16 units)";
}

inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '[';
    for (qsizetype i = 0; i < list.size(); ++i) {
        *os << (i ? ", " : "");
        PrintTo(list[i], os);
    }
    *os << ']';
}

inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    *os << "bytes[" << bytes.left(64).toHex(' ').toStdString();
    if (bytes.size() > 64)
        *os << " ... (" << bytes.size() << " bytes)";
    *os << ']';
}
