#include "track/TerrainBrush.h"
#include "track/TerrainGrid.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

TerrainBrush MakeShapedBrush(int tool, int width, int height, int amount, int curvature = 3, int orientation = 0,
                       bool fine = false)
{
    TerrainBrush brush;
    brush.tool = tool;
    brush.width = width;
    brush.height = height;
    brush.amount = amount;
    brush.curvature = curvature;
    brush.orientation = orientation;
    RebuildTerrainBrush(brush, fine, [] { return 255; });
    return brush;
}

// The change of every point of a grid row-major, after minus before.
std::vector<int> Changes(const std::vector<int32_t>& before, const int32_t* after, std::size_t count)
{
    std::vector<int> out(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = after[i] - before[i];
    return out;
}

TEST(TerrainBrushTest, RoundingTextsAndDefaults)
{
    const struct
    {
        int in, out;
    } cases[] = {{0, 0}, {127, 0}, {128, 1}, {-128, -1}, {-127, 0}, {384, 2}, {-384, -2}, {8192, 32}};
    for (const auto& c : cases)
        EXPECT_EQ(RoundDiv256(c.in), c.out) << c.in;
    EXPECT_STREQ(TerrainBrushToolText(2), "Slope (add)");
    EXPECT_STREQ(TerrainBrushToolTip(6), "Set flat Plane area in terrain");
    EXPECT_STREQ(TerrainBrushToolText(8), "");
    EXPECT_EQ(DefaultTerrainBrushAmount(kBrushToolPlane), 25600);
    EXPECT_EQ(DefaultTerrainBrushAmount(kBrushToolSinglePoint), 256);
    EXPECT_EQ(DefaultTerrainBrushAmount(kBrushToolHill), 8192);
}

TEST(TerrainBrushTest, SizeIsClampedAndStaysClamped)
{
    TerrainBrush coarse = MakeShapedBrush(kBrushToolRaise, 30, 40, 8192);
    EXPECT_EQ(coarse.width, 25);
    EXPECT_EQ(coarse.height, 25);
    EXPECT_EQ(coarse.rotatedWidth, 25);
    TerrainBrush fine = MakeShapedBrush(kBrushToolRaise, 120, 7, 8192, 3, 0, true);
    EXPECT_EQ(fine.width, 100);
    EXPECT_EQ(fine.height, 7);
    EXPECT_EQ(fine.rotatedWidth, 100);
    EXPECT_EQ(fine.rotatedHeight, 7);
}

TEST(TerrainBrushTest, TurnedBrushCoversLargerExtentAndCutsItsCorners)
{
    const TerrainBrush brush = MakeShapedBrush(kBrushToolRaise, 5, 5, 8192, 3, 1);
    ASSERT_EQ(brush.rotatedWidth, 7);
    ASSERT_EQ(brush.rotatedHeight, 7);
    EXPECT_EQ(brush.Delta8(3, 3), 32);
    EXPECT_EQ(brush.Delta16(3, 3), 8192);
    // The corners lie beyond the turned brush's reach.
    for (int e : {0, 6})
        for (int k : {0, 6}) {
            EXPECT_EQ(brush.Delta8(e, k), 0);
            EXPECT_EQ(brush.Delta16(e, k), 0);
        }
    EXPECT_EQ(brush.Delta8(0, 3), 32); // a tip of the diamond
}

TEST(TerrainBrushTest, ShapedTablesMatchHandWorkedValues)
{
    // Hill 5 x 5, no shaping: one step off the centre is sqrt(exp(-2.25)) of the amount.
    TerrainBrush hill = MakeShapedBrush(kBrushToolHill, 5, 5, 8192);
    EXPECT_EQ(hill.Delta8(2, 2), 32);
    EXPECT_EQ(hill.Delta16(2, 2), 8192);
    EXPECT_EQ(hill.Delta8(2, 3), 10);
    EXPECT_EQ(hill.Delta16(2, 3), 2660);
    EXPECT_EQ(hill.Delta16(3, 2), 2660);
    // Curvature 2 raises the ratio to the power 0.75: exp(-1.125 * 0.75).
    TerrainBrush curved = MakeShapedBrush(kBrushToolHill, 5, 5, 8192, 2);
    EXPECT_EQ(curved.Delta8(2, 3), 14);
    EXPECT_EQ(curved.Delta16(2, 3), 3523);
    // A lowering hill mirrors the raising one.
    TerrainBrush lower = MakeShapedBrush(kBrushToolHill, 5, 5, -8192);
    EXPECT_EQ(lower.Delta8(2, 3), -10);
    EXPECT_EQ(lower.Delta16(2, 3), -2660);

    // Slope 5 x 1: 0, 1/5, 2/5, 3/5, 4/5 of the amount across the width.
    TerrainBrush slope = MakeShapedBrush(kBrushToolSlope, 5, 1, 8192);
    const int slope8[] = {0, 6, 13, 19, 26};
    const int slope16[] = {0, 1638, 3277, 4915, 6554};
    TerrainBrush down = MakeShapedBrush(kBrushToolSlope, 5, 1, -8192);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(slope.Delta8(0, k), slope8[k]) << k;
        EXPECT_EQ(slope.Delta16(0, k), slope16[k]) << k;
        EXPECT_EQ(down.Delta16(0, k), -slope16[k]) << k;
    }

    // Mound: a ridge along the height axis, exp(-1.5) one step aside.
    TerrainBrush mound = MakeShapedBrush(kBrushToolMound, 5, 5, 8192);
    for (int e = 0; e < 5; ++e) {
        EXPECT_EQ(mound.Delta8(e, 2), 32);
        EXPECT_EQ(mound.Delta8(e, 3), 7);
        EXPECT_EQ(mound.Delta16(e, 1), 1828);
    }

    // Bumps with every random value at its top are the full amount.
    TerrainBrush bumps = MakeShapedBrush(kBrushToolBumps, 3, 3, 8192);
    EXPECT_EQ(bumps.Delta8(1, 1), 32);
    EXPECT_EQ(bumps.Delta16(0, 2), 8192);
    // Smooth, Plane and single point carry no table.
    EXPECT_EQ(MakeShapedBrush(kBrushToolPlane, 3, 3, 8192).Delta16(1, 1), 0);
}

TEST(TerrainBrushTest, EightBitGridStamps)
{
    CTerrainGrid grid;
    uint8_t* h = grid.GetHeights8();
    auto at = [&](int x, int z) { return int(h[z * 256 + x]); };

    // Raise 3 x 3 by 64 ft at (10, 10); the ring around it stays.
    const uint32_t version = grid.GetHeightsVersion();
    ASSERT_TRUE(ApplyTerrainBrush(grid, MakeShapedBrush(kBrushToolRaise, 3, 3, 8192), 10, 10, {}, {}));
    EXPECT_GT(grid.GetHeightsVersion(), version);
    EXPECT_EQ(at(9, 9), 132);
    EXPECT_EQ(at(11, 11), 132);
    EXPECT_EQ(at(12, 10), 100);
    EXPECT_EQ(at(10, 8), 100);

    // Lowering never goes below 4 ft; Plane and single point may reach 0.
    ApplyTerrainBrush(grid, MakeShapedBrush(kBrushToolRaise, 1, 1, -100000), 20, 20, {}, {});
    EXPECT_EQ(at(20, 20), 2);
    ApplyTerrainBrush(grid, MakeShapedBrush(kBrushToolPlane, 1, 1, -512), 21, 20, {}, {});
    EXPECT_EQ(at(21, 20), 0);
    ApplyTerrainBrush(grid, MakeShapedBrush(kBrushToolSinglePoint, 5, 5, -100000), 22, 20, {}, {});
    EXPECT_EQ(at(22, 20), 0);
    EXPECT_EQ(at(23, 20), 100);
    ApplyTerrainBrush(grid, MakeShapedBrush(kBrushToolPlane, 2, 2, 25600), 30, 30, {}, {});
    EXPECT_EQ(at(30, 30), 100);
    ApplyTerrainBrush(grid, MakeShapedBrush(kBrushToolPlane, 2, 2, 1000000), 30, 30, {}, {});
    EXPECT_EQ(at(30, 30), 255);
    EXPECT_EQ(at(31, 31), 255);

    // Under 1 ft is no 2-ft step: Raise changes nothing.
    ApplyTerrainBrush(grid, MakeShapedBrush(kBrushToolRaise, 3, 3, 127), 40, 40, {}, {});
    EXPECT_EQ(at(40, 40), 100);

    // Half outside the world: only the inside points change, nothing wraps.
    ApplyTerrainBrush(grid, MakeShapedBrush(kBrushToolRaise, 3, 3, 256), 0, 0, {}, {});
    EXPECT_EQ(at(0, 0), 101);
    EXPECT_EQ(at(1, 1), 101);
    EXPECT_EQ(at(255, 255), 100);
    EXPECT_EQ(at(255, 0), 100);
}

TEST(TerrainBrushTest, EightBitSmoothKeepsRingAndBorder)
{
    CTerrainGrid grid;
    uint8_t* h = grid.GetHeights8();
    h[50 * 256 + 50] = 200;
    h[49 * 256 + 50] = 120; // north of the centre
    h[51 * 256 + 51] = 180; // on the ring of a 3 x 3 brush
    ApplyTerrainBrush(grid, MakeShapedBrush(kBrushToolSmooth, 3, 3, 0), 50, 50, {}, {});
    EXPECT_EQ(h[50 * 256 + 50], (120 + 100 + 100 + 100) >> 2);
    EXPECT_EQ(h[51 * 256 + 51], 180);
    EXPECT_EQ(h[49 * 256 + 50], 120);
    // On the world's edge nothing changes.
    h[0 * 256 + 1] = 40;
    ApplyTerrainBrush(grid, MakeShapedBrush(kBrushToolSmooth, 5, 5, 0), 1, 1, {}, {});
    EXPECT_EQ(h[0 * 256 + 1], 40);
    EXPECT_EQ(h[1 * 256 + 1], (40 + 100 + 100 + 100) >> 2);
}

class TerrainBrushModeTest : public ::testing::TestWithParam<TerrainMode>
{
};

TEST_P(TerrainBrushModeTest, StampsInEveryFineMode)
{
    const TerrainMode mode = GetParam();
    CTerrainGrid grid;
    ASSERT_TRUE(grid.SetMode(mode));
    const bool fine = mode == kTerrainFullMap;
    const int side = fine ? 1024 : 256;
    int32_t* heights = fine ? grid.GetFullMapHeights() : grid.GetHeights16();
    ASSERT_NE(heights, nullptr);
    const std::size_t points = std::size_t(side) * side;
    std::vector<int32_t> before(heights, heights + points);
    auto change = [&](int x, int z) { return heights[std::size_t(z) * side + x] - before[std::size_t(z) * side + x]; };

    // Slope 5 x 1 at (100, 60): the hand-worked table lands on x 98..102.
    ASSERT_TRUE(ApplyTerrainBrush(grid, MakeShapedBrush(kBrushToolSlope, 5, 1, 8192, 3, 0, fine), 100, 60, {}, {}));
    const int slope16[] = {0, 1638, 3277, 4915, 6554};
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(change(98 + k, 60), slope16[k]) << k;
    EXPECT_EQ(change(103, 60), 0);
    EXPECT_EQ(change(100, 61), 0);
    const std::vector<int> diff = Changes(before, heights, points);
    int changedPoints = 0;
    for (int d : diff)
        changedPoints += d != 0;
    EXPECT_EQ(changedPoints, 4);
    // The 8-bit copy follows the heights.
    EXPECT_EQ(grid.GetCellHeight8(102, 60) == 100 + 26, !fine);

    // Lowering stops at 4 ft; Plane and single point may reach 0 and stop at the top.
    ApplyTerrainBrush(grid, MakeShapedBrush(kBrushToolRaise, 1, 1, -10000000, 3, 0, fine), 10, 10, {}, {});
    EXPECT_EQ(heights[10 * side + 10], 512);
    ApplyTerrainBrush(grid, MakeShapedBrush(kBrushToolPlane, 1, 1, -5, 3, 0, fine), 11, 10, {}, {});
    EXPECT_EQ(heights[10 * side + 11], 0);
    ApplyTerrainBrush(grid, MakeShapedBrush(kBrushToolSinglePoint, 9, 9, 10000000, 3, 0, fine), 12, 10, {}, {});
    EXPECT_EQ(heights[10 * side + 12], grid.GetMaxHeight());
    EXPECT_EQ(heights[10 * side + 13], before[10 * side + 13]);

    // Smooth averages the copy with the rounding term; the ring stays.
    heights[30 * side + 30] = 40000;
    heights[29 * side + 30] = 30000;
    const int32_t base = before[30 * side + 31];
    ApplyTerrainBrush(grid, MakeShapedBrush(kBrushToolSmooth, 3, 3, 0, 3, 0, fine), 30, 30, {}, {});
    EXPECT_EQ(heights[30 * side + 30], (30000 + 3 * base + 2) >> 2);
    EXPECT_EQ(heights[29 * side + 30], 30000);

    // At the world's corner: the Full Map wraps, the 32-ft grids do not.
    before.assign(heights, heights + points);
    ApplyTerrainBrush(grid, MakeShapedBrush(kBrushToolRaise, 3, 3, 1024, 3, 0, fine), 0, 0, {}, {});
    EXPECT_EQ(change(0, 0), 1024);
    EXPECT_EQ(change(1, 1), 1024);
    EXPECT_EQ(change(side - 1, side - 1), fine ? 1024 : 0);
    EXPECT_EQ(change(side - 1, 0), fine ? 1024 : 0);
    EXPECT_EQ(change(2, 2), 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, TerrainBrushModeTest,
                         ::testing::Values(kTerrainFiner16, kTerrainSpline16, kTerrainFullMap));

} // namespace
