/*
 * Checks the path from terrain cells to drawable triangles. World supplies texture words, shade
 * bytes and height callbacks through a TileMeshInput; the mesher samples heights, stitches edges
 * to coarser neighbours and fills a TriangleList, which is then replayed into a sink, grouped by
 * texture or packed into floats. Tests clear the height callbacks midway to reach the fallbacks,
 * so the order of statements inside a test matters. Level choice, height hashes, cell ranges and
 * world wrapping are checked on their own with small numbers.
 */
#include "render/TileMesher.h"

#include "RecordingSink.h"

#include <algorithm>
#include <climits>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// An 8 x 8 world: slot 1 a 64-texel texture (id 11), slot 2 a 256-texel one
// (id 22), slot 3 a 128-texel one (id 33), slot 0 none. Heights 256 (x + 10 z).
struct World
{
    static constexpr int N = 8;
    std::vector<uint16_t> words = std::vector<uint16_t>(N * N, 1);
    std::vector<uint8_t> shade = std::vector<uint8_t>(N * N, 0);
    TileMeshInput input;

    World()
    {
        // The input holds a raw pointer into words. Tests may change elements in place after
        // construction, but resizing the vector, or copying a World, would leave the pointer on
        // the wrong storage.
        input.textureWords = words.data();
        input.worldCells = N;
        input.tileSize = TerrainTile::kCells;
        input.untexturedColour = {0.5f, 0.25f, 0.125f};
        // A slot that is not in the map returns false and leaves the outputs unset; slot 0 takes
        // this route and its cell is meshed untextured.
        input.textureInfo = [](int slot, int& w, int& h, unsigned& id) {
            static const std::map<int, std::pair<int, unsigned>> textures = {
                {1, {64, 11}}, {2, {256, 22}}, {3, {128, 33}}};
            auto it = textures.find(slot);
            if (it == textures.end())
                return false;
            w = h = it->second.first;
            id = it->second.second;
            return true;
        };
        input.coarseHeight = [](int x, int z) { return 256 * (x + 10 * z); };
    }
};

// Gives one channel of the tint, 0 to 2 for red, green and blue, so mesh tests compare against
// ShadeTint itself while its end values are pinned in a separate test.
float Tint(uint8_t shade, int channel)
{
    float c[3];
    ShadeTint(shade, c[0], c[1], c[2]);
    return c[channel];
}

TEST(TileMesherTest, TexelCornersFollowMirrorFlipAndTurns)
{
    struct Case
    {
        // The high bits move the corner: 0x1000 swaps 0 with 3 and 1 with 2, 0x2000 takes 0 to 1,
        // and the top two bits count quarter turns. 0xC000 is three turns, so corner 1 becomes (1
        // + 3) & 3 = 0.
        uint16_t word;
        int width;
        int corner;
        int want;
        // These are texels, not fractions of the width. Width 256 has its own table, while width
        // 128 reads the 64-texel one, hence 62 rather than 253.
        float s, t;
    } cases[] = {
        {0x0000, 64, 0, 0, 2, 62},    {0x1000, 64, 0, 3, 2, 2},     {0x2000, 64, 0, 1, 62, 62},
        {0x4000, 64, 0, 1, 62, 62},   {0xC000, 64, 1, 0, 2, 62},    {0x3000, 64, 0, 2, 62, 2},
        {0x0000, 256, 1, 1, 253, 253}, {0x0000, 128, 1, 1, 62, 62}, {0x1000, 256, 2, 1, 253, 253},
    };
    for (const Case& c : cases) {
        // The function maps a whole triangle and rewrites the ids in place; giving it one corner
        // three times lets element 0 stand for the result.
        std::array<int, 3> ids = {c.corner, c.corner, c.corner};
        std::array<float, 3> s, t;
        MapTileUVCorners(ids, c.word, s, t, c.width);
        EXPECT_EQ(ids[0], c.want) << std::hex << c.word << " corner " << c.corner;
        EXPECT_EQ(s[0], c.s) << std::hex << c.word;
        EXPECT_EQ(t[0], c.t) << std::hex << c.word;
    }
}

TEST(TileMesherTest, ShadeTintDarkensTowardBlue)
{
    float r, g, b;
    ShadeTint(0, r, g, b);
    EXPECT_EQ(r, 1.0f);
    EXPECT_EQ(g, 1.0f);
    EXPECT_EQ(b, 1.0f);
    ShadeTint(255, r, g, b);
    // Full shade takes the most from red and the least from blue. These decimals have no exact
    // float, hence the tolerance, whereas shade 0 must give exactly 1.
    EXPECT_NEAR(r, 0.15f, 1e-6);
    EXPECT_NEAR(g, 0.4f, 1e-6);
    EXPECT_NEAR(b, 0.85f, 1e-6);
}

TEST(TileMesherTest, CoarseTileTrianglesTexturesAndTints)
{
    World w;
    w.words[0] = 0;                  // cell (0, 0): untextured
    w.words[1] = 2;                  // cell (1, 0): 256 texels
    w.words[size_t(1 * 8 + 0)] = 3;  // cell (0, 1): 128 texels
    w.shade[size_t(1 * 8 + 1)] = 255; // cell (1, 1) shaded
    w.input.shadeMap = w.shade.data();
    w.input.shadeMapWidth = w.input.shadeMapHeight = 8;
    w.input.shadeWorldSize = 8;
    TriangleList tris;
    MeshTile(w.input, 0, 0, kTileLevelCoarse, {32, 32, 32, 32}, tris);
    // Sixteen cells give two triangles each, row by row, so cell (x, z) starts at record 2 (4 z +
    // x): 2 for (1, 0), 8 for (0, 1) and 10 for (1, 1).
    ASSERT_EQ(tris.size(), 32u);

    // Cell (0, 0), X + Z even: corners (0, 3, 2) then (2, 1, 0); untextured colour.
    const TriangleRecord& a = tris[0];
    EXPECT_EQ(a.textured, 0u);
    EXPECT_EQ(a.textureId, 0u);
    EXPECT_EQ(a.v[0].x, 0.0f);
    EXPECT_EQ(a.v[0].y, 0.0f);
    EXPECT_EQ(a.v[1].x, 0.0f);
    EXPECT_EQ(a.v[1].y, 4096.0f);
    EXPECT_EQ(a.v[2].x, 4096.0f);
    EXPECT_EQ(a.v[2].y, 4096.0f);
    // Corner (1, 1) has height 256 x 11 = 2,816, and vertices carry three quarters of that, 2,112.
    // The ground plane is x and y; z is up.
    EXPECT_EQ(a.v[2].z, 256.0f * 11 * 0.75f);
    EXPECT_EQ(a.v[0].r, 0.5f);
    EXPECT_EQ(a.v[0].b, 0.125f);
    // An untextured cell still gets coordinates, from the 64-texel table: v[1] is corner 3, texel
    // (2, 2).
    EXPECT_EQ(a.v[1].s, 2.0f / 64);
    EXPECT_EQ(a.v[1].t, 2.0f / 64);

    // Cell (1, 0), odd: corners (3, 2, 1) and (1, 0, 3); the 256-texel table.
    const TriangleRecord& b = tris[2];
    EXPECT_EQ(b.textured, 1u);
    EXPECT_EQ(b.textureId, 22u);
    EXPECT_EQ(b.v[0].x, 4096.0f);
    EXPECT_EQ(b.v[0].y, 4096.0f);
    EXPECT_EQ(b.v[2].x, 8192.0f);
    EXPECT_EQ(b.v[2].y, 0.0f);
    EXPECT_EQ(b.v[2].s, 253.0f / 256);
    EXPECT_EQ(b.v[2].t, 253.0f / 256);
    EXPECT_EQ(b.v[0].r, 1.0f);

    // Cell (0, 1): a 128-texel texture reads the 64-texel table.
    const TriangleRecord& c = tris[8];
    EXPECT_EQ(c.textureId, 33u);
    // The table is in texels but the divisor is the texture's real width, so texel 2 becomes 2 /
    // 128 and not 2 / 64.
    EXPECT_EQ(c.v[0].s, 2.0f / 128); // corner 3 of an odd cell
    EXPECT_EQ(c.v[0].t, 2.0f / 128);

    // Cell (1, 1): shaded, tinted.
    const TriangleRecord& d = tris[10];
    EXPECT_EQ(d.textureId, 11u);
    EXPECT_EQ(d.v[0].r, Tint(255, 0));
    EXPECT_EQ(d.v[0].b, Tint(255, 2));

    // A tile at the world's far corner is local to itself and wraps its heights.
    TriangleList corner;
    // Without the callback, heights come from the byte map, where one byte step is worth 256 x
    // 0.75 = 192 units.
    w.input.coarseHeight = nullptr;
    std::vector<uint8_t> bytes(64);
    for (int i = 0; i < 64; ++i)
        bytes[size_t(i)] = uint8_t(i);
    w.input.heightBytes = bytes.data();
    MeshTileCoarse(w.input, 1, 1, corner);
    ASSERT_EQ(corner.size(), 32u);
    // Last cell (7, 7), even: its triangle (2, 1, 0) starts at corner (8, 8), which wraps to (0, 0).
    const TriangleRecord& last = corner.back();
    // Cell corner 8 less the tile's origin at cell 4 leaves 4 cells of 4,096 units.
    EXPECT_EQ(last.v[0].x, 4.0f * 4096);
    EXPECT_EQ(last.v[0].y, 4.0f * 4096);
    EXPECT_EQ(last.v[0].z, 0.0f);
    // v[2] is corner 0, the cell's own point (7, 7), holding byte 63: 63 x 192 = 12,096.
    EXPECT_EQ(last.v[2].z, float((7 * 8 + 7) * 192));
}

TEST(TileMesherTest, ReplayThroughTheSinkGroupsRunsByTexture)
{
    World w;
    // Row 0: slots 1, 1, 0, 2; the rest slot 1.
    w.words[2] = 0;
    w.words[3] = 2;
    w.shade[1] = 255;
    w.input.shadeMap = w.shade.data();
    w.input.shadeMapWidth = w.input.shadeMapHeight = 8;
    w.input.shadeWorldSize = 8;
    TriangleList tris;
    MeshTile(w.input, 0, 0, kTileLevelCoarse, {32, 32, 32, 32}, tris);
    // Eight records are the four cells of row 0, two triangles each.
    TriangleList firstRow(tris.begin(), tris.begin() + 8);
    RecordingSink sink;
    EmitTriangleList(firstRow, sink);
    Strings structure = sink.Structure();
    char tint[64];
    std::snprintf(tint, sizeof tint, "colour %g %g %g", double(Tint(255, 0)), double(Tint(255, 1)),
                  double(Tint(255, 2)));
    // A change of texture ends the run, but a change of tint does not: cells 0 and 1 share one
    // begin and end though only the second is shaded. The untextured pair is drawn between a
    // disable and an enable and records no colour of its own here.
    const Strings want = {"bind 11", "begin",   "colour 1 1 1", "colour 1 1 1", tint,     tint,
                          "end",     "disable", "flat",         "begin",        "end",    "enable",
                          "bind 22", "begin",   "colour 1 1 1", "colour 1 1 1", "end"};
    EXPECT_EQ(structure, want);
    // Each triangle sends three coordinate and vertex pairs.
    EXPECT_EQ(sink.calls.size(), want.size() + 8 * 6);
    // Calls 0 to 2 are the bind, the begin and the first colour, so index 3 is the first
    // coordinate.
    EXPECT_EQ(sink.calls[3], "st 0.03125 0.96875"); // corner 0 of cell (0, 0): (2, 62) / 64
    EXPECT_EQ(sink.calls[4], "vertex 0 0 0");

    const TriangleListEndState end = GetTriangleListEndState(firstRow);
    EXPECT_TRUE(end.emittedAnything);
    EXPECT_TRUE(end.lastTextured);
    EXPECT_TRUE(end.someTextured);
    // The last pair of the row is cell (3, 0) in slot 2, whose id is 22.
    EXPECT_EQ(end.lastTexturedId, 22u);

    RecordingSink empty;
    // An empty list must send nothing at all, not even an empty begin and end.
    EmitTriangleList({}, empty);
    EXPECT_TRUE(empty.calls.empty());
    EXPECT_FALSE(GetTriangleListEndState({}).emittedAnything);

    // After grouping there is one run per texture.
    SortTrianglesByTexture(tris);
    RecordingSink grouped;
    EmitTriangleList(tris, grouped);
    int binds = 0;
    for (const std::string& c : grouped.calls)
        binds += c.rfind("bind", 0) == 0;
    // The tile uses ids 11 and 22; its untextured cell needs no bind. Before grouping, id 11 would
    // be bound again in the later rows.
    EXPECT_EQ(binds, 2);
}

TEST(TileMesherTest, FineTileStitchesCoarseNeighbours)
{
    World w;
    // These heights disagree with the coarse ones on purpose: at fine point (16, 4) this gives 64
    // x 176 = 11,264, the coarse corner 256 x 14 = 3,584. The checks can thus tell which source
    // filled a sample.
    w.input.fineHeight = [](int x, int z) { return 64 * (x + 40 * z) + 1000 * ((x & 3) != 0); };
    std::vector<float> heights;
    // West neighbour coarse: column 0 follows the coarse corners.
    ASSERT_EQ(SampleTileHeights(w.input, 1, 0, kTileLevelFine, {32, 8, 8, 8}, heights), 17);
    // The lambda reads heights by reference with a row stride of 17 (4 cells x 4 steps + 1). The
    // later calls refill the vector with rows of 5, so it must not be used after them.
    auto at = [&](int col, int row) { return heights[size_t(row * 17 + col)]; };
    // Coarse corners of the west edge of tile (1, 0): cells (4, 0), (4, 1), ...
    const float a0 = 256.0f * 4, a1 = 256.0f * (4 + 10);
    EXPECT_EQ(at(0, 0), a0 * 0.75f);
    EXPECT_EQ(at(0, 4), a1 * 0.75f);
    // The weights add up to 4, so 0.1875 is the height scale 0.75 divided by 4: (3 x 1,024 +
    // 3,584) x 0.1875 = 1,248.
    EXPECT_EQ(at(0, 1), (3 * a0 + 1 * a1) * 0.1875f);
    EXPECT_EQ(at(0, 2), (2 * a0 + 2 * a1) * 0.1875f);
    EXPECT_EQ(at(0, 3), (1 * a0 + 3 * a1) * 0.1875f);
    // Inside and on fine edges the fine samples stand.
    EXPECT_EQ(at(1, 1), float(64 * (17 + 40 * 1) + 1000) * 0.75f);
    // Column 16 is fine point 32, a multiple of 4, so the extra 1,000 does not apply.
    EXPECT_EQ(at(16, 1), float(64 * (32 + 40 * 1)) * 0.75f);
    // Without a fine source the samples are the coarse corners.
    w.input.fineHeight = nullptr;
    EXPECT_EQ(SampleTileHeights(w.input, 0, 0, kTileLevelFine, {8, 8, 8, 8}, heights), 5);
    // Rows are now 5 wide, so index 6 is column 1 of row 1.
    EXPECT_EQ(heights[6], 256.0f * 11 * 0.75f);
    w.input.coarseHeight = nullptr;
    EXPECT_EQ(SampleTileHeights(w.input, 0, 0, kTileLevelCoarse, {8, 8, 8, 8}, heights), 0);
}

TEST(TileMesherTest, FineTileMeshesTheEightFootGrid)
{
    World w;
    w.input.fineHeight = [](int x, int z) { return 100 * x + 7 * z; };
    w.words[0] = 0x4001; // cell (0, 0): one quarter turn
    TriangleList tris;
    std::vector<float> scratch;
    // The first neighbour level is the west one. At 32 it makes column 0 follow the coarse edge:
    // row 1 becomes 480 instead of the fine sample's 7 x 0.75 = 5.25.
    MeshTile(w.input, 0, 0, kTileLevelFine, {32, 8, 8, 8}, tris, &scratch);
    ASSERT_EQ(tris.size(), 4u * 4 * 16 * 2);
    // Sub-cell (0, 0) of cell (0, 0): corners (0, 3, 2): (0, 0), (0, 1024), (1024, 1024).
    const TriangleRecord& first = tris[0];
    EXPECT_EQ(first.v[1].y, 1024.0f);
    EXPECT_EQ(first.v[2].x, 1024.0f);
    // Corner 2 is fine point (1, 1), inside the tile and so not stitched: 107 x 0.75 = 80.25.
    EXPECT_EQ(first.v[2].z, float(100 * 1 + 7 * 1) * 0.75f);
    // Column 0 is stitched to the coarse west neighbour: (3 a + b) x 0.1875 with a = 0, b = 2,560.
    EXPECT_EQ(first.v[1].z, 2560.0f * 0.1875f);
    // The quarter turn moves corner 0's texels to corner 1's: (62, 62) / 64 at the cell's origin.
    EXPECT_EQ(first.v[0].s, 62.0f / 64);
    EXPECT_EQ(first.v[0].t, 62.0f / 64);
    // Texels run bilinearly between the turned corners: halfway along the top
    // edge, between (62, 62) and (62, 2).
    EXPECT_EQ(tris[2].v[2].s, 62.0f / 64);
    EXPECT_EQ(tris[2].v[2].t, 32.0f / 64);
    // Sub-cell (1, 0) is odd: corners (3, 2, 1).
    EXPECT_EQ(tris[2].v[0].x, 1024.0f);
    EXPECT_EQ(tris[2].v[0].y, 1024.0f);
    EXPECT_EQ(tris[2].v[2].x, 2048.0f);
    EXPECT_EQ(tris[2].v[2].y, 0.0f);
    // The word 0x4001 still selects slot 1: the turn bits are not part of the slot.
    EXPECT_EQ(tris[1].textureId, 11u);

    // Level 8 without a fine source meshes coarse.
    w.input.fineHeight = nullptr;
    // The list still holds 512 triangles from the fine mesh; a count of 32 shows that MeshTile
    // replaces its contents instead of appending.
    MeshTile(w.input, 0, 0, kTileLevelFine, {8, 8, 8, 8}, tris);
    EXPECT_EQ(tris.size(), 32u);
    w.input.coarseHeight = nullptr;
    MeshTile(w.input, 0, 0, kTileLevelCoarse, {8, 8, 8, 8}, tris);
    // With no height source the old triangles are cleared too, so a caller does not keep a stale
    // mesh.
    EXPECT_TRUE(tris.empty());
}

TEST(TileMesherTest, LevelsOfDetailAroundTheCamera)
{
    // 16 tiles of 4 cells across.
    EXPECT_EQ(ChooseTileLod(true, 0, 0, 0, 0, 4, 1, 64), 8);
    // Distance is measured around the world: tile 15 is one step from tile 0 and within the radius
    // of 1, while tile 14 is two steps away and coarse.
    EXPECT_EQ(ChooseTileLod(true, 15, 0, 0, 0, 4, 1, 64), 8);
    EXPECT_EQ(ChooseTileLod(true, 14, 0, 0, 0, 4, 1, 64), 32);
    EXPECT_EQ(ChooseTileLod(true, 0, 2, 0, 0, 4, 1, 64), 32);
    // Without fine heights even the camera's own tile is coarse, and so is any answer for the tile
    // size of 0 on the next line.
    EXPECT_EQ(ChooseTileLod(false, 0, 0, 0, 0, 4, 1, 64), 32);
    EXPECT_EQ(ChooseTileLod(true, 0, 0, 0, 0, 0, 1, 64), 32);
    // A camera cell of -1 is in tile -1, which wraps to 15.
    EXPECT_EQ(ChooseTileLod(true, 14, 0, -1, 0, 4, 1, 64), 8);

    const NeighbourLevels n = ChooseNeighbourLods(true, 1, 0, 0, 0, 4, 1, 16);
    // The order is west, east, then the two z neighbours. The world has 4 tiles across, so from
    // camera tile 0 only the east one, tile 2, is out of reach.
    EXPECT_EQ(n, (NeighbourLevels{8, 32, 8, 8}));
    // Bit i stands for neighbour i, so the coarse east neighbour sets bit 1. A tile that is coarse
    // itself has nothing to stitch and gets 0.
    EXPECT_EQ(CoarseNeighbourMask(8, n), 0b0010);
    EXPECT_EQ(CoarseNeighbourMask(32, n), 0);
    // A height exactly on the level counts as reaching it: 64 is on level 2, and 63 is the first
    // value below.
    EXPECT_TRUE(LevelReachesHeight(64, 2));
    EXPECT_FALSE(HeightBelowLevel(64, 2));
    EXPECT_TRUE(HeightBelowLevel(63, 2));
}

TEST(TileMesherTest, HeightHashAndCellRanges)
{
    World w;
    w.input.tileSize = 1;
    w.input.coarseHeight = [](int x, int z) { return 5 + 2 * x + 4 * z; };
    float lo = 0, hi = 0;
    // The tile's one cell has corners 5, 7, 9 and 11, which also give the range below. The literal
    // pins the hash bit for bit, so a change in how the samples are mixed fails here.
    EXPECT_EQ(HashTileHeights(w.input, nullptr, false, 0, 0, lo, hi), 0x4a08026du);
    EXPECT_EQ(lo, 5 * 0.75f);
    EXPECT_EQ(hi, 11 * 0.75f);

    // The fine grid (4N = 32, rows of 32) and the fine callback give the same hash.
    std::vector<int32_t> grid(32 * 32);
    for (int z = 0; z < 32; ++z)
        for (int x = 0; x < 32; ++x)
            grid[size_t(z * 32 + x)] = 3 * x + 100 * z;
    // The masks make the callback wrap by itself; for the grid, the hash function has to do the
    // same wrapping to match.
    w.input.fineHeight = [&](int x, int z) { return 3 * (x & 31) + 100 * (z & 31); };
    float lo2, hi2;
    const uint32_t fromGrid = HashTileHeights(w.input, grid.data(), true, 7, 7, lo, hi);
    const uint32_t fromCallback = HashTileHeights(w.input, nullptr, true, 7, 7, lo2, hi2);
    EXPECT_EQ(fromGrid, fromCallback);
    EXPECT_EQ(lo, lo2);
    EXPECT_EQ(hi, hi2);
    EXPECT_NE(fromGrid, HashTileHeights(w.input, nullptr, false, 7, 7, lo2, hi2));
    // Tile (7, 7) of size 1 wraps to fine points 28..32 -> 28..31, 0.
    EXPECT_EQ(lo, 0.0f);
    w.input.tileSize = 0;
    // A tile size of 0 has no samples to hash, and the result is 0.
    EXPECT_EQ(HashTileHeights(w.input, nullptr, false, 0, 0, lo, hi), 0u);

    std::vector<int32_t> mins(64), maxs(64);
    // The tile size is still 0 here: cell ranges do not depend on it.
    ASSERT_TRUE(ComputeCellHeightRange(w.input, nullptr, false, mins, maxs));
    // Cell (2, 1) has its lowest corner at (2, 1) and its highest at (3, 2). Ranges are kept in
    // halved units rounded down: 13 becomes 6 and 19 becomes 9.
    EXPECT_EQ(mins[size_t(1 * 8 + 2)], (5 + 4 + 4) >> 1);
    EXPECT_EQ(maxs[size_t(1 * 8 + 2)], (5 + 6 + 8) >> 1);
    ASSERT_TRUE(ComputeCellHeightRange(w.input, grid.data(), true, mins, maxs));
    // The same cell covers fine points 8 to 12 by 4 to 8, so the ends are 424 and 836 before
    // halving.
    EXPECT_EQ(mins[size_t(1 * 8 + 2)], (3 * 8 + 100 * 4) >> 1);
    EXPECT_EQ(maxs[size_t(1 * 8 + 2)], (3 * 12 + 100 * 8) >> 1);
    w.input.coarseHeight = nullptr;
    EXPECT_FALSE(ComputeCellHeightRange(w.input, nullptr, false, mins, maxs));
    std::vector<int32_t> small(10);
    // Outputs with fewer elements than the 64 cells are refused.
    EXPECT_FALSE(ComputeCellHeightRange(w.input, grid.data(), true, small, small));
}

// Builds a triangle that can be recognised after reordering: the tag is stored as s and x, with y
// one and z two above it.
TriangleRecord Keyed(uint32_t textured, uint32_t id, float tag)
{
    TriangleRecord t;
    t.textured = textured;
    t.textureId = id;
    for (TileVertex& v : t.v)
        v = {tag, 0, 1, 1, 1, tag, tag + 1, tag + 2};
    return t;
}

TEST(TileMesherTest, GroupingAndPackedVertices)
{
    TriangleList tris = {Keyed(1, 5, 0), Keyed(1, 6, 1), Keyed(1, 5, 2), Keyed(0, 9, 3), Keyed(1, 6, 4)};
    SortTrianglesByTexture(tris);
    std::vector<float> order;
    for (const TriangleRecord& t : tris)
        order.push_back(t.v[0].s);
    // Textures 5 and 6 come first and the untextured triangle last. Within a group the original
    // order is kept: tags 0, 2, then 1, 4, then 3.
    EXPECT_EQ(order, (std::vector<float>{0, 2, 1, 4, 3}));

    TriangleList mixed = {Keyed(1, 5, 0), Keyed(0, 0, 1), Keyed(1, 5, 2)};
    std::vector<float> floats;
    std::vector<TileBatch> batches;
    EXPECT_EQ(BuildTileVertexArray(mixed, floats, batches), 9);
    // One leading float comes before 8 floats per vertex, so vertex n starts at 1 + 8 n. The input
    // was not sorted: the builder itself joins the two id 5 triangles around the untextured one.
    ASSERT_EQ(floats.size(), 1u + 9 * 8);
    EXPECT_EQ(floats[0], 0.0f);
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].textureId, 5u);
    EXPECT_EQ(batches[0].firstVertex, 0);
    EXPECT_EQ(batches[0].vertexCount, 6);
    EXPECT_EQ(batches[1].textured, 0u);
    EXPECT_EQ(batches[1].firstVertex, 6);
    // Vertex 3 (the second triangle of batch 0): s at float 1 + 3 * 8, x at + 5.
    EXPECT_EQ(floats[1 + 3 * 8], 2.0f);
    EXPECT_EQ(floats[1 + 3 * 8 + 5], 2.0f);
    EXPECT_EQ(floats[1 + 6 * 8 + 7], 3.0f); // z of the untextured triangle's first vertex
    EXPECT_EQ(BuildTileVertexArray({}, floats, batches), 0);
    // No vertices means no leading float either.
    EXPECT_TRUE(floats.empty());

    float lo, hi;
    GetTriangleHeightRange(mixed, lo, hi);
    // Heights are tag + 2, so tags 0 to 2 span 2 to 4; an empty list reports 0 and 0.
    EXPECT_EQ(lo, 2.0f);
    EXPECT_EQ(hi, 4.0f);
    GetTriangleHeightRange({}, lo, hi);
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 0.0f);
    TriangleList dest;
    AppendTrianglesOffset(dest, mixed, 10, 20);
    ASSERT_EQ(dest.size(), 3u);
    // The last triangle has tag 2: x is 2 + 10 and y is 3 + 20.
    EXPECT_EQ(dest[2].v[1].x, 12.0f);
    EXPECT_EQ(dest[2].v[1].y, 23.0f);
}

TEST(TileMesherTest, PagesAndWorldWrap)
{
    int first = 0, last = 0;
    PageSpanForCells(10, 40, 16, false, 256, first, last);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 3);
    PageSpanForCells(-3, 400, 16, false, 256, first, last);
    // Cell -3 rounds down to page -1 rather than toward 0, and cell 400 is cut to 16, the border
    // page after the 16 real ones.
    EXPECT_EQ(first, -1);
    EXPECT_EQ(last, 16);
    // With the flag set the cell range is ignored and the whole span, borders included, comes
    // back.
    PageSpanForCells(10, 40, 16, true, 256, first, last);
    EXPECT_EQ(first, -1);
    EXPECT_EQ(last, 16);

    int x = 0, z = 0;
    // Only the ring one tile outside the world wraps. Tiles inside it, or two steps out as with -2
    // below, return false.
    EXPECT_TRUE(WrapBorderTile(-1, 5, 16, x, z));
    EXPECT_EQ(x, 15);
    EXPECT_EQ(z, 5);
    EXPECT_TRUE(WrapBorderTile(16, 16, 16, x, z));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(z, 0);
    EXPECT_FALSE(WrapBorderTile(5, 5, 16, x, z));
    EXPECT_FALSE(WrapBorderTile(-2, 5, 16, x, z));

    std::array<std::array<int, 2>, 3> offsets{};
    // Cell (1, 1) is within 2 of both low edges, so it needs a copy shifted in x, one in z and one
    // in both. That is why the array holds three.
    ASSERT_EQ(WorldWrapOffsets(1, 1, 2, 256, offsets), 3);
    EXPECT_EQ(offsets[0], (std::array<int, 2>{256, 0}));
    EXPECT_EQ(offsets[1], (std::array<int, 2>{0, 256}));
    EXPECT_EQ(offsets[2], (std::array<int, 2>{256, 256}));
    ASSERT_EQ(WorldWrapOffsets(100, 255, 2, 256, offsets), 1);
    EXPECT_EQ(offsets[0], (std::array<int, 2>{0, -256}));
    EXPECT_EQ(WorldWrapOffsets(100, 100, 2, 256, offsets), 0);
}

TEST(TileMesherTest, CellHeightRangesOfTheFineGridAreTheSameSplitOrNot)
{
    // A 64-cell world (fine side 256) of noise with a spike and a pit on the
    // wrap edges; each cell's range read straight from its 5 x 5 fine points.
    constexpr int kCells = 64, kSide = 4 * kCells;
    std::vector<int32_t> fine(size_t(kSide) * kSide);
    uint32_t state = 12345u;
    for (int32_t& v : fine) {
        state = state * 1664525u + 1013904223u;
        // The shifted value has 20 bits, so the noise runs from -100,000 to 948,575 and covers
        // both signs.
        v = int32_t(state >> 12) - 100000;
    }
    fine[7] = 9000000;                  // first row: also the far edge of the last row of cells
    fine[size_t(5) * kSide] = -9000000; // first column: also the far edge of the last column
    TileMeshInput input;
    input.tileSize = 4;
    input.worldCells = kCells;
    input.shadeWorldSize = kCells;
    std::vector<int32_t> wantLow(size_t(kCells) * kCells), wantHigh(wantLow.size());
    for (int z = 0; z < kCells; ++z)
        for (int x = 0; x < kCells; ++x) {
            // The high end starts at 0, not at INT32_MIN, so a cell lying wholly below zero is
            // expected to report 0.
            int32_t lo = INT32_MAX, hi = 0;
            for (int j = 0; j <= 4; ++j)
                for (int i = 0; i <= 4; ++i) {
                    // Point 4 of the last cell is fine index 256, which the remainder brings back
                    // to 0.
                    const int32_t v = fine[size_t((4 * z + j) % kSide) * kSide + size_t((4 * x + i) % kSide)];
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                }
            wantLow[size_t(z * kCells + x)] = lo >> 1;
            wantHigh[size_t(z * kCells + x)] = hi >> 1;
        }
    for (const int workers : {1, 2}) {
        SCOPED_TRACE(workers);
        // The 7 is a filler, so a cell that a worker skips does not pass as computed.
        std::vector<int32_t> low(wantLow.size(), 7), high(wantLow.size(), 7);
        ASSERT_TRUE(ComputeCellHeightRange(input, fine.data(), true, low, high, workers));
        EXPECT_EQ(low, wantLow);
        EXPECT_EQ(high, wantHigh);
    }
    // Fine point (7, 0) lies in cell column 1 (points 4 to 8), and cell row 63 reaches it as its
    // far edge. The pit at (0, 5) likewise belongs to cell row 1 and is reached from column 63.
    EXPECT_EQ(wantHigh[size_t(kCells - 1) * kCells + 1], 9000000 >> 1) << "the spike reaches the wrapped row";
    EXPECT_EQ(wantLow[size_t(1) * kCells + kCells - 1], -9000000 >> 1) << "the pit reaches the wrapped column";
}

} // namespace
