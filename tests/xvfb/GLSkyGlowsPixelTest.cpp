// The sky preview and the light glows on a real context (Mesa's software GL
// under Xvfb), from a small game folder of loose art files.

#include "GLPaintWidget.h"
#include "gl/AtmosphereTextureCaches.h"
#include "gl/OpenGLTerrainRenderer.h"
#include "gl/QtGlDevice.h"
#include "support/ScopedTempFolder.h"
#include "track/SunMaths.h"

#include <QDir>
#include <QImage>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <utility>

namespace {

// Writes a small game folder of raw art and palettes, then paints the sky preview or the light
// glows and checks the pixels, the messages and the texture caches. Frame holds the surface and
// the renderer, and its Run calls the test's draw function inside a frame and returns the picture.
// The texture caches lie outside Frame and outlast a test, so each test first resets those it
// depends on. Draw runs on every paint, not once, and what it stores for the checks comes from the
// last paint unless it guards against that.
constexpr int kSize = 64;
constexpr uint8_t kBackground = 12;

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    // Opening a file for writing does not create missing folders, so the art folder has to exist
    // first.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Makes folder a game folder whose sky is colour 230 = (200, 50, 50) all over (the sky takes colours 230..245
// from its palette file's bytes 576 on), with glow and cone art in colour 5.
std::string MakeGameFolder(const std::filesystem::path& folder)
{
    // A palette is 256 colours of three bytes. Colour 5 starts at byte 5 * 3 = 15. Sky colour 230
    // is read from bytes 576 to 578, and 245 would be read from 621 to 623.
    std::vector<uint8_t> act(768, 0);
    act[15] = 200;
    act[16] = 50;
    act[17] = 50;
    act[576] = 200;
    act[577] = 50;
    act[578] = 50;
    // 4096 bytes are 64 x 64 pixels, the side the clear sky test expects in the cache.
    WriteFile(folder / "art" / "cloudy2.raw", std::vector<uint8_t>(4096, 230));
    WriteFile(folder / "art" / "cloudy2.act", act);
    WriteFile(folder / "art" / "headlite.raw", std::vector<uint8_t>(64 * 64, 5));
    WriteFile(folder / "art" / "headlite.act", act);
    WriteFile(folder / "art" / "litefuzz.raw", std::vector<uint8_t>(256 * 256, 5));
    WriteFile(folder / "art" / "litefuzz.act", act);
    return folder.string();
}

// A white light in every weather with its sprite and its cone.
LightGlowRecord WhiteConeLight()
{
    LightGlowRecord r;
    r.glow = 2;
    r.allWeathers = 1;
    r.glowRadius = 3.0f;
    r.height = 5.0f;
    r.red = r.green = r.blue = 1.0f;
    r.coneLength = 50.0f;
    r.coneRim = 10.0f;
    r.coneBase = 3.5f;
    return r;
}

struct Frame
{
    GLPaintSurface surface{kSize, kBackground};
    COpenGLTerrainRenderer renderer;
    // Must be set before Run, as calling an empty function throws. It runs with the frame already
    // begun and must not end it.
    std::function<void()> draw;

    QImage Run()
    {
        surface.widget->paint = [this] {
            renderer.SetCamera(64 * 10, 64 * 10, 400, 10, 10, 0, 0);
            if (!renderer.BeginFrame(&surface.device, kSize, kSize, &surface.textures, kBackground, 0, 0))
                return;
            draw();
            renderer.EndFrame();
        };
        // Without a context the result is a null image, which each test checks before anything
        // else.
        if (!surface.Show())
            return {};
        surface.widget->update();
        // The condition never holds, so this waits the full five seconds and then handles the last
        // events. Each Run takes at least that long, and paints can happen during the wait.
        ProcessUntil([] { return false; });
        QImage image = surface.widget->grabFramebuffer();
        // The draw function refers to locals of the test that are destroyed before this Frame, so
        // no paint may call it after Run.
        surface.widget->paint = nullptr;
        return image;
    }
};

} // namespace

TEST(GLSkyGlowsPixelTest, FoggyPaintsThePlainColourAndLoadsNoTexture)
{
    ResetSkyTextureCache();
    Frame f;
    const ScopedTempFolder game("ormel-sky-game-");
    const std::string folder = MakeGameFolder(game.path);
    f.draw = [&] {
        f.renderer.DrawSkyPreview(kSize / 2, kSize / 2, folder, 2, 0, "cloudy2.raw", "cloudy2.act", nullptr,
                                  0);
    };
    const QImage image = f.Run();
    ASSERT_FALSE(image.isNull()) << "no GL context under Xvfb";
    EXPECT_EQ(QColor::fromRgb(image.pixel(5, 5)), QColor(140, 140, 140));
    EXPECT_EQ(QColor::fromRgb(image.pixel(60, 60)), QColor(140, 140, 140));
    // The folder does hold sky art, so an empty cache shows that the foggy sky never loaded it.
    EXPECT_FALSE(gl::SkyTextureCache().sky.valid);
    EXPECT_EQ(f.renderer.GetSkyPreviewMessage(), "");
    f.renderer.Release();
}

TEST(GLSkyGlowsPixelTest, ClearShowsTheGamesSkyTextureAboveTheHorizon)
{
    ResetSkyTextureCache();
    Frame f;
    const ScopedTempFolder game("ormel-sky-game-");
    const std::string folder = MakeGameFolder(game.path);
    f.draw = [&] {
        f.renderer.DrawSkyPreview(kSize / 2, kSize / 2, folder, 0, 0, "cloudy2.raw", "cloudy2.act", nullptr,
                                  0);
    };
    const QImage image = f.Run();
    ASSERT_FALSE(image.isNull()) << "no GL context under Xvfb";
    EXPECT_EQ(f.renderer.GetSkyPreviewMessage(), "");
    EXPECT_TRUE(gl::SkyTextureCache().sky.valid);
    EXPECT_EQ(gl::SkyTextureCache().sky.side, 64);
    // Somewhere the dome's colour shows, and the plain sky colour is behind it.
    int dome = 0, plain = 0;
    // A pixel counts as dome when red and green are within 2 of 200 and 50, which leaves room for
    // filtering and rounding. The plain colour must match exactly, and its red of 150 keeps it out
    // of the dome count.
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const QColor c = QColor::fromRgb(image.pixel(x, y));
            dome += std::abs(c.red() - 200) <= 2 && std::abs(c.green() - 50) <= 2;
            plain += c == QColor(150, 170, 200);
        }
    EXPECT_GT(dome, 0);
    // More than 2048 of the 4096 pixels must be one of the two colours. On failure the message
    // shows the colours at the top, middle and bottom of column 32.
    EXPECT_GT(plain + dome, kSize * kSize / 2)
        << QColor::fromRgb(image.pixel(32, 2)).name().toStdString() << " "
        << QColor::fromRgb(image.pixel(32, 32)).name().toStdString() << " "
        << QColor::fromRgb(image.pixel(32, 62)).name().toStdString();
    f.renderer.Release();
}

TEST(GLSkyGlowsPixelTest, GlowsAskForAGameFolderAndDrawWithOne)
{
    ResetGlowTextureCache();
    Frame f;
    const ScopedTempFolder game("ormel-sky-game-");
    const std::string folder = MakeGameFolder(game.path);
    const std::vector<LightGlowRecord> records = {WhiteConeLight()};
    std::string withoutFolder, withFolder;
    f.draw = [&] {
        f.renderer.SetPerspective(kSize / 2, kSize / 2);
        f.renderer.SetWindowTransform(kSize / 2, kSize / 2);
        f.renderer.SetTerrainWindow({17, 2, 2, true, false});
        // Both calls happen in one frame, and each message is copied before the next call can
        // replace it: first the text asking for a folder, then none once the folder is given.
        f.renderer.DrawLightGlows(records, 1, "", 7, 0);
        withoutFolder = f.renderer.GetLightGlowMessage();
        f.renderer.DrawLightGlows(records, 1, folder, 7, 0);
        withFolder = f.renderer.GetLightGlowMessage();
    };
    const QImage image = f.Run();
    ASSERT_FALSE(image.isNull()) << "no GL context under Xvfb";
    // Reports the test as skipped and returns at once, because the glow results are only judged
    // when the frame has a world transform.
    if (!f.renderer.HasCachedWorldTransform())
        GTEST_SKIP() << "the frame captured no world transform";
    EXPECT_EQ(
        withoutFolder,
        "Light glows: no game folder is set (Options \u203a Folders), so glows and cones are not drawn.");
    EXPECT_EQ(withFolder, "");
    // One loaded texture is enough here, either the glow or the cone.
    EXPECT_TRUE(gl::GlowTextureCache().glow.valid || gl::GlowTextureCache().cone.valid);
    f.renderer.Release();
}

TEST(GLSkyGlowsPixelTest, TheStatusBarGetsTheSkyTextAndTheGlowTextTogether)
{
    ResetSkyTextureCache();
    ResetGlowTextureCache();
    Frame f;
    const std::vector<LightGlowRecord> records = {WhiteConeLight()};
    std::optional<std::string> first, second;
    bool drawn = false;
    // Lets only the first paint through: exchange returns the old value, false once and true from
    // then on. A changed message is handed out a single time, so a later paint would overwrite
    // first with nothing.
    f.draw = [&] {
        if (std::exchange(drawn, true))
            return;
        f.renderer.SetPerspective(kSize / 2, kSize / 2);
        f.renderer.SetWindowTransform(kSize / 2, kSize / 2);
        f.renderer.SetTerrainWindow({17, 2, 2, true, false});
        f.renderer.DrawLightGlows(records, 1, "", 0, 0);
        // Drawn after the glows, yet its text comes first in the joined message, so the order of
        // the calls does not decide the order of the texts.
        f.renderer.DrawSkyPreview(kSize / 2, kSize / 2, "", 0, 0, "cloudy2.raw", "cloudy2.act", nullptr, 0);
        first = f.renderer.TakeChangedPreviewMessage();
        second = f.renderer.TakeChangedPreviewMessage();
    };
    const QImage image = f.Run();
    ASSERT_FALSE(image.isNull()) << "no GL context under Xvfb";
    if (!f.renderer.HasCachedWorldTransform())
        GTEST_SKIP() << "the frame captured no world transform";
    ASSERT_TRUE(first.has_value()) << "sky: " << f.renderer.GetSkyPreviewMessage()
                                   << " glows: " << f.renderer.GetLightGlowMessage();
    EXPECT_EQ(*first, f.renderer.GetSkyPreviewMessage() + "  " + f.renderer.GetLightGlowMessage());
    // Both parts must hold text, or the comparison above could pass with one of them missing.
    EXPECT_NE(f.renderer.GetSkyPreviewMessage(), "");
    EXPECT_NE(f.renderer.GetLightGlowMessage(), "");
    EXPECT_FALSE(second.has_value()) << "an unchanged text is not shown again";
    f.renderer.Release();
}
