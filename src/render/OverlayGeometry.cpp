/*
 * Lays cell rectangles and the borders of painted road areas on the terrain as line segments
 * relative to the camera cell. Both routines turn a grid corner into a world point, reading its
 * height from the grid, and pair such points into edges. On the Full Map each cell side is cut
 * into four steps, so that the line follows the ground between corners. Nothing is kept between
 * calls.
 */
#include "render/OverlayGeometry.h"

#include "track/TerrainGrid.h"

#include <algorithm>

namespace {

// A cell of 32 ft is 4,096 units, 128 a foot, while heights run 96 a foot: hence the 3/4 applied
// to heights below.
constexpr int32_t kCellUnits = 4096;
constexpr int32_t kFinePointUnits = 1024;

} // namespace

std::vector<OverlaySegment> CellRectOutlineSegments(CTerrainGrid& grid, bool version6, int x0, int y0, int x1,
                                                    int y1, int cameraCellX, int cameraCellY)
{
    const int cells = grid.GetCells();
    if (x0 < 0 || y0 < 0 || x1 > cells - 1 || y1 > cells - 1 || x1 < x0 || y1 < y0)
        return {};
    std::vector<OverlaySegment> segments;
    if (grid.GetMode() == kTerrainFullMap) {
        auto fine = [&](int px, int py) -> OverlayWorldPoint {
            // SampleHeight is given 4,096 per 8-ft point where the output has 1,024, so the two
            // factors must stay apart.
            const int32_t h = grid.SampleHeight(px * 4096, py * 4096);
            return {(px - cameraCellX * 4) * kFinePointUnits, (py - cameraCellY * 4) * kFinePointUnits,
                    int32_t(int64_t(h) * 3 / 4)};
        };
        // The last cell is included, so the far side lies one cell on: a single cell at column 2
        // runs from fine point 8 to 12.
        const int fx0 = x0 * 4, fx1 = (x1 + 1) * 4, fy0 = y0 * 4, fy1 = (y1 + 1) * 4;
        for (int p = fx0; p < fx1; ++p) {
            segments.push_back({fine(p, fy0), fine(p + 1, fy0)});
            segments.push_back({fine(p, fy1), fine(p + 1, fy1)});
        }
        for (int p = fy0; p < fy1; ++p) {
            segments.push_back({fine(fx0, p), fine(fx0, p + 1)});
            segments.push_back({fine(fx1, p), fine(fx1, p + 1)});
        }
        return segments;
    }
    auto corner = [&](int cx, int cy) -> OverlayWorldPoint {
        const int gx = std::min(cx, cells - 1), gy = std::min(cy, cells - 1);
        // Only the height lookup is clamped; the position keeps cx, so a rectangle at the last
        // cell still reaches the world's edge. The 192 is 256 * 3/4.
        const int32_t h =
            version6 ? int32_t(int64_t(grid.GetHeight16(gx, gy)) * 3 / 4) : grid.GetCellHeight8(gx, gy) * 192;
        return {(cx - cameraCellX) * kCellUnits, (cy - cameraCellY) * kCellUnits, h};
    };
    const OverlayWorldPoint a = corner(x0, y0), b = corner(x1 + 1, y0), c = corner(x1 + 1, y1 + 1),
                            d = corner(x0, y1 + 1);
    return {{a, b}, {b, c}, {c, d}, {d, a}};
}

namespace {

int32_t CornerHeight(CTerrainGrid& grid, bool version6, int cx, int cy)
{
    const int cells = grid.GetCells();
    const int gx = std::clamp(cx, 0, cells - 1), gy = std::clamp(cy, 0, cells - 1);
    return version6 ? int32_t(int64_t(grid.GetHeight16(gx, gy)) * 3 / 4) : grid.GetCellHeight8(gx, gy) * 192;
}

} // namespace

std::vector<OverlaySegment> PaintedAreaOutlineSegments(CTerrainGrid& grid, bool version6,
                                                       std::span<const uint16_t> roadIds, int cameraCellX,
                                                       int cameraCellY, int window)
{
    std::vector<OverlaySegment> segments;
    const int cells = grid.GetCells();
    // Ids are indexed by the terrain's side, so another size would give wrong cells or run past
    // the end.
    if (cells <= 0 || roadIds.size() != std::size_t(cells) * std::size_t(cells))
        return segments;
    const bool fine = grid.GetMode() == kTerrainFullMap;
    auto corner = [&](int cx, int cy) -> OverlayWorldPoint {
        return {(cx - cameraCellX) * kCellUnits, (cy - cameraCellY) * kCellUnits,
                CornerHeight(grid, version6, cx, cy)};
    };
    auto finePoint = [&](int px, int py) -> OverlayWorldPoint {
        const int32_t h = grid.SampleHeight(px * 4096, py * 4096);
        return {(px - cameraCellX * 4) * kFinePointUnits, (py - cameraCellY * 4) * kFinePointUnits,
                int32_t(int64_t(h) * 3 / 4)};
    };
    // An edge from corner (x0, y0) to (x1, y1), one step in x or y.
    auto edge = [&](int x0, int y0, int x1, int y1) {
        if (!fine) {
            segments.push_back({corner(x0, y0), corner(x1, y1)});
            return;
        }
        const int dx = x1 - x0, dy = y1 - y0;
        for (int k = 0; k < 4; ++k)
            segments.push_back({finePoint(x0 * 4 + dx * k, y0 * 4 + dy * k),
                                finePoint(x0 * 4 + dx * (k + 1), y0 * 4 + dy * (k + 1))});
    };
    auto id = [&](int c, int r) -> uint16_t {
        if (c < 0 || r < 0 || c >= cells || r >= cells)
            return 0;
        return roadIds[std::size_t(r) * std::size_t(cells) + std::size_t(c)];
    };
    const int half = (window - 1) / 2;
    // With a window of 9 and the camera at column 20, half is 4 and the columns are 16 to 23:
    // eight cells between nine grid lines.
    const int c0 = std::max(0, cameraCellX - half), c1 = std::min(cameraCellX - half + window - 2, cells - 1);
    const int r0 = std::max(0, cameraCellY - half), r1 = std::min(cameraCellY - half + window - 2, cells - 1);
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) {
            const uint16_t road = id(c, r);
            if (road == 0)
                continue;
            // Neighbours are looked up in the whole grid, not just the window, so a road that runs
            // on beyond the window gets no edge there. Where two roads meet inside it, both cells
            // add the shared edge.
            if (r == 0 || id(c, r - 1) != road)
                edge(c, r, c + 1, r);
            if (c == cells - 1 || id(c + 1, r) != road)
                edge(c + 1, r, c + 1, r + 1);
            if (r == cells - 1 || id(c, r + 1) != road)
                edge(c, r + 1, c + 1, r + 1);
            if (c == 0 || id(c - 1, r) != road)
                edge(c, r, c, r + 1);
        }
    return segments;
}
