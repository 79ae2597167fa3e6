// File > Clone Kestrav Track... on the document: the open dialog, the save
// prompt, the new track it makes and the boxes it shows.

#include "app/BuiltInResources.h"
#include "app/NewTrackChoice.h"
#include "app/OrmelDoc.h"
#include "app/ProgramSettings.h"
#include "pod/KestravFixtures.h"
#include "support/ScriptedPrompts.h"

#include <QWidget>

using namespace platform;
using kestrav::Kind;
using kestrav::Tree;

namespace {

class OrmelDocCloneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/ormel-doc-clone-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        std::filesystem::create_directory(folder / "art");
        std::filesystem::create_directory(folder / "models");
        savedSettings = Settings();
        Settings().artFolder = (folder / "art").string();
        Settings().modelsFolder = (folder / "models").string();
        Settings().sitFolder = "/start/here";
        ViewOnlyMode() = false;
        PendingNewTrack() = NewTrackChoice{};
        doc.SetOwnerWindow(&owner);
        ASSERT_TRUE(doc.OnNewDocument());
        // The clone's terrain textures, 64 x 64 pixels each, in the user's Art folder.
        for (const char* name : {"GRASS.RAW", "RUSTPLAT.RAW", "ROCK.RAW"}) {
            std::ofstream out(folder / "art" / name, std::ios::binary);
            const std::string pixels(64 * 64, '\x05');
            out.write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
        }
    }

    void TearDown() override
    {
        Settings() = savedSettings;
        ViewOnlyMode() = false;
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    QWidget owner;
    COrmelDoc doc;
    std::filesystem::path folder;
    ProgramSettings savedSettings;
};

TEST_F(OrmelDocCloneTest, ClonedTrackIsANewUnsavedTrackWithItsArt)
{
    Tree tree(Kind::Classic8);
    const std::filesystem::path chosen = tree.Write();
    ScriptedPrompts prompts;
    prompts.ExpectOpenFile(chosen.string()).Expect("Error loading model(s)", IDOK);
    doc.SetPathName((folder / "before.oml").string(), false);
    EXPECT_TRUE(doc.HasUpdate(ID_FILE_CLONE_KESTRAV));
    ASSERT_TRUE(doc.RunCommand(ID_FILE_CLONE_KESTRAV));

    const auto& shown = prompts.History();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0].request.title, "Select kestrav SIT file");
    EXPECT_EQ(shown[0].request.filter, "Situation files (*.sit;*.si2;*.si3)|*.SIT;*.SI2;*.SI3||");
    EXPECT_EQ(shown[0].request.defaultExtension, "sit");
    EXPECT_EQ(shown[0].request.startFolder, "/start/here");
    EXPECT_TRUE(shown[0].request.flags & OFN_FILEMUSTEXIST);

    EXPECT_EQ(doc.track.worldName, "HILLS2");
    EXPECT_EQ(doc.track.trackName, "Hill Run2");
    EXPECT_EQ(doc.title, "Hill Run2");
    EXPECT_TRUE(doc.path.empty()) << "the first Save asks for a name";
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(Settings().sitFolder, chosen.parent_path().string());
    ASSERT_TRUE(doc.track.terrainTextures.Get(0));
    EXPECT_TRUE(doc.track.terrainTextures.Get(0)->HasPixels()) << "read from the Art folder after the clone";
    ASSERT_TRUE(doc.track.fogMap);
    EXPECT_EQ(*doc.track.fogMap, DefaultFogMap());
    EXPECT_EQ(doc.track.GetProgressSink(), nullptr);
}

TEST_F(OrmelDocCloneTest, CancelledDialogOrSavePromptLeavesTheTrack)
{
    doc.track.SetTrackName("kept");
    doc.SetModifiedFlag(true);
    {
        ScriptedPrompts prompts;
        prompts.ExpectOpenFile(std::nullopt);
        doc.OnFileCloneKestravTrack();
    }
    Tree tree(Kind::Classic8);
    const std::filesystem::path chosen = tree.Write();
    {
        ScriptedPrompts prompts;
        prompts.ExpectOpenFile(chosen.string()).Expect("Ormel", IDCANCEL, "Save changes to Untitled?");
        doc.OnFileCloneKestravTrack();
    }
    EXPECT_EQ(doc.track.trackName, "kept");
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(Settings().sitFolder, "/start/here");
}

TEST_F(OrmelDocCloneTest, FailedCloneShowsTheMessageAndLeavesANewTrack)
{
    Tree tree(Kind::Classic8);
    tree.Remove("Data/hills.lte");
    const std::filesystem::path chosen = tree.Write();
    ScriptedPrompts prompts;
    prompts.ExpectOpenFile(chosen.string()).Expect("Error Cloning Track", IDOK, "Can't open LTE file!");
    doc.OnFileCloneKestravTrack();
    EXPECT_EQ(doc.track.trackName, "new track");
    EXPECT_EQ(doc.track.objects.FirstFree(), 0);
    EXPECT_EQ(doc.track.terrainTextures.FirstFree(), 0);
    EXPECT_TRUE(doc.track.IsMTM2());
    EXPECT_EQ(doc.title, "Untitled");
    EXPECT_TRUE(doc.path.empty());
    EXPECT_FALSE(doc.IsModified());
    ASSERT_TRUE(doc.track.browseBitmap);
    EXPECT_EQ(*doc.track.browseBitmap, *DefaultBrowseBitmap());
}

TEST_F(OrmelDocCloneTest, SituationFileProblemsAreReported)
{
    Tree tree(Kind::Classic8);
    tree.ReplaceInSituation("*** Ramps ***\r\n2", "*** Ramps ***\r\n4");
    const std::filesystem::path chosen = tree.Write();
    ScriptedPrompts prompts;
    prompts.ExpectOpenFile(chosen.string())
        .Expect("Situation file problem", IDOK)
        .Expect("Error loading model(s)", IDOK);
    doc.OnFileCloneKestravTrack();
    EXPECT_EQ(doc.track.loadCounters.missingObjects, 2);
}

} // namespace
