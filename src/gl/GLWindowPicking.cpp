// The terrain window's grid vertices and the picks answered from them: which
// window triangle, which terrain point and which grid vertex lie under a
// screen point. 16-bit terrain is picked by walking the terrain grid along the
// eye ray instead, which is exact and does not visit every square.

#include "gl/GLWindowPicking.h"

#include "gl/GLFrameStats.h"
#include "gl/OpenGLTerrainRenderer.h"
#include "track/TrackPOD.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <new>

namespace gl {

// Answers screen picks by casting a ray from the eye into the terrain window. Traditional 8-bit
// terrain tests the ray against every window triangle using vertices that EnsureWindowVertices
// builds on demand; other modes let the terrain grid intersect the ray. The public picks go
// through TimedPick, which turns a hit beyond the world into a miss and sets pickOutside_. After a
// plain miss they scan the projected vertices on screen instead, but not when pickOutside_ is set.
// Both routes number triangles as twice the square plus 0 or 1, with each square split along the
// same diagonal.
int Invert3x3(const std::array<float, 9>& m, std::array<double, 9>& out)
{
    const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7], i = m[8];
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    if (std::fabs(det) < 1e-12)
        return 0;
    const double k = 1.0 / det;
    // These are the cofactors, already transposed, over the determinant. For a diagonal of 2, 4, 5
    // the determinant is 40 and the first entry is 20 / 40 = 0.5.
    out = {(e * i - f * h) * k, (c * h - b * i) * k, (b * f - c * e) * k,
           (f * g - d * i) * k, (a * i - c * g) * k, (c * d - a * f) * k,
           (d * h - e * g) * k, (b * g - a * h) * k, (a * e - b * d) * k};
    return 1;
}

// The comparisons are strict, so a point on an edge counts as inside.
int PointOutsideRect(double x, double y, double left, double right, double low, double high)
{
    return (x < left || x > right || y < low || y > high) ? 1 : 0;
}

// For a rectangle from 0 to 10 on both axes, the segment (-4, 8) to (2, 14) passes outside the
// corner but still returns 0, since no single side has both ends beyond it.
int SegmentOutsideRect(double ax, double ay, double bx, double by, double left, double right, double low,
                       double high)
{
    return ((ax < left && bx < left) || (ax > right && bx > right) || (ay < low && by < low) ||
            (ay > high && by > high))
               ? 1
               : 0;
}

// Accepting all non-negative or all non-positive products makes the test independent of the corner
// order. For corners (0,0), (4,0), (0,4) and the point (1,1) the products are 4, 8 and 4, so it is
// inside.
int PointInScreenTriangle(double x, double y, double x1, double y1, double x2, double y2, double x3,
                          double y3)
{
    const double c1 = (x2 - x1) * (y - y1) - (y2 - y1) * (x - x1);
    const double c2 = (x3 - x2) * (y - y2) - (y3 - y2) * (x - x2);
    const double c3 = (x1 - x3) * (y - y3) - (y1 - y3) * (x - x3);
    return ((c1 >= 0 && c2 >= 0 && c3 >= 0) || (c1 <= 0 && c2 <= 0 && c3 <= 0)) ? 1 : 0;
}

int ScreenBarycentric(double x, double y, double x1, double y1, double x2, double y2, double x3, double y3,
                      std::array<double, 3>& weights)
{
    // Twice the signed area. Its sign cancels in the divisions below, so either winding works. For
    // corners (0,0), (4,0), (0,4) and the point (1,1) it is 16 and the weights come out as 0.5,
    // 0.25 and 0.25.
    const double det = (y1 - y3) * (x3 - x2) + (x1 - x3) * (y2 - y3);
    if (std::fabs(det) < 0.0001)
        return 0;
    const double w1 = ((y - y3) * (x3 - x2) + (x - x3) * (y2 - y3)) / det;
    const double w2 = ((y3 - y1) * (x - x3) + (y - y3) * (x1 - x3)) / det;
    // Taking the third weight as the remainder keeps the sum at one, so mixed positions are not
    // scaled.
    const double w3 = 1.0 - w1 - w2;
    // The weights are written even for a point outside; callers must look at the result before
    // using them.
    weights = {w1, w2, w3};
    return (w1 >= -0.001 && w2 >= -0.001 && w3 >= -0.001) ? 1 : 0;
}

namespace {

using V3 = std::array<double, 3>;

V3 Sub(const V3& a, const V3& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

V3 Cross(const V3& a, const V3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double Dot(const V3& a, const V3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

} // namespace

// The ray starts at the origin, so the vector from corner a to the start is simply -a. The sign of
// det is ignored, so both faces can be hit. Outputs change only on a hit. With d = (0,0,-1) and
// corners (0,0,-100), (10,0,-100), (0,10,-100), det is 100, t is 100 and the weights are 1, 0, 0.
int RayHitsTriangle(const std::array<double, 3>& d, const std::array<double, 3>& a,
                    const std::array<double, 3>& b, const std::array<double, 3>& c, double& t,
                    std::array<double, 3>& weights)
{
    const V3 e1 = Sub(b, a);
    const V3 e2 = Sub(c, a);
    const V3 p = Cross(d, e2);
    const double det = Dot(e1, p);
    if (std::fabs(det) < 1e-6)
        return 0;
    const V3 minusA{-a[0], -a[1], -a[2]};
    const double u = Dot(minusA, p) / det;
    // The small tolerance lets a ray along a shared edge hit at least one neighbour instead of
    // slipping between them.
    if (u < -0.0001 || u > 1.0001)
        return 0;
    const V3 q = Cross(minusA, e1);
    const double v = Dot(d, q) / det;
    if (v < -0.0001 || u + v > 1.0001)
        return 0;
    const double distance = Dot(e2, q) / det;
    // For the pick rays d has z = -1, so t is the depth in front of the eye. This also rejects
    // triangles behind the eye.
    if (distance < 8.0)
        return 0;
    t = distance;
    weights = {1.0 - u - v, u, v};
    return 1;
}

} // namespace gl

namespace {

constexpr int64_t kMaxWindowRecords = 107374183; // 40-byte records: the byte size must fit 32 bits
// Window vertices use 4096 units per cell and the fine terrain grid 16384, hence the factor of 4
// in FineGridRayPick.
constexpr int kPickCellUnits = 4096;
constexpr int kFineCellUnits = 16384;

std::array<double, 3> EyeOf(const COpenGLTerrainRenderer::WindowVertex& v)
{
    return {v.eye[0], v.eye[1], v.eye[2]};
}

} // namespace

// Makes room for count ground and water vertices. The arrays only grow, so they may be longer than
// the current window needs. When they are large enough, their contents and the key survive for
// reuse.
int COpenGLTerrainRenderer::EnsureWindowVertexArrays(int64_t count)
{
    if (count >= 0 && count < kMaxWindowRecords && size_t(count) <= windowCapacity_)
        return 1;
    // The old arrays go before the new ones are allocated, so both never exist together. Their
    // world positions are lost, so the key must be invalidated too, or the next build would treat
    // empty records as current.
    groundVertices_ = {};
    waterVertices_ = {};
    windowCapacity_ = 0;
    windowKey_ = {};
    windowBuilt_ = false;
    if (count < 0 || count >= kMaxWindowRecords)
        return 0;
    try {
        groundVertices_.resize(size_t(count));
        waterVertices_.resize(size_t(count));
    } catch (const std::bad_alloc&) {
        // The ground array may already have grown when the water array fails; clearing both keeps
        // them in step with a capacity of 0.
        groundVertices_ = {};
        waterVertices_ = {};
        return 0;
    }
    windowCapacity_ = size_t(count);
    return 1;
}

// Fills the ground and water vertices of an n by n window. World positions are kept while the key
// matches; eye positions, projections and bounds are worked out on each call, since the view may
// have moved.
void COpenGLTerrainRenderer::BuildWindowVertices(CTrackPOD* track, int centreX, int centreZ, int n,
                                                 int screenX, int screenY)
{
    // The arrays must be secured before the key is compared below, because growing them clears it.
    if (!track || n < 1 || !EnsureWindowVertexArrays(int64_t(n) * n))
        return;
    const int half = (n - 1) >> 1;
    // An odd n centres the window exactly. An even one reaches a cell further on the high side: n
    // = 4 runs from centre - 1 to centre + 2.
    const int startX = centreX - half, startZ = centreZ - half;
    const float waterZ = float(track->GetWaterLevel()) * 48.0f;
    const uint32_t hash = HashTileCells(track, startX, startZ, n, true);
    const bool rebuild = !(windowKey_.valid && windowKey_.startX == startX && windowKey_.startZ == startZ &&
                           windowKey_.n == n && windowKey_.hash == hash);
    centreX_ = screenX;
    centreY_ = screenY;
    SetWindowTransform(screenX, screenY);

    const CTerrainGrid& grid = track->terrain;
    const int cells = track->GetWorldCells();
    const bool sixteen = grid.GetMode() != kTerrainTraditional8;
    const uint8_t* bytes = grid.GetHeights8();
    const double far = FarDistance();
    windowBounds_ = {};
    bool firstProjected = true;
    auto place = [&](WindowVertex& v) {
        v.eye = ToEye(model_, v.world);
        int x = 0, y = 0;
        float depth = 0;
        // Screen coordinates are written only for a vertex that projects; readers must check
        // projected before using them.
        v.projected = ProjectEyePoint(v.eye, x, y, &depth) ? 1.0f : 0.0f;
        if (v.projected != 0) {
            v.screenX = float(x);
            v.screenY = float(y);
        }
        // Each axis is compared on its own, so the limit is a cube around the eye and not a
        // sphere.
        v.withinFar = (std::fabs(v.eye[0]) < far && std::fabs(v.eye[1]) < far && std::fabs(v.eye[2]) < far)
                          ? 1.0f
                          : 0.0f;
        return depth;
    };
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // Row i runs along z and column j along x: with n = 5, row 2 and column 3 is vertex
            // 13. The pick functions rely on this layout.
            const size_t v = size_t(j) + size_t(n) * size_t(i);
            WindowVertex& g = groundVertices_[v];
            WindowVertex& w = waterVertices_[v];
            if (rebuild) {
                const int x = startX + j, z = startZ + i;
                float height = 0;
                // Heights are read up to three cells beyond the world's edge; further out the
                // ground is flat at 0.
                if (x >= -3 && z >= -3 && x <= cells + 3 && z <= cells + 3) {
                    // Takes three quarters of the height, rounded: 1000 becomes 750.
                    // FineGridRayPick reverses this with its factor 4/3. The 64-bit product cannot
                    // overflow.
                    if (sixteen)
                        height = float((3 * int64_t(grid.GetHeight16(x, z)) + 2) >> 2);
                    else if (bytes)
                        height = float(int(bytes[size_t(z & 255) * 256 + size_t(x & 255)]) * 192);
                }
                g = {};
                // Positions are relative to the centre cell, which keeps the float values small
                // wherever the window lies in the world.
                g.world = {float((j - half) * kPickCellUnits), float((i - half) * kPickCellUnits), height};
                w = {};
                w.world = {g.world[0], g.world[1], waterZ};
            }
            const float depth = place(g);
            place(w);
            if (g.projected != 0) {
                const int d = int(depth), sx = int(g.screenX), sy = int(g.screenY);
                // The first projected vertex seeds the bounds, as zeros would wrongly take part in
                // the minimum and maximum. Only ground vertices count here.
                if (firstProjected) {
                    windowBounds_.minDepth = windowBounds_.maxDepth = d;
                    windowBounds_.minX = windowBounds_.maxX = sx;
                    windowBounds_.minY = windowBounds_.maxY = sy;
                    firstProjected = false;
                } else {
                    windowBounds_.minDepth = std::min(windowBounds_.minDepth, d);
                    windowBounds_.maxDepth = std::max(windowBounds_.maxDepth, d);
                    windowBounds_.minX = std::min(windowBounds_.minX, sx);
                    windowBounds_.maxX = std::max(windowBounds_.maxX, sx);
                    windowBounds_.minY = std::min(windowBounds_.minY, sy);
                    windowBounds_.maxY = std::max(windowBounds_.maxY, sy);
                }
            }
            windowBounds_.groundWithinFar += g.withinFar != 0;
            windowBounds_.waterWithinFar += w.withinFar != 0;
        }
    if (rebuild) {
        // The key is stored once every world position is in place.
        windowKey_ = {true, startX, startZ, n, hash};
        ++windowWorldBuilds_;
    }
}

// Builds the window's vertices at the first pick that needs them. The flag is set even if the
// build gave up for lack of memory, so each reader also checks the array size.
void COpenGLTerrainRenderer::EnsureWindowVertices()
{
    if (windowBuilt_ || !windowTrack_ || terrainWindow_.n < 1)
        return;
    BuildWindowVertices(windowTrack_, terrainWindow_.centreX, terrainWindow_.centreZ, terrainWindow_.n,
                        passScreenX_, passScreenY_);
    windowBuilt_ = true;
}

int COpenGLTerrainRenderer::IsFineGridTrack() const
{
    return windowTrack_ && windowTrack_->terrain.GetMode() != kTerrainTraditional8 ? 1 : 0;
}

// Tests both triangles of every square and keeps the nearest hit. Returns the triangle number, or
// -1 with the outputs untouched.
int COpenGLTerrainRenderer::TriangleWalk(int screenX, int screenY, std::array<int, 3>* point, int* vertex)
{
    EnsureWindowVertices();
    const int n = terrainWindow_.n;
    if (n < 2 || groundVertices_.size() < size_t(n) * size_t(n) || !worldTransform_.set || !windowBuilt_)
        return -1;
    const double f = focalLength_;
    // Screen y grows downwards, so it is flipped. With a focal length of 500, a point 100 right of
    // and 50 above the centre gives (0.2, 0.1, -1).
    const std::array<double, 3> d{(screenX - passScreenX_) / f, (passScreenY_ - screenY) / f, -1.0};
    int best = -1;
    double bestT = std::numeric_limits<double>::infinity();
    std::array<int, 3> bestCorners{};
    std::array<double, 3> bestWeights{};
    for (int i = 0; i + 1 < n; ++i)
        for (int j = 0; j + 1 < n; ++j) {
            const int square = j + (n - 1) * i;
            const int a = j + n * i, b = j + 1 + n * i, c = j + 1 + n * (i + 1), e = j + n * (i + 1);
            // Corners a to c form the shared diagonal. The order must match the other picks and
            // the qx < qy test in FineGridRayPick, or triangle numbers would disagree.
            const std::array<std::array<int, 3>, 2> triangles{{{a, b, c}, {a, c, e}}};
            for (int k = 0; k < 2; ++k) {
                const auto& corners = triangles[size_t(k)];
                double t = 0;
                std::array<double, 3> w{};
                if (!gl::RayHitsTriangle(d, EyeOf(groundVertices_[size_t(corners[0])]),
                                         EyeOf(groundVertices_[size_t(corners[1])]),
                                         EyeOf(groundVertices_[size_t(corners[2])]), t, w))
                    continue;
                // On an equal distance, as along a shared edge, the earlier triangle stays.
                if (t < bestT) {
                    bestT = t;
                    best = 2 * square + k;
                    bestCorners = corners;
                    bestWeights = w;
                }
            }
        }
    if (best < 0)
        return -1;
    double mix[3] = {0, 0, 0};
    int nearest = 0;
    for (size_t k = 0; k < 3; ++k) {
        const Vec3f& p = groundVertices_[size_t(bestCorners[k])].world;
        for (size_t c = 0; c < 3; ++c)
            mix[c] += bestWeights[k] * p[c];
        // The corner with the largest weight stands for the nearest vertex; the first one wins a
        // tie.
        if (bestWeights[k] > bestWeights[size_t(nearest)])
            nearest = int(k);
    }
    // Dividing by 64 gives 64 points per cell, relative to the centre cell. Flooring keeps
    // negative positions in the right step: -10 / 64 becomes -1, not 0.
    if (point)
        *point = {int(std::floor(mix[0] / 64.0)), int(std::floor(mix[1] / 64.0)),
                  int(std::trunc(mix[2] / 64.0))};
    if (vertex)
        *vertex = bestCorners[size_t(nearest)];
    return best;
}

// Picks without the window vertices: the ray is carried from eye space into the terrain grid's own
// units and intersected there.
int COpenGLTerrainRenderer::FineGridRayPick(int screenX, int screenY, std::array<int, 3>* point, int* vertex,
                                            std::array<int, 3>* fraction)
{
    CTrackPOD* track = windowTrack_;
    const int n = terrainWindow_.n;
    if (!track || n < 2 || !worldTransform_.set)
        return -1;
    // The axes as a row-major matrix: eye = M p + t, so p = M^-1 (eye - t).
    std::array<float, 9> m{};
    for (size_t r = 0; r < 3; ++r)
        for (size_t c = 0; c < 3; ++c)
            m[r * 3 + c] = worldTransform_.axes[c * 3 + r];
    std::array<double, 9> inv{};
    if (!gl::Invert3x3(m, inv))
        return -1;
    auto apply = [&inv](double x, double y, double z) {
        return std::array<double, 3>{inv[0] * x + inv[1] * y + inv[2] * z,
                                     inv[3] * x + inv[4] * y + inv[5] * z,
                                     inv[6] * x + inv[7] * y + inv[8] * z};
    };
    const Vec3f& t = worldTransform_.t;
    // The eye is the origin of eye space, so its model position is the inverse applied to -t.
    const std::array<double, 3> eye = apply(-double(t[0]), -double(t[1]), -double(t[2]));
    const double f = focalLength_;
    const std::array<double, 3> dir = apply((screenX - passScreenX_) / f, (passScreenY_ - screenY) / f, -1.0);
    const TerrainRayVector start{double(terrainWindow_.centreX) * kFineCellUnits + 4.0 * eye[0],
                                 double(terrainWindow_.centreZ) * kFineCellUnits + 4.0 * eye[1],
                                 eye[2] * 4.0 / 3.0};
    // Start and direction are scaled alike, so the ray parameter keeps its eye-space meaning and
    // the limit of 8.0 below matches the one in RayHitsTriangle.
    const TerrainRayVector direction{4.0 * dir[0], 4.0 * dir[1], dir[2] * 4.0 / 3.0};
    const int half = (n - 1) >> 1;
    const int startX = terrainWindow_.centreX - half, startZ = terrainWindow_.centreZ - half;
    double hitT = 0;
    int cellX = 0, cellZ = 0;
    // A window of n vertices has n - 1 squares a side, so the last cell is start + n - 2.
    if (!track->terrain.IntersectRay(start, direction, 8.0, startX, startZ, startX + n - 2, startZ + n - 2,
                                     hitT, cellX, cellZ))
        return -1;
    int32_t px = 0, py = 0, pz = 0;
    track->terrain.GetRayPoint(start, direction, hitT, px, py, pz);
    // The shift leaves 64 points per cell, as in TriangleWalk. A height step of 256 fine units is
    // 192 model units, or 3 after division by 64, hence the factor 3. The low eight bits dropped
    // here go to fraction.
    if (point)
        *point = {(px >> 8) - terrainWindow_.centreX * 64, (py >> 8) - terrainWindow_.centreZ * 64,
                  (pz >> 8) * 3};
    if (fraction)
        *fraction = {px & 255, py & 255, pz & 255};
    // A hit right on the window's border may report a cell just past it; clamping keeps the
    // indices within the window.
    const int column = std::clamp(cellX - startX, 0, n - 2);
    const int row = std::clamp(cellZ - startZ, 0, n - 2);
    const int64_t qx = int64_t(px) - int64_t(column + startX) * kFineCellUnits;
    const int64_t qy = int64_t(py) - int64_t(row + startZ) * kFineCellUnits;
    // Past half a cell the next column or row is nearer. With qx = 9000 and qy = 3000 the vertex
    // is one column on in the same row, and the triangle is the first of its square because qx is
    // not below qy.
    if (vertex)
        *vertex = (column + (qx > 8191 ? 1 : 0)) + n * (row + (qy > 8191 ? 1 : 0));
    return 2 * (column + (n - 1) * row) + (qx < qy ? 1 : 0);
}

// Chooses the ray method by terrain mode and checks the hit against the world. On a miss point and
// vertex keep their old values, while fraction is zeroed. The measured time includes any vertex
// build the pick set off.
int COpenGLTerrainRenderer::TimedPick(int screenX, int screenY, std::array<int, 3>* point, int* vertex,
                                      std::array<int, 3>* fraction)
{
    const bool timed = gl::IsPerfReadoutOn();
    const auto started = std::chrono::steady_clock::now();
    // Callers read this flag straight afterwards, so a value from an earlier pick must not remain.
    pickOutside_ = false;
    if (fraction)
        *fraction = {0, 0, 0};
    std::array<int, 3> p{};
    std::array<int, 3> frac{};
    int v = -1;
    int result = IsFineGridTrack() ? FineGridRayPick(screenX, screenY, &p, &v, &frac)
                                   : TriangleWalk(screenX, screenY, &p, &v);
    if (result >= 0) {
        // The last valid point along an axis: 256 cells give 16383. The hit is moved from the
        // centre cell to world points before comparing.
        const int64_t limit = int64_t(windowTrack_ ? windowTrack_->GetWorldCells() : worldCells_) * 64 - 1;
        const int64_t wx = int64_t(terrainWindow_.centreX) * 64 + p[0];
        const int64_t wy = int64_t(terrainWindow_.centreZ) * 64 + p[1];
        if (wx < 0 || wx > limit || wy < 0 || wy > limit) {
            pickOutside_ = true;
            result = -1;
        }
    }
    if (result >= 0) {
        if (point)
            *point = p;
        if (vertex)
            *vertex = v;
        if (fraction)
            *fraction = frac;
    }
    if (timed)
        gl::AddPickTime(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    return result;
}

// Falls back to the projected triangles when the ray misses. There the first match in row order is
// taken, without comparing depths.
int COpenGLTerrainRenderer::PickTerrainTriangle(int screenX, int screenY)
{
    const int hit = TimedPick(screenX, screenY, nullptr, nullptr, nullptr);
    // A hit outside the world must not be replaced by a triangle from the screen search.
    if (hit >= 0 || pickOutside_)
        return hit;
    EnsureWindowVertices();
    const int n = terrainWindow_.n;
    if (n < 2 || !windowBuilt_ || groundVertices_.size() < size_t(n) * size_t(n))
        return -1;
    const double x = screenX, y = screenY;
    for (int i = 0; i + 1 < n; ++i)
        for (int j = 0; j + 1 < n; ++j) {
            const WindowVertex& a = groundVertices_[size_t(j + n * i)];
            const WindowVertex& b = groundVertices_[size_t(j + 1 + n * i)];
            const WindowVertex& c = groundVertices_[size_t(j + 1 + n * (i + 1))];
            const WindowVertex& e = groundVertices_[size_t(j + n * (i + 1))];
            // Unprojected corners hold no usable screen position, so the whole square is left out.
            if (a.projected == 0 || b.projected == 0 || c.projected == 0 || e.projected == 0)
                continue;
            const int square = j + (n - 1) * i;
            if (gl::PointInScreenTriangle(x, y, a.screenX, a.screenY, b.screenX, b.screenY, c.screenX,
                                          c.screenY))
                return 2 * square;
            if (gl::PointInScreenTriangle(x, y, a.screenX, a.screenY, c.screenX, c.screenY, e.screenX,
                                          e.screenY))
                return 2 * square + 1;
        }
    return -1;
}

// Point is written only on success. When the answer comes from the screen search, fraction stays
// at the zeros TimedPick set.
int COpenGLTerrainRenderer::PickTerrainPoint(int screenX, int screenY, std::array<int, 3>& point,
                                             std::array<int, 3>* fraction)
{
    const int hit = TimedPick(screenX, screenY, &point, nullptr, fraction);
    if (hit >= 0 || pickOutside_)
        return hit;
    EnsureWindowVertices();
    const int n = terrainWindow_.n;
    if (n < 2 || !windowBuilt_ || groundVertices_.size() < size_t(n) * size_t(n))
        return -1;
    const double x = screenX, y = screenY;
    // Mixes the corner positions by their screen weights, then converts to the same 64 points per
    // cell. The corners must be in the order in which the weights were computed.
    auto mix = [&point](const WindowVertex* v[3], const std::array<double, 3>& w) {
        for (size_t c = 0; c < 3; ++c)
            point[c] = int(
                std::trunc((w[0] * v[0]->world[c] + w[1] * v[1]->world[c] + w[2] * v[2]->world[c]) / 64.0));
    };
    for (int i = 0; i + 1 < n; ++i)
        for (int j = 0; j + 1 < n; ++j) {
            const WindowVertex& a = groundVertices_[size_t(j + n * i)];
            const WindowVertex& b = groundVertices_[size_t(j + 1 + n * i)];
            const WindowVertex& c = groundVertices_[size_t(j + 1 + n * (i + 1))];
            const WindowVertex& e = groundVertices_[size_t(j + n * (i + 1))];
            if (a.projected == 0 || b.projected == 0 || c.projected == 0 || e.projected == 0)
                continue;
            const int square = j + (n - 1) * i;
            std::array<double, 3> w{};
            if (gl::ScreenBarycentric(x, y, a.screenX, a.screenY, b.screenX, b.screenY, c.screenX, c.screenY,
                                      w)) {
                const WindowVertex* v[3] = {&a, &b, &c};
                mix(v, w);
                return 2 * square;
            }
            if (gl::ScreenBarycentric(x, y, a.screenX, a.screenY, c.screenX, c.screenY, e.screenX, e.screenY,
                                      w)) {
                const WindowVertex* v[3] = {&a, &c, &e};
                mix(v, w);
                return 2 * square + 1;
            }
        }
    return -1;
}

// Returns the vertex nearest the hit, or after a miss the projected vertex closest on screen.
int COpenGLTerrainRenderer::PickNearestVertex(int screenX, int screenY)
{
    int vertex = -1;
    const int hit = TimedPick(screenX, screenY, nullptr, &vertex, nullptr);
    if (hit >= 0)
        return vertex;
    if (pickOutside_)
        return -1;
    EnsureWindowVertices();
    const int n = terrainWindow_.n;
    if (n < 1 || !windowBuilt_ || groundVertices_.size() < size_t(n) * size_t(n))
        return -1;
    int best = -1;
    // This is a squared distance: vertices 256 pixels away or more are ignored, and -1 results if
    // none is closer.
    double bestDistance = 65536.0;
    for (int v = 0; v < n * n; ++v) {
        const WindowVertex& g = groundVertices_[size_t(v)];
        if (g.projected == 0)
            continue;
        const double dx = g.screenX - screenX, dy = g.screenY - screenY;
        const double d2 = dx * dx + dy * dy;
        if (d2 < bestDistance) {
            bestDistance = d2;
            best = v;
        }
    }
    return best;
}
