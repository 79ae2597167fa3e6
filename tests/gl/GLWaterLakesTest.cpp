// The water plane, the water grid and the lakes against the recording GL
// table: which cells are covered, the per-tile lists keyed by the water level,
// lake colours, rims and the solver's marks, and the lakes under the detail
// shader's water program.

#include "gl/OpenGLTerrainRenderer.h"

#include "DetailVertexStage.h"
#include "FakeGlDevice.h"
#include "RecordingGL.h"
#include "art/PngWriter.h"
#include "gl/GLDetailState.h"
#include "render/TextureDB.h"
#include "track/TrackPOD.h"
#include "water/LakeDrawGeometry.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <set>

namespace {

using Strings = std::vector<std::string>;

// World, renderer and recorder shared by the water tests. An 8-bit ground byte counts four
// half-feet, water levels count half-feet, and vertices use 96 units a foot in height and 128
// along the ground. So byte 20 is 80 half-feet or 40 ft, water level 40 is 20 ft or 1920 units,
// and a 32 ft cell is 4096 units wide.
struct WaterFixture : ::testing::Test
{
    // The order of these members matters: device is built from rec, so rec must be declared first.
    // Members are destroyed in reverse, so the renderer goes before the track, the textures and
    // the device it was given.
    RecordingGL rec;
    FakeGlDevice device{rec};
    CTextureDB textures;
    CTrackPOD track;
    COpenGLTerrainRenderer renderer;

    WaterFixture()
    {
        std::array<CTextureDB::PaletteEntry, 256> entries{};
        textures.SetPaletteFromEntries(entries);
        std::vector<uint8_t> pixels(16 * 16, 5);
        textures.Add(pixels, 16, 16, "grass");
        std::fill_n(track.terrain.GetHeights8(), 256 * 256, uint8_t(20)); // 80 half-feet: dry
        EXPECT_EQ(renderer.BeginFrame(&device, 64, 48, &textures, 0, 0, 0), 1);
        renderer.SetCamera(64 * 8, 64 * 8, 2000, 8, 8, 0, -300);
        renderer.SetWindowTransform(32, 24);
        EXPECT_TRUE(renderer.HasCachedWorldTransform());
        // Nine cells from cell (4, 4). With four cells to a tile, that reaches tiles 1..3 on both
        // axes, which the plane tests below count on.
        renderer.SetTerrainWindow({9, 4, 4, true, false});
    }
    // Runs even when an ASSERT leaves the test body early, so the frame is closed and the lists
    // are released while device and rec still exist.
    ~WaterFixture() override
    {
        renderer.EndFrame();
        renderer.Release();
    }
    // Heights are stored row by row in z, and both indices wrap at 256, so Height(-1, 0) is the
    // byte at x 255. The reference writes straight into the terrain and announces no change.
    uint8_t& Height(int x, int z) { return track.terrain.GetHeights8()[size_t(z & 255) * 256 + size_t(x & 255)]; }
    // The vertices of the calls from `from` on.
    std::vector<std::array<float, 3>> Vertices(int from = 0) const
    {
        // Parses the recorded text back into numbers. Calls of other kinds do not match all three
        // fields and are passed over, so the result holds vertices in drawing order whatever
        // primitive they belong to.
        std::vector<std::array<float, 3>> out;
        for (size_t i = size_t(from); i < rec.calls.size(); ++i) {
            std::array<float, 3> v{};
            if (std::sscanf(rec.calls[i].c_str(), "vertex %f %f %f", &v[0], &v[1], &v[2]) == 3)
                out.push_back(v);
        }
        return out;
    }
};

// The two predicates ask opposite questions of a cell's four corners: the plane needs one corner
// strictly below the water, the grid needs all four. Bytes are multiplied by four before the
// comparison, so byte 9 is 36: below level 40, but not below level 36.
TEST(WaterCells, PlaneCoversAnyCornerUnderWaterGridOnlyFullySubmergedCells)
{
    std::vector<uint8_t> h(256 * 256, 20);
    h[5 * 256 + 5] = 0; // one corner of four cells below water 40
    for (int z = 9; z <= 10; ++z)
        for (int x = 9; x <= 10; ++x)
            h[size_t(z) * 256 + size_t(x)] = 9; // 36 < 40: cell (9, 9) fully under
    EXPECT_TRUE(WaterPlaneCovers8(h.data(), 4, 4, 40));
    EXPECT_TRUE(WaterPlaneCovers8(h.data(), 5, 5, 40));
    EXPECT_FALSE(WaterGridMarks8(h.data(), 5, 5, 40));
    EXPECT_FALSE(WaterPlaneCovers8(h.data(), 6, 6, 40));
    EXPECT_TRUE(WaterGridMarks8(h.data(), 9, 9, 40));
    EXPECT_FALSE(WaterGridMarks8(h.data(), 9, 9, 36)) << "36 is not below 36";
    // Level 0: no corner lies strictly below it.
    std::vector<uint8_t> zero(256 * 256, 0);
    EXPECT_FALSE(WaterPlaneCovers8(zero.data(), 0, 0, 0));
    // Corners wrap at 256.
    zero[0] = 1;
    // Cell (255, 255) has its far corner at (0, 0), now 4 half-feet high. The other three corners
    // are at 0, below level 1, so the plane covers the cell while the grid leaves it out.
    EXPECT_TRUE(WaterPlaneCovers8(zero.data(), 255, 255, 1));
    EXPECT_FALSE(WaterGridMarks8(zero.data(), 255, 255, 1));
    EXPECT_EQ(WaterOpacityAlpha(0), 0);
    // 50 percent of 255 is 127.5, rounded up to 128. Percentages above 100 are held at 255.
    EXPECT_EQ(WaterOpacityAlpha(50), 128);
    EXPECT_EQ(WaterOpacityAlpha(150), 255);
}

TEST_F(WaterFixture, TileQuadsAndLinesInTileLocalUnitsAtTheWaterHeight)
{
    track.SetWaterLevel(40);
    ASSERT_EQ(track.GetWaterLevel(), 40);
    Height(5, 5) = 0;
    for (int z = 9; z <= 10; ++z)
        for (int x = 9; x <= 10; ++x)
            Height(x, z) = 9;
    rec.calls.clear();
    renderer.CompileWaterQuads(&track, 1, 1);
    auto v = Vertices();
    // Four quads of four vertices. Tile (1, 1) starts at cell (4, 4), so the first quad begins at
    // local (0, 0). The last one, cell (5, 5), ends at its near x and far z, which gives (4096,
    // 8192).
    ASSERT_EQ(v.size(), 16u) << "cells (4..5, 4..5) touch the low corner";
    EXPECT_EQ(v[0], (std::array<float, 3>{0, 0, 1920}));
    EXPECT_EQ(v[2], (std::array<float, 3>{4096, 4096, 1920}));
    EXPECT_EQ(v[15], (std::array<float, 3>{4096, 8192, 1920}));
    EXPECT_EQ(rec.calls.front(), "begin 7");
    rec.calls.clear();
    renderer.CompileWaterLines(&track, 1, 1);
    EXPECT_TRUE(Vertices().empty());
    // Cell (5, 5) and its neighbours have only one corner under water, so they get no grid lines.
    // The begin and end pair is still emitted around nothing.
    EXPECT_EQ(rec.calls, (Strings{"begin 1", "end"}));
    rec.calls.clear();
    renderer.CompileWaterLines(&track, 2, 2);
    v = Vertices();
    // Cell (9, 9) lies in tile (2, 2), which starts at cell 8, so its local corners run from 4096
    // to 8192. Each edge is a separate line of two vertices.
    ASSERT_EQ(v.size(), 8u) << "the four edges of cell (9, 9)";
    EXPECT_EQ(v[0], (std::array<float, 3>{4096, 4096, 1920}));
    EXPECT_EQ(v[1], (std::array<float, 3>{8192, 4096, 1920}));
    rec.calls.clear();
    renderer.CompileWaterQuads(&track, 2, 2);
    EXPECT_EQ(Vertices().size(), 9u * 4) << "cells 8..10 around the submerged corners";
}

// Repeats the tile test on 16-bit ground, with heights in 1/128 ft: 128 * 40 is 40 ft, above the
// water at 20 ft. The same corners are lowered to 0, so the vertex counts must match those of the
// 8-bit test.
TEST_F(WaterFixture, SixteenBitCellsUseTheirLowestAndHighestHeights)
{
    ASSERT_TRUE(track.terrain.SetMode(kTerrainFiner16));
    int32_t* h = track.terrain.GetHeights16();
    ASSERT_NE(h, nullptr);
    const int side = track.terrain.GetCells();
    std::fill_n(h, size_t(side) * size_t(side), 128 * 40); // 40 ft in 1/128 ft: dry at level 40 (20 ft)
    h[5 * side + 5] = 0;
    for (int z = 9; z <= 10; ++z)
        for (int x = 9; x <= 10; ++x)
            h[z * side + x] = 0;
    // The heights were written through a raw pointer, so the terrain has to be told before
    // anything derived from them is used.
    track.terrain.MarkHeightsChanged();
    track.SetWaterLevel(40);
    rec.calls.clear();
    renderer.CompileWaterQuads(&track, 1, 1);
    EXPECT_EQ(Vertices().size(), 16u);
    rec.calls.clear();
    renderer.CompileWaterLines(&track, 1, 1);
    EXPECT_TRUE(Vertices().empty());
    rec.calls.clear();
    renderer.CompileWaterLines(&track, 2, 2);
    EXPECT_EQ(Vertices().size(), 8u);
    // A cell whose lowest height is 0 is still covered at level 0.
    track.SetWaterLevel(0);
    // This differs from the 8-bit rule, where a corner at 0 does not count as below level 0. Here
    // the four cells around corner (5, 5) keep their quads, drawn at height 0.
    rec.calls.clear();
    renderer.CompileWaterQuads(&track, 1, 1);
    EXPECT_EQ(Vertices().size(), 16u);
    for (const auto& v : Vertices())
        EXPECT_EQ(v[2], 0);
}

// Follows the cached list of each tile through its life: built once, reused at the same level,
// replaced when the level changes, and reconsidered when the ground under the tile changes. Each
// step depends on the cache left by the one before, so the draws cannot be reordered.
TEST_F(WaterFixture, PlaneListsAreKeyedByTheWaterLevel)
{
    track.SetWaterLevel(40);
    Height(5, 5) = 0;
    rec.calls.clear();
    renderer.DrawWaterPlane(&textures, &track, 3, 50);
    EXPECT_EQ(rec.calls.front().rfind("matrixmode", 0), 0u);
    EXPECT_GE(rec.Find("pushattrib 24833"), 0);
    EXPECT_GE(rec.Find("color4ub 30 100 200 128"), 0);
    EXPECT_GE(rec.Find("depthmask 0"), 0);
    EXPECT_EQ(rec.calls.back(), "popattrib");
    // Tiles 1..3 on both axes: only tile (1, 1) has water under it; the eight
    // dry tiles are known to be dry without a list of their own.
    const auto& tiles = renderer.GetTiles();
    const int tiles64 = renderer.GetTilesPerSide();
    ASSERT_EQ(tiles64, 64);
    for (int z = 1; z <= 3; ++z)
        for (int x = 1; x <= 3; ++x) {
            // Tiles are indexed with x as the major axis, x * 64 + z, the opposite of the height
            // bytes, which are stored by z. Swapping the two would go unnoticed on the diagonal
            // tiles (1, 1) and (2, 2) but not on (3, 2).
            const auto& t = tiles[size_t(x * tiles64 + z)];
            const bool wet = x == 1 && z == 1;
            EXPECT_EQ(t.waterQuadsList != 0, wet) << x << "," << z;
            // Dry tiles record the level as well. Without it, a tile with no list could not be
            // told from one never examined, and it would be examined again on every draw.
            EXPECT_EQ(t.waterQuadsLevel, 40);
            EXPECT_EQ(t.waterQuadsEmpty, wet ? 0 : 1) << x << "," << z;
        }
    // Compares the whole recorded text, so list 1 is not confused with list 12. The calls are not
    // cleared between the next draws, so the counts add up from one draw to the next.
    auto calls = [&](unsigned list) {
        return std::count(rec.calls.begin(), rec.calls.end(), "calllist " + std::to_string(list));
    };
    // Copied now because the tile's field is overwritten when the level changes, and the deletion
    // of this very list is checked afterwards.
    const unsigned before = tiles[size_t(1 * tiles64 + 1)].waterQuadsList;
    EXPECT_EQ(rec.Count("newlist"), 9 + 1) << "the nine tiles' ground and one water list";
    EXPECT_EQ(calls(before), 1);
    renderer.DrawWaterPlane(&textures, &track, 3, 50);
    EXPECT_EQ(rec.Count("newlist"), 9 + 1) << "nothing rebuilt at the same level";
    EXPECT_EQ(calls(before), 2);

    // A rise of the water reaches tile (2, 2) too; the old list goes.
    track.SetWaterLevel(84);
    // The untouched ground is at 20 * 4 = 80 half-feet, below 84, so tiles that were dry at 40 now
    // need lists of their own.
    renderer.DrawWaterPlane(&textures, &track, 3, 50);
    EXPECT_EQ(tiles[size_t(1 * tiles64 + 1)].waterQuadsLevel, 84);
    EXPECT_EQ(rec.Count("deletelists " + std::to_string(before) + " 1"), 1);
    EXPECT_NE(tiles[size_t(1 * tiles64 + 1)].waterQuadsList, 0u);
    EXPECT_NE(tiles[size_t(2 * tiles64 + 2)].waterQuadsList, 0u) << "every tile is under level 84";

    // Back to 40, then ground dug under tile (3, 2): its rebuild forgets that it was dry.
    track.SetWaterLevel(40);
    // Drawing at 40 first stores tile (3, 2) as dry at that level. The dig then happens at an
    // unchanged level, so the level alone cannot reveal it.
    renderer.DrawWaterPlane(&textures, &track, 3, 50);
    ASSERT_EQ(tiles[size_t(3 * tiles64 + 2)].waterQuadsEmpty, 1);
    // Corner (13, 9) is inside tile (3, 2), which spans cells 12..15 by 8..11. The four cells
    // touching it all belong to that tile, so no neighbour is affected.
    Height(13, 9) = 0;
    rec.calls.clear();
    renderer.DrawWaterPlane(&textures, &track, 3, 50);
    const unsigned dug = tiles[size_t(3 * tiles64 + 2)].waterQuadsList;
    ASSERT_NE(dug, 0u);
    EXPECT_EQ(tiles[size_t(3 * tiles64 + 2)].waterQuadsEmpty, 0);
    EXPECT_EQ(calls(dug), 1);

    // Missing prerequisites draw nothing.
    rec.calls.clear();
    // Four draws share one cleared log: opacity 0, no track, a window whose first flag is false,
    // and a window of size 1. One recorded call from any of them fails the check at the end.
    renderer.DrawWaterPlane(&textures, &track, 3, 0);
    renderer.DrawWaterPlane(&textures, nullptr, 3, 50);
    renderer.SetTerrainWindow({9, 4, 4, false, false});
    renderer.DrawWaterPlane(&textures, &track, 3, 50);
    renderer.SetTerrainWindow({1, 4, 4, true, false});
    renderer.DrawWaterPlane(&textures, &track, 3, 50);
    EXPECT_TRUE(rec.calls.empty());
}

TEST_F(WaterFixture, GridLinesOfTheTerrainPassUseTheirOwnLists)
{
    track.SetWaterLevel(40);
    for (int z = 9; z <= 10; ++z)
        for (int x = 9; x <= 10; ++x)
            Height(x, z) = 9;
    // The last argument selects the kind of list: 0 builds grid lines here, while the fast-path
    // test passes 1 and looks at the quads. The two are stored separately, so this pass must leave
    // waterQuadsList at 0.
    renderer.DrawWaterTiles(&textures, &track, 9, 4, 4, 3, 0);
    const auto& t = renderer.GetTiles()[size_t(2 * 64 + 2)];
    EXPECT_NE(t.waterLinesList, 0u);
    EXPECT_EQ(t.waterQuadsList, 0u);
    EXPECT_EQ(t.waterLinesEmpty, 0);
    EXPECT_EQ(rec.Count("calllist " + std::to_string(t.waterLinesList)), 1);
}

TEST_F(WaterFixture, WrapBorderRepeatsTheWaterOnlyWhereTheTerrainPassDrewOne)
{
    // 16-bit ground, so that chunks out of view are culled before they are built.
    ASSERT_TRUE(track.terrain.SetMode(kTerrainFiner16));
    track.terrain.GetHeights16()[0] = 0;
    track.terrain.MarkHeightsChanged();
    renderer.SetFastPaths(1);
    renderer.SetWrapDisplayMode(1);
    track.SetWaterLevel(40);
    renderer.SetWrapBorderDrawn(false);
    // Straight down at the world's corner: only the tiles around it are in view.
    renderer.SetCamera(64 * 2, 64 * 2, 400, 2, 2, 0, 1800);
    // The terrain pass has to run first, because it is what records that a wrap border was drawn.
    // The water plane reads that flag and repeats its own tiles beyond the edge only when it is
    // set.
    ASSERT_EQ(renderer.DrawTerrain(32, 24, &track, &textures, 2, 2, 9, 0, 0, 0, 3, 1), 1);
    ASSERT_TRUE(renderer.GetWrapBorderDrawn());
    rec.calls.clear();
    renderer.DrawWaterPlane(&textures, &track, 3, 50);
    const int plane = rec.Find("pushattrib 24833");
    ASSERT_GE(plane, 0);
    EXPECT_GT(rec.Find("clipplane", plane), plane) << "the border opens after the world's tiles";
    // Without a border drawn by the terrain pass the water stays inside the world.
    renderer.SetWrapBorderDrawn(false);
    rec.calls.clear();
    renderer.DrawWaterPlane(&textures, &track, 3, 50);
    EXPECT_EQ(rec.Count("clipplane"), 0);
}

TEST_F(WaterFixture, FastPathSkipsTilesWithoutWater)
{
    renderer.SetFastPaths(1);
    track.SetWaterLevel(40);
    Height(5, 5) = 0;
    renderer.DrawWaterTiles(&textures, &track, 9, 4, 4, 3, 1);
    const auto& tiles = renderer.GetTiles();
    for (int z = 1; z <= 3; ++z)
        for (int x = 1; x <= 3; ++x) {
            const auto& t = tiles[size_t(x * 64 + z)];
            // A dry tile may have no list at all, which is fine. If it does hold an empty one,
            // that list must not be called.
            if (t.waterQuadsList && t.waterQuadsEmpty) {
                EXPECT_EQ(rec.Count("calllist " + std::to_string(t.waterQuadsList)), 0) << x << "," << z;
            }
        }
}

// A square basin of 8 x 8 cells (ground byte 2) in ground of byte 30, with one lake seeded in it.
struct LakeFixture : WaterFixture
{
    // Corners 4..12 enclose the 8 x 8 cells. Byte 2 is 4 ft and byte 30 is 60 ft, so water at 40
    // half-feet, 20 ft, stands in the basin and is held by its sides. The lake is added before
    // solving, since the tile map is filled by the solver.
    LakeFixture()
    {
        for (int z = 4; z <= 12; ++z)
            for (int x = 4; x <= 12; ++x)
                Height(x, z) = 2;
        for (int z = 0; z < 256; ++z)
            for (int x = 0; x < 256; ++x)
                if (x < 4 || x > 12 || z < 4 || z > 12)
                    Height(x, z) = 30;
        LakeEntry lake;
        lake.waterHeight = 40;
        lake.seedCount = 1;
        lake.seeds[0] = {8, 8};
        EXPECT_EQ(track.lakes.AddLake(lake), 0);
        Solve();
        renderer.SetTerrainWindow({17, 0, 0, true, false});
    }
    // The solver works on a snapshot of the ground, not on the live heights. A test that moves the
    // ground or the seed has to call this again, or the tile map still describes the old lake.
    void Solve()
    {
        LakeGroundSnapshot snapshot(track);
        EXPECT_TRUE(snapshot.filled);
        track.lakes.Solve(snapshot.ground, track.GetWaterLevel());
    }
    // The tile map holds lake numbers counted from 1, while AddLake and GetLake count from 0: lake
    // 0 in the list is number 1 in the map.
    int LakeCells(int number) const
    {
        int n = 0;
        for (uint8_t b : track.lakes.GetTileMap())
            n += b == number;
        return n;
    }
};

TEST_F(LakeFixture, SurfacesOneQuadPerLakeCellInTheLakeColour)
{
    const int cells = LakeCells(1);
    ASSERT_GT(cells, 0);
    ASSERT_EQ(track.lakes.GetLake(0)->errorFlags, 0);
    rec.calls.clear();
    renderer.DrawLakes(&track, 60);
    EXPECT_GE(rec.Find("pushattrib 24837"), 0);
    // 60 percent of 255 is 153, the alpha of the surface. The colour is the first in the lake
    // palette.
    EXPECT_GE(rec.Find("color4ub 30 100 200 153"), 0);
    EXPECT_EQ(int(Vertices().size()), cells * 4);
    for (const auto& v : Vertices())
        EXPECT_EQ(v[2], 40 * 48);
    EXPECT_EQ(rec.Count("begin 3"), 0) << "no rims without Show Lake Walls";
    EXPECT_EQ(rec.calls.back(), "loadmatrix");

    // Opacity 0 without walls draws nothing at all; with walls only rims.
    rec.calls.clear();
    renderer.DrawLakes(&track, 0);
    EXPECT_TRUE(rec.calls.empty());
    renderer.DisplayOptions().showLakeWalls = 1;
    // Nothing was recorded by the draw before, so the log needs no clearing here and the counts
    // below belong to this draw alone.
    renderer.DrawLakes(&track, 0);
    EXPECT_EQ(rec.Count("begin 7"), 0);
    EXPECT_GT(rec.Count("begin 2") + rec.Count("begin 3"), 0);
}

TEST_F(LakeFixture, WithTheWrapBorderDrawnLakesInTheEdgeTileAppearAgainBeyondIt)
{
    // The basin moves into the world's corner tile.
    for (int z = 0; z < 256; ++z)
        for (int x = 0; x < 256; ++x)
            Height(x, z) = x >= 1 && x <= 3 && z >= 1 && z <= 3 ? 2 : 30;
    // The seed has to move with the basin: cell (8, 8) is now high ground. Corners 1..3 leave a
    // basin of 2 x 2 cells, well inside tile (0, 0), which the loop below confirms.
    track.lakes.GetLake(0)->seeds[0] = {2, 2};
    Solve();
    const int cells = LakeCells(1);
    ASSERT_GT(cells, 0);
    const auto map = track.lakes.GetTileMap();
    for (size_t i = 0; i < map.size(); ++i) {
        if (map[i] == 1) {
            ASSERT_TRUE(i % 256 < 4 && i / 256 < 4) << "lake cell " << i % 256 << "," << i / 256;
        }
    }
    renderer.SetFastPaths(1);
    renderer.SetTerrainWindow({17, -8, -8, true, true});

    // No border this frame: the lake once, nothing clipped.
    renderer.SetWrapBorderDrawn(false);
    rec.calls.clear();
    renderer.DrawLakes(&track, 60);
    EXPECT_EQ(int(Vertices().size()), cells * 4);
    EXPECT_EQ(rec.Count("clipplane"), 0);

    // With the border: three more copies of the corner tile, east, south and
    // south-east of the world, inside the border's clipped and tinted bracket.
    renderer.SetWrapBorderDrawn(true);
    rec.calls.clear();
    // The matrices are logged apart from the calls and need their own clearing. Otherwise a matrix
    // loaded by the earlier draw could satisfy the search below.
    rec.matrices.clear();
    renderer.DrawLakes(&track, 60);
    // The lake in the world plus three copies, four vertices to a cell. Counting again from the
    // first clip plane leaves three, which shows that the original is drawn before the border
    // opens.
    EXPECT_EQ(int(Vertices().size()), 4 * cells * 4);
    const int clip = rec.Find("clipplane");
    ASSERT_GE(clip, 0);
    EXPECT_EQ(int(Vertices(clip).size()), 3 * cells * 4) << "the copies are drawn inside the border";
    EXPECT_GE(rec.Find("material 4609 0.8 0.8 0.8 0.6", clip), 0) << "surfaces keep their opacity";
    EXPECT_GT(rec.Find("disable 12288", clip), clip) << "the border bracket is closed";
    // The world is 64 tiles wide, so tile 64 is the first one past the edge and repeats tile 0.
    // Elements 12 to 14 of a column-major matrix are its translation, which must equal that tile's
    // corner in eye space to within one unit.
    for (const auto& [x, z] : {std::pair{64, 0}, std::pair{0, 64}, std::pair{64, 64}}) {
        Vec3f corner{};
        ASSERT_TRUE(renderer.TileCornerToEye(x, z, corner));
        const bool loaded =
            std::any_of(rec.matrices.begin(), rec.matrices.end(), [&](const std::vector<float>& m) {
                return std::fabs(m[12] - corner[0]) < 1 && std::fabs(m[13] - corner[1]) < 1 &&
                       std::fabs(m[14] - corner[2]) < 1;
            });
        EXPECT_TRUE(loaded) << "no copy at tile " << x << "," << z;
    }
}

// An error flag overrides the lake's own colour. Without one, the index wraps after six colours: 5
// gives the last and 6 the first again. The flag on the real lake is set after solving and drawn
// without solving again.
TEST_F(LakeFixture, ErrorsDrawMagentaAndTheSeventhLakeRepeatsTheFirstColour)
{
    LakeEntry lake;
    lake.errorFlags = kLakeSpills;
    EXPECT_EQ(LakeDrawColour(lake, 0), (LakeColour{255, 0, 255}));
    lake.errorFlags = 0;
    EXPECT_EQ(LakeDrawColour(lake, 6), (LakeColour{30, 100, 200}));
    EXPECT_EQ(LakeDrawColour(lake, 5), (LakeColour{90, 190, 200}));
    track.lakes.GetLake(0)->errorFlags = kLakeGroundAtWater;
    rec.calls.clear();
    renderer.DrawLakes(&track, 100);
    EXPECT_GE(rec.Find("color4ub 255 0 255 255"), 0);
}

TEST_F(LakeFixture, RimsInTileModeLoopAroundTheCellsNextToTheLake)
{
    track.lakes.SetNotchMode(LakeNotchMode::NotchTiles);
    renderer.DisplayOptions().showLakeWalls = 1;
    // Rim cells: cells of no lake with a lake neighbour.
    const auto map = track.lakes.GetTileMap();
    int rims = 0;
    for (int z = 0; z < 17; ++z)
        for (int x = 0; x < 17; ++x)
            rims += IsLakeRimCell(map, 256, x, z, 1);
    // Guards the comparison below: with no rim cells, zero loops would match and prove nothing.
    ASSERT_GT(rims, 0);
    rec.calls.clear();
    renderer.DrawLakes(&track, 0);
    EXPECT_EQ(rec.Count("begin 2"), rims);
    // Mode 0: the loop runs through the cell's four corners at a foot above
    // the higher of water and ground.
    const int at = rec.Find("begin 2");
    ASSERT_GE(at, 0);
    for (int k = 1; k <= 4; ++k) {
        float x = 0, z = 0, h = 0;
        ASSERT_EQ(std::sscanf(rec.calls[size_t(at + k)].c_str(), "vertex %f %f %f", &x, &z, &h), 3);
        // The two possible heights are 40 * 48 + 96 = 2016 over water and 30 * 4 * 48 + 96 = 5856
        // over the high ground. Both are whole numbers that a float holds exactly, so plain
        // equality works.
        EXPECT_TRUE(h == 40 * 48 + 96 || h == 30 * 4 * 48 + 96) << h;
    }
}

TEST_F(LakeFixture, SixteenBitRimsAndMarksFollowTheSampledHeights)
{
    ASSERT_TRUE(track.terrain.SetMode(kTerrainFiner16));
    track.terrain.MarkHeightsChanged();
    Solve();
    ASSERT_GT(LakeCells(1), 0);
    track.lakes.SetNotchMode(LakeNotchMode::NotchTiles);
    renderer.DisplayOptions().showLakeWalls = 1;
    LakeEntry* lake = track.lakes.GetLake(0);
    // The cell is packed into one number as x plus z shifted left, so this is cell (6, 7). It is
    // written by hand after solving, to have a spill mark to draw in a basin that does not spill.
    lake->escapeTile = 6 + (7 << track.lakes.GetShift());
    rec.calls.clear();
    renderer.DrawLakes(&track, 0);
    const auto map = track.lakes.GetTileMap();
    int rims = 0;
    for (int z = 0; z < 17; ++z)
        for (int x = 0; x < 17; ++x)
            rims += IsLakeRimCell(map, 256, x, z, 1);
    EXPECT_EQ(rec.Count("begin 2"), rims);
    for (int at = rec.Find("begin 2"); at >= 0; at = rec.Find("begin 2", at + 1))
        for (int k = 1; k <= 4; ++k) {
            float x = 0, z = 0, h = 0;
            ASSERT_EQ(std::sscanf(rec.calls[size_t(at + k)].c_str(), "vertex %f %f %f", &x, &z, &h), 3);
            // A foot above the higher of water (20 ft) and ground (4 or 60 ft).
            EXPECT_TRUE(h == 40 * 48 + 96 || h == 60 * 96 + 96) << h;
        }
    // The spill post rises from the sampled ground of the basin (4 ft).
    const int yellow = rec.Find("color3ub 255 255 0");
    ASSERT_GE(yellow, 0);
    EXPECT_EQ(rec.calls[size_t(yellow + 2)], "vertex 10240 14336 384");
}

// In this mode each rim is a strip along one side of a cell, so sides are counted, not cells. The
// first side found becomes the only notch: the number of strips stays the same and exactly one
// turns cyan.
TEST_F(LakeFixture, RimsInEdgeModeMarkNotchEdgesCyan)
{
    track.lakes.SetNotchMode(LakeNotchMode::NotchEdges);
    renderer.DisplayOptions().showLakeWalls = 1;
    const auto map = track.lakes.GetTileMap();
    int edges = 0, fx = -1, fz = -1, fside = -1;
    for (int z = 0; z < 17; ++z)
        for (int x = 0; x < 17; ++x) {
            const int sides = LakeRimSides(map, 256, x, z, 1);
            for (int s = 0; s < 4; ++s)
                if (sides & (1 << s)) {
                    ++edges;
                    if (fside < 0)
                        fx = x, fz = z, fside = s;
                }
        }
    ASSERT_GT(edges, 0);
    const NotchEdgeItem notch{1, uint16_t(fx), uint16_t(fz), uint8_t(fside)};
    track.lakes.SetNotchEdges(std::span<const NotchEdgeItem>(&notch, 1));
    rec.calls.clear();
    renderer.DrawLakes(&track, 0);
    EXPECT_EQ(rec.Count("begin 3"), edges);
    EXPECT_EQ(rec.Count("color3ub 0 255 255"), 1);
}

TEST(LakeGeometry, NotchMapMarksBothSidesOfAnEdgeAcrossTheWorldEdge)
{
    // Each item is a lake number, x, z and a side. A shared edge is marked from both cells, and
    // the neighbour sees it as the opposite side: side 3 of cell (0, 5) is side 1 of (255, 5)
    // across the world edge, and side 2 of (7, 255) is side 0 of (7, 0).
    const std::vector<NotchEdgeItem> items = {{1, 0, 5, 3}, {1, 7, 255, 2}, {1, 300, 1, 0}};
    const auto map = BuildLakeNotchMap(items, 256);
    ASSERT_EQ(map.size(), 256u * 256u);
    EXPECT_EQ(map[5 * 256 + 0], 1 << 3);
    EXPECT_EQ(map[5 * 256 + 255], 1 << 1);
    EXPECT_EQ(map[255 * 256 + 7], 1 << 2);
    EXPECT_EQ(map[0 * 256 + 7], 1 << 0);
    int set = 0;
    for (uint8_t b : map)
        set += b != 0;
    EXPECT_EQ(set, 4) << "the item outside the world is skipped";
}

TEST(LakeGeometry, SpillAndSpotMarkTops)
{
    // The base, 192, is the mean of the four corners. The top stands 3840 units, 40 ft, above the
    // water: 1920 + 3840 = 5760. The cross follows the corners one foot, 96 units, higher.
    const SpillMark low = MakeSpillMark({0, 192, 384, 192}, 40);
    EXPECT_EQ(low.base, 192);
    EXPECT_EQ(low.top, 40 * 48 + 3840);
    EXPECT_EQ(low.corners[2], 384 + 96);
    // Ground above the water: the post rises from the ground instead.
    const SpillMark high = MakeSpillMark({6000, 6000, 6000, 6000}, 40);
    // Ground at 6000 is above the water at 1920, so the post is measured from the ground plus one
    // foot: 6000 + 96 + 3840 = 9936. The ground-at-water mark below takes the higher of the two
    // without that extra foot.
    EXPECT_EQ(high.top, 6000 + 96 + 3840);
    EXPECT_EQ(GroundAtWaterMarkTop(100, 40), 40 * 48 + 3840);
    EXPECT_EQ(GroundAtWaterMarkTop(9000, 40), 9000 + 3840);
}

TEST_F(LakeFixture, SpillCellGetsAYellowPostAndCross)
{
    renderer.DisplayOptions().showLakeWalls = 1;
    LakeEntry* lake = track.lakes.GetLake(0);
    lake->escapeTile = 6 + (7 << track.lakes.GetShift());
    lake->spotCount = 1;
    lake->spotDivisor = 1;
    lake->spotX[0] = 9;
    lake->spotZ[0] = 10;
    // Only fog is reported as enabled when the marks are drawn. They may switch fog and lighting
    // off, but must bring back just what was on before.
    rec.enabledCaps = {gl::kFog};
    rec.calls.clear();
    renderer.DrawLakes(&track, 50);
    const int yellow = rec.Find("color3ub 255 255 0");
    ASSERT_GE(yellow, 0);
    EXPECT_GE(rec.Find("linewidth 4"), 0);
    // The post at the centre of cell (6, 7) in tile (1, 1): local (2.5, 3.5) cells.
    EXPECT_EQ(rec.calls[size_t(yellow + 2)], "vertex 10240 14336 384");
    EXPECT_EQ(rec.calls[size_t(yellow + 3)], "vertex 10240 14336 " + RecordingGL::Num(40 * 48 + 3840));
    EXPECT_EQ(rec.Count("color3ub 255 128 0"), 1);
    EXPECT_GE(rec.Find("enable 2912"), 0) << "fog was on: on again";
    EXPECT_LT(rec.Find("enable 2896"), 0) << "lighting was off: stays off";
}

// ---------------------------------------------------------------------------
// Lakes under the water program of the detail-map look

// The lake of LakeFixture with GLSL, a water mask, the fast paths, rims
// around the lake and the window centred on the camera's cell.
struct ShadedLakeFixture : LakeFixture
{
    ShadedLakeFixture()
    {
        rec.WithShaders();
        std::vector<uint8_t> grey(16, 200);
        uint32_t error = 0;
        // The mask is encoded as a real 4 x 4 grey PNG, one byte per pixel, because the track
        // keeps it as an image file in a blob and not as raw pixels.
        auto png = EncodePng({grey, 4, 4, 4, PngColour::Grey, 8}, error);
        EXPECT_TRUE(png.has_value());
        track.waterMask.blob = platform::MakeBlob(std::move(*png));
        renderer.SetFastPaths(1);
        renderer.SetTerrainWindow({17, 0, 0, true, false, 8, 8});
        track.lakes.SetNotchMode(LakeNotchMode::NotchTiles);
        renderer.DisplayOptions().showLakeWalls = 1;
        LakeEntry* lake = track.lakes.GetLake(0);
        lake->escapeTile = 6 + (7 << track.lakes.GetShift());
    }
    std::string Water() const
    {
        // Without a detail state the answer is "none", so a search for that program in the calls
        // finds nothing and the test fails cleanly instead of following a null pointer.
        GLDetailState* state = renderer.ExistingDetailState();
        return state ? std::to_string(state->WaterProgram()) : "none";
    }
    // The program in use at call index `at`.
    std::string ProgramAt(size_t at) const
    {
        // Walks back from the call before `at` to the latest program change. With none recorded,
        // the answer is "0", the same as after an explicit unbinding.
        for (size_t i = at; i-- > 0;)
            if (rec.calls[i].rfind("useprogram ", 0) == 0)
                return rec.calls[i].substr(11);
        return "0";
    }
    std::string Uniform(const std::string& name) const
    {
        std::string last;
        // Keeps the last value set, since a uniform may be set more than once in a draw. The space
        // after the name stops it from matching a longer name, and a uniform never set gives an
        // empty string.
        for (const std::string& c : rec.calls)
            if (c.rfind("uniform " + name + " ", 0) == 0)
                last = c.substr(9 + name.size());
        return last;
    }
};

TEST_F(ShadedLakeFixture, SurfacesDrawWithTheWaterProgramRimsAndMarksWithout)
{
    renderer.DisplayOptions().showDetailMaps = 1;
    rec.calls.clear();
    renderer.DrawLakes(&track, 60);
    ASSERT_NE(renderer.ExistingDetailState(), nullptr);
    const int bound = rec.Find("useprogram " + Water());
    ASSERT_GE(bound, 0) << "the lakes bind the water program";
    EXPECT_LT(bound, rec.Find("begin 7"));
    EXPECT_EQ(Uniform("uLook"), "1");
    EXPECT_EQ(Uniform("uWash"), "0");
    EXPECT_EQ(Uniform("uGridFt"), "256 256") << "the window's centre cell (8, 8) in feet";
    EXPECT_EQ(Uniform("uMapFt"), "8192");

    int surfaces = 0, rims = 0;
    // Surfaces and rims share one draw, so the program is checked at the start of each primitive:
    // quads need the water program, line loops need none.
    for (size_t i = 0; i < rec.calls.size(); ++i) {
        if (rec.calls[i] == "begin 7") {
            ++surfaces;
            EXPECT_EQ(ProgramAt(i), Water()) << "surface run at " << i;
        } else if (rec.calls[i] == "begin 2") {
            ++rims;
            EXPECT_EQ(ProgramAt(i), "0") << "rim at " << i;
        }
    }
    EXPECT_GT(surfaces, 0);
    EXPECT_GT(rims, 0);
    const int yellow = rec.Find("color3ub 255 255 0");
    ASSERT_GE(yellow, 0);
    EXPECT_EQ(ProgramAt(size_t(yellow)), "0") << "the spill mark keeps its own colour";
    EXPECT_EQ(ProgramAt(size_t(rec.Find("popattrib"))), "0") << "unbound before the state is restored";
    EXPECT_FALSE(renderer.ExistingDetailState()->IsBound());

    // Through the shader's vertex stage the surface corners land on the lake's
    // cells: every quad covers exactly one cell of lake 1, each cell once.
    const auto map = track.lakes.GetTileMap();
    std::set<std::pair<int, int>> covered;
    for (int at = rec.Find("begin 7"); at >= 0; at = rec.Find("begin 7", at + 1)) {
        const int end = rec.Find("end", at);
        const auto modelview = ModelviewAt(rec, size_t(at));
        const auto stage = DetailVertexStage::FromUniforms(rec, size_t(at));
        ASSERT_TRUE(modelview && stage);
        const auto v = VerticesBetween(rec, size_t(at), size_t(end));
        ASSERT_EQ(v.size() % 4, 0u);
        for (size_t q = 0; q < v.size(); q += 4) {
            double x0 = 1e9, z0 = 1e9, x1 = -1e9, z1 = -1e9;
            for (size_t c = q; c < q + 4; ++c) {
                const auto g = stage->Apply(*modelview, v[c]);
                x0 = std::min(x0, g[0]);
                z0 = std::min(z0, g[1]);
                x1 = std::max(x1, g[0]);
                z1 = std::max(z1, g[1]);
                // The stage scales height by the same 32 / 4096 as the ground axes, so 1920 units
                // come out as 15, not as the lake's 20 ft.
                EXPECT_NEAR(g[2], 40 * 48 * 32.0 / 4096.0, 0.01) << "the lake height";
            }
            const int cx = int(std::lround(x0 / 32)), cz = int(std::lround(z0 / 32));
            EXPECT_NEAR(x0, cx * 32.0, 0.05);
            EXPECT_NEAR(z0, cz * 32.0, 0.05);
            EXPECT_NEAR(x1 - x0, 32.0, 0.05);
            EXPECT_NEAR(z1 - z0, 32.0, 0.05);
            ASSERT_TRUE(cx >= 0 && cz >= 0 && cx < 256 && cz < 256);
            EXPECT_EQ(map[size_t(cz) * 256 + size_t(cx)], 1) << cx << "," << cz;
            // insert reports false for a cell seen before, which catches a quad drawn twice. As
            // each quad also lies on a lake cell, the equal count at the end proves that no lake
            // cell is left out.
            EXPECT_TRUE(covered.insert({cx, cz}).second) << cx << "," << cz;
        }
    }
    EXPECT_EQ(int(covered.size()), LakeCells(1));
}

TEST_F(ShadedLakeFixture, TheOptionsTheFastPathsAndTheOpacityDecide)
{
    struct Case
    {
        const char* name;
        int fastPaths;
        int detailMaps;
        int waterStrength;
        int opacity;
        bool shaded;
    };
    // Either option is enough to bring in the water program, but only with the fast paths on and
    // surfaces to draw. The cases run on one renderer, so each sets all the options again.
    const Case cases[] = {
        {"detail maps", 1, 1, 0, 60, true},
        {"water strength alone", 1, 0, 1, 60, true},
        {"neither option", 1, 0, 0, 60, false},
        {"no fast paths", 0, 1, 1, 60, false},
        {"rims only at opacity 0", 1, 1, 1, 0, false},
    };
    for (const Case& c : cases) {
        renderer.SetFastPaths(c.fastPaths);
        renderer.DisplayOptions().showDetailMaps = c.detailMaps;
        renderer.DisplayOptions().showWaterStrength = c.waterStrength;
        rec.calls.clear();
        renderer.DrawLakes(&track, c.opacity);
        EXPECT_EQ(rec.Find("useprogram") >= 0, c.shaded) << c.name;
        // Surfaces depend on the opacity alone: with the program or without it, they are still
        // drawn. Rims appear in all the cases.
        EXPECT_EQ(rec.Count("begin 7") > 0, c.opacity > 0) << c.name;
        EXPECT_GT(rec.Count("begin 2"), 0) << c.name;
        if (c.shaded) {
            EXPECT_EQ(Uniform("uLook"), c.detailMaps ? "1" : "0") << c.name;
            EXPECT_EQ(Uniform("uWash"), c.waterStrength ? "1" : "0") << c.name;
            EXPECT_EQ(rec.calls[size_t(rec.Find("popattrib") - 1)], "useprogram 0") << c.name;
        }
        // The state made by the first case outlives it, so the later cases that use no shader also
        // check that nothing is left bound.
        if (renderer.ExistingDetailState()) {
            EXPECT_FALSE(renderer.ExistingDetailState()->IsBound()) << c.name;
        }
    }
}

} // namespace
