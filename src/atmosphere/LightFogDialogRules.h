#pragma once

// What the Light Properties and Fog Properties dialogs decide, apart from
// their widgets: the values they open with, the light's status line, the
// fog's roundness slider, weather boxes and floor readout, and the blocks
// they hand back.

#include "atmosphere/LightParams.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The track's side of the light-pool guide, as the view gives it; without a
// view the guide assumes all nine weathers, ambient 0 and the fine grid.
struct LightGuideInputs
{
    uint32_t mask = 511;
    int32_t ambient = 0;
    int coarseGrid = 0;
};

// The block as the light dialog shows it: the radius at least 1 (radiusRaised
// tells it was lower), the brightness within 0.25 .. 3.75, a visible source
// outside 0..2 as 0 and the all-weathers flag as 0 or 1.
LightParams OpenLightBlock(const LightParams& stored, bool& radiusRaised);
// The values of the dialog's Defaults button.
LightParams DefaultLightBlock();
// The block that OK returns: negative glow and cone sizes become 0.
LightParams ClosedLightBlock(const LightParams& edited);
// The light dialog's status line. radiusText is the radius box's text (empty:
// the stored radius counts); cone holds the visible source and cone sizes shown.
std::string LightStatusLine(bool radiusRaised, std::string_view radiusText, float storedRadius,
                            const LightGuideInputs& guide, const LightParams& cone);

// The roundness slider's position 0..100 for a stored roundness.
int FogRoundnessSliderPosition(float roundness);
// The roundness OK stores: the slider's when it was moved off the stored
// value's position, otherwise the stored one within 0..1 (not a number: 0).
float FogRoundnessAfterOk(float stored, int sliderPosition);
// The nine "Appears in" boxes and the weather mask (bit n = box n).
std::array<bool, 9> WeatherChecksFromMask(uint32_t mask);
uint32_t WeatherMaskFromChecks(const std::array<bool, 9>& checks);

// The fog dialog's edit values, in the units its boxes show.
struct FogDialogValues
{
    float floorOffset = 0.0f;
    float visibility = 300.0f;
    float halfHeight = 8.0f;
    float softSides = 20.0f;
    float softTop = 5.0f;
    float softBottom = 0.0f;
    float opacityPercent = 100.0f;
    float wispsPercent = 50.0f;
    float wispSize = 40.0f;
    float drift = 3.0f;
};
// The values the dialog opens with from a block (clamped first).
FogDialogValues OpenFogValues(const FogParams& stored);
// The block OK returns from the opened block, the edited values, the slider and
// the nine boxes (colour and size are the caller's).
FogParams ClosedFogBlock(const FogParams& opened, const FogDialogValues& values, int sliderPosition,
                         const std::array<bool, 9>& weathers);
// The Defaults button's values and colour.
FogDialogValues DefaultFogValues();
inline constexpr std::array<int, 3> kDefaultFogColour{191, 199, 209};
// "Floor %s ft, top %s ft" for an object whose floor lies at objectFloorFt.
std::string FogFloorTopText(double objectFloorFt, double floorOffset, double heightFt);
