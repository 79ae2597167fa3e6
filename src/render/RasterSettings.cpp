/*
 * Keeps the raster settings and shade table in file-local objects that other code reads through
 * const references and changes through the setters. The references are live, so one held across a
 * setter call sees the new values. No setter checks ranges. The shade table has to be built before
 * its rows are of use, whereas the reciprocal table fills itself on first use.
 */
#include "render/RasterSettings.h"

#include <vector>

namespace {

RasterTarget g_target;
SplitSettings g_split;
RasterSwitches g_switches;
std::array<std::array<uint8_t, 256>, 256> g_shade{}; // all zero until built

} // namespace

const RasterTarget& GetRasterTarget()
{
    return g_target;
}

const SplitSettings& GetSplitSettings()
{
    return g_split;
}

const RasterSwitches& GetRasterSwitches()
{
    return g_switches;
}

int32_t SetRasterViewport(int32_t width, int32_t height, int32_t farDepth, int32_t bitsPerPixel)
{
    g_target.width = width;
    g_target.height = height;
    g_target.farDepth = farDepth;
    g_target.bitsPerPixel = bitsPerPixel;
    g_target.rowBytes = int32_t(int64_t(width) * bitsPerPixel / 8);
    g_target.halfWidth = width >> 1;
    g_target.halfHeight = height >> 1;
    return g_target.halfWidth;
}

void SetRasterRowBytes(int32_t width)
{
    // Uses the pixel size already in the target, and a later SetRasterViewport call overwrites the
    // result, so set the viewport first.
    g_target.rowBytes = int32_t(int64_t(width) * g_target.bitsPerPixel / 8);
}

void ResetSplitSettings()
{
    g_split = SplitSettings{};
}

void RefineSplitSettings()
{
    g_split.depthLimit += 1;
    // A smaller ratio makes triangles split at a smaller depth spread, so refining lowers it.
    g_split.ratio -= 4;
    g_split.farLimit += 128;
}

void CoarsenSplitSettings()
{
    g_split.depthLimit -= 1;
    g_split.ratio += 8;
    g_split.farLimit -= 128;
}

void ApplySoftwareQuality(int quality)
{
    // Starting from the defaults 5, 287 and 768, quality 1 gives 2, 311 and 384, quality 2 gives
    // 4, 295 and 640, and quality 3 gives 6, 283 and 896.
    ResetSplitSettings();
    if (quality == 1) {
        for (int i = 0; i < 3; ++i)
            CoarsenSplitSettings();
    } else if (quality == 2) {
        CoarsenSplitSettings();
    } else if (quality == 3) {
        RefineSplitSettings();
    }
}

void SetBackfaceCulling(int32_t value)
{
    g_switches.backfaceCulling = value;
}

void SetWireSkipThirdEdge(int32_t value)
{
    g_switches.wireSkipThirdEdge = value;
}

void SetDepthSorting(int32_t value)
{
    g_switches.depthSorting = value;
}

void SetShadingEnabled(int32_t value)
{
    g_switches.shading = value;
}

void SetPoolsPerProjection(int32_t value)
{
    g_switches.poolsPerProjection = value;
}

void BuildShadeTable(const std::array<uint8_t, 4>* palette, const uint8_t* lookup32k)
{
    for (int row = 0; row < 255; ++row) {
        const int level = row + 1;
        for (int i = 0; i < 256; ++i) {
            if (!palette || !lookup32k) {
                g_shade[size_t(row)][size_t(i)] = uint8_t(i);
                continue;
            }
            const auto& c = palette[i];
            // The shift leaves five bits: 255 at level 256 gives 65280 >> 11 = 31.
            const int k0 = (c[0] * level) >> 11;
            const int k1 = (c[1] * level) >> 11;
            const int k2 = (c[2] * level) >> 11;
            g_shade[size_t(row)][size_t(i)] = lookup32k[(k2 << 10) | (k1 << 5) | k0];
        }
    }
    for (int i = 0; i < 256; ++i)
        g_shade[255][size_t(i)] = uint8_t(i);
}

std::span<const uint8_t, 256> ShadeRow(int level)
{
    return g_shade[size_t(level & 255)];
}

std::span<const int32_t, 16384> ReciprocalTable()
{
    static const std::array<int32_t, 16384> table = [] {
        std::array<int32_t, 16384> t{};
        for (int d = 1; d < 16384; ++d)
            t[size_t(d)] = 65536 / d;
        return t;
    }();
    return table;
}
