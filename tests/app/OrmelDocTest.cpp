/*
 * Exercises a track document end to end: making new tracks, opening and saving project files, and
 * the messages shown on the way. The fixture gives each test a fresh temporary folder, known
 * program settings and an untitled MTM2 track, then puts the shared settings back. Scripted
 * prompts stand in for message boxes and file dialogs, so a test queues the answers first, runs
 * the document call, and then reads back the history. Views and pattern windows are replaced by
 * small recording or fixed-answer classes, and damaged project files are made by saving a good one
 * and changing single bytes.
 */
#include "app/OrmelDoc.h"

#include "app/BuiltInResources.h"
#include "app/DocumentView.h"
#include "app/NewTrackChoice.h"
#include "app/ProgramSettings.h"
#include "app/ProgressDlg.h"
#include "app/ProgressTestSupport.h"
#include "app/ToolWindows.h"
#include "platform/FileOps.h"
#include "support/RoadFixtures.h"
#include "support/ScriptedPrompts.h"

#include <QApplication>
#include <QMainWindow>
#include <QStatusBar>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>

namespace fs = std::filesystem;
using namespace platform;

namespace {

// A view that records what the document asks of it.
class RecordingView : public DocumentView
{
public:
    void OnUpdate() override { calls.push_back("update"); }
    void AbandonWallDialog() override { calls.push_back("abandon wall"); }
    bool CloseWallDialog(bool apply, bool) override
    {
        calls.push_back(apply ? "close wall apply" : "close wall");
        // Returning false here is how a view vetoes the operation, so a test sets refuseWall to
        // see the document stop.
        return !refuseWall;
    }
    void DestroyObjectPropertiesWindow() override { calls.push_back("destroy properties"); }
    bool CloseObjectPropertiesWindow(bool apply, bool) override
    {
        calls.push_back(apply ? "close properties apply" : "close properties");
        // Reports success for each call, so the properties window doesn't hold up a document
        // operation in these tests.
        return true;
    }
    void InvalidateLakes() override { calls.push_back("invalidate lakes"); }
    void RevalidateLakes() override { calls.push_back("revalidate lakes"); }
    // Keeps the handle without freeing or reading it, which lets tests pass the addresses of plain
    // local ints as meshes.
    void DeleteModelMesh(void* mesh) override { deleted.push_back(mesh); }
    QWidget* Widget() override { return &widget; }

    // Tells whether a call was made at least once since calls was last cleared. It ignores order
    // and repeats, so tests that care about order compare the whole calls vector instead.
    bool Called(const std::string& call) const
    {
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }

    QWidget widget;
    bool refuseWall = false;
    std::vector<std::string> calls;
    std::vector<void*> deleted;
};

// Reads the whole file in binary mode. A file that can't be opened gives an empty vector and not
// an error, so callers that index into the result check its size or search it first.
std::vector<uint8_t> ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Opening the stream truncates an existing file, so a loop can reuse one name and each pass leaves
// just its own bytes. The stream closes on return, before the document opens the file.
void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The new MTM2 track every failed open and every File > New leaves.
void ExpectNewMtm2Track(const COrmelDoc& doc)
{
    const CTrackPOD& track = doc.track;
    EXPECT_TRUE(track.IsMTM2());
    const auto entries = ToPaletteEntries(*GamePalette(0));
    // Compares the first 246 four-byte entries, 984 bytes in all; entries 246 to 255 are left out
    // of the check. A failed ASSERT leaves this helper but not the test that called it.
    for (int i = 0; i < 246 * 4; ++i)
        ASSERT_EQ(track.palette.entries[i], entries[i]) << "palette byte " << i;
    // The optional parts are asserted before they are dereferenced, so a track without one fails
    // the check and doesn't crash the run.
    ASSERT_TRUE(track.fogMap);
    EXPECT_EQ(*track.fogMap, DefaultFogMap());
    ASSERT_TRUE(track.browseBitmap);
    EXPECT_EQ(*track.browseBitmap, *DefaultBrowseBitmap());
    ASSERT_TRUE(track.iconBitmap);
    EXPECT_EQ(*track.iconBitmap, *DefaultIconBitmap());
    EXPECT_EQ(doc.title, "Untitled");
    EXPECT_TRUE(doc.path.empty());
    EXPECT_FALSE(doc.IsModified());
}

// The document lives in the fixture, so it outlives every local of a test body. A test that hands
// it a local view or window has to take that back before it returns.
class OrmelDocTest : public ::testing::Test
{
protected:
    // One lake whose stored map differs from the editor's own filling by two cells.
    void StoreLakeMapDifferingByTwoCells()
    {
        CTrackPOD& track = doc.track;
        track.lakes.Clear();
        LakeEntry lake;
        lake.waterHeight = 8;
        lake.seedCount = 1;
        lake.seeds[0] = {10, 10};
        ASSERT_EQ(track.lakes.AddLake(lake), 0);
        std::vector<uint8_t> map(256 * 256, 0);
        // The map is 256 cells wide, with one coordinate in the low byte of the index and the
        // other in the high byte. The seed cell {10, 10} is 10 + 10 * 256 = 2570, and its
        // neighbour is 2571.
        map[10 + (10 << 8)] = 1;
        map[11 + (10 << 8)] = 1;
        track.lakes.SetStoredMap(map);
        ASSERT_TRUE(track.lakes.ApplyStoredMap());
        // The difference count is set by hand here and not worked out from the map. It is the
        // number the mismatch report later quotes as "2 tiles differ".
        track.storedLakeMapDifferences = 2;
    }

    void SetUp() override
    {
        char pattern[] = "/tmp/ormel-doc-XXXXXX";
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // array and the folder name can be taken from it only afterwards.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        fs::create_directory(folder / "art");
        fs::create_directory(folder / "models");
        // The settings are shared by the whole process, so the copy has to be taken before the
        // lines below change them. TearDown writes it back.
        savedSettings = Settings();
        Settings().artFolder = (folder / "art").string();
        Settings().modelsFolder = (folder / "models").string();
        Settings().omlFolder.clear();
        // View-only mode and the pending new-track choice are shared state too. They are reset
        // both here and in TearDown, so a test that stops halfway doesn't change the next one.
        ViewOnlyMode() = false;
        PendingNewTrack() = NewTrackChoice{};
        doc.SetOwnerWindow(&owner);
        doc.onRecentFile = [this](const std::string& p) { recent.push_back(p); };
        // Comes last because the new track is made from the settings and the pending choice put in
        // place above.
        ASSERT_TRUE(doc.OnNewDocument());
    }

    void TearDown() override
    {
        Settings() = savedSettings;
        ViewOnlyMode() = false;
        PendingNewTrack() = NewTrackChoice{};
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    // A saved project of a named MTM2 track.
    std::string SaveProject(const std::string& name, const std::string& trackName)
    {
        const std::string target = (folder / name).string();
        doc.track.SetTrackName(trackName);
        // DoSave is given the path directly, so no file dialog is involved. Afterwards the
        // document is unmodified and has taken on the target as its path and title, which the
        // callers rely on.
        doc.SetModifiedFlag(true);
        EXPECT_TRUE(doc.DoSave(target));
        return target;
    }

    // Declared before doc, so it is destroyed after it: the document holds a pointer to this
    // window for its whole life.
    QWidget owner;
    COrmelDoc doc;
    fs::path folder;
    ProgramSettings savedSettings;
    std::vector<std::string> recent;
};

} // namespace

TEST_F(OrmelDocTest, FileNewMakesEachKindOfTrack)
{
    struct Case
    {
        const char* name;
        NewTrackChoice choice;
        bool version6;
        bool tall;
        int cells;
        int mode;
    };
    // In each choice the first number picks the terrain mode (-1 traditional 8-bit, 1 finer, 2
    // spline, 3 full map), the second the format (-1 classic, 2 version 6 standard, 1 version 6
    // tall) and the third the cells per side. The same document runs through all rows, so the last
    // one shows that a 512 world shrinks back to 256.
    const Case cases[] = {
        {"classic 8-bit", {-1, -1, 256}, false, false, 256, kTerrainTraditional8},
        {"classic finer 16-bit", {1, -1, 256}, false, false, 256, kTerrainFiner16},
        {"classic spline 16-bit", {2, -1, 256}, false, false, 256, kTerrainSpline16},
        {"classic full map", {3, -1, 256}, false, false, 256, kTerrainFullMap},
        {"V6 standard 256", {1, 2, 256}, true, false, 256, kTerrainFiner16},
        {"V6 tall 256", {2, 1, 256}, true, true, 256, kTerrainSpline16},
        {"V6 standard 512", {3, 2, 512}, true, false, 512, kTerrainFullMap},
        {"V6 tall 512", {1, 1, 512}, true, true, 512, kTerrainFiner16},
        {"classic after a 512 world", {-1, -1, 256}, false, false, 256, kTerrainTraditional8},
    };
    // No answers are queued, since a new track is unmodified and replacing it should ask nothing.
    // The empty history at the end confirms that for the whole table.
    ScriptedPrompts prompts;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PendingNewTrack() = c.choice;
        ASSERT_TRUE(doc.FileNew());
        // The choice stays set until someone clears it, so it is reset at once to keep it from
        // reaching a later new track.
        PendingNewTrack() = NewTrackChoice{};
        EXPECT_EQ(doc.track.IsVersion6Track(), c.version6);
        EXPECT_EQ(doc.track.IsTall(), c.tall);
        EXPECT_EQ(doc.track.GetWorldCells(), c.cells);
        EXPECT_EQ(doc.track.terrain.GetMode(), c.mode);
        ExpectNewMtm2Track(doc);
    }
    EXPECT_TRUE(prompts.History().empty());
}

TEST_F(OrmelDocTest, NewMtm1TrackGetsTheBuiltInMtm1Palette)
{
    ScriptedPrompts prompts;
    doc.OnFileNewMTM1();
    EXPECT_FALSE(doc.track.IsMTM2());
    EXPECT_EQ(doc.track.palette.GetName(), "ART\\METALCR2.ACT");
    const auto entries = ToPaletteEntries(Mtm1Palette());
    // As for MTM2 tracks, the comparison covers the first 246 entries.
    for (int i = 0; i < 246 * 4; ++i)
        ASSERT_EQ(doc.track.palette.entries[i], entries[i]) << i;
    EXPECT_EQ(doc.title, "Untitled");
    EXPECT_FALSE(doc.IsModified());
}

// The question has to come before the old track is thrown away. After Cancel the document must
// still be an MTM2 track with its name and its modified flag.
TEST_F(OrmelDocTest, NewMtm1TrackAsksFirstAndCancelKeepsTheTrack)
{
    doc.track.SetTrackName("keep me");
    // The flag is what brings up the question. Other tests rename a track without setting it and
    // are asked nothing.
    doc.SetModifiedFlag(true);
    ScriptedPrompts prompts;
    prompts.Expect("Ormel", IDCANCEL, "Save changes to Untitled?");
    doc.OnFileNewMTM1();
    EXPECT_TRUE(doc.track.IsMTM2());
    EXPECT_EQ(doc.track.trackName, "keep me");
    EXPECT_TRUE(doc.IsModified());
    ASSERT_EQ(prompts.History().size(), 1u);
    EXPECT_EQ(prompts.History()[0].style, MB_YESNOCANCEL | MB_ICONQUESTION);
    EXPECT_EQ(prompts.History()[0].owner, &owner);
}

TEST_F(OrmelDocTest, SaveAndOpenAgainThroughTheWorker)
{
    ScriptedPrompts prompts;
    int titleChanges = 0;
    doc.onTitleChanged = [&] { ++titleChanges; };
    const std::string target = SaveProject("round.oml", "round trip");
    EXPECT_TRUE(fs::exists(target));
    // A finished save must leave no file with the .tmp ending beside the target.
    EXPECT_FALSE(fs::exists(target + ".tmp"));
    const std::vector<uint8_t> bytes = ReadBytes(target);
    // Stops the test on a short file, because the next line builds a string from the first six
    // bytes without a check of its own.
    ASSERT_GE(bytes.size(), 10u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "ORMELV");
    EXPECT_EQ(doc.path, target);
    EXPECT_EQ(doc.title, "round.oml");
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.saveInProgress, 0);
    EXPECT_EQ(Settings().omlFolder, folder.string());
    EXPECT_GT(titleChanges, 0);

    // Replaces the track in memory first, so the name found after the open can only have come from
    // the file. The document was just saved, so no question is asked.
    ASSERT_TRUE(doc.FileNew());
    EXPECT_EQ(doc.track.trackName, "new track");
    ASSERT_TRUE(doc.OpenDocumentFile(target));
    EXPECT_EQ(doc.track.trackName, "round trip");
    EXPECT_TRUE(doc.track.IsMTM2());
    EXPECT_EQ(doc.path, target);
    EXPECT_EQ(doc.title, "round.oml");
    EXPECT_FALSE(doc.IsModified());
    // The load reports progress through a sink on the track. It has to be detached when the load
    // ends, or the track would go on pointing at something that belonged to that load.
    EXPECT_EQ(doc.track.GetProgressSink(), nullptr);
    // One entry comes from the save and one from the open; File > New adds none.
    EXPECT_EQ(recent, (std::vector<std::string>{target, target}));
    EXPECT_TRUE(prompts.History().empty());
}

TEST_F(OrmelDocTest, SaveAsAsksForTheNameWithTheProjectFilter)
{
    const std::string target = (folder / "chosen.oml").string();
    ScriptedPrompts prompts;
    // The first answer, nullopt, is a cancelled file dialog. It goes to FileSave, which has to ask
    // because the document has no path yet. The second answer goes to FileSaveAs.
    prompts.ExpectSaveFile(std::nullopt).ExpectSaveFile(target);
    doc.SetModifiedFlag(true);
    EXPECT_FALSE(doc.FileSave());
    EXPECT_TRUE(doc.IsModified());
    EXPECT_TRUE(doc.FileSaveAs());
    EXPECT_TRUE(fs::exists(target));
    EXPECT_EQ(doc.title, "chosen.oml");
    ASSERT_EQ(prompts.History().size(), 2u);
    // Looks at the request made by plain Save, which shows that Save on an untitled document
    // brings up the Save As dialog with a name built from the title.
    const FileDialogRequest& request = prompts.History()[0].request;
    EXPECT_EQ(request.title, "Save As");
    EXPECT_EQ(request.filter, "Ormel MTM Track Files (*.oml)|*.oml|All Files (*.*)|*.*||");
    EXPECT_EQ(request.defaultExtension, "oml");
    EXPECT_EQ(request.fileName, "Untitled.oml");
    // Masks out the two flags of interest, so further flags in the request don't fail the check.
    EXPECT_EQ(request.flags & (OFN_HIDEREADONLY | OFN_PATHMUSTEXIST), OFN_HIDEREADONLY | OFN_PATHMUSTEXIST);

    // With a path, Save writes there without asking.
    doc.track.SetTrackName("second");
    doc.SetModifiedFlag(true);
    EXPECT_TRUE(doc.FileSave());
    EXPECT_FALSE(doc.IsModified());
}

// The blocks build on each other: Cancel in the first leaves the changed track in place, and that
// is what the second block is asked about. Each block has its own prompts object, so an answer
// can't be used up by the wrong step.
TEST_F(OrmelDocTest, SaveChangesPromptAnswers)
{
    {
        doc.track.SetTrackName("changed");
        doc.SetModifiedFlag(true);
        ScriptedPrompts prompts;
        prompts.Expect("Ormel", IDCANCEL, "Save changes to Untitled?");
        EXPECT_FALSE(doc.FileNew());
        EXPECT_EQ(doc.track.trackName, "changed");
    }
    {
        ScriptedPrompts prompts;
        prompts.Expect("Ormel", IDNO, "Save changes to Untitled?");
        EXPECT_TRUE(doc.FileNew());
        EXPECT_EQ(doc.track.trackName, "new track");
    }
    {
        // Saving first gives the document a path, so answering Yes later writes straight to that
        // file without a file dialog, and the question names answer.oml in place of Untitled.
        const std::string target = SaveProject("answer.oml", "saved by yes");
        doc.track.SetTrackName("saved by yes, changed");
        doc.SetModifiedFlag(true);
        ScriptedPrompts prompts;
        prompts.Expect("Ormel", IDYES, "Save changes to answer.oml?");
        EXPECT_TRUE(doc.FileNew());
        // A second document reads the file, so the check sees what Yes wrote to disk and not what
        // is still in memory.
        COrmelDoc other;
        other.SetOwnerWindow(&owner);
        EXPECT_TRUE(other.OpenDocumentFile(target));
        EXPECT_EQ(other.track.trackName, "saved by yes, changed");
    }
}

TEST_F(OrmelDocTest, CancelDuringALoadEndsWithTheOpenFailureAndANewTrack)
{
    const std::string target = SaveProject("cancelled.oml", "not loaded");
    ScriptedPrompts prompts;
    // A cancelled load ends in the same general box as a file that isn't a project; there is no
    // separate message for Cancel.
    prompts.Expect("Ormel", IDOK, "Error loading oml file");
    bool cancelled = false;
    // Queued before the dialog's loop runs, so it comes before anything the worker sends.
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            // The dialog is looked up as a child of the document's owner window. The flag is set
            // only if it was found, so the test can't pass on a load that failed for another
            // reason.
            if (auto* dialog = owner.findChild<CProgressDlg*>()) {
                dialog->OnCancel();
                cancelled = true;
            }
        },
        Qt::QueuedConnection);
    EXPECT_FALSE(doc.OpenDocumentFile(target));
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(doc.track.trackName, "new track");
    ExpectNewMtm2Track(doc);
    // The modal count must be back at zero, so a cancelled load leaves no progress dialog counted
    // as open.
    EXPECT_EQ(ProgressModalCount(), 0);
}

// Once reading has started, a failure can't bring the old track back, so the document ends up with
// a fresh untitled MTM2 track. Compare the later test for files that can't be opened at all, where
// the old track stays.
TEST_F(OrmelDocTest, FailedOpensLeaveANewUntitledMtm2Track)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string caption;
        std::string text;
        unsigned style;
    };
    std::vector<uint8_t> newer = {'O', 'R', 'M', 'E', 'L', 'V', '2', '5', 0, 0, 2, 0, 0, 0};
    // A version 2 file that ends after its comment.
    std::vector<uint8_t> cut = {'O', 'R', 'M', 'E', 'L', 'V', '2', 0, 0, 0, 1, 0};
    // The cut file is 12 bytes long: six letters, the version digit and five more bytes. The next
    // 4-byte read therefore starts at offset 12 with 0 bytes left, as the message says. Failures
    // with a known reason use their own caption and the stop icon, while a file that isn't a
    // project gets the general box with an exclamation mark.
    const Case cases[] = {
        {"cut short", cut, "Error loading oml file",
         "Error loading oml file.\n\nUnexpected end of data: 4 bytes needed, 0 left at offset 12",
         MB_OK | MB_ICONSTOP},
        {"not a project",
         {'h', 'e', 'l', 'l', 'o', '\n'},
         "Ormel",
         "Error loading oml file",
         MB_OK | MB_ICONEXCLAMATION},
        {"newer version", newer, "Error loading oml file",
         "Error loading oml file.\n\nThis track was saved by a newer version of Ormel, which this version "
         "cannot "
         "open.",
         MB_OK | MB_ICONSTOP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SaveProject("before.oml", "before");
        // Switches to MTM1 so that the check after the failed open also proves the game was set
        // back to MTM2.
        doc.OnFileNewMTM1();
        // The name changes without the modified flag, so the open asks no save question and the
        // error box is the one entry in the history.
        doc.track.SetTrackName("half");
        const fs::path bad = folder / "bad.oml";
        WriteBytes(bad, c.bytes);
        ScriptedPrompts prompts;
        prompts.Expect(c.caption, IDOK, c.text);
        EXPECT_FALSE(doc.OpenDocumentFile(bad.string()));
        ASSERT_EQ(prompts.History().size(), 1u);
        EXPECT_EQ(prompts.History()[0].style, c.style);
        EXPECT_EQ(doc.track.trackName, "new track");
        ExpectNewMtm2Track(doc);
    }
}

TEST_F(OrmelDocTest, UnreadableRoadsOrGroundPatternAreReportedInTheStatusBar)
{
    // A track with a road and a ground pattern, saved by the document.
    PaintOneRoadCell(doc.track);
    const std::vector<uint16_t> cells{1, 2, 3, 4};
    doc.track.SetGroundPattern("tiles", 2, 2, cells);
    const std::vector<uint8_t> bytes = ReadBytes(SaveProject("roads.oml", "roads"));
    const std::string text(bytes.begin(), bytes.end());
    // Takes the last match, because the same four letters could also turn up by chance in the data
    // before the chunk.
    const std::size_t roadTag = text.rfind("OMRN");
    const std::size_t patternTag = text.rfind("OMGP");
    ASSERT_NE(roadTag, std::string::npos);
    ASSERT_NE(patternTag, std::string::npos);

    QMainWindow frame;
    auto* bar = new QStatusBar(&frame);
    frame.setStatusBar(bar);
    // The road and pattern problems go to the status bar of the document's owner window, so that
    // window has to be a main window here.
    doc.SetOwnerWindow(&frame);
    struct Case
    {
        const char* what;
        bool roads, pattern;
        std::string status;
    };
    // With no Patterns window open, the road set of the roads that were read is missing.
    const std::string missing =
        "Rozoz-I-Dizuv: no folder 'Dirt' in the patterns file - its roads can't be edited";
    // When the roads themselves are unreadable, the message about the missing folder drops out,
    // since no road is left that needs a set. With only the pattern damaged, both messages appear,
    // joined by a semicolon.
    const Case cases[] = {
        {"both read", false, false, missing},
        {"roads", true, false, "Rozoz-I-Dizuv: some roads in this file could not be read"},
        {"pattern", false, true,
         "Ground pattern: the ground pattern in this file could not be read; " + missing},
        {"both", true, true,
         "Rozoz-I-Dizuv: some roads in this file could not be read; the ground pattern could not be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from the good bytes on each pass, so the damage of one case doesn't carry over
        // into the next.
        std::vector<uint8_t> damaged = bytes;
        if (c.roads)
            damaged[roadTag + 1] = 'X'; // one changed byte of the road chunk's tag
        if (c.pattern)
            damaged[patternTag + 12] = 3; // a pattern width that is not a power of two
        const fs::path path = folder / "damaged.oml";
        WriteBytes(path, damaged);
        // Clears the text of the previous pass, which could otherwise satisfy the check if the
        // open showed nothing.
        bar->clearMessage();
        ScriptedPrompts prompts;
        // Damage to these parts doesn't fail the open. It succeeds without a box, and the track
        // lacks just the part that couldn't be read.
        ASSERT_TRUE(doc.OpenDocumentFile(path.string()));
        EXPECT_TRUE(prompts.History().empty());
        EXPECT_EQ(bar->currentMessage().toStdString(), c.status);
        // The damaged roads do not take the ground pattern with them.
        EXPECT_EQ(doc.track.groundPattern.width, c.pattern ? 0 : 2);
        EXPECT_EQ(doc.track.HasRoads(), !c.roads);
    }
    // The frame is destroyed when the test returns but the document lives on in the fixture, so it
    // must stop pointing at the frame before that.
    doc.SetOwnerWindow(&owner);
}

TEST_F(OrmelDocTest, LoadWarningsAreShownAfterAnOpen)
{
    std::ifstream file(fs::path(ORMEL_TEST_DATA) / "vegetation-small.veg", std::ios::binary);
    // The extra parentheses around the first iterator are needed: without them the line would
    // declare a function named image.
    const std::vector<uint8_t> image((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
    ASSERT_TRUE(doc.track.vegetation.ReadVegetationFile(image));
    std::vector<uint8_t> bytes = ReadBytes(SaveProject("trees.oml", "trees"));
    const std::string text(bytes.begin(), bytes.end());
    const std::size_t magic = text.find("MVEG");
    ASSERT_NE(magic, std::string::npos);
    // Turns MVEG into MVXG. The length stays the same, so the data after the vegetation can still
    // be found and just this part fails.
    bytes[magic + 2] = 'X';
    const fs::path path = folder / "trees-damaged.oml";
    WriteBytes(path, bytes);

    ScriptedPrompts prompts;
    prompts.Expect(
        "Load warnings", IDOK,
        "The trees and grass stored in this track could not be read, so the track has none now; "
        "saving it leaves them out. The vegetation data is not a vegetation file (no MVEG header).");
    // The open counts as a success even though it shows a warning: the track name is there and the
    // vegetation is empty.
    ASSERT_TRUE(doc.OpenDocumentFile(path.string()));
    ASSERT_EQ(prompts.History().size(), 1u);
    EXPECT_EQ(prompts.History()[0].style, MB_OK | MB_ICONWARNING);
    EXPECT_EQ(doc.track.trackName, "trees");
    EXPECT_TRUE(doc.track.vegetation.IsEmpty());
}

TEST_F(OrmelDocTest, AFileThatCannotBeOpenedLeavesTheTrackAlone)
{
    const std::string target = SaveProject("kept.oml", "kept");
    // Covers a path that doesn't exist and one that is a folder, made in SetUp. Both are turned
    // down before the current track is touched, so name, path and title stay as they were.
    for (const fs::path& missing : {folder / "missing.oml", folder / "art"}) {
        ScriptedPrompts prompts;
        prompts.Expect("Ormel", IDOK, "Cannot open the file \"" + missing.string() + "\".");
        EXPECT_FALSE(doc.OpenDocumentFile(missing.string()));
        EXPECT_EQ(prompts.History().at(0).style, MB_OK | MB_ICONSTOP);
        EXPECT_EQ(doc.track.trackName, "kept");
        EXPECT_EQ(doc.path, target);
        EXPECT_EQ(doc.title, "kept.oml");
    }
}

TEST_F(OrmelDocTest, NoticesShowAfterTheProgressDialogAndBeforeTheDocumentsBox)
{
    const std::string target = SaveProject("noticed.oml", "noticed");
    // Replaces the work of the load with a function that leaves two notices and reports failure.
    // The notices come up in the order they were added, and the document's own error box follows.
    OperationOverride work(kOpLoadBinary, [](CProgressDlg& d) {
        d.AddNotice("First notice", "one", MB_ICONWARNING);
        d.AddNotice("Second notice", "two", MB_ICONWARNING);
        return false;
    });
    ScriptedPrompts prompts;
    prompts.Expect("First notice", IDOK, "one")
        .Expect("Second notice", IDOK, "two")
        .Expect("Ormel", IDOK, "Error loading oml file");
    EXPECT_FALSE(doc.OpenDocumentFile(target));
}

TEST_F(OrmelDocTest, SavingToATooLongPathFailsSilentlyAndStaysModified)
{
    ScriptedPrompts prompts;
    const std::string base = folder.string() + "/";
    // The limit is 259 characters for the whole path. The temporary folder and its slash take 22,
    // so the name gets 259 - 22 - 4 = 233 letters plus .oml; the next line makes one letter more,
    // 260 in all, which is refused.
    const std::string fits = base + std::string(259 - base.size() - 4, 'a') + ".oml";
    const std::string tooLong = base + std::string(260 - base.size() - 4, 'b') + ".oml";
    ASSERT_EQ(fits.size(), 259u);
    ASSERT_EQ(tooLong.size(), 260u);
    doc.SetModifiedFlag(true);
    EXPECT_FALSE(doc.DoSave(tooLong));
    EXPECT_TRUE(doc.IsModified());
    EXPECT_FALSE(fs::exists(tooLong));
    EXPECT_FALSE(doc.DoSave(base + std::string(300, 'c')));
    EXPECT_TRUE(doc.IsModified());
    // The longest allowed path still saves after the two refusals, and that clears the modified
    // flag they left set.
    EXPECT_TRUE(doc.DoSave(fits));
    EXPECT_FALSE(doc.IsModified());
    EXPECT_TRUE(prompts.History().empty());
}

TEST_F(OrmelDocTest, AFailedSaveSaysSoAndStaysModified)
{
    ScriptedPrompts prompts;
    prompts.Expect(
        "Save", IDOK,
        "The track could not be saved. Any earlier file of that name has been left as it was, and the "
        "track is still marked as changed.");
    doc.SetModifiedFlag(true);
    // The parent folders don't exist, so the write itself fails. Unlike a path that is too long,
    // this is reported to the user.
    EXPECT_FALSE(doc.DoSave((folder / "no" / "such" / "t.oml").string()));
    EXPECT_TRUE(doc.IsModified());
    // The path stays empty, so the failed target isn't taken over as the document's file.
    EXPECT_TRUE(doc.path.empty());
    EXPECT_EQ(prompts.History().at(0).style, MB_OK | MB_ICONSTOP);
}

TEST_F(OrmelDocTest, ATrackThatCannotBeSavedIsRefusedBeforeAnythingIsWritten)
{
    // Sets the flag directly and leaves the terrain as it is, which gives a combination that
    // CanSave rejects.
    doc.track.version6 = true; // a version-6 track on the classic 8-bit grid
    std::string reason;
    // Asks the track for its reason, so the expected box below can quote it and doesn't depend on
    // its exact wording.
    ASSERT_FALSE(doc.track.CanSave(&reason));
    ScriptedPrompts prompts;
    prompts.Expect("Save", IDOK,
                   "This track cannot be saved.\n\n" + reason + "\n\nThe file on disk has not been touched.");
    const fs::path target = folder / "refused.oml";
    EXPECT_FALSE(doc.DoSave(target.string()));
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(OrmelDocTest, FormatLineListKeepsTwentyLinesAndCountsTheRest)
{
    auto lines = [](int n) {
        std::string text;
        for (int i = 1; i <= n; ++i)
            text += "line " + std::to_string(i) + "\n";
        return text;
    };
    std::string twenty;
    for (int i = 1; i <= 20; ++i)
        twenty += "line " + std::to_string(i) + "\n";
    struct Case
    {
        std::string text;
        int total;
        std::string expected;
    };
    // The closing line counts what isn't shown: 25 lines keep 20 and give "and 5 more", while 3
    // lines out of a total of 10 give "and 7 more". The total can thus be larger than the text
    // passed in. A last line without a newline gets one, and empty text with a total of 0 stays
    // empty.
    const Case cases[] = {
        {lines(25), 25, twenty + "and 5 more"},
        {lines(3), 3, "line 1\nline 2\nline 3\n"},
        {lines(3), 10, "line 1\nline 2\nline 3\nand 7 more"},
        {"a\nb", 2, "a\nb\n"},
        {"", 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatLineList(c.text, c.total), c.expected) << c.text;
}

TEST_F(OrmelDocTest, SituationFileProblemsInOneBoxWithSingularAndPlural)
{
    const std::string missing1 =
        "The track's situation file (.SIT / .SI2) says it holds 1 more object than it actually does - the "
        "file "
        "was written wrong, by whatever made it. Ormel has kept every object that is really there.\n\nThe "
        "game "
        "reads that file strictly in order and trusts the count, so in game the sections after the objects - "
        "the "
        "courses, and with them the AI routes - are likely misread. Writing the track from Ormel writes the "
        "correct count.";
    struct Case
    {
        LoadCounters counts;
        bool version6;
        std::optional<std::string> text;
    };
    // The arguments are, in order, objects promised but not there, objects dropped over the limit,
    // and model references dropped.
    auto counts = [](int missing, int dropped, int refs) {
        LoadCounters c;
        c.missingObjects = missing;
        c.droppedObjects = dropped;
        c.droppedModelRefs = refs;
        return c;
    };
    // A row without text expects no box at all. The object limit quoted depends on the format,
    // 4096 for classic and 16384 for version 6, and a count of 1 changes the wording to the
    // singular. Several problems share one box, as paragraphs in a fixed order.
    const Case cases[] = {
        {counts(0, 0, 0), false, std::nullopt},
        {counts(1, 0, 0), false, missing1},
        {counts(0, 1, 0), false,
         "1 object could not be kept: the track holds more than the 4096 this version of Ormel supports."},
        {counts(0, 7, 0), true,
         "7 objects could not be kept: the track holds more than the 16384 this version of Ormel supports."},
        {counts(0, 0, 2), false,
         "2 object model references could not be loaded: the track names more than the 4096 models a pod "
         "holds, so those objects have no model (they keep their model name)."},
        {counts(1, 1, 1), false,
         missing1 +
             "\n\n1 object could not be kept: the track holds more than the 4096 this version of Ormel "
             "supports.\n\n1 object model reference could not be loaded: the track names more than the 4096 "
             "models a pod holds, so those objects have no model (they keep their model name)."},
    };
    for (const Case& c : cases) {
        CTrackPOD track;
        track.version6 = c.version6;
        track.loadCounters = c.counts;
        ScriptedPrompts prompts;
        if (c.text)
            prompts.Expect("Track file problem", IDOK, *c.text);
        ReportSituationFileProblems(track, &owner, "Track file problem");
        if (c.text) {
            EXPECT_EQ(prompts.History().at(0).style, MB_OK | MB_ICONWARNING);
        } else {
            EXPECT_TRUE(prompts.History().empty());
        }
    }
}

TEST_F(OrmelDocTest, TrackLoadWarningsPairHeightsAndModeThenRaceRules)
{
    struct Case
    {
        std::string heights, mode, rules;
        std::vector<std::pair<std::string, std::string>> boxes;
    };
    // Heights and mode share one box under the heights caption when both are set; a mode notice
    // alone gets its own caption. Race rules come afterwards in a separate box.
    const Case cases[] = {
        {"", "", "", {}},
        {"H", "M", "", {{"Terrain heights", "H\n\nM"}}},
        {"", "M", "R", {{"Terrain mode", "M"}, {"Race rules", "R"}}},
        {"H", "", "", {{"Terrain heights", "H"}}},
    };
    for (const Case& c : cases) {
        CTrackPOD track;
        track.heightsNotice = c.heights;
        // This notice is a bare pointer, with nullptr for none. It borrows the text of the table
        // row, which outlives the track made in this pass.
        track.terrainModeNotice = c.mode.empty() ? nullptr : c.mode.c_str();
        track.raceRulesNotice = c.rules;
        ScriptedPrompts prompts;
        for (const auto& [caption, text] : c.boxes)
            prompts.Expect(caption, IDOK, text);
        ReportTrackLoadWarnings(track, &owner);
        for (const auto& shown : prompts.History())
            EXPECT_EQ(shown.style, MB_OK | MB_ICONWARNING);
    }
}

TEST_F(OrmelDocTest, ChangePaletteRebuildsTheFogMapAndPaletteZeroRestoresTheDefault)
{
    ScriptedPrompts prompts;
    doc.ChangePalette(3);
    ASSERT_TRUE(doc.track.fogMap);
    // Byte 0 of the fog map holds the number of the palette it was built for.
    EXPECT_EQ((*doc.track.fogMap)[0], 3);
    // Every palette number uses the same colours here, so only the number differs.
    std::vector<uint8_t> expected = DefaultFogMap();
    expected[0] = 3;
    EXPECT_EQ(*doc.track.fogMap, expected);

    doc.ChangePalette(0);
    EXPECT_EQ(*doc.track.fogMap, DefaultFogMap());

    // The custom table is number 16.
    std::array<uint8_t, 1024> custom{};
    // The same colours in two layouts: four bytes per entry for the document and three for
    // BuildFogMap. Entry 10, for example, is 245, 5, 10 in both.
    std::array<uint8_t, 768> customRgb{};
    for (int i = 0; i < 256; ++i) {
        custom[i * 4] = customRgb[i * 3] = static_cast<uint8_t>(255 - i);
        custom[i * 4 + 1] = customRgb[i * 3 + 1] = static_cast<uint8_t>(i / 2);
        custom[i * 4 + 2] = customRgb[i * 3 + 2] = static_cast<uint8_t>(i);
    }
    doc.SetCustomPalette(custom);
    EXPECT_EQ(*doc.track.fogMap, BuildFogMap(customRgb, 16));
    // Only the first byte of the first 246 entries is compared with the custom table.
    for (int i = 0; i < 246; ++i)
        ASSERT_EQ(doc.track.palette.entries[i * 4], 255 - i) << i;
    EXPECT_TRUE(prompts.History().empty());
}

// On an MTM1 track even palette 0, which restores the default elsewhere, has to leave the colours
// alone and must not create a fog map.
TEST_F(OrmelDocTest, ChangePaletteDoesNothingOnAnMtm1Track)
{
    doc.OnFileNewMTM1();
    const auto before = doc.track.palette.entries;
    doc.ChangePalette(5);
    doc.ChangePalette(0);
    EXPECT_EQ(doc.track.palette.entries, before);
    EXPECT_EQ(doc.track.palette.GetName(), "ART\\METALCR2.ACT");
    EXPECT_FALSE(doc.track.fogMap);
}

TEST_F(OrmelDocTest, ChangePaletteReadsTheTexturesAgainAndReportsMissingOnes)
{
    auto entry = std::make_unique<TextureEntry>();
    const std::vector<uint8_t> pixels(64 * 64, 7);
    // The texture already has pixels in memory, but the art folder made in SetUp is empty, so
    // reading it again has to fail.
    entry->Set("ART\\GONE.RAW", 64, 64, pixels.data());
    doc.track.terrainTextures.Set(0, std::move(entry));
    ScriptedPrompts prompts;
    prompts.Expect("Error reloading texture(s)", IDOK);
    doc.ChangePalette(2);
    // The expected box was queued without a text, so the file name is looked for here.
    EXPECT_NE(prompts.History().at(0).text.find("GONE"), std::string::npos);
    // The texture keeps its slot and is marked as not loaded; it isn't removed.
    EXPECT_TRUE(doc.track.terrainTextures.Get(0)->notLoaded);
}

TEST_F(OrmelDocTest, DocumentCommandsAndViewOnlyMode)
{
    for (int id : {32831, 57603, 57604, 32819, 33269, 32845, 32817})
        EXPECT_TRUE(doc.HasCommand(id)) << id;
    for (bool viewOnly : {false, true}) {
        ViewOnlyMode() = viewOnly;
        // These three commands are disabled in view-only mode, while 33269 below works the other
        // way round and is enabled just there.
        for (int id : {57603, 57604, 32817}) {
            CmdUi ui(id);
            EXPECT_TRUE(doc.RunUpdate(ui));
            EXPECT_EQ(ui.enabled, !viewOnly) << id;
        }
        CmdUi edit(33269);
        EXPECT_TRUE(doc.RunUpdate(edit));
        EXPECT_EQ(edit.enabled, viewOnly);
    }
    // A viewed track counts as not modified and is never saved.
    doc.SetModifiedFlag(true);
    // View-only mode is still on from the last pass of the loop, so setting the modified flag has
    // no visible effect.
    EXPECT_FALSE(doc.IsModified());
    ScriptedPrompts prompts;
    EXPECT_FALSE(doc.DoSave((folder / "viewed.oml").string()));
    EXPECT_TRUE(doc.SaveModified());
    // Clearing the document also ends view-only mode, as the next check shows.
    EXPECT_TRUE(doc.DeleteContents());
    EXPECT_FALSE(ViewOnlyMode());
    EXPECT_FALSE(fs::exists(folder / "viewed.oml"));
}

TEST_F(OrmelDocTest, ViewsAreAskedAndOwnTheBoxes)
{
    RecordingView view;
    doc.AddView(&view);
    EXPECT_EQ(doc.GetFirstView(), &view);
    // With a view attached, message boxes belong to the view's widget; the window set by
    // SetOwnerWindow is the fallback once the view is gone.
    EXPECT_EQ(doc.OwnerWindow(), &view.widget);

    // A view whose wall dialog refuses stops File > New before it asks anything.
    doc.SetModifiedFlag(true);
    view.refuseWall = true;
    {
        ScriptedPrompts prompts;
        EXPECT_FALSE(doc.FileNew());
        EXPECT_TRUE(view.Called("close wall apply"));
        // The wall dialog is asked first, and its refusal ends the operation before the properties
        // window is reached.
        EXPECT_FALSE(view.Called("close properties apply"));
    }

    view.refuseWall = false;
    view.calls.clear();
    // Plain ints whose addresses serve as mesh handles. What counts is that each address comes
    // back to the view, not what it points at.
    int mesh = 0, boxMesh = 0, backdropMesh = 0;
    auto model = std::make_unique<CTrackModel>();
    model->displayMesh = &mesh;
    doc.track.models.Set(3, std::move(model));
    doc.track.backdropModel = std::make_unique<CTrackModel>();
    doc.track.backdropModel->displayMesh = &backdropMesh;
    auto box = std::make_unique<GroundBox>();
    box->drawHandle = &boxMesh;
    doc.track.groundBoxes.Set(5, std::move(box));
    {
        ScriptedPrompts prompts;
        prompts.Expect("Ormel", IDNO, "Save changes to Untitled?");
        EXPECT_TRUE(doc.FileNew());
        EXPECT_EQ(prompts.History().at(0).owner, &view.widget);
    }
    // The full order matters: open dialogs are first asked to apply their changes, then they are
    // torn down, and the view is updated last.
    EXPECT_EQ(view.calls, (std::vector<std::string>{"close wall apply", "close properties apply",
                                                    "abandon wall", "destroy properties", "update"}));
    // The document passes its mesh handles to the view for deletion: first the models, then the
    // backdrop, then the ground boxes.
    EXPECT_EQ(view.deleted, (std::vector<void*>{&mesh, &backdropMesh, &boxMesh}));
    EXPECT_EQ(doc.track.models.Get(3), nullptr);

    // The view is a local and the document isn't, so it has to be detached before the test
    // returns.
    doc.RemoveView(&view);
    EXPECT_EQ(doc.GetFirstView(), nullptr);
    EXPECT_EQ(doc.OwnerWindow(), &owner);
}

TEST_F(OrmelDocTest, RememberOpenFolderAndIsDirectory)
{
    // A marker value, so that the next two calls can be seen to leave the setting alone: one path
    // has no folder part and the other is 301 characters long.
    Settings().omlFolder = "unchanged";
    RememberOpenFolder("plain.oml");
    EXPECT_EQ(Settings().omlFolder, "unchanged");
    RememberOpenFolder("/" + std::string(300, 'x'));
    EXPECT_EQ(Settings().omlFolder, "unchanged");
    RememberOpenFolder("/tracks/desert/dunes.oml");
    EXPECT_EQ(Settings().omlFolder, "/tracks/desert");

    EXPECT_TRUE(IsDirectory(folder.string()));
    EXPECT_FALSE(IsDirectory(""));
    EXPECT_FALSE(IsDirectory((folder / "nothing").string()));
    WriteBytes(folder / "file", {1});
    EXPECT_FALSE(IsDirectory((folder / "file").string()));
}

TEST_F(OrmelDocTest, LakeQuestionBeforeASave)
{
    RecordingView view;
    doc.AddView(&view);
    auto storeLakeMap = [&] {
        StoreLakeMapDifferingByTwoCells();
        doc.SetModifiedFlag(true);
    };
    const std::string prefix =
        "This track's lake map came from another tool and differs from Ormel's own filling by ";

    // No, then a failed save: the stored map comes back exactly as it was, in use.
    storeLakeMap();
    // Copies the bytes, because answering No drops the map from the track while the save runs.
    const std::vector<uint8_t> before(doc.track.lakes.GetStoredMap().begin(),
                                      doc.track.lakes.GetStoredMap().end());
    {
        ScriptedPrompts prompts;
        // Two boxes share the caption: the lake question, answered No, and then the report that
        // the save failed.
        prompts.Expect("Save", IDNO).Expect("Save", IDOK);
        EXPECT_FALSE(doc.DoSave((folder / "no" / "dir" / "lakes.oml").string()));
        const auto& question = prompts.History().at(0);
        // rfind with position 0 can match just at the start, so this checks that the text begins
        // with the prefix.
        EXPECT_EQ(question.text.rfind(prefix, 0), 0u) << question.text;
        EXPECT_NE(question.text.find("A classic .OML can't hold it"), std::string::npos);
        EXPECT_NE(question.text.find("\nCancel: don't save."), std::string::npos);
        EXPECT_EQ(question.style, MB_YESNOCANCEL | MB_ICONQUESTION);
    }
    EXPECT_EQ(
        std::vector<uint8_t>(doc.track.lakes.GetStoredMap().begin(), doc.track.lakes.GetStoredMap().end()),
        before);
    EXPECT_TRUE(doc.track.lakes.IsStoredMapInUse());
    EXPECT_TRUE(view.Called("revalidate lakes"));
    EXPECT_TRUE(doc.IsModified());

    // Cancel saves nothing.
    {
        ScriptedPrompts prompts;
        // The failed save put the map back, so the same question comes up again here.
        prompts.Expect("Save", IDCANCEL);
        EXPECT_FALSE(doc.DoSave((folder / "cancel.oml").string()));
        EXPECT_FALSE(fs::exists(folder / "cancel.oml"));
    }

    // Yes keeps the map; No drops it and has the view solve the lakes again.
    {
        ScriptedPrompts prompts;
        prompts.Expect("Save", IDYES);
        EXPECT_TRUE(doc.DoSave((folder / "yes.oml").string()));
        EXPECT_FALSE(doc.track.lakes.GetStoredMap().empty());
    }
    // Answering Yes kept the map in the track, so the next save asks once more and this time No
    // can be tested.
    doc.SetModifiedFlag(true);
    {
        ScriptedPrompts prompts;
        prompts.Expect("Save", IDNO);
        EXPECT_TRUE(doc.DoSave((folder / "no.oml").string()));
        EXPECT_TRUE(doc.track.lakes.GetStoredMap().empty());
        EXPECT_TRUE(view.Called("invalidate lakes"));
    }

    // The mismatch report after a load.
    storeLakeMap();
    {
        ScriptedPrompts prompts;
        prompts.Expect(
            "Lakes", IDOK,
            "These lakes were not filled from their seeds the way Ormel fills them (2 tiles differ). "
            "Ormel shows them as stored, which is what the game shows. Editing the terrain, lakes or "
            "waterfalls recomputes them.");
        doc.ReportLakeMismatch(&view);
        EXPECT_EQ(prompts.History().at(0).owner, &view.widget);
        EXPECT_EQ(prompts.History().at(0).style, MB_OK | MB_ICONINFORMATION);
    }
    doc.RemoveView(&view);
}

TEST_F(OrmelDocTest, ACancelAfterTheFileIsInPlaceLeavesTheSaveDone)
{
    RecordingView view;
    doc.AddView(&view);
    const fs::path target = folder / "cancelled.oml";
    // Saved before the lake map is stored, so this first save raises no lake question.
    SaveProject("cancelled.oml", "on disk");
    const std::vector<uint8_t> before = ReadBytes(target);
    auto storeLakeMap = [&] {
        StoreLakeMapDifferingByTwoCells();
        doc.track.SetTrackName("changed");
        doc.SetModifiedFlag(true);
    };

    // Cancel before the file is written: the old file stays, the dropped lake map comes back.
    storeLakeMap();
    {
        // Cancels before the write. The && matters here: Save is reached only if BeginStep still
        // returns true.
        OperationOverride work(kOpSave, [](CProgressDlg& d) {
            d.OnCancel();
            return d.BeginStep("Saving file...") && d.track->Save(d.path);
        });
        ScriptedPrompts prompts;
        prompts.Expect("Save", IDNO).Expect("Save", IDOK);
        EXPECT_FALSE(doc.DoSave(target.string()));
    }
    EXPECT_EQ(ReadBytes(target), before);
    EXPECT_FALSE(doc.track.lakes.GetStoredMap().empty());
    EXPECT_TRUE(doc.IsModified());

    // Cancel once the file has replaced the target: the save is done, with no failure box.
    storeLakeMap();
    // Forgets the calls of the first save, which put the lake map back, so the check below for
    // "revalidate lakes" sees the second save alone.
    view.calls.clear();
    {
        // Here Cancel comes after Save has replaced the file, and the function still returns the
        // result of the save. The document has to follow that result, not the cancel.
        OperationOverride work(kOpSave, [](CProgressDlg& d) {
            const bool saved = d.BeginStep("Saving file...") && d.track->Save(d.path);
            d.OnCancel();
            return saved;
        });
        ScriptedPrompts prompts;
        prompts.Expect("Save", IDNO);
        EXPECT_TRUE(doc.DoSave(target.string()));
    }
    EXPECT_NE(ReadBytes(target), before);
    EXPECT_FALSE(doc.IsModified());
    // The file holds no lake map, and neither does the track.
    EXPECT_TRUE(doc.track.lakes.GetStoredMap().empty());
    EXPECT_TRUE(view.Called("invalidate lakes"));
    EXPECT_FALSE(view.Called("revalidate lakes"));
    COrmelDoc reread;
    reread.SetOwnerWindow(&owner);
    {
        ScriptedPrompts prompts;
        ASSERT_TRUE(reread.OpenDocumentFile(target.string()));
    }
    EXPECT_EQ(reread.track.trackName, "changed");
    doc.RemoveView(&view);
}

namespace {

// A Patterns window that supplies one road set.
class OneSetPatterns : public PatternsWindow
{
public:
    QWidget* Widget() override { return nullptr; }
    void SavePlacement() override {}
    void OpenTrackPatterns(const std::string&) override {}
    std::vector<std::string> ListRoadSets() override { return {"Road"}; }
    int RoadSetChangeCount() const override { return 0; }
    std::string GetRoadSetCaption(const std::string& name) override { return name; }
    bool IsTileSetFolder(const std::string&) override { return false; }
    bool GetCurrentPattern(int&, int&) override { return false; }
    // Gives out a pointer to its own member, so the window has to stay alive while the document
    // uses the set. Any other name gives nullptr, which counts as a missing set.
    const CPaintSet* GetPaintSet(const std::string& name) override { return name == "Road" ? &set : nullptr; }
    std::string PatternsPath() const override { return "/p/Patterns.omp"; }
    CPaintSet set;
};

} // namespace

TEST_F(OrmelDocTest, RoadSetsOfTheTrackAreResolvedAndNamedAroundASave)
{
    CRoadNetwork& network = doc.track.GetRoadNetwork();
    // One byte for each cell of the square road grid, all zero.
    std::vector<uint8_t> keptApart(static_cast<std::size_t>(network.GetGridSize() * network.GetGridSize()));
    std::vector<TileRequest> requests;
    std::vector<int> split;
    int road = -1;
    // Three cells far apart, each with its own set. The order Road, Dirt, Lane decides which name
    // is reported as the first one missing.
    network.PaintCell(5, 5, "Road", 0, keptApart, &road, requests, split);
    network.PaintCell(20, 20, "Dirt", 0, keptApart, &road, requests, split);
    network.PaintCell(40, 40, "Lane", 0, keptApart, &road, requests, split);
    ASSERT_TRUE(doc.track.HasRoads());

    // With no Patterns window every set is missing.
    std::string first;
    // The result is the number of sets that couldn't be found, and the string receives the name of
    // the first.
    EXPECT_EQ(doc.ResolveTrackRoadSets(true, &first), 3);
    EXPECT_EQ(first, "Road");

    OneSetPatterns patterns;
    patterns.set.AddPiece("Straight", 2, 2, {});
    // A shared pointer to a local object, so it is cleared at the end of the test before patterns
    // is destroyed.
    ToolWindows().patterns = &patterns;
    first.clear();
    // Road is found now, which leaves Dirt and Lane. The text below names Dirt and counts the rest
    // as 2 - 1 = 1 more.
    EXPECT_EQ(doc.ResolveTrackRoadSets(true, &first), 2);
    EXPECT_EQ(first, "Dirt");
    EXPECT_EQ(FormatClickNPaintLoadProblems(false, false, 2,
                                            FormatMissingRoadSetText(first, patterns.PatternsPath())),
              "Rozoz-I-Dizuv: no folder 'Dirt' in /p/Patterns.omp - its roads can't be edited "
              "(and 1 more road set)");

    // The lookup is there only while the save runs.
    auto map = doc.InstallPieceNameLookup();
    ASSERT_TRUE(doc.track.pieceNameLookup);
    EXPECT_EQ(doc.track.pieceNameLookup("Road", 0), "Straight");
    // A set that can't be found gives an empty piece name, not an error.
    EXPECT_EQ(doc.track.pieceNameLookup("Dirt", 0), "");
    doc.RemovePieceNameLookup();
    EXPECT_FALSE(doc.track.pieceNameLookup);
    // Runs a real save as well, to see that the lookup is gone again afterwards without a call to
    // remove it here.
    SaveProject("roads.oml", "Roads");
    EXPECT_FALSE(doc.track.pieceNameLookup);
    ToolWindows().patterns = nullptr;
}
