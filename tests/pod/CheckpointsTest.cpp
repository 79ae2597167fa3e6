/*
 * Pins the checkpoint rules with tables of inputs and exact results: turning position and heading
 * texts into integer units, ranking checkpoint numbers, validating a set for a race mode, sorting
 * boxes and building labels. A checkpoint is one or more boxes sharing a number, and those copies
 * must agree on how they split the traffic, which is what most of the validation cases vary. The
 * fast ranking is also compared with a slower one on the same data. The messages are compared word
 * for word, so changing a text means changing its case here.
 */
#include "pod/Checkpoints.h"

#include <climits>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Position and heading are the same for each box made here, so two boxes differ only in number,
// split and lane.
CheckpointEntry Box(int32_t number, int32_t split = kSplitNone, int32_t lane = 0)
{
    return MakeCheckpointEntry(number, split, lane, 1.0, 2.0, 3.0, 0.0);
}

std::vector<CheckpointEntry> Boxes(std::initializer_list<int32_t> numbers)
{
    std::vector<CheckpointEntry> entries;
    for (int32_t number : numbers)
        entries.push_back(Box(number));
    return entries;
}

TEST(CheckpointUnitsTest, RoundHalfAwayRoundsHalvesOutwards)
{
    // 2.5 becoming 3 tells this rounding from round-half-to-even, which would give 2; -2.5
    // becoming -3 tells it from adding a half and taking the floor, which would give -2.
    const struct
    {
        double in;
        double out;
    } cases[] = {{0.5, 1}, {-0.5, -1}, {1.49, 1}, {-1.49, -1}, {2.5, 3}, {-2.5, -3}, {0.0, 0}, {-0.2, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(RoundHalfAway(c.in), c.out) << c.in;
}

TEST(CheckpointUnitsTest, PositionTextsBecomeSixteenthsOfSixteenthsOfFeet)
{
    // One unit is 1/256, so 100.5 * 256 = 25728 and 12.25 * 256 = 3136. The smallest cases sit on
    // either side of the rounding edge: 0.001953125 * 256 is exactly 0.5 and gives 1, while
    // 0.001953 * 256 = 0.499968 gives 0. Leading blanks and trailing text are ignored, and a text
    // with no number, or "nan", counts as 0.
    const struct
    {
        const char* text;
        int32_t units;
    } cases[] = {
        {"0.0039", 1},                             // 0.9984 units
        {"-0.0039", -1},       {"0.001953125", 1}, // exactly half a unit: away from zero
        {"-0.001953125", -1},  {"0.001953", 0},    // just under half
        {"100.500000", 25728}, {" 12.25 trailing", 3136}, {"", 0}, {"abc", 0}, {"nan", 0},
        {"1e30", INT32_MAX}, // held at the ends, not an undefined cast
        {"-1e30", INT32_MIN},  {"inf", INT32_MAX},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParsePositionUnits(c.text), c.units) << c.text;
}

TEST(CheckpointUnitsTest, HeadingTextsWrapIntoOneTurn)
{
    // Texts are radians and a full turn is 65,536 units. Rounding comes before wrapping: -0.5
    // gives about -5215.2, then -5215, and adding 65,536 makes 60321. In the same way -0.0001
    // rounds to -1 and wraps to 65535, but -0.00001 rounds to 0 and stays there. Infinity gives 0
    // here, whereas a position is held at its limit.
    const struct
    {
        const char* text;
        uint16_t units;
    } cases[] = {
        {"-0.5", 60321}, // -5,215 before wrapping
        {"0.000000", 0},
        {"1.570796", 16384},
        {"3.141593", 32768},
        {"6.283185", 0}, // rounds to 65,536: a whole turn
        {"-6.283185307179586", 0},
        {"-0.0001", 65535},
        {"-0.00001", 0},
        {"12.566371", 0}, // two turns
        {"inf", 0},
        {"nan", 0},
        {"heading", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseAngleUnits(c.text), c.units) << c.text;
    EXPECT_LT(ParseAngleUnits("1e300"), 65536); // huge but finite: still inside a turn
}

TEST(CheckpointUnitsTest, TextsAreSixDecimalsInThirtyTwoCharacters)
{
    EXPECT_EQ(FormatCheckpointText(100.5), "100.500000");
    EXPECT_EQ(FormatCheckpointText(-0.5), "-0.500000");
    // 1e40 with six decimals would take 48 characters; the text is cut to 31, leaving one of the
    // 32 for the terminating zero.
    EXPECT_EQ(FormatCheckpointText(1e40).size(), 31u);
    const CheckpointEntry entry = MakeCheckpointEntry(4, kSplitPerLane, 2, 1.25, -2.0, 3.0, -0.5);
    EXPECT_EQ(entry.number, 4);
    EXPECT_EQ(entry.split, kSplitPerLane);
    EXPECT_EQ(entry.lane, 2);
    EXPECT_EQ(entry.x, "1.250000");
    EXPECT_EQ(entry.y, "-2.000000");
    EXPECT_EQ(entry.z, "3.000000");
    EXPECT_EQ(entry.heading, "-0.500000");
}

TEST(CheckpointRankTest, RanksAreThePlacesAmongDistinctNumbers)
{
    // A rank is the number of distinct smaller values: 7, 3, 7, 12 has 3, 7, 12 as its distinct
    // numbers, so the ranks are 1, 0, 1, 2. The case with both INT32 limits needs true
    // comparisons, as a difference of the two would overflow.
    const struct
    {
        std::vector<CheckpointEntry> entries;
        std::vector<int> ranks;
        int distinct;
    } cases[] = {
        {Boxes({7, 3, 7, 12}), {1, 0, 1, 2}, 3},
        {Boxes({5}), {0}, 1},
        {Boxes({}), {}, 0},
        {Boxes({-4, 0, -4, INT32_MIN, INT32_MAX}), {1, 2, 1, 0, 3}, 4},
        {Boxes({9, 9, 9}), {0, 0, 0}, 1},
    };
    for (const auto& c : cases) {
        std::vector<int> ranks;
        EXPECT_EQ(RankCheckpointNumbers(c.entries, ranks), c.distinct);
        EXPECT_EQ(ranks, c.ranks);
        // The slow version needs a vector already as long as the entries, while the fast one is
        // handed an empty vector and sizes it itself.
        std::vector<int> slowRanks(c.entries.size(), -1);
        EXPECT_EQ(RankCheckpointNumbersSlow(c.entries, slowRanks), c.distinct);
        EXPECT_EQ(slowRanks, c.ranks);
    }
}

TEST(CheckpointRankTest, MoreBoxesThanTheStackHoldsRankTheSame)
{
    std::vector<CheckpointEntry> entries;
    // 251 is prime, so multiples of 37 pass through all 251 remainders before repeating. The 1000
    // boxes thus hold 251 distinct numbers, from -100 to 150, in scrambled order and with
    // negatives among them.
    for (int i = 0; i < 1000; ++i)
        entries.push_back(Box((i * 37) % 251 - 100));
    std::vector<int> ranks;
    std::vector<int> slowRanks(entries.size());
    const int distinct = RankCheckpointNumbers(entries, ranks);
    EXPECT_EQ(distinct, 251);
    EXPECT_EQ(RankCheckpointNumbersSlow(entries, slowRanks), distinct);
    EXPECT_EQ(ranks, slowRanks);
}

TEST(CheckpointRankTest, DefaultRolesFollowTheMode)
{
    std::vector<int> parallel, drag, race;
    // In each mode the last slot is the finish (4). Only mode 1 gives the first three slots roles
    // of their own, 1 to 3; the other slots get 5.
    for (int slot = 0; slot < 5; ++slot) {
        parallel.push_back(DefaultCheckpointRole(2, slot, 5));
        drag.push_back(DefaultCheckpointRole(1, slot, 5));
        race.push_back(DefaultCheckpointRole(3, slot, 5));
    }
    EXPECT_EQ(parallel, (std::vector<int>{5, 5, 5, 5, 4}));
    EXPECT_EQ(drag, (std::vector<int>{1, 2, 3, 5, 4}));
    EXPECT_EQ(race, (std::vector<int>{5, 5, 5, 5, 4}));
    // With a single slot, slot 0 is also the last one, and the finish role wins.
    EXPECT_EQ(DefaultCheckpointRole(3, 0, 1), kRoleFinish);
}

struct ValidateCase
{
    const char* what;
    int mode;
    std::vector<CheckpointEntry> entries;
    const char* message; // null: accepted
};

// ASSERT_TRUE guards the dereference below it. It returns from this helper only, so the remaining
// cases of the table still run.
void ExpectValidation(const ValidateCase& c)
{
    const auto problem = ValidateCheckpoints(c.mode, c.entries);
    if (c.message) {
        ASSERT_TRUE(problem.has_value()) << c.what;
        EXPECT_EQ(*problem, c.message) << c.what;
    } else {
        EXPECT_FALSE(problem.has_value()) << c.what << ": " << problem.value_or("");
    }
}

// Both lane copies of a number are pushed one after the other, because copies have to be
// neighbours in the box order.
std::vector<CheckpointEntry> PerLaneDrag(int checkpoints)
{
    std::vector<CheckpointEntry> entries;
    for (int n = 1; n <= checkpoints; ++n) {
        entries.push_back(Box(n, kSplitPerLane, 1));
        entries.push_back(Box(n, kSplitPerLane, 2));
    }
    return entries;
}

TEST(CheckpointValidateTest, SetsCheckedInEveryMode)
{
    std::vector<CheckpointEntry> tooManyBoxes;
    // Eight boxes per number fill 100 slots with 800 boxes, and the last box starts number 100.
    // This set therefore breaks the slot limit as well, and the expected message shows that the
    // box total is judged first.
    for (int i = 0; i < 801; ++i)
        tooManyBoxes.push_back(Box(i / 8));
    std::vector<CheckpointEntry> tooManySlots;
    for (int i = 0; i < 101; ++i)
        tooManySlots.push_back(Box(i));
    // Dropping the last box leaves exactly 100 numbers, the largest count that is accepted.
    std::vector<CheckpointEntry> hundredSlots(tooManySlots.begin(), tooManySlots.end() - 1);
    std::vector<CheckpointEntry> nineCopies;
    for (int i = 0; i < 9; ++i)
        nineCopies.push_back(Box(1, kSplitAnyCopy));

    // Mode 1 is the drag, 2 the parallel race and 3 the race with race rules. Several sets break
    // more than one rule, so the expected text also fixes the order of the checks: nine copies are
    // reported as too many, and a set mixing two splits is reported for the mix, not for a wrong
    // number of copies. Numbers must ascend but may have gaps: 1, 2, 2, 5 is accepted, while 2, 1
    // gets the same message as separated copies. In mode 3 a lane on an unsplit box is refused
    // just like a per-lane split.
    const ValidateCase cases[] = {
        {"mode 0", 0, Boxes({1}), "unknown race rules mode 0, so the checkpoints cannot be checked"},
        {"mode 4", 4, Boxes({1}), "unknown race rules mode 4, so the checkpoints cannot be checked"},
        {"no boxes", 2, {}, "the track has no checkpoint boxes"},
        {"801 boxes", 2, tooManyBoxes, "801 checkpoint boxes is too many (at most 100 slots of 8 copies)"},
        {"101 numbers", 2, tooManySlots, "101 checkpoints is too many (at most 100)"},
        {"100 numbers", 2, hundredSlots, nullptr},
        {"1, 2, 1", 2, Boxes({1, 2, 1}),
         "checkpoint 1: its copies are not next to each other in the box order"},
        {"descending", 2, Boxes({2, 1}),
         "checkpoint 1: its copies are not next to each other in the box order"},
        {"nine copies", 2, nineCopies, "checkpoint 1: 9 copies is too many (at most 8)"},
        {"mixed splits",
         2,
         {Box(1, kSplitAnyCopy), Box(1, kSplitNone)},
         "checkpoint 1: its copies do not all have the same split"},
        {"split 3", 2, {Box(1), Box(2, 3)}, "checkpoint 2: unknown split 3"},
        {"split -1", 2, {Box(1, -1)}, "checkpoint 1: unknown split -1"},
        {"per lane 1 and 1",
         2,
         {Box(1, kSplitPerLane, 1), Box(1, kSplitPerLane, 1)},
         "checkpoint 1: per-lane split needs exactly one lane 1 and one lane 2 copy"},
        {"per lane alone",
         2,
         {Box(1, kSplitPerLane, 1)},
         "checkpoint 1: per-lane split needs exactly one lane 1 and one lane 2 copy"},
        {"per lane three",
         2,
         {Box(1, kSplitPerLane, 1), Box(1, kSplitPerLane, 2), Box(1, kSplitPerLane, 2)},
         "checkpoint 1: per-lane split needs exactly one lane 1 and one lane 2 copy"},
        {"per lane 2 then 1", 2, {Box(1, kSplitPerLane, 2), Box(1, kSplitPerLane, 1)}, nullptr},
        {"any copy alone",
         2,
         {Box(1), Box(2, kSplitAnyCopy)},
         "checkpoint 2: a split checkpoint needs two or more copies"},
        {"unsplit twice", 2, {Box(1), Box(1)}, "checkpoint 1: an unsplit checkpoint needs exactly one box"},
        {"parallel mix", 2, {Box(1), Box(2, kSplitAnyCopy, 1), Box(2, kSplitAnyCopy, 2), Box(3)}, nullptr},

        {"race per lane",
         3,
         {Box(1, kSplitPerLane, 1), Box(1, kSplitPerLane, 2)},
         "checkpoint 1: a race with race rules has no lanes, so a checkpoint cannot be split per lane"},
        {"race nine copies", 3, nineCopies, "checkpoint 1: 9 copies is too many (at most 8)"},
        {"race mixed splits",
         3,
         {Box(1, kSplitAnyCopy), Box(1, kSplitNone)},
         "checkpoint 1: its copies do not all have the same split"},
        {"race with a lane",
         3,
         {Box(1), Box(2, kSplitNone, 1)},
         "checkpoint 2: a race with race rules has no lanes, so a checkpoint cannot be split per lane"},
        {"race split 3", 3, {Box(1, 3)}, "checkpoint 1: unknown split 3"},
        {"race any copy alone",
         3,
         {Box(1, kSplitAnyCopy)},
         "checkpoint 1: a split checkpoint needs two or more copies"},
        {"race unsplit twice",
         3,
         {Box(1), Box(1)},
         "checkpoint 1: an unsplit checkpoint needs exactly one box"},
        {"race fine", 3, {Box(1), Box(2, kSplitAnyCopy), Box(2, kSplitAnyCopy), Box(5)}, nullptr},

        {"drag of 3", 1, Boxes({1, 2, 3}),
         "a drag needs at least 4 checkpoints (pre-stage, stage, launch, finish), this track has 3"},
        {"drag of 4", 1, Boxes({1, 2, 3, 4}), nullptr},
        {"drag any-copy stage",
         1,
         {Box(1), Box(2, kSplitAnyCopy), Box(2, kSplitAnyCopy), Box(3), Box(4)},
         "checkpoint 2: a pre-stage, stage or launch checkpoint is split per lane or not split at all, never "
         "as "
         "any copy"},
        {"drag any-copy finish",
         1,
         {Box(1), Box(2), Box(3), Box(4, kSplitAnyCopy), Box(4, kSplitAnyCopy)},
         nullptr},
        {"drag half per lane",
         1,
         {Box(1, kSplitPerLane, 1), Box(1, kSplitPerLane, 2), Box(2), Box(3), Box(4)},
         "the pre-stage, stage and launch checkpoints must all be split per lane, or none of them"},
        {"drag per lane", 1, PerLaneDrag(5), nullptr},
    };
    for (const auto& c : cases)
        ExpectValidation(c);

    // The first four checkpoints are valid per-lane ones, so the refusal can only come from the
    // fifth: once the starts are per lane, the later checkpoints must be too.
    std::vector<CheckpointEntry> lateUnsplit = PerLaneDrag(4);
    lateUnsplit.push_back(Box(5));
    ExpectValidation(
        {"drag per lane then unsplit", 1, lateUnsplit,
         "checkpoint 5: with per-lane starts every checkpoint must be split per lane, one copy for "
         "each lane"});
}

TEST(CheckpointSortTest, SortsByRankThenLaneKeepingTheGivenOrderOfEquals)
{
    std::vector<CheckpointEntry> entries = {
        Box(30, kSplitPerLane, 2), Box(10, kSplitAnyCopy, 0), Box(30, kSplitPerLane, 1), Box(20),
        Box(10, kSplitAnyCopy, 0),
    };
    // The two boxes numbered 10 are otherwise equal, so their x texts serve as tags that show
    // whether the sort kept their order.
    entries[1].x = "first";
    entries[4].x = "second";
    std::vector<int> oldIndexes;
    SortCheckpointEntries(entries, &oldIndexes);
    // Each element is the old position of the box now standing there: the 10s came from 1 and 4,
    // the 20 from 3, then lane 1 of the 30s from 2 and lane 2 from 0.
    EXPECT_EQ(oldIndexes, (std::vector<int>{1, 4, 3, 2, 0}));
    std::vector<int32_t> numbers, lanes;
    for (const auto& entry : entries) {
        numbers.push_back(entry.number);
        lanes.push_back(entry.lane);
    }
    EXPECT_EQ(numbers, (std::vector<int32_t>{10, 10, 20, 30, 30}));
    EXPECT_EQ(lanes, (std::vector<int32_t>{0, 0, 0, 1, 2}));
    EXPECT_EQ(entries[0].x, "first");
    EXPECT_EQ(entries[1].x, "second");

    SortCheckpointEntries(entries); // already sorted, no index list asked for
    EXPECT_EQ(entries[0].x, "first");
    std::vector<CheckpointEntry> none;
    // The list still holds five indexes from the first sort, so this shows that it is emptied
    // rather than left alone when there are no entries.
    SortCheckpointEntries(none, &oldIndexes);
    EXPECT_TRUE(oldIndexes.empty());
}

TEST(CheckpointSortTest, OrderCheckpointsGroupsOrNumbersEachBox)
{
    const std::vector<int32_t> numbers = {5, 2, 5, 9, 2};
    const std::vector<int32_t> lanes = {2, 0, 1, 0, 0};
    std::vector<int> order;
    std::vector<int32_t> newNumbers;
    // Without the flag, boxes with equal numbers share a new number counted from 0, and the result
    // is the number of groups. The order lists old positions: the 2s at 1 and 4, the 5s at 2 (lane
    // 1) and 0 (lane 2), then the 9 at 3. newNumbers follows that new order, not the input order.
    EXPECT_EQ(OrderCheckpoints(numbers, lanes, false, order, newNumbers), 3);
    EXPECT_EQ(order, (std::vector<int>{1, 4, 2, 0, 3}));
    EXPECT_EQ(newNumbers, (std::vector<int32_t>{0, 0, 1, 1, 2}));
    // With the flag each box gets a number of its own, so five come back, but the order stays the
    // same.
    EXPECT_EQ(OrderCheckpoints(numbers, lanes, true, order, newNumbers), 5);
    EXPECT_EQ(order, (std::vector<int>{1, 4, 2, 0, 3}));
    EXPECT_EQ(newNumbers, (std::vector<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(OrderCheckpoints({}, {}, false, order, newNumbers), 0);
    EXPECT_TRUE(order.empty());
}

TEST(CheckpointLabelTest, LabelsShowRoleAndPerLaneLane)
{
    // Numbers are padded to two digits and may grow longer. The lane is shown only for split 2
    // with lane 1 or 2: split 1 drops it, and so do lanes 0 and 3. Roles without a mark of their
    // own, such as 0 and 9, are shown as G like role 5.
    const struct
    {
        int number, role, split, lane;
        const char* label;
    } cases[] = {
        {3, 4, 2, 2, "CP 03 FIN L2"}, {3, 4, 1, 2, "CP 03 FIN"},  {1, 1, 2, 1, "CP 01 PS L1"},
        {2, 2, 0, 0, "CP 02 ST"},     {12, 3, 0, 0, "CP 12 LA"},  {7, 5, 0, 0, "CP 07 G"},
        {7, 0, 2, 3, "CP 07 G"},      {123, 9, 2, 0, "CP 123 G"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatCheckpointLabel(c.number, c.role, c.split, c.lane), c.label);
}

TEST(CheckpointLabelTest, FreeLaneForAPerLaneCopy)
{
    // The current lane is kept unless another copy has it; then the other lane is taken if it is
    // free. With others {1} and current 1 the answer is 2, but with {1, 2} neither is free and the
    // current lane stays.
    const struct
    {
        std::vector<int32_t> others;
        int current;
        int lane;
    } cases[] = {
        {{}, 2, 2},  {{}, 1, 1},     {{1}, 1, 2},    {{2}, 2, 1},
        {{1}, 2, 2}, {{1, 2}, 1, 1}, {{1, 2}, 2, 2}, {{2, 2}, 2, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseFreeLane(c.others, c.current), c.lane);
    const std::vector<int32_t> values = {4, 1, 4};
    // 4 occurs at 0 and 2, and the first position is returned; a missing value gives -1.
    EXPECT_EQ(FindInt(values, 4), 0);
    EXPECT_EQ(FindInt(values, 5), -1);
    // Subtracting these limits would overflow, so the sign has to come from comparing them.
    EXPECT_EQ(CompareInts(INT32_MIN, INT32_MAX), -1);
    EXPECT_EQ(CompareInts(3, 3), 0);
    EXPECT_EQ(CompareInts(INT32_MAX, INT32_MIN), 1);
}

} // namespace
