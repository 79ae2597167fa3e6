#pragma once

// The fog-volume meshes of the OpenGL renderer: each volume of a frame is a
// stack of translucent slices through its density grid, with its core and
// extent outlines and its outline prism. Grids and compiled slice lists live
// in one process-wide cache keyed by the record's key and a hash of its shape,
// so a volume is sampled once per shape and its slices are compiled again only
// when the viewing axis, the level of detail or the colour changes.

#include "atmosphere/FogDensity.h"
#include "atmosphere/FogVolume.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct GLTransform;

// The renderer's sample budget for one volume's grid.
inline constexpr int kFogMeshSampleBudget = 24000;
// Volumes drawn without Draw All Fog Volumes: the nearest ones, as the game does.
inline constexpr int kFogNearestDrawn = 16;

struct FogMeshEntry
{
    int32_t key = 0;
    uint32_t shapeHash = 0;
    int used = 0;
    int gridFailed = 0;
    FogDensityModel model;
    FogDensityGrid grid;
    int coreCount = 0;
    std::array<std::array<double, 2>, kFogOutlineRoundPoints> core{};
    int extentCount = 0;
    std::array<std::array<double, 2>, kFogOutlineRoundPoints> extent{};
    unsigned list = 0;
    int compiled = 0;
    // What the list was compiled for; -1 for none.
    int axis = -1;
    int sign = -1;
    int level = -1;
    std::array<float, 3> colour{-1.0f, -1.0f, -1.0f};
};

// The process-wide cache (one renderer draws fog at a time).
std::vector<std::unique_ptr<FogMeshEntry>>& FogMeshCache();
// Frees every entry without deleting its list: the lists died with the context.
void FreeFogMeshCache();

// FNV-1a (32 bits) over the 52 bytes of the shape values, in memory order.
uint32_t HashFogShape(const std::array<float, 13>& shape);
// Level 0, 1 or 2 by the axis ratio (thresholds 0.72 and 0.86), and its slice cosine.
int ChooseFogLevel(double ratio);
double FogLevelCosine(int level);
// ChooseFogLevel, except that a cached level of the same axis stays while the
// ratio remains inside its band.
int ChooseFogLevelKept(double ratio, int axis, int cachedAxis, int cachedLevel);

// The camera position and viewing direction in the record's local frame under
// the modelview transform; false when the frame is singular.
bool ComputeFogLocalView(const GLTransform& modelview, const FogVolume& record, std::array<double, 3>& camera,
                         std::array<double, 3>& direction);
// The modelview transform times the record's local frame, column-major.
std::array<float, 16> FogLocalFrameMatrix(const GLTransform& modelview, const FogVolume& record);

// One slice alpha per grid sample for slicing along the axis (0 x, 1 y, 2 z)
// at the level's cosine: no column becomes more opaque than the volume's cap.
std::vector<float> FogSliceAlphas(const FogDensityModel& model, const FogDensityGrid& grid, int axis,
                                  double cosine);

// The order in which the records of a frame are drawn, farthest first (the
// later record first among equal distances), and the records whose meshes are
// kept but not drawn (beyond the nearest 16 unless draw-all is on).
struct FogDrawOrder
{
    struct Work
    {
        int record = 0;
        bool viewValid = false;
        std::array<double, 3> camera{};
        std::array<double, 3> direction{};
        double distance = 0;
    };
    std::vector<Work> drawn;
    std::vector<int> keptOnly;
};
FogDrawOrder OrderFogVolumes(const GLTransform& modelview, std::span<const FogVolume> records, bool drawAll);
