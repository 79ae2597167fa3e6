// Trees and grass on the machine's GL (run it under xvfb-run for Mesa's
// software GL): a 512-cell track with about 100,000 trees and 1,000,000 grass
// clumps, drawn with the chunk lists. Two measurements: one frame with the
// chunk lists warm, and one frame that bakes every visible chunk list again.
// The baseline of both, in the same run, is the frame without vegetation plus
// the very vertices the chunk lists hold (caught as they were handed to GL)
// submitted in one call from one prepared array; for the bake the array is
// also filled again each time.

#include "BenchRatio.h"
#include "GLBenchContext.h"
#include "gl/GLCallStats.h"
#include "gl/GLFunctions.h"
#include "gl/OpenGLTerrainRenderer.h"
#include "gl/QtGlDevice.h"
#include "render/PolyMesh.h"
#include "render/TextureDB.h"
#include "track/TrackPOD.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Builds a fixed scene once, then times pairs of frames through one renderer and one GL surface.
// BinFile and MakePlantMesh supply the models that Scene puts on its track; RunVegetation draws
// that scene, first catching the vegetation's vertices through a patched GL function table. The
// caught array then feeds the baseline, so catching must come before any timing. The two
// benchmarks at the end differ only in the rebuild flag, which decides whether the chunk lists are
// dropped before each timed frame.
constexpr int kWidth = 640, kHeight = 480, kWindow = 129, kCells = 512;
constexpr int kCameraX = 256, kCameraZ = 200;

// A .BIN file the instancing check accepts (one textured triangle).
std::vector<uint8_t> BinFile()
{
    std::vector<uint8_t> b;
    // Writes the low byte first whatever the machine's own byte order: 65535 becomes FF FF 00 00.
    auto w = [&b](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
    };
    for (uint32_t v : {20u, 65535u, 2u, 0u, 3u, 0u, 0u, 0u, 64u, 0u, 0u, 0u, 64u, 0u, 13u, 0u})
        w(v);
    // The name field takes 16 bytes: the 8 letters and 8 zeros. With 16 words of 4 bytes on either
    // side of it, the whole file is 64 + 16 + 64 = 144 bytes.
    for (char c : std::string("bark.raw") + std::string(8, '\0'))
        b.push_back(uint8_t(c));
    for (uint32_t v : {14u, 3u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 1u, 64u << 16, 0u, 2u, 0u, 64u << 16, 0u})
        w(v);
    return b;
}

// A cone of `sides` faces around a trunk line, `height` tall.
void MakePlantMesh(CPolyMesh& mesh, int sides, int radius, int height, uint8_t colour)
{
    // The mesh must be empty on entry: the triangles below take the ring to start at vertex 1,
    // which holds only when the top is vertex 0.
    const int top = mesh.AddVertexXYZ(0, 0, height, 0);
    for (int i = 0; i < sides; ++i) {
        const double a = i * 6.283185307179586 / sides;
        mesh.AddVertexXYZ(int32_t(radius * std::cos(a)), int32_t(radius * std::sin(a)), height / 5, 0);
    }
    // The modulo closes the ring: with 4 sides the last face (i = 3) joins vertices 4 and 1. The
    // cone has no base, so a plant costs exactly `sides` triangles.
    for (int i = 0; i < sides; ++i)
        mesh.AddTriangleABC(top, 1 + i, 1 + (i + 1) % sides, 0);
    for (int i = 0; i < mesh.GetTriangleCount(); ++i)
        mesh.SetTriangleColour(i, {0, 0, 0, colour});
}

// The track's models point at the meshes inside this same object, so a Scene has to stay where it
// was built; a copy's models would still point into the first one.
struct Scene
{
    CTextureDB textures;
    CTrackPOD track;
    CPolyMesh treeMesh, farMesh, grassMesh;

    Scene()
    {
        std::array<CTextureDB::PaletteEntry, 256> palette{};
        for (size_t i = 0; i < 256; ++i)
            palette[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 3), 0};
        textures.SetPaletteFromEntries(palette);
        std::vector<uint8_t> pixels(64 * 64, 40);
        textures.Add(pixels, 64, 64, "ground");
        track.SetWorldSize(true, kCells, false);
        MakePlantMesh(treeMesh, 12, 600, 3000, 20);
        MakePlantMesh(farMesh, 4, 600, 3000, 21);
        MakePlantMesh(grassMesh, 3, 150, 200, 22);
        Add(0, "TREE.BIN", &treeMesh);
        Add(1, "TREEFAR.BIN", &farMesh);
        Add(2, "GRASS.BIN", &grassMesh);

        VegetationSpecies tree;
        tree.name = "TREE.BIN";
        tree.farModel = "TREEFAR.BIN";
        tree.flags = kSpeciesCrossFade;
        VegetationSpecies grass;
        grass.name = "GRASS.BIN";
        grass.kind = 1;
        // Trees sorted by cell row and column, clumps in runs per cell, as planting leaves them.
        std::vector<PlantedTree> trees;
        std::vector<GrassClump> clumps;
        trees.reserve(100000);
        clumps.reserve(1000000);
        // A fixed seed gives the same plants on every run, so that timings can be compared. Each
        // draw moves the sequence on: adding, removing or reordering one changes all the plants
        // after it.
        uint32_t seed = 12345;
        auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            // The low bits of a generator that wraps at a power of two repeat after a few draws,
            // so the lowest eight are dropped.
            return seed >> 8;
        };
        for (int z = 0; z < kCells; ++z)
            for (int x = 0; x < kCells; ++x) {
                // On average 0.381 trees a cell: 262,144 cells give about 99,900.
                const int treesHere = (next() % 1000) < 381 ? 1 : 0;
                for (int i = 0; i < treesHere; ++i) {
                    PlantedTree t;
                    // A cell is 8192 units wide, so the offset of 0 to 8191 keeps the tree in its
                    // own cell; the largest coordinate, 511 * 8192 + 8191 = 4,194,303, fits easily
                    // in 32 bits.
                    t.x = x * 8192 + int32_t(next() % 8192);
                    t.z = z * 8192 + int32_t(next() % 8192);
                    t.rotation = uint16_t(next());
                    t.scale = uint16_t(3000 + next() % 3000);
                    trees.push_back(t);
                }
                const int clumpsHere = (next() % 1000) < 815 ? 4 : 3; // 3.815 a cell: about 1,000,000
                for (int i = 0; i < clumpsHere; ++i) {
                    GrassClump c;
                    c.tileX = uint16_t(x);
                    c.tileZ = uint16_t(z);
                    // The place of the grass in the species list handed to SetPlanted below.
                    c.species = 1;
                    c.offsetX = uint8_t(next());
                    c.offsetZ = uint8_t(next());
                    c.rotation = uint8_t(next());
                    c.scale = uint8_t(next() % 96);
                    clumps.push_back(c);
                }
            }
        track.vegetation.SetPlanted({tree, grass}, std::move(trees), std::move(clumps));
    }
    // All the models are loaded from the same bytes; only the name, which the species above refer
    // to, and the mesh differ. The track takes over the model, while the mesh stays a member of
    // the scene.
    void Add(int slot, const std::string& name, CPolyMesh* mesh)
    {
        auto model = std::make_unique<CTrackModel>();
        model->LoadFromBytes(BinFile(), name);
        model->displayMesh = mesh;
        track.models.Set(slot, std::move(model));
    }
};

// Chunk-list build (warm = false) or one frame with the lists warm, beside the
// frame without vegetation.
void RunVegetation(benchmark::State& state, bool rebuild)
{
    glbench::App();
    Scene scene;
    glbench::Surface surface(kWidth, kHeight);
    if (!surface.Ready(state))
        return;
    // Declared after the surface and so destroyed before it, while the surface still exists.
    COpenGLTerrainRenderer renderer;
    renderer.SetFastPaths(1);
    renderer.SetWorldCells(kCells);
    // The position counts 64 units to a cell (256 * 64 = 16384), while the two arguments after the
    // height are whole cells, as DrawTerrain takes them.
    renderer.SetCamera(kCameraX * 64, kCameraZ * 64, 200, kCameraX, kCameraZ, 0, 1000);
    auto frame = [&](bool vegetation) {
        renderer.DisplayOptions().showVegetation = vegetation ? 1 : 0;
        renderer.DisplayOptions().showGrass = vegetation ? 1 : 0;
        if (!renderer.BeginFrame(&surface.device, kWidth, kHeight, &scene.textures, 0, 0, 0))
            return false;
        const int drawn = renderer.DrawTerrain(kWidth / 2, kHeight / 2, &scene.track, &scene.textures,
                                               kCameraX, kCameraZ, kWindow, 0, 0, 0, 3, 0);
        renderer.DrawVegetation(&scene.track);
        // GL may only queue the calls, so the frame waits for them to finish; otherwise part of
        // its cost would fall into whichever frame is timed next.
        if (QOpenGLContext* context = QOpenGLContext::currentContext())
            context->functions()->glFinish();
        renderer.EndFrame();
        return drawn == 1;
    };
    // The vegetation's vertices as the chunk lists were given them: s, t, x, y, z.
    std::vector<float> caught;
    auto catchFrame = [&] {
        // A list that is already baked replays inside GL without passing its vertices through the
        // function table, so the lists are dropped to make this frame hand them over again.
        renderer.ReleaseVegetationChunkLists();
        renderer.DisplayOptions().showVegetation = 1;
        renderer.DisplayOptions().showGrass = 1;
        if (!renderer.BeginFrame(&surface.device, kWidth, kHeight, &scene.textures, 0, 0, 0))
            return false;
        const int drawn = renderer.DrawTerrain(kWidth / 2, kHeight / 2, &scene.track, &scene.textures,
                                               kCameraX, kCameraZ, kWindow, 0, 0, 0, 3, 0);
        // Patched only after the terrain is drawn, so that no ground vertex is caught.
        auto* table = const_cast<gl::FunctionTable*>(gl::GetFunctionTable());
        if (!table)
            return false;
        // A copy, not a reference: the wrappers call through it to reach the real functions, and
        // through the live table they would call themselves without end.
        const gl::FunctionTable saved = *table;
        struct Pointer
        {
            const float* data = nullptr;
            int stride = 0;
        } texCoords, positions;
        table->texCoordPointer = [&](int size, unsigned type, int stride, const void* p) {
            texCoords = {static_cast<const float*>(p), stride};
            saved.texCoordPointer(size, type, stride, p);
        };
        table->vertexPointer = [&](int size, unsigned type, int stride, const void* p) {
            positions = {static_cast<const float*>(p), stride};
            saved.vertexPointer(size, type, stride, p);
        };
        table->drawArrays = [&](unsigned mode, int first, int count) {
            // A stride of 20 bytes is taken as s, t, x, y, z in one record. The position pointer
            // then stands at x, and the texture coordinates are the two floats before it. Other
            // layouts get 0, 0 for them.
            const bool textured = positions.stride == 5 * int(sizeof(float));
            for (int i = first; i < first + count && positions.data; ++i) {
                const float* v = positions.data + size_t(i) * size_t(positions.stride / int(sizeof(float)));
                const float* t = textured && texCoords.data ? v - 2 : nullptr;
                caught.insert(caught.end(), {t ? t[0] : 0.0f, t ? t[1] : 0.0f, v[0], v[1], v[2]});
            }
            saved.drawArrays(mode, first, count);
        };
        renderer.DrawVegetation(&scene.track);
        *table = saved;
        renderer.EndFrame();
        return drawn == 1;
    };
    // The order matters: the catching frame bakes the lists, and one frame of each kind then runs
    // untimed, so that first-use costs stay out of the measurement.
    if (!catchFrame() || caught.empty() || !frame(true) || !frame(false)) {
        state.SkipWithError("the first frames failed or no vegetation vertex reached GL");
        return;
    }
    const int caughtVertices = int(caught.size() / 5);
    std::vector<float> prepared = caught;
    // The frame without vegetation and the caught vertices in one call.
    auto baseline = [&] {
        renderer.DisplayOptions().showVegetation = 0;
        renderer.DisplayOptions().showGrass = 0;
        if (!renderer.BeginFrame(&surface.device, kWidth, kHeight, &scene.textures, 0, 0, 0))
            return false;
        const int drawn = renderer.DrawTerrain(kWidth / 2, kHeight / 2, &scene.track, &scene.textures,
                                               kCameraX, kCameraZ, kWindow, 0, 0, 0, 3, 0);
        // Stands for the least work a bake could do, writing every vertex once. With warm lists
        // nothing is written, so the baseline leaves the copy out too.
        if (rebuild)
            std::memcpy(prepared.data(), caught.data(), caught.size() * sizeof(float));
        gl::DrawClientTriangles(prepared.data(), caughtVertices, true);
        if (QOpenGLContext* context = QOpenGLContext::currentContext())
            context->functions()->glFinish();
        renderer.EndFrame();
        return drawn == 1;
    };
    const VegetationListStats first = GetVegetationListStats(&renderer);
    if (first.nearTreeVertices + first.farTreeVertices + first.grassVertices == 0) {
        state.SkipWithError("no chunk list was built");
        return;
    }
    benchratio::PairTimer timer;
    for (auto _ : state) {
        const bool plain = timer.Baseline(baseline);
        // The release is inside the timed work, so freeing the old lists counts towards the bake.
        const bool work = timer.Work(state, [&] {
            if (rebuild)
                renderer.ReleaseVegetationChunkLists();
            return frame(true);
        });
        const VegetationListStats stats = GetVegetationListStats(&renderer);
        // Checked on each pass, since a frame that drew no plants would otherwise pass for a very
        // fast one.
        if (!plain || !work || stats.nearTreeVertices + stats.farTreeVertices + stats.grassVertices == 0) {
            state.SkipWithError("a frame failed or built no chunk list");
            // Leaves the loop but not the function, so the renderer is still released below.
            break;
        }
    }
    timer.Report(state);
    const VegetationListStats stats = GetVegetationListStats(&renderer);
    state.counters["trees"] = double(scene.track.vegetation.trees.size());
    state.counters["clumps"] = double(scene.track.vegetation.clumps.size());
    state.counters["listed_vertices"] =
        double(stats.nearTreeVertices + stats.farTreeVertices + stats.grassVertices);
    state.counters["refused_chunks"] = double(stats.refusedChunks);
    // To be read beside listed_vertices: the ratio is a fair one only while the two are close.
    state.counters["baseline_vertices"] = double(caughtVertices);
    // Done while the surface is still there, since the lists belong to its GL context.
    renderer.Release();
}

void BM_VegetationFrame(benchmark::State& state)
{
    RunVegetation(state, false);
}
// Under manual time only what is reported through the state counts, and the baseline is not handed
// the state.
BENCHMARK(BM_VegetationFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_VegetationChunkListBuild(benchmark::State& state)
{
    RunVegetation(state, true);
}
BENCHMARK(BM_VegetationChunkListBuild)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
