// The wall pass against the recording GL table: ribbons per run of stretches
// between gaps, mitred corners, the ground line, colours by side and
// selection, and the edit markers.

#include "gl/OpenGLTerrainRenderer.h"

#include "WorldPassFixture.h"

#include "water/WallDrawList.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using V3 = WorldPassFixture::V3;

struct WallPassFixture : WorldPassFixture
{
    void Draw(const std::vector<WallDrawRecord>& records)
    {
        renderer.DrawWalls(records.data(), int(records.size()));
    }
};

// A wall through points in feet on the ground at 10 ft, 20 ft high and 2 ft thick.
WallDrawRecord Wall(std::initializer_list<std::pair<float, float>> points, bool closed = false)
{
    WallDrawRecord r;
    for (const auto& [x, z] : points) {
        r.pathX.push_back(x);
        r.pathZ.push_back(z);
        r.pathY.push_back(10.0f);
        r.gaps.push_back(0);
    }
    r.pathCount = int32_t(r.pathX.size());
    r.closed = closed ? 1 : 0;
    r.height = 20.0f;
    r.thickness = 2.0f;
    return r;
}

// Grid units relative to the anchor cell (256, 256 ft).
V3 At(double x, double y, double z)
{
    return {float((x - 256) * 128), float((z - 256) * 128), float(y * 96)};
}

void ExpectNear(const V3& a, const V3& b, const char* what)
{
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(a[i], b[i], 0.02) << what << " " << i;
}

TEST_F(WallPassFixture, AClosedWallWithOneGapIsOneRunWrappingPastTheEnd)
{
    // A square 260..270; the stretch from point 1 to point 2 is a gap.
    WallDrawRecord r = Wall({{260, 260}, {270, 260}, {270, 270}, {260, 270}}, true);
    r.gaps[1] = 1;
    Draw({r});
    const auto strips = All(gl::kTriangleStrip);
    ASSERT_EQ(strips.size(), 2u) << "one run, two faces";
    ASSERT_EQ(strips[0].size(), 8u) << "points 2, 3, 0, 1";
    // Side -1 first: point 2 at (270, 270) ends nothing (open run), its next
    // stretch runs -x with normal (0, -1): offset -1 x (0, -1) x 1 ft.
    ExpectNear(strips[0][0], At(270, 10, 271), "start base");
    ExpectNear(strips[0][1], At(270, 30, 271), "start top");
    ExpectNear(strips[0][6], At(270, 10, 259), "end base");
    const auto lines = All(gl::kLineStrip);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].size(), 4u);
    ExpectNear(lines[0][0], At(270, 10, 270), "ground line start");
    ExpectNear(lines[0][3], At(270, 10, 260), "ground line end");

    // Without a gap: one closed loop of all four stretches, the first point repeated.
    rec.calls.clear();
    r.gaps[1] = 0;
    Draw({r});
    const auto loop = All(gl::kTriangleStrip);
    ASSERT_EQ(loop.size(), 2u);
    ASSERT_EQ(loop[0].size(), 10u);
    EXPECT_EQ(loop[0][0], loop[0][8]);
    // The corner at point 0 is mitred: sqrt(2) x 1 ft along the diagonal.
    ExpectNear(loop[1][0], At(261, 10, 261), "mitred corner");
}

TEST_F(WallPassFixture, OpenWallsDrawEachRunBetweenGaps)
{
    WallDrawRecord r = Wall({{260, 260}, {264, 260}, {268, 260}, {272, 260}, {276, 260}});
    r.gaps[1] = 1;
    r.gaps[3] = 1; // runs: stretch 0, then stretch 2
    Draw({r});
    const auto strips = All(gl::kTriangleStrip);
    ASSERT_EQ(strips.size(), 4u);
    EXPECT_EQ(strips[0].size(), 4u);
    ExpectNear(strips[0][0], At(260, 10, 259), "first run");
    ExpectNear(strips[2][0], At(268, 10, 259), "second run");
    EXPECT_EQ(All(gl::kLineStrip).size(), 2u);
}

TEST_F(WallPassFixture, MitresTakeTheIncomingNormalAtAUTurnAndNeverExceedTwiceTheHalfThickness)
{
    // Out and straight back: the normals cancel.
    Draw({Wall({{260, 260}, {270, 260}, {260, 260}})});
    auto strips = All(gl::kTriangleStrip);
    ASSERT_EQ(strips.size(), 2u);
    // Side -1 at point 1: the incoming stretch runs +x, normal (0, 1).
    ExpectNear(strips[0][2], At(270, 10, 259), "U-turn");

    // A sharp corner: the offset is held at 2 ft (twice the half thickness).
    rec.calls.clear();
    Draw({Wall({{260, 260}, {270, 260}, {260, 261}})});
    strips = All(gl::kTriangleStrip);
    const V3 corner = At(270, 10, 260);
    const V3 outer = strips[1][2];
    const double distance = std::hypot(outer[0] - corner[0], outer[1] - corner[1]) / 128.0;
    EXPECT_NEAR(distance, 2.0, 1e-3);
    // A right angle is mitred to its full sqrt(2).
    rec.calls.clear();
    Draw({Wall({{260, 260}, {270, 260}, {270, 270}})});
    strips = All(gl::kTriangleStrip);
    ExpectNear(strips[1][2], At(269, 10, 261), "right angle, inner side");
}

TEST_F(WallPassFixture, ColoursFollowTheSideAndTheSelection)
{
    const struct
    {
        int side;
        bool selected;
        const char* face;
        const char* line;
        const char* width;
    } cases[] = {
        {kWallSideNone, false, "color4f 1 1 1 0.3", "color4f 1 1 1 1", "linewidth 2"},
        {kWallSideInside, false, "color4f 1 0.92 0.1 0.3", "color4f 1 0.92 0.1 1", "linewidth 2"},
        {kWallSideOutside, false, "color4f 1 0.55 0.05 0.3", "color4f 1 0.55 0.05 1", "linewidth 2"},
        {kWallSideOutside, true, "color4f 1 0.7975 0.5725 0.6", "color4f 1 0.7975 0.5725 1", "linewidth 3"},
    };
    for (const auto& c : cases) {
        rec.calls.clear();
        WallDrawRecord r = Wall({{260, 260}, {270, 260}});
        r.side = c.side;
        r.selected = c.selected ? 1 : 0;
        Draw({r});
        const int face = rec.Find(c.face);
        EXPECT_GE(face, 0) << c.face;
        if (face < 0)
            continue;
        EXPECT_LT(rec.Find("depthmask 0"), face);
        const int line = rec.Find(c.line, face);
        EXPECT_GT(line, face) << c.line;
        if (line <= face)
            continue;
        EXPECT_EQ(rec.Find(c.width, line), line + 1);
        EXPECT_EQ(rec.calls[size_t(line) - 1], "disable " + std::to_string(gl::kDepthTest));
    }
    // No ground line: the two faces alone.
    rec.calls.clear();
    WallDrawRecord r = Wall({{260, 260}, {270, 260}});
    r.noGroundLine = 1;
    Draw({r});
    EXPECT_EQ(All(gl::kTriangleStrip).size(), 2u);
    EXPECT_TRUE(All(gl::kLineStrip).empty());
}

TEST_F(WallPassFixture, MarkersThePickedPointAndWallsTooLongToDraw)
{
    // 1,031 path points: no ribbon, but the markers still show.
    WallDrawRecord r;
    for (int i = 0; i < 1031; ++i) {
        r.pathX.push_back(260.0f + float(i) * 0.01f);
        r.pathZ.push_back(260.0f);
        r.pathY.push_back(10.0f);
        r.gaps.push_back(0);
    }
    r.pathCount = 1031;
    r.height = 20.0f;
    r.thickness = 2.0f;
    r.controlX = {260.0f, 270.0f, 280.0f};
    r.controlZ = {260.0f, 260.0f, 270.0f};
    r.controlY = {12.0f, 12.0f, 12.0f};
    r.controlCount = 3;
    r.picked = 1;
    r.overLimit = 1;
    r.closed = 1;
    Draw({r});
    EXPECT_TRUE(All(gl::kTriangleStrip).empty());
    const auto loops = All(gl::kLineLoop);
    ASSERT_EQ(loops.size(), 1u) << "the red line of a wall too long, round a closed wall";
    EXPECT_EQ(loops[0].size(), 3u);
    EXPECT_LT(rec.Find("color4f 1 0.15 0.15 1"), rec.Find("begin 2"));
    const auto points = All(gl::kPoints);
    ASSERT_EQ(points.size(), 2u);
    ASSERT_EQ(points[0].size(), 2u) << "all but the picked one";
    ExpectNear(points[0][1], At(280, 12, 270), "third marker");
    ASSERT_EQ(points[1].size(), 1u);
    ExpectNear(points[1][0], At(270, 12, 260), "picked marker");
    const int big = rec.Find("pointsize 12");
    ASSERT_GE(big, 0);
    EXPECT_EQ(rec.calls[size_t(big) + 1], "color4f 1 0.15 0.15 1");
    EXPECT_GE(rec.Find("pointsize 7"), 0);
    EXPECT_GE(rec.Find("color4f 1 1 1 1"), 0) << "white markers";

    // A wall being drawn: a yellow line and yellow markers, never a ribbon.
    rec.calls.clear();
    WallDrawRecord drawn = Wall({{260, 260}, {270, 260}});
    drawn.controlX = {260.0f, 270.0f};
    drawn.controlZ = {260.0f, 260.0f};
    drawn.controlY = {10.0f, 10.0f};
    drawn.controlCount = 2;
    drawn.beingDrawn = 1;
    Draw({drawn});
    EXPECT_TRUE(All(gl::kTriangleStrip).empty());
    ASSERT_EQ(All(gl::kLineStrip).size(), 1u);
    EXPECT_EQ(rec.Count("color4f 1 0.92 0 1"), 2);
    EXPECT_EQ(rec.Count("begin 0"), 1);

    // Nothing to draw: skipped.
    rec.calls.clear();
    Draw({WallDrawRecord{}});
    EXPECT_EQ(rec.Count("begin"), 0);
}

} // namespace
