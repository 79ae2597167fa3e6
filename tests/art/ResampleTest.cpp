#include "art/Resample.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// One channel value a pixel, repeated in all three.
Bytes Grey3(const std::vector<int>& values)
{
    Bytes out;
    for (int v : values)
        out.insert(out.end(), 3, static_cast<uint8_t>(v));
    return out;
}

} // namespace

TEST(BoxResample, AveragesWholeSourceBlocks)
{
    // 3 x 3 to 2 x 2: column and row spans 0..1 and 1..3.
    const Bytes source = Grey3({10, 20, 31, //
                                40, 50, 61, //
                                70, 80, 90});
    Bytes out(2 * 2 * 3);
    ASSERT_TRUE(BoxResampleRgb(source, 3, 3, out, 2, 2));
    EXPECT_EQ(out, Grey3({10,                         // 1 x 1
                          (20 + 31) / 2,              // 1 x 2
                          (40 + 70) / 2,              // 2 x 1
                          (50 + 61 + 80 + 90) / 4})); // 2 x 2, truncated
}

TEST(BoxResample, KeepsChannelsApartAndWidensEmptySpans)
{
    const Bytes source = {1, 2, 3, 4, 5, 6};
    Bytes out(4 * 1 * 3);
    ASSERT_TRUE(BoxResampleRgb(source, 2, 1, out, 4, 1));
    EXPECT_EQ(out, (Bytes{1, 2, 3, 1, 2, 3, 4, 5, 6, 4, 5, 6}));
}

TEST(BoxResample, RefusesBadSizes)
{
    Bytes source(12), out(12);
    EXPECT_FALSE(BoxResampleRgb(source, 0, 2, out, 2, 2));
    EXPECT_FALSE(BoxResampleRgb(source, 2, 2, out, 2, 0));
    EXPECT_FALSE(BoxResampleRgb(source, 3, 2, out, 2, 2)); // source too short
    EXPECT_FALSE(BoxResampleRgb(source, 2, 2, out, 3, 2)); // output too short
}

TEST(AreaResample, WeighsSeamPixelsByTheirOverlap)
{
    // 4 x 4 to 3 x 3: each output pixel spans 4/3 source pixels, so seam
    // pixels count one third or two thirds. Value = 9 x column + 30 x row.
    const int stride = 12;
    Bytes source(stride * 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 3; ++c)
                source[y * stride + x * 3 + c] = static_cast<uint8_t>(9 * x + 30 * y + c);
    auto out = AreaResampleBgr(source, 4, 4, stride, 3);
    ASSERT_TRUE(out);
    ASSERT_EQ(out->size(), 3u * 12u); // rows of 9 bytes padded to 12
    auto at = [&](int x, int y, int c) { return (*out)[y * 12 + x * 3 + c]; };
    // Column 0 then 1 at a third: 9 / 4 = 2.25; rows likewise: 7.5; rounded 10.
    EXPECT_EQ(at(0, 0, 0), 10);
    EXPECT_EQ(at(0, 0, 2), 12);
    // Column 2 at a third, then 3: 24.75; rows 2 and 3: 82.5.
    EXPECT_EQ(at(2, 2, 0), 107);
    EXPECT_EQ(at(0, 2, 0), 85);
    // Columns 1 and 2 at two thirds each: 13.5.
    EXPECT_EQ(at(1, 2, 0), 96);
    for (int y = 0; y < 3; ++y)
        for (int pad = 9; pad < 12; ++pad)
            EXPECT_EQ((*out)[y * 12 + pad], 0);
}

TEST(AreaResample, UpscalingRepeatsAndPaddingIsSkipped)
{
    // 1 x 1 source with a stride of 8 (pad bytes must not leak in).
    const Bytes source = {200, 100, 50, 99, 99, 99, 99, 99};
    auto out = AreaResampleBgr(source, 1, 1, 8, 2);
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, (Bytes{200, 100, 50, 200, 100, 50, 0, 0, 200, 100, 50, 200, 100, 50, 0, 0}));
    EXPECT_FALSE(AreaResampleBgr(source, 1, 1, 2, 2)); // stride under width x 3
    EXPECT_FALSE(AreaResampleBgr(source, 1, 1, 8, 0));
    EXPECT_FALSE(AreaResampleBgr(Bytes(2), 1, 1, 3, 2));
}
