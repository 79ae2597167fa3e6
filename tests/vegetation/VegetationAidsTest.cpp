/*
 * Checks the guide shapes built around a track: bands and discs along course segments, discs at
 * trucks, and larger discs at checkpoints. The fixture prepares a flat track and a small window of
 * cells, each test adds segments, trucks or objects, and BuildVegetationAids turns track and
 * window into geometry. Track positions are in half feet with 64 to a cell, while results are in
 * renderer units measured from the window's origin cell, 4096 to a cell.
 */
#include "vegetation/VegetationAids.h"

#include "track/TerrainGrid.h"
#include "track/TrackObject.h"
#include "track/TrackPOD.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A flat classic track (height 10: 20 ft), every truck record empty and a
// window of cells 96..112 whose origin is cell 100.
class VegetationAidsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::fill_n(track.terrain.GetHeights8(), 256 * 256, uint8_t(10));
        // A truck with both x and z at 0 counts as an empty record and gets no disc, so clearing
        // them all leaves just the trucks a test places.
        for (TruckEntry& truck : track.trucks)
            truck.x = truck.z = 0;
        window.firstX = 96;
        window.firstZ = 96;
        window.n = 17;
        window.originX = 100;
        window.originZ = 100;
    }
    void AddSegment(int32_t x0, int32_t z0, int32_t x1, int32_t z1, int32_t y = 5)
    {
        CourseSegment s;
        s.startX = x0;
        s.startZ = z0;
        s.endX = x1;
        s.endZ = z1;
        s.startY = s.endY = y;
        CourseSegment* added = track.mainCourse.InsertSegment(track.mainCourse.GetCount());
        // A failed ASSERT in a helper leaves the helper, not the calling test, so the test would
        // go on without the segment.
        ASSERT_NE(added, nullptr);
        *added = s;
    }
    // Converts a track position to the result's horizontal units. Cell 101 is 6464 half feet, so
    // (6464 - 6400) * 64 = 4096, one cell from the origin.
    static float Unit(int32_t halfFeet) { return float((halfFeet - 100 * 64) * 64); }

    CTrackPOD track;
    AidsWindow window;
};

} // namespace

TEST_F(VegetationAidsTest, SegmentsGetABandAndEndDiscsOfTheCorridorRadius)
{
    track.vegetation.corridorFt = 40.0f;
    AddSegment(100 * 64, 100 * 64, 100 * 64 + 200, 100 * 64); // along +x
    const VegetationAidsGeometry aids = BuildVegetationAids(track, window);
    ASSERT_EQ(aids.bands.size(), 1u);
    const float r = 40.0f * 128.0f;
    const auto& band = aids.bands[0];
    // The corners run start left, start right, end right, end left. The height 960 follows the
    // segment's own y of 5, not the ground, which at 20 ft would give 20 * 96 = 1920.
    EXPECT_EQ(band[0], (std::array<float, 3>{0.0f, r, 960.0f}));
    EXPECT_EQ(band[1], (std::array<float, 3>{0.0f, -r, 960.0f}));
    EXPECT_EQ(band[2], (std::array<float, 3>{200.0f * 64, -r, 960.0f}));
    EXPECT_EQ(band[3], (std::array<float, 3>{200.0f * 64, r, 960.0f}));
    ASSERT_EQ(aids.corridorDiscs.size(), 2u);
    EXPECT_EQ(aids.corridorDiscs[1].centre, (std::array<float, 3>{200.0f * 64, 0.0f, 960.0f}));
    EXPECT_EQ(aids.corridorDiscs[1].radius, r);
}

TEST_F(VegetationAidsTest, ZeroLengthSegmentsTrucksAndTheWindow)
{
    track.vegetation.corridorFt = 10.0f;
    AddSegment(100 * 64, 100 * 64, 100 * 64, 100 * 64);      // zero length: discs only
    AddSegment(200 * 64, 200 * 64, 201 * 64, 200 * 64);      // outside the window
    AddSegment(90 * 64, 100 * 64, 120 * 64, 100 * 64);       // crosses it
    track.trucks[2].x = 101 * 64;                            // inside
    track.trucks[2].z = 101 * 64;
    track.trucks[3].x = 150 * 64;                            // outside
    track.trucks[3].z = 101 * 64;
    // A record is empty only when both coordinates are 0, so this truck exists, but its x lies
    // left of the window's first cell, 96, and it is clipped for now.
    track.trucks[4].x = 0;                                   // only z set: shown
    track.trucks[4].z = 100 * 64;
    VegetationAidsGeometry aids = BuildVegetationAids(track, window);
    EXPECT_EQ(aids.bands.size(), 1u);
    EXPECT_EQ(aids.corridorDiscs.size(), 2u + 2u + 1u) << "two segments' ends and the truck inside";
    // Segment discs come first and truck discs after them, so index 4, after two segments with two
    // ends each, is the truck at cell 101.
    EXPECT_EQ(aids.corridorDiscs[4].centre[0], Unit(101 * 64));

    window.firstX = 0; // the truck with x 0 is inside now
    // The window now spans cells 0 to 128 in x, which takes in the truck at 0 but still leaves out
    // the one at 150 and the segment at 200.
    window.n = 129;
    aids = BuildVegetationAids(track, window);
    EXPECT_EQ(aids.corridorDiscs.size(), 2u + 2u + 2u);

    window.wrapped = true; // nothing is clipped
    aids = BuildVegetationAids(track, window);
    // The far segment now adds a band, but the zero-length one still has no direction to build a
    // band along, so there are two bands for three segments.
    EXPECT_EQ(aids.bands.size(), 2u);
    EXPECT_EQ(aids.corridorDiscs.size(), 3u * 2u + 3u);
}

TEST_F(VegetationAidsTest, CheckpointsGetTheCorridorPlusTheirSizeAndNoCorridorMeansNoBands)
{
    track.vegetation.corridorFt = -5.0f; // counts as 0
    AddSegment(100 * 64, 100 * 64, 100 * 64 + 200, 100 * 64);
    track.trucks[1].x = track.trucks[1].z = 100 * 64;
    auto checkpoint = std::make_unique<TrackObject>();
    checkpoint->type = kObjectCheckpoint;
    checkpoint->x = 102 * 64;
    checkpoint->z = 230 * 64; // far outside the window: checkpoints are not clipped
    // The fraction is in 256ths of a half foot, so 128 adds the 0.5 seen in the expected centre.
    checkpoint->xFraction = 128;
    checkpoint->length = 30;
    checkpoint->width = 40;
    track.objects.Set(7, std::move(checkpoint));
    auto other = std::make_unique<TrackObject>();
    other->type = kObjectLight;
    track.objects.Set(8, std::move(other));

    VegetationAidsGeometry aids = BuildVegetationAids(track, window);
    EXPECT_TRUE(aids.bands.empty());
    EXPECT_TRUE(aids.corridorDiscs.empty());
    ASSERT_EQ(aids.checkpointDiscs.size(), 1u);
    const AidsDisc& disc = aids.checkpointDiscs[0];
    EXPECT_FLOAT_EQ(disc.radius, 25.0f * 128.0f) << "half the diagonal of 30 x 40 ft";
    EXPECT_FLOAT_EQ(disc.centre[0], float((102 * 64 + 0.5) / 2.0 * 128.0 - 100 * 4096));
    EXPECT_FLOAT_EQ(disc.centre[1], float(230 * 64 / 2.0 * 128.0 - 100 * 4096));
    EXPECT_FLOAT_EQ(disc.centre[2], GetGroundHeightFeet(track.terrain, (102 * 64 + 0.5) / 2.0, 230 * 32.0) * 96.0f);

    track.vegetation.corridorFt = 15.0f;
    aids = BuildVegetationAids(track, window);
    // The corridor is added to the checkpoint's own 25 ft half diagonal: 25 + 15 = 40 ft.
    EXPECT_FLOAT_EQ(aids.checkpointDiscs[0].radius, 40.0f * 128.0f);
    EXPECT_EQ(aids.bands.size(), 1u);
    // Two segment ends and the truck at cell 100 make three. The light object has added nothing to
    // any list.
    EXPECT_EQ(aids.corridorDiscs.size(), 3u);
}
