/*
 * Builds a dialog of three radio buttons and a note, and translates between the checked button and
 * the track type value. The controls are found again by their ids, not through stored pointers.
 * The caller sets worldCells and trackType before OnInitDialog runs; accept writes the choice
 * back, so a cancelled dialog leaves trackType as it was.
 */
#include "app/TrackTypeDlg.h"

#include "platform/WinCodes.h"
#include "platform/ui/Controls.h"
#include "track/TrackTypeChange.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

enum : int
{
    kClassic = 1657,
    kTall = 1658,
    kStandard = 1659,
    kNote = 1660,
};

} // namespace

CTrackTypeDlg::CTrackTypeDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("254");
    setWindowTitle("Track Type");
    auto* layout = new QVBoxLayout(this);
    // The table's order is the order on screen, which differs from the order of the ids.
    const std::pair<int, const char*> radios[] = {
        {kClassic, "Classic (retail, CP3 and CP4)"},
        {kStandard, "Standard V6: precise ground boxes (CP4)"},
        {kTall, "Tall Heights V6: up to 8,192 ft, precise ground boxes (CP4)"},
    };
    for (const auto& [id, text] : radios) {
        auto* radio = new QRadioButton(text, this);
        platform::SetControlId(radio, id);
        connect(radio, &QRadioButton::clicked, this, [this] { UpdateNote(); });
        layout->addWidget(radio);
    }
    auto* note = new QLabel(this);
    platform::SetControlId(note, kNote);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto [ok, cancel] = platform::MakeOkCancelButtons(this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

int CTrackTypeDlg::ChosenType() const
{
    if (auto* radio = platform::Control<QRadioButton>(this, kStandard); radio && radio->isChecked())
        return kTrackStandardV6;
    if (auto* radio = platform::Control<QRadioButton>(this, kTall); radio && radio->isChecked())
        return kTrackTallV6;
    // Also the answer when no button is checked or found.
    return kTrackClassic;
}

void CTrackTypeDlg::OnInitDialog()
{
    const int id = trackType == kTrackTallV6 ? kTall : (trackType == kTrackStandardV6 ? kStandard : kClassic);
    if (auto* radio = platform::Control<QRadioButton>(this, id))
        radio->setChecked(true);
    // Checking a button from code does not emit clicked, so the first note has to be asked for
    // here.
    UpdateNote();
}

void CTrackTypeDlg::UpdateNote()
{
    if (auto* classic = platform::Control<QRadioButton>(this, kClassic))
        classic->setEnabled(worldCells <= 256);
    if (auto* note = platform::Control<QLabel>(this, kNote))
        note->setText(platform::ToQString(TrackTypeNote(worldCells, ChosenType())));
}

void CTrackTypeDlg::accept()
{
    // Must come before the base call, which closes the dialog.
    trackType = ChosenType();
    QDialog::accept();
}
