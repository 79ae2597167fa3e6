/*
 * Keeps a caller-supplied tile map beside the solved one, one byte a tile, holding a lake number
 * from 1 up or 0 for no lake. SetStoredMap takes it in, and ApplyStoredMap copies it over the
 * working map. BuildWaterFileFromStoredMap turns it into a lakes file image, but only after
 * CheckStoredMap has passed it against the ground and the main water. An empty storedMap_ means
 * there is none, and the methods that use it test for that first.
 */
#include "water/LakeSet.h"

#include <algorithm>
#include <memory>
#include <new>

void CLakeSet::SetStoredMap(std::span<const uint8_t> map)
{
    // The former map goes first, so each early return below leaves the set with no stored map
    // instead of an outdated one.
    FreeStoredMap();
    const std::size_t n = TileCount();
    // A longer map is accepted and cut to the tile count; a shorter one is refused.
    if (map.size() < n || count_ < 1 || count_ > kMaxLakes)
        return;
    try {
        storedMap_.assign(map.begin(), map.begin() + static_cast<std::ptrdiff_t>(n));
    } catch (const std::bad_alloc&) {
        std::vector<uint8_t>().swap(storedMap_);
        return;
    }
    // Numbers of lakes this set does not have would name no lake.
    for (uint8_t& number : storedMap_)
        if (number > count_)
            number = 0;
    storedMapLakeCount_ = count_;
}

bool CLakeSet::ApplyStoredMap()
{
    if (storedMap_.empty())
        return false;
    try {
        tileMap_ = storedMap_;
    } catch (const std::bad_alloc&) {
        return false;
    }
    storedMapInUse_ = true;
    // Until this runs, the tile counts and bounds in lakes_ still belong to the former map.
    // Heights, seeds and attributes stay as they are.
    ComputeLakeTilesFromMap(tileMap_, size_, shift_, ClampedCount(), lakes_);
    return true;
}

void CLakeSet::FreeStoredMap()
{
    // Swapping with a temporary gives the memory back, where clear() would keep the capacity.
    std::vector<uint8_t>().swap(storedMap_);
    storedMapLakeCount_ = 0;
    storedMapInUse_ = false;
}

int CLakeSet::CountStoredMapDifferences(std::span<const uint8_t> other) const
{
    if (storedMap_.empty())
        return 0;
    int differences = 0;
    for (std::size_t t = 0; t < storedMap_.size(); ++t) {
        // Tiles past the end of the other map count as 0, so an empty one differs at each tile
        // that has a lake here.
        const uint8_t theirs = t < other.size() ? other[t] : 0;
        if (storedMap_[t] != theirs)
            ++differences;
    }
    return differences;
}

bool CLakeSet::StoredMapDiffers(const LakeGround& ground, int32_t mainWater, int& count) const
{
    count = 0;
    if (storedMap_.empty() || !GroundMatches(ground))
        return false;
    // Solving writes into the set it runs on, so a copy is solved and this one keeps its lakes and
    // maps.
    std::unique_ptr<CLakeSet> copy;
    try {
        copy = std::make_unique<CLakeSet>();
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!copy->CopyFrom(*this))
        return false;
    copy->Solve(ground, mainWater);
    count = CountStoredMapDifferences(copy->GetTileMap());
    return count > 0;
}

bool CLakeSet::CheckStoredMap(const LakeGround& ground, int32_t mainWater, int& lake,
                              const LakeHeightRanges* ranges) const
{
    // Stays -1 when the failure belongs to no single lake, such as a ground of another size.
    lake = -1;
    if (storedMap_.empty() || count_ < 1 || count_ > kMaxLakes || !GroundMatches(ground))
        return false;
    // With 256 slots, each possible byte of the map is a valid index.
    std::array<int32_t, 256> tiles{};
    std::array<uint8_t, 256> underMainWater{};
    const int32_t mainLevel = WaterToGroundUnits(ground, mainWater);
    const int mask = size_ - 1;
    for (std::size_t t = 0; t < storedMap_.size(); ++t) {
        const uint8_t number = storedMap_[t];
        ++tiles[number];
        // One tile whose lowest ground is at or below the main water fails its whole lake. A
        // mainWater of 0 or less means there is none. In a 256 world t = 515 is tile (3, 2).
        if (number != 0 && mainWater > 0 &&
            TileGroundHeight(ground, static_cast<int>(t & std::size_t(mask)),
                             static_cast<int>(t >> shift_)) <= mainLevel)
            underMainWater[number] = 1;
    }
    const int32_t ceiling = LakeHeightCeiling(ground);
    // Without ranges a height must lie in 1 to the ceiling. With ranges it must lie in one of two
    // closed intervals, and the ceiling plays no part.
    auto heightPasses = [&](int32_t h) {
        if (!ranges)
            return h > 0 && h <= ceiling;
        const auto& r = *ranges;
        return (h >= r[0] && h <= r[1]) || (h >= r[2] && h <= r[3]);
    };
    // Lake i carries the number i + 1 in the map, hence the shifted index. The first failing lake
    // ends the check.
    for (int i = 0; i < count_; ++i) {
        const LakeEntry& entry = lakes_[i];
        if (entry.seedCount < 1 || entry.seedCount > LakeEntry::kMaxSeeds || tiles[i + 1] == 0 ||
            !heightPasses(entry.waterHeight) || (mainWater > 0 && mainWater >= entry.waterHeight) ||
            underMainWater[i + 1]) {
            lake = i;
            return false;
        }
    }
    return true;
}

bool CLakeSet::BuildWaterFileFromStoredMap(const LakeGround& ground, int32_t mainWater,
                                           std::vector<uint8_t>& out, const LakeHeightRanges* ranges) const
{
    out.clear();
    int failing = -1;
    if (!CheckStoredMap(ground, mainWater, failing, ranges))
        return false;
    try {
        // Counts and bounds for the stored map go into a copy, because those in lakes_ describe
        // the working map.
        std::vector<LakeEntry> entries(lakes_.begin(), lakes_.begin() + count_);
        if (!ComputeLakeTilesFromMap(storedMap_, size_, shift_, count_, entries))
            return false;
        out = BuildImage(entries, count_, storedMap_);
    } catch (const std::bad_alloc&) {
        out.clear();
        return false;
    }
    return true;
}
