#pragma once

// The Cut Textures from an Image dialog's decisions: the tile sizes it offers,
// how many tiles fit, the limits of its numbers, its two status lines and the
// reasons OK refuses; and the readers of the clipboard bitmaps it cuts.

#include "art/ImageDecode.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kCutMaxTiles = 16; // per axis: one hexadecimal digit
inline constexpr int kCutBaseNameLength = 6;

enum CutSourceKind : int
{
    kCutNoSource = 0,
    kCutSource8 = 1,
    kCutTrueColour = 2,
};

struct TextureCutState
{
    std::string baseName = "NEW";
    int columns = 8;
    int rows = 8;
    bool borderOverlap = true;
    bool keepHdOnly = false;
    int left = 0;
    int top = 0;
    int sourceKind = kCutNoSource;
    int format = 0; // 0 PNG, 1 TGA, 2 RAW/ACT
    int tileSize = 256;
    int width = 0; // the source picture
    int height = 0;
    std::string sourceName;
};

// Border pixels neighbouring legacy tiles share, and the step between tiles.
int CutOverlap(const TextureCutState& state);
int CutSpacing(const TextureCutState& state);
// Most tiles along one axis: image side s, offset o, tile t, spacing p.
int TilesThatFit(int side, int offset, int tile, int spacing);
// The sizes the tile-size list offers for a format and picture.
std::vector<int> OfferedTileSizes(int format, int width, int height);
// Keeps the tile size when offered, else 256 when offered, else the last
// offered one, else 0; returns the offered sizes.
std::vector<int> FillTileSizes(TextureCutState& state);

struct CutLimits
{
    int maxLeft = 0;
    int maxTop = 0;
    int maxColumns = 1;
    int maxRows = 1;
};
// Clamps offsets, columns and rows to the picture; the spin ranges.
CutLimits ClampCutValues(TextureCutState& state);

// The status lines: baseNameText is the base-name edit as typed.
std::string CutStatusFirstLine(const TextureCutState& state);
std::string CutStatusSecondLine(const TextureCutState& state, std::string_view baseNameText);
// OK is offered only when the second line counts the textures.
bool CutStatusAllowsOk(const TextureCutState& state, std::string_view baseNameText);

// x = column x spacing + left offset, y likewise (source pixels).
struct CutPoint
{
    int x = 0;
    int y = 0;
};
CutPoint TileOrigin(const TextureCutState& state, int column, int row);
// "%s%X%X": the tile's Art-folder name.
std::string TileName(std::string_view baseName, int column, int row);

// The base name without spaces at either end.
std::string TrimBaseName(std::string_view name);
// Why OK refuses, in the order it checks; no value when it accepts. The base
// name is taken trimmed.
std::optional<std::string> CutOkRefusal(const TextureCutState& state);

// A true-colour picture: B,G,R rows top-down, each padded to 4 bytes.
struct BgrImage
{
    int width = 0;
    int height = 0;
    int stride = 0;
    std::vector<uint8_t> pixels;
};
// A 24- or 32-bit clipboard bitmap (packed block); no value with the reason.
std::optional<BgrImage> ReadClipboardTrueColour(std::span<const uint8_t> dib, std::string& error);

// An 8-bit picture with its own palette: rows top-down, each padded to 4 bytes.
struct IndexedImage
{
    int width = 0;
    int height = 0;
    int stride = 0;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> palette; // 768 bytes R, G, B
};
// An uncompressed 8-bit clipboard bitmap of 1..maxSide a side; no value with
// "Can't get bitmap from clipboard" or "Bitmap must be uncompressed, 8-bit.".
std::optional<IndexedImage> ReadClipboardDib8(std::span<const uint8_t> dib, std::string& error,
                                              int maxSide = kMaxCutImageSide);
