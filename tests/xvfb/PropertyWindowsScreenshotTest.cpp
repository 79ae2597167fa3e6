// The Object Properties window and the Group Properties dialog on a real X
// display: the object menu offers both, and each opens on a small track, fits
// a 1366 x 768 screen and paints its controls.

#include "app/OrmelApp.h"
#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "app/ProgramSettings.h"
#include "atmosphere/ui/ObjectPropertiesDlg.h"
#include "platform/SettingsStore.h"
#include "support/ScriptedPrompts.h"
#include "track/TrackObject.h"
#include "view/OrmelView.h"
#include "xvfb/ShownProgram.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QMenu>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

using xvfbtest::SaveShot;

// Hands back no result, so a caller must check the window's state itself once this returns.
void WaitFor(const std::function<bool()>& done)
{
    xvfbtest::ProcessUntilShown(done);
}

int Colours(const QImage& image)
{
    return xvfbtest::CountColours(image, 2);
}

// Looks only through the menu's own actions, not those of submenus, for one whose object name is
// the command number in decimal, such as "32806". Null when there is none, so the test asserts on
// the result before it reads the text.
QAction* MenuItem(QMenu& menu, int id)
{
    for (QAction* action : menu.actions())
        if (action->objectName() == QString::number(id))
            return action;
    return nullptr;
}

} // namespace

TEST(PropertyWindowsOnScreen, MenuOffersBothAndEachOpensWithinTheScreen)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    platform::ScriptedPrompts prompts;
    RegisterObjectPropertyWindows();
    {
        // Lives only in this inner block, so the program is gone before the factories are reset at
        // the end of the test.
        xvfbtest::ShownProgram program("ormel-xvfb-props");
        ASSERT_TRUE(program.Start());
        COrmelApp* app = program.app.get();
        COrmelFrame* frame = app->Frame();
        COrmelView* view = frame->View();
        ASSERT_NE(view, nullptr);
        CTrackPOD& track = app->Document()->track;
        // Puts objects at x 8200, 8400 and 8600: signs in slots 1 and 2, a light in slot 3.
        for (int slot : {1, 2, 3}) {
            auto object = std::make_unique<TrackObject>();
            object->x = 8000 + 200 * slot;
            object->type = slot == 3 ? kObjectLight : kObjectSign;
            // Taken before the move below empties the pointer; the object is put on the ground
            // only once the track holds it.
            TrackObject& ref = *object;
            track.objects.Set(slot, std::move(object));
            track.PlaceObjectOnGround(ref);
        }
        frame->PostViewSetting(14, kEditObjects);
        // Delivers what is posted at once, as no event loop runs here to do it before the
        // selection is made.
        QCoreApplication::sendPostedEvents();
        // Object 1 as the current one and object 2 added to the selection make the "2 Objects" of
        // the menu text; the light in slot 3 stays out.
        view->SetCurrentObject(1);
        view->SelectObject(2, true);

        QMenu popup;
        view->FillObjectMenu(popup);
        view->BuildObjectMenu(popup, 2);
        ASSERT_NE(MenuItem(popup, 32806), nullptr);
        EXPECT_EQ(MenuItem(popup, 32806)->text(), "Properties\tEnter");
        ASSERT_NE(MenuItem(popup, 32942), nullptr);
        EXPECT_EQ(MenuItem(popup, 32942)->text(), "Group &Properties of 2 Objects...");
        EXPECT_TRUE(MenuItem(popup, 32942)->isEnabled());

        // Group Properties first: the Properties command clears the selection.
        QSize groupSize;
        // Runs during the Execute call below and fills groupSize by reference. If it never ran,
        // groupSize would stay at QSize's default of -1 by -1, which passes both upper limits; the
        // lower limit on the width catches that.
        prompts.ExpectDialog("247", [&](QDialog& dialog) {
            dialog.show();
            WaitFor([&] { return dialog.windowHandle() && dialog.windowHandle()->isExposed(); });
            groupSize = dialog.size();
            const QImage shot = dialog.grab().toImage();
            SaveShot(shot, "group-properties.png");
            EXPECT_GT(Colours(shot), 3);
            dialog.reject();
            return platform::IDCANCEL;
        });
        frame->Router().Execute(32942);
        EXPECT_EQ(prompts.Remaining(), 0);
        EXPECT_GT(groupSize.width(), 100);
        EXPECT_LE(groupSize.width(), 1366);
        EXPECT_LE(groupSize.height(), 768);

        frame->Router().Execute(32806);
        auto* window = dynamic_cast<QDialog*>(view->PropertiesWindow());
        ASSERT_NE(window, nullptr);
        WaitFor([&] { return window->windowHandle() && window->windowHandle()->isExposed(); });
        EXPECT_TRUE(window->isVisible());
        const QImage shot = window->grab().toImage();
        SaveShot(shot, "object-properties.png");
        EXPECT_GT(shot.width(), 200);
        EXPECT_LE(window->frameGeometry().width(), 1366);
        EXPECT_LE(window->frameGeometry().height(), 768);
        EXPECT_GT(Colours(shot), 3);
        view->CloseObjectPropertiesWindow(false, false);
        EXPECT_EQ(view->PropertiesWindow(), nullptr);
        // Qt holds back deleteLater deletions until control returns to an event loop; naming the
        // event type carries them out now, while the program still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        frame->hide();
    }
    // These setters are static, so what they hold would outlast this test's program and reach
    // later tests in the same process.
    COrmelView::SetObjectPropertiesWindowFactory(nullptr);
    COrmelView::SetGroupPropertiesDialogFactory(nullptr);
}
