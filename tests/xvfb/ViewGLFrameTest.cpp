// The running program on a real display: the view's OpenGL surface draws the
// frame, both renderers put the same object at the same place, a track
// opened from a project file shows on the screen in software and in OpenGL,
// and over the OpenGL frame a click takes only the object whose Properties
// window is open.

#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "app/ProgramSettings.h"
#include "app/RunningApp.h"
#include "atmosphere/ui/ObjectPropertiesDlg.h"
#include "track/TrackObject.h"
#include "view/ModelBytes.h"
#include "view/OrmelView.h"
#include "xvfb/ShownProgram.h"

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QOpenGLWidget>
#include <QRect>
#include "support/ScriptedPrompts.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <set>
#include <tuple>

// The bounding box of the pixels in which two pictures differ (empty when none do).
QRect DiffBox(const QImage& before, const QImage& after)
{
    QRect box;
    if (before.size() != after.size())
        return box;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            if (after.pixel(x, y) != before.pixel(x, y))
                box |= QRect(x, y, 1, 1);
    return box;
}

namespace {

struct Blob
{
    double x = 0, y = 0;
    int count = 0;
};

// The mean position of the pixels in which two pictures differ.
Blob DiffBlob(const QImage& before, const QImage& after)
{
    Blob b;
    if (before.size() != after.size())
        return b;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            if (after.pixel(x, y) != before.pixel(x, y)) {
                b.x += x;
                b.y += y;
                ++b.count;
            }
    if (b.count) {
        b.x /= b.count;
        b.y /= b.count;
    }
    return b;
}

class ViewGLFrameTest : public ::testing::Test, public RunningApp
{
protected:
    void SetUp() override
    {
        ViewOnlyMode() = false;
        ASSERT_TRUE(Start("ormel-glframe-"));
        frame = app->Frame();
        view = frame->View();
        ASSERT_NE(view, nullptr);
        Settings().alwaysShowObjects = 1;
        Settings().showBackdrop = 0;
        // A light background that no box colour is near.
        Settings().colors[0] = platform::Rgb(255, 255, 255);
        view->UpdatePalette();
        frame->resize(1100, 900);
        frame->show();
        Settle();
    }
    void TearDown() override
    {
        Settings().alwaysShowObjects = 0;
        Settings().useOpenGL = 0;
        Stop();
    }
    // Lets the window system deliver what showing and drawing posted (no waiting).
    static void Settle()
    {
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    // The OpenGL surface's current picture: the surface draws a frame first when it holds none.
    QImage GLPicture()
    {
        auto* surface = qobject_cast<QOpenGLWidget*>(view->GLSurface());
        if (!surface)
            return {};
        return surface->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    }
    QImage SoftwarePicture() const
    {
        QImage image = platform::ToImage(view->FrameBuffer());
        return image.convertToFormat(QImage::Format_RGB32);
    }
    // One collider box ahead of the camera, level with it; its grid-relative point.
    std::array<int32_t, 3> PlaceBoxAhead()
    {
        CTrackPOD& track = app->Document()->track;
        for (auto [dx, dz] : {std::pair{700, 0}, {-700, 0}, {0, 700}, {0, -700}}) {
            auto object = std::make_unique<TrackObject>();
            object->x = view->CameraX() + dx;
            object->z = view->CameraY() + dz;
            object->y = view->CameraAltitude() / 3;
            object->width = object->length = object->height = 12;
            const TrackObject copy = *object;
            track.objects.Set(0, std::move(object));
            Settings().useOpenGL = 0;
            view->Redraw();
            if (!view->DrawList().empty())
                return ObjectGridPoint(copy, view->CameraCellX(), view->CameraCellY());
        }
        return {};
    }

    COrmelFrame* frame = nullptr;
    COrmelView* view = nullptr;
};

} // namespace

TEST_F(ViewGLFrameTest, OpenGLFrameDrawsTheSameObjectAtTheSamePlace)
{
    const std::array<int32_t, 3> point = PlaceBoxAhead();
    ASSERT_FALSE(view->DrawList().empty());
    TrackObject box = *app->Document()->track.objects.Get(0);
    ScreenPoint softScreen;
    int32_t depth = 0;
    FixedPoint3 camera;
    ASSERT_TRUE(view->ProjectToScreen(point, softScreen, depth, &camera, 10));
    const QImage softWith = SoftwarePicture();
    app->Document()->track.objects.Take(0);
    view->Redraw();
    const QImage softWithout = SoftwarePicture();

    Settings().useOpenGL = 1;
    view->Redraw();
    Settle();
    ASSERT_NE(view->GLSurface(), nullptr);
    const QImage glWithout = GLPicture();
    ASSERT_FALSE(view->OpenGLGivenUp()) << "no OpenGL context under the test display";
    app->Document()->track.objects.Set(0, std::make_unique<TrackObject>(box));
    view->Redraw();
    const QImage glWith = GLPicture();
    ASSERT_EQ(glWith.size(), softWith.size());
    xvfbtest::SaveShot(glWith, "gl-frame-box.png");
    xvfbtest::SaveShot(softWith, "software-frame-box.png");
    xvfbtest::SaveShot(glWithout, "gl-frame-nobox.png");
    xvfbtest::SaveShot(softWithout, "software-frame-nobox.png");

    const Blob soft = DiffBlob(softWithout, softWith);
    const Blob hard = DiffBlob(glWithout, glWith);
    ASSERT_GT(soft.count, 20);
    ASSERT_GT(hard.count, 20);
    EXPECT_NEAR(hard.x, soft.x, 2.0);
    EXPECT_NEAR(hard.y, soft.y, 2.0);
    EXPECT_NEAR(double(hard.count), double(soft.count), soft.count * 0.25);

    // The projection service answers alike with either renderer.
    ScreenPoint glScreen;
    ASSERT_TRUE(view->ProjectToScreen(point, glScreen, depth, &camera, 10));
    EXPECT_LE(std::abs(glScreen.x - softScreen.x), 1);
    EXPECT_LE(std::abs(glScreen.y - softScreen.y), 1);
}

TEST_F(ViewGLFrameTest, ATallModelStandsUprightInBothRenderersAndInThePreview)
{
    // The sample .BIN tree (48 ft tall, 4 ft wide) at the box's place, its foot
    // 16 ft below the eye.
    PlaceBoxAhead();
    ASSERT_FALSE(view->DrawList().empty());
    CTrackPOD& track = app->Document()->track;
    auto model = std::make_unique<CTrackModel>();
    ASSERT_TRUE(model->LoadFromBytes(SampleTreeModelBytes(), "MODELS\\TREE48.BIN"));
    CTrackModel& tree = *model;
    track.models.Set(0, std::move(model));
    view->BuildModelMesh(tree);
    ASSERT_NE(tree.displayMesh, nullptr);
    TrackObject placed = *track.objects.Get(0);
    placed.y -= 8; // 16 ft (2-ft steps)
    placed.SetModel(&tree);
    const std::array<int32_t, 3> foot = ObjectGridPoint(placed, view->CameraCellX(), view->CameraCellY());

    track.objects.Take(0);
    view->Redraw();
    const QImage softWithout = SoftwarePicture();
    track.objects.Set(0, std::make_unique<TrackObject>(placed));
    view->Redraw();
    const QImage softWith = SoftwarePicture();
    ScreenPoint softFoot;
    int32_t depth = 0;
    FixedPoint3 camera;
    ASSERT_TRUE(view->ProjectToScreen(foot, softFoot, depth, &camera, 10));

    Settings().useOpenGL = 1;
    view->Redraw();
    Settle();
    ASSERT_NE(view->GLSurface(), nullptr);
    const QImage glWith = GLPicture();
    ASSERT_FALSE(view->OpenGLGivenUp()) << "no OpenGL context under the test display";
    track.objects.Take(0);
    view->Redraw();
    const QImage glWithout = GLPicture();
    ScreenPoint glFoot;
    ASSERT_TRUE(view->ProjectToScreen(foot, glFoot, depth, &camera, 10));
    xvfbtest::SaveShot(softWith, "software-frame-tree.png");
    xvfbtest::SaveShot(glWith, "gl-frame-tree.png");

    for (const auto& [name, box, at] : {std::tuple{"software", DiffBox(softWithout, softWith), softFoot},
                                        std::tuple{"OpenGL", DiffBox(glWithout, glWith), glFoot}}) {
        SCOPED_TRACE(name);
        ASSERT_FALSE(box.isEmpty());
        EXPECT_GT(box.height(), 6 * box.width()) << box.width() << " x " << box.height();
        // The foot is at the object's point, the crown far above it.
        EXPECT_NEAR(box.bottom(), at.y, 3);
        EXPECT_LT(box.top(), at.y - 30);
        EXPECT_NEAR(box.center().x(), at.x, 3);
    }

    // The preview seen from the side (no tilt) turns about the model's origin:
    // the foot in the middle of the picture, the crown above it.
    QImage preview;
    ASSERT_EQ(
        view->DrawModelPreview(96, 96, static_cast<const CPolyMesh*>(tree.displayMesh), 0, 0, 1, 0, &preview),
        1);
    ASSERT_EQ(preview.size(), QSize(96, 96));
    QImage plain = preview.copy();
    plain.fill(preview.pixel(0, 0));
    const QRect shape = DiffBox(plain, preview);
    ASSERT_FALSE(shape.isEmpty());
    EXPECT_GT(shape.height(), 6 * shape.width()) << shape.width() << " x " << shape.height();
    EXPECT_NEAR(shape.bottom(), 48, 2);
    EXPECT_LT(shape.top(), 48 - 20);
    void* mesh = tree.displayMesh;
    track.models.Set(0, nullptr);
    view->DeleteModelMesh(mesh);
}

TEST_F(ViewGLFrameTest, TheBackdropRingStandsOnTheHorizonInBothRenderers)
{
    // The horizon row: where the box, level with the eye, projects.
    const std::array<int32_t, 3> level = PlaceBoxAhead();
    CTrackPOD& track = app->Document()->track;
    track.objects.Take(0);
    Settings().showBackdrop = 1;
    // The sky's plain colour stands only where no backdrop covers it; the pictures
    // compare the ring alone.
    const int showSky = Settings().showSky;
    Settings().showSky = 0;
    auto ring = std::make_unique<CTrackModel>();
    ASSERT_TRUE(ring->LoadFromBytes(SampleBackdropModelBytes(), "MODELS\\RING.BIN"));

    auto pictures = [&](bool openGL) {
        Settings().useOpenGL = openGL ? 1 : 0;
        view->Redraw();
        Settle();
        const QImage without = openGL ? GLPicture() : SoftwarePicture();
        track.backdropModel = std::move(ring);
        view->BuildModelMesh(*track.backdropModel);
        view->Redraw();
        const QImage with = openGL ? GLPicture() : SoftwarePicture();
        void* mesh = track.backdropModel->displayMesh;
        ring = std::move(track.backdropModel);
        view->DeleteModelMesh(mesh);
        ring->displayMesh = nullptr;
        ScreenPoint horizon;
        int32_t depth = 0;
        FixedPoint3 camera;
        EXPECT_TRUE(view->ProjectToScreen(level, horizon, depth, &camera, 10));
        xvfbtest::SaveShot(with, std::string("backdrop-ring-") + (openGL ? "opengl" : "software") + ".png");
        return std::tuple{DiffBox(without, with), horizon.y, with.width()};
    };
    for (bool openGL : {false, true}) {
        SCOPED_TRACE(openGL ? "OpenGL" : "software");
        const auto [box, horizon, width] = pictures(openGL);
        if (openGL) {
            ASSERT_FALSE(view->OpenGLGivenUp()) << "no OpenGL context under the test display";
        }
        // Panels 100 ft tall all around, 1,000 ft away: a band from the horizon up, the whole width wide.
        ASSERT_FALSE(box.isEmpty());
        EXPECT_EQ(box.left(), 0);
        EXPECT_EQ(box.right(), width - 1);
        EXPECT_NEAR(box.bottom(), horizon, 3);
        EXPECT_LT(box.top(), horizon - 15);
        EXPECT_GT(box.height(), 15);
        EXPECT_LT(box.height(), width / 4);
    }
    Settings().showBackdrop = 0;
    Settings().showSky = showSky;
}

TEST_F(ViewGLFrameTest, GoldenTrackShowsOnScreenInSoftwareAndInOpenGL)
{
    // A saved track: a hill of two striped textures at the world's centre,
    // where the camera starts, with a light (its collider box) and three boxes.
    {
        platform::ScriptedPrompts prompts;
        ASSERT_TRUE(app->Document()->OpenDocumentFile(std::string(ORMEL_TEST_DATA) + "/project-v3-scene.oml"));
    }
    CTrackPOD& track = app->Document()->track;
    ASSERT_EQ(track.terrainTextures.Get(1) != nullptr, true);
    std::vector<std::pair<long, TrackObject>> saved;
    for (long slot = 0; slot < 4; ++slot) {
        ASSERT_NE(track.objects.Get(slot), nullptr) << slot;
        saved.emplace_back(slot, *track.objects.Get(slot));
    }
    Settings().useOpenGL = 0;
    view->OnViewSetting(2, 0);
    Settle();
    auto shot = [&](bool gl) {
        Settings().useOpenGL = gl ? 1 : 0;
        view->Redraw();
        Settle();
        if (gl)
            GLPicture(); // the surface holds the frame before the window is grabbed
        return view->grab(QRect(0, 0, view->FrameBuffer().width, view->FrameBuffer().height))
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    const QImage softWith = shot(false);
    const QImage glWith = shot(true);
    ASSERT_FALSE(view->OpenGLGivenUp());
    for (const auto& [slot, object] : saved)
        track.objects.Take(slot);
    const QImage softWithout = shot(false);
    const QImage glWithout = shot(true);
    for (const auto& [slot, object] : saved)
        track.objects.Set(slot, std::make_unique<TrackObject>(object));
    xvfbtest::SaveShot(softWith, "golden-track-software.png");
    xvfbtest::SaveShot(glWith, "golden-track-opengl.png");

    // Both pictures hold the textured hill: two textures of two stripe colours each.
    for (const QImage* picture : {&softWithout, &glWithout}) {
        std::set<QRgb> colours;
        for (int y = 0; y < picture->height(); y += 2)
            for (int x = 0; x < picture->width(); x += 2)
                colours.insert(picture->pixel(x, y));
        EXPECT_GE(colours.size(), 4u);
    }
    // The objects stand at the same place in both.
    const Blob soft = DiffBlob(softWithout, softWith);
    const Blob hard = DiffBlob(glWithout, glWith);
    ASSERT_GT(soft.count, 100);
    ASSERT_GT(hard.count, 100);
    EXPECT_NEAR(hard.x, soft.x, 3.0);
    EXPECT_NEAR(hard.y, soft.y, 3.0);
}

TEST(ViewGLSurfaceOnScreen, SurfaceMadeBeforeTheWindowShowsDrawsOnceShown)
{
    RunningApp program;
    ASSERT_TRUE(program.Start("ormel-glsurface-"));
    COrmelView* view = program.app->Frame()->View();
    ASSERT_NE(view, nullptr);
    Settings().useOpenGL = 1;
    view->Redraw(); // no window yet: the software frame stands in
    const int before = view->Renderer().GetFrameCounter();
    program.app->Frame()->show();
    for (int i = 0; i < 200 && int(view->Renderer().GetFrameCounter()) == before; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_FALSE(view->OpenGLGivenUp());
    ASSERT_NE(view->GLSurface(), nullptr);
    EXPECT_TRUE(view->GLSurface()->isVisible());
    EXPECT_GT(int(view->Renderer().GetFrameCounter()), before);
    Settings().useOpenGL = 0;
    program.Stop();
}

TEST_F(ViewGLFrameTest, HullPickFindsTheObjectUnderThePointSolidBeforeFog)
{
    const std::array<int32_t, 3> point = PlaceBoxAhead();
    ASSERT_FALSE(view->DrawList().empty());
    CTrackPOD& track = app->Document()->track;
    const TrackObject box = *track.objects.Get(0);
    Settings().useOpenGL = 1;
    view->Redraw();
    Settle();
    GLPicture();
    ASSERT_FALSE(view->OpenGLGivenUp());
    ScreenPoint at;
    int32_t depth = 0;
    FixedPoint3 camera;
    ASSERT_TRUE(view->ProjectToScreen(point, at, depth, &camera, 10));
    bool isFog = true;
    EXPECT_EQ(view->PickObjectByHull(at.x, at.y, isFog), 0);
    EXPECT_FALSE(isFog);
    EXPECT_EQ(view->PickObjectByHull(at.x + 200, at.y - 150, isFog), -1);

    // A larger fog volume nearer the camera on the same line: the solid box still wins.
    auto fog = std::make_unique<TrackObject>(box);
    fog->type = kObjectFog;
    fog->x = view->CameraX() + (box.x - view->CameraX()) / 2;
    fog->z = view->CameraY() + (box.z - view->CameraY()) / 2;
    fog->width = fog->length = fog->height = 40;
    track.objects.Set(5, std::move(fog));
    view->Redraw();
    EXPECT_EQ(view->PickObjectByHull(at.x, at.y, isFog), 0);
    EXPECT_FALSE(isFog);
    // Without the box the fog volume is the pick.
    track.objects.Take(0);
    view->Redraw();
    EXPECT_EQ(view->PickObjectByHull(at.x, at.y, isFog), 5);
    EXPECT_TRUE(isFog);
}

// With the Object Properties window open over the OpenGL frame, a press on
// another object neither takes nor drags it: the window's object stays
// outlined. A press on the window's object drags it, its outline following.
TEST_F(ViewGLFrameTest, WithThePropertiesWindowOpenOnlyItsObjectIsTakenAndDraggedInOpenGL)
{
    RegisterObjectPropertyWindows();
    struct Unregister
    {
        ~Unregister()
        {
            COrmelView::SetObjectPropertiesWindowFactory(nullptr);
            COrmelView::SetGroupPropertiesDialogFactory(nullptr);
        }
    } unregister;
    CTrackPOD& track = app->Document()->track;
    frame->PostViewSetting(14, kEditObjects);
    frame->PostViewSetting(2, 0); // looking straight down
    QCoreApplication::sendPostedEvents();
    for (int slot : {1, 2}) {
        auto object = std::make_unique<TrackObject>();
        object->x = view->CameraX() + (slot == 1 ? -60 : 60);
        object->z = view->CameraY();
        object->width = object->length = object->height = 16;
        TrackObject& ref = *object;
        track.objects.Set(slot, std::move(object));
        track.PlaceObjectOnGround(ref);
    }
    Settings().colors[3] = platform::Rgb(0, 0, 255);
    view->UpdatePalette();
    Settings().useOpenGL = 1;
    view->RefreshViewArea();
    view->Redraw();
    ASSERT_TRUE(xvfbtest::SettleUntil([&] {
        return view->OpenGLGivenUp() || (view->GLSurface() && view->GLSurface()->isVisible() &&
                                         view->Renderer().GetFrameCounter() > 0);
    }));
    ASSERT_FALSE(view->OpenGLGivenUp());
    auto screenPoint = [&](int slot) {
        std::array<int32_t, 3> position{};
        OverlayPoint at;
        EXPECT_TRUE(view->ProjectObjectForOverlay(true, track.objects.Get(slot), position, at));
        return QPoint(at.x, at.y);
    };
    // Blue pixels that the outline adds within 40 px of the point.
    auto outlineNear = [&](QPoint at) {
        const int current = view->CurrentObject();
        view->Redraw();
        const QImage shown = GLPicture();
        view->SetCurrentObject(-1);
        view->Redraw();
        const QImage plain = GLPicture();
        view->SetCurrentObject(current);
        view->Redraw();
        int count = 0;
        for (int y = std::max(0, at.y() - 40); y < std::min(shown.height(), at.y() + 40); ++y)
            for (int x = std::max(0, at.x() - 40); x < std::min(shown.width(), at.x() + 40); ++x)
                count += shown.pixel(x, y) != plain.pixel(x, y) && qBlue(shown.pixel(x, y)) > 190 &&
                         qRed(shown.pixel(x, y)) < 64;
        return count;
    };
    uint64_t ms = 1000;
    auto mouse = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, QPoint p) {
        QMouseEvent e(type, QPointF(p), QPointF(view->mapToGlobal(p)), button, buttons, Qt::NoModifier);
        e.setTimestamp(ms);
        QCoreApplication::sendEvent(view, &e);
    };
    auto pressAndDrag = [&](QPoint from, QPoint to) {
        ms += 1000;
        mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, from);
        ms += 300;
        mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, to);
        ms += 100;
        mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, to);
    };

    const QPoint mine = screenPoint(1), other = screenPoint(2);
    ASSERT_EQ(view->PickObjectAt(mine.x(), mine.y()), 1);
    ASSERT_EQ(view->PickObjectAt(other.x(), other.y()), 2);
    mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, mine);
    mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, mine);
    ASSERT_NE(view->PropertiesWindow(), nullptr);
    ASSERT_EQ(view->GetObjectPropertiesIndex(), 1);
    const TrackObject mineBefore = *track.objects.Get(1), otherBefore = *track.objects.Get(2);

    pressAndDrag(other, other + QPoint(0, 80));
    EXPECT_EQ(view->CurrentObject(), 1);
    EXPECT_EQ(track.objects.Get(2)->x, otherBefore.x);
    EXPECT_EQ(track.objects.Get(2)->z, otherBefore.z);
    EXPECT_GT(outlineNear(mine), 0);
    EXPECT_EQ(outlineNear(other), 0);

    pressAndDrag(mine, mine + QPoint(0, 80));
    EXPECT_EQ(view->CurrentObject(), 1);
    EXPECT_TRUE(track.objects.Get(1)->x != mineBefore.x || track.objects.Get(1)->z != mineBefore.z);
    EXPECT_GT(outlineNear(screenPoint(1)), 0);
    EXPECT_EQ(outlineNear(other), 0);
    view->CloseObjectPropertiesWindow(false, false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
