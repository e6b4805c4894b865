#pragma once

#include <QByteArray>
#include <QString>

// A text built from pieces whose Windows-1252 bytes are known, with those bytes alongside.
struct Known {
    QString text;
    QByteArray bytes;
    void add(const QString& piece, const QByteArray& pieceBytes)
    {
        text += piece;
        bytes += pieceBytes;
    }
};
