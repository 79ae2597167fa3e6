// The main window's tool bars: every button is a picture with its command's
// name as tip, never a text with a key in it.

#include "RunningApp.h"
#include "app/OrmelApp.h"
#include "app/OrmelFrame.h"
#include "app/ToolBarIcons.h"
#include "app/ToolWindows.h"
#include "art/ui/TexturesDlg.h"

#include <QAction>
#include <QLayout>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QtTest/QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Each test gets its own fixture object, and so its own started application. A failed Start() is
// fatal and skips the test body, but TearDown() still runs, so Stop() is also called after a
// failed start.
struct ToolBarTest : ::testing::Test, RunningApp
{
    void SetUp() override { ASSERT_TRUE(Start("ormel-toolbar-")); }
    void TearDown() override { Stop(); }
};

} // namespace

TEST_F(ToolBarTest, EveryButtonShowsAPictureAndTipsItsName)
{
    COrmelFrame* frame = app->Frame();
    int buttons = 0;
    for (int id : {128, 147, 245}) {
        QToolBar* bar = frame->ToolBar(id);
        ASSERT_NE(bar, nullptr) << id;
        EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonIconOnly) << id;
        for (QAction* action : bar->actions()) {
            // A separator is an action too, but it has neither picture nor tip and must not add to
            // the count.
            if (action->isSeparator())
                continue;
            ++buttons;
            const std::string name = action->objectName().toStdString();
            EXPECT_FALSE(action->icon().isNull()) << name;
            // The style is checked on the button as well as on the bar, since a single button can
            // be set to differ from its bar.
            auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
            ASSERT_NE(button, nullptr) << name;
            EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly) << name;
            const QString tip = action->toolTip();
            EXPECT_FALSE(tip.isEmpty()) << name;
            // In menu texts a tab divides the name from its key and an ampersand marks the
            // mnemonic. A tip such as "Undo\tCtrl+Z" would fail here twice over, on the tab and on
            // "Ctrl+".
            EXPECT_FALSE(tip.contains('\t') || tip.contains('&') || tip.contains("Ctrl+"))
                << name << ": " << tip.toStdString();
        }
    }
    // Without a lower bound, empty bars would pass the loop unnoticed. The eight buttons in the
    // table below and the two on the "Windows" bar already make 10.
    EXPECT_GE(buttons, 10);

    // The main bar's buttons and their tips.
    const std::map<int, std::string> tips = {
        {ID_FILE_NEW, "New"}, {ID_FILE_OPEN, "Open"},   {32791, "Track Components"},
        {57603, "Save"},      {32817, "Write POD"},     {57634, "Copy"},
        {57643, "Undo"},      {ID_FILE_PRINT, "Print"},
    };
    QToolBar* main = frame->ToolBar(128);
    for (const auto& [id, tip] : tips) {
        QAction* action = frame->Router().Action(id);
        // This compares pointers: the bar must hold the router's own action, not another one with
        // the same name.
        EXPECT_TRUE(main->actions().contains(action)) << id;
        EXPECT_EQ(action->toolTip().toStdString(), tip) << id;
    }
}

// The "Windows" bar: Textures and Models, each button showing and hiding its
// window and pressed while the window shows; docked on the row of the other
// two, right of "Edit Mode", and listed with them in the bars' context menu.
TEST_F(ToolBarTest, TheWindowsBarShowsAndHidesTheTexturesAndModelsWindows)
{
    COrmelFrame* frame = app->Frame();
    frame->show();
    // The handler is called directly, so the test need not wait for a timer to fire.
    frame->OnTimer(kTimerStartup);
    // Applies any pending layout now, so that the positions compared below are up to date.
    frame->layout()->activate();
    QToolBar* bar = frame->ToolBar(245);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->windowTitle().toStdString(), "Windows");
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(frame->toolBarArea(bar), Qt::TopToolBarArea);
    QToolBar* modeBar = frame->ToolBar(147);
    ASSERT_NE(modeBar, nullptr);
    EXPECT_TRUE(modeBar->isVisible());
    EXPECT_EQ(bar->y(), modeBar->y()) << "one row";
    // QRect::right() is x + width - 1: a bar at x 100 and 50 wide gives 149, and a neighbour
    // starting at 150 passes.
    EXPECT_GE(bar->x(), modeBar->geometry().right()) << "right of Edit Mode";

    struct Button
    {
        int command;
        const char* tip;
        QWidget* window;
    };
    const Button buttons[] = {
        {ID_VIEW_TEXTURES, "Textures", frame->TexturesWindow()},
        {kViewModelsCommand, "Models", ToolWindows().models->Widget()},
    };
    // Fatal, because the loop below indexes the actions by position; the order of the buttons is
    // therefore tested too.
    ASSERT_EQ(bar->actions().size(), 2);
    for (std::size_t i = 0; i < std::size(buttons); ++i) {
        const Button& b = buttons[i];
        SCOPED_TRACE(b.tip);
        QAction* action = bar->actions()[qsizetype(i)];
        EXPECT_EQ(action, frame->Router().Action(b.command));
        EXPECT_EQ(action->toolTip().toStdString(), b.tip);
        EXPECT_FALSE(action->icon().isNull());
        auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
        ASSERT_NE(button, nullptr);
        ASSERT_NE(b.window, nullptr);
        // The window has to start hidden, or the first click would hide it instead of showing it.
        EXPECT_FALSE(b.window->isVisible());
        // The first click shows the window and the second hides it again.
        for (bool shown : {true, false}) {
            QTest::mouseClick(button, Qt::LeftButton);
            EXPECT_EQ(b.window->isVisible(), shown);
            // The pressed state is read only after the router's update, so an update that
            // disagrees with the window's visibility is caught.
            frame->Router().UpdateUi();
            EXPECT_EQ(button->isChecked(), shown);
        }
    }

    // The bars' context menu lists it; its item hides and shows it.
    const std::unique_ptr<QMenu> menu(frame->createPopupMenu());
    // Qt's createPopupMenu() returns null if the main window has no tool bars or dock widgets. The
    // caller owns the menu, hence the unique_ptr.
    ASSERT_NE(menu, nullptr);
    QAction* item = nullptr;
    std::vector<std::string> listed;
    for (QAction* entry : menu->actions()) {
        listed.push_back(entry->text().toStdString());
        if (entry->text() == "Windows")
            item = entry;
    }
    for (const char* name : {"Toolbar", "Edit Mode", "Windows"})
        EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end()) << name;
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isChecked());
    // The item is a toggle, so triggering it twice brings the bar back.
    item->trigger();
    EXPECT_FALSE(bar->isVisible());
    item->trigger();
    EXPECT_TRUE(bar->isVisible());
    frame->hide();
}

TEST_F(ToolBarTest, CommandsWithoutAThemeIconGetADrawnOne)
{
    for (int id : {32791, 32817, 57634, 57643, ID_FILE_PRINT, ID_VIEW_TEXTURES, kViewModelsCommand}) {
        const QIcon icon = ToolBarIcon(id);
        ASSERT_FALSE(icon.isNull()) << id;
        const QImage picture = icon.pixmap(16, 16).toImage();
        // Something is drawn: not a blank square.
        int opaque = 0;
        // The loops use the picture's own size, as an icon may return a pixmap of another size
        // than the one asked for.
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                opaque += qAlpha(picture.pixel(x, y)) > 128 ? 1 : 0;
        // Of the 256 pixels in a 16 by 16 picture, at least 31 must be more than half opaque;
        // faint edges do not count.
        EXPECT_GT(opaque, 30) << id;
    }
}
