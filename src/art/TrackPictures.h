#pragma once

// The three pictures a track shows in the game's menus (browse picture, icon
// or zoom picture, info photo): their sizes and size rules, the bitmaps and
// DIBs they arrive as, the stock icon references the icon slot may hold, and
// the HD art that replaces a picture in the patched game.
//
// Bitmaps come from files, pods and the clipboard: every header field, colour
// table and pixel block is checked against the bytes actually there before
// anything is read, and a damaged one is refused with a text.

#include "art/ImageDecode.h"
#include "platform/Blob.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum PictureSlot : int
{
    kPictureBrowse = 0,
    kPictureIcon = 1, // the zoom picture on an MTM1 track
    kPictureInfoPhoto = 2,
};
inline constexpr int kPictureSlots = 3;

struct PictureSize
{
    int width = 0;
    int height = 0;
    bool operator==(const PictureSize&) const = default;
};

// The size the old menus show the slot's 8-bit picture at.
PictureSize OldPictureSize(int slot, bool mtm2);
// The largest side of HD art in the slot; 0 for none.
int HdPictureLimit(int slot, bool mtm2);
// "browse picture", "icon", "zoom picture" or "info photo".
const char* PictureSlotName(int slot, bool mtm2);
// The HD height that keeps the old shape at a width (rounded).
int ExpectedHdHeight(int slot, bool mtm2, int width);
// Why HD art of this size cannot go into the slot; empty when it can.
std::string CheckHdArtSize(int slot, bool mtm2, int width, int height);
// Why an 8-bit bitmap of this size cannot go into the slot; empty when it can.
std::string CheckEightBitPictureSize(int slot, bool mtm2, int width, int height);

inline constexpr const char* kHdArtTitle = "HD Track Art";
inline constexpr const char* kBitmapKindText =
    "Bitmap must be uncompressed 8-bit - or 24/32-bit, which becomes HD art.";

// Sides beyond this are taken as a damaged header.
inline constexpr int kMaxBitmapSide = 16384;
// The largest HD art taken from a 24/32-bit bitmap.
inline constexpr int kMaxDibArtSide = 8192;
inline constexpr std::size_t kBmpFileHeaderBytes = 14;
inline constexpr std::size_t kBmpInfoHeaderBytes = 40;
inline constexpr uint32_t kBmpEightBitPixelOffset = 1078;

// Where the parts of a DIB (a bitmap info header, its colour table or masks,
// then the pixel rows) lie, all checked to be inside the bytes given.
struct DibLayout
{
    uint32_t headerSize = 0;
    int width = 0;
    int height = 0; // as stored: negative for rows top-down
    int absHeight = 0;
    int bits = 0;
    uint32_t compression = 0;
    uint32_t colorsUsed = 0;
    std::size_t paletteOffset = 0; // of the colour table, from the header's start
    std::size_t paletteEntries = 0;
    std::size_t bitsOffset = 0; // of the first stored row, from the header's start
    std::size_t rowBytes = 0;
    std::size_t imageBytes = 0;
    uint32_t masks[3] = {0, 0, 0}; // red, green, blue for bit fields
};

inline constexpr uint32_t kBiRgb = 0;
inline constexpr uint32_t kBiBitFields = 3;

// The layout of the DIB at the start of dib. Without pixelOffset the pixels
// follow the header, colour table and masks (the clipboard's packed form);
// with it (a BMP file's offset less its file header) they start there. Fails
// with a text when a size is invalid or any part lies past the end.
std::optional<DibLayout> ReadDibLayout(std::span<const uint8_t> dib, std::optional<std::size_t> pixelOffset,
                                       std::string& err);
// The same for a whole BMP file (its "BM" file header included); with
// requireMagic false the first two bytes are not looked at.
std::optional<DibLayout> ReadBmpLayout(std::span<const uint8_t> bmp, bool requireMagic, std::string& err);

// A BMP file, decoded for drawing: B,G,R rows top-down, padded to 4 bytes.
// Uncompressed 1, 4, 8, 16, 24 and 32 bits (and 16 or 32 with bit fields).
std::optional<DecodedImage> DecodeBmpPicture(std::span<const uint8_t> bmp, bool requireMagic,
                                             std::string& err);

// A 24- or 32-bit DIB as HD art: its pixels as B,G,R rows top-down (padded to
// 4 bytes) and the PNG they are kept as. Texts as the "HD Track Art" boxes show.
struct HdArtPicture
{
    platform::Blob png;
    DecodedImage pixels;
};
std::optional<HdArtPicture> HdArtFromDib(std::span<const uint8_t> dib, std::string& err);

// What a picture file (or pasted DIB) is for a slot.
enum class PictureInputKind
{
    NotUsable,  // err holds the text to show
    HdArt,      // 24/32 bits: goes through HdArtFromDib
    EightBit,   // an uncompressed 8-bit bitmap that passed the slot's size rules
};
struct PictureInput
{
    PictureInputKind kind = PictureInputKind::NotUsable;
    std::string message; // the refusal, for NotUsable
    std::span<const uint8_t> dib; // the DIB within the input, for HdArt
};
// A file read whole for a slot: checked "BM" file with its DIB at byte 14.
PictureInput ClassifyBitmapFile(std::span<const uint8_t> file, int slot, bool mtm2);
// A DIB from the clipboard for a slot.
PictureInput ClassifyPastedDib(std::span<const uint8_t> dib, int slot, bool mtm2);

// The BMP file of a pasted uncompressed 8-bit DIB: a file header with the
// pixels at 1078, a 40-byte info header, the DIB's colours in a table of 256
// (unused entries black) and its pixel rows. No value for a damaged DIB.
std::optional<std::vector<uint8_t>> BmpFileFromDib8(std::span<const uint8_t> dib, std::string& err);

// The clipboard DIB of decoded HD art (B,G,R rows top-down): a 40-byte header
// (24 bits, positive height) and the rows bottom-up. Empty when the pixels do
// not cover the size.
std::vector<uint8_t> Dib24FromPixels(std::span<const uint8_t> pixels, int width, int height, int stride);

// A stock icon reference: 32 zero-filled bytes beginning with the icon's file
// name ("TNRALLY.BMP"), its column (0..2) in byte 30 and row (0..5) in byte 31
// of the game's stock icon sheet.
inline constexpr std::size_t kStockIconReferenceBytes = 32;
inline constexpr int kStockIconSheetColumns = 3;
inline constexpr int kStockIconSheetRows = 6;
struct StockIconCellRef
{
    int column = 0;
    int row = 0;
    bool operator==(const StockIconCellRef&) const = default;
};
// The stock icon's name without extension; null outside the sheet.
const char* StockIconName(int column, int row);
std::optional<std::vector<uint8_t>> MakeStockIconReference(int column, int row);
// The cell of a stock icon reference: at least 32 bytes, not a bitmap, with
// column and row inside the sheet.
std::optional<StockIconCellRef> ReadStockIconReference(std::span<const uint8_t> blob);

// The caption of a slot's box: "Browse (HD 514x420)" with HD art, else the
// old picture's caption ("Browse Bitmap (257x210)").
std::string PictureCaption(int slot, bool mtm2, std::optional<PictureSize> hd);

// The extension of a path from its last dot as a tag: upper case, at most 7
// characters with the dot; empty without a dot in the file name.
std::string PictureExtensionTag(std::string_view path);
// True for ".png" and ".tga" in any case.
bool IsHdArtExtension(std::string_view path);

// The save dialog of HD art: its filter ("HD art (*.png)|*.PNG|8-bit copy
// (*.bmp)|*.BMP||"), default extension ("png" or "tga").
std::string HdArtSaveFilter(std::string_view tag);
std::string HdArtSaveExtension(std::string_view tag);
// The path an 8-bit copy is written to: the chosen name with ".bmp" in place of
// another extension of its file name (or added).
std::string BmpCopyPath(std::string_view path);
