#include "track/TextureEdit.h"

#include "track/GroundBox.h"
#include "track/TerrainGrid.h"
#include "track/TrackPOD.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// An 8 x 8 world whose tiles tell their cell: slot = 10 * z + x + 1.
struct SmallWorld
{
    static constexpr int kCells = 8;
    std::vector<uint16_t> tiles = std::vector<uint16_t>(kCells * kCells);
    TileMap map{tiles, kCells};

    SmallWorld()
    {
        for (int z = 0; z < kCells; ++z)
            for (int x = 0; x < kCells; ++x)
                map.At(x, z) = uint16_t(10 * z + x + 1);
    }
    uint16_t At(int x, int z) const { return map.At(x, z); }
};

uint16_t Tile(int slot, int turns = 0, bool mirror = false)
{
    return uint16_t(slot | (mirror ? kTileMirrorFlag : 0) | (turns << kTileTurnShift));
}

TEST(TextureEditTest, TileTurnsAndMirror)
{
    const uint16_t tile = Tile(1023) | 0x2000;
    uint16_t t = tile;
    for (int i = 1; i <= 4; ++i) {
        t = TurnTile(t);
        EXPECT_EQ(t >> kTileTurnShift, i & 3);
        EXPECT_EQ(t & 0x3FFF, tile & 0x3FFF); // slot, mirror and bit 13 untouched
    }
    EXPECT_EQ(t, tile);
    EXPECT_EQ(MirrorTile(MirrorTile(tile)), tile);
    EXPECT_EQ(MirrorTile(tile) & kTileMirrorFlag, kTileMirrorFlag);
    // An area turn turns a mirrored tile the other way.
    EXPECT_EQ(TurnTileWithArea(Tile(5, 0)), Tile(5, 1));
    EXPECT_EQ(TurnTileWithArea(Tile(5, 0, true)), Tile(5, 3, true));
    EXPECT_EQ(TurnTileWithArea(Tile(5, 3)), Tile(5, 0));
}

TEST(TextureEditTest, FillTurnAndMirrorEveryTileOfTheArea)
{
    SmallWorld w;
    w.map.At(2, 2) = Tile(7, 2, true);
    const TileRect area{1, 2, 3, 3};
    EXPECT_EQ(TurnTiles(w.map, area), area);
    EXPECT_EQ(w.At(2, 2), Tile(7, 3, true));
    EXPECT_EQ(w.At(1, 2), Tile(22, 1));
    EXPECT_EQ(w.At(0, 2), 21); // outside the area
    EXPECT_EQ(MirrorTiles(w.map, area), area);
    EXPECT_EQ(w.At(2, 2), Tile(7, 3, false));
    EXPECT_EQ(w.At(3, 3), Tile(34, 1, true));

    // Painting writes the whole tile; a slot that is no slot writes nothing.
    EXPECT_EQ(FillTiles(w.map, area, 9), area);
    for (int z = 2; z <= 3; ++z)
        for (int x = 1; x <= 3; ++x)
            EXPECT_EQ(w.At(x, z), 9);
    EXPECT_FALSE(FillTiles(w.map, area, -1).IsSet());
    EXPECT_FALSE(FillTiles(w.map, area, 4096).IsSet());
    EXPECT_EQ(w.At(1, 2), 9);

    // An area reaching past the world's edge writes only inside it.
    EXPECT_EQ(FillTiles(w.map, {6, 6, 9, 9}, 3), (TileRect{6, 6, 7, 7}));
    EXPECT_EQ(w.At(7, 7), 3);
    EXPECT_FALSE(FillTiles(w.map, {8, 0, 9, 1}, 3).IsSet());
}

TEST(TextureEditTest, TurnAreaOfANonSquareAreaAndItsUndo)
{
    SmallWorld w;
    const std::vector<uint16_t> before = w.tiles;
    // 3 wide, 1 deep at (2, 1): the turned area is 1 wide and 3 deep below the corner.
    const TileRect area{2, 1, 4, 1};
    EXPECT_EQ(TurnedAreaRect(w.map, area), (TileRect{2, 1, 2, 3}));
    const TileRect undoRect = TurnAreaUndoRect(w.map, area);
    EXPECT_EQ(undoRect, (TileRect{2, 1, 4, 3}));

    TextureUndoRect undo;
    undo.roadUndo = true;
    undo.Save(w.map, undoRect);
    EXPECT_TRUE(undo.valid);
    EXPECT_FALSE(undo.roadUndo);

    EXPECT_EQ(TurnArea(w.map, area), (TileRect{2, 1, 2, 3}));
    // Cell (x0 + dx, z0 + dz) takes the old tile at (x0 + w - 1 - dz, z0 + dx), one turn more.
    EXPECT_EQ(w.At(2, 1), Tile(15, 1));
    EXPECT_EQ(w.At(2, 2), Tile(14, 1));
    EXPECT_EQ(w.At(2, 3), Tile(13, 1));
    // The rest of the old area keeps its tiles.
    EXPECT_EQ(w.At(3, 1), 14);
    EXPECT_EQ(w.At(4, 1), 15);

    EXPECT_EQ(undo.Restore(w.map), undoRect);
    EXPECT_EQ(w.tiles, before);
    EXPECT_FALSE(undo.valid);
    EXPECT_FALSE(undo.Restore(w.map).IsSet());
}

TEST(TextureEditTest, TurnAreaFourTimesAndAtTheWorldEdge)
{
    SmallWorld w;
    w.map.At(1, 1) = Tile(50, 0, true);
    const std::vector<uint16_t> before = w.tiles;
    const TileRect square{0, 0, 2, 2};
    for (int i = 0; i < 4; ++i)
        TurnArea(w.map, square);
    EXPECT_EQ(w.tiles, before);
    TurnArea(w.map, square);
    EXPECT_EQ(w.At(1, 1), Tile(50, 3, true)); // the centre stays, turned the mirrored way
    EXPECT_EQ(w.At(0, 0), Tile(3, 1));        // the top right corner comes to the top left

    // A 1 x 3 area whose turn reaches past the world: the cells outside are dropped.
    SmallWorld e;
    const TileRect edge{6, 7, 7, 7};
    EXPECT_EQ(TurnAreaUndoRect(e.map, edge), (TileRect{6, 7, 7, 7}));
    EXPECT_EQ(TurnArea(e.map, edge), (TileRect{6, 7, 6, 7}));
    EXPECT_EQ(e.At(6, 7), Tile(78, 1));
    EXPECT_EQ(e.At(7, 7), 78);
}

TEST(TextureEditTest, MirrorAreaReversesTheRows)
{
    SmallWorld w;
    const TileRect area{1, 1, 2, 3};
    EXPECT_EQ(MirrorArea(w.map, area), area);
    EXPECT_EQ(w.At(1, 1), Tile(32, 0, true));
    EXPECT_EQ(w.At(2, 1), Tile(33, 0, true));
    EXPECT_EQ(w.At(1, 2), Tile(22, 0, true));
    EXPECT_EQ(w.At(2, 3), Tile(13, 0, true));
    EXPECT_EQ(w.At(0, 1), 11);
    MirrorArea(w.map, area);
    EXPECT_EQ(w.tiles, SmallWorld().tiles);
}

TEST(TextureEditTest, PasteAreaCopiesABlockOfTheTargetsSize)
{
    SmallWorld w;
    // The copied area was 1 x 1 at (1, 1); the target is 2 x 2, so the block beyond comes along.
    EXPECT_EQ(PasteArea(w.map, {4, 4, 5, 5}, 1, 1), (TileRect{4, 4, 5, 5}));
    EXPECT_EQ(w.At(4, 4), 12);
    EXPECT_EQ(w.At(5, 4), 13);
    EXPECT_EQ(w.At(4, 5), 22);
    EXPECT_EQ(w.At(5, 5), 23);

    // Source cells outside the world paste as 0; target cells outside it are skipped.
    SmallWorld e;
    EXPECT_EQ(PasteArea(e.map, {0, 0, 2, 1}, 6, 7), (TileRect{0, 0, 2, 1}));
    EXPECT_EQ(e.At(0, 0), 77);
    EXPECT_EQ(e.At(1, 0), 78);
    EXPECT_EQ(e.At(2, 0), 0);
    EXPECT_EQ(e.At(0, 1), 0);
    SmallWorld f;
    EXPECT_EQ(PasteArea(f.map, {7, 6, 8, 7}, 0, 0), (TileRect{7, 6, 7, 7}));
    EXPECT_EQ(f.At(7, 6), 1);
    EXPECT_EQ(f.At(7, 7), 11);

    // An overlapping paste reads the source before writing.
    SmallWorld o;
    PasteArea(o.map, {1, 0, 3, 0}, 0, 0);
    EXPECT_EQ(o.At(1, 0), 1);
    EXPECT_EQ(o.At(2, 0), 2);
    EXPECT_EQ(o.At(3, 0), 3);
}

TEST(TextureEditTest, ReplaceSlotClearsTurnsAndMirror)
{
    SmallWorld w;
    w.map.At(0, 0) = Tile(40, 2, true);
    w.map.At(7, 7) = Tile(40) | 0x2000;
    w.map.At(3, 3) = Tile(41, 1);
    EXPECT_EQ(ReplaceSlot(w.map, 40, 5), 2);
    EXPECT_EQ(w.At(0, 0), 5);
    EXPECT_EQ(w.At(7, 7), 5);
    EXPECT_EQ(w.At(3, 3), Tile(41, 1));
    EXPECT_EQ(ReplaceSlot(w.map, 40, 5), 0);
}

TEST(TextureEditTest, CornerTable)
{
    const struct
    {
        int mask, row, column;
    } cases[] = {{1, 0, 2}, {2, 0, 0}, {3, 0, 1}, {4, 2, 2},  {5, 1, 2},  {8, 2, 0},  {10, 1, 0}, {12, 2, 1},
                 {6, 1, 1}, {7, 1, 1}, {9, 1, 1}, {11, 1, 1}, {13, 1, 1}, {14, 1, 1}, {0, 1, 1},  {15, 1, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(TransitionCornerTable(c.mask), std::make_pair(c.row, c.column)) << c.mask;
}

class AutoTransitionTest : public ::testing::Test
{
protected:
    CTerrainGrid grid;
    TileMap map;
    AutoTransitionSettings s;

    void SetUp() override
    {
        map = TileMapOf(grid);
        ASSERT_EQ(map.cells, 256);
        for (uint16_t& t : map.tiles)
            t = 999;
        s.threshold = 50;
        for (int i = 0; i < 9; ++i)
            s.tiles[std::size_t(i)] = 100 + i;
        s.outer = 200;
    }
    void Height8(int x, int z, int h)
    {
        grid.GetHeights8()[std::size_t(z) * 256 + std::size_t(x)] = uint8_t(h);
    }
};

TEST_F(AutoTransitionTest, CornersAtTheThresholdCountAsInside)
{
    std::fill_n(grid.GetHeights8(), 256 * 256, uint8_t(50));
    s.fillUp = true;
    s.fillUpTo = 50;
    EXPECT_EQ(ApplyAutoTransitions(map, grid, false, {3, 3, 3, 3}, s), 1);
    EXPECT_EQ(map.At(3, 3), 104);
    s.invert = true;
    s.fillUp = false;
    map.At(3, 3) = 999;
    // Inverted, mask 15 needs "Fill down to:".
    EXPECT_EQ(ApplyAutoTransitions(map, grid, false, {3, 3, 3, 3}, s), 0);
    EXPECT_EQ(map.At(3, 3), 999);
    s.fillDown = true;
    s.fillDownTo = 50;
    EXPECT_EQ(ApplyAutoTransitions(map, grid, false, {3, 3, 3, 3}, s), 1);
    EXPECT_EQ(map.At(3, 3), 104);
}

TEST_F(AutoTransitionTest, EdgeTilesByCornerMaskAndFillLimits)
{
    std::fill_n(grid.GetHeights8(), 256 * 256, uint8_t(10));
    // Point (5, 5) high: cell (5, 5) has corner a high (mask 1), cell (4, 5)
    // corner b (mask 2), cell (5, 4) corner c (mask 4), cell (4, 4) corner d (mask 8).
    Height8(5, 5, 60);
    ApplyAutoTransitions(map, grid, false, {3, 3, 6, 6}, s);
    EXPECT_EQ(map.At(5, 5), 102); // (0, 2)
    EXPECT_EQ(map.At(4, 5), 100); // (0, 0)
    EXPECT_EQ(map.At(5, 4), 108); // (2, 2)
    EXPECT_EQ(map.At(4, 4), 106); // (2, 0)
    EXPECT_EQ(map.At(3, 3), 999); // all low, "Fill down to:" off
    s.fillDown = true;
    s.fillDownTo = 11;
    ApplyAutoTransitions(map, grid, false, {3, 3, 3, 3}, s);
    EXPECT_EQ(map.At(3, 3), 999); // a corner below the fill limit
    s.fillDownTo = 10;
    ApplyAutoTransitions(map, grid, false, {3, 3, 3, 3}, s);
    EXPECT_EQ(map.At(3, 3), 200);
    // A transition tile of -1 leaves the cell alone.
    s.tiles[2] = -1;
    map.At(5, 5) = 999;
    ApplyAutoTransitions(map, grid, false, {5, 5, 5, 5}, s);
    EXPECT_EQ(map.At(5, 5), 999);
}

TEST_F(AutoTransitionTest, CornersWrapAndVersion6ReadsTheFineHeights)
{
    std::fill_n(grid.GetHeights8(), 256 * 256, uint8_t(10));
    Height8(0, 0, 60);
    // The last cell's far corner is point (0, 0) across the world's edge: mask 8.
    ApplyAutoTransitions(map, grid, false, {255, 255, 255, 255}, s);
    EXPECT_EQ(map.At(255, 255), 106);

    ASSERT_TRUE(grid.SetMode(kTerrainFiner16));
    map = TileMapOf(grid);
    int32_t* h = grid.GetHeights16();
    std::fill_n(h, 256 * 256, 1000);
    h[std::size_t(9) * 256 + 8] = 5000; // point (8, 9): corner c of cell (8, 8)
    s.threshold = 4000;
    map.At(8, 8) = 999;
    ApplyAutoTransitions(map, grid, true, {8, 8, 8, 8}, s);
    EXPECT_EQ(map.At(8, 8), 108);
}

std::unique_ptr<TextureEntry> Texture(const char* name)
{
    auto entry = std::make_unique<TextureEntry>();
    entry->Set(name, 64, 64, nullptr);
    return entry;
}

TEST(TextureEditTest, PurgeFindsUnusedSlotsAndRenumbersEveryReference)
{
    auto track = std::make_unique<CTrackPOD>();
    for (int slot = 0; slot <= 9; ++slot)
        track->terrainTextures.Set(slot, Texture(("t" + std::to_string(slot)).c_str()));
    const TileMap map = TileMapOf(track->terrain);
    std::fill(map.tiles.begin(), map.tiles.end(), uint16_t(0));
    map.At(1, 0) = Tile(1);
    map.At(2, 0) = Tile(2);
    map.At(4, 0) = Tile(4);
    map.At(5, 0) = Tile(5);
    map.At(9, 0) = Tile(9, 2, true) | 0x2000;
    map.At(8, 0) = Tile(8);
    // Slot 6 is held by a ground box face only.
    auto box = std::make_unique<GroundBox>();
    box->textures[3] = Tile(6, 1);
    box->textures[0] = Tile(9);
    track->groundBoxes.Set(17, std::move(box));

    // Slots 3 and 7 are in no use.
    const std::vector<int> unused = FindUnusedTerrainTextures(*track);
    ASSERT_EQ(unused, (std::vector<int>{3, 7}));

    std::vector<int> heard;
    EXPECT_EQ(RemoveTerrainTextures(*track, unused, [&](int slot) { heard.push_back(slot); }), 2);
    // Slot 7 is removed second, as slot 6.
    EXPECT_EQ(heard, (std::vector<int>{3, 6}));
    EXPECT_EQ(map.At(9, 0), Tile(7, 2, true) | 0x2000); // 9 ends as 7 with its flags
    EXPECT_EQ(map.At(4, 0), Tile(3));
    EXPECT_EQ(map.At(8, 0), Tile(6));
    EXPECT_EQ(map.At(2, 0), Tile(2));
    EXPECT_EQ(track->groundBoxes.Get(17)->textures[3], Tile(5, 1));
    EXPECT_EQ(track->groundBoxes.Get(17)->textures[0], Tile(7));
    EXPECT_EQ(track->terrainTextures.Get(3)->GetName(), "t4");
    EXPECT_EQ(track->terrainTextures.Get(6)->GetName(), "t8");
    EXPECT_EQ(track->terrainTextures.Get(7)->GetName(), "t9");
    EXPECT_EQ(track->terrainTextures.Get(8), nullptr);
    EXPECT_TRUE(FindUnusedTerrainTextures(*track).empty());
}

TEST(TextureEditTest, RemovingOneSlotSendsItsTilesToSlotZero)
{
    auto track = std::make_unique<CTrackPOD>();
    for (int slot = 0; slot <= 3; ++slot)
        track->terrainTextures.Set(slot, Texture(("t" + std::to_string(slot)).c_str()));
    const int animation = track->textureAnimations.Add(1);
    ASSERT_GE(animation, 0);
    const TileMap map = TileMapOf(track->terrain);
    map.At(0, 0) = Tile(2, 3, true);
    map.At(1, 0) = Tile(3);
    // Texture animations count as a use.
    EXPECT_EQ(FindUnusedTerrainTextures(*track), (std::vector<int>{}));
    EXPECT_EQ(RemoveTerrainTextures(*track, {2}, nullptr), 1);
    EXPECT_EQ(map.At(0, 0), Tile(0, 3, true));
    EXPECT_EQ(map.At(1, 0), Tile(2));
    // An empty slot is skipped.
    EXPECT_EQ(RemoveTerrainTextures(*track, {5}, nullptr), 0);
}

} // namespace
