// The mist-stream fog volumes and the light-glow records of a frame.

#include "atmosphere/MistsAndGlows.h"
#include "render/DrawList.h"
#include "track/TrackObject.h"

#include <gtest/gtest.h>

#include <cmath>

#include <vector>

namespace {

// The axes are a quarter turn off the world's, so the width runs along z and the length along -x.
// Swapped axes or a lost sign therefore show up in the expected outline.
WaterfallMistStream Stream(float x, float z)
{
    WaterfallMistStream s;
    s.x = x;
    s.z = z;
    s.bottom = 10.0f;
    s.width = 20.0f;
    s.length = 8.0f;
    s.height = 12.0f;
    s.axisU = {0.0f, 1.0f};
    s.axisV = {-1.0f, 0.0f};
    s.red = 0.5f;
    s.shape = {100, 6, 20, 5, 0.7f, 1, 0.6f, 25, 2, 1.5f};
    return s;
}

} // namespace

TEST(WaterfallMists, KeptStreamsGoStreamByStreamWithKeys)
{
    WaterfallMistList list;
    WaterfallMistEntry a;
    a.streamCount = 2;
    a.keptMask = 0b1011; // bit 3 set beyond the stream count: ignored
    a.streams[0] = Stream(100, 100);
    a.streams[1] = Stream(120, 100);
    a.streams[3] = Stream(140, 100);
    WaterfallMistEntry b;
    b.streamCount = 3;
    b.keptMask = 0b101; // stream 1 holds no fog slot
    for (int s = 0; s < 3; ++s)
        b.streams[std::size_t(s)] = Stream(200 + 10.0f * float(s), 300);
    list.waterfalls = {a, b};

    std::vector<FogVolume> table(10);
    table[0].key = 1; // a fog object already listed
    // The result is the new total, with the entry already in the table included: 1 + 4 = 5.
    const int n = AppendWaterfallMists(table, 1, 1, list, 256, 0, 0, 0.5, false);
    ASSERT_EQ(n, 5);
    // Keys are 100000 + 4 * waterfall + stream. Stream 0 of both falls comes first, then stream 1
    // of the first and stream 2 of the second, so a short table drops later streams before it
    // drops a whole fall.
    const int keys[] = {1, 100000, 100004, 100001, 100006};
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(table[std::size_t(i)].key, keys[i]) << i;

    // Room for one more only: the first in order fits.
    std::vector<FogVolume> small(2);
    EXPECT_EQ(AppendWaterfallMists(small, 1, 1, list, 256, 0, 0, 0.5, false), 2);
    EXPECT_EQ(small[1].key, 100000);
    // Wire display: none.
    EXPECT_EQ(AppendWaterfallMists(table, 3, 1, list, 256, 0, 0, 0.5, true), 3);
}

TEST(WaterfallMists, RecordsHoldTheStreamInGridUnits)
{
    WaterfallMistList list;
    WaterfallMistEntry e;
    e.streamCount = 1;
    e.keptMask = 1;
    e.streams[0] = Stream(100.0f, 40.0f);
    // The crest is given in sixteenths of a foot, unlike the stream's own x and z in feet.
    e.crestX = 100 * 16;
    e.crestZ = 40 * 16;
    list.waterfalls = {e};
    std::vector<FogVolume> table(1);
    table[0].outline[47] = {9.0f, 9.0f}; // cleared before filling
    ASSERT_EQ(AppendWaterfallMists(table, 0, 0, list, 256, 2, 1, 0.25, false), 1);
    const FogVolume& v = table[0];
    EXPECT_EQ(v.outlineCount, 48);
    // The grid offsets 2 and 1 count cells of 32 ft, and a foot is 128 units: (100 - 64) * 128 =
    // 4608.
    EXPECT_FLOAT_EQ(v.centreX, (100.0f - 64.0f) * 128.0f);
    EXPECT_FLOAT_EQ(v.centreZ, (40.0f - 32.0f) * 128.0f);
    EXPECT_FLOAT_EQ(v.bottom, 960.0f);
    // Heights use 96 units a foot: 960 + 12 * 96 = 2112.
    EXPECT_FLOAT_EQ(v.top, 960.0f + 12.0f * 96.0f);
    EXPECT_FLOAT_EQ(v.verticalScale, 96.0f);
    EXPECT_FLOAT_EQ(v.weatherFactor, 0.25f);
    EXPECT_FLOAT_EQ(v.opacityCap, 0.7f);
    EXPECT_FLOAT_EQ(v.red, 0.5f);
    const std::array<float, 4> axes{0.0f, 128.0f, -128.0f, 0.0f};
    EXPECT_EQ(v.axes, axes);
    // Width, length and height come first, followed by the stream's ten shape values in their own
    // order.
    const std::array<float, 13> shape{20, 8, 12, 100, 6, 20, 5, 0.7f, 1, 0.6f, 25, 2, 1.5f};
    EXPECT_EQ(v.shape, shape);
    // t = 0 lies half the width along u, t = 90 degrees half the length along v.
    EXPECT_NEAR(v.outline[0][0], v.centreX, 1e-2);
    // The 48 points are 7.5 degrees apart, so index 12 is at 90 degrees. Half the width of 20 is
    // 10 ft along z; half the length of 8 is 4 ft towards -x.
    EXPECT_NEAR(v.outline[0][1], v.centreZ + 10.0f * 128.0f, 1e-2);
    EXPECT_NEAR(v.outline[12][0], v.centreX - 4.0f * 128.0f, 1e-2);
    EXPECT_NEAR(v.outline[12][1], v.centreZ, 1e-2);
    // Point 47 is 7.5 degrees before the start, so its x lies on the other side of the centre, by
    // about 67 units. It also proves that the old (9, 9) is gone.
    EXPECT_NEAR(v.outline[47][0], v.centreX + float(std::sin(2 * 3.14159265358979 / 48)) * 512.0f, 1e-1);
}

TEST(WaterfallMists, MistIsDrawnAtTheCopyNearestTheCamera)
{
    // A 256-cell world is 8,192 ft wide: a fall near its far edge seen from
    // near its start shows one world to the left.
    WaterfallMistList list;
    WaterfallMistEntry e;
    e.streamCount = 1;
    e.keptMask = 1;
    e.streams[0] = Stream(8100.0f, 50.0f);
    e.crestX = 8100 * 16;
    // 256 * 512 is one world width in crest units, 8192 * 16, so masking it off brings z back to
    // 50 ft.
    e.crestZ = 50 * 16 + 256 * 512; // masked into the world
    list.waterfalls = {e};
    std::vector<FogVolume> table(1);
    ASSERT_EQ(AppendWaterfallMists(table, 0, 0, list, 256, 2, 0, 1.0, false), 1);
    // 8100 - 8192 is -92 ft, and the camera's two cells take off another 64, so the mist lies left
    // of the origin.
    EXPECT_FLOAT_EQ(table[0].centreX, (8100.0f - 8192.0f - 64.0f) * 128.0f);
    EXPECT_FLOAT_EQ(table[0].centreZ, 50.0f * 128.0f);
}

TEST(LightGlows, RecordCarriesPositionAnglesAndLightBlock)
{
    TrackObject object;
    object.type = kObjectLight;
    object.x = 300;
    object.xFraction = 128;
    object.z = 500;
    object.y = 20;
    object.yFraction = 64;
    object.theta = 0.25f;
    object.phi = 0.5f;
    object.psi = 1.0f;
    LightParams light;
    light.visibleSource = 2;
    light.glowRadius = 7.5f;
    light.coneLength = 90.0f;
    light.allWeathers = 1;
    const LightGlowRecord r = MakeLightGlowRecord(object, light, 4, 6);
    const auto grid = ObjectGridPoint(object, 4, 6);
    EXPECT_FLOAT_EQ(r.position[0], float(grid[0]));
    EXPECT_FLOAT_EQ(r.position[2], float(grid[2]));
    // Horizontal units are half feet with fractions of 1/256: 300.5 / 2 = 150.25. Height units are
    // two feet: 20.25 * 2 = 40.5. The grid offset 4, 6 shifts the position but not these feet.
    EXPECT_DOUBLE_EQ(r.positionFeet[0], 150.25);
    EXPECT_DOUBLE_EQ(r.positionFeet[1], 40.5);
    EXPECT_DOUBLE_EQ(r.positionFeet[2], 250.0);
    EXPECT_DOUBLE_EQ(r.angles[2], 1.0);
    EXPECT_EQ(r.glow, 2);
    EXPECT_FLOAT_EQ(r.glowRadius, 7.5f);
    EXPECT_FLOAT_EQ(r.coneLength, 90.0f);
    EXPECT_EQ(r.allWeathers, 1);
}
