// A Top-Crush made with the cab and base pickers, on a real display: the
// software frame draws its cab's frame with the base, OpenGL draws the cab,
// and a cab whose frames are missing leaves the base drawn in both, never
// nothing, also once its project is opened again.

#include "app/OrmelApp.h"
#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "app/ProgramSettings.h"
#include "app/RunningApp.h"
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
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QImage>
#include <QOpenGLWidget>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <vector>

namespace fs = std::filesystem;
using namespace platform;

namespace topcrushscreen {

void WriteAll(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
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

    // What the renderer shows of the object in slot.
    ObjectLook LookAtObject(long slot, bool openGL)
    {
        CTrackPOD& track = app->Document()->track;
        const QImage with = Picture(openGL);
        std::unique_ptr<TrackObject> taken = track.objects.Take(slot);
        const QImage without = Picture(openGL);
        track.objects.Set(slot, std::move(taken));
        return LookAt(with, without);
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
            const fs::path project = folder / "crush.oml";
            {
                ScriptedPrompts prompts;
                prompts.ExpectSaveFile(project.string());
                frame->Router().Execute(ID_FILE_SAVE);
            }
            ScriptedPrompts prompts;
            prompts.ExpectOpenFile(project.string());
            prompts.Expect("Error loading model(s)", IDOK); // the frame is nowhere
            frame->Router().Execute(ID_FILE_OPEN);
            QCoreApplication::sendPostedEvents();
            EXPECT_EQ(prompts.Remaining(), 0);
            slot = -1;
            for (long i = 0; i < CTrackPOD::kObjectSlots; ++i)
                if (const TrackObject* o = app->Document()->track.objects.Get(i);
                    o && o->type == kObjectTopCrush)
                    slot = i;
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
    MakeTopCrush(slot, "barecab.bin");
    if (HasFatalFailure())
        return;
    StandAhead(slot, 150); // near, so that the wall's far end lies beyond the reach of the object's point
    if (HasFatalFailure())
        return;
    // The scripted answer to the base prompt stands for a click on its box,
    // which the view would take as the click that dismissed it.
    view->TakeIgnoreNextClick();
    Settings().colors[3] = Rgb(0, 0, 255); // the object outline, a colour nothing else here has
    view->UpdatePalette();
    const TrackObject* object = app->Document()->track.objects.Get(slot);
    ASSERT_NE(object, nullptr);
    for (const bool openGL : {false, true}) {
        SCOPED_TRACE(openGL ? "OpenGL" : "software");
        view->SetCurrentObject(-1);
        const QImage with = Picture(openGL);
        std::unique_ptr<TrackObject> taken = app->Document()->track.objects.Take(slot);
        const QImage without = Picture(openGL);
        app->Document()->track.objects.Set(slot, std::move(taken));
        ASSERT_TRUE(LookAt(with, without).Base()) << LookAt(with, without);
        Picture(openGL); // the object's camera again

        // The object's point on the screen, and the wall's pixel farthest
        // from it (OpenGL) or nearest to it (software).
        std::array<int32_t, 3> position{};
        OverlayPoint point;
        ASSERT_TRUE(view->ProjectObjectForOverlay(openGL, object, position, point));
        QPoint click(-1, -1);
        int best = -1;
        for (int y = 0; y < with.height(); ++y)
            for (int x = 0; x < with.width(); ++x) {
                const QRgb p = with.pixel(x, y);
                if (p == without.pixel(x, y) || !(qGreen(p) > qRed(p) + 30 && qGreen(p) > qBlue(p) + 30))
                    continue;
                const int d = std::abs(x - point.x) + std::abs(y - point.y);
                if (best < 0 || (openGL ? d > best : d < best)) {
                    best = d;
                    click = QPoint(x, y);
                }
            }
        ASSERT_GE(best, 0);
        if (openGL) {
            ASSERT_GE(best, 128) << "the wall's far end lies within the reach of the object's point";
        }

        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, click);
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(view->CurrentObject(), slot) << "clicked at " << click.x() << ", " << click.y();

        // The outline of the selected object: its base's edges in the outline
        // colour (over the software frame the window paints the outlines).
        auto withOverlays = [&] {
            const QImage picture = Picture(openGL);
            return openGL ? picture : view->grab().toImage();
        };
        view->SetCurrentObject(int(slot));
        const QImage selected = withOverlays();
        view->SetCurrentObject(-1);
        const QImage unselected = withOverlays();
        int outline = 0;
        for (int y = 0; y < std::min(selected.height(), unselected.height()); ++y)
            for (int x = 0; x < std::min(selected.width(), unselected.width()); ++x)
                outline += selected.pixel(x, y) != unselected.pixel(x, y) &&
                           (selected.pixel(x, y) & 0xFFFFFFu) == 0x0000FFu;
        EXPECT_GE(outline, 30) << "outline pixels";
    }
}

} // namespace topcrushscreen
