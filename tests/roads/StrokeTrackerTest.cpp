/*
 * Drives CPaintStroke with pointer positions and checks the run of cells it emits, each paired
 * with a bits value and, when asked for, a StrokeStep record. Every stroke opens with Begin, goes
 * on with ExtendTo and may close with FinishAt. The expected values show that each call replaces
 * the contents of the output vectors, so DragStroke gathers them after every step, while the
 * random test examines them in place. Two more tests cover ClassifyStrokeDisplacement and
 * BrushCells, which are called without a stroke.
 */
#include "roads/StrokeTracker.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

using TrackedCells = std::vector<StrokeCell>;

// The three vectors run in parallel: bits[i] and steps[i] belong to cells[i]. This lets a test
// look up the bits of one crossing cell by its index in the path.
struct StrokeOutput
{
    TrackedCells cells;
    std::vector<int32_t> bits;
    std::vector<StrokeStep> steps;

    void Append(const TrackedCells& c, const std::vector<int32_t>& b, const std::vector<StrokeStep>& s)
    {
        cells.insert(cells.end(), c.begin(), c.end());
        bits.insert(bits.end(), b.begin(), b.end());
        steps.insert(steps.end(), s.begin(), s.end());
    }
};

// Drags the pointer through the waypoints one cell at a time (both
// coordinates move together where both differ), as mouse moves would, and
// collects everything the stroke emits, start cell included.
StrokeOutput DragStroke(CPaintStroke& stroke, const TrackedCells& waypoints, bool finish = false)
{
    StrokeOutput all;
    TrackedCells cells;
    std::vector<int32_t> bits;
    std::vector<StrokeStep> steps;
    // Reads waypoints[0] without a check, so the list must hold at least one cell.
    stroke.Begin(waypoints[0].column, waypoints[0].row, cells, bits, &steps);
    all.Append(cells, bits, steps);
    StrokeCell at = waypoints[0];
    for (std::size_t w = 1; w < waypoints.size(); ++w) {
        const StrokeCell to = waypoints[w];
        while (!(at == to)) {
            // The difference of the two comparisons is -1, 0 or 1, so each pass moves at most one
            // cell per axis. From (0, 0) to (3, 1) the pointer visits (1, 1), (2, 1) and (3, 1).
            at.column += (to.column > at.column) - (to.column < at.column);
            at.row += (to.row > at.row) - (to.row < at.row);
            // True only on arrival at the final waypoint, so earlier corners never end the stroke.
            const bool last = finish && w + 1 == waypoints.size() && at == to;
            if (last)
                stroke.FinishAt(at.column, at.row, cells, bits, &steps);
            else
                stroke.ExtendTo(at.column, at.row, cells, bits, &steps);
            all.Append(cells, bits, steps);
        }
    }
    return all;
}

} // namespace

TEST(StrokeTrackerTest, ClassifiesDisplacements)
{
    struct Case
    {
        int dx, dy;
        StrokeClassification expected;
    };
    // The table pins the borders between classes. A long side up to twice the short one is
    // diagonal, so (4, 2) is but (5, 2) is not; (2, 1) has the same ratio yet stays undecided. The
    // last two values are the signs of dx and dy, with 1 standing in for a zero, as in (0, -2)
    // giving 1, -1.
    const Case cases[] = {
        {0, 0, {kStrokeUndecided, 1, 1}},     {1, 0, {kStrokeUndecided, 1, 1}},
        {1, 1, {kStrokeUndecided, 1, 1}},     {2, 1, {kStrokeUndecided, 1, 1}},
        {2, 0, {kStrokeAlongRow, 1, 1}},      {-2, 0, {kStrokeAlongRow, -1, 1}},
        {0, 2, {kStrokeAlongColumn, 1, 1}},   {0, -2, {kStrokeAlongColumn, 1, -1}},
        {2, 2, {kStrokeDiagonal, 1, 1}},      {3, 2, {kStrokeDiagonal, 1, 1}},
        {4, 2, {kStrokeDiagonal, 1, 1}},      {5, 2, {kStrokeAlongRow, 1, 1}},
        {-3, 2, {kStrokeDiagonal, -1, 1}},    {2, -4, {kStrokeDiagonal, 1, -1}},
        {1, 3, {kStrokeAlongColumn, 1, 1}},   {-1, -3, {kStrokeAlongColumn, 1, -1}},
        {2, -5, {kStrokeAlongColumn, 1, -1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyStrokeDisplacement(c.dx, c.dy), c.expected) << c.dx << "," << c.dy;
}

TEST(StrokeTrackerTest, DiagonalDragIsAStaircaseWithItsAnchorInTheFirstRecord)
{
    CPaintStroke stroke;
    TrackedCells cells;
    std::vector<int32_t> bits;
    std::vector<StrokeStep> steps;
    stroke.Begin(0, 0, cells, bits, &steps);
    EXPECT_EQ(cells, (TrackedCells{{0, 0}}));
    EXPECT_EQ(bits, (std::vector<int32_t>{0}));
    EXPECT_EQ(steps, (std::vector<StrokeStep>{{0, 0, 0}}));

    stroke.ExtendTo(3, 3, cells, bits, &steps);
    // Each diagonal move is split into a column step followed by a row step, which keeps
    // neighbouring cells edge to edge. The start cell is missing because Begin already emitted it.
    EXPECT_EQ(cells, (TrackedCells{{1, 0}, {1, 1}, {2, 1}, {2, 2}, {3, 2}, {3, 3}}));
    // 8 goes with a step along the row and 4 with a step along the column.
    EXPECT_EQ(bits, (std::vector<int32_t>{8, 4, 8, 4, 8, 4}));
    // The first record carries the anchor (0, 0) instead of its own cell (1, 0). From the second
    // on, the coordinates are those of the emitted cell.
    const std::vector<StrokeStep> expected{{2, 0, 0}, {2, 1, 1}, {2, 2, 1}, {2, 2, 2}, {2, 3, 2}, {2, 3, 3}};
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(stroke.Direction(), kStrokeDiagonal);
}

TEST(StrokeTrackerTest, OneCellFromTheAnchorWaitsUntilTheDirectionIsKnown)
{
    CPaintStroke stroke;
    TrackedCells cells;
    std::vector<int32_t> bits;
    stroke.Begin(10, 10, cells, bits);
    stroke.ExtendTo(11, 10, cells, bits);
    EXPECT_TRUE(cells.empty());
    // Repeating a position must not release the waiting cell; the displacement is still (1, 0).
    stroke.ExtendTo(11, 10, cells, bits);
    EXPECT_TRUE(cells.empty());
    stroke.ExtendTo(12, 10, cells, bits);
    // At (2, 0) the direction is decided, and the held cell (11, 10) comes out ahead of the new
    // one so that no gap is left.
    EXPECT_EQ(cells, (TrackedCells{{11, 10}, {12, 10}}));
    EXPECT_EQ(bits, (std::vector<int32_t>{8, 8}));
}

TEST(StrokeTrackerTest, FinishOneStepFromTheAnchorPaintsItStraight)
{
    struct Case
    {
        StrokeCell end;
        TrackedCells expected;
        int32_t bits;
    };
    // Releasing settles an undecided displacement along its longer axis and drops the shorter one.
    // The stroke may therefore stop beside the release point: ending at (11, 11) paints only (11,
    // 10).
    const Case cases[] = {
        {{11, 10}, {{11, 10}}, 8},
        {{10, 9}, {{10, 9}}, 4},
        {{11, 11}, {{11, 10}}, 8},          // a tie goes along the row
        {{9, 12}, {{10, 11}, {10, 12}}, 4}, // (-1, 2) is undecided until the release
    };
    for (const Case& c : cases) {
        CPaintStroke stroke;
        TrackedCells cells;
        std::vector<int32_t> bits;
        std::vector<StrokeStep> steps;
        stroke.Begin(10, 10, cells, bits, &steps);
        stroke.FinishAt(c.end.column, c.end.row, cells, bits, &steps);
        EXPECT_EQ(cells, c.expected) << c.end.column << "," << c.end.row;
        EXPECT_EQ(bits.size(), c.expected.size());
        for (int32_t b : bits)
            EXPECT_EQ(b, c.bits);
        EXPECT_FALSE(steps.empty());
        // EXPECT_FALSE lets the test run on after a failure, so steps[0] needs its own guard.
        if (!steps.empty()) {
            // The coordinates are those of the anchor, not of the painted cell, and the leading
            // value is 1 here where the diagonal stroke has 2.
            EXPECT_EQ(steps[0], (StrokeStep{1, 10, 10}));
        }
    }
}

TEST(StrokeTrackerTest, ReturningAlongItsOwnPathEmitsNothing)
{
    CPaintStroke stroke;
    // The way back to column 1 and forward to column 4 stays on painted cells, so the six cells of
    // the first leg are the whole output.
    const StrokeOutput out = DragStroke(stroke, {{0, 0}, {5, 0}, {1, 0}, {4, 0}});
    EXPECT_EQ(out.cells, (TrackedCells{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}));
}

TEST(StrokeTrackerTest, TurningBackPastTheStartGoesOnIntoNewGround)
{
    CPaintStroke stroke;
    const StrokeOutput out = DragStroke(stroke, {{0, 0}, {3, 0}, {-3, 0}});
    // Columns 2, 1 and 0 are retraced silently, and output resumes at -1. The bits are 8 both
    // ways, so they tell the axis but not the sense of travel.
    EXPECT_EQ(out.cells, (TrackedCells{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {-1, 0}, {-2, 0}, {-3, 0}}));
    EXPECT_EQ(out.bits, (std::vector<int32_t>{0, 8, 8, 8, 8, 8, 8}));
}

TEST(StrokeTrackerTest, CrossingAnEarlierPartReEmitsTheCrossingCell)
{
    CPaintStroke stroke;
    const StrokeOutput out = DragStroke(stroke, {{0, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 0}});
    const TrackedCells expected{{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}, {4, 3}, {4, 4},
                                {3, 4}, {2, 4}, {2, 3}, {2, 2}, {2, 1}, {2, 0}};
    EXPECT_EQ(out.cells, expected);
    EXPECT_EQ(out.bits[10], 4); // the crossing cell keeps the bits of the step that reached it again
}

TEST(StrokeTrackerTest, AtMostThreeHeldBackCellsAreReEmitted)
{
    // The loop comes back along row 0 over the first leg; three visited
    // cells before new ground come out again, a fourth drops them all.
    struct Case
    {
        int firstLegEnd;
        TrackedCells tail;
    };
    // With the first leg ending at 2, columns 0, 1 and 2 are the three visited cells and reappear
    // before 3. Ending at 3 makes it four, so the output jumps from -1 straight to 4.
    const Case cases[] = {
        {2, {{-1, 0}, {0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {3, {{-1, 0}, {4, 0}}},
    };
    for (const Case& c : cases) {
        CPaintStroke stroke;
        const int end = c.firstLegEnd;
        const StrokeOutput out =
            DragStroke(stroke, {{0, 0}, {end, 0}, {end, 2}, {-2, 2}, {-2, 0}, {end + 1, 0}});
        EXPECT_GE(out.cells.size(), c.tail.size());
        // Without this check the tail's start iterator could lie before the beginning of the
        // vector.
        if (out.cells.size() < c.tail.size())
            continue;
        const TrackedCells tail(out.cells.end() - static_cast<std::ptrdiff_t>(c.tail.size()),
                                out.cells.end());
        EXPECT_EQ(tail, c.tail) << end;
    }
}

TEST(StrokeTrackerTest, TileSetModeTurnsOneStepEarlierAfterLeavingTheAxis)
{
    for (bool tileSet : {false, true}) {
        CPaintStroke stroke;
        stroke.SetTileSetMode(tileSet);
        // The pointer leaves row 0 diagonally, from (4, 0) to (5, 1), before going down. The
        // anchor shows where the turn was placed: at column 4 in tile set mode, at column 5
        // otherwise.
        DragStroke(stroke, {{0, 0}, {4, 0}, {5, 1}, {5, 2}});
        EXPECT_EQ(stroke.Anchor(), (tileSet ? StrokeCell{4, 0} : StrokeCell{5, 0}));
    }
}

TEST(StrokeTrackerTest, AFarJumpIsCutIntoSegmentsWithoutGaps)
{
    CPaintStroke stroke;
    TrackedCells cells;
    std::vector<int32_t> bits;
    stroke.Begin(0, 0, cells, bits);
    stroke.ExtendTo(100, 7, cells, bits);
    // 100 steps along the row plus 7 along the column. The assertion is fatal because cells[99] is
    // read next, and index 99 is the last cell of the row leg.
    ASSERT_EQ(cells.size(), 107u);
    EXPECT_EQ(cells[99], (StrokeCell{100, 0}));
    EXPECT_EQ(cells.back(), (StrokeCell{100, 7}));
    EXPECT_EQ(bits[99], 8);
    EXPECT_EQ(bits.back(), 4);
}

TEST(StrokeTrackerTest, RandomDragsStayFourConnected)
{
    // The fixed seed makes runs repeatable with one standard library, though the distribution may
    // map the same numbers differently in another.
    std::mt19937 random(42);
    for (int trial = 0; trial < 200; ++trial) {
        CPaintStroke stroke;
        stroke.SetTileSetMode(trial % 2 == 1);
        TrackedCells cells;
        std::vector<int32_t> bits;
        std::vector<StrokeStep> steps;
        TrackedCells seen;
        TrackedCells fresh;
        // Has to run after every stroke call, before the next one replaces the vectors. A fatal
        // assertion inside it leaves only the lambda, not the test.
        auto check = [&]() {
            ASSERT_EQ(cells.size(), bits.size());
            ASSERT_EQ(cells.size(), steps.size());
            for (std::size_t i = 0; i < cells.size(); ++i) {
                const StrokeCell c = cells[i];
                const bool again = std::find(seen.begin(), seen.end(), c) != seen.end();
                if (!again) {
                    // A new cell touches some cell the stroke has emitted.
                    const bool touches =
                        seen.empty() || std::any_of(seen.begin(), seen.end(), [&](const StrokeCell& s) {
                            return std::abs(s.column - c.column) + std::abs(s.row - c.row) == 1;
                        });
                    EXPECT_TRUE(touches) << c.column << "," << c.row;
                    // Added at once, so the next cell of the same batch may touch this one.
                    seen.push_back(c);
                    fresh.push_back(c);
                }
                // Bits of 0 are accepted only while the start cell is the sole cell seen.
                EXPECT_TRUE(bits[i] == 4 || bits[i] == 8 || (seen.size() == 1 && bits[i] == 0));
            }
        };
        stroke.Begin(0, 0, cells, bits, &steps);
        check();
        int column = 0;
        int row = 0;
        for (int move = 0; move < 40; ++move) {
            // Moves 0, 7, 14 and so on may jump up to 12 cells per axis, while the others stay
            // within 2, close to the undecided range.
            const int reach = move % 7 == 0 ? 12 : 2;
            std::uniform_int_distribution<int> delta(-reach, reach);
            column += delta(random);
            row += delta(random);
            if (move == 39)
                stroke.FinishAt(column, row, cells, bits, &steps);
            else
                stroke.ExtendTo(column, row, cells, bits, &steps);
            check();
        }
        // Every cell comes out new once; repeats only through the held-back cells.
        std::sort(fresh.begin(), fresh.end(), [](const StrokeCell& a, const StrokeCell& b) {
            return a.row != b.row ? a.row < b.row : a.column < b.column;
        });
        EXPECT_TRUE(std::adjacent_find(fresh.begin(), fresh.end()) == fresh.end());
    }
}

TEST(StrokeTrackerTest, BrushCoversTheCellAndTheRecordsCell)
{
    std::vector<StrokeCell> out;
    // A record whose leading value is 0 yields the single cell, even with a size of 3.
    BrushCells(5, 5, {0, 5, 5}, 3, out);
    EXPECT_EQ(out, (TrackedCells{{5, 5}}));
    BrushCells(5, 5, {1, 5, 5}, 1, out);
    EXPECT_EQ(out, (TrackedCells{{5, 5}}));
    BrushCells(5, 5, {1, 5, 5}, -4, out);
    EXPECT_EQ(out, (TrackedCells{{5, 5}}));

    BrushCells(5, 5, {1, 5, 5}, 2, out);
    // An even size reaches one cell further right and down than left and up, so size 2 covers
    // offsets 0 and 1.
    EXPECT_EQ(out, (TrackedCells{{5, 5}, {6, 5}, {5, 6}, {6, 6}}));

    BrushCells(5, 5, {2, 4, 5}, 3, out);
    // Size 3 covers columns 4 to 6 around (5, 5), then columns 3 to 5 around the record's cell (4,
    // 5). Cells already present are not repeated, so only column 3 is added and the total is 12.
    const TrackedCells expected{{4, 4}, {5, 4}, {6, 4}, {4, 5}, {5, 5}, {6, 5},
                                {4, 6}, {5, 6}, {6, 6}, {3, 4}, {3, 5}, {3, 6}};
    EXPECT_EQ(out, expected);

    BrushCells(0, 0, {1, 0, 0}, 40, out);
    // Size 40 is limited to 16, giving 16 x 16 cells with offsets from -7 to 8.
    EXPECT_EQ(out.size(), 256u);
    EXPECT_EQ(out.front(), (StrokeCell{-7, -7}));
    EXPECT_EQ(out.back(), (StrokeCell{8, 8}));
}
