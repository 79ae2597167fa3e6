#pragma once

// "Vegetation" (dialog 249): the track's trees and grass edited on a working
// copy: seed, corridor and margin, the mask of each layer, the colour classes
// with their model entries; re-planting and far cards. The view copies the
// track's vegetation in before and, on OK, back (view/VegetationDialog.h).

#include "platform/ui/Modal.h"
#include "vegetation/Vegetation.h"

#include <QDialog>
#include <functional>
#include <string>

class CTrackPOD;
class QListWidget;
class QTreeWidget;

class CVegetationDlg : public QDialog, public platform::DialogInit
{
public:
    enum : int
    {
        kSeed = 1456,
        kNewSeed = 1457,
        kCorridor = 1458,
        kMargin = 1459,
        kTreesRadio = 1460,
        kGrassRadio = 1461,
        kMaskLine = 1462,
        kLoad = 1463,
        kClear = 1464,
        kColours = 1465,
        kName = 1466,
        kSpacing = 1467,
        kDensity = 1468,
        kPerTile = 1469,
        kEntries = 1470,
        kAdd = 1471,
        kEdit = 1472,
        kRemove = 1473,
        kReplant = 1474,
        kClearAll = 1475,
        kStatus = 1476,
        kSpacingLabel = 1477,
        kDensityLabel = 1478,
        kPerTileLabel = 1479,
        kFarCards = 1497,
    };

    // Makes the far cards of the working vegetation's tree entries; returns
    // the number of entries given a far model and fills the report.
    using FarCardMaker =
        std::function<int(CTrackPOD& track, CVegetation& vegetation, QWidget* parent, std::string& report)>;
    // The maker the dialog calls; without one the button stays disabled.
    static void SetFarCardMaker(FarCardMaker maker);
    static const FarCardMaker& GetFarCardMaker();

    // working is the vegetation edited; it outlives the dialog.
    CVegetationDlg(CTrackPOD* track, CVegetation& working, QWidget* parent = nullptr);

    void OnInitDialog() override;
    void accept() override;

    // Handlers, reachable by tests.
    void OnNewSeed();
    void OnLayer(int layer);
    void OnLoad();
    void OnClear();
    void OnColourChanged(int row);
    void OnAdd();
    void OnEdit();
    void OnRemove();
    bool Replant(bool fromButton);
    void OnClearAll();
    void OnMakeFarCards();
    void StoreColourFields();

    bool RulesChanged() const { return rulesChanged; }
    int Layer() const { return layer; }
    int Colour() const { return colour; }

private:
    bool ApplyDialogVariables();
    bool LoadMask(const std::string& path);
    void RefreshAll();
    void FillColours();
    void FillColourFields();
    void FillEntries(int select);
    void UpdateStatus();
    void UpdateEnabling();
    void OnRulesTextChanged();
    int SelectedRow() const;
    VegetationClass* CurrentClass();

    CTrackPOD* track;
    CVegetation& working;
    QListWidget* colours = nullptr;
    QTreeWidget* entries = nullptr;
    int layer = 0;
    int colour = -1;
    bool rulesChanged = false;
    bool updating = true;
};

// Registers the dialog with the view, so Special > Vegetation is offered.
void RegisterVegetationDialog();
