// Race rules taken back into a track: only while the file still describes the
// track's checkpoint objects box for box.

#include "pod/Checkpoints.h"
#include "pod/RaceRules.h"
#include "track/TrackPOD.h"

#include <gtest/gtest.h>

namespace {

// The reference is taken before the move because object gives up ownership there. Callers go on
// setting split or lane through it, and it holds for as long as the track keeps the object in that
// slot. Each box gets z 900, so x, slot and number are what tell boxes apart.
TrackObject& AddCheckpoint(CTrackPOD& track, long slot, int number, int32_t x)
{
    auto object = std::make_unique<TrackObject>();
    object->type = kObjectCheckpoint;
    object->x = x;
    object->z = 900;
    object->checkpointNumber = number;
    TrackObject& kept = *object;
    track.objects.Set(slot, std::move(object));
    return kept;
}

void MakeDragTrack(CTrackPOD& track, int count = 4)
{
    // Slots are three apart, so box order and slot number differ: the third box sits in slot 6 and
    // has number 2.
    track.raceType = kRaceDrag;
    for (int i = 0; i < count; ++i)
        AddCheckpoint(track, i * 3, i, 600 + 100 * i);
}

std::vector<uint8_t> BuildFor(const CTrackPOD& track, int mode, std::vector<RaceRulesLeadIn> leadIns = {})
{
    // 801 is one more than the 800 boxes the reader accepts. CollectCheckpoints returns the box
    // count, so the resize drops the unused tail; four boxes leave four entries.
    std::vector<CheckpointEntry> entries(801);
    entries.resize(static_cast<std::size_t>(track.CollectCheckpoints(entries)));
    std::string error;
    std::optional<std::vector<uint8_t>> file = BuildRaceRulesFile(mode, mode == kRaceRulesDrag ? 1 : 0, entries, {}, {}, leadIns, error);
    EXPECT_TRUE(file) << error;
    // A failed build is reported but still returns an empty vector, so the calling test runs on
    // unless it asserts on the result itself.
    return file.value_or(std::vector<uint8_t>());
}

TEST(RaceRulesApply, CollectCheckpointsListsTheBoxesInSlotOrderAndCountsThemAll)
{
    CTrackPOD track;
    MakeDragTrack(track);
    std::vector<CheckpointEntry> two(2);
    // The buffer holds two entries while the track has four boxes: the return value is the total,
    // not the number of entries filled.
    EXPECT_EQ(track.CollectCheckpoints(two), 4);
    EXPECT_EQ(two[1].number, 1);
    EXPECT_EQ(two[1].x, "350.000000") << "700 half-feet";
    EXPECT_EQ(two[1].z, "450.000000");
    EXPECT_EQ(two[1].heading, "0.000000");
}

TEST(RaceRulesApply, AFileWrittenForTheTrackIsAppliedWithoutANotice)
{
    CTrackPOD source;
    MakeDragTrack(source);
    const std::vector<uint8_t> file = BuildFor(source, kRaceRulesDrag);

    CTrackPOD track;
    MakeDragTrack(track);
    // The numbers are wrong in all four slots and the file is still accepted, so the number takes
    // no part in matching boxes.
    for (long slot : {0L, 3L, 6L, 9L})
        track.objects.Get(slot)->checkpointNumber = 7; // the file's numbers come back
    ASSERT_TRUE(track.ApplyRaceRules(&file, "WORLD\\HILLS.CPX"));
    EXPECT_EQ(track.GetRaceRulesNotice(), nullptr);
    EXPECT_EQ(track.raceRulesMode, kRaceRulesDrag);
    EXPECT_EQ(track.raceRulesFlag, 1);
    EXPECT_EQ(track.objects.Get(9)->checkpointNumber, 3);
}

TEST(RaceRulesApply, MovedOrTurnedBoxesAreToleratedOnlyWithinASixteenthOfAFoot)
{
    struct Case
    {
        const char* label;
        int16_t xFraction; // 1/256 of a half-foot
        float turn;        // radians
        bool applied;
    };
    // 26/256 of a half-foot is about 0.051 ft, below a sixteenth (0.0625 ft); 52/256 is about
    // 0.102 ft, above it. Headings count 65,536 units to a turn, so 0.005 rad is about 52 units
    // and 0.01 rad about 104.
    const Case cases[] = {
        {"0.05 ft", 26, 0.0f, true},
        {"0.1 ft", 52, 0.0f, false},
        {"0.005 rad", 0, 0.005f, true},
        {"0.01 rad", 0, 0.01f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CTrackPOD source;
        MakeDragTrack(source);
        const std::vector<uint8_t> file = BuildFor(source, kRaceRulesDrag);
        CTrackPOD track;
        MakeDragTrack(track);
        // Slot 6 holds the third box. The notice counts boxes from 1, not slots, and so names box
        // 3.
        track.objects.Get(6)->xFraction = c.xFraction;
        track.objects.Get(6)->psi = c.turn;
        EXPECT_EQ(track.ApplyRaceRules(&file, "WORLD\\HILLS.CPX"), c.applied);
        if (!c.applied) {
            EXPECT_NE(track.GetRaceRulesNotice(), nullptr);
            EXPECT_STREQ(track.GetRaceRulesNotice(),
                         "Race rules (WORLD\\HILLS.CPX) not applied: checkpoint box 3 is not where the file says "
                         "it was (the track was changed after the rules were written).");
            EXPECT_EQ(track.raceRulesMode, kRaceRulesNone);
        }
    }
    // Headings meet across the turn: 65,530 and 10 differ by 16.
    CTrackPOD source;
    MakeDragTrack(source);
    // Minus 6 units is the same heading as 65,530. Plain subtraction from 10 would give 65,520 and
    // a refusal, so the difference has to be taken around the turn.
    source.objects.Get(0)->psi = static_cast<float>(-6.0 * 6.283185307179586 / 65536.0);
    const std::vector<uint8_t> file = BuildFor(source, kRaceRulesDrag);
    CTrackPOD track;
    MakeDragTrack(track);
    track.objects.Get(0)->psi = static_cast<float>(10.0 * 6.283185307179586 / 65536.0);
    EXPECT_TRUE(track.ApplyRaceRules(&file, "WORLD\\HILLS.CPX"));
}

TEST(RaceRulesApply, RefusalsNameTheirReasonAndApplyNothing)
{
    CTrackPOD five;
    MakeDragTrack(five, 5);
    const std::vector<uint8_t> fiveBoxes = BuildFor(five, kRaceRulesDrag);
    {
        CTrackPOD track;
        MakeDragTrack(track, 6);
        EXPECT_FALSE(track.ApplyRaceRules(&fiveBoxes, "WORLD\\SIX.CPX"));
        EXPECT_STREQ(track.GetRaceRulesNotice(), "Race rules (WORLD\\SIX.CPX) not applied: the track has 6 "
                                                 "checkpoint boxes and the file describes 5.");
    }
    {
        // Circuit rules on a drag track.
        CTrackPOD source;
        MakeDragTrack(source);
        // Both tracks hold the same boxes, so the race type is what the refusal turns on.
        source.raceType = kRaceCircuit;
        const std::vector<uint8_t> file = BuildFor(source, kRaceRulesRace);
        CTrackPOD track;
        MakeDragTrack(track);
        EXPECT_FALSE(track.ApplyRaceRules(&file, {}));
        EXPECT_STREQ(track.GetRaceRulesNotice(), "Race rules (WORLD\\.CPX) not applied: split checkpoints need "
                                                 "a Circuit or Rally track type.");
    }
    {
        // A file that could not be read, and one that is not a race rules file.
        CTrackPOD track;
        MakeDragTrack(track);
        EXPECT_FALSE(track.ApplyRaceRules(nullptr, "WORLD\\X.CPX"));
        ASSERT_NE(track.GetRaceRulesNotice(), nullptr);
        // Only the start of the notice is compared, which leaves the wording of the reason after
        // the colon open.
        EXPECT_EQ(std::string(track.GetRaceRulesNotice()).rfind("Race rules (WORLD\\X.CPX) not applied: ", 0), 0u);
        const std::vector<uint8_t> junk(40, 0x55);
        EXPECT_FALSE(track.ApplyRaceRules(&junk, "WORLD\\X.CPX"));
        EXPECT_EQ(track.walls.GetCount(), 0);
    }
}

TEST(RaceRulesApply, LeadInsOfAParallelRaceComeBackWithTheRules)
{
    CTrackPOD source;
    source.raceType = kRaceDrag;
    AddCheckpoint(source, 0, 0, 600).checkpointSplit = kSplitPerLane;
    source.objects.Get(0)->lane = 1;
    AddCheckpoint(source, 1, 0, 700).checkpointSplit = kSplitPerLane;
    source.objects.Get(1)->lane = 2;
    AddCheckpoint(source, 2, 1, 800);
    const std::vector<uint8_t> file = BuildFor(source, kRaceRulesParallel, {{3, 1, 1}});
    ASSERT_FALSE(file.empty());

    CTrackPOD track;
    track.raceType = kRaceDrag;
    // Each box starts with number 5 and no split or lane set, so the values checked below can only
    // have come from the file. The positions are what agree beforehand.
    AddCheckpoint(track, 0, 5, 600);
    AddCheckpoint(track, 1, 5, 700);
    AddCheckpoint(track, 2, 5, 800);
    ASSERT_TRUE(track.ApplyRaceRules(&file, "WORLD\\P.CPX")) << track.GetRaceRulesNotice();
    EXPECT_EQ(track.raceRulesMode, kRaceRulesParallel);
    EXPECT_EQ(track.objects.Get(1)->checkpointSplit, kSplitPerLane);
    EXPECT_EQ(track.objects.Get(1)->lane, 2);
    EXPECT_EQ(track.objects.Get(2)->checkpointNumber, 1);
    EXPECT_EQ(track.GetLeadInLane(3), 1);
}

} // namespace
