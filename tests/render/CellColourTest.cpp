/*
 * Checks how a picture becomes a square grid of cell values and how such a value becomes an
 * overlay colour. Pattern derives each pixel from its row and column, so a test can work out which
 * pixel a cell took. GreyTga wraps such pixels as a file for the cached water grid, which is
 * decoded from a block and sampled to the world size. The colour test reads a small grid written
 * by hand.
 */
#include "render/CellColour.h"

#include <gtest/gtest.h>
#include <limits>
#include <numeric>

namespace {

// An uncompressed 8-bit grey TGA, rows stored top first.
std::vector<uint8_t> GreyTga(int width, int height, const std::vector<uint8_t>& grey)
{
    std::vector<uint8_t> bytes = {0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    bytes.push_back(uint8_t(width));
    bytes.push_back(uint8_t(width >> 8));
    bytes.push_back(uint8_t(height));
    bytes.push_back(uint8_t(height >> 8));
    bytes.push_back(8);
    // Bit 5 marks the first stored row as the top one; without it the rows would be read bottom up
    // and the checks by row would not hold.
    bytes.push_back(0x20);
    bytes.insert(bytes.end(), grey.begin(), grey.end());
    return bytes;
}

// A picture whose pixel (row, column) holds (row x 7 + column x 3) mod 256.
std::vector<uint8_t> Pattern(int width, int height)
{
    std::vector<uint8_t> pixels(std::size_t(width) * std::size_t(height));
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            pixels[std::size_t(r) * std::size_t(width) + std::size_t(c)] = uint8_t(r * 7 + c * 3);
    return pixels;
}

} // namespace

TEST(CellColour, NearestSamplingSpreadsSmallMasksAndThinsLargeOnes)
{
    struct Case
    {
        int side;
        int cells;
    };
    for (const Case c : {Case{64, 256}, Case{1024, 256}, Case{256, 256}, Case{3, 8}, Case{1, 512}}) {
        const std::vector<uint8_t> image = Pattern(c.side, c.side);
        std::vector<uint8_t> out;
        ASSERT_TRUE(SampleImageToCells(image, c.side, c.side, 1, c.cells, out)) << c.side;
        ASSERT_EQ(out.size(), std::size_t(c.cells) * std::size_t(c.cells));
        for (int i = 0; i < c.cells; ++i)
            for (int j = 0; j < c.cells; ++j) {
                // Multiplying first keeps the fraction, as i / c.cells alone is 0 for each i. Side
                // 3 on 8 cells takes pixels 0, 0, 0, 1, 1, 1, 2, 2.
                const int r = std::min(i * c.side / c.cells, c.side - 1);
                const int col = std::min(j * c.side / c.cells, c.side - 1);
                ASSERT_EQ(out[std::size_t(i) * std::size_t(c.cells) + std::size_t(j)], uint8_t(r * 7 + col * 3))
                    << c.side << " " << i << " " << j;
            }
    }
    // A 64 x 64 mask on a 256 world: each pixel covers a 4 x 4 block; 1024: every fourth pixel.
    std::vector<uint8_t> out;
    ASSERT_TRUE(SampleImageToCells(Pattern(64, 64), 64, 64, 1, 256, out));
    EXPECT_EQ(out[5 * 256 + 7], out[4 * 256 + 4]);
    EXPECT_EQ(out[4 * 256 + 4], uint8_t(7 + 3));
    ASSERT_TRUE(SampleImageToCells(Pattern(1024, 1024), 1024, 1024, 1, 256, out));
    EXPECT_EQ(out[1 * 256 + 2], uint8_t(4 * 7 + 8 * 3));
}

TEST(CellColour, SamplingRefusesShortOrEmptyPictures)
{
    // Filled beforehand, so that the check for empty below shows a refusal clearing old output.
    std::vector<uint8_t> out{1, 2, 3};
    const std::vector<uint8_t> three(3, 9);
    EXPECT_FALSE(SampleImageToCells(three, 2, 2, 1, 4, out)) << "fewer bytes than the size says";
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(SampleImageToCells(three, 0, 1, 1, 4, out));
    EXPECT_FALSE(SampleImageToCells(three, 1, 1, 1, 0, out));
    // Width x height x 3 is too large for a signed 64-bit number; it must be refused, not compared
    // as a wrapped size.
    EXPECT_FALSE(SampleImageToCells(three, std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), 3, 4, out));
    // One pixel of 3 bytes is copied to 2 x 2 cells, which makes 12 bytes.
    EXPECT_TRUE(SampleImageToCells(three, 1, 1, 3, 2, out));
    EXPECT_EQ(out, std::vector<uint8_t>(12, 9));
}

TEST(CellColour, WaterStrengthGridIsRebuiltOnlyWhenTheBlockOrWorldChanges)
{
    WaterStrengthGrid grid;
    EXPECT_FALSE(UpdateWaterStrengthGrid(grid, nullptr, 256));
    // valid tells that the block has been looked at, not that there is a grid: it is true here
    // although the update returned false.
    EXPECT_TRUE(grid.valid);

    const platform::Blob mask = platform::MakeBlob(GreyTga(64, 64, Pattern(64, 64)));
    ASSERT_TRUE(UpdateWaterStrengthGrid(grid, mask, 256));
    ASSERT_EQ(grid.bytes.size(), 256u * 256u);
    EXPECT_EQ(grid.cells, 256);
    EXPECT_EQ(grid.bytes[std::size_t(255) * 256 + 255], uint8_t(63 * 7 + 63 * 3));
    const uint8_t* kept = grid.bytes.data();
    EXPECT_TRUE(UpdateWaterStrengthGrid(grid, mask, 256));
    EXPECT_EQ(grid.bytes.data(), kept) << "the same block reuses the grid";

    ASSERT_TRUE(UpdateWaterStrengthGrid(grid, mask, 512)) << "another world size";
    EXPECT_EQ(grid.bytes.size(), 512u * 512u);
    EXPECT_EQ(grid.bytes[std::size_t(8) * 512 + 8], uint8_t(7 + 3)) << "a 64 mask pixel covers 8 x 8 cells";

    // Bytes that do not decode: no grid, and no new attempt until the block changes.
    const platform::Blob junk = platform::MakeBlob(std::vector<uint8_t>{1, 2, 3, 4});
    EXPECT_FALSE(UpdateWaterStrengthGrid(grid, junk, 512));
    EXPECT_TRUE(grid.valid);
    // The junk block is remembered with valid set, so the next call can tell that nothing has
    // changed.
    EXPECT_TRUE(platform::SameBlob(grid.block, junk));
    EXPECT_FALSE(UpdateWaterStrengthGrid(grid, junk, 512));
    // An empty image (no pixels) gives no grid either.
    EXPECT_FALSE(UpdateWaterStrengthGrid(grid, platform::MakeBlob(GreyTga(0, 0, {})), 256));
    grid.Free();
    EXPECT_FALSE(grid.valid);
    EXPECT_FALSE(grid.Present());
}

TEST(CellColour, StrengthGivesOrangeWithAlphaOverTheDivisor)
{
    // Row 0: 0, 1, 128, 255.
    const std::vector<uint8_t> grid = {0, 1, 128, 255};
    EXPECT_FALSE(CellOverlayColour(nullptr, grid.data(), 2, 0, 0).has_value());
    struct Case
    {
        int x, z, divisor;
        uint8_t alpha;
    };
    // Cell (x, z) is entry z x 2 + x, so the strengths used are 1, 128 and 255. The divisor
    // applies to the finished alpha and the fraction is dropped: 38 / 3 gives 12.
    for (const Case c : {Case{1, 0, 1, 38}, Case{1, 0, 3, 12}, Case{0, 1, 1, 57 + 38}, Case{1, 1, 1, 153},
                         Case{1, 1, 3, 51}}) {
        const auto colour = CellOverlayColour(nullptr, grid.data(), 2, c.x, c.z, c.divisor);
        ASSERT_TRUE(colour.has_value()) << c.x << " " << c.z;
        EXPECT_EQ(*colour, (CellRgba{255, 140, 0, c.alpha})) << c.x << " " << c.z << " " << c.divisor;
    }
    // x = 2 would still land inside the four bytes, on the 128, so the limit has to be tested on x
    // itself and not on the index.
    EXPECT_FALSE(CellOverlayColour(nullptr, grid.data(), 2, 2, 0).has_value()) << "outside the grid";
    EXPECT_FALSE(CellOverlayColour(nullptr, nullptr, 2, 0, 0).has_value());
}
