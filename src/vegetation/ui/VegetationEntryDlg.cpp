/*
 * Builds, fills and reads back the edit window for one vegetation entry. OnInitDialog turns the
 * opener's entry into form and shows it in the controls; accept reads the controls into a copy,
 * checks that, and updates form and entry only when it passes. The opener must set track, layer
 * and entry before OnInitDialog runs, because the model list, the values and the enabling depend
 * on them. The constructor numbers the controls, and the other methods find them again by those
 * numbers.
 */
#include "vegetation/ui/VegetationEntryDlg.h"

#include "platform/WinCodes.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Ddx.h"
#include "platform/ui/UiPrompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Hands the widget back so that one expression can create, number and store it. T keeps the
// concrete type, so the caller can still use QLineEdit or QComboBox methods on the result.
template <class T> T* WithId(int id, T* widget)
{
    platform::SetControlId(widget, id);
    return widget;
}

// As the field's buddy, the label passes the focus to it when Alt and the letter after & are
// pressed. An id of 0 leaves the label unnumbered; a number is needed only where UpdateEnabling
// looks the label up.
QLabel* Buddy(QWidget* parent, const char* text, QWidget* buddy, int id = 0)
{
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    if (id != 0)
        platform::SetControlId(label, id);
    return label;
}

// A null lookup is skipped, so UpdateEnabling need not test each control itself.
void Enable(QWidget* dialog, int id, bool on)
{
    if (auto* widget = platform::Control<QWidget>(dialog, id))
        widget->setEnabled(on);
}

} // namespace

CVegetationEntryDlg::CVegetationEntryDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("250");
    setWindowTitle("Vegetation Model");
    // Start values in case the opener sets no entry. An entry set later replaces them in time,
    // since the controls are filled only in OnInitDialog.
    ResetEntry(entry, kTreeLayer);
    entry.collide = kCollideNone;
    entry.castShadow = true;

    // Left empty because track is not set yet during construction; OnInitDialog adds the names.
    auto* model = WithId(kModel, new QComboBox(this));
    model->setEditable(false);
    auto* farModel = WithId(kFarModel, new QLineEdit(this));
    farModel->setMaxLength(kMaxVegetationNameLength);
    auto* weight = WithId(kWeight, new QLineEdit(this));
    auto* scaleMin = WithId(kScaleMin, new QLineEdit(this));
    auto* scaleMax = WithId(kScaleMax, new QLineEdit(this));
    auto* rotation = WithId(kRandomRotation, new QCheckBox("Random &rotation", this));
    auto* collide = WithId(kCollide, new QComboBox(this));
    // The index in this list is the value stored in form.collide (0 None, 1 Trunk, 2 Model), so
    // reordering the texts would change what entries mean.
    collide->addItems({"None", "Trunk", "Model"});
    auto* trunkDiameter = WithId(kTrunkDiameter, new QLineEdit(this));
    auto* trunkHeight = WithId(kTrunkHeight, new QLineEdit(this));
    auto* sink = WithId(kSink, new QLineEdit(this));
    auto* detail = WithId(kDetail, new QComboBox(this));
    // Here too the index is the stored value, 0 to 2, in form.detail.
    detail->addItems({"Sparse (always shown)", "Normal", "Complex"});
    auto* shadow = WithId(kCastShadow, new QCheckBox("Cast &shadow", this));
    auto* facing = WithId(kFacing, new QCheckBox("Faci&ng (always turns to the camera)", this));
    auto* crossFade = WithId(kCrossFade, new QCheckBox("Cr&oss-fade into the far card", this));
    auto* slope = WithId(kMaxSlope, new QLineEdit(this));

    auto* grid = new QGridLayout;
    // row advances only with the last widget of a line. Scale min leaves it unchanged and Scale
    // max moves it on, so the two pairs share one line across the four columns.
    int row = 0;
    grid->addWidget(Buddy(this, "&Model", model), row, 0);
    grid->addWidget(model, row++, 1, 1, 3);
    grid->addWidget(Buddy(this, "&Far card model (optional)", farModel), row, 0);
    grid->addWidget(farModel, row++, 1, 1, 3);
    grid->addWidget(Buddy(this, "&Weight (1 - 1000)", weight), row, 0);
    grid->addWidget(weight, row++, 1);
    grid->addWidget(Buddy(this, "Scale m&in", scaleMin), row, 0);
    grid->addWidget(scaleMin, row, 1);
    grid->addWidget(Buddy(this, "Scale ma&x", scaleMax), row, 2);
    grid->addWidget(scaleMax, row++, 3);
    grid->addWidget(rotation, row++, 0, 1, 4);
    grid->addWidget(Buddy(this, "&Collide", collide), row, 0);
    grid->addWidget(collide, row++, 1);
    grid->addWidget(Buddy(this, "Trunk &diameter (ft, 0 = auto)", trunkDiameter, kTrunkDiameterLabel), row,
                    0);
    grid->addWidget(trunkDiameter, row++, 1);
    grid->addWidget(Buddy(this, "Trunk &height (ft, 0 = auto)", trunkHeight, kTrunkHeightLabel), row, 0);
    grid->addWidget(trunkHeight, row++, 1);
    grid->addWidget(Buddy(this, "S&ink (ft, 0 - 50)", sink), row, 0);
    grid->addWidget(sink, row++, 1);
    // Kept as a pointer because this label gets no number by which UpdateEnabling could find it.
    detailLabel = Buddy(this, "Sc&enery detail", detail);
    grid->addWidget(detailLabel, row, 0);
    grid->addWidget(detail, row++, 1, 1, 2);
    grid->addWidget(shadow, row++, 0, 1, 4);
    grid->addWidget(facing, row++, 0, 1, 4);
    grid->addWidget(crossFade, row++, 0, 1, 4);
    grid->addWidget(Buddy(this, "Max s&lope (degrees, 0 = none)", slope, kMaxSlopeLabel), row, 0);
    grid->addWidget(slope, row++, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    auto [ok, cancel] = platform::MakeOkCancelButtons(this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    // activated and clicked fire on the user's action only, not when code sets an index or a check
    // mark, so OnInitDialog has to call UpdateEnabling itself.
    connect(collide, &QComboBox::activated, this, [this] { UpdateEnabling(); });
    connect(facing, &QCheckBox::clicked, this, [this] { UpdateEnabling(); });
}

void CVegetationEntryDlg::OnInitDialog()
{
    form = EntryFormFromEntry(entry, layer);
    // The check boxes are exchanged as ints, so the flags are copied out here and turned back with
    // != 0 in accept.
    int rotation = form.randomRotation, shadow = form.castShadow, facing = form.facing,
        crossFade = form.crossFade;
    // false sends the values to the controls. Limits are passed only when accept reads them back.
    platform::Ddx(*this, false)
        .Text(kFarModel, form.farModel)
        .Int(kWeight, form.weight)
        .Float(kScaleMin, form.scaleMin)
        .Float(kScaleMax, form.scaleMax)
        .Check(kRandomRotation, rotation)
        .Float(kTrunkDiameter, form.trunkDiameterFt)
        .Float(kTrunkHeight, form.trunkHeightFt)
        .Float(kSink, form.sinkFt)
        .Check(kCastShadow, shadow)
        .Check(kFacing, facing)
        .Check(kCrossFade, crossFade)
        .Float(kMaxSlope, form.maxSlopeDeg);

    if (auto* list = platform::Control<QComboBox>(this, kModel)) {
        list->clear();
        // Without a track the entry's present model is the only name to offer; listing it keeps
        // the model when the user just presses OK.
        if (track)
            for (const std::string& name : EntryModelChoices(*track, entry.model))
                list->addItem(platform::ToQString(name));
        else if (!entry.model.empty())
            list->addItem(platform::ToQString(entry.model));
        // Qt selects the first item added to an empty combo box, so an entry without a model needs
        // -1 here, or OK would store the first name in the list.
        list->setCurrentIndex(entry.model.empty() ? -1 : list->findText(platform::ToQString(entry.model)));
    }
    if (auto* list = platform::Control<QComboBox>(this, kDetail))
        list->setCurrentIndex(form.detail);
    // Must come before UpdateEnabling, which reads this list's index.
    if (auto* list = platform::Control<QComboBox>(this, kCollide))
        list->setCurrentIndex(form.collide);
    UpdateEnabling();
}

// Decides from what the controls show now, not from form, which stays as it was until OK. A
// missing collide list counts as index 0 and a missing facing box as unchecked.
void CVegetationEntryDlg::UpdateEnabling()
{
    const auto* collide = platform::Control<QComboBox>(this, kCollide);
    const auto* facing = platform::Control<QCheckBox>(this, kFacing);
    const VegetationEntryEnabling on =
        EntryEnabling(layer, collide ? collide->currentIndex() : 0, facing && facing->isChecked());
    Enable(this, kCollide, on.collide);
    Enable(this, kDetail, on.detail);
    if (detailLabel)
        detailLabel->setEnabled(on.detail);
    Enable(this, kMaxSlope, on.maxSlope);
    Enable(this, kMaxSlopeLabel, on.maxSlope);
    // The two labels are greyed together with their fields.
    for (int id : {kTrunkDiameter, kTrunkHeight, kTrunkDiameterLabel, kTrunkHeightLabel})
        Enable(this, id, on.trunk);
    Enable(this, kFarModel, on.farModel);
    Enable(this, kCrossFade, on.crossFade);
}

void CVegetationEntryDlg::accept()
{
    // Starting from a copy of form leaves form and entry untouched on every early return, and lets
    // collide and detail keep their values if their lists are missing.
    VegetationEntryForm read = form;
    int rotation = 0, shadow = 0, facing = 0, crossFade = 0;
    platform::Ddx ddx(*this, true);
    ddx.Text(kFarModel, read.farModel)
        .Int(kWeight, read.weight, kEntryWeightMin, kEntryWeightMax)
        .Float(kScaleMin, read.scaleMin, kEntryScaleMin, kEntryScaleMax)
        .Float(kScaleMax, read.scaleMax, kEntryScaleMin, kEntryScaleMax)
        .Check(kRandomRotation, rotation)
        .Float(kTrunkDiameter, read.trunkDiameterFt, 0.0f, kEntryTrunkDiameterMax)
        .Float(kTrunkHeight, read.trunkHeightFt, 0.0f, kEntryTrunkHeightMax)
        .Float(kSink, read.sinkFt, 0.0f, kEntrySinkMax)
        .Check(kCastShadow, shadow)
        .Check(kFacing, facing)
        .Check(kCrossFade, crossFade)
        .Float(kMaxSlope, read.maxSlopeDeg, 0.0f, kEntrySlopeMax);
    // Returning without QDialog::accept keeps the window open with the user's input.
    if (ddx.Failed())
        return;
    read.randomRotation = rotation != 0;
    read.castShadow = shadow != 0;
    read.facing = facing != 0;
    read.crossFade = crossFade != 0;
    const auto* model = platform::Control<QComboBox>(this, kModel);
    // No selection gives an empty name, which goes on to CheckEntryForm with the rest.
    read.model =
        model && model->currentIndex() >= 0 ? platform::FromQString(model->currentText()) : std::string();
    if (const auto* list = platform::Control<QComboBox>(this, kCollide))
        read.collide = list->currentIndex();
    if (const auto* list = platform::Control<QComboBox>(this, kDetail))
        read.detail = list->currentIndex();

    const EntryFormProblem problem = CheckEntryForm(read);
    if (problem != EntryFormProblem::None) {
        platform::ShowMessage(this, EntryFormProblemText(problem), "",
                              platform::MB_OK | platform::MB_ICONEXCLAMATION);
        // Any problem other than a missing model puts the focus on Scale min.
        if (auto* focus =
                platform::Control<QWidget>(this, problem == EntryFormProblem::NoModel ? kModel : kScaleMin))
            focus->setFocus();
        return;
    }
    // entry is written before QDialog::accept closes the window, so the opener finds it complete.
    form = read;
    StoreEntryForm(form, layer, entry);
    QDialog::accept();
}
