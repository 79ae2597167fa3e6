// The light guide of a selected light, recorded through an overlay painter:
// which lights draw one, and where its ring, post, aim line, core and extent
// marks and notes land on the screen in the software and OpenGL frames.

#include "app/ProgramSettings.h"
#include "atmosphere/WeatherMask.h"
#include "gl/FakeGlDevice.h"
#include "gl/RecordingGL.h"
#include "render/DrawList.h"
#include "render/LightGuide.h"
#include "track/GroundBox.h"
#include "track/TrackObject.h"
#include "view/RecordingOverlayPainter.h"
#include "view/ViewAppFixture.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

using RecordingGuidePainter = RecordingOverlayPainter;

constexpr OverlayColour kCyan{0, 255, 255};
constexpr OverlayColour kOrange{255, 140, 0};

class LightGuideViewTest : public ViewAppFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartView("ormel-lightguide-"));
        keptOpenGL = Settings().useOpenGL;
        Settings().useOpenGL = 0; // the software frame's painter
        Setting(14, kEditObjects);
        ASSERT_EQ(view->GetEditMode(), kEditObjects);
        Settings().showLightCoreAndExtent = 0;
        Settings().previewWeather = kWeatherNight;
        Track().weatherMask = 0x1FF;
        view->Redraw();
    }
    void TearDown() override
    {
        Settings().showLightCoreAndExtent = 0;
        Settings().previewWeather = 0;
        Settings().useOpenGL = keptOpenGL;
        ViewAppFixture::TearDown();
    }
    int keptOpenGL = 0;
    // A light on the ground 50 ft ahead (within the software overlay's depth) of the camera (yaw 0 looks along +Y).
    TrackObject& AddLight(int slot)
    {
        auto object = std::make_unique<TrackObject>();
        object->type = kObjectLight;
        object->x = view->CameraX();
        object->z = view->CameraY() + 100;
        object->y = TerrainViewHeightAt(Track().terrain, object->x, object->z) / 192;
        object->light.radius = 10.0f;
        object->light.height = 8.0f;
        TrackObject& ref = *object;
        Track().objects.Set(slot, std::move(object));
        return ref;
    }
};

} // namespace

TEST_F(LightGuideViewTest, InputsComeFromTheTrackAndOnlySelectedLightsInTheObjectsModeDrawAGuide)
{
    TrackObject& light = AddLight(4);
    RecordingGuidePainter unselected;
    view->DrawLightGuides(&unselected);
    EXPECT_TRUE(unselected.Empty()) << "nothing for an unselected light";

    uint32_t mask = 0;
    int32_t ambient = -1;
    int coarse = -1;
    view->GetLightGuideInputs(&mask, &ambient, &coarse);
    EXPECT_EQ(mask, 0x1FFu);
    EXPECT_EQ(ambient, Track().lighting.ambient);
    const int mode = Track().terrain.GetMode();
    EXPECT_EQ(coarse, mode == kTerrainTraditional8 || mode == kTerrainFiner16 ? 1 : 0);
    view->GetLightGuideInputs(nullptr, nullptr, nullptr); // each output only when asked for

    // Not a light, or another mode: no guide.
    view->SelectObject(4, true);
    light.type = kObjectCheckpoint;
    RecordingGuidePainter none;
    view->DrawLightGuides(&none);
    EXPECT_TRUE(none.Empty());
    light.type = kObjectLight;
    Setting(14, kEditCourse);
    view->DrawLightGuides(&none);
    EXPECT_TRUE(none.Empty());
}

// ---------------------------------------------------------------------------
// The marks on the screen: the guide of a light seen from straight above,
// recorded through the painter and checked against the grid points the
// guide's rules give, placed by the view's own projection.

namespace {

using GridPoint = std::array<int32_t, 3>;
constexpr OverlayColour kStatus{255, 220, 60};
constexpr int kFlatByte = 10; // the ground around the light: 20 ft

class LightGuideScreenTest : public LightGuideViewTest
{
protected:
    void SetUp() override
    {
        LightGuideViewTest::SetUp();
        Track().lighting.ambient = 0;
        Track().weatherMask = 0x1FF;
        Setting(2, 0); // looking straight down: the ring is a circle on the screen
        ASSERT_EQ(view->Pitch(), 1800);
    }
    void TearDown() override
    {
        Setting(1, 0);
        LightGuideViewTest::TearDown();
    }
    // Flat 8-bit ground of byte kFlatByte over the cells around (cellX, cellZ).
    void FlattenAround(int cellX, int cellZ)
    {
        ASSERT_EQ(Track().terrain.GetMode(), kTerrainTraditional8);
        const int cells = Track().GetWorldCells();
        uint8_t* heights = Track().terrain.GetHeights8();
        for (int z = cellZ - 6; z <= cellZ + 6; ++z)
            for (int x = cellX - 6; x <= cellX + 6; ++x)
                heights[std::size_t(z & (cells - 1)) * std::size_t(cells) + std::size_t(x & (cells - 1))] =
                    uint8_t(kFlatByte);
    }
    // A light at (dx, dz) position units from the camera, standing on the ground.
    TrackObject& PlaceLight(int slot, int dx, int dz, float radius)
    {
        TrackObject& light = AddLight(slot);
        light.x = view->CameraX() + dx;
        light.z = view->CameraY() + dz;
        light.y = kFlatByte;
        light.light.radius = radius;
        light.light.height = 8.0f;
        light.light.brightness = 1.0f;
        return light;
    }
    GridPoint Grid(int32_t x, int32_t z, int32_t height) const
    {
        return {(x - view->CameraCellX() * 64) * 64, (z - view->CameraCellY() * 64) * 64, height};
    }
    // The k-th of the 73 points of a ring around the pool centre, in position
    // units, as the guide lays it out: t = k x 2 pi / 72 as a float, truncated.
    static std::array<int32_t, 2> RingAt(int32_t ax, int32_t az, int k, double radius)
    {
        const float t = float(k) * 2.0f * std::numbers::pi_v<float> / 72.0f;
        return {ax + int32_t(std::trunc(double(std::cos(t)) * radius)),
                az + int32_t(std::trunc(double(std::sin(t)) * radius))};
    }
    // The view's screen point of a grid point; fails the test when it is not visible.
    OverlayPoint Screen(const GridPoint& p)
    {
        ScreenPoint s;
        int32_t depth = 0;
        FixedPoint3 camera;
        EXPECT_TRUE(view->ProjectToScreen(p, s, depth, &camera, 10)) << p[0] << " " << p[1] << " " << p[2];
        return {s.x, s.y};
    }
    // The line drawn from a to b lies within a pixel of the screen points of from and to.
    void ExpectLineAt(const RecordingGuidePainter::Call& line, const GridPoint& from, const GridPoint& to,
                      const std::string& what)
    {
        ASSERT_EQ(line.kind, "line") << what;
        ASSERT_EQ(line.points.size(), 2u) << what;
        const OverlayPoint a = Screen(from), b = Screen(to);
        EXPECT_LE(std::abs(line.points[0].x - a.x), 1) << what;
        EXPECT_LE(std::abs(line.points[0].y - a.y), 1) << what;
        EXPECT_LE(std::abs(line.points[1].x - b.x), 1) << what;
        EXPECT_LE(std::abs(line.points[1].y - b.y), 1) << what;
        EXPECT_EQ(line.width, 1) << what;
    }
    RecordingGuidePainter Record(bool overOpenGL = false)
    {
        RecordingGuidePainter painter;
        painter.overOpenGL = overOpenGL;
        view->DrawLightGuides(&painter);
        return painter;
    }
    // Every ring point lies inside the frame, so no segment was clipped and the
    // checks below look at whole marks.
    void ExpectRingOnScreen(const std::vector<RecordingGuidePainter::Call>& lines, std::size_t first)
    {
        const int width = view->FrameBuffer().width, height = view->FrameBuffer().height;
        for (std::size_t k = first; k < first + 72; ++k) {
            const OverlayPoint p = lines[k].points[0];
            EXPECT_TRUE(p.x > 0 && p.x < width - 1 && p.y > 0 && p.y < std::abs(height) - 1) << k;
        }
    }

    // The screen circle the 72 ring points starting at line `first` make
    // from straight above: their mean point, mean distance from it and the
    // spread of those distances (the integer projection truncates each point
    // towards the screen centre, so a ring is round within a few pixels).
    struct Circle
    {
        double x = 0, y = 0, radius = 0, spread = 0;
    };
    static Circle CircleOf(const std::vector<RecordingGuidePainter::Call>& lines, std::size_t first,
                           std::size_t count = 72)
    {
        Circle c;
        for (std::size_t k = first; k < first + count; ++k) {
            c.x += lines[k].points[0].x / double(count);
            c.y += lines[k].points[0].y / double(count);
        }
        double lo = 1e9, hi = 0;
        for (std::size_t k = first; k < first + count; ++k) {
            const double d = std::hypot(lines[k].points[0].x - c.x, lines[k].points[0].y - c.y);
            lo = std::min(lo, d);
            hi = std::max(hi, d);
            c.radius += d / double(count);
        }
        c.spread = hi - lo;
        return c;
    }
    // The circle is centred on a screen point within a pixel and a half.
    static void ExpectCentredOn(const Circle& c, OverlayPoint centre)
    {
        EXPECT_NEAR(c.x, centre.x, 1.5);
        EXPECT_NEAR(c.y, centre.y, 1.5);
    }
};

} // namespace

TEST_F(LightGuideScreenTest, RingPostAndAimLineLandWhereTheViewProjectsTheirGroundPoints)
{
    const int cellX = view->CameraCellX(), cellZ = view->CameraCellY();
    FlattenAround(cellX, cellZ);
    // 40 position units east and 30 north of the camera, radius 24 ft, the
    // pool 10 ft along the facing (psi 0: +z).
    TrackObject& light = PlaceLight(4, 40, 30, 24.0f);
    light.light.aimOffset = 10.0f;
    view->SelectObject(4, true);
    const RecordingGuidePainter painter = Record();
    const std::vector<RecordingGuidePainter::Call> lines = painter.Of("line");
    ASSERT_EQ(lines.size(), 72u + 1u + 1u) << "ring, post, aim line";
    ExpectRingOnScreen(lines, 0);

    const int32_t ground = kFlatByte * 192;
    const int32_t lamp = ground + 8 * 96;
    const int32_t ax = light.x, az = light.z + 20;
    for (int k = 0; k < 72; ++k) {
        const auto a = RingAt(ax, az, k, 48.0), b = RingAt(ax, az, k + 1, 48.0);
        ExpectLineAt(lines[std::size_t(k)], Grid(a[0], a[1], ground), Grid(b[0], b[1], ground),
                     "ring segment " + std::to_string(k));
        EXPECT_EQ(lines[std::size_t(k)].colour, kCyan);
    }
    ExpectLineAt(lines[72], Grid(light.x, light.z, ground), Grid(light.x, light.z, lamp), "post");
    ExpectLineAt(lines[73], Grid(light.x, light.z, ground), Grid(ax, az, ground), "aim line");
    EXPECT_EQ(lines[72].colour, kCyan);
    EXPECT_EQ(lines[73].colour, kCyan);

    // Seen from straight above, the ring on flat ground is a circle around the
    // pool centre, and the post rises towards the eye: away from the screen
    // centre, never across the ring's middle.
    const Circle circle = CircleOf(lines, 0);
    ExpectCentredOn(circle, Screen(Grid(ax, az, ground)));
    EXPECT_GT(circle.radius, 20.0);
    EXPECT_LE(circle.spread, 4.0);
    const OverlayPoint foot = lines[72].points[0], top = lines[72].points[1];
    const OverlayPoint mid{view->FrameBuffer().width / 2, std::abs(view->FrameBuffer().height) / 2};
    EXPECT_GT(std::hypot(top.x - mid.x, top.y - mid.y), std::hypot(foot.x - mid.x, foot.y - mid.y));
    EXPECT_EQ(lines[73].points[0], foot) << "the aim line starts at the post's foot";

    // Under 32 ft on the 32-ft grid: the status note alone (no pool notes
    // without Show Core and Extent), hanging under the lamp.
    const std::vector<RecordingGuidePainter::Call> notes = painter.Of("textleft");
    ASSERT_EQ(notes.size(), 1u);
    ASSERT_EQ(painter.calls.size(), lines.size() + 1u);
    EXPECT_EQ(notes[0].text, "Under 32 ft: can vanish between ground vertices.");
    EXPECT_EQ(notes[0].colour, kStatus);
    const OverlayPoint lampAt = Screen(Grid(light.x, light.z, lamp));
    EXPECT_EQ(notes[0].points[0], (OverlayPoint{lampAt.x + 8, lampAt.y + 16}));

    // Deselected: nothing at all.
    view->SelectObject(4, false);
    EXPECT_TRUE(Record().Empty());
    view->SelectObject(4, true);
    EXPECT_EQ(Record().calls.size(), 75u);
    view->ClearObjectSelection();
    EXPECT_TRUE(Record().Empty());
}

TEST_F(LightGuideScreenTest, CoreRingExtentMarksAndNotesHangAtTheLamp)
{
    const int cellX = view->CameraCellX(), cellZ = view->CameraCellY();
    FlattenAround(cellX, cellZ);
    Settings().showLightCoreAndExtent = 1;
    Settings().previewWeather = kWeatherNight;
    TrackObject& light = PlaceLight(4, -30, 20, 64.0f);
    view->SelectObject(4, true);
    const RecordingGuidePainter painter = Record();
    const std::vector<RecordingGuidePainter::Call> lines = painter.Of("line");
    // 72 ring segments, the post, 36 core dashes, and at each side of the
    // lamp the full line, four dashes and two ticks.
    ASSERT_EQ(lines.size(), 72u + 1u + 36u + 14u);
    EXPECT_EQ(painter.Count("line", kCyan), 73);
    EXPECT_EQ(painter.Count("line", kOrange), 36 + 14);
    ExpectRingOnScreen(lines, 0);

    const int32_t ground = kFlatByte * 192;
    const int32_t lamp = ground + 8 * 96;
    // Night at ambient 0: a core of 64 x (1 - 2816 / 4095.9375) ft, about 20 ft,
    // drawn as every other segment of a ring of twice that in position units.
    const double core = 64.0 * (1.0 - 2816.0 / 4095.9375);
    for (int n = 0; n < 36; ++n) {
        const int k = 2 * n + 1; // the segments ending at the even points 2, 4, ..., 72
        const auto a = RingAt(light.x, light.z, k, 2.0 * core), b = RingAt(light.x, light.z, k + 1, 2.0 * core);
        ExpectLineAt(lines[std::size_t(73 + n)], Grid(a[0], a[1], ground), Grid(b[0], b[1], ground),
                     "core dash " + std::to_string(n));
    }
    // Both rings around the light: the core's drawn ends at core / 64 of the
    // pool ring's size.
    const OverlayPoint centre = Screen(Grid(light.x, light.z, ground));
    const Circle outer = CircleOf(lines, 0), inner = CircleOf(lines, 73, 36);
    ExpectCentredOn(outer, centre);
    ExpectCentredOn(inner, centre);
    EXPECT_LE(outer.spread, 4.0);
    EXPECT_NEAR(inner.radius, outer.radius * core / 64.0, 1.5);

    // The extent: 8 ft above the ground is 2 steps, so the pool reaches 64 ft
    // each way, full to 48 ft: lines along the lamp's vertical, ticks 3 and 6 ft
    // along x.
    const GridPoint at = ObjectGridPoint(light, view->CameraCellX(), view->CameraCellY());
    auto column = [&](int32_t height, int32_t dx = 0) { return GridPoint{at[0] + dx, at[1], height}; };
    ExpectLineAt(lines[109], column(lamp), column(lamp + 48 * 96), "full extent up");
    ExpectLineAt(lines[110], column(lamp + 48 * 96), column(lamp + 50 * 96), "first dash up");
    ExpectLineAt(lines[114], column(lamp + 48 * 96, -384), column(lamp + 48 * 96, 384), "full tick up");
    ExpectLineAt(lines[115], column(lamp + 64 * 96, -768), column(lamp + 64 * 96, 768), "gone tick up");
    ExpectLineAt(lines[116], column(lamp), column(lamp - 48 * 96), "full extent down");
    ExpectLineAt(lines[122], column(lamp - 64 * 96, -768), column(lamp - 64 * 96, 768), "gone tick down");

    // The notes: left-aligned lines under the lamp's screen point, 14 pixels apart.
    const OverlayPoint top = Screen(column(lamp));
    const std::vector<RecordingGuidePainter::Call> notes = painter.Of("textleft");
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].text, "Night: core 20.0 ft");
    EXPECT_EQ(notes[1].text, "Full +/-48 ft from the lamp, gone at +/-64 ft");
    for (std::size_t i = 0; i < notes.size(); ++i) {
        EXPECT_EQ(notes[i].colour, kOrange);
        EXPECT_EQ(notes[i].points[0], (OverlayPoint{top.x + 8, top.y + 16 + 14 * int(i)})) << i;
    }
    EXPECT_TRUE(painter.Of("text").empty()) << "no centred texts";

    // A small light on the 32-ft grid, in a weather outside the track's mask:
    // the status line first in its own colour, then the pool notes.
    light.light.radius = 30.0f;
    Track().weatherMask = 0x1FF & ~(1u << kWeatherNight);
    const std::vector<RecordingGuidePainter::Call> three = Record().Of("textleft");
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[0].text, "Under 32 ft: can vanish between ground vertices.");
    EXPECT_EQ(three[0].colour, kStatus);
    EXPECT_EQ(three[1].text, "Night: core 9.4 ft (not in this track's weather mask)");
    EXPECT_EQ(three[2].text, "Full +/-22 ft from the lamp, gone at +/-30 ft");
    EXPECT_EQ(three[2].points[0], (OverlayPoint{top.x + 8, top.y + 16 + 28}));
}

TEST_F(LightGuideScreenTest, OnAVersion6GroundBoxTheRingAndPostStandOnTheBoxTop)
{
    const int cellX = view->CameraCellX(), cellZ = view->CameraCellY();
    FlattenAround(cellX, cellZ);
    ASSERT_TRUE(Track().SetWorldSize(true, Track().GetWorldCells(), false));
    ASSERT_TRUE(Track().IsVersion6Track());
    // The light 16 units inside the south-west corner of a cell a few cells
    // from the camera; a ring of 32 units reaches into the cells around it.
    const int boxX = cellX + 2, boxZ = cellZ + 1;
    const int32_t terrain = TerrainViewHeightAt(Track().terrain, boxX * 64 + 16, boxZ * 64 + 16);
    for (int32_t d : {-40, 0, 40, 80})
        ASSERT_EQ(TerrainViewHeightAt(Track().terrain, boxX * 64 + d, boxZ * 64 + 80 - d), terrain) << "flat";
    auto box = std::make_unique<GroundBox>();
    box->cellX = uint32_t(boxX);
    box->cellZ = uint32_t(boxZ);
    box->lowHeight = 0;
    box->highHeight = 128 * 60; // 60 ft: 5,760 vertical units, 40 ft above the ground
    ASSERT_TRUE(Track().groundBoxes.Set(7, std::move(box)));
    const int32_t boxTop = 128 * 60 * 3 / 4;
    TrackObject& light = PlaceLight(4, 0, 0, 16.0f);
    light.x = boxX * 64 + 16;
    light.z = boxZ * 64 + 16;
    light.y = 30; // on the box top
    light.yFraction = 0;
    view->SelectObject(4, true);
    const RecordingGuidePainter painter = Record();
    const std::vector<RecordingGuidePainter::Call> lines = painter.Of("line");
    ASSERT_EQ(lines.size(), 73u);
    ExpectRingOnScreen(lines, 0);
    const int32_t lamp = boxTop + 8 * 96;
    int onBox = 0, onTerrain = 0;
    for (int k = 0; k < 72; ++k) {
        const auto a = RingAt(light.x, light.z, k, 32.0), b = RingAt(light.x, light.z, k + 1, 32.0);
        auto height = [&](const std::array<int32_t, 2>& p) {
            const bool inBox = (p[0] >> 6) == boxX && (p[1] >> 6) == boxZ;
            return inBox ? boxTop : terrain;
        };
        (height(a) == boxTop ? onBox : onTerrain)++;
        ExpectLineAt(lines[std::size_t(k)], Grid(a[0], a[1], height(a)), Grid(b[0], b[1], height(b)),
                     "ring segment " + std::to_string(k));
    }
    EXPECT_GT(onBox, 10);
    EXPECT_GT(onTerrain, 10);
    ExpectLineAt(lines[72], Grid(light.x, light.z, boxTop), Grid(light.x, light.z, lamp), "post on the box");

    // The lamp below the box's bottom sees the terrain: the whole ring on the ground.
    light.light.height = -30.0f;
    light.y = kFlatByte;
    const std::vector<RecordingGuidePainter::Call> below = Record().Of("line");
    ASSERT_EQ(below.size(), 73u);
    for (int k = 0; k < 72; ++k) {
        const auto a = RingAt(light.x, light.z, k, 32.0), b = RingAt(light.x, light.z, k + 1, 32.0);
        ExpectLineAt(below[std::size_t(k)], Grid(a[0], a[1], terrain), Grid(b[0], b[1], terrain),
                     "ground ring segment " + std::to_string(k));
    }
}

TEST_F(LightGuideScreenTest, OverTheOpenGLFrameTheMarksFollowTheRenderersProjection)
{
    const int cellX = view->CameraCellX(), cellZ = view->CameraCellY();
    FlattenAround(cellX, cellZ);
    TrackObject& light = PlaceLight(4, 40, -30, 24.0f);
    view->SelectObject(4, true);

    // The OpenGL frame's camera without a window: the recording GL table.
    RecordingGL rec;
    FakeGlDevice device(rec);
    Settings().useOpenGL = 1;
    const int width = view->FrameBuffer().width, height = std::abs(view->FrameBuffer().height);
    COpenGLTerrainRenderer& r = view->Renderer();
    r.SetCamera(view->CameraX(), view->CameraY(), view->CameraAltitude(), view->CameraCellX(), view->CameraCellY(),
                view->Yaw(), view->Pitch());
    r.SetFieldOfView(Settings().fieldOfView);
    ASSERT_EQ(r.BeginFrame(&device, width, height, &view->TerrainTdb(), 0, 0, 0), 1);
    // As the terrain pass leaves the camera: centred on the screen.
    r.SetPerspective(width / 2, height / 2);
    r.SetWindowTransform(width / 2, height / 2);

    // Only the painter of the frame that is showing draws.
    EXPECT_TRUE(Record(false).Empty()) << "the software painter over an OpenGL frame";
    const RecordingGuidePainter painter = Record(true);
    r.EndFrame();
    const std::vector<RecordingGuidePainter::Call> lines = painter.Of("line");
    ASSERT_EQ(lines.size(), 73u);
    ExpectRingOnScreen(lines, 0);
    const int32_t ground = kFlatByte * 192;
    for (int k = 0; k < 72; ++k) {
        const auto a = RingAt(light.x, light.z, k, 48.0), b = RingAt(light.x, light.z, k + 1, 48.0);
        ExpectLineAt(lines[std::size_t(k)], Grid(a[0], a[1], ground), Grid(b[0], b[1], ground),
                     "ring segment " + std::to_string(k));
    }
    ExpectLineAt(lines[72], Grid(light.x, light.z, ground), Grid(light.x, light.z, ground + 8 * 96), "post");
    // The status note under the lamp's point on the OpenGL screen.
    const std::vector<RecordingGuidePainter::Call> notes = painter.Of("textleft");
    ASSERT_EQ(notes.size(), 1u);
    const OverlayPoint lampAt = Screen(Grid(light.x, light.z, ground + 8 * 96));
    EXPECT_EQ(notes[0].points[0], (OverlayPoint{lampAt.x + 8, lampAt.y + 16}));
    EXPECT_EQ(notes[0].text, "Under 32 ft: can vanish between ground vertices.");
    const Circle circle = CircleOf(lines, 0);
    ExpectCentredOn(circle, Screen(Grid(light.x, light.z, ground)));
    EXPECT_GT(circle.radius, 20.0);
    EXPECT_LE(circle.spread, 2.0) << "the renderer projects in floating point";
    r.Release();

    // Back in software, the OpenGL painter draws nothing.
    Settings().useOpenGL = 0;
    EXPECT_TRUE(Record(true).Empty());
    EXPECT_EQ(Record(false).Of("line").size(), 73u);
}
