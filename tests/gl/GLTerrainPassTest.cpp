// The terrain pass against the recording GL table: which tiles and chunks it
// draws and rebuilds, the grid lines, the window list when there is no camera,
// and the ring of repeated tiles in the wrap display mode.

#include "FakeGlDevice.h"
#include "RecordingGL.h"
#include "gl/OpenGLTerrainRenderer.h"
#include "render/TextureDB.h"
#include "track/TrackPOD.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>

namespace {

struct PassFixture : ::testing::Test
{
    static constexpr int kWidth = 160, kHeight = 120;
    RecordingGL rec;
    FakeGlDevice device{rec};
    CTextureDB textures;
    CTrackPOD track;
    COpenGLTerrainRenderer renderer;

    PassFixture()
    {
        std::array<CTextureDB::PaletteEntry, 256> entries{};
        for (size_t i = 0; i < 256; ++i)
            entries[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0};
        textures.SetPaletteFromEntries(entries);
        std::vector<uint8_t> pixels(16 * 16, 5);
        textures.Add(pixels, 16, 16, "grass");
        std::fill_n(track.terrain.GetHeights8(), 256 * 256, uint8_t(20));
        COpenGLTerrainRenderer::ResetWrapBorderState();
        EXPECT_EQ(renderer.BeginFrame(&device, kWidth, kHeight, &textures, 0, 0, 0), 1);
    }
    ~PassFixture() override
    {
        renderer.EndFrame();
        renderer.Release();
    }
    // The camera over cell (cx, cz) looking down and ahead (pitch 1800 looks straight down).
    int Draw(int cx, int cz, int n, int wireOnly = 0, int overlay = 0, int pitch = 1500, int water = 0)
    {
        renderer.SetCamera(cx * 64 + 32, cz * 64 + 32, 3000, cx, cz, 0, pitch);
        rec.calls.clear();
        gl::BeginFrameStats();
        return renderer.DrawTerrain(kWidth / 2, kHeight / 2, &track, &textures, cx, cz, n, wireOnly, overlay,
                                    9, 3, water);
    }
    unsigned ListOf(int x, int z) const { return renderer.GetTiles()[size_t(x * 64 + z)].terrainList; }
    // Index of the first call that is exactly the text, from a call on; -1 for none.
    int At(const std::string& call, int from = 0) const
    {
        for (size_t i = size_t(from); i < rec.calls.size(); ++i)
            if (rec.calls[i] == call)
                return int(i);
        return -1;
    }
    int Exactly(const std::string& call) const
    {
        return int(std::count(rec.calls.begin(), rec.calls.end(), call));
    }
    static std::string Call(unsigned list) { return "calllist " + std::to_string(list); }
};

TEST_F(PassFixture, UnusableWindowsOrInputsDrawNothing)
{
    renderer.SetCamera(0, 0, 3000, 0, 0, 0, 1500);
    EXPECT_EQ(renderer.DrawTerrain(80, 60, &track, &textures, 10, 10, 1, 0, 0, 0, 3, 0), 0);
    EXPECT_EQ(renderer.DrawTerrain(80, 60, &track, &textures, 10, 10, 257, 0, 0, 0, 3, 0), 0);
    EXPECT_EQ(renderer.DrawTerrain(80, 60, nullptr, &textures, 10, 10, 9, 0, 0, 0, 3, 0), 0);
    EXPECT_EQ(renderer.DrawTerrain(80, 60, &track, nullptr, 10, 10, 9, 0, 0, 0, 3, 0), 0);
    EXPECT_EQ(renderer.DrawTerrain(80, 60, &track, &textures, 10, 10, 2, 0, 0, 0, 3, 0), 1);
}

TEST_F(PassFixture, TilesOfTheWindowAreMeshedOnceAndRebuiltOnlyWhereTheGroundChanged)
{
    // Window of 9 vertices about cell (18, 18): cells 14..22, tiles 3..5 on both axes.
    ASSERT_EQ(Draw(18, 18, 9), 1);
    EXPECT_EQ(renderer.GetTerrainWindow().firstX, 14);
    EXPECT_EQ(renderer.GetTerrainWindow().centreZ, 18);
    EXPECT_EQ(renderer.GetTileRebuildCounter(), 9u);
    EXPECT_EQ(rec.Count("calllist"), 9);
    // Row by row (z outer), each list under its own tile matrix.
    const int first = rec.Find("calllist");
    ASSERT_GE(first, 1);
    EXPECT_EQ(rec.calls[size_t(first)], Call(ListOf(3, 3)));
    EXPECT_EQ(rec.calls[size_t(first - 1)], "loadmatrix");
    EXPECT_GT(At(Call(ListOf(3, 4))), At(Call(ListOf(5, 3))));

    // The tile matrix: the window transform moved to the tile's corner, here tile (5, 5).
    const GLTransform& w = renderer.GetCachedWorldTransform();
    const float dx = (4 * 5 - 18) * 4096.0f, dz = (4 * 5 - 18) * 4096.0f;
    const int loads = rec.Count("loadmatrix");
    ASSERT_GE(loads, 2);
    ASSERT_EQ(rec.matrices.size(), size_t(loads));
    const std::vector<float>& m = rec.matrices[rec.matrices.size() - 2]; // the last is the window's again
    for (size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(m[12 + k], w.t[k] + dx * w.axes[k] + dz * w.axes[3 + k], 0.01f) << k;
    EXPECT_EQ(rec.matrices.back()[12], w.t[0]);

    // A second frame builds nothing; a height edit rebuilds the tiles around that corner only.
    ASSERT_EQ(Draw(18, 18, 9), 1);
    EXPECT_EQ(renderer.GetTileRebuildCounter(), 9u);
    EXPECT_EQ(rec.Count("newlist"), 0);
    track.terrain.GetHeights8()[size_t(17 * 256 + 17)] = 90; // inside tile (4, 4) only
    ASSERT_EQ(Draw(18, 18, 9), 1);
    EXPECT_EQ(renderer.GetTileRebuildCounter(), 10u);
    track.terrain.GetHeights8()[size_t(16 * 256 + 16)] = 90; // a corner of four tiles
    ASSERT_EQ(Draw(18, 18, 9), 1);
    EXPECT_EQ(renderer.GetTileRebuildCounter(), 14u);
    EXPECT_EQ(rec.Count("calllist"), 9);
}

TEST_F(PassFixture, AWindowPastTheWorldEdgeDrawsOnlyTilesInside)
{
    ASSERT_EQ(Draw(2, 253, 9), 1);
    // Cells -2..6 and 249..257: tiles 0..1 by 62..63.
    EXPECT_EQ(renderer.GetTileRebuildCounter(), 4u);
    EXPECT_EQ(rec.Count("calllist"), 4);
    EXPECT_FALSE(renderer.GetWrapBorderDrawn());
    EXPECT_EQ(rec.Find("clipplane"), -1);
}

TEST_F(PassFixture, GridLinesAloneOrOverTheGround)
{
    // Wire only: no ground drawn, line strips in the wire colour at width 2.
    ASSERT_EQ(Draw(18, 18, 9, 1, 0), 1);
    for (int x = 3; x <= 5; ++x)
        EXPECT_EQ(At(Call(ListOf(x, 3))), -1) << "no ground list is called";
    EXPECT_GE(At("linewidth 2"), 0);
    EXPECT_GE(At("color3ub 9 246 4"), 0) << "palette entry 9";
    EXPECT_GE(At("blendfunc " + std::to_string(gl::kSrcAlpha) + " " + std::to_string(gl::kOneMinusSrcAlpha)),
              0);
    // Each of the nine tiles' wire lists holds 5 strips each way of 5 vertices
    // (the tiles' ground lists, 32 triangles each, are compiled too).
    EXPECT_EQ(rec.Count("begin " + std::to_string(gl::kLineStrip)), 9 * 10);
    EXPECT_EQ(rec.Count("vertex"), 9 * 10 * 5 + 9 * 32 * 3);
    EXPECT_GE(At("vertex 4096 0 3840"), 0) << "corner (1, 0) at height byte 20";
    const unsigned wire = renderer.GetTiles()[3 * 64 + 3].wireList;
    EXPECT_NE(wire, 0u);
    EXPECT_GE(At(Call(wire)), 0);
    EXPECT_GT(At("linewidth 1"), At(Call(wire)));

    // The ground with no overlay colour: no lines.
    ASSERT_EQ(Draw(18, 18, 9, 0, 0), 1);
    EXPECT_EQ(rec.Find("linewidth"), -1);
    // With an overlay colour: ground first, then the kept wire lists.
    ASSERT_EQ(Draw(18, 18, 9, 0, 7), 1);
    EXPECT_GE(At("color3ub 7 248 3"), 0);
    EXPECT_GE(At(Call(ListOf(3, 3))), 0);
    EXPECT_LT(At(Call(ListOf(3, 3))), At(Call(wire)));
    EXPECT_EQ(rec.Count("newlist"), 0) << "wire lists are kept";
}

TEST_F(PassFixture, GroundUnderGridLinesLiesDeeperSoTheLinesStayWhole)
{
    const std::string on = "enable " + std::to_string(gl::kPolygonOffsetFill);
    const std::string off = "disable " + std::to_string(gl::kPolygonOffsetFill);
    // Without a camera yet, the window's one list is offset the same way.
    rec.calls.clear();
    ASSERT_EQ(renderer.DrawTerrain(80, 60, &track, &textures, 10, 10, 3, 0, 7, 0, 3, 0), 1);
    ASSERT_GE(At(on), 0);
    EXPECT_GT(At(Call(renderer.GetWindowList())), At(on));
    EXPECT_GT(At(off), At(Call(renderer.GetWindowList())));
    EXPECT_LT(At(off), rec.Find("begin " + std::to_string(gl::kLines)));

    for (int fast = 0; fast <= 1; ++fast) {
        renderer.SetFastPaths(fast);
        // Lines over the ground: the filled ground alone is offset, the lines are not.
        ASSERT_EQ(Draw(18, 18, 9, 0, 7), 1);
        const int enabled = At(on), disabled = At(off);
        ASSERT_GE(enabled, 0) << "fast paths " << fast;
        EXPECT_GE(rec.Find("polygonoffset 1 1"), 0);
        EXPECT_LT(rec.Find("polygonoffset"), enabled);
        const int ground = rec.Find("calllist");
        EXPECT_GT(ground, enabled) << "fast paths " << fast;
        EXPECT_GT(disabled, ground);
        EXPECT_LT(disabled, At("linewidth 2")) << "the lines are drawn at their own depth";
        EXPECT_EQ(Exactly(on), 1);
        EXPECT_EQ(Exactly(off), 1);
        // No lines, or lines alone: nothing to keep apart.
        for (const int wireOnly : {0, 1}) {
            ASSERT_EQ(Draw(18, 18, 9, wireOnly, 0), 1);
            EXPECT_EQ(At(on), -1) << "wire only " << wireOnly;
            EXPECT_EQ(rec.Find("polygonoffset"), -1);
        }
    }
}

TEST_F(PassFixture, ChunksFullyInsideAreOneCallAndHalfChunksGoTileByTile)
{
    renderer.SetFastPaths(1);
    renderer.SetPerfReadout(1);
    // Window of 33 about cell (32, 32): cells 16..48, tiles 4..12. Chunks 1..2 on
    // both axes lie inside; tiles 12 and the chunks past them are drawn alone.
    ASSERT_EQ(Draw(32, 32, 33, 0, 0, 1800), 1);
    const gl::RenderFrameStats& s = gl::GetFrameStats();
    EXPECT_EQ(s.chunksDrawn + s.chunksCulled, 4);
    EXPECT_GT(s.chunksDrawn, 0);
    EXPECT_EQ(s.tilesDrawn + s.terrainTilesCulled, 4 * 16 + 17);
    int chunkCalls = 0;
    for (int cx = 1; cx <= 2; ++cx)
        for (int cz = 1; cz <= 2; ++cz) {
            const auto& chunk = renderer.GetChunks()[size_t(cx * 16 + cz)];
            if (chunk.valid && chunk.list)
                chunkCalls += Exactly(Call(chunk.list));
        }
    EXPECT_EQ(chunkCalls, s.chunksDrawn);
    // Tiles of a full chunk are recorded only; a tile drawn alone has its own list.
    EXPECT_EQ(renderer.GetTiles()[5 * 64 + 5].terrainList, 0u);
    EXPECT_EQ(renderer.GetTiles()[5 * 64 + 5].valid, 1);
    EXPECT_FALSE(renderer.GetWrapBorderDrawn());

    // The state the last lists left is set again: texturing on and the tiles' white tint.
    const int back = rec.Find("matrixmode " + std::to_string(gl::kModelview), int(rec.calls.size()) - 3);
    ASSERT_GE(back, 2);
    EXPECT_EQ(rec.calls[size_t(back) - 2], "enable " + std::to_string(gl::kTexture2D));
    EXPECT_EQ(rec.calls[size_t(back) - 1], "color3f 1 1 1");

    // A second frame calls the same lists and builds none.
    const uint32_t rebuilds = renderer.GetTileRebuildCounter();
    ASSERT_EQ(Draw(32, 32, 33, 0, 0, 1800), 1);
    EXPECT_EQ(renderer.GetTileRebuildCounter(), rebuilds);
    EXPECT_EQ(rec.Count("newlist"), 0);
}

TEST_F(PassFixture, TheWrapDisplayModeDrawsTheRingFromTheWrappedTilesInsideTheBorder)
{
    // 16-bit heights: chunks out of view are culled before they are meshed.
    ASSERT_TRUE(track.terrain.SetMode(kTerrainFiner16));
    renderer.SetFastPaths(1);
    renderer.SetPerfReadout(1);
    renderer.SetWrapDisplayMode(1);
    ASSERT_EQ(Draw(2, 2, 17, 0, 0, 1800), 1);
    EXPECT_TRUE(renderer.GetWrapBorderDrawn());
    const gl::RenderFrameStats& s = gl::GetFrameStats();
    // The whole world, then the ring of 4 x 64 + 4 tiles beyond its edge.
    EXPECT_EQ(s.tilesDrawn + s.terrainTilesCulled, 64 * 64 + 4 * 64 + 4);
    const int clip = rec.Find("clipplane");
    ASSERT_GE(clip, 0);
    EXPECT_EQ(rec.calls[size_t(clip)], "clipplane " + std::to_string(gl::kClipPlane0) + " 1 0 0 12288");
    EXPECT_EQ(rec.calls[size_t(clip) + 2],
              "clipplane " + std::to_string(gl::kClipPlane0 + 1) + " -1 0 0 1.06086e+06");
    const int pop = rec.Find("popattrib", clip);
    ASSERT_GT(pop, clip);
    // The ring tile drawn at (-1, 0), next to the camera, takes its data from tile (63, 0).
    const unsigned wrapped = renderer.GetTiles()[63 * 64 + 0].terrainList;
    ASSERT_NE(wrapped, 0u) << "drawn alone, so it has its own list";
    const int call = At(Call(wrapped), clip);
    EXPECT_GT(call, clip);
    EXPECT_LT(call, pop);
    // Outside the wrap display mode the same window draws no ring.
    renderer.SetWrapDisplayMode(0);
    renderer.SetWrapBorderDrawn(false);
    ASSERT_EQ(Draw(2, 2, 17, 0, 0, 1800), 1);
    EXPECT_FALSE(renderer.GetWrapBorderDrawn());
    EXPECT_EQ(rec.Find("clipplane"), -1);
}

TEST_F(PassFixture, BufferTilesDrawTheirBatchesAndLeaveTheArraysReset)
{
    rec.WithBuffers();
    renderer.SetUseVBO(1);
    ASSERT_TRUE(renderer.BufferObjectsAvailable());
    ASSERT_EQ(Draw(18, 18, 5), 1);
    // Cells 16..20: tiles 4..5 on both axes, each one buffer.
    EXPECT_EQ(rec.Count("bufferdata"), 4);
    EXPECT_EQ(rec.Count("drawarrays"), 4);
    EXPECT_EQ(rec.Count("clientstate"), 3) << "the arrays are enabled once";
    const int last = rec.Find("noclientstate");
    ASSERT_GT(last, rec.Find("drawarrays"));
    EXPECT_EQ(rec.Count("noclientstate"), 3);
    EXPECT_GE(rec.Find("bindbuffer " + std::to_string(gl::kArrayBuffer) + " 0", last), 0);
    EXPECT_GE(rec.Find("vertexpointer 3 " + std::to_string(gl::kFloat) + " 0 ", last), 0) << "stride 0";
}

TEST_F(PassFixture, WithoutACameraTheWindowIsOneListRebuiltWhenItsCellsChange)
{
    // No camera: no model transform, so the window vertices make one list.
    COpenGLTerrainRenderer& bare = renderer;
    rec.calls.clear();
    ASSERT_EQ(bare.DrawTerrain(80, 60, &track, &textures, 10, 10, 2, 0, 0, 0, 3, 0), 1);
    EXPECT_TRUE(bare.WindowVerticesBuilt());
    EXPECT_EQ(rec.Count("newlist"), 1);
    EXPECT_EQ(rec.Count("vertex"), 6) << "n = 2 draws exactly one cell";
    const unsigned list = bare.GetWindowList();
    EXPECT_NE(list, 0u);
    EXPECT_GE(At(Call(list)), 0);

    rec.calls.clear();
    ASSERT_EQ(bare.DrawTerrain(80, 60, &track, &textures, 10, 10, 2, 0, 0, 0, 3, 0), 1);
    EXPECT_EQ(rec.Count("newlist"), 0) << "current: called again";
    EXPECT_EQ(Exactly(Call(list)), 1);

    track.terrain.GetHeights8()[size_t(11 * 256 + 11)] = 33;
    rec.calls.clear();
    ASSERT_EQ(bare.DrawTerrain(80, 60, &track, &textures, 10, 10, 2, 0, 0, 0, 3, 0), 1);
    EXPECT_EQ(rec.Count("newlist"), 1);
    EXPECT_GE(At("deletelists " + std::to_string(list) + " 1"), 0);
    EXPECT_GE(rec.Find("vertex 4096 4096 6336"), 0) << "the edited corner";

    // Wire only draws the cell edges from the window vertices.
    rec.calls.clear();
    ASSERT_EQ(bare.DrawTerrain(80, 60, &track, &textures, 10, 10, 3, 1, 0, 0, 3, 0), 1);
    EXPECT_EQ(rec.Count("begin " + std::to_string(gl::kLines)), 4 * 4);
    EXPECT_EQ(rec.Count("newlist"), 0);
}

TEST_F(PassFixture, ShowWaterDrawsTheWaterGridInPaletteColour252)
{
    // Cells 16..19 of row 16 lie under the water, the rest of the window above it.
    track.SetWaterLevel(60);
    for (int x = 16; x <= 20; ++x)
        for (int z = 16; z <= 17; ++z)
            track.terrain.GetHeights8()[size_t(z * 256 + x)] = 5;
    ASSERT_EQ(Draw(18, 18, 9, 0, 0, 1500, 1), 1);
    const int colour = At("color3ub 252 3 126");
    ASSERT_GE(colour, 0);
    const unsigned lines = renderer.GetTiles()[4 * 64 + 4].waterLinesList;
    ASSERT_NE(lines, 0u);
    EXPECT_GT(At(Call(lines), colour), colour);
    ASSERT_EQ(Draw(18, 18, 9, 0, 0, 1500, 0), 1);
    EXPECT_EQ(At("color3ub 252 3 126"), -1) << "no water grid without Show Water";

    // Without a camera the lines run between the window's water vertices, four edges a cell.
    COpenGLTerrainRenderer bare;
    ASSERT_EQ(bare.BeginFrame(&device, kWidth, kHeight, &textures, 0, 0, 0), 1);
    rec.calls.clear();
    ASSERT_EQ(bare.DrawTerrain(80, 60, &track, &textures, 18, 18, 9, 0, 0, 0, 3, 1), 1);
    const int from = At("color3ub 252 3 126");
    ASSERT_GE(from, 0);
    int edges = 0;
    for (size_t i = size_t(from); i < rec.calls.size(); ++i)
        edges += rec.calls[i] == "begin " + std::to_string(gl::kLines);
    EXPECT_EQ(edges, 4 * 4);
    const float water = float(track.GetWaterLevel()) * 48.0f;
    EXPECT_GE(At("vertex -8192 -8192 " + RecordingGL::Num(water), from), 0)
        << "cell (16, 16) at the water level";
    bare.EndFrame();
    bare.Release();
}

TEST_F(PassFixture, SwitchingTheDetailStrengthWashRecompilesTheTiles)
{
    ASSERT_EQ(Draw(18, 18, 9), 1);
    EXPECT_EQ(renderer.GetTileRebuildCounter(), 9u);
    const unsigned list = ListOf(4, 4);
    renderer.DisplayOptions().showDetailStrength = 1;
    ASSERT_EQ(Draw(18, 18, 9), 1);
    EXPECT_GE(At("deletelists " + std::to_string(list) + " 1"), 0) << "the tint is compiled into the lists";
    EXPECT_EQ(renderer.GetTileRebuildCounter(), 18u);
    EXPECT_EQ(rec.Find("texenv " + std::to_string(gl::kTextureEnvMode) + " " + std::to_string(gl::kModulate)),
              -1)
        << "no mask on this track: nothing to modulate";
    ASSERT_EQ(Draw(18, 18, 9), 1);
    EXPECT_EQ(renderer.GetTileRebuildCounter(), 18u) << "the wash stays on: nothing to do";
}

TEST_F(PassFixture, ThePassWindowCentresTheLevelOfDetail)
{
    ASSERT_TRUE(track.terrain.SetMode(kTerrainSpline16));
    ASSERT_EQ(Draw(100, 100, 9), 1);
    int level = 0;
    NeighbourLevels neighbours{};
    renderer.ChooseTileLods(&track, 25, 25, level, neighbours);
    EXPECT_EQ(level, 8) << "the tile under the window centre is fine";
    renderer.ChooseTileLods(&track, 2, 2, level, neighbours);
    EXPECT_EQ(level, 32);
    EXPECT_TRUE(renderer.IsFineGridTrack());
}

} // namespace

namespace {

// What a frame drew from the tile cache: the lists it called and the buffers
// it bound, each by the tile or chunk that owns it.
struct DrawnGeometry
{
    std::vector<std::pair<int, unsigned>> tiles, chunks; // index, list or buffer name
};

DrawnGeometry GeometryDrawn(const PassFixture& f)
{
    std::set<unsigned> lists, buffers;
    for (const std::string& call : f.rec.calls) {
        if (call.rfind("calllist ", 0) == 0)
            lists.insert(unsigned(std::stoul(call.substr(9))));
        else if (call.rfind("bindbuffer ", 0) == 0)
            buffers.insert(unsigned(std::stoul(call.substr(call.rfind(' ') + 1))));
    }
    buffers.erase(0u);
    DrawnGeometry drawn;
    const auto& tiles = f.renderer.GetTiles();
    for (size_t i = 0; i < tiles.size(); ++i) {
        if (tiles[i].terrainList && lists.count(tiles[i].terrainList))
            drawn.tiles.push_back({int(i), tiles[i].terrainList});
        if (tiles[i].buffer && buffers.count(tiles[i].buffer))
            drawn.tiles.push_back({int(i), tiles[i].buffer});
    }
    const auto& chunks = f.renderer.GetChunks();
    for (size_t i = 0; i < chunks.size(); ++i) {
        if (chunks[i].list && lists.count(chunks[i].list))
            drawn.chunks.push_back({int(i), chunks[i].list});
        if (chunks[i].buffer && buffers.count(chunks[i].buffer))
            drawn.chunks.push_back({int(i), chunks[i].buffer});
    }
    return drawn;
}

// How many of what the previous frame drew lost its geometry since.
int RebuiltSince(const PassFixture& f, const DrawnGeometry& before)
{
    int rebuilt = 0;
    const auto& tiles = f.renderer.GetTiles();
    for (const auto& [index, name] : before.tiles) {
        const auto& t = tiles[size_t(index)];
        rebuilt += t.valid && (t.terrainList == name || t.buffer == name) ? 0 : 1;
    }
    const auto& chunks = f.renderer.GetChunks();
    for (const auto& [index, name] : before.chunks) {
        const auto& c = chunks[size_t(index)];
        rebuilt += c.valid && (c.list == name || c.buffer == name) ? 0 : 1;
    }
    return rebuilt;
}

// A full turn of the camera in the wrap display mode, frame by frame, with the
// tile rebuilds of each frame; drawnAgain counts the tiles and chunks drawn
// in one frame whose geometry the next frame rebuilt.
std::vector<uint32_t> TurnOnce(PassFixture& f, int cx, int cz, int step, int& drawnAgain)
{
    std::vector<uint32_t> rebuilt;
    DrawnGeometry previous;
    for (int yaw = 0; yaw < 3600; yaw += step) {
        f.renderer.SetCamera(cx * 64 + 32, cz * 64 + 32, 3000, cx, cz, yaw, 1300);
        f.rec.calls.clear();
        gl::BeginFrameStats();
        const uint32_t before = f.renderer.GetTileRebuildCounter();
        EXPECT_EQ(f.renderer.DrawTerrain(PassFixture::kWidth / 2, PassFixture::kHeight / 2, &f.track,
                                         &f.textures, cx, cz, 256, 0, 0, 9, 3, 0),
                  1);
        rebuilt.push_back(f.renderer.GetTileRebuildCounter() - before);
        drawnAgain += RebuiltSince(f, previous);
        previous = GeometryDrawn(f);
        EXPECT_FALSE(previous.tiles.empty() && previous.chunks.empty()) << "yaw " << yaw << " drew no ground";
    }
    return rebuilt;
}

} // namespace

namespace {

// The whole-world pass with fast paths, with or without buffers, over rough
// ground on which every tile has its own mesh.
void StartWholeWorldOnRoughGround(PassFixture& f, int buffers)
{
    f.rec.WithBuffers();
    f.renderer.SetFastPaths(1);
    f.renderer.SetUseVBO(buffers);
    f.renderer.SetWrapDisplayMode(1);
    for (int i = 0; i < 256 * 256; ++i) {
        f.track.terrain.GetHeights8()[i] = uint8_t((i * 7 + i / 256 * 13) % 40);
        if (int32_t* heights = f.track.terrain.GetHeights16())
            heights[i] = 25600 + (i * 7 + i / 256 * 13) % 40 * 256;
    }
    f.track.terrain.MarkHeightsChanged();
}

} // namespace

TEST_F(PassFixture, TurningInTheWholeWorldRebuildsNoTileOnceEachWasSeen)
{
    // 30-degree steps: each frame sees ground the one before did not.
    constexpr int kStep = 300;
    for (const int mode : {int(kTerrainTraditional8), int(kTerrainFiner16), int(kTerrainSpline16)})
        for (const int buffers : {0, 1}) {
            SCOPED_TRACE("mode " + std::to_string(mode) + " buffers " + std::to_string(buffers));
            if (mode != kTerrainTraditional8) {
                ASSERT_TRUE(track.terrain.SetMode(mode));
            }
            StartWholeWorldOnRoughGround(*this, buffers);
            int drawnAgain = 0;
            const std::vector<uint32_t> first = TurnOnce(*this, 30, 200, kStep, drawnAgain);
            EXPECT_GT(first.front(), 0u);
            EXPECT_EQ(drawnAgain, 0) << "what one frame drew the next rebuilt";
            const std::vector<uint32_t> second = TurnOnce(*this, 30, 200, kStep, drawnAgain);
            for (size_t i = 0; i < second.size(); ++i)
                EXPECT_EQ(second[i], 0u) << "frame " << i;
            EXPECT_EQ(drawnAgain, 0);
            renderer.FlushTerrainAndModelLists();
        }
}

namespace {

// Each tile's level of detail and the seams it stitches, as the renderer
// chooses them for its current window.
std::vector<int> TileLevels(const PassFixture& f)
{
    std::vector<int> levels;
    for (int x = 0; x < 64; ++x)
        for (int z = 0; z < 64; ++z) {
            int level = 0;
            NeighbourLevels neighbours{};
            f.renderer.ChooseTileLods(&f.track, x, z, level, neighbours);
            levels.push_back(level * 16 + CoarseNeighbourMask(level, neighbours));
        }
    return levels;
}

} // namespace

TEST_F(PassFixture, FlyingInTheWholeWorldRebuildsOnlyWhatTheLevelOfDetailMoved)
{
    for (const int mode : {int(kTerrainSpline16), int(kTerrainFullMap)})
        for (const int buffers : {0, 1}) {
            SCOPED_TRACE("mode " + std::to_string(mode) + " buffers " + std::to_string(buffers));
            ASSERT_TRUE(track.terrain.SetMode(mode));
            StartWholeWorldOnRoughGround(*this, buffers);
            // The flight as the view makes it: the camera cell moves two cells at
            // a time, the camera turning a little each frame.
            int cx = 100, cz = 120, yaw = 900;
            auto frame = [&] {
                renderer.SetCamera(cx * 64 + 32, cz * 64 + 32, 3000, cx, cz, yaw, 1300);
                rec.calls.clear();
                gl::BeginFrameStats();
                EXPECT_EQ(renderer.DrawTerrain(kWidth / 2, kHeight / 2, &track, &textures, cx, cz, 256, 0, 0,
                                               9, 3, 0),
                          1);
            };
            frame();
            int moved = 0, needless = 0, rebuiltOnMove = 0, stale = 0;
            for (int step = 0; step < 40; ++step) {
                const DrawnGeometry before = GeometryDrawn(*this);
                const std::vector<int> levelsBefore = TileLevels(*this);
                cx += 2;
                cz += step % 2;
                yaw = (yaw + 30) % 3600;
                const uint32_t rebuilds = renderer.GetTileRebuildCounter();
                frame();
                const std::vector<int> levelsAfter = TileLevels(*this);
                if (renderer.GetTileRebuildCounter() != rebuilds && levelsAfter != levelsBefore)
                    ++rebuiltOnMove;
                auto changed = [&](int tile) {
                    return levelsBefore[size_t(tile)] != levelsAfter[size_t(tile)];
                };
                const auto& tiles = renderer.GetTiles();
                for (const auto& [index, name] : before.tiles) {
                    const auto& t = tiles[size_t(index)];
                    if (!(t.valid && (t.terrainList == name || t.buffer == name)))
                        (changed(index) ? moved : needless)++;
                }
                const auto& chunks = renderer.GetChunks();
                for (const auto& [index, name] : before.chunks) {
                    const auto& c = chunks[size_t(index)];
                    if (c.valid && (c.list == name || c.buffer == name))
                        continue;
                    const int chunkX = index / 16, chunkZ = index % 16;
                    bool any = false;
                    for (int j = 0; j < 4; ++j)
                        for (int i = 0; i < 4; ++i)
                            any = any || changed((4 * chunkX + i) * 64 + 4 * chunkZ + j);
                    (any ? moved : needless)++;
                }
                // What this frame drew was made for the camera where it is now:
                // every tile at the level of detail the window centre gives it.
                const DrawnGeometry drawn = GeometryDrawn(*this);
                auto check = [&](int tile) {
                    if (tiles[size_t(tile)].level != levelsAfter[size_t(tile)] / 16 && stale++ == 0)
                        ADD_FAILURE()
                            << "tile " << tile << " drawn at a stale level of detail, step " << step;
                };
                for (const auto& [index, name] : drawn.tiles)
                    check(index);
                for (const auto& [index, name] : drawn.chunks)
                    for (int j = 0; j < 4; ++j)
                        for (int i = 0; i < 4; ++i)
                            check((4 * (index / 16) + i) * 64 + 4 * (index % 16) + j);
            }
            EXPECT_GT(moved, 0) << "the fine tiles follow the camera";
            EXPECT_GT(rebuiltOnMove, 0);
            EXPECT_EQ(needless, 0) << "what one frame drew the next rebuilt with the same level of detail";
            EXPECT_EQ(stale, 0) << "tiles drawn at a level of detail the camera left";
            renderer.FlushTerrainAndModelLists();
        }
}
