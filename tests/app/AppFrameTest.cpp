// The application's start-up choices and the main frame: File > New variants,
// window placement, the autosave and its guards, the About text, the recent
// file list, the menus' items and the file association.

#include "RunningApp.h"
#include "view/OrmelView.h"
#include "app/BarRules.h"
#include "app/FileAssociation.h"
#include "app/OrmelApp.h"
#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "app/ProgramSettings.h"
#include "app/ProgressDlg.h"
#include "app/ProgressTestSupport.h"
#include "app/RecentFileList.h"
#include "app/ToolWindows.h"
#include "platform/SettingsStore.h"
#include "platform/WindowFit.h"
#include "platform/ui/Modal.h"
#include "support/ScopedTempFolder.h"
#include "support/ScriptedPrompts.h"

#include <QActionGroup>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QStatusBar>
#include <QToolBar>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <new>
#include <optional>
#include <utility>

namespace fs = std::filesystem;

namespace {

struct AppFixture : ::testing::Test, RunningApp
{
    void SetUp() override { ASSERT_TRUE(Start("ormel-app-")); }
    void TearDown() override { Stop(); }
};

} // namespace

TEST(NewTrackCommands, Version6RangeFollowsTheRule)
{
    struct Case
    {
        int command, grid, heightClass, world;
    };
    const Case cases[] = {
        {33256, 1, 2, 256}, {33257, 2, 2, 256}, {33258, 3, 2, 256}, {33259, 1, 1, 256}, {33261, 3, 1, 256},
        {33262, 1, 2, 512}, {33265, 1, 1, 512}, {33266, 2, 1, 512}, {33267, 3, 1, 512},
    };
    for (const Case& c : cases) {
        const NewTrackChoice choice = NewTrackChoiceForVersion6Command(c.command);
        EXPECT_EQ(choice.gridMode, c.grid) << c.command;
        EXPECT_EQ(choice.heightClass, c.heightClass) << c.command;
        EXPECT_EQ(choice.worldCells, c.world) << c.command;
    }
    for (int command = 33214; command <= 33216; ++command) {
        const NewTrackChoice choice = NewTrackChoiceForClassicCommand(command);
        EXPECT_EQ(choice.gridMode, command - 33213);
        EXPECT_EQ(choice.heightClass, -1);
        EXPECT_EQ(choice.worldCells, 256);
    }
}

TEST(AboutBox, VersionTextDropsABuildNumberBelowOne)
{
    EXPECT_EQ(FormatAboutVersion({1, 8, 4, 0}, "Dec 14 2026"), "Ormel Version 1.8.4 Build (Dec 14 2026)");
    EXPECT_EQ(FormatAboutVersion({1, 8, 4, 7}, "Jan  2 2027"), "Ormel Version 1.8.4 Build 7 (Jan  2 2027)");
}

TEST(WindowPlacement, StoredRectangleRules)
{
    EXPECT_FALSE(PlacementFromSettings(-1000, 0, 0, 0, 1920, 1080).has_value());
    // A monitor that is gone: back to the left edge; the width is measured
    // from the corrected edge, so it is held to the screen.
    auto p = PlacementFromSettings(2500, 100, 3300, 700, 1920, 1080);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->left, 0);
    EXPECT_EQ(p->top, 100);
    EXPECT_EQ(p->width, 1920);
    EXPECT_EQ(p->height, 600);
    p = PlacementFromSettings(200, 100, 1000, 700, 1920, 1080);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->width, 800);
    // Too small a size keeps the default size; too large is held to the screen.
    p = PlacementFromSettings(10, 10, 60, 500, 1920, 1080);
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->width.has_value());
    p = PlacementFromSettings(-999, 5000, 4000, 9000, 1920, 1080);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->left, -999);
    EXPECT_EQ(p->top, 0);
    EXPECT_EQ(p->width, 1920);
    EXPECT_EQ(p->height, 1080);
}

TEST(Autosave, SpecialFileIsInTheUsersDataFolder)
{
    // Never beside the program, which an installed program cannot write.
    EXPECT_EQ(AutosaveSpecialPath("/home/Ann/.local/share/Quillmoor/Ormel"),
              "/home/Ann/.local/share/Quillmoor/Ormel/OrmelAuto.oml");
    EXPECT_EQ(AutosaveSpecialPath("/data/"), "/data/OrmelAuto.oml");
    EXPECT_EQ(AutosaveSpecialPath(""), "");
}

TEST(WindowPlacement, ClientSizeMakesTheFrameTheStoredSize)
{
    struct Case
    {
        platform::FitMargins borders;
        platform::FitRect client;
    };
    const platform::FitRect stored{40, 30, 800, 600};
    const Case cases[] = {
        // No window manager's frame: the window is the stored rectangle.
        {{0, 0, 0, 0}, {40, 30, 800, 600}},
        // A title bar of 24 and borders of 2: the client is that much smaller,
        // and lies inside them.
        {{2, 24, 2, 2}, {42, 54, 796, 574}},
        {{1, 0, 1, 0}, {41, 30, 798, 600}},
        {{1, 20, 1, 5}, {41, 50, 798, 575}},
        // Never less than a pixel.
        {{500, 400, 500, 400}, {540, 430, 1, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::ClientForFrame(stored, c.borders), c.client)
            << c.borders.left << ", " << c.borders.top << ", " << c.borders.right << ", " << c.borders.bottom;
}

TEST(RecentFiles, StartFolderAndOrder)
{
    RecentFileList list;
    EXPECT_EQ(RecentStartFolder(list), "");
    list.Add("C:\\Tracks\\Oval.oml");
    EXPECT_EQ(RecentStartFolder(list), "C:\\Tracks");
    list.Add("Oval.oml");
    EXPECT_EQ(RecentStartFolder(list), "");
    for (const char* path : {"/a/1.oml", "/a/2.oml", "/a/3.oml", "/A/1.OML"})
        list.Add(path);
    ASSERT_EQ(list.Entries().size(), 4u);
    EXPECT_EQ(list.Entries()[0], "/A/1.OML");
    EXPECT_EQ(list.Entries()[3], "/a/1.oml");
    list.Add("/a/2.oml");
    EXPECT_EQ(list.Entries(), (std::vector<std::string>{"/a/2.oml", "/A/1.OML", "/a/3.oml", "/a/1.oml"}));

    platform::MemorySettingsStore store;
    list.Save(store);
    RecentFileList loaded;
    loaded.Load(store);
    EXPECT_EQ(loaded.Entries(), list.Entries());
}

TEST(FileAssociationTest, WritesOnceAndLeavesAnotherProgramsAssociation)
{
    const ScopedTempFolder madeHome("ormel-app-assoc-");
    const fs::path& home = madeHome.path;
    ASSERT_TRUE(RegisterFileAssociation(home, "/opt/my tools/ormel"));
    std::ifstream desktop(home / "applications" / "ormel-mtmtrack.desktop");
    const std::string text((std::istreambuf_iterator<char>(desktop)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Exec=\"/opt/my tools/ormel\" %f\n"), std::string::npos);
    EXPECT_NE(text.find("MimeType=application/x-ormel-mtmtrack;"), std::string::npos);
    // A second start writes nothing.
    EXPECT_FALSE(RegisterFileAssociation(home, "/opt/my tools/ormel"));

    const ScopedTempFolder madeOther("ormel-app-assoc-other-");
    const fs::path& other = madeOther.path;
    fs::create_directories(other / "mime" / "packages");
    std::ofstream(other / "mime" / "packages" / "other.xml") << "<glob pattern=\"*.oml\"/>";
    EXPECT_FALSE(RegisterFileAssociation(other, "/opt/ormel"));
    EXPECT_FALSE(fs::exists(other / "applications"));

    EXPECT_EQ(DesktopExecLine("/a/b\"c$d`e\\f%g"), "\"/a/b\\\\\"c\\\\$d\\\\`e\\\\\\\\f%%g\" %f");
}

// The frame made in memory holding no valid value, as a sanitizer's allocator
// leaves it: the frame hears its children arrive while its members are still
// being made, and its handlers must read only what is set by then. A build
// with the undefined-behaviour sanitizer stops here on a read of a member that
// is not set yet; every build checks the state the frame starts in and that
// its handlers run on it.
TEST(FrameConstruction, HandlersReadOnlyStateAlreadySet)
{
    ScopedTempFolder folder("ormel-frame-made-");
    Settings() = ProgramSettings(folder.path.string(), (folder.path / "ormel").string());
    AppServices services;
    services.registerFileAssociation = false;
    services.showWindow = false;
    COrmelApp app(services);
    COrmelDoc document;

    // Bytes that are no valid bool and no null pointer.
    constexpr unsigned char kJunk = 0xBE;
    struct Storage
    {
        void operator()(void* p) const { ::operator delete(p, std::align_val_t{alignof(COrmelFrame)}); }
    };
    std::unique_ptr<void, Storage> storage(
        ::operator new(sizeof(COrmelFrame), std::align_val_t{alignof(COrmelFrame)}));
    std::memset(storage.get(), kJunk, sizeof(COrmelFrame));
    auto* frame = new (storage.get()) COrmelFrame(app, document);

    EXPECT_EQ(frame->View(), nullptr);
    EXPECT_EQ(frame->TexturesWindow(), nullptr);
    EXPECT_EQ(frame->PatternsDlg(), nullptr);
    EXPECT_EQ(frame->OverviewMap(), nullptr);
    EXPECT_EQ(frame->Bars().viewControls, nullptr);
    EXPECT_EQ(frame->Bars().rozoz, nullptr);
    EXPECT_EQ(frame->EditMode(), 0);
    EXPECT_EQ(frame->TerrainTool(), 0);
    EXPECT_EQ(frame->Altitudes(), KeptAltitudes{});
    EXPECT_EQ(frame->GroundBoxTop(), 0x8000);
    EXPECT_EQ(frame->GroundBoxBottom(), 0x4000);
    EXPECT_TRUE(frame->Router().HasHandler(ID_VIEW_TOOLBAR));

    // Events of a window being laid out and shown go through the same handlers.
    QEvent layout(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(frame, &layout);
    auto* child = new QObject(frame);
    delete child;
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(frame->isVisible());

    frame->~COrmelFrame();
}

TEST_F(AppFixture, FrameShowsItsBarsPanesAndTitle)
{
    COrmelFrame* frame = app->Frame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->windowTitle().toStdString(), "Untitled - Ormel");
    ASSERT_NE(frame->ToolBar(128), nullptr);
    for (int id : {ID_INDICATOR_TEXTURE, ID_INDICATOR_X, ID_INDICATOR_Y, ID_INDICATOR_Z, ID_INDICATOR_GROUND})
        EXPECT_NE(frame->findChild<QLabel*>(QString::number(id)), nullptr) << id;
}

TEST_F(AppFixture, NewVersion6CommandResetsTheOneShotChoice)
{
    platform::ScriptedPrompts prompts;
    app->Frame()->Router().Execute(33266);
    COrmelDoc& doc = *app->Document();
    EXPECT_TRUE(doc.track.IsVersion6Track());
    EXPECT_TRUE(doc.track.IsTall());
    EXPECT_EQ(doc.track.GetWorldCells(), 512);
    EXPECT_EQ(static_cast<int>(doc.track.terrain.GetMode()), 2);
    EXPECT_EQ(PendingNewTrack().gridMode, -1);
    EXPECT_EQ(PendingNewTrack().heightClass, -1);
    EXPECT_EQ(PendingNewTrack().worldCells, 256);
    EXPECT_EQ(app->Frame()->windowTitle().toStdString(), "Untitled - Ormel [v6 tall]");

    app->Frame()->Router().Execute(ID_FILE_NEW);
    EXPECT_FALSE(doc.track.IsVersion6Track());
    EXPECT_EQ(doc.track.GetWorldCells(), 256);
    EXPECT_EQ(static_cast<int>(doc.track.terrain.GetMode()), 0);
}

TEST_F(AppFixture, AutosaveWaitsForItsGuards)
{
    COrmelDoc& doc = *app->Document();
    COrmelFrame& frame = *app->Frame();
    const fs::path target = folder / "track.oml";
    Settings().autosave = {1, 0, 15, 0};

    // An untitled track is never autosaved.
    doc.SetModifiedFlag(true);
    frame.OnTimer(kTimerAutosave);
    EXPECT_FALSE(fs::exists(target));

    doc.path = target.string();
    doc.saveInProgress = 1;
    frame.OnTimer(kTimerAutosave);
    EXPECT_FALSE(fs::exists(target));
    doc.saveInProgress = 0;

    ProgressModalCount() = 1;
    frame.OnTimer(kTimerAutosave);
    ProgressModalCount() = 0;
    EXPECT_FALSE(fs::exists(target));

    // Not in the middle of a Rozoz-I-Dizuv stroke.
    ASSERT_NE(frame.View(), nullptr);
    frame.View()->SetClickNPaintStrokeActive(true);
    frame.OnTimer(kTimerAutosave);
    frame.View()->SetClickNPaintStrokeActive(false);
    EXPECT_FALSE(fs::exists(target));

    doc.SetModifiedFlag(false);
    frame.OnTimer(kTimerAutosave);
    EXPECT_FALSE(fs::exists(target));

    frame.SetMessageText("Ready");
    doc.SetModifiedFlag(true);
    frame.OnTimer(kTimerAutosave);
    EXPECT_TRUE(fs::exists(target));
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(frame.MessageText(), "Ready");

    // The special file goes to the user's data folder (made when missing) whatever the document's path.
    Settings().autosave[1] = 1;
    frame.OnTimer(kTimerAutosave);
    EXPECT_TRUE(fs::exists(folder / "data" / "OrmelAuto.oml"));
    EXPECT_FALSE(fs::exists(folder / "ORMELAuto.oml"));
    EXPECT_EQ(doc.path, target.string());
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(AppFixture, AFailedAutosaveSaysSoOnceInTheStatusBar)
{
    COrmelDoc& doc = *app->Document();
    COrmelFrame& frame = *app->Frame();
    Settings().autosave = {1, 0, 15, 0};
    const fs::path target = folder / "gone" / "track.oml";
    doc.path = target.string();
    doc.SetModifiedFlag(true);

    frame.SetMessageText("Ready");
    frame.OnTimer(kTimerAutosave);
    EXPECT_EQ(frame.MessageText(), AutosaveFailedText(target.string()));
    EXPECT_NE(frame.MessageText().find(target.string()), std::string::npos);
    // The next failure leaves the pane to whatever the user sees now.
    frame.SetMessageText("Painting");
    frame.OnTimer(kTimerAutosave);
    EXPECT_EQ(frame.MessageText(), "Painting");

    // A success ends the run of failures: the next failure says so again.
    fs::create_directories(target.parent_path());
    frame.OnTimer(kTimerAutosave);
    EXPECT_TRUE(fs::exists(target));
    EXPECT_EQ(frame.MessageText(), "Painting");
    fs::remove_all(target.parent_path());
    frame.OnTimer(kTimerAutosave);
    EXPECT_EQ(frame.MessageText(), AutosaveFailedText(target.string()));
}

TEST_F(AppFixture, AutosaveNeverRunsWhileAnOpenOrANewTrackIsUnderWay)
{
    COrmelDoc& doc = *app->Document();
    COrmelFrame& frame = *app->Frame();
    Settings().autosave = {1, 0, 15, 0};
    const fs::path first = folder / "first.oml";
    const fs::path second = folder / "second.oml";
    const fs::path broken = folder / "broken.oml";
    {
        platform::ScriptedPrompts prompts;
        doc.track.SetTrackName("second");
        ASSERT_TRUE(doc.DoSave(second.string()));
        doc.track.SetTrackName("first");
        ASSERT_TRUE(doc.DoSave(first.string()));
    }
    std::ofstream(broken, std::ios::binary) << "not a track";
    auto bytes = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string firstBytes = bytes(first);
    const std::string secondBytes = bytes(second);
    // The track being left has changes the user is about to throw away.
    auto changeFirst = [&] {
        doc.track.SetTrackName("first, changed");
        doc.SetModifiedFlag(true);
    };

    int fired = 0;
    auto fireAutosave = [&](const std::string& where) {
        ++fired;
        frame.OnTimer(kTimerAutosave);
        EXPECT_EQ(bytes(first), firstBytes) << "autosave inside " << where;
        EXPECT_EQ(bytes(second), secondBytes) << "autosave inside " << where;
        EXPECT_EQ(bytes(broken), "not a track") << "autosave inside " << where;
    };

    // File > Open: its file dialog, the save prompt, the load (the first event
    // loop to run is the load's progress dialog) and the boxes after the load.
    {
        changeFirst();
        OperationOverride textures(kOpLoadTextures, [](CProgressDlg& d) {
            d.errorText = "GRASS.RAW\n";
            return false;
        });
        OperationOverride models(kOpLoadModels, [](CProgressDlg& d) {
            d.AddNotice("Model notice", "a model note", platform::MB_ICONWARNING);
            return true;
        });
        platform::ScriptedPrompts prompts;
        prompts.WhileShown(
            [&](const platform::ScriptedPrompts::Shown& shown) { fireAutosave(shown.caption); });
        prompts.ExpectOpenFile(second.string())
            .Expect("Ormel", platform::IDNO, "Save changes to first.oml?")
            .Expect("Error loading texture(s)", platform::IDOK)
            .Expect("Model notice", platform::IDOK);
        bool firedInLoad = false;
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                firedInLoad = ProgressModalCount() > 0;
                fireAutosave("the load");
            },
            Qt::QueuedConnection);
        frame.Router().Execute(ID_FILE_OPEN);
        EXPECT_TRUE(firedInLoad);
        EXPECT_EQ(doc.path, second.string());
        EXPECT_EQ(doc.track.trackName, "second");
    }
    EXPECT_EQ(fired, 5);

    // A failed open: its box comes when the track is already a new one.
    {
        ASSERT_TRUE(app->OpenDocumentFile(first.string()));
        changeFirst();
        platform::ScriptedPrompts prompts;
        prompts.WhileShown(
            [&](const platform::ScriptedPrompts::Shown& shown) { fireAutosave(shown.caption); });
        prompts.Expect("Ormel", platform::IDNO, "Save changes to first.oml?")
            .Expect("Ormel", platform::IDOK, "Error loading oml file");
        EXPECT_FALSE(app->OpenDocumentFile(broken.string()));
    }
    EXPECT_EQ(fired, 7);

    // File > New, and New (MTM1): the save prompt.
    for (int command : {ID_FILE_NEW, ID_FILE_NEW_MTM1}) {
        ASSERT_TRUE(app->OpenDocumentFile(first.string()));
        changeFirst();
        platform::ScriptedPrompts prompts;
        prompts.WhileShown(
            [&](const platform::ScriptedPrompts::Shown& shown) { fireAutosave(shown.caption); });
        prompts.Expect("Ormel", platform::IDNO, "Save changes to first.oml?");
        frame.Router().Execute(command);
        EXPECT_TRUE(doc.path.empty()) << command;
    }
    EXPECT_EQ(fired, 9);
    EXPECT_EQ(doc.changeInProgress, 0);

    // Once the document is settled the autosave works again.
    ASSERT_TRUE(app->OpenDocumentFile(first.string()));
    changeFirst();
    frame.OnTimer(kTimerAutosave);
    EXPECT_NE(bytes(first), firstBytes);
}

TEST_F(AppFixture, CancellingTheSavePromptKeepsARecentFile)
{
    COrmelDoc& doc = *app->Document();
    const fs::path first = folder / "first.oml";
    const fs::path second = folder / "second.oml";
    {
        platform::ScriptedPrompts prompts;
        ASSERT_TRUE(doc.DoSave(second.string()));
        ASSERT_TRUE(doc.DoSave(first.string()));
    }
    const std::vector<std::string> both{first.string(), second.string()};
    ASSERT_EQ(app->RecentFiles().Entries(), both);

    // Cancel at the prompt: nothing is wrong with the file, it stays.
    doc.SetModifiedFlag(true);
    {
        platform::ScriptedPrompts prompts;
        prompts.Expect("Ormel", platform::IDCANCEL, "Save changes to first.oml?");
        app->Frame()->Router().Execute(RecentFileList::kFirstCommand + 1);
    }
    EXPECT_EQ(app->RecentFiles().Entries(), both);
    EXPECT_EQ(doc.path, first.string());
    EXPECT_TRUE(doc.IsModified());

    // A file that cannot be opened any more leaves the list.
    doc.SetModifiedFlag(false);
    fs::remove(second);
    {
        platform::ScriptedPrompts prompts;
        prompts.Expect("Ormel", platform::IDOK, "Cannot open the file \"" + second.string() + "\".");
        app->Frame()->Router().Execute(RecentFileList::kFirstCommand + 1);
    }
    EXPECT_EQ(app->RecentFiles().Entries(), std::vector<std::string>{first.string()});
}

TEST_F(AppFixture, ToolWindowsTakeACloseAndGoWithTheFrame)
{
    COrmelFrame& frame = *app->Frame();
    frame.show();
    constexpr int kTextureTransitionsCommand = 32899;
    for (int command :
         {ID_VIEW_TEXTURES, kViewModelsCommand, kViewPatternsCommand, kTextureTransitionsCommand})
        ASSERT_TRUE(frame.Router().Execute(command)) << command;
    const ToolWindowPointers& pointers = ToolWindows();
    const std::vector<QWidget*> windows = {pointers.textures->Widget(), pointers.models->Widget(),
                                           pointers.patterns->Widget(), pointers.transitions->Widget()};
    // Each one takes a close of its own: one that turned it down would stop the
    // application from closing its windows when it quits.
    for (QWidget* window : windows) {
        SCOPED_TRACE(window->windowTitle().toStdString());
        ASSERT_TRUE(window->isVisible());
        EXPECT_TRUE(window->close());
        EXPECT_FALSE(window->isVisible());
        platform::ShowModeless(*window, &frame, platform::ToolKind::Tool);
    }

    // Cancel at the save prompt keeps the program as it was.
    app->Document()->SetModifiedFlag(true);
    platform::ScriptedPrompts prompts;
    prompts.Expect("Ormel", platform::IDCANCEL);
    EXPECT_FALSE(frame.close());
    EXPECT_TRUE(frame.isVisible());
    for (QWidget* window : windows)
        EXPECT_TRUE(window->isVisible()) << window->windowTitle().toStdString();

    // A close that goes through takes every tool window with the frame.
    prompts.Expect("Ormel", platform::IDNO);
    EXPECT_TRUE(frame.close());
    EXPECT_FALSE(frame.isVisible());
    for (QWidget* window : windows)
        EXPECT_FALSE(window->isVisible()) << window->windowTitle().toStdString();
}

TEST_F(AppFixture, StoredWindowRectangleIsTheFrameAndComesBackTheSame)
{
    COrmelFrame& frame = *app->Frame();
    platform::ScriptedPrompts prompts;
    Settings().windowPos = {10, 20, 700, 580};
    Settings().maximized = 0;
    frame.PreCreateWindow();
    frame.show();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(frame.frameGeometry().topLeft(), QPoint(10, 20));

    // Closing stores the frame; each start puts back that frame, no larger.
    for (int start = 0; start < 3; ++start) {
        ASSERT_TRUE(frame.OnClose());
        const QRect shown = frame.frameGeometry();
        EXPECT_EQ(Settings().windowPos.left, shown.left());
        EXPECT_EQ(Settings().windowPos.top, shown.top());
        EXPECT_EQ(Settings().windowPos.right, shown.right() + 1);
        EXPECT_EQ(Settings().windowPos.bottom, shown.bottom() + 1);
        frame.hide();
        frame.PreCreateWindow();
        frame.show();
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(frame.frameGeometry(), shown) << "start " << start;
    }
    frame.hide();
}

TEST_F(AppFixture, MenuItemsKeepTheirTextsAndChoicesAreRadioGroups)
{
    COrmelFrame& frame = *app->Frame();
    // The tool bar's New button shares the Classic menu's first item, which keeps its own text.
    QAction* newTrack = frame.Router().Action(ID_FILE_NEW);
    EXPECT_EQ(newTrack->text().toStdString(), "&Traditional 8-bit\tCtrl+N");
    EXPECT_EQ(newTrack->toolTip().toStdString(), "New");

    struct Range
    {
        int first, last;
    };
    for (const Range& range : {Range{kFovFirstCommand, kFovLegacyCommand},
                               Range{kPreviewWeatherFirstCommand, kPreviewWeatherLastCommand}}) {
        QActionGroup* group = frame.Router().Action(range.first)->actionGroup();
        ASSERT_NE(group, nullptr) << range.first;
        EXPECT_TRUE(group->isExclusive()) << range.first;
        EXPECT_EQ(group->actions().size(), range.last - range.first + 1) << range.first;
        for (int id = range.first; id <= range.last; ++id)
            EXPECT_EQ(frame.Router().Action(id)->actionGroup(), group) << id;
    }
    // The group follows the setting: one item checked.
    Settings().previewWeather = PreviewWeatherFromCommand(kPreviewWeatherFirstCommand + 2);
    frame.Router().UpdateUi();
    EXPECT_TRUE(frame.Router().Action(kPreviewWeatherFirstCommand + 2)->isChecked());
    EXPECT_FALSE(frame.Router().Action(kPreviewWeatherFirstCommand)->isChecked());
}
