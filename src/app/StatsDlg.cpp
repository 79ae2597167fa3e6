/*
 * Shows a track's counts in read-only fields beside their limits. The constructor builds the lines
 * and gives the number fields control ids; OnInitDialog later finds the fields by those ids and
 * writes in the values the opener has set. No widget pointers are kept, so the ids are the only
 * link between the two steps.
 */
#include "app/StatsDlg.h"

#include "platform/WinCodes.h"
#include "platform/ui/Controls.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// An id must be the same where its line is built and where its value is written, and no two
// controls in the dialog may share one.
enum : int
{
    kTextures = 1216,
    kModels = 1217,
    kModelTextures = 1218,
    kCourseSegments = 1219,
    kSceneryObjects = 1220,
    kGroundBoxes = 1221,
    kRamps = 1282,
    kMoving = 1283,
    kSounds = 1315,
    kLights = 1337,
    kFogBoxes = 1449,
    kWaterfallMist = 1573,
    kFogSlotsInUse = 1574,
    kFogTotalText = 1575,
    kObjectLimitText = 1671,
};

// One line: caption, read-only number, the limit beside it (a fixed caption,
// or a numbered text the opener sets when limitId is given).
void AddLine(QGridLayout* grid, QWidget* parent, const char* caption, int numberId, const char* limit,
             int limitId = 0)
{
    // The row count is one past the last row in use, so a call appends its line below the earlier
    // ones.
    const int row = grid->rowCount();
    auto* number = new QLineEdit(parent);
    platform::SetControlId(number, numberId);
    number->setReadOnly(true);
    number->setAlignment(Qt::AlignRight);
    // Room for seven digits in the field's own font, plus 12 pixels. It is an upper bound only, so
    // a longer number is still held but not fully visible.
    number->setMaximumWidth(number->fontMetrics().horizontalAdvance("0000000") + 12);
    auto* limitLabel = new QLabel(limit, parent);
    if (limitId)
        platform::SetControlId(limitLabel, limitId);
    grid->addWidget(new QLabel(caption, parent), row, 0);
    grid->addWidget(number, row, 1);
    grid->addWidget(limitLabel, row, 2);
}

// Does nothing when the dialog has no line edit with this id, so a wrong id shows up as an empty
// field, not as an error.
void SetNumber(const QWidget* dialog, int id, int value)
{
    if (auto* edit = platform::Control<QLineEdit>(dialog, id))
        edit->setText(QString::number(value));
}

void SetText(const QWidget* dialog, int id, const std::string& text)
{
    if (auto* label = platform::Control<QLabel>(dialog, id))
        label->setText(platform::ToQString(text));
}

} // namespace

CStatsDlg::CStatsDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("196");
    setWindowTitle("Track Statistics");

    auto* counts = new QGridLayout;
    AddLine(counts, this, "Textures", kTextures, "max 1024");
    AddLine(counts, this, "Models", kModels, "max 4096");
    AddLine(counts, this, "Model Textures", kModelTextures, "max 4096");
    AddLine(counts, this, "Course segments", kCourseSegments, "max 249");
    // The limit given here is only a starting text: the label has an id, and OnInitDialog replaces
    // the text with objectLimitText.
    AddLine(counts, this, "Scenery Objects", kSceneryObjects, "max 4096", kObjectLimitText);
    AddLine(counts, this, "Ground Boxes", kGroundBoxes, "max 2048");
    AddLine(counts, this, "Ramps", kRamps, "(100)");
    AddLine(counts, this, "Moving", kMoving, "(100)");
    AddLine(counts, this, "Lights", kLights, "(100)");
    AddLine(counts, this, "Sounds", kSounds, "(512)");

    auto* fog = new QGroupBox("Fog slots (game max 64, shared)", this);
    auto* fogGrid = new QGridLayout(fog);
    AddLine(fogGrid, fog, "Fog boxes", kFogBoxes, "(max 64)");
    AddLine(fogGrid, fog, "Waterfall mist", kWaterfallMist, "(1 per landing)");
    AddLine(fogGrid, fog, "Total", kFogSlotsInUse, "/ 64", kFogTotalText);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    platform::SetControlId(buttons->button(QDialogButtonBox::Ok), platform::IDOK);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(counts);
    layout->addWidget(fog);
    layout->addWidget(buttons);
    // Keeps the dialog at its layout's preferred size: the user cannot resize it, and it follows
    // when a longer limit text needs more room.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Copies the members into the controls once. A member changed later is not shown until this runs
// again.
void CStatsDlg::OnInitDialog()
{
    SetNumber(this, kCourseSegments, courseSegments);
    SetNumber(this, kGroundBoxes, groundBoxes);
    SetNumber(this, kModels, models);
    SetNumber(this, kModelTextures, modelTextures);
    SetNumber(this, kSceneryObjects, sceneryObjects);
    SetText(this, kObjectLimitText, objectLimitText);
    SetNumber(this, kTextures, textures);
    SetNumber(this, kMoving, movingObjects);
    SetNumber(this, kSounds, sounds);
    SetNumber(this, kRamps, ramps);
    SetNumber(this, kLights, lights);
    SetNumber(this, kFogBoxes, fogBoxes);
    SetNumber(this, kWaterfallMist, waterfallMists);
    SetNumber(this, kFogSlotsInUse, fogSlotsInUse);
    SetText(this, kFogTotalText, fogTotalText);
}
