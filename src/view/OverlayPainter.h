#pragma once

// What the view's overlays draw over a frame: lines, polylines, discs,
// triangles and centred texts in screen pixels. The software frame paints
// them with a QPainter after the blit, the OpenGL frame through the
// renderer's overlay primitives inside its overlay bracket (GLOverlayPainter);
// tests record them.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

class QColor;
class QPainter;

struct OverlayColour
{
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const OverlayColour&) const = default;
};

OverlayColour ToOverlayColour(const QColor& colour);

struct OverlayPoint
{
    int32_t x = 0, y = 0;
    bool operator==(const OverlayPoint&) const = default;
};

class OverlayPainter
{
public:
    virtual ~OverlayPainter() = default;
    // Whether this painter draws into the OpenGL frame rather than on a QPainter.
    virtual bool OverOpenGL() const { return false; }
    // A line of a pen width (1 = one pixel) from a to b.
    virtual void Line(OverlayPoint a, OverlayPoint b, OverlayColour colour, int width) = 0;
    // Connected lines; closed joins the last point to the first.
    virtual void Polyline(std::span<const OverlayPoint> points, bool closed, OverlayColour colour, int width) = 0;
    // A disc of a radius around a point, filled and outlined in one colour.
    virtual void Disc(OverlayPoint centre, int radius, OverlayColour colour) = 0;
    // A triangle outlined in a colour, filled when a fill is given.
    virtual void Triangle(const std::array<OverlayPoint, 3>& corners, OverlayColour outline,
                          std::optional<OverlayColour> fill) = 0;
    // A text centred on x with its baseline at y, on a transparent background.
    virtual void Text(OverlayPoint at, const std::string& text, OverlayColour colour) = 0;
    // A label that should fit a width in pixels; false when it was not drawn.
    // Painters with a single font draw it whatever its width.
    virtual bool TextInWidth(OverlayPoint at, const std::string& text, OverlayColour colour, double /*width*/)
    {
        Text(at, text, colour);
        return true;
    }
    // A text starting at x with its baseline at y (the light guide's notes);
    // painters that only centre text centre it.
    virtual void TextLeft(OverlayPoint at, const std::string& text, OverlayColour colour) { Text(at, text, colour); }
};

// The overlay on a QPainter (the view's paint).
class QtOverlayPainter : public OverlayPainter
{
public:
    explicit QtOverlayPainter(QPainter& painter) : painter(painter) {}
    void Line(OverlayPoint a, OverlayPoint b, OverlayColour colour, int width) override;
    void Polyline(std::span<const OverlayPoint> points, bool closed, OverlayColour colour, int width) override;
    void Disc(OverlayPoint centre, int radius, OverlayColour colour) override;
    void Triangle(const std::array<OverlayPoint, 3>& corners, OverlayColour outline,
                  std::optional<OverlayColour> fill) override;
    void Text(OverlayPoint at, const std::string& text, OverlayColour colour) override;
    void TextLeft(OverlayPoint at, const std::string& text, OverlayColour colour) override;

private:
    QPainter& painter;
};
