// The grid lines over the textured ground on a real context (Mesa's software
// GL under Xvfb): every pixel the lines cover when drawn alone still shows
// them over the ground, so the grid stays whole instead of breaking into
// dashes where the lines and the ground they lie on share their depth.

#include "GLPaintWidget.h"
#include "gl/OpenGLTerrainRenderer.h"
#include "render/TextureDB.h"
#include "track/TrackPOD.h"

#include <QImage>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

constexpr int kSide = 160;
constexpr uint8_t kGroundIndex = 20, kLinesIndex = 21, kBackgroundIndex = 22;

struct GridScene
{
    GLPaintSurface surface{kSide, kLinesIndex};
    CTrackPOD track;
    int wireOnly = 0;
    int drawn = 0;

    GridScene()
    {
        std::array<CTextureDB::PaletteEntry, 256> palette{};
        palette[kGroundIndex] = {255, 0, 0, 0};
        palette[kLinesIndex] = {0, 255, 0, 0};
        palette[kBackgroundIndex] = {0, 0, 255, 0};
        surface.textures.SetPaletteFromEntries(palette);
        surface.textures.Add(std::vector<uint8_t>(16 * 16, kGroundIndex), 16, 16, "ground");
        // Flat ground, textured from slot 0 everywhere.
        std::fill_n(track.terrain.GetHeights8(), 256 * 256, uint8_t(20));
        std::fill_n(track.terrain.GetTileMap(), 256 * 256, uint16_t(0));
    }

    void Draw(COpenGLTerrainRenderer& renderer)
    {
        // Looking down and ahead over the middle of the world: the grid recedes.
        renderer.SetCamera(128 * 64 + 32, 128 * 64 + 32, 250, 128, 128, 0, 1500);
        renderer.SetFastPaths(1);
        if (!renderer.BeginFrame(&surface.device, kSide, kSide, &surface.textures, kBackgroundIndex, 0, 0))
            return;
        drawn = renderer.DrawTerrain(kSide / 2, kSide / 2, &track, &surface.textures, 128, 128, 17, wireOnly,
                                     wireOnly ? 0 : kLinesIndex, kLinesIndex, kBackgroundIndex, 0);
        renderer.EndFrame();
    }
};

bool Green(QRgb p)
{
    return qGreen(p) >= 128 && qRed(p) < 128 && qBlue(p) < 128;
}

TEST(GLGridLinesPixelTest, LinesOverTheTexturedGroundAreAsWholeAsLinesAlone)
{
    GridScene scene;
    COpenGLTerrainRenderer renderer;
    scene.surface.widget->paint = [&] { scene.Draw(renderer); };
    ASSERT_TRUE(scene.surface.Show()) << "no GL context under Xvfb";

    // The lines alone, over the background.
    scene.wireOnly = 1;
    scene.surface.widget->update();
    const QImage alone = scene.surface.widget->grabFramebuffer();
    ASSERT_EQ(scene.drawn, 1) << renderer.GetErrorCode();

    // The same lines over the ground.
    scene.wireOnly = 0;
    scene.surface.widget->update();
    const QImage over = scene.surface.widget->grabFramebuffer();
    ASSERT_EQ(scene.drawn, 1) << renderer.GetErrorCode();

    int lines = 0, kept = 0, ground = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const QRgb a = alone.pixel(x, y), b = over.pixel(x, y);
            // Lines at full strength when alone: their centres.
            if (qGreen(a) >= 224 && qRed(a) <= 32 && qBlue(a) <= 32) {
                ++lines;
                kept += Green(b);
            }
            ground += qRed(b) >= 224 && qGreen(b) <= 32;
        }
    ASSERT_GT(lines, 500) << "the grid is on the screen";
    EXPECT_GT(ground, kSide * kSide / 4) << "the ground is drawn under the lines";
    EXPECT_GE(kept, lines * 98 / 100) << kept << " of " << lines << " line pixels show over the ground";
    scene.surface.widget->paint = nullptr;
    renderer.Release();
}

} // namespace
