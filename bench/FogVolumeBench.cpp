// One frame of a 256-cell track with 64 wispy fog volumes on the machine's GL
// (run it under xvfb-run for Mesa's software GL), beside the same frame
// without them. Argument 0: every volume's grid is sampled (24,000-sample
// budget) and its slices compiled in the frame; 1: the meshes are cached.

#include "BenchRatio.h"
#include "GLBenchContext.h"
#include "atmosphere/FogVolume.h"
#include "gl/GLFogVolumes.h"
#include "gl/OpenGLTerrainRenderer.h"
#include "gl/QtGlDevice.h"
#include "render/TextureDB.h"
#include "track/TrackPOD.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr int kWidth = 640, kHeight = 480, kWindow = 65, kVolumes = 64;

void MakeTrack(CTrackPOD& track, CTextureDB& textures)
{
    std::array<CTextureDB::PaletteEntry, 256> palette{};
    for (size_t i = 0; i < 256; ++i)
        palette[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 3), 0};
    textures.SetPaletteFromEntries(palette);
    std::vector<uint8_t> pixels(64 * 64);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(40 + int(i % 7));
    textures.Add(pixels, 64, 64, "ground");
    uint8_t* heights = track.terrain.GetHeights8();
    for (int i = 0; i < 256 * 256; ++i)
        heights[i] = uint8_t(20 + (i % 256 * 3 + i / 256 * 5) % 24);
}

// Rounded volumes, 40-ft wisps, on a ring of 2 to 12 cells around the camera.
std::vector<FogVolume> MakeVolumes()
{
    std::vector<FogVolume> out(kVolumes);
    for (int i = 0; i < kVolumes; ++i) {
        FogVolume& v = out[size_t(i)];
        const double angle = i * 2 * std::numbers::pi / kVolumes;
        const double radius = (2 + (i % 11)) * 4096.0;
        const float width = 160.0f + float(i % 5) * 20, length = 240.0f + float(i % 7) * 15, height = 60.0f;
        v.key = i + 1;
        v.centreX = float(std::cos(angle) * radius);
        v.centreZ = float(std::sin(angle) * radius);
        v.axes = {64, 0, 0, 64};
        v.verticalScale = 96;
        v.bottom = 30 * 192;
        v.top = v.bottom + height * 96;
        v.outlineCount = FogVolume::kMaxOutline;
        for (int k = 0; k < FogVolume::kMaxOutline; ++k) {
            const double a = k * 2 * std::numbers::pi / FogVolume::kMaxOutline;
            v.outline[size_t(k)] = {v.centreX + float(std::cos(a)) * width * 32,
                                    v.centreZ + float(std::sin(a)) * length * 32};
        }
        v.red = 0.75f;
        v.green = 0.78f;
        v.blue = 0.82f;
        v.opacityCap = 1;
        v.weatherFactor = 1;
        // width, length, height, visibility, halfHeight, softSides, softTop,
        // opacityCap, roundness, wisps, wispSize, drift, softBottom.
        v.shape = {width, length, height, 300, 8, 20, 5, 1, 1, 0.5f, 40, 3, 0};
    }
    return out;
}

void BM_FogVolumesFrame(benchmark::State& state)
{
    const bool cached = state.range(0) != 0;
    glbench::App();
    CTextureDB textures;
    CTrackPOD track;
    MakeTrack(track, textures);
    const std::vector<FogVolume> volumes = MakeVolumes();
    glbench::Surface surface(kWidth, kHeight);
    if (!surface.Ready(state))
        return;
    COpenGLTerrainRenderer renderer;
    renderer.SetCamera(128 * 64, 128 * 64, 2500, 128, 128, 0, -200);
    FreeFogMeshCache();
    // fog: 0 none, 1 the volumes, 2 a placeholder that frees every cached mesh.
    auto frame = [&](int fog) {
        if (!renderer.BeginFrame(&surface.device, kWidth, kHeight, &textures, 0, 0, 0))
            return false;
        const int drawn = renderer.DrawTerrain(kWidth / 2, kHeight / 2, &track, &textures, 128, 128, kWindow,
                                               0, 0, 0, 3, 1);
        if (fog == 1) {
            renderer.DrawFogVolumes(volumes, 1);
        } else if (fog == 2) {
            const FogVolume none;
            renderer.DrawFogVolumes({&none, 1}, 1);
        }
        if (QOpenGLContext* context = QOpenGLContext::currentContext())
            context->functions()->glFinish(); // the frame's GL work, not only its submission
        renderer.EndFrame();
        return drawn == 1;
    };
    auto meshesGood = [] {
        const auto& cache = FogMeshCache();
        return cache.size() == size_t(kVolumes) && std::all_of(cache.begin(), cache.end(), [](const auto& e) {
                   return !e->gridFailed && e->compiled;
               });
    };
    if (!frame(1) || !meshesGood()) {
        state.SkipWithError("the first frame failed or left volumes without meshes");
        return;
    }
    benchratio::PairTimer timer;
    for (auto _ : state) {
        if (!cached && !frame(2)) {
            state.SkipWithError("dropping the meshes failed");
            break;
        }
        const bool with = timer.Work(state, [&] { return frame(1); });
        const bool without = timer.Baseline([&] { return frame(0); });
        if (!with || !without || !meshesGood()) {
            state.SkipWithError("a frame failed or a volume had no mesh");
            break;
        }
    }
    timer.Report(state);
    renderer.Release();
}
BENCHMARK(BM_FogVolumesFrame)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
