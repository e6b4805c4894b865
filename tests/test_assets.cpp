// The pictures compiled into the program: their formats, sizes and the look the window relies on
// (transparent corners, light text staying readable, a seamless background, a complete icon), and
// the decoded pixels the window shows in their place, which must be the pictures' own.
#include "ui/pictures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <optional>
#include <utility>

namespace {

const QString kAssetDir = QStringLiteral(SIGIL_SOURCE_DIR "/ui/assets");

QByteArray resourceBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Numbers in a file's bytes, read a byte at a time with the bounds checked.
quint32 byteAt(const QByteArray& bytes, qsizetype at) { return static_cast<quint8>(bytes.at(at)); }

quint16 le16(const QByteArray& bytes, qsizetype at)
{
    return static_cast<quint16>(byteAt(bytes, at) | byteAt(bytes, at + 1) << 8);
}

quint32 le32(const QByteArray& bytes, qsizetype at) { return le16(bytes, at) | quint32{le16(bytes, at + 2)} << 16; }

quint32 be32(const QByteArray& bytes, qsizetype at)
{
    return byteAt(bytes, at) << 24 | byteAt(bytes, at + 1) << 16 | byteAt(bytes, at + 2) << 8 | byteAt(bytes, at + 3);
}

struct IconEntry {
    int width = 0;
    int height = 0;
    int colorCount = 0;
    int planes = 0;
    int bitCount = 0;
    quint32 bytesInRes = 0;
    quint32 offset = 0;
};

// The directory at the front of an ICO file; empty when the header is not an icon's.
QList<IconEntry> iconDirectory(const QByteArray& ico)
{
    QList<IconEntry> entries;
    if (ico.size() < 6 || le16(ico, 0) != 0 || le16(ico, 2) != 1)
        return entries;
    const int count = le16(ico, 4);
    if (ico.size() < 6 + 16 * count)
        return entries;
    for (int i = 0; i < count; ++i) {
        const qsizetype at = 6 + 16 * i;
        IconEntry e;
        e.width = static_cast<uchar>(ico[at]) ? static_cast<uchar>(ico[at]) : 256;
        e.height = static_cast<uchar>(ico[at + 1]) ? static_cast<uchar>(ico[at + 1]) : 256;
        e.colorCount = static_cast<uchar>(ico[at + 2]);
        e.planes = le16(ico, at + 4);
        e.bitCount = le16(ico, at + 6);
        e.bytesInRes = le32(ico, at + 8);
        e.offset = le32(ico, at + 12);
        entries.append(e);
    }
    return entries;
}

int dibRowBytes(int bits, int width) { return ((width * bits + 31) / 32) * 4; }

// The colour rows follow the header (and the palette at 8 bits), bottom row first; the AND mask follows them.
qsizetype iconRowsStart(const IconEntry& e) { return e.offset + 40 + (e.bitCount == 8 ? 256 * 4 : 0); }

bool iconMaskBit(const QByteArray& ico, const IconEntry& e, int x, int y)
{
    const qsizetype row = iconRowsStart(e) + qsizetype(dibRowBytes(e.bitCount, e.width)) * e.height
                          + qsizetype(dibRowBytes(1, e.width)) * (e.height - 1 - y);
    return static_cast<uchar>(ico[row + x / 8]) & (0x80 >> (x % 8));
}

// The pixel as stored in the colour rows (alpha 255 unless the image has its own).
QRgb iconPixel(const QByteArray& ico, const IconEntry& e, int x, int y)
{
    const qsizetype row = iconRowsStart(e) + qsizetype(dibRowBytes(e.bitCount, e.width)) * (e.height - 1 - y);
    const auto byte = [&](qsizetype at) { return static_cast<uchar>(ico[at]); };
    switch (e.bitCount) {
    case 8: {
        const qsizetype entry = e.offset + 40 + 4 * qsizetype(byte(row + x));
        return qRgb(byte(entry + 2), byte(entry + 1), byte(entry));
    }
    case 24: return qRgb(byte(row + 3 * x + 2), byte(row + 3 * x + 1), byte(row + 3 * x));
    default: return qRgba(byte(row + 4 * x + 2), byte(row + 4 * x + 1), byte(row + 4 * x), byte(row + 4 * x + 3));
    }
}

// WCAG relative luminance, to judge whether light text stays readable on a face.
double luminance(QRgb c)
{
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QList<QPoint> corners(const QImage& image)
{
    const int r = image.width() - 1;
    const int b = image.height() - 1;
    return {QPoint(0, 0), QPoint(r, 0), QPoint(0, b), QPoint(r, b)};
}

bool isGrey(QRgb c, int tolerance)
{
    return std::max({qRed(c), qGreen(c), qBlue(c)}) - std::min({qRed(c), qGreen(c), qBlue(c)}) <= tolerance;
}

// How many rows of the column hold a light (symbol) pixel.
int lightRowsInColumn(const QImage& image, int x)
{
    int rows = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb c = image.pixel(x, y);
        if (qAlpha(c) == 255 && qGray(c) > 200)
            ++rows;
    }
    return rows;
}

// The pictures the script writes, as they must be committed.
const QStringList kGenerated = {
    "add.png",        "background.gif", "face_48x24.gif", "face_72x24.gif", "face_96x32.gif",
    "padlock-16.png", "padlock-24.png", "padlock-32.png", "padlock-48.png", "padlock-64.png",
    "padlock.ico",    "padlock.svg",    "remove.png",     "save.png",
};

// The decoded pixels the script writes beside them, in pixels/.
const QStringList kGeneratedPixels = {
    "add.bgra",        "background.bgra", "face_48x24.bgra", "face_72x24.bgra", "face_96x32.bgra", "padlock-16.bgra",
    "padlock-24.bgra", "padlock-32.bgra", "padlock-48.bgra", "padlock-64.bgra", "remove.bgra",     "save.bgra",
};

// Whether two pictures are the same to the last bit: size, format, and every pixel as stored.
QString differenceBetween(const QImage& shown, const QImage& decoded)
{
    if (shown.size() != decoded.size())
        return QStringLiteral("size %1 x %2 instead of %3 x %4")
            .arg(shown.width())
            .arg(shown.height())
            .arg(decoded.width())
            .arg(decoded.height());
    if (shown.format() != decoded.format())
        return QStringLiteral("format %1 instead of %2").arg(int(shown.format())).arg(int(decoded.format()));
    for (int y = 0; y < shown.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(decoded.constScanLine(y));
        for (int x = 0; x < shown.width(); ++x) {
            if (a[x] != b[x])
                return QStringLiteral("pixel %1, %2 is %3 instead of %4")
                    .arg(x)
                    .arg(y)
                    .arg(a[x], 8, 16, QLatin1Char('0'))
                    .arg(b[x], 8, 16, QLatin1Char('0'));
        }
    }
    return {};
}

} // namespace

class AssetsTest : public QObject {
    Q_OBJECT

private slots:
    void pictureFormatAndSize_data();
    void pictureFormatAndSize();
    void gifCarriesFullPalette_data();
    void gifCarriesFullPalette();
    void backgroundIsSeamlessGradient();
    void faceLooksRight_data();
    void faceLooksRight();
    void editorButtonLooksRight_data();
    void editorButtonLooksRight();
    void removeIsAddMirrored();
    void iconDirectoryHoldsEverySizeAndDepth();
    void iconImage_data();
    void iconImage();
    void iconOffersEverySize();
    void shownPixelsAreThePictures_data();
    void shownPixelsAreThePictures();
    void windowIconIsTheIconFiles();
    void resourcesAreTheCommittedFiles();
#ifndef Q_OS_WIN // the generator is a Python tool of the Linux tree; the Linux suite checks its output
    void generatorReproducesCommittedFiles();
#endif
};

void AssetsTest::pictureFormatAndSize_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QSize>("size");

    QTest::newRow("background") << ":/assets/background.gif" << QByteArray("gif") << QSize(1440, 30);
    QTest::newRow("face 72x24") << ":/assets/face_72x24.gif" << QByteArray("gif") << QSize(72, 24);
    QTest::newRow("face 96x32") << ":/assets/face_96x32.gif" << QByteArray("gif") << QSize(96, 32);
    QTest::newRow("face 48x24") << ":/assets/face_48x24.gif" << QByteArray("gif") << QSize(48, 24);
    QTest::newRow("add") << ":/assets/add.png" << QByteArray("png") << QSize(32, 32);
    QTest::newRow("remove") << ":/assets/remove.png" << QByteArray("png") << QSize(32, 32);
    QTest::newRow("save") << ":/assets/save.png" << QByteArray("png") << QSize(32, 32);
    QTest::newRow("icon, first image") << ":/assets/padlock.ico" << QByteArray("ico") << QSize(16, 16);
    for (int s : {16, 24, 32, 48, 64}) {
        QTest::addRow("padlock %d png", s)
            << QString(":/assets/padlock-%1.png").arg(s) << QByteArray("png") << QSize(s, s);
    }
}

void AssetsTest::pictureFormatAndSize()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, format);
    QFETCH(QSize, size);

    QVERIFY2(QFile::exists(path), qPrintable(path + " is not among the compiled-in resources"));
    QImageReader reader(path);
    QCOMPARE(reader.format(), format);
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(image.size(), size);
}

void AssetsTest::gifCarriesFullPalette_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("transparent");
    QTest::newRow("background") << ":/assets/background.gif" << false;
    QTest::newRow("face 72x24") << ":/assets/face_72x24.gif" << true;
    QTest::newRow("face 96x32") << ":/assets/face_96x32.gif" << true;
    QTest::newRow("face 48x24") << ":/assets/face_48x24.gif" << true;
}

void AssetsTest::gifCarriesFullPalette()
{
    QFETCH(QString, path);
    QFETCH(bool, transparent);

    // Qt decodes GIFs to 32-bit images, so the palette is checked in the file itself: the logical screen
    // descriptor's packed byte says whether a global colour table follows and how big it is.
    const QByteArray gif = resourceBytes(path);
    QVERIFY(gif.size() > 13 + 768);
    QVERIFY(gif.startsWith("GIF87a") || gif.startsWith("GIF89a"));
    const auto packed = static_cast<uchar>(gif[10]);
    QVERIFY2(packed & 0x80, "no global colour table");
    QCOMPARE(1 << ((packed & 0x07) + 1), 256);

    // Transparency needs a graphic control extension (GIF89a, 0x21 0xF9) with its transparency flag set.
    const qsizetype gce = gif.indexOf(QByteArray("\x21\xF9\x04", 3), 13 + 768);
    const bool hasTransparentIndex = gce >= 0 && (static_cast<uchar>(gif[gce + 3]) & 0x01);
    QCOMPARE(hasTransparentIndex, transparent);
}

void AssetsTest::backgroundIsSeamlessGradient()
{
    const QImage image = QImage(":/assets/background.gif").convertToFormat(QImage::Format_RGB32);
    QCOMPARE(image.size(), QSize(1440, 30));

    // Every row alike: tiled downwards there is no seam.
    for (int y = 1; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            QCOMPARE(image.pixel(x, y), image.pixel(x, 0));
    }

    // A grey ramp that only ever brightens, by at most one level from one column to the next, so
    // no band edge stands out.
    for (int x = 0; x < image.width(); ++x) {
        const QRgb c = image.pixel(x, 0);
        QVERIFY2(isGrey(c, 0), qPrintable(QString("column %1 is not grey").arg(x)));
        if (x > 0) {
            const int step = qGray(c) - qGray(image.pixel(x - 1, 0));
            QVERIFY2(step >= 0 && step <= 1, qPrintable(QString("step of %1 at column %2").arg(step).arg(x)));
        }
    }
    const int left = qGray(image.pixel(0, 0));
    const int right = qGray(image.pixel(image.width() - 1, 0));
    QVERIFY2(left <= 0x14, "the left edge is not near-black");
    QVERIFY2(right >= 0x38 && right <= 0x60, "the right end is not dark grey");
    QVERIFY(left < right);
}

void AssetsTest::faceLooksRight_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("72x24") << ":/assets/face_72x24.gif";
    QTest::newRow("96x32") << ":/assets/face_96x32.gif";
    QTest::newRow("48x24") << ":/assets/face_48x24.gif";
}

void AssetsTest::faceLooksRight()
{
    QFETCH(QString, path);
    const QImage image = QImage(path).convertToFormat(QImage::Format_ARGB32);
    QVERIFY(!image.isNull());

    for (const QPoint& p : corners(image))
        QCOMPARE(qAlpha(image.pixel(p)), 0);
    const int cx = image.width() / 2;
    const int cy = image.height() / 2;
    QCOMPARE(qAlpha(image.pixel(cx, cy)), 255);

    // Blank and grey, with a light edge along the top.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            QVERIFY(isGrey(image.pixel(x, y), 0));
    }
    int topEdge = 0;
    for (int y = 0; y < 3; ++y)
        topEdge = std::max(topEdge, qGray(image.pixel(cx, y)));
    QVERIFY2(topEdge > qGray(image.pixel(cx, cy)) + 32, "no light top edge");

    // The caption is drawn over the face in near-white; across the band it sits in it must stay readable.
    const QRgb text = qRgb(0xF0, 0xF0, 0xF0);
    for (int y = cy - 4; y <= cy + 4; ++y) {
        for (int x = 3; x < image.width() - 3; ++x) {
            const double ratio = contrast(text, image.pixel(x, y));
            QVERIFY2(ratio >= 4.5, qPrintable(QString("contrast %1 at %2,%3").arg(ratio).arg(x).arg(y)));
        }
    }
}

void AssetsTest::editorButtonLooksRight_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("tallSide"); // where the arrow's head is: +1 right, -1 left, 0 no arrow
    QTest::newRow("add") << ":/assets/add.png" << 1;
    QTest::newRow("remove") << ":/assets/remove.png" << -1;
    QTest::newRow("save") << ":/assets/save.png" << 0;
}

void AssetsTest::editorButtonLooksRight()
{
    QFETCH(QString, path);
    QFETCH(int, tallSide);

    // 8 bits per channel, RGB with alpha (IHDR bit depth 8, colour type 6).
    const QByteArray png = resourceBytes(path);
    QVERIFY(png.size() > 33);
    QCOMPARE(png.mid(12, 4), QByteArray("IHDR"));
    QCOMPARE(be32(png, 16), 32u);
    QCOMPARE(be32(png, 20), 32u);
    QCOMPARE(static_cast<int>(png[24]), 8);
    QCOMPARE(static_cast<int>(png[25]), 6);

    const QImage image = QImage::fromData(png).convertToFormat(QImage::Format_ARGB32);
    QVERIFY(image.hasAlphaChannel());
    for (const QPoint& p : corners(image))
        QCOMPARE(qAlpha(image.pixel(p)), 0);
    // Soft edges: the rounded square is anti-aliased, not cut out.
    bool partial = false;
    for (int y = 0; y < image.height() && !partial; ++y) {
        for (int x = 0; x < image.width(); ++x)
            partial = partial || (qAlpha(image.pixel(x, y)) > 0 && qAlpha(image.pixel(x, y)) < 255);
    }
    QVERIFY(partial);
    // A grey square behind a light symbol.
    QCOMPARE(qAlpha(image.pixel(4, 28)), 255);
    QVERIFY(isGrey(image.pixel(4, 28), 0) && qGray(image.pixel(4, 28)) < 0x90);

    int leftLight = 0;
    int rightLight = 0;
    for (int x = 6; x < 16; ++x)
        leftLight = std::max(leftLight, lightRowsInColumn(image, x));
    for (int x = 16; x < 26; ++x)
        rightLight = std::max(rightLight, lightRowsInColumn(image, x));
    QVERIFY2(leftLight > 0 && rightLight > 0, "no light symbol");
    // An arrow's head is taller than its shaft; that tells which way it points.
    if (tallSide > 0)
        QVERIFY(rightLight > leftLight + 4);
    else if (tallSide < 0)
        QVERIFY(leftLight > rightLight + 4);
}

void AssetsTest::removeIsAddMirrored()
{
    const QImage add = QImage(":/assets/add.png").convertToFormat(QImage::Format_ARGB32);
    const QImage remove = QImage(":/assets/remove.png").convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(remove, add.mirrored(true, false));
    QVERIFY(add != remove);
}

void AssetsTest::iconDirectoryHoldsEverySizeAndDepth()
{
    const QByteArray ico = resourceBytes(":/assets/padlock.ico");
    const QList<IconEntry> entries = iconDirectory(ico);
    QCOMPARE(entries.size(), 15);

    QImageReader reader(":/assets/padlock.ico");
    QCOMPARE(reader.format(), QByteArray("ico"));
    QCOMPARE(reader.imageCount(), 15);

    QSet<QPair<int, int>> found;
    qsizetype previousEnd = 6 + 16 * entries.size();
    for (int i = 0; i < entries.size(); ++i) {
        const IconEntry& e = entries[i];
        const QString where = QString("entry %1 (%2px, %3-bit)").arg(i).arg(e.width).arg(e.bitCount);
        QVERIFY2(e.width == e.height, qPrintable(where));
        QVERIFY2(e.planes == 1, qPrintable(where));
        QVERIFY2(e.colorCount == 0, qPrintable(where)); // 256 colours and above are written as 0
        found.insert({e.width, e.bitCount});

        // Each image follows the previous one, and its size is exactly what its DIB needs:
        // header, palette for 8-bit, colour rows, then the AND mask, rows padded to 4 bytes.
        QVERIFY2(e.offset == static_cast<quint32>(previousEnd), qPrintable(where));
        const int palette = e.bitCount == 8 ? 256 * 4 : 0;
        const quint32 expected = 40 + palette + (dibRowBytes(e.bitCount, e.width) + dibRowBytes(1, e.width)) * e.height;
        QVERIFY2(e.bytesInRes == expected, qPrintable(where));
        QVERIFY2(e.offset + e.bytesInRes <= static_cast<quint32>(ico.size()), qPrintable(where));
        previousEnd = e.offset + e.bytesInRes;

        QCOMPARE(le32(ico, e.offset), 40u); // BITMAPINFOHEADER
        QCOMPARE(static_cast<int>(le32(ico, e.offset + 4)), e.width);
        QCOMPARE(static_cast<int>(le32(ico, e.offset + 8)), 2 * e.height);
        QCOMPARE(static_cast<int>(le16(ico, e.offset + 12)), 1);
        QCOMPARE(static_cast<int>(le16(ico, e.offset + 14)), e.bitCount);
        QCOMPARE(le32(ico, e.offset + 16), 0u); // uncompressed
        if (e.bitCount == 8)
            QVERIFY(le32(ico, e.offset + 32) == 256 || le32(ico, e.offset + 32) == 0);

        // Qt sees the same image at the same place, with the format that its depth implies.
        QVERIFY(reader.jumpToImage(i));
        const QImage::Format format = e.bitCount == 32   ? QImage::Format_ARGB32
                                      : e.bitCount == 24 ? QImage::Format_RGB32
                                                         : QImage::Format_Indexed8;
        QVERIFY2(reader.imageFormat() == format, qPrintable(where));
        const QImage image = reader.read();
        QVERIFY2(image.size() == QSize(e.width, e.height), qPrintable(where + ": " + reader.errorString()));
    }
    QCOMPARE(previousEnd, ico.size());

    QSet<QPair<int, int>> expected;
    for (int size : {16, 24, 32, 48, 64}) {
        for (int bits : {8, 24, 32})
            expected.insert({size, bits});
    }
    QCOMPARE(found, expected);
}

void AssetsTest::iconImage_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("bits");
    for (int size : {16, 24, 32, 48, 64}) {
        for (int bits : {8, 24, 32})
            QTest::addRow("%dpx %d-bit", size, bits) << size << bits;
    }
}

void AssetsTest::iconImage()
{
    QFETCH(int, size);
    QFETCH(int, bits);

    const QByteArray ico = resourceBytes(":/assets/padlock.ico");
    const QList<IconEntry> entries = iconDirectory(ico);
    std::optional<int> index;
    for (int i = 0; i < entries.size(); ++i) {
        if (entries[i].width == size && entries[i].bitCount == bits)
            index = i;
    }
    QVERIFY2(index, "no such image in the icon");
    const IconEntry& entry = entries[*index];
    const auto masked = [&](int x, int y) { return iconMaskBit(ico, entry, x, y); };

    // Outside the padlock the AND mask is set and the colour is zero, so the screen shows through
    // unchanged; the 32-bit image masks only what its alpha makes fully transparent.
    for (const QPoint& p : corners(QImage(size, size, QImage::Format_Mono))) {
        QVERIFY(masked(p.x(), p.y()));
        QCOMPARE(iconPixel(ico, entry, p.x(), p.y()) & 0xFFFFFFu, 0u);
    }
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            if (bits == 32)
                QCOMPARE(masked(x, y), qAlpha(iconPixel(ico, entry, x, y)) == 0);
            else if (masked(x, y))
                QCOMPARE(iconPixel(ico, entry, x, y) & 0xFFFFFFu, 0u);
        }
    }

    // Qt reads the same pixels, so rows, padding and palette are where they belong.
    QImageReader reader(":/assets/padlock.ico");
    QVERIFY(reader.jumpToImage(*index));
    const QImage image = reader.read().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(image.size(), QSize(size, size));
    bool partial = false;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const QRgb fromFile = iconPixel(ico, entry, x, y);
            const QRgb fromQt = image.pixel(x, y);
            const int a = qAlpha(fromQt);
            partial = partial || (a > 0 && a < 255);
            if (!masked(x, y) && (bits != 32 || qAlpha(fromFile) == 255))
                QCOMPARE(fromQt | 0xFF000000u, fromFile | 0xFF000000u);
        }
    }
    QCOMPARE(partial, bits == 32);
    // Qt applies the mask to 8-bit images and uses the alpha of 32-bit ones; it ignores the mask of
    // 24-bit images, which is why the window takes its icon from the 32-bit ones.
    if (bits != 24) {
        for (const QPoint& p : corners(image))
            QCOMPARE(qAlpha(image.pixel(p)), 0);
    }

    // A red body low in the square...
    const int bx = size * 35 / 100;
    const int by = size * 75 / 100;
    const QRgb body = iconPixel(ico, entry, bx, by);
    QVERIFY(!masked(bx, by));
    QVERIFY2(qRed(body) > 120 && qRed(body) > 2 * qGreen(body) && qRed(body) > 2 * qBlue(body),
             qPrintable(QString("body pixel #%1").arg(body & 0xFFFFFFu, 6, 16, QChar('0'))));
    // ...under a grey shackle: going down the middle, the first solid thing met is the top of its arch.
    int y = 0;
    while (y < size && (masked(size / 2, y) || qAlpha(iconPixel(ico, entry, size / 2, y)) < 128))
        ++y;
    QVERIFY2(y < size * 30 / 100, "nothing above the body");
    QVERIFY2(isGrey(iconPixel(ico, entry, size / 2, y), 24), "the shackle is not grey");
}

void AssetsTest::iconOffersEverySize()
{
    const QIcon icon(":/assets/padlock.ico");
    QCOMPARE(icon.availableSizes(),
             (QList<QSize>{QSize(16, 16), QSize(24, 24), QSize(32, 32), QSize(48, 48), QSize(64, 64)}));
    // Of the three depths at a size, the window gets the one with soft edges.
    const QImage small = icon.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32);
    bool partial = false;
    for (int y = 0; y < small.height(); ++y) {
        for (int x = 0; x < small.width(); ++x)
            partial = partial || (qAlpha(small.pixel(x, y)) > 0 && qAlpha(small.pixel(x, y)) < 255);
    }
    QVERIFY(partial);
}

void AssetsTest::shownPixelsAreThePictures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("file");
    for (const char* gif : {"background", "face_72x24", "face_96x32", "face_48x24"})
        QTest::newRow(gif) << QString::fromLatin1(gif) << QStringLiteral(":/assets/%1.gif").arg(gif);
    for (const char* png : {"add", "remove", "save"})
        QTest::newRow(png) << QString::fromLatin1(png) << QStringLiteral(":/assets/%1.png").arg(png);
}

void AssetsTest::shownPixelsAreThePictures()
{
    // The window shows decoded pixels in place of each file: they must be exactly what Qt makes of the
    // file, as a picture it draws, with the same format (so that drawing them gives the same pixels).
    QFETCH(QString, name);
    QFETCH(QString, file);
    const QPixmap shown = sigil::picture(name.toLatin1().constData());
    QVERIFY2(!shown.isNull(), "no decoded pixels compiled in; rerun make_assets.py");
    const QString difference = differenceBetween(shown.toImage(), QPixmap(file).toImage());
    QVERIFY2(difference.isEmpty(), qPrintable(difference + "; rerun make_assets.py"));
}

void AssetsTest::windowIconIsTheIconFiles()
{
    // The window's icon: the images Qt takes from the ICO (the 32-bit one of each size), no more.
    const QIcon fromFile(":/assets/padlock.ico");
    const QIcon shown = sigil::windowIcon();
    QCOMPARE(shown.availableSizes(), fromFile.availableSizes());
    for (const QSize& size : fromFile.availableSizes()) {
        const QString difference = differenceBetween(shown.pixmap(size).toImage(), fromFile.pixmap(size).toImage());
        QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("%1 px: ").arg(size.width()) + difference));
    }
}

void AssetsTest::resourcesAreTheCommittedFiles()
{
    // The build compiles the files as they are in the source tree; generating them is a separate,
    // manual step, so all of them must be present and identical there.
    const QStringList onDisk = QDir(kAssetDir).entryList({"*.gif", "*.png", "*.ico"}, QDir::Files, QDir::Name);
    QStringList expected;
    for (const QString& name : kGenerated) {
        if (!name.endsWith(".svg"))
            expected << name;
    }
    QCOMPARE(onDisk, expected);
    for (const QString& name : onDisk) {
        QFile source(kAssetDir + "/" + name);
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QByteArray compiled = resourceBytes(":/assets/" + name);
        QVERIFY2(!compiled.isEmpty(), qPrintable(name + " is not compiled in"));
        QVERIFY2(compiled == source.readAll(), qPrintable(name + " differs from the compiled-in copy"));
    }
    const QStringList pixelsOnDisk = QDir(kAssetDir + "/pixels").entryList(QDir::Files, QDir::Name);
    QCOMPARE(pixelsOnDisk, kGeneratedPixels);
    for (const QString& name : pixelsOnDisk) {
        QFile source(kAssetDir + "/pixels/" + name);
        QVERIFY(source.open(QIODevice::ReadOnly));
        QVERIFY2(resourceBytes(":/assets/pixels/" + name) == source.readAll(),
                 qPrintable(name + " differs from the compiled-in copy"));
    }
#ifndef Q_OS_WIN // Windows has no executable bit: a script is run by its file type
    QVERIFY(QFileInfo(kAssetDir + "/make_assets.py").isExecutable());
#endif
}

#ifndef Q_OS_WIN
void AssetsTest::generatorReproducesCommittedFiles()
{
    // The committed pictures are exactly what the script draws: nobody touched them up by hand, and
    // nobody changed the script without regenerating them.
    const QString python = QStringLiteral("/usr/bin/python3");
    QProcess probe;
    probe.start(python, {"-c", "import PIL"});
    if (!probe.waitForFinished(60000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        QSKIP("Python 3 with Pillow is not available");

    QTemporaryDir out;
    QVERIFY(out.isValid());
    QProcess script;
    script.start(python, {kAssetDir + "/make_assets.py", out.path()});
    QVERIFY(script.waitForFinished(120000));
    QVERIFY2(script.exitStatus() == QProcess::NormalExit && script.exitCode() == 0,
             script.readAllStandardError().constData());

    // The pictures, then their decoded pixels in pixels/.
    const std::pair<QString, QStringList> folders[] = {{QString(), kGenerated},
                                                       {QStringLiteral("/pixels"), kGeneratedPixels}};
    for (const auto& [folder, generated] : folders) {
        QCOMPARE(QDir(out.path() + folder).entryList(QDir::Files, QDir::Name), generated);
        for (const QString& name : generated) {
            QFile made(out.path() + folder + "/" + name);
            QFile committed(kAssetDir + folder + "/" + name);
            QVERIFY(made.open(QIODevice::ReadOnly));
            QVERIFY2(committed.open(QIODevice::ReadOnly), qPrintable(name + " is not committed"));
            QVERIFY2(made.readAll() == committed.readAll(), qPrintable(name + " is out of date; rerun make_assets.py"));
        }
    }
}

#endif

QTEST_MAIN(AssetsTest)
#include "test_assets.moc"
