// Overlays and water on a real context (Mesa's software GL under Xvfb): a
// filled circle, a thick line and text land on the pixels they were drawn at,
// and the water plane covers the cells under the water level, seen through
// the camera, and leaves dry cells alone.

#include "gl/OpenGLTerrainRenderer.h"
#include "gl/QtGlDevice.h"
#include "render/TextureDB.h"
#include "track/SunMaths.h"
#include "track/TrackPOD.h"

#include "GLPaintWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <utility>

namespace {

// Drives the renderer from a widget's paint lambda, reads the framebuffer back and compares single
// pixels with the colours expected there. Each test sets its lambda, shows the window and grabs. A
// grab runs the lambda again, so what it writes by reference belongs to the picture returned.
// Drawing stands between BeginFrame and EndFrame, and overlay drawing also between BeginOverlay
// and EndOverlay. The water and lake tests work out their sample points in the same paint, from
// the renderer's cached world transform. Every test ends by clearing the lambda and then releasing
// the renderer.
constexpr int kSize = 64;
constexpr uint8_t kBackground = 12; // green

struct Surface : GLPaintSurface
{
    Surface() : GLPaintSurface(kSize, kBackground) {}
    QImage Grab() { return widget->grabFramebuffer(); }
};

uint32_t Rgb(const QImage& image, int x, int y)
{
    // The mask drops alpha, so results compare as 0xRRGGBB. The overlay calls take their colours
    // the other way round, as 0x00BBGGRR: 0x00FF0000 given to FillCircle reads back here as
    // 0x0000FF, blue.
    return image.pixel(x, y) & 0xFFFFFF;
}

TEST(GLOverlayWaterPixelTest, OverlayPrimitivesAndTextLandOnTheirPixels)
{
    Surface s;
    COpenGLTerrainRenderer renderer;
    int drawn = 0;
    s.widget->paint = [&] {
        if (!renderer.BeginFrame(&s.device, kSize, kSize, &s.textures, kBackground, 0, 0))
            return;
        if (renderer.BeginOverlay()) {
            renderer.FillCircle(16, 40, 6, 0x00FF0000); // blue
            const std::vector<std::array<int, 2>> line = {{4, 8}, {60, 8}};
            renderer.DrawThickPolyline(line, 0x000000FF, 3.0f, false); // red
            drawn = renderer.DrawText(34, 56, "MM", 0x00FFFFFF, 0);
            renderer.EndOverlay();
        }
        renderer.EndFrame();
    };
    ASSERT_TRUE(s.Show()) << "no GL context under Xvfb";
    const QImage image = s.Grab();
    ASSERT_EQ(image.width(), kSize);
    EXPECT_EQ(drawn, 1);
    EXPECT_EQ(Rgb(image, 16, 40), 0x0000FFu) << "circle centre";
    EXPECT_EQ(Rgb(image, 30, 8), 0xFF0000u) << "line, y down from the top";
    EXPECT_EQ(Rgb(image, 30, 20), 0x00FF00u) << "background";
    // The text's baseline is y 56: white pixels just above it, right of x 34.
    int white = 0;
    // Rows 40 to 56 and columns 30 to 63 enclose the text, which starts at x 34. The circle spans
    // columns 10 to 22 and stays out of the count.
    for (int y = 40; y < 57; ++y)
        for (int x = 30; x < kSize; ++x)
            white += Rgb(image, x, y) == 0xFFFFFFu;
    EXPECT_GT(white, 4);
    // The same columns above row 40 must hold no white at all, which catches text drawn too high
    // or upside down about its baseline.
    for (int y = 0; y < 40; ++y)
        for (int x = 30; x < kSize; ++x) {
            ASSERT_NE(Rgb(image, x, y), 0xFFFFFFu) << x << "," << y;
        }
    // The lambda refers to the renderer, which is declared after s and so destroyed before it.
    // Clearing the lambda first keeps a late paint from reaching a dead renderer.
    s.widget->paint = nullptr;
    renderer.Release();
}

// The first and last column holding a white pixel, or {-1, -1}.
std::pair<int, int> WhiteColumns(const QImage& image)
{
    std::pair<int, int> span{-1, -1};
    // Goes column by column and leaves a column at its first white pixel. The first hit sets both
    // ends and later ones move only the second: white in columns 8 and 20 gives {8, 20}.
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (Rgb(image, x, y) == 0xFFFFFFu) {
                if (span.first < 0)
                    span.first = x;
                span.second = x;
                break;
            }
    return span;
}

TEST(GLOverlayWaterPixelTest, TextKeepsItsSpaces)
{
    Surface s;
    COpenGLTerrainRenderer renderer;
    // Captured by reference, so changing it between two grabs changes what the next paint draws
    // without a new lambda.
    std::string text;
    s.widget->paint = [&] {
        if (!renderer.BeginFrame(&s.device, kSize, kSize, &s.textures, kBackground, 0, 0))
            return;
        if (renderer.BeginOverlay()) {
            renderer.DrawText(8, 40, text.c_str(), 0x00FFFFFF, 0);
            renderer.EndOverlay();
        }
        renderer.EndFrame();
    };
    ASSERT_TRUE(s.Show()) << "no GL context under Xvfb";
    text = "II";
    const auto close = WhiteColumns(s.Grab());
    text = "I I";
    const auto spaced = WhiteColumns(s.Grab());
    ASSERT_GE(close.first, 8);
    EXPECT_EQ(spaced.first, close.first);
    // The space moves the second I right by its advance.
    int advance = 0;
    // Text widths are asked for inside a frame, so a second paint lambda does the measuring. The
    // two strings differ only by the space, so the difference of their widths is what the space
    // adds.
    s.widget->paint = [&] {
        if (renderer.BeginFrame(&s.device, kSize, kSize, &s.textures, kBackground, 0, 0)) {
            advance = renderer.GetTextWidth("I I", 12) - renderer.GetTextWidth("II", 12);
            renderer.EndFrame();
        }
    };
    // Grabbed only to make the paint run; the picture itself is not used.
    s.Grab();
    ASSERT_GT(advance, 0);
    // Both strings start in the same column and end in the same letter, so the last white column
    // has to shift by exactly the width of the space.
    EXPECT_EQ(spaced.second - close.second, advance);
    s.widget->paint = nullptr;
    renderer.Release();
}

TEST(GLOverlayWaterPixelTest, OverlaysStillDrawWhenTheSunIsBehindTheCamera)
{
    Surface s;
    COpenGLTerrainRenderer renderer;
    TrackLighting lighting;
    lighting.sun = {0, -65536, 0}; // straight overhead, behind a camera looking down
    bool overlay = false;
    s.widget->paint = [&] {
        renderer.SetCamera(64 * 10, 64 * 10, 400, 10, 10, 0, 1800);
        if (!renderer.BeginFrame(&s.device, kSize, kSize, &s.textures, kBackground, 0, 0))
            return;
        renderer.SetPerspective(kSize / 2, kSize / 2);
        renderer.SetWindowTransform(kSize / 2, kSize / 2);
        // The markers are drawn three times before the overlay begins, and BeginOverlay must still
        // return 1 afterwards.
        for (int frame = 0; frame < 3; ++frame)
            renderer.DrawSunMarkers(&lighting);
        overlay = renderer.BeginOverlay() == 1;
        if (overlay) {
            renderer.FillCircle(32, 32, 8, 0x00FF0000);
            renderer.EndOverlay();
        }
        renderer.EndFrame();
    };
    ASSERT_TRUE(s.Show()) << "no GL context under Xvfb";
    const QImage image = s.Grab();
    EXPECT_TRUE(overlay);
    EXPECT_EQ(Rgb(image, 32, 32), 0x0000FFu);
    // The corner lies about 42 pixels from the circle's centre, far outside its radius of 8, so
    // anything but green there comes from the sun markers.
    EXPECT_EQ(Rgb(image, 2, 2), 0x00FF00u) << "no sun disc in the picture";
    s.widget->paint = nullptr;
    renderer.Release();
}

TEST(GLOverlayWaterPixelTest, WaterPlaneCoversTheSubmergedCellsOnly)
{
    Surface s;
    CTrackPOD track;
    std::fill_n(track.terrain.GetHeights8(), 256 * 256, uint8_t(20));
    // Cells 8..11 x 8..11 have every corner under water level 40.
    for (int z = 8; z <= 12; ++z)
        for (int x = 8; x <= 12; ++x)
            track.terrain.GetHeights8()[size_t(z) * 256 + size_t(x)] = 0;
    track.SetWaterLevel(40);
    COpenGLTerrainRenderer renderer;
    std::vector<std::array<int, 2>> wet, dry;
    // Where the centres of the cells around the camera land through the
    // window transform: under the water, or dry and not next to it.
    auto place = [&] {
        // Every paint calls this, so the lists start empty each time; otherwise points from
        // earlier paints would pile up.
        wet.clear();
        dry.clear();
        const GLTransform& t = renderer.GetCachedWorldTransform();
        for (int cz = 2; cz <= 18; ++cz)
            for (int cx = 2; cx <= 18; ++cx) {
                // Positions are relative to the camera's cell 10, with 4096 units to a cell and
                // 2048 to its middle: cell 8 gives -2 * 4096 + 2048 = -6144. The third component
                // is the height, water level 40 times 48 = 1920, so the point lies on the water
                // plane and not on the ground.
                const Vec3f p{float((cx - 10) * 4096 + 2048), float((cz - 10) * 4096 + 2048), 40 * 48};
                Vec3f eye{};
                // Each component of p scales three consecutive entries of axes, and the
                // translation is added last.
                for (size_t i = 0; i < 3; ++i)
                    eye[i] = t.axes[i] * p[0] + t.axes[3 + i] * p[1] + t.axes[6 + i] * p[2] + t.t[i];
                int x = 0, y = 0;
                // Points that do not project, or that fall within two pixels of the window's edge,
                // are left out.
                if (!renderer.ProjectEyePoint(eye, x, y, nullptr) || x < 2 || y < 2 || x >= kSize - 2 ||
                    y >= kSize - 2)
                    continue;
                // The second test reaches one cell further on each side. Cell (7, 9) is therefore
                // in neither list, as its pixels are too close to the water's edge to judge, while
                // (6, 9) counts as dry.
                const bool under = cx >= 8 && cx <= 11 && cz >= 8 && cz <= 11;
                const bool beside = cx >= 7 && cx <= 12 && cz >= 7 && cz <= 12;
                if (under)
                    wet.push_back({x, y});
                else if (!beside)
                    dry.push_back({x, y});
            }
    };
    s.widget->paint = [&] {
        renderer.SetCamera(64 * 10, 64 * 10, 400, 10, 10, 0, 1800);
        if (!renderer.BeginFrame(&s.device, kSize, kSize, &s.textures, kBackground, 0, 0))
            return;
        // The screen centre, as the terrain pass stores it.
        renderer.SetPerspective(kSize / 2, kSize / 2);
        // Straight down at the pool from above it.
        renderer.SetCamera(64 * 10, 64 * 10, 400, 10, 10, 0, 1800);
        renderer.SetWindowTransform(kSize / 2, kSize / 2);
        // Comes after the camera, the perspective and the window transform are set, because the
        // sample points are projected through them.
        place();
        // A window of 17 cells from cell 2 reaches cell 18, the same range that the loops in
        // place() run over, with the camera's cell 10 in the middle.
        renderer.SetTerrainWindow({17, 2, 2, true, false});
        renderer.DrawWaterPlane(&s.textures, &track, kBackground, 100);
        renderer.EndFrame();
    };
    ASSERT_TRUE(s.Show()) << "no GL context under Xvfb";
    const QImage image = s.Grab();
    // With an empty list the loops below would check nothing and still pass.
    ASSERT_FALSE(wet.empty()) << "no submerged cell in view";
    ASSERT_FALSE(dry.empty()) << "no dry cell in view";
    for (const auto& p : wet)
        EXPECT_EQ(Rgb(image, p[0], p[1]), 0x1E64C8u) << p[0] << "," << p[1];
    for (const auto& p : dry)
        EXPECT_EQ(Rgb(image, p[0], p[1]), 0x00FF00u) << p[0] << "," << p[1];
    s.widget->paint = nullptr;
    renderer.Release();
}

TEST(GLOverlayWaterPixelTest, LakeRimRunsAlongTheLakeEdge)
{
    Surface s;
    CTrackPOD track;
    // A basin of ground byte 2 (corners 4..12) in ground of byte 30, one lake at 20 ft.
    uint8_t* h = track.terrain.GetHeights8();
    for (int z = 0; z < 256; ++z)
        for (int x = 0; x < 256; ++x)
            h[size_t(z) * 256 + size_t(x)] = x >= 4 && x <= 12 && z >= 4 && z <= 12 ? 2 : 30;
    LakeEntry lake;
    // Lake heights count half feet, and a ground byte is worth four of them. Byte 2 is 8, below
    // the level of 40, and byte 30 is 120, well above it, so the water stays in the basin.
    lake.waterHeight = 40;
    lake.seedCount = 1;
    lake.seeds[0] = {8, 8};
    ASSERT_EQ(track.lakes.AddLake(lake), 0);
    {
        LakeGroundSnapshot snapshot(track);
        ASSERT_TRUE(snapshot.filled);
        track.lakes.Solve(snapshot.ground, track.GetWaterLevel());
    }
    const auto map = track.lakes.GetTileMap();
    // A cell with any corner in the basin lies under the lake: cells 3..12.
    ASSERT_EQ(map[8 * 256 + 3], 1);
    ASSERT_EQ(map[8 * 256 + 2], 0);
    track.lakes.SetNotchMode(LakeNotchMode::NotchTiles);
    COpenGLTerrainRenderer renderer;
    renderer.DisplayOptions().showLakeWalls = 1;
    // The -1 values stay if the frame never begins, and then the range checks after the grab fail
    // instead of reading a wrong pixel.
    int edgeX = -1, edgeY = -1, dryX = -1, dryY = -1;
    s.widget->paint = [&] {
        renderer.SetCamera(64 * 6, 64 * 8, 400, 6, 8, 0, 1800);
        if (!renderer.BeginFrame(&s.device, kSize, kSize, &s.textures, kBackground, 0, 0))
            return;
        renderer.SetPerspective(kSize / 2, kSize / 2);
        renderer.SetWindowTransform(kSize / 2, kSize / 2);
        renderer.SetTerrainWindow({17, 0, 0, true, false});
        renderer.DrawLakes(&track, 0); // rims alone
        const GLTransform& t = renderer.GetCachedWorldTransform();
        // Takes x and z in cells, where whole numbers are corners and halves are middles. With the
        // camera at cell (6, 8), the point (3.0, 8.5) becomes (-12288, 2048).
        auto project = [&](float x, float z, float height, int& sx, int& sy) {
            const Vec3f p{(x - 6) * 4096, (z - 8) * 4096, height};
            Vec3f eye{};
            for (size_t i = 0; i < 3; ++i)
                eye[i] = t.axes[i] * p[0] + t.axes[3 + i] * p[1] + t.axes[6 + i] * p[2] + t.t[i];
            renderer.ProjectEyePoint(eye, sx, sy, nullptr);
        };
        // The rim cell (2, 8) left of the lake: its edge x = 3 a foot above the ground (byte 30).
        project(3.0f, 8.5f, 30 * 4 * 48 + 96, edgeX, edgeY);
        // Despite the variables' name this point is inside the lake, at its water level. With the
        // surface left out and no ground drawn, the background must show through.
        project(6.5f, 6.5f, 40 * 48, dryX, dryY);
        renderer.EndFrame();
    };
    ASSERT_TRUE(s.Show()) << "no GL context under Xvfb";
    const QImage image = s.Grab();
    ASSERT_TRUE(edgeX >= 2 && edgeX < kSize - 2 && edgeY >= 2 && edgeY < kSize - 2) << edgeX << "," << edgeY;
    int rim = 0;
    // Looks at the 3 x 3 pixels around the projected point, since a thin line may be rasterised
    // one pixel beside it. The two-pixel margin asserted above keeps these reads inside the image.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            rim += Rgb(image, edgeX + dx, edgeY + dy) == 0x1E64C8u;
    EXPECT_GT(rim, 0) << "the rim line near " << edgeX << "," << edgeY;
    ASSERT_TRUE(dryX >= 0 && dryX < kSize && dryY >= 0 && dryY < kSize);
    EXPECT_EQ(Rgb(image, dryX, dryY), 0x00FF00u) << "no surface at opacity 0";
    s.widget->paint = nullptr;
    renderer.Release();
}

} // namespace
