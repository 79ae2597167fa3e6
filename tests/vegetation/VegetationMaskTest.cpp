// Decoding a stored vegetation mask to red, green, blue rows, and the texts
// that say why a mask cannot be used.

#include "vegetation/VegetationMask.h"

#include "vegetation/Vegetation.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// An uncompressed 24-bit TGA, rows stored top first, pixels as B, G, R.
std::vector<uint8_t> Tga(int width, int height, const std::vector<uint8_t>& bgr)
{
    std::vector<uint8_t> bytes = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    bytes.push_back(uint8_t(width));
    bytes.push_back(uint8_t(width >> 8));
    bytes.push_back(uint8_t(height));
    bytes.push_back(uint8_t(height >> 8));
    bytes.push_back(24);
    bytes.push_back(0x20); // top-left origin
    bytes.insert(bytes.end(), bgr.begin(), bgr.end());
    return bytes;
}

} // namespace

TEST(VegetationMaskTest, DecodesTheMaskAsRgbRowsFromTheTop)
{
    CVegetation vegetation;
    // Two columns, two rows: red, green / blue, white.
    vegetation.SetMask(
        kGrassLayer, platform::MakeBlob(Tga(2, 2, {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255})), "tga");
    MaskImage image;
    std::string error = "old";
    ASSERT_TRUE(DecodeVegetationMask(&vegetation, kGrassLayer, image, error));
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.pixels, (std::vector<uint8_t>{255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}));
    FreeMaskImage(image);
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.height, 0);
    EXPECT_TRUE(image.pixels.empty());
    FreeMaskImage(image);
}

TEST(VegetationMaskTest, SaysWhyAMaskCannotBeUsed)
{
    CVegetation vegetation;
    MaskImage image;
    image.width = 5;
    std::string error;
    EXPECT_FALSE(DecodeVegetationMask(nullptr, kTreeLayer, image, error));
    EXPECT_EQ(error, "There is no mask loaded.");
    EXPECT_EQ(image.width, 0);
    EXPECT_FALSE(DecodeVegetationMask(&vegetation, kTreeLayer, image, error));
    EXPECT_EQ(error, "There is no mask loaded.");
    vegetation.SetMask(kTreeLayer, platform::MakeBlob(Tga(1, 1, {1, 2, 3})), "tga");
    EXPECT_FALSE(DecodeVegetationMask(&vegetation, 2, image, error));
    EXPECT_EQ(error, "There is no mask loaded.");

    vegetation.SetMask(kTreeLayer, platform::MakeBlob(std::vector<uint8_t>{}), "png");
    EXPECT_FALSE(DecodeVegetationMask(&vegetation, kTreeLayer, image, error));
    EXPECT_EQ(error, "The mask could not be read.");

    const std::vector<uint8_t> notPng = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 1};
    vegetation.SetMask(kTreeLayer, platform::MakeBlob(notPng), "png");
    EXPECT_FALSE(DecodeVegetationMask(&vegetation, kTreeLayer, image, error));
    EXPECT_EQ(error.rfind("The mask could not be decoded", 0), 0u) << error;
    EXPECT_EQ(error.back(), '.');

    // A side beyond 16,384 pixels, refused from the header alone.
    vegetation.SetMask(kTreeLayer, platform::MakeBlob(Tga(16385, 1, {1, 2, 3})), "tga");
    EXPECT_FALSE(DecodeVegetationMask(&vegetation, kTreeLayer, image, error));
    EXPECT_EQ(error, "The mask has an unreasonable size.");
    EXPECT_TRUE(image.pixels.empty());
    // A PNG as well: its header is read before the picture library's own size cap answers.
    for (const auto& [width, height] : {std::pair{16385u, 1u}, std::pair{1u, 16385u}, std::pair{70000u, 70000u}}) {
        std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
        for (uint32_t side : {width, height})
            for (int shift : {24, 16, 8, 0})
                png.push_back(uint8_t(side >> shift));
        png.insert(png.end(), {8, 2, 0, 0, 0, 0, 0, 0, 0});
        vegetation.SetMask(kTreeLayer, platform::MakeBlob(png), "png");
        EXPECT_FALSE(DecodeVegetationMask(&vegetation, kTreeLayer, image, error));
        EXPECT_EQ(error, "The mask has an unreasonable size.") << width << " x " << height;
    }

    // The text is cut to the buffer it would fill.
    EXPECT_FALSE(DecodeVegetationMask(&vegetation, kGrassLayer, image, error, 8));
    EXPECT_EQ(error, "There i");
}
