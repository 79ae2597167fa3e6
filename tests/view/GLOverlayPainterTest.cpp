// The overlay painter over the OpenGL frame, against the
// recording GL table: which renderer primitives they become, in which colour
// and where.

#include "gl/FakeGlDevice.h"
#include "gl/OpenGLTerrainRenderer.h"
#include "gl/RecordingGL.h"
#include "render/TextureDB.h"
#include "view/GLOverlayPainter.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

using Strings = std::vector<std::string>;

// Each test starts inside an open frame and overlay, so the painter's own calls are all that
// rec.calls holds. Each GL call is logged as a line of text, such as "vertex 1 2 0", and compared
// word for word.
struct GLOverlayPainterTest : ::testing::Test
{
    RecordingGL rec;
    // The device is built from rec, so rec has to be declared before it.
    FakeGlDevice device{rec};
    CTextureDB terrain;
    std::unique_ptr<COpenGLTerrainRenderer> renderer = std::make_unique<COpenGLTerrainRenderer>();

    void SetUp() override
    {
        ASSERT_EQ(renderer->BeginFrame(&device, 640, 480, &terrain, 0, 0, 0), 1);
        ASSERT_EQ(renderer->BeginOverlay(), 1);
        // Opening the frame and overlay may log calls too; they are dropped so that a test can
        // compare the whole list from its first entry.
        rec.calls.clear();
    }
    void TearDown() override
    {
        renderer->EndOverlay();
        renderer->Release();
    }
    // Gives the x of the first rasterpos logged from index from on. "rasterpos " is 10 characters,
    // so "rasterpos 85 50" is cut to "85 50" and stoi stops at the blank. With no such call it
    // gives -99999, which matches no expected position.
    int RasterX(int from) const
    {
        const int i = rec.Find("rasterpos", from);
        return i < 0 ? -99999 : std::stoi(rec.calls[size_t(i)].substr(10));
    }
};

TEST_F(GLOverlayPainterTest, ColoursBecomeTheRenderersColourWord)
{
    // Red goes into the lowest byte and blue into the third, so 0x40, 0x80, 0xFF becomes
    // 0x00FF8040 with the top byte 0.
    EXPECT_EQ(GLColour(OverlayColour{0x40, 0x80, 0xFF}), 0x00FF8040u);
    EXPECT_EQ(GLColour(OverlayColour{1, 2, 3}), 0x00030201u);
}

TEST_F(GLOverlayPainterTest, LinesAndPolylinesBecomeRendererLines)
{
    GLOverlayPainter canvas(*renderer);
    EXPECT_TRUE(canvas.OverOpenGL());
    canvas.Line({1, 2}, {30, 40}, OverlayColour{10, 20, 30}, 1);
    EXPECT_EQ(rec.calls, (Strings{"color3ub 10 20 30", "begin 1", "vertex 1 2 0", "vertex 30 40 0", "end"}));

    rec.calls.clear();
    canvas.Line({1, 2}, {30, 40}, OverlayColour{10, 20, 30}, 3);
    // A width other than 1 is set before the line and put back to 1 after it, so the next width 1
    // line needs no linewidth call.
    EXPECT_EQ(rec.calls, (Strings{"linewidth 3", "color3ub 10 20 30", "begin 3", "vertex 1 2 0", "vertex 30 40 0",
                                  "end", "linewidth 1"}));

    rec.calls.clear();
    const OverlayPoint square[] = {{5, 5}, {15, 5}, {15, 15}, {5, 15}};
    canvas.Polyline(square, true, OverlayColour{255, 255, 0}, 1);
    // A closed polyline repeats its first point: four corners give five vertices.
    EXPECT_EQ(rec.calls, (Strings{"color3ub 255 255 0", "begin 3", "vertex 5 5 0", "vertex 15 5 0", "vertex 15 15 0",
                                  "vertex 5 15 0", "vertex 5 5 0", "end"}));

    rec.calls.clear();
    canvas.Polyline(std::span<const OverlayPoint>(square, 2), false, OverlayColour{0, 255, 255}, 3);
    EXPECT_EQ(rec.calls, (Strings{"linewidth 3", "color3ub 0 255 255", "begin 3", "vertex 5 5 0", "vertex 15 5 0",
                                  "end", "linewidth 1"}));
}

TEST_F(GLOverlayPainterTest, TextsAreCentredOnTheirPointAndShrinkToFit)
{
    GLOverlayPainter canvas(*renderer);
    const std::string text = "CP 07";
    const int width12 = renderer->GetTextWidth(text.c_str(), 12);
    const int width7 = renderer->GetTextWidth(text.c_str(), 7);
    // With equal widths the cases below could not tell the default size from the smallest.
    ASSERT_GT(width12, width7);
    rec.calls.clear();
    canvas.Text({100, 50}, text, OverlayColour{255, 255, 255});
    EXPECT_GE(rec.Find("color3ub 255 255 255"), 0);
    // Half the width is taken in whole pixels: a text 31 wide at x 100 starts at 85.
    EXPECT_EQ(rec.calls[size_t(rec.Find("rasterpos"))], "rasterpos " + std::to_string(100 - width12 / 2) + " 50");

    // Room for size 12: the default font, as Text draws it.
    int at = int(rec.calls.size());
    EXPECT_TRUE(canvas.TextInWidth({100, 50}, text, OverlayColour{255, 255, 255}, width12));
    // Searching from at skips the rasterpos of the Text call above.
    EXPECT_EQ(RasterX(at), 100 - width12 / 2);
    // Room only for the smallest size.
    at = int(rec.calls.size());
    // Widths are whole numbers, so size 12 cannot fit into width7 + 0.5.
    EXPECT_TRUE(canvas.TextInWidth({100, 50}, text, OverlayColour{255, 255, 255}, width7 + 0.5));
    EXPECT_EQ(RasterX(at), 100 - width7 / 2);
    // No size fits: nothing drawn.
    at = int(rec.calls.size());
    EXPECT_FALSE(canvas.TextInWidth({100, 50}, text, OverlayColour{255, 255, 255}, width7 - 1));
    EXPECT_EQ(rec.Find("rasterpos", at), -1);
}

TEST_F(GLOverlayPainterTest, DiscsOutlinedTrianglesAndTexts)
{
    GLOverlayPainter painter(*renderer);
    EXPECT_TRUE(painter.OverOpenGL());
    painter.Line({0, 0}, {9, 9}, {255, 0, 0}, 2);
    EXPECT_EQ(rec.calls, (Strings{"linewidth 2", "color3ub 255 0 0", "begin 3", "vertex 0 0 0", "vertex 9 9 0", "end",
                                  "linewidth 1"}));
    rec.calls.clear();
    painter.Disc({50, 60}, 10, {128, 0, 0});
    // Only the start of the disc is fixed here: colour, primitive and the centre as first vertex.
    // The number of rim points is left open.
    EXPECT_EQ(rec.calls.front(), "color3ub 128 0 0");
    EXPECT_EQ(rec.calls[1], "begin 6");
    EXPECT_EQ(rec.calls[2], "vertex 50 60 0");
    rec.calls.clear();
    painter.Triangle({OverlayPoint{0, 0}, OverlayPoint{10, 0}, OverlayPoint{5, 8}}, {255, 0, 0}, OverlayColour{0, 255, 0});
    // The outline takes the first colour and closes on the first corner; the second colour appears
    // in no call.
    EXPECT_EQ(rec.calls, (Strings{"color3ub 255 0 0", "begin 3", "vertex 0 0 0", "vertex 10 0 0", "vertex 5 8 0",
                                  "vertex 0 0 0", "end"}));
    rec.calls.clear();
    const int width = renderer->GetTextWidth("3", 12);
    painter.Text({40, 30}, "3", {0, 0, 0});
    EXPECT_GE(rec.Find("color3ub 0 0 0"), 0);
    EXPECT_EQ(rec.calls[size_t(rec.Find("rasterpos"))], "rasterpos " + std::to_string(40 - width / 2) + " 30");
}

} // namespace
