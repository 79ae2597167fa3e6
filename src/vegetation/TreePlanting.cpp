// The trees of one mask colour: Poisson-disc samples at the colour's spacing
// over the pixels painted in it; each sample may become a tree after the
// density draw, a weighted model pick and the placement tests.

#include "art/MessageText.h"
#include "track/TrackPOD.h"
#include "vegetation/PlantingContext.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kHalfSqrt2 = 0.70710677;
constexpr double kTreePi = 3.1415927;
constexpr int kSampleTries = 30;

struct TreeClassState
{
    const VegetationClass* vegetationClass = nullptr;
    VegetationRng rng;
    double spacing = 2.0;
    // The list is built at the first sample that passes the density draw, so a colour without such
    // a sample never looks up its models.
    bool listBuilt = false;
    PlantingEntryList list;
    bool stopped = false; // no usable model
    int planted = 0;
};

// Tries to make a tree at a sample; false when the class has to stop.
void PlaceTree(PlantingContext& context, TreeClassState& state, double x, double z)
{
    const VegetationClass& vegetationClass = *state.vegetationClass;
    if (state.stopped)
        return;
    // The remainder is 0..99, so a density of 70 lets 0 to 69 through, 0 lets nothing through and
    // 100 everything.
    if (int(state.rng.Next() % 100u) >= std::clamp(vegetationClass.density, 0, 100))
        return;
    if (!state.listBuilt) {
        state.listBuilt = true;
        if (BuildEntryList(context, vegetationClass, kTreeLayer, state.list) < 1) {
            context.Report(
                FormatLimited(1023, "Warning: tree colour \"%s\" has no usable model - it plants nothing.",
                              vegetationClass.name.c_str()));
            state.stopped = true;
            return;
        }
    }
    const int pick = PickEntry(state.rng, vegetationClass, state.list, state.list.totalWeight);
    // All three numbers are drawn before any placement test can return, so ground, water and
    // obstacles do not shift the random sequence for later samples. Moving a draw changes what a
    // given seed plants.
    const double uScale = state.rng.Uniform();
    const double uRotation = state.rng.Uniform();
    const double uSink = state.rng.Uniform();
    if (pick < 0)
        return;
    const VegetationEntry& entry = vegetationClass.entries[std::size_t(pick)];
    const PlantingEntry& planting = state.list.entries[std::size_t(pick)];

    double lo = entry.scaleMin, hi = entry.scaleMax;
    if (lo > hi)
        std::swap(lo, hi);
    // Scale is stored in 1/4096 steps: 0.8 to 1.25 with a draw of 0.5 gives 1.025 * 4096 = 4198.4,
    // stored as 4198. The limits keep it between 1/16 and just under 16, and s is taken back from
    // the stored value so that the height below matches the tree as saved.
    const uint16_t scale = uint16_t(NearestClamped((lo + (hi - lo) * uScale) * 4096.0, 256, 65535));
    const double s = scale / 4096.0;
    const uint16_t rotation = entry.randomRotation ? uint16_t(uint32_t(uRotation * 65536.0)) : uint16_t(0);

    const int32_t xi = int32_t(NearestClamped(x * 256.0, 0, context.maxPosition));
    const int32_t zi = int32_t(NearestClamped(z * 256.0, 0, context.maxPosition));
    // The tests use the position rounded to 1/256 ft, which is where the tree will stand, not the
    // raw sample.
    const double X = xi / 256.0, Z = zi / 256.0;

    if (context.IsBlocked(int(std::floor(X / kPlantingTileFt)), int(std::floor(Z / kPlantingTileFt)))) {
        ++context.rejects.raisedGround;
        return;
    }
    // treeGrid belongs to the run, so trees of colours planted earlier count as well. Spacings of
    // 18 and 30 ft reject anything closer than 24 ft. largestSpacing has to cover every spacing
    // already in the grid, or the search stops short of some neighbours.
    if (context.treeGrid.HasPointWithin(X, Z, state.spacing, context.largestSpacing)) {
        ++context.rejects.overlapping;
        return;
    }
    if (context.obstacles.IsNear(X, Z)) {
        ++context.rejects.nearObstacle;
        return;
    }
    const double ground = context.GroundFt(X, Z);
    if (context.UnderWater(X, Z, ground)) {
        ++context.rejects.inWater;
        return;
    }
    if (entry.maxSlopeDeg > 0.0f) {
        // Height differences across 2 ft, halved, give the rise per foot along each axis; a rise
        // of 1 along one axis alone is 45 degrees.
        const double dx = (context.GroundFt(X + 1, Z) - context.GroundFt(X - 1, Z)) * 0.5;
        const double dz = (context.GroundFt(X, Z + 1) - context.GroundFt(X, Z - 1)) * 0.5;
        if (std::atan(std::sqrt(dx * dx + dz * dz)) * 180.0 / 3.14159265358979 > entry.maxSlopeDeg) {
            ++context.rejects.tooSteep;
            return;
        }
    }

    // The model stands on the lowest ground under its trunk.
    const VegetationSpecies& species = context.species[std::size_t(planting.species)];
    // The diameter is in 1/64 ft: 128 at scale 1.5 gives a radius of 1.5 ft. A diameter of 0 uses
    // 1 ft whatever the scale.
    const double radius = species.trunkDiameter != 0 ? s * (species.trunkDiameter / 64.0) * 0.5 : 1.0;
    double lowest = ground;
    // Eight points 45 degrees apart on the trunk's rim are compared with the centre, so on a slope
    // the downhill side does not hang in the air.
    for (int k = 0; k < 8; ++k)
        lowest = std::min(lowest, context.GroundFt(X + radius * std::cos(k * 0.7853982),
                                                   Z + radius * std::sin(k * 0.7853982)));
    // A negative base offset raises the tree: ground at 10 ft, scale 1 and offset -0.5 give 10.5 *
    // 256 = 2688. The sink depth is a random share of sinkFt and is not scaled with the model.
    const double y = NearestValue((lowest - s * planting.baseOffsetFt - uSink * entry.sinkFt) * 256.0);

    if (context.trees.size() >= std::size_t(kMaxPlantedTrees))
        return;
    context.treeGrid.Add(X, Z, state.spacing);
    PlantedTree tree;
    tree.x = xi;
    tree.y = int32_t(std::clamp(y, -2147483648.0, 2147483647.0));
    tree.z = zi;
    tree.species = uint16_t(planting.species);
    tree.rotation = rotation;
    tree.scale = scale;
    tree.detail = uint8_t(std::clamp(entry.detail, 0, 2));
    context.trees.push_back(tree);
    ++state.planted;
}

// The class has to stop planting.
bool TreeClassDone(PlantingContext& context, const TreeClassState& state)
{
    if (context.trees.size() >= std::size_t(kMaxPlantedTrees)) {
        context.treeLimitReached = true;
        return true;
    }
    return state.stopped;
}

} // namespace

// Sweeps a grid over the painted bounds for starting points and grows samples outward from each
// until no active sample finds room. The sweep then goes on, which reaches painted patches the
// growth could not jump to. Samples keep the spacing within this colour, while PlaceTree decides
// which of them become trees.
void PlantTreeClass(PlantingContext& context, const MaskClassMap& map, int classIndex, PointGrid& samples)
{
    const VegetationClass& vegetationClass = context.vegetation.classes[kTreeLayer][std::size_t(classIndex)];
    TreeClassState state;
    state.vegetationClass = &vegetationClass;
    // The floor of 2 ft keeps the grid step h above zero, since it is used as a divisor below.
    state.spacing = std::max(2.0, double(vegetationClass.spacingFt));
    state.rng.Seed(VegetationClassSeed(kTreeLayer, vegetationClass.rgb, context.vegetation.seed));
    const char* name = vegetationClass.name.c_str();
    if (vegetationClass.entries.empty()) {
        context.Report(
            FormatLimited(1023, "Warning: tree colour \"%s\" has no entries - it plants nothing.", name));
        return;
    }
    const std::size_t c = std::size_t(classIndex);
    if (map.maxColumn[c] < map.minColumn[c] || map.width <= 0 || map.height <= 0) {
        context.Report(FormatLimited(1023, "Trees, %s: this colour is not painted in the mask.", name));
        return;
    }

    const double r = state.spacing;
    // A square of side h has a diagonal of about r: 18 ft spacing gives a step of about 12.73 ft.
    const double h = r * kHalfSqrt2;
    const double worldFt = context.worldFt;
    const double x0 = worldFt * map.minColumn[c] / map.width;
    const double z0 = worldFt * map.minRow[c] / map.height;
    // Adding 1 to the last column takes in that pixel's full width. In an 8192-ft world with a
    // 1024-pixel mask, columns 100 to 199 span 800 to 1600 ft.
    const double nxValue = std::ceil((worldFt * (map.maxColumn[c] + 1) / map.width - x0) / h);
    const double nzValue = std::ceil((worldFt * (map.maxRow[c] + 1) / map.height - z0) / h);
    // Counts below 1 become 0, and the cap keeps the conversion to int in range.
    const int nx = nxValue >= 1.0 ? int(std::min(nxValue, 1e6)) : 0;
    const int nz = nzValue >= 1.0 ? int(std::min(nzValue, 1e6)) : 0;

    samples.Clear();
    struct Sample
    {
        double x, z;
    };
    std::vector<Sample> active;
    bool samplesFull = false;
    // The sample is stored before PlaceTree runs and stays when the tree is refused, so the
    // density draw and the placement tests thin the trees without letting new samples fill the
    // gaps.
    auto accept = [&](double x, double z) {
        samples.Add(x, z, r);
        active.push_back({x, z});
        PlaceTree(context, state, x, z);
        if (samples.Size() >= std::size_t(kMaxTreeSamples))
            samplesFull = true;
    };
    bool done = false;
    for (int k = 0; k < nz && !done; ++k) {
        for (int i = 0; i < nx && !done; ++i) {
            const double x = x0 + (i + 0.5) * h;
            const double z = z0 + (k + 0.5) * h;
            if (!(x < worldFt && z < worldFt) || !MaskClassAt(map, classIndex, x, z) ||
                samples.HasPointWithin(x, z, r, r))
                continue;
            accept(x, z);
            done = samplesFull || TreeClassDone(context, state);
            while (!active.empty() && !done) {
                const std::size_t pick = state.rng.Next() % uint32_t(active.size());
                const Sample p = active[pick];
                bool found = false;
                for (int attempt = 0; attempt < kSampleTries; ++attempt) {
                    // The square root spreads candidates evenly by area over the ring from r to
                    // 2r: a draw of 0 gives r, 0.5 about 1.58r and 1 gives 2r.
                    const double radius = std::sqrt(1.0 + 3.0 * state.rng.Uniform()) * r;
                    const double angle = 2.0 * state.rng.Uniform() * kTreePi;
                    const double cx = p.x + std::cos(angle) * radius;
                    const double cz = p.z + std::sin(angle) * radius;
                    if (cx >= 0.0 && cz >= 0.0 && cx < worldFt && cz < worldFt &&
                        MaskClassAt(map, classIndex, cx, cz) && !samples.HasPointWithin(cx, cz, r, r) &&
                        samples.Size() < std::size_t(kMaxTreeSamples)) {
                        accept(cx, cz);
                        found = true;
                        break;
                    }
                }
                // After kSampleTries failures the sample stops being a source but stays in the
                // grid. Order in active does not matter, so the last element fills its place; a
                // sample that succeeded remains active.
                if (!found) {
                    active[pick] = active.back();
                    active.pop_back();
                }
                done = samplesFull || TreeClassDone(context, state);
            }
        }
    }
    if (samplesFull)
        context.Report(
            FormatLimited(1023,
                          "Warning: tree colour \"%s\" needs more than %d samples - its spacing is too "
                          "small for the area; planting stopped.",
                          name, kMaxTreeSamples));
    context.Report(FormatLimited(1023, "Trees, %s: %d planted.", name, state.planted));
}
