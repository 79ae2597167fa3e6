/*
 * Checks the arithmetic and choices that lead from the random terrain dialog's values to a filled
 * terrain grid. Slider positions convert to heights and back, the choice becomes generator
 * parameters, the grid mode fixes the side and precision of the result, and that result is turned
 * into preview bytes or stored in a CTerrainGrid. The generator itself is not run: hand-made
 * arrays take the place of its output, so each expected value can be worked out by hand.
 */
#include "track/RandomTerrain.h"

#include "track/TerrainGrid.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

TEST(RandomTerrain, SliderPositionsAndHeights)
{
    struct Case
    {
        int32_t height, maxHeight;
        int slider;
    };
    // Positions are height * 255 / maxHeight rounded to nearest, then held to 0..255. At 65535 one
    // step is 257, so 128 gives 0.498 and stays 0, while 129 gives 0.502 and becomes 1.
    const Case toSlider[] = {{0, 65535, 0},       {65535, 65535, 255},  {128, 65535, 0},   {129, 65535, 1},
                             {32767, 65535, 127}, {32768, 65535, 128}, {-5, 65535, 0},    {70000, 65535, 255},
                             {25600, 1048576, 6}, {1048576, 1048576, 255}};
    for (const Case& c : toSlider)
        EXPECT_EQ(HeightToSlider(c.height, c.maxHeight), c.slider) << c.height << " of " << c.maxHeight;

    struct Back
    {
        int position;
        int32_t maxHeight, height;
    };
    // The way back is rounded too and loses detail: 25600 of 1048576 becomes position 6 above, and
    // 6 returns as 24672.
    const Back toHeight[] = {{-3, 65535, 0}, {0, 65535, 0},    {1, 65535, 257},      {128, 65535, 32896},
                             {255, 100, 100}, {300, 100, 100}, {6, 1048576, 24672}, {254, 1048576, 1044464}};
    for (const Back& c : toHeight)
        EXPECT_EQ(SliderToHeight(c.position, c.maxHeight), c.height) << c.position << " of " << c.maxHeight;

    EXPECT_EQ(HeightClassIndex(65535), 0);
    EXPECT_EQ(HeightClassIndex(65536), 1);
    EXPECT_EQ(HeightClassIndex(1048576), 1);
}

TEST(RandomTerrain, FeetDefaultsPerHeightClass)
{
    const TerrainGenFeetValues values = TerrainGenFeetDefaults()[1];
    EXPECT_EQ(values.ground, 25600);
    EXPECT_EQ(values.hill, 12800);
    EXPECT_EQ(values.valley, 5120);
    EXPECT_EQ(values.roughness, 20);
    // Not a valid slider position, so it must be told apart before any conversion; SliderToHeight
    // holds negative positions to 0.
    EXPECT_EQ(values.range, -1);
    EXPECT_EQ(values.smoothness, 40);
}

TEST(RandomTerrain, TargetOfEachGrid)
{
    struct Case
    {
        int mode, cells, side;
        bool fine;
        const char* label;
    };
    // Full Map has four samples per cell along each side, so 256 cells need 1024; the other modes
    // keep one.
    const Case cases[] = {
        {kTerrainTraditional8, 256, 256, false, "For: Traditional 8-bit"},
        {kTerrainFiner16, 256, 256, true, "For: 16-bit Classic (256 \u00d7 32 ft)"},
        {kTerrainFiner16, 512, 512, true, "For: 16-bit Classic (512 \u00d7 32 ft)"},
        {kTerrainSpline16, 256, 256, true, "For: Finer Heights 16-bit Spline (256 \u00d7 32 ft)"},
        {kTerrainFullMap, 256, 1024, true, "For: Precision 8 ft grid and 16-bit Heights Full Map (1024 \u00d7 8 ft)"},
        {kTerrainFullMap, 512, 2048, true, "For: Precision 8 ft grid and 16-bit Heights Full Map (2048 \u00d7 8 ft)"},
    };
    for (const Case& c : cases) {
        const TerrainGenTarget target = TerrainGenTargetFor(c.mode, c.cells);
        EXPECT_EQ(target.side, c.side) << c.label;
        EXPECT_EQ(target.fine, c.fine) << c.label;
        EXPECT_EQ(target.label, c.label);
    }
}

TEST(RandomTerrain, ParametersFromTheDialogsValues)
{
    TerrainGenChoice choice;
    choice.seed = 9;
    choice.sliders = {110, 60, 25, 33};
    TerrainGenParams p = TerrainGenParamsFor(choice);
    EXPECT_EQ(p.mode, 0);
    EXPECT_EQ(p.seed, 9);
    EXPECT_EQ(p.groundLevel, 110);
    EXPECT_EQ(p.amountA, 60);
    EXPECT_EQ(p.amountB, 25);
    EXPECT_EQ(p.smoothness, 33);
    EXPECT_EQ(p.unit, 0);

    // Feet mode: heights for Classic; the range's height and the roughness for Fractal.
    choice.feetMode = true;
    choice.maxHeight = 65535;
    choice.ground = 25600;
    choice.hill = 12800;
    choice.valley = 5120;
    // A slider position even in feet mode: 128 * 65535 / 255 gives the 32896 expected below once
    // kind is 1.
    choice.range = 128;
    choice.roughness = 70;
    p = TerrainGenParamsFor(choice);
    EXPECT_EQ(p.groundLevel, 25600);
    EXPECT_EQ(p.amountA, 12800);
    EXPECT_EQ(p.amountB, 5120);
    // Smoothness still comes from the fourth slider in feet mode.
    EXPECT_EQ(p.smoothness, 33);
    EXPECT_EQ(p.unit, 1);
    choice.kind = 1;
    p = TerrainGenParamsFor(choice);
    EXPECT_EQ(p.mode, 1);
    EXPECT_EQ(p.amountA, 32896);
    EXPECT_EQ(p.amountB, 70);
}

TEST(RandomTerrain, PreviewOfAFineResult)
{
    const std::vector<int32_t> result{0, 256, 65535, 70000, -4, 32768};
    std::vector<uint8_t> preview(result.size());
    FineResultPreview(result, 65535, false, preview);
    EXPECT_EQ(preview, (std::vector<uint8_t>{0, 1, 255, 255, 0, 128}));
    FineResultPreview(result, 1048576, true, preview);
    // Here the scaling rounds down: 32768 * 255 / 1048576 is 7.97 and gives 7. 70000 is now below
    // the maximum, so it scales to 17 instead of being capped at 255.
    EXPECT_EQ(preview, (std::vector<uint8_t>{0, 0, 15, 17, 0, 7}));
}

TEST(RandomTerrain, ResultGoesIntoTheGridOfItsMode)
{
    // 8-bit grid: the bytes as they are.
    CTerrainGrid eight;
    std::vector<uint8_t> bytes(65536);
    // 251 does not divide the row length of 256, so neighbouring rows differ and a shifted row
    // would show.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i % 251);
    EXPECT_FALSE(TakeGeneratedTerrain(eight, 256, true, {}, bytes));
    ASSERT_TRUE(TakeGeneratedTerrain(eight, 256, false, {}, bytes));
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), eight.GetHeights8()));

    // 16-bit heights, with the 8-bit grid rebuilt from them.
    CTerrainGrid sixteen;
    ASSERT_TRUE(sixteen.SetMode(kTerrainFiner16));
    std::vector<int32_t> heights(65536);
    for (std::size_t i = 0; i < heights.size(); ++i)
        heights[i] = int32_t(i % 60000);
    // Both the side and the fine flag must match the grid's mode, or the result is refused.
    EXPECT_FALSE(TakeGeneratedTerrain(sixteen, 1024, true, heights, {}));
    EXPECT_FALSE(TakeGeneratedTerrain(sixteen, 256, false, {}, bytes));
    ASSERT_TRUE(TakeGeneratedTerrain(sixteen, 256, true, heights, {}));
    EXPECT_TRUE(std::equal(heights.begin(), heights.end(), sixteen.GetHeights16()));
    EXPECT_EQ(sixteen.GetHeights8()[512 * 2 + 7], (512 * 2 + 7 + 128) / 256);

    // The Full Map takes a side of four times the cells.
    CTerrainGrid full;
    ASSERT_TRUE(full.SetMode(kTerrainFullMap));
    std::vector<int32_t> fine(1024 * 1024, 25600);
    fine[0] = 51200;
    EXPECT_FALSE(TakeGeneratedTerrain(full, 256, true, heights, {}));
    ASSERT_TRUE(TakeGeneratedTerrain(full, 1024, true, fine, {}));
    EXPECT_EQ(full.GetFullMapHeights()[0], 51200);
    // Only the first of the 16 fine samples in this cell is raised. 51200 / 256 gives 200, whereas
    // averaging the cell would give 106.
    EXPECT_EQ(full.GetHeights8()[0], 200);
    EXPECT_EQ(full.GetHeights8()[1], 100);
}

} // namespace
