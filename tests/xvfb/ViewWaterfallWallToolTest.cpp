// The waterfall and wall tools on a real display: a crest and a wall drawn
// with mouse events on the OpenGL view, and the Waterfall and Wall dialogs
// opened and applied.

#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "app/ProgramSettings.h"
#include "app/RunningApp.h"
#include "platform/WinCodes.h"
#include "platform/ui/Controls.h"
#include "support/ScriptedPrompts.h"
#include "view/DisplaySize.h"
#include "view/OrmelView.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

class ViewWaterfallWallToolTest : public ::testing::Test, public RunningApp
{
protected:
    void SetUp() override
    {
        ViewOnlyMode() = false;
        ASSERT_TRUE(Start("ormel-fall-wall-tools-"));
        frame = app->Frame();
        view = frame->View();
        ASSERT_NE(view, nullptr);
        CTerrainGrid& terrain = app->Document()->track.terrain;
        std::fill_n(terrain.GetHeights8(), std::size_t(terrain.GetCells()) * terrain.GetCells(), uint8_t(40));
        view->OnUpdate();
        Settings().useOpenGL = 1;
        frame->resize(1100, 900);
        frame->show();
        Settle();
        view->Redraw();
        Settle();
    }
    void TearDown() override
    {
        view->AbandonWallDialog();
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
    void Click(QPointF p)
    {
        QMouseEvent press(QEvent::MouseButtonPress, p, view->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(view, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, p, view->mapToGlobal(p), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(view, &release);
    }
    void Key(Qt::Key key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &press);
    }
    // A point of the drawn picture, which lies at the view's top left and is
    // smaller than the window here: beyond it the mouse edits nothing.
    QPointF At(double fx, double fy) const
    {
        const int width = std::min(view->width(), TheDisplaySize().width);
        const int height = std::min(view->height(), TheDisplaySize().height);
        return QPointF(width * fx, height * fy);
    }

    COrmelFrame* frame = nullptr;
    COrmelView* view = nullptr;
};

} // namespace

TEST_F(ViewWaterfallWallToolTest, CrestAndWallDrawnWithTheMouse)
{
    if (view->OpenGLGivenUp())
        GTEST_SKIP() << "no OpenGL on this display";
    // A crest in the terrain mode.
    view->StartWaterfallDrawing(-1);
    ASSERT_TRUE(view->DrawingWaterfall());
    Click(At(0.3, 0.75));
    Click(At(0.5, 0.78));
    EXPECT_EQ(view->DrawnCrest().size(), 2u);
    view->Redraw();
    ASSERT_EQ(view->WaterfallDrawRecords().size(), 1u);
    EXPECT_EQ(view->WaterfallDrawRecords()[0].drawing, 1);
    Key(Qt::Key_Escape);
    EXPECT_FALSE(view->DrawingWaterfall());
    CTrackPOD& track = app->Document()->track;
    EXPECT_EQ(track.waterfalls.GetCount(), 0);

    // Drawn again and finished with a right click: the Waterfall dialog opens
    // on the new fall, which is drawn highlighted, and OK keeps it.
    view->StartWaterfallDrawing(-1);
    Click(At(0.3, 0.75));
    Click(At(0.5, 0.78));
    Click(At(0.6, 0.7));
    platform::ScriptedPrompts prompts;
    bool shown = false;
    int state = -1;
    prompts.ExpectDialog("252", [&](QDialog& d) {
        d.show();
        Settle();
        shown = d.isVisible();
        EXPECT_EQ(d.windowTitle().toStdString(), "Waterfall 1");
        view->Redraw();
        if (view->WaterfallDrawRecords().size() == 1)
            state = view->WaterfallDrawRecords()[0].state;
        platform::Control<QPushButton>(&d, platform::IDOK)->click();
        return platform::IDOK;
    });
    const QPointF last = At(0.6, 0.7);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, last.toPoint(), view->mapToGlobal(last.toPoint()));
    QCoreApplication::sendEvent(view, &menu);
    Settle();
    EXPECT_TRUE(shown);
    EXPECT_EQ(state, kWaterfallDrawHighlight);
    EXPECT_FALSE(view->DrawingWaterfall());
    ASSERT_EQ(track.waterfalls.GetCount(), 1);
    EXPECT_EQ(track.waterfalls.GetEntry(0)->pointCount, 3);
    view->Redraw();
    ASSERT_EQ(view->WaterfallDrawRecords().size(), 1u);
    EXPECT_EQ(view->WaterfallDrawRecords()[0].drawing, 0);
    EXPECT_NE(view->WaterfallDrawRecords()[0].state, kWaterfallDrawHighlight);

    // A wall in the wall mode, finished with Enter: the New Wall dialog opens.
    frame->PostViewSetting(14, kEditWalls);
    Settle();
    view->OnNewWall();
    ASSERT_TRUE(view->DrawingWall());
    Click(At(0.3, 0.75));
    Click(At(0.6, 0.8));
    Key(Qt::Key_Return);
    Settle();
    ASSERT_EQ(track.walls.GetCount(), 1);
    EXPECT_EQ(track.walls.GetWall(0)->PointCount(), 2);
    CWallDlg* dialog = view->WallDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    platform::Control<QPushButton>(dialog, platform::IDOK)->click();
    Settle();
    EXPECT_EQ(view->WallDialog(), nullptr);
    EXPECT_EQ(track.walls.GetCount(), 1);
    view->Redraw();
    ASSERT_EQ(view->WallDrawRecords().size(), 1u);
    EXPECT_EQ(view->WallDrawRecords()[0].controlCount, 2);
}
