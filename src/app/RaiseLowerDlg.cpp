/*
 * Collects an offset or a scale factor for terrain heights and previews the lowest and highest
 * results; it changes no terrain itself. The fields set beforehand go into the controls in
 * OnInitDialog, OnChange recomputes the preview from the controls on each edit, and accept copies
 * the controls back into the fields. fineHeights picks the unit throughout: whole steps kept in
 * steps, or 1/128 ft kept in offset, both typed into the same kOffset box. Until OnInitDialog has
 * run, ready holds OnChange back.
 */
#include "app/RaiseLowerDlg.h"

#include "platform/WinCodes.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Ddx.h"
#include "platform/ui/UiPrompts.h"
#include "track/TerrainAdjust.h"
#include "track/Units.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The controls are looked up again by these numbers, through platform::Control and the Ddx calls,
// so each must stay unique within the dialog.
enum : int
{
    kOffset = 1040,
    kSpin = 1041,
    kAvoid = 1042,
    kNowLowest = 1043,
    kNowHighest = 1044,
    kRaise = 1386,
    kScale = 1387,
    kFactor = 1388,
    kAfterLowest = 1389,
    kAfterHighest = 1390,
    kMoveObjects = 1391,
    kMoveWater = 1392,
    kOffsetUnit = 1664,
    kRange = 1665,
    kFactorUnit = 1667,
};

// Read-only boxes hold the Now and After heights: the user can't type in them, but setText still
// works.
QLineEdit* Edit(QWidget* parent, int id, bool readOnly = false)
{
    auto* edit = new QLineEdit(parent);
    platform::SetControlId(edit, id);
    edit->setReadOnly(readOnly);
    return edit;
}

QLabel* Label(QWidget* parent, int id, const char* text)
{
    auto* label = new QLabel(text, parent);
    platform::SetControlId(label, id);
    return label;
}

// T needs a constructor taking a text and a parent, as QRadioButton and QCheckBox have. An
// ampersand in the text marks the Alt shortcut letter.
template <class T> T* Make(QWidget* parent, int id, const char* text)
{
    auto* widget = new T(text, parent);
    platform::SetControlId(widget, id);
    return widget;
}

} // namespace

CRaiseLowerDlg::CRaiseLowerDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("153");
    setWindowTitle("Adjust Terrain Heights");
    // Both radio buttons are children of the dialog, and Qt keeps sibling radio buttons exclusive,
    // so no button group is needed.
    auto* raise = Make<QRadioButton>(this, kRaise, "&Raise / lower by");
    auto* scale = Make<QRadioButton>(this, kScale, "&Scale heights by");
    auto* offsetEdit = Edit(this, kOffset);
    spin = new platform::UpDown(this, offsetEdit);
    platform::SetControlId(spin, kSpin);
    auto* factorEdit = Edit(this, kFactor);
    auto* avoid =
        Make<QCheckBox>(this, kAvoid, "&Avoid clipping - shrink the change so no height hits 0 or 255");
    auto* objects =
        Make<QCheckBox>(this, kMoveObjects, "Move &objects, truck starts and checkpoints with the terrain");
    auto* water = Make<QCheckBox>(this, kMoveWater, "Move the &water level with the terrain");
    auto [ok, cancel] = platform::MakeOkCancelButtons(this);

    auto* grid = new QGridLayout;
    grid->addWidget(raise, 0, 0);
    grid->addWidget(offsetEdit, 0, 1);
    grid->addWidget(spin, 0, 2);
    grid->addWidget(Label(this, kOffsetUnit, "steps, added to every height"), 0, 3);
    grid->addWidget(scale, 1, 0);
    grid->addWidget(factorEdit, 1, 1);
    grid->addWidget(Label(this, kFactorUnit, "times every height, rounded down"), 1, 3);
    auto* heights = new QGridLayout;
    heights->addWidget(new QLabel("Now", this), 0, 1);
    heights->addWidget(new QLabel("After", this), 0, 2);
    heights->addWidget(new QLabel("Lowest", this), 1, 0);
    heights->addWidget(Edit(this, kNowLowest, true), 1, 1);
    heights->addWidget(Edit(this, kAfterLowest, true), 1, 2);
    heights->addWidget(new QLabel("Highest", this), 2, 0);
    heights->addWidget(Edit(this, kNowHighest, true), 2, 1);
    heights->addWidget(Edit(this, kAfterHighest, true), 2, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(
        Label(this, kRange, "Heights run from 0 to 255; anything past either end is clipped to it."));
    layout->addWidget(avoid);
    layout->addLayout(heights);
    layout->addWidget(objects);
    layout->addWidget(water);
    layout->addLayout(buttons);

    // clicked comes from the user's clicks and not from setChecked, while textChanged below also
    // fires when code sets the text. The casts give the braced list one element type.
    for (QAbstractButton* button :
         {static_cast<QAbstractButton*>(raise), static_cast<QAbstractButton*>(scale),
          static_cast<QAbstractButton*>(avoid)})
        connect(button, &QAbstractButton::clicked, this, [this] { OnChange(); });
    connect(offsetEdit, &QLineEdit::textChanged, this, [this] { OnChange(); });
    connect(factorEdit, &QLineEdit::textChanged, this, [this] { OnChange(); });
    // With whole steps the handler returns true and leaves the text alone; in feet it writes the
    // new text itself and returns false. Example: 1.5 ft is 192 units, and a delta of 1 makes it
    // 192 + 128 = 320, shown as 2.5 ft.
    spin->SetDeltaHandler([this, offsetEdit](int, int delta) {
        if (!fineHeights)
            return true;
        // The feet dialog steps whole feet on the typed offset.
        int32_t value = 0;
        // Text that can't be read as feet counts as 0, so stepping still works from an empty or
        // half-typed box.
        if (!ParseFeet(platform::FromQString(offsetEdit->text()), -maxHeight, maxHeight, value))
            value = 0;
        // The sum is made in 64 bits so it can't overflow before the clamp. With maxHeight 65535,
        // stepping up from 65500 gives 65628, which is cut back to 65535.
        value = static_cast<int32_t>(
            std::clamp<int64_t>(int64_t(value) + int64_t(delta) * 128, -maxHeight, maxHeight));
        offsetEdit->setText(platform::ToQString(FormatFeet(value)));
        return false;
    });
}

void CRaiseLowerDlg::OnInitDialog()
{
    // Filling the edits below emits textChanged; with ready off, OnChange ignores it instead of
    // previewing half-filled controls.
    ready = false;
    auto* offsetEdit = platform::Control<QLineEdit>(this, kOffset);
    platform::Ddx ddx(*this, false);
    ddx.Radio({kRaise, kScale}, mode);
    if (fineHeights) {
        // The spin range is in whole feet, and the division drops the fraction: a maxHeight of
        // 65535 gives -511..511. The typed offset may still go up to maxHeight itself.
        spin->SetRange(-maxHeight / 128, maxHeight / 128);
        offsetEdit->setText(platform::ToQString(FormatFeet(offset)));
        platform::Control<QLineEdit>(this, kNowLowest)->setText(platform::ToQString(FormatFeet(lowest16)));
        platform::Control<QLineEdit>(this, kNowHighest)->setText(platform::ToQString(FormatFeet(highest16)));
        // The constructor's captions are worded for whole steps, so just this branch replaces
        // them.
        platform::Control<QLabel>(this, kOffsetUnit)->setText("feet, added to every height");
        auto* factorUnit = platform::Control<QLabel>(this, kFactorUnit);
        factorUnit->setText("times every height, rounded to the nearest 1/128 ft");
        factorUnit->setWordWrap(true);
        platform::Control<QLabel>(this, kRange)
            ->setText(platform::ToQString("Heights run from 0 to " + FormatFeet(maxHeight) +
                                          " ft; anything past either end is clipped to it."));
        platform::Control<QCheckBox>(this, kAvoid)
            ->setText("&Avoid clipping - shrink the change so no height hits 0 or the top");
    } else {
        spin->SetRange(-255, 255);
        spin->SetPos(steps);
        ddx.Int(kOffset, steps, -255, 255).Int(kNowLowest, lowest8).Int(kNowHighest, highest8);
    }
    ddx.Float(kFactor, factor, 0, 100)
        .Check(kAvoid, avoidClipping)
        .Check(kMoveObjects, moveObjects)
        .Check(kMoveWater, moveWater);
    ready = true;
    // Called directly because nothing filled in so far has set the enabled states or the After
    // column.
    OnChange();
}

// Works from the controls and leaves the value fields alone, so they change only in accept. The
// texts go to PreviewTerrainAdjust as typed, and both the 8-bit and 16-bit heights are passed
// along with fineHeights.
void CRaiseLowerDlg::OnChange()
{
    if (!ready)
        return;
    const bool scale = platform::Control<QRadioButton>(this, kScale)->isChecked();
    auto* offsetEdit = platform::Control<QLineEdit>(this, kOffset);
    auto* factorEdit = platform::Control<QLineEdit>(this, kFactor);
    offsetEdit->setEnabled(!scale);
    spin->setEnabled(!scale);
    factorEdit->setEnabled(scale);
    TerrainHeightRange range;
    range.fineHeights = fineHeights != 0;
    range.maxHeight = maxHeight;
    range.lowest8 = lowest8;
    range.highest8 = highest8;
    range.lowest16 = lowest16;
    range.highest16 = highest16;
    const TerrainAdjustPreview preview = PreviewTerrainAdjust(
        range, scale, platform::FromQString(offsetEdit->text()), platform::FromQString(factorEdit->text()),
        platform::Control<QCheckBox>(this, kAvoid)->isChecked());
    platform::Control<QLineEdit>(this, kAfterLowest)->setText(platform::ToQString(preview.lowest));
    platform::Control<QLineEdit>(this, kAfterHighest)->setText(platform::ToQString(preview.highest));
}

// Reads back only the value of the chosen mode, so bad text in the other, disabled box can't block
// OK. Any rejected value returns before QDialog::accept, which keeps the dialog open.
void CRaiseLowerDlg::accept()
{
    platform::Ddx ddx(*this, true);
    int chosen = mode;
    ddx.Radio({kRaise, kScale}, chosen);
    // A negative choice, meaning no button is checked, falls back to raise or lower.
    mode = chosen < 0 ? 0 : chosen;
    if (mode == 0) {
        if (fineHeights) {
            auto* edit = platform::Control<QLineEdit>(this, kOffset);
            int32_t value = 0;
            if (!ParseFeet(platform::FromQString(edit->text()), -maxHeight, maxHeight, value)) {
                platform::ShowMessage(this, "Please enter a number of feet.", "", platform::MB_OK);
                edit->setFocus();
                return;
            }
            offset = value;
        } else {
            ddx.Int(kOffset, steps, -255, 255);
        }
    } else {
        ddx.Float(kFactor, factor, 0, 100);
    }
    // Covers the Int and Float reads above; the feet branch has already shown its own message and
    // returned. The check boxes are copied only once the number is accepted.
    if (ddx.Failed())
        return;
    ddx.Check(kAvoid, avoidClipping).Check(kMoveObjects, moveObjects).Check(kMoveWater, moveWater);
    QDialog::accept();
}
