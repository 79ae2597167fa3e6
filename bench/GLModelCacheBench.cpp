// 4,096 placed models drawn through the renderer's model cache on the
// machine's GL (run it under xvfb-run for Mesa's software GL), beside the same
// frame with every cache dropped first (each mesh compiled again and its
// textures uploaded again). Each frame ends with glFinish, so the driver's
// work on what the cache hands it counts as well.

#include "BenchRatio.h"
#include "GLBenchContext.h"
#include "gl/GlDevice.h"
#include "gl/OpenGLTerrainRenderer.h"
#include "render/PolyMesh.h"
#include "render/TextureDB.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <memory>
#include <vector>

namespace {

// A box of 12 textured triangles.
std::unique_ptr<CPolyMesh> MakeBox(const CTextureDB& db, int size)
{
    auto mesh = std::make_unique<CPolyMesh>();
    mesh->BindTextureDB(&db, false);
    for (int i = 0; i < 8; ++i)
        mesh->AddVertexXYZ((i & 1) ? size : -size, (i & 2) ? size : -size, (i & 4) ? 2 * size : 0, 0);
    const int faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    for (const auto& f : faces)
        for (int t : {mesh->AddTriangleABC(f[0], f[1], f[2], 0), mesh->AddTriangleABC(f[0], f[2], f[3], 0)}) {
            mesh->SetTriangleTextureName(t, "wall" + std::to_string(size % 8));
            mesh->SetTriangleUVs(t, {0, 0, 16, 0, 16, 16});
        }
    return mesh;
}

void BM_PlacedModelsThroughTheCache(benchmark::State& state)
{
    glbench::App();
    CTextureDB textures;
    const std::vector<uint8_t> pixels(16 * 16, 5);
    for (int i = 0; i < 8; ++i)
        textures.Add(pixels, 16, 16, "wall" + std::to_string(i));
    std::vector<std::unique_ptr<CPolyMesh>> meshes;
    for (int i = 0; i < 64; ++i)
        meshes.push_back(MakeBox(textures, 4 + i));
    std::vector<ObjectPlacement> placements(4096);
    for (size_t i = 0; i < placements.size(); ++i) {
        placements[i].x = int32_t(i % 64) * 40;
        placements[i].y = int32_t(i / 64) * 40;
        placements[i].a1 = float(i % 7) * 0.3f;
        placements[i].heightScale = 768;
    }
    glbench::Surface surface(640, 480);
    if (!surface.Ready(state))
        return;
    COpenGLTerrainRenderer renderer;
    renderer.SetFastPaths(1);
    renderer.ReserveModelLists(int(meshes.size()));
    renderer.SetCamera(32 * 64, 32 * 64, -100, 0, 0, 300, 600);
    auto frame = [&] {
        if (!renderer.BeginFrame(&surface.device, 640, 480, &textures, 0, 0, 0))
            return false;
        renderer.SetPerspective(320, 240);
        for (size_t i = 0; i < placements.size(); ++i)
            renderer.DrawPlacedModel(meshes[i % meshes.size()].get(), 255, &placements[i], 1);
        QOpenGLContext* context = QOpenGLContext::currentContext();
        if (context)
            context->functions()->glFinish(); // the frame's GL work, not only its submission
        renderer.EndFrame();
        return context != nullptr;
    };
    benchratio::PairTimer timer;
    if (!frame()) {
        state.SkipWithError("the first frame failed");
        return;
    }
    for (auto _ : state) {
        const bool cold = timer.Baseline([&] {
            renderer.InvalidateTextures();
            return frame();
        });
        const bool warm = timer.Work(state, frame);
        if (!cold || !warm || renderer.GetFastSlots().size() != meshes.size()) {
            state.SkipWithError("a frame failed or the cache did not hold every mesh");
            break;
        }
    }
    timer.Report(state);
    renderer.Release();
}
BENCHMARK(BM_PlacedModelsThroughTheCache)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
