/*
 * Copies blocks of terrain heights into a clipboard, pastes them elsewhere on a track and checks
 * the heights, the world's edge, the undo step and the refusals. FillPattern gives a grid heights
 * that can be worked out from their coordinates, AreaBrush sets the block's extent, and At reads
 * single points back. Whole-track snapshots taken before a paste are compared again after an undo,
 * a refusal or a cancelled paste. A track's mode has to be set before it is filled, because the
 * mode decides which height array is in use and how wide its rows are.
 */
#include "track/TerrainEdit.h"

#include "TerrainEditTestSupport.h"
#include "track/TrackPOD.h"

#include <gtest/gtest.h>

namespace {

using namespace terraintest;

// A brush of width x height points, unturned.
TerrainBrush AreaBrush(int width, int height, bool fine)
{
    TerrainBrush brush;
    brush.width = width;
    brush.height = height;
    // The rebuild comes last so that it sees the size just set; its callback returns a constant,
    // which keeps the brush the same from run to run.
    RebuildTerrainBrush(brush, fine, [] { return 0; });
    return brush;
}

// Distinct heights: 1000 + 7x + 13z (1/128 ft), wrapped into 0..0xFFFF.
int32_t Pattern(int x, int z)
{
    // Neighbours differ by 7 along x and by 13 along z, so a block that lands one row or column
    // off shows up. The largest value on a side of 1024 is 1000 + 20 * 1023 = 21460, which the
    // mask leaves as it is.
    return (1000 + 7 * x + 13 * z) & 0xFFFF;
}

void FillPattern(CTerrainGrid& grid)
{
    // The Full Map has four points along a cell's edge, 1024 a side for 256 cells, and an array of
    // its own. The 8-bit mode must not come here: it has no 16-bit array to write to.
    const bool fine = grid.GetMode() == kTerrainFullMap;
    const int side = fine ? grid.GetCells() * 4 : grid.GetCells();
    int32_t* heights = fine ? grid.GetFullMapHeights() : grid.GetHeights16();
    for (int z = 0; z < side; ++z)
        for (int x = 0; x < side; ++x)
            heights[std::size_t(z) * side + x] = Pattern(x, z);
    grid.SyncBytesFromHeights();
}

int32_t At(CTerrainGrid& grid, int x, int z)
{
    const bool fine = grid.GetMode() == kTerrainFullMap;
    const int side = fine ? grid.GetCells() * 4 : grid.GetCells();
    const int32_t* heights = fine ? grid.GetFullMapHeights() : grid.GetHeights16();
    return heights[std::size_t(z) * side + x];
}

class TerrainAreaModeTest : public ::testing::TestWithParam<TerrainMode>
{
};

// A 3 x 2 block: rows z - 0 .. z + 1, columns x - 1 .. x + 1.
TEST_P(TerrainAreaModeTest, CopiedBlockLandsCentredAndIsOneUndoStep)
{
    CTrackPOD track;
    ASSERT_TRUE(track.terrain.SetMode(GetParam()));
    const bool fine = GetParam() == kTerrainFullMap;
    FillPattern(track.terrain);
    TerrainClipboard clipboard;
    // The block starts (size - 1) / 2 before the centre, rounded down: width 3 around 50 starts at
    // 49, height 2 around 60 starts at 60.
    ASSERT_TRUE(CopyTerrainArea(track.terrain, AreaBrush(3, 2, fine), 50, 60, clipboard));
    EXPECT_EQ(clipboard.width, 3);
    EXPECT_EQ(clipboard.height, 2);
    EXPECT_EQ(clipboard.fine, fine);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(clipboard.values[i * 3 + j], Pattern(49 + j, 60 + i)) << i << " " << j;

    const TerrainState before = Capture(track);
    TerrainUndo undo;
    const TerrainEditResult paste = PasteTerrainArea(track, undo, clipboard, 100, 120);
    ASSERT_TRUE(paste.applied);
    EXPECT_FALSE(paste.check.cancelled);
    EXPECT_EQ(paste.changed.left, 99);
    EXPECT_EQ(paste.changed.top, 120);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(At(track.terrain, 99 + j, 120 + i), Pattern(49 + j, 60 + i));
    // Two points just outside the pasted 3 x 2 block, one column to its left and one row past its
    // end, still hold the pattern.
    EXPECT_EQ(At(track.terrain, 98, 120), Pattern(98, 120));
    EXPECT_EQ(At(track.terrain, 99, 122), Pattern(99, 122));
    // The 8-bit copy follows the pasted heights.
    if (!fine) {
        EXPECT_EQ(track.terrain.GetCellHeight8(100, 120), RoundHeightToByte(Pattern(50, 60)));
    }
    ASSERT_TRUE(undo.Undo(track));
    EXPECT_TRUE(Capture(track) == before);
}

// At the world's edge the 32-ft grids copy and paste only the inside part
// (clipboard entries outside keep what they held); the Full Map wraps.
TEST_P(TerrainAreaModeTest, EdgesAreClippedOnTheCoarseGridsAndWrapOnTheFullMap)
{
    CTrackPOD track;
    ASSERT_TRUE(track.terrain.SetMode(GetParam()));
    const bool fine = GetParam() == kTerrainFullMap;
    const int side = fine ? 1024 : 256;
    FillPattern(track.terrain);
    TerrainClipboard clipboard;
    std::fill(clipboard.values.begin(), clipboard.values.end(), -7);
    // Around (0, 0) entry 0 is the point (-1, -1), entry 2 is (1, -1), entry 4 the centre and
    // entry 8 (1, 1). On the Full Map -1 becomes 1023.
    ASSERT_TRUE(CopyTerrainArea(track.terrain, AreaBrush(3, 3, fine), 0, 0, clipboard));
    EXPECT_EQ(clipboard.values[0], fine ? Pattern(side - 1, side - 1) : -7);
    EXPECT_EQ(clipboard.values[2], fine ? Pattern(1, side - 1) : -7);
    EXPECT_EQ(clipboard.values[4], Pattern(0, 0));
    EXPECT_EQ(clipboard.values[8], Pattern(1, 1));

    // A block of 9 known values pasted at the far corner.
    for (int i = 0; i < 9; ++i)
        clipboard.values[i] = 3000 + i;
    TerrainUndo undo;
    ASSERT_TRUE(PasteTerrainArea(track, undo, clipboard, side - 1, side - 1).applied);
    EXPECT_EQ(At(track.terrain, side - 2, side - 2), 3000);
    EXPECT_EQ(At(track.terrain, side - 1, side - 1), 3004);
    // Entries 8, 7 and 2 lie past the far corner. The Full Map puts them at (0, 0), (1023, 0) and
    // (0, 1022); on the 32-ft grids those points keep the pattern.
    EXPECT_EQ(At(track.terrain, 0, 0), fine ? 3008 : Pattern(0, 0));
    EXPECT_EQ(At(track.terrain, side - 1, 0), fine ? 3007 : Pattern(side - 1, 0));
    EXPECT_EQ(At(track.terrain, 0, side - 2), fine ? 3002 : Pattern(0, side - 2));
}

INSTANTIATE_TEST_SUITE_P(Modes, TerrainAreaModeTest,
                         ::testing::Values(kTerrainFiner16, kTerrainSpline16, kTerrainFullMap));

TEST(TerrainAreaTest, EightBitGridCopiesTimes256AndPastesRounded)
{
    CTrackPOD track;
    ASSERT_EQ(track.terrain.GetMode(), kTerrainTraditional8);
    SetPoints(track, 0, 0, 255, 255, 40);
    SetPoints(track, 70, 70, 70, 70, 200);
    track.terrain.MarkHeightsChanged();
    TerrainClipboard clipboard;
    std::fill(clipboard.values.begin(), clipboard.values.end(), -7);
    ASSERT_TRUE(CopyTerrainArea(track.terrain, AreaBrush(3, 3, false), 71, 71, clipboard));
    EXPECT_FALSE(clipboard.fine);
    EXPECT_EQ(clipboard.values[0], 200 * 256);
    EXPECT_EQ(clipboard.values[4], 40 * 256);
    ASSERT_TRUE(CopyTerrainArea(track.terrain, AreaBrush(3, 3, false), 0, 0, clipboard));
    EXPECT_EQ(clipboard.values[0], 200 * 256); // outside: kept from the copy before
    EXPECT_EQ(clipboard.values[4], 40 * 256);
    EXPECT_EQ(clipboard.values[8], 40 * 256);

    // Values from a 16-bit copy round to the nearest step, at most 255.
    const int32_t values[9] = {127, 128, 383, 384, 300 * 256, 0, 25600, 65535, 256};
    // Adding half a step and dividing by 256 gives these bytes: 383 + 128 = 511 gives 1, 384 + 128
    // = 512 gives 2, and 65535 would give 256 but stops at 255.
    const int expected[9] = {0, 1, 1, 2, 255, 0, 100, 255, 1};
    std::copy(values, values + 9, clipboard.values.begin());
    TerrainUndo undo;
    ASSERT_TRUE(PasteTerrainArea(track, undo, clipboard, 10, 10).applied);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(track.terrain.GetCellHeight8(9 + i % 3, 9 + i / 3), expected[i]) << i;
    // At the edge only the inside points are written.
    ASSERT_TRUE(PasteTerrainArea(track, undo, clipboard, 0, 0).applied);
    // The centre entry, 300 * 256, lands on (0, 0) as 255, and nothing wraps round to the far
    // column or corner.
    EXPECT_EQ(track.terrain.GetCellHeight8(0, 0), 255);
    EXPECT_EQ(track.terrain.GetCellHeight8(255, 255), 40);
    EXPECT_EQ(track.terrain.GetCellHeight8(255, 0), 40);
}

TEST(TerrainAreaTest, PasteKeepsToTheGridKindAndTheHighestHeight)
{
    CTrackPOD track;
    ASSERT_TRUE(track.terrain.SetMode(kTerrainFiner16));
    TerrainClipboard clipboard;
    TerrainUndo undo;
    EXPECT_FALSE(CanPasteTerrainArea(clipboard, track.terrain));
    EXPECT_FALSE(PasteTerrainArea(track, undo, clipboard, 10, 10).applied);
    // The block takes the turned brush's extent.
    TerrainBrush turned = AreaBrush(5, 5, false);
    turned.orientation = 1;
    RebuildTerrainBrush(turned, false, [] { return 0; });
    ASSERT_TRUE(CopyTerrainArea(track.terrain, turned, 10, 10, clipboard));
    EXPECT_EQ(clipboard.width, 7);
    EXPECT_EQ(clipboard.height, 7);
    ASSERT_TRUE(CopyTerrainArea(track.terrain, AreaBrush(1, 1, false), 10, 10, clipboard));
    EXPECT_TRUE(CanPasteTerrainArea(clipboard, track.terrain));
    clipboard.values[0] = 0x20000;
    ASSERT_TRUE(PasteTerrainArea(track, undo, clipboard, 10, 10).applied);
    EXPECT_EQ(track.terrain.GetHeights16()[10 * 256 + 10], track.terrain.GetMaxHeight());
    ASSERT_TRUE(undo.IsUsable(track));

    // A block of the 32-ft grid does not go onto a Full Map, nor the reverse;
    // a refused paste leaves the undo alone.
    ASSERT_TRUE(track.terrain.SetMode(kTerrainFullMap));
    EXPECT_FALSE(CanPasteTerrainArea(clipboard, track.terrain));
    const TerrainState before = Capture(track);
    EXPECT_FALSE(PasteTerrainArea(track, undo, clipboard, 10, 10).applied);
    EXPECT_TRUE(Capture(track) == before);
    TerrainClipboard fineClipboard;
    ASSERT_TRUE(CopyTerrainArea(track.terrain, AreaBrush(4, 4, true), 40, 40, fineClipboard));
    EXPECT_TRUE(CanPasteTerrainArea(fineClipboard, track.terrain));
    ASSERT_TRUE(track.terrain.SetMode(kTerrainSpline16));
    EXPECT_FALSE(CanPasteTerrainArea(fineClipboard, track.terrain));
    // What counts is the grid kind and not the exact mode: a block copied in one 32-ft mode goes
    // onto the other.
    EXPECT_TRUE(CanPasteTerrainArea(clipboard, track.terrain));
}

TEST(TerrainAreaTest, PasteThatSpillsALakeIsTakenBack)
{
    CTrackPOD track;
    MakeLakeTrack(track, kTerrainFiner16);
    TerrainClipboard clipboard;
    // A block of ground below the lake's floor, laid over its west wall.
    ASSERT_TRUE(CopyTerrainArea(track.terrain, AreaBrush(5, 5, false), 100, 100, clipboard));
    // The block covers columns 17 to 21 and rows 23 to 27 and so cuts through the wall at columns
    // 18 and 19. Its height of 512 is byte 2, below the floor's 5.
    std::fill(clipboard.values.begin(), clipboard.values.begin() + 25, 512);
    const TerrainState before = Capture(track);
    TerrainUndo undo;
    const TerrainEditResult paste = PasteTerrainArea(track, undo, clipboard, 19, 25);
    // A paste that spills is carried out first and then taken back, so applied and cancelled are
    // both set, the track is as before and no undo step is left.
    ASSERT_TRUE(paste.applied);
    ASSERT_TRUE(paste.check.cancelled);
    EXPECT_EQ(paste.check.caption, "Paste Area");
    EXPECT_EQ(paste.check.message,
              "Paste Area was cancelled: Lake 1 - The water spills over the rim - lower the "
              "height or raise the rim");
    EXPECT_TRUE(Capture(track) == before);
    EXPECT_FALSE(undo.IsUsable(track));
}

} // namespace
