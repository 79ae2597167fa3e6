#pragma once

// The view's side of the modal Vegetation dialog: the dialog edits its own
// working vegetation, made from the track's, and may load models into the
// track's model table. The dialog registers itself with the view by a factory;
// without one, the Vegetation command is not offered.

#include <functional>
#include <memory>

class CTrackPOD;
class CVegetation;
class QWidget;

class VegetationDialog
{
public:
    virtual ~VegetationDialog() = default;
    // The vegetation the dialog edits; the view copies the track's in and, on OK, back.
    virtual CVegetation& WorkingVegetation() = 0;
    // Runs modally; true for OK.
    virtual bool RunModal(QWidget* parent) = 0;
};

// Makes the dialog for a track; null when it cannot be made.
using VegetationDialogFactory = std::function<std::unique_ptr<VegetationDialog>(CTrackPOD& track)>;
