/*
 * Checks the solver that turns the painted cells of a road into tiles from a paint set. Letter
 * maps are drawn into a network and solved; the resulting tiles are read back as letters and
 * compared, together with issues, placements and tile requests. The inner steps are also driven
 * alone: a pass that only computes a solution, the commit that writes it and records backups, and
 * the restore that undoes it. A solve that returns 0 went through, with or without issues, while
 * -1 means that it was refused and left network and lists as they were.
 */
#include "roads/RoadSolver.h"

#include "roads/CornerTemplate.h"
#include "roads/RoadAnalysis.h"
#include "roads/RoadFit.h"
#include "roads/RoadTestMap.h"
#include "roads/TestPaintSets.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using roadtest::DrawRoads;

namespace {

using SolverLines = std::vector<std::string>;

// The inverse of the drawing characters of the test sets; '?' for others,
// '.' for a cell without a tile.
char CharOfTile(uint16_t value)
{
    // The '.' is listed but skipped in the match, so a tile drawn as '.' in a piece, its ground,
    // reads back as '?'. Cross-section zero is written 'M' in the expected maps, so a match on '0'
    // is turned into 'M' as well.
    static const std::string chars = ".EMFfRrXYZ0123456789";
    for (const char c : chars)
        if (roadtest::TileOfChar(c) == value && c != '.')
            return c == '0' ? 'M' : c;
    return '?';
}

// The solved tiles of the network over a window: '.' no road, '#' a road
// cell without a tile, else the tile's drawing character.
SolverLines TilesOf(const CRoadNetwork& network, int column0, int row0, int width, int height)
{
    SolverLines out;
    const int n = network.GetGridSize();
    for (int r = row0; r < row0 + height; ++r) {
        std::string line;
        for (int c = column0; c < column0 + width; ++c) {
            // The window has to lie inside the grid, as the index is not checked. In the raw id
            // grid zero means no road, so road 0 has a non-zero id there, whereas RoadAt gives -1
            // for an empty cell and 0 for road 0.
            const auto i = static_cast<std::size_t>(r * n + c);
            if (network.RoadIds()[i] == 0)
                line += '.';
            else if ((network.CellFlags()[i] & kRoadCellHasPiece) == 0)
                line += '#';
            else
                line += CharOfTile(network.PieceCells()[i]);
        }
        out.push_back(line);
    }
    return out;
}

CRoadNetwork CopyOfNetwork(const CRoadNetwork& network)
{
    CRoadNetwork copy;
    copy.CopyFrom(network);
    return copy;
}

// A set without a whole T piece, only two halves from which one can be put together. Each half is
// 6 wide and 8 high; laid over each other on the 4-wide stem they give 8 columns. The outer column
// of each half reads "..EMMMME", a bar arm of 6 rows starting at row 2, and so fits a barWidth of
// 6.
CPaintSet AssembledTSet(int barWidth = 6)
{
    CPaintSet set;
    set.SetName("Road");
    set.textureNames.assign(32, "t");
    const int ns = roadtest::AddDrawnPiece(set, "NS", {"EMME"});
    set.SetStraightDirection(ns, kStraightVertical);
    // The bar's cross-section as one column: 6 gives "EMMMME". barWidth must be at least 1, since
    // front and back need a character to replace.
    std::string column(static_cast<std::size_t>(barWidth), 'M');
    column.front() = 'E';
    column.back() = 'E';
    std::vector<uint16_t> cells;
    for (char c : column)
        cells.push_back(roadtest::TileOfChar(c));
    const int ew = set.AddPiece("EW", 1, barWidth, cells);
    set.SetStraightDirection(ew, kStraightHorizontal);
    const int diag = roadtest::AddDrawnPiece(set, "Diag", {"FffF", "FffF"});
    set.SetStraightDirection(diag, kStraightFalling);
    roadtest::AddDrawnPiece(set, "Half left",
                            {"..EMME", ".FMMMF", "EFMMMF", "MMMMMF", "MMMMMF", "MMMMMF", "MMMMMF", "EFFFFF"});
    roadtest::AddDrawnPiece(set, "Half right",
                            {"EMME..", "FMMMF.", "FMMMFE", "FMMMMM", "FMMMMM", "FMMMMM", "FMMMMM", "FFFFFE"});
    return set;
}

struct Solved
{
    CRoadNetwork network;
    std::vector<TileRequest> requests;
    std::vector<PaintIssue> issues;
    int result = 0;
};

// Draws the map at (2, 2) as road 0 and solves it.
Solved SolveMap(std::initializer_list<std::string_view> map, const CPaintSet& set)
{
    Solved s;
    // The road takes the set's own name, because SolveRoad refuses a set whose name differs from
    // the road's.
    DrawRoads(s.network, map, 2, 2, set.GetName());
    s.result = SolveRoad(s.network, 0, set, s.requests, s.issues);
    return s;
}

std::vector<int> IssueTypes(const std::vector<PaintIssue>& issues)
{
    std::vector<int> types;
    for (const PaintIssue& issue : issues)
        types.push_back(issue.type);
    return types;
}

CPaintSet SetWithout(bool turns, bool tees)
{
    roadtest::RoadSetOptions options;
    options.turns = turns;
    options.tees = tees;
    // The crossing goes with the tees, so SetWithout(true, false) serves both the T and the
    // four-arm cases that need a set without junction pieces.
    options.crossing = tees;
    return roadtest::MakeRoadSet(options);
}

// A T whose stem (4 wide) comes from the top and whose bar is barWidth rows.
std::vector<std::string> TMap(int barWidth, int rightBarWidth)
{
    // The stem is 7 rows at columns 10 to 13 and runs on through the bar, down to the wider arm's
    // last row. TMap(6, 5) gives 13 rows whose last one stops after column 13, so the right arm is
    // one row short.
    std::vector<std::string> rows(7, std::string(10, '.') + "AAAA" + std::string(10, '.'));
    for (int r = 0; r < std::max(barWidth, rightBarWidth); ++r) {
        std::string row(24, '.');
        for (int c = 0; c < 24; ++c) {
            const bool left = c < 10 && r < barWidth;
            const bool middle = c >= 10 && c < 14 && r < std::max(barWidth, rightBarWidth);
            const bool right = c >= 14 && r < rightBarWidth;
            if (left || middle || right)
                row[static_cast<std::size_t>(c)] = 'A';
        }
        rows.push_back(row);
    }
    return rows;
}

Solved SolveRows(const std::vector<std::string>& rows, const CPaintSet& set)
{
    Solved s;
    s.network.SetGridSize(32);
    int r = 0;
    // The rows are made at run time and so cannot go through SolveMap's initializer list. Each is
    // drawn by itself one row further down, and all go to road 0 as they use the letter A.
    for (const std::string& row : rows)
        DrawRoads(s.network, {row}, 2, 2 + r++, set.GetName());
    s.result = SolveRoad(s.network, 0, set, s.requests, s.issues);
    return s;
}

const std::initializer_list<std::string_view> kBendMap = {"AAAA........", "AAAA........", "AAAA........",
                                                          "AAAA........", "AAAA........", "AAAAAAAAAAAA",
                                                          "AAAAAAAAAAAA", "AAAAAAAAAAAA", "AAAAAAAAAAAA"};
const std::initializer_list<std::string_view> kTMap = {
    "AAAAAAAAAAAAAAAA", "AAAAAAAAAAAAAAAA", "AAAAAAAAAAAAAAAA", "AAAAAAAAAAAAAAAA", "......AAAA......",
    "......AAAA......", "......AAAA......", "......AAAA......", "......AAAA......"};
const std::initializer_list<std::string_view> kCrossMap = {
    "......AAAA......", "......AAAA......", "......AAAA......", "......AAAA......", "......AAAA......",
    "AAAAAAAAAAAAAAAA", "AAAAAAAAAAAAAAAA", "AAAAAAAAAAAAAAAA", "AAAAAAAAAAAAAAAA", "......AAAA......",
    "......AAAA......", "......AAAA......", "......AAAA......", "......AAAA......"};
// A bar 4 wide whose last row is one cell short: a ragged end.
const std::initializer_list<std::string_view> kRaggedEndMap = {"AAAA", "AAAA", "AAAA", "AAAA",
                                                               "AAAA", "AAAA", "AAA."};

} // namespace

TEST(RoadSolver, SolvesTheBasicShapes)
{
    struct Case
    {
        const char* name;
        std::initializer_list<std::string_view> map;
        CPaintSet set;
        SolverLines tiles; // the map's window
        std::vector<int> issues;
        int placements;
    };
    // A node that no piece fits keeps its cells as '#', while the arms around it still get their
    // tiles and the result stays 0. Placements count node pieces only: the diagonal is filled
    // completely and has none. With the same reduced set, three arms give kIssueNoTPiece and four
    // give kIssueJunctionNoFit. The last case has a road 5 wide and a straight 4 wide, so the
    // whole stretch stays without tiles.
    const Case cases[] = {
        {"bend",
         kBendMap,
         roadtest::MakeRoadSet(),
         {"EMME........", "EMME........", "EMME........", "EMME........", "EMME........", "EMMEEEEEEEEE",
          "EMMMMMMMMMMM", "EMMMMMMMMMMM", "EEEEEEEEEEEE"},
         {},
         1},
        {"bend without turns",
         kBendMap,
         SetWithout(false, true),
         {"EMME........", "EMME........", "EMME........", "EMME........", "EMME........", "####EEEEEEEE",
          "####MMMMMMMM", "####MMMMMMMM", "####EEEEEEEE"},
         {kIssueNoEndOrBend},
         0},
        {"T",
         kTMap,
         roadtest::MakeRoadSet(),
         {"EEEEEEEEEEEEEEEE", "MMMMMMMMMMMMMMMM", "MMMMMMMMMMMMMMMM", "EEEEEEEMMEEEEEEE", "......EMME......",
          "......EMME......", "......EMME......", "......EMME......", "......EMME......"},
         {},
         1},
        {"T without T pieces",
         kTMap,
         SetWithout(true, false),
         {"EEEEEE####EEEEEE", "MMMMMM####MMMMMM", "MMMMMM####MMMMMM", "EEEEEE####EEEEEE", "......EMME......",
          "......EMME......", "......EMME......", "......EMME......", "......EMME......"},
         {kIssueNoTPiece},
         0},
        {"crossing",
         kCrossMap,
         roadtest::MakeRoadSet(),
         {"......EMME......", "......EMME......", "......EMME......", "......EMME......", "......EMME......",
          "EEEEEEEMMEEEEEEE", "MMMMMMMMMMMMMMMM", "MMMMMMMMMMMMMMMM", "EEEEEEEMMEEEEEEE", "......EMME......",
          "......EMME......", "......EMME......", "......EMME......", "......EMME......"},
         {},
         1},
        {"four arms without a crossing piece",
         kCrossMap,
         SetWithout(true, false),
         {"......EMME......", "......EMME......", "......EMME......", "......EMME......", "......EMME......",
          "EEEEEE####EEEEEE", "MMMMMM####MMMMMM", "MMMMMM####MMMMMM", "EEEEEE####EEEEEE", "......EMME......",
          "......EMME......", "......EMME......", "......EMME......", "......EMME......"},
         {kIssueJunctionNoFit},
         0},
        {"diagonal",
         {"AAAA.........", ".AAAA........", "..AAAA.......", "...AAAA......", "....AAAA.....",
          ".....AAAA....", "......AAAA..."},
         roadtest::MakeRoadSet(),
         {"FffF.........", ".FffF........", "..FffF.......", "...FffF......", "....FffF.....",
          ".....FffF....", "......FffF..."},
         {},
         0},
        {"stretch wider than the straights allow",
         {"AAAAA", "AAAAA", "AAAAA", "AAAAA", "AAAAA", "AAAAA"},
         [] {
             CPaintSet set;
             set.SetName("Road");
             set.textureNames.assign(32, "t");
             set.SetStraightDirection(roadtest::AddDrawnPiece(set, "NS", {"EMYE"}), kStraightVertical);
             return set;
         }(),
         {"#####", "#####", "#####", "#####", "#####", "#####"},
         {kIssueNoStraight},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Solved s = SolveMap(c.map, c.set);
        EXPECT_EQ(s.result, 0);
        const int width = static_cast<int>(c.map.begin()->size());
        EXPECT_EQ(TilesOf(s.network, 2, 2, width, static_cast<int>(c.map.size())), c.tiles);
        EXPECT_EQ(IssueTypes(s.issues), c.issues);
        EXPECT_EQ(s.network.GetPlacementCount(), c.placements);
        for (const PaintIssue& issue : s.issues)
            EXPECT_EQ(issue.road, 0);
    }
}

TEST(RoadSolver, IssueSpotsAndKeys)
{
    const Solved t = SolveMap(kTMap, SetWithout(true, false));
    ASSERT_EQ(t.issues.size(), 1u);
    EXPECT_EQ(t.issues[0].column, 8); // the node's first cell
    EXPECT_EQ(t.issues[0].row, 2);
    // Bit n of the mask belongs to entry n of the array, in the order top, right, bottom, left.
    // 0b1110 has no top arm, so that entry is -1; the right and left arms start at row 2 and the
    // bottom arm at column 8.
    EXPECT_EQ(t.issues[0].key, (PlacementKey{0b1110, {-1, 2, 8, 2}}));
    EXPECT_EQ(t.issues[0].currentPiece, -1);

    const Solved wide = SolveMap({"AAAAA", "AAAAA", "AAAAA", "AAAAA", "AAAAA", "AAAAA"}, [] {
        CPaintSet set;
        set.SetName("Road");
        set.SetStraightDirection(roadtest::AddDrawnPiece(set, "NS", {"EMYE"}), kStraightVertical);
        return set;
    }());
    ASSERT_EQ(wide.issues.size(), 1u);
    EXPECT_EQ(wide.issues[0].column, 2);
    EXPECT_EQ(wide.issues[0].row, 2);
    // An issue on a stretch has no node behind it: the mask is 0 and every entry -1, and the spot
    // is the stretch's first cell.
    EXPECT_EQ(wide.issues[0].key, (PlacementKey{0, {-1, -1, -1, -1}}));
}

TEST(RoadSolver, TileRequestsNameEveryChangedCellOnce)
{
    Solved s = SolveMap(kBendMap, roadtest::MakeRoadSet());
    const int n = s.network.GetGridSize();
    std::vector<int> cells;
    for (const TileRequest& r : s.requests) {
        cells.push_back(r.row * n + r.column);
        EXPECT_EQ(r.tile, s.network.PieceCells()[static_cast<std::size_t>(r.row * n + r.column)]);
    }
    // The cells had no tiles before, so each one is a change and the number of requests must equal
    // the road's cell count. Equal numbers alone would not do: after sorting, a repeated cell
    // stands next to its twin, where adjacent_find sees it.
    std::sort(cells.begin(), cells.end());
    EXPECT_TRUE(std::adjacent_find(cells.begin(), cells.end()) == cells.end());
    EXPECT_EQ(static_cast<int>(cells.size()), s.network.GetRoad(0)->cellCount);

    // Solving again changes nothing and asks for nothing.
    const CRoadNetwork before = CopyOfNetwork(s.network);
    std::vector<TileRequest> again;
    std::vector<PaintIssue> issues;
    EXPECT_EQ(SolveRoad(s.network, 0, roadtest::MakeRoadSet(), again, issues), 0);
    EXPECT_TRUE(again.empty());
    EXPECT_TRUE(s.network.Equals(before));
}

TEST(RoadSolver, CrossSectionsContinueFromTheFirstEnd)
{
    // A six-cross-section straight between a turn whose join shows
    // cross-section 3 and one whose join shows 5.
    roadtest::RoadSetOptions options;
    options.sections = 6;
    // With the other node pieces switched off, each corner can take only the turn drawn for it
    // below.
    options.turns = options.ends = options.tees = options.crossing = options.diagonals = false;
    CPaintSet set = roadtest::MakeRoadSet(options);
    roadtest::AddDrawnPiece(set, "Turn bottom-left 3", {"EEEE", "MMME", "MMME", "E33E"});
    roadtest::AddDrawnPiece(set, "Turn top-right 5", {"E55E", "EMMM", "EMMM", "EEEE"});
    const Solved s = SolveMap({"AAAAAAAAAAAA........", "AAAAAAAAAAAA........", "AAAAAAAAAAAA........",
                               "AAAAAAAAAAAA........", "........AAAA........", "........AAAA........",
                               "........AAAA........", "........AAAA........", "........AAAA........",
                               "........AAAA........", "........AAAA........", "........AAAA........",
                               "........AAAA........", "........AAAA........", "........AAAAAAAAAAAA",
                               "........AAAAAAAAAAAA", "........AAAAAAAAAAAA", "........AAAAAAAAAAAA"},
                              set);
    EXPECT_TRUE(s.issues.empty());
    // The upper turn ends in cross-section 3 at row 5, so the ten rows below go on with 4, 5, 0, 1
    // and so on, up to (3 + 10) % 6 = 1 at row 15. The lower turn begins with 5 where 2 would
    // follow, so the break in the sequence falls at the second end.
    EXPECT_EQ(TilesOf(s.network, 10, 6, 4, 10),
              (SolverLines{"E44E", "E55E", "EMME", "E11E", "E22E", "E33E", "E44E", "E55E", "EMME", "E11E"}));
    EXPECT_EQ(TilesOf(s.network, 10, 5, 4, 1), (SolverLines{"E33E"}));
    EXPECT_EQ(TilesOf(s.network, 10, 16, 4, 1), (SolverLines{"E55E"}));
}

TEST(RoadSolver, TwoFittingPiecesLeaveTheChoiceOpenAndAForcedChoiceStays)
{
    CPaintSet set = roadtest::MakeRoadSet();
    const int first = roadtest::PieceIndex(set, roadtest::kTNoTop);
    const int second = roadtest::AddDrawnPiece(set, "T no top again", {"EEEE", "MMMM", "MMMM", "EMME"});
    Solved s = SolveMap(kTMap, set);
    ASSERT_EQ(s.issues.size(), 1u);
    const PaintIssue open = s.issues[0];
    EXPECT_EQ(open.type, kIssueChoiceOpen);
    EXPECT_EQ(open.currentPiece, first);
    EXPECT_EQ(open.column, 8);
    EXPECT_EQ(open.row, 2);
    // Both pieces fit at the same place, the node's 4 by 4 cells from (8, 2). The lower index is
    // placed for now, and the choice is left to the user as an issue.
    EXPECT_EQ(open.options, (std::vector<IssueOption>{{first, 8, 2, 4, 4, 1}, {second, 8, 2, 4, 4, 1}}));
    ASSERT_EQ(s.network.GetPlacementCount(), 1);
    EXPECT_EQ(s.network.Placements()[0].pieceIndex, first);

    std::vector<TileRequest> requests;
    std::vector<PaintIssue> issues;
    EXPECT_EQ(ApplyPieceChoice(s.network, 0, open.key, second, set, requests, issues), 0);
    ASSERT_EQ(s.network.GetPlacementCount(), 1);
    EXPECT_EQ(s.network.Placements()[0].pieceIndex, second);
    EXPECT_EQ(s.network.Placements()[0].userChosen, 1);
    // Both T pieces show the same letters, so this confirms the tiles, but only pieceIndex tells
    // which piece was placed.
    EXPECT_EQ(TilesOf(s.network, 8, 2, 4, 4), (SolverLines{"EEEE", "MMMM", "MMMM", "EMME"}));

    // Later solves keep the user's piece; the choice stays listed.
    issues.clear();
    EXPECT_EQ(SolveRoad(s.network, 0, set, requests, issues), 0);
    EXPECT_EQ(s.network.Placements()[0].pieceIndex, second);
    EXPECT_EQ(s.network.Placements()[0].userChosen, 1);
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].type, kIssueChoiceOpen);
    EXPECT_EQ(issues[0].currentPiece, second);
}

TEST(RoadSolver, AForcedChoiceThatFlipsFailsAndRestoresEverything)
{
    const CPaintSet set = roadtest::MakeRoadSet();
    Solved s = SolveMap(kRaggedEndMap, set);
    // The end piece fills the ragged row, the next pass sees a plain bar and
    // the piece flips away: the solver settles with the end avoided.
    EXPECT_EQ(s.result, 0);
    EXPECT_EQ(IssueTypes(s.issues), (std::vector<int>{kIssueNoEndOrBend}));
    EXPECT_EQ(s.network.GetPlacementCount(), 0);
    ASSERT_EQ(s.issues.size(), 1u);

    const CRoadNetwork before = CopyOfNetwork(s.network);
    // The lists are filled beforehand, so a failed call that cleared them or added to them would
    // show.
    std::vector<TileRequest> requests{{1, 2, 3}};
    std::vector<PaintIssue> issues{PaintIssue{}};
    const auto requestsBefore = requests;
    const auto issuesBefore = issues;
    const int endTop = roadtest::PieceIndex(set, roadtest::kEndTop);
    EXPECT_EQ(ApplyPieceChoice(s.network, 0, s.issues[0].key, endTop, set, requests, issues), -1);
    EXPECT_TRUE(s.network.Equals(before));
    EXPECT_EQ(requests, requestsBefore);
    EXPECT_EQ(issues, issuesBefore);
}

TEST(RoadSolver, AfterEachAttemptTheForcedChoiceIsJudgedBeforeTheRetryLimit)
{
    struct Case
    {
        bool anyFlipping;
        bool forcedFlips;
        int attempt;
        AttemptOutcome outcome;
    };
    // Attempts count from 0, so with a flipping piece 0 to 7 are retried and 8, the ninth, is the
    // last and keeps what it has. A forced piece among the flipping ones fails at once, and at
    // attempt 8 too; were the limit checked first, the ninth attempt would return Keep and accept
    // a choice that does not hold.
    const Case cases[] = {
        {false, false, 0, AttemptOutcome::Keep},
        {false, false, 8, AttemptOutcome::Keep},
        {true, false, 0, AttemptOutcome::Retry},
        {true, false, 7, AttemptOutcome::Retry},
        {true, false, 8, AttemptOutcome::Keep},
        {true, true, 0, AttemptOutcome::ForcedChoiceFails},
        {true, true, 7, AttemptOutcome::ForcedChoiceFails},
        // The ninth attempt: the user's piece still cannot hold.
        {true, true, 8, AttemptOutcome::ForcedChoiceFails},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AfterSolveAttempt(c.anyFlipping, c.forcedFlips, c.attempt), c.outcome)
            << c.anyFlipping << c.forcedFlips << " attempt " << c.attempt;
}

TEST(RoadSolver, RefusedForcedChoicesAndBadRoadsChangeNothing)
{
    const CPaintSet set = roadtest::MakeRoadSet();
    Solved s = SolveMap(kTMap, set);
    const CRoadNetwork before = CopyOfNetwork(s.network);
    std::vector<TileRequest> requests;
    std::vector<PaintIssue> issues;
    const PlacementKey tKey = s.network.Placements()[0].key;
    const PlacementKey nowhere{1, {5, -1, -1, -1}};
    const int turn = roadtest::PieceIndex(set, roadtest::kTurnTopRight);
    EXPECT_EQ(ApplyPieceChoice(s.network, 0, nowhere, 0, set, requests, issues), -1);
    // The turn exists in the set but does not fit the T node's three arms; the next two calls use
    // the indexes just past the end and just before the start.
    EXPECT_EQ(ApplyPieceChoice(s.network, 0, tKey, turn, set, requests, issues), -1);
    EXPECT_EQ(ApplyPieceChoice(s.network, 0, tKey, set.GetPieceCount(), set, requests, issues), -1);
    EXPECT_EQ(ApplyPieceChoice(s.network, 0, tKey, -1, set, requests, issues), -1);
    EXPECT_EQ(SolveRoad(s.network, 5, set, requests, issues), -1);
    EXPECT_EQ(SolveRoad(s.network, -1, set, requests, issues), -1);
    EXPECT_EQ(SolveRoad(s.network, 0, roadtest::MakeRoadSet({.name = "Other"}), requests, issues), -1);
    // This set carries the road's own name, so a differing name is not the reason for the refusal.
    const CPaintSet tiles = roadtest::MakeTileSet("Road");
    EXPECT_EQ(ApplyPieceChoice(s.network, 0, tKey, kPieceAssembledT, tiles, requests, issues), -1);
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(issues.empty());
    EXPECT_TRUE(s.network.Equals(before));

    // A pass refuses a forced key no node has, and a piece that does not fit there.
    RoadSolution solution;
    // One flag for each piece, 1 for a half of the Assembled T; this set uses none, so all are 0.
    std::vector<uint8_t> parts(static_cast<std::size_t>(set.GetPieceCount()), 0);
    EXPECT_EQ(SolvePass(s.network, 0, set, parts, &nowhere, 0, {}, solution), -1);
    EXPECT_EQ(SolvePass(s.network, 0, set, parts, &tKey, turn, {}, solution), -1);
    EXPECT_EQ(SolvePass(s.network, 0, set, parts, &tKey, roadtest::PieceIndex(set, roadtest::kTNoTop), {},
                        solution),
              0);
    EXPECT_EQ(solution.forced.size(), 16u);
}

TEST(RoadAnalysis, APassFitsBothEndsOfAStraight)
{
    CRoadNetwork network;
    DrawRoads(network, {".AA.", "AAAA", "AAAA", "AAAA", "AAAA", "AAAA", "AAAA", ".AA."}, 2, 2);
    const CPaintSet set = roadtest::MakeRoadSet();
    RoadSolution solution;
    std::vector<uint8_t> parts(static_cast<std::size_t>(set.GetPieceCount()), 0);
    ASSERT_EQ(SolvePass(network, 0, set, parts, nullptr, -1, {}, solution), 0);
    EXPECT_TRUE(solution.issues.empty());
    ASSERT_EQ(solution.descriptors.size(), 2u);
    // The piece is called after the side where the road joins it, so kEndBottom closes the upper
    // end. Its corner is at row 1, one row above the drawn road, which begins at row 2; the lower
    // end piece starts at the road's last row, 9.
    EXPECT_EQ(solution.descriptors[0].pieceIndex, roadtest::PieceIndex(set, roadtest::kEndBottom));
    EXPECT_EQ(solution.descriptors[0].cornerRow, 1); // its bottom row on the node
    EXPECT_EQ(solution.descriptors[1].pieceIndex, roadtest::PieceIndex(set, roadtest::kEndTop));
    EXPECT_EQ(solution.descriptors[1].cornerRow, 9);
    for (const int32_t cell : solution.touched) {
        const uint8_t state = SolutionStateAt(solution, cell);
        EXPECT_TRUE(state == kSolutionPieceCell || state == kSolutionStretchCell);
    }
    // The pass changed nothing.
    EXPECT_EQ(network.GetPlacementCount(), 0);
}

TEST(AssembledT, IsACandidateAndAlwaysLeavesTheChoiceOpen)
{
    const CPaintSet set = AssembledTSet();
    const Solved s = SolveRows(TMap(6, 6), set);
    EXPECT_EQ(s.result, 0);
    ASSERT_EQ(s.issues.size(), 1u);
    EXPECT_EQ(s.issues[0].type, kIssueChoiceOpen);
    EXPECT_EQ(s.issues[0].currentPiece, kPieceAssembledT);
    ASSERT_EQ(s.issues[0].options.size(), 1u);
    // The map is drawn at (2, 2), so the stem has columns 12 to 15 and the bar starts at row 9.
    // The piece has 2 more columns on both sides of the stem and 2 stem rows above the bar, which
    // puts its corner at (10, 7) with a size of 8 by 8. Only one option is listed and the choice
    // still stays open, whereas a single whole T piece is placed without an issue.
    EXPECT_EQ(s.issues[0].options[0], (IssueOption{kPieceAssembledT, 10, 7, 8, 8, 1}));
    ASSERT_EQ(s.network.GetPlacementCount(), 1);
    EXPECT_EQ(s.network.Placements()[0].pieceIndex, kPieceAssembledT);
    // Bar band, stem band, the stem's middle where it meets the bar, then
    // the two halves' corner regions ('?' is the halves' ground tile).
    EXPECT_EQ(TilesOf(s.network, 10, 7, 8, 8), (SolverLines{"??EMME??", "?FEMMEF?", "EFMMMMFE", "MMMMMMMM",
                                                            "MMMMMMMM", "MMMMMMMM", "MMMMMMMM", "EEMMMMEE"}));
}

TEST(AssembledT, PieceLayoutAndJoins)
{
    const CPaintSet set = AssembledTSet();
    CRoadNetwork network;
    network.SetGridSize(32);
    int r = 0;
    for (const std::string& row : TMap(6, 6))
        DrawRoads(network, {row}, 2, 2 + r++);
    RoadTrace trace;
    trace.Trace(network, 0);
    ASSERT_EQ(trace.nodes.size(), 1u);
    std::vector<WorkStretch> stretches;
    for (const RoadStretch& st : trace.stretches) {
        WorkStretch ws;
        ws.traced = st;
        ws.direction = st.direction;
        ws.crossExtent = st.width;
        stretches.push_back(ws);
    }
    std::vector<uint8_t> parts;
    for (int p = 0; p < set.GetPieceCount(); ++p)
        parts.push_back(set.IsAssembledTPart(p) ? 1 : 0);
    PaintSetPiece piece;
    ASSERT_TRUE(BuildAssembledT(set, parts, trace.nodes[0], stretches, piece));
    EXPECT_EQ(piece.name, "Assembled T");
    EXPECT_EQ(piece.width, 8);
    EXPECT_EQ(piece.height, 8);
    EXPECT_EQ(piece.straightDirection, kStraightNone);
    // A join begins with its side, the offset along that side and the length: the 4-wide stem from
    // column 2 of the top, and 6-row bar arms from row 2 on the left and right.
    EXPECT_EQ(piece.joins,
              (std::vector<PieceJoin>{{kSideTop, 2, 4, 0}, {kSideLeft, 2, 6, 1}, {kSideRight, 2, 6, 1}}));
    // In these masks bit 0 is top, 1 right, 2 bottom and 3 left: 0b1011 is a bar with the stem
    // from above, which the halves cover, and 0b0011 has only two arms. A set with whole T pieces
    // needs no half flags, so the empty list is enough.
    EXPECT_TRUE(CanMakeT(set, parts, 0b1011));
    EXPECT_FALSE(CanMakeT(set, parts, 0b1110)); // a stem from below has no halves
    EXPECT_FALSE(CanMakeT(set, parts, 0b0011));
    EXPECT_TRUE(CanMakeT(roadtest::MakeRoadSet(), {}, 0b1110));
}

TEST(AssembledT, BarArmsOfDifferentWidthsGetNoAssembledT)
{
    // Bar arms 6 and 5 rows: no Assembled T; the set could make one, so issue 4.
    const Solved s = SolveRows(TMap(6, 5), AssembledTSet());
    EXPECT_EQ(IssueTypes(s.issues), (std::vector<int>{kIssueJunctionNoFit}));
    EXPECT_EQ(s.network.GetPlacementCount(), 0);
}

TEST(RoadSolver, RefusedCellsKeepTheirEarlierTile)
{
    CRoadNetwork network;
    DrawRoads(network, {"AAA"}, 0, 0);
    const int n = network.GetGridSize();
    network.PieceCells()[1] = 77;
    network.CellFlags()[1] |= kRoadCellHasPiece;
    // Each backup holds the cell, its stored road id, its tile and its flags. Cell 1 has two, and
    // the first one counts, being the older; taking the later one would bring back tile 5 instead
    // of 77.
    std::vector<CellBackup> backups{{1, 1, 77, static_cast<uint8_t>(kRoadCellPainted | kRoadCellHasPiece)},
                                    {1, 1, 5, kRoadCellPainted},
                                    {2, 1, 0, kRoadCellPainted}};
    network.PieceCells()[1] = 9;
    network.PieceCells()[2] = 9;
    network.CellFlags()[2] |= kRoadCellHasPiece;
    std::vector<TileRequest> requests{{0, 0, 4}, {1, 0, 9}, {2, 0, 9}, {1, 0, 9}};
    // Cells 1 and 2 are refused. Cell 1 gets tile 77 back; cell 2 had none, so its flag is cleared
    // along with the tile. Both requests for cell 1 and the one for cell 2 are removed, or they
    // would still ask for tiles the network no longer has.
    RestoreRefusedCells(network, 0, {1, 2}, backups, requests, 1);
    EXPECT_EQ(network.PieceCells()[1], 77);
    EXPECT_NE(network.CellFlags()[1] & kRoadCellHasPiece, 0);
    EXPECT_EQ(network.PieceCells()[2], 0);
    EXPECT_EQ(network.CellFlags()[2] & kRoadCellHasPiece, 0);
    EXPECT_EQ(requests, (std::vector<TileRequest>{{0, 0, 4}}));
    (void)n;
}

TEST(RoadSolver, CommitMatchesPlacementsToDescriptorsByKey)
{
    CRoadNetwork network;
    DrawRoads(network, {"AA", "AA"}, 0, 0);
    const PlacementKey a{1, {0, -1, -1, -1}};
    const PlacementKey b{4, {-1, -1, 0, -1}};
    PiecePlacement kept;
    kept.road = 0;
    kept.key = a;
    kept.pieceIndex = 3;
    kept.pieceName = "old";
    // This one differs from kept only in its key, and other only in its road. They show that a
    // placement goes when no descriptor has its key, and is left alone when it belongs to another
    // road.
    PiecePlacement dropped = kept;
    dropped.key = b;
    PiecePlacement other = kept;
    other.road = 7;
    network.AppendPlacement(kept);
    network.AppendPlacement(dropped);
    network.AppendPlacement(other);
    RoadSolution solution;
    solution.SizeGrids(network.GetGridSize());
    for (int cell : {0, 1, network.GetGridSize(), network.GetGridSize() + 1})
        solution.SetCell(cell, kSolutionStretchCell, 11);
    solution.SetCell(2, kSolutionPieceCell, 12); // an empty cell joins the road
    solution.descriptors = {{a, 5, 1, 0, 0, 0}, {PlacementKey{2, {-1, 3, -1, -1}}, 6, 0, 1, 1, 0}};
    solution.issues = {PaintIssue{}};
    std::vector<TileRequest> requests;
    std::vector<PaintIssue> issues;
    std::vector<CellBackup> backups;
    EXPECT_EQ(CommitSolution(network, 0, solution, requests, issues, backups), 1);
    EXPECT_EQ(issues.size(), 1u);
    // Four cells of the road and the one that joins it. Cell 2 lies in column 2, so the road's
    // right edge moves from 1 to 2.
    EXPECT_EQ(requests.size(), 5u);
    EXPECT_EQ(network.GetRoad(0)->cellCount, 5);
    EXPECT_EQ(network.GetRoad(0)->maxColumn, 2);
    EXPECT_EQ(network.CellFlags()[2], kRoadCellAdded | kRoadCellHasPiece);
    ASSERT_EQ(network.GetPlacementCount(), 3);
    // The placement with the matching key is updated where it stands. Its name is cleared, as
    // "old" belonged to piece 3 and the index is now 5. After it come the placement of road 7 and
    // then the new one, appended last.
    EXPECT_EQ(network.Placements()[0].pieceIndex, 5);
    EXPECT_EQ(network.Placements()[0].userChosen, 1);
    EXPECT_TRUE(network.Placements()[0].pieceName.empty());
    EXPECT_EQ(network.Placements()[1].road, 7);
    EXPECT_EQ(network.Placements()[2].pieceIndex, 6);
    EXPECT_EQ(network.Placements()[2].refitted, 1);

    // Undone exactly from the backups.
    CRoadNetwork original;
    DrawRoads(original, {"AA", "AA"}, 0, 0);
    original.AppendPlacement(kept);
    original.AppendPlacement(dropped);
    original.AppendPlacement(other);
    // The backups are for the cells; cell count and bounds come from the road record and the
    // placements from the list passed in, so a caller has to save those two before it commits.
    RestoreRoad(network, 0, backups, *original.GetRoad(0), original.Placements());
    EXPECT_TRUE(network.Equals(original));
}

TEST(RoadSolver, ARoadInTwoPartsIsSolvedPartByPart)
{
    // Road 0 holds a crossing and, apart from it, a bend; the set has no
    // crossing piece. The whole road's issues give way to the parts' own.
    CRoadNetwork network;
    DrawRoads(network, kCrossMap, 2, 2, "Road", 48);
    // The same letter puts this map into road 0 too. The crossing ends at row 15 and the bend
    // starts at row 20, so the two do not touch.
    DrawRoads(network, kBendMap, 2, 20, "Road", 48);
    const CPaintSet set = SetWithout(true, false);
    std::vector<TileRequest> requests;
    std::vector<PaintIssue> issues;
    ASSERT_EQ(SolveRoad(network, 0, set, requests, issues), 0);
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].type, kIssueJunctionNoFit);
    EXPECT_EQ(issues[0].road, 0);
    // The crossing keeps slot 0, and the bend moves to slot 1, which takes over the set name. Its
    // turn is the only placement and carries the new road number.
    ASSERT_TRUE(network.IsRoadInUse(1));
    EXPECT_EQ(network.RoadAt(2, 20), 1);
    EXPECT_EQ(network.GetRoad(1)->paintSetName, "Road");
    ASSERT_EQ(network.GetPlacementCount(), 1);
    EXPECT_EQ(network.Placements()[0].road, 1);
    EXPECT_EQ(TilesOf(network, 2, 25, 12, 2), (SolverLines{"EMMEEEEEEEEE", "EMMMMMMMMMMM"}));
}

namespace {

// A U-bend: two arms 4 rows high come in from the left, `gap` rows apart,
// and meet in a block 4 columns wide on the right.
std::vector<std::string> UMap(int gap)
{
    // The height is 8 + gap: two arms of 4 rows and the gap, where only the block's columns are
    // painted. Drawn at (2, 2), the block has columns 14 to 17.
    std::vector<std::string> rows;
    for (int r = 0; r < 8 + gap; ++r) {
        const bool arm = r < 4 || r >= 4 + gap;
        rows.push_back((arm ? std::string(12, 'A') : std::string(12, '.')) + "AAAA");
    }
    return rows;
}

} // namespace

TEST(TwoTurnBend, FillsAUBendWithAGapOfAtMostTwo)
{
    const CPaintSet set = roadtest::MakeRoadSet();
    const int down = roadtest::PieceIndex(set, roadtest::kTurnBottomLeft);
    const int up = roadtest::PieceIndex(set, roadtest::kTurnLeftTop);
    for (const int gap : {1, 2}) {
        SCOPED_TRACE(gap);
        const Solved s = SolveRows(UMap(gap), set);
        EXPECT_TRUE(s.issues.empty());
        ASSERT_EQ(s.network.GetPlacementCount(), 2);
        EXPECT_EQ(s.network.Placements()[0].pieceIndex, down);
        EXPECT_EQ(s.network.Placements()[0].cornerColumn, 14);
        EXPECT_EQ(s.network.Placements()[0].cornerRow, 2);
        EXPECT_EQ(s.network.Placements()[0].key, (PlacementKey{0b1100, {-1, -1, 14, 2}}));
        EXPECT_EQ(s.network.Placements()[1].pieceIndex, up);
        EXPECT_EQ(s.network.Placements()[1].cornerRow, 6 + gap);
        // The upper turn covers rows 2 to 5, plain cross-sections fill the gap, and the lower turn
        // starts at row 6 + gap, so at row 7 for a gap of 1 and at row 8 for 2.
        SolverLines expected{"EEEE", "MMME", "MMME", "EMME"};
        for (int g = 0; g < gap; ++g)
            expected.push_back("EMME");
        for (const char* row : {"EMME", "MMME", "MMME", "EEEE"})
            expected.push_back(row);
        EXPECT_EQ(TilesOf(s.network, 14, 2, 4, 8 + gap), expected);

        // Solving again keeps the two turns.
        CRoadNetwork again = CopyOfNetwork(s.network);
        std::vector<TileRequest> requests;
        std::vector<PaintIssue> issues;
        EXPECT_EQ(SolveRoad(again, 0, set, requests, issues), 0);
        EXPECT_TRUE(again.Equals(s.network));
    }
    // A layout that needs a gap of 3 is not used.
    const Solved wide = SolveRows(UMap(3), set);
    EXPECT_EQ(IssueTypes(wide.issues), (std::vector<int>{kIssueJunctionNoFit}));
    EXPECT_EQ(wide.network.GetPlacementCount(), 0);
}

TEST(KeptPieces, ABendCoveredByTwoPlacedPiecesKeepsThem)
{
    const CPaintSet set = roadtest::MakeRoadSet();
    const Solved s = SolveRows(UMap(1), set);
    ASSERT_EQ(s.network.GetPlacementCount(), 2);
    // With both turns forbidden as fresh choices, the pass keeps them as placed.
    std::vector<AvoidedChoice> avoided;
    // Each avoided entry bars one piece at one key, here exactly the two turns now placed. A fresh
    // search can then no longer pick them, so descriptors that still name them come from the
    // network's placements.
    for (const PiecePlacement& p : s.network.Placements())
        avoided.push_back({p.key, p.pieceIndex});
    std::vector<uint8_t> parts(static_cast<std::size_t>(set.GetPieceCount()), 0);
    RoadSolution solution;
    ASSERT_EQ(SolvePass(s.network, 0, set, parts, nullptr, -1, avoided, solution), 0);
    EXPECT_TRUE(solution.issues.empty());
    ASSERT_EQ(solution.descriptors.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const PiecePlacement& p = s.network.Placements()[i];
        // The descriptor must repeat the marks for user choice and refit too, or a commit would
        // alter a placement that is meant to stay.
        EXPECT_EQ(solution.descriptors[i], (PlacementDescriptor{p.key, p.pieceIndex, p.userChosen, p.refitted,
                                                                p.cornerColumn, p.cornerRow}));
    }
    // The row between them lies between two kept pieces: refused, so it keeps its tile.
    const int n = s.network.GetGridSize();
    for (int c = 14; c < 18; ++c)
        EXPECT_EQ(SolutionStateAt(solution, 6 * n + c), kSolutionRefusedCell);

    // Without two placed pieces there is nothing to keep.
    CRoadNetwork bare = CopyOfNetwork(s.network);
    // With one of the two placements gone the bend is no longer covered, and as both turns are
    // still avoided, nothing fits.
    bare.Placements().pop_back();
    ASSERT_EQ(SolvePass(bare, 0, set, parts, nullptr, -1, avoided, solution), 0);
    EXPECT_EQ(IssueTypes(solution.issues), (std::vector<int>{kIssueJunctionNoFit}));
}

TEST(RoadSolver, ATileSetFillsEveryPaintedCellByItsCorners)
{
    const CPaintSet tiles = roadtest::MakeTileSet("Road");
    CRoadNetwork network;
    // Capital letters are painted cells, 4 + 4 + 2 + 1 = 11 of them; the small a at (6, 6) is a
    // cell marked as added.
    DrawRoads(network, {"AAAA", "AAAA", "AAa.", "A..."}, 4, 4);
    std::vector<TileRequest> requests;
    std::vector<PaintIssue> issues;
    ASSERT_EQ(SolveRoad(network, 0, tiles, requests, issues), 0);
    EXPECT_TRUE(issues.empty());
    const int n = network.GetGridSize();
    // The cell the solver had added leaves the road; every painted cell shows its corner tile.
    EXPECT_EQ(network.RoadAt(6, 6), -1);
    EXPECT_EQ(network.GetRoad(0)->cellCount, 11);
    for (int r = 4; r < 8; ++r)
        for (int c = 4; c < 8; ++c) {
            if (network.RoadAt(c, r) != 0)
                continue;
            const auto i = static_cast<std::size_t>(r * n + c);
            EXPECT_EQ(network.CellFlags()[i] & kRoadCellAdded, 0);
            int mask = 0;
            // The expected tile is worked out from the finished network, where (6, 6) is already
            // empty, so the solver's tiles have to agree with the road without that cell.
            CornerMaskAt(network, 0, tiles.cornerTemplate, c, r, mask);
            EXPECT_EQ(network.PieceCells()[i], PickCornerVariant(tiles.cornerTemplate, mask, c, r));
        }
    EXPECT_EQ(static_cast<int>(requests.size()), 12); // 11 tiles and the cell that left
}

TEST(RoadSolver, AFortyFiveDegreeBendJoinsAStraightToADiagonal)
{
    CPaintSet set;
    set.SetName("Road");
    set.textureNames.assign(32, "t");
    set.SetStraightDirection(roadtest::AddDrawnPiece(set, "NS", {"EMME"}), kStraightVertical);
    set.SetStraightDirection(roadtest::AddDrawnPiece(set, "Falling", {"FffF", "FffF"}), kStraightFalling);
    // The upper row continues the vertical straight and the lower one the diagonal, shifted by one
    // column. No kind is given here; the set finds kPieceKindTurn45 from the drawing.
    const int bend = roadtest::AddDrawnPiece(set, "Bend", {"EMME.", ".FffF"});
    ASSERT_EQ(set.GetPieceKind(bend), kPieceKindTurn45);
    Solved s = SolveMap({"AAAA......", "AAAA......", "AAAA......", "AAAA......", "AAAA......", "AAAA......",
                         "AAAA......", "AAAA......", ".AAAA.....", "..AAAA....", "...AAAA...", "....AAAA..",
                         ".....AAAA.", "......AAAA"},
                        set);
    EXPECT_EQ(s.result, 0);
    EXPECT_TRUE(s.issues.empty());
    ASSERT_EQ(s.network.GetPlacementCount(), 1);
    EXPECT_EQ(s.network.Placements()[0].pieceIndex, bend);
    EXPECT_EQ(s.network.Placements()[0].cornerColumn, 2);
    EXPECT_EQ(s.network.Placements()[0].cornerRow, 9);
    // The piece's ground cells join the road; the diagonal runs on from its join.
    EXPECT_EQ(TilesOf(s.network, 2, 8, 8, 5),
              (SolverLines{"EMME....", "EMME?...", "?FffF...", "..FffF..", "...FffF."}));
    // The road now includes the ground cells at (6, 9) and (2, 10), so this solve starts from
    // another outline than the first and still has to arrive at the same bend.
    CRoadNetwork again = CopyOfNetwork(s.network);
    std::vector<TileRequest> requests;
    std::vector<PaintIssue> issues;
    EXPECT_EQ(SolveRoad(again, 0, set, requests, issues), 0);
    EXPECT_TRUE(again.Equals(s.network));
}
