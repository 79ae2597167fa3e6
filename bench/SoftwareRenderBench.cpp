/*
 * Times the software terrain renderer and the tile mesher on one generated hill world, next to
 * plain memory fills and copies of the same size. The world is built on first use and then shared
 * read-only; the raster source and the mesh input hold pointers into it instead of copies. The
 * frame benchmark sets up a fixed camera and draws the same view each round, while the mesh
 * benchmarks walk over tiles and check the triangle counts, so that incomplete work is not
 * reported as a fast result.
 */
#include "render/MatrixStack.h"
#include "render/TerrainRasterizer.h"
#include "render/TextureDB.h"
#include "render/TileMesher.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Must stay a power of two, because HillWorld::Height wraps its coordinates with kCells - 1 as a
// bit mask.
constexpr int kCells = 512;
constexpr int kFrameW = 1024, kFrameH = 768;

// Rolling hills between 40 and 220 height steps, sixteen 64-texel textures.
struct HillWorld
{
    std::vector<uint8_t> heights = std::vector<uint8_t>(kCells * kCells);
    std::vector<uint16_t> tiles = std::vector<uint16_t>(kCells * kCells);
    CTextureDB textures;

    HillWorld()
    {
        for (int z = 0; z < kCells; ++z)
            for (int x = 0; x < kCells; ++x) {
                // The waves add at most 50 + 40 to either side of 130, so the rounded value fits a
                // byte without clamping.
                const double h = 130 + 50 * std::sin(x * 0.09) * std::cos(z * 0.07) + 40 * std::sin((x + z) * 0.031);
                heights[size_t(z * kCells + x)] = uint8_t(std::lround(h));
                // The low four bits pick one of the 16 textures and the top two repeat with x. For
                // x = 5, z = 2: 41 & 15 = 9, and 1 << 14 = 16384, together 16393.
                tiles[size_t(z * kCells + x)] = uint16_t(((x * 7 + z * 3) & 15) | ((x & 3) << 14));
            }
        for (int t = 0; t < 16; ++t) {
            std::vector<uint8_t> px(64 * 64);
            for (size_t i = 0; i < px.size(); ++i)
                px[i] = uint8_t(16 + t * 8 + (i * 2654435761u >> 28));
            textures.Add(px, 64, 64, "t" + std::to_string(t));
        }
    }
    // Wraps around at the world's edges, so neighbours may be asked for without a test: x = 512
    // reads column 0 and x = -1 reads column 511.
    int Height(int x, int z) const { return heights[size_t((z & (kCells - 1)) * kCells + (x & (kCells - 1)))]; }
};

const HillWorld& World()
{
    static const HillWorld world;
    return world;
}

// The software camera of the view: depth scale, pitch, yaw, then the
// translation to the camera inside its cell, 20 ft above the ground.
void SetupCamera(CMatrixStack& stack, int cellX, int cellZ, int yaw, int pitch)
{
    const HillWorld& w = World();
    stack.Reset();
    // The angles are negated because the world is turned against the camera. The order of the
    // pushes matters, as rotations and translations do not commute.
    stack.PushScaleZ(1200);
    stack.PushRotateX(-pitch);
    stack.PushRotateZ(-yaw);
    // A height step counts three units, and the 30 added are the 20 ft. Height 100 gives 330, then
    // -330 * 64 / 96 = -220 below. The product is formed first, since 64 / 96 alone would be 0 in
    // integers.
    const int altitude = w.Height(cellX, cellZ) * 3 + 30; // 2/3-ft units
    stack.PushTranslate(-32, -32, -altitude * 64 / 96, false);
}

// Averages 50 fills to steady a very short measurement. The two benchmark calls make the compiler
// treat the frame as read, so it cannot drop the fills as dead stores.
double PlainFillMs(std::vector<uint8_t>& frame)
{
    const auto start = std::chrono::steady_clock::now();
    constexpr int kRuns = 50;
    for (int i = 0; i < kRuns; ++i) {
        std::memset(frame.data(), i & 0xFF, frame.size());
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / kRuns;
}

// One 1,024 x 768 terrain frame of an n-cell window (the argument), camera low
// over the hills looking 20 degrees down; the plain fill of the same frame is
// the baseline.
void BM_SoftwareTerrainFrame1024x768(benchmark::State& state)
{
    const HillWorld& w = World();
    TerrainRasterSource source{w.heights.data(), w.tiles.data(), kCells, 0};
    std::vector<uint8_t> frame(size_t(kFrameW) * kFrameH);
    // Measured before the loop and on the same buffer, so the fill does not enter the frame time.
    const double fillMs = PlainFillMs(frame);
    CTerrainRasterizer raster;
    CMatrixStack stack;
    SetupCamera(stack, 300, 300, 450, 700);
    TerrainRasterOptions options;
    options.untexturedColour = 5;
    int64_t covered = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!raster.Render(frame, kFrameW, kFrameH, kFrameW / 2, kFrameH / 2, &stack, &source, &w.textures, 300,
                           300, int(state.range(0)), options, false)) {
            state.SkipWithError("the terrain frame was refused");
            return;
        }
        benchmark::DoNotOptimize(frame.data());
    }
    // Taken before the depth scan below, which would otherwise count as rendering. The lower bound
    // of 1 keeps the division valid.
    const double frameMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
                           double(std::max<int64_t>(state.iterations(), 1));
    // Counts the pixels that received terrain in the last frame. With 589824 of the 786432 pixels
    // covered the share is 0.75; a share near 0 would mean the camera saw hardly any ground.
    for (int y = 0; y < kFrameH; ++y)
        for (int x = 0; x < kFrameW; ++x)
            covered += raster.DepthAt(x, y) != CTerrainRasterizer::kEmptyDepth;
    state.counters["covered share"] = double(covered) / (double(kFrameW) * kFrameH);
    state.counters["fill ms"] = fillMs;
    state.counters["frame / fill"] = frameMs / fillMs;
}
BENCHMARK(BM_SoftwareTerrainFrame1024x768)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond);

void BM_PlainFill1024x768(benchmark::State& state)
{
    std::vector<uint8_t> frame(size_t(kFrameW) * kFrameH);
    int i = 0;
    for (auto _ : state) {
        std::memset(frame.data(), ++i & 0xFF, frame.size());
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainFill1024x768)->Unit(benchmark::kMillisecond);

// The result keeps raw pointers into w and a lambda holding a reference to it, so w must outlive
// the input. The world from World() does, being static.
TileMeshInput HillInput(const HillWorld& w)
{
    TileMeshInput input;
    input.heightBytes = w.heights.data();
    input.textureWords = w.tiles.data();
    input.worldCells = kCells;
    input.tileSize = TerrainTile::kCells;
    // Each slot reports a 64 x 64 texture, as built in HillWorld. Identifiers are shifted by one,
    // so slot 0 gets 1.
    input.textureInfo = [](int slot, int& width, int& height, unsigned& id) {
        width = height = 64;
        id = unsigned(slot + 1);
        return true;
    };
    // Heights are handed over in 1/256 of a step: 130 becomes 33280. The fine heights further down
    // use the same scale.
    input.coarseHeight = [&w](int x, int z) { return w.Height(x, z) * 256; };
    return input;
}

// Every 4 x 4-cell tile of a 512-cell world at 32-ft detail, grouped by
// texture; the baseline is a plain copy of the triangle bytes produced.
void BM_MeshAllTiles512(benchmark::State& state)
{
    const HillWorld& w = World();
    const TileMeshInput input = HillInput(w);
    constexpr int kTiles = kCells / TerrainTile::kCells;
    TriangleList tris;
    std::vector<float> scratch;
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (int tz = 0; tz < kTiles; ++tz)
            for (int tx = 0; tx < kTiles; ++tx) {
                MeshTile(input, tx, tz, kTileLevelCoarse, {32, 32, 32, 32}, tris, &scratch);
                SortTrianglesByTexture(tris);
                bytes += tris.size() * sizeof(TriangleRecord);
                benchmark::DoNotOptimize(tris.data());
            }
        // Two triangles per cell make 512 * 512 * 2 = 524288, or 32 for each of the 128 x 128
        // tiles.
        if (bytes != size_t(kCells) * kCells * 2 * sizeof(TriangleRecord)) {
            state.SkipWithError("a tile was not meshed whole");
            return;
        }
    }
    // Both buffers are written when constructed, so the copy does not pay for touching fresh
    // memory.
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    const auto start = std::chrono::steady_clock::now();
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    const double copyMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.counters["copy ms"] = copyMs;
    state.counters["triangles"] = double(bytes / sizeof(TriangleRecord));
}
BENCHMARK(BM_MeshAllTiles512)->Unit(benchmark::kMillisecond);

// The 8-ft detail of the 9 x 9 tiles around a camera, with coarse neighbours at the ring.
void BM_MeshFineTilesAroundCamera(benchmark::State& state)
{
    const HillWorld& w = World();
    TileMeshInput input = HillInput(w);
    // Four fine steps to a cell, blended along x only. For x = 5 the cells are 1 and 2 with
    // weights 3 and 1: heights 100 and 104 give (300 + 104) * 64 = 25856, which is 101 * 256.
    input.fineHeight = [&w](int x, int z) {
        const int a = w.Height(x >> 2, z >> 2), b = w.Height((x >> 2) + 1, z >> 2);
        return (a * (4 - (x & 3)) + b * (x & 3)) * 64;
    };
    TriangleList tris;
    std::vector<float> scratch;
    constexpr int kTilesAcross = kCells / TerrainTile::kCells;
    for (auto _ : state) {
        // The camera cell 256 lies in tile 256 / 4 = 64, so tiles 60 to 68 reach four to each side
        // of it.
        for (int tz = 60; tz < 69; ++tz)
            for (int tx = 60; tx < 69; ++tx) {
                const NeighbourLevels n = ChooseNeighbourLods(true, tx, tz, 256, 256, 4, 4, kTilesAcross);
                MeshTile(input, tx, tz, kTileLevelFine, n, tris, &scratch);
                // A tile has 16 cells, each split into 4 x 4 squares of two triangles: 16 * 16 * 2
                // = 512.
                if (tris.size() != 512) {
                    state.SkipWithError("a fine tile was not meshed whole");
                    return;
                }
                benchmark::DoNotOptimize(tris.data());
            }
    }
    state.SetItemsProcessed(state.iterations() * 81);
}
BENCHMARK(BM_MeshFineTilesAroundCamera)->Unit(benchmark::kMillisecond);

} // namespace
