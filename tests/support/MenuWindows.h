#pragma once

// Opens every window the main window's menus and tool-bar buttons lead to
// (modal dialogs through the modal script, closed again with Cancel; tool
// windows left open are hidden again) and reports the rectangle each one
// took, with room added for a window manager's title bar and borders where
// the platform reports less. Prompts must answer by themselves (no backend).

#include "app/OrmelFrame.h"
#include "platform/ui/Modal.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <algorithm>
#include <string>
#include <vector>

namespace menuwindows {

// What a window manager typically adds around a window.
inline constexpr int kTitleRoom = 30;
inline constexpr int kBorderRoom = 4;

struct Opened
{
    std::string id;   // the window's object name
    std::string what; // its title and the command that opened it
    QRect outer;      // with the window manager's frame
};

inline QRect WithRoomForFrame(const QWidget& window)
{
    const QRect inner = window.geometry();
    const QRect outer = window.frameGeometry();
    return inner.adjusted(-std::max(kBorderRoom, inner.left() - outer.left()),
                          -std::max(kTitleRoom, inner.top() - outer.top()),
                          std::max(kBorderRoom, outer.right() - inner.right()),
                          std::max(kBorderRoom, outer.bottom() - inner.bottom()));
}

inline void CollectActions(const QMenu* menu, std::vector<QAction*>& out)
{
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        if (action->menu())
            CollectActions(action->menu(), out);
        else if (std::find(out.begin(), out.end(), action) == out.end())
            out.push_back(action);
    }
}

inline std::vector<Opened> OpenEveryMenuWindow(COrmelFrame& frame)
{
    constexpr int kExit = 57665;
    std::vector<Opened> opened;
    std::string command;
    auto record = [&](QWidget& window) {
        opened.push_back({window.objectName().toStdString(),
                          window.windowTitle().toStdString() + " from " + command, WithRoomForFrame(window)});
    };
    const platform::ModalScript previous = platform::InstallModalScript([&](QDialog& dialog) {
        dialog.show();
        QCoreApplication::sendPostedEvents();
        record(dialog);
        dialog.reject();
        return 2; // IDCANCEL
    });
    std::vector<QAction*> actions;
    for (QAction* top : frame.menuBar()->actions())
        if (top->menu()) {
            // The menus fill in their states (and run-time items) as they open.
            Q_EMIT top->menu()->aboutToShow();
            CollectActions(top->menu(), actions);
        }
    for (QToolBar* bar : frame.findChildren<QToolBar*>())
        for (QAction* action : bar->actions())
            if (!action->isSeparator() && std::find(actions.begin(), actions.end(), action) == actions.end())
                actions.push_back(action);
    for (QAction* action : actions) {
        if (action->objectName().toInt() == kExit)
            continue;
        frame.Router().UpdateUi();
        if (!action->isEnabled())
            continue;
        command = action->text().toStdString();
        action->trigger();
        QCoreApplication::sendPostedEvents();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != &frame && w->isVisible() && !qobject_cast<QMenu*>(w)) {
                record(*w);
                w->hide();
            }
        frame.showNormal();
    }
    platform::InstallModalScript(previous);
    return opened;
}

} // namespace menuwindows
