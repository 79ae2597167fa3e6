#pragma once

// "Adjust Terrain Heights" (dialog 153): raise or lower every height by an
// offset, or scale them, with a preview of the lowest and highest heights
// after the change. Classic tracks count in 2-ft steps, version-6 tracks
// with 16-bit heights in feet.

#include "platform/ui/Modal.h"

#include <QDialog>
#include <cstdint>

namespace platform {
class UpDown;
}

class CRaiseLowerDlg : public QDialog, public platform::DialogInit
{
public:
    explicit CRaiseLowerDlg(QWidget* parent = nullptr);

    int mode = 0;  // 0 raise or lower, 1 scale
    int steps = 0; // 2-ft steps, -255..255
    double factor = 1.0;
    int avoidClipping = 0;
    int moveObjects = 1;
    int moveWater = 1;
    int highest8 = 0;
    int lowest8 = 0;
    int fineHeights = 0;
    int32_t maxHeight = 65535;
    int32_t offset = 0; // 1/128 ft
    int32_t lowest16 = 0;
    int32_t highest16 = 0;

    void OnInitDialog() override;
    void accept() override;
    // Enables the mode's controls and refreshes the "After" column.
    void OnChange();

private:
    bool ready = false;
    platform::UpDown* spin = nullptr;
};
