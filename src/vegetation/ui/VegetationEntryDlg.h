#pragma once

// "Vegetation Model" (dialog 250): one model entry of a vegetation colour,
// opened by the Vegetation dialog's Add and Edit buttons. The opener sets the
// track, the layer and the entry; after OK it takes the edited entry.

#include "platform/ui/Modal.h"
#include "vegetation/Vegetation.h"
#include "vegetation/VegetationEntryForm.h"

#include <QDialog>

class CTrackPOD;

class CVegetationEntryDlg : public QDialog, public platform::DialogInit
{
public:
    enum : int
    {
        kModel = 1480,
        kFarModel = 1481,
        kWeight = 1482,
        kScaleMin = 1483,
        kScaleMax = 1484,
        kRandomRotation = 1485,
        kCollide = 1486,
        kTrunkDiameter = 1487,
        kTrunkHeight = 1488,
        kSink = 1489,
        kDetail = 1490,
        kCastShadow = 1491,
        kMaxSlope = 1492,
        kTrunkDiameterLabel = 1493,
        kTrunkHeightLabel = 1494,
        kMaxSlopeLabel = 1495,
        kFacing = 1498,
        kCrossFade = 1511,
    };

    explicit CVegetationEntryDlg(QWidget* parent = nullptr);

    // Set by the opener; entry is written on OK.
    const CTrackPOD* track = nullptr;
    int layer = kTreeLayer;
    VegetationEntry entry;

    void OnInitDialog() override;
    void accept() override;
    // Collide list or Facing box changed.
    void UpdateEnabling();

private:
    VegetationEntryForm form;
    QWidget* detailLabel = nullptr;
};
