/*
 * Tests the path from a drawn template to finished road tiles. BuildCornerTemplate sorts a
 * template's cells into a table of tile variants keyed by corner mask, CornerMaskAt finds the mask
 * a painted cell needs, and PickCornerVariant chooses among that mask's tiles by CornerHash of the
 * position. FillTemplateRoad is checked for the combined result, written into a RoadSolution.
 * Templates and road maps are given as rows of text, so a case reads as a picture. Two
 * parameterised fixtures run the case tables; the plain tests cover refusals, limits and map
 * edges.
 */
#include "roads/CornerTemplate.h"

#include "roads/RoadNetwork.h"
#include "roads/RoadSolution.h"
#include "roads/RoadTestMap.h"
#include "roads/TestPaintSets.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

using roadtest::DrawRoads;
using roadtest::MakeTileSet;
using roadtest::TemplateTile;

namespace {

// Template cells drawn as text: each character is its own tile value.
std::vector<uint16_t> TemplateCells(std::initializer_list<std::string_view> rows)
{
    // Rows are joined top to bottom without a separator, so cell (c, r) sits at r * width + c only
    // while the rows have equal length.
    std::vector<uint16_t> cells;
    for (std::string_view row : rows)
        for (const char c : row)
            cells.push_back(static_cast<uint16_t>(c));
    return cells;
}

// The table as mask -> tiles (as characters), only masks with tiles.
std::map<int, std::string> ListedTiles(const CornerTemplate& table)
{
    std::map<int, std::string> result;
    // A mask whose count is zero never reaches result[mask], so it has no entry instead of an
    // empty string. Characters keep the table's order, which makes the comparison sensitive to the
    // order of variants.
    for (int mask = 0; mask < CornerTemplate::kMasks; ++mask)
        for (int v = 0; v < table.counts[static_cast<std::size_t>(mask)]; ++v)
            result[mask] += static_cast<char>(
                table.variants[static_cast<std::size_t>(mask)][static_cast<std::size_t>(v)]);
    return result;
}

struct TemplateCase
{
    const char* name;
    // The list only refers to its backing array, which lives as long as kTemplates does. The
    // copies that ValuesIn takes rely on that, so the cases must stay in static storage.
    std::initializer_list<std::string_view> rows;
    int result;
    std::map<int, std::string> table;
};

class BuildTemplate : public ::testing::TestWithParam<TemplateCase>
{
};

TEST_P(BuildTemplate, ClassifiesEveryTileByItsInnerCorners)
{
    const TemplateCase& c = GetParam();
    const auto cells = TemplateCells(c.rows);
    const int width = static_cast<int>(c.rows.begin()->size());
    const int height = static_cast<int>(c.rows.size());
    CornerTemplate table;
    EXPECT_EQ(BuildCornerTemplate(cells, width, height, table), c.result);
    // Checked for refused templates too: the table starts empty and must still be empty after -1.
    EXPECT_EQ(ListedTiles(table), c.table);
}

// Mask bits name the corners that face the inside: 1 south-east, 2 south-west, 4 north-east, 8
// north-west. In "Area", tile 4 is on the left edge with its inside to the east, so it gets 1 + 4
// = 5. Four equal corner cells make that tile the background, four different ones mean there is
// none, and the mixtures listed here are refused with -1.
const TemplateCase kTemplates[] = {
    // The centre's corners all touch the background: nothing to add.
    {"CentreOnly", {"bbb", "bxb", "bbb"}, 0, {}},
    // Four different corners: no background, each cell has one inner corner.
    {"NoBackground", {"AB", "CD"}, 0, {{1, "A"}, {2, "B"}, {4, "C"}, {8, "D"}}},
    {"Area",
     {"bbbbb", "b123b", "b456b", "b789b", "bbbbb"},
     0,
     {{1, "1"}, {2, "3"}, {3, "2"}, {4, "7"}, {5, "4"}, {8, "9"}, {10, "6"}, {12, "8"}, {15, "5"}}},
    // An area with a notch gives the three-corner tiles.
    {"InnerCorner",
     {"bbbbbb", "b1234b", "b5678b", "b9Ab.b", "bBCb.b", "bbbbbb"},
     0,
     {{1, "1"}, {2, "4"}, {3, "23"}, {4, "B"}, {5, "59"}, {8, "8C"}, {10, "A"}, {12, "7"}, {14, "6"}}},
    {"ThreeEqualCorners", {"bxb", "xxx", "bxc"}, -1, {}},
    {"TwoPairsOfCorners", {"bxb", "xxx", "cxc"}, -1, {}},
    {"OneCellIsAllBackground", {"x"}, 0, {}},
};

INSTANTIATE_TEST_SUITE_P(Roads, BuildTemplate, ::testing::ValuesIn(kTemplates),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BuildCornerTemplate, RefusalLeavesTheTableAsItWas)
{
    CornerTemplate table;
    ASSERT_EQ(BuildCornerTemplate(TemplateCells({"AB", "CD"}), 2, 2, table), 0);
    // The table is filled first, so a refusal that cleared it or wrote part of it would show in
    // the last comparison.
    const CornerTemplate before = table;
    EXPECT_EQ(BuildCornerTemplate(TemplateCells({"bxb", "xxx", "bxc"}), 3, 3, table), -1);
    EXPECT_EQ(BuildCornerTemplate(TemplateCells({"AB", "CD"}), 0, 2, table), -1);
    EXPECT_EQ(BuildCornerTemplate(TemplateCells({"AB", "CD"}), 3, 2, table), -1); // fewer cells than the size says
    EXPECT_EQ(table, before);
}

TEST(BuildCornerTemplate, AccumulatesAtMostEightDistinctTilesAMask)
{
    // 6 x 6 of all-different tiles: the 16 inner cells are interior tiles.
    CornerTemplate table;
    const auto first = TemplateCells({"abcdef", "ghijkl", "mnopqr", "stuvwx", "yzABCD", "EFGHIJ"});
    ASSERT_EQ(BuildCornerTemplate(first, 6, 6, table), 0);
    // Cells are taken row by row, so hijk and nopq use up the eight places and the inner cells of
    // the next two rows are dropped.
    EXPECT_EQ(ListedTiles(table)[15], "hijknopq");
    // Adding it again, or tiles already listed, changes nothing.
    const CornerTemplate once = table;
    ASSERT_EQ(BuildCornerTemplate(first, 6, 6, table), 0);
    EXPECT_EQ(table, once);

    // A second template adds to masks with room only, without repeats.
    CornerTemplate small;
    // Mask 4 is x in both templates and stays a single entry. Mask 1 is x and then z, giving "xz":
    // later tiles go behind the earlier ones.
    ASSERT_EQ(BuildCornerTemplate(TemplateCells({"bbbb", "bxyb", "bxxb", "bbbb"}), 4, 4, small), 0);
    ASSERT_EQ(BuildCornerTemplate(TemplateCells({"bbbb", "bzxb", "bxwb", "bbbb"}), 4, 4, small), 0);
    EXPECT_EQ(ListedTiles(small), (std::map<int, std::string>{{1, "xz"}, {2, "yx"}, {4, "x"}, {8, "xw"}}));
}

TEST(CornerHash, FixedValues)
{
    // The exact values are pinned because the hash decides which variant a cell shows; another
    // hash would change the look of roads at the same positions. Zero at the origin means cell (0,
    // 0) takes the first variant whatever the count.
    EXPECT_EQ(CornerHash(0, 0), 0u);
    EXPECT_EQ(CornerHash(1, 0), 2770836569u);
    EXPECT_EQ(CornerHash(0, 1), 1745181052u);
    EXPECT_EQ(CornerHash(511, 511), 2568564378u);
    EXPECT_EQ(CornerHash(-1, 0), CornerHash(static_cast<int>(0xFFFFFFFFu), 0));
}

TEST(PickCornerVariant, ByPositionHash)
{
    CornerTemplate table;
    table.counts[15] = 8;
    for (int v = 0; v < 8; ++v)
        table.variants[15][static_cast<std::size_t>(v)] = static_cast<uint16_t>(100 + v);
    EXPECT_EQ(PickCornerVariant(table, 15, 0, 0), 100 + 0);
    EXPECT_EQ(PickCornerVariant(table, 15, 1, 0), 100 + 1); // 2770836569 mod 8
    EXPECT_EQ(PickCornerVariant(table, 15, 0, 1), 100 + 4); // 1745181052 mod 8
    EXPECT_EQ(PickCornerVariant(table, 15, 1, 0), PickCornerVariant(table, 15, 1, 0));
    // No tile comes back for a mask with a zero count, nor for 16, which is past the highest
    // four-bit mask, 15.
    EXPECT_EQ(PickCornerVariant(table, 3, 0, 0), kNoCornerVariant);
    EXPECT_EQ(PickCornerVariant(table, 0, 0, 0), kNoCornerVariant);
    EXPECT_EQ(PickCornerVariant(table, 16, 0, 0), kNoCornerVariant);
}

struct MaskCase
{
    const char* name;
    std::initializer_list<std::string_view> map; // the cell looked at is (1, 1)
    bool innerCorners;
    int source;
    int mask;
};

class CornerMask : public ::testing::TestWithParam<MaskCase>
{
};

TEST_P(CornerMask, FromPaintedNeighboursOfTheSameRoad)
{
    CRoadNetwork network;
    DrawRoads(network, GetParam().map, 4, 4);
    const CPaintSet set = MakeTileSet("Road", GetParam().innerCorners);
    // Starts at a value no case expects, so a call that left the mask unwritten would fail.
    int mask = -1;
    // The map is drawn from cell (4, 4), which puts its middle character (1, 1) at (5, 5).
    EXPECT_EQ(CornerMaskAt(network, 0, set.cornerTemplate, 5, 5, mask), GetParam().source);
    EXPECT_EQ(mask, GetParam().mask);
}

// With three-corner tiles in the template, a corner counts when both sides and the diagonal cell
// between them are painted. Without them, or when that finds nothing, the two sides are enough. So
// in "InnerCorner" the missing north-east cell gives 15 - 4 = 11 by the diagonal test but 15 by
// the square one. If neither finds a corner, the fallback is the interior mask 15.
const MaskCase kMasks[] = {
    {"Alone", {"...", ".A.", "..."}, true, kCornerMaskFallback, 15},
    {"NorthWestBlock", {"AA.", "AA.", "..."}, true, kCornerMaskDiagonal, 8},
    {"NorthWestBlockWithoutThreeCornerTiles", {"AA.", "AA.", "..."}, false, kCornerMaskSquare, 8},
    // Without the diagonal cell the diagonal test finds nothing; the square test still does.
    {"NorthAndWestOnly", {".A.", "AA.", "..."}, true, kCornerMaskSquare, 8},
    {"Interior", {"AAA", "AAA", "AAA"}, true, kCornerMaskDiagonal, 15},
    {"InteriorSquare", {"AAA", "AAA", "AAA"}, false, kCornerMaskSquare, 15},
    {"InnerCorner", {"AA.", "AAA", "AAA"}, true, kCornerMaskDiagonal, 11},
    {"InnerCornerWithoutThreeCornerTiles", {"AA.", "AAA", "AAA"}, false, kCornerMaskSquare, 15},
    {"TopEdge", {"...", "AAA", "AAA"}, true, kCornerMaskDiagonal, 3},
    // Cells the solver added and cells of other roads do not count.
    {"AddedCellsDoNotCount", {"aa.", "aA.", "..."}, true, kCornerMaskFallback, 15},
    {"OtherRoadsDoNotCount", {"BB.", "BA.", "..."}, true, kCornerMaskFallback, 15},
};

INSTANTIATE_TEST_SUITE_P(Roads, CornerMask, ::testing::ValuesIn(kMasks),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CornerMaskAt, MapEdgeCountsAsOutside)
{
    CRoadNetwork network;
    DrawRoads(network, {"AA", "AA"}, 0, 0);
    const CPaintSet set = MakeTileSet();
    int mask = 0;
    // Cell (0, 0) has neighbours only to the east and south, so just the south-east bit is set.
    // Cell (31, 31), the last of the grid, mirrors this with north-west, 8.
    EXPECT_EQ(CornerMaskAt(network, 0, set.cornerTemplate, 0, 0, mask), kCornerMaskDiagonal);
    EXPECT_EQ(mask, 1);
    DrawRoads(network, {"AA", "AA"}, 30, 30);
    EXPECT_EQ(CornerMaskAt(network, 0, set.cornerTemplate, 31, 31, mask), kCornerMaskDiagonal);
    EXPECT_EQ(mask, 8);
}

TEST(FillTemplateRoad, GivesEveryPaintedCellItsCornerTile)
{
    CRoadNetwork network;
    DrawRoads(network, {"AAA.", "AAAa", "AAA.", "...."}, 2, 3);
    DrawRoads(network, {"B"}, 6, 3);
    const CPaintSet set = MakeTileSet("Road");
    RoadSolution solution;
    // A leftover entry from an earlier run: the fill has to replace the list, not append to it, or
    // the comparison with expectedTouched fails.
    solution.touched = {7};
    FillTemplateRoad(network, 0, set, solution);
    const int n = network.GetGridSize();
    ASSERT_EQ(solution.cellState.size(), static_cast<std::size_t>(n * n));

    // Masks of the 3 x 3 block by row. The right column stays 2, 10, 8 although an added cell lies
    // beside its middle, since added cells do not count as neighbours.
    const int masks[3][3] = {{1, 3, 2}, {5, 15, 10}, {4, 12, 8}};
    std::vector<int32_t> expectedTouched;
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) {
            const int column = 2 + x;
            const int row = 3 + y;
            const auto i = static_cast<std::size_t>(row * n + column);
            expectedTouched.push_back(static_cast<int32_t>(i));
            EXPECT_EQ(solution.cellState[i], kSolutionPieceCell);
            const int mask = masks[y][x];
            // The interior mask has two tiles in this set, so the position hash modulo 2 picks
            // one; the edge and corner masks are expected to give their first tile.
            const uint16_t tile = mask == 15 ? TemplateTile(15, static_cast<int>(CornerHash(column, row) % 2))
                                             : TemplateTile(mask, 0);
            EXPECT_EQ(solution.cellValue[i], tile) << column << "," << row;
        }
    }
    EXPECT_EQ(solution.touched, expectedTouched);
    // The added cell and the other road get nothing.
    EXPECT_EQ(solution.cellState[static_cast<std::size_t>(4 * n + 5)], kSolutionUntouched);
    EXPECT_EQ(solution.cellState[static_cast<std::size_t>(3 * n + 6)], kSolutionUntouched);
    EXPECT_TRUE(solution.descriptors.empty() && solution.issues.empty());
}

TEST(FillTemplateRoad, LoneCellWithoutAnInteriorTileGetsNoVariant)
{
    CRoadNetwork network;
    DrawRoads(network, {"A"}, 3, 3);
    CPaintSet set = MakeTileSet("Road");
    // A lone cell falls back to mask 15, so emptying that mask leaves it nothing to pick. The
    // marker value is then stored in the cell.
    set.cornerTemplate.counts[15] = 0;
    RoadSolution solution;
    FillTemplateRoad(network, 0, set, solution);
    EXPECT_EQ(solution.cellValue[static_cast<std::size_t>(3 * 32 + 3)], kNoCornerVariant);

    // A free slot fills nothing.
    FillTemplateRoad(network, 5, set, solution);
    // The entry left by the first fill must be gone, so the list is reset even when there is no
    // road to fill.
    EXPECT_TRUE(solution.touched.empty());
}

} // namespace
