#pragma once

// Terrain heights in and out of the editor as pictures and raw height files:
// recognising and decoding grey PNG and TGA height maps (with the messages the
// user sees), turning a decoded grid into the game's height-file bytes,
// building an export file, the editor's own grey PNG writer (Paeth-filtered,
// one IDAT chunk), the heights PNG that goes into a pod, and the 2x canvas
// enlargement of the track's mask pictures.
//
// A decoded grid is square, row-major with z major, in 1/128 ft: a 16-bit
// sample is taken as it is, an 8-bit sample v becomes v x 256.

#include "art/PngWriter.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CTerrainGrid;

inline constexpr int kMaxHeightmapExportSide = 8192;
inline constexpr std::size_t kPngSignatureSize = 8;
inline constexpr std::size_t kTgaHeaderSize = 18;
// Signature, IHDR chunk (25 bytes), empty IDAT and IEND chunks: what a PNG of
// this writer adds to its compressed data.
inline constexpr std::size_t kPngOverheadBytes = 57;

enum HeightmapFormat : int
{
    kHeightmapPng16 = 1,
    kHeightmapPng8 = 2,
    kHeightmapRaw16 = 3,
};

struct DecodedHeightmap
{
    std::vector<int32_t> heights; // side x side
    int side = 0;
    int bitDepth = 8; // of the image: 8 or 16
};

// Big-endian 32-bit access at unaligned byte pointers.
uint32_t ReadU32BE(const uint8_t* p);
void WriteU32BE(uint8_t* p, uint32_t value);

bool HasPngSignature(std::span<const uint8_t> bytes);

// Square images of side cells (one sample per 32-ft point) or 4 x cells (one per 8-ft point).
bool IsHeightmapSideValid(uint32_t width, uint32_t height, int cells);
// "This image is W x H; height maps must be ..." with the drop-a-row hint for a
// square side of cells + 1 or 4 x cells + 1.
std::string HeightmapSizeMessage(uint32_t width, uint32_t height, int cells);

// A grey 8- or 16-bit PNG or an 8-bit grey TGA height map of a valid side;
// no value with the message the user sees.
std::optional<DecodedHeightmap> DecodeHeightmapImage(std::span<const uint8_t> bytes, int cells,
                                                     std::string& message);
std::optional<DecodedHeightmap> DecodeGreyPngHeightmap(std::span<const uint8_t> bytes, int cells,
                                                       std::string& message);
std::optional<DecodedHeightmap> DecodeGreyTgaHeightmap(std::span<const uint8_t> bytes, int cells,
                                                       std::string& message);

// The 16-bit samples (machine order) of a 16-bit PNG of the declared size, with
// channels samples a pixel; the decode runs under the image module's cap.
std::optional<std::vector<uint16_t>> DecodePng16(std::span<const uint8_t> bytes, int channels, int width,
                                                 int height);

// Whether the import treats the bytes as a picture rather than a raw height file.
bool IsHeightmapImage(std::span<const uint8_t> bytes, int cells);
// The same from the first bytes of a file of fileSize bytes.
bool IsHeightmapImageHeader(std::span<const uint8_t> header, std::size_t fileSize, int cells);
// The size message for a picture whose header declares a side that does not
// fit the world; nothing for a fitting size or for what is not a picture.
std::optional<std::string> HeightmapImageSizeError(std::span<const uint8_t> header, std::size_t fileSize,
                                                   int cells);

// The byte count of the height file a grid becomes; 0 when it cannot become one.
std::size_t RawHeightFileSize(int bitDepth, int side, int cells);
// 65,536 bytes of v >> 8 for an 8-bit 256 grid on a 256 world, else 16-bit
// little-endian values of side cells or 4 x cells; no value for another side,
// a value outside 0..0xFFFF or a memory shortage.
std::optional<std::vector<uint8_t>> HeightsToRawHeightFile(std::span<const int32_t> grid, int bitDepth,
                                                           int side, int cells);

// A tall track's height (1/128 ft) as a 16-bit file sample of 1/8 ft.
uint16_t TallHeightToSample(int32_t height);

// The export file of the heights in a HeightmapFormat; no value with the message.
std::optional<std::vector<uint8_t>> BuildHeightmapFile(std::span<const int32_t> grid, int side, int format,
                                                       bool tall, std::string& message);
// The export format for a file name's extension and the chosen filter.
int HeightmapFormatFromExtension(std::string_view extension, int defaultFormat, bool tall);

// PNG pieces. The chunk's CRC is PngCrc32 of its type and data.
uint8_t PaethPredictor(int left, int above, int aboveLeft);
void WritePngChunk(std::vector<uint8_t>& out, const char type[4], std::span<const uint8_t> data);
// A zlib stream of stored deflate blocks, for when the compressor gives nothing.
std::vector<uint8_t> ZlibStoreOnly(std::span<const uint8_t> data);

// Fills row y in PNG byte order (samples big-endian), without the filter byte.
using PngRowSource = std::function<void(int y, std::span<uint8_t> row)>;
// A PNG with every row Paeth-filtered and the whole zlib stream in one IDAT
// chunk; no value for bad arguments or a memory shortage.
std::optional<std::vector<uint8_t>> EncodePaethPng(int width, int height, int bitDepth, PngColour colour,
                                                   const PngRowSource& rows,
                                                   PngCompression compression = PngCompression::Deflate);
// A grey PNG of side x side heights: 16-bit samples as they are (each must
// lie in 0..0xFFFF), 8-bit samples rounded to 2-ft steps. Sides 1..8,192.
std::optional<std::vector<uint8_t>> EncodeHeightGridPng(std::span<const int32_t> grid, int side, int bitDepth,
                                                        PngCompression compression = PngCompression::Deflate);

// The heights PNG of a Classic track's pod: the Full Map (16-bit), the 16-bit
// heights, or the 8-bit heights as an 8-bit PNG. Brings the heights in step first.
std::optional<std::vector<uint8_t>> EncodeHeightsPng(CTerrainGrid& grid);
// The heights PNG of a version-6 track's pod: the Full Map or the 16-bit
// heights as 16-bit samples of the step and base; none in mode 0.
std::optional<std::vector<uint8_t>> EncodeScaledHeightsPng(CTerrainGrid& grid, int step, int base);

// A PNG or TGA picture on a canvas of twice its width and height, the picture
// in the top-left quarter and the rest black (alpha opaque). No value with the
// reason, worded to follow the mask's name ("could not be decoded ...").
std::optional<std::vector<uint8_t>> EnlargeImage2x(std::span<const uint8_t> bytes, std::string& message);
