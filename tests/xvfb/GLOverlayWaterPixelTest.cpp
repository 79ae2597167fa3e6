// Overlays and water on a real context (Mesa's software GL under Xvfb): a
// filled circle, a thick line and text land on the pixels they were drawn at,
// and the water plane covers the cells under the water level, seen through
// the camera, and leaves dry cells alone.

#include "gl/OpenGLTerrainRenderer.h"
#include "gl/QtGlDevice.h"
#include "render/TextureDB.h"
#include "track/TrackPOD.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <functional>
#include <gtest/gtest.h>

namespace {

constexpr int kSize = 64;
constexpr uint8_t kBackground = 12; // green

class PaintWidget : public QOpenGLWidget
{
public:
    std::function<void()> paint;

protected:
    void paintGL() override
    {
        if (paint)
            paint();
    }
};

void ProcessUntil(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

struct Surface
{
    QWidget window;
    PaintWidget* widget = new PaintWidget;
    gl::QtGlDevice device{widget};
    CTextureDB textures;

    Surface()
    {
        std::array<CTextureDB::PaletteEntry, 256> palette{};
        palette[kBackground] = {0, 255, 0, 0};
        textures.SetPaletteFromEntries(palette);
        window.resize(kSize, kSize);
        widget->setParent(&window);
        widget->setGeometry(0, 0, kSize, kSize);
    }
    bool Show()
    {
        window.show();
        ProcessUntil([&] { return widget->context() && widget->context()->isValid(); });
        return device.HasContext();
    }
    QImage Grab() { return widget->grabFramebuffer(); }
};

uint32_t Rgb(const QImage& image, int x, int y)
{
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
    for (int y = 40; y < 57; ++y)
        for (int x = 30; x < kSize; ++x)
            white += Rgb(image, x, y) == 0xFFFFFFu;
    EXPECT_GT(white, 4);
    for (int y = 0; y < 40; ++y)
        for (int x = 30; x < kSize; ++x) {
            ASSERT_NE(Rgb(image, x, y), 0xFFFFFFu) << x << "," << y;
        }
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
        wet.clear();
        dry.clear();
        const GLTransform& t = renderer.GetCachedWorldTransform();
        for (int cz = 2; cz <= 18; ++cz)
            for (int cx = 2; cx <= 18; ++cx) {
                const Vec3f p{float((cx - 10) * 4096 + 2048), float((cz - 10) * 4096 + 2048), 40 * 48};
                Vec3f eye{};
                for (size_t i = 0; i < 3; ++i)
                    eye[i] = t.axes[i] * p[0] + t.axes[3 + i] * p[1] + t.axes[6 + i] * p[2] + t.t[i];
                int x = 0, y = 0;
                if (!renderer.ProjectEyePoint(eye, x, y, nullptr) || x < 2 || y < 2 || x >= kSize - 2 ||
                    y >= kSize - 2)
                    continue;
                const bool under = cx >= 8 && cx <= 11 && cz >= 8 && cz <= 11;
                const bool beside = cx >= 7 && cx <= 12 && cz >= 7 && cz <= 12;
                if (under)
                    wet.push_back({x, y});
                else if (!beside)
                    dry.push_back({x, y});
            }
    };
    s.widget->paint = [&] {
        renderer.SetCamera(64 * 10, 64 * 10, -400, 10, 10, 0, 0);
        if (!renderer.BeginFrame(&s.device, kSize, kSize, &s.textures, kBackground, 0, 0))
            return;
        // The screen centre, as the terrain pass stores it.
        renderer.SetPerspective(kSize / 2, kSize / 2);
        // Straight down at the pool from above it.
        renderer.SetCamera(64 * 10, 64 * 10, -400, 10, 10, 0, 0);
        renderer.SetWindowTransform(kSize / 2, kSize / 2);
        place();
        renderer.SetTerrainWindow({17, 2, 2, true, false});
        renderer.DrawWaterPlane(&s.textures, &track, kBackground, 100);
        renderer.EndFrame();
    };
    ASSERT_TRUE(s.Show()) << "no GL context under Xvfb";
    const QImage image = s.Grab();
    ASSERT_FALSE(wet.empty()) << "no submerged cell in view";
    ASSERT_FALSE(dry.empty()) << "no dry cell in view";
    for (const auto& p : wet)
        EXPECT_EQ(Rgb(image, p[0], p[1]), 0x1E64C8u) << p[0] << "," << p[1];
    for (const auto& p : dry)
        EXPECT_EQ(Rgb(image, p[0], p[1]), 0x00FF00u) << p[0] << "," << p[1];
    s.widget->paint = nullptr;
    renderer.Release();
}

} // namespace
