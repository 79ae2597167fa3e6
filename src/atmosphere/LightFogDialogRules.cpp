/*
 * Translates stored light and fog blocks into the values the dialogs show and back again,
 * repairing out-of-range input in both directions. Fog opacity and wisps are fractions in the
 * block and percentages in the dialog, so OpenFogValues and ClosedFogBlock must stay exact
 * opposites. Roundness passes through a whole-number slider, and the stored value is kept unless
 * the slider was really moved. The functions hold no state; callers pass the opened block back in
 * when closing.
 */
#include "atmosphere/LightFogDialogRules.h"

#include "atmosphere/LightPool.h"
#include "atmosphere/WeatherMask.h"
#include "platform/NumberText.h"
#include "track/TrackObject.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

LightParams OpenLightBlock(const LightParams& stored, bool& radiusRaised)
{
    LightParams light = stored;
    // Written on both paths, so the caller need not set the flag beforehand.
    radiusRaised = LightRadiusFt(light.radius) < 1;
    if (radiusRaised)
        light.radius = 1.0f;
    light.brightness = ClampFloat(light.brightness, 0.25f, 3.75f);
    if (light.visibleSource < 0 || light.visibleSource > 2)
        light.visibleSource = 0;
    light.allWeathers = light.allWeathers != 0 ? 1 : 0;
    return light;
}

LightParams DefaultLightBlock()
{
    return LightParams{};
}

LightParams ClosedLightBlock(const LightParams& edited)
{
    LightParams light = edited;
    // The negated test turns a size that is not a number into 0 as well as a negative one.
    for (float* size : {&light.glowRadius, &light.coneLength, &light.coneRim, &light.coneBase})
        if (!(*size >= 0.0f))
            *size = 0.0f;
    light.allWeathers = light.allWeathers != 0 ? 1 : 0;
    return light;
}

std::string LightStatusLine(bool radiusRaised, std::string_view radiusText, float storedRadius,
                            const LightGuideInputs& guide, const LightParams& cone)
{
    const std::string_view trimmed = platform::TrimBlanks(radiusText);
    float radius = storedRadius;
    // Text that is no usable number leaves the radius as stored, as the preview does.
    if (const std::optional<double> typed = platform::ParseNumber(trimmed);
        typed && std::isfinite(float(*typed)))
        radius = float(*typed);
    const int status = LightPoolStatus(radius, guide.mask, guide.ambient, guide.coarseGrid);
    // The note about raising shows just while the box still reads 1 and goes away once another
    // radius is typed. The order below is a priority: status 1 hides the cone warning, which hides
    // the other statuses.
    if (radiusRaised && !trimmed.empty() && platform::ParseNumber(trimmed) == 1.0)
        return "Radius was under 1 in the file: raised to 1.";
    if (status == 1)
        return LightPoolStatusText(1);
    if (ConeRimZeroWithBase(cone))
        return "Cone rim 0 with a base: older games divide by zero.";
    if (status != 0)
        return LightPoolStatusText(status);
    return "Radius = wide.  Height = free.";
}

int FogRoundnessSliderPosition(float roundness)
{
    // Only a value that is not a number differs from itself.
    if (!(roundness == roundness))
        return 0;
    // Rounds to the nearest step, so 0.347 gives 35. Clamping while still a double keeps a huge
    // stored value from overflowing the int.
    const double position = std::floor(double(roundness) * 100.0 + 0.5);
    return int(std::clamp(position, 0.0, 100.0));
}

float FogRoundnessAfterOk(float stored, int sliderPosition)
{
    // A stored 0.347 shows as 35; pressing OK with the slider still at 35 keeps 0.347 instead of
    // rounding it to 0.35.
    if (sliderPosition != FogRoundnessSliderPosition(stored))
        return float(sliderPosition) / 100.0f;
    return ClampFloat(stored, 0.0f, 1.0f);
}

std::array<bool, 9> WeatherChecksFromMask(uint32_t mask)
{
    // Drops the bits above the nine weathers before the mask is narrowed.
    return UnpackWeatherChecks(WeatherMask(mask & 0x1FFu));
}

uint32_t WeatherMaskFromChecks(const std::array<bool, 9>& checks)
{
    uint32_t mask = 0;
    // Boxes 0 and 2 give 1 + 4 = 5.
    for (std::size_t n = 0; n < checks.size(); ++n)
        if (checks[n])
            mask |= 1u << n;
    return mask;
}

FogDialogValues OpenFogValues(const FogParams& stored)
{
    FogParams fog = stored;
    // Clamps a copy, so opening the dialog does not alter the stored block.
    ClampFogBlock(fog);
    FogDialogValues values;
    values.floorOffset = fog.floorOffset;
    values.visibility = fog.visibility;
    values.halfHeight = fog.halfHeight;
    values.softSides = fog.softSides;
    values.softTop = fog.softTop;
    values.softBottom = fog.softBottom;
    values.opacityPercent = ClampFloat(fog.opacityCap * 100.0f, 0.0f, 100.0f);
    values.wispsPercent = ClampFloat(fog.wisps * 100.0f, 0.0f, 100.0f);
    // Phrased so that a value that is not a number fails the comparison and takes the fallback,
    // here and for the drift below.
    values.wispSize = fog.wispSize >= 1.0f ? fog.wispSize : 1.0f;
    values.drift = fog.drift >= 0.0f ? fog.drift : 0.0f;
    return values;
}

FogParams ClosedFogBlock(const FogParams& opened, const FogDialogValues& values, int sliderPosition,
                         const std::array<bool, 9>& weathers)
{
    // Starting from the opened block carries along the fields that are not assigned here.
    FogParams fog = opened;
    auto atLeastZero = [](float v) { return v >= 0.0f ? v : 0.0f; };
    fog.floorOffset = values.floorOffset;
    fog.visibility = values.visibility;
    fog.halfHeight = atLeastZero(values.halfHeight);
    fog.softSides = atLeastZero(values.softSides);
    fog.softTop = atLeastZero(values.softTop);
    fog.softBottom = atLeastZero(values.softBottom);
    fog.opacityCap = values.opacityPercent / 100.0f;
    fog.weatherMask = WeatherMaskFromChecks(weathers);
    fog.roundness = FogRoundnessAfterOk(opened.roundness, sliderPosition);
    fog.wispSize = values.wispSize;
    fog.drift = values.drift;
    fog.wisps = values.wispsPercent / 100.0f;
    // Runs last, after the percentages are fractions again, because the limits apply to the
    // block's units.
    ClampFogBlock(fog);
    return fog;
}

FogDialogValues DefaultFogValues()
{
    return FogDialogValues{};
}

namespace {

std::string FogReadoutNumber(double value)
{
    // Leaves out a decimal that would read as zero: 12.04 shows as 12, 12.3 as 12.3.
    if (std::fabs(value - std::round(value)) < 0.05)
        return platform::FormatFixed(value, 0);
    return platform::FormatFixed(value, 1);
}

} // namespace

std::string FogFloorTopText(double objectFloorFt, double floorOffset, double heightFt)
{
    // The top is added to the unrounded floor, so rounding errors do not build up in the second
    // number.
    const double floor = objectFloorFt + floorOffset;
    return "Floor " + FogReadoutNumber(floor) + " ft, top " + FogReadoutNumber(floor + heightFt) + " ft";
}
