#include "platform/ui/ScrollView.h"

#include "platform/WindowFit.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

namespace platform {

namespace {

// The shortest a scrolling bar gets: a few lines of its controls.
constexpr int kBarMinimumLines = 4;

QScrollArea* ScrollAreaOf(QWidget& view)
{
    for (QWidget* w = view.parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w))
            return area->widget() == &view ? area : nullptr;
    return nullptr;
}

FitRect ToFitRect(const QRect& r)
{
    return {r.left(), r.top(), r.width(), r.height()};
}

} // namespace

QScrollArea* MakeScrollView(QWidget* view, QWidget* parent)
{
    auto* area = new QScrollArea(parent);
    area->setObjectName("viewScroll");
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    // The view takes the keyboard; the area only scrolls.
    area->setFocusPolicy(Qt::NoFocus);
    area->setBackgroundRole(QPalette::Window);
    area->setWidget(view);
    return area;
}

void SetScrollSizes(QWidget& view, QSize size)
{
    view.setMinimumSize(size.isEmpty() ? QSize(1, 1) : size);
}

QSize ScrollViewClientSize(QWidget& view)
{
    if (const QScrollArea* area = ScrollAreaOf(view))
        return area->maximumViewportSize();
    return view.size();
}

void ResizeParentToFit(QWidget& view, QSize scrollSizes)
{
    QScrollArea* area = ScrollAreaOf(view);
    QWidget* top = view.window();
    if (!area || !top || top == &view || top->isMaximized() || top->isFullScreen() || top->isMinimized())
        return;
    // The layout places the area now, even in a window not shown yet.
    if (QLayout* layout = top->layout())
        layout->activate();
    const QScreen* screen = top->screen() ? top->screen() : QGuiApplication::primaryScreen();
    WindowFitInput in;
    in.frame = ToFitRect(top->frameGeometry());
    in.clientWidth = top->width();
    in.clientHeight = top->height();
    const QSize viewport = area->maximumViewportSize();
    in.viewportWidth = viewport.width();
    in.viewportHeight = viewport.height();
    in.scrollWidth = scrollSizes.width();
    in.scrollHeight = scrollSizes.height();
    if (screen)
        in.available = ToFitRect(screen->availableGeometry());
    // The view fits the display exactly: the bars beside it scroll rather than
    // make the window taller, and only the window's least size stops the fit.
    const QSize least = top->minimumSizeHint().expandedTo(top->minimumSize());
    if (least.isValid()) {
        in.leastWidth = least.width();
        in.leastHeight = least.height();
    }
    const WindowFit fit = FitWindowToView(in);
    if (QPoint(fit.left, fit.top) != top->frameGeometry().topLeft())
        top->move(fit.left, fit.top);
    top->resize(fit.clientWidth, fit.clientHeight);
}

BarScrollArea::BarScrollArea(QWidget* contents, QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
    setWidget(contents);
    // Contents that keep their height make a bar no taller than they are.
    if (contents && !(contents->sizePolicy().verticalPolicy() & QSizePolicy::GrowFlag))
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

int BarScrollArea::ScrollBarExtent() const
{
    return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
}

QSize BarScrollArea::sizeHint() const
{
    const QWidget* contents = widget();
    if (!contents)
        return QScrollArea::sizeHint();
    const int frame = 2 * frameWidth();
    return contents->sizeHint().expandedTo(contents->minimumSizeHint()) + QSize(frame, frame);
}

QSize BarScrollArea::minimumSizeHint() const
{
    const QWidget* contents = widget();
    if (!contents)
        return QScrollArea::minimumSizeHint();
    const int frame = 2 * frameWidth();
    const QSize least = contents->minimumSizeHint().expandedTo(contents->minimumSize());
    const int lines = kBarMinimumLines * fontMetrics().height();
    return {least.width() + ScrollBarExtent() + frame, std::min(least.height(), lines) + frame};
}

} // namespace platform
