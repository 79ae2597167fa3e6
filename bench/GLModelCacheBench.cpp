// 4,096 placed models drawn through the renderer's model cache, beside the
// same frame with every cache dropped first (each mesh compiled again and its
// textures uploaded again). GL calls go to a table that does nothing, so the
// renderer's own work is what is measured.

#include "BenchRatio.h"
#include "gl/GlDevice.h"
#include "gl/OpenGLTerrainRenderer.h"
#include "render/PolyMesh.h"
#include "render/TextureDB.h"

#include <memory>
#include <vector>

namespace {

class NullDevice : public gl::GlDevice
{
public:
    bool HasContext() const override { return true; }
    uint64_t ContextSerial() const override { return 1; }
    bool MakeCurrent() override { return true; }
    void DoneCurrent() override {}
    void* ProcAddress(const char*) override { return nullptr; }
};

gl::FunctionTable NullTable()
{
    static unsigned next = 1;
    gl::FunctionTable t;
    t.begin = [](unsigned) {};
    t.end = [] {};
    t.vertex3f = [](float, float, float) {};
    t.texCoord2f = [](float, float) {};
    t.color3ub = [](uint8_t, uint8_t, uint8_t) {};
    t.enable = [](unsigned) {};
    t.disable = [](unsigned) {};
    t.bindTexture = [](unsigned, unsigned) {};
    t.newList = [](unsigned, unsigned) {};
    t.endList = [] {};
    t.callList = [](unsigned) {};
    t.genTextures = [](int n, unsigned* out) {
        for (int i = 0; i < n; ++i)
            out[i] = next++;
    };
    t.deleteTextures = [](int, const unsigned*) {};
    t.texParameteri = [](unsigned, unsigned, int) {};
    t.texImage2D = [](unsigned, int, int, int, int, int, unsigned, unsigned, const void*) {};
    t.genLists = [](int) { return next++; };
    t.deleteLists = [](unsigned, int) {};
    t.matrixMode = [](unsigned) {};
    t.loadMatrixf = [](const float*) {};
    t.loadIdentity = [] {};
    return t;
}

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
    const gl::FunctionTable table = NullTable();
    gl::SetFunctionTable(&table);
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
    NullDevice device;
    COpenGLTerrainRenderer renderer;
    renderer.SetFastPaths(1);
    renderer.ReserveModelLists(int(meshes.size()));
    renderer.SetCamera(32 * 64, 32 * 64, -100, 0, 0, 300, 600);
    auto frame = [&] {
        if (!renderer.BeginFrame(&device, 640, 480, &textures, 0, 0, 0))
            return false;
        renderer.SetPerspective(320, 240);
        for (size_t i = 0; i < placements.size(); ++i)
            renderer.DrawPlacedModel(meshes[i % meshes.size()].get(), 255, &placements[i], 1);
        renderer.EndFrame();
        return true;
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
    gl::SetFunctionTable(nullptr);
}
BENCHMARK(BM_PlacedModelsThroughTheCache)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
