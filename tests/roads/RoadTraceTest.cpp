/*
 * Checks how a road is cut into straight or diagonal stretches and the nodes that join them. Most
 * tests draw a small map, trace one road and compare the result as text. A randomized test instead
 * checks rules that hold for whatever shape comes out: full coverage without overlap, sorted lists
 * and matching arm widths. The last two tests call the arm list of a node and the row matching for
 * diagonals directly, without a network.
 */
#include "roads/RoadTrace.h"

#include "roads/RoadNetwork.h"
#include "roads/RoadTestMap.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <tuple>
#include <vector>

using roadtest::DescribeTrace;
using roadtest::DrawRoads;
using roadtest::DrawStrokeBits;

namespace {

using Lines = std::vector<std::string>;

// Starts from a fresh RoadTrace on every call, so nothing from an earlier trace can reach the
// compared text. Slot 0, the default, is the road drawn with the letter A.
Lines TraceOf(const CRoadNetwork& network, int road = 0, std::span<const TraceRect> keep = {})
{
    RoadTrace trace;
    trace.Trace(network, road, keep);
    return DescribeTrace(trace);
}

// One drawing and the lines DescribeTrace should give for it. Copying a case copies only the view
// held by the initializer_list, not its rows, so the table of cases needs static storage to
// outlive the running tests.
struct ShapeCase
{
    const char* name;
    std::initializer_list<std::string_view> map;
    Lines expected;
};

class TraceShapes : public ::testing::TestWithParam<ShapeCase>
{
};

TEST_P(TraceShapes, CutsTheRoadIntoStretchesAndNodes)
{
    CRoadNetwork network;
    // The column and row offsets differ, so a trace that mixed up the two axes would not match the
    // expected numbers.
    DrawRoads(network, GetParam().map, 3, 2);
    // Snapshot taken before tracing, to show below that a trace leaves the network as it was.
    const CRoadNetwork before = [&] {
        CRoadNetwork copy;
        copy.CopyFrom(network);
        return copy;
    }();
    EXPECT_EQ(TraceOf(network), GetParam().expected);
    EXPECT_TRUE(network.Equals(before));
}

// Every map is drawn with its top-left character at column 3, row 2.
const ShapeCase kShapes[] = {
    {"Bar", {"AAA", "AAA", "AAA", "AAA", "AAA", "AAA", "AAA", "AAA", "AAA", "AAA"}, {"NS c3..5 r2..11 w3"}},
    {"Bend",
     {"AA......", "AA......", "AA......", "AA......", "AAAAAAAA", "AAAAAAAA"},
     {"NS c3..4 r2..5 w2", "EW c5..10 r6..7 w2", "node c3..4 r6..7 cells 4 arms 0@3w2:S0 1@6w2:S1"}},
    {"T",
     {"AAAAAAAAA", "AAAAAAAAA", "....AA...", "....AA...", "....AA..."},
     {"EW c3..6 r2..3 w2", "EW c9..11 r2..3 w2", "NS c7..8 r4..6 w2",
      "node c7..8 r2..3 cells 4 arms 1@2w2:S1 2@7w2:S2 3@2w2:S0"}},
    {"Crossing",
     {"....AA....", "....AA....", "....AA....", "AAAAAAAAAA", "AAAAAAAAAA", "....AA....", "....AA....",
      "....AA...."},
     {"NS c7..8 r2..4 w2", "EW c3..6 r5..6 w2", "EW c9..12 r5..6 w2", "NS c7..8 r7..9 w2",
      "node c7..8 r5..6 cells 4 arms 0@7w2:S0 1@5w2:S2 2@7w2:S3 3@5w2:S1"}},
    {"DiagonalOfExactSpans",
     {"AAA......", ".AAA.....", "..AAA....", "...AAA...", "....AAA.."},
     {"FALL c3..9 r2..6 w3 rows 3/3:3 4/4:3 5/5:3 6/6:3 7/7:3"}},
    {"RisingDiagonal",
     {"...AA", "..AA.", ".AA..", "AA..."},
     {"RISE c3..7 r2..5 w2 rows 6/6:2 5/5:2 4/4:2 3/3:2"}},
    // A painted staircase widened by the solver: the road is as wide as the runs.
    {"DiagonalOfPaintedStaircase",
     {"AAaa.....", ".AAaa....", "..AAaa..."},
     {"FALL c3..8 r2..4 w4 rows 3/3:4 4/4:4 5/5:4"}},
    {"TwoRowStaircaseStaysANode", {"AA..", ".AA."}, {"node c3..5 r2..3 cells 4 arms"}},
    // The straight gives up the cross-section next to the diagonal.
    {"StraightIntoDiagonal",
     {"AAA.....", "AAA.....", "AAA.....", "AAA.....", ".AAA....", "..AAA...", "...AAA.."},
     {"NS c3..5 r2..4 w3", "FALL c4..8 r6..8 w3 rows 4/4:3 5/5:3 6/6:3",
      "node c3..5 r5..5 cells 3 arms 0@3w3:S0 2@4w3:S1"}},
    // The diagonal's first row is where the painted line turns: it gives that row up.
    {"DiagonalGivesUpItsFirstRow",
     {"..A.....", "..A.....", "..A.....", "..Aa....", "...Aa...", "....Aa..", ".....Aa."},
     {"NS c5..5 r2..4 w1", "FALL c6..9 r6..8 w2 rows 6/6:2 7/7:2 8/8:2",
      "node c5..6 r5..5 cells 2 arms 0@5w1:S0 2@6w2:S1"}},
    // Ten stems below one bar: the first eight found stay.
    {"NodeKeepsEightArms",
     {"AAAAAAAAAAAAAAAAAAA", "A.A.A.A.A.A.A.A.A.A", "A.A.A.A.A.A.A.A.A.A", "A.A.A.A.A.A.A.A.A.A"},
     {"NS c3..3 r3..5 w1", "NS c5..5 r3..5 w1", "NS c7..7 r3..5 w1", "NS c9..9 r3..5 w1",
      "NS c11..11 r3..5 w1", "NS c13..13 r3..5 w1", "NS c15..15 r3..5 w1", "NS c17..17 r3..5 w1",
      "NS c19..19 r3..5 w1", "NS c21..21 r3..5 w1",
      "node c3..21 r2..2 cells 19 arms 2@3w1:S0 2@5w1:S1 2@7w1:S2 2@9w1:S3 2@11w1:S4 2@13w1:S5 2@15w1:S6 "
      "2@17w1:S7"}},
};

// The case name becomes part of the test name, so gtest needs it to be unique and made of letters
// and digits, without spaces.
INSTANTIATE_TEST_SUITE_P(Roads, TraceShapes, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.name); });

// A square has no longer side to give its direction, so the step bits decide. Without any bits it
// comes out as NS.
TEST(RoadTrace, LoneSquareBecomesAStraightAlongItsStroke)
{
    CRoadNetwork network;
    DrawRoads(network, {"AAAA", "AAAA", "AAAA", "AAAA"}, 2, 2);
    EXPECT_EQ(TraceOf(network), (Lines{"NS c2..5 r2..5 w4"}));

    // Mostly reached by steps along the row; cells with both bits count for neither.
    DrawStrokeBits(network, {"----", "++++", "||..", "-..."}, 2, 2);
    // Row steps win 5 to 2: four in the first row and one in the last, against two column steps in
    // the third. The four '+' cells are left out.
    EXPECT_EQ(TraceOf(network), (Lines{"EW c2..5 r2..5 w4"}));
    // Dots leave cells alone, so two bits of the previous drawing remain: '|' at the second cell
    // of the third row and '-' at the first cell of the last. Column steps now win 6 to 5.
    DrawStrokeBits(network, {"||||", "----", "|...", "...."}, 2, 2);
    EXPECT_EQ(TraceOf(network), (Lines{"NS c2..5 r2..5 w4"}));
}

TEST(RoadTrace, CellsInsideKeptRectanglesJoinNoStretch)
{
    CRoadNetwork network;
    DrawRoads(network, {"AA", "AA", "AA", "AA", "AA", "AA", "AA", "AA", "AA", "AA"}, 4, 1);
    // A rectangle is given as first column, first row, last column, last row, with both ends
    // included. This one covers the top four rows of the road.
    const TraceRect keep[] = {{4, 1, 5, 4}};
    // The 2 by 4 kept cells become a node of 8 cells. Its arm 2@4w2:S0 leaves through side 2, the
    // bottom, at column 4 with width 2. Sides count clockwise from 0 at the top.
    EXPECT_EQ(TraceOf(network, 0, keep),
              (Lines{"NS c4..5 r5..10 w2", "node c4..5 r1..4 cells 8 arms 2@4w2:S0"}));
    // The same road without the rectangle is a single stretch, so the cut above comes from the
    // rectangle alone.
    EXPECT_EQ(TraceOf(network), (Lines{"NS c4..5 r1..10 w2"}));
}

TEST(RoadTrace, RoadMadeOfKeptPiecesStaysANode)
{
    CRoadNetwork network;
    DrawRoads(network, {"AAAA", "AAAA"}, 1, 1);
    DrawStrokeBits(network, {"----", "----"}, 1, 1);
    // The two 2 by 2 rectangles cover the whole road, leaving no cell for a stretch despite the
    // row steps. They touch, so they form one node, and with no stretch there are no arms.
    const TraceRect keep[] = {{1, 1, 2, 2}, {3, 1, 4, 2}};
    EXPECT_EQ(TraceOf(network, 0, keep), (Lines{"node c1..4 r1..2 cells 8 arms"}));
}

TEST(RoadTrace, StraightSqueezedBetweenKeptPiecesIsDissolved)
{
    CRoadNetwork network;
    DrawRoads(network, {"AAAAAA", "AAAAAA", "AAAAAA", "..A...", "..A...", "..A..."});
    // Rows 0 and 2 are kept, which leaves row 1 as a strip one cell high between them.
    const TraceRect keep[] = {{0, 0, 5, 0}, {0, 2, 5, 2}};
    // The strip joins the node, giving 3 rows of 6, or 18 cells, instead of an EW stretch. The
    // stem below stays a stretch because only its top end meets the node.
    EXPECT_EQ(TraceOf(network, 0, keep),
              (Lines{"NS c2..2 r3..5 w1", "node c0..5 r0..2 cells 18 arms 2@2w1:S0"}));
}

TEST(RoadTrace, NodeCellsAreListedNodeByNodeAscending)
{
    CRoadNetwork network;
    DrawRoads(network, {"AAAA..", "A..A..", "A..AAA", "A.....", "A.....", "A....."}, 0, 0);
    RoadTrace trace;
    trace.Trace(network, 0);
    // Without a node the loop below would check nothing and the test would still pass.
    ASSERT_FALSE(trace.nodes.empty());
    int expectedFirst = 0;
    for (const TraceNode& node : trace.nodes) {
        // The nodes share one cell list, so each node's part has to begin where the previous one
        // ended.
        EXPECT_EQ(node.firstCell, expectedFirst);
        expectedFirst += node.cellCount;
        const auto cells = trace.NodeCells(node);
        EXPECT_TRUE(std::is_sorted(cells.begin(), cells.end()));
        for (const int32_t cell : cells) {
            // Cells are grid indices. The network has the default size of 32, so the remainder is
            // the column and the quotient the row: cell 67 is column 3, row 2.
            EXPECT_EQ(network.RoadAt(cell % 32, cell / 32), 0);
            EXPECT_GE(cell % 32, node.minColumn);
            EXPECT_LE(cell % 32, node.maxColumn);
            EXPECT_GE(cell / 32, node.minRow);
            EXPECT_LE(cell / 32, node.maxRow);
        }
    }
    // The sum now covers all nodes, so equality means that the list holds no cell outside a node's
    // part.
    EXPECT_EQ(static_cast<int>(trace.cells.size()), expectedFirst);
}

TEST(RoadTrace, OnlyTheAskedRoadIsTraced)
{
    CRoadNetwork network;
    DrawRoads(network, {"AAB", "AAB", "AAB", "AAB"});
    // The B cells touch this road along its whole right side, yet they neither widen it nor create
    // a node. The same holds the other way round for B.
    EXPECT_EQ(TraceOf(network, 0), (Lines{"NS c0..1 r0..3 w2"}));
    EXPECT_EQ(TraceOf(network, 1), (Lines{"NS c2..2 r0..3 w1"}));
}

TEST(RoadTrace, NothingForAFreeSlotOrNoGrids)
{
    CRoadNetwork network;
    RoadTrace trace;
    // A leftover entry shows that Trace clears old results even when the network has no grids to
    // trace.
    trace.stretches.emplace_back();
    trace.Trace(network, 0);
    EXPECT_TRUE(trace.stretches.empty());
    DrawRoads(network, {"AAA"});
    // Only A was drawn, so slot 1 is free, and -1 is no slot at all.
    for (const int slot : {-1, 1, 1024}) {
        trace.Trace(network, slot);
        EXPECT_TRUE(trace.stretches.empty() && trace.nodes.empty() && trace.cells.empty()) << slot;
    }
}

// Random blobs, bars and staircases: every road cell lies in exactly one
// stretch or node, and the lists come out in their documented orders.
TEST(RoadTrace, RandomShapesGiveAConsistentTrace)
{
    // Differs from the default size of 32, so a trace that assumed that size would fail here.
    constexpr int n = 24;
    for (unsigned seed = 1; seed <= 300; ++seed) {
        // Every seed gets its own generator, so a failing seed can be run alone without the ones
        // before it.
        std::mt19937 random(seed);
        // Gives a number from 0 to count - 1; count has to be above 0.
        const auto pick = [&](int count) {
            return static_cast<int>(random() % static_cast<unsigned>(count));
        };
        CRoadNetwork network;
        network.SetGridSize(n);
        PaintedRoad& road = *network.GetRoad(0);
        road.MarkUsed("Road");
        // Sets one cell the way DrawRoads does, but drops cells outside the grid, so shapes may be
        // cut off at the edge. Where shapes overlap, the cell is counted once and takes the flags
        // of the last one.
        const auto put = [&](int x, int y) {
            if (x < 0 || y < 0 || x >= n || y >= n)
                return;
            const auto i = static_cast<std::size_t>(y * n + x);
            if (network.RoadIds()[i] == 0)
                ++road.cellCount;
            network.RoadIds()[i] = 1;
            // About one cell in four counts as added by the solver, and each step bit is set on
            // about one in three, independently of the shape.
            network.CellFlags()[i] = static_cast<uint8_t>((pick(4) == 0 ? kRoadCellAdded : kRoadCellPainted) |
                                                          (pick(3) == 0 ? kRoadCellRowStep : 0) |
                                                          (pick(3) == 0 ? kRoadCellColumnStep : 0));
            road.GrowBox(x, y);
        };
        // One to five shapes, with w from 1 to 5 and length from 2 to 13. They may overlap or lie
        // apart, so the road can consist of several pieces.
        for (int shape = 0, shapes = 1 + pick(5); shape < shapes; ++shape) {
            const int x = pick(n);
            const int y = pick(n);
            const int w = 1 + pick(5);
            const int length = 2 + pick(12);
            switch (pick(4)) {
            case 0: // a vertical bar
                for (int k = 0; k < length; ++k)
                    for (int j = 0; j < w; ++j)
                        put(x + j, y + k);
                break;
            case 1: // a horizontal bar
                for (int k = 0; k < length; ++k)
                    for (int j = 0; j < w; ++j)
                        put(x + k, y + j);
                break;
            case 2: { // a staircase either way
                // Each row moves one column against the row above: with x 10, w 2 and d -1 the
                // rows cover 10..11, 9..10 and 8..9.
                const int d = pick(2) == 0 ? -1 : 1;
                for (int k = 0; k < length; ++k)
                    for (int j = 0; j < w; ++j)
                        put(x + k * d + j, y + k);
                break;
            }
            default: // a blob
                // Draws 3 * length cells at random within a square of side w + 2. Repeats are
                // likely, so the blob can have holes and ragged edges.
                for (int k = 0; k < 3 * length; ++k)
                    put(x + pick(w + 2), y + pick(w + 2));
                break;
            }
        }
        // Only blobs can leave the road empty, when all their cells fall outside the grid. Bars
        // and staircases always set their first cell (x, y), which is inside.
        if (road.cellCount == 0)
            continue;
        std::vector<TraceRect> keep;
        // The four numbers are picked independently, so a minimum may lie above its maximum. Such
        // a rectangle covers no cell in the check at the end.
        if (pick(3) == 0)
            keep.push_back({pick(n), pick(n), pick(n), pick(n)});

        RoadTrace trace;
        trace.Trace(network, 0, keep);
        const std::string where = "seed " + std::to_string(seed);
        std::vector<int> owner(n * n, 0); // 1 node, 2 stretch
        // Records the owner of a cell and fails if the cell is off the road or already taken. A
        // failed ASSERT leaves only this lambda: the test runs on but is reported as failed.
        const auto claim = [&](int x, int y, int what) {
            ASSERT_EQ(network.RoadAt(x, y), 0) << where << " " << x << "," << y;
            ASSERT_EQ(owner[static_cast<std::size_t>(y * n + x)], 0) << where << " " << x << "," << y;
            owner[static_cast<std::size_t>(y * n + x)] = what;
        };
        for (std::size_t i = 0; i < trace.stretches.size(); ++i) {
            const RoadStretch& s = trace.stretches[i];
            ASSERT_FALSE(s.IsEmpty()) << where;
            // Stretches are ordered by top row, then left column, then direction. std::tie
            // compares in just that order.
            if (i > 0) {
                const RoadStretch& p = trace.stretches[i - 1];
                ASSERT_LE(std::tie(p.minRow, p.minColumn, p.direction),
                          std::tie(s.minRow, s.minColumn, s.direction));
            }
            // A straight fills its whole box, so every cell of the box is claimed and no per-row
            // data is expected.
            if (!s.IsDiagonal()) {
                ASSERT_TRUE(s.roadStart.empty()) << where;
                for (int y = s.minRow; y <= s.maxRow; ++y)
                    for (int x = s.minColumn; x <= s.maxColumn; ++x)
                        claim(x, y, 2);
                continue;
            }
            // A diagonal has one run for each row of its box and spans at least three rows; a
            // shorter staircase has to end up in a node.
            ASSERT_EQ(static_cast<int>(s.runStart.size()), s.maxRow - s.minRow + 1) << where;
            ASSERT_GE(s.runStart.size(), 3u) << where;
            // Claims the runs and not the box, whose corners lie beside a diagonal and may belong
            // to another stretch, a node or no road.
            for (std::size_t r = 0; r < s.runStart.size(); ++r)
                for (int x = s.runStart[r]; x < s.runStart[r] + s.runLength[r]; ++x)
                    claim(x, s.minRow + static_cast<int>(r), 2);
        }
        int cells = 0;
        for (std::size_t i = 0; i < trace.nodes.size(); ++i) {
            const TraceNode& node = trace.nodes[i];
            if (i > 0) {
                const TraceNode& p = trace.nodes[i - 1];
                ASSERT_LE(std::tie(p.minRow, p.minColumn), std::tie(node.minRow, node.minColumn)) << where;
            }
            // cells is the total of the nodes before this one, which is where this node's part of
            // the shared list begins.
            ASSERT_EQ(node.firstCell, cells) << where;
            cells += node.cellCount;
            for (const int32_t c : trace.NodeCells(node)) {
                ASSERT_TRUE(c % n >= node.minColumn && c % n <= node.maxColumn && c / n >= node.minRow &&
                            c / n <= node.maxRow)
                    << where;
                claim(c % n, c / n, 1);
            }
            // Checked before the loop, which uses armCount as its bound for indexing the arms
            // array.
            ASSERT_LE(node.armCount, TraceNode::kMaxArms);
            for (int a = 0; a < node.armCount; ++a) {
                const NodeArm& arm = node.arms[static_cast<std::size_t>(a)];
                ASSERT_TRUE(arm.stretch >= 0 && arm.stretch < static_cast<int>(trace.stretches.size()))
                    << where;
                // An arm is as wide as the stretch it leads to. The index was checked just above,
                // so the lookup stays in range.
                ASSERT_EQ(arm.width, trace.stretches[static_cast<std::size_t>(arm.stretch)].width) << where;
                if (a > 0) {
                    const NodeArm& p = node.arms[static_cast<std::size_t>(a - 1)];
                    ASSERT_LE(std::tie(p.side, p.position), std::tie(arm.side, arm.position)) << where;
                }
            }
        }
        ASSERT_EQ(static_cast<int>(trace.cells.size()), cells) << where;
        // Works both ways: every road cell has an owner, and no cell without the road has one.
        // Together with claim this gives exactly one owner per road cell.
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                ASSERT_EQ(network.RoadAt(x, y) == 0, owner[static_cast<std::size_t>(y * n + x)] != 0)
                    << where << " " << x << "," << y;
        // Kept rectangles hold no stretch cell.
        for (const TraceRect& r : keep)
            for (int y = std::max(r.minRow, 0); y <= std::min(r.maxRow, n - 1); ++y)
                for (int x = std::max(r.minColumn, 0); x <= std::min(r.maxColumn, n - 1); ++x)
                    ASSERT_NE(owner[static_cast<std::size_t>(y * n + x)], 2) << where;
    }
}

TEST(TraceNode, AddArmKeepsOnePerSideAndStretchAndAtMostEight)
{
    TraceNode node;
    EXPECT_TRUE(node.AddArm(0, 1, 5, 2));
    // Refused because side 0 already has an arm to stretch 1; the other two numbers do not matter.
    // The same stretch on side 2 is accepted next.
    EXPECT_FALSE(node.AddArm(0, 1, 7, 3));
    EXPECT_TRUE(node.AddArm(2, 1, 5, 2));
    // Six more arms on top of the two accepted ones fill the node to its limit of eight.
    for (int i = 2; i < 8; ++i)
        EXPECT_TRUE(node.AddArm(1, i, i, 1));
    // Both the side and the stretch are new, so only the full list can be the reason for refusing
    // it.
    EXPECT_FALSE(node.AddArm(3, 9, 0, 1));
    EXPECT_EQ(node.armCount, 8);
}

// Input rows with the expected row count and width. The anchor picks the end of the painted part
// that the rows are lined up by. Where no three rows hold together, count and width are both 0.
struct RowsCase
{
    std::vector<DiagonalRowEntry> entries;
    int anchor;
    int count;
    int width;
};

TEST(FindConsistentRows, Table)
{
    // Each entry holds the first and last column of the run, then those of its painted part. In
    // {2, 4, 3, 4} the painted part reaches the run's end but not its start, so the row holds when
    // anchored at the painted start and fails when anchored at the painted end.
    const RowsCase cases[] = {
        // Runs equal to their painted parts.
        {{{0, 1, 0, 1}, {1, 2, 1, 2}, {2, 3, 2, 3}, {3, 4, 3, 4}}, kAnchorPaintedEnd, 4, 2},
        // Two rows are too few.
        {{{0, 1, 0, 1}, {1, 2, 1, 2}}, kAnchorPaintedEnd, 0, 0},
        // Equal overhangs on every row.
        {{{0, 3, 0, 1}, {1, 4, 1, 2}, {2, 5, 2, 3}}, kAnchorPaintedEnd, 3, 2},
        // The fourth row's overhang differs: only three rows hold.
        {{{0, 3, 0, 1}, {1, 4, 1, 2}, {2, 5, 2, 3}, {3, 7, 3, 4}}, kAnchorPaintedEnd, 3, 2},
        // A narrower painted part must reach the run's far end from the anchor.
        {{{0, 2, 0, 2}, {1, 3, 1, 3}, {2, 4, 3, 4}}, kAnchorPaintedEnd, 0, 0},
        {{{0, 2, 0, 2}, {1, 3, 1, 3}, {2, 4, 3, 4}}, kAnchorPaintedStart, 3, 3},
        {{{0, 2, 0, 2}, {1, 3, 1, 3}, {2, 4, 2, 3}}, kAnchorPaintedEnd, 3, 3},
        {{{0, 2, 0, 2}, {1, 3, 1, 3}, {2, 4, 2, 3}}, kAnchorPaintedStart, 0, 0},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // No case expects -1, so a call that left width unset would fail even where 0 is expected.
        int width = -1;
        EXPECT_EQ(FindConsistentRows(cases[i].entries, cases[i].anchor, width), cases[i].count) << i;
        EXPECT_EQ(width, cases[i].width) << i;
    }
}

} // namespace
