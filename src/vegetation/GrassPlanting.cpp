// The grass of layer 1: clumps are counted per 32-ft tile and per class,
// capped per tile and for the whole track, then scattered inside the painted
// parts of each tile.

#include "art/MessageText.h"
#include "platform/NumberText.h"
#include "track/TrackPOD.h"
#include "vegetation/PlantingContext.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

namespace {

// Turns a painted class mask into grass clumps appended to the planting context. PlantGrass first
// maps mask columns and rows to tiles and counts pixels per class and tile, then
// ComputeClumpCounts turns those counts into whole clump numbers, and PlantGrassClass draws random
// places for them one class at a time. GrassStage carries the state shared by these steps, so the
// order is fixed: the tile maps must exist before pixels are counted, and the final total before
// planting, because it sets how many clumps may be stored. Positions are rounded to their stored
// form before ground and water are looked up.
constexpr int64_t kGrassThinningShift = 21; // 2^21 = the clump limit

// Which tile each mask column (or row) falls in, and each tile's columns.
struct MaskTileMap
{
    // Built from pixel centres. With 4 columns over 2 tiles, column 1 gives 1.5 * 2 / 4 = 0.75, so
    // tile 0, and column 2 gives 1.25, so tile 1.
    std::vector<int> tileOf; // per mask column
    std::vector<int> first;  // per tile
    std::vector<int> count;  // per tile; 0 when no column centre falls into it
};

// The tile number never falls as c rises, so a tile's columns are one unbroken run and first plus
// count describe it fully. With fewer pixels than tiles some tiles get none: 2 columns over 4
// tiles land in tiles 1 and 3, leaving 0 and 2 with a count of 0. cells must be at least 1 when
// there are pixels, or the clamp has no valid range.
MaskTileMap BuildMaskTileMap(int pixels, int cells)
{
    MaskTileMap map;
    map.tileOf.resize(std::size_t(std::max(pixels, 0)));
    map.first.assign(std::size_t(cells), 0);
    map.count.assign(std::size_t(cells), 0);
    for (int c = 0; c < pixels; ++c) {
        const double value = std::floor((c + 0.5) * cells / pixels);
        const int tile = std::clamp(int(value), 0, cells - 1);
        map.tileOf[std::size_t(c)] = tile;
        if (map.count[std::size_t(tile)]++ == 0)
            map.first[std::size_t(tile)] = c;
    }
    return map;
}

// One entry whose model is in the track's table and present in its slot is enough. Entries with an
// empty model name are passed over.
bool HasLoadedModel(const CTrackPOD& track, const VegetationClass& vegetationClass)
{
    for (const VegetationEntry& entry : vegetationClass.entries) {
        if (entry.model.empty())
            continue;
        const int slot = track.FindModel(entry.model);
        if (slot >= 0 && track.models.Get(slot))
            return true;
    }
    return false;
}

// State of one grass run. The class x tile arrays are indexed by class * tiles + tile, with tile =
// tz * cells + tx, so one class's tiles lie together but one tile's classes do not.
struct GrassStage
{
    GrassStage(PlantingContext& contextIn, const MaskClassMap& mapIn) : context(contextIn), map(mapIn) {}

    PlantingContext& context;
    const MaskClassMap& map;
    int classCount = 0;
    std::size_t tiles = 0;
    MaskTileMap columns, rows;
    std::vector<uint32_t> pixelCounts; // class x tile
    std::vector<int32_t> clumpCounts;  // class x tile
    std::vector<bool> noModel;         // per class
    std::vector<uint16_t> tileClumps;  // per tile, placed so far
    bool tileLimitHit = false;
    bool storeFull = false;
    // Equals the final clump total, and stays 0 when nothing is to be planted.
    std::size_t storeCapacity = 0;
};

} // namespace

// Shrinks one tile's class counts in place, and leaves them alone when they already fit. With a
// limit of 100, three counts of 100 have running sums that scale to 33, 66 and 100, so they become
// 33, 33 and 34. Rounding each count by itself would give 99.
void ScaleTileClumpCounts(std::span<int32_t> counts)
{
    int64_t total = 0;
    for (int32_t m : counts)
        total += m;
    if (total <= kMaxClumpsPerTile)
        return;
    // Running sums spread the rounding, so the counts add up to the limit exactly.
    int64_t sum = 0, previous = 0;
    for (int32_t& m : counts) {
        sum += m;
        const int64_t scaled = sum * kMaxClumpsPerTile / total;
        m = int32_t(scaled - previous);
        previous = scaled;
    }
}

// wanted must be the sum of the counts and above the limit, since a smaller value would make the
// counts grow. With wanted at 4194304, twice the limit, two neighbouring counts of 3 become 1 with
// half a clump carried, then 2.
int64_t ThinClumpCounts(std::span<int32_t> counts, int64_t wanted)
{
    if (wanted <= 0)
        return 0;
    // The division's remainder is carried to the next count, so the counts
    // add up to the limit or just below it.
    int64_t carry = 0, total = 0;
    for (int32_t& m : counts) {
        // Empty tiles are skipped without touching the carry, so a clump never moves to a tile
        // that wanted none.
        if (m <= 0)
            continue;
        // Widened to 64 bits before the shift, as a 32-bit count would overflow.
        const int64_t numerator = (int64_t(m) << kGrassThinningShift) + carry;
        m = int32_t(numerator / wanted);
        carry = numerator % wanted;
        total += m;
    }
    return total;
}

// True only when the water stands above all four corners of the tile. With corners at 4, 6, 8 and
// 10 ft, a level of 10 is not enough. Partly flooded tiles keep their full count and lose clumps
// one by one in PlantGrassClass. In other terrain modes the answer is always false, leaving water
// entirely to that later test.
bool IsTileSubmerged(PlantingContext& context, int tileX, int tileZ)
{
    if (context.track.terrain.GetMode() != kTerrainTraditional8)
        return false;
    // The huge negative level means no water at all. A lake on the tile counts only where it is
    // higher than the main water.
    double level = context.mainWater ? context.mainWaterFt : -1e30;
    double lakeFt = 0.0;
    if (context.LakeLevelAt(tileX, tileZ, lakeFt))
        level = std::max(level, lakeFt);
    if (level < -1e29)
        return false;
    const double x0 = tileX * kPlantingTileFt, z0 = tileZ * kPlantingTileFt;
    const double highest =
        std::max(std::max(context.GroundFt(x0, z0), context.GroundFt(x0 + kPlantingTileFt, z0)),
                 std::max(context.GroundFt(x0, z0 + kPlantingTileFt),
                          context.GroundFt(x0 + kPlantingTileFt, z0 + kPlantingTileFt)));
    return level > highest;
}

namespace {

// Fills the stage's clump counts; returns the final total.
int64_t ComputeClumpCounts(GrassStage& stage, int64_t& wanted)
{
    PlantingContext& context = stage.context;
    const std::vector<VegetationClass>& classes = context.vegetation.classes[kGrassLayer];
    const int cells = context.cells;
    std::vector<int> perTile(std::size_t(stage.classCount), 0);
    std::vector<bool> usableModel(std::size_t(stage.classCount), false);
    for (int c = 0; c < stage.classCount; ++c) {
        perTile[std::size_t(c)] = std::clamp(classes[std::size_t(c)].perTile, 0, kMaxClumpsPerTile);
        usableModel[std::size_t(c)] = HasLoadedModel(context.track, classes[std::size_t(c)]);
    }
    stage.clumpCounts.assign(std::size_t(stage.classCount) * stage.tiles, 0);
    for (int tz = 0; tz < cells; ++tz) {
        for (int tx = 0; tx < cells; ++tx) {
            if (context.IsBlocked(tx, tz))
                continue;
            const std::size_t tile = std::size_t(tz) * std::size_t(cells) + std::size_t(tx);
            const int columnCount = stage.columns.count[std::size_t(tx)];
            const int rowCount = stage.rows.count[std::size_t(tz)];
            // Looked up once per tile, and only when some class would really plant there.
            int submerged = -1; // not yet known
            int64_t tileTotal = 0;
            for (int c = 0; c < stage.classCount; ++c) {
                if (classes[std::size_t(c)].entries.empty())
                    continue;
                double coverage = 0.0;
                // The mask is too coarse to have a pixel centre in this tile, so the class at the
                // tile's middle, 16 ft in, decides for the whole tile. This also avoids dividing
                // by zero below.
                if (columnCount == 0 || rowCount == 0) {
                    coverage =
                        MaskClassAt(stage.map, c, tx * kPlantingTileFt + 16.0, tz * kPlantingTileFt + 16.0)
                            ? 1.0
                            : 0.0;
                } else {
                    const uint32_t pixels = stage.pixelCounts[std::size_t(c) * stage.tiles + tile];
                    if (pixels == 0)
                        continue;
                    // A tile with 8 columns and 8 rows, 16 of them painted, has coverage 0.25. A
                    // per-tile number of 40 then gives 10 clumps.
                    coverage = double(pixels) / (double(columnCount) * double(rowCount));
                }
                const int count = int(NearestValue(perTile[std::size_t(c)] * coverage));
                if (count <= 0)
                    continue;
                // Checked after the count, so a class is flagged only if the mask asks for its
                // grass on an unblocked tile. Checked before the water, so a class painted solely
                // on flooded tiles still gets its warning.
                if (!usableModel[std::size_t(c)]) {
                    stage.noModel[std::size_t(c)] = true;
                    continue;
                }
                if (submerged < 0)
                    submerged = IsTileSubmerged(context, tx, tz) ? 1 : 0;
                if (submerged)
                    continue;
                stage.clumpCounts[std::size_t(c) * stage.tiles + tile] = count;
                tileTotal += count;
            }
            if (tileTotal > kMaxClumpsPerTile) {
                // One tile's counts are spread across the class x tile array, so they are gathered
                // here for scaling and written back afterwards. The array is large enough because
                // PlantGrass limits classCount to kMaxVegetationClasses.
                std::array<int32_t, kMaxVegetationClasses> counts{};
                for (int c = 0; c < stage.classCount; ++c)
                    counts[std::size_t(c)] = stage.clumpCounts[std::size_t(c) * stage.tiles + tile];
                ScaleTileClumpCounts(std::span<int32_t>(counts.data(), std::size_t(stage.classCount)));
                for (int c = 0; c < stage.classCount; ++c)
                    stage.clumpCounts[std::size_t(c) * stage.tiles + tile] = counts[std::size_t(c)];
            }
        }
    }
    wanted = 0;
    for (int32_t m : stage.clumpCounts)
        wanted += m;
    if (wanted > kMaxGrassClumps)
        return ThinClumpCounts(stage.clumpCounts, wanted);
    return wanted;
}

// Plants one class over all tiles, row by row, and reports the result. pixelList is scratch space
// owned by the caller, reused to save allocations.
void PlantGrassClass(GrassStage& stage, int classIndex, std::vector<uint32_t>& pixelList)
{
    PlantingContext& context = stage.context;
    const VegetationClass& vegetationClass = context.vegetation.classes[kGrassLayer][std::size_t(classIndex)];
    const char* name = vegetationClass.name.c_str();
    VegetationRng rng;
    // Each class seeds its own generator, so the draws made for one class do not depend on how
    // many another made.
    rng.Seed(VegetationClassSeed(kGrassLayer, vegetationClass.rgb, context.vegetation.seed));
    if (vegetationClass.entries.empty()) {
        context.Report(
            FormatLimited(1023, "Warning: grass colour \"%s\" has no entries - it plants nothing.", name));
        return;
    }
    PlantingEntryList list;
    // A flagged class has a count of 0 on every tile, so without this return it would end with a
    // plain "0 clumps" line instead of the warning.
    if (stage.noModel[std::size_t(classIndex)]) {
        BuildEntryList(context, vegetationClass, kGrassLayer, list);
        context.Report(FormatLimited(
            1023, "Warning: grass colour \"%s\" has no usable model - it plants nothing.", name));
        return;
    }
    const MaskClassMap& map = stage.map;
    const int cells = context.cells;
    const double worldFt = context.worldFt;
    bool listBuilt = false;
    int placed = 0;
    bool classEnded = false;
    for (int tz = 0; tz < cells && !classEnded; ++tz) {
        for (int tx = 0; tx < cells && !classEnded; ++tx) {
            const std::size_t tile = std::size_t(tz) * std::size_t(cells) + std::size_t(tx);
            const int32_t count = stage.clumpCounts[std::size_t(classIndex) * stage.tiles + tile];
            if (count < 1)
                continue;
            pixelList.clear();
            const int columnCount = stage.columns.count[std::size_t(tx)];
            const int rowCount = stage.rows.count[std::size_t(tz)];
            // Gathers the tile's pixels of this class as indices into the mask. For a tile without
            // pixel centres the list stays empty, and clumps are scattered over the whole tile
            // instead.
            if (columnCount > 0 && rowCount > 0) {
                const int firstColumn = stage.columns.first[std::size_t(tx)];
                const int firstRow = stage.rows.first[std::size_t(tz)];
                for (int row = firstRow; row < firstRow + rowCount; ++row) {
                    const std::size_t rowStart = std::size_t(row) * std::size_t(map.width);
                    for (int column = firstColumn; column < firstColumn + columnCount; ++column)
                        if (map.classOf[rowStart + std::size_t(column)] == classIndex)
                            pixelList.push_back(uint32_t(rowStart + std::size_t(column)));
                }
            }
            const double tileX0 = tx * kPlantingTileFt, tileZ0 = tz * kPlantingTileFt;
            for (int32_t n = 0; n < count; ++n) {
                // tileClumps is shared by all classes. The counts were already scaled to this cap,
                // so reaching it means the counting and planting steps disagree.
                if (stage.tileClumps[tile] >= kMaxClumpsPerTile) {
                    stage.tileLimitHit = true;
                    break;
                }
                // Compares the whole size of context.clumps, so clumps stored before this stage
                // would use up room too.
                if (context.clumps.size() >= stage.storeCapacity) {
                    stage.storeFull = true;
                    classEnded = true;
                    break;
                }
                double xOffset = 0.0, zOffset = 0.0;
                if (!pixelList.empty()) {
                    const uint32_t p = pixelList[rng.Next() % uint32_t(pixelList.size())];
                    const uint32_t column = p % uint32_t(map.width);
                    const uint32_t row = p / uint32_t(map.width);
                    // A pixel belongs to the tile holding its centre but may reach over the edge,
                    // so its extent is cut to the tile. With 3 columns over a 64 ft world of two
                    // tiles, column 1 spans 21.3 to 42.7 ft and belongs to tile 1, so x is drawn
                    // from 32 to 42.7.
                    const double xLow = std::max(tileX0, worldFt * column / map.width);
                    const double xHigh =
                        std::min(tileX0 + kPlantingTileFt, worldFt * (column + 1) / map.width);
                    xOffset = xLow + rng.Uniform() * (xHigh - xLow) - tileX0;
                    const double zLow = std::max(tileZ0, worldFt * row / map.height);
                    const double zHigh = std::min(tileZ0 + kPlantingTileFt, worldFt * (row + 1) / map.height);
                    zOffset = zLow + rng.Uniform() * (zHigh - zLow) - tileZ0;
                } else {
                    xOffset = rng.Uniform() * kPlantingTileFt;
                    zOffset = rng.Uniform() * kPlantingTileFt;
                }
                // Built at the first clump, so a class with no clumps to place never builds it.
                if (!listBuilt) {
                    listBuilt = true;
                    if (BuildEntryList(context, vegetationClass, kGrassLayer, list) < 1) {
                        context.Report(FormatLimited(
                            1023, "Warning: grass colour \"%s\" has no usable model - it plants nothing.",
                            name));
                        return;
                    }
                }
                const int pick = PickEntry(rng, vegetationClass, list, list.totalWeight);
                // All three numbers are drawn before anything can skip the clump, and the rotation
                // is drawn even when the entry does not use it. Switching an entry's random
                // rotation therefore leaves the later clumps where they were.
                const double uScale = rng.Uniform();
                const double uRotation = rng.Uniform();
                const double uSink = rng.Uniform();
                if (pick < 0)
                    continue;
                const VegetationEntry& entry = vegetationClass.entries[std::size_t(pick)];
                const PlantingEntry& planting = list.entries[std::size_t(pick)];
                double lo = entry.scaleMin, hi = entry.scaleMax;
                if (lo > hi)
                    std::swap(lo, hi);
                // Stored in steps of 1/64 from 0.25, so a scale of 1.0 becomes 48 and the largest
                // possible is 0.25 + 255 / 64, about 4.23.
                const uint8_t scale =
                    uint8_t(NearestClamped((lo + (hi - lo) * uScale - 0.25) * 64.0, 0, 255));
                // Read back from the stored byte, so the height below fits the scale the clump
                // really has.
                const double s = 0.25 + scale / 64.0;
                const uint8_t rotation =
                    entry.randomRotation ? uint8_t(uint32_t(uRotation * 256.0) & 0xFF) : 0;
                // Offsets are stored in eighths of a foot: 10.3 ft becomes 82, which is 10.25 ft.
                // The top value 255 is 31.875 ft, so a clump cannot leave its tile.
                const uint8_t ox = uint8_t(NearestClamped(xOffset * 8.0, 0, 255));
                const uint8_t oz = uint8_t(NearestClamped(zOffset * 8.0, 0, 255));
                const double X = tileX0 + ox / 8.0, Z = tileZ0 + oz / 8.0;
                const double ground = context.GroundFt(X, Z);
                // A clump in water is dropped and not tried elsewhere, so fewer may be placed than
                // were counted.
                if (context.UnderWater(X, Z, ground))
                    continue;
                // Height in 1/256 ft. Ground at 100 ft, scale 1, a base offset of 2 ft and no
                // sinking give 98 * 256 = 25088.
                const double y =
                    NearestValue((ground - s * planting.baseOffsetFt - uSink * entry.sinkFt) * 256.0);
                GrassClump clump;
                clump.tileX = uint16_t(tx);
                clump.tileZ = uint16_t(tz);
                clump.species = uint16_t(planting.species);
                clump.offsetX = ox;
                clump.offsetZ = oz;
                // Clamped while still a double, since converting an out-of-range value to int32_t
                // is undefined.
                clump.y = int32_t(std::clamp(y, -2147483648.0, 2147483647.0));
                clump.rotation = rotation;
                clump.scale = scale;
                context.clumps.push_back(clump);
                ++stage.tileClumps[tile];
                ++placed;
            }
        }
    }
    context.Report(FormatLimited(1023, "Grass, %s: %d clumps.", name, placed));
}

} // namespace

// Runs the whole stage. An empty mask leaves every pixel count and tile run at 0, so each tile is
// then judged by its middle point.
void PlantGrass(PlantingContext& context, const MaskClassMap& map)
{
    GrassStage stage(context, map);
    const int cells = context.cells;
    stage.classCount =
        int(std::min<std::size_t>(context.vegetation.classes[kGrassLayer].size(), kMaxVegetationClasses));
    stage.tiles = std::size_t(cells) * std::size_t(cells);
    stage.columns = BuildMaskTileMap(map.width, cells);
    stage.rows = BuildMaskTileMap(map.height, cells);
    stage.pixelCounts.assign(std::size_t(stage.classCount) * stage.tiles, 0);
    stage.noModel.assign(std::size_t(stage.classCount), false);
    if (map.width > 0 && map.height > 0) {
        for (int row = 0; row < map.height; ++row) {
            const std::size_t tileRow = std::size_t(stage.rows.tileOf[std::size_t(row)]) * std::size_t(cells);
            const uint8_t* classOf = map.classOf.data() + std::size_t(row) * std::size_t(map.width);
            for (int column = 0; column < map.width; ++column) {
                const int c = classOf[column];
                // Mask values at or above classCount belong to no grass class handled here and are
                // not counted.
                if (c < stage.classCount)
                    ++stage.pixelCounts[std::size_t(c) * stage.tiles + tileRow +
                                        std::size_t(stage.columns.tileOf[std::size_t(column)])];
            }
        }
    }

    int64_t wanted = 0;
    const int64_t total = ComputeClumpCounts(stage, wanted);
    stage.pixelCounts = {};
    // Reserving the exact total up front keeps the clump list from being reallocated while it
    // grows.
    if (total >= 1) {
        context.clumps.reserve(std::size_t(total));
        stage.storeCapacity = std::size_t(total);
    }
    if (wanted > kMaxGrassClumps)
        context.Report(
            FormatLimited(1023,
                          "Grass was thinned evenly to at most %d%% of what the masks ask for (%s clumps "
                          "wanted, partly submerged tiles counted whole; the limit is %s).",
                          int(total * 100 / wanted), platform::FormatGroupedNumber(wanted).c_str(),
                          platform::FormatGroupedNumber(kMaxGrassClumps).c_str()));
    // Must be zeroed before the first class and not between classes, because the tile cap applies
    // to all of them together.
    stage.tileClumps.assign(stage.tiles, 0);
    std::vector<uint32_t> pixelList;
    // Classes without any clumps are visited too, so that each still gets its line or warning in
    // the report.
    for (int c = 0; c < stage.classCount; ++c)
        PlantGrassClass(stage, c, pixelList);
    if (stage.tileLimitHit || stage.storeFull)
        context.Report("Warning: some grass could not be placed (internal limit) - please report this.");
}
