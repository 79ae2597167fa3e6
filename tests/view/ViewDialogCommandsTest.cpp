// Lighting, Palette, Texture Transitions, Weather Mask, Extract Models and
// Art, Display Models Box and the truck commands from the menus: their
// states, and what OK stores in the track.

#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "app/ProgramSettings.h"
#include "app/ToolWindows.h"
#include "art/ui/TexturesDlg.h"
#include "art/ui/TrackPaletteDlg.h"
#include "atmosphere/ui/LightingDlg.h"
#include "atmosphere/ui/SunPadCtrl.h"
#include "atmosphere/ui/WeatherMaskDlg.h"
#include "platform/WinCodes.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dib.h"
#include "support/ScriptedPrompts.h"
#include "view/OrmelView.h"
#include "view/TruckPropertiesDlg.h"
#include "view/ViewAppFixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>
#include <span>
#include <thread>

namespace {

// Runs the view's dialog commands by number through the frame's command router, answers their
// dialogs from a script and checks what reached the track. A test first registers its expected
// dialogs and messages with ScriptedPrompts and then executes the command; the callback receives
// the live dialog, fills in its controls, closes it and returns the matching button code.
// Afterwards the track, the document's modified flag and the view's colours or windows show
// whether OK stored the values and Cancel left them alone. Several tests also switch to view-only
// mode and call the handlers directly, since the router does not run a disabled command.
class DialogCommandsTest : public ViewAppFixture
{
protected:
    void SetUp() override { ASSERT_TRUE(StartView("ormel-dialogs-")); }
    platform::CommandRouter& Router() { return app->Frame()->Router(); }
    bool Enabled(int id) { return Router().Query(id).enabled; }
    // This writes the whole field and not just bit 0, so other game flags are cleared as well.
    void MakeMtm2(bool on)
    {
        // The track's game: bit 0 of its game flags, as the project file keeps them.
        Track().gameFlags = on ? 1u : 0u;
    }
    // sendEvent delivers at once, so the view has handled the event when this returns. button is
    // the one that changed and buttons are those held down; a plain move passes NoButton for both.
    void Mouse(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, QPoint p)
    {
        QMouseEvent e(type, QPointF(p), QPointF(view->mapToGlobal(p)), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &e);
    }
    // A truck start right below the camera, hovered in the course mode.
    int HoverTruck()
    {
        Setting(14, kEditCourse);
        Setting(2, 0);
        view->RefreshViewArea();
        view->Redraw();
        // The start is placed by x and z, so z takes the camera's Y, while the truck's own y is
        // its height and is set to 0.
        TruckEntry& truck = Track().trucks[1];
        truck.x = view->CameraX();
        truck.z = view->CameraY();
        truck.y = 0;
        // The move makes the view look for a truck under the pointer. Callers check for index 1
        // before they rely on the popup or on the properties command.
        Mouse(QEvent::MouseMove, Qt::NoButton, Qt::NoButton, QPoint(321, 241));
        return view->HoveredTruck();
    }
};

} // namespace

TEST_F(DialogCommandsTest, MenuItemsAndTheirStates)
{
    Router().UpdateUi();
    EXPECT_EQ(Router().Action(32828)->text().toStdString(), "&Lighting");
    EXPECT_EQ(Router().Action(32873)->text().toStdString(), "&Weather Mask");
    EXPECT_EQ(Router().Action(32832)->text().toStdString(), "E&xtract Models and Art");
    // Enabled asks the router afresh each time, so the states follow the game flag without another
    // UpdateUi.
    MakeMtm2(false);
    EXPECT_TRUE(Enabled(32828));
    EXPECT_FALSE(Enabled(32873)) << "MTM1 tracks have no weathers";
    EXPECT_FALSE(Enabled(32832)) << "extracting is for a track only being viewed";
    MakeMtm2(true);
    EXPECT_TRUE(Enabled(32873));
    // Without a Vegetation dialog registered there is no Vegetation item.
    EXPECT_FALSE(Router().HasHandler(32943));

    // View-only mode turns the states round: the commands that edit go grey, and extracting
    // becomes available.
    ViewOnlyMode() = true;
    EXPECT_FALSE(Enabled(32828));
    EXPECT_FALSE(Enabled(32873));
    EXPECT_TRUE(Enabled(32832));
    // Nothing happens when the handlers are reached anyway.
    platform::ScriptedPrompts prompts;
    // No dialog is registered with prompts, so an empty history together with an unchanged sun
    // shows that both handlers returned early.
    const SunVector sun = Track().lighting.sun;
    view->OnLighting();
    view->OnWeatherMask();
    EXPECT_EQ(Track().lighting.sun, sun);
    EXPECT_EQ(prompts.History().size(), 0u);
}

TEST_F(DialogCommandsTest, LightingOkStoresTheSunAndCancelKeepsIt)
{
    // Cleared so that the flag checked later can only have been set by the command.
    doc->SetModifiedFlag(false);
    {
        platform::ScriptedPrompts prompts;
        // The callback closes the dialog itself and returns the code that belongs to that way of
        // closing. reject() goes with IDCANCEL, accept() with IDOK.
        prompts.ExpectDialog("173", [](QDialog& d) {
            d.reject();
            return platform::IDCANCEL;
        });
        ASSERT_TRUE(Router().Execute(32828));
    }
    EXPECT_FALSE(doc->IsModified());
    {
        platform::ScriptedPrompts prompts;
        prompts.ExpectDialog("173", [](QDialog& d) {
            auto& dialog = dynamic_cast<CLightingDlg&>(d);
            EXPECT_NE(dialog.track, nullptr);
            platform::Control<QCheckBox>(&d, CLightingDlg::kKeepStrength)->setChecked(false);
            platform::Control<QLineEdit>(&d, CLightingDlg::kEditX)->setText("1234");
            // setText does not emit editingFinished as a user leaving the field would, so the edit
            // is committed by hand. The same goes for the ambient field.
            dialog.CommitEdit(CLightingDlg::kEditX);
            platform::Control<QLineEdit>(&d, CLightingDlg::kEditAmbient)->setText("777");
            dialog.CommitEdit(CLightingDlg::kEditAmbient);
            d.accept();
            return platform::IDOK;
        });
        ASSERT_TRUE(Router().Execute(32828));
    }
    EXPECT_EQ(Track().lighting.sun.x, 1234);
    EXPECT_EQ(Track().lighting.ambient, 777);
    EXPECT_TRUE(doc->IsModified());
}

// A press in the sun pad grabs the mouse until the release. When the window
// goes away before the release, the drag ends there: the next click on OK
// closes the dialog and stores the sun the press set, not a sun dragged to
// where OK is. The clicks go through the dialog's window, as a user's do, so
// that a grab still held would take them.
TEST_F(DialogCommandsTest, ASunPadDragThatLosesTheMouseEndsAndOkStoresTheSunThePressSet)
{
    // A second top-level window whose only job is to take the activation away from the dialog.
    QWidget other;
    other.resize(200, 100);
    // Activation is asynchronous and depends on the window system, so this processes events for up
    // to 50 rounds and reports whether the target really became the active window.
    const auto activate = [](QWidget* target) {
        target->activateWindow();
        for (int i = 0; i < 50 && QApplication::activeWindow() != target; ++i)
            QCoreApplication::processEvents();
        return QApplication::activeWindow() == target;
    };
    struct Case
    {
        const char* name;
        std::function<void(QDialog&)> loseTheMouse;
    };
    // Both cases bring the dialog back after it has lost the mouse, because the clicks on OK that
    // follow need it visible.
    const Case cases[] = {
        {"hidden mid-drag and shown again",
         [](QDialog& d) {
             d.hide();
             d.show();
         }},
        {"another window made active mid-drag",
         [&](QDialog& d) {
             other.show();
             ASSERT_TRUE(activate(&other));
             ASSERT_TRUE(activate(&d));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again for each case, since the case before stored its own sun. It is also the value
        // the press is compared with at the end.
        Track().lighting.sun = {-46333, -46333, 0};
        SunVector pressed{};
        bool closedByTheFirstOk = false;
        platform::ScriptedPrompts prompts;
        prompts.ExpectDialog("173", [&](QDialog& d) {
            // The dialog is shown, exposed and active before anything is clicked. windowHandle()
            // below returns null until the native window exists.
            d.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
            EXPECT_TRUE(activate(&d));
            auto* pad = platform::Control<CSunPadCtrl>(&d, CLightingDlg::kSunPad);
            auto* ok = platform::Control<QPushButton>(&d, platform::IDOK);
            QWindow* window = d.windowHandle();
            // A point 20 right of the pad's centre and 30 above it, so that the press moves the
            // sun. In a pad of 100 by 100 this is (70, 20), which mapTo then turns into dialog
            // coordinates because the events go to the window.
            const QPoint inPad = pad->mapTo(&d, QPoint(pad->width() / 2 + 20, pad->height() / 2 - 30));
            QTest::mousePress(window, Qt::LeftButton, {}, inPad);
            EXPECT_TRUE(pad->Dragging());
            // Taken before the mouse is lost, so it is the sun of the press alone.
            pressed = pad->GetSun();
            c.loseTheMouse(d);
            // Both ends of the drag are checked: the pad's own state and Qt's mouse grab. If
            // either remained, the pad could still follow the pointer.
            EXPECT_FALSE(pad->Dragging());
            EXPECT_NE(QWidget::mouseGrabber(), pad);

            const QPoint onOk = ok->mapTo(&d, ok->rect().center());
            QTest::mouseClick(window, Qt::LeftButton, {}, onOk);
            closedByTheFirstOk = d.result() == QDialog::Accepted && !d.isVisible();
            // If a grab swallowed the first click, a second one gives the dialog another chance to
            // close. The flag above already holds the result, so the case still fails.
            if (!closedByTheFirstOk)
                QTest::mouseClick(window, Qt::LeftButton, {}, onOk);
            if (d.result() == QDialog::Accepted)
                return platform::IDOK;
            // Closes a dialog that neither click accepted, so that the command can return and the
            // test can report.
            d.reject();
            return platform::IDCANCEL;
        });
        ASSERT_TRUE(Router().Execute(32828));
        EXPECT_TRUE(closedByTheFirstOk);
        // Without this check, a press that did nothing would pass the comparison below, with the
        // old sun on both sides.
        EXPECT_NE(pressed, (SunVector{-46333, -46333, 0})) << "the press set no sun";
        EXPECT_EQ(Track().lighting.sun, pressed);
    }
}

TEST_F(DialogCommandsTest, WeatherMaskOkStoresTheMask)
{
    MakeMtm2(true);
    // 0x0024 has bits 2 and 5 set. Clicking the first check box adds bit 0, which makes 0x0025 and
    // leaves the other two as they were.
    Track().weatherMask = 0x0024;
    doc->SetModifiedFlag(false);
    platform::ScriptedPrompts prompts;
    prompts.ExpectDialog("205", [](QDialog& d) {
        auto& dialog = dynamic_cast<CWeatherMaskDlg&>(d);
        EXPECT_EQ(dialog.mask, 0x0024);
        platform::Control<QCheckBox>(&d, CWeatherMaskDlg::kCheckIds[0])->click();
        d.accept();
        return platform::IDOK;
    });
    ASSERT_TRUE(Router().Execute(32873));
    EXPECT_EQ(Track().weatherMask, 0x0025u);
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(DialogCommandsTest, ExtractRefusesOnAnEditableTrackAndWithoutItems)
{
    platform::ScriptedPrompts prompts;
    // Called directly, because the command is disabled on an editable track and the router would
    // not run it.
    view->OnExtractComponents(); // editable: nothing at all
    EXPECT_EQ(prompts.History().size(), 0u);
    ViewOnlyMode() = true;
    // Registered only after the first half, so the empty history above is not affected. The test
    // track has nothing to extract, so a message appears instead of a dialog.
    prompts.Expect("Ormel", platform::IDOK, "No items to extract!");
    ASSERT_TRUE(Router().Execute(32832));
}

TEST_F(DialogCommandsTest, TruckReverseTwiceAddsTwoPiAndPropertiesStoreTheDialogsValues)
{
    // The truck must be hovered before the popup is built, since the popup's items depend on what
    // lies under the pointer.
    ASSERT_EQ(HoverTruck(), 1);
    TruckEntry& truck = Track().trucks[1];
    truck.psi = 0.25f;
    std::unique_ptr<QMenu> menu = view->BuildContextMenu(QPoint(321, 241));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), "Reverse");
    EXPECT_EQ(menu->actions()[1]->text(), "Properties");
    menu->actions()[0]->trigger();
    menu->actions()[0]->trigger();
    // Each Reverse adds pi without wrapping, so 0.25 becomes about 6.533 and does not return to
    // 0.25.
    EXPECT_NEAR(truck.psi, 0.25 + 2 * std::numbers::pi, 1e-5);
    EXPECT_TRUE(doc->IsModified());

    platform::ScriptedPrompts prompts;
    prompts.ExpectDialog("159", [](QDialog& d) {
        // 6.533 radians are about 374.3 degrees. The dialog shows the angle within one turn and in
        // whole degrees, hence 14.
        EXPECT_EQ(platform::Control<QLineEdit>(&d, CTruckPropertiesDlg::kAngle)->text(), "14");
        platform::Control<QLineEdit>(&d, CTruckPropertiesDlg::kAngle)->setText("90");
        platform::Control<QLineEdit>(&d, CTruckPropertiesDlg::kX)->setText("5000");
        d.accept();
        return platform::IDOK;
    });
    menu->actions()[1]->trigger();
    EXPECT_EQ(truck.x, 5000);
    // The 90 degrees typed in are stored as radians, about 1.5708, and replace the angle that had
    // grown past a full turn.
    EXPECT_NEAR(truck.psi, std::numbers::pi / 2, 1e-6);
}

// What a user may type into Truck Properties that is no whole number, or lies
// outside what the truck start can hold: each is refused with the platform's
// text, the field keeps the focus, the dialog stays open and nothing reaches the track.
TEST_F(DialogCommandsTest, TruckPropertiesRefusesJunkAndOutOfRangeValues)
{
    ASSERT_EQ(HoverTruck(), 1);
    // A copy taken after HoverTruck has moved the truck, so each refused value can be compared
    // with the same starting state.
    const TruckEntry before = Track().trucks[1];
    const std::string integer = "Please enter an integer.";
    // The upper limit is the length of the world's edge, 64 units to a cell: 256 cells would give
    // 16384. The case "99999" below lies outside it as long as the world has at most 1562 cells.
    const std::string world =
        "Please enter a number between 0 and " + std::to_string(Track().GetWorldCells() * 64) + ".";
    const std::string height = "Please enter a number between 0 and 255.";
    struct Case
    {
        int field;
        const char* text;
        // A reference to one of the three strings above, which therefore have to outlive the
        // cases.
        const std::string& message;
    };
    // Text that does not parse as an integer gets the integer message, and this includes
    // 99999999999, which does not fit in 32 bits. The range message is only for numbers that
    // parse, such as -1 or 256.
    const Case cases[] = {
        {CTruckPropertiesDlg::kX, "12a", integer},
        {CTruckPropertiesDlg::kX, "", integer},
        {CTruckPropertiesDlg::kX, "99999999999", integer},
        {CTruckPropertiesDlg::kX, "45.5", integer},
        {CTruckPropertiesDlg::kY, "12a", integer},
        {CTruckPropertiesDlg::kY, "", integer},
        {CTruckPropertiesDlg::kAngle, "12a", integer},
        {CTruckPropertiesDlg::kAngle, "", integer},
        {CTruckPropertiesDlg::kAngle, "99999999999", integer},
        {CTruckPropertiesDlg::kAngle, "45.5", integer},
        {CTruckPropertiesDlg::kX, "-1", world},
        {CTruckPropertiesDlg::kY, "99999", world},
        {CTruckPropertiesDlg::kHeight, "", integer},
        {CTruckPropertiesDlg::kHeight, "256", height},
        {CTruckPropertiesDlg::kHeight, "1000", height},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.field) + " \"" + c.text + "\"");
        platform::ScriptedPrompts prompts;
        prompts.ExpectDialog("159", [&](QDialog& d) {
            // Shown explicitly, so that isVisible() below can tell a refused OK from one that
            // closed the dialog.
            d.show();
            auto* edit = platform::Control<QLineEdit>(&d, c.field);
            edit->setText(c.text);
            d.accept();
            EXPECT_TRUE(d.isVisible());
            // 0 is also the result a dialog starts with, so this says only that it was not
            // accepted; the visibility check above shows that it stayed open.
            EXPECT_EQ(d.result(), 0);
            EXPECT_EQ(d.focusWidget(), edit);
            EXPECT_EQ(edit->text().toStdString(), c.text) << "the typed text stays to be mended";
            // The refusal leaves the dialog running, so the callback has to end it.
            d.reject();
            return platform::IDCANCEL;
        });
        // The message appears inside d.accept(), while the dialog is still open. It has to be
        // registered before Execute, like the dialog itself.
        prompts.Expect("Ormel", platform::IDOK, c.message);
        ASSERT_TRUE(Router().Execute(32814));
        const TruckEntry& truck = Track().trucks[1];
        EXPECT_EQ(truck.x, before.x);
        EXPECT_EQ(truck.z, before.z);
        EXPECT_EQ(truck.y, before.y);
        EXPECT_EQ(truck.psi, before.psi);
        EXPECT_EQ(truck.courseToFollow, before.courseToFollow);
        // HoverTruck writes to the track directly and leaves the flag alone, so a set flag here
        // would come from the command.
        EXPECT_FALSE(doc->IsModified());
    }

    // Mended in the same dialog, the values are taken.
    platform::ScriptedPrompts prompts;
    const int edge = Track().GetWorldCells() * 64;
    prompts.ExpectDialog("159", [edge](QDialog& d) {
        auto* height = platform::Control<QLineEdit>(&d, CTruckPropertiesDlg::kHeight);
        // 300 is refused with the one message registered below. 255 is the highest value allowed
        // and passes at the second OK.
        height->setText("300");
        d.accept();
        EXPECT_EQ(d.result(), 0);
        height->setText("255");
        // Tests two things at once: the limit itself is allowed, and blanks around the number are
        // ignored.
        platform::Control<QLineEdit>(&d, CTruckPropertiesDlg::kX)->setText(" " + QString::number(edge) + " ");
        d.accept();
        // The code follows the dialog's real result, so a second refusal would be reported as a
        // cancel and fail the checks below.
        return d.result() == QDialog::Accepted ? platform::IDOK : platform::IDCANCEL;
    });
    prompts.Expect("Ormel", platform::IDOK, height);
    ASSERT_TRUE(Router().Execute(32814));
    EXPECT_EQ(Track().trucks[1].y, 255);
    EXPECT_EQ(Track().trucks[1].x, edge);
    EXPECT_TRUE(doc->IsModified());
}

namespace {

// A Vegetation dialog that changes its working copy's seed and answers as told.
class FakeVegetationDialog : public VegetationDialog
{
public:
    explicit FakeVegetationDialog(bool ok) : ok(ok) {}
    CVegetation& WorkingVegetation() override { return working; }
    // The seed is changed whatever the answer will be. On Cancel the track must therefore keep its
    // seed because the working copy is dropped, not because nothing was edited.
    bool RunModal(QWidget*) override
    {
        seenSeed = working.seed;
        working.seed = 777;
        return ok;
    }
    CVegetation working;
    bool ok;
    // Static because the view creates the dialog through the factory and the test never holds the
    // object.
    static inline uint32_t seenSeed = 0;
};

} // namespace

TEST_F(DialogCommandsTest, VegetationCopiesInAndOnlyOkCopiesBack)
{
    Track().vegetation.seed = 42;
    bool answer = false;
    // The factory captures answer by reference, so changing the variable later changes what the
    // next dialog returns.
    COrmelView::SetVegetationDialogFactory(
        [&answer](CTrackPOD&) { return std::make_unique<FakeVegetationDialog>(answer); });
    doc->SetModifiedFlag(false);
    view->OnVegetation();
    // 42 shows that the track's vegetation was copied into the dialog before it ran.
    EXPECT_EQ(FakeVegetationDialog::seenSeed, 42u);
    EXPECT_EQ(Track().vegetation.seed, 42u);
    EXPECT_FALSE(doc->IsModified());
    answer = true;
    view->OnVegetation();
    EXPECT_EQ(Track().vegetation.seed, 777u);
    EXPECT_TRUE(doc->IsModified());
    // Viewing only: nothing opens.
    ViewOnlyMode() = true;
    // Reset so that a value still at 0 afterwards proves that no dialog ran.
    FakeVegetationDialog::seenSeed = 0;
    view->OnVegetation();
    EXPECT_EQ(FakeVegetationDialog::seenSeed, 0u);
    // The factory is kept beyond this test and refers to the local answer, so it has to be removed
    // before that variable goes away.
    COrmelView::SetVegetationDialogFactory(nullptr);
}

namespace {

// A palette of black entries with light grey at 40, (64, 128, 0) at 77 and
// the Wireframe colour's own green at 78, so the chosen indices show which
// colours they were picked for.
PaletteEntries MarkerPalette()
{
    // Each entry takes four bytes, of which red, green and blue are the first three: entry 77
    // starts at byte 308. The fourth byte stays 0.
    PaletteEntries entries{};
    auto set = [&](int i, int r, int g, int b) {
        entries[std::size_t(i * 4)] = uint8_t(r);
        entries[std::size_t(i * 4 + 1)] = uint8_t(g);
        entries[std::size_t(i * 4 + 2)] = uint8_t(b);
    };
    set(40, 192, 192, 192);
    set(77, 64, 128, 0);
    set(78, 0, 128, 0);
    set(90, 10, 20, 30);
    return entries;
}

} // namespace

TEST_F(DialogCommandsTest, PaletteAndTransitionsItemsAndTheirStates)
{
    Router().UpdateUi();
    EXPECT_EQ(Router().Action(32897)->text().toStdString(), "&Palette");
    EXPECT_EQ(Router().Action(32897)->statusTip().toStdString(), "Set the track Palette");
    EXPECT_EQ(Router().Action(32899)->text().toStdString(), "&Texture Transitions");
    EXPECT_TRUE(Enabled(32897));
    EXPECT_TRUE(Enabled(32899));
    ViewOnlyMode() = true;
    EXPECT_FALSE(Enabled(32897));
    EXPECT_FALSE(Enabled(32899));
    // Nothing opens when the handlers are reached anyway.
    platform::ScriptedPrompts prompts;
    view->OnPalette();
    view->OnTextureTransitions();
    // An empty history covers the palette dialog. Texture Transitions is a window and not a
    // prompt, so its visibility is checked separately.
    EXPECT_EQ(prompts.History().size(), 0u);
    EXPECT_FALSE(ToolWindows().transitions->Widget()->isVisible());
}

TEST_F(DialogCommandsTest, PaletteOkRebuildsTexturesPicksTheMarkerColoursAndMarksModified)
{
    MakeMtm2(true);
    ProgramSettings& settings = Settings();
    // The settings are shared beyond this test, so the colours are saved here and put back in the
    // last line.
    const auto savedColours = settings.colors;
    // A Wire Overlay colour of its own: the palette command still picks light grey.
    settings.colors[2] = platform::Rgb(255, 0, 0);
    Setting(13, 2); // textured with the wire overlay
    // Makes sure that an overlay colour is in use beforehand; with index 0 the command would leave
    // it alone, as the second half shows.
    ASSERT_NE(view->OverlayIndex(), 0);
    doc->SetModifiedFlag(false);
    {
        platform::ScriptedPrompts prompts;
        prompts.ExpectDialog("225", [](QDialog& d) {
            auto& dialog = dynamic_cast<CTrackPaletteDlg&>(d);
            EXPECT_NE(dialog.track, nullptr);
            // The entries are put straight into the dialog's working copy, so no palette file is
            // needed.
            dialog.entries = MarkerPalette();
            d.accept();
            return platform::IDOK;
        });
        ASSERT_TRUE(Router().Execute(32897));
        EXPECT_EQ(prompts.History().size(), 1u);
    }
    const PaletteEntries expected = MarkerPalette();
    // Compares the red byte of the first 246 entries; i * 4 is where an entry starts.
    for (int i = 0; i < 246; ++i)
        ASSERT_EQ(Track().palette.entries[std::size_t(i * 4)], expected[std::size_t(i * 4)]) << i;
    // Entry 40 holds the light grey. The red set as the Wire Overlay colour above has no influence
    // on the choice.
    EXPECT_EQ(view->OverlayIndex(), 40);
    // 77 is the entry with (64, 128, 0). Entry 78 matches the Wireframe setting's own colour and
    // would be chosen if the command went by that setting.
    EXPECT_EQ(view->WireIndex(), 77);
    // The display palette the pictures and texture lists are drawn with took the new colours.
    const GammaTable& gamma = view->GammaValues();
    // Entry 90 was given (10, 20, 30), three different values, so a mix-up of channels would show.
    // Each one goes through the gamma table on its way to the display palette.
    EXPECT_EQ(platform::SharedPalette::Instance().ColorTable()[90], qRgb(gamma[10], gamma[20], gamma[30]));
    EXPECT_TRUE(doc->IsModified());

    // Without the wire overlay its index stays 0.
    Setting(13, 0);
    ASSERT_EQ(view->OverlayIndex(), 0);
    {
        platform::ScriptedPrompts prompts;
        // Accepts the palette unchanged, so the wire index must come out as 77 again while the
        // overlay index stays off.
        prompts.ExpectDialog("225", [](QDialog& d) {
            d.accept();
            return platform::IDOK;
        });
        ASSERT_TRUE(Router().Execute(32897));
    }
    EXPECT_EQ(view->OverlayIndex(), 0);
    EXPECT_EQ(view->WireIndex(), 77);
    settings.colors = savedColours;
}

TEST_F(DialogCommandsTest, PaletteOkShowsTheNewColoursAtOnceWithoutTheFocus)
{
    MakeMtm2(true);
    // The test compares palette indices in the frame buffer, so it uses the software renderer.
    Settings().useOpenGL = 0;
    view->Redraw();
    const std::vector<uint8_t> before = view->FrameBuffer().indices;
    // The dialog took the focus; the view's timer that reads the redraw requests does not run.
    view->clearFocus();
    ASSERT_FALSE(view->hasFocus());
    // Read after the focus is gone, so that a redraw caused by losing it does not count as the
    // command's.
    const int draws = view->RedrawCount();
    {
        platform::ScriptedPrompts prompts;
        prompts.ExpectDialog("225", [](QDialog& d) {
            dynamic_cast<CTrackPaletteDlg&>(d).entries = MarkerPalette();
            d.accept();
            return platform::IDOK;
        });
        ASSERT_TRUE(Router().Execute(32897));
    }
    EXPECT_GT(view->RedrawCount(), draws);
    // Copied before the forced redraw below. If the two frames are equal, what the command left on
    // screen was already drawn with the new palette.
    const std::vector<uint8_t> shown = view->FrameBuffer().indices;
    view->Redraw();
    EXPECT_EQ(shown, view->FrameBuffer().indices) << "the old frame is still shown in the new colours";
    // Guards the comparison above, which would also hold if the new palette had no effect on the
    // frame.
    EXPECT_NE(shown, before) << "the new palette changes nothing in the frame";
}

TEST_F(DialogCommandsTest, PaletteOkMapsTheFolderPanesPageAgainAndStaysOnIt)
{
    MakeMtm2(true);
    // Legacy pictures of one colour, index 7 of their own palette, pure red:
    // more than a page, so the loader does not fill the page again by itself.
    const std::filesystem::path art(Settings().artFolder);
    // 768 bytes are 256 entries of three. Entry 7 starts at byte 21, and only its red is set, to
    // 250.
    std::string act(768, char(0));
    act[7 * 3] = char(250);
    // Each picture is 4096 bytes, all with the value 7, so any pixel of it can stand for the
    // whole. The .act file of the same name carries its palette.
    for (int i = 0; i < 6; ++i) {
        const std::string name = "red" + std::to_string(i);
        std::ofstream(art / (name + ".raw"), std::ios::binary) << std::string(4096, char(7));
        std::ofstream(art / (name + ".act"), std::ios::binary) << act;
    }
    auto* textures = dynamic_cast<COrmelTexturesDlg*>(ToolWindows().textures);
    ASSERT_NE(textures, nullptr);
    // -1 means that there is no slot yet or that its pixels are not loaded. It cannot be confused
    // with a palette index, which is 0 to 255.
    auto firstPixel = [&]() -> int {
        const auto& slots = textures->FolderSlots();
        return slots.empty() || slots[0].pixels.empty() ? -1 : slots[0].pixels[0];
    };
    auto firstName = [&]() -> std::string {
        const auto& slots = textures->FolderSlots();
        return slots.empty() ? std::string() : slots[0].name;
    };
    // Runs the loader's posted messages until done holds, a few seconds at most.
    auto pumpUntil = [&](const std::function<bool()>& done) {
        // 400 rounds of 25 ms come to about ten seconds. The sleep gives the loader time to post
        // more, and the check before it avoids a needless wait once the condition holds.
        for (int i = 0; i < 400 && !done(); ++i) {
            QCoreApplication::sendPostedEvents();
            if (!done())
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return done();
    };
    // Red as the track palette maps a picture's colours.
    const auto trackRed = [&] {
        // One pixel of index 0 with a palette whose entry 0 is (250, 0, 0), the same red as in the
        // files. Remap changes the pixel in place, so afterwards it holds the index the current
        // track palette gives this red.
        std::array<uint8_t, 768> own{};
        own[0] = 250;
        uint8_t pixel = 0;
        Track().palette.Remap(std::span<uint8_t>(&pixel, 1), 1, 1, own);
        return int(pixel);
    };
    // The largest thumbnails: a short page, so that the folder has a second one.
    textures->SetThumbnailSize(int(kThumbnailEdges.size()) - 1);
    textures->ShowFolderPane(true);
    ASSERT_TRUE(textures->LoaderRunning());
    // Taken while the old palette is still in force, to recognise thumbnails that were mapped with
    // it.
    const int oldRed = trackRed();
    ASSERT_TRUE(pumpUntil([&] { return firstPixel() == oldRed; }));

    // The user pages on once the loader has listed enough names.
    auto* spin = platform::Control<platform::UpDown>(textures, 1153);
    ASSERT_NE(spin, nullptr);
    // An upper limit of 1 means that a second page exists, without which the click below could not
    // move on.
    ASSERT_TRUE(pumpUntil([&] { return spin->Upper() >= 1; }));
    const std::string onFirstPage = firstName();
    spin->UpButton()->click();
    ASSERT_EQ(spin->Pos(), 1);
    // Waits for both conditions, since the position changes with the click but the new page's
    // pictures arrive later.
    ASSERT_TRUE(pumpUntil([&] { return firstName() != onFirstPage && firstPixel() == oldRed; }));
    const std::string onSecondPage = firstName();
    const std::size_t shownSlots = textures->FolderSlots().size();

    PaletteEntries entries = MarkerPalette();
    // Sets the red of entry 100, which makes it (250, 0, 0), an exact match for the pictures'
    // colour.
    entries[100 * 4] = 250;
    {
        platform::ScriptedPrompts prompts;
        prompts.ExpectDialog("225", [&](QDialog& d) {
            dynamic_cast<CTrackPaletteDlg&>(d).entries = entries;
            d.accept();
            return platform::IDOK;
        });
        ASSERT_TRUE(Router().Execute(32897));
    }
    // These two checks make the wait below meaningful: the new palette maps the red to 100 and the
    // old one did not, so a 100 in the thumbnail can only come from mapping it again.
    ASSERT_EQ(trackRed(), 100);
    ASSERT_NE(oldRed, 100);
    // Checked before any posted message is handled, so it shows the page right after OK. The name
    // and the number of slots are compared once the thumbnails have been mapped again.
    EXPECT_EQ(spin->Pos(), 1) << "the folder pane went back to its first page";
    EXPECT_TRUE(pumpUntil([&] { return firstPixel() == 100; }))
        << "the thumbnail keeps the old palette's index";
    EXPECT_EQ(firstName(), onSecondPage);
    EXPECT_EQ(textures->FolderSlots().size(), shownSlots);
    textures->ShowFolderPane(false);
}

TEST_F(DialogCommandsTest, PaletteCancelChangesNothing)
{
    MakeMtm2(true);
    Setting(13, 2);
    const auto palette = Track().palette.entries;
    const int overlay = view->OverlayIndex();
    const int wire = view->WireIndex();
    doc->SetModifiedFlag(false);
    platform::ScriptedPrompts prompts;
    prompts.ExpectDialog("225", [](QDialog& d) {
        // The working copy is changed before the cancel, so a dialog that wrote to the track too
        // early would be noticed.
        dynamic_cast<CTrackPaletteDlg&>(d).entries = MarkerPalette();
        d.reject();
        return platform::IDCANCEL;
    });
    ASSERT_TRUE(Router().Execute(32897));
    EXPECT_EQ(Track().palette.entries, palette);
    EXPECT_EQ(view->OverlayIndex(), overlay);
    EXPECT_EQ(view->WireIndex(), wire);
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(DialogCommandsTest, TextureTransitionsShowsTheWindowAndIsGreyedWhileItShows)
{
    ASSERT_NE(ToolWindows().transitions, nullptr);
    QWidget* window = ToolWindows().transitions->Widget();
    ASSERT_FALSE(window->isVisible());
    // The window is shown within the command itself, so no posted events have to be sent before
    // the next check.
    ASSERT_TRUE(Router().Execute(32899));
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(Enabled(32899));
    // The router refuses a disabled command and returns false, so the visible window is not asked
    // for a second time.
    EXPECT_FALSE(Router().Execute(32899));
    // Closed by the user: the command shows it again.
    window->hide();
    EXPECT_TRUE(Enabled(32899));
    ASSERT_TRUE(Router().Execute(32899));
    EXPECT_TRUE(window->isVisible());
    window->hide();
}

TEST_F(DialogCommandsTest, DisplayModelsBoxShowsTheModelsWindowInEveryMode)
{
    ASSERT_NE(ToolWindows().models, nullptr);
    QWidget* window = ToolWindows().models->Widget();
    ASSERT_FALSE(window->isVisible());

    // The object popup offers it.
    QMenu popup;
    view->FillObjectMenu(popup);
    QAction* item = nullptr;
    // The popup's actions carry their command number as object name, which finds the item
    // regardless of its text or position.
    for (QAction* action : popup.actions())
        if (action->objectName() == "32805")
            item = action;
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), "Display Models Box");

    ViewOnlyMode() = true;
    EXPECT_TRUE(Enabled(32805));
    // Execute returns true although nothing is visible yet, because the command only posts a
    // request to the frame.
    ASSERT_TRUE(Router().Execute(32805));
    // The frame shows the window once the posted command arrives.
    EXPECT_FALSE(window->isVisible());
    // Delivers that request without running an event loop. A test that left this out would still
    // see the window hidden.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(window->isVisible());
    // Asked again while it shows, it stays.
    ASSERT_TRUE(Router().Execute(32805));
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(window->isVisible());
    window->hide();
}

TEST_F(DialogCommandsTest, DisplayPatternsBoxShowsThePatternsWindowInEveryMode)
{
    ASSERT_NE(ToolWindows().patterns, nullptr);
    QWidget* window = ToolWindows().patterns->Widget();
    ASSERT_FALSE(window->isVisible());

    // The texture popup offers it.
    QMenu popup;
    view->FillTextureMenu(popup);
    // findChild searches the popup's children by object name, so the action has to be owned by the
    // popup to be found.
    QAction* item = popup.findChild<QAction*>("32870");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), "Display Patterns Box");

    // Unlike the commands that edit the track, this one stays enabled in view-only mode.
    ViewOnlyMode() = true;
    EXPECT_TRUE(Enabled(32870));
    ASSERT_TRUE(Router().Execute(32870));
    // View > Patterns shows it once the posted command arrives.
    EXPECT_FALSE(window->isVisible());
    // As with the models window, the frame acts only when the posted command is delivered, so
    // visibility is checked before and after this call.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(window->isVisible());
    // Asked again while it shows, it stays.
    ASSERT_TRUE(Router().Execute(32870));
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(window->isVisible());
    window->hide();
}
