#include "roads/PatternJoins.h"

#include "roads/TestPaintSets.h"
#include "roads/TexturePattern.h"

#include <gtest/gtest.h>

using namespace roadtest;

namespace {

struct CrossSet
{
    CPaintSet set;
    int northSouth = -1, eastWest = -1, falling = -1, cross = -1;
};

// The straights' cross-sections have unequal inner cells, so each is usable
// only at its own width (and 2); the diagonal at 5 and wider.
CrossSet MakeCrossSet(bool withEastWest = true)
{
    CrossSet made;
    made.set.SetName("Road");
    made.northSouth = AddDrawnPiece(made.set, "NS", {"EMXE", "EMXE"});
    made.set.SetStraightDirection(made.northSouth, kStraightVertical);
    if (withEastWest) {
        made.eastWest = AddDrawnPiece(made.set, "EW", {"EE", "MM", "XX", "EE"});
        made.set.SetStraightDirection(made.eastWest, kStraightHorizontal);
    }
    made.falling = AddDrawnPiece(made.set, "Falling", {"FffXF", "FffXF"});
    made.set.SetStraightDirection(made.falling, kStraightFalling);
    // 7 wide and 6 high with a road out of every side: four cells on row 0
    // from column 2, on the last row from column 1, and on the first and
    // last columns from row 1 (rows listed from row 0).
    made.cross = AddDrawnPiece(made.set, "Cross",
                               {
                                   "..EMXE.", //
                                   "EMMMMME", //
                                   "MMMMMMM", //
                                   "XMMMMMX", //
                                   "EMMMMME", //
                                   ".EMXE..",
                               });
    return made;
}

} // namespace

TEST(PatternShapes, ListEntriesAndTheEntryAPatternShows)
{
    const char* texts[] = {"no", "N-S", "E-W", "Diagonal NE", "Diagonal NW", "Tile set template"};
    const int directions[] = {-1, 0, 1, 3, 2, -1};
    for (int i = 0; i < kShapeEntryCount; ++i) {
        ASSERT_NE(GetShapeEntry(i), nullptr);
        EXPECT_STREQ(GetShapeEntry(i)->text, texts[i]);
        EXPECT_EQ(GetShapeEntry(i)->direction, directions[i]);
        EXPECT_EQ(GetShapeEntry(i)->templateFlag, i == 5 ? 1 : 0);
        EXPECT_EQ(ShapeEntryOf(directions[i], i == 5 ? 1 : 0), i);
    }
    EXPECT_EQ(GetShapeEntry(-1), nullptr);
    EXPECT_EQ(GetShapeEntry(6), nullptr);
    EXPECT_EQ(ShapeEntryOf(7, 0), 0);
    EXPECT_EQ(ShapeEntryOf(0, 1), 5); // the template flag wins
}

TEST(PatternJoins, StatusOnEverySideOfANonSquarePiece)
{
    const CrossSet made = MakeCrossSet();
    const CrossSet noEastWest = MakeCrossSet(false);
    struct Case
    {
        const CrossSet* set;
        PieceJoin join;
        int status; // -10: the north-south straight, -11: the east-west one
        int reason;
    };
    const Case cases[] = {
        {&made, {0, 2, 4, -1}, -10, 0},
        {&made, {1, 1, 4, -1}, -11, 0},
        {&made, {2, 1, 4, -1}, -10, 0},
        {&made, {3, 1, 4, -1}, -11, 0},
        // No straight of that width, and none of that direction.
        {&made, {0, 2, 3, -1}, kJoinWaits, 2},
        {&made, {3, 1, 5, -1}, kJoinWaits, 2},
        {&noEastWest, {1, 1, 4, -1}, kJoinWaits, 1},
        // Joins that cannot exist: the run leaves its side (the height on
        // sides 1 and 3, the width on 0 and 2), a bad side, offset or length.
        {&made, {1, 3, 4, -1}, kJoinImpossible, 0},
        {&made, {0, 4, 4, -1}, kJoinImpossible, 0},
        {&made, {4, 0, 2, -1}, kJoinImpossible, 0},
        {&made, {0, -1, 3, -1}, kJoinImpossible, 0},
        {&made, {2, 0, 1, -1}, kJoinImpossible, 0},
    };
    for (const Case& c : cases) {
        int reason = -1;
        const int status = GetJoinStatus(c.set->set, c.set->cross, c.join, reason);
        const int expected = c.status == -10   ? c.set->northSouth
                             : c.status == -11 ? c.set->eastWest
                                               : c.status;
        EXPECT_EQ(status, expected) << c.join.side << " " << c.join.offset << " " << c.join.length;
        if (status == kJoinWaits) {
            EXPECT_EQ(reason, c.reason) << c.join.side << " " << c.join.offset << " " << c.join.length;
        }
    }
    int reason = 0;
    EXPECT_EQ(GetJoinStatus(made.set, 99, {0, 0, 2, -1}, reason), kJoinImpossible);
}

TEST(PatternJoins, MarkerBarsAlongEachSideWithRowZeroAtTheBottom)
{
    // The 7 x 6 piece in a 70 x 60 picture whose top-left is (5, 10).
    struct Case
    {
        PieceJoin join;
        PatternCellRect rect;
    };
    const Case cases[] = {
        {{0, 2, 4, 0}, {25, 67, 65, 70}}, {{1, 1, 4, 0}, {72, 20, 75, 60}}, {{2, 1, 4, 0}, {15, 10, 55, 13}},
        {{3, 1, 4, 0}, {5, 20, 8, 60}},   {{3, 0, 6, 0}, {5, 10, 8, 70}},
    };
    for (const Case& c : cases) {
        const PatternCellRect rect = JoinMarkerRect(c.join, 7, 6, 70, 60, 5, 10);
        EXPECT_EQ(rect.left, c.rect.left) << c.join.side;
        EXPECT_EQ(rect.top, c.rect.top) << c.join.side;
        EXPECT_EQ(rect.right, c.rect.right) << c.join.side;
        EXPECT_EQ(rect.bottom, c.rect.bottom) << c.join.side;
    }
}

TEST(PatternJoins, CornerLookUpUsesTheLengthOfTheJoinsOwnSide)
{
    CrossSet made = MakeCrossSet();
    // The piece's joins as the set holds them: one on the right side
    // reaching the last row, one on row 0 reaching the last column, and a
    // falling diagonal overhanging the start of row 0.
    const PieceJoin kept[] = {
        {1, 2, 4, made.eastWest},
        {0, 3, 4, made.northSouth},
        {0, -2, 5, made.falling},
    };
    ASSERT_TRUE(made.set.SetCustomJoins(made.cross, kept));
    ASSERT_EQ(made.set.GetPiece(made.cross)->joins.size(), 3u);
    struct Case
    {
        PieceJoin asked;
        int piece;
    };
    const Case cases[] = {
        // Same side, same offset, ending at the side's end: the height (6)
        // on side 1, the width (7) on side 0.
        {{1, 2, 4, -1}, made.eastWest},
        {{1, 2, 3, -1}, -1},
        {{0, 3, 4, -1}, made.northSouth},
        // A diagonal overhanging the start, ending where the asked join ends.
        {{0, 0, 3, -1}, made.falling},
        {{0, 0, 2, -1}, -1},
        // Up the left edge from row 0: the corner of that diagonal.
        {{3, 0, 3, -1}, made.falling},
        {{3, 1, 3, -1}, -1},
        {{2, 0, 3, -1}, -1},
        // The N-S straight of row 0 turns no corner into the right edge.
        {{1, 0, 3, -1}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindCornerJoinPiece(made.set, made.cross, c.asked), c.piece)
            << c.asked.side << " " << c.asked.offset << " " << c.asked.length;
    EXPECT_EQ(FindCornerJoinPiece(made.set, 99, {0, 0, 3, -1}), -1);
}

TEST(PatternJoins, EffectiveJoinsAreTheUsersWhenTheyDrewThem)
{
    const CrossSet made = MakeCrossSet();
    CTexturePattern pattern;
    pattern.width = 7;
    pattern.height = 6;
    // Automatic: the set's own four joins.
    const std::vector<PieceJoin> automatic = GetEffectiveJoins(made.set, pattern, made.cross);
    EXPECT_EQ(automatic, made.set.GetPiece(made.cross)->joins);
    EXPECT_EQ(automatic.size(), 4u);
    // Custom: those that can exist, with their straights or -1.
    pattern.customJoins = 1;
    pattern.joins = {{0, 2, 4, -1}, {1, 3, 4, -1}, {0, 2, 3, -1}, {2, 1, 4, -1}};
    const std::vector<PieceJoin> custom = GetEffectiveJoins(made.set, pattern, made.cross);
    EXPECT_EQ(custom, (std::vector<PieceJoin>{
                          {0, 2, 4, made.northSouth}, {0, 2, 3, -1}, {2, 1, 4, made.northSouth}}));
}

TEST(PatternJoins, JoinFromADrag)
{
    struct Case
    {
        int startColumn, startRow, endColumn, endRow;
        bool made;
        PieceJoin join;
    };
    // A 5 x 4 pattern.
    const Case cases[] = {
        {1, 0, 3, 0, true, {0, 1, 3, -1}}, // along the bottom row
        {3, 0, 1, 2, true, {0, 1, 3, -1}}, // the rows the drag strays over do not count
        {2, 3, 4, 3, true, {2, 2, 3, -1}}, // the last row
        {0, 1, 0, 3, true, {3, 1, 3, -1}}, // the first column
        {4, 3, 4, 0, true, {1, 0, 4, -1}}, // from the corner down the last column
        {0, 0, 3, 0, true, {0, 0, 4, -1}}, // a corner: the longer span decides
        {0, 0, 1, 3, true, {3, 0, 4, -1}}, {2, 0, 2, 3, false, {}}, // one column
        {0, 1, 3, 1, false, {}},                                    // one row
        {2, 1, 3, 1, false, {}},                                    // an inner start
        {1, 2, 1, 3, false, {}},
    };
    for (const Case& c : cases) {
        PieceJoin join{9, 9, 9, 9};
        EXPECT_EQ(JoinFromDrag(5, 4, c.startColumn, c.startRow, c.endColumn, c.endRow, join), c.made)
            << c.startColumn << "," << c.startRow << " " << c.endColumn << "," << c.endRow;
        if (c.made) {
            EXPECT_EQ(join, c.join) << c.startColumn << "," << c.startRow;
        }
    }
}

TEST(PatternJoins, ProblemTexts)
{
    const std::string tail =
        "\n\nThe join is kept (dashed red) and joins up as soon as that straight is marked.";
    EXPECT_EQ(JoinProblemText({0, 0, 3, -1}, 2, true), "no 3-wide N-S straight");
    EXPECT_EQ(JoinProblemText({1, 0, 5, -1}, 2, true), "no 5-wide E-W straight");
    EXPECT_EQ(JoinProblemText({2, 0, 3, -1}, 2, false),
              "No N-S straight of this set makes a road 3 tiles wide: make the join as wide as the straight, "
              "or capture a straight that wide and set its Straight box to N-S." +
                  tail);
    EXPECT_EQ(JoinProblemText({2, 0, 3, -1}, 1, true), "no N-S straight yet");
    EXPECT_EQ(JoinProblemText({3, 0, 3, -1}, 1, true), "no E-W straight yet");
    EXPECT_EQ(
        JoinProblemText({0, 0, 3, -1}, 1, false),
        "This set has no N-S straight yet: capture a north-south piece of the road and set its Straight "
        "box to N-S (a diagonal straight also joins a north or south edge)." +
            tail);
    EXPECT_EQ(JoinProblemText({1, 0, 3, -1}, 0, false),
              "This set has no E-W straight yet: capture an east-west piece of the road and set its Straight "
              "box to E-W." +
                  tail);
}

TEST(PatternJoins, CellsOnAJoinAndOverlaps)
{
    // 5 x 4: row 0, the last row (3), column 0 and the last column (4).
    EXPECT_TRUE(JoinCoversCell({0, 1, 3, 0}, 5, 4, 3, 0));
    EXPECT_FALSE(JoinCoversCell({0, 1, 3, 0}, 5, 4, 4, 0));
    EXPECT_FALSE(JoinCoversCell({0, 1, 3, 0}, 5, 4, 2, 1));
    EXPECT_TRUE(JoinCoversCell({2, 0, 2, 0}, 5, 4, 1, 3));
    EXPECT_TRUE(JoinCoversCell({1, 1, 2, 0}, 5, 4, 4, 2));
    EXPECT_FALSE(JoinCoversCell({1, 1, 2, 0}, 5, 4, 0, 2));
    EXPECT_TRUE(JoinCoversCell({3, 1, 2, 0}, 5, 4, 0, 1));
    EXPECT_TRUE(JoinsOverlap({0, 0, 3, 0}, {0, 2, 2, 0}));
    EXPECT_FALSE(JoinsOverlap({0, 0, 3, 0}, {0, 3, 2, 0}));
    EXPECT_FALSE(JoinsOverlap({0, 0, 3, 0}, {2, 0, 3, 0}));
}
