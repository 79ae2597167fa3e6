#include "art/StbCodec.h"

#include "art/PngWriter.h"
#include "art/ZlibPack.h"
#include "platform/ByteReader.h"
#include "platform/Endian.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// The allocation cap of the decode running on this thread.
thread_local std::size_t tAllocationCap = SIZE_MAX;

void* CappedMalloc(std::size_t size)
{
    if (size > tAllocationCap)
        return nullptr;
    return std::malloc(size);
}

void* CappedRealloc(void* block, std::size_t size)
{
    if (size > tAllocationCap)
        return nullptr;
    return std::realloc(block, size);
}

class CapScope
{
public:
    explicit CapScope(std::size_t cap) : previous_(tAllocationCap) { tAllocationCap = cap; }
    ~CapScope() { tAllocationCap = previous_; }
    CapScope(const CapScope&) = delete;
    CapScope& operator=(const CapScope&) = delete;

private:
    std::size_t previous_;
};

} // namespace

#define STBI_MALLOC(size) CappedMalloc(size)
#define STBI_REALLOC(block, size) CappedRealloc(block, size)
#define STBI_FREE(block) std::free(block)
// A second line of defence behind the module's own size checks.
#define STBI_MAX_DIMENSIONS 16384
// Only the formats the editor reads. The others would still be reached by
// bytes the sniffer does not recognise (a JPEG behind fill bytes, say), and
// their decoders are not built to take hostile input.
#define STBI_ONLY_PNG
#define STBI_ONLY_TGA
#define STBI_ONLY_BMP
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

constexpr std::size_t kTgaHeaderBytes = 18;

// The bytes the decoder reads for one pixel value or colour-map entry.
uint64_t TgaSampleBytes(uint32_t bits)
{
    return bits == 15 ? 2 : (bits + 7) / 8;
}

// Whether the bytes hold everything the decoder will read, walked the way it
// reads them: the id field, the colour map (the decoder also skips the first
// entry's index in bytes), then the pixels raw or in run-length packets.
bool TgaPixelsPresent(std::span<const uint8_t> bytes)
{
    if (bytes.size() < kTgaHeaderBytes)
        return false;
    const bool indexed = bytes[1] != 0;
    const bool runLength = bytes[2] >= 8;
    const uint64_t pixels =
        uint64_t{platform::ReadU16LE(bytes.data() + 12)} * platform::ReadU16LE(bytes.data() + 14);
    const uint32_t bits = bytes[16];
    const uint64_t pixelBytes = indexed ? (bits == 8 ? 1 : 2) : TgaSampleBytes(bits);
    uint64_t at = kTgaHeaderBytes + bytes[0];
    if (indexed)
        at += platform::ReadU16LE(bytes.data() + 3) +
              uint64_t{platform::ReadU16LE(bytes.data() + 5)} * TgaSampleBytes(bytes[7]);
    const uint64_t size = bytes.size();
    if (!runLength)
        return at <= size && pixels * pixelBytes <= size - at;
    uint64_t covered = 0;
    while (covered < pixels) {
        if (at >= size)
            return false;
        const uint8_t packet = bytes[static_cast<std::size_t>(at++)];
        const uint64_t count = std::min<uint64_t>((packet & 0x7Fu) + 1u, pixels - covered);
        at += (packet & 0x80u) ? pixelBytes : count * pixelBytes;
        if (at > size)
            return false;
        covered += count;
    }
    return true;
}

// The decoder's own order of format tests among the formats built in: TGA comes last.
bool ContextReadsAsTga(stbi__context* context)
{
    return !stbi__png_test(context) && !stbi__bmp_test(context) && stbi__tga_test(context);
}

bool ReadsAsTga(std::span<const uint8_t> bytes)
{
    stbi__context context;
    stbi__start_mem(&context, bytes.data(), static_cast<int>(bytes.size()));
    return ContextReadsAsTga(&context);
}

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr uint32_t kLargestPngChunk = 0x7FFFFFFF;

bool StartsAsPng(std::span<const uint8_t> bytes)
{
    return bytes.size() >= sizeof kPngSignature &&
           std::memcmp(bytes.data(), kPngSignature, sizeof kPngSignature) == 0;
}

bool IsChunk(std::span<const uint8_t> type, const char (&name)[5])
{
    return std::memcmp(type.data(), name, 4) == 0;
}

// The size of the filtered rows an IHDR chunk's data promises, as the decoder
// guesses it for its first allocation; 0 when the data is not an IHDR's.
uint64_t PngFilteredSize(std::span<const uint8_t> ihdr)
{
    if (ihdr.size() != 13)
        return 0;
    static constexpr uint64_t kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
    const uint64_t width = platform::ReadU32BE(ihdr.data());
    const uint64_t height = platform::ReadU32BE(ihdr.data() + 4);
    // Sides the decoder takes are far smaller; larger ones get no guess.
    constexpr uint64_t kLargestSide = 1 << 16;
    if (width > kLargestSide || height > kLargestSide)
        return 0;
    const uint64_t depth = ihdr[8];
    const uint64_t channels = ihdr[9] < 7 ? kChannels[ihdr[9]] : 0;
    return (width * depth + 7) / 8 * height * channels + height;
}

// Every chunk up to IEND must be whole and match its CRC-32 (of type and
// data); with the pixels, the zlib stream of the IDAT chunks is inflated
// here, under the thread's cap, and must match the Adler-32 at its end. False
// with the failure reason set.
bool PngChunksAndPixelsMatch(std::span<const uint8_t> bytes, PngCheck depth)
{
    if (!StartsAsPng(bytes)) {
        stbi__err("bad png sig", "");
        return false;
    }
    const bool pixels = depth == PngCheck::ChunksAndPixels;
    platform::ByteReader reader(bytes);
    reader.Seek(sizeof kPngSignature);
    std::vector<uint8_t> zlib;
    uint64_t filteredSize = 0;
    bool rawDeflate = false; // the CgBI variant: no zlib header, no Adler-32
    for (;;) {
        std::span<const uint8_t> head, data, stored;
        if (!reader.Take(8, head)) {
            stbi__err(kStbPngChunkCutReason, "");
            return false;
        }
        const uint32_t length = platform::ReadU32BE(head.data());
        if (length > kLargestPngChunk || !reader.Take(length, data) || !reader.Take(4, stored)) {
            stbi__err(kStbPngChunkCutReason, "");
            return false;
        }
        const std::span<const uint8_t> type = head.subspan(4);
        if (PngCrc32(data, PngCrc32(type)) != platform::ReadU32BE(stored.data())) {
            stbi__err(kStbPngCrcReason, "");
            return false;
        }
        if (!pixels) {
            if (IsChunk(type, "IEND"))
                break;
            continue;
        }
        if (IsChunk(type, "IDAT")) {
            try {
                zlib.insert(zlib.end(), data.begin(), data.end());
            } catch (const std::bad_alloc&) {
                stbi__err("outofmem", "");
                return false;
            }
        } else if (IsChunk(type, "IHDR")) {
            filteredSize = PngFilteredSize(data);
        } else if (IsChunk(type, "CgBI")) {
            rawDeflate = true;
        } else if (IsChunk(type, "IEND")) {
            break;
        }
    }
    if (!pixels)
        return true;
    // What the decoder refuses on its own needs no second look.
    constexpr std::size_t kZlibFrame = 6; // header and Adler-32
    if (rawDeflate || zlib.size() < kZlibFrame || zlib.size() > static_cast<std::size_t>(INT_MAX))
        return true;
    // The decoder's own first guess of the inflated size; the cap still rules.
    const uint64_t guess =
        std::clamp<uint64_t>(filteredSize ? filteredSize : uint64_t{zlib.size()} * 4, 1, INT_MAX / 2);
    int inflatedLength = 0;
    const std::unique_ptr<char, decltype(&std::free)> inflated(
        stbi_zlib_decode_malloc_guesssize_headerflag(reinterpret_cast<const char*>(zlib.data()),
                                                     static_cast<int>(zlib.size()), static_cast<int>(guess),
                                                     &inflatedLength, 1),
        &std::free);
    // A stream that does not inflate fails the same way in the decoder; its
    // reason is set already.
    if (!inflated)
        return false;
    const std::span<const uint8_t> raw(reinterpret_cast<const uint8_t*>(inflated.get()),
                                       static_cast<std::size_t>(std::max(inflatedLength, 0)));
    if (PngAdler32(raw) != platform::ReadU32BE(zlib.data() + zlib.size() - 4)) {
        stbi__err(kStbPngAdlerReason, "");
        return false;
    }
    return true;
}

} // namespace

bool TgaPixelDataComplete(std::span<const uint8_t> bytes)
{
    if (TgaPixelsPresent(bytes))
        return true;
    stbi__err(kStbCutShortReason, "");
    return false;
}

bool PngChecksumsMatch(std::span<const uint8_t> bytes, PngCheck depth)
{
    if (depth == PngCheck::Chunks || tAllocationCap != SIZE_MAX)
        return PngChunksAndPixelsMatch(bytes, depth);
    // Called on its own: the inflated pixels may take what a decode of the
    // declared size may take, and no more.
    int width = 0, height = 0;
    StbInfo(bytes, width, height);
    CapScope cap(StbAllocationCap(width, height, bytes.size()));
    return PngChunksAndPixelsMatch(bytes, depth);
}

bool StbKeptPictureWhole(std::span<const uint8_t> bytes)
{
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        stbi__err("unknown image type", "");
        return false;
    }
    if (StartsAsPng(bytes))
        return PngChecksumsMatch(bytes, PngCheck::Chunks);
    CapScope cap(StbAllocationCap(1, 1, bytes.size()));
    stbi__context context;
    stbi__start_mem(&context, bytes.data(), static_cast<int>(bytes.size()));
    if (stbi__bmp_test(&context))
        return true;
    stbi__start_mem(&context, bytes.data(), static_cast<int>(bytes.size()));
    if (!stbi__tga_test(&context)) {
        stbi__err("unknown image type", "");
        return false;
    }
    return TgaPixelDataComplete(bytes);
}

bool StbReadsAsTga(std::span<const uint8_t> bytes)
{
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX))
        return false;
    CapScope cap(StbAllocationCap(1, 1, bytes.size()));
    return ReadsAsTga(bytes);
}

void StbFree::operator()(uint8_t* pixels) const
{
    stbi_image_free(pixels);
}

bool StbInfo(std::span<const uint8_t> bytes, int& width, int& height)
{
    width = 0;
    height = 0;
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX))
        return false;
    int channels = 0;
    CapScope cap(StbAllocationCap(1, 1, bytes.size()));
    if (!stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels)) {
        width = 0;
        height = 0;
        return false;
    }
    return true;
}

StbPixels StbLoad(std::span<const uint8_t> bytes, int channels, std::size_t allocationCap, int& width,
                  int& height)
{
    width = 0;
    height = 0;
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        stbi__err("too large", "");
        return nullptr;
    }
    int inFile = 0;
    CapScope cap(allocationCap);
    // The decoder reads a short TGA's missing pixels as zeros and calls it a success.
    if (ReadsAsTga(bytes) && !TgaPixelDataComplete(bytes))
        return nullptr;
    if (StartsAsPng(bytes) && !PngChunksAndPixelsMatch(bytes, PngCheck::ChunksAndPixels))
        return nullptr;
    StbPixels pixels(stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height,
                                           &inFile, channels));
    if (!pixels) {
        width = 0;
        height = 0;
    }
    return pixels;
}

const char* StbFailureReason()
{
    return stbi_failure_reason();
}

bool StbReasonIsDamage(const char* reason)
{
    if (!reason)
        return false;
    for (const char* damage :
         {kStbCutShortReason, kStbPngChunkCutReason, kStbPngCrcReason, kStbPngAdlerReason})
        if (std::strcmp(reason, damage) == 0)
            return true;
    return false;
}

std::size_t StbAllocationCap(int width, int height, std::size_t inputBytes)
{
    const std::size_t w = width > 0 ? static_cast<std::size_t>(width) : 0;
    const std::size_t h = height > 0 ? static_cast<std::size_t>(height) : 0;
    return (w * 16 + 1) * h + 2 * inputBytes + (std::size_t{1} << 20);
}

std::optional<std::vector<uint8_t>> StbDeflate(std::span<const uint8_t> data)
{
    constexpr int kQuality = 8;
    if (data.size() > static_cast<std::size_t>(INT_MAX))
        return std::nullopt;
    // The library's own stream, made without its per-bucket allocations.
    try {
        return ZlibPackLikeImageWriter(data, kQuality);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}
