#include "platform/ui/Bars.h"

#include "platform/ui/CommandRouter.h"
#include "platform/ui/Controls.h"
#include "platform/ui/PaneProperties.h"
#include "platform/ui/ScrollView.h"

#include <QAction>
#include <QDockWidget>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSizeGrip>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOption>
#include <QToolBar>
#include <QToolTip>
#include <algorithm>
#include <vector>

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

// Where the message starts in the status bar.
constexpr int kMessageLeft = 6;

// The message pane's least width, which the bar keeps at the window's least
// width: a few letters and the ellipsis.
int StatusMessageLeastWidth(const QStatusBar& bar)
{
    const QFontMetrics metrics = bar.fontMetrics();
    return 4 * metrics.averageCharWidth() + metrics.horizontalAdvance(QChar(0x2026));
}

// The panes of a status bar: its children in its layout, the size grip aside.
std::vector<QWidget*> StatusPanes(const QStatusBar& bar)
{
    std::vector<QWidget*> panes;
    for (QWidget* child : bar.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child->isVisible() && !qobject_cast<QSizeGrip*>(child) && !child->isWindow())
            panes.push_back(child);
    return panes;
}

// The design's status bar clips a long message at its pane; this one says
// that there is more and shows the whole text when the pointer rests on it.
class MessageStatusBar final : public QStatusBar
{
public:
    explicit MessageStatusBar(QWidget* parent) : QStatusBar(parent)
    {
        // A tip of a message that has gone would show what the bar no longer says.
        connect(this, &QStatusBar::messageChanged, this, [this] {
            if (tipShown && QToolTip::isVisible())
                QToolTip::hideText();
            tipShown = false;
        });
    }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::ToolTip)
            return QStatusBar::event(e);
        const auto* help = static_cast<QHelpEvent*>(e);
        const QRect area = StatusMessageArea(*this);
        const QString message = currentMessage();
        // Whenever the pane shows the message cut, the tip shows it whole.
        if (area.contains(help->pos()) && ShownMessage(message, area) != message) {
            QToolTip::showText(help->globalPos(), message, this, area);
            tipShown = true;
            return true;
        }
        if (toolTip().isEmpty()) {
            QToolTip::hideText();
            e->ignore();
            return true;
        }
        return QStatusBar::event(e);
    }

    void paintEvent(QPaintEvent* e) override
    {
        // As the bar itself paints, but with the message cut with an ellipsis.
        QPainter p(this);
        QStyleOption panel;
        panel.initFrom(this);
        style()->drawPrimitive(QStyle::PE_PanelStatusBar, &panel, &p, this);
        for (QWidget* pane : StatusPanes(*this)) {
            const QRect around = pane->geometry().adjusted(-2, -1, 2, 1);
            if (!e->rect().intersects(around))
                continue;
            QStyleOption frame(0);
            frame.rect = around;
            frame.palette = palette();
            frame.state = QStyle::State_None;
            style()->drawPrimitive(QStyle::PE_FrameStatusBarItem, &frame, &p, pane);
        }
        const QString message = currentMessage();
        if (message.isEmpty())
            return;
        const QRect area = StatusMessageArea(*this);
        p.setPen(palette().windowText().color());
        p.drawText(area, Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine,
                   ShownMessage(message, area));
    }

    QSize minimumSizeHint() const override
    {
        // The panes alone would leave the message no room at the window's
        // least width: it keeps room for a few letters and the ellipsis.
        QSize least = QStatusBar::minimumSizeHint();
        least.rwidth() += kMessageLeft + StatusMessageLeastWidth(*this);
        return least;
    }

private:
    QString ShownMessage(const QString& message, const QRect& area) const
    {
        return fontMetrics().elidedText(message, Qt::ElideRight, area.width());
    }

    bool tipShown = false;
};

} // namespace

QStatusBar* AddStatusBar(QMainWindow& frame, int id)
{
    // A bar asked for before this one goes, so that only this one is found.
    const QPointer<QStatusBar> earlier = frame.findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly);
    auto* bar = new MessageStatusBar(&frame);
    SetControlId(bar, id);
    frame.setStatusBar(bar);
    if (earlier && earlier != bar)
        delete earlier.data();
    return bar;
}

QRect StatusMessageArea(const QStatusBar& bar)
{
    // From the bar's left margin to the first pane, or to the size grip's room.
    int right = bar.width() - 12;
    for (const QWidget* pane : StatusPanes(bar))
        right = std::min(right, pane->x() - 2);
    return {kMessageLeft, 0, std::max(0, right - kMessageLeft), bar.height()};
}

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
    // Dialog bars dock beside and below each other, never as tabs: a bar
    // dropped on another would hide it behind a tab.
    frame.setDockOptions(frame.dockOptions() & ~QMainWindow::AllowTabbedDocks);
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
