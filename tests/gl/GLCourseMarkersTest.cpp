// Courses, truck starts and the sun markers against the recording GL table.

#include "FakeGlDevice.h"
#include "RecordingGL.h"
#include "gl/OpenGLTerrainRenderer.h"
#include "render/TextureDB.h"
#include "track/SunMaths.h"
#include "track/TrackPOD.h"

#include <gtest/gtest.h>

namespace {

using Strings = std::vector<std::string>;

// Keeps one frame open for the whole test with the camera on cell (100, 100), so positions near 64
// * 100 come out as small offsets. The frame must end before the renderer is released.
struct MarkerFixture : ::testing::Test
{
    RecordingGL rec;
    FakeGlDevice device{rec};
    CTextureDB textures;
    CTrackPOD track;
    COpenGLTerrainRenderer renderer;

    MarkerFixture()
    {
        EXPECT_EQ(renderer.BeginFrame(&device, 640, 480, &textures, 0, 0, 0), 1);
        renderer.SetCamera(64 * 100, 64 * 100, 2000, 100, 100, 0, -300);
        renderer.SetWindowTransform(320, 240);
        // A projection whose w is the eye z: directions with positive z are in front.
        rec.projectionMatrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
        // Entry 11 of this column-major matrix copies the eye z into w. The sun test that needs
        // the opposite side flips the sign of that entry.
        rec.viewportRect = {0, 0, 640, 480};
    }
    ~MarkerFixture() override
    {
        renderer.EndFrame();
        renderer.Release();
    }
    // Matrix pushes minus pops in the recording; zero means the drawing left the matrix stacks as
    // deep as it found them.
    int Balance() const { return rec.Count("pushmatrix") - rec.Count("popmatrix"); }
};

TEST_F(MarkerFixture, CoursesDrawInTheWorldFrameAndRestoreTheState)
{
    CourseSegment* s = track.mainCourse.InsertSegment(-1);
    s->startX = 64 * 100 + 10;
    s->startZ = 64 * 100;
    s->startY = 2;
    s->endX = 64 * 101;
    s->endZ = 64 * 102;
    s->endY = 3;
    for (auto& t : track.trucks)
        t.x = t.z = 64 * 100;
    rec.calls.clear();
    // A null track, and then a window size of 1, must both return before the first GL call.
    renderer.DrawCourses(nullptr, 100, 100, 33, 0, 0, 0, 0);
    renderer.DrawCourses(&track, 100, 100, 1, 0, 0, 0, 0);
    EXPECT_TRUE(rec.calls.empty());
    renderer.DrawCourses(&track, 100, 100, 33, 0, 0, 0, 2);
    const int red = rec.Find("color3ub 255 32 32");
    ASSERT_GE(red, 0);
    EXPECT_EQ(rec.calls[size_t(red + 1)], "begin 1");
    // Coordinates are relative to cell (100, 100) at 4096 a cell, or 64 per track unit: 10 * 64 =
    // 640. Heights are scaled by 192, so 2 becomes 384 and 3 becomes 576.
    EXPECT_EQ(rec.calls[size_t(red + 2)], "vertex 640 0 384");
    EXPECT_EQ(rec.calls[size_t(red + 3)], "vertex 4096 8192 576");
    EXPECT_LT(rec.Find("color3ub 0 255 255"), 0) << "one segment: no gap line";
    // Truck starts 1..8 (not the player's slot 0), truck 2 highlighted, each outlined in red.
    EXPECT_EQ(rec.Count("color3ub 0 255 0"), 1);
    // Seven trucks that are not highlighted, plus the white set by the state reset at the end of
    // the pass.
    EXPECT_EQ(rec.Count("color3ub 255 255 255"), 7 + 1);
    EXPECT_EQ(rec.Count("begin 4"), 8);
    EXPECT_EQ(rec.Count("color3ub 255 0 0"), 8);
    const Strings tail(rec.calls.end() - 7, rec.calls.end());
    EXPECT_EQ(tail, (Strings{"linewidth 1", "disable 2848", "disable 3042", "color3ub 255 255 255",
                             "depthmask 1", "enable 2929", "enable 3553"}));
}

TEST_F(MarkerFixture, TheHighlightedTruckIsDrawnOverTheTrucksThatShareItsStart)
{
    // A new track stands every truck on one start: the highlight must not be painted over.
    for (auto& t : track.trucks)
        t.x = t.z = 64 * 100;
    rec.calls.clear();
    renderer.DrawCourses(&track, 100, 100, 33, 0, 0, 0, 1);
    // Collects the truck fills in drawing order. Requiring "begin 4" straight after the colour
    // leaves out the white of the closing state reset, which starts no triangles.
    std::vector<size_t> fills;
    for (size_t i = 0; i < rec.calls.size(); ++i)
        if ((rec.calls[i] == "color3ub 0 255 0" || rec.calls[i] == "color3ub 255 255 255") &&
            i + 1 < rec.calls.size() && rec.calls[i + 1] == "begin 4")
            fills.push_back(i);
    ASSERT_EQ(fills.size(), 8u);
    EXPECT_EQ(rec.calls[fills.back()], "color3ub 0 255 0");
    for (size_t k = 0; k + 1 < fills.size(); ++k)
        EXPECT_EQ(rec.calls[fills[k]], "color3ub 255 255 255") << k;
}

// The direction's y ends up as the eye z under these matrices, so (0, 1, 0) gives w = 1 and lands
// in the middle of the viewport: 10 + 200 / 2 = 110 and 20 + 100 / 2 = 70.
TEST_F(MarkerFixture, ProjectDirectionUsesTheMatricesAndTheMargin)
{
    const std::array<double, 16> identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const std::array<double, 16> projection{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    const std::array<int, 4> viewport{10, 20, 200, 100};
    double x = 0, y = 0;
    EXPECT_EQ(COpenGLTerrainRenderer::ProjectDirection({0, 1, 0}, identity, projection, viewport, 0, x, y),
              1);
    EXPECT_DOUBLE_EQ(x, 110);
    EXPECT_DOUBLE_EQ(y, 70);
    EXPECT_EQ(COpenGLTerrainRenderer::ProjectDirection({0, -1, 0}, identity, projection, viewport, 70, x, y),
              0)
        << "behind the viewer";
    EXPECT_EQ(COpenGLTerrainRenderer::ProjectDirection({0, 0, 1}, identity, projection, viewport, 70, x, y),
              0)
        << "w = 0";
    // 50 pixels right of the viewport: x / w = 1.5.
    const Vector3d outside{1.5 * 96 / 128, 1, 0};
    // The factor 96 / 128 cancels the height scale. The point lands at 10 + (1.5 + 1) / 2 * 200 =
    // 260, which is 50 past the right edge at 210: inside a margin of 70, outside one of 24.
    EXPECT_EQ(COpenGLTerrainRenderer::ProjectDirection(outside, identity, projection, viewport, 70, x, y), 1);
    EXPECT_DOUBLE_EQ(x, 260);
    EXPECT_EQ(COpenGLTerrainRenderer::ProjectDirection(outside, identity, projection, viewport, 24, x, y), 0);
}

TEST_F(MarkerFixture, SunOverheadDrawsTheDiscAndTheRing)
{
    TrackLighting lighting;
    // The vector is the way the light travels, so straight down puts the sun overhead, in the
    // middle of the 640 x 480 view.
    lighting.sun = {0, -65536, 0};
    rec.calls.clear();
    renderer.DrawSunMarkers(&lighting);
    EXPECT_EQ(rec.Count("begin 6"), 1);
    EXPECT_EQ(rec.Count("begin 2"), 3);
    EXPECT_EQ(rec.Count("begin 0"), 1);
    EXPECT_GE(rec.Find("color3ub 255 220 60"), 0);
    EXPECT_GE(rec.Find("color3ub 0 230 255"), 0);
    EXPECT_GE(rec.Find("ortho 0 640 0 480 -1 1"), 0);
    const int fan = rec.Find("begin 6");
    EXPECT_EQ(rec.calls[size_t(fan + 1)], "vertex 320 240 -1");
    EXPECT_EQ(rec.calls[size_t(fan + 2)], "vertex 390 240 -1");
    // The centre is at fan + 1 and 97 rim vertices follow from fan + 2, the first one 70 pixels to
    // the right of the centre.
    EXPECT_EQ(rec.Find("end", fan + 1), fan + 2 + 97);
    EXPECT_EQ(Balance(), 0);
    EXPECT_EQ(rec.Count("pushattrib"), rec.Count("popattrib"));
    EXPECT_FALSE(renderer.IsOverlayOn());
}

TEST_F(MarkerFixture, NothingVisibleStillClosesTheOverlay)
{
    TrackLighting lighting;
    lighting.sun = {0, -65536, 0};
    rec.projectionMatrix[11] = -1; // the sun behind the camera
    rec.calls.clear();
    renderer.DrawSunMarkers(&lighting);
    // With the sun behind the viewer no primitive starts, yet the pushes made before that was
    // known still have to be undone.
    EXPECT_EQ(rec.Count("begin"), 0);
    EXPECT_EQ(Balance(), 0);
    EXPECT_EQ(rec.Count("pushattrib"), rec.Count("popattrib"));
    EXPECT_FALSE(renderer.IsOverlayOn());
    // The frame's pixel overlays still draw.
    ASSERT_EQ(renderer.BeginOverlay(), 1);
    // A successful BeginOverlay shows that the sun pass did not leave its own overlay open; it is
    // paired with this call before the fixture ends the frame.
    renderer.EndOverlay();
}

TEST_F(MarkerFixture, SunMarkersNeedShowSunAndASunAboveTheHorizon)
{
    TrackLighting lighting;
    // A y of zero is level light and a positive y is light travelling upwards, so neither sun
    // stands above the horizon.
    lighting.sun = {1000, 0, 0}; // on the horizon
    rec.calls.clear();
    renderer.DrawSunMarkers(&lighting);
    lighting.sun = {1000, 500, 0}; // below
    renderer.DrawSunMarkers(&lighting);
    renderer.DrawSunMarkers(nullptr);
    lighting.sun = {0, -65536, 0};
    renderer.DisplayOptions().showSun = 0;
    renderer.DrawSunMarkers(&lighting);
    EXPECT_TRUE(rec.calls.empty());
}

} // namespace
