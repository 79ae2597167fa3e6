// The terrain tile cache against the recording GL table: keys, rebuilds only
// on changed content, levels of detail, chunk and buffer builds.

#include "FakeGlDevice.h"
#include "RecordingGL.h"
#include "gl/OpenGLTerrainRenderer.h"
#include "render/TextureDB.h"
#include "track/TrackPOD.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

// FNV-1 over a window of cells, written from the key's definition.
uint32_t ReferenceKey(const CTrackPOD& track, int x0, int z0, int n)
{
    const int cells = track.terrain.GetCells();
    uint32_t h = 0x811C9DC5u;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            const size_t at = size_t((z0 + r) & (cells - 1)) * size_t(cells) + size_t((x0 + c) & (cells - 1));
            h = (h * 16777619u) ^ track.terrain.GetHeights8()[at];
            h = (h * 16777619u) ^ track.terrain.GetTileMap()[at];
        }
    return (h * 16777619u) ^ uint32_t(track.GetWaterLevel());
}

struct TileFixture : ::testing::Test
{
    RecordingGL rec;
    FakeGlDevice device{rec};
    CTextureDB textures;
    CTrackPOD track;
    COpenGLTerrainRenderer renderer;

    TileFixture()
    {
        std::array<CTextureDB::PaletteEntry, 256> entries{};
        for (size_t i = 0; i < 256; ++i)
            entries[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
        textures.SetPaletteFromEntries(entries);
        std::vector<uint8_t> pixels(16 * 16, 5);
        textures.Add(pixels, 16, 16, "grass");
        EXPECT_EQ(renderer.BeginFrame(&device, 64, 48, &textures, 0, 0, 0), 1);
        EXPECT_EQ(renderer.EnsureTileArrays(256), 1);
    }
    ~TileFixture() override
    {
        renderer.EndFrame();
        renderer.Release();
    }
    int Build(int x, int z)
    {
        int index = -1;
        return renderer.BuildTerrainTile(&textures, &track, x, z, 3, index) ? index : -1;
    }
    uint8_t& Height(int x, int z) { return track.terrain.GetHeights8()[size_t(z) * 256 + size_t(x)]; }
};

TEST_F(TileFixture, KeysHashTheTileCellsWithWrapAndWaterLevel)
{
    Height(3, 4) = 17;
    track.terrain.GetTileMap()[5 * 256 + 255] = 0x2001;
    for (auto [x, z] : std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {63, 1}, {63, 63}})
        EXPECT_EQ(renderer.HashTileCells(&track, 4 * x, 4 * z, 5, true), ReferenceKey(track, 4 * x, 4 * z, 5))
            << x << "," << z;
    EXPECT_EQ(renderer.HashTileCells(nullptr, 0, 0, 5, true), 0u);
    // The last column hashes column 0: an edit there changes the key of tile 63.
    const uint32_t before = renderer.TileKey(&track, 63, 0);
    Height(0, 2) = 90;
    EXPECT_NE(renderer.TileKey(&track, 63, 0), before);
    const uint32_t water = renderer.TileKey(&track, 10, 10);
    track.SetWaterLevel(40);
    EXPECT_NE(renderer.TileKey(&track, 10, 10), water);
}

TEST_F(TileFixture, ATileIsMeshedOnceAndRebuiltOnlyWhenItsCellsChange)
{
    const int a = Build(1, 1);
    ASSERT_GE(Build(2, 1), 0);
    const int c = Build(5, 5);
    ASSERT_GE(a, 0);
    ASSERT_GE(c, 0);
    EXPECT_EQ(renderer.GetTileRebuildCounter(), 3u);
    EXPECT_EQ(rec.Count("newlist"), 3);
    EXPECT_EQ(renderer.GetTiles()[size_t(a)].triangleCount, 32);
    const unsigned listA = renderer.GetTiles()[size_t(a)].terrainList;
    EXPECT_NE(listA, 0u);

    // Unchanged: nothing is rebuilt.
    Build(1, 1);
    Build(2, 1);
    Build(5, 5);
    EXPECT_EQ(renderer.GetTileRebuildCounter(), 3u);

    // A corner on the border of tiles (1,1) and (2,1) rebuilds both, not (5,5).
    Height(8, 6) = 120;
    Build(1, 1);
    Build(2, 1);
    Build(5, 5);
    EXPECT_EQ(renderer.GetTileRebuildCounter(), 5u);
    EXPECT_EQ(rec.Count("deletelists " + std::to_string(listA)), 1) << "the old list goes";

    // A texture change rebuilds the tile too.
    track.terrain.GetTileMap()[22 * 256 + 21] = 0x4000;
    Build(5, 5);
    EXPECT_EQ(renderer.GetTileRebuildCounter(), 6u);
    EXPECT_EQ(gl::GetFrameStats().tilesRebuilt, 6);
}

TEST_F(TileFixture, SixteenBitTilesFollowTheHeightsVersionAndTheLevelOfDetail)
{
    ASSERT_TRUE(track.terrain.SetMode(kTerrainSpline16));
    renderer.SetTerrainWindow(8, 8, 33);
    int level = 0;
    NeighbourLevels neighbours{};
    renderer.ChooseTileLods(&track, 2, 2, level, neighbours);
    EXPECT_EQ(level, 8) << "near the window centre: fine";
    renderer.ChooseTileLods(&track, 40, 40, level, neighbours);
    EXPECT_EQ(level, 32) << "far away: coarse";

    const int a = Build(2, 2);
    ASSERT_GE(a, 0);
    EXPECT_EQ(renderer.GetTiles()[size_t(a)].level, 8);
    Build(2, 2);
    EXPECT_EQ(renderer.GetTileRebuildCounter(), 1u);
    track.terrain.GetHeights16()[9 * 256 + 9] += 1280;
    track.terrain.MarkHeightsChanged();
    Build(2, 2);
    EXPECT_EQ(renderer.GetTileRebuildCounter(), 2u);

    // Moving the window far away turns the tile coarse: a new key, one rebuild.
    renderer.SetTerrainWindow(200, 200, 33);
    Build(2, 2);
    EXPECT_EQ(renderer.GetTileRebuildCounter(), 3u);
    EXPECT_EQ(renderer.GetTiles()[size_t(a)].level, 32);

    // Mode 1 stays coarse everywhere yet keys by the fine-height hash.
    ASSERT_TRUE(track.terrain.SetMode(kTerrainFiner16));
    renderer.SetTerrainWindow(8, 8, 33);
    renderer.ChooseTileLods(&track, 2, 2, level, neighbours);
    EXPECT_EQ(level, 32);
}

TEST_F(TileFixture, TileArraysAcceptOnlyTheTwoWorldSizes)
{
    EXPECT_EQ(renderer.GetTilesPerSide(), 64);
    EXPECT_EQ(renderer.GetChunksPerSide(), 16);
    EXPECT_EQ(renderer.EnsureTileArrays(300), 0);
    EXPECT_EQ(renderer.GetTilesPerSide(), 64) << "the previous arrays stay";
    EXPECT_EQ(renderer.EnsureTileArrays(512), 1);
    EXPECT_EQ(renderer.GetTilesPerSide(), 128);
    EXPECT_EQ(renderer.GetChunksPerSide(), 32);
    EXPECT_EQ(renderer.GetTiles().size(), 128u * 128u);
    EXPECT_EQ(renderer.GetChunks().size(), 32u * 32u);
    int index = 0;
    EXPECT_EQ(renderer.BuildTerrainTile(&textures, &track, 128, 0, 3, index), 0);
    EXPECT_EQ(renderer.BuildTerrainTile(&textures, &track, -1, 0, 3, index), 0);
}

TEST_F(TileFixture, AFailedListLeavesTheTileInvalid)
{
    rec.failLists = true;
    EXPECT_LT(Build(3, 3), 0);
    EXPECT_EQ(renderer.GetTiles()[3 * 64 + 3].valid, 0);
    rec.failLists = false;
    EXPECT_EQ(Build(3, 3), 3 * 64 + 3);
    EXPECT_EQ(renderer.GetTiles()[3 * 64 + 3].valid, 1);
}

TEST_F(TileFixture, AChunkIsOneSortedListOverSixteenRecordedTiles)
{
    renderer.SetFastPaths(1);
    const uint32_t key = renderer.ChunkKey(&track, 1, 2);
    const int lists = rec.Count("newlist");
    ASSERT_EQ(renderer.BuildTerrainChunk(&textures, &track, 1, 2, 3, key), 1);
    EXPECT_EQ(rec.Count("newlist"), lists + 1);
    const auto& chunk = renderer.GetChunks()[1 * 16 + 2];
    EXPECT_EQ(chunk.valid, 1);
    EXPECT_EQ(chunk.key, key);
    EXPECT_EQ(chunk.triangleCount, 16 * 32);
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            const auto& t = renderer.GetTiles()[size_t((4 + i) * 64 + 8 + j)];
            EXPECT_EQ(t.valid, 1);
            EXPECT_EQ(t.terrainList, 0u) << "recorded only";
        }
    EXPECT_EQ(renderer.GetTileBuildPurpose(), COpenGLTerrainRenderer::kBuildNormal);
    // A recorded tile drawn alone gets its list.
    renderer.SetTileBuildPurpose(COpenGLTerrainRenderer::kBuildDraw);
    EXPECT_GE(Build(4, 8), 0);
    EXPECT_NE(renderer.GetTiles()[4 * 64 + 8].terrainList, 0u);
}

TEST_F(TileFixture, BuffersCarryTheMeshAndAFailedUploadFallsBackToAList)
{
    rec.WithBuffers();
    renderer.SetUseVBO(1);
    ASSERT_TRUE(renderer.BufferObjectsAvailable());
    rec.pendingErrors = {0x0500, 0x0502}; // raised earlier: drained, not taken for the upload's
    const int a = Build(0, 0);
    ASSERT_GE(a, 0);
    const auto& t = renderer.GetTiles()[size_t(a)];
    EXPECT_NE(t.buffer, 0u);
    EXPECT_EQ(t.terrainList, 0u);
    ASSERT_EQ(rec.bufferBytes.size(), 1u);
    EXPECT_EQ(rec.bufferBytes[0], (1 + 32 * 3 * 8) * sizeof(float));
    EXPECT_GE(rec.Find("bufferdata " + std::to_string(gl::kArrayBuffer)), 0);
    EXPECT_GE(t.batchCount, 1);

    rec.failBufferData = true;
    const int b = Build(1, 0);
    ASSERT_GE(b, 0);
    EXPECT_EQ(renderer.GetTiles()[size_t(b)].buffer, 0u);
    EXPECT_NE(renderer.GetTiles()[size_t(b)].terrainList, 0u);
    EXPECT_EQ(rec.liveBuffers.size(), 1u) << "the failed buffer is deleted";
}

TEST_F(TileFixture, ASlotWithoutTextureMeshesUntextured)
{
    int w = 0, h = 0;
    unsigned name = 0;
    EXPECT_EQ(TerrainTextureSizeCallback(&renderer, &textures, 0, w, h, name), 1);
    EXPECT_EQ(w, 16);
    EXPECT_NE(name, 0u);
    EXPECT_EQ(TerrainTextureSizeCallback(&renderer, &textures, 9, w, h, name), 0);
    track.terrain.GetTileMap()[0] = 9;
    TriangleList out;
    MeshTerrainTileCoarse(&renderer, &textures, &track, 0, 0, 3, out);
    ASSERT_EQ(out.size(), 32u);
    EXPECT_EQ(out[0].textured, 0u);
    EXPECT_EQ(out.back().textured, 1u);
    MeshTerrainTileCoarse(&renderer, &textures, nullptr, 0, 0, 3, out);
    EXPECT_TRUE(out.empty());
}

TEST_F(TileFixture, EveryTileListIsAccountedForAcrossAWholeWorldRebuild)
{
    for (int z = 0; z < 64; ++z)
        for (int x = 0; x < 64; ++x)
            ASSERT_GE(Build(x, z), 0);
    EXPECT_EQ(renderer.LiveListCount(), 64 * 64);
    EXPECT_EQ(rec.liveLists.size(), size_t(64 * 64));

    // A new water level rebuilds every tile: each old list goes, a new one comes.
    track.SetWaterLevel(30);
    rec.calls.clear();
    for (int z = 63; z >= 0; --z)
        for (int x = 63; x >= 0; --x)
            ASSERT_GE(Build(x, z), 0);
    EXPECT_EQ(rec.Count("deletelists"), 64 * 64);
    EXPECT_EQ(rec.Count("newlist"), 64 * 64);
    EXPECT_EQ(renderer.LiveListCount(), 64 * 64);
    EXPECT_EQ(rec.liveLists.size(), size_t(64 * 64));

    renderer.FreeTileArrays();
    EXPECT_EQ(renderer.LiveListCount(), 0);
    EXPECT_TRUE(rec.liveLists.empty());
}

} // namespace

// The geometry calls between the chunk list's newlist and its endlist (the
// texture binds depend on the bind cache, not on the mesh).
std::vector<std::string> ListGeometry(const std::vector<std::string>& calls, bool wholeLog = false)
{
    std::vector<std::string> body;
    bool inside = wholeLog;
    for (const std::string& call : calls) {
        if (call.rfind("newlist", 0) == 0)
            inside = true;
        else if (call.rfind("endlist", 0) == 0)
            inside = wholeLog;
        else if (inside && call.rfind("bind", 0) != 0 && call.rfind("enable", 0) != 0)
            body.push_back(call);
    }
    return body;
}

TEST_F(TileFixture, AChunkDrawsTheSameGeometryAsSixteenFreshTileMeshesOnARealTrack)
{
    renderer.SetFastPaths(1);
    // The hills of a track the editor wrote, in each height mode; chunk (7, 7)
    // holds them, and with the window centre at (120, 86) its two near rows of
    // tiles are fine in the 16-bit modes and the far two coarse, with seams.
    for (int mode : {int(kTerrainTraditional8), int(kTerrainSpline16), int(kTerrainFullMap)}) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(track.LoadBinary(std::filesystem::path(ORMEL_TEST_DATA) / "project-v3-scene.oml"));
        ASSERT_EQ(track.GetWorldCells(), 256);
        ASSERT_TRUE(track.terrain.SetMode(mode));
        renderer.FlushTerrainAndModelLists();
        renderer.SetTerrainWindow(120, 86, 33);
        // What the chunk must draw: each tile meshed on its own, shifted into
        // place, sorted by texture, replayed through the list sink.
        auto expected = [&] {
            TriangleList chunk, tile;
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i) {
                    renderer.MeshTerrainTile(&textures, &track, 28 + i, 28 + j, 3, tile);
                    AppendTrianglesOffset(chunk, tile, float(16384 * i), float(16384 * j));
                }
            SortTrianglesByTexture(chunk);
            rec.calls.clear();
            renderer.CompileTriangles(chunk, 3);
            return ListGeometry(rec.calls, true);
        };
        auto built = [&] {
            rec.calls.clear();
            EXPECT_EQ(renderer.BuildTerrainChunk(&textures, &track, 7, 7, 3, renderer.ChunkKey(&track, 7, 7)),
                      1);
            return ListGeometry(rec.calls);
        };
        // Every tile new.
        const uint32_t before = renderer.GetTileRebuildCounter();
        const std::vector<std::string> fresh = built();
        EXPECT_EQ(renderer.GetTileRebuildCounter() - before, 16u);
        EXPECT_EQ(fresh, expected());
        std::set<std::string> heights;
        size_t vertices = 0;
        for (const std::string& c : fresh)
            if (c.rfind("vertex", 0) == 0) {
                heights.insert(c.substr(c.rfind(' ')));
                ++vertices;
            }
        EXPECT_GT(heights.size(), 20u) << "hills, not flat ground";
        EXPECT_EQ(vertices, mode == kTerrainTraditional8 ? 16u * 32 * 3 : 8u * 512 * 3 + 8u * 32 * 3);

        // One edited texture word rebuilds one tile and keeps fifteen records.
        track.terrain.GetTileMap()[size_t(113) * 256 + 117] ^= 0x4000;
        const uint32_t edited = renderer.GetTileRebuildCounter();
        const std::vector<std::string> partly = built();
        EXPECT_EQ(renderer.GetTileRebuildCounter() - edited, 1u);
        EXPECT_EQ(partly, expected());
    }
}

TEST_F(TileFixture, TileHeightHashesTakenAllAtOnceMatchThoseTakenOneByOne)
{
    // The hills of a track the editor wrote, in each 16-bit mode: after new
    // ground every tile's hash, range and key are the same whether the tiles
    // are hashed when asked for or all at once, alone or with a helper thread.
    for (int mode : {int(kTerrainFiner16), int(kTerrainSpline16), int(kTerrainFullMap)}) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(track.LoadBinary(std::filesystem::path(ORMEL_TEST_DATA) / "project-v3-scene.oml"));
        ASSERT_TRUE(track.terrain.SetMode(mode));
        renderer.SetTerrainWindow(120, 86, 33);
        struct Stamp
        {
            uint32_t hash, key;
            float low, high;
            bool operator==(const Stamp&) const = default;
        };
        auto stamps = [&] {
            std::vector<Stamp> out;
            for (int x = 0; x < 64; ++x)
                for (int z = 0; z < 64; ++z) {
                    int level = 0;
                    NeighbourLevels neighbours{};
                    const uint32_t key = renderer.FineTileKey(&track, x, z, x * 64 + z, level, neighbours);
                    const auto& t = renderer.GetTiles()[size_t(x * 64 + z)];
                    EXPECT_TRUE(t.fineStamped);
                    out.push_back({t.fineHash, key, t.fineLowest, t.fineHighest});
                }
            return out;
        };
        renderer.InvalidateTerrainTiles();
        const std::vector<Stamp> oneByOne = stamps();
        std::set<uint32_t> distinct;
        for (const Stamp& s : oneByOne)
            distinct.insert(s.hash);
        EXPECT_GT(distinct.size(), 50u) << "hills, not flat ground";
        for (const int workers : {1, 2}) {
            SCOPED_TRACE(workers);
            renderer.InvalidateTerrainTiles();
            EXPECT_EQ(renderer.RefreshTileHeightHashes(&track, -3, 70, 0, 63, workers), 64 * 64);
            EXPECT_EQ(stamps(), oneByOne);
            // Nothing stale is left.
            EXPECT_EQ(renderer.RefreshTileHeightHashes(&track, 0, 63, 0, 63, workers), 0);
        }
        // A few stale tiles are left to be hashed when asked for.
        renderer.InvalidateTerrainTiles();
        EXPECT_EQ(renderer.RefreshTileHeightHashes(&track, 0, 7, 0, 7, 2), 0);
        EXPECT_FALSE(renderer.GetTiles()[0].fineStamped);
        EXPECT_EQ(stamps(), oneByOne);
    }
    // Eight-bit ground has no fine heights to hash.
    ASSERT_TRUE(track.terrain.SetMode(kTerrainTraditional8));
    renderer.InvalidateTerrainTiles();
    EXPECT_EQ(renderer.RefreshTileHeightHashes(&track, 0, 63, 0, 63, 2), 0);
}
