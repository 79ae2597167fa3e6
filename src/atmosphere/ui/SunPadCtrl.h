#pragma once

// The Lighting dialog's compass pad: the sun's ground direction is dragged
// with the mouse or moved with the arrow keys; with keep strength on the
// sun keeps its length and rises or sinks as it moves.

#include "track/SunMaths.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QWindow;

class CSunPadCtrl : public QWidget
{
public:
    explicit CSunPadCtrl(QWidget* parent = nullptr);

    void SetSun(const SunVector& sun);
    const SunVector& GetSun() const { return sun; }
    void SetKeepStrength(bool keep, int32_t held);
    bool KeepStrength() const { return keep; }
    int32_t HeldStrength() const { return held; }
    bool Dragging() const { return dragging; }
    // Called after every change the user makes.
    std::function<void()> changed;

    // One set-point step, as the mouse and the keys make it.
    void SetPoint(double x, double z);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetFromMouse(QPointF position);
    void EndDrag();
    bool PassPressOn(QMouseEvent* event);

    SunVector sun{-46333, -46333, 0};
    bool keep = true;
    int32_t held = 65536;
    bool dragging = false;
    // The window the pad lies in while a drag lasts, watched for being unmapped.
    QPointer<QWindow> dragWindow;
};
