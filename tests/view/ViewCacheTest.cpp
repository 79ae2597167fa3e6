// The view's plain caches: gamma, display and window sizes, the model
// rounding and meshes, the software view meshes, ground-box meshes, the
// overview map, the lake hash and lake state, and the texture lists.

#include "art/ArtFiles.h"
#include "art/PngWriter.h"
#include "ModelBytes.h"
#include "track/TrackPOD.h"
#include "view/DisplayCache.h"
#include "view/DisplaySize.h"
#include "view/LakeState.h"
#include "view/ModelMesh.h"
#include "view/OverviewMap.h"
#include "view/PaletteGamma.h"
#include "view/ViewMeshes.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>

namespace fs = std::filesystem;

namespace {

// Checks the tables, meshes, maps and hashes that the views draw from, mostly against numbers
// worked out by hand. A typical test fills a small CTrackPOD in memory, passes it to a build
// function and reads the result back. The lake tests carry a state and a hash from one
// LakeRecompute run to the next, and compare the outcome with a second folding of the fingerprint
// or with a full solve. The HD source tests work on real files in a temporary folder. Textures are
// flat squares of one value, so a single pixel tells which one was taken.
std::unique_ptr<TextureEntry> Texture(const std::string& name, int side, uint8_t value)
{
    auto entry = std::make_unique<TextureEntry>();
    std::vector<uint8_t> pixels(std::size_t(side) * side, value);
    entry->Set(name, side, side, pixels.data());
    return entry;
}

// A folder of its own for one test, removed with its contents when the object goes out of scope,
// also after a failed ASSERT.
struct TempFolder
{
    TempFolder()
    {
        // mkdtemp writes the chosen name over the six X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/ormel-view-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempFolder() { fs::remove_all(path); }
    fs::path path;
};

// Returns an empty vector when the encoder fails, so a caller has to check for that before using
// the bytes.
std::vector<uint8_t> GreyPng(int side)
{
    std::vector<uint8_t> pixels(std::size_t(side) * side * 3);
    // The value climbs by 7 a byte and wraps at 256: byte 36 is 252 and byte 37 is 3. The three
    // channels of a pixel therefore differ.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 7);
    uint32_t error = 0;
    auto png = EncodePng({pixels, side, side, std::size_t(side) * 3, PngColour::Rgb, 8}, error);
    return png ? *png : std::vector<uint8_t>{};
}

} // namespace

TEST(PaletteGamma, TableFollowsTheFormula)
{
    const GammaTable identity = BuildGammaTable(1.0f);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(identity[std::size_t(i)], i);
    // sqrt(128 / 255) * 255 is 180.66 and the fraction is dropped, giving 180. For gamma 0.5 the
    // value is squared instead: 64.25 becomes 64.
    EXPECT_EQ(BuildGammaTable(2.0f)[128], 180);
    EXPECT_EQ(BuildGammaTable(0.5f)[128], 64);
    for (float g : {0.5f, 0.7f, 1.3f, 2.0f}) {
        const GammaTable table = BuildGammaTable(g);
        // Both ends and their neighbours are included, because rounding instead of truncating
        // would show up in values such as these.
        for (int i : {0, 1, 17, 100, 200, 254, 255})
            EXPECT_EQ(table[std::size_t(i)], int(std::trunc(std::pow(i / 255.0, 1.0 / g) * 255.0))) << g << " " << i;
    }

    std::array<uint8_t, 1024> entries{};
    // An entry takes four bytes, so bytes 4 to 7 are palette entry 1: three colours, then the
    // flags.
    entries[4] = 128;
    entries[5] = 64;
    entries[6] = 255;
    entries[7] = 9; // the flags byte
    std::array<uint8_t, 1024> out{};
    ApplyGamma(BuildGammaTable(2.0f), entries, out);
    EXPECT_EQ(out[4], 180);
    // sqrt(64 / 255) * 255 is 127.75, truncated to 127.
    EXPECT_EQ(out[5], 127);
    EXPECT_EQ(out[6], 255);
    // The fourth byte is not run through the table: it comes out as 0 whatever it held.
    EXPECT_EQ(out[7], 0);
}

TEST(DisplaySize, SettingAndWindowRules)
{
    struct Case
    {
        int display, width, height;
    };
    // Settings 4 and 9 have no size of their own and fall back to the 640 by 480 of setting 0.
    for (const Case& c : {Case{0, 640, 480}, Case{1, 800, 600}, Case{2, 1024, 768}, Case{3, 1920, 1080},
                          Case{4, 640, 480}, Case{9, 640, 480}}) {
        const DisplaySize size = DisplaySizeForSetting(c.display);
        EXPECT_EQ(size.width, c.width) << c.display;
        EXPECT_EQ(size.height, c.height) << c.display;
        EXPECT_EQ(size.halfWidth, c.width / 2);
        EXPECT_EQ(size.halfHeight, c.height / 2);
    }
    struct Window
    {
        int world, mode;
        bool gl;
        int polysize, expected;
    };
    // With gl, mode 0 keeps the polysize, mode 1 gives 256 and mode 2 gives 512, but no more than
    // the world's 256 cells. Without gl the polysize counts even in mode 2 and stops at 128: 200
    // becomes 128, while 64 stays.
    for (const Window& w : {Window{256, 0, true, 96, 96}, Window{512, 1, true, 96, 256},
                            Window{256, 1, true, 96, 256}, Window{512, 2, true, 96, 512},
                            Window{256, 2, true, 96, 256}, Window{512, 2, false, 200, 128},
                            Window{256, 0, false, 64, 64}})
        EXPECT_EQ(ViewWindowSize(w.world, w.mode, w.gl, w.polysize), w.expected)
            << w.world << " " << w.mode << " " << w.gl << " " << w.polysize;
}

TEST(QuantizeModelCoordinates, KeepsOrderAndAvoidsMerging)
{
    // Runs the function with a stride of 1 on both sides. The -999 filling makes a place that was
    // never written stand out.
    auto run = [](std::vector<int32_t> values) {
        std::vector<int32_t> out(values.size(), -999);
        QuantizeModelCoordinates(values, int(values.size()), 1, out, 1);
        return out;
    };
    // Both values round to 1 (64 / 64 and 70 / 64), so the larger is moved up to 2 to keep them
    // apart.
    EXPECT_EQ(run({64, 70}), (std::vector<int32_t>{1, 2}));
    // Here plain rounding is enough: 30 / 64 lies below a half and 34 / 64 above it.
    EXPECT_EQ(run({30, 34}), (std::vector<int32_t>{0, 1}));
    // Equal inputs must give equal outputs, wherever they stand in the list.
    EXPECT_EQ(run({70, 64, 70}), (std::vector<int32_t>{2, 1, 2}));
    // Below zero the push goes the other way: -64 and -70 both round to -1, and the lower one
    // moves down to -2.
    EXPECT_EQ(run({-64, -70, 0}), (std::vector<int32_t>{-1, -2, 0}));
    // Three values inside one unit cannot all stay apart: merging is the last resort.
    const auto squeezed = run({10, 20, 30});
    // Just the order is fixed here; which of the three values share a result is left open.
    EXPECT_LE(squeezed[0], squeezed[1]);
    EXPECT_LE(squeezed[1], squeezed[2]);

    // Strided: every third value, written every second place.
    std::vector<int32_t> values{64, 0, 0, 70, 0, 0};
    std::vector<int32_t> out(4, -1);
    QuantizeModelCoordinates(values, 2, 3, out, 2);
    // Inputs 0 and 3 land in places 0 and 2. The places between keep their -1, so the output
    // stride skips them without writing.
    EXPECT_EQ(out, (std::vector<int32_t>{1, -1, 2, -1}));

    // Random coordinates never change order and round by less than a unit.
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> pick(-5000, 5000);
    // 400 values share a range of about 157 whole units, so some have to merge. That is why the
    // order check below allows equal results.
    std::vector<int32_t> many(400);
    for (auto& v : many)
        v = pick(random);
    const auto rounded = run(many);
    for (std::size_t i = 0; i < many.size(); ++i) {
        // Multiplying by 64 brings the result back to the input's scale, where one unit is 64.
        EXPECT_LT(std::abs(rounded[i] * 64 - many[i]), 64);
        for (std::size_t j = 0; j < many.size(); ++j) {
            if (many[i] < many[j]) {
                ASSERT_LE(rounded[i], rounded[j]);
            }
        }
    }
}

TEST(ModelMesh, FacetsBecomeTrianglesWithTheirTextures)
{
    CTrackPOD track;
    // The two sides differ, 64 and 256, because texture coordinates are scaled by the size of the
    // texture the track holds.
    track.modelTextures.Set(0, Texture("ART\\BARK.RAW", 64, 5));
    track.modelTextures.Set(1, Texture("ART\\LEAF.RAW", 256, 6));
    Bin bin;
    bin.W(20).W(65535);
    bin.W(2).W(0).W(4);
    for (const auto& p : std::vector<std::array<int32_t, 3>>{{0, 0, 0}, {64, 0, 0}, {64, 64, 0}, {0, 64, 0}})
        bin.W(uint32_t(p[0])).W(uint32_t(p[1])).W(uint32_t(p[2]));
    // The file gives a bare lower-case name, which has to find the track's ART\BARK.RAW. Each
    // corner is a vertex index followed by its two texture coordinates.
    bin.Texture("bark.raw").Face(14, {{0, 0, 0}, {1, 64, 0}, {2, 64, 64}, {3, 0, 64}});
    bin.Texture("leaf.raw").Face(17, {{0, 0, 0}, {1, 128, 0}, {2, 128, 128}});
    // The track has no such texture, so this facet covers the missing case.
    bin.Texture("none.raw").Face(14, {{0, 0, 0}, {2, 0, 0}, {3, 0, 0}});
    bin.W(0);
    CTrackModel model;
    ASSERT_TRUE(model.LoadFromBytes(bin.bytes, "TREE.BIN"));
    ASSERT_EQ(model.GetFacetCount(), 3);
    ASSERT_EQ(model.GetFacet(0)->pointCount, 4);

    CTextureDB list;
    ModelMeshBuild build = BuildModelMeshData(track, model, list);
    ASSERT_TRUE(build.mesh);
    EXPECT_EQ(build.vertexCount, 4);
    // Three exact coordinates for each of the 4 vertices, kept beside the rounded ones in the
    // mesh.
    EXPECT_EQ(build.positions.size(), 12u);
    EXPECT_EQ(build.mesh->GetVertexCount(), 4);
    ASSERT_EQ(build.mesh->GetTriangleCount(), 4); // the quad makes two
    EXPECT_EQ(build.mesh->GetTextureDB(), &list);
    // Only the textures the track has join the list, under their slots' names.
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetName(0), "ART\\BARK.RAW");
    const MeshTriangle* quadSecond = build.mesh->GetTriangle(1);
    std::array<int32_t, 3> corners{};
    build.mesh->GetTriangleCorners(1, corners);
    // The quad's second half runs from corner 2 through 3 and back to 0, so its first texture pair
    // belongs to facet corner 2.
    EXPECT_EQ(corners, (std::array<int32_t, 3>{2, 3, 0}));
    EXPECT_EQ(quadSecond->TextureName(), "ART\\BARK.RAW");
    EXPECT_NE(quadSecond->texture, nullptr);
    EXPECT_EQ(quadSecond->flags, kTriDrawn);
    EXPECT_EQ(quadSecond->colour[3], 24);
    // A 64-texel texture takes a quarter of the 256-texel coordinates.
    EXPECT_EQ(quadSecond->uv[0], model.GetFacet(0)->uv[2][0] / 4);
    const MeshTriangle* seeThrough = build.mesh->GetTriangle(2);
    // Face type 17 adds the transparent flag that type 14, used for the quad, does not get.
    EXPECT_EQ(seeThrough->flags, kTriDrawn | kTriTransparent);
    // Texture pairs follow the corners, so uv[2] is the first coordinate of the triangle's second
    // corner. LEAF is 256 wide and its coordinates stay unscaled.
    EXPECT_EQ(seeThrough->uv[2], model.GetFacet(1)->uv[1][0]);
    // A texture the track lacks keeps its name and draws as missing.
    EXPECT_EQ(build.mesh->GetTriangle(3)->TextureName(), "ART\\NONE.RAW");
    EXPECT_EQ(build.mesh->GetTriangle(3)->texture, nullptr);

    // Without geometry there is no mesh.
    CTrackModel empty;
    // Reset gives the model a name but no vertices or facets.
    empty.Reset("EMPTY.BIN");
    EXPECT_FALSE(BuildModelMeshData(track, empty, list).mesh);
}

TEST(ModelMesh, ASampleTreeStandsWithItsHeightLast)
{
    // The terrain and every renderer take the third coordinate as the height;
    // the model file gives it second.
    CTrackPOD track;
    CTrackModel model;
    ASSERT_TRUE(model.LoadFromBytes(SampleTreeModelBytes(), "TREE48.BIN"));
    ASSERT_FALSE(model.HasWarning()) << model.GetWarning();
    ASSERT_EQ(model.GetVertexCount(), 8);
    CTextureDB list;
    const ModelMeshBuild build = BuildModelMeshData(track, model, list);
    ASSERT_TRUE(build.mesh);
    ASSERT_EQ(build.mesh->GetTriangleCount(), 8);
    std::array<int32_t, 3> low{}, high{};
    std::array<int32_t, 3> exactLow{}, exactHigh{};
    // Gathers two bounding boxes in one pass, one from the rounded mesh positions and one from the
    // exact ones. Vertex 0 starts both, so no artificial starting limits are needed.
    for (int i = 0; i < build.mesh->GetVertexCount(); ++i) {
        FixedPoint3 p;
        ASSERT_TRUE(build.mesh->GetVertexPosition(i, p));
        const std::array<int32_t, 3> rounded{p.x, p.y, p.z};
        for (std::size_t a = 0; a < 3; ++a) {
            const int32_t exact = build.positions[std::size_t(i) * 3 + a];
            low[a] = i == 0 ? rounded[a] : std::min(low[a], rounded[a]);
            high[a] = i == 0 ? rounded[a] : std::max(high[a], rounded[a]);
            exactLow[a] = i == 0 ? exact : std::min(exactLow[a], exact);
            exactHigh[a] = i == 0 ? exact : std::max(exactHigh[a], exact);
        }
    }
    // 48 ft up from the ground, 4 ft across on both ground axes (mesh units of 1/2 ft).
    EXPECT_EQ(low, (std::array<int32_t, 3>{-4, -4, 0}));
    EXPECT_EQ(high, (std::array<int32_t, 3>{4, 4, 96}));
    // The exact positions must have their axes swapped just like the rounded ones: the third runs
    // from 0 to the full height.
    EXPECT_EQ(exactLow, (std::array<int32_t, 3>{-kSampleTreeHalfWidth, -kSampleTreeHalfWidth, 0}));
    EXPECT_EQ(exactHigh,
              (std::array<int32_t, 3>{kSampleTreeHalfWidth, kSampleTreeHalfWidth, kSampleTreeHeight}));
    // Each top corner stands straight above its foot.
    for (int i = 0; i < 8; i += 4) {
        // The vertices come in two groups of four. The first of a group is a foot and the fourth
        // is the top directly above it.
        FixedPoint3 foot, top;
        ASSERT_TRUE(build.mesh->GetVertexPosition(i, foot));
        ASSERT_TRUE(build.mesh->GetVertexPosition(i + 3, top));
        EXPECT_EQ(top.x, foot.x);
        EXPECT_EQ(top.y, foot.y);
        EXPECT_EQ(top.z - foot.z, 96);
    }
}

// Covers the counts in a tiled window and what a rebuild leaves behind. A window of 128 vertices a
// side has 127 squares a side, and each square makes two triangles.
TEST(ViewGridMeshes, TilesOfWideWindows)
{
    ViewGridMeshes meshes;
    CTextureDB list;
    meshes.Build(128, true, 7, &list);
    EXPECT_EQ(meshes.terrain.GetVertexCount(), 128 * 128);
    EXPECT_EQ(meshes.terrain.GetTriangleCount(), 127 * 127 * 2);
    EXPECT_EQ(meshes.water.GetTriangleCount(), 127 * 127 * 2);
    ASSERT_EQ(meshes.TileCount(), 16);
    // 127 squares split as 32 + 32 + 32 + 31, so the last column and the last row of tiles are one
    // square short.
    const int expected[] = {32, 32, 32, 31};
    for (int i = 0; i < 16; ++i) {
        const ViewTileMesh* tile = meshes.Tile(i);
        EXPECT_EQ(tile->column, (i % 4) * 32);
        EXPECT_EQ(tile->row, (i / 4) * 32);
        EXPECT_EQ(tile->squaresAcross, expected[i % 4]);
        EXPECT_EQ(tile->squaresDown, expected[i / 4]);
        // Each tile has its own border vertices: a full one has 33 * 33 = 1089. Neighbours repeat
        // the shared edge, so the tiles together hold more vertices than the whole mesh.
        EXPECT_EQ(tile->terrain.GetVertexCount(), (tile->squaresAcross + 1) * (tile->squaresDown + 1));
        EXPECT_EQ(tile->water.GetTriangleCount(), tile->squaresAcross * tile->squaresDown * 2);
    }
    EXPECT_EQ(meshes.terrain.GetTriangle(0)->colour[3], 7);

    // Rebuilding the same object at 64 has to drop the 16 tiles of the wider window.
    meshes.Build(64, true, 7, &list);
    EXPECT_EQ(meshes.TileCount(), 0);
    // With false the build empties the meshes instead of keeping the former ones.
    meshes.Build(64, false, 7, &list);
    EXPECT_EQ(meshes.terrain.GetVertexCount(), 0);
}

TEST(ViewGridMeshes, SplitsAlternateAndFollowTheWindow)
{
    ViewGridMeshes meshes;
    CTextureDB list;
    // Five vertices a side, numbered row by row, so vertex 6 is (1, 1) and vertex 5 would be (0,
    // 1).
    meshes.Build(5, true, 0, &list);
    std::array<int32_t, 3> corners{};
    // Square 0 (even) is split along (0,0)-(1,1); square 1 (odd) along (1,1)-(2,0) in vertex terms.
    ASSERT_TRUE(meshes.terrain.GetTriangleCorners(0, corners));
    EXPECT_EQ(corners, (std::array<int32_t, 3>{0, 6, 1}));
    ASSERT_TRUE(meshes.terrain.GetTriangleCorners(2, corners));
    // Vertices 6 and 2 are the diagonal here, running the other way from that of square 0.
    EXPECT_EQ(corners, (std::array<int32_t, 3>{1, 6, 2}));
    // The window is centred on the camera cell: vertex (0, 0) is two cells before it.
    FixedPoint3 p{};
    ASSERT_TRUE(meshes.terrain.GetVertexPosition(0, p));
    // Two cells of 64 units each before the camera, because 5 / 2 is 2.
    EXPECT_EQ(p.x, -128);
    EXPECT_EQ(p.y, -128);
}

TEST(ViewGridMeshes, RefreshHeightsTexturesAndWater)
{
    CTrackPOD track;
    track.terrainTextures.Set(0, Texture("ART\\A.RAW", 64, 1));
    track.terrainTextures.Set(1, Texture("ART\\B.RAW", 256, 2));
    CTextureDB terrainList, modelList;
    // The lists are filled before the mesh is refreshed, because the triangles take their textures
    // from terrainList.
    FillTextureLists(track, terrainList, modelList);
    CTerrainGrid& grid = track.terrain;
    const int cells = grid.GetCells();
    // Height 10 becomes z 30 below, three altitude units a step.
    std::fill_n(grid.GetHeights8(), std::size_t(cells) * cells, uint8_t(10));
    grid.GetHeights8()[1] = 0; // cell (1, 0): a hollow
    grid.GetTileMap()[0] = 1 | 0x4000; // cell (0, 0): slot 1, one quarter turn
    track.SetWaterLevel(20);           // 10 ft: 15 altitude units

    ViewGridMeshes meshes;
    meshes.Build(5, true, 0, &terrainList);
    // Camera cell (2, 2): window vertex (k, r) stands for grid vertex (k, r).
    meshes.Refresh(track, 2, 2, true);
    EXPECT_TRUE(meshes.fresh);
    FixedPoint3 p{};
    meshes.terrain.GetVertexPosition(0, p);
    EXPECT_EQ(p.z, 30);
    meshes.terrain.GetVertexPosition(1, p);
    EXPECT_EQ(p.z, 0);
    meshes.water.GetVertexPosition(0, p);
    // 20 * 48 + 32 is 992, and 992 / 64 drops to 15. The 32 is half the divisor, for rounding to
    // the nearest unit.
    EXPECT_EQ(p.z, (20 * 48 + 32) / 64);
    const MeshTriangle* first = meshes.terrain.GetTriangle(0);
    EXPECT_EQ(first->TextureName(), "ART\\B.RAW");
    // Corner 0 with one quarter turn takes table corner 1 of the 256 table.
    EXPECT_EQ(first->uv[0], 253);
    EXPECT_EQ(first->uv[1], 253);
    // Its second corner is square corner 2, (k + 1, r + 1): table corner 3.
    EXPECT_EQ(first->uv[2], 2);
    EXPECT_EQ(first->uv[3], 2);
    // Water shows only where all four corners lie below it.
    EXPECT_EQ(meshes.water.GetTriangle(0)->flags & kTriDrawn, 0);

    // Near the world's edge the window's outside is flat and untextured.
    meshes.Refresh(track, 0, 0, true);
    // With the camera at (0, 0), vertex 0 would be grid vertex (-2, -2), which does not exist. It
    // gets height 0 instead of data from some other cell.
    meshes.terrain.GetVertexPosition(0, p);
    EXPECT_EQ(p.z, 0);
    EXPECT_EQ(meshes.terrain.GetTriangle(0)->texture, nullptr);
    EXPECT_EQ(meshes.terrain.GetTriangle(0)->TextureName(), "");
    // Outside the world the ground is 0 and the water stands at 15, so all four corners lie below
    // it and the water is drawn.
    EXPECT_NE(meshes.water.GetTriangle(0)->flags & kTriDrawn, 0);
}

// Corners sit a little inside the texture: 2 and 62 for width 64, 2 and 253 for 256. Bit 0x1000
// flips the second coordinate and 0x2000 the first. The top two bits count quarter turns, each
// moving on one corner and wrapping after 3: corner 3 with one turn takes table corner 0, (2,
// 253).
TEST(FaceCornerUV, FlipsAndTurns)
{
    struct Case
    {
        uint16_t word;
        int corner;
        int width;
        std::array<int32_t, 2> uv;
    };
    for (const Case& c : {Case{0, 0, 64, {2, 62}}, Case{0, 2, 64, {62, 2}}, Case{0x1000, 0, 64, {2, 2}},
                          Case{0x2000, 0, 64, {62, 62}}, Case{0x3000, 0, 64, {62, 2}},
                          Case{0xC000, 0, 256, {2, 2}}, Case{0x4000, 3, 256, {2, 253}}})
        EXPECT_EQ(FaceCornerUV(c.word, c.corner, c.width), c.uv) << std::hex << c.word << " " << c.corner;
}

TEST(GroundBoxMesh, FacesHeightsAndHiddenSides)
{
    CTrackPOD track;
    CTextureDB list;
    auto box = std::make_unique<GroundBox>();
    box->cellX = 10;
    box->cellZ = 20;
    box->width = 2;
    box->depth = 1;
    box->lowHeight = 0;
    // 2660 in all, which is 10 whole steps of 256 and a remainder that the 8-bit world drops.
    box->highHeight = 256 * 10 + 100;
    box->Derive();
    // Taken before the move. Moving a unique_ptr leaves the object where it is, so the reference
    // still names the box once the track owns it.
    GroundBox& b = *box;
    track.groundBoxes.Set(0, std::move(box));
    // Twelve bytes for each cell of the world. The layers are built before the mesh is asked for.
    std::vector<uint8_t> records(std::size_t(track.GetWorldCells()) * track.GetWorldCells() * 12, 0);
    track.BuildGroundBoxLayers8(records);

    auto mesh = BuildGroundBoxMeshData(track, b, &list);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->GetVertexCount(), 8);
    // Six faces of two triangles: 0 to 7 are the sides, 8 and 9 the top, 10 and 11 the bottom.
    ASSERT_EQ(mesh->GetTriangleCount(), 12);
    // Classic: whole 8-bit steps, three units a step.
    EXPECT_EQ(mesh->GetVertex(4)->z, 10 * 3 * 64);
    EXPECT_EQ(mesh->GetVertex(0)->z, 0);
    FixedPoint3 p{};
    mesh->GetVertexPosition(2, p);
    // The far corner: 10 + 2 cells across, and 20 + 1 on the other ground axis.
    EXPECT_EQ(p.x, 12 * 64);
    EXPECT_EQ(p.y, 21 * 64);
    // Standing on the ground: no bottom; the top is white 255, the sides blue 249.
    EXPECT_EQ(mesh->GetTriangle(10)->flags & kTriDrawn, 0);
    EXPECT_NE(mesh->GetTriangle(8)->flags & kTriDrawn, 0);
    EXPECT_EQ(mesh->GetTriangle(8)->colour[3], 255);
    EXPECT_EQ(mesh->GetTriangle(0)->colour[3], 249);
    EXPECT_EQ(mesh->GetTriangle(10)->colour[3], 16);

    // Version 6: a box of the same extent on the east neighbour hides the east side.
    ASSERT_TRUE(track.SetWorldSize(true, 256, false));
    auto other = std::make_unique<GroundBox>();
    other->cellX = 11;
    other->cellZ = 20;
    // From 0 to 5000 this box covers the whole 128 to 4000 of its neighbour. A lower one could not
    // hide the entire side.
    other->lowHeight = 0;
    other->highHeight = 5000;
    auto first = std::make_unique<GroundBox>();
    first->cellX = 10;
    first->cellZ = 20;
    first->lowHeight = 128;
    first->highHeight = 4000;
    GroundBox& f = *first;
    track.groundBoxes.Set(0, std::move(first));
    track.groundBoxes.Set(1, std::move(other));
    mesh = BuildGroundBoxMeshData(track, f, &list);
    // In this version the part below a whole step counts: 128 is half a step and gives 96, where
    // the 8-bit rule would give 0.
    EXPECT_EQ(mesh->GetVertex(0)->z, 128 * 3 * 64 / 256);
    EXPECT_EQ(mesh->GetVertex(4)->z, 4000 * 3 * 64 / 256);
    // Dividing by two turns a triangle into its side. Side 2, triangles 4 and 5, faces east and is
    // the one left out.
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ((mesh->GetTriangle(t)->flags & kTriDrawn) != 0, t / 2 != 2) << t;
    EXPECT_NE(mesh->GetTriangle(10)->flags & kTriDrawn, 0); // raised off the ground
}

TEST(OverviewMap, LevelsAndCourseMarks)
{
    CTrackPOD track;
    CTerrainGrid& grid = track.terrain;
    // One map pixel stands for 4 by 4 cells, so cell (12, 20) falls in column 3 of row 5. The
    // height 255 becomes the top level, 31.
    grid.GetHeights8()[(std::size_t(4 * 5) << 8) + 4 * 3] = 255; // map row 5, column 3
    track.mainCourse.InsertSegment(0);
    track.mainCourse.InsertSegment(1);
    track.mainCourse.InsertSegment(2);
    // 16383 / 64 is cell 255, which falls in the last map column, 63.
    track.mainCourse.GetSegment(0)->startX = 256 * 64 - 1; // the world's last cell
    track.mainCourse.GetSegment(0)->startZ = 0;
    // 16384 / 64 is cell 256, one past the last.
    track.mainCourse.GetSegment(1)->startX = 256 * 64; // beyond the world
    track.mainCourse.GetSegment(2)->startX = 64 * 10;
    track.mainCourse.GetSegment(2)->startZ = 64 * 20;
    OverviewPixels pixels{};
    BuildOverviewMap(track, pixels);
    EXPECT_EQ(pixels[5 * 64 + 3], 31);
    // The first segment is marked in green and the later one below in red.
    EXPECT_EQ(pixels[0 * 64 + 63], track.palette.FindNearest(0, 255, 0));
    // Cell (10, 20) falls in column 2 of row 5, right beside the raised pixel, so the mark must
    // not spread.
    EXPECT_EQ(pixels[(20 / 4) * 64 + 10 / 4], track.palette.FindNearest(255, 0, 0));

    OverviewColours colours{};
    BuildOverviewColours(track.palette, colours);
    // A level stands for the grey 8 * level + 3: 3 for level 0 and 251 for level 31.
    EXPECT_EQ(colours[0], track.palette.FindNearest(3, 3, 3));
    EXPECT_EQ(colours[31], track.palette.FindNearest(251, 251, 251));
    // From 32 on, each index stands for itself.
    EXPECT_EQ(colours[32], 32);
    EXPECT_EQ(colours[255], 255);
}

TEST(LakeHash, WordsThenBytes)
{
    const uint8_t data[] = {1, 0, 0, 0, 2};
    // The first four bytes form the word 1, lowest byte first. The fifth byte does not fill a word
    // and is folded alone.
    uint32_t expected = (kLakeHashBasis ^ 1u) * kLakeHashPrime;
    expected = (expected ^ 2u) * kLakeHashPrime;
    EXPECT_EQ(HashWords(kLakeHashBasis, data), expected);
    // No data leaves the hash untouched, so an empty piece makes no difference to a fingerprint.
    EXPECT_EQ(HashWords(kLakeHashBasis, {}), kLakeHashBasis);
}

// The fingerprint folded piece by piece from the little-endian bytes of its
// layout, each piece its own run of words then bytes.
uint32_t LakeHashFromLayout(const CTrackPOD& track, const LakeGround& ground)
{
    // Pieces stay apart because joining them would shift the word boundaries: the two attribute
    // bytes are folded singly, but would form a word with two bytes of the next piece.
    std::vector<std::vector<uint8_t>> pieces;
    // Keeps the low 32 bits of each value, lowest byte first, whatever the byte order of the
    // machine. One call makes one piece.
    auto words = [&](std::initializer_list<int64_t> values) {
        std::vector<uint8_t> bytes;
        for (int64_t v : values)
            for (int b = 0; b < 4; ++b)
                bytes.push_back(uint8_t(uint64_t(v) >> (8 * b)));
        pieces.push_back(bytes);
    };
    auto ints = [&](const int32_t* data, std::size_t count) {
        // A terrain mode may lack one of the height arrays. Such an array adds no piece, so the
        // calls below need no test of their own.
        if (!data || count == 0)
            return;
        std::vector<uint8_t> bytes;
        for (std::size_t i = 0; i < count; ++i)
            for (int b = 0; b < 4; ++b)
                bytes.push_back(uint8_t(uint32_t(data[i]) >> (8 * b)));
        pieces.push_back(bytes);
    };
    auto raw = [&](const uint8_t* data, std::size_t count) {
        if (data && count)
            pieces.emplace_back(data, data + count);
    };
    const CTerrainGrid& grid = track.terrain;
    const std::size_t area = std::size_t(grid.GetCells()) * std::size_t(grid.GetCells());
    words({grid.GetMode()});
    words({int64_t(area)});
    words({ground.ceiling, ground.log2Cells, ground.pointsPerCell, grid.GetHeightStep(), grid.GetHeightBase(),
           track.IsVersion6Track() ? 1 : 0});
    raw(ground.heights8, area);
    ints(ground.lowest, area);
    words({track.GetWaterLevel()});
    if (grid.GetMode() == kTerrainTraditional8)
        raw(grid.GetHeights8(), area);
    ints(grid.GetHeights16(), area);
    // Four points each way in a cell make 16 heights a cell.
    ints(grid.GetFullMapHeights(), area * 16);
    const CLakeSet& lakes = track.lakes;
    words({lakes.GetCount()});
    words({int64_t(lakes.GetNotchMode())});
    for (int i = 0; i < lakes.GetCount(); ++i) {
        const LakeEntry* lake = lakes.GetLake(i);
        words({lake->waterHeight});
        pieces.push_back({uint8_t(lake->attributes), uint8_t(lake->attributes >> 8)});
        words({lake->seedCount});
        std::vector<uint8_t> seeds;
        // Folds the whole seed array, including places beyond seedCount, so leftovers in unused
        // places change the hash too.
        for (const auto& seed : lake->seeds)
            for (uint16_t v : {seed.x, seed.z})
                seeds.insert(seeds.end(), {uint8_t(v), uint8_t(v >> 8)});
        pieces.push_back(seeds);
    }
    // A map counts only at full size, so one that is not there yet adds nothing.
    if (lakes.GetTileMap().size() == area)
        raw(lakes.GetTileMap().data(), area);
    if (lakes.GetStoredMap().size() == area)
        raw(lakes.GetStoredMap().data(), area);
    // Edge and lake share one word, the edge in the low bits and the lake from bit 8 up.
    for (const NotchEdgeItem& item : lakes.GetNotchEdges())
        words({item.x, item.z, item.edge | (item.lake << 8)});
    raw(lakes.GetNotchTileMap().data(), lakes.GetNotchTileMap().size());
    raw(lakes.GetNotchBitsMap().data(), lakes.GetNotchBitsMap().size());
    uint32_t hash = kLakeHashBasis;
    for (const auto& piece : pieces)
        hash = HashWords(hash, piece);
    return hash;
}

TEST(LakeHash, FoldsTheLayoutInOrderInEveryTerrainMode)
{
    // Each mode gets a new track, and the generator restarts from the same seed.
    for (TerrainMode mode : {kTerrainTraditional8, kTerrainFiner16, kTerrainSpline16, kTerrainFullMap}) {
        SCOPED_TRACE(int(mode));
        CTrackPOD track;
        if (mode != kTerrainTraditional8) {
            ASSERT_TRUE(track.SetWorldSize(true, 256, false));
            // The 16-bit modes all start in kTerrainFiner16. Its heights are filled first and then
            // converted by the second SetMode, so the spline and full-map modes have real ground
            // as well.
            ASSERT_TRUE(track.terrain.SetMode(kTerrainFiner16));
        }
        std::mt19937 random(7);
        uint8_t* h8 = track.terrain.GetHeights8();
        for (std::size_t i = 0; i < 256 * 256; ++i)
            h8[i] = uint8_t(random() % 200);
        if (mode != kTerrainTraditional8) {
            int32_t* h16 = track.terrain.GetHeights16();
            for (std::size_t i = 0; i < 256 * 256; ++i)
                h16[i] = int32_t(random() % 8000) + 100;
            // Brings the 8-bit heights into line with the 16-bit ones just written, because the
            // fingerprint covers data from both.
            track.terrain.SyncBytesFromHeights();
            if (mode != kTerrainFiner16) {
                ASSERT_TRUE(track.terrain.SetMode(mode));
            }
        }
        for (int i = 0; i < 3; ++i) {
            LakeEntry lake;
            lake.waterHeight = 40 + i;
            // Both bytes of the value are non-zero, so swapping them would change the expected
            // hash.
            lake.attributes = uint16_t(0x8001 + i);
            lake.seedCount = 1 + i;
            for (int s = 0; s < lake.seedCount; ++s)
                lake.seeds[std::size_t(s)] = {uint16_t(30 * i + s + 300), uint16_t(20 * i + 1)};
            ASSERT_EQ(track.lakes.AddLake(lake), i);
        }
        std::vector<uint8_t> stored(256 * 256, 0);
        stored[77] = 2;
        track.lakes.SetStoredMap(stored);
        LakeGroundSnapshot snapshot(track);
        ASSERT_TRUE(snapshot.filled);
        // Solved before hashing, so that the tile map and the notch data are part of what is
        // compared.
        track.lakes.Solve(snapshot.ground, track.GetWaterLevel());
        const uint32_t expected = LakeHashFromLayout(track, snapshot.ground);
        EXPECT_EQ(ComputeLakeStateHash(track, snapshot.ground), expected);
        // The fingerprint can also be made in two stages: the ground first, then the lakes folded
        // on top. Both ways must agree, or a stored hash would seem stale depending on the route
        // taken.
        EXPECT_EQ(LakeStateHashOfLakes(track, LakeStateHashOfGround(track, snapshot.ground)), expected);
    }
}

class LakeStateTest : public ::testing::Test
{
protected:
    // Returns nothing because ASSERT_EQ needs a void function. A failed ASSERT leaves just this
    // helper, not the test that called it.
    void AddLake()
    {
        LakeEntry lake;
        lake.waterHeight = 60;
        lake.seedCount = 1;
        lake.seeds[0] = {10, 10};
        ASSERT_EQ(track.lakes.AddLake(lake), 0);
        // A basin around the seed.
        uint8_t* h = track.terrain.GetHeights8();
        // Floor 5 is 10 ft and rim 40 is 80 ft, at 2 ft a step. The water height of 60 half-feet
        // is 30 ft, so it covers the floor and stays inside the rim.
        for (int z = 8; z <= 12; ++z)
            for (int x = 8; x <= 12; ++x)
                h[(std::size_t(z) << 8) + std::size_t(x)] = (x == 8 || x == 12 || z == 8 || z == 12) ? 40 : 5;
    }
    CTrackPOD track;
    LakeRecompute recompute;
    // Belongs to the caller and is carried from run to run. In these tests 0 means not checked, 1
    // that the stored map fits the ground, and 2 that it is stale and the solved map is used.
    int state = 0;
    int hash = 0;
};

TEST_F(LakeStateTest, SolvesOnlyWhenInputsChange)
{
    AddLake();
    EXPECT_TRUE(recompute.Run(track, state, hash));
    EXPECT_EQ(track.lakes.LakeAtTile(10, 10), 0);
    EXPECT_EQ(state, 0); // without a stored map the state never leaves 0
    // The same inputs again: no solve, and the result of the first run stays in place.
    EXPECT_FALSE(recompute.Run(track, state, hash));
    EXPECT_EQ(recompute.SolveCount(), 1);
    EXPECT_EQ(track.lakes.LakeAtTile(10, 10), 0);

    // Written straight into the array without telling the grid, and still noticed.
    track.terrain.GetHeights8()[(std::size_t(10) << 8) + 11] = 6;
    EXPECT_TRUE(recompute.Run(track, state, hash));
    // The seed moves to another floor cell of the same basin. The lakes are inputs as much as the
    // ground is.
    track.lakes.GetLake(0)->seeds[0] = {11, 11};
    EXPECT_TRUE(recompute.Run(track, state, hash));
    // Four runs, three solves: the repeat did not count.
    EXPECT_EQ(recompute.SolveCount(), 3);
}

TEST_F(LakeStateTest, StoredMapAppliesUntilTheTerrainChanges)
{
    AddLake();
    std::vector<uint8_t> stored(256 * 256, 0);
    // Marks a single tile of the basin. Tile (11, 11) is left out, so it later tells the solved
    // map from this one.
    stored[10 + (10 << 8)] = 1;
    track.lakes.SetStoredMap(stored);
    ASSERT_TRUE(track.lakes.ApplyStoredMap());

    recompute.Run(track, state, hash);
    EXPECT_EQ(state, 1);
    EXPECT_TRUE(track.lakes.IsStoredMapInUse());
    // The hash of the ground that the stored map was confirmed against. A run without changes must
    // leave it alone.
    const int confirmed = hash;
    EXPECT_FALSE(recompute.Run(track, state, hash));
    EXPECT_EQ(state, 1);
    EXPECT_EQ(hash, confirmed);

    // Stale on request: the solved map comes back into use although nothing changed.
    state = 2;
    // Returns true with unchanged inputs, because the map in use has to change from the stored one
    // to the solved one.
    EXPECT_TRUE(recompute.Run(track, state, hash));
    EXPECT_EQ(state, 2);
    EXPECT_EQ(track.lakes.LakeAtTile(11, 11), 0);
    EXPECT_FALSE(recompute.Run(track, state, hash));

    // Checked again: the stored map fits again. A terrain edit then makes it stale.
    state = 0;
    recompute.Run(track, state, hash);
    EXPECT_EQ(state, 1);
    // Far away from the basin: a change anywhere in the terrain makes the stored map stale, not
    // just one near a lake.
    track.terrain.GetHeights8()[(std::size_t(100) << 8) + 100] = 77;
    recompute.Run(track, state, hash);
    EXPECT_EQ(state, 2);
}

TEST(TextureLists, SlotOrderFirstNameWinsAndEmptySlotsLeaveNoEntry)
{
    CTrackPOD track;
    track.terrainTextures.Set(0, Texture("ART\\A.RAW", 64, 1));
    // The same name with another pixel value. Reading 1 and not 9 below shows that the first slot
    // won.
    track.terrainTextures.Set(2, Texture("ART\\A.RAW", 64, 9));
    track.terrainTextures.Set(3, std::make_unique<TextureEntry>()); // no pixels
    track.terrainTextures.Set(5, Texture("ART\\C.RAW", 256, 3));
    track.modelTextures.Set(4, Texture("ART\\M.RAW", 64, 4));
    CTextureDB terrain, model;
    // An entry from before the fill. It must be gone afterwards, or the counts and positions below
    // would be off by one.
    terrain.Add(std::vector<uint8_t>(16, 0), 4, 4, "OLD");
    FillTextureLists(track, terrain, model);
    ASSERT_EQ(terrain.GetCount(), 2);
    EXPECT_EQ(terrain.GetName(0), "ART\\A.RAW");
    EXPECT_EQ(terrain.Get(0)->pixels[0], 1);
    EXPECT_EQ(terrain.GetName(1), "ART\\C.RAW");
    ASSERT_EQ(model.GetCount(), 1);
    EXPECT_EQ(model.GetName(0), "ART\\M.RAW");
}

TEST(HDSources, FoundByBaseNameInTheArtFolderOnly)
{
    TempFolder art;
    { std::ofstream(art.path / "ROCK.PNG") << "x"; }
    { std::ofstream(art.path / "SAND.TGA") << "x"; }
    const std::string folder = art.path.string();
    // The folder part of the texture name is dropped, with either kind of slash or none, and the
    // base name is looked up with another extension.
    EXPECT_EQ(FindHDSourceFor("ART\\ROCK.RAW", folder), (art.path / "ROCK.PNG").string());
    EXPECT_EQ(FindHDSourceFor("ART/SAND.RAW", folder), (art.path / "SAND.TGA").string());
    EXPECT_EQ(FindHDSourceFor("ROCK.RAW", folder), (art.path / "ROCK.PNG").string());
    // Names without a usable base name, such as a bare folder or a pair of dots, must not lead to
    // the folder itself or out of it.
    for (const char* refused : {"", "ART\\", "ART\\..", "..", "ART\\NONE.RAW"})
        EXPECT_FALSE(FindHDSourceFor(refused, folder)) << refused;
    EXPECT_FALSE(FindHDSourceFor("ROCK.RAW", ""));
    // The folder name alone adds 260 characters, which covers the refusal of an overlong path.
    EXPECT_FALSE(FindHDSourceFor("ROCK.RAW", folder + "/" + std::string(260, 'a')));
}

TEST(HDSources, ReadWholeFileTakesOneByteTo64MiB)
{
    TempFolder folder;
    const fs::path empty = folder.path / "empty";
    { std::ofstream(empty) << ""; }
    EXPECT_FALSE(ReadWholeFile(empty.string()));
    EXPECT_FALSE(ReadWholeFile((folder.path / "missing").string()));
    const fs::path small = folder.path / "small";
    { std::ofstream(small) << "abc"; }
    EXPECT_EQ(ReadWholeFile(small.string()), (std::vector<uint8_t>{'a', 'b', 'c'}));
    const fs::path big = folder.path / "big";
    {
        std::ofstream out(big);
        // Seeking to the limit and writing one byte gives a file one byte too long without writing
        // 64 MiB.
        out.seekp(std::streamoff(kMaxImageFileBytes));
        out.put('x');
    }
    EXPECT_FALSE(ReadWholeFile(big.string()));
}

TEST(HDSources, HDOnlyTextureGetsItsLegacyCopy)
{
    TempFolder art;
    CTrackPOD track;
    const std::vector<uint8_t> png = GreyPng(64);
    ASSERT_FALSE(png.empty());
    auto stored = std::make_unique<TextureEntry>();
    // A name without size or pixels, as a texture has that exists as an HD source alone.
    stored->Set("ART\\ROCK.PNG", 0, 0, nullptr);
    // This one carries its source in memory, while WOOD below has to be read from the art folder.
    stored->SetHDSource(png);
    track.terrainTextures.Set(0, std::move(stored));
    // Pending with its source on disk only.
    { std::ofstream(art.path / "WOOD.PNG", std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size())); }
    auto pending = std::make_unique<TextureEntry>();
    pending->Set("ART\\WOOD.PNG", 0, 0, nullptr);
    pending->legacyCopyPending = true;
    track.modelTextures.Set(3, std::move(pending));
    // A broken source counts as failed and stays without pixels.
    auto broken = std::make_unique<TextureEntry>();
    broken->Set("ART\\BAD.PNG", 0, 0, nullptr);
    // Three bytes that are no PNG. The entry stays in its slot, so one bad source does not stop
    // the others.
    broken->SetHDSource(std::vector<uint8_t>{1, 2, 3});
    track.terrainTextures.Set(1, std::move(broken));

    const HDFillResult result = FillHDOnlyTextures(track, art.path.string());
    // ROCK from memory and WOOD from disk, in two different texture tables.
    EXPECT_EQ(result.filled, 2);
    EXPECT_EQ(result.failed, 1);
    const TextureEntry* rock = track.terrainTextures.Get(0);
    // The name changes with the fill, from .PNG to .RAW, so a lookup by the old name would no
    // longer match.
    EXPECT_EQ(rock->GetName(), "ART\\ROCK.RAW");
    EXPECT_EQ(rock->GetWidth(), 64);
    EXPECT_TRUE(rock->HasPixels());
    const TextureEntry* wood = track.modelTextures.Get(3);
    EXPECT_EQ(wood->GetName(), "ART\\WOOD.RAW");
    EXPECT_FALSE(wood->legacyCopyPending);
    EXPECT_FALSE(track.terrainTextures.Get(1)->HasPixels());

    // The track's decoder reads the same file beside a legacy name.
    std::vector<uint8_t> pixels(64 * 64);
    std::array<uint8_t, 768> palette{};
    EXPECT_EQ(DecodeHDTextureFromArt(art.path.string(), "ART\\WOOD.RAW", 1, pixels, palette), 64);
    std::vector<uint8_t> tooSmall(10);
    // 64 * 64 needs 4096 bytes. A smaller buffer is refused with 0 instead of being filled in
    // part.
    EXPECT_EQ(DecodeHDTextureFromArt(art.path.string(), "ART\\WOOD.RAW", 1, tooSmall, palette), 0);
    EXPECT_EQ(DecodeHDTextureFromArt(art.path.string(), "ART\\NONE.RAW", 1, pixels, palette), 0);
    const auto rgb = DecodeTextureRgbFor(track, "ART\\WOOD.RAW", art.path.string());
    ASSERT_TRUE(rgb);
    EXPECT_EQ(rgb->width, 64);
}

namespace {

// Square basins with rims at 100 ft and floors at 50 ft in a 16-bit mode,
// one lake at 55 ft seeded in the basin about cell (10, 10).
bool MakeBasinTrack(CTrackPOD& track, int mode)
{
    // The basins are written as 16-bit heights first, and the mode asked for is set afterwards, so
    // each mode starts from the same ground.
    if (!track.terrain.SetMode(kTerrainFiner16))
        return false;
    int32_t* h = track.terrain.GetHeights16();
    for (int z = 0; z < 256; ++z)
        for (int x = 0; x < 256; ++x)
            h[z * 256 + x] = (x % 16 == 4 || z % 16 == 4) ? 200 * 64 : 100 * 64;
    track.terrain.SyncBytesFromHeights();
    if (mode != kTerrainFiner16 && !track.terrain.SetMode(mode))
        return false;
    LakeEntry lake;
    // Heights here are in half-feet: 110 is 55 ft, between the floor at 100 and the rim at 200.
    // The ground array holds the same unit in 64ths.
    lake.waterHeight = 110;
    lake.seedCount = 1;
    lake.seeds[0] = {10, 10};
    return track.lakes.AddLake(lake) == 0;
}

// Writes one height point (in the mode's own points) and tells the grid.
void WritePoint(CTrackPOD& track, int x, int z, int32_t height)
{
    CTerrainGrid& grid = track.terrain;
    // The full map has 1024 points a side, four for each cell, and the other modes have 256. The
    // caller has to scale its coordinates to match.
    if (grid.GetMode() == kTerrainFullMap)
        grid.GetFullMapHeights()[std::size_t(z) * 1024 + std::size_t(x)] = height;
    else
        grid.GetHeights16()[std::size_t(z) * 256 + std::size_t(x)] = height;
    // A block of one point, so a recompute that trusts these marks has to find that one row.
    grid.MarkHeightsChangedIn(x, z, 1, 1);
}

} // namespace

TEST(LakeRecomputeGround, EveryWrittenRowIsSeenAndTheLakesMatchAFullSolve)
{
    for (const int mode : {int(kTerrainFiner16), int(kTerrainSpline16), int(kTerrainFullMap)}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        CTrackPOD track;
        ASSERT_TRUE(MakeBasinTrack(track, mode));
        LakeRecompute recompute;
        int state = 0, hash = 0;
        EXPECT_TRUE(recompute.Run(track, state, hash));
        EXPECT_EQ(track.lakes.LakeAtTile(10, 10), 0);
        EXPECT_FALSE(recompute.Run(track, state, hash)) << "nothing changed";
        // Height points for each cell along one axis.
        const int per = mode == kTerrainFullMap ? 4 : 1;
        // Each edit, in a row of its own or on the rim, is seen; the lake map
        // is the one a full solve of the same ground gives.
        const struct
        {
            // In cells. The edits raise a floor, open a rim and close it again, touch the last
            // cell of the world, and cut another rim below the water.
            int x, z;
            int32_t height;
        } edits[] = {{200, 200, 150 * 64},
                     {4, 12, 100 * 64},
                     {4, 12, 200 * 64},
                     {255, 255, 90 * 64},
                     {12, 4, 20 * 64}};
        for (const auto& e : edits) {
            // Takes the last point of the cell: in the full map cell 255 becomes 255 * 4 + 3 =
            // 1023, the edge of the array. With one point a cell it is the cell itself.
            WritePoint(track, e.x * per + per - 1, e.z * per + per - 1, e.height);
            EXPECT_TRUE(recompute.Run(track, state, hash)) << e.x << ", " << e.z;
            // A copy with the same lakes, solved from nothing on the ground as it is now. A
            // shortcut in the recompute that missed part of the edit would leave a different tile
            // map.
            CLakeSet fresh;
            fresh.CopyFrom(track.lakes);
            LakeGroundSnapshot snapshot(track);
            ASSERT_TRUE(snapshot.filled);
            fresh.Solve(snapshot.ground, track.GetWaterLevel());
            const std::span<const uint8_t> kept = track.lakes.GetTileMap(), solved = fresh.GetTileMap();
            EXPECT_EQ(std::vector<uint8_t>(kept.begin(), kept.end()),
                      std::vector<uint8_t>(solved.begin(), solved.end()))
                << e.x << ", " << e.z;
            // The run before must have recorded the edit, or this one would solve again.
            EXPECT_FALSE(recompute.Run(track, state, hash));
        }
        // A change of the whole grid is seen as well.
        track.SetWaterLevel(track.GetWaterLevel() + 2);
        // The water level is an input too, although no height has changed.
        EXPECT_TRUE(recompute.Run(track, state, hash));
        track.terrain.MarkHeightsChanged();
        // A mark makes the recompute look again, but the heights themselves decide whether it
        // solves.
        EXPECT_FALSE(recompute.Run(track, state, hash)) << "the same heights after all";
    }
}
