// The world-wrap border bracket against the recording GL table: its clip band,
// the lighting tint, texture combining when the driver has it, and what the
// bracket puts back.

#include "gl/OpenGLTerrainRenderer.h"

#include "FakeGlDevice.h"
#include "RecordingGL.h"
#include "gl/GLTrace.h"
#include "render/TextureDB.h"

#include <gtest/gtest.h>

namespace {

// Holds an open 64 x 48 frame for the whole test: the constructor begins it, the destructor ends
// it and then releases the renderer. `rec` stands before `device`, which keeps a reference to it,
// and `renderer` stands after both, so it is destroyed first.
struct WrapFixture : ::testing::Test
{
    RecordingGL rec;
    FakeGlDevice device{rec};
    CTextureDB textures;
    COpenGLTerrainRenderer renderer;
    std::vector<std::string> traces;

    WrapFixture()
    {
        // The border state belongs to the class and outlives a renderer, so it is reset at both
        // ends of a test. Otherwise a message already given in one test could be missing in the
        // next.
        COpenGLTerrainRenderer::ResetWrapBorderState();
        gl::SetTraceSink([this](const std::string& line) { traces.push_back(line); });
        std::array<CTextureDB::PaletteEntry, 256> entries{};
        textures.SetPaletteFromEntries(entries);
        EXPECT_EQ(renderer.BeginFrame(&device, 64, 48, &textures, 0, 0, 0), 1);
    }
    ~WrapFixture() override
    {
        // The sink's lambda captures `this`. It has to go before the fixture does, or a later
        // trace line would be pushed into a dead vector.
        gl::SetTraceSink(nullptr);
        COpenGLTerrainRenderer::ResetWrapBorderState();
        renderer.EndFrame();
        renderer.Release();
    }
    // SetWindowTransform fills the cached world transform without which BeginWrapBorder returns 0.
    // The recording is cleared last, so a test sees just the calls of the bracket itself.
    void Camera()
    {
        renderer.SetCamera(5 * 64, 7 * 64, 2000, 5, 7, 0, 1500);
        renderer.SetWindowTransform(32, 24);
        rec.calls.clear();
    }
    static std::string Env(unsigned pname, unsigned value)
    {
        return "texenv " + std::to_string(pname) + " " + std::to_string(value);
    }
};

TEST_F(WrapFixture, WithoutTheWorldTransformNothingChanges)
{
    rec.calls.clear();
    EXPECT_EQ(renderer.BeginWrapBorder(1.0f), 0);
    EXPECT_TRUE(rec.calls.empty());
}

TEST_F(WrapFixture, TheBandIsThreeCellsAroundTheWorldAndTheGroundIsTinted)
{
    Camera();
    // These values differ from what the bracket sets, so the last two calls of EndWrapBorder show
    // that it read the old environment and put it back.
    rec.texEnvMode = gl::kReplace;
    rec.texEnvColour = {0.1f, 0.2f, 0.3f, 0.4f};
    ASSERT_EQ(renderer.BeginWrapBorder(1.0f), 1);
    // The modelview holds the world corner: cell (0, 0) seen from origin cell (5, 7).
    const GLTransform& w = renderer.GetCachedWorldTransform();
    ASSERT_EQ(rec.lastMatrix.size(), 16u);
    // A cell is 4096 units wide, so the corner of cell (0, 0) lies 5 cells back along the first
    // axis and 7 along the second. GL matrices are stored by columns, which puts the translation
    // in elements 12 to 14.
    for (size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(rec.lastMatrix[12 + k], w.t[k] - 5 * 4096.0f * w.axes[k] - 7 * 4096.0f * w.axes[3 + k], 0.5f);
    // A clip plane keeps points with ax + by + cz + d >= 0. Three cells are 12288 units, so x >=
    // -12288, and x <= 259 x 4096 = 1060864, which prints as 1.06086e+06. Both tints blend alike:
    // the combiner mixes in 0.35 of the constant colour, while lighting scales by 0.65 and adds
    // 0.7 x 0.35 = 0.245, 0.28 and 0.3325.
    const std::vector<std::string> expected = {
        "clipplane 12288 1 0 0 12288",
        "enable 12288",
        "clipplane 12289 -1 0 0 1.06086e+06",
        "enable 12289",
        "clipplane 12290 0 1 0 12288",
        "enable 12290",
        "clipplane 12291 0 -1 0 1.06086e+06",
        "enable 12291",
        "pushattrib 64",
        "lightmodel 2899 0.65 0.65 0.65 1",
        "material 5632 0.245 0.28 0.3325 1",
        "colormaterial 1032 4608",
        "enable 2903",
        "enable 2896",
        "texenvfv 8705 0.7 0.8 0.95 0.35",
        Env(gl::kTextureEnvMode, gl::kCombine),
        Env(gl::kCombineRgb, gl::kInterpolate),
        Env(gl::kSource0Rgb, gl::kConstant),
        Env(gl::kOperand0Rgb, gl::kSrcColor),
        Env(gl::kSource1Rgb, gl::kTexture),
        Env(gl::kOperand1Rgb, gl::kSrcColor),
        Env(gl::kSource2Rgb, gl::kConstant),
        Env(gl::kOperand2Rgb, gl::kSrcAlpha),
        Env(gl::kCombineAlpha, gl::kReplace),
        Env(gl::kSource0Alpha, gl::kTexture),
        Env(gl::kOperand0Alpha, gl::kSrcAlpha),
    };
    // Matrix calls are left out because the loaded matrix was checked above by value. What remains
    // must match in full and in order.
    std::vector<std::string> calls;
    for (const auto& c : rec.calls)
        if (c != "matrixmode 5888" && c != "loadmatrix")
            calls.push_back(c);
    EXPECT_EQ(calls, expected);
    EXPECT_TRUE(traces.empty());

    rec.calls.clear();
    renderer.EndWrapBorder();
    // The attribute pop brings back the pushed lighting state, which covers neither clip planes
    // nor the texture environment. Those are therefore undone one by one.
    const std::vector<std::string> after = {
        "disable 12288", "disable 12289", "disable 12290", "disable 12291", "popattrib",
        Env(gl::kTextureEnvMode, gl::kReplace), "texenvfv 8705 0.1 0.2 0.3 0.4",
    };
    EXPECT_EQ(rec.calls, after);
}

TEST_F(WrapFixture, TranslucentPassesSetTheDiffuseAlpha)
{
    Camera();
    ASSERT_EQ(renderer.BeginWrapBorder(0.5f), 1);
    EXPECT_GE(rec.Find("material 4609 0.8 0.8 0.8 0.5"), 0);
    renderer.EndWrapBorder();
    rec.calls.clear();
    ASSERT_EQ(renderer.BeginWrapBorder(1.0f), 1);
    // An opaque pass must not touch the diffuse material.
    EXPECT_EQ(rec.Find("material 4609"), -1);
    renderer.EndWrapBorder();
}

TEST_F(WrapFixture, AnOldDriverDrawsTheBorderUntintedAndSaysSoOnce)
{
    rec.version = "1.2 Old";
    rec.extensions = "GL_ARB_multitexture";
    Camera();
    // Two brackets on the same driver: both must succeed without the combiner, yet the trace may
    // hold one line afterwards.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(renderer.BeginWrapBorder(1.0f), 1);
        EXPECT_EQ(rec.Find(Env(gl::kTextureEnvMode, gl::kCombine)), -1);
        EXPECT_GE(rec.Find("enable 2896"), 0) << "the lighting tint stays";
        renderer.EndWrapBorder();
    }
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(traces[0], "Ormel: GL_COMBINE unavailable - the world-wrap border is drawn untinted\n");

    // Version 1.2 with the extension, or 1.3 without it, combine.
    for (const auto& [version, extensions] :
         std::vector<std::pair<std::string, std::string>>{{"1.2", "GL_ARB_texture_env_combine"}, {"1.3", ""}}) {
        // Clears what was remembered about the previous driver, so that each version and extension
        // pair is judged afresh.
        COpenGLTerrainRenderer::ResetWrapBorderState();
        rec.version = version;
        rec.extensions = extensions;
        rec.calls.clear();
        ASSERT_EQ(renderer.BeginWrapBorder(1.0f), 1);
        EXPECT_GE(rec.Find(Env(gl::kTextureEnvMode, gl::kCombine)), 0) << version;
        renderer.EndWrapBorder();
    }
}

} // namespace
