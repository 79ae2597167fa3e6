// The OpenGL frame draws the fog volumes it collects, after the water and
// before the glows, the nearest 16 unless Draw All Fog Volumes is on.

#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "app/ProgramSettings.h"
#include "app/RunningApp.h"
#include "gl/FakeGlDevice.h"
#include "gl/GLFogVolumes.h"
#include "gl/RecordingGL.h"
#include "track/TrackObject.h"
#include "view/OrmelView.h"

#include <gtest/gtest.h>

namespace {

class ViewFogFrameTest : public ::testing::Test, public RunningApp
{
protected:
    void SetUp() override
    {
        ViewOnlyMode() = false;
        ASSERT_TRUE(Start("ormel-fogframe-"));
        view = app->Frame()->View();
        ASSERT_NE(view, nullptr);
        Settings().alwaysShowObjects = 1;
        Settings().previewWeather = 0;
    }
    void TearDown() override
    {
        Settings().alwaysShowObjects = 0;
        Settings().drawAllFogVolumes = 0;
        view->glFrameStepObserver = nullptr;
        Stop();
    }
    void PlaceFog(int slot, int dx, int dz)
    {
        auto object = std::make_unique<TrackObject>();
        object->x = view->CameraX() + dx;
        object->z = view->CameraY() + dz;
        object->y = view->CameraAltitude() / 3;
        object->width = 8;
        object->length = 8;
        object->height = 4;
        object->type = kObjectFog;
        // No wisps and a clear cap: quick grids and slice lists without quads.
        object->fog.wisps = 0;
        object->fog.opacityCap = 0;
        app->Document()->track.objects.Set(slot, std::move(object));
    }

    COrmelView* view = nullptr;
};

} // namespace

TEST_F(ViewFogFrameTest, FogVolumesAreDrawnBetweenTheWaterAndTheGlows)
{
    for (int i = 0; i < 17; ++i)
        PlaceFog(i, 200 + 150 * i, 100 * (i % 3));
    RecordingGL rec;
    FakeGlDevice device(rec);
    view->glFrameStepObserver = [&](const char* step) { rec.calls.push_back(std::string("step ") + step); };
    // Push-matrix calls of the fog pass: each drawn volume loads its own frame.
    auto drawn = [&] {
        const int from = rec.Find("step fog volumes"), to = rec.Find("step glows");
        EXPECT_GE(from, 0);
        EXPECT_GT(to, from);
        int n = 0;
        for (int i = from; i < to; ++i)
            n += rec.calls[std::size_t(i)] == "pushmatrix";
        return n;
    };
    ASSERT_TRUE(view->RenderOpenGLFrameWith(&device));
    ASSERT_EQ(int(view->FogVolumes().size()), 17);
    EXPECT_EQ(drawn(), kFogNearestDrawn);
    EXPECT_EQ(FogMeshCache().size(), 16u);
    EXPECT_GT(rec.Find("pushattrib", rec.Find("step fog volumes")), rec.Find("step lakes"));

    Settings().drawAllFogVolumes = 1;
    rec.calls.clear();
    ASSERT_TRUE(view->RenderOpenGLFrameWith(&device));
    EXPECT_EQ(drawn(), 17);
    EXPECT_EQ(FogMeshCache().size(), 17u);
    // Released while the recording table and its device still live.
    view->glFrameStepObserver = nullptr;
    view->Renderer().Release();
    EXPECT_TRUE(FogMeshCache().empty());
}
