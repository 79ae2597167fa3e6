#pragma once

// The rules of editing the track's objects: placing a new object on the
// ground, copying and pasting one, deleting and retyping a selection, the
// game's per-type limits, the bookkeeping of checkpoint objects (numbers,
// copies, split, lane, the lead copy), models given to and taken from
// objects, and the sounds objects name. The view turns its commands into
// these calls and shows the texts they hand back.

#include "track/TrackObject.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CTrackPOD;
class CTrackModel;

// ---- Type limits ----

// The groups whose object count the game limits.
enum ObjectLimitGroupId : int
{
    kLimitNone = 0,
    kLimitCheckpoints = 1,
    kLimitRamps = 2,
    kLimitTopCrush = 3,
    kLimitMoving = 4, // Train and Moving together
    kLimitLights = 5,
    kLimitFog = 6,
};

inline constexpr int kMaxTrackCheckpoints = 100;
inline constexpr int kMaxCopiesOfCheckpoint = 8;
// A new checkpoint takes this number until the renumbering ranks it last.
inline constexpr int32_t kNewCheckpointNumber = 1000;

int ObjectLimitGroup(int type);
// The object capacity for group 0, else the group's limit.
int ObjectGroupLimit(int group, const CTrackPOD& track);
// What the game's limit of the group says when it is passed; empty for group 0.
std::string ObjectGroupLimitMessage(int group);
// "Max. 100 Checkpoints!"
std::string FormatMaxCheckpoints();
int CountObjectsInGroup(const CTrackPOD& track, int group);
int CountObjects(const CTrackPOD& track);
// The number of checkpoint objects whose number no earlier checkpoint slot has.
int CountDistinctCheckpoints(const CTrackPOD& track);

// The type list of the object dialog: 99 is position 15, 98 position 16;
// anything unknown is Default (0) both ways.
int ObjectTypeToIndex(int type);
int ObjectIndexToType(int index);
// The 17 names of the type list, in list order.
std::vector<std::string> LoadObjectTypeNames();

// ---- The current object and the multi-selection of an editor ----

// One flag per object slot with their count, and the current object (-1 for
// none); the view keeps them, the rules here move them with their records.
struct ObjectSelectionRef
{
    int& current;
    std::span<uint8_t> flags;
    int& count;

    void Clear();
    bool IsSelected(int slot) const;
    void Select(int slot);
};

// ---- Checkpoint bookkeeping ----

// Orders the checkpoint objects in their slots by number, then lane (slot
// order among equals), and numbers them: every object its place with
// numberEachBox, else every distinct number its rank. The current object and
// the selected ones follow their records. Returns the count of numbers given.
int RenumberCheckpoints(CTrackPOD& track, ObjectSelectionRef* selection, bool numberEachBox);
// Gives the object's other copies its split (and the lanes that follow from it).
void SpreadCheckpointSplit(CTrackPOD& track, const TrackObject& object, int copies);
// Moves the object before the other copies of its number; its new slot, or -1
// when it is no checkpoint or its copies are not contiguous.
int MakeLeadCheckpointCopy(CTrackPOD& track, const TrackObject* object);
// Split and lane of every object become 0, the checkpoints are numbered one
// by one and the selection is cleared.
void ClearCheckpointRoles(CTrackPOD& track, ObjectSelectionRef& selection);

// ---- Insert, copy, paste, delete ----

// A point of the ground as the view picks it, in world half-feet.
struct GroundPoint
{
    int32_t x = 0;
    int32_t z = 0;
    int32_t height = 0;     // thirds of a 2-ft step, as picks give heights
    int16_t xFraction = 0;  // 1/256 of a half-foot; 0 without a fine pick
    int16_t zFraction = 0;
};

// "This track holds at most %d objects." when no object fits any more.
std::optional<std::string> ObjectCapacityMessage(const CTrackPOD& track);
// A new default object standing on the point, in the first empty slot; its
// slot, or -1 when the track is full.
int PlaceNewObject(CTrackPOD& track, const GroundPoint& point);
// Every field of the object into the clipboard record except its cab model
// pointer; on 16-bit terrain the height above ground is the measured one.
void CopyObjectToClipboard(CTrackPOD& track, const TrackObject& object, TrackObject& clipboard);

// ---- The object clipboard of an editor ----

// A copied object as it outlives the track it came from (a New or an Open in
// between): the object by value with no pointer into any track. Its model is
// kept by name; a paste finds it by name in the track it goes into.
struct ObjectClipboard
{
    TrackObject object;      // model and cab model pointers always null
    bool showsModel = false; // the copied object showed a model
};

// The name of the model an object shows, as a model load binds it: a
// Top-Crush with a cab model name shows the cab's model, others their own.
const std::string& ShownModelName(const TrackObject& object);
// CopyObjectToClipboard, keeping the model by name only.
void CopyObjectToClipboard(CTrackPOD& track, const TrackObject& object, ObjectClipboard& clipboard);
// Whether pasting needs a model the track does not hold.
bool ClipboardModelMissing(const CTrackPOD& track, const ObjectClipboard& clipboard);
// The clipboard object ready to paste into the track, its shown model found
// by name; no value when it shows a model the track does not hold.
std::optional<TrackObject> ClipboardObjectFor(CTrackPOD& track, const ObjectClipboard& clipboard);
// The name under which a model an object names is read into a track: the
// MODELS folder before a bare name (when it fits), upper case, so that the
// track's name look-up finds it by the object's name.
std::string StoredModelNameFor(std::string_view objectModelName);
// Why a paste needing a missing model put nothing on the track.
std::string PasteModelNotFoundMessage(std::string_view modelName);
std::string PasteModelTableFullMessage(std::string_view modelName);

// The limit of the object's group (checkpoints aside), with the object
// counted: past it the object becomes Default and the group's message comes back.
std::optional<std::string> CheckTypeLimit(CTrackPOD& track, TrackObject& object);

struct PasteResult
{
    std::vector<std::string> messages; // limit messages, shown in this order
    bool selectionCleared = false;
};
// Turns the object just placed at the current slot into a copy of the
// clipboard object: type with its limits, every property, its height, and
// for a checkpoint the numbering, split, lane and lead copy.
PasteResult PasteObjectProperties(CTrackPOD& track, ObjectSelectionRef& selection, const TrackObject& clipboard);

// Frees the objects of the slots.
void DeleteObjects(CTrackPOD& track, std::span<const int> slots);
// "Delete the %d selected objects?\n\nThis cannot be undone."
std::string DeleteObjectsQuestion(int count);

// ---- Set Type ----

// The type change of one object (Ramp clears its models; other types but
// Top-Crush drop the cab model name); its model pointers follow its names.
void SetObjectTypeFromIndex(const CTrackPOD& track, TrackObject& object, int index);
// Gives the listed objects the type at the index, within the limits; the
// objects left unchanged are counted and told of in message. -1 for an index
// outside the type list.
int SetTypeOfObjects(CTrackPOD& track, ObjectSelectionRef& selection, int index, std::span<const int> slots,
                     std::string& message);

// ---- Models ----

struct ApplyModelResult
{
    int fogLeft = 0;      // Fog objects left without the model
    bool changed = false; // at least one object was not Fog
    std::string message;  // for "Apply Model", empty when none
    bool applied = false; // false: nothing to do (no model in the slot, no objects)
};
ApplyModelResult ApplyModelToObjects(CTrackPOD& track, int modelSlot, std::span<const int> slots);

// The model's name without a leading "MODELS\" (any letter case).
std::string ModelNameWithoutFolder(std::string_view name);
bool VegetationUsesModelSlot(const CTrackPOD& track, int modelSlot);
// The slots of the models that no object shows or names, no keyframe model
// in use names as a frame and the vegetation does not name.
std::vector<int> FindUnusedModels(const CTrackPOD& track);
// Takes the model off every object (deleting those objects when asked): an
// object loses the name that names it, and a Top-Crush keeps showing what its
// other name gives. Lets dropMesh free its display mesh and empties its slot.
void RemoveModelFromTrack(CTrackPOD& track, int modelSlot, bool deleteObjects,
                          const std::function<void(CTrackModel&)>& dropMesh);
// The same for several slots at once, in one walk over the objects; the
// track ends as removing them one by one would leave it.
void RemoveModelsFromTrack(CTrackPOD& track, std::span<const int> modelSlots, bool deleteObjects,
                           const std::function<void(CTrackModel&)>& dropMesh);

// ---- Sounds ----

inline constexpr int kContinuousSound = 1;
inline constexpr int kImpactSound = 0;
// The largest sound file AddSound reads.
inline constexpr std::uintmax_t kMaxSoundFileBytes = 64u * 1024u * 1024u;

// The name an object stores for a chosen sound: cut to 59, "NULL" when
// empty, without its last extension, cut to limit characters, ".WAV" added.
std::string MakeObjectSoundName(std::string_view name, int limit);
// Loads the sound file into the first free slot of the sound table as
// "SOUND\" + name: 1 loaded, 0 nothing loaded (no path, unreadable, too
// large: message says why for the last), -1 table full (message says so).
int AddSoundFile(CTrackPOD& track, std::string_view name, int kind, std::string_view path, std::string& message);

struct SoundChange
{
    int result = 1;           // 0: refused, the object names "NULL.WAV" for that kind
    std::string message;      // the refusal's text (unless quiet) or the sound table's
};
// Sets the object's continuous (kind 1) or impact (kind 0) sound name and
// loads a new custom sound from the chosen path. A sound already loaded for
// the other use is refused. When the sound table is full the object keeps
// the name it had.
SoundChange SetObjectSound(CTrackPOD& track, TrackObject& object, int kind, std::string_view name,
                           std::string_view path, bool quiet, const std::function<bool(std::string_view)>& isStock);
