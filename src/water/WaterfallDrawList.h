#pragma once

// What the 3-D view hands the OpenGL renderer for the waterfalls every frame:
// one draw record per waterfall (and one for a crest being drawn), the mists
// that hold one of the game's fog slots for the fog-volume pass, and the
// cache of solutions the records point into, rebuilt only when something the
// water depends on changes.

#include "atmosphere/MistsAndGlows.h"
#include "water/WaterfallMist.h"
#include "water/WaterfallSampler.h"
#include "water/WaterfallSolution.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

class CTrackPOD;

enum WaterfallDrawState : int32_t
{
    kWaterfallDrawNormal = 0,
    kWaterfallDrawError = 1,
    kWaterfallDrawHighlight = 2, // open in the dialog, or being drawn
};

struct WaterfallDrawRecord
{
    static constexpr int kMaxPoints = WaterfallEntry::kMaxPoints;

    int32_t pointCount = 0; // 1..8
    // Crest points in feet, continuous across the world edge.
    std::array<float, kMaxPoints> x{};
    std::array<float, kMaxPoints> y{}; // the water's height at each point
    std::array<float, kMaxPoints> z{};
    // The direction the water leaves each point (unit vectors; 0 with a single point).
    std::array<float, kMaxPoints> flowX{};
    std::array<float, kMaxPoints> flowZ{};
    // From the cache when it has at least 2 streams, else null.
    const WaterfallSolution* solution = nullptr;
    int32_t opacity = 0; // percent
    int32_t state = kWaterfallDrawNormal;
    int32_t drawing = 0; // 1: the crest being drawn
    int32_t mistCount = 0;
    std::array<WaterfallMist, kMaxWaterfallMists> mists{};
    uint32_t droppedMask = 0; // bit i: mist i gets no fog slot in the game
};

// The solutions of the track's first 64 waterfalls and their error bits,
// index-aligned with the list.
class CWaterfallSolutionCache
{
public:
    CWaterfallSolutionCache() = default;
    CWaterfallSolutionCache(const CWaterfallSolutionCache&) = delete;
    CWaterfallSolutionCache& operator=(const CWaterfallSolutionCache&) = delete;
    ~CWaterfallSolutionCache() { Free(); }

    // Brings the cache up to date with the track: nothing when nothing the
    // solutions or errors depend on changed; only the errors when no field
    // that shapes the water changed; else everything.
    void Update(CTrackPOD& track);
    void Invalidate() { stale_ = true; }
    void Free();

    int Count() const { return int(errors_.size()); }
    std::span<const WaterfallSolution> Solutions() const { return solutions_; }
    std::span<const uint32_t> ErrorBits() const { return errors_; }
    int64_t TotalVertices() const { return totalVertices_; }
    // The sampler the solutions were traced with; null when none could be made.
    const WaterfallSampler* Sampler() const { return samplerUsable_ ? &sampler_ : nullptr; }
    // How often the water was solved anew and the errors alone refreshed (tests).
    int SolveCount() const { return solves_; }
    int ErrorRefreshCount() const { return errorRefreshes_; }

private:
    void RefreshErrors(CTrackPOD& track);
    void StoreKeys(const CTrackPOD& track);
    bool KeysMatch(const CTrackPOD& track) const;

    std::vector<WaterfallSolution> solutions_;
    std::vector<uint32_t> errors_;
    int64_t totalVertices_ = 0;
    CWaterfallList list_;
    std::vector<int32_t> lakeHeights_;
    int lakeCount_ = -1;
    int32_t waterLevel_ = 0;
    int notchMode_ = 0;
    bool valid_ = false;
    bool stale_ = false;
    // The solutions' samplers point at this context: it never moves.
    WaterfallSamplerContext context_;
    WaterfallSampler sampler_;
    bool samplerUsable_ = false;
    int solves_ = 0;
    int errorRefreshes_ = 0;
};

// What one frame's records are built from.
struct WaterfallDrawInput
{
    const CWaterfallList* list = nullptr;
    const CLakeSet* lakes = nullptr;
    std::span<const WaterfallSolution> solutions; // index-aligned with the list
    std::span<const uint32_t> errorBits;
    const WaterfallSampler* sampler = nullptr; // null: no ground
    int dialogWaterfall = -1;                  // highlighted
    // Mists hold fog slots only in the objects mode or with Show Objects on.
    bool mistPreview = false;
    int fogObjectCount = 0; // the track's fog objects, which take their slots first
    int previewWeather = 0; // 0..8
    bool drawing = false;   // a crest is being drawn
    std::span<const WaterfallPoint> drawnPoints; // 1/16 ft
};

// The mist volumes of one waterfall.
struct MistVolumeSet
{
    int count = 0;
    std::array<WaterfallMistVolume, kMaxWaterfallMists> volumes{};
};

// Which volumes hold one of the game's 64 fog slots (bit v of the result's
// entry i: volume v of fall i). The track's fog objects take theirs first;
// the volumes register in the game's order, every fall's first volume, then
// every second one, and so on, each registration taking a number. A volume
// holds a slot when the mist preview is on, its number is within the slots
// left, it shows in the preview weather and every size exceeds 0.5 ft.
std::vector<uint32_t> AssignMistFogSlots(std::span<const MistVolumeSet> falls, int fogObjectCount, int previewWeather,
                                         bool mistPreview);

// The records (at most 64 waterfalls and the crest being drawn) and, in
// mists, per waterfall drawn its mist volumes with the mask of those that
// hold a fog slot (those leave the record and go to the fog-volume pass).
void BuildWaterfallDrawRecords(const WaterfallDrawInput& input, std::vector<WaterfallDrawRecord>& records,
                               WaterfallMistList& mists);
