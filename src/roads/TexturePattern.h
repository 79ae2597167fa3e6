#pragma once

// A texture pattern: a block of painted terrain of at most 32 x 32 tiles,
// captured from a track and stamped onto any track later. It keeps the tiles
// with their orientation bits, its own table of texture names (so it does not
// depend on one track's slots), an 8-bit preview, and the road-set data by
// which a folder of patterns becomes a paint set.

#include "roads/PaintSet.h"
#include "roads/PatternFile.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CTrackPOD;

// The shared display palette: red, green, blue and a spare byte per entry.
using PatternPalette = std::array<std::array<uint8_t, 4>, 256>;

// What a stamp needs from outside when the track lacks one of the pattern's
// textures. Either may be left empty: without loadTexture nothing is loaded;
// without askLoadMissing the answer is No.
struct PatternStampHooks
{
    // Adds the texture of that name (the part after "ART\") from that file to
    // the track; false when it cannot.
    std::function<bool(const std::string& path, const std::string& name)> loadTexture;
    // "Load them automatically?": true for Yes.
    std::function<bool()> askLoadMissing;
    // Shows a refusal (the text is complete).
    std::function<void(const std::string& text)> showError;
};

// A texture name from a pattern that may be loaded from the Art folder: with
// or without a leading "ART\", a bare file name (no slash, backslash, "..",
// drive or root). The file part is returned in filePart.
bool IsSafePatternTextureName(std::string_view name, std::string* filePart = nullptr);

class CTexturePattern
{
public:
    static constexpr int kMaxJoins = kPatternMaxJoins;

    CTexturePattern();

    // Captures the inclusive area (columns left..right, rows top..bottom);
    // false when it is refused (the pattern is then to be discarded).
    bool BuildFromArea(const CTrackPOD& track, const PatternPalette& palette, int left, int top, int right,
                       int bottom);
    // Stamps the pattern with its top-left at the area's; false when refused
    // or cancelled (nothing painted then).
    bool PaintOntoTrack(CTrackPOD& track, int left, int top, int right, int bottom, bool alwaysLoad,
                        const std::string& artFolder, const PatternStampHooks& hooks) const;

    // The largest size of the preview's aspect ratio inside W x H; false when
    // the preview or the rectangle is empty.
    bool FitPreview(int areaWidth, int areaHeight, int& width, int& height) const;
    // Redraws a preview read from a file from the live textures; true when done.
    // stamp is the live texture count + 1, so a failed refresh is not tried
    // again until the textures change.
    bool RefreshPreviewFromTrack(const CTrackPOD& track, const PatternPalette& palette, int stamp);
    // The preview to show: border-cropped tile by tile when it has no marker
    // and is a whole number of pixels a tile (rows not padded).
    std::vector<uint8_t> DisplayPixels(int& width, int& height) const;
    bool HasPreviewMarker() const;

    void ToFileRecord(PatternFileRecord& record) const;
    // Fills the pattern from a record read with the 1,064-byte header; false
    // when the record has no usable preview.
    bool FromFileRecord(const PatternFileRecord& record);
    // The record to write; false when the pattern cannot be written.
    bool MakeWriteRecord(PatternFileRecord& record) const;

    bool IsEmpty() const { return width <= 0 || height <= 0; }
    int TextureCount() const { return static_cast<int>(textureNames.size()); }
    uint16_t& Cell(int column, int row) { return cells[static_cast<std::size_t>(row * width + column)]; }
    uint16_t Cell(int column, int row) const { return cells[static_cast<std::size_t>(row * width + column)]; }
    const uint8_t* PaletteColour(int index) const
    {
        return &previewHeader[40 + static_cast<std::size_t>(index) * 4];
    }
    int PreviewWidth() const;
    int PreviewHeight() const;

    // ---- The pattern's data ----
    std::string name; // at most 39 characters
    int32_t width = 0;
    int32_t height = 0;
    std::array<uint16_t, kPatternMaxCells> cells{}; // row 0 first; bits 0..11 the local texture index
    std::vector<std::string> textureNames;          // the pattern's own texture table
    std::string folder;                             // the road-set folder; empty = none
    int32_t straightDirection = kStraightNone;
    int32_t templateFlag = 0;
    int32_t customJoins = 0;
    std::vector<PieceJoin> joins; // at most 8, piece -1
    std::vector<PatternSurface> surfaces;
    std::vector<uint8_t> previewHeader; // 1,064 bytes: BITMAPINFOHEADER and the colour table
    std::vector<uint8_t> previewPixels; // top row first
    int32_t previewStamp = 0;

private:
    void SetPreviewSize(int pixelWidth, int pixelHeight, bool marker);
    void SetPreviewPalette(const PatternPalette& palette);
    // Draws one cell at tile size t from a square 64- or 256-pixel texture.
    void DrawCell(int column, int row, int tile, const uint8_t* texture, int side);
};
