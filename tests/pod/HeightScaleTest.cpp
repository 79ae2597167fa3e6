/*
 * Checks the helpers that turn terrain heights into 16-bit samples and back, and the ones that
 * read the scale from a track's version record. Heights are whole numbers with 128 to a foot, a
 * base is a whole foot, and a step is the number of samples to a foot. Expected values flow from
 * the step and base: the same pair drives the sample conversions and the water limit. Most tests
 * walk a table of cases and print the input when one fails, and the last one runs the range check
 * on a real track.
 */
#include "pod/HeightScale.h"

#include "track/TrackPOD.h"

#include <array>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The base is the lowest height divided by 128, rounded down, and the step is the largest one
// whose 65,535 samples still reach the highest height. For 25600 to 1048576 the base is 200 and
// the span 1,022,976; step 16 reaches 65535 x 8 = 524,280, step 8 reaches 65535 x 16 = 1,048,560,
// so 8 is chosen.
TEST(HeightScaleTest, ChoosesFinestStepAboveTheLowestWholeFoot)
{
    struct Case
    {
        int32_t lowest, highest;
        bool ok;
        int step, base;
    };
    const Case cases[] = {
        {-1, 100, false, 0, 0}, // below 0 ft: the floor is -1, not 0
        {-128, 0, false, 0, 0},         {0, 0, true, 128, 0},
        {127, 127, true, 128, 0},       {128, 128, true, 128, 1},
        {0, 8388480, true, 1, 0},                                         // the largest span
        {0, 8388481, false, 0, 0},      {128, 128 + 8388480, true, 1, 1}, // the span counts from the base
        {0, 65535, true, 128, 0},       {0, 65536, true, 64, 0},
        {25600, 1048576, true, 8, 200}, {1280, 0, true, 128, 10}, // a highest below the base counts as span 0
    };
    for (const Case& c : cases) {
        int step = -9, base = -9;
        const bool ok = ChooseHeightStepAndBase(c.lowest, c.highest, step, base);
        EXPECT_EQ(ok, c.ok) << c.lowest << ".." << c.highest;
        // Step and base are compared only on success; after a refusal nothing is promised about
        // them.
        if (ok && c.ok) {
            EXPECT_EQ(step, c.step) << c.lowest << ".." << c.highest;
            EXPECT_EQ(base, c.base) << c.lowest << ".." << c.highest;
        }
    }
}

TEST(HeightScaleTest, StepShiftTreatsOtherStepsAsOneFoot)
{
    // The shift is how far a height is moved right to give a sample: step 64 has two height units
    // to a sample, so 1. A step outside the set gets shift 7, one sample a foot.
    const std::pair<int, int> cases[] = {{128, 0}, {64, 1}, {8, 4},   {1, 7},
                                         {0, 7},   {3, 7},  {256, 7}, {-128, 7}};
    for (const auto& [step, shift] : cases)
        EXPECT_EQ(HeightStepShift(step), shift) << step;
}

TEST(HeightScaleTest, ExtendHeightRangeFoldsValues)
{
    // The start value 500 lies between the folded values, so it shows at neither end of the
    // result.
    int32_t lowest = 500, highest = 500;
    int count = 0;
    for (int32_t v : {700, 100, 300})
        ExtendHeightRange(lowest, highest, count, v);
    EXPECT_EQ(lowest, 100);
    EXPECT_EQ(highest, 700);
    EXPECT_EQ(count, 3);
}

TEST(HeightScaleTest, HeightsAndSamplesConvert)
{
    // With step 64 and base 10, 1280 is taken off and the rest halved: 1298 gives 18 / 2 = 9.
    // Heights below the base become 0 and those past the top 65535, without wrapping.
    const std::vector<int32_t> heights{1280, 1282, 1279, 2000000000, -2000000000, 1280 + 2 * 9};
    // The fill value is none of the expected samples, so an entry left unwritten fails the
    // comparison.
    std::vector<uint16_t> samples(heights.size(), 0xBEEF);
    HeightsToSamples(heights, 64, 10, samples);
    EXPECT_EQ(samples, (std::vector<uint16_t>{0, 1, 0, 65535, 0, 9}));

    // Step 3 is not a step: one sample per foot.
    HeightsToSamples(std::vector<int32_t>{1280 + 128 * 5 + 127}, 3, 10, samples);
    // 767 units above the base is just short of 6 ft, and the remainder is dropped.
    EXPECT_EQ(samples[0], 5);

    // A shorter output is filled only as far as it goes.
    std::array<uint16_t, 2> two{7, 7};
    HeightsToSamples(heights, 64, 10, two);
    EXPECT_EQ(two, (std::array<uint16_t, 2>{0, 1}));

    // Converting a single height differs from the bulk conversion: sample 0 is kept for height 0,
    // so a height other than 0 gives at least 1. With step 64 and base 10, 1286 gives 6 / 2 = 3,
    // while 1280 gives 0 and is lifted to 1.
    struct Case
    {
        int32_t height;
        int step, base;
        uint16_t sample;
    };
    const Case single[] = {
        {1, 1, 0, 1},      // the shift gives 0; raised ground stays raised
        {0, 1, 0, 0},      // bare ground stays 0
        {0, 128, 10, 0},   // even below the base
        {1280, 64, 10, 1}, // exactly on the base is still a raised point
        {1282, 64, 10, 1}, {1286, 64, 10, 3}, {25600, 128, 0, 25600}, {-5, 128, 0, 1},
    };
    for (const Case& c : single)
        EXPECT_EQ(HeightToSample(c.height, c.step, c.base), c.sample)
            << c.height << " " << c.step << " " << c.base;

    std::vector<int32_t> back(3, -1);
    // Step 16 has eight height units to a sample, so sample 3 over base 2 is 256 + 3 x 8 = 280.
    SamplesToHeights(std::vector<uint16_t>{3, 0, 65535}, 16, 2, back);
    EXPECT_EQ(back, (std::vector<int32_t>{280, 256, 256 + 65535 * 8}));
    // The highest base with the coarsest step gives 12,582,656, far beyond 16 bits, so heights
    // must stay 32-bit.
    SamplesToHeights(std::vector<uint16_t>{65535}, 1, 32767, back);
    EXPECT_EQ(back[0], 32767 * 128 + 65535 * 128);
}

TEST(HeightScaleTest, WaterLimitFollowsTheScale)
{
    // The limit is base x 2 + 131072 / step. Step 3 is divided as it stands here, though the
    // sample conversion treats it as step 1.
    const std::array<std::array<int, 3>, 5> cases{{
        {128, 0, 1024},
        {0, 5, 1034}, // step 0 counts as 128
        {1, 0, 131072},
        {-4, 0, 1024},
        {3, 0, 43690}, // integer division
    }};
    for (const auto& [step, base, maximum] : cases)
        EXPECT_EQ(MaxWaterHeightForScale(step, base), maximum) << step << " " << base;

    // An empty text means the height is allowed, and both ends of the range are.
    EXPECT_EQ(CheckWaterHeightInRange(0, 128, 0), "");
    EXPECT_EQ(CheckWaterHeightInRange(1024, 128, 0), "");
    EXPECT_EQ(CheckWaterHeightInRange(1025, 128, 0),
              "This track's !waterHeight is 1025; a track with this height range allows 0 to 1024.");
    // The lower end stays 0 even with a base of 200 ft; the upper is 400 + 16384 = 16784.
    EXPECT_EQ(CheckWaterHeightInRange(-1, 8, 200),
              "This track's !waterHeight is -1; a track with this height range allows 0 to 16784.");
}

TEST(HeightScaleTest, FindValueTakesTheLastLineTrimmedWithoutCase)
{
    struct Case
    {
        const char* text;
        const char* key;
        std::optional<std::string> value;
    };
    // A missing key gives no value, while a key with nothing after the equals sign gives an empty
    // one. CR, LF or both end a line, and only the first equals sign splits it.
    const Case cases[] = {
        {"worldCells = 512 \r\nWORLDCELLS=256\r\n", "worldCells", "256"},
        {"worldCells=512x", "worldCells", "512x"},
        {"# worldCells=512\r\n", "worldCells", std::nullopt},
        {" \t# worldCells=512", "worldCells", std::nullopt},
        {" \tworldCells\t=\t512\t", "worldCells", "512"},
        {"worldCellsX=1\r\nworldCell=2", "worldCells", std::nullopt},
        {"worldCells\r\n", "worldCells", std::nullopt},
        {"worldCells=", "worldCells", ""},
        {"a=1\rb=2\n\n\rc= 3 ", "b", "2"},
        {"a=1\rb=2\n\n\rc= 3 ", "c", "3"},
        {"k=a=b", "k", "a=b"},
        {"", "k", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindVersionRecordValue(c.text, c.key), c.value) << c.text;
}

TEST(HeightScaleTest, IntegersAreWholeDecimalValuesWithinAMillion)
{
    // Nothing is trimmed here, so a leading blank is refused; the value lookup has already trimmed
    // it.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"0", 0},
        {"-5", -5},
        {"+7", 7},
        {"1000000", 1000000},
        {"-1000000", -1000000},
        {"1000001", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"", std::nullopt},
        {"512x", std::nullopt},
        {"1.5", std::nullopt},
        {" 5", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(ParseVersionRecordInt(text), value) << '"' << text << '"';
}

TEST(HeightScaleTest, TerrainKeysAreCheckedAndTheFirstBadOneNamed)
{
    struct Case
    {
        const char* text;
        bool any;
        int cells, step, base;
        const char* name;
        const char* invalid;
    };
    // A bad key falls back to its default and is named, while good keys keep their values. With
    // several bad ones worldCells is named first, wherever it stands in the text.
    const Case cases[] = {
        {"", false, 256, 128, 0, "", ""},
        {"terrainHeights=H.PNG\r\nformatVersion=6", false, 256, 128, 0, "", ""},
        {"worldCells = 512\r\nWORLDCELLS=256", true, 256, 128, 0, "", ""},
        {"worldCells=512", true, 512, 128, 0, "", ""},
        {"worldCells=512x", true, 256, 128, 0, "", "worldCells"},
        {"worldCells=128", true, 256, 128, 0, "", "worldCells"},
        {"terrainHeightStep=0", true, 256, 128, 0, "", "terrainHeightStep"},
        {"terrainHeightStep=3", true, 256, 128, 0, "", "terrainHeightStep"},
        {"terrainHeightStep=256", true, 256, 128, 0, "", "terrainHeightStep"},
        {"terrainHeightStep=1.5", true, 256, 128, 0, "", "terrainHeightStep"},
        {"terrainHeightStep=1", true, 256, 1, 0, "", ""},
        {"terrainHeightStep=128", true, 256, 128, 0, "", ""},
        {"terrainHeightBase=-1", true, 256, 128, 0, "", "terrainHeightBase"},
        {"terrainHeightBase=40000", true, 256, 128, 0, "", "terrainHeightBase"},
        {"terrainHeightBase=32767", true, 256, 128, 32767, "", ""},
        {"terrainHeightMap= DATA\\T.PNG ", true, 256, 128, 0, "DATA\\T.PNG", ""},
        {"terrainHeightBase=x\r\nterrainHeightStep=3\r\nworldCells=7", true, 256, 128, 0, "", "worldCells"},
        {"terrainHeightBase=x\r\nterrainHeightStep=8", true, 256, 8, 0, "", "terrainHeightBase"},
    };
    for (const Case& c : cases) {
        // The old values differ from the defaults 256, 128, 0 and empty, so a field the parser
        // failed to reset shows.
        VersionRecordV6Keys keys{512, 4, 9, "old", "old"};
        // The result tells whether one of the keys is present, even with a bad value, so a caller
        // must look at invalidKey too.
        EXPECT_EQ(ParseVersionRecordV6Keys(c.text, keys), c.any) << c.text;
        EXPECT_EQ(keys.worldCells, c.cells) << c.text;
        EXPECT_EQ(keys.step, c.step) << c.text;
        EXPECT_EQ(keys.base, c.base) << c.text;
        EXPECT_EQ(keys.heightMapName, c.name) << c.text;
        EXPECT_EQ(keys.invalidKey, c.invalid) << c.text;
    }
}

TEST(HeightScaleTest, SituationKindMustMatchTheRecord)
{
    const std::string none = "tool=Ormel\r\n";
    const std::string six = "formatVersion=6\r\nworldCells=512\r\n";
    const std::string heightsOnly = "formatVersion=1\r\nterrainHeights=H.PNG\r\n";
    const std::string baseThenCells = "terrainHeightBase=3\r\nworldCells=512\r\n";
    const std::string step = "terrainHeightStep=8\r\n";

    const std::pair<const std::string*, int> versions[] = {
        {nullptr, 0},
        {&none, 1},
        {&six, 6},
        {&heightsOnly, 1},
    };
    for (const auto& [text, version] : versions)
        EXPECT_EQ(GetVersionRecordFormatVersion(text), version);
    // Trailing letters are tolerated here, unlike in the other integer keys, and a version below 1
    // counts as 1.
    for (const auto& [text, version] : {std::pair<std::string, int>{"formatVersion=0", 1},
                                        {"formatVersion=-3", 1},
                                        {"formatVersion=5abc", 5}})
        EXPECT_EQ(GetVersionRecordFormatVersion(&text), version) << text;

    EXPECT_EQ(CheckSituationKindAgainstVersionRecord(true, &none),
              "This track cannot be opened: a .SI3 needs formatVersion=6 in its .OMV (this one has 1).");
    EXPECT_EQ(CheckSituationKindAgainstVersionRecord(true, nullptr),
              "This track cannot be opened: a .SI3 needs formatVersion=6 in its .OMV (this one has 0).");
    EXPECT_EQ(CheckSituationKindAgainstVersionRecord(true, &six), "");

    EXPECT_EQ(CheckSituationKindAgainstVersionRecord(false, nullptr), "");
    EXPECT_EQ(CheckSituationKindAgainstVersionRecord(false, &heightsOnly), "");
    // The base comes first in the text, yet worldCells is the key named.
    EXPECT_EQ(
        CheckSituationKindAgainstVersionRecord(false, &baseThenCells),
        "This track cannot be opened: this level is a version 6 level (its .OMV has worldCells), but its "
        "situation file is not a .SI3.");
    EXPECT_EQ(
        CheckSituationKindAgainstVersionRecord(false, &step),
        "This track cannot be opened: this level is a version 6 level (its .OMV has terrainHeightStep), but "
        "its situation file is not a .SI3.");
}

TEST(HeightScaleTest, MessageTexts)
{
    EXPECT_EQ(FormatGroundBoxPartnerMissing("A.LO", "A.HI"),
              "This track's ground box file A.LO has no partner A.HI.");
    EXPECT_EQ(
        FormatGroundBoxSizeMismatch("A.LO", 10, "A.HI", 20, 65536, 131072),
        "This track's ground box files A.LO (10 bytes) and A.HI (20 bytes) must be the same size, 65536 "
        "(8-bit) or 131072 (16-bit).");
    EXPECT_EQ(FormatGridFileSize("T.CLR", 5, 256, 65536),
              "The grid file T.CLR is 5 bytes; a 256-cell world needs exactly 65536.");
    EXPECT_EQ(FormatTrackFileMissing("colour file", "T.CLR"), "This track's colour file T.CLR is missing.");
    EXPECT_EQ(FormatNoHeightMapMissing("T.RAW"), "This track has no height map and its T.RAW is missing.");
}

TEST(HeightScaleTest, V6RangeCheckUsesTheTrackRange)
{
    CTrackPOD track;
    int32_t lowest = 0, highest = 0;
    track.GetHeightRange(lowest, highest);
    // The expected scale is worked out from the new track's own heights, so the test does not
    // depend on what ground a new track has.
    int expectedStep = 0, expectedBase = 0;
    ASSERT_TRUE(ChooseHeightStepAndBase(lowest, highest, expectedStep, expectedBase));

    int step = -1, base = -1;
    int32_t reported = -1;
    EXPECT_EQ(CheckV6HeightRange(track, step, base, reported), kV6HeightsFit);
    EXPECT_EQ(reported, lowest);
    EXPECT_EQ(step, expectedStep);
    EXPECT_EQ(base, expectedBase);
}

} // namespace
