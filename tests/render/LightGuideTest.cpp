/*
 * Checks the lines and notes that make up the guide for a light: ground ring, post, aim line,
 * dashed core ring and height-extent marks. The fixture supplies a flat track, a light and a
 * setup; the tests change these and build a fresh guide from them. Lines are checked by index, so
 * their order is part of the contract: ring, post, then the optional parts. Ground heights come
 * from the terrain or from a ground box, depending on how high the lamp is.
 */
#include "render/LightGuide.h"

#include "atmosphere/LightParams.h"
#include "atmosphere/WeatherMask.h"
#include "render/DrawList.h"
#include "track/GroundBox.h"
#include "track/TrackObject.h"
#include "track/TrackPOD.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Used for both camera axes and for the light's cell, which keeps expected grid coordinates small.
constexpr int kCamera = 100;
constexpr int32_t kGround = 10 * 192; // 8-bit height 10 in vertical units

// A flat classic track at height 10 with a light in the middle of cell (100, 100).
class LightGuideTest : public ::testing::Test
{
protected:
    // Puts the light at position 6,432 on both axes, 32 units into its 64-unit cell. The lamp
    // height of 8 ft is 768 vertical units, the offset the tests add to the object's own height.
    // Tests override single fields after this.
    void SetUp() override
    {
        ASSERT_EQ(track.terrain.GetMode(), kTerrainTraditional8);
        const int cells = track.GetWorldCells();
        std::fill_n(track.terrain.GetHeights8(), std::size_t(cells) * std::size_t(cells), uint8_t(10));
        object.type = kObjectLight;
        object.x = 64 * kCamera + 32;
        object.z = 64 * kCamera + 32;
        object.y = 10;
        light.radius = 64.0f;
        light.height = 8.0f;
        light.aimOffset = 0.0f;
        light.brightness = 1.0f;
        setup.weatherMask = 0x1FF;
        setup.ambient = 0;
        setup.coarseGrid = 0;
        setup.previewWeather = kWeatherNight;
        setup.cameraCellX = kCamera;
        setup.cameraCellY = kCamera;
    }
    // Takes the grid point anew on every call, so a test may move the object between two builds.
    LightGuide Build() { return BuildLightGuide(track, object, light, Point(), setup); }
    std::array<int32_t, 3> Point() const { return ObjectGridPoint(object, kCamera, kCamera); }
    // Turns an absolute position into a camera-relative grid coordinate. It serves for z as well,
    // because the camera has the same cell number on both axes.
    int32_t GridX(int32_t x) const { return (x - kCamera * 64) * 64; }

    CTrackPOD track;
    TrackObject object;
    LightParams light;
    LightGuideSetup setup;
};

// Keeps just the strings in their order; colours are checked separately where they matter.
std::vector<std::string> Texts(const LightGuide& guide)
{
    std::vector<std::string> texts;
    for (const auto& t : guide.texts)
        texts.push_back(t.text);
    return texts;
}

} // namespace

TEST_F(LightGuideTest, RingLiesOnTheGroundAroundTheLampWithThePost)
{
    const LightGuide guide = Build();
    ASSERT_EQ(guide.lines.size(), 73u) << "72 ring segments and the post";
    const std::array<int32_t, 3> p = Point();
    // The lamp height: 8 ft at 96 units a foot above the object.
    const int32_t L = p[2] + 768;
    for (int k = 0; k < 72; ++k) {
        const LightGuideLine& line = guide.lines[std::size_t(k)];
        EXPECT_EQ(line.colour, kGuideCyan);
        EXPECT_EQ(line.from[2], kGround) << k;
        EXPECT_EQ(line.to[2], kGround) << k;
        // Consecutive segments must share their end points exactly, or gaps would show in the
        // ring.
        if (k > 0) {
            EXPECT_EQ(line.from, guide.lines[std::size_t(k - 1)].to);
        }
        // Every ring point lies 128 position units (64 ft) from the light.
        const double dx = (line.from[0] - GridX(object.x)) / 64.0, dz = (line.from[1] - GridX(object.z)) / 64.0;
        EXPECT_NEAR(std::hypot(dx, dz), 128.0, 1.5) << k;
    }
    // The ring starts on the +x side, at the full radius of 128 position units.
    EXPECT_EQ(guide.lines[0].from, (std::array<int32_t, 3>{GridX(object.x + 128), GridX(object.z), kGround}));
    EXPECT_EQ(guide.lines[71].to, guide.lines[0].from) << "the ring closes";
    EXPECT_EQ(guide.lines[72].from, (std::array<int32_t, 3>{p[0], p[1], kGround}));
    EXPECT_EQ(guide.lines[72].to, (std::array<int32_t, 3>{p[0], p[1], L}));
    EXPECT_EQ(guide.lamp, (std::array<int32_t, 3>{p[0], p[1], L}));
    EXPECT_TRUE(guide.texts.empty());

    // Bits 0, 1 and 5. The ring is still drawn but in the dark colour, and a status note gives the
    // reason.
    setup.weatherMask = 0x023; // no weather with pools
    const LightGuide dark = Build();
    EXPECT_EQ(dark.lines[0].colour, kGuideDarkCyan);
    EXPECT_EQ(Texts(dark), std::vector<std::string>{"No pools: track weather has no fog/rain/dusk/night."});
    EXPECT_EQ(dark.texts[0].colour, kGuideStatus);
}

TEST_F(LightGuideTest, SmallRadiiDrawNoRing)
{
    light.radius = 1.0f; // ring radius 2 position units: below 4
    EXPECT_EQ(Build().lines.size(), 1u);
    // Below 1 ft the note replaces the core and extent marks, even though they are switched on.
    light.radius = 0.4f;
    setup.showCoreAndExtent = true;
    const LightGuide guide = Build();
    ASSERT_EQ(guide.lines.size(), 1u) << "the post alone";
    EXPECT_EQ(Texts(guide), std::vector<std::string>{"Radius under 1: no pool (older games divide by zero)."});
}

TEST_F(LightGuideTest, AimLineRunsToThePoolCentre)
{
    light.aimOffset = 10.0f; // 20 position units along the facing (psi 0: +z)
    light.radius = 1.0f;
    const LightGuide guide = Build();
    ASSERT_EQ(guide.lines.size(), 2u);
    const std::array<int32_t, 3> p = Point();
    EXPECT_EQ(guide.lines[1].from, (std::array<int32_t, 3>{p[0], p[1], kGround}));
    EXPECT_EQ(guide.lines[1].to, (std::array<int32_t, 3>{GridX(object.x), GridX(object.z + 20), kGround}));
    light.aimOffset = 99999.0f; // held to 4,095 ft
    // A quarter turn points the light along +x, so the limit of 4,095 ft shows up as 8,190
    // position units in x.
    object.psi = float(M_PI / 2);
    const LightGuide far = Build();
    EXPECT_EQ(far.lines[1].to[0], GridX(object.x + 8190));
}

TEST_F(LightGuideTest, CoreRingExtentMarksAndNotes)
{
    setup.showCoreAndExtent = true;
    const LightGuide guide = Build();
    // 72 ring + post + 36 dashed core segments + 2 x (line, four dashes, two ticks).
    ASSERT_EQ(guide.lines.size(), 72u + 1u + 36u + 14u);
    const std::array<int32_t, 3> p = Point();
    const int32_t L = p[2] + 768;
    // Night: level 1280, core = 64 x (1 - 2816 / 4095.9375), about 20 ft: radius 40 position units.
    const LightGuideLine& firstCore = guide.lines[73];
    EXPECT_EQ(firstCore.colour, kGuideOrange);
    const double coreFt = 64.0 * (1.0 - 2816.0 / 4095.9375);
    // The first dash starts one 5-degree step past the +x axis, hence the cosine of 2 * pi / 72.
    // The 36 dashes take up half of the 72 steps.
    EXPECT_NEAR((firstCore.from[0] - GridX(object.x)) / 64.0, 2 * coreFt * std::cos(2 * M_PI / 72), 1.0);
    // The extent: 8 ft above ground is 2 steps, E = max(64, 16) = 64, full 48 ft.
    const LightGuideLine& up = guide.lines[109];
    EXPECT_EQ(up.from, (std::array<int32_t, 3>{p[0], p[1], L}));
    EXPECT_EQ(up.to, (std::array<int32_t, 3>{p[0], p[1], L + 48 * 96}));
    EXPECT_EQ(guide.lines[110].from[2], L + 48 * 96);
    // The fading stretch runs from 48 to 64 ft, and its first dash covers 2 ft of it.
    EXPECT_EQ(guide.lines[110].to[2], L + int32_t((48 + 2.0) * 96));
    const LightGuideLine& fullTick = guide.lines[114];
    EXPECT_EQ(fullTick.from, (std::array<int32_t, 3>{p[0] - 384, p[1], L + 48 * 96}));
    EXPECT_EQ(fullTick.to, (std::array<int32_t, 3>{p[0] + 384, p[1], L + 48 * 96}));
    const LightGuideLine& goneTick = guide.lines[115];
    // The mark at the end of the fade is twice as wide as the one at full strength, 768 units to
    // either side against 384.
    EXPECT_EQ(goneTick.from, (std::array<int32_t, 3>{p[0] - 768, p[1], L + 64 * 96}));
    // The downward set repeats the upward one with the heights mirrored about the lamp.
    EXPECT_EQ(guide.lines[116].to, (std::array<int32_t, 3>{p[0], p[1], L - 48 * 96}));
    EXPECT_EQ(guide.lines[122].from, (std::array<int32_t, 3>{p[0] - 768, p[1], L - 64 * 96}));
    EXPECT_EQ(Texts(guide), (std::vector<std::string>{"Night: core 20.0 ft",
                                                      "Full +/-48 ft from the lamp, gone at +/-64 ft"}));
    EXPECT_EQ(guide.texts[1].colour, kGuideOrange);
}

TEST_F(LightGuideTest, NotesForWeathersOutsideTheMaskAndWithoutPools)
{
    setup.showCoreAndExtent = true;
    // The previewed weather is left out of this mask on purpose: its core is still worked out and
    // the note adds that the track does not use it.
    setup.weatherMask = 0x01C; // Foggy, Dense fog, Rain
    setup.ambient = 0;
    setup.coarseGrid = 1;
    setup.previewWeather = kWeatherPitchBlack;
    light.radius = 6.0f; // core 6 x 0.0625: 0.4 ft, too small for a ring of its own
    const LightGuide guide = Build();
    // The extent marks stay although the core ring is dropped: 72 + 1 + 14 = 87 lines.
    EXPECT_EQ(guide.lines.size(), 72u + 1u + 14u) << "no core ring";
    // 8 ft above the ground: E = max(6, 16) = 16, full 12.
    EXPECT_EQ(Texts(guide),
              (std::vector<std::string>{"Under 32 ft: can vanish between ground vertices.",
                                        "Pitch black: core 0.4 ft (not in this track's weather mask)",
                                        "Full +/-12 ft from the lamp, gone at +/-16 ft"}));
    EXPECT_EQ(guide.texts[0].colour, kGuideStatus);
}

TEST_F(LightGuideTest, NoPoolWeathersAndNoHeadroom)
{
    setup.showCoreAndExtent = true;
    setup.previewWeather = kWeatherClear;
    EXPECT_EQ(Texts(Build()), std::vector<std::string>{"No pools in Clear"});
    // A weather without pools adds neither core nor extent marks, which leaves the ring and the
    // post.
    EXPECT_EQ(Build().lines.size(), 73u);
    setup.previewWeather = kWeatherRain;
    // 0x1FF without bit 4. Together with the highest ambient value this shows that both remarks
    // are joined in one note.
    setup.weatherMask = 0x1EF; // without Rain
    setup.ambient = 65535;
    EXPECT_EQ(Texts(Build()), std::vector<std::string>{"Rain: no headroom, no pool (not in this track's weather mask)"});
}

TEST_F(LightGuideTest, GroundBoxUnderTheLampCarriesTheRingAndThePost)
{
    ASSERT_TRUE(track.SetWorldSize(true, 256, false));
    ASSERT_TRUE(track.IsVersion6Track());
    // The bare ground under the lamp, kept as the expected height for when the box does not count.
    const int32_t terrain = TerrainViewHeightAt(track.terrain, object.x, object.z);
    auto box = std::make_unique<GroundBox>();
    box->cellX = kCamera;
    box->cellZ = kCamera;
    box->lowHeight = 128 * 4;   // 4 ft: 384 vertical units
    box->highHeight = 128 * 20; // 20 ft: 1,920
    // std::move passes ownership on, so the test must not use box after this line.
    ASSERT_TRUE(track.groundBoxes.Set(5, std::move(box)));
    object.y = 0;
    object.yFraction = 0;
    light.radius = 16.0f; // ring points within 32 position units: cells 99..100
    const std::array<int32_t, 3> p = ObjectGridPoint(object, kCamera, kCamera);
    // The lamp has to be above the underside of the box, or the checks below would test the
    // terrain instead.
    ASSERT_GT(p[2] + 768, 384);
    LightGuide guide = BuildLightGuide(track, object, light, p, setup);
    EXPECT_EQ(guide.lines.back().from[2], 1920) << "the post stands on the box top";
    int onBox = 0, onTerrain = 0;
    for (int k = 0; k < 72; ++k) {
        const auto& q = guide.lines[std::size_t(k)].from;
        // Undoes GridX: dividing by 64 gives position units from the camera cell, and adding 6,400
        // makes them absolute. The shift by 6 then yields the cell.
        const int32_t px = q[0] / 64 + kCamera * 64, pz = q[1] / 64 + kCamera * 64;
        const bool inCell = (px >> 6) == kCamera && (pz >> 6) == kCamera;
        EXPECT_EQ(q[2], inCell ? 1920 : TerrainViewHeightAt(track.terrain, px, pz)) << k;
        (inCell ? onBox : onTerrain)++;
    }
    // Both counts must be above zero, or the loop would have checked just one kind of ground. The
    // first ring point falls at 6,432 + 32 = 6,464, the first unit of cell 101, and so rests on
    // the terrain.
    EXPECT_GT(onBox, 0);
    EXPECT_GT(onTerrain, 0);
    // A lamp below the box's bottom sees the terrain.
    light.height = -20.0f;
    // The lamp is now at -20 * 96 = -1,920, under the box's underside at 384. The old grid point p
    // still holds because the object has not moved.
    guide = BuildLightGuide(track, object, light, p, setup);
    EXPECT_EQ(guide.lines.back().from[2], terrain);
    EXPECT_EQ(LampGroundViewHeight(track, object.x, object.z, 385), 1920);
    // The comparison is strict: a lamp level with the underside gets the terrain, one unit higher
    // gets the box top.
    EXPECT_EQ(LampGroundViewHeight(track, object.x, object.z, 384), terrain);
}

TEST(LightGuide, ClassicGroundBoxLayersAndExactBoxHeights)
{
    CTrackPOD track;
    *track.GroundBoxLowAt(3, 4) = 2;
    *track.GroundBoxHighAt(3, 4) = 7;
    // Positions 202 and 316, which fall in cells 3 and 4, where the box layers were set.
    const int32_t x = 3 * 64 + 10, z = 4 * 64 + 60;
    EXPECT_EQ(LampGroundViewHeight(track, x, z, 2 * 192 + 1), 7 * 192);
    EXPECT_EQ(LampGroundViewHeight(track, x, z, 2 * 192), TerrainViewHeightAt(track.terrain, x, z));
    // Tripling the largest 32-bit height needs 64 bits; the result is 1,610,612,735. No step
    // rounding takes place, so -128, one foot down, gives exactly -96.
    EXPECT_EQ(GroundBoxViewHeight(0x7FFFFFFF), int64_t(0x7FFFFFFF) * 3 / 4);
    EXPECT_EQ(GroundBoxViewHeight(-128), -96);
}
