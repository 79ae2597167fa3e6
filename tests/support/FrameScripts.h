#pragma once

// What a user does to the main window in several tests: a check box of the
// Program Options set and OK pressed, and a click on the main window.

#include "app/OptionsPages.h"
#include "app/OrmelFrame.h"
#include "platform/WinCodes.h"
#include "platform/ui/Controls.h"
#include "platform/ui/PropertySheet.h"
#include "support/ScriptedPrompts.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QStatusBar>
#include <gtest/gtest.h>

namespace framescripts {

// Answers the next Program Options sheet: the box on the page set as asked, then OK.
inline void ExpectOptionsCheckBox(platform::ScriptedPrompts& prompts, int page, int box, bool on)
{
    prompts.ExpectDialog(kOptionsSheetName, [page, box, on](QDialog& dialog) {
        auto& sheet = dynamic_cast<platform::PropertySheet&>(dialog);
        EXPECT_TRUE(sheet.SetActivePage(page));
        auto* check = platform::Control<QCheckBox>(sheet.Page(page), box);
        EXPECT_NE(check, nullptr);
        if (check && check->isChecked() != on)
            check->click();
        platform::Control<QPushButton>(&dialog, platform::IDOK)->click();
        return dialog.result();
    });
}

// Program Options with "Let the Textures window go behind Ormel" set as asked.
inline void LetTheTexturesWindowGoBehind(platform::ScriptedPrompts& prompts, COrmelFrame& frame, bool on)
{
    constexpr int kAdvancedPage = 4;
    ExpectOptionsCheckBox(prompts, kAdvancedPage, 1424, on);
    ASSERT_TRUE(frame.Router().Execute(32818));
}

// A left button going down and up on the main window's status bar, as the
// program receives it; a window manager sees no click of its own.
inline void ClickMainWindow(COrmelFrame& frame)
{
    QWidget* target = frame.statusBar();
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
}

} // namespace framescripts
