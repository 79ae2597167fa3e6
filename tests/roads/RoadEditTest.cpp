/*
 * Exercises the editing side of CRoadNetwork: painting and erasing cells, merging and splitting
 * roads, deleting stretches, finding areas to fill, and renaming or renumbering what placements
 * refer to. Small networks are drawn as text, where a letter stands for a road slot, then edited
 * and often compared as text again. Edits hand back side effects through lists: requests for cells
 * that lost their road, and the slots a split leaves. ExpectConsistent recomputes counts, boxes
 * and connectivity from the cells, so it catches bookkeeping that has drifted; the last test runs
 * it after each random step.
 */
#include "roads/RoadNetwork.h"
#include "roads/RoadTestMap.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

using roadtest::DrawRoads;
using roadtest::RoadsAsText;

namespace {

using Lines = std::vector<std::string>;
using Requests = std::vector<TileRequest>;

// The corner matters as much as the road number: after a split a placement goes to the part that
// holds its corner cell, and it is dropped if no road lies there.
PiecePlacement Placed(int road, int piece, int column, int row, std::string name = "piece")
{
    PiecePlacement p;
    p.road = road;
    p.pieceIndex = piece;
    p.cornerColumn = column;
    p.cornerRow = row;
    p.key.sideMask = 1;
    p.pieceName = std::move(name);
    return p;
}

// Serves as a snapshot: comparing with Equals afterwards shows whether a call left the network
// untouched.
CRoadNetwork Copy(const CRoadNetwork& network)
{
    CRoadNetwork copy;
    copy.CopyFrom(network);
    return copy;
}

// Paints like a stroke of one set with no cells kept apart.
int Paint(CRoadNetwork& network, int column, int row, std::string_view set = roadtest::kTestSetName,
          int* road = nullptr, int* removed = nullptr, Requests* requests = nullptr)
{
    // Requests go here when the caller has no list of its own. The split list is thrown away, so a
    // test that needs it calls PaintCell itself.
    Requests scratch;
    std::vector<int> split;
    return network.PaintCell(column, row, set, 0, {}, road, requests ? *requests : scratch, split, removed);
}

// Every used slot's count and box match its cells, its cells are one
// 4-connected piece, no cell names a free slot, and placements name used roads.
void ExpectConsistent(const CRoadNetwork& network, const std::string& where)
{
    const int n = network.GetGridSize();
    std::vector<int> counts(CRoadNetwork::kMaxRoads, 0);
    // Starts inside out, so the first cell sets all four sides: with n = 16, cell 5,6 turns {16,
    // 16, -1, -1} into {5, 6, 5, 6}.
    std::vector<std::array<int, 4>> boxes(CRoadNetwork::kMaxRoads, {n, n, -1, -1});
    for (int row = 0; row < n; ++row) {
        for (int column = 0; column < n; ++column) {
            const int road = network.RoadAt(column, row);
            if (road < 0)
                continue;
            ASSERT_TRUE(network.IsRoadInUse(road)) << where << " cell " << column << "," << row;
            const uint8_t flags = network.CellFlags()[static_cast<std::size_t>(row * n + column)];
            ASSERT_NE(flags & (kRoadCellPainted | kRoadCellAdded), 0) << where;
            ++counts[static_cast<std::size_t>(road)];
            auto& box = boxes[static_cast<std::size_t>(road)];
            box = {std::min(box[0], column), std::min(box[1], row), std::max(box[2], column),
                   std::max(box[3], row)};
        }
    }
    for (int slot = 0; slot < CRoadNetwork::kMaxRoads; ++slot) {
        const PaintedRoad& road = *network.GetRoad(slot);
        if (road.inUse == 0) {
            // A freed slot must equal a fresh one; a name, count or box left behind fails here.
            ASSERT_EQ(road, PaintedRoad{}) << where << " slot " << slot;
            continue;
        }
        const auto& box = boxes[static_cast<std::size_t>(slot)];
        // A count above zero that also matches the cells found guarantees at least one cell, which
        // stack[0] below depends on.
        ASSERT_GT(road.cellCount, 0) << where << " slot " << slot;
        ASSERT_EQ(road.cellCount, counts[static_cast<std::size_t>(slot)]) << where << " slot " << slot;
        ASSERT_EQ((std::array<int, 4>{road.minColumn, road.minRow, road.maxColumn, road.maxRow}), box)
            << where << " slot " << slot;
        // One 4-connected piece.
        std::vector<uint8_t> seen(static_cast<std::size_t>(n * n), 0);
        std::vector<std::pair<int, int>> stack;
        // Finds any one cell of the road to start a flood fill from; the stack test ends both
        // loops as soon as it has one.
        for (int row = box[1]; row <= box[3] && stack.empty(); ++row)
            for (int column = box[0]; column <= box[2] && stack.empty(); ++column)
                if (network.RoadAt(column, row) == slot)
                    stack.emplace_back(column, row);
        seen[static_cast<std::size_t>(stack[0].second * n + stack[0].first)] = 1;
        int reached = 0;
        while (!stack.empty()) {
            const auto [x, y] = stack.back();
            stack.pop_back();
            ++reached;
            for (const auto& [dx, dy] : {std::pair{0, -1}, {1, 0}, {0, 1}, {-1, 0}}) {
                // RoadAt is asked first, so seen is indexed only for cells of this road. That
                // relies on RoadAt not reporting the slot for coordinates beyond the grid.
                if (network.RoadAt(x + dx, y + dy) != slot ||
                    seen[static_cast<std::size_t>((y + dy) * n + x + dx)])
                    continue;
                // Marked when pushed, not when popped; otherwise a cell reached from two sides
                // could be pushed and counted twice.
                seen[static_cast<std::size_t>((y + dy) * n + x + dx)] = 1;
                stack.emplace_back(x + dx, y + dy);
            }
        }
        ASSERT_EQ(reached, road.cellCount) << where << " slot " << slot << " is not one piece";
    }
    for (const PiecePlacement& p : network.Placements())
        ASSERT_TRUE(network.IsRoadInUse(p.road)) << where;
}

TEST(PaintCell, StartsARoadInOpenGround)
{
    CRoadNetwork network;
    network.SetGridSize(16);
    int road = -1;
    Requests requests;
    std::vector<int> split;
    // Of the bits passed in, 0x1F together, the stored cell shows just the two step bits beside
    // Painted. The result 0 means painted, 2 a cell off the grid, and 3, seen in
    // WithEverySlotUsed, that no slot was left for a new road.
    EXPECT_EQ(network.PaintCell(5, 6, "Road", 0x0C | 0x13, {}, &road, requests, split), 0);
    EXPECT_EQ(road, 0);
    EXPECT_EQ(network.RoadAt(5, 6), 0);
    EXPECT_EQ(network.CellFlags()[6 * 16 + 5], kRoadCellPainted | kRoadCellRowStep | kRoadCellColumnStep);
    const PaintedRoad& slot = *network.GetRoad(0);
    EXPECT_EQ(slot.paintSetName, "Road");
    EXPECT_EQ(slot.cellCount, 1);
    EXPECT_EQ((std::array{slot.minColumn, slot.minRow, slot.maxColumn, slot.maxRow}),
              (std::array{5, 6, 5, 6}));
    EXPECT_TRUE(requests.empty());

    // Painting it again keeps the solver's bits and takes the new stroke bits.
    network.CellFlags()[6 * 16 + 5] |= kRoadCellAdded | kRoadCellHasPiece;
    // This stroke brings the column step alone, so the row step of the first stroke goes. The cell
    // already belongs to the road, so its count must not grow.
    EXPECT_EQ(network.PaintCell(5, 6, "Road", 0x04, {}, &road, requests, split), 0);
    EXPECT_EQ(network.CellFlags()[6 * 16 + 5],
              kRoadCellPainted | kRoadCellColumnStep | kRoadCellAdded | kRoadCellHasPiece);
    EXPECT_EQ(slot.cellCount, 1);

    // 16 is one past the last row and column of a 16 x 16 grid.
    for (const auto& [column, row] : {std::pair{-1, 0}, {0, 16}, {16, 3}})
        EXPECT_EQ(network.PaintCell(column, row, "Road", 0, {}, &road, requests, split), 2);
    // Without a grid size there is no cell at all, so even 0,0 is refused.
    CRoadNetwork empty;
    EXPECT_EQ(empty.PaintCell(0, 0, "Road", 0, {}, &road, requests, split), 2);
}

TEST(PaintCell, MergesSameSetRoadsIntoTheLowestSlot)
{
    CRoadNetwork network;
    // A letter gives the slot, counted from A = 0: D is 3 and H is 7.
    DrawRoads(network, {"DDD.HHH"});
    network.AppendPlacement(Placed(7, 1, 4, 0));
    network.AppendPlacement(Placed(3, 2, 0, 0));
    int road = -1;
    // The gap at column 3 touches both roads, so slot 7 is emptied into 3. That gives 3 + 3 + 1 =
    // 7 cells, and the placement on 7 has to be renumbered with them.
    EXPECT_EQ(Paint(network, 3, 0, "Road", &road), 0);
    EXPECT_EQ(road, 3);
    EXPECT_EQ(RoadsAsText(network, 0, 0, 7, 1), (Lines{"DDDDDDD"}));
    EXPECT_FALSE(network.IsRoadInUse(7));
    EXPECT_EQ(network.GetRoad(3)->cellCount, 7);
    EXPECT_EQ(network.GetRoad(3)->maxColumn, 6);
    EXPECT_EQ(network.Placements()[0].road, 3);
    EXPECT_EQ(network.Placements()[1].road, 3);
    ExpectConsistent(network, "merge");

    // Three roads around one cell: the lowest of them keeps the road.
    CRoadNetwork three;
    // Slots 9, 5 and 2 lie around the centre cell.
    DrawRoads(three, {".J.", "F.C", "..."});
    EXPECT_EQ(Paint(three, 1, 1, "Road", &road), 0);
    EXPECT_EQ(road, 2);
    EXPECT_EQ(RoadsAsText(three, 0, 0, 3, 2), (Lines{".C.", "CCC"}));
    ExpectConsistent(three, "three");

    // Free or unknown slots in the list are passed over.
    const int list[] = {1, 2, -4, 1500};
    // Slot 1 is free, and -4 and 1500 name no slot, which leaves 2 alone. The cell 1,2 stretches
    // its box to row 2 although it is not road, so the box runs ahead of the cells until that cell
    // is painted.
    EXPECT_EQ(three.MergeRoads(list, 1, 2), 2);
    EXPECT_EQ(three.GetRoad(2)->maxRow, 2);
    // Just -4 and 1500 remain after subspan(2); with no used slot in the list there is nothing to
    // merge into.
    EXPECT_EQ(three.MergeRoads(std::span<const int>(list).subspan(2), 0, 0), -1);
    EXPECT_EQ(three.MergeRoads({}, 0, 0), -1);
}

// Touching is not enough to merge: the set name must match as well. The new road takes the lowest
// free slot, 1.
TEST(PaintCell, NeverJoinsARoadOfAnotherSet)
{
    CRoadNetwork network;
    DrawRoads(network, {"A.."}, 0, 0, "Other");
    int road = -1;
    EXPECT_EQ(Paint(network, 1, 0, "Road", &road), 0);
    EXPECT_EQ(road, 1);
    EXPECT_EQ(RoadsAsText(network, 0, 0, 3, 1), (Lines{"AB."}));
}

TEST(PaintCell, OverAnotherSetsRoadTakesTheCellOutOfIt)
{
    CRoadNetwork network;
    DrawRoads(network, {"AAAAA"}, 0, 0, "Other");
    Requests requests;
    int road = -1;
    EXPECT_EQ(Paint(network, 2, 0, "Road", &road, nullptr, &requests), 0);
    // The new road takes its slot before the old road splits.
    EXPECT_EQ(road, 1);
    // Taking column 2 out leaves two parts of two cells each. The first found keeps slot 0, and
    // the other takes 2 because the new road already holds 1.
    EXPECT_EQ(RoadsAsText(network, 0, 0, 5, 1), (Lines{"AABCC"}));
    EXPECT_EQ(network.GetRoad(2)->paintSetName, "Other");
    // The cell that left the old road is reported; cells that merely changed slot are not.
    EXPECT_EQ(requests, (Requests{{2, 0, 0}}));
    ExpectConsistent(network, "over");
}

TEST(PaintCell, KeptApartCellsAreNotJoined)
{
    CRoadNetwork network;
    DrawRoads(network, {"A.B"});
    // One byte per cell of the 32 x 32 grid, row by row, so in row 0 the index is the column.
    std::vector<uint8_t> mask(32 * 32, 0);
    // Column 2 is the neighbour that must not be joined. Column 1 is the cell about to be painted,
    // and painting clears its own mark.
    mask[2] = 1;
    mask[1] = 1;
    Requests requests;
    std::vector<int> split;
    int road = -1;
    EXPECT_EQ(network.PaintCell(1, 0, "Road", 0, mask, &road, requests, split), 0);
    EXPECT_EQ(road, 0);
    EXPECT_EQ(mask[1], 0);
    EXPECT_EQ(mask[2], 1);
    EXPECT_EQ(RoadsAsText(network, 0, 0, 3, 1), (Lines{"AAB"}));

    // A masked cell of the same set's road is taken out of it into a new road.
    mask[0] = 1;
    EXPECT_EQ(network.PaintCell(0, 0, "Road", 0, mask, &road, requests, split), 0);
    // Column 1 lost its mark above and belongs to the same set, yet 0,0 does not rejoin it: a mark
    // on the painted cell itself is enough to keep it apart.
    EXPECT_NE(road, 0);
    EXPECT_NE(network.RoadAt(0, 0), network.RoadAt(1, 0));
    ExpectConsistent(network, "masked");
}

TEST(EraseCell, MiddleOfAThreeCellRoadLeavesTwoRoads)
{
    CRoadNetwork network;
    DrawRoads(network, {"CCC"}, 4, 4);
    network.AppendPlacement(Placed(2, 0, 4, 4));
    network.AppendPlacement(Placed(2, 1, 6, 4));
    Requests requests;
    std::vector<int> split;
    network.EraseCell(5, 4, requests, split);
    EXPECT_EQ(requests, (Requests{{5, 4, 0}}));
    EXPECT_EQ(RoadsAsText(network, 4, 4, 3, 1), (Lines{"C.A"}));
    // Both parts have one cell. On a tie the first found keeps slot 2, and the other takes the
    // lowest free slot, 0.
    EXPECT_EQ(split, (std::vector<int>{2, 0}));
    EXPECT_EQ(network.Placements()[0].road, 2);
    // This placement's corner, 6,4, lies in the part that moved to slot 0.
    EXPECT_EQ(network.Placements()[1].road, 0);
    ExpectConsistent(network, "erase");

    // Erasing a road's last cell frees its slot and drops the placement that stood on it.
    network.EraseCell(6, 4, requests, split);
    EXPECT_FALSE(network.IsRoadInUse(0));
    EXPECT_EQ(network.GetPlacementCount(), 1);
    network.EraseCell(6, 4, requests, split); // no road there: nothing
    // The list grows across calls: one request for each of the two erased cells and none for the
    // empty one.
    EXPECT_EQ(requests.size(), 2u);
}

// Fills every slot with a one-cell road on a 64 x 64 map, every other cell.
void FillAllSlots(CRoadNetwork& network, int keepFree = 0)
{
    // The grid is wider than the filled area, so cells from 64 on, such as 70,70, stay clear of
    // the filler roads.
    network.SetGridSize(80);
    int painted = 0;
    // Steps of 2 keep the fillers from touching; neighbours of one set would merge and share a
    // slot. The area holds at most 32 * 32 = 1024 such roads.
    for (int row = 0; row < 64 && painted < CRoadNetwork::kMaxRoads - keepFree; row += 2)
        for (int column = 0; column < 64 && painted < CRoadNetwork::kMaxRoads - keepFree;
             column += 2, ++painted)
            ASSERT_EQ(Paint(network, column, row, "Filler"), 0);
}

TEST(PaintCell, WithEverySlotUsed)
{
    CRoadNetwork network;
    FillAllSlots(network);
    const CRoadNetwork full = Copy(network);

    // An isolated cell needs a new road: refused, nothing changes.
    EXPECT_EQ(Paint(network, 70, 70, "Road"), 3);
    // 1,1 has fillers at its diagonals only, and of another set, so it needs a slot of its own
    // too.
    EXPECT_EQ(Paint(network, 1, 1, "Road"), 3);
    EXPECT_TRUE(network.Equals(full));

    // A one-cell road of another set gives up its slot.
    int road = -1;
    const int slot = network.RoadAt(10, 10);
    // The old road consists of this cell alone, so taking it over frees the very slot the new road
    // needs.
    EXPECT_EQ(Paint(network, 10, 10, "Road", &road), 0);
    EXPECT_EQ(road, slot);
    EXPECT_EQ(network.GetRoad(slot)->paintSetName, "Road");
    EXPECT_EQ(network.GetRoad(slot)->cellCount, 1);

    // Beside a road of the same set it joins that road.
    EXPECT_EQ(Paint(network, 1, 0, "Filler", &road), 0);
    // 1,0 sits between the fillers at 0,0 and 2,0 and merges them: 1 + 1 + 1 = 3 cells in slot 0.
    EXPECT_EQ(road, 0);
    EXPECT_EQ(network.GetRoad(0)->cellCount, 3);
    ExpectConsistent(network, "full");
}

TEST(PaintCell, PartLeftWithoutASlotIsRemovedAndCounted)
{
    // A three-cell road of another set with a same-set road below its middle.
    CRoadNetwork network;
    FillAllSlots(network, 2);
    for (const int column : {40, 41, 42})
        ASSERT_EQ(Paint(network, column, 70, "Other"), 0);
    // Of the two slots kept free, the three Other cells share one and this road takes the second.
    ASSERT_EQ(Paint(network, 41, 71, "Road"), 0);
    for (int slot = 0; slot < CRoadNetwork::kMaxRoads; ++slot)
        ASSERT_TRUE(network.IsRoadInUse(slot));
    const int other = network.RoadAt(40, 70);

    Requests requests;
    int removed = 0;
    int road = -1;
    // The middle cell joins the road below and needs no slot, but Other falls into two single
    // cells. The left one keeps the slot; the right one finds none free and is removed. The paint
    // still returns 0, so a caller learns of the loss from removed and from the second request.
    EXPECT_EQ(Paint(network, 41, 70, "Road", &road, &removed, &requests), 0);
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(road, network.RoadAt(41, 71));
    EXPECT_EQ(network.RoadAt(40, 70), other);
    EXPECT_EQ(network.RoadAt(42, 70), -1);
    EXPECT_EQ(requests, (Requests{{41, 70, 0}, {42, 70, 0}}));
    ExpectConsistent(network, "no slot");

    // An isolated paint takes the last free slot before the old road splits.
    CRoadNetwork last;
    FillAllSlots(last, 2);
    for (const int column : {40, 41, 42})
        ASSERT_EQ(Paint(last, column, 70, "Other"), 0);
    removed = 0;
    requests.clear();
    // One slot is free here and no Road cell is near. The new road takes that slot, which again
    // leaves the right-hand part without one.
    EXPECT_EQ(Paint(last, 41, 70, "Road", &road, &removed, &requests), 0);
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(last.RoadAt(41, 70), road);
    EXPECT_EQ(last.GetRoad(road)->paintSetName, "Road");
    EXPECT_EQ(requests, (Requests{{41, 70, 0}, {42, 70, 0}}));
    ExpectConsistent(last, "last slot");
}

TEST(SplitRoad, PartsTakeFreeSlotsAndPlacementsFollowTheirCorners)
{
    CRoadNetwork network;
    // A slot can be drawn in separate pieces: here slot 4 starts out with three of them, of 2, 3
    // and 2 cells.
    DrawRoads(network, {"E.E", "E.E", "..E", "EE."}, 2, 2);
    network.AppendPlacement(Placed(4, 0, 2, 2)); // first part
    network.AppendPlacement(Placed(4, 1, 4, 4)); // the largest part
    network.AppendPlacement(Placed(4, 2, 3, 3)); // corner on no road
    network.AppendPlacement(Placed(4, 3, 3, 5)); // last part
    Requests requests;
    // The stale 99 shows that the list is cleared even when nothing is split.
    std::vector<int> parts{99};

    // onlyWhenSplit on a road in one piece changes nothing.
    CRoadNetwork single;
    DrawRoads(single, {"AA"});
    // The box is widened by hand as a marker: it stays at 5 if SplitRoad leaves the road alone and
    // returns to 1 if the box is worked out again.
    single.GetRoad(0)->maxColumn = 5;
    const CRoadNetwork before = Copy(single);
    EXPECT_EQ(single.SplitRoad(0, requests, &parts, true), 1);
    EXPECT_TRUE(single.Equals(before));
    EXPECT_TRUE(parts.empty());
    // Without it the box is made tight.
    EXPECT_EQ(single.SplitRoad(0, requests, &parts, false), 1);
    EXPECT_EQ(single.GetRoad(0)->maxColumn, 1);
    EXPECT_EQ(parts, (std::vector<int>{0}));

    // Parts found column by column from the left: {(2,2),(2,3)}, {(2,5),(3,5)}, {(4,2),(4,3),(4,4)}.
    EXPECT_EQ(network.SplitRoad(4, requests, &parts, false), 3);
    // The largest part, three cells in column 4, keeps slot 4 and is listed first. The others take
    // the free slots 0 and 1 in the order they were found.
    EXPECT_EQ(parts, (std::vector<int>{4, 0, 1}));
    EXPECT_EQ(RoadsAsText(network, 2, 2, 3, 4), (Lines{"A.E", "A.E", "..E", "BB."}));
    // The placement at 3,3 has no road under its corner and goes; the remaining three keep their
    // order.
    EXPECT_EQ(network.GetPlacementCount(), 3);
    EXPECT_EQ(network.Placements()[0].road, 0);
    EXPECT_EQ(network.Placements()[1].road, 4);
    EXPECT_EQ(network.Placements()[2].road, 1);
    // Cells changed slot but none lost its road, so nothing is requested.
    EXPECT_TRUE(requests.empty());
    ExpectConsistent(network, "split");
}

TEST(DeleteStretch, TJunctionArm)
{
    // A T whose junction holds one cell beside the stem.
    CRoadNetwork network;
    // Drawn from 1,1: the bar fills rows 1 and 2, the stem columns 5 and 6, and 4,3 is the extra
    // cell beside the stem.
    DrawRoads(network, {"AAAAAAAAA", "AAAAAAAAA", "...AAA...", "....AA...", "....AA...", "....AA..."}, 1, 1);
    network.AppendPlacement(Placed(0, 0, 4, 1)); // the T, its corner in the junction's lost column
    network.AppendPlacement(Placed(0, 1, 5, 4)); // on the stem
    const CRoadNetwork before = Copy(network);
    Requests requests;
    std::vector<int> split;

    // On the junction itself nothing happens.
    EXPECT_EQ(network.DeleteStretch(5, 2, requests, split), 0);
    EXPECT_TRUE(network.Equals(before));
    // A cell without a road gives 0 as well, so the result alone does not tell it from a junction.
    EXPECT_EQ(network.DeleteStretch(0, 0, requests, split), 0);

    // The left arm takes columns 1 to 4 of both bar rows, 8 cells, and the extra cell at 4,3 makes
    // 9. Columns 5 and 6 stay, since the stem and the right arm still meet there.
    EXPECT_EQ(network.DeleteStretch(2, 2, requests, split), 9);
    EXPECT_EQ(RoadsAsText(network, 1, 1, 9, 6),
              (Lines{"....AAAAA", "....AAAAA", "....AA...", "....AA...", "....AA...", "....AA..."}));
    EXPECT_EQ(requests.size(), 9u);
    EXPECT_EQ(network.GetPlacementCount(), 1);
    // The T went because its corner cell 4,1 was deleted; the stem's placement moved down to index
    // 0.
    EXPECT_EQ(network.Placements()[0].pieceIndex, 1);
    ExpectConsistent(network, "delete arm");
}

TEST(DeleteStretch, JunctionCellsTheUserDidNotPaintGo)
{
    CRoadNetwork network;
    // Lower-case letters are cells that were added rather than painted.
    DrawRoads(network, {"AAAAAAAAA", "AAAAaaAAA", "....AA...", "....AA...", "....AA..."}, 0, 0);
    Requests requests;
    std::vector<int> split;
    // Taking the stem away keeps the bar across the junction, but not its added cells.
    EXPECT_EQ(network.DeleteStretch(4, 4, requests, split), 8);
    // Six stem cells and the two added ones give 8. Row 0 still connects both ends of the bar, so
    // one road remains and split holds one slot.
    EXPECT_EQ(RoadsAsText(network, 0, 0, 9, 3), (Lines{"AAAAAAAAA", "AAAA..AAA", "........."}));
    EXPECT_EQ(split.size(), 1u);
    ExpectConsistent(network, "unpainted");
}

TEST(DeleteStretch, RoadWithoutJunctionGoesWhole)
{
    CRoadNetwork network;
    DrawRoads(network, {"AA......", "AA......", "AA......", "AAAAAAAA", "AAAAAAAA"});
    network.AppendPlacement(Placed(0, 0, 0, 3));
    Requests requests;
    std::vector<int> split;
    // A bend is not a junction, so the stretch runs on round the corner: 3 * 2 cells upright and 2
    // * 8 along the bottom make 22.
    EXPECT_EQ(network.DeleteStretch(7, 4, requests, split), 22);
    EXPECT_FALSE(network.HasUsedRoad());
    EXPECT_EQ(network.GetPlacementCount(), 0);
    EXPECT_EQ(requests.size(), 22u);
}

TEST(FindFillArea, InsideARingOnly)
{
    CRoadNetwork network;
    DrawRoads(network, {"AAAAA", "A...A", "A..AA", "AAAA."}, 2, 2);
    std::vector<int32_t> cells{1};
    // 0 means an enclosed area was found, 1 that the cell is off the map or its open ground
    // reaches the edge, and 2 that the cell itself is road. The entry put in beforehand must not
    // survive.
    EXPECT_EQ(network.FindFillArea(3, 3, cells), 0);
    const int n = 32;
    // Cells come back as row * n + column in rising order; the first is 3 * 32 + 3 = 99.
    EXPECT_EQ(cells, (std::vector<int32_t>{3 * n + 3, 3 * n + 4, 3 * n + 5, 4 * n + 3, 4 * n + 4}));
    EXPECT_EQ(network.FindFillArea(0, 0, cells), 1);
    EXPECT_TRUE(cells.empty());
    // 6,5 is the gap in the drawing's lower right corner, which lies outside the ring.
    EXPECT_EQ(network.FindFillArea(6, 5, cells), 1);
    EXPECT_EQ(network.FindFillArea(2, 2, cells), 2);
    EXPECT_EQ(network.FindFillArea(-1, 2, cells), 1);
    EXPECT_EQ(network.FindFillArea(32, 2, cells), 1);

    // A ring touching the map's edge is not enclosed there.
    CRoadNetwork edge;
    DrawRoads(edge, {"...", ".A.", "..."}, 0, 0);
    EXPECT_EQ(edge.FindFillArea(0, 0, cells), 1);
}

TEST(RoadNames, RenameCutsAt39Characters)
{
    CRoadNetwork network;
    DrawRoads(network, {"A.B.C"}, 0, 0, "Old");
    network.GetRoad(2)->paintSetName = "Other";
    const std::string longName(45, 'x');
    // The result counts renamed roads: slots 0 and 1, since 2 was given another set. Of the 45
    // characters, 39 are stored.
    EXPECT_EQ(network.RenamePaintSet("Old", longName), 2);
    EXPECT_EQ(network.GetRoad(0)->paintSetName, std::string(39, 'x'));
    EXPECT_EQ(network.GetRoad(2)->paintSetName, "Other");
    // Names compare on their first 39 characters.
    EXPECT_EQ(network.RenamePaintSet(std::string(39, 'x') + "yz", "New"), 2);
    // The name searched for was cut as well, so its 41 characters matched the stored 39.
    EXPECT_EQ(network.GetRoad(1)->paintSetName, "New");
    EXPECT_EQ(network.RenamePaintSet("", "New"), 0);
    EXPECT_EQ(network.RenamePaintSet("New", ""), 0);
    EXPECT_EQ(network.GetRoad(1)->paintSetName, "New");
}

// The fixture starts with piece indices 0, -2, 3, -3, 5, 2 on slots 0, 0, 1, 1, 2, 0. An assembled
// T is -2 and an unresolved piece -3. Slot 2 belongs to another set, so its 5 must survive each
// edit of Road.
class PieceNames : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DrawRoads(network, {"A.B.C"});
        network.GetRoad(2)->paintSetName = "Other";
        network.AppendPlacement(Placed(0, 0, 0, 0, "Turn"));
        network.AppendPlacement(Placed(0, kPieceAssembledT, 0, 0, ""));
        network.AppendPlacement(Placed(1, 3, 2, 0, "Gone"));
        network.AppendPlacement(Placed(1, kPieceUnresolved, 2, 0, "End"));
        network.AppendPlacement(Placed(2, 5, 4, 0, "Turn"));
        network.AppendPlacement(Placed(0, 2, 0, 0, "T"));
    }
    std::vector<int> Indices() const
    {
        std::vector<int> result;
        for (const PiecePlacement& p : network.Placements())
            result.push_back(p.pieceIndex);
        return result;
    }

    CRoadNetwork network;
    // The set "Road" now holds End, T, Turn in that order.
    PieceIndexLookup lookup = [](std::string_view set, std::string_view piece) {
        if (set != "Road")
            return -1;
        const std::string_view names[] = {"End", "T", "Turn"};
        for (int i = 0; i < 3; ++i)
            if (names[i] == piece)
                return i;
        // An unknown set or piece gives -1, which ResolvePieceNames records as kPieceUnresolved.
        return -1;
    };
};

TEST_F(PieceNames, ResolveByNameLeavesAssembledTAndMarksUnknownNames)
{
    // Four indices change: Turn 0 to 2, Gone 3 to -3, End -3 to 0 and T 2 to 1. The result counts
    // changes, not matches, so the second run gives 0.
    EXPECT_EQ(network.ResolvePieceNames("Road", lookup), 4);
    EXPECT_EQ(Indices(), (std::vector<int>{2, kPieceAssembledT, kPieceUnresolved, 0, 5, 1}));
    EXPECT_EQ(network.ResolvePieceNames("Road", lookup), 0);
    // Without a lookup no name can be found, so the three resolved placements become -3. Gone is
    // -3 already and is not counted.
    EXPECT_EQ(network.ResolvePieceNames("Road", nullptr), 3);
    EXPECT_EQ(Indices(), (std::vector<int>{-3, -2, -3, -3, 5, -3}));
}

TEST_F(PieceNames, ResolveUnresolvedTouchesOnlyUnresolved)
{
    network.Placements()[0].pieceIndex = kPieceUnresolved;
    // T at 2 and Gone at 3 no longer fit the lookup's order but stay, since only -3 is looked up
    // again. Turn becomes 2 and End 0.
    EXPECT_EQ(network.ResolveUnresolvedPieces("Road", lookup), 2);
    EXPECT_EQ(Indices(), (std::vector<int>{2, kPieceAssembledT, 3, 0, 5, 2}));
    // Unlike ResolvePieceNames, a null lookup leaves resolved indices alone here.
    EXPECT_EQ(network.ResolveUnresolvedPieces("Road", nullptr), 0);
    EXPECT_EQ(network.ResolveUnresolvedPieces("", lookup), 0);
}

TEST_F(PieceNames, RemapRenumbersAndDropsRemovedPieces)
{
    network.Placements()[2].pieceIndex = 1;
    // Indexed by the old piece number and holding the new one, with -1 for a piece that is gone.
    // The 3 below counts two renumbered placements and one dropped.
    const int table[] = {1, -1, 0};
    EXPECT_EQ(network.RemapPieceIndices("Road", table), 3);
    // Piece 0 became 1, piece 2 became 0, piece 1's placement went; -2, -3
    // and other sets stay.
    EXPECT_EQ(Indices(), (std::vector<int>{1, kPieceAssembledT, kPieceUnresolved, 5, 0}));
    EXPECT_EQ(network.Placements()[3].road, 2);
    EXPECT_EQ(network.RemapPieceIndices("Road", {}), 0);
    EXPECT_EQ(network.RemapPieceIndices("", table), 0);
}

TEST_F(PieceNames, DropPlacementMovesTheRestDown)
{
    const PiecePlacement third = network.Placements()[2];
    network.DropPlacement(1);
    EXPECT_EQ(network.GetPlacementCount(), 5);
    EXPECT_EQ(network.Placements()[1], third);
    // 5 is one past the end now that a placement has gone; indices out of range are ignored.
    network.DropPlacement(5);
    network.DropPlacement(-1);
    EXPECT_EQ(network.GetPlacementCount(), 5);
}

// Random paints, erases, stretch deletions and fills with three sets keep the
// network's invariants after every step.
TEST(RoadEditing, RandomEditsKeepTheNetworkConsistent)
{
    const std::string sets[] = {"Gravel", "Tarmac", "Mud"};
    // How often the interesting paths ran, so the test cannot pass idle.
    int stretchCells = 0;
    int filledCells = 0;
    int splits = 0;
    for (unsigned seed = 1; seed <= 30; ++seed) {
        // Seeded from the loop counter, so the seed and step in a failure message lead back to the
        // same run.
        std::mt19937 random(seed);
        const auto pick = [&](int count) {
            return static_cast<int>(random() % static_cast<unsigned>(count));
        };
        CRoadNetwork network;
        const int n = 20;
        network.SetGridSize(n);
        std::vector<uint8_t> mask(static_cast<std::size_t>(n * n), 0);
        Requests requests;
        std::vector<int> split;
        int removed = 0;
        int column = pick(n);
        int row = pick(n);
        for (int step = 0; step < 250; ++step) {
            const std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step);
            // Out of 20 values, 12 paint, 4 erase, 2 delete a stretch, 1 draws and fills a ring,
            // and 1 adds a placement.
            const int action = pick(20);
            // Mostly strokes: wander from the last cell.
            column = std::clamp(column + pick(3) - 1, 0, n - 1);
            // pick(3) - 1 gives -1, 0 or 1, so a stroke moves by at most one cell each way and the
            // clamp holds it on the grid.
            row = std::clamp(row + pick(3) - 1, 0, n - 1);
            if (pick(8) == 0) {
                column = pick(n);
                row = pick(n);
            }
            if (action < 12) {
                // Marks carry over between steps, so later paints meet cells kept apart earlier.
                if (pick(6) == 0)
                    mask[static_cast<std::size_t>(pick(n * n))] = 1;
                int road = -1;
                ASSERT_EQ(network.PaintCell(column, row, sets[pick(3)], pick(16), mask, &road, requests,
                                            split, &removed),
                          0)
                    << where;
                // The slot handed back has to be the final one, after any merging and splitting.
                ASSERT_EQ(network.RoadAt(column, row), road) << where;
            } else if (action < 16) {
                network.EraseCell(column, row, requests, split, &removed);
                ASSERT_EQ(network.RoadAt(column, row), -1) << where;
            } else if (action < 18) {
                stretchCells += network.DeleteStretch(column, row, requests, split, &removed);
            } else if (action < 19) {
                // A ring of road around the cell, then a fill of its inside.
                const int x0 = std::max(column - 1 - pick(3), 1);
                // Limits of 1 and n - 2 keep the ring off the map's edge. A cell on the edge
                // itself then lies outside the ring, so the fill below runs only if FindFillArea
                // reports an enclosed area.
                const int y0 = std::max(row - 1 - pick(3), 1);
                const int x1 = std::min(column + 1 + pick(3), n - 2);
                const int y1 = std::min(row + 1 + pick(3), n - 2);
                const std::string& ring = sets[pick(3)];
                for (int x = x0; x <= x1; ++x) {
                    for (int y = y0; y <= y1; ++y) {
                        if (x == x0 || x == x1 || y == y0 || y == y1) {
                            ASSERT_EQ(network.PaintCell(x, y, ring, 0, {}, nullptr, requests, split), 0);
                        }
                    }
                }
                std::vector<int32_t> area;
                if (network.FindFillArea(column, row, area) == 0) {
                    const std::string& set = sets[pick(3)];
                    filledCells += static_cast<int>(area.size());
                    // c % n and c / n undo row * n + column: with n = 20, 63 is column 3, row 3.
                    for (const int32_t c : area)
                        ASSERT_EQ(network.PaintCell(c % n, c / n, set, 0, {}, nullptr, requests, split), 0);
                }
            } else {
                const int road = network.RoadAt(column, row);
                if (road >= 0)
                    network.AppendPlacement(Placed(road, pick(4), column, row));
            }
            ExpectConsistent(network, where);
            // An ASSERT inside ExpectConsistent ends only that function; without this check the
            // loop would go on editing a broken network.
            if (::testing::Test::HasFatalFailure())
                return;
        }
        // With 400 cells the test expects the slots not to run out, so no part may be lost for
        // want of one.
        EXPECT_EQ(removed, 0);
        for (const int road : split)
            ASSERT_TRUE(road >= 0 && road < CRoadNetwork::kMaxRoads);
        splits += static_cast<int>(split.size());
    }
    EXPECT_GT(stretchCells, 100);
    EXPECT_GT(filledCells, 10);
    EXPECT_GT(splits, 100);
}

} // namespace
