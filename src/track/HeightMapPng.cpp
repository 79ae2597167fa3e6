// The editor's own PNG layout for height maps and enlarged masks: every row
// Paeth-filtered, the whole zlib stream in a single IDAT chunk, so a file is
// its compressed data plus 57 bytes. The game reads the heights PNGs of a pod.

#include "art/StbCodec.h"
#include "platform/Endian.h"
#include "pod/HeightScale.h"
#include "track/HeightMap.h"
#include "track/TerrainGrid.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stb/stb_image.h>

namespace {

constexpr uint8_t kPngSignature[kPngSignatureSize] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr uint8_t kPaethFilter = 4;
// Applies to the doubled picture, so a source side may be at most 8192.
constexpr int kMaxEnlargedSide = 16384;
// Counts the doubled picture's uncompressed pixel bytes, not the file size. A total of exactly
// this value still passes.
constexpr uint64_t kMaxEnlargedBytes = uint64_t{256} << 20;

// These texts are sentence tails: the caller puts the mask's name in front, so they start in lower
// case and carry no full stop.
constexpr char kEnlargeNotImage[] = "is not a PNG or TGA image";
constexpr char kEnlargeDamaged[] = "could not be decoded (the file may be damaged)";
constexpr char kEnlargeTooBig[] = "is too big to enlarge (the new picture would pass 256 MB)";
constexpr char kEnlargeNoMemory[] = "could not be enlarged: not enough memory";

// Keeps only the low 16 bits: 0x1234 becomes 0x12, 0x34, but 0x10000 would become 0, 0. Values
// that may be larger must be range-checked first, as EncodeHeightGridPng does.
void PutSample16BE(uint8_t* to, uint32_t value)
{
    to[0] = static_cast<uint8_t>(value >> 8);
    to[1] = static_cast<uint8_t>(value);
}

} // namespace

// Each byte is widened to unsigned before its shift; a plain uint8_t would be promoted to int, and
// a top byte of 0x80 or more would reach the sign bit. The bytes 00 00 00 0D give 13.
uint32_t ReadU32BE(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

void WriteU32BE(uint8_t* p, uint32_t value)
{
    p[0] = static_cast<uint8_t>(value >> 24);
    p[1] = static_cast<uint8_t>(value >> 16);
    p[2] = static_cast<uint8_t>(value >> 8);
    p[3] = static_cast<uint8_t>(value);
}

// The size test must come first, since the comparison reads eight bytes whatever the span holds.
bool HasPngSignature(std::span<const uint8_t> bytes)
{
    return bytes.size() >= kPngSignatureSize &&
           std::memcmp(bytes.data(), kPngSignature, kPngSignatureSize) == 0;
}

// The 16-bit decoder of stb_image has no allocation cap of its own. Decoding
// the same bytes first through the capped 8-bit path proves that their
// compressed data expands no further than the declared picture, so the
// second decode cannot be driven into a huge allocation.
std::optional<std::vector<uint16_t>> DecodePng16(std::span<const uint8_t> bytes, int channels, int width,
                                                 int height)
{
    // stb_image takes the input length as an int, so a longer input is refused before the cast
    // below could change it.
    if (channels < 1 || channels > 4 || width < 1 || height < 1 ||
        bytes.size() > static_cast<std::size_t>(INT_MAX))
        return std::nullopt;
    int decodedWidth = 0;
    int decodedHeight = 0;
    StbPixels checked =
        StbLoad(bytes, channels, StbAllocationCap(width, height, bytes.size()), decodedWidth, decodedHeight);
    // A picture whose real size differs from the declared one is refused, because callers index
    // the samples with the declared width and height.
    if (!checked || decodedWidth != width || decodedHeight != height)
        return std::nullopt;
    // The 8-bit pixels served only as a check. Freeing them here keeps them from sitting in memory
    // beside the 16-bit decode.
    checked.reset();
    int inFile = 0;
    // The buffer belongs to stb_image and must go back through stbi_image_free; the deleter does
    // so on every way out, including a failed copy below.
    std::unique_ptr<uint16_t, decltype(&stbi_image_free)> pixels(
        stbi_load_16_from_memory(bytes.data(), static_cast<int>(bytes.size()), &decodedWidth, &decodedHeight,
                                 &inFile, channels),
        &stbi_image_free);
    if (!pixels || decodedWidth != width || decodedHeight != height)
        return std::nullopt;
    try {
        const std::size_t count =
            static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * channels;
        return std::vector<uint16_t>(pixels.get(), pixels.get() + count);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

// EncodePaethPng carries its own inline form of this predictor for speed; the two have to choose
// alike, ties included.
uint8_t PaethPredictor(int left, int above, int aboveLeft)
{
    return PngPaeth(left, above, aboveLeft);
}

void WritePngChunk(std::vector<uint8_t>& out, const char type[4], std::span<const uint8_t> data)
{
    AppendPngChunk(out, type, data);
}

std::vector<uint8_t> ZlibStoreOnly(std::span<const uint8_t> data)
{
    return PngStoreZlib(data);
}

std::optional<std::vector<uint8_t>> EncodePaethPng(int width, int height, int bitDepth, PngColour colour,
                                                   const PngRowSource& rows, PngCompression compression)
{
    const int channels = PngChannelCount(colour);
    if (channels == 0 || (bitDepth != 8 && bitDepth != 16) || width < 1 || height < 1 || !rows)
        return std::nullopt;
    // The distance in bytes between a byte and its left neighbour for the filter: 1 for 8-bit
    // grey, 2 for 16-bit grey, 6 for 16-bit RGB. A 16-bit sample is thus predicted high byte from
    // high byte and low from low.
    const std::size_t pixelBytes = static_cast<std::size_t>(channels) * (bitDepth / 8);
    const std::size_t rowBytes = pixelBytes * static_cast<std::size_t>(width);
    // The filtered data goes to the compressor in one piece (int-sized) and
    // the stream into one chunk (32-bit length).
    const uint64_t filteredBytes = (uint64_t{rowBytes} + 1) * static_cast<uint64_t>(height);
    // The extra byte per row is the filter type. A 16-bit grey picture of side 8192 needs (16384 +
    // 1) x 8192 = 134,225,920 bytes and fits.
    if (filteredBytes > static_cast<uint64_t>(INT_MAX) - 65536)
        return std::nullopt;
    try {
        // PNG treats the row above the first one as zeros, so this buffer has to start cleared. In
        // row 0 the predictor then comes down to the left byte.
        std::vector<uint8_t> above(rowBytes, 0);
        std::vector<uint8_t> current(rowBytes, 0);
        // Every byte is written below: nothing to clear first.
        auto filteredOwner =
            std::make_unique_for_overwrite<uint8_t[]>(static_cast<std::size_t>(filteredBytes));
        const std::span<const uint8_t> filtered(filteredOwner.get(), static_cast<std::size_t>(filteredBytes));
        for (int y = 0; y < height; ++y) {
            // Rows are asked for once each, from top to bottom. After the swap below the buffer
            // still holds an older row, so the source must write every byte of it.
            rows(y, current);
            uint8_t* out = filteredOwner.get() + static_cast<std::size_t>(y) * (rowBytes + 1);
            out[0] = kPaethFilter;
            // The first pixel has nothing to its left: its predictor is the
            // byte above.
            const std::size_t first = std::min(pixelBytes, rowBytes);
            // Differences wrap modulo 256, which the reader undoes by adding: 3 under a 5 is
            // stored as 254, and 254 + 5 gives 3 again.
            for (std::size_t i = 0; i < first; ++i)
                out[i + 1] = static_cast<uint8_t>(current[i] - above[i]);
            // PaethPredictor written out, its distances without the sum.
            for (std::size_t i = first; i < rowBytes; ++i) {
                const int a = current[i - pixelBytes];
                const int b = above[i];
                const int c = above[i - pixelBytes];
                // With p = a + b - c, the distances |p - a|, |p - b| and |p - c| shorten to these
                // three. For a = 100, b = 110, c = 105 they are 5, 5 and 0, so c is the predictor
                // and a current byte of 107 is stored as 2.
                const int pa = std::abs(b - c);
                const int pb = std::abs(a - c);
                const int pc = std::abs(a + b - 2 * c);
                // Ties go to left, then above, then above-left. PNG fixes this order, and a reader
                // that rebuilds the row relies on it; changing a <= to < would corrupt pictures.
                const int predictor = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
                out[i + 1] = static_cast<uint8_t>(current[i] - predictor);
            }
            // The unfiltered row becomes the next row's neighbour without a copy. Prediction works
            // on original bytes, not on the filtered ones.
            above.swap(current);
        }
        above = {};
        current = {};

        std::vector<uint8_t> zlib;
        if (compression == PngCompression::Deflate) {
            if (auto packed = StbDeflate(filtered))
                zlib = std::move(*packed);
        }
        // A zlib stream is never empty, so an empty vector means either that no compression was
        // asked for or that the compressor gave nothing. Both end in stored blocks, and the
        // picture is still valid.
        if (zlib.empty())
            zlib = ZlibStoreOnly(filtered);
        // The filtered rows can be as large as the whole picture, so they go before the file is
        // assembled. The span over them must not be used after this.
        filteredOwner.reset();
        if (zlib.size() > UINT32_MAX - 64)
            return std::nullopt;

        std::vector<uint8_t> png;
        // 8 signature bytes, 25 for IHDR and 12 each for the frames of IDAT and IEND make the 57,
        // so appending the chunks needs no reallocation.
        png.reserve(zlib.size() + kPngOverheadBytes);
        png.assign(kPngSignature, kPngSignature + kPngSignatureSize);
        // The IHDR layout is fixed: width at 0, height at 4, bit depth at 8, colour type at 9,
        // then three more bytes.
        uint8_t header[13] = {};
        WriteU32BE(header, static_cast<uint32_t>(width));
        WriteU32BE(header + 4, static_cast<uint32_t>(height));
        header[8] = static_cast<uint8_t>(bitDepth);
        // The enumerator's value goes into the file as it is, so PngColour has to keep PNG's own
        // colour type numbers.
        header[9] = static_cast<uint8_t>(colour);
        // Compression, filter method and interlace are all 0.
        WritePngChunk(png, "IHDR", header);
        WritePngChunk(png, "IDAT", zlib);
        WritePngChunk(png, "IEND", {});
        return png;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<std::vector<uint8_t>> EncodeHeightGridPng(std::span<const int32_t> grid, int side, int bitDepth,
                                                        PngCompression compression)
{
    if (side < 1 || side > kMaxHeightmapExportSide || (bitDepth != 8 && bitDepth != 16))
        return std::nullopt;
    const std::size_t count = static_cast<std::size_t>(side) * side;
    // A longer grid is accepted; only its first side x side values are checked and written.
    if (grid.size() < count)
        return std::nullopt;
    // Checked before any encoding, because the sample writer would silently cut a value outside 16
    // bits down to its low half.
    if (bitDepth == 16 && std::any_of(grid.begin(), grid.begin() + static_cast<std::ptrdiff_t>(count),
                                      [](int32_t v) { return v < 0 || v > 0xFFFF; }))
        return std::nullopt;
    const std::size_t width = static_cast<std::size_t>(side);
    return EncodePaethPng(
        side, side, bitDepth, PngColour::Grey,
        [&](int y, std::span<uint8_t> row) {
            const int32_t* from = grid.data() + static_cast<std::size_t>(y) * width;
            if (bitDepth == 16) {
                for (std::size_t x = 0; x < width; ++x)
                    PutSample16BE(&row[x * 2], static_cast<uint32_t>(from[x]));
            } else {
                for (std::size_t x = 0; x < width; ++x)
                    row[x] = static_cast<uint8_t>(RoundHeightToByte(from[x]));
            }
        },
        compression);
}

std::optional<std::vector<uint8_t>> EncodeHeightsPng(CTerrainGrid& grid)
{
    // Must run before the height pointers are fetched, so that they show the heights in step.
    grid.SyncHeights();
    const int cells = grid.GetCells();
    // The most detailed heights win: the Full Map first, then the 16-bit heights, then the 8-bit
    // ones. The Full Map has four points per cell along each side, so 256 cells give a picture of
    // side 1024.
    if (const int32_t* full = grid.GetFullMapHeights()) {
        const int side = cells * 4;
        return EncodeHeightGridPng(std::span<const int32_t>(full, static_cast<std::size_t>(side) * side),
                                   side, 16);
    }
    const std::size_t count = static_cast<std::size_t>(cells) * cells;
    if (const int32_t* heights = grid.GetHeights16())
        return EncodeHeightGridPng(std::span<const int32_t>(heights, count), cells, 16);
    // 8-bit heights x 256 round back to the same bytes.
    const uint8_t* bytes = grid.GetHeights8();
    const std::size_t width = static_cast<std::size_t>(cells);
    return EncodePaethPng(cells, cells, 8, PngColour::Grey, [&](int y, std::span<uint8_t> row) {
        std::memcpy(row.data(), bytes + static_cast<std::size_t>(y) * width, width);
    });
}

std::optional<std::vector<uint8_t>> EncodeScaledHeightsPng(CTerrainGrid& grid, int step, int base)
{
    grid.SyncHeights();
    const int cells = grid.GetCells();
    const int32_t* heights = grid.GetFullMapHeights();
    int side = cells * 4;
    // Without a Full Map the picture falls back to one sample per cell. Unlike EncodeHeightsPng
    // there is no 8-bit fallback, so a grid with neither kind of height yields no value.
    if (!heights) {
        heights = grid.GetHeights16();
        side = cells;
    }
    if (!heights)
        return std::nullopt;
    const std::size_t width = static_cast<std::size_t>(side);
    try {
        // Each row is scaled as it is filtered: no copy of the whole grid.
        std::vector<uint16_t> samples(width);
        return EncodePaethPng(side, side, 16, PngColour::Grey, [&](int y, std::span<uint8_t> row) {
            HeightsToSamples(std::span<const int32_t>(heights + static_cast<std::size_t>(y) * width, width),
                             step, base, samples);
            for (std::size_t x = 0; x < width; ++x)
                PutSample16BE(&row[x * 2], samples[x]);
        });
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

// Works from cheap to costly: the format, then the header, then the size limits, and only then the
// pixels, so an oversized picture is refused before it is decoded. The message stays empty on
// success. A PNG comes out as PNG with its bit depth kept, a TGA as an uncompressed TGA.
std::optional<std::vector<uint8_t>> EnlargeImage2x(std::span<const uint8_t> bytes, std::string& message)
{
    message.clear();
    // Anything shorter than a TGA header cannot be either format, and stb_image takes lengths as
    // int.
    if (bytes.size() < kTgaHeaderSize || bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        message = kEnlargeNotImage;
        return std::nullopt;
    }
    const bool png = HasPngSignature(bytes);
    // The enlarged picture is written in its own format, which must be one the
    // mask's tag can name: a BMP or JPEG saved under a ".png" name is refused.
    if (!png && !StbReadsAsTga(bytes)) {
        message = kEnlargeNotImage;
        return std::nullopt;
    }
    int width = 0;
    int height = 0;
    int fileChannels = 0;
    // Reads only the header, so the size is known before memory is spent on pixels.
    const bool headerRead = stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width,
                                                  &height, &fileChannels) != 0;
    if (!headerRead) {
        // The decoder refuses sides beyond its limit even in its header
        // query; such a PNG is still a picture, only too big.
        if (png && bytes.size() > 32 && ReadU32BE(bytes.data() + 8) == 13 &&
            std::memcmp(bytes.data() + 12, "IHDR", 4) == 0) {
            // Held in 64 bits so that doubling cannot wrap: a declared width of 0x80000000 doubled
            // in 32 bits would be 0 and look small.
            const uint64_t w = ReadU32BE(bytes.data() + 16);
            const uint64_t h = ReadU32BE(bytes.data() + 20);
            message =
                (w * 2 > kMaxEnlargedSide || h * 2 > kMaxEnlargedSide) ? kEnlargeTooBig : kEnlargeNotImage;
        } else {
            message = kEnlargeNotImage;
        }
        return std::nullopt;
    }
    if (width < 1 || height < 1 || fileChannels < 1 || fileChannels > 4) {
        message = kEnlargeDamaged;
        return std::nullopt;
    }
    const bool sixteen = png && stbi_is_16_bit_from_memory(bytes.data(), static_cast<int>(bytes.size())) != 0;
    const int sampleBytes = sixteen ? 2 : 1;
    const int inChannels = fileChannels;
    // TGA has no grey-and-alpha pixel a reader can rely on: such a picture
    // goes out as B,G,R,A.
    const int outChannels = (!png && inChannels == 2) ? 4 : inChannels;
    // The side tests come first and bound the product that follows. The factor 4 is twice the
    // width times twice the height: a 4096 x 4096 RGBA picture with 8-bit samples comes to exactly
    // 256 MB and passes, while the same picture with 16-bit samples is refused.
    if (width > kMaxEnlargedSide / 2 || height > kMaxEnlargedSide / 2 ||
        uint64_t{4} * static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * outChannels *
                sampleBytes >
            kMaxEnlargedBytes) {
        message = kEnlargeTooBig;
        return std::nullopt;
    }
    const int newWidth = width * 2;
    const int newHeight = height * 2;

    // Only one of these two is filled, depending on the sample size. Both keep the file's own
    // channel count.
    StbPixels pixels8;
    std::optional<std::vector<uint16_t>> pixels16;
    if (sixteen) {
        pixels16 = DecodePng16(bytes, inChannels, width, height);
    } else {
        int decodedWidth = 0;
        int decodedHeight = 0;
        pixels8 = StbLoad(bytes, inChannels, StbAllocationCap(width, height, bytes.size()), decodedWidth,
                          decodedHeight);
        // The rows are copied by the header's size, so pixels of another size are dropped and
        // reported as damaged.
        if (decodedWidth != width || decodedHeight != height)
            pixels8.reset();
    }
    if (!pixels8 && !pixels16) {
        message = kEnlargeDamaged;
        return std::nullopt;
    }

    const std::size_t oldWidth = static_cast<std::size_t>(width);
    const bool alpha = outChannels == 2 || outChannels == 4;
    if (png) {
        static constexpr PngColour kColours[4] = {PngColour::Grey, PngColour::GreyAlpha, PngColour::Rgb,
                                                  PngColour::Rgba};
        const std::size_t pixelBytes = static_cast<std::size_t>(outChannels) * sampleBytes;
        const std::size_t newWidthBytes = static_cast<std::size_t>(newWidth) * pixelBytes;
        auto rows = [&](int y, std::span<uint8_t> row) {
            // The encoder reuses its row buffers, so each row is cleared before anything is drawn.
            // The order is black, then opaque alpha, then the picture, whose own alpha replaces
            // the opaque one in the left half.
            std::fill(row.begin(), row.end(), uint8_t{0});
            if (alpha) {
                // Alpha is the last sample of a pixel. For 16-bit RGBA a pixel is 8 bytes, so this
                // writes two bytes at 6, 14, 22 and so on.
                for (std::size_t at = pixelBytes - sampleBytes; at < newWidthBytes; at += pixelBytes)
                    std::fill_n(&row[at], sampleBytes, uint8_t{0xFF});
            }
            // Rows below the source picture stay black.
            if (y >= height)
                return;
            // Counts samples, not bytes, so the same index serves both the 8-bit and the 16-bit
            // pixels.
            const std::size_t samples = oldWidth * static_cast<std::size_t>(inChannels);
            const std::size_t first = static_cast<std::size_t>(y) * samples;
            if (sixteen) {
                for (std::size_t i = 0; i < samples; ++i)
                    PutSample16BE(&row[i * 2], (*pixels16)[first + i]);
            } else {
                std::memcpy(row.data(), pixels8.get() + first, samples);
            }
        };
        // The checks above leave valid arguments and a size under the encoder's limit, so a
        // missing result is reported as a memory shortage.
        auto encoded = EncodePaethPng(newWidth, newHeight, sampleBytes * 8, kColours[outChannels - 1], rows);
        if (!encoded)
            message = kEnlargeNoMemory;
        return encoded;
    }

    try {
        const std::size_t pixelBytes = static_cast<std::size_t>(outChannels);
        const std::size_t rowBytes = static_cast<std::size_t>(newWidth) * pixelBytes;
        // Zero filling makes the canvas black and also leaves the unset header fields at 0: no
        // image ID and no colour map.
        std::vector<uint8_t> tga(kTgaHeaderSize + rowBytes * static_cast<std::size_t>(newHeight), 0);
        // Type 3 is uncompressed grey, type 2 uncompressed true colour.
        tga[2] = outChannels == 1 ? 3 : 2;
        platform::WriteU16LE(&tga[12], static_cast<uint32_t>(newWidth));
        platform::WriteU16LE(&tga[14], static_cast<uint32_t>(newHeight));
        tga[16] = static_cast<uint8_t>(8 * outChannels);
        tga[17] = outChannels == 4 ? 0x28 : 0x20; // top-left origin, 8 alpha bits
        uint8_t* canvas = tga.data() + kTgaHeaderSize;
        if (alpha) {
            // Sets every fourth byte over the whole canvas; the copy below then puts the picture's
            // own alpha in its quarter.
            for (std::size_t at = 3; at < rowBytes * static_cast<std::size_t>(newHeight); at += 4)
                canvas[at] = 0xFF;
        }
        // Sixteen-bit samples occur only with PNG, so on this path the 8-bit pixels are the ones
        // that were decoded.
        const uint8_t* source = pixels8.get();
        for (int y = 0; y < height; ++y) {
            uint8_t* to = canvas + static_cast<std::size_t>(y) * rowBytes;
            // Source rows are packed at the old width, canvas rows are twice as wide, and the
            // pixel sizes can differ too, so each side advances by its own step.
            const uint8_t* from = source + static_cast<std::size_t>(y) * oldWidth * inChannels;
            for (std::size_t x = 0; x < oldWidth; ++x, to += pixelBytes, from += inChannels) {
                switch (inChannels) {
                case 1:
                    to[0] = from[0];
                    break;
                case 2:
                    // Grey and alpha widen to four bytes: grey 90 with alpha 200 becomes 90, 90,
                    // 90, 200.
                    to[0] = to[1] = to[2] = from[0];
                    to[3] = from[1];
                    break;
                default:
                    // stb_image delivers R,G,B while TGA stores B,G,R, so the first and third
                    // bytes change places.
                    to[0] = from[2];
                    to[1] = from[1];
                    to[2] = from[0];
                    if (inChannels == 4)
                        to[3] = from[3];
                    break;
                }
            }
        }
        return tga;
    } catch (const std::bad_alloc&) {
        message = kEnlargeNoMemory;
        return std::nullopt;
    }
}
