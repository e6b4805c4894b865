#include "ui/pictures.h"

#include <QImage>
#include <QResource>
#include <QtEndian>

#include <cstdint>

namespace sigil {

namespace {

// The kinds of pixels, as make_assets.py writes them.
enum class Kind : quint32 {
    Opaque = 0, // alpha 255 throughout: Qt holds such a picture without alpha
    CutOut = 1, // alpha 0 or 255, every transparent pixel all zero: premultiplied already
    Soft = 2,   // straight alpha, which Qt premultiplies as it does for the file's own pixels
};

constexpr int kHeaderBytes = 12;

QImage::Format formatOf(Kind kind)
{
    switch (kind) {
    case Kind::Opaque: return QImage::Format_RGB32;
    case Kind::CutOut: return QImage::Format_ARGB32_Premultiplied;
    case Kind::Soft: return QImage::Format_ARGB32;
    }
    return QImage::Format_Invalid;
}

} // namespace

QPixmap picture(const char* name)
{
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the pixels are stored blue, green, red, alpha");
    const QResource resource(QStringLiteral(":/assets/pixels/") + QLatin1String(name) + QLatin1String(".bgra"));
    const uchar* bytes = resource.data();
    if (!bytes || resource.compressionAlgorithm() != QResource::NoCompression || resource.size() < kHeaderBytes)
        return {};
    const int width = int(qFromLittleEndian<quint32>(bytes));
    const int height = int(qFromLittleEndian<quint32>(bytes + 4));
    const QImage::Format format = formatOf(Kind(qFromLittleEndian<quint32>(bytes + 8)));
    if (format == QImage::Format_Invalid || resource.size() != kHeaderBytes + qint64(width) * height * 4)
        return {};
    const uchar* pixels = bytes + kHeaderBytes;
    // The pixels are read where the program file holds them, not copied, unless their place is not
    // aligned as an image's rows must be.
    QImage image(pixels, width, height, width * 4, format);
    if (reinterpret_cast<std::uintptr_t>(pixels) % 4 != 0)
        image = image.copy();
    return QPixmap::fromImage(image);
}

QIcon windowIcon()
{
    QIcon icon;
    for (const char* size : {"padlock-16", "padlock-24", "padlock-32", "padlock-48", "padlock-64"})
        icon.addPixmap(picture(size));
    return icon;
}

} // namespace sigil
