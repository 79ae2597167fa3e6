/*
 * Checks the rasterizer's process-wide settings and lookup tables: split limits, viewport fields,
 * shade rows and reciprocals. Because this state outlives a test, the tests that change it finish
 * by putting back defaults, an ordinary viewport or an unshaded table.
 */
#include "render/RasterSettings.h"

#include "RenderTestSupport.h"

#include <array>
#include <gtest/gtest.h>
#include <vector>

namespace {

TEST(RasterSettingsTest, SoftwareQualityStepsFromTheDefaults)
{
    struct Case
    {
        int quality;
        // In the order depth limit, ratio, far limit. Against the defaults 5, 287, 768, quality 1
        // is 3 * 128 = 384 nearer in far limit, quality 2 is 128 nearer and quality 3 is 128
        // farther.
        SplitSettings want;
    } cases[] = {{1, {2, 311, 384}}, {2, {4, 295, 640}}, {3, {6, 283, 896}}};
    for (const Case& c : cases) {
        // From any earlier state.
        RefineSplitSettings();
        RefineSplitSettings();
        ApplySoftwareQuality(c.quality);
        EXPECT_EQ(GetSplitSettings().depthLimit, c.want.depthLimit) << c.quality;
        EXPECT_EQ(GetSplitSettings().ratio, c.want.ratio) << c.quality;
        EXPECT_EQ(GetSplitSettings().farLimit, c.want.farLimit) << c.quality;
    }
    ResetSplitSettings();
    EXPECT_EQ(GetSplitSettings().depthLimit, 5);
    EXPECT_EQ(GetSplitSettings().ratio, 287);
    EXPECT_EQ(GetSplitSettings().farLimit, 768);
}

TEST(RasterSettingsTest, ViewportFields)
{
    // The return value is the half width, rounded down: 321 / 2 = 160.
    EXPECT_EQ(SetRasterViewport(321, 200, 8192, 8), 160);
    EXPECT_EQ(GetRasterTarget().rowBytes, 321);
    EXPECT_EQ(GetRasterTarget().halfWidth, 160);
    EXPECT_EQ(GetRasterTarget().halfHeight, 100);
    EXPECT_EQ(GetRasterTarget().farDepth, 8192);
    SetRasterViewport(10, 10, 2048, 16);
    EXPECT_EQ(GetRasterTarget().rowBytes, 20);
    // The argument counts pixels, not bytes: 7 pixels at the 16 bits set above make 14 bytes.
    SetRasterRowBytes(7);
    EXPECT_EQ(GetRasterTarget().rowBytes, 14);
    rendertest::ResetRasterState(640, 480, 2048);
}

TEST(RasterSettingsTest, ShadeTableRowsLookUpScaledColours)
{
    std::array<std::array<uint8_t, 4>, 256> palette{};
    palette[7] = {255, 255, 255, 0};
    palette[9] = {255, 0, 128, 0};
    // The lookup returns the low byte of the 15-bit colour, so the test sees which one was asked for.
    std::vector<uint8_t> lookup(32768);
    // Folding the high byte into the low one lets an error in channel 2, held in bits 10 to 14,
    // show up as well.
    for (size_t i = 0; i < lookup.size(); ++i)
        lookup[i] = uint8_t(i ^ (i >> 8));
    BuildShadeTable(palette.data(), lookup.data());
    // Level 128: 255 * 128 >> 11 = 15 in every channel.
    const int fifteen = (15 << 10) | (15 << 5) | 15;
    EXPECT_EQ(ShadeRow(127)[7], uint8_t(fifteen ^ (fifteen >> 8)));
    // Channel 0 in the low bits, channel 2 in the high ones: (255, 0, 128) at level 256 / 256 is not a row;
    // row 254 (level 255): 255 * 255 >> 11 = 31, 128 * 255 >> 11 = 15.
    const int mixed = (15 << 10) | (0 << 5) | 31;
    EXPECT_EQ(ShadeRow(254)[9], uint8_t(mixed ^ (mixed >> 8)));
    // Row 255 keeps each index as it is, without going through the lookup.
    EXPECT_EQ(ShadeRow(255)[7], 7);
    EXPECT_EQ(ShadeRow(255)[200], 200);
    // Without a palette the scaled rows turn into identity rows too.
    BuildShadeTable(nullptr, lookup.data());
    EXPECT_EQ(ShadeRow(127)[7], 7);
    EXPECT_EQ(ShadeRow(0)[200], 200);
}

TEST(RasterSettingsTest, ReciprocalTable)
{
    const auto r = ReciprocalTable();
    EXPECT_EQ(r[0], 0);
    // Entry n is 65536 / n rounded down, so 3 gives 21845; entry 0 is set to 0, as there is no
    // quotient.
    EXPECT_EQ(r[1], 65536);
    EXPECT_EQ(r[3], 21845);
    EXPECT_EQ(r[16383], 4);
}

} // namespace
