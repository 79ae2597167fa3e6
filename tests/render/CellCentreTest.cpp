// The grid-relative centre of a terrain cell at the mean of its corners.

#include "render/CellCentre.h"
#include "track/TerrainGrid.h"

#include <gtest/gtest.h>

TEST(CellCentre, ClassicMeanOfFourCornersAroundTheCameraCell)
{
    CTerrainGrid grid; // 256 cells, 8-bit heights
    uint8_t* h = grid.GetHeights8();
    h[20 * 256 + 10] = 10;
    h[20 * 256 + 11] = 20;
    h[21 * 256 + 10] = 30;
    h[21 * 256 + 11] = 41;
    const auto p = CellCentreGridPoint(grid, false, 256, 10, 20, 8, 24);
    EXPECT_EQ(p[0], 2 * 4096 + 2048);
    EXPECT_EQ(p[1], -4 * 4096 + 2048);
    EXPECT_EQ(p[2], 101 * 192 / 4);
    // The last cell takes its own column and row again instead of wrapping.
    h[255 * 256 + 255] = 8;
    EXPECT_EQ(CellCentreGridPoint(grid, false, 256, 255, 255, 0, 0)[2], 8 * 192);
}

TEST(CellCentre, Version6AndFullMapHeights)
{
    CTerrainGrid grid;
    ASSERT_TRUE(grid.SetMode(kTerrainFiner16));
    int32_t* h = grid.GetHeights16();
    h[5 * 256 + 3] = 1000;
    h[5 * 256 + 4] = 2000;
    h[6 * 256 + 3] = 3000;
    h[6 * 256 + 4] = 4001;
    EXPECT_EQ(CellCentreGridPoint(grid, true, 256, 3, 5, 0, 0)[2], int32_t(int64_t(10001) * 192 / 1024));

    CTerrainGrid fine;
    ASSERT_TRUE(fine.SetMode(kTerrainFullMap));
    int32_t* f = fine.GetFullMapHeights();
    const int side = 4 * 256;
    for (int z = 0; z < side; ++z)
        for (int x = 0; x < side; ++x)
            f[z * side + x] = 512;
    f[(4 * 5 + 2) * side + 4 * 3 + 2] = 4000; // the 8-ft point at the cell's centre
    fine.SyncBytesFromHeights();
    EXPECT_EQ(CellCentreGridPoint(fine, true, 256, 3, 5, 0, 0)[2], (4000 * 3) >> 2);
}
