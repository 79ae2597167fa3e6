// The waterfall pass against the recording GL table: the water's opacity,
// which records are drawn, the strips between streams, the stream ends, the
// mists (dashed when the game drops them), the crest and its flow arrows,
// and the copy of a fall nearest the camera on a wrapped world.

#include "gl/OpenGLTerrainRenderer.h"

#include "WorldPassFixture.h"

#include "water/WaterfallDrawList.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using V3 = WorldPassFixture::V3;

struct WaterfallPassFixture : WorldPassFixture
{
    void Draw(const std::vector<WaterfallDrawRecord>& records)
    {
        renderer.DrawWaterfalls(records.data(), int(records.size()));
    }
};

// Vertices come back through the recorder's text: within its six digits.
void ExpectClose(const V3& got, const V3& want, int line)
{
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], want[i], std::abs(want[i]) * 1e-5f + 1e-3f) << "line " << line << " axis " << i;
}

// A crest in feet at 40 ft high, flowing towards +z.
WaterfallDrawRecord Crest(std::initializer_list<std::pair<float, float>> points)
{
    WaterfallDrawRecord r;
    for (const auto& [x, z] : points) {
        const auto i = std::size_t(r.pointCount++);
        r.x[i] = x;
        r.z[i] = z;
        r.y[i] = 40.0f;
        r.flowZ[i] = 1.0f;
    }
    r.opacity = 100;
    return r;
}

WaterfallStream Stream(float x, int points, uint8_t end = kStreamInWater)
{
    WaterfallStream s;
    for (int i = 0; i < points; ++i)
        s.points.push_back({x, 40.0f - float(i) * 0.1f, 264.0f + float(i) * 0.01f});
    s.pointCount = points;
    s.end = end;
    return s;
}

TEST_F(WaterfallPassFixture, TheWatersOpacityFollowsTheWaterfallsSetting)
{
    WaterfallSolution solution;
    solution.streams = {Stream(260, 3), Stream(262, 3)};
    solution.streamCount = 2;
    const struct
    {
        int opacity;
        const char* colour;
    } cases[] = {{0, "color4f 1 1 1 0.05"}, {100, "color4f 1 1 1 0.6"}, {167, "color4f 1 1 1 1"},
                 {250, "color4f 1 1 1 1"}};
    for (const auto& c : cases) {
        rec.calls.clear();
        WaterfallDrawRecord r = Crest({{260, 260}, {262, 260}});
        r.solution = &solution;
        r.opacity = c.opacity;
        Draw({r});
        const int colour = rec.Find(c.colour);
        EXPECT_GE(colour, 0) << c.opacity;
        if (colour < 0)
            continue;
        EXPECT_LT(rec.Find("depthmask 0"), colour);
        EXPECT_EQ(rec.Find("begin 5"), colour + 1) << "the strip follows its colour";
    }
}

TEST_F(WaterfallPassFixture, SetUpAndFinishBracketEveryRecord)
{
    Draw({Crest({{260, 260}, {262, 260}})});
    ASSERT_FALSE(rec.calls.empty());
    EXPECT_EQ(rec.calls[0], "matrixmode " + std::to_string(gl::kProjection));
    EXPECT_GE(rec.Find("pushattrib " + std::to_string(0x0100 | 0x4000 | 0x2000 | 1 | 2 | 4 | 8)), 0);
    for (unsigned cap : {gl::kTexture2D, gl::kLighting, gl::kCullFace, gl::kFog})
        EXPECT_GE(rec.Find("disable " + std::to_string(cap)), 0) << cap;
    EXPECT_GE(rec.Find("enable " + std::to_string(gl::kBlend)), 0);
    EXPECT_GE(rec.Find("blendfunc 770 771"), 0);
    // The state comes back, then the saved model transform.
    EXPECT_GT(rec.Find("popattrib"), rec.Find("begin 0"));
    EXPECT_EQ(rec.calls.back(), "loadmatrix");

    // Nothing without records or a terrain window.
    rec.calls.clear();
    renderer.DrawWaterfalls(nullptr, 1);
    std::vector<WaterfallDrawRecord> one = {Crest({{260, 260}, {262, 260}})};
    renderer.DrawWaterfalls(one.data(), 0);
    renderer.SetTerrainWindow({1, 4, 4, true, false});
    Draw(one);
    EXPECT_TRUE(rec.calls.empty());
}

TEST_F(WaterfallPassFixture, RecordsWithoutOneToEightPointsAreSkippedWhole)
{
    WaterfallDrawRecord none = Crest({});
    WaterfallDrawRecord nine = Crest({{260, 260}, {262, 260}});
    nine.pointCount = 9;
    Draw({none, nine});
    EXPECT_EQ(rec.Count("begin"), 0);
    EXPECT_EQ(rec.Count("loadmatrix"), 2) << "the world transform and the saved one only";
}

TEST_F(WaterfallPassFixture, WithoutTwoStreamsOnlyTheCrestArrowAndMistsShow)
{
    WaterfallSolution one;
    one.streams = {Stream(260, 3)};
    one.streamCount = 1;
    WaterfallDrawRecord r = Crest({{260, 260}, {264, 260}});
    r.solution = &one;
    r.state = kWaterfallDrawError;
    r.mistCount = 1;
    r.mists[0] = {262.0f, 0.0f, 270.0f, 8.0f, 4.0f, 6.0f, 0.0f, 1.0f};
    Draw({r});
    EXPECT_EQ(rec.Count("begin 5"), 0) << "no water";
    EXPECT_EQ(rec.Count("begin 0"), 1) << "crest points only, no stream ends";
    EXPECT_EQ(rec.Count("begin 2"), 2) << "the mist's two loops";
    const int crest = rec.Find("begin 3");
    ASSERT_GE(crest, 0);
    EXPECT_EQ(Primitive(crest).size(), 2u);
    EXPECT_LT(rec.Find("color4f 1 0.15 0.15 1"), crest) << "an error's colour";
    EXPECT_LT(rec.Find("linewidth 3"), crest);
    EXPECT_LT(rec.Find("pointsize 6"), crest);
    EXPECT_LT(rec.Find("disable " + std::to_string(gl::kDepthTest)), crest);
}

TEST_F(WaterfallPassFixture, StripsSampleBothStreamsAtTheLongerOnesCountUpTo200)
{
    WaterfallSolution solution;
    solution.streams = {Stream(260, 500), Stream(262, 20, kStreamAtRest), Stream(264, 3, 2)};
    solution.streamCount = 3;
    // The second stream's sheet surface is drawn in place of its path.
    solution.streams[1].surface = solution.streams[1].points;
    for (auto& p : solution.streams[1].surface)
        p.y += 1.0f;
    WaterfallDrawRecord r = Crest({{260, 260}, {264, 260}});
    r.solution = &solution;
    Draw({r});
    const int first = rec.Find("begin 5");
    ASSERT_GE(first, 0);
    const std::vector<V3> strip = Primitive(first);
    ASSERT_EQ(strip.size(), 400u) << "200 sample pairs";
    // Offsets: the fall is drawn relative to the cell of its first point (x 256, z 256 ft).
    auto at = [](const WaterfallVector3f& p) { return V3{(p.x - 256) * 128, (p.z - 256) * 128, p.y * 96}; };
    const auto& a = solution.streams[0].points;
    const auto& b = solution.streams[1].surface;
    EXPECT_EQ(strip[0], at(a[0]));
    EXPECT_EQ(strip[1], at(b[0]));
    // Sample 100: 499 x 100 / 199 + 0.5 -> 251; 19 x 100 / 199 + 0.5 -> 10.
    ExpectClose(strip[200], at(a[251]), __LINE__);
    ExpectClose(strip[201], at(b[10]), __LINE__);
    ExpectClose(strip[398], at(a[499]), __LINE__);
    ExpectClose(strip[399], at(b[19]), __LINE__);
    const int second = rec.Find("begin 5", first + 1);
    ASSERT_GE(second, 0);
    EXPECT_EQ(Primitive(second).size(), 40u) << "20 and 3 points: 20 pairs";

    // The stream ends in the colour of how each ended, from the path itself.
    const int ends = rec.Find("pointsize 5");
    ASSERT_GE(ends, 0);
    EXPECT_EQ(rec.calls[size_t(ends) + 1], "begin 0");
    EXPECT_EQ(rec.calls[size_t(ends) + 2], "color4f 0.15 0.35 1 1");
    EXPECT_EQ(rec.calls[size_t(ends) + 4], "color4f 0.55 0.32 0.1 1");
    // The path's end, not the sheet's.
    ExpectClose(Primitive(ends + 1)[1], at(solution.streams[1].points.back()), __LINE__);
    EXPECT_EQ(rec.calls[size_t(ends) + 6], "color4f 1 0.1 0.1 1");
}

TEST_F(WaterfallPassFixture, MistsTheGameDropsAreDashedAndFainter)
{
    WaterfallDrawRecord r = Crest({{260, 260}, {264, 260}});
    r.mistCount = 2;
    // 8 ft across, 4 ft along the flow (+x), from 1 ft up 6 ft high.
    r.mists[0] = {262.0f, 1.0f, 270.0f, 8.0f, 4.0f, 6.0f, 1.0f, 0.0f};
    r.mists[1] = r.mists[0];
    r.droppedMask = 2;
    Draw({r});
    const int solid = rec.Find("color4f 0.92 0.92 0.95 0.6");
    const int dashed = rec.Find("color4f 0.92 0.92 0.95 0.3");
    ASSERT_GE(solid, 0);
    ASSERT_GT(dashed, solid);
    EXPECT_EQ(rec.Count("linestipple 2 13107"), 1);
    EXPECT_GT(rec.Find("enable " + std::to_string(gl::kLineStipple)), solid);
    EXPECT_GT(rec.Find("disable " + std::to_string(gl::kLineStipple)), dashed);
    const int loop = rec.Find("begin 2", solid);
    const std::vector<V3> bottom = Primitive(loop);
    ASSERT_EQ(bottom.size(), 32u);
    // Point 0 is a across: (-dz, dx) x 4 ft = (0, 4) ft from the centre; point 8 is b along.
    auto at = [](float x, float y, float z) { return V3{(x - 256) * 128, (z - 256) * 128, y * 96}; };
    EXPECT_EQ(bottom[0], at(262, 1, 274));
    EXPECT_NEAR(bottom[8][0], at(264, 1, 270)[0], 1e-3);
    EXPECT_NEAR(bottom[8][1], at(264, 1, 270)[1], 1e-3);
    const std::vector<V3> top = Primitive(rec.Find("begin 2", loop + 1));
    EXPECT_EQ(top[0], at(262, 7, 274));
    const std::vector<V3> posts = Primitive(rec.Find("begin 1", loop));
    ASSERT_EQ(posts.size(), 8u);
    EXPECT_EQ(posts[0], at(262, 1, 274));
    EXPECT_EQ(posts[1], at(262, 7, 274));
}

TEST_F(WaterfallPassFixture, OneArrowAtTheMiddleByLengthOrOneAtEveryPointWhileDrawing)
{
    // Segments of 10 and 30 ft: the middle lies a third into the second.
    WaterfallDrawRecord r = Crest({{260, 260}, {270, 260}, {270, 290}});
    r.flowX = {0, 0, -1};
    r.flowZ = {1, 1, 0};
    r.y = {40, 40, 43};
    Draw({r});
    auto at = [](double x, double y, double z) {
        return V3{float((x - 256) * 128), float((z - 256) * 128), float(y * 96)};
    };
    int arrow = rec.Find("begin 1");
    ASSERT_GE(arrow, 0);
    std::vector<V3> lines = Primitive(arrow);
    ASSERT_EQ(lines.size(), 6u);
    // Direction (-1/3, 2/3) normalised, at (270, 270), 41 + 0.5 ft high.
    const double dx = -1.0 / std::sqrt(5.0), dz = 2.0 / std::sqrt(5.0);
    const V3 start = at(270, 41.5, 270), tip = at(270 + 14 * dx, 41.5, 270 + 14 * dz);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(lines[0][i], start[i], 0.05) << i;
        EXPECT_NEAR(lines[1][i], tip[i], 0.05) << i;
    }
    const V3 barb = at(270 + 14 * dx - 0.35 * 14 * dx + 0.16 * 14 * -dz, 41.5,
                       270 + 14 * dz - 0.35 * 14 * dz + 0.16 * 14 * dx);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(lines[3][i], barb[i], 0.05) << i;
    EXPECT_EQ(rec.Find("begin 1", arrow + 1), -1) << "one arrow";

    rec.calls.clear();
    r.drawing = 1;
    r.state = kWaterfallDrawHighlight;
    Draw({r});
    EXPECT_EQ(rec.Count("begin 1"), 3) << "one per crest point";
    EXPECT_GE(rec.Find("color4f 1 0.92 0 1"), 0);
    arrow = rec.Find("begin 1");
    lines = Primitive(arrow);
    EXPECT_EQ(lines[0], at(260, 40.5, 260));
    EXPECT_EQ(lines[1], at(260, 40.5, 274));
}

TEST_F(WaterfallPassFixture, AWrappedWorldDrawsTheCopyNearestTheCamera)
{
    // Camera cell 253 (8,096 ft): a fall at x 10 ft is drawn at 8,202 ft.
    renderer.SetCamera(64 * 253, 64 * 8, 2000, 253, 8, 0, -300);
    renderer.SetWindowTransform(32, 24);
    rec.calls.clear();
    rec.matrices.clear();
    Draw({Crest({{10, 260}, {14, 260}})});
    ASSERT_GE(rec.matrices.size(), 3u);
    const GLTransform& world = renderer.GetCachedWorldTransform();
    // The anchor cell is 256 (x) and 8 (z): 3 cells east of the camera's, 0 north.
    const float ox = 3 * 4096.0f;
    const float oz = (8 - 8) * 4096.0f;
    for (size_t i = 0; i < 3; ++i) {
        const float expected = world.axes[i] * ox + world.axes[3 + i] * oz + world.t[i];
        EXPECT_NEAR(rec.matrices[1][12 + i], expected, std::abs(expected) * 1e-5f + 1e-2f) << i;
    }
    const std::vector<V3> crest = Primitive(rec.Find("begin 3"));
    ASSERT_EQ(crest.size(), 2u);
    EXPECT_EQ(crest[0], (V3{10 * 128.0f, 4 * 128.0f, 40 * 96.0f})) << "10 ft into cell 256, 4 ft into cell 8";
}

} // namespace
