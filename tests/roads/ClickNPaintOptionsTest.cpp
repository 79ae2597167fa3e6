// A painted road whose bend two pieces fit: the option menu, its previews and
// a choice that re-solves the road and is undone with the network.

#include "roads/ClickNPaintTool.h"
#include "roads/FakePaintHost.h"
#include "roads/TestPaintSets.h"
#include "track/TrackPOD.h"

#include <gtest/gtest.h>
#include <vector>

using namespace roadtest;

namespace {

constexpr std::string_view kWideTurn = "Turn bottom-left, wide";

// A 3-wide set of straights, turns and ends, and a second bottom-left turn
// with the same joins that reaches one column further right and carries an
// X tile on its top edge.
CPaintSet SetWithTwoBottomLeftTurns()
{
    RoadSetOptions options;
    options.width = 3;
    options.tees = options.crossing = options.diagonals = false;
    CPaintSet set = MakeRoadSet(options);
    AddDrawnPiece(set, kWideTurn, {"EXEE", "MMEE", "EMEE"});
    return set;
}

int IssueOfType(const std::vector<PaintIssue>& issues, int type)
{
    for (std::size_t i = 0; i < issues.size(); ++i)
        if (issues[i].type == type)
            return int(i);
    return -1;
}

} // namespace

TEST(ClickNPaintOptions, ChoosingAnOptionReSolvesTheRoadAndUndoTakesItBack)
{
    const CPaintSet set = SetWithTwoBottomLeftTurns();
    const int turn = PieceIndex(set, kTurnBottomLeft);
    const int wide = PieceIndex(set, kWideTurn);
    ASSERT_GE(turn, 0);
    ASSERT_GT(wide, turn);
    PaintToolTrack f({set}, 0x3000, 7);
    CRoadNetwork& network = f.track.GetRoadNetwork();

    // A one-cell stroke east, then south: the bend at (20, 10) takes a 3 x 3
    // turn, and the straights widen to its joins.
    f.Drag({{{10, 10}}, {{20, 10}}, {{20, 20}}});
    const int road = network.RoadAt(20, 10);
    ASSERT_GE(road, 0);
    ASSERT_EQ(network.RoadAt(22, 12), road);
    ASSERT_LT(network.RoadAt(23, 11), 0);

    // Pressing on the bend's marker and letting go asks for its menu.
    f.tool.OnButtonDown(At(20), At(10));
    EXPECT_FALSE(f.tool.IsStrokeActive());
    f.tool.OnButtonUp(At(20), At(10));
    const int issue = f.tool.TakeMenuRequest();
    ASSERT_GE(issue, 0);
    ASSERT_EQ(issue, IssueOfType(f.tool.Issues(), 1));
    {
        const PaintIssue& open = f.tool.Issues()[std::size_t(issue)];
        EXPECT_EQ(open.road, road);
        EXPECT_EQ(open.currentPiece, turn);
        // The first pass fitted the turn to the one-cell stroke.
        EXPECT_EQ(open.refitted, 1);
        EXPECT_EQ(open.options, (std::vector<IssueOption>{{turn, 20, 10, 3, 3, 1}, {wide, 20, 10, 4, 3, 1}}));
    }
    const CRoadNetwork before = [&] {
        CRoadNetwork copy;
        copy.CopyFrom(network);
        return copy;
    }();
    const std::vector<uint16_t> tilesBefore = f.Tiles();

    const auto items = f.tool.BeginOptionMenu(issue);
    EXPECT_EQ(f.host.statuses.back(),
              "2 options \xE2\x80\x94 click to choose (the piece was refitted when the road changed size)");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].text, kTurnBottomLeft);
    EXPECT_TRUE(items[0].checked);
    EXPECT_EQ(items[1].text, kWideTurn);
    EXPECT_FALSE(items[1].checked);
    EXPECT_EQ(items[1].command, CClickNPaintTool::kOptionCommandFirst + 1);
    // Opened on the piece in place; each hovered item shows where its piece would lie.
    EXPECT_EQ(f.tool.HighlightRect(), (std::array<int, 4>{20, 10, 22, 12}));
    f.tool.OnOptionHovered(1);
    EXPECT_EQ(f.tool.PreviewedOption(), 1);
    ASSERT_TRUE(f.tool.HasHighlight());
    EXPECT_EQ(f.tool.HighlightRect(), (std::array<int, 4>{20, 10, 23, 12}));
    f.tool.OnOptionHovered(0);
    EXPECT_EQ(f.tool.HighlightRect(), (std::array<int, 4>{20, 10, 22, 12}));
    f.tool.OnOptionHovered(1);
    // Previewing changes nothing on the track.
    EXPECT_TRUE(network.Equals(before));
    EXPECT_EQ(f.Tiles(), tilesBefore);

    f.tool.OnOptionMenuClosed(CClickNPaintTool::kOptionCommandFirst + 1);
    EXPECT_FALSE(f.tool.IsOptionMenuOpen());
    // The bend now holds the wide turn, chosen by the user, and the road
    // took the cells of its extra column.
    int placed = 0;
    for (const PiecePlacement& p : network.Placements())
        if (p.road == road && p.cornerColumn == 20 && p.cornerRow == 10) {
            ++placed;
            EXPECT_EQ(p.pieceIndex, wide);
            EXPECT_EQ(p.userChosen, 1);
        }
    EXPECT_EQ(placed, 1);
    for (int row = 10; row <= 12; ++row)
        EXPECT_EQ(network.RoadAt(23, row), road) << row;
    const uint16_t* tiles = f.track.terrain.GetTileMap();
    const int cells = f.track.GetWorldCells();
    const int xSlot = f.track.FindTerrainTexture("ART\\TILE" + std::to_string(tile::kX) + ".RAW");
    const int edgeSlot = f.track.FindTerrainTexture("ART\\TILE" + std::to_string(tile::kEdge) + ".RAW");
    ASSERT_GE(xSlot, 0);
    ASSERT_GE(edgeSlot, 0);
    EXPECT_EQ(tiles[10 * cells + 21], xSlot);
    EXPECT_EQ(tiles[11 * cells + 23], edgeSlot);
    // The choice stays listed, now on the wide turn.
    const int after = IssueOfType(f.tool.Issues(), 1);
    ASSERT_GE(after, 0);
    EXPECT_EQ(f.tool.Issues()[std::size_t(after)].currentPiece, wide);

    // Undo gives back the road and the tiles exactly.
    ASSERT_TRUE(f.tool.CanUndo());
    EXPECT_TRUE(f.tool.UndoNetwork().Equals(before));
    f.tool.Undo();
    EXPECT_TRUE(network.Equals(before));
    EXPECT_EQ(f.Tiles(), tilesBefore);
    EXPECT_LT(network.RoadAt(23, 11), 0);
    const int undone = IssueOfType(f.tool.Issues(), 1);
    ASSERT_GE(undone, 0);
    EXPECT_EQ(f.tool.Issues()[std::size_t(undone)].currentPiece, turn);
}

TEST(ClickNPaintOptions, ClosingTheMenuWithoutAChoiceChangesNothing)
{
    PaintToolTrack f({SetWithTwoBottomLeftTurns()}, 0x3000, 7);
    f.Drag({{{10, 10}}, {{20, 10}}, {{20, 20}}});
    f.tool.RebuildIssues();
    const int issue = IssueOfType(f.tool.Issues(), 1);
    ASSERT_GE(issue, 0);
    f.tool.DiscardUndo();
    CRoadNetwork before;
    before.CopyFrom(f.track.GetRoadNetwork());
    const std::vector<uint16_t> tiles = f.Tiles();
    f.tool.BeginOptionMenu(issue);
    f.tool.OnOptionHovered(1);
    f.tool.OnOptionMenuClosed(0);
    EXPECT_EQ(f.tool.PreviewedIssue(), issue);
    EXPECT_EQ(f.tool.PreviewedOption(), -1);
    EXPECT_EQ(f.tool.HighlightRect(), (std::array<int, 4>{20, 10, 22, 12}));
    EXPECT_TRUE(f.track.GetRoadNetwork().Equals(before));
    EXPECT_EQ(f.Tiles(), tiles);
    EXPECT_FALSE(f.tool.CanUndo());
}
