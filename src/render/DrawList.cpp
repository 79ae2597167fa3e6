/*
 * Turns objects and ground boxes into grid points relative to the camera cell, orders draw entries
 * by depth, and answers geometry questions on projected points. For picking, ConvexHullOfPoints
 * builds the outline that PointInsideHull tests, and HullDepthAtPoint then finds the depth from
 * the box corners. Segments are clipped one border at a time in place. For fog, BuildFogOutline
 * takes its box from GetFogBoxCorners and relies on the corner order set there. The functions keep
 * no state between calls.
 */
#include "render/DrawList.h"

#include "track/GroundBox.h"
#include "track/TrackObject.h"

#include <algorithm>
#include <cmath>
#include <numbers>

ViewRect ViewWindowRect(int cellX, int cellY, int n)
{
    // An even n acts like n - 1: 5 and 6 both give h = 2, so cell 10 spans 512 to 768.
    const int h = (n - 1) >> 1;
    return {(cellX - h) * 64, (cellX + h) * 64, (cellY - h) * 64, (cellY + h) * 64};
}

bool PointOutsideRect(const ViewRect& rect, int32_t x, int32_t y)
{
    return x < rect.x0 || x > rect.x1 || y < rect.y0 || y > rect.y1;
}

int32_t GroundBoxViewHeight(bool version6, int32_t height)
{
    // The 64-bit product cannot overflow. A height of 300 gives 225 here but 192 below, and -1
    // gives 0 here but -192 below, since the shift rounds down.
    if (version6)
        return int32_t(int64_t(height) * 192 / 256);
    return (height >> 8) * 192;
}

std::array<int32_t, 3> ObjectGridPoint(const TrackObject& object, int cameraCellX, int cameraCellY)
{
    // Fractions count 256ths, so 128 adds 32 of the 64 steps in a unit. The vertical factor 3
    // makes one y unit 192, the same scale as 256 height units of a ground box.
    return {(object.x - cameraCellX * 64) * 64 + (object.xFraction >> 2),
            (object.z - cameraCellY * 64) * 64 + (object.zFraction >> 2),
            (object.y * 64 + (object.yFraction >> 2)) * 3};
}

std::array<int32_t, 3> GroundBoxGridPoint(const GroundBox& box, bool version6, int cameraCellX, int cameraCellY)
{
    return {(box.centreX - cameraCellX * 64) * 64, (box.centreZ - cameraCellY * 64) * 64,
            GroundBoxViewHeight(version6, box.midHeight)};
}

int CompareDrawEntriesFarFirst(const ViewDrawEntry& a, const ViewDrawEntry& b)
{
    // Compared in 64 bits: depths far apart must not wrap.
    const int64_t d = int64_t(b.projected[2]) - int64_t(a.projected[2]);
    return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

void SortDrawListFarFirst(std::span<ViewDrawEntry> entries)
{
    if (entries.size() < 2)
        return;
    // The comparison must be strictly less than 0; accepting equal keys would break the ordering
    // std::sort requires.
    std::sort(entries.begin(), entries.end(),
              [](const ViewDrawEntry& a, const ViewDrawEntry& b) { return CompareDrawEntriesFarFirst(a, b) < 0; });
}

namespace {

// Positive when o, a, b turn counter-clockwise with x to the right and y up, zero when they lie on
// one line. The hull and depth code depend on this sign.
int64_t Cross(const ScreenPoint& o, const ScreenPoint& a, const ScreenPoint& b)
{
    return (int64_t(a.x) - o.x) * (int64_t(b.y) - o.y) - (int64_t(a.y) - o.y) * (int64_t(b.x) - o.x);
}

} // namespace

int ConvexHullOfPoints(std::span<const ScreenPoint> points, std::array<ScreenPoint, 8>& hull)
{
    std::array<ScreenPoint, 8> sorted{};
    // Points after the eighth are ignored.
    const std::size_t n = std::min<std::size_t>(points.size(), 8);
    std::copy_n(points.begin(), n, sorted.begin());
    std::sort(sorted.begin(), sorted.begin() + std::ptrdiff_t(n), [](const ScreenPoint& a, const ScreenPoint& b) {
        return a.x != b.x ? a.x < b.x : a.y < b.y;
    });
    // Box corners can project to the same pixel; unique finds the duplicates because sorting made
    // them adjacent.
    const std::size_t distinct = std::size_t(std::unique(sorted.begin(), sorted.begin() + std::ptrdiff_t(n)) - sorted.begin());
    if (distinct < 3) {
        std::copy_n(sorted.begin(), distinct, hull.begin());
        return int(distinct);
    }
    // Monotone chain: lower chain left to right, upper chain right to left.
    std::array<ScreenPoint, 17> chain{};
    int k = 0;
    for (std::size_t i = 0; i < distinct; ++i) {
        // Popping on zero as well drops points in the middle of a straight edge.
        while (k >= 2 && Cross(chain[std::size_t(k - 2)], chain[std::size_t(k - 1)], sorted[i]) <= 0)
            --k;
        chain[std::size_t(k++)] = sorted[i];
    }
    // Protects the finished lower chain: the upper pass may not pop its rightmost point.
    const int lower = k + 1;
    // Starts at the second point from the right, as the rightmost already ends the lower chain.
    for (std::size_t i = distinct - 1; i-- > 0;) {
        while (k >= lower && Cross(chain[std::size_t(k - 2)], chain[std::size_t(k - 1)], sorted[i]) <= 0)
            --k;
        chain[std::size_t(k++)] = sorted[i];
    }
    const int count = k - 1; // the first point closes the chain
    // Points all on one line leave just their two ends, which enclose nothing.
    if (count <= 2)
        return 0;
    std::copy_n(chain.begin(), count, hull.begin());
    return count;
}

bool PointInsideHull(std::span<const ScreenPoint> hull, int32_t a, int32_t b)
{
    if (hull.size() < 3)
        return false;
    // Needs counter-clockwise corners, and a span cut to the returned count, since later array
    // entries are not hull points. A side of zero lies on the edge line and passes.
    for (std::size_t k = 0; k < hull.size(); ++k) {
        const ScreenPoint& p = hull[k];
        const ScreenPoint& q = hull[(k + 1) % hull.size()];
        const int64_t side = (int64_t(q.x) - p.x) * (int64_t(b) - p.y) - (int64_t(q.y) - p.y) * (int64_t(a) - p.x);
        if (side < 0)
            return false;
    }
    return true;
}

int32_t HullDepthAtPoint(const std::array<ScreenPoint, 8>& corners, const std::array<int32_t, 8>& depths,
                         int32_t a, int32_t b)
{
    // Each face lists its corners in order around the edge, so splitting at the first and third
    // gives two triangles that cover it.
    static constexpr int kFaces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                         {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    const ScreenPoint p{a, b};
    double best = 0.0;
    bool found = false;
    for (const auto& face : kFaces) {
        const int triangles[2][3] = {{face[0], face[1], face[2]}, {face[0], face[2], face[3]}};
        for (const auto& t : triangles) {
            const ScreenPoint& A = corners[std::size_t(t[0])];
            const ScreenPoint& B = corners[std::size_t(t[1])];
            const ScreenPoint& C = corners[std::size_t(t[2])];
            int64_t area = Cross(A, B, C);
            if (area == 0)
                continue;
            int64_t wA = Cross(B, C, p), wB = Cross(C, A, p), wC = Cross(A, B, p);
            // Faces seen from behind wind the other way; flipping all signs lets one inside test
            // serve both.
            if (area < 0) {
                area = -area;
                wA = -wA;
                wB = -wB;
                wC = -wC;
            }
            if (wA < 0 || wB < 0 || wC < 0)
                continue;
            const double dA = depths[std::size_t(t[0])], dB = depths[std::size_t(t[1])], dC = depths[std::size_t(t[2])];
            // Depths of zero or less cannot be inverted, so triangles touching such a corner are
            // skipped.
            if (dA <= 0.0 || dB <= 0.0 || dC <= 0.0)
                continue;
            // Inverse depth, not depth, is linear on the screen: halfway between depths 100 and
            // 300 the result is 150, not 200.
            const double inverse = (double(wA) / dA + double(wB) / dB + double(wC) / dC) / double(area);
            if (inverse <= 0.0)
                continue;
            const double depth = 1.0 / inverse;
            if (!found || depth < best) {
                best = depth;
                found = true;
            }
        }
    }
    if (found)
        return int32_t(best + 0.5);
    // No usable triangle holds the point.
    return *std::min_element(depths.begin(), depths.end());
}

namespace {

// The point of the segment where one coordinate reaches a border (truncating).
void MoveToBorder(ClippedEnd& out, const ClippedEnd& in, bool alongX, int32_t border)
{
    if (alongX) {
        // Moving (-10, 0) with depth 100 towards (30, 40) with depth 200 to x = 0 gives y = 10 and
        // depth 125. The border coordinate is stored last because both formulas need the old one.
        const int64_t span = int64_t(in.x) - out.x;
        if (span != 0) {
            out.y = int32_t(out.y + (int64_t(in.y) - out.y) * (int64_t(border) - out.x) / span);
            out.depth = int32_t(out.depth + (int64_t(in.depth) - out.depth) * (int64_t(border) - out.x) / span);
        }
        out.x = border;
    } else {
        const int64_t span = int64_t(in.y) - out.y;
        if (span != 0) {
            out.x = int32_t(out.x + (int64_t(in.x) - out.x) * (int64_t(border) - out.y) / span);
            out.depth = int32_t(out.depth + (int64_t(in.depth) - out.depth) * (int64_t(border) - out.y) / span);
        }
        out.y = border;
    }
}

} // namespace

bool ClipSegmentToScreen(ClippedEnd& a, ClippedEnd& b, int width, int height)
{
    const int32_t right = width - 1, bottom = height - 1;
    // Catches segments wholly beyond one border, before either end is altered.
    if ((a.x < 0 && b.x < 0) || (a.x > right && b.x > right) || (a.y < 0 && b.y < 0) ||
        (a.y > bottom && b.y > bottom))
        return false;
    // Each border in turn: x >= 0, y >= 0, x <= right, y <= bottom.
    for (int step = 0; step < 4; ++step) {
        const bool alongX = step == 0 || step == 2;
        const bool low = step < 2;
        const int32_t border = step == 0 || step == 1 ? 0 : (step == 2 ? right : bottom);
        auto outside = [&](const ClippedEnd& e) {
            const int32_t v = alongX ? e.x : e.y;
            return low ? v < border : v > border;
        };
        const bool outA = outside(a), outB = outside(b);
        // An earlier move can reveal a miss: (-10, 5) to (5, -10) first becomes (0, -5) to (5,
        // -10), now wholly above the screen. The ends stay altered although the result is false.
        if (outA && outB)
            return false;
        if (outA)
            MoveToBorder(a, b, alongX, border);
        else if (outB)
            MoveToBorder(b, a, alongX, border);
    }
    return a.x >= 0 && a.x <= right && a.y >= 0 && a.y <= bottom && b.x >= 0 && b.x <= right && b.y >= 0 &&
           b.y <= bottom;
}

bool GetFogBoxCorners(const TrackObject& object, const FogParams& fog, int cameraCellX, int cameraCellY,
                      std::array<std::array<float, 3>, 8>& corners)
{
    if (object.width <= 0 || object.length <= 0 || object.height <= 0)
        return false;
    const std::array<int32_t, 3> grid = ObjectGridPoint(object, cameraCellX, cameraCellY);
    const float c = std::cos(object.psi), s = std::sin(object.psi);
    // These are half extents: a width of 1 reaches 64 grid units to each side of the centre.
    const float hw = float(object.width) * 64.0f, hl = float(object.length) * 64.0f;
    const float bottom = float(grid[2]) + fog.floorOffset * 96.0f;
    const float top = bottom + float(object.height) * 96.0f;
    // The corners run around the box, so 0 and 2 are opposite and 1 and 3 are the neighbours of 0.
    const float us[4] = {-hw, hw, hw, -hw};
    const float vs[4] = {-hl, -hl, hl, hl};
    for (int k = 0; k < 4; ++k) {
        // Turns the offsets by psi in radians; a positive angle swings the width axis from +x
        // towards -y.
        const float x = float(grid[0]) + us[k] * c + vs[k] * s;
        const float y = float(grid[1]) - us[k] * s + vs[k] * c;
        corners[std::size_t(k)] = {x, y, bottom};
        corners[std::size_t(k + 4)] = {x, y, top};
    }
    return true;
}

int BuildFogOutline(const TrackObject& object, const FogParams& fog, int cameraCellX, int cameraCellY,
                    std::array<std::array<float, 2>, 48>& points, float& bottom, float& top)
{
    std::array<std::array<float, 3>, 8> corners{};
    if (!GetFogBoxCorners(object, fog, cameraCellX, cameraCellY, corners))
        return 0;
    bottom = corners[0][2];
    top = corners[4][2];
    const float r = std::clamp(fog.roundness, 0.0f, 1.0f);
    // The negated test sends a NaN roundness to the plain corners too. Only the first four points
    // are filled then.
    if (!(r >= 0.001f)) {
        for (std::size_t k = 0; k < 4; ++k)
            points[k] = {corners[k][0], corners[k][1]};
        return 4;
    }
    const float cx = (corners[0][0] + corners[2][0]) / 2, cy = (corners[0][1] + corners[2][1]) / 2;
    // Half-axis vectors taken from the turned corners, so the outline follows the rotation without
    // using psi again.
    const float ux = (corners[1][0] - corners[0][0]) / 2, uy = (corners[1][1] - corners[0][1]) / 2;
    const float vx = (corners[3][0] - corners[0][0]) / 2, vy = (corners[3][1] - corners[0][1]) / 2;
    // Exponent of a superellipse: roundness 1 gives 2, a true ellipse, and values near 0 approach
    // 16, almost a box.
    const double p = 16.0 - double(r) * 14.0;
    for (int j = 0; j < 48; ++j) {
        const double t = j * 2.0 * std::numbers::pi / 48.0;
        const double ct = std::cos(t), st = std::sin(t);
        // Scales the direction onto the curve where |a|^p + |b|^p = 1. At 45 degrees a and b are
        // about 0.71 for p = 2 and about 0.96 for p = 16.
        const double k = 1.0 / std::pow(std::pow(std::fabs(ct), p) + std::pow(std::fabs(st), p), 1.0 / p);
        const float a = float(k * ct), b = float(k * st);
        points[std::size_t(j)] = {cx + a * ux + b * vx, cy + a * uy + b * vy};
    }
    return 48;
}
