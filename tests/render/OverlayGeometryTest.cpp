#include "render/OverlayGeometry.h"

#include "track/TerrainGrid.h"

#include <gtest/gtest.h>

namespace {

TEST(OverlayGeometryTest, RectanglesOutsideTheWorldHaveNoOutline)
{
    CTerrainGrid grid;
    const struct
    {
        int x0, y0, x1, y1;
    } refused[] = {{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 256, 0}, {0, 0, 0, 256}, {5, 0, 4, 0}, {0, 5, 0, 4}};
    for (const auto& r : refused)
        EXPECT_TRUE(CellRectOutlineSegments(grid, false, r.x0, r.y0, r.x1, r.y1, 0, 0).empty());
    EXPECT_EQ(CellRectOutlineSegments(grid, false, 255, 255, 255, 255, 0, 0).size(), 4u);
}

TEST(OverlayGeometryTest, CornersOnTheClassicAndVersion6Grids)
{
    CTerrainGrid grid;
    uint8_t* h8 = grid.GetHeights8();
    std::fill_n(h8, 256 * 256, uint8_t(10));
    h8[std::size_t(10) * 256 + 255] = 40; // the last column's grid point of row 10
    // The last column's cell: its far corners take the last grid point's height.
    const std::vector<OverlaySegment> s = CellRectOutlineSegments(grid, false, 255, 10, 255, 10, 250, 8);
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0].a, (OverlayWorldPoint{5 * 4096, 2 * 4096, 40 * 192}));
    EXPECT_EQ(s[0].b, (OverlayWorldPoint{6 * 4096, 2 * 4096, 40 * 192}));
    EXPECT_EQ(s[1].b, (OverlayWorldPoint{6 * 4096, 3 * 4096, 10 * 192}));
    EXPECT_EQ(s[3].b, s[0].a);

    ASSERT_TRUE(grid.SetMode(kTerrainFiner16));
    int32_t* h16 = grid.GetHeights16();
    std::fill_n(h16, 256 * 256, 1000);
    h16[std::size_t(21) * 256 + 13] = 3001; // the far corner of the rectangle (10..12, 15..20)
    const std::vector<OverlaySegment> v6 = CellRectOutlineSegments(grid, true, 10, 15, 12, 20, 0, 0);
    ASSERT_EQ(v6.size(), 4u);
    EXPECT_EQ(v6[1].b, (OverlayWorldPoint{13 * 4096, 21 * 4096, 3001 * 3 / 4}));
    EXPECT_EQ(v6[0].a[2], 750);
}

TEST(OverlayGeometryTest, FullMapEdgesFollowTheEightFootPoints)
{
    CTerrainGrid grid;
    ASSERT_TRUE(grid.SetMode(kTerrainFullMap));
    int32_t* fine = grid.GetFullMapHeights();
    std::fill_n(fine, 1024 * 1024, 2000);
    fine[std::size_t(8) * 1024 + 9] = 4000; // fine point (9, 8): on the top edge of cell (2, 2)
    const std::vector<OverlaySegment> s = CellRectOutlineSegments(grid, false, 2, 2, 2, 2, 2, 2);
    ASSERT_EQ(s.size(), 16u);
    // Step 1 of the top edge runs from point (9, 8) to (10, 8), grid-relative to camera cell (2, 2).
    EXPECT_EQ(s[2].a, (OverlayWorldPoint{1024, 0, 3000}));
    EXPECT_EQ(s[2].b, (OverlayWorldPoint{2048, 0, 1500}));
}

} // namespace
