// The application's start-up choices and the main frame: File > New variants,
// window placement, the autosave and its guards, the About text, the recent
// file list and the file association.

#include "RunningApp.h"
#include "app/FileAssociation.h"
#include "app/OrmelApp.h"
#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "app/ProgramSettings.h"
#include "app/ProgressDlg.h"
#include "app/RecentFileList.h"
#include "platform/SettingsStore.h"
#include "support/ScriptedPrompts.h"

#include <QCoreApplication>
#include <QLabel>
#include <QStatusBar>
#include <QToolBar>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

fs::path MakeTempFolder(const std::string& name)
{
    const fs::path folder =
        fs::temp_directory_path() /
        ("ormel-app-" + name + "-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
         std::to_string(reinterpret_cast<std::uintptr_t>(&name)));
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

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

TEST(Autosave, SpecialFileSitsBesideTheProgram)
{
    EXPECT_EQ(AutosaveSpecialPath("/opt/programs/ormel.exe"), "/opt/programs/ORMELAuto.oml");
    EXPECT_EQ(AutosaveSpecialPath("/opt/programs/ormel"), "/opt/programs/ORMELAuto.oml");
    // Folders keep their case: only the file name is the program's own.
    EXPECT_EQ(AutosaveSpecialPath("/home/Ann/bin/Ormel.Exe"), "/home/Ann/bin/ORMELAuto.oml");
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
    const fs::path home = MakeTempFolder("assoc");
    ASSERT_TRUE(RegisterFileAssociation(home, "/opt/my tools/ormel"));
    std::ifstream desktop(home / "applications" / "ormel-mtmtrack.desktop");
    const std::string text((std::istreambuf_iterator<char>(desktop)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Exec=\"/opt/my tools/ormel\" %f\n"), std::string::npos);
    EXPECT_NE(text.find("MimeType=application/x-ormel-mtmtrack;"), std::string::npos);
    // A second start writes nothing.
    EXPECT_FALSE(RegisterFileAssociation(home, "/opt/my tools/ormel"));

    const fs::path other = MakeTempFolder("assoc-other");
    fs::create_directories(other / "mime" / "packages");
    std::ofstream(other / "mime" / "packages" / "other.xml") << "<glob pattern=\"*.oml\"/>";
    EXPECT_FALSE(RegisterFileAssociation(other, "/opt/ormel"));
    EXPECT_FALSE(fs::exists(other / "applications"));

    EXPECT_EQ(DesktopExecLine("/a/b\"c$d`e\\f%g"), "\"/a/b\\\\\"c\\\\$d\\\\`e\\\\\\\\f%%g\" %f");
    fs::remove_all(home);
    fs::remove_all(other);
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

    doc.SetModifiedFlag(false);
    frame.OnTimer(kTimerAutosave);
    EXPECT_FALSE(fs::exists(target));

    frame.SetMessageText("Ready");
    doc.SetModifiedFlag(true);
    frame.OnTimer(kTimerAutosave);
    EXPECT_TRUE(fs::exists(target));
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(frame.MessageText(), "Ready");

    // The special file goes beside the program whatever the document's path.
    Settings().autosave[1] = 1;
    frame.OnTimer(kTimerAutosave);
    EXPECT_TRUE(fs::exists(folder / "ORMELAuto.oml"));
    EXPECT_EQ(doc.path, target.string());
}

TEST_F(AppFixture, CloseSavesSettingsEvenWhenCancelled)
{
    platform::ScriptedPrompts prompts;
    app->Document()->SetModifiedFlag(true);
    prompts.Expect("Ormel", platform::IDCANCEL);
    EXPECT_FALSE(app->Frame()->OnClose());
    EXPECT_TRUE(store.Query("Flags").has_value());
    EXPECT_TRUE(store.Query("Window Pos").has_value());
}

TEST_F(AppFixture, MissingFoldersAreOfferedAtStartUp)
{
    fs::remove_all(folder / "Art");
    platform::ScriptedPrompts prompts;
    prompts.Expect("Folder(s) Not Found", platform::IDYES);
    app->Frame()->OnTimer(kTimerStartup);
    EXPECT_TRUE(fs::is_directory(folder / "Art"));
}
