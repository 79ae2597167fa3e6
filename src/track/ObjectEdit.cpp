#include "track/ObjectEdit.h"

#include "pod/Checkpoints.h"
#include "pod/PodNames.h"
#include "track/ObjectModels.h"
#include "track/TrackPOD.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unordered_set>

namespace {

std::string Format(const char* format, int a)
{
    char text[64];
    std::snprintf(text, sizeof text, format, a);
    return text;
}

bool IsCheckpoint(const TrackObject* object)
{
    return object && object->type == kObjectCheckpoint;
}

long FindSlotOf(const CTrackPOD& track, const TrackObject* record)
{
    if (!record)
        return -1;
    for (long i = 0; i < long(track.objects.Capacity()); ++i)
        if (track.objects.Get(i) == record)
            return i;
    return -1;
}

std::vector<long> CheckpointSlots(const CTrackPOD& track)
{
    std::vector<long> slots;
    for (long i = 0; i < long(track.objects.Capacity()); ++i)
        if (IsCheckpoint(track.objects.Get(i)))
            slots.push_back(i);
    return slots;
}

bool SixteenBitTerrain(const CTrackPOD& track)
{
    return track.terrain.GetMode() != kTerrainTraditional8;
}

} // namespace

// ---------------------------------------------------------------------------
// Type limits

int ObjectLimitGroup(int type)
{
    switch (type) {
    case kObjectCheckpoint:
        return kLimitCheckpoints;
    case kObjectRamp:
        return kLimitRamps;
    case kObjectTopCrush:
        return kLimitTopCrush;
    case kObjectTrain:
    case kObjectMoving:
        return kLimitMoving;
    case kObjectLight:
        return kLimitLights;
    case kObjectFog:
        return kLimitFog;
    default:
        return kLimitNone;
    }
}

int ObjectGroupLimit(int group, const CTrackPOD& track)
{
    switch (group) {
    case kLimitCheckpoints:
        return kMaxTrackCheckpoints;
    case kLimitRamps:
    case kLimitTopCrush:
    case kLimitMoving:
    case kLimitLights:
        return 100;
    case kLimitFog:
        return 64;
    default:
        return track.GetObjectLimit();
    }
}

std::string ObjectGroupLimitMessage(int group)
{
    switch (group) {
    case kLimitCheckpoints:
        return FormatMaxCheckpoints();
    case kLimitRamps:
        return "Max. 100 Ramps!";
    case kLimitTopCrush:
        return Format("Max. %d Top-Crush!", 100);
    case kLimitMoving:
        return "Max. 100 Moving objects (Train and Moving combined)!";
    case kLimitLights:
        return "Max. 100 Lights!";
    case kLimitFog:
        return Format("Max. %d Fog objects!", 64);
    default:
        return {};
    }
}

std::string FormatMaxCheckpoints()
{
    return Format("Max. %d Checkpoints!", kMaxTrackCheckpoints);
}

int CountObjectsInGroup(const CTrackPOD& track, int group)
{
    int count = 0;
    for (long i = 0; i < long(track.objects.Capacity()); ++i)
        if (const TrackObject* object = track.objects.Get(i);
            object && ObjectLimitGroup(object->type) == group)
            ++count;
    return count;
}

int CountObjects(const CTrackPOD& track)
{
    return int(track.objects.CountFilled());
}

int CountDistinctCheckpoints(const CTrackPOD& track)
{
    std::unordered_set<int32_t> seen;
    for (long slot : CheckpointSlots(track))
        seen.insert(track.objects.Get(slot)->checkpointNumber);
    return int(seen.size());
}

int ObjectTypeToIndex(int type)
{
    const int index = ObjectTypeListPosition(type);
    return index < 0 ? 0 : index;
}

int ObjectIndexToType(int index)
{
    const int type = ObjectTypeFromListPosition(index);
    return type < 0 ? kObjectDefault : type;
}

std::vector<std::string> LoadObjectTypeNames()
{
    std::vector<std::string> names;
    for (int i = 0; i < kObjectTypeListSize; ++i)
        names.emplace_back(ObjectTypeName(i));
    return names;
}

// ---------------------------------------------------------------------------
// Selection

void ObjectSelectionRef::Clear()
{
    std::fill(flags.begin(), flags.end(), 0);
    count = 0;
}

bool ObjectSelectionRef::IsSelected(int slot) const
{
    return slot >= 0 && std::size_t(slot) < flags.size() && flags[std::size_t(slot)] != 0;
}

void ObjectSelectionRef::Select(int slot)
{
    if (slot < 0 || std::size_t(slot) >= flags.size() || flags[std::size_t(slot)])
        return;
    flags[std::size_t(slot)] = 1;
    ++count;
}

// ---------------------------------------------------------------------------
// Checkpoints

int RenumberCheckpoints(CTrackPOD& track, ObjectSelectionRef* selection, bool numberEachBox)
{
    // Records keep their identity while they change slots: remember which
    // were current and selected.
    const TrackObject* currentRecord = nullptr;
    std::unordered_set<const TrackObject*> selectedRecords;
    bool hadSelection = false;
    if (selection) {
        currentRecord = track.objects.Get(selection->current);
        if (selection->count > 0)
            for (std::size_t i = 0; i < selection->flags.size(); ++i)
                if (selection->flags[i])
                    if (const TrackObject* record = track.objects.Get(long(i)))
                        selectedRecords.insert(record);
        hadSelection = currentRecord || selection->count > 0;
    }

    const std::vector<long> slots = CheckpointSlots(track);
    if (slots.empty())
        return 0;
    std::vector<int32_t> numbers, lanes;
    for (long slot : slots) {
        numbers.push_back(track.objects.Get(slot)->checkpointNumber);
        lanes.push_back(track.objects.Get(slot)->lane);
    }
    std::vector<int> order;
    std::vector<int32_t> newNumbers;
    const int result = OrderCheckpoints(numbers, lanes, numberEachBox, order, newNumbers);

    std::vector<std::unique_ptr<TrackObject>> records;
    records.reserve(slots.size());
    for (long slot : slots)
        records.push_back(track.objects.Take(slot));
    for (std::size_t j = 0; j < slots.size(); ++j) {
        std::unique_ptr<TrackObject>& record = records[std::size_t(order[j])];
        record->checkpointNumber = newNumbers[j];
        track.objects.Set(slots[j], std::move(record));
    }

    if (selection && hadSelection) {
        const int count = selection->count;
        std::fill(selection->flags.begin(), selection->flags.end(), 0);
        for (std::size_t i = 0; i < selection->flags.size(); ++i)
            if (const TrackObject* record = track.objects.Get(long(i));
                record && selectedRecords.count(record))
                selection->flags[i] = 1;
        selection->count = count;
        if (currentRecord)
            selection->current = int(FindSlotOf(track, currentRecord));
    }
    return result;
}

void SpreadCheckpointSplit(CTrackPOD& track, const TrackObject& object, int copies)
{
    for (long i = 0; i < long(track.objects.Capacity()); ++i) {
        TrackObject* other = track.objects.Get(i);
        if (!IsCheckpoint(other) || other == &object || other->checkpointNumber != object.checkpointNumber)
            continue;
        other->checkpointSplit = object.checkpointSplit;
        if (object.checkpointSplit != kSplitPerLane)
            other->lane = 0;
        else if (copies == 1 && other->lane != 1 && other->lane != 2)
            other->lane = 3 - object.lane;
    }
}

int MakeLeadCheckpointCopy(CTrackPOD& track, const TrackObject* object)
{
    if (!IsCheckpoint(object))
        return -1;
    const std::vector<long> slots = CheckpointSlots(track);
    int first = -1, own = -1;
    for (std::size_t k = 0; k < slots.size(); ++k) {
        const TrackObject* record = track.objects.Get(slots[k]);
        if (first < 0 && record->checkpointNumber == object->checkpointNumber)
            first = int(k);
        if (record == object)
            own = int(k);
    }
    if (first < 0 || own < 0)
        return -1;
    for (int k = first; k < own; ++k)
        if (track.objects.Get(slots[std::size_t(k)])->checkpointNumber != object->checkpointNumber)
            return -1;
    // Rotate the run so the object comes first; the copies keep their order.
    std::vector<std::unique_ptr<TrackObject>> records;
    for (int k = first; k <= own; ++k)
        records.push_back(track.objects.Take(slots[std::size_t(k)]));
    std::rotate(records.begin(), std::prev(records.end()), records.end());
    for (int k = first; k <= own; ++k)
        track.objects.Set(slots[std::size_t(k)], std::move(records[std::size_t(k - first)]));
    return int(slots[std::size_t(first)]);
}

void ClearCheckpointRoles(CTrackPOD& track, ObjectSelectionRef& selection)
{
    for (long i = 0; i < long(track.objects.Capacity()); ++i)
        if (TrackObject* object = track.objects.Get(i)) {
            object->checkpointSplit = 0;
            object->lane = 0;
        }
    RenumberCheckpoints(track, &selection, true);
    selection.Clear();
}

// ---------------------------------------------------------------------------
// Insert, copy, paste, delete

std::optional<std::string> ObjectCapacityMessage(const CTrackPOD& track)
{
    if (CountObjects(track) < track.GetObjectLimit())
        return std::nullopt;
    return Format("This track holds at most %d objects.", track.GetObjectLimit());
}

int PlaceNewObject(CTrackPOD& track, const GroundPoint& point)
{
    if (ObjectCapacityMessage(track))
        return -1;
    const long slot = track.objects.FirstFree();
    if (slot < 0)
        return -1;
    auto object = std::make_unique<TrackObject>();
    object->x = point.x;
    object->z = point.z;
    object->y = point.height / 3 + object->heightAboveGround;
    if (SixteenBitTerrain(track)) {
        object->xFraction = point.xFraction;
        object->zFraction = point.zFraction;
        track.PlaceObjectOnGround(*object);
    }
    track.objects.Set(slot, std::move(object));
    return int(slot);
}

void CopyObjectToClipboard(CTrackPOD& track, const TrackObject& object, TrackObject& clipboard)
{
    // The clipboard never shows a cab: its own cab model pointer stays.
    CTrackModel* cab = clipboard.GetCabModel();
    clipboard = object;
    clipboard.SetCabModel(cab);
    if (SixteenBitTerrain(track)) {
        int32_t whole = 0, fraction = 0;
        track.GetObjectClearance(object, whole, fraction);
        clipboard.heightAboveGround = whole;
        clipboard.yFraction = int16_t(fraction);
    }
}

const std::string& ShownModelName(const TrackObject& object)
{
    if (object.type == kObjectTopCrush && !object.GetCabModelName().empty())
        return object.GetCabModelName();
    return object.GetModelName();
}

void CopyObjectToClipboard(CTrackPOD& track, const TrackObject& object, ObjectClipboard& clipboard)
{
    CopyObjectToClipboard(track, object, clipboard.object);
    // A model shown under no name could never be found again; it pastes as a box.
    clipboard.showsModel = object.GetModel() != nullptr && !ShownModelName(object).empty();
    clipboard.object.SetModel(nullptr);
    clipboard.object.SetCabModel(nullptr);
}

bool ClipboardModelMissing(const CTrackPOD& track, const ObjectClipboard& clipboard)
{
    return clipboard.showsModel && track.FindModel(ShownModelName(clipboard.object)) < 0;
}

std::optional<TrackObject> ClipboardObjectFor(CTrackPOD& track, const ObjectClipboard& clipboard)
{
    TrackObject object = clipboard.object;
    if (!clipboard.showsModel)
        return object;
    const int slot = track.FindModel(ShownModelName(object));
    if (slot < 0)
        return std::nullopt;
    object.SetModel(track.models.Get(slot));
    return object;
}

std::string StoredModelNameFor(std::string_view objectModelName)
{
    static constexpr std::string_view kFolder = "MODELS\\";
    std::string name;
    for (char c : objectModelName)
        name.push_back(char(std::toupper(static_cast<unsigned char>(c))));
    if (name.find('\\') == std::string::npos &&
        name.size() + kFolder.size() < std::size_t(CTrackModel::kNameCapacity))
        name.insert(0, kFolder);
    return name;
}

std::string PasteModelNotFoundMessage(std::string_view modelName)
{
    return "The copied object shows the model \"" + std::string(modelName) +
           "\", which this track does not hold and which is not in your Models folder.\n\nNothing was "
           "pasted.";
}

std::string PasteModelTableFullMessage(std::string_view modelName)
{
    return "The copied object shows the model \"" + std::string(modelName) +
           "\", which this track does not hold, and the track has no room for another model.\n\nNothing "
           "was pasted.";
}

std::optional<std::string> CheckTypeLimit(CTrackPOD& track, TrackObject& object)
{
    const int group = ObjectLimitGroup(object.type);
    if (group == kLimitNone || group == kLimitCheckpoints ||
        CountObjectsInGroup(track, group) <= ObjectGroupLimit(group, track))
        return std::nullopt;
    object.type = kObjectDefault;
    // A Top-Crush made Default shows its own model, as it will when reopened.
    BindObjectModels(track, object);
    return ObjectGroupLimitMessage(group);
}

namespace {

// The properties a paste takes from the clipboard: all but the position,
// the type and the cab model pointer.
void CopyPasteProperties(const TrackObject& from, TrackObject& to)
{
    to.theta = from.theta;
    to.phi = from.phi;
    to.psi = from.psi;
    to.length = from.length;
    to.width = from.width;
    to.height = from.height;
    to.mass = from.mass;
    std::copy(std::begin(from.bvel), std::end(from.bvel), std::begin(to.bvel));
    to.p = from.p;
    to.q = from.q;
    to.r = from.r;
    to.flags = from.flags;
    to.priority = from.priority;
    to.SetContinuousSound(from.GetContinuousSound());
    to.SetImpactSound(from.GetImpactSound());
    to.checkpointNumber = from.checkpointNumber;
    to.checkpointSplit = from.checkpointSplit;
    to.lane = from.lane;
    to.heightAboveGround = from.heightAboveGround;
    to.yFraction = from.yFraction;
    to.xFraction = from.xFraction;
    to.zFraction = from.zFraction;
    std::copy(std::begin(from.cabOffset), std::end(from.cabOffset), std::begin(to.cabOffset));
    to.light = from.light;
    to.fog = from.fog;
    to.SetModelName(from.GetModelName());
    to.SetModel(from.GetModel());
    to.SetCabModelName(from.GetCabModelName());
}

} // namespace

PasteResult PasteObjectProperties(CTrackPOD& track, ObjectSelectionRef& selection,
                                  const TrackObject& clipboard)
{
    PasteResult result;
    TrackObject* object = track.objects.Get(selection.current);
    if (!object)
        return result;

    object->type = clipboard.type;
    if (auto message = CheckTypeLimit(track, *object))
        result.messages.push_back(std::move(*message));

    CopyPasteProperties(clipboard, *object);
    // The copy shows what its names show in this track.
    BindObjectModels(track, *object);
    if (SixteenBitTerrain(track))
        track.PlaceObjectOnGround(*object);
    else
        object->y += object->heightAboveGround;

    if (object->type != kObjectCheckpoint)
        return result;

    const int mode = track.raceRulesMode;
    if (mode == kRaceRulesRace && object->checkpointSplit == kSplitPerLane) {
        object->checkpointSplit = kSplitAnyCopy;
        object->lane = 0;
    }
    int copies = 0;
    const TrackObject* firstCopy = nullptr;
    std::vector<int32_t> copyLanes;
    const bool isNew = mode == kRaceRulesNone || object->checkpointSplit == kSplitNone;
    if (isNew) {
        object->checkpointNumber = kNewCheckpointNumber;
        object->checkpointSplit = kSplitNone;
        object->lane = 0;
    } else {
        for (long i = 0; i < long(track.objects.Capacity()); ++i) {
            const TrackObject* other = track.objects.Get(i);
            if (!IsCheckpoint(other) || other == object ||
                other->checkpointNumber != object->checkpointNumber)
                continue;
            ++copies;
            if (!firstCopy)
                firstCopy = other;
            if (copyLanes.size() < std::size_t(kMaxCopiesOfCheckpoint))
                copyLanes.push_back(other->lane);
        }
    }

    bool refused = false;
    if (mode == kRaceRulesNone) {
        if (track.CountCheckpoints() > kMaxTrackCheckpoints) {
            result.messages.push_back(FormatMaxCheckpoints());
            refused = true;
        }
    } else if (copies + 1 > kMaxCopiesOfCheckpoint) {
        result.messages.push_back("Max. 8 copies of one checkpoint!");
        refused = true;
    } else if (copies == 0 && CountDistinctCheckpoints(track) > kMaxTrackCheckpoints) {
        result.messages.push_back(FormatMaxCheckpoints());
        refused = true;
    }

    if (refused) {
        object->type = kObjectDefault;
        object->checkpointSplit = 0;
        object->lane = 0;
    } else {
        if (!isNew && copies > 0) {
            if (object->checkpointSplit == kSplitPerLane)
                object->lane = ChooseFreeLane(copyLanes, object->lane);
            SpreadCheckpointSplit(track, *object, copies);
        }
        RenumberCheckpoints(track, &selection, mode == kRaceRulesNone);
        if (firstCopy && copies > 0 && object->checkpointSplit == kSplitAnyCopy &&
            MakeLeadCheckpointCopy(track, firstCopy) >= 0)
            selection.current = int(FindSlotOf(track, object));
    }
    selection.Clear();
    result.selectionCleared = true;
    return result;
}

void DeleteObjects(CTrackPOD& track, std::span<const int> slots)
{
    for (int slot : slots)
        track.objects.Set(slot, nullptr);
}

std::string DeleteObjectsQuestion(int count)
{
    return Format("Delete the %d selected objects?\n\nThis cannot be undone.", count);
}

// ---------------------------------------------------------------------------
// Set Type

void SetObjectTypeFromIndex(const CTrackPOD& track, TrackObject& object, int index)
{
    if (index == 15) {
        if (object.type == kObjectRamp)
            return;
        object.SetModelName("");
        object.SetCabModelName("");
        object.type = kObjectRamp;
    } else if (index == 16) {
        object.type = kObjectTopCrush;
    } else {
        object.SetCabModelName("");
        object.type = ObjectIndexToType(index);
    }
    // The type decides which of the names the object shows.
    BindObjectModels(track, object);
}

int SetTypeOfObjects(CTrackPOD& track, ObjectSelectionRef& selection, int index, std::span<const int> slots,
                     std::string& message)
{
    message.clear();
    const std::vector<std::string> names = LoadObjectTypeNames();
    if (index < 0 || index >= int(names.size()))
        return -1;
    const int type = ObjectIndexToType(index);
    const int group = ObjectLimitGroup(type);
    const int mode = track.raceRulesMode;
    int room = 0;
    if (group == kLimitCheckpoints && mode != kRaceRulesNone)
        room = kMaxTrackCheckpoints - CountDistinctCheckpoints(track);
    else if (group != kLimitNone)
        room = ObjectGroupLimit(group, track) - CountObjectsInGroup(track, group);

    std::vector<const TrackObject*> records;
    int withModel = 0, overLimit = 0;
    bool renumber = false;
    for (std::size_t k = 0; k < slots.size(); ++k) {
        TrackObject* object = track.objects.Get(slots[k]);
        records.push_back(object);
        if (!object)
            continue;
        if (type == kObjectFog && !object->GetModelName().empty()) {
            ++withModel;
            continue;
        }
        if (group != kLimitNone && ObjectLimitGroup(object->type) != group) {
            if (room <= 0) {
                ++overLimit;
                continue;
            }
            --room;
        }
        const bool wasCheckpoint = object->type == kObjectCheckpoint;
        const bool becomesCheckpoint = type == kObjectCheckpoint;
        if (wasCheckpoint != becomesCheckpoint)
            renumber = true;
        if (wasCheckpoint && !becomesCheckpoint) {
            object->checkpointSplit = 0;
            object->lane = 0;
        } else if (!wasCheckpoint && becomesCheckpoint) {
            // New checkpoints follow the existing ones in list order.
            object->checkpointNumber = kNewCheckpointNumber + int32_t(k);
            object->checkpointSplit = 0;
            object->lane = 0;
        }
        SetObjectTypeFromIndex(track, *object, index);
    }

    if (renumber) {
        RenumberCheckpoints(track, &selection, mode == kRaceRulesNone);
        selection.Clear();
        selection.current = -1;
        bool first = true;
        for (const TrackObject* record : records) {
            const long slot = FindSlotOf(track, record);
            if (slot < 0)
                continue;
            if (first) {
                selection.current = int(slot);
                first = false;
                continue;
            }
            selection.Select(selection.current);
            selection.Select(int(slot));
        }
    }

    const int listed = int(slots.size());
    if (withModel > 0) {
        char text[400];
        std::snprintf(
            text, sizeof text,
            "%d of the %d selected objects have a model and were left as they were: Fog objects are "
            "model-less boxes. To take a model off, set the object to Ramp first (that clears it), "
            "then to Fog - or place a new box and set that to Fog.",
            withModel, listed);
        message = text;
    }
    if (overLimit > 0) {
        char text[300];
        const int limit = ObjectGroupLimit(group, track);
        if (group == kLimitMoving)
            std::snprintf(text, sizeof text,
                          "%d of the %d selected objects were left as they were: a track can have at most %d "
                          "Train and Moving objects between them.",
                          overLimit, listed, limit);
        else
            std::snprintf(text, sizeof text,
                          "%d of the %d selected objects were left as they were: a track can have at most %d "
                          "of type %s.",
                          overLimit, listed, limit, names[std::size_t(index)].c_str());
        if (!message.empty())
            message += "\n\n";
        message += text;
    }
    return withModel + overLimit;
}

// ---------------------------------------------------------------------------
// Models

ApplyModelResult ApplyModelToObjects(CTrackPOD& track, int modelSlot, std::span<const int> slots)
{
    ApplyModelResult result;
    if (modelSlot < 0 || modelSlot >= CTrackPOD::kModelSlots || slots.empty())
        return result;
    CTrackModel* model = track.models.Get(modelSlot);
    if (!model)
        return result;
    result.applied = true;
    std::string name = model->GetName().substr(0, CTrackModel::kNameCapacity - 1);
    if (const std::size_t slash = name.rfind('\\'); slash != std::string::npos)
        name = name.substr(slash + 1);
    const bool keyframe = model->GetAnimationNameCount() > 0;

    for (int slot : slots) {
        TrackObject* object = track.objects.Get(slot);
        if (!object)
            continue;
        if (object->type == kObjectFog) {
            ++result.fogLeft;
            continue;
        }
        result.changed = true;
        // A keyframe model becomes a Top-Crush's cab; any other model is an
        // object's own model, which for a Top-Crush is its base. A model kept
        // under a name the look-up does not find is still the one applied.
        const bool cab = object->type == kObjectTopCrush && keyframe;
        if (cab)
            object->SetCabModelName(name);
        else
            object->SetModelName(name);
        NamedModels named = FindNamedModels(track, *object);
        CTrackModel*& applied = cab ? named.cab : named.model;
        if (!applied)
            applied = model;
        BindObjectModels(*object, named);
        if (cab)
            continue;
        // The model's lowest point stands on the ground.
        object->y -= object->heightAboveGround;
        const int32_t lift = -model->GetBase();
        object->heightAboveGround = lift >> 8;
        object->yFraction = int16_t(lift - object->heightAboveGround * 256);
        object->y += object->heightAboveGround;
        if (SixteenBitTerrain(track))
            track.PlaceObjectOnGround(*object);
    }
    if (result.fogLeft > 0) {
        char text[160];
        std::snprintf(
            text, sizeof text,
            "%d of the %d selected objects were left as they were: Fog objects are model-less boxes.",
            result.fogLeft, int(slots.size()));
        result.message = text;
    }
    return result;
}

std::string ModelNameWithoutFolder(std::string_view name)
{
    static constexpr std::string_view kFolder = "MODELS\\";
    if (name.size() >= kFolder.size()) {
        bool match = true;
        for (std::size_t i = 0; i < kFolder.size(); ++i)
            if (std::toupper(static_cast<unsigned char>(name[i])) != kFolder[i])
                match = false;
        if (match)
            name.remove_prefix(kFolder.size());
    }
    return std::string(name);
}

bool VegetationUsesModelSlot(const CTrackPOD& track, int modelSlot)
{
    const CTrackModel* model = track.models.Get(modelSlot);
    return model && track.vegetation.UsesModel(ModelNameWithoutFolder(model->GetName()));
}

std::vector<int> FindUnusedModels(const CTrackPOD& track)
{
    const ModelsByName byName(track);
    // The models objects show or name (a pod names them all), and the keyframe
    // names those models carry.
    std::unordered_set<const CTrackModel*> used;
    for (long i = 0; i < long(track.objects.Capacity()); ++i)
        if (const TrackObject* object = track.objects.Get(i)) {
            const NamedModels named = byName.Find(*object);
            const CTrackModel* models[] = {object->GetModel(), object->GetCabModel(), named.model, named.cab};
            for (const CTrackModel* model : models)
                if (model)
                    used.insert(model);
        }
    std::unordered_set<std::string> keyframeNames;
    for (const CTrackModel* model : used)
        for (int n = 0; n < model->GetAnimationNameCount(); ++n)
            if (auto frame = model->GetAnimationName(n))
                keyframeNames.insert(frame->substr(0, 63));

    std::vector<int> unused;
    for (int slot = 0; slot < CTrackPOD::kModelSlots; ++slot) {
        const CTrackModel* model = track.models.Get(slot);
        if (!model || used.count(model))
            continue;
        const std::string bare = ModelNameWithoutFolder(model->GetName());
        std::string upper = bare;
        for (char& c : upper)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        if (keyframeNames.count(bare) || keyframeNames.count(upper))
            continue;
        if (track.vegetation.UsesModel(bare))
            continue;
        unused.push_back(slot);
    }
    return unused;
}

void RemoveModelFromTrack(CTrackPOD& track, int modelSlot, bool deleteObjects,
                          const std::function<void(CTrackModel&)>& dropMesh)
{
    RemoveModelsFromTrack(track, std::span<const int>(&modelSlot, 1), deleteObjects, dropMesh);
}

void RemoveModelsFromTrack(CTrackPOD& track, std::span<const int> modelSlots, bool deleteObjects,
                           const std::function<void(CTrackModel&)>& dropMesh)
{
    std::vector<int> slots;
    std::unordered_set<const CTrackModel*> removed;
    for (int slot : modelSlots)
        if (const CTrackModel* model = track.models.Get(slot); model && removed.insert(model).second)
            slots.push_back(slot);
    if (slots.empty())
        return;
    // One look-up over the table as it stands serves the whole walk: a name
    // that finds a removed model loses it, and every name left finds a model
    // that stays, so the objects are bound again before the slots empty.
    const ModelsByName byName(track);
    auto findsRemoved = [&](std::string_view name) {
        const CTrackModel* found = byName.Find(name);
        return found && removed.count(found) > 0;
    };
    // A Top-Crush loses the name of whichever of its cab and base is removed,
    // and shows what the other name still gives.
    std::vector<TrackObject*> rebind;
    for (long i = 0; i < long(track.objects.Capacity()); ++i) {
        TrackObject* object = track.objects.Get(i);
        if (!object)
            continue;
        const bool topCrush = object->type == kObjectTopCrush;
        const bool modelRemoved = removed.count(object->GetModel()) > 0;
        const bool pointed = modelRemoved || removed.count(object->GetCabModel()) > 0;
        bool named = false;
        if (findsRemoved(object->GetModelName()) || (!topCrush && modelRemoved)) {
            object->SetModelName("");
            named = true;
        }
        if (topCrush && findsRemoved(object->GetCabModelName())) {
            object->SetCabModelName("");
            named = true;
        }
        if (!pointed && !named)
            continue;
        if (deleteObjects && (named || topCrush)) {
            track.objects.Set(i, nullptr);
            continue;
        }
        rebind.push_back(object);
    }
    // No pointer may outlive its model.
    for (TrackObject* object : rebind)
        BindObjectModels(*object, byName.Find(*object));
    for (int slot : slots) {
        if (dropMesh)
            dropMesh(*track.models.Get(slot));
        track.models.Set(slot, nullptr);
    }
}

// ---------------------------------------------------------------------------
// Sounds

std::string MakeObjectSoundName(std::string_view name, int limit)
{
    std::string text(name.substr(0, 59));
    if (const std::size_t nul = text.find('\0'); nul != std::string::npos)
        text.resize(nul);
    if (text.empty())
        text = "NULL";
    if (const std::size_t dot = text.rfind('.'); dot != std::string::npos)
        text.resize(dot);
    if (limit >= 0 && text.size() > std::size_t(limit))
        text.resize(std::size_t(limit));
    return text + ".WAV";
}

int AddSoundFile(CTrackPOD& track, std::string_view name, int kind, std::string_view path,
                 std::string& message)
{
    message.clear();
    if (path.empty())
        return 0;
    const std::filesystem::path file{std::string(path)};
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return 0;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error)
        return 0;
    if (size > kMaxSoundFileBytes) {
        message = "The sound file " + file.filename().string() + " is larger than 64 MB and was not loaded.";
        return 0;
    }
    const long slot = track.sounds.FirstFree();
    if (slot < 0) {
        message = "Max. 512 Sounds! Sound dropped.";
        return -1;
    }
    std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size)))
        return 0;
    auto entry = std::make_unique<SoundEntry>();
    entry->SetName(("SOUND\\" + std::string(name)).substr(0, 71));
    if (!bytes.empty())
        entry->SetData(platform::MakeBlob(std::move(bytes)));
    entry->flags = kind != 0 ? 1u : 0u;
    track.sounds.Set(slot, std::move(entry));
    return 1;
}

SoundChange SetObjectSound(CTrackPOD& track, TrackObject& object, int kind, std::string_view name,
                           std::string_view path, bool quiet,
                           const std::function<bool(std::string_view)>& isStock)
{
    SoundChange change;
    const std::string soundName = MakeObjectSoundName(name, SoundNameLimit());
    const std::string previous =
        kind == kContinuousSound ? object.GetContinuousSound() : object.GetImpactSound();
    auto setName = [&](const std::string& text) {
        if (kind == kContinuousSound)
            object.SetContinuousSound(text);
        else
            object.SetImpactSound(text);
    };
    setName(soundName);
    if (isStock && isStock(soundName))
        return change;
    const int slot = track.FindSound(soundName);
    if (slot < 0) {
        // A sound the table has no room for is not named either.
        if (AddSoundFile(track, soundName, kind, path, change.message) < 0)
            setName(previous);
        return change;
    }
    const uint32_t flags = track.sounds.Get(slot)->flags;
    if (int(flags & 1u) == (kind != 0 ? 1 : 0))
        return change;
    setName("NULL.WAV");
    change.result = 0;
    if (!quiet)
        change.message =
            kind == kContinuousSound
                ? "Continuous sound already loaded as impact sound.\nSounds can only be used as one or "
                  "the other."
                : "Impact sound already loaded as continuous sound.\nSounds can only be used as one or "
                  "the other.";
    return change;
}
