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

constexpr int kDx[4] = {0, 1, 0, -1};
constexpr int kDz[4] = {-1, 0, 1, 0};

int SeedsUsed(const LakeEntry& lake)
{
    return std::clamp<int>(lake.seedCount, 0, LakeEntry::kMaxSeeds);
}

// Eight tiles of a map row without a lake, tested at once: most of a map is dry.
bool EightDry(const uint8_t* tiles)
{
    uint64_t word = 0;
    std::memcpy(&word, tiles, sizeof word);
    return word == 0;
}

} // namespace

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
        std::vector<uint8_t>().swap(tileMap_);
        return;
    }

    bool tooMany = false;
    if (count_ < 0)
        count_ = 0;
    if (count_ > kMaxLakes) {
        count_ = kMaxLakes;
        tooMany = true;
    }
    const int count = count_;
    if (count == 0)
        return;

    for (int i = 0; i < count; ++i) {
        LakeEntry& lake = lakes_[i];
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
        if (work->marks.size() != n) {
            work->marks.assign(n, 0);
            work->queue.assign(n, 0);
        } else {
            std::fill(work->marks.begin(), work->marks.end(), uint8_t(0));
        }
        work->rows.assign(std::size_t(count) * 2 * size, 0);
    } catch (const std::bad_alloc&) {
        solveScratch_.scratch.reset();
        return;
    }
    std::vector<uint8_t>& marks = work->marks;
    std::vector<uint32_t>& queue = work->queue;
    std::vector<uint8_t>& rows = work->rows; // per lake: x presence row, then z presence row

    LakeNotchContext* context = nullptr;
    if (HasNotchData()) {
        if (!work->context || work->context->GetShift() != shift_)
            work->context = LakeNotchContext::Create(shift_);
        context = work->context.get();
    }
    auto contextFor = [&](int lake, int32_t height) -> const LakeNotchContext* {
        if (!context || !HasNotches(lake))
            return nullptr;
        BuildNotchContext(*context, ground, lake, height);
        return context->IsActive() ? context : nullptr;
    };

    const bool edges = notchMode_ == LakeNotchMode::NotchEdges && GroundPointsPerCell(ground) > 0;
    auto index = [this, mask](int x, int z) {
        return std::size_t(x & mask) + (std::size_t(z & mask) << shift_);
    };

    // Flood every lake from its seeds; the first lake to reach a tile keeps it.
    auto floodLake = [&](const auto& groundReads, int i) {
        // Locals: the byte stores below could otherwise alias every member.
        const auto reads = groundReads;
        const int sh = shift_;
        uint8_t* map = tileMap_.data();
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
            if (reads.NotchTile(x, z) || reads.Tile(x, z) > w || seen[tile] == number)
                continue;
            seen[tile] = number;
            fifo[tail++] = static_cast<uint32_t>(tile);
        }
        while (head < tail) {
            const uint32_t tile = fifo[head++];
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
            auto side = [&](auto k) {
                const int nx = (x + kDx[k]) & mask;
                const int nz = (z + kDz[k]) & mask;
                const uint32_t next = uint32_t(nx) + (uint32_t(nz) << sh);
                if (seen[next] == number)
                    return;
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
        if (use || generalReads_ ||
            !lakereads::WithDirectReads(ground, [&](const auto& reads) { floodLake(reads, i); }))
            floodLake(lakereads::GeneralReads{ground, use}, i);
    }

    // Lakes of one height that touch along an edge should be one lake.
    for (int z = 0; z < size; ++z) {
        for (int x = 0; x < size; ++x) {
            if (x % 8 == 0 && x + 8 <= size && EightDry(&tileMap_[index(x, z)])) {
                x += 7;
                continue;
            }
            const uint8_t m = tileMap_[index(x, z)];
            if (m == 0)
                continue;
            for (const uint8_t o : {tileMap_[index(x + 1, z)], tileMap_[index(x, z + 1)]}) {
                if (o == 0 || o == m || lakes_[o - 1].waterHeight != lakes_[m - 1].waterHeight)
                    continue;
                lakes_[m - 1].errorFlags |= kLakeTouchesSameHeight;
                lakes_[o - 1].errorFlags |= kLakeTouchesSameHeight;
            }
        }
    }

    // Holding: the lowest spill over the seeds.
    SpillScratch& scratch = work->spill;
    const bool scratchOk = PrepareSpillScratch(scratch);
    bool sharing = sharedFloods_ && scratchOk;
    if (sharing) {
        try {
            lakeflood::SharedFloods::Reserve(scratch.sharedTiles, scratch.sharedKeys);
        } catch (const std::bad_alloc&) {
            sharing = false;
        }
    }
    const int32_t ceiling = LakeHeightCeiling(ground);
    for (int i = 0; i < count; ++i) {
        LakeEntry& lake = lakes_[i];
        const int seeds = SeedsUsed(lake);
        bool escapes = seeds == 0;
        int32_t remembered = -1;
        int32_t lowest = ceiling + 1;
        int32_t lowestEscape = -1;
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
                if (shared)
                    shared->Begin(f + 1 < std::size_t(flooded));
                floods[f] = FloodFromLowTile(ground, use, mainWater, lowTiles[f], i, scratch,
                                             shared ? &*shared : nullptr);
            }
            if (shared)
                sharedFloodCount_ += shared->SharedCount();
        }
        for (int s = 0; s < seeds; ++s) {
            int32_t escape = -1;
            int32_t r = -1;
            if (scratchOk)
                r = SpillResult(ground, mainWater, floods[std::size_t(seedFlood[std::size_t(s)])],
                                lake.seeds[s].x, lake.seeds[s].z, escape);
            if (r == -1) {
                escapes = true;
                if (remembered == -1 && escape != -1)
                    remembered = escape;
            } else if (r < lowest) {
                lowest = r;
                lowestEscape = escape;
            }
        }
        lake.holdHeight = escapes ? -1 : lowest;
        if (escapes || lowest < lake.waterHeight) {
            lake.errorFlags |= kLakeSpills;
            lake.escapeTile = remembered != -1 ? remembered : lowestEscape;
        }
        if (mainWater > 0 && mainWater >= lake.waterHeight)
            lake.errorFlags |= kLakeNotAboveMainWater;
        if (tooMany || lake.seedCount < 1 || lake.seedCount > LakeEntry::kMaxSeeds)
            lake.errorFlags |= kLakeBadSeedCount;
    }

    // Counting, main water and ground at the water line.
    const int32_t mainLevel = WaterToGroundUnits(ground, mainWater);
    for (int z = 0; z < size; ++z) {
        for (int x = 0; x < size; ++x) {
            if (x % 8 == 0 && x + 8 <= size && EightDry(&tileMap_[index(x, z)])) {
                x += 7;
                continue;
            }
            const uint8_t o = tileMap_[index(x, z)];
            if (o == 0)
                continue;
            LakeEntry& lake = lakes_[o - 1];
            ++lake.tileCount;
            rows[std::size_t(o - 1) * 2 * size + x] = 1;
            rows[std::size_t(o - 1) * 2 * size + size + z] = 1;
            if (mainWater > 0 && mainLevel >= TileGroundHeight(ground, x, z))
                lake.errorFlags |= kLakeReachesMainWater;
            if ((context && HasNotches(o - 1)) || (lake.errorFlags & kLakeGroundAtWater))
                continue;
            if (IsGroundAtWater(ground, x, z, lake.waterHeight)) {
                lake.errorFlags |= kLakeGroundAtWater;
                continue;
            }
            if (edges)
                continue;
            for (int k = 0; k < 4; ++k) {
                const int nx = x + kDx[k];
                const int nz = z + kDz[k];
                if (tileMap_[index(nx, nz)] == 0 && IsGroundAtWater(ground, nx, nz, lake.waterHeight)) {
                    lake.errorFlags |= kLakeGroundAtWater;
                    break;
                }
            }
        }
    }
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
            px = ((px % int(side)) + int(side)) % int(side);
            pz = ((pz % int(side)) + int(side)) % int(side);
            uint8_t& mark = spotMarks[std::size_t(pz) * side + std::size_t(px)];
            if (mark)
                return;
            mark = 1;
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
                if (edges || use)
                    continue;
                for (int k = 0; k < 4; ++k)
                    if (tileMap_[index(x + kDx[k], z + kDz[k])] == 0)
                        spotsOf(x + kDx[k], z + kDz[k]);
            }
        }
    }

    // Bounds, wrap-aware.
    const std::span<const uint8_t> allRows(rows);
    for (int i = 0; i < count; ++i) {
        LakeEntry& lake = lakes_[i];
        int first = 0;
        int last = 0;
        WrapAwareSpan(allRows.subspan(std::size_t(i) * 2 * size, size), first, last);
        lake.firstX = static_cast<uint16_t>(first);
        lake.lastX = static_cast<uint16_t>(last);
        WrapAwareSpan(allRows.subspan(std::size_t(i) * 2 * size + size, size), first, last);
        lake.firstZ = static_cast<uint16_t>(first);
        lake.lastZ = static_cast<uint16_t>(last);
    }
}

CLakeSet::SolveScratchHolder::SolveScratchHolder() = default;
CLakeSet::SolveScratchHolder::~SolveScratchHolder() = default;

CLakeSet::SolveScratchHolder::SolveScratchHolder(const SolveScratchHolder&) {}

CLakeSet::SolveScratchHolder& CLakeSet::SolveScratchHolder::operator=(const SolveScratchHolder&)
{
    return *this;
}
