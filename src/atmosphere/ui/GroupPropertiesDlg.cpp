/*
 * Edits the properties of a whole selection of objects and shows typed changes in the view at
 * once. OnInitDialog copies the members to the controls and keeps their opening values; each edit
 * is then read back into fields before the view is handed the whole dialog. IsFieldEdited and
 * FieldValue answer from those stored texts which fields changed and to what number. Mass, type
 * and level are read from their controls only at OK, while a chosen sound goes into its member
 * straight away.
 */
#include "atmosphere/ui/GroupPropertiesDlg.h"

#include "atmosphere/ObjectPropertiesRules.h"
#include "atmosphere/ui/SoundPicker.h"
#include "platform/NumberText.h"
#include "platform/WinCodes.h"
#include "platform/ui/Controls.h"
#include "platform/ui/UiPrompts.h"
#include "view/OrmelView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Runs of ids are computed from their first one: fields 0 to 7 are 1406 to 1413, the levels 1420
// to 1422 and the placement labels 1673 to 1676. No other id may fall inside a run.
enum : int
{
    kGpType = 1405,
    kGpFirstField = 1406,
    kGpContinuous = 1414,
    kGpStockContinuous = 1415,
    kGpBrowseContinuous = 1416,
    kGpImpact = 1417,
    kGpStockImpact = 1418,
    kGpBrowseImpact = 1419,
    kGpFirstLevel = 1420,
    kGpSizeGroup = 1423,
    kGpMoveAsOne = 1672,
    kGpFirstPlacementLabel = 1673,
};

QLineEdit* GroupEdit(QWidget* parent, int id, bool readOnly = false)
{
    auto* edit = new QLineEdit(parent);
    platform::SetControlId(edit, id);
    edit->setReadOnly(readOnly);
    return edit;
}

} // namespace

CGroupPropertiesDlg::CGroupPropertiesDlg() : QDialog(nullptr)
{
    setObjectName("247");
    setWindowTitle("Group Properties");
    auto* type = new QComboBox(this);
    platform::SetControlId(type, kGpType);

    auto* grid = new QGridLayout;
    int row = 0;
    grid->addWidget(new QLabel("Type", this), row, 0);
    grid->addWidget(type, row++, 1, 1, 3);
    grid->addWidget(new QLabel("Mass (Lbs)", this), row, 0);
    grid->addWidget(GroupEdit(this, kGpFirstField), row++, 1, 1, 3);
    // The placement fields. Their labels get ids as well, field 1 having 1673, because OnMoveAsOne
    // changes the wording.
    for (int field = 1; field <= 4; ++field) {
        auto* label = new QLabel(GroupPlacementLabel(field, false), this);
        platform::SetControlId(label, kGpFirstPlacementLabel + field - 1);
        grid->addWidget(label, row, 0);
        grid->addWidget(GroupEdit(this, kGpFirstField + field), row++, 1, 1, 3);
    }
    auto* moveAsOneBox = new QCheckBox("Move as one object", this);
    platform::SetControlId(moveAsOneBox, kGpMoveAsOne);
    grid->addWidget(moveAsOneBox, row++, 1, 1, 3);

    auto* sizeGroup = new QGroupBox("Size  W x L x H  (plain boxes only)", this);
    platform::SetControlId(sizeGroup, kGpSizeGroup);
    auto* sizeRow = new QHBoxLayout(sizeGroup);
    for (int field = 5; field <= 7; ++field)
        sizeRow->addWidget(GroupEdit(this, kGpFirstField + field));
    grid->addWidget(sizeGroup, row++, 0, 1, 4);

    // The name is read-only and changes only through the two buttons, so the name shown and the
    // stored path change together.
    auto soundRow = [&](const char* label, int nameId, int stockId, int browseId) {
        grid->addWidget(new QLabel(label, this), row, 0);
        grid->addWidget(GroupEdit(this, nameId, true), row, 1);
        auto* stock = new QPushButton("#", this);
        platform::SetControlId(stock, stockId);
        auto* browse = new QPushButton("...", this);
        platform::SetControlId(browse, browseId);
        grid->addWidget(stock, row, 2);
        grid->addWidget(browse, row++, 3);
    };
    soundRow("Cont.", kGpContinuous, kGpStockContinuous, kGpBrowseContinuous);
    soundRow("Impact", kGpImpact, kGpStockImpact, kGpBrowseImpact);

    auto* levels = new QGroupBox("Level", this);
    auto* levelRow = new QHBoxLayout(levels);
    const char* levelNames[3] = {"Sparse", "Normal", "Complex"};
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton(levelNames[i], this);
        platform::SetControlId(radio, kGpFirstLevel + i);
        levelRow->addWidget(radio);
    }
    grid->addWidget(levels, row++, 0, 1, 4);

    auto [ok, cancel] = platform::MakeOkCancelButtons(this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    // textEdited fires for typing but not for setText, so filling or swapping texts in code starts
    // no preview. Field 0, the mass, is left out and has no live preview.
    for (int field = 1; field <= 7; ++field)
        connect(platform::Control<QLineEdit>(this, kGpFirstField + field), &QLineEdit::textEdited, this,
                [this] { OnFieldEdited(); });
    connect(moveAsOneBox, &QCheckBox::clicked, this, [this](bool on) { OnMoveAsOne(on); });
    connect(platform::Control<QPushButton>(this, kGpStockContinuous), &QPushButton::clicked, this,
            [this] { OnStockSound(true); });
    connect(platform::Control<QPushButton>(this, kGpStockImpact), &QPushButton::clicked, this,
            [this] { OnStockSound(false); });
    connect(platform::Control<QPushButton>(this, kGpBrowseContinuous), &QPushButton::clicked, this,
            [this] { OnBrowseSound(true); });
    connect(platform::Control<QPushButton>(this, kGpBrowseImpact), &QPushButton::clicked, this,
            [this] { OnBrowseSound(false); });
}

// The dialog is built without a parent and gets one here. Qt::Dialog is passed along because a
// reparented widget without a window flag would become a child inside the parent, not a window of
// its own. The result is true only for OK.
bool CGroupPropertiesDlg::RunModal(QWidget* parent)
{
    if (parent && parentWidget() != parent)
        setParent(parent, Qt::Dialog);
    return platform::RunModal(*this) == platform::IDOK;
}

void CGroupPropertiesDlg::OnInitDialog()
{
    // Stays off until the controls and the opening values are complete, since Preview would read
    // half-filled edits back into fields.
    previewOn = false;
    int count = 0;
    if (view)
        count = int(view->GetSelectedObjects().size());
    setWindowTitle(QString("Group Properties - %1 Objects").arg(count));
    auto* type = platform::Control<QComboBox>(this, kGpType);
    type->clear();
    for (const std::string& name : typeNames)
        type->addItem(platform::ToQString(name));
    // An index outside the list selects nothing, and accept then reports -1 unless a type is
    // picked.
    type->setCurrentIndex(typeIndex >= 0 && typeIndex < type->count() ? typeIndex : -1);
    for (int field = 0; field < kGroupFields; ++field)
        platform::Control<QLineEdit>(this, kGpFirstField + field)
            ->setText(platform::ToQString(fields[std::size_t(field)]));
    platform::Control<QLineEdit>(this, kGpContinuous)->setText(platform::ToQString(continuousSound));
    platform::Control<QLineEdit>(this, kGpImpact)->setText(platform::ToQString(impactSound));
    // The baseline that IsFieldEdited and accept compare with, taken from the same texts that were
    // just shown.
    openedFields = fields;
    openingTypeIndex = typeIndex;
    openingLevel = level;
    openingContinuousSound = continuousSound;
    openingImpactSound = impactSound;
    for (int i = 0; i < 3; ++i) {
        auto* radio = platform::Control<QRadioButton>(this, kGpFirstLevel + i);
        // Qt does not let the checked button of an exclusive set be unchecked, so exclusivity is
        // lifted for the change. With level at -1 all three end up off, and accept gives -1 again
        // if none is picked.
        radio->setAutoExclusive(false);
        radio->setChecked(level == i);
        radio->setAutoExclusive(true);
    }
    // Disabled size fields keep their texts, and ReadFields and accept still read them.
    platform::Control<QWidget>(this, kGpSizeGroup)->setEnabled(sizesApply);
    for (int field = 5; field <= 7; ++field)
        platform::Control<QWidget>(this, kGpFirstField + field)->setEnabled(sizesApply);
    previewOn = true;
}

// Compares the stored texts, not the edits, so the answer is as fresh as the last ReadFields or
// accept. A field number out of range counts as unedited.
bool CGroupPropertiesDlg::IsFieldEdited(int field) const
{
    if (field < 0 || field >= kGroupFields)
        return false;
    return IsGroupFieldEdited(field, fields[std::size_t(field)], openedFields[std::size_t(field)]);
}

// 0.0 also stands for a text that does not read as a number and for a bad field number, so the
// value alone does not tell these from a typed 0.
double CGroupPropertiesDlg::FieldValue(int field) const
{
    if (field < 0 || field >= kGroupFields)
        return 0.0;
    return ReadGroupField(field, fields[std::size_t(field)]).value_or(0.0);
}

// Starts at field 1, so a newly typed mass reaches fields only through accept.
void CGroupPropertiesDlg::ReadFields()
{
    for (int field = 1; field <= 7; ++field)
        fields[std::size_t(field)] = std::string(platform::TrimBlanks(
            platform::FromQString(platform::Control<QLineEdit>(this, kGpFirstField + field)->text())));
}

// The view is handed the dialog itself, so fields must be refreshed before the call or it would
// work from the previous texts.
void CGroupPropertiesDlg::Preview()
{
    if (!previewOn || !view)
        return;
    ReadFields();
    view->ApplyGroupProperties(*this);
}

void CGroupPropertiesDlg::OnFieldEdited()
{
    Preview();
}

// Switches the four placement rows between their own texts and a fresh set starting at 0, keeping
// text and baseline of each row as a pair. With "120" opened and "130" typed, switching on stores
// both and leaves "0" against "0"; switching off brings back "130" against "120", so the earlier
// edit still counts.
void CGroupPropertiesDlg::OnMoveAsOne(bool on)
{
    // Switching on twice would store the zeros over the kept texts.
    if (on == moveAsOne)
        return;
    previewOn = false;
    for (int field = 1; field <= 4; ++field) {
        const std::size_t i = std::size_t(field - 1);
        auto* edit = platform::Control<QLineEdit>(this, kGpFirstField + field);
        auto* label = platform::Control<QLabel>(this, kGpFirstPlacementLabel + field - 1);
        if (on) {
            keptTexts[i] = platform::FromQString(edit->text());
            keptOpened[i] = openedFields[std::size_t(field)];
            // The baseline becomes 0 together with the edit; otherwise the 0 put there by the
            // switch would differ from the opened text and look like something typed.
            openedFields[std::size_t(field)].assign(1, '0');
            edit->setText("0");
        } else {
            // What was typed while moving as one is dropped here in favour of the kept text.
            edit->setText(platform::ToQString(keptTexts[i]));
            openedFields[std::size_t(field)] = keptOpened[i];
        }
        label->setText(GroupPlacementLabel(field, on));
    }
    // Set before the preview below, so the view sees the switch and the swapped rows in agreement.
    moveAsOne = on;
    // Brings the box in line when the method is called directly; setChecked does not fire clicked,
    // so this does not call back in.
    if (auto* box = platform::Control<QCheckBox>(this, kGpMoveAsOne))
        box->setChecked(on);
    previewOn = true;
    Preview();
}

// A stock sound is stored by name alone, so the path left by an earlier browse is cleared with it.
// A cancelled picker changes nothing, and no preview is started.
void CGroupPropertiesDlg::OnStockSound(bool continuous)
{
    const std::optional<std::string> chosen =
        PickStockSound(this, continuous, continuous ? continuousSound : impactSound);
    if (!chosen)
        return;
    (continuous ? continuousSound : impactSound) = *chosen;
    (continuous ? continuousSoundPath : impactSoundPath).clear();
    platform::Control<QLineEdit>(this, continuous ? kGpContinuous : kGpImpact)
        ->setText(platform::ToQString(*chosen));
}

// Fills locals first, so a cancelled browse leaves the stored name and path as they were.
void CGroupPropertiesDlg::OnBrowseSound(bool continuous)
{
    std::string path;
    std::string name;
    if (!BrowseForSoundWav(this, continuous, path, name))
        return;
    (continuous ? continuousSound : impactSound) = name;
    (continuous ? continuousSoundPath : impactSoundPath) = path;
    platform::Control<QLineEdit>(this, continuous ? kGpContinuous : kGpImpact)
        ->setText(platform::ToQString(name));
}

// Checks all the fields before storing any, so a refusal leaves the members as they were and the
// dialog open, with the offending text selected.
void CGroupPropertiesDlg::accept()
{
    std::array<std::string, 8> texts;
    for (int field = 0; field < kGroupFields; ++field) {
        auto* edit = platform::Control<QLineEdit>(this, kGpFirstField + field);
        const std::string text(platform::TrimBlanks(platform::FromQString(edit->text())));
        texts[std::size_t(field)] = text;
        // Only a text that is filled in, changed and unreadable is refused. An empty field passes,
        // and so does an opening text left alone, even one that is not a number.
        if (!text.empty() && text != openedFields[std::size_t(field)] && !ReadGroupField(field, text)) {
            platform::ShowMessage(this, GroupFieldRefusal(field, text), "Group Properties",
                                  platform::MB_OK | platform::MB_ICONEXCLAMATION);
            edit->setFocus(Qt::OtherFocusReason);
            edit->selectAll();
            return;
        }
    }
    fields = texts;
    typeIndex = platform::Control<QComboBox>(this, kGpType)->currentIndex();
    // Stays -1 when no level is picked, the same value that opens the dialog with all three off.
    level = -1;
    for (int i = 0; i < 3; ++i)
        if (platform::Control<QRadioButton>(this, kGpFirstLevel + i)->isChecked())
            level = i;
    QDialog::accept();
}
