// The view draws a change at once, without waiting for the camera to move:
// File > New, the display switches (menu, View Controls and keys), the field
// of view and the preview weather.

#include "app/ProgramSettings.h"
#include "track/TrackObject.h"
#include "view/ViewAppFixture.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

class ImmediateRedrawTest : public ViewAppFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartView("ormel-immediate-redraw-"));
        Settings().useOpenGL = 0;
        Settings().alwaysShowObjects = 1;
        Settings().hideColliderBoxes = 0;
        view->Redraw();
    }
    void TearDown() override
    {
        Settings().alwaysShowObjects = 0;
        ViewAppFixture::TearDown();
    }

    // Collider boxes on four sides of the camera, so one stands in the frame.
    void PlaceBoxesAround()
    {
        int slot = 0;
        for (auto [dx, dz] : {std::pair{600, 0}, {-600, 0}, {0, 600}, {0, -600}}) {
            auto object = std::make_unique<TrackObject>();
            object->x = view->CameraX() + dx;
            object->z = view->CameraY() + dz;
            object->y = view->CameraAltitude() / 3;
            object->width = object->length = object->height = 4;
            object->type = kObjectDefault;
            Track().objects.Set(slot++, std::move(object));
        }
    }
    std::vector<uint8_t> Frame() const { return view->FrameBuffer().indices; }
    // The frame a fresh draw gives now.
    std::vector<uint8_t> FreshFrame()
    {
        view->Redraw();
        return Frame();
    }
    // Runs a command that is enabled with OpenGL only; the view then draws in software.
    bool ExecuteAsWithOpenGL(int id)
    {
        Settings().useOpenGL = 1;
        const bool ran = app->Frame()->Router().Execute(id);
        Settings().useOpenGL = 0;
        QCoreApplication::sendPostedEvents();
        return ran;
    }
};

} // namespace

TEST_F(ImmediateRedrawTest, FileNewShowsTheNewTrackAtOnce)
{
    const std::vector<uint8_t> empty = FreshFrame();
    PlaceBoxesAround();
    const std::vector<uint8_t> withBoxes = FreshFrame();
    ASSERT_NE(withBoxes, empty) << "no box stands in the frame";

    const int draws = view->RedrawCount();
    doc->SetModifiedFlag(false);
    ASSERT_TRUE(doc->FileNew());
    // Nothing else runs in between: no posted message, no timer tick.
    EXPECT_GT(view->RedrawCount(), draws);
    const std::vector<uint8_t> afterNew = Frame();
    EXPECT_NE(afterNew, withBoxes) << "the old track's frame is still shown";
    EXPECT_EQ(afterNew, FreshFrame());
}

TEST_F(ImmediateRedrawTest, DisplaySwitchesDrawAtOnce)
{
    PlaceBoxesAround();
    const std::vector<uint8_t> withBoxes = FreshFrame();

    // F6 hides the objects; the kept frame changes before any camera move.
    QTest::keyClick(view, Qt::Key_F6);
    ASSERT_EQ(Settings().alwaysShowObjects, 0);
    const std::vector<uint8_t> hidden = Frame();
    EXPECT_NE(hidden, withBoxes);
    EXPECT_EQ(hidden, FreshFrame());
    QTest::keyClick(view, Qt::Key_F6);
    EXPECT_EQ(Frame(), withBoxes);

    // The menu switches, the field of view and the preview weather each draw a frame.
    struct Case
    {
        int command;
        const char* what;
    };
    const Case cases[] = {
        {32944, "Show Vegetation"},      {33243, "Show Detail Maps"}, {33226, "field of view"},
        {33229, "legacy field of view"}, {33237, "preview weather"},  {33233, "clear preview weather"},
    };
    for (const Case& c : cases) {
        const int draws = view->RedrawCount();
        ASSERT_TRUE(ExecuteAsWithOpenGL(c.command)) << c.what;
        EXPECT_GT(view->RedrawCount(), draws) << c.what;
    }
}
