/*
 * Solves the lakes of a square map whose edges wrap round: it floods tiles from the seeds, then
 * works out hold heights, error flags, tile counts, spots and bounds. The passes of Solve depend
 * on their order: the spill floods, the counting and the spots read the tile map that the first
 * floods fill, and spots are gathered just for lakes the counting flagged. In that map 0 is dry
 * and another value is a lake's index plus one. Work arrays live in a scratch object kept between
 * calls, so what an earlier solve left in them is cleared or overwritten before use.
 */
#include "water/LakeFlood.h"
#include "water/LakeGroundReads.h"
#include "water/LakeNotches.h"
#include "water/LakeSet.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>

namespace {

// Steps to the four neighbours: k = 0 is z - 1, 1 is x + 1, 2 is z + 1 and 3 is x - 1. The same k
// is handed to the edge reads, so this order must agree with theirs.
constexpr int kDx[4] = {0, 1, 0, -1};
constexpr int kDz[4] = {-1, 0, 1, 0};

// The stored count may be out of range; clamping it keeps each seed loop inside the seeds array.
// The bad count itself is flagged by SeedSpills::Finish.
int SeedsUsed(const LakeEntry& lake)
{
    return std::clamp<int>(lake.seedCount, 0, LakeEntry::kMaxSeeds);
}

// 64-bit words of a presence row of bits.
std::size_t RowWords(int size)
{
    // Rounds up to whole words: 256 tiles take (256 + 63) / 64 = 4 words.
    return (std::size_t(size) + 63) / 64;
}

// The exact-height test of the terrain's 32-ft points inline (the test its
// ground hands out, CellTouchesLevel); any other ground through IsGroundAtWater.
class AtWaterTest
{
public:
    // The inline path needs 32-bit heights, one point per cell, a side of 256 or 512 and exactly
    // the matching CellTouchesLevel as the ground's own test. Otherwise points_ stays null, which
    // sends both tests to IsGroundAtWater.
    explicit AtWaterTest(const LakeGround& ground) : ground_(ground)
    {
        if (ground.heights8 || !ground.heights || ground.pointsPerCell != 1)
            return;
        const int log2 = GroundLog2Cells(ground);
        if ((log2 == 8 && ground.levelTest == &CellTouchesLevel<256>) ||
            (log2 == 9 && ground.levelTest == &CellTouchesLevel<512>)) {
            points_ = ground.heights;
            log2_ = log2;
            mask_ = (1 << log2) - 1;
        }
    }
    // level: the water height in ground units.
    bool operator()(int x, int z, int32_t height, int32_t level) const
    {
        if (!points_)
            return IsGroundAtWater(ground_, x, z, height);
        // Stored points are halved before the compare, so at level 100 both 200 and 201 match. The
        // masks wrap the far corners of the last column and row to 0.
        auto at = [&](int px, int pz) {
            return (points_[(std::size_t(pz & mask_) << log2_) + std::size_t(px & mask_)] >> 1) == level;
        };
        return at(x, z) || at(x + 1, z) || at(x, z + 1) || at(x + 1, z + 1);
    }
    // The test for tiles x0 .. x1 - 1 of row z at once: the points x0 .. x1
    // of two rows, read in one sweep.
    bool Run(int x0, int x1, int z, int32_t height, int32_t level) const
    {
        if (!points_) {
            for (int x = x0; x < x1; ++x)
                if (IsGroundAtWater(ground_, x, z, height))
                    return true;
            return false;
        }
        const int32_t* upper = points_ + (std::size_t(z & mask_) << log2_);
        const int32_t* lower = points_ + (std::size_t((z + 1) & mask_) << log2_);
        // A run of tiles has one more point than tiles. When it ends at the map's edge, its last
        // point is column 0: with a mask of 255 and x1 = 256 the sweep stops at 255 and the
        // wrapped point is tested after it.
        const int last = std::min(x1, mask_);
        int hits = 0;
        for (int p = x0; p <= last; ++p)
            hits |= int((upper[p] >> 1) == level) | int((lower[p] >> 1) == level);
        if (x1 > mask_)
            hits |= int((upper[0] >> 1) == level) | int((lower[0] >> 1) == level);
        return hits != 0;
    }

private:
    const LakeGround& ground_;
    const int32_t* points_ = nullptr;
    int log2_ = 0;
    int mask_ = 0;
};

// Eight tiles of a map row without a lake, tested at once: most of a map is dry.
bool EightDry(const uint8_t* tiles)
{
    // memcpy reads the eight bytes whatever their alignment; the caller must make sure that eight
    // tiles are left in the row.
    uint64_t word = 0;
    std::memcpy(&word, tiles, sizeof word);
    return word == 0;
}

} // namespace

// Results go to tileMap_ and the lake entries. If the map can't be allocated it is left empty. If
// the ground doesn't match or the scratch can't be allocated, the map stays all dry and the
// entries keep the reset values given below.
void CLakeSet::Solve(const LakeGround& ground, int32_t mainWater)
{
    // A stored map belongs to the lake count it was made for.
    storedMapInUse_ = false;
    sharedFloodCount_ = 0;
    if (!storedMap_.empty() && storedMapLakeCount_ != count_)
        FreeStoredMap();

    const std::size_t n = TileCount();
    try {
        if (tileMap_.size() != n)
            tileMap_.assign(n, 0);
        else
            std::fill(tileMap_.begin(), tileMap_.end(), uint8_t(0));
    } catch (const std::bad_alloc&) {
        // Swapping with a temporary releases the storage and leaves size 0, which FloodFromLowTile
        // recognises as having no map.
        std::vector<uint8_t>().swap(tileMap_);
        return;
    }

    bool tooMany = false;
    if (count_ < 0)
        count_ = 0;
    // Surplus lakes are dropped, and tooMany then puts kLakeBadSeedCount on each lake that is
    // kept.
    if (count_ > kMaxLakes) {
        count_ = kMaxLakes;
        tooMany = true;
    }
    const int count = count_;
    if (count == 0)
        return;

    for (int i = 0; i < count; ++i) {
        LakeEntry& lake = lakes_[i];
        // The later passes add flags with |= and count up from these values, so the whole reset
        // has to come before them. A height or tile of -1 stands for none.
        lake.errorFlags = tooMany ? kLakeBadSeedCount : 0;
        lake.holdHeight = -1;
        lake.escapeTile = -1;
        lake.spotCount = 0;
        lake.spotDivisor = 1;
        lake.spotX.fill(0);
        lake.spotZ.fill(0);
        lake.tileCount = 0;
        lake.firstX = lake.firstZ = lake.lastX = lake.lastZ = 0;
    }

    if (!GroundMatches(ground))
        return;

    const int size = size_;
    const int mask = size - 1;
    SolveScratch* work = solveScratch_.scratch.get();
    try {
        if (!work) {
            solveScratch_.scratch = std::make_unique<SolveScratch>();
            work = solveScratch_.scratch.get();
        }
        // Old marks must go, since a number left from the last solve would make a tile look
        // already seen. The queue needs no clearing because its slots are written before they are
        // read.
        if (work->marks.size() != n) {
            work->marks.assign(n, 0);
            work->queue.assign(n, 0);
        } else {
            std::fill(work->marks.begin(), work->marks.end(), uint8_t(0));
        }
        work->rows.assign(std::size_t(count) * 2 * RowWords(size), 0);
    } catch (const std::bad_alloc&) {
        // Dropping the whole scratch keeps a half-sized one from being taken for ready by the next
        // call.
        solveScratch_.scratch.reset();
        return;
    }
    std::vector<uint8_t>& marks = work->marks;
    std::vector<uint32_t>& queue = work->queue;
    std::vector<uint64_t>& rows = work->rows; // per lake: x presence bits, then z presence bits

    LakeNotchContext* context = nullptr;
    if (HasNotchData()) {
        if (!work->context || work->context->GetShift() != shift_)
            work->context = LakeNotchContext::Create(shift_);
        context = work->context.get();
    }
    // There is one context for all lakes and each call rebuilds it, so a returned pointer
    // describes its lake only until the next rebuild. Null means no active notches, which lets the
    // caller use the faster direct reads.
    auto contextFor = [&](int lake, int32_t height) -> const LakeNotchContext* {
        if (!context || !HasNotches(lake))
            return nullptr;
        BuildNotchContext(*context, ground, lake, height);
        return context->IsActive() ? context : nullptr;
    };

    const bool edges = notchMode_ == LakeNotchMode::NotchEdges && GroundPointsPerCell(ground) > 0;
    // Masking wraps coordinates, which needs a power-of-two size: with size 256, x = -1 becomes
    // 255.
    auto index = [this, mask](int x, int z) {
        return std::size_t(x & mask) + (std::size_t(z & mask) << shift_);
    };

    // Flood every lake from its seeds; the first lake to reach a tile keeps it.
    auto floodLake = [&](const auto& groundReads, int i) {
        // Locals: the byte stores below could otherwise alias every member.
        const auto reads = groundReads;
        const int sh = shift_;
        uint8_t* map = tileMap_.data();
        // A mark holds the number of the last lake that saw the tile. Numbers differ between
        // lakes, so marks need no clearing from one lake to the next.
        uint8_t* seen = marks.data();
        uint32_t* fifo = queue.data();
        LakeEntry& lake = lakes_[i];
        const uint8_t number = static_cast<uint8_t>(i + 1);
        const int32_t w = WaterToGroundUnits(ground, lake.waterHeight);
        int32_t flags = 0;
        std::size_t head = 0;
        std::size_t tail = 0;
        for (int s = 0; s < SeedsUsed(lake); ++s) {
            const int x = lake.seeds[s].x & mask;
            const int z = lake.seeds[s].z & mask;
            const int32_t seedGround = edges ? reads.Tile(x, z) : reads.PlainTile(x, z);
            if (w < seedGround) {
                flags |= kLakeSeedAboveWater;
                continue;
            }
            const std::size_t tile = index(x, z);
            // These seeds are dropped without a flag. The seen test also stops two seeds on one
            // tile from queueing it twice.
            if (reads.NotchTile(x, z) || reads.Tile(x, z) > w || seen[tile] == number)
                continue;
            seen[tile] = number;
            fifo[tail++] = static_cast<uint32_t>(tile);
        }
        while (head < tail) {
            const uint32_t tile = fifo[head++];
            // An overlapped tile stays with the earlier lake, but the later lake still floods on
            // through it. Both lakes get the flag, and equal water heights choose the touching
            // flag instead of the overlap one.
            const uint8_t held = map[tile];
            if (held == 0) {
                map[tile] = number;
            } else if (held != number) {
                LakeEntry& other = lakes_[held - 1];
                const int32_t bit =
                    other.waterHeight == lake.waterHeight ? kLakeTouchesSameHeight : kLakeOverlapsOtherHeight;
                flags |= bit;
                other.errorFlags |= bit;
            }
            const int x = static_cast<int>(tile & uint32_t(mask));
            const int z = static_cast<int>(tile >> sh);
            // k comes in as an integral_constant, so the reads get the direction as a compile-time
            // value.
            auto side = [&](auto k) {
                const int nx = (x + kDx[k]) & mask;
                const int nz = (z + kDz[k]) & mask;
                const uint32_t next = uint32_t(nx) + (uint32_t(nz) << sh);
                // Tiles are marked when queued, not when taken out, so each enters once per lake
                // and a queue of n slots can't overflow.
                if (seen[next] == number)
                    return;
                // With edges, the height of the shared edge decides whether water passes, and the
                // neighbour's own tile height isn't asked. Otherwise the neighbour's tile height
                // decides.
                if (edges) {
                    if (reads.NotchEdge(x, z, k) || reads.Edge(x, z, k) > w)
                        return;
                } else if (reads.Tile(nx, nz) > w || reads.NotchTile(nx, nz)) {
                    return;
                }
                seen[next] = number;
                fifo[tail++] = next;
            };
            side(std::integral_constant<int, 0>{});
            side(std::integral_constant<int, 1>{});
            side(std::integral_constant<int, 2>{});
            side(std::integral_constant<int, 3>{});
        }
        lake.errorFlags |= flags;
    };
    for (int i = 0; i < count; ++i) {
        const LakeNotchContext* use = contextFor(i, lakes_[i].waterHeight);
        // Direct reads know nothing of notches, so a lake with an active context takes the general
        // ones, as does a ground that WithDirectReads turns down.
        if (use || generalReads_ ||
            !lakereads::WithDirectReads(ground, [&](const auto& reads) { floodLake(reads, i); }))
            floodLake(lakereads::GeneralReads{ground, use}, i);
    }

    // Holding: the lowest spill over the seeds.
    SpillScratch& scratch = work->spill;
    // Without this scratch each seed below reports -1, so a lake with seeds ends up marked as
    // spilling with a hold height of -1.
    const bool scratchOk = PrepareSpillScratch(scratch);
    bool sharing = sharedFloods_ && scratchOk;
    if (sharing) {
        try {
            // Failing here just turns sharing off; each low tile then gets a full flood of its
            // own.
            lakeflood::SharedFloods::Reserve(scratch.sharedTiles, scratch.sharedKeys);
        } catch (const std::bad_alloc&) {
            sharing = false;
        }
    }
    const int32_t ceiling = LakeHeightCeiling(ground);
    for (int i = 0; i < count; ++i) {
        LakeEntry& lake = lakes_[i];
        const int seeds = SeedsUsed(lake);
        SeedSpills spills(seeds, ceiling);
        const LakeNotchContext* use = seeds > 0 ? contextFor(i, lake.waterHeight) : nullptr;
        // Seeds of one basin descend to one low tile: its flood is done once.
        // Floods from low tiles of one flat bottom share what they have in
        // common (SharedFloods).
        std::array<uint32_t, LakeEntry::kMaxSeeds> lowTiles{};
        std::array<int, LakeEntry::kMaxSeeds> seedFlood{};
        std::array<SpillFlood, LakeEntry::kMaxSeeds> floods{};
        int flooded = 0;
        if (scratchOk) {
            for (int s = 0; s < seeds; ++s) {
                const uint32_t low = SpillLowTile(ground, use, lake.seeds[s].x, lake.seeds[s].z);
                // Seeds with low tiles 40, 40 and 90 give lowTiles {40, 90} and seedFlood {0, 0,
                // 1}: two floods for three seeds.
                int known = 0;
                while (known < flooded && lowTiles[static_cast<std::size_t>(known)] != low)
                    ++known;
                if (known == flooded)
                    lowTiles[static_cast<std::size_t>(flooded++)] = low;
                seedFlood[static_cast<std::size_t>(s)] = known;
            }
            std::optional<lakeflood::SharedFloods> shared;
            if (sharing && flooded > 1)
                shared.emplace(scratch.sharedTiles, scratch.sharedKeys);
            for (std::size_t f = 0; f < std::size_t(flooded); ++f) {
                // Begin is told whether another flood follows, and FloodFromLowTile makes the
                // matching End call.
                if (shared)
                    shared->Begin(f + 1 < std::size_t(flooded));
                floods[f] = FloodFromLowTile(ground, use, mainWater, lowTiles[f], i, scratch,
                                             shared ? &*shared : nullptr);
            }
            if (shared)
                sharedFloodCount_ += shared->SharedCount();
        }
        // The result is worked out per seed even when the flood is common, because SpillResult may
        // compare the level with the ground at the seed itself.
        for (int s = 0; s < seeds; ++s) {
            int32_t escape = -1;
            int32_t r = -1;
            if (scratchOk)
                r = SpillResult(ground, mainWater, floods[std::size_t(seedFlood[std::size_t(s)])],
                                lake.seeds[s].x, lake.seeds[s].z, escape);
            spills.Add(r, escape);
        }
        spills.Finish(lake, mainWater, tooMany);
    }

    // Counting, lakes of one height that touch along an edge (they should be
    // one lake), main water and ground at the water line.
    const int32_t mainLevel = WaterToGroundUnits(ground, mainWater);
    const AtWaterTest atWater(ground);
    std::array<int32_t, kMaxLakes> waterLevels{};
    for (int i = 0; i < count; ++i)
        waterLevels[std::size_t(i)] = WaterToGroundUnits(ground, lakes_[i].waterHeight);
    const std::size_t words = RowWords(size);
    const uint8_t* map = tileMap_.data();
    for (int z = 0; z < size; ++z) {
        const uint8_t* line = map + (std::size_t(z) << shift_);
        const uint8_t* nextLine = map + (std::size_t((z + 1) & mask) << shift_);
        for (int x = 0; x < size;) {
            // The eight-tile skip starts at multiples of 8. After a run that ends at 13, tiles 13
            // to 15 go one at a time and the skip resumes at 16.
            if (x % 8 == 0 && x + 8 <= size && EightDry(line + x)) {
                x += 8;
                continue;
            }
            const uint8_t o = line[x];
            if (o == 0) {
                ++x;
                continue;
            }
            // A run of one lake's tiles, taken at once.
            int end = x + 1;
            while (end < size && line[end] == o)
                ++end;
            LakeEntry& lake = lakes_[o - 1];
            auto touch = [&](uint8_t n) {
                if (n == 0 || n == o || lakes_[n - 1].waterHeight != lake.waterHeight)
                    return;
                lake.errorFlags |= kLakeTouchesSameHeight;
                lakes_[n - 1].errorFlags |= kLakeTouchesSameHeight;
            };
            // Looking right and down is enough: a touching pair is met from its left or upper
            // tile, and touch flags both lakes. Inside the run the right neighbour is the same
            // lake, so just the tile after its end is tested, wrapped to column 0 at the edge.
            touch(line[end & mask]);
            for (int t = x; t < end; ++t)
                touch(nextLine[t]);
            lake.tileCount += end - x;
            // Each lake owns 2 * words words, columns first and then rows. Column 70 sets bit 6 of
            // word 1.
            uint64_t* bits = rows.data() + std::size_t(o - 1) * 2 * words;
            for (int t = x; t < end; ++t)
                bits[t >> 6] |= uint64_t(1) << (t & 63);
            bits[words + std::size_t(z >> 6)] |= uint64_t(1) << (z & 63);
            if (mainWater > 0)
                for (int t = x; t < end; ++t)
                    if (mainLevel >= TileGroundHeight(ground, t, z))
                        lake.errorFlags |= kLakeReachesMainWater;
            // x moves on before the checks below, because they leave through continue and would
            // otherwise meet the same run again.
            const int first = x;
            x = end;
            if ((context && HasNotches(o - 1)) || (lake.errorFlags & kLakeGroundAtWater))
                continue;
            const int32_t level = waterLevels[std::size_t(o - 1)];
            if (atWater.Run(first, end, z, lake.waterHeight, level)) {
                lake.errorFlags |= kLakeGroundAtWater;
                continue;
            }
            if (edges)
                continue;
            // A dry neighbour can be too high to flood and still have a corner exactly at the
            // water line, so it is tested as well.
            for (int t = first; t < end && !(lake.errorFlags & kLakeGroundAtWater); ++t) {
                for (int k = 0; k < 4; ++k) {
                    const int nx = t + kDx[k];
                    const int nz = z + kDz[k];
                    if (tileMap_[index(nx, nz)] == 0 && atWater(nx, nz, lake.waterHeight, level)) {
                        lake.errorFlags |= kLakeGroundAtWater;
                        break;
                    }
                }
            }
        }
    }
    // Notched lakes were passed over above, since their test needs the shared context. Going lake
    // by lake builds it once for each instead of once for each run.
    if (context) {
        for (int i = 0; i < count; ++i) {
            if (!HasNotches(i))
                continue;
            LakeEntry& lake = lakes_[i];
            const LakeNotchContext* use = contextFor(i, lake.waterHeight);
            for (std::size_t t = 0; t < n && !(lake.errorFlags & kLakeGroundAtWater); ++t)
                if (tileMap_[t] == i + 1 &&
                    IsGroundAtWaterNotched(ground, use, static_cast<int>(t & std::size_t(mask)),
                                           static_cast<int>(t >> shift_), lake.waterHeight))
                    lake.errorFlags |= kLakeGroundAtWater;
        }
    }

    // Spots: where the ground lies exactly at the water, for the dialog to show.
    const int points = std::max(GroundPointsPerCell(ground), 1);
    // Up to 4 points per cell, spots are kept in point coordinates, otherwise as whole tiles with
    // divisor 1. Size 256 with 4 points gives a side of 1024.
    const bool byPoints = points <= 4;
    const int divisor = byPoints ? points : 1;
    const std::size_t side = std::size_t(size) * divisor;
    std::vector<uint8_t>& spotMarks = work->spotMarks;
    bool spotsReady = false;
    bool spotsFailed = false;
    for (int i = 0; i < count; ++i) {
        LakeEntry& lake = lakes_[i];
        if (!(lake.errorFlags & kLakeGroundAtWater))
            continue;
        lake.spotDivisor = divisor;
        // The marks are allocated at the first lake that needs them. After a failure no new try is
        // made, and the lakes keep their flag with a spot count of 0.
        if (!spotsReady && !spotsFailed) {
            try {
                if (spotMarks.size() != side * side)
                    spotMarks.assign(side * side, 0);
                spotsReady = true;
            } catch (const std::bad_alloc&) {
                spotsFailed = true;
            }
        }
        if (!spotsReady)
            continue;
        std::fill(spotMarks.begin(), spotMarks.end(), uint8_t(0));
        const LakeNotchContext* use = context && HasNotches(i) ? contextFor(i, lake.waterHeight) : nullptr;
        auto record = [&](int px, int pz) {
            // C++ remainders keep the sign, hence the second step: with side 1024, -1 gives -1,
            // then 1023.
            px = ((px % int(side)) + int(side)) % int(side);
            pz = ((pz % int(side)) + int(side)) % int(side);
            uint8_t& mark = spotMarks[std::size_t(pz) * side + std::size_t(px)];
            // Neighbouring tiles share corner points, so the mark keeps a point from being counted
            // twice.
            if (mark)
                return;
            mark = 1;
            // spotCount goes on counting past kMaxSpots while the arrays stop there, so readers
            // must limit their index to kMaxSpots.
            if (lake.spotCount < LakeEntry::kMaxSpots) {
                lake.spotX[lake.spotCount] = static_cast<uint16_t>(px);
                lake.spotZ[lake.spotCount] = static_cast<uint16_t>(pz);
            }
            ++lake.spotCount;
        };
        auto spotsOf = [&](int x, int z) {
            if (IsNotchTileIn(use, x, z) || !IsGroundAtWater(ground, x, z, lake.waterHeight))
                return;
            if (!byPoints)
                record(x, z);
            else
                ForEachWaterPoint(ground, use, x & mask, z & mask, lake.waterHeight, points, record);
        };
        for (int z = 0; z < size; ++z) {
            for (int x = 0; x < size; ++x) {
                if (tileMap_[index(x, z)] != i + 1)
                    continue;
                spotsOf(x, z);
                // Dry neighbours count under the same conditions as in the counting pass: no edge
                // flooding and no active notches.
                if (edges || use)
                    continue;
                for (int k = 0; k < 4; ++k)
                    if (tileMap_[index(x + kDx[k], z + kDz[k])] == 0)
                        spotsOf(x + kDx[k], z + kDz[k]);
            }
        }
    }

    // Bounds, wrap-aware.
    for (int i = 0; i < count; ++i) {
        LakeEntry& lake = lakes_[i];
        const std::span<const uint64_t> bits(rows.data() + std::size_t(i) * 2 * words, 2 * words);
        int first = 0;
        int last = 0;
        WrapAwareSpanOfBits(bits.first(words), size, first, last);
        lake.firstX = static_cast<uint16_t>(first);
        lake.lastX = static_cast<uint16_t>(last);
        WrapAwareSpanOfBits(bits.subspan(words), size, first, last);
        lake.firstZ = static_cast<uint16_t>(first);
        lake.lastZ = static_cast<uint16_t>(last);
    }
}

// Defined here, where SolveScratch is a complete type, as unique_ptr needs that to delete it.
CLakeSet::SolveScratchHolder::SolveScratchHolder() = default;
CLakeSet::SolveScratchHolder::~SolveScratchHolder() = default;

// A copy starts with no scratch and allocates its own in its first Solve, so two sets never share
// work arrays.
CLakeSet::SolveScratchHolder::SolveScratchHolder(const SolveScratchHolder&) {}

// The target keeps its own scratch. That is enough, because Solve checks sizes and shift before it
// reuses anything.
CLakeSet::SolveScratchHolder& CLakeSet::SolveScratchHolder::operator=(const SolveScratchHolder&)
{
    return *this;
}
