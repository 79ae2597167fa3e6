/*
 * Carries the values for the track statistics dialog. The opener must set them before OnInitDialog
 * runs, as that is where they are copied to the controls; the number beside a member is the id of
 * its control.
 */
#pragma once

// "Track Statistics": the track's counts beside the game's limits. The
// opener fills every value; the dialog changes nothing.

#include "platform/ui/Modal.h"

#include <QDialog>
#include <string>

class CStatsDlg : public QDialog, public platform::DialogInit
{
public:
    explicit CStatsDlg(QWidget* parent);

    int courseSegments = 0;                   // 1219
    int groundBoxes = 0;                      // 1221
    int models = 0;                           // 1217
    int modelTextures = 0;                    // 1218
    int sceneryObjects = 0;                   // 1220
    // Same text as the constructor's caption, so the line reads the same when the opener leaves
    // this alone.
    std::string objectLimitText = "max 4096"; // 1671
    int textures = 0;                         // 1216
    int movingObjects = 0;                    // 1283
    int sounds = 0;                           // 1315
    int ramps = 0;                            // 1282
    int lights = 0;                           // 1337
    int fogBoxes = 0;                         // 1449
    int waterfallMists = 0;                   // 1573
    int fogSlotsInUse = 0;                    // 1574
    std::string fogTotalText = "/ 64";        // 1575

    void OnInitDialog() override;
};
