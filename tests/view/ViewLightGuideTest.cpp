// The light guide of a selected light, recorded through an overlay painter.

#include "app/ProgramSettings.h"
#include "atmosphere/WeatherMask.h"
#include "render/DrawList.h"
#include "render/LightGuide.h"
#include "track/TrackObject.h"
#include "view/RecordingOverlayPainter.h"
#include "view/ViewAppFixture.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using RecordingGuidePainter = RecordingOverlayPainter;

constexpr OverlayColour kCyan{0, 255, 255};
constexpr OverlayColour kOrange{255, 140, 0};

class LightGuideViewTest : public ViewAppFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartView("ormel-lightguide-"));
        keptOpenGL = Settings().useOpenGL;
        Settings().useOpenGL = 0; // the software frame's painter
        Setting(14, kEditObjects);
        ASSERT_EQ(view->GetEditMode(), kEditObjects);
        Settings().showLightCoreAndExtent = 0;
        Settings().previewWeather = kWeatherNight;
        Track().weatherMask = 0x1FF;
        view->Redraw();
    }
    void TearDown() override
    {
        Settings().showLightCoreAndExtent = 0;
        Settings().previewWeather = 0;
        Settings().useOpenGL = keptOpenGL;
        ViewAppFixture::TearDown();
    }
    int keptOpenGL = 0;
    // A light on the ground 50 ft ahead (within the software overlay's depth) of the camera (yaw 0 looks along +Y).
    TrackObject& AddLight(int slot)
    {
        auto object = std::make_unique<TrackObject>();
        object->type = kObjectLight;
        object->x = view->CameraX();
        object->z = view->CameraY() + 100;
        object->y = TerrainViewHeightAt(Track().terrain, object->x, object->z) / 192;
        object->light.radius = 10.0f;
        object->light.height = 8.0f;
        TrackObject& ref = *object;
        Track().objects.Set(slot, std::move(object));
        return ref;
    }
};

} // namespace

TEST_F(LightGuideViewTest, InputsComeFromTheTrackAndOnlySelectedLightsInTheObjectsModeDrawAGuide)
{
    TrackObject& light = AddLight(4);
    RecordingGuidePainter unselected;
    view->DrawLightGuides(&unselected);
    EXPECT_TRUE(unselected.Empty()) << "nothing for an unselected light";

    uint32_t mask = 0;
    int32_t ambient = -1;
    int coarse = -1;
    view->GetLightGuideInputs(&mask, &ambient, &coarse);
    EXPECT_EQ(mask, 0x1FFu);
    EXPECT_EQ(ambient, Track().lighting.ambient);
    const int mode = Track().terrain.GetMode();
    EXPECT_EQ(coarse, mode == kTerrainTraditional8 || mode == kTerrainFiner16 ? 1 : 0);
    view->GetLightGuideInputs(nullptr, nullptr, nullptr); // each output only when asked for

    // Not a light, or another mode: no guide.
    view->SelectObject(4, true);
    light.type = kObjectCheckpoint;
    RecordingGuidePainter none;
    view->DrawLightGuides(&none);
    EXPECT_TRUE(none.Empty());
    light.type = kObjectLight;
    Setting(14, kEditCourse);
    view->DrawLightGuides(&none);
    EXPECT_TRUE(none.Empty());
}
