/*
 * Checks how dialog field values are formatted, applied to single objects, applied to a group
 * turned as one body, and undone from a snapshot. The objects stand on flat ground 16 steps high,
 * so an expected y is 16 plus the clearance. Edits travel as a GroupFieldEdits built from index
 * and value pairs, and the results are read through references taken when the objects were added.
 * Applied singly, the height field sets the clearance; moved as one, it adds to it.
 */
#include "track/ObjectGroupEdit.h"

#include "track/ObjectNudges.h"
#include "track/TrackPOD.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

constexpr double kDegree = kObjectAnglePi / 180.0;

class ObjectGroupEditTest : public ::testing::Test
{
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs on ground of
    // another mode.
    void SetUp() override
    {
        ASSERT_TRUE(track->terrain.SetMode(kTerrainFiner16));
        CTerrainGrid& terrain = track->terrain;
        const int cells = terrain.GetCells();
        std::fill_n(terrain.GetHeights16(), std::size_t(cells) * cells, 4096); // 16 steps everywhere
        terrain.MarkHeightsChanged();
    }
    // The track owns the object; the reference stays valid until the slot is filled again, because
    // only the pointer moves into it. ASSERT macros cannot stand in a function that returns a
    // value, hence EXPECT.
    TrackObject& Add(int slot, int32_t x, int32_t z, int32_t above)
    {
        auto object = std::make_unique<TrackObject>();
        TrackObject& ref = *object;
        EXPECT_TRUE(track->objects.Set(slot, std::move(object)));
        ref.x = x;
        ref.z = z;
        ref.heightAboveGround = above;
        ref.yFraction = 0;
        // Derives y from the ground and the clearance, so it comes after the fields above: a
        // clearance of 3 gives y = 19.
        track->PlaceObjectOnGround(ref);
        return ref;
    }
    // Marks the listed fields as edited, so a listed 0 differs from a field left out. Indices
    // follow the order of the formatted texts: 0 mass, 1 clearance, 2 psi, 3 phi, 4 theta, 5
    // width, 6 length, 7 height.
    static GroupFieldEdits Edit(std::initializer_list<std::pair<int, double>> fields, bool moveAsOne = false)
    {
        GroupFieldEdits edits;
        for (auto [field, value] : fields) {
            edits.edited[std::size_t(field)] = true;
            edits.value[std::size_t(field)] = value;
        }
        edits.moveAsOne = moveAsOne;
        return edits;
    }

    std::unique_ptr<CTrackPOD> track = std::make_unique<CTrackPOD>();
};

} // namespace

TEST_F(ObjectGroupEditTest, FieldsAreFormattedAsTheDialogShowsThem)
{
    TrackObject& a = Add(0, 1000, 1000, 3);
    a.mass = 1234.9f;
    a.psi = float(-90 * kDegree);
    a.phi = float(370 * kDegree);
    a.theta = float(12.3 * kDegree);
    a.width = 7;
    a.length = 8;
    a.height = 0;
    a.yFraction = 64; // measured on 16-bit ground: 3 steps and a quarter
    // The mass is cut, not rounded, and angles are brought into one turn: -90 becomes 270 and 370
    // becomes 10.
    const auto texts = FormatGroupFields(*track, a);
    EXPECT_EQ(texts[0], "1234");
    EXPECT_EQ(texts[1], "3.250");
    EXPECT_EQ(texts[2], "270.00");
    EXPECT_EQ(texts[3], "10.00");
    EXPECT_EQ(texts[4], "12.30");
    EXPECT_EQ(texts[5], "7");
    EXPECT_EQ(texts[6], "8");
    EXPECT_EQ(texts[7], "0");

    // x counts half-feet, so 1000 is 500 ft; y counts 2-ft steps, so 19 and a quarter is 38.5 ft.
    EXPECT_EQ(GetObjectFeet(a)[0], 500.0);
    EXPECT_EQ(GetObjectFeet(a)[2], (a.y + 64 / 256.0) * 2.0);
}

TEST_F(ObjectGroupEditTest, SnapshotPutsEveryValueBackFractionsIncluded)
{
    TrackObject& a = Add(0, 1000, 1000, 3);
    TrackObject& b = Add(5, 1300, 900, 0);
    a.xFraction = 17;
    a.zFraction = 200;
    a.yFraction = 33;
    a.cabOffset[0] = 4;
    a.psi = 0.5f;
    b.SetModelName("TREE.BIN");
    const std::vector<int> slots{0, 5};
    const GroupSnapshot snapshot = TakeGroupSnapshot(*track, slots);
    ASSERT_EQ(snapshot.size(), 2u);
    const TrackObject before = a;

    const GroupFieldEdits edits = Edit({{1, 7.5}, {2, 90}, {3, 10}, {4, 20}, {5, 3}, {6, 4}, {7, 5}});
    for (int slot : slots)
        ApplyGroupFields(*track, edits, *track->objects.Get(slot), 500);
    RotateGroup(*track, Edit({{2, 45}, {1, 2}}, true), slots, 500);
    // Without a real move here, the checks after the restore could pass with nothing restored.
    ASSERT_NE(a.x, before.x);
    RestoreGroupSnapshot(*track, snapshot);
    EXPECT_EQ(a.x, before.x);
    EXPECT_EQ(a.z, before.z);
    EXPECT_EQ(a.y, before.y);
    EXPECT_EQ(a.xFraction, 17);
    EXPECT_EQ(a.zFraction, 200);
    EXPECT_EQ(a.yFraction, 33);
    EXPECT_EQ(a.heightAboveGround, before.heightAboveGround);
    EXPECT_EQ(a.psi, 0.5f);
    EXPECT_EQ(a.phi, before.phi);
    EXPECT_EQ(a.theta, before.theta);
    EXPECT_EQ(a.width, before.width);
    EXPECT_EQ(a.cabOffset[0], 4);
}

TEST_F(ObjectGroupEditTest, EditedFieldsApplyAndSizesOnlyToPlainBoxes)
{
    TrackObject& box = Add(0, 1000, 1000, 3);
    TrackObject& model = Add(1, 1100, 1000, 3);
    model.SetModelName("TREE.BIN");
    const int32_t modelWidth = model.width;
    const float keptPitch = box.phi;

    const GroupFieldEdits edits = Edit({{1, 5.5}, {2, 90}, {4, 45}, {5, 9}});
    ApplyGroupFields(*track, edits, box, 500);
    ApplyGroupFields(*track, edits, model, 500);
    for (TrackObject* o : {&box, &model}) {
        int32_t whole = 0, fraction = 0;
        track->GetObjectClearance(*o, whole, fraction);
        // 5.5 steps split into 5 whole ones and 0.5 * 256 = 128.
        EXPECT_EQ(whole, 5);
        EXPECT_EQ(fraction, 128);
        EXPECT_FLOAT_EQ(o->psi, float(90 * kDegree));
        EXPECT_FLOAT_EQ(o->theta, float(45 * kDegree));
    }
    EXPECT_EQ(box.phi, keptPitch); // field 3 not edited
    EXPECT_EQ(box.width, 9);
    EXPECT_EQ(box.length, 64); // field 6 not edited
    EXPECT_EQ(model.width, modelWidth);

    // At the limit: the limit, without its fraction.
    ApplyGroupFields(*track, Edit({{1, 612.75}}), box, 600);
    EXPECT_EQ(box.heightAboveGround, 600);
    EXPECT_EQ(box.y, 16 + 600);
    EXPECT_EQ(box.yFraction, 0);
}

TEST_F(ObjectGroupEditTest, MoveAsOneTurnsTheGroupAboutItsCentre)
{
    TrackObject& a = Add(0, 1000, 1000, 2);
    TrackObject& b = Add(1, 1200, 1000, 2);
    const std::vector<int> slots{0, 1};

    // All fields 0: nothing moves.
    RotateGroup(*track, Edit({{1, 0}, {2, 0}, {3, 0}, {4, 0}}, true), slots, 500);
    EXPECT_EQ(a.x, 1000);
    EXPECT_EQ(b.x, 1200);

    // A quarter turn: both now stand on the line through the centre across the old one.
    RotateGroup(*track, Edit({{2, 90}}, true), slots, 500);
    // The centre is x 1100, z 1000 and each object is 100 from it, so a quarter turn puts both at
    // x 1100, with z 900 and 1100.
    EXPECT_EQ(a.x, 1100);
    EXPECT_EQ(b.x, 1100);
    EXPECT_EQ(a.xFraction, 0);
    // Using min and max leaves open which object lands on which side, so the sense of the turn is
    // not fixed.
    EXPECT_EQ(std::min(a.z, b.z), 900);
    EXPECT_EQ(std::max(a.z, b.z), 1100);
    EXPECT_NE(a.z, b.z);
    // Each object's own orientation turned by a quarter turn as well.
    for (const TrackObject* o : {&a, &b}) {
        const double degrees = o->psi / kDegree;
        EXPECT_TRUE(std::abs(degrees - 90) < 1e-3 || std::abs(degrees - 270) < 1e-3) << degrees;
        EXPECT_EQ(o->heightAboveGround, 2);
    }
}

TEST_F(ObjectGroupEditTest, MoveAsOneWithOnlyARiseLiftsEveryObject)
{
    TrackObject& a = Add(0, 1000, 1000, 2);
    TrackObject& b = Add(1, 1300, 1700, 0);
    b.xFraction = 99;
    const std::vector<int> slots{0, 1};
    RotateGroup(*track, Edit({{1, 5}}, true), slots, 500);
    // The rise adds to each object's own clearance: 2 + 5 and 0 + 5.
    EXPECT_EQ(a.heightAboveGround, 7);
    EXPECT_EQ(b.heightAboveGround, 5);
    EXPECT_EQ(a.y, 16 + 7);
    EXPECT_EQ(a.x, 1000);
    EXPECT_EQ(b.x, 1300);
    EXPECT_EQ(b.xFraction, 99);
    EXPECT_EQ(b.z, 1700);

    // Lifted past the limit: held at it.
    RotateGroup(*track, Edit({{1, 1000}}, true), slots, 500);
    EXPECT_EQ(a.heightAboveGround, 500);
    EXPECT_EQ(a.y, 16 + 500);
    EXPECT_EQ(a.yFraction, 0);
}
