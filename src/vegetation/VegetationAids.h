#pragma once

// The Vegetation Aids: where the planting keeps trees away, as geometry in
// origin-relative renderer units (4,096 a cell, heights 96 a foot): a band
// along every course segment, discs at the segment ends and the truck
// starts, all of the track's corridor radius, and a disc around every
// checkpoint of the corridor radius plus the checkpoint's own size.

#include <array>
#include <cstdint>
#include <vector>

class CTrackModel;
class CTrackPOD;

struct AidsDisc
{
    std::array<float, 3> centre{};
    float radius = 0;
};

struct VegetationAidsGeometry
{
    std::vector<std::array<std::array<float, 3>, 4>> bands; // P0 + n, P0 - n, P1 - n, P1 + n
    std::vector<AidsDisc> corridorDiscs;                    // segment ends, then truck starts
    std::vector<AidsDisc> checkpointDiscs;
};

// The terrain window (first cell and vertices a side), whether the world is
// drawn wrapped (then nothing is clipped), and the origin cell of the units.
struct AidsWindow
{
    int firstX = 0, firstZ = 0, n = 0;
    bool wrapped = false;
    int originX = 0, originZ = 0;
};

// A model's largest horizontal vertex distance from its origin, in feet.
double ModelHorizontalRadiusFeet(const CTrackModel& model);

VegetationAidsGeometry BuildVegetationAids(CTrackPOD& track, const AidsWindow& window);
