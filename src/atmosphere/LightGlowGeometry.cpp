/*
 * Builds the visible glow of one light as textured quads: a flat sprite at the lamp and a
 * six-sided cone in front of it. BuildLightGlowGeometry works in the light's own frame, whose z
 * axis is the direction it shines, and Corner turns each local point into a world position.
 * Distance and weather fog first give one brightness, from which the sprite's and the cone's alpha
 * follow. ClipGlowQuad then takes a finished quad to the renderer's clip space and cuts it at the
 * near plane.
 */
#include "atmosphere/LightGlowGeometry.h"

#include "atmosphere/WeatherMask.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

// A truncating conversion that stays defined for any double.
int64_t Trunc(double value)
{
    // A value that is not a number has no integer, so it becomes 0; the limits below lie just
    // inside the int64_t range.
    if (!(value == value))
        return 0;
    constexpr double kLimit = 9.0e18;
    return int64_t(std::clamp(value, -kLimit, kLimit));
}

std::array<double, 3> Apply(const LightFrame& m, const std::array<double, 3>& p)
{
    return {m[0][0] * p[0] + m[0][1] * p[1] + m[0][2] * p[2],
            m[1][0] * p[0] + m[1][1] * p[1] + m[1][2] * p[2],
            m[2][0] * p[0] + m[2][1] * p[1] + m[2][2] * p[2]};
}

std::array<double, 3> ApplyTransposed(const LightFrame& m, const std::array<double, 3>& p)
{
    // The frame is a pure rotation, so its transpose is its inverse: this takes world directions
    // into the light's frame, where Apply goes the other way.
    return {m[0][0] * p[0] + m[1][0] * p[1] + m[2][0] * p[2],
            m[0][1] * p[0] + m[1][1] * p[1] + m[2][1] * p[2],
            m[0][2] * p[0] + m[1][2] * p[1] + m[2][2] * p[2]};
}

GlowVertex Corner(const LightFrame& m, const std::array<double, 3>& position, std::array<float, 3> local,
                  float s, float t, float alpha)
{
    GlowVertex v;
    v.local = local;
    const auto w = Apply(m, {double(local[0]), double(local[1]), double(local[2])});
    v.world = {position[0] + w[0], position[1] + w[1], position[2] + w[2]};
    v.s = s;
    v.t = t;
    v.alpha = alpha;
    return v;
}

float Fixed256(double value)
{
    // Cuts towards zero to steps of 1/256: 1.999 becomes 511/256 and -0.3 becomes -76/256.
    return float(double(Trunc(value * 256.0)) / 256.0);
}

} // namespace

LightFrame MakeLightFrame(double a, double b, double c)
{
    if (a == 0.0 && b == 0.0 && c == 0.0)
        return {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    const double sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b), sc = std::sin(c),
                 cc = std::cos(c);
    // The product of three turns in radians: first b about z, then a about x, then c about y. The
    // last column is the light's z axis in the world.
    return {{{sc * sa * sb + cc * cb, sc * sa * cb - cc * sb, sc * ca},
             {sb * ca, cb * ca, -sa},
             {cc * sa * sb - sc * cb, cc * sa * cb + sc * sb, cc * ca}}};
}

int BuildLightGlowGeometry(const LightGlowRecord& light, const std::array<double, 3>& position,
                           const std::array<double, 3>& angles, const std::array<double, 3>& eye,
                           const std::array<double, 3>& view, int weather, double visibility, int enabled,
                           LightGlowGeometry& out)
{
    // Cleared before any return, so a reused object cannot show the quads of an earlier light.
    out = LightGlowGeometry{};
    if (!enabled || light.glow == 0 || (!WeatherHasPools(weather) && light.allWeathers == 0))
        return 0;
    const LightFrame m = MakeLightFrame(angles[0], angles[1], angles[2]);
    const double height = double(light.height);
    // The height runs along the light's own tilted y axis, not straight up, so the centre swings
    // sideways when the light leans.
    const auto lift = Apply(m, {0.0, height, 0.0});
    out.centre = {position[0] + lift[0], position[1] + lift[1], position[2] + lift[2]};
    out.depth = (out.centre[0] - eye[0]) * view[0] + (out.centre[1] - eye[1]) * view[1] +
                (out.centre[2] - eye[2]) * view[2];

    const double v = std::clamp(visibility, 10.0, 120.0);
    // Falls linearly with depth over 32 times the visibility, down to 0.2: at visibility 60 the
    // span is 1920, so depth 960 gives 0.5.
    const double fade = std::max(0.2, 1.0 - double(Trunc(out.depth * 256.0)) / (v * 8192.0));

    int fog = 0;
    double factor = 0.0;
    if (weather == kWeatherFoggy || weather == kWeatherDenseFog || weather == kWeatherSnow) {
        const double fv = std::clamp(visibility, 10.0, 150.0);
        // In the two fog weathers the visibility cancels out, giving a reach of about 320 or 128
        // world units. In snow the reach does follow it: 0.85 * 100 * 32 = 2720.
        factor = weather == kWeatherFoggy ? 10.0 / fv : weather == kWeatherDenseFog ? 4.0 / fv : 0.85;
        const int64_t range = Trunc(fv * factor * 32.0 * 256.0);
        std::array<int64_t, 3> d{};
        for (int i = 0; i < 3; ++i)
            d[std::size_t(i)] = Trunc((out.centre[std::size_t(i)] - eye[std::size_t(i)]) * -256.0) / 256;
        // The offsets were cut to whole units; the factor 256 brings the distance back to the
        // scale of range.
        const double distance = std::sqrt(double(d[0]) * double(d[0]) + double(d[1]) * double(d[1]) +
                                          double(d[2]) * double(d[2])) *
                                256.0;
        // Beyond the reach the glow is fully fogged and its brightness becomes 0. Testing range
        // first protects the division below. Half the reach gives about 32767.
        if (range <= 0 || distance > double(range))
            fog = 65535;
        else
            fog = int(distance * 65535.0 / double(range));
    }
    out.fog = fog;
    out.brightness = float(fade * double(65535 - fog) / 65535.0);

    auto colourByte = [](float c) {
        // Rounds to the nearest step and limits the result, so 0.5 gives 128 and anything above 1
        // gives 255.
        return uint8_t(std::clamp(Trunc(double(c) * 255.0 + 0.5), int64_t(0), int64_t(255)));
    };
    out.colour = {colourByte(light.red), colourByte(light.green), colourByte(light.blue)};
    out.visible = true;

    // With the eye in the light's frame, its z over its distance from the glow centre is the
    // cosine of the viewing angle. It is 1 when looking straight into the light.
    const auto e = ApplyTransposed(m, {eye[0] - position[0], eye[1] - position[1], eye[2] - position[2]});
    const std::array<double, 3> rel{e[0], e[1] - height, e[2]};
    const double length = std::sqrt(rel[0] * rel[0] + rel[1] * rel[1] + rel[2] * rel[2]);
    out.facing = length > 0.0 ? float(e[2] / length) : 0.0f;

    // No sprite is built from the side or from behind. The cone below does not depend on this.
    if (out.facing > 0.0f) {
        // Scales to a byte range: facing and brightness of 1 give 255, a product of 0.5 gives 127.
        const float alpha = float((Trunc(double(out.facing) * double(out.brightness) * 65535.0) >> 8) & 255);
        const float g = float(double(Trunc(double(light.glowRadius) * 256.0)) / 256.0);
        const float h = float(height);
        const std::array<std::array<float, 3>, 4> corners{
            {{g, h + g, 0}, {-g, h + g, 0}, {-g, h - g, 0}, {g, h - g, 0}}};
        // Inset by 8/256 on each side, so the quad does not sample the texture's border.
        const float st[4][2] = {{8, 8}, {248, 8}, {248, 248}, {8, 248}};
        for (int i = 0; i < 4; ++i)
            out.spriteQuad[std::size_t(i)] =
                Corner(m, position, corners[std::size_t(i)], st[i][0] / 256.0f, st[i][1] / 256.0f, alpha);
        out.sprite = true;
    }

    const bool coneDrawn =
        light.glow > 1 && light.coneLength > 0.0f && (light.coneBase > 0.0f || light.coneRim > 0.0f);
    if (coneDrawn) {
        // The texture coordinate t3 below divides by the rim, so this case sets a flag and builds
        // no cone.
        if (light.coneRim == 0.0f && light.coneBase > 0.0f) {
            out.rimZero = true;
        } else {
            std::array<std::array<float, 3>, 6> nearRing{}, farRing{};
            // Both rings start at half a turn and go round in steps of 60 degrees. The base is
            // used as a diameter, hence the 0.5, while the rim is used as a radius.
            for (int k = 0; k < 6; ++k) {
                const double angle = std::numbers::pi + double(k) * std::numbers::pi / 3.0;
                const double c = std::cos(angle), s = std::sin(angle);
                nearRing[std::size_t(k)] = {Fixed256(c * double(light.coneBase) * 0.5),
                                            Fixed256(s * double(light.coneBase) * 0.5) + float(height), 0.0f};
                farRing[std::size_t(k)] = {Fixed256(c * double(light.coneRim)),
                                           Fixed256(s * double(light.coneRim)) + float(height),
                                           Fixed256(double(light.coneLength))};
            }
            // Keeps the cone faint: brightness 1 gives 5898 >> 8 = 23 out of 255.
            out.coneAlpha = float(Trunc(double(out.brightness) * 0.09 * 65535.0) >> 8);
            // Mixes the positions of light and eye into two pseudo-random numbers within 0..1, so
            // the cone's texture shifts as the eye moves. The mask keeps the result in range for
            // negative sums too.
            const double sum = position[0] + position[1] + position[2] + rel[0] + rel[1] + rel[2];
            const double r1 = double(Trunc(sum * 493.0) & 0xFFFF) / 65535.0;
            const double r2 = double(Trunc(sum * 581.0) & 0xFFFF) / 65535.0;
            out.textureOffsets = {float(r1), float(r2)};
            const int64_t t1 = Trunc((r1 * 120.0 + 68.0) * 65536.0);
            const int64_t t2 = Trunc(double(t1) - r2 * 64.0 * 65536.0);
            const int64_t t3 =
                Trunc(double(light.coneBase) * 64.0 * 0.5 / double(light.coneRim) * 65536.0 + double(t1));
            // The t values are 1/256ths of the texture with a 16-bit fraction, and this divides
            // both out. With r1 = 0.5, t1 is 60 + 68 = 128, which becomes 0.5.
            const double scale = 65536.0 * 256.0;
            const float ts[4] = {float(double(t1) / scale), float(double(t2) / scale),
                                 float(double(t2 + 64 * 65536) / scale), float(double(t3) / scale)};
            const float ss[4] = {4.0f / 256.0f, 252.0f / 256.0f, 252.0f / 256.0f, 4.0f / 256.0f};
            // Same corner order as ss, ts and the quads below: near, far, far, near. Zero at the
            // far ring makes the cone fade out along its length.
            const float alphas[4] = {out.coneAlpha, 0.0f, 0.0f, out.coneAlpha};
            for (int k = 0; k < 6; ++k) {
                // Each side joins its own ring point to the one before; side 0 takes point 5,
                // which closes the ring.
                const int prev = k == 0 ? 5 : k - 1;
                const std::array<std::array<float, 3>, 4> corners{
                    nearRing[std::size_t(k)], farRing[std::size_t(k)], farRing[std::size_t(prev)],
                    nearRing[std::size_t(prev)]};
                for (int i = 0; i < 4; ++i)
                    out.coneQuads[std::size_t(k)][std::size_t(i)] =
                        Corner(m, position, corners[std::size_t(i)], ss[i], ts[i], alphas[i]);
            }
            out.cone = true;
        }
    }
    // Can be 0 with out.visible already true, for instance when seen from behind without a cone.
    return (out.sprite || out.cone) ? 1 : 0;
}

std::vector<std::vector<ClipVertex>> ClipGlowQuad(const GlowQuad& quad, const LightGlowRecord& light,
                                                  const std::array<double, 16>& c)
{
    std::array<ClipVertex, 4> corners{};
    for (std::size_t i = 0; i < 4; ++i) {
        // World positions are taken relative to the light's position in feet and added to its
        // renderer position, at 128 units per foot in plan and 96 upwards.
        const GlowVertex& v = quad[i];
        // The renderer's axes: across, along the ground (world z), up.
        const double rx = (v.world[0] - light.positionFeet[0]) * 128.0 + double(light.position[0]);
        const double ry = (v.world[2] - light.positionFeet[2]) * 128.0 + double(light.position[1]);
        const double rz = (v.world[1] - light.positionFeet[1]) * 96.0 + double(light.position[2]);
        ClipVertex& out = corners[i];
        // The matrix is stored by columns, with the translation in the last four entries.
        for (int row = 0; row < 4; ++row)
            out.position[std::size_t(row)] = c[std::size_t(row)] * rx + c[std::size_t(4 + row)] * ry +
                                             c[std::size_t(8 + row)] * rz + c[std::size_t(12 + row)];
        out.s = v.s;
        out.t = v.t;
        out.alpha = v.alpha;
    }
    // The near plane of OpenGL clip space, z >= -w. Clipping happens before the division by w,
    // which would misplace points behind the eye.
    auto inside = [](const ClipVertex& v) { return v.position[2] + v.position[3] >= 0.0; };
    auto cut = [](const ClipVertex& a, const ClipVertex& b) {
        const double da = a.position[2] + a.position[3], db = b.position[2] + b.position[3];
        // Called just for an edge whose ends lie on different sides, so the difference cannot be
        // 0. With da = 3 and db = -1 the cut lies at 0.75.
        const double f = da / (da - db);
        ClipVertex r;
        for (std::size_t i = 0; i < 4; ++i)
            r.position[i] = a.position[i] + (b.position[i] - a.position[i]) * f;
        r.s = float(a.s + (b.s - a.s) * f);
        r.t = float(a.t + (b.t - a.t) * f);
        r.alpha = float(a.alpha + (b.alpha - a.alpha) * f);
        return r;
    };
    std::vector<std::vector<ClipVertex>> polygons;
    // The two triangles share the diagonal from corner 0 to 2 and are clipped separately, so the
    // result holds up to two polygons.
    const int triangles[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (const auto& tri : triangles) {
        std::vector<ClipVertex> polygon;
        for (int i = 0; i < 3; ++i) {
            const ClipVertex& a = corners[std::size_t(tri[i])];
            const ClipVertex& b = corners[std::size_t(tri[(i + 1) % 3])];
            // Walking the edges in order keeps the winding: an inside start point is kept and a
            // crossing is added after it. One corner cut off turns a triangle into four points; a
            // triangle wholly outside leaves none and is dropped.
            if (inside(a))
                polygon.push_back(a);
            if (inside(a) != inside(b))
                polygon.push_back(cut(a, b));
        }
        if (polygon.size() >= 3)
            polygons.push_back(std::move(polygon));
    }
    return polygons;
}
