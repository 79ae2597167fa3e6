/*
 * Checks the sunlight calculations of a track against hand-worked numbers, from one surface normal
 * up to the shade bytes stored in the terrain. Heights become normals, a normal with the sun
 * vector and the ambient light becomes a shade, and the shade map repeats this over a square grid.
 * Further tests cover setting and recognising a sun, its directions and the shadow of a cube. A
 * sun vector is the way the light travels, so a negative y means a sun above the horizon.
 */
#include "track/SunMaths.h"

#include "track/TrackPOD.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Level ground: the normal points straight up, with 65535 standing for a length of 1.
constexpr Normal16 kFlat{0, 65535, 0};

TEST(SunMathsTest, ShadeOfTheGameReadsFullSunAndAmbient)
{
    struct Case
    {
        SunVector sun;
        int32_t ambient;
        int value;
        int byte;
    };
    // The two results move together: each byte here equals (value - 256) / 16 with the fraction
    // dropped. Full sun gives (4351 - 256) / 16 = 255, half ambient gives (2304 - 256) / 16 = 128.
    const Case cases[] = {
        {{0, -65536, 0}, 0, 4351, 255},      // straight down on flat ground
        {{0, 65536, 0}, 0x8000, 2304, 128},  // below the horizon: ambient alone
        {{0, 65536, 0}, 0, 256, 0},          // no light at all
        {{0, -65536, 0}, 0x8000, 4351, 255}, // ambient adds only to what the sun leaves
        {{0, 65536, 0}, -5, 256, 0},         // ambient clamped at 0
        {{0, 65536, 0}, 0x20000, 4351, 255}, // ambient clamped at 0xFFFF
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShadeValue(c.sun, c.ambient, kFlat), c.value) << c.sun.y << " " << c.ambient;
        EXPECT_EQ(ShadeByte(c.sun, c.ambient, kFlat), c.byte) << c.sun.y << " " << c.ambient;
    }
}

TEST(SunMathsTest, NormalsTruncateStepByStepAndWrap)
{
    constexpr int n = 8;
    std::vector<int32_t> heights(n * n, 0);
    EXPECT_EQ(CellNormalFromHeights(heights, 3, 3, n), kFlat);

    // (1000 / 2) * -4 / 256 = -7.8 truncates to -7, not -8.
    heights[3 * n + 4] = 1000;
    // Point (4, 3) is the right neighbour of (3, 3), so higher ground there tilts the normal
    // toward -x.
    EXPECT_EQ(CellNormalFromHeights(heights, 3, 3, n), NormalizeVector16(-7, 32, 0));
    // The grid wraps: point 0's left neighbour is point n - 1.
    std::fill(heights.begin(), heights.end(), 0);
    heights[0 * n + (n - 1)] = 1000;
    EXPECT_EQ(CellNormalFromHeights(heights, 0, 0, n), NormalizeVector16(7, 32, 0));
    heights[(n - 1) * n + 0] = 1000;
    // The height set at point n - 1 is still raised, so x keeps its 7 while the wrapped neighbour
    // in z adds a second 7.
    EXPECT_EQ(CellNormalFromHeights(heights, 0, 0, n), NormalizeVector16(7, 32, 7));

    // A zero vector has no direction and gives a zero normal. The 3-4-5 triangle below gives 65535
    // * 3 / 5 = 39321 and 65535 * 4 / 5 = 52428.
    EXPECT_EQ(NormalizeVector16(0, 0, 0), Normal16{});
    EXPECT_EQ(NormalizeVector16(3, 0, 4), (Normal16{39321, 0, 52428}));
    // Too few heights for the grid: no read past the end.
    EXPECT_EQ(CellNormalFromHeights(std::span<const int32_t>(heights).first(10), 1, 1, n), Normal16{});
}

TEST(SunMathsTest, FlatTerrainShadesAlikeAndSunFacingSlopeIsBrighter)
{
    constexpr int n = 16;
    const SunVector east = SunPresets()[1].sun; // sun at +x, light travelling toward -x
    std::vector<uint8_t> shades(n * n);

    std::vector<int32_t> flat(n * n, 12800);
    ComputeShadeMap(flat, east, 0, shades, n);
    // Because the grid wraps, level ground has no special border, so edge points must also match
    // the shade of the flat normal.
    const uint8_t expected = static_cast<uint8_t>(ShadeByte(east, 0, kFlat));
    EXPECT_TRUE(std::all_of(shades.begin(), shades.end(), [&](uint8_t s) { return s == expected; }));

    std::vector<int32_t> risingEast(n * n), fallingEast(n * n);
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            risingEast[z * n + x] = x * 1024;
            fallingEast[z * n + x] = (n - x) * 1024;
        }
    std::vector<uint8_t> away(n * n), toward(n * n);
    ComputeShadeMap(risingEast, east, 0, away, n);
    ComputeShadeMap(fallingEast, east, 0, toward, n);
    // Point (7, 5) lies well inside the grid, away from the jump between the last and first
    // columns where a wrapped ramp breaks. Ground falling toward +x faces this sun.
    EXPECT_GT(toward[5 * n + 7], expected);
    EXPECT_LT(away[5 * n + 7], expected);
}

TEST(SunMathsTest, PadPointsAndAzimuthKeepTheSunOnItsCircle)
{
    struct PadCase
    {
        double x, z, r;
        SunVector sun;
    };
    // Inside the circle, y takes up the remaining length: 100 * 100 - 30 * 30 - 40 * 40 = 7500.
    // Outside it, (300, 400) has length 500 and is scaled by 100 / 500, which leaves the sun on
    // the horizon. With floor(x + 0.5), -0.5 becomes 0 and not -1.
    const PadCase pads[] = {
        {300, 400, 100, {60, 0, 80}}, // outside: moved onto the circle
        {0, 0, 100, {0, -100, 0}},
        {30, 40, 100, {30, -87, 40}}, // sqrt(7500) = 86.6
        {-0.5, 0.4, 10, {0, -10, 0}}, // floor(x + 0.5) rounding
    };
    for (const PadCase& c : pads)
        EXPECT_EQ(SunFromPadPoint(c.x, c.z, c.r), c.sun) << c.x << "," << c.z;

    struct AzimuthCase
    {
        SunVector sun;
        double height, length;
        SunVector result;
    };
    // The horizontal part keeps its direction and fills what the height leaves of the length. In
    // the last case sqrt(100 * 100 - 60 * 60) = 80, so (-30, 40) of length 50 becomes (-48, 64).
    // With no horizontal part there is nothing to stretch, and the result stays shorter than the
    // length asked for.
    const AzimuthCase azimuths[] = {
        {{100, -50, 0}, -200, 100, {0, -100, 0}}, // height clamped to -length
        {{100, -50, 0}, 10, 100, {100, 0, 0}},    // height clamped to 0
        {{0, -50, 0}, -60, 100, {0, -60, 0}},     // no horizontal part
        {{-30, -10, 40}, -60, 100, {-48, -60, 64}},
    };
    for (const AzimuthCase& c : azimuths)
        EXPECT_EQ(SunFromAzimuthHeight(c.sun, c.height, c.length), c.result) << c.height;
}

TEST(SunMathsTest, PresetsDefaultAndStrength)
{
    const auto& presets = SunPresets();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(FindSunPreset(presets[i].sun), i) << presets[i].button;
        // Strength is the vector's length in percent of 65536: 64000 / 65536 = 97.66 for the last
        // preset.
        EXPECT_NEAR(SunStrengthPercent(presets[i].sun), i == 4 ? 97.66 : 99.98, 0.005) << presets[i].button;
    }
    EXPECT_EQ(FindSunPreset({0, -64000, 0}), 4);
    // Presets match exactly; one unit in z is enough to find none.
    EXPECT_EQ(FindSunPreset({0, -64000, 1}), -1);
    EXPECT_STREQ(presets[1].button, "E");

    EXPECT_TRUE(IsDefaultSun({-46333, -46333, 0}, 0x8000));
    EXPECT_FALSE(IsDefaultSun({-46333, -46333, 0}, 0x8001));
    EXPECT_FALSE(IsDefaultSun({46333, -46333, 0}, 0x8000));
    // A newly made TrackLighting must count as the default, so its initial values and IsDefaultSun
    // have to change together.
    const TrackLighting lighting;
    EXPECT_TRUE(IsDefaultSun(lighting.sun, lighting.ambient));
}

TEST(SunMathsTest, DirectionsAndElevation)
{
    EXPECT_EQ(SunToRenderVector({1, 2, 3}), (std::array<int32_t, 3>{128, 384, 192}));
    EXPECT_NEAR(SunElevationDegrees({-46333, -46333, 0}), 45.0, 1e-9);
    EXPECT_NEAR(SunElevationDegrees({0, -64000, 0}), 90.0, 1e-9);
    EXPECT_NEAR(SunElevationDegrees({100, 100, 0}), -45.0, 1e-9);
    EXPECT_EQ(SunElevationDegrees({0, 0, 0}), 0.0);

    Vector3d d;
    // The result is a unit vector pointing back to the sun, hence the flipped signs. Light
    // travelling upward and the zero vector both return false.
    ASSERT_TRUE(SunDirection({3, -4, 0}, d));
    EXPECT_NEAR(d.x, -0.6, 1e-12);
    EXPECT_NEAR(d.y, 0.8, 1e-12);
    EXPECT_FALSE(SunDirection({3, 4, 0}, d));
    EXPECT_FALSE(SunDirection({0, 0, 0}, d));

    ASSERT_TRUE(SunShadingDirection({0, 8, 3}, d)); // (0, -4, -3) / 5, up or not
    EXPECT_NEAR(d.y, -0.8, 1e-12);
    EXPECT_NEAR(d.z, -0.6, 1e-12);
    EXPECT_FALSE(SunShadingDirectionIfUp({0, 8, 3}, d));
    EXPECT_TRUE(SunShadingDirectionIfUp({0, -8, 3}, d));
    EXPECT_FALSE(SunShadingDirection({0, 0, 0}, d));
}

std::vector<std::pair<double, double>> Outline(const SunVector& sun)
{
    // A cube has eight corners, so a hull of them fits; entries from count onward are not used.
    std::array<Point2d, 8> points{};
    const int count = CubeShadowOutline(sun, points);
    std::vector<std::pair<double, double>> result;
    for (int i = 0; i < count; ++i)
        result.emplace_back(points[i].x, points[i].y);
    return result;
}

TEST(SunMathsTest, CubeShadowOutlineIsTheConvexHullInChainOrder)
{
    using P = std::vector<std::pair<double, double>>;
    // The outline starts at the smallest x, then y, and runs counter-clockwise with x to the right
    // and y up.
    EXPECT_EQ(Outline({0, -64000, 0}), (P{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    EXPECT_EQ(Outline({100, 0, 0}), P{});
    EXPECT_EQ(Outline({0, 100, 0}), P{});
    // Light at 45 degrees along x: the top face lands one unit on; the middle points are collinear.
    EXPECT_EQ(Outline({1000, -1000, 0}), (P{{0, 0}, {2, 0}, {2, 1}, {0, 1}}));
    // Diagonal light: a hexagon.
    EXPECT_EQ(Outline({1000, -1000, 1000}), (P{{0, 0}, {1, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 1}}));
}

TEST(SunMathsTest, TrackLightingWritesShadeAndClearsCellRecords)
{
    CTrackPOD track;
    const int cells = track.terrain.GetCells();
    const std::size_t count = std::size_t(cells) * cells;
    uint8_t* records = track.terrain.GetCellRecords();
    // Junk in the records shows later that the bytes after the shade are really cleared and were
    // not zero already.
    std::fill(records, records + count * CTerrainGrid::kCellRecordSize, uint8_t{0xAA});
    // A ridge along z at x = 10 so that shades differ across the map.
    uint8_t* heights = track.terrain.GetHeights8();
    for (int z = 0; z < cells; ++z)
        heights[z * cells + 10] = 140;
    // The heights were written through the raw pointer, so the grid has to be told.
    track.terrain.MarkHeightsChanged();

    const SunVector sun{-46333, -46333, 0};
    std::vector<int32_t> halves(count);
    for (std::size_t i = 0; i < count; ++i)
        halves[i] = heights[i] * 128; // 2-ft steps in 1/64 ft
    std::vector<uint8_t> expected(count);
    ComputeShadeMap(halves, sun, 0x4000, expected, cells);
    // Guards the test itself: if both sides of the ridge had the same shade, the comparisons below
    // would prove little.
    EXPECT_NE(expected[9], expected[11]);

    std::vector<uint8_t> shades(count, 0x55);
    track.ComputeShadeMap(sun, 0x4000, shades);
    EXPECT_EQ(shades, expected);

    track.SetLighting(sun, 0x4000);
    EXPECT_EQ(track.lighting.sun, sun);
    EXPECT_EQ(track.lighting.ambient, 0x4000);
    for (std::size_t i = 0; i < count; ++i) {
        const uint8_t* record = records + i * CTerrainGrid::kCellRecordSize;
        ASSERT_EQ(record[0], expected[i]) << i;
        for (int b = 1; b < CTerrainGrid::kCellRecordSize; ++b)
            ASSERT_EQ(record[b], 0) << i << " byte " << b;
    }
}

} // namespace
