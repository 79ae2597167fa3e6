#pragma once

// What the track-type, terrain-grid and world-size commands tell the user
// before and after they change the track: the questions with the counts of
// what will be clamped, the Track Type dialog's note and the Enlarge World
// report. The changes themselves are the track model's.

#include <array>
#include <cstdint>
#include <span>
#include <string>

class CTrackPOD;
class CLakeSet;
struct EnlargeWorldReport;

enum TrackType : int
{
    kTrackClassic = 0,
    kTrackTallV6 = 1,
    kTrackStandardV6 = 2,
};

int GetTrackType(const CTrackPOD& track);

// The note under the Track Type dialog's buttons (text 1660).
std::string TrackTypeNote(int worldCells, int type);

struct TrackTypeQuestion
{
    // Set when the change is refused outright (caption "Track Type", information icon).
    std::string refusal;
    // What will change; empty when there is nothing to say.
    std::string question;
};
TrackTypeQuestion BuildTrackTypeQuestion(const CTrackPOD& track, int newType);

// "#%d" per number, joined by ", ".
std::string FormatNumberList(std::span<const int> numbers);

std::string BuildEnlargeWorldQuestion(const CTrackPOD& track);
// The message after a successful enlargement; empty for none.
std::string BuildEnlargeWorldReport(const EnlargeWorldReport& report);

// Each lake's error bits, 0 beyond the count.
using LakeErrorRecord = std::array<int32_t, 255>;
LakeErrorRecord RecordLakeErrors(const CLakeSet& lakes);
// The first lake with an error bit it lacked in before, or -1.
int FirstLakeWithNewError(const LakeErrorRecord& before, const CLakeSet& lakes);
