// The terrain pass on a real context (Mesa's software GL under Xvfb): a flat
// fixture terrain of two textures seen from straight above lands on the pixels
// our projection puts its cells at, and in the wrap display mode the ground
// beyond the world edge shows the wrapped cells, tinted.

#include "gl/OpenGLTerrainRenderer.h"
#include "gl/QtGlDevice.h"
#include "render/TextureDB.h"
#include "track/TrackPOD.h"

#include "GLPaintWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>

namespace {

constexpr int kSize = 64;
constexpr uint8_t kRed = 10, kBlue = 11, kBackground = 12;

using PassWidget = GLPaintWidget;

struct Terrain
{
    CTextureDB textures;
    CTrackPOD track;
    bool wrap = false;
    int drawn = 0;
    // Screen columns of the cell centres x = 1.5 (red), 3.5 (blue) and -1.5 (beyond the edge).
    int redX = -1, blueX = -1, outsideX = -1, rowY = -1;

    Terrain()
    {
        std::array<CTextureDB::PaletteEntry, 256> palette{};
        palette[kRed] = {255, 0, 0, 0};
        palette[kBlue] = {0, 0, 255, 0};
        palette[kBackground] = {0, 255, 0, 0};
        textures.SetPaletteFromEntries(palette);
        textures.Add(std::vector<uint8_t>(16 * 16, kRed), 16, 16, "red");
        textures.Add(std::vector<uint8_t>(16 * 16, kBlue), 16, 16, "blue");
        std::fill_n(track.terrain.GetHeights8(), 256 * 256, uint8_t(0));
        // Slot 1 (blue) on columns 2..127, slot 0 (red) elsewhere, the last columns too.
        uint16_t* words = track.terrain.GetTileMap();
        for (int z = 0; z < 256; ++z)
            for (int x = 0; x < 256; ++x)
                words[z * 256 + x] = (x >= 2 && x < 128) ? 1 : 0;
    }

    void Draw(COpenGLTerrainRenderer& renderer, gl::GlDevice& device)
    {
        // Straight down over the line between cells 1 and 2, some 6 cells wide on screen.
        renderer.SetCamera(2 * 64, 128 * 64 + 32, 400, 2, 128, 0, 1800);
        renderer.SetFastPaths(1);
        renderer.SetWrapDisplayMode(wrap ? 1 : 0);
        renderer.SetWrapBorderDrawn(false);
        if (!renderer.BeginFrame(&device, kSize, kSize, &textures, kBackground, 0, 0))
            return;
        drawn = renderer.DrawTerrain(kSize / 2, kSize / 2, &track, &textures, 2, 128, 17, 0, 0, 0,
                                     kBackground, 0);
        float depth = 0;
        int y = 0;
        renderer.ProjectToScreen({1.5f * 4096 - 2 * 4096, 2048, 0}, redX, rowY, &depth);
        renderer.ProjectToScreen({3.5f * 4096 - 2 * 4096, 2048, 0}, blueX, y, &depth);
        renderer.ProjectToScreen({-1.5f * 4096 - 2 * 4096, 2048, 0}, outsideX, y, &depth);
        renderer.EndFrame();
    }
};

bool Near(QRgb pixel, int r, int g, int b, int tolerance)
{
    return std::abs(qRed(pixel) - r) <= tolerance && std::abs(qGreen(pixel) - g) <= tolerance &&
           std::abs(qBlue(pixel) - b) <= tolerance;
}

TEST(GLTerrainPassPixelTest, CellsLandWhereTheyProjectAndTheWrappedGroundIsTinted)
{
    Terrain terrain;
    COpenGLTerrainRenderer renderer;
    QWidget window;
    window.resize(kSize, kSize);
    auto* widget = new PassWidget;
    widget->setParent(&window);
    widget->setGeometry(0, 0, kSize, kSize);
    gl::QtGlDevice device(widget);
    widget->paint = [&] { terrain.Draw(renderer, device); };
    window.show();
    ProcessUntil([&] { return widget->context() && widget->context()->isValid(); });
    ASSERT_TRUE(device.HasContext()) << "no GL context under Xvfb";

    QImage image = widget->grabFramebuffer();
    ASSERT_EQ(terrain.drawn, 1) << renderer.GetErrorCode();
    ASSERT_TRUE(terrain.outsideX >= 0 && terrain.outsideX < terrain.redX && terrain.redX < kSize / 2 &&
                terrain.blueX > kSize / 2 && terrain.blueX < kSize && terrain.rowY >= 0 &&
                terrain.rowY < kSize);
    EXPECT_TRUE(Near(image.pixel(terrain.redX, terrain.rowY), 255, 0, 0, 0))
        << std::hex << image.pixel(terrain.redX, terrain.rowY);
    EXPECT_TRUE(Near(image.pixel(terrain.blueX, terrain.rowY), 0, 0, 255, 0));
    EXPECT_TRUE(Near(image.pixel(terrain.outsideX, terrain.rowY), 0, 255, 0, 0)) << "nothing beyond the edge";
    EXPECT_FALSE(renderer.GetWrapBorderDrawn());

    // The wrap display mode: cell -2 shows cell 254 (red) as 0.35 x (0.7, 0.8, 0.95) + 0.65 x red.
    terrain.wrap = true;
    widget->update();
    image = widget->grabFramebuffer();
    EXPECT_TRUE(renderer.GetWrapBorderDrawn());
    const QRgb tinted = image.pixel(terrain.outsideX, terrain.rowY);
    EXPECT_TRUE(Near(tinted, 228, 71, 85, 3)) << std::hex << tinted;
    EXPECT_TRUE(Near(image.pixel(terrain.redX, terrain.rowY), 255, 0, 0, 0))
        << "the world itself is not tinted";
    widget->paint = nullptr;
    renderer.Release();
}

} // namespace
