#include "track/TerrainBrushPreview.h"

#include "track/TerrainGrid.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

TerrainBrush Brush(int tool, int width, int height, int amount, bool fine = false)
{
    TerrainBrush brush;
    brush.tool = tool;
    brush.width = width;
    brush.height = height;
    brush.curvature = 3;
    brush.amount = amount;
    RebuildTerrainBrush(brush, fine, [] { return 255; });
    return brush;
}

TEST(TerrainBrushPreviewTest, PreviewIndicesThinOutOnTheFineGridOnly)
{
    EXPECT_EQ(BrushPreviewIndices(5, 5, false), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(BrushPreviewIndices(60, 60, false).size(), 60u);
    EXPECT_EQ(BrushPreviewIndices(40, 40, true).size(), 40u);
    // 41..80 points: every second, the centre (20) and the last.
    const std::vector<int> half = BrushPreviewIndices(41, 41, true);
    EXPECT_EQ(half.size(), 21u);
    EXPECT_EQ(half.back(), 40);
    // 100 points: every fourth (0..96), the centre 49 and the last 99.
    const std::vector<int> wide = BrushPreviewIndices(100, 100, true);
    ASSERT_EQ(wide.size(), 27u);
    EXPECT_NE(std::find(wide.begin(), wide.end(), 49), wide.end());
    EXPECT_EQ(wide[wide.size() - 2], 96);
    EXPECT_EQ(wide.back(), 99);
    EXPECT_EQ(wide[1], 4);
    // A short side of a wide brush thins out by the wider side.
    EXPECT_EQ(BrushPreviewIndices(7, 100, true), (std::vector<int>{0, 3, 4, 6}));
}

TEST(TerrainBrushPreviewTest, HeightTexts)
{
    EXPECT_EQ(BrushPreviewHeightText(25600, false), "100.0");
    EXPECT_EQ(BrushPreviewHeightText(25664, false), "100.2");
    EXPECT_EQ(BrushPreviewHeightText(37, true), "37");
}

TEST(TerrainBrushPreviewTest, RaiseOnTheEightBitGridAtAKnownPlace)
{
    CTerrainGrid grid;
    std::fill_n(grid.GetHeights8(), 256 * 256, uint8_t(100));
    grid.GetHeights8()[std::size_t(20) * 256 + 10] = 250;
    const TerrainBrush brush = Brush(kBrushToolRaise, 3, 3, 8192);
    TerrainBrushPreview p;
    // Centre (10, 20) with the camera cell at (8, 16).
    ASSERT_TRUE(BuildTerrainBrushPreview(grid, brush, 10, 20, false, 8, 16, p));
    EXPECT_TRUE(p.eightBit);
    ASSERT_EQ(p.points.size(), 9u);
    // Point (9, 19): 100 + 32 steps, 192 vertical units a step, 4,096 units a cell.
    EXPECT_EQ(p.points[0], (std::array<int32_t, 3>{1 * 4096, 3 * 4096, 132 * 192}));
    // The centre is held at 255.
    EXPECT_EQ(p.points[4][2], 255 * 192);
    EXPECT_EQ(p.beforeHeight, 250);
    EXPECT_EQ(p.afterHeight, 255);
    EXPECT_EQ(p.beforePoint, (std::array<int32_t, 3>{2 * 4096, 4 * 4096, 250 * 192}));
    EXPECT_EQ(grid.GetCellHeight8(10, 20), 250); // the terrain is untouched
}

TEST(TerrainBrushPreviewTest, PlaneAndSmoothOnSixteenBitHeights)
{
    CTerrainGrid grid;
    ASSERT_TRUE(grid.SetMode(kTerrainFiner16));
    int32_t* h = grid.GetHeights16();
    for (int z = 0; z < 256; ++z)
        for (int x = 0; x < 256; ++x)
            h[std::size_t(z) * 256 + x] = 1000 * x + z;
    TerrainBrushPreview p;
    // Plane: the amount, and 256 for an amount below 1.
    ASSERT_TRUE(BuildTerrainBrushPreview(grid, Brush(kBrushToolPlane, 3, 3, 5000), 50, 50, false, 50, 50, p));
    for (const auto& point : p.points)
        EXPECT_EQ(point[2], 5000 * 3 / 4);
    ASSERT_TRUE(BuildTerrainBrushPreview(grid, Brush(kBrushToolPlane, 3, 3, 0), 50, 50, false, 50, 50, p));
    EXPECT_EQ(p.afterHeight, 256);
    // 32-ft points beyond the world lie at 0 whatever the tool.
    ASSERT_TRUE(BuildTerrainBrushPreview(grid, Brush(kBrushToolPlane, 3, 3, 5000), 0, 10, false, 0, 0, p));
    EXPECT_EQ(p.points[0][2], 0);
    EXPECT_EQ(p.points[1][2], 5000 * 3 / 4);

    // Smooth inside: the rounded mean of the four neighbours; the border keeps its height.
    h[std::size_t(50) * 256 + 51] = 1003; // one neighbour of (50, 50) changed
    ASSERT_TRUE(BuildTerrainBrushPreview(grid, Brush(kBrushToolSmooth, 3, 3, 0), 50, 50, false, 50, 50, p));
    const int64_t sum = 49000 + 50 + 1003 + 50000 + 49 + 50000 + 51;
    EXPECT_EQ(p.afterHeight, int32_t((sum + 2) >> 2));
    EXPECT_EQ(p.points[0][2], int32_t(int64_t(49000 + 49) * 3 / 4));

    // Smooth at the world's edge on the 32-ft grid: edge points keep their height.
    ASSERT_TRUE(BuildTerrainBrushPreview(grid, Brush(kBrushToolSmooth, 5, 5, 0), 0, 10, false, 0, 0, p));
    EXPECT_EQ(p.afterHeight, grid.GetHeight16(0, 10));
    // Points beyond the world lie at 0.
    EXPECT_EQ(p.points[0][2], 0);
    EXPECT_EQ(p.points[0][0], -2 * 4096);
}

TEST(TerrainBrushPreviewTest, FullMapPreviewLiesOnTheFinePointsAndWraps)
{
    CTerrainGrid grid;
    ASSERT_TRUE(grid.SetMode(kTerrainFullMap));
    int32_t* fine = grid.GetFullMapHeights();
    ASSERT_NE(fine, nullptr);
    std::fill_n(fine, 1024 * 1024, 4096);
    fine[std::size_t(1023) * 1024 + 1023] = 8000;
    const TerrainBrush brush = Brush(kBrushToolRaise, 3, 3, 1024, true);
    TerrainBrushPreview p;
    // Centre at fine point (0, 0): its neighbour (-1, -1) is (1023, 1023) across the edge.
    ASSERT_TRUE(BuildTerrainBrushPreview(grid, brush, 0, 0, true, 0, 0, p));
    EXPECT_TRUE(p.fineGrid);
    ASSERT_EQ(p.points.size(), 9u);
    EXPECT_EQ(p.points[0], (std::array<int32_t, 3>{-1024, -1024, (8000 + 1024) * 3 / 4}));
    EXPECT_EQ(p.points[8], (std::array<int32_t, 3>{1024, 1024, (4096 + 1024) * 3 / 4}));
}

} // namespace
