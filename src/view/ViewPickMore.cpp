// The picks that need the drawn frame: the 8-ft point under the pointer on a
// Full Map track, the ground box under the pointer through the frame's draw
// list, and Tab's walk to the next drawn object.

#include "app/OrmelDoc.h"
#include "track/GroundBox.h"
#include "track/TerrainGrid.h"
#include "view/DisplaySize.h"
#include "view/OrmelView.h"

#include <algorithm>

namespace {

bool OnDisplay(int x, int y)
{
    return x >= 0 && x < TheDisplaySize().width && y >= 0 && y < TheDisplaySize().height;
}

// Either winding; the edges count as inside.
bool PointInTriangle(int64_t x, int64_t y, const std::array<std::array<int64_t, 2>, 3>& c)
{
    const auto& a = c[0];
    const auto& b = c[1];
    const auto& d = c[2];
    if (x < std::min({a[0], b[0], d[0]}) || x > std::max({a[0], b[0], d[0]}) ||
        y < std::min({a[1], b[1], d[1]}) || y > std::max({a[1], b[1], d[1]}))
        return false;
    const int64_t e1 = (b[1] - a[1]) * (x - a[0]) - (y - a[1]) * (b[0] - a[0]);
    const int64_t e2 = (x - d[0]) * (a[1] - d[1]) - (a[0] - d[0]) * (y - d[1]);
    const int64_t e3 = (d[1] - b[1]) * (x - b[0]) - (d[0] - b[0]) * (y - b[1]);
    return (e1 >= 0 && e2 >= 0 && e3 >= 0) || (e1 <= 0 && e2 <= 0 && e3 <= 0);
}

} // namespace

int COrmelView::PickPrecisionVertex(int x, int y)
{
    if (UsingOpenGL()) {
        // The renderer's pick gives the point with its fine offsets: the nearest 8-ft point.
        std::array<int, 3> point{}, fraction{};
        if (renderer.PickTerrainPoint(x, y, point, &fraction) < 0)
            return -1;
        const uint32_t mask = uint32_t(document.track.terrain.GetCells()) * 4 - 1;
        const int64_t px = int64_t(fraction[0]) + int64_t(cameraCellX) * 16384 + int64_t(point[0]) * 256;
        const int64_t pz = int64_t(fraction[1]) + int64_t(cameraCellY) * 16384 + int64_t(point[1]) * 256;
        return int(PackGridKey(int32_t(px), int32_t(pz), mask));
    }
    // The software mesh only knows its 32-ft corners.
    if (gridMeshes.TileCount() > 0)
        return -1;
    const int n = viewWindow;
    const int vertex = gridMeshes.terrain.PickVertexAtScreen(x, y);
    if (vertex < 0 || n < 2)
        return -1;
    const int windowColumn = vertex % n, windowRow = vertex / n;
    if (windowColumn >= n - 1 || windowRow >= n - 1)
        return -1;
    const int column = cameraCellX - (n - 1) / 2 + windowColumn;
    const int row = cameraCellY - (n - 1) / 2 + windowRow;
    const int last = GetLastGridIndex();
    if (column < 0 || column > last || row < 0 || row > last)
        return -1;
    return (row * 4) << 16 | column * 4;
}

int COrmelView::PickGroundBox(int x, int y, int* face)
{
    if (face)
        *face = -1;
    if (!OnDisplay(x, y))
        return -1;
    CTrackPOD& track = document.track;
    const bool openGL = UsingOpenGL();
    const bool worldProjection = openGL && renderer.UseWorldProjection() != 0;
    // The draw list is farthest first: the nearest box under the point wins.
    for (int i = drawCount - 1; i >= 0; --i) {
        const ViewDrawEntry& entry = drawList[std::size_t(i)];
        if (!entry.IsGroundBox() || entry.Slot() >= CTrackPOD::kGroundBoxSlots)
            continue;
        const GroundBox* box = track.groundBoxes.Get(entry.Slot());
        if (!box || !box->drawHandle)
            continue;
        const auto* mesh = static_cast<const CPolyMesh*>(box->drawHandle);
        int hit = -1;
        if (openGL) {
            if (!worldProjection)
                continue;
            for (int t = 0; t < mesh->GetTriangleCount() && hit < 0; ++t) {
                std::array<int32_t, 3> corners{};
                if (!mesh->GetTriangleCorners(t, corners))
                    continue;
                std::array<std::array<int64_t, 2>, 3> screen{};
                bool visible = true;
                for (std::size_t k = 0; k < 3 && visible; ++k) {
                    const MeshVertex* v = mesh->GetVertex(corners[k]);
                    int sx = 0, sy = 0;
                    float depth = 0.0f;
                    const Vec3f point{float(v ? v->x : 0), float(v ? v->y : 0), float(v ? v->z : 0)};
                    visible = v && renderer.ProjectPoint(&point, &sx, &sy, &depth) && depth > 10.0f;
                    screen[k] = {sx, sy};
                }
                if (visible && PointInTriangle(x, y, screen))
                    hit = t;
            }
        } else {
            hit = mesh->PickTriangleAtScreen(x, y);
        }
        if (hit >= 0) {
            if (face)
                *face = hit;
            return entry.Slot();
        }
    }
    return -1;
}

int COrmelView::SelectNextObject()
{
    const int count = drawCount;
    int at = -1;
    for (int i = 0; i < count && at < 0; ++i)
        if (!drawList[std::size_t(i)].IsGroundBox() && drawList[std::size_t(i)].Slot() == currentObject)
            at = i;
    // From the current entry towards the farther ones, wrapping to the nearest;
    // without one, from the nearest entry on.
    for (int step = at < 0 ? 0 : 1; step <= count; ++step) {
        const int i = at < 0 ? count - 1 - step : ((at - step) % count + count) % count;
        if (i < 0)
            break;
        const ViewDrawEntry& entry = drawList[std::size_t(i)];
        if (!entry.IsGroundBox())
            return entry.Slot();
    }
    return currentObject;
}
