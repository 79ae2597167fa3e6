#pragma once

// The editor's PNG encoder: grey, grey with alpha, R,G,B and R,G,B,A pictures
// with 8 or 16 bits a sample, each row filtered with the PNG filter that
// promises the smallest output, compressed with a deflate encoder; when that
// cannot run (memory, or data beyond its 2 GiB input) the data goes out in
// stored deflate blocks instead, which every PNG reader accepts.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

enum class PngColour : uint8_t
{
    Grey = 0,
    Rgb = 2,
    GreyAlpha = 4,
    Rgba = 6,
};

enum class PngCompression
{
    Deflate,
    StoreOnly,
};

// Error numbers of the image writers, shown in their messages ("error 0x%08lX").
enum PngErrorCode : uint32_t
{
    kPngErrorNone = 0,
    kPngErrorBadArguments = 1, // nothing that can be encoded
    kPngErrorOutOfMemory = 2,
    kPngErrorTooLarge = 3,    // beyond what a PNG can describe
    kPngErrorWriteFailed = 4, // the file could not be written whole
};

// A picture to encode. Samples are in PNG order (grey or R,G,B, then alpha);
// with 16 bits a sample each is a uint16_t in the machine's byte order. Rows
// lie stride bytes apart, the top row first.
struct PngImageView
{
    std::span<const uint8_t> pixels;
    int width = 0;
    int height = 0;
    std::size_t stride = 0;
    PngColour colour = PngColour::Rgb;
    int bitDepth = 8;
};

// The bytes of a whole PNG file, or no value with the reason in error.
std::optional<std::vector<uint8_t>> EncodePng(const PngImageView& image, uint32_t& error,
                                              PngCompression compression = PngCompression::Deflate);

// The CRC-32 of PNG chunks (and of zip and gzip).
uint32_t PngCrc32(std::span<const uint8_t> bytes, uint32_t crc = 0);

// The pieces every PNG writer of the editor shares.
int PngChannelCount(PngColour colour); // 0 for an unknown colour type
// Length, type, data and CRC.
void AppendPngChunk(std::vector<uint8_t>& out, const char type[4], std::span<const uint8_t> data);
uint8_t PngPaeth(int left, int above, int aboveLeft);
uint32_t PngAdler32(std::span<const uint8_t> bytes);
// A zlib stream of stored blocks (no compression).
std::vector<uint8_t> PngStoreZlib(std::span<const uint8_t> data);
