// The colours painted in a vegetation mask: which become classes, which count
// as unmatched, and which class each pixel plants.

#include "vegetation/Vegetation.h"
#include "vegetation/VegetationMask.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Rgb = std::array<uint8_t, 3>;

// Calls paint row by row from the top and stores red, green, blue, so pixel (column, row) starts
// at 3 * (row * width + column).
MaskImage Image(int width, int height, const std::function<Rgb(int column, int row)>& paint)
{
    MaskImage image;
    image.width = width;
    image.height = height;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column) {
            const Rgb rgb = paint(column, row);
            image.pixels.insert(image.pixels.end(), rgb.begin(), rgb.end());
        }
    return image;
}

// An uncompressed 24-bit TGA, rows stored top first.
std::vector<uint8_t> Tga(const MaskImage& image)
{
    // A TGA header has 18 bytes: these 12, width and height with the low byte first, the bits per
    // pixel and a descriptor, whose bit 0x20 says that the top row comes first.
    std::vector<uint8_t> bytes = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int v : {image.width, image.height}) {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
    }
    bytes.push_back(24);
    bytes.push_back(0x20);
    // TGA stores blue, green, red, so the three bytes are turned round.
    for (std::size_t i = 0; i < image.pixels.size(); i += 3) {
        bytes.push_back(image.pixels[i + 2]);
        bytes.push_back(image.pixels[i + 1]);
        bytes.push_back(image.pixels[i]);
    }
    return bytes;
}

// Spacing and entries keep their defaults, which lets the tests see what a listing fills in or
// carries over.
VegetationClass Class(Rgb rgb, std::string name)
{
    VegetationClass c;
    c.rgb = rgb;
    c.name = std::move(name);
    return c;
}

} // namespace

TEST(MaskColoursTest, SeventeenEqualColoursListTheSixteenLowestColourNumbers)
{
    // Colour k is (15 k, 0, 0): no two are close. The highest numbers are
    // painted first, so neither painting order nor first sight decides.
    const MaskImage image = Image(17 * 20, 1, [](int column, int) {
        // Columns 0 to 19 get 15 * 17 = 255 and the last 20 get 15, so the paint runs from the
        // highest colour down.
        return Rgb{uint8_t(15 * (17 - column / 20)), 0, 0};
    });
    MaskColourList list;
    // The limit of 16 leaves one colour out. All have 20 pixels, so the colour number decides and
    // 255 is dropped: 20 of 340 pixels, or 1/17.
    ASSERT_EQ(CountMaskColours(image, 16, list), 16);
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(list.colours[std::size_t(k)], (Rgb{uint8_t(15 * (k + 1)), 0, 0})) << k;
        EXPECT_EQ(list.pixelCounts[std::size_t(k)], 20u);
    }
    EXPECT_DOUBLE_EQ(list.unmatchedFraction, 1.0 / 17.0);
}

TEST(MaskColoursTest, FringesMergeWhenCloseAndCountAsUnmatchedWhenFew)
{
    struct Case
    {
        Rgb fringe;
        int fringePixels;
        int listed;
        // Pixels credited to the main colour: a merged fringe is added, 990 + 10 = 1000, while an
        // unmatched one is not.
        uint64_t firstCount;
        double unmatched;
    };
    const Case cases[] = {
        {{220, 0, 0}, 10, 1, 990, 10.0 / 1000.0}, // 20 away and below 16 pixels: unmatched
        {{205, 3, 0}, 10, 1, 1000, 0.0},          // within 8: merged
        {{220, 0, 0}, 16, 2, 984, 0.0},           // 16 pixels of its own: listed
    };
    for (const Case& c : cases) {
        // 1000 pixels in all, with the fringe filling the first ones of the top row.
        const MaskImage image = Image(100, 10, [&](int column, int row) {
            return row * 100 + column < c.fringePixels ? c.fringe : Rgb{200, 0, 0};
        });
        MaskColourList list;
        EXPECT_EQ(CountMaskColours(image, 16, list), c.listed);
        ASSERT_FALSE(list.colours.empty());
        // Merging adds to the count but leaves the colour itself alone: (205, 3, 0) does not shift
        // (200, 0, 0).
        EXPECT_EQ(list.colours[0], (Rgb{200, 0, 0}));
        EXPECT_EQ(list.pixelCounts[0], c.firstCount);
        EXPECT_DOUBLE_EQ(list.unmatchedFraction, c.unmatched);
    }
}

TEST(MaskColoursTest, AColourNeedsOneTwoThousandthOfThePaint)
{
    // 100,000 painted pixels: 50 is the bar, so 40 pixels of blue stay unlisted.
    const MaskImage image = Image(1000, 100, [](int column, int row) {
        return row == 0 && column < 40 ? Rgb{0, 0, 200} : Rgb{0, 200, 0};
    });
    MaskColourList list;
    EXPECT_EQ(CountMaskColours(image, 16, list), 1);
    EXPECT_DOUBLE_EQ(list.unmatchedFraction, 40.0 / 100000.0);
}

TEST(MaskColoursTest, BlackIsNotPaint)
{
    const MaskImage image = Image(8, 8, [](int, int) { return Rgb{0, 0, 0}; });
    MaskColourList list;
    EXPECT_EQ(CountMaskColours(image, 16, list), 0);
    // With nothing painted the fraction is a plain 0, not a division by zero.
    EXPECT_EQ(list.unmatchedFraction, 0.0);

    CVegetation vegetation;
    vegetation.classes[kTreeLayer].push_back(Class({10, 20, 30}, "old"));
    vegetation.SetMask(kTreeLayer, platform::MakeBlob(Tga(image)), "tga");
    std::string error;
    // An empty mask is a success: 0 comes back and not -1, the error stays empty, and the old
    // class goes because its colour is no longer painted.
    EXPECT_EQ(ListMaskColours(&vegetation, kTreeLayer, error), 0.0f);
    EXPECT_TRUE(error.empty());
    EXPECT_TRUE(vegetation.classes[kTreeLayer].empty());
}

TEST(MaskColoursTest, ReloadingARepaintedMaskKeepsTheClassWhole)
{
    CVegetation vegetation;
    VegetationClass oaks = Class({200, 0, 0}, "Oaks");
    oaks.spacingFt = 30;
    VegetationEntry entry;
    entry.model = "OAK.BIN";
    oaks.entries.push_back(entry);
    vegetation.classes[kTreeLayer] = {Class({0, 0, 200}, "Gone"), oaks};

    // Mostly the repainted red, then a new green.
    const MaskImage image = Image(20, 10, [](int column, int) {
        // Red covers 140 pixels and green 60, so red is listed first. It is 5 and 3 steps from the
        // Oaks colour, near enough to be taken for it.
        return column < 14 ? Rgb{205, 3, 0} : Rgb{0, 150, 0};
    });
    vegetation.SetMask(kTreeLayer, platform::MakeBlob(Tga(image)), "tga");
    std::string error;
    EXPECT_EQ(ListMaskColours(&vegetation, kTreeLayer, error), 0.0f);
    const std::vector<VegetationClass>& classes = vegetation.classes[kTreeLayer];
    ASSERT_EQ(classes.size(), 2u);
    // The class keeps its own (200, 0, 0) and does not take over the painted (205, 3, 0). The blue
    // class has no pixels left and is gone.
    EXPECT_EQ(classes[0], oaks) << "rgb, name, spacing and entries carried over";
    // The number in a new name is the colour's place in the list, not a count of new classes.
    EXPECT_EQ(classes[1].name, "colour 2");
    EXPECT_EQ(classes[1].rgb, (Rgb{0, 150, 0}));
    EXPECT_EQ(classes[1].spacingFt, 18.0f);
    EXPECT_TRUE(classes[1].entries.empty());

    // Planting still finds the class in the new pixels, which are close to it.
    MaskImage decoded;
    ASSERT_TRUE(DecodeVegetationMask(&vegetation, kTreeLayer, decoded, error));
    MaskClassMap map;
    // 8192 ft over 20 columns is 409.6 ft a pixel, so x = 100 falls in column 0, red, and x = 8000
    // in column 19, green.
    ASSERT_TRUE(BuildMaskClassMap(map, decoded, classes, 8192.0));
    EXPECT_TRUE(MaskClassAt(map, 0, 100.0, 100.0));
    EXPECT_TRUE(MaskClassAt(map, 1, 8000.0, 100.0));
}

TEST(MaskColoursTest, ListingSaysWhyItCannot)
{
    CVegetation vegetation;
    std::string error;
    // -1 marks a failure, as 0 is a valid fraction of unmatched paint.
    EXPECT_EQ(ListMaskColours(&vegetation, 2, error), -1.0f);
    EXPECT_EQ(error, "Bad vegetation layer.");
    EXPECT_EQ(ListMaskColours(nullptr, 0, error), -1.0f);
    EXPECT_EQ(error, "Bad vegetation layer.");
    EXPECT_EQ(ListMaskColours(&vegetation, kGrassLayer, error), -1.0f);
    EXPECT_EQ(error, "There is no mask loaded.");
    vegetation.SetMask(kGrassLayer, platform::MakeBlob(std::vector<uint8_t>{1, 2, 3}), "png");
    EXPECT_EQ(ListMaskColours(&vegetation, kGrassLayer, error), -1.0f);
    EXPECT_EQ(error.rfind("The mask could not be decoded", 0), 0u) << error;
}

TEST(MaskColoursTest, TheClassMapTakesTheClosestClassAndCountsTheRest)
{
    const std::vector<VegetationClass> classes = {Class({100, 100, 100}, "a"), Class({108, 108, 108}, "b")};
    // Columns: a's colour, b's colour, one between nearer b, black, far off.
    const Rgb columns[] = {{100, 100, 100}, {108, 108, 108}, {105, 105, 105}, {0, 0, 0}, {50, 50, 50}};
    const MaskImage image = Image(5, 2, [&](int column, int) { return columns[column]; });
    MaskClassMap map;
    ASSERT_TRUE(BuildMaskClassMap(map, image, classes, 160.0));
    // 255 stands for no class, both for black and for paint too far from any class. (105, 105,
    // 105) is 5 from a and 3 from b, so b takes it.
    EXPECT_EQ(map.classOf, (std::vector<uint8_t>{0, 1, 1, 255, 255, 0, 1, 1, 255, 255}));
    // Black is left out: four painted columns in two rows make 8, and the two pixels of (50, 50,
    // 50) are the unmatched ones.
    EXPECT_EQ(map.painted, 8.0);
    EXPECT_EQ(map.unmatched, 2.0);
    EXPECT_EQ(map.minColumn[0], 0);
    EXPECT_EQ(map.maxColumn[0], 0);
    EXPECT_EQ(map.minColumn[1], 1);
    EXPECT_EQ(map.maxColumn[1], 2);
    EXPECT_EQ(map.minRow[1], 0);
    EXPECT_EQ(map.maxRow[1], 1);
    // The bounds of a class without pixels are the wrong way round, so a loop from minimum to
    // maximum does not run at all.
    EXPECT_LT(map.maxColumn[2], map.minColumn[2]) << "an absent class";

    // Each pixel covers 32 ft; x = the world's width falls on the last column.
    EXPECT_TRUE(MaskClassAt(map, 0, 31.9, 0.0));
    EXPECT_TRUE(MaskClassAt(map, 1, 32.0, 0.0));
    // 160 / 32 gives column 5, held back to 4, the far-off colour that belongs to no class.
    EXPECT_FALSE(MaskClassAt(map, 0, 160.0, 0.0));
    EXPECT_EQ(map.classOf[4], 255);
    // x = -5 becomes column 0, and z = 200, row 6 by its size, becomes row 1.
    EXPECT_TRUE(MaskClassAt(map, 0, -5.0, 200.0)) << "clamped into the image";
    EXPECT_FALSE(MaskClassAt(map, 16, 0.0, 0.0));
}

TEST(MaskColoursTest, MasksAreIdenticalOnlyWithTheSameBytes)
{
    CVegetation vegetation;
    const std::vector<uint8_t> bytes = {1, 2, 3, 4};
    // Two layers without a mask do not count as identical, nor does one mask beside an empty
    // layer.
    EXPECT_FALSE(MasksAreIdentical(vegetation));
    vegetation.SetMask(kTreeLayer, platform::MakeBlob(bytes), "png");
    EXPECT_FALSE(MasksAreIdentical(vegetation));
    // The file type differs on purpose, as the bytes alone decide.
    vegetation.SetMask(kGrassLayer, platform::MakeBlob(bytes), "tga");
    EXPECT_TRUE(MasksAreIdentical(vegetation)) << "separate blocks, same bytes";
    vegetation.SetMask(kGrassLayer, platform::MakeBlob(std::vector<uint8_t>{1, 2, 3, 5}), "png");
    EXPECT_FALSE(MasksAreIdentical(vegetation));
    // A shorter mask that matches as far as it goes is still a different one.
    vegetation.SetMask(kGrassLayer, platform::MakeBlob(std::vector<uint8_t>{1, 2, 3}), "png");
    EXPECT_FALSE(MasksAreIdentical(vegetation));
}
