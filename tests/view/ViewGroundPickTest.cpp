// The ground under the pointer in the running program: the software view
// picks it in every terrain window size (also the wide ones drawn with tiles
// or the z-buffered rasterizer) for texture hover, box hover, object insertion
// and the course menu; with OpenGL the course menu takes the renderer's point.

#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "app/ProgramSettings.h"
#include "gl/FakeGlDevice.h"
#include "gl/RecordingGL.h"
#include "track/CourseEdit.h"
#include "track/TrackObject.h"
#include "view/MenuItems.h"
#include "view/OrmelView.h"
#include "view/ViewAppFixture.h"

#include <QCoreApplication>
#include <QMenu>
#include <QMouseEvent>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <utility>

namespace {

// Points away from the screen centre, on the ground of a view looking down.
const QPoint kPoints[] = {QPoint(90, 400), QPoint(560, 70), QPoint(470, 330)};

class GroundPickTest : public ViewAppFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartView("ormel-ground-pick-"));
        // Flat ground at 40 steps, seen from straight above.
        CTerrainGrid& terrain = Track().terrain;
        std::fill_n(terrain.GetHeights8(), std::size_t(terrain.GetCells()) * terrain.GetCells(), uint8_t(40));
        view->OnUpdate();
        Setting(2, 0);
    }
    void TearDown() override
    {
        Settings().useOpenGL = 0;
        Settings().gridSize = 64;
        ViewAppFixture::TearDown();
    }
    // The terrain window of the grid slider, in a mode (which forgets the hover picks).
    void Window(int n, int mode)
    {
        Settings().gridSize = n;
        Setting(5, n);
        ASSERT_EQ(view->ViewWindow(), n);
        Setting(14, mode);
        view->Redraw();
    }
    void MoveTo(QPoint p)
    {
        QMouseEvent e(QEvent::MouseMove, QPointF(p), QPointF(view->mapToGlobal(p)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &e);
    }
    std::optional<std::pair<int, int>> HoveredCell()
    {
        int column = 0, row = 0;
        if (!view->GetHoveredVertexXZ(column, row))
            return std::nullopt;
        return std::pair{column, row};
    }
    // Seen from above, the cell under a point is the one whose centre lies
    // nearest to it on the screen.
    void ExpectNearestCentre(std::pair<int, int> cell, QPoint p)
    {
        auto distance = [&](int column, int row) {
            ScreenPoint s;
            if (!view->ProjectCellCentre(column, row, s))
                return 1 << 30;
            return std::abs(s.x - p.x()) + std::abs(s.y - p.y());
        };
        const int own = distance(cell.first, cell.second);
        for (int dz = -1; dz <= 1; ++dz)
            for (int dx = -1; dx <= 1; ++dx) {
                if (dx == 0 && dz == 0)
                    continue;
                EXPECT_LE(own, distance(cell.first + dx, cell.second + dz))
                    << p.x() << "," << p.y() << " neighbour " << dx << "," << dz;
            }
    }
};

} // namespace

TEST_F(GroundPickTest, TextureAndBoxHoverFindTheCellInEveryWindowSize)
{
    for (const QPoint p : kPoints) {
        std::optional<std::pair<int, int>> expected;
        for (int n : {64, 96, 128}) {
            Window(n, kEditTextures);
            EXPECT_EQ(view->GridMeshes().TileCount() > 0, n > 64);
            MoveTo(p);
            const auto cell = HoveredCell();
            ASSERT_TRUE(cell.has_value()) << "window " << n << " at " << p.x() << "," << p.y();
            if (!expected) {
                expected = cell;
                ExpectNearestCentre(*cell, p);
            }
            EXPECT_EQ(cell, expected) << "window " << n;

            // Over no box the ground-box mode hovers the same cell (for Insert).
            Setting(14, kEditGroundBoxes);
            view->Redraw();
            MoveTo(p);
            EXPECT_EQ(view->HoveredBox(), -1);
            EXPECT_EQ(HoveredCell(), expected) << "boxes, window " << n;
        }
    }
}

TEST_F(GroundPickTest, InsertedObjectLandsUnderThePointInAWideWindow)
{
    for (int n : {64, 128}) {
        Window(n, kEditObjects);
        Track().objects.Set(0, nullptr);
        view->SetCommandPoint(kPoints[0]);
        ASSERT_TRUE(app->Frame()->Router().Execute(32811)) << n;
        const TrackObject* object = Track().objects.Get(0);
        ASSERT_NE(object, nullptr) << "window " << n;
        EXPECT_EQ(object->y, 40);
        ExpectNearestCentre({object->x / 64, object->z / 64}, kPoints[0]);
    }
}

TEST_F(GroundPickTest, FirstCourseSegmentTakesTheSoftwareCornerInAWideWindow)
{
    Window(128, kEditTextures);
    MoveTo(kPoints[1]);
    const auto cell = HoveredCell();
    ASSERT_TRUE(cell.has_value());
    Setting(14, kEditCourse);
    view->Redraw();
    std::unique_ptr<QMenu> menu = view->BuildContextMenu(kPoints[1]);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(Item(*menu, 32801)->isEnabled());
    Item(*menu, 32801)->trigger();
    ASSERT_EQ(Track().mainCourse.GetCount(), 1);
    const CourseSegment& first = *Track().mainCourse.GetSegment(0);
    // A corner of the cell under the point, on the ground.
    EXPECT_EQ(first.startX % 64, 0);
    EXPECT_EQ(first.startZ % 64, 0);
    EXPECT_EQ(first.startY, 40);
    EXPECT_GE(first.startX / 64 - cell->first, 0);
    EXPECT_LE(first.startX / 64 - cell->first, 1);
    EXPECT_GE(first.startZ / 64 - cell->second, 0);
    EXPECT_LE(first.startZ / 64 - cell->second, 1);
}

TEST_F(GroundPickTest, FirstCourseSegmentTakesTheOpenGLPointUnderTheCursor)
{
    Setting(14, kEditCourse);
    RecordingGL rec;
    FakeGlDevice device(rec);
    Settings().useOpenGL = 1;
    ASSERT_TRUE(view->RenderOpenGLFrameWith(&device));
    const QPoint p = kPoints[0];
    std::array<int, 3> point{}, fraction{};
    ASSERT_GE(view->Renderer().PickTerrainPoint(p.x(), p.y(), point, &fraction), 0);
    CoursePick pick;
    pick.x = point[0];
    pick.z = point[1];
    pick.y = point[2];
    pick.fractionX = fraction[0];
    pick.fractionZ = fraction[1];
    pick.fractionY = fraction[2];
    int32_t x = 0, z = 0, height = 0;
    CoursePointFromPick(pick, view->CameraCellX(), view->CameraCellY(), Track().IsVersion6Track(), x, z,
                        height);

    std::unique_ptr<QMenu> menu = view->BuildContextMenu(p);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(Item(*menu, 32801)->isEnabled());
    Item(*menu, 32801)->trigger();
    ASSERT_EQ(Track().mainCourse.GetCount(), 1);
    const CourseSegment& first = *Track().mainCourse.GetSegment(0);
    EXPECT_EQ(first.startX, x);
    EXPECT_EQ(first.startZ, z);
    EXPECT_EQ(first.startY, height);
    EXPECT_EQ(first.endX, x + 40);
    // The renderer lets go of the device while it still exists.
    view->Renderer().Release();
}
