/*
 * Tests two sides of the paint tool: its list of fitting issues, with their texts, menus, previews
 * and hit tests, and its commands aimed at one cell, which fill, erase a tile or delete a stretch.
 * Most issue tests hand made-up issues to ReplaceIssues, so texts and menus can be checked without
 * painting. The context tests paint with Drag first, because the commands read the road network
 * that a stroke leaves behind. A changing command is then judged by undoing it and comparing
 * tiles, and often the network, with copies taken earlier.
 */
#include "roads/ClickNPaintTool.h"
#include "roads/FakePaintHost.h"
#include "roads/TestPaintSets.h"
#include "track/TrackPOD.h"

#include <gtest/gtest.h>
#include <vector>

using namespace roadtest;

namespace {

struct IssueFixture : PaintToolTrack
{
    IssueFixture() : PaintToolTrack({MakeRoadSet(), MakeTileSet("Tiles")}, 0x2000, 5) {}
    // GetRoadNetwork hands out the live network, which later commands change in place, so a
    // comparison needs a copy taken beforehand.
    CRoadNetwork NetworkCopy()
    {
        CRoadNetwork copy;
        copy.CopyFrom(track.GetRoadNetwork());
        return copy;
    }
};

// The issue sits at cell (3, 4). Its options count pieces up from 0, so an option's pieceIndex
// equals its place in the menu until a test overwrites it.
PaintIssue IssueOfType(int type, int road, int options = 0)
{
    PaintIssue issue;
    issue.type = type;
    issue.road = road;
    issue.column = 3;
    issue.row = 4;
    for (int i = 0; i < options; ++i)
        issue.options.push_back({i, 3, 4, 2, 2, 0});
    return issue;
}

} // namespace

TEST(ClickNPaintIssues, EachTypeHasItsText)
{
    IssueFixture f;
    // An issue stores only a road number. The name in its text comes from that road's slot, so
    // slot 2 has to be named before the texts are compared.
    f.track.GetRoadNetwork().GetRoad(2)->MarkUsed("Road");
    struct Case
    {
        PaintIssue issue;
        std::string text;
    };
    PaintIssue refitted = IssueOfType(1, 2, 1);
    refitted.refitted = 1;
    // Type 9 gets the same text as type 4. Road 5000 has no name to show, so the last text keeps
    // two spaces where the name would stand.
    const std::vector<Case> cases{
        {IssueOfType(1, 2, 3), "3 options \xE2\x80\x94 click to choose"},
        {IssueOfType(1, 2, 1), "1 option \xE2\x80\x94 click to choose"},
        {refitted,
         "1 option \xE2\x80\x94 click to choose (the piece was refitted when the road changed size)"},
        {IssueOfType(2, 2), "Rozoz-I-Dizuv: Road has no straight piece of this width"},
        {IssueOfType(3, 2), "Rozoz-I-Dizuv: no piece of Road fits this bend"},
        {IssueOfType(4, 2),
         "Rozoz-I-Dizuv: no T or crossing piece of Road fits this junction (its arms' widths or positions)"},
        {IssueOfType(9, 2),
         "Rozoz-I-Dizuv: no T or crossing piece of Road fits this junction (its arms' widths or positions)"},
        {IssueOfType(5, 2), "Road has no T piece and no 45-degree turns to build one"},
        {IssueOfType(6, 2), "No tile of Road for this corner case"},
        {IssueOfType(6, 5000), "No tile of  for this corner case"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(f.tool.IssueTextOf(c.issue), c.text);
    }
}

TEST(ClickNPaintIssues, OptionMenuListsAtMost32AndShowsAmpersands)
{
    IssueFixture f;
    CPaintSet& road = f.host.sets["Road"];
    road.pieces[1].name = "Fish & Chips";
    f.track.GetRoadNetwork().GetRoad(0)->MarkUsed("Road");
    PaintIssue many = IssueOfType(1, 0, 40);
    // An assembled T is not a piece of the set, so its index is a special value with a fixed text
    // instead of a name looked up in the set.
    many.options[2].pieceIndex = kPieceAssembledT;
    many.options[3].pieceIndex = 63; // no such piece: numbered
    many.currentPiece = 1;
    f.tool.ReplaceIssues({many, IssueOfType(3, 0)});
    const auto items = f.tool.IssueOptionMenu(0);
    // Of the 40 options the menu lists 32. ASSERT ends the test here on a shorter list, before
    // items[31] is read.
    ASSERT_EQ(items.size(), 32u);
    EXPECT_EQ(items[0].text, road.pieces[0].name);
    // Windows menus take a single ampersand as the mark of a shortcut letter, so the item text
    // doubles it to show one.
    EXPECT_EQ(items[1].text, "Fish && Chips");
    EXPECT_TRUE(items[1].checked);
    EXPECT_FALSE(items[0].checked);
    EXPECT_EQ(items[2].text, "Assembled T");
    // The shown number counts from 1, so index 63 reads as piece 64.
    EXPECT_EQ(items[3].text, "Piece 64");
    // An item's command is kOptionCommandFirst plus its position, which is how a chosen command
    // leads back to its option.
    EXPECT_EQ(items[31].command, CClickNPaintTool::kOptionCommandFirst + 31);
    // An issue without options still gets a menu: one disabled item that carries the issue's text.
    const auto other = f.tool.IssueOptionMenu(1);
    ASSERT_EQ(other.size(), 1u);
    EXPECT_FALSE(other[0].enabled);
    EXPECT_EQ(other[0].text, "Rozoz-I-Dizuv: no piece of Road fits this bend");
}

TEST(ClickNPaintIssues, HoveredOptionsPreviewTheirAreaAndClosingTakesThePreviewBack)
{
    IssueFixture f;
    f.track.GetRoadNetwork().GetRoad(0)->MarkUsed("Road");
    PaintIssue issue = IssueOfType(1, 0, 2);
    issue.options[1] = {1, 10, 11, 3, 2, 0};
    f.tool.ReplaceIssues({issue});
    f.tool.BeginOptionMenu(0);
    EXPECT_EQ(f.host.statuses.back(), "2 options \xE2\x80\x94 click to choose");
    f.tool.OnOptionHovered(1);
    EXPECT_EQ(f.tool.PreviewedOption(), 1);
    ASSERT_TRUE(f.tool.HasHighlight());
    // The rectangle holds the first and last cell, both included. The option starts at (10, 11)
    // and is 3 wide and 2 high, so it ends at 10 + 3 - 1 = 12 and 11 + 2 - 1 = 12.
    EXPECT_EQ(f.tool.HighlightRect(), (std::array<int, 4>{10, 11, 12, 12}));
    f.tool.OnOptionHovered(-1); // off the options
    EXPECT_EQ(f.tool.PreviewedOption(), -1);
    f.tool.OnOptionHovered(1);
    // Command 0 means the menu closed without a choice. The hovered option is dropped, but the
    // issue itself stays previewed.
    f.tool.OnOptionMenuClosed(0);
    EXPECT_EQ(f.tool.PreviewedOption(), -1);
    EXPECT_EQ(f.tool.PreviewedIssue(), 0);
}

TEST(ClickNPaintIssues, ChoiceAfterTheRoadWasErasedReportsTheChange)
{
    IssueFixture f;
    // Road 7 was not marked used, so the issue points at a road the network doesn't have, as a
    // stale issue would after an erase.
    f.tool.ReplaceIssues({IssueOfType(1, 7, 2)});
    const std::vector<uint16_t> before = f.Tiles();
    f.tool.ChooseIssueOption(0, 1);
    EXPECT_TRUE(f.host.SawStatus("Rozoz-I-Dizuv: that road has changed; nothing was chosen"));
    EXPECT_EQ(f.Tiles(), before);
    EXPECT_FALSE(f.tool.CanUndo());
}

TEST(ClickNPaintIssues, PaintedRoadsGetIssuesAndAMissingSetNone)
{
    IssueFixture f;
    // A one-cell-wide stroke for a four-cell-wide set cannot be fitted.
    f.Drag({{{10, 10}}, {{20, 10}}, {{20, 16}}});
    f.tool.RebuildIssues();
    ASSERT_FALSE(f.tool.Issues().empty());
    for (const PaintIssue& issue : f.tool.Issues())
        EXPECT_TRUE(f.track.GetRoadNetwork().IsRoadInUse(issue.road));
    // Without its paint set a road can't be checked for fit, so the rebuild has to leave an empty
    // list and not the old issues.
    f.host.sets.erase("Road");
    f.tool.RebuildIssues();
    EXPECT_TRUE(f.tool.Issues().empty());
}

TEST(ClickNPaintIssues, HoverNamesTheIssueUnderThePointer)
{
    IssueFixture f;
    f.track.GetRoadNetwork().GetRoad(0)->MarkUsed("Road");
    f.tool.ReplaceIssues({IssueOfType(3, 0)});
    // Within 10 pixels: a squared distance below 101.
    EXPECT_EQ(f.tool.HitTestIssue(At(3) + 7, At(4) + 7), 0);
    // Worked out from the marker at cell (3, 4): offsets 7 and 7 give 98 and hit, 10 and 0 give
    // 100 and still hit, 10 and 1 give 101 and miss. A miss returns -1.
    EXPECT_EQ(f.tool.HitTestIssue(At(3) + 10, At(4)), 0);
    EXPECT_EQ(f.tool.HitTestIssue(At(3) + 10, At(4) + 1), -1);
}

TEST(ClickNPaintContext, FillInsideARingAndItsRefusals)
{
    IssueFixture f;
    f.host.chosen = "Tiles";
    f.Drag({{{10, 10}}, {{20, 10}}, {{20, 20}}, {{10, 20}}, {{10, 10}}});
    CRoadNetwork& network = f.track.GetRoadNetwork();
    // A negative road number means an empty cell. The fill tests below rely on a painted outline
    // and an empty middle.
    ASSERT_GE(network.RoadAt(15, 10), 0);
    ASSERT_LT(network.RoadAt(15, 15), 0);

    f.tool.FillHere(15, 10);
    EXPECT_EQ(f.host.statuses.back(), "Fill: click inside an outline");
    // Cell (40, 40) lies outside the ring, so a fill from there finds no outline to stop it before
    // the map's edge.
    f.tool.FillHere(40, 40);
    EXPECT_EQ(f.host.statuses.back(), "Fill: the outline has a gap - the fill would reach the map's edge");
    // Each of the two refusals beeped once.
    const int beeps = f.host.beeps;
    EXPECT_EQ(beeps, 2);

    const std::vector<uint16_t> before = f.Tiles();
    f.tool.FillHere(15, 15);
    EXPECT_GE(network.RoadAt(15, 15), 0);
    EXPECT_GE(network.RoadAt(12, 17), 0);
    // The fill must not leak past the ring to cells outside it.
    EXPECT_LT(network.RoadAt(25, 25), 0);
    ASSERT_TRUE(f.tool.CanUndo());
    f.tool.Undo();
    EXPECT_EQ(f.Tiles(), before);
    EXPECT_LT(network.RoadAt(15, 15), 0);

    // The undo emptied the middle again, so this refusal comes from the kind of set and not from
    // the cell.
    f.host.chosen = "Road";
    f.tool.FillHere(15, 15);
    EXPECT_EQ(f.host.statuses.back(), "Fill: only a 45-degree tile set fills");
    EXPECT_LT(network.RoadAt(15, 15), 0);
}

TEST(ClickNPaintContext, EraseThisTileIsUndone)
{
    IssueFixture f;
    f.Drag({{{10, 10}}, {{20, 10}}});
    const std::vector<uint16_t> painted = f.Tiles();
    const CRoadNetwork before = f.NetworkCopy();
    f.tool.EraseTileAt(30, 30);
    EXPECT_EQ(f.host.statuses.back(), "Rozoz-I-Dizuv: there is no painted road in that cell");
    f.tool.EraseTileAt(15, 10);
    EXPECT_LT(f.track.GetRoadNetwork().RoadAt(15, 10), 0);
    ASSERT_TRUE(f.tool.CanUndo());
    // This takes back the erase alone: the road from the earlier drag must still be there.
    f.tool.Undo();
    EXPECT_EQ(f.Tiles(), painted);
    EXPECT_TRUE(f.track.GetRoadNetwork().Equals(before));
}

TEST(ClickNPaintContext, DeleteStretchRefusesAJunctionAndUndoesAStretch)
{
    IssueFixture f;
    f.Drag({{{10, 10}}, {{30, 10}}});
    f.Drag({{{20, 10}}, {{20, 25}}});
    CRoadNetwork& network = f.track.GetRoadNetwork();
    ASSERT_GE(network.RoadAt(20, 10), 0);
    const CRoadNetwork before = f.NetworkCopy();
    const std::vector<uint16_t> tiles = f.Tiles();
    // The two drags left an undo of their own. Dropping it lets the CanUndo check below show that
    // the refused delete recorded nothing.
    f.tool.DiscardUndo();
    f.tool.DeleteStretch(20, 10);
    EXPECT_EQ(f.host.statuses.back(),
              "Rozoz-I-Dizuv: that cell is part of a junction; right-click a stretch next to it");
    EXPECT_TRUE(network.Equals(before));
    EXPECT_FALSE(f.tool.CanUndo());

    // This cell is on the stem, away from the crossing at (20, 10), so the stretch can go.
    f.tool.DeleteStretch(20, 20);
    EXPECT_LT(network.RoadAt(20, 20), 0);
    ASSERT_TRUE(f.tool.CanUndo());
    f.tool.Undo();
    EXPECT_TRUE(network.Equals(before));
    EXPECT_EQ(f.Tiles(), tiles);

    f.tool.DeleteStretch(40, 40);
    EXPECT_EQ(f.host.statuses.back(), "Rozoz-I-Dizuv: there is no painted road in that cell");
}

TEST(ClickNPaintContext, RenamedSetIsFollowedByTheUndo)
{
    IssueFixture f;
    f.Drag({{{10, 10}}, {{20, 10}}});
    f.Drag({{{10, 14}}, {{20, 14}}});
    CRoadNetwork& network = f.track.GetRoadNetwork();
    // The Patterns window renames the folder and tells the view.
    network.RenamePaintSet("Road", "Lane");
    // The undo keeps its own copy of the network, which RenamePaintSet on the live one doesn't
    // reach. Without this call the undo would bring back roads under the old name.
    f.tool.UpdateUndoNetworkAfterSetChange("", "Road", "Lane", {});
    ASSERT_TRUE(f.tool.CanUndo());
    f.tool.Undo();
    // The undo takes back only the second stroke. The first road comes from the saved network, so
    // its name shows whether the rename got there.
    EXPECT_LT(network.RoadAt(15, 14), 0);
    const int road = network.RoadAt(15, 10);
    ASSERT_GE(road, 0);
    EXPECT_EQ(network.GetRoad(road)->paintSetName, "Lane");
}

TEST(ClickNPaintContext, ReSolvingASetClearsTheUndo)
{
    IssueFixture f;
    f.Drag({{{10, 10}}, {{20, 10}}});
    ASSERT_TRUE(f.tool.CanUndo());
    // Solving the set's roads again drops the stroke's undo but leaves the roads painted.
    f.tool.ResolveRoadsOfSet("Road", true);
    EXPECT_FALSE(f.tool.CanUndo());
    EXPECT_GE(f.track.GetRoadNetwork().RoadAt(15, 10), 0);
}
