#include "track/TrackPalette.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr uint8_t kFixed[10][3] = {
    {224, 224, 224}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},   {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255}, {255, 255, 255},
};

void ExpectFixedEntries(const TrackPalette& palette)
{
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(246 + i);
        const uint8_t* e = &palette.entries[static_cast<std::size_t>(246 + i) * 4];
        EXPECT_EQ(e[0], kFixed[i][0]);
        EXPECT_EQ(e[1], kFixed[i][1]);
        EXPECT_EQ(e[2], kFixed[i][2]);
        EXPECT_EQ(e[3], 0);
    }
}

void SetEntry(std::array<uint8_t, 1024>& entries, int i, uint8_t r, uint8_t g, uint8_t b)
{
    entries[static_cast<std::size_t>(i) * 4 + 0] = r;
    entries[static_cast<std::size_t>(i) * 4 + 1] = g;
    entries[static_cast<std::size_t>(i) * 4 + 2] = b;
    entries[static_cast<std::size_t>(i) * 4 + 3] = 0;
}

// Remaps the 256 indices of a 16 x 16 picture from source.
std::vector<uint8_t> RemapEveryIndex(TrackPalette& palette, const std::array<uint8_t, 768>& source)
{
    std::vector<uint8_t> pixels(256);
    for (int i = 0; i < 256; ++i)
        pixels[static_cast<std::size_t>(i)] = static_cast<uint8_t>(i);
    palette.Remap(pixels, 16, 16, source);
    return pixels;
}

// The nearest of the palette's entries 0..245 to each source colour, the
// lowest index on a tie, found by trying them all.
std::vector<uint8_t> NearestEntries(const TrackPalette& palette, const std::array<uint8_t, 768>& source)
{
    std::vector<uint8_t> answers(256);
    for (int s = 0; s < 256; ++s) {
        int best = 0, bestDistance = INT32_MAX;
        for (int i = 0; i < 246; ++i) {
            const uint8_t* e = &palette.entries[static_cast<std::size_t>(i) * 4];
            const int dr = source[s * 3] - e[0], dg = source[s * 3 + 1] - e[1], db = source[s * 3 + 2] - e[2];
            const int distance = dr * dr + dg * dg + db * db;
            if (distance < bestDistance) {
                best = i;
                bestDistance = distance;
            }
        }
        answers[static_cast<std::size_t>(s)] = static_cast<uint8_t>(best);
    }
    return answers;
}

// A repeatable run of bytes, and a palette of 246 entries drawn from it.
struct ByteRun
{
    uint32_t state;
    uint8_t operator()()
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<uint8_t>(state >> 24);
    }
};

std::array<uint8_t, 1024> RandomEntries(ByteRun& next)
{
    std::array<uint8_t, 1024> entries{};
    for (int i = 0; i < 246; ++i)
        SetEntry(entries, i, next(), next(), next());
    return entries;
}

// A palette whose entries 0..245 are all distinct: i -> (i, 255 - i, i / 2).
TrackPalette DistinctPalette()
{
    std::array<uint8_t, 1024> entries{};
    for (int i = 0; i < 256; ++i)
        SetEntry(entries, i, uint8_t(i), uint8_t(255 - i), uint8_t(i / 2));
    TrackPalette palette;
    palette.Set("ART\\TEST.ACT", entries);
    return palette;
}

// The palette as 768 bytes R, G, B.
std::array<uint8_t, 768> AsAct(const TrackPalette& palette)
{
    std::array<uint8_t, 768> act{};
    for (std::size_t i = 0; i < 256; ++i)
        for (std::size_t c = 0; c < 3; ++c)
            act[i * 3 + c] = palette.entries[i * 4 + c];
    return act;
}

} // namespace

TEST(TrackPaletteTest, InitClearsEverythingAndResetAddsTheFixedColours)
{
    TrackPalette palette = DistinctPalette();
    palette.Init();
    EXPECT_EQ(palette.GetName(), "");
    for (uint8_t byte : palette.entries)
        ASSERT_EQ(byte, 0);

    palette = DistinctPalette();
    palette.Reset();
    EXPECT_EQ(palette.GetName(), "");
    for (std::size_t i = 0; i < 246 * 4; ++i)
        ASSERT_EQ(palette.entries[i], 0) << i;
    ExpectFixedEntries(palette);
}

TEST(TrackPaletteTest, SetWithBlackEntriesForcesTheFixedColours)
{
    std::array<uint8_t, 1024> black{};
    TrackPalette palette;
    palette.Init();
    palette.Set("ART\\ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.ACT", black);

    EXPECT_EQ(palette.GetName(), "ART\\ABCDEFGHIJKLMNOPQRSTUVWXYZ0");
    EXPECT_EQ(palette.GetName().size(), 31u);
    ExpectFixedEntries(palette);
    EXPECT_EQ(palette.FindNearest(255, 255, 255), 255);
    // All of 0..245 are black: the lowest index wins the tie.
    EXPECT_EQ(palette.FindNearest(0, 0, 0), 0);
    EXPECT_EQ(palette.FindNearest(250, 5, 3), 249);

    std::array<uint8_t, 1024> copy{};
    palette.CopyEntries(copy);
    EXPECT_EQ(copy, palette.entries);
}

TEST(TrackPaletteTest, FindNearestColorTakesRedFromTheLowByte)
{
    std::array<uint8_t, 1024> black{};
    TrackPalette palette;
    palette.Set("", black);
    EXPECT_EQ(palette.FindNearestColor(0x0000FFu), 249); // red
    EXPECT_EQ(palette.FindNearestColor(0x00FF00u), 250); // green
    EXPECT_EQ(palette.FindNearestColor(0xFF0000u), 252); // blue
    EXPECT_EQ(palette.FindNearestColor(0xA4A0A0u), 247); // R 160, G 160, B 164
    EXPECT_EQ(palette.FindNearestColor(0xFF000000u), 0); // the top byte is not a colour
}

TEST(TrackPaletteTest, ToRgbQuadsSwapsRedAndBlue)
{
    TrackPalette palette = DistinctPalette();
    std::array<uint8_t, 1024> quads{};
    quads.fill(0xEE);
    palette.ToRgbQuads(quads);
    const uint8_t entry10[4] = {5, 245, 10, 0}; // B, G, R, 0 of (10, 245, 5)
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(quads[40 + c], entry10[c]);
    const uint8_t entry249[4] = {0, 0, 255, 0}; // fixed red
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(quads[249 * 4 + c], entry249[c]);
}

TEST(TrackPaletteTest, ReadActThenWriteActKeepsTheOwnColoursAndTheFixedOnes)
{
    std::vector<uint8_t> file(768 + 5);
    for (std::size_t i = 0; i < file.size(); ++i)
        file[i] = static_cast<uint8_t>(i * 7 + 3);

    TrackPalette palette;
    palette.Init();
    palette.entries[3] = 0x5A; // a fourth byte the reader must leave alone
    platform::ByteReader in(file);
    ASSERT_TRUE(palette.ReadAct(in, "ART\\METALCR2.ACT"));
    EXPECT_EQ(in.Offset(), 768u);
    EXPECT_EQ(palette.GetName(), "ART\\METALCR2.ACT");
    EXPECT_EQ(palette.entries[3], 0x5A);
    ExpectFixedEntries(palette);

    platform::ByteWriter out;
    palette.WriteAct(out);
    const auto& bytes = out.Bytes();
    ASSERT_EQ(bytes.size(), 768u);
    for (std::size_t i = 0; i < 738; ++i)
        ASSERT_EQ(bytes[i], file[i]) << i;
    for (std::size_t i = 0; i < 10; ++i)
        for (std::size_t c = 0; c < 3; ++c)
            EXPECT_EQ(bytes[738 + i * 3 + c], kFixed[i][c]) << i;
}

TEST(TrackPaletteTest, ReadActOfAShortFileFailsAndKeepsThePalette)
{
    std::vector<uint8_t> file(767, 0x11);
    TrackPalette palette = DistinctPalette();
    const TrackPalette before = palette;
    platform::ByteReader in(file);
    EXPECT_FALSE(palette.ReadAct(in, "ART\\SHORT.ACT"));
    EXPECT_FALSE(in.Ok());
    EXPECT_FALSE(in.Error().empty());
    EXPECT_EQ(palette.GetName(), before.GetName());
    EXPECT_EQ(palette.entries, before.entries);
}

TEST(TrackPaletteTest, RemapWithTheOwnPaletteKeepsTheOwnEntriesAndMovesFixedOnes)
{
    TrackPalette palette = DistinctPalette();
    const auto act = AsAct(palette);
    std::vector<uint8_t> pixels(256);
    for (int i = 0; i < 256; ++i)
        pixels[static_cast<std::size_t>(i)] = static_cast<uint8_t>(i);
    palette.Remap(pixels, 16, 16, act);

    for (int i = 0; i < 246; ++i)
        ASSERT_EQ(pixels[static_cast<std::size_t>(i)], i);
    for (int i = 246; i < 256; ++i) {
        SCOPED_TRACE(i);
        const uint8_t p = pixels[static_cast<std::size_t>(i)];
        EXPECT_LT(p, 246);
        // The choice is the nearest of 0..245 by the full distance.
        auto distance = [&](int e, int s) {
            int d = 0;
            for (int c = 0; c < 3; ++c) {
                int diff = palette.entries[e * 4 + c] - act[static_cast<std::size_t>(s) * 3 + c];
                d += diff * diff;
            }
            return d;
        };
        for (int e = 0; e < 246; ++e)
            ASSERT_LE(distance(p, i), distance(e, i)) << e;
    }
    // Pure green (250) is nearest to entry 0 = (0, 255, 0).
    EXPECT_EQ(pixels[250], 0);
}

TEST(TrackPaletteTest, RemapPicksTheLowerIndexOfEqualEntriesAndNeverAFixedOne)
{
    std::array<uint8_t, 1024> entries{};
    for (int i = 0; i < 246; ++i)
        SetEntry(entries, i, 10, 10, 10);
    SetEntry(entries, 40, 200, 0, 0);
    SetEntry(entries, 70, 200, 0, 0);
    TrackPalette palette;
    palette.Set("", entries);

    std::array<uint8_t, 768> source{};
    source[0] = 201; // colour 0: nearly the red of 40 and 70
    source[3] = 255; // colour 1: pure red, which entry 249 holds exactly
    source[6] = 255; // colour 2: white, which entry 255 holds exactly
    source[7] = 255;
    source[8] = 255;
    // colour 3: black, nearest to the grey of entry 0
    std::vector<uint8_t> pixels = {0, 1, 2, 3};
    palette.Remap(pixels, 2, 2, source);
    EXPECT_EQ(pixels, (std::vector<uint8_t>{40, 40, 40, 0}));
}

TEST(TrackPaletteTest, RemapTouchesOnlyWidthTimesHeightPixelsInsideTheBuffer)
{
    TrackPalette palette;
    palette.Reset(); // entries 0..245 black: every colour maps to 0
    std::array<uint8_t, 768> source{};
    source.fill(0x80);

    std::vector<uint8_t> pixels(10, 7);
    palette.Remap(pixels, 3, 2, source);
    EXPECT_EQ(pixels, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 7, 7, 7, 7}));

    // A size larger than the buffer stops at the buffer's end; a bad size does nothing.
    std::vector<uint8_t> small(4, 9);
    palette.Remap(small, 1000, 1000, source);
    EXPECT_EQ(small, (std::vector<uint8_t>(4, 0)));
    std::vector<uint8_t> untouched(4, 9);
    palette.Remap(untouched, -2, 2, source);
    palette.Remap(untouched, 2, 0, source);
    EXPECT_EQ(untouched, (std::vector<uint8_t>(4, 9)));
}

// The remap answers as trying every entry does, ties to the lowest index
// included: random palettes, some of few distinct colours so that equal
// distances are common.
TEST(TrackPaletteTest, RemapMatchesTheNearestOverEveryEntry)
{
    uint32_t state = 12345;
    auto next = [&](uint32_t range) {
        state = state * 1664525u + 1013904223u;
        return static_cast<uint8_t>((state >> 8) % range);
    };
    for (uint32_t range : {256u, 7u, 2u}) {
        SCOPED_TRACE(range);
        std::array<uint8_t, 1024> entries{};
        for (int i = 0; i < 246; ++i)
            SetEntry(entries, i, next(range) * (255 / (range - 1)), next(range) * (255 / (range - 1)),
                     next(range) * (255 / (range - 1)));
        TrackPalette palette;
        palette.Set("", entries);
        std::array<uint8_t, 768> source{};
        for (auto& c : source)
            c = next(256);
        EXPECT_EQ(RemapEveryIndex(palette, source), NearestEntries(palette, source));
    }
}

// Remaps in a row share what they found, so every answer must still be the
// nearest for the palette as it is now: after other source palettes, after an
// entry changed in place and after the palette went back to its old entries.
TEST(TrackPaletteTest, RemapsInARowAnswerForThePaletteAsItIsNow)
{
    ByteRun next{777};
    const std::array<uint8_t, 1024> entries = RandomEntries(next);
    TrackPalette palette;
    palette.Set("", entries);
    // Few colours, so that later remaps meet colours earlier ones answered.
    std::array<uint8_t, 768> colours{};
    for (auto& c : colours)
        c = static_cast<uint8_t>(next() & 0xE0);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        std::array<uint8_t, 768> source = colours;
        std::rotate(source.begin(), source.begin() + 3 * round, source.end());
        EXPECT_EQ(RemapEveryIndex(palette, source), NearestEntries(palette, source));
        if (round == 1) {
            // The first colour of that source now matches entry 5 exactly.
            palette.entries[5 * 4 + 0] = source[0];
            palette.entries[5 * 4 + 1] = source[1];
            palette.entries[5 * 4 + 2] = source[2];
        }
        if (round == 2)
            palette.Set("", entries);
    }
}

// The answer for the source palette remapped last is kept whole; it must
// still be the nearest after the palette changed in place, was set again or
// after another source came between.
TEST(TrackPaletteTest, TheSameSourceRemappedAgainAnswersForThePaletteAsItIsNow)
{
    ByteRun next{4242};
    const std::array<uint8_t, 1024> entries = RandomEntries(next);
    TrackPalette palette;
    palette.Set("", entries);
    std::array<uint8_t, 768> source{}, other{};
    for (auto& c : source)
        c = next();
    for (auto& c : other)
        c = next();
    EXPECT_EQ(RemapEveryIndex(palette, source), NearestEntries(palette, source));
    EXPECT_EQ(RemapEveryIndex(palette, source), NearestEntries(palette, source)) << "the same source again";
    // Colour 7 of the source now matches entry 200 exactly and no lower entry does.
    for (int i = 0; i < 200; ++i)
        if (palette.entries[static_cast<std::size_t>(i) * 4] == source[21])
            palette.entries[static_cast<std::size_t>(i) * 4] ^= 1;
    for (int c = 0; c < 3; ++c)
        palette.entries[200 * 4 + static_cast<std::size_t>(c)] = source[21 + static_cast<std::size_t>(c)];
    const std::vector<uint8_t> changed = RemapEveryIndex(palette, source);
    EXPECT_EQ(changed, NearestEntries(palette, source)) << "after an entry changed in place";
    EXPECT_EQ(changed[7], 200);
    EXPECT_EQ(RemapEveryIndex(palette, other), NearestEntries(palette, other));
    palette.Set("", entries);
    EXPECT_EQ(RemapEveryIndex(palette, source), NearestEntries(palette, source))
        << "after the palette was set again";
    EXPECT_EQ(RemapEveryIndex(palette, source), NearestEntries(palette, source));
}
