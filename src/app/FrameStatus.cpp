#include "app/FrameStatus.h"

#include "platform/ui/Controls.h"

#include <QMainWindow>
#include <QStatusBar>

void SetFrameStatusText(QWidget* window, const std::string& text)
{
    // Tool windows are top-level children of the frame: follow the parents, not window().
    QMainWindow* frame = nullptr;
    for (QWidget* w = window; w && !frame; w = w->parentWidget())
        frame = qobject_cast<QMainWindow*>(w);
    if (!frame)
        return;
    // QMainWindow::statusBar() would make a bar the frame never had.
    auto* bar = frame->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly);
    if (!bar)
        return;
    if (text.empty())
        bar->clearMessage();
    else
        bar->showMessage(platform::ToQString(text));
}
