/*
 * Encodes an 8-bit or 16-bit image as a complete PNG in memory. EncodePng checks the view, filters
 * the rows, wraps them in one zlib stream and cuts that stream into chunks, each closed by a CRC.
 * Filtering comes before compression because the decoder undoes the two in reverse order. Each row
 * is predicted from the unfiltered row above, so rows are handled strictly from top to bottom.
 */
#include "art/PngWriter.h"

#include "art/StbCodec.h"

#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace {

// PNG readers join consecutive IDAT chunks into one stream, so a cut may fall anywhere in the zlib
// data.
constexpr std::size_t kIdatChunkBytes = 1 << 20;

void PutU32BE(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value >> 24));
    out.push_back(static_cast<uint8_t>(value >> 16));
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

// One row in PNG byte order (16-bit samples big-endian).
void PackRow(const uint8_t* from, std::size_t samples, int bitDepth, uint8_t* to)
{
    if (bitDepth == 8) {
        std::memcpy(to, from, samples);
        return;
    }
    for (std::size_t i = 0; i < samples; ++i) {
        uint16_t value;
        // memcpy reads the sample in the machine's own byte order at any alignment; the shifts
        // then put the high byte first, so 0x1234 becomes 12 34.
        std::memcpy(&value, from + i * 2, 2);
        to[i * 2] = static_cast<uint8_t>(value >> 8);
        to[i * 2 + 1] = static_cast<uint8_t>(value);
    }
}

// The filtered scanlines: each row is a filter type byte, then the row
// filtered with the type whose output has the smallest sum of magnitudes.
void FilterRows(const PngImageView& image, std::size_t rowBytes, std::size_t pixelBytes,
                std::vector<uint8_t>& out)
{
    const std::size_t samples = rowBytes / (image.bitDepth / 8);
    // The row above the first counts as zeros, so the first row needs no special case.
    std::vector<uint8_t> previous(rowBytes, 0);
    std::vector<uint8_t> current(rowBytes);
    std::array<std::vector<uint8_t>, 5> candidates;
    for (auto& c : candidates)
        c.resize(rowBytes);
    out.resize((rowBytes + 1) * static_cast<std::size_t>(image.height));
    for (int y = 0; y < image.height; ++y) {
        PackRow(image.pixels.data() + static_cast<std::size_t>(y) * image.stride, samples, image.bitDepth,
                current.data());
        uint64_t bestScore = UINT64_MAX;
        int best = 0;
        // The loop index is the PNG filter type itself: 0 none, 1 left, 2 above, 3 average, 4
        // Paeth. It is stored as the row's first byte.
        for (int type = 0; type < 5; ++type) {
            uint8_t* f = candidates[type].data();
            uint64_t score = 0;
            for (std::size_t i = 0; i < rowBytes; ++i) {
                // The left neighbour is the same byte one whole pixel back, 6 bytes for 16-bit
                // RGB. The first pixel has none and uses 0.
                const int a = i >= pixelBytes ? current[i - pixelBytes] : 0;
                const int b = previous[i];
                const int c = i >= pixelBytes ? previous[i - pixelBytes] : 0;
                int predictor = 0;
                switch (type) {
                case 1:
                    predictor = a;
                    break;
                case 2:
                    predictor = b;
                    break;
                case 3:
                    predictor = (a + b) / 2;
                    break;
                case 4:
                    predictor = PngPaeth(a, b, c);
                    break;
                default:
                    break;
                }
                // The difference wraps modulo 256 and the decoder's addition wraps back: 3 - 5 is
                // stored as 254.
                f[i] = static_cast<uint8_t>(current[i] - predictor);
                // Filtered bytes are scored as signed distances from 0, so 254 costs 2, not 254.
                score += f[i] < 128 ? f[i] : 256 - f[i];
            }
            // Strictly less, so a tie keeps the lower type; an all-zero first row stays at type 0.
            if (score < bestScore) {
                bestScore = score;
                best = type;
            }
        }
        uint8_t* row = out.data() + static_cast<std::size_t>(y) * (rowBytes + 1);
        row[0] = static_cast<uint8_t>(best);
        std::memcpy(row + 1, candidates[best].data(), rowBytes);
        // The unfiltered row becomes the next row's reference; the filtered one would not match
        // what the decoder has at that point. The old buffer is fully overwritten by the next
        // PackRow.
        previous.swap(current);
    }
}

// A zlib stream of stored blocks: no compression, nothing that can fail but memory.

std::vector<uint8_t> Deflate(std::span<const uint8_t> data, PngCompression compression)
{
    if (compression == PngCompression::Deflate) {
        // An empty result is no error here: control falls through to stored blocks, which make a
        // larger but valid stream.
        if (auto packed = StbDeflate(data))
            return std::move(*packed);
    }
    return PngStoreZlib(data);
}

} // namespace

int PngChannelCount(PngColour colour)
{
    switch (colour) {
    case PngColour::Grey:
        return 1;
    case PngColour::GreyAlpha:
        return 2;
    case PngColour::Rgb:
        return 3;
    case PngColour::Rgba:
        return 4;
    }
    // Reached only by a value outside the enum; EncodePng refuses a count of 0.
    return 0;
}

// The length field counts the data alone, while the CRC covers type and data but not the length.
// data must not point into out, since the appends may move that storage.
void AppendPngChunk(std::vector<uint8_t>& out, const char type[4], std::span<const uint8_t> data)
{
    PutU32BE(out, static_cast<uint32_t>(data.size()));
    // An offset rather than a pointer, because it must survive reallocation.
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutU32BE(out, PngCrc32(std::span<const uint8_t>(out.data() + typeAt, data.size() + 4)));
}

// Picks whichever of left (a), above (b) and upper left (c) is nearest to a + b - c. With 10, 20
// and 12 the estimate is 18, the distances are 8, 2 and 6, and 20 wins. Ties go to a, then b;
// decoders use the same order, so changing it would corrupt images.
uint8_t PngPaeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return static_cast<uint8_t>(a);
    return static_cast<uint8_t>(pb <= pc ? b : c);
}

uint32_t PngAdler32(std::span<const uint8_t> bytes)
{
    // Starting at 1 makes the checksum of empty input 1. The single byte 0x61 gives a = 98 and b =
    // 98, so 0x00620062.
    uint32_t a = 1;
    uint32_t b = 0;
    std::size_t i = 0;
    while (i < bytes.size()) {
        // 5552 bytes keep the sums inside 32 bits before the reduction.
        const std::size_t end = std::min(bytes.size(), i + 5552);
        for (; i < end; ++i) {
            a += bytes[i];
            b += a;
        }
        a %= 65521;
        b %= 65521;
    }
    return (b << 16) | a;
}

std::vector<uint8_t> PngStoreZlib(std::span<const uint8_t> data)
{
    std::vector<uint8_t> out;
    // A stored block holds at most 65,535 bytes. Empty input still needs one block to carry the
    // final flag, which is also why the loop below tests at its end.
    const std::size_t blocks = data.empty() ? 1 : (data.size() + 65534) / 65535;
    // Five bytes of header per block, plus two of zlib header and four of checksum.
    out.reserve(data.size() + blocks * 5 + 6);
    // The two header bytes read as one big-endian number must be a multiple of 31: 0x7801 = 30721
    // = 31 x 991.
    out.push_back(0x78);
    out.push_back(0x01);
    std::size_t at = 0;
    do {
        const std::size_t length = std::min<std::size_t>(65535, data.size() - at);
        const bool last = at + length == data.size();
        // Bit 0 marks the last block; the zero bits above it select the stored type and pad to the
        // byte boundary.
        out.push_back(last ? 1 : 0);
        // Length and its complement go low byte first, unlike the checksum at the end: 5 is
        // written as 05 00 FA FF.
        out.push_back(static_cast<uint8_t>(length));
        out.push_back(static_cast<uint8_t>(length >> 8));
        out.push_back(static_cast<uint8_t>(~length));
        out.push_back(static_cast<uint8_t>(~length >> 8));
        out.insert(out.end(), data.begin() + at, data.begin() + at + length);
        at += length;
    } while (at < data.size());
    PutU32BE(out, PngAdler32(data));
    return out;
}

// Passing an earlier result as crc continues that checksum over further bytes, because the
// inversion on entry undoes the one on return.
uint32_t PngCrc32(std::span<const uint8_t> bytes, uint32_t crc)
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (uint8_t byte : bytes)
        crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

std::optional<std::vector<uint8_t>> EncodePng(const PngImageView& image, uint32_t& error,
                                              PngCompression compression)
{
    error = kPngErrorNone;
    const int channels = PngChannelCount(image.colour);
    // These checks must come first: the size arithmetic below relies on a height of at least 1 and
    // a depth of whole bytes.
    if (channels == 0 || (image.bitDepth != 8 && image.bitDepth != 16) || image.width < 1 ||
        image.height < 1) {
        error = kPngErrorBadArguments;
        return std::nullopt;
    }
    const std::size_t pixelBytes = static_cast<std::size_t>(channels) * (image.bitDepth / 8);
    const std::size_t rowBytes = pixelBytes * static_cast<std::size_t>(image.width);
    const std::size_t height = static_cast<std::size_t>(image.height);
    // The last row needs no padding after it: with stride 16, 12-byte rows and height 3, 2 x 16 +
    // 12 = 44 bytes are enough.
    if (image.stride < rowBytes || image.pixels.size() < image.stride * (height - 1) + rowBytes) {
        error = kPngErrorBadArguments;
        return std::nullopt;
    }
    // A PNG row and the whole filtered data must stay countable in 32 bits.
    if (rowBytes + 1 > UINT32_MAX || (rowBytes + 1) > SIZE_MAX / height) {
        error = kPngErrorTooLarge;
        return std::nullopt;
    }
    try {
        std::vector<uint8_t> filtered;
        FilterRows(image, rowBytes, pixelBytes, filtered);
        std::vector<uint8_t> zlib = Deflate(filtered, compression);
        // Frees the filtered rows before the PNG buffer grows, which lowers the peak memory use.
        filtered = {};

        static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
        std::vector<uint8_t> png(std::begin(kSignature), std::end(kSignature));
        // Each chunk adds 12 bytes. The 64 covers the signature (8), IHDR (25), IEND (12) and a
        // last partial IDAT (12), 57 in all.
        png.reserve(zlib.size() + zlib.size() / kIdatChunkBytes * 12 + 64);
        std::vector<uint8_t> header;
        PutU32BE(header, static_cast<uint32_t>(image.width));
        PutU32BE(header, static_cast<uint32_t>(image.height));
        header.push_back(static_cast<uint8_t>(image.bitDepth));
        // The enum value is written as it stands, so PngColour must keep the numbers of PNG's
        // colour types.
        header.push_back(static_cast<uint8_t>(image.colour));
        header.push_back(0); // deflate
        header.push_back(0); // adaptive filtering
        header.push_back(0); // not interlaced
        AppendPngChunk(png, "IHDR", header);
        for (std::size_t at = 0; at < zlib.size(); at += kIdatChunkBytes) {
            const std::size_t length = std::min(kIdatChunkBytes, zlib.size() - at);
            AppendPngChunk(png, "IDAT", std::span<const uint8_t>(zlib.data() + at, length));
        }
        AppendPngChunk(png, "IEND", {});
        return png;
    } catch (const std::bad_alloc&) {
        error = kPngErrorOutOfMemory;
        return std::nullopt;
    }
}
