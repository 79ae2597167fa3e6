// The fog volumes of the frame in the 3-D view: translucent slice stacks
// through each volume's density grid, the core and extent outlines in the
// volume's own frame and the outline prism in the world.

#include "gl/GLFogVolumes.h"

#include "gl/GLCall.h"
#include "gl/OpenGLTerrainRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace {

// Level bands: chosen below 0.72 / from 0.86; kept inside the wider band.
constexpr std::array<double, 3> kLevelCosine{0.65, 0.79, 0.93};
// Neighbouring bands overlap, which is what stops flicker at a threshold: a ratio of 0.74 keeps a
// cached level 0 (below 0.75) as well as a cached level 1 (from 0.69). Each band takes in its
// lower end and leaves out its upper one. The outermost ends lie beyond any ratio of one component
// to the whole length, so they never end a level.
constexpr std::array<std::array<double, 2>, 3> kKeepBand{{{-1.0, 0.75}, {0.69, 0.89}, {0.83, 2.03}}};
// A quad is left out of the slice list when all four corner alphas are below this.
constexpr double kEmptyAlpha = 0.0005;

using Mat3 = std::array<std::array<double, 3>, 3>; // [row][column]

// The rotation and translation of modelview x local frame.
void LocalFrame(const GLTransform& mv, const FogVolume& r, Mat3& rot, std::array<double, 3>& t)
{
    // The nine axis values are stored column by column, so row 2 of column 1 is element 5.
    auto a = [&](int row, int col) { return double(mv.axes[std::size_t(col * 3 + row)]); };
    const double u0 = r.axes[0], u1 = r.axes[1], v0 = r.axes[2], v1 = r.axes[3];
    const double vs = r.verticalScale;
    for (int i = 0; i < 3; ++i) {
        // Local x and z run along the record's two ground axes and local y runs along the world's
        // third axis. Only y is stretched, by the vertical scale.
        rot[std::size_t(i)][0] = u0 * a(i, 0) + u1 * a(i, 1);
        rot[std::size_t(i)][1] = vs * a(i, 2);
        rot[std::size_t(i)][2] = v0 * a(i, 0) + v1 * a(i, 1);
        // The local origin is the record's centre at its bottom height. The bottom is a world
        // height, so the vertical scale is not applied to it.
        t[std::size_t(i)] = double(r.centreX) * a(i, 0) + double(r.centreZ) * a(i, 1) +
                            double(r.bottom) * a(i, 2) + double(mv.t[std::size_t(i)]);
    }
}

// Inverts by cofactors over the determinant. On false the output matrix is left as it was.
bool Invert(const Mat3& m, Mat3& inv)
{
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    // Written as a negated comparison so that a NaN determinant is refused too.
    if (!(std::abs(det) > 1e-30))
        return false;
    const double k = 1.0 / det;
    inv[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) * k;
    inv[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * k;
    inv[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * k;
    inv[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) * k;
    inv[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * k;
    inv[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * k;
    inv[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) * k;
    inv[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * k;
    inv[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * k;
    return true;
}

const std::vector<double>& AxisCoordinates(const FogDensityGrid& g, int axis)
{
    return axis == 0 ? g.xs : axis == 1 ? g.ys : g.zs;
}

std::array<int, 3> AxisCounts(const FogDensityGrid& g)
{
    return {g.nx, g.ny, g.nz};
}

// x runs fastest, then y, then z. With nx 4 and ny 3, sample (1, 2, 1) is (1 * 3 + 2) * 4 + 1 =
// 21.
std::size_t SampleIndex(const FogDensityGrid& g, const std::array<int, 3>& i)
{
    return (std::size_t(i[2]) * std::size_t(g.ny) + std::size_t(i[1])) * std::size_t(g.nx) +
           std::size_t(i[0]);
}

// Two planes per axis are the least that can form a cell, and the size checks keep every
// SampleIndex within the sample array. Both slice functions test this before they index anything.
bool GridUsable(const FogDensityGrid& g)
{
    return g.nx >= 2 && g.ny >= 2 && g.nz >= 2 && g.xs.size() == std::size_t(g.nx) &&
           g.ys.size() == std::size_t(g.ny) && g.zs.size() == std::size_t(g.nz) &&
           g.samples.size() == std::size_t(g.nx) * std::size_t(g.ny) * std::size_t(g.nz);
}

// The points are (x, z) pairs, drawn at one local height. The count must not exceed the array's
// size; zero gives an empty loop.
void OutlineLoop(const std::array<std::array<double, 2>, kFogOutlineRoundPoints>& points, int count, double y)
{
    gl::CountedBegin(gl::kLineLoop);
    for (int i = 0; i < count; ++i)
        gl::CountedVertex(float(points[std::size_t(i)][0]), float(y), float(points[std::size_t(i)][1]));
    Gl(&gl::FunctionTable::end);
}

} // namespace

// Entries are held by pointer so that their addresses stay put when the vector grows, which the
// key index in DrawFogVolumes relies on.
std::vector<std::unique_ptr<FogMeshEntry>>& FogMeshCache()
{
    static std::vector<std::unique_ptr<FogMeshEntry>> cache;
    return cache;
}

void FreeFogMeshCache()
{
    FogMeshCache().clear();
}

uint32_t HashFogShape(const std::array<float, 13>& shape)
{
    // Hashes the bit patterns rather than the values, so 0.0 and -0.0 count as different shapes;
    // the cost is only a rebuild.
    std::array<uint8_t, sizeof shape> bytes{};
    std::memcpy(bytes.data(), shape.data(), sizeof shape);
    uint32_t h = 0x811C9DC5u;
    for (uint8_t b : bytes) {
        // The xor comes before the multiplication, as FNV-1a requires, and the product wraps at 32
        // bits.
        h ^= b;
        h *= 16777619u;
    }
    return h;
}

// The ratio is the largest component of the view direction over its length: near 1 looks straight
// along the slicing axis, and the lowest possible value is about 0.577, on the diagonal.
int ChooseFogLevel(double ratio)
{
    return ratio < 0.72 ? 0 : ratio < 0.86 ? 1 : 2;
}

double FogLevelCosine(int level)
{
    return kLevelCosine[std::size_t(std::clamp(level, 0, 2))];
}

// With level 0 cached, a ratio of 0.74 would choose level 1 but keeps 0; at 0.76 it moves to 1,
// and falling back to 0.70 then keeps 1. The range test on the cached level also shuts out the -1
// of an entry without a list before it can index the bands.
int ChooseFogLevelKept(double ratio, int axis, int cachedAxis, int cachedLevel)
{
    const int level = ChooseFogLevel(ratio);
    if (axis == cachedAxis && cachedLevel >= 0 && cachedLevel <= 2 && cachedLevel != level) {
        const auto& band = kKeepBand[std::size_t(cachedLevel)];
        if (ratio >= band[0] && ratio < band[1])
            return cachedLevel;
    }
    return level;
}

// Both outputs are zero on failure. The direction is not normalised, because scaling in the frame
// changes its length; callers must divide by the length themselves.
bool ComputeFogLocalView(const GLTransform& modelview, const FogVolume& record, std::array<double, 3>& camera,
                         std::array<double, 3>& direction)
{
    camera = {};
    direction = {};
    Mat3 rot{}, inv{};
    std::array<double, 3> t{};
    LocalFrame(modelview, record, rot, t);
    if (!Invert(rot, inv))
        return false;
    for (std::size_t i = 0; i < 3; ++i) {
        // The eye is the origin of eye space, so its local position c solves rot * c + t = 0.
        camera[i] = -(inv[i][0] * t[0] + inv[i][1] * t[1] + inv[i][2] * t[2]);
        // The camera looks down negative z in eye space, hence the negated third column of the
        // inverse.
        direction[i] = -inv[i][2];
    }
    return true;
}

// Built by the same LocalFrame as the local view, so the slicing axis chosen from that view fits
// the geometry drawn under this matrix. Narrowing to float happens only after the products are
// formed in double.
std::array<float, 16> FogLocalFrameMatrix(const GLTransform& modelview, const FogVolume& record)
{
    Mat3 rot{};
    std::array<double, 3> t{};
    LocalFrame(modelview, record, rot, t);
    std::array<float, 16> m{};
    for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t i = 0; i < 3; ++i)
            m[c * 4 + i] = float(rot[i][c]);
    for (std::size_t i = 0; i < 3; ++i)
        m[12 + i] = float(t[i]);
    m[15] = 1;
    return m;
}

std::vector<float> FogSliceAlphas(const FogDensityModel& model, const FogDensityGrid& grid, int axis,
                                  double cosine)
{
    std::vector<float> alphas(grid.samples.size(), 0.0f);
    // An unusable request returns zeros in the sample array's length. The negated test also
    // refuses a NaN cosine, and it protects the division below.
    if (!GridUsable(grid) || axis < 0 || axis > 2 || !(cosine > 0))
        return alphas;
    const std::array<int, 3> n = AxisCounts(grid);
    // a is the slicing axis; b and d are the other two in ascending order. BuildFogSliceList makes
    // the same choice.
    const int a = axis, b = axis == 0 ? 1 : 0, d = axis == 2 ? 1 : 2;
    const std::vector<double>& coord = AxisCoordinates(grid, a);
    const int na = n[std::size_t(a)];
    std::vector<double> thickness(static_cast<std::size_t>(na), 0.0);
    for (int i = 0; i < na; ++i) {
        // Each slice stands for half the gap to either neighbour, and an end slice has only one
        // gap. Coordinates 0, 2, 6 give thicknesses 1, 3, 2, which add up to the full span of 6.
        const double lo = coord[std::size_t(std::max(i - 1, 0))];
        const double hi = coord[std::size_t(std::min(i + 1, na - 1))];
        thickness[std::size_t(i)] = (hi - lo) / 2;
    }
    const double target = OpacityToOpticalDepth(model.opacityCap);
    std::vector<double> depth(static_cast<std::size_t>(na));
    for (int ib = 0; ib < n[std::size_t(b)]; ++ib)
        for (int id = 0; id < n[std::size_t(d)]; ++id) {
            std::array<int, 3> at{};
            at[std::size_t(b)] = ib;
            at[std::size_t(d)] = id;
            double sum = 0;
            for (int i = 0; i < na; ++i) {
                at[std::size_t(a)] = i;
                // A ray slanting across the slab travels thickness / cosine through it, so coarser
                // angles get denser slices.
                depth[std::size_t(i)] =
                    double(grid.samples[SampleIndex(grid, at)]) * thickness[std::size_t(i)] / cosine;
                sum += depth[std::size_t(i)];
            }
            // Scales the whole column by one factor, which keeps its density profile while meeting
            // the cap. A target depth of 2 with a sum of 4 halves every depth.
            const double k = sum > target ? target / sum : 1.0;
            for (int i = 0; i < na; ++i) {
                at[std::size_t(a)] = i;
                // Blending multiplies the transmittances of the slices, so their depths add: a
                // fully capped column ends at 1 - exp(-target).
                alphas[SampleIndex(grid, at)] = float(1.0 - std::exp(-(depth[std::size_t(i)] * k)));
            }
        }
    return alphas;
}

FogDrawOrder OrderFogVolumes(const GLTransform& modelview, std::span<const FogVolume> records, bool drawAll)
{
    FogDrawOrder order;
    std::vector<FogDrawOrder::Work> work(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        FogDrawOrder::Work& w = work[i];
        w.record = int(i);
        w.viewValid = ComputeFogLocalView(modelview, records[i], w.camera, w.direction);
        // Distance is measured in the local ground plane; the camera's height above the volume
        // does not count. A singular frame gets 0, so it sorts as nearest.
        w.distance = w.viewValid ? std::sqrt(w.camera[0] * w.camera[0] + w.camera[2] * w.camera[2]) : 0.0;
        if (!std::isfinite(w.distance)) {
            // A frame of unusable numbers sorts and draws like a singular one.
            w.viewValid = false;
            w.distance = 0;
        }
    }
    // Farthest first; among equal distances the later record first.
    std::sort(work.begin(), work.end(), [](const FogDrawOrder::Work& l, const FogDrawOrder::Work& r) {
        return l.distance > r.distance || (l.distance == r.distance && l.record > r.record);
    });
    std::size_t first = 0;
    if (!drawAll && work.size() > std::size_t(kFogNearestDrawn)) {
        // The nearest volumes are at the end of the sorted list. With 20 records and a limit of
        // 16, the first 4 are only kept and the other 16 are drawn.
        first = work.size() - std::size_t(kFogNearestDrawn);
        for (std::size_t i = 0; i < first; ++i)
            order.keptOnly.push_back(work[i].record);
    }
    order.drawn.assign(work.begin() + std::ptrdiff_t(first), work.end());
    return order;
}

void COpenGLTerrainRenderer::BuildFogSliceList(FogMeshEntry& entry, int axis, int sign, double cosine)
{
    // Cleared first, so any early return leaves the entry marked as having nothing to draw.
    entry.compiled = 0;
    const FogDensityGrid& grid = entry.grid;
    if (!GridUsable(grid) || axis < 0 || axis > 2)
        return;
    const std::vector<float> alphas = FogSliceAlphas(entry.model, grid, axis, cosine);
    // The list name is reused when an entry is compiled again; a new one is requested only if
    // there is none.
    if (entry.list == 0)
        entry.list = GenList();
    if (entry.list == 0)
        return;
    const std::array<int, 3> n = AxisCounts(grid);
    const int a = axis, b = axis == 0 ? 1 : 0, d = axis == 2 ? 1 : 2;
    const int na = n[std::size_t(a)], nb = n[std::size_t(b)], nd = n[std::size_t(d)];
    const float r = entry.colour[0], g = entry.colour[1], bl = entry.colour[2];
    const double hw = entry.model.halfWidth, hl = entry.model.halfLength;
    gl::CountedNewList(entry.list, gl::kCompile);
    gl::CountedBegin(gl::kQuads);
    for (int step = 0; step < na; ++step) {
        // Sign 1 means looking towards rising coordinates, so the highest slice is farthest and
        // must come first for blending. With five slices the order is then 4, 3, 2, 1, 0.
        const int slice = sign ? na - 1 - step : step;
        for (int ib = 0; ib + 1 < nb; ++ib)
            for (int id = 0; id + 1 < nd; ++id) {
                std::array<std::array<int, 3>, 4> corners{};
                // The offsets walk round the cell's edge; any other order would cross the quad
                // over itself.
                const std::array<std::array<int, 2>, 4> offsets{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
                std::array<float, 4> alpha{};
                float largest = 0;
                for (std::size_t c = 0; c < 4; ++c) {
                    corners[c][std::size_t(a)] = slice;
                    corners[c][std::size_t(b)] = ib + offsets[c][0];
                    corners[c][std::size_t(d)] = id + offsets[c][1];
                    alpha[c] = std::max(alphas[SampleIndex(grid, corners[c])], 0.0f);
                    largest = std::max(largest, alpha[c]);
                }
                if (largest < kEmptyAlpha)
                    continue;
                for (std::size_t c = 0; c < 4; ++c) {
                    Gl(&gl::FunctionTable::color4f, r, g, bl, alpha[c]);
                    // Subtracting the half sizes moves x and z into the local frame, whose origin
                    // is at the volume's centre. Height starts at the bottom there, so y is used
                    // as stored.
                    gl::CountedVertex(float(grid.xs[std::size_t(corners[c][0])] - hw),
                                      float(grid.ys[std::size_t(corners[c][1])]),
                                      float(grid.zs[std::size_t(corners[c][2])] - hl));
                }
            }
    }
    Gl(&gl::FunctionTable::end);
    gl::CountedEndList();
    entry.compiled = 1;
}

// Runs as mark and sweep over the cache: every entry is unmarked, the frame's volumes mark theirs,
// and the unmarked ones are deleted at the end. The early return comes before any of this, so a
// call without records leaves the cache as it is.
void COpenGLTerrainRenderer::DrawFogVolumes(std::span<const FogVolume> records, int drawAll)
{
    if (records.empty() || !worldTransform_.set)
        return;
    const GLTransform saved = model_;
    model_ = worldTransform_;
    SetPerspective(centreX_, centreY_);
    LoadModelMatrix();
    Gl(&gl::FunctionTable::pushAttrib, gl::kColorBufferBit | gl::kEnableBit | gl::kDepthBufferBit |
                                           gl::kPolygonBit | gl::kLineBit | gl::kCurrentBit);
    Gl(&gl::FunctionTable::disable, gl::kTexture2D);
    Gl(&gl::FunctionTable::disable, gl::kLighting);
    Gl(&gl::FunctionTable::disable, gl::kCullFace);
    Gl(&gl::FunctionTable::enable, gl::kDepthTest);
    // Terrain in front still hides the fog through the depth test, but the slices must not write
    // depth or they would hide one another.
    Gl(&gl::FunctionTable::depthMask, false);
    Gl(&gl::FunctionTable::enable, gl::kBlend);
    Gl(&gl::FunctionTable::blendFunc, gl::kSrcAlpha, gl::kOneMinusSrcAlpha);

    auto& cache = FogMeshCache();
    std::unordered_map<int32_t, FogMeshEntry*> byKey;
    byKey.reserve(cache.size());
    for (const auto& e : cache) {
        e->used = 0;
        byKey[e->key] = e.get();
    }
    const FogDrawOrder order = OrderFogVolumes(model_, records, drawAll != 0);
    // Volumes too far to be drawn still mark their meshes, so that coming back into the nearest
    // set needs no new sampling.
    for (int r : order.keptOnly) {
        const auto found = byKey.find(records[std::size_t(r)].key);
        if (found != byKey.end())
            found->second->used = 1;
    }

    for (const FogDrawOrder::Work& work : order.drawn) {
        const FogVolume& rec = records[std::size_t(work.record)];
        // Skipped before its entry is marked, so a record without a real polygon also loses its
        // cached mesh.
        if (rec.outlineCount <= 2)
            continue;
        const int outline = std::min(rec.outlineCount, FogVolume::kMaxOutline);
        const uint32_t hash = HashFogShape(rec.shape);
        FogMeshEntry* entry = nullptr;
        if (const auto found = byKey.find(rec.key); found != byKey.end())
            entry = found->second;
        if (entry && entry->shapeHash != hash) {
            // A new shape: the old grid and list go, a new entry takes the key.
            DeleteList(entry->list);
            *entry = FogMeshEntry{};
        } else if (!entry) {
            cache.push_back(std::make_unique<FogMeshEntry>());
            entry = cache.back().get();
            byKey[rec.key] = entry;
        } else {
            entry->used = 1;
        }
        // Still zero only for a new or just reset entry, so sampling and outlines are done once
        // per shape. A second record with the same key and shape shares the entry.
        if (!entry->used) {
            entry->key = rec.key;
            entry->shapeHash = hash;
            entry->model = BuildFogDensityModel(rec.shape, 0.0);
            // A failed grid is remembered and not tried again for this shape; the outlines are
            // still drawn.
            entry->gridFailed = SampleFogDensityGrid(entry->model, kFogMeshSampleBudget, entry->grid) ? 0 : 1;
            entry->coreCount = FogVolumeOutline(entry->model, entry->model.softSides, entry->core);
            entry->extentCount = FogVolumeOutline(entry->model, 0.0, entry->extent);
            entry->used = 1;
        }
        FogMeshEntry& e = *entry;

        Gl(&gl::FunctionTable::pushMatrix);
        const std::array<float, 16> local = FogLocalFrameMatrix(model_, rec);
        Gl(&gl::FunctionTable::loadMatrixf, static_cast<const float*>(local.data()));

        const std::array<double, 3>& dir = work.direction;
        const double length = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
        if (!e.gridFailed && work.viewValid && length > 1e-30) {
            int axis = 0;
            double best = std::abs(dir[0]);
            // Picks the axis most nearly along the view, so the slices face the camera as far as
            // possible. The strict comparison lets the lower axis win a tie.
            if (std::abs(dir[1]) > best) {
                axis = 1;
                best = std::abs(dir[1]);
            }
            if (std::abs(dir[2]) > best) {
                axis = 2;
                best = std::abs(dir[2]);
            }
            const int sign = dir[std::size_t(axis)] > 0 ? 1 : 0;
            // A direction of (0.6, 0, 0.8) gives axis 2 and a ratio of 0.8, which is level 1
            // unless a cached level's band still holds it.
            const int level = ChooseFogLevelKept(best / length, axis, e.axis, e.level);
            const double weather = rec.weatherFactor;
            // The floor of 0.05 keeps the fog from turning fully black, and a NaN factor falls to
            // it as well.
            const float scale = float(weather >= 0.05 ? weather : 0.05);
            const std::array<float, 3> colour{rec.red * scale, rec.green * scale, rec.blue * scale};
            // Colour and alpha are baked into the list, so a change in either needs a new compile.
            // isList also catches a name the context no longer knows.
            const bool current = e.compiled && e.list != 0 && Gl(&gl::FunctionTable::isList, e.list) &&
                                 e.axis == axis && e.sign == sign && e.level == level && e.colour == colour;
            if (!current) {
                e.axis = axis;
                e.sign = sign;
                e.level = level;
                e.colour = colour;
                BuildFogSliceList(e, axis, sign, FogLevelCosine(level));
            }
            if (e.compiled && e.list != 0) {
                gl::CountedCallList(e.list);
                gl::ResyncBindCache();
            }
        }

        Gl(&gl::FunctionTable::lineWidth, 1.0f);
        Gl(&gl::FunctionTable::color4f, rec.red * 0.4f + 0.6f, rec.green * 0.4f + 0.6f,
           rec.blue * 0.4f + 0.6f, 0.85f);
        OutlineLoop(e.core, e.coreCount, 0.0);
        OutlineLoop(e.core, e.coreCount, e.model.height);
        // The first test guards the division. With thinning 0.01 the dashed loop is at height 100,
        // so a volume 150 high gets it and one 80 high does not.
        if (e.model.thinning > 0 && e.model.height > 1.0 / e.model.thinning) {
            // The alternating pattern with factor 3 draws three pixels and skips three.
            Gl(&gl::FunctionTable::lineStipple, 3, uint16_t(0xAAAA));
            Gl(&gl::FunctionTable::enable, gl::kLineStipple);
            OutlineLoop(e.extent, e.extentCount, 1.0 / e.model.thinning);
            Gl(&gl::FunctionTable::disable, gl::kLineStipple);
        }
        // Back to the world matrix, because the prism's points are world coordinates.
        Gl(&gl::FunctionTable::popMatrix);

        // The outline prism in the world.
        Gl(&gl::FunctionTable::lineWidth, 1.0f);
        Gl(&gl::FunctionTable::color4f, rec.red, rec.green, rec.blue, 0.7f);
        for (float height : {rec.bottom, rec.top}) {
            gl::CountedBegin(gl::kLineLoop);
            for (int i = 0; i < outline; ++i)
                gl::CountedVertex(rec.outline[std::size_t(i)][0], rec.outline[std::size_t(i)][1], height);
            Gl(&gl::FunctionTable::end);
        }
        const int every = outline > 4 ? outline / 8 : 1;
        gl::CountedBegin(gl::kLines);
        for (int i = 0; i < outline; i += every) {
            gl::CountedVertex(rec.outline[std::size_t(i)][0], rec.outline[std::size_t(i)][1], rec.bottom);
            gl::CountedVertex(rec.outline[std::size_t(i)][0], rec.outline[std::size_t(i)][1], rec.top);
        }
        Gl(&gl::FunctionTable::end);
    }

    // Meshes of volumes no longer in the frame go, with their lists.
    std::erase_if(cache, [this](const std::unique_ptr<FogMeshEntry>& e) {
        if (e->used)
            return false;
        DeleteList(e->list);
        return true;
    });
    Gl(&gl::FunctionTable::popAttrib);
    gl::ResyncBindCache();
    model_ = saved;
}
