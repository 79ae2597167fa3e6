/*
 * Turns a command number into a tool bar picture from one of three sources: the platform style,
 * the desktop theme, or painting code kept here. ToolBarIcon picks the source; Themed asks the
 * theme and falls back on Drawn, which runs a drawing function once for each of two pixel sizes.
 * The drawing functions share one contract: they get a painter scaled to a 16 by 16 square, set
 * the pen and brush they need and leave them changed. Nothing is kept here between calls.
 */
#include "app/ToolBarIcons.h"

#include "app/OrmelApp.h"
#include "app/OrmelFrame.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>
#include <functional>

namespace {

constexpr int kSaveCommand = 57603;
constexpr int kTrackComponentsCommand = 32791;
constexpr int kWritePodCommand = 32817;
constexpr int kCopyCommand = 57634;
constexpr int kUndoCommand = 57643;
// The Patterns window's tool bar.
constexpr int kOpenPatternsCommand = 32868;
constexpr int kDeletePatternCommand = 32861;
constexpr int kCopyPatternCommand = 32862;
constexpr int kPastePatternCommand = 32863;

const QColor kOutline(40, 40, 40);

// A picture drawn on a 16-unit square, at 16 and 32 pixels.
QIcon Drawn(const std::function<void(QPainter&)>& draw)
{
    QIcon icon;
    for (int size : {16, 32}) {
        QPixmap picture(size, size);
        // A new pixmap starts with undefined contents, so it is cleared before the first stroke.
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        // Maps the 16-unit square onto the pixmap: a factor of 1 at 16 pixels and 2 at 32, so x =
        // 8 lands on pixel 8 or 16.
        p.scale(size / 16.0, size / 16.0);
        draw(p);
        // Painting has to end before the pixmap is handed to the icon, while the painter is still
        // in scope.
        p.end();
        icon.addPixmap(picture);
    }
    return icon;
}

// The desktop theme's icon of that name when the theme has one, else the drawn picture.
QIcon Themed(const char* name, const std::function<void(QPainter&)>& draw)
{
    const QIcon themed = QIcon::fromTheme(QString::fromLatin1(name));
    return themed.isNull() ? Drawn(draw) : themed;
}

// The half-unit coordinates used with 1-unit pens keep edges sharp: a line at 1.5 covers 1 to 2,
// which is one whole pixel at size 16 and two at size 32. Pen and brush stay set to the outline
// and white afterwards.
void DrawPage(QPainter& p, const QRectF& page)
{
    p.setPen(QPen(kOutline, 1));
    p.setBrush(Qt::white);
    p.drawRect(page);
}

// Four pieces of a track in a square.
void DrawComponents(QPainter& p)
{
    p.setPen(QPen(kOutline, 0.8));
    p.setBrush(QColor(70, 150, 60));
    p.drawRect(QRectF(1.5, 1.5, 6, 6));
    p.setBrush(QColor(150, 110, 60));
    p.drawRect(QRectF(8.5, 1.5, 6, 6));
    p.setBrush(QColor(60, 110, 190));
    p.drawRect(QRectF(1.5, 8.5, 6, 6));
    p.setBrush(QColor(160, 160, 160));
    p.drawRect(QRectF(8.5, 8.5, 6, 6));
}

// An arrow going down into a box: the track written out.
void DrawWritePod(QPainter& p)
{
    p.setPen(QPen(kOutline, 1));
    p.setBrush(QColor(230, 150, 40));
    p.drawRoundedRect(QRectF(1.5, 8.5, 13, 6), 1.5, 1.5);
    p.setPen(QPen(QColor(30, 90, 170), 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8, 1.5), QPointF(8, 8));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 90, 170));
    // The head reaches down to y = 11, past the box's top edge at 8.5, so it must be painted after
    // the box to stay visible.
    p.drawPolygon(QPolygonF({QPointF(4, 6.5), QPointF(12, 6.5), QPointF(8, 11)}));
}

void DrawCopy(QPainter& p)
{
    DrawPage(p, QRectF(1.5, 1.5, 8, 10));
    // Overlaps the first page and hides its lower right part, so the order decides which page lies
    // in front.
    DrawPage(p, QRectF(6.5, 4.5, 8, 10));
}

// A red cross.
void DrawDelete(QPainter& p)
{
    p.setPen(QPen(QColor(200, 40, 40), 2.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(3, 3), QPointF(13, 13));
    p.drawLine(QPointF(13, 3), QPointF(3, 13));
}

// A page on a clipboard.
void DrawPaste(QPainter& p)
{
    p.setPen(QPen(kOutline, 1));
    p.setBrush(QColor(190, 140, 70));
    p.drawRoundedRect(QRectF(1.5, 2.5, 10, 12), 1, 1);
    p.setBrush(QColor(160, 160, 160));
    p.drawRect(QRectF(4.5, 1.5, 4, 2.5));
    DrawPage(p, QRectF(6.5, 6.5, 8, 8));
}

// An arrow bending back to the left.
void DrawUndo(QPainter& p)
{
    const QColor blue(30, 90, 170);
    QPainterPath path(QPointF(13.5, 13));
    path.cubicTo(QPointF(13.5, 6), QPointF(10, 5.5), QPointF(5, 5.5));
    p.setPen(QPen(blue, 2.2, Qt::SolidLine, Qt::RoundCap));
    // Without this the open curve would be filled as a shape with whatever brush was set before.
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    p.setBrush(blue);
    p.drawPolygon(QPolygonF({QPointF(1, 5.5), QPointF(6, 1.5), QPointF(6, 9.5)}));
}

// A square of bricks: the Textures window.
void DrawTextures(QPainter& p)
{
    p.setPen(QPen(kOutline, 1));
    p.setBrush(QColor(180, 80, 50));
    p.drawRect(QRectF(1.5, 1.5, 13, 13));
    p.setPen(QPen(QColor(235, 225, 200), 1));
    for (double y : {5.5, 9.5})
        p.drawLine(QPointF(2, y), QPointF(14, y));
    // The joints of the middle course sit at 4.5 and 11.5, those of the outer courses at 8, which
    // gives the staggered brick pattern.
    for (const QLineF& joint : {QLineF(8, 2, 8, 5.5), QLineF(4.5, 5.5, 4.5, 9.5),
                                QLineF(11.5, 5.5, 11.5, 9.5), QLineF(8, 9.5, 8, 14)})
        p.drawLine(joint);
}

// A shaded block: the Models window.
void DrawModels(QPainter& p)
{
    p.setPen(QPen(kOutline, 0.8));
    p.setBrush(QColor(150, 190, 240));
    p.drawPolygon(QPolygonF({QPointF(8, 1.5), QPointF(14.5, 4.5), QPointF(8, 7.5), QPointF(1.5, 4.5)}));
    p.setBrush(QColor(70, 120, 190));
    p.drawPolygon(QPolygonF({QPointF(1.5, 4.5), QPointF(8, 7.5), QPointF(8, 14.5), QPointF(1.5, 11.5)}));
    p.setBrush(QColor(40, 70, 130));
    p.drawPolygon(QPolygonF({QPointF(8, 7.5), QPointF(14.5, 4.5), QPointF(14.5, 11.5), QPointF(8, 14.5)}));
}

void DrawPrinter(QPainter& p)
{
    DrawPage(p, QRectF(4.5, 1.5, 7, 5));
    // DrawPage has left a white brush behind, so the body sets its own colours again.
    p.setPen(QPen(kOutline, 1));
    p.setBrush(QColor(150, 150, 150));
    p.drawRoundedRect(QRectF(1.5, 6.5, 13, 6), 1, 1);
    DrawPage(p, QRectF(4.5, 10.5, 7, 4));
}

} // namespace

QIcon ToolBarIcon(int command)
{
    QStyle* style = QApplication::style();
    switch (command) {
    case ID_FILE_NEW:
        return style->standardIcon(QStyle::SP_FileIcon);
    case ID_FILE_OPEN:
    case kOpenPatternsCommand:
        return style->standardIcon(QStyle::SP_DialogOpenButton);
    case kSaveCommand:
        return style->standardIcon(QStyle::SP_DialogSaveButton);
    case kTrackComponentsCommand:
        return Drawn(DrawComponents);
    case kWritePodCommand:
        return Drawn(DrawWritePod);
    case kCopyCommand:
    case kCopyPatternCommand:
        return Themed("edit-copy", DrawCopy);
    case kDeletePatternCommand:
        return Themed("edit-delete", DrawDelete);
    case kPastePatternCommand:
        return Themed("edit-paste", DrawPaste);
    case kUndoCommand:
        return Themed("edit-undo", DrawUndo);
    case ID_FILE_PRINT:
        return Themed("document-print", DrawPrinter);
    case ID_VIEW_TEXTURES:
        return Drawn(DrawTextures);
    case kViewModelsCommand:
        return Drawn(DrawModels);
    default:
        // A null icon tells the caller that the command has no picture.
        return {};
    }
}
