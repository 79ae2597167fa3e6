#pragma once

// Where the software frame's edit overlays draw after the frame is on the
// screen: lines, outlines and centred labels in screen pixels. The view draws
// through a painter on the window; tests record the calls or paint an image.

#include <QColor>
#include <QPoint>
#include <span>
#include <string>

class QPainter;

class OverlayCanvas
{
public:
    virtual ~OverlayCanvas() = default;
    // Whether this canvas draws into the OpenGL frame rather than on a painter.
    virtual bool OverOpenGL() const { return false; }
    virtual void Line(QPoint from, QPoint to, QColor colour, int width) = 0;
    // closed joins the last point to the first.
    virtual void Polyline(std::span<const QPoint> points, bool closed, QColor colour, int width) = 0;
    // Centred on its baseline at the point, with a transparent background.
    virtual void Text(QPoint at, const std::string& text, QColor colour) = 0;
    // A label that should fit a width in pixels; false when it was not drawn.
    // Canvases with a single font draw it whatever its width.
    virtual bool TextInWidth(QPoint at, const std::string& text, QColor colour, double /*width*/)
    {
        Text(at, text, colour);
        return true;
    }
};

class PainterOverlayCanvas : public OverlayCanvas
{
public:
    explicit PainterOverlayCanvas(QPainter& painter) : painter_(painter) {}
    void Line(QPoint from, QPoint to, QColor colour, int width) override;
    void Polyline(std::span<const QPoint> points, bool closed, QColor colour, int width) override;
    void Text(QPoint at, const std::string& text, QColor colour) override;

private:
    QPainter& painter_;
};
