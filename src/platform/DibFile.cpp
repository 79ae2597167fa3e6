#include "platform/DibFile.h"

#include <algorithm>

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

std::optional<std::size_t> DibPixelOffset(std::span<const uint8_t> dib)
{
    if (dib.size() < kInfoHeaderBytes)
        return std::nullopt;
    const uint32_t headerSize = U32(dib.data());
    if (headerSize < kInfoHeaderBytes || headerSize > dib.size())
        return std::nullopt;
    const int bits = dib[14] | dib[15] << 8;
    uint32_t colours = U32(dib.data() + 32);
    if (bits <= 8 && colours == 0)
        colours = 1u << bits;
    if (colours > 256)
        return std::nullopt;
    const std::size_t offset = std::size_t(headerSize) + 4 * std::size_t(colours);
    if (offset > dib.size())
        return std::nullopt;
    return offset;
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
    const std::size_t offset = DibPixelOffset(dib).value_or(dib.size());
    PutU32(file.data() + 10, uint32_t(kFileHeaderBytes + offset));
    std::copy(dib.begin(), dib.end(), file.begin() + kFileHeaderBytes);
    return file;
}

} // namespace platform
