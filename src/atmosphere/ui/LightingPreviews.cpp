/*
 * Paints two small pictures of the light being set: a cube casting a shadow on a piece of ground,
 * and a grey map of the shaded terrain. The setters store their input and request a repaint, and
 * painting works from that stored state. Each picture is drawn into an off-screen image and then
 * copied to the widget in one step.
 */
#include "atmosphere/ui/LightingPreviews.h"

#include "atmosphere/LightingMaths.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <array>

namespace {

// Projects points in space to whole pixels, keeping their order, so the corners must be given
// going round the shape.
QPolygon Polygon(const IsoFit& fit, std::span<const std::array<double, 3>> points)
{
    QPolygon polygon;
    for (const auto& p : points) {
        const auto s = fit.Place(p[0], p[1], p[2]);
        polygon << QPoint(s[0], s[1]);
    }
    return polygon;
}

} // namespace

CCubeLightPreview::CCubeLightPreview(QWidget* parent) : QWidget(parent)
{
    // Tells Qt not to clear the background first, so painting must cover every pixel; filling the
    // whole image does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CCubeLightPreview::SetLight(const SunVector& newSun, int32_t newAmbient)
{
    sun = newSun;
    ambient = newAmbient;
    update();
}

void CCubeLightPreview::paintEvent(QPaintEvent*)
{
    // At least one pixel each way, because a painter cannot work on an empty image.
    QImage image(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
    image.fill(palette().color(QPalette::Button));
    {
        // The inner scope ends this painter before the finished image is copied to the widget.
        QPainter p(&image);
        p.setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
        const int h = p.fontMetrics().height();
        // Leaves a margin of 6 and room for the caption below: with a text height of 16 the bottom
        // edge moves up by 26.
        const QRect area = rect().adjusted(6, 6, -6, -(h + 4) - 6);
        const IsoFit fit =
            FitCubePreview(area.left(), area.top(), std::max(0, area.width()), std::max(0, area.height()));

        // The ground runs from -1.5 to 2.5 both ways, which centres it under the cube at 0 to 1.
        const std::array<std::array<double, 3>, 4> ground{
            {{-1.5, 0, -1.5}, {2.5, 0, -1.5}, {2.5, 0, 2.5}, {-1.5, 0, 2.5}}};
        const QPolygon groundPolygon = Polygon(fit, ground);
        p.setPen(QColor(120, 120, 120));
        p.setBrush(QColor(214, 214, 214));
        p.drawPolygon(groundPolygon);

        std::array<Point2d, 8> outline{};
        const int count = CubeShadowOutline(sun, outline);
        // Fewer than three points enclose no area, so no shadow is drawn.
        if (count > 2) {
            std::vector<std::array<double, 3>> shadow;
            // The outline is flat, so its second coordinate becomes depth and the height is 0.
            for (int i = 0; i < count; ++i)
                shadow.push_back({outline[std::size_t(i)].x, 0.0, outline[std::size_t(i)].y});
            QPainterPath clip;
            clip.addPolygon(QPolygonF(groundPolygon));
            p.save();
            // Keeps a long shadow from running off the ground. The cube is drawn afterwards, so
            // that it covers the part of the shadow behind it.
            p.setClipPath(clip);
            p.setPen(QColor(128, 128, 128));
            p.setBrush(QColor(128, 128, 128));
            p.drawPolygon(Polygon(fit, shadow));
            p.restore();
        }

        struct Face
        {
            Normal16 normal;
            std::array<std::array<double, 3>, 4> corners;
        };
        // The top, the side at x = 1 and the side at z = 0, each with a normal pointing out of the
        // cube along one axis.
        const Face faces[3] = {{{0, 65535, 0}, {{{0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}}}},
                               {{65535, 0, 0}, {{{1, 0, 0}, {1, 0, 1}, {1, 1, 1}, {1, 1, 0}}}},
                               {{0, 0, -65535}, {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}}}};
        p.setPen(QColor(40, 40, 40));
        for (const Face& face : faces) {
            const int g = CubeFaceGrey(sun, ambient, face.normal);
            p.setBrush(QColor(g, g, g));
            p.drawPolygon(Polygon(fit, face.corners));
        }

        // The compass from a corner: each ground direction as the cube sees it.
        const QPoint origin(30, 30);
        const std::array<std::pair<const char*, std::array<double, 3>>, 4> compass{
            {{"N", {0, 0, 1}}, {"E", {1, 0, 0}}, {"S", {0, 0, -1}}, {"W", {-1, 0, 0}}}};
        for (const auto& [letter, d] : compass) {
            const auto s = IsoProject(d[0], d[1], d[2]);
            const double length = std::hypot(s[0], s[1]);
            // Scales each direction to length 1, so the projection cannot make one arm longer than
            // another, and turns the vertical part round because pixel rows count downwards. The
            // line is 20 pixels long and the letter is centred at 29.
            const double ux = length > 0 ? s[0] / length : 0, uy = length > 0 ? -s[1] / length : 0;
            p.setPen(QColor(100, 100, 100));
            p.drawLine(origin, origin + QPoint(int(std::lround(ux * 20)), int(std::lround(uy * 20))));
            p.setPen(palette().color(QPalette::ButtonText));
            const QPoint at = origin + QPoint(int(std::lround(ux * 29)), int(std::lround(uy * 29)));
            p.drawText(QRect(at.x() - 10, at.y() - h / 2, 20, h), Qt::AlignCenter, letter);
        }

        const QRect caption(0, height() - h - 3, width(), h + 2);
        p.setPen(QColor(90, 90, 90));
        p.drawText(
            caption, Qt::AlignCenter,
            p.fontMetrics().elidedText("Indicative - not the engine's GPU shadow", Qt::ElideRight, width()));
    }
    QPainter(this).drawImage(0, 0, image);
}

CTerrainLightPreview::CTerrainLightPreview(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CTerrainLightPreview::SetShadeMap(std::span<const uint8_t> bytes, int side)
{
    // The map is square: a side of 64 needs 4096 bytes, and surplus bytes are ignored. Anything
    // unsuitable clears the picture. The bytes are copied, so the caller may reuse its buffer.
    if (bytes.empty() || side < 4 || side > 4096 || bytes.size() < std::size_t(side) * std::size_t(side)) {
        map.clear();
        cells = 0;
    } else {
        cells = side;
        map.assign(bytes.begin(), bytes.begin() + std::ptrdiff_t(side) * side);
    }
    update();
}

void CTerrainLightPreview::paintEvent(QPaintEvent*)
{
    QImage image(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
    image.fill(palette().color(QPalette::Button));
    {
        QPainter p(&image);
        const auto square = CentredSquare(width(), height());
        const QRect target(square[0], square[1], square[2], square[2]);
        if (cells > 0) {
            // The map's first row lies at the bottom of the picture.
            QImage picture(cells, cells, QImage::Format_Grayscale8);
            // Copied row by row because QImage pads its lines to four bytes: a row of 5 cells
            // takes up 8.
            for (int row = 0; row < cells; ++row)
                std::copy_n(map.data() + std::size_t(row) * std::size_t(cells), cells,
                            picture.scanLine(cells - 1 - row));
            // Smooths when several cells share a pixel; an enlarged map keeps its cells sharp.
            p.setRenderHint(QPainter::SmoothPixmapTransform, target.width() < cells);
            p.drawImage(target, picture);
        } else {
            p.fillRect(target, QColor(96, 96, 96));
        }
        p.setPen(QColor(80, 80, 80));
        p.setBrush(Qt::NoBrush);
        // An outline one pixel wide reaches one pixel past the rectangle's size, hence the
        // reduction.
        p.drawRect(target.adjusted(0, 0, -1, -1));
    }
    QPainter(this).drawImage(0, 0, image);
}
