#pragma once

// "Icons": picks one of the game's 18 stock track icons from the icon sheet
// with a single click.

#include "platform/ui/Modal.h"

#include <QDialog>
#include <QImage>

class QLabel;
class QMouseEvent;

// The stock icon sheet: 3 columns by 6 rows of 32 x 24 cells, each cell a
// colour of its own with its number (1 to 18, row by row).
QImage MakeStockIconSheet();

class CStockIconDlg : public QDialog, public platform::DialogInit
{
public:
    explicit CStockIconDlg(QWidget* parent);

    // Out after IDOK: the chosen column (0..2) and row (0..5); -1 before a pick.
    int column = -1;
    int row = -1;

    void OnInitDialog() override {}

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QLabel* picture;
};
