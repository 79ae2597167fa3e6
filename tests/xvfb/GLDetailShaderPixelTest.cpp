// The detail-map look on a real context (Mesa's software GL under Xvfb): the
// three shaders compile and link, and a flat detail-mapped fixture seen from
// straight above shows, at the centres of chosen cells, the colours that the
// C++ mirror of the shaders' lighting gives: baked light interpolated over the
// alternating diagonals, the detail normal's sun term, the strength wash, and
// the water's shade and wash.

#include "gl/GLDetailState.h"
#include "gl/GLTrace.h"
#include "gl/OpenGLTerrainRenderer.h"
#include "gl/QtGlDevice.h"
#include "art/PngWriter.h"
#include "render/DetailMaps.h"
#include "render/TextureDB.h"
#include "track/TrackPOD.h"
#include "water/LakeDrawGeometry.h"

#include "GLPaintWidget.h"

#include <QApplication>
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <cmath>
#include <gtest/gtest.h>

namespace {

constexpr int kSize = 128;
constexpr uint8_t kGrey = 10, kBackground = 12;
constexpr int kTexel = 200; // the ground texture's grey

platform::Blob Png(std::vector<uint8_t> pixels, int width, int height, PngColour colour, int channels)
{
    uint32_t error = 0;
    auto bytes = EncodePng({pixels, width, height, std::size_t(width) * std::size_t(channels), colour, 8}, error);
    EXPECT_TRUE(bytes.has_value());
    return platform::MakeBlob(std::move(*bytes));
}

// The stored shade byte of a cell: varies along x and z, and not as a sum of
// the two, so that the two diagonals of a cell interpolate differently.
int ShadeOf(int x, int z)
{
    return 100 + 30 * (x % 3) + 50 * (z & 1) + 20 * (x % 3) * (z & 1);
}

struct Fixture
{
    CTextureDB textures;
    CTrackPOD track;
    RendererDisplayOptions options;
    bool water = false;
    bool built = false;
    int drawn = 0;
    std::vector<std::string> traces;
    // Screen positions of the centres of cells 1, 2 and 3 of row 128.
    std::array<int, 3> cellX{-1, -1, -1};
    int rowY = -1;

    Fixture()
    {
        std::array<CTextureDB::PaletteEntry, 256> palette{};
        palette[kGrey] = {uint8_t(kTexel), uint8_t(kTexel), uint8_t(kTexel), 0};
        palette[kBackground] = {0, 255, 0, 0};
        textures.SetPaletteFromEntries(palette);
        textures.Add(std::vector<uint8_t>(16 * 16, kGrey), 16, 16, "grey");
        std::fill_n(track.terrain.GetHeights8(), 256 * 256, uint8_t(0));
        std::fill_n(track.terrain.GetTileMap(), 256 * 256, uint16_t(0));
        uint8_t* records = track.terrain.GetCellRecords();
        for (int z = 0; z < 256; ++z)
            for (int x = 0; x < 256; ++x) {
                uint8_t* r = records + (size_t(z) * 256 + size_t(x)) * CTerrainGrid::kCellRecordSize;
                r[0] = uint8_t(ShadeOf(x, z));
                r[1] = 0;
            }
        track.lighting.sun = {-46333, -46333, 0};
        track.lighting.ambient = 0x4000;
        // A uniform detail normal tilted along x, no cavity; a uniform strength mask.
        std::vector<uint8_t> detail(16 * 16 * 4);
        for (size_t i = 0; i < detail.size(); i += 4) {
            detail[i] = 191;
            detail[i + 1] = 128;
            detail[i + 2] = 255;
            detail[i + 3] = 255;
        }
        track.terrainDetailNormalMap.blob = Png(detail, 16, 16, PngColour::Rgba, 4);
        track.terrainMask.blob = Png(std::vector<uint8_t>(8 * 8, 0), 8, 8, PngColour::Grey, 1);
        // The water's detail is flat; its mask at full strength.
        std::vector<uint8_t> flat(16 * 16 * 4, 128);
        track.waterDetailNormalMap.blob = Png(flat, 16, 16, PngColour::Rgba, 4);
        track.waterMask.blob = Png(std::vector<uint8_t>(8 * 8, 255), 8, 8, PngColour::Grey, 1);
    }

    void Draw(COpenGLTerrainRenderer& renderer, gl::GlDevice& device)
    {
        renderer.SetCamera(2 * 64, 128 * 64 + 32, 400, 2, 128, 0, 1800);
        renderer.SetFastPaths(1);
        renderer.DisplayOptions() = options;
        if (!renderer.BeginFrame(&device, kSize, kSize, &textures, kBackground, 0, 0))
            return;
        built = renderer.DetailState()->Init();
        drawn = renderer.DrawTerrain(kSize / 2, kSize / 2, &track, &textures, 2, 128, 17, 0, 0, 0, kBackground,
                                     water ? 1 : 0);
        if (water)
            renderer.DrawWaterPlane(&textures, &track, kBackground, 100);
        float depth = 0;
        for (int i = 0; i < 3; ++i)
            renderer.ProjectToScreen({(1.5f + float(i) - 2.0f) * 4096, 2048, 0}, cellX[size_t(i)], rowY, &depth);
        renderer.EndFrame();
    }
};

// The light the terrain shader reads at the centre of cell (x, z).
float BakedAtCentre(int x, int z)
{
    auto light = [](int cx, int cz) { return float(CellLightByte(ShadeOf(cx, cz), false, 0)) / 255.0f; };
    return DetailBakedLight(x, z, 0.5f, 0.5f, light(x, z), light(x + 1, z), light(x + 1, z + 1), light(x, z + 1));
}

::testing::AssertionResult Near(QRgb pixel, float r, float g, float b, int tolerance)
{
    const int er = int(std::lround(r * 255.0f)), eg = int(std::lround(g * 255.0f)), eb = int(std::lround(b * 255.0f));
    if (std::abs(qRed(pixel) - er) <= tolerance && std::abs(qGreen(pixel) - eg) <= tolerance &&
        std::abs(qBlue(pixel) - eb) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << qRed(pixel) << ", " << qGreen(pixel) << ", " << qBlue(pixel)
                                         << ") expected (" << er << ", " << eg << ", " << eb << ")";
}

TEST(GLDetailShaderPixelTest, ShadersBuildAndCellsMatchTheMirroredLighting)
{
    Fixture fixture;
    gl::SetTraceSink([&fixture](const std::string& line) { fixture.traces.push_back(line); });
    COpenGLTerrainRenderer renderer;
    QWidget window;
    window.resize(kSize, kSize);
    auto* widget = new GLPaintWidget;
    widget->setParent(&window);
    widget->setGeometry(0, 0, kSize, kSize);
    gl::QtGlDevice device(widget);
    fixture.options.showDetailMaps = 1;
    widget->paint = [&] { fixture.Draw(renderer, device); };
    // Whatever way the test ends, the widget stops drawing with the fixture first.
    struct StopPainting
    {
        GLPaintWidget* widget;
        ~StopPainting() { widget->paint = nullptr; }
    } stop{widget};
    window.show();
    ProcessUntil([&] { return widget->context() && widget->context()->isValid(); });
    ASSERT_TRUE(device.HasContext()) << "no GL context under Xvfb";

    QImage image = widget->grabFramebuffer();
    std::string traced;
    for (const std::string& line : fixture.traces)
        traced += line + "\n";
    ASSERT_TRUE(fixture.built) << traced;
    ASSERT_EQ(fixture.drawn, 1);
    ASSERT_TRUE(renderer.TerrainShaded()) << traced;
    ASSERT_TRUE(fixture.rowY > 0 && fixture.rowY < kSize);
    for (int x : fixture.cellX)
        ASSERT_TRUE(x > 0 && x < kSize) << x;

    // The look: baked light of each cell's triangulation, then the detail's sun term.
    const float tex = float(kTexel) / 255.0f;
    const std::array<float, 3> detail{191.0f / 255.0f, 128.0f / 255.0f, 1.0f};
    for (int i = 0; i < 3; ++i) {
        const int cell = 1 + i;
        const float intensity = DetailTerrainIntensity(BakedAtCentre(cell, 128), detail, 0.0f, 0.1f, 8192.0f,
                                                       fixture.track.lighting.sun);
        const float c = DetailLitChannel(tex, intensity);
        EXPECT_TRUE(Near(image.pixel(fixture.cellX[size_t(i)], fixture.rowY), c, c, c, 4)) << "cell " << cell;
    }
    // The two triangulations differ here: the even cell's centre is not the odd rule's.
    const float even = BakedAtCentre(2, 128);
    auto light = [](int cx, int cz) { return float(CellLightByte(ShadeOf(cx, cz), false, 0)) / 255.0f; };
    EXPECT_GT(std::fabs(even - DetailBakedLight(1, 0, 0.5f, 0.5f, light(2, 128), light(3, 128), light(3, 129),
                                                  light(2, 129))),
              0.05f);

    // The strength wash alone, with the mask at full strength: the texel tinted, no lighting.
    fixture.track.terrainMask.blob = Png(std::vector<uint8_t>(8 * 8, 255), 8, 8, PngColour::Grey, 1);
    fixture.options.showDetailMaps = 0;
    fixture.options.showDetailStrength = 1;
    widget->update();
    image = widget->grabFramebuffer();
    ASSERT_TRUE(renderer.TerrainShaded());
    EXPECT_TRUE(Near(image.pixel(fixture.cellX[1], fixture.rowY), tex * DetailWashFactor(0, 1),
                     tex * DetailWashFactor(1, 1), tex * DetailWashFactor(2, 1), 3));

    // The water plane over the ground: its colour shaded by the flat detail
    // (no change) and washed orange by the full mask.
    fixture.track.SetWaterLevel(40);
    fixture.options.showDetailStrength = 0;
    fixture.options.showWaterStrength = 1;
    fixture.water = true;
    widget->update();
    image = widget->grabFramebuffer();
    const float w = DetailWaterWashWeight(1.0f);
    auto mix = [w](float a, float b) { return a + (b - a) * w; };
    const float shade = DetailWaterShade({128.0f / 255.0f, 128.0f / 255.0f}, {128.0f / 255.0f, 128.0f / 255.0f}, 1.0f,
                                         1.0f);
    EXPECT_TRUE(Near(image.pixel(fixture.cellX[1], fixture.rowY), mix(30.0f / 255.0f, 1.0f),
                     mix(100.0f / 255.0f, 0.54901961f), mix(200.0f / 255.0f, 0.0f), 3))
        << "shade " << shade;
    EXPECT_NEAR(shade, 1.0f, 0.01f);

    widget->paint = nullptr;
    renderer.Release();
    gl::SetTraceSink(nullptr);
}

} // namespace
