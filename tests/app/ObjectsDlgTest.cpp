/*
 * Tests the Models window alone, against a track and a recording sink, and then inside the running
 * application. In the first part the window reads models from the track's slots and reports
 * requests as code and value pairs, which the sink stores instead of a frame acting on them. In
 * the second part the same requests pass through the frame to the view, which changes the track
 * and has the list filled again. Slot numbers, not list rows, identify models throughout. Settings
 * and the view-only flag are shared by the whole program, so the fixture and the tests put them
 * back.
 */
#include "art/ui/ObjectsDlg.h"

#include "RunningApp.h"
#include "app/FrameSink.h"
#include "app/OrmelApp.h"
#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "app/ProgramSettings.h"
#include "art/ModelsWindowRules.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dib.h"
#include "render/TextureDB.h"
#include "support/ScriptedPrompts.h"
#include "track/TrackModel.h"
#include "track/TrackPOD.h"
#include "view/ModelMesh.h"
#include "view/OrmelView.h"

#include <QAction>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QSplitter>
#include <QToolBar>
#include <QtTest/QTest>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace platform;
namespace fs = std::filesystem;

namespace {

// Stands in for the frame and keeps what the window sends, in order. Values are cut to int, so one
// with the top bit set, such as 0x80000028, compares equal however it was widened to a
// pointer-sized integer.
struct ModelsRecordingSink : FrameSink
{
    std::vector<std::pair<int, int>> sent;
    void Notify(int code, std::intptr_t value) override { sent.emplace_back(code, int(value)); }
    void NotifySelectionRect(int*) override {}
    void NotifyTextureName(const std::string&) override {}
};

std::string ModelDataPath(const std::string& name)
{
    return std::string(ORMEL_TEST_DATA) + "/" + name;
}

// Puts the tree fixture into a slot under any name; the name is all that differs between such
// models. The slot takes ownership of the model. The function returns void because ASSERT_TRUE
// needs that.
void AddWindowModel(CTrackPOD& track, long slot, const std::string& name)
{
    auto model = std::make_unique<CTrackModel>();
    std::ifstream in(ModelDataPath("tree-48ft.bin"), std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_TRUE(model->LoadFromBytes(bytes, name));
    track.models.Set(slot, std::move(model));
}

// Reads the list as the user sees it, top to bottom. Rows carry no slot numbers, so tests check
// those through SelectedSlot().
std::vector<std::string> ModelRows(COrmelObjectsDlg& window)
{
    std::vector<std::string> rows;
    auto* list = Control<QListWidget>(&window, 1045);
    for (int i = 0; i < list->count(); ++i)
        rows.push_back(FromQString(list->item(i)->text()));
    return rows;
}

// Gives each test an empty track, a sink and a folder of its own. The windows are locals of the
// tests, so they are gone before the track and sink they point to.
class ObjectsDlgTest : public ::testing::Test
{
protected:
    // The process id keeps test programs running side by side out of each other's folder, and
    // remnants under the same name are removed first. The settings are copied before the first
    // change, because TearDown writes that copy back.
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("ormel-models-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder / "art");
        keptSettings = Settings();
        Settings().artFolder = (folder / "art").string();
        Settings().modelsFolder = folder.string();
        ViewOnlyMode() = false;
    }
    void TearDown() override
    {
        Settings() = keptSettings;
        fs::remove_all(folder);
    }
    // Puts a fixture into the test folder under a new file name and returns the full path. The
    // name matters because loading makes the model's name from it.
    std::string Copy(const std::string& data, const std::string& name)
    {
        fs::copy_file(ModelDataPath(data), folder / name, fs::copy_options::overwrite_existing);
        return (folder / name).string();
    }

    fs::path folder;
    ProgramSettings keptSettings;
    CTrackPOD track;
    ModelsRecordingSink sink;
};

TEST_F(ObjectsDlgTest, ControlsAndToolBar)
{
    COrmelObjectsDlg window(&sink);
    EXPECT_EQ(FromQString(window.objectName()), "145");
    EXPECT_EQ(FromQString(window.windowTitle()), "Models");
    auto* bar = Control<QToolBar>(&window, 156);
    ASSERT_NE(bar, nullptr);
    std::vector<std::string> names;
    // The order of the buttons is part of the check, so separators are kept as a dash instead of
    // being skipped.
    for (QAction* action : bar->actions())
        names.push_back(action->isSeparator() ? "-" : FromQString(action->objectName()));
    EXPECT_EQ(names, (std::vector<std::string>{"32857", "-", "32856", "32889", "-", "32884"}));
    for (int id : {1045, 1046, 1076, 1077, 1356, 1357, 1079, 1358, 1074, 1359, 1075, 1039, 1078, 1080})
        EXPECT_NE(Control<QWidget>(&window, id), nullptr) << id;
    EXPECT_EQ(window.Distance(), 200);
    // The zoom slider runs against the distance in steps of 10 from 600: (600 - 200) / 10 = 40.
    EXPECT_EQ(Control<QSlider>(&window, 1356)->value(), 40);
    EXPECT_EQ(Control<QSlider>(&window, 1076)->value(), 18);
    EXPECT_EQ(Control<QSlider>(&window, 1077)->value(), 9);
    EXPECT_LE(window.width(), 1366);
    EXPECT_LE(window.height(), 768);
}

TEST_F(ObjectsDlgTest, SelectedSlotSurvivesARefillWithEmptyEarlierSlots)
{
    AddWindowModel(track, 5, "MODELS\\FIVE");
    AddWindowModel(track, 40, "MODELS\\FORTY");
    COrmelObjectsDlg window(&sink);
    window.SetTrackPOD(&track);
    // Only filled slots get a row, in slot order, so row 1 here is slot 40.
    EXPECT_EQ(ModelRows(window), (std::vector<std::string>{"MODELS\\FIVE", "MODELS\\FORTY"}));
    auto* list = Control<QListWidget>(&window, 1045);
    list->setCurrentRow(1);
    EXPECT_EQ(window.SelectedSlot(), 40);
    EXPECT_EQ(FromQString(Control<QLineEdit>(&window, 1074)->text()), "8");
    EXPECT_NE(FromQString(Control<QLineEdit>(&window, 1075)->text()), "0");

    // Slot 5 goes, slot 2 comes: the row of slot 40 moves, the selection stays on slot 40.
    track.models.Set(5, nullptr);
    AddWindowModel(track, 2, "MODELS\\TWO");
    AddWindowModel(track, 3, "MODELS\\THREE");
    window.SetTrackPOD(&track);
    EXPECT_EQ(ModelRows(window), (std::vector<std::string>{"MODELS\\TWO", "MODELS\\THREE", "MODELS\\FORTY"}));
    EXPECT_EQ(window.SelectedSlot(), 40);
    // Two slots now come before 40, which moves it from row 1 to row 2. A window that remembered
    // the row would have ended up on THREE.
    EXPECT_EQ(list->currentRow(), 2);

    // Apply sends the selected slot; the cuts and the purge their values.
    window.OnApply();
    window.OnCutModel(false);
    // The true variant sends the same slot with the top bit set: 40 is 0x28, which gives
    // 0x80000028. The purge sends 4096 and does not depend on the selection.
    window.OnCutModel(true);
    window.OnPurgeModels();
    EXPECT_EQ(sink.sent, (std::vector<std::pair<int, int>>{
                             {1039, 40}, {1080, 40}, {1080, int(0x80000028u)}, {1080, 4096}}));

    // The selected model gone: no selection, counts 0.
    track.models.Set(40, nullptr);
    window.SetTrackPOD(&track);
    // -1 means no selection. Apply and Cut must then stay silent, since there is no slot to name.
    EXPECT_EQ(window.SelectedSlot(), -1);
    EXPECT_EQ(FromQString(Control<QLineEdit>(&window, 1074)->text()), "0");
    sink.sent.clear();
    window.OnApply();
    window.OnCutModel(false);
    EXPECT_TRUE(sink.sent.empty());

    // Nothing is sent while a pod's track is only viewed.
    ViewOnlyMode() = true;
    window.OnPurgeModels();
    ViewOnlyMode() = false;
    EXPECT_TRUE(sink.sent.empty());
    // A null track is allowed and empties the list.
    window.SetTrackPOD(nullptr);
    EXPECT_TRUE(ModelRows(window).empty());
}

TEST_F(ObjectsDlgTest, DistanceSpinAndZoomSliderAgree)
{
    COrmelObjectsDlg window(&sink);
    window.OnSpin(40);
    EXPECT_EQ(window.Distance(), 40);
    // (600 - 40) / 10 = 56, the near end of the slider; position 0 is the far end at 600.
    // Whichever control moves, the other two have to follow.
    EXPECT_EQ(Control<QSlider>(&window, 1356)->value(), 56);
    window.OnZoomSlider(0);
    EXPECT_EQ(window.Distance(), 600);
    EXPECT_EQ(Control<UpDown>(&window, 1079)->Pos(), 600);
    window.OnZoomSlider(56);
    EXPECT_EQ(window.Distance(), 40);
    EXPECT_EQ(Control<UpDown>(&window, 1079)->Pos(), 40);
    // The spin's arrows: up brings the model nearer.
    Control<UpDown>(&window, 1079)->Step(-1);
    EXPECT_EQ(window.Distance(), 41);
    // (600 - 41) / 10 is 55.9 and is cut to 55. The distance stays 41, so moving the slider to
    // match must not round the distance back to a step of 10.
    EXPECT_EQ(Control<QSlider>(&window, 1356)->value(), 55);
}

TEST_F(ObjectsDlgTest, LoadingSendsOneRequestPerModelThenTheEnd)
{
    const std::string tree = Copy("tree-48ft.bin", "tree.bin");
    const std::string ring = Copy("backdrop-ring.bin", "RING.BIN");
    const std::string spaced = Copy("tree-48ft.bin", "two trees.bin");
    const std::string longName = Copy("tree-48ft.bin", "ABCDEFGHIJKLMNOPQRS.bin");
    // Fills slot 0, so the first free slot is 1, and gives old.bin a name to collide with. The
    // clash is found although the file name is in lower case.
    AddWindowModel(track, 0, "MODELS\\OLD");
    const std::string old = Copy("tree-48ft.bin", "old.bin");
    COrmelObjectsDlg window(&sink);
    window.SetTrackPOD(&track);
    ScriptedPrompts prompts;
    // The files are handled in this order, and the prompts below have to come in the same order.
    // Bad textures are only reported: tree and RING.BIN still load, while the three files between
    // them are turned away.
    prompts.ExpectOpenFiles({tree, spaced, longName, old, ring});
    prompts.WhileShown([](const ScriptedPrompts::Shown&) {});
    // The fixtures' textures are not in the Art folder.
    prompts.Expect("Bad model textures!", IDOK)
        .Expect("Load Model", IDOK,
                "\"two trees.bin\": a model file name may not contain a space. Rename the file and load it "
                "again.")
        .Expect("Model name too long", IDOK)
        .Expect("Ormel", IDOK, "Model \"old\" already loaded.")
        .Expect("Bad model textures!", IDOK);
    window.OnLoadModel();
    const auto& shown = prompts.History();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0].request.title, "Load BIN file");
    EXPECT_EQ(shown[0].request.defaultExtension, "bin");
    EXPECT_EQ(shown[0].request.startFolder, folder.string());
    ASSERT_TRUE(shown[0].request.preview.has_value());
    EXPECT_EQ(shown[0].request.preview->cells, 6);
    EXPECT_EQ(shown[0].request.preview->columns, 3);
    // Each accepted model sends its slot with the top bit set, here 1 and 2, and a single -1
    // closes the whole batch. Refused files send nothing.
    EXPECT_EQ(sink.sent, (std::vector<std::pair<int, int>>{
                             {1078, int(0x80000001u)}, {1078, int(0x80000002u)}, {1078, -1}}));
    ASSERT_NE(track.models.Get(1), nullptr);
    EXPECT_EQ(track.models.Get(1)->GetName(), "MODELS\\TREE");
    EXPECT_EQ(track.models.Get(1)->GetSourcePath(), tree);
    EXPECT_EQ(track.models.Get(2)->GetName(), "MODELS\\RING");
    // Refused files use up no slot, so RING follows TREE directly and slot 3 stays empty. The
    // selection goes to the last model loaded.
    EXPECT_EQ(track.models.Get(3), nullptr);
    EXPECT_EQ(window.SelectedSlot(), 2);
}

} // namespace

namespace {

TEST_F(ObjectsDlgTest, SoftwarePreviewOfAFixtureModelMatchesItsPicture)
{
    AddWindowModel(track, 4, "MODELS\\TREE");
    CTrackModel& model = *track.models.Get(4);
    CTextureDB modelTdb;
    ModelMeshBuild build = BuildModelMeshData(track, model, modelTdb);
    ASSERT_NE(build.mesh, nullptr);
    // The model only borrows the mesh, which build owns. The pointer is cleared again once the
    // picture is taken, because the track outlives build.
    model.displayMesh = build.mesh.get();
    COrmelObjectsDlg window(&sink);
    window.SetTrackPOD(&track);
    Control<QListWidget>(&window, 1045)->setCurrentRow(0);
    ASSERT_EQ(window.SelectedSlot(), 4);
    window.OnZoomSlider(0); // 600 away: the whole tree
    const QImage picture = window.Picture();
    model.displayMesh = nullptr;
    ASSERT_EQ(picture.format(), QImage::Format_Indexed8);
    ASSERT_EQ(picture.size(), QSize(320, 240));
    // The background fills the corners; the model covers part of the picture.
    const int background = window.Background();
    EXPECT_EQ(picture.pixelIndex(0, 0), background);
    int covered = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            covered += picture.pixelIndex(x, y) != background;
    // Rough bounds that hold without the stored picture: more than 200 pixels drawn, but less than
    // half of the 76800.
    EXPECT_GT(covered, 200);
    EXPECT_LT(covered, 320 * 240 / 2);

    const QString golden = QString(ORMEL_TEST_DATA) + "/model-preview-tree.png";
    // With this variable set, the picture just drawn replaces the stored one, and the comparison
    // below then reads that new file. Look at the new picture before keeping it.
    if (qEnvironmentVariableIsSet("ORMEL_WRITE_GOLDEN")) {
        // Stored with a grey ramp: each pixel's grey is its palette index.
        QImage stored = picture;
        QList<QRgb> grey;
        for (int i = 0; i < 256; ++i)
            grey.push_back(qRgb(i, i, i));
        stored.setColorTable(grey);
        stored.save(golden);
    }
    const QImage expected(golden);
    ASSERT_FALSE(expected.isNull()) << "missing " << FromQString(golden);
    ASSERT_EQ(expected.size(), picture.size());
    int differing = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            differing += qRed(expected.pixel(x, y)) != picture.pixelIndex(x, y);
    EXPECT_EQ(differing, 0);
}

} // namespace

namespace {

// Has no SetUp: the tests start the application themselves, each under its own name. TearDown
// therefore checks that there is a frame before hiding it.
struct ModelsWindowInFrame : ::testing::Test, RunningApp
{
    void TearDown() override
    {
        if (app && app->Frame())
            app->Frame()->hide();
        Stop();
    }
};

TEST_F(ModelsWindowInFrame, FrameMakesItAndTheViewRefillsIt)
{
    ScriptedPrompts prompts;
    ASSERT_TRUE(Start("ormel-models-window-"));
    COrmelFrame* frame = app->Frame();
    ModelsWindow* models = ToolWindows().models;
    ASSERT_NE(models, nullptr);
    ASSERT_NE(ToolWindows().transitions, nullptr);
    auto* window = static_cast<COrmelObjectsDlg*>(models->Widget());
    EXPECT_FALSE(window->isVisible());
    QAction* item = frame->Router().Action(kViewModelsCommand);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(FromQString(item->text()), "&Models");

    // A model loaded into the track and announced: the view builds its mesh
    // and the window lists it.
    CTrackPOD& track = app->Document()->track;
    AddWindowModel(track, 7, "MODELS\\SEVEN");
    // Plays the loading sequence directly to the view: code 20 with slot 7 and the top bit set,
    // then -1 for the end. These are the messages the frame makes from the window's 1078.
    SendMsg(frame->View(), WM_VIEW_NOTIFY, 20, int(0x80000007u));
    SendMsg(frame->View(), WM_VIEW_NOTIFY, 20, -1);
    ASSERT_EQ(ModelRows(*window), (std::vector<std::string>{"MODELS\\SEVEN"}));
    Control<QListWidget>(window, 1045)->setCurrentRow(0);
    EXPECT_EQ(window->SelectedSlot(), 7);
    EXPECT_NE(track.models.Get(7)->displayMesh, nullptr);

    // Cut Model through the frame: the view removes it and the list follows.
    window->OnCutModel(false);
    // The request passes through the real frame here, so posted messages are delivered before the
    // track is checked.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(track.models.Get(7), nullptr);
    EXPECT_TRUE(ModelRows(*window).empty());
    EXPECT_EQ(window->SelectedSlot(), -1);

    // View > Models shows and hides the window.
    frame->Router().Execute(kViewModelsCommand);
    EXPECT_TRUE(window->isVisible());
    frame->Router().Execute(kViewModelsCommand);
    EXPECT_FALSE(window->isVisible());
}

// The list keeps the width the user gave it with the splitter: every start
// shows the stored width on the window's stored frame, wider than its first
// size, and stores it again; a session that never shows the window keeps it
// too; a drag of the splitter is what the next start shows.
TEST_F(ModelsWindowInFrame, TheListComesBackAsWideAsItWasLeft)
{
    ASSERT_TRUE(Start("ormel-models-list-"));
    const QRect stored(100, 120, 700, 420);
    // QRect's right() and bottom() are the last pixels inside, 799 and 539. Adding 1 gives the
    // edges 800 and 540 that the setting holds.
    Settings().modelsRect = {stored.left(), stored.top(), stored.right() + 1, stored.bottom() + 1};
    Settings().modelsListWidth = 70;
    // Written to the store because Restart begins a new application, which reads its settings from
    // there.
    Settings().Save(store);
    auto startAndShow = [&]() -> COrmelObjectsDlg* {
        // The lambda returns a pointer, so it cannot use ASSERT_TRUE; it reports failure as null
        // and the callers assert on that.
        if (!Restart(false))
            return nullptr;
        QCoreApplication::sendPostedEvents();
        auto* window = static_cast<COrmelObjectsDlg*>(ToolWindows().models->Widget());
        app->Frame()->Router().Execute(kViewModelsCommand);
        // The window system puts it on the screen and frames it.
        QCoreApplication::processEvents();
        return window;
    };
    // One start could hide a small drift. If the width or the frame changed a little with each
    // save and restore, it would show within four rounds.
    for (int start = 0; start < 4; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        COrmelObjectsDlg* window = startAndShow();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(window->isVisible());
        EXPECT_EQ(window->frameGeometry(), stored);
        EXPECT_EQ(Control<QListWidget>(window, 1045)->width(), 70);
        ASSERT_TRUE(app->Frame()->OnClose());
        EXPECT_EQ(Settings().modelsListWidth, 70);
    }
    {
        SCOPED_TRACE("a session without the window");
        // Here the window is never shown, so its list may never have had a real layout; closing
        // must still store 70 and not some initial width.
        ASSERT_TRUE(Restart(false));
        QCoreApplication::sendPostedEvents();
        ASSERT_TRUE(app->Frame()->OnClose());
        EXPECT_EQ(Settings().modelsListWidth, 70);
    }

    // The user drags the splitter 30 pixels to the right.
    COrmelObjectsDlg* window = startAndShow();
    ASSERT_NE(window, nullptr);
    auto* splitter = window->findChild<QSplitter*>();
    ASSERT_NE(splitter, nullptr);
    // Handle 0 of a QSplitter is always hidden, so the one between the list and the rest is number
    // 1.
    QSplitterHandle* handle = splitter->handle(1);
    const QPoint grab(handle->width() / 2, handle->height() / 2);
    QTest::mousePress(handle, Qt::LeftButton, {}, grab);
    QTest::mouseMove(handle, grab + QPoint(30, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grab + QPoint(30, 0));
    // 70 + 30 = 100. Closing has to store this width, and the next start has to show it.
    EXPECT_EQ(Control<QListWidget>(window, 1045)->width(), 100);
    ASSERT_TRUE(app->Frame()->OnClose());
    EXPECT_EQ(Settings().modelsListWidth, 100);
    window = startAndShow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Control<QListWidget>(window, 1045)->width(), 100);
}

} // namespace

namespace {

TEST_F(ObjectsDlgTest, ABadFileEndsTheLoadingAndLeavesItsSlotEmpty)
{
    const std::string bad = (folder / "broken.bin").string();
    // The length is given because the second byte is zero and would end a plain string. The
    // temporary stream closes at the end of the statement, so the file is complete before it is
    // loaded.
    std::ofstream(bad, std::ios::binary).write("\x14\x00", 2);
    const std::string tree = Copy("tree-48ft.bin", "tree.bin");
    COrmelObjectsDlg window(&sink);
    window.SetTrackPOD(&track);
    ScriptedPrompts prompts;
    prompts.ExpectOpenFiles({bad, tree}).Expect("Bad model", IDOK, "Error loading BIN file");
    window.OnLoadModel();
    EXPECT_EQ(track.models.Get(0), nullptr);
    // The good tree.bin came second and was not tried: the first unreadable file ends the batch.
    // The closing -1 is still sent, so the receiver knows that loading is over.
    EXPECT_EQ(track.models.Get(1), nullptr);
    EXPECT_EQ(models::ListedSlots(track).size(), 0u);
    EXPECT_EQ(sink.sent, (std::vector<std::pair<int, int>>{{1078, -1}}));

    // Nothing at all on a track opened only for viewing.
    ViewOnlyMode() = true;
    window.OnLoadModel();
    ViewOnlyMode() = false;
    // Still the one message from before: in view-only mode not even the closing -1 is sent.
    EXPECT_EQ(sink.sent.size(), 1u);
}

} // namespace
