#pragma once

// How the game lights the ground under a light object: the pool's radius,
// base level per weather, saturated core, vertical extent and the warnings
// the light dialog and the view's light guide show.

#include "atmosphere/LightParams.h"
#include "atmosphere/WeatherMask.h"

#include <cstdint>
#include <string>

// The names of the preview weathers 0..8 ("" outside).
const char* WeatherName(int weather);

// The radius in whole ft: truncated toward zero (a value outside the 32-bit
// range, or not a number, gives the smallest int), then at most 4095.
int LightRadiusFt(float radius);
// 0 no warning; 1 radius under 1 ft; 2 no pool weather in the mask; 3 ambient
// too bright for the rain and fog pools; 4 under 32 ft on the 32-ft grid.
int LightPoolStatus(float radius, uint32_t mask, int32_t ambient, int coarseGrid);
// The warning of a status ("" for 0 and unknown values).
const char* LightPoolStatusText(int status);
bool HasPoolWeather(uint32_t mask);
// The light level pools add to (4096 = full light); -1 for weathers without pools.
int LightPoolBaseLevel(int weather, int32_t ambient);
// The brightness in quarter steps 1..15.
int QuantizeBrightnessSteps(float brightness);
// The brightness the game applies, 0.25 .. 3.75.
double QuantizeLightBrightness(float brightness);
// The radius in ft out to which the pool is saturated (at least 0).
double LightPoolCoreRadius(int radiusFt, double brightness, int level);
// The lamp height in 4-ft steps, 0..255.
int LampHeightSteps(double heightFt);
// The distance in ft at which the pool is gone.
int LightPoolExtent(int radiusFt, int steps);
// The cone is drawn for a glow sprite with cone, a length and a rim or base.
bool ConeIsDrawn(const LightParams& light);
// A drawn cone whose rim is exactly 0 while its base is not: older games divide by zero.
bool ConeRimZeroWithBase(const LightParams& light);
