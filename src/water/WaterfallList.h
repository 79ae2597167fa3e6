#pragma once

// The track's waterfalls: up to 64 crests of 2 to 8 points over which water
// pours out of a lake of the track or, with no lake, from a spring at a height
// of its own. The list is a plain value: the view copies it whole for undo
// and the dialog for Cancel.
//
// Units: crest points are 1/16 ft (0 .. world cells x 512 - 1), flow speeds
// 1/16 ft/s, crest heights 0.5-ft water units.

#include "platform/ByteReader.h"
#include "water/LakeSet.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct WaterfallSampler;

enum WaterfallFlags : uint16_t
{
    kWaterfallFreezeInSnow = 1,
    kWaterfallSplash = 2, // foam and droplets
    kWaterfallSound = 4,
    // The only bits the game's file carries; others live in the project file only.
    kWaterfallFileFlags = 7,
};

// A 16-byte name field: upper case, at most 15 characters and a zero. The raw
// bytes are kept as read so that a field without its zero can be reported.
using WaterfallName = std::array<char, 16>;

// The text of a name field, up to its first zero and never past its 16 bytes.
std::string_view WaterfallNameText(const WaterfallName& field);
// True when the field holds its terminating zero.
bool WaterfallNameTerminated(const WaterfallName& field);
// Stores at most 15 characters (to the first zero of text) and zero-fills the rest.
void SetWaterfallName(WaterfallName& field, std::string_view text);

struct WaterfallPoint
{
    int32_t x = 0; // 1/16 ft
    int32_t z = 0;
    bool operator==(const WaterfallPoint&) const = default;
};

struct WaterfallEntry
{
    static constexpr int kMaxPoints = 8;
    // "Rough from" value that switches the rough streaks off.
    static constexpr uint8_t kRoughOff = 255;

    uint8_t lake = 0;        // 1-based lake number; 0 = a spring
    uint8_t pointCount = 0;  // 2..8 when valid
    uint16_t flags = 0;      // WaterfallFlags
    int32_t flowSpeed = 0;   // 1/16 ft/s; valid 16..1600
    int32_t crestHeight = 0; // a spring's own crest, 0.5-ft units
    std::array<WaterfallPoint, kMaxPoints> points{};
    uint8_t opacity = 0;     // percent 0..100
    uint8_t mist = 0;        // percent 0..200; 0 = no mist
    uint8_t soundVolume = 0; // percent 0..200
    uint8_t mistDepth = 0;   // percent 1..250; 0 reads as 100
    uint8_t mistHeight = 0;  // percent 1..250; 0 reads as 100
    uint8_t roughFrom = 0;   // ft/s; 0 default, 255 off, 251..254 an error
    WaterfallName sound{};   // looping sound: SOUND\<name>.WAV
    WaterfallName texture{}; // stem of a track texture; empty = the engine's default

    bool operator==(const WaterfallEntry&) const = default;
};

// The default entry a new waterfall starts from.
void InitWaterfallEntry(WaterfallEntry& entry);

// Whether the pod will hold a name: kind 0 a sound, kind 1 a texture. An
// empty function means no name check.
using WaterfallNameCheck = std::function<bool(int kind, std::string_view name)>;

enum WaterfallErrorFlags : uint32_t
{
    kWaterfallErrorPoints = 1,
    kWaterfallErrorTurn = 2,
    kWaterfallErrorLength = 4,
    kWaterfallErrorMap = 8,
    kWaterfallErrorLake = 16,
    kWaterfallErrorHeight = 32,
    kWaterfallErrorFlow = 64,
    kWaterfallErrorLakeEdge = 128,
    kWaterfallErrorNames = 256,
    kWaterfallErrorCount = 512,
    kWaterfallErrorNotchPlace = 1024,
    kWaterfallErrorSharedNotch = 2048,
    kWaterfallErrorLowLip = 4096,
    kWaterfallErrorRoughFrom = 8192,
};

// The sentence for one error bit (empty for any other value). In edge mode
// the notch bits speak of notch edges instead of notch tiles; bit 32 names the
// crest height limit.
std::string WaterfallErrorText(uint32_t bit, bool edgeMode, int32_t crestHeightLimit);

// Problems that never stop a pod but that the user should see.
enum WaterfallWarningFlags : uint32_t
{
    kWaterfallWarnDryLanding = 2,  // from the falling water solution
    kWaterfallWarnCoarser = 4,     // vertex budget
    kWaterfallWarnCutShort = 8,    // vertex budget
    kWaterfallWarnOverBudget = 16, // vertex budget: the engine will not draw the fall
    kWaterfallWarnLoopingSounds = 32,
    kWaterfallWarnHighLip = 64,
    kWaterfallWarnCoverage = 128,
    kWaterfallWarnFlatNotch = 256,
};

// What CheckWarnings measured, for the long warning texts; all zero when not set.
struct WaterfallWarningDetails
{
    int32_t crestHeight = 0;     // 0.5-ft units
    double climb = 0.0;          // water units by which the highest lip point stands above the lake
    bool notMultipleOf4 = false; // 8-bit grid: no lip corner can sit exactly at the crest height
    double slope = 0.0;          // degrees, of the ground beyond the notch
    bool edgeMode = false;
};

// The short sentence for one warning bit (empty for any other value).
std::string_view WaterfallWarningText(uint32_t bit, bool edgeMode);
// The sentence with what was measured, where the bit has one.
std::string FormatWaterfallWarning(uint32_t bit, const WaterfallWarningDetails& details);

class CTrackPOD;

// Whether the pod will hold a name: kind 0 the base name of a sound
// (SOUND\<name>.WAV among the track's sounds), kind 1 the stem of a terrain
// or model texture. False for no track or an empty name.
bool CheckWaterfallName(const CTrackPOD* track, int kind, std::string_view name);
// The name check of a track, for Validate, CheckWarnings and the file builder;
// the track must outlive it.
WaterfallNameCheck MakeWaterfallNameCheck(const CTrackPOD& track);
// The highest crest height in 0.5-ft units the game takes: 4,096 (2,048 ft),
// or on a version-6 track the highest lake height its terrain allows.
int32_t GetCrestHeightLimit(const CTrackPOD& track);

struct WaterfallSolution;

class CWaterfallList
{
public:
    static constexpr int kMaxWaterfalls = 64;
    static constexpr int kSectionVersion = 3;
    static constexpr uint16_t kFileRecordSize = 128;
    static constexpr uint16_t kFileRecordSizeWithMist = 132;
    static constexpr std::size_t kSectionRecordBytes = 140;

    CWaterfallList();

    // Count 0 and every entry zeroed; the world size stays.
    void Clear();
    void CopyFrom(const CWaterfallList& other);
    bool IsEmpty() const { return count_ == 0; }
    int GetCount() const { return count_; }
    // The entry at 0..count-1, or null.
    WaterfallEntry* GetEntry(int index);
    const WaterfallEntry* GetEntry(int index) const;
    // Appends a copy; -1 (nothing changed) when 64 are held.
    int Add(const WaterfallEntry& entry);
    // Later entries move down; the freed last entry is zeroed.
    void Remove(int index);

    int GetWorldCells() const { return worldCells_; }
    int GetWorldShift() const { return worldShift_; }
    // 256 or 512 only; a new size clears the list.
    bool SetWorldSize(int cells);
    // From 256 to 512 keeping every coordinate (the world grows from the corner).
    bool EnlargeTo512(int cells);

    // The crest height in 0.5-ft units: a spring's own, else its lake's water
    // height; 0 outside the list or when the lake does not exist.
    int32_t GetCrestHeight(int index, const CLakeSet& lakes) const;
    // Falls on the 0-based lake.
    int CountOnLake(int lakeIndex) const;
    // A lake was deleted: its falls become springs at the given height, falls on
    // later lakes follow their lake's new number.
    void OnLakeDeleted(int lakeIndex, int32_t height);
    // Springs whose own crest height is above the height.
    int CountSpringsAbove(int32_t height) const;

    // The project file's waterfall section (the caller frames it). The reader
    // clears the list first and leaves it empty, with a text in the reader, on
    // any short read or value out of range.
    bool Read(platform::ByteReader& in);
    bool Write(platform::ByteWriter& out) const;

    // The waterfalls file (.WFL) for the pod; false, with image empty, for an
    // empty list or a fall with any error bit.
    bool BuildWaterfallFile(const CLakeSet& lakes, std::vector<uint8_t>& image,
                            const WaterfallNameCheck& check, int32_t crestHeightLimit,
                            std::string* error = nullptr) const;
    // Parses a .WFL into this list, whose world size must already be set. The
    // list is cleared first and stays empty when the file is refused.
    // uncounted receives the whole records the FALL chunk holds after the
    // ones its count gives (none in a file the editor wrote); they are not read.
    bool ReadWaterfallFile(std::span<const uint8_t> image, std::string* error = nullptr,
                           uint32_t* uncounted = nullptr);

    // The problems of one waterfall that keep it out of a pod. ground may be null.
    uint32_t Validate(int index, const CLakeSet& lakes, const WaterfallNameCheck& check,
                      const LakeGround* ground, int32_t crestHeightLimit) const;
    // Bit i set when crest point i + 1 is not on the lake's edge (the point
    // 1 ft against the flow is off the lake); 0 for a spring, a missing lake or
    // an index outside the list.
    uint32_t GetCrestPointsOffLake(int index, const CLakeSet& lakes) const;
    // The warning bits 64, 128 and 256 of a fall on a lake that passes
    // Validate with the same arguments; 0 for anything else. ground and
    // sampler may be null (the lip and the slope are then not measured).
    uint32_t CheckWarnings(int index, const CLakeSet& lakes, const LakeGround* ground,
                           const WaterfallSampler* sampler, WaterfallWarningDetails* details,
                           const WaterfallNameCheck& check, int32_t crestHeightLimit) const;

    // The mist volumes of each of the first min(count, 64) falls: counts[i]
    // for fall i, 0 for a fall whose error bits are not 0, that has no mist,
    // no solution of two streams or more, or is over the vertex budget.
    std::array<int, kMaxWaterfalls> CountMistVolumes(const CLakeSet& lakes, int count,
                                                     std::span<const uint32_t> errorBits,
                                                     std::span<const WaterfallSolution> solutions,
                                                     const WaterfallSampler& sampler) const;

    // Notches for the lakes. CollectNotchEdges fills items (at most capacity)
    // with the tile edges the crests cross; with a lake map (cells x cells
    // bytes, empty for none) only edges whose lake side holds the fall's lake.
    int CollectNotchEdges(std::vector<NotchEdgeItem>& items, int capacity,
                          std::span<const uint8_t> lakeMap) const;
    // Fills the notch tile maps (each cells x cells bytes; the waterfall map
    // may be empty) and returns the number of notch tiles.
    int BuildNotchTileMaps(std::span<uint8_t> lakeNumbers, std::span<uint8_t> edgeBits,
                           std::span<uint8_t> waterfallNumbers) const;

    // Turns the crest so the water leaves its lake (or runs downhill from a
    // spring, which needs the sampler's ground).
    void OrientCrest(int index, const CLakeSet& lakes, const WaterfallSampler* sampler);
    // Moves the crest points onto the lake's lip within radius feet; the number moved.
    int SnapCrestToLip(int index, const CLakeSet& lakes, double radius, const LakeGround* ground);
    // Reverses the first min(point count, 8) points, which flips the flow side.
    static void ReverseCrest(WaterfallEntry& entry);

    bool operator==(const CWaterfallList&) const = default;

private:
    int32_t count_ = 0;
    std::array<WaterfallEntry, kMaxWaterfalls> entries_{};
    int32_t worldCells_ = 256;
    int32_t worldShift_ = 8;
};

// True when lake number (1-based) names a lake the set holds.
bool WaterfallLakeExists(const CLakeSet& lakes, int lake);
// The lake tile map when it describes a world of the given size, else empty.
std::span<const uint8_t> UsableLakeMap(const CLakeSet& lakes, int worldCells);
