#pragma once

// The track's lakes besides its main water: up to 255 lakes, each a water
// height and 1 to 8 seed tiles. The tiles a lake covers are found by flooding
// from its seeds over the ground (Solve); the lake set keeps the resulting
// tile map, the waterfalls' notches that the flood must not cross, and the
// lake map a loaded pod carried when the flood does not reproduce it.
//
// Units: water heights are 0.5-ft steps (the 8-bit height h is the water
// height 4h); ground levels are 1/64 ft, except on the 8-bit grid where they
// are water units too. Tiles are the 32-ft cells; tile index x + (z << shift).
// Coordinates wrap at the world's edge everywhere.

#include "platform/ByteReader.h"
#include "track/TerrainGrid.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class LakeNotchContext;
class LakePartialSolver;
namespace lakeflood {
class SharedFloods;
}

enum class LakeNotchMode : int32_t
{
    NotchTiles = 0, // waterfall notches are whole tiles in front of the lip
    NotchEdges = 1, // waterfall notches are the tile edges the lip runs along
};

enum LakeErrorFlags : int32_t
{
    kLakeSeedAboveWater = 1,
    kLakeSpills = 2,
    kLakeReachesMainWater = 4,
    kLakeNotAboveMainWater = 8,
    kLakeOverlapsOtherHeight = 16,
    kLakeTouchesSameHeight = 32,
    kLakeGroundAtWater = 64,
    kLakeBadSeedCount = 128, // too many lakes, or a lake with no seed or more than 8
};

// The sentence for one error bit; empty for any other value.
std::string_view LakeErrorText(int bit);

struct LakeSeed
{
    uint16_t x = 0;
    uint16_t z = 0;
};

struct LakeEntry
{
    static constexpr int kMaxSeeds = 8;
    static constexpr int kMaxSpots = 32;

    int32_t waterHeight = 0; // 0.5-ft units
    uint16_t attributes = 0; // bit 0 reflective; other bits pass through the files
    int32_t seedCount = 0;   // 1..8 in a valid lake
    std::array<LakeSeed, kMaxSeeds> seeds{};
    // Set by the solver.
    int32_t holdHeight = 0;  // highest height the basin holds, -1 for no basin
    int32_t escapeTile = -1; // tile index where the water gets out, -1 for none
    int32_t spotCount = 0;   // grid points lying exactly at the water (all counted)
    int32_t spotDivisor = 0; // grid points per tile side of the spots (1 or 4)
    std::array<uint16_t, kMaxSpots> spotX{};
    std::array<uint16_t, kMaxSpots> spotZ{};
    int32_t tileCount = 0;
    // Wrap-aware: a lake across the world's edge has first > last.
    uint16_t firstX = 0;
    uint16_t firstZ = 0;
    uint16_t lastX = 0;
    uint16_t lastZ = 0;
    int32_t errorFlags = 0; // LakeErrorFlags

    static constexpr uint16_t kReflective = 1;
};

// One waterfall notch edge: the tile in front of the lip and the side of that
// tile the lip runs along (0 north z - 1, 1 east x + 1, 2 south z + 1, 3 west x - 1).
struct NotchEdgeItem
{
    uint8_t lake = 0; // lake number 1..255
    uint16_t x = 0;
    uint16_t z = 0;
    uint8_t edge = 0;
};
static_assert(sizeof(NotchEdgeItem) == 8);

// Two inclusive ranges [r0, r1] and [r2, r3] of water heights the game accepts.
using LakeHeightRanges = std::array<int32_t, 4>;

// Lake ground access: the lake code and the waterfall checks read the terrain
// only through these.

// The ground has what the flood needs: the 8-bit grid, or the per-tile lowest
// heights and the exact-height test.
bool IsGroundUsable(const LakeGround& ground);
// log2 of the ground's world size (0 counts as 8).
int GroundLog2Cells(const LakeGround& ground);
// The ceiling in 0.5-ft units; 1023 when the ground's is 0 or less.
int32_t LakeHeightCeiling(const LakeGround& ground);
// Grid points per tile side: 1 on the 8-bit grid, 0 without a point callback.
int GroundPointsPerCell(const LakeGround& ground);
// A grid point's height in ground units; points wrap at size x points per side.
int32_t GroundPointHeight(const LakeGround& ground, int x, int z);
// A tile's lowest ground in ground units.
int32_t TileGroundHeight(const LakeGround& ground, int x, int z);
// A water height in ground units (limited to -1 .. ceiling + 1 on the finer grids).
int32_t WaterToGroundUnits(const LakeGround& ground, int32_t height);
// Ground units per 0.5-ft water step: 1 on the 8-bit grid, else 32.
int32_t GroundUnitsPerWaterStep(const LakeGround& ground);
// The highest water height that stays below ground level g.
int32_t GroundToWaterBelow(const LakeGround& ground, int32_t level);
// The lowest water height that reaches ground level g.
int32_t GroundToWaterAbove(const LakeGround& ground, int32_t level);
// True when the tile's ground meets the water height exactly.
bool IsGroundAtWater(const LakeGround& ground, int x, int z, int32_t height);
// The exact-height test with a lake's notches: notch tiles and notch points
// never count. Without an active context it is IsGroundAtWater.
bool IsGroundAtWaterNotched(const LakeGround& ground, const LakeNotchContext* context, int x, int z,
                            int32_t height);

class CLakeSet
{
public:
    static constexpr int kMaxLakes = 255;
    static constexpr int kBodyRecordSize = 64;
    // The waterfalls hand over at most this many notch edges.
    static constexpr int kNotchEdgeCapacity = 70400;

    CLakeSet();
    ~CLakeSet();
    CLakeSet(const CLakeSet& other);
    CLakeSet& operator=(const CLakeSet& other);

    // Bookkeeping.
    void Clear();
    // Deep copy; false when memory ran out (the copy is then partial).
    bool CopyFrom(const CLakeSet& other);
    // 256 or 512; a change of size removes every lake and frees every map.
    bool SetWorldSize(int size);
    // From 256 to 512 only. The caller has copied the old maps into the corner
    // of 512 x 512 buffers; the set takes them (a map not of 512 x 512 bytes
    // counts as none). Notch data is dropped; tile counts become 0.
    bool EnlargeTo512(int size, std::vector<uint8_t> tileMap, std::vector<uint8_t> storedMap);
    bool IsEmpty() const { return ClampedCount() == 0; }
    // OR of every lake's error flags.
    int32_t GetErrorBits() const;
    // The 0-based lake whose number the tile map holds at the wrapped tile, or -1.
    int LakeAtTile(int x, int z) const;
    // The index of the lake's seed on the wrapped tile, or -1.
    int SeedAtTile(int lake, int x, int z) const;
    // Distinct lake heights, plus 1 when the main water level is above 0.
    int CountWaterHeights(int32_t mainWater) const;

    int GetWorldSize() const { return size_; }
    int GetShift() const { return shift_; }
    LakeNotchMode GetNotchMode() const { return notchMode_; }
    void SetNotchMode(LakeNotchMode mode) { notchMode_ = mode; }
    // Every flood reads the ground through its functions, never directly from
    // its arrays (the same results, slower; tests compare the two).
    void SetGeneralGroundReads(bool on) { generalReads_ = on; }
    // A solve lets the floods of one lake share their common part (the same
    // results; tests compare with every flood on its own).
    void SetSharedFloods(bool on) { sharedFloods_ = on; }
    // The floods of the last solve that took another flood's outcome.
    int GetSharedFloodCount() const { return sharedFloodCount_; }

    // The stored count may lie outside 0..255 (a solve brings it back); the
    // lakes themselves are always 0..254.
    int GetCount() const { return count_; }
    void SetCount(int count) { count_ = count; }
    // Lake index 0..254, or null.
    LakeEntry* GetLake(int index);
    const LakeEntry* GetLake(int index) const;
    // Appends a lake; its index, or -1 when 255 exist.
    int AddLake(const LakeEntry& lake);
    // Removes a lake; later lakes move down.
    bool RemoveLake(int index);

    // The solver's tile map, size x size bytes (lake number, 0 none), or empty.
    std::span<const uint8_t> GetTileMap() const { return tileMap_; }

    // Lake files. Readers fail on any count, offset or value out of range,
    // clear the set and leave a text in the reader or in error.
    bool Write(platform::ByteWriter& out) const;
    bool Read(platform::ByteReader& in);
    // False, writing nothing, without a stored lake map.
    bool WriteStoredMap(platform::ByteWriter& out) const;
    bool ReadStoredMap(platform::ByteReader& in, bool& inUse);
    // The lakes file image; false (out empty) without lakes, with an error bit or without a tile map.
    bool BuildWaterFile(std::vector<uint8_t>& out) const;
    // Parses a lakes file image for this set's world size. When the image has
    // a TMAP of size x size bytes and tileMapOut holds as many, the map is
    // copied there and tileMapRead set. uncounted receives the whole lake
    // records the BODY chunk holds after the ones its count gives (none in a
    // file the editor wrote); they are not read.
    bool ReadWaterFile(std::span<const uint8_t> image, std::span<uint8_t> tileMapOut,
                       bool* tileMapRead = nullptr, std::string* error = nullptr,
                       uint32_t* uncounted = nullptr);

    // The solver: rebuilds the tile map and every lake's computed fields.
    void Solve(const LakeGround& ground, int32_t mainWater);
    // The ground is usable and describes a world of this set's size.
    bool GroundMatches(const LakeGround& ground) const;

    // Spill heights and height searches (0.5-ft units).
    int32_t SpillHeightFrom(const LakeGround& ground, int32_t mainWater, int x, int z, int lake,
                            int32_t& escapeTile) const;
    int32_t ComputeHoldHeight(const LakeGround& ground, int32_t mainWater, int lake) const;
    int32_t LowestValidHeight(const LakeGround& ground, int32_t mainWater, int lake) const;
    int32_t HighestValidHeight(const LakeGround& ground, int lake, int32_t a, int32_t b) const;
    int32_t NearestValidHeight(const LakeGround& ground, int lake, int32_t wanted, int32_t low,
                               int32_t high) const;
    // scratch holds size x size bytes, queue size x size entries.
    bool FillMeetsGroundAtWater(const LakeGround& ground, int lake, int32_t height,
                                std::span<uint8_t> scratch, std::span<uint32_t> queue,
                                LakeNotchContext* context) const;

    // Waterfall notches. A map of fewer than size x size bytes counts as none.
    void SetNotchTiles(std::span<const uint8_t> tileMap, std::span<const uint8_t> bitsMap);
    void SetNotchEdges(std::span<const NotchEdgeItem> items);
    bool HasNotches(int lake) const;
    std::span<const uint8_t> GetNotchTileMap() const { return notchTileMap_; }
    std::span<const uint8_t> GetNotchBitsMap() const { return notchBitsMap_; }
    std::span<const NotchEdgeItem> GetNotchEdges() const { return notchEdges_; }
    bool HasNotchData() const { return !notchTileMap_.empty() || !notchEdges_.empty(); }
    void BuildNotchContext(LakeNotchContext& context, const LakeGround& ground, int lake,
                           int32_t height) const;

    // The stored lake map (a loaded pod's map the flood does not reproduce).
    std::span<const uint8_t> GetStoredMap() const { return storedMap_; }
    int GetStoredMapLakeCount() const { return storedMapLakeCount_; }
    bool IsStoredMapInUse() const { return storedMapInUse_; }
    void SetStoredMap(std::span<const uint8_t> map);
    bool ApplyStoredMap();
    void FreeStoredMap();
    int CountStoredMapDifferences(std::span<const uint8_t> other) const;
    bool StoredMapDiffers(const LakeGround& ground, int32_t mainWater, int& count) const;
    bool CheckStoredMap(const LakeGround& ground, int32_t mainWater, int& lake,
                        const LakeHeightRanges* ranges = nullptr) const;
    bool BuildWaterFileFromStoredMap(const LakeGround& ground, int32_t mainWater, std::vector<uint8_t>& out,
                                     const LakeHeightRanges* ranges = nullptr) const;

private:
    // Re-solves only the lakes a ground change reaches (LakeSetPartial.h).
    friend class LakePartialSolver;

    // Reused by the spill searches of one solve: a visit stamp per tile (so the
    // marks need no clearing between searches) and the heap's storage.
    struct SpillScratch
    {
        std::vector<uint16_t> visited;
        uint16_t stamp = 0;
        std::vector<uint64_t> heap;
        // The shared floods' states (Solve only).
        std::vector<uint32_t> sharedTiles;
        std::vector<uint64_t> sharedKeys;
    };
    bool PrepareSpillScratch(SpillScratch& scratch) const;

    // The working memory of Solve, kept between solves so that re-solving
    // takes no fresh memory. Not part of the set: copies start without it.
    struct SolveScratch
    {
        std::vector<uint8_t> marks;
        std::vector<uint32_t> queue;
        std::vector<uint64_t> rows;
        std::vector<uint8_t> spotMarks;
        SpillScratch spill;
        std::unique_ptr<LakeNotchContext> context;
    };
    struct SolveScratchHolder
    {
        SolveScratchHolder();
        ~SolveScratchHolder();
        SolveScratchHolder(const SolveScratchHolder&);
        SolveScratchHolder& operator=(const SolveScratchHolder&);
        std::unique_ptr<SolveScratch> scratch;
    };

    int ClampedCount() const { return count_ < 0 ? 0 : (count_ > kMaxLakes ? kMaxLakes : count_); }
    std::size_t TileCount() const { return std::size_t(size_) * size_; }
    void RefreshEdgeModeFlags();
    // Lowest spill over the lake's seeds with its context built at the height.
    int32_t LowestSpillOverSeeds(const LakeGround& ground, LakeNotchContext* context, int32_t mainWater,
                                 int lake, int32_t height, SpillScratch& scratch) const;
    int32_t SpillSearch(const LakeGround& ground, const LakeNotchContext* context, int32_t mainWater, int x,
                        int z, int lake, int32_t& escapeTile, SpillScratch& scratch) const;
    // The search in its three steps. Seeds that descend to the same low tile
    // flood alike, so a solve floods once per low tile and lake.
    struct SpillFlood
    {
        bool escaped = false;
        int32_t level = 0;
        int32_t escapeTile = -1;
    };
    // The lowest spill over a lake's seeds, their results added in seed
    // order; Finish writes the hold height, the spill and the escape tile
    // and the flags of the lake's water and seed count.
    struct SeedSpills
    {
        SeedSpills(int seeds, int32_t ceiling) : escapes(seeds == 0), lowest(ceiling + 1) {}
        void Add(int32_t spill, int32_t escape);
        void Finish(LakeEntry& lake, int32_t mainWater, bool tooMany) const;

        bool escapes;
        int32_t remembered = -1;
        int32_t lowest;
        int32_t lowestEscape = -1;
    };
    uint32_t SpillLowTile(const LakeGround& ground, const LakeNotchContext* context, int startX, int startZ) const;
    SpillFlood FloodFromLowTile(const LakeGround& ground, const LakeNotchContext* context, int32_t mainWater,
                                uint32_t lowTile, int lake, SpillScratch& scratch,
                                lakeflood::SharedFloods* shared = nullptr) const;
    int32_t SpillResult(const LakeGround& ground, int32_t mainWater, const SpillFlood& flood, int startX,
                        int startZ, int32_t& escapeTile) const;
    std::vector<uint8_t> BuildImage(std::span<const LakeEntry> lakes, int count,
                                    std::span<const uint8_t> map) const;

    LakeNotchMode notchMode_ = LakeNotchMode::NotchEdges;
    bool generalReads_ = false;
    bool sharedFloods_ = true;
    int sharedFloodCount_ = 0;
    int32_t count_ = 0;
    std::array<LakeEntry, kMaxLakes> lakes_{};
    std::vector<uint8_t> tileMap_; // empty: none
    int32_t size_ = 256;
    int32_t shift_ = 8;
    std::vector<uint8_t> storedMap_; // empty: none
    int32_t storedMapLakeCount_ = 0;
    bool storedMapInUse_ = false;
    std::vector<uint8_t> notchTileMap_; // empty: none
    std::vector<uint8_t> notchBitsMap_; // empty: none
    std::array<uint8_t, 256> lakeHasNotchTiles_{};
    std::vector<NotchEdgeItem> notchEdges_;
    std::array<uint8_t, 256> lakeHasNotches_{};
    SolveScratchHolder solveScratch_;
};

// Counts and wrap-aware bounds of every lake from a lake map; false when
// memory for the presence rows ran out (the lakes are then unchanged).
bool ComputeLakeTilesFromMap(std::span<const uint8_t> map, int size, int shift, int count,
                             std::span<LakeEntry> lakes);
// The wrap-aware span of a row of presence bytes: first after and last before
// the longest run of absent positions.
void WrapAwareSpan(std::span<const uint8_t> row, int& first, int& last);
// The same for a row of n presence bits (bit p in word p / 64).
void WrapAwareSpanOfBits(std::span<const uint64_t> words, int n, int& first, int& last);
