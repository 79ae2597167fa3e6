// The Lighting dialog's sun pad on a real X display (framed by the openbox
// window manager in the 1366 x 768 run): a drag whose release never comes
// ends, whether the dialog's window was unmapped under the press, as a panel
// or a window manager that hides windows by unmapping them does, or the
// release was lost in some other way. The next click on OK then closes the
// dialog at once and stores the sun the last press in the pad set.

#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "app/RunningApp.h"
#include "atmosphere/ui/LightingDlg.h"
#include "atmosphere/ui/SunPadCtrl.h"
#include "platform/WinCodes.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/Controls.h"
#include "support/ScriptedPrompts.h"
#include "track/TrackModel.h"
#include "xvfb/ShownProgram.h"
#include "xvfb/WindowManagerFrame.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <xcb/xcb.h>

namespace {

using xvfbtest::SettleUntil;

constexpr int kLightingCommand = 32828;

class Screen1366SunPad : public ::testing::Test, public RunningApp
{
protected:
    void SetUp() override
    {
        if (xvfbtest::WindowManagerWanted()) {
            ASSERT_TRUE(windowManager.Before());
        }
        ViewOnlyMode() = false;
        ASSERT_TRUE(StartInNewFolder(TestFolderStem("ormel-sunpad-"), true));
        frame = app->Frame();
        ASSERT_TRUE(xvfbtest::FramedWindow(*frame).has_value()) << "the main window was not framed in time";
    }
    void TearDown() override
    {
        if (app && app->Frame())
            app->Frame()->hide();
        Stop();
        EXPECT_TRUE(windowManager.After());
    }
    CTrackPOD& Track() { return app->Document()->track; }

    xvfbtest::WindowManagerCheck windowManager;
    COrmelFrame* frame = nullptr;
};

// The window made the active one, as the window manager does for a window
// it maps; whether it became so in time.
bool Activate(QWidget& window)
{
    return SettleUntil([&] {
        if (QApplication::activeWindow() != &window)
            window.activateWindow();
        return QApplication::activeWindow() == &window;
    });
}

} // namespace

// Each case presses in the pad, loses the drag's release, maybe presses in
// the pad once more (which sets the sun there), then clicks OK once. The
// clicks go through the dialog's window, as a user's do, so that a grab the
// pad still held would take them.
TEST_F(Screen1366SunPad, ADragWhoseReleaseNeverCameEndsAndOneClickOnOkStoresTheSunTheLastPressSet)
{
    struct Case
    {
        const char* name;
        bool unmap;           // the window unmapped through the X server mid-drag, then mapped again
        bool pressInPadAgain; // a click elsewhere in the pad before OK
    };
    const Case cases[] = {
        {"unmapped mid-drag and mapped again, then OK", true, false},
        {"unmapped mid-drag and mapped again, then a click in the pad and OK", true, true},
        {"the release lost, then OK", false, false},
        {"the release lost, then a click in the pad and OK", false, true},
    };
    xcb_connection_t* x = xvfbtest::XConnection();
    ASSERT_NE(x, nullptr) << "not on an X display";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SunVector before{-46333, -46333, 0};
        Track().lighting.sun = before;
        SunVector pressed{}, stored{};
        bool closedByTheFirstOk = false;
        platform::ScriptedPrompts prompts;
        prompts.ExpectDialog("173", [&](QDialog& d) {
            const auto giveUp = [&] {
                d.reject();
                return platform::IDCANCEL;
            };
            // Modal, as the program runs it.
            d.setWindowModality(Qt::ApplicationModal);
            d.show();
            if (!xvfbtest::FramedWindow(d).has_value() || !Activate(d)) {
                ADD_FAILURE() << "the dialog was not shown and made active in time";
                return giveUp();
            }
            auto* pad = platform::Control<CSunPadCtrl>(&d, CLightingDlg::kSunPad);
            auto* ok = platform::Control<QPushButton>(&d, platform::IDOK);
            QWindow* window = d.windowHandle();
            const auto inPad = [&](int dx, int dy) {
                return pad->mapTo(&d, QPoint(pad->width() / 2 + dx, pad->height() / 2 + dy));
            };

            QTest::mousePress(window, Qt::LeftButton, {}, inPad(20, -30));
            EXPECT_TRUE(pad->Dragging());
            pressed = pad->GetSun();
            EXPECT_NE(pressed, before) << "the press set no sun";
            if (c.unmap) {
                const auto id = xcb_window_t(d.winId());
                xcb_unmap_window(x, id);
                xcb_flush(x);
                // Qt's X11 backend tells an unmap as the window no longer exposed.
                EXPECT_TRUE(SettleUntil([&] { return !window->isExposed(); }))
                    << "the unmapped window still counts as exposed";
                EXPECT_FALSE(pad->Dragging()) << "the drag outlived its window's unmap";
                EXPECT_NE(QWidget::mouseGrabber(), pad);
                xcb_map_window(x, id);
                xcb_flush(x);
                if (!SettleUntil([&] { return window->isExposed(); }) ||
                    !xvfbtest::FramedWindow(d).has_value() || !Activate(d)) {
                    ADD_FAILURE() << "the dialog did not come back in time";
                    return giveUp();
                }
            }
            if (c.pressInPadAgain) {
                QTest::mouseClick(window, Qt::LeftButton, {}, inPad(-25, 15));
                EXPECT_NE(pad->GetSun(), pressed) << "the click in the pad set no sun";
                EXPECT_FALSE(pad->Dragging()) << "the click's release did not end its drag";
                pressed = pad->GetSun();
            }

            const QPoint onOk = ok->mapTo(&d, ok->rect().center());
            QTest::mouseClick(window, Qt::LeftButton, {}, onOk);
            EXPECT_FALSE(pad->Dragging());
            EXPECT_NE(QWidget::mouseGrabber(), pad);
            closedByTheFirstOk = d.result() == QDialog::Accepted && !d.isVisible();
            if (!closedByTheFirstOk)
                QTest::mouseClick(window, Qt::LeftButton, {}, onOk);
            stored = pad->GetSun();
            if (d.result() == QDialog::Accepted)
                return platform::IDOK;
            return giveUp();
        });
        ASSERT_TRUE(frame->Router().Execute(kLightingCommand));
        EXPECT_TRUE(closedByTheFirstOk) << "the first click on OK did not close the dialog";
        EXPECT_EQ(stored, pressed) << "the click on OK moved the sun";
        EXPECT_EQ(Track().lighting.sun, pressed);
    }
}
