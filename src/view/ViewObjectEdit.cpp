// Object nudges from the tool bars and keys, and the view's side of the
// Object Properties window and the Group Properties dialog.

#include "app/OrmelDoc.h"
#include "app/ProgramSettings.h"
#include "app/StockTables.h"
#include "platform/WinCodes.h"
#include "platform/ui/UiPrompts.h"
#include "track/ObjectEdit.h"
#include "track/ObjectGroupEdit.h"
#include "track/ObjectNudges.h"
#include "track/TrackObject.h"
#include "track/Units.h"
#include "view/ObjectPropertiesWindow.h"
#include "view/OrmelView.h"

#include <QCursor>
#include <algorithm>
#include <cmath>

namespace {

ObjectPropertiesWindowFactory& PropertiesFactory()
{
    static ObjectPropertiesWindowFactory factory;
    return factory;
}

GroupPropertiesDialogFactory& GroupFactory()
{
    static GroupPropertiesDialogFactory factory;
    return factory;
}

// The text before the last "." of a sound name.
std::string WithoutExtension(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

} // namespace

void COrmelView::SetObjectPropertiesWindowFactory(ObjectPropertiesWindowFactory factory)
{
    PropertiesFactory() = std::move(factory);
}

bool COrmelView::HasObjectPropertiesWindowFactory()
{
    return static_cast<bool>(PropertiesFactory());
}

void COrmelView::SetGroupPropertiesDialogFactory(GroupPropertiesDialogFactory factory)
{
    GroupFactory() = std::move(factory);
}

bool COrmelView::HasGroupPropertiesDialogFactory()
{
    return static_cast<bool>(GroupFactory());
}

// ---------------------------------------------------------------------------
// Nudges

bool COrmelView::BeginNudge(std::vector<int>& slots) const
{
    if (ViewOnlyMode())
        return false;
    slots = GetSelectedObjects();
    return !slots.empty();
}

void COrmelView::EndNudge()
{
    document.SetModifiedFlag();
    Redraw();
    RefreshObjectPropertiesWindow();
}

void COrmelView::MoveSelectedObjects(int dx, int dz)
{
    std::vector<int> slots;
    if (!BeginNudge(slots))
        return;
    MoveObjects(document.track, slots, dx, dz);
    EndNudge();
}

void COrmelView::RaiseSelectedObjects(int amount)
{
    std::vector<int> slots;
    if (!BeginNudge(slots))
        return;
    RaiseObjects(document.track, slots, amount, GetObjectHeightLimit());
    EndNudge();
}

void COrmelView::TurnSelectedObjects(int amount)
{
    std::vector<int> slots;
    if (!BeginNudge(slots))
        return;
    TurnObjects(document.track, slots, amount);
    EndNudge();
}

void COrmelView::TiltSelectedObjects(int pitchAmount, int tiltAmount)
{
    std::vector<int> slots;
    if (!BeginNudge(slots))
        return;
    TiltObjects(document.track, slots, pitchAmount, tiltAmount);
    EndNudge();
}

void COrmelView::ResizeSelectedObjects(int width, int length, int height)
{
    std::vector<int> slots;
    if (!BeginNudge(slots))
        return;
    ResizeObjects(document.track, slots, width, length, height);
    EndNudge();
}

// ---------------------------------------------------------------------------
// Object Properties window

void COrmelView::ResetWindowDrag()
{
    objectDragAllowed = false;
}

int COrmelView::SlotOfRecord(const TrackObject* object) const
{
    if (!object)
        return -1;
    const CTrackPOD& track = document.track;
    for (int slot = 0; slot < int(track.objects.Capacity()); ++slot)
        if (track.objects.Get(slot) == object)
            return slot;
    return -1;
}

int COrmelView::GetObjectPropertiesIndex() const
{
    return propertiesWindow ? SlotOfRecord(propertiesWindow->object) : -1;
}

void COrmelView::OnObjectProperties()
{
    if (propertiesWindow) {
        propertiesWindow->BringToFront();
        return;
    }
    if (currentObject < 0 || currentObject >= CTrackPOD::kObjectSlots)
        return;
    TrackObject* object = document.track.objects.Get(currentObject);
    if (!object || !PropertiesFactory())
        return;
    ClearObjectSelection();
    ResetWindowDrag();
    std::unique_ptr<ObjectPropertiesWindow> made = PropertiesFactory()();
    if (!made)
        return;
    made->view = this;
    made->object = object;
    FillCheckpointContext(*made);
    if (!made->Create(window()))
        return;
    propertiesWindow = std::move(made);
    propertiesWindow->Show();
    if (rect().contains(mapFromGlobal(QCursor::pos())))
        TakeFocus();
}

void COrmelView::FillCheckpointContext(ObjectPropertiesWindow& window)
{
    const CTrackPOD& track = document.track;
    window.raceRulesMode = track.raceRulesMode;
    window.otherCheckpointNumbers.clear();
    int first = -1;
    int copies = 0;
    const TrackObject* self = window.object;
    for (int slot = 0; slot < int(track.objects.Capacity()); ++slot) {
        const TrackObject* object = track.objects.Get(slot);
        if (!object || object->type != kObjectCheckpoint)
            continue;
        if (object != self &&
            window.otherCheckpointNumbers.size() < ObjectPropertiesWindow::kMaxOtherCheckpoints)
            window.otherCheckpointNumbers.push_back(object->checkpointNumber);
        if (self && object->checkpointNumber == self->checkpointNumber) {
            if (first < 0)
                first = slot;
            ++copies;
        }
    }
    window.hasCopies = false;
    window.isLead = false;
    if (self && self->type == kObjectCheckpoint && self->checkpointSplit == 1 &&
        track.raceRulesMode != kRaceRulesNone) {
        window.hasCopies = copies > 1;
        window.isLead = copies > 1 && track.objects.Get(first) == self;
    }
}

bool COrmelView::ApplyObjectPropertiesWindow()
{
    ObjectPropertiesWindow* window = propertiesWindow.get();
    if (!window || window->closing)
        return true;
    if (GetObjectPropertiesIndex() < 0) {
        DestroyObjectPropertiesWindow();
        return true;
    }
    if (!window->pendingEdits)
        return true;
    if (!window->ApplyEdits())
        return false;
    if (ViewOnlyMode()) {
        window->pendingEdits = false;
        return true;
    }
    ApplyObjectEdits(*window);
    const int slot = GetObjectPropertiesIndex();
    if (slot < 0) {
        DestroyObjectPropertiesWindow();
        return true;
    }
    currentObject = slot;
    FillCheckpointContext(*window);
    window->LoadFromObject();
    window->continuousSoundPath.clear();
    window->impactSoundPath.clear();
    return true;
}

bool COrmelView::CloseObjectPropertiesWindow(bool apply, bool byView)
{
    // The window learns that the view closes it by itself, so that a refusal
    // can say the edit is being cancelled.
    return ClosePropertiesWindow(apply, byView ? 1 : 0);
}

bool COrmelView::ClosePropertiesWindow(bool apply, int code)
{
    ObjectPropertiesWindow* window = propertiesWindow.get();
    if (!window || window->closing)
        return true;
    window->keptCode = code;
    if (apply) {
        if (!ApplyObjectPropertiesWindow())
            return false;
        if (!propertiesWindow)
            return true;
    } else if (GetObjectPropertiesIndex() >= 0) {
        window->RevertLiveEdits();
    }
    std::unique_ptr<ObjectPropertiesWindow> closing = std::move(propertiesWindow);
    closing->closing = true;
    ResetWindowDrag();
    releaseMouse();
    // The window ends its own life: a Qt window may be inside one of its own handlers.
    closing.release()->DestroyWindow();
    Redraw();
    return true;
}

void COrmelView::DestroyObjectPropertiesWindow()
{
    if (!propertiesWindow)
        return;
    std::unique_ptr<ObjectPropertiesWindow> closing = std::move(propertiesWindow);
    ResetWindowDrag();
    closing->closing = true;
    closing.release()->DestroyWindow();
}

void COrmelView::CloseStaleObjectWindow()
{
    if (propertiesWindow && GetObjectPropertiesIndex() < 0)
        DestroyObjectPropertiesWindow();
}

void COrmelView::RefreshObjectPropertiesWindow()
{
    if (!propertiesWindow)
        return;
    if (GetObjectPropertiesIndex() < 0) {
        DestroyObjectPropertiesWindow();
        return;
    }
    propertiesWindow->RefreshFromObject();
}

bool COrmelView::ApplyObjectEdits(ObjectPropertiesWindow& window)
{
    currentObject = GetObjectPropertiesIndex();
    CTrackPOD& track = document.track;
    TrackObject* object = track.objects.Get(currentObject);
    if (!object)
        return false;
    auto tell = [&](const std::string& text) {
        if (!text.empty())
            window.ShowMessage(text, "", platform::MB_OK | platform::MB_ICONEXCLAMATION);
    };
    const int oldType = object->type;
    const int32_t oldNumber = object->checkpointNumber;

    SetObjectTypeFromIndex(track, *object, window.typeIndex);
    object->light = window.light;
    object->fog = window.fog;
    object->bvel[0] = float(window.velocities[0]);
    object->bvel[1] = float(window.velocities[1]);
    object->length = window.length;
    object->width = window.width;
    object->height = window.height;
    if (window.positionX >= 0.0f)
        SplitFixed8Clamped(window.positionX, &object->x, &object->xFraction);
    if (window.positionY >= 0.0f)
        SplitFixed8Clamped(window.positionY, &object->z, &object->zFraction);
    object->mass = float(window.mass);
    SplitFixed8(window.heightAboveGround, &object->heightAboveGround, &object->yFraction);
    const int32_t limit = GetObjectHeightLimit();
    if (object->heightAboveGround >= limit) {
        object->heightAboveGround = limit;
        object->yFraction = 0;
    }
    if (track.terrain.GetMode() != kTerrainTraditional8)
        track.PlaceObjectOnGround(*object);
    else if (window.heightAboveGround != window.loadedHeightAboveGround)
        object->y = track.terrain.GetHeight8At(object->x, object->z) + object->heightAboveGround;
    object->psi = float(window.orientationDegrees * kObjectAnglePi / 180.0);
    object->phi = float(window.pitchDegrees * kObjectAnglePi / 180.0);
    object->theta = float(window.tiltDegrees * kObjectAnglePi / 180.0);
    object->priority = window.level;
    std::copy(window.cabOffset.begin(), window.cabOffset.end(), std::begin(object->cabOffset));
    const auto isStock = [](std::string_view name) { return IsStockSoundName(name); };
    tell(::SetObjectSound(track, *object, kContinuousSound, window.continuousSound,
                          window.continuousSoundPath, false, isStock)
             .message);
    tell(::SetObjectSound(track, *object, kImpactSound, window.impactSound, window.impactSoundPath, false,
                          isStock)
             .message);

    ObjectSelectionRef selection{currentObject, objectSelected, selectedCount};
    const bool checkpoint = object->type == kObjectCheckpoint;
    if (checkpoint) {
        const int mode = track.raceRulesMode;
        const int32_t number = window.checkpointNumber;
        // Every other checkpoint from the new number on moves up one place.
        auto makeRoom = [&] {
            for (long i = 0; i < long(track.objects.Capacity()); ++i) {
                TrackObject* other = track.objects.Get(i);
                if (other && other != object && other->type == kObjectCheckpoint &&
                    other->checkpointNumber >= number)
                    ++other->checkpointNumber;
            }
        };
        if (mode == kRaceRulesNone) {
            object->checkpointSplit = 0;
            object->lane = 0;
            makeRoom();
            object->checkpointNumber = number;
            if (track.CountCheckpoints() > kMaxTrackCheckpoints) {
                object->type = kObjectDefault;
                tell(FormatMaxCheckpoints());
            }
            ::RenumberCheckpoints(track, &selection, true);
        } else {
            int split = window.splitIndex >= 0 && window.splitIndex <= 2 ? window.splitIndex : 0;
            int lane = 0;
            if (mode == kRaceRulesRace && split == 2)
                split = 1;
            else if (split == 2)
                lane = window.laneIndex + 1;
            int copies = 0;
            std::vector<int32_t> numbers;
            const TrackObject* lead = nullptr;
            for (long i = 0; i < long(track.objects.Capacity()); ++i) {
                const TrackObject* other = track.objects.Get(i);
                if (!other || other->type != kObjectCheckpoint)
                    continue;
                if (other == object) {
                    if (!lead && oldType == kObjectCheckpoint && oldNumber == number)
                        lead = object;
                    continue;
                }
                if (other->checkpointNumber == number) {
                    ++copies;
                    if (!lead)
                        lead = other;
                }
                if (std::find(numbers.begin(), numbers.end(), other->checkpointNumber) == numbers.end())
                    numbers.push_back(other->checkpointNumber);
            }
            if (split == 0 || copies == 0) {
                lead = nullptr;
                if (int(numbers.size()) + 1 > kMaxTrackCheckpoints) {
                    object->type = kObjectDefault;
                    tell(FormatMaxCheckpoints());
                } else {
                    object->checkpointSplit = split;
                    object->lane = lane;
                    makeRoom();
                    object->checkpointNumber = number;
                }
            } else if (copies + 1 > kMaxCopiesOfCheckpoint) {
                lead = nullptr;
                object->type = kObjectDefault;
                tell("Max. 8 copies of one checkpoint!");
            } else {
                object->checkpointSplit = split;
                object->lane = lane;
                object->checkpointNumber = number;
                SpreadCheckpointSplit(track, *object, copies);
            }
            if (object->type != kObjectCheckpoint) {
                object->checkpointSplit = 0;
                object->lane = 0;
            }
            ::RenumberCheckpoints(track, &selection, false);
            const bool leadSplit = object->type == kObjectCheckpoint && object->checkpointSplit == 1;
            int moved = -1;
            if (window.mainRouteClicked && window.mainRoute && leadSplit)
                moved = MakeLeadCheckpointCopy(track, object);
            else if (lead && lead != object && leadSplit && MakeLeadCheckpointCopy(track, lead) >= 0)
                moved = GetObjectPropertiesIndex();
            if (moved >= 0)
                currentObject = moved;
        }
    } else {
        object->checkpointSplit = 0;
        object->lane = 0;
    }
    if (const auto message = CheckTypeLimit(track, *object))
        tell(*message);
    if (checkpoint)
        ClearObjectSelection();
    document.SetModifiedFlag();
    Redraw();
    return true;
}

// ---------------------------------------------------------------------------
// Group Properties

GroupFieldEdits COrmelView::ReadGroupEdits(const GroupPropertiesDialog& dialog)
{
    GroupFieldEdits edits;
    for (int i = 0; i < kGroupFieldCount; ++i) {
        edits.edited[std::size_t(i)] = dialog.IsFieldEdited(i);
        if (edits.edited[std::size_t(i)])
            edits.value[std::size_t(i)] = dialog.FieldValue(i);
    }
    edits.moveAsOne = dialog.moveAsOne;
    return edits;
}

void COrmelView::ApplyGroupProperties(GroupPropertiesDialog& dialog)
{
    CTrackPOD& track = document.track;
    RestoreGroupSnapshot(track, groupSnapshot);
    const GroupFieldEdits edits = ReadGroupEdits(dialog);
    const int32_t limit = GetObjectHeightLimit();
    std::vector<int> slots;
    for (const GroupSnapshotEntry& e : groupSnapshot) {
        slots.push_back(e.slot);
        if (TrackObject* object = track.objects.Get(e.slot))
            ApplyGroupFields(track, edits, *object, limit);
    }
    if (edits.moveAsOne)
        RotateGroup(track, edits, slots, limit);
    Redraw();
}

void COrmelView::OnGroupProperties()
{
    if (ViewOnlyMode() || ObjectPropertiesOpen() || !GroupFactory())
        return;
    const std::vector<int> slots = GetSelectedObjects();
    if (slots.empty())
        return;
    std::unique_ptr<GroupPropertiesDialog> dialog = GroupFactory()();
    if (!dialog)
        return;
    CTrackPOD& track = document.track;
    dialog->view = this;
    dialog->typeNames = LoadObjectTypeNames();

    bool first = true;
    bool anySize = false;
    for (int slot : slots) {
        const TrackObject& object = *track.objects.Get(slot);
        const auto texts = FormatGroupFields(track, object);
        const std::string continuous = WithoutExtension(object.GetContinuousSound());
        const std::string impact = WithoutExtension(object.GetImpactSound());
        const int typeIndex = ObjectTypeToIndex(object.type);
        if (first) {
            dialog->typeIndex = typeIndex;
            dialog->level = object.priority;
            dialog->continuousSound = continuous;
            dialog->impactSound = impact;
            for (std::size_t f = 0; f < 5; ++f)
                dialog->fields[f] = texts[f];
        } else {
            for (std::size_t f = 0; f < 5; ++f)
                if (dialog->fields[f] != texts[f])
                    dialog->fields[f].clear();
            if (dialog->typeIndex != typeIndex)
                dialog->typeIndex = -1;
            if (dialog->level != object.priority)
                dialog->level = -1;
            if (dialog->continuousSound != continuous)
                dialog->continuousSound.clear();
            if (dialog->impactSound != impact)
                dialog->impactSound.clear();
        }
        if (object.GetModelName().empty()) {
            for (std::size_t f = 5; f < 8; ++f) {
                if (!anySize)
                    dialog->fields[f] = texts[f];
                else if (dialog->fields[f] != texts[f])
                    dialog->fields[f].clear();
            }
            anySize = true;
        }
        first = false;
    }
    dialog->sizesApply = anySize;
    if (dialog->level < 0 || dialog->level > 2)
        dialog->level = -1;
    dialog->openingTypeIndex = dialog->typeIndex;
    dialog->openingLevel = dialog->level;
    dialog->openingContinuousSound = dialog->continuousSound;
    dialog->openingImpactSound = dialog->impactSound;

    groupSnapshot = TakeGroupSnapshot(track, slots);
    const bool ok = dialog->RunModal(window());
    RestoreGroupSnapshot(track, groupSnapshot);
    groupSnapshot.clear();

    if (ok && !ViewOnlyMode()) {
        const GroupFieldEdits edits = ReadGroupEdits(*dialog);
        const int32_t limit = GetObjectHeightLimit();
        // A type change may move checkpoints to other slots: the objects are
        // followed by their records.
        std::vector<TrackObject*> records;
        for (int slot : slots)
            records.push_back(track.objects.Get(slot));
        std::string message;
        if (dialog->typeIndex >= 0 && dialog->typeIndex != dialog->openingTypeIndex)
            SetTypeOfObjects(dialog->typeIndex, slots, message);
        // The refusal of a sound is told once.
        bool quiet = false;
        auto setSound = [&](TrackObject& object, int kind, const std::string& name, const std::string& path) {
            if (SetObjectSound(object, kind, name, path, quiet) == 0)
                quiet = true;
        };
        std::vector<int> movedSlots;
        for (TrackObject* object : records) {
            const int slot = SlotOfRecord(object);
            if (slot < 0)
                continue;
            movedSlots.push_back(slot);
            if (edits.edited[0])
                object->mass = float(int32_t(std::clamp(edits.value[0], -2147483648.0, 2147483647.0)));
            ApplyGroupFields(track, edits, *object, limit);
            if (object->type == kObjectRamp || object->type == kObjectTopCrush)
                continue;
            if (dialog->level >= 0 && dialog->level <= 2 && dialog->level != dialog->openingLevel)
                object->priority = dialog->level;
            if (!dialog->continuousSound.empty() && dialog->continuousSound != dialog->openingContinuousSound)
                setSound(*object, kContinuousSound, dialog->continuousSound, dialog->continuousSoundPath);
            if (!dialog->impactSound.empty() && dialog->impactSound != dialog->openingImpactSound)
                setSound(*object, kImpactSound, dialog->impactSound, dialog->impactSoundPath);
        }
        if (edits.moveAsOne)
            RotateGroup(track, edits, movedSlots, limit);
        if (!message.empty())
            platform::ShowMessage(this, message, "Group Properties",
                                  platform::MB_OK | platform::MB_ICONINFORMATION);
        document.SetModifiedFlag();
    }
    Redraw();
}
