// Drawing frames in the running program: the draw list of a frame, the
// software frame's objects, the screen projection and the fog volumes.

#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "app/ProgramSettings.h"
#include "app/RunningApp.h"
#include "track/GroundBox.h"
#include "track/TrackObject.h"
#include "view/ModelBytes.h"
#include "view/OrmelView.h"
#include "gl/FakeGlDevice.h"
#include "gl/GLFrameStats.h"
#include "gl/RecordingGL.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <array>
#include <set>

namespace {

class ViewFrameTest : public ::testing::Test, public RunningApp
{
protected:
    void SetUp() override
    {
        ViewOnlyMode() = false;
        ASSERT_TRUE(Start("ormel-frame-"));
        view = app->Frame()->View();
        ASSERT_NE(view, nullptr);
        doc = app->Document();
        Settings().alwaysShowObjects = 1;
        Settings().alwaysShowGroundBoxes = 1;
    }
    void TearDown() override
    {
        Settings().alwaysShowObjects = 0;
        Settings().alwaysShowGroundBoxes = 0;
        ViewOnlyMode() = false;
        Stop();
    }
    CTrackPOD& Track() { return doc->track; }
    // A model-less object at an offset (position units) from the camera.
    TrackObject& Place(int slot, int dx, int dz, int type = kObjectDefault)
    {
        auto object = std::make_unique<TrackObject>();
        object->x = view->CameraX() + dx;
        object->z = view->CameraY() + dz;
        object->y = view->CameraAltitude() / 3; // level with the camera
        object->width = 4;
        object->length = 4;
        object->height = 4;
        object->type = type;
        TrackObject& ref = *object;
        Track().objects.Set(slot, std::move(object));
        return ref;
    }
    // The draw-list entry of an object slot, or null.
    const ViewDrawEntry* EntryOf(int id) const
    {
        for (const ViewDrawEntry& e : view->DrawList())
            if (e.id == id)
                return &e;
        return nullptr;
    }

    COrmelView* view = nullptr;
    COrmelDoc* doc = nullptr;
};

// The rows and columns of the frame's pixels that differ from an earlier
// frame: top, bottom, left, right; bottom is -1 when none differs.
std::array<int, 4> ChangedBounds(const platform::Dib8& frame, const std::vector<uint8_t>& before)
{
    int top = frame.height, bottom = -1, left = frame.width, right = -1;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const std::size_t at = std::size_t(y) * std::size_t(frame.width) + std::size_t(x);
            if (frame.indices[at] == before[at])
                continue;
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            left = std::min(left, x);
            right = std::max(right, x);
        }
    return {top, bottom, left, right};
}

} // namespace

TEST_F(ViewFrameTest, DrawListHoldsWhatIsSeenFarthestFirst)
{
    // Objects all around the camera at growing distances, one ground box.
    int slot = 0;
    for (int d = 200; d <= 1400; d += 400) {
        Place(slot++, d, 0);
        Place(slot++, -d, 0);
        Place(slot++, 0, d);
        Place(slot++, 0, -d);
    }
    Place(slot++, 0, 600, kObjectFog); // listed: only its drawing differs
    const int outside = slot;
    Place(slot++, 0, 64 * 40); // beyond the 64-cell window
    view->Redraw();
    const auto list = view->DrawList();
    ASSERT_GE(list.size(), 4u);
    ASSERT_LT(list.size(), std::size_t(slot)); // what is behind the camera is left out
    for (std::size_t i = 1; i < list.size(); ++i)
        EXPECT_GE(list[i - 1].projected[2], list[i].projected[2]);
    std::set<int> ids;
    EXPECT_EQ(EntryOf(outside), nullptr);
    for (const ViewDrawEntry& e : list) {
        EXPECT_FALSE(e.IsGroundBox());
        EXPECT_GE(e.projected[2], 10);
        EXPECT_TRUE(ids.insert(e.id).second);
        const TrackObject* object = Track().objects.Get(e.id);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(e.position, ObjectGridPoint(*object, view->CameraCellX(), view->CameraCellY()));
    }
    // Along one direction the farther objects come first.
    const ViewDrawEntry& farthest = list.front();
    const TrackObject* far = Track().objects.Get(farthest.id);
    const int dx = far->x - view->CameraX(), dz = far->z - view->CameraY();
    EXPECT_EQ(std::max(std::abs(dx), std::abs(dz)), 1400);

    // Objects hidden from the frame: nothing is listed.
    Settings().alwaysShowObjects = 0;
    Settings().alwaysShowGroundBoxes = 0;
    view->Redraw();
    EXPECT_TRUE(view->DrawList().empty());
}

TEST_F(ViewFrameTest, SoftwareFrameDrawsColliderBoxesAndSkipsFog)
{
    // Find the direction the camera looks along, then place one box there.
    int slot = 0;
    for (auto [dx, dz] : {std::pair{600, 0}, {-600, 0}, {0, 600}, {0, -600}})
        Place(slot++, dx, dz);
    view->Redraw();
    ASSERT_FALSE(view->DrawList().empty());
    const int ahead = view->DrawList().front().id;
    const TrackObject saved = *Track().objects.Get(ahead);
    for (int i = 0; i < slot; ++i)
        Track().objects.Take(i);
    view->Redraw();
    const std::vector<uint8_t> empty = view->FrameBuffer().indices;

    TrackObject& box = Place(0, saved.x - view->CameraX(), saved.z - view->CameraY());
    view->Redraw();
    ASSERT_EQ(view->DrawList().size(), 1u);
    const ViewDrawEntry entry = view->DrawList().front();
    const auto& frame = view->FrameBuffer();
    ASSERT_GE(entry.projected[0], 0);
    ASSERT_LT(entry.projected[0], frame.width);
    ASSERT_GE(entry.projected[1], 0);
    ASSERT_LT(entry.projected[1], frame.height);
    const std::size_t at = std::size_t(entry.projected[1]) * std::size_t(frame.width) + std::size_t(entry.projected[0]);
    const TrackPalette& palette = Track().palette;
    const std::set<int> boxColours{palette.FindNearest(60, 0, 100), palette.FindNearest(140, 0, 200),
                                   palette.FindNearest(100, 0, 150)};
    EXPECT_TRUE(boxColours.count(frame.indices[at])) << int(frame.indices[at]);
    EXPECT_NE(frame.indices, empty);

    // A Fog object at the same place is listed but draws nothing.
    box.type = kObjectFog;
    view->Redraw();
    EXPECT_EQ(view->DrawList().size(), 1u);
    EXPECT_EQ(view->FrameBuffer().indices, empty);
    // Hide Collider Boxes hides every box but a Ramp's.
    box.type = kObjectDefault;
    Settings().hideColliderBoxes = 1;
    view->Redraw();
    EXPECT_EQ(view->FrameBuffer().indices, empty);
    box.type = kObjectRamp;
    view->Redraw();
    EXPECT_NE(view->FrameBuffer().indices, empty);
    Settings().hideColliderBoxes = 0;

    // The software projection places the point where the frame drew it.
    ScreenPoint screen;
    int32_t depth = 0;
    FixedPoint3 camera;
    const std::array<int32_t, 3> point = entry.position;
    view->Redraw();
    EXPECT_FALSE(view->ProjectToScreen(point, screen, depth, nullptr, 10)); // software needs the camera point
    ASSERT_TRUE(view->ProjectToScreen(point, screen, depth, &camera, 10));
    EXPECT_EQ(screen.x, entry.projected[0]);
    EXPECT_EQ(screen.y, entry.projected[1]);
    EXPECT_EQ(depth, entry.projected[2]);
    EXPECT_FALSE(view->ProjectToScreen(point, screen, depth, &camera, entry.projected[2])); // at the minimum
}

TEST_F(ViewFrameTest, ATallModelStandsUprightInTheSoftwareFrame)
{
    // The sample tree, 48 ft tall and 4 ft wide, placed 150 ft ahead with its
    // foot 16 ft below the eye.
    auto model = std::make_unique<CTrackModel>();
    ASSERT_TRUE(model->LoadFromBytes(SampleTreeModelBytes(), "MODELS\\TREE48.BIN"));
    CTrackModel& tree = *model;
    Track().models.Set(0, std::move(model));
    view->BuildModelMesh(tree);
    ASSERT_NE(tree.displayMesh, nullptr);
    int slot = 0;
    for (auto [dx, dz] : {std::pair{300, 0}, {-300, 0}, {0, 300}, {0, -300}})
        Place(slot++, dx, dz);
    view->Redraw();
    ASSERT_FALSE(view->DrawList().empty());
    const TrackObject saved = *Track().objects.Get(view->DrawList().front().id);
    for (int i = 0; i < slot; ++i)
        Track().objects.Take(i);
    view->Redraw();
    const std::vector<uint8_t> empty = view->FrameBuffer().indices;

    TrackObject& object = Place(0, saved.x - view->CameraX(), saved.z - view->CameraY());
    object.y -= 8; // 16 ft (2-ft steps)
    object.SetModel(&tree);
    view->Redraw();
    ASSERT_EQ(view->DrawList().size(), 1u);
    const ViewDrawEntry entry = view->DrawList().front();
    const auto& frame = view->FrameBuffer();
    const auto [top, bottom, left, right] = ChangedBounds(frame, empty);
    ASSERT_GE(bottom, 0) << "the tree is drawn";
    const int tall = bottom - top + 1, wide = right - left + 1;
    EXPECT_GT(tall, 6 * wide) << tall << " x " << wide;
    // It rises from its foot: the foot is the object's point, the crown far above it.
    EXPECT_NEAR(bottom, entry.projected[1], 2);
    EXPECT_LT(top, entry.projected[1] - 30);
    EXPECT_LE(left, entry.projected[0]);
    EXPECT_GE(right, entry.projected[0]);
}

TEST_F(ViewFrameTest, TheBackdropRingStandsOnTheHorizonInTheSoftwareFrame)
{
    // The horizon row: where an object level with the eye projects.
    int slot = 0;
    for (auto [dx, dz] : {std::pair{600, 0}, {-600, 0}, {0, 600}, {0, -600}})
        Place(slot++, dx, dz);
    view->Redraw();
    ASSERT_FALSE(view->DrawList().empty());
    const int horizon = view->DrawList().front().projected[1];
    for (int i = 0; i < slot; ++i)
        Track().objects.Take(i);
    Settings().showBackdrop = 1;
    view->Redraw();
    const std::vector<uint8_t> empty = view->FrameBuffer().indices;

    // Panels 100 ft tall all around, 1,000 ft away: a band from the horizon up, the whole width wide.
    Track().backdropModel = std::make_unique<CTrackModel>();
    ASSERT_TRUE(Track().backdropModel->LoadFromBytes(SampleBackdropModelBytes(), "MODELS\\RING.BIN"));
    view->BuildModelMesh(*Track().backdropModel);
    ASSERT_NE(Track().backdropModel->displayMesh, nullptr);
    view->Redraw();
    const auto& frame = view->FrameBuffer();
    const auto [top, bottom, left, right] = ChangedBounds(frame, empty);
    ASSERT_GE(bottom, 0) << "the backdrop is drawn";
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, frame.width - 1);
    EXPECT_NEAR(bottom, horizon, 3);
    EXPECT_LT(top, horizon - 15);
    EXPECT_GT(top, horizon - frame.height / 4);
    void* mesh = Track().backdropModel->displayMesh;
    Track().backdropModel.reset();
    view->DeleteModelMesh(mesh);
}

TEST_F(ViewFrameTest, FogVolumesFollowWeatherSizeAndPreview)
{
    TrackObject& fog = Place(3, 100, 100, kObjectFog);
    fog.width = 1;
    fog.fog.weatherMask = 1; // clear only
    TrackObject& thin = Place(5, 0, 0, kObjectFog);
    thin.width = 0;
    Place(7, 0, 0, kObjectDefault);
    Settings().previewWeather = 0;
    ASSERT_EQ(view->CollectFogVolumes(), 1);
    const FogVolume& v = view->FogVolumes()[0];
    EXPECT_EQ(v.key, 4);
    EXPECT_EQ(v.outlineCount, 48);
    EXPECT_FLOAT_EQ(v.verticalScale, 96.0f);
    EXPECT_FLOAT_EQ(v.top - v.bottom, 4 * 96.0f);
    EXPECT_FLOAT_EQ(v.shape[0], 1.0f);
    EXPECT_FLOAT_EQ(v.shape[12], fog.fog.softBottom);
    const auto grid = ObjectGridPoint(fog, view->CameraCellX(), view->CameraCellY());
    EXPECT_NEAR(v.centreX, float(grid[0]), 0.01f);
    EXPECT_NEAR(v.centreZ, float(grid[1]), 0.01f);
    // Another weather: the mask leaves it out.
    Settings().previewWeather = 6;
    EXPECT_EQ(view->CollectFogVolumes(), 0);
    Settings().previewWeather = 0;

    // A dialog's preview replaces the stored parameters until it ends.
    FogParams preview = fog.fog;
    preview.roundness = 0.0f;
    preview.red = 0.25f;
    view->SetFogPreview(&fog, &preview, true);
    ASSERT_EQ(view->CollectFogVolumes(), 1);
    EXPECT_EQ(view->FogVolumes()[0].outlineCount, 4);
    EXPECT_FLOAT_EQ(view->FogVolumes()[0].red, 0.25f);
    view->SetFogPreview(nullptr, nullptr, false);
    ASSERT_EQ(view->CollectFogVolumes(), 1);
    EXPECT_EQ(view->FogVolumes()[0].outlineCount, 48);
    // Objects hidden: no volumes.
    Settings().alwaysShowObjects = 0;
    EXPECT_EQ(view->CollectFogVolumes(), 0);
}

TEST_F(ViewFrameTest, LightGlowsCountTheFirst128LightsInSlotOrder)
{
    Settings().showLightGlows = 1;
    // Lights without a visible source still count towards the 128.
    for (int slot = 0; slot < 130; ++slot) {
        TrackObject& light = Place(slot, 64 * (slot % 10), 64 * (slot / 10), kObjectLight);
        light.light.visibleSource = slot < 100 ? 0 : 1;
    }
    Place(200, 0, 0, kObjectDefault);
    EXPECT_EQ(view->DrawLightGlowsPass(), 28); // slots 100..127
    EXPECT_FLOAT_EQ(view->LightGlows()[0].position[0],
                    float(ObjectGridPoint(*Track().objects.Get(100), view->CameraCellX(), view->CameraCellY())[0]));
    // A dialog's preview turns a default object into a glowing light.
    LightParams preview;
    preview.visibleSource = 2;
    TrackObject* plain = Track().objects.Get(200);
    Track().objects.Take(0);
    view->SetLightPreview(plain, &preview, true);
    EXPECT_EQ(view->DrawLightGlowsPass(), 29); // slot 128 joins; 200 is beyond the 128 seen
    view->SetLightPreview(nullptr, nullptr, false);
    Settings().showLightGlows = 0;
    EXPECT_EQ(view->DrawLightGlowsPass(), 0);
    Settings().showLightGlows = 1;
}

TEST_F(ViewFrameTest, MistsJoinTheFogVolumesOutsideWireDisplay)
{
    Place(3, 100, 100, kObjectFog);
    WaterfallMistEntry fall;
    fall.streamCount = 2;
    fall.keptMask = 0b10;
    fall.streams[1].width = 10;
    fall.streams[1].length = 10;
    fall.streams[1].height = 5;
    view->WaterfallMists().waterfalls = {fall};
    ASSERT_EQ(view->CollectFogVolumes(), 2);
    EXPECT_EQ(view->FogVolumes()[0].key, 4);
    EXPECT_EQ(view->FogVolumes()[1].key, 100001);
    // Wire display draws the fog objects only.
    view->OnViewSetting(13, 1);
    EXPECT_EQ(view->CollectFogVolumes(), 1);
    view->OnViewSetting(13, 0);
    view->WaterfallMists().waterfalls.clear();
}

TEST_F(ViewFrameTest, CellCentresProjectWhereTheSoftwareFrameDrawsThem)
{
    Settings().useOpenGL = 0;
    view->OnViewSetting(2, 0); // looking straight down
    std::array<int32_t, 3> point{};
    const int cx = view->CameraCellX(), cy = view->CameraCellY();
    view->CellCentrePoint(cx + 1, cy - 2, point);
    EXPECT_EQ(point[0], 4096 + 2048);
    EXPECT_EQ(point[1], -2 * 4096 + 2048);
    // Some cell around the camera is on screen, placed as the projection service places it.
    int onScreen = 0;
    for (int dy = -6; dy <= 6; ++dy)
        for (int dx = -6; dx <= 6; ++dx) {
            ScreenPoint screen{-1000, -1000};
            if (!view->ProjectCellCentre(cx + dx, cy + dy, screen))
                continue;
            ++onScreen;
            EXPECT_GE(screen.x, -6);
            EXPECT_LT(screen.x, view->FrameBuffer().width + 6);
            view->CellCentrePoint(cx + dx, cy + dy, point);
            ScreenPoint again;
            int32_t depth = 0;
            FixedPoint3 camera;
            ASSERT_TRUE(view->ProjectToScreen(point, again, depth, &camera, 10));
            EXPECT_EQ(again, screen);
        }
    EXPECT_GT(onScreen, 0);
    // Between frames the mouse projects the grid alone: the same screen positions again.
    view->ProjectSoftwareGrid();
    ScreenPoint after;
    int32_t depth = 0;
    FixedPoint3 camera;
    view->CellCentrePoint(cx, cy, point);
    ScreenPoint before;
    const bool seen = view->ProjectCellCentre(cx, cy, before);
    if (seen) {
        ASSERT_TRUE(view->ProjectToScreen(point, after, depth, &camera, 10));
        EXPECT_EQ(after, before);
    }
}

TEST_F(ViewFrameTest, OverviewArrowPointsAlongTheHeadingFromTheCameraCell)
{
    // A 256-cell world drawn 128 x 128: the camera cell (even) plus one, halved.
    const int cx = view->CameraCellX(), cy = view->CameraCellY();
    const std::array<QPoint, 3> arrow = view->OverviewArrow(128, 128);
    EXPECT_EQ(arrow[0], QPoint((cx + 1) * 128 / 256, 128 - (cy + 1) * 128 / 256));
    // The back corners lie behind the tip, mirrored about the heading.
    const QPoint mid = (arrow[1] + arrow[2]) / 2;
    EXPECT_NE(mid, arrow[0]);
    EXPECT_EQ(std::abs((arrow[1] - arrow[0]).manhattanLength() - (arrow[2] - arrow[0]).manhattanLength()) <= 1, true);
}

TEST_F(ViewFrameTest, EightFootTerrainNoticeIsShownOncePerActivation)
{
    COrmelFrame* main = app->Frame();
    main->SetMessageText("Ready");
    Settings().useOpenGL = 0;
    view->Redraw();
    EXPECT_EQ(main->MessageText(), "Ready"); // the 32-ft grid: no notice
    ASSERT_TRUE(Track().terrain.SetMode(kTerrainSpline16));
    view->Redraw();
    const std::string notice = "This track's 8 ft terrain is shown in OpenGL only (Options \u203a General).";
    EXPECT_EQ(main->MessageText(), notice);
    main->SetMessageText("Ready");
    view->Redraw();
    EXPECT_EQ(main->MessageText(), "Ready");
    view->OnActivateView(true);
    view->Redraw();
    EXPECT_EQ(main->MessageText(), notice);
}

TEST_F(ViewFrameTest, WithoutAnOpenGLContextTheViewDrawsInSoftwareAndSaysSoOnce)
{
    COrmelFrame* main = app->Frame();
    // The platform is asked for no context at all: this runs the same with or without a display.
    int asked = 0;
    view->SetGLSurfaceFactory([&asked](QWidget*) -> ViewGLSurface* {
        ++asked;
        return nullptr;
    });
    Settings().useOpenGL = 1;
    main->show();
    view->Redraw();
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    view->Redraw();
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(view->OpenGLGivenUp());
    EXPECT_EQ(asked, 1) << "the session asks for a surface once";
    EXPECT_EQ(main->MessageText(), "OpenGL is not available; the view draws in software.");
    EXPECT_TRUE(view->GLSurface() == nullptr || !view->GLSurface()->isVisible());
    // The rest of the session draws in software, without saying it again.
    main->SetMessageText("Ready");
    const int before = view->RedrawCount();
    std::fill(const_cast<std::vector<uint8_t>&>(view->FrameBuffer().indices).begin(),
              const_cast<std::vector<uint8_t>&>(view->FrameBuffer().indices).end(), uint8_t(7));
    view->Redraw();
    EXPECT_EQ(view->RedrawCount(), before + 1);
    EXPECT_EQ(main->MessageText(), "Ready");
    EXPECT_NE(std::count(view->FrameBuffer().indices.begin(), view->FrameBuffer().indices.end(), uint8_t(7)),
              std::ptrdiff_t(view->FrameBuffer().indices.size()));
    EXPECT_EQ(asked, 1);
    main->hide();
    Settings().useOpenGL = 0;
    view->SetGLSurfaceFactory({});
}

TEST_F(ViewFrameTest, OpenGLFrameRunsItsPassesInOrder)
{
    Place(0, 700, 0);
    Settings().alwaysShowCourse = 1;
    Settings().displayFps = 1;
    Settings().performanceReadout = 1;
    RecordingGL rec;
    FakeGlDevice device(rec);
    std::vector<std::string> steps;
    view->glFrameStepObserver = [&](const char* step) {
        steps.emplace_back(step);
        rec.calls.push_back(std::string("step ") + step);
    };
    const auto at = [&](const std::string& step) { return rec.Find("step " + step); };

    ASSERT_TRUE(view->RenderOpenGLFrameWith(&device));
    // The game's sky first, behind everything.
    const std::vector<std::string> full = {"begin", "sky", "terrain", "objects", "vegetation", "water",
                                           "lakes", "fog volumes", "glows", "sun", "courses", "overlay",
                                           "fps", "perf readout", "overlay end", "end"};
    EXPECT_EQ(steps, full);
    // The readout waits for the GPU when the category changes to terrain,
    // and counts the track's objects against the draw list.
    const int finish = rec.Find("finish", at("begin"));
    EXPECT_GT(finish, at("begin"));
    EXPECT_LT(finish, at("terrain"));
    EXPECT_EQ(gl::GetFrameStats().objectsInTrack, 1);
    EXPECT_EQ(gl::GetFrameStats().objectsPastCulling, int(view->DrawList().size()));
    // The overlay bracket switches to screen pixels before the overlays; the
    // readout's panel is drawn inside it, and the frame is shown at its end.
    const int ortho = rec.Find("ortho", at("courses"));
    EXPECT_GT(ortho, at("courses"));
    EXPECT_LT(ortho, at("overlay"));
    const int panel = rec.Find("recti", at("perf readout"));
    EXPECT_GT(panel, at("perf readout"));
    EXPECT_LT(panel, at("overlay end"));
    EXPECT_GT(rec.Find("swap", at("end")), at("end"));

    // Wire display: no vegetation, water, lakes or glows; fog volumes, sun and overlays
    // remain. Without Show Course, FPS or the readout those go too.
    view->OnViewSetting(13, 1);
    Settings().alwaysShowCourse = 0;
    Settings().displayFps = 0;
    Settings().performanceReadout = 0;
    steps.clear();
    rec.calls.clear();
    ASSERT_TRUE(view->RenderOpenGLFrameWith(&device));
    EXPECT_EQ(steps, (std::vector<std::string>{"begin", "terrain", "objects", "fog volumes", "sun", "overlay",
                                               "perf readout", "overlay end", "end"}));
    // The course mode draws the courses whatever Show Course says.
    view->OnViewSetting(14, kEditCourse);
    steps.clear();
    ASSERT_TRUE(view->RenderOpenGLFrameWith(&device));
    EXPECT_NE(std::find(steps.begin(), steps.end(), "courses"), steps.end());

    view->glFrameStepObserver = nullptr;
    view->OnViewSetting(13, 0);
    view->OnViewSetting(14, kEditTerrain);
    view->Renderer().Release();
    gl::SetPerfReadoutFlag(0);
    gl::ResetFrameTiming();
}
