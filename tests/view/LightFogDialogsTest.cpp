// The Light Properties and Fog Properties dialogs: what they open with, their
// live previews through the view, their checks on OK and Cancel.

#include "atmosphere/LightPool.h"
#include "atmosphere/ui/FogPropertiesDlg.h"
#include "atmosphere/ui/LightPropertiesDlg.h"
#include "platform/WinCodes.h"
#include "platform/ui/Controls.h"
#include "support/ScriptedPrompts.h"
#include "track/TrackObject.h"
#include "view/ViewAppFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <memory>

namespace {

// Qt's setText raises textChanged but not textEdited. The id must name a line edit, as the pointer
// is used unchecked.
void Type(QWidget& dialog, int id, const char* text)
{
    platform::Control<QLineEdit>(&dialog, id)->setText(text);
}

// Reads a line edit if the id names one and a label otherwise, so the id must be one of the two.
std::string Text(QWidget& dialog, int id)
{
    if (auto* edit = platform::Control<QLineEdit>(&dialog, id))
        return edit->text().toStdString();
    return platform::Control<QLabel>(&dialog, id)->text().toStdString();
}

class LightFogDialogsTest : public ViewAppFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartView("ormel-lightfog-"));
        auto made = std::make_unique<TrackObject>();
        // The raw pointer is taken before the move, which leaves made empty. From then on the
        // track owns the object and the tests only borrow it.
        object = made.get();
        Track().objects.Set(3, std::move(made));
    }
    TrackObject* object = nullptr;
};

} // namespace

TEST_F(LightFogDialogsTest, LightRaisesATinyRadiusPreviewsAtOnceAndFollowsTheGuide)
{
    Track().weatherMask = 0x1FF;
    object->light.radius = 0.4f;
    CLightPropertiesDlg dialog(view);
    dialog.light = object->light;
    dialog.view = view;
    dialog.object = object;
    // The block, view and object are handed over first, because OnInitDialog fills the fields from
    // them and already starts the preview.
    dialog.OnInitDialog();
    EXPECT_EQ(Text(dialog, 1323), "1");
    EXPECT_EQ(dialog.StatusText(), "Radius was under 1 in the file: raised to 1.");
    bool isLight = false;
    const LightParams* preview = view->GetEffectiveLightParams(object, isLight);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->radius, 1.0f) << "the raised radius shows at once";

    Type(dialog, 1323, "64");
    EXPECT_EQ(dialog.StatusText(), "Radius = wide.  Height = free.");
    preview = view->GetEffectiveLightParams(object, isLight);
    EXPECT_EQ(preview->radius, 64.0f);
    Type(dialog, 1338, "2.5");
    EXPECT_EQ(view->GetEffectiveLightParams(object, isLight)->brightness, 2.5f);

    // The cone rows follow the visible source.
    auto* source = platform::Control<QComboBox>(&dialog, 1327);
    EXPECT_FALSE(platform::Control<QWidget>(&dialog, 1329)->isEnabled());
    EXPECT_FALSE(platform::Control<QWidget>(&dialog, 1328)->isEnabled());
    source->setCurrentIndex(2);
    // setCurrentIndex does not raise activated, the signal a user's choice gives, so the handler
    // is called by hand.
    dialog.OnVisibleSource();
    EXPECT_TRUE(platform::Control<QWidget>(&dialog, 1329)->isEnabled());
    Type(dialog, 1330, "0");
    EXPECT_EQ(dialog.StatusText(), "Cone rim 0 with a base: older games divide by zero.");

    // The stored block is the object's until OK.
    EXPECT_EQ(object->light.radius, 0.4f);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // OK gathers the live edits into dialog.light, the rim of 0 included, since that drew only a
    // warning in the status line.
    EXPECT_EQ(dialog.light.radius, 64.0f);
    EXPECT_EQ(dialog.light.brightness, 2.5f);
    EXPECT_EQ(dialog.light.visibleSource, 2);
    EXPECT_EQ(dialog.light.coneRim, 0.0f);
}

TEST_F(LightFogDialogsTest, LightRefusesARadiusOutOfRangeAndDefaultsRestoreTheBlock)
{
    platform::ScriptedPrompts prompts;
    prompts.Expect("Ormel", platform::IDOK, "Please enter a number between 1 and 4095.");
    prompts.ExpectPickColor(platform::Rgb(10, 20, 30));
    CLightPropertiesDlg dialog;
    dialog.light.radius = 30;
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.StatusText(), "Radius = wide.  Height = free.")
        << "without a view: all weathers, fine grid";
    // 5000 is above the limit of 4095, so OK shows the scripted message, the dialog is not
    // accepted and the block keeps its 30.
    Type(dialog, 1323, "5000");
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.light.radius, 30.0f);

    dialog.OnChooseColour();
    EXPECT_EQ(dialog.Colour(), platform::Rgb(10, 20, 30));
    Type(dialog, 1328, "-3");
    Type(dialog, 1323, "12");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // A negative glow radius is no error: -3 is stored as 0 without a message.
    EXPECT_EQ(dialog.light.glowRadius, 0.0f);
    // The colour's bytes are stored as fractions of 255, so a red of 10 becomes about 0.039.
    EXPECT_NEAR(dialog.light.red, 10 / 255.0f, 1e-6);

    dialog.OnDefaults();
    EXPECT_EQ(Text(dialog, 1323), "64");
    EXPECT_EQ(Text(dialog, 1331), "3.5");
    EXPECT_EQ(dialog.Colour(), platform::Rgb(255, 255, 255));
}

TEST_F(LightFogDialogsTest, FogPreviewsItsLiveValuesAndKeepsAnUnmovedRoundness)
{
    object->width = 40;
    object->length = 50;
    object->height = 20;
    object->y = 50; // 100 ft
    object->yFraction = 0;
    object->fog.roundness = 0.333f;
    object->fog.floorOffset = -2.5f;
    object->fog.visibility = 120;
    CFogPropertiesDlg dialog(view);
    dialog.fog = object->fog;
    dialog.view = view;
    dialog.object = object;
    dialog.OnInitDialog();
    EXPECT_EQ(Text(dialog, 1426), "40");
    // The floor is the object's height plus the offset, 100 - 2.5 = 97.5 ft, and the top lies the
    // object's height of 20 ft above it.
    EXPECT_EQ(Text(dialog, 1438), "Floor 97.5 ft, top 117.5 ft");
    EXPECT_EQ(Text(dialog, 1451), "33 %");
    bool isFog = false;
    view->GetEffectiveFogParams(object, isFog);

    Type(dialog, 1429, "-2.02");
    // 100 - 2.02 = 97.98 ft shows rounded as 98, while the preview below keeps the exact -2.02.
    EXPECT_EQ(Text(dialog, 1438), "Floor 98 ft, top 118 ft");
    Type(dialog, 1436, "40");
    Type(dialog, 1430, "77"); // visibility shows only after OK
    const FogParams* preview = view->GetEffectiveFogParams(object, isFog);
    ASSERT_NE(preview, nullptr);
    // The field holds percent and the block a fraction: 40 becomes 0.4.
    EXPECT_FLOAT_EQ(preview->opacityCap, 0.4f);
    EXPECT_FLOAT_EQ(preview->floorOffset, -2.02f);
    EXPECT_EQ(preview->visibility, 120.0f);

    for (int n = 0; n < 9; ++n)
        platform::Control<QCheckBox>(&dialog, 1440 + n)->setChecked(n == 7);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The slider stands at 33 whole percent, but as it was not moved the block keeps 0.333 and is
    // not rounded to 0.33.
    EXPECT_FLOAT_EQ(dialog.fog.roundness, 0.333f);
    // Box n stands for bit n of the mask, so box 7 alone gives 1 << 7 = 0x80.
    EXPECT_EQ(dialog.fog.weatherMask, 0x80u);
    EXPECT_EQ(dialog.fog.visibility, 77.0f);
    // With an object the fog takes its size from it: 40 wide and 20 high.
    EXPECT_EQ(dialog.fog.width, 40.0f);
    EXPECT_EQ(dialog.fog.height, 20.0f);

    // A moved slider is stored.
    dialog.fog = object->fog;
    dialog.OnInitDialog();
    platform::Control<QSlider>(&dialog, 1450)->setValue(34);
    // The handler is called by hand with the slider's new value; 34 percent becomes 0.34 in the
    // preview and, after OK, in the block.
    dialog.OnRoundness(34);
    EXPECT_FLOAT_EQ(view->GetEffectiveFogParams(object, isFog)->roundness, 0.34f);
    dialog.accept();
    EXPECT_FLOAT_EQ(dialog.fog.roundness, 0.34f);
}

TEST_F(LightFogDialogsTest, FogWithoutObjectKeepsItsSizeAndRefusesOutOfRange)
{
    platform::ScriptedPrompts prompts;
    prompts.Expect("Ormel", platform::IDOK, "Please enter a number between 1 and 100000.");
    CFogPropertiesDlg dialog;
    dialog.fog.width = 11;
    dialog.fog.length = 12;
    dialog.fog.height = 13;
    dialog.OnInitDialog();
    // Without an object the size shows as 0 and the floor line stays blank, yet the block's own
    // 11, 12 and 13 are not overwritten, as the width after OK shows.
    EXPECT_EQ(Text(dialog, 1426), "0");
    EXPECT_EQ(Text(dialog, 1438), "");
    // 0 lies below the lower limit of 1, so this OK is refused with the scripted message.
    Type(dialog, 1430, "0");
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    Type(dialog, 1430, "30");
    dialog.OnDefaults();
    // Defaults replaces the typed 30 by 300. It also ticks all nine weathers, 0x1FF, and sets the
    // roundness to 1, which the block shows after OK.
    EXPECT_EQ(Text(dialog, 1430), "300");
    EXPECT_EQ(dialog.Colour(), platform::Rgb(191, 199, 209));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.fog.width, 11.0f);
    EXPECT_EQ(dialog.fog.weatherMask, 0x1FFu);
    EXPECT_EQ(dialog.fog.roundness, 1.0f);
}
