/*
 * Pins down which errors and warnings a waterfall gets and the exact sentences shown for them.
 * Validate returns a bit mask of errors and CheckWarnings one of warnings; the text functions turn
 * a single bit into a sentence, and JoinErrors strings several together. The first tests fix the
 * sentences, the later ones drive the masks with small crests, names and lakes. LipTrack supplies
 * the ground where the lip's height or the slope beyond it matters, and it is shaped before the
 * checks run. A fall with errors gets no warnings, so the tests pass the same ground and height
 * limit to both calls.
 */
#include "WaterfallTestSupport.h"
#include "track/TrackPOD.h"
#include "water/LakeSet.h"
#include "water/WaterfallList.h"
#include "water/WaterfallSampler.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Walks the mask from the lowest bit up, so sentences come out in bit order whatever check found
// them first. For example 128 | 1024 gives the lake's edge sentence, a CR LF, then the notch
// sentence. A mask of 0 gives an empty string.
std::string JoinErrors(uint32_t bits, bool edgeMode, int32_t limit)
{
    std::string text;
    // Shifting the top bit out of the unsigned value leaves 0, which ends the loop after all 32
    // bits.
    for (uint32_t bit = 1; bit != 0; bit <<= 1) {
        if ((bits & bit) == 0)
            continue;
        if (!text.empty())
            text += "\r\n";
        text += WaterfallErrorText(bit, edgeMode, limit);
    }
    return text;
}

// Each error bit has one sentence, and only 1024, 2048 and 4096 read differently in edge mode. The
// last rows hold the other rule: no bit (0), two bits at once (3) and a bit beyond the known ones
// (16384) all give an empty text, so a mask has to be split before it is looked up.
TEST(WaterfallChecksTest, ErrorSentences)
{
    const struct
    {
        uint32_t bit;
        const char* tiles;
        const char* edges; // null: the same
    } cases[] = {
        {1, "A waterfall needs 2 to 8 crest points, at least 2 ft apart", nullptr},
        {2, "The crest turns by more than 90 degrees at a point", nullptr},
        {4, "The crest is longer than 1024 ft", nullptr},
        {8, "A crest point is outside the map", nullptr},
        {16, "The source lake does not exist", nullptr},
        {32, "The crest height is outside 1..4096", nullptr},
        {64, "The flow speed is outside 1..100 ft/s", nullptr},
        {128,
         "A crest point is not on the lake's edge, or the flow side is wrong - the point 1 ft against the "
         "flow must "
         "be on the lake",
         nullptr},
        {256, "The sound or texture name is too long or is not in the pod", nullptr},
        {512, "Too many waterfalls (at most 64)", nullptr},
        {1024,
         "The notch is in a lake, or is not next to the lake tile behind the crest - put the crest on the "
         "lake's "
         "edge, within 1 ft of it",
         "The notch edge is not between the lake tile behind the crest and a tile outside every lake - put "
         "the crest "
         "on the lake's edge, within 1 ft of it"},
        {2048, "Another waterfall cuts the same notch tile", "Another waterfall cuts the same notch edge"},
        {4096,
         "A lip corner is below the lake's height: the water's edge would show as a floating face - raise it "
         "to the "
         "lake's height",
         "A lip point is below the lake's height: the water's edge would show as a floating face - raise it "
         "to the "
         "lake's height"},
        {8192, "Rough from is 251..254: use 0 (default), 1..250 ft/s, or switch Rough water off", nullptr},
        {0, "", nullptr},
        {3, "", nullptr},
        {16384, "", nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WaterfallErrorText(c.bit, false, 4096), c.tiles) << c.bit;
        EXPECT_EQ(WaterfallErrorText(c.bit, true, 4096), c.edges ? c.edges : c.tiles) << c.bit;
    }
    // The upper bound in the height sentence is the limit passed in, not a constant: 1023 here,
    // 4096 in the table above.
    EXPECT_EQ(WaterfallErrorText(32, false, 1023), "The crest height is outside 1..1023");
}

// The short warnings follow the same pattern as the errors: one sentence a bit, with an edge mode
// form for 64 and 256 only. Bits 1 and 512 have no sentence and give an empty text.
TEST(WaterfallChecksTest, WarningSentences)
{
    const struct
    {
        uint32_t bit;
        const char* tiles;
        const char* edges;
    } cases[] = {
        {2, "The water lands on dry ground: no foam strip or landing rings (mist and droplets still appear)",
         nullptr},
        {4, "Too many vertices: the engine will draw this fall coarser", nullptr},
        {8, "Too many vertices: the engine will cut this fall short", nullptr},
        {16, "The track's waterfall budget is used up: the engine will not draw this fall", nullptr},
        {32, "The track already has 30 looping sounds: this fall will be silent", nullptr},
        {64, "A lip corner is above the lake's height: the water climbs over the lip",
         "A lip point is above the lake's height: the water climbs over the lip"},
        {128,
         "The crest does not cover the whole lip edge: a thin z-fight band can show - stretch the crest "
         "along the lip "
         "edge",
         nullptr},
        {256,
         "The notch tile slopes under 5 degrees along the flow: the water may come to rest on it - lower the "
         "far "
         "side by at least two steps",
         "The slope of the ground beyond the notch edge along the flow is under 5 degrees: the water may "
         "come to rest "
         "on it - lower the far side by at least two steps"},
        {1, "", nullptr},
        {512, "", nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WaterfallWarningText(c.bit, false), c.tiles) << c.bit;
        EXPECT_EQ(WaterfallWarningText(c.bit, true), c.edges ? c.edges : c.tiles) << c.bit;
        // Without details the long form is the short one.
        EXPECT_EQ(FormatWaterfallWarning(c.bit, WaterfallWarningDetails{}), c.tiles) << c.bit;
    }
}

// The long form puts measured values into two of the sentences. A climb is given in water units
// and in feet at 2 units to the foot, so 1.5 becomes 0.75 ft. A slope is rounded to one decimal,
// so 3.58 reads 3.6 and -1.04 reads -1.0. With a climb of 0 both the number and the advice on
// multiples of 4 are left out, even when notMultipleOf4 is set. The coverage sentence (128)
// ignores the details altogether.
TEST(WaterfallChecksTest, LongWarningSentences)
{
    auto details = [](double climb, bool notMultiple, double slope, bool edge) {
        WaterfallWarningDetails d;
        d.climb = climb;
        d.notMultipleOf4 = notMultiple;
        d.slope = slope;
        d.edgeMode = edge;
        return d;
    };
    const struct
    {
        uint32_t bit;
        WaterfallWarningDetails details;
        const char* text;
    } cases[] = {
        {64, details(4, false, 0, false),
         "A lip corner is above the lake's height: the water climbs 4 water units (2 ft) over the lip"},
        {64, details(2, true, 0, false),
         "A lip corner is above the lake's height: the water climbs 2 water units (1 ft) over the lip; the "
         "height is "
         "not a multiple of 4, so no corner can sit exactly at it - set it to a multiple of 4"},
        {64, details(1.5, true, 0, true),
         "A lip point is above the lake's height: the water climbs 1.5 water units (0.75 ft) over the lip; "
         "the height "
         "is not a multiple of 4, so no lip point can sit exactly at it - set it to a multiple of 4"},
        {64, details(0, true, 0, true),
         "A lip point is above the lake's height: the water climbs over the lip"},
        {256, details(0, false, 3.58, false),
         "The notch tile slopes only 3.6 degrees along the flow (under 5): the water may come to rest on it "
         "- lower "
         "the far side by at least two steps"},
        {256, details(0, false, -1.04, true),
         "The slope of the ground beyond the notch edge along the flow is only -1.0 degrees (under 5): the "
         "water may "
         "come to rest on it - lower the far side by at least two steps"},
        {128, details(4, true, 3, false),
         "The crest does not cover the whole lip edge: a thin z-fight band can show - stretch the crest "
         "along the lip "
         "edge"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatWaterfallWarning(c.bit, c.details), c.text) << c.bit;
}

// The validation boundaries as the user reads them.
TEST(WaterfallChecksTest, CheckBoundariesAndTheirSentences)
{
    // One lake, number 1, with its surface at 300. The crests at x = 320 ft lie on its east edge;
    // those at x = 500 ft belong to springs (lake 0), which need no lake.
    const CLakeSet lakes = MakeLakes({300}, Block);
    // The order of the crest points decides the flow side: running towards +z at x = 320 ft the
    // water leaves towards +x, away from the lake. Swapping the two points turns it back into the
    // lake, which sets two errors at once. The other rows sit close to a boundary: 1125 - 100 =
    // 1025 ft is one foot too long, and x = 8192 ft is the first position past the map's 256 cells
    // of 32 ft.
    const struct
    {
        const char* what;
        WaterfallEntry entry;
        int32_t limit;
        std::string text;
    } cases[] = {
        {"a valid spring", Fall(0, {{500, 100}, {500, 200}}), 4096, ""},
        {"1.9 ft apart", Fall(0, {{500, 100}, {500, 101.9}}), 4096,
         "A waterfall needs 2 to 8 crest points, at least 2 ft apart"},
        {"2.0 ft apart", Fall(0, {{500, 100}, {500, 102}}), 4096, ""},
        {"longer than 1024 ft", Fall(0, {{500, 100}, {500, 1125}}), 4096, "The crest is longer than 1024 ft"},
        {"outside the map", Fall(0, {{500, 100}, {8192, 100}}), 4096, "A crest point is outside the map"},
        {"lake 2 of 1", Fall(2, {{320, 100}, {320, 200}}), 4096, "The source lake does not exist"},
        {"a fall on its lake", Fall(1, {{320, 100}, {320, 200}}), 4096, ""},
        {"lake height 300 over a limit of 299", Fall(1, {{320, 100}, {320, 200}}), 299,
         "The crest height is outside 1..299"},
        {"flowing into the lake", Fall(1, {{320, 200}, {320, 100}}), 4096,
         "A crest point is not on the lake's edge, or the flow side is wrong - the point 1 ft against the "
         "flow must "
         "be on the lake\r\nThe notch edge is not between the lake tile behind the crest and a tile outside "
         "every "
         "lake - put the crest on the lake's edge, within 1 ft of it"},
    };
    for (const auto& c : cases) {
        CWaterfallList list;
        list.Add(c.entry);
        // Neither a name check nor a ground is passed, so the result rests on the crest, the lake
        // and the height limit alone.
        const uint32_t bits = list.Validate(0, lakes, {}, nullptr, c.limit);
        EXPECT_EQ(JoinErrors(bits, true, c.limit), c.text) << c.what;
    }
    // Both ends of the range are allowed: 1 and the limit itself pass, 0 and the limit plus 1
    // fail.
    const struct
    {
        const char* what;
        int32_t height;
        int32_t limit;
        bool fails;
    } heights[] = {{"0", 0, 4096, true},
                   {"1", 1, 4096, false},
                   {"4096", 4096, 4096, false},
                   {"4097", 4097, 4096, true},
                   {"tall 16384", 16384, 16384, false},
                   {"v6 1024", 1024, 1023, true}};
    for (const auto& h : heights) {
        // A spring is used because its height is its own crestHeight; a fall on a lake is checked
        // with the lake's height, as the 299 case above shows.
        WaterfallEntry spring = Fall(0, {{500, 100}, {500, 200}});
        spring.crestHeight = h.height;
        CWaterfallList list;
        list.Add(spring);
        EXPECT_EQ(list.Validate(0, lakes, {}, nullptr, h.limit),
                  h.fails ? uint32_t(kWaterfallErrorHeight) : 0u)
            << h.what;
    }
}

// Builds a texture entry that has a name but no pixels, which is enough for a lookup by name. The
// caller gets ownership and hands it on to the track.
std::unique_ptr<TextureEntry> Texture(std::string_view name)
{
    auto texture = std::make_unique<TextureEntry>();
    texture->Set(name, 0, 0, nullptr);
    return texture;
}

// Kind 0 looks among the sounds, kind 1 among both terrain and model textures, and kind 2 finds
// nothing. Case does not matter. For textures the folder and the extension do not matter either,
// so FOAM.TGA and ART\\FOAM both find ART\\FOAM.RAW, but the stem has to match in full.
TEST(WaterfallChecksTest, NamesThePodWillHold)
{
    CTrackPOD track;
    auto sound = std::make_unique<SoundEntry>();
    sound->SetName("SOUND\\ROAR.WAV");
    track.sounds.Set(3, std::move(sound));
    auto longSound = std::make_unique<SoundEntry>();
    longSound->SetName("SOUND\\ABCDEFGHIJKLMNOPQRSTU.WAV");
    track.sounds.Set(7, std::move(longSound));
    track.terrainTextures.Set(5, Texture("ART\\FOAM.RAW"));
    track.terrainTextures.Set(6, Texture("ART\\SPRAYS.RAW"));
    track.modelTextures.Set(4000, Texture("ART\\Models\\Mist.png"));

    const struct
    {
        int kind;
        const char* name;
        bool held;
    } cases[] = {
        {0, "ROAR", true},
        {0, "roar", true},
        {0, "ROARS", false},
        {0, "FOAM", false},
        {0, "ABCDEFGHIJKLMNOPQRSTU", true}, // 21 characters: SOUND\...WAV fills 31
        {0, "", false},
        {1, "FOAM", true},
        {1, "foam", true},
        {1, "FOAM.TGA", true},
        {1, "ART\\FOAM", true},
        {1, "FOA", false},
        {1, "SPRAY", false}, // a stem is compared whole
        {1, "MIST", true},   // a model texture
        {1, ".RAW", false},
        {1, "ROAR", false},
        {2, "ROAR", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckWaterfallName(&track, c.kind, c.name), c.held) << c.kind << " " << c.name;
    EXPECT_FALSE(CheckWaterfallName(nullptr, 0, "ROAR"));
    EXPECT_FALSE(CheckWaterfallName(&track, 0, "ABCDEFGHIJKLMNOPQRSTUV")); // 22 characters

    // Through the checks.
    WaterfallEntry e = Fall(0, {{500, 100}, {500, 200}});
    SetWaterfallName(e.sound, "ROAR");
    SetWaterfallName(e.texture, "FOAM");
    CWaterfallList list;
    list.Add(e);
    // The same local entry is changed and added a second time. Entry 0 must keep FOAM and entry 1
    // get MISSING, which the two results below rely on.
    SetWaterfallName(e.texture, "MISSING");
    list.Add(e);
    const WaterfallNameCheck check = MakeWaterfallNameCheck(track);
    // An empty lake set is enough because both entries are springs, so the names alone decide the
    // result.
    EXPECT_EQ(list.Validate(0, CLakeSet(), check, nullptr, 4096), 0u);
    EXPECT_EQ(list.Validate(1, CLakeSet(), check, nullptr, 4096), uint32_t(kWaterfallErrorNames));
}

// A track without the version6 flag gets 4096. With the flag set the terrain's maximum height
// chooses between 1023 and 16384, so the limit has to be asked for again after either of them
// changes.
TEST(WaterfallChecksTest, CrestHeightLimitOfTheTrack)
{
    CTrackPOD track;
    EXPECT_EQ(GetCrestHeightLimit(track), 4096);
    track.version6 = true;
    track.terrain.SetMaxHeight(0xFFFF);
    EXPECT_EQ(GetCrestHeightLimit(track), 1023);
    track.terrain.SetMaxHeight(0x100000); // Tall Heights
    EXPECT_EQ(GetCrestHeightLimit(track), 16384);
}

// A track with the lake block of Block: its 8-bit ground stands at 480 water
// units (120 x 4) and the lip along x = 320 ft (grid column 10) is set per test.
struct LipTrack
{
    // The ground below points into this track's height bytes and the sampler is set up from the
    // track and the context. Keep one LipTrack in place for a whole case: a copy's ground would
    // still point at the heights of the object it was copied from.
    CTrackPOD track;
    LakeGround ground;
    WaterfallSampler sampler;
    WaterfallSamplerContext context;

    LipTrack()
    {
        std::memset(track.terrain.GetHeights8(), 120, 256 * 256);
        // The heights are shared, not copied, so what Lip and Beyond write later is what the
        // checks see through the ground.
        ground.heights8 = track.terrain.GetHeights8();
        // 2^8 = 256 cells a side, matching the row stride of 256 used below.
        ground.log2Cells = 8;
    }
    // Sets the grid points of rows z0 to z1, both included. A row is 32 ft, so Lip(3, 7, 101)
    // covers z = 96 to 224 ft at 101 x 4 = 404 water units.
    void Lip(int z0, int z1, uint8_t value)
    {
        for (int z = z0; z <= z1; ++z)
            track.terrain.GetHeights8()[std::size_t(z) * 256 + 10] = value;
    }
    // The ground beyond the lip (grid column 11 on) falls by drop steps a column.
    void Beyond(int z0, int z1, uint8_t lip, int drop)
    {
        // Columns 11 to 19 are written, the lip column 10 is not. With lip 101 and drop 8 they run
        // from 93 down to 101 - 72 = 29. Keep lip at 9 x drop or more, or the cast to 8 bits wraps
        // and the slope turns into a cliff upwards.
        for (int z = z0; z <= z1; ++z)
            for (int x = 11; x < 20; ++x)
                track.terrain.GetHeights8()[std::size_t(z) * 256 + x] =
                    static_cast<uint8_t>(lip - drop * (x - 10));
    }
    // Sets up the sampler again on each call and returns a pointer to the member, so the result is
    // valid only while this LipTrack lives.
    const WaterfallSampler* Sampler()
    {
        GetWaterfallSampler(track, nullptr, sampler, context);
        return &sampler;
    }
};

// The lowest lip point decides the error, the highest one the climb. With points at 404 and one at
// 400, a lake at 401 is above the lowest and fails; a lake at 400 passes and climbs 404 - 400 = 4
// units. At 402 under an even lip of 404 the climb is 2, and the height advice appears because 402
// is not a multiple of 4.
TEST(WaterfallChecksTest, HighLipWarnings)
{
    const struct
    {
        const char* what;
        int32_t lake;
        uint8_t low; // the lip's middle point (row 5)
        LakeNotchMode mode;
        uint32_t errors;
        uint32_t warnings;
        std::string text;
    } cases[] = {
        {"lake above a lip corner", 401, 100, LakeNotchMode::NotchTiles, kWaterfallErrorLowLip, 0, ""},
        {"lake at the lowest corner", 400, 100, LakeNotchMode::NotchTiles, 0, kWaterfallWarnHighLip,
         "A lip corner is above the lake's height: the water climbs 4 water units (2 ft) over the lip"},
        {"lake at 402 under a lip at 404", 402, 101, LakeNotchMode::NotchTiles, 0, kWaterfallWarnHighLip,
         "A lip corner is above the lake's height: the water climbs 2 water units (1 ft) over the lip; the "
         "height is "
         "not a multiple of 4, so no corner can sit exactly at it - set it to a multiple of 4"},
        {"lake at 402, edge mode", 402, 101, LakeNotchMode::NotchEdges, 0, kWaterfallWarnHighLip,
         "A lip point is above the lake's height: the water climbs 2 water units (1 ft) over the lip; the "
         "height is "
         "not a multiple of 4, so no lip point can sit exactly at it - set it to a multiple of 4"},
        {"lake at the lip", 404, 101, LakeNotchMode::NotchEdges, 0, 0, ""},
    };
    for (const auto& c : cases) {
        LipTrack t;
        t.Lip(3, 7, 101);
        // Has to come after the call above, which would otherwise overwrite row 5 with 101 again.
        t.Lip(5, 5, c.low);
        t.Beyond(3, 7, 101, 8); // steep beyond: no flat-notch warning
        CLakeSet lakes = MakeLakes({c.lake}, Block);
        lakes.SetNotchMode(c.mode);
        CWaterfallList list;
        list.Add(Fall(1, {{320, 96}, {320, 224}})); // crosses rows 3..6 end to end
        EXPECT_EQ(list.Validate(0, lakes, {}, &t.ground, 4096), c.errors) << c.what;
        WaterfallWarningDetails details;
        // A stale value on purpose: CheckWarnings must reset the details even when it returns
        // early for a fall with errors.
        details.climb = 99;
        const uint32_t warnings = list.CheckWarnings(0, lakes, &t.ground, t.Sampler(), &details, {}, 4096);
        EXPECT_EQ(warnings, c.warnings) << c.what;
        if (c.warnings != 0) {
            EXPECT_EQ(FormatWaterfallWarning(kWaterfallWarnHighLip, details), c.text) << c.what;
        }
        // The crest height and the edge mode are filled in for a fall without errors even if it
        // has no warnings, as in the last case.
        if (c.errors == 0) {
            EXPECT_EQ(details.crestHeight, c.lake) << c.what;
        } else {
            EXPECT_EQ(details.climb, 0.0) << c.what; // no warnings for a fall with errors
        }
        EXPECT_EQ(details.edgeMode, c.errors == 0 && c.mode == LakeNotchMode::NotchEdges) << c.what;
    }
}

// The lip edge runs from z = 96 to 224 ft. Starting 1.5 ft late is still accepted as full cover, 3
// ft late is not. Beyond the lip one step is 4 water units or 2 ft over a 32 ft column: atan(2 /
// 32) is about 3.6 degrees and warns, while two steps give about 7.1 degrees and do not.
TEST(WaterfallChecksTest, FlatNotchAndCoverageWarnings)
{
    const struct
    {
        const char* what;
        double from; // the crest runs along x = 320 ft from z = from to z = 224
        int drop;    // 8-bit steps a column beyond the lip
        uint32_t warnings;
        // Reported only along with the flat notch warning, so the steep cases expect 0, the same
        // value as truly flat ground.
        double slope;
    } cases[] = {
        {"steep beyond, end to end", 96, 2, 0, 0},
        {"within 1.5 ft of the edge's end", 97.5, 2, 0, 0},
        {"3 ft short of the edge's end", 99, 2, kWaterfallWarnCoverage, 0},
        {"one step a column: 3.6 degrees", 96, 1, kWaterfallWarnFlatNotch,
         std::atan(2.0 / 32.0) * 180 / std::numbers::pi},
        {"flat beyond", 96, 0, kWaterfallWarnFlatNotch, 0},
    };
    for (const auto& c : cases) {
        LipTrack t;
        t.Lip(3, 7, 101);
        t.Beyond(3, 7, 101, c.drop);
        // 404 equals the lip at 101 x 4, which keeps both the low lip error and the high lip
        // warning out of these cases.
        const CLakeSet lakes = MakeLakes({404}, Block);
        CWaterfallList list;
        list.Add(Fall(1, {{320, c.from}, {320, 224}}));
        // An assertion that stops the test, because a fall with errors has no warnings and the
        // expectations below would then say nothing about slope or cover.
        ASSERT_EQ(list.Validate(0, lakes, {}, &t.ground, 4096), 0u) << c.what;
        WaterfallWarningDetails details;
        EXPECT_EQ(list.CheckWarnings(0, lakes, &t.ground, t.Sampler(), &details, {}, 4096), c.warnings)
            << c.what;
        EXPECT_NEAR(details.slope, c.slope, 1e-9) << c.what;
        // Without a sampler the slope is not looked at.
        EXPECT_EQ(list.CheckWarnings(0, lakes, &t.ground, nullptr, nullptr, {}, 4096),
                  c.warnings & ~uint32_t(kWaterfallWarnFlatNotch))
            << c.what;
    }
}

TEST(WaterfallChecksTest, WarningsFollowTheTracksCrestHeightLimit)
{
    // A lake at 5,000 (2,500 ft) is valid only on a Tall Heights track; its
    // fall gets its warnings there.
    LipTrack t;
    // Level ground in every row, so the slope beyond the lip is 0 and the flat notch warning is
    // due as soon as the fall is valid.
    t.Beyond(0, 255, 120, 0);
    const CLakeSet lakes = MakeLakes({5000}, Block);
    CWaterfallList list;
    list.Add(Fall(1, {{320, 96}, {320, 224}}));
    // This track only supplies the height limit; the ground that is sampled still comes from the
    // LipTrack.
    CTrackPOD tall;
    tall.version6 = true;
    tall.terrain.SetMaxHeight(0x100000);
    const int32_t limit = GetCrestHeightLimit(tall);
    // No ground is passed in these four calls: the lip stands at 480 units, far under a lake at
    // 5000, and would count as a low lip. Under the limit of 4096 the fall has an error and
    // therefore no warnings; under the tall limit of 16384 it has no error and the warning shows.
    EXPECT_EQ(list.Validate(0, lakes, {}, nullptr, 4096), uint32_t(kWaterfallErrorHeight));
    EXPECT_EQ(list.CheckWarnings(0, lakes, nullptr, t.Sampler(), nullptr, {}, 4096), 0u);
    EXPECT_EQ(list.Validate(0, lakes, {}, nullptr, limit), 0u);
    EXPECT_EQ(list.CheckWarnings(0, lakes, nullptr, t.Sampler(), nullptr, {}, limit),
              uint32_t(kWaterfallWarnFlatNotch));
}

// A spring has no lake and so no lip to compare. Indexes outside the list, here 1 and -1 with a
// single entry, return 0 as well.
TEST(WaterfallChecksTest, NoWarningsForSpringsOrUnknownFalls)
{
    LipTrack t;
    const CLakeSet lakes = MakeLakes({400}, Block);
    CWaterfallList list;
    list.Add(Fall(0, {{500, 100}, {500, 200}}));
    WaterfallWarningDetails details;
    // Preset so that the expectation of 0 below proves the details are cleared for a spring too.
    details.slope = 7;
    EXPECT_EQ(list.CheckWarnings(0, lakes, &t.ground, t.Sampler(), &details, {}, 4096), 0u);
    EXPECT_EQ(details.slope, 0.0);
    EXPECT_EQ(list.CheckWarnings(1, lakes, &t.ground, t.Sampler(), &details, {}, 4096), 0u);
    EXPECT_EQ(list.CheckWarnings(-1, lakes, &t.ground, t.Sampler(), &details, {}, 4096), 0u);
}

} // namespace
