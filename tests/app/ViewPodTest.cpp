// View POD and Edit This Track through the document, the progress worker and
// scripted prompts.

#include "app/NewTrackChoice.h"
#include "app/OrmelDoc.h"
#include "app/ProgramSettings.h"
#include "pod/PodTestSupport.h"
#include "support/ScriptedPrompts.h"

#include <QListWidget>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace platform;
using namespace podtest;

namespace {

// Makes little-endian 16-bit words that count up in the low byte, with the high byte left at 0.
// Word 300 gives 44 at offset 600 and 0 at 601.
std::vector<uint8_t> U16Bytes(std::size_t count)
{
    std::vector<uint8_t> bytes(count * 2);
    for (std::size_t i = 0; i < count; ++i)
        bytes[2 * i] = static_cast<uint8_t>(i);
    return bytes;
}

// Runs the document's own update handler for the command, as a menu would, and returns the state
// it set.
bool Enabled(COrmelDoc& doc, int id)
{
    CmdUi ui(id);
    doc.RunUpdate(ui);
    return ui.enabled;
}

// A classic MTM2 track pod with four checkpoints, from the writers.
std::vector<Item> TrackItems(const std::string& world, const std::string& trackName)
{
    CTrackPOD source;
    source.gameFlags = 1;
    source.SetWorldName(world);
    source.SetTrackName(trackName);
    // The four stand in a row along x, at 640, 768, 896 and 1024, and are numbered from 0 like
    // their object slots.
    for (int i = 0; i < 4; ++i) {
        auto object = std::make_unique<TrackObject>();
        object->type = kObjectCheckpoint;
        object->x = 640 + 128 * i;
        object->z = 960;
        object->checkpointNumber = i;
        source.objects.Set(i, std::move(object));
    }
    platform::ByteWriter situation;
    source.WriteSituationFile(situation);
    platform::ByteWriter level;
    source.WriteLevelFile(level);
    // The order matters to callers: one test changes the situation file as item 0 and the .CLR
    // tile map as item 3. The .RAW and .CLR both have 131072 bytes, two for each cell of a 256 by
    // 256 world.
    return {{"WORLD\\" + world + ".SI2", situation.Bytes()},
            {"LEVELS\\" + world + ".LVL", level.Bytes()},
            {"DATA\\" + world + ".RAW", U16Bytes(256 * 256)},
            {"DATA\\" + world + ".CLR", std::vector<uint8_t>(131072, 0)},
            {"DATA\\" + world + ".LTE", std::vector<uint8_t>(458752, 0)},
            {"DATA\\" + world + ".TEX", Bytes("1\r\nGRASS.RAW\r\n")},
            {"ART\\GRASS.RAW", std::vector<uint8_t>(32 * 32, 9)}};
}

// Gives each test a new document, its own folders for art, models and pods, and settings that
// point there. The settings and modes belong to the process, not to the document, so they are put
// back afterwards.
class ViewPodTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/ormel-viewpod-XXXXXX";
        // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
        // array and not a literal.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        fs::create_directory(folder / "art");
        fs::create_directory(folder / "models");
        fs::create_directory(folder / "pods");
        savedSettings = Settings();
        Settings().artFolder = (folder / "art").string();
        Settings().modelsFolder = (folder / "models").string();
        // A folder that need not exist; a test checks that the open dialog is offered exactly this
        // text.
        Settings().podFolder = "/start/here";
        // Reset before the document is made, because a mode or a pending choice left by another
        // test would still be in force.
        ViewOnlyMode() = false;
        PendingNewTrack() = NewTrackChoice{};
        doc.SetOwnerWindow(&owner);
        ASSERT_TRUE(doc.OnNewDocument());
    }
    void TearDown() override
    {
        Settings() = savedSettings;
        ViewOnlyMode() = false;
        // With an error code remove_all does not throw, so a failed clean-up cannot fail the test.
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    // Builds a pod from the items and returns its path for a scripted file dialog. The temporary
    // stream is closed when its statement ends, so the file is complete before the document opens
    // it.
    std::string WritePod(const std::string& name, const std::vector<Item>& items)
    {
        const fs::path path = folder / "pods" / name;
        const std::vector<uint8_t> bytes = MakePod(items);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }
    // The current track, changed so that losing it would show.
    void ChangeCurrentTrack()
    {
        doc.track.SetTrackName("Mine");
        doc.SetModifiedFlag(true);
    }
    // A lost track would show in one of three ways: another name, a cleared modified flag, or the
    // view-only mode switched on.
    void ExpectCurrentTrackKept()
    {
        EXPECT_EQ(doc.track.trackName, "Mine");
        EXPECT_TRUE(doc.IsModified());
        EXPECT_FALSE(ViewOnlyMode());
    }

    QWidget owner;
    COrmelDoc doc;
    fs::path folder;
    ProgramSettings savedSettings;
};

// The track is modified, yet no case here scripts a question about saving it. That question comes
// once a track has been chosen, so a viewing that ends earlier must not ask it.
TEST_F(ViewPodTest, APodWithoutTracksOrACancelledChoiceLeavesTheTrackAlone)
{
    ChangeCurrentTrack();
    const std::string empty = WritePod("empty.pod", {{"ART\\X.RAW", Bytes("x")}});
    {
        ScriptedPrompts prompts;
        prompts.ExpectOpenFile(empty);
        prompts.Expect("Ormel", IDOK, "Cant find tracks in POD file!");
        doc.OnFileViewPOD();
        const FileDialogRequest& asked = prompts.History()[0].request;
        EXPECT_EQ(asked.title, "Load POD file to View");
        EXPECT_EQ(asked.startFolder, "/start/here");
        EXPECT_EQ(asked.defaultExtension, "pod");
    }
    ExpectCurrentTrackKept();

    std::vector<Item> two = TrackItems("HILLS", "Hill Run");
    // Puts both tracks into one pod, which makes the document ask which one to show. A pod with a
    // single track opens without that dialog, as the later tests rely on.
    for (Item& item : TrackItems("DALE", "Dale Run"))
        two.push_back(item);
    const std::string several = WritePod("two.pod", two);
    {
        ScriptedPrompts prompts;
        prompts.ExpectOpenFile(several);
        prompts.ExpectDialog("154", [](QDialog& d) {
            d.reject();
            return IDCANCEL;
        });
        doc.OnFileViewPOD();
    }
    ExpectCurrentTrackKept();
    {
        ScriptedPrompts prompts;
        // No path stands for a cancelled file dialog.
        prompts.ExpectOpenFile(std::nullopt);
        doc.OnFileViewPOD();
    }
    ExpectCurrentTrackKept();
}

TEST_F(ViewPodTest, TheChosenTrackIsShownForViewingOnly)
{
    std::vector<Item> two = TrackItems("HILLS", "Hill Run");
    for (Item& item : TrackItems("DALE", "Dale Run"))
        two.push_back(item);
    const std::string pod = WritePod("two.pod", two);
    ChangeCurrentTrack();
    {
        ScriptedPrompts prompts;
        prompts.ExpectOpenFile(pod);
        prompts.ExpectDialog("154", [](QDialog& d) {
            auto* list = d.findChild<QListWidget*>();
            EXPECT_EQ(list->count(), 2);
            // Row 1 must turn out to be Dale Run, the track added second: the rows follow the
            // order in the pod, since sorted names would put DALE first.
            list->item(1)->setSelected(true);
            d.accept();
            return IDOK;
        });
        // Comes after the choice and before the load. The title is still Untitled although the
        // track is named Mine, because the title is not taken from the changed name here.
        prompts.Expect("Ormel", IDNO, "Save changes to Untitled?");
        doc.OnFileViewPOD();
    }
    EXPECT_TRUE(ViewOnlyMode());
    EXPECT_EQ(doc.track.trackName, "Dale Run");
    EXPECT_EQ(doc.track.worldName, "DALE");
    EXPECT_EQ(doc.GetTitle(), "Dale Run");
    // A viewed track has a title but no file of its own, and it starts out unmodified.
    EXPECT_TRUE(doc.GetPathName().empty());
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(Settings().podFolder, (folder / "pods").string());
    EXPECT_FALSE(Enabled(doc, ID_FILE_SAVE)) << "a viewed track cannot be saved";
    EXPECT_TRUE(Enabled(doc, ID_EDIT_THIS_TRACK));
}

TEST_F(ViewPodTest, ReportsComeInOrderAfterALoad)
{
    std::vector<Item> items = TrackItems("HILLS", "Hill Run");
    // Index 3 is the .CLR in the list that TrackItems returns; 1000 of its 131072 bytes remain,
    // the two figures the last message names.
    items[3].data.resize(1000);                             // a short tile map: a load warning
    items.push_back({"DATA\\HILLS.FOG", Bytes("short")});  // a short fog table: the reader's notice
    items.push_back({"WORLD\\HILLS.CPX", Bytes("MCPX")});  // race rules that cannot be used
    std::string situation(items[0].data.begin(), items[0].data.end());
    const std::size_t boxes = situation.find("*** Boxes ***\r\n4\r\n");
    ASSERT_NE(boxes, std::string::npos);
    // The pattern is 18 characters long, and so is its replacement, so one digit changes and the
    // rest of the file stays where it was. The real count is 4, from the four checkpoints.
    situation.replace(boxes, 18, "*** Boxes ***\r\n6\r\n"); // two objects promised, not held
    items[0].data.assign(situation.begin(), situation.end());
    // The level file names the fog table.
    const std::string pod = WritePod("hills.pod", items);

    ScriptedPrompts prompts;
    prompts.ExpectOpenFile(pod);
    // The expectations are in the order the messages must appear: the notices about single files
    // first, the collected load warnings last. Nothing is asked about saving, as the new document
    // is unmodified.
    prompts.Expect("fog table", IDOK);
    prompts.Expect("Situation file problem", IDOK);
    prompts.Expect("Race rules", IDOK);
    prompts.Expect(
        "Load warnings", IDOK,
        "The tile map HILLS.CLR is 1,000 bytes; the world needs 131,072. Ormel loaded what it holds and "
        "filled the rest as a new track has it.");
    doc.OnFileViewPOD();
    EXPECT_TRUE(ViewOnlyMode());
}

TEST_F(ViewPodTest, AFailedLoadShowsTheReasonAndEndsWithANewTrack)
{
    std::vector<Item> items = TrackItems("HILLS", "Hill Run");
    // The .OMV added below declares version 6, which requires a .SI3 situation file. With a .SIT
    // in its place the two contradict each other and the load is refused.
    items[0].name = "WORLD\\HILLS.SIT";
    items.push_back({"DATA\\HILLS.OMV", Bytes("formatVersion=6\r\nworldCells=512\r\n")});
    const std::string pod = WritePod("v6.pod", items);
    ChangeCurrentTrack();
    ScriptedPrompts prompts;
    prompts.ExpectOpenFile(pod);
    // The old track is given up here, before the load is tried. When the load then fails there is
    // nothing to go back to, so the document must end as a new track and not as a half-loaded one.
    prompts.Expect("Ormel", IDNO, "Save changes to Untitled?");
    prompts.Expect("Error loading pod", IDOK,
                   "This track cannot be opened: this level is a version 6 level (its .OMV has worldCells), but "
                   "its situation file is not a .SI3.");
    doc.OnFileViewPOD();
    EXPECT_FALSE(ViewOnlyMode());
    EXPECT_EQ(doc.track.trackName, "new track");
    EXPECT_EQ(doc.track.CountCheckpoints(), 0);
    EXPECT_EQ(doc.GetTitle(), "Untitled");
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(ViewPodTest, EditThisTrackCopiesTheArtAndMakesTheTrackSavable)
{
    const std::string pod = WritePod("hills.pod", TrackItems("HILLS", "Hill Run"));
    {
        ScriptedPrompts prompts;
        prompts.ExpectOpenFile(pod);
        doc.OnFileViewPOD();
    }
    ASSERT_TRUE(ViewOnlyMode());
    {
        ScriptedPrompts prompts;
        // The first prompt asks whether to go on and the second reports the new name, so the
        // answers differ.
        prompts.Expect("Edit This Track", IDYES);
        prompts.Expect("Edit This Track", IDOK,
                       "This is now an editable track, saved under the new name HILLS2 when you Write POD.");
        doc.OnEditThisTrack();
    }
    EXPECT_FALSE(ViewOnlyMode());
    // Both names get a 2 at the end, which keeps the copy apart from the track it came from.
    EXPECT_EQ(doc.track.worldName, "HILLS2");
    EXPECT_EQ(doc.track.trackName, "Hill Run2");
    EXPECT_EQ(doc.GetTitle(), "Hill Run2");
    EXPECT_TRUE(doc.IsModified());
    // The art folder was empty, so the file can only have come out of the pod.
    EXPECT_TRUE(fs::exists(folder / "art" / "GRASS.RAW"));
    std::string reason;
    EXPECT_TRUE(doc.track.CanSave(&reason)) << reason;
    EXPECT_TRUE(Enabled(doc, ID_FILE_SAVE));
    EXPECT_FALSE(Enabled(doc, ID_EDIT_THIS_TRACK));
}

// Goes from MTM2 to MTM1 and back to check that the kind of game follows the pod that was loaded,
// and not the document that was open before.
TEST_F(ViewPodTest, AnMtm1PodAfterAnMtm2TrackIsMtm1UntilEditThisTrack)
{
    // The document holds a new MTM2 track; the golden pod is an MTM1 game pod.
    ASSERT_TRUE(doc.track.IsMTM2());
    const std::string pod = (folder / "pods" / "small.pod").string();
    const std::vector<uint8_t> bytes = ReadDataFile("pod-small.pod");
    std::ofstream(pod, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    {
        ScriptedPrompts prompts;
        prompts.ExpectOpenFile(pod);
        doc.OnFileViewPOD();
    }
    ASSERT_TRUE(ViewOnlyMode());
    EXPECT_EQ(doc.track.trackName, "Hill Run");
    EXPECT_FALSE(doc.track.IsMTM2());

    // An editable copy is an MTM2 track.
    {
        ScriptedPrompts prompts;
        prompts.Expect("Edit This Track", IDYES);
        prompts.Expect("Edit This Track", IDOK);
        doc.OnEditThisTrack();
    }
    EXPECT_FALSE(ViewOnlyMode());
    EXPECT_TRUE(doc.track.IsMTM2());

    // And an MTM2 pod after an MTM1 track is MTM2.
    {
        ScriptedPrompts prompts;
        // Edit This Track left the copy modified, so a new document asks first. The new MTM1 track
        // is unmodified, and the next View POD can open without a question.
        prompts.Expect("Ormel", IDNO); // the editable copy is not saved
        doc.OnFileNewMTM1();
    }
    ASSERT_FALSE(doc.track.IsMTM2());
    const std::string mtm2 = WritePod("hills.pod", TrackItems("HILLS", "Hill Run"));
    {
        ScriptedPrompts prompts;
        prompts.ExpectOpenFile(mtm2);
        doc.OnFileViewPOD();
    }
    ASSERT_TRUE(ViewOnlyMode());
    EXPECT_TRUE(doc.track.IsMTM2());
}

TEST_F(ViewPodTest, EditThisTrackNeedsBothFolders)
{
    const std::string pod = WritePod("hills.pod", TrackItems("HILLS", "Hill Run"));
    {
        ScriptedPrompts prompts;
        prompts.ExpectOpenFile(pod);
        doc.OnFileViewPOD();
    }
    // The art folder still exists, so one missing folder is enough to refuse. The refusal comes in
    // place of the Yes or No question, and the track stays view-only.
    Settings().modelsFolder = (folder / "missing").string();
    ScriptedPrompts prompts;
    prompts.Expect("Edit This Track", IDOK,
                   "Set your Art and Models folders first (View > Options > Folders). Edit This Track copies the "
                   "pod's textures and models there.");
    doc.OnEditThisTrack();
    EXPECT_TRUE(ViewOnlyMode());
}

} // namespace
