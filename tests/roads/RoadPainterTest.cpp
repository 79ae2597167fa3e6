#include "roads/RoadPainter.h"

#include "roads/RoadSolver.h"
#include "roads/RoadTestMap.h"
#include "roads/StrokeTracker.h"
#include "roads/TestPaintSets.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <vector>

using roadtest::DrawRoads;

namespace {

// A 3-wide set of straights, bends and ends, with neither T pieces nor a crossing.
CPaintSet SetWithoutJunctions()
{
    roadtest::RoadSetOptions options;
    options.width = 3;
    options.tees = false;
    options.crossing = false;
    return roadtest::MakeRoadSet(options);
}

struct PainterCell
{
    int column;
    int row;
    int bits;
};

// Cells of a drag through the waypoints as the stroke tracker emits them.
std::vector<PainterCell> DragCells(std::initializer_list<StrokeCell> waypoints)
{
    CPaintStroke stroke;
    std::vector<PainterCell> out;
    std::vector<StrokeCell> cells;
    std::vector<int32_t> bits;
    auto take = [&] {
        for (std::size_t i = 0; i < cells.size(); ++i)
            out.push_back({cells[i].column, cells[i].row, bits[i]});
    };
    const StrokeCell* w = waypoints.begin();
    stroke.Begin(w->column, w->row, cells, bits);
    take();
    StrokeCell at = *w;
    for (++w; w != waypoints.end(); ++w) {
        while (!(at == *w)) {
            at.column += (w->column > at.column) - (w->column < at.column);
            at.row += (w->row > at.row) - (w->row < at.row);
            stroke.ExtendTo(at.column, at.row, cells, bits);
            take();
        }
    }
    stroke.FinishAt(at.column, at.row, cells, bits);
    take();
    return out;
}

// The plain painter: every call paints all points into a fresh
// copy of the snapshot and solves the roads that hold them. Valid for
// strokes that meet no other road of their set (no search runs).
class ReferencePainter
{
public:
    ReferencePainter(const CRoadNetwork& snapshot, const CPaintSet& set) : set_(set)
    {
        snapshot_.CopyFrom(snapshot);
        words_.assign(static_cast<std::size_t>(snapshot.GetGridSize() * snapshot.GetGridSize()), 0);
    }

    void Paint(const PainterCell& cell)
    {
        points_.push_back(cell);
        network_.CopyFrom(snapshot_);
        const int n = network_.GetGridSize();
        std::vector<TileRequest> tiles;
        std::vector<int> split;
        for (const PainterCell& p : points_)
            network_.PaintCell(p.column, p.row, set_.GetName(), p.bits, {}, nullptr, tiles, split);
        std::vector<int> roads = split;
        for (const PainterCell& p : points_)
            roads.push_back(network_.RoadAt(p.column, p.row));
        std::sort(roads.begin(), roads.end());
        roads.erase(std::unique(roads.begin(), roads.end()), roads.end());
        issues_.clear();
        std::vector<int> solved;
        for (const int road : roads)
            if (road >= 0 && network_.IsRoadInUse(road) &&
                SolveRoad(network_, road, set_, tiles, issues_) == 0)
                solved.push_back(road);
        for (int pass = 0; pass < 3 && solved.size() >= 2; ++pass) {
            const std::size_t before = tiles.size();
            std::vector<PaintIssue> fresh;
            for (const int road : solved)
                if (network_.IsRoadInUse(road))
                    SolveRoad(network_, road, set_, tiles, fresh);
            issues_ = fresh;
            if (tiles.size() == before)
                break;
        }
        // The change list: every listed cell whose word changed, then every
        // cell of the previous list that is not listed now.
        changes_.clear();
        std::vector<int> now;
        for (const TileRequest& t : tiles) {
            const int cell = t.row * n + t.column;
            if (std::find(now.begin(), now.end(), cell) != now.end())
                continue;
            now.push_back(cell);
            const int road = network_.RoadAt(t.column, t.row);
            const int32_t word =
                road < 0
                    ? 0x20000
                    : static_cast<int32_t>(network_.PieceCells()[static_cast<std::size_t>(cell)]) | 0x10000;
            if (word != words_[static_cast<std::size_t>(cell)]) {
                if (road < 0)
                    changes_.push_back({t.column, t.row, 0, kPainterChangeNoRoad, -1});
                else
                    changes_.push_back({t.column, t.row, static_cast<uint16_t>(word & 0xFFFF), 0, 0});
            }
        }
        for (const int cell : affected_)
            if (std::find(now.begin(), now.end(), cell) == now.end()) {
                changes_.push_back({cell % n, cell / n, 0, kPainterChangeRestore, -1});
                words_[static_cast<std::size_t>(cell)] = 0;
            }
        for (const int cell : now) {
            const int road = network_.RoadAt(cell % n, cell / n);
            words_[static_cast<std::size_t>(cell)] =
                road < 0
                    ? 0x20000
                    : static_cast<int32_t>(network_.PieceCells()[static_cast<std::size_t>(cell)]) | 0x10000;
        }
        affected_ = now;
    }

    CRoadNetwork network_;
    std::vector<PainterChange> changes_;
    std::vector<PaintIssue> issues_;

private:
    const CPaintSet& set_;
    CRoadNetwork snapshot_;
    std::vector<PainterCell> points_;
    std::vector<int32_t> words_;
    std::vector<int> affected_;
};

CRoadNetwork EmptyNetwork(int n = 48)
{
    CRoadNetwork network;
    network.SetGridSize(n);
    return network;
}

} // namespace

TEST(RoadPainter, MatchesTheReferencePainterAfterEveryCell)
{
    // A 45-degree-free set of width 1 straights would need no pieces; the
    // road set's 4-wide pieces make a 1-wide stroke a road of node cells and
    // problems, which is what the comparison needs to cover as well.
    const CPaintSet set = roadtest::MakeRoadSet();
    CRoadNetwork network = EmptyNetwork();
    DrawRoads(network, {"XXXX", "XXXX"}, 30, 30, "Other", 48);
    const CRoadNetwork snapshot = [&] {
        CRoadNetwork copy;
        copy.CopyFrom(network);
        return copy;
    }();
    CRoadPainter painter;
    painter.Setup(&network, &set);
    ASSERT_TRUE(painter.IsActive());
    ReferencePainter reference(snapshot, set);
    const std::vector<PainterCell> cells = DragCells({{2, 2}, {12, 2}, {12, 9}, {5, 9}, {5, 14}});
    ASSERT_GT(cells.size(), 25u);
    std::size_t changeCount = 0;
    std::size_t issueCount = 0;
    for (const PainterCell& cell : cells) {
        SCOPED_TRACE(testing::Message() << cell.column << "," << cell.row);
        ASSERT_EQ(painter.PaintCell(cell.column, cell.row, cell.bits, 0), 0);
        reference.Paint(cell);
        EXPECT_TRUE(network.Equals(reference.network_));
        EXPECT_EQ(painter.Changes(), reference.changes_);
        EXPECT_EQ(painter.Issues(), reference.issues_);
        EXPECT_EQ(painter.ApplicationCount(), 1); // open ground: no search
        changeCount += painter.Changes().size();
        issueCount += painter.Issues().size();
    }
    // The comparison covered real work: tiles written and problems listed.
    EXPECT_GT(changeCount, cells.size());
    EXPECT_GT(issueCount, 0u);
    EXPECT_EQ(painter.SetNames(), (std::vector<std::string>{"Road"}));
}

TEST(RoadPainter, CancelRestoresTheSnapshotAndListsEveryCellEverChanged)
{
    const CPaintSet set = roadtest::MakeRoadSet();
    CRoadNetwork network = EmptyNetwork();
    CRoadPainter painter;
    painter.Setup(&network, &set);
    const CRoadNetwork snapshot = [&] {
        CRoadNetwork copy;
        copy.CopyFrom(network);
        return copy;
    }();
    std::vector<int> ever;
    for (const PainterCell& cell : DragCells({{3, 3}, {9, 3}, {9, 8}})) {
        painter.PaintCell(cell.column, cell.row, cell.bits, 0);
        for (const PainterChange& change : painter.Changes())
            ever.push_back(change.row * 48 + change.column);
    }
    std::sort(ever.begin(), ever.end());
    ever.erase(std::unique(ever.begin(), ever.end()), ever.end());
    std::vector<PainterChange> out;
    painter.CancelStroke(out);
    EXPECT_TRUE(network.Equals(snapshot));
    EXPECT_FALSE(painter.IsActive());
    std::vector<int> listed;
    for (const PainterChange& change : out) {
        EXPECT_EQ(change.type, kPainterChangeRestore);
        listed.push_back(change.row * 48 + change.column);
    }
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, ever);
    EXPECT_EQ(painter.PaintCell(4, 4, 8, 0), CRoadPainter::kResultNothing);
}

TEST(RoadPainter, RefusesMixedStrokesAndCellsOffTheMap)
{
    const CPaintSet set = roadtest::MakeRoadSet();
    CRoadNetwork network = EmptyNetwork();
    CRoadPainter painter;
    EXPECT_EQ(painter.PaintCell(1, 1, 0, 0), CRoadPainter::kResultNothing); // no stroke
    painter.Setup(&network, &set);
    EXPECT_EQ(painter.PaintCell(48, 1, 0, 1), CRoadPainter::kResultOutside);
    EXPECT_EQ(painter.PaintCell(5, 5, 0, 1), CRoadPainter::kResultDone); // an erase stroke
    EXPECT_EQ(painter.PaintCell(6, 5, 8, 0), CRoadPainter::kResultNothing);
    EXPECT_TRUE(painter.Changes().empty());
    EXPECT_EQ(network.RoadAt(6, 5), -1);
    const std::array<int32_t, 2> outside[] = {{-1, 0}, {60, 60}};
    EXPECT_EQ(painter.PaintCells(outside, 0, 1), CRoadPainter::kResultOutside);
    EXPECT_EQ(painter.PaintCells({}, 0, 1), CRoadPainter::kResultDone);

    CRoadPainter idle;
    idle.Setup(&network, nullptr);
    EXPECT_FALSE(idle.IsActive());
}

// Every way a painting call does nothing: no stroke (never begun, no set, no
// grid, or ended) or a cell of the other kind than the stroke's. The stopped
// and cancelled strokes are covered above and below.
TEST(RoadPainter, CallsOutsideAStrokeOrOfTheOtherKindDoNothing)
{
    const CPaintSet set = roadtest::MakeRoadSet();
    struct Case
    {
        const char* name;
        void (*prepare)(CRoadPainter& painter, CRoadNetwork& network, const CPaintSet& set);
        int erase; // the kind of the refused call
    };
    const Case cases[] = {
        {"never begun", [](CRoadPainter&, CRoadNetwork&, const CPaintSet&) {}, 0},
        {"no set", [](CRoadPainter& p, CRoadNetwork& n, const CPaintSet&) { p.Setup(&n, nullptr); }, 0},
        {"no grid",
         [](CRoadPainter& p, CRoadNetwork& n, const CPaintSet& s) {
             n.SetGridSize(0);
             p.Setup(&n, &s);
         },
         0},
        {"ended",
         [](CRoadPainter& p, CRoadNetwork& n, const CPaintSet& s) {
             p.Setup(&n, &s);
             p.PaintCell(5, 5, 8, 0);
             p.EndStroke();
         },
         0},
        {"erase cell to a paint stroke",
         [](CRoadPainter& p, CRoadNetwork& n, const CPaintSet& s) {
             DrawRoads(n, {"AAAAAA"}, 10, 10, s.GetName(), 48);
             p.Setup(&n, &s);
             p.PaintCell(5, 5, 8, 0);
         },
         1},
        {"paint cell to an erase stroke",
         [](CRoadPainter& p, CRoadNetwork& n, const CPaintSet& s) {
             DrawRoads(n, {"AAAAAA"}, 10, 10, s.GetName(), 48);
             p.Setup(&n, &s);
             p.PaintCell(12, 10, 0, 1);
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRoadNetwork network = EmptyNetwork();
        CRoadPainter painter;
        c.prepare(painter, network, set);
        CRoadNetwork before;
        before.CopyFrom(network);
        const std::size_t points = painter.Points().size();
        EXPECT_EQ(painter.PaintCell(11, 10, 4, c.erase), CRoadPainter::kResultNothing);
        EXPECT_TRUE(painter.Changes().empty());
        const std::array<int32_t, 2> cells[] = {{11, 10}, {6, 5}};
        EXPECT_EQ(painter.PaintCells(cells, 0, c.erase), CRoadPainter::kResultNothing);
        EXPECT_TRUE(painter.Changes().empty());
        EXPECT_EQ(painter.Points().size(), points);
        EXPECT_TRUE(network.Equals(before));
    }
}

TEST(RoadPainter, NoRoomStopsTheStrokeAndKeepsTheEarlierCells)
{
    const CPaintSet set = roadtest::MakeRoadSet();
    CRoadNetwork network = EmptyNetwork(128);
    // Every slot used: 1,023 two-cell roads of another set and one of the stroke's.
    for (int i = 0; i < CRoadNetwork::kMaxRoads; ++i) {
        const int column = (i % 40) * 3;
        const int row = 40 + (i / 40) * 2;
        DrawRoads(network, {"AA"}, column, row, i == 0 ? "Road" : "Other", 128);
        PaintedRoad* slot = network.GetRoad(0);
        // DrawRoads names roads by letter; move each fresh road into slot i.
        if (i > 0) {
            *network.GetRoad(i) = *slot;
            for (int c = column; c < column + 2; ++c)
                network.RoadIds()[static_cast<std::size_t>(row * 128 + c)] = static_cast<uint16_t>(i + 1);
        }
    }
    *network.GetRoad(0) = PaintedRoad{};
    network.GetRoad(0)->MarkUsed("Road");
    network.GetRoad(0)->GrowBox(0, 40);
    network.GetRoad(0)->GrowBox(1, 40);
    network.GetRoad(0)->cellCount = 2;
    network.RoadIds()[40 * 128] = 1;
    network.RoadIds()[40 * 128 + 1] = 1;
    ASSERT_EQ(network.RoadAt(0, 40), 0);
    ASSERT_TRUE(network.IsRoadInUse(1023));

    CRoadPainter painter;
    painter.Setup(&network, &set);
    EXPECT_EQ(painter.PaintCell(0, 39, 4, 0), CRoadPainter::kResultDone); // joins road 0
    EXPECT_EQ(network.RoadAt(0, 39), 0);
    EXPECT_EQ(painter.PaintCell(10, 10, 8, 0), CRoadPainter::kResultNoRoom);
    EXPECT_TRUE(painter.IsStopped());
    EXPECT_EQ(network.RoadAt(10, 10), -1);
    EXPECT_EQ(network.RoadAt(0, 39), 0);
    EXPECT_EQ(painter.Points().size(), 1u);
    EXPECT_EQ(painter.PaintCell(0, 38, 4, 0), CRoadPainter::kResultNothing);
}

TEST(RoadPainter, PointsKnowWhetherTheyComeBackBesideThemselves)
{
    const CPaintSet set = roadtest::MakeRoadSet();
    CRoadNetwork network = EmptyNetwork();
    CRoadPainter painter;
    painter.Setup(&network, &set);
    for (const auto& [c, r] :
         std::vector<std::pair<int, int>>{{5, 5}, {6, 5}, {6, 5}, {7, 5}, {7, 6}, {6, 6}})
        painter.PaintCell(c, r, 8, 0);
    std::vector<std::pair<int, int>> flags;
    for (const StrokePoint& p : painter.Points())
        flags.emplace_back(p.nearEarlier, p.firstVisit);
    // The second (6,5) has (5,5) beside it, an earlier point other than the
    // one just before; (7,6) has only the point just before it beside it.
    EXPECT_EQ(flags, (std::vector<std::pair<int, int>>{{0, 1}, {0, 1}, {1, 0}, {1, 1}, {0, 1}, {1, 1}}));
}

TEST(RoadPainter, AStrokeAgainstAnotherSetsRoadNeverJoinsIt)
{
    const CPaintSet set = roadtest::MakeRoadSet();
    CRoadNetwork network = EmptyNetwork();
    DrawRoads(network, {"XXXX", "XXXX", "XXXX", "XXXX"}, 10, 2, "Other", 48);
    const int other = network.RoadAt(10, 2);
    CRoadPainter painter;
    painter.Setup(&network, &set, [](std::string_view) { return nullptr; });
    for (int c = 2; c < 10; ++c)
        painter.PaintCell(c, 3, 8, 0);
    EXPECT_EQ(painter.ApplicationCount(), 1);
    const int road = network.RoadAt(9, 3);
    EXPECT_NE(road, other);
    EXPECT_EQ(network.GetRoad(road)->paintSetName, "Road");
    EXPECT_EQ(network.GetRoad(other)->cellCount, 16);
    EXPECT_TRUE(painter.UnloadableSets().empty()); // the other road was not touched
}

namespace {

bool HasCountedProblem(const std::vector<PaintIssue>& issues)
{
    return std::any_of(issues.begin(), issues.end(), [](const PaintIssue& i) {
        return i.type == kIssueNoTPiece || (i.type == kIssueJunctionNoFit && (i.key.sideMask & 15) == 15);
    });
}

} // namespace

TEST(RoadPainter, ACrossingTheSetCannotMakeIsKeptApart)
{
    const CPaintSet set = SetWithoutJunctions();
    CRoadNetwork network = EmptyNetwork();
    std::vector<std::string> rows(20, "AAA");
    for (int r = 0; r < 20; ++r)
        DrawRoads(network, {rows[static_cast<std::size_t>(r)]}, 20, 2 + r, "Road", 48);
    for (int r = 0; r < 3; ++r)
        DrawRoads(network, {"BBBBBBBB"}, 8, 10 + r, "Road", 48);
    std::vector<TileRequest> t;
    std::vector<PaintIssue> i;
    SolveRoad(network, 0, set, t, i);
    SolveRoad(network, 1, set, t, i);
    ASSERT_FALSE(HasCountedProblem(i));

    // A 3-wide stroke from the stub across the road: joined, it would make a
    // crossing; the search keeps the crossed road apart instead.
    CRoadPainter painter;
    painter.Setup(&network, &set);
    for (int c = 16; c < 30; ++c)
        for (int r = 10; r < 13; ++r)
            painter.PaintCell(c, r, 8, 0);
    EXPECT_GT(painter.ApplicationCount(), 1);
    EXPECT_FALSE(HasCountedProblem(painter.Issues()));
    const int stroke = network.RoadAt(21, 11);
    EXPECT_EQ(stroke, network.RoadAt(29, 11));
    EXPECT_NE(network.RoadAt(21, 3), stroke);
    EXPECT_NE(network.RoadAt(21, 20), stroke);
}

TEST(RoadPainter, ADefaultApplicationWithoutCountedProblemsStays)
{
    // Joining a road of the set makes a bend the set has no turn for: issue 3,
    // which the search does not count, so the stroke stays joined.
    roadtest::RoadSetOptions options;
    options.width = 3;
    options.turns = false;
    const CPaintSet set = roadtest::MakeRoadSet(options);
    CRoadNetwork network = EmptyNetwork();
    for (int r = 0; r < 10; ++r)
        DrawRoads(network, {"AAA"}, 5, 2 + r, "Road", 48);
    CRoadPainter painter;
    painter.Setup(&network, &set);
    for (int c = 8; c < 20; ++c)
        for (int r = 9; r < 12; ++r)
            painter.PaintCell(c, r, 8, 0);
    EXPECT_EQ(painter.ApplicationCount(), 1);
    EXPECT_EQ(network.RoadAt(19, 10), network.RoadAt(5, 2));
    EXPECT_TRUE(std::any_of(painter.Issues().begin(), painter.Issues().end(),
                            [](const PaintIssue& i) { return i.type == kIssueNoEndOrBend; }));
}

TEST(RoadPainter, ATileSetFillThatRunsOutOfSlotsKeepsTheCellsBeforeIt)
{
    const CPaintSet tiles = roadtest::MakeTileSet("Tiles");
    CRoadNetwork network = EmptyNetwork(128);
    // Every slot but one used by two-cell roads of another set.
    for (int i = 0; i < CRoadNetwork::kMaxRoads - 1; ++i) {
        const int column = (i % 40) * 3;
        const int row = 40 + (i / 40) * 2;
        PaintedRoad* slot = network.GetRoad(i);
        slot->MarkUsed("Other");
        slot->GrowBox(column, row);
        slot->GrowBox(column + 1, row);
        slot->cellCount = 2;
        network.RoadIds()[static_cast<std::size_t>(row * 128 + column)] = static_cast<uint16_t>(i + 1);
        network.RoadIds()[static_cast<std::size_t>(row * 128 + column + 1)] = static_cast<uint16_t>(i + 1);
    }
    CRoadPainter painter;
    painter.Setup(&network, &tiles);
    // Two separate areas: the first takes the last free slot, the second finds none.
    const std::array<int32_t, 2> cells[] = {{2, 2}, {3, 2}, {2, 3}, {3, 3}, {10, 10}, {11, 10}};
    EXPECT_EQ(painter.PaintCells(cells, 0, 0), CRoadPainter::kResultNoRoom);
    EXPECT_TRUE(painter.IsStopped());
    EXPECT_EQ(painter.Points().size(), 4u);
    const int road = network.RoadAt(2, 2);
    ASSERT_GE(road, 0);
    EXPECT_EQ(network.RoadAt(3, 3), road);
    EXPECT_EQ(network.RoadAt(10, 10), -1);
    EXPECT_EQ(network.GetRoad(road)->paintSetName, "Tiles");
    // Each painted cell came back as a tile of the set.
    int written = 0;
    for (const PainterChange& change : painter.Changes())
        if (change.type == kPainterChangePiece && change.setIndex == 0)
            ++written;
    EXPECT_EQ(written, 4);
}

TEST(RoadPainter, WhenNoSingleContactHelpsEveryContactIsKeptApartAtOnce)
{
    // Roads A (left), B (right) and C (below) end around one 3 x 3 block;
    // a stroke coming down into the block would join all three into a
    // crossing, and keeping any one apart still leaves a T the set lacks.
    const CPaintSet set = SetWithoutJunctions();
    CRoadNetwork network = EmptyNetwork(64);
    for (int r = 0; r < 3; ++r) {
        DrawRoads(network, {std::string(12, 'A')}, 8, 20 + r, "Road", 64);
        DrawRoads(network, {std::string(12, 'B')}, 23, 20 + r, "Road", 64);
    }
    for (int r = 23; r < 35; ++r)
        DrawRoads(network, {"CCC"}, 20, r, "Road", 64);
    const int a = network.RoadAt(8, 20);
    const int b = network.RoadAt(30, 20);
    const int c = network.RoadAt(20, 30);
    ASSERT_TRUE(a != b && b != c && a != c);

    CRoadPainter painter;
    painter.Setup(&network, &set);
    for (int r = 8; r < 23; ++r)
        for (int col = 20; col < 23; ++col)
            ASSERT_EQ(painter.PaintCell(col, r, 4, 0), 0);
    // One search step: the default, one trial per contact, the break where
    // the stroke's second row comes back beside its first with one trial per
    // contact of it, then the application with all three kept apart.
    EXPECT_EQ(painter.ApplicationCount(), 1 + 3 + 1 + 3 + 1);
    EXPECT_FALSE(HasCountedProblem(painter.Issues()));
    const int stroke = network.RoadAt(21, 21);
    EXPECT_EQ(network.RoadAt(21, 8), stroke);
    for (const int other : {network.RoadAt(8, 20), network.RoadAt(30, 20), network.RoadAt(20, 30)})
        EXPECT_NE(other, stroke);
}

TEST(RoadPainter, OfTwoEqualContactsTheOneWithFewerPointsThenTheEarlierIsKeptApart)
{
    // A stroke comes down between the ends of a left and a right road: joined
    // to both it makes a T the set lacks; either one kept apart leaves a bend.
    const CPaintSet set = SetWithoutJunctions();
    struct Case
    {
        const char* name;
        char leftLetter;
        int leftRows;
        bool leftKeptApart;
    };
    const Case cases[] = {
        {"equal: the earlier slot (left) is kept apart", 'A', 3, true},
        {"equal: the earlier slot (right) is kept apart", 'B', 3, false},
        {"the left touches fewer points", 'B', 2, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CRoadNetwork network = EmptyNetwork(64);
        const char rightLetter = k.leftLetter == 'A' ? 'B' : 'A';
        for (int r = 0; r < 3; ++r) {
            if (r < k.leftRows)
                DrawRoads(network, {std::string(12, k.leftLetter)}, 8, 20 + r, "Road", 64);
            DrawRoads(network, {std::string(12, rightLetter)}, 23, 20 + r, "Road", 64);
        }
        CRoadPainter painter;
        painter.Setup(&network, &set);
        for (int r = 8; r < 23; ++r)
            for (int col = 20; col < 23; ++col)
                ASSERT_EQ(painter.PaintCell(col, r, 4, 0), 0);
        EXPECT_FALSE(HasCountedProblem(painter.Issues()));
        const int stroke = network.RoadAt(21, 21);
        EXPECT_EQ(network.RoadAt(8, 20) != stroke, k.leftKeptApart);
        EXPECT_EQ(network.RoadAt(30, 20) != stroke, !k.leftKeptApart);
    }
}

TEST(RoadPainter, AnEraseStrokeCutsARoadAndReSolvesItsParts)
{
    const CPaintSet set = roadtest::MakeRoadSet({.width = 3});
    CRoadNetwork network = EmptyNetwork();
    for (int r = 0; r < 15; ++r)
        DrawRoads(network, {"AAA"}, 10, r, "Road", 48);
    std::vector<TileRequest> tiles;
    std::vector<PaintIssue> issues;
    ASSERT_EQ(SolveRoad(network, 0, set, tiles, issues), 0);

    CRoadPainter painter;
    painter.Setup(&network, &set);
    for (int c = 9; c < 14; ++c)
        EXPECT_EQ(painter.PaintCell(c, 7, 8, 1), 0);
    EXPECT_EQ(network.RoadAt(11, 7), -1);
    const int upper = network.RoadAt(11, 3);
    const int lower = network.RoadAt(11, 10);
    ASSERT_GE(upper, 0);
    ASSERT_GE(lower, 0);
    EXPECT_NE(upper, lower);
    // Over the whole stroke the three erased cells became road-free.
    std::vector<PainterChange> cancelled;
    int noRoad = 0;
    for (const PainterChange& change : painter.Changes())
        noRoad += change.type == kPainterChangeNoRoad ? 1 : 0;
    EXPECT_LE(noRoad, 1); // the last point erased one cell
    painter.CancelStroke(cancelled);
    EXPECT_EQ(network.RoadAt(11, 7), 0);
    EXPECT_GE(cancelled.size(), 3u);
}

TEST(RoadPainter, AFillReportsTheChangesAgainstTheStateBeforeIt)
{
    const CPaintSet set = roadtest::MakeRoadSet({.width = 3});
    CRoadNetwork filled = EmptyNetwork();
    CRoadNetwork stepped = EmptyNetwork();
    std::vector<std::array<int32_t, 2>> cells;
    for (int r = 5; r < 8; ++r)
        for (int c = 5; c < 20; ++c)
            cells.push_back({c, r});
    CRoadPainter fill;
    fill.Setup(&filled, &set);
    EXPECT_EQ(fill.PaintCell(5, 4, 4, 0), 0); // a first point before the fill
    EXPECT_EQ(fill.PaintCells(cells, 8, 0), 0);
    CRoadPainter steps;
    steps.Setup(&stepped, &set);
    steps.PaintCell(5, 4, 4, 0);
    std::map<int, PainterChange> net;
    for (const auto& cell : cells) {
        steps.PaintCell(cell[0], cell[1], 8, 0);
        for (const PainterChange& change : steps.Changes())
            net[change.row * 48 + change.column] = change;
    }
    EXPECT_TRUE(filled.Equals(stepped));
    std::map<int, PainterChange> reported;
    for (const PainterChange& change : fill.Changes())
        reported[change.row * 48 + change.column] = change;
    // Every cell the steps changed for good is reported once, with its final tile.
    for (const auto& [cell, change] : net) {
        if (change.type == kPainterChangeRestore)
            continue;
        ASSERT_TRUE(reported.count(cell)) << cell;
        EXPECT_EQ(reported[cell], change);
    }
    EXPECT_EQ(fill.Changes().size(), reported.size());
}

TEST(RoadPainter, CountsTheCellsAnEraseRemovedForWantOfASlot)
{
    const CPaintSet set = roadtest::MakeRoadSet({.width = 3});
    CRoadNetwork network = EmptyNetwork(128);
    DrawRoads(network, {"AAA"}, 2, 2, "Road", 128);
    for (int i = 1; i < CRoadNetwork::kMaxRoads; ++i) {
        const int column = (i % 40) * 3;
        const int row = 40 + (i / 40) * 2;
        PaintedRoad* slot = network.GetRoad(i);
        slot->MarkUsed("Other");
        slot->GrowBox(column, row);
        slot->GrowBox(column + 1, row);
        slot->cellCount = 2;
        for (int c = column; c < column + 2; ++c)
            network.RoadIds()[static_cast<std::size_t>(row * 128 + c)] = static_cast<uint16_t>(i + 1);
    }
    CRoadPainter painter;
    painter.Setup(&network, &set, [](std::string_view) { return nullptr; });
    EXPECT_EQ(painter.PaintCell(3, 2, 0, 1), 0);
    // The middle cell went; of the two one-cell parts the second found no slot.
    EXPECT_EQ(network.RoadAt(2, 2), 0);
    EXPECT_EQ(network.RoadAt(3, 2), -1);
    EXPECT_EQ(network.RoadAt(4, 2), -1);
    EXPECT_EQ(painter.RemovedCellCount(), 1);
    std::vector<PainterChange> undo;
    painter.CancelStroke(undo);
    EXPECT_EQ(network.RoadAt(4, 2), 0);
}

TEST(RoadPainter, TileSetCellsLeftWithoutACornerTileAreCleanedUp)
{
    // A stroke of another set cuts a 4 x 4 tile-set area one column from its
    // left edge: that column is left one cell wide, a shape the tile set has
    // no tile for, so it goes; the two columns on the right stay.
    const CPaintSet tiles = roadtest::MakeTileSet("Tiles");
    const CPaintSet set = roadtest::MakeRoadSet({.width = 3});
    CRoadNetwork network = EmptyNetwork();
    for (int r = 10; r < 14; ++r)
        DrawRoads(network, {"AAAA"}, 10, r, "Tiles", 48);
    std::vector<TileRequest> requests;
    std::vector<PaintIssue> issues;
    ASSERT_EQ(SolveRoad(network, 0, tiles, requests, issues), 0);
    CRoadPainter painter;
    painter.Setup(&network, &set, [&](std::string_view name) { return name == "Tiles" ? &tiles : nullptr; });
    for (int r = 8; r < 16; ++r)
        painter.PaintCell(11, r, 4, 0);
    for (int r = 10; r < 14; ++r) {
        EXPECT_EQ(network.RoadAt(10, r), -1) << r;
        const int right = network.RoadAt(12, r);
        ASSERT_GE(right, 0);
        EXPECT_EQ(network.GetRoad(right)->paintSetName, "Tiles");
        EXPECT_EQ(network.GetRoad(network.RoadAt(11, r))->paintSetName, "Road");
    }
    EXPECT_EQ(painter.SetNames(), (std::vector<std::string>{"Road", "Tiles"}));
    EXPECT_TRUE(painter.UnloadableSets().empty());
}
