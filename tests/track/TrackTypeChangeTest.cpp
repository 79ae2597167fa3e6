/*
 * Pins the sentences shown when a track changes type or its world grows, and the search for lake
 * errors that were not there before. The text tests bring a CTrackPOD to a type with SetWorldSize,
 * add objects and water, then compare the notes, questions and refusals word for word, so a change
 * of wording must be repeated here. The lake test needs no track: it records the flags of a
 * CLakeSet first, changes them, then compares against the record.
 */
#include "track/TrackTypeChange.h"

#include "track/TrackObject.h"
#include "track/TrackPOD.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

const std::string kV6 =
    "Version 6 tracks need Community Patch 4. Retail and Community Patch 3 won't list this track.";

// y counts steps of 2 ft, so 300 stands for 600 ft. The objects share one x and z; tests vary the
// slot and the height alone. The track owns the object after the move.
void PlaceObject(CTrackPOD& track, int slot, int32_t y)
{
    auto object = std::make_unique<TrackObject>();
    object->x = 100 * 64;
    object->z = 100 * 64;
    object->y = y;
    track.objects.Set(slot, std::move(object));
}

TEST(TrackTypeChangeTest, DialogNoteNamesTheWorldAndTheGames)
{
    EXPECT_EQ(TrackTypeNote(256, kTrackClassic),
              "Works with retail, Community Patch 3 and Community Patch 4.");
    EXPECT_EQ(TrackTypeNote(256, kTrackTallV6), kV6);
    // The size sentence comes first and ends in the line break that separates it from the
    // compatibility sentence.
    EXPECT_EQ(TrackTypeNote(512, kTrackStandardV6),
              "Classic tracks are 256 x 256; this track is 512.\n" + kV6);
}

TEST(TrackTypeChangeTest, QuestionsAndRefusals)
{
    CTrackPOD track;
    ASSERT_EQ(GetTrackType(track), kTrackClassic);
    // Asking for the type the track already has gives an empty question.
    EXPECT_TRUE(BuildTrackTypeQuestion(track, kTrackClassic).question.empty());
    // From Classic only the compatibility sentence.
    const TrackTypeQuestion toV6 = BuildTrackTypeQuestion(track, kTrackStandardV6);
    EXPECT_TRUE(toV6.refusal.empty());
    EXPECT_EQ(toV6.question, kV6);

    ASSERT_TRUE(track.SetWorldSize(true, 256, false));
    ASSERT_EQ(GetTrackType(track), kTrackStandardV6);
    EXPECT_TRUE(BuildTrackTypeQuestion(track, kTrackClassic).question.empty());
    // 5000 distinct slots exceed the limit of 4,096, while y = 10 (20 ft) keeps height out of the
    // matter.
    for (int i = 0; i < 5000; ++i)
        PlaceObject(track, i, 10);
    const TrackTypeQuestion refused = BuildTrackTypeQuestion(track, kTrackClassic);
    EXPECT_EQ(refused.refusal,
              "This track has 5000 objects; a classic track holds at most 4,096. Delete objects "
              "first, then change the track type.");
}

TEST(TrackTypeChangeTest, TallToStandardCountsWhatFloatsAndIsLowered)
{
    CTrackPOD track;
    ASSERT_TRUE(track.SetWorldSize(true, 256, true));
    ASSERT_EQ(GetTrackType(track), kTrackTallV6);
    PlaceObject(track, 0, 300); // 600 ft
    PlaceObject(track, 1, 100);
    EXPECT_EQ(BuildTrackTypeQuestion(track, kTrackStandardV6).question,
              "1 object sits above 511.99 ft and will float above the terrain.");
    // 257 steps are 514 ft, just over both thresholds used below, and the second object turns "1
    // object sits" into "2 objects sit".
    PlaceObject(track, 2, 256 + 1);
    track.SetWaterLevel(2000);
    EXPECT_EQ(BuildTrackTypeQuestion(track, kTrackStandardV6).question,
              "2 objects sit above 511.99 ft and will float above the terrain.\n"
              "The water level will be lowered to 511.50 ft.");
    // Tall to Classic: the classic threshold.
    EXPECT_EQ(BuildTrackTypeQuestion(track, kTrackClassic).question,
              "2 objects sit above 510 ft and will float above the terrain.\n"
              "The water level will be lowered to 510.00 ft.");
}

TEST(TrackTypeChangeTest, EnlargeWorldTexts)
{
    CTrackPOD track;
    const std::string question = BuildEnlargeWorldQuestion(track);
    // rfind from position 0 can match only at the very start, so this is a test for a prefix.
    EXPECT_EQ(question.rfind("Enlarge this track's world to 512 x 512 (16,384 ft)?\n\n", 0), 0u);
    EXPECT_NE(question.find("The track becomes a version 6 track (Standard V6)."), std::string::npos);
    EXPECT_NE(question.find("\n\nAlong the old world's east and south edges"), std::string::npos);

    EXPECT_EQ(FormatNumberList(std::vector<int>{1, 5, 12}), "#1, #5, #12");
    EnlargeWorldReport report;
    EXPECT_EQ(BuildEnlargeWorldReport(report), "");
    report.lakes = {2};
    EXPECT_EQ(
        BuildEnlargeWorldReport(report),
        "The world is now 512 x 512.\n\nThese lakes hold their water differently now: #2.\n\nThey were next "
        "to the old world's edge, which now meets the new flat ground. Nothing was moved; fix them by hand.");
    // Without the lakes the message follows three line breaks, not the two that precede the lake
    // paragraph.
    report.lakes.clear();
    report.message = "Note.";
    EXPECT_EQ(BuildEnlargeWorldReport(report), "The world is now 512 x 512.\n\n\nNote.");
}

TEST(TrackTypeChangeTest, NewLakeErrorsAreFoundBitByBit)
{
    CLakeSet lakes;
    LakeEntry lake;
    lake.seedCount = 1;
    lakes.AddLake(lake);
    lakes.AddLake(lake);
    lakes.GetLake(0)->errorFlags = kLakeSpills;
    const LakeErrorRecord before = RecordLakeErrors(lakes);
    EXPECT_EQ(before[0], kLakeSpills);
    EXPECT_EQ(before[2], 0);
    // An error already in the record is not new, so lake 0 does not count although its flag is
    // still set.
    EXPECT_EQ(FirstLakeWithNewError(before, lakes), -1);
    lakes.GetLake(1)->errorFlags = kLakeGroundAtWater;
    EXPECT_EQ(FirstLakeWithNewError(before, lakes), 1);
    lakes.GetLake(0)->errorFlags = kLakeSpills | kLakeSeedAboveWater;
    // Lake 0 keeps its old bit and gains another. Lake 1 still has its new error too, and the
    // lower index is returned.
    EXPECT_EQ(FirstLakeWithNewError(before, lakes), 0);
}

} // namespace
