/*
 * Carries pictures between the system clipboard and packed DIB blocks: info header, colour table
 * and pixels without a file header. SetDib offers a block both as BMP file bytes and as a decoded
 * image; GetDib prefers the bytes and otherwise rebuilds a block from the image through
 * DibFromImage. The Qt application object must exist before any of this is called.
 */
#include "platform/ui/Clipboard.h"

#include "platform/DibFile.h"

#include <QBuffer>
#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <algorithm>
#include <cstring>

namespace platform {

namespace {

constexpr std::size_t kInfoHeaderBytes = 40;
constexpr const char* kBmpMime = "image/bmp";
// Pictures from other programs larger than this are not turned into blocks.
constexpr int kMaxSide = 16384;

void PutU32(uint8_t* p, uint32_t value)
{
    // Shifting puts the low byte first whatever the machine's own byte order: 40 becomes 28 00 00
    // 00 in hex.
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

void PutU16(uint8_t* p, uint16_t value)
{
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

// A picture from another program as a packed block: 8 bits with its colour
// table (grey levels for a grey picture), else 32 bits; rows bottom-up.
std::optional<std::vector<uint8_t>> DibFromImage(const QImage& source)
{
    // The side limit also keeps the sizes within the header's 32-bit fields: 16384 x 16384 x 4
    // bytes is 2^30.
    if (source.isNull() || source.width() > kMaxSide || source.height() > kMaxSide)
        return std::nullopt;
    QImage image = source;
    const bool grey = image.format() == QImage::Format_Grayscale8;
    const bool indexed = image.format() == QImage::Format_Indexed8;
    // The pixel loop below reads each line as QRgb values, which needs this format. Grey and
    // indexed pictures already hold one byte per pixel and are copied as they are.
    if (!grey && !indexed)
        image = image.convertToFormat(QImage::Format_RGB32);
    const int width = image.width();
    const int height = image.height();
    const int bytesPerPixel = grey || indexed ? 1 : 4;
    // DIB rows are padded to a multiple of four bytes: 5 pixels of 8 bits take (5 + 3) & ~3 = 8
    // bytes.
    const std::size_t stride = (std::size_t(width) * bytesPerPixel + 3) & ~std::size_t(3);
    const std::size_t colours = grey || indexed ? 256 : 0;
    const std::size_t pixelStart = kInfoHeaderBytes + 4 * colours;
    // The zero fill matters: it supplies the header fields not set below, including compression 0
    // (none), the row padding and the fourth byte of each colour entry.
    std::vector<uint8_t> dib(pixelStart + stride * std::size_t(height), 0);
    uint8_t* h = dib.data();
    PutU32(h, kInfoHeaderBytes);
    PutU32(h + 4, uint32_t(width));
    PutU32(h + 8, uint32_t(height));
    PutU16(h + 12, 1);
    PutU16(h + 14, uint16_t(bytesPerPixel * 8));
    PutU32(h + 20, uint32_t(stride * std::size_t(height)));
    PutU32(h + 24, 3780);
    PutU32(h + 28, 3780);
    PutU32(h + 32, uint32_t(colours));
    if (colours) {
        const QList<QRgb> table = image.colorTable();
        for (int i = 0; i < 256; ++i) {
            uint8_t* entry = h + kInfoHeaderBytes + 4 * i;
            // A table shorter than 256 entries is filled up with black, since the header promises
            // all 256.
            const QRgb rgb = grey ? qRgb(i, i, i) : (i < table.size() ? table[i] : qRgb(0, 0, 0));
            entry[0] = static_cast<uint8_t>(qBlue(rgb));
            entry[1] = static_cast<uint8_t>(qGreen(rgb));
            entry[2] = static_cast<uint8_t>(qRed(rgb));
        }
    }
    for (int y = 0; y < height; ++y) {
        const uint8_t* line = image.constScanLine(y);
        uint8_t* row = h + pixelStart + stride * std::size_t(height - 1 - y);
        if (bytesPerPixel == 1) {
            std::memcpy(row, line, std::size_t(width));
        } else {
            for (int x = 0; x < width; ++x) {
                const QRgb rgb = reinterpret_cast<const QRgb*>(line)[x];
                row[4 * x] = static_cast<uint8_t>(qBlue(rgb));
                row[4 * x + 1] = static_cast<uint8_t>(qGreen(rgb));
                row[4 * x + 2] = static_cast<uint8_t>(qRed(rgb));
            }
        }
    }
    return dib;
}

} // namespace

bool Clipboard::SetDib(std::span<const uint8_t> dib)
{
    // Checked before anything else, so a refused block leaves the clipboard as it was.
    if (!DibPixelOffset(dib))
        return false;
    const std::vector<uint8_t> file = BmpFileFromDib(dib);
    const QByteArray bytes(reinterpret_cast<const char*>(file.data()), qsizetype(file.size()));
    auto* data = new QMimeData;
    // The exact block for our own instances ...
    data->setData(kBmpMime, bytes);
    // ... and a picture every other program can paste.
    QImage image;
    // If Qt cannot decode the bytes, they are offered alone and the call still succeeds.
    if (image.loadFromData(bytes, "BMP"))
        data->setImageData(image);
    // The clipboard takes ownership of data, so it must not be deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
    return true;
}

std::optional<std::vector<uint8_t>> Clipboard::GetDib()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return std::nullopt;
    if (data->hasFormat(kBmpMime)) {
        const QByteArray bytes = data->data(kBmpMime);
        // Bytes that do not convert fall through to the image, if one is offered.
        if (auto dib = DibFromBmpFile(
                std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.constData()), std::size_t(bytes.size()))))
            return dib;
    }
    if (data->hasImage())
        return DibFromImage(qvariant_cast<QImage>(data->imageData()));
    return std::nullopt;
}

bool Clipboard::HasDib()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // Looks only at the formats on offer and decodes nothing, so GetDib can still come back empty
    // after true.
    return data && (data->hasFormat(kBmpMime) || data->hasImage());
}

} // namespace platform
