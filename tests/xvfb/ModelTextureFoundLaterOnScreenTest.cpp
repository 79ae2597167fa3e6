// A model texture that no folder held when a model naming it was loaded, and
// that Load Model later finds beside another model, on a real display: once
// the texture is read, every placed model that shows it is drawn with its
// pixels at once, in both renderers and in the Models window's preview, and
// the models drawn before keep their own colours, whichever of the view and
// the preview draws first.

#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "app/ProgramSettings.h"
#include "app/RunningApp.h"
#include "app/ToolWindows.h"
#include "art/ui/ObjectsDlg.h"
#include "atmosphere/ui/ObjectPropertiesDlg.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dib.h"
#include "support/ScriptedPrompts.h"
#include "track/TrackModel.h"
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
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace platform;

namespace foundlater {

std::vector<uint8_t> DataFile(const std::string& name)
{
    std::ifstream in(fs::path(ORMEL_TEST_DATA) / name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// What a part of a picture shows: the pixels that differ from the picture
// without objects (all of them without one), and among them the black ones,
// the leaf-green ones of the tree's texture and the red ones of the bark.
struct Look
{
    int shown = 0, black = 0, green = 0, red = 0;

    bool Textured() const { return shown >= 300 && green * 4 >= shown; }
    bool Red() const { return shown >= 100 && red * 10 >= shown * 9; }
};

std::ostream& operator<<(std::ostream& out, const Look& look)
{
    return out << look.shown << " shown, " << look.black << " black, " << look.green << " green, " << look.red
               << " red";
}

Look LookAt(const QImage& picture, const QImage& without = {}, QRect area = {})
{
    Look look;
    area = area.isEmpty() ? picture.rect() : area & picture.rect();
    const bool compare = without.size() == picture.size();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = picture.pixel(x, y);
            if (compare && without.pixel(x, y) == p)
                continue;
            ++look.shown;
            const int r = qRed(p), g = qGreen(p), b = qBlue(p);
            look.black += std::max({r, g, b}) < 24 ? 1 : 0;
            look.green += g > r + 30 && g > b + 30 ? 1 : 0;
            look.red += r > g + 60 && r > b + 60 ? 1 : 0;
        }
    return look;
}

// The program shown with the Models window open, in a folder of its own, and
// the files a user loads from folders of theirs: A/tree5.bin naming a texture
// found nowhere, B/tree7.bin with that texture beside it, C/oak.bin with its
// red bark beside it.
class FoundLaterOnScreen : public ::testing::Test, public RunningApp
{
protected:
    void Begin(bool openGL)
    {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        ViewOnlyMode() = false;
        ASSERT_TRUE(Start("ormel-found-later-"));
        frame = app->Frame();
        view = frame->View();
        Settings().alwaysShowObjects = 1;
        Settings().showBackdrop = 0;
        Settings().showSky = 0;
        Settings().colors[0] = Rgb(255, 255, 255); // a background that neither texture is near
        Settings().useOpenGL = openGL ? 1 : 0;
        view->UpdatePalette();
        frame->resize(1100, 900);
        frame->show();
        // A first window and context can take many seconds on a busy machine.
        constexpr int kShownWithin = 30000;
        ASSERT_TRUE(xvfbtest::SettleUntil(
            [&] { return frame->windowHandle() && frame->windowHandle()->isExposed(); }, kShownWithin));
        frame->Router().Execute(kViewModelsCommand);
        window = static_cast<COrmelObjectsDlg*>(ToolWindows().models->Widget());
        ASSERT_TRUE(xvfbtest::SettleUntil(
            [&] { return window->windowHandle() && window->windowHandle()->isExposed(); }, kShownWithin));
        view->Redraw();
        if (openGL) {
            ASSERT_TRUE(xvfbtest::SettleUntil(
                [&] {
                    return view->OpenGLGivenUp() || (view->GLSurface() && view->GLSurface()->isVisible() &&
                                                     view->Renderer().GetFrameCounter() > 0);
                },
                kShownWithin));
            ASSERT_FALSE(view->OpenGLGivenUp()) << "no OpenGL context under the test display";
        }

        const fs::path mine = folder / "mine";
        for (const char* sub : {"A", "B", "C"})
            fs::create_directories(mine / sub);
        tree5 = mine / "A" / "tree5.bin";
        tree7 = mine / "B" / "tree7.bin";
        oak = mine / "C" / "oak.bin";
        WriteAll(tree5, DataFile("farcard-tree.bin"));
        WriteAll(tree7, DataFile("farcard-tree.bin"));
        WriteAll(mine / "B" / "VDEB239C1.RAW", DataFile("farcard-tree.raw"));
        WriteAll(mine / "B" / "VDEB239C1.ACT", DataFile("farcard-tree.act"));
        WriteAll(oak, DataFile("tree-48ft.bin")); // names BARK.RAW
        WriteAll(mine / "C" / "BARK.RAW", std::vector<uint8_t>(64 * 64, 5));
        std::vector<uint8_t> barkPalette(768, 0);
        barkPalette[15] = 220;
        barkPalette[16] = barkPalette[17] = 30;
        WriteAll(mine / "C" / "BARK.ACT", barkPalette);
    }
    void TearDown() override
    {
        Settings().alwaysShowObjects = 0;
        Settings().useOpenGL = 0;
        Stop();
    }

    // Load Model in the Models window, answered with this file; the boxes it showed.
    std::vector<ScriptedPrompts::Shown> LoadModel(const fs::path& file,
                                                  const std::vector<std::string>& captions = {})
    {
        ScriptedPrompts prompts;
        prompts.ExpectOpenFiles({file.string()});
        for (const std::string& caption : captions)
            prompts.Expect(caption, IDOK);
        auto* load = window->findChild<QAction*>("32857");
        EXPECT_NE(load, nullptr);
        if (load)
            load->trigger();
        // The window's requests reach the view as posted messages.
        QCoreApplication::sendPostedEvents();
        return prompts.History();
    }
    CTrackModel* Model(const char* name)
    {
        CTrackPOD& track = app->Document()->track;
        return track.models.Get(track.FindModel(name));
    }

    // An object showing the model, a little to the side of the spot ahead of
    // the camera (found at the first object), as a placement leaves it: drawn.
    void Place(long slot, CTrackModel* model, int aside, float turn = 0.0f)
    {
        CTrackPOD& track = app->Document()->track;
        auto at = [&](std::array<int, 2> ahead) {
            auto object = std::make_unique<TrackObject>();
            object->x = view->CameraX() + ahead[0] * 300 + ahead[1] * aside;
            object->z = view->CameraY() + ahead[1] * 300 + ahead[0] * aside;
            object->y = view->CameraAltitude() / 3 - 8; // the foot 16 ft below the eye
            object->psi = turn;
            object->SetModel(model);
            track.objects.Set(slot, std::move(object));
            view->Redraw();
        };
        if (!ahead) {
            for (std::array<int, 2> d : {std::array{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                at(d);
                if (!view->DrawList().empty()) {
                    ahead = d;
                    break;
                }
            }
            ASSERT_TRUE(ahead.has_value());
            // The picture without objects, to tell each object's pixels.
            const std::unique_ptr<TrackObject> first = track.objects.Take(slot);
            view->Redraw();
            empty = ViewPicture();
        }
        at(*ahead);
    }

    // What the view shows now: the OpenGL surface's last frame or the software frame.
    QImage ViewPicture() const
    {
        if (Settings().useOpenGL) {
            auto* surface = qobject_cast<QOpenGLWidget*>(view->GLSurface());
            return surface ? surface->grabFramebuffer().convertToFormat(QImage::Format_RGB32) : QImage();
        }
        return ToImage(view->FrameBuffer()).convertToFormat(QImage::Format_RGB32);
    }
    // What the view shows of the object in slot: the area above its foot.
    Look LookAtObject(long slot, const QImage& picture) const
    {
        const TrackObject* object = app->Document()->track.objects.Get(slot);
        if (!object)
            return {};
        ScreenPoint foot;
        int32_t depth = 0;
        FixedPoint3 camera;
        if (!view->ProjectToScreen(ObjectGridPoint(*object, view->CameraCellX(), view->CameraCellY()), foot,
                                   depth, &camera, 10))
            return {};
        return LookAt(picture, empty, QRect(foot.x - 30, foot.y - 200, 61, 206));
    }
    // Waits, ten seconds at most, until the view shows the oak in slot 0 red
    // and the objects in the other slots with the tree's texture.
    bool ViewShowsTexturesSoon(std::initializer_list<long> trees) const
    {
        return xvfbtest::SettleUntil(
            [&] {
                const QImage picture = ViewPicture();
                if (!LookAtObject(0, picture).Red())
                    return false;
                for (long slot : trees)
                    if (!LookAtObject(slot, picture).Textured())
                        return false;
                return true;
            },
            10000);
    }
    std::string ViewReport(std::initializer_list<long> slots) const
    {
        const QImage picture = ViewPicture();
        std::ostringstream out;
        for (long slot : slots)
            out << "slot " << slot << ": " << LookAtObject(slot, picture) << "\n";
        return out.str();
    }

    // A click on the model's row in the Models window; false when there is no such row.
    bool ClickRow(const char* row)
    {
        auto* list = Control<QListWidget>(window, 1045);
        const QList<QListWidgetItem*> items = list->findItems(row, Qt::MatchExactly);
        EXPECT_EQ(items.size(), 1) << row;
        if (items.size() != 1)
            return false;
        list->scrollToItem(items[0]);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(items[0]).center());
        EXPECT_EQ(list->currentItem(), items[0]) << row;
        return true;
    }
    // The Models window's preview after a click on the model's row.
    QImage PreviewAfterClicking(const char* row) { return ClickRow(row) ? Preview() : QImage(); }
    // The preview after a click on it, which draws it again.
    QImage PreviewAfterClickingIt()
    {
        QWidget* picture = Control<QWidget>(window, 1046);
        EXPECT_NE(picture, nullptr);
        if (picture)
            QTest::mouseClick(picture, Qt::LeftButton, {}, picture->rect().center());
        return Preview();
    }
    QImage Preview() const
    {
        const QImage& picture = window->Picture();
        // The software preview is a 256-colour picture; the OpenGL one is not.
        EXPECT_EQ(picture.format() == QImage::Format_Indexed8, !Settings().useOpenGL);
        return picture.convertToFormat(QImage::Format_RGB32);
    }
    // What the preview shows of the model: the pixels of another colour than its corner's.
    static Look LookAtModel(const QImage& preview)
    {
        if (preview.isNull())
            return {};
        QImage background = preview.copy();
        background.fill(preview.pixel(0, 0));
        return LookAt(preview, background);
    }

    // A prompt no step expects fails the test instead of waiting for a click.
    ScriptedPrompts unexpected;
    COrmelFrame* frame = nullptr;
    COrmelView* view = nullptr;
    COrmelObjectsDlg* window = nullptr;
    fs::path tree5, tree7, oak;
    std::optional<std::array<int, 2>> ahead;
    QImage empty;
};

// The far-card tree turned to show the camera the faces the software view draws.
constexpr float kTreeTurn = 3.14159265f;

enum class Walk
{
    SoftwareView,
    OpenGLViewFirst,
    OpenGLPreviewFirst,
};

class FoundLaterWalk : public FoundLaterOnScreen, public ::testing::WithParamInterface<Walk>
{
};

TEST_P(FoundLaterWalk, EveryModelShowingTheTextureShowsItsPixelsAtOnceAndTheOthersKeepTheirColours)
{
    const Walk walk = GetParam();
    const bool openGL = walk != Walk::SoftwareView;
    Begin(openGL);
    if (HasFatalFailure())
        return;

    // The oak with its bark, and tree5 whose texture is found nowhere: it shows its black placeholder.
    EXPECT_EQ(LoadModel(oak).size(), 1u);
    EXPECT_EQ(LoadModel(tree5, {"Bad model textures!"}).size(), 2u);
    ASSERT_NE(Model("OAK"), nullptr);
    ASSERT_NE(Model("TREE5"), nullptr);
    Place(0, Model("OAK"), -60);
    Place(1, Model("TREE5"), 60, kTreeTurn);
    ASSERT_TRUE(ViewShowsTexturesSoon({})) << ViewReport({0});
    EXPECT_EQ(LookAtObject(1, ViewPicture()).green, 0) << ViewReport({1});
    EXPECT_GT(LookAtObject(1, ViewPicture()).black, 300) << ViewReport({1});

    // tree7 brings the texture: nothing to say, and nothing else is touched.
    EXPECT_EQ(LoadModel(tree7).size(), 1u);
    ASSERT_NE(Model("TREE7"), nullptr);

    if (walk == Walk::OpenGLPreviewFirst) {
        // The user looks at the models in the window before anything else.
        EXPECT_TRUE(LookAtModel(PreviewAfterClicking("MODELS\\OAK")).Red()) << LookAtModel(Preview());
        EXPECT_TRUE(LookAtModel(PreviewAfterClicking("MODELS\\TREE5")).Textured()) << LookAtModel(Preview());
        EXPECT_TRUE(LookAtModel(PreviewAfterClicking("MODELS\\TREE7")).Textured()) << LookAtModel(Preview());
    }
    // The view shows the texture on tree5 without a click, and the oak keeps its bark.
    EXPECT_TRUE(ViewShowsTexturesSoon({1})) << ViewReport({0, 1});
    if (walk != Walk::OpenGLPreviewFirst) {
        // The preview of the model just loaded, without a click; then the others.
        EXPECT_TRUE(xvfbtest::SettleUntil([&] { return LookAtModel(Preview()).Textured(); }))
            << LookAtModel(Preview());
        EXPECT_TRUE(LookAtModel(PreviewAfterClicking("MODELS\\OAK")).Red()) << LookAtModel(Preview());
        EXPECT_TRUE(LookAtModel(PreviewAfterClicking("MODELS\\TREE5")).Textured()) << LookAtModel(Preview());
        EXPECT_TRUE(LookAtModel(PreviewAfterClicking("MODELS\\TREE7")).Textured()) << LookAtModel(Preview());
    }

    // An object placed showing tree7, between the two.
    Place(2, Model("TREE7"), 0, kTreeTurn);
    EXPECT_TRUE(ViewShowsTexturesSoon({1, 2})) << ViewReport({0, 1, 2});
    xvfbtest::SaveShot(ViewPicture(),
                       std::string("found-later-") + (openGL ? "opengl" : "software") + ".png");
    xvfbtest::SaveShot(Preview(),
                       std::string("found-later-preview-") + (openGL ? "opengl" : "software") + ".png");
}

INSTANTIATE_TEST_SUITE_P(Walks, FoundLaterWalk,
                         ::testing::Values(Walk::SoftwareView, Walk::OpenGLViewFirst,
                                           Walk::OpenGLPreviewFirst),
                         [](const ::testing::TestParamInfo<Walk>& info) {
                             switch (info.param) {
                             case Walk::SoftwareView:
                                 return std::string("SoftwareView");
                             case Walk::OpenGLViewFirst:
                                 return std::string("OpenGLViewFirst");
                             case Walk::OpenGLPreviewFirst:
                                 return std::string("OpenGLPreviewFirst");
                             }
                             return std::string();
                         });

// The texture lists are filled anew (a texture read, added or removed, the
// palette changed) and the Models window's preview draws before the view's
// next frame: the preview's textures, which the view draws too, take the
// colours the window shows.
TEST_F(FoundLaterOnScreen, APreviewDrawnBeforeTheViewsNextFrameMakesItsTexturesInTheirColours)
{
    Begin(true);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(LoadModel(oak).size(), 1u);
    Place(0, Model("OAK"), 0);
    ASSERT_TRUE(ViewShowsTexturesSoon({})) << ViewReport({0});

    view->RebuildTextures();
    EXPECT_TRUE(LookAtModel(PreviewAfterClickingIt()).Red()) << LookAtModel(Preview());
    view->Redraw();
    EXPECT_TRUE(ViewShowsTexturesSoon({})) << ViewReport({0});
}

// A Top-Crush whose frames and their texture were gone when the project was
// opened; the user picks its cab again where the files lie beside it. The
// frame chosen in the Models window before is shown at once in the texture's
// colours, and the cab with it, in the preview of either renderer.
class CabPickedAgain : public FoundLaterOnScreen, public ::testing::WithParamInterface<bool>
{
protected:
    // Properties of the object in slot, Top-Crush from the type list, "..."
    // beside the cab answered with these prompts, the window closed with OK.
    std::vector<ScriptedPrompts::Shown> PickCab(long slot,
                                                const std::function<void(ScriptedPrompts&)>& answers)
    {
        frame->PostViewSetting(14, kEditObjects);
        QCoreApplication::sendPostedEvents();
        view->SetCurrentObject(int(slot));
        frame->Router().Execute(32806); // Properties
        auto* properties = dynamic_cast<QDialog*>(view->PropertiesWindow());
        EXPECT_NE(properties, nullptr);
        if (!properties)
            return {};
        QTest::keyClick(Control<QComboBox>(properties, 1156), Qt::Key_End); // Top-Crush, the last type
        ScriptedPrompts prompts;
        answers(prompts);
        auto* cab = Control<QAbstractButton>(properties, 1340);
        EXPECT_TRUE(cab && cab->isEnabled());
        if (cab)
            QTest::mouseClick(cab, Qt::LeftButton);
        QCoreApplication::sendPostedEvents();
        QTest::mouseClick(Control<QAbstractButton>(properties, IDOK), Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(view->PropertiesWindow(), nullptr);
        return prompts.History();
    }
    void Run(int command) { frame->Router().Execute(command); }
    void TearDown() override
    {
        COrmelView::SetObjectPropertiesWindowFactory(nullptr);
        COrmelView::SetGroupPropertiesDialogFactory(nullptr);
        FoundLaterOnScreen::TearDown();
    }
};

// A triangle of 8 ft a side textured with BARK.RAW, seen from either side.
std::vector<uint8_t> BarkTriangleBytes(int32_t tip)
{
    Bin bin;
    bin.W(20).W(65535);
    bin.W(2).W(0).W(3);
    for (const auto& p : std::vector<std::array<int32_t, 3>>{{0, 0, 0}, {2048, 0, 0}, {0, tip, 0}})
        bin.W(uint32_t(p[0])).W(uint32_t(p[1])).W(uint32_t(p[2]));
    bin.Texture("bark.raw");
    bin.Face(14, {{0, 0, 0}, {1, 63, 0}, {2, 0, 63}});
    bin.Face(14, {{0, 0, 0}, {2, 0, 63}, {1, 63, 0}});
    bin.W(0);
    return bin.bytes;
}

TEST_P(CabPickedAgain, TheFramesAReopenMissedArePreviewedInTheColoursOfTheTextureFoundOnTheWay)
{
    const bool openGL = GetParam();
    RegisterObjectPropertyWindows();
    Begin(openGL);
    if (HasFatalFailure())
        return;
    const fs::path cab = folder / "mine" / "cab";
    fs::create_directories(cab);
    WriteAll(cab / "crushcab.bin", KeyframedCabBytes({"CRUSHF1.BIN", "CRUSHF2.BIN"}));
    WriteAll(cab / "crushf1.bin", BarkTriangleBytes(2048));
    WriteAll(cab / "crushf2.bin", BarkTriangleBytes(1024));
    WriteAll(cab / "crushbase.bin", BarkTriangleBytes(512));
    WriteAll(cab / "BARK.RAW", std::vector<uint8_t>(64 * 64, 5));
    std::vector<uint8_t> barkPalette(768, 0);
    barkPalette[15] = 220; // colour 5 red
    barkPalette[16] = barkPalette[17] = 30;
    WriteAll(cab / "BARK.ACT", barkPalette);
    CTrackPOD& track = app->Document()->track;
    track.objects.Set(0, std::make_unique<TrackObject>());
    EXPECT_EQ(PickCab(0,
                      [&](ScriptedPrompts& prompts) {
                          prompts.ExpectOpenFile((cab / "crushcab.bin").string());
                          prompts.Expect("Top-Crush: base model", IDOK);
                          prompts.ExpectOpenFile((cab / "crushbase.bin").string());
                      })
                  .size(),
              3u);
    ASSERT_GE(track.FindModel("CRUSHF1.BIN"), 0);

    // Saved; the frames and their texture gone before the project is opened again.
    const fs::path project = folder / "crush.oml";
    {
        ScriptedPrompts prompts;
        prompts.ExpectSaveFile(project.string());
        Run(ID_FILE_SAVE);
    }
    ASSERT_TRUE(fs::exists(project));
    for (const fs::path& gone : {folder / "Models" / "crushf1.bin", folder / "Models" / "crushf2.bin",
                                 folder / "Art" / "BARK.RAW", folder / "Art" / "BARK.ACT"})
        EXPECT_TRUE(fs::remove(gone)) << gone;
    {
        ScriptedPrompts prompts;
        prompts.ExpectOpenFile(project.string());
        prompts.Expect("Error loading model(s)", IDOK);
        Run(ID_FILE_OPEN);
    }
    const CTrackModel* frame1 = Model("CRUSHF1.BIN");
    ASSERT_NE(frame1, nullptr);
    EXPECT_EQ(frame1->GetFileSize(), 0u);
    // Chosen in the Models window, it shows nothing yet (in either renderer, a software picture).
    ASSERT_TRUE(ClickRow("MODELS\\CRUSHF1.BIN"));
    const QImage before = window->Picture().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(LookAtModel(before).shown, 0) << LookAtModel(before);

    EXPECT_EQ(
        PickCab(0, [&](ScriptedPrompts& prompts) { prompts.ExpectOpenFile((cab / "crushcab.bin").string()); })
            .size(),
        1u);
    EXPECT_EQ(Model("CRUSHF1.BIN"), frame1) << "filled where it stands";
    EXPECT_GT(frame1->GetFileSize(), 0u);
    // Without a click.
    EXPECT_TRUE(xvfbtest::SettleUntil([&] { return LookAtModel(Preview()).Red(); }))
        << LookAtModel(Preview());
    EXPECT_TRUE(LookAtModel(PreviewAfterClicking("MODELS\\CRUSHCAB.BIN")).Red()) << LookAtModel(Preview());
    EXPECT_TRUE(LookAtModel(PreviewAfterClicking("MODELS\\CRUSHF2.BIN")).Red()) << LookAtModel(Preview());
    xvfbtest::SaveShot(Preview(),
                       std::string("cab-picked-again-preview-") + (openGL ? "opengl" : "software") + ".png");
}

INSTANTIATE_TEST_SUITE_P(Renderers, CabPickedAgain, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "OpenGL" : "Software");
                         });

} // namespace foundlater
