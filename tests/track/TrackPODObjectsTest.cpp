/*
 * Exercises how a track measures, stores and restores the height of its objects above the ground,
 * and how the slot table holding those objects counts its records. Tests set ground heights
 * directly, put objects in slots, then run the clearance calls and check whole steps and 1/256
 * fractions. On 16-bit terrain StoreObjectClearance turns an object's own yFraction into the
 * fraction of its clearance, and PlaceObjectOnGround turns it back, so the two belong together as
 * a pair. UpdateObjectClearances instead leaves the fraction with the object. The last tests drive
 * SlotTable alone with plain integers.
 */
#include "platform/CrtRand.h"
#include "track/SlotTable.h"
#include "track/TrackPOD.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <string>
#include <utility>

namespace {

constexpr int32_t kStep = 256; // one 2-ft step in 1/128 ft
constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr int32_t kInt32Min = std::numeric_limits<int32_t>::min();

class TrackPODObjectsTest : public ::testing::Test
{
protected:
    // The reference stays good after the move because the table takes over the same heap object.
    // It dies when the slot is filled again, so tests that reuse a slot must take a new reference.
    TrackObject& AddObject(long slot, int type = kObjectDefault)
    {
        auto object = std::make_unique<TrackObject>();
        object->type = type;
        TrackObject& ref = *object;
        EXPECT_TRUE(track->objects.Set(slot, std::move(object)));
        return ref;
    }

    // Switches the terrain to a 16-bit mode and makes the ground flat at a
    // height in 1/128 ft.
    void SetFlatGround(int mode, int32_t height)
    {
        // ASSERT_TRUE returns from this helper alone, which is why the helper has to return void.
        ASSERT_TRUE(track->terrain.SetMode(mode));
        CTerrainGrid& terrain = track->terrain;
        const std::size_t cells = std::size_t(terrain.GetCells()) * terrain.GetCells();
        // The Full Map holds 16 heights per cell, the other 16-bit modes one, so the fill length
        // depends on the mode.
        if (mode == kTerrainFullMap)
            std::fill_n(terrain.GetFullMapHeights(), cells * 16, height);
        else
            std::fill_n(terrain.GetHeights16(), cells, height);
        // The heights were written through a raw pointer, so the terrain has to be told separately
        // that they changed.
        terrain.MarkHeightsChanged();
    }

    // Bytes count whole steps, so 120 here is the same ground as 120 * kStep in a 16-bit mode. The
    // helper relies on a fresh track starting in the 8-bit mode and checks that first.
    void SetFlatGround8(uint8_t height)
    {
        ASSERT_EQ(track->terrain.GetMode(), kTerrainTraditional8);
        const std::size_t cells = std::size_t(track->terrain.GetCells()) * track->terrain.GetCells();
        std::fill_n(track->terrain.GetHeights8(), cells, height);
    }

    std::unique_ptr<CTrackPOD> track = std::make_unique<CTrackPOD>();
};

// The parameter is the terrain mode, so one test body runs against different height layouts.
class TrackPODObjectsModeTest : public TrackPODObjectsTest, public ::testing::WithParamInterface<int>
{
};

} // namespace

// ---------------------------------------------------------------------------
// Queries over the object table

TEST_F(TrackPODObjectsTest, CountCheckpointsCoversEverySlot)
{
    EXPECT_EQ(track->CountCheckpoints(), 0);
    AddObject(0, kObjectCheckpoint);
    AddObject(5, kObjectCheckpoint);
    AddObject(6, kObjectLight);
    // Slots at the classic limit and at the very end catch a scan that stops early. The light in
    // slot 6 must not be counted, which leaves four.
    AddObject(CTrackPOD::kClassicObjectLimit, kObjectCheckpoint);
    AddObject(CTrackPOD::kObjectSlots - 1, kObjectCheckpoint);
    EXPECT_EQ(track->CountCheckpoints(), 4);
}

TEST_F(TrackPODObjectsTest, HighestObjectIsNeverBelowZero)
{
    EXPECT_EQ(track->GetHighestObject(), 0);
    EXPECT_EQ(track->GetHighestObjectAboveGround(), 0);
    // An object below zero must not pull the result down: the maximum starts from 0, as it does
    // for an empty table.
    TrackObject& a = AddObject(3);
    a.y = -5;
    a.heightAboveGround = -7;
    EXPECT_EQ(track->GetHighestObject(), 0);
    EXPECT_EQ(track->GetHighestObjectAboveGround(), 0);
    // The two maxima come from different objects: slot 10 is lower in the world (130 against 240)
    // but stands further above its ground (40 against 12).
    TrackObject& b = AddObject(CTrackPOD::kObjectSlots - 1);
    b.y = 240;
    b.heightAboveGround = 12;
    TrackObject& c = AddObject(10);
    c.y = 130;
    c.heightAboveGround = 40;
    EXPECT_EQ(track->GetHighestObject(), 240);
    EXPECT_EQ(track->GetHighestObjectAboveGround(), 40);
}

// ---------------------------------------------------------------------------
// Height above ground on 16-bit terrain

TEST_P(TrackPODObjectsModeTest, ObjectKeepsItsClearanceWhenTheGroundRises)
{
    SetFlatGround(GetParam(), 100 * kStep);
    TrackObject& o = AddObject(0);
    // The position lies between grid points and has fractions of its own. On flat ground the
    // interpolation must still give exactly 100 steps.
    o.x = 8192 + 10;
    o.z = 8192 + 21;
    o.xFraction = 40;
    o.zFraction = 200;
    o.y = 103;
    o.yFraction = 128; // 3.5 steps above the ground

    // Starting at -1 shows that the call writes both outputs.
    int32_t whole = -1, fraction = -1;
    track->GetObjectClearance(o, whole, fraction);
    EXPECT_EQ(whole, 3);
    EXPECT_EQ(fraction, 128);

    // From here yFraction belongs to the clearance and no longer to y. The value happens to stay
    // 128 because the ground is a whole number of steps.
    track->StoreObjectClearance(o);
    EXPECT_EQ(o.heightAboveGround, 3);
    EXPECT_EQ(o.yFraction, 128);

    SetFlatGround(GetParam(), 101 * kStep);
    track->PlaceObjectOnGround(o);
    EXPECT_EQ(o.y, 104);
    EXPECT_EQ(o.yFraction, 128);
}

TEST_P(TrackPODObjectsModeTest, GroundFractionsCarryIntoTheObject)
{
    SetFlatGround(GetParam(), 100 * kStep + 64);
    TrackObject& o = AddObject(0);
    o.y = 103;
    o.yFraction = 192;
    // The ground's 64 is taken off the object's 192, so yFraction changes from 192 to 128 when its
    // meaning changes.
    track->StoreObjectClearance(o);
    EXPECT_EQ(o.heightAboveGround, 3);
    EXPECT_EQ(o.yFraction, 128);

    SetFlatGround(GetParam(), 100 * kStep + 200);
    track->PlaceObjectOnGround(o);
    // 100 steps + 200/256 of ground, 3.5 steps above: 104 steps + 72/256.
    EXPECT_EQ(o.y, 104);
    EXPECT_EQ(o.yFraction, 72);
}

TEST_P(TrackPODObjectsModeTest, ObjectBelowTheGround)
{
    SetFlatGround(GetParam(), 100 * kStep + 64);
    TrackObject& o = AddObject(0);
    o.y = 99;
    o.yFraction = 0;
    int32_t whole = 0, fraction = 0;
    track->GetObjectClearance(o, whole, fraction);
    // -320/256 of a step: whole -2 and fraction 192, not -1 and -64.
    EXPECT_EQ(whole, -2);
    EXPECT_EQ(fraction, 192);

    track->StoreObjectClearance(o);
    EXPECT_EQ(o.heightAboveGround, -2);
    // Placing undoes the split: -2 * 256 + 192 = -320, and 25664 - 320 = 25344, which is 99 whole
    // steps.
    track->PlaceObjectOnGround(o);
    EXPECT_EQ(o.y, 99);
    EXPECT_EQ(o.yFraction, 0);
}

TEST_P(TrackPODObjectsModeTest, StoreThenPlaceOnTheSameGroundKeepsTheObject)
{
    SetFlatGround(GetParam(), 57 * kStep + 13);
    // The values lie on both sides of the ground at 57 + 13/256. For 57 + 12/256 the clearance is
    // -1/256, stored as whole -1 and fraction 255, and placing must still return 57 and 12.
    for (int32_t y : {0, 56, 57, 58, 300}) {
        for (int16_t yFraction : {0, 12, 13, 14, 255}) {
            // Refilling slot 1 replaces the previous object, so no state carries over between the
            // combinations.
            TrackObject& o = AddObject(1);
            o.y = y;
            o.yFraction = yFraction;
            track->StoreObjectClearance(o);
            track->PlaceObjectOnGround(o);
            EXPECT_EQ(o.y, y) << y << " + " << yFraction;
            EXPECT_EQ(o.yFraction, yFraction) << y << " + " << yFraction;
        }
    }
}

TEST_P(TrackPODObjectsModeTest, UpdateNormalisesTheFractionAndMeasuresTheClearance)
{
    SetFlatGround(GetParam(), 100 * kStep + 64);
    struct Case
    {
        int32_t y;
        int16_t yFraction;
        int32_t expectY, expectFraction, expectAboveGround;
    };
    // The carry is a floor division by 256. For -10 it gives -1 and leaves 246, so y drops from 50
    // to 49. In the last row 32767 carries 127 steps and leaves 255, and 147 steps + 191 above the
    // ground gives 147.
    const Case cases[] = {
        {50, -10, 49, 246, -51},    // (49 - 100) * 256 + 246 - 64 = -12874
        {103, 192, 103, 192, 3},    // 3 steps + 128
        {103, 50, 103, 50, 2},      // 3 steps - 14
        {110, 300, 111, 44, 10},    // 11 steps - 20
        {110, -300, 108, 212, 8},   // 8 steps + 148
        {110, 256, 111, 0, 10},     // 11 steps - 64
        {120, -32768, -8, 0, -109}, // 128 steps down
        {120, 32767, 247, 255, 147},
    };
    long slot = 0;
    for (const Case& c : cases) {
        TrackObject& o = AddObject(slot);
        // Wide gaps between the slots make the update pass over empty ones and still reach the
        // later objects.
        slot += 1000;
        o.y = c.y;
        o.yFraction = c.yFraction;
    }
    track->UpdateObjectClearances();
    slot = 0;
    for (const Case& c : cases) {
        const TrackObject& o = *track->objects.Get(slot);
        slot += 1000;
        EXPECT_EQ(o.y, c.expectY) << c.y << " + " << c.yFraction;
        // The fraction stays the object's own, not the clearance's.
        EXPECT_EQ(o.yFraction, c.expectFraction) << c.y << " + " << c.yFraction;
        EXPECT_EQ(o.heightAboveGround, c.expectAboveGround) << c.y << " + " << c.yFraction;
    }
}

INSTANTIATE_TEST_SUITE_P(SixteenBitModes, TrackPODObjectsModeTest,
                         ::testing::Values(kTerrainFiner16, kTerrainSpline16, kTerrainFullMap),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // gtest needs a distinct alphanumeric suffix for each parameter, so
                             // the mode number is appended to a word.
                             return "Mode" + std::to_string(info.param);
                         });

TEST_F(TrackPODObjectsTest, PositionsWrapAroundTheWorld)
{
    ASSERT_TRUE(track->terrain.SetMode(kTerrainFiner16));
    // A slope along x: every point is 2 steps higher than the one before.
    CTerrainGrid& terrain = track->terrain;
    const int cells = terrain.GetCells();
    for (int z = 0; z < cells; ++z)
        for (int x = 0; x < cells; ++x)
            terrain.GetHeights16()[z * cells + x] = (10 + 2 * x) * kStep;
    terrain.MarkHeightsChanged();

    TrackObject& o = AddObject(0);
    // Points 5 and 6 are 20 and 22 steps high, so the ground here is 21 steps and the clearance 30
    // - 21 = 9.
    o.x = 5 * 64 + 32; // halfway between points 5 and 6
    o.z = 64;
    o.y = 30;
    int32_t whole = 0, fraction = 0;
    track->GetObjectClearance(o, whole, fraction);
    EXPECT_EQ(whole, 30 - 21);
    EXPECT_EQ(fraction, 0);
    // One cell is 64 units, so cells * 64 is the width of the world. Shifting by whole widths,
    // including a negative one and a thousand at once, must land on the same spot.
    for (int32_t shift : {cells * 64, -cells * 64, 1000 * cells * 64}) {
        // The copy is not in the table, and GetObjectClearance measures it all the same, since it
        // works on the object passed in.
        TrackObject moved = o;
        moved.x = o.x + shift;
        int32_t movedWhole = 0, movedFraction = 0;
        track->GetObjectClearance(moved, movedWhole, movedFraction);
        EXPECT_EQ(movedWhole, whole) << shift;
        EXPECT_EQ(movedFraction, fraction) << shift;
    }
}

// ---------------------------------------------------------------------------
// 8-bit terrain

TEST_F(TrackPODObjectsTest, EightBitTerrainKeepsWholeSteps)
{
    SetFlatGround8(120);
    TrackObject& o = AddObject(0);
    o.y = 130;
    o.yFraction = 77;
    o.heightAboveGround = 5;

    // Nothing to store: the fraction keeps its meaning.
    track->StoreObjectClearance(o);
    EXPECT_EQ(o.heightAboveGround, 5);
    EXPECT_EQ(o.yFraction, 77);

    // The ground's 120 plus the clearance of 5 gives 125. The fraction takes no part and stays 77.
    track->PlaceObjectOnGround(o);
    EXPECT_EQ(o.y, 125);
    EXPECT_EQ(o.yFraction, 77);

    // Updating still normalises the fraction on 8-bit terrain: -10 borrows one step, giving 49 and
    // 246. The clearance is then a difference of whole steps.
    o.y = 50;
    o.yFraction = -10;
    track->UpdateObjectClearances();
    EXPECT_EQ(o.y, 49);
    EXPECT_EQ(o.yFraction, 246);
    EXPECT_EQ(o.heightAboveGround, 49 - 120);
}

TEST_F(TrackPODObjectsTest, EightBitTerrainFollowsTheSlope)
{
    CTerrainGrid& terrain = track->terrain;
    const int cells = terrain.GetCells();
    // The slope stops at x = 127 because 2 * 127 = 254 is the last even height that fits a byte.
    for (int z = 0; z < cells; ++z)
        for (int x = 0; x < cells; ++x)
            terrain.GetHeights8()[z * cells + x] = uint8_t(x < 128 ? 2 * x : 0);
    TrackObject& o = AddObject(0);
    o.x = 10 * 64 + 32; // halfway between heights 20 and 22
    o.z = 7 * 64;
    o.y = 40;
    track->UpdateObjectClearances();
    // The ground is 21 halfway between 20 and 22, so 40 - 21 = 19. One cell on it is 23, and a
    // clearance of 4 then puts the object at 27.
    EXPECT_EQ(o.heightAboveGround, 19);
    o.heightAboveGround = 4;
    o.x += 64; // one cell on: the ground is 2 steps higher
    track->PlaceObjectOnGround(o);
    EXPECT_EQ(o.y, 27);
}

// ---------------------------------------------------------------------------
// Values no editor would make, as a damaged file may hold them

TEST_F(TrackPODObjectsTest, ExtremeValuesStayInRange)
{
    // The 8-bit mode has to come first: the track starts in it, and the loop does not switch back
    // to it.
    for (int mode : {kTerrainTraditional8, kTerrainFiner16, kTerrainFullMap}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        if (mode != kTerrainTraditional8)
            SetFlatGround(mode, 200 * kStep);
        TrackObject& high = AddObject(0);
        high.x = kInt32Min;
        high.z = kInt32Max;
        high.y = kInt32Max;
        high.yFraction = 32767;
        high.heightAboveGround = kInt32Max;
        high.xFraction = -32768;
        high.zFraction = 32767;
        TrackObject& low = AddObject(1);
        low.x = kInt32Max;
        low.z = kInt32Min;
        low.y = kInt32Min;
        low.yFraction = -32768;
        low.heightAboveGround = kInt32Min;

        // Heights saturate instead of wrapping round to the other end.
        track->PlaceObjectOnGround(high);
        track->PlaceObjectOnGround(low);
        EXPECT_EQ(high.y, kInt32Max);
        // The low object may rise by the height of the ground, here up to 200 steps, so the check
        // leaves a margin instead of asking for the exact minimum.
        EXPECT_LT(low.y, kInt32Min + 1000);
        track->StoreObjectClearance(high);
        track->StoreObjectClearance(low);
        track->UpdateObjectClearances();
        EXPECT_EQ(high.y, kInt32Max);
        EXPECT_LT(low.y, kInt32Min + 1000);
        // Fractions are checked after the update, which is the step that brings them into 0 to
        // 255.
        EXPECT_GE(high.yFraction, 0);
        EXPECT_LE(high.yFraction, 255);
        EXPECT_GE(low.yFraction, 0);
        EXPECT_LE(low.yFraction, 255);
        EXPECT_GT(high.heightAboveGround, 0);
        EXPECT_LT(low.heightAboveGround, 0);
        int32_t whole = 0, fraction = 0;
        track->GetObjectClearance(high, whole, fraction);
        EXPECT_GE(fraction, 0);
        EXPECT_LE(fraction, 255);
        EXPECT_EQ(track->GetHighestObject(), kInt32Max);
    }
}

// The clearances of all objects, measured at once, are each object's own as
// GetObjectClearance measures it alone: on rough ground in every finer terrain
// mode and world size, with positions anywhere and any fractions.
TEST(TrackPODObjectsBatch, AllClearancesAtOnceMatchEachObjectAlone)
{
    struct Case
    {
        int cells;
        int mode;
    };
    const Case cases[] = {{256, kTerrainFiner16}, {256, kTerrainSpline16}, {256, kTerrainFullMap},
                          {512, kTerrainFiner16}, {512, kTerrainSpline16}, {512, kTerrainFullMap}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cells) + " cells, mode " + std::to_string(c.mode));
        // The seed comes from the case itself, so a failure repeats on the next run.
        platform::CrtRand rand(uint32_t(c.cells + c.mode));
        // Builds a track from the seed alone. Called twice with the same seed, it gives two equal
        // tracks, gaps included, one for the batch pass and one for the object-by-object
        // reference.
        auto build = [&](CTrackPOD& track, uint32_t seed) {
            platform::CrtRand r(seed);
            track.ResetToNewTrack();
            ASSERT_TRUE(track.SetWorldSize(c.cells == 512, c.cells, false));
            ASSERT_TRUE(track.terrain.SetMode(c.mode));
            CTerrainGrid& terrain = track.terrain;
            const std::size_t n = std::size_t(c.cells) * c.cells;
            int32_t* heights = c.mode == kTerrainFullMap ? terrain.GetFullMapHeights() : terrain.GetHeights16();
            const std::size_t count = c.mode == kTerrainFullMap ? n * 16 : n;
            for (std::size_t i = 0; i < count; ++i)
                heights[i] = 20000 + (r.Next() % 4000) * 7;
            terrain.SyncBytesFromHeights();
            for (long slot = 0; slot < 2500; ++slot) {
                if (r.Next() % 5 == 0)
                    continue; // gaps in the table
                auto object = std::make_unique<TrackObject>();
                // Shifts bind tighter than the exclusive or, so three draws are spread over the
                // word and mixed. The unsigned casts keep the shift by 17 clear of signed
                // overflow.
                object->x = int32_t(uint32_t(r.Next()) << 17 ^ uint32_t(r.Next()) << 2 ^ uint32_t(r.Next()));
                object->z = r.Next() % 3 == 0 ? -r.Next() : r.Next() * 2;
                object->y = 50 + r.Next() % 300;
                object->yFraction = int16_t(r.Next() * 2 - 32768);
                object->xFraction = int16_t(r.Next() % 256);
                object->zFraction = int16_t(r.Next() % 256);
                track.objects.Set(slot, std::move(object));
            }
            // And one in the table's last slot, far beyond the others.
            auto last = std::make_unique<TrackObject>();
            last->x = 1000;
            last->z = 2000;
            last->y = 300;
            last->yFraction = 700;
            track.objects.Set(CTrackPOD::kObjectSlots - 1, std::move(last));
        };
        const uint32_t seed = rand.Next();
        CTrackPOD batched, alone;
        build(batched, seed);
        build(alone, seed);
        batched.UpdateObjectClearances();
        std::size_t compared = 0;
        for (long slot = 0; slot < CTrackPOD::kObjectSlots; ++slot) {
            TrackObject* object = alone.objects.Get(slot);
            const TrackObject* other = batched.objects.Get(slot);
            ASSERT_EQ(object == nullptr, other == nullptr);
            if (!object)
                continue;
            // The reference repeats the normalising by hand, before measuring, because
            // GetObjectClearance leaves the object as it is. For the last slot, 700 carries 2
            // steps and leaves 188, so y becomes 302.
            const int32_t fraction = object->yFraction;
            object->y += fraction >> 8;
            object->yFraction = int16_t(fraction & 0xFF);
            int32_t whole = 0, clearanceFraction = 0;
            alone.GetObjectClearance(*object, whole, clearanceFraction);
            object->heightAboveGround = whole;
            ASSERT_EQ(other->y, object->y) << slot;
            ASSERT_EQ(other->yFraction, object->yFraction) << slot;
            ASSERT_EQ(other->heightAboveGround, object->heightAboveGround) << slot;
            ++compared;
        }
        // Guards against a loop that passes because it met no objects.
        EXPECT_GT(compared, 0u);
    }
}

namespace {

// Counts what a table holds the slow way, slot by slot.
std::size_t SlotTableCountBySlots(const SlotTable<int>& table)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < table.Capacity(); ++i)
        n += table.Get(static_cast<long>(i)) ? 1 : 0;
    return n;
}

} // namespace

TEST(SlotTableTest, CountFollowsEverySetTakeAndClear)
{
    SlotTable<int> table(8);
    EXPECT_EQ(table.CountFilled(), 0u);
    table.Clear();
    EXPECT_EQ(table.CountFilled(), 0u);

    struct Step
    {
        char what; // 's' set a record, 'n' set null, 't' take, 'c' clear
        long index;
        std::size_t count;
    };
    // The steps include the cases where a running count could drift: filling a full slot, emptying
    // an empty one, indexes -1, 8 and 9 outside the table, and clearing twice. Setting slot 7
    // again keeps the count at 2, and setting null in slot 3 lowers it from 3 to 2 once.
    const Step steps[] = {{'s', 0, 1}, {'s', 7, 2}, {'s', 7, 2},  {'s', 3, 3}, {'n', 3, 2}, {'n', 3, 2},
                          {'t', 5, 2}, {'t', 0, 1}, {'s', -1, 1}, {'s', 8, 1}, {'t', 9, 1}, {'s', 2, 2},
                          {'s', 4, 3}, {'c', 0, 0}, {'s', 6, 1},  {'t', 6, 0}, {'c', 0, 0}};
    int value = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(1, step.what) + " " + std::to_string(step.index));
        switch (step.what) {
        case 's':
            EXPECT_EQ(table.Set(step.index, std::make_unique<int>(++value)),
                      step.index >= 0 && step.index < 8);
            break;
        case 'n':
            EXPECT_TRUE(table.Set(step.index, nullptr));
            break;
        case 't':
            table.Take(step.index);
            break;
        default:
            table.Clear();
        }
        EXPECT_EQ(table.CountFilled(), step.count);
        // The count the table reports must agree with a walk over the slots, not just with the
        // expected number.
        EXPECT_EQ(SlotTableCountBySlots(table), step.count);
    }
}

TEST(SlotTableTest, ClearEmptiesEverySlotAndAMovedTableKeepsItsCount)
{
    SlotTable<int> table(100);
    for (long i : {0L, 1L, 50L, 98L, 99L})
        table.Set(i, std::make_unique<int>(static_cast<int>(i)));
    SlotTable<int> moved(std::move(table));
    EXPECT_EQ(moved.CountFilled(), 5u);
    EXPECT_EQ(*moved.Get(99), 99);
    // Reading the source after the move is intended: its records are gone, so its count must have
    // dropped to 0 as well.
    EXPECT_EQ(table.CountFilled(), 0u);

    SlotTable<int> other(4);
    other.Set(1, std::make_unique<int>(1));
    // Assignment replaces both the record and the size of the target, which had 4 slots. The
    // capacity of 100 checked at the end came with the move and survives Clear.
    other = std::move(moved);
    EXPECT_EQ(other.CountFilled(), 5u);
    EXPECT_EQ(moved.CountFilled(), 0u);
    other.Clear();
    EXPECT_EQ(other.CountFilled(), 0u);
    EXPECT_EQ(SlotTableCountBySlots(other), 0u);
    EXPECT_EQ(other.FirstFree(), 0);
    EXPECT_EQ(other.Capacity(), 100u);
}
