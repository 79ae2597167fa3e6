// One terrain pass of a 512-cell version-6 track on the machine's GL (run it
// under xvfb-run for Mesa's software GL), with the tile cache warm, beside the
// same frame with the cache dropped first, so that every visible tile and
// chunk is meshed and compiled again. Reports both and the share of the cold
// frame spent building tiles.

#include "BenchRatio.h"
#include "GLBenchContext.h"
#include "gl/OpenGLTerrainRenderer.h"
#include "gl/QtGlDevice.h"
#include "render/TextureDB.h"
#include "track/TrackPOD.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <memory>
#include <string>

namespace {

constexpr int kWidth = 640, kHeight = 480, kWindow = 129;

// Rough hills and eight textures in patches.
void MakeTrack(CTrackPOD& track, CTextureDB& textures)
{
    std::array<CTextureDB::PaletteEntry, 256> palette{};
    for (size_t i = 0; i < 256; ++i)
        palette[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 3), 0};
    textures.SetPaletteFromEntries(palette);
    for (int t = 0; t < 8; ++t) {
        std::vector<uint8_t> pixels(64 * 64);
        // Texture t uses the values t * 30 to t * 30 + 6, so no two textures share a palette
        // index; the highest is 7 * 30 + 6 = 216.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(t * 30 + int(i % 7));
        textures.Add(pixels, 64, 64, "ground" + std::to_string(t));
    }
    // Size and mode come before the pointers are fetched, since the loop below writes 512 * 512
    // cells through them.
    track.SetWorldSize(true, 512, false);
    track.terrain.SetMode(kTerrainSpline16);
    int32_t* heights = track.terrain.GetHeights16();
    uint16_t* words = track.terrain.GetTileMap();
    uint32_t seed = 12345;
    for (int i = 0; i < 512 * 512; ++i) {
        // Unsigned overflow wraps, and the seed is fixed, so each run gets the same ground.
        seed = seed * 1103515245u + 12345u;
        const int x = i % 512, z = i / 512;
        // The slope gives up to 399 * 16 = 6384 and the seed's top byte up to 255, so heights lie
        // between 25600 and 32239. Cell x = 1, z = 0 gets 25600 + 37 * 16 = 26192 plus its noise.
        if (heights)
            heights[i] = 25600 + int32_t((x * 37 + z * 53) % 400) * 16 + int32_t(seed >> 24);
        // Patches are 9 cells by 7: cell x = 20, z = 15 gets (2 + 2) % 8 = 4.
        words[i] = uint16_t(((x / 9) + (z / 7)) % 8);
    }
    track.terrain.MarkHeightsChanged();
}

void BM_TerrainPassWarmAndCold(benchmark::State& state)
{
    glbench::App();
    CTextureDB textures;
    CTrackPOD track;
    MakeTrack(track, textures);
    glbench::Surface surface(kWidth, kHeight);
    if (!surface.Ready(state))
        return;
    COpenGLTerrainRenderer renderer;
    renderer.SetFastPaths(1);
    renderer.SetWorldCells(512);
    // The position is the 256, 200 given to DrawTerrain below, times 64.
    renderer.SetCamera(256 * 64, 200 * 64, 2500, 256, 200, 0, 1400);
    uint32_t builtCold = 0;
    auto frame = [&] {
        if (!renderer.BeginFrame(&surface.device, kWidth, kHeight, &textures, 0, 0, 0))
            return false;
        const int drawn = renderer.DrawTerrain(kWidth / 2, kHeight / 2, &track, &textures, 256, 200, kWindow,
                                               0, 0, 0, 3, 0);
        if (QOpenGLContext* context = QOpenGLContext::currentContext())
            context->functions()->glFinish(); // the frame's GL work, not only its submission
        renderer.EndFrame();
        return drawn == 1;
    };
    // An untimed frame first, so that one-time setup falls in neither the cold nor the warm
    // measurement.
    if (!frame()) {
        state.SkipWithError("the first frame failed");
        return;
    }
    benchratio::PairTimer timer;
    for (auto _ : state) {
        // The drops are inside the measured call, so the cold time includes them. This frame also
        // refills the cache that the warm frame then draws from.
        const bool cold = timer.Baseline([&] {
            renderer.FlushTerrainAndModelLists();
            renderer.InvalidateTerrainTiles();
            const uint32_t before = renderer.GetTileRebuildCounter();
            const bool ok = frame();
            builtCold = renderer.GetTileRebuildCounter() - before;
            return ok;
        });
        // Read after the cold frame, whose own builds have already raised the counter.
        const uint32_t before = renderer.GetTileRebuildCounter();
        const bool warm = timer.Work(state, frame);
        if (!cold || !warm) {
            state.SkipWithError("a frame failed");
            break;
        }
        // The pair compares what it should only if the cold frame built tiles and the warm one
        // built none.
        if (builtCold == 0 || renderer.GetTileRebuildCounter() != before) {
            const std::string what = "the cold frame built " + std::to_string(builtCold) +
                                     " tiles, the warm one " +
                                     std::to_string(renderer.GetTileRebuildCounter() - before);
            state.SkipWithError(what.c_str());
            break;
        }
    }
    timer.Report(state);
    // Reading a missing counter would insert it as 0 and give a share of 1. A warm frame at 0.2 of
    // the cold one gives 0.8.
    if (state.counters.count("ratio"))
        state.counters["tile_build_share"] = 1.0 - state.counters["ratio"];
    state.counters["tiles_built_cold"] = double(builtCold);
    // Done while the surface and its context still exist.
    renderer.Release();
}
BENCHMARK(BM_TerrainPassWarmAndCold)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
