/*
 * Turns a sun vector and ambient light into terrain shading, and into the directions, angles and
 * shadow outline that previews draw. Shading runs point by point: neighbouring heights give two
 * slopes, the slopes a normal, and the normal with the sun a shade. That path truncates at several
 * steps, so reordering its arithmetic changes the result. The pad and azimuth functions go the
 * other way, from dialog values to an integer sun that is never below the horizon. Apart from a
 * constant preset table, nothing is shared between calls.
 */
#include "track/SunMaths.h"

#include "track/Units.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

// Rounds half up as the sun pad does; NaN gives 0, out-of-range values the nearest limit.
int32_t RoundToInt32(double value)
{
    if (std::isnan(value))
        return 0;
    const double rounded = std::floor(value + 0.5);
    // The limits are tested before the cast because converting a double outside int32_t's range is
    // undefined; infinities are caught here too.
    if (rounded <= std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    if (rounded >= std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(rounded);
}

int32_t ClampToInt32(int64_t value)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

double Length(double x, double y, double z)
{
    return std::sqrt(x * x + y * y + z * z);
}

bool UnitVector(double x, double y, double z, Vector3d& out)
{
    const double length = Length(x, y, z);
    // The negated test makes a NaN length fail as well; out keeps its old value on failure.
    if (!(length > 0.0))
        return false;
    out = Vector3d{x / length, y / length, z / length};
    return true;
}

// Positive when o, a, b turn left, zero when they lie on one line.
double Cross(const Point2d& o, const Point2d& a, const Point2d& b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

} // namespace

// FindSunPreset returns indices into this table, so the order matters. The vectors point away from
// the sun: "E" has negative x because its light travels toward -x.
const std::array<SunPreset, 5>& SunPresets()
{
    static const std::array<SunPreset, 5> presets{{
        {"N", {0, -46333, -46333}},
        {"E", {-46333, -46333, 0}},
        {"S", {0, -46333, 46333}},
        {"W", {46333, -46333, 0}},
        {"Noon", {0, -64000, 0}},
    }};
    return presets;
}

Normal16 NormalizeVector16(int32_t x, int32_t y, int32_t z)
{
    const double length = Length(x, y, z);
    if (length == 0.0)
        return {};
    // The casts drop the fraction, so (0, 32, 0) gives exactly (0, 65535, 0).
    return Normal16{static_cast<int32_t>(x / length * 65535.0), static_cast<int32_t>(y / length * 65535.0),
                    static_cast<int32_t>(z / length * 65535.0)};
}

Normal16 CellNormalFromHeights(std::span<const int32_t> heights, int x, int z, int n)
{
    if (n <= 0 || heights.size() < static_cast<std::size_t>(n) * static_cast<std::size_t>(n))
        return {};
    // Masking wraps only when n is a power of two; index -1 then becomes n - 1.
    const int mask = n - 1;
    auto at = [&](int px, int pz) -> int64_t {
        return heights[static_cast<std::size_t>(pz & mask) * static_cast<std::size_t>(n) + (px & mask)];
    };
    // Each step truncates toward zero, in this order, as the game's own shading does.
    int64_t dx = (at(x + 1, z) - at(x - 1, z)) / 2;
    // A height difference of 256 gives 128 * -4 / 256 = -2, while 127 gives 63 * -4 / 256 = 0, so
    // gentle slopes shade as flat.
    dx = dx * -4 / 256;
    int64_t dz = (at(x, z + 1) - at(x, z - 1)) / 2;
    dz = dz * -4 / 256;
    return NormalizeVector16(ClampToInt32(dx), 32, ClampToInt32(dz));
}

int ShadeValue(const SunVector& sun, int32_t ambient, const Normal16& normal)
{
    const int64_t dot = static_cast<int64_t>(FixedMul16(sun.z, normal.z)) + FixedMul16(sun.y, normal.y) +
                        FixedMul16(sun.x, normal.x);
    // The sun vector points downward, so a lit surface has a negative dot product; a surface
    // turned away is clamped to no direct light.
    const int32_t direct = static_cast<int32_t>(std::clamp<int64_t>(-dot, 0, 0xFFFF));
    const int32_t a = std::clamp<int32_t>(ambient, 0, 0xFFFF);
    // Direct light fills only the room left above the ambient. With ambient 0x8000 and no direct
    // light, s is 32768, the value 2048 + 256 = 2304 and the byte 128.
    const int32_t s = std::clamp<int32_t>(a + FixedMul16(0xFFFF - a, direct), 0, 0xFFFF);
    return (s >> 4) + 256;
}

int ShadeByte(const SunVector& sun, int32_t ambient, const Normal16& normal)
{
    return (ShadeValue(sun, ambient, normal) - 256) >> 4;
}

void ComputeShadeMap(std::span<const int32_t> heights, const SunVector& sun, int32_t ambient,
                     std::span<uint8_t> out, int n)
{
    if (n <= 0)
        return;
    const std::size_t side = static_cast<std::size_t>(n);
    if (heights.size() < side * side || out.size() < side * side)
        return;
    for (int z = 0; z < n; ++z) {
        for (int x = 0; x < n; ++x) {
            out[side * z + x] =
                static_cast<uint8_t>(ShadeByte(sun, ambient, CellNormalFromHeights(heights, x, z, n)));
        }
    }
}

std::array<int32_t, 3> SunToRenderVector(const SunVector& sun)
{
    return {ClampToInt32(static_cast<int64_t>(sun.x) * 128), ClampToInt32(static_cast<int64_t>(sun.z) * 128),
            ClampToInt32(static_cast<int64_t>(sun.y) * 96)};
}

bool SunShadingDirection(const SunVector& sun, Vector3d& out)
{
    // Negated to point toward the sun, with the height halved: (0, -46333, -46333) becomes the
    // direction of (0, 23166.5, 46333).
    return UnitVector(-static_cast<double>(sun.x), -static_cast<double>(sun.y) / 2.0,
                      -static_cast<double>(sun.z), out);
}

bool SunShadingDirectionIfUp(const SunVector& sun, Vector3d& out)
{
    return sun.y < 0 && SunShadingDirection(sun, out);
}

bool SunDirection(const SunVector& sun, Vector3d& out)
{
    return sun.y < 0 && UnitVector(-static_cast<double>(sun.x), -static_cast<double>(sun.y),
                                   -static_cast<double>(sun.z), out);
}

double SunElevationDegrees(const SunVector& sun)
{
    if (sun.x == 0 && sun.y == 0 && sun.z == 0)
        return 0.0;
    const double horizontal =
        std::sqrt(static_cast<double>(sun.x) * sun.x + static_cast<double>(sun.z) * sun.z);
    // The "N" preset gives 45 degrees and "Noon" 90; a sun below the horizon gives a negative
    // angle.
    return std::atan2(-static_cast<double>(sun.y), horizontal) * 180.0 / std::numbers::pi;
}

double SunStrengthPercent(const SunVector& sun)
{
    return Length(sun.x, sun.y, sun.z) * 100.0 / 65536.0;
}

bool IsDefaultSun(const SunVector& sun, int32_t ambient)
{
    return sun == SunVector{-46333, -46333, 0} && ambient == 0x8000;
}

int FindSunPreset(const SunVector& sun)
{
    const auto& presets = SunPresets();
    for (std::size_t i = 0; i < presets.size(); ++i) {
        if (presets[i].sun == sun)
            return static_cast<int>(i);
    }
    return -1;
}

SunVector SunFromPadPoint(double x, double z, double r)
{
    const double distance = std::sqrt(x * x + z * z);
    if (distance > r && distance > 0.0) {
        x = x * r / distance;
        z = z * r / distance;
    }
    const int32_t rx = RoundToInt32(x);
    const int32_t rz = RoundToInt32(z);
    // The height is what completes length r: x = 3, z = 0, r = 5 gives y = -4. Rounding can
    // overshoot the rim, as (8.66, 5) with r = 10 becomes (9, 5) and rest is -6, hence the floor
    // at zero below.
    const double rest = r * r - static_cast<double>(rx) * rx - static_cast<double>(rz) * rz;
    return SunVector{rx, -RoundToInt32(std::sqrt(std::max(0.0, rest))), rz};
}

SunVector SunFromAzimuthHeight(const SunVector& sun, double height, double length)
{
    if (height > 0.0)
        height = 0.0;
    if (height < -length)
        height = -length;
    const double horizontal = std::sqrt(std::max(0.0, length * length - height * height));
    // This is the old sun's horizontal length, not an angle. For x = 30, z = 40 it is 50; height
    // -60 and length 100 leave 80 horizontally, giving x = 48, z = 64.
    const double azimuth = std::sqrt(static_cast<double>(sun.x) * sun.x + static_cast<double>(sun.z) * sun.z);
    SunVector result{0, RoundToInt32(height), 0};
    // A vertical sun has no azimuth to keep, so x and z stay zero.
    if (azimuth > 0.0) {
        result.x = RoundToInt32(sun.x / azimuth * horizontal);
        result.z = RoundToInt32(sun.z / azimuth * horizontal);
    }
    return result;
}

int CubeShadowOutline(const SunVector& sun, std::span<Point2d, 8> out)
{
    if (sun.y >= 0)
        return 0;
    std::array<Point2d, 8> points;
    int count = 0;
    for (int cx = 0; cx <= 1; ++cx) {
        for (int cy = 0; cy <= 1; ++cy) {
            for (int cz = 0; cz <= 1; ++cz) {
                // Slides each corner along the light to the ground; bottom corners have t = 0 and
                // stay put. The early return keeps the divisor from being zero.
                const double t = -static_cast<double>(cy) / sun.y;
                points[count++] = Point2d{t * sun.x + cx, t * sun.z + cz};
            }
        }
    }
    std::sort(points.begin(), points.end(),
              [](const Point2d& a, const Point2d& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });

    // Monotone chain; collinear and repeated points are dropped.
    constexpr double kEpsilon = 1e-12;
    std::array<Point2d, 16> hull;
    int k = 0;
    for (int i = 0; i < 8; ++i) {
        while (k >= 2 && Cross(hull[k - 2], hull[k - 1], points[i]) <= kEpsilon)
            --k;
        hull[k++] = points[i];
    }
    // Keeps the way back from popping points of the finished lower chain.
    const int lowerEnd = k + 1;
    for (int i = 6; i >= 0; --i) {
        while (k >= lowerEnd && Cross(hull[k - 2], hull[k - 1], points[i]) <= kEpsilon)
            --k;
        hull[k++] = points[i];
    }
    // The chain ends on its starting point again, so the last entry is left out. A vertical sun
    // leaves the four corners of the base.
    const int written = std::min(k - 1, 8);
    for (int i = 0; i < written; ++i)
        out[i] = hull[i];
    return written;
}
