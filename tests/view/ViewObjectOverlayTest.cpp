// The objects mode's overlay over the software frame: what is outlined,
// labelled and pointed at for a small selection, recorded call by call, and
// the same overlay painted onto an image.

#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "app/ProgramSettings.h"
#include "app/RunningApp.h"
#include "gl/FakeGlDevice.h"
#include "gl/RecordingGL.h"
#include "platform/WinCodes.h"
#include "render/DrawList.h"
#include "track/GroundBox.h"
#include "track/TrackObject.h"
#include "view/ModelBytes.h"
#include "view/OrmelView.h"
#include "view/RecordingOverlayPainter.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using RecordingCanvas = RecordingOverlayPainter;

// Draws the view's overlay onto a canvas that lists its calls, then checks the kinds, colours,
// counts and screen points in that list. The fixture starts the application, enters the objects
// mode and finds which way the camera faces, so that tests can put things in front of it. Record
// redraws before it draws, since the labels are compared with the projected points the last Redraw
// left in the draw list. The OpenGL tests redraw in software first, then turn useOpenGL on, open a
// frame and an overlay bracket on a fake device and, where positions matter, compare them with the
// renderer's own projection.
constexpr OverlayColour kWhite{255, 255, 255};
constexpr OverlayColour kGreen{0, 255, 0};
constexpr OverlayColour kYellow{255, 255, 0};
constexpr OverlayColour kFootprint{170, 190, 215};
constexpr OverlayColour kDrift{215, 235, 255};

// The top, bottom, left and right screen edges of every closed outline drawn.
std::array<int, 4> ClosedOutlineBounds(const RecordingOverlayPainter& canvas)
{
    // The starting values lie far outside any screen, so the first point replaces all four.
    // Without a closed outline they come back unchanged, with top greater than bottom, which is
    // why callers also check the number of closed outlines.
    int top = 1 << 30, bottom = -(1 << 30), left = 1 << 30, right = -(1 << 30);
    for (const auto& c : canvas.calls)
        if (c.kind == "closed")
            for (const OverlayPoint& q : c.points) {
                top = std::min(top, q.y);
                bottom = std::max(bottom, q.y);
                left = std::min(left, q.x);
                right = std::max(right, q.x);
            }
    return {top, bottom, left, right};
}

class ViewObjectOverlayTest : public ::testing::Test, public RunningApp
{
protected:
    void SetUp() override
    {
        ViewOnlyMode() = false;
        ASSERT_TRUE(Start("ormel-overlay-"));
        view = app->Frame()->View();
        ASSERT_NE(view, nullptr);
        doc = app->Document();
        // The setting is posted, not applied at once. Sending the posted events delivers it here,
        // so the view is in the objects mode before FindAhead redraws.
        app->Frame()->PostViewSetting(14, kEditObjects);
        QCoreApplication::sendPostedEvents();
        // The outline colour is a user setting, so the tests compare with the configured value and
        // not with a fixed colour.
        const platform::ColorRef c = Settings().colors[3];
        outline = {uint8_t(platform::RedOf(c)), uint8_t(platform::GreenOf(c)), uint8_t(platform::BlueOf(c))};
        // Comes last because it needs the view, the document and the objects mode. A failed ASSERT
        // inside it leaves only the helper, but googletest then skips the test body.
        FindAhead();
    }
    void TearDown() override
    {
        // Tests turn these on in settings that the next test reads too. TearDown also runs after a
        // failed ASSERT in the body, so the reset belongs here and not at the end of a test.
        Settings().useOpenGL = 0;
        Settings().alwaysShowObjects = 0;
        Stop();
    }
    CTrackPOD& Track() { return doc->track; }
    // Puts a 4 x 4 x 4 object at an offset from the camera and hands it to the track. The
    // reference stays good until the slot is emptied or filled again.
    TrackObject& Place(int slot, int dx, int dz, int type = kObjectDefault)
    {
        auto object = std::make_unique<TrackObject>();
        object->x = view->CameraX() + dx;
        // The camera's Y is the second ground axis, which objects call z. Height is the object's
        // y.
        object->z = view->CameraY() + dz;
        // A third of the camera's altitude is eye height in the object's 2-ft steps, so lowering y
        // by 8 puts the object 16 ft below the eye.
        object->y = view->CameraAltitude() / 3;
        object->width = 4;
        object->length = 4;
        object->height = 4;
        object->type = type;
        // Taken before the move, which leaves `object` empty. The object itself stays where it is
        // on the heap.
        TrackObject& ref = *object;
        Track().objects.Set(slot, std::move(object));
        return ref;
    }
    // The direction the camera looks along, as a unit step in x or z.
    void FindAhead()
    {
        // Slot i holds the object that lies 600 units along directions[i], so the id of the one
        // that gets drawn is also the index of the direction the camera faces.
        const std::pair<int, int> directions[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (int i = 0; i < 4; ++i)
            Place(i, directions[i].first * 600, directions[i].second * 600);
        view->Redraw();
        // Exactly one of the four may be in view. With none, front() would have no entry to read,
        // and with two the direction would be ambiguous.
        ASSERT_EQ(view->DrawList().size(), 1u);
        ahead = directions[view->DrawList().front().id];
        // All four slots are emptied again, so a test sees only the objects it places itself.
        for (int i = 0; i < 4; ++i)
            Track().objects.Take(i);
    }
    // An object 600 units ahead, moved sideways by `side`.
    TrackObject& PlaceAhead(int slot, int type = kObjectDefault, int side = 0)
    {
        // Swapping the two parts of `ahead` gives the sideways axis. With ahead (0, -1) and side
        // 150 the offset is (-150, -600); with ahead (1, 0) it is (600, 150). The swap turns one
        // way for x and the other way for z, so the sign of `side` does not fix left or right on
        // the screen.
        return Place(slot, ahead.first * 600 + ahead.second * side, ahead.second * 600 + ahead.first * side,
                     type);
    }
    // Redraws first, so that changes made to the track since the last call reach the draw list and
    // its projected points. Each call starts an empty canvas, and counts from earlier calls do not
    // add up.
    RecordingCanvas Record()
    {
        view->Redraw();
        RecordingCanvas canvas;
        view->DrawObjectAndBoxOverlays(&canvas);
        return canvas;
    }
    // Reads the draw list of the last Redraw, so it belongs after Record. ASSERT cannot be used in
    // a function that returns a value, so a missing slot is reported with ADD_FAILURE and zeros
    // are returned.
    std::array<int32_t, 3> Projected(int slot)
    {
        for (const ViewDrawEntry& e : view->DrawList())
            if (e.id == slot)
                return e.projected;
        ADD_FAILURE() << "slot " << slot << " is not drawn";
        return {};
    }

    // An OpenGL frame of the view's size on the recording table, its camera
    // as the terrain pass leaves it: centred on the screen.
    void BeginGLFrame(COpenGLTerrainRenderer& r, FakeGlDevice& device)
    {
        // The sign of the buffer's height is dropped, since the frame needs a positive size. For a
        // 640 x 480 buffer the centre set below is (320, 240).
        const int width = view->FrameBuffer().width, height = std::abs(view->FrameBuffer().height);
        r.SetCamera(view->CameraX(), view->CameraY(), view->CameraAltitude(), view->CameraCellX(),
                    view->CameraCellY(), view->Yaw(), view->Pitch());
        r.SetFieldOfView(Settings().fieldOfView);
        // The renderer keeps this frame open for the test. The caller closes it with EndFrame and
        // Release while its local device still exists, because the renderer belongs to the view
        // and outlives that device.
        ASSERT_EQ(r.BeginFrame(&device, width, height, &view->TerrainTdb(), 0, 0, 0), 1);
        r.SetPerspective(width / 2, height / 2);
        r.SetWindowTransform(width / 2, height / 2);
    }
    // A grid-relative point through the OpenGL frame's camera.
    OverlayPoint GLScreen(const std::array<int32_t, 3>& p)
    {
        // Uses whatever camera the renderer holds now, so it needs BeginGLFrame first. The point
        // counts from the corner of the camera's cell, not from the world's origin. A point that
        // cannot be projected fails the test without stopping it.
        int x = 0, y = 0;
        EXPECT_TRUE(
            view->Renderer().ProjectToScreen(Vec3f{float(p[0]), float(p[1]), float(p[2])}, x, y, nullptr));
        return {x, y};
    }

    // Borrowed from the running app, and not to be used after Stop.
    COrmelView* view = nullptr;
    COrmelDoc* doc = nullptr;
    OverlayColour outline;
    // One part is 1 or -1 and the other 0 once FindAhead has succeeded.
    std::pair<int, int> ahead{0, 0};
};

} // namespace

TEST_F(ViewObjectOverlayTest, SelectedBoxesAreOutlinedAndLabelled)
{
    PlaceAhead(5);
    view->SetCurrentObject(5);
    RecordingCanvas canvas = Record();
    EXPECT_EQ(canvas.Count("line", outline), 12); // every collider box edge
    auto texts = canvas.Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "BOX");
    EXPECT_EQ(texts[0].colour, kWhite);
    // Record has just redrawn, so this is the projection the label was placed with.
    const auto p = Projected(5);
    EXPECT_EQ(texts[0].points[0], (OverlayPoint{p[0], p[1]}));
    // The edges surround the label point.
    int left = 1 << 30, right = -(1 << 30);
    for (const auto& c : canvas.calls)
        for (const OverlayPoint& q : c.points)
            if (c.kind == "line") {
                left = std::min(left, q.x);
                right = std::max(right, q.x);
            }
    EXPECT_LT(left, p[0]);
    EXPECT_GT(right, p[0]);

    // A Ramp: its wedge and "RAMP".
    Track().objects.Get(5)->type = kObjectRamp;
    canvas = Record();
    // A wedge has two triangular ends with three edges each and three edges joining them, so 9 in
    // place of the box's 12.
    EXPECT_EQ(canvas.Count("line", outline), 9);
    ASSERT_EQ(canvas.Texts().size(), 1u);
    EXPECT_EQ(canvas.Texts()[0].text, "RAMP");

    // Not selected: nothing at all.
    view->SetCurrentObject(-1);
    // The object is still placed and in view, so it is the missing selection alone that empties
    // the overlay.
    EXPECT_TRUE(Record().calls.empty());

    // With OpenGL on the window pass draws nothing.
    view->SetCurrentObject(5);
    Settings().useOpenGL = 1;
    // A canvas without overOpenGL stands for the software painter. The overlay is called directly,
    // because Record would redraw with OpenGL on.
    RecordingCanvas none;
    view->DrawObjectAndBoxOverlays(&none);
    EXPECT_TRUE(none.calls.empty());
}

TEST_F(ViewObjectOverlayTest, ASelectedTallModelIsOutlinedStandingUp)
{
    // The sample .BIN tree (48 ft tall, 4 ft wide), its foot 16 ft below the eye.
    auto model = std::make_unique<CTrackModel>();
    ASSERT_TRUE(model->LoadFromBytes(SampleTreeModelBytes(), "MODELS\\TREE48.BIN"));
    // The reference is taken before the track receives the model. SetModel is later given this
    // address, so the model has to stay in the track while the object uses it.
    CTrackModel& tree = *model;
    Track().models.Set(0, std::move(model));
    PlaceAhead(5);
    TrackObject* object = Track().objects.Get(5);
    ASSERT_NE(object, nullptr);
    object->y -= 8; // 16 ft (2-ft steps)
    object->SetModel(&tree);
    view->SetCurrentObject(5);
    RecordingCanvas canvas = Record();
    EXPECT_EQ(canvas.Count("closed", outline), 4); // every facet
    const auto [top, bottom, left, right] = ClosedOutlineBounds(canvas);
    const auto p = Projected(5);
    // At 48 ft by 4 ft the tree is about 12 times as tall as it is wide, and asking for 6 leaves
    // room for perspective and rounding. A model drawn lying down would be wider than tall and
    // fail by far.
    EXPECT_GT(bottom - top, 6 * (right - left)) << (right - left) << " x " << (bottom - top);
    // Screen y grows downwards, so `bottom` is the foot. It must meet the object's own point,
    // while the top lies at least 20 pixels higher.
    EXPECT_NEAR(bottom, p[1], 2);
    EXPECT_LT(top, p[1] - 20);
    // The selection goes first, so that it does not name a slot that has just been emptied.
    view->SetCurrentObject(-1);
    Track().objects.Take(5);
}

TEST_F(ViewObjectOverlayTest, CheckpointsGetArrowsAndLabels)
{
    // The two stand 150 units to either side of the line ahead, so both are in view and their
    // labels fall on different points.
    TrackObject& first = PlaceAhead(2, kObjectCheckpoint, -150);
    TrackObject& second = PlaceAhead(7, kObjectCheckpoint, 150);
    // Both get the same number on purpose. With race rules off the labels still run 00 for slot 2
    // and 01 for slot 7, which shows that they come from the order and not from this field.
    first.checkpointNumber = 4;
    second.checkpointNumber = 4;
    view->SetCurrentObject(2);

    // Race rules off on a circuit: arrows for both, "CP %02d" by order; the
    // selected checkpoint shows its box edges but no "BOX".
    RecordingCanvas canvas = Record();
    // An arrow is five lines, so two checkpoints make 10.
    EXPECT_EQ(canvas.Count("line", kGreen), 10);
    EXPECT_EQ(canvas.Count("line", outline), 12);
    auto texts = canvas.Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "CP 00");
    EXPECT_EQ(texts[1].text, "CP 01");
    const auto p = Projected(7);
    EXPECT_EQ(texts[1].points[0], (OverlayPoint{p[0], p[1]}));

    // A rumble track counts no checkpoint: labels without arrows.
    Track().raceType = kRaceRumble;
    canvas = Record();
    EXPECT_EQ(canvas.Count("line", kGreen), 0);
    EXPECT_EQ(canvas.Texts().size(), 2u);

    // Race rules: both share rank 0; the first in slot order is starred when split 1.
    Track().raceRulesMode = kRaceRulesRace;
    first.checkpointSplit = 1;
    second.checkpointSplit = 1;
    // The race type is still rumble here. The arrows return because the race rules mode is now
    // set, so the count goes from 0 back to 10.
    canvas = Record();
    EXPECT_EQ(canvas.Count("line", kGreen), 10);
    texts = canvas.Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text.back(), '*');
    // A search limited to position 0 tests for a prefix. The star follows the number, so the whole
    // text is not compared.
    EXPECT_EQ(texts[0].text.rfind("CP 00", 0), 0u) << texts[0].text;
    EXPECT_NE(texts[1].text.back(), '*');
    first.checkpointSplit = 0;
    EXPECT_NE(Record().Texts()[0].text.back(), '*');
}

TEST_F(ViewObjectOverlayTest, FogAndLightHelpers)
{
    TrackObject& fog = PlaceAhead(3, kObjectFog);
    fog.width = 20;
    fog.length = 20;
    fog.height = 10;
    fog.fog.roundness = 0.0f; // a box: 4 bottom, 4 top and 4 upright edges
    fog.fog.wisps = 0.5f;
    fog.fog.drift = 3.0f;
    view->SetCurrentObject(3);
    RecordingCanvas canvas = Record();
    // The test asks for at least one and at most 12 footprint lines, and does not fix how many of
    // the box's edges reach the screen.
    EXPECT_GT(canvas.Count("line", kFootprint), 0);
    EXPECT_LE(canvas.Count("line", kFootprint), 12);
    // A selected fog box has its footprint edges drawn once more in the outline colour, so both
    // counts must agree whatever their number.
    EXPECT_EQ(canvas.Count("line", outline), canvas.Count("line", kFootprint));
    EXPECT_EQ(canvas.Count("line", kDrift), 5);
    auto texts = canvas.Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "FOG");

    // No drift speed: no arrow. Outside the objects mode with Show Objects: the helpers only.
    fog.fog.drift = 0.0f;
    EXPECT_EQ(Record().Count("line", kDrift), 0);
    fog.fog.drift = 3.0f;
    app->Frame()->PostViewSetting(14, kEditTerrain);
    QCoreApplication::sendPostedEvents();
    // The fog is still selected, but outside the objects mode that is not enough while
    // alwaysShowObjects is 0.
    EXPECT_TRUE(Record().calls.empty());
    Settings().alwaysShowObjects = 1;
    canvas = Record();
    EXPECT_GT(canvas.Count("line", kFootprint), 0);
    EXPECT_EQ(canvas.Count("line", kDrift), 5);
    EXPECT_EQ(canvas.Count("line", outline), 0);
    EXPECT_TRUE(canvas.Texts().empty());

    // A light with a cone: the yellow arrow along its facing.
    app->Frame()->PostViewSetting(14, kEditObjects);
    QCoreApplication::sendPostedEvents();
    // Taking the object out ends its life here, so `fog` must not be used below this line.
    Track().objects.Take(3);
    TrackObject& light = PlaceAhead(4, kObjectLight);
    light.light.visibleSource = 2;
    light.light.coneLength = 10.0f;
    view->SetCurrentObject(4);
    canvas = Record();
    EXPECT_EQ(canvas.Count("line", kYellow), 5);
    // The cone length stays 10, so the change from 2 to 1 in visibleSource is what removes the
    // arrow.
    light.light.visibleSource = 1;
    EXPECT_EQ(Record().Count("line", kYellow), 0);
}

TEST_F(ViewObjectOverlayTest, PaintedOverlayShowsTheOutlineAndTheLabel)
{
    PlaceAhead(1);
    view->SetCurrentObject(1);
    // The recorded calls tell the test where to look in the painted picture. No Redraw comes
    // between the two passes, so both use the same projected points.
    const RecordingCanvas recorded = Record();
    ASSERT_FALSE(recorded.calls.empty());

    const auto& frame = view->FrameBuffer();
    // Given the frame's own size, so a recorded point is also a pixel position in the image.
    QImage image(frame.width, frame.height, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        // The inner block ends the painter before any pixel is read.
        QPainter painter(&image);
        QtOverlayPainter canvas(painter);
        view->DrawObjectAndBoxOverlays(&canvas);
    }
    // Every recorded edge's midpoint is painted in the outline colour.
    int checked = 0;
    for (const auto& c : recorded.calls) {
        if (c.kind != "line")
            continue;
        // Midpoints are used because a corner is shared by several edges, and a missing edge would
        // still find colour at its ends.
        const QPoint mid((c.points[0].x + c.points[1].x) / 2, (c.points[0].y + c.points[1].y) / 2);
        if (!image.rect().contains(mid))
            continue;
        bool found = false;
        // Halving drops a fraction, as 10 and 13 give 11, and a slanted line may pass beside that
        // pixel. One pixel of slack each way covers both.
        for (int dy = -1; dy <= 1 && !found; ++dy)
            for (int dx = -1; dx <= 1 && !found; ++dx)
                found = image.rect().contains(mid + QPoint(dx, dy)) &&
                        ToOverlayColour(QColor(image.pixel(mid + QPoint(dx, dy)))) == outline;
        EXPECT_TRUE(found) << mid.x() << "," << mid.y();
        ++checked;
    }
    // Midpoints outside the image are skipped, so this keeps the loop from passing with too few
    // edges looked at.
    EXPECT_GT(checked, 4);
    // The label leaves white pixels just above its baseline point.
    const QPoint at(recorded.Texts().at(0).points[0].x, recorded.Texts().at(0).points[0].y);
    // Counts white in a window 41 pixels wide and 13 high that ends at the baseline. The image was
    // filled with black, and more than five pixels are asked for since the font decides the exact
    // shape.
    int white = 0;
    for (int y = at.y() - 12; y <= at.y(); ++y)
        for (int x = at.x() - 20; x <= at.x() + 20; ++x)
            if (image.rect().contains(x, y) && ToOverlayColour(QColor(image.pixel(x, y))) == kWhite)
                ++white;
    EXPECT_GT(white, 5);
}

TEST_F(ViewObjectOverlayTest, DragRectangleFollowsTheBand)
{
    view->OnLButtonDown(Qt::ControlModifier, QPoint(10, 12), 0);
    view->OnMouseMove(Qt::LeftButton, Qt::ControlModifier, QPoint(50, 40), 10000); // after the drag delay
    RecordingCanvas canvas = Record();
    ASSERT_EQ(canvas.calls.size(), 1u);
    EXPECT_EQ(canvas.calls[0].kind, "closed");
    EXPECT_EQ(canvas.calls[0].colour, outline);
    // The corners run round the rectangle from the pressed point (10, 12), with (50, 40) opposite.
    // Nothing is selected, so this is the one call recorded.
    EXPECT_EQ(canvas.calls[0].points, (std::vector<OverlayPoint>{{10, 12}, {50, 12}, {50, 40}, {10, 40}}));
    view->OnLButtonUp(Qt::ControlModifier, QPoint(50, 40));
    EXPECT_TRUE(Record().calls.empty());
}

TEST_F(ViewObjectOverlayTest, GroundBoxFacesAreOutlinedAsQuads)
{
    auto box = std::make_unique<GroundBox>();
    box->cellX = uint32_t(view->CameraCellX() + ahead.first * 12);
    box->cellZ = uint32_t(view->CameraCellY() + ahead.second * 12);
    box->width = 2;
    box->depth = 2;
    // Divides before multiplying, with the same rounding as in Place. An altitude of 301 gives 100
    // and then 25600, so the box reaches from 22600 to 24600, all of it below the eye.
    const int32_t eye = view->CameraAltitude() / 3 * 256; // 1/128 ft
    box->lowHeight = eye - 3000;
    box->highHeight = eye - 1000;
    box->Derive();
    GroundBox& ref = *box;
    Track().groundBoxes.Set(0, std::move(box));
    view->BuildGroundBoxMesh(ref);
    ASSERT_NE(ref.drawHandle, nullptr);
    app->Frame()->PostViewSetting(14, kEditGroundBoxes);
    QCoreApplication::sendPostedEvents();

    // The arguments are a box slot and a triangle for the hovered face, then the same for the
    // selected one. Triangle 3 is the second of its pair, and the whole quad it shares with
    // triangle 2 must be outlined.
    view->SetGroundBoxFaces(0, 3, 0, 0); // hovered: triangles 2 and 3; selected: 0 and 1
    RecordingCanvas canvas = Record();
    ASSERT_EQ(canvas.calls.size(), 2u);
    const auto& hovered = canvas.calls[0];
    const auto& selected = canvas.calls[1];
    EXPECT_EQ(hovered.kind, "closed");
    EXPECT_EQ(hovered.colour, (OverlayColour{0, 255, 255}));
    EXPECT_EQ(hovered.width, 3);
    EXPECT_EQ(selected.colour, (OverlayColour{255, 255, 0}));
    ASSERT_EQ(selected.points.size(), 4u);
    ASSERT_EQ(hovered.points.size(), 4u);
    EXPECT_NE(selected.points, hovered.points);
    // The quad's corners are the screen points of the mesh's last projection.
    const auto* mesh = static_cast<const CPolyMesh*>(ref.drawHandle);
    std::array<int32_t, 3> a{}, b{};
    ASSERT_TRUE(mesh->GetTriangleCorners(0, a));
    ASSERT_TRUE(mesh->GetTriangleCorners(1, b));
    // Two corners from each triangle make the quad without its diagonal. If the triangles are {0,
    // 1, 2} and {0, 2, 3}, the outline is 0, 1, 2, 3.
    const int32_t corners[4] = {a[0], a[1], b[1], b[2]};
    for (std::size_t i = 0; i < 4; ++i) {
        const MeshVertex* v = mesh->GetVertex(corners[i]);
        EXPECT_EQ(selected.points[i], (OverlayPoint{v->screenX, v->screenY}));
    }

    // A face of an empty slot or none: nothing.
    view->SetGroundBoxFaces(5, 0, -1, -1);
    EXPECT_TRUE(Record().calls.empty());
}

TEST_F(ViewObjectOverlayTest, SelectedOutlineReachesTheOpenGLCanvas)
{
    PlaceAhead(5);
    view->SetCurrentObject(5);
    // Fills the draw list while the software path is still on. The overlay below works from this
    // redraw.
    view->Redraw();
    RecordingGL rec;
    FakeGlDevice device(rec);
    Settings().useOpenGL = 1;
    COpenGLTerrainRenderer& r = view->Renderer();
    BeginGLFrame(r, device);
    // Outside the overlay bracket nothing is drawn.
    rec.calls.clear();
    view->DrawOverlaysThroughOpenGL();
    EXPECT_TRUE(rec.calls.empty());
    ASSERT_EQ(r.BeginOverlay(), 1);
    // Drops what BeginOverlay itself sent, so the counts below cover the overlay alone.
    rec.calls.clear();
    view->DrawOverlaysThroughOpenGL();
    r.EndOverlay();
    r.EndFrame();
    r.Release();
    // Twelve collider box edges in the outline colour, and the "BOX" label.
    const std::string colour = "color3ub " + std::to_string(outline.r) + " " + std::to_string(outline.g) +
                               " " + std::to_string(outline.b);
    int edges = 0;
    // An edge shows as the outline colour directly followed by the start of a line list, as
    // GL_LINES is 1. Writing i + 1 < size keeps an empty list from wrapping the unsigned size.
    for (std::size_t i = 0; i + 1 < rec.calls.size(); ++i)
        edges += rec.calls[i] == colour && rec.calls[i + 1] == "begin 1";
    EXPECT_EQ(edges, 12);
    ASSERT_EQ(rec.calledLists.size(), 1u);
    // The label's characters are the list numbers of a single call, so the bytes can be read back
    // as text.
    EXPECT_EQ(std::string(rec.calledLists[0].begin(), rec.calledLists[0].end()), "BOX");
    // The software canvas draws nothing while OpenGL is on.
    RecordingCanvas none;
    view->DrawObjectAndBoxOverlays(&none);
    EXPECT_TRUE(none.calls.empty());
}

namespace {

bool EndNearOneOf(const std::vector<OverlayPoint>& points, OverlayPoint p)
{
    return std::any_of(points.begin(), points.end(),
                       [&](OverlayPoint q) { return std::abs(q.x - p.x) <= 1 && std::abs(q.y - p.y) <= 1; });
}

// Adds the distances along both axes, so (0, 0) and (3, 4) are 7 apart.
int PixelsApart(OverlayPoint a, OverlayPoint b)
{
    return std::abs(a.x - b.x) + std::abs(a.y - b.y);
}

} // namespace

TEST_F(ViewObjectOverlayTest, OverTheOpenGLFrameOutlinesAndLabelsFollowTheOpenGLCamera)
{
    // Off to the sides, where the software camera and the OpenGL one part.
    TrackObject& box = PlaceAhead(5, kObjectDefault, 260);
    TrackObject& checkpoint = PlaceAhead(6, kObjectCheckpoint, -260);
    view->SetCurrentObject(5);
    // Recorded before OpenGL is turned on, to keep the software camera's positions for comparison.
    // softwareLabel points into this canvas, which therefore stays unchanged.
    RecordingCanvas software = Record();
    const auto* softwareLabel = software.FindText("BOX");
    ASSERT_NE(softwareLabel, nullptr);

    RecordingGL rec;
    FakeGlDevice device(rec);
    Settings().useOpenGL = 1;
    COpenGLTerrainRenderer& r = view->Renderer();
    BeginGLFrame(r, device);
    ASSERT_EQ(r.BeginOverlay(), 1);
    RecordingCanvas canvas;
    // Marks the canvas as one that draws over an OpenGL frame, so the overlay accepts it while
    // useOpenGL is on and places its points with the renderer's camera.
    canvas.overOpenGL = true;
    view->DrawObjectAndBoxOverlays(&canvas);

    const int cellX = view->CameraCellX(), cellY = view->CameraCellY();
    const auto boxPoint = ObjectGridPoint(box, cellX, cellY);
    const auto* label = canvas.FindText("BOX");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->points[0], GLScreen(boxPoint));
    EXPECT_GT(PixelsApart(label->points[0], softwareLabel->points[0]), 4)
        << "the two cameras agree here; the test needs a point where they differ";
    const auto* cpLabel = canvas.FindText("CP 00");
    ASSERT_NE(cpLabel, nullptr);
    EXPECT_EQ(cpLabel->points[0], GLScreen(ObjectGridPoint(checkpoint, cellX, cellY)));

    // The unturned box's corners: +-W, +-L and +-H x 3/4 (the vertical scale) around its point.
    std::vector<OverlayPoint> ends;
    for (const auto& c : canvas.calls)
        if (c.kind == "line" && c.colour == outline)
            ends.insert(ends.end(), c.points.begin(), c.points.end());
    EXPECT_EQ(ends.size(), 24u);
    for (int k = 0; k < 8; ++k) {
        // The low two bits of k go round the rectangle and k < 4 picks the bottom. For k = 6, q is
        // 2, so a box with sides of 4 has its corner at +256, +256 and 4 * 48 = +192.
        const int q = k & 3;
        const int32_t dx = (q == 0 || q == 1 ? -box.width : box.width) * 64;
        const int32_t dy = (q == 0 || q == 3 ? -box.length : box.length) * 64;
        const int32_t dz = (k < 4 ? -box.height : box.height) * 48;
        const OverlayPoint corner = GLScreen({boxPoint[0] + dx, boxPoint[1] + dy, boxPoint[2] + dz});
        EXPECT_TRUE(EndNearOneOf(ends, corner)) << "corner " << k << " at " << corner.x << "," << corner.y;
    }
    r.EndOverlay();
    r.EndFrame();
    r.Release();
}

TEST_F(ViewObjectOverlayTest, OverTheOpenGLFrameGroundBoxFacesFollowTheOpenGLCamera)
{
    auto made = std::make_unique<GroundBox>();
    // Twelve cells ahead and five to the side, where the cameras differ. With ahead (0, 1) that is
    // 5 cells in x and 12 in z.
    made->cellX = uint32_t(view->CameraCellX() + ahead.first * 12 + ahead.second * 5);
    made->cellZ = uint32_t(view->CameraCellY() + ahead.second * 12 + ahead.first * 5);
    made->width = 2;
    made->depth = 2;
    const int32_t eye = view->CameraAltitude() / 3 * 256;
    made->lowHeight = eye - 3000;
    made->highHeight = eye - 1000;
    made->Derive();
    GroundBox& box = *made;
    Track().groundBoxes.Set(0, std::move(made));
    view->BuildGroundBoxMesh(box);
    ASSERT_NE(box.drawHandle, nullptr);
    app->Frame()->PostViewSetting(14, kEditGroundBoxes);
    QCoreApplication::sendPostedEvents();
    view->SetGroundBoxFaces(-1, -1, 0, 0);
    const RecordingCanvas software = Record();
    ASSERT_EQ(software.calls.size(), 1u);

    RecordingGL rec;
    FakeGlDevice device(rec);
    Settings().useOpenGL = 1;
    COpenGLTerrainRenderer& r = view->Renderer();
    BeginGLFrame(r, device);
    ASSERT_EQ(r.BeginOverlay(), 1);
    RecordingCanvas canvas;
    canvas.overOpenGL = true;
    view->DrawObjectAndBoxOverlays(&canvas);
    ASSERT_EQ(canvas.calls.size(), 1u);
    const auto& quad = canvas.calls[0];
    EXPECT_EQ(quad.kind, "closed");
    EXPECT_EQ(quad.width, 3);
    ASSERT_EQ(quad.points.size(), 4u);
    // The mesh is in world units; the camera's points are relative to its cell.
    const auto* mesh = static_cast<const CPolyMesh*>(box.drawHandle);
    std::array<int32_t, 3> a{}, b{};
    ASSERT_TRUE(mesh->GetTriangleCorners(0, a));
    ASSERT_TRUE(mesh->GetTriangleCorners(1, b));
    const int32_t corners[4] = {a[0], a[1], b[1], b[2]};
    int apart = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const MeshVertex* v = mesh->GetVertex(corners[i]);
        ASSERT_NE(v, nullptr);
        // A cell is 4096 units wide. A vertex at x = 41000 with the camera in cell 10 becomes
        // 41000 - 40960 = 40. Heights have no cell and stay as they are.
        const OverlayPoint expected =
            GLScreen({v->x - view->CameraCellX() * 4096, v->y - view->CameraCellY() * 4096, v->z});
        EXPECT_LE(PixelsApart(quad.points[i], expected), 2) << "corner " << i;
        // Keeps the largest gap, since one corner where the cameras differ is enough to tell them
        // apart.
        apart = std::max(apart, PixelsApart(quad.points[i], software.calls[0].points[i]));
    }
    EXPECT_GT(apart, 4) << "the two cameras agree here; the test needs a point where they differ";
    r.EndOverlay();
    r.EndFrame();
    r.Release();
}

TEST_F(ViewObjectOverlayTest, OverTheOpenGLFrameATallModelIsOutlinedStandingOnItsPoint)
{
    // The sample .BIN tree (48 ft tall), off to the side, its foot 16 ft below the eye.
    auto model = std::make_unique<CTrackModel>();
    ASSERT_TRUE(model->LoadFromBytes(SampleTreeModelBytes(), "MODELS\\TREE48.BIN"));
    CTrackModel& tree = *model;
    Track().models.Set(0, std::move(model));
    PlaceAhead(5, kObjectDefault, 200);
    TrackObject* object = Track().objects.Get(5);
    ASSERT_NE(object, nullptr);
    object->y -= 8;
    object->SetModel(&tree);
    view->SetCurrentObject(5);
    view->Redraw();

    RecordingGL rec;
    FakeGlDevice device(rec);
    Settings().useOpenGL = 1;
    COpenGLTerrainRenderer& r = view->Renderer();
    BeginGLFrame(r, device);
    ASSERT_EQ(r.BeginOverlay(), 1);
    RecordingCanvas canvas;
    canvas.overOpenGL = true;
    view->DrawObjectAndBoxOverlays(&canvas);
    // Worked out while the frame is still open, with the same camera that placed the outline.
    const OverlayPoint foot = GLScreen(ObjectGridPoint(*object, view->CameraCellX(), view->CameraCellY()));
    r.EndOverlay();
    r.EndFrame();
    r.Release();

    EXPECT_EQ(canvas.Count("closed", outline), 4); // every facet
    const auto [top, bottom, left, right] = ClosedOutlineBounds(canvas);
    EXPECT_NEAR(bottom, foot.y, 2) << "the outline stands on the object's point on the OpenGL screen";
    // The tree rises straight from its point, so the middle of its outline lies over the foot.
    EXPECT_NEAR((left + right) / 2, foot.x, 2);
    EXPECT_GT(bottom - top, 6 * (right - left)) << (right - left) << " x " << (bottom - top);
    view->SetCurrentObject(-1);
    Track().objects.Take(5);
}
