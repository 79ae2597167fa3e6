/*
 * Shows a modal form over a private copy of a truck start and hands the result back through public
 * fields. The constructor only builds and places the controls; OnInitDialog then fills the fields
 * and the controls from the copy, and accept writes the fields again once every entry has read
 * well. The copy itself stays unchanged, so the caller takes the new values from the fields after
 * OK. The version flag picks how height is handled throughout: feet text stepped by OnDeltaPos, or
 * a plain count of steps from 0 to 255.
 */
#include "view/TruckPropertiesDlg.h"

#include "platform/WinCodes.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Ddx.h"
#include "platform/ui/UiPrompts.h"
#include "track/TruckProperties.h"
#include "track/Units.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <algorithm>

namespace {

QLineEdit* NumberEdit(QWidget* parent, int id)
{
    auto* edit = new QLineEdit(parent);
    platform::SetControlId(edit, id);
    return edit;
}

} // namespace

// A negative cell count is raised to 0 here, so the upper bound for X and Y can't fall below the
// lower one; accept then takes only 0 for both.
CTruckPropertiesDlg::CTruckPropertiesDlg(const TruckEntry& truck, bool version6, int32_t highest,
                                         int worldCells, QWidget* parent)
    : QDialog(parent), truck(truck), version6(version6), highest(highest),
      worldExtent(std::max(worldCells, 0) * kHalfFeetPerCell)
{
    setObjectName("159");
    setWindowTitle("Truck Properties");
    nameEdit = NumberEdit(this, kName);
    nameEdit->setReadOnly(true);
    xEdit = NumberEdit(this, kX);
    yEdit = NumberEdit(this, kY);
    heightEdit = NumberEdit(this, kHeight);
    // The spin is given the height box it works on, so that box has to exist first.
    spin = new platform::UpDown(this, heightEdit);
    platform::SetControlId(spin, kSpin);
    angleEdit = NumberEdit(this, kAngle);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("Truck", this), 0, 0);
    grid->addWidget(nameEdit, 0, 1, 1, 2);
    grid->addWidget(new QLabel("X", this), 1, 0);
    grid->addWidget(xEdit, 1, 1);
    grid->addWidget(new QLabel("Y", this), 2, 0);
    grid->addWidget(yEdit, 2, 1);
    grid->addWidget(new QLabel("Above ground", this), 3, 0);
    grid->addWidget(heightEdit, 3, 1);
    grid->addWidget(spin, 3, 2);
    grid->addWidget(new QLabel("Angle", this), 4, 0);
    grid->addWidget(angleEdit, 4, 1);
    auto* courses = new QGroupBox("Course", this);
    auto* row = new QHBoxLayout(courses);
    // The buttons take consecutive ids, so course 3 is kCourseFirst + 3, or 1084. OnInitDialog and
    // accept both count on this mapping.
    for (int i = 0; i < 5; ++i) {
        auto* radio = new QRadioButton(QString::number(i), courses);
        platform::SetControlId(radio, kCourseFirst + i);
        row->addWidget(radio);
    }
    auto [ok, cancel] = platform::MakeOkCancelButtons(this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(courses);
    layout->addLayout(buttons);
}

void CTruckPropertiesDlg::OnInitDialog()
{
    spin->SetRange(0, 255);
    spin->SetPos(0);
    if (version6) {
        // The position stays at 0 because the handler cancels the spin's own change. The range on
        // both sides of 0 leaves room to step up or down.
        spin->SetRange(-32000, 32000);
        spin->SetPos(0);
        spin->SetDeltaHandler([this](int, int delta) { return OnDeltaPos(delta); });
    } else {
        // The pattern lets through digits only, and also an empty box. The limit of 255 is checked
        // in accept.
        heightEdit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), heightEdit));
    }
    nameEdit->setText(platform::ToQString(truck.GetFileName()));
    x = truck.x;
    y = truck.z;
    height = truck.y;
    angle = TruckAngleDegrees(truck.psi);
    course = truck.courseToFollow;
    xEdit->setText(QString::number(x));
    yEdit->setText(QString::number(y));
    if (version6) {
        // One 2-ft step is 256 units of 1/128 ft: a height of 12 gives 3072, which is 24 ft.
        current = height * 256;
        heightEdit->setText(platform::ToQString(FormatFeet(current)));
    } else {
        heightEdit->setText(QString::number(height));
    }
    angleEdit->setText(QString::number(angle));
    // A course without a button of its own leaves the whole row unchecked.
    if (auto* radio = platform::Control<QRadioButton>(this, kCourseFirst + course))
        radio->setChecked(true);
}

// Steps from the text now in the box, so a height typed by hand counts, and passes the last
// stepped value along with it. The answer is false on a version-6 track so that the spin doesn't
// put its own position over the feet text.
bool CTruckPropertiesDlg::OnDeltaPos(int delta)
{
    if (!version6)
        return true;
    const TruckHeightSpin step =
        StepTruckHeight(platform::FromQString(heightEdit->text()), current, delta, highest);
    current = step.value;
    heightEdit->setText(platform::ToQString(step.text));
    return false;
}

void CTruckPropertiesDlg::accept()
{
    int32_t steps = height;
    if (version6) {
        // No value means the text can't be used as a height; the dialog then stays open with the
        // cursor in that box and no field changed.
        const std::optional<int32_t> feet =
            TruckHeightFromFeetText(platform::FromQString(heightEdit->text()), highest);
        if (!feet) {
            platform::ShowMessage(this, "Enter the height in feet, for example 24.5.", "", platform::MB_OK);
            heightEdit->setFocus();
            return;
        }
        steps = *feet;
    }
    // Nothing is kept until every field reads: a refused one leaves the dialog open as it was.
    // A start off the world could no longer be seen or picked in the view, so X and Y stay on it.
    int readX = x, readY = y, readAngle = angle, readHeight = steps, readCourse = course;
    platform::Ddx ddx(*this, true);
    ddx.Int(kX, readX, 0, worldExtent).Int(kY, readY, 0, worldExtent).Int(kAngle, readAngle);
    ddx.Radio({kCourseFirst, kCourseFirst + 1, kCourseFirst + 2, kCourseFirst + 3, kCourseFirst + 4},
              readCourse);
    // The classic height is one byte of 2-ft steps.
    if (!version6)
        ddx.Int(kHeight, readHeight, 0, 255);
    if (ddx.Failed())
        return;
    x = readX;
    y = readY;
    angle = readAngle;
    height = readHeight;
    // A negative reading stands for no course, so the one held before is kept.
    if (readCourse >= 0)
        course = readCourse;
    // Closing comes last, since the caller reads the fields as soon as the dialog reports OK.
    QDialog::accept();
}
