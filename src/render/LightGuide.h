#pragma once

// The light guide of the 3-D view: where the game lights the ground for a
// selected light object, as lines in grid-relative points and up to three
// lines of text. The view projects and draws them.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CTerrainGrid;
class CTrackPOD;
class TrackObject;
struct LightParams;

struct GuideColour
{
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const GuideColour&) const = default;
};

inline constexpr GuideColour kGuideCyan{0, 255, 255};
inline constexpr GuideColour kGuideDarkCyan{0, 110, 110};
inline constexpr GuideColour kGuideOrange{255, 140, 0};
inline constexpr GuideColour kGuideStatus{255, 220, 60};

// What the guide reads besides the light: the track's weather mask and
// ambient, whether the terrain is on the 32-ft grid, and the view's settings.
struct LightGuideSetup
{
    uint32_t weatherMask = 0xFFFF;
    int32_t ambient = 0;
    int coarseGrid = 0;
    int previewWeather = 0;
    bool showCoreAndExtent = false;
    int cameraCellX = 0;
    int cameraCellY = 0;
};

struct LightGuideLine
{
    std::array<int32_t, 3> from{};
    std::array<int32_t, 3> to{};
    GuideColour colour;
};

struct LightGuideText
{
    std::string text;
    GuideColour colour;
};

struct LightGuide
{
    std::vector<LightGuideLine> lines;
    std::vector<LightGuideText> texts; // at most three
    std::array<int32_t, 3> lamp{};     // where the texts hang
};

// Terrain height in vertical units (96 per ft) under a point in position units.
int32_t TerrainViewHeightAt(CTerrainGrid& grid, int32_t x, int32_t z);
// A ground-box height (1/128 ft) in vertical units, exactly.
int64_t GroundBoxViewHeight(int32_t height);
// The ground under a lamp at a height: the top of the cell's ground box when
// the lamp is above the box's bottom, else the terrain.
int32_t LampGroundViewHeight(CTrackPOD& track, int32_t x, int32_t z, int32_t lampHeight);

// The guide of a light with parameters light at the object's grid-relative
// point. Empty for a light without pools to show is not a case: the caller
// decides whether the object is a light.
LightGuide BuildLightGuide(CTrackPOD& track, const TrackObject& object, const LightParams& light,
                           const std::array<int32_t, 3>& point, const LightGuideSetup& setup);
