/*
 * Does the arithmetic behind drawing trees and grass, without calling a renderer. Plant records
 * are gathered into buckets by cell, the buckets get bounding spheres for the frustum test, and
 * they are sorted into chunks of four by four cells. Distance tests on whole chunks settle the
 * clear cases, and a fixed dither per plant settles the rest, choosing near or far models and
 * thinning grass. Distances are horizontal, taken at right angles to the up axis, and compared as
 * squares where possible. The only lasting state is a pair of rotation tables filled on first use.
 */
#include "vegetation/VegetationDraw.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr double kTwoPi = 6.283185307179586;

double Dot(const PlantPoint& a, const PlantPoint& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

std::array<float, kPlantAngleSteps> MakeTable(bool sine)
{
    std::array<float, kPlantAngleSteps> t{};
    for (int i = 0; i < kPlantAngleSteps; ++i) {
        const double a = i * kTwoPi / kPlantAngleSteps;
        t[size_t(i)] = float(sine ? std::sin(a) : std::cos(a));
    }
    return t;
}

PlantPoint Centroid(const std::array<PlantPoint, 8>& corners)
{
    PlantPoint c{};
    for (const PlantPoint& p : corners)
        for (size_t i = 0; i < 3; ++i)
            c[i] += p[i] / 8.0;
    return c;
}

} // namespace

// One FNV-1a round for each byte, lowest first. Taking bytes by shifting makes the hash the same
// on machines of either byte order.
uint32_t FnvMixWord(uint32_t hash, uint32_t word)
{
    for (int i = 0; i < 4; ++i) {
        hash ^= (word >> (8 * i)) & 0xFFu;
        hash *= 16777619u;
    }
    return hash;
}

// The axes are stored one after another: the first three numbers are where world x points in eye
// space, the next three y, the last three height. origin is added after the turn, so it is the
// world origin as seen from the eye.
PlantPoint PlantFrustum::ToEye(const PlantPoint& p) const
{
    PlantPoint out{};
    for (size_t i = 0; i < 3; ++i)
        out[i] = axes[i] * p[0] + axes[3 + i] * p[1] + axes[6 + i] * p[2] + origin[i];
    return out;
}

PlantFrustum BuildPlantFrustum(const PlantAxes& axes, const PlantPoint& origin, int width, int height,
                               double centreX, double centreY, double focal)
{
    PlantFrustum f;
    f.origin = origin;
    f.axes = axes;
    f.scale = std::sqrt(axes[0] * axes[0] + axes[1] * axes[1] + axes[2] * axes[2]);
    f.nearDistance = 8.0;
    // Keeps the divisions below from dividing by zero or mirroring the view.
    if (focal <= 0.0)
        focal = 1.0;
    // Widens the view by 15 percent on each side, so plants just off screen are kept. With width
    // 1000, centre 500 and focal 500, left and right become -1.3 and 1.3.
    const double mx = 0.15 * width;
    const double my = 0.15 * height;
    f.left = (-mx - centreX) / focal;
    f.right = (width + mx - centreX) / focal;
    // Screen rows count downwards while eye y points up, so the bottom slope comes from the full
    // height and the top slope from row zero.
    f.bottom = (centreY - height - my) / focal;
    f.top = (centreY + my) / focal;
    // The lengths of the side planes' normals. Dividing by them turns the plane tests into true
    // distances that can be compared with a radius.
    f.leftNorm = std::sqrt(f.left * f.left + 1.0);
    f.rightNorm = std::sqrt(f.right * f.right + 1.0);
    f.bottomNorm = std::sqrt(f.bottom * f.bottom + 1.0);
    f.topNorm = std::sqrt(f.top * f.top + 1.0);
    return f;
}

// The eye looks along negative z, and the centre and radius are in eye space. A sphere is dropped
// only when wholly outside one plane: at depth 100 with left -1.3, x -200 lies about 42.7 outside,
// so radius 40 is dropped and 50 kept. There is no far plane; range tests handle distance.
bool SphereInPlantFrustum(const PlantFrustum& f, const PlantPoint& c, double r)
{
    const double x = c[0], y = c[1], z = c[2];
    if (-r > -z - f.nearDistance)
        return false;
    if (-r > (z * f.left + x) / f.leftNorm)
        return false;
    if (-r > (-x - z * f.right) / f.rightNorm)
        return false;
    if (-r > (z * f.bottom + y) / f.bottomNorm)
        return false;
    if (-r > (-y - z * f.top) / f.topNorm)
        return false;
    return true;
}

PlantPoint PlantUpAxis(const PlantAxes& axes)
{
    PlantPoint up{axes[6], axes[7], axes[8]};
    double length = std::sqrt(Dot(up, up));
    // A vanishing axis is left near zero, not divided by zero; horizontal distances then become
    // plain distances.
    if (length < 1e-12)
        length = 1.0;
    for (double& v : up)
        v /= length;
    return up;
}

double HorizontalDistanceSquared(const PlantPoint& p, const PlantPoint& up)
{
    const double along = Dot(p, up);
    // Removes the vertical part by Pythagoras: (3, 4, 12) with up (0, 0, 1) gives 169 - 144 = 25.
    // Rounding could take the result just below zero, and a later square root would then give NaN.
    return std::max(0.0, Dot(p, p) - along * along);
}

// Scatters the record's index over 0 to 65535, so neighbours get unrelated thresholds: index 1
// gives 40503 and index 2 gives 15470. As it depends on the index alone, a plant keeps its
// threshold from frame to frame and does not flicker.
uint32_t PlantDither(uint32_t firstIndex, uint32_t indexInBucket)
{
    return ((firstIndex + indexInBucket) * 0x9E3779B1u) >> 16;
}

PlantRanges SpeciesRanges(uint8_t speciesFlags, double scale)
{
    // 128 units make a foot. Cross-fading species change over between 900 and 1000 feet, the
    // others all at once at 950.
    const double unit = 128.0 * scale;
    if (speciesFlags & kSpeciesCrossFade)
        return {900.0 * unit, 1000.0 * unit};
    return {950.0 * unit, 950.0 * unit};
}

bool PickFarModel(double d2, const PlantRanges& ranges, uint32_t dither)
{
    if (!ranges.Defined())
        return false;
    const double a = ranges.nearRange, b = ranges.farRange;
    if (d2 >= b * b)
        return true;
    // The share of far models grows evenly across the band. At 925 feet between 900 and 1000,
    // dithers below 16384 go far, a quarter of them. Equal ranges leave no band.
    if (d2 > a * a && b > a)
        return (std::sqrt(d2) - a) / (b - a) * 65536.0 > double(dither);
    return false;
}

bool KeepGrassClump(double d2, double range, uint32_t dither)
{
    if (d2 > range * range)
        return false;
    const double fade = 0.75 * range;
    // Thins the outer quarter of the range: at 90 of 100, dithers below about 26214 stay, roughly
    // 40 percent. The limit only falls with distance, so a clump that has gone does not return
    // further out.
    if (d2 > fade * fade)
        return double(dither) < (range - std::sqrt(d2)) / (0.25 * range) * 65536.0;
    return true;
}

int TreeRotationIndex(uint16_t rotation)
{
    // Adding 8 rounds to the nearest step of 16, so 7 gives 0 and 8 gives 1. The mask wraps the
    // top of the turn back to 0 and needs a step count that is a power of two.
    return ((int(rotation) + 8) >> 4) & (kPlantAngleSteps - 1);
}

const std::array<float, kPlantAngleSteps>& PlantSineTable()
{
    static const std::array<float, kPlantAngleSteps> table = MakeTable(true);
    return table;
}

const std::array<float, kPlantAngleSteps>& PlantCosineTable()
{
    static const std::array<float, kPlantAngleSteps> table = MakeTable(false);
    return table;
}

// Picks the turn that, used in BuildPlantMatrix, leaves the model's y axis with no sideways part
// on screen and its x axis with the largest. When the pose gives no sideways direction, the model
// is left unturned.
void FacingRotation(const PlantAxes& pose, double& cosine, double& sine)
{
    const double m0 = pose[0], m1 = pose[3];
    const double t = std::sqrt(m0 * m0 + m1 * m1);
    if (t > 1e-9) {
        cosine = m0 / t;
        sine = -m1 / t;
    } else {
        cosine = 1.0;
        sine = 0.0;
    }
}

// Column order, four floats a column. The model is turned about its height axis and scaled, then
// posed; eye is the plant's position already in eye space and goes in unscaled.
std::array<float, 16> BuildPlantMatrix(const PlantAxes& r, double c, double s, double k,
                                       const PlantPoint& eye)
{
    std::array<float, 16> m{};
    for (size_t i = 0; i < 3; ++i) {
        m[i] = float((r[i] * c - r[3 + i] * s) * k);
        m[4 + i] = float((r[3 + i] * c + r[i] * s) * k);
        m[8 + i] = float(r[6 + i] * k * kPlantModelZScale);
        m[12 + i] = float(eye[i]);
    }
    m[15] = 1.0f;
    return m;
}

// Tree coordinates are in half units, 8192 to a cell, which is also why TreeCell shifts by 13.
PlantPoint TreePosition(const PlantedTree& tree, int originX, int originZ)
{
    return {tree.x / 2.0 - double(originX) * kPlantCellUnits,
            tree.z / 2.0 - double(originZ) * kPlantCellUnits, tree.y * kPlantHeightScale};
}

PlantPoint ClumpPosition(const GrassClump& clump, int originX, int originZ)
{
    return {double(int64_t(clump.tileX) - originX) * kPlantCellUnits + clump.offsetX * 16.0,
            double(int64_t(clump.tileZ) - originZ) * kPlantCellUnits + clump.offsetZ * 16.0,
            clump.y * kPlantHeightScale};
}

std::array<int, 2> TreeCell(const PlantedTree& tree, int cells)
{
    // Trees beyond the edge go to the border cell, and a count of zero cells still gives cell 0.
    const int last = std::max(cells - 1, 0);
    auto cell = [last](int32_t v) { return v < 0 ? 0 : std::min(int(v >> 13), last); };
    return {cell(tree.x), cell(tree.z)};
}

namespace {

int32_t ScaledHeight(int32_t y)
{
    // Floor rounds negative heights down as well, where a plain cast would round them up towards
    // zero.
    return int32_t(std::floor(y * kPlantHeightScale));
}

// Starts a bucket whenever the cell differs from the previous record's. The records must already
// be grouped by cell to get one bucket a cell; otherwise a cell is split over several. first and
// count refer to positions in records, so the order must not change afterwards.
template <class Record, class CellOf, class ScaleOf>
std::vector<VegetationBucket> BuildBuckets(std::span<const Record> records, const CellOf& cellOf,
                                           const ScaleOf& scaleOf, const PlantRadiusFn& radius)
{
    std::vector<VegetationBucket> out;
    for (size_t i = 0; i < records.size(); ++i) {
        const Record& r = records[i];
        const std::array<int, 2> cell = cellOf(r);
        const int32_t h = ScaledHeight(r.y);
        const double plantRadius = radius ? radius(int(r.species), scaleOf(r)) : 0.0;
        if (out.empty() || out.back().tileX != cell[0] || out.back().tileZ != cell[1]) {
            VegetationBucket b;
            b.tileX = cell[0];
            b.tileZ = cell[1];
            b.first = uint32_t(i);
            // Starting from the record's own height keeps a default of zero from stretching the
            // range.
            b.lowest = b.highest = h;
            out.push_back(b);
        }
        // Taken after the push_back, which may have moved the buckets in memory.
        VegetationBucket& b = out.back();
        ++b.count;
        b.lowest = std::min(b.lowest, h);
        b.highest = std::max(b.highest, h);
        b.radius = std::max(b.radius, plantRadius);
    }
    return out;
}

} // namespace

std::vector<VegetationBucket> BuildTreeBuckets(std::span<const PlantedTree> trees, int cells,
                                               const PlantRadiusFn& radius)
{
    return BuildBuckets(
        trees, [cells](const PlantedTree& t) { return TreeCell(t, cells); },
        [](const PlantedTree& t) { return TreeScale(t.scale); }, radius);
}

std::vector<VegetationBucket> BuildGrassBuckets(std::span<const GrassClump> clumps,
                                                const PlantRadiusFn& radius)
{
    return BuildBuckets(
        clumps,
        [](const GrassClump& c) {
            return std::array<int, 2>{c.tileX, c.tileZ};
        },
        [](const GrassClump& c) { return GrassScale(c.scale); }, radius);
}

namespace {

size_t SampleStep(size_t count)
{
    // Long lists are sampled at 128 to 255 places: 1000 records give a step of 7 and 143 samples.
    // A change between samples can go unnoticed.
    return count <= 128 ? 1 : count / 128;
}

} // namespace

uint32_t SampleTreeHash(std::span<const PlantedTree> trees)
{
    uint32_t h = kFnvOffsetBasis;
    const size_t step = SampleStep(trees.size());
    for (size_t i = 0; i < trees.size(); i += step) {
        const PlantedTree& t = trees[i];
        h = FnvMixWord(h, uint32_t(t.x));
        h = FnvMixWord(h, uint32_t(t.y));
        h = FnvMixWord(h, uint32_t(t.z));
        h = FnvMixWord(h, uint32_t(t.species) | uint32_t(t.rotation) << 16);
        h = FnvMixWord(h, t.scale);
    }
    // The count goes in last, since a record added at the end may fall between samples.
    return FnvMixWord(h, uint32_t(trees.size()));
}

uint32_t SampleGrassHash(std::span<const GrassClump> clumps)
{
    uint32_t h = kFnvOffsetBasis;
    const size_t step = SampleStep(clumps.size());
    for (size_t i = 0; i < clumps.size(); i += step) {
        const GrassClump& c = clumps[i];
        h = FnvMixWord(h, uint32_t(c.tileX) | uint32_t(c.tileZ) << 16);
        h = FnvMixWord(h, uint32_t(c.species) | uint32_t(c.offsetX) << 16 | uint32_t(c.offsetZ) << 24);
        h = FnvMixWord(h, uint32_t(c.y));
        h = FnvMixWord(h, uint32_t(c.rotation) | uint32_t(c.scale) << 8);
    }
    return FnvMixWord(h, uint32_t(clumps.size()));
}

PlantPoint PlantBucketCentre(const VegetationBucket& b, int originX, int originZ)
{
    return {double(int64_t(b.tileX) - originX) * kPlantCellUnits + kPlantCellUnits / 2,
            double(int64_t(b.tileZ) - originZ) * kPlantCellUnits + kPlantCellUnits / 2,
            (double(b.lowest) + double(b.highest)) / 2.0};
}

double PlantBucketRadius(const VegetationBucket& b)
{
    // Adding the half height, half diagonal and plant radius gives more than the exact distance to
    // a corner, so the sphere is roomy but simple.
    return (double(b.highest) - double(b.lowest)) / 2.0 + kPlantHalfCellDiagonal + b.radius;
}

// Shifting by two puts four cells on a chunk's side, and chunks are numbered row by row: tile (9,
// 5) with 8 chunks a side is chunk 10. Tiles outside go to the border chunks.
int VegChunkIndex(int tileX, int tileZ, int chunksPerSide)
{
    const int last = std::max(chunksPerSide - 1, 0);
    const int cx = std::clamp(tileX >> 2, 0, last);
    const int cz = std::clamp(tileZ >> 2, 0, last);
    return cz * chunksPerSide + cx;
}

bool FitsVegetationBudget(int64_t listed, int64_t added, int bytesPerVertex, int megabytes)
{
    if (added <= 0)
        return true;
    // 128-bit arithmetic keeps the vertex count times the vertex size from overflowing. Exactly
    // full still fits: 32768 vertices of 32 bytes in 1 MB.
    const __int128 limit = __int128(megabytes) * 1024 * 1024;
    const __int128 wanted = (__int128(std::max<int64_t>(listed, 0)) + added) * bytesPerVertex;
    return limit >= wanted;
}

// 0 lists nothing, 2 is the near model and 3 the far one, as GroupPlantInstances reads them; 1
// stays out of its groups. Facing is tested first and so wins over distance.
int PlantListKind(const PlantTypeState& type, bool far)
{
    if (!type.nearValid)
        return 0;
    if (type.facing || (far && type.rangesDefined && type.farThin))
        return 1;
    if (far && type.rangesDefined)
        return 3;
    return 2;
}

double ChunkLargestDistanceSquared(const std::array<PlantPoint, 8>& corners, const PlantPoint& up)
{
    double largest = 0.0;
    // Horizontal distance is convex, so no point inside the box is further away than its furthest
    // corner.
    for (const PlantPoint& p : corners)
        largest = std::max(largest, HorizontalDistanceSquared(p, up));
    return largest;
}

double ChunkHorizontalLowerBoundSquared(const std::array<PlantPoint, 8>& corners, const PlantPoint& up)
{
    const PlantPoint c = Centroid(corners);
    double spread = 0.0;
    for (const PlantPoint& p : corners)
        spread = std::max(spread, HorizontalDistanceSquared({p[0] - c[0], p[1] - c[1], p[2] - c[2]}, up));
    // The nearest corner would not do, as a face can be closer. The centre's distance less the
    // largest corner offset cannot exceed the true distance: 1000 less 300 gives 700. Zero means
    // the eye may be within the chunk.
    const double bound = std::sqrt(HorizontalDistanceSquared(c, up)) - std::sqrt(spread);
    return bound <= 0.0 ? 0.0 : bound * bound;
}

// 0 means all near, 1 all beyond the largest far range, 2 that each plant has to be tested. The
// factors next to one push borderline chunks into 2, so rounding cannot settle a chunk wrongly.
int ClassifyTreeChunk(const std::array<PlantPoint, 8>& corners, const PlantPoint& up, bool anyRanges,
                      double smallestNear, double largestFar)
{
    if (!anyRanges)
        return 0;
    if (ChunkLargestDistanceSquared(corners, up) < smallestNear * smallestNear * 0.999999)
        return 0;
    if (ChunkHorizontalLowerBoundSquared(corners, up) > largestFar * largestFar * 1.000001)
        return 1;
    return 2;
}

bool ChunkInsideGrassCore(const std::array<PlantPoint, 8>& corners, const PlantPoint& up, double grassRange)
{
    // 0.5625 is 0.75 squared, the distance where KeepGrassClump starts to thin, so a chunk inside
    // it needs no test per clump.
    return ChunkLargestDistanceSquared(corners, up) < 0.5625 * grassRange * grassRange * 0.999999;
}

// A counting sort that keeps bucket order within a chunk. Chunk c owns order from starts[c] up to
// starts[c + 1]. After a false return the outputs may be half filled and must not be used.
bool SortBucketsByChunk(std::span<const VegetationBucket> buckets, int chunksPerSide,
                        std::vector<uint32_t>& starts, std::vector<uint32_t>& order)
{
    if (chunksPerSide <= 0)
        return false;
    const size_t chunks = size_t(chunksPerSide) * size_t(chunksPerSide);
    try {
        starts.assign(chunks + 1, 0);
        order.resize(buckets.size());
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (const VegetationBucket& b : buckets)
        ++starts[size_t(VegChunkIndex(b.tileX, b.tileZ, chunksPerSide)) + 1];
    for (size_t c = 0; c < chunks; ++c)
        starts[c + 1] += starts[c];
    // Filling moves these cursors on, so it works on a copy and starts stays intact.
    std::vector<uint32_t> next;
    try {
        next.assign(starts.begin(), starts.end() - 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (size_t i = 0; i < buckets.size(); ++i) {
        const size_t c = size_t(VegChunkIndex(buckets[i].tileX, buckets[i].tileZ, chunksPerSide));
        order[next[c]++] = uint32_t(i);
    }
    return true;
}

std::vector<int32_t> GrassLeftoverLimits(std::span<const int32_t> counts, int cap)
{
    int64_t total = 0;
    for (int32_t c : counts)
        total += std::max(c, 0);
    std::vector<int32_t> limits(counts.begin(), counts.end());
    if (total <= cap)
        return limits;
    for (size_t i = 0; i < counts.size(); ++i) {
        const int64_t n = std::max(counts[i], 0);
        // Shares the cap in proportion, rounding up so that a small count is not lost. Counts 30,
        // 10, 1 with cap 20 give 15, 5, 1, so the sum can pass the cap slightly.
        limits[i] = int32_t((n * cap + total - 1) / total);
    }
    return limits;
}

PlantPoint PlantTransform::Apply(double x, double y, double z) const
{
    return {m[0] * x + m[3] * y + m[6] * z + m[9], m[1] * x + m[4] * y + m[7] * z + m[10],
            m[2] * x + m[5] * y + m[8] * z + m[11]};
}

PlantTransform MakePlantTransform(double c, double s, double k, const PlantPoint& t)
{
    PlantTransform p;
    // The same turn and scale as in BuildPlantMatrix but without the pose, stored in columns of
    // three for Apply. With c 0, s 1 and k 2, the point (1, 0, 0) goes to (0, -2, 0) plus t.
    p.m = {c * k, -s * k, 0.0, s * k, c * k, 0.0, 0.0, 0.0, kPlantModelZScale * k, t[0], t[1], t[2]};
    return p;
}

// Groups appear in the order first met, and instances hold positions in the input. Types 5, 5, 7,
// 5 with kinds 2, 3, 2, 2 give near 5 with 0 and 3, far 5 with 1, and near 7 with 2.
std::vector<PlantInstanceGroup> GroupPlantInstances(std::span<const int> plantTypes,
                                                    std::span<const int> kinds)
{
    std::vector<PlantInstanceGroup> groups;
    const size_t n = std::min(plantTypes.size(), kinds.size());
    for (size_t i = 0; i < n; ++i) {
        if (kinds[i] != 2 && kinds[i] != 3)
            continue;
        const bool far = kinds[i] == 3;
        auto it = std::find_if(groups.begin(), groups.end(), [&](const PlantInstanceGroup& g) {
            return g.plantType == plantTypes[i] && g.far == far;
        });
        if (it == groups.end()) {
            groups.push_back({plantTypes[i], far, {}});
            // The push_back may have moved the groups, so the old iterator cannot be used.
            it = groups.end() - 1;
        }
        it->instances.push_back(uint32_t(i));
    }
    return groups;
}
