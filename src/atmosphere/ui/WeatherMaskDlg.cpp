/*
 * Shows a weather mask as check boxes and keeps the two in step. The mask member is the master
 * value: the buttons set it and then redraw the checks, while a click on a check packs the boxes
 * back into it. OnInitDialog has to run after the opener has set the mask, because the constructor
 * ticks every box whatever the mask holds.
 */
#include "atmosphere/ui/WeatherMaskDlg.h"

#include "platform/WinCodes.h"
#include "platform/ui/Controls.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

CWeatherMaskDlg::CWeatherMaskDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("205");
    setWindowTitle("Weather Mask");
    auto* group = new QGroupBox("Allowed Options", this);
    auto* grid = new QGridLayout(group);
    for (int n = 0; n < kWeatherCount; ++n) {
        auto* check = new QCheckBox(WeatherCheckName(n), group);
        platform::SetControlId(check, kCheckIds[std::size_t(n)]);
        check->setChecked(true);
        // Qt emits clicked for user clicks but not for setChecked, so WriteChecks can change the
        // boxes without coming back into OnCheckClicked.
        connect(check, &QCheckBox::clicked, this, [this] { OnCheckClicked(); });
        // Fills columns of five from the top: n = 6 lands in row 1, column 1.
        grid->addWidget(check, n % 5, n / 5);
        checks[std::size_t(n)] = check;
    }
    auto* allowAll = new QPushButton("Allow All", this);
    platform::SetControlId(allowAll, kAllowAllButton);
    connect(allowAll, &QPushButton::clicked, this, [this] { OnAllowAll(); });
    auto* onlyClear = new QPushButton("Only Clear", this);
    platform::SetControlId(onlyClear, kOnlyClearButton);
    connect(onlyClear, &QPushButton::clicked, this, [this] { OnOnlyClear(); });
    auto [ok, cancel] = platform::MakeOkCancelButtons(this);

    auto* side = new QVBoxLayout;
    side->addWidget(ok);
    side->addWidget(cancel);
    side->addSpacing(12);
    side->addWidget(allowAll);
    side->addWidget(onlyClear);
    side->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(group, 1);
    layout->addLayout(side);
}

void CWeatherMaskDlg::OnInitDialog()
{
    Unpack();
}

void CWeatherMaskDlg::Unpack()
{
    WriteChecks(UnpackWeatherChecks(mask));
}

WeatherChecks CWeatherMaskDlg::ReadChecks() const
{
    WeatherChecks values{};
    for (std::size_t n = 0; n < values.size(); ++n)
        values[n] = checks[n]->isChecked();
    return values;
}

void CWeatherMaskDlg::WriteChecks(const WeatherChecks& values)
{
    for (std::size_t n = 0; n < values.size(); ++n)
        checks[n]->setChecked(values[n]);
}

void CWeatherMaskDlg::OnAllowAll()
{
    mask = kAllowAllWeathers;
    Unpack();
}

void CWeatherMaskDlg::OnOnlyClear()
{
    mask = 1;
    Unpack();
}

void CWeatherMaskDlg::OnCheckClicked()
{
    const WeatherChecks ticked = ReadChecks();
    // The new mask is built from the boxes alone, so bits of the old mask that no box shows are
    // not carried over.
    mask = PackWeatherChecks(ticked);
    // Nothing ticked: Clear comes back at once.
    const WeatherChecks shown = UnpackWeatherChecks(mask);
    if (shown != ticked)
        WriteChecks(shown);
}

void CWeatherMaskDlg::accept()
{
    // The mask is the one the last button or click set, so that a track
    // allowing every weather (0xFFFF) keeps its value when nothing changed.
    QDialog::accept();
}
