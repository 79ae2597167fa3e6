#pragma once

// "Object Properties" (dialog 158): the modeless window that shows and edits
// one object. Position, height above ground, angles and size move the object
// live, and a cab picked with "..." is the object's at once; both are put back
// when the window closes without committing. The rest waits for Apply or OK,
// when the view copies the window's values into the object. The view owns the
// window and closes it.

#include "atmosphere/ObjectPropertiesRules.h"
#include "platform/ui/Modal.h"
#include "view/ObjectPropertiesWindow.h"

#include <QDialog>
#include <map>
#include <string>

class QKeyEvent;

namespace platform {
class UpDown;
}

class CObjectPropertiesDlg : public QDialog, public ObjectPropertiesWindow
{
public:
    CObjectPropertiesDlg();
    ~CObjectPropertiesDlg() override;

    // ObjectPropertiesWindow
    bool Create(QWidget* parent) override;
    void Show() override;
    void BringToFront() override;
    void LoadFromObject() override;
    bool ApplyEdits() override;
    void RefreshFromObject() override;
    void RevertLiveEdits() override;
    void ShowMessage(const std::string& text, const std::string& caption, int style) override;
    void DestroyWindow() override;

    // The handlers, reachable by tests.
    void OnOk();
    void OnCancel();
    void OnApply();
    void OnReset();
    void OnTypeChanged();
    void OnSplitChanged();
    void OnLight();
    void OnFog();
    void OnBrowseSound(bool continuous);
    void OnStockSound(bool continuous);
    void OnSpin(int id, int delta);
    // "..." beside the cab model: the keyframed cab, its frames and, when
    // the object has none, its base model.
    void OnPickCab();
    // A nudge key as the key filter sees it; true when it was taken.
    bool OnNudgeKey(int vk, bool shift, bool ctrl, bool alt);
    bool LiveEdited() const { return liveEdited; }
    double ModelRestHeight() const { return modelRestHeight; }

protected:
    // OK and Enter apply through the view, which closes the window when the edits are sound.
    void accept() override;
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool StillMine() const;
    // Keys the window does not use go to the main frame's shortcuts first.
    bool OfferKeyToFrame(QObject* watched, const QKeyEvent& key);
    bool FeetMode() const;
    void BuildControls();
    void RecordLayout();
    void LayOut();
    void PlaceWindow();
    // The above-ground value that rests the object's model on the ground, the
    // model being the one the object shows with the type of list index chosen.
    void ReadModelRestHeight(int chosen);
    // The list index of the type the window shows.
    int ChosenTypeIndex();
    void WriteControls();
    void ReadControls();
    // Apply's check of every typed number: the first one refused is named in a
    // message, takes the focus, and false comes back.
    bool CheckTypedValues();
    void WritePosition(int id, double halfFeet);
    void WriteAngle(int id, double degrees);
    void TypeHandler();
    void ShowModelRows();
    void RefreshCheckpointRows();
    void SendPreviews();
    void OnFieldEdited(int id);
    void LiveApply();
    void ReadLiveFields();
    // The slot of the model in the file at path, loaded when the track lacks it; -1 after a refusal.
    // A base model's failures are all told as a bad base model.
    int FindOrLoadModel(const std::string& path, bool base);
    // The cab picker's steps; OnPickCab has the Models window list what they loaded.
    void PickCabAndBase();
    // Cancel's side of the pickers: the object names its stored models again.
    void RestoreModels();
    std::string Text(int id) const;
    void SetText(int id, const std::string& text);

    // The live values, as the controls give them.
    double liveX = 0, liveZ = 0, liveAbove = 0;
    double liveAngles[3] = {0, 0, 0};
    int32_t liveSize[3] = {0, 0, 0}; // width, length, height
    double modelRestHeight = 0;
    // The object's own placement as loaded, put back as it was on Cancel.
    struct StoredPlacement
    {
        int32_t x = 0, z = 0, y = 0, heightAboveGround = 0;
        int16_t xFraction = 0, zFraction = 0, yFraction = 0;
        float psi = 0, phi = 0, theta = 0;
        int32_t width = 0, length = 0, height = 0;
    } stored;
    // The object's model names as the window loaded them (when it opened or
    // at its last Apply): the cab picker names its cab (and a base it lacked)
    // at once, and Cancel names these again. A name whose model the track held
    // then and has lost since (Cut Model) is not put back.
    struct StoredModels
    {
        std::string modelName, cabModelName;
        bool modelHeld = false, cabHeld = false;
    } storedModels;
    bool modelsPicked = false;
    std::string modelName;
    std::string cabModelName;

    bool initialised = false;
    bool loading = false;
    bool liveEdited = false;

    // Rectangles at creation, by control id, and the client size then.
    std::map<int, PropertiesRect> layoutAtCreation;
    int creationWidth = 0;
    int creationHeight = 0;
    bool layoutValid = false;
};

// Registers the window and the Group Properties dialog with the view.
void RegisterObjectPropertyWindows();
