#pragma once

// "Light Properties" (dialog 244): one light block, previewed live in the view
// while it is edited, with the light-pool guide's status line. Cancel leaves
// the block as it was.

#include "atmosphere/LightParams.h"
#include "platform/ui/Modal.h"

#include <QDialog>
#include <cstdint>
#include <string>

class COrmelView;
class QLabel;
class TrackObject;

class CLightPropertiesDlg : public QDialog, public platform::DialogInit
{
public:
    explicit CLightPropertiesDlg(QWidget* parent = nullptr);

    // Set by the opener; the block comes back after OK.
    LightParams light;
    COrmelView* view = nullptr;    // for the preview and the guide, or none
    TrackObject* object = nullptr; // the object previewed

    void OnInitDialog() override;
    void accept() override;

    // The control handlers, reachable by tests.
    void OnEdited();
    void OnVisibleSource();
    void OnChooseColour();
    void OnDefaults();
    std::string StatusText() const;
    uint32_t Colour() const { return colour; }

private:
    void WriteControls();
    void ReadBack();
    void ApplyEnableRule();
    void PaintSwatch();
    void RefreshStatus();
    int SelectedSource() const;
    LightParams CurrentBlock() const;

    LightParams values; // the edit values
    uint32_t colour = 0xFFFFFF;
    bool initialising = true;
    bool radiusRaised = false;
};
