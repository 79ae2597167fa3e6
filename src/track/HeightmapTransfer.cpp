/*
 * Moves whole terrains between the editor's grid and height files or an 8-bit bitmap. An import
 * runs in steps: ReadHeightmapForImport turns a raw file or a picture into raw bytes,
 * HeightmapImportQuestionFor picks a question from their count and the grid's mode, and
 * HeightmapImportTargetMode turns the answer into the mode to import to. Exports and bitmaps read
 * the grid in the other direction. Nothing is kept here between calls, and a failure comes back as
 * an empty optional.
 */
#include "track/HeightmapTransfer.h"

#include "track/HeightMap.h"
#include "track/TerrainGrid.h"
#include "track/TrackPOD.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <new>

namespace {

// Each byte is widened before its shift, because a byte of 128 or more shifted by 24 as an int
// would not fit. Going byte by byte also works for any alignment and host byte order.
uint32_t ReadU32LE(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void WriteU32LE(uint8_t* p, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

// With q cells, a raw file has q bytes (8-bit, 256 worlds only), 2q (16-bit, one height a cell) or
// 32q (16-bit, 4 x 4 points a cell). A 512 world therefore refuses 262,144 bytes but takes 524,288
// and 8,388,608.
bool IsRawSize(std::size_t size, int cells)
{
    const std::size_t q = std::size_t(cells) * std::size_t(cells);
    return (cells == 256 && size == q) || size == 2 * q || size == 32 * q;
}

std::string Lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

} // namespace

bool IsTallTrack(const CTrackPOD& track)
{
    return track.IsVersion6Track() && track.IsTall();
}

// The byte counts spelled out here are those IsRawSize accepts, so the two must change together.
std::string HeightmapSizeErrorText(int cells)
{
    if (cells == 256)
        return "Heightmap must be 65,536 (8-bit 256\u00d7256), 131,072 (16-bit 256\u00d7256) or 2,097,152 "
               "(16-bit 1024\u00d71024) bytes, or a grayscale PNG or TGA image.";
    return "Heightmap must be 524,288 (16-bit 512\u00d7512) or 8,388,608 (16-bit 2048\u00d72048) bytes, or a "
           "grayscale PNG or TGA image.";
}

std::string TrimAtLastChar(std::string_view text, char character)
{
    const std::size_t at = text.rfind(character);
    return std::string(at == std::string_view::npos ? text : text.substr(0, at));
}

// Refuses as early as it can: first by a picture's header, then by size, and only then reads the
// whole file and decodes it. On success only data is set; on failure data stays empty and message
// says why.
HeightmapImportRead ReadHeightmapForImport(const std::string& path, int cells)
{
    HeightmapImportRead result;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        result.message = "Sorry, that file could not be opened.";
        return result;
    }
    file.seekg(0, std::ios::end);
    const std::streamoff end = file.tellg();
    file.seekg(0, std::ios::beg);
    // A failed tellg gives -1, which has to be caught before the cast to size_t makes it a huge
    // size.
    if (end < 0 || !file) {
        result.message = "Sorry, that file could not be opened.";
        return result;
    }
    const std::size_t size = static_cast<std::size_t>(end);

    // A picture's declared size is checked before every decode, also when
    // the file happens to have a raw height file's size.
    if (size >= kHeightmapFileMinBytes) {
        uint8_t header[kHeightmapHeaderBytes] = {};
        const std::size_t want = std::min(size, kHeightmapHeaderBytes);
        file.read(reinterpret_cast<char*>(header), static_cast<std::streamsize>(want));
        const std::size_t got = static_cast<std::size_t>(file.gcount());
        if (auto text = HeightmapImageSizeError(std::span<const uint8_t>(header, got), size, cells)) {
            result.message = *text;
            result.captioned = true;
            return result;
        }
        // A short header read leaves the stream failed, and a failed stream would not seek back to
        // the start.
        file.clear();
        file.seekg(0, std::ios::beg);
    }
    // Bounds the allocation below. Passing here is not acceptance: a file of 100,000 bytes gets
    // through, but is refused further down unless it proves to be a picture.
    if (!IsRawSize(size, cells) && (size < kHeightmapFileMinBytes || size > kHeightmapFileMaxBytes)) {
        result.message = HeightmapSizeErrorText(cells);
        return result;
    }

    std::vector<uint8_t> bytes;
    try {
        bytes.resize(size);
    } catch (const std::bad_alloc&) {
        result.message = "Sorry, that file could not be read.";
        return result;
    }
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    if (static_cast<std::size_t>(file.gcount()) != size) {
        result.message = "Sorry, that file could not be read.";
        return result;
    }

    // Content goes before size: a picture that happens to have a raw file's size is decoded, not
    // taken as heights.
    if (IsHeightmapImage(bytes, cells)) {
        std::string message;
        auto decoded = DecodeHeightmapImage(bytes, cells, message);
        if (!decoded) {
            result.message = message.empty() ? "This image could not be read." : message;
            result.captioned = true;
            return result;
        }
        HeightmapImportData data;
        data.eightBitFullMapSide = decoded->bitDepth == 8 && decoded->side == 4 * cells;
        // The decoded heights go back into raw file form, so the later steps handle one kind of
        // data and can judge it by its size.
        auto raw = HeightsToRawHeightFile(decoded->heights, decoded->bitDepth, decoded->side, cells);
        if (!raw) {
            result.message = "Sorry, there is not enough memory to import that image.";
            return result;
        }
        data.bytes = std::move(*raw);
        result.data = std::move(data);
        return result;
    }
    if (!IsRawSize(size, cells)) {
        result.message = HeightmapSizeErrorText(cells);
        return result;
    }
    result.data = HeightmapImportData{std::move(bytes), false};
    return result;
}

// On a 256 world, 131,072 bytes meeting the 8-bit grid give kind 2, since the user may still keep
// 8 bits. 2,097,152 bytes, or any size on a Full Map grid, give kind 1. The rest, such as 65,536
// bytes on the 8-bit grid, give kind 0.
HeightmapImportQuestion HeightmapImportQuestionFor(std::size_t rawSize, int cells, int mode)
{
    const std::size_t q = std::size_t(cells) * std::size_t(cells);
    HeightmapImportQuestion question;
    if (rawSize == 2 * q && mode == kTerrainTraditional8) {
        question.kind = 2;
        question.text = "Switch this track to 16-bit heights?\n\nNo = round to 8-bit (loses detail).\nSwitching "
                        "cannot be undone.";
    } else if (rawSize == 32 * q || mode == kTerrainFullMap) {
        question.kind = 1;
        if (mode == kTerrainFullMap) {
            question.text = "Replace this track's Precision 8 ft grid and 16-bit Heights Full Map heights?";
            question.warning = true;
        } else {
            question.text = "Switch this track to the Precision 8 ft grid and 16-bit Heights Full Map?\n\n"
                            "Switching cannot be undone.";
        }
    } else {
        question.kind = 0;
        question.text = "Import this heightmap?";
    }
    return question;
}

// No is a choice of its own only for kind 2, where the track stays 8-bit; elsewhere it stops the
// import. After Yes, 32q bytes lead to the Full Map and other sizes keep the current mode, so
// 131,072 bytes on a 256 Full Map track stay Full Map.
std::optional<int> HeightmapImportTargetMode(int kind, int answer, std::size_t rawSize, int cells, int mode)
{
    constexpr int kYes = 6;
    constexpr int kNo = 7;
    if (answer == kNo)
        return kind == 2 ? std::optional<int>(kTerrainTraditional8) : std::nullopt;
    if (answer != kYes)
        return std::nullopt;
    if (kind == 2)
        return kTerrainFiner16;
    const std::size_t q = std::size_t(cells) * std::size_t(cells);
    return rawSize == 32 * q ? kTerrainFullMap : mode;
}

// An 8-bit picture has 256 levels, so the tall range of 8,192 ft gives steps of 8,192 / 256 = 32
// ft.
std::string HeightmapEightBitNote(int cells, bool tall)
{
    char text[200];
    std::snprintf(text, sizeof text,
                  "This %d x %d height map is 8-bit, so the Full Map has %d ft height steps. Export it as 16-bit "
                  "for smooth terrain.",
                  4 * cells, 4 * cells, tall ? 32 : 2);
    return text;
}

// Passes BuildHeightmapFile a square of heights, cells a side or 4 x cells on a Full Map. A raw
// export of the 8-bit grid skips that, as its bytes already are the file. Null heights or a failed
// allocation empty the message, so no earlier text is left in it.
std::optional<std::vector<uint8_t>> BuildHeightmapExport(CTerrainGrid& grid, int format, bool tall,
                                                         std::string& message)
{
    grid.SyncHeights();
    const int cells = grid.GetCells();
    const std::size_t n = std::size_t(cells) * cells;
    try {
        if (grid.GetMode() == kTerrainTraditional8) {
            const uint8_t* bytes = grid.GetHeights8();
            if (format == kHeightmapRaw16)
                return std::vector<uint8_t>(bytes, bytes + n);
            std::vector<int32_t> heights(n);
            // Scales bytes to the 16-bit range: 200 becomes 51,200.
            for (std::size_t i = 0; i < n; ++i)
                heights[i] = int32_t{bytes[i]} * 256;
            return BuildHeightmapFile(heights, cells, format, tall, message);
        }
        const bool full = grid.GetMode() == kTerrainFullMap;
        const int side = full ? 4 * cells : cells;
        const int32_t* heights = full ? grid.GetFullMapHeights() : grid.GetHeights16();
        if (!heights) {
            message.clear();
            return std::nullopt;
        }
        return BuildHeightmapFile(std::span<const int32_t>(heights, std::size_t(side) * side), side, format, tall,
                                  message);
    } catch (const std::bad_alloc&) {
        message.clear();
        return std::nullopt;
    }
}

// A dot counts as an extension only after the last slash of either kind, so "maps.v2/river"
// becomes "maps.v2/river.raw" and not "maps.raw". An existing raw or png extension, in any letter
// case, wins over the format.
std::string HeightmapExportPath(const std::string& path, int format)
{
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.rfind('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string extension = hasExtension ? Lower(std::string_view(path).substr(dot + 1)) : std::string();
    if (extension == "raw" || extension == "png")
        return path;
    const std::string stem = hasExtension ? TrimAtLastChar(path, '.') : path;
    return stem + (format == kHeightmapRaw16 ? ".raw" : ".png");
}

// The block starts zeroed, which supplies the high bytes of the two 16-bit header fields and the
// unused fourth byte of each palette entry. The positive height in the header means bottom-up
// rows, so row z = 0 is the picture's bottom line.
std::optional<std::vector<uint8_t>> BuildTerrainBitmap(CTerrainGrid& grid, bool tall)
{
    const int cells = grid.GetCells();
    const std::size_t n = std::size_t(cells) * cells;
    std::vector<uint8_t> block;
    try {
        block.assign(n + kTerrainBitmapHeaderBytes, 0);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    uint8_t* h = block.data();
    WriteU32LE(h + 0, 40);
    WriteU32LE(h + 4, uint32_t(cells));
    WriteU32LE(h + 8, uint32_t(cells));
    h[12] = 1; // planes
    h[14] = 8; // bits per pixel
    WriteU32LE(h + 16, 0);
    WriteU32LE(h + 20, uint32_t(n));
    WriteU32LE(h + 24, 1000);
    WriteU32LE(h + 28, 1000);
    WriteU32LE(h + 32, 256);
    WriteU32LE(h + 36, 256);
    for (int i = 0; i < 256; ++i) {
        uint8_t* entry = h + 40 + 4 * i;
        entry[0] = entry[1] = entry[2] = static_cast<uint8_t>(i);
    }
    uint8_t* pixels = h + kTerrainBitmapHeaderBytes;
    if (tall && grid.GetMode() != kTerrainTraditional8) {
        grid.SyncHeights();
        const bool full = grid.GetMode() == kTerrainFullMap;
        const int32_t* heights = full ? grid.GetFullMapHeights() : grid.GetHeights16();
        if (!heights)
            return std::nullopt;
        for (int z = 0; z < cells; ++z)
            for (int x = 0; x < cells; ++x) {
                // A Full Map has 4 x 4 points a cell and the first one is taken: cell (2, 1) of a
                // 256 world reads index 4 x 1024 + 8 = 4,104.
                const int32_t height = full ? heights[std::size_t(4 * z) * (4 * cells) + 4 * x]
                                            : heights[std::size_t(z) * cells + x];
                // Rounds to 8 bits: 384 gives 512 >> 8 = 2. A sample of 65,535 rounds up to 256,
                // which would wrap to black without the min.
                const int sample = (int{TallHeightToSample(height)} + 128) >> 8;
                pixels[std::size_t(z) * cells + x] = static_cast<uint8_t>(std::min(sample, 255));
            }
    } else {
        std::copy_n(grid.GetHeights8(), n, pixels);
    }
    return block;
}

// The message holds the general refusal from the start, so an early return needs no text of its
// own; success empties it.
std::optional<TerrainBitmapPixels> ReadTerrainBitmap(std::span<const uint8_t> block, int cells,
                                                     std::string& message)
{
    const std::string wrong512 = "Sorry, Bitmap must be un-compressed, 8-bit, and 512 x 512 pixels (or 256 x 256, "
                                 "which goes in the top-left corner).";
    const std::string wrong256 = "Sorry, Bitmap must be un-compressed, 8-bit, and 256 x 256 pixels.";
    message = cells == 512 ? wrong512 : wrong256;
    if (block.size() < 40)
        return std::nullopt;
    const uint8_t* h = block.data();
    const uint32_t headerSize = ReadU32LE(h);
    const int32_t width = static_cast<int32_t>(ReadU32LE(h + 4));
    const int32_t height = static_cast<int32_t>(ReadU32LE(h + 8));
    const int bits = h[14] | h[15] << 8;
    const uint32_t compression = ReadU32LE(h + 16);
    uint32_t colours = ReadU32LE(h + 32);
    if (compression != 0 || bits != 8 || headerSize < 40 || headerSize > block.size())
        return std::nullopt;
    // Widened to 64 bits first, because the lowest int32_t has no positive counterpart.
    const int64_t absWidth = width < 0 ? -int64_t{width} : width;
    const int64_t absHeight = height < 0 ? -int64_t{height} : height;
    if (absWidth != absHeight)
        return std::nullopt;
    if (absWidth == 512 && cells == 256) {
        message = "Sorry, this bitmap is 512 x 512 pixels but this track's world is 256 x 256. A 512 x 512 bitmap "
                  "needs a 512 x 512 track.";
        return std::nullopt;
    }
    if (absWidth != cells && !(absWidth == 256 && cells == 512))
        return std::nullopt;
    const int side = static_cast<int>(absWidth);
    if (colours == 0 || colours > 256)
        colours = 256;
    // The pixels follow the header's own size and its palette.
    const std::size_t pixelStart = std::size_t(headerSize) + 4 * std::size_t(colours);
    // Bitmap rows are padded to multiples of 4 bytes. Sides of 256 and 512 need no padding, so the
    // rows lie end to end.
    const std::size_t count = std::size_t(side) * side;
    if (block.size() < pixelStart || block.size() - pixelStart < count)
        return std::nullopt;

    // Palette indices to their grey levels (those of other programs need not be a ramp).
    uint8_t grey[256];
    for (int i = 0; i < 256; ++i) {
        if (uint32_t(i) < colours) {
            const uint8_t* entry = h + headerSize + 4 * i;
            // Entries are stored blue, green, red. The weights add up to 1000, so a grey entry
            // keeps its level, while pure red gives (299 x 255 + 500) / 1000 = 76.
            grey[i] = static_cast<uint8_t>((299 * entry[2] + 587 * entry[1] + 114 * entry[0] + 500) / 1000);
        } else {
            grey[i] = static_cast<uint8_t>(i);
        }
    }
    TerrainBitmapPixels out;
    out.side = side;
    out.pixels.resize(count);
    const uint8_t* source = h + pixelStart;
    const bool topDown = height < 0;
    for (int row = 0; row < side; ++row) {
        // A top-down bitmap is flipped so that z = 0 is the bottom line either way: of 256 rows,
        // row 0 goes to z = 255.
        const int z = topDown ? side - 1 - row : row;
        for (int x = 0; x < side; ++x)
            out.pixels[std::size_t(z) * side + x] = grey[source[std::size_t(row) * side + x]];
    }
    message.clear();
    return out;
}

// Writes from x = 0, z = 0 over the square both sides share, so a 256 bitmap leaves the rest of a
// 512 world as it was. Rows step by bitmap.side in the source and by cells in the grid.
void ApplyTerrainBitmap(CTerrainGrid& grid, const TerrainBitmapPixels& bitmap, bool tall)
{
    const int cells = grid.GetCells();
    const int side = std::min(bitmap.side, cells);
    if (grid.GetMode() == kTerrainTraditional8) {
        uint8_t* bytes = grid.GetHeights8();
        for (int z = 0; z < side; ++z)
            std::copy_n(&bitmap.pixels[std::size_t(z) * bitmap.side], side, bytes + std::size_t(z) * cells);
        return;
    }
    int32_t* heights = grid.GetHeights16();
    if (!heights)
        return;
    // Pixel 255 becomes 65,280, or 1,044,480 on a tall track.
    const int32_t scale = tall ? 256 * 16 : 256;
    for (int z = 0; z < side; ++z)
        for (int x = 0; x < side; ++x)
            heights[std::size_t(z) * cells + x] = int32_t{bitmap.pixels[std::size_t(z) * bitmap.side + x]} * scale;
    grid.SyncBytesFromHeights();
}
