/*
 * Drives TransitionState through its height modes, tile choices and preview pictures and checks
 * what its settings hold after each step. Each test builds its own state, but the calls within a
 * test build on one another, so their order matters: a mode switch converts whatever the previous
 * one left. Stored 16-bit heights count 256 to one 8-bit level and 128 to a foot, and a tile of -1
 * means that none is chosen.
 */
#include "art/TransitionSettings.h"

#include "track/Units.h"

#include <gtest/gtest.h>

namespace {

TEST(TransitionSettings, EightAndSixteenBitSwitch)
{
    TransitionState state;
    EXPECT_FALSE(state.SixteenBit());
    EXPECT_EQ(state.Settings().threshold, 127);
    EXPECT_EQ(state.Settings().fillUpTo, 255);
    EXPECT_EQ(state.Settings().highest, 0xFF00);
    // 8-bit again: nothing to do.
    EXPECT_FALSE(state.SetHeightMode(false, 0x7000));

    // Entering 16-bit mode multiplies by 256 and then cuts to the highest height: 127 * 256 =
    // 32512 and 255 * 256 = 65280 both end at 0x4000 = 16384.
    EXPECT_TRUE(state.SetHeightMode(true, 0x4000));
    EXPECT_EQ(state.Settings().threshold, 0x4000);
    EXPECT_EQ(state.Settings().fillUpTo, 0x4000);
    EXPECT_EQ(state.Settings().fillDownTo, 0);
    EXPECT_EQ(state.Settings().highest, 0x4000);
    EXPECT_FALSE(state.SetHeightMode(true, 0x4000));

    // Going back divides by 256 and cannot undo the earlier cut: 16384 / 256 = 64, not the 127 of
    // the start. The 0 passed here is not taken over, as 8-bit mode has its own highest height.
    EXPECT_TRUE(state.SetHeightMode(false, 0));
    EXPECT_EQ(state.Settings().threshold, 64);
    EXPECT_EQ(state.Settings().fillUpTo, 64);
    EXPECT_EQ(state.Settings().fillDownTo, 0);
    EXPECT_EQ(state.Settings().highest, 0xFF00);

    // A larger highest height keeps the values (x 256) whole.
    EXPECT_TRUE(state.SetHeightMode(true, 0x20000));
    EXPECT_EQ(state.Settings().threshold, 64 * 256);
    // Another highest height cuts them to it.
    EXPECT_TRUE(state.SetHeightMode(true, 0x1000));
    EXPECT_EQ(state.Settings().threshold, 0x1000);
}

TEST(TransitionSettings, HeightsInFeetStepByOneFoot)
{
    TransitionState state;
    state.SetHeightMode(true, 0x4000);
    // A step is 128 units. 100 - 128 would be negative and stops at 0, and a step past the top
    // stops at the highest height.
    EXPECT_EQ(state.StepHeight(1000, 1), 1128);
    EXPECT_EQ(state.StepHeight(100, -1), 0);
    EXPECT_EQ(state.StepHeight(0x4000 - 10, 1), 0x4000);
    EXPECT_EQ(state.HeightText(256), FormatFeet(256));
    // Typed text counts as feet, so "10" gives 10 * 128 = 1280. The fallback returned for
    // unreadable text is already in stored units and is not scaled.
    EXPECT_EQ(state.ReadHeight("10", 5), 1280);
    EXPECT_EQ(state.ReadHeight("9999", 5), 0x4000);
    EXPECT_EQ(state.ReadHeight("abc", 5), 5);
    EXPECT_EQ(state.SliderMaximum(), 0x4000 / 128);
    state.SetThresholdFromSlider(10);
    EXPECT_EQ(state.Settings().threshold, 1280);
    EXPECT_EQ(state.SliderPosition(), 10);

    // In 8-bit mode text, slider and threshold share one scale of 0 to 255, so nothing is
    // converted.
    TransitionState eight;
    EXPECT_EQ(eight.ReadHeight("300", 5), 255);
    EXPECT_EQ(eight.ReadHeight("x", 5), 5);
    EXPECT_EQ(eight.HeightText(12), "12");
    EXPECT_EQ(eight.SliderMaximum(), 255);
    eight.SetThresholdFromSlider(200);
    EXPECT_EQ(eight.Settings().threshold, 200);
}

TEST(TransitionSettings, RemovalShiftsLaterTilesAndEmptiesTheRemovedOne)
{
    TransitionState state;
    state.Edit().edgeTiles = {3, 7, 5, 0, 1, 2, 6, 8, 9};
    state.Edit().fillTile = 5;
    state.OnTextureRemoved(5);
    // Indices above 5 drop by one, 5 itself becomes -1 and lower ones stay. The extra parentheses
    // keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ(state.Settings().edgeTiles, (std::array<int, 9>{3, 6, -1, 0, 1, 2, 5, 7, 8}));
    EXPECT_EQ(state.Settings().fillTile, -1);
    EXPECT_FALSE(state.AllTilesChosen());
    // An index of -1 empties every edge tile, whatever it held.
    state.OnTextureRemoved(-1);
    for (int tile : state.Settings().edgeTiles)
        EXPECT_EQ(tile, -1);
}

TEST(TransitionSettings, ChoosingTilesAndTheViewsRecord)
{
    TransitionState state;
    EXPECT_FALSE(state.AllTilesChosen());
    for (int cell = 0; cell < 9; ++cell)
        state.ChooseEdgeTile((cell % 3) * 100 + 50, (cell / 3) * 100 + 50, 300, 300, 10 + cell);
    EXPECT_FALSE(state.AllTilesChosen());
    state.ChooseFillTile(30);
    EXPECT_TRUE(state.AllTilesChosen());
    // Past the edges: clamped to the outer cells.
    state.ChooseEdgeTile(299, 299, 300, 300, 40);
    EXPECT_EQ(state.Settings().edgeTiles[8], 40);
    // Column and row are clamped separately: x = -5 gives column 0 and y = 400 gives row 2, so the
    // cell is 2 * 3 + 0 = 6.
    state.ChooseEdgeTile(-5, 400, 300, 300, 41);
    EXPECT_EQ(state.Settings().edgeTiles[6], 41);
    // No texture chosen in the Textures window: nothing changes.
    state.ChooseFillTile(-1);
    EXPECT_EQ(state.Settings().fillTile, 30);

    const AutoTransitionSettings view = ToAutoTransitionSettings(state.Settings());
    EXPECT_EQ(view.outer, 30);
    EXPECT_EQ(view.tiles[4], 14);
    EXPECT_EQ(view.threshold, 127);
    EXPECT_TRUE(view.fillUp);
    EXPECT_EQ(view.fillUpTo, 255);
}

TEST(TransitionSettings, PicturesShowThePatternThenTheTiles)
{
    TransitionState state;
    // With an empty callback only the pattern is drawn. The side of 192 is both 16 pattern cells
    // of 12 pixels and 3 edge cells of 64.
    const std::vector<uint8_t> blank = state.EdgePicture({});
    ASSERT_EQ(blank.size(), 192u * 192u);
    // The pattern enlarged 12 times: corners 2, the middle 3.
    EXPECT_EQ(blank[0], 2);
    EXPECT_EQ(blank[96 * 192 + 96], 3);
    EXPECT_EQ(blank[5 * 12 * 192], 3); // row 5, column 0
    EXPECT_EQ(blank[5 * 12], 3);       // row 0, column 5
    EXPECT_EQ(blank[4 * 12], 2);       // row 0, column 4
    EXPECT_EQ(blank[191 * 192 + 191], 2);
    EXPECT_EQ(DefaultTransitionPattern(15, 10), 3);
    EXPECT_EQ(DefaultTransitionPattern(8, 2), 3);
    EXPECT_EQ(DefaultTransitionPattern(8, 1), 2);
    const std::vector<uint8_t> fill = state.FillPicture({});
    EXPECT_EQ(fill, std::vector<uint8_t>(64 * 64, 2));

    // A 2 x 2 texture 7 scaled into the centre cell and the fill picture.
    const std::vector<uint8_t> texture{10, 11, 12, 13};
    // Gives a texture's pixels and its side length, or nothing for an unknown index. The span only
    // refers to the vector above, which must outlive the picture calls.
    auto pixels = [&](int index) -> std::optional<std::pair<std::span<const uint8_t>, int>> {
        if (index != 7)
            return std::nullopt;
        return std::pair<std::span<const uint8_t>, int>(texture, 2);
    };
    state.Edit().edgeTiles[4] = 7;
    state.Edit().edgeTiles[0] = 8; // no pixels: the pattern stays
    state.Edit().fillTile = 7;
    const std::vector<uint8_t> edge = state.EdgePicture(pixels);
    // The centre cell covers rows and columns 64 to 127, so each texel fills 32 x 32 pixels and
    // the cell's corners show all four values.
    EXPECT_EQ(edge[64 * 192 + 64], 10);
    EXPECT_EQ(edge[64 * 192 + 127], 11);
    EXPECT_EQ(edge[127 * 192 + 64], 12);
    EXPECT_EQ(edge[127 * 192 + 127], 13);
    EXPECT_EQ(edge[0], 2);
    const std::vector<uint8_t> filled = state.FillPicture(pixels);
    EXPECT_EQ(filled[0], 10);
    EXPECT_EQ(filled[63 * 64 + 63], 13);
}

} // namespace
