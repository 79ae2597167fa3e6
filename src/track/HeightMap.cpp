/*
 * Turns grayscale PNG and TGA images into square height grids, and height grids into raw or PNG
 * files. On import the PNG signature chooses the path, the header is checked for kind, depth and
 * size, and DecodeOneChannel allocates and decodes only after that. The recognition functions
 * answer from the header and the file size alone, so they can run before a file is loaded in full.
 * The image decoders and BuildHeightmapFile clear message on entry, and an empty result comes with
 * the reason in it.
 */
#include "track/HeightMap.h"

#include "art/StbCodec.h"
#include "platform/ByteReader.h"
#include "platform/Endian.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

constexpr char kNotAnImage[] = "This file is not a PNG or TGA image.";
constexpr char kColourPng[] = "This image is a colour PNG; height maps must be grayscale.";
constexpr char kLowBitPng[] = "This PNG is 1-, 2- or 4-bit grayscale; height maps must be 8- or 16-bit.";
constexpr char kColourTga[] = "This image is a colour TGA; height maps must be 8-bit grayscale.";
constexpr char kDeepTga[] = "This TGA is not 8-bit; height maps must be 8-bit grayscale.";
constexpr char kFlippedTga[] = "This TGA is stored right to left; flip it horizontally and save it again.";
constexpr char kDamaged[] = "This image could not be decoded; the file may be damaged.";
constexpr char kNotAFormat[] = "That is not a heightmap format.";
constexpr char kNoMemory[] = "There is not enough memory to prepare the heightmap.";
constexpr char kAboveClassicScale[] =
    "This terrain has heights above 512 ft, which a file at the classic scale cannot hold.";
// The text buffer is one byte larger, for the terminating zero.
constexpr std::size_t kSizeMessageLimit = 199;

constexpr std::size_t kPngIhdrEnd = 33; // signature, IHDR length, type, 13 data bytes, CRC
// Bit 4 of the descriptor byte says that each row runs from right to left.
constexpr uint8_t kTgaRightToLeft = 0x10;

// What a PNG's IHDR chunk says, read only when it is the first chunk with 13 bytes.
struct PngHeader
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t bitDepth = 0;
    uint8_t colourType = 0;
};

// Reads up to byte 26 of the file, though all 33 bytes through the CRC must be present. The CRC
// itself is not compared here.
std::optional<PngHeader> ReadPngHeader(std::span<const uint8_t> bytes)
{
    if (bytes.size() < kPngIhdrEnd || !HasPngSignature(bytes))
        return std::nullopt;
    platform::ByteReader reader(bytes);
    std::span<const uint8_t> length, type, size;
    PngHeader header;
    reader.Seek(kPngSignatureSize);
    reader.Take(4, length);
    reader.Take(4, type);
    reader.Take(8, size);
    reader.ReadU8(header.bitDepth);
    reader.ReadU8(header.colourType);
    // The reads above are not checked one by one. This test must come first in the condition, as
    // the spans can be used only once they are known to be filled.
    if (!reader.Ok() || ReadU32BE(length.data()) != 13 || std::memcmp(type.data(), "IHDR", 4) != 0)
        return std::nullopt;
    // PNG stores its numbers with the high byte first, unlike TGA.
    header.width = ReadU32BE(size.data());
    header.height = ReadU32BE(size.data() + 4);
    return header;
}

// The fields of a TGA header the height-map checks look at.
struct TgaHeader
{
    uint8_t colourMapType = 0;
    uint8_t imageType = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t pixelDepth = 0;
    uint8_t descriptor = 0;
};

// Takes the 18 header bytes in file order: 1 + 1 + 1 + 9 + 2 + 2 + 1 + 1. The view is cut to the
// header, so a whole file and its first bytes give the same result.
std::optional<TgaHeader> ReadTgaHeader(std::span<const uint8_t> bytes)
{
    platform::ByteReader reader(bytes.first(std::min(bytes.size(), kTgaHeaderSize)));
    TgaHeader header;
    reader.Skip(1); // id length
    reader.ReadU8(header.colourMapType);
    reader.ReadU8(header.imageType);
    reader.Skip(9); // colour map fields, origin
    reader.ReadU16(header.width);
    reader.ReadU16(header.height);
    reader.ReadU8(header.pixelDepth);
    reader.ReadU8(header.descriptor);
    if (!reader.Ok())
        return std::nullopt;
    return header;
}

// Whether the file holds every pixel its header promises: the decoder reads
// a short file's missing pixels as black instead of failing.
bool TgaPixelDataComplete(std::span<const uint8_t> bytes, const TgaHeader& header)
{
    const std::size_t pixels = static_cast<std::size_t>(header.width) * header.height;
    platform::ByteReader reader(bytes);
    uint8_t idLength = 0;
    reader.ReadU8(idLength);
    // The pixels follow the header and the id text. A colour map would lie in between and is not
    // skipped, so the caller must have refused one already, along with types other than 3 and 11
    // and depths other than 8.
    reader.Seek(kTgaHeaderSize);
    reader.Skip(idLength);
    if (!reader.Ok())
        return false;
    if (header.imageType == 3)
        return reader.Remaining() >= pixels;
    // Run-length packets: a count byte, then one value for a run or count values.
    std::size_t covered = 0;
    while (covered < pixels) {
        uint8_t packet = 0;
        if (!reader.ReadU8(packet))
            return false;
        // The low seven bits hold the count less one. Packet 0x83 is a run of 4 pixels with one
        // value byte after it; 0x03 is 4 pixels with four value bytes.
        const std::size_t count = (packet & 0x7F) + 1u;
        if (!reader.Skip((packet & 0x80) ? 1 : count))
            return false;
        // The last packet may reach past the final pixel; the file still counts as complete.
        covered += count;
    }
    return true;
}

// Type 3 is uncompressed grayscale and type 11 its run-length form.
bool IsGreyTgaType(uint8_t type)
{
    return type == 3 || type == 11;
}

// The sizes stand for one byte per cell, two bytes per cell, and two bytes per point at four
// points a cell side. For 256 cells they are 65536, 131072 and 2097152; for 512 cells only 524288
// and 8388608 match.
bool IsRawHeightFileSize(std::size_t size, int cells)
{
    const std::size_t q = static_cast<std::size_t>(cells) * static_cast<std::size_t>(cells);
    return (cells == 256 && size == q) || size == q * 2 || size == q * 32;
}

// The failure text of a decode that returned nothing: the decoder's own reason
// when it found bytes missing or wrong, so the user learns which.
std::string DecodeFailureMessage()
{
    // Call this straight after the failed decode, before another one can replace the reason.
    const char* reason = StbFailureReason();
    if (StbReasonIsDamage(reason))
        return std::string("This image could not be decoded; ") + reason + ".";
    return kDamaged;
}

// Decodes into one channel after checking the size the decoder itself reads
// from the header, so that no allocation can outgrow the declared picture.
std::optional<DecodedHeightmap> DecodeOneChannel(std::span<const uint8_t> bytes, uint32_t width,
                                                 uint32_t height, int bitDepth, std::string& message)
{
    int declaredWidth = 0;
    int declaredHeight = 0;
    // The decoder takes the length as an int, so a longer input is refused here.
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        message = kDamaged;
        return std::nullopt;
    }
    if (!StbInfo(bytes, declaredWidth, declaredHeight)) {
        message = DecodeFailureMessage();
        return std::nullopt;
    }
    // The grid is sized from our own reading of the header, so the decoder has to agree on the
    // size before its pixels are copied.
    if (static_cast<uint32_t>(declaredWidth) != width || static_cast<uint32_t>(declaredHeight) != height) {
        message = kDamaged;
        return std::nullopt;
    }
    const std::size_t count = static_cast<std::size_t>(width) * height;
    DecodedHeightmap map;
    // One side is enough, as both callers have already refused images that are not square.
    map.side = static_cast<int>(width);
    map.bitDepth = bitDepth;
    try {
        map.heights.resize(count);
    } catch (const std::bad_alloc&) {
        message = kDamaged;
        return std::nullopt;
    }
    // 16-bit samples become heights unchanged, 0..65535, without passing through 8 bits.
    if (bitDepth == 16) {
        const auto pixels = DecodePng16(bytes, 1, declaredWidth, declaredHeight);
        if (!pixels) {
            message = DecodeFailureMessage();
            return std::nullopt;
        }
        std::copy_n(pixels->begin(), count, map.heights.begin());
        return map;
    }
    int decodedWidth = 0;
    int decodedHeight = 0;
    const StbPixels pixels = StbLoad(bytes, 1, StbAllocationCap(declaredWidth, declaredHeight, bytes.size()),
                                     decodedWidth, decodedHeight);
    if (!pixels || decodedWidth != declaredWidth || decodedHeight != declaredHeight) {
        // Pixels of an unexpected size leave no decoder reason to report, so the general text is
        // used for them.
        message = pixels ? kDamaged : DecodeFailureMessage();
        return std::nullopt;
    }
    // An 8-bit sample is the high byte of a height: 1 becomes 256 and 255 becomes 65280.
    for (std::size_t i = 0; i < count; ++i)
        map.heights[i] = int32_t{pixels.get()[i]} * 256;
    return map;
}

std::string Lower(std::string_view text)
{
    std::string out(text);
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char can hold.
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

bool IsHeightmapSideValid(uint32_t width, uint32_t height, int cells)
{
    if (cells < 1 || width != height)
        return false;
    const uint64_t n = static_cast<uint64_t>(cells);
    // A world of 256 cells takes a side of 256 or 1024. The 64-bit product cannot overflow for any
    // cell count.
    return width == n || width == n * 4;
}

std::string HeightmapSizeMessage(uint32_t width, uint32_t height, int cells)
{
    const uint64_t n = cells > 0 ? static_cast<uint64_t>(cells) : 0;
    char hint[64] = "";
    // Catches maps that store grid corners instead of cells: for 256 cells, a 257 or 1025 square
    // gets the hint.
    if (width == height && (width == n + 1 || width == n * 4 + 1))
        std::snprintf(hint, sizeof hint, " (a %u map: drop the last row and column)", width);
    char text[kSizeMessageLimit + 1];
    std::snprintf(text, sizeof text, "This image is %u x %u; height maps must be %d x %d or %d x %d%s.",
                  width, height, cells, cells, cells * 4, cells * 4, hint);
    return text;
}

std::optional<DecodedHeightmap> DecodeHeightmapImage(std::span<const uint8_t> bytes, int cells,
                                                     std::string& message)
{
    message.clear();
    // TGA has no signature at its start, so PNG is tried first and any other file of sufficient
    // length is judged by the TGA header checks.
    if (HasPngSignature(bytes))
        return DecodeGreyPngHeightmap(bytes, cells, message);
    if (bytes.size() >= kTgaHeaderSize)
        return DecodeGreyTgaHeightmap(bytes, cells, message);
    message = kNotAnImage;
    return std::nullopt;
}

std::optional<DecodedHeightmap> DecodeGreyPngHeightmap(std::span<const uint8_t> bytes, int cells,
                                                       std::string& message)
{
    message.clear();
    const auto header = ReadPngHeader(bytes);
    if (!header) {
        message = kNotAnImage;
        return std::nullopt;
    }
    // Types 2, 3 and 6 are true colour, palette and true colour with alpha. Types 0 and 4 are
    // grayscale without and with alpha; decoding to one channel drops the alpha. Kind is tested
    // before depth, so a 4-bit palette image is reported as colour.
    switch (header->colourType) {
    case 2:
    case 3:
    case 6:
        message = kColourPng;
        return std::nullopt;
    case 0:
    case 4:
        break;
    default:
        message = kNotAnImage;
        return std::nullopt;
    }
    if (header->bitDepth == 1 || header->bitDepth == 2 || header->bitDepth == 4) {
        message = kLowBitPng;
        return std::nullopt;
    }
    if (header->bitDepth != 8 && header->bitDepth != 16) {
        message = kNotAnImage;
        return std::nullopt;
    }
    // Checking the size before decoding limits the grid to four times the cell count on a side.
    if (!IsHeightmapSideValid(header->width, header->height, cells)) {
        message = HeightmapSizeMessage(header->width, header->height, cells);
        return std::nullopt;
    }
    return DecodeOneChannel(bytes, header->width, header->height, header->bitDepth, message);
}

std::optional<DecodedHeightmap> DecodeGreyTgaHeightmap(std::span<const uint8_t> bytes, int cells,
                                                       std::string& message)
{
    message.clear();
    const auto header = bytes.size() >= kTgaHeaderSize ? ReadTgaHeader(bytes) : std::nullopt;
    if (!header) {
        message = kNotAnImage;
        return std::nullopt;
    }
    // Types 1 and 2 are colour-mapped and true colour; 9 and 10 are their run-length forms. A
    // grayscale type that still declares a colour map is refused as colour too.
    switch (header->imageType) {
    case 1:
    case 2:
    case 9:
    case 10:
        message = kColourTga;
        return std::nullopt;
    case 3:
    case 11:
        if (header->colourMapType != 0) {
            message = kColourTga;
            return std::nullopt;
        }
        break;
    default:
        message = kNotAnImage;
        return std::nullopt;
    }
    if (header->pixelDepth != 8) {
        message = kDeepTga;
        return std::nullopt;
    }
    if (header->descriptor & kTgaRightToLeft) {
        message = kFlippedTga;
        return std::nullopt;
    }
    if (!IsHeightmapSideValid(header->width, header->height, cells)) {
        message = HeightmapSizeMessage(header->width, header->height, cells);
        return std::nullopt;
    }
    // The checks above leave one byte per pixel and no colour map, which is the layout this scan
    // relies on.
    if (!TgaPixelDataComplete(bytes, *header)) {
        message = kDamaged;
        return std::nullopt;
    }
    return DecodeOneChannel(bytes, header->width, header->height, 8, message);
}

// The header may be just the first bytes of the file, while fileSize is the size of all of it. A
// true result means the file should be treated as an image, not that it will decode.
bool IsHeightmapImageHeader(std::span<const uint8_t> header, std::size_t fileSize, int cells)
{
    if (fileSize < kTgaHeaderSize || header.size() < kTgaHeaderSize)
        return false;
    if (HasPngSignature(header))
        return true;
    const auto tga = ReadTgaHeader(header);
    if (!tga)
        return false;
    // A grayscale header with a fitting size wins even when the file length equals that of a raw
    // height file.
    if (IsGreyTgaType(tga->imageType) && tga->colourMapType == 0 && tga->pixelDepth == 8 &&
        tga->width == tga->height && (tga->width == cells || tga->width == cells * 4))
        return true;
    // Raw height files have no header, and their first heights can look like TGA fields. With 256
    // cells, a file of 131072 bytes that failed the strict test above is therefore taken as raw.
    if (IsRawHeightFileSize(fileSize, cells))
        return false;
    const uint8_t type = tga->imageType;
    const uint8_t depth = tga->pixelDepth;
    // This looser test also accepts colour, deep and wrongly sized TGA images, so they reach the
    // decoder and get its specific message.
    return (type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11) &&
           tga->colourMapType <= 1 &&
           (depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32) && tga->width != 0 &&
           tga->height != 0;
}

bool IsHeightmapImage(std::span<const uint8_t> bytes, int cells)
{
    return IsHeightmapImageHeader(bytes, bytes.size(), cells);
}

// An empty result means that no size problem was found: the size fits, the file is not taken for
// an image, or its header could not be read. For a PNG the caller must supply at least 33 bytes.
std::optional<std::string> HeightmapImageSizeError(std::span<const uint8_t> header, std::size_t fileSize,
                                                   int cells)
{
    if (!IsHeightmapImageHeader(header, fileSize, cells))
        return std::nullopt;
    uint32_t width = 0;
    uint32_t height = 0;
    if (HasPngSignature(header)) {
        const auto png = ReadPngHeader(header);
        if (!png)
            return std::nullopt;
        width = png->width;
        height = png->height;
    } else {
        const auto tga = ReadTgaHeader(header);
        if (!tga)
            return std::nullopt;
        width = tga->width;
        height = tga->height;
    }
    if (IsHeightmapSideValid(width, height, cells))
        return std::nullopt;
    return HeightmapSizeMessage(width, height, cells);
}

std::size_t RawHeightFileSize(int bitDepth, int side, int cells)
{
    if ((cells != 256 && cells != 512) || (bitDepth != 8 && bitDepth != 16))
        return 0;
    const std::size_t s = static_cast<std::size_t>(side);
    // One byte per height exists only for a 256 grid on 256 cells, giving 65536 bytes. Other
    // accepted grids take two bytes even when 8 bits are asked for: side 1024 on 256 cells gives
    // 2097152.
    if (bitDepth == 8 && side == 256 && cells == 256)
        return s * s;
    if (side == cells || side == cells * 4)
        return s * s * 2;
    return 0;
}

std::optional<std::vector<uint8_t>> HeightsToRawHeightFile(std::span<const int32_t> grid, int bitDepth,
                                                           int side, int cells)
{
    const std::size_t size = RawHeightFileSize(bitDepth, side, cells);
    const std::size_t count = static_cast<std::size_t>(side) * static_cast<std::size_t>(side);
    // The size is 0 for any side that does not fit the world, negative ones included, so the count
    // is used only for an accepted side.
    if (size == 0 || grid.size() < count)
        return std::nullopt;
    const auto values = grid.first(count);
    // One height outside 16 bits refuses the whole grid, so no value is cut to fit when it is
    // stored.
    if (std::any_of(values.begin(), values.end(), [](int32_t v) { return v < 0 || v > 0xFFFF; }))
        return std::nullopt;
    try {
        std::vector<uint8_t> out(size);
        // Size and count are equal only in the one-byte form. It keeps the high byte, so 29696 is
        // stored as 116 and any part below 256 is lost.
        if (size == count) {
            for (std::size_t i = 0; i < count; ++i)
                out[i] = static_cast<uint8_t>(values[i] >> 8);
        } else {
            for (std::size_t i = 0; i < count; ++i)
                platform::WriteU16LE(&out[i * 2], static_cast<uint32_t>(values[i]));
        }
        return out;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

uint16_t TallHeightToSample(int32_t height)
{
    // Adding 8 before dividing by 16 rounds to the nearest sample: 23 gives 1 and 24 gives 2. The
    // sum is 64-bit so the largest height cannot overflow; negative heights end at 0 and those
    // above 1048560 or so at 65535.
    const int64_t sample = (static_cast<int64_t>(height) + 8) >> 4;
    return static_cast<uint16_t>(std::clamp<int64_t>(sample, 0, 0xFFFF));
}

std::optional<std::vector<uint8_t>> BuildHeightmapFile(std::span<const int32_t> grid, int side, int format,
                                                       bool tall, std::string& message)
{
    message.clear();
    // The side is known to be positive and within its limit before it is multiplied, and a longer
    // grid is allowed, with the rest ignored.
    if (grid.empty() || side < 1 || side > kMaxHeightmapExportSide || format < kHeightmapPng16 ||
        format > kHeightmapRaw16 || grid.size() < static_cast<std::size_t>(side) * side) {
        message = kNotAFormat;
        return std::nullopt;
    }
    const std::size_t count = static_cast<std::size_t>(side) * side;
    std::span<const int32_t> heights = grid.first(count);
    // Declared outside the branch because heights may point into it until the file has been built.
    std::vector<int32_t> samples;
    if (tall) {
        try {
            samples.resize(count);
        } catch (const std::bad_alloc&) {
            message = kNoMemory;
            return std::nullopt;
        }
        std::transform(heights.begin(), heights.end(), samples.begin(),
                       [](int32_t h) { return int32_t{TallHeightToSample(h)}; });
        heights = samples;
    } else if (format != kHeightmapPng8 &&
               std::any_of(heights.begin(), heights.end(), [](int32_t h) { return h < 0 || h > 0xFFFF; })) {
        // A 16-bit sample holds 0..65535, so a single height of 70000 refuses the export. The
        // 8-bit PNG format does not take this branch.
        message = kAboveClassicScale;
        return std::nullopt;
    }

    // Raw output is always two bytes per value, low byte first, with no header. On a tall track
    // these are the scaled samples, not the heights.
    if (format == kHeightmapRaw16) {
        try {
            std::vector<uint8_t> raw(count * 2);
            for (std::size_t i = 0; i < count; ++i)
                platform::WriteU16LE(&raw[i * 2], static_cast<uint32_t>(heights[i]));
            return raw;
        } catch (const std::bad_alloc&) {
            message = kNoMemory;
            return std::nullopt;
        }
    }
    auto png = EncodeHeightGridPng(heights, side, format == kHeightmapPng16 ? 16 : 8);
    if (!png)
        message = kNoMemory;
    return png;
}

int HeightmapFormatFromExtension(std::string_view extension, int defaultFormat, bool tall)
{
    // The dot is optional and case is ignored, so ".PNG" and "png" give the same answer.
    if (!extension.empty() && extension.front() == '.')
        extension.remove_prefix(1);
    const std::string ext = Lower(extension);
    if (ext == "raw")
        return kHeightmapRaw16;
    // The extension does not tell the depth, so the default decides: 8-bit stays 8-bit, and a raw
    // default gives 8-bit on a tall track and 16-bit otherwise.
    if (ext == "png")
        return (defaultFormat == kHeightmapPng8 || (defaultFormat == kHeightmapRaw16 && tall))
                   ? kHeightmapPng8
                   : kHeightmapPng16;
    // An unknown or empty extension keeps a default that is within the format range; the line
    // below handles one that is not.
    if (defaultFormat >= kHeightmapPng16 && defaultFormat <= kHeightmapRaw16)
        return defaultFormat;
    return tall ? kHeightmapPng8 : kHeightmapPng16;
}
