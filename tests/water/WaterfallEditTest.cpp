// The Waterfall dialog's decisions: typed fields to stored values, the names
// a fall can take, and the texts of its status lines and problem list.

#include "water/WaterfallEdit.h"

#include "WaterfallTestSupport.h"
#include "platform/NumberText.h"
#include "track/TrackObject.h"
#include "track/TrackPOD.h"
#include "water/WaterfallDrawList.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The Live function answers while the user types and gives no value for text that is unfinished or
// out of range. The Commit function runs on the finished field and clamps instead, giving no value
// only where there is no number to read. Both turn feet into half feet, and the limit passed in is
// in half feet too, so 4096 means 2048 ft.
TEST(WaterfallEdit, CrestHeightLiveAndCommitted)
{
    // 12.3 ft is 24.6 half feet, which rounds to 25.
    EXPECT_EQ(LiveCrestHeight("12.3", 4096), 25) << "12.5 ft";
    EXPECT_EQ(LiveCrestHeight("abc", 4096), std::nullopt);
    EXPECT_EQ(LiveCrestHeight("12x", 4096), std::nullopt) << "the whole text must parse";
    EXPECT_EQ(LiveCrestHeight("0", 4096), std::nullopt);
    // 2048.5 ft would be 4097 half feet, one over the limit.
    EXPECT_EQ(LiveCrestHeight("2048.5", 4096), std::nullopt) << "above the limit";
    // The lowest crest is 1, half a foot, because a committed height may not be zero or negative.
    EXPECT_EQ(CommitCrestHeight("0", 4096), 1);
    EXPECT_EQ(CommitCrestHeight("-4", 4096), 1);
    EXPECT_EQ(CommitCrestHeight("5000", 4096), 4096);
    // 3000 ft is 6000 half feet. It passes unclamped here because the limit comes from the caller
    // and is not a constant of the function.
    EXPECT_EQ(CommitCrestHeight("3000", 8000), 6000) << "a version-6 limit";
    EXPECT_EQ(CommitCrestHeight("", 4096), std::nullopt);
}

// Speeds are stored in sixteenths of a foot per second, so the range of 1 to 100 ft/s is 16 to
// 1600. Typing 6.03 gives 96.48 and is stored as 96.
TEST(WaterfallEdit, FlowSpeedIsClampedTo1To100FeetPerSecond)
{
    EXPECT_EQ(CommitFlowSpeed("0.5"), 16);
    EXPECT_EQ(CommitFlowSpeed("150"), 1600);
    EXPECT_EQ(CommitFlowSpeed("6.03"), 96);
    EXPECT_EQ(CommitFlowSpeed(""), std::nullopt);
    // 0.5 would be 8, below 16. The live version does not clamp, because the user may still be
    // typing.
    EXPECT_EQ(LiveFlowSpeed("0.5"), std::nullopt);
    EXPECT_EQ(LiveFlowSpeed("150"), std::nullopt);
    EXPECT_EQ(LiveFlowSpeed("12"), 192);
    // Stepping works on whole feet per second: 100 / 16 = 6.25 becomes 6, one more is 7, and 7 *
    // 16 = 112. At either end of the range a step leaves the value where it is.
    EXPECT_EQ(StepFlowSpeed(100, 1), 112) << "6.25 ft/s rounds to 6, then 7";
    EXPECT_EQ(StepFlowSpeed(16, -1), 16);
    EXPECT_EQ(StepFlowSpeed(1600, 1), 1600);
}

// The range belongs to the field, so it is passed in. The same text "0" is fine in a field from 0
// but is raised to 1 in a field from 1. Outside the range the live answer is empty while the
// committed one is the nearest end.
TEST(WaterfallEdit, PercentFieldsClampWhenCommitted)
{
    struct Case
    {
        const char* text;
        int lo, hi;
        std::optional<int> live, committed;
    } cases[] = {
        {"85", 0, 100, 85, 85},
        {"120", 0, 100, std::nullopt, 100},
        {"-5", 0, 200, std::nullopt, 0},
        {"0", 1, 250, std::nullopt, 1},
        {"300", 1, 250, std::nullopt, 250},
        {"", 0, 100, std::nullopt, std::nullopt},
        {"x", 0, 100, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LivePercent(c.text, c.lo, c.hi), c.live) << c.text;
        EXPECT_EQ(CommitPercent(c.text, c.lo, c.hi), c.committed) << c.text;
    }
}

// A stored 0 stands for the default of 25. Typing 25 is therefore stored as 0, an empty field
// means the default while typing, and a stored 0 is shown as 25.
TEST(WaterfallEdit, RoughFromStoresTheDefaultAsZero)
{
    EXPECT_EQ(LiveRoughFrom("250"), 250);
    EXPECT_EQ(LiveRoughFrom("25"), 0);
    EXPECT_EQ(LiveRoughFrom(""), 0);
    EXPECT_EQ(LiveRoughFrom("251"), std::nullopt);
    EXPECT_EQ(LiveRoughFrom("-1"), std::nullopt);
    // Too low a number is clamped to 1 and not to 0, since 0 would be read back as the default 25.
    EXPECT_EQ(CommitRoughFrom("-1"), 1);
    EXPECT_EQ(CommitRoughFrom("400"), 250);
    EXPECT_EQ(CommitRoughFrom("25"), 0);
    EXPECT_EQ(ShownRoughFrom(0), 25);
    EXPECT_EQ(ShownRoughFrom(40), 40);
    // Steps start from the shown value: 0 is shown as 25, so one up is 26. One down from 26 is 25
    // again, which goes back to the stored 0.
    EXPECT_EQ(StepRoughFrom(0, 1), 26);
    EXPECT_EQ(StepRoughFrom(26, -1), 0);
    EXPECT_EQ(StepRoughFrom(250, 1), 250);
}

// Two limits apply: the 15 characters of the file's field, and the pod's own limit passed as the
// second argument. Sixteen characters break the first even where the pod would take 21, fifteen
// break the second when the pod takes 14, and fifteen with a limit of 21 pass.
TEST(WaterfallEdit, SoundNamesOfSixteenCharactersAreRefused)
{
    const auto field = WaterfallSoundRefusal("ABCDEFGHIJKLMNOP", 21);
    ASSERT_TRUE(field.has_value());
    EXPECT_EQ(*field,
              "The waterfall's sound name holds 15 characters (the .WFL file's field), and this one is "
              "longer.\nRename the WAV file to 15 characters or fewer and pick it again.");
    const auto pod = WaterfallSoundRefusal("ABCDEFGHIJKLMNO", 14);
    ASSERT_TRUE(pod.has_value());
    EXPECT_EQ(
        *pod,
        "This sound name is too long for the pod (at most 14 characters).\nRename the WAV file and pick "
        "it again.");
    EXPECT_EQ(WaterfallSoundRefusal("ABCDEFGHIJKLMNO", 21), std::nullopt);
}

TEST(WaterfallEdit, TexturesAreTakenByTheirStem)
{
    CTrackPOD track;
    // ASSERT_TRUE returns from the function it stands in, so inside this lambda a failure ends
    // only the lambda, which must return void for it to compile.
    auto add = [&](int slot, const char* name) {
        auto entry = std::make_unique<TextureEntry>();
        entry->Set(name, 64, 64, nullptr);
        ASSERT_TRUE(track.terrainTextures.Set(slot, std::move(entry)));
    };
    add(0, "ART\\HD\\water.png");
    add(1, "ART\\ABCDEFGHIJKLMNOP.RAW");
    add(2, "ART\\ABCDEFGHIJKLMNO.RAW");
    add(3, "ART\\.RAW");
    // The stem is the name without folders and extension, in capitals: "ART\HD\water.png" gives
    // WATER. The length limit applies to the stem alone, so ABCDEFGHIJKLMNO passes with its 15
    // letters although the whole name is longer.
    EXPECT_EQ(WaterfallTextureFromTrack(track, 0).stem, "WATER");
    EXPECT_EQ(WaterfallTextureFromTrack(track, 0).refusal, "");
    EXPECT_EQ(WaterfallTextureFromTrack(track, 1).refusal,
              "The waterfall's texture name holds 15 characters (the .WFL file's field), and "
              "\"ABCDEFGHIJKLMNOP\" is "
              "longer.\nRename the texture (in the Textures window) or pick another.");
    EXPECT_EQ(WaterfallTextureFromTrack(track, 2).stem, "ABCDEFGHIJKLMNO");
    EXPECT_EQ(WaterfallTextureFromTrack(track, 3).refusal, "That texture has no name.");
    // Slot 4 was left empty above, and -1 can be no slot. Such an index has to end in a refusal
    // text and not in a look at a missing entry.
    for (int index : {4, 1024, -1})
        EXPECT_EQ(WaterfallTextureFromTrack(track, index).refusal, "That texture is not in this track.")
            << index;
}

TEST(WaterfallEdit, StatusTexts)
{
    EXPECT_EQ(platform::FormatGroupedNumber(262144), "262 144");
    EXPECT_EQ(platform::FormatGroupedNumber(-1234567), "-1 234 567");
    EXPECT_EQ(platform::FormatGroupedNumber(999), "999");
    EXPECT_EQ(WaterfallVerticesText(false, 12345, 40000),
              "Vertices: 12 345 of 32 768 (track 40 000 of 262 144)");
    // With errors the fall's own vertices are still shown, but marked as left out of the track's
    // total.
    EXPECT_EQ(WaterfallVerticesText(true, 500, 0),
              "Vertices: 500 (not counted: the fall has errors) (track 0 of 262 144)");
    EXPECT_EQ(WaterfallLoopingText(1, 1), "Looping sounds: 2 of 30 (1 object + 1 waterfall)");
    EXPECT_EQ(WaterfallLoopingText(0, 3), "Looping sounds: 3 of 30 (0 objects + 3 waterfalls)");
    // The height is held in half feet, so 25 is 12.5 ft. The flag chooses two fixed decimals;
    // without it needless decimals are dropped and 200 reads "100".
    EXPECT_EQ(FormatWaterfallHeight(false, 25), "12.5");
    EXPECT_EQ(FormatWaterfallHeight(false, 200), "100");
    EXPECT_EQ(FormatWaterfallHeight(true, 25), "12.50");
    // The width is the sum of the segments: (0,0) to (3,4) is 5 ft and on to (3,10) is 6 ft,
    // together 11.
    EXPECT_EQ(WaterfallCrestText(Fall(0, {{0, 0}, {3, 4}, {3, 10}}), 256), "Crest: 3 points, 11 ft wide");
    // 10.25 is exact in binary and so a true tie. It has to round up to 10.3, where formatting
    // that rounds ties to even would give 10.2.
    EXPECT_EQ(WaterfallCrestText(Fall(0, {{0, 0}, {10.25, 0}}), 256), "Crest: 2 points, 10.3 ft wide");
}

TEST(WaterfallEdit, LoopingSoundsCountFallsWithASoundAndNoErrors)
{
    CWaterfallList list;
    WaterfallEntry a = Fall(0, {{0, 0}, {10, 0}});
    SetWaterfallName(a.sound, "ROAR");
    WaterfallEntry noFlag = a;
    noFlag.flags = kWaterfallSplash;
    WaterfallEntry noName = Fall(0, {{0, 0}, {10, 0}});
    list.Add(a);
    list.Add(noFlag);
    list.Add(noName);
    list.Add(a);
    // One word per fall in list order. Only the first fall counts: the second lacks the sound
    // flag, the third has no sound name, and the fourth, a copy of the first, has an error.
    const uint32_t bits[] = {0, 0, 0, kWaterfallErrorFlow};
    EXPECT_EQ(CountWaterfallLoopingSounds(list, bits), 1);
}

TEST(WaterfallEdit, ProblemLinesListErrorsAndTheLoopingSoundWarning)
{
    CTrackPOD track;
    std::fill_n(track.terrain.GetHeights8(), 256 * 256, uint8_t(0));
    WaterfallEntry e = Fall(0, {{100, 100}, {90, 100}});
    e.crestHeight = 60;
    track.waterfalls.Add(e);
    CWaterfallSolutionCache cache;
    // The problem lines are drawn from the cache, so it has to be updated after each change to the
    // track before they are asked for.
    cache.Update(track);
    std::vector<std::string> lines = WaterfallProblemLines(track, 0, cache, 30);
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(),
                             [](const std::string& l) { return l.starts_with("Error"); }));

    // The last argument is the number of looping sounds in the track; 31 is the first count above
    // the engine's 30.
    lines = WaterfallProblemLines(track, 0, cache, 31);
    EXPECT_NE(
        std::find(lines.begin(), lines.end(),
                  "Warning: 31 looping sounds of 30: some falls will be silent (the engine keeps the ones "
                  "nearest the start)"),
        lines.end());

    // 8 sixteenths are 0.5 ft/s, under the lowest speed of 1.
    track.waterfalls.GetEntry(0)->flowSpeed = 8;
    cache.Update(track);
    lines = WaterfallProblemLines(track, 0, cache, 0);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Error: The flow speed is outside 1..100 ft/s"),
              lines.end());

    track.waterfalls.Clear();
    cache.Update(track);
    // Index 0 no longer names a fall after Clear, and the answer is the single line "None".
    EXPECT_EQ(WaterfallProblemLines(track, 0, cache, 0), std::vector<std::string>{"None"});
}

TEST(WaterfallEdit, ProblemLinesNameTheMistsTheGameDrops)
{
    CTrackPOD track;
    std::fill_n(track.terrain.GetHeights8(), 256 * 256, uint8_t(0));
    WaterfallEntry e = Fall(0, {{100, 100}, {80, 100}});
    e.crestHeight = 200;
    track.waterfalls.Add(e);
    // Every fog slot taken by fog objects.
    for (int i = 0; i < 64; ++i) {
        // The track takes ownership of the fog object, so the loop makes a new one for each of the
        // 64 slots.
        auto fog = std::make_unique<TrackObject>();
        fog->type = kObjectFog;
        ASSERT_TRUE(track.objects.Set(i, std::move(fog)));
    }
    CWaterfallSolutionCache cache;
    cache.Update(track);
    const std::vector<std::string> lines = WaterfallProblemLines(track, 0, cache, 0);
    // The line is searched for by a phrase, and only its start and the first dropped mist are
    // compared, because the number of mists in between depends on how the solver splits the fall.
    const auto it = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("fog slots") != std::string::npos;
    });
    // This has to be an ASSERT, since the checks after it dereference the iterator.
    ASSERT_NE(it, lines.end());
    EXPECT_TRUE(it->starts_with("Warning: 64 fog volumes + ")) << *it;
    EXPECT_NE(it->find("but the engine has 64 fog slots: the game drops the mist of Waterfall 1 stream 1"),
              std::string::npos)
        << *it;
}

} // namespace
