#pragma once

// "Waterfall" (dialog 252): one waterfall's source, crest height, flow, look,
// mist, sound and texture, edited in the track's own entry while the view
// shows the result; the problems and warnings are listed after every change.
// Cancel puts the entry back as it was (a new waterfall is removed).

#include "platform/ui/Modal.h"
#include "water/WaterfallList.h"

#include <QDialog>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>

class CTrackPOD;
class CWaterfallSolutionCache;
class TexturesWindow;
class QLineEdit;

namespace platform {
class UpDown;
}

// What the dialog asks of the view that runs it.
struct WaterfallDialogHooks
{
    // Redraws; with invalidate, the water is solved again first.
    std::function<void(bool invalidate)> refresh;
    // Orients the crest and snaps it onto its lake's lip; the points moved.
    std::function<int(int index)> snapToLip;
    // The view's solution cache, brought up to date with the track.
    std::function<const CWaterfallSolutionCache*()> solutions;
    // The track's objects with a looping sound.
    std::function<int()> loopingObjectSounds;
    // Loads a WAV as a continuous sound: 1 loaded, 0 unreadable, negative refused (already told).
    std::function<int(const std::string& name, const std::string& path)> addSound;
    // The sound picker: true with the file's path and its upper-case name.
    std::function<bool(QWidget* owner, std::string& path, std::string& name)> browseSound;
    // The texture file picker: the chosen path, none when cancelled.
    std::function<std::optional<std::string>(QWidget* owner)> browseTexture;
    // The Textures window, or null.
    std::function<TexturesWindow*()> textures;
};

class CWaterfallDlg : public QDialog, public platform::DialogInit
{
public:
    enum : int
    {
        kSource = 1512,
        kCrestHeight = 1513,
        kCrestSpin = 1514,
        kHeightText = 1515,
        kFlowSpeed = 1516,
        kOpacity = 1517,
        kFreeze = 1518,
        kMist = 1519,
        kSplash = 1520,
        kSound = 1521,
        kSoundVolume = 1522,
        kSoundFile = 1523,
        kTexture = 1524,
        kCrestText = 1525,
        kVertices = 1526,
        kLooping = 1527,
        kProblems = 1528,
        kSoundNote = 1529,
        kTextureNote = 1530,
        kSoundBrowse = 1531,
        kSoundClear = 1532,
        kTextureBrowse = 1533,
        kTextureFromWindow = 1534,
        kTextureClear = 1535,
        kFlip = 1536,
        kSnap = 1537,
        kMistDepth = 1538,
        kMistHeight = 1539,
        kFlowSpin = 1540,
        kMistDepthSpin = 1541,
        kMistHeightSpin = 1542,
        kRough = 1564,
        kRoughFrom = 1565,
        kRoughSpin = 1566,
        kRoughNote = 1567,
    };

    CWaterfallDlg(CTrackPOD& track, WaterfallDialogHooks hooks, QWidget* parent = nullptr);

    // Set by the opener before the dialog runs.
    int index = -1;
    bool isNew = false;
    WaterfallEntry saved{};

    void OnInitDialog() override;
    void accept() override;
    void reject() override;

    // The control handlers, reachable by tests.
    void OnEdited(int id);    // live typing
    void OnCommitted(int id); // leaving the field
    void OnSpin(int id, int delta);
    void OnCheck(int id);
    void OnSource();
    void OnSnap();
    void OnFlip();
    void OnBrowseSound();
    void OnClearSound();
    void OnBrowseTexture();
    void OnTextureFromWindow();
    void OnClearTexture();
    // Rebuilds the status lines and the list of problems and warnings.
    void UpdateStatus();

private:
    WaterfallEntry* Entry();
    void FillControls(bool values);
    std::string FieldText(int id) const;
    void SetField(int id, const std::string& text);
    void Apply(int id, bool commit);
    void Changed(bool shapesWater);
    void CommitNames();
    // False, after the refusal, when an enabled field holds text that is no number.
    bool TypedNumbersRead(std::initializer_list<int> ids);
    void TakeTexture(int textureIndex);
    void Tell(const std::string& text);

    CTrackPOD& track;
    WaterfallDialogHooks hooks;
    platform::UpDown* crestSpin = nullptr;
    bool updating = false;
    bool closing = false;
    bool committingAll = false;
    uint8_t rememberedRough = 0;
};
