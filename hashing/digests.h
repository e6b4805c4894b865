#pragma once

#include <QByteArray>
#include <QString>

#include <array>

// The five message digests and their text form. OpenSSL stays behind this header.
namespace sigil {

enum class Digest { Md5, Sha1, Sha256, Sha384, Sha512 };

// Digest text: the digest bytes first to last, each as two lower-case hex digits, nothing between.
QString digestHexOfBytes(Digest digest, const QByteArray& bytes);

// Digest text of a text, taken over the text's bytes in the ANSI code page (see ansi_codepage.h).
QString digestHex(Digest digest, const QString& text);

// The digest texts of all five digests of one text, indexed by Digest, the same as digestHex gives
// each of them. The text is converted and read once for all five.
std::array<QString, 5> digestHexAll(const QString& text);

} // namespace sigil
