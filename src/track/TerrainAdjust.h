#pragma once

// Adjust Terrain Heights: every height of the terrain raised, lowered or
// scaled at once, with the terrain followers, the main water and the lakes
// moved along, as one undo step through the lake check. The pure functions
// are the dialog's preview and the command's settling of the change.

#include "track/TerrainUndo.h"

#include <cstdint>
#include <string>
#include <string_view>

class CTrackPOD;

int32_t ScaleHeight8(int32_t height, double factor);
int32_t ScaleHeight16(int32_t height, double factor, int32_t top);
int32_t AddClamp8(int32_t height, int32_t offset);
int32_t AddClampHeight(int32_t height, int32_t offset, int32_t top);
int32_t AvoidClipOffset8(int32_t offset, int32_t lowest, int32_t highest, bool avoid);
int32_t AvoidClipOffset16(int32_t offset, int32_t lowest, int32_t highest, int32_t top, bool avoid);
double AvoidClipScale8(double factor, int32_t highest, bool avoid);
double AvoidClipScale16(double factor, int32_t highest, int32_t top, bool avoid);

// The present heights: 1/128 ft from the 16-bit heights or the Full Map, the
// 8-bit fields from them (or from the 8-bit grid).
struct TerrainHeightRange
{
    bool fineHeights = false; // the feet dialog: a version-6 track with 16-bit heights or a Full Map
    int32_t maxHeight = 65535;
    int32_t lowest16 = 0;
    int32_t highest16 = 0;
    int32_t lowest8 = 0;
    int32_t highest8 = 0;
};
TerrainHeightRange GetTerrainHeightRange(const CTrackPOD& track);

// The dialog's "After" column for the typed offset or factor: lowest and
// highest as whole steps (8-bit dialog) or feet; "-" for text that does not read.
struct TerrainAdjustPreview
{
    std::string lowest;
    std::string highest;
};
TerrainAdjustPreview PreviewTerrainAdjust(const TerrainHeightRange& range, bool scale,
                                          std::string_view offsetText, std::string_view factorText,
                                          bool avoidClipping);

// What the dialog settled on.
struct TerrainAdjustRequest
{
    bool scale = false;
    int32_t steps = 0;  // 2-ft steps (8-bit dialog)
    int32_t offset = 0; // 1/128 ft (feet dialog)
    double factor = 1.0;
    bool avoidClipping = true;
    bool moveObjects = true;
    bool moveWater = true;
};

struct TerrainAdjustResult
{
    bool applied = false;      // the heights changed (and may have been taken back)
    TerrainEditCheck check;    // the lake check's verdict
    std::string memoryMessage; // nothing changed for want of memory
};

inline constexpr const char* kAdjustHeightsTitle = "Adjust Terrain Heights";

// The whole command after OK; every buffer is taken before anything changes.
TerrainAdjustResult AdjustTerrainHeights(CTrackPOD& track, TerrainUndo& undo, const TerrainHeightRange& range,
                                         const TerrainAdjustRequest& request);
