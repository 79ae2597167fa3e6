/*
 * Builds the lines and texts that show a light's lamp, its aimed pool on the ground and its reach.
 * BuildLightGuide turns the object's position and facing into an aimed centre, then samples the
 * ground under the lamp, that centre and each ring point through LampGroundViewHeight, which picks
 * a ground box top or the terrain. Horizontal input is in position units, 2 per foot, and leaves
 * as grid units, 64 times finer; heights are in 96ths of a foot. Nothing is kept between calls.
 */
#include "render/LightGuide.h"

#include "atmosphere/LightParams.h"
#include "atmosphere/LightPool.h"
#include "track/GroundBox.h"
#include "track/TerrainGrid.h"
#include "track/TrackObject.h"
#include "track/TrackPOD.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

constexpr int kRingPoints = 72;
constexpr std::size_t kMaxTextLength = 159;

// NaN fails the first comparison and becomes 0, so it never reaches the cast, which is undefined
// for values an int cannot hold.
int32_t Trunc(double value)
{
    // Out-of-range values are held at the int range rather than left undefined.
    if (!(value > -2147483648.0))
        return value != value ? 0 : INT32_MIN;
    if (!(value < 2147483647.0))
        return INT32_MAX;
    return static_cast<int32_t>(value);
}

int32_t Saturate(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

std::string Clipped(std::string text)
{
    if (text.size() > kMaxTextLength)
        text.resize(kMaxTextLength);
    return text;
}

template <typename... Args>
std::string Format(const char* format, Args... args)
{
    // One byte more than the limit holds the terminating zero; snprintf cuts longer text to 159
    // characters.
    char buffer[kMaxTextLength + 1];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

} // namespace

int32_t TerrainViewHeightAt(CTerrainGrid& grid, int32_t x, int32_t z)
{
    if (grid.GetMode() == kTerrainTraditional8)
        return grid.GetHeight8At(x, z) * 192;
    int32_t whole = 0, fraction = 0;
    grid.GetGroundUnder(x, z, 0, 0, whole, fraction);
    // The two parts form a height in 1/256 steps, and a whole step is worth 192 units as in the
    // byte mode: whole 10 and fraction 128 give 2688, then 672, then 2016, which is 10.5 * 192.
    // Shifting before multiplying drops the low two bits.
    return Saturate(((int64_t(whole) * 256 + fraction) >> 2) * 3);
}

int64_t GroundBoxViewHeight(int32_t height)
{
    // 128 becomes 96, one foot in both units. The division truncates toward zero, and 64 bits keep
    // the product from overflowing.
    return int64_t(height) * 3 / 4;
}

int32_t LampGroundViewHeight(CTrackPOD& track, int32_t x, int32_t z, int32_t lampHeight)
{
    const int cells = track.GetWorldCells();
    // The mask wraps cells around the world's edge, negative ones too, and needs the cell count to
    // be a power of two.
    const int mask = cells - 1;
    const int cellX = (x >> 6) & mask, cellZ = (z >> 6) & mask;
    if (track.IsVersion6Track()) {
        // The first box in the cell with two different heights decides. Flat ones are passed over,
        // and the break ends the search even when the lamp is not above the box's bottom.
        for (int slot = 0; slot < int(track.groundBoxes.Capacity()); ++slot) {
            const GroundBox* box = track.groundBoxes.Get(slot);
            if (!box || box->cellX != uint32_t(cellX) || box->cellZ != uint32_t(cellZ) ||
                box->lowHeight == box->highHeight)
                continue;
            const int32_t lo = std::min(box->lowHeight, box->highHeight);
            const int32_t hi = std::max(box->lowHeight, box->highHeight);
            if (lampHeight > GroundBoxViewHeight(lo))
                return Saturate(GroundBoxViewHeight(hi));
            break;
        }
    } else {
        const int low = *track.GroundBoxLowAt(cellX, cellZ);
        const int high = *track.GroundBoxHighAt(cellX, cellZ);
        if (low != high) {
            const int lo = std::min(low, high), hi = std::max(low, high);
            // These heights count in steps of 192 units: with 5 and 8, a lamp above 960 gets 1536,
            // while one at 960 gets the terrain.
            if (lampHeight > lo * 192)
                return hi * 192;
        }
    }
    return TerrainViewHeightAt(track.terrain, x, z);
}

LightGuide BuildLightGuide(CTrackPOD& track, const TrackObject& object, const LightParams& light,
                           const std::array<int32_t, 3>& point, const LightGuideSetup& setup)
{
    LightGuide guide;
    const int32_t X = point[0], Y = point[1];
    const int32_t x = object.x, z = object.z;
    auto gridX = [&](int32_t px) { return Saturate((int64_t(px) - setup.cameraCellX * 64) * 64); };
    auto gridZ = [&](int32_t pz) { return Saturate((int64_t(pz) - setup.cameraCellY * 64) * 64); };

    // 1. Inputs.
    const int status = LightPoolStatus(light.radius, setup.weatherMask, setup.ambient, setup.coarseGrid);
    const bool poolWeather = HasPoolWeather(setup.weatherMask);
    const int R = LightRadiusFt(light.radius);
    // Feet to position units. A radius of 1 ft gives 2, under the limit of 4 for drawing, so the
    // ring starts at 2 ft.
    const int ringRadius = R >= 1 ? 2 * R : 0;
    const GuideColour lineColour = poolWeather ? kGuideCyan : kGuideDarkCyan;

    // 2. Aim: the pool centre along the object's facing.
    const float aim = std::clamp(light.aimOffset, -4095.0f, 4095.0f) * 2.0f;
    // The cosine of theta shortens the horizontal reach. An offset of 10 is 20 position units, so
    // with psi and theta 0 the centre moves 20 along z.
    const float c = std::cos(object.theta);
    const int32_t ax = x + Trunc(std::sin(object.psi) * c * aim);
    const int32_t az = z + Trunc(std::cos(object.psi) * c * aim);

    // 3. Lamp height.
    const int32_t L = Saturate(int64_t(point[2]) + Trunc(double(light.height) * 96.0));
    guide.lamp = {X, Y, L};
    const int32_t lampGround = LampGroundViewHeight(track, x, z, L);
    const int32_t poolGround = LampGroundViewHeight(track, ax, az, L);

    // Each point looks up its own ground, so the ring follows the terrain. Points are 5 degrees
    // apart, and k = 72 falls back on k = 0, which closes the ring.
    auto ringPoint = [&](int k, double radius) {
        const float t = float(k) * 2.0f * std::numbers::pi_v<float> / float(kRingPoints);
        const int32_t px = ax + Trunc(std::cos(t) * radius);
        const int32_t pz = az + Trunc(std::sin(t) * radius);
        return std::array<int32_t, 3>{gridX(px), gridZ(pz), LampGroundViewHeight(track, px, pz, L)};
    };
    auto line = [&](const std::array<int32_t, 3>& a, const std::array<int32_t, 3>& b, GuideColour colour) {
        guide.lines.push_back({a, b, colour});
    };

    // 4. The ring of the radius on the ground.
    if (ringRadius >= 4) {
        std::array<int32_t, 3> previous = ringPoint(0, ringRadius);
        for (int k = 1; k <= kRingPoints; ++k) {
            const std::array<int32_t, 3> next = ringPoint(k, ringRadius);
            line(previous, next, lineColour);
            previous = next;
        }
    }
    // 5. The post from the ground to the lamp.
    line({X, Y, lampGround}, {X, Y, L}, lineColour);
    // 6. The line to the aimed pool centre.
    if (ax != x || az != z)
        line({X, Y, lampGround}, {gridX(ax), gridZ(az), poolGround}, lineColour);

    // 7. Core ring and extent.
    const int level = LightPoolBaseLevel(setup.previewWeather, setup.ambient);
    const bool pools = R >= 1 && setup.showCoreAndExtent && poolWeather;
    int E = R;
    double core = 0.0;
    // Outside this range E and core keep their defaults, and the texts below report the level
    // instead.
    if (pools && level >= 0 && level < 4096) {
        const int steps = LampHeightSteps((double(L) - poolGround) / 96.0);
        E = LightPoolExtent(R, steps);
        core = LightPoolCoreRadius(R, QuantizeLightBrightness(light.brightness), level);
        if (2.0 * core >= 2.0) {
            std::array<int32_t, 3> previous = ringPoint(0, 2.0 * core);
            for (int k = 1; k <= kRingPoints; ++k) {
                const std::array<int32_t, 3> next = ringPoint(k, 2.0 * core);
                // Drawing every second segment makes the core ring dashed; previous still advances
                // at each step, so the gaps stay in place.
                if (k % 2 == 0)
                    line(previous, next, kGuideOrange);
                previous = next;
            }
        }
        const double full = E * 0.75;
        for (int sign : {1, -1}) {
            auto at = [&](double ft) { return Saturate(int64_t(L) + Trunc(sign * ft * 96.0)); };
            line({X, Y, L}, {X, Y, Saturate(int64_t(L) + int64_t(sign) * Trunc(full * 96.0))}, kGuideOrange);
            // Four dashes cover the fade from 75% to the full extent in eighths. With E = 40 they
            // run 30 to 31.25, 32.5 to 33.75, 35 to 36.25 and 37.5 to 38.75 ft from the lamp.
            for (int j = 0; j <= 6; j += 2)
                line({X, Y, at(full + j * (E - full) / 8.0)}, {X, Y, at(full + (j + 1) * (E - full) / 8.0)},
                     kGuideOrange);
            const int32_t fullHeight = Saturate(int64_t(L) + int64_t(sign) * Trunc(full * 96.0));
            // 384 grid units are 3 ft to each side, at 128 per foot; the mark at the extent is
            // twice as wide.
            line({X - 384, Y, fullHeight}, {X + 384, Y, fullHeight}, kGuideOrange);
            const int32_t gone = Saturate(int64_t(L) + int64_t(sign) * E * 96);
            line({X - 768, Y, gone}, {X + 768, Y, gone}, kGuideOrange);
        }
    }

    // 8. Texts.
    if (status != 0)
        guide.texts.push_back({Clipped(LightPoolStatusText(status)), kGuideStatus});
    if (pools) {
        const char* W = WeatherName(setup.previewWeather);
        // The range test comes first because shifting a 32-bit mask by 32 or more is undefined. A
        // weather outside the mask only adds a note to the text.
        const bool allowed = setup.previewWeather >= 0 && setup.previewWeather < 32 &&
                             ((setup.weatherMask >> setup.previewWeather) & 1) != 0;
        const char* S = allowed ? "" : " (not in this track's weather mask)";
        if (level < 0) {
            guide.texts.push_back({Format("No pools in %s%s", W, S), kGuideOrange});
        } else if (level >= 4096) {
            guide.texts.push_back({Format("%s: no headroom, no pool%s", W, S), kGuideOrange});
        } else {
            // A core above 0 but under 1 ft gets its text although the ring above is left out.
            if (core <= 0.0)
                guide.texts.push_back({Format("%s: never saturates - no core ring%s", W, S), kGuideOrange});
            else
                guide.texts.push_back({Format("%s: core %.1f ft%s", W, core, S), kGuideOrange});
            guide.texts.push_back(
                {Format("Full +/-%d ft from the lamp, gone at +/-%d ft", int(E * 0.75), E), kGuideOrange});
        }
    }
    return guide;
}
