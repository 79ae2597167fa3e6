/*
 * Computes the heights a stamp would leave at a thinned set of the brush's points and converts
 * them to positions relative to the camera's cell. BuildTerrainBrushPreview picks rows and columns
 * with BrushPreviewIndices, then works out each point from the current heights and the brush's
 * tables. The tables must have been rebuilt for the current settings first. The tool rules are
 * written out here separately from ApplyTerrainBrush, so a change to a tool has to be made in both
 * places.
 */
#include "track/TerrainBrushPreview.h"

#include "track/TerrainGrid.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int32_t kCellUnits = 4096;
// A quarter of kCellUnits, as four fine points span one cell; the two must change together.
constexpr int32_t kFinePointUnits = 1024;

} // namespace

std::vector<int> BrushPreviewIndices(int n, int widest, bool fineGrid)
{
    int step = 1;
    if (fineGrid)
        step = widest <= 40 ? 1 : widest <= 80 ? 2 : 4;
    const int centre = (n - 1) >> 1;
    std::vector<int> indices;
    // One test for all three reasons keeps the indices ascending and free of duplicates. For n =
    // widest = 50 on the fine grid, the step is 2 and the list is 0, 2, ... 48, 49, with the
    // centre 24 already among them.
    for (int i = 0; i < n; ++i)
        if (i % step == 0 || i == centre || i == n - 1)
            indices.push_back(i);
    return indices;
}

std::string BrushPreviewHeightText(int32_t value, bool eightBit)
{
    if (eightBit)
        return std::to_string(value);
    char text[32];
    // 384 is written as 1.5.
    std::snprintf(text, sizeof text, "%.1f", double(value) / 256.0);
    return text;
}

bool BuildTerrainBrushPreview(CTerrainGrid& grid, const TerrainBrush& brush, int x, int z, bool fineGrid,
                              int cameraCellX, int cameraCellY, TerrainBrushPreview& preview)
{
    const int cells = grid.GetCells();
    if (cells <= 0)
        return false;
    preview = {};
    // A fine preview asked for outside the Full Map mode falls back to 32-ft points.
    fineGrid = fineGrid && grid.GetMode() == kTerrainFullMap;
    const bool eightBit = grid.GetMode() == kTerrainTraditional8;
    preview.fineGrid = fineGrid;
    preview.eightBit = eightBit;
    const bool single = brush.tool == kBrushToolSinglePoint;
    // A brush not yet rebuilt has extent 0 and is shown as one point; the upper bound keeps table
    // reads inside a row.
    const int n = single ? 1 : std::clamp(brush.rotatedWidth, 1, TerrainBrush::kTableSide);
    const int m = single ? 1 : std::clamp(brush.rotatedHeight, 1, TerrainBrush::kTableSide);
    const int hn = (n - 1) >> 1, hm = (m - 1) >> 1;
    preview.width = n;
    preview.depth = m;
    preview.centreX = x;
    preview.centreZ = z;
    const int widest = std::max(n, m);
    preview.columns = BrushPreviewIndices(n, widest, fineGrid);
    preview.rows = BrushPreviewIndices(m, widest, fineGrid);

    // Heights now, in the grid's own units; 8-ft points wrap around the world,
    // 32-ft points outside it are at 0.
    auto current = [&](int px, int pz) -> int32_t {
        if (fineGrid)
            return grid.GetFineHeight(px, pz);
        if (px < 0 || pz < 0 || px >= cells || pz >= cells)
            return 0;
        return eightBit ? grid.GetCellHeight8(px, pz) : grid.GetHeight16(px, pz);
    };
    auto onWorldEdge = [&](int px, int pz) {
        return px <= 0 || pz <= 0 || px >= cells - 1 || pz >= cells - 1;
    };
    const int32_t top = eightBit ? 255 : grid.GetMaxHeight();
    // i counts columns and j rows, while Delta8 and Delta16 take the row first.
    auto after = [&](int i, int j) -> int32_t {
        const int px = x - hn + i, pz = z - hm + j;
        if (!fineGrid && (px < 0 || pz < 0 || px >= cells || pz >= cells))
            return 0;
        switch (brush.tool) {
        case kBrushToolPlane:
            return eightBit ? std::max(brush.amountSteps, 1) : std::max(brush.amount, 256);
        case kBrushToolSmooth: {
            const bool border = i == 0 || j == 0 || i == n - 1 || j == m - 1;
            // Rim points keep their height, as do those on the world's edge of a 32-ft grid. Fine
            // points wrap, so they have neighbours everywhere.
            if (border || (!fineGrid && onWorldEdge(px, pz)))
                return current(px, pz);
            const int64_t sum = int64_t(current(px - 1, pz)) + current(px + 1, pz) + current(px, pz - 1) +
                                current(px, pz + 1);
            // The 8-bit mean is cut off as in its stamp, the other is rounded: a sum of 43 gives
            // 10 or 11.
            return int32_t(eightBit ? sum >> 2 : (sum + 2) >> 2);
        }
        default: {
            // The single point takes the amount itself, as its stamp does.
            const int64_t change = single     ? (eightBit ? brush.amountSteps : brush.amount)
                                   : eightBit ? brush.Delta8(j, i)
                                              : brush.Delta16(j, i);
            // Added and clamped in 64 bits, so a large amount cannot overflow before it is
            // limited.
            return int32_t(std::clamp<int64_t>(current(px, pz) + change, 0, top));
        }
        }
    };
    // Both branches give the same scale: one 8-bit step is 192, and so is 256 * 3 / 4.
    auto vertical = [&](int32_t h) { return eightBit ? h * 192 : int32_t(int64_t(h) * 3 / 4); };
    auto place = [&](int px, int pz, int32_t h) -> std::array<int32_t, 3> {
        if (fineGrid)
            return {(px - cameraCellX * 4) * kFinePointUnits, (pz - cameraCellY * 4) * kFinePointUnits,
                    vertical(h)};
        return {(px - cameraCellX) * kCellUnits, (pz - cameraCellY) * kCellUnits, vertical(h)};
    };

    preview.points.reserve(preview.rows.size() * preview.columns.size());
    for (int j : preview.rows)
        for (int i : preview.columns)
            preview.points.push_back(place(x - hn + i, z - hm + j, after(i, j)));
    preview.beforeHeight = current(x, z);
    // Brush index (hn, hm) falls exactly on (x, z), so both centre heights describe the same
    // point.
    preview.afterHeight = after(hn, hm);
    preview.beforePoint = place(x, z, preview.beforeHeight);
    preview.afterPoint = place(x, z, preview.afterHeight);
    return true;
}
