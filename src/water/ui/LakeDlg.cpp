/*
 * Edits one lake of the track in place. A change of height or of the reflective flag is written to
 * the lake at once, then the refresh callback runs and the controls are filled again from the
 * lake. OK therefore only checks the result, while Cancel copies the saved values back or removes
 * a lake that is new. lakeIndex must be set before OnInitDialog, and the updating and closing
 * flags keep a loss of focus from applying the height at the wrong moment.
 */
#include "water/ui/LakeDlg.h"

#include "platform/WinCodes.h"
#include "platform/ui/Controls.h"
#include "platform/ui/UiPrompts.h"
#include "track/LakeCommands.h"
#include "track/TrackPOD.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

namespace {

// Controls are looked up by these numbers instead of through members, so each must stay unique
// within the dialog.
enum : int
{
    kHeightLabel = 1666,
    kHeightEdit = 1502,
    kHeightSpin = 1503,
    kFeetLabel = 1504,
    kHoldLabel = 1505,
    kTilesLabel = 1506,
    kSeedsLabel = 1507,
    kReflective = 1508,
    kProblems = 1509,
    kMirrorNote = 1510,
};

QLabel* Label(QWidget* parent, int id, const char* text = "")
{
    auto* label = new QLabel(text, parent);
    platform::SetControlId(label, id);
    return label;
}

// Does nothing when the dialog has no label with this id.
void SetText(QWidget* dialog, int id, const std::string& text)
{
    if (auto* label = platform::Control<QLabel>(dialog, id))
        label->setText(platform::ToQString(text));
}

} // namespace

// Only builds and connects the controls. No lake is read here; that waits for OnInitDialog.
CLakeDlg::CLakeDlg(CTrackPOD& track, std::function<void()> refresh, QWidget* parent)
    : QDialog(parent), track(track), refresh(std::move(refresh))
{
    setObjectName("251");
    setWindowTitle("Lake");
    auto* edit = new QLineEdit(this);
    platform::SetControlId(edit, kHeightEdit);
    spin = new platform::UpDown(this, edit);
    platform::SetControlId(spin, kHeightSpin);
    auto* reflective = new QCheckBox("&Reflective (the game currently reflects every lake)", this);
    platform::SetControlId(reflective, kReflective);
    auto* problems = new QPlainTextEdit(this);
    platform::SetControlId(problems, kProblems);
    problems->setReadOnly(true);
    auto [ok, cancel] = platform::MakeOkCancelButtons(this);

    auto* heightRow = new QHBoxLayout;
    // The label's mnemonic takes the focus to the height box.
    QLabel* heightLabel = Label(this, kHeightLabel, "&Water height (terrain steps)");
    heightLabel->setBuddy(edit);
    heightRow->addWidget(heightLabel);
    heightRow->addWidget(edit);
    heightRow->addWidget(spin);
    heightRow->addWidget(Label(this, kFeetLabel));
    heightRow->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(heightRow);
    layout->addWidget(Label(this, kHoldLabel));
    layout->addWidget(Label(this, kTilesLabel));
    layout->addWidget(Label(this, kSeedsLabel));
    layout->addWidget(reflective);
    layout->addWidget(new QLabel("Problems", this));
    layout->addWidget(problems, 1);
    auto* note = Label(this, kMirrorNote);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto* softwareNote = new QLabel(
        "The software view does not draw lakes: they show with Use OpenGL Renderer on (Options, General).",
        this);
    softwareNote->setObjectName("softwareViewNote");
    softwareNote->setWordWrap(true);
    softwareNote->hide();
    layout->addWidget(softwareNote);
    layout->addLayout(buttons);

    platform::OnKillFocus(edit, [this] { OnKillFocusHeight(); });
    spin->SetDeltaHandler([this](int, int delta) {
        OnDeltaPos(delta);
        return false; // the fill sets the position
    });
    // The clicked signal comes from the user alone, so the setChecked in Fill does not lead back
    // into OnReflective.
    connect(reflective, &QCheckBox::clicked, this, [this] { OnReflective(); });
}

// Looked up afresh for each use, because the refresh callback runs between uses and a stored
// pointer might no longer fit. Null means the index names no lake.
LakeEntry* CLakeDlg::Lake()
{
    if (lakeIndex < 0 || lakeIndex >= track.lakes.GetCount())
        return nullptr;
    return track.lakes.GetLake(lakeIndex);
}

void CLakeDlg::OnInitDialog()
{
    // The range goes in before Fill sets the lake's height as the position.
    spin->SetRange(0, track.GetMaxLakeHeight());
    setWindowTitle(platform::ToQString("Lake " + std::to_string(lakeIndex + 1)));
    if (track.IsVersion6Track())
        SetText(this, kHeightLabel, "&Water height (ft)");
    if (auto* softwareNote = findChild<QLabel*>("softwareViewNote"))
        softwareNote->setVisible(softwareView);
    Fill(true);
}

// Copies the lake into the controls. Without withHeight the height box keeps its text, so ticking
// the reflective box does not wipe out a number still being typed.
void CLakeDlg::Fill(bool withHeight)
{
    LakeEntry* lake = Lake();
    if (!lake)
        return;
    // Set only after the early return, so it cannot stay on. While it is on, OnKillFocusHeight
    // ignores the height box.
    updating = true;
    const bool v6 = track.IsVersion6Track();
    if (withHeight) {
        // The position first: the up-down writes it into its buddy.
        spin->SetPos(lake->waterHeight);
        if (auto* edit = platform::Control<QLineEdit>(this, kHeightEdit))
            edit->setText(platform::ToQString(LakeHeightText(lake->waterHeight, v6)));
    }
    SetText(this, kFeetLabel, LakeFeetLabel(lake->waterHeight, v6));
    SetText(this, kHoldLabel, LakeHoldText(LakeHoldHeightShown(track, lakeIndex), v6));
    SetText(this, kTilesLabel, std::to_string(lake->tileCount) + " tiles of water");
    SetText(this, kSeedsLabel,
            std::to_string(lake->seedCount) + " of " + std::to_string(LakeEntry::kMaxSeeds) + " seeds");
    if (auto* box = platform::Control<QCheckBox>(this, kReflective))
        box->setChecked(lake->attributes & LakeEntry::kReflective);
    if (auto* problems = platform::Control<QPlainTextEdit>(this, kProblems))
        problems->setPlainText(platform::ToQString(LakeProblemText(*lake, track.lakes.GetShift())));
    SetText(this, kMirrorNote, LakeMirrorNote(track.lakes.CountWaterHeights(track.GetWaterLevel())));
    updating = false;
}

int32_t CLakeDlg::ReadHeight()
{
    const auto* edit = platform::Control<QLineEdit>(this, kHeightEdit);
    const std::string text = edit ? platform::FromQString(edit->text()) : std::string();
    // Reads the text by the same track version that Fill formats it with, so a height that was
    // shown reads back in the same unit.
    return ParseLakeHeight(text, track.IsVersion6Track(), track.GetMaxLakeHeight());
}

// LimitLakeHeight may store something other than the value asked for, so the box is filled again
// with what the lake now holds. Fill comes after refresh to show the lake as the callback leaves
// it.
void CLakeDlg::ApplyHeight(int32_t value)
{
    LakeEntry* lake = Lake();
    if (!lake)
        return;
    lake->waterHeight = LimitLakeHeight(track, lakeIndex, value);
    if (refresh)
        refresh();
    Fill(true);
}

void CLakeDlg::OnKillFocusHeight()
{
    // Closing the dialog can also take the focus from the box. Without the closing flag, Cancel
    // could apply the typed height after the old one was put back.
    if (updating || closing || !Lake())
        return;
    ApplyHeight(ReadHeight());
}

void CLakeDlg::OnDeltaPos(int delta)
{
    if (!Lake())
        return;
    // Steps from the text and not from the up-down's position: with 40 typed but not yet applied,
    // a step of 1 asks for 41.
    ApplyHeight(ReadHeight() + delta);
}

void CLakeDlg::OnReflective()
{
    LakeEntry* lake = Lake();
    if (!lake)
        return;
    const auto* box = platform::Control<QCheckBox>(this, kReflective);
    if (box && box->isChecked())
        lake->attributes |= LakeEntry::kReflective;
    else
        lake->attributes &= uint16_t(~LakeEntry::kReflective);
    if (refresh)
        refresh();
    Fill(false);
}

// Applies the typed height first, then closes only if the lake has no error flags; otherwise it
// beeps and stays open.
void CLakeDlg::accept()
{
    LakeEntry* lake = Lake();
    if (!lake) {
        closing = true;
        QDialog::accept();
        return;
    }
    const auto* edit = platform::Control<QLineEdit>(this, kHeightEdit);
    ApplyHeight(ReadHeight());
    // Enter in the height field confirms the height only.
    if (edit && edit->hasFocus())
        return;
    // Fetched again because ApplyHeight has run the refresh callback since the first look-up.
    lake = Lake();
    if (lake->errorFlags != 0) {
        platform::Beep(platform::MB_ICONWARNING);
        return;
    }
    // The note is for an existing lake whose height really changed, and only when falls pour from
    // it.
    if (!newLake && lake->waterHeight != saved.waterHeight) {
        const int falls = track.waterfalls.CountOnLake(lakeIndex);
        if (falls > 0 && statusText)
            statusText(std::to_string(falls) + " waterfall(s) follow this lake's new height");
    }
    closing = true;
    QDialog::accept();
}

void CLakeDlg::reject()
{
    // Set before anything is undone, so that no loss of focus can write the typed height again.
    closing = true;
    if (Lake()) {
        if (newLake) {
            // From here on the index no longer names this lake, so the controls are not filled
            // again.
            track.lakes.RemoveLake(lakeIndex);
        } else {
            LakeEntry& lake = *Lake();
            // Only the height, attributes and seeds are put back; refresh then runs on the
            // restored lake.
            lake.waterHeight = saved.waterHeight;
            lake.attributes = saved.attributes;
            lake.seedCount = saved.seedCount;
            lake.seeds = saved.seeds;
        }
        if (refresh)
            refresh();
    }
    QDialog::reject();
}
