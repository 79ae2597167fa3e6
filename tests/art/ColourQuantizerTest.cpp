#include "art/ColourQuantizer.h"

#include <array>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Rgb = std::array<uint8_t, 3>;

// One row of pixels, each colour repeated count times.
Bytes Row(std::initializer_list<std::pair<Rgb, int>> runs)
{
    Bytes out;
    for (const auto& [colour, count] : runs)
        for (int i = 0; i < count; ++i)
            out.insert(out.end(), colour.begin(), colour.end());
    return out;
}

struct Result
{
    int colours = 0;
    Bytes indices;
    std::array<uint8_t, 768> palette{};
    Rgb Entry(int n) const { return {palette[n * 3], palette[n * 3 + 1], palette[n * 3 + 2]}; }
};

Result Quantize(const Bytes& pixels, int most = 256)
{
    Result r;
    const int width = static_cast<int>(pixels.size() / 3);
    r.indices.assign(width, 0xEE);
    r.colours = MedianCutQuantize(pixels, width, 1, r.indices, r.palette, most);
    return r;
}

} // namespace

TEST(ColourQuantizer, OneFlatColourIsOneBox)
{
    Result r = Quantize(Row({{{10, 20, 30}, 16}}));
    EXPECT_EQ(r.colours, 1);
    for (int n = 0; n < 256; ++n)
        EXPECT_EQ(r.Entry(n), (Rgb{10, 20, 30})) << n;
    EXPECT_EQ(r.indices, Bytes(16, 0));
}

TEST(ColourQuantizer, TwoColoursInDifferentBinsGiveTwoBoxes)
{
    Result r = Quantize(Row({{{0, 0, 0}, 3}, {{255, 0, 0}, 1}}));
    EXPECT_EQ(r.colours, 2);
    EXPECT_EQ(r.Entry(0), (Rgb{0, 0, 0}));
    for (int n = 1; n < 256; ++n)
        EXPECT_EQ(r.Entry(n), (Rgb{255, 0, 0})) << n;
    EXPECT_EQ(r.indices, (Bytes{0, 0, 0, 1}));
}

TEST(ColourQuantizer, ColoursSharingABinMergeIntoTheirWeightedMean)
{
    // 200 and 207 share a 5-bit bin: (3 x 200 + 207) / 4 = 201.75, rounded 202.
    Result r = Quantize(Row({{{200, 0, 0}, 3}, {{207, 0, 0}, 1}}));
    EXPECT_EQ(r.colours, 1);
    EXPECT_EQ(r.Entry(0), (Rgb{202, 0, 0}));
    EXPECT_EQ(r.indices, Bytes(4, 0));
}

TEST(ColourQuantizer, SplitsAtTheMedianPixelCount)
{
    struct Case
    {
        std::array<int, 4> counts; // pixels of red 0, 8, 16, 24
        int most;
        std::vector<int> reds;    // palette entries 0..colours-1
        std::array<int, 4> index; // the index of each red
    };
    const Case cases[] = {
        // Half of 8 is first reached at the last bin, but the first part
        // must leave one bin: {0, 8, 16} and {24}. Red 16 is as far from 8
        // as from 24; the lower index wins.
        {{1, 1, 1, 5}, 2, {8, 24}, {0, 0, 0, 1}},
        // The first bin alone reaches half; then the only box of two or
        // more bins splits: {0}, {8}, {16, 24}.
        {{5, 1, 1, 1}, 3, {0, 8, 20}, {0, 1, 2, 2}},
        // Equal totals: the box made first is split first.
        {{1, 1, 0, 0}, 3, {0, 8}, {0, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        Bytes pixels;
        for (int bin = 0; bin < 4; ++bin)
            for (int i = 0; i < c.counts[bin]; ++i)
                pixels.insert(pixels.end(), {static_cast<uint8_t>(bin * 8), 0, 0});
        Result r = Quantize(pixels, c.most);
        EXPECT_EQ(r.colours, static_cast<int>(c.reds.size()));
        if (r.colours != static_cast<int>(c.reds.size()))
            continue;
        for (std::size_t n = 0; n < c.reds.size(); ++n)
            EXPECT_EQ(r.Entry(static_cast<int>(n)), (Rgb{static_cast<uint8_t>(c.reds[n]), 0, 0})) << n;
        std::size_t at = 0;
        for (int bin = 0; bin < 4; ++bin)
            for (int i = 0; i < c.counts[bin]; ++i)
                EXPECT_EQ(r.indices[at++], c.index[bin]) << "red " << bin * 8;
    }
}

TEST(ColourQuantizer, EqualTotalsSplitTheEarlierBox)
{
    // {0, 8} and {240, 248} hold two pixels each; the earlier one splits.
    Result r = Quantize(Row({{{0, 0, 0}, 1}, {{8, 0, 0}, 1}, {{240, 0, 0}, 1}, {{248, 0, 0}, 1}}), 3);
    ASSERT_EQ(r.colours, 3);
    EXPECT_EQ(r.Entry(0), (Rgb{0, 0, 0}));
    EXPECT_EQ(r.Entry(1), (Rgb{244, 0, 0}));
    EXPECT_EQ(r.Entry(2), (Rgb{8, 0, 0}));
    EXPECT_EQ(r.indices, (Bytes{0, 2, 1, 1}));
}

TEST(ColourQuantizer, EqualRangesSplitAlongRed)
{
    // Red and green both span one step: the split runs along red, so
    // (0, 8) stands alone and (8, 0) with (8, 8) share a box.
    Result r = Quantize(Row({{{0, 8, 0}, 1}, {{8, 0, 0}, 1}, {{8, 8, 0}, 1}}), 2);
    ASSERT_EQ(r.colours, 2);
    EXPECT_EQ(r.Entry(0), (Rgb{0, 8, 0}));
    EXPECT_EQ(r.Entry(1), (Rgb{8, 4, 0}));
    // A larger blue range wins over red: (8, 0, 0) has the least blue.
    r = Quantize(Row({{{0, 0, 16}, 1}, {{8, 0, 0}, 1}, {{8, 0, 8}, 1}}), 2);
    ASSERT_EQ(r.colours, 2);
    EXPECT_EQ(r.Entry(0), (Rgb{8, 0, 0}));
    EXPECT_EQ(r.Entry(1), (Rgb{4, 0, 12}));
}

TEST(ColourQuantizer, FewColoursComeOutExact)
{
    // 200 distinct colours, each in its own bin: every one gets its own box.
    std::mt19937 random(7);
    std::set<Rgb> chosen;
    while (chosen.size() < 200)
        chosen.insert(Rgb{static_cast<uint8_t>((random() % 32) * 8),
                          static_cast<uint8_t>((random() % 32) * 8),
                          static_cast<uint8_t>((random() % 32) * 8)});
    std::vector<Rgb> colours(chosen.begin(), chosen.end());
    Bytes pixels;
    for (int i = 0; i < 64 * 64; ++i) {
        const Rgb& c = colours[random() % colours.size()];
        pixels.insert(pixels.end(), c.begin(), c.end());
    }
    Bytes indices(64 * 64);
    std::array<uint8_t, 768> palette{};
    ASSERT_TRUE(QuantizeRgb256(pixels, 64, 64, indices, palette));
    for (int i = 0; i < 64 * 64; ++i) {
        const uint8_t* p = pixels.data() + i * 3;
        const uint8_t* e = palette.data() + indices[i] * 3;
        ASSERT_EQ((Rgb{e[0], e[1], e[2]}), (Rgb{p[0], p[1], p[2]})) << "pixel " << i;
    }
}

TEST(ColourQuantizer, ManyColoursStayWithin256)
{
    std::mt19937 random(11);
    Bytes pixels(128 * 128 * 3);
    for (auto& b : pixels)
        b = static_cast<uint8_t>(random());
    Bytes indices(128 * 128);
    std::array<uint8_t, 768> palette{};
    EXPECT_EQ(MedianCutQuantize(pixels, 128, 128, indices, palette, 256), 256);
    EXPECT_EQ(MedianCutQuantize(pixels, 128, 128, indices, palette, 16), 16);
    for (uint8_t index : indices)
        ASSERT_LT(index, 16);
}

TEST(ColourQuantizer, EmptyPictureGivesBlack)
{
    std::array<uint8_t, 768> palette;
    palette.fill(0xAA);
    Bytes none;
    EXPECT_EQ(MedianCutQuantize(none, 0, 0, none, palette, 256), 1);
    EXPECT_EQ(palette, (std::array<uint8_t, 768>{}));
}

TEST(ColourQuantizer, TooSmallOutputsAreRefusedUntouched)
{
    Bytes pixels = Row({{{1, 2, 3}, 4}});
    Bytes indices(3, 0xEE);
    std::array<uint8_t, 768> palette;
    palette.fill(0xAA);
    EXPECT_FALSE(QuantizeRgb256(pixels, 4, 1, indices, palette));
    EXPECT_EQ(indices, Bytes(3, 0xEE));
    EXPECT_EQ(palette[0], 0xAA);
}

TEST(ColourQuantizer, TransparentPixelsTakeIndexZero)
{
    const Bytes rgba = {0, 0, 0, 255, 0, 0, 0, 128, 50, 60, 70, 0, 255, 255, 255, 127};
    Bytes indices(4);
    std::array<uint8_t, 768> palette{};
    ASSERT_TRUE(QuantizeRgbaTransparent(rgba, 2, 2, indices, palette));
    EXPECT_EQ(indices, (Bytes{1, 1, 0, 0}));
    EXPECT_EQ(palette[0], 0);
    EXPECT_EQ(palette[1], 0);
    EXPECT_EQ(palette[2], 0);
    for (int n = 1; n < 256; ++n) // black only at index 0
        EXPECT_EQ((Rgb{palette[n * 3], palette[n * 3 + 1], palette[n * 3 + 2]}), (Rgb{1, 1, 1})) << n;

    const Bytes two = {255, 0, 0, 255, 0, 0, 255, 255, 9, 9, 9, 0};
    Bytes three(3);
    ASSERT_TRUE(QuantizeRgbaTransparent(two, 3, 1, three, palette));
    EXPECT_EQ(three, (Bytes{2, 1, 0}));
    EXPECT_EQ((Rgb{palette[3], palette[4], palette[5]}), (Rgb{0, 0, 255}));
    EXPECT_EQ((Rgb{palette[6], palette[7], palette[8]}), (Rgb{255, 0, 0}));

    const Bytes clear = {1, 2, 3, 0, 4, 5, 6, 127};
    Bytes out(2);
    EXPECT_FALSE(QuantizeRgbaTransparent(clear, 2, 1, out, palette));
    EXPECT_FALSE(QuantizeRgbaTransparent({}, 0, 0, out, palette));
}
