/*
 * Builds a tool bar, a docked panel and status panes on a real QMainWindow and checks what they
 * show. The router asks its route for command targets, and a button appears only if one of them
 * handles its id, so handlers and route are set before AddToolBar runs. Buttons use the router's
 * own actions, which menus share, so a tool tip must be shortened without changing the action's
 * text. Qt widgets need a QApplication to exist first.
 */
#include "platform/ui/Bars.h"

#include "platform/ui/CommandRouter.h"

#include <QAction>
#include <QDockWidget>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QPixmap>
#include <QToolBar>
#include <gtest/gtest.h>

using namespace platform;

TEST(Bars, ToolBarLeavesOutUnhandledButtonsAndCollapsesSeparators)
{
    CommandTarget frameMap;
    for (int id : {1, 3, 5})
        frameMap.OnCommand(id, [] {});
    CommandRouter router;
    // The route holds frameMap by reference, so frameMap is declared before the router and
    // outlives it.
    router.SetRoute([&] { return std::vector<CommandTarget*>{&frameMap}; });
    QMainWindow frame;

    // 2 and 4 have no handler: the separators around them collapse into one.
    QToolBar* bar = AddToolBar(
        frame, router, 128, "Toolbar",
        {{0, {}}, {1, {}}, {0, {}}, {2, {}}, {0, {}}, {3, {}}, {0, {}}, {4, {}}, {5, {}}, {0, {}}});
    std::vector<std::string> layout;
    for (QAction* action : bar->actions())
        layout.push_back(action->isSeparator() ? "|" : action->objectName().toStdString());
    // Id 0 stands for a separator. Those at the two ends vanish as well, since no button lies
    // beyond them; dropping 4 leaves 5 right behind the separator that follows 3.
    EXPECT_EQ(layout, (std::vector<std::string>{"1", "|", "3", "|", "5"}));
    EXPECT_EQ(bar->objectName(), "128");
    EXPECT_EQ(frame.toolBarArea(bar), Qt::TopToolBarArea);
    EXPECT_EQ(bar->actions()[0], router.Action(1)); // the router's action, shared with menus
}

TEST(Bars, DialogBarDocksRightAndPanesSizeForTheirSample)
{
    QMainWindow frame;
    QDockWidget* dock = AddDialogBar(frame, 1030, "View Controls", new QLabel("content"));
    EXPECT_EQ(dock->objectName(), "1030");
    EXPECT_EQ(dock->windowTitle(), "View Controls");
    EXPECT_EQ(frame.dockWidgetArea(dock), Qt::RightDockWidgetArea);

    AddStatusPanes(frame, {{59137, "X: 00000"}, {59138, "Texture: WWWWWWWWWWWW"}});
    QLabel* narrow = StatusPaneLabel(frame, 59137);
    QLabel* wide = StatusPaneLabel(frame, 59138);
    // Stops the test here if a pane is missing, because both pointers are used below.
    ASSERT_TRUE(narrow && wide);
    // Measured in the label's own font, so the check holds whatever font the system picks.
    EXPECT_GE(narrow->minimumWidth(), narrow->fontMetrics().horizontalAdvance("X: 00000"));
    EXPECT_GT(wide->minimumWidth(), narrow->minimumWidth());
    EXPECT_EQ(StatusPaneLabel(frame, 1), nullptr);
}

TEST(Bars, ToolBarButtonsShowAPictureAndTipTheirTextWithoutTheKey)
{
    CommandTarget frameMap;
    for (int id : {1, 2, 3})
        frameMap.OnCommand(id, [] {});
    CommandRouter router;
    router.SetRoute([&] { return std::vector<CommandTarget*>{&frameMap}; });
    router.Action(1, "&Write POD File...\tCtrl+W");
    // The part after the line break is the tip, so this button shows "Save" and not the longer
    // sentence.
    router.Action(2, "&Save\tCtrl+S", "Save the track\nSave");
    QPixmap red(16, 16);
    red.fill(Qt::red);
    router.Action(3, "&Copy\tCtrl+C")->setIcon(QIcon(red));
    QMainWindow frame;
    QToolBar* bar = AddToolBar(frame, router, 128, "Toolbar", {{1, {}}, {2, {}}, {3, {}}});
    // With icons only, a button without a picture would be blank. Commands 1 and 2 were given
    // none, yet their icons are checked below not to be null.
    EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonIconOnly);

    struct Case
    {
        int id;
        const char* tip;
    };
    // Without a tip text of its own, the label is used: "&Write POD File...\tCtrl+W" loses the
    // ampersand, the dots, and the tab with the key after it.
    for (const Case& c : {Case{1, "Write POD File"}, Case{2, "Save"}, Case{3, "Copy"}}) {
        QAction* action = router.Action(c.id);
        EXPECT_FALSE(action->icon().isNull()) << c.id;
        EXPECT_EQ(action->toolTip().toStdString(), c.tip);
        // The menu keeps its text with the key.
        EXPECT_TRUE(action->text().contains('\t')) << c.id;
    }
    // A picture of its own is kept.
    EXPECT_EQ(router.Action(3)->icon().pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::red));
}
