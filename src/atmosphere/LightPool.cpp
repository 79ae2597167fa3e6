/*
 * Turns a light's stored settings into the numbers that describe its pool on the ground. Radius,
 * brightness and lamp height are first cut to whole steps. The stepped radius and brightness, with
 * the weather's base level, then give the saturated core, and the radius and height steps give the
 * outer extent. The functions share no state.
 */
#include "atmosphere/LightPool.h"

#include <algorithm>
#include <cmath>
#include <limits>

const char* WeatherName(int weather)
{
    static constexpr const char* kNames[kWeatherCount] = {"Clear", "Cloudy", "Foggy", "Dense fog",  "Rain",
                                                          "Snow",  "Dusk",   "Night", "Pitch black"};
    return weather >= 0 && weather < kWeatherCount ? kNames[weather] : "";
}

int LightRadiusFt(float radius)
{
    // Only values that truncate into the int range convert; the rest act as
    // the smallest int, as a float-to-int conversion out of range does.
    int whole = std::numeric_limits<int>::min();
    // Not-a-number fails both comparisons, so it also keeps the smallest int.
    if (radius > -2147483648.0f && radius < 2147483648.0f)
        whole = static_cast<int>(radius);
    return std::min(whole, 4095);
}

bool HasPoolWeather(uint32_t mask)
{
    return (mask & kWeathersWithPools) != 0;
}

int LightPoolStatus(float radius, uint32_t mask, int32_t ambient, int coarseGrid)
{
    const int whole = LightRadiusFt(radius);
    if (whole <= 0)
        return 1;
    if (!HasPoolWeather(mask))
        return 2;
    // Bits 6 to 8 are dusk, night and pitch black, whose base levels ignore ambient. Fog and rain
    // reach 61440 / 16 + 256 = 4096, full light, at this ambient, which leaves nothing for a pool
    // to add.
    if ((mask & 0x1C0) != 0 || ambient < 61440)
        return whole < 32 && coarseGrid ? 4 : 0;
    return 3;
}

const char* LightPoolStatusText(int status)
{
    switch (status) {
    case 1:
        return "Radius under 1: no pool (older games divide by zero).";
    case 2:
        return "No pools: track weather has no fog/rain/dusk/night.";
    case 3:
        return "Track ambient too bright: rain/fog pools vanish.";
    case 4:
        return "Under 32 ft: can vanish between ground vertices.";
    default:
        return "";
    }
}

int LightPoolBaseLevel(int weather, int32_t ambient)
{
    switch (weather) {
    case kWeatherFoggy:
    case kWeatherDenseFog:
    case kWeatherRain:
        return std::clamp<int32_t>(ambient, 0, 65535) / 16 + 256;
    case kWeatherDusk:
        return 2304;
    case kWeatherNight:
        return 1280;
    case kWeatherPitchBlack:
        return 256;
    default:
        return -1;
    }
}

int QuantizeBrightnessSteps(float brightness)
{
    const float scaled = brightness * 4.0f + 0.5f;
    if (!(scaled >= 1.0f))
        return 1;
    // Tested before the cast, so a huge brightness can't overflow the int.
    if (scaled >= 16.0f)
        return 15;
    return std::max(static_cast<int>(scaled), 1);
}

double QuantizeLightBrightness(float brightness)
{
    return QuantizeBrightnessSteps(brightness) * 0.25;
}

double LightPoolCoreRadius(int radiusFt, double brightness, int level)
{
    // Radius 100, brightness 1 and level 2304 give about 56 ft. A dim light in a dark weather goes
    // negative and becomes 0.
    const double core = radiusFt * (1.0 - (4096.0 - level) / (brightness * 4095.9375));
    return core > 0.0 ? core : 0.0;
}

int LampHeightSteps(double heightFt)
{
    const double scaled = std::max(heightFt, 0.0) * 0.25 + 0.5;
    // Not-a-number lands here too and gives 0.
    if (!(scaled < 255.0))
        return scaled >= 255.0 ? 255 : 0;
    return static_cast<int>(scaled);
}

int LightPoolExtent(int radiusFt, int steps)
{
    return std::max(radiusFt, 8 * steps);
}

bool ConeIsDrawn(const LightParams& light)
{
    return light.visibleSource > 1 && light.coneLength > 0.0f &&
           (light.coneBase > 0.0f || light.coneRim > 0.0f);
}

bool ConeRimZeroWithBase(const LightParams& light)
{
    return ConeIsDrawn(light) && light.coneRim == 0.0f && light.coneBase > 0.0f;
}
