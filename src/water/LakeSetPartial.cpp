/*
 * Solves a set of lakes on a square, wrapping tile world, redoing just the lakes that changed
 * ground can affect when a usable memo exists. Run tries SolvePart first and falls back to
 * SolveAll, which calls CLakeSet::Solve and then repeats the floods and searches to learn where
 * each lake looked. Both paths go through Prepare, then Flood for the tiles a lake covers, then
 * Evaluate for its spill, flags, spots and bounds. Evaluate reads the tile map, so the floods must
 * be settled in it first. Memo and scratch buffers are shared state, so one memo serves one solve
 * at a time.
 */
#include "water/LakeSetPartial.h"

#include "water/LakeFlood.h"
#include "water/LakeGroundReads.h"
#include "water/LakeNotches.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <span>
#include <new>
#include <unordered_set>

namespace {

// Step k is also the edge number given to IsNotchEdgeIn and NotchEdgeHeight: 0 is z - 1, 1 is x +
// 1, 2 is z + 1 and 3 is x - 1. Reordering these tables would move a flood one way while testing
// another edge.
constexpr int kDx[4] = {0, 1, 0, -1};
constexpr int kDz[4] = {-1, 0, 1, 0};

int SeedsUsed(const LakeEntry& lake)
{
    // The clamp keeps the seed loops inside the seeds array even when the stored count is negative
    // or too large.
    return std::clamp<int>(lake.seedCount, 0, LakeEntry::kMaxSeeds);
}

bool SameLakeInput(const LakeEntry& a, const LakeEntry& b)
{
    // Only what a lake is given is compared, not what a solve found. Seed slots beyond seedCount
    // count too, so a leftover difference there merely costs a full solve.
    if (a.waterHeight != b.waterHeight || a.seedCount != b.seedCount)
        return false;
    for (int s = 0; s < LakeEntry::kMaxSeeds; ++s)
        if (a.seeds[s].x != b.seeds[s].x || a.seeds[s].z != b.seeds[s].z)
            return false;
    return true;
}

bool SameEdges(std::span<const NotchEdgeItem> a, std::span<const NotchEdgeItem> b)
{
    // The comparison depends on order: the same edges listed in another sequence count as a change
    // and lead to a full solve.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].lake != b[i].lake || a[i].x != b[i].x || a[i].z != b[i].z || a[i].edge != b[i].edge)
            return false;
    return true;
}

// Copies the solver's fields of a lake; the lake's own settings stay.
void CopySolvedFields(const LakeEntry& from, LakeEntry& to)
{
    // A lake that is not redone gets its results through this list alone. A new field that
    // Evaluate fills must be added here too, or skipped lakes would keep whatever the set held
    // before.
    to.holdHeight = from.holdHeight;
    to.escapeTile = from.escapeTile;
    to.spotCount = from.spotCount;
    to.spotDivisor = from.spotDivisor;
    to.spotX = from.spotX;
    to.spotZ = from.spotZ;
    to.tileCount = from.tileCount;
    to.firstX = from.firstX;
    to.firstZ = from.firstZ;
    to.lastX = from.lastX;
    to.lastZ = from.lastZ;
    to.errorFlags = from.errorFlags;
}

} // namespace

// Buffers reused from lake to lake and solve to solve. Stamps let a new search start without
// clearing a whole array: a tile counts as visited only when its mark equals the current stamp.
struct LakeSolveMemo::Scratch
{
    std::vector<uint32_t> marks; // flood visit stamps
    uint32_t markStamp = 0;
    std::vector<uint16_t> visited; // spill search visit stamps
    uint16_t visitStamp = 0;
    std::vector<uint32_t> queue;
    std::vector<uint64_t> heap;
    // One flag per column here and one per row in rowZ, set where the lake has a tile; the bounds
    // are worked out from them.
    std::vector<uint8_t> rowX;
    std::vector<uint8_t> rowZ;
    std::unique_ptr<LakeNotchContext> context;
};

// Constructor and destructor are defined here because Scratch is complete only in this file, and
// destroying a unique_ptr needs the complete type.
LakeSolveMemo::LakeSolveMemo() = default;
LakeSolveMemo::~LakeSolveMemo() = default;

class LakePartialSolver
{
public:
    LakePartialSolver(CLakeSet& set, const LakeGround& ground, int32_t mainWater, LakeSolveMemo& memo)
        : set_(set), ground_(ground), mainWater_(mainWater), memo_(memo)
    {
    }

    void Run(const std::vector<LakeTileWindow>* changed)
    {
        // Running out of memory in the partial solve may leave the memo half updated. That does no
        // harm, because SolveAll marks the memo invalid before anything else and solves the set
        // afresh.
        try {
            if (changed && CanUseMemo() && SolvePart(*changed))
                return;
        } catch (const std::bad_alloc&) {
        }
        SolveAll();
    }

private:
    using Region = LakeSolveMemo::Region;
    using Scratch = LakeSolveMemo::Scratch;

    int Size() const { return set_.size_; }
    int Shift() const { return set_.shift_; }
    int Mask() const { return set_.size_ - 1; }
    std::size_t Index(int x, int z) const
    {
        // Masking wraps both coordinates, negative ones included, and relies on the size being the
        // power of two given by the shift. With size 256 and shift 8, x = -1 and z = 2 give 255 +
        // 512 = 767.
        return std::size_t(x & Mask()) + (std::size_t(z & Mask()) << Shift());
    }
    bool Edges() const
    {
        // Decides how water passes between tiles: by the height of the shared edge when true, by
        // the ground of the neighbouring tile when false.
        return set_.notchMode_ == LakeNotchMode::NotchEdges && GroundPointsPerCell(ground_) > 0;
    }

    // The memo was made for the same lakes, notches, water and ground kind.
    bool CanUseMemo() const
    {
        const LakeSolveMemo& m = memo_;
        // The count is checked against kMaxLakes before the loop below indexes the fixed array of
        // lakes.
        if (!m.valid_ || m.size_ != set_.size_ || m.count_ != set_.count_ || set_.count_ <= 0 ||
            set_.count_ > CLakeSet::kMaxLakes || m.notchMode_ != set_.notchMode_ || m.mainWater_ != mainWater_)
            return false;
        // A change of ground kind alters how heights are read everywhere, which a list of changed
        // windows cannot express.
        if (m.bytes_ != (ground_.heights8 != nullptr) || m.pointsPerCell_ != GroundPointsPerCell(ground_) ||
            m.ceiling_ != LakeHeightCeiling(ground_) || m.log2Cells_ != GroundLog2Cells(ground_))
            return false;
        if (!set_.GroundMatches(ground_) || m.tileMap_.size() != set_.TileCount())
            return false;
        for (int i = 0; i < set_.count_; ++i)
            if (!SameLakeInput(m.lakes_[i], set_.lakes_[i]))
                return false;
        const auto same = [](std::span<const uint8_t> a, std::span<const uint8_t> b) {
            return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
        };
        return same(m.notchTileMap_, set_.notchTileMap_) && same(m.notchBitsMap_, set_.notchBitsMap_) &&
               SameEdges(m.notchEdges_, set_.notchEdges_);
    }

    void Prepare()
    {
        const std::size_t n = set_.TileCount();
        if (!memo_.scratch_)
            memo_.scratch_ = std::make_unique<Scratch>();
        Scratch& s = *memo_.scratch_;
        // The size of marks stands for visited and queue as well, since the three are resized
        // together. Both stamps restart at 0 with the zeroed marks, and the first search then uses
        // 1.
        if (s.marks.size() != n) {
            s.marks.assign(n, 0);
            s.markStamp = 0;
            s.visited.assign(n, 0);
            s.visitStamp = 0;
            s.queue.assign(n, 0);
        }
        s.heap.reserve(n);
        s.rowX.assign(std::size_t(Size()), 0);
        s.rowZ.assign(std::size_t(Size()), 0);
        context_ = nullptr;
        if (set_.HasNotchData()) {
            // The notch context is built for one world shift, so it is kept only while the shift
            // stays the same.
            if (!s.context || s.context->GetShift() != Shift())
                s.context = LakeNotchContext::Create(Shift());
            // A failed creation is turned into bad_alloc so that it takes the same way out as
            // other memory failures: Run goes on to the full solve, and SolveAll leaves the memo
            // invalid.
            if (!s.context)
                throw std::bad_alloc();
            context_ = s.context.get();
        }
    }

    template <class T> static T NextStamp(std::vector<T>& marks, T& stamp)
    {
        // On wrap-around, old marks could equal a reused stamp, and untouched zeros would equal
        // stamp 0. A 16-bit stamp at 65535 becomes 0, so the marks are cleared and counting
        // resumes at 1.
        if (++stamp == 0) {
            std::fill(marks.begin(), marks.end(), T(0));
            stamp = 1;
        }
        return stamp;
    }

    const LakeNotchContext* ContextFor(int lake, int32_t height)
    {
        // Null tells the ground readers that there are no notches to heed. Calls share the one
        // context in the scratch, so a returned pointer serves only until the context is built for
        // another lake or height.
        if (!context_ || !set_.HasNotches(lake))
            return nullptr;
        set_.BuildNotchContext(*context_, ground_, lake, height);
        return context_->IsActive() ? context_ : nullptr;
    }

    static void Mark(Region& region, int x, int z)
    {
        // Coordinates must already be wrapped, because bitset::set throws for positions of 512 and
        // above. Columns and rows are kept apart, so a region covers more than was marked: (3,5)
        // and (9,7) also take in (3,7) and (9,5).
        region.xs.set(std::size_t(x));
        region.zs.set(std::size_t(z));
    }

    // The lake's flood from its seeds, as the solver floods it: the tiles in
    // ascending order and whether a seed stands above the water.
    void Flood(int i, std::vector<uint32_t>& tiles, bool& seedAbove, Region& region)
    {
        Scratch& s = *memo_.scratch_;
        const LakeEntry& lake = set_.lakes_[i];
        const int mask = Mask();
        const int32_t w = WaterToGroundUnits(ground_, lake.waterHeight);
        const LakeNotchContext* use = ContextFor(i, lake.waterHeight);
        const bool edges = Edges();
        const uint32_t stamp = NextStamp(s.marks, s.markStamp);
        tiles.clear();
        seedAbove = false;
        std::size_t head = 0;
        std::size_t tail = 0;
        for (int k = 0; k < SeedsUsed(lake); ++k) {
            const int x = lake.seeds[k].x & mask;
            const int z = lake.seeds[k].z & mask;
            // The seed's tile is marked before any test can reject it. A seed that floods nothing
            // now may do so once the ground there changes, and the lake must then be found again.
            Mark(region, x, z);
            const int32_t seedGround =
                edges ? NotchAwareGround(ground_, use, x, z) : TileGroundHeight(ground_, x, z);
            if (w < seedGround) {
                seedAbove = true;
                continue;
            }
            const std::size_t tile = Index(x, z);
            // The last test drops a second seed on a tile that is already queued.
            if (IsNotchTileIn(use, x, z) || NotchAwareGround(ground_, use, x, z) > w || s.marks[tile] == stamp)
                continue;
            // Marking on entry to the queue rather than on leaving it lets a tile in once at most,
            // so a queue of one slot per tile cannot overflow.
            s.marks[tile] = stamp;
            s.queue[tail++] = static_cast<uint32_t>(tile);
        }
        while (head < tail) {
            const uint32_t tile = s.queue[head++];
            tiles.push_back(tile);
            const int x = static_cast<int>(tile & uint32_t(mask));
            const int z = static_cast<int>(tile >> Shift());
            Mark(region, x, z);
            for (int k = 0; k < 4; ++k) {
                const int nx = (x + kDx[k]) & mask;
                const int nz = (z + kDz[k]) & mask;
                const std::size_t next = Index(nx, nz);
                // A neighbour that fails the tests below stays unmarked, so the flood may still
                // enter it across a different edge. It is not put in the region either; Grow adds
                // that rim later.
                if (s.marks[next] == stamp)
                    continue;
                if (edges) {
                    if (IsNotchEdgeIn(use, x, z, k) || NotchEdgeHeight(ground_, use, x, z, k) > w)
                        continue;
                } else if (NotchAwareGround(ground_, use, nx, nz) > w || IsNotchTileIn(use, nx, nz)) {
                    continue;
                }
                s.marks[next] = stamp;
                s.queue[tail++] = static_cast<uint32_t>(next);
            }
        }
        // Ascending order is needed by the comparison and set difference in SolvePart. It also
        // fixes the order in which Evaluate meets spots, and so which ones fit in the limited
        // list.
        std::sort(tiles.begin(), tiles.end());
    }

    // The spill search's descent to a low tile, marking the tiles it stands on.
    uint32_t LowTile(const LakeNotchContext* context, int startX, int startZ, Region& region) const
    {
        return lakeflood::DescendToLowTile(lakereads::GeneralReads{ground_, context}, Edges(), Shift(), startX,
                                           startZ, [&](int x, int z) { Mark(region, x, z); });
    }

    // The priority flood from the low tile, marking every tile it takes in.
    CLakeSet::SpillFlood FloodFromLow(const LakeNotchContext* context, uint32_t lowTile, int lake,
                                      Region& region)
    {
        Scratch& s = *memo_.scratch_;
        lakeflood::PriorityFlood flood;
        flood.edges = Edges();
        flood.shift = Shift();
        // The search looks up other lakes in this map, so it must already hold the new floods. A
        // map of the wrong size is withheld rather than indexed.
        flood.tileMap = set_.tileMap_.size() == set_.TileCount() ? set_.tileMap_.data() : nullptr;
        // Map numbers are lake indices plus one, since 0 means that no lake holds the tile.
        flood.ownNumber = lake + 1;
        flood.mainWater = mainWater_;
        flood.mainLevel = WaterToGroundUnits(ground_, mainWater_);
        flood.visited = &s.visited;
        flood.stamp = NextStamp(s.visited, s.visitStamp);
        lakeflood::HeapQueue queue(s.heap);
        flood.Run(lakereads::GeneralReads{ground_, context}, queue, lowTile,
                  [&](int x, int z) { Mark(region, x, z); });
        CLakeSet::SpillFlood outcome;
        outcome.escaped = flood.escaped;
        outcome.level = flood.level;
        outcome.escapeTile = flood.escapeTile;
        return outcome;
    }

    // Everything the solver finds for lake i once the tile map stands: its
    // flood's tiles are tiles, which it holds alone.
    void Evaluate(int i, const std::vector<uint32_t>& tiles, bool seedAbove, LakeEntry& lake, Region& region)
    {
        Scratch& s = *memo_.scratch_;
        const int size = Size();
        const int mask = Mask();
        const int shift = Shift();
        const bool edges = Edges();
        const auto& map = set_.tileMap_;
        // The entry may be the set's own and still hold older results. Flags are only added with
        // |= from here on, so they must start from the seed result alone.
        lake.errorFlags = seedAbove ? kLakeSeedAboveWater : 0;
        lake.holdHeight = -1;
        lake.escapeTile = -1;
        lake.spotCount = 0;
        lake.spotDivisor = 1;
        lake.spotX.fill(0);
        lake.spotZ.fill(0);
        lake.tileCount = 0;
        lake.firstX = lake.firstZ = lake.lastX = lake.lastZ = 0;
        const uint8_t number = static_cast<uint8_t>(i + 1);

        // Lakes of one height that touch along an edge.
        for (const uint32_t t : tiles) {
            const int x = static_cast<int>(t & uint32_t(mask));
            const int z = static_cast<int>(t >> shift);
            for (int k = 0; k < 4; ++k) {
                const uint8_t o = map[Index(x + kDx[k], z + kDz[k])];
                // The map number less one gives the other lake's index, hence the test for 0
                // first. Only exactly equal heights count as touching.
                if (o != 0 && o != number && set_.lakes_[o - 1].waterHeight == lake.waterHeight)
                    lake.errorFlags |= kLakeTouchesSameHeight;
            }
        }

        // Holding: the lowest spill over the seeds.
        const int32_t ceiling = LakeHeightCeiling(ground_);
        const int seeds = SeedsUsed(lake);
        CLakeSet::SeedSpills spills(seeds, ceiling);
        const LakeNotchContext* use = seeds > 0 ? ContextFor(i, lake.waterHeight) : nullptr;
        // Seeds that descend to the same low tile share one flood. If three seeds end at tiles 40,
        // 91 and 40, two floods run and the third seed reuses the first.
        std::array<uint32_t, LakeEntry::kMaxSeeds> lowTiles{};
        std::array<CLakeSet::SpillFlood, LakeEntry::kMaxSeeds> floods{};
        int flooded = 0;
        for (int k = 0; k < seeds; ++k) {
            int32_t escape = -1;
            Mark(region, lake.seeds[k].x & mask, lake.seeds[k].z & mask);
            const uint32_t low = LowTile(use, lake.seeds[k].x, lake.seeds[k].z, region);
            int known = 0;
            while (known < flooded && lowTiles[std::size_t(known)] != low)
                ++known;
            if (known == flooded) {
                lowTiles[std::size_t(known)] = low;
                floods[std::size_t(known)] = FloodFromLow(use, low, i, region);
                ++flooded;
            }
            // The flood may be shared, but the result is worked out for each seed, because it also
            // depends on the seed's own position.
            const int32_t r = set_.SpillResult(ground_, mainWater_, floods[std::size_t(known)], lake.seeds[k].x,
                                               lake.seeds[k].z, escape);
            spills.Add(r, escape);
        }
        spills.Finish(lake, mainWater_, false);

        // Counting, main water and ground at the water line.
        const int32_t mainLevel = WaterToGroundUnits(ground_, mainWater_);
        const bool notched = context_ && set_.HasNotches(i);
        // The flags still hold the previous lake's columns and rows, which would stretch this
        // lake's bounds.
        std::fill(s.rowX.begin(), s.rowX.end(), uint8_t(0));
        std::fill(s.rowZ.begin(), s.rowZ.end(), uint8_t(0));
        for (const uint32_t t : tiles) {
            const int x = static_cast<int>(t & uint32_t(mask));
            const int z = static_cast<int>(t >> shift);
            ++lake.tileCount;
            s.rowX[std::size_t(x)] = 1;
            s.rowZ[std::size_t(z)] = 1;
            if (mainWater_ > 0 && mainLevel >= TileGroundHeight(ground_, x, z))
                lake.errorFlags |= kLakeReachesMainWater;
            // This skip comes after the counting, the bounds and the main water test, which need
            // the whole flood. The ground test needs one hit only, and lakes with notches have
            // their own pass below.
            if (notched || (lake.errorFlags & kLakeGroundAtWater))
                continue;
            if (IsGroundAtWater(ground_, x, z, lake.waterHeight)) {
                lake.errorFlags |= kLakeGroundAtWater;
                continue;
            }
            if (edges)
                continue;
            for (int k = 0; k < 4; ++k) {
                const int nx = x + kDx[k];
                const int nz = z + kDz[k];
                // Ground exactly at the water line can also lie just outside the flood, so
                // neighbours that no lake holds are tested too when water passes by tile.
                if (map[Index(nx, nz)] == 0 && IsGroundAtWater(ground_, nx, nz, lake.waterHeight)) {
                    lake.errorFlags |= kLakeGroundAtWater;
                    break;
                }
            }
        }
        if (notched) {
            const LakeNotchContext* own = ContextFor(i, lake.waterHeight);
            for (const uint32_t t : tiles) {
                if (lake.errorFlags & kLakeGroundAtWater)
                    break;
                if (IsGroundAtWaterNotched(ground_, own, static_cast<int>(t & uint32_t(mask)),
                                           static_cast<int>(t >> shift), lake.waterHeight))
                    lake.errorFlags |= kLakeGroundAtWater;
            }
        }

        // Spots where the ground lies exactly at the water.
        if (lake.errorFlags & kLakeGroundAtWater) {
            const int points = std::max(GroundPointsPerCell(ground_), 1);
            // With up to 4 points per cell, spots are recorded by point, otherwise by tile with
            // divisor 1. A size of 256 with 4 points gives a side of 1024; with 8 points the side
            // stays 256.
            const bool byPoints = points <= 4;
            const int divisor = byPoints ? points : 1;
            const int side = size * divisor;
            lake.spotDivisor = divisor;
            const LakeNotchContext* spotUse = notched ? ContextFor(i, lake.waterHeight) : nullptr;
            std::unordered_set<uint64_t> seen;
            std::function<void(int, int)> record = [&](int px, int pz) {
                // The remainder of a negative number is negative in C++, so side is added before
                // the second remainder. With side 1024, -1 becomes 1023 and 1030 becomes 6. A mask
                // would not do, since side need not be a power of two.
                px = ((px % side) + side) % side;
                pz = ((pz % side) + side) % side;
                // Neighbouring tiles can report the same point, and a dry tile may border several
                // tiles of the lake. The key, row times side plus column, lets each position count
                // once.
                if (!seen.insert(uint64_t(pz) * uint64_t(side) + uint64_t(px)).second)
                    return;
                if (lake.spotCount < LakeEntry::kMaxSpots) {
                    lake.spotX[lake.spotCount] = static_cast<uint16_t>(px);
                    lake.spotZ[lake.spotCount] = static_cast<uint16_t>(pz);
                }
                // The count goes on past kMaxSpots while the arrays stop filling, so a reader must
                // limit its loop to the smaller of the two.
                ++lake.spotCount;
            };
            auto spotsOf = [&](int x, int z) {
                if (IsNotchTileIn(spotUse, x, z) || !IsGroundAtWater(ground_, x, z, lake.waterHeight))
                    return;
                if (!byPoints)
                    record(x, z);
                else
                    ForEachWaterPoint(ground_, spotUse, x & mask, z & mask, lake.waterHeight, points, record);
            };
            for (const uint32_t t : tiles) {
                const int x = static_cast<int>(t & uint32_t(mask));
                const int z = static_cast<int>(t >> shift);
                spotsOf(x, z);
                // The dry rim is visited under the same condition as in the flag test above: not
                // with edges, and not with an active notch context.
                if (edges || spotUse)
                    continue;
                for (int k = 0; k < 4; ++k)
                    if (map[Index(x + kDx[k], z + kDz[k])] == 0)
                        spotsOf(x + kDx[k], z + kDz[k]);
            }
        }

        // Bounds, wrap-aware.
        int first = 0;
        int last = 0;
        WrapAwareSpan(s.rowX, first, last);
        lake.firstX = static_cast<uint16_t>(first);
        lake.lastX = static_cast<uint16_t>(last);
        WrapAwareSpan(s.rowZ, first, last);
        lake.firstZ = static_cast<uint16_t>(first);
        lake.lastZ = static_cast<uint16_t>(last);

        // What it read: its tiles and searches, and the tiles around them.
        Grow(region);
    }

    void Grow(Region& region) const
    {
        const int size = Size();
        for (std::bitset<512>* bits : {&region.xs, &region.zs}) {
            // Neighbours are taken from a copy, because bits set during the loop would spread in
            // turn and fill the rest of the row. In a world of 256, column 0 alone grows to 255, 0
            // and 1.
            const std::bitset<512> was = *bits;
            for (int v = 0; v < size; ++v)
                if (was.test(std::size_t(v))) {
                    bits->set(std::size_t((v + 1) & (size - 1)));
                    bits->set(std::size_t((v - 1) & (size - 1)));
                }
        }
    }

    bool Meets(const Region& region, const LakeTileWindow& window) const
    {
        const int size = Size();
        const auto any = [size](const std::bitset<512>& bits, int from, int count) {
            // A window as wide as the world meets any marked column, so positions need no check.
            // Narrower ones wrap: with size 256, left 254 and width 4 test 254, 255, 0 and 1.
            if (count >= size)
                return bits.any();
            for (int v = 0; v < count; ++v)
                if (bits.test(std::size_t((from + v) & (size - 1))))
                    return true;
            return false;
        };
        // Columns and rows are tested separately, so a window can count as met without sharing a
        // tile with the lake. That errs towards solving a lake again, not towards missing one.
        return window.width > 0 && window.height > 0 && any(region.xs, window.left, window.width) &&
               any(region.zs, window.top, window.height);
    }

    // Records the memo of a solve: what it was given.
    void KeepInputs()
    {
        // These are the values CanUseMemo compares; an input added to one must be added to the
        // other. The lakes themselves are saved by SolveAll.
        LakeSolveMemo& m = memo_;
        m.size_ = set_.size_;
        m.count_ = set_.count_;
        m.notchMode_ = set_.notchMode_;
        m.mainWater_ = mainWater_;
        m.bytes_ = ground_.heights8 != nullptr;
        m.pointsPerCell_ = GroundPointsPerCell(ground_);
        m.ceiling_ = LakeHeightCeiling(ground_);
        m.log2Cells_ = GroundLog2Cells(ground_);
        m.notchTileMap_.assign(set_.notchTileMap_.begin(), set_.notchTileMap_.end());
        m.notchBitsMap_.assign(set_.notchBitsMap_.begin(), set_.notchBitsMap_.end());
        m.notchEdges_.assign(set_.notchEdges_.begin(), set_.notchEdges_.end());
    }

    // The whole solve, then where every lake looked.
    void SolveAll()
    {
        // Cleared first, so that an early return or an exception leaves a memo that will not be
        // used.
        memo_.valid_ = false;
        memo_.lastSolved_ = std::max(0, std::min(set_.count_, CLakeSet::kMaxLakes));
        set_.Solve(ground_, mainWater_);
        const int count = set_.count_;
        // The set already has its result here. These cases only mean that no memo can be built,
        // and the next call solves the whole set again.
        if (count <= 0 || count > CLakeSet::kMaxLakes || !set_.GroundMatches(ground_) ||
            set_.tileMap_.size() != set_.TileCount())
            return;
        try {
            Prepare();
            LakeSolveMemo& m = memo_;
            const std::size_t n = set_.TileCount();
            m.cover_.assign(n, 0);
            m.floods_.resize(CLakeSet::kMaxLakes);
            m.regions_.assign(CLakeSet::kMaxLakes, Region{});
            for (int i = 0; i < count; ++i) {
                bool above = false;
                Flood(i, m.floods_[i], above, m.regions_[i]);
                m.seedAbove_[i] = above ? 1 : 0;
                for (const uint32_t t : m.floods_[i])
                    if (++m.cover_[t] > 1)
                        return; // lakes overlap: every solve is a whole one until they part
            }
            for (int i = 0; i < count; ++i) {
                // Evaluate works on a copy whose results are thrown away; only the region it marks
                // is wanted. The set and the memo keep the values CLakeSet::Solve found.
                LakeEntry probe = set_.lakes_[i];
                Evaluate(i, m.floods_[i], m.seedAbove_[i] != 0, probe, m.regions_[i]);
            }
            m.tileMap_.assign(set_.tileMap_.begin(), set_.tileMap_.end());
            m.lakes_ = set_.lakes_;
            KeepInputs();
            m.valid_ = true;
        } catch (const std::bad_alloc&) {
            memo_.valid_ = false;
        }
    }

    // The lakes the changed windows reach, solved again on top of the memo.
    // False (the set untouched but for its stored map) when the whole solve must do.
    bool SolvePart(const std::vector<LakeTileWindow>& changed)
    {
        LakeSolveMemo& m = memo_;
        const int count = set_.count_;
        Prepare();
        std::vector<uint8_t> dirty(static_cast<std::size_t>(count), 0);
        int dirtyCount = 0;
        for (int i = 0; i < count; ++i) {
            // A lake with notches is redone on each partial solve, whatever the windows say.
            bool hit = set_.HasNotches(i);
            for (std::size_t w = 0; w < changed.size() && !hit; ++w)
                hit = Meets(m.regions_[i], changed[w]);
            if (hit) {
                dirty[i] = 1;
                ++dirtyCount;
            }
        }
        // Above three quarters the full solve is taken. Of 8 lakes, 6 reached give 24 against 24
        // and go on, while 7 give 28 against 24 and stop. The memo's floods and cover are still
        // unchanged at this point.
        if (dirtyCount * 4 > count * 3)
            return false;

        // Flood the reached lakes again; tiles that change hands reach further.
        std::vector<std::vector<uint32_t>> newFloods(static_cast<std::size_t>(count));
        std::vector<uint8_t> newAbove(static_cast<std::size_t>(count), 0);
        std::vector<Region> newRegions(static_cast<std::size_t>(count));
        std::vector<Region> moved; // where tiles changed hands, per lake that changed
        for (int i = 0; i < count; ++i) {
            if (!dirty[i])
                continue;
            bool above = false;
            Flood(i, newFloods[i], above, newRegions[i]);
            newAbove[i] = above ? 1 : 0;
            const std::vector<uint32_t>& old = m.floods_[i];
            // Only the tiles gained or lost matter to other lakes. An old flood of 10, 11, 12 and
            // a new one of 11, 12, 13 leave 10 and 13 as moved.
            if (newFloods[i] != old) {
                Region change;
                std::vector<uint32_t> diff;
                std::set_symmetric_difference(old.begin(), old.end(), newFloods[i].begin(), newFloods[i].end(),
                                              std::back_inserter(diff));
                for (const uint32_t t : diff)
                    Mark(change, static_cast<int>(t & uint32_t(Mask())), static_cast<int>(t >> Shift()));
                moved.push_back(change);
            }
        }
        // A flood that now overlaps another lake: the whole solve settles who holds what.
        for (int i = 0; i < count; ++i) {
            if (!dirty[i])
                continue;
            // The old floods of the reached lakes are taken out of the cover before a new one is
            // added. Otherwise a tile passing from one reached lake to another would look like an
            // overlap.
            for (const uint32_t t : m.floods_[i])
                --m.cover_[t];
        }
        bool overlap = false;
        for (int i = 0; i < count; ++i) {
            if (!dirty[i])
                continue;
            for (const uint32_t t : newFloods[i])
                if (++m.cover_[t] > 1)
                    overlap = true;
        }
        if (overlap) {
            // The cover counts now describe the new floods while the rest of the memo describes
            // the old ones, so the memo must not be used until SolveAll rebuilds it.
            m.valid_ = false;
            return false;
        }

        // From here the result is the memo's, with the reached lakes redone.
        set_.storedMapInUse_ = false;
        // A stored map made for a different number of lakes is released; one with the same count
        // is kept but no longer in use.
        if (!set_.storedMap_.empty() && set_.storedMapLakeCount_ != set_.count_)
            set_.FreeStoredMap();
        set_.tileMap_.assign(m.tileMap_.begin(), m.tileMap_.end());
        // Old tiles are cleared for the reached lakes before new ones are written. If tile t
        // passes from lake 3 to lake 1, doing each lake in turn would write it for lake 1 and then
        // wipe it while clearing lake 3.
        for (int i = 0; i < count; ++i) {
            if (!dirty[i])
                continue;
            for (const uint32_t t : m.floods_[i])
                set_.tileMap_[t] = 0;
        }
        for (int i = 0; i < count; ++i) {
            if (!dirty[i])
                continue;
            for (const uint32_t t : newFloods[i])
                set_.tileMap_[t] = static_cast<uint8_t>(i + 1);
            // From here the memo's floods are the new ones, which the evaluation below relies on.
            m.floods_[i].swap(newFloods[i]);
            m.seedAbove_[i] = newAbove[i];
        }
        // Lakes whose searches or shores meet a tile that changed hands.
        std::vector<uint8_t> redo(dirty);
        // The regions of lakes not reached are still those of the last solve, already grown by a
        // tile, so a change just beside what they read is noticed as well.
        for (int i = 0; i < count; ++i) {
            if (redo[i])
                continue;
            for (const Region& change : moved)
                if ((m.regions_[i].xs & change.xs).any() && (m.regions_[i].zs & change.zs).any()) {
                    redo[i] = 1;
                    break;
                }
        }
        int solved = 0;
        for (int i = 0; i < count; ++i) {
            LakeEntry& lake = set_.lakes_[i];
            if (!redo[i]) {
                CopySolvedFields(m.lakes_[i], lake);
                continue;
            }
            ++solved;
            // A reached lake starts from the region its new flood marked. Others start empty
            // rather than from their old region, which could hold places the new search no longer
            // reads.
            Region region = dirty[i] ? newRegions[i] : Region{};
            if (!dirty[i]) {
                // Its flood is as before; only what it reads now is measured again.
                for (const uint32_t t : m.floods_[i])
                    Mark(region, static_cast<int>(t & uint32_t(Mask())), static_cast<int>(t >> Shift()));
            }
            // This writes straight into the set's entry. The tile map is final by now, so the
            // order in which lakes are evaluated does not change what they see in it.
            Evaluate(i, m.floods_[i], m.seedAbove_[i] != 0, lake, region);
            m.regions_[i] = region;
        }
        m.tileMap_.assign(set_.tileMap_.begin(), set_.tileMap_.end());
        // Results go back to the memo so that the next partial solve builds on this one. The other
        // inputs need no saving, since CanUseMemo found them equal.
        for (int i = 0; i < count; ++i)
            CopySolvedFields(set_.lakes_[i], m.lakes_[i]);
        m.mainWater_ = mainWater_;
        // Counts the lakes evaluated again, including those redone only because a neighbour's
        // tiles moved.
        m.lastSolved_ = solved;
        return true;
    }

    CLakeSet& set_;
    const LakeGround& ground_;
    int32_t mainWater_;
    LakeSolveMemo& memo_;
    // Points into the memo's scratch, which owns it. Prepare sets it, and it stays null when the
    // set has no notch data.
    LakeNotchContext* context_ = nullptr;
};

void SolveLakesIncremental(CLakeSet& set, const LakeGround& ground, int32_t mainWater, LakeSolveMemo& memo,
                           const std::vector<LakeTileWindow>* changed)
{
    // The solver holds only references and lives for this one statement; what carries over to the
    // next call is in memo.
    LakePartialSolver(set, ground, mainWater, memo).Run(changed);
}
