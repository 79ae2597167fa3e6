/*
 * Projects a square window of terrain vertices and paints its cells into an 8-bit frame as
 * depth-tested triangles, with optional outlines for cells and for cells under water. Render runs
 * Setup, which checks the input, clears the depth buffer and projects the vertices, and then Draw,
 * which fills first and outlines afterwards. Draw relies on the sizes, origin and pointers that
 * Setup stored, so a successful Setup has to come first. Heights, tile words and textures are
 * borrowed, not copied, and must outlive the drawing. The depths stay in place afterwards for
 * IsHiddenByTerrain.
 */
#include "render/TerrainRasterizer.h"

#include "render/TileMesher.h"
#include "track/TrackPOD.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <new>

TerrainRasterSource TerrainRasterSourceFromTrack(const CTrackPOD& track)
{
    TerrainRasterSource source;
    source.heights8 = track.terrain.GetHeights8();
    source.tileMap = track.terrain.GetTileMap();
    source.worldCells = track.terrain.GetCells();
    source.waterLevel = track.GetWaterLevel();
    return source;
}

void CTerrainRasterizer::FreeBuffers()
{
    // Only the buffers are emptied; the stored sizes and pointers stay, so another Setup must come
    // before the next Draw. With depth_ empty, IsHiddenByTerrain answers false.
    terrain_ = {};
    water_ = {};
    depth_ = {};
}

bool CTerrainRasterizer::Render(Frame8 frame, int width, int height, int offsetX, int offsetY,
                                const CMatrixStack* stack, const TerrainRasterSource* source,
                                const CTextureDB* textures, int centreX, int centreZ, int n,
                                const TerrainRasterOptions& options, bool waterOutline)
{
    // The sign tests come first because a negative size cast to size_t would become huge. Frame
    // rows are exactly width bytes apart.
    if (width < 0 || height < 0 || frame.size() < size_t(width) * size_t(height))
        return false;
    if (!Setup(width, height, offsetX, offsetY, stack, source, textures, centreX, centreZ, n, options))
        return false;
    waterOutline_ = waterOutline;
    // Setup has just put far_ at INT32_MAX and usable vertices have a depth of at least 9, so this
    // near limit draws everything in one pass.
    Draw(frame, -100000);
    return true;
}

bool CTerrainRasterizer::Setup(int width, int height, int offsetX, int offsetY, const CMatrixStack* stack,
                               const TerrainRasterSource* source, const CTextureDB* textures, int centreX,
                               int centreZ, int n, const TerrainRasterOptions& options)
{
    if (!stack || !source || !textures || !source->heights8 || !source->tileMap || n <= 1 ||
        source->worldCells < n || width < 0 || height < 0)
        return false;
    const size_t pixels = size_t(width) * size_t(height);
    const size_t vertices = size_t(n) * size_t(n);
    try {
        // Buffers only grow.
        if (depth_.size() < pixels)
            depth_.resize(pixels);
        if (terrain_.size() < vertices) {
            terrain_.resize(vertices);
            water_.resize(vertices);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Only the part used by this window is cleared, since the buffer may be larger from an earlier
    // one. INT32_MAX lets any real depth win the first test.
    std::fill(depth_.begin(), depth_.begin() + std::ptrdiff_t(pixels), kEmptyDepth);
    width_ = width;
    height_ = height;
    n_ = n;
    options_ = options;
    source_ = *source;
    textures_ = textures;
    // Reopens the far limit, so the first Draw after a Setup reaches to the horizon; each later
    // Draw starts where the previous one stopped.
    far_ = INT32_MAX;
    near_ = -100000;

    const int N = source_.worldCells;
    // The window runs from centre - h: n = 65 gives h = 32 and covers -32..32, while n = 64 gives
    // h = 31 and covers -31..32.
    const int h = (n - 1) >> 1;
    // Water in 0.5-ft steps times 48 and heights in 2-ft steps times 192 both give 96 units a
    // foot: water 40 and height 10 each become 1920.
    const int32_t waterZ = int32_t(int64_t(source_.waterLevel) * 48);
    auto project = [&](int32_t x, int32_t y, int32_t z, ProjectedTerrainVertex& v) {
        FixedPoint3 out;
        const int32_t depth = stack->ProjectPoint({x, y, z}, out);
        v = {};
        // There is no clipping against the near plane. A vertex too close or too far off the axis
        // keeps valid = 0, and every triangle or edge that uses it is dropped whole. The limits
        // apply before the screen offset is added.
        if (depth >= 9 && std::abs(out.x) <= 8192 && std::abs(out.y) <= 8192)
            v = {out.x + offsetX, out.y + offsetY, depth, 1};
    };
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            const int cellX = centreX - h + c, cellZ = centreZ - h + r;
            // Vertices beyond the world lie at height 0, so the window is always a full n x n
            // grid.
            int32_t z = 0;
            if (cellX >= 0 && cellX < N && cellZ >= 0 && cellZ < N)
                z = source_.heights8[size_t(cellZ) * size_t(N) + size_t(cellX)] * 192;
            const int32_t x = (c - h) * 4096, y = (r - h) * 4096;
            const size_t at = size_t(r) * size_t(n) + size_t(c);
            project(x, y, z, terrain_[at]);
            project(x, y, waterZ, water_[at]);
        }
    }
    originX_ = centreX - h;
    originZ_ = centreZ - h;
    return true;
}

// A cell whose texture word is read: inside the world and not in its last
// column or row (whose corners would wrap).
bool CTerrainRasterizer::Inside(int cellX, int cellZ) const
{
    // With 256 world cells the last index is 254, so the far corner 255 still exists. The water
    // test in Draw relies on this when it reads all four corner heights.
    const int last = source_.worldCells - 2;
    return cellX >= 0 && cellZ >= 0 && cellX <= last && cellZ <= last;
}

// Successive calls after one Setup must use falling near depths: Draw with 5000 and then with
// -100000 paints the depths above 5000 first and the remainder second, sharing one depth buffer.
void CTerrainRasterizer::Draw(Frame8 frame, int32_t nearDepth)
{
    if (!textures_ || !source_.tileMap || n_ < 2 || frame.size() < size_t(width_) * size_t(height_))
        return;
    near_ = nearDepth;
    // Wire-only drawing never writes depths, so after it IsHiddenByTerrain finds an empty buffer
    // and hides nothing.
    if (!options_.wireOnly)
        for (int i = 0; i < n_ - 1; ++i)
            for (int j = 0; j < n_ - 1; ++j)
                FillCell(frame, i, j);
    // Outlines come after all the fills because DrawEdge compares them with the finished depths of
    // the surface.
    if (options_.wireOnly || options_.filledWireColour != 0) {
        const uint8_t colour = options_.wireOnly ? options_.wireOnlyColour : options_.filledWireColour;
        for (int i = 0; i < n_ - 1; ++i)
            for (int j = 0; j < n_ - 1; ++j)
                OutlineCell(frame, terrain_, i, j, colour);
    }
    if (waterOutline_) {
        const int N = source_.worldCells;
        for (int i = 0; i < n_ - 1; ++i) {
            for (int j = 0; j < n_ - 1; ++j) {
                const int cx = originX_ + j, cz = originZ_ + i;
                if (!Inside(cx, cz))
                    continue;
                bool under = true;
                for (int k = 0; k < 4 && under; ++k) {
                    // k = 0..3 walks the corners (0,0), (1,0), (1,1), (0,1).
                    const int x = cx + (k == 1 || k == 2), z = cz + (k >= 2);
                    // Times 4 turns 2-ft steps into the water's 0.5-ft steps. The test is strict:
                    // height 10 gives 40 and is not under a water level of 40.
                    under = source_.heights8[size_t(z) * size_t(N) + size_t(x)] * 4 < source_.waterLevel;
                }
                if (under)
                    OutlineCell(frame, water_, i, j, kWaterOutlineColour);
            }
        }
    }
    // A depth equal to the near limit is skipped in this pass and accepted in the next, so no
    // depth is drawn twice or lost between passes.
    far_ = nearDepth;
}

void CTerrainRasterizer::FillCell(Frame8 frame, int i, int j)
{
    const int cx = originX_ + j, cz = originZ_ + i;
    const bool inside = Inside(cx, cz);
    const uint16_t word =
        inside ? source_.tileMap[size_t(cz) * size_t(source_.worldCells) + size_t(cx)] : uint16_t(0);
    const ProjectedTerrainVertex* q = &TerrainVertex(j, i);
    const ProjectedTerrainVertex* r = &TerrainVertex(j + 1, i);
    const ProjectedTerrainVertex* s = &TerrainVertex(j + 1, i + 1);
    const ProjectedTerrainVertex* p = &TerrainVertex(j, i + 1);
    // Odd cells, numbered row by row through the window, are split along the diagonal p-r, even
    // ones along q-s.
    if (((j + i * (n_ - 1)) & 1) != 0) {
        const ProjectedTerrainVertex* a[3] = {p, s, r};
        // The ids name the cell corners (q = 0, r = 1, s = 2, p = 3) in the same order as the
        // vertex pointers; a mismatch would twist the texture.
        FillTriangle(frame, a, {3, 2, 1}, word, inside);
        const ProjectedTerrainVertex* b[3] = {r, q, p};
        FillTriangle(frame, b, {1, 0, 3}, word, inside);
    } else {
        const ProjectedTerrainVertex* a[3] = {q, p, s};
        FillTriangle(frame, a, {0, 3, 2}, word, inside);
        const ProjectedTerrainVertex* b[3] = {s, r, q};
        FillTriangle(frame, b, {2, 1, 0}, word, inside);
    }
}

namespace {

int64_t FloorDiv(int64_t a, int64_t b)
{
    // C++ division truncates toward zero, so a negative inexact quotient is lowered by one: -7 / 2
    // gives -3 and becomes -4.
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

int64_t CeilDiv(int64_t a, int64_t b)
{
    return -FloorDiv(-a, b);
}

// Narrows [lo, hi] to the x where k * x + c >= 0.
void KeepNonNegative(int64_t k, int64_t c, int64_t& lo, int64_t& hi)
{
    // For k = 3, c = -7 the bound x >= 7/3 raises lo to 3; for k = -3, c = 7 it lowers hi to 2.
    // With k = 0 the sign of c decides alone, and a negative one empties the span.
    if (k > 0)
        lo = std::max(lo, CeilDiv(-c, k));
    else if (k < 0)
        hi = std::min(hi, FloorDiv(c, -k));
    else if (c < 0)
        hi = lo - 1;
}

} // namespace

void CTerrainRasterizer::FillTriangle(Frame8 frame, const ProjectedTerrainVertex* v[3], std::array<int, 3> ids,
                                      uint16_t word, bool inside)
{
    const ProjectedTerrainVertex& a = *v[0];
    const ProjectedTerrainVertex& b = *v[1];
    const ProjectedTerrainVertex& c = *v[2];
    if (!a.valid || !b.valid || !c.valid)
        return;
    // The low 12 bits of the word are the texture index. A cell outside the world, an unknown
    // index or an entry that is not usable 8-bit data falls back to the flat colour.
    const TextureDBEntry* tex = inside ? textures_->Get(word & 0xFFF) : nullptr;
    if (tex && (tex->width == 0 || tex->height == 0 || tex->bitsPerPixel != 8 ||
                tex->pixels.size() < size_t(tex->width) * tex->height))
        tex = nullptr;
    const int x0 = std::max(std::min({a.screenX, b.screenX, c.screenX}), 0);
    const int x1 = std::min(std::max({a.screenX, b.screenX, c.screenX}), width_ - 1);
    const int y0 = std::max(std::min({a.screenY, b.screenY, c.screenY}), 0);
    const int y1 = std::min(std::max({a.screenY, b.screenY, c.screenY}), height_ - 1);
    if (x0 > x1 || y0 > y1)
        return;
    // ids is this method's own copy, so the rewriting done by MapTileUVCorners does not reach the
    // caller. The results are in texels.
    std::array<float, 3> s, t;
    MapTileUVCorners(ids, word, s, t, tex ? tex->width : 64);

    // Numerators of the weights are exact integers; only the division rounds.
    const int64_t ka = int64_t(b.screenY) - c.screenY, la = int64_t(c.screenX) - b.screenX;
    const int64_t kb = int64_t(c.screenY) - a.screenY, lb = int64_t(a.screenX) - c.screenX;
    const int64_t area = ka * (int64_t(a.screenX) - c.screenX) + (int64_t(a.screenY) - c.screenY) * la;
    // A triangle seen edge-on covers nothing, and its zero area would be a divisor below.
    if (area == 0)
        return;
    const double areaD = double(area);
    // Multiplying by the sign makes the inside of either winding non-negative, so triangles facing
    // both ways are drawn.
    const int64_t sign = area > 0 ? 1 : -1;
    const double da = a.depth, db = b.depth, dc = c.depth;
    const double sa = s[0], sb = s[1], sc = s[2], ta = t[0], tb = t[1], tc = t[2];
    const int texW = tex ? tex->width : 0, texH = tex ? tex->height : 0;
    const uint8_t* texels = tex ? tex->pixels.data() : nullptr;
    const uint8_t flat = options_.untexturedColour;

    for (int y = y0; y <= y1; ++y) {
        const int64_t dy = int64_t(y) - c.screenY;
        // numA(x) = ka (x - cx) + la dy, numB(x) = kb (x - cx) + lb dy, numC = area - numA - numB.
        const int64_t ca = la * dy - ka * c.screenX;
        const int64_t cb = lb * dy - kb * c.screenX;
        // Each row starts as the clipped bounding box and is cut by the three weight conditions in
        // exact integers, which leaves just the pixels inside the triangle.
        int64_t lo = x0, hi = x1;
        KeepNonNegative(sign * ka, sign * ca, lo, hi);
        KeepNonNegative(sign * kb, sign * cb, lo, hi);
        KeepNonNegative(-sign * (ka + kb), sign * (area - ca - cb), lo, hi);
        uint8_t* row = frame.data() + size_t(y) * size_t(width_);
        int32_t* zrow = depth_.data() + size_t(y) * size_t(width_);
        for (int64_t x = lo; x <= hi; ++x) {
            const int64_t dx = x - c.screenX;
            const double wa = double(ka * dx + la * dy) / areaD;
            const double wb = double(kb * dx + lb * dy) / areaD;
            const double wc = 1.0 - wa - wb;
            // wc comes from rounded subtractions, so a pixel on the edge may still fall slightly
            // below zero here.
            if (wa < 0 || wb < 0 || wc < 0)
                continue;
            const double dd = wa * da + wb * db + wc * dc;
            const int32_t depth = int32_t(dd);
            // Equal depths do not overwrite, so on an edge shared by two triangles the first one
            // drawn keeps the pixel.
            if (!(near_ < depth && depth <= far_) || depth >= zrow[x])
                continue;
            if (texels) {
                // The corner table reaches texel 62 or 253, so a narrower texture needs the clamp:
                // in one 32 wide, column 62 becomes 31.
                const int col = std::clamp(int(wa * sa + wb * sb + wc * sc), 0, texW - 1);
                const int line = std::clamp(int(wa * ta + wb * tb + wc * tc), 0, texH - 1);
                row[x] = texels[size_t(line) * size_t(texW) + size_t(col)];
            } else {
                row[x] = flat;
            }
            zrow[x] = depth;
        }
    }
}

// Takes either terrain_ or water_, which share the same row layout of n_ vertices.
void CTerrainRasterizer::OutlineCell(Frame8 frame, const std::vector<ProjectedTerrainVertex>& verts, int i, int j,
                                     uint8_t colour)
{
    auto at = [&](int c, int r) -> const ProjectedTerrainVertex& { return verts[size_t(r) * size_t(n_) + size_t(c)]; };
    const ProjectedTerrainVertex& q = at(j, i);
    const ProjectedTerrainVertex& r = at(j + 1, i);
    const ProjectedTerrainVertex& s = at(j + 1, i + 1);
    const ProjectedTerrainVertex& p = at(j, i + 1);
    DrawEdge(frame, q, r, colour);
    DrawEdge(frame, r, s, colour);
    DrawEdge(frame, s, p, colour);
    DrawEdge(frame, p, q, colour);
}

void CTerrainRasterizer::DrawEdge(Frame8 frame, const ProjectedTerrainVertex& a, const ProjectedTerrainVertex& b,
                                  uint8_t colour)
{
    if (!a.valid || !b.valid)
        return;
    // The middle depth decides for the whole edge, so an edge is never cut at a pass limit.
    const int32_t mid = int32_t((int64_t(a.depth) + b.depth) >> 1);
    if (!(near_ < mid && mid <= far_))
        return;
    const int dx = std::abs(b.screenX - a.screenX), dy = std::abs(b.screenY - a.screenY);
    const int sx = b.screenX >= a.screenX ? 1 : -1, sy = b.screenY >= a.screenY ? 1 : -1;
    // Integer line stepping with both ends included: from (0,0) to (4,2) it visits (0,0), (1,0),
    // (2,1), (3,1), (4,2).
    const int m = std::max(dx, dy);
    int x = a.screenX, y = a.screenY;
    int err = dx - dy;
    for (int k = 0; k <= m; ++k) {
        if (x >= 0 && x < width_ && y >= 0 && y < height_) {
            const size_t at = size_t(y) * size_t(width_) + size_t(x);
            if (options_.wireOnly) {
                frame[at] = colour;
            } else {
                // A line of one pixel has m = 0 and must not divide by it.
                const int64_t depth = m == 0 ? a.depth : a.depth + (int64_t(b.depth) - a.depth) * k / m;
                // The 2 units of slack stop an edge from vanishing in its own surface through
                // rounding: over a stored 1000, depth 1002 shows and 1003 does not. The 64-bit sum
                // keeps an empty pixel from overflowing.
                if (int64_t(depth_[at]) + 2 >= depth)
                    frame[at] = colour;
            }
        }
        const int e2 = 2 * err;
        if (e2 > -dy) {
            err -= dy;
            x += sx;
        }
        if (e2 < dx) {
            err += dx;
            y += sy;
        }
    }
}

bool CTerrainRasterizer::IsHiddenByTerrain(int x, int y, int32_t depth, int radius) const
{
    if (depth_.empty() || width_ == 0 || height_ == 0)
        return false;
    // The point and four neighbours at the given radius are sampled; one visible on-screen sample
    // is enough to make the whole thing visible.
    const int samples[5][2] = {{x, y}, {x - radius, y}, {x + radius, y}, {x, y - radius}, {x, y + radius}};
    bool anyInside = false;
    for (const auto& p : samples) {
        if (p[0] < 0 || p[0] >= width_ || p[1] < 0 || p[1] >= height_)
            continue;
        anyInside = true;
        const int32_t stored = DepthAt(p[0], p[1]);
        // Terrain must be nearer by more than 16: for depth 1000, a stored 983 hides the sample
        // and 984 does not.
        if (stored == kEmptyDepth || int64_t(stored) + 16 >= depth)
            return false;
    }
    // With every sample off the screen nothing was tested, and the answer is not hidden.
    return anyInside;
}
