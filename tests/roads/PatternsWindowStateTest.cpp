/*
 * Drives the state behind the patterns window with no window open: cell geometry, name checks,
 * folder and pattern edits, and the road sets built from folders. The edit tests fill the pattern
 * set, choose a folder, call ShowList to make a pattern current, then edit through the state and
 * compare the selection, the count text and the rebuilt sets. Two kinds of index meet here: a
 * position in the current folder's list, and an index in the whole pattern set, which is what
 * current holds. Recorded callbacks show the order around a change: snapshot, update, then the
 * notice that paint sets are stale.
 */
#include "roads/PatternsWindowState.h"

#include <gtest/gtest.h>

namespace {

// Goes through FromFileRecord, so the record has to be coherent: 2 x 1 cells need two entries in
// cells, and both are 0 beside a single texture name. A refused record fails the test, but the
// pattern is still returned because EXPECT does not stop the function.
CTexturePattern MadePattern(const std::string& name, const std::string& folder, int direction = -1)
{
    PatternFileRecord record;
    record.name = name;
    record.folder = folder;
    record.straightDirection = direction;
    record.width = 2;
    record.height = 1;
    record.cells = {0, 0};
    record.textureNames = {"ART\\ROAD.RAW"};
    record.previewHeader.assign(kPatternPreviewHeaderSize, 0);
    record.previewPixels.assign(16, 0);
    CTexturePattern pattern;
    EXPECT_TRUE(pattern.FromFileRecord(record));
    return pattern;
}

// A state whose road-set bracket is written down as it happens.
struct RecordedState
{
    PatternsWindowState state;
    std::vector<std::string> log;
    RecordedState()
    {
        // The callbacks capture this object's address, so an instance must stay where it was
        // constructed and outlive their use.
        state.onRoadSetSnapshot = [this](const std::string& a, const std::string& b) {
            log.push_back("snapshot " + a + "|" + b);
        };
        state.onRoadSetUpdate = [this](const std::string& a, const std::string& b) {
            log.push_back("update " + a + "|" + b);
        };
        state.onPaintSetsInvalidated = [this] { log.push_back("views"); };
    }
    // Adds to the set directly, past AddPattern, so neither the current folder nor a capture
    // callback plays a part.
    void Add(const std::string& name, const std::string& folder, int direction = -1)
    {
        state.patterns.Add(MadePattern(name, folder, direction));
    }
};

} // namespace

// Cells here are 30 x 30 pixels (90 / 3 and 60 / 2). Picture y grows downwards while rows grow
// upwards: y = 50 lies in the lower band, which is row 0. The far edges are exclusive, so x = 90
// and y = 60 are already outside.
TEST(PatternsWindowCells, HitTestCountsRowsFromTheBottom)
{
    struct Case
    {
        int x, y;
        bool inside;
        int column, row;
    };
    // A 3 x 2 pattern in a 90 x 60 picture.
    const Case cases[] = {
        {10, 50, true, 0, 0},  {89, 0, true, 2, 1},   {30, 30, true, 1, 0},  {29, 29, true, 0, 1},
        {90, 10, false, 0, 0}, {10, 60, false, 0, 0}, {-1, 10, false, 0, 0},
    };
    for (const Case& c : cases) {
        int column = -1, row = -1;
        EXPECT_EQ(HitTestPatternCell(c.x, c.y, 90, 60, 3, 2, column, row), c.inside) << c.x << "," << c.y;
        if (c.inside) {
            EXPECT_EQ(column, c.column) << c.x << "," << c.y;
            EXPECT_EQ(row, c.row) << c.x << "," << c.y;
        }
    }
    int column = -1, row = -1;
    // The clamped form pulls the point back into the picture: 500,500 lies past the right and
    // bottom edges, so it lands in the last column of the bottom row.
    ASSERT_TRUE(HitTestPatternCellClamped(500, 500, 90, 60, 3, 2, column, row));
    EXPECT_EQ(column, 2);
    EXPECT_EQ(row, 0);
}

TEST(PatternsWindowCells, CellRectanglesTileThePicture)
{
    const PatternCellRect bottomLeft = PatternCellRectOf(0, 0, 90, 60, 3, 2);
    EXPECT_EQ(bottomLeft.left, 0);
    EXPECT_EQ(bottomLeft.right, 30);
    EXPECT_EQ(bottomLeft.top, 30);
    EXPECT_EQ(bottomLeft.bottom, 60);
    const PatternCellRect topRight = PatternCellRectOf(2, 1, 90, 60, 3, 2);
    EXPECT_EQ(topRight.left, 60);
    EXPECT_EQ(topRight.right, 90);
    EXPECT_EQ(topRight.top, 0);
    EXPECT_EQ(topRight.bottom, 30);
    EXPECT_TRUE(PatternCellRectOf(3, 0, 90, 60, 3, 2).IsEmpty());
    // Every point of a cell's rectangle hits that cell.
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 2; ++row) {
            // 91 x 61 does not divide evenly by 3 x 2, so this catches rectangles that round their
            // edges differently from the hit test. Right and bottom are exclusive, hence the - 1
            // for the last point.
            const PatternCellRect r = PatternCellRectOf(column, row, 91, 61, 3, 2);
            int c = -1, w = -1;
            ASSERT_TRUE(HitTestPatternCell(r.left, r.top, 91, 61, 3, 2, c, w));
            EXPECT_EQ(c, column);
            EXPECT_EQ(w, row);
            ASSERT_TRUE(HitTestPatternCell(r.right - 1, r.bottom - 1, 91, 61, 3, 2, c, w));
            EXPECT_EQ(c, column);
            EXPECT_EQ(w, row);
        }
}

TEST(PatternsWindowNames, PatternAndFolderChecks)
{
    RecordedState s;
    s.Add("Road", "Lanes");
    EXPECT_EQ(s.state.CheckPatternName(""), PatternNameCheck::Empty);
    EXPECT_EQ(s.state.CheckPatternName("Road"), PatternNameCheck::Duplicate);
    EXPECT_EQ(s.state.CheckPatternName("road"), PatternNameCheck::Ok); // another case is another name
    // Folder names, unlike pattern names, are compared without regard to case. The flag decides
    // whether an existing folder counts as a clash: lanes against Lanes gives Exists with true and
    // Ok with false. A reserved name is refused with the flag off too.
    EXPECT_EQ(s.state.CheckFolderName("", true, ""), FolderNameCheck::Reserved);
    EXPECT_EQ(s.state.CheckFolderName("ALL PATTERNS", false, ""), FolderNameCheck::Reserved);
    EXPECT_EQ(s.state.CheckFolderName("lanes", true, ""), FolderNameCheck::Exists);
    EXPECT_EQ(s.state.CheckFolderName("lanes", false, ""), FolderNameCheck::Ok);
    // A folder may take its own name in another case.
    EXPECT_EQ(s.state.CheckFolderName("LANES", true, "Lanes"), FolderNameCheck::Ok);
    EXPECT_EQ(PatternsWindowState::TrimFolderName("  Dirt  "), "Dirt");
    // 39 is also where CRoadNetwork cuts paint set names. A folder's name doubles as its set's
    // name, so the two limits have to agree.
    EXPECT_EQ(PatternsWindowState::TrimFolderName(std::string(50, 'f')).size(), 39u);
}

TEST(PatternsWindowNames, GripDepthText)
{
    EXPECT_EQ(ParseGripDepth("5"), 5);
    // Larger values are held at 99. The 14-digit text below does not fit a 32-bit int, so the
    // limit must take effect before the number can overflow. Text that is not made of digits gives
    // -1, which no accepted input can produce.
    EXPECT_EQ(ParseGripDepth("150"), 99);
    EXPECT_EQ(ParseGripDepth("99999999999999"), 99);
    EXPECT_EQ(ParseGripDepth(""), -1);
    EXPECT_EQ(ParseGripDepth("4a"), -1);
    EXPECT_EQ(ParseGripDepth("-3"), -1);
}

TEST(PatternsWindowEdits, DeleteSelectsTheNeighbourAndBracketsTheChange)
{
    RecordedState s;
    s.Add("A", "Road", kStraightVertical);
    s.Add("B", "Road");
    s.Add("C", "Other");
    s.state.currentFolder = "Road";
    s.state.ShowList(1);
    EXPECT_EQ(s.state.current, 1);
    EXPECT_EQ(s.state.CountText(), "2 of 2");
    // With the set already built, the lookup after the deletion would still show B if the edit did
    // not discard it.
    ASSERT_TRUE(s.state.patterns.GetPaintSet("Road"));
    const int changes = s.state.patterns.ChangeCount();
    s.log.clear();
    ASSERT_TRUE(s.state.DeleteCurrent());
    // The snapshot comes before the change and the update after it. The update carries an old and
    // a new name for a rename, as the folder test below shows, but none for a deletion.
    EXPECT_EQ(s.log, (std::vector<std::string>{"snapshot Road|", "update |", "views"}));
    EXPECT_GT(s.state.patterns.ChangeCount(), changes);
    EXPECT_EQ(s.state.current, 0); // min(position, count - 1)
    EXPECT_EQ(s.state.CountText(), "1 of 1");
    // The folder's set is built again from what is left.
    const CPaintSet* set = s.state.patterns.GetPaintSet("Road");
    ASSERT_TRUE(set);
    ASSERT_EQ(set->GetPieceCount(), 1);
    EXPECT_EQ(set->GetPiece(0)->name, "A");
    ASSERT_TRUE(s.state.DeleteCurrent());
    // C is still in the pattern set, but the selection does not leave the current folder for it.
    EXPECT_EQ(s.state.current, -1);
    EXPECT_EQ(s.state.CountText(), "- of 0");
    EXPECT_EQ(s.state.patterns.GetPaintSet("Road"), nullptr);
    EXPECT_FALSE(s.state.DeleteCurrent());
}

TEST(PatternsWindowEdits, MoveToFolderAndOrder)
{
    RecordedState s;
    s.Add("A", "Road", kStraightVertical);
    s.Add("B", "Road", kStraightHorizontal);
    s.Add("C", "Road");
    s.state.currentFolder = "Road";
    s.state.ShowList(1);
    s.log.clear();
    EXPECT_FALSE(s.state.MoveCurrentToFolder("Road")); // already there: nothing happens
    EXPECT_TRUE(s.log.empty());
    ASSERT_TRUE(s.state.MoveCurrentToFolder("Dirt"));
    EXPECT_EQ(s.log.front(), "snapshot Road|Dirt");
    // B keeps index 1 and only its folder changes. Road's list shrinks from A, B, C to A, C, so
    // position 1 now means C.
    EXPECT_EQ(s.state.patterns.Get(1)->folder, "Dirt");
    EXPECT_EQ(s.state.current, 2); // C now stands at the moved pattern's place
    const CPaintSet* set = s.state.patterns.GetPaintSet("Road");
    ASSERT_TRUE(set);
    ASSERT_EQ(set->GetPieceCount(), 2);
    EXPECT_EQ(set->GetPiece(1)->name, "C");

    // Earlier: C and A exchange slots, so the piece order changes.
    EXPECT_TRUE(s.state.MoveCurrentBy(-1));
    // The step counts within the folder: before C (index 2) comes A (index 0), and B between them,
    // now in Dirt, is passed over.
    EXPECT_EQ(s.state.patterns.Get(0)->name, "C");
    EXPECT_EQ(s.state.current, 0);
    EXPECT_FALSE(s.state.MoveCurrentBy(-1)); // the list's start
    // Asked for again because the edit makes the set be built anew; the earlier pointer must not
    // be relied on.
    set = s.state.patterns.GetPaintSet("Road");
    ASSERT_TRUE(set);
    EXPECT_EQ(set->GetPiece(0)->name, "C");
}

TEST(PatternsWindowEdits, FoldersRenameDeleteAndNew)
{
    RecordedState s;
    s.Add("A", "Road", kStraightVertical);
    s.Add("B", "Road");
    s.state.currentFolder = "Road";
    s.state.ShowList(0);
    s.log.clear();
    EXPECT_TRUE(s.state.RenameFolder("Road", "Lane"));
    EXPECT_EQ(s.log, (std::vector<std::string>{"snapshot Road|", "update Road|Lane", "views"}));
    EXPECT_EQ(s.state.currentFolder, "Lane");
    EXPECT_EQ(s.state.patterns.Get(1)->folder, "Lane");
    EXPECT_EQ(s.state.ListRoadSets(), (std::vector<std::string>{"Lane"}));
    EXPECT_EQ(s.state.RoadSetCaption("Lane"), "Lane (hand-painted turns)");

    EXPECT_EQ(s.state.DeleteFolderQuestion("Lane"),
              "Delete the folder \"Lane\"?\nIts 2 pattern(s) are not deleted: they move to All patterns.");
    // The result is the number of patterns moved out of the folder. Both stay in the set, which is
    // why the count below reads 1 of 2.
    EXPECT_EQ(s.state.DeleteFolder("Lane"), 2);
    EXPECT_EQ(s.state.currentFolder, "");
    EXPECT_EQ(s.state.Folders(), std::vector<std::string>{});
    EXPECT_EQ(s.state.CountText(), "1 of 2");

    // No pattern names this folder yet, so the state has to remember it apart from the patterns
    // for Folders to list it.
    EXPECT_TRUE(s.state.NewFolder("dirt"));
    EXPECT_EQ(s.state.DeleteFolderQuestion("dirt"), "Delete the empty folder \"dirt\"?");
    // The match ignores case and the first spelling stays. A second entry would make two folders
    // that CheckFolderName treats as one.
    EXPECT_TRUE(s.state.NewFolder("DIRT")); // the existing one becomes current
    EXPECT_EQ(s.state.currentFolder, "dirt");
    EXPECT_EQ(s.state.Folders(), std::vector<std::string>{"dirt"});
    EXPECT_EQ(s.state.current, -1);
    EXPECT_EQ(s.state.CountText(), "- of 0");
}

TEST(PatternsWindowEdits, TheTwoHundredFiftySeventhPatternIsRefused)
{
    RecordedState s;
    for (int i = 0; i < CPatternSet::kMaxPatterns; ++i)
        s.Add(std::to_string(i), "");
    bool captured = false;
    const auto capture = [&captured](CTexturePattern&) { return captured = true; };
    // A full set is refused before the callback runs, so no capture is made that could not be
    // stored.
    EXPECT_EQ(s.state.AddPattern("Extra", capture), PatternsWindowState::AddResult::Full);
    EXPECT_FALSE(captured);
    EXPECT_EQ(s.state.patterns.Count(), 256);
    s.state.patterns.Remove(0);
    // There is room again at 255, yet a failed capture leaves the count as it was: no half-made
    // pattern is kept.
    EXPECT_EQ(s.state.AddPattern("Bad", [](CTexturePattern&) { return false; }),
              PatternsWindowState::AddResult::CaptureFailed);
    EXPECT_EQ(s.state.patterns.Count(), 255);
    s.state.currentFolder = "Road";
    EXPECT_EQ(s.state.AddPattern("Extra",
                                 [](CTexturePattern& p) {
                                     // The whole pattern is replaced here, so the folder found
                                     // afterwards must be set after the capture, while the name
                                     // read from p has to be there before it.
                                     p = MadePattern(p.name, "ignored");
                                     return true;
                                 }),
              PatternsWindowState::AddResult::Added);
    EXPECT_EQ(s.state.current, 255);
    EXPECT_EQ(s.state.CurrentPattern()->folder, "Road");
    EXPECT_EQ(s.state.CountText(), "1 of 1");
}

TEST(PatternsWindowRoadSets, PiecesKeepThePatternBehindThemThroughSwapsAndMoves)
{
    RecordedState s;
    s.Add("A", "Road", kStraightVertical);
    s.Add("B", "Road", kStraightHorizontal);
    s.Add("C", "Road");
    const BuiltRoadSet before = s.state.BuildRoadSet("Road");
    ASSERT_TRUE(before.set);
    // piecePatterns runs parallel to the set's pieces: entry i identifies the pattern that piece i
    // came from.
    ASSERT_EQ(before.piecePatterns.size(), std::size_t(before.set->GetPieceCount()));
    ASSERT_EQ(before.piecePatterns.size(), 3u);
    for (const void* pattern : before.piecePatterns)
        EXPECT_NE(pattern, nullptr);
    EXPECT_EQ(s.state.BuildRoadSet("Nothing").set, nullptr);

    // A and B exchange slots, C leaves for another folder: the set's pieces
    // name the same patterns as before, in their new order.
    const std::vector<const void*> old = before.piecePatterns;
    // Identities must travel with the patterns: the order A, B becomes B, A, so old[1] comes
    // before old[0].
    ASSERT_TRUE(s.state.patterns.Swap(0, 1));
    // A direct write to folder bypasses the state's edits, so the built sets have to be
    // invalidated by hand on the next line.
    s.state.patterns.Get(2)->folder = "Dirt";
    s.state.patterns.InvalidatePaintSets();
    const BuiltRoadSet after = s.state.BuildRoadSet("Road");
    ASSERT_TRUE(after.set);
    EXPECT_EQ(after.piecePatterns, (std::vector<const void*>{old[1], old[0]}));
    const BuiltRoadSet dirt = s.state.BuildRoadSet("Dirt");
    ASSERT_TRUE(dirt.set);
    EXPECT_EQ(dirt.piecePatterns, (std::vector<const void*>{old[2]}));
}
