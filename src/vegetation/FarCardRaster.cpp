/*
 * Draws a model's textured faces from the front and from the side into one double-size raster and
 * turns that into a two-card atlas. The worker measures the faces, widens the card bounds until
 * WriteFarCardModel accepts them, loads each texture on first use, rasterises against a shared
 * depth buffer, halves the picture and bleeds colour into its transparent texels. The bounds must
 * be final before drawing, because they define the projection. Hash, notes and error text are
 * threaded through by reference, and RasteriseCardAtlas turns an allocation failure into an error.
 */
#include "vegetation/FarCardRaster.h"

#include "art/ImageDecode.h"
#include "art/PngWriter.h"
#include "platform/FileOps.h"
#include "platform/NumberText.h"
#include "track/TrackPOD.h"
#include "track/TrackPODArt.h"
#include "vegetation/FarCardModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <new>

namespace {

constexpr uint16_t kUntexturedFaceKind = 25;
// A larger depth is nearer the viewer, so an empty texel starts far behind any model coordinate.
constexpr double kEmptyDepth = -1e30;
// In texels of the finished atlas, not of the double-size raster. FitCardBounds reserves this
// margin and BleedCardColours makes it transparent, so both must use the same value.
constexpr int kCardMargin = 4;

template <typename... Args> std::string CardText(const char* format, Args... args)
{
    // The first call only measures. The buffer gets one byte more for the terminator, which the
    // last resize drops again; a formatting error, n below 0, ends as an empty string.
    const int n = std::snprintf(nullptr, 0, format, args...);
    std::string out(static_cast<std::size_t>(std::max(n, 0)) + 1, '\0');
    std::snprintf(out.data(), out.size(), format, args...);
    out.resize(static_cast<std::size_t>(std::max(n, 0)));
    return out;
}

bool DrawnFace(const ModelFacet& facet)
{
    return !facet.textureName.empty() && facet.pointCount >= 3 && facet.kind != kUntexturedFaceKind;
}

// A file of the Art folder read whole, when it holds 1 to 64 MiB.
std::optional<std::vector<uint8_t>> ReadArtBytes(const std::string& folder, std::string_view name)
{
    const auto path = trackart::FindFileInFolder(folder, name);
    if (!path)
        return std::nullopt;
    auto bytes = platform::ReadWholeFile(*path, kMaxCardArtFile);
    if (!bytes || bytes->empty())
        return std::nullopt;
    return bytes;
}

// The part of a slot name after its last '\' or '/'; no value for a part that
// would name a folder rather than a file of the Art folder.
std::optional<std::string> ArtFilePart(std::string_view slotName)
{
    const std::size_t cut = slotName.find_last_of("\\/");
    const std::string_view part = cut == std::string_view::npos ? slotName : slotName.substr(cut + 1);
    if (part.empty() || part == "." || part == "..")
        return std::nullopt;
    return std::string(part);
}

std::string ReplaceExtensionOf(std::string_view name, std::string_view extension)
{
    // Without a dot npos keeps the whole name, so "ROCK.RAW" and "ROCK" both become "ROCK.ACT".
    const std::size_t dot = name.find_last_of('.');
    return std::string(name.substr(0, dot)) + std::string(extension);
}

std::string StemOf(std::string_view name)
{
    const std::size_t dot = name.find_last_of('.');
    return std::string(name.substr(0, dot));
}

// An 8-bit picture: one palette index per pixel, and 256 colours of three bytes each.
struct LegacyPicture
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    std::array<uint8_t, 768> palette{};
};

std::optional<LegacyPicture> ReadLegacyPicture(const CTrackPOD& track, const std::string& artFolder,
                                               const std::optional<std::string>& part,
                                               const TextureEntry& slot)
{
    if (part) {
        // The byte count alone gives the size: 4096 is 64 x 64 and 65536 is 256 x 256. Any other
        // length, or a missing or short .ACT, falls through to the pixels held in the track.
        if (auto raw = ReadArtBytes(artFolder, *part); raw && (raw->size() == 4096 || raw->size() == 65536)) {
            if (auto act = ReadArtBytes(artFolder, ReplaceExtensionOf(*part, ".ACT"));
                act && act->size() >= 768) {
                LegacyPicture picture;
                picture.width = picture.height = raw->size() == 4096 ? 64 : 256;
                picture.pixels = std::move(*raw);
                std::copy_n(act->begin(), 768, picture.palette.begin());
                return picture;
            }
        }
    }
    int width = 0, height = 0;
    const uint8_t* pixels = slot.GetPixels(&width, &height);
    if (!pixels || width < 1 || height < 1)
        return std::nullopt;
    LegacyPicture picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.assign(pixels,
                          pixels + static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // The track's palette has four bytes per entry, of which the first three are taken, so entry 2
    // moves from bytes 8..10 to bytes 6..8.
    for (std::size_t i = 0; i < 256; ++i)
        for (std::size_t c = 0; c < 3; ++c)
            picture.palette[i * 3 + c] = track.palette.entries[i * 4 + c];
    return picture;
}

// Transparency goes by colour, not by a fixed index: each palette entry that is pure black counts
// as cut out.
bool IsBlackEntry(const LegacyPicture& picture, uint8_t index)
{
    const std::size_t at = std::size_t(index) * 3;
    return picture.palette[at] == 0 && picture.palette[at + 1] == 0 && picture.palette[at + 2] == 0;
}

// Projects onto a card: the column within the card (plus the card's offset
// in the raster) and the row from the top.
double CardColumn(const CardBounds& card, double value, int cardWidth, int offset)
{
    // With x0 = -128, x1 = 128 and a card 256 wide, the value 0 lands on column 128, or on 384
    // with the side card's offset of 256.
    return (value - double(card.x0)) / double(card.x1 - card.x0) * cardWidth + offset;
}

double CardRow(const CardBounds& card, double y, int rasterHeight)
{
    // Model y grows upward and rows grow downward, so y1 is row 0 and y0 the bottom edge.
    return (double(card.y1) - y) / double(card.y1 - card.y0) * rasterHeight;
}

int SampleIndex(double coordinate, int size)
{
    // Coordinates clearly outside 0..1 lose their whole part, so 2.25 reads as 0.25. A slight
    // overshoot from interpolation, such as 1.001, is left alone and reads the last texel instead
    // of jumping to the first.
    if (coordinate < -0.002 || coordinate > 1.002)
        coordinate -= std::trunc(coordinate);
    const double scaled = coordinate * size;
    const int index = scaled >= double(size) ? size - 1 : static_cast<int>(scaled);
    return std::clamp(index, 0, size - 1);
}

} // namespace

void CardNotes::Add(std::string_view line)
{
    // The first test keeps the unsigned subtraction from wrapping. One character is kept back from
    // the capacity; with room for two or fewer the line is dropped, with more it is cut to fit.
    if (capacity_ <= text_.size() + 1 || capacity_ - 1 - text_.size() <= 2)
        return;
    const std::size_t room = capacity_ - 1 - text_.size();
    text_.append(line.substr(0, std::min(room, line.size())));
}

// Pass each returned state into the next call; the order of the calls is part of the result.
uint32_t CardHashUpdate(uint32_t state, std::span<const uint8_t> bytes)
{
    // The PNG CRC complements on the way in and out; the card hash keeps the register itself.
    return ~PngCrc32(bytes, ~state);
}

// Finds how many model units one atlas texel covers, rounded up, and adds the margins in that
// unit. A width of 240 on a card of 128 texels gives 240 / 120 = 2 units, so four texels a side
// add 8 units and the card spans 256. The base gets no margin, so the card's lower edge stays
// exactly at base.
CardBounds FitCardBounds(int64_t minimum, int64_t maximum, int64_t base, int64_t top, int cardWidth,
                         int cardHeight)
{
    auto ceilDiv = [](int64_t a, int64_t b) { return a <= 0 ? int64_t(0) : (a + b - 1) / b; };
    // At least one unit per texel, so a zero width or height still gets a margin and the bounds
    // never collapse to x0 == x1.
    const int64_t ux = std::max<int64_t>(1, ceilDiv(maximum - minimum, std::max(cardWidth - 8, 1)));
    const int64_t uy = std::max<int64_t>(1, ceilDiv(top - base, std::max(cardHeight - 4, 1)));
    CardBounds b;
    b.minimum = minimum;
    b.maximum = maximum;
    b.base = base;
    b.top = top;
    b.x0 = minimum - kCardMargin * ux;
    b.x1 = maximum + kCardMargin * ux;
    b.y0 = base;
    b.y1 = top + kCardMargin * uy;
    return b;
}

// Grows the x and z ranges evenly on both sides until each is a large enough share of the largest
// extent; the height is never changed. The share is factor / 400, so 21 means 5.25 percent, just
// over the one-twentieth that kFlatModelRatio allows.
bool WidenCardBounds(int64_t& minX, int64_t& maxX, int64_t& minZ, int64_t& maxZ, int64_t base, int64_t top,
                     int64_t factor)
{
    bool grew = false;
    for (int pass = 0; pass < 6; ++pass) {
        // Zero is included because the other card stands in the plane at 0 and so belongs to the
        // model's bounding box.
        const int64_t ex = std::max<int64_t>(maxX, 0) - std::min<int64_t>(minX, 0);
        const int64_t ez = std::max<int64_t>(maxZ, 0) - std::min<int64_t>(minZ, 0);
        const int64_t m = std::max({ex, ez, top - base});
        // Rounded up with two units to spare. For m = 4000 and factor 21 this is 212; an extent of
        // 100 then takes a step of 57 and reaches 214. A range that lies wholly on one side of
        // zero gains less than two steps, hence the further passes.
        const int64_t v = (factor * m + 399) / 400 + 2;
        bool passGrew = false;
        if (ex < v) {
            const int64_t step = (v - ex) / 2 + 1;
            minX -= step;
            maxX += step;
            passGrew = true;
        }
        if (ez < v) {
            const int64_t step = (v - ez) / 2 + 1;
            minZ -= step;
            maxZ += step;
            passGrew = true;
        }
        if (!passGrew)
            break;
        grew = true;
    }
    return grew;
}

// Fills one triangle by testing each texel centre in its bounding box with barycentric weights.
// Column, row, depth, u and v are interpolated linearly, which is exact here because the
// projection has no perspective.
void RasteriseCardTriangle(CardRaster& raster, const CardVertex& a, const CardVertex& b, const CardVertex& c,
                           const CardTexture& texture)
{
    // Twice the signed area. The weights are divided by it with its sign, so both windings are
    // drawn; a triangle seen edge-on has almost no area and is skipped before the division.
    const double area = (b.column - a.column) * (c.row - a.row) - (c.column - a.column) * (b.row - a.row);
    if (std::fabs(area) < 1e-6 || texture.width < 1 || texture.height < 1)
        return;
    const double left = std::min({a.column, b.column, c.column}) - 0.5;
    const double right = std::max({a.column, b.column, c.column}) + 0.5;
    const double upper = std::min({a.row, b.row, c.row}) - 0.5;
    const double lower = std::max({a.row, b.row, c.row}) + 0.5;
    // Texel centres at column + 0.5 inside [left, right].
    const int firstColumn = std::max(0, static_cast<int>(std::ceil(left - 0.5)));
    const int lastColumn = std::min(raster.width - 1, static_cast<int>(std::floor(right - 0.5)));
    const int firstRow = std::max(0, static_cast<int>(std::ceil(upper - 0.5)));
    const int lastRow = std::min(raster.height - 1, static_cast<int>(std::floor(lower - 0.5)));
    for (int row = firstRow; row <= lastRow; ++row) {
        const double py = row + 0.5;
        for (int column = firstColumn; column <= lastColumn; ++column) {
            const double px = column + 0.5;
            double wa = ((b.column - px) * (c.row - py) - (c.column - px) * (b.row - py)) / area;
            double wb = ((c.column - px) * (a.row - py) - (a.column - px) * (c.row - py)) / area;
            double wc = 1.0 - wa - wb;
            // The small tolerance keeps rounding from leaving gaps along edges shared by two
            // triangles. Weights let in this way are then clamped to 0 and rescaled to a sum of 1,
            // so u, v and depth stay within the triangle's own values.
            if (wa < -1e-4 || wb < -1e-4 || wc < -1e-4)
                continue;
            wa = std::max(wa, 0.0);
            wb = std::max(wb, 0.0);
            wc = std::max(wc, 0.0);
            const double sum = wa + wb + wc;
            if (sum <= 0)
                continue;
            wa /= sum;
            wb /= sum;
            wc /= sum;
            const double depth = wa * a.depth + wb * b.depth + wc * c.depth;
            const std::size_t at = static_cast<std::size_t>(row) * raster.width + column;
            // At equal depth the earlier face stays, so the facet order decides between coplanar
            // faces. Written as a negation, the test also rejects a NaN.
            if (!(depth > raster.depth[at]))
                continue;
            const int tu = SampleIndex(wa * a.u + wb * b.u + wc * c.u, texture.width);
            const int tv = SampleIndex(wa * a.v + wb * b.v + wc * c.v, texture.height);
            const uint8_t* texel =
                texture.rgba.data() + (static_cast<std::size_t>(tv) * texture.width + tu) * 4;
            // Tested before the depth is stored: a cut-out texel must not hide what lies behind
            // it, whichever of the two is drawn first.
            if (texel[3] < 128)
                continue;
            uint8_t* out = raster.rgba.data() + at * 4;
            out[0] = texel[0];
            out[1] = texel[1];
            out[2] = texel[2];
            // The raster is either opaque or empty; partial alpha arises only in DownsampleRgba.
            out[3] = 255;
            raster.depth[at] = depth;
        }
    }
}

// Averages blocks of factor x factor pixels, with colours weighted by alpha so that empty pixels
// do not darken the edges. One opaque pixel of red 200 among three empty ones gives alpha (255 +
// 2) / 4 = 64 and still red 200. An image smaller than factor gives an empty atlas, and columns or
// rows left over from the division are dropped.
CardAtlas DownsampleRgba(const CardAtlas& image, int factor)
{
    CardAtlas out;
    if (factor < 1 || image.width < factor || image.height < factor)
        return out;
    out.width = image.width / factor;
    out.height = image.height / factor;
    out.rgba.assign(static_cast<std::size_t>(out.width) * out.height * 4, 0);
    const uint64_t cells = static_cast<uint64_t>(factor) * factor;
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            uint64_t alpha = 0;
            std::array<uint64_t, 3> colour{};
            for (int dy = 0; dy < factor; ++dy)
                for (int dx = 0; dx < factor; ++dx) {
                    const uint8_t* p =
                        image.rgba.data() +
                        (static_cast<std::size_t>(y * factor + dy) * image.width + (x * factor + dx)) * 4;
                    alpha += p[3];
                    for (std::size_t c = 0; c < 3; ++c)
                        colour[c] += uint64_t(p[c]) * p[3];
                }
            uint8_t* q = out.rgba.data() + (static_cast<std::size_t>(y) * out.width + x) * 4;
            q[3] = static_cast<uint8_t>((alpha + cells / 2) / cells);
            // A block with no alpha has no weights to divide by and becomes black, which
            // BleedCardColours later replaces.
            for (std::size_t c = 0; c < 3; ++c)
                q[c] = alpha == 0 ? 0 : static_cast<uint8_t>((colour[c] + alpha / 2) / alpha);
        }
    return out;
}

// Clears the alpha of each card's margin, then gives transparent texels the colour of their
// visible surroundings without touching their alpha. Texture filtering would otherwise mix black
// into the outline of the card.
void BleedCardColours(CardAtlas& atlas, int cardCount)
{
    if (cardCount < 1 || atlas.width < cardCount || atlas.height < 1)
        return;
    const int w = atlas.width;
    const int h = atlas.height;
    const int cardWidth = w / cardCount;
    auto at = [w](int x, int y) { return (static_cast<std::size_t>(y) * w + x) * 4; };
    for (int card = 0; card < cardCount; ++card) {
        const int left = card * cardWidth;
        for (int y = 0; y < h; ++y)
            for (int x = left; x < left + cardWidth; ++x) {
                // Left, right and top only. The bottom rows stay visible so that the model meets
                // the ground.
                const bool border =
                    y < kCardMargin || x < left + kCardMargin || x >= left + cardWidth - kCardMargin;
                if (border)
                    atlas.rgba[at(x, y) + 3] = 0;
            }
    }
    std::vector<uint8_t> filled(static_cast<std::size_t>(w) * h, 0);
    std::array<uint64_t, 3> total{};
    uint64_t counted = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (atlas.rgba[at(x, y) + 3] > 0) {
                filled[static_cast<std::size_t>(y) * w + x] = 1;
                for (std::size_t c = 0; c < 3; ++c)
                    total[c] += atlas.rgba[at(x, y) + c];
                ++counted;
            }
    // Each pass carries colour one texel further, eight at most. Marks go into a copy, so a texel
    // coloured in this pass does not serve as a source until the next one and the scan direction
    // has no influence.
    for (int pass = 0; pass < 8; ++pass) {
        std::vector<uint8_t> next = filled;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (filled[static_cast<std::size_t>(y) * w + x])
                    continue;
                // Neighbours are taken only from the same card, so the front view's colours do not
                // run into the side view or the reverse.
                const int left = (x / cardWidth) * cardWidth;
                std::array<uint32_t, 3> sum{};
                uint32_t n = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if ((dx == 0 && dy == 0) || ny < 0 || ny >= h || nx < left ||
                            nx >= left + cardWidth || nx >= w ||
                            !filled[static_cast<std::size_t>(ny) * w + nx])
                            continue;
                        for (std::size_t c = 0; c < 3; ++c)
                            sum[c] += atlas.rgba[at(nx, ny) + c];
                        ++n;
                    }
                if (n == 0)
                    continue;
                for (std::size_t c = 0; c < 3; ++c)
                    atlas.rgba[at(x, y) + c] = static_cast<uint8_t>(sum[c] / n);
                next[static_cast<std::size_t>(y) * w + x] = 1;
            }
        filled.swap(next);
    }
    // Without a visible texel there is no average, and the division below would be by zero.
    if (counted == 0)
        return;
    // Texels beyond the reach of the passes get the mean colour of the visible texels of the whole
    // atlas.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (!filled[static_cast<std::size_t>(y) * w + x])
                for (std::size_t c = 0; c < 3; ++c)
                    atlas.rgba[at(x, y) + c] = static_cast<uint8_t>(total[c] / counted);
}

// Builds the RGBA picture for one model texture, preferring HD art over the legacy tile, and adds
// the image data it used to hash. When it returns false, error is set and hash is unchanged.
bool LoadCardTexture(const CTrackPOD& track, const std::string& artFolder, std::string_view name,
                     CardTexture& texture, uint32_t& hash, std::string& error, CardNotes& notes)
{
    const std::string shown(name);
    const TextureEntry* slot = track.modelTextures.Get(track.FindModelTexture("ART\\" + shown));
    if (!slot) {
        error = CardText("texture %s is not in the track", shown.c_str());
        return false;
    }
    // Refused, because a placeholder would otherwise be baked into the card as if it were the
    // model's art.
    if (slot->notLoaded || slot->placeholder) {
        error = CardText("texture %s could not be loaded (it is the purple placeholder)", shown.c_str());
        return false;
    }
    const std::optional<std::string> part = ArtFilePart(slot->GetName());
    const std::optional<LegacyPicture> legacy = ReadLegacyPicture(track, artFolder, part, *slot);

    std::optional<DecodedImage> hd;
    bool hdAlpha = false;
    std::optional<std::vector<uint8_t>> hdBytes;
    std::string hdName;
    // An HD source stored with the slot comes before files in the Art folder. There .PNG is tried
    // before .TGA, and the first file that can be read ends the search.
    if (!slot->GetHDSource().empty()) {
        const std::span<const uint8_t> stored = slot->GetHDSource();
        hdBytes.emplace(stored.begin(), stored.end());
        hdName = StemOf(part.value_or(shown)) + ".PNG";
    } else if (part) {
        for (const char* extension : {".PNG", ".TGA"}) {
            hdName = StemOf(*part) + extension;
            if ((hdBytes = ReadArtBytes(artFolder, hdName)))
                break;
        }
    }
    if (hdBytes) {
        std::string reason;
        hd = DecodeImageRgba(*hdBytes, hdName, &hdAlpha, reason);
        // The copy below takes width * height * 4 bytes, so a shorter pixel buffer counts as not
        // decoded.
        if (hd && (hd->width < 1 || hd->height < 1 ||
                   hd->pixels.size() < static_cast<std::size_t>(hd->width) * hd->height * 4))
            hd.reset();
        if (hd)
            hash = CardHashUpdate(hash, *hdBytes);
        else
            notes.Add(
                CardText("  %s: its HD source would not decode, used the legacy tile.\r\n", shown.c_str()));
    }
    if (!hd && !legacy) {
        error = CardText("texture %s has no usable image (no HD source, no .RAW/.ACT)", shown.c_str());
        return false;
    }

    texture.name = shown;
    if (hd) {
        texture.width = hd->width;
        texture.height = hd->height;
        texture.rgba.assign(hd->pixels.begin(),
                            hd->pixels.begin() + static_cast<std::ptrdiff_t>(hd->width) * hd->height * 4);
        // HD art without alpha borrows its cut-out from the legacy tile, which may have another
        // size: column 1000 of 1024 looks up column 250 of 256. Only the alpha changes; the HD
        // colours stay.
        if (!hdAlpha && legacy) {
            for (int y = 0; y < texture.height; ++y)
                for (int x = 0; x < texture.width; ++x) {
                    const int lx = static_cast<int>(int64_t(x) * legacy->width / texture.width);
                    const int ly = static_cast<int>(int64_t(y) * legacy->height / texture.height);
                    const uint8_t index = legacy->pixels[static_cast<std::size_t>(ly) * legacy->width + lx];
                    if (IsBlackEntry(*legacy, index))
                        texture.rgba[(static_cast<std::size_t>(y) * texture.width + x) * 4 + 3] = 0;
                }
            notes.Add(
                CardText("  %s: its HD art has no alpha, cut with the legacy tile's transparent index.\r\n",
                         shown.c_str()));
        } else if (!hdAlpha) {
            notes.Add(CardText("  %s: its HD art has no alpha and there is no legacy tile - drawn solid.\r\n",
                               shown.c_str()));
        }
    } else {
        texture.width = legacy->width;
        texture.height = legacy->height;
        texture.rgba.resize(static_cast<std::size_t>(legacy->width) * legacy->height * 4);
        for (std::size_t i = 0; i < legacy->pixels.size(); ++i) {
            const uint8_t index = legacy->pixels[i];
            for (std::size_t c = 0; c < 3; ++c)
                texture.rgba[i * 4 + c] = legacy->palette[std::size_t(index) * 3 + c];
            texture.rgba[i * 4 + 3] = IsBlackEntry(*legacy, index) ? 0 : 255;
        }
    }
    // Legacy data enters the hash only when it shaped the result, as the picture itself or as the
    // cut-out. With HD art that has its own alpha, a changed legacy tile leaves the hash alone.
    if (legacy && (!hd || !hdAlpha)) {
        hash = CardHashUpdate(hash, legacy->pixels);
        hash = CardHashUpdate(hash, legacy->palette);
    }
    return true;
}

namespace {

// Does the work of RasteriseCardAtlas and lets std::bad_alloc pass through to it. Atlas and
// geometry are meaningful only when it returns true, since geometry is filled before the later
// checks can fail.
bool RasteriseCardAtlasUnguarded(const CTrackPOD& track, const std::string& artFolder,
                                 const CTrackModel& model, CardAtlas& atlas, CardGeometry& geometry,
                                 uint32_t& hash, std::string& error, CardNotes& notes)
{
    if (model.HasWarning())
        notes.Add(CardText("  the model did not load completely (%s)\r\n", model.GetWarning().c_str()));

    // File units: the model record keeps its vertices halved.
    auto point = [&model](int32_t index) {
        // The pointer is not tested here; both callers check GetVertex for the same index first.
        const ModelVertex* v = model.GetVertex(index);
        return std::array<int64_t, 3>{int64_t(v->x) * 2, int64_t(v->y) * 2, int64_t(v->z) * 2};
    };
    // Measures only the faces that will be drawn, so stray vertices and untextured faces do not
    // enlarge the card.
    int64_t minX = INT64_MAX, maxX = INT64_MIN, minY = INT64_MAX, maxY = INT64_MIN;
    int64_t minZ = INT64_MAX, maxZ = INT64_MIN;
    bool any = false;
    for (int f = 0; f < model.GetFacetCount(); ++f) {
        const ModelFacet* facet = model.GetFacet(f);
        if (!facet || !DrawnFace(*facet))
            continue;
        for (int i = 0; i < facet->pointCount; ++i) {
            if (!model.GetVertex(facet->vertices[i]))
                continue;
            const auto p = point(facet->vertices[i]);
            minX = std::min(minX, p[0]);
            maxX = std::max(maxX, p[0]);
            minY = std::min(minY, p[1]);
            maxY = std::max(maxY, p[1]);
            minZ = std::min(minZ, p[2]);
            maxZ = std::max(maxZ, p[2]);
            any = true;
        }
    }
    if (!any) {
        error = "the model has no textured faces to draw";
        return false;
    }
    geometry = CardGeometry{};
    geometry.width = maxX - minX;
    geometry.depth = maxZ - minZ;
    geometry.height = maxY - minY;
    // Either width or depth may be 0, as in a flat sign; WidenCardBounds then gives the thin
    // direction its extent.
    if (geometry.height < 1 || (geometry.width < 1 && geometry.depth < 1)) {
        error = "the model has no width, depth or height to draw";
        return false;
    }
    // A model 400 high and 200 wide has a ratio of 2 and gets a 1024 raster, which halves to a 512
    // atlas of two cards 256 wide. Others end with a 256 atlas and cards 128 wide.
    const bool tall = double(geometry.height) / double(std::max(geometry.width, geometry.depth)) > 1.5;
    const int side = tall ? 1024 : 512; // the supersampled raster
    const int cardWidth = side / 2;

    int64_t base = minY;
    const int64_t top = maxY;
    int32_t lowest = 0;
    if (GetBinModelLowestY(platform::BlobBytes(model.GetFileData()), &lowest, nullptr) && lowest < top) {
        // Halving and doubling a vertex can shift it by one unit, so a difference of 1 is still
        // taken as the same lowest point. Faces that reach further down set the base themselves.
        if (minY < int64_t(lowest) - 1)
            geometry.baseFromFaces = true;
        else
            base = lowest;
    }

    // Widen until the card is not so flat that the game would turn it to the camera.
    const int32_t trialScale = 65536;
    std::array<uint8_t, kFarCardModelBytes> trial{};
    // Each try starts again from the measured ranges with a larger share, 21 / 400 up to 53 / 400.
    // More than one may be needed because the margins added by FitCardBounds also enlarge the
    // height. Only the return value of the trial model matters; its bytes, scale and texture name
    // are discarded.
    for (int64_t factor = 21; factor <= 53; factor += 4) {
        int64_t x0 = minX, x1 = maxX, z0 = minZ, z1 = maxZ;
        WidenCardBounds(x0, x1, z0, z1, base, top, factor);
        geometry.frontWidened = x0 != minX || x1 != maxX;
        geometry.sideWidened = z0 != minZ || z1 != maxZ;
        geometry.front = FitCardBounds(x0, x1, base, top, side / 4, side / 2);
        // The side view uses -z as its horizontal axis, so the range is negated and its ends swap.
        // The call below negates and swaps them back into zmin and zmax.
        geometry.side = FitCardBounds(-z1, -z0, base, top, side / 4, side / 2);
        const auto narrow = [](int64_t v) {
            return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
        };
        if (WriteFarCardModel(trial, narrow(geometry.front.x0), narrow(geometry.front.x1),
                              narrow(-geometry.side.x1), narrow(-geometry.side.x0), narrow(geometry.front.y0),
                              narrow(geometry.front.y1), trialScale, "FLATTEST.RAW") == kFarCardModelBytes)
            break;
    }

    CardRaster raster;
    raster.width = raster.height = side;
    raster.rgba.assign(static_cast<std::size_t>(side) * side * 4, 0);
    raster.depth.assign(static_cast<std::size_t>(side) * side, kEmptyDepth);
    std::vector<CardTexture> textures;
    for (int f = 0; f < model.GetFacetCount(); ++f) {
        const ModelFacet* facet = model.GetFacet(f);
        if (!facet || !DrawnFace(*facet))
            continue;
        // Each texture is loaded once and found again by name, so its bytes enter the hash once,
        // in the order in which the facets first use it.
        auto found = std::find_if(textures.begin(), textures.end(),
                                  [&](const CardTexture& t) { return t.name == facet->textureName; });
        if (found == textures.end()) {
            if (static_cast<int>(textures.size()) >= kMaxCardTextures) {
                error = CardText("the model wears more than %d textures", kMaxCardTextures);
                return false;
            }
            CardTexture loaded;
            if (!LoadCardTexture(track, artFolder, facet->textureName, loaded, hash, error, notes))
                return false;
            textures.push_back(std::move(loaded));
            // push_back can move the vector's storage, so the iterator has to be taken anew.
            found = textures.end() - 1;
        }
        std::array<CardVertex, 4> front{}, sideView{};
        bool valid = true;
        for (int i = 0; i < facet->pointCount && i < 4; ++i) {
            if (!model.GetVertex(facet->vertices[i])) {
                valid = false;
                break;
            }
            const auto p = point(facet->vertices[i]);
            const double u = facet->uv[i][0] / 255.0;
            const double v = facet->uv[i][1] / 255.0;
            // Seen from the negative z side: depth is -z, so a smaller z lies in front, matching
            // the front card's normal.
            front[i] = {CardColumn(geometry.front, double(p[0]), cardWidth, 0),
                        CardRow(geometry.front, double(p[1]), side), double(-p[2]), u, v};
            // Seen from the negative x side, with -z running to the right. The offset of one card
            // width puts it in the raster's right half.
            sideView[i] = {CardColumn(geometry.side, double(-p[2]), cardWidth, cardWidth),
                           CardRow(geometry.side, double(p[1]), side), double(-p[0]), u, v};
        }
        if (!valid)
            continue;
        // A quad is drawn as two triangles that share the diagonal from point 0 to point 2.
        for (const auto* view : {&front, &sideView}) {
            RasteriseCardTriangle(raster, (*view)[0], (*view)[1], (*view)[2], *found);
            if (facet->pointCount >= 4)
                RasteriseCardTriangle(raster, (*view)[0], (*view)[2], (*view)[3], *found);
        }
    }

    CardAtlas full;
    full.width = full.height = side;
    full.rgba = std::move(raster.rgba);
    // Releases the depth buffer before the halved copy is allocated, which lowers the peak memory.
    raster.depth = {};
    atlas = DownsampleRgba(full, 2);
    bool visible = false;
    // Steps through the alpha bytes only. One opaque sample out of four leaves an alpha of 64, so
    // halving cannot lose it.
    for (std::size_t i = 3; i < atlas.rgba.size() && !visible; i += 4)
        visible = atlas.rgba[i] != 0;
    if (!visible) {
        error = "nothing of the model was visible from the front or the side (every texel was transparent)";
        return false;
    }
    BleedCardColours(atlas, 2);
    return true;
}

} // namespace

bool RasteriseCardAtlas(const CTrackPOD& track, const std::string& artFolder, const CTrackModel& model,
                        CardAtlas& atlas, CardGeometry& geometry, uint32_t& hash, std::string& error,
                        CardNotes& notes)
{
    // Catches allocation failure only; other exceptions reach the caller.
    try {
        return RasteriseCardAtlasUnguarded(track, artFolder, model, atlas, geometry, hash, error, notes);
    } catch (const std::bad_alloc&) {
        error = "out of memory";
        return false;
    }
}
