/*
 * Turns the model names of objects into model pointers, through the track's own search for a
 * single object or through a prepared map for many, and then decides which pointer the object
 * shows.
 */
#include "track/ObjectModels.h"

#include "track/NameRule.h"
#include "track/TrackObject.h"
#include "track/TrackPOD.h"

namespace {

CTrackModel* ModelNamed(const CTrackPOD& track, std::string_view name)
{
    if (name.empty())
        return nullptr;
    const int slot = track.FindModel(name);
    return slot >= 0 ? track.models.Get(slot) : nullptr;
}

} // namespace

ModelsByName::ModelsByName(const CTrackPOD& track)
{
    // Slots go upwards and try_emplace keeps the first entry, so the lowest slot wins a shared
    // key. The map holds views, so the text behind the keys must outlive it.
    for (long slot = 0; slot < CTrackPOD::kModelSlots; ++slot)
        if (CTrackModel* model = track.models.Get(slot))
            byKey_.try_emplace(NameStoredKey(model->GetName()), model);
}

CTrackModel* ModelsByName::Find(std::string_view name) const
{
    return Find(name, recentModel_);
}

CTrackModel* ModelsByName::Find(std::string_view name, Recent& recent) const
{
    if (name.empty())
        return nullptr;
    // A name that found nothing is remembered as well, with its null model.
    if (name != recent.name) {
        NameKeyBuffer buffer;
        recent.model = FindKey(NameLookupKey(name, buffer));
        recent.name.assign(name);
    }
    return recent.model;
}

CTrackModel* ModelsByName::FindKey(std::string_view key) const
{
    const auto it = byKey_.find(key);
    return it == byKey_.end() ? nullptr : it->second;
}

NamedModels ModelsByName::Find(const TrackObject& object) const
{
    // Separate memories keep the cab name from pushing out the model name on every object.
    return {Find(object.GetModelName(), recentModel_), Find(object.GetCabModelName(), recentCab_)};
}

NamedModels FindNamedModels(const CTrackPOD& track, const TrackObject& object)
{
    return {ModelNamed(track, object.GetModelName()), ModelNamed(track, object.GetCabModelName())};
}

void BindObjectModels(TrackObject& object, const NamedModels& named)
{
    // Both branches set both pointers, so none is left over from earlier names.
    if (object.type == kObjectTopCrush && !object.GetCabModelName().empty() && named.cab) {
        object.SetModel(named.cab);
        object.SetCabModel(named.model);
        return;
    }
    object.SetModel(named.model);
    object.SetCabModel(nullptr);
}

void BindObjectModels(const CTrackPOD& track, TrackObject& object)
{
    BindObjectModels(object, FindNamedModels(track, object));
}
