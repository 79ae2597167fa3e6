/*
 * Tests the editing operations on a track's ground boxes: insert, paste, copy, delete, turn,
 * mirror, paint and change of heights. Insertion, deletion and height changes must keep two stores
 * in step, the table of box slots and the low and high layers with one byte per cell, so several
 * tests look at both. A fresh track is a Classic one, with heights in steps of 256 and the high
 * layer deciding whether a cell is taken; after MakeVersion6 heights are fine and the table
 * decides. A refused insertion or paste returns -1.
 */
#include "track/GroundBoxEdit.h"

#include "track/TrackPOD.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// The framework builds a new fixture for each test, so boxes and layers do not carry over.
class GroundBoxEditTest : public ::testing::Test
{
protected:
    void MakeVersion6() { ASSERT_TRUE(track.SetWorldSize(true, 256, false)); }
    // Dereferences the slot unchecked, so assert first that the insertion returned a slot.
    GroundBox& Box(int slot) { return *track.groundBoxes.Get(slot); }
    int LowByte(int x, int z) { return *track.GroundBoxLowAt(x, z); }
    int HighByte(int x, int z) { return *track.GroundBoxHighAt(x, z); }

    CTrackPOD track;
};

} // namespace

TEST_F(GroundBoxEditTest, InsertFillsFirstFreeSlotWithCellCentreLayersAndTexture)
{
    track.groundBoxes.Set(0, std::make_unique<GroundBox>());
    track.groundBoxes.Get(0)->cellX = 100; // a box elsewhere holds slot 0
    const int slot = InsertGroundBox(track, 10, 20, 0x4000, 0x8000, 7);
    ASSERT_EQ(slot, 1);
    const GroundBox& box = Box(slot);
    EXPECT_EQ(box.cellX, 10u);
    EXPECT_EQ(box.cellZ, 20u);
    EXPECT_EQ(box.width, 1);
    EXPECT_EQ(box.depth, 1);
    // A cell is 64 units wide and the centre lies half a cell in: 10 * 64 + 32 = 672.
    EXPECT_EQ(box.centreX, 10 * 64 + 32);
    EXPECT_EQ(box.centreZ, 20 * 64 + 32);
    EXPECT_EQ(box.midHeight, 0x6000);
    // The layers hold the height divided by 256, so 0x4000 becomes 0x40.
    EXPECT_EQ(LowByte(10, 20), 0x40);
    EXPECT_EQ(HighByte(10, 20), 0x80);
    for (uint16_t word : box.textures)
        EXPECT_EQ(word, 7);
    // Without a selected texture the faces stay as a new box has them.
    const int other = InsertGroundBox(track, 11, 20, 0x4000, 0x8000, -1);
    ASSERT_GE(other, 0);
    for (uint16_t word : Box(other).textures)
        EXPECT_EQ(word, 0);
}

TEST_F(GroundBoxEditTest, InsertRefusesOccupiedCellFullTableAndCellsOutsideWorld)
{
    ASSERT_GE(InsertGroundBox(track, 5, 5, 0, 0x200, -1), 0);
    EXPECT_EQ(InsertGroundBox(track, 5, 5, 0, 0x200, -1), -1);
    EXPECT_EQ(InsertGroundBox(track, -1, 5, 0, 0x200, -1), -1);
    // Cells run from 0 to 255 here, so 256 is the first one outside.
    EXPECT_EQ(InsertGroundBox(track, 5, 256, 0, 0x200, -1), -1);
    // On a Classic track the high layer decides: a top below 2 ft leaves the cell free.
    ASSERT_GE(InsertGroundBox(track, 6, 6, 0, 0xFF, -1), 0);
    // 0xFF / 256 rounds down to 0, which reads as no box although the table has one.
    EXPECT_EQ(HighByte(6, 6), 0);
    EXPECT_FALSE(HasGroundBoxAt(track, 6, 6));
    EXPECT_GE(InsertGroundBox(track, 6, 6, 0, 0x200, -1), 0);

    // Fills the remaining slots directly, without marking layers, so cell (50, 50) still looks
    // free and only the full table can cause the refusal.
    for (long i = 0; i < CTrackPOD::kGroundBoxSlots; ++i)
        if (!track.groundBoxes.Get(i))
            track.groundBoxes.Set(i, std::make_unique<GroundBox>());
    EXPECT_EQ(InsertGroundBox(track, 50, 50, 0, 0x200, -1), -1);
    // A refused insertion must not leave a mark in the layers.
    EXPECT_EQ(HighByte(50, 50), 0);
}

TEST_F(GroundBoxEditTest, VersionSixTrackFindsBoxesInItsTable)
{
    MakeVersion6();
    ASSERT_GE(InsertGroundBox(track, 3, 4, 0, 0x80, -1), 0); // below 2 ft
    // The high layer byte is 0 here too, so only a search of the table can find this box.
    EXPECT_TRUE(HasGroundBoxAt(track, 3, 4));
    EXPECT_EQ(InsertGroundBox(track, 3, 4, 0, 0x200, -1), -1);
}

TEST_F(GroundBoxEditTest, PasteClampsHeightsForTheTrackAndTakesFaces)
{
    GroundBox copied;
    copied.lowHeight = 0x4321;
    copied.highHeight = 0x4380; // same 2-ft step as the bottom
    for (int i = 0; i < 6; ++i)
        copied.textures[i] = static_cast<uint16_t>(0xC000 | (i + 1));
    // A pasted box covers one cell whatever the copied size, as the width check below shows.
    copied.width = 3;
    const int slot = PasteGroundBox(track, 8, 9, copied);
    ASSERT_GE(slot, 0);
    const GroundBox& box = Box(slot);
    EXPECT_EQ(box.lowHeight, 0x4300);  // whole steps, rounded down
    // Both heights round down to 0x4300, so the top is raised by one step of 0x100.
    EXPECT_EQ(box.highHeight, 0x4400); // kept above the bottom
    EXPECT_EQ(box.width, 1);
    EXPECT_EQ(box.textures[5], 0xC006);
    EXPECT_EQ(HighByte(8, 9), 0x44);
    EXPECT_EQ(PasteGroundBox(track, 8, 9, copied), -1);

    CTrackPOD fine;
    ASSERT_TRUE(fine.SetWorldSize(true, 256, false));
    copied.lowHeight = 0x500;
    copied.highHeight = 0x300; // a top under the bottom
    const int fineSlot = PasteGroundBox(fine, 1, 1, copied);
    ASSERT_GE(fineSlot, 0);
    const GroundBox& fineBox = *fine.groundBoxes.Get(fineSlot);
    EXPECT_GT(fineBox.highHeight, fineBox.lowHeight);
    // With fine heights the smallest gap is 1, so the top becomes 0x500 + 1.
    EXPECT_EQ(fineBox.highHeight, 0x501);
}

TEST_F(GroundBoxEditTest, CopyKeepsSizeHeightsAndFaces)
{
    GroundBox box;
    box.cellX = 40;
    box.width = 2;
    box.depth = 3;
    box.lowHeight = 11;
    box.highHeight = 999;
    box.textures[2] = 0x5123;
    GroundBox copied;
    CopyGroundBox(box, copied);
    EXPECT_EQ(copied.width, 2);
    EXPECT_EQ(copied.depth, 3);
    // Copying leaves the heights unrounded; fitting them to the track happens on pasting. The cell
    // is not copied.
    EXPECT_EQ(copied.lowHeight, 11);
    EXPECT_EQ(copied.highHeight, 999);
    EXPECT_EQ(copied.textures[2], 0x5123);
    EXPECT_EQ(copied.cellX, 0u);
}

TEST_F(GroundBoxEditTest, DeleteClearsSlotLayersAndNamesNeighbours)
{
    const int centre = InsertGroundBox(track, 20, 20, 0, 0x400, -1);
    const int east = InsertGroundBox(track, 21, 20, 0, 0x400, -1);
    const int south = InsertGroundBox(track, 20, 21, 0, 0x400, -1);
    // Shares only a corner with the centre box, so it must not be named as a neighbour.
    const int diagonal = InsertGroundBox(track, 21, 21, 0, 0x400, -1);
    const int west = InsertGroundBox(track, 19, 20, 0, 0x400, -1);
    ASSERT_GE(std::min({centre, east, south, diagonal, west}), 0);
    std::vector<int> neighbours;
    // The caller takes ownership of the removed box, and its slot becomes null.
    std::unique_ptr<GroundBox> removed = DeleteGroundBox(track, centre, neighbours);
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(track.groundBoxes.Get(centre), nullptr);
    EXPECT_EQ(LowByte(20, 20), 0);
    EXPECT_EQ(HighByte(20, 20), 0);
    // The comparison includes the order, which here is also that of the slots.
    EXPECT_EQ(neighbours, (std::vector<int>{east, south, west}));
    // Nothing more goes from an emptied slot.
    EXPECT_EQ(DeleteGroundBox(track, centre, neighbours), nullptr);
    // The list from the previous call must be cleared even when nothing is deleted.
    EXPECT_TRUE(neighbours.empty());
    EXPECT_EQ(track.groundBoxes.CountFilled(), 4u);
}

TEST_F(GroundBoxEditTest, TurnsAndMirrorsCycleAndKeepOtherBits)
{
    GroundBox box;
    box.textures[2] = 0x2ABC; // bit 13 and a texture
    for (int i = 0; i < 4; ++i) {
        // The top two bits count the turns from 0 to 3, and the fourth turn wraps to 0.
        EXPECT_EQ(box.textures[2] >> 14, i);
        EXPECT_EQ(box.textures[2] & 0x3FFF, 0x2ABC);
        ASSERT_TRUE(RotateBoxFace(box, 2));
    }
    EXPECT_EQ(box.textures[2], 0x2ABC);
    ASSERT_TRUE(MirrorBoxFace(box, 2));
    // Mirroring toggles bit 12: 0x2ABC becomes 0x3ABC and then 0x2ABC again.
    EXPECT_EQ(box.textures[2], 0x3ABC);
    ASSERT_TRUE(MirrorBoxFace(box, 2));
    EXPECT_EQ(box.textures[2], 0x2ABC);
    EXPECT_FALSE(MirrorBoxFace(box, 6));
    EXPECT_FALSE(RotateBoxFace(box, -1));
}

TEST_F(GroundBoxEditTest, PaintScopesChooseFacesAndKeepFlags)
{
    struct Case
    {
        int scope;
        int face;
        std::array<bool, 6> painted;
    };
    // Faces 0 to 3 are the sides, 4 and 5 the top and bottom. Only kPaintFace uses the face
    // argument, and scopes outside the known ones paint nothing.
    const Case cases[] = {
        {kPaintFace, 3, {false, false, false, true, false, false}},
        {kPaintSides, 4, {true, true, true, true, false, false}},
        {kPaintTopBottom, 0, {false, false, false, false, true, true}},
        {kPaintAllFaces, 0, {true, true, true, true, true, true}},
        {0, 1, {false, false, false, false, false, false}},
        {5, 1, {false, false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        GroundBox box;
        for (int i = 0; i < 6; ++i)
            box.textures[i] = static_cast<uint16_t>(0xF000 | i);
        // Replaces the low bits and keeps the top four: a painted 0xF002 becomes 0xF123.
        PaintBoxFaces(box, c.scope, c.face, 0x123);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(box.textures[i], c.painted[std::size_t(i)] ? 0xF123 : (0xF000 | i))
                << "scope " << c.scope << " face " << i;
    }
}

TEST_F(GroundBoxEditTest, NewHeightsUpdateMidAndLayersOnlyWhenChanged)
{
    const int slot = InsertGroundBox(track, 30, 30, 0x100, 0x300, -1);
    GroundBox& box = Box(slot);
    // Equal heights return false, which tells the caller that nothing changed.
    EXPECT_FALSE(SetGroundBoxHeights(track, box, 0x100, 0x300));
    EXPECT_TRUE(SetGroundBoxHeights(track, box, 0x200, 0x600));
    EXPECT_EQ(box.midHeight, 0x400);
    EXPECT_EQ(LowByte(30, 30), 2);
    EXPECT_EQ(HighByte(30, 30), 6);
}

TEST_F(GroundBoxEditTest, BarHeightsRoundToWholeStepsOnClassicTracks)
{
    GroundBox box;
    box.lowHeight = 0x1234;
    box.highHeight = 0x56FF;
    int32_t top = 0, bottom = 0;
    // The outputs come top first, then bottom, the reverse of the low, high order used elsewhere.
    GroundBoxBarHeights(track, box, top, bottom);
    EXPECT_EQ(top, 0x5600);
    EXPECT_EQ(bottom, 0x1200);
    // The same box now gives its exact heights, so the rounding depends on the track and does not
    // alter the box.
    MakeVersion6();
    GroundBoxBarHeights(track, box, top, bottom);
    EXPECT_EQ(top, 0x56FF);
    EXPECT_EQ(bottom, 0x1234);
}
