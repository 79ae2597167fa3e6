// The Weather Mask and Lighting dialogs driven through their controls, and
// the Truck Properties dialog's height box.

#include "DialogText.h"
#include "atmosphere/ui/LightingDlg.h"
#include "atmosphere/ui/LightingPreviews.h"
#include "atmosphere/ui/SunPadCtrl.h"
#include "atmosphere/ui/WeatherMaskDlg.h"
#include "platform/WinCodes.h"
#include "platform/ui/Controls.h"
#include "support/ScriptedPrompts.h"
#include "track/TrackPOD.h"
#include "view/TruckPropertiesDlg.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The weather number indexes kCheckIds directly, so callers must pass 0 to kWeatherCount - 1. The
// same number is the weather's bit in the mask.
QCheckBox* Check(QDialog& dialog, int weather)
{
    return platform::Control<QCheckBox>(&dialog, CWeatherMaskDlg::kCheckIds[std::size_t(weather)]);
}

// Reads the boxes in weather order, so element n can be held against bit n of the mask. The
// nine-element lists it is compared with also pin kWeatherCount to nine.
std::vector<bool> Ticked(QDialog& dialog)
{
    std::vector<bool> out;
    for (int n = 0; n < kWeatherCount; ++n)
        out.push_back(Check(dialog, n)->isChecked());
    return out;
}

} // namespace

TEST(WeatherMaskDlg, OpensWithTheTracksWeathersTicked)
{
    CWeatherMaskDlg dialog;
    EXPECT_EQ(dialog.mask, 0xFFFF);
    // 0x0024 has bits 2 and 5 set, so only elements 2 and 5 of the list come out true. The mask
    // has to be in place before OnInitDialog, which ticks the boxes from it.
    dialog.mask = 0x0024;
    dialog.OnInitDialog();
    EXPECT_EQ(Ticked(dialog),
              (std::vector<bool>{false, false, true, false, false, true, false, false, false}));
    EXPECT_EQ(Check(dialog, 3)->text(), "Dense Fog");
    EXPECT_EQ(Check(dialog, 8)->text(), "Pitch Black");
}

TEST(WeatherMaskDlg, UntickingTheLastWeatherTicksClearAgain)
{
    CWeatherMaskDlg dialog;
    dialog.mask = 1;
    dialog.OnInitDialog();
    // The click unticks the only weather left. The dialog must not end with an empty mask, so box
    // 0 comes back ticked and the mask is 1 again.
    Check(dialog, 0)->click();
    EXPECT_TRUE(Check(dialog, 0)->isChecked());
    EXPECT_EQ(dialog.mask, 1);
}

TEST(WeatherMaskDlg, AllowAllKeepsFFFFUntilAWeatherIsClicked)
{
    CWeatherMaskDlg dialog;
    dialog.mask = 0x0003;
    dialog.OnInitDialog();
    platform::Control<QPushButton>(&dialog, CWeatherMaskDlg::kAllowAllButton)->click();
    // Allow All stores all sixteen bits, not just the nine that have boxes. accept must leave that
    // value alone, since rebuilding it from the boxes would give 0x1FF.
    EXPECT_EQ(dialog.mask, 0xFFFF);
    for (bool t : Ticked(dialog))
        EXPECT_TRUE(t);
    dialog.accept();
    EXPECT_EQ(dialog.mask, 0xFFFF);

    // Two clicks leave every box ticked as before, but each click rebuilds the mask from the
    // boxes. Nine ticked boxes give 0x1FF, and the upper bits of 0xFFFF are gone.
    Check(dialog, 4)->click();
    Check(dialog, 4)->click();
    EXPECT_EQ(dialog.mask, 0x1FF);
    platform::Control<QPushButton>(&dialog, CWeatherMaskDlg::kOnlyClearButton)->click();
    EXPECT_EQ(dialog.mask, 1);
    EXPECT_EQ(Ticked(dialog),
              (std::vector<bool>{true, false, false, false, false, false, false, false, false}));
}

class LightingDlgTest : public ::testing::Test
{
protected:
    // Sets the dialog's inputs first and then runs OnInitDialog by hand, because the controls are
    // filled from those fields there. The track may be left out, and most of these tests run
    // without one.
    void Open(const SunVector& sun, int32_t ambient, CTrackPOD* track = nullptr)
    {
        dialog.sun = sun;
        dialog.ambient = ambient;
        dialog.track = track;
        dialog.OnInitDialog();
    }
    QLineEdit* Edit(int id) { return platform::Control<QLineEdit>(&dialog, id); }
    void Type(int id, const char* text)
    {
        // setText does not emit editingFinished, so the commit that leaving the box would cause is
        // made explicitly.
        Edit(id)->setText(text);
        dialog.CommitEdit(id);
    }
    CLightingDlg dialog;
};

TEST_F(LightingDlgTest, ShowsTheSunTheAmbientAndThePreset)
{
    // The length of (-46333, -46333, 0) is about 65525, which is 99.98% of 65536 and shows as
    // 100.0%. Equal sideways and upward parts give the 45.0 degrees. The ambient 0x8000 is 32768,
    // half of 65536, hence 50%.
    Open({-46333, -46333, 0}, 0x8000);
    EXPECT_EQ(Text(dialog, CLightingDlg::kEditX), "-46333");
    EXPECT_EQ(Text(dialog, CLightingDlg::kEditY), "-46333");
    EXPECT_EQ(Text(dialog, CLightingDlg::kEditAmbient), "32768");
    EXPECT_EQ(Text(dialog, CLightingDlg::kAmbientPercent), "50%");
    EXPECT_EQ(Text(dialog, CLightingDlg::kWarningLine),
              "Warning: sun and ambient equal Ormel's defaults, not values from this track.");
    EXPECT_TRUE(platform::Control<QRadioButton>(&dialog, 1228)->isChecked()); // E
    EXPECT_FALSE(platform::Control<QRadioButton>(&dialog, 1225)->isChecked());
    // The slider holds 65536 + y: 0 is a sun straight overhead at y = -65536, and 65536 is the
    // horizon at y = 0. Here it stands at 19203.
    EXPECT_EQ(platform::Control<QSlider>(&dialog, CLightingDlg::kHeightSlider)->value(), 65536 - 46333);
    EXPECT_TRUE(platform::Control<QCheckBox>(&dialog, CLightingDlg::kKeepStrength)->isChecked());
    EXPECT_EQ(Text(dialog, CLightingDlg::kStatusLine), "elev 45.0\u00b0  strength 100.0% (held)");
}

TEST_F(LightingDlgTest, TypedTextThatIsNotANumberIsPutBack)
{
    Open({-46333, -46333, 0}, 0x8000);
    // A leading number is not enough: the text is refused as a whole, and the box is written again
    // from the stored sun.
    Type(CLightingDlg::kEditX, "123abc");
    EXPECT_EQ(Text(dialog, CLightingDlg::kEditX), "-46333");
    EXPECT_EQ(dialog.Values().sun.x, -46333);
}

TEST_F(LightingDlgTest, HeightBeyondTheHorizonWithAndWithoutKeepStrength)
{
    Open({0, -46333, 46333}, 100);
    platform::Control<QCheckBox>(&dialog, CLightingDlg::kKeepStrength)->setChecked(false);
    // Negative y is up, so 70000 lies below the horizon. With the strength not held the value is
    // kept as typed, while the slider, which would need 135536, stops at its end of 65536.
    Type(CLightingDlg::kEditY, "70000");
    EXPECT_EQ(dialog.Values().sun.y, 70000);
    EXPECT_EQ(platform::Control<QSlider>(&dialog, CLightingDlg::kHeightSlider)->value(), 65536);
    EXPECT_NE(Text(dialog, CLightingDlg::kStatusLine).find("  -  sun below horizon"), std::string::npos);
    platform::Control<QCheckBox>(&dialog, CLightingDlg::kKeepStrength)->setChecked(true);
    // Puts the sun back above the horizon first, so the second 70000 is a real change and not the
    // value already held. With the strength held, y then stops at the horizon, 0.
    Type(CLightingDlg::kEditY, "-1000");
    Type(CLightingDlg::kEditY, "70000");
    EXPECT_EQ(dialog.Values().sun.y, 0);
}

TEST_F(LightingDlgTest, PresetsAskOnlyWhenTheSunDiffersAndNoKeepsTheSun)
{
    Open({-46333, -46333, 0}, 0x8000);
    {
        // Already E: nothing is asked.
        platform::ScriptedPrompts prompts;
        platform::Control<QRadioButton>(&dialog, 1228)->click();
        EXPECT_EQ(prompts.History().size(), 0u);
    }
    {
        platform::ScriptedPrompts prompts;
        prompts.Expect("Lighting", platform::IDNO,
                       "Reset the sun position to the Noon preset?\n\nX, Y, Z become 0, -64000, 0 (currently "
                       "-46333, -46333, 0). Ambient is not changed.");
        // The click itself moves the check mark to Noon before the question is answered. On No the
        // dialog has to put the mark back on E as well as leave the sun alone.
        platform::Control<QRadioButton>(&dialog, 1226)->click();
        EXPECT_EQ(dialog.Values().sun, (SunVector{-46333, -46333, 0}));
        EXPECT_FALSE(platform::Control<QRadioButton>(&dialog, 1226)->isChecked());
        EXPECT_TRUE(platform::Control<QRadioButton>(&dialog, 1228)->isChecked());
        ASSERT_EQ(prompts.History().size(), 1u);
        // MB_DEFBUTTON2 makes No the default button, so pressing Enter by habit keeps the sun.
        EXPECT_EQ(prompts.History()[0].style,
                  platform::MB_YESNO | platform::MB_ICONQUESTION | platform::MB_DEFBUTTON2);
    }
    {
        platform::ScriptedPrompts prompts;
        prompts.Expect("Lighting", platform::IDYES);
        platform::Control<QRadioButton>(&dialog, 1225)->click();
        EXPECT_EQ(dialog.Values().sun, (SunVector{0, -46333, -46333}));
        EXPECT_TRUE(platform::Control<QRadioButton>(&dialog, 1225)->isChecked());
    }
}

TEST_F(LightingDlgTest, ARadioReachedWithTheKeyboardAsksNothing)
{
    // This sun matches none of the presets used above, so a click taken as a choice would show up
    // as a prompt or a changed sun.
    Open({1000, -60000, 1000}, 0x8000);
    dialog.show();
    auto* north = platform::Control<QRadioButton>(&dialog, 1225);
    north->setFocus();
    platform::ScriptedPrompts prompts;
    // While a Tab or arrow key is handled, a click the radio reports is not a choice.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    // sendEvent handles the key before it returns, yet Navigating is still true afterwards. It
    // drops only once processEvents has run, so a click reported in between is still covered.
    QCoreApplication::sendEvent(north, &press);
    EXPECT_TRUE(dialog.Navigating());
    dialog.OnPresetClicked(3);
    EXPECT_EQ(prompts.History().size(), 0u);
    EXPECT_EQ(dialog.Values().sun, (SunVector{1000, -60000, 1000}));
    QCoreApplication::processEvents();
    EXPECT_FALSE(dialog.Navigating());
    dialog.hide();
}

TEST_F(LightingDlgTest, PadKeysMoveTheSunAndEveryControlFollows)
{
    Open({0, -65536, 0}, 0x8000);
    auto* pad = platform::Control<CSunPadCtrl>(&dialog, CLightingDlg::kSunPad);
    ASSERT_NE(pad, nullptr);
    // With the strength held, moving the sun sideways could alter y too. Turning it off keeps y at
    // -65536 and lets the length grow.
    platform::Control<QCheckBox>(&dialog, CLightingDlg::kKeepStrength)->setChecked(false);
    QTest::keyClick(pad, Qt::Key_Left);
    EXPECT_EQ(dialog.Values().sun, (SunVector{256, -65536, 0}));
    // Left alone added 256 to x; with Shift the step is 4096, sixteen times as far. The sun's
    // length is now about 65664, or 100.2%, which brings up the strength note.
    QTest::keyClick(pad, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(dialog.Values().sun, (SunVector{256, -65536, 4096}));
    EXPECT_EQ(Text(dialog, CLightingDlg::kEditZ), "4096");
    EXPECT_NE(Text(dialog, CLightingDlg::kStatusLine).find("  -  strength over 100%"), std::string::npos);
    auto* cube = platform::Control<CCubeLightPreview>(&dialog, CLightingDlg::kCubePreview);
    EXPECT_EQ(cube->Sun(), (SunVector{256, -65536, 4096}));
}

TEST_F(LightingDlgTest, TheTerrainPreviewGetsTheShadeMapAndOkReturnsTheValues)
{
    CTrackPOD track;
    Open({-46333, -46333, 0}, 0x8000, &track);
    auto* terrain = platform::Control<CTerrainLightPreview>(&dialog, CLightingDlg::kTerrainPreview);
    ASSERT_EQ(terrain->Cells(), track.GetWorldCells());
    // One byte for each cell of a square world, the size ComputeShadeMap fills. The expected map
    // comes straight from the track with the same sun and ambient that the dialog was opened with.
    std::vector<uint8_t> expected(std::size_t(track.GetWorldCells()) * std::size_t(track.GetWorldCells()));
    track.ComputeShadeMap({-46333, -46333, 0}, 0x8000, expected);
    EXPECT_EQ(terrain->Map(), expected);
    Type(CLightingDlg::kEditAmbient, "1000");
    // Unlike the ambient above, this text is set without CommitEdit. accept has to take in the
    // pending edit itself, or the sun would come back with z still 0.
    Edit(CLightingDlg::kEditZ)->setText("500");
    Edit(CLightingDlg::kEditZ)->setFocus();
    dialog.accept();
    EXPECT_EQ(dialog.ambient, 1000);
    EXPECT_EQ(dialog.sun.z, 500);
}

TEST(LightingPreviews, ASideOutsideTheRangeDropsTheMap)
{
    CTerrainLightPreview preview;
    std::vector<uint8_t> bytes(16, 7);
    preview.SetShadeMap(bytes, 4);
    EXPECT_EQ(preview.Cells(), 4);
    // The sixteen bytes more than cover a side of 2, yet Cells falls to 0: a refused call also
    // discards the map accepted before it.
    preview.SetShadeMap(bytes, 2);
    EXPECT_EQ(preview.Cells(), 0);
    // A side of 5 needs 25 bytes and only 16 are given.
    preview.SetShadeMap(bytes, 5); // too few bytes
    EXPECT_EQ(preview.Cells(), 0);
}

TEST(LightingDlgLayout, GrowingTheWindowMovesTheControlsByTheTable)
{
    CLightingDlg dialog;
    dialog.OnInitDialog();
    dialog.resize(640, 384);
    QWidget* pad = platform::Control<QWidget>(&dialog, CLightingDlg::kSunPad);
    QWidget* cube = platform::Control<QWidget>(&dialog, CLightingDlg::kCubePreview);
    QWidget* ok = platform::Control<QWidget>(&dialog, platform::IDOK);
    const QRect padBefore = pad->geometry(), cubeBefore = cube->geometry(), okBefore = ok->geometry();
    dialog.resize(640 + 100, 384 + 20);
    // The dialog is never shown, and Qt holds back resize events for hidden widgets, so the event
    // is delivered by hand with the new and old sizes.
    QResizeEvent resize(QSize(740, 404), QSize(640, 384));
    QCoreApplication::sendEvent(&dialog, &resize);
    // Of the 100 extra pixels across, the pad takes 30. The cube's left edge moves 65 and its
    // right edge 100, so it widens by 35. OK keeps its size and moves with the corner.
    EXPECT_EQ(pad->geometry().width(), padBefore.width() + 30);
    EXPECT_EQ(pad->geometry().height(), padBefore.height() + 20);
    EXPECT_EQ(cube->geometry().left(), cubeBefore.left() + 65);
    EXPECT_EQ(cube->geometry().right(), cubeBefore.right() + 100);
    EXPECT_EQ(ok->geometry().topLeft(), okBefore.topLeft() + QPoint(100, 20));
}

TEST(TruckPropertiesDlg, VersionSixHeightSpinsInFeetAndABadHeightKeepsTheDialogOpen)
{
    // One unit of y is two feet, or 256 in the dialog's 128ths of a foot, so y = 2 shows as 4.00.
    // An angle of minus a quarter turn is shown as 270, not -90.
    TruckEntry truck;
    truck.y = 2; // 4 ft
    truck.psi = -1.5707964f;
    CTruckPropertiesDlg dialog(truck, true, 5 * 128, 256, nullptr);
    dialog.OnInitDialog();
    EXPECT_EQ(Text(dialog, CTruckPropertiesDlg::kHeight), "4.00");
    EXPECT_EQ(Text(dialog, CTruckPropertiesDlg::kAngle), "270");
    EXPECT_FALSE(dialog.OnDeltaPos(1));
    EXPECT_EQ(Text(dialog, CTruckPropertiesDlg::kHeight), "5.00");
    // 5 * 128 is five feet in 128ths, and there the second step up stops. The eight steps down are
    // more than five feet needs, so the last ones meet the floor at 0.00.
    dialog.OnDeltaPos(1);
    EXPECT_EQ(Text(dialog, CTruckPropertiesDlg::kHeight), "5.00");
    for (int i = 0; i < 8; ++i)
        dialog.OnDeltaPos(-1);
    EXPECT_EQ(Text(dialog, CTruckPropertiesDlg::kHeight), "0.00");

    platform::Control<QLineEdit>(&dialog, CTruckPropertiesDlg::kHeight)->setText("high");
    {
        platform::ScriptedPrompts prompts;
        prompts.Expect("Ormel", platform::IDOK, "Enter the height in feet, for example 24.5.");
        // The dialog must be visible beforehand, or isVisible after the refused accept would prove
        // nothing. A result still at 0 shows that it was not closed as accepted.
        dialog.show();
        dialog.accept();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), 0);
    }
    platform::Control<QLineEdit>(&dialog, CTruckPropertiesDlg::kHeight)->setText("3");
    dialog.accept();
    // Three feet is 384, and adding half a unit before the shift rounds it up to 2. Without the
    // 128 it would be cut down to 1.
    EXPECT_EQ(dialog.height, 2); // (384 + 128) >> 8
    EXPECT_EQ(dialog.angle, 270);
}
