#pragma once

// Things that stand on the ground keep their height above it when the terrain
// changes under them: every object, the nine truck starts and both ends of
// every course segment. The list is taken before the heights change and
// applied after; it points into the track's records, so nothing may be added
// to or removed from those tables in between.

#include <cstdint>
#include <span>
#include <vector>

class CTrackPOD;

struct HeightFollower
{
    int32_t* height = nullptr;   // 2-ft steps
    int16_t* fraction = nullptr; // 1/256 of a step; objects only
    int32_t x = 0;               // half-feet
    int32_t z = 0;
    int32_t xFraction = 0; // 1/256 of a half-foot; objects only
    int32_t zFraction = 0;
    // The ground under the point when taken: 1/256 of a step on the 16-bit
    // terrains, whole steps on the 8-bit grid.
    int32_t ground = 0;
};

// Every follower of the track with the ground under it now, in order: the
// objects by slot, the nine truck starts, then each segment's start and end
// of the main course and of extended courses 1 to 4.
std::vector<HeightFollower> CollectHeightFollowers(CTrackPOD& track);
// Moves each follower by the change of the ground under it since it was taken.
void MoveHeightFollowers(CTrackPOD& track, std::span<const HeightFollower> followers);
