/*
 * Holds a world's lakes, moves them to and from project records and the lakes file, and answers
 * height questions about the ground under them. A ground is either a 256 by 256 grid of byte
 * heights or a per-tile array of lowest heights with callbacks, and the free functions hide the
 * difference. The world size must be set before Read or ReadWaterFile, since both check against
 * it; changing it through SetWorldSize empties the set. Both readers clear the set at the start
 * and again on failure. Tile counts and bounds are not read back: ComputeLakeTilesFromMap derives
 * them from a tile map, on a world that wraps at its edges.
 */
#include "water/LakeSet.h"

#include "platform/Endian.h"
#include "pod/ChunkContainer.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <new>
#include <set>

using platform::ReadU16LE;
using platform::ReadU32LE;
using platform::WriteU16LE;
using platform::WriteU32LE;

namespace {

constexpr int32_t kDefaultCeiling = 1023;
constexpr char kWaterFileMagic[] = "MWTR";

// Running out of memory is reported as false and leaves the vector empty with its memory released,
// never half filled. TryCopy does the same.
template <typename T> bool TryAssign(std::vector<T>& v, std::size_t n, T value)
{
    try {
        v.assign(n, value);
        return true;
    } catch (const std::bad_alloc&) {
        std::vector<T>().swap(v);
        return false;
    }
}

template <typename T> bool TryCopy(std::vector<T>& v, std::span<const T> from)
{
    try {
        v.assign(from.begin(), from.end());
        return true;
    } catch (const std::bad_alloc&) {
        std::vector<T>().swap(v);
        return false;
    }
}

int SeedsUsed(const LakeEntry& lake)
{
    // Clamped, so that loops over the seeds stay inside the array even when seedCount is out of
    // range.
    return std::clamp<int>(lake.seedCount, 0, LakeEntry::kMaxSeeds);
}

} // namespace

// ---------------------------------------------------------------------------
// Lake ground access

bool IsGroundUsable(const LakeGround& ground)
{
    // Byte heights are enough alone; otherwise both the lowest heights and the level test are
    // needed. pointHeight is optional, and without it GroundPointsPerCell gives 0.
    return ground.heights8 != nullptr || (ground.lowest != nullptr && ground.levelTest != nullptr);
}

int GroundLog2Cells(const LakeGround& ground)
{
    // 0 stands for the default of 8, a world of 256 tiles a side.
    return ground.log2Cells == 0 ? 8 : ground.log2Cells;
}

int32_t LakeHeightCeiling(const LakeGround& ground)
{
    // Beyond this a water height has no ground units of its own (32 a step).
    constexpr int32_t kHighest = INT32_MAX / 32 - 1;
    // A ceiling of 0 or less selects the default. The cap leaves room for the step above the
    // ceiling that WaterToGroundUnits allows: 67108863 * 32 = 2147483616 still fits an int32_t.
    return ground.ceiling <= 0 ? kDefaultCeiling : std::min(ground.ceiling, kHighest);
}

int GroundPointsPerCell(const LakeGround& ground)
{
    if (ground.heights8)
        return 1;
    // 0 tells callers that single points cannot be asked for; they then fall back on whole tiles.
    if (!ground.pointHeight)
        return 0;
    return std::max(ground.pointsPerCell, 0);
}

int32_t GroundPointHeight(const LakeGround& ground, int x, int z)
{
    // A byte step is 4 units, so a byte of 25 gives 100. The masks wrap the point round the 256
    // world.
    if (ground.heights8)
        return 4 * int32_t(ground.heights8[((z & 255) << 8) + (x & 255)]);
    if (!ground.pointHeight)
        return 0;
    return ground.pointHeight(ground.heights, x, z);
}

int32_t TileGroundHeight(const LakeGround& ground, int x, int z)
{
    if (ground.heights8) {
        const uint8_t* h = ground.heights8;
        // A tile's corners are the points x to x + 1 and z to z + 1, so tile 255 takes its far
        // corners from point 0.
        auto at = [h](int px, int pz) { return h[((pz & 255) << 8) + (px & 255)]; };
        return 4 * int32_t(std::min({at(x, z), at(x + 1, z), at(x + 1, z + 1), at(x, z + 1)}));
    }
    if (!ground.lowest)
        return 0;
    const int log2 = GroundLog2Cells(ground);
    const int mask = (1 << log2) - 1;
    return ground.lowest[std::size_t(x & mask) + (std::size_t(z & mask) << log2)];
}

int32_t WaterToGroundUnits(const LakeGround& ground, int32_t height)
{
    if (ground.heights8)
        return height;
    const int32_t ceiling = LakeHeightCeiling(ground);
    // Heights are limited to -1 up to one step above the ceiling, which keeps them on the right
    // side of the valid range without overflow. With a ceiling of 1023, a height of 5000 becomes
    // 1024 * 32 = 32768.
    int64_t h = std::max<int64_t>(height, -1);
    if (h > int64_t(ceiling) + 1)
        h = int64_t(ceiling) + 1;
    return static_cast<int32_t>(std::clamp<int64_t>(h * 32, INT32_MIN, INT32_MAX));
}

int32_t GroundUnitsPerWaterStep(const LakeGround& ground)
{
    return ground.heights8 ? 1 : 32;
}

int32_t GroundToWaterBelow(const LakeGround& ground, int32_t level)
{
    if (ground.heights8)
        return static_cast<int32_t>(std::max<int64_t>(int64_t(level) - 1, INT32_MIN));
    // The highest water step strictly below the level: 64 gives 63 >> 5 = 1 and 65 gives 2. The
    // shift rounds down for negative values too, so level 0 gives -1.
    return static_cast<int32_t>((int64_t(level) - 1) >> 5);
}

int32_t GroundToWaterAbove(const LakeGround& ground, int32_t level)
{
    if (ground.heights8)
        return level;
    // The lowest water step at or above the level: 64 gives 95 >> 5 = 2 and 65 gives 96 >> 5 = 3.
    return static_cast<int32_t>((int64_t(level) + 31) >> 5);
}

bool IsGroundAtWater(const LakeGround& ground, int x, int z, int32_t height)
{
    if (ground.heights8) {
        const uint8_t* h = ground.heights8;
        auto at = [h](int px, int pz) { return 4 * int32_t(h[((pz & 255) << 8) + (px & 255)]); };
        // One of the four corners exactly at the height is enough, even if the others lie above or
        // below it.
        return at(x, z) == height || at(x + 1, z) == height || at(x + 1, z + 1) == height ||
               at(x, z + 1) == height;
    }
    if (!ground.levelTest)
        return false;
    const int log2 = GroundLog2Cells(ground);
    const int mask = (1 << log2) - 1;
    const uint32_t cell = uint32_t(x & mask) | (uint32_t(z & mask) << log2);
    return ground.levelTest(ground.heights, cell, WaterToGroundUnits(ground, height));
}

std::string_view LakeErrorText(int bit)
{
    // Expects a single flag; several bits combined match no case and give an empty text.
    switch (bit) {
    case kLakeSeedAboveWater:
        return "A seed tile is above the water - lower the seed or raise the height";
    case kLakeSpills:
        return "The water spills over the rim - lower the height or raise the rim";
    case kLakeReachesMainWater:
        return "The lake reaches the track's main water - it would drain into it";
    case kLakeNotAboveMainWater:
        return "The lake is no higher than the track's main water - raise its height";
    case kLakeOverlapsOtherHeight:
        return "The lake overlaps another lake at a different height - separate them";
    case kLakeTouchesSameHeight:
        return "The lake shares or touches another lake at the same height - make them one lake with two "
               "seeds";
    case kLakeGroundAtWater:
        return "The ground is exactly at the water's height - move it by a quarter step";
    case kLakeBadSeedCount:
        return "Too many lakes, or a lake with no seed or more than 8 seeds";
    default:
        return {};
    }
}

// ---------------------------------------------------------------------------
// Construction and bookkeeping

CLakeSet::CLakeSet() = default;
CLakeSet::~CLakeSet() = default;

CLakeSet::CLakeSet(const CLakeSet& other)
{
    // A copy made here or by assignment cannot report that memory ran out. CopyFrom returns that,
    // so code that needs to know calls it directly.
    CopyFrom(other);
}

CLakeSet& CLakeSet::operator=(const CLakeSet& other)
{
    CopyFrom(other);
    return *this;
}

void CLakeSet::Clear()
{
    count_ = 0;
    lakes_.fill(LakeEntry{});
    // The working map is zeroed but keeps its size, and the world size stays too; the stored map
    // and the notch data are released.
    std::fill(tileMap_.begin(), tileMap_.end(), uint8_t(0));
    FreeStoredMap();
    std::vector<uint8_t>().swap(notchTileMap_);
    std::vector<uint8_t>().swap(notchBitsMap_);
    std::vector<NotchEdgeItem>().swap(notchEdges_);
    lakeHasNotchTiles_.fill(0);
    lakeHasNotches_.fill(0);
    notchMode_ = LakeNotchMode::NotchEdges;
}

bool CLakeSet::CopyFrom(const CLakeSet& other)
{
    // Without this test Clear() below would wipe the very lakes that are to be copied.
    if (&other == this)
        return true;
    // The size comes first, because SetNotchTiles measures its maps against this set's tile count.
    if (other.size_ != size_)
        SetWorldSize(other.size_);
    Clear();
    bool ok = true;
    if (other.tileMap_.empty())
        std::vector<uint8_t>().swap(tileMap_);
    else
        ok = TryCopy<uint8_t>(tileMap_, other.tileMap_) && ok;
    count_ = other.count_;
    lakes_ = other.lakes_;
    notchMode_ = other.notchMode_;
    if (!other.storedMap_.empty()) {
        // If the copy fails, the map stays empty and its lake count and in-use flag stay as
        // Clear() left them. The rest is still copied, so false can mean a partial copy.
        if (TryCopy<uint8_t>(storedMap_, other.storedMap_)) {
            storedMapLakeCount_ = other.storedMapLakeCount_;
            storedMapInUse_ = other.storedMapInUse_;
        } else {
            ok = false;
        }
    }
    // Goes through the setters so that the per-lake flags are rebuilt. They return nothing, so a
    // size that differs afterwards is the sign that memory ran out.
    SetNotchTiles(other.notchTileMap_, other.notchBitsMap_);
    if (other.notchTileMap_.size() != notchTileMap_.size())
        ok = false;
    SetNotchEdges(other.notchEdges_);
    if (other.notchEdges_.size() != notchEdges_.size())
        ok = false;
    return ok;
}

bool CLakeSet::SetWorldSize(int size)
{
    if (size != 256 && size != 512)
        return false;
    // Asking for the present size keeps the lakes; a real change drops them below.
    if (size == size_)
        return true;
    Clear();
    // The map's length is tied to the old size, so it is released and not resized; LakeAtTile
    // answers -1 while it is empty.
    std::vector<uint8_t>().swap(tileMap_);
    size_ = size;
    shift_ = size == 512 ? 9 : 8;
    return true;
}

bool CLakeSet::EnlargeTo512(int size, std::vector<uint8_t> tileMap, std::vector<uint8_t> storedMap)
{
    // Unlike SetWorldSize, this keeps the lakes, with their heights and seed coordinates as they
    // are, and works only from 256 to 512.
    if (size_ != 256 || size != 512)
        return false;
    const std::size_t n = std::size_t(512) * 512;
    // A map of the wrong length is treated as if none had been given.
    if (tileMap.size() != n)
        tileMap.clear();
    if (storedMap.size() != n)
        storedMap.clear();
    tileMap_ = std::move(tileMap);
    // A stored map is taken over only if the set already had one. In the other cases it is freed,
    // so no map of the 256 world stays behind.
    if (!storedMap_.empty() && !storedMap.empty()) {
        storedMap_ = std::move(storedMap);
    } else {
        FreeStoredMap();
    }
    std::vector<uint8_t>().swap(notchTileMap_);
    std::vector<uint8_t>().swap(notchBitsMap_);
    std::vector<NotchEdgeItem>().swap(notchEdges_);
    lakeHasNotchTiles_.fill(0);
    lakeHasNotches_.fill(0);
    // The old counts belong to the former map and are zeroed; the notch data above is dropped
    // because it too was laid out for 256 tiles.
    for (auto& lake : lakes_)
        lake.tileCount = 0;
    size_ = 512;
    shift_ = 9;
    return true;
}

int32_t CLakeSet::GetErrorBits() const
{
    int32_t bits = 0;
    for (int i = 0; i < ClampedCount(); ++i)
        bits |= lakes_[i].errorFlags;
    return bits;
}

int CLakeSet::LakeAtTile(int x, int z) const
{
    if (tileMap_.size() != TileCount())
        return -1;
    const int mask = size_ - 1;
    const int number = tileMap_[std::size_t(x & mask) + (std::size_t(z & mask) << shift_)];
    // Numbers in the map start at 1 and the returned index at 0, so number 3 gives lake 2. A
    // number above the lake count has no entry and gives -1.
    if (number == 0 || number > ClampedCount())
        return -1;
    return number - 1;
}

int CLakeSet::SeedAtTile(int lake, int x, int z) const
{
    if (lake < 0 || lake >= ClampedCount())
        return -1;
    const int mask = size_ - 1;
    const LakeEntry& entry = lakes_[lake];
    // Both sides are masked, so in a 256 world a query at x = 256 finds a seed at x = 0.
    for (int s = 0; s < SeedsUsed(entry); ++s)
        if ((entry.seeds[s].x & mask) == (x & mask) && (entry.seeds[s].z & mask) == (z & mask))
            return s;
    return -1;
}

int CLakeSet::CountWaterHeights(int32_t mainWater) const
{
    std::set<int32_t> heights;
    for (int i = 0; i < ClampedCount(); ++i)
        heights.insert(lakes_[i].waterHeight);
    // Lakes of equal height count once, but the main water adds one even if a lake has the same
    // height.
    return static_cast<int>(heights.size()) + (mainWater > 0 ? 1 : 0);
}

LakeEntry* CLakeSet::GetLake(int index)
{
    // Bounded by the array and not by the lake count, so slots past the last lake can be reached
    // as well.
    return index >= 0 && index < kMaxLakes ? &lakes_[index] : nullptr;
}

const LakeEntry* CLakeSet::GetLake(int index) const
{
    return index >= 0 && index < kMaxLakes ? &lakes_[index] : nullptr;
}

int CLakeSet::AddLake(const LakeEntry& lake)
{
    const int index = ClampedCount();
    if (count_ >= kMaxLakes)
        return -1;
    lakes_[index] = lake;
    count_ = index + 1;
    return index;
}

bool CLakeSet::RemoveLake(int index)
{
    const int count = ClampedCount();
    if (index < 0 || index >= count)
        return false;
    // Later lakes move down a slot and their numbers drop by one: removing index 1 of four turns
    // numbers 3 and 4 into 2 and 3. The maps are not touched here.
    std::move(lakes_.begin() + index + 1, lakes_.begin() + count, lakes_.begin() + index);
    lakes_[count - 1] = LakeEntry{};
    count_ = count - 1;
    return true;
}

bool CLakeSet::GroundMatches(const LakeGround& ground) const
{
    if (!IsGroundUsable(ground))
        return false;
    // Byte heights exist only for the 256 world, whatever log2Cells says.
    if (ground.heights8)
        return shift_ == 8;
    return GroundLog2Cells(ground) == shift_;
}

// ---------------------------------------------------------------------------
// Project file records

bool CLakeSet::Write(platform::ByteWriter& out) const
{
    // Writes just the height, attributes and seeds of each lake. Tile counts, bounds and error
    // flags are left out. The clamped seed count is written, so it agrees with the seeds that
    // follow.
    const int count = ClampedCount();
    out.WriteU32(uint32_t(count));
    for (int i = 0; i < count; ++i) {
        const LakeEntry& lake = lakes_[i];
        out.WriteS32(lake.waterHeight);
        out.WriteU32(lake.attributes);
        const int seeds = SeedsUsed(lake);
        out.WriteU32(uint32_t(seeds));
        for (int s = 0; s < seeds; ++s) {
            out.WriteU32(lake.seeds[s].x);
            out.WriteU32(lake.seeds[s].z);
        }
    }
    return true;
}

bool CLakeSet::Read(platform::ByteReader& in)
{
    Clear();
    auto fail = [&](const std::string& what) {
        in.Fail(what);
        Clear();
        return false;
    };
    uint32_t count = 0;
    if (!in.ReadU32(count))
        return fail("Lakes: the lake count is missing");
    // Checked before the loop, which uses the count to index lakes_.
    if (count > uint32_t(kMaxLakes))
        return fail("Lakes: " + std::to_string(count) + " lakes, at most 255 allowed");
    for (uint32_t i = 0; i < count; ++i) {
        LakeEntry& lake = lakes_[i];
        const std::string which = "Lakes: lake " + std::to_string(i + 1);
        int32_t height = 0;
        uint32_t attributes = 0;
        uint32_t seeds = 0;
        if (!in.ReadS32(height) || !in.ReadU32(attributes) || !in.ReadU32(seeds))
            return fail(which + " is cut short");
        if (seeds > uint32_t(LakeEntry::kMaxSeeds))
            return fail(which + " has " + std::to_string(seeds) + " seeds, at most 8 allowed");
        lake.waterHeight = height;
        // The record has 32 bits for the attributes, of which the low 16 are kept.
        lake.attributes = static_cast<uint16_t>(attributes);
        lake.seedCount = static_cast<int32_t>(seeds);
        for (uint32_t s = 0; s < seeds; ++s) {
            uint32_t x = 0;
            uint32_t z = 0;
            if (!in.ReadU32(x) || !in.ReadU32(z))
                return fail(which + " is cut short");
            // A seed outside the present world fails the whole read, so a record from a 512 world
            // may not load into a 256 one.
            if (x >= uint32_t(size_) || z >= uint32_t(size_))
                return fail(which + " has a seed outside the world (" + std::to_string(x) + ", " +
                            std::to_string(z) + ")");
            lake.seeds[s] = LakeSeed{static_cast<uint16_t>(x), static_cast<uint16_t>(z)};
        }
    }
    // Set last, once all lakes have been read.
    count_ = static_cast<int32_t>(count);
    return true;
}

bool CLakeSet::WriteStoredMap(platform::ByteWriter& out) const
{
    if (storedMap_.empty())
        return false;
    // The order is in-use flag, byte count, map bytes, as ReadStoredMap expects. With no stored
    // map nothing at all is written.
    out.WriteU32(storedMapInUse_ ? 1 : 0);
    out.WriteU32(uint32_t(storedMap_.size()));
    out.WriteBytes(storedMap_);
    return true;
}

bool CLakeSet::ReadStoredMap(platform::ByteReader& in, bool& inUse)
{
    inUse = false;
    FreeStoredMap();
    // The lakes must be read before their map, because SetStoredMap zeroes the numbers above the
    // lake count.
    if (ClampedCount() == 0 || count_ > kMaxLakes)
        return false;
    uint32_t flag = 0;
    uint32_t bytes = 0;
    if (!in.ReadU32(flag) || !in.ReadU32(bytes))
        return in.Fail("Stored lake map: the record is cut short");
    if (bytes != TileCount())
        return in.Fail("Stored lake map: " + std::to_string(bytes) + " bytes, " +
                       std::to_string(TileCount()) + " expected");
    std::span<const uint8_t> map;
    if (!in.Take(bytes, map))
        return in.Fail("Stored lake map: the map is cut short");
    SetStoredMap(map);
    // SetStoredMap returns nothing; an empty map afterwards means it was not kept.
    if (storedMap_.empty())
        return false;
    // The flag is only handed to the caller. The set itself counts the map as in use after
    // ApplyStoredMap.
    inUse = flag != 0;
    return true;
}

// ---------------------------------------------------------------------------
// Lakes file

std::vector<uint8_t> CLakeSet::BuildImage(std::span<const LakeEntry> lakes, int count,
                                          std::span<const uint8_t> map) const
{
    const bool big = size_ == 512;
    const bool edges = notchMode_ == LakeNotchMode::NotchEdges;
    // Starts as zeros, so unused seed slots and the rest of each record are written as 0.
    std::vector<uint8_t> records(std::size_t(count) * kBodyRecordSize, 0);
    for (int i = 0; i < count; ++i) {
        const LakeEntry& lake = lakes[i];
        uint8_t* r = records.data() + std::size_t(i) * kBodyRecordSize;
        const int seeds = SeedsUsed(lake);
        r[0] = static_cast<uint8_t>(i + 1);
        r[1] = static_cast<uint8_t>(seeds);
        WriteU16LE(r + 2, lake.attributes);
        WriteU32LE(r + 4, static_cast<uint32_t>(lake.waterHeight));
        // Eight seeds of 4 bytes fill bytes 8 to 39, which is why the bounds start at 40.
        for (int s = 0; s < seeds; ++s) {
            WriteU16LE(r + 8 + 4 * s, lake.seeds[s].x);
            WriteU16LE(r + 10 + 4 * s, lake.seeds[s].z);
        }
        // Coordinates up to 511 do not fit a byte, so the large world uses 16-bit bounds, and the
        // tile count moves from byte 44 to 48.
        if (big) {
            WriteU16LE(r + 40, lake.firstX);
            WriteU16LE(r + 42, lake.firstZ);
            WriteU16LE(r + 44, lake.lastX);
            WriteU16LE(r + 46, lake.lastZ);
            WriteU32LE(r + 48, static_cast<uint32_t>(lake.tileCount));
        } else {
            r[40] = static_cast<uint8_t>(lake.firstX);
            r[41] = static_cast<uint8_t>(lake.firstZ);
            r[42] = static_cast<uint8_t>(lake.lastX);
            r[43] = static_cast<uint8_t>(lake.lastZ);
            WriteU32LE(r + 44, static_cast<uint32_t>(lake.tileCount));
        }
    }
    ChunkFileWriter writer(kWaterFileMagic, big ? 2 : 1, edges ? 1 : 0);
    std::array<uint8_t, 16> extra{};
    // World width, height and a flag word whose lowest bit means notch edges. ReadWaterFile takes
    // them from the same offsets.
    WriteU16LE(extra.data(), static_cast<uint32_t>(size_));
    WriteU16LE(extra.data() + 2, static_cast<uint32_t>(size_));
    WriteU32LE(extra.data() + 4, edges ? 1 : 0);
    writer.SetExtra(extra);
    writer.AddListChunk("BODY", 1, kBodyRecordSize, static_cast<uint32_t>(count), records);
    writer.AddChunk("TMAP", 1, std::vector<uint8_t>(map.begin(), map.end()));
    return writer.Build();
}

bool CLakeSet::BuildWaterFile(std::vector<uint8_t>& out) const
{
    out.clear();
    const int count = ClampedCount();
    // No file is built without lakes, while a lake has an error flag, or without a tile map of the
    // full size.
    if (count == 0 || count_ > kMaxLakes || GetErrorBits() != 0 || tileMap_.size() != TileCount())
        return false;
    try {
        out = BuildImage(std::span<const LakeEntry>(lakes_.data(), count), count, tileMap_);
    } catch (const std::bad_alloc&) {
        out.clear();
        return false;
    }
    return true;
}

bool CLakeSet::ReadWaterFile(std::span<const uint8_t> image, std::span<uint8_t> tileMapOut, bool* tileMapRead,
                             std::string* error, uint32_t* uncounted)
{
    Clear();
    if (tileMapRead)
        *tileMapRead = false;
    if (uncounted)
        *uncounted = 0;
    auto fail = [&](const std::string& what) {
        if (error)
            *error = "Lakes file: " + what;
        Clear();
        return false;
    };
    ChunkFileError chunkError = ChunkFileError::None;
    auto file = ChunkFile::Parse(image, kWaterFileMagic, chunkError);
    if (!file) {
        switch (chunkError) {
        case ChunkFileError::Empty:
            return fail("the file is empty");
        case ChunkFileError::NotThisKind:
            return fail("not a lakes file (no \"MWTR\" header)");
        default:
            return fail("the chunk directory lies outside the file");
        }
    }
    // The version follows the world size because the record layout does, so a file for the other
    // size is refused.
    const uint16_t wantVersion = size_ == 512 ? 2 : 1;
    if (file->Version() != wantVersion)
        return fail("version " + std::to_string(file->Version()) + " does not suit a world of " +
                    std::to_string(size_) + " tiles");
    const auto extra = file->Extra();
    const uint16_t width = ReadU16LE(extra.data());
    const uint16_t height = ReadU16LE(extra.data() + 2);
    if (width != size_ || height != size_)
        return fail("the world of " + std::to_string(width) + " x " + std::to_string(height) +
                    " tiles does not match the track's " + std::to_string(size_));
    if (file->Entries().empty())
        return fail("the file has no chunks");

    std::optional<std::span<const uint8_t>> body;
    std::optional<std::span<const uint8_t>> map;
    // The first BODY wins, as does the first TMAP of exactly one byte a tile. A TMAP of another
    // length is passed over, and a file without a usable one still loads.
    for (const ChunkEntry& entry : file->Entries()) {
        auto bytes = file->Bytes(entry);
        if (!bytes)
            continue;
        // Up to the next chunk: a raised length would count the lake map's
        // bytes as records after the count.
        if (!body && entry.HasTag("BODY"))
            body = file->OwnBytes(entry);
        else if (!map && entry.HasTag("TMAP") && bytes->size() == TileCount())
            map = bytes;
    }
    if (!body)
        return fail("the file has no BODY chunk");
    ListChunkError listError = ListChunkError::None;
    auto list = ParseListChunk(*body, kBodyRecordSize, kMaxLakes, listError);
    if (!list) {
        switch (listError) {
        case ListChunkError::CutShort:
            return fail("the BODY chunk is shorter than 8 bytes");
        case ListChunkError::TooMany:
            return fail(std::to_string(ReadU32LE(body->data())) + " lakes, at most 255 allowed");
        default:
            return fail("the BODY records are cut short or smaller than 64 bytes");
        }
    }
    const int mask = size_ - 1;
    for (uint32_t j = 0; j < list->count; ++j) {
        const auto r = list->Record(j);
        const std::string which = "lake record " + std::to_string(j + 1);
        // Records must be numbered 1, 2, 3 in order, because the tile map refers to lakes by
        // number and the set finds them by position.
        if (r[0] != j + 1)
            return fail(which + " carries the lake number " + std::to_string(r[0]));
        if (r[1] < 1 || r[1] > LakeEntry::kMaxSeeds)
            return fail(which + " has " + std::to_string(r[1]) + " seeds (1 to 8 allowed)");
        LakeEntry& lake = lakes_[j];
        lake.seedCount = r[1];
        lake.attributes = ReadU16LE(r.data() + 2);
        lake.waterHeight = static_cast<int32_t>(ReadU32LE(r.data() + 4));
        for (int s = 0; s < lake.seedCount; ++s) {
            // Seeds are wrapped into the world and not refused as in Read: in a 256 world 300
            // becomes 44.
            lake.seeds[s].x = static_cast<uint16_t>(ReadU16LE(r.data() + 8 + 4 * s) & mask);
            lake.seeds[s].z = static_cast<uint16_t>(ReadU16LE(r.data() + 10 + 4 * s) & mask);
        }
    }
    count_ = static_cast<int32_t>(list->count);
    if (uncounted)
        *uncounted = list->extraRecords;
    notchMode_ = (ReadU32LE(extra.data() + 4) & 1) ? LakeNotchMode::NotchEdges : LakeNotchMode::NotchTiles;
    // The map goes to the caller's buffer and not into the set. With too small a buffer it is left
    // out, and tileMapRead stays false.
    if (map && tileMapOut.size() >= TileCount()) {
        std::copy(map->begin(), map->end(), tileMapOut.begin());
        if (tileMapRead)
            *tileMapRead = true;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Tile counts and bounds from a map

void WrapAwareSpan(std::span<const uint8_t> row, int& first, int& last)
{
    // The span is what remains once the longest absent run is cut from the ring. With n = 8 and
    // positions 0, 1 and 6 present, that run is 2 to 5, so first is 6 and last is 1; first above
    // last means the span crosses the seam. An empty row gives 0 and 0, just like position 0
    // alone.
    const int n = static_cast<int>(row.size());
    first = 0;
    last = 0;
    if (n == 0)
        return;
    const bool anyPresent = std::any_of(row.begin(), row.end(), [](uint8_t b) { return b != 0; });
    if (!anyPresent)
        return;
    const bool anyAbsent = std::any_of(row.begin(), row.end(), [](uint8_t b) { return b == 0; });
    if (!anyAbsent) {
        last = n - 1;
        return;
    }
    int bestStart = -1;
    int bestLength = 0;
    for (int p = 0; p < n; ++p) {
        if (row[p] != 0 || row[p == 0 ? n - 1 : p - 1] == 0)
            continue;
        // Each absent run is measured once from its start (wrapping), so the
        // whole row costs one pass.
        int length = 0;
        for (int q = p; length < n && row[q] == 0; q = q + 1 == n ? 0 : q + 1)
            ++length;
        // Of equally long runs the one with the lowest start wins; WrapAwareSpanOfBits visits its
        // runs in the same order to agree.
        if (length > bestLength) {
            bestLength = length;
            bestStart = p;
        }
    }
    first = (bestStart + bestLength) % n;
    last = (bestStart + n - 1) % n;
}

void WrapAwareSpanOfBits(std::span<const uint64_t> words, int n, int& first, int& last)
{
    first = 0;
    last = 0;
    // Each word holds 64 positions, so n = 65 needs two words; with too few the result stays 0 and
    // 0.
    if (n <= 0 || words.size() < (std::size_t(n) + 63) / 64)
        return;
    // The absent runs lie between present positions; the run from the last
    // present position round to the first comes first when it starts at 0.
    int firstPresent = -1;
    int previous = -1;
    int bestStart = -1;
    int bestLength = 0;
    auto consider = [&](int start, int length) {
        if (length > bestLength) {
            bestLength = length;
            bestStart = start;
        }
    };
    // If the last position is present, no run crosses the seam, and an absent run at 0 is a run of
    // its own that has to be considered first.
    const bool lastPresent = (words[std::size_t(n - 1) / 64] >> ((n - 1) % 64)) & 1;
    if (lastPresent) {
        for (std::size_t w = 0; w * 64 < std::size_t(n) && firstPresent < 0; ++w)
            if (words[w] != 0)
                firstPresent = int(w * 64) + std::countr_zero(words[w]);
        consider(0, firstPresent);
    }
    for (std::size_t w = 0; w * 64 < std::size_t(n); ++w) {
        // word & (word - 1) drops the lowest set bit, so the loop visits just the present
        // positions, in rising order.
        for (uint64_t word = words[w]; word != 0; word &= word - 1) {
            const int p = int(w * 64) + std::countr_zero(word);
            if (p >= n)
                break;
            if (previous < 0)
                firstPresent = p;
            else
                consider(previous + 1, p - previous - 1);
            previous = p;
        }
    }
    if (previous < 0)
        return;
    // The run that crosses the seam: with n = 8 and 2 to 5 present it starts at 6 and is 7 - 5 + 2
    // = 4 long, covering 6, 7, 0 and 1.
    if (!lastPresent)
        consider(previous + 1, n - 1 - previous + firstPresent);
    // Something is present but there is no gap, so the span is the whole ring.
    if (bestLength == 0) {
        last = n - 1;
        return;
    }
    first = (bestStart + bestLength) % n;
    last = (bestStart + n - 1) % n;
}

bool ComputeLakeTilesFromMap(std::span<const uint8_t> map, int size, int shift, int count,
                             std::span<LakeEntry> lakes)
{
    // The count is limited to the entries handed in, since the last loop writes to each of them.
    count = std::clamp(count, 0, std::min<int>(CLakeSet::kMaxLakes, static_cast<int>(lakes.size())));
    const std::size_t tiles = std::size_t(size) * size;
    if (map.size() < tiles)
        return false;
    std::vector<uint8_t> rows;
    // Each lake has two rows of size flags, the columns it touches and then the rows. With size
    // 256, lake index 2 has them at 1024 and 1280. Both false returns come before an entry is
    // changed.
    if (!TryAssign<uint8_t>(rows, std::size_t(count) * 2 * size, 0))
        return false;
    std::array<int32_t, 256> counts{};
    for (int z = 0; z < size; ++z) {
        for (int x = 0; x < size; ++x) {
            const int number = map[std::size_t(x) + (std::size_t(z) << shift)];
            // Numbers above count are tallied as well, which the 256 slots allow, but they reach
            // no lake entry.
            ++counts[number];
            if (number >= 1 && number <= count) {
                rows[std::size_t(number - 1) * 2 * size + x] = 1;
                rows[std::size_t(number - 1) * 2 * size + size + z] = 1;
            }
        }
    }
    for (int i = 0; i < count; ++i) {
        LakeEntry& lake = lakes[i];
        lake.tileCount = counts[i + 1];
        int first = 0;
        int last = 0;
        const std::span<const uint8_t> all(rows);
        // Bounds are taken for each axis alone, so a lake across the world's seam gets a short
        // span with first above last instead of the full width.
        WrapAwareSpan(all.subspan(std::size_t(i) * 2 * size, size), first, last);
        lake.firstX = static_cast<uint16_t>(first);
        lake.lastX = static_cast<uint16_t>(last);
        WrapAwareSpan(all.subspan(std::size_t(i) * 2 * size + size, size), first, last);
        lake.firstZ = static_cast<uint16_t>(first);
        lake.lastZ = static_cast<uint16_t>(last);
    }
    return true;
}
