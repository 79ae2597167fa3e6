/*
 * Passes overlay drawing calls on to the OpenGL renderer, converting points to integer pairs and
 * colours to its colour word. The painter keeps only a reference, so the renderer must outlive it.
 */
#include "view/GLOverlayPainter.h"

#include "gl/OpenGLTerrainRenderer.h"

#include <vector>

namespace {

// Centred on x, baseline at y.
constexpr int kCentredOnBaseline = 30;

// Widths of 1 or less take the plain call, which has no width argument.
void Strip(COpenGLTerrainRenderer& renderer, std::span<const std::array<int, 2>> points, uint32_t colour, int width,
           bool closed)
{
    if (width > 1)
        renderer.DrawThickPolyline(points, colour, float(width), closed);
    else
        renderer.DrawPolyline(points, colour, closed);
}

} // namespace

// Red is the lowest byte: r 255, g 128, b 0 gives 0x000080FF.
uint32_t GLColour(OverlayColour colour)
{
    return uint32_t(colour.r) | uint32_t(colour.g) << 8 | uint32_t(colour.b) << 16;
}

void GLOverlayPainter::Line(OverlayPoint a, OverlayPoint b, OverlayColour colour, int width)
{
    if (width > 1) {
        const std::array<int, 2> points[] = {{a.x, a.y}, {b.x, b.y}};
        Strip(renderer_, points, GLColour(colour), width, false);
    } else {
        renderer_.DrawLine(a.x, a.y, b.x, b.y, GLColour(colour));
    }
}

void GLOverlayPainter::Polyline(std::span<const OverlayPoint> points, bool closed, OverlayColour colour, int width)
{
    // The renderer takes pairs of ints, so the points are copied into a list that lasts for the
    // call.
    std::vector<std::array<int, 2>> xy;
    xy.reserve(points.size());
    for (const OverlayPoint& p : points)
        xy.push_back({p.x, p.y});
    Strip(renderer_, xy, GLColour(colour), width, closed);
}

void GLOverlayPainter::Disc(OverlayPoint centre, int radius, OverlayColour colour)
{
    renderer_.FillCircle(centre.x, centre.y, radius, GLColour(colour));
}

// The fill argument is left unnamed because it is ignored; true closes the outline from the last
// corner to the first.
void GLOverlayPainter::Triangle(const std::array<OverlayPoint, 3>& corners, OverlayColour outline,
                                std::optional<OverlayColour>)
{
    const std::array<int, 2> points[] = {
        {corners[0].x, corners[0].y}, {corners[1].x, corners[1].y}, {corners[2].x, corners[2].y}};
    renderer_.DrawPolyline(points, GLColour(outline), true);
}

void GLOverlayPainter::Text(OverlayPoint at, const std::string& text, OverlayColour colour)
{
    renderer_.DrawText(at.x, at.y, text.c_str(), GLColour(colour), kCentredOnBaseline);
}

bool GLOverlayPainter::TextInWidth(OverlayPoint at, const std::string& text, OverlayColour colour, double width)
{
    // 12 is the default font.
    for (int size = 12; size >= 7; --size) {
        // Sizes are tried from the largest down, so the first that fits is the one drawn. A text
        // exactly as wide as the limit fits.
        if (renderer_.GetTextWidth(text.c_str(), size) > width)
            continue;
        if (size == 12)
            renderer_.DrawText(at.x, at.y, text.c_str(), GLColour(colour), kCentredOnBaseline);
        else
            renderer_.DrawTextSized(at.x, at.y, text.c_str(), GLColour(colour), kCentredOnBaseline, size);
        return true;
    }
    // Too wide even at size 7: nothing has been drawn, and the caller learns it from false.
    return false;
}

void GLOverlayPainter::TextLeft(OverlayPoint at, const std::string& text, OverlayColour colour)
{
    // Flags 24: starts at x, baseline at y.
    renderer_.DrawText(at.x, at.y, text.c_str(), GLColour(colour), 24);
}
