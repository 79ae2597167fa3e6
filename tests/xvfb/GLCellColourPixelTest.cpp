// The cell colour washes and the Vegetation Aids on a real context (Mesa's
// software GL under Xvfb): a flat white fixture terrain seen from straight
// above, with the grass mask painted on one cell column, the water mask on
// another and a checkpoint on a third; each shows its blended colour at the
// pixel its cell projects to, and the unwashed ground stays white.

#include "gl/GLCall.h"
#include "gl/OpenGLTerrainRenderer.h"
#include "gl/QtGlDevice.h"
#include "render/TextureDB.h"
#include "track/TrackObject.h"
#include "track/TrackPOD.h"

#include "GLPaintWidget.h"

#include <QImage>
#include <QOpenGLContext>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

namespace {

constexpr int kSize = 64;
constexpr uint8_t kWhite = 10, kBackground = 12;

// An uncompressed TGA of one row, 8-bit grey (channels 1) or colour given as R, G, B.
std::vector<uint8_t> RowTga(int width, int channels, const std::vector<uint8_t>& pixels)
{
    std::vector<uint8_t> bytes = {0, 0, uint8_t(channels == 1 ? 3 : 2), 0, 0, 0, 0, 0, 0, 0, 0, 0};
    bytes.push_back(uint8_t(width));
    bytes.push_back(uint8_t(width >> 8));
    bytes.push_back(1);
    bytes.push_back(0);
    bytes.push_back(uint8_t(channels * 8));
    bytes.push_back(0x20);
    for (std::size_t i = 0; i + std::size_t(channels) <= pixels.size(); i += std::size_t(channels))
        for (int c = channels - 1; c >= 0; --c)
            bytes.push_back(pixels[i + std::size_t(c)]);
    return bytes;
}

struct Scene
{
    CTextureDB textures;
    CTrackPOD track;
    int drawn = 0;
    // Screen points of the centres of cells (1, 128) washed green, (3, 128)
    // washed orange, (2, 126) under the checkpoint disc and (0, 128) bare.
    std::array<std::array<int, 2>, 4> at{};

    Scene()
    {
        std::array<CTextureDB::PaletteEntry, 256> palette{};
        palette[kWhite] = {255, 255, 255, 0};
        palette[kBackground] = {0, 0, 0, 0};
        textures.SetPaletteFromEntries(palette);
        textures.Add(std::vector<uint8_t>(16 * 16, kWhite), 16, 16, "white");
        std::fill_n(track.terrain.GetHeights8(), 256 * 256, uint8_t(0));
        std::fill_n(track.terrain.GetTileMap(), 256 * 256, uint16_t(0));
        // One mask row over the world: column x is cell column x.
        std::vector<uint8_t> grass(256 * 3, 0);
        grass[1 * 3 + 1] = 200;
        track.vegetation.SetMask(kGrassLayer, platform::MakeBlob(RowTga(256, 3, grass)), "tga");
        std::vector<uint8_t> water(256, 0);
        water[3] = 255;
        track.SetWaterMask(platform::MakeBlob(RowTga(256, 1, water)), "tga");
        track.vegetation.corridorFt = 0.0f;
        auto checkpoint = std::make_unique<TrackObject>();
        checkpoint->type = kObjectCheckpoint;
        checkpoint->x = 160; // the centre of cell 2
        checkpoint->z = 126 * 64 + 32;
        checkpoint->length = 17; // a disc of some 12 ft: inside its cell
        checkpoint->width = 17;
        track.objects.Set(0, std::move(checkpoint));
    }

    void Draw(COpenGLTerrainRenderer& renderer, gl::GlDevice& device)
    {
        renderer.SetCamera(2 * 64, 128 * 64 + 32, 400, 2, 128, 0, 1800);
        renderer.SetFastPaths(1);
        renderer.DisplayOptions().vegetationMaskWash = 1;
        renderer.DisplayOptions().showWaterStrength = 1;
        if (!renderer.BeginFrame(&device, kSize, kSize, &textures, kBackground, 0, 0))
            return;
        drawn = renderer.DrawTerrain(kSize / 2, kSize / 2, &track, &textures, 2, 128, 17, 0, 0, 0, kBackground, 0);
        renderer.DrawVegetationMaskWash(&track);
        renderer.DrawWaterStrengthOverlay(&track, 50);
        Gl(&gl::FunctionTable::pushAttrib, gl::kColorBufferBit | gl::kEnableBit | gl::kDepthBufferBit |
                                               gl::kPolygonBit | gl::kCurrentBit);
        renderer.DrawVegetationAids(&track);
        Gl(&gl::FunctionTable::popAttrib);
        const std::array<std::array<float, 2>, 4> cells{{{1.5f, 128.5f}, {3.5f, 128.5f}, {2.5f, 126.5f},
                                                         {0.5f, 128.5f}}};
        for (std::size_t i = 0; i < cells.size(); ++i) {
            float depth = 0;
            renderer.ProjectToScreen({(cells[i][0] - 2) * 4096, (cells[i][1] - 128) * 4096, 0}, at[i][0], at[i][1],
                                     &depth);
        }
        renderer.EndFrame();
    }
};

bool Near(QRgb pixel, int r, int g, int b, int tolerance)
{
    return std::abs(qRed(pixel) - r) <= tolerance && std::abs(qGreen(pixel) - g) <= tolerance &&
           std::abs(qBlue(pixel) - b) <= tolerance;
}

// src over white at alpha / 255.
int OverWhite(int value, int alpha)
{
    return (value * alpha + 255 * (255 - alpha) + 127) / 255;
}

TEST(GLCellColourPixelTest, MaskWashWaterStrengthAndCheckpointClearingAtTheirCells)
{
    Scene scene;
    COpenGLTerrainRenderer renderer;
    QWidget window;
    window.resize(kSize, kSize);
    auto* widget = new GLPaintWidget;
    widget->setParent(&window);
    widget->setGeometry(0, 0, kSize, kSize);
    gl::QtGlDevice device(widget);
    widget->paint = [&] { scene.Draw(renderer, device); };
    window.show();
    ProcessUntil([&] { return widget->context() && widget->context()->isValid(); });
    ASSERT_TRUE(device.HasContext()) << "no GL context under Xvfb";

    const QImage image = widget->grabFramebuffer();
    ASSERT_EQ(scene.drawn, 1) << renderer.GetErrorCode();
    for (const auto& p : scene.at)
        ASSERT_TRUE(p[0] >= 0 && p[0] < kSize && p[1] >= 0 && p[1] < kSize) << p[0] << " " << p[1];
    auto pixel = [&](std::size_t i) { return image.pixel(scene.at[i][0], scene.at[i][1]); };
    EXPECT_TRUE(Near(pixel(0), OverWhite(0, 115), OverWhite(200, 115), OverWhite(0, 115), 3))
        << "grass wash " << std::hex << pixel(0);
    EXPECT_TRUE(Near(pixel(1), OverWhite(255, 153), OverWhite(140, 153), OverWhite(0, 153), 3))
        << "water strength " << std::hex << pixel(1);
    EXPECT_TRUE(Near(pixel(2), OverWhite(255, 72), OverWhite(120, 72), OverWhite(200, 72), 3))
        << "checkpoint clearing " << std::hex << pixel(2);
    EXPECT_TRUE(Near(pixel(3), 255, 255, 255, 0)) << "bare ground " << std::hex << pixel(3);
    widget->paint = nullptr;
    renderer.Release();
}

} // namespace
