#pragma once

// "Fog Properties" (dialog 248): one fog block. The floor offset, opacity cap,
// roundness, wisps, drift and colour preview live in the view; the other
// values show after OK. The volume's size is the object's own.

#include "atmosphere/LightFogDialogRules.h"
#include "atmosphere/LightParams.h"
#include "platform/ui/Modal.h"

#include <QDialog>
#include <cstdint>
#include <string>

class COrmelView;
class TrackObject;

namespace platform {
class Trackbar;
}

class CFogPropertiesDlg : public QDialog, public platform::DialogInit
{
public:
    explicit CFogPropertiesDlg(QWidget* parent = nullptr);

    // Set by the opener; the block comes back after OK.
    FogParams fog;
    COrmelView* view = nullptr;
    TrackObject* object = nullptr;

    void OnInitDialog() override;
    void accept() override;

    // The control handlers, reachable by tests.
    void OnPreviewEdit();
    void OnRoundness(int position);
    void OnChooseColour();
    void OnDefaults();
    std::string ReadoutText() const;
    uint32_t Colour() const { return colour; }

private:
    void WriteControls();
    void PaintSwatch();
    void RefreshReadout();
    void Preview();

    FogParams opened;
    FogDialogValues values;
    uint32_t colour = 0;
    int sizes[3] = {0, 0, 0};
    platform::Trackbar* roundness = nullptr;
    bool initialising = true;
};
