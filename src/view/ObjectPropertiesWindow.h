#pragma once

// The view's side of the Object Properties window (modeless, one per view)
// and of the modal Group Properties dialog: the values the view fills in and
// reads back, and the few operations it calls. The windows themselves derive
// from these and are registered with the view by a factory.

#include "atmosphere/LightParams.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class COrmelView;
class QWidget;
class TrackObject;

// What the view and the Object Properties window share.
struct ObjectPropertiesValues
{
    COrmelView* view = nullptr;
    TrackObject* object = nullptr; // the record it edits
    bool closing = false;
    bool pendingEdits = false; // set by the window when a field changes
    int keptCode = 0;          // handed over at closing: 1 when the view closes it by itself
    int typeIndex = 0;
    int32_t checkpointNumber = 0;
    LightParams light;
    FogParams fog;
    std::array<int32_t, 2> velocities{0, 0};
    int32_t length = 0;
    int32_t width = 0;
    int32_t height = 0;
    // Half-feet with fractions; a negative value leaves that coordinate unchanged.
    float positionX = -1.0f;
    float positionY = -1.0f;
    int32_t mass = 0;
    // 2-ft steps, and the value the window was loaded with.
    float heightAboveGround = 0.0f;
    float loadedHeightAboveGround = 0.0f;
    float orientationDegrees = 0.0f;
    float pitchDegrees = 0.0f;
    float tiltDegrees = 0.0f;
    int32_t level = 0;
    std::array<int32_t, 3> cabOffset{0, 0, 0};
    std::string continuousSound;
    std::string impactSound;
    std::string continuousSoundPath; // chosen with "...", empty for none
    std::string impactSoundPath;
    int splitIndex = 0;
    int laneIndex = 0;
    bool mainRoute = false; // "Main route (AI follows this one)"
    bool mainRouteClicked = false;
    // Checkpoint context the view fills in.
    int32_t raceRulesMode = 0;
    std::vector<int32_t> otherCheckpointNumbers; // at most 800, slot order
    bool hasCopies = false;
    bool isLead = false;
};

class ObjectPropertiesWindow : public ObjectPropertiesValues
{
public:
    static constexpr std::size_t kMaxOtherCheckpoints = 800;

    virtual ~ObjectPropertiesWindow() = default;
    // Made modeless with the main frame as parent; false when it could not be made.
    virtual bool Create(QWidget* parent) = 0;
    virtual void Show() = 0;
    // Restored to its normal size and brought to the foreground.
    virtual void BringToFront() = 0;
    // Shows the object's stored values and clears the pending edits.
    virtual void LoadFromObject() = 0;
    // Reads the controls into the values; false refuses them (a Fog object with a model).
    virtual bool ApplyEdits() = 0;
    // The live position, height, angles and size, except in the focused control.
    virtual void RefreshFromObject() = 0;
    // Puts back what the window changed live and the models its cab picker named.
    virtual void RevertLiveEdits() = 0;
    // A message box with the main frame disabled meanwhile.
    virtual void ShowMessage(const std::string& text, const std::string& caption, int style) = 0;
    // Closes the system window and ends the window object's life (a Qt window
    // deletes itself once its handlers have returned); the view has let it go.
    virtual void DestroyWindow() = 0;
};

using ObjectPropertiesWindowFactory = std::function<std::unique_ptr<ObjectPropertiesWindow>()>;

// The Group Properties dialog's values: eight field texts (0 mass, 1 height
// above ground, 2 orientation, 3 pitch, 4 tilt, 5 width, 6 length, 7 height;
// empty when the objects differ) and the rest of what it shows and returns.
struct GroupPropertiesValues
{
    COrmelView* view = nullptr;
    std::vector<std::string> typeNames;
    int typeIndex = -1; // -1 when the objects differ
    int openingTypeIndex = -1;
    int level = -1; // 0..2, -1 when they differ
    int openingLevel = -1;
    std::array<std::string, 8> fields;
    std::string continuousSound; // without extension; empty when they differ
    std::string impactSound;
    std::string openingContinuousSound;
    std::string openingImpactSound;
    std::string continuousSoundPath;
    std::string impactSoundPath;
    bool sizesApply = false;
    bool moveAsOne = false;
};

class GroupPropertiesDialog : public GroupPropertiesValues
{
public:
    virtual ~GroupPropertiesDialog() = default;
    // Runs modally; true for OK. It may call COrmelView::ApplyGroupProperties for its preview.
    virtual bool RunModal(QWidget* parent) = 0;
    // The field differs from its opening text and parses whole as a number.
    virtual bool IsFieldEdited(int field) const = 0;
    // The field's number; only meaningful when it is edited.
    virtual double FieldValue(int field) const = 0;
};

using GroupPropertiesDialogFactory = std::function<std::unique_ptr<GroupPropertiesDialog>()>;
