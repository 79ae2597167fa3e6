#include "platform/ui/Bars.h"

#include "platform/ui/CommandRouter.h"
#include "platform/ui/Controls.h"
#include "platform/ui/PaneProperties.h"
#include "platform/ui/ScrollView.h"

#include <QAction>
#include <QDockWidget>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QPixmap>
#include <QStatusBar>
#include <QToolBar>

namespace platform {

namespace {

// The first letter of a button's text on a grey square.
QIcon InitialIcon(const QString& text)
{
    QString letter;
    for (const QChar c : text)
        if (c.isLetterOrNumber()) {
            letter = c.toUpper();
            break;
        }
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 90, 90));
    p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 2, 2);
    p.setPen(Qt::white);
    QFont font = p.font();
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, letter);
    p.end();
    return QIcon(picture);
}

} // namespace

QToolBar* AddToolBar(QMainWindow& frame, CommandRouter& router, int id, const std::string& title,
                     const std::vector<ToolButton>& buttons)
{
    auto* bar = new QToolBar(ToQString(title), &frame);
    SetControlId(bar, id);
    bar->setAllowedAreas(Qt::TopToolBarArea);
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Separators only between buttons that are there: none leading, trailing or doubled.
    bool separatorPending = false;
    bool anyButton = false;
    for (const ToolButton& button : buttons) {
        if (button.id == 0) {
            separatorPending = anyButton;
            continue;
        }
        if (!router.HasHandler(button.id))
            continue;
        if (separatorPending)
            bar->addSeparator();
        separatorPending = false;
        QAction* action = router.Action(button.id);
        if (!button.icon.empty()) {
            action->setIcon(QIcon(ToQString(button.icon)));
            action->setIconVisibleInMenu(false);
        }
        // A button shows a picture, never its text: one without a picture gets its initial.
        if (action->icon().isNull()) {
            action->setIcon(InitialIcon(action->iconText()));
            action->setIconVisibleInMenu(false);
        }
        // The tip is the menu item's text without its key ("Write POD File", not "... Ctrl+W").
        const QString tip = action->toolTip();
        if (const qsizetype tab = tip.indexOf('\t'); tab >= 0)
            action->setToolTip(tip.left(tab).trimmed());
        bar->addAction(action);
        anyButton = true;
    }
    frame.addToolBar(Qt::TopToolBarArea, bar);
    return bar;
}

QDockWidget* AddDialogBar(QMainWindow& frame, int id, const std::string& title, QWidget* content)
{
    auto* dock = new QDockWidget(ToQString(title), &frame);
    SetControlId(dock, id);
    dock->setAllowedAreas(Qt::RightDockWidgetArea);
    // A bar scrolls rather than make the window taller than the screen.
    if (content)
        dock->setWidget(new BarScrollArea(content, dock));
    frame.addDockWidget(Qt::RightDockWidgetArea, dock);
    return dock;
}

void AddStatusPanes(QMainWindow& frame, const std::vector<StatusPane>& panes)
{
    QStatusBar* status = frame.statusBar();
    for (const StatusPane& pane : panes) {
        const QString sample = ToQString(pane.sample);
        // The pane shows its sample text until its update handler says otherwise.
        auto* label = new QLabel(sample, status);
        SetControlId(label, pane.id);
        label->setProperty(pane::kIsPane, true);
        label->setAlignment(Qt::AlignCenter);
        const int margin = 2 * label->fontMetrics().averageCharWidth();
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(sample) + margin);
        status->addPermanentWidget(label);
    }
}

QLabel* StatusPaneLabel(QMainWindow& frame, int id)
{
    return frame.statusBar()->findChild<QLabel*>(QString::number(id));
}

} // namespace platform
