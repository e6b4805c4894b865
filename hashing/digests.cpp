#include "hashing/digests.h"

#include "hashing/ansi_codepage.h"

#include <openssl/evp.h>

namespace sigil {

namespace {

const EVP_MD* evpDigest(Digest digest)
{
    switch (digest) {
    case Digest::Md5: return EVP_md5();
    case Digest::Sha1: return EVP_sha1();
    case Digest::Sha256: return EVP_sha256();
    case Digest::Sha384: return EVP_sha384();
    case Digest::Sha512: return EVP_sha512();
    }
    return nullptr;
}

} // namespace

QString digestHexOfBytes(Digest digest, const QByteArray& bytes)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int mdLength = 0;
    const EVP_MD* type = evpDigest(digest);
    // These algorithms are built into OpenSSL's default provider, so this only fails when the library
    // has been configured to refuse them (a FIPS-only setup refusing MD5); the empty text then stands
    // in rather than a made-up digest.
    if (type == nullptr
        || EVP_Digest(bytes.constData(), static_cast<size_t>(bytes.size()), md, &mdLength, type, nullptr) != 1)
        return {};

    static constexpr char hexDigits[] = "0123456789abcdef";
    QString hex(static_cast<qsizetype>(mdLength) * 2, Qt::Uninitialized);
    QChar* out = hex.data();
    for (unsigned int i = 0; i < mdLength; ++i) {
        *out++ = QLatin1Char(hexDigits[md[i] >> 4]);
        *out++ = QLatin1Char(hexDigits[md[i] & 0x0F]);
    }
    return hex;
}

QString digestHex(Digest digest, const QString& text)
{
    return digestHexOfBytes(digest, toAnsiBytes(text));
}

} // namespace sigil
