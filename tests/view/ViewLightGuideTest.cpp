// The light guide of a selected light, recorded through an overlay painter.

#include "app/ProgramSettings.h"
#include "atmosphere/WeatherMask.h"
#include "render/DrawList.h"
#include "render/LightGuide.h"
#include "track/TrackObject.h"
#include "view/OverlayPainter.h"
#include "view/ViewAppFixture.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

struct RecordingGuidePainter : OverlayPainter
{
    struct LineOp
    {
        OverlayPoint a, b;
        OverlayColour colour;
        int width;
    };
    struct TextOp
    {
        OverlayPoint at;
        std::string text;
        OverlayColour colour;
        bool left;
    };
    std::vector<LineOp> lines;
    std::vector<TextOp> texts;

    void Line(OverlayPoint a, OverlayPoint b, OverlayColour colour, int width) override
    {
        lines.push_back({a, b, colour, width});
    }
    void Disc(OverlayPoint, int, OverlayColour) override { ADD_FAILURE() << "the guide draws no discs"; }
    void Triangle(const std::array<OverlayPoint, 3>&, OverlayColour, std::optional<OverlayColour>) override
    {
        ADD_FAILURE() << "the guide draws no triangles";
    }
    void Text(OverlayPoint at, const std::string& text, OverlayColour colour) override
    {
        texts.push_back({at, text, colour, false});
    }
    void TextLeft(OverlayPoint at, const std::string& text, OverlayColour colour) override
    {
        texts.push_back({at, text, colour, true});
    }
};

constexpr OverlayColour kCyan{0, 255, 255};
constexpr OverlayColour kOrange{255, 140, 0};

class LightGuideViewTest : public ViewAppFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartView("ormel-lightguide-"));
        Setting(14, kEditObjects);
        ASSERT_EQ(view->GetEditMode(), kEditObjects);
        Settings().showLightCoreAndExtent = 0;
        Settings().previewWeather = kWeatherNight;
        Track().weatherMask = 0x1FF;
    }
    void TearDown() override
    {
        Settings().showLightCoreAndExtent = 0;
        Settings().previewWeather = 0;
        ViewAppFixture::TearDown();
    }
    // A light on the ground 200 half-feet ahead of the camera (yaw 0 looks along +Y).
    TrackObject& AddLight(int slot)
    {
        auto object = std::make_unique<TrackObject>();
        object->type = kObjectLight;
        object->x = view->CameraX();
        object->z = view->CameraY() + 400;
        object->y = TerrainViewHeightAt(Track().terrain, object->x, object->z) / 192;
        object->light.radius = 20.0f;
        object->light.height = 8.0f;
        TrackObject& ref = *object;
        Track().objects.Set(slot, std::move(object));
        return ref;
    }
};

} // namespace

TEST_F(LightGuideViewTest, SelectedLightDrawsItsRingPostAndNotes)
{
    TrackObject& light = AddLight(4);
    RecordingGuidePainter unselected;
    view->DrawLightGuides(&unselected);
    EXPECT_TRUE(unselected.lines.empty()) << "nothing for an unselected light";

    view->SelectObject(4, true);
    RecordingGuidePainter painter;
    view->DrawLightGuides(&painter);
    // The ring (72 segments) and the post; segments off the screen are not drawn.
    ASSERT_GE(painter.lines.size(), 40u);
    EXPECT_LE(painter.lines.size(), 73u);
    for (const auto& line : painter.lines) {
        EXPECT_EQ(line.colour, kCyan);
        EXPECT_EQ(line.width, 1);
    }
    EXPECT_TRUE(painter.texts.empty());

    // The ground marks: each drawn ring segment is what the guide puts on the ground, projected.
    LightGuideSetup setup;
    view->GetLightGuideInputs(&setup.weatherMask, &setup.ambient, &setup.coarseGrid);
    EXPECT_EQ(setup.weatherMask, 0x1FFu);
    EXPECT_EQ(setup.ambient, Track().lighting.ambient);
    setup.previewWeather = kWeatherNight;
    setup.cameraCellX = view->CameraCellX();
    setup.cameraCellY = view->CameraCellY();
    const std::array<int32_t, 3> point = ObjectGridPoint(light, view->CameraCellX(), view->CameraCellY());
    const LightGuide guide = BuildLightGuide(Track(), light, light.light, point, setup);
    std::vector<OverlayPoint> expected;
    for (const LightGuideLine& line : guide.lines) {
        ClippedEnd a, b;
        if (view->ProjectSegment(line.from, line.to, a, b)) {
            expected.push_back({a.x, a.y});
            expected.push_back({b.x, b.y});
        }
    }
    ASSERT_EQ(expected.size(), 2 * painter.lines.size());
    for (std::size_t i = 0; i < painter.lines.size(); ++i) {
        EXPECT_EQ(painter.lines[i].a, expected[2 * i]) << i;
        EXPECT_EQ(painter.lines[i].b, expected[2 * i + 1]) << i;
    }
    // The ring surrounds the post's foot on the screen.
    const OverlayPoint foot = painter.lines.back().a;
    int left = 0, right = 0;
    for (std::size_t i = 0; i + 1 < painter.lines.size(); ++i)
        (painter.lines[i].a.x < foot.x ? left : right)++;
    EXPECT_GT(left, 0);
    EXPECT_GT(right, 0);

    // Show Core and Extent: orange marks and two notes left-aligned under the lamp.
    Settings().showLightCoreAndExtent = 1;
    RecordingGuidePainter full;
    view->DrawLightGuides(&full);
    EXPECT_GT(full.lines.size(), painter.lines.size());
    ASSERT_EQ(full.texts.size(), 2u);
    EXPECT_EQ(full.texts[0].text, "Night: core 6.2 ft");
    EXPECT_EQ(full.texts[1].text, "Full +/-15 ft from the lamp, gone at +/-20 ft");
    ScreenPoint lamp;
    int32_t depth = 0;
    FixedPoint3 camera;
    ASSERT_TRUE(view->ProjectToScreen(guide.lamp, lamp, depth, &camera, 10));
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(full.texts[std::size_t(i)].left);
        EXPECT_EQ(full.texts[std::size_t(i)].colour, kOrange);
        EXPECT_EQ(full.texts[std::size_t(i)].at, (OverlayPoint{lamp.x + 8, lamp.y + 16 + 14 * i}));
    }

    // Not a light, or another mode: no guide.
    light.type = kObjectCheckpoint;
    RecordingGuidePainter none;
    view->DrawLightGuides(&none);
    EXPECT_TRUE(none.lines.empty());
    light.type = kObjectLight;
    Setting(14, kEditCourse);
    view->DrawLightGuides(&none);
    EXPECT_TRUE(none.lines.empty());
}
