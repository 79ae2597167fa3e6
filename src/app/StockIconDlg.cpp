/*
 * Paints a grid of numbered, coloured cells and ends the dialog when one is clicked with the left
 * button. The dialog has the size of the sheet and handles the mouse press itself, passing the
 * position to PickStockIconCell. Painting and picking divide the picture by the same column and
 * row counts, so they must change together.
 */
#include "app/StockIconDlg.h"

#include "app/StockTables.h"
#include "platform/ui/Controls.h"

#include <QApplication>
#include <QColor>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

namespace {
constexpr int kPicture = 1046;
}

QImage MakeStockIconSheet()
{
    QImage sheet(kStockIconColumns * kStockIconCellWidth, kStockIconRows * kStockIconCellHeight,
                 QImage::Format_RGB32);
    QPainter painter(&sheet);
    QFont font = QApplication::font();
    font.setPixelSize(11);
    painter.setFont(font);
    const int cells = kStockIconColumns * kStockIconRows;
    for (int row = 0; row < kStockIconRows; ++row) {
        for (int column = 0; column < kStockIconColumns; ++column) {
            const int cell = row * kStockIconColumns + column;
            const QRect rect(column * kStockIconCellWidth, row * kStockIconCellHeight, kStockIconCellWidth,
                             kStockIconCellHeight);
            // Spreads the hues evenly and stays below 360: with 18 cells the step is 20 degrees,
            // and the last cell gets 17 * 360 / 18 = 340.
            painter.fillRect(rect, QColor::fromHsv(cell * 360 / cells, 150, 230));
            painter.setPen(QColor(60, 60, 60));
            // A one pixel outline is drawn on the far side of the rectangle's right and bottom
            // edges, so without the shrink it would run into the next cell.
            painter.drawRect(rect.adjusted(0, 0, -1, -1));
            painter.setPen(Qt::black);
            painter.drawText(rect, Qt::AlignCenter, QString::number(cell + 1));
        }
    }
    return sheet;
}

CStockIconDlg::CStockIconDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("238");
    setWindowTitle("Icons");

    const QImage sheet = MakeStockIconSheet();
    picture = new QLabel(this);
    platform::SetControlId(picture, kPicture);
    picture->setPixmap(QPixmap::fromImage(sheet));
    picture->setGeometry(0, 0, sheet.width(), sheet.height());
    // Clicks on the picture are the dialog's clicks.
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sheet.size());
}

void CStockIconDlg::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QDialog::mousePressEvent(event);
        return;
    }
    const QPoint at = event->position().toPoint();
    const QRect area = picture->geometry();
    // The edges are passed as position plus size because QRect::right() and bottom() are one less
    // than that.
    const StockIconCell cell =
        PickStockIconCell(at.x(), at.y(), area.x() + area.width(), area.y() + area.height());
    column = cell.column;
    row = cell.row;
    accept();
}
