/*
 * Checks the small steps that move, raise, turn, tilt and resize the objects in a list of slots.
 * Amounts are integers in fine units: thousandths of a half-foot for moves, hundredths of a step
 * for rises, hundredths of a degree for angles and whole units for sizes. Ground that rises
 * eastwards makes a move change y, so those tests compare the clearance to see that an object
 * follows the ground.
 */
#include "track/ObjectNudges.h"

#include "track/TrackPOD.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

constexpr double kDegree = kObjectAnglePi / 180.0;

class ObjectNudgesTest : public ::testing::Test
{
protected:
    TrackObject& Add(int slot)
    {
        auto object = std::make_unique<TrackObject>();
        TrackObject& ref = *object;
        EXPECT_TRUE(track->objects.Set(slot, std::move(object)));
        return ref;
    }
    // 16-bit ground that rises by one 2-ft step (256) per cell eastwards.
    void SlopeEast()
    {
        ASSERT_TRUE(track->terrain.SetMode(kTerrainFiner16));
        CTerrainGrid& terrain = track->terrain;
        const int cells = terrain.GetCells();
        int32_t* h = terrain.GetHeights16();
        for (int row = 0; row < cells; ++row)
            for (int column = 0; column < cells; ++column)
                h[std::size_t(row) * cells + column] = 4096 + column * 256;
        terrain.MarkHeightsChanged();
    }
    // An object standing `whole` steps plus `fraction` 256ths above the ground.
    TrackObject& Standing(int slot, int32_t x, int32_t z, int32_t whole, int16_t fraction)
    {
        // The clearance fields must be set before the placement, which derives y from them.
        TrackObject& object = Add(slot);
        object.x = x;
        object.z = z;
        object.heightAboveGround = whole;
        object.yFraction = fraction;
        track->PlaceObjectOnGround(object);
        return object;
    }
    // Asks the track for the clearance in whole steps and 256ths, because heightAboveGround alone
    // holds no fraction.
    void ExpectClearance(const TrackObject& object, int32_t whole, int32_t fraction)
    {
        int32_t w = 0, f = 0;
        track->GetObjectClearance(object, w, f);
        EXPECT_EQ(w, whole);
        EXPECT_EQ(f, fraction);
    }

    std::unique_ptr<CTrackPOD> track = std::make_unique<CTrackPOD>();
    std::vector<int> slots;
};

} // namespace

TEST_F(ObjectNudgesTest, MoveKeepsTheHeightAboveSlopingGroundAndStopsAtZero)
{
    SlopeEast();
    TrackObject& a = Standing(1, 640, 640, 3, 64);
    TrackObject& b = Standing(2, 1, 900, 0, 0);
    Add(3); // not listed: stays where it is
    const int32_t groundBefore = a.y - 3;
    slots = {1, 2, 7}; // slot 7 is empty

    // 64.5 half-feet east (one cell and a half step) in thousandths.
    MoveObjects(*track, slots, 64500, -250);
    // 640 + 64.5 gives 704 and 128/256; for z, 640 - 0.25 gives 639 and 192/256.
    EXPECT_EQ(a.x, 704);
    EXPECT_EQ(a.xFraction, 128);
    EXPECT_EQ(a.z, 639);
    EXPECT_EQ(a.zFraction, 192);
    ExpectClearance(a, 3, 64);
    EXPECT_GT(a.y, groundBefore + 3); // it climbed with the ground

    // West past the world's edge: position 0 with no fraction.
    MoveObjects(*track, slots, -100000, 0);
    // The first move left b at 65.5, so another 100 west would end at -34.5.
    EXPECT_EQ(b.x, 0);
    EXPECT_EQ(b.xFraction, 0);
    ExpectClearance(b, 0, 0);
    EXPECT_EQ(track->objects.Get(3)->x, 8192);
}

TEST_F(ObjectNudgesTest, MoveOnEightBitGroundKeepsTheWholeSteps)
{
    // The loop below fills the 8-bit heights, so the test relies on a new track starting in this
    // mode.
    ASSERT_EQ(track->terrain.GetMode(), kTerrainTraditional8);
    uint8_t* h = track->terrain.GetHeights8();
    const int cells = track->terrain.GetCells();
    for (int i = 0; i < cells * cells; ++i)
        h[i] = uint8_t(i % cells); // rises eastwards
    TrackObject& a = Add(0);
    a.x = 64 * 10;
    a.z = 64 * 10;
    a.heightAboveGround = 5;
    track->PlaceObjectOnGround(a);
    slots = {0};
    MoveObjects(*track, slots, 64 * 3 * 1000, 0);
    EXPECT_EQ(a.x, 64 * 13);
    // One 8-bit unit is one step: from column 10 to column 13 the ground rises from 10 to 13, and
    // y from 15 to 18.
    EXPECT_EQ(a.y, track->terrain.GetHeight8At(a.x, a.z) + 5);
}

TEST_F(ObjectNudgesTest, RaiseStepsCarryBorrowAndStopAtTheLimit)
{
    SlopeEast();
    struct Case
    {
        int32_t whole;
        int16_t fraction;
        int amount; // hundredths of a step
        int32_t wantWhole;
        int32_t wantFraction;
    };
    // An amount becomes 256ths as amount * 256 / 100, cut toward zero. In the third row 200 + 128
    // = 328 carries one step and leaves 72; in the last, 255 + 2 = 257 reaches step 500, where the
    // remaining 1 is dropped.
    const Case cases[] = {
        {3, 0, 100, 4, 0},      // one step
        {3, 0, 50, 3, 128},     // half a step
        {3, 200, 50, 4, 72},    // the fraction carries
        {3, 64, -50, 2, 192},   // and borrows
        {3, 0, -250, 0, 128},   // 2.5 steps down: -640/256 = -2 rem -128
        {3, 0, 1, 3, 2},        // 256/100 truncated
        {3, 0, -1, 2, 254},     // -2.56 truncated to -2
        {498, 10, 300, 500, 0}, // at the limit: the limit, no fraction
        {499, 255, 1, 500, 0},  // carried onto the limit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.whole << "+" << c.fraction << " by " << c.amount);
        // Filling slot 5 again replaces the previous case's object, so a reference must not be
        // kept from one pass to the next.
        TrackObject& object = Standing(5, 700, 900, c.whole, c.fraction);
        slots = {5};
        RaiseObjects(*track, slots, c.amount, 500);
        EXPECT_EQ(object.heightAboveGround, c.wantWhole);
        ExpectClearance(object, c.wantWhole, c.wantFraction);
    }
}

TEST_F(ObjectNudgesTest, TurnStaysWithinOneTurn)
{
    TrackObject& a = Add(0);
    TrackObject& b = Add(1);
    a.psi = float(300 * kDegree);
    b.psi = float(10 * kDegree);
    slots = {0};
    for (int i = 0; i < 90; ++i)
        TurnObjects(*track, slots, 100);
    // 300 + 90 * 1 = 390, which wraps to 30. The tolerance leaves room for the rounding of 90
    // float steps.
    EXPECT_NEAR(a.psi / kDegree, 30.0, 1e-3);
    EXPECT_NEAR(b.psi / kDegree, 10.0, 1e-6); // not selected

    slots = {1};
    TurnObjects(*track, slots, -2000); // 10 - 20 degrees
    EXPECT_NEAR(b.psi / kDegree, 350.0, 1e-3);
    TurnObjects(*track, slots, 1); // Shift+Control: one hundredth
    EXPECT_NEAR(b.psi / kDegree, 350.01, 1e-3);
    TurnObjects(*track, slots, -36000 * 3); // several turns back
    EXPECT_GE(b.psi, 0.0f);
    EXPECT_LE(b.psi, float(2 * kObjectAnglePi));
    EXPECT_NEAR(b.psi / kDegree, 350.01, 1e-2);
}

TEST_F(ObjectNudgesTest, TiltRoundsAndWrapsPitchAndTiltSeparately)
{
    TrackObject& a = Add(0);
    a.phi = float(359.5 * kDegree);
    a.theta = float(0.25 * kDegree);
    slots = {0};
    // Pitch comes first and tilt second; passing 0 for one shows that a step of the other leaves
    // it alone.
    TiltObjects(*track, slots, 100, 0); // pitch 359.5 + 1 -> 0.5
    EXPECT_NEAR(a.phi / kDegree, 0.5, 1e-4);
    EXPECT_NEAR(a.theta / kDegree, 0.25, 1e-4);
    TiltObjects(*track, slots, 0, -50); // tilt 0.25 - 0.5 -> 359.75
    EXPECT_NEAR(a.theta / kDegree, 359.75, 1e-4);
    EXPECT_NEAR(a.phi / kDegree, 0.5, 1e-4);

    // The value is rounded to 1/100,000 of a degree before the step.
    EXPECT_DOUBLE_EQ(StepAngleDegrees(float(90 * kDegree), 0.0), 90.0);
    // The angle goes in as radians and the step as degrees. The rounding removes the float's
    // error, so an exact result can be expected.
    EXPECT_DOUBLE_EQ(StepAngleDegrees(float(-10 * kDegree), 0.0), 350.0);
    // A full turn gives 0, not 360.
    EXPECT_DOUBLE_EQ(StepAngleDegrees(0.0f, 360.0), 0.0);
}

TEST_F(ObjectNudgesTest, ResizeStopsAtItsLimits)
{
    TrackObject& a = Add(0);
    TrackObject& b = Add(4);
    a.width = 10;
    a.length = 20;
    a.height = 5;
    slots = {0, 4};
    ResizeObjects(*track, slots, -100, -100, -100);
    // Width and length stop at 1, but height may reach 0.
    EXPECT_EQ(a.width, 1);
    EXPECT_EQ(a.length, 1);
    EXPECT_EQ(a.height, 0);
    EXPECT_EQ(b.width, 1);
    ResizeObjects(*track, slots, 3, 0, 2);
    // The next step counts from the stopped value, not from 10 - 100 = -90: 1 + 3 = 4.
    EXPECT_EQ(a.width, 4);
    EXPECT_EQ(a.length, 1);
    EXPECT_EQ(a.height, 2);
}
