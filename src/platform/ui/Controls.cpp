/*
 * Provides the helpers and widgets that dialogs are built from, on top of Qt. Controls are
 * identified by a number kept as the decimal object name, which SetControlId writes and ControlId
 * reads back. Focus loss and double clicks are caught by small event filters owned by the widget
 * they watch. UpDown sends arrow clicks and buddy keys through one step routine that takes the
 * buddy's text as the current position, and Trackbar turns slider actions into TB_ codes for a
 * single handler. Both stay silent towards their handlers when the program itself sets the
 * position.
 */
#include "platform/ui/Controls.h"

#include "platform/WinCodes.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

namespace platform {

namespace {

// Calls its function when the watched edit loses the focus.
class KillFocusFilter : public QObject
{
public:
    KillFocusFilter(QObject* parent, std::function<void()> fn) : QObject(parent), fn(std::move(fn)) {}

protected:
    // Passes the event on, so the edit still does its own focus handling, but only after the
    // function has run. Qt also sends FocusOut when the window is deactivated or a popup opens, so
    // the function runs then too.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusOut && fn)
            fn();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> fn;
};

// Calls its function with the point of a left-button double click on the watched widget.
class DoubleClickFilter : public QObject
{
public:
    DoubleClickFilter(QObject* parent, std::function<void(QPoint)> fn) : QObject(parent), fn(std::move(fn)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonDblClick && fn) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                fn(mouse->position().toPoint());
                // The double click is consumed here and the widget itself does not see it; other
                // buttons go through untouched.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(QPoint)> fn;
};

} // namespace

void SetControlId(QWidget* widget, int id)
{
    if (widget)
        widget->setObjectName(QString::number(id));
}

// Both buttons are children of the dialog. accept and reject are virtual, so an override in the
// dialog's class is what a click runs.
OkCancelButtons MakeOkCancelButtons(QDialog* dialog, const QString& okText)
{
    auto* ok = new QPushButton(okText, dialog);
    SetControlId(ok, IDOK);
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel", dialog);
    SetControlId(cancel, IDCANCEL);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return {ok, cancel};
}

// Available 1920 by 1040 leaves 1904 by 1000. The lower bound of 1 keeps the size valid on a tiny
// screen.
QSize ScreenRoom(const QScreen* screen)
{
    constexpr int kFrameAllowanceWidth = 16;
    constexpr int kFrameAllowanceHeight = 40;
    if (!screen)
        return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    const QSize area = screen->availableGeometry().size();
    return {std::max(1, area.width() - kFrameAllowanceWidth),
            std::max(1, area.height() - kFrameAllowanceHeight)};
}

void GrowToFitText(QWidget& dialog)
{
    QLayout* layout = dialog.layout();
    if (!layout)
        return;
    // Brings the layout up to date first, so that the minimum width and the heights read below
    // match the current texts and fonts.
    layout->activate();
    if (!layout->hasHeightForWidth())
        return;
    // The dialog's minimum width wins over the screen: if it exceeds the room, the width stays
    // there and the widening loop does not run.
    const QSize room = ScreenRoom(dialog.screen());
    // A large font may make the dialog wider than its screen to begin with.
    int width = std::max(dialog.minimumWidth(), std::min(dialog.width(), room.width()));
    int needed = layout->totalHeightForWidth(width);
    // Each step wider takes a line or so off every long text.
    while (needed > room.height() && width < room.width()) {
        // Grows by an eighth but at least 16, so the width always advances until it reaches the
        // room: 400 becomes 450, then 506. Below 128 the step is 16.
        width = std::min(room.width(), width + std::max(16, width / 8));
        needed = layout->totalHeightForWidth(width);
    }
    // The height only grows; a dialog already taller than its texts need keeps its height.
    const QSize size(width, std::max(dialog.height(), needed));
    if (size == dialog.size())
        return;
    // Taken before the resize, which keeps the top left corner and so shifts the centre.
    const QPoint centre = dialog.geometry().center();
    dialog.resize(size);
    if (dialog.isVisible()) {
        QRect placed = dialog.geometry();
        placed.moveCenter(centre);
        dialog.move(placed.topLeft());
    }
}

// Gives 0 for null and for a name that is not a whole number, so a control really numbered 0
// cannot be told from one without an id.
int ControlId(const QObject* widget)
{
    if (!widget)
        return 0;
    bool ok = false;
    const int id = widget->objectName().toInt(&ok);
    return ok ? id : 0;
}

// Reads the bytes as UTF-8 with an explicit length, so a zero character inside the text does not
// cut it short. FromQString is the reverse.
QString ToQString(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string FromQString(const QString& text)
{
    return text.toStdString();
}

// The filter is a child of the edit and is deleted with it. Each call adds another filter, so a
// second function runs beside the first instead of replacing it.
void OnKillFocus(QLineEdit* edit, std::function<void()> fn)
{
    if (edit)
        edit->installEventFilter(new KillFocusFilter(edit, std::move(fn)));
}

void OnDoubleClick(QWidget* widget, std::function<void(QPoint)> fn)
{
    if (widget)
        widget->installEventFilter(new DoubleClickFilter(widget, std::move(fn)));
}

// --- UpDown ---

UpDown::UpDown(QWidget* parent, QLineEdit* buddy, Qt::Orientation orientation)
    : QWidget(parent), buddy(buddy), orientation(orientation)
{
    const bool horizontal = orientation == Qt::Horizontal;
    up = new QToolButton(this);
    down = new QToolButton(this);
    up->setArrowType(horizontal ? Qt::RightArrow : Qt::UpArrow);
    down->setArrowType(horizontal ? Qt::LeftArrow : Qt::DownArrow);
    for (QToolButton* button : {up, down}) {
        button->setAutoRepeat(true);
        // Clicking an arrow leaves the focus in the buddy, so it does not set off a function given
        // to OnKillFocus for that edit.
        button->setFocusPolicy(Qt::NoFocus);
        button->setSizePolicy(horizontal ? QSizePolicy::Preferred : QSizePolicy::Fixed,
                              QSizePolicy::Preferred);
    }
    QBoxLayout* layout = nullptr;
    if (horizontal)
        layout = new QHBoxLayout(this);
    else
        layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Left (down) before right (up); top (up) above bottom (down).
    layout->addWidget(horizontal ? down : up);
    layout->addWidget(horizontal ? up : down);

    connect(up, &QToolButton::pressed, this, [this] { Press(); });
    connect(down, &QToolButton::pressed, this, [this] { Press(); });
    connect(up, &QToolButton::clicked, this, [this] { StepBy(1, Increment()); });
    connect(down, &QToolButton::clicked, this, [this] { StepBy(-1, Increment()); });
    // Lets eventFilter turn Up and Down typed in the buddy into steps.
    if (buddy)
        buddy->installEventFilter(this);
    // Writes "0" into the buddy, replacing what the edit held, so a starting value has to be set
    // after construction.
    SetPos(0);
}

// Clamps the stored position but leaves the buddy's text alone. After a change to 1 to 10 the
// buddy may still read "0", while Pos already answers 1. min and max are used because the lower
// limit may be the larger number, which std::clamp does not accept as its low bound.
void UpDown::SetRange(int lowerLimit, int upperLimit)
{
    lower = lowerLimit;
    upper = upperLimit;
    current = std::clamp(current, std::min(lower, upper), std::max(lower, upper));
}

void UpDown::SetPos(int position)
{
    current = std::clamp(position, std::min(lower, upper), std::max(lower, upper));
    if (buddy)
        buddy->setText(QString::number(current));
}

// Typed text counts at once, without a call to SetPos, but is not stored in current. With limits 0
// to 100, "250" reads as 100 and "abc" gives the last set position.
int UpDown::Pos() const
{
    // The buddy is what the user sees and may have typed into; an unreadable text keeps the last position.
    int value = current;
    if (buddy) {
        bool ok = false;
        const int typed = buddy->text().trimmed().toInt(&ok);
        if (ok)
            value = typed;
    }
    return std::clamp(value, std::min(lower, upper), std::max(lower, upper));
}

void UpDown::SetDeltaHandler(std::function<bool(int position, int delta)> handler)
{
    deltaHandler = std::move(handler);
}

void UpDown::SetChangedHandler(std::function<void(int position)> handler)
{
    changedHandler = std::move(handler);
}

// An empty table is ignored because Increment reads the first entry unconditionally. The entries
// have to be in ascending order of seconds, as the last one that matches wins.
void UpDown::SetAccel(std::vector<std::pair<int, int>> secondsAndIncrements)
{
    if (!secondsAndIncrements.empty())
        accel = std::move(secondsAndIncrements);
}

void UpDown::Step(int direction)
{
    StepBy(direction, 1);
}

void UpDown::Press()
{
    held.start();
}

// Picks the increment of the last entry whose second has been reached: with the default table 1
// second gives 1, 3 seconds give 5 and 5 seconds give 20. Before the timer has ever started, 0
// seconds are assumed.
int UpDown::Increment() const
{
    const qint64 seconds = held.isValid() ? held.elapsed() / 1000 : 0;
    int increment = accel.front().second;
    for (const auto& [from, step] : accel) {
        if (seconds >= from)
            increment = step;
    }
    return increment;
}

void UpDown::StepBy(int direction, int increment)
{
    if (direction == 0)
        return;
    // The up arrow moves towards the upper limit, which may be the smaller number.
    const int sign = (direction > 0) == (upper >= lower) ? 1 : -1;
    // With limits 10 to 0 the up arrow gets sign -1, so an increment of 5 becomes a delta of -5.
    // Only the sign of direction matters, and an increment below 1 counts as 1.
    const int delta = sign * std::max(1, increment);
    const int position = Pos();
    // The handler sees the delta before clamping and is asked even at a limit. If it calls SetPos
    // itself and returns true, the step below overwrites that, as it starts from the position read
    // earlier.
    if (deltaHandler && !deltaHandler(position, delta))
        return;
    const int next = std::clamp(position + delta, std::min(lower, upper), std::max(lower, upper));
    // At a limit nothing moves, but the buddy may still show an out-of-range number. With an upper
    // limit of 10 and "50" typed, a step up keeps position 10, yet goes on to rewrite the text as
    // "10" and report it.
    if (next == position && buddy && buddy->text() == QString::number(position))
        return;
    // Stored before the handler is called, so Pos already gives the new position inside it.
    SetPos(next);
    if (changedHandler)
        changedHandler(next);
}

// Steps by 1 for each key press, repeats included, and swallows the key. When the control is
// disabled the key goes on to the edit.
bool UpDown::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == buddy && event->type() == QEvent::KeyPress && isEnabled()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
            StepBy(key->key() == Qt::Key_Up ? 1 : -1, 1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// --- Trackbar ---

Trackbar::Trackbar(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent)
{
    // Windows puts a vertical trackbar's minimum at the top.
    if (orientation == Qt::Vertical)
        setInvertedAppearance(true);
    // Only the wheel still follows this (keys are mapped below): rolling up moves towards the minimum.
    setInvertedControls(true);
    // Only signals of user actions are connected and not valueChanged, which is why setValue
    // reports nothing.
    connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) { OnAction(action); });
    connect(this, &QAbstractSlider::sliderMoved, this,
            [this](int position) { Report(TB_THUMBTRACK, position); });
    // Emitted from within QSlider's release handling. EndTrack clears the pending flag here, so
    // the later call in mouseReleaseEvent does not send a second TB_ENDTRACK.
    connect(this, &QAbstractSlider::sliderReleased, this, [this] {
        Report(TB_THUMBPOSITION, sliderPosition());
        pendingEnd = true;
        EndTrack();
    });
}

Trackbar::~Trackbar() = default;

void Trackbar::SetScrollHandler(std::function<void(int code, int position)> handler)
{
    scrollHandler = std::move(handler);
}

// Translates Qt's actions from keys and clicks beside the thumb. Steps that add to the value
// become the DOWN codes, and the minimum is TB_TOP. The closing TB_ENDTRACK is left pending until
// the key or button is released, so repeated steps share one.
void Trackbar::OnAction(int action)
{
    int code = -1;
    switch (action) {
    case SliderSingleStepAdd:
        code = TB_LINEDOWN;
        break;
    case SliderSingleStepSub:
        code = TB_LINEUP;
        break;
    case SliderPageStepAdd:
        code = TB_PAGEDOWN;
        break;
    case SliderPageStepSub:
        code = TB_PAGEUP;
        break;
    case SliderToMinimum:
        code = TB_TOP;
        break;
    case SliderToMaximum:
        code = TB_BOTTOM;
        break;
    default:
        return; // drags report through sliderMoved
    }
    // Qt emits this before the value follows the position; handlers read the new value.
    setValue(sliderPosition());
    pendingEnd = true;
    Report(code, value());
}

void Trackbar::Report(int code, int position)
{
    if (scrollHandler)
        scrollHandler(code, position);
}

void Trackbar::EndTrack()
{
    if (!pendingEnd)
        return;
    // Cleared before the report, so a handler that leads back here does not send the code twice.
    pendingEnd = false;
    Report(TB_ENDTRACK, value());
}

void Trackbar::keyPressEvent(QKeyEvent* event)
{
    SliderAction action = SliderNoAction;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        action = SliderSingleStepSub;
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        action = SliderSingleStepAdd;
        break;
    case Qt::Key_PageUp:
        action = SliderPageStepSub;
        break;
    case Qt::Key_PageDown:
        action = SliderPageStepAdd;
        break;
    case Qt::Key_Home:
        action = SliderToMinimum;
        break;
    case Qt::Key_End:
        action = SliderToMaximum;
        break;
    default:
        QSlider::keyPressEvent(event);
        return;
    }
    // Goes straight to the slider action, which bypasses the inverted controls set in the
    // constructor and reaches the handler through OnAction. At a limit the code is still reported,
    // with an unchanged value.
    triggerAction(action);
    event->accept();
}

void Trackbar::keyReleaseEvent(QKeyEvent* event)
{
    QSlider::keyReleaseEvent(event);
    // A held key produces repeated releases as well; only the real one ends the tracking. Keys
    // that moved nothing have no end pending, so their release stays silent.
    if (!event->isAutoRepeat())
        EndTrack();
}

void Trackbar::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class goes first because it ends a drag and emits sliderReleased. The call after it
    // then serves clicks beside the thumb.
    QSlider::mouseReleaseEvent(event);
    EndTrack();
}

void Trackbar::wheelEvent(QWheelEvent* event)
{
    // Qt moves by the wheel as a plain slider move: report it as line steps, each one complete.
    const int before = value();
    QSlider::wheelEvent(event);
    // Nothing is reported at a limit, where the value stays the same, or while the thumb is held.
    // One wheel event gives one line code however far the value moved, so handlers should use the
    // position rather than count codes.
    if (value() != before && !isSliderDown()) {
        Report(value() > before ? TB_LINEDOWN : TB_LINEUP, value());
        pendingEnd = true;
        EndTrack();
    }
}

// --- WaitCursor ---

WaitCursor::WaitCursor()
{
    // Qt keeps override cursors on a stack, so each object pushes one entry and its destructor
    // pops one; the wait cursor goes away when the outermost object does.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursor::~WaitCursor()
{
    QGuiApplication::restoreOverrideCursor();
}

} // namespace platform
