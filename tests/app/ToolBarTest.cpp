// The main window's tool bars: every button is a picture with its command's
// name as tip, never a text with a key in it.

#include "RunningApp.h"
#include "app/OrmelApp.h"
#include "app/OrmelFrame.h"
#include "app/ToolBarIcons.h"

#include <QAction>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>
#include <map>
#include <string>

namespace {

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
    for (int id : {128, 147}) {
        QToolBar* bar = frame->ToolBar(id);
        ASSERT_NE(bar, nullptr) << id;
        EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonIconOnly) << id;
        for (QAction* action : bar->actions()) {
            if (action->isSeparator())
                continue;
            ++buttons;
            const std::string name = action->objectName().toStdString();
            EXPECT_FALSE(action->icon().isNull()) << name;
            auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
            ASSERT_NE(button, nullptr) << name;
            EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly) << name;
            const QString tip = action->toolTip();
            EXPECT_FALSE(tip.isEmpty()) << name;
            EXPECT_FALSE(tip.contains('\t') || tip.contains('&') || tip.contains("Ctrl+"))
                << name << ": " << tip.toStdString();
        }
    }
    EXPECT_GE(buttons, 8);

    // The main bar's buttons and their tips.
    const std::map<int, std::string> tips = {
        {ID_FILE_NEW, "New"}, {ID_FILE_OPEN, "Open"},   {32791, "Track Components"},
        {57603, "Save"},      {32817, "Write POD"},     {57634, "Copy"},
        {57643, "Undo"},      {ID_FILE_PRINT, "Print"},
    };
    QToolBar* main = frame->ToolBar(128);
    for (const auto& [id, tip] : tips) {
        QAction* action = frame->Router().Action(id);
        EXPECT_TRUE(main->actions().contains(action)) << id;
        EXPECT_EQ(action->toolTip().toStdString(), tip) << id;
    }
}

TEST_F(ToolBarTest, CommandsWithoutAThemeIconGetADrawnOne)
{
    for (int id : {32791, 32817, 57634, 57643, ID_FILE_PRINT}) {
        const QIcon icon = ToolBarIcon(id);
        ASSERT_FALSE(icon.isNull()) << id;
        const QImage picture = icon.pixmap(16, 16).toImage();
        // Something is drawn: not a blank square.
        int opaque = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                opaque += qAlpha(picture.pixel(x, y)) > 128 ? 1 : 0;
        EXPECT_GT(opaque, 30) << id;
    }
}
