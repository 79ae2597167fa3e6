// A Top-Crush made with the cab and base pickers, on a real display: the
// software frame draws its cab's frame with the base, OpenGL draws the cab,
// and a cab whose frames are missing leaves the base drawn in both, never
// nothing, also once its project is opened again.

#include "app/OrmelApp.h"
#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "app/ProgramSettings.h"
#include "app/RunningApp.h"
#include "app/ToolWindows.h"
#include "art/ui/ObjectsDlg.h"
#include "atmosphere/ui/ObjectPropertiesDlg.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dib.h"
#include "render/DrawList.h"
#include "support/ObjectLook.h"
#include "support/ScriptedPrompts.h"
#include "track/TrackObject.h"
#include "view/ModelBytes.h"
#include "view/OrmelView.h"
#include "xvfb/ShownProgram.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QImage>
#include <QListWidget>
#include <QOpenGLWidget>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace platform;

namespace topcrushscreen {

void WriteAll(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool IsOutlineBlue(QRgb p)
{
    return qBlue(p) > 190 && qRed(p) < 64 && qGreen(p) < 64;
}

// The pixels of a colour that differ between two pictures: what an object
// adds, its cab's frame in red and its base in green, or what selecting it
// adds, its outline.
std::vector<QPoint> AddedPixels(const QImage& with, const QImage& without, bool (*colour)(QRgb))
{
    std::vector<QPoint> added;
    for (int y = 0; y < std::min(with.height(), without.height()); ++y)
        for (int x = 0; x < std::min(with.width(), without.width()); ++x)
            if (with.pixel(x, y) != without.pixel(x, y) && colour(with.pixel(x, y)))
                added.emplace_back(x, y);
    return added;
}

// The smallest rectangle that holds every point of the list.
QRect BoundsOf(const std::vector<QPoint>& points)
{
    QRect bounds;
    for (const QPoint& p : points)
        bounds |= QRect(p, QSize(1, 1));
    return bounds;
}

// The point of the list farthest from (or nearest to) the given one, or (-1, -1).
QPoint FarthestFrom(const std::vector<QPoint>& points, QPoint from, bool nearest = false)
{
    QPoint found(-1, -1);
    int best = -1;
    for (const QPoint& p : points) {
        const int d = (p - from).manhattanLength();
        if (best < 0 || (nearest ? d < best : d > best)) {
            best = d;
            found = p;
        }
    }
    return found;
}

class TopCrushOnScreen : public ::testing::Test, public RunningApp
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        ViewOnlyMode() = false;
        ASSERT_TRUE(Start("ormel-topcrush-screen-"));
        frame = app->Frame();
        view = frame->View();
        Settings().alwaysShowObjects = 1;
        Settings().showBackdrop = 0;
        Settings().showSky = 0;
        Settings().colors[0] = Rgb(255, 255, 255); // a background near neither colour
        view->UpdatePalette();
        RegisterObjectPropertyWindows();
        frame->resize(1100, 900);
        frame->show();
        ASSERT_TRUE(xvfbtest::SettleUntil(
            [&] { return frame->windowHandle() && frame->windowHandle()->isExposed(); }, 30000));
    }
    void TearDown() override
    {
        COrmelView::SetObjectPropertiesWindowFactory(nullptr);
        COrmelView::SetGroupPropertiesDialogFactory(nullptr);
        Settings().alwaysShowObjects = 0;
        Settings().useOpenGL = 0;
        Stop();
    }

    // A box placed on the track, Properties, Top-Crush from the type list,
    // "..." beside the cab answered with the cab and then the base, and OK.
    void MakeTopCrush(long slot, const std::string& cabFile)
    {
        CTrackPOD& track = app->Document()->track;
        auto box = std::make_unique<TrackObject>();
        box->x = view->CameraX();
        box->z = view->CameraY();
        TrackObject& ref = *box;
        track.objects.Set(slot, std::move(box));
        track.PlaceObjectOnGround(ref);
        frame->PostViewSetting(14, kEditObjects);
        QCoreApplication::sendPostedEvents();
        view->SetCurrentObject(int(slot));
        frame->Router().Execute(32806); // Properties
        auto* window = dynamic_cast<QDialog*>(view->PropertiesWindow());
        ASSERT_NE(window, nullptr);
        QTest::keyClick(Control<QComboBox>(window, 1156), Qt::Key_End); // Top-Crush, the last type
        {
            ScriptedPrompts prompts;
            prompts.ExpectOpenFile((folder / "Models" / cabFile).string());
            prompts.Expect("Top-Crush: base model", IDOK);
            prompts.ExpectOpenFile((folder / "Models" / "crushbase.bin").string());
            QTest::mouseClick(Control<QAbstractButton>(window, 1340), Qt::LeftButton);
            QCoreApplication::sendPostedEvents();
            EXPECT_EQ(prompts.Remaining(), 0);
        }
        QTest::mouseClick(Control<QAbstractButton>(window, IDOK), Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(view->PropertiesWindow(), nullptr);
        ASSERT_EQ(track.objects.Get(slot)->type, kObjectTopCrush);
    }

    // The base (a wall of leaves) and the textures of the base and of a
    // cab's frame (red bark).
    void WriteBaseAndTextures()
    {
        WriteAll(folder / "Models" / "crushbase.bin", WallBesideModelBytes());
        WriteRedBarkAndLeavesArt(folder / "Art");
    }

    // Stands the object ahead of the camera (distance in position units), its
    // foot 16 ft below the eye.
    void StandAhead(long slot, int distance = 300)
    {
        TrackObject* object = app->Document()->track.objects.Get(slot);
        ASSERT_NE(object, nullptr);
        Settings().useOpenGL = 0;
        for (std::array<int, 2> d : {std::array{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
            object->x = view->CameraX() + d[0] * distance;
            object->z = view->CameraY() + d[1] * distance;
            object->xFraction = object->zFraction = object->yFraction = 0;
            object->y = view->CameraAltitude() / 3 - 8;
            view->Redraw();
            const auto list = view->DrawList();
            if (std::any_of(list.begin(), list.end(),
                            [&](const ViewDrawEntry& e) { return e.Slot() == slot; }))
                return;
        }
        FAIL() << "no place ahead of the camera";
    }

    // A Top-Crush made with the pickers, stood near ahead of the camera (so
    // that its frame's top and its base's far end lie beyond the reach of
    // the object's point), the object outline in a colour nothing else here
    // has.
    void MakeTopCrushNear(long slot, const std::string& cabFile)
    {
        MakeTopCrush(slot, cabFile);
        if (HasFatalFailure())
            return;
        StandAhead(slot, 150);
        Settings().colors[3] = Rgb(0, 0, 255);
        view->UpdatePalette();
    }

    // File > Write POD to pod, the default sun and the Incomplete Track list accepted.
    void WritePodTo(const fs::path& pod)
    {
        ScriptedPrompts prompts;
        prompts.Expect("Write POD", IDYES);
        prompts.ExpectDialog("165", [](QDialog& dialog) {
            dialog.accept();
            return IDOK;
        });
        prompts.ExpectSaveFile(pod.string());
        frame->Router().Execute(ID_FILE_WRITE_POD);
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(prompts.Remaining(), 0);
        ASSERT_TRUE(fs::exists(pod));
    }

    // What the view shows now in the renderer chosen.
    QImage Picture(bool openGL)
    {
        Settings().useOpenGL = openGL ? 1 : 0;
        view->Redraw();
        if (!openGL)
            return ToImage(view->FrameBuffer()).convertToFormat(QImage::Format_RGB32);
        EXPECT_TRUE(xvfbtest::SettleUntil(
            [&] {
                return view->OpenGLGivenUp() || (view->GLSurface() && view->GLSurface()->isVisible() &&
                                                 view->Renderer().GetFrameCounter() > 0);
            },
            30000));
        EXPECT_FALSE(view->OpenGLGivenUp()) << "no OpenGL context under the test display";
        auto* surface = qobject_cast<QOpenGLWidget*>(view->GLSurface());
        return surface ? surface->grabFramebuffer().convertToFormat(QImage::Format_RGB32) : QImage();
    }

    // The slot of the last Top-Crush of the track, or -1.
    long TopCrushSlot() const
    {
        long slot = -1;
        for (long i = 0; i < CTrackPOD::kObjectSlots; ++i)
            if (const TrackObject* o = app->Document()->track.objects.Get(i); o && o->type == kObjectTopCrush)
                slot = i;
        return slot;
    }

    // File > Save as a project and File > Open of it, the boxes of these
    // captions answered on the way; the slot of the Top-Crush it holds.
    long SaveAndReopen(const std::vector<std::string>& captions = {})
    {
        const fs::path project = folder / "crush.oml";
        {
            ScriptedPrompts prompts;
            prompts.ExpectSaveFile(project.string());
            frame->Router().Execute(ID_FILE_SAVE);
        }
        ScriptedPrompts prompts;
        prompts.ExpectOpenFile(project.string());
        for (const std::string& caption : captions)
            prompts.Expect(caption, IDOK);
        frame->Router().Execute(ID_FILE_OPEN);
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(prompts.Remaining(), 0);
        return TopCrushSlot();
    }

    // The pictures of the renderer chosen with the object in slot and without
    // it, nothing selected.
    std::array<QImage, 2> WithAndWithout(long slot, bool openGL)
    {
        CTrackPOD& track = app->Document()->track;
        view->SetCurrentObject(-1);
        const QImage with = Picture(openGL);
        std::unique_ptr<TrackObject> taken = track.objects.Take(slot);
        const QImage without = Picture(openGL);
        track.objects.Set(slot, std::move(taken));
        Picture(openGL); // the object's camera again
        return {with, without};
    }

    // What the renderer shows of the object in slot.
    ObjectLook LookAtObject(long slot, bool openGL)
    {
        const auto [with, without] = WithAndWithout(slot, openGL);
        return LookAt(with, without);
    }

    // What the view shows with its overlays (over the software frame the
    // window paints them).
    QImage WithOverlays(bool openGL)
    {
        const QImage picture = Picture(openGL);
        return openGL ? picture : view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // The pixels of the outline colour (blue, set by the test; OpenGL blends
    // its lines a little with what lies under them) that selecting the object
    // in slot adds to the view.
    std::vector<QPoint> OutlineOf(long slot, bool openGL)
    {
        view->SetCurrentObject(int(slot));
        const QImage selected = WithOverlays(openGL);
        view->SetCurrentObject(-1);
        const QImage unselected = WithOverlays(openGL);
        return AddedPixels(selected, unselected, IsOutlineBlue);
    }

    // The object's point on the screen, in the renderer of the last picture.
    QPoint PointOf(long slot, bool openGL)
    {
        std::array<int32_t, 3> position{};
        OverlayPoint point;
        EXPECT_TRUE(
            view->ProjectObjectForOverlay(openGL, app->Document()->track.objects.Get(slot), position, point));
        return {point.x, point.y};
    }

    // A left click on the view in objects mode, nothing selected before;
    // whether it selected the object in slot.
    bool ClickSelects(QPoint at, long slot)
    {
        view->SetCurrentObject(-1);
        // A scripted answer to a box stands for a click on it, which the view
        // would take as the click that dismissed it.
        view->TakeIgnoreNextClick();
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at);
        QCoreApplication::sendPostedEvents();
        return view->CurrentObject() == slot;
    }

    COrmelFrame* frame = nullptr;
    COrmelView* view = nullptr;
};

TEST_F(TopCrushOnScreen, BothRenderersDrawTheCabAndItsBaseAndTheBaseWhenTheCabHasNoFrames)
{
    const struct
    {
        const char* what;
        bool frames;
        bool reopen;   // the last Top-Crush, its project saved and opened again
        ObjectLook software; // what each shows: the cab red, the base green
        ObjectLook openGL;
    } cases[] = {
        {"the cab with its frame", true, false, {0, 1, 1}, {0, 1, 0}},
        {"the cab without frames", false, false, {0, 0, 1}, {0, 0, 1}},
        {"the cab without frames, the project opened again", false, true, {0, 0, 1}, {0, 0, 1}},
    };
    const fs::path models = folder / "Models";
    WriteBaseAndTextures();
    long slot = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.reopen) {
            slot = SaveAndReopen({"Error loading model(s)"}); // the frame is nowhere
            ASSERT_GE(slot, 0);
        } else {
            // A cab of its own for each case; the frame of the second is nowhere.
            const std::string cabFile = c.frames ? "crushcab.bin" : "barecab.bin";
            WriteAll(models / cabFile, KeyframedCabBytes({c.frames ? "CRUSHF1.BIN" : "BAREF1.BIN"}));
            if (c.frames)
                WriteAll(models / "crushf1.bin", SampleTreeModelBytes()); // in red bark
            MakeTopCrush(slot, cabFile);
            if (HasFatalFailure())
                return;
        }
        StandAhead(slot);
        for (const bool openGL : {false, true}) {
            SCOPED_TRACE(openGL ? "OpenGL" : "software");
            const ObjectLook look = LookAtObject(slot, openGL);
            const ObjectLook& expected = openGL ? c.openGL : c.software;
            EXPECT_EQ(look.Cab(), expected.red != 0) << look;
            EXPECT_EQ(look.Base(), expected.green != 0) << look;
        }
        if (c.frames)
            app->Document()->track.objects.Set(slot, nullptr);
        ++slot;
    }
}

// A new cab picked with "..." in a Top-Crush's Properties window (its frame
// reaching 40 ft below its origin, where the old cab's stands on its origin)
// is drawn at once. After Reset, Cancel leaves the Top-Crush drawn in both
// renderers as it was when the window opened; OK keeps it drawn as Reset
// stood it.
TEST_F(TopCrushOnScreen, CancelAfterANewCabDrawsTheTopCrushAsBeforeAndOkAsResetStoodIt)
{
    const fs::path models = folder / "Models";
    WriteBaseAndTextures();
    WriteAll(models / "crushcab.bin", KeyframedCabBytes({"CRUSHF1.BIN"}));
    WriteAll(models / "crushf1.bin", SampleTreeModelBytes()); // in red bark
    WriteAll(models / "deepcab.bin", KeyframedCabBytes({"DEEPF1.BIN"}));
    WriteAll(models / "deepf1.bin", DeepFrameBytes());
    MakeTopCrush(1, "crushcab.bin");
    if (HasFatalFailure())
        return;
    StandAhead(1);
    // Both renderers' pictures, the Top-Crush the current object in each.
    auto pictures = [&] {
        view->SetCurrentObject(1);
        return std::array<QImage, 2>{Picture(false), Picture(true)};
    };
    for (const int close : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(close == IDOK ? "OK" : "Cancel");
        view->SetCurrentObject(1);
        frame->Router().Execute(32806); // Properties
        auto* window = dynamic_cast<QDialog*>(view->PropertiesWindow());
        ASSERT_NE(window, nullptr);
        const std::array<QImage, 2> opened = pictures();
        {
            ScriptedPrompts prompts; // the Top-Crush has its base: none is asked for
            prompts.ExpectOpenFile((models / "deepcab.bin").string());
            QTest::mouseClick(Control<QAbstractButton>(window, 1340), Qt::LeftButton);
            QCoreApplication::sendPostedEvents();
            EXPECT_EQ(prompts.Remaining(), 0);
        }
        QTest::mouseClick(Control<QAbstractButton>(window, 1297), Qt::LeftButton); // Reset
        const std::array<QImage, 2> reset = pictures();
        QTest::mouseClick(Control<QAbstractButton>(window, close), Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(view->PropertiesWindow(), nullptr);
        const std::array<QImage, 2> closed = pictures();
        for (const bool openGL : {false, true}) {
            SCOPED_TRACE(openGL ? "OpenGL" : "software");
            EXPECT_TRUE(reset[openGL] != opened[openGL]) << "the new cab is drawn";
            EXPECT_TRUE(closed[openGL] == (close == IDOK ? reset : opened)[openGL]);
        }
    }
}

// A Top-Crush whose cab has no frames shows its base: a click on that base
// in objects mode selects it, and the selected object is outlined where the
// base stands, in both renderers. OpenGL picks by the drawn model's bounds,
// so a click at the wall's far end selects it; the software view picks the
// nearest object point, so a click on the wall nearest that point does.
TEST_F(TopCrushOnScreen, AClickOnTheBaseOfACabWithoutFramesSelectsItAndOutlinesIt)
{
    WriteBaseAndTextures();
    WriteAll(folder / "Models" / "barecab.bin", KeyframedCabBytes({"BAREF1.BIN"})); // the frame is nowhere
    const long slot = 1;
    MakeTopCrushNear(slot, "barecab.bin");
    if (HasFatalFailure())
        return;
    for (const bool openGL : {false, true}) {
        SCOPED_TRACE(openGL ? "OpenGL" : "software");
        const auto [with, without] = WithAndWithout(slot, openGL);
        ASSERT_TRUE(LookAt(with, without).Base()) << LookAt(with, without);

        // The wall's pixel farthest from the object's point (OpenGL) or
        // nearest to it (software).
        const QPoint point = PointOf(slot, openGL);
        const std::vector<QPoint> wall = AddedPixels(with, without, IsGreen);
        ASSERT_FALSE(wall.empty());
        const QPoint click = FarthestFrom(wall, point, !openGL);
        if (openGL) {
            ASSERT_GE((click - point).manhattanLength(), 128)
                << "the wall's far end lies within the reach of the object's point";
        }
        EXPECT_TRUE(ClickSelects(click, slot)) << "clicked at " << click.x() << ", " << click.y();

        // The outline of the selected object: its base's edges in the outline colour.
        EXPECT_GE(OutlineOf(slot, openGL).size(), 30u) << "outline pixels";
    }
}

// A Top-Crush whose cab has its frame (a 48 ft tree in red bark) over its
// base (a wall of leaves beside it), made with the pickers, reopened, read
// from a pod or pasted: selected, it is outlined where the frame and the base
// stand, in both renderers. OpenGL picks by the bounds of what is drawn: a
// click high on the frame, beyond the reach of the object's point, selects
// it, and so does one at the base's far end. Cut Model of the frame leaves
// the base drawn in its place, as a reopen without the frame does.
TEST_F(TopCrushOnScreen, ATopCrushWithFramesIsOutlinedAndPickedWhereItsFrameAndBaseStand)
{
    enum class Way
    {
        Picked,
        Reopened,
        Pasted,
        FromAPod,
    };
    const struct
    {
        const char* what;
        Way way;
    } ways[] = {{"picked", Way::Picked},
                {"project reopened", Way::Reopened},
                {"pasted", Way::Pasted},
                {"from a pod", Way::FromAPod}};
    WriteBaseAndTextures();
    Settings().colors[3] = Rgb(0, 0, 255); // the object outline, a colour nothing else here has
    view->UpdatePalette();
    CTrackPOD& track = app->Document()->track;
    int n = 0;
    for (const auto& w : ways) {
        SCOPED_TRACE(w.what);
        // A cab and a frame of their own for each way in.
        ++n;
        const std::string cabFile = "cab" + std::to_string(n) + ".bin";
        const std::string frameName = "CAB" + std::to_string(n) + "F1.BIN";
        WriteAll(folder / "Models" / cabFile, KeyframedCabBytes({frameName}));
        WriteAll(folder / "Models" / ("cab" + std::to_string(n) + "f1.bin"), SampleTreeModelBytes());
        long slot = 1;
        MakeTopCrush(slot, cabFile);
        if (HasFatalFailure())
            return;
        if (w.way == Way::Reopened) {
            slot = SaveAndReopen();
            frame->PostViewSetting(14, kEditObjects);
            QCoreApplication::sendPostedEvents();
        } else if (w.way == Way::FromAPod) {
            // Written to a pod, which View POD opens and Edit This Track makes editable.
            const fs::path pod = folder / "CRUSH.POD";
            WritePodTo(pod);
            if (HasFatalFailure())
                return;
            app->Document()->SetModifiedFlag(false);
            {
                ScriptedPrompts prompts;
                prompts.ExpectOpenFile(pod.string());
                frame->Router().Execute(ID_FILE_VIEW_POD);
                QCoreApplication::sendPostedEvents();
            }
            {
                ScriptedPrompts prompts;
                prompts.Expect("Edit This Track", IDYES);
                prompts.Expect("Edit This Track", IDOK);
                frame->Router().Execute(ID_EDIT_THIS_TRACK);
                QCoreApplication::sendPostedEvents();
            }
            frame->PostViewSetting(14, kEditObjects);
            QCoreApplication::sendPostedEvents();
            slot = TopCrushSlot();
        } else if (w.way == Way::Pasted) {
            view->SetCurrentObject(int(slot));
            frame->Router().Execute(32854); // Copy Object
            view->SetCommandPoint(QPoint(320, 440));
            frame->Router().Execute(32855); // Paste Object
            const long pasted = view->CurrentObject();
            ASSERT_NE(pasted, slot);
            view->SetCurrentObject(int(slot));
            frame->Router().Execute(32810); // Delete
            ASSERT_EQ(track.objects.Get(slot), nullptr);
            slot = pasted;
        }
        ASSERT_NE(track.objects.Get(slot), nullptr);
        ASSERT_EQ(track.objects.Get(slot)->type, kObjectTopCrush);
        // Near, so that the frame's top and the wall's far end lie beyond the point's reach.
        StandAhead(slot, 150);
        if (HasFatalFailure())
            return;

        for (const bool openGL : {false, true}) {
            SCOPED_TRACE(openGL ? "OpenGL" : "software");
            const auto [with, without] = WithAndWithout(slot, openGL);
            const std::vector<QPoint> cab = AddedPixels(with, without, IsRed);
            ASSERT_GE(cab.size(), 15u) << "the frame is drawn";
            const QRect cabBox = BoundsOf(cab);
            const QRect beside = cabBox.adjusted(-4, -4, 4, 4);

            // The outline: the frame's facets, also on its upper half, and the
            // base's beside it (OpenGL draws the cab alone, the outline both).
            const std::vector<QPoint> outline = OutlineOf(slot, openGL);
            const auto onUpperCab = std::count_if(outline.begin(), outline.end(), [&](const QPoint& p) {
                return cabBox.contains(p) && p.y() < cabBox.center().y();
            });
            std::vector<QPoint> onBase;
            std::copy_if(outline.begin(), outline.end(), std::back_inserter(onBase),
                         [&](const QPoint& p) { return !beside.contains(p); });
            EXPECT_GE(onUpperCab, 10) << outline.size() << " outline pixels";
            EXPECT_GE(onBase.size(), 30u) << outline.size() << " outline pixels";
            if (!openGL) {
                // Where the software frame draws the wall.
                const QRect wallBox = BoundsOf(AddedPixels(with, without, IsGreen));
                EXPECT_GE(std::count_if(
                              onBase.begin(), onBase.end(),
                              [&](const QPoint& p) { return wallBox.adjusted(-2, -2, 2, 2).contains(p); }),
                          30)
                    << "the base's outline where the wall is drawn";
                continue;
            }

            // OpenGL: a click high on the frame, and one just inside the base's
            // outline at its far end.
            const QPoint point = PointOf(slot, openGL);
            const QPoint top = FarthestFrom(cab, point);
            ASSERT_GE((top - point).manhattanLength(), 128)
                << "the frame's top lies within the point's reach";
            EXPECT_TRUE(ClickSelects(top, slot)) << "clicked at " << top.x() << ", " << top.y();
            ASSERT_FALSE(onBase.empty());
            QPoint middle;
            for (const QPoint& p : onBase)
                middle += p;
            middle /= int(onBase.size());
            const QPoint far = FarthestFrom(onBase, point);
            const QPoint inside = far + (middle - far) / 8;
            ASSERT_GE((inside - point).manhattanLength(), 128)
                << "the base's far end lies within the point's reach";
            EXPECT_TRUE(ClickSelects(inside, slot)) << "clicked at " << inside.x() << ", " << inside.y();
        }

        // Cut Model of the frame: the Top-Crush shows its base, as after a
        // reopen that found no frame, in both renderers.
        auto* models = static_cast<COrmelObjectsDlg*>(ToolWindows().models->Widget());
        auto* list = Control<QListWidget>(models, 1045);
        const int frameSlot = track.FindModel(frameName);
        ASSERT_GE(frameSlot, 0);
        for (int i = 0; i < list->count(); ++i)
            if (FromQString(list->item(i)->text()) == track.models.Get(frameSlot)->GetName())
                list->setCurrentRow(i);
        ASSERT_EQ(models->SelectedSlot(), frameSlot);
        auto* cut = models->findChild<QAction*>("32856"); // Cut Model
        ASSERT_NE(cut, nullptr);
        cut->trigger();
        QCoreApplication::sendPostedEvents();
        EXPECT_LT(track.FindModel(frameName), 0);
        for (const bool openGL : {false, true}) {
            SCOPED_TRACE(openGL ? "OpenGL, the frame cut" : "software, the frame cut");
            const ObjectLook look = LookAtObject(slot, openGL);
            EXPECT_FALSE(look.Cab()) << look;
            EXPECT_TRUE(look.Base()) << look;
            EXPECT_GE(OutlineOf(slot, openGL).size(), 30u) << "the base's outline";
        }
        track.objects.Set(slot, nullptr);
    }
}

// A frame whose file changed on disk is read again when Write POD runs: the
// cab is drawn from the frame as it now is, in both renderers, and outlined
// where it is drawn, not as it was before the file changed.
TEST_F(TopCrushOnScreen, ACabIsDrawnWithItsFrameAsWritePodReadsItAgain)
{
    WriteBaseAndTextures();
    const fs::path frameFile = folder / "Models" / "redrawf1.bin";
    WriteAll(folder / "Models" / "redraw.bin", KeyframedCabBytes({"REDRAWF1.BIN"}));
    WriteAll(frameFile, SampleTreeModelBytes()); // in red bark
    const long slot = 1;
    MakeTopCrushNear(slot, "redraw.bin");
    if (HasFatalFailure())
        return;
    for (const bool openGL : {false, true}) {
        SCOPED_TRACE(openGL ? "OpenGL" : "software");
        ASSERT_TRUE(LookAtObject(slot, openGL).Cab());
    }

    // The frame becomes a leafy wall, a little later than it was read.
    WriteAll(frameFile, WallBesideModelBytes());
    fs::last_write_time(frameFile, fs::last_write_time(frameFile) + std::chrono::seconds(10));
    WritePodTo(folder / "REDRAW.POD");
    if (HasFatalFailure())
        return;
    for (const bool openGL : {false, true}) {
        SCOPED_TRACE(openGL ? "OpenGL" : "software");
        const ObjectLook look = LookAtObject(slot, openGL);
        EXPECT_FALSE(look.Cab()) << look << ": the frame as it was is still drawn";
        EXPECT_TRUE(look.Base()) << look;
        EXPECT_GE(OutlineOf(slot, openGL).size(), 30u) << "the outline";
    }
}

} // namespace topcrushscreen
