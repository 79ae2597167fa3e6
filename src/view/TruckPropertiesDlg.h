#pragma once

// "Truck Properties" (dialog 159): a truck start's position, height above
// ground, angle and course. The truck file name is shown, not edited.

#include "platform/ui/Modal.h"
#include "track/TruckEntry.h"

#include <QDialog>
#include <cstdint>
#include <string>

class QLineEdit;

namespace platform {
class UpDown;
}

class CTruckPropertiesDlg : public QDialog, public platform::DialogInit
{
public:
    enum : int
    {
        kName = 1072,
        kX = 1057,
        kY = 1058,
        kHeight = 1059,
        kSpin = 1070,
        kAngle = 1061,
        kCourseFirst = 1081, // .. 1085
    };

    // worldCells: the track's world side in cells; X and Y are kept within it.
    CTruckPropertiesDlg(const TruckEntry& truck, bool version6, int32_t highest, int worldCells,
                        QWidget* parent = nullptr);

    // Read back after OK.
    int32_t x = 0;
    int32_t y = 0;
    int32_t height = 0; // 2-ft steps
    int angle = 0;      // whole degrees
    int course = 0;     // 0..4

    void OnInitDialog() override;
    void accept() override;
    // The spin on a version-6 track; false cancels the spin's own change.
    bool OnDeltaPos(int delta);

private:
    TruckEntry truck;
    bool version6 = false;
    int32_t highest = 0;     // 1/128 ft
    int32_t worldExtent = 0; // half-feet
    int32_t current = 0; // the height in 1/128 ft while the spin steps it
    QLineEdit* nameEdit = nullptr;
    QLineEdit* xEdit = nullptr;
    QLineEdit* yEdit = nullptr;
    QLineEdit* heightEdit = nullptr;
    QLineEdit* angleEdit = nullptr;
    platform::UpDown* spin = nullptr;
};
