/*
 * Parses and checks packed bitmaps, and adds or strips the file header in front of them.
 * ReadDibHeader does the bounds checks on header, masks and colour table; the offset and file
 * conversions rely on it. It does not judge width, height or depth: DibRowBytes and DibRowsFit do
 * that, so call DibRowsFit before touching pixels.
 */
#include "platform/DibFile.h"

#include <algorithm>
#include <climits>
#include <iterator>

namespace platform {

namespace {

constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::size_t kInfoHeaderBytes = 40;

uint32_t U32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutU32(uint8_t* p, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace

std::optional<DibHeader> ReadDibHeader(std::span<const uint8_t> dib)
{
    if (dib.size() < kInfoHeaderBytes)
        return std::nullopt;
    const uint32_t headerSize = U32(dib.data());
    if (headerSize < kInfoHeaderBytes || headerSize > dib.size())
        return std::nullopt;
    DibHeader header;
    header.width = int32_t(U32(dib.data() + 4));
    header.height = int32_t(U32(dib.data() + 8));
    header.bitsPerPixel = dib[14] | dib[15] << 8;
    header.compression = U32(dib.data() + 16);
    uint32_t colours = U32(dib.data() + 32);
    // A zero count means the full table for the depth: 4 bits give 16 entries, 8 bits give 256.
    if (header.bitsPerPixel <= 8 && colours == 0)
        colours = 1u << header.bitsPerPixel;
    // This cap also keeps the table at 1024 bytes or less, so a huge count cannot distort the
    // offset sum below.
    if (colours > 256)
        return std::nullopt;
    header.colours = colours;
    std::size_t offset = headerSize;
    if (header.compression == kDibBitFields) {
        // A 40-byte header is followed by the masks; a larger one holds them
        // at the same place.
        if (kInfoHeaderBytes + 12 > dib.size())
            return std::nullopt;
        for (int i = 0; i < 3; ++i)
            header.masks[i] = U32(dib.data() + kInfoHeaderBytes + 4 * std::size_t(i));
        // Only here do the masks lie outside the header: 40 + 12 puts the colour table or pixels
        // at 52.
        if (headerSize == kInfoHeaderBytes)
            offset += 12;
    }
    offset += 4 * std::size_t(colours);
    if (offset > dib.size())
        return std::nullopt;
    header.pixelOffset = offset;
    return header;
}

std::optional<std::size_t> DibPixelOffset(std::span<const uint8_t> dib)
{
    const auto header = ReadDibHeader(dib);
    if (!header)
        return std::nullopt;
    return header->pixelOffset;
}

std::optional<std::size_t> DibRowBytes(const DibHeader& header)
{
    static constexpr int kBits[] = {1, 4, 8, 16, 24, 32};
    if (header.width <= 0 ||
        std::find(std::begin(kBits), std::end(kBits), header.bitsPerPixel) == std::end(kBits))
        return std::nullopt;
    // Rounds the bits up to whole 32-bit units: width 3 at 24 bits is 72 bits, (72 + 31) / 32 = 3
    // units, 12 bytes.
    return (std::size_t(header.width) * std::size_t(header.bitsPerPixel) + 31) / 32 * 4;
}

bool DibRowsFit(std::span<const uint8_t> dib, const DibHeader& header)
{
    if (header.compression != kDibRgb && header.compression != kDibBitFields)
        return false;
    const auto row = DibRowBytes(header);
    if (!row || header.height == 0 || header.height == INT32_MIN)
        return false;
    const std::size_t rows =
        std::size_t(header.height < 0 ? -int64_t(header.height) : int64_t(header.height));
    // Checked first, since the unsigned subtraction below would wrap.
    if (header.pixelOffset > dib.size())
        return false;
    // Dividing avoids a rows * row product that could overflow; the row is at least 4 bytes, as
    // its width is positive.
    return rows <= (dib.size() - header.pixelOffset) / *row;
}

std::optional<std::vector<uint8_t>> DibFromBmpFile(std::span<const uint8_t> file)
{
    if (file.size() < kFileHeaderBytes + kInfoHeaderBytes || file[0] != 'B' || file[1] != 'M')
        return std::nullopt;
    const std::span<const uint8_t> dib = file.subspan(kFileHeaderBytes);
    if (!DibPixelOffset(dib))
        return std::nullopt;
    return std::vector<uint8_t>(dib.begin(), dib.end());
}

std::vector<uint8_t> BmpFileFromDib(std::span<const uint8_t> dib)
{
    std::vector<uint8_t> file(kFileHeaderBytes + dib.size(), 0);
    file[0] = 'B';
    file[1] = 'M';
    PutU32(file.data() + 2, uint32_t(file.size()));
    // A block whose headers do not parse is still wrapped, with the pixel offset set to the file's
    // end.
    const std::size_t offset = DibPixelOffset(dib).value_or(dib.size());
    PutU32(file.data() + 10, uint32_t(kFileHeaderBytes + offset));
    std::copy(dib.begin(), dib.end(), file.begin() + kFileHeaderBytes);
    return file;
}

} // namespace platform
