/*
 * Holds a rectangular piece of terrain tiling with its own short texture table and an 8-bit
 * preview bitmap, and moves it between track, screen and file record. BuildFromArea turns the
 * track's slot numbers into local indices and draws the preview; PaintOntoTrack maps local indices
 * back to slots, loading absent textures through hooks. In each cell the low 12 bits are the index
 * and the top 4 the orientation, which both directions carry over unchanged. One header field
 * doubles as a marker for previews drawn without texture borders: RefreshPreviewFromTrack redraws
 * unmarked ones, and DisplayPixels crops those still unmarked.
 */
#include "roads/TexturePattern.h"

#include "art/LegacyArt.h"
#include "platform/Endian.h"
#include "track/TextureEdit.h"
#include "track/TrackPOD.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t kBiWidth = 4;
constexpr std::size_t kBiHeight = 8;
constexpr std::size_t kBiXPels = 24;
constexpr std::size_t kColourTable = 40;
constexpr uint16_t kLocalIndexMask = 0x0FFF;
constexpr uint16_t kOrientationMask = 0xF000;
constexpr uint16_t kRowFlip = 0x1000;
constexpr uint16_t kColumnFlip = 0x2000;

int32_t HeaderField(const std::vector<uint8_t>& header, std::size_t offset)
{
    // A header too short for the field reads as 0, which the callers treat as no size or no
    // marker.
    return header.size() >= offset + 4 ? static_cast<int32_t>(platform::ReadU32LE(header.data() + offset))
                                       : 0;
}

bool StartsWithArtPrefix(std::string_view name)
{
    return name.size() >= 4 && name.substr(0, 4) == "ART\\";
}

} // namespace

bool IsSafePatternTextureName(std::string_view name, std::string* filePart)
{
    std::string_view part = name;
    // The prefix is accepted in any letter case and dropped, so "art\grass.bmp" yields
    // "grass.bmp".
    if (part.size() >= 4 && (part[0] == 'A' || part[0] == 'a') && (part[1] == 'R' || part[1] == 'r') &&
        (part[2] == 'T' || part[2] == 't') && part[3] == '\\')
        part.remove_prefix(4);
    // What remains must be a single file name: separators and colons would lead to another folder
    // or drive, and an embedded NUL would cut the path short in C file calls. ".." is refused
    // anywhere, even inside "a..b". filePart is written only on success.
    if (part.empty() || part == "." || part.find_first_of("\\/:") != std::string_view::npos ||
        part.find("..") != std::string_view::npos || part.find('\0') != std::string_view::npos)
        return false;
    if (filePart)
        *filePart = std::string(part);
    return true;
}

CTexturePattern::CTexturePattern()
{
    // The buffer must have its full size first, because SetPreviewSize and SetPreviewPalette write
    // through its data without checking the length.
    previewHeader.assign(kPatternPreviewHeaderSize, 0);
    SetPreviewSize(64, 64, false);
}

int CTexturePattern::PreviewWidth() const
{
    return HeaderField(previewHeader, kBiWidth);
}

int CTexturePattern::PreviewHeight() const
{
    // A negative height in a Windows bitmap header means rows run from the top down. A bottom-up
    // header therefore gives a negative result here, which FitPreview and MakeWriteRecord refuse.
    return -HeaderField(previewHeader, kBiHeight);
}

bool CTexturePattern::HasPreviewMarker() const
{
    return HeaderField(previewHeader, kBiXPels) == kPatternPreviewMarker;
}

void CTexturePattern::SetPreviewSize(int pixelWidth, int pixelHeight, bool marker)
{
    uint8_t* h = previewHeader.data();
    // Fills the 40-byte BITMAPINFOHEADER for one plane of 8-bit uncompressed pixels with 256
    // colours. The colour table behind it is left as it was.
    platform::WriteU32LE(h + 0, 40);
    platform::WriteU32LE(h + kBiWidth, static_cast<uint32_t>(pixelWidth));
    platform::WriteU32LE(h + kBiHeight, static_cast<uint32_t>(-pixelHeight));
    platform::WriteU16LE(h + 12, 1);
    platform::WriteU16LE(h + 14, 8);
    platform::WriteU32LE(h + 16, 0);
    platform::WriteU32LE(h + 20, 0);
    platform::WriteU32LE(h + kBiXPels, marker ? kPatternPreviewMarker : 1000);
    platform::WriteU32LE(h + 28, 1000);
    platform::WriteU32LE(h + 32, 256);
    platform::WriteU32LE(h + 36, 256);
}

void CTexturePattern::SetPreviewPalette(const PatternPalette& palette)
{
    for (int i = 0; i < 256; ++i) {
        uint8_t* quad = previewHeader.data() + kColourTable + static_cast<std::size_t>(i) * 4;
        // Bitmap colour entries are stored blue, green, red, reserved, the reverse of the
        // palette's order.
        quad[0] = palette[static_cast<std::size_t>(i)][2];
        quad[1] = palette[static_cast<std::size_t>(i)][1];
        quad[2] = palette[static_cast<std::size_t>(i)][0];
        quad[3] = 0;
    }
}

void CTexturePattern::DrawCell(int column, int row, int tile, const uint8_t* texture, int side)
{
    // Expects previewPixels to be sized already and tile to be at most 64, the length of the
    // sample table.
    const int border = LegacyTextureBorder(side);
    const int inner = side - 2 * border;
    std::array<int, 64> sample{};
    // Takes the middle of each of tile equal parts inside the border. An inner side of 60 at tile
    // 4 reads offsets 7, 22, 37 and 52, plus the border.
    for (int j = 0; j < tile; ++j)
        sample[static_cast<std::size_t>(j)] = (j * inner + inner / 2) / tile + border;
    const uint16_t cell = Cell(column, row);
    const int turns = cell >> 14;
    const int previewWidth = width * tile;
    for (int i = 0; i < tile; ++i) {
        for (int j = 0; j < tile; ++j) {
            // The flips are applied to the output position before the quarter turns. Swapping the
            // two steps would change cells that have both an odd turn and a single flip.
            const int y = (cell & kRowFlip) ? tile - 1 - i : i;
            const int x = (cell & kColumnFlip) ? tile - 1 - j : j;
            int readRow = y;
            int readColumn = x;
            switch (turns) {
            case 1:
                // With one turn and no flip, output pixel (0,0) reads the first pixel of the last
                // sampled row.
                readRow = tile - 1 - x;
                readColumn = y;
                break;
            case 2:
                readRow = tile - 1 - y;
                readColumn = tile - 1 - x;
                break;
            case 3:
                readRow = x;
                readColumn = tile - 1 - y;
                break;
            default:
                break;
            }
            const uint8_t value = texture[sample[static_cast<std::size_t>(readRow)] * side +
                                          sample[static_cast<std::size_t>(readColumn)]];
            // Pattern row 0 goes to the bottom of the preview, while pixel rows within a tile keep
            // their order. In a pattern 3 high, row 0 starts at output row 2 * tile.
            const std::size_t outRow = static_cast<std::size_t>((height - 1 - row) * tile + i);
            previewPixels[outRow * static_cast<std::size_t>(previewWidth) +
                          static_cast<std::size_t>(column * tile + j)] = value;
        }
    }
}

bool CTexturePattern::BuildFromArea(const CTrackPOD& track, const PatternPalette& palette, int left, int top,
                                    int right, int bottom)
{
    const int cellsOfWorld = track.GetWorldCells();
    // The corners are inclusive. All refusals come before the first assignment, so a false result
    // leaves the pattern as it was.
    if (left < 0 || top < 0 || right - left >= kPatternMaxSide || bottom - top >= kPatternMaxSide ||
        right > cellsOfWorld - 1 || bottom > cellsOfWorld - 1 || right < left || bottom < top)
        return false;
    const int newWidth = right - left + 1;
    const int newHeight = bottom - top + 1;
    if (newWidth * newHeight < 2)
        return false;
    const uint16_t* tiles = track.terrain.GetTileMap();
    if (!tiles)
        return false;
    // Both sizes must be set before the cells are filled and the loops below run over width *
    // height entries.
    width = newWidth;
    height = newHeight;
    folder.clear();
    straightDirection = kStraightNone;
    templateFlag = 0;
    customJoins = 0;
    joins.clear();
    surfaces.clear();

    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            Cell(c, r) = tiles[static_cast<std::size_t>(top + r) * static_cast<std::size_t>(cellsOfWorld) +
                               static_cast<std::size_t>(left + c)];

    // Local texture indices follow the track's slot order.
    std::vector<int> localOfSlot(4096, -1);
    std::vector<bool> used(4096, false);
    for (int i = 0; i < width * height; ++i)
        used[cells[static_cast<std::size_t>(i)] & kLocalIndexMask] = true;
    textureNames.clear();
    std::vector<int> slotOfLocal;
    // Walking the slots upwards numbers the textures: with slots 3, 7 and 12 used and 7 empty,
    // slot 3 becomes 0, slot 12 becomes 1 and cells on slot 7 get index 2, one past the table.
    for (int slot = 0; slot < 4096; ++slot) {
        if (!used[static_cast<std::size_t>(slot)])
            continue;
        // The cell's 12 bits can name more slots than the track may have, so the range is checked
        // before the lookup.
        const TextureEntry* entry =
            slot < CTrackPOD::kTerrainTextureSlots ? track.terrainTextures.Get(slot) : nullptr;
        if (!entry)
            continue;
        localOfSlot[static_cast<std::size_t>(slot)] = static_cast<int>(textureNames.size());
        textureNames.push_back(entry->GetName().substr(0, kPatternTextureNameMax));
        slotOfLocal.push_back(slot);
    }
    for (int i = 0; i < width * height; ++i) {
        uint16_t& cell = cells[static_cast<std::size_t>(i)];
        const int local = localOfSlot[cell & kLocalIndexMask];
        // A cell on an empty slot points past the table, so it matches no texture.
        const int index = local >= 0 ? local : static_cast<int>(textureNames.size());
        cell = static_cast<uint16_t>((cell & kOrientationMask) | (index & kLocalIndexMask));
    }

    const int longest = std::max(width, height);
    // Picks the largest power of two up to 64 that keeps the longer side within 100 pixels: 10
    // cells allow 10 pixels each, so tile becomes 8.
    int tile = 1;
    while (tile * 2 <= 100 / longest && tile < 64)
        tile *= 2;
    // Bitmap rows are padded to four bytes; a row length divisible by 4 lets the pixels be stored
    // without padding. Tile 4 satisfies this for any width, so at most two doublings are added.
    while ((width * tile) % 4 != 0)
        tile *= 2;
    SetPreviewPalette(palette);
    SetPreviewSize(width * tile, height * tile, true);
    // Cells without a usable square texture of side 64 or 256 are not drawn and keep colour index
    // 0.
    previewPixels.assign(static_cast<std::size_t>(width * tile) * static_cast<std::size_t>(height * tile), 0);
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            const int local = Cell(c, r) & kLocalIndexMask;
            if (local >= static_cast<int>(slotOfLocal.size()))
                continue;
            const TextureEntry* entry =
                track.terrainTextures.Get(slotOfLocal[static_cast<std::size_t>(local)]);
            int side = 0;
            int sideHigh = 0;
            const uint8_t* pixels = entry ? entry->GetPixels(&side, &sideHigh) : nullptr;
            if (pixels && side == sideHigh && (side == 64 || side == 256))
                DrawCell(c, r, tile, pixels, side);
        }
    }
    previewStamp = 0;
    return true;
}

bool CTexturePattern::PaintOntoTrack(CTrackPOD& track, int left, int top, int right, int bottom,
                                     bool alwaysLoad, const std::string& artFolder,
                                     const PatternStampHooks& hooks) const
{
    if (right - left >= kPatternMaxSide || bottom - top >= kPatternMaxSide || right < left || bottom < top ||
        IsEmpty())
        return false;
    auto refuse = [&](const std::string& textureName) {
        if (hooks.showError)
            hooks.showError("Can't load texture: \"" + textureName + "\"!");
        return false;
    };
    // Names come from a shared file: every one must be a bare file name
    // before anything is read or written.
    std::vector<std::string> fileParts(textureNames.size());
    for (std::size_t i = 0; i < textureNames.size(); ++i) {
        // A texture the track already holds needs no file, so its name is not checked and its
        // fileParts entry stays empty.
        if (track.FindTerrainTexture(textureNames[i]) >= 0)
            continue;
        if (!IsSafePatternTextureName(textureNames[i], &fileParts[i]))
            return refuse(textureNames[i]);
    }

    std::vector<int> slotOf(textureNames.size(), 0);
    auto load = [&](std::size_t i) {
        // Without a loading hook the call still succeeds, and the texture's cells fall back to
        // slot 0.
        if (!hooks.loadTexture)
            return true;
        std::string name = textureNames[i];
        if (StartsWithArtPrefix(name))
            name.erase(0, 4);
        name = name.substr(0, kPatternTextureNameMax);
        std::string path = artFolder;
        if (!path.empty() && path.back() != '/' && path.back() != '\\')
            path += '/';
        path += fileParts[i];
        if (!hooks.loadTexture(path, name))
            return refuse(name);
        // The hook must have placed the texture in the track by now; if the lookup still fails,
        // slot 0 is used.
        slotOf[i] = std::max(0, track.FindTerrainTexture(textureNames[i]));
        return true;
    };
    bool missing = false;
    for (std::size_t i = 0; i < textureNames.size(); ++i) {
        const int slot = track.FindTerrainTexture(textureNames[i]);
        // This pass resolves what is present. Without alwaysLoad it merely notes that something is
        // absent, so the user is asked once and not per texture.
        if (slot >= 0)
            slotOf[i] = slot;
        else if (alwaysLoad) {
            if (!load(i))
                return false;
        } else
            missing = true;
    }
    if (missing) {
        if (!hooks.askLoadMissing || !hooks.askLoadMissing())
            return false;
        for (std::size_t i = 0; i < textureNames.size(); ++i) {
            // Looked up again because a load earlier in this loop may have brought the texture in,
            // for instance when a name occurs twice.
            const int slot = track.FindTerrainTexture(textureNames[i]);
            if (slot >= 0)
                slotOf[i] = slot;
            else if (!load(i))
                return false;
        }
    }

    // The tile map is first written here, after all names are resolved. A failed load returns with
    // the map unpainted, though textures loaded before it stay in the track.
    TileMap map = TileMapOf(track.terrain);
    // The pattern is laid once from (left, top): a larger area is not filled by repetition, and a
    // smaller one cuts the pattern off.
    const int paintWidth = std::min(width, right - left + 1);
    const int paintHeight = std::min(height, bottom - top + 1);
    for (int r = 0; r < paintHeight; ++r) {
        for (int c = 0; c < paintWidth; ++c) {
            if (!map.Inside(left + c, top + r))
                continue;
            const uint16_t cell = Cell(c, r);
            const std::size_t local = cell & kLocalIndexMask;
            const int slot = local < slotOf.size() ? slotOf[local] : 0;
            // Swaps the local index for the slot and keeps the orientation: cell 0x3002 with local
            // texture 2 in slot 17 is written as 0x3011.
            map.At(left + c, top + r) =
                static_cast<uint16_t>((cell & kOrientationMask) | (slot & kLocalIndexMask));
        }
    }
    return true;
}

bool CTexturePattern::FitPreview(int areaWidth, int areaHeight, int& fitWidth, int& fitHeight) const
{
    const int pw = PreviewWidth();
    const int ph = PreviewHeight();
    if (previewPixels.empty() || pw <= 0 || ph <= 0 || areaWidth <= 0 || areaHeight <= 0)
        return false;
    fitWidth = areaWidth;
    fitHeight = areaHeight;
    // Compares the side ratios by cross multiplication, in 64 bits so that large areas don't
    // overflow. A 100x50 preview in a 200x200 area takes the full width and a height of 100.
    if (static_cast<int64_t>(pw) * areaHeight < static_cast<int64_t>(areaWidth) * ph)
        fitWidth = static_cast<int>(static_cast<int64_t>(pw) * areaHeight / ph);
    else
        fitHeight = static_cast<int>(static_cast<int64_t>(areaWidth) * ph / pw);
    return true;
}

bool CTexturePattern::RefreshPreviewFromTrack(const CTrackPOD& track, const PatternPalette& palette,
                                              int stamp)
{
    if (previewPixels.empty() || HasPreviewMarker() || IsEmpty())
        return false;
    const int pw = PreviewWidth();
    const int tile = pw / width;
    // The preview must divide into whole square tiles, and DrawCell can't take a tile above 64.
    if (tile < 1 || tile > 64 || pw != width * tile || PreviewHeight() != height * tile)
        return false;
    if (previewStamp == stamp)
        return false;
    // Recorded before the checks below, so a refused attempt isn't repeated until the caller
    // passes another stamp. FromFileRecord resets it to 0, so a stamp of 0 does nothing on a
    // freshly read pattern.
    previewStamp = stamp;
    std::vector<int> slotOfLocal(textureNames.size(), -1);
    std::vector<bool> slotTaken(CTrackPOD::kTerrainTextureSlots, false);
    for (int i = 0; i < width * height; ++i) {
        const std::size_t local = cells[static_cast<std::size_t>(i)] & kLocalIndexMask;
        if (local >= textureNames.size())
            return false;
        if (slotOfLocal[local] >= 0)
            continue;
        const int slot = track.FindTerrainTexture(textureNames[local]);
        // Two different local textures resolving to one slot also refuse the redraw, as does any
        // missing one.
        if (slot < 0 || slotTaken[static_cast<std::size_t>(slot)])
            return false;
        const TextureEntry* entry = track.terrainTextures.Get(slot);
        int side = 0;
        int sideHigh = 0;
        if (!entry || !entry->GetPixels(&side, &sideHigh) || side != sideHigh || (side != 64 && side != 256))
            return false;
        slotTaken[static_cast<std::size_t>(slot)] = true;
        slotOfLocal[local] = slot;
    }
    // Nothing but the stamp has changed up to here. The loop above has proved that every cell has
    // a square texture with pixels, which is why the drawing loop uses entry and pixels unchecked.
    SetPreviewPalette(palette);
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            const TextureEntry* entry = track.terrainTextures.Get(
                slotOfLocal[static_cast<std::size_t>(Cell(c, r) & kLocalIndexMask)]);
            int side = 0;
            const uint8_t* pixels = entry->GetPixels(&side);
            DrawCell(c, r, tile, pixels, side);
        }
    }
    // Set last, once the borderless tiles are drawn. From then on DisplayPixels returns the pixels
    // uncropped and this method returns early.
    platform::WriteU32LE(previewHeader.data() + kBiXPels, kPatternPreviewMarker);
    return true;
}

std::vector<uint8_t> CTexturePattern::DisplayPixels(int& outWidth, int& outHeight) const
{
    const int pw = PreviewWidth();
    const int ph = PreviewHeight();
    outWidth = pw;
    outHeight = ph;
    // A pixel count that doesn't match the header is handed back as it is, since cropping would
    // index by the header's size.
    if (IsEmpty() || previewPixels.size() != static_cast<std::size_t>(pw) * static_cast<std::size_t>(ph))
        return previewPixels;
    const int d = pw / width;
    if (HasPreviewMarker() || d < 1 || pw != width * d || ph != height * d)
        return previewPixels;
    // An older preview includes each texture's legacy border: crop it tile by tile.
    int tileOut = 0;
    std::vector<int> offset;
    // Small tiles are drawn at twice their size while the border is trimmed by fractions of a
    // pixel; from 32 pixels up whole border pixels are cut and the scale is kept.
    if (d < 32) {
        tileOut = 2 * d;
        for (int k = 0; k < tileOut; ++k) {
            const int at = static_cast<int>((k + 0.5) * (d - d / 16) / tileOut + d / 32.0);
            // The clamp matters at the far edge: with d = 8 and k = 15 the formula gives exactly
            // 8, one past the tile, and 7 is used.
            offset.push_back(std::clamp(at, 0, d - 1));
        }
    } else {
        const int border = LegacyTextureBorder(d);
        tileOut = d - 2 * border;
        for (int k = 0; k < tileOut; ++k)
            offset.push_back(k + border);
    }
    outWidth = width * tileOut;
    outHeight = height * tileOut;
    std::vector<uint8_t> out(static_cast<std::size_t>(outWidth) * static_cast<std::size_t>(outHeight));
    for (int y = 0; y < outHeight; ++y) {
        // Splits the output row into a tile number and a place within the tile. With d = 16 and
        // tileOut = 32, row 40 is place 8 of tile 1, which reads source row 16 + 4 = 20.
        const int sourceRow = (y / tileOut) * d + offset[static_cast<std::size_t>(y % tileOut)];
        for (int x = 0; x < outWidth; ++x) {
            const int sourceColumn = (x / tileOut) * d + offset[static_cast<std::size_t>(x % tileOut)];
            out[static_cast<std::size_t>(y) * static_cast<std::size_t>(outWidth) +
                static_cast<std::size_t>(x)] =
                previewPixels[static_cast<std::size_t>(sourceRow) * static_cast<std::size_t>(pw) +
                              static_cast<std::size_t>(sourceColumn)];
        }
    }
    return out;
}

void CTexturePattern::ToFileRecord(PatternFileRecord& record) const
{
    record.Reset();
    record.name = name.substr(0, kPatternNameMax);
    // A pattern that is empty or too large for the record leaves its size and cells as Reset set
    // them.
    if (width > 0 && height > 0 && width * height <= kPatternMaxCells) {
        record.width = width;
        record.height = height;
        record.cells.assign(cells.begin(), cells.begin() + width * height);
    }
    for (const std::string& texture : textureNames)
        record.textureNames.push_back(texture.substr(0, kPatternTextureNameMax));
    record.folder = folder.substr(0, kPatternNameMax);
    record.straightDirection = straightDirection;
    record.templateFlag = templateFlag ? 1 : 0;
    record.customJoins = customJoins;
    // The count is the full number of joins, while the arrays below take the first
    // kPatternMaxJoins; FromFileRecord clamps the count when reading.
    record.joinCount = static_cast<int32_t>(joins.size());
    for (std::size_t i = 0; i < joins.size() && i < kPatternMaxJoins; ++i) {
        record.joinSides[i] = joins[i].side;
        record.joinOffsets[i] = joins[i].offset;
        record.joinLengths[i] = joins[i].length;
    }
}

bool CTexturePattern::MakeWriteRecord(PatternFileRecord& record) const
{
    // An overlong name is refused here, whereas ToFileRecord alone would cut it.
    if (name.empty() || name.size() > kPatternNameMax || previewPixels.empty() || IsEmpty() ||
        width * height > kPatternMaxCells || PreviewWidth() <= 0 || PreviewHeight() <= 0)
        return false;
    // Must run before the preview and surfaces are assigned, because it resets the whole record.
    ToFileRecord(record);
    record.previewWidth = PreviewWidth();
    record.previewHeight = PreviewHeight();
    record.previewHeader = previewHeader;
    record.previewPixels = previewPixels;
    record.surfaces = surfaces;
    return true;
}

bool CTexturePattern::FromFileRecord(const PatternFileRecord& record)
{
    // Checked before anything is assigned, so a refused record leaves the pattern unchanged. The
    // exact header size is what the fixed offsets used elsewhere depend on.
    if (record.previewHeader.size() != kPatternPreviewHeaderSize || record.previewPixels.empty())
        return false;
    name = record.name.substr(0, kPatternNameMax);
    width = record.width;
    height = record.height;
    // Clearing first keeps cells of the previous pattern from surviving behind a shorter list.
    cells.fill(0);
    std::copy_n(record.cells.begin(), std::min<std::size_t>(record.cells.size(), kPatternMaxCells),
                cells.begin());
    textureNames.clear();
    for (const std::string& texture : record.textureNames)
        textureNames.push_back(texture.substr(0, kPatternTextureNameMax));
    previewHeader = record.previewHeader;
    previewPixels = record.previewPixels;
    previewStamp = 0;
    folder = record.folder.substr(0, kPatternNameMax);
    straightDirection = record.straightDirection;
    templateFlag = record.templateFlag ? 1 : 0;
    customJoins = record.customJoins;
    joins.clear();
    // A negative count gives no joins. The last value of each join isn't in the record and starts
    // at -1.
    for (int i = 0; i < std::clamp(record.joinCount, 0, kPatternMaxJoins); ++i)
        joins.push_back({record.joinSides[static_cast<std::size_t>(i)],
                         record.joinOffsets[static_cast<std::size_t>(i)],
                         record.joinLengths[static_cast<std::size_t>(i)], -1});
    surfaces = record.surfaces;
    return true;
}
