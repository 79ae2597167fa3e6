/*
 * Checks how painted vegetation masks become a translucent colour over terrain cells. The tests
 * build tiny masks in memory, give them to a CVegetation and call Update on a MaskWashMaps, which
 * decodes each mask and fits it to the world size. Update has to run before a colour is read and
 * again after a mask or the size changes. Wash then asks for one cell's colour, while DecodeCount
 * tells cached maps from rebuilt ones.
 */
#include "vegetation/MaskWash.h"

#include "render/CellColour.h"
#include "vegetation/Vegetation.h"

#include <gtest/gtest.h>

namespace {

// An uncompressed 24-bit TGA, rows stored top first, pixels given as R, G, B.
std::vector<uint8_t> RgbTga(int width, int height, const std::vector<uint8_t>& rgb)
{
    std::vector<uint8_t> bytes = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    bytes.push_back(uint8_t(width));
    bytes.push_back(uint8_t(width >> 8));
    bytes.push_back(uint8_t(height));
    bytes.push_back(uint8_t(height >> 8));
    bytes.push_back(24);
    bytes.push_back(0x20);
    // TGA stores each pixel as blue, green, red, so every triple is reversed. The bound i + 2
    // drops an incomplete last triple instead of reading past the end.
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
        bytes.push_back(rgb[i + 2]);
        bytes.push_back(rgb[i + 1]);
        bytes.push_back(rgb[i]);
    }
    return bytes;
}

std::optional<CellRgba> Wash(const MaskWashMaps& maps, int x, int z)
{
    return CellOverlayColour(&maps, nullptr, 0, x, z);
}

} // namespace

TEST(MaskWash, TreeMaskFirstGrassWhereTreesAreBlackNothingWhereBothAre)
{
    CVegetation vegetation;
    // 2 x 2 masks on a 4-cell world: each texel covers 2 x 2 cells.
    // Trees: red, black / near-black (4, 4, 4), black.   Grass: green, blue / black, (5, 0, 0).
    vegetation.SetMask(kTreeLayer, platform::MakeBlob(RgbTga(2, 2, {200, 0, 0, 0, 0, 0, 4, 4, 4, 0, 0, 0})), "tga");
    vegetation.SetMask(kGrassLayer, platform::MakeBlob(RgbTga(2, 2, {0, 90, 0, 0, 0, 90, 0, 0, 0, 5, 0, 0})),
                       "tga");
    MaskWashMaps maps;
    maps.Update(&vegetation, 4);
    ASSERT_TRUE(maps.AnyMap());
    EXPECT_EQ(Wash(maps, 0, 0), (CellRgba{200, 0, 0, 115}));
    EXPECT_EQ(Wash(maps, 1, 1), (CellRgba{200, 0, 0, 115}));
    // Cell (3, 0) lies in texel (3 / 2, 0 / 2) = (1, 0), where the tree mask is black, so the
    // grass mask decides.
    EXPECT_EQ(Wash(maps, 3, 0), (CellRgba{0, 0, 90, 115})) << "black tree texel: the grass colour";
    EXPECT_FALSE(Wash(maps, 0, 3).has_value()) << "black in both masks";
    EXPECT_EQ(Wash(maps, 2, 2), (CellRgba{5, 0, 0, 115})) << "one channel above 4 counts";
    // Coordinates are held to the map.
    std::array<uint8_t, 3> rgb{7, 7, 7};
    EXPECT_TRUE(SampleMaskWashMap(maps.Map(kTreeLayer), 4, -5, -1, rgb));
    EXPECT_EQ(rgb, (std::array<uint8_t, 3>{200, 0, 0}));
    rgb = {7, 7, 7};
    // 99 is held to cell 3, which falls in the black texel (1, 1), so the call reports no colour
    // and must not write to rgb.
    EXPECT_FALSE(SampleMaskWashMap(maps.Map(kTreeLayer), 4, 99, 99, rgb));
    EXPECT_EQ(rgb, (std::array<uint8_t, 3>{7, 7, 7})) << "left alone";
    EXPECT_FALSE(SampleMaskWashMap(nullptr, 4, 0, 0, rgb));
}

TEST(MaskWash, OnePixelWashesTheWorldAndMapsFollowBlocksAndWorldSize)
{
    CVegetation vegetation;
    vegetation.SetMask(kGrassLayer, platform::MakeBlob(RgbTga(1, 1, {10, 20, 30})), "tga");
    MaskWashMaps maps;
    maps.Update(&vegetation, 256);
    EXPECT_EQ(maps.Map(kTreeLayer), nullptr);
    for (auto [x, z] : {std::pair{0, 0}, {255, 0}, {17, 200}, {255, 255}})
        EXPECT_EQ(Wash(maps, x, z), (CellRgba{10, 20, 30, 115})) << x << " " << z;
    EXPECT_EQ(maps.DecodeCount(), 1u);
    maps.Update(&vegetation, 256);
    EXPECT_EQ(maps.DecodeCount(), 1u) << "unchanged blocks are not decoded again";

    // Another block of the same layer.
    vegetation.SetMask(kGrassLayer, platform::MakeBlob(RgbTga(1, 1, {40, 50, 60})), "tga");
    maps.Update(&vegetation, 256);
    EXPECT_EQ(maps.DecodeCount(), 2u);
    EXPECT_EQ(Wash(maps, 3, 3), (CellRgba{40, 50, 60, 115}));
    // Another world size rebuilds at the new size.
    maps.Update(&vegetation, 512);
    EXPECT_EQ(maps.Cells(), 512);
    // Two decodes came from the two grass blocks, and the third comes from the size change alone,
    // with the block unchanged.
    EXPECT_EQ(maps.DecodeCount(), 3u);
    EXPECT_EQ(Wash(maps, 511, 511), (CellRgba{40, 50, 60, 115}));

    // A mask that does not decode leaves its map absent and is not retried.
    vegetation.SetMask(kTreeLayer, platform::MakeBlob(std::vector<uint8_t>{9, 9, 9}), "tga");
    maps.Update(&vegetation, 512);
    maps.Update(&vegetation, 512);
    // The failed attempt counts as one decode, taking 3 to 4. The second Update adds none, and the
    // grass map stays cached throughout.
    EXPECT_EQ(maps.DecodeCount(), 4u);
    EXPECT_EQ(maps.Map(kTreeLayer), nullptr);
    EXPECT_NE(maps.Map(kGrassLayer), nullptr);

    maps.Free();
    EXPECT_FALSE(maps.AnySet());
    EXPECT_FALSE(maps.AnyMap());
}
