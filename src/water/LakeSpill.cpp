/*
 * Finds how high a lake can stand before it spills, and which water heights avoid ground lying
 * exactly at the water line. A spill search goes down from a seed to a low tile, floods from
 * there, and turns the flood's level into a water height or -1. Solve calls those steps one by
 * one, while SpillSearch chains them for a single seed. The valid-height searches instead refill
 * the lake at trial heights through FillTester and FillMeetsGroundAtWater. Notches depend on the
 * water height, so the context is rebuilt for each height tried.
 */
#include "water/LakeFlood.h"
#include "water/LakeGroundReads.h"
#include "water/LakeNotches.h"
#include "water/LakeSet.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <new>

using lakeflood::DescendToLowTile;
using lakeflood::HeapQueue;
using lakeflood::PriorityFlood;
using lakeflood::QuadHeapQueue;

namespace {

// The index k also goes to IsNotchEdgeIn and NotchEdgeHeight, so the order of directions has to
// agree with theirs.
constexpr int kDx[4] = {0, 1, 0, -1};
constexpr int kDz[4] = {-1, 0, 1, 0};

int SeedsUsed(const LakeEntry& lake)
{
    return std::clamp<int>(lake.seedCount, 0, LakeEntry::kMaxSeeds);
}

// The mode alone isn't enough: a ground with 0 points per cell is flooded by tile heights even in
// NotchEdges mode.
bool EdgeFlood(LakeNotchMode mode, const LakeGround& ground)
{
    return mode == LakeNotchMode::NotchEdges && GroundPointsPerCell(ground) > 0;
}

// The fill test over a range of heights. On the finer grounds every height at
// or below -1 and every height at or above ceiling + 1 gives the same water
// level, so each of those two classes is tested once; a search that has
// only such heights left and saw them fail can stop.
class FillTester
{
public:
    // The set and the ground are held by reference and must outlive the tester. With 8-bit heights
    // classes_ is false, so each height gets a fill of its own.
    FillTester(const CLakeSet& set, const LakeGround& ground, int lake)
        : set_(set), ground_(ground), lake_(lake)
    {
        ceiling_ = LakeHeightCeiling(ground);
        classes_ = ground.heights8 == nullptr;
    }

    // Must return true before Meets is used, since the fill gives up on arrays smaller than the
    // map. A lake without notches leaves context_ null.
    bool Prepare()
    {
        const std::size_t n = std::size_t(set_.GetWorldSize()) * set_.GetWorldSize();
        try {
            scratch_.assign(n, 0);
            queue_.assign(n, 0);
        } catch (const std::bad_alloc&) {
            return false;
        }
        if (set_.HasNotches(lake_)) {
            context_ = LakeNotchContext::Create(set_.GetShift());
            if (!context_)
                return false;
        }
        return true;
    }

    // True when the fill at this height meets ground exactly at the water.
    bool Meets(int32_t height)
    {
        // One height stands for its whole class: with a ceiling of 1000, heights 1001, 1500 and
        // 9000 are all answered by a single fill at 1001.
        if (classes_ && height <= -1)
            return Cached(low_, -1);
        if (classes_ && height >= ceiling_ + 1)
            return Cached(high_, ceiling_ + 1);
        return set_.FillMeetsGroundAtWater(ground_, lake_, height, scratch_, queue_, context_.get());
    }

    // Every height below this one (going down) is known to fail.
    bool DeadBelow(int64_t height) const { return classes_ && height <= -1 && low_ == 1; }
    // False until the class has really been tested, as high_ starts at -1. The 64-bit parameter
    // lets a search ask about heights beyond the int32_t range.
    bool DeadAbove(int64_t height) const { return classes_ && height >= int64_t(ceiling_) + 1 && high_ == 1; }

private:
    // state is low_ or high_ itself, so the answer is stored there and the fill runs once per
    // class for this tester.
    bool Cached(int& state, int32_t height)
    {
        if (state < 0)
            state =
                set_.FillMeetsGroundAtWater(ground_, lake_, height, scratch_, queue_, context_.get()) ? 1 : 0;
        return state == 1;
    }

    const CLakeSet& set_;
    const LakeGround& ground_;
    int lake_;
    int32_t ceiling_ = 0;
    bool classes_ = false;
    int low_ = -1; // -1 untested, 0 passes, 1 meets ground
    int high_ = -1;
    std::vector<uint8_t> scratch_;
    std::vector<uint32_t> queue_;
    std::unique_ptr<LakeNotchContext> context_;
};

} // namespace

bool CLakeSet::PrepareSpillScratch(SpillScratch& scratch) const
{
    const std::size_t n = TileCount();
    try {
        if (scratch.visited.size() != n) {
            // New cells hold 0 and the stamp restarts at 0 with them. FloodFromLowTile raises the
            // stamp before use, so no new cell looks visited.
            scratch.visited.assign(n, 0);
            scratch.stamp = 0;
        }
        // Reserving here makes a shortage of memory show up as a false result before a flood has
        // begun.
        scratch.heap.reserve(n);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}


// Returns a tile index, which lets Solve see that two seeds share a basin. Direct reads are used
// if there is no context and the ground has them; otherwise GeneralReads does the same descent.
uint32_t CLakeSet::SpillLowTile(const LakeGround& ground, const LakeNotchContext* context, int startX,
                                int startZ) const
{
    const bool edges = EdgeFlood(notchMode_, ground);
    uint32_t low = 0;
    if (!context && !generalReads_ && lakereads::WithDirectReads(ground, [&](const auto& reads) {
            low = DescendToLowTile(reads, edges, shift_, startX, startZ);
        }))
        return low;
    return DescendToLowTile(lakereads::GeneralReads{ground, context}, edges, shift_, startX, startZ);
}

CLakeSet::SpillFlood CLakeSet::FloodFromLowTile(const LakeGround& ground, const LakeNotchContext* context,
                                                int32_t mainWater, uint32_t lowTile, int lake,
                                                SpillScratch& scratch, lakeflood::SharedFloods* shared) const
{
    PriorityFlood flood;
    flood.edges = EdgeFlood(notchMode_, ground);
    flood.shift = shift_;
    // The map is passed on only when it fits the current size; it is empty, for example, after a
    // failed allocation in Solve.
    flood.tileMap = tileMap_.size() == TileCount() ? tileMap_.data() : nullptr;
    // Same numbering as the tile map. A lake of -1, which SpillHeightFrom allows, gives 0, the
    // number of dry tiles.
    flood.ownNumber = lake + 1;
    flood.mainWater = mainWater;
    flood.mainLevel = WaterToGroundUnits(ground, mainWater);
    // A new stamp makes all earlier visits out of date without clearing the array. When the
    // counter wraps to 0, old stamps could match again, so the array is cleared once and counting
    // restarts at 1.
    if (++scratch.stamp == 0) {
        std::fill(scratch.visited.begin(), scratch.visited.end(), uint16_t(0));
        scratch.stamp = 1;
    }
    flood.visited = &scratch.visited;
    flood.stamp = scratch.stamp;
    auto run = [&](const auto& reads, auto& queue) {
        if (shared)
            flood.RunSharing(reads, queue, lowTile, *shared);
        else
            flood.Run(reads, queue, lowTile);
    };
    if (generalReads_) {
        HeapQueue queue(scratch.heap);
        run(lakereads::GeneralReads{ground, context}, queue);
    } else {
        // Both queue types work on scratch.heap, so one scratch can serve just one flood at a
        // time.
        QuadHeapQueue queue(scratch.heap);
        if (context || !lakereads::WithDirectReads(ground, [&](const auto& reads) { run(reads, queue); }))
            run(lakereads::GeneralReads{ground, context}, queue);
    }
    // End takes the finished flood, so it has to come after the run; Solve has already called
    // Begin for it.
    if (shared)
        shared->End(flood);
    SpillFlood outcome;
    outcome.escaped = flood.escaped;
    outcome.level = flood.level;
    outcome.escapeTile = flood.escapeTile;
    return outcome;
}

// A spill of -1 means the seed's water gets away, and the first known escape tile of such a seed
// is kept. Otherwise the lowest spill wins and a tie keeps the earlier one: with lowest at 120,
// spills of 90 at tile 31 and 90 at tile 50 leave 90 and tile 31.
void CLakeSet::SeedSpills::Add(int32_t spill, int32_t escape)
{
    if (spill == -1) {
        escapes = true;
        if (remembered == -1 && escape != -1)
            remembered = escape;
    } else if (spill < lowest) {
        lowest = spill;
        lowestEscape = escape;
    }
}

void CLakeSet::SeedSpills::Finish(LakeEntry& lake, int32_t mainWater, bool tooMany) const
{
    // One escaping seed is enough to make the whole lake unable to hold, whatever the others
    // report.
    lake.holdHeight = escapes ? -1 : lowest;
    // A spill equal to the water height still holds: water at 100 is fine with 100 and flagged
    // with 99. The escape tile is written just for a spilling lake, and a tile from an escaping
    // seed goes before that of the lowest spill.
    if (escapes || lowest < lake.waterHeight) {
        lake.errorFlags |= kLakeSpills;
        lake.escapeTile = remembered != -1 ? remembered : lowestEscape;
    }
    // Equal heights count as not above. A main water of 0 or less means there is none.
    if (mainWater > 0 && mainWater >= lake.waterHeight)
        lake.errorFlags |= kLakeNotAboveMainWater;
    // Tests the raw seed count, not the clamped one, so 0 seeds and too many seeds are both
    // caught.
    if (tooMany || lake.seedCount < 1 || lake.seedCount > LakeEntry::kMaxSeeds)
        lake.errorFlags |= kLakeBadSeedCount;
}

int32_t CLakeSet::SpillResult(const LakeGround& ground, int32_t mainWater, const SpillFlood& flood, int startX,
                              int startZ, int32_t& escapeTile) const
{
    escapeTile = flood.escapeTile;
    // A flood that never got out is limited by the ceiling alone.
    if (!flood.escaped)
        return LakeHeightCeiling(ground);
    const int32_t result = GroundToWaterBelow(ground, flood.level);
    // A lake can't hold at or below the main water: with main water at 60, a result of 60 gives -1
    // and 61 goes on.
    if (mainWater > 0 && result <= mainWater)
        return -1;
    if (EdgeFlood(notchMode_, ground))
        return result;
    // Without edge flooding, the level must also cover the seed's own tile. If the basin spills
    // before the water gets that high, the seed holds no lake.
    if (WaterToGroundUnits(ground, result) < TileGroundHeight(ground, startX, startZ))
        return -1;
    return result;
}

// The full chain for one seed, with no sharing. The same scratch can be passed for seed after
// seed, since each flood takes a new stamp.
int32_t CLakeSet::SpillSearch(const LakeGround& ground, const LakeNotchContext* context, int32_t mainWater,
                              int startX, int startZ, int lake, int32_t& escapeTile,
                              SpillScratch& scratch) const
{
    const uint32_t lowTile = SpillLowTile(ground, context, startX, startZ);
    const SpillFlood flood = FloodFromLowTile(ground, context, mainWater, lowTile, lake, scratch);
    return SpillResult(ground, mainWater, flood, startX, startZ, escapeTile);
}

int32_t CLakeSet::SpillHeightFrom(const LakeGround& ground, int32_t mainWater, int x, int z, int lake,
                                  int32_t& escapeTile) const
{
    // Set first so that the early returns report no escape tile. Their -1 is the same value as for
    // water that gets away.
    escapeTile = -1;
    if (!GroundMatches(ground))
        return -1;
    SpillScratch scratch;
    if (!PrepareSpillScratch(scratch))
        return -1;
    // The sign test must come first, as a negative lake has no entry to look up. Such a call
    // searches the bare ground without notches.
    if (lake < 0 || !HasNotches(lake))
        return SpillSearch(ground, nullptr, mainWater, x, z, lake, escapeTile, scratch);
    auto context = LakeNotchContext::Create(shift_);
    if (!context)
        return -1;
    BuildNotchContext(*context, ground, lake, lakes_[lake].waterHeight);
    return SpillSearch(ground, context->IsActive() ? context.get() : nullptr, mainWater, x, z, lake,
                       escapeTile, scratch);
}

int32_t CLakeSet::LowestSpillOverSeeds(const LakeGround& ground, LakeNotchContext* context, int32_t mainWater,
                                       int lake, int32_t height, SpillScratch& scratch) const
{
    const LakeEntry& entry = lakes_[lake];
    const int seeds = SeedsUsed(entry);
    if (seeds == 0)
        return -1;
    const LakeNotchContext* use = nullptr;
    if (context) {
        BuildNotchContext(*context, ground, lake, height);
        if (context->IsActive())
            use = context;
    }
    // Starts one above the ceiling, the value SpillResult gives for a flood that never escapes, so
    // even that result replaces it.
    int32_t lowest = LakeHeightCeiling(ground) + 1;
    for (int s = 0; s < seeds; ++s) {
        int32_t escape = -1;
        const int32_t r =
            SpillSearch(ground, use, mainWater, entry.seeds[s].x, entry.seeds[s].z, lake, escape, scratch);
        // One escaping seed settles the answer for the lake, so the remaining floods are skipped.
        if (r == -1)
            return -1;
        lowest = std::min(lowest, r);
    }
    return lowest;
}

int32_t CLakeSet::ComputeHoldHeight(const LakeGround& ground, int32_t mainWater, int lake) const
{
    // The limit of 254 comes from the tile map, where index + 1 must fit in a byte.
    if (lake < 0 || lake >= ClampedCount() || lake > 254)
        return -1;
    const LakeEntry& entry = lakes_[lake];
    // Without notches the hold height doesn't depend on the water height, so the value Solve
    // stored is returned, and Solve has to have run before. A failed allocation below falls back
    // to the same value.
    if (!HasNotches(lake) || !GroundMatches(ground))
        return entry.holdHeight;
    auto context = LakeNotchContext::Create(shift_);
    SpillScratch scratch;
    if (!context || !PrepareSpillScratch(scratch))
        return entry.holdHeight;
    const int32_t ceiling = LakeHeightCeiling(ground);
    const int32_t h0 = entry.waterHeight;
    auto spill = [&](int32_t height) {
        return LowestSpillOverSeeds(ground, context.get(), mainWater, lake, height, scratch);
    };
    auto holds = [&](int32_t height) {
        const int32_t r = spill(height);
        return r != -1 && r >= height;
    };
    const int32_t r = spill(h0);
    // If the lake already fails at its own height, or reaches the ceiling, there is nothing to
    // search for and the spill is returned as it is.
    if (r == -1 || r < h0 || r >= ceiling)
        return r;
    // The notches the waterfalls cut change with the height: gallop upward,
    // then halve the last step.
    int64_t result = h0;
    int64_t step = 1;
    // Say heights hold up to 109 from a start of 100. The steps 1, 2 and 4 reach 101, 103 and 107,
    // and step 8 fails at 115. Halving between 107 and 114 tries 111 (fails), 109 (holds) and 110
    // (fails), which leaves 109. 64-bit values keep result + step from overflowing.
    while (result < ceiling) {
        const int64_t i = std::min<int64_t>(ceiling, result + step);
        if (!holds(static_cast<int32_t>(i))) {
            int64_t top = i - 1;
            while (result < top) {
                // The + 1 rounds up, so e is above result and the range shrinks each time. Between
                // 109 and 110 it tries 110; rounding down would try 109 for ever.
                const int64_t e = (result + top + 1) / 2;
                if (holds(static_cast<int32_t>(e)))
                    result = e;
                else
                    top = e - 1;
            }
            break;
        }
        result = i;
        step *= 2;
    }
    return static_cast<int32_t>(result);
}

// Floods one lake at a trial height in the caller's arrays, leaving tileMap_ and the entries
// alone, and stops at the first contact. An invalid lake, no seeds, or arrays smaller than the map
// also give false.
bool CLakeSet::FillMeetsGroundAtWater(const LakeGround& ground, int lake, int32_t height,
                                      std::span<uint8_t> scratch, std::span<uint32_t> queue,
                                      LakeNotchContext* context) const
{
    if (lake < 0 || lake >= ClampedCount() || lake > 254)
        return false;
    const LakeEntry& entry = lakes_[lake];
    const int seeds = SeedsUsed(entry);
    const std::size_t n = TileCount();
    if (seeds == 0 || scratch.size() < n || queue.size() < n)
        return false;
    const LakeNotchContext* use = nullptr;
    if (context) {
        BuildNotchContext(*context, ground, lake, height);
        if (context->IsActive())
            use = context;
    }
    // The caller reuses the array from one height to the next, so the marks of the last fill must
    // be cleared here.
    std::fill(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(n), uint8_t(0));
    const int mask = size_ - 1;
    const int32_t w = WaterToGroundUnits(ground, height);
    const bool edges = EdgeFlood(notchMode_, ground);
    std::size_t head = 0;
    std::size_t tail = 0;
    for (int s = 0; s < seeds; ++s) {
        const int x = entry.seeds[s].x & mask;
        const int z = entry.seeds[s].z & mask;
        const std::size_t tile = std::size_t(x) + (std::size_t(z) << shift_);
        // Seeds that the trial water doesn't cover are skipped. If none is left, the queue stays
        // empty and the result is false.
        if (scratch[tile] || NotchAwareGround(ground, use, x, z) > w || IsNotchTileIn(use, x, z))
            continue;
        scratch[tile] = 1;
        queue[tail++] = static_cast<uint32_t>(tile);
    }
    while (head < tail) {
        const uint32_t tile = queue[head++];
        const int x = static_cast<int>(tile & uint32_t(mask));
        const int z = static_cast<int>(tile >> shift_);
        if (IsGroundAtWaterNotched(ground, use, x, z, height))
            return true;
        for (int k = 0; k < 4; ++k) {
            const int nx = (x + kDx[k]) & mask;
            const int nz = (z + kDz[k]) & mask;
            const std::size_t next = std::size_t(nx) + (std::size_t(nz) << shift_);
            if (scratch[next] || IsNotchTileIn(use, nx, nz))
                continue;
            if (edges) {
                if (IsNotchEdgeIn(use, x, z, k) || NotchEdgeHeight(ground, use, x, z, k) > w)
                    continue;
            } else if (NotchAwareGround(ground, use, nx, nz) > w) {
                // A dry neighbour whose corner touches the water still shows ground at the water line.
                if (!use && IsGroundAtWater(ground, nx, nz, height))
                    return true;
                continue;
            }
            scratch[next] = 1;
            queue[tail++] = static_cast<uint32_t>(next);
        }
    }
    return false;
}

int32_t CLakeSet::LowestValidHeight(const LakeGround& ground, int32_t mainWater, int lake) const
{
    // The lowest candidate is one above the main water, or 0 without any; the INT32_MAX case
    // avoids an overflow in the addition.
    int32_t start = mainWater > 0 ? (mainWater == INT32_MAX ? mainWater : mainWater + 1) : 0;
    const bool valid = lake >= 0 && lake < ClampedCount() && lake <= 254;
    // No fill is needed here, as the remainder by 4 decides. With main water at 59 and a seed on
    // ground 64, start goes from 60 to 64 and 65 is returned.
    if (ground.heights8 && !HasNotches(lake)) {
        if (valid) {
            const LakeEntry& entry = lakes_[lake];
            for (int s = 0; s < SeedsUsed(entry); ++s)
                start = std::max(start, TileGroundHeight(ground, entry.seeds[s].x, entry.seeds[s].z));
        }
        // 8-bit ground lies only on multiples of 4.
        return start % 4 == 0 ? start + 1 : start;
    }
    if (!GroundMatches(ground) || !valid)
        return start;
    const LakeEntry& entry = lakes_[lake];
    // The water must cover the highest seed, so the search starts at the greatest of their heights
    // in water units.
    for (int s = 0; s < SeedsUsed(entry); ++s)
        start = std::max(
            start, GroundToWaterAbove(ground, TileGroundHeight(ground, entry.seeds[s].x, entry.seeds[s].z)));
    FillTester tester(*this, ground, lake);
    if (!tester.Prepare())
        return start;
    const int32_t ceiling = LakeHeightCeiling(ground);
    // Goes up one height at a time, since a failing height says nothing about the next one. If all
    // up to the ceiling fail, the height just above it is returned.
    for (int64_t h = start; h <= ceiling; ++h)
        if (!tester.Meets(static_cast<int32_t>(h)))
            return static_cast<int32_t>(h);
    return ceiling + 1;
}

int32_t CLakeSet::HighestValidHeight(const LakeGround& ground, int lake, int32_t a, int32_t b) const
{
    const int32_t top = std::min(a, b);
    // A top of 64 lies on a multiple of 4 and becomes 63, while 63 stays. Zero and negative tops
    // are returned unchanged.
    if ((ground.heights8 && !HasNotches(lake)) || !GroundMatches(ground))
        return top > 0 && top % 4 == 0 ? top - 1 : top;
    int32_t c = 0;
    if (lake >= 0 && lake < ClampedCount() && lake <= 254) {
        const LakeEntry& entry = lakes_[lake];
        const int seeds = SeedsUsed(entry);
        for (int s = 0; s < seeds; ++s) {
            const int32_t above =
                GroundToWaterAbove(ground, TileGroundHeight(ground, entry.seeds[s].x, entry.seeds[s].z));
            // The first seed replaces the starting 0 instead of being compared with it, so a
            // negative height isn't lost. c becomes the floor of the search and is returned
            // without a test when every height above it fails.
            c = s == 0 ? above : std::max(c, above);
        }
    }
    FillTester tester(*this, ground, lake);
    if (!tester.Prepare())
        return std::max(top, c);
    const int32_t ceiling = LakeHeightCeiling(ground);
    for (int64_t h = top; h > c;) {
        if (tester.DeadBelow(h))
            break;
        if (!tester.Meets(static_cast<int32_t>(h)))
            return static_cast<int32_t>(h);
        // Heights from ceiling + 1 up all give the same test.
        h = (ground.heights8 == nullptr && h >= int64_t(ceiling) + 1) ? int64_t(ceiling) : h - 1;
    }
    return c;
}

int32_t CLakeSet::NearestValidHeight(const LakeGround& ground, int lake, int32_t wanted, int32_t low,
                                     int32_t high) const
{
    if (high < low)
        return -1;
    // 64 bits, so that w - d and w + d can't overflow near the ends of the int32_t range.
    const int64_t w = std::clamp(wanted, low, high);
    const bool plain = (ground.heights8 && !HasNotches(lake)) || !GroundMatches(ground);
    if (plain) {
        // Looks outward from the wanted height, down before up, so a tie goes to the lower one.
        // For 64 in the range 0 to 100 this gives 63; with low = 64 it gives 65; with low and high
        // both 64 it gives -1.
        for (int64_t d = 0;; ++d) {
            const bool downIn = w - d >= low;
            const bool upIn = w + d <= high;
            if (!downIn && !upIn)
                return -1;
            if (downIn && (w - d) % 4 != 0)
                return static_cast<int32_t>(w - d);
            if (d > 0 && upIn && (w + d) % 4 != 0)
                return static_cast<int32_t>(w + d);
        }
    }
    FillTester tester(*this, ground, lake);
    if (!tester.Prepare())
        return -1;
    for (int64_t d = 0;; ++d) {
        // A side whose remaining heights are known to fail counts as out of range. The loop can
        // then end without walking through a long stretch of equal heights.
        const bool downIn = w - d >= low && !tester.DeadBelow(w - d);
        const bool upIn = w + d <= high && !tester.DeadAbove(w + d);
        if (!downIn && !upIn)
            return -1;
        if (downIn && !tester.Meets(static_cast<int32_t>(w - d)))
            return static_cast<int32_t>(w - d);
        // At d = 0 both sides are the same height, already tested by the downward check.
        if (d > 0 && upIn && !tester.Meets(static_cast<int32_t>(w + d)))
            return static_cast<int32_t>(w + d);
    }
}
