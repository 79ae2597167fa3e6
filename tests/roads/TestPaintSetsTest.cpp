/*
 * Builds road sets at three widths and compares every piece's kind, joined sides and join geometry
 * with a table, so that a badly drawn fixture is caught here and not in the tests relying on it.
 * Pieces are looked up by name through PieceIndex. A second test checks the tile set's corner
 * template.
 */
#include "roads/TestPaintSets.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace roadtest;

// Returns a copy of the joins. A null piece gives an empty list, which then fails the comparison
// of sides.
std::vector<PieceJoin> JoinsOf(const CPaintSet& set, std::string_view name)
{
    const PaintSetPiece* piece = set.GetPiece(PieceIndex(set, name));
    return piece ? piece->joins : std::vector<PieceJoin>{};
}

// Sides are numbered clockwise from the top: 0 top, 1 right, 2 bottom, 3 left. Their order in the
// list does not matter.
struct KindCase
{
    std::string_view piece;
    int kind;
    std::vector<int> sides;
};

// The shared sets are only useful when their pieces join the way their names say.
TEST(TestPaintSets, RoadSetPiecesJoinTheirStraights)
{
    for (const int width : {3, 4, 6}) {
        RoadSetOptions options;
        options.width = width;
        options.sections = 3;
        const CPaintSet set = MakeRoadSet(options);
        // 2 straights, 4 turns, 4 ends, 4 T pieces, 1 crossing and 2 diagonals.
        ASSERT_EQ(set.GetPieceCount(), 17) << width;
        const int ns = PieceIndex(set, kStraightNS);
        const int ew = PieceIndex(set, kStraightEW);
        EXPECT_EQ(set.CrossSectionCount(ns), 3);
        EXPECT_EQ(set.CrossSectionCount(ew), 3);
        const KindCase cases[] = {
            {kStraightNS, kPieceKindStraight, {0, 2}},
            {kStraightEW, kPieceKindStraight, {3, 1}},
            {kTurnTopRight, kPieceKindTurn, {0, 1}},
            {kTurnRightBottom, kPieceKindTurn, {1, 2}},
            {kTurnBottomLeft, kPieceKindTurn, {2, 3}},
            {kTurnLeftTop, kPieceKindTurn, {0, 3}},
            {kEndTop, kPieceKindEnd, {0}},
            {kEndRight, kPieceKindEnd, {1}},
            {kEndBottom, kPieceKindEnd, {2}},
            {kEndLeft, kPieceKindEnd, {3}},
            {kTNoTop, kPieceKindT, {1, 2, 3}},
            {kTNoRight, kPieceKindT, {0, 2, 3}},
            {kTNoBottom, kPieceKindT, {1, 3, 0}},
            {kTNoLeft, kPieceKindT, {0, 1, 2}},
            {kCrossing, kPieceKindOther, {0, 1, 2, 3}},
            {kDiagonalRising, kPieceKindStraight, {0, 2}},
            {kDiagonalFalling, kPieceKindStraight, {0, 2}},
        };
        for (const KindCase& c : cases) {
            const int index = PieceIndex(set, c.piece);
            EXPECT_EQ(set.GetPieceKind(index), c.kind) << c.piece << " " << width;
            const auto joins = JoinsOf(set, c.piece);
            std::vector<int> sides;
            for (const PieceJoin& join : joins) {
                sides.push_back(join.side);
                // A join spans the whole side, edge tiles included, hence the full width and an
                // offset of 0.
                EXPECT_EQ(join.length, width) << c.piece;
                EXPECT_EQ(join.offset, 0) << c.piece;
                const bool topOrBottom = join.side == kSideTop || join.side == kSideBottom;
                // Only pieces without a straight direction are held to this rule: openings at the
                // top or bottom lead to the north-south straight, those at the sides to the
                // east-west one.
                if (set.GetPiece(index)->straightDirection < 0) {
                    EXPECT_EQ(join.piece, topOrBottom ? ns : ew) << c.piece;
                }
            }
            std::vector<int> expected = c.sides;
            // Both lists are sorted so that the order in which joins are found has no effect; {3,
            // 1} is compared as {1, 3}.
            std::sort(expected.begin(), expected.end());
            std::sort(sides.begin(), sides.end());
            EXPECT_EQ(sides, expected) << c.piece << " " << width;
        }
    }
}

TEST(TestPaintSets, TileSetHasATemplateAndNoPieces)
{
    const CPaintSet tiles = MakeTileSet();
    EXPECT_TRUE(tiles.hasTemplate);
    EXPECT_EQ(tiles.GetPieceCount(), 0);
    EXPECT_EQ(tiles.cornerTemplate.counts[15], 2);
    EXPECT_EQ(tiles.cornerTemplate.variants[15][1], TemplateTile(15, 1));
    EXPECT_EQ(tiles.cornerTemplate.counts[7], 1);
    // Without inner corners the three-corner mask 7 must have no tile at all.
    EXPECT_EQ(MakeTileSet("Plain", false).cornerTemplate.counts[7], 0);
}

} // namespace
