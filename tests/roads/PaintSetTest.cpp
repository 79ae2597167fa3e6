/*
 * Builds small sets of pieces from hand-written tile rows and checks what CPaintSet derives from
 * them: joins, piece kinds, and the straights that fit a run of tiles. A straight goes in through
 * AddPiece and then SetStraightDirection, and the index that comes back is what the expected joins
 * refer to. Joins arise in two ways, computed from a piece's cells or handed over through
 * SetCustomJoins, and a later change to a straight treats the two differently. Each test builds
 * its own sets, so the tests do not depend on one another.
 */
#include "roads/PaintSet.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Cells = std::vector<uint16_t>;

// Tile values that read as letters in the cases below.
constexpr uint16_t A = 1, B = 2, M = 3, X = 4, Z = 5, P = 6, Q = 7, R = 8, S = 9, T = 10, N = 11;

// A piece whose every row is the given row.
int AddRows(CPaintSet& set, const Cells& row, int height, const char* name = "piece")
{
    // Equal rows give a vertical or diagonal straight the same cross-section at every height. A
    // horizontal straight is cut into columns instead: {A, B} at height 3 has the sections A A A
    // and B B B.
    Cells cells;
    for (int r = 0; r < height; ++r)
        cells.insert(cells.end(), row.begin(), row.end());
    return set.AddPiece(name, static_cast<int>(row.size()), height, cells);
}

int AddStraight(CPaintSet& set, const Cells& row, int height, int direction)
{
    // An EXPECT is used because the bare return inside an ASSERT does not compile in a function
    // that returns int. The index goes back even when the direction was refused.
    const int index = AddRows(set, row, height, "straight");
    EXPECT_TRUE(set.SetStraightDirection(index, direction));
    return index;
}

// A piece that takes its joins from the user, with no cells to match.
int AddCustom(CPaintSet& set, int width, int height, const std::vector<PieceJoin>& joins)
{
    // SetCustomJoins answers true even when it drops joins from the list, so this check does not
    // show that they were kept. Callers compare the size of the piece's joins for that.
    const int index = set.AddPiece("custom", width, height, {});
    EXPECT_TRUE(set.SetCustomJoins(index, joins));
    return index;
}

} // namespace

TEST(PaintSetTest, AddPieceRefusesBadSizesAndA65thPiece)
{
    struct Case
    {
        int width, height;
        bool accepted;
    };
    // The limit is on the number of cells, not on the sides: 32 x 32 and 1024 x 1 both come to
    // 1024 and pass, while 33 x 32 is 1056 and 1025 x 1 is one too many.
    const Case cases[] = {{33, 32, false},  {0, 5, false},   {5, 0, false},   {-1, 3, false},
                          {1025, 1, false}, {1024, 1, true}, {1, 1024, true}, {32, 32, true}};
    for (const Case& c : cases) {
        CPaintSet set;
        const int index = set.AddPiece("p", c.width, c.height, {});
        EXPECT_EQ(index >= 0, c.accepted) << c.width << " x " << c.height;
    }

    CPaintSet set;
    for (int i = 0; i < CPaintSet::kMaxPieces; ++i)
        ASSERT_EQ(set.AddPiece("p", 2, 2, {}), i);
    EXPECT_EQ(set.AddPiece("p", 2, 2, {}), -1);
    EXPECT_EQ(set.GetPieceCount(), CPaintSet::kMaxPieces);

    CPaintSet named;
    const int index = named.AddPiece(std::string(60, 'n'), 1, 1, {});
    EXPECT_EQ(named.GetPiece(index)->name, std::string(39, 'n'));
    EXPECT_EQ(named.GetPiece(index)->straightDirection, kStraightNone);
}

TEST(PaintSetTest, TopJoinTakesTheLongestRunAStraightContinues)
{
    CPaintSet set;
    const int straight = AddStraight(set, {A, M, M, B}, 2, kStraightVertical);

    // Added after the straight: joins computed at once. The bottom row fits nothing.
    const int wide = set.AddPiece("wide", 6, 2, Cells{A, M, M, M, M, B, Z, Z, Z, Z, Z, Z});
    // The section A M M B fits the longer top row by repeating M, and the join takes the length of
    // the run in the piece, 6, not the straight's own 4. The size is asserted first because
    // indexing an empty vector is undefined.
    ASSERT_EQ(set.GetPiece(wide)->joins.size(), 1u);
    EXPECT_EQ(set.GetPiece(wide)->joins[0], (PieceJoin{kSideTop, 0, 6, straight}));

    const int skipped = set.AddPiece("skipped", 5, 2, Cells{X, A, M, M, B, Z, Z, Z, Z, Z});
    ASSERT_EQ(set.GetPiece(skipped)->joins.size(), 1u);
    EXPECT_EQ(set.GetPiece(skipped)->joins[0], (PieceJoin{kSideTop, 1, 4, straight}));
    EXPECT_EQ(set.GetPieceKind(skipped), kPieceKindEnd);
}

// AddStraight adds a plain piece and then sets its direction, so it is the direction change that
// must go back over pieces already in the set. Otherwise joins would depend on the order of
// adding.
TEST(PaintSetTest, JoinsOfEarlierPiecesFollowALaterStraight)
{
    CPaintSet set;
    const int shape = set.AddPiece("shape", 4, 2, Cells{A, M, M, B, Z, Z, Z, Z});
    EXPECT_TRUE(set.GetPiece(shape)->joins.empty());
    const int straight = AddStraight(set, {A, M, M, B}, 3, kStraightVertical);
    ASSERT_EQ(set.GetPiece(shape)->joins.size(), 1u);
    EXPECT_EQ(set.GetPiece(shape)->joins[0], (PieceJoin{kSideTop, 0, 4, straight}));
}

TEST(PaintSetTest, DiagonalTieGoesToTheLowerPieceIndex)
{
    CPaintSet set;
    const int falling = AddStraight(set, {P, Q, R}, 2, kStraightFalling);
    const int rising = AddStraight(set, {P, Q, R}, 2, kStraightRising);
    ASSERT_LT(falling, rising);
    const int shape = set.AddPiece("shape", 3, 2, Cells{P, Q, R, Z, Z, Z});
    ASSERT_EQ(set.GetPiece(shape)->joins.size(), 1u);
    EXPECT_EQ(set.GetPiece(shape)->joins[0].piece, falling);
}

TEST(PaintSetTest, SetStraightDirectionChecksSizeAndGivesSelfJoins)
{
    CPaintSet set;
    const int flat = AddRows(set, {A, M, B}, 1);
    // A cross-section needs at least two tiles. A horizontal straight is measured down its height,
    // here 1, and a rising one across its width, 1 for the narrow piece below. A refused call
    // leaves the direction as it was.
    EXPECT_FALSE(set.SetStraightDirection(flat, kStraightHorizontal));
    EXPECT_EQ(set.GetPiece(flat)->straightDirection, kStraightNone);
    EXPECT_FALSE(set.SetStraightDirection(99, kStraightVertical));

    const int narrow = set.AddPiece("narrow", 1, 3, {});
    EXPECT_FALSE(set.SetStraightDirection(narrow, kStraightRising));

    const int across = AddRows(set, {A, B}, 3);
    ASSERT_TRUE(set.SetStraightDirection(across, kStraightHorizontal));
    // A straight joins to itself at both ends with its full cross-section: height 3 gives length 3
    // on the left and on the right.
    const std::vector<PieceJoin> expected{{kSideLeft, 0, 3, across}, {kSideRight, 0, 3, across}};
    EXPECT_EQ(set.GetPiece(across)->joins, expected);
    EXPECT_EQ(set.CrossSectionCount(across), 2);
    EXPECT_EQ(set.GetPieceKind(across), kPieceKindStraight);

    EXPECT_TRUE(set.SetStraightDirection(across, 7));
    EXPECT_EQ(set.GetPiece(across)->straightDirection, kStraightNone);
    EXPECT_EQ(set.CrossSectionCount(across), 0);
}

TEST(PaintSetTest, ChangingAStraightDropsCustomJoinsToItAndRecomputesOthers)
{
    CPaintSet set;
    const int straight = AddStraight(set, {A, M, B}, 2, kStraightVertical);
    const int other = AddStraight(set, {A, X, B}, 2, kStraightVertical);
    const int custom = AddCustom(set, 3, 3, {{kSideTop, 0, 3, straight}, {kSideBottom, 0, 3, other}});
    const int automatic = set.AddPiece("auto", 3, 2, Cells{A, M, B, Z, Z, Z});
    ASSERT_EQ(set.GetPiece(custom)->joins.size(), 2u);
    ASSERT_EQ(set.GetPiece(automatic)->joins.size(), 1u);

    // Turned sideways, the straight can no longer meet a top or bottom side. The custom piece
    // loses the one join that names it and keeps the other; the automatic piece is recomputed and
    // finds no fit.
    ASSERT_TRUE(set.SetStraightDirection(straight, kStraightHorizontal));
    const std::vector<PieceJoin> kept{{kSideBottom, 0, 3, other}};
    EXPECT_EQ(set.GetPiece(custom)->joins, kept);
    EXPECT_TRUE(set.GetPiece(custom)->customJoins);
    EXPECT_TRUE(set.GetPiece(automatic)->joins.empty());
}

TEST(PaintSetTest, SetCustomJoinsKeepsOnlyValidJoinsUpToEight)
{
    CPaintSet set;
    const int straight = AddStraight(set, {A, M, B}, 2, kStraightVertical);
    const int host = set.AddPiece("host", 8, 8, {});
    std::vector<PieceJoin> joins;
    joins.push_back({kSideLeft, 0, 3, straight}); // a vertical straight cannot leave sideways
    joins.push_back({kSideTop, 0, 1, straight});  // too short
    joins.push_back({kSideTop, 6, 3, straight});  // past the side
    joins.push_back({kSideTop, 0, 3, host});      // not a straight
    joins.push_back({4, 0, 3, straight});         // no such side
    // Ten valid joins follow the five bad ones. The bad ones take up none of the eight places, so
    // the first kept has length 2 and the last, at i = 7, has 2 + 7 % 6 = 3. The repeat of length
    // 2 at i = 6 is kept as well.
    for (int i = 0; i < 10; ++i)
        joins.push_back({kSideBottom, 0, 2 + (i % 6), straight});
    ASSERT_TRUE(set.SetCustomJoins(host, joins));
    const auto& kept = set.GetPiece(host)->joins;
    ASSERT_EQ(kept.size(), 8u);
    EXPECT_EQ(kept[0], (PieceJoin{kSideBottom, 0, 2, straight}));
    EXPECT_EQ(kept[7], (PieceJoin{kSideBottom, 0, 3, straight}));

    // A list with nothing valid in it still replaces the old one and counts as the user's choice:
    // the piece stays custom, and ComputeJoins adds nothing to it.
    ASSERT_TRUE(set.SetCustomJoins(host, std::vector<PieceJoin>{{kSideLeft, 0, 3, straight}}));
    EXPECT_TRUE(set.GetPiece(host)->joins.empty());
    EXPECT_TRUE(set.GetPiece(host)->customJoins);
    EXPECT_EQ(set.ComputeJoins(host), 0);
}

TEST(PaintSetTest, PieceKindsFollowTheJoins)
{
    CPaintSet set;
    const int down = AddStraight(set, {A, M, M, M, M, B}, 2, kStraightVertical);
    const int across = AddStraight(set, {A, B}, 6, kStraightHorizontal);
    const int diagonal = AddStraight(set, {P, Q, R, S}, 2, kStraightRising);
    struct Case
    {
        std::vector<PieceJoin> joins;
        int kind;
    };
    // Two joins on opposite sides are Straight when offset and length agree, LaneShift when only
    // the offsets differ (0 and 1), and Narrowing when the lengths differ (4 and 6). A diagonal
    // straight in the pair makes it Turn45, even across opposite sides. Two joins on the same
    // side, or four joins, fall to Other.
    const Case cases[] = {
        {{{kSideTop, 0, 4, down}, {kSideBottom, 0, 4, down}}, kPieceKindStraight},
        {{{kSideTop, 0, 4, down}, {kSideBottom, 1, 4, down}}, kPieceKindLaneShift},
        {{{kSideTop, 0, 4, down}, {kSideBottom, 0, 6, down}}, kPieceKindNarrowing},
        {{{kSideTop, 0, 4, down}, {kSideLeft, 0, 4, across}}, kPieceKindTurn},
        {{{kSideTop, 0, 4, diagonal}, {kSideLeft, 0, 4, across}}, kPieceKindTurn45},
        {{{kSideTop, 0, 4, diagonal}, {kSideBottom, 0, 4, down}}, kPieceKindTurn45},
        {{{kSideTop, 0, 2, down}, {kSideTop, 3, 3, down}}, kPieceKindOther},
        {{{kSideTop, 0, 4, down}}, kPieceKindEnd},
        {{{kSideTop, 0, 4, down}, {kSideLeft, 0, 4, across}, {kSideRight, 0, 4, across}}, kPieceKindT},
        {{{kSideTop, 0, 4, down},
          {kSideLeft, 0, 4, across},
          {kSideRight, 0, 4, across},
          {kSideBottom, 0, 4, down}},
         kPieceKindOther},
        {{}, kPieceKindNone},
    };
    for (const Case& c : cases) {
        const int piece = AddCustom(set, 6, 6, c.joins);
        EXPECT_NE(set.GetPiece(piece), nullptr);
        // The size check shows that no join was dropped as invalid; a dropped one would make the
        // kind below answer for a different case.
        if (set.GetPiece(piece)) {
            EXPECT_EQ(set.GetPiece(piece)->joins.size(), c.joins.size());
        }
        EXPECT_EQ(set.GetPieceKind(piece), c.kind) << "case with " << c.joins.size() << " joins";
    }
    EXPECT_EQ(set.GetPieceKind(down), kPieceKindStraight);
    EXPECT_EQ(set.GetPieceKind(-1), kPieceKindNone);
    EXPECT_EQ(set.GetPieceKind(set.GetPieceCount()), kPieceKindNone);

    // The position in this list is the numeric value of the kind, so the loop pins numbers and
    // texts together. Unknown kinds give an empty string, not null.
    const char* names[] = {"",    "Straight", "Turn",          "T", "Narrowing", "Lane shift",
                           "End", "Other",    "45-degree turn"};
    for (int kind = 0; kind <= 8; ++kind)
        EXPECT_STREQ(PieceKindName(kind), names[kind]);
    EXPECT_STREQ(PieceKindName(9), "");
    EXPECT_STREQ(PieceKindName(-1), "");
}

TEST(PaintSetTest, MatchStraightRepeatsTheMiddleOfACrossSection)
{
    CPaintSet set;
    const int diagonal = AddStraight(set, {P, Q, R, R, S, T}, 2, kStraightRising);
    const int orthogonal = AddStraight(set, {A, M, M, B}, 2, kStraightVertical);
    struct Case
    {
        Cells run;
        int direction;
        int piece; // -1: no fit
    };
    // An orthogonal section keeps one tile at each edge, a diagonal one two, and what lies between
    // must repeat a single tile: P Q, five R, S T fits the six-tile diagonal. A run may also be
    // shorter than the section, as A M B is, but A B has no middle tile left and fails.
    const Case cases[] = {
        {{P, Q, R, R, R, R, R, S, T}, kStraightRising, diagonal},
        {{P, Q, R, R, S, T}, kStraightRising, diagonal},
        {{P, Q, R, X, R, R, R, S, T}, kStraightRising, -1},
        {{P, Q, R, R, S, T}, kStraightFalling, -1},
        {{A, M, B}, kStraightVertical, orthogonal},
        {{A, M, M, M, M, M, B}, kStraightVertical, orthogonal},
        {{A, M, X, B}, kStraightVertical, -1},
        {{A, B}, kStraightVertical, -1},
        {{}, kStraightVertical, -1},
    };
    for (const Case& c : cases) {
        int piece = -1;
        int cs = -1;
        // piece and cs are read only after a fit. The rows of these straights are alike, so more
        // than one section fits, and the lowest, 0, is reported.
        const bool fit = set.MatchStraight(c.run, c.direction, piece, cs);
        EXPECT_EQ(fit ? piece : -1, c.piece) << "run of " << c.run.size();
        if (fit) {
            EXPECT_EQ(cs, 0);
        }
    }
    int piece = -1;
    int cs = -1;
    EXPECT_FALSE(set.MatchStraight(Cells(1025, A), kStraightVertical, piece, cs));

    CPaintSet broken;
    // The middle here is R X, so there is no single tile to repeat. The nine-tile run is refused,
    // while a run equal to the section itself still fits.
    const int gap = AddStraight(broken, {P, Q, R, X, S, T}, 2, kStraightRising);
    EXPECT_FALSE(broken.MatchStraight(Cells{P, Q, R, X, X, X, X, S, T}, kStraightRising, piece, cs));
    EXPECT_TRUE(broken.MatchStraight(Cells{P, Q, R, X, S, T}, kStraightRising, piece, cs));
    EXPECT_EQ(piece, gap);
}

TEST(PaintSetTest, MatchStraightReportsTheFittingCrossSection)
{
    CPaintSet set;
    const int straight = set.AddPiece("s", 3, 3, Cells{A, M, B, A, X, B, A, Z, B});
    ASSERT_TRUE(set.SetStraightDirection(straight, kStraightVertical));
    int piece = -1;
    int cs = -1;
    ASSERT_TRUE(set.MatchStraight(Cells{A, Z, B}, kStraightVertical, piece, cs));
    EXPECT_EQ(cs, 2);
    ASSERT_TRUE(set.MatchStraight(Cells{A, X, X, X, B}, kStraightVertical, piece, cs));
    EXPECT_EQ(cs, 1);

    Cells out(3);
    // The result is the number of tiles read. A buffer shorter than the section gives 0, not 2,
    // and so does section 3, as the three rows are numbered 0 to 2.
    EXPECT_EQ(set.GetCrossSection(straight, 1, out), 3);
    EXPECT_EQ(out, (Cells{A, X, B}));
    Cells small(2);
    EXPECT_EQ(set.GetCrossSection(straight, 1, small), 0);
    EXPECT_EQ(set.GetCrossSection(straight, 3, out), 0);
}

TEST(PaintSetTest, StretchCrossSection)
{
    CPaintSet set;
    const int orthogonal = AddStraight(set, {A, M, B}, 2, kStraightVertical);
    const int diagonal = AddStraight(set, {P, Q, R, S, T}, 2, kStraightFalling);
    struct Case
    {
        int piece, width;
        Cells expected;
    };
    // The edges go in first and the middle fills the rest: 7 on the diagonal is P Q, three R, S T,
    // and 2 on the orthogonal leaves just A B. Where even the edges do not fit, the section is cut
    // after the wanted width, so 3 on the diagonal gives P Q R.
    const Case cases[] = {
        {orthogonal, 5, {A, M, M, M, B}},
        {orthogonal, 2, {A, B}},
        {orthogonal, 1, {A}},
        {orthogonal, 3, {A, M, B}},
        {diagonal, 7, {P, Q, R, R, R, S, T}},
        {diagonal, 3, {P, Q, R}},
        {diagonal, 5, {P, Q, R, S, T}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(set.StretchCrossSection(c.piece, 0, c.width), c.expected) << c.piece << " to " << c.width;
    // An unknown section or piece still yields a run of the wanted width, filled with 0, so its
    // length does not tell a caller that the lookup failed.
    EXPECT_EQ(set.StretchCrossSection(orthogonal, 9, 3), Cells(3, 0));
    EXPECT_EQ(set.StretchCrossSection(42, 0, 2), Cells(2, 0));
    EXPECT_TRUE(set.StretchCrossSection(orthogonal, 0, 0).empty());
}

TEST(PaintSetTest, WidthTests)
{
    CPaintSet set;
    const int uniform = AddStraight(set, {A, M, M, B}, 2, kStraightVertical);
    const int mixed = AddStraight(set, {A, M, X, B}, 2, kStraightVertical);
    const int oddDiagonal = AddStraight(set, {P, Q, R, S, T}, 2, kStraightRising);
    const int evenDiagonal = AddStraight(set, {P, Q, R, X, S, T}, 2, kStraightRising);
    struct Case
    {
        int piece, width;
        bool usable, stretchable;
    };
    // Usable and stretchable are separate answers. A M M B is usable at 1 to 3 but not stretchable
    // there. A M X B has no single middle tile, so 5 fails both ways, yet 2 is usable because just
    // the edges remain. The diagonal P Q R S T can grow to 8 through its R, though it is not
    // usable at 8; with R X in the middle it cannot grow either.
    const Case cases[] = {
        {uniform, 1, true, false},     {uniform, 2, true, false},      {uniform, 3, true, false},
        {uniform, 4, true, true},      {uniform, 9, true, true},       {mixed, 4, true, true},
        {mixed, 5, false, false},      {mixed, 2, true, false},        {oddDiagonal, 5, true, true},
        {oddDiagonal, 8, false, true}, {oddDiagonal, 4, false, false}, {evenDiagonal, 8, false, false},
        {evenDiagonal, 6, true, true},
    };
    for (const Case& c : cases) {
        const int d = set.GetPiece(c.piece)->straightDirection;
        EXPECT_EQ(set.IsStraightUsableAt(c.piece, d, c.width), c.usable) << c.piece << " at " << c.width;
        EXPECT_EQ(set.IsDiagonalStretchable(c.piece, d, c.width), c.stretchable)
            << c.piece << " at " << c.width;
    }
    EXPECT_FALSE(set.IsStraightUsableAt(uniform, kStraightHorizontal, 4));
    EXPECT_FALSE(set.IsDiagonalStretchable(oddDiagonal, kStraightFalling, 8));
}

TEST(PaintSetTest, FindStraightForRunAndItsReasons)
{
    int reason = -1;
    CPaintSet none;
    AddRows(none, {A, B}, 2);
    // Reason 0 means found, 1 that the set has no straight in a direction this side can take, and
    // 2 that the arguments are bad or no straight fits. Side 5 gives 2 although this set has no
    // straights, so the arguments are checked first.
    EXPECT_EQ(none.FindStraightForRun(kSideTop, 3, {}, reason), -1);
    EXPECT_EQ(reason, 1);
    EXPECT_EQ(none.FindStraightForRun(5, 3, {}, reason), -1);
    EXPECT_EQ(reason, 2);
    EXPECT_EQ(none.FindStraightForRun(kSideTop, 0, {}, reason), -1);
    EXPECT_EQ(reason, 2);

    CPaintSet set;
    const int mixed = AddStraight(set, {A, M, X, B}, 2, kStraightVertical);
    const int uniform = AddStraight(set, {A, Z, Z, B}, 2, kStraightVertical);
    const int diagonal = AddStraight(set, {P, Q, R}, 2, kStraightRising);
    EXPECT_EQ(set.FindStraightForRun(kSideTop, 4, Cells{A, M, X, B}, reason), mixed);
    EXPECT_EQ(reason, 0);
    // Without tiles the width decides. A M X B cannot grow to 6, so the later A Z Z B is taken
    // despite its higher index.
    EXPECT_EQ(set.FindStraightForRun(kSideBottom, 6, {}, reason), uniform);
    EXPECT_EQ(reason, 0);
    EXPECT_EQ(set.FindStraightForRun(kSideTop, 5, Cells{P, Q, Q, Q, R}, reason), diagonal);
    EXPECT_EQ(reason, 0);
    // Sideways only horizontal straights are looked at, and there are none.
    EXPECT_EQ(set.FindStraightForRun(kSideLeft, 4, {}, reason), -1);
    EXPECT_EQ(reason, 1);

    CPaintSet narrow;
    AddStraight(narrow, {A, M, X, B}, 2, kStraightVertical);
    EXPECT_EQ(narrow.FindStraightForRun(kSideTop, 6, {}, reason), -1);
    EXPECT_EQ(reason, 2);
}

TEST(PaintSetTest, JoinValidityAndDiagonalOverhang)
{
    CPaintSet set;
    const int host = set.AddPiece("host", 4, 4, {});
    const int rising = AddStraight(set, {P, Q, R}, 2, kStraightRising);
    const int falling = AddStraight(set, {P, Q, R}, 2, kStraightFalling);
    const int down = AddStraight(set, {A, M, B}, 2, kStraightVertical);
    const int across = AddStraight(set, {A, B}, 3, kStraightHorizontal);
    struct Case
    {
        PieceJoin join;
        bool valid, overhang;
    };
    // The host is 4 x 4, so an ordinary join must end by position 4: 1 + 3 fits on the left, 2 + 3
    // does not. A diagonal may stick out on one side: rising at the top covers tiles 2, 3 and 4,
    // one beyond the right edge, and at the bottom it sticks out left instead. Part of the run
    // must still lie on the piece, so offset 4 with length 2 fails. In the last row offset plus
    // length is 2147485000, more than a 32-bit int holds, and the join must be refused.
    const Case cases[] = {
        {{kSideTop, 0, 4, down}, true, false},
        {{kSideLeft, 1, 3, across}, true, false},
        {{kSideLeft, 2, 3, across}, false, false},
        {{kSideTop, 0, 3, across}, false, false},
        {{kSideTop, 0, 1, down}, false, false},
        {{kSideTop, 0, 1025, down}, false, false},
        {{kSideTop, 2, 3, rising}, true, true}, // top, sticks out right
        {{kSideTop, 2, 3, falling}, false, false},
        {{kSideTop, -1, 3, falling}, true, true}, // top, sticks out left
        {{kSideTop, -1, 3, rising}, false, false},
        {{kSideBottom, -1, 3, rising}, true, true},
        {{kSideBottom, 2, 3, falling}, true, true},
        {{kSideBottom, 2, 3, rising}, false, false},
        {{kSideTop, 4, 2, rising}, false, false},   // overhang as long as the run
        {{kSideTop, -1, 6, falling}, false, false}, // out on both sides
        {{kSideTop, 2, 3, down}, false, false},
        {{kSideLeft, 2, 3, rising}, false, false},
        {{kSideTop, 2147483000, 2000, rising}, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(set.IsValidJoin(host, c.join), c.valid)
            << c.join.side << " " << c.join.offset << " " << c.join.length << " " << c.join.piece;
        EXPECT_EQ(set.IsDiagonalOverhang(host, c.join), c.overhang)
            << c.join.side << " " << c.join.offset << " " << c.join.length << " " << c.join.piece;
    }
    EXPECT_FALSE(set.IsValidJoin(-1, {kSideTop, 0, 4, down}));
}

TEST(PaintSetTest, ReadJoinRunMarksCellsOutsideThePiece)
{
    PaintSetPiece piece;
    piece.width = 3;
    piece.height = 2;
    const Cells cells{A, M, B, P, Q, R};
    std::copy(cells.begin(), cells.end(), piece.cells.begin());
    Cells out(4, 0);
    // Offset -1 puts the first tile outside, giving 0xFFFF, A, M. The fourth slot keeps its 0, as
    // nothing past the join's length is written.
    EXPECT_EQ(ReadJoinRun(piece, {kSideTop, -1, 3, 0}, out), 3);
    EXPECT_EQ(out, (Cells{0xFFFF, A, M, 0}));
    EXPECT_EQ(ReadJoinRun(piece, {kSideBottom, 1, 4, 0}, out), 4);
    EXPECT_EQ(out, (Cells{Q, R, 0xFFFF, 0xFFFF}));
    EXPECT_EQ(ReadJoinRun(piece, {kSideRight, 0, 2, 0}, out), 2);
    EXPECT_EQ(out[0], B);
    EXPECT_EQ(out[1], R);
    EXPECT_EQ(ReadJoinRun(piece, {kSideLeft, 0, 9, 0}, out), 4);
    EXPECT_EQ(out, (Cells{A, P, 0xFFFF, 0xFFFF}));
    EXPECT_EQ(ReadJoinRun(piece, {kSideLeft, 0, -3, 0}, out), 0);
}

TEST(PaintSetTest, AssembledTPartNeedsATileOnlyDiagonalsUse)
{
    CPaintSet set;
    const int down = AddStraight(set, {A, M, B}, 2, kStraightVertical);
    const int across = AddStraight(set, {A, B}, 3, kStraightHorizontal);
    AddStraight(set, {P, Q, R, M}, 2, kStraightRising);
    const std::vector<PieceJoin> turn{{kSideTop, 0, 3, down}, {kSideLeft, 0, 3, across}};

    // Q occurs in the diagonal straight and in no orthogonal one, and a single such cell in a turn
    // is enough. Z belongs to no straight and does not count.
    const int diagonalTile = set.AddPiece("turn", 3, 3, Cells{Z, Z, Z, Z, Q, Z, Z, Z, Z});
    ASSERT_TRUE(set.SetCustomJoins(diagonalTile, turn));
    EXPECT_TRUE(set.IsAssembledTPart(diagonalTile));

    // M is also a tile of an orthogonal straight.
    const int sharedTile = set.AddPiece("shared", 3, 3, Cells{Z, Z, Z, Z, M, Z, Z, Z, Z});
    ASSERT_TRUE(set.SetCustomJoins(sharedTile, turn));
    EXPECT_FALSE(set.IsAssembledTPart(sharedTile));

    const int opposite = set.AddPiece("opposite", 3, 3, Cells{Q, Q, Q, Q, Q, Q, Q, Q, Q});
    ASSERT_TRUE(set.SetCustomJoins(
        opposite, std::vector<PieceJoin>{{kSideTop, 0, 3, down}, {kSideBottom, 0, 3, down}}));
    EXPECT_FALSE(set.IsAssembledTPart(opposite));
    EXPECT_FALSE(set.IsAssembledTPart(down));
}

TEST(PaintSetTest, CopyIsWholeAndClearKeepsTheBuilderLists)
{
    CPaintSet set;
    set.SetName(std::string(50, 'r'));
    EXPECT_EQ(set.GetName().size(), 39u);
    AddStraight(set, {A, M, B}, 2, kStraightVertical);
    set.textureNames = {"ART\\ROAD.RAW"};
    set.patternPieceIndex = {0, -1};
    set.firstUnusableTemplate = 1;
    set.hasTemplate = true;
    set.cornerTemplate.counts[15] = 1;

    CPaintSet copy = set;
    copy.SetStraightDirection(0, kStraightNone);
    EXPECT_EQ(set.GetPiece(0)->straightDirection, kStraightVertical);

    // Clear resets the pieces, the name and the template. Code that fills the same set again has
    // to reset the three builder members itself.
    set.Clear();
    EXPECT_EQ(set.GetPieceCount(), 0);
    EXPECT_TRUE(set.GetName().empty());
    EXPECT_FALSE(set.hasTemplate);
    EXPECT_EQ(set.cornerTemplate, CornerTemplate{});
    EXPECT_EQ(set.textureNames.size(), 1u);
    EXPECT_EQ(set.patternPieceIndex.size(), 2u);
    EXPECT_EQ(set.firstUnusableTemplate, 1);
}
