// The Navigation menu: its items, their keys and states, and one run per key
// press whether the view or another control of the main window has the focus.

#include "RunningApp.h"
#include "app/BarRules.h"
#include "app/OrmelApp.h"
#include "app/OrmelFrame.h"
#include "app/ProgramSettings.h"
#include "platform/ui/Controls.h"
#include "view/NavigationCommands.h"
#include "view/OrmelView.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDockWidget>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>
#include <string>

namespace {

// Runs the real application and keeps its frame and view at hand. Menu items are reached by
// command number through the frame's router.
struct NavigationMenuTest : ::testing::Test, RunningApp
{
    void SetUp() override
    {
        ASSERT_TRUE(Start("ormel-navigation-"));
        frame = app->Frame();
        view = frame->View();
        ASSERT_NE(view, nullptr);
    }
    // The frame is still null if the start failed, hence the check. A test may have left the
    // window on screen, so it is hidden before the application stops.
    void TearDown() override
    {
        if (frame)
            frame->hide();
        Stop();
    }
    // The frame on screen and active, the focus on the given widget.
    void ShowWithFocusOn(QWidget* widget)
    {
        // Shortcuts and focus both depend on the active window, so the frame is shown and
        // activated before the widget is given the focus.
        frame->show();
        frame->activateWindow();
        // Activation may arrive only with later events. The loop gives it up to 20 passes, so a
        // desktop that refuses it ends in the message below and not in an endless wait.
        for (int i = 0; i < 20 && QApplication::activeWindow() != frame; ++i)
            QCoreApplication::processEvents();
        ASSERT_EQ(QApplication::activeWindow(), frame) << "the main window is not active";
        widget->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), widget);
    }
    QAction* Item(int command) { return frame->Router().Action(command); }
    // The tick is brought up to date by UpdateUi, so it is refreshed first; otherwise the answer
    // could be from before the last command.
    bool Checked(int command)
    {
        frame->Router().UpdateUi();
        return Item(command)->isChecked();
    }
    // Finds the menu by its title, with the ampersand that marks its access key. Returns null when
    // no top-level entry has that title.
    QMenu* NavigationMenu()
    {
        for (QAction* top : frame->menuBar()->actions())
            if (top->text() == "&Navigation")
                return top->menu();
        return nullptr;
    }

    // Both pointers belong to the application and are null until SetUp fills them; TearDown relies
    // on that for the frame.
    COrmelFrame* frame = nullptr;
    COrmelView* view = nullptr;
};

} // namespace

TEST_F(NavigationMenuTest, MenuHoldsTheLocationAndDisplayCommandsWithTheirKeys)
{
    QMenu* menu = NavigationMenu();
    ASSERT_NE(menu, nullptr);
    struct Case
    {
        int command;
        const char* text;
        const char* key;
        bool checkable;
    };
    // The key appears twice on purpose. The part of the text after the tab is only what the menu
    // shows, while the action's shortcut is what reacts to the key, so both are checked. The first
    // two items carry out an action and have no state to tick.
    const Case cases[] = {
        {32876, "&Save Location\tF2", "F2", false},     {32877, "&Return to Location\tF3", "F3", false},
        {32878, "&Lock View Altitude\tF4", "F4", true}, {32879, "Show &Course\tF5", "F5", true},
        {32880, "Show &Objects\tF6", "F6", true},       {32881, "Show &Buildings\tF7", "F7", true},
        {32882, "Show &Water\tF8", "F8", true},         {32885, "&Backdrop\tF9", "F9", true},
    };
    for (const Case& c : cases) {
        QAction* action = Item(c.command);
        EXPECT_TRUE(menu->actions().contains(action)) << c.command;
        EXPECT_EQ(action->text().toStdString(), c.text);
        EXPECT_EQ(action->shortcut().toString().toStdString(), c.key);
        EXPECT_EQ(action->isCheckable(), c.checkable) << c.command;
    }
    // Nothing saved yet: Return to Location is greyed; saving enables it.
    frame->Router().UpdateUi();
    // Enabled states, like ticks, follow the next UpdateUi, so the router is refreshed before
    // looking and again after saving.
    EXPECT_FALSE(Item(kReturnToLocationCommand)->isEnabled());
    EXPECT_TRUE(Item(kSaveLocationCommand)->isEnabled());
    frame->Router().Execute(kSaveLocationCommand);
    frame->Router().UpdateUi();
    EXPECT_TRUE(Item(kReturnToLocationCommand)->isEnabled());
}

TEST_F(NavigationMenuTest, DisplayItemsShowTheirSettingsAndSwitchThem)
{
    // Covers the commands that switch a setting, where field is a pointer to the ProgramSettings
    // member. Entries with a null field have none and are skipped.
    for (const NavigationCommand& item : kNavigationCommands) {
        if (!item.field)
            continue;
        const int before = Settings().*item.field;
        EXPECT_EQ(Checked(item.command), before != 0) << item.command;
        ASSERT_TRUE(frame->Router().Execute(item.command)) << item.command;
        // A setting that is not 0 counts as on and goes to 0; from 0 it goes to 1. The menu tick
        // has to follow in both directions.
        EXPECT_EQ(Settings().*item.field, before ? 0 : 1) << item.command;
        EXPECT_EQ(Checked(item.command), before == 0) << item.command;
    }
}

TEST_F(NavigationMenuTest, F4InTheViewLocksTheAltitudeOnceAndTheMenuShowsIt)
{
    ShowWithFocusOn(view);
    ASSERT_FALSE(Checked(kLockViewAltitudeCommand));
    // The view has the focus and the menu holds the same key. If both acted on one press, the lock
    // would go on and straight off again, so finding it on shows that the press ran once.
    QTest::keyClick(view, Qt::Key_F4);
    EXPECT_TRUE(view->AltitudeLocked());
    EXPECT_TRUE(Checked(kLockViewAltitudeCommand));
    QTest::keyClick(view, Qt::Key_F4);
    EXPECT_FALSE(view->AltitudeLocked());
    EXPECT_FALSE(Checked(kLockViewAltitudeCommand));
}

TEST_F(NavigationMenuTest, KeysWorkThroughTheMenuWhileAnotherControlHasTheFocus)
{
    QDockWidget* terrainTools = frame->DialogBar(kTerrainToolsBar);
    ASSERT_NE(terrainTools, nullptr);
    // The bar has to be visible before the edit in it can take the focus.
    terrainTools->show();
    auto* width = platform::Control<QLineEdit>(terrainTools, 1108);
    ASSERT_NE(width, nullptr);
    ShowWithFocusOn(width);
    // Kept to show at the end that the edit was left alone by all three keys.
    const std::string text = width->text().toStdString();

    QTest::keyClick(width, Qt::Key_F4);
    EXPECT_TRUE(view->AltitudeLocked());
    EXPECT_TRUE(Checked(kLockViewAltitudeCommand));

    const int showCourse = Settings().alwaysShowCourse;
    QTest::keyClick(width, Qt::Key_F5);
    // A switch that ran twice would be back at its old value, so this check also shows one run per
    // press.
    EXPECT_EQ(Settings().alwaysShowCourse, showCourse ? 0 : 1);

    QTest::keyClick(width, Qt::Key_F2);
    frame->Router().UpdateUi();
    EXPECT_TRUE(Item(kReturnToLocationCommand)->isEnabled());
    // The keys never reached the edit.
    EXPECT_EQ(width->text().toStdString(), text);
}
