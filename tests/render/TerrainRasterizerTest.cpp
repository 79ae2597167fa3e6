#include "render/TerrainRasterizer.h"

#include "RenderTestSupport.h"
#include "track/TrackPOD.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using rendertest::Picture;

constexpr int kW = 64, kH = 48;
constexpr uint8_t kUntextured = 26; // 'z' in the pictures

// A world of N cells, flat at height 0, with four 32-texel textures of one
// value each (slot k has value 1 + k); each cell's slot is (x + z) & 3.
struct Fixture
{
    int N;
    std::vector<uint8_t> heights;
    std::vector<uint16_t> tiles;
    CTextureDB textures;
    TerrainRasterSource source;
    CMatrixStack stack;
    std::vector<uint8_t> frame = std::vector<uint8_t>(kW * kH);
    CTerrainRasterizer raster;
    TerrainRasterOptions options;

    explicit Fixture(int cells = 8) : N(cells), heights(size_t(cells * cells)), tiles(size_t(cells * cells))
    {
        for (int z = 0; z < N; ++z)
            for (int x = 0; x < N; ++x)
                tiles[size_t(z * N + x)] = uint16_t((x + z) & 3);
        for (int k = 0; k < 4; ++k)
            textures.Add(std::vector<uint8_t>(32 * 32, uint8_t(1 + k)), 32, 32, "t" + std::to_string(k));
        source = {heights.data(), tiles.data(), N, 0};
        // Identity turn: depth grows with z. At 4,096 world units a 32-ft cell is 8 pixels.
        stack.PushTranslateZ(4096, false);
        options.untexturedColour = kUntextured;
    }

    bool Render(int centreX, int centreZ, int n, bool water = false, int offsetX = kW / 2, int offsetY = kH / 2)
    {
        std::fill(frame.begin(), frame.end(), 0);
        return raster.Render(frame, kW, kH, offsetX, offsetY, &stack, &source, &textures, centreX, centreZ, n,
                             options, water);
    }
};

// The cell a pixel of the flat 8-pixel grid shows: a shared edge belongs to the
// cell drawn first (an equal depth never overwrites).
int CellOf(int p, int first)
{
    return p <= first ? 0 : (p - first - 1) / 8;
}

TEST(TerrainRasterizerTest, FlatTexturedSquareIsDrawnCellByCell)
{
    Fixture f;
    ASSERT_TRUE(f.Render(3, 3, 5)); // cells 1..4 each way, pixels 16..48 x 8..40
    const auto want = [&] {
        std::vector<uint8_t> w(kW * kH);
        for (int y = 8; y <= 40; ++y)
            for (int x = 16; x <= 48; ++x) {
                const int cx = 1 + CellOf(x, 16), cz = 1 + CellOf(y, 8);
                w[size_t(y * kW + x)] = uint8_t(1 + ((cx + cz) & 3));
            }
        return w;
    }();
    EXPECT_EQ(Picture(f.frame, kW, kH), Picture(want, kW, kH));
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const bool covered = x >= 16 && x <= 48 && y >= 8 && y <= 40;
            ASSERT_EQ(f.raster.DepthAt(x, y), covered ? 4096 : CTerrainRasterizer::kEmptyDepth) << x << "," << y;
        }
}

TEST(TerrainRasterizerTest, TexelsFollowTheCornerTable)
{
    Fixture f;
    // A 64-texel texture whose texel is its column / 8 + 8 * (row / 8) + 1.
    std::vector<uint8_t> grid(64 * 64);
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c)
            grid[size_t(r * 64 + c)] = uint8_t(1 + c / 8 + 8 * (r / 8));
    f.textures.Clear();
    f.textures.Add(grid, 64, 64, "grid");
    std::fill(f.tiles.begin(), f.tiles.end(), 0);
    ASSERT_TRUE(f.Render(3, 3, 3)); // cells 2..3, pixels 24..40 x 16..32
    // Cell (2, 2), corner 0 (its top left pixel) is texel (2, 62), corner 2 (bottom right) (62, 2).
    EXPECT_EQ(f.frame[size_t(16 * kW + 24)], 1 + 2 / 8 + 8 * (62 / 8));
    EXPECT_EQ(f.frame[size_t(24 * kW + 32)], 1 + 62 / 8 + 8 * (2 / 8));
    // Halfway along the top edge: s = 32, t = 62.
    EXPECT_EQ(f.frame[size_t(16 * kW + 28)], 1 + 32 / 8 + 8 * (62 / 8));
    // A mirrored cell reads corner 3's texels at corner 0.
    f.tiles[size_t(2 * 8 + 2)] = 0x1000;
    ASSERT_TRUE(f.Render(3, 3, 3));
    EXPECT_EQ(f.frame[size_t(16 * kW + 24)], 1 + 2 / 8 + 8 * (2 / 8));
}

TEST(TerrainRasterizerTest, SlopeInterpolatesDepthAcrossTheCells)
{
    Fixture f;
    // Heights rise to the east: column x has height byte 4 x (x - 1); depth grows 3 per byte.
    for (int z = 0; z < 8; ++z)
        for (int x = 1; x < 8; ++x)
            f.heights[size_t(z * 8 + x)] = uint8_t(4 * (x - 1));
    ASSERT_TRUE(f.Render(3, 3, 5));
    // Each vertex projects as the matrix stack says, and its own pixel holds its depth.
    CMatrixStack& s = f.stack;
    for (int c = 0; c < 5; ++c) {
        const int cellX = 1 + c;
        FixedPoint3 out;
        const int32_t depth = s.ProjectPoint({(c - 2) * 4096, 0, f.heights[size_t(3 * 8 + cellX)] * 192}, out);
        const ProjectedTerrainVertex& v = f.raster.TerrainVertex(c, 2);
        EXPECT_EQ(v.depth, depth);
        EXPECT_EQ(v.depth, 4096 + 3 * 4 * (cellX - 1));
        EXPECT_EQ(v.screenX, out.x + 32);
        EXPECT_EQ(f.raster.DepthAt(v.screenX, v.screenY), v.depth) << c;
    }
    // Along a row the depth never falls toward the east.
    const ProjectedTerrainVertex& west = f.raster.TerrainVertex(0, 2);
    const ProjectedTerrainVertex& east = f.raster.TerrainVertex(4, 2);
    for (int x = west.screenX + 1; x <= east.screenX; ++x)
        EXPECT_GE(f.raster.DepthAt(x, 20), f.raster.DepthAt(x - 1, 20)) << x;
    EXPECT_GT(f.raster.DepthAt(east.screenX - 1, 20), f.raster.DepthAt(west.screenX + 1, 20));
}

TEST(TerrainRasterizerTest, ClippedAtTheFrameEdgesAndUntexturedAtTheWorldEdge)
{
    Fixture f;
    // Centre (6, 3) puts the window's last column on cell 7, the world's last.
    ASSERT_TRUE(f.Render(6, 3, 5, false, 0, 0)); // the grid spans pixels -16..16 both ways
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const uint8_t p = f.frame[size_t(y * kW + x)];
            if (x > 16 || y > 16) {
                ASSERT_EQ(p, 0) << x << "," << y;
                continue;
            }
            const int cx = 4 + CellOf(x, -16), cz = 1 + CellOf(y, -16);
            ASSERT_EQ(p, cx == 7 ? kUntextured : 1 + ((cx + cz) & 3)) << x << "," << y;
        }
}

TEST(TerrainRasterizerTest, RefusesWindowsThatDoNotFit)
{
    Fixture f;
    EXPECT_FALSE(f.Render(3, 3, 1));
    EXPECT_FALSE(f.Render(3, 3, 9));
    EXPECT_TRUE(f.Render(3, 3, 8));
    EXPECT_FALSE(f.raster.Render(f.frame, kW, kH, 0, 0, nullptr, &f.source, &f.textures, 3, 3, 5, f.options,
                                 false));
    std::vector<uint8_t> small(10);
    EXPECT_FALSE(f.raster.Render(small, kW, kH, 0, 0, &f.stack, &f.source, &f.textures, 3, 3, 5, f.options,
                                 false));
}

TEST(TerrainRasterizerTest, MarkerHiddenByTerrain)
{
    Fixture f;
    ASSERT_TRUE(f.Render(3, 3, 5)); // covered: 16..48 x 8..40 at depth 4,096
    EXPECT_TRUE(f.raster.IsHiddenByTerrain(30, 20, 5000, 10));
    EXPECT_FALSE(f.raster.IsHiddenByTerrain(30, 20, 4112, 10)); // 4,096 + 16 reaches it
    EXPECT_TRUE(f.raster.IsHiddenByTerrain(30, 20, 4113, 10));
    EXPECT_FALSE(f.raster.IsHiddenByTerrain(30, 20, 5000, 20)); // a side sample on empty sky
    // Centre off the frame: the one side sample inside answers.
    EXPECT_TRUE(f.raster.IsHiddenByTerrain(-3, 20, 5000, 20));
    EXPECT_FALSE(f.raster.IsHiddenByTerrain(-3, 20, 5000, 2)); // nothing inside
    CTerrainRasterizer fresh;
    EXPECT_FALSE(fresh.IsHiddenByTerrain(30, 20, 5000, 10));
}

TEST(TerrainRasterizerTest, OutlinesAndWaterRespectTheDepthBuffer)
{
    Fixture f;
    f.options.filledWireColour = 9;
    ASSERT_TRUE(f.Render(3, 3, 5));
    // Cell outlines lie on the surface: drawn.
    for (int x = 16; x <= 48; ++x)
        EXPECT_EQ(f.frame[size_t(16 * kW + x)], 9) << x;
    EXPECT_EQ(f.frame[size_t(20 * kW + 20)], 1 + ((1 + 2) & 3));

    // Water 3 half-feet up lies 2 units behind the ground (the camera looks up
    // the z axis): its outline shows; 4 half-feet up (3 units) it is hidden.
    f.options.filledWireColour = 0;
    f.source.waterLevel = 3;
    ASSERT_TRUE(f.Render(3, 3, 5, true));
    EXPECT_GT(std::count(f.frame.begin(), f.frame.end(), CTerrainRasterizer::kWaterOutlineColour), 0);
    f.source.waterLevel = 4;
    ASSERT_TRUE(f.Render(3, 3, 5, true));
    EXPECT_EQ(std::count(f.frame.begin(), f.frame.end(), CTerrainRasterizer::kWaterOutlineColour), 0);

    // Wire only: outlines with no fill and no depth test.
    f.options.wireOnly = true;
    f.options.wireOnlyColour = 7;
    f.source.waterLevel = 0;
    ASSERT_TRUE(f.Render(3, 3, 5));
    EXPECT_EQ(f.frame[size_t(8 * kW + 30)], 7);
    EXPECT_EQ(f.frame[size_t(12 * kW + 20)], 0);
}

TEST(TerrainRasterizerTest, DepthBandsDrawEachPixelOnce)
{
    Fixture f;
    for (int z = 0; z < 8; ++z)
        for (int x = 0; x < 8; ++x)
            f.heights[size_t(z * 8 + x)] = uint8_t(10 * x);
    std::fill(f.frame.begin(), f.frame.end(), 0);
    ASSERT_TRUE(f.raster.Setup(kW, kH, kW / 2, kH / 2, &f.stack, &f.source, &f.textures, 3, 3, 5, f.options));
    f.raster.Draw(f.frame, 4150);
    std::vector<uint8_t> farBand = f.frame;
    int farPixels = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (farBand[size_t(y * kW + x)] != 0) {
                ++farPixels;
                EXPECT_GT(f.raster.DepthAt(x, y), 4150);
            }
    EXPECT_GT(farPixels, 0);
    f.raster.Draw(f.frame, -100000);
    int nearPixels = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const int32_t d = f.raster.DepthAt(x, y);
            if (d == CTerrainRasterizer::kEmptyDepth)
                continue;
            if (d <= 4150)
                ++nearPixels;
            else
                EXPECT_EQ(f.frame[size_t(y * kW + x)], farBand[size_t(y * kW + x)]);
        }
    EXPECT_GT(nearPixels, 0);
}

TEST(TerrainRasterizerTest, LargeWorldsReadTheirOwnRows)
{
    Fixture f(512);
    // Beyond cell 256 in both directions: the maps are read with rows of 512.
    f.heights[size_t(400 * 512 + 301)] = 50;
    f.tiles[size_t(399 * 512 + 299)] = 3;
    ASSERT_TRUE(f.Render(300, 400, 5));
    EXPECT_EQ(f.raster.TerrainVertex(3, 2).depth, 4096 + 50 * 3);
    EXPECT_EQ(f.raster.TerrainVertex(2, 2).depth, 4096);
    // Cell (299, 399) is drawn in slot 3's value, its neighbour (300, 399) in slot (300 + 399) & 3.
    EXPECT_EQ(f.frame[size_t(20 * kW + 29)], 4);
    EXPECT_EQ(f.frame[size_t(20 * kW + 35)], 1 + ((300 + 399) & 3));

    // The source taken from a track follows the track's grid.
    CTrackPOD track;
    const TerrainRasterSource s = TerrainRasterSourceFromTrack(track);
    EXPECT_EQ(s.worldCells, track.terrain.GetCells());
    EXPECT_EQ(s.heights8, track.terrain.GetHeights8());
    EXPECT_EQ(s.waterLevel, track.GetWaterLevel());
}

} // namespace
