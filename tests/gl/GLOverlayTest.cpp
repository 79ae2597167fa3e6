// Overlay brackets, flat primitives and bitmap text against the recording GL
// table.

#include "gl/GLFontGlyphs.h"
#include "gl/OpenGLTerrainRenderer.h"

#include "FakeGlDevice.h"
#include "RecordingGL.h"
#include "render/TextureDB.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace {

using Strings = std::vector<std::string>;

// Checks overlay drawing by the GL calls it records: entering and leaving overlay mode, circles
// and lines in pixels, and text built from one display list per glyph. A test opens a frame with
// Begin(), enters the overlay, draws, then reads rec.calls; text bytes come back through
// calledLists and existing lists through liveLists. Fonts are made at first use and add calls of
// their own, so the point at which a test clears the logs decides what it counts.
struct OverlayFixture : ::testing::Test
{
    RecordingGL rec;
    FakeGlDevice device{rec};
    CTextureDB terrain;
    std::unique_ptr<COpenGLTerrainRenderer> renderer = std::make_unique<COpenGLTerrainRenderer>();

    ~OverlayFixture() override { renderer->Release(); }
    int Begin(int w = 640, int h = 480) { return renderer->BeginFrame(&device, w, h, &terrain, 0, 0, 0); }
    // The calls from the first one starting with `from`.
    Strings From(const std::string& from) const
    {
        const int i = rec.Find(from);
        return i < 0 ? Strings{} : Strings(rec.calls.begin() + i, rec.calls.end());
    }
    // Gives the x of the first raster position at or after call index from. Ten characters,
    // "rasterpos ", are skipped and stoi stops at the next space, so "rasterpos 88 50" yields 88;
    // -99999 means there was no such call.
    int RasterX(int from = 0) const
    {
        const int i = rec.Find("rasterpos", from);
        return i < 0 ? -99999 : std::stoi(rec.calls[size_t(i)].substr(10));
    }
};

TEST(OverlayFonts, FontIndexForSizeFollowsTheTable)
{
    // A size takes the largest font that is not above it, so 13 shares index 5 with 12, and 15
    // shares index 6 with 14. Sizes under 7 get the smallest font and those over 16 the largest.
    const std::vector<std::pair<int, int>> cases = {{-3, 0}, {6, 0}, {7, 0},  {8, 1},  {9, 2},  {10, 3}, {11, 4},
                                                    {12, 5}, {13, 5}, {14, 6}, {15, 6}, {16, 7}, {40, 7}};
    for (const auto& [size, index] : cases)
        EXPECT_EQ(COpenGLTerrainRenderer::FontIndexForSize(size), index) << size;
}

TEST(OverlayFonts, BytesWithoutGlyphsBecomeThePlaceholder)
{
    // Glyphs cover codes 32 to 127, so the space and 127 pass through, while 0x1f, 0x80 and 0xE9
    // become one question mark each.
    const std::string text = std::string("A\x1f") + char(0x80) + char(0xE9) + "z" + char(127) + " ";
    EXPECT_EQ(gl::GlyphText(text), std::string("A???z") + char(127) + " ");
}

TEST_F(OverlayFixture, OverlayBracketPushesStateAndRefusesToNest)
{
    EXPECT_EQ(renderer->BeginOverlay(), 0) << "no context yet";
    ASSERT_EQ(Begin(), 1);
    rec.calls.clear();
    ASSERT_EQ(renderer->BeginOverlay(), 1);
    EXPECT_TRUE(renderer->IsOverlayOn());
    EXPECT_EQ(renderer->BeginOverlay(), 0);
    EXPECT_EQ(renderer->BeginSceneOverlay(), 0);
    renderer->EndOverlay();
    EXPECT_FALSE(renderer->IsOverlayOn());
    renderer->EndOverlay(); // outside overlay mode: nothing
    // The attributes are pushed first and popped last, around both matrix stacks. The ortho call
    // puts 480 at the bottom and 0 at the top, so y grows downward in pixels. The refused begins
    // and the extra EndOverlay must leave no call here.
    const Strings expected = {"pushattrib 272645", "matrixmode 5889", "pushmatrix", "matrixmode 5888", "pushmatrix",
                              "disable 3553", "disable 2929", "depthmask 0", "linewidth 1", "enable 2848",
                              "enable 3042", "blendfunc 770 771", "matrixmode 5889", "loadidentity",
                              "ortho 0 640 480 0 -1.04858e+06 1.04858e+06", "matrixmode 5888", "loadidentity",
                              "matrixmode 5888", "popmatrix", "matrixmode 5889", "popmatrix", "matrixmode 5888",
                              "popattrib"};
    EXPECT_EQ(rec.calls, expected);
}

TEST_F(OverlayFixture, SceneOverlayNeedsTheCachedWorldTransform)
{
    ASSERT_EQ(Begin(), 1);
    // An open frame is not enough: the camera and window transform set below provide the matrix
    // that the scene overlay loads.
    EXPECT_EQ(renderer->BeginSceneOverlay(), 0);
    renderer->SetCamera(64 * 10, 64 * 10, 800, 10, 10, 0, -200);
    renderer->SetWindowTransform(320, 240);
    ASSERT_TRUE(renderer->HasCachedWorldTransform());
    rec.calls.clear();
    ASSERT_EQ(renderer->BeginSceneOverlay(), 1);
    EXPECT_GE(rec.Find("frustum"), 0);
    EXPECT_GT(rec.Find("loadmatrix"), rec.Find("frustum"));
    const auto& t = renderer->GetCachedWorldTransform();
    ASSERT_EQ(rec.lastMatrix.size(), 16u);
    EXPECT_FLOAT_EQ(rec.lastMatrix[12], t.t[0]);
    EXPECT_FLOAT_EQ(rec.lastMatrix[14], t.t[2]);
    renderer->EndOverlay();
    EXPECT_EQ(rec.Count("popmatrix"), 2);
}

TEST_F(OverlayFixture, PrimitivesDrawInScreenPixels)
{
    ASSERT_EQ(Begin(), 1);
    ASSERT_EQ(renderer->BeginOverlay(), 1);
    rec.calls.clear();
    renderer->FillCircle(5, 5, 0, 0xFF);
    renderer->FillCircle(5, 5, -2, 0xFF);
    EXPECT_TRUE(rec.calls.empty());
    // Red sits in the lowest byte of a colour, so 0x40, 0x80 and 0xFF come out as 64 128 255.
    renderer->FillCircle(50, 60, 1, 0x00FF8040);
    // Colour, begin, centre, 17 rim points and end make 21 calls. The 16 steps round the circle
    // need 17 points because the first is repeated to close the fan.
    ASSERT_EQ(rec.calls.size(), 1u + 1 + 18 + 1);
    EXPECT_EQ(rec.calls[0], "color3ub 64 128 255");
    EXPECT_EQ(rec.calls[1], "begin 6");
    EXPECT_EQ(rec.calls[2], "vertex 50 60 0");
    for (size_t i = 3; i < 20; ++i) {
        float x = 0, y = 0, z = 1;
        ASSERT_EQ(std::sscanf(rec.calls[i].c_str(), "vertex %f %f %f", &x, &y, &z), 3) << rec.calls[i];
        EXPECT_LE(std::hypot(x - 50, y - 60), 1.0001f);
        EXPECT_EQ(z, 0);
    }
    EXPECT_EQ(rec.calls[3], rec.calls[19]) << "the last rim point closes the fan";
    EXPECT_EQ(rec.calls[20], "end");

    rec.calls.clear();
    renderer->DrawLine(1, 2, 3, 4, 0x0000FF);
    EXPECT_EQ(rec.calls, (Strings{"color3ub 255 0 0", "begin 1", "vertex 1 2 0", "vertex 3 4 0", "end"}));

    rec.calls.clear();
    const std::vector<std::array<int, 2>> one = {{1, 1}};
    renderer->DrawPolyline(one, 0, true);
    renderer->DrawPolyline({}, 0, false);
    EXPECT_TRUE(rec.calls.empty());
    const std::vector<std::array<int, 2>> two = {{1, 2}, {7, 8}};
    // Closing repeats the first point as the last vertex. The width then returns to 1, the value
    // BeginOverlay sets, so later lines are not drawn thick.
    renderer->DrawThickPolyline(two, 0x00FF00, 3.5f, true);
    EXPECT_EQ(rec.calls, (Strings{"linewidth 3.5", "color3ub 0 255 0", "begin 3", "vertex 1 2 0", "vertex 7 8 0",
                                  "vertex 1 2 0", "end", "linewidth 1"}));
}

TEST_F(OverlayFixture, FilledCircleCountsOneBatchAndItsTriangles)
{
    ASSERT_EQ(Begin(), 1);
    gl::SetPerfReadout(true);
    gl::BeginFrameStats();
    ASSERT_EQ(renderer->BeginOverlay(), 1);
    renderer->FillCircle(10, 10, 4, 0);
    EXPECT_EQ(gl::GetFrameStats().batches[gl::kStatOther], 1);
    EXPECT_EQ(gl::GetFrameStats().triangles[gl::kStatOther], 16);
    // The statistics outlive the renderer and this fixture does not reset them, so the readout has
    // to be turned off here for the tests that follow.
    gl::SetPerfReadout(false);
}

TEST_F(OverlayFixture, TextOnlyInOverlayModeAndNeverOutsideTheFontsLists)
{
    ASSERT_EQ(Begin(), 1);
    EXPECT_EQ(renderer->DrawText(10, 20, "hello", 0xFFFFFF, 0), 0) << "outside overlay mode";
    EXPECT_EQ(rec.Count("genlists"), 0);
    ASSERT_EQ(renderer->BeginOverlay(), 1);
    EXPECT_EQ(renderer->DrawText(10, 20, nullptr, 0, 0), 0);
    EXPECT_EQ(renderer->DrawText(10, 20, "", 0, 0), 0);
    rec.calls.clear();
    const std::string name = std::string("Lake ") + char(0xE9) + char(0x01) + "t";
    ASSERT_EQ(renderer->DrawText(10, 20, name.c_str(), 0x00FFFF, 0), 1);
    // The font is made once: 96 glyph lists, rows packed to bytes.
    EXPECT_EQ(rec.Count("genlists 96"), 1);
    EXPECT_EQ(rec.Count("bitmap "), 96);
    // GL by default expects bitmap rows to start on four-byte boundaries. Glyph rows take just
    // (width + 7) / 8 bytes, so without an alignment of 1 they would be read from the wrong
    // places.
    EXPECT_LT(rec.Find("pixelstore 3317 1"), rec.Find("bitmap "));
    EXPECT_GT(renderer->GetFontHeight(8), 0);
    const int base = rec.Find("listbase");
    ASSERT_GE(base, 0);
    EXPECT_EQ(rec.calls[size_t(rec.Find("rasterpos"))], "rasterpos 10 20");
    ASSERT_EQ(rec.calledLists.size(), 1u);
    // The list base lies 32 below the first glyph list, so a character code picks its list
    // directly: L, code 76, is first + 44. An unreplaced 0xE9 would give first + 201, beyond the
    // font's 96 lists.
    const unsigned first = rec.listBaseValue + 32;
    ASSERT_TRUE(rec.liveLists.count(first) && rec.liveLists.count(first + 95));
    for (uint8_t b : rec.calledLists[0]) {
        EXPECT_GE(b, 32);
        EXPECT_LE(b, 127);
        EXPECT_TRUE(rec.liveLists.count(rec.listBaseValue + b));
    }
    EXPECT_EQ(rec.calledLists[0].size(), name.size());
    EXPECT_EQ(rec.calledLists[0][5], '?');
    // A second text reuses the font.
    ASSERT_EQ(renderer->DrawText(10, 40, "again", 0, 0), 1);
    EXPECT_EQ(rec.Count("genlists"), 1);
    renderer->EndOverlay();
}

TEST(OverlayFonts, EveryGlyphHasPixelBytesAndTheSpaceIsBlank)
{
    // A glyph without bytes would reach glBitmap as a null pointer.
    for (int height : {7, 8, 9, 10, 11, 12, 14, 16}) {
        gl::BitmapFontGlyphs font;
        ASSERT_TRUE(gl::RasteriseBitmapFont(height, font)) << height;
        for (int i = 0; i < gl::kGlyphCount; ++i) {
            const gl::GlyphBitmap& g = font.glyphs[size_t(i)];
            ASSERT_GT(g.width, 0) << height << " " << i;
            ASSERT_GT(g.height, 0) << height << " " << i;
            EXPECT_EQ(g.bits.size(), size_t((g.width + 7) / 8) * size_t(g.height)) << height << " " << i;
        }
        const gl::GlyphBitmap& space = font.glyphs[0];
        // Glyph 0 is code 32. One zero byte gives it a bitmap to pass on without setting a pixel.
        EXPECT_EQ(space.bits, std::vector<uint8_t>{0}) << height;
        EXPECT_GT(space.advance, 0.0f) << height;
    }
}

TEST_F(OverlayFixture, TheSpaceListDrawsABlankBitmapThatMovesByItsAdvance)
{
    ASSERT_EQ(Begin(), 1);
    ASSERT_EQ(renderer->BeginOverlay(), 1);
    // The first text makes the font and records one bitmap per glyph, so clearing here is what
    // makes bitmaps[0] the space.
    rec.bitmaps.clear();
    ASSERT_EQ(renderer->DrawText(10, 20, "I I", 0xFFFFFF, 0), 1);
    renderer->EndOverlay();
    ASSERT_EQ(rec.bitmaps.size(), size_t(gl::kGlyphCount));
    for (const auto& b : rec.bitmaps)
        EXPECT_TRUE(b.hasBits);
    // List 0 is the space: one pixel, not set, and the advance after it.
    const RecordingGL::Bitmap space = rec.bitmaps[0];
    EXPECT_EQ(space.width, 1);
    EXPECT_EQ(space.height, 1);
    EXPECT_EQ(space.bytes, std::vector<uint8_t>{0});
    EXPECT_GT(space.xmove, 0.0f);
    // The measured width counts the space too.
    EXPECT_EQ(renderer->GetTextWidth("I I", 12),
              renderer->GetTextWidth("II", 12) + int(std::lround(space.xmove)));
}

TEST_F(OverlayFixture, AlignmentMovesTheTextByItsMeasuredWidth)
{
    ASSERT_EQ(Begin(), 1);
    ASSERT_EQ(renderer->BeginOverlay(), 1);
    const char* text = "Course 12";
    const int width = renderer->GetTextWidth(text, 12);
    ASSERT_GT(width, 0);
    EXPECT_EQ(renderer->GetTextWidth("", 12), 0);
    EXPECT_EQ(renderer->GetTextWidth(nullptr, 12), 0);
    // Sized font 12 (index 5) and the default font are both 12 pixels.
    const struct
    {
        // The bits 2 and 4 decide the side: both together centre the text, 2 alone ends it at x,
        // and 4 alone or neither starts it there. Adding 24 does not move it sideways, so 30,
        // which is 24 + 6, centres.
        int flags;
        int expected;
    } cases[] = {{0, 100}, {24, 100}, {4, 100}, {6, 100 - width / 2}, {26, 100 - width}, {2, 100 - width},
                 {30, 100 - width / 2}};
    for (const auto& c : cases) {
        const int at = int(rec.calls.size());
        ASSERT_EQ(renderer->DrawTextSized(100, 50, text, 0, c.flags, 12), 1);
        EXPECT_EQ(RasterX(at), c.expected) << c.flags;
    }
    // Sized fonts are separate from the default font, and each made once.
    const int lists = rec.Count("genlists 96");
    renderer->DrawText(100, 50, text, 0, 6);
    renderer->DrawTextSized(100, 50, text, 0, 0, 7);
    EXPECT_EQ(rec.Count("genlists 96"), lists + 2);
    renderer->EndOverlay();
}

TEST_F(OverlayFixture, FontsAreFreedWithTheContext)
{
    ASSERT_EQ(Begin(), 1);
    ASSERT_EQ(renderer->BeginOverlay(), 1);
    ASSERT_EQ(renderer->DrawText(1, 1, "x", 0, 0), 1);
    ASSERT_EQ(renderer->DrawTextSized(1, 1, "x", 0, 0, 9), 1);
    renderer->EndOverlay();
    renderer->EndFrame();
    // Two fonts of 96 lists each; EndFrame must keep them, and Release is what frees them.
    ASSERT_EQ(rec.liveLists.size(), 192u);
    renderer->Release();
    EXPECT_TRUE(rec.liveLists.empty());
    EXPECT_EQ(renderer->GetFontHeight(8), 0);
    // A failed list allocation leaves the text undrawn.
    rec.failLists = true;
    ASSERT_EQ(Begin(), 1);
    ASSERT_EQ(renderer->BeginOverlay(), 1);
    // The overlay still opens without a font; drawing reports 0 and measuring gives a width of 0.
    EXPECT_EQ(renderer->DrawText(1, 1, "x", 0, 0), 0);
    EXPECT_EQ(renderer->GetTextWidth("x", 9), 0);
    renderer->EndOverlay();
}

} // namespace
