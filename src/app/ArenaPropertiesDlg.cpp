/*
 * Builds a dialog of four whole-number fields and moves their values between the edits and the
 * public members. The constructor only makes the controls, so the caller can set the members
 * afterwards; OnInitDialog then fills the edits from them. accept reads the edits back and changes
 * the members only when all four pass their range checks.
 */
#include "app/ArenaPropertiesDlg.h"

#include "platform/WinCodes.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Ddx.h"
#include "track/MusicChoice.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

enum : int
{
    kCentreX = 1285,
    kCentreY = 1286,
    kSizeX = 1287,
    kSizeY = 1288,
};

QLineEdit* Edit(QWidget* parent, int id)
{
    auto* edit = new QLineEdit(parent);
    platform::SetControlId(edit, id);
    return edit;
}

} // namespace

CArenaPropertiesDlg::CArenaPropertiesDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("234");
    setWindowTitle("Arena Properties");
    auto [ok, cancel] = platform::MakeOkCancelButtons(this);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("X", this), 0, 1);
    grid->addWidget(new QLabel("Y", this), 0, 2);
    grid->addWidget(new QLabel("Center Location", this), 1, 0);
    grid->addWidget(Edit(this, kCentreX), 1, 1);
    grid->addWidget(Edit(this, kCentreY), 1, 2);
    grid->addWidget(new QLabel("Internal size", this), 2, 0);
    grid->addWidget(Edit(this, kSizeX), 2, 1);
    grid->addWidget(Edit(this, kSizeY), 2, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(new QLabel("(dimensions in grid square units)", this));
    layout->addLayout(buttons);
}

void CArenaPropertiesDlg::OnInitDialog()
{
    platform::Ddx ddx(*this, false);
    ddx.Int(kCentreX, centreX).Int(kSizeX, sizeX).Int(kCentreY, centreY).Int(kSizeY, sizeY);
}

void CArenaPropertiesDlg::accept()
{
    // The floor of 0 keeps the range from turning over when gridSize is 0 or less; a 256-cell side
    // gives 0..255.
    const int top = std::max(0, gridSize - 1);
    // The edits are read into locals, so one bad field cannot leave the members half changed.
    int x = centreX;
    int w = sizeX;
    int y = centreY;
    int h = sizeY;
    platform::Ddx ddx(*this, true);
    ddx.Int(kCentreX, x, 0, top)
        .Int(kSizeX, w, kArenaMinSize, kArenaMaxSize)
        .Int(kCentreY, y, 0, top)
        .Int(kSizeY, h, kArenaMinSize, kArenaMaxSize);
    // Returning without QDialog::accept keeps the dialog open for a correction.
    if (ddx.Failed())
        return;
    centreX = x;
    sizeX = w;
    centreY = y;
    sizeY = h;
    QDialog::accept();
}
