// The OpenGL renderer against the recording GL table: its context and frame
// bracket, camera and projections, texture uploads, cache flushing and the
// model caches, in the order the calls reach GL.

#include "gl/OpenGLTerrainRenderer.h"

#include "FakeGlDevice.h"
#include "RecordingGL.h"
#include "gl/AtmosphereTextureCaches.h"
#include "gl/GLTrace.h"
#include "render/PolyMesh.h"
#include "render/TextureDB.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

using Strings = std::vector<std::string>;

// Palette entry i is (i, 255 - i, i / 2) except 0 black and 7 (10, 20, 30).
void FillPalette(CTextureDB& db)
{
    std::array<CTextureDB::PaletteEntry, 256> entries{};
    for (size_t i = 0; i < 256; ++i)
        entries[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0};
    entries[0] = {0, 0, 0, 0};
    // Three different components make a swap of channels visible. Begin() also passes index 7 as
    // the background, so this is the colour a frame clears to.
    entries[7] = {10, 20, 30, 0};
    db.SetPaletteFromEntries(entries);
}

// The pixels are palette indices, not colours, and the returned index is the one Get() and
// GetTerrainTexture() take. A fill of 0 would come out transparent in an alpha texture.
int AddTexture(CTextureDB& db, const std::string& name, int w, int h, uint8_t fill)
{
    std::vector<uint8_t> pixels(size_t(w) * size_t(h), fill);
    return db.Add(pixels, w, h, name);
}

// A mesh of n triangles, each with its own three vertices 1 world unit apart.
std::unique_ptr<CPolyMesh> MakeMesh(const CTextureDB& db, int triangles, const char* texture = "tex")
{
    auto mesh = std::make_unique<CPolyMesh>();
    mesh->BindTextureDB(&db, false);
    // Triangle i lies in the plane z = i. One world unit is recorded as 64, so "vertex 0 0 0" and
    // "vertex 0 0 64" tell the first two triangles apart in the call list.
    for (int i = 0; i < triangles; ++i) {
        const int a = mesh->AddVertexXYZ(0, 0, i, 0);
        const int b = mesh->AddVertexXYZ(1, 0, i, 0);
        const int c = mesh->AddVertexXYZ(0, 1, i, 0);
        const int t = mesh->AddTriangleABC(a, b, c, 0);
        // A null name leaves the triangles untextured, for tests of palette colours or of geometry
        // alone.
        if (texture)
            mesh->SetTriangleTextureName(t, texture);
    }
    return mesh;
}

// The calls from the first one starting with `from`, keeping those that start
// with one of the prefixes.
Strings Pick(const RecordingGL& rec, const Strings& prefixes, int from = 0)
{
    Strings out;
    // A negative start, such as the -1 of a failed Find, counts as the beginning. The break below
    // stops after the first matching prefix, so a call that fits two of them is still listed once.
    for (size_t i = size_t(std::max(from, 0)); i < rec.calls.size(); ++i)
        for (const auto& p : prefixes)
            if (rec.calls[i].rfind(p, 0) == 0) {
                out.push_back(rec.calls[i]);
                break;
            }
    return out;
}

// Gives a test a device, a palette and a renderer, but no frame: calls before Begin() run without
// a context. The renderer is held by pointer so that a test can destroy it, but one must be in
// place again at the end because the destructor dereferences it.
struct RendererFixture : ::testing::Test
{
    RecordingGL rec;
    FakeGlDevice device{rec};
    CTextureDB terrain;
    std::unique_ptr<COpenGLTerrainRenderer> renderer = std::make_unique<COpenGLTerrainRenderer>();
    Strings traces;

    RendererFixture()
    {
        FillPalette(terrain);
        gl::SetTraceSink([this](const std::string& line) { traces.push_back(line); });
    }
    ~RendererFixture() override
    {
        // Release comes first because it writes a trace line and the sink must still be there to
        // take it. The renderer's own destructor then finds nothing left to release.
        renderer->Release();
        gl::SetTraceSink(nullptr);
    }
    int Begin(int w = 64, int h = 48) { return renderer->BeginFrame(&device, w, h, &terrain, 7, 0, 0); }
};

// ---------------------------------------------------------------------------
// Context and frame

TEST_F(RendererFixture, BeginFrameRefusesWhatItCannotDrawWith)
{
    // The arguments are refused before the device is asked for anything: no device gives 1, no
    // texture list 2. A device without a context gives 22, and one that cannot be made current
    // gives 23.
    EXPECT_EQ(renderer->BeginFrame(nullptr, 64, 48, &terrain, 0, 0, 0), 0);
    EXPECT_EQ(renderer->GetErrorCode(), 1);
    EXPECT_EQ(renderer->BeginFrame(&device, 64, 48, nullptr, 0, 0, 0), 0);
    EXPECT_EQ(renderer->GetErrorCode(), 2);
    device.hasContext = false;
    EXPECT_EQ(Begin(), 0);
    EXPECT_EQ(renderer->GetErrorCode(), 22);
    device.hasContext = true;
    device.makeCurrentWorks = false;
    EXPECT_EQ(Begin(), 0);
    EXPECT_EQ(renderer->GetErrorCode(), 23);
    EXPECT_FALSE(renderer->IsReady());
    EXPECT_TRUE(rec.Find("clear") < 0) << "nothing drawn without a context";
    device.makeCurrentWorks = true;
    EXPECT_EQ(Begin(), 1);
    // A successful frame clears the code left by the refusals before it.
    EXPECT_EQ(renderer->GetErrorCode(), 0);
    EXPECT_TRUE(renderer->IsReady());
}

TEST_F(RendererFixture, FrameBracketSetsTheContextUpThenClearsToTheBackground)
{
    // The offsets -3 and 5 are not zero, so their places in the viewport call can be told apart.
    ASSERT_EQ(renderer->BeginFrame(&device, 64, 48, &terrain, 7, -3, 5), 1);
    renderer->EndFrame();
    // The whole recording is compared, so an added, missing or moved call fails. The frame sets
    // most of the context's defaults again, since drawing may have changed them. Depth writes must
    // be on before the clear, because glClear leaves the depth buffer alone while the mask is off.
    const Strings expected = {"makecurrent",
                              // defaults of a new context
                              "disable 2896", "disable 2884", "enable 2929", "depthfunc 515", "enable 3553",
                              "texenv 8704 7681", "hint 3152 4354",
                              // the frame
                              "viewport -3 5 64 48", "matrixmode 5889", "loadidentity",
                              "ortho 0 64 48 0 -1.04858e+06 1.04858e+06", "matrixmode 5888", "loadidentity",
                              "disable 2896", "disable 2884", "enable 2929", "depthmask 1", "depthfunc 515",
                              "enable 3553", "texenv 8704 7681", "color3ub 255 255 255",
                              "clearcolor " + RecordingGL::Num(10 / 255.0f) + " " +
                                  RecordingGL::Num(20 / 255.0f) + " " + RecordingGL::Num(30 / 255.0f) + " 1",
                              "clear 16640", "flush", "swap", "donecurrent"};
    EXPECT_EQ(rec.calls, expected);
    EXPECT_EQ(renderer->GetFrameCounter(), 1u);
    EXPECT_TRUE(renderer->IsPaletteValid());
    // The palette is packed with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: 10,
    // 20, 30 give 0x0A141E.
    EXPECT_EQ(renderer->GetPalette()[7], 0x000A141Eu);
    // A second frame on the same context sets no defaults again.
    rec.calls.clear();
    ASSERT_EQ(Begin(), 1);
    renderer->EndFrame();
    // The hint is set with a new context's defaults and not by a frame, so its count shows whether
    // the defaults ran again.
    EXPECT_EQ(rec.Count("hint"), 0);
    EXPECT_EQ(renderer->GetFrameCounter(), 2u);
}

TEST_F(RendererFixture, SwapIntervalIsAppliedOncePerChange)
{
    device.swapInterval = true;
    // Five frames make three calls: the first 0 is applied because nothing was set before, the
    // repeats are skipped, and the changes to 1 and back to 0 go through.
    const int vsync[] = {0, 0, 1, 1, 0};
    for (int v : vsync) {
        renderer->SetDisplayOptions(1, 0, v);
        ASSERT_EQ(Begin(), 1);
        renderer->EndFrame();
    }
    EXPECT_EQ(Pick(rec, {"swapinterval"}), (Strings{"swapinterval 0", "swapinterval 1", "swapinterval 0"}));

    // A surface without the hook is simply never asked.
    FakeGlDevice plain(rec);
    COpenGLTerrainRenderer other;
    rec.calls.clear();
    other.SetDisplayOptions(0, 0, 1);
    ASSERT_EQ(other.BeginFrame(&plain, 8, 8, &terrain, 0, 0, 0), 1);
    other.EndFrame();
    other.Release();
    EXPECT_EQ(rec.Count("swapinterval"), 0);
}

TEST_F(RendererFixture, BufferEntryPointsFollowTheVersionAndExtensions)
{
    // `procs` is what the driver would hand out, and `firstAsked` the first name looked up, empty
    // when no lookup is expected.
    struct Case
    {
        const char* version;
        const char* extensions;
        std::set<std::string> procs;
        bool available;
        std::string firstAsked;
    };
    // Version 2.1 has the plain names in its core, while 1.4 needs the extension and its ARB
    // names. In the third case the driver could supply the functions, but neither version nor
    // extension announces them, so none is asked for. A version string that cannot be read counts
    // as too old.
    const Case cases[] = {
        {"2.1 Mesa",
         "",
         {"glGenBuffers", "glDeleteBuffers", "glBindBuffer", "glBufferData"},
         true,
         "glGenBuffers"},
        {"1.4",
         "GL_EXT_x GL_ARB_vertex_buffer_object",
         {"glGenBuffersARB", "glDeleteBuffersARB", "glBindBufferARB", "glBufferDataARB"},
         true,
         "glGenBuffersARB"},
        {"1.4", "", {"glGenBuffers", "glDeleteBuffers", "glBindBuffer", "glBufferData"}, false, ""},
        {"garbage", "", {}, false, ""},
    };
    for (const Case& c : cases) {
        // A new renderer for each driver, so that the entry points are looked up again rather than
        // carried over from the case before.
        COpenGLTerrainRenderer r;
        rec.version = c.version;
        rec.extensions = c.extensions;
        device.procs = c.procs;
        device.asked.clear();
        ASSERT_EQ(r.BeginFrame(&device, 8, 8, &terrain, 0, 0, 0), 1);
        r.EndFrame();
        EXPECT_EQ(r.BufferObjectsAvailable(), c.available) << c.version;
        EXPECT_EQ(device.asked.empty() ? std::string() : device.asked.front(), c.firstAsked) << c.version;
        r.Release();
    }
}

TEST_F(RendererFixture, ALostContextDropsEveryTableAndIsRebuiltSilently)
{
    const int tex = AddTexture(terrain, "grass", 4, 4, 9);
    ASSERT_EQ(Begin(), 1);
    // The terrain and object lookups of one entry share a texture, while the alpha lookup builds a
    // separate one. Both tables therefore hold something to lose.
    const unsigned object = renderer->GetObjectTexture(terrain.Get(tex));
    EXPECT_EQ(renderer->GetTerrainTexture(&terrain, tex), object);
    EXPECT_NE(renderer->GetAlphaTexture(terrain.Get(tex)), 0u);
    // Planted entries with made-up texture names: the sky and glow caches live outside the
    // renderer, and a lost context has to empty them too.
    gl::SkyTextureCache().sky = {5, 64, {}, true, "sky"};
    gl::GlowTextureCache().glow = {6, 64, {}, true, "glow"};
    renderer->EndFrame();

    // The window system replaced the context without warning.
    device.serial = 2;
    // Raising the serial is the sole sign of the new context here, and Begin() has to notice it by
    // itself.
    rec.calls.clear();
    ASSERT_EQ(Begin(), 1);
    ASSERT_FALSE(traces.empty());
    EXPECT_EQ(traces.back().rfind("GL CONTEXT LOST - wglMakeCurrent failed", 0), 0u) << traces.back();
    // Texture names belong to their context. Deleting the old numbers in the new context could hit
    // unrelated textures that were given the same ones.
    EXPECT_EQ(rec.Count("deletetexture"), 0) << "the names died with the context";
    EXPECT_EQ(renderer->GetObjectTextureCount(), 0);
    EXPECT_EQ(renderer->GetAlphaTextureCount(), 0);
    EXPECT_FALSE(gl::SkyTextureCache().sky.valid);
    EXPECT_TRUE(gl::SkyTextureCache().sky.signature.empty());
    EXPECT_FALSE(gl::GlowTextureCache().glow.valid);
    EXPECT_TRUE(gl::GlowTextureCache().glow.signature.empty());
    EXPECT_EQ(rec.Count("hint"), 1) << "the new context gets its defaults";
    // Textures come back on first use.
    rec.calls.clear();
    // The same entry is uploaded again with one new texture name, which proves that the table no
    // longer answers with the dead one.
    EXPECT_NE(renderer->GetTerrainTexture(&terrain, tex), 0u);
    EXPECT_EQ(rec.Count("gentextures"), 1);
    renderer->EndFrame();
}

TEST_F(RendererFixture, AContextAboutToGoIsEmptiedFirstSoNothingLeaks)
{
    const int tex = AddTexture(terrain, "grass", 4, 4, 9);
    auto mesh = MakeMesh(terrain, 2, "grass");
    ASSERT_EQ(Begin(), 1);
    renderer->GetTerrainTexture(&terrain, tex);
    ObjectPlacement at;
    renderer->SetCamera(0, 0, -100, 0, 0, 0, 0);
    renderer->DrawPlacedModel(mesh.get(), 255, &at, 1);
    renderer->EndFrame();
    // One texture serves both the terrain lookup and the model's faces, so a single one is alive
    // beside the model's one list.
    EXPECT_EQ(rec.liveTextures.size(), 1u);
    EXPECT_EQ(rec.liveLists.size(), 1u);
    // The renderer's own counts are kept as a baseline, to compare with after the same frame has
    // been drawn in the new context.
    const int textures = renderer->LiveTextureCount(), lists = renderer->LiveListCount();

    // Here the renderer is told while the old context still exists, unlike a changed serial, which
    // it finds out afterwards. It can therefore delete its textures and lists for real, and the
    // recorder's live sets end up empty.
    device.ReplaceContext();
    EXPECT_TRUE(rec.liveTextures.empty());
    EXPECT_TRUE(rec.liveLists.empty());
    EXPECT_FALSE(renderer->IsReady()) << "the view draws in software until the next frame";
    EXPECT_EQ(renderer->LiveTextureCount(), 0);

    // The same frame again in the new context makes the same objects once.
    ASSERT_EQ(Begin(), 1);
    renderer->GetTerrainTexture(&terrain, tex);
    renderer->DrawPlacedModel(mesh.get(), 255, &at, 1);
    renderer->EndFrame();
    EXPECT_EQ(renderer->LiveTextureCount(), textures);
    EXPECT_EQ(renderer->LiveListCount(), lists);
    EXPECT_EQ(rec.liveTextures.size(), 1u);
    EXPECT_EQ(rec.liveLists.size(), 1u);
}

TEST_F(RendererFixture, ReleaseDeletesEverythingAndLeavesNoContext)
{
    const int tex = AddTexture(terrain, "grass", 4, 4, 9);
    ASSERT_EQ(Begin(), 1);
    // The two lookups make an opaque and an alpha texture of the same entry, so Release has both
    // tables to empty.
    renderer->GetTerrainTexture(&terrain, tex);
    renderer->GetAlphaTexture(terrain.Get(tex));
    renderer->EndFrame();
    rec.calls.clear();
    renderer->Release();
    EXPECT_TRUE(rec.liveTextures.empty());
    EXPECT_FALSE(renderer->IsReady());
    EXPECT_FALSE(renderer->IsPaletteValid());
    EXPECT_EQ(traces.front(),
              "COpenGLTerrainRenderer::Release: tearing the context down (this drops every texture)");
    // The frame has already let the context go, so Release must make it current for the deletions
    // and give it up again at the end.
    EXPECT_EQ(rec.calls.front(), "makecurrent");
    EXPECT_EQ(rec.calls.back(), "donecurrent");
    // A second release (the destructor's) finds nothing to do.
    rec.calls.clear();
    renderer->Release();
    EXPECT_TRUE(rec.calls.empty());
}

TEST_F(RendererFixture, SettersKeepTheirLimits)
{
    // A request above the limit is cut to 18496, and a smaller one later does not shrink the
    // table.
    renderer->ReserveModelLists(20000);
    EXPECT_EQ(renderer->GetModelListCapacity(), 18496);
    renderer->ReserveModelLists(10);
    EXPECT_EQ(renderer->GetModelListCapacity(), 18496);

    renderer->SetFastPaths(1);
    rec.calls.clear();
    // Any value but 0 means on, so 5 is stored as 1.
    renderer->SetFastPaths(5);
    EXPECT_EQ(renderer->GetFastPaths(), 1);

    // The loader is passed as a plain function pointer and cannot capture, hence the static
    // counter. It returns null, which leaves the entry to be built from its palette pixels.
    static int loads = 0;
    auto loader = [](const TextureDBEntry&, int&, int&, void*) -> const uint8_t* {
        ++loads;
        return nullptr;
    };
    auto freeFn = [](const uint8_t*, void*) {};
    const int tex = AddTexture(terrain, "a", 2, 2, 3);
    renderer->SetTextureLoader(loader, freeFn, nullptr);
    // A loader without its free function is refused as a pair. Had this call cleared the first
    // one, the lookup below would leave `loads` at 0.
    renderer->SetTextureLoader(loader, nullptr, nullptr); // refused: the first stays
    ASSERT_EQ(Begin(), 1);
    renderer->GetObjectTexture(terrain.Get(tex));
    renderer->EndFrame();
    EXPECT_EQ(loads, 1);
}

// ---------------------------------------------------------------------------
// Camera, projection and frustum

TEST_F(RendererFixture, FieldOfViewAndFocalLength)
{
    // Values are held to 0 to 150. At 0 there is no angle to work from and the focal length is a
    // fixed 512.
    renderer->SetFieldOfView(-5);
    EXPECT_EQ(renderer->GetFieldOfView(), 0);
    EXPECT_FLOAT_EQ(renderer->GetFocalLength(), 512.0f);
    renderer->SetFieldOfView(200);
    EXPECT_EQ(renderer->GetFieldOfView(), 150);
    renderer->SetFieldOfView(90);
    // The focal length depends on the viewport, so a frame has to set the size before it is read:
    // 320 / tan 45 degrees = 320.
    ASSERT_EQ(Begin(640, 480), 1);
    renderer->EndFrame();
    EXPECT_NEAR(renderer->GetFocalLength(), 320.0f, 1e-3); // half the wider side at 45 degrees
    // 256 cells of 4096 units make 1048576. With 512 cells the distance is four times as large,
    // not twice.
    EXPECT_DOUBLE_EQ(renderer->FarDistance(), 1048576.0);
    renderer->SetWorldCells(512);
    EXPECT_DOUBLE_EQ(renderer->FarDistance(), 4194304.0);
}

TEST_F(RendererFixture, PerspectiveIsTheFrustumOfTheFocalLength)
{
    renderer->SetFieldOfView(0); // focal 512
    ASSERT_EQ(Begin(64, 48), 1);
    // Remembers the end of the recording so that Pick leaves out the calls of BeginFrame.
    const int from = int(rec.calls.size());
    renderer->SetPerspective(32, 24);
    renderer->EndFrame();
    // The sides are the screen's half sizes carried back to the near plane at 8: 32 / 512 x 8 =
    // 0.5 and 24 / 512 x 8 = 0.375.
    EXPECT_EQ(Pick(rec, {"frustum"}, from), Strings{"frustum -0.5 0.5 -0.375 0.375 8 1.04858e+06"});
}

TEST_F(RendererFixture, EyePointsProjectOnlyInFrontOfTheNearPlane)
{
    renderer->SetFieldOfView(0);
    ASSERT_EQ(Begin(64, 48), 1);
    renderer->SetPerspective(32, 24);
    renderer->EndFrame();
    int x = 0, y = 0;
    float depth = 0;
    // The near plane itself does not count as in front: a point at exactly 8 is refused, while one
    // at 8.01 below is accepted.
    EXPECT_EQ(renderer->ProjectEyePoint({1, 1, -8.0f}, x, y, &depth), 0);
    ASSERT_EQ(renderer->ProjectEyePoint({16, 8, -16.0f}, x, y, &depth), 1);
    // The focal length over the depth is 512 / 16 = 32, so the point lies 16 x 32 = 512 pixels
    // right of the centre and 8 x 32 = 256 above it. Screen y grows downwards, hence the minus.
    // Results outside the 64 x 48 viewport are still reported.
    EXPECT_EQ(x, 32 + 512);
    EXPECT_EQ(y, 24 - 256);
    EXPECT_FLOAT_EQ(depth, 16.0f);
    // The depth output may be left out.
    EXPECT_EQ(renderer->ProjectEyePoint({1, 0, -8.01f}, x, y, nullptr), 1);
    // 1,000,000 x 512 / 9 is nearly 57 million pixels, which is refused although the point lies in
    // front of the near plane.
    EXPECT_EQ(renderer->ProjectEyePoint({1e6f, 0, -9.0f}, x, y, nullptr), 0) << "too far off the screen";
}

TEST_F(RendererFixture, CameraRecordTranslationsUseTheRotationColumns)
{
    ASSERT_EQ(Begin(64, 48), 1);
    renderer->EndFrame();
    // The camera lies one cell short of its origin cell on both ground axes, so the two
    // translations differ and a mix-up would show.
    renderer->SetCamera(64, 128, 10, 2, 3, 450, 600);
    renderer->BuildCameraState(32, 24, false);
    const GLCameraRecord& r = renderer->GetCameraRecord();
    ASSERT_TRUE(r.valid);
    EXPECT_EQ(r.rotation, ComputeCameraAxes(450, 600));
    // The origin cell's corner seen from the camera, in renderer units: (128 - 64) x 64 = 4096,
    // (192 - 128) x 64 = 4096 and -640.
    const double v[3] = {(2.0 * 64 - 64) * 64, (3.0 * 64 - 128) * 64, -10.0 * 64};
    for (size_t i = 0; i < 3; ++i) {
        // The rotation holds the images of the three axes one after the other, so component i of
        // the eye vector gathers elements i, 3 + i and 6 + i. Reading it by rows would apply the
        // inverse rotation.
        const double want = v[0] * r.rotation[i] + v[1] * r.rotation[3 + i] + v[2] * r.rotation[6 + i];
        EXPECT_NEAR(r.originTranslation[i], want, 1e-2);
        // The absolute translation starts from the world's corner instead of the origin cell. It
        // leaves out the 2 and 3 cells of offset, but shares the height term.
        const double abs =
            -64.0 * 64 * r.rotation[i] - 128.0 * 64 * r.rotation[3 + i] + v[2] * r.rotation[6 + i];
        EXPECT_NEAR(r.absoluteTranslation[i], abs, 1e-2);
    }
    EXPECT_FLOAT_EQ(r.nearDistance, 8.0f);
}

TEST_F(RendererFixture, ProjectToScreenNeedsARecordOrTheCachedWorldTransform)
{
    int x, y;
    // Neither a camera record nor a window transform exists yet, so the call must refuse rather
    // than project with unset values.
    EXPECT_EQ(renderer->ProjectToScreen({0, 0, 0}, x, y, nullptr), 0);
    ASSERT_EQ(Begin(64, 48), 1);
    renderer->EndFrame();
    renderer->SetCamera(0, 0, -100, 0, 0, 0, 0);
    renderer->SetWindowTransform(32, 24);
    ASSERT_TRUE(renderer->HasCachedWorldTransform());
    EXPECT_EQ(renderer->ProjectToScreen({0, 0, 0}, x, y, nullptr), 1);
}

TEST_F(RendererFixture, FrustumCullsBoxesEntirelyOutsideOnePlane)
{
    // The side limits are measured at the near distance. With 1 at distance 8 the view is an
    // eighth of the depth wide on either side, for example 12.5 at depth 100.
    FrustumBounds b;
    b.left = -1;
    b.right = 1;
    b.bottom = -1;
    b.top = 1;
    b.nearDistance = 8;
    b.farDistance = 1000;
    // Identity axes make the box easy to follow: it starts at the given point, extends by the size
    // in x and y, and spans the last two arguments in z. The first box runs from z = -12 to -4,
    // across the near plane at -8.
    const std::array<double, 9> identity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // A box straddling the near plane stays.
    EXPECT_EQ(COpenGLTerrainRenderer::TileBoxOutsideFrustum(b, identity, {0, 0, -4}, 1, -8, 0), 0);
    // Beyond 1.0001 x far it goes; just inside it stays.
    EXPECT_EQ(COpenGLTerrainRenderer::TileBoxOutsideFrustum(b, identity, {0, 0, -1100}, 1, -5, 0), 1);
    // The box's nearest face is at 1000, within the tolerated 1000.1, so it stays although the
    // rest lies deeper. The box at 1100 is beyond the limit as a whole.
    EXPECT_EQ(COpenGLTerrainRenderer::TileBoxOutsideFrustum(b, identity, {0, 0, -1000}, 1, -5, 0), 0);
    // Wholly left of the view.
    EXPECT_EQ(COpenGLTerrainRenderer::TileBoxOutsideFrustum(b, identity, {-500, 0, -100}, 10, -5, 0), 1);
    float lo = 0, hi = 0;
    // The smallest value stands in the first array and the largest in the second, so both have to
    // be looked at. A count of 0 has no range and returns 0.
    const float a[] = {3, 1, 2}, c[] = {4, 9, 5};
    EXPECT_EQ(COpenGLTerrainRenderer::FloatRangeMinMax(a, c, 3, lo, hi), 1);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 9);
    EXPECT_EQ(COpenGLTerrainRenderer::FloatRangeMinMax(a, c, 0, lo, hi), 0);
}

TEST_F(RendererFixture, LakeWallTops)
{
    std::vector<uint8_t> heights(65536, 0);
    heights[3 * 256 + 2] = 10;
    // The wall rises 96 above the higher of ground and water. Byte 10 is 10 x 4 x 48 = 1920 units,
    // above the water's 12 x 48 = 576. In cell (0, 0) the ground is 0 and the water decides.
    EXPECT_FLOAT_EQ(COpenGLTerrainRenderer::LakeWallTopAtCell(heights.data(), 2, 3, 12), 40 * 48 + 96);
    EXPECT_FLOAT_EQ(COpenGLTerrainRenderer::LakeWallTopAtCell(heights.data(), 0, 0, 12), 12 * 48 + 96);
    EXPECT_FLOAT_EQ(COpenGLTerrainRenderer::LakeWallTop(100.0f, 1), 196.0f);
}

// ---------------------------------------------------------------------------
// Texture cache

TEST_F(RendererFixture, MipmapChainHalvesToOneTexel)
{
    const int tex = AddTexture(terrain, "wide", 64, 16, 5);
    const int one = AddTexture(terrain, "one", 1, 1, 5);
    ASSERT_EQ(Begin(), 1);
    const int from = int(rec.calls.size());
    renderer->GetObjectTexture(terrain.Get(tex));
    // Each side is halved on its own and stops at 1, so the height reaches 1 at level 4 while the
    // width goes on for two more levels. The mipmap filter needs the full chain, or GL treats the
    // texture as incomplete.
    EXPECT_EQ(Pick(rec, {"texparameter", "teximage"}, from),
              (Strings{"texparameter 10242 33071", "texparameter 10243 33071", "texparameter 10241 9985",
                       "texparameter 10240 9729", "teximage 0 64x16 6408 6408", "teximage 1 32x8 6408 6408",
                       "teximage 2 16x4 6408 6408", "teximage 3 8x2 6408 6408", "teximage 4 4x1 6408 6408",
                       "teximage 5 2x1 6408 6408", "teximage 6 1x1 6408 6408"}));
    rec.uploads.clear();
    renderer->GetObjectTexture(terrain.Get(one));
    // A single texel is already the end of its chain, so nothing follows level 0.
    EXPECT_EQ(rec.uploads.size(), 1u);
    renderer->EndFrame();
}

TEST_F(RendererFixture, MipLevelsAverageTwoByTwoTruncated)
{
    // 3 x 3 with palette indices: the 1 x 1 level takes texels (0,0), (1,0), (0,1), (1,1).
    const std::vector<uint8_t> pixels = {10, 11, 200, 13, 15, 200, 200, 200, 200};
    // With an odd size the last column and row have no partner. Index 200 fills them, so its
    // colour would show in the small level if they were averaged in.
    terrain.Add(pixels, 3, 3, "odd");
    ASSERT_EQ(Begin(), 1);
    renderer->GetObjectTexture(terrain.Find("odd"));
    renderer->EndFrame();
    ASSERT_EQ(rec.uploads.size(), 2u);
    const auto& top = rec.uploads[0].rgba;
    const auto& last = rec.uploads[1].rgba;
    EXPECT_EQ(rec.uploads[1].width, 1);
    for (size_t k = 0; k < 3; ++k) {
        // Rows are 3 texels of 4 bytes apart, which puts (0, 1) at byte 12 and (1, 1) at byte 16.
        // The green values 245, 244, 242 and 240 sum to 971, and 971 / 4 = 242.75 becomes 242,
        // where rounding would give 243.
        const int sum = top[0 + k] + top[4 + k] + top[12 + k] + top[16 + k];
        EXPECT_EQ(last[k], sum >> 2) << k;
    }
    EXPECT_EQ(last[3], 255);
}

TEST_F(RendererFixture, PixelsWithoutAPaletteAreGreyAndOnlyZeroIsTransparent)
{
    // Until a frame has brought a palette, an index serves as its own grey level: 200 becomes
    // (200, 200, 200).
    COpenGLTerrainRenderer r; // no frame yet: no palette
    CTextureDB list;
    const std::vector<uint8_t> pixels = {200, 0};
    list.Add(pixels, 2, 1, "grey");
    r.GetObjectTexture(list.Get(0));
    ASSERT_GE(rec.uploads.size(), 1u);
    EXPECT_EQ(std::vector<uint8_t>(rec.uploads[0].rgba.begin(), rec.uploads[0].rgba.begin() + 4),
              (std::vector<uint8_t>{200, 200, 200, 255}));
    rec.uploads.clear();
    r.GetAlphaTexture(list.Get(0));
    // In an alpha texture index 0 gets alpha 0 and any other index 255. The object texture above
    // keeps its texels opaque.
    EXPECT_EQ(rec.uploads[0].rgba, (std::vector<uint8_t>{200, 200, 200, 255, 0, 0, 0, 0}));
    // The second level averages alpha too.
    EXPECT_EQ(rec.uploads[1].rgba, (std::vector<uint8_t>{100, 100, 100, 127}));
}

TEST_F(RendererFixture, PaletteColoursAndBlackKeying)
{
    const std::vector<uint8_t> pixels = {7, 0};
    terrain.Add(pixels, 2, 1, "pal");
    ASSERT_EQ(Begin(), 1);
    renderer->GetAlphaTexture(terrain.Find("pal"));
    renderer->EndFrame();
    // With a palette the colour comes from the entry, but transparency still follows from the
    // index being 0, not from the colour.
    EXPECT_EQ(rec.uploads[0].rgba, (std::vector<uint8_t>{10, 20, 30, 255, 0, 0, 0, 0}));
}

namespace {
// Stands in for a source of true-colour art. It owns the pixel buffer, which stays valid until the
// next load, so freeing just counts how often the renderer gave a picture back.
struct ArtOwner
{
    int w = 128, h = 128;
    int freed = 0;
    std::vector<uint8_t> rgb;
};
const uint8_t* LoadArt(const TextureDBEntry&, int& w, int& h, void* owner)
{
    auto* o = static_cast<ArtOwner*>(owner);
    w = o->w;
    h = o->h;
    // Three bytes per texel, all 77, so a byte from the art is easy to tell from a palette colour.
    // The lower bound of 1 keeps the buffer size valid when a test sets a size of 0 or less.
    o->rgb.assign(size_t(std::max(w, 1)) * size_t(std::max(h, 1)) * 3, 77);
    return o->rgb.data();
}
void FreeArt(const uint8_t*, void* owner)
{
    ++static_cast<ArtOwner*>(owner)->freed;
}
} // namespace

TEST_F(RendererFixture, TrueColourArtReplacesPixelsWithinLimits)
{
    // 64 x 64 entry: left half index 0 (transparent), right half 7.
    std::vector<uint8_t> pixels(64 * 64, 7);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 32; ++x)
            pixels[size_t(y) * 64 + size_t(x)] = 0;
    // The entry stays at 64 x 64 while the art is 128 x 128. Colour then comes from the art and
    // transparency from the entry's own pixels, found by scaling the texel's position: 63 x 64 /
    // 128 gives 31.
    terrain.Add(pixels, 64, 64, "hd");
    ArtOwner owner;
    renderer->SetTextureLoader(LoadArt, FreeArt, &owner);
    ASSERT_EQ(Begin(), 1);
    renderer->GetAlphaTexture(terrain.Find("hd"));
    ASSERT_FALSE(rec.uploads.empty());
    const auto& up = rec.uploads[0];
    EXPECT_EQ(up.width, 128);
    // Texel (63, 5) samples pixel (31, 2): transparent; (64, 5) samples (32, 2): the loader's colour.
    EXPECT_EQ(up.rgba[(5 * 128 + 63) * 4 + 3], 0);
    EXPECT_EQ(up.rgba[(5 * 128 + 64) * 4 + 0], 77);
    EXPECT_EQ(up.rgba[(5 * 128 + 64) * 4 + 3], 255);
    // One load is matched by one free once the picture has been used.
    EXPECT_EQ(owner.freed, 1);

    // An oversized result is freed and ignored.
    owner.w = 4097;
    rec.uploads.clear();
    // The alpha lookup filled a different table, so this one loads again. The width of 4097 is
    // over the limit and the 64 x 64 palette pixels are used, but the refused picture must still
    // go back to its owner.
    renderer->GetObjectTexture(terrain.Find("hd"));
    EXPECT_EQ(rec.uploads[0].width, 64);
    EXPECT_EQ(owner.freed, 2);
    renderer->EndFrame();
}

TEST_F(RendererFixture, TerrainTexturesShareTheObjectTableAndAreDeletedOnce)
{
    AddTexture(terrain, "t0", 2, 2, 1);
    AddTexture(terrain, "t1", 2, 2, 1);
    AddTexture(terrain, "t2", 2, 2, 1);
    const int three = AddTexture(terrain, "t3", 2, 2, 1);
    const int other = AddTexture(terrain, "model", 2, 2, 1);
    ASSERT_EQ(Begin(), 1);
    // An index outside the list gives texture 0 and creates nothing, so the count of three below
    // is not affected.
    EXPECT_EQ(renderer->GetTerrainTexture(&terrain, 4096), 0u);
    const unsigned t = renderer->GetTerrainTexture(&terrain, three);
    EXPECT_EQ(renderer->GetObjectTexture(terrain.Get(three)), t);
    renderer->GetObjectTexture(terrain.Get(other));
    renderer->GetAlphaTexture(terrain.Get(other));
    // Five lookups make three textures: one for "t3", shared by terrain and objects, and an opaque
    // and an alpha one for "model".
    EXPECT_EQ(rec.Count("gentextures"), 3);
    rec.calls.clear();
    renderer->InvalidateTextures();
    // The shared texture must not be deleted a second time on behalf of the terrain, since GL may
    // by then have given its name to another texture.
    EXPECT_EQ(rec.Count("deletetexture " + std::to_string(t)), 1);
    EXPECT_EQ(rec.Count("deletetexture"), 3);
    EXPECT_TRUE(rec.liveTextures.empty());
    EXPECT_FALSE(renderer->IsPaletteValid());
    // GL can hand a deleted name out again. A remembered binding would then make the renderer skip
    // a bind it needs.
    EXPECT_FALSE(gl::GetBindCache().valid);
    renderer->EndFrame();
}

TEST_F(RendererFixture, InvalidateTexturesWithoutAContextMakesNoGLCall)
{
    AddTexture(terrain, "a", 2, 2, 1);
    // The entry lands in the table even without a context, so there is something to forget. The
    // table must be emptied all the same, though no GL deletion may be issued.
    renderer->GetObjectTexture(terrain.Get(0)); // before any context: built, remembered
    rec.calls.clear();
    renderer->InvalidateTextures();
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_EQ(renderer->GetObjectTextureCount(), 0);
    EXPECT_EQ(traces.back(),
              "InvalidateTextures: dropping 1 object textures (+0 alpha) and every terrain page");
}

TEST_F(RendererFixture, AFullTableEvictsTheLeastRecentlyUsedTexture)
{
    CTextureDB many;
    const std::vector<uint8_t> pixel = {1};
    // One entry more than the 4096 the table holds.
    for (int i = 0; i < 4097; ++i)
        many.Add(pixel, 1, 1, "t" + std::to_string(i));
    ASSERT_EQ(Begin(), 1);
    for (int i = 0; i < 4096; ++i)
        renderer->GetObjectTexture(many.Get(i));
    renderer->GetObjectTexture(many.Get(0)); // 0 used again: 1 is now the oldest
    const unsigned oldest = renderer->GetObjectTexture(many.Get(1));
    // Asking for texture 1 to learn its name made it recent, so the rest are used again after it,
    // and texture 0 last. Now 1 is the least recently used, whereas a table that dropped its first
    // arrival would evict 0.
    for (int i = 2; i < 4096; ++i)
        renderer->GetObjectTexture(many.Get(i));
    renderer->GetObjectTexture(many.Get(0));
    rec.calls.clear();
    renderer->GetObjectTexture(many.Get(4096));
    EXPECT_EQ(rec.Count("deletetexture " + std::to_string(oldest)), 1);
    // The new texture takes the place of the evicted one, so the table stays exactly full.
    EXPECT_EQ(renderer->GetObjectTextureCount(), 4096);
    EXPECT_EQ(rec.liveTextures.size(), 4096u);
    // Asking again finds it: nothing is created per request.
    rec.calls.clear();
    renderer->GetObjectTexture(many.Get(4096));
    EXPECT_EQ(rec.Count("gentextures"), 0);
    renderer->EndFrame();
}

// ---------------------------------------------------------------------------
// Invalidation, flushing and the mesh registry

TEST_F(RendererFixture, FlushDeletesBackdropModelSlotAndColliderListsInOrder)
{
    AddTexture(terrain, "tex", 2, 2, 1);
    auto a = MakeMesh(terrain, 1), b = MakeMesh(terrain, 1);
    ObjectPlacement at;
    renderer->SetCamera(0, 0, -100, 0, 0, 0, 0);
    ASSERT_EQ(Begin(), 1);
    renderer->DrawPlacedModel(a.get(), 255, &at, 1); // classic list 1
    renderer->EndFrame();
    // The two drawing paths keep their lists in different places, so changing the path flushes
    // what the other one had compiled.
    renderer->SetFastPaths(1); // flushes the classic list
    EXPECT_EQ(rec.Count("deletelists 1 1"), 1);
    ASSERT_EQ(Begin(), 1);
    renderer->DrawPlacedModel(b.get(), 255, &at, 1);                // fast slot
    renderer->DrawCachedColliderBox(a.get(), 255, &at, 0, 1, 2, 3); // collider map
    renderer->EndFrame();
    ASSERT_EQ(renderer->GetFastSlots().size(), 1u);
    ASSERT_EQ(renderer->GetColliderListCount(), 1);
    // The slot's list name is read before the flush, because afterwards the slot no longer tells
    // it.
    const unsigned fast = renderer->GetFastSlots()[0].list;
    rec.calls.clear();
    renderer->FlushTerrainAndModelLists();
    // The flush comes between frames and so has to make the context current first. The model
    // slot's list goes before the collider's, which has name 3 because the classic list and the
    // fast slot were compiled earlier.
    EXPECT_EQ(Pick(rec, {"deletelists", "makecurrent"}),
              (Strings{"makecurrent", "deletelists " + std::to_string(fast) + " 1", "deletelists 3 1"}));
    EXPECT_TRUE(rec.liveLists.empty());
    EXPECT_EQ(renderer->GetColliderListCount(), 0);
}

TEST_F(RendererFixture, EachKindOfChangeDropsWhatItMust)
{
    struct Case
    {
        const char* change;
        // Makes the change on a renderer that has drawn one frame with one textured mesh, so one
        // list and one texture are there to be dropped.
        std::function<void(COpenGLTerrainRenderer&, const CPolyMesh*)> apply;
        int listsDeleted;    // at the change
        int texturesDeleted; // at the change
        int uploads;         // textures made again at the next frame
    };
    // Dropping textures must drop the lists too, because a compiled list has the texture names
    // fixed inside. Changed transparency and an edited mesh delete nothing at once, yet the model
    // is compiled again at its next draw. Terrain tiles do not concern models at all.
    const Case cases[] = {
        {"textures", [](COpenGLTerrainRenderer& r, const CPolyMesh*) { r.InvalidateTextures(); }, 1, 1, 1},
        {"buffer objects", [](COpenGLTerrainRenderer& r, const CPolyMesh*) { r.SetUseVBO(1); }, 1, 0, 0},
        {"model transparency",
         [](COpenGLTerrainRenderer& r, const CPolyMesh*) { r.SetDisplayOptions(0, 1, 0); }, 0, 0, 0},
        {"mesh edited",
         [](COpenGLTerrainRenderer& r, const CPolyMesh* m) { r.RegisterModelMesh(m, nullptr, 0); }, 0, 0, 0},
        {"tiles", [](COpenGLTerrainRenderer& r, const CPolyMesh*) { r.InvalidateTerrainTiles(); }, 0, 0, 0},
    };
    AddTexture(terrain, "tex", 2, 2, 1);
    ObjectPlacement at;
    for (const Case& c : cases) {
        auto mesh = MakeMesh(terrain, 1);
        // A new renderer and a new mesh for each case, so that no cached list or texture carries
        // over from the case before.
        auto fresh = std::make_unique<COpenGLTerrainRenderer>();
        fresh->SetCamera(0, 0, -100, 0, 0, 0, 0);
        auto frame = [&] {
            ASSERT_EQ(fresh->BeginFrame(&device, 64, 48, &terrain, 7, 0, 0), 1);
            fresh->DrawPlacedModel(mesh.get(), 255, &at, 1);
            fresh->EndFrame();
        };
        frame();
        rec.calls.clear();
        c.apply(*fresh, mesh.get());
        EXPECT_EQ(rec.Count("deletelists"), c.listsDeleted) << c.change;
        EXPECT_EQ(rec.Count("deletetexture"), c.texturesDeleted) << c.change;
        rec.calls.clear();
        frame();
        // After a tile change the old list is still good and is simply called. The other four
        // changes must each cause one new compile.
        const bool unchanged = std::string(c.change) == "tiles";
        EXPECT_EQ(rec.Count("newlist"), unchanged ? 0 : 1) << c.change;
        EXPECT_EQ(rec.Count("gentextures"), c.uploads) << c.change;
        EXPECT_EQ(rec.Count("calllist"), 1) << c.change;
        fresh->Release();
    }
}

TEST_F(RendererFixture, RegistryOverridesOnlyAMeshOfTheRegisteredSize)
{
    auto mesh = MakeMesh(terrain, 1, nullptr);
    const int32_t positions[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    renderer->RegisterModelMesh(mesh.get(), positions, 3);
    // GetMeshVertexPosition is static and is given just a vertex, so the override set here decides
    // which positions it reads. Vertex 1 takes numbers 3 to 5 of the array: 4, 5, 6.
    renderer->SetFastModelVertexOverride(mesh.get());
    int32_t p[3];
    COpenGLTerrainRenderer::GetMeshVertexPosition(mesh->GetVertex(1), p);
    EXPECT_EQ((std::array<int32_t, 3>{p[0], p[1], p[2]}), (std::array<int32_t, 3>{4, 5, 6}));
    // The mesh grew: its own positions are drawn.
    mesh->AddVertexXYZ(9, 9, 9, 0);
    // The mesh now has four vertices against three registered ones, and using the array could read
    // past its end. The override has to be set again for the new size to be compared.
    renderer->SetFastModelVertexOverride(mesh.get());
    COpenGLTerrainRenderer::GetMeshVertexPosition(mesh->GetVertex(1), p);
    // Vertex 1 was added at x = 1, and a world unit is stored as 64.
    EXPECT_EQ(p[0], 64);
    // Registering with no positions purges and unregisters.
    renderer->RegisterModelMesh(mesh.get(), nullptr, 0);
    EXPECT_FALSE(renderer->IsModelMeshRegistered(mesh.get()));
}

TEST_F(RendererFixture, DeletingAMeshPurgesItOrJustDestroysIt)
{
    auto mesh = MakeMesh(terrain, 1, nullptr);
    const int32_t positions[9] = {};
    renderer->RegisterModelMesh(mesh.get(), positions, 3);
    // Takes the owning pointer by reference: the mesh is purged from the current renderer while
    // its address is still valid, then destroyed, and the pointer is left null.
    DeleteModelMesh(mesh);
    EXPECT_EQ(mesh, nullptr);
    renderer.reset();
    EXPECT_EQ(COpenGLTerrainRenderer::Current(), nullptr);
    auto lone = MakeMesh(terrain, 1, nullptr);
    DeleteModelMesh(lone); // no renderer: only destroyed
    EXPECT_EQ(lone, nullptr);
    // The fixture's destructor calls Release through this pointer, so a renderer must be there
    // again.
    renderer = std::make_unique<COpenGLTerrainRenderer>();
}

TEST_F(RendererFixture, ArenaBackdropListIsCompiledOnce)
{
    AddTexture(terrain, "tex", 2, 2, 1);
    auto mesh = MakeMesh(terrain, 2);
    EXPECT_EQ(renderer->CompileArenaBackdropList(mesh.get(), 255), 0) << "no context";
    ASSERT_EQ(Begin(), 1);
    EXPECT_EQ(renderer->CompileArenaBackdropList(mesh.get(), 255), 1);
    // The second request finds the list of the first and reports success without compiling.
    EXPECT_EQ(renderer->CompileArenaBackdropList(mesh.get(), 255), 1);
    EXPECT_EQ(rec.Count("newlist"), 1);
    renderer->EndFrame();
}

// ---------------------------------------------------------------------------
// Models and model caches

TEST_F(RendererFixture, AModelIsCompiledOnceAndCalledThereafter)
{
    AddTexture(terrain, "tex", 2, 2, 1);
    auto mesh = MakeMesh(terrain, 3);
    ObjectPlacement at;
    at.heightScale = 768;
    renderer->SetCamera(0, 0, -100, 0, 0, 0, 0);
    for (int fast = 0; fast < 2; ++fast) {
        // Going from the classic path to the fast one drops the classic list, so the second round
        // must compile the mesh once more.
        renderer->SetFastPaths(fast);
        rec.calls.clear();
        for (int frame = 0; frame < 2; ++frame) {
            ASSERT_EQ(Begin(), 1);
            renderer->DrawPlacedModel(mesh.get(), 255, &at, 1);
            renderer->DrawPlacedModel(mesh.get(), 255, &at, 1);
            renderer->EndFrame();
        }
        EXPECT_EQ(rec.Count("newlist"), 1) << fast;
        // Two draws in each of two frames give four list calls. The vertices appear nine times in
        // all, since they are sent just while the list is compiled.
        EXPECT_EQ(rec.Count("calllist"), 4) << fast;
        // One run of three textured triangles inside the list.
        EXPECT_EQ(rec.Count("begin 4"), 1) << fast;
        EXPECT_EQ(rec.Count("vertex"), 9) << fast;
    }
}

TEST_F(RendererFixture, ARegisteredMeshIsRecompiled)
{
    AddTexture(terrain, "tex", 2, 2, 1);
    auto mesh = MakeMesh(terrain, 1);
    ObjectPlacement at;
    renderer->SetCamera(0, 0, -100, 0, 0, 0, 0);
    for (int fast = 0; fast < 2; ++fast) {
        renderer->SetFastPaths(fast);
        rec.calls.clear();
        ASSERT_EQ(Begin(), 1);
        renderer->DrawPlacedModel(mesh.get(), 255, &at, 1);
        // The mesh's own corners are at 0 and 64, so a vertex at 640 can come from this array
        // alone and proves that the second list used the new positions.
        const int32_t moved[9] = {0, 0, 0, 640, 0, 0, 0, 640, 0};
        renderer->RegisterModelMesh(mesh.get(), moved, 3); // edited in place
        renderer->DrawPlacedModel(mesh.get(), 255, &at, 1);
        renderer->EndFrame();
        EXPECT_EQ(rec.Count("newlist"), 2) << fast;
        EXPECT_EQ(rec.Count("vertex 640 0 0"), 1) << fast;
        // Without this the second round's first draw would already use the moved positions, and
        // "vertex 640 0 0" would be counted twice.
        renderer->RegisterModelMesh(mesh.get(), nullptr, 0);
    }
}

TEST_F(RendererFixture, TheSixtyFifthMeshEvictsTheLeastRecentlyUsed)
{
    AddTexture(terrain, "tex", 2, 2, 1);
    std::vector<std::unique_ptr<CPolyMesh>> meshes;
    for (int i = 0; i < 65; ++i)
        meshes.push_back(MakeMesh(terrain, 1));
    ASSERT_EQ(Begin(), 1);
    int slot = 0;
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(renderer->GetModelList(meshes[size_t(i)].get(), 255, slot), 1);
    // Looking a mesh up counts as use. Mesh 0 came first, and without this call it would be the
    // one to go.
    renderer->GetModelList(meshes[0].get(), 255, slot); // mesh 0 is recent again
    ASSERT_EQ(renderer->GetModelList(meshes[64].get(), 255, slot), 1);
    EXPECT_EQ(slot, 1) << "mesh 1 was the least recently looked up";
    rec.calls.clear();
    // Mesh 0 survived the eviction, so its list is found and nothing is compiled.
    renderer->GetModelList(meshes[0].get(), 255, slot);
    EXPECT_EQ(rec.Count("newlist"), 0);
    renderer->EndFrame();
}

TEST_F(RendererFixture, UntexturedFacesTakeTheirPaletteColourOrTheFallback)
{
    auto mesh = MakeMesh(terrain, 2, nullptr);
    // The fourth number is the palette index. Index 0 means no colour of its own and takes the
    // fallback passed to DrawMeshFaces, here 200; index 7 gives 10, 20, 30.
    mesh->SetTriangleColour(0, {0, 0, 0, 0});
    mesh->SetTriangleColour(1, {0, 0, 0, 7});
    ASSERT_EQ(Begin(), 1);
    const int from = int(rec.calls.size());
    renderer->DrawMeshFaces(mesh.get(), 200);
    renderer->EndFrame();
    // Taken from the renderer's packed palette, with red in the upper bits, so the expected text
    // follows the palette instead of fixed numbers.
    const uint32_t fb = renderer->GetPalette()[200];
    const std::string fallback = "color3ub " + std::to_string(fb >> 16) + " " +
                                 std::to_string((fb >> 8) & 255) + " " + std::to_string(fb & 255);
    // Faces of different colours are drawn in separate runs. Texturing is switched off for each
    // run and on again after it, so that what is drawn next finds it enabled.
    EXPECT_EQ(Pick(rec, {"disable 3553", "enable 3553", "color3ub", "begin", "end", "texcoord"}, from),
              (Strings{"disable 3553", fallback, "begin 4", "texcoord -65536 -65536",
                       "texcoord -65536 -65536", "texcoord -65536 -65536", "end", "enable 3553",
                       "disable 3553", "color3ub 10 20 30", "begin 4", "texcoord -65536 -65536",
                       "texcoord -65536 -65536", "texcoord -65536 -65536", "end", "enable 3553"}));
}

TEST_F(RendererFixture, TransparentFacesComeLastAlphaTestedWhenTransparencyIsOn)
{
    AddTexture(terrain, "tex", 2, 2, 1);
    auto mesh = MakeMesh(terrain, 2);
    // Triangle 0, at z = 0, is the transparent one. Since it comes first in the mesh, seeing it
    // drawn last proves that the passes reorder the faces.
    mesh->SetTriangleFlags(0, kTriDrawn | kTriTransparent);
    ASSERT_EQ(Begin(), 1);
    // Both textures are created before the recording position is taken, so the binds of their
    // uploads do not show up among those of the drawing.
    const unsigned opaque = renderer->GetObjectTexture(terrain.Find("tex"));
    const unsigned alpha = renderer->GetAlphaTexture(terrain.Find("tex"));
    int from = int(rec.calls.size());
    renderer->DrawMeshFaces(mesh.get(), 255);
    EXPECT_EQ(Pick(rec, {"bind", "alphafunc", "enable 3008"}, from),
              Strings{"bind 3553 " + std::to_string(opaque)})
        << "transparency off: drawn opaque in the first pass";
    renderer->SetDisplayOptions(0, 1, 0);
    from = int(rec.calls.size());
    renderer->DrawMeshFaces(mesh.get(), 255);
    // Triangle 1 goes first with the opaque texture. Triangle 0 follows with the alpha one under a
    // test that passes alpha above 0, and the test is switched off at the end so that it does not
    // affect later drawing.
    EXPECT_EQ(
        Pick(rec, {"bind", "alphafunc", "enable 3008", "disable 3008", "vertex 0 0 0", "vertex 0 0 64"},
             from),
        (Strings{"bind 3553 " + std::to_string(opaque), "vertex 0 0 64", "enable 3008", "alphafunc 516 0",
                 "bind 3553 " + std::to_string(alpha), "vertex 0 0 0", "disable 3008"}));
    renderer->EndFrame();
}

TEST_F(RendererFixture, CollidersShareListsUntilThePaletteChanges)
{
    auto box = MakeMesh(terrain, 1, nullptr);
    ObjectPlacement at;
    renderer->SetCamera(0, 0, -100, 0, 0, 0, 0);
    renderer->SetFastPaths(1);
    ASSERT_EQ(Begin(), 1);
    renderer->DrawCachedColliderBox(box.get(), 255, &at, 0, 10, 20, 30);
    renderer->DrawCachedColliderBox(box.get(), 255, &at, 0, 10, 20, 30);
    // The size and colour are as before but the flag differs, which takes a list of its own. Three
    // draws therefore leave two lists.
    renderer->DrawCachedColliderBox(box.get(), 255, &at, 1, 10, 20, 30);
    renderer->EndFrame();
    EXPECT_EQ(rec.Count("newlist"), 2);
    EXPECT_EQ(renderer->GetColliderListCount(), 2);
    // Same palette next frame: kept.
    ASSERT_EQ(Begin(), 1);
    renderer->DrawCachedColliderBox(box.get(), 255, &at, 0, 10, 20, 30);
    renderer->EndFrame();
    EXPECT_EQ(rec.Count("newlist"), 2);
    // One entry changed: emptied on the next frame.
    auto entries = terrain.GetPalette();
    // The box does not use entry 3, yet the lists must go: colours are fixed when a list is
    // compiled, and the palette is compared as a whole.
    entries[3] = {1, 2, 3, 0};
    terrain.SetPaletteFromEntries(entries);
    ASSERT_EQ(Begin(), 1);
    renderer->DrawCachedColliderBox(box.get(), 255, &at, 0, 10, 20, 30);
    renderer->EndFrame();
    EXPECT_EQ(rec.Count("newlist"), 3);
    // Both old lists were dropped, and just the one asked for since has been compiled again.
    EXPECT_EQ(renderer->GetColliderListCount(), 1);
}

TEST_F(RendererFixture, WithoutListsMeshesAreDrawnImmediatelyAndCulled)
{
    AddTexture(terrain, "tex", 2, 2, 1);
    auto mesh = MakeMesh(terrain, 1);
    ObjectPlacement at;
    renderer->SetCamera(0, 0, -100, 0, 0, 0, 0);
    // The recorder now refuses to provide lists, so the renderer has to send the faces directly.
    rec.failLists = true;
    ASSERT_EQ(Begin(), 1);
    renderer->DrawPlacedModel(mesh.get(), 255, &at, 1);
    EXPECT_EQ(rec.Count("calllist"), 0);
    EXPECT_EQ(rec.Count("vertex"), 3) << "drawn in the same frame without a list";
    renderer->EndFrame();
    // A face with every corner behind the camera is skipped in immediate drawing.
    ASSERT_EQ(Begin(), 1);
    // With the model transform cleared, no placement moves the triangle in front of the eye, so
    // TransformMeshTriangle returns 0 and the caller skips the face.
    renderer->ClearModelTransform();
    Vec3f points[3];
    EXPECT_EQ(renderer->TransformMeshTriangle(mesh->GetTriangle(0), points), 0);
    renderer->EndFrame();
}

TEST_F(RendererFixture, ArenaBackdropNeedsAPlacement)
{
    AddTexture(terrain, "tex", 2, 2, 1);
    auto mesh = MakeMesh(terrain, 1);
    renderer->SetCamera(0, 0, -100, 0, 0, 0, 0);
    ASSERT_EQ(Begin(), 1);
    const int from = int(rec.calls.size());
    renderer->DrawArenaBackdrop(mesh.get(), 255, nullptr);
    // Without a placement not even the list is compiled. The default placement below is enough for
    // it to be drawn.
    EXPECT_EQ(Pick(rec, {"vertex", "calllist", "newlist"}, from), Strings{});
    ObjectPlacement at;
    renderer->DrawArenaBackdrop(mesh.get(), 255, &at);
    EXPECT_EQ(rec.Count("calllist"), 1);
    renderer->EndFrame();
}

TEST_F(RendererFixture, BackdropTurnsWithTheViewWithoutDepth)
{
    // Fixes the focal length at 512, which gives the same frustum numbers as 32 / 512 x 8 and 24 /
    // 512 x 8.
    renderer->SetFieldOfView(0);
    AddTexture(terrain, "tex", 2, 2, 1);
    auto mesh = MakeMesh(terrain, 1);
    renderer->SetCamera(0, 0, -100, 0, 0, 450, 0);
    ASSERT_EQ(Begin(), 1);
    const int from = int(rec.calls.size());
    renderer->DrawBackdrop(mesh.get(), 32, 24, 255);
    renderer->EndFrame();
    const Strings order =
        Pick(rec, {"depthmask", "disable 2929", "enable 2929", "frustum", "calllist"}, from);
    // Depth writing and testing are off while the backdrop is drawn, so whatever follows covers it
    // however near its faces are. Both must be on again afterwards, or the terrain would be drawn
    // without depth.
    EXPECT_EQ(order, (Strings{"depthmask 0", "disable 2929", "frustum -0.5 0.5 -0.375 0.375 8 1.04858e+06",
                              "calllist 1", "enable 2929", "depthmask 1"}));
}

TEST_F(RendererFixture, ModelPreviewDrawsOffscreenAndReadsBack)
{
    AddTexture(terrain, "tex", 2, 2, 1);
    auto mesh = MakeMesh(terrain, 1);
    QImage image;
    // A width of 7 is too small and is refused before the context is made current, so the view's
    // state cannot be disturbed.
    EXPECT_EQ(renderer->DrawModelPreview(&device, 7, 64, &terrain, mesh.get(), 0, 0, 1, 0, 255, &image), 0);
    EXPECT_TRUE(rec.calls.empty()) << "too small: the context is not touched";

    ASSERT_EQ(renderer->DrawModelPreview(&device, 64, 32, &terrain, mesh.get(), 30, 45, 100, 0, 255, &image),
              1);
    EXPECT_FALSE(image.isNull());
    const int off = rec.Find("offscreen 64x32");
    ASSERT_GE(off, 0);
    // The order matters: the context must be current before the framebuffer is bound, and the
    // picture must be read back after drawing and before the context is let go.
    EXPECT_LT(rec.Find("makecurrent"), off);
    EXPECT_LT(off, rec.Find("clear 16640")) << "the framebuffer is bound before it is cleared";
    EXPECT_LT(rec.Find("vertex"), rec.Find("readback"));
    EXPECT_LT(rec.Find("readback"), rec.Find("donecurrent"));
    // Zoom 100 behaves as 20: the eye stands 20 x 1.15 / sin 20 degrees radii away.
    const double radius = std::sqrt(64.0 * 64.0 + 0.0);
    // The farthest corner is 64 from the model's origin, so the distance is 64 / 0.342 x 1.15 x
    // 20, about 4304. Without the limit on the zoom it would be five times that.
    const double distance = radius / std::sin(20.0 * 3.14159265358979 / 180.0) * 1.15 * 20;
    ASSERT_EQ(rec.lastMatrix.size(), 16u);
    // Element 14 of a matrix stored by columns is the z translation. It is negative because the
    // eye looks along -z.
    EXPECT_NEAR(rec.lastMatrix[14], -distance, 1e-2);
    EXPECT_EQ(renderer->GetViewportWidth(), 0) << "the view's frame size is put back";

    // A framebuffer without depth bits could not sort the model's faces, so the preview is refused
    // with error 40.
    rec.depthBits = 0;
    EXPECT_EQ(renderer->DrawModelPreview(&device, 64, 32, &terrain, mesh.get(), 0, 0, 1, 0, 255, &image), 0);
    EXPECT_EQ(renderer->GetErrorCode(), 40);
}

TEST_F(RendererFixture, StatisticsChargeModelsBoxesAndBuildings)
{
    AddTexture(terrain, "tex", 2, 2, 1);
    auto mesh = MakeMesh(terrain, 1);
    ObjectPlacement at;
    renderer->SetCamera(0, 0, -100, 0, 0, 0, 0);
    // Switches the counting on; BeginFrameStats below then starts the frame's figures.
    renderer->SetPerfReadout(1);
    ASSERT_EQ(Begin(), 1);
    gl::BeginFrameStats();
    // The mesh has one triangle, so a category's triangle count equals the number of draws charged
    // to it. The last argument separates a model (1) from a collider box (0).
    renderer->DrawPlacedModel(mesh.get(), 255, &at, 1);
    renderer->DrawPlacedModel(mesh.get(), 255, &at, 0);
    renderer->DrawGroundBox(mesh.get(), 255);
    renderer->EndFrame();
    const gl::RenderFrameStats& s = gl::GetFrameStats();
    EXPECT_EQ(s.modelsDrawn, 1);
    EXPECT_EQ(s.colliderBoxes, 1);
    EXPECT_EQ(s.groundBoxesDrawn, 1);
    EXPECT_EQ(s.triangles[gl::kStatBoxes], 1);
    EXPECT_EQ(s.triangles[gl::kStatBuildings], 1);
    EXPECT_EQ(gl::GetStatCategory(), gl::kStatOther) << "the nested category is put back";
    renderer->SetPerfReadout(0);
}

} // namespace
