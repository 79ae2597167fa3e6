/*
 * Does the arithmetic behind the lighting dialog, with no widgets involved. Pad clicks and arrow
 * keys both end in SunPadSetPoint, while typed values and the height slider go through
 * LightingValues, which either keeps the sun's length at heldStrength or measures it again after
 * the change. The remaining functions turn those values into slider positions, texts, preview
 * shapes and control positions. In the sun vector, negative y is up and negative x is to the right
 * on the pad.
 */
#include "atmosphere/LightingMaths.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

namespace {

constexpr double kFullStrength = 65536.0;
constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr int32_t kInt32Min = std::numeric_limits<int32_t>::min();

// Rounds halves upwards and saturates at the 32-bit limits. The negated first test also catches
// not-a-number, which becomes the smallest value.
int32_t Round32(double value)
{
    const double r = std::floor(value + 0.5);
    if (!(r >= double(kInt32Min)))
        return kInt32Min;
    if (r >= double(kInt32Max))
        return kInt32Max;
    return int32_t(r);
}

int32_t SaturatingAdd(int32_t a, int32_t b)
{
    const int64_t sum = int64_t(a) + int64_t(b);
    return int32_t(std::clamp<int64_t>(sum, kInt32Min, kInt32Max));
}

std::string Format(const char* format, auto... args)
{
    // Text beyond 255 characters is cut, not overrun.
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

} // namespace

SunPadGeometry SunPadGeometryFor(int width, int height)
{
    SunPadGeometry pad;
    pad.centreX = width / 2;
    pad.centreY = height / 2;
    const int half = std::min(width, height) / 2;
    // The radius never falls below 4, so the two mappings below can divide by it. A 200 x 120 pad
    // has half 60 and radius 44.
    pad.radius = half <= 20 ? 4 : half - 16;
    return pad;
}

std::array<int32_t, 2> SunPadPointToVector(const SunPadGeometry& pad, double px, double py)
{
    const double r = double(pad.radius);
    // With radius 64, a point 16 pixels right of the centre gives x = -16384. Points outside the
    // circle are not limited here; SunPadSetPoint does that.
    return {Round32(-(px - pad.centreX) / r * kFullStrength),
            Round32((py - pad.centreY) / r * kFullStrength)};
}

std::array<int, 2> SunPadVectorToPoint(const SunPadGeometry& pad, int32_t x, int32_t z)
{
    const double r = double(pad.radius);
    // Inverse of the mapping above, rounded to the nearest pixel: x = -16384 at radius 64 lands 16
    // pixels right of the centre.
    return {pad.centreX + int(std::floor(0.5 - double(x) * r / kFullStrength)),
            pad.centreY + int(std::floor(double(z) * r / kFullStrength + 0.5))};
}

bool SunPadSetPoint(SunVector& sun, double x, double z, bool keepStrength, int32_t heldStrength)
{
    const double distance = std::sqrt(x * x + z * z);
    // Pulls the point back along its own direction, so the azimuth survives: (65536, 65536)
    // becomes (46341, 46341).
    if (distance > kFullStrength) {
        x = std::floor(x * kFullStrength / distance + 0.5);
        z = std::floor(z * kFullStrength / distance + 0.5);
    }
    SunVector next = sun;
    if (keepStrength) {
        next = SunFromPadPoint(x, z, double(std::max(heldStrength, 1)));
    } else {
        // Height stays as it was, so the sun's length changes. The caller then runs AfterPadChange
        // to measure it.
        next.x = Round32(x);
        next.z = Round32(z);
    }
    if (next == sun)
        return false;
    sun = next;
    return true;
}

bool SunPadArrow(SunVector& sun, SunPadKey key, bool shift, bool keepStrength, int32_t heldStrength)
{
    const int32_t step = shift ? 4096 : 256;
    int32_t x = sun.x, z = sun.z;
    switch (key) {
    case SunPadKey::Left:
        // Left adds because positive x lies to the left on the pad.
        x = SaturatingAdd(x, step);
        break;
    case SunPadKey::Right:
        x = SaturatingAdd(x, -step);
        break;
    case SunPadKey::Up:
        z = SaturatingAdd(z, -step);
        break;
    case SunPadKey::Down:
        z = SaturatingAdd(z, step);
        break;
    }
    return SunPadSetPoint(sun, double(x), double(z), keepStrength, heldStrength);
}

int32_t HeldStrengthOf(const SunVector& sun)
{
    // Squares are taken in double because 32-bit products would overflow. The default sun (-46333,
    // -46333, 0) measures 65525.
    const double length = std::sqrt(double(sun.x) * sun.x + double(sun.y) * sun.y + double(sun.z) * sun.z);
    if (length < 0.5)
        return 65536;
    const double rounded = std::floor(length + 0.5);
    if (rounded >= double(kInt32Max))
        return kInt32Max;
    return std::max<int32_t>(int32_t(rounded), 1);
}

// The held strength starts at 65536 whatever the opened sun's length. The azimuth is reset before
// RememberAzimuth, so a vertical sun gets (-1, 0) and not the direction of a sun opened earlier.
void LightingValues::Open(const SunVector& opened, int32_t openedAmbient)
{
    sun = opened;
    ambient = openedAmbient;
    keepStrength = true;
    heldStrength = 65536;
    lastAzimuthX = -1;
    lastAzimuthZ = 0;
    RememberAzimuth();
}

void LightingValues::RememberAzimuth()
{
    // A vertical sun has no azimuth, so the last usable pair stays.
    if (sun.x != 0 || sun.z != 0) {
        lastAzimuthX = sun.x;
        lastAzimuthZ = sun.z;
    }
}

void LightingValues::SetKeepStrength(bool keep)
{
    keepStrength = keep;
    // Measured on both switches: turning the option on holds the length the sun has now, not an
    // older one.
    RecomputeStrength();
}

bool LightingValues::SetHeight(int32_t y)
{
    if (y == sun.y)
        return false;
    if (!keepStrength) {
        sun.y = y;
        RecomputeStrength();
        return true;
    }
    SunVector azimuth = sun;
    // Straight up or down, x and z give no direction to tilt towards, so the remembered azimuth
    // stands in.
    if (sun.x == 0 && sun.z == 0)
        azimuth = SunVector{lastAzimuthX, 0, lastAzimuthZ};
    const SunVector next = SunFromAzimuthHeight(azimuth, double(y), double(heldStrength));
    // The new sun is built at the held length, so a different y can still end in the same vector,
    // which counts as no change.
    if (next == sun)
        return false;
    sun = next;
    return true;
}

bool LightingValues::SetX(int32_t x)
{
    if (x == sun.x)
        return false;
    if (keepStrength) {
        // The other two components may move too, since the length has to stay at heldStrength.
        sun = SunFromPadPoint(double(x), double(sun.z), double(heldStrength));
    } else {
        sun.x = x;
        RecomputeStrength();
    }
    return true;
}

bool LightingValues::SetZ(int32_t z)
{
    if (z == sun.z)
        return false;
    if (keepStrength) {
        sun = SunFromPadPoint(double(sun.x), double(z), double(heldStrength));
    } else {
        sun.z = z;
        RecomputeStrength();
    }
    return true;
}

void LightingValues::AfterPadChange()
{
    // With the strength held, measuring again would replace it with the length of rounded
    // components, and it could drift with each move.
    if (!keepStrength)
        RecomputeStrength();
}

bool LightingValues::ApplyPreset(int preset)
{
    const auto& presets = SunPresets();
    if (preset < 0 || preset >= int(presets.size()) || presets[std::size_t(preset)].sun == sun)
        return false;
    sun = presets[std::size_t(preset)].sun;
    // Done even while the strength is held, so later moves keep the preset's length instead of the
    // previous one.
    RecomputeStrength();
    return true;
}

std::optional<int32_t> ParseLightingNumber(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    const std::size_t digits = i;
    int64_t value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        // Digits past this point are read but not added. The value is then already far outside the
        // 32-bit range, so the clamp gives the same result and the 64-bit sum can't overflow.
        if (value < (int64_t(1) << 40))
            value = value * 10 + (text[i] - '0');
        ++i;
    }
    // Empty text, a lone sign, or a blank between sign and digits ends here.
    if (i == digits)
        return std::nullopt;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    if (i != text.size())
        return std::nullopt;
    if (negative)
        value = -value;
    return int32_t(std::clamp<int64_t>(value, kInt32Min, kInt32Max));
}

int HeightSliderPosition(int32_t y)
{
    // Widened first, since y + 65536 can pass the 32-bit limit. The highest sun, y = -65536, is
    // position 0; y = -46333 is 19203.
    return int(std::clamp<int64_t>(int64_t(y) + 65536, 0, 65536));
}

int AmbientSliderPosition(int32_t ambient)
{
    return std::clamp(ambient, 0, 65535);
}

std::string AmbientPercentText(int32_t ambient)
{
    return Format("%d%%", int(std::floor(double(ambient) * 100.0 / 65536.0 + 0.5)));
}

std::string LightingStatusText(const LightingValues& v)
{
    const double elevation = SunElevationDegrees(v.sun);
    std::string text;
    double strength = 0.0;
    if (v.keepStrength) {
        strength = double(v.heldStrength) * 100.0 / 65536.0;
        text = Format("elev %.1f\u00b0  strength %.1f%% (held)", elevation, strength);
    } else {
        strength = SunStrengthPercent(v.sun);
        text = Format("elev %.1f\u00b0  strength %.1f%%", elevation, strength);
    }
    if (v.sun.y >= 0)
        text += "  -  sun below horizon";
    // The small margin lets a length slightly over 65536 pass: 65540 is 100.006 %.
    if (strength > 100.01)
        text += "  -  strength over 100%";
    if (v.ambient < 0 || v.ambient > 65535)
        text += "  -  ambient out of range";
    return text;
}

std::string LightingWarningText(const SunVector& sun, int32_t ambient)
{
    if (IsDefaultSun(sun, ambient))
        return "Warning: sun and ambient equal Ormel's defaults, not values from this track.";
    return {};
}

std::string SunPresetQuestion(int preset, const SunVector& current)
{
    const auto& presets = SunPresets();
    if (preset < 0 || preset >= int(presets.size()))
        return {};
    const SunPreset& p = presets[std::size_t(preset)];
    return Format(
        "Reset the sun position to the %s preset?\n\nX, Y, Z become %d, %d, %d (currently %d, %d, %d). "
        "Ambient is not changed.",
        p.button, int(p.sun.x), int(p.sun.y), int(p.sun.z), int(current.x), int(current.y), int(current.z));
}

std::array<double, 2> IsoProject(double x, double y, double z)
{
    const double a = 35.0 * std::numbers::pi / 180.0;
    // x and z run diagonally across the screen and y straight up. Point (1, 0, 1) projects to
    // (1.414, 0).
    return {(x + z) / std::numbers::sqrt2, std::sin(a) * (z - x) / std::numbers::sqrt2 + std::cos(a) * y};
}

std::array<int, 2> IsoFit::Place(double x, double y, double z) const
{
    const auto s = IsoProject(x, y, z);
    // Subtracts the second coordinate because screen rows count downwards.
    return {int(std::floor(originX + scale * s[0] + 0.5)), int(std::floor(originY - scale * s[1] + 0.5))};
}

IsoFit FitCubePreview(int left, int top, int width, int height)
{
    static constexpr double kPoints[6][3] = {{-1.5, 0, -1.5}, {2.5, 0, -1.5}, {2.5, 0, 2.5},
                                             {-1.5, 0, 2.5},  {0, 1, 1},      {1, 1, 1}};
    double minX = 1e30, maxX = -1e30, minY = 1e30, maxY = -1e30;
    for (const auto& p : kPoints) {
        const auto s = IsoProject(p[0], p[1], p[2]);
        minX = std::min(minX, s[0]);
        maxX = std::max(maxX, s[0]);
        minY = std::min(minY, s[1]);
        maxY = std::max(maxY, s[1]);
    }
    IsoFit fit;
    // The points span about 5.66 by 3.24, so a 300 x 200 area gives min(53.0, 61.6) = 53.0. The
    // floor of 1 keeps the scale positive for an empty area.
    fit.scale = std::max(1.0, std::min(double(width) / (maxX - minX), double(height) / (maxY - minY)));
    // Centre the projected extent: screen y runs down, projected y up.
    fit.originX = left + width / 2.0 - fit.scale * (minX + maxX) / 2.0;
    fit.originY = top + height / 2.0 + fit.scale * (minY + maxY) / 2.0;
    return fit;
}

int CubeFaceGrey(const SunVector& sun, int32_t ambient, const Normal16& normal)
{
    // A shade of 256 or less is black and 4352 or more is white; 2304 gives 32768 and grey 127.
    // The 64-bit product can't overflow.
    const int64_t light =
        std::clamp<int64_t>(int64_t(ShadeValue(sun, ambient, normal)) * 16 - 4096, 0, 65535);
    return int(light * 255 / 65535);
}

std::array<int, 3> CentredSquare(int width, int height)
{
    const int side = std::max(0, std::min(width, height));
    return {(width - side) / 2, (height - side) / 2, side};
}

LightingRect LightingControlRect(int id, const LightingRect& c, int dx, int dy)
{
    const int p30 = dx * 30 / 100;
    // Columns that meet shift by the same amount, so no gap opens. The cube preview takes the
    // remainder: dx = 101 gives 30, 35 and 36. Callers pass the rectangle from creation, so
    // rounding doesn't build up over repeated resizes.
    const int p65 = p30 + dx * 35 / 100;
    LightingRect r = c;
    switch (id) {
    case 1551: // sun pad
        r.right += p30;
        r.bottom += dy;
        break;
    case 1552: // height slider
        r.left += p30;
        r.right += p30;
        r.bottom += dy;
        break;
    case 1553: // terrain preview
        r.left += p30;
        r.right += p65;
        r.bottom += dy;
        break;
    case 1554: // cube preview
        r.left += p65;
        r.right += dx;
        r.bottom += dy;
        break;
    case 1559: // ambient slider, status and warning lines
    case 1561:
    case 1563:
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
        break;
    case 1:
    case 2:
    case 1560:
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
        break;
    default:
        r.top += dy;
        r.bottom += dy;
        break;
    }
    return r;
}
