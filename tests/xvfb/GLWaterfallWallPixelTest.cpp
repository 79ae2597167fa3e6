// Waterfalls and walls on a real context (Mesa's software GL under Xvfb),
// seen from straight above: the falling water blends over what lies below,
// the crest and the wall's ground line land on the pixels they run through.

#include "gl/OpenGLTerrainRenderer.h"
#include "gl/QtGlDevice.h"
#include "render/TextureDB.h"
#include "water/WallDrawList.h"
#include "water/WaterfallDrawList.h"

#include "GLPaintWidget.h"

#include <QImage>
#include <QOpenGLContext>
#include <gtest/gtest.h>

namespace {

constexpr int kSize = 64;
constexpr uint8_t kBackground = 12; // green

struct Surface : GLPaintSurface
{
    Surface() : GLPaintSurface(kSize, kBackground) {}
};

QColor ColourAt(const QImage& image, int x, int y)
{
    return QColor::fromRgb(image.pixel(x, y));
}

// Whether a pixel within one of (x, y) has the colour, each channel within tolerance.
bool Near(const QImage& image, int x, int y, QColor want, int tolerance)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const QColor c = ColourAt(image, x + dx, y + dy);
            if (std::abs(c.red() - want.red()) <= tolerance && std::abs(c.green() - want.green()) <= tolerance &&
                std::abs(c.blue() - want.blue()) <= tolerance)
                return true;
        }
    return false;
}

WaterfallStream Stream(float x, float z0, float z1)
{
    WaterfallStream s;
    s.points = {{x, 0.0f, z0}, {x, 0.0f, z1}};
    s.pointCount = 2;
    return s;
}

TEST(GLWaterfallWallPixelTest, WaterCrestAndWallLandOnTheirPixels)
{
    Surface s;
    COpenGLTerrainRenderer renderer;

    // About 4 ft a pixel: water between two streams over x 290..350, z 280..310;
    // the crest at z 320 flowing to +z (its arrow away from the water); a
    // wall at z 350.
    WaterfallSolution solution;
    solution.streams = {Stream(290, 280, 310), Stream(350, 280, 310)};
    solution.streamCount = 2;
    std::vector<WaterfallDrawRecord> falls(1);
    WaterfallDrawRecord& fall = falls[0];
    fall.pointCount = 2;
    fall.x = {290, 350};
    fall.z = {320, 320};
    fall.flowZ = {1, 1};
    fall.solution = &solution;
    fall.opacity = 100;
    std::vector<WallDrawRecord> walls(1);
    WallDrawRecord& wall = walls[0];
    wall.pathCount = 2;
    wall.pathX = {280, 360};
    wall.pathZ = {350, 350};
    wall.pathY = {0, 0};
    wall.gaps = {0, 0};
    wall.height = 5;
    wall.thickness = 1;

    std::array<int, 2> water{-1, -1}, crest{-1, -1}, line{-1, -1}, ground{-1, -1};
    s.widget->paint = [&] {
        renderer.SetCamera(64 * 10, 64 * 10, 400, 10, 10, 0, 1800);
        if (!renderer.BeginFrame(&s.device, kSize, kSize, &s.textures, kBackground, 0, 0))
            return;
        renderer.SetPerspective(kSize / 2, kSize / 2);
        renderer.SetWindowTransform(kSize / 2, kSize / 2);
        renderer.SetTerrainWindow({17, 2, 2, true, false});
        const GLTransform& t = renderer.GetCachedWorldTransform();
        auto project = [&](double x, double z, std::array<int, 2>& out) {
            const Vec3f p{float((x - 320) * 128), float((z - 320) * 128), 0.0f};
            Vec3f eye{};
            for (size_t i = 0; i < 3; ++i)
                eye[i] = t.axes[i] * p[0] + t.axes[3 + i] * p[1] + t.axes[6 + i] * p[2] + t.t[i];
            renderer.ProjectEyePoint(eye, out[0], out[1], nullptr);
        };
        project(320, 295, water);
        project(300, 320, crest);
        project(300, 350, line);
        project(372, 295, ground); // beside the water, off the crest and the wall: nothing
        renderer.DrawWaterfalls(falls.data(), int(falls.size()));
        renderer.DrawWalls(walls.data(), int(walls.size()));
        renderer.EndFrame();
    };
    ASSERT_TRUE(s.Show()) << "no GL context under Xvfb";
    const QImage image = s.widget->grabFramebuffer();
    for (const auto& p : {water, crest, line, ground})
        ASSERT_TRUE(p[0] >= 2 && p[0] < kSize - 2 && p[1] >= 2 && p[1] < kSize - 2) << p[0] << "," << p[1];
    // White at 0.6 over green.
    const QColor sheet = ColourAt(image, water[0], water[1]);
    EXPECT_NEAR(sheet.red(), 153, 2);
    EXPECT_NEAR(sheet.green(), 255, 2);
    EXPECT_NEAR(sheet.blue(), 153, 2);
    EXPECT_TRUE(Near(image, crest[0], crest[1], QColor(0, 219, 255), 2)) << crest[0] << "," << crest[1];
    EXPECT_TRUE(Near(image, line[0], line[1], QColor(255, 255, 255), 1)) << line[0] << "," << line[1];
    EXPECT_EQ(ColourAt(image, ground[0], ground[1]), QColor(0, 255, 0));
    s.widget->paint = nullptr;
    renderer.Release();
}

} // namespace
