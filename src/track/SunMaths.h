#pragma once

// The track's sun and ambient light, the per-cell shade the game reads, and
// the directions, elevations and shadow outline the previews draw. Fixed
// point where the result goes to the game, double precision for previews.

#include <array>
#include <cstdint>
#include <span>

// Length 65,536 is a sun at full strength; y < 0 means above the horizon
// (the vector points from the sun down to the ground).
struct SunVector
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
    bool operator==(const SunVector&) const = default;
};

struct TrackLighting
{
    SunVector sun{-46333, -46333, 0};
    int32_t ambient = 0x8000; // 0..0xFFFF
    // Carried between the level file and the project file only.
    SunVector second{32000, -46333, 0};
    int32_t secondValue = 64000;
    int32_t lastValue = 255;
};

// Normals have length 65,535.
struct Normal16
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
    bool operator==(const Normal16&) const = default;
};

struct SunPreset
{
    const char* button;
    SunVector sun;
};
// "N", "E", "S", "W", "Noon".
const std::array<SunPreset, 5>& SunPresets();

Normal16 NormalizeVector16(int32_t x, int32_t y, int32_t z);
// The normal of point (x, z) of an n x n wrapping grid of heights in 1/64 ft.
Normal16 CellNormalFromHeights(std::span<const int32_t> heights, int x, int z, int n);
int ShadeValue(const SunVector& sun, int32_t ambient, const Normal16& normal); // 256..4351
int ShadeByte(const SunVector& sun, int32_t ambient, const Normal16& normal);  // 0..255
void ComputeShadeMap(std::span<const int32_t> heights, const SunVector& sun, int32_t ambient,
                     std::span<uint8_t> out, int n);

struct Vector3d
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// (x * 128, z * 128, y * 96): the renderer's axes.
std::array<int32_t, 3> SunToRenderVector(const SunVector& sun);
bool SunShadingDirection(const SunVector& sun, Vector3d& out);
bool SunShadingDirectionIfUp(const SunVector& sun, Vector3d& out);
bool SunDirection(const SunVector& sun, Vector3d& out);
double SunElevationDegrees(const SunVector& sun);
double SunStrengthPercent(const SunVector& sun);
bool IsDefaultSun(const SunVector& sun, int32_t ambient);
int FindSunPreset(const SunVector& sun); // 0..4 or -1
// The sun for a point of the lighting dialog's sun pad of radius r.
SunVector SunFromPadPoint(double x, double z, double r);
// Keeps the sun's azimuth with a new height and length.
SunVector SunFromAzimuthHeight(const SunVector& sun, double height, double length);

struct Point2d
{
    double x = 0.0;
    double y = 0.0;
};
// The ground outline of a unit cube's shadow; the number of points (0..8).
int CubeShadowOutline(const SunVector& sun, std::span<Point2d, 8> out);
