/*
 * Lookups by weather number, and conversions between packed values and the form a dialog edits:
 * mask to checks, 24-bit colour to floats, and back. Nothing here keeps state, and the lookups
 * accept numbers outside 0..8.
 */
#include "atmosphere/WeatherMask.h"

#include <algorithm>

namespace {

uint32_t ColourByte(float value)
{
    float scaled = value * 255.0f + 0.5f;
    // Written as a negated test so that NaN, which fails every comparison, gives 0 here and never
    // reaches the cast.
    if (!(scaled >= 0.0f))
        return 0;
    if (scaled >= 255.0f)
        return 255;
    return static_cast<uint32_t>(scaled);
}

} // namespace

double FogWeatherFactor(int weather)
{
    static constexpr double kFactors[kWeatherCount] = {1.0, 0.7, 1.0, 1.0, 0.3, 1.0, 0.375, 0.25, 0.0};
    if (weather < 0 || weather >= kWeatherCount)
        return 1.0;
    // Pitch Black's 0.0 comes out as 0.05, so the factor never reaches zero.
    return std::max(kFactors[weather], 0.05);
}

bool WeatherHasPools(int weather)
{
    // The range test comes first because the shift needs a valid bit number. 0x1DC has bits 2, 3,
    // 4, 6, 7 and 8 set, so Clear, Cloudy and Snow give false.
    return weather >= 0 && weather < kWeatherCount && ((kWeathersWithPools >> weather) & 1) != 0;
}

bool WeatherHasSkyDome(int weather)
{
    // A number outside 0..8 matches none of these and gives true.
    return weather != kWeatherFoggy && weather != kWeatherDenseFog && weather != kWeatherSnow &&
           weather != kWeatherPitchBlack;
}

uint32_t PackColour(float red, float green, float blue)
{
    return ColourByte(red) | (ColourByte(green) << 8) | (ColourByte(blue) << 16);
}

void UnpackColour(uint32_t colour, float& red, float& green, float& blue)
{
    red = static_cast<float>(colour & 0xFF) / 255.0f;
    green = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
    blue = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
}

WeatherChecks UnpackWeatherChecks(WeatherMask mask)
{
    WeatherChecks checks{};
    for (int n = 0; n < kWeatherCount; ++n)
        checks[std::size_t(n)] = ((mask >> n) & 1) != 0;
    return checks;
}

WeatherMask PackWeatherChecks(const WeatherChecks& checks)
{
    WeatherMask mask = 0;
    for (int n = 0; n < kWeatherCount; ++n)
        if (checks[std::size_t(n)])
            mask = WeatherMask(mask | (1u << n));
    if (mask == 0)
        mask = 1;
    return mask;
}

const char* WeatherCheckName(int weather)
{
    static constexpr const char* kNames[kWeatherCount] = {"Clear", "Cloudy", "Foggy", "Dense Fog",  "Rain",
                                                          "Snow",  "Dusk",   "Night", "Pitch Black"};
    if (weather < 0 || weather >= kWeatherCount)
        return "";
    return kNames[weather];
}
