/*
 * Draws overlay lines, outlines and centred labels through a QPainter held by reference, which
 * must outlive the canvas. Calls that draw set pen, brush and hint between save and restore, so
 * the painter's own state comes back unchanged and the calls can come in any order.
 */
#include "view/OverlayCanvas.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <vector>

namespace {

QPen OverlayPen(QColor colour, int width)
{
    // Width 0 and 1 are both the thin cosmetic pen.
    QPen pen(colour, width <= 1 ? 0 : width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    // Cosmetic keeps the width in device pixels even when the painter is scaled.
    pen.setCosmetic(true);
    return pen;
}

} // namespace

void PainterOverlayCanvas::Line(QPoint from, QPoint to, QColor colour, int width)
{
    painter_.save();
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.setPen(OverlayPen(colour, width));
    painter_.drawLine(from, to);
    painter_.restore();
}

void PainterOverlayCanvas::Polyline(std::span<const QPoint> points, bool closed, QColor colour, int width)
{
    if (points.size() < 2)
        return;
    painter_.save();
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.setPen(OverlayPen(colour, width));
    painter_.setBrush(Qt::NoBrush);
    if (closed)
        painter_.drawPolygon(points.data(), int(points.size()));
    else
        painter_.drawPolyline(points.data(), int(points.size()));
    painter_.restore();
}

void PainterOverlayCanvas::Text(QPoint at, const std::string& text, QColor colour)
{
    const QString s = QString::fromStdString(text);
    painter_.save();
    painter_.setPen(colour);
    // Measured in the painter's own font; half the advance comes off x, so a text 41 pixels wide
    // at x 100 starts at 80.
    const int width = QFontMetrics(painter_.font()).horizontalAdvance(s);
    painter_.drawText(QPoint(at.x() - width / 2, at.y()), s);
    painter_.restore();
}
