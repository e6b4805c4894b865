#include "hashing/digests.h"

#include "hashing/ansi_codepage.h"
#define SIGIL_DIGESTS_IMPLEMENTATION
#include "hashing/libcrypto.h"

#include <openssl/evp.h>

#include <QStringList>

#include <memory>

namespace sigil {

namespace {

constexpr size_t kDigestCount = kDigestKinds.size();

// OpenSSL's account of its last failure, oldest error first, taken off its error queue.
QString takeErrors(const libcrypto::Api& crypto)
{
    QStringList lines;
    const char* data = nullptr;
    int flags = 0;
    while (const unsigned long code = crypto.errorGetAll(nullptr, nullptr, nullptr, &data, &flags)) {
        char text[256];
        crypto.errorString(code, text, sizeof text);
        QString line = QString::fromUtf8(text);
        if (data && *data && (flags & ERR_TXT_STRING))
            line += QStringLiteral(" (%1)").arg(QString::fromUtf8(data));
        lines.append(line);
    }
    return lines.join(QStringLiteral("; "));
}

// The configuration file OpenSSL reads (OPENSSL_CONF, or its own default).
QString configFile(const libcrypto::Api& crypto)
{
    char* path = crypto.configFile();
    const QString file = QString::fromLocal8Bit(path);
    crypto.free(path, OPENSSL_FILE, OPENSSL_LINE);
    return file;
}

struct Fetched {
    Fetched()
    {
        if (!crypto) {
            reasons.fill(libcrypto::loadError());
            return;
        }
        for (size_t d = 0; d < kDigestCount; ++d) {
            crypto->errorClear();
            types[d] = crypto->mdFetch(nullptr, kDigestKinds[d].name, nullptr);
            if (!types[d]) {
                const QString errors = takeErrors(*crypto);
                const QString detail = errors.isEmpty() ? QString() : QStringLiteral(": ") + errors;
                reasons[d] = QStringLiteral("OpenSSL offers no implementation of it under its configuration (%1)%2.")
                                 .arg(configFile(*crypto), detail);
            }
        }
    }
    ~Fetched()
    {
        for (EVP_MD* type : types)
            if (type)
                crypto->mdFree(type);
    }
    Fetched(const Fetched&) = delete;
    Fetched& operator=(const Fetched&) = delete;
    const libcrypto::Api* crypto = libcrypto::api();
    EVP_MD* types[kDigestCount] = {};
    std::array<QString, kDigestCount> reasons; // why a type is null
};

// The implementations, fetched from OpenSSL's providers once rather than at every digest. An
// algorithm the library refuses (a FIPS-only setup refusing MD5) stays null, and its digest text
// is then the empty text rather than a made-up digest; digestUnavailable says why.
const Fetched& fetched()
{
    static const Fetched once;
    return once;
}

const EVP_MD* evpDigest(Digest digest) { return fetched().types[size_t(digest)]; }

struct ContextDeleter {
    void operator()(EVP_MD_CTX* context) const { libcrypto::api()->contextFree(context); }
};
using Context = std::unique_ptr<EVP_MD_CTX, ContextDeleter>;

QString hexText(const unsigned char* md, unsigned int length)
{
    static constexpr char hexDigits[] = "0123456789abcdef";
    QString hex(static_cast<qsizetype>(length) * 2, Qt::Uninitialized);
    QChar* out = hex.data();
    for (unsigned int i = 0; i < length; ++i) {
        *out++ = QLatin1Char(hexDigits[md[i] >> 4]);
        *out++ = QLatin1Char(hexDigits[md[i] & 0x0F]);
    }
    return hex;
}

// Feeds the text's code-page bytes to every context, a piece at a time: the piece, converted into a
// small buffer, is still in the processor's cache when the digests read it, and a text of any
// length needs no copy of its own.
bool digestText(const QString& text, EVP_MD_CTX* const* contexts, size_t count)
{
    constexpr qsizetype kPieceBytes = 16 * 1024;
    constexpr qsizetype kPieceUnits = kPieceBytes / kMaxAnsiBytesPerUnit;
    char piece[kPieceBytes];
    const QStringView view(text);
    for (qsizetype at = 0; at < view.size();) {
        const qsizetype end = ansiPieceEnd(view, at, kPieceUnits);
        const qsizetype length = toAnsiBytes(view.sliced(at, end - at), piece);
        for (size_t d = 0; d < count; ++d)
            if (contexts[d] && libcrypto::api()->digestUpdate(contexts[d], piece, size_t(length)) != 1)
                return false;
        at = end;
    }
    return true;
}

Context startDigest(Digest digest)
{
    const EVP_MD* type = evpDigest(digest);
    Context context(type ? libcrypto::api()->contextNew() : nullptr);
    if (context && libcrypto::api()->digestInit(context.get(), type, nullptr) != 1)
        context.reset();
    return context;
}

QString finishDigest(EVP_MD_CTX* context)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!context || libcrypto::api()->digestFinal(context, md, &length) != 1)
        return {};
    return hexText(md, length);
}

} // namespace

QString digestUnavailable(Digest digest) { return fetched().reasons[size_t(digest)]; }

QString digestHexOfBytes(Digest digest, const QByteArray& bytes)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int mdLength = 0;
    const EVP_MD* type = evpDigest(digest);
    if (type == nullptr
        || libcrypto::api()->digest(bytes.constData(), static_cast<size_t>(bytes.size()), md, &mdLength, type, nullptr)
               != 1)
        return {};
    return hexText(md, mdLength);
}

QString digestHex(Digest digest, const QString& text)
{
    Context context = startDigest(digest);
    EVP_MD_CTX* const contexts[1] = {context.get()};
    if (!context || !digestText(text, contexts, 1))
        return {};
    return finishDigest(context.get());
}

std::array<QString, 5> digestHexAll(const QString& text)
{
    Context owned[kDigestCount] = {startDigest(Digest::Md5), startDigest(Digest::Sha1), startDigest(Digest::Sha256),
                                   startDigest(Digest::Sha384), startDigest(Digest::Sha512)};
    EVP_MD_CTX* contexts[kDigestCount];
    for (size_t d = 0; d < kDigestCount; ++d)
        contexts[d] = owned[d].get();
    std::array<QString, 5> hex;
    if (!digestText(text, contexts, kDigestCount))
        return hex;
    for (size_t d = 0; d < kDigestCount; ++d)
        hex[d] = finishDigest(contexts[d]);
    return hex;
}

QString libcryptoVersion()
{
    const libcrypto::Api* const crypto = libcrypto::api();
    return crypto ? QString::fromLatin1(crypto->version(OPENSSL_VERSION_STRING)) : QString();
}

} // namespace sigil
