/*
 * Checks how a track's textures become a 256-entry colour table. The first group calls the steps
 * directly on small hand-made inputs: colour codes, texture weights, use counts, and the
 * histogram's root, list, merge and write. One test runs the histogram's merge beside a slow
 * reference copy and compares the surviving buckets. The second group writes texture files to a
 * temporary folder, enters them in a track's tables and builds through the track, looking at the
 * finished table, the progress reports and cancelling. Failed builds are recognised by an output
 * array that still holds its filler bytes.
 */
#include "art/PaletteBuilder.h"

#include "ArtTestSupport.h"
#include "platform/ProgressSink.h"
#include "pod/DefaultPalette.h"
#include "track/TrackPOD.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace arttest;
using namespace palettebuilder;

namespace {

using Palette = std::array<uint8_t, 768>;
using Result = std::array<uint8_t, kResultBytes>;

// Gives the colour back in red, green, blue order, so it compares directly with StaticColours,
// FixedColours and BucketCentre.
Rgb EntryOf(const Result& result, int entry)
{
    const auto at = static_cast<std::size_t>(entry) * 4;
    // The result is a DIB colour table: blue, green, red, 0.
    return {result[at + 2], result[at + 1], result[at + 0]};
}

// A palette whose entry i is colour(i).
template <class F> Palette MakePalette(F colour)
{
    // 256 entries of three bytes, red first, fill the 768 bytes exactly; entry i starts at byte i
    // * 3, so entry 2 lies in bytes 6..8.
    Palette out{};
    for (int i = 0; i < 256; ++i) {
        const Rgb c = colour(i);
        std::copy(c.begin(), c.end(), out.begin() + i * 3);
    }
    return out;
}

// 256 distinct dark reds (5-bit red 16..31, green 0..15, no blue) and the
// matching blues.
Rgb RedShade(int i)
{
    // The steps of 8 put each shade in a histogram bucket of its own. For i = 17 the colour is
    // (136, 8, 0), whose 5-bit parts 17, 1, 0 give code 17 * 1024 + 32 = 17,440.
    return {static_cast<uint8_t>(128 + (i % 16) * 8), static_cast<uint8_t>((i / 16) * 8), 0};
}
Rgb BlueShade(int i)
{
    // Blue sits in the lowest code bits, so these shades have codes 16..511, below the lowest red
    // shade at 16 * 1024. Code order therefore favours the blues.
    return {0, static_cast<uint8_t>((i / 16) * 8), static_cast<uint8_t>(128 + (i % 16) * 8)};
}

// Pixel i uses palette entry i mod 256.
Bytes EveryEntry(int side)
{
    // With a side of 32 the 1,024 pixels use each index four times, with 64 sixteen times, so
    // within one texture no entry outweighs another by pixel count.
    Bytes out(static_cast<std::size_t>(side) * side);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<uint8_t>(i & 0xFF);
    return out;
}

TextureEntry* PutTexture(SlotTable<TextureEntry>& table, long slot, std::string_view name)
{
    auto entry = std::make_unique<TextureEntry>();
    entry->Set(name, 64, 64, nullptr);
    // The raw pointer has to be read before the move, which leaves entry null. From then on the
    // table owns the texture. The 64 x 64 given to Set stays the same even where a test writes a
    // 32 x 32 file.
    TextureEntry* raw = entry.get();
    table.Set(slot, std::move(entry));
    return raw;
}

// Keeps the reported ranges and positions for later checks, and can play a user who cancels after
// a chosen number of reports.
class RecordingSink : public platform::ProgressSink
{
public:
    void SetRange(int minimum, int maximum) override { ranges.push_back({minimum, maximum}); }
    void SetPos(int position) override
    {
        positions.push_back(position);
        // The position is stored first, so the size already includes this report: cancelAfter = 0
        // cancels during the first report, 2 during the third. The default of -1 never cancels.
        // Once raised, the flag stays up, so a new cancelled run needs a new sink.
        if (cancelAfter >= 0 && static_cast<int>(positions.size()) > cancelAfter)
            cancelled = true;
    }
    void SetText(const std::string&) override {}
    void SetCaption(const std::string&) override {}
    bool Cancelled() const override { return cancelled; }

    std::vector<std::pair<int, int>> ranges;
    std::vector<int> positions;
    int cancelAfter = -1;
    bool cancelled = false;
};

class PaletteBuilderTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        // The base class goes first because root_ is read two lines further down.
        TempFolderTest::SetUp();
        track = std::make_unique<CTrackPOD>();
        art = root_.string();
    }

    // A null palette writes no .ACT file, which makes the reader fall back on the built-in default
    // palette.
    void WriteTexture(const std::string& file, const Bytes& pixels, const Palette* palette)
    {
        WriteBytes(root_ / file, pixels);
        if (palette) {
            // Only the extension is replaced: rock.raw gets rock.ACT beside it, with the 768
            // palette bytes and nothing else.
            fs::path act = root_ / file;
            act.replace_extension(".ACT");
            WriteBytes(act, Bytes(palette->begin(), palette->end()));
        }
    }

    Result Build(bool expectSuccess = true)
    {
        Result result;
        // The filler makes untouched output visible. After a failed build the array must still
        // equal one filled with 0xAB, and after a good one any byte that was not written would
        // stand out.
        result.fill(0xAB);
        EXPECT_EQ(track->BuildOptimizedPalette(result, art), expectSuccess);
        return result;
    }

    // Result entries 38..245 whose colour leans to red, respectively blue.
    static std::pair<int, int> RedsAndBlues(const Result& result)
    {
        int reds = 0, blues = 0;
        for (int e = kFirstMergedEntry; e <= kLastMergedEntry; ++e) {
            const Rgb c = EntryOf(result, e);
            // Greys and black have equal red and blue and count for neither side, so the two sums
            // can stay below the 208 entries looked at.
            reds += c[0] > c[2] ? 1 : 0;
            blues += c[2] > c[0] ? 1 : 0;
        }
        return {reds, blues};
    }

    std::unique_ptr<CTrackPOD> track;
    std::string art;
};

} // namespace

// ---------------------------------------------------------------------------
// The steps one by one

TEST(PaletteBuilderSteps, ColourCodesAndBucketCentres)
{
    struct Case
    {
        Rgb colour;
        int code;
        Rgb centre;
    };
    // A code packs the top five bits of each component as red * 1024 + green * 32 + blue. The
    // expected "centre" is the top value of the bucket, each 5-bit part times 8 plus 7: (8, 16,
    // 24) has parts 1, 2, 3, code 1,091 and centre (15, 23, 31).
    const Case cases[] = {
        {{0, 0, 0}, 0, {7, 7, 7}},
        {{255, 255, 255}, 32767, {255, 255, 255}},
        {{8, 16, 24}, 1 * 1024 + 2 * 32 + 3, {15, 23, 31}},
        {{7, 15, 23}, 0 * 1024 + 1 * 32 + 2, {7, 15, 23}},
        {{255, 0, 0}, 31 * 1024, {255, 7, 7}},
        {{0, 0, 255}, 31, {7, 7, 255}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ColourCode(c.colour[0], c.colour[1], c.colour[2]), c.code);
        EXPECT_EQ(BucketCentre(c.code), c.centre) << c.code;
    }
}

TEST(PaletteBuilderSteps, TextureWeightBySizeAndUse)
{
    struct Case
    {
        int side;
        bool model;
        int uses;
        int weight;
    };
    // The expected weights start from 10 for a side of 64 and from 1 for the other sides. Terrain
    // use adds floor(sqrt(uses + 1)), so an unused texture still gets 1 and 63 uses get 8. Model
    // use adds the plain number of uses up to 10: 7 uses give 10 + 7 = 17, and 500 uses on a side
    // of 256 give 1 + 10 = 11.
    const Case cases[] = {
        {64, false, 1, 11},                                             // 10 + floor(sqrt(2))
        {64, false, 0, 11},                                             // 10 + 1
        {32, false, 0, 2},                                              // 1 + 1
        {128, false, 3, 3},                                             // 1 + 2
        {64, false, 63, 18},                                            // 10 + 8
        {64, false, 5000, 18},                                          // uses above 64 count as 64
        {32, true, 0, 1},                                               // a model texture nobody shows
        {64, true, 0, 10},     {64, true, 7, 17}, {256, true, 500, 11}, // at most 10 for model uses
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextureWeight(c.side, c.model, c.uses), c.weight)
            << c.side << (c.model ? " model " : " terrain ") << c.uses;
}

TEST(PaletteBuilderSteps, TerrainUsesCountTilesBoxFacesAndAnimationFrames)
{
    auto track = std::make_unique<CTrackPOD>();
    const int cells = track->terrain.GetCells();
    uint16_t* tiles = track->terrain.GetTileMap();
    // Slot 3 fills the whole map first and four cells are then overwritten, which is why its
    // expected count is the number of cells less 4.
    std::fill(tiles, tiles + cells * cells, uint16_t{3});
    tiles[0] = 0x5007; // flag bits do not count
    tiles[1] = 0x0007;
    tiles[cells * cells - 1] = 1023; // the last cell counts too
    tiles[5] = 0x0FFF;               // beyond the table: nobody's

    auto box = std::make_unique<GroundBox>();
    // Four faces show slot 7, with flag bits set as in the tile map, and two faces show slot 9.
    for (int f = 0; f < 6; ++f)
        box->textures[f] = static_cast<uint16_t>(f < 4 ? 0x3007 : 9);
    track->groundBoxes.Set(2047, std::move(box));

    const int animation = track->textureAnimations.Add(7);
    ASSERT_GE(animation, 0);
    TextureAnimation* a = track->textureAnimations.Get(animation);
    // Three frames count: the one that came with Add(7), then 9 and 7. The fourth is filled in as
    // well, to show that the frame count sets the limit and not the array.
    a->frameCount = 3;
    a->frames[1] = 9;
    a->frames[2] = 7;
    a->frames[3] = 9; // beyond the frame count

    std::array<int32_t, CTrackPOD::kTerrainTextureSlots> counts{};
    CountTerrainTextureUses(*track, counts);
    // Slot 7 gets 2 from cells, 4 from box faces and 2 from animation frames; slot 9 gets 2 from
    // faces and 1 from a frame.
    EXPECT_EQ(counts[7], 2 + 4 + 2);
    EXPECT_EQ(counts[9], 2 + 1);
    EXPECT_EQ(counts[1023], 1);
    EXPECT_EQ(counts[3], cells * cells - 4);
    EXPECT_EQ(counts[0], 0);
    // The overload for a single slot has to agree with the one that counts the whole table, and
    // returns 0 for slots outside 0..1023.
    for (int slot : {7, 9, 1023, 3, 0})
        EXPECT_EQ(CountTerrainTextureUses(*track, slot), counts[static_cast<std::size_t>(slot)]) << slot;
    EXPECT_EQ(CountTerrainTextureUses(*track, -1), 0);
    EXPECT_EQ(CountTerrainTextureUses(*track, 1024), 0);
}

TEST(PaletteBuilderSteps, BrightColoursCountTwice)
{
    // A 64 x 64 texture used once on the terrain weighs 11: dark pixels add
    // 11, pixels whose 5-bit components sum to more than 64 add 22.
    const int weight = TextureWeight(64, false, 1);
    ASSERT_EQ(weight, 11);
    const Rgb colours[] = {
        {100, 50, 20},   // 12 + 6 + 2 = 20
        {168, 168, 176}, // 21 + 21 + 22 = 64: not yet bright
        {168, 176, 176}, // 21 + 22 + 22 = 65
        {255, 255, 255}, // 93
        {0, 0, 0},       // black counts in its own bucket
    };
    const int64_t perPixel[] = {11, 11, 22, 22, 11};
    const Palette palette = MakePalette([&](int i) { return colours[i % 5]; });
    Bytes pixels;
    // Colour i gets (i + 1) * 10 pixels, so the five buckets receive 10, 20, 30, 40 and 50 pixels
    // and a mix-up between them would show.
    for (int i = 0; i < 5; ++i)
        pixels.insert(pixels.end(), static_cast<std::size_t>(i + 1) * 10, static_cast<uint8_t>(i));

    PaletteHistogram histogram;
    histogram.AddTexture(pixels, palette, weight);
    for (int i = 0; i < 5; ++i) {
        const Rgb& c = colours[i];
        EXPECT_EQ(histogram.Count(ColourCode(c[0], c[1], c[2])), perPixel[i] * (i + 1) * 10) << i;
    }
    // The 40 pixels of (168, 176, 176) and its double weight make 880, ahead of white... the
    // expected maximum is taken over weighted sums, not pixel counts.
    EXPECT_EQ(histogram.Largest(), 22 * 40);
    // A second texture adds to the same buckets.
    histogram.AddTexture(std::span<const uint8_t>(pixels).first(10), palette, 2);
    EXPECT_EQ(histogram.Count(ColourCode(100, 50, 20)), 11 * 10 + 2 * 10);
}

TEST(PaletteBuilderSteps, SquareRootsAndListingSkipBlack)
{
    PaletteHistogram histogram;
    // The expected values are floor(sqrt(count)) + 1: 1 becomes 2, 99 becomes 9 + 1 = 10, 100
    // becomes 11. The count of 2^40 checks that values beyond 32 bits survive.
    histogram.SetCount(0, 50);
    histogram.SetCount(5, 1);
    histogram.SetCount(6, 99);
    histogram.SetCount(7, 100);
    histogram.SetCount(8, -4);
    histogram.SetCount(32767, int64_t{1} << 40);
    histogram.TakeSquareRoots();
    EXPECT_EQ(histogram.Count(0), 50); // black is never listed or written
    EXPECT_EQ(histogram.Count(5), 2);
    EXPECT_EQ(histogram.Count(6), 10);
    EXPECT_EQ(histogram.Count(7), 11);
    EXPECT_EQ(histogram.Count(8), -4);
    EXPECT_EQ(histogram.Count(32767), (int64_t{1} << 20) + 1);
    // Codes 5, 6, 7 and 32767 are listed. Black is left out in spite of its 50, and so is code 8
    // with its negative count.
    EXPECT_EQ(histogram.List(), 4);
}

TEST(PaletteBuilderSteps, MergeTiesGoToTheLaterBucket)
{
    // 220 strong buckets and one weak one: the weak bucket (0, 0, 2) is as
    // far from (0, 0, 1) as from (0, 0, 3) and joins the later, code 3.
    PaletteHistogram histogram;
    histogram.SetCount(1, 100);
    histogram.SetCount(2, 1);
    histogram.SetCount(3, 100);
    // Codes 1 and 3 are already two of the strong buckets, so the loop adds 218 more. With the
    // weak one that makes 221 listed, just one above the limit of 220 and enough to force a merge.
    int placed = 2;
    for (int code = 1024; placed < 220; code += 97, ++placed)
        histogram.SetCount(code, 100);
    ASSERT_EQ(histogram.List(), 221);
    int passes = 0;
    EXPECT_TRUE(histogram.Merge([&] {
        ++passes;
        return true;
    }));
    EXPECT_EQ(passes, 1);
    // The centres of codes 1, 2 and 3 differ only in blue, 15, 23 and 31, so both neighbours are
    // 64 away in squared distance. The weak count of 1 moves to code 3.
    EXPECT_EQ(histogram.Count(3), 101);
    EXPECT_EQ(histogram.Count(1), 100);
    EXPECT_LT(histogram.Count(2), 1);

    // With 220 or fewer listed buckets nothing is merged.
    PaletteHistogram few;
    for (int code = 1; code <= 220; ++code)
        few.SetCount(code, code % 3 + 1);
    few.List();
    EXPECT_TRUE(few.Merge([] {
        // The callback runs once per merge pass, so being called at all would mean that a short
        // list was merged.
        ADD_FAILURE() << "no merge pass expected";
        return true;
    }));
    for (int code = 1; code <= 220; ++code)
        ASSERT_EQ(few.Count(code), code % 3 + 1) << code;
}

TEST(PaletteBuilderSteps, MergeRaisesTheThresholdByStepsOrByDoubling)
{
    // Groups of buckets with counts 2, 3 and 4, the 2s at the lowest codes.
    // Above 512 strong buckets the threshold doubles (1, 2, 4) and the 3s are
    // weak; at 512 or fewer it grows by one (1, 2, 3) and the 3s are strong.
    // Weak buckets are kept in code order while room is left beside the
    // strong ones, the rest merged.
    struct Case
    {
        int twos, threes, fours;
        bool threesStrong;
    };
    // In the first case 1,250 buckets are listed and the threshold goes 1, 2, 4, leaving the 50
    // fours strong. In the second 500 are listed and it goes 1, 2, 3, leaving 200 strong.
    const Case cases[] = {
        {1100, 100, 50, false},
        {300, 100, 100, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.twos);
        PaletteHistogram histogram;
        int code = 1;
        std::vector<int> twos, threes, fours;
        // The code runs on through the three loops, so the twos lie before the threes and the
        // threes before the fours. The room for weak buckets, given out in code order, is then
        // used up by twos alone.
        for (int i = 0; i < c.twos; ++i, code += 5)
            twos.push_back(code);
        for (int i = 0; i < c.threes; ++i, code += 5)
            threes.push_back(code);
        for (int i = 0; i < c.fours; ++i, code += 5)
            fours.push_back(code);
        ASSERT_LT(code, kHistogramBuckets);
        for (int x : twos)
            histogram.SetCount(x, 2);
        for (int x : threes)
            histogram.SetCount(x, 3);
        for (int x : fours)
            histogram.SetCount(x, 4);
        histogram.List();
        int passes = 0;
        ASSERT_TRUE(histogram.Merge([&] {
            ++passes;
            return true;
        }));
        EXPECT_EQ(passes, 1);

        const int strong = c.fours + (c.threesStrong ? c.threes : 0);
        // Room for weak buckets is 220 - 50 = 170 in the first case and 220 - 200 = 20 in the
        // second.
        const int kept = kMergedColours - strong;
        for (int x : fours)
            EXPECT_GE(histogram.Count(x), 4) << x;
        for (int x : threes)
            EXPECT_EQ(histogram.Count(x) >= 3, c.threesStrong) << x;
        // The first kept twos must still hold exactly 2. The later ones were merged away, so their
        // count is no longer 2.
        for (int i = 0; i < c.twos; ++i)
            EXPECT_EQ(histogram.Count(twos[static_cast<std::size_t>(i)]) == 2, i < kept) << i;
    }
}

TEST(PaletteBuilderSteps, MergeLeavesAtMost220AndAFlatHistogramStillEnds)
{
    // Uneven counts: the merge ends with at most 220 buckets of count >= 1.
    PaletteHistogram uneven;
    for (int code = 1; code < kHistogramBuckets; code += 3)
        uneven.SetCount(code, 1 + (code * 7919) % 500);
    uneven.List();
    // An empty callback is accepted: the merge then runs without reporting its passes.
    ASSERT_TRUE(uneven.Merge({}));
    int left = 0;
    for (int code = 1; code < kHistogramBuckets; ++code)
        left += uneven.Count(code) >= 1 ? 1 : 0;
    EXPECT_LE(left, kMergedColours);
    EXPECT_GT(left, 0);

    // Equal counts over more than 1,024 buckets: doubling the threshold
    // leaves no strong bucket to merge into. The colours stay, and the result
    // still keeps its static colours at both ends.
    PaletteHistogram flat;
    for (int code = 1; code <= 2000; ++code)
        flat.SetCount(code * 16, 5);
    // With 2,000 buckets of count 5 the threshold goes 1, 2, 4, 8. At 4 all are strong, at 8 none
    // is, so a weak bucket finds no target and keeps its count.
    flat.List();
    ASSERT_TRUE(flat.Merge({}));
    Result result;
    result.fill(0xAB);
    flat.WriteResult(result);
    for (int i = 0; i < kStaticColours; ++i) {
        EXPECT_EQ(EntryOf(result, i), StaticColours()[static_cast<std::size_t>(i)]);
        EXPECT_EQ(EntryOf(result, 246 + i), StaticColours()[static_cast<std::size_t>(kStaticColours + i)]);
    }
    // The first 208 of them in code order, the fixed colours' buckets left out.
    std::vector<int> expected;
    // Entries 38..245 have room for 208 colours. A bucket that already holds one of the fixed
    // colours is passed over, so no entry is spent on repeating it.
    for (int code = 16; code <= 32000 && expected.size() < 208; code += 16)
        if (std::none_of(FixedColours().begin(), FixedColours().end(),
                         [code](const Rgb& c) { return ColourCode(c[0], c[1], c[2]) == code; }))
            expected.push_back(code);
    for (int e = kFirstMergedEntry; e <= kLastMergedEntry; ++e)
        EXPECT_EQ(EntryOf(result, e), BucketCentre(expected[static_cast<std::size_t>(e - kFirstMergedEntry)]))
            << e;
}

// The merge as plainly as it can be written: every threshold step counted
// over the whole list, every weak bucket compared with every strong one.
void ReferenceMerge(std::vector<int64_t>& counts)
{
    // The list is made once, in rising code order, and is not rebuilt later. Both the choice of
    // weak buckets to keep and the rule for ties rest on that order. Black, code 0, is never in
    // it.
    std::vector<int> listed;
    for (int code = 1; code < kHistogramBuckets; ++code)
        if (counts[static_cast<std::size_t>(code)] > 0)
            listed.push_back(code);
    // Static, so that the centres of the whole code range are worked out on the first call only.
    static const std::vector<Rgb> centres = [] {
        std::vector<Rgb> out;
        for (int code = 0; code < kHistogramBuckets; ++code)
            out.push_back(BucketCentre(code));
        return out;
    }();
    auto distance = [](int a, int b) {
        const Rgb& x = centres[static_cast<std::size_t>(a)];
        const Rgb& y = centres[static_cast<std::size_t>(b)];
        int d = 0;
        for (int i = 0; i < 3; ++i)
            d += (x[i] - y[i]) * (x[i] - y[i]);
        return d;
    };
    int64_t t = 1;
    // Starts as the number of listed buckets, so a list of 220 or fewer skips the loop and stays
    // as it is.
    std::size_t strongCount = listed.size();
    while (strongCount > 220) {
        // The limit is the highest level below the current strong count, or 220 once that count is
        // 512 or less: 3,000 strong buckets give 2,048, 600 give 512, 300 give 220.
        std::size_t limit = 220;
        for (std::size_t level : {8192u, 4096u, 2048u, 1024u, 512u})
            if (strongCount > level) {
                limit = level;
                break;
            }
        std::size_t s = 0;
        for (int code : listed)
            s += counts[static_cast<std::size_t>(code)] >= t ? 1 : 0;
        if (s > limit) {
            // Too many buckets are still strong, so the threshold rises and nothing is merged in
            // this round. It doubles while the limit is 1,024 or more, that is above 1,024 strong
            // buckets, and grows by one below that.
            t = limit <= 512 ? t + 1 : t * 2;
            strongCount = s;
            continue;
        }
        // The strong buckets are gathered before any count changes. They can only gain in this
        // pass, so they stay at or above the threshold and remain valid targets.
        std::vector<int> strong;
        for (int code : listed)
            if (counts[static_cast<std::size_t>(code)] >= t)
                strong.push_back(code);
        // Places left beside the strong buckets. With s = 200, the first 20 weak buckets in code
        // order are kept unmerged.
        std::size_t k = s < 220 ? 220 - s : 0;
        for (int code : listed) {
            int64_t& c = counts[static_cast<std::size_t>(code)];
            // Zero or less means merged in an earlier pass, when the count was replaced by a link;
            // t or more means strong.
            if (c <= 0 || c >= t)
                continue;
            if (k > 0) {
                --k;
                continue;
            }
            // Above any possible distance: components of two centres differ by at most 248, and 3
            // * 248 * 248 is 184,512. The first strong bucket compared is therefore always taken.
            int best = 200000, target = -1;
            for (int other : strong) {
                const int d = distance(code, other);
                // With <= the last of several equally near buckets wins, which is the one with the
                // highest code.
                if (d <= best) {
                    best = d;
                    target = other;
                }
            }
            // Happens when no bucket reached the threshold; the weak one then keeps its count.
            if (target < 0)
                continue;
            // The count has to be handed over before c is overwritten. Afterwards the negative
            // value is the link to the target, and since code 0 is never a target it cannot be
            // mistaken for a count.
            counts[static_cast<std::size_t>(target)] += c;
            c = -target;
        }
        // Buckets merged earlier may point at one that was itself merged in this pass. If 5 points
        // to 9 and 9 now points to 20, 5 is set to 20 as well. One step is enough, because targets
        // of this pass were strong and have not moved.
        for (int code : listed) {
            int64_t& c = counts[static_cast<std::size_t>(code)];
            if (c < 0 && counts[static_cast<std::size_t>(-c)] < 0)
                c = counts[static_cast<std::size_t>(-c)];
        }
        // At most the limit just used, so the next round picks a lower limit, and the loop ends
        // once 220 or fewer are strong.
        strongCount = s;
    }
}

TEST(PaletteBuilderSteps, MergeAgreesWithThePlainMerge)
{
    struct Case
    {
        unsigned seed;
        int everyNth; // one bucket in this many is filled
        int spread;   // counts 1..spread
    };
    // Filling one bucket in 2 lists about 16,000 of them, one in 90 only about 360, so the seeds
    // start at different limits and use both ways of raising the threshold.
    const Case cases[] = {
        {1, 2, 3}, {2, 3, 40}, {3, 6, 300}, {4, 25, 100}, {5, 90, 30}, {6, 4, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        // The C++ standard fixes the number sequence of mt19937 for a given seed, and plain
        // remainders are used instead of a distribution, so the counts are the same on every
        // platform.
        std::mt19937 random(c.seed);
        std::vector<int64_t> reference(kHistogramBuckets, 0);
        PaletteHistogram histogram;
        for (int code = 1; code < kHistogramBuckets; ++code) {
            if (random() % static_cast<unsigned>(c.everyNth) != 0)
                continue;
            // Dark reds weigh more, as a much used texture would.
            int64_t count = 1 + random() % static_cast<unsigned>(c.spread);
            if ((code >> 10) < 8)
                count *= 3;
            reference[static_cast<std::size_t>(code)] = count;
            histogram.SetCount(code, count);
        }
        histogram.List();
        ASSERT_TRUE(histogram.Merge({}));
        ReferenceMerge(reference);
        // First both merges must leave the same buckets alive, then the survivors must hold the
        // same counts. What a merged bucket stores is not compared beyond being below 1.
        for (int code = 1; code < kHistogramBuckets; ++code)
            ASSERT_EQ(histogram.Count(code) >= 1, reference[static_cast<std::size_t>(code)] >= 1) << code;
        for (int code = 1; code < kHistogramBuckets; ++code) {
            if (reference[static_cast<std::size_t>(code)] >= 1) {
                ASSERT_EQ(histogram.Count(code), reference[static_cast<std::size_t>(code)]) << code;
            }
        }
    }
}

TEST(PaletteBuilderSteps, StaticAndFixedColours)
{
    const auto& statics = StaticColours();
    EXPECT_EQ(statics[0], (Rgb{0, 0, 0}));
    EXPECT_EQ(statics[7], (Rgb{192, 192, 192}));
    EXPECT_EQ(statics[9], (Rgb{166, 202, 240}));
    // The last ten are the track palette's fixed entries 246..255.
    TrackPalette fixed;
    fixed.Reset();
    for (int i = 0; i < 10; ++i) {
        // TrackPalette also uses four bytes per entry but stores red first, unlike the built
        // table, so EntryOf would swap red and blue here.
        const auto at = static_cast<std::size_t>(246 + i) * 4;
        EXPECT_EQ(statics[static_cast<std::size_t>(10 + i)],
                  (Rgb{fixed.entries[at], fixed.entries[at + 1], fixed.entries[at + 2]}))
            << i;
    }

    // Each brightness level takes seven places in a row and ends in grey: index 6 is the grey of
    // level 63, index 7 starts level 127, and index 27 is the white that closes the fourth level.
    const auto& ramps = FixedColours();
    EXPECT_EQ(ramps[0], (Rgb{63, 0, 0}));
    EXPECT_EQ(ramps[6], (Rgb{63, 63, 63}));
    EXPECT_EQ(ramps[7], (Rgb{127, 0, 0}));
    EXPECT_EQ(ramps[11], (Rgb{0, 127, 127}));
    EXPECT_EQ(ramps[12], (Rgb{127, 0, 127}));
    EXPECT_EQ(ramps[27], (Rgb{255, 255, 255}));
}

// ---------------------------------------------------------------------------
// Reading art

TEST_F(PaletteBuilderTest, ReadArtTextureFindsTheFileAndItsPalette)
{
    const Palette own = MakePalette([](int i) { return RedShade(i); });
    // Written in lower case and asked for in upper case below, so the lookup has to ignore case on
    // any file system.
    WriteTexture("rock.raw", EveryEntry(32), &own);
    WriteTexture("SAND.RAW", Bytes(64 * 64, 5), nullptr);
    WriteTexture("sub/deep.RAW", Bytes(128 * 128, 9), nullptr);
    WriteTexture("ODD.RAW", Bytes(1000, 1), nullptr);
    // A PNG padded to a square length is still a picture, not indices.
    Bytes png = StbPng(Flat(32, 32, 1, 2, 3), 32, 32, 3);
    // The picture must be shorter than 32 * 32 bytes, or the resize would cut it instead of
    // padding it. At 1,024 bytes its length alone would pass for a 32 x 32 texture.
    ASSERT_LT(png.size(), 1024u);
    png.resize(1024, 0);
    WriteTexture("PIC.RAW", png, nullptr);

    // The filler shows how far the reader writes: for a side of 32, byte 1,023 is a pixel and byte
    // 1,024 must still be 0xEE.
    std::vector<uint8_t> pixels(kPixelBufferBytes, 0xEE);
    Palette palette{};
    // The part after the first backslash, any letter case; the .ACT beside it.
    EXPECT_EQ(ReadArtTexture("ART\\ROCK.RAW", art, pixels, palette), 32);
    EXPECT_EQ(palette, own);
    EXPECT_EQ(pixels[1], 1);
    EXPECT_EQ(pixels[1023], 255);
    EXPECT_EQ(pixels[1024], 0xEE);
    // No .ACT: the built-in default palette.
    EXPECT_EQ(ReadArtTexture("ART\\SAND.RAW", art, pixels, palette), 64);
    EXPECT_EQ(palette, BuiltInDefaultPalette());
    // A name without a backslash is taken whole.
    EXPECT_EQ(ReadArtTexture("SAND.RAW", art, pixels, palette), 64);
    EXPECT_EQ(ReadArtTexture("ART\\SUB\\DEEP.RAW", art, pixels, palette), 128);

    struct Refused
    {
        const char* name;
        const char* why;
    };
    const Refused refused[] = {
        {"ART\\MISSING.RAW", "missing"},    {"ART\\ODD.RAW", "a length of no square side"},
        {"ART\\PIC.RAW", "a picture file"}, {"ART\\..\\ROCK.RAW", "leaves the folder"},
        {"ART\\", "no file name"},          {"", "empty"},
    };
    for (const Refused& r : refused)
        EXPECT_EQ(ReadArtTexture(r.name, art, pixels, palette), 0) << r.why;
    // The same name was read above, so here the empty art folder alone is the reason for the 0.
    EXPECT_EQ(ReadArtTexture("ART\\ROCK.RAW", "", pixels, palette), 0);
}

// ---------------------------------------------------------------------------
// Building

TEST_F(PaletteBuilderTest, FewColoursAreWrittenInCodeOrderAfterTheFixedRamps)
{
    // Black, a fixed colour and two others: only the two others are listed
    // after the ramps; the rest of the table stays black.
    const Palette palette = MakePalette([](int i) {
        const Rgb colours[] = {{0, 0, 0}, {200, 200, 200}, {191, 0, 0}, {100, 50, 20}};
        return i < 4 ? colours[i] : Rgb{0, 0, 0};
    });
    Bytes pixels(32 * 32);
    // Each of the four colours covers 256 pixels, so none is favoured by its area.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i % 4);
    WriteTexture("FEW.RAW", pixels, &palette);
    PutTexture(track->terrainTextures, 0, "ART\\FEW.RAW");

    const Result result = Build();
    for (int i = 0; i < kStaticColours; ++i) {
        EXPECT_EQ(EntryOf(result, i), StaticColours()[static_cast<std::size_t>(i)]) << i;
        EXPECT_EQ(EntryOf(result, 246 + i), StaticColours()[static_cast<std::size_t>(kStaticColours + i)])
            << 246 + i;
    }
    for (int i = 0; i < kFixedColourCount; ++i)
        EXPECT_EQ(EntryOf(result, kFirstFixedEntry + i), FixedColours()[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(EntryOf(result, 38), (Rgb{103, 55, 23}));   // (100, 50, 20): code 12,482
    EXPECT_EQ(EntryOf(result, 39), (Rgb{207, 207, 207})); // (200, 200, 200): code 26,425
    // Entries left without a colour are written as black; had they been skipped, the 0xAB filler
    // would show.
    for (int e = 40; e <= kLastMergedEntry; ++e)
        EXPECT_EQ(EntryOf(result, e), (Rgb{0, 0, 0})) << e;
    for (int e = 0; e < 256; ++e)
        EXPECT_EQ(result[static_cast<std::size_t>(e) * 4 + 3], 0) << e;
}

TEST_F(PaletteBuilderTest, TheFixedLayoutHoldsWhateverTheTexturesHold)
{
    // Five textures of 256 colours each: more than 220 buckets to merge.
    for (int t = 0; t < 5; ++t) {
        const Palette palette = MakePalette([t](int i) {
            return Rgb{static_cast<uint8_t>((i * 37 + t * 50) & 0xFF),
                       static_cast<uint8_t>((i * 11 + t) & 0xFF),
                       static_cast<uint8_t>((i * 5 + t * 90) & 0xFF)};
        });
        const std::string name = "T" + std::to_string(t) + ".RAW";
        WriteTexture(name, EveryEntry(t == 0 ? 64 : 32), &palette);
        // Even t go to the terrain table and odd t to the model table, so both kinds of texture
        // feed the same histogram.
        PutTexture(t % 2 ? track->modelTextures : track->terrainTextures, 10 + t, "ART\\" + name);
    }
    const Result result = Build();
    // Writing an empty histogram gives just the static and fixed colours, a reference for the
    // entries that textures cannot change.
    const Result expectedLayout = [] {
        Result r{};
        PaletteHistogram empty;
        empty.WriteResult(r);
        return r;
    }();
    // Entries 0..37 and 246..255 do not depend on the art.
    EXPECT_TRUE(std::equal(result.begin(), result.begin() + 38 * 4, expectedLayout.begin()));
    EXPECT_TRUE(std::equal(result.begin() + 246 * 4, result.end(), expectedLayout.begin() + 246 * 4));
    // The merge kept the table full but within 220 colours after the ramps.
    int written = 0;
    for (int e = kFirstMergedEntry; e <= kLastMergedEntry; ++e)
        written += EntryOf(result, e) != Rgb{0, 0, 0} ? 1 : 0;
    EXPECT_GT(written, 150);
    EXPECT_LE(written, kMergedColours);
}

TEST_F(PaletteBuilderTest, AHeavilyUsedTexturePullsMoreEntries)
{
    const Palette reds = MakePalette(RedShade);
    const Palette blues = MakePalette(BlueShade);
    // Both files have the same size and spread of indices, so only the use counts can tip the
    // balance. At a side of 32 an unused terrain texture weighs 2, and one with 63 or more uses
    // weighs 9.
    WriteTexture("RED.RAW", EveryEntry(32), &reds);
    WriteTexture("BLUE.RAW", EveryEntry(32), &blues);
    PutTexture(track->terrainTextures, 0, "ART\\RED.RAW");
    PutTexture(track->terrainTextures, 1, "ART\\BLUE.RAW");

    // Every cell shows slot 0 (a new track's tile map is all zeros).
    const auto [redsFirst, bluesFirst] = RedsAndBlues(Build());
    EXPECT_GT(redsFirst, 150);
    EXPECT_LT(bluesFirst * 4, redsFirst);

    // Every cell showing slot 1 turns it round.
    const int cells = track->terrain.GetCells();
    std::fill(track->terrain.GetTileMap(), track->terrain.GetTileMap() + cells * cells, uint16_t{1});
    const auto [redsThen, bluesThen] = RedsAndBlues(Build());
    EXPECT_GT(bluesThen, 150);
    EXPECT_LT(redsThen * 4, bluesThen);
}

TEST_F(PaletteBuilderTest, ModelTexturesWeighByTheObjectsShowingThem)
{
    const Palette reds = MakePalette(RedShade);
    const Palette blues = MakePalette(BlueShade);
    WriteTexture("RED.RAW", EveryEntry(32), &reds);
    WriteTexture("BLUE.RAW", EveryEntry(32), &blues);
    PutTexture(track->modelTextures, 0, "ART\\RED.RAW");
    PutTexture(track->modelTextures, 7, "ART\\BLUE.RAW");

    // A model with a single facet, derived so that it can reach facets_. The facet names the bare
    // file, while the texture table holds it with the ART folder in front; the two are expected to
    // match.
    class FacetModel : public CTrackModel
    {
    public:
        explicit FacetModel(std::string texture)
        {
            ModelFacet facet;
            facet.textureName = std::move(texture);
            facets_.push_back(facet);
        }
    };
    // Red sorts after blue in code order, so only its weight can win it the table.
    FacetModel redModel("RED.RAW");
    // Twelve objects are more than the ten that count, so red weighs 1 + 10 = 11 against 1 for
    // blue, which no object shows.
    for (long i = 0; i < 12; ++i) {
        auto object = std::make_unique<TrackObject>();
        object->SetModel(&redModel);
        track->objects.Set(i, std::move(object));
    }
    const auto [redCount, blueCount] = RedsAndBlues(Build());
    EXPECT_GT(redCount, 150);
    EXPECT_LT(blueCount * 4, redCount);
}

TEST_F(PaletteBuilderTest, NothingReadableFailsAndLeavesTheOutputAlone)
{
    // No textures at all.
    Result untouched;
    // The same filler as in Build, so equality means that the failed build wrote nothing.
    untouched.fill(0xAB);
    EXPECT_EQ(Build(false), untouched);

    // Textures whose files are missing, of no square length or refused.
    WriteTexture("ODD.RAW", Bytes(1000, 3), nullptr);
    PutTexture(track->terrainTextures, 0, "ART\\MISSING.RAW");
    PutTexture(track->terrainTextures, 4, "ART\\ODD.RAW");
    PutTexture(track->modelTextures, 9, "ART\\..\\ESCAPE.RAW");
    EXPECT_EQ(Build(false), untouched);

    // An HD decoder that claims more pixels than its buffer holds is ignored.
    track->SetHDTextureCallback([](const std::string&, int, std::span<uint8_t> pixels,
                                   std::span<uint8_t, 768>) { return static_cast<int>(pixels.size()); });
    EXPECT_EQ(Build(false), untouched);
    // Throws an int, not a std::exception, so the build must stop exceptions of any type and treat
    // the texture as unreadable. The return type is spelled out because a lambda that only throws
    // would be deduced as void.
    track->SetHDTextureCallback(
        [](const std::string&, int, std::span<uint8_t>, std::span<uint8_t, 768>) -> int { throw 1; });
    EXPECT_EQ(Build(false), untouched);
}

TEST_F(PaletteBuilderTest, TheHDDecoderStandsInForMissingFiles)
{
    // No file is written for either name, so both textures can come only from the callback.
    PutTexture(track->terrainTextures, 2, "ART\\GRASS.RAW");
    PutTexture(track->modelTextures, 5, "ART\\BARK.PNG");
    std::vector<std::pair<std::string, int>> asked;
    track->SetHDTextureCallback(
        [&](const std::string& name, int kind, std::span<uint8_t> pixels, std::span<uint8_t, 768> palette) {
            asked.push_back({name, kind});
            std::fill(pixels.begin(), pixels.begin() + 32 * 32, uint8_t{1});
            std::fill(palette.begin(), palette.end(), uint8_t{0});
            palette[3] = 100; // entry 1: (100, 50, 20)
            palette[4] = 50;
            palette[5] = 20;
            return 32;
        });
    const Result result = Build();
    // The decoder is asked once per texture, terrain before models, with the name as the table
    // holds it and a kind of 0 for terrain and 1 for models.
    const std::vector<std::pair<std::string, int>> expected = {{"ART\\GRASS.RAW", 0}, {"ART\\BARK.PNG", 1}};
    EXPECT_EQ(asked, expected);
    EXPECT_EQ(EntryOf(result, 38), (Rgb{103, 55, 23}));
    EXPECT_EQ(EntryOf(result, 39), (Rgb{0, 0, 0}));
}

TEST_F(PaletteBuilderTest, SameTrackSameResult)
{
    for (int t = 0; t < 3; ++t) {
        const Palette palette = MakePalette([t](int i) {
            return Rgb{static_cast<uint8_t>(i), static_cast<uint8_t>((i * 3 + t * 40) & 0xFF),
                       static_cast<uint8_t>((255 - i + t * 7) & 0xFF)};
        });
        const std::string name = "D" + std::to_string(t) + ".RAW";
        WriteTexture(name, EveryEntry(64), &palette);
        // The same file is entered as a terrain and as a model texture, so the repeat covers both
        // tables.
        PutTexture(track->terrainTextures, t, "ART\\" + name);
        PutTexture(track->modelTextures, 100 + t, "ART\\" + name);
    }
    const Result first = Build();
    EXPECT_EQ(Build(), first);

    // A second track with the same art and uses gives the same table.
    auto other = std::make_unique<CTrackPOD>();
    for (int t = 0; t < 3; ++t) {
        const std::string name = "ART\\D" + std::to_string(t) + ".RAW";
        PutTexture(other->terrainTextures, t, name);
        PutTexture(other->modelTextures, 100 + t, name);
    }
    // This array starts as zeros while Build starts from 0xAB, so equal results also show that no
    // byte of the table is left unwritten.
    Result second{};
    ASSERT_TRUE(other->BuildOptimizedPalette(second, art));
    EXPECT_EQ(second, first);
}

TEST_F(PaletteBuilderTest, ProgressRunsToTheRangeAtAStride)
{
    for (int t = 0; t < 20; ++t) {
        const std::string name = "P" + std::to_string(t) + ".RAW";
        WriteTexture(name, Bytes(32 * 32, static_cast<uint8_t>(t)), nullptr);
        // Twelve terrain and eight model textures in every third slot: the gaps must not count
        // towards the range or the stride.
        PutTexture(t < 12 ? track->terrainTextures : track->modelTextures, t * 3, "ART\\" + name);
    }
    RecordingSink sink;
    track->SetProgressSink(&sink);
    Build();
    // The track belongs to the fixture and outlives the local sink, so the pointer is taken back
    // before the sink goes away.
    track->SetProgressSink(nullptr);

    // Whole-number division: 100 / 3 gives 33.
    const int range = 5 * 20 / 3;
    ASSERT_EQ(sink.ranges.size(), 1u);
    EXPECT_EQ(sink.ranges[0], (std::pair<int, int>{0, range}));
    ASSERT_GE(sink.positions.size(), 3u);
    // Before textures 0, 8 and 16; then the phases; the range last.
    EXPECT_EQ(sink.positions[0], 0);
    EXPECT_EQ(sink.positions[1], 8);
    // Texture 16 is already in the model table, so the position keeps counting from one table into
    // the other.
    EXPECT_EQ(sink.positions[2], 16);
    EXPECT_TRUE(std::is_sorted(sink.positions.begin(), sink.positions.end()));
    EXPECT_EQ(sink.positions.back(), range);
}

TEST_F(PaletteBuilderTest, CancellingFailsAndLeavesTheOutputAlone)
{
    for (int t = 0; t < 20; ++t) {
        const std::string name = "C" + std::to_string(t) + ".RAW";
        WriteTexture(name, EveryEntry(32), nullptr);
        PutTexture(track->terrainTextures, t, "ART\\" + name);
    }
    Result untouched;
    untouched.fill(0xAB);

    // The user cancels in the progress dialog, at each point in turn.
    RecordingSink counting;
    track->SetProgressSink(&counting);
    Build();
    // An uncancelled run tells how many reports there are, so the loop below follows the builder
    // if its number of phases changes.
    const int points = static_cast<int>(counting.positions.size());
    ASSERT_GT(points, 4);
    // The last report (the range) comes after the result is written.
    for (int after = 0; after + 1 < points; ++after) {
        // A new sink for each round, because a raised cancelled flag is never lowered again.
        RecordingSink sink;
        sink.cancelAfter = after;
        track->SetProgressSink(&sink);
        EXPECT_EQ(Build(false), untouched) << after;
    }
    // Without this the last, already cancelled sink would still be attached and the flag test
    // below would prove nothing.
    track->SetProgressSink(nullptr);

    // The worker's cancel flag.
    std::atomic<bool> cancel{true};
    track->SetCancelFlag(&cancel);
    EXPECT_EQ(Build(false), untouched);
    // Lowering the flag is enough for the next build to succeed, so the track must not remember
    // the earlier cancel.
    cancel = false;
    Build(true);
    track->SetCancelFlag(nullptr);
}
