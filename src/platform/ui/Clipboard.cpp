#include "platform/ui/Clipboard.h"

#include "platform/Endian.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <cstring>

namespace platform::Clipboard {

namespace {

constexpr const char* kBmpMime = "image/bmp";
constexpr std::size_t kFileHeader = 14;
constexpr std::size_t kInfoHeader = 40;

// Where a packed DIB's pixels start: after its header, masks and colour
// table. None when the header is not one the format knows.
std::optional<std::size_t> PackedPixelOffset(std::span<const uint8_t> dib)
{
    if (dib.size() < kInfoHeader)
        return std::nullopt;
    const uint32_t headerSize = ReadU32LE(dib.data());
    if (headerSize < kInfoHeader || headerSize > dib.size())
        return std::nullopt;
    const uint32_t bits = ReadU16LE(dib.data() + 14);
    const uint32_t compression = ReadU32LE(dib.data() + 16);
    uint64_t colours = ReadU32LE(dib.data() + 32);
    if (colours == 0 && bits <= 8)
        colours = uint64_t{1} << bits;
    uint64_t offset = headerSize + colours * 4;
    if (headerSize == kInfoHeader && compression == 3)
        offset += 12;
    if (offset > dib.size())
        return std::nullopt;
    return static_cast<std::size_t>(offset);
}

std::vector<uint8_t> DibFromImage(const QImage& source)
{
    std::vector<uint8_t> dib;
    const int width = source.width();
    const int height = source.height();
    if (width < 1 || height < 1)
        return dib;
    const bool indexed = source.format() == QImage::Format_Indexed8 && source.colorCount() <= 256;
    const QImage image = indexed ? source : source.convertToFormat(QImage::Format_BGR888);
    const int bits = indexed ? 8 : 24;
    const std::size_t rowBytes = ((std::size_t(width) * bits + 31) / 32) * 4;
    const std::size_t colours = indexed ? std::size_t(image.colorCount()) : 0;
    const std::size_t bitsAt = kInfoHeader + colours * 4;
    dib.assign(bitsAt + rowBytes * std::size_t(height), 0);
    uint8_t* p = dib.data();
    WriteU32LE(p, kInfoHeader);
    WriteU32LE(p + 4, static_cast<uint32_t>(width));
    WriteU32LE(p + 8, static_cast<uint32_t>(height));
    WriteU16LE(p + 12, 1);
    WriteU16LE(p + 14, static_cast<uint32_t>(bits));
    WriteU32LE(p + 20, static_cast<uint32_t>(rowBytes * std::size_t(height)));
    WriteU32LE(p + 32, static_cast<uint32_t>(colours));
    for (std::size_t i = 0; i < colours; ++i) {
        const QRgb c = image.color(static_cast<int>(i));
        p[kInfoHeader + i * 4] = static_cast<uint8_t>(qBlue(c));
        p[kInfoHeader + i * 4 + 1] = static_cast<uint8_t>(qGreen(c));
        p[kInfoHeader + i * 4 + 2] = static_cast<uint8_t>(qRed(c));
    }
    const std::size_t used = std::size_t(width) * (bits / 8);
    for (int y = 0; y < height; ++y)
        std::memcpy(p + bitsAt + std::size_t(height - 1 - y) * rowBytes, image.constScanLine(y), used);
    return dib;
}

} // namespace

bool SetDib(std::span<const uint8_t> dib)
{
    const std::optional<std::size_t> pixels = PackedPixelOffset(dib);
    if (!pixels)
        return false;
    QByteArray file(static_cast<qsizetype>(kFileHeader + dib.size()), '\0');
    auto* p = reinterpret_cast<uint8_t*>(file.data());
    p[0] = 'B';
    p[1] = 'M';
    WriteU32LE(p + 2, static_cast<uint32_t>(file.size()));
    WriteU32LE(p + 10, static_cast<uint32_t>(kFileHeader + *pixels));
    std::memcpy(p + kFileHeader, dib.data(), dib.size());
    auto* mime = new QMimeData;
    mime->setData(kBmpMime, file);
    const QImage image = QImage::fromData(file, "BMP");
    if (!image.isNull())
        mime->setImageData(image);
    QGuiApplication::clipboard()->setMimeData(mime);
    return true;
}

bool HasDib()
{
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    return mime && (mime->hasFormat(kBmpMime) || mime->hasImage());
}

std::optional<std::vector<uint8_t>> GetDib()
{
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (!mime)
        return std::nullopt;
    if (mime->hasFormat(kBmpMime)) {
        const QByteArray file = mime->data(kBmpMime);
        if (file.size() > qsizetype(kFileHeader) && file[0] == 'B' && file[1] == 'M') {
            const auto* p = reinterpret_cast<const uint8_t*>(file.constData());
            return std::vector<uint8_t>(p + kFileHeader, p + file.size());
        }
    }
    if (mime->hasImage()) {
        const QImage image = qvariant_cast<QImage>(mime->imageData());
        std::vector<uint8_t> dib = DibFromImage(image);
        if (!dib.empty())
            return dib;
    }
    return std::nullopt;
}

} // namespace platform::Clipboard
