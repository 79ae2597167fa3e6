/*
 * Plants trees and grass clumps on a track from its painted masks and puts the result into the
 * CVegetation. PlantVegetation wraps RunPlanting and turns a failed allocation into a report line.
 * RunPlanting checks terrain and world size, then fills a PlantingContext, the state shared by the
 * whole run: blocked cells, obstacles, species, counters and the report. Trees are planted class
 * by class before the grass, both lists are sorted by tile, and only then is the old planting
 * replaced. Entry picks and the clump shuffle draw from the seeded VegetationRng, so the number
 * and order of its draws affect the result.
 */
#include "vegetation/VegetationPlanting.h"

#include "art/MessageText.h"
#include "platform/NumberText.h"
#include "track/TrackModel.h"
#include "track/TrackPOD.h"
#include "vegetation/PlantingContext.h"
#include "vegetation/VegetationAids.h"
#include "vegetation/VegetationMask.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <utility>

namespace {

// Stands in for a seed of 0, which the shift-and-xor generator could never leave.
constexpr uint32_t kGoldenSeed = 0x9E3779B9u;
constexpr int kMaxWarnedModels = 64;
constexpr int32_t kRaisedBoxHeight = 256; // 2 ft in 1/128 ft

const char* LayerWord(int layer)
{
    return layer == kTreeLayer ? "tree (_V)" : "grass (_G)";
}

// Species names and reported names go through the same cut, so entries whose names agree up to the
// limit get the same species name.
std::string CutName(const std::string& name)
{
    return name.size() > std::size_t(kMaxVegetationNameLength) ? name.substr(0, kMaxVegetationNameLength)
                                                               : name;
}

// Distance from a point to a capsule's segment, squared; a segment shorter
// than 1/1000 ft counts as its first point.
double SegmentDistanceSquared(const VegetationObstacle& o, double x, double z)
{
    // t is the closest point's place along the segment, held to 0..1 so that the ends are round.
    // For a segment from (0, 0) to (10, 0) and the point (13, 4), t = 1.3 becomes 1 and the result
    // is 9 + 16 = 25.
    const double dx = o.x2 - o.x1, dz = o.z2 - o.z1;
    const double lengthSquared = dx * dx + dz * dz;
    double t = 0.0;
    if (lengthSquared > 1e-6)
        t = std::clamp(((x - o.x1) * dx + (z - o.z1) * dz) / lengthSquared, 0.0, 1.0);
    const double px = o.x1 + t * dx - x, pz = o.z1 + t * dz - z;
    return px * px + pz * pz;
}

// Turns feet into a tile index, with places outside the world going to the nearest edge tile.
int ClampCell(double feet, int cells)
{
    const double cell = std::floor(feet / kPlantingTileFt);
    // Written as a negated test so that NaN also lands in cell 0. The upper limit is compared as a
    // double before the cast, because casting a value too large for int is undefined.
    if (!(cell >= 0.0))
        return 0;
    return cell >= double(cells - 1) ? cells - 1 : int(cell);
}

// Stable counting sort of records by a key below keyCount.
template <class T, class KeyOf>
std::vector<T> SortedByKey(const std::vector<T>& records, std::size_t keyCount, KeyOf key)
{
    // Counts sit one place to the right, so after the running sum start[k] is the first output
    // index for key k. Keys 2, 0, 2 with keyCount 3 give 0, 1, 0, 2 and then 0, 1, 1, 3: key 0
    // goes to index 0, the two 2s to indexes 1 and 2.
    std::vector<uint32_t> start(keyCount + 1, 0);
    for (const T& r : records)
        ++start[key(r) + 1];
    for (std::size_t k = 0; k < keyCount; ++k)
        start[k + 1] += start[k];
    std::vector<T> sorted(records.size());
    // Walking the records in input order, with start moving on after each write, is what keeps
    // equal keys in their old order.
    for (const T& r : records)
        sorted[start[key(r)]++] = r;
    return sorted;
}

} // namespace

// ---- Random numbers and seeds ----

void VegetationRng::Seed(uint32_t value)
{
    // A state of 0 would make Next() return 0 for ever. The four dropped outputs are part of the
    // sequence a seed stands for, so changing their number changes the plantings made from
    // existing seeds.
    state_ = value == 0 ? kGoldenSeed : value;
    for (int i = 0; i < 4; ++i)
        Next();
}

// A 32-bit xorshift step. Each of the three lines can be undone, so a state other than 0 cannot
// become 0.
uint32_t VegetationRng::Next()
{
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
}

// Uses the top 24 bits divided by 2^24, so the result is at least 0 and at most 1 - 2^-24, below
// 1.
double VegetationRng::Uniform()
{
    return double(Next() >> 8) * (1.0 / 16777216.0);
}

// 32-bit FNV-1a over four bytes in this order: xor first, then multiply. Swapping arguments gives
// another hash.
uint32_t Fnv1a4(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    uint32_t hash = 2166136261u;
    for (uint8_t byte : {a, b, c, d}) {
        hash ^= byte;
        hash *= 16777619u;
    }
    return hash;
}

// Depends on the kind, the colour and the user's seed but not on the class's place in the list, so
// reordering classes leaves this seed as it was.
uint32_t VegetationClassSeed(int kind, const std::array<uint8_t, 3>& rgb, uint32_t seed)
{
    return Fnv1a4(uint8_t(kind), rgb[0], rgb[1], rgb[2]) ^ seed;
}

// The hashed bytes are constant, so the shuffle's random stream follows from the seed alone,
// whatever the classes are.
uint32_t VegetationShuffleSeed(uint32_t seed)
{
    return Fnv1a4(7, 165, 90, 195) ^ seed;
}

// Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2, where std::round would give -3.
double NearestValue(double x)
{
    return std::floor(x + 0.5);
}

// NaN fails the first comparison and gives lo. Both limits are tested before the cast, so an
// out-of-range double is not converted to an integer.
int64_t NearestClamped(double x, int64_t lo, int64_t hi)
{
    const double n = NearestValue(x);
    if (!(n >= double(lo)))
        return lo;
    if (n >= double(hi))
        return hi;
    return int64_t(n);
}

// ---- Obstacles ----

void VegetationObstacles::Build(const CTrackPOD& track, const CVegetation& vegetation, int worldCells)
{
    // At least one cell, so that ClampCell has a valid index to return.
    cells_ = std::max(worldCells, 1);
    obstacles_.clear();
    const double corridor = std::max(0.0, double(vegetation.corridorFt));
    // Unlike the corridor, the margin may be negative and then shrinks an object's circle; IsNear
    // passes over a radius that ends up at 0 or less.
    const double margin = double(vegetation.objectMarginFt);

    for (std::size_t slot = 0; slot < track.objects.Capacity(); ++slot) {
        const TrackObject* object = track.objects.Get(long(slot));
        if (!object || object->type == kObjectLight || object->type == kObjectFog)
            continue;
        // Positions are in half feet with a fraction in 1/256 of that: x = 201 with xFraction =
        // 128 is 201.5 half feet, or 100.75 ft.
        const double x = (object->x + object->xFraction / 256.0) * 0.5;
        const double z = (object->z + object->zFraction / 256.0) * 0.5;
        // Without a model the radius is half the diagonal of the object's length and width, which
        // covers it at any rotation: 6 by 8 gives 5.
        const double size =
            object->GetModel()
                ? ModelHorizontalRadiusFeet(*object->GetModel())
                : std::sqrt(double(object->length) * object->length + double(object->width) * object->width) /
                      2.0;
        const double clearance = object->type == kObjectCheckpoint ? corridor : margin;
        // Both ends are the same point, which makes the capsule a circle.
        obstacles_.push_back({x, z, x, z, size + clearance});
    }
    // Course 0 is the main course and course n is extended course n - 1, hence the inclusive upper
    // bound.
    for (int course = 0; course <= CTrackPOD::kExtendedCourses; ++course) {
        const CourseList* list =
            course == 0 ? &track.mainCourse : track.extendedCourses[std::size_t(course - 1)].get();
        if (!list)
            continue;
        for (int i = 0; i < list->GetCount(); ++i)
            if (const CourseSegment* s = list->GetSegment(i))
                obstacles_.push_back(
                    {s->startX * 0.5, s->startZ * 0.5, s->endX * 0.5, s->endZ * 0.5, corridor});
    }
    // A truck at exactly (0, 0) is left out and keeps no ground clear.
    for (const TruckEntry& truck : track.trucks)
        if (truck.x != 0 || truck.z != 0)
            obstacles_.push_back({truck.x * 0.5, truck.z * 0.5, truck.x * 0.5, truck.z * 0.5, corridor});

    // The grid lists each obstacle in every cell its bounding box touches.
    const std::size_t cellCount = std::size_t(cells_) * std::size_t(cells_);
    // An obstacle's inclusive cell range, kept so that the counting and the filling pass visit
    // exactly the same cells.
    struct Span
    {
        int x0, x1, z0, z1;
    };
    std::vector<Span> spans;
    spans.reserve(obstacles_.size());
    cellStart_.assign(cellCount + 1, 0);
    for (const VegetationObstacle& o : obstacles_) {
        // With an infinite radius the box would span the whole grid, so such an obstacle is listed
        // only under the cells of its bare segment.
        const double r = std::isfinite(o.radius) ? o.radius : 0.0;
        const Span s{ClampCell(std::min(o.x1, o.x2) - r, cells_), ClampCell(std::max(o.x1, o.x2) + r, cells_),
                     ClampCell(std::min(o.z1, o.z2) - r, cells_),
                     ClampCell(std::max(o.z1, o.z2) + r, cells_)};
        spans.push_back(s);
        for (int z = s.z0; z <= s.z1; ++z)
            for (int x = s.x0; x <= s.x1; ++x)
                ++cellStart_[std::size_t(z) * std::size_t(cells_) + std::size_t(x) + 1];
    }
    // After this sum, cell c owns the items from cellStart_[c] up to, but not including,
    // cellStart_[c + 1].
    for (std::size_t c = 0; c < cellCount; ++c)
        cellStart_[c + 1] += cellStart_[c];
    cellItems_.assign(cellStart_[cellCount], 0);
    // Filling moves the write positions, so it works on a copy; IsNear still needs cellStart_
    // unchanged.
    std::vector<uint32_t> fill(cellStart_.begin(), cellStart_.end() - 1);
    for (std::size_t i = 0; i < spans.size(); ++i)
        for (int z = spans[i].z0; z <= spans[i].z1; ++z)
            for (int x = spans[i].x0; x <= spans[i].x1; ++x)
                cellItems_[fill[std::size_t(z) * std::size_t(cells_) + std::size_t(x)]++] = uint32_t(i);
}

// One cell is enough to look at, because Build lists an obstacle under every cell its widened box
// touches. Points outside the world use the nearest edge cell, and before Build the answer is
// false.
bool VegetationObstacles::IsNear(double xFt, double zFt) const
{
    if (cellStart_.empty())
        return false;
    const std::size_t cell =
        std::size_t(ClampCell(zFt, cells_)) * std::size_t(cells_) + std::size_t(ClampCell(xFt, cells_));
    for (uint32_t i = cellStart_[cell]; i < cellStart_[cell + 1]; ++i) {
        const VegetationObstacle& o = obstacles_[cellItems_[i]];
        // The radius test must come first: a radius of -3 would square to 9 and block ground. A
        // point exactly at the radius is not near.
        if (o.radius > 0.0 && SegmentDistanceSquared(o, xFt, zFt) < o.radius * o.radius)
            return true;
    }
    return false;
}

// ---- The run's shared state ----

PlantingContext::PlantingContext(CTrackPOD& trackIn, CVegetation& vegetationIn, std::string& reportIn)
    : track(trackIn), vegetation(vegetationIn), report(reportIn)
{
}

void PlantingContext::Report(std::string_view line)
{
    report.append(line);
    report.append("\r\n");
}

double PlantingContext::GroundFt(double xFt, double zFt) const
{
    return double(GetGroundHeightFeet(track.terrain, xFt, zFt));
}

// Cells outside the world count as not blocked; the test also keeps the index inside the array.
bool PlantingContext::IsBlocked(int cellX, int cellZ) const
{
    if (cellX < 0 || cellZ < 0 || cellX >= cells || cellZ >= cells)
        return false;
    return blocked[std::size_t(cellZ) * std::size_t(cells) + std::size_t(cellX)] != 0;
}

// The tile map holds lake numbers from 1, with anything outside 1..count meaning no lake. A map of
// the wrong size also means no lake, and levelFt is left alone whenever the result is false.
bool PlantingContext::LakeLevelAt(int cellX, int cellZ, double& levelFt) const
{
    const std::span<const uint8_t> tiles = track.lakes.GetTileMap();
    if (cellX < 0 || cellZ < 0 || cellX >= cells || cellZ >= cells ||
        tiles.size() != std::size_t(cells) * std::size_t(cells))
        return false;
    const int lake = tiles[std::size_t(cellZ) * std::size_t(cells) + std::size_t(cellX)];
    if (lake < 1 || lake > track.lakes.GetCount())
        return false;
    const LakeEntry* entry = track.lakes.GetLake(lake - 1);
    if (!entry)
        return false;
    // Water heights are in half feet: 25 is 12.5 ft.
    levelFt = entry->waterHeight * 0.5;
    return true;
}

// Main water applies across the whole world, a lake only within its own tiles. Ground exactly at
// water level is dry.
bool PlantingContext::UnderWater(double xFt, double zFt, double groundFt) const
{
    if (mainWater && groundFt < mainWaterFt)
        return true;
    double lakeFt = 0.0;
    // floor is needed before the cast: -0.5 becomes tile -1, which LakeLevelAt rejects, while a
    // plain cast would give tile 0.
    return LakeLevelAt(int(std::floor(xFt / kPlantingTileFt)), int(std::floor(zFt / kPlantingTileFt)),
                       lakeFt) &&
           groundFt < lakeFt;
}

// ---- Point grid ----

void PointGrid::Reset(int cells)
{
    // Each cell heads a linked list threaded through points_ by index, with -1 as its end.
    cells_ = std::max(cells, 1);
    heads_.assign(std::size_t(cells_) * std::size_t(cells_), -1);
    points_.clear();
    points_.reserve(1024);
}

// Keeps the grid size and the allocated memory for reuse. Both arrays must be emptied together,
// since heads_ holds indexes into points_.
void PointGrid::Clear()
{
    std::fill(heads_.begin(), heads_.end(), -1);
    points_.clear();
}

int PointGrid::CellOf(double value) const
{
    return ClampCell(value, cells_);
}

void PointGrid::Add(double x, double z, double spacing)
{
    if (points_.size() == points_.capacity())
        points_.reserve(std::max<std::size_t>(1024, points_.capacity() * 2));
    const std::size_t cell = std::size_t(CellOf(z)) * std::size_t(cells_) + std::size_t(CellOf(x));
    // The new point goes to the front of its cell's list, so the old head has to be stored as its
    // link before the head is replaced.
    points_.push_back({float(x), float(z), float(spacing), heads_[cell]});
    heads_[cell] = int32_t(points_.size() - 1);
}

// Two points are too close when their distance is less than the mean of their spacings.
// largestSpacing must be no smaller than any spacing in the grid, or a widely spaced neighbour may
// lie beyond the cells searched.
bool PointGrid::HasPointWithin(double x, double z, double spacing, double largestSpacing) const
{
    if (points_.empty())
        return false;
    const double reach = std::ceil(((spacing + largestSpacing) / 2.0) / kPlantingTileFt);
    // The search reaches at least one cell each way, as a close neighbour can lie just across a
    // tile border. A huge reach is capped before the cast and then covers the whole grid.
    const int k =
        reach >= double(cells_ - 1) ? std::max(cells_ - 1, 1) : std::max(1, reach >= 1.0 ? int(reach) : 1);
    const int cx = CellOf(x), cz = CellOf(z);
    for (int gz = std::max(0, cz - k); gz <= std::min(cells_ - 1, cz + k); ++gz) {
        for (int gx = std::max(0, cx - k); gx <= std::min(cells_ - 1, cx + k); ++gx) {
            for (int32_t i = heads_[std::size_t(gz) * std::size_t(cells_) + std::size_t(gx)]; i >= 0;
                 i = points_[std::size_t(i)].next) {
                const Point& p = points_[std::size_t(i)];
                // Spacings of 10 and 30 ft require 20 ft between the two; exactly 20 ft is
                // allowed.
                const double limit = (spacing + double(p.spacing)) / 2.0;
                const double dx = double(p.x) - x, dz = double(p.z) - z;
                if (dx * dx + dz * dz < limit * limit)
                    return true;
            }
        }
    }
    return false;
}

// ---- Species and entries ----

int AddSpecies(PlantingContext& context, const VegetationEntry& entry, int kind)
{
    // Settings that have no effect stay at their defaults in the candidate, so entries differing
    // only in those share one species. Returns the species index, or -1 when the limits leave no
    // room.
    VegetationSpecies candidate;
    candidate.name = CutName(entry.model);
    candidate.farModel = entry.facing ? std::string() : CutName(entry.farModel);
    candidate.kind = uint8_t(kind);
    // Grass does not collide, whatever its entry says.
    candidate.collide = kind == kTreeLayer ? uint8_t(std::clamp(entry.collide, 0, 2)) : uint8_t(0);
    if (entry.facing)
        candidate.flags |= kSpeciesFacing;
    if (entry.castShadow)
        candidate.flags |= kSpeciesCastShadow;
    // A cross-fade needs a far model to fade to, so facing entries and those without one lose the
    // flag.
    if (entry.crossFade && !entry.facing && kind == kTreeLayer && !entry.farModel.empty())
        candidate.flags |= kSpeciesCrossFade;
    if (candidate.collide == kCollideTrunk) {
        // The diameter is stored in 1/64 ft and the height in 1/16 ft: 1.5 ft becomes 96 and 20 ft
        // becomes 320. Larger values stop at 65535 instead of wrapping.
        candidate.trunkDiameter = uint16_t(NearestClamped(double(entry.trunkDiameterFt) * 64.0, 0, 65535));
        candidate.trunkHeight = uint16_t(NearestClamped(double(entry.trunkHeightFt) * 16.0, 0, 65535));
    }
    // Searched before the limits are checked, so an entry can still use a species already listed
    // when the list is full.
    for (std::size_t i = 0; i < context.species.size(); ++i)
        if (context.species[i] == candidate)
            return int(i);
    if (int(context.species.size()) < kMaxPlantedSpecies &&
        (kind != kGrassLayer || context.grassSpecies < kMaxPlantedGrassSpecies)) {
        context.species.push_back(std::move(candidate));
        if (kind == kGrassLayer)
            ++context.grassSpecies;
        return int(context.species.size() - 1);
    }
    if (!context.tooManySpeciesWarned) {
        context.tooManySpeciesWarned = true;
        context.Report(
            FormatLimited(1023,
                          "Warning: too many species (at most %d, of which %d ground cover) - the rest "
                          "are skipped.",
                          kMaxPlantedSpecies, kMaxPlantedGrassSpecies));
    }
    return -1;
}

// Resolves a class's entries to species and returns the summed weight of the usable ones, 0 when
// the class can plant nothing.
int64_t BuildEntryList(PlantingContext& context, const VegetationClass& vegetationClass, int kind,
                       PlantingEntryList& list)
{
    list = PlantingEntryList{};
    const std::size_t count = std::min<std::size_t>(vegetationClass.entries.size(), kMaxVegetationEntries);
    // Slots match the class's entries one for one, and unusable entries keep theirs, so an index
    // from PickEntry fits both lists.
    list.entries.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const VegetationEntry& entry = vegetationClass.entries[i];
        PlantingEntry& slot = list.entries[i];
        if (entry.model.empty())
            continue;
        const int found = context.track.FindModel(entry.model);
        const CTrackModel* model = found >= 0 ? context.track.models.Get(found) : nullptr;
        if (!model) {
            const bool warned = std::any_of(
                context.warnedModels.begin(), context.warnedModels.end(),
                [&](const std::string& name) { return platform::EqualsNoCase(name, entry.model); });
            if (!warned) {
                if (int(context.warnedModels.size()) < kMaxWarnedModels)
                    context.warnedModels.push_back(CutName(entry.model));
                context.Report(
                    FormatLimited(1023,
                                  "Warning: model %s is not in the track's model list - its entries "
                                  "plant nothing.",
                                  CutName(entry.model).c_str()));
            }
            continue;
        }
        slot.species = AddSpecies(context, entry, kind);
        if (slot.species < 0)
            continue;
        slot.usable = true;
        // The model's base is in 1/128 ft: 64 is half a foot.
        slot.baseOffsetFt = model->GetBase() / 128.0;
        if (entry.facing && !entry.farModel.empty())
            context.Report(FormatLimited(1023, "%s is facing - its far card is not used.",
                                         CutName(entry.model).c_str()));
        // A weight below 1 counts as 1. PickEntry must apply the same rule, or its draw would not
        // match this total.
        list.totalWeight += std::max(1, entry.weight);
    }
    return list.totalWeight;
}

// Draws an entry in proportion to its weight. With weights 3 and 1 the draw is 0..3: 0, 1 and 2
// pick the first entry, 3 picks the second.
int PickEntry(VegetationRng& rng, const VegetationClass& vegetationClass, const PlantingEntryList& list,
              int64_t totalWeight)
{
    // Guards the remainder below against division by zero; no random number is used up in this
    // case.
    if (totalWeight < 1)
        return -1;
    int64_t r = int64_t(rng.Next() % uint64_t(totalWeight));
    int last = -1;
    for (std::size_t i = 0; i < list.entries.size() && i < vegetationClass.entries.size(); ++i) {
        if (!list.entries[i].usable)
            continue;
        last = int(i);
        r -= std::max(1, vegetationClass.entries[i].weight);
        if (r < 0)
            return int(i);
    }
    // Reached only when totalWeight exceeds the usable weights; the last usable entry then takes
    // the rest, or -1 if there is none.
    return last;
}

// ---- The run ----

namespace {

// Returns false only before the old planting has been touched. A failed allocation leaves as
// std::bad_alloc for PlantVegetation to handle.
bool RunPlanting(CTrackPOD& track, CVegetation& vegetation, std::string& report)
{
    PlantingContext context(track, vegetation, report);
    const int cells = track.GetWorldCells();
    if (!track.terrain.GetHeights8()) {
        context.Report("The track has no terrain.");
        return false;
    }
    if ((cells != 256 && cells != 512) || cells != vegetation.GetWorldCells()) {
        context.Report("The vegetation is not for this track's world size.");
        return false;
    }
    context.cells = cells;
    // The last position inside the world, so that a position's tile stays below cells.
    context.maxPosition = cells * kVegetationCellUnits - 1;
    context.worldFt = cells * kPlantingTileFt;
    // A water level of 0 means the track has no main water; other levels are in half feet.
    context.mainWater = track.GetWaterLevel() > 0;
    context.mainWaterFt = track.GetWaterLevel() * 0.5;
    track.terrain.SyncHeights();

    // Raised ground boxes block their own cell.
    context.blocked.assign(std::size_t(cells) * std::size_t(cells), 0);
    for (std::size_t slot = 0; slot < track.groundBoxes.Capacity(); ++slot) {
        const GroundBox* box = track.groundBoxes.Get(long(slot));
        // The cell bounds are checked here because a box beyond them would write outside blocked.
        if (box && box->highHeight >= kRaisedBoxHeight && box->cellX < uint32_t(cells) &&
            box->cellZ < uint32_t(cells))
            context.blocked[std::size_t(box->cellZ) * std::size_t(cells) + box->cellX] = 1;
    }

    // usable marks the layers whose map was built. A missing or undecodable mask costs only its
    // own layer.
    std::array<MaskClassMap, kVegetationLayerCount> maps;
    std::array<bool, kVegetationLayerCount> usable{};
    for (int layer = 0; layer < kVegetationLayerCount; ++layer) {
        const std::vector<VegetationClass>& classes = vegetation.classes[std::size_t(layer)];
        if (!vegetation.HasMask(layer)) {
            if (!classes.empty())
                context.Report(FormatLimited(
                    1023, "Warning: there is no %s mask - nothing is planted for it.", LayerWord(layer)));
            continue;
        }
        MaskImage image;
        std::string error;
        if (!DecodeVegetationMask(&vegetation, layer, image, error)) {
            context.Report(FormatLimited(1023, "Warning: the %s mask could not be used: %s", LayerWord(layer),
                                         error.c_str()));
            continue;
        }
        MaskClassMap& map = maps[std::size_t(layer)];
        // Failure here means memory ran out, so it joins the other allocation failures in
        // PlantVegetation.
        if (!BuildMaskClassMap(map, image, classes, context.worldFt))
            throw std::bad_alloc();
        // Freed before the next layer is decoded, so two images are not held at once: 16,384 x
        // 16,384 x 3 bytes is 768 MiB.
        FreeMaskImage(image);
        usable[std::size_t(layer)] = true;
        // Testing painted first avoids dividing by zero. 30 stray pixels of 2000 are 1.5% and give
        // the warning; 20 are exactly 1% and do not.
        if (!classes.empty() && map.painted > 0.0 && map.unmatched / map.painted > 0.01) {
            context.Report(
                FormatLimited(1023, "Warning: %.1f%% of the painted pixels in the %s mask match no colour.",
                              map.unmatched * 100.0 / map.painted, LayerWord(layer)));
            context.Report("Paint vegetation masks with a hard-edged brush (no anti-aliasing).");
        }
    }
    if (!usable[kTreeLayer] && !usable[kGrassLayer]) {
        context.Report("There is no vegetation mask to plant from.");
        return false;
    }
    if (MasksAreIdentical(vegetation))
        context.Report(
            "Note: the grass mask (_G) is an exact copy of the tree mask (_V) - every tree area will also "
            "be carpeted in grass. Paint a separate _G unless that is what you want.");

    context.obstacles.Build(track, vegetation, cells);

    if (usable[kTreeLayer]) {
        const std::vector<VegetationClass>& classes = vegetation.classes[kTreeLayer];
        const std::size_t classCount = std::min<std::size_t>(classes.size(), kMaxVegetationClasses);
        // HasPointWithin needs the largest spacing to size its search, so it is taken over all
        // classes before the first tree is planted. Spacings below 2 ft count as 2.
        for (std::size_t c = 0; c < classCount; ++c)
            context.largestSpacing =
                std::max(context.largestSpacing, std::max(2.0, double(classes[c].spacingFt)));
        context.trees.reserve(kMaxPlantedTrees);
        context.treeGrid.Reset(cells);
        PointGrid samples;
        samples.Reset(cells);
        // Classes plant in list order, so earlier ones have first claim on the tree limit and
        // later ones go bare once it is reached.
        for (std::size_t c = 0; c < classCount; ++c) {
            if (context.trees.size() >= std::size_t(kMaxPlantedTrees)) {
                context.treeLimitReached = true;
                break;
            }
            PlantTreeClass(context, maps[kTreeLayer], int(c), samples);
        }
        if (context.treeLimitReached)
            context.Report(
                FormatLimited(1023,
                              "Warning: the tree limit of %d was reached - later colours and areas are "
                              "bare.",
                              kMaxPlantedTrees));
        const PlantingRejects& r = context.rejects;
        if (r.Any())
            context.Report(
                FormatLimited(1023,
                              "Trees rejected: %d on raised ground, %d near objects / the course / the "
                              "grid, %d in water, %d too steep, %d overlapping.",
                              r.raisedGround, r.nearObstacle, r.inWater, r.tooSteep, r.overlapping));
    }
    if (usable[kGrassLayer] && !vegetation.classes[kGrassLayer].empty())
        PlantGrass(context, maps[kGrassLayer]);
    // The class maps are no longer needed, and dropping them makes room for the sorted copies.
    maps = {};

    // Clumps go by tile; each tile's run is shuffled so that a thinned view
    // of a tile's first clumps is still spread over its classes.
    const std::size_t tileCount = std::size_t(cells) * std::size_t(cells);
    std::vector<GrassClump> clumps;
    if (!context.clumps.empty()) {
        clumps = SortedByKey(context.clumps, tileCount, [cells](const GrassClump& c) {
            return std::size_t(c.tileZ) * std::size_t(cells) + c.tileX;
        });
        // Swapping with an empty vector gives the memory back, whereas clear() would keep it
        // allocated.
        std::vector<GrassClump>().swap(context.clumps);
        // One generator runs through all tiles, so a changed clump count in one tile also changes
        // the shuffle of the tiles after it.
        VegetationRng rng;
        rng.Seed(VegetationShuffleSeed(vegetation.seed));
        std::size_t first = 0;
        while (first < clumps.size()) {
            std::size_t end = first + 1;
            while (end < clumps.size() && clumps[end].tileX == clumps[first].tileX &&
                   clumps[end].tileZ == clumps[first].tileZ)
                ++end;
            std::size_t w = first, l = end - 1;
            // A Fisher-Yates shuffle from the back. For clumps 10..12 the first draw picks from
            // all three and goes to 12, the second picks from 10 and 11 and goes to 11. A tile
            // with one clump draws nothing.
            while (w < l) {
                const std::size_t j = w + rng.Next() % uint32_t(l - w + 1);
                std::swap(clumps[j], clumps[l]);
                --l;
            }
            first = end;
        }
    }
    // A tile is 8192 position units wide, so x = 20000 is in column 2. Trees of one tile keep the
    // order they were planted in.
    std::vector<PlantedTree> trees = SortedByKey(context.trees, tileCount, [cells](const PlantedTree& t) {
        return std::size_t(t.z >> 13) * std::size_t(cells) + std::size_t(t.x >> 13);
    });
    std::vector<VegetationSpecies> species = context.species;

    // Everything is built: from here nothing can fail.
    const int treeCount = int(trees.size());
    const int clumpCount = int(clumps.size());
    const int speciesCount = int(species.size());
    vegetation.ClearPlanted();
    vegetation.SetPlanted(std::move(species), std::move(trees), std::move(clumps));
    // Records which mask bytes this planting was made from.
    for (int layer = 0; layer < kVegetationLayerCount; ++layer)
        vegetation.maskCrc[std::size_t(layer)] = vegetation.GetMaskCrc(layer);
    vegetation.masksChanged = false;

    // The planting stands now; a report line that finds no memory only goes missing.
    try {
        // An exception leaving here would make PlantVegetation return false although the new
        // planting is already in place, so it is caught on the spot.
        context.Report(FormatLimited(1023, "Planted %d trees and %d grass clumps (%d species).", treeCount,
                                     clumpCount, speciesCount));
        for (const VegetationModelProblem& problem :
             CollectVegetationModelsNotInstancing(track, vegetation, 16))
            context.Report(FormatLimited(
                1023,
                problem.grass ? "Warning: %s will not be instanced by the game (%s) - as grass "
                                "it is not drawn at all."
                              : "Warning: %s will not be instanced by the game (%s) - as a tree "
                                "it draws only the nearest ~128 copies.",
                problem.model.c_str(), problem.reason.c_str()));
    } catch (const std::bad_alloc&) {
    }
    return true;
}

} // namespace

// Returns true once a new planting is in place; on false the report says why, if there was memory
// to do so.
bool PlantVegetation(CTrackPOD& track, CVegetation& vegetation, std::string& report)
{
    // Running out of memory anywhere ends the run; the new result is only put
    // in place once all of it has been built, so the old one then stays.
    const std::size_t reportStart = report.size();
    try {
        return RunPlanting(track, vegetation, report);
    } catch (const std::bad_alloc&) {
        // Adding this line may itself fail for lack of memory. The report is then cut back to its
        // length before the run, which needs no allocation, and the caller sees only the false
        // result.
        try {
            report.append("Out of memory.\r\n");
        } catch (const std::bad_alloc&) {
            report.resize(reportStart);
        }
        return false;
    }
}
