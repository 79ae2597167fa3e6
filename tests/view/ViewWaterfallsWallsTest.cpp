// The waterfalls and walls of the running view's OpenGL frame: their records
// are built after the lakes and before the fog volumes, follow Show Walls and
// the wall mode, and stay out of wire display.

#include "ViewAppFixture.h"
#include "app/ProgramSettings.h"
#include "gl/FakeGlDevice.h"
#include "gl/RecordingGL.h"
#include "platform/WinCodes.h"
#include "support/ScriptedPrompts.h"

#include <QDialog>
#include <cmath>

namespace {

class ViewWaterfallsWallsTest : public ViewAppFixture
{
protected:
    void SetUp() override { ASSERT_TRUE(StartView("ormel-falls-walls-")); }
    void TearDown() override
    {
        Settings().showWalls = 1;
        view->glFrameStepObserver = nullptr;
        view->Renderer().Release();
        ViewAppFixture::TearDown();
    }
    CTrackPOD& Track() { return doc->track; }
    // The surface outlives the renderer's release in TearDown.
    RecordingGL rec;
    FakeGlDevice device{rec};
    // A wall near the camera (feet), 2 points 16 ft apart.
    void AddWall()
    {
        const double x = view->CameraX() / 64.0 * 32.0, z = view->CameraY() / 64.0 * 32.0;
        const int wall = Track().walls.AddWall("Near");
        ASSERT_GE(wall, 0);
        ASSERT_GE(Track().walls.InsertPoint(wall, -1, int32_t(std::lround(x * 256)),
                                            int32_t(std::lround((z + 40) * 256))),
                  0);
        ASSERT_GE(Track().walls.InsertPoint(wall, 0, int32_t(std::lround((x + 16) * 256)),
                                            int32_t(std::lround((z + 40) * 256))),
                  0);
    }
    // A spring near the camera whose crest runs 10 ft along x at 100 ft.
    void AddWaterfall()
    {
        const int32_t x = view->CameraX() / 64 * 512, z = view->CameraY() / 64 * 512 + 40 * 16;
        WaterfallEntry e;
        InitWaterfallEntry(e);
        e.crestHeight = 200;
        e.pointCount = 2;
        e.points[0] = {x + 10 * 16, z};
        e.points[1] = {x, z};
        ASSERT_EQ(Track().waterfalls.Add(e), 0);
    }
};

TEST_F(ViewWaterfallsWallsTest, RecordsAreBuiltAfterTheLakesAndDrawnBeforeTheFogVolumes)
{
    AddWall();
    AddWaterfall();
    view->glFrameStepObserver = [&](const char* step) { rec.calls.push_back(std::string("step ") + step); };
    ASSERT_TRUE(view->RenderOpenGLFrameWith(&device));
    ASSERT_EQ(view->WallDrawRecords().size(), 1u);
    EXPECT_EQ(view->WallDrawRecords()[0].pathCount, 3);
    EXPECT_EQ(view->WallDrawRecords()[0].controlCount, 0) << "markers only in wall mode";
    ASSERT_EQ(view->WaterfallDrawRecords().size(), 1u);
    const WaterfallDrawRecord& fall = view->WaterfallDrawRecords()[0];
    EXPECT_EQ(fall.pointCount, 2);
    EXPECT_GE(fall.y[0], 100.0f) << "the crest height, or above the ground";
    EXPECT_EQ(view->WaterfallSolutions().Count(), 1);
    EXPECT_EQ(view->WaterfallMists().waterfalls.size(), 1u);
    // Both passes draw between the lakes and the fog volumes: the crest
    // (its points 6 pixels wide) and the wall's faces.
    const int lakes = rec.Find("step lakes");
    const int fog = rec.Find("step fog volumes");
    const int crest = rec.Find("pointsize 6", lakes);
    ASSERT_GT(crest, lakes);
    EXPECT_LT(crest, fog);
    const int faces = rec.Find("color4f 1 1 1 0.3", crest);
    ASSERT_GT(faces, crest) << "the walls after the waterfalls";
    EXPECT_LT(faces, fog);

    // The solution is kept from frame to frame.
    ASSERT_TRUE(view->RenderOpenGLFrameWith(&device));
    EXPECT_EQ(view->WaterfallSolutions().SolveCount(), 1);

    // Wall mode shows the wall's points; Show Walls off leaves the markers alone.
    Setting(14, kEditWalls);
    Settings().showWalls = 0;
    ASSERT_TRUE(view->RenderOpenGLFrameWith(&device));
    ASSERT_EQ(view->WallDrawRecords().size(), 1u);
    EXPECT_EQ(view->WallDrawRecords()[0].pathCount, 0);
    EXPECT_EQ(view->WallDrawRecords()[0].controlCount, 2);
    Setting(14, kEditTerrain);
    ASSERT_TRUE(view->RenderOpenGLFrameWith(&device));
    EXPECT_TRUE(view->WallDrawRecords().empty()) << "Show Walls off, another mode";

    // Wire display: neither.
    Settings().showWalls = 1;
    Setting(13, 1);
    rec.calls.clear();
    ASSERT_TRUE(view->RenderOpenGLFrameWith(&device));
    EXPECT_TRUE(view->WallDrawRecords().empty());
    EXPECT_TRUE(view->WaterfallDrawRecords().empty());
    EXPECT_EQ(rec.Find("pointsize 6"), -1);
    Setting(13, 0);
}

TEST_F(ViewWaterfallsWallsTest, CrestBeingDrawnAndTheDialogWaterfallAreHighlighted)
{
    Settings().useOpenGL = 1;
    AddWaterfall();
    ASSERT_TRUE(view->RenderOpenGLFrameWith(&device));
    ASSERT_EQ(view->WaterfallDrawRecords().size(), 1u);
    EXPECT_NE(view->WaterfallDrawRecords()[0].state, kWaterfallDrawHighlight);
    view->SetDialogWaterfall(0);
    ASSERT_TRUE(view->RenderOpenGLFrameWith(&device));
    EXPECT_EQ(view->WaterfallDrawRecords()[0].state, kWaterfallDrawHighlight);
    view->SetDialogWaterfall(-1);

    // Clicks along the ground: a point under 2 ft from the last is refused;
    // Backspace and Space are the tool's.
    view->StartWaterfallDrawing(-1);
    ASSERT_TRUE(view->DrawingWaterfall());
    const QPoint points[] = {{150, 300}, {190, 310}, {230, 320}, {270, 330},
                             {310, 340}, {350, 350}, {390, 360}, {430, 370}};
    EXPECT_TRUE(view->OnWaterfallDrawClick(points[0].x(), points[0].y()));
    EXPECT_FALSE(view->OnWaterfallDrawClick(points[0].x(), points[0].y()));
    EXPECT_TRUE(view->OnWaterfallDrawClick(points[1].x(), points[1].y()));
    ASSERT_TRUE(view->RenderOpenGLFrameWith(&device));
    ASSERT_EQ(view->WaterfallDrawRecords().size(), 2u);
    const WaterfallDrawRecord& crest = view->WaterfallDrawRecords()[1];
    EXPECT_EQ(crest.pointCount, 2);
    EXPECT_EQ(crest.drawing, 1);
    EXPECT_EQ(crest.state, kWaterfallDrawHighlight);
    EXPECT_TRUE(view->OnWaterfallDrawKey(platform::VK_SPACE));
    EXPECT_TRUE(view->OnWaterfallDrawKey(platform::VK_BACK));
    EXPECT_EQ(view->DrawnCrest().size(), 1u);
    // The eighth point ends the drawing at once and opens the new fall in the dialog.
    {
        platform::ScriptedPrompts prompts;
        int crestPoints = 0;
        prompts.ExpectDialog("252", [&](QDialog& d) {
            crestPoints = Track().waterfalls.GetEntry(1)->pointCount;
            d.reject();
            return platform::IDCANCEL;
        });
        for (int i = 1; i < 8; ++i)
            EXPECT_TRUE(view->OnWaterfallDrawClick(points[i].x(), points[i].y())) << i;
        EXPECT_FALSE(view->DrawingWaterfall());
        EXPECT_EQ(crestPoints, 8);
    }
    EXPECT_EQ(Track().waterfalls.GetCount(), 1);

    // Leaving the terrain mode cancels a crest being drawn.
    view->StartWaterfallDrawing(-1);
    EXPECT_TRUE(view->OnWaterfallDrawClick(points[0].x(), points[0].y()));
    Setting(14, kEditWalls);
    ASSERT_TRUE(view->RenderOpenGLFrameWith(&device));
    EXPECT_FALSE(view->DrawingWaterfall());
    EXPECT_EQ(view->WaterfallDrawRecords().size(), 1u);
    // No drawing starts outside the terrain mode.
    view->StartWaterfallDrawing(-1);
    EXPECT_FALSE(view->DrawingWaterfall());
    Setting(14, kEditTerrain);
    Settings().useOpenGL = 0;
}

} // namespace
