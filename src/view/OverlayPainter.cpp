/*
 * Paints the overlay shapes on a QPainter, turning the plain point and colour structs into Qt's
 * types on the way. The shape and text methods change the painter only between save and restore,
 * so none depends on what an earlier one set. Lines and polylines share one pen helper and turn
 * antialiasing off; discs and triangles leave that hint as the caller has it.
 */
#include "view/OverlayPainter.h"

#include <QColor>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

namespace {

QColor ToQColor(OverlayColour c)
{
    return QColor(c.r, c.g, c.b);
}

QPen OverlayPen(OverlayColour colour, int width)
{
    // Width 0 and 1 are both the thin cosmetic pen.
    QPen pen(ToQColor(colour), width <= 1 ? 0 : width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setCosmetic(true);
    return pen;
}

} // namespace

OverlayColour ToOverlayColour(const QColor& colour)
{
    // The struct has no alpha, so a translucent QColor comes out opaque.
    return {uint8_t(colour.red()), uint8_t(colour.green()), uint8_t(colour.blue())};
}

void QtOverlayPainter::Line(OverlayPoint a, OverlayPoint b, OverlayColour colour, int width)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(OverlayPen(colour, width));
    painter.drawLine(a.x, a.y, b.x, b.y);
    painter.restore();
}

void QtOverlayPainter::Polyline(std::span<const OverlayPoint> points, bool closed, OverlayColour colour, int width)
{
    if (points.size() < 2)
        return;
    // OverlayPoint is a type of its own, so the points are copied into a polygon rather than
    // passed on as an array.
    QPolygon polygon;
    polygon.reserve(qsizetype(points.size()));
    for (const OverlayPoint& p : points)
        polygon << QPoint(p.x, p.y);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(OverlayPen(colour, width));
    painter.setBrush(Qt::NoBrush);
    if (closed)
        painter.drawPolygon(polygon);
    else
        painter.drawPolyline(polygon);
    painter.restore();
}

void QtOverlayPainter::Disc(OverlayPoint centre, int radius, OverlayColour colour)
{
    painter.save();
    painter.setPen(QPen(ToQColor(colour), 0));
    painter.setBrush(ToQColor(colour));
    // The box starts a radius left of and above the centre: radius 3 about x 10 starts at 7 and is
    // 6 wide.
    painter.drawEllipse(centre.x - radius, centre.y - radius, 2 * radius, 2 * radius);
    painter.restore();
}

void QtOverlayPainter::Triangle(const std::array<OverlayPoint, 3>& corners, OverlayColour outline,
                                std::optional<OverlayColour> fill)
{
    painter.save();
    painter.setPen(QPen(ToQColor(outline), 0));
    // Without a fill the brush is cleared explicitly, as the painter may arrive with one set.
    painter.setBrush(fill ? QBrush(ToQColor(*fill)) : QBrush(Qt::NoBrush));
    QPolygon polygon;
    for (const OverlayPoint& p : corners)
        polygon << QPoint(p.x, p.y);
    painter.drawPolygon(polygon);
    painter.restore();
}

void QtOverlayPainter::Text(OverlayPoint at, const std::string& text, OverlayColour colour)
{
    painter.save();
    painter.setPen(ToQColor(colour));
    const QString q = QString::fromStdString(text);
    const int width = painter.fontMetrics().horizontalAdvance(q);
    painter.drawText(at.x - width / 2, at.y, q);
    painter.restore();
}

void QtOverlayPainter::TextLeft(OverlayPoint at, const std::string& text, OverlayColour colour)
{
    painter.save();
    painter.setPen(ToQColor(colour));
    // No width is measured here: x is the left end of the text.
    painter.drawText(at.x, at.y, QString::fromStdString(text));
    painter.restore();
}
