// The cell-colour wash (Show Water Strength) of a 512-cell version-6 world in
// wrap display mode, where every cell of the world is washed, on the
// machine's GL (run it under xvfb-run for Mesa's software GL): one frame with
// the wash beside the same frame without it. Reports the ratio and the cells
// washed.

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
#include <string>

namespace {

// Draws the same terrain frame with and without the water-strength wash and reports how many times
// as long the washed one takes. A track with rolling ground and a full water mask is built first,
// then a GL surface and a renderer in wrap mode. Two untimed frames come before the loop, and the
// benchmark goes on only if the wash covered the world. Each iteration then times a plain frame as
// the baseline and a washed one, from the same camera, as the work.
constexpr int kWidth = 640, kHeight = 480, kWindow = 129, kCells = 512;

// An uncompressed 8-bit grey TGA, rows stored top first.
std::vector<uint8_t> GreyTga(int side, const std::vector<uint8_t>& grey)
{
    // The header takes 18 bytes. Type 3 is uncompressed grey, each side is stored low byte first
    // (256 as 0, 1), and 0x20 marks the top row as the first. grey must hold side times side
    // bytes.
    std::vector<uint8_t> bytes = {0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    bytes.push_back(uint8_t(side));
    bytes.push_back(uint8_t(side >> 8));
    bytes.push_back(uint8_t(side));
    bytes.push_back(uint8_t(side >> 8));
    bytes.push_back(8);
    bytes.push_back(0x20);
    bytes.insert(bytes.end(), grey.begin(), grey.end());
    return bytes;
}

// Rolling 16-bit ground, four textures and a water mask painted everywhere.
void MakeTrack(CTrackPOD& track, CTextureDB& textures)
{
    std::array<CTextureDB::PaletteEntry, 256> palette{};
    for (size_t i = 0; i < 256; ++i)
        palette[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 3), 0};
    textures.SetPaletteFromEntries(palette);
    for (int t = 0; t < 4; ++t) {
        std::vector<uint8_t> pixels(64 * 64);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(t * 50 + int(i % 5));
        textures.Add(pixels, 64, 64, "ground" + std::to_string(t));
    }
    track.SetWorldSize(true, kCells, false);
    track.terrain.SetMode(kTerrainFiner16);
    int32_t* heights = track.terrain.GetHeights16();
    uint16_t* words = track.terrain.GetTileMap();
    for (int i = 0; i < kCells * kCells; ++i) {
        const int x = i % kCells, z = i / kCells;
        // Heights run from 25,600 to 31,984. The cell at x = 10, z = 5 gets 25,600 + 235 * 16 =
        // 29,360.
        if (heights)
            heights[i] = 25600 + int32_t((x * 37 + z * 53) % 400) * 16;
        words[i] = uint16_t(((x / 9) + (z / 7)) % 4);
    }
    track.terrain.MarkHeightsChanged();
    std::vector<uint8_t> mask(256 * 256);
    // Values run from 1 to 255 and skip 0, so no point of the mask is left unpainted.
    for (size_t i = 0; i < mask.size(); ++i)
        mask[i] = uint8_t(1 + i % 255);
    track.SetWaterMask(platform::MakeBlob(GreyTga(256, mask)), "tga");
}

void BM_CellColourWashWrapped(benchmark::State& state)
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
    renderer.SetWorldCells(kCells);
    renderer.SetWrapDisplayMode(1);
    renderer.SetCamera(256 * 64, 200 * 64, 2500, 256, 200, 0, 1400);
    uint64_t washed = 0;
    auto frame = [&](bool wash) {
        if (!renderer.BeginFrame(&surface.device, kWidth, kHeight, &textures, 0, 0, 0))
            return false;
        const int drawn = renderer.DrawTerrain(kWidth / 2, kHeight / 2, &track, &textures, 256, 200, kWindow,
                                               0, 0, 0, 3, 0);
        // Both kinds of frame call the overlay and only this switch differs, so the ratio shows
        // the wash itself.
        renderer.DisplayOptions().showWaterStrength = wash ? 1 : 0;
        const uint64_t before = gl::GetEmittedVertexCount();
        renderer.DrawWaterStrengthOverlay(&track, 50);
        // Two triangles, six vertices, make one square: 511 x 511 squares are 1,566,726 vertices.
        if (wash)
            washed = (gl::GetEmittedVertexCount() - before) / 6;
        if (QOpenGLContext* context = QOpenGLContext::currentContext())
            context->functions()->glFinish(); // the frame's GL work, not only its submission
        renderer.EndFrame();
        return drawn == 1;
    };
    // These frames run before the timer exists, so what a first frame has to set up stays out of
    // the ratio. The washed one also sets the count checked next.
    if (!frame(false) || !frame(true)) {
        state.SkipWithError("the first frames failed");
        return;
    }
    if (washed < uint64_t(kCells - 1) * uint64_t(kCells - 1)) {
        const std::string what = "the wash covered " + std::to_string(washed) + " squares, not the whole world";
        state.SkipWithError(what.c_str());
        return;
    }
    benchratio::PairTimer timer;
    for (auto _ : state) {
        const bool plain = timer.Baseline([&] { return frame(false); });
        const bool washedFrame = timer.Work(state, [&] { return frame(true); });
        if (!plain || !washedFrame) {
            state.SkipWithError("a frame failed");
            break;
        }
    }
    timer.Report(state);
    state.counters["washed_squares"] = double(washed);
    // Called while the surface, and the GL context with it, still exists.
    renderer.Release();
}
BENCHMARK(BM_CellColourWashWrapped)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
