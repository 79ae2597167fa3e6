#include "view/LakeState.h"

#include "platform/Endian.h"
#include "track/TrackPOD.h"

#include <algorithm>
#include <new>
#include <type_traits>
#include <vector>

namespace {

uint32_t HashInt(uint32_t hash, int32_t value)
{
    uint8_t bytes[4];
    platform::WriteU32LE(bytes, uint32_t(value));
    return HashWords(hash, bytes);
}

template <class T> uint32_t HashArray(uint32_t hash, const T* data, std::size_t count)
{
    if (!data || count == 0)
        return hash;
    if constexpr (sizeof(T) == 1) {
        // Bytes are their own little-endian form.
        return HashWords(hash, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data), count));
    } else if constexpr (sizeof(T) == 4) {
        // Each value is one whole little-endian word: fold it as its value,
        // with no byte copy (a Full Map is 64 MiB of them).
        for (std::size_t i = 0; i < count; ++i)
            hash = (hash ^ uint32_t(std::make_unsigned_t<T>(data[i]))) * kLakeHashPrime;
        return hash;
    } else {
        // Every value as its little-endian bytes, a block at a time (whole
        // 32-bit words, so the blocks hash as one run).
        constexpr std::size_t kBlock = 16384;
        std::vector<uint8_t> bytes(std::min(count, kBlock) * sizeof(T));
        for (std::size_t start = 0; start < count; start += kBlock) {
            const std::size_t n = std::min(kBlock, count - start);
            for (std::size_t i = 0; i < n; ++i)
                for (std::size_t b = 0; b < sizeof(T); ++b)
                    bytes[i * sizeof(T) + b] =
                        uint8_t(uint64_t(std::make_unsigned_t<T>(data[start + i])) >> (8 * b));
            hash = HashWords(hash, std::span<const uint8_t>(bytes.data(), n * sizeof(T)));
        }
        return hash;
    }
}

} // namespace

uint32_t HashWords(uint32_t hash, std::span<const uint8_t> data)
{
    std::size_t i = 0;
    for (; i + 4 <= data.size(); i += 4)
        hash = (hash ^ platform::ReadU32LE(data.data() + i)) * kLakeHashPrime;
    for (; i < data.size(); ++i)
        hash = (hash ^ data[i]) * kLakeHashPrime;
    return hash;
}

uint32_t ComputeLakeStateHash(const CTrackPOD& track, const LakeGround& ground)
{
    return LakeStateHashOfLakes(track, LakeStateHashOfGround(track, ground));
}

uint32_t LakeStateHashOfGround(const CTrackPOD& track, const LakeGround& ground)
{
    const CTerrainGrid& grid = track.terrain;
    const std::size_t cells = std::size_t(grid.GetCells());
    const std::size_t area = cells * cells;
    uint32_t hash = kLakeHashBasis;
    hash = HashInt(hash, grid.GetMode());
    hash = HashInt(hash, int32_t(area));
    const int32_t record[6] = {ground.ceiling,       ground.log2Cells,     ground.pointsPerCell,
                               grid.GetHeightStep(), grid.GetHeightBase(), track.IsVersion6Track() ? 1 : 0};
    hash = HashArray(hash, record, 6);
    hash = HashArray(hash, ground.heights8, area);
    hash = HashArray(hash, ground.lowest, area);
    hash = HashInt(hash, track.GetWaterLevel());
    if (grid.GetMode() == kTerrainTraditional8)
        hash = HashArray(hash, grid.GetHeights8(), area);
    hash = HashArray(hash, grid.GetHeights16(), area);
    hash = HashArray(hash, grid.GetFullMapHeights(), area * 16);
    return hash;
}

uint32_t LakeStateHashOfLakes(const CTrackPOD& track, uint32_t hash)
{
    const std::size_t cells = std::size_t(track.terrain.GetCells());
    const std::size_t area = cells * cells;
    const CLakeSet& lakes = track.lakes;
    hash = HashInt(hash, lakes.GetCount());
    hash = HashInt(hash, int32_t(lakes.GetNotchMode()));
    const int count = lakes.GetCount() < 0 ? 0 : std::min(lakes.GetCount(), CLakeSet::kMaxLakes);
    for (int i = 0; i < count; ++i) {
        const LakeEntry* lake = lakes.GetLake(i);
        if (!lake)
            continue;
        hash = HashInt(hash, lake->waterHeight);
        hash = HashArray(hash, &lake->attributes, 1);
        hash = HashInt(hash, lake->seedCount);
        uint16_t seeds[LakeEntry::kMaxSeeds * 2];
        for (std::size_t s = 0; s < LakeEntry::kMaxSeeds; ++s) {
            seeds[s * 2] = lake->seeds[s].x;
            seeds[s * 2 + 1] = lake->seeds[s].z;
        }
        hash = HashArray(hash, seeds, LakeEntry::kMaxSeeds * 2);
    }
    if (lakes.GetTileMap().size() == area)
        hash = HashArray(hash, lakes.GetTileMap().data(), area);
    if (lakes.GetStoredMap().size() == area)
        hash = HashArray(hash, lakes.GetStoredMap().data(), area);
    for (const NotchEdgeItem& item : lakes.GetNotchEdges()) {
        const int32_t fields[3] = {item.x, item.z, item.edge | (item.lake << 8)};
        hash = HashArray(hash, fields, 3);
    }
    // Notch tiles steer the flood as the edges do.
    hash = HashArray(hash, lakes.GetNotchTileMap().data(), lakes.GetNotchTileMap().size());
    hash = HashArray(hash, lakes.GetNotchBitsMap().data(), lakes.GetNotchBitsMap().size());
    return hash;
}

bool LakeRecompute::Run(CTrackPOD& track, int& lakeState, int& lakeHash, LakeCheckMemory* shared)
{
    LakeCheckMemory& memory = shared ? *shared : own;
    LakeCheckCache& cache = memory.cache;
    std::vector<int32_t>& lowest = memory.lowest;
    const bool storedMap = !track.lakes.GetStoredMap().empty();
    track.UpdateHeightScale();
    LakeGround ground;
    if (!track.lakes.IsEmpty()) {
        try {
            const std::size_t n = std::size_t(track.GetWorldCells()) * std::size_t(track.GetWorldCells());
            if (lowest.size() != n)
                lowest.assign(n, 0);
            cache.FillGround(track, ground, lowest);
        } catch (const std::bad_alloc&) {
            ground = LakeGround{};
        }
    }
    track.RefreshLakeWaterfallData();

    // A solve changes only the lakes: the ground's part of the fingerprint
    // serves both the one before and the one after.
    const uint32_t groundHash = GroundFingerprint(track, ground);
    const uint32_t before = LakeStateHashOfLakes(track, groundHash);
    const bool applyStored =
        storedMap && (lakeState == 0 || (lakeState == 1 && uint32_t(lakeHash) == before));
    // Unchanged inputs: the map in use is already what this run would leave,
    // unless the stored map is in use and the solved one is wanted now.
    const bool solve = !haveLast || before != lastHash || (!lastLeftSolved && !applyStored);
    if (solve) {
        cache.Solve(track.lakes, ground, track.GetWaterLevel());
        ++solves;
        solvedLakes += cache.LastSolvedCount();
    }
    bool leftSolved = true;
    if (storedMap) {
        if (applyStored && track.lakes.ApplyStoredMap()) {
            lakeState = 1;
            lakeHash = int(before);
            leftSolved = false;
        } else {
            lakeState = 2;
        }
    }
    lastLeftSolved = leftSolved;
    lastHash = LakeStateHashOfLakes(track, groundHash);
    haveLast = true;
    return solve;
}

void LakeRecompute::HashGroundRow(const CTerrainGrid& grid, int row)
{
    const std::size_t cells = std::size_t(grid.GetCells());
    uint32_t hash = kLakeHashBasis;
    const std::size_t at = std::size_t(row) * cells;
    hash = HashArray(hash, grid.GetHeights8() + at, cells);
    if (const int32_t* heights = grid.GetHeights16())
        hash = HashArray(hash, heights + at, cells);
    // The Full Map has four rows of four points a cell for each cell row.
    if (const int32_t* fine = grid.GetFullMapHeights())
        hash = HashArray(hash, fine + at * 16, cells * 16);
    rowHashes[std::size_t(row)] = hash;
}

uint32_t LakeRecompute::GroundFingerprint(const CTrackPOD& track, const LakeGround& ground)
{
    const CTerrainGrid& grid = track.terrain;
    const int mode = grid.GetMode();
    const int cells = grid.GetCells();
    const std::size_t area = std::size_t(cells) * std::size_t(cells);
    if (cells <= 0 || !grid.GetHeights8())
        return LakeStateHashOfGround(track, ground);
    // The 8-bit bytes may be written without a stamp: in the 8-bit mode every
    // row is read again (at most 256 x 256 bytes); in the 16-bit modes the
    // bytes reach the heights (with a stamp) first.
    if (mode == kTerrainFiner16 || mode == kTerrainSpline16)
        const_cast<CTerrainGrid&>(grid).SyncHeights();
    const bool same = rowsValid && rowsGrid == &grid && rowsMode == mode && rowsCells == cells &&
                      rowHashes.size() == std::size_t(cells);
    if (same && mode != kTerrainTraditional8 && grid.GetHeightsStamp() == rowsStamp) {
        // Nothing written since the rows were hashed.
    } else if (same && mode != kTerrainTraditional8 && grid.GetChangesSince(rowsStamp, changes)) {
        // Full Map windows are in 8-ft points, four a cell.
        const int per = mode == kTerrainFullMap ? 4 : 1;
        for (const auto& change : changes) {
            const int top = change[1] / per;
            const int bottom = (change[1] + std::max(change[3], 1) - 1) / per;
            for (int row = top; row <= bottom && row - top < cells; ++row)
                HashGroundRow(grid, row & (cells - 1));
        }
    } else {
        rowHashes.assign(std::size_t(cells), 0);
        for (int row = 0; row < cells; ++row)
            HashGroundRow(grid, row);
    }
    rowsValid = true;
    rowsGrid = &grid;
    rowsMode = mode;
    rowsCells = cells;
    rowsStamp = grid.GetHeightsStamp();

    uint32_t hash = kLakeHashBasis;
    hash = HashInt(hash, mode);
    hash = HashInt(hash, int32_t(area));
    const int32_t record[6] = {ground.ceiling,       ground.log2Cells,     ground.pointsPerCell,
                               grid.GetHeightStep(), grid.GetHeightBase(), track.IsVersion6Track() ? 1 : 0};
    hash = HashArray(hash, record, 6);
    hash = HashInt(hash, track.GetWaterLevel());
    return HashArray(hash, rowHashes.data(), rowHashes.size());
}
