#pragma once

#include <QByteArray>
#include <QString>

#include <array>

// The five message digests and their text form. OpenSSL stays behind this header.
namespace sigil {

enum class Digest { Md5, Sha1, Sha256, Sha384, Sha512 };

// What the program knows of each digest, indexed by Digest: its name (the recipe's step name, the
// editor's offer and OpenSSL's name for the algorithm alike) and the length of its digest text.
struct DigestKind {
    Digest digest;
    const char* name;
    int hexLength;
};
inline constexpr std::array<DigestKind, 5> kDigestKinds{{
    {Digest::Md5, "MD5", 32},
    {Digest::Sha1, "SHA1", 40},
    {Digest::Sha256, "SHA256", 64},
    {Digest::Sha384, "SHA384", 96},
    {Digest::Sha512, "SHA512", 128},
}};

// Why `digest` cannot be taken on this system, in words for the user: OpenSSL's library cannot be
// loaded, or its configuration offers no implementation of the algorithm (a FIPS-only or base-only
// set of providers has no MD5). Empty when it can be taken. The functions below give the empty text
// for such a digest; a digest text that was computed is never empty.
QString digestUnavailable(Digest digest);

// Digest text: the digest bytes first to last, each as two lower-case hex digits, nothing between.
QString digestHexOfBytes(Digest digest, const QByteArray& bytes);

// Digest text of a text, taken over the text's bytes in the ANSI code page (see ansi_codepage.h).
QString digestHex(Digest digest, const QString& text);

// The digest texts of all five digests of one text, indexed by Digest, the same as digestHex gives
// each of them. The text is converted and read once for all five.
std::array<QString, 5> digestHexAll(const QString& text);

// The version of the OpenSSL library the digests are taken with ("3.5.1"), as the library itself
// says; empty when it cannot be loaded.
QString libcryptoVersion();

} // namespace sigil
