#include "render/OverlayGeometry.h"

#include "track/TerrainGrid.h"

#include <algorithm>

namespace {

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
            const int32_t h = grid.SampleHeight(px * 4096, py * 4096);
            return {(px - cameraCellX * 4) * kFinePointUnits, (py - cameraCellY * 4) * kFinePointUnits,
                    int32_t(int64_t(h) * 3 / 4)};
        };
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
        const int32_t h =
            version6 ? int32_t(int64_t(grid.GetHeight16(gx, gy)) * 3 / 4) : grid.GetCellHeight8(gx, gy) * 192;
        return {(cx - cameraCellX) * kCellUnits, (cy - cameraCellY) * kCellUnits, h};
    };
    const OverlayWorldPoint a = corner(x0, y0), b = corner(x1 + 1, y0), c = corner(x1 + 1, y1 + 1),
                       d = corner(x0, y1 + 1);
    return {{a, b}, {b, c}, {c, d}, {d, a}};
}
