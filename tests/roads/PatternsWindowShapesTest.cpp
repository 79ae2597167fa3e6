#include "roads/PatternsWindowState.h"
#include "roads/RoadTestMap.h"
#include "roads/TestPaintSets.h"

#include <gtest/gtest.h>

using namespace roadtest;

namespace {

// A pattern drawn with the road tests' tile letters (rows from row 0); its
// texture table lists one name a tile value, so the set's texture indices
// are the tile values themselves.
CTexturePattern DrawnPattern(const std::string& name, const std::string& folder,
                             const std::vector<std::string_view>& rows, int direction = kStraightNone)
{
    CTexturePattern pattern;
    pattern.name = name;
    pattern.folder = folder;
    pattern.straightDirection = direction;
    pattern.height = static_cast<int>(rows.size());
    pattern.width = static_cast<int>(rows.front().size());
    int i = 0;
    for (std::string_view row : rows)
        for (char c : row)
            pattern.cells[static_cast<std::size_t>(i++)] = TileOfChar(c);
    for (int t = 0; t < 32; ++t)
        pattern.textureNames.push_back("ART\\T" + std::to_string(t) + ".RAW");
    pattern.previewHeader.assign(kPatternPreviewHeaderSize, 0);
    pattern.previewPixels.assign(16, 0);
    return pattern;
}

const std::vector<std::string_view> kNorthSouthRows = {"EMXE", "EMXE"};
const std::vector<std::string_view> kEastWestRows = {"EE", "MM", "XX", "EE"};
// 7 x 6, a road out of every side (see the joins' tests).
const std::vector<std::string_view> kCrossRows = {
    "..EMXE.", //
    "EMMMMME", //
    "MMMMMMM", //
    "XMMMMMX", //
    "EMMMMME", //
    ".EMXE..",
};

// A state whose road-set bracket is written down as it happens.
struct ShapesState
{
    PatternsWindowState state;
    std::vector<std::string> log;
    ShapesState()
    {
        state.onRoadSetSnapshot = [this](const std::string& a, const std::string& b) {
            log.push_back("snapshot " + a + "|" + b);
        };
        state.onRoadSetUpdate = [this](const std::string& a, const std::string& b) {
            log.push_back("update " + a + "|" + b);
        };
    }
    int Add(CTexturePattern pattern) { return state.patterns.Add(std::move(pattern)); }
    // The Road folder: the two straights (unless left out) and the crossing, which is current.
    int AddRoadFolder(bool northSouth = true, bool eastWest = true)
    {
        if (northSouth)
            Add(DrawnPattern("NS", "Road", kNorthSouthRows, kStraightVertical));
        if (eastWest)
            Add(DrawnPattern("EW", "Road", kEastWestRows, kStraightHorizontal));
        const int slot = Add(DrawnPattern("Cross", "Road", kCrossRows));
        state.currentFolder = "Road";
        state.ShowList(slot);
        return slot;
    }
    std::string Text() { return state.UpdateShapeLine().text; }
    const CTexturePattern& Current() const { return *state.CurrentPattern(); }
};

const std::vector<std::string> kBracket{"snapshot Road|", "update |"};

} // namespace

TEST(PatternsWindowShapes, NarrowPatternsAndDirectionsThatDoNotFit)
{
    ShapesState s;
    const int thin = s.Add(DrawnPattern("Thin", "Road", {"E", "M", "X", "E"}));
    s.state.ShowList(thin);
    // Keep some joins, to see the refused shape put back exactly.
    s.state.CurrentPattern()->customJoins = 1;
    s.state.CurrentPattern()->joins = {{3, 0, 2, -1}};
    const CTexturePattern before = s.Current();

    bool templateChanged = true;
    EXPECT_EQ(s.state.SetShape(1, &templateChanged), PatternsWindowState::ShapeResult::Refused);
    EXPECT_FALSE(templateChanged);
    EXPECT_EQ(s.log, kBracket);
    EXPECT_EQ(s.Current().straightDirection, kStraightNone);
    EXPECT_EQ(s.Current().customJoins, 1);
    EXPECT_EQ(s.Current().joins, before.joins);
    PatternsWindowState::ShapeLine line = s.state.UpdateShapeLine();
    EXPECT_EQ(line.text, "Shape: Too narrow for a straight");
    EXPECT_EQ(line.entry, 0);
    // Shown once only.
    EXPECT_NE(s.Text(), "Shape: Too narrow for a straight");

    // A single column is a diagonal.
    s.log.clear();
    EXPECT_EQ(s.state.SetShape(3), PatternsWindowState::ShapeResult::Set);
    EXPECT_EQ(s.log, kBracket);
    EXPECT_EQ(s.Current().straightDirection, kStraightFalling);
    EXPECT_EQ(s.Current().customJoins, 0);
    EXPECT_TRUE(s.Current().joins.empty());
    line = s.state.UpdateShapeLine();
    EXPECT_EQ(line.entry, 3);
    EXPECT_EQ(line.text, "Shape: Straight - folder has no N-S or E-W straight");
    EXPECT_FALSE(line.editJoinsEnabled);

    // The same entry again changes nothing and tells nobody.
    s.log.clear();
    EXPECT_EQ(s.state.SetShape(3), PatternsWindowState::ShapeResult::Unchanged);
    EXPECT_TRUE(s.log.empty());

    // An E-W straight that cannot be N-S keeps E-W.
    ASSERT_EQ(s.state.SetShape(2), PatternsWindowState::ShapeResult::Set);
    EXPECT_EQ(s.state.SetShape(1), PatternsWindowState::ShapeResult::Refused);
    EXPECT_EQ(s.Current().straightDirection, kStraightHorizontal);
    line = s.state.UpdateShapeLine();
    EXPECT_EQ(line.text, "Shape: That direction doesn't fit this pattern");
    EXPECT_EQ(line.entry, 2);
}

TEST(PatternsWindowShapes, ADiagonalOfOneTileAndAPatternWithoutFolder)
{
    ShapesState s;
    CTexturePattern tiny = DrawnPattern("Tiny", "Road", {"E"});
    const int slot = s.Add(tiny);
    s.state.ShowList(slot);
    EXPECT_EQ(s.state.SetShape(4), PatternsWindowState::ShapeResult::Refused);
    EXPECT_EQ(s.Text(), "Shape: A diagonal needs 2 or more tiles in one row or one column");
    EXPECT_EQ(s.Current().straightDirection, kStraightNone);

    const int loose = s.Add(DrawnPattern("Loose", "", kNorthSouthRows));
    s.state.ShowList(loose);
    s.log.clear();
    EXPECT_EQ(s.state.SetShape(1), PatternsWindowState::ShapeResult::Unchanged);
    EXPECT_TRUE(s.log.empty());
    const PatternsWindowState::ShapeLine line = s.state.UpdateShapeLine();
    EXPECT_EQ(line.text, "Shape: ");
    EXPECT_FALSE(line.listEnabled);
    EXPECT_FALSE(line.editJoinsEnabled);
}

TEST(PatternsWindowShapes, TheSixtyFifthStraightFindsTheFolderFull)
{
    ShapesState s;
    for (int i = 0; i < 65; ++i)
        s.Add(DrawnPattern(std::to_string(i) + "P", "Road", kNorthSouthRows));
    s.state.ShowList(64);
    ASSERT_EQ(s.state.GetCurrentPieceIndex(), -1);
    EXPECT_EQ(s.state.SetShape(1), PatternsWindowState::ShapeResult::Refused);
    EXPECT_EQ(s.Text(), "Shape: Folder is full (64)");
    EXPECT_EQ(s.Current().straightDirection, kStraightNone);
    // The 64th is a piece and may be a straight.
    s.state.ShowList(63);
    EXPECT_EQ(s.state.SetShape(1), PatternsWindowState::ShapeResult::Set);
}

TEST(PatternsWindowShapes, TemplatesAndTheFoldersCaption)
{
    ShapesState s;
    // Corners ground, ground, road, edge: two alike and two not is refused.
    const int bad = s.Add(DrawnPattern("Bad", "Tiles", {"..", "ME"}));
    const int good = s.Add(DrawnPattern("Good", "Tiles", {"...", ".M.", "..."}));
    s.state.ShowList(bad);
    bool templateChanged = true;
    EXPECT_EQ(s.state.SetShape(5, &templateChanged), PatternsWindowState::ShapeResult::Refused);
    EXPECT_FALSE(templateChanged);
    EXPECT_EQ(s.Text(), std::string("Shape: ") + kTemplateRefusedText);
    EXPECT_EQ(s.Current().templateFlag, 0);
    EXPECT_EQ(s.state.RoadSetCaption("Tiles"), "Tiles (hand-painted turns)");

    s.state.ShowList(good);
    EXPECT_EQ(s.state.SetShape(5, &templateChanged), PatternsWindowState::ShapeResult::Set);
    EXPECT_TRUE(templateChanged);
    const PatternsWindowState::ShapeLine line = s.state.UpdateShapeLine();
    EXPECT_EQ(line.text, "Shape: tile set template");
    EXPECT_EQ(line.entry, 5);
    EXPECT_EQ(s.state.RoadSetCaption("Tiles"), "Tiles (45\xC2\xB0 tile set)");
    EXPECT_EQ(s.state.ListRoadSets(), std::vector<std::string>{"Tiles"});
    // Back to no shape.
    EXPECT_EQ(s.state.SetShape(0, &templateChanged), PatternsWindowState::ShapeResult::Set);
    EXPECT_TRUE(templateChanged);
    EXPECT_TRUE(s.state.ListRoadSets().empty());
}

TEST(PatternsWindowShapes, AFolderOfUnmarkedPatternsIsNoRoadSet)
{
    ShapesState s;
    s.Add(DrawnPattern("A", "Plain", kCrossRows));
    s.Add(DrawnPattern("B", "Plain", kNorthSouthRows));
    s.Add(DrawnPattern("C", "Marked", kNorthSouthRows, kStraightVertical));
    EXPECT_EQ(s.state.RoadSetCaption("Plain"), "Plain (hand-painted turns)");
    EXPECT_EQ(s.state.ListRoadSets(), std::vector<std::string>{"Marked"});
}

TEST(PatternsWindowShapes, ShapeLineNamesThePieceAndTheMissingStraights)
{
    struct Case
    {
        bool northSouth, eastWest;
        const char* text;
    };
    const Case cases[] = {
        {true, true, "Shape: Other"},
        {true, false, "Shape: Lane shift - no E-W straight"},
        {false, true, "Shape: Straight - folder has no N-S straight"},
        {false, false, "Shape:  - folder has no N-S or E-W straight"},
    };
    for (const Case& c : cases) {
        ShapesState s;
        s.AddRoadFolder(c.northSouth, c.eastWest);
        const PatternsWindowState::ShapeLine line = s.state.UpdateShapeLine();
        EXPECT_EQ(line.text, c.text);
        EXPECT_EQ(line.entry, 0);
        EXPECT_TRUE(line.listEnabled);
        EXPECT_TRUE(line.editJoinsEnabled);
        EXPECT_FALSE(line.resetJoinsEnabled);
        EXPECT_EQ(line.earlierEnabled, c.northSouth || c.eastWest);
        EXPECT_FALSE(line.laterEnabled);
    }
}

TEST(PatternsWindowShapes, CustomJoinsResetAndTheJoinThatWaits)
{
    ShapesState s;
    s.AddRoadFolder();
    const PieceJoin turn[] = {{0, 2, 4, 7}, {3, 1, 4, 7}};
    s.log.clear();
    ASSERT_TRUE(s.state.SetCustomJoins(turn));
    EXPECT_EQ(s.log, kBracket);
    EXPECT_EQ(s.Current().customJoins, 1);
    EXPECT_EQ(s.Current().joins, (std::vector<PieceJoin>{{0, 2, 4, -1}, {3, 1, 4, -1}}));
    PatternsWindowState::ShapeLine line = s.state.UpdateShapeLine();
    EXPECT_EQ(line.text, "Shape: Turn");
    EXPECT_TRUE(line.resetJoinsEnabled);

    // A join on the last row three wide: no N-S straight is.
    const PieceJoin waiting[] = {{0, 2, 4, 0}, {3, 1, 4, 0}, {2, 1, 3, 0}};
    ASSERT_TRUE(s.state.SetCustomJoins(waiting));
    EXPECT_EQ(s.Text(), "Shape: Turn - join waits: no 3-wide N-S straight");

    // At most eight are kept.
    std::vector<PieceJoin> many(10, PieceJoin{0, 0, 2, 0});
    ASSERT_TRUE(s.state.SetCustomJoins(many));
    EXPECT_EQ(s.Current().joins.size(), 8u);

    s.log.clear();
    ASSERT_TRUE(s.state.ResetJoins());
    EXPECT_EQ(s.log, kBracket);
    EXPECT_EQ(s.Current().customJoins, 0);
    EXPECT_TRUE(s.Current().joins.empty());
    EXPECT_EQ(s.Text(), "Shape: Other");

    // A straight is no join piece: no joins to reset, no editing.
    s.state.ShowList(0);
    EXPECT_FALSE(s.state.ResetJoins());
    s.state.editJoins = true;
    line = s.state.UpdateShapeLine();
    EXPECT_FALSE(line.editJoinsEnabled);
    EXPECT_FALSE(s.state.editJoins);
    EXPECT_FALSE(s.state.SetEditJoins(true));
}

TEST(PatternsWindowShapes, EditingJoinsWithTheMouse)
{
    ShapesState s;
    s.AddRoadFolder();
    ASSERT_TRUE(s.state.SetEditJoins(true));
    using Result = PatternsWindowState::JoinEditResult;
    auto drag = [&](int c0, int r0, int c1, int r1) {
        s.state.BeginJoinDrag(c0, r0);
        s.state.MoveJoinDrag(c1, r1);
        return s.state.EndJoinDrag(c1, r1);
    };

    // Over the set's own join on row 0.
    Result result = drag(2, 0, 5, 0);
    EXPECT_FALSE(result.changed);
    EXPECT_TRUE(result.refused);
    EXPECT_EQ(s.Text(), "Shape: Overlaps another join");
    EXPECT_EQ(s.Current().customJoins, 0);

    // A click on it takes it away; the rest become the user's.
    s.log.clear();
    result = drag(3, 0, 3, 0);
    EXPECT_TRUE(result.changed);
    EXPECT_EQ(s.log, kBracket);
    EXPECT_EQ(s.Current().customJoins, 1);
    EXPECT_EQ(s.Current().joins, (std::vector<PieceJoin>{{1, 1, 4, -1}, {2, 1, 4, -1}, {3, 1, 4, -1}}));
    // A click away from every join, and a drag from an inner cell, do nothing.
    s.log.clear();
    EXPECT_FALSE(drag(0, 0, 0, 0).changed);
    EXPECT_FALSE(drag(3, 2, 5, 2).changed);
    EXPECT_TRUE(s.log.empty());

    // Three cells of row 0: kept, but no straight is that wide.
    result = drag(2, 0, 4, 0);
    EXPECT_TRUE(result.changed);
    EXPECT_FALSE(result.refused);
    EXPECT_EQ(result.waitingText, JoinProblemText({0, 2, 3, -1}, 2, false));
    EXPECT_EQ(s.Current().joins.back(), (PieceJoin{0, 2, 3, -1}));
    EXPECT_EQ(s.Text(), "Shape: T - join waits: no 3-wide N-S straight");

    // Replaced by the four that fit, drawn right to left.
    ASSERT_TRUE(drag(3, 0, 3, 0).changed);
    result = drag(5, 0, 2, 0);
    EXPECT_TRUE(result.changed);
    EXPECT_TRUE(result.waitingText.empty());
    EXPECT_EQ(s.Current().joins.back(), (PieceJoin{0, 2, 4, -1}));
    EXPECT_EQ(s.Text(), "Shape: Other");

    // Eight joins: a ninth is refused.
    const PieceJoin eight[] = {{0, 0, 2, 0}, {0, 2, 2, 0}, {0, 4, 2, 0}, {2, 0, 2, 0},
                               {2, 2, 2, 0}, {2, 4, 2, 0}, {1, 0, 2, 0}, {3, 0, 2, 0}};
    ASSERT_TRUE(s.state.SetCustomJoins(eight));
    ASSERT_EQ(s.Current().joins.size(), 8u);
    result = drag(6, 3, 6, 5);
    EXPECT_TRUE(result.refused);
    EXPECT_EQ(s.Text(), "Shape: At most 8 joins");
    EXPECT_EQ(s.Current().joins.size(), 8u);
}

TEST(PatternsWindowShapes, DragStateFollowsTheMouseAndSelectionCancelsIt)
{
    ShapesState s;
    const int cross = s.AddRoadFolder();
    ASSERT_TRUE(s.state.SetEditJoins(true));
    s.state.BeginJoinDrag(1, 0);
    PieceJoin join;
    EXPECT_FALSE(s.state.DraggedJoin(join));
    EXPECT_FALSE(s.state.MoveJoinDrag(1, 0));
    EXPECT_TRUE(s.state.MoveJoinDrag(3, 0));
    ASSERT_TRUE(s.state.DraggedJoin(join));
    EXPECT_EQ(join, (PieceJoin{0, 1, 3, -1}));
    s.state.Select(cross);
    EXPECT_FALSE(s.state.joinDrag);
    EXPECT_FALSE(s.state.EndJoinDrag(3, 0).changed);
    s.state.BeginJoinDrag(1, 0);
    EXPECT_FALSE(s.state.SetEditJoins(false));
    EXPECT_FALSE(s.state.joinDrag);
}

// The road-set bracket as the frame wires it: the snapshot builds the
// folders' sets before a change, the update re-maps the track's roads after it.
struct FrameBookkeeping
{
    std::vector<RoadSetSnapshot> snapshot;
    std::vector<RoadSetUpdate> told;
    FrameBookkeeping(PatternsWindowState& state, CRoadNetwork& network)
    {
        state.onRoadSetSnapshot = [this, &state](const std::string& first, const std::string& second) {
            snapshot.clear();
            for (const std::string* name : {&first, &second})
                if (!name->empty())
                    snapshot.push_back(TakeRoadSetSnapshot(*name, state.BuildRoadSet(*name)));
        };
        state.onRoadSetUpdate = [this, &state, &network](const std::string& oldName,
                                                         const std::string& newName) {
            bool changed = false;
            told = ApplyRoadSetSnapshot(
                snapshot, oldName, newName,
                [&state](const std::string& name) { return state.BuildRoadSet(name); }, &network, changed);
        };
    }
};

TEST(PatternsWindowShapes, APatternMovedToAnotherFolderRemapsTheRoadsOfBoth)
{
    ShapesState s;
    s.AddRoadFolder();
    s.Add(DrawnPattern("Lane", "Dirt", kNorthSouthRows, kStraightVertical));
    // The track's roads: placements of the Road set's three pieces.
    CRoadNetwork network;
    DrawRoads(network, {"AAAA", "AAAA"}, 2, 2, "Road", 32);
    for (int piece = 0; piece < 3; ++piece) {
        PiecePlacement placement;
        placement.road = 0;
        placement.pieceIndex = piece;
        placement.key.sideMask = piece + 1;
        network.AppendPlacement(placement);
    }
    FrameBookkeeping bookkeeping(s.state, network);
    std::vector<RoadSetSnapshot>& snapshot = bookkeeping.snapshot;
    std::vector<RoadSetUpdate>& told = bookkeeping.told;

    s.state.currentFolder.clear();
    s.state.ShowList(1); // the E-W straight, piece 1 of Road
    ASSERT_TRUE(s.state.MoveCurrentToFolder("Dirt"));
    ASSERT_EQ(snapshot.size(), 2u);
    EXPECT_EQ(snapshot[0].name, "Road");
    EXPECT_EQ(snapshot[1].name, "Dirt");
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].currentName, "Road");
    EXPECT_EQ(told[0].pieceMap, (std::vector<int>{0, -1, 1}));
    EXPECT_EQ(told[1].currentName, "Dirt");
    std::vector<int> pieces;
    for (const PiecePlacement& p : network.Placements())
        pieces.push_back(p.pieceIndex);
    EXPECT_EQ(pieces, (std::vector<int>{0, 1}));

    // A shape change reaches the roads through the same bracket: the
    // crossing becoming a tile-set template changes the set's shape and
    // takes its piece away.
    told.clear();
    s.state.ShowList(2);
    ASSERT_EQ(s.Current().name, "Cross");
    EXPECT_EQ(s.state.SetShape(5), PatternsWindowState::ShapeResult::Set);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].currentName, "Road");
    EXPECT_TRUE(told[0].shapeChanged);
    EXPECT_EQ(told[0].pieceMap, (std::vector<int>{0, -1}));
    pieces.clear();
    for (const PiecePlacement& p : network.Placements())
        pieces.push_back(p.pieceIndex);
    EXPECT_EQ(pieces, (std::vector<int>{0}));
}

TEST(PatternsWindowShapes, StraightsAndABendOfNewPatternsUnderTheFramesBookkeeping)
{
    // Fresh patterns of one folder, no shape yet; each shape is chosen in
    // turn with the frame's bookkeeping wired, as a user marks them.
    ShapesState s;
    CRoadNetwork network;
    DrawRoads(network, {"AAAA"}, 2, 2, "Road", 32);
    FrameBookkeeping bookkeeping(s.state, network);
    const int northSouth = s.Add(DrawnPattern("NS", "Road", {"EMXE", "EMXE", "EMXE", "EMXE"}));
    const int eastWest = s.Add(DrawnPattern("EW", "Road", {"EEEE", "MMMM", "XXXX", "EEEE"}));
    const int thin = s.Add(DrawnPattern("Thin", "Road", {"E", "M", "X", "E"}));
    const int bend = s.Add(DrawnPattern("Bend", "Road", kCrossRows));
    s.state.currentFolder = "Road";
    struct Case
    {
        int slot;
        int entry;
        PatternsWindowState::ShapeResult result;
        int direction;
        const char* text;
    };
    const Case cases[] = {
        {northSouth, 1, PatternsWindowState::ShapeResult::Set, kStraightVertical,
         "Shape: Straight - no E-W straight"},
        {eastWest, 2, PatternsWindowState::ShapeResult::Set, kStraightHorizontal, "Shape: Straight"},
        // Too narrow is still refused for what it is.
        {thin, 1, PatternsWindowState::ShapeResult::Refused, kStraightNone,
         "Shape: Too narrow for a straight"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(s.state.patterns.Get(c.slot)->name + " entry " + std::to_string(c.entry));
        s.state.ShowList(c.slot);
        EXPECT_EQ(s.state.SetShape(c.entry), c.result);
        EXPECT_EQ(s.Current().straightDirection, c.direction);
        EXPECT_EQ(s.Text(), c.text);
    }
    // The folder is a road set of two straights and a piece with four joins.
    const CPaintSet* set = s.state.patterns.GetPaintSet("Road");
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->GetPieceCount(), 4);
    EXPECT_EQ(set->GetPiece(0)->straightDirection, kStraightVertical);
    EXPECT_EQ(set->GetPiece(1)->straightDirection, kStraightHorizontal);
    s.state.ShowList(bend);
    EXPECT_TRUE(s.state.IsCurrentJoinPiece());
}
