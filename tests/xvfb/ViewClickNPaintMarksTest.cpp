// The Rozoz-I-Dizuv marks on a real display, in the software frame and in the
// OpenGL frame: the painted-area outline, the cyan highlight of the previewed
// problem and the problem markers.

#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "app/ProgramSettings.h"
#include "app/RunningApp.h"
#include "view/OrmelView.h"
#include "xvfb/ShownProgram.h"

#include <QCoreApplication>
#include <QImage>
#include <QOpenGLWidget>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

class ViewClickNPaintMarksTest : public ::testing::Test, public RunningApp
{
protected:
    void SetUp() override
    {
        ViewOnlyMode() = false;
        ASSERT_TRUE(Start("ormel-clicknpaint-marks-"));
        frame = app->Frame();
        view = frame->View();
        ASSERT_NE(view, nullptr);
        frame->resize(1100, 900);
        frame->show();
        Settle();
        view->OnViewSetting(14, kEditClickNPaint);
        Settings().showPaintedArea = 1;
        // A road of three cells ahead of the camera, a problem on it and one beside it.
        CRoadNetwork& network = app->Document()->track.GetRoadNetwork();
        std::vector<TileRequest> requests;
        std::vector<int> split;
        const int c0 = view->CameraCellX() - 1, r0 = view->CameraCellY() + 12;
        for (int c = c0; c < c0 + 3; ++c)
            network.PaintCell(c, r0, "Road", 8, {}, nullptr, requests, split);
        PaintIssue bend;
        bend.type = 3;
        bend.column = c0;
        bend.row = r0 + 2;
        PaintIssue junction = bend;
        junction.type = 4;
        junction.column = c0 + 3;
        view->ClickNPaint().ReplaceIssues({bend, junction});
        view->ClickNPaint().PreviewIssue(0, -1, false);
    }
    void TearDown() override
    {
        Settings().useOpenGL = 0;
        Stop();
    }
    static void Settle()
    {
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    QImage Shot(bool gl)
    {
        Settings().useOpenGL = gl ? 1 : 0;
        view->Redraw();
        Settle();
        if (gl)
            if (auto* surface = qobject_cast<QOpenGLWidget*>(view->GLSurface()))
                surface->grabFramebuffer();
        return view->grab(QRect(0, 0, view->FrameBuffer().width, view->FrameBuffer().height))
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    // Pixels within a small distance of the colour (the OpenGL lines are blended at their edges).
    static int Count(const QImage& image, QRgb colour)
    {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                n += std::abs(qRed(p) - qRed(colour)) < 24 && std::abs(qGreen(p) - qGreen(colour)) < 24 &&
                     std::abs(qBlue(p) - qBlue(colour)) < 24;
            }
        return n;
    }

    COrmelFrame* frame = nullptr;
    COrmelView* view = nullptr;
};

} // namespace

TEST_F(ViewClickNPaintMarksTest, MarkersHighlightAndOutlineShowInBothRenderers)
{
    for (const bool gl : {false, true}) {
        SCOPED_TRACE(gl ? "OpenGL" : "software");
        const QImage shot = Shot(gl);
        if (gl && view->OpenGLGivenUp())
            GTEST_SKIP() << "no OpenGL on this display";
        xvfbtest::SaveShot(shot, gl ? "clicknpaint-gl.png" : "clicknpaint-software.png");
        // The thin OpenGL lines are smoothed: any strong magenta counts.
        int magenta = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QRgb p = shot.pixel(x, y);
                magenta += qRed(p) > 200 && qBlue(p) > 200 && qGreen(p) < 160;
            }
        EXPECT_GT(magenta, 20) << "no painted-area outline";
        EXPECT_GT(Count(shot, qRgb(0, 255, 255)), 10) << "no highlight";
        EXPECT_GT(Count(shot, qRgb(255, 0, 0)), 10) << "no red markers";
        EXPECT_GT(Count(shot, qRgb(0, 0, 0)), 10) << "no marker rims";
    }
}
