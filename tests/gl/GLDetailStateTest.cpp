// The detail-map look against the recording GL table: building the programs
// once per context, the traces of each failure, the uniforms and texture units
// the hooks set, the mask, detail and light textures and when they are made
// again, and the terrain, box and water drawing that use the hooks.

#include "gl/GLDetailState.h"

#include "DetailVertexStage.h"
#include "FakeGlDevice.h"
#include "RecordingGL.h"
#include "art/PngWriter.h"
#include "gl/GLTrace.h"
#include "gl/OpenGLTerrainRenderer.h"
#include "render/PolyMesh.h"
#include "render/TextureDB.h"
#include "track/TrackPOD.h"

#include <gtest/gtest.h>

namespace {

// Packs 8-bit grey pixels as a PNG blob. The row stride equals the width, so the pixels must be
// width * height bytes without padding.
platform::Blob GreyPng(const std::vector<uint8_t>& grey, int width, int height)
{
    uint32_t error = 0;
    auto bytes = EncodePng({grey, width, height, std::size_t(width), PngColour::Grey, 8}, error);
    EXPECT_TRUE(bytes.has_value());
    return platform::MakeBlob(std::move(*bytes));
}

// Packs a single-valued picture as a PNG blob; the fill goes into alpha as well as into the three
// colours.
platform::Blob RgbaPng(int width, int height, uint8_t fill)
{
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4, fill);
    uint32_t error = 0;
    auto bytes = EncodePng({rgba, width, height, std::size_t(width) * 4, PngColour::Rgba, 8}, error);
    EXPECT_TRUE(bytes.has_value());
    return platform::MakeBlob(std::move(*bytes));
}

// Collects the trace lines that start with "GLDetail" for as long as it lives. The sink captures
// this object's address, so the destructor has to remove it before the lines go away.
struct TraceLog
{
    std::vector<std::string> lines;
    TraceLog()
    {
        gl::SetTraceSink([this](const std::string& line) {
            if (line.rfind("GLDetail", 0) == 0)
                lines.push_back(line);
        });
    }
    ~TraceLog() { gl::SetTraceSink(nullptr); }
};

const AxisSet kIdentity{1, 0, 0, 0, 1, 0, 0, 0, 1};

// A GL 2.1 recording with shader support, a current context 1 and a track with both strength
// masks. Nothing is built here: the first Init or Begin call does that. The state is declared last
// and therefore destroyed first, while the recorder and the trace log still exist.
struct DetailFixture : ::testing::Test
{
    RecordingGL rec;
    TraceLog traces;
    CTrackPOD track;
    std::unique_ptr<GLDetailState> state = GLDetailState::Create();

    DetailFixture()
    {
        rec.WithShaders();
        rec.version = "2.1 Mesa 22.3.6";
        state->SetCurrentContext(1);
        track.terrainMask.blob = GreyPng(std::vector<uint8_t>(64 * 64, 128), 64, 64);
        track.waterMask.blob = GreyPng(std::vector<uint8_t>(32 * 32, 255), 32, 32);
    }
    // The value logged for a uniform after the given call index, or "".
    std::string Uniform(const std::string& name, int from = 0) const
    {
        // Later matches overwrite earlier ones, so the result is the value in force at the end of
        // the recording. The prefix "uniform " and the space after the name make up the 9
        // characters skipped.
        std::string last;
        for (size_t i = size_t(from); i < rec.calls.size(); ++i)
            if (rec.calls[i].rfind("uniform " + name + " ", 0) == 0)
                last = rec.calls[i].substr(9 + name.size());
        return last;
    }
};

TEST_F(DetailFixture, BuildsBothProgramsOncePerContext)
{
    EXPECT_TRUE(state->Init());
    EXPECT_TRUE(state->IsBuilt());
    // One vertex shader is shared by the two programs, hence three shader sources but two links.
    EXPECT_EQ(rec.Count("createshader 35633"), 1); // vertex
    EXPECT_EQ(rec.Count("createshader 35632"), 2); // terrain and water fragments
    EXPECT_EQ(rec.Count("link "), 2);
    ASSERT_EQ(rec.shaderSources.size(), 3u);
    for (const std::string& source : rec.shaderSources) {
        EXPECT_EQ(source.rfind("#version 110\n", 0), 0u);
        EXPECT_NE(source.find("const float WATER_SCALE_B = 0.26953125;"), std::string::npos);
    }
    // The sampler units, set once per program.
    const int first = rec.Find("useprogram " + std::to_string(state->TerrainProgram()));
    // Find gives a negative index when nothing matches, so this proves that the terrain program
    // was in use while its samplers were set.
    ASSERT_GE(first, 0);
    EXPECT_EQ(Uniform("uTex"), "0");
    EXPECT_EQ(Uniform("uDet"), "1");
    EXPECT_EQ(Uniform("uMask"), "2");
    EXPECT_EQ(Uniform("uLight"), "3");
    // The water program has its own sampler names but reuses units 1 and 2, which works because
    // the two programs are not bound together.
    EXPECT_EQ(Uniform("uWDet"), "1");
    EXPECT_EQ(Uniform("uWMask"), "2");
    // Building must leave no program bound, or the fixed-function drawing that follows would run
    // under it.
    EXPECT_EQ(rec.calls.back(), "useprogram 0");
    EXPECT_EQ(traces.lines, std::vector<std::string>{
                                "GLDetail: detail-map shaders built (OpenGL 2.1 Mesa 22.3.6, anisotropy none)"});
    EXPECT_FALSE(state->Anisotropy());

    // The number of recorded calls is the measure here: a second Init must not touch GL in the
    // same context.
    const size_t calls = rec.calls.size();
    EXPECT_TRUE(state->Init());
    EXPECT_EQ(rec.calls.size(), calls) << "built once per context";

    // Another context: built again, with the card's anisotropy capped at 8.
    rec.extensions = "GL_EXT_texture_filter_anisotropic";
    state->SetCurrentContext(2);
    EXPECT_TRUE(state->Init());
    // The recorder is the same one, so its counts add up over both contexts: one vertex shader
    // from context 1 and one from context 2.
    EXPECT_EQ(rec.Count("createshader 35633"), 2);
    EXPECT_TRUE(state->Anisotropy());
    EXPECT_FLOAT_EQ(state->AnisotropyLevel(), 8.0f);
    EXPECT_EQ(traces.lines.back(), "GLDetail: detail-map shaders built (OpenGL 2.1 Mesa 22.3.6, anisotropy 8x)");

    // No current context: nothing.
    state->SetCurrentContext(0);
    EXPECT_FALSE(state->Init());
}

// Walks through the ways a build can fail. Each must give one trace, no retry in the same context,
// no GL objects left behind and hooks that refuse to draw.
TEST_F(DetailFixture, EachFailureTracesOnceAndLeavesTheLookOff)
{
    struct Case
    {
        const char* version;
        // Whether the GL 2.0 entry points exist; without them the version text alone must not be
        // enough to start building.
        bool entries;
        const char* failKind;
        bool failLink;
        std::string trace;
    };
    const Case cases[] = {
        {"1.5 Mesa", true, "", false,
         "GLDetail: OpenGL 1.5 Mesa has no GLSL (2.0 needed) - the detail-map look is off"},
        {"", true, "", false, "GLDetail: OpenGL (none) has no GLSL (2.0 needed) - the detail-map look is off"},
        {"2.1", false, "", false, "GLDetail: OpenGL 2.1 lacks a GL 2.0 entry point - the detail-map look is off"},
        {"2.1", true, "vertex", false,
         "GLDetail: the vertex shader did not compile - the detail-map look is off: 0:1(1): error: broken"},
        {"2.1", true, "fragment", false,
         "GLDetail: the terrain shader did not compile - the detail-map look is off: 0:1(1): error: broken"},
        {"2.1", true, "", true, "GLDetail: the terrain program did not link - the detail-map look is off: link error"},
    };
    for (const Case& c : cases) {
        // A recorder per case keeps the object counts and the failure switches of one case out of
        // the next.
        RecordingGL local;
        if (c.entries)
            local.WithShaders();
        local.version = c.version;
        if (*c.failKind)
            local.failCompile.insert(c.failKind);
        local.failLink = c.failLink;
        // Cleared per case so that the later comparison can demand exactly one line, although Init
        // is called twice.
        traces.lines.clear();
        std::unique_ptr<GLDetailState> s = GLDetailState::Create();
        s->SetCurrentContext(7);
        EXPECT_FALSE(s->Init()) << c.trace;
        EXPECT_FALSE(s->Init()) << "no retry in the same context";
        EXPECT_EQ(traces.lines, std::vector<std::string>{c.trace});
        // Tried without built is the remembered failure, and it is what stops a second attempt
        // until the context changes.
        EXPECT_TRUE(s->IsTried());
        EXPECT_FALSE(s->IsBuilt());
        // A fragment failure comes after the vertex shader was already made, so the failure path
        // has to delete the earlier objects too.
        EXPECT_TRUE(local.liveShaders.empty()) << c.trace;
        EXPECT_TRUE(local.livePrograms.empty()) << c.trace;
        // The hooks then draw nothing.
        EXPECT_EQ(s->BeginTerrain(&track, true, true, {}, kIdentity, 0, 0), 0);
        EXPECT_EQ(s->BeginWater(&track, true, true, {}, kIdentity, 0, 0), 0);
        EXPECT_FALSE(s->TerrainMaskReady(&track));
        EXPECT_EQ(local.Count("useprogram"), 0) << c.trace;
    }
}

// Follows one terrain pass and one box pass from Begin to End, reading the uniforms each one set.
TEST_F(DetailFixture, TerrainHookSetsUnitsAndUniforms)
{
    track.lighting.sun = {-46333, -46333, 0};
    track.lighting.ambient = 0x8000;
    // Asking for the mask first builds the programs, so the build's own calls lie before the index
    // taken next and cannot be mistaken for those of the hook.
    ASSERT_TRUE(state->TerrainMaskReady(&track));
    const int from = int(rec.calls.size());
    // A camera turned a quarter about the vertical: the eye-to-model matrix is its inverse.
    const AxisSet axes{0, 0, 1, 0, 1, 0, -1, 0, 0};
    ASSERT_EQ(state->BeginTerrain(&track, true, false, {10, 20, 30}, axes, 5, 7), 1);
    EXPECT_TRUE(state->IsBound());
    EXPECT_EQ(state->BoundProgram(), state->TerrainProgram());
    // These nine numbers are the transpose of the axes passed in, which for a rotation is also its
    // inverse.
    EXPECT_EQ(Uniform("uEyeToModel", from), "0 0 -1 0 1 0 1 0 0");
    EXPECT_EQ(Uniform("uEyeOrg", from), "10 20 30");
    // A cell is 32 feet, so grid origin (5, 7) becomes 160 and 224, and 256 cells give the map
    // size of 8192 feet.
    EXPECT_EQ(Uniform("uGridFt", from), "160 224");
    EXPECT_EQ(Uniform("uDetStr", from), "0.1");
    EXPECT_EQ(Uniform("uDetRepFt", from), "64");
    EXPECT_EQ(Uniform("uMapFt", from), "8192");
    EXPECT_EQ(Uniform("uMapTiles", from), "256");
    EXPECT_EQ(Uniform("uLightN", from), "256");
    EXPECT_EQ(Uniform("uSun", from), "-46333 -46333 0");
    // The second and third arguments of the hook become uLook and uWash; here the look is on and
    // the wash is off.
    EXPECT_EQ(Uniform("uLook", from), "1");
    EXPECT_EQ(Uniform("uWash", from), "0");
    EXPECT_EQ(Uniform("uBox", from), "0");
    // Units 1, 2, 3 bound, then unit 0 active again before the program is used.
    const int use = rec.Find("useprogram " + std::to_string(state->TerrainProgram()), from);
    ASSERT_GT(use, 0);
    // Seven calls come before the program: three pairs of unit and bind, then the return to unit
    // 0. Without that return, the next base texture bind would land on unit 3.
    const std::vector<std::string> tail(rec.calls.begin() + use - 7, rec.calls.begin() + use);
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "activetexture 1", "bind 3553 " + std::to_string(state->TerrainDetail().texture),
                        "activetexture 2", "bind 3553 " + std::to_string(state->TerrainMask().texture),
                        "activetexture 3", "bind 3553 " + std::to_string(state->Light().texture),
                        "activetexture 0"}));
    // A second program is never bound over the first.
    EXPECT_EQ(state->BeginWater(&track, true, true, {}, kIdentity, 0, 0), 0);
    state->End();
    EXPECT_FALSE(state->IsBound());
    EXPECT_EQ(rec.calls.back(), "useprogram 0");

    // A zero sun lights from straight above; the box sets its cell and faces.
    track.lighting.sun = {0, 0, 0};
    const int box = int(rec.calls.size());
    ASSERT_EQ(state->BeginBox(&track, true, true, {}, kIdentity, 300, -1, 12.5f), 1);
    EXPECT_EQ(Uniform("uSun", box), "0 -1 0");
    // Box vertices hold absolute positions, so the grid origin must be zero; adding the camera
    // cell would shift them twice.
    EXPECT_EQ(Uniform("uGridFt", box), "0 0");
    EXPECT_EQ(Uniform("uBox", box), "1");
    // 300 AND 255 is 44 and -1 AND 255 is 255, which wraps cells beyond the world edge back onto
    // the 256-cell map.
    EXPECT_EQ(Uniform("uBoxCell", box), "44 255"); // AND 255
    EXPECT_EQ(Uniform("uBoxZMid", box), "12.5");
    EXPECT_EQ(Uniform("uWash", box), "1");
    // No sun: only the ambient, on every face.
    const std::string ambientOnly = RecordingGL::Num(float(BoxFaceIntensity(0, {0, 0, 0}, 0x8000)));
    EXPECT_EQ(Uniform("uBoxSideI", box), ambientOnly + " " + ambientOnly + " " + ambientOnly + " " + ambientOnly);
    EXPECT_EQ(Uniform("uBoxBottomI", box), ambientOnly);
    const int next = int(rec.calls.size());
    // UpdateBox changes the box uniforms under the program already bound; once End has run it has
    // nothing to update and returns 0.
    EXPECT_EQ(state->UpdateBox(3, 4, 2.0f), 1);
    EXPECT_EQ(Uniform("uBoxCell", next), "3 4");
    // Three calls from the build (terrain, water, 0), then the terrain hook, its End and the box
    // hook. UpdateBox adds none.
    EXPECT_EQ(rec.Count("useprogram"), 3 + 1 + 1 + 1) << "the program stays bound for the next box";
    state->End();
    EXPECT_EQ(state->UpdateBox(3, 4, 2.0f), 0);
}

// The water hook binds its own program and sets the same grid and map uniforms, here 2 * 32 = 64
// and 3 * 32 = 96 feet, but it leaves the light texture unmade.
TEST_F(DetailFixture, WaterHookAndSuspend)
{
    const int from = int(rec.calls.size());
    ASSERT_EQ(state->BeginWater(&track, false, true, {1, 2, 3}, kIdentity, 2, 3), 1);
    EXPECT_EQ(state->BoundProgram(), state->WaterProgram());
    EXPECT_EQ(Uniform("uGridFt", from), "64 96");
    EXPECT_EQ(Uniform("uMapFt", from), "8192");
    EXPECT_EQ(Uniform("uLook", from), "0");
    EXPECT_EQ(Uniform("uWash", from), "1");
    EXPECT_EQ(state->Light().texture, 0u) << "the water needs no light texture";
    // The water detail map is the generated one (the track has none): 256 x 256 RGBA, blue 255.
    const auto detail = std::find_if(rec.uploads.begin(), rec.uploads.end(), [&](const RecordingGL::Upload& u) {
        return u.texture == state->WaterDetail().texture;
    });
    ASSERT_NE(detail, rec.uploads.end());
    EXPECT_EQ(detail->width, 256);
    EXPECT_EQ(detail->format, 0x1908u);
    EXPECT_EQ(detail->rgba[2], 255);
    // Suspend takes the program off for drawing that must not use it, while the state remembers
    // which one it was; passing false puts the same program back without a new Begin.
    state->Suspend(true);
    EXPECT_EQ(rec.calls.back(), "useprogram 0");
    state->Suspend(false);
    EXPECT_EQ(rec.calls.back(), "useprogram " + std::to_string(state->WaterProgram()));
    state->End();
    EXPECT_EQ(rec.calls.back(), "useprogram 0");
}

// Separates having nothing to show from having failed: without a strength mask the hook returns 0
// but leaves the failure flag clear, so a mask set later can still be drawn.
TEST_F(DetailFixture, NoStrengthMaskMeansNoLook)
{
    // A detail map without its strength mask: the look is not drawn.
    track.terrainMask.blob = {};
    track.terrainDetailNormalMap.blob = RgbaPng(64, 64, 128);
    ASSERT_TRUE(state->Init());
    EXPECT_FALSE(state->TerrainMaskReady(&track));
    EXPECT_EQ(state->BeginTerrain(&track, true, true, {}, kIdentity, 0, 0), 0);
    EXPECT_FALSE(state->IsBound());
    // The single use comes from Init, so the refused hook did not bind the program even briefly.
    EXPECT_EQ(rec.Count("useprogram " + std::to_string(state->TerrainProgram())), 1) << "only the sampler set-up";
    EXPECT_FALSE(state->TerrainLookFailed()) << "nothing failed: there is nothing to show";
    // Both options off: nothing either.
    track.terrainMask.blob = GreyPng(std::vector<uint8_t>(16, 1), 4, 4);
    EXPECT_EQ(state->BeginTerrain(&track, false, false, {}, kIdentity, 0, 0), 0);
}

// Takes one mask through the changes that matter for uploading: first use, a one-pixel edit, no
// change, and both kinds of Invalidate. Full and partial uploads are recorded in separate lists,
// which is how the test tells them apart.
TEST_F(DetailFixture, MaskTexturesFollowTheirPictures)
{
    std::vector<uint8_t> grey(64 * 64, 128);
    ASSERT_EQ(state->BeginTerrain(&track, true, false, {}, kIdentity, 0, 0), 1);
    state->End();
    // The lambda below counts by this texture name, so the later checks also rely on the mask
    // keeping the same name through the edits and both invalidations.
    const unsigned maskTexture = state->TerrainMask().texture;
    auto maskUploads = [&] {
        return std::count_if(rec.uploads.begin(), rec.uploads.end(),
                             [&](const RecordingGL::Upload& u) { return u.texture == maskTexture; });
    };
    EXPECT_EQ(maskUploads(), 1);
    const auto full = std::find_if(rec.uploads.begin(), rec.uploads.end(),
                                   [&](const RecordingGL::Upload& u) { return u.texture == maskTexture; });
    EXPECT_EQ(full->format, 0x1909u);
    // The uploaded bytes equal the source pixels, so the mask goes to the card unscaled and in the
    // same row order.
    EXPECT_EQ(full->rgba, grey);

    // One pixel painted: a 1 x 1 rectangle, no new full upload.
    grey[size_t(10) * 64 + 33] = 7;
    track.terrainMask.blob = GreyPng(grey, 64, 64);
    ASSERT_EQ(state->BeginTerrain(&track, true, false, {}, kIdentity, 0, 0), 1);
    state->End();
    EXPECT_EQ(maskUploads(), 1);
    ASSERT_EQ(rec.subUploads.size(), 1u);
    EXPECT_EQ(rec.subUploads[0].texture, maskTexture);
    EXPECT_EQ((std::array<int, 4>{rec.subUploads[0].x, rec.subUploads[0].y, rec.subUploads[0].width,
                                  rec.subUploads[0].height}),
              (std::array<int, 4>{33, 10, 1, 1}));
    EXPECT_EQ(rec.subUploads[0].bytes, std::vector<uint8_t>{7});
    // Uploading part of a wider picture needs the unpack row length changed; left that way, it
    // would skew later uploads from tightly packed rows.
    EXPECT_EQ(rec.rowLength, 0) << "row length restored";

    // Unchanged: nothing uploaded at all.
    const size_t uploads = rec.uploads.size();
    // An unchanged picture must cost no upload, because the hook runs with every terrain pass.
    ASSERT_EQ(state->BeginTerrain(&track, true, false, {}, kIdentity, 0, 0), 1);
    state->End();
    EXPECT_EQ(rec.uploads.size(), uploads);
    EXPECT_EQ(rec.subUploads.size(), 1u);

    // Invalidate: decoded again (unchanged pixels: no mask upload), the detail
    // map uploaded again, the light rebuilt.
    state->Invalidate(false);
    ASSERT_EQ(state->BeginTerrain(&track, true, false, {}, kIdentity, 0, 0), 1);
    state->End();
    EXPECT_EQ(maskUploads(), 1);
    // The two new uploads are the detail map and the light. The mask is decoded again too, but its
    // pixels compare equal to those kept.
    EXPECT_EQ(rec.uploads.size(), uploads + 2);
    // Invalidate freeing the masks: a full upload.
    state->Invalidate(true);
    // With the kept pixels freed there is nothing to compare the new decode against, so the whole
    // mask has to be sent.
    ASSERT_EQ(state->BeginTerrain(&track, true, false, {}, kIdentity, 0, 0), 1);
    state->End();
    EXPECT_EQ(maskUploads(), 2);
}

// The limit is inclusive: the 32 x 32 water mask passes at a limit of 32, while the 64 x 64
// terrain mask is refused.
TEST_F(DetailFixture, MaskOverTheCardLimitIsNotPreviewed)
{
    rec.maxTextureSize = 32;
    EXPECT_FALSE(state->TerrainMaskReady(&track)); // 64 over 32
    EXPECT_TRUE(state->WaterMaskReady(&track));    // 32 fits
    EXPECT_EQ(state->BeginTerrain(&track, true, true, {}, kIdentity, 0, 0), 0);
    // The second call meets a failure already known. The trace count below covers both calls and
    // the earlier question about the mask, and must still be one.
    EXPECT_EQ(state->BeginTerrain(&track, true, true, {}, kIdentity, 0, 0), 0);
    EXPECT_EQ(std::count(traces.lines.begin(), traces.lines.end(),
                         "GLDetail: the _MASK is 64x64, over this card's 32 - not previewed"),
              1)
        << "one trace per decode";
    EXPECT_TRUE(state->TerrainLookFailed());
    EXPECT_EQ(state->TerrainMask().texture, 0u);
    // Even a refused hook has to leave texture unit 0 active for the drawing that goes on without
    // it.
    EXPECT_EQ(rec.calls.back(), "activetexture 0");
    // Invalidate clears the failure; the look is tried again (and fails again, traced again after the new decode).
    state->Invalidate(true);
    // A fresh decode is allowed after Invalidate, so the flag must be clear before the next hook
    // runs, not after it.
    EXPECT_FALSE(state->TerrainLookFailed());
}

// Shows where the detail normal map comes from: the track's own picture when it decodes and fits
// the card, otherwise a generated 256 x 256 map.
TEST_F(DetailFixture, DetailNormalMapsFromTheTrackOrGenerated)
{
    track.terrainDetailNormalMap.blob = RgbaPng(64, 32, 200);
    ASSERT_EQ(state->BeginTerrain(&track, true, false, {}, kIdentity, 0, 0), 1);
    state->End();
    // Returns the last full upload of a texture, or null. The pointer goes into the recorder's
    // list, which may move as it grows, so look it up again after each Begin call.
    auto uploadOf = [&](unsigned texture) {
        const RecordingGL::Upload* last = nullptr;
        for (const auto& u : rec.uploads)
            if (u.texture == texture)
                last = &u;
        return last;
    };
    const RecordingGL::Upload* up = uploadOf(state->TerrainDetail().texture);
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(up->width, 64);
    EXPECT_EQ(up->height, 32);
    EXPECT_EQ(up->rgba[0], 200);
    // The detail texture's parameters: repeat, trilinear, generated mipmaps.
    EXPECT_GE(rec.Find("texparameter 10241 9987"), 0);
    EXPECT_GE(rec.Find("texparameter 33169 1"), 0);

    // Larger than the card: the generated map (terrain flavour, cavities in blue).
    rec.maxTextureSize = 256;
    track.terrainDetailNormalMap.blob = RgbaPng(512, 8, 200);
    state->SetCurrentContext(2); // a new context reads the new limit
    ASSERT_EQ(state->BeginTerrain(&track, true, false, {}, kIdentity, 0, 0), 1);
    state->End();
    up = uploadOf(state->TerrainDetail().texture);
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(up->width, 256);
    std::vector<uint8_t> generated(256 * 256 * 4);
    // The flag true selects the terrain flavour. Comparing whole buffers also proves that the
    // generator gives the same bytes on each run.
    GenerateDetailNormalMap(generated, true);
    EXPECT_EQ(up->rgba, generated);

    // Damaged bytes: the generated map too.
    track.terrainDetailNormalMap.blob = platform::MakeBlob(std::vector<uint8_t>{1, 2, 3, 4});
    // The changed blob alone causes a new decode here; the context stays the same and Invalidate
    // is not called.
    ASSERT_EQ(state->BeginTerrain(&track, true, false, {}, kIdentity, 0, 0), 1);
    state->End();
    EXPECT_EQ(uploadOf(state->TerrainDetail().texture)->rgba, generated);
}

// Sets three cell records by hand and follows them into the two-byte texels of the light texture,
// then checks what makes the texture be built again and how it grows with fine heights.
TEST_F(DetailFixture, LightTextureFromCellRecordsAndFineHeights)
{
    track.lighting.ambient = 0x8000;
    uint8_t* records = track.terrain.GetCellRecords();
    records[0] = 255;                                             // cell (0, 0): lit
    // Records are stored row by row, 256 cells a row, so cell (x, z) starts at (z * 256 + x) *
    // kCellRecordSize.
    records[size_t(1) * CTerrainGrid::kCellRecordSize] = 16;      // cell (1, 0): dark
    records[size_t(256 + 2) * CTerrainGrid::kCellRecordSize + 1] = 1; // cell (2, 1): ambient only
    ASSERT_EQ(state->BeginTerrain(&track, true, false, {}, kIdentity, 0, 0), 1);
    state->End();
    const DetailLightTexture& light = state->Light();
    ASSERT_TRUE(light.valid);
    EXPECT_EQ(light.texels, 256);
    const RecordingGL::Upload* up = nullptr;
    for (const auto& u : rec.uploads)
        if (u.texture == light.texture)
            up = &u;
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(up->format, 0x190Au);
    // One texel a cell, two bytes a texel: the first is the light level, the second marks a cell
    // lit by the ambient alone.
    ASSERT_EQ(up->rgba.size(), size_t(256) * 256 * 2);
    // A record of 255 arrives as 239 and one of 16 as 0, so 16 is the dark end of the stored
    // range.
    EXPECT_EQ(up->rgba[0], 239);
    EXPECT_EQ(up->rgba[1], 0);
    EXPECT_EQ(up->rgba[2], 0);
    const size_t ambientTexel = (size_t(256) + 2) * 2;
    // The ambient 0x8000 is half of 0x10000, which in a byte is 128; the 255 beside it is the
    // ambient-only mark.
    EXPECT_EQ(up->rgba[ambientTexel], 128);
    EXPECT_EQ(up->rgba[ambientTexel + 1], 255);
    EXPECT_GE(rec.Find("texparameter 10240 9728"), 0) << "nearest filtering";

    // Unchanged lighting: not built again; a new sun: built again.
    const size_t uploads = rec.uploads.size();
    ASSERT_EQ(state->BeginTerrain(&track, true, false, {}, kIdentity, 0, 0), 1);
    state->End();
    EXPECT_EQ(rec.uploads.size(), uploads);
    track.lighting.sun = {1000, -60000, 0};
    ASSERT_EQ(state->BeginTerrain(&track, true, false, {}, kIdentity, 0, 0), 1);
    state->End();
    // Just one upload, so a moved sun rebuilds the light texture without touching the mask or the
    // detail map.
    EXPECT_EQ(rec.uploads.size(), uploads + 1);

    // A fine-height track: 4 samples a cell; too big for the card: no light, no look.
    ASSERT_TRUE(track.terrain.SetMode(kTerrainFullMap));
    ASSERT_EQ(state->BeginTerrain(&track, true, false, {}, kIdentity, 0, 0), 1);
    state->End();
    // 256 cells with 4 samples each give 1024 texels a side, and the shader must be told the same
    // number.
    EXPECT_EQ(state->Light().texels, 1024);
    EXPECT_EQ(Uniform("uLightN"), "1024");
    // 512 still holds the mask and the detail map but not the 1024 light texture, so the light is
    // what fails. The new context makes the state read the lower limit.
    rec.maxTextureSize = 512;
    state->SetCurrentContext(3);
    EXPECT_EQ(state->BeginTerrain(&track, true, false, {}, kIdentity, 0, 0), 0);
    EXPECT_TRUE(state->TerrainLookFailed());
    EXPECT_FALSE(state->TerrainMaskReady(&track)) << "off until Invalidate";
}

// The water program is deliberately still bound when Release is called: releasing has to drop the
// binding as well as delete the textures, shaders and programs.
TEST_F(DetailFixture, ReleaseDeletesEveryObject)
{
    ASSERT_EQ(state->BeginTerrain(&track, true, false, {}, kIdentity, 0, 0), 1);
    state->End();
    ASSERT_EQ(state->BeginWater(&track, true, false, {}, kIdentity, 0, 0), 1);
    EXPECT_FALSE(rec.liveTextures.empty());
    state->Release();
    EXPECT_TRUE(rec.liveTextures.empty());
    EXPECT_TRUE(rec.liveShaders.empty());
    EXPECT_TRUE(rec.livePrograms.empty());
    EXPECT_FALSE(state->IsBound());
    // Clearing the tried flag lets the next use build again; a state that stayed tried would keep
    // the look off.
    EXPECT_FALSE(state->IsTried());
    // The masks keep their pixels and are uploaded whole next time.
    EXPECT_TRUE(state->TerrainMask().HasPixels());
    // The decoded pixels survive, but the texture that held them is gone, so a partial upload
    // would have nothing to write into.
    EXPECT_TRUE(state->TerrainMask().fullUpload);
}

// ---------------------------------------------------------------------------
// The renderer's passes with the hooks

struct RendererDetailFixture : ::testing::Test
{
    RecordingGL rec;
    FakeGlDevice device{rec};
    CTextureDB textures;
    CTrackPOD track;
    COpenGLTerrainRenderer renderer;

    // Flat ground, one texture and two small masks, seen from above, with a frame already open.
    // The 4 x 4 masks cover 64 cells a pixel and are enough to switch the look on.
    RendererDetailFixture()
    {
        rec.WithShaders();
        std::array<CTextureDB::PaletteEntry, 256> entries{};
        textures.SetPaletteFromEntries(entries);
        std::vector<uint8_t> pixels(16 * 16, 5);
        textures.Add(pixels, 16, 16, "grass");
        std::fill_n(track.terrain.GetHeights8(), 256 * 256, uint8_t(5));
        track.terrainMask.blob = GreyPng(std::vector<uint8_t>(16, 100), 4, 4);
        track.waterMask.blob = GreyPng(std::vector<uint8_t>(16, 100), 4, 4);
        EXPECT_EQ(renderer.BeginFrame(&device, 160, 120, &textures, 0, 0, 0), 1);
        // Straight down over cell (32, 32): whole chunks in view.
        renderer.SetCamera(32 * 64 + 32, 32 * 64 + 32, 3000, 32, 32, 0, 1800);
        // The detail look needs the fast paths; the tests that turn them off expect plain drawing.
        renderer.SetFastPaths(1);
    }
    // One terrain pass centred on cell (32, 32). It returns 1 when the terrain was drawn, and it
    // also decides what TerrainShaded reports.
    int Draw() { return renderer.DrawTerrain(80, 60, &track, &textures, 32, 32, 33, 0, 0, 0, 0, 1); }
    ~RendererDetailFixture() override
    {
        renderer.EndFrame();
        renderer.Release();
    }
};

TEST_F(RendererDetailFixture, TerrainPassUsesTheTerrainProgramWithFastPaths)
{
    renderer.DisplayOptions().showDetailMaps = 1;
    ASSERT_EQ(Draw(), 1);
    GLDetailState* state = renderer.ExistingDetailState();
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(renderer.TerrainShaded());
    const int use = rec.Find("useprogram " + std::to_string(state->TerrainProgram()), 0);
    // The first use of the terrain program sets its samplers during the build, so the search
    // starts again behind it to find the use that draws.
    const int use2 = rec.Find("useprogram " + std::to_string(state->TerrainProgram()), use + 1);
    ASSERT_GT(use2, 0);
    const int draw = rec.Find("calllist", use2);
    const int unbind = rec.Find("useprogram 0", use2);
    EXPECT_GT(draw, use2);
    EXPECT_GT(unbind, draw) << "the program is unbound after the tiles";
    EXPECT_FALSE(state->IsBound());
    // The strength tint is not compiled into the tiles while the shader draws them.
    EXPECT_TRUE(renderer.GetDetailStrengthMask().empty());

    // The water plane with Show Water Strength uses the water program.
    renderer.DisplayOptions().showWaterStrength = 1;
    track.SetWaterLevel(40);
    const int before = int(rec.calls.size());
    renderer.DrawWaterPlane(&textures, &track, 0, 60);
    // Searching from the index taken before the plane skips the water program's use during the
    // build.
    const int water = rec.Find("useprogram " + std::to_string(state->WaterProgram()), before);
    EXPECT_GT(water, before);
    EXPECT_GT(rec.Find("useprogram 0", water), water);

    // Without the fast paths there is no look.
    renderer.SetFastPaths(0);
    const int plain = int(rec.calls.size());
    ASSERT_EQ(Draw(), 1);
    EXPECT_EQ(rec.Find("useprogram " + std::to_string(state->TerrainProgram()), plain), -1);
    EXPECT_FALSE(renderer.TerrainShaded());
}

// A one-cell ground box as the view meshes it: absolute corners in mesh units
// (4,096 a cell), bottom and top in mesh units, the top and one side textured.
std::unique_ptr<CPolyMesh> OneCellBox(const CTextureDB& textures, int cellX, int cellZ, int32_t bottom,
                                      int32_t top)
{
    auto mesh = std::make_unique<CPolyMesh>();
    mesh->BindTextureDB(&textures, false);
    const std::array<std::array<int, 2>, 4> foot{{{cellX, cellZ}, {cellX + 1, cellZ}, {cellX + 1, cellZ + 1},
                                                  {cellX, cellZ + 1}}};
    // Bottom corners get numbers 0 to 3 and top corners 4 to 7, both in the order of foot, so
    // corner k + 4 stands above corner k.
    for (int level = 0; level < 2; ++level)
        for (const auto& corner : foot) {
            const int v = mesh->AddVertexXYZ(corner[0] * 64, corner[1] * 64, 0, 0);
            // The vertex is added at height 0 and then given its z directly, as the heights passed
            // in are already in mesh units while x and z are given at 64 a cell.
            mesh->GetVertex(v)->z = level == 0 ? bottom : top;
        }
    // The first two triangles are the top. The other two are the side along the cellZ edge,
    // between corners 0 and 1.
    for (const std::array<int, 3>& face : {std::array<int, 3>{5, 4, 6}, {4, 7, 6}, {4, 5, 0}, {5, 1, 0}}) {
        const int t = mesh->AddTriangleABC(face[0], face[1], face[2], 0);
        mesh->SetTriangleColour(t, {255, 255, 255, 255});
        mesh->SetTriangleTextureName(t, "grass");
    }
    return mesh;
}

// Draws the terrain once in the constructor, since boxes are shaded only when the terrain pass
// before them was. The helpers then work out from the recording which program, uniforms and
// vertices a box was drawn with.
struct GroundBoxDetailFixture : RendererDetailFixture
{
    GroundBoxDetailFixture()
    {
        renderer.DisplayOptions().showDetailMaps = 1;
        EXPECT_EQ(Draw(), 1);
        EXPECT_TRUE(renderer.TerrainShaded());
        state = renderer.ExistingDetailState();
        EXPECT_NE(state, nullptr);
    }
    // The value logged for a uniform after the given call index, or "".
    std::string Uniform(const std::string& name, int from) const
    {
        std::string last;
        for (size_t i = size_t(from); i < rec.calls.size(); ++i)
            if (rec.calls[i].rfind("uniform " + name + " ", 0) == 0)
                last = rec.calls[i].substr(9 + name.size());
        return last;
    }
    // The last "useprogram" before call index `at`: the program that draws there.
    std::string ProgramAt(int at) const
    {
        for (int i = at; i-- > 0;)
            if (rec.calls[size_t(i)].rfind("useprogram ", 0) == 0)
                return rec.calls[size_t(i)].substr(11);
        return "0";
    }
    std::string Terrain() const { return std::to_string(state->TerrainProgram()); }
    // Where the shader puts the vertices of the list the box called from `from` on.
    std::vector<std::array<double, 3>> BoxGround(int from)
    {
        const int call = rec.Find("calllist", from);
        EXPECT_GT(call, 0);
        if (call < 0)
            return {};
        const std::string list = rec.calls[size_t(call)].substr(9);
        // The trailing space stops list 1 from matching the start of list 12.
        const int open = rec.Find("newlist " + list + " ");
        const int close = rec.Find("endlist", open);
        const auto modelview = ModelviewAt(rec, size_t(call));
        const auto stage = DetailVertexStage::FromUniforms(rec, size_t(call));
        EXPECT_TRUE(open >= 0 && close > open && modelview && stage);
        // The expectation above does not stop the function, so this check keeps the empty
        // optionals from being read when it fails.
        if (!(open >= 0 && close > open && modelview && stage))
            return {};
        std::vector<std::array<double, 3>> out;
        for (const auto& v : VerticesBetween(rec, size_t(open), size_t(close)))
            out.push_back(stage->Apply(*modelview, v));
        return out;
    }
    // Belongs to the renderer; it stays null until the constructor's terrain pass has made the
    // detail state.
    GLDetailState* state = nullptr;
};

TEST_F(GroundBoxDetailFixture, OneCellBoxesDrawWithTheTerrainProgramAtTheirCell)
{
    // Bottom 4 ft, top 20 ft (1/128 ft): 384 and 1,920 in mesh units; middle (4 + 20) / 2 x 0.75 = 9 ft.
    const int low = 4 * 128, high = 20 * 128;
    const auto first = OneCellBox(textures, 33, 31, 4 * 96, 20 * 96);
    const auto second = OneCellBox(textures, 34, 31, 4 * 96, 20 * 96);
    const int from = int(rec.calls.size());
    renderer.DrawGroundBoxShaded(first.get(), 255, &track, 33, 31, low, high);
    const int bound = rec.Find("useprogram " + Terrain(), from);
    ASSERT_GT(bound, from) << "the box binds the terrain program";
    EXPECT_EQ(Uniform("uBox", from), "1");
    EXPECT_EQ(Uniform("uBoxCell", from), "33 31");
    EXPECT_EQ(Uniform("uBoxZMid", from), "9");
    EXPECT_EQ(Uniform("uGridFt", from), "0 0") << "box corners are absolute";
    EXPECT_EQ(Uniform("uLook", from), "1");
    EXPECT_EQ(Uniform("uWash", from), "0");
    // The uniforms alone do not prove shading; the program must still be bound when the box's list
    // is called.
    EXPECT_EQ(ProgramAt(rec.Find("calllist", bound)), Terrain()) << "the faces draw under the program";

    // The shader's view of the faces: every corner on the cell's edges in
    // feet, so the box rule's place in the cell (ground / 32 - uBoxCell)
    // runs over 0..1; the top above and the bottom below the middle height.
    const auto ground = BoxGround(bound);
    // Four triangles of three corners each.
    ASSERT_EQ(ground.size(), 12u);
    double lowX = 1e9, highX = -1e9, lowZ = 1e9, highZ = -1e9;
    int above = 0, belowMiddle = 0;
    for (const auto& g : ground) {
        // Feet divided by 32 give cells, and taking off the box's cell leaves the place within it,
        // 0 at one edge and 1 at the other.
        lowX = std::min(lowX, g[0] / 32 - 33);
        highX = std::max(highX, g[0] / 32 - 33);
        lowZ = std::min(lowZ, g[1] / 32 - 31);
        highZ = std::max(highZ, g[1] / 32 - 31);
        // Heights are worth 0.75 ft a unit: the top at 20 becomes 15 and the bottom at 4 becomes
        // 3, either side of the middle at 9.
        EXPECT_TRUE(std::abs(g[2] - 15.0) < 0.05 || std::abs(g[2] - 3.0) < 0.05) << g[2];
        (g[2] > 9.0 ? above : belowMiddle)++;
    }
    EXPECT_NEAR(lowX, 0.0, 0.002);
    EXPECT_NEAR(highX, 1.0, 0.002);
    EXPECT_NEAR(lowZ, 0.0, 0.002);
    EXPECT_NEAR(highZ, 1.0, 0.002);
    // The top gives 6 corners. The side triangles 4, 5, 0 and 5, 1, 0 give two upper corners and
    // one, which leaves 3 lower ones.
    EXPECT_EQ(above, 9) << "the top's two triangles and the side's three upper corners";
    EXPECT_EQ(belowMiddle, 3);

    // The next box keeps the program and moves its cell.
    const int next = int(rec.calls.size());
    renderer.DrawGroundBoxShaded(second.get(), 255, &track, 34, 31, low, high);
    // Binding per box would be wasted work with many boxes in a row, so the second box changes its
    // uniforms under the program already bound.
    EXPECT_EQ(rec.Find("useprogram", next), -1) << "bound once for both boxes";
    EXPECT_EQ(Uniform("uBoxCell", next), "34 31");
    for (const auto& g : BoxGround(next)) {
        // The small tolerance allows for rounding in the single-precision matrix and uniforms.
        EXPECT_GE(g[0] / 32 - 34, -0.002);
        EXPECT_LE(g[0] / 32 - 34, 1.002);
    }

    // A box whose bottom is its top is not shaded: the program ends before it.
    const int flat = int(rec.calls.size());
    // The heights passed in decide this, not the mesh, which still has its full height here. The
    // program left bound by the box before must come off first.
    renderer.DrawGroundBoxShaded(first.get(), 255, &track, 33, 31, low, low);
    EXPECT_EQ(ProgramAt(rec.Find("calllist", flat)), "0");
    EXPECT_FALSE(state->IsBound());
    // The view ends the program after the boxes.
    renderer.DrawGroundBoxShaded(first.get(), 255, &track, 33, 31, low, high);
    EXPECT_TRUE(state->IsBound());
    // Boxes leave the program bound for the next one, so whoever draws a run of them must end it
    // before other drawing.
    renderer.EndDetailShader();
    EXPECT_EQ(rec.calls.back(), "useprogram 0");
    EXPECT_FALSE(state->IsBound());
}

// Either option is enough to shade the boxes, but the fast paths are needed as well. Uniforms
// uLook and uWash then tell which of the two options is on.
TEST_F(GroundBoxDetailFixture, BoxesAreShadedOnlyWhileTheTerrainIs)
{
    const auto box = OneCellBox(textures, 33, 31, 0, 10 * 96);
    struct Case
    {
        const char* name;
        int fastPaths;
        int detailMaps;
        int detailStrength;
        bool shaded;
    };
    const Case cases[] = {
        {"detail maps", 1, 1, 0, true},
        {"detail strength alone", 1, 0, 1, true},
        {"neither option", 1, 0, 0, false},
        {"no fast paths", 0, 1, 1, false},
    };
    for (const Case& c : cases) {
        renderer.SetFastPaths(c.fastPaths);
        renderer.DisplayOptions().showDetailMaps = c.detailMaps;
        renderer.DisplayOptions().showDetailStrength = c.detailStrength;
        // The terrain is drawn again after the options change because the box follows the result
        // of that pass.
        ASSERT_EQ(Draw(), 1) << c.name;
        EXPECT_EQ(renderer.TerrainShaded(), c.shaded) << c.name;
        const int from = int(rec.calls.size());
        renderer.DrawGroundBoxShaded(box.get(), 255, &track, 33, 31, 0, 10 * 128);
        // Find gives -1 when the program is not used after this index, so the comparison is false
        // for the unshaded cases.
        EXPECT_EQ(rec.Find("useprogram " + Terrain(), from) > 0, c.shaded) << c.name;
        EXPECT_EQ(ProgramAt(rec.Find("calllist", from)), c.shaded ? Terrain() : "0") << c.name;
        if (c.shaded) {
            EXPECT_EQ(Uniform("uLook", from), c.detailMaps ? "1" : "0") << c.name;
            EXPECT_EQ(Uniform("uWash", from), c.detailStrength ? "1" : "0") << c.name;
        }
        // Ends the program so that the next case starts with none bound and has to show its own
        // binding.
        renderer.EndDetailShader();
    }
}

TEST_F(RendererDetailFixture, ReleaseFreesTheProgramsWithTheContext)
{
    renderer.DisplayOptions().showDetailStrength = 1;
    ASSERT_EQ(Draw(), 1);
    ASSERT_NE(renderer.ExistingDetailState(), nullptr);
    EXPECT_FALSE(rec.livePrograms.empty());
    renderer.EndFrame();
    renderer.Release();
    // The renderer must free the programs itself while the context can still take the calls.
    EXPECT_TRUE(rec.livePrograms.empty());
    EXPECT_TRUE(rec.liveShaders.empty());
    // The detail state object outlives Release but forgets that it was built, so it can build
    // again for the next context.
    EXPECT_FALSE(renderer.ExistingDetailState()->IsTried());
    // A new frame must open after Release; it also gives the fixture's destructor a frame to end.
    EXPECT_EQ(renderer.BeginFrame(&device, 160, 120, &textures, 0, 0, 0), 1);
}

} // namespace
