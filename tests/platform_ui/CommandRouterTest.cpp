/*
 * Checks how a command id finds its handler along an ordered list of targets, and how the
 * resulting state reaches actions and widgets. The tests build a Route, hang handlers on some of
 * its targets and drive the router by Execute, UpdateUi or a click. Running a command and asking
 * for its state both follow the route. Widget state is pulled: it follows at the next UpdateUi, so
 * the tests call that after changing a handler or a variable that a handler reads.
 */
#include "platform/ui/CommandRouter.h"

#include "platform/ui/Bars.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace platform;

namespace {

struct Route
{
    CommandTarget view, document, frame, app;
    bool withView = true;
    CommandRouter router;

    // The lambda captures this and reads withView at each call, so a test can drop the view in
    // mid-run. The slot then holds nullptr instead of vanishing, and the router has to step over
    // it.
    Route()
    {
        router.SetRoute([this] {
            return std::vector<CommandTarget*>{withView ? &view : nullptr, &document, &frame, &app};
        });
    }
};

} // namespace

TEST(CommandRouter, RunsTheFirstLinkWithAHandlerAlongTheRoute)
{
    Route r;
    std::vector<std::string> ran;
    r.view.OnCommand(100, [&] { ran.push_back("view"); });
    r.document.OnCommand(100, [&] { ran.push_back("document"); });
    r.frame.OnCommandRange(100, 110, [&](int id) { ran.push_back("frame " + std::to_string(id)); });
    r.app.OnCommand(120, [&] { ran.push_back("app"); });

    EXPECT_TRUE(r.router.Execute(100));
    r.withView = false; // the active view went away: the route is asked afresh
    EXPECT_TRUE(r.router.Execute(100));
    // 105 lies in the frame's range 100..110 and has no earlier handler, so the frame gets it with
    // the id passed along. 120 falls through to the app, and 130 finds no handler, so Execute
    // returns false.
    EXPECT_TRUE(r.router.Execute(105));
    EXPECT_TRUE(r.router.Execute(120));
    EXPECT_FALSE(r.router.Execute(130));
    EXPECT_EQ(ran, (std::vector<std::string>{"view", "document", "frame 105", "app"}));
}

TEST(CommandRouter, UpdateHandlerAnywhereDecidesAndExecuteDropsDisabledCommands)
{
    Route r;
    int runs = 0;
    bool enabled = false;
    r.view.OnCommand(200, [&] { ++runs; });
    r.app.OnUpdate(200, [&](CmdUi& ui) { ui.Enable(enabled); });

    // The update handler sits on the app and the command handler on the view, so the state is
    // looked up separately from the target that would run the command.
    EXPECT_FALSE(r.router.Query(200).enabled);
    EXPECT_FALSE(r.router.Execute(200));
    EXPECT_EQ(runs, 0);
    enabled = true;
    EXPECT_TRUE(r.router.Execute(200));
    EXPECT_EQ(runs, 1);

    // Without any update handler a command handler enables; without either the command is disabled.
    r.frame.OnCommand(201, [] {});
    EXPECT_TRUE(r.router.Query(201).enabled);
    EXPECT_FALSE(r.router.Query(202).enabled);
    EXPECT_FALSE(r.router.Execute(202));
}

TEST(CommandRouter, ActionsAndPushButtonsWithoutHandlerAreDisabled)
{
    Route r;
    r.frame.OnCommand(300, [] {});
    QAction* handled = r.router.Action(300, "&Save", "Save the track\nSave");
    QAction* orphan = r.router.Action(301, "&Print");
    QPushButton button;
    QCheckBox box;
    r.router.RegisterControl(302, &button);
    r.router.RegisterControl(303, &box);

    r.router.UpdateUi();
    EXPECT_TRUE(handled->isEnabled());
    EXPECT_FALSE(orphan->isEnabled());
    EXPECT_FALSE(button.isEnabled());
    EXPECT_TRUE(box.isEnabled()); // check boxes are not auto-disabled
    EXPECT_EQ(handled->objectName(), "300");
    EXPECT_EQ(handled->statusTip(), "Save the track");
    EXPECT_EQ(handled->toolTip(), "Save");

    int runs = 0;
    // A new handler does not touch the action by itself, so runs ends at 1 and not 2.
    r.app.OnCommand(301, [&] { ++runs; });
    orphan->trigger(); // a stale disabled action does nothing until the next update
    r.router.UpdateUi();
    EXPECT_TRUE(orphan->isEnabled());
    orphan->trigger();
    EXPECT_EQ(runs, 1);
}

TEST(CommandRouter, UpdateUiAppliesCheckEnableAndTextToActionsAndControls)
{
    Route r;
    int check = 1;
    bool enabled = true;
    std::string text = "X: 12";
    // The handlers capture check, enabled and text by reference, so the assignments further down
    // take effect at the next UpdateUi without registering again.
    for (int id : {400, 401, 402})
        r.view.OnUpdate(id, [&](CmdUi& ui) {
            ui.Enable(enabled);
            ui.SetCheck(check);
            ui.SetText(text);
        });
    QAction* action = r.router.Action(400, "Animate");
    QPushButton toggle("Off");
    // Qt ignores setChecked on a button that is not checkable, so the test prepares the button;
    // the action is left to become checkable through SetCheck.
    toggle.setCheckable(true);
    r.router.RegisterControl(401, &toggle);
    QMainWindow frame;
    AddStatusPanes(frame, {{402, "X: 00000"}});
    QLabel* pane = StatusPaneLabel(frame, 402);
    ASSERT_NE(pane, nullptr);
    r.router.RegisterControl(402, pane);
    RouteClicks(r.router, &toggle, 401);

    r.router.UpdateUi();
    EXPECT_TRUE(action->isCheckable());
    EXPECT_TRUE(action->isChecked());
    EXPECT_EQ(action->text(), "X: 12");
    EXPECT_TRUE(toggle.isChecked());
    EXPECT_EQ(toggle.text(), "X: 12");
    EXPECT_EQ(pane->text(), "X: 12");

    // A disabled pane shows no text, and its text comes back with it.
    check = 0;
    enabled = false;
    text = "X: 13";
    r.router.UpdateUi();
    EXPECT_FALSE(action->isEnabled());
    EXPECT_FALSE(action->isChecked());
    EXPECT_FALSE(toggle.isEnabled());
    EXPECT_FALSE(toggle.isChecked());
    EXPECT_EQ(pane->text(), "");
    enabled = true;
    // This handler enables the pane and gives no text of its own. The pane still shows "X: 13",
    // which was set while it was disabled and blank.
    r.view.OnUpdate(402, [](CmdUi& ui) { ui.Enable(true); });
    r.router.UpdateUi();
    EXPECT_EQ(pane->text(), "X: 13");
}

TEST(CommandRouter, DialogBarButtonClicksRouteByControlId)
{
    Route r;
    int runs = 0;
    r.document.OnCommand(1107, [&] { ++runs; });
    QPushButton button;
    // The click needs no RegisterControl. It passes the view, which has no handler for 1107, and
    // reaches the document.
    RouteClicks(r.router, &button, 1107);
    button.click();
    EXPECT_EQ(runs, 1);
}
