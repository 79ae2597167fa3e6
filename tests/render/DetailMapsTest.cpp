#include "render/DetailMaps.h"

#include "art/PngWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A grey picture as PNG bytes (the decoder reads it as R = G = B = grey).
platform::Blob GreyPng(const std::vector<uint8_t>& grey, int width, int height)
{
    uint32_t error = 0;
    PngImageView view{grey, width, height, std::size_t(width), PngColour::Grey, 8};
    auto bytes = EncodePng(view, error);
    EXPECT_TRUE(bytes.has_value());
    return platform::MakeBlob(std::move(*bytes));
}

TEST(DetailMaps, StrengthAndLightLevels)
{
    EXPECT_FLOAT_EQ(DetailStrength(10, 100, false, false, false), 0.1f);
    EXPECT_FLOAT_EQ(DetailStrength(10, 250, true, false, false), 0.25f);
    EXPECT_FLOAT_EQ(DetailStrength(10, 900, true, false, false), 0.3f); // mask percent clamped at 300
    EXPECT_FLOAT_EQ(DetailStrength(10, -5, true, false, false), 0.0f);
    EXPECT_FLOAT_EQ(DetailStrength(20, 100, false, true, false), -0.2f);
    EXPECT_FLOAT_EQ(DetailStrength(20, 100, false, false, true), 0.0f);

    struct Case
    {
        int shade;
        bool ambientOnly;
        int32_t ambient;
        double intensity;
        int byte;
    };
    const Case cases[] = {
        {255, false, 0, (4080.0 - 256.0) / 4080.0, 239}, // 0.93725 x 255 = 239.0
        {16, false, 0, 0.0, 0},
        {0, false, 0, 0.0, 0}, // below the floor: clamped
        {100, false, 0, (1600.0 - 256.0) / 4080.0, 84}, // 0.32941 x 255 = 84.0
        {200, true, 0x8000, 2048.0 / 4080.0, 128},       // the ambient alone
        {200, true, 0xFFFF, 1.0, 255},                   // 4095 / 4080 clamped
        {200, true, -5, 0.0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(CellLightIntensity(c.shade, c.ambientOnly, c.ambient), c.intensity, 1e-9) << c.shade;
        EXPECT_EQ(CellLightByte(c.shade, c.ambientOnly, c.ambient), c.byte) << c.shade;
    }
}

TEST(DetailMaps, BoxFacesUnderASunStraightAbove)
{
    const SunVector sun{0, -65536, 0};
    // Up face: direct 65,535; s = 65,535 x 65,535 >> 16 = 65,534; value 4,095 + 256;
    // (4,095 - 256) / 4,080.
    EXPECT_NEAR(BoxFaceIntensity(4, sun, 0), 3839.0 / 4080.0, 1e-9);
    for (int face : {0, 1, 2, 3, 5})
        EXPECT_EQ(BoxFaceIntensity(face, sun, 0), 0.0) << face; // unlit, no ambient
    // Full ambient lights every face: value 4,095 + 256.
    EXPECT_NEAR(BoxFaceIntensity(0, sun, 0xFFFF), 3839.0 / 4080.0, 1e-9);
    EXPECT_EQ(BoxFaceIntensity(6, sun, 0xFFFF), 0.0);
    EXPECT_EQ(BoxFaceIntensity(-1, sun, 0xFFFF), 0.0);
}

TEST(DetailMaps, InvertMatrix)
{
    // A turn about the vertical axis and a scale.
    const std::array<double, 9> m{0, -2, 0, 2, 0, 0, 0, 0, 4};
    std::array<double, 9> inv{};
    ASSERT_TRUE(InvertMatrix3(m, inv));
    const std::array<double, 9> expected{0, 0.5, 0, -0.5, 0, 0, 0, 0, 0.25};
    for (size_t i = 0; i < 9; ++i)
        EXPECT_NEAR(inv[i], expected[i], 1e-12) << i;
    EXPECT_FALSE(InvertMatrix3({1, 2, 3, 2, 4, 6, 0, 0, 1}, inv));
    EXPECT_FALSE(InvertMatrix3({1e-11, 0, 0, 0, 1e-11, 0, 0, 0, 1e-11}, inv)); // |det| 1e-33
}

// Texels worked out by an independent implementation of the generator.
TEST(DetailMaps, GeneratedNormalMapTexels)
{
    struct Texel
    {
        int x, y;
        std::array<int, 4> terrain, water;
    };
    const Texel texels[] = {
        {0, 0, {104, 142, 255, 255}, {104, 142, 255, 255}},
        {1, 0, {103, 143, 255, 255}, {103, 143, 255, 255}},
        {37, 91, {157, 195, 251, 255}, {157, 195, 255, 255}},
        {128, 200, {153, 153, 255, 255}, {153, 153, 255, 255}},
        {255, 255, {78, 130, 255, 255}, {78, 130, 255, 255}},
        {64, 3, {114, 136, 243, 255}, {114, 136, 255, 255}},
    };
    std::vector<uint8_t> terrain(256 * 256 * 4), water(256 * 256 * 4);
    GenerateDetailNormalMap(terrain, true);
    GenerateDetailNormalMap(water, false);
    for (const Texel& t : texels)
        for (size_t c = 0; c < 4; ++c) {
            const size_t i = (size_t(t.y) * 256 + size_t(t.x)) * 4 + c;
            EXPECT_NEAR(terrain[i], t.terrain[c], 1) << t.x << "," << t.y << " channel " << c;
            EXPECT_NEAR(water[i], t.water[c], 1) << t.x << "," << t.y << " channel " << c;
        }
    // Cavities darken blue somewhere on the ground map, never on the water's.
    int darkBlue = 0;
    for (size_t i = 0; i < terrain.size(); i += 4) {
        darkBlue += terrain[i + 2] < 255;
        EXPECT_EQ(water[i + 2], 255);
        EXPECT_EQ(terrain[i + 3], 255);
    }
    EXPECT_GT(darkBlue, 1000);
    std::vector<uint8_t> tooSmall(16, 7);
    GenerateDetailNormalMap(tooSmall, true); // refused, untouched
    EXPECT_EQ(tooSmall[0], 7);
}

TEST(DetailMaps, FineLightMapSpreadsTheCellCorrections)
{
    const int n = 4, side = 16;
    const SunVector sun{-46333, -46333, 0};
    const int32_t ambient = 0x4000;
    std::vector<int32_t> fine(size_t(side) * side, 1000), half(size_t(n) * n, 500);
    const int flat = ShadeByte(sun, ambient, NormalizeVector16(0, 4096, 0));
    ASSERT_EQ(flat, ShadeByte(sun, ambient, CellNormalFromHeights(half, 0, 0, n)));
    std::vector<uint8_t> shades(size_t(n) * n, uint8_t(flat));
    shades[size_t(1) * n + 1] = uint8_t(flat + 16); // cell (1, 1) is stored 16 brighter
    shades[size_t(1) * n + 3] = uint8_t(flat - 3);  // cell (3, 1) 3 darker
    std::vector<uint8_t> out(size_t(side) * side);
    ASSERT_TRUE(BuildFineLightMap(fine, half, shades, sun, ambient, n, out));
    auto at = [&](int x, int z) { return int(out[size_t(z) * side + size_t(x)]) - flat; };
    EXPECT_EQ(at(4, 4), 16);  // the cell's own corner: weight 16 / 16
    EXPECT_EQ(at(6, 4), 8);   // halfway along x: 16 x 2 x 4 / 16
    EXPECT_EQ(at(6, 6), 4);   // halfway both ways: 16 x 2 x 2 / 16
    EXPECT_EQ(at(2, 4), 8);   // the cell to the left shares half of it
    EXPECT_EQ(at(0, 0), 0);
    EXPECT_EQ(at(13, 4), -2); // -3 x 3 x 4 / 16 = -2.25
    EXPECT_EQ(at(14, 4), -2); // -3 x 2 x 4 / 16 = -1.5, rounded away from zero
    EXPECT_EQ(at(1, 4), 4);   // 16 x 1 x 4 / 16
    EXPECT_EQ(at(12, 4), -3);
    EXPECT_EQ(at(15, 4), -1); // the cells wrap: -3 x 1 x 4 / 16 = -0.75

    // Sides that are not a power of two of at least 4 are refused.
    EXPECT_FALSE(BuildFineLightMap(fine, half, shades, sun, ambient, 3, out));
    EXPECT_FALSE(BuildFineLightMap(fine, half, shades, sun, ambient, 2, out));
    std::vector<uint8_t> shortOut(10);
    EXPECT_FALSE(BuildFineLightMap(fine, half, shades, sun, ambient, n, shortOut));
}

TEST(DetailMaps, MaskDecodeKeepsRedAndTracksTheChangedRectangle)
{
    std::vector<uint8_t> grey(size_t(8) * 6, 10);
    grey[size_t(2) * 8 + 5] = 200;
    DetailMaskImage mask;
    const platform::Blob first = GreyPng(grey, 8, 6);
    ASSERT_TRUE(DecodeDetailMask(mask, first, "_MASK"));
    EXPECT_EQ(mask.width, 8);
    EXPECT_EQ(mask.height, 6);
    EXPECT_EQ(mask.pixels, grey);
    EXPECT_TRUE(mask.fullUpload);
    mask.fullUpload = false; // as after an upload

    // The same block is not decoded again.
    mask.pixels[0] = 99;
    EXPECT_TRUE(DecodeDetailMask(mask, first, "_MASK"));
    EXPECT_EQ(mask.pixels[0], 99);
    mask.pixels[0] = 10;

    // One changed pixel: a 1 x 1 rectangle.
    grey[size_t(4) * 8 + 1] = 77;
    ASSERT_TRUE(DecodeDetailMask(mask, GreyPng(grey, 8, 6), "_MASK"));
    EXPECT_FALSE(mask.fullUpload);
    EXPECT_EQ((std::array<int, 4>{mask.x0, mask.y0, mask.x1, mask.y1}), (std::array<int, 4>{1, 4, 2, 5}));
    EXPECT_EQ(mask.pixels[size_t(4) * 8 + 1], 77);

    // A second change before an upload merges with the pending rectangle.
    grey[size_t(1) * 8 + 6] = 1;
    grey[size_t(1) * 8 + 3] = 2;
    ASSERT_TRUE(DecodeDetailMask(mask, GreyPng(grey, 8, 6), "_MASK"));
    EXPECT_EQ((std::array<int, 4>{mask.x0, mask.y0, mask.x1, mask.y1}), (std::array<int, 4>{1, 1, 7, 5}));

    // Another size: a full upload.
    ASSERT_TRUE(DecodeDetailMask(mask, GreyPng(std::vector<uint8_t>(16, 3), 4, 4), "_MASK"));
    EXPECT_TRUE(mask.fullUpload);
    EXPECT_FALSE(mask.HasChangedRect());

    // Damaged bytes and an absent block free the pixels.
    mask.fullUpload = false;
    std::string err;
    EXPECT_FALSE(DecodeDetailMask(mask, platform::MakeBlob(std::vector<uint8_t>{0x89, 'P', 'N', 'G', 1, 2}),
                                  "_MASK", &err));
    EXPECT_TRUE(mask.pixels.empty());
    EXPECT_TRUE(mask.fullUpload);
    EXPECT_FALSE(err.empty());
    EXPECT_FALSE(DecodeDetailMask(mask, platform::Blob{}, "_MASK"));
    EXPECT_EQ(mask.width, 0);
}

TEST(DetailMaps, ShaderMirrorFormulas)
{
    // The two triangulations: even cells split along (0,0)-(1,1), odd along (1,0)-(0,1).
    EXPECT_FLOAT_EQ(DetailBakedLight(0, 0, 0, 0, 0.1f, 0.2f, 0.3f, 0.4f), 0.1f);
    EXPECT_FLOAT_EQ(DetailBakedLight(0, 0, 1, 1, 0.1f, 0.2f, 0.3f, 0.4f), 0.3f);
    EXPECT_FLOAT_EQ(DetailBakedLight(0, 0, 0.25f, 0.75f, 0, 0, 1, 0), 0.25f); // upper triangle: c0, c2, c3
    EXPECT_FLOAT_EQ(DetailBakedLight(1, 0, 0.25f, 0.75f, 0, 0, 1, 0), 0.0f);  // odd: c0, c1, c3
    EXPECT_FLOAT_EQ(DetailBakedLight(1, 0, 1, 1, 0.1f, 0.2f, 0.3f, 0.4f), 0.3f);

    const SunVector sun{-46333, -46333, 0};
    // A flat detail texel with no cavity leaves the intensity alone.
    EXPECT_FLOAT_EQ(DetailTerrainIntensity(0.5f, {0.5f, 0.5f, 1.0f}, 0, 0.1f, 8192, sun), 0.5f);
    // dn = (0.05, 0) against a sun from +x... lit side: 0.05 x (0.5 + 0.5 x 0.70711).
    EXPECT_NEAR(DetailTerrainIntensity(0.5f, {0.75f, 0.5f, 1.0f}, 0, 0.1f, 8192, sun), 0.5f + 0.0426777f, 1e-5);
    // Cavity and mask: 0.5 - 0.6 x 0.1 x 5 x 0.5.
    EXPECT_NEAR(DetailTerrainIntensity(0.5f, {0.5f, 0.5f, 0.5f}, 1.0f, 0.1f, 8192, sun), 0.35f, 1e-6);
    // A texel outside the unit circle has no slope; the light never goes below 0 or past the clamp.
    EXPECT_FLOAT_EQ(DetailTerrainIntensity(0.5f, {1.0f, 0.5f, 1.0f}, 0, 0.1f, 8192, sun), 0.5f);
    EXPECT_NEAR(DetailTerrainIntensity(0.5f, {0.1f, 0.5f, 1.0f}, 1.0f, 1.0f, 8192, sun), 0.2f, 1e-6);
    EXPECT_FLOAT_EQ(DetailTerrainIntensity(0.5f, {0.0f, 0.5f, 1.0f}, 0, 0.0f, 8192, sun), 0.5f);
    EXPECT_FLOAT_EQ(DetailTerrainIntensity(0.5f, {0.5f, 0.5f, 1.0f}, 0, -0.1f, 8192, sun), 4.0f);
    // A zero sun lights from straight above: the diagonal direction at the floor weight.
    EXPECT_NEAR(DetailTerrainIntensity(0.5f, {0.75f, 0.5f, 1.0f}, 0, 0.1f, 8192, SunVector{}),
                0.5f - 0.05f * 0.70710678f * 0.5f, 1e-6);

    EXPECT_FLOAT_EQ(DetailLitChannel(0.5f, 0.5f), 0.25f);
    EXPECT_FLOAT_EQ(DetailLitChannel(0.5f, 1.5f), 0.75f);
    EXPECT_FLOAT_EQ(DetailWashFactor(0, 0), 1.0f - 0.85f * 0.2f);
    EXPECT_FLOAT_EQ(DetailWashFactor(2, 1), 1.0f - 0.15f);
    EXPECT_FLOAT_EQ(DetailWaterShade({0.5f, 0.5f}, {0.5f, 0.5f}, 0, 1), 1.0f);
    // d = -(1 + 1, 0) x 0.02 x 5 = (-0.2, 0): 1 + 2.4 x -0.12 = 0.712.
    EXPECT_NEAR(DetailWaterShade({1.0f, 0.5f}, {1.0f, 0.5f}, 1, 1), 0.712f, 1e-6);
    EXPECT_FLOAT_EQ(DetailWaterShade({0.0f, 0.0f}, {0.0f, 0.0f}, 1, 1), 1.3f); // clamped
    EXPECT_FLOAT_EQ(DetailWaterWashWeight(1), 0.75f);
    EXPECT_FLOAT_EQ(DetailWaterWashWeight(0), 0.15f);
}

} // namespace
