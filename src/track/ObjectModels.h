#pragma once

// How an object's names give its two model pointers. An object names its
// model by name; a Top-Crush also names its cab. Whoever sets or changes
// those names (a project or pod load, the pickers, Apply, Cut, Paste, Set
// Type) binds the pointers here, so that every command and both renderers
// see one object whichever way it came into the track.

#include <string>
#include <string_view>
#include <unordered_map>

class CTrackPOD;
class CTrackModel;
class TrackObject;

// The models an object's model name and cab model name name (null for none).
struct NamedModels
{
    CTrackModel* model = nullptr; // the model name's model (a Top-Crush's base)
    CTrackModel* cab = nullptr;   // the cab model name's model
};

// The track's model look-up over many names at once: each name finds the
// model CTrackPOD::FindModel finds (the lowest slot of its key), an empty name
// none. Built once over the model slots; valid while they are unchanged.
class ModelsByName
{
public:
    explicit ModelsByName(const CTrackPOD& track);
    CTrackModel* Find(std::string_view name) const;
    NamedModels Find(const TrackObject& object) const;
    // By a key NameLookupKey made.
    CTrackModel* FindKey(std::string_view key) const;

private:
    // The last name found in one role (model name or cab name) and its model:
    // objects by the thousand name a few models, most often as the object
    // before them does, and a name is compared faster than it is looked up.
    struct Recent
    {
        std::string name;
        CTrackModel* model = nullptr;
    };
    CTrackModel* Find(std::string_view name, Recent& recent) const;

    std::unordered_map<std::string_view, CTrackModel*> byKey_;
    mutable Recent recentModel_;
    mutable Recent recentCab_;
};

// The models the object's names name in the track, found as the track's
// model look-up finds them; an empty name names none.
NamedModels FindNamedModels(const CTrackPOD& track, const TrackObject& object);

// A Top-Crush whose cab is held shows its cab: the model pointer is the cab
// and the cab pointer the base. Every other object, and a Top-Crush whose cab
// no model slot holds, shows the model of its model name and has no cab
// pointer.
void BindObjectModels(TrackObject& object, const NamedModels& named);
void BindObjectModels(const CTrackPOD& track, TrackObject& object);
