// The marks the edit modes draw over the software frame: the texture selection,
// the hovered cell and the terrain brush preview; over an OpenGL frame only
// through the renderer's overlay primitives.

#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "app/ProgramSettings.h"
#include "app/RunningApp.h"
#include "gl/FakeGlDevice.h"
#include "gl/RecordingGL.h"
#include "view/OrmelView.h"
#include "view/GLOverlayPainter.h"
#include "view/RecordingOverlayPainter.h"
#include "view/ViewAppFixture.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <utility>

namespace {

class ViewOverlayTest : public ViewAppFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartView("ormel-overlay-"));
        view->resize(640, 480);
    }
    void TearDown() override
    {
        Settings().useOpenGL = 0;
        Stop();
    }
    int Pixels(QRgb colour)
    {
        view->Redraw();
        const QImage image = view->grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += image.pixel(x, y) == colour;
        return count;
    }
    // A grid point ahead of the camera, as the hover pick leaves it.
    void HoverAhead(int across, int ahead)
    {
        const int shift = doc->track.terrain.GetLog2Cells();
        view->SetHoveredVertex((view->CameraCellX() + across) | (view->CameraCellY() + ahead) << shift);
    }

    const QRgb yellow = qRgb(255, 255, 0);
};

TEST_F(ViewOverlayTest, TextureModeMarksTheAreaOrTheHoveredCell)
{
    Setting(14, kEditTextures);
    Setting(27, 0);
    const int nothing = Pixels(yellow);
    // Cells nearer than about 8 lie below the level view's lower edge.
    HoverAhead(0, 10);
    const int hovered = Pixels(yellow);
    EXPECT_GT(hovered, nothing);
    // A click makes the area; a wider area draws a longer outline.
    view->OnLButtonDown(Qt::NoModifier, QPoint(5, 5), 0);
    HoverAhead(6, 16);
    view->OnLButtonDown(Qt::ShiftModifier, QPoint(5, 5), 0);
    ASSERT_GE(view->TextureArea()[0], 0);
    EXPECT_GT(Pixels(yellow), hovered);
}

TEST_F(ViewOverlayTest, TerrainModeShowsTheBrushPreviewAtTheHoveredPoint)
{
    Setting(14, kEditTerrain);
    const int nothing = Pixels(yellow);
    HoverAhead(0, 8);
    EXPECT_GT(Pixels(yellow), nothing); // the "Altitude Grid" lines
    const TerrainBrushPreview& p = view->LastBrushPreview();
    EXPECT_EQ(p.width, view->PreviewBrush().rotatedWidth);
    EXPECT_EQ(p.columns.size(), std::size_t(p.width));
    EXPECT_EQ(p.centreX, view->CameraCellX());
    EXPECT_EQ(p.centreZ, view->CameraCellY() + 8);
    EXPECT_TRUE(p.eightBit);
    EXPECT_EQ(p.beforeHeight, doc->track.terrain.GetCellHeight8(p.centreX, p.centreZ));
}

TEST_F(ViewOverlayTest, BrushPreviewStaysInsideTheImageInABiggerWindow)
{
    Setting(14, kEditTerrain);
    // The image in the top-left corner of a window bigger than it.
    view->setFixedSize(1100, 900);
    int inside = 0, outside = 0;
    for (const auto& [across, ahead] : {std::pair{0, 8}, {0, 5}, {0, 3}, {9, 6}, {-9, 4}}) {
        HoverAhead(across, ahead);
        view->Redraw();
        const QImage image = view->grab().toImage();
        const int w = view->FrameBuffer().width, h = view->FrameBuffer().height;
        ASSERT_GT(image.width(), w);
        ASSERT_GT(image.height(), h);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) == yellow)
                    ++((x < w && y < h) ? inside : outside);
    }
    EXPECT_GT(inside, 0);
    EXPECT_EQ(outside, 0);
}

TEST_F(ViewOverlayTest, NothingIsPaintedOverAnOpenGLFrame)
{
    Setting(14, kEditTextures);
    Setting(27, 0);
    HoverAhead(0, 10);
    view->Redraw();
    Settings().useOpenGL = 1;
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        QtOverlayPainter overlay(painter);
        view->DrawEditOverlays(&overlay);
    }
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            drawn += image.pixel(x, y) != qRgb(0, 0, 0);
    EXPECT_EQ(drawn, 0);
    // With OpenGL off, neither a missing painter nor the OpenGL one draws.
    Settings().useOpenGL = 0;
    RecordingOverlayPainter gl;
    gl.overOpenGL = true;
    view->DrawEditOverlays(nullptr);
    view->DrawEditOverlays(&gl);
    EXPECT_TRUE(gl.Empty());
}

TEST_F(ViewOverlayTest, OpenGLDrawsTheMarksOnlyInsideTheOverlayBracket)
{
    Setting(14, kEditTextures);
    Setting(27, 0);
    HoverAhead(0, 10);
    RecordingGL rec;
    FakeGlDevice device(rec);
    Settings().useOpenGL = 1;
    COpenGLTerrainRenderer& r = view->Renderer();
    r.SetCamera(view->CameraX(), view->CameraY(), view->CameraAltitude(), view->CameraCellX(),
                view->CameraCellY(), view->Yaw(), view->Pitch());
    ASSERT_EQ(r.BeginFrame(&device, 640, 480, &view->TerrainTdb(), 0, 0, 0), 1);
    r.SetWindowTransform(320, 240); // as the terrain pass leaves it
    GLOverlayPainter painter(r);
    rec.calls.clear();
    view->DrawEditOverlays(&painter);
    EXPECT_TRUE(rec.calls.empty());
    ASSERT_EQ(r.BeginOverlay(), 1);
    rec.calls.clear();
    view->DrawEditOverlays(&painter);
    r.EndOverlay();
    // The hovered cell's outline: 3-px yellow lines.
    EXPECT_GE(rec.Find("linewidth 3"), 0);
    EXPECT_GE(rec.Find("begin"), 0);
    EXPECT_GE(rec.Find("color3ub 255 255 0"), 0);
    r.EndFrame();
    r.Release();
}

} // namespace
