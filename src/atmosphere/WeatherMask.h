#pragma once

// Weathers, numbered 0..8 everywhere a weather is named by number (the preview
// weather, fog masks, the sky and glow previews). A WeatherMask is a 16-bit
// set in which bit n allows weather n.

#include <array>
#include <cstdint>

enum Weather : int
{
    kWeatherClear = 0,
    kWeatherCloudy = 1,
    kWeatherFoggy = 2,
    kWeatherDenseFog = 3,
    kWeatherRain = 4,
    kWeatherSnow = 5,
    kWeatherDusk = 6,
    kWeatherNight = 7,
    kWeatherPitchBlack = 8,
};
inline constexpr int kWeatherCount = 9;

using WeatherMask = uint16_t;
inline constexpr WeatherMask kAllNineWeathers = 0x1FF;
inline constexpr WeatherMask kAllowAllWeathers = 0xFFFF; // the track's "Allow All"
inline constexpr uint32_t kWeathersWithPools = 0x1DC;

// A track mask of 0 read from a file means every weather.
inline WeatherMask TrackWeatherMaskFromFile(uint32_t stored)
{
    return stored == 0 ? kAllowAllWeathers : static_cast<WeatherMask>(stored);
}

// The density factor of fog volumes under a weather (at least 0.05; 1.0 above 8).
double FogWeatherFactor(int weather);
// Weathers in which lights throw pools on the ground.
bool WeatherHasPools(int weather);
// Weathers that show the sky dome (not Foggy, Dense fog, Snow, Pitch black).
bool WeatherHasSkyDome(int weather);

// The Weather Mask dialog's nine checks, in weather order.
using WeatherChecks = std::array<bool, kWeatherCount>;
// Check n shows bit n of the mask.
WeatherChecks UnpackWeatherChecks(WeatherMask mask);
// Bit n for each ticked check, bits 9..15 clear; with nothing ticked Clear
// stays allowed, since a track must allow at least one weather.
WeatherMask PackWeatherChecks(const WeatherChecks& checks);
// Names as the dialog shows them ("Clear" .. "Pitch Black").
const char* WeatherCheckName(int weather);

// The light and fog dialogs' colours: three floats as a 24-bit value with red
// in the low byte (each byte = float x 255 + 0.5, held to 0..255), and back.
uint32_t PackColour(float red, float green, float blue);
void UnpackColour(uint32_t colour, float& red, float& green, float& blue);
