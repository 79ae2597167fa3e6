#include "atmosphere/ui/SunPadCtrl.h"

#include "atmosphere/LightingMaths.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QWindow>
#include <cmath>
#include <numbers>

CSunPadCtrl::CSunPadCtrl(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CSunPadCtrl::SetSun(const SunVector& value)
{
    sun = value;
    update();
}

void CSunPadCtrl::SetKeepStrength(bool on, int32_t strength)
{
    keep = on;
    held = std::max<int32_t>(strength, 1);
    update();
}

void CSunPadCtrl::SetPoint(double x, double z)
{
    if (!SunPadSetPoint(sun, x, z, keep, held))
        return;
    update();
    if (changed)
        changed();
}

void CSunPadCtrl::SetFromMouse(QPointF position)
{
    const auto v = SunPadPointToVector(SunPadGeometryFor(width(), height()), position.x(), position.y());
    SetPoint(double(v[0]), double(v[1]));
}

void CSunPadCtrl::mousePressEvent(QMouseEvent* e)
{
    // A press while a drag is still on, other than one of another button
    // while the left is held, means the drag's release never came: the press
    // ends that drag. One outside the pad reached it only through the grab
    // and belongs to the control under it.
    if (dragging && (e->button() == Qt::LeftButton || !(e->buttons() & Qt::LeftButton))) {
        EndDrag();
        if (!rect().contains(e->position().toPoint())) {
            e->setAccepted(PassPressOn(e));
            return;
        }
    }
    if (e->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(e);
    setFocus(Qt::MouseFocusReason);
    grabMouse();
    dragging = true;
    dragWindow = window()->windowHandle();
    if (dragWindow)
        dragWindow->installEventFilter(this);
    SetFromMouse(e->position());
}

// Sends a press that the grab took to the control of the pad's own window
// that lies under it, as a press there would have gone; false when the press
// lies outside that window (every other window is blocked by the dialog).
bool CSunPadCtrl::PassPressOn(QMouseEvent* e)
{
    QWidget* top = window();
    const QPointF global = e->globalPosition();
    const QPointF inTop = top->mapFromGlobal(global);
    if (!top->rect().contains(inTop.toPoint()))
        return false;
    QWidget* target = top->childAt(inTop.toPoint());
    if (!target)
        target = top;
    QMouseEvent press(e->type(), target->mapFromGlobal(global), inTop, global, e->button(), e->buttons(),
                      e->modifiers(), e->pointingDevice());
    press.setTimestamp(e->timestamp());
    QCoreApplication::sendEvent(target, &press);
    return press.isAccepted();
}

void CSunPadCtrl::mouseMoveEvent(QMouseEvent* e)
{
    if (dragging)
        SetFromMouse(e->position());
}

void CSunPadCtrl::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && dragging)
        EndDrag();
}

// The release may never come: a drag also ends when the pad loses the mouse.
// Qt tells a widget nothing when the mouse goes elsewhere, so the window
// being hidden, no longer active or no longer on the screen (unmapped by a
// panel or window manager, which hides nothing in Qt's eyes) stands for
// that, and the grab is let go, or the next click anywhere in the dialog
// would still set the sun.
void CSunPadCtrl::EndDrag()
{
    dragging = false;
    if (dragWindow) {
        dragWindow->removeEventFilter(this);
        dragWindow = nullptr;
    }
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
}

bool CSunPadCtrl::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::Expose && dragWindow && watched == dragWindow && !dragWindow->isExposed())
        EndDrag();
    return QWidget::eventFilter(watched, e);
}

void CSunPadCtrl::hideEvent(QHideEvent* e)
{
    EndDrag();
    QWidget::hideEvent(e);
}

bool CSunPadCtrl::event(QEvent* e)
{
    if (e->type() == QEvent::UngrabMouse || e->type() == QEvent::WindowDeactivate)
        EndDrag();
    // The arrows belong to the pad, not to the dialog's focus moves.
    if (e->type() == QEvent::ShortcutOverride) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down) {
            e->accept();
            return true;
        }
    }
    return QWidget::event(e);
}

void CSunPadCtrl::keyPressEvent(QKeyEvent* e)
{
    SunPadKey key;
    switch (e->key()) {
    case Qt::Key_Left:
        key = SunPadKey::Left;
        break;
    case Qt::Key_Right:
        key = SunPadKey::Right;
        break;
    case Qt::Key_Up:
        key = SunPadKey::Up;
        break;
    case Qt::Key_Down:
        key = SunPadKey::Down;
        break;
    default:
        return QWidget::keyPressEvent(e);
    }
    if (SunPadArrow(sun, key, (e->modifiers() & Qt::ShiftModifier) != 0, keep, held)) {
        update();
        if (changed)
            changed();
    }
}

void CSunPadCtrl::focusInEvent(QFocusEvent* e)
{
    update();
    QWidget::focusInEvent(e);
}

void CSunPadCtrl::focusOutEvent(QFocusEvent* e)
{
    update();
    QWidget::focusOutEvent(e);
}

void CSunPadCtrl::paintEvent(QPaintEvent*)
{
    QImage image(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
    image.fill(palette().color(QPalette::Button));
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
        const SunPadGeometry pad = SunPadGeometryFor(width(), height());
        const QPoint c(pad.centreX, pad.centreY);
        const int r = pad.radius;
        p.setPen(QColor(110, 110, 110));
        p.setBrush(QColor(246, 246, 246));
        p.drawEllipse(c, r, r);
        p.setPen(QColor(200, 200, 200));
        p.drawLine(c.x() - r, c.y(), c.x() + r, c.y());
        p.drawLine(c.x(), c.y() - r, c.x(), c.y() + r);
        if (keep) {
            QPen dotted(QColor(170, 170, 170));
            dotted.setStyle(Qt::DotLine);
            p.setPen(dotted);
            p.setBrush(Qt::NoBrush);
            for (double elevation : {30.0, 60.0}) {
                const int ring = int(std::lround(std::cos(elevation * std::numbers::pi / 180.0) *
                                                 double(held) / 65536.0 * double(r)));
                if (ring > 1 && ring <= r)
                    p.drawEllipse(c, ring, ring);
            }
        }
        p.setPen(QColor(110, 110, 110));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, r, r);

        p.setPen(palette().color(QPalette::ButtonText));
        const int h = p.fontMetrics().height();
        auto letter = [&](int x, int y, const char* text) {
            p.drawText(QRect(x - 20, y - h / 2, 40, h), Qt::AlignCenter, text);
        };
        letter(c.x(), c.y() - r - 8, "N");
        letter(c.x(), c.y() + r + 8, "S");
        letter(c.x() + r + 8, c.y(), "E");
        letter(c.x() - r - 8, c.y(), "W");

        const auto at = SunPadVectorToPoint(pad, sun.x, sun.z);
        p.setPen(QColor(200, 140, 0));
        p.drawLine(c, QPoint(at[0], at[1]));
        p.setPen(QColor(90, 60, 0));
        p.setBrush(QColor(255, 205, 40));
        p.drawEllipse(QPoint(at[0], at[1]), 6, 6);
        if (hasFocus()) {
            p.setRenderHint(QPainter::Antialiasing, false);
            QPen focus(palette().color(QPalette::Text));
            focus.setStyle(Qt::DotLine);
            p.setPen(focus);
            p.setBrush(Qt::NoBrush);
            p.drawRect(rect().adjusted(1, 1, -2, -2));
        }
    }
    QPainter(this).drawImage(0, 0, image);
}
