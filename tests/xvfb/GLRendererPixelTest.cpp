// The OpenGL renderer on a real context (Mesa's software GL under Xvfb): a
// textured model and a ground box land on the pixels our own projection puts
// them at, and after the widget moves to another window (which recreates its
// context) the same frame draws again with the same number of GL objects.

#include "gl/OpenGLTerrainRenderer.h"
#include "gl/QtGlDevice.h"
#include "render/PolyMesh.h"
#include "render/TextureDB.h"

#include "GLPaintWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Draws a small scene of one textured square and one palette-coloured square, and compares the
// framebuffer with the positions the renderer itself projects. Scene builds both meshes once, and
// its Draw renders them and records where their centres land, so the checks follow the camera
// instead of fixed coordinates. The first test draws in two contexts one after the other and
// compares the renderer's object counts. The second uses only the scene's meshes and textures, and
// renders a preview into an image without a paint function.
constexpr int kSize = 64;
constexpr uint8_t kModelColour = 10; // red
constexpr uint8_t kBoxColour = 11;   // blue
constexpr uint8_t kBackground = 12;  // green

using RendererWidget = GLPaintWidget;

struct Scene
{
    CTextureDB textures;
    CPolyMesh model;
    CPolyMesh box;
    // Left at its defaults; the position the model really gets is read back from the renderer in
    // Draw.
    ObjectPlacement at;
    // Stay -1 until a frame has been drawn, which the range checks in the test reject.
    int modelX = -1, modelY = -1, boxX = -1, boxY = -1;
    int begun = 0;

    Scene()
    {
        std::array<CTextureDB::PaletteEntry, 256> palette{};
        palette[kModelColour] = {255, 0, 0, 0};
        palette[kBoxColour] = {0, 0, 255, 0};
        palette[kBackground] = {0, 255, 0, 0};
        textures.SetPaletteFromEntries(palette);
        const std::vector<uint8_t> red(16, kModelColour);
        textures.Add(red, 4, 4, "red");

        // A square of 20 x 20 world units about the model's origin, textured.
        model.BindTextureDB(&textures, false);
        const int a = model.AddVertexXYZ(-10, -10, 0, 0), b = model.AddVertexXYZ(10, -10, 0, 0);
        const int c = model.AddVertexXYZ(10, 10, 0, 0), d = model.AddVertexXYZ(-10, 10, 0, 0);
        // The two triangles share the diagonal from a to c and together fill the square. Both get
        // the same texture coordinates, which makes no difference here because every texel has the
        // same colour.
        for (int t : {model.AddTriangleABC(a, b, c, 0), model.AddTriangleABC(a, c, d, 0)}) {
            model.SetTriangleTextureName(t, "red");
            model.SetTriangleUVs(t, {0, 0, 4, 0, 4, 4});
        }

        // A ground box face off to the side, in absolute units, in its palette colour.
        box.BindTextureDB(&textures, false);
        const int e = box.AddVertexXYZ(20, -10, 0, 0), f = box.AddVertexXYZ(40, -10, 0, 0);
        const int g = box.AddVertexXYZ(40, 10, 0, 0), h = box.AddVertexXYZ(20, 10, 0, 0);
        // These triangles name no texture and carry only a palette index, so the box adds nothing
        // to the texture count checked later.
        for (int t : {box.AddTriangleABC(e, f, g, 0), box.AddTriangleABC(e, g, h, 0)})
            box.SetTriangleColour(t, {0, 0, 0, kBoxColour});
    }

    void Draw(COpenGLTerrainRenderer& renderer, gl::GlDevice& device)
    {
        renderer.SetCamera(0, 0, -50, 0, 0, 0, 0);
        begun = renderer.BeginFrame(&device, kSize, kSize, &textures, kBackground, 0, 0);
        if (!begun)
            return;
        renderer.SetPerspective(kSize / 2, kSize / 2);
        renderer.DrawPlacedModel(&model, 255, &at, 1);
        float depth = 0;
        // The translation of the model transform is the model's origin in eye space, which is the
        // middle of the square. It is read straight after the model is drawn, while that transform
        // is the model's.
        renderer.ProjectEyePoint(renderer.GetModelTransform().t, modelX, modelY, &depth);
        renderer.DrawGroundBox(&box, 255);
        renderer.UseWorldProjection();
        // The box was built in whole world units, and a projected point takes 64 to each of them.
        // Its x range of 20 to 40 has its middle at 30, hence 30 * 64 = 1920.
        const Vec3f centre{30 * 64, 0, 0};
        renderer.ProjectPoint(&centre, &boxX, &boxY, &depth);
        renderer.EndFrame();
    }
};

QRgb Rgb(int r, int g, int b)
{
    // qRgb sets alpha to 255, so callers mask both sides with 0xFFFFFF and compare the colour
    // alone.
    return qRgb(r, g, b);
}

TEST(GLRendererPixelTest, ModelAndGroundBoxLandWhereTheyProjectAndSurviveANewContext)
{
    Scene scene;
    COpenGLTerrainRenderer renderer;
    QWidget first, second;
    first.resize(kSize + 20, kSize + 20);
    second.resize(kSize + 20, kSize + 20);
    // The parent window owns the widget and deletes it, so there is no delete here. After the move
    // below, the second window is the owner.
    auto* widget = new RendererWidget;
    widget->setParent(&first);
    widget->setGeometry(0, 0, kSize, kSize);
    gl::QtGlDevice device(widget);
    widget->paint = [&] { scene.Draw(renderer, device); };
    first.show();
    ProcessUntil([&] { return widget->context() && widget->context()->isValid(); });
    ASSERT_TRUE(device.HasContext()) << "no GL context under Xvfb";

    auto check = [&](const char* when) {
        // The grab repaints and so refreshes the scene's fields; it must come before they are
        // read. A failed ASSERT leaves only this lambda, not the test.
        const QImage image = widget->grabFramebuffer();
        ASSERT_EQ(scene.begun, 1) << when << ": error " << renderer.GetErrorCode();
        ASSERT_EQ(image.width(), kSize) << when;
        ASSERT_TRUE(scene.modelX >= 0 && scene.modelX < kSize && scene.modelY >= 0 && scene.modelY < kSize)
            << when;
        ASSERT_TRUE(scene.boxX >= 0 && scene.boxX < kSize && scene.boxY >= 0 && scene.boxY < kSize) << when;
        EXPECT_EQ(image.pixel(scene.modelX, scene.modelY) & 0xFFFFFF, Rgb(255, 0, 0) & 0xFFFFFF) << when;
        EXPECT_EQ(image.pixel(scene.boxX, scene.boxY) & 0xFFFFFF, Rgb(0, 0, 255) & 0xFFFFFF) << when;
        EXPECT_EQ(image.pixel(1, 1) & 0xFFFFFF, Rgb(0, 255, 0) & 0xFFFFFF) << when;
        EXPECT_GT(scene.boxX, scene.modelX) << when;
    };
    check("first context");
    const int textures = renderer.LiveTextureCount();
    const int lists = renderer.LiveListCount();
    EXPECT_EQ(textures, 1);
    EXPECT_EQ(lists, 2);
    const uint64_t before = device.ContextSerial();

    // Another top-level window: the widget's context is destroyed and made anew.
    widget->setParent(&second);
    widget->setGeometry(0, 0, kSize, kSize);
    second.show();
    // Changing the parent hides a widget, so it has to be shown again even though its new window
    // is already visible.
    widget->show();
    ProcessUntil([&] { return widget->context() && widget->context()->isValid(); });
    // Proves that the context really changed. Without this the second check could pass in the old
    // one.
    EXPECT_NE(device.ContextSerial(), before);
    check("new context");
    // Equal counts mean the textures and lists of the lost context are no longer counted beside
    // the new ones.
    EXPECT_EQ(renderer.LiveTextureCount(), textures);
    EXPECT_EQ(renderer.LiveListCount(), lists);
    EXPECT_TRUE(renderer.IsReady());

    // Release in the live context leaves nothing behind.
    widget->paint = nullptr;
    // Called once the paint function is gone, since another paint would create the textures and
    // lists again.
    renderer.Release();
    EXPECT_EQ(renderer.LiveTextureCount(), 0);
    EXPECT_EQ(renderer.LiveListCount(), 0);
    EXPECT_FALSE(renderer.IsReady());
}

TEST(GLRendererPixelTest, ModelPreviewRendersOffscreenInTheViewsContext)
{
    Scene scene;
    COpenGLTerrainRenderer renderer;
    QWidget window;
    window.resize(kSize, kSize);
    auto* widget = new RendererWidget;
    widget->setParent(&window);
    widget->setGeometry(0, 0, kSize, kSize);
    gl::QtGlDevice device(widget);
    window.show();
    ProcessUntil([&] { return widget->context() && widget->context()->isValid(); });
    ASSERT_TRUE(device.HasContext());
    QImage image;
    ASSERT_EQ(renderer.DrawModelPreview(&device, 48, 32, &scene.textures, &scene.model, 0, 90, 1, kBackground,
                                        255, &image),
              1)
        << renderer.GetErrorCode();
    // The preview has the size asked for, not the widget's 64 x 64, so its middle is (24, 16).
    ASSERT_EQ(image.size(), QSize(48, 32));
    // Seen face-on from in front, the square fills the middle; the corners are background.
    EXPECT_EQ(image.pixel(24, 16) & 0xFFFFFF, Rgb(255, 0, 0) & 0xFFFFFF);
    EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFF, Rgb(0, 255, 0) & 0xFFFFFF);
    renderer.Release();
}

} // namespace
