#pragma once

// "Weather Mask" (dialog 205): the weathers the game may race the track
// under. The opener sets the mask, runs the dialog and on OK reads it back.

#include "atmosphere/WeatherMask.h"
#include "platform/ui/Modal.h"

#include <QDialog>
#include <array>

class QCheckBox;

class CWeatherMaskDlg : public QDialog, public platform::DialogInit
{
public:
    static constexpr std::array<int, kWeatherCount> kCheckIds{1233, 1237, 1238, 1239, 1240,
                                                              1241, 1242, 1243, 1244};
    static constexpr int kAllowAllButton = 1091;
    static constexpr int kOnlyClearButton = 1092;

    explicit CWeatherMaskDlg(QWidget* parent = nullptr);

    WeatherMask mask = kAllowAllWeathers;

    void OnInitDialog() override;
    void accept() override;

    void OnAllowAll();
    void OnOnlyClear();
    // A click on one of the nine checks.
    void OnCheckClicked();

private:
    void Unpack();
    WeatherChecks ReadChecks() const;
    void WriteChecks(const WeatherChecks& checks);

    std::array<QCheckBox*, kWeatherCount> checks{};
};
