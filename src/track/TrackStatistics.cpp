/*
 * Gathers a track's counts in one pass: filled slots come straight from the containers, objects
 * are sorted by type in a single walk, and the waterfalls are solved to learn how many mist
 * volumes they produce. The object walk has to finish before the fog figures, because mist volumes
 * and fog boxes share the same slots and the fog box count is an input to deciding which mists are
 * dropped.
 */
#include "track/TrackStatistics.h"

#include "track/TrackPOD.h"
#include "track/Units.h"
#include "water/WaterfallBudget.h"
#include "water/WaterfallSolution.h"

#include <algorithm>
#include <vector>

namespace {

// The mist volumes of each waterfall that solves (all 0 without a sampler).
std::vector<int> CountMists(CTrackPOD& track)
{
    std::vector<int> mists;
    if (track.waterfalls.IsEmpty())
        return mists;
    WaterfallSampler sampler;
    WaterfallSamplerContext context;
    if (!track.GetWaterfallSampler(sampler, context) || !sampler.ground)
        return mists;
    LakeGroundSnapshot snapshot(track);
    const WaterfallNameCheck check = MakeWaterfallNameCheck(track);
    // The cap keeps the index inside the fixed-size array that CountMistVolumes returns; the copy
    // into mists below relies on it.
    const int count = std::min(track.waterfalls.GetCount(), CWaterfallList::kMaxWaterfalls);
    std::vector<uint32_t> bits(std::size_t(count), 0);
    for (int i = 0; i < count; ++i)
        bits[std::size_t(i)] = track.waterfalls.Validate(
            i, track.lakes, check, snapshot.filled ? &snapshot.ground : nullptr, track.GetCrestHeightLimit());
    // The validation bits of every waterfall must be ready first, since both the solver and the
    // mist count take the full list.
    std::vector<WaterfallSolution> solutions =
        SolveWaterfallList(track.waterfalls, track.lakes, sampler, bits);
    const std::array<int, CWaterfallList::kMaxWaterfalls> counts =
        track.waterfalls.CountMistVolumes(track.lakes, count, bits, solutions, sampler);
    mists.assign(counts.begin(), counts.begin() + count);
    // The solutions are released only after CountMistVolumes has used them; mists holds plain
    // numbers and outlives them.
    for (WaterfallSolution& solution : solutions)
        FreeWaterfallSolution(&solution);
    return mists;
}

} // namespace

TrackStatistics CollectTrackStatistics(CTrackPOD& track)
{
    TrackStatistics s;
    s.textures = static_cast<int>(track.terrainTextures.CountFilled());
    s.models = static_cast<int>(track.models.CountFilled());
    s.modelTextures = static_cast<int>(track.modelTextures.CountFilled());
    s.courseSegments = track.mainCourse.GetCount();
    s.sceneryObjects = static_cast<int>(track.objects.CountFilled());
    s.objectLimitText = "max " + std::to_string(track.GetObjectLimit());
    s.groundBoxes = static_cast<int>(track.groundBoxes.CountFilled());
    s.sounds = static_cast<int>(track.sounds.CountFilled());
    for (long i = 0; i < static_cast<long>(track.objects.Capacity()); ++i) {
        const TrackObject* object = track.objects.Get(i);
        if (!object)
            continue;
        switch (object->type) {
        case 99:
            ++s.ramps;
            break;
        case 10:
        case 13:
            ++s.moving;
            break;
        case 12:
            ++s.lights;
            break;
        case 14:
            ++s.fogBoxes;
            break;
        default:
            break;
        }
    }
    const std::vector<int> mists = CountMists(track);
    int mistTotal = 0;
    s.droppedMists = ListDroppedMistVolumes(s.fogBoxes, mists, &mistTotal, nullptr, 0);
    // With 60 fog boxes, 10 mists and 6 of them dropped, 4 mists are kept and 64 slots are in use.
    s.waterfallMists = mistTotal - s.droppedMists;
    s.fogSlotsInUse = s.waterfallMists + s.fogBoxes;
    s.fogTotalText = "/ " + std::to_string(kGameFogSlots);
    if (s.droppedMists > 0)
        s.fogTotalText += " - " + std::to_string(s.droppedMists) + " dropped";
    return s;
}
