/*
 * Divides a source picture into a grid of square tiles, decides whether that division is
 * acceptable, and names and places the tiles. The values live in one TextureCutState:
 * FillTileSizes settles its tile size, ClampCutValues then bounds the offsets and counts by that
 * size, and the status lines and CutOkRefusal read the outcome. CutSpacing supplies the step to
 * both the fit count and TileOrigin, so the two agree on where tiles lie. Apart from that state,
 * two readers turn packed clipboard bitmaps into top-down rows padded to four bytes.
 */
#include "art/TextureCut.h"

#include "art/LegacyArt.h"
#include "art/MessageText.h"
#include "art/TextureNameCheck.h"
#include "platform/DibFile.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t kCutMessageLimit = 159;

// The longest status line and name the dialog builds.
constexpr std::size_t kCutTextLimit = 511;

const char* HdExtension(int format)
{
    return format == 1 ? ".TGA" : ".PNG";
}

} // namespace

// The overlap applies to format 2 alone. For PNG and TGA it is 0 even while borderOverlap is set,
// so HD tiles lie edge to edge.
int CutOverlap(const TextureCutState& state)
{
    return state.format == 2 && state.borderOverlap ? LegacyTextureBorder(state.tileSize) : 0;
}

// The border comes off twice because two neighbours each have one along their common edge. With a
// border of b, a tile starts 2b pixels before the previous one ends.
int CutSpacing(const TextureCutState& state)
{
    return state.tileSize - 2 * CutOverlap(state);
}

int TilesThatFit(int side, int offset, int tile, int spacing)
{
    // This guard keeps the division below from a zero step and from a negative numerator, which
    // would round towards zero and count a tile that does not fit.
    if (tile <= 0 || spacing <= 0 || side - offset < tile)
        return 0;
    // The first tile needs its full size and each further one only the step. Side 1024, offset 0,
    // tile and step 256 give 768 / 256 + 1 = 4; an offset of 1 gives 767 / 256 + 1 = 3.
    return std::min(kCutMaxTiles, (side - offset - tile) / spacing + 1);
}

std::vector<int> OfferedTileSizes(int format, int width, int height)
{
    static constexpr int kLegacy[] = {32, 64, 256};
    static constexpr int kHd[] = {32, 64, 128, 256, 512, 1024, 2048};
    // Tiles are square, so the shorter side decides. A 300 x 200 picture offers 32 and 64 as
    // legacy tiles, and 32, 64 and 128 as HD ones.
    const int side = std::min(width, height);
    std::vector<int> out;
    if (format == 2) {
        for (int size : kLegacy)
            if (size <= side)
                out.push_back(size);
    } else {
        for (int size : kHd)
            if (size <= side)
                out.push_back(size);
    }
    return out;
}

std::vector<int> FillTileSizes(TextureCutState& state)
{
    // A change of format can drop the current size. On a 1024 x 1024 picture, 512 is kept for PNG
    // but becomes 256 for RAW/ACT; on a 100 x 100 picture, 256 becomes 64. A size of 0 marks a
    // picture too small for any tile, and the later checks test for it.
    const std::vector<int> sizes = OfferedTileSizes(state.format, state.width, state.height);
    if (sizes.empty())
        state.tileSize = 0;
    else if (std::find(sizes.begin(), sizes.end(), state.tileSize) == sizes.end())
        state.tileSize = std::find(sizes.begin(), sizes.end(), 256) != sizes.end() ? 256 : sizes.back();
    return sizes;
}

CutLimits ClampCutValues(TextureCutState& state)
{
    CutLimits limits;
    // The maximum is held at 0 or more because std::clamp needs its upper bound not to be below
    // its lower one. Offsets are settled before the counts, since the fit depends on them: width
    // 1000 and tile 256 bring a left of 800 back to 744, where one column fits.
    limits.maxLeft = std::max(0, state.width - state.tileSize);
    limits.maxTop = std::max(0, state.height - state.tileSize);
    state.left = std::clamp(state.left, 0, limits.maxLeft);
    state.top = std::clamp(state.top, 0, limits.maxTop);
    const int spacing = CutSpacing(state);
    const int fitColumns = TilesThatFit(state.width, state.left, state.tileSize, spacing);
    const int fitRows = TilesThatFit(state.height, state.top, state.tileSize, spacing);
    // Counts are only cut down to the fit, so moving an offset back does not restore an earlier,
    // larger count. A count of zero or less is raised to 1 when a tile fits; when none fits it
    // stays below 1, which the second status line reports.
    state.columns = std::min(state.columns, fitColumns);
    if (state.columns <= 0 && fitColumns >= 1)
        state.columns = 1;
    state.rows = std::min(state.rows, fitRows);
    if (state.rows <= 0 && fitRows >= 1)
        state.rows = 1;
    // The reported maximum stays at 1 even when nothing fits, so the range is not empty while the
    // count in the state may be 0.
    limits.maxColumns = std::max(1, fitColumns);
    limits.maxRows = std::max(1, fitRows);
    return limits;
}

std::string CutStatusFirstLine(const TextureCutState& state)
{
    const char* name = state.sourceName.c_str();
    // An 8-bit source is described before the format is looked at, so its line is the same
    // whichever format the state holds.
    if (state.sourceKind == kCutSource8)
        return FormatLimited(
            kCutTextLimit,
            "%s - %d x %d, 256 colours: legacy 8-bit tiles (.RAW + .ACT) in the image's own palette.", name,
            state.width, state.height);
    if (state.sourceKind == kCutTrueColour) {
        if (state.format == 2)
            return FormatLimited(
                kCutTextLimit,
                "%s - %d x %d, true colour: legacy 8-bit tiles (.RAW + .ACT), each reduced to its own "
                "256 colours.",
                name, state.width, state.height);
        if (state.keepHdOnly)
            return FormatLimited(
                kCutTextLimit,
                "%s - %d x %d, true colour: HD tiles (%s) only - no .RAW/.ACT written; Ormel builds "
                "the 8-bit tile in memory.",
                name, state.width, state.height, HdExtension(state.format));
        return FormatLimited(
            kCutTextLimit,
            "%s - %d x %d, true colour: HD tiles (%s), each with a .RAW/.ACT legacy copy made the way "
            "an imported one's is.",
            name, state.width, state.height, HdExtension(state.format));
    }
    return "No image - use Open Image to choose a PNG or TGA.";
}

std::string CutStatusSecondLine(const TextureCutState& state, std::string_view baseNameText)
{
    if (state.sourceKind == kCutNoSource)
        return "";
    // The 32 is the first entry of both lists in OfferedTileSizes and has to change with them.
    if (state.tileSize == 0)
        return FormatLimited(kCutTextLimit, "The image is smaller than the smallest tile (%d x %d).", 32, 32);
    if (state.columns < 1 || state.rows < 1)
        return "No whole tile fits from these offsets.";
    if (baseNameText.empty())
        return FormatLimited(kCutTextLimit, "Enter a base name of up to %d characters.", kCutBaseNameLength);
    // The last name shows the column digit first: NEW with 8 columns and 4 rows reads "32
    // textures, NEW00 to NEW73."
    const int count = state.columns * state.rows;
    const std::string base(baseNameText);
    return FormatLimited(kCutTextLimit, "%d texture%s, %s00 to %s%X%X.", count, count == 1 ? "" : "s",
                         base.c_str(), base.c_str(), unsigned(state.columns - 1), unsigned(state.rows - 1));
}

// These tests mirror the early returns of CutStatusSecondLine and must change with them. They are
// looser than CutOkRefusal: a single tile, or a name made only of spaces, passes here and is
// refused there.
bool CutStatusAllowsOk(const TextureCutState& state, std::string_view baseNameText)
{
    return state.sourceKind != kCutNoSource && state.tileSize != 0 && state.columns >= 1 && state.rows >= 1 &&
           !baseNameText.empty();
}

CutPoint TileOrigin(const TextureCutState& state, int column, int row)
{
    const int spacing = CutSpacing(state);
    return {column * spacing + state.left, row * spacing + state.top};
}

// The view is copied into a string because %s needs a terminating null. Column 10, row 3 of NEW
// gives NEWA3; a column or row of 16 or more would take a second digit and make names ambiguous.
std::string TileName(std::string_view baseName, int column, int row)
{
    const std::string base(baseName);
    return FormatLimited(kCutTextLimit, "%s%X%X", base.c_str(), unsigned(column), unsigned(row));
}

std::string TrimBaseName(std::string_view name)
{
    const std::size_t first = name.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return "";
    const std::size_t last = name.find_last_not_of(' ');
    return std::string(name.substr(first, last - first + 1));
}

std::optional<std::string> CutOkRefusal(const TextureCutState& state)
{
    if (state.sourceKind == kCutNoSource)
        return "Open an image to cut first.";
    if (state.tileSize == 0)
        return "The image is smaller than the smallest tile.";
    const std::string name = TrimBaseName(state.baseName);
    if (name.empty())
        return "Please enter base name.";
    // The tiles become Art-folder file names.
    if (HasInvalidNameCharacter(name))
        return "Invalid character(s) in name!";
    if (state.columns * state.rows < 2)
        return "Must divide into at least 2 textures.";
    // Testing the last tile is enough when the step is positive, since the others lie to its left
    // or above it. It catches a state that did not pass through ClampCutValues after its last
    // change.
    const CutPoint last = TileOrigin(state, state.columns - 1, state.rows - 1);
    if (last.x + state.tileSize > state.width || last.y + state.tileSize > state.height)
        return "The last tile runs off the edge of the image.";
    return std::nullopt;
}

std::optional<BgrImage> ReadClipboardTrueColour(std::span<const uint8_t> dib, std::string& error)
{
    const auto header = platform::ReadDibHeader(dib);
    if (!header) {
        error = "The clipboard image could not be read.";
        return std::nullopt;
    }
    const int bits = header->bitsPerPixel;
    // The text is built ahead of its use because two refusals share it: a wrong bit depth, and a
    // compression other than plain RGB or bit fields.
    const std::string bitsMessage =
        FormatLimited(kCutMessageLimit,
                      "The clipboard holds a %d-bit image.  Only 8-bit images (cut as "
                      "legacy tiles) or 24 and 32-bit ones (cut as HD tiles) can be used.",
                      bits);
    if (bits != 24 && bits != 32) {
        error = bitsMessage;
        return std::nullopt;
    }
    // The copy loop takes the first three bytes of a pixel as blue, green and red, so only masks
    // describing exactly that layout can be accepted.
    if (header->compression == platform::kDibBitFields) {
        if (bits != 32 || header->masks[0] != 0xFF0000 || header->masks[1] != 0xFF00 ||
            header->masks[2] != 0xFF) {
            error = "The clipboard image uses a colour layout Ormel does not read.";
            return std::nullopt;
        }
    } else if (header->compression != platform::kDibRgb) {
        error = bitsMessage;
        return std::nullopt;
    }
    const int width = header->width;
    // The height is widened before its sign is dropped, because negating the smallest 32-bit value
    // would overflow.
    const int64_t height = header->height < 0 ? -int64_t(header->height) : int64_t(header->height);
    if (width < 1 || width > kMaxCutImageSide || height < 1 || height > kMaxCutImageSide) {
        error = FormatLimited(
            kCutMessageLimit,
            "The clipboard image is %d x %lld - an image to cut textures from can be up to %d x %d.", width,
            static_cast<long long>(height), kMaxCutImageSide, kMaxCutImageSide);
        return std::nullopt;
    }
    // The row loop reads from the block without further bounds tests, so this must come before it.
    if (!platform::DibRowsFit(dib, *header)) {
        error = "The clipboard image holds fewer rows than its header gives.";
        return std::nullopt;
    }
    const std::size_t sourceRow = *platform::DibRowBytes(*header);
    const int bytesPerPixel = bits / 8;
    BgrImage image;
    image.width = width;
    image.height = int(height);
    // Rounds the row up to a multiple of four: a width of 5 needs 15 bytes and gets 16.
    image.stride = (width * 3 + 3) & ~3;
    try {
        image.pixels.assign(std::size_t(image.stride) * std::size_t(height), 0);
    } catch (const std::bad_alloc&) {
        error = "Out of memory reading the clipboard image.";
        return std::nullopt;
    }
    const bool topDown = header->height < 0;
    for (int y = 0; y < image.height; ++y) {
        // A positive header height means the bottom row is stored first, so the source rows are
        // taken in reverse to give a top-down image. The fourth byte of a 32-bit pixel is dropped.
        const std::size_t sourceY = topDown ? std::size_t(y) : std::size_t(image.height - 1 - y);
        const uint8_t* from = dib.data() + header->pixelOffset + sourceY * sourceRow;
        uint8_t* to = image.pixels.data() + std::size_t(y) * std::size_t(image.stride);
        for (int x = 0; x < width; ++x)
            std::memcpy(to + 3 * x, from + bytesPerPixel * x, 3);
    }
    return image;
}

std::optional<IndexedImage> ReadClipboardDib8(std::span<const uint8_t> dib, std::string& error, int maxSide)
{
    const auto header = platform::ReadDibHeader(dib);
    if (!header) {
        error = "Can't get bitmap from clipboard";
        return std::nullopt;
    }
    if (header->bitsPerPixel != 8 || header->compression != platform::kDibRgb) {
        error = "Bitmap must be uncompressed, 8-bit.";
        return std::nullopt;
    }
    const int64_t height = header->height < 0 ? -int64_t(header->height) : int64_t(header->height);
    if (header->width < 1 || header->width > maxSide || height < 1 || height > maxSide ||
        !platform::DibRowsFit(dib, *header)) {
        error = "Can't get bitmap from clipboard";
        return std::nullopt;
    }
    IndexedImage image;
    image.width = header->width;
    image.height = int(height);
    // An 8-bit bitmap pads its rows to four bytes too, so this one stride steps through both
    // source and destination.
    image.stride = (image.width + 3) & ~3;
    image.pixels.assign(std::size_t(image.stride) * std::size_t(height), 0);
    const bool topDown = header->height < 0;
    for (int y = 0; y < image.height; ++y) {
        const std::size_t sourceY = topDown ? std::size_t(y) : std::size_t(image.height - 1 - y);
        std::memcpy(image.pixels.data() + std::size_t(y) * std::size_t(image.stride),
                    dib.data() + header->pixelOffset + sourceY * std::size_t(image.stride),
                    std::size_t(image.width));
    }
    // Colour entries are blue, green, red, reserved; missing ones stay black.
    image.palette.assign(768, 0);
    // The colour table ends where the pixels begin, so it is found by stepping back four bytes per
    // entry: pixels at 1064 with 256 colours put the table at 40. Only the first 256 entries are
    // kept.
    const std::size_t table = header->pixelOffset - 4 * std::size_t(header->colours);
    for (std::size_t i = 0; i < header->colours && i < 256; ++i) {
        const uint8_t* entry = dib.data() + table + 4 * i;
        image.palette[3 * i] = entry[2];
        image.palette[3 * i + 1] = entry[1];
        image.palette[3 * i + 2] = entry[0];
    }
    return image;
}
