// The view scrolls over a display larger than its window: its scroll sizes
// are the display size, the frame grows to fit the display only up to the
// screen's available area, and scroll bars reach the rest.

#include "app/OrmelFrame.h"
#include "app/ProgramSettings.h"
#include "view/DisplaySize.h"
#include "view/OrmelView.h"
#include "view/ViewAppFixture.h"

#include <QCoreApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace {

class ScrollTest : public ViewAppFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartView("ormel-scroll-"));
        app->Frame()->show();
        QCoreApplication::sendPostedEvents();
        area = qobject_cast<QScrollArea*>(app->Frame()->centralWidget());
        ASSERT_NE(area, nullptr);
        ASSERT_EQ(area->widget(), view);
    }
    void TearDown() override
    {
        app->Frame()->hide();
        ViewAppFixture::TearDown();
    }
    void Display(int width, int height)
    {
        Notify(37, width | (height << 16));
        QCoreApplication::sendPostedEvents();
    }

    QScrollArea* area = nullptr;
};

} // namespace

TEST_F(ScrollTest, ALargeDisplayInASmallerWindowIsReachedWithScrollBars)
{
    COrmelFrame* frame = app->Frame();
    const QRect available = frame->screen()->availableGeometry();
    for (const QSize display : {QSize(1024, 768), QSize(1920, 1080)}) {
        SCOPED_TRACE(display.width());
        Display(display.width(), display.height());
        EXPECT_EQ(TheDisplaySize().width, display.width());
        EXPECT_EQ(view->FrameBuffer().width, display.width());
        // The scroll sizes are the display's: the view never shrinks below it.
        EXPECT_EQ(view->minimumSize(), display);
        EXPECT_GE(view->width(), display.width());
        EXPECT_GE(view->height(), display.height());
        // The frame grew no further than the screen holds.
        EXPECT_TRUE(available.contains(frame->frameGeometry()))
            << frame->frameGeometry().width() << "x" << frame->frameGeometry().height();
        // What the window cannot show is reached with the scroll bars: at their
        // ends the display's far corner is in sight.
        const QSize shown = area->viewport()->size();
        ASSERT_TRUE(shown.width() < display.width() || shown.height() < display.height());
        EXPECT_EQ(area->horizontalScrollBar()->maximum(), std::max(0, view->width() - shown.width()));
        EXPECT_EQ(area->verticalScrollBar()->maximum(), std::max(0, view->height() - shown.height()));
        area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum());
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        const QPoint corner =
            view->mapTo(area->viewport(), QPoint(display.width() - 1, display.height() - 1));
        EXPECT_TRUE(area->viewport()->rect().contains(corner)) << corner.x() << "," << corner.y();
        area->horizontalScrollBar()->setValue(0);
        area->verticalScrollBar()->setValue(0);
    }

    // Back to 640 x 480 the window shrinks around the display, as far as the
    // screen lets it show the display whole (its bars need room beside it).
    Display(640, 480);
    EXPECT_EQ(view->minimumSize(), QSize(640, 480));
    EXPECT_TRUE(available.contains(frame->frameGeometry()));
    const QSize viewport = area->maximumViewportSize();
    EXPECT_TRUE(viewport.width() == 640 || frame->frameGeometry().width() == available.width())
        << viewport.width();
    EXPECT_TRUE(viewport.height() == 480 || frame->frameGeometry().height() == available.height())
        << viewport.height();
}
