#pragma once

// Keeping a track's roads in step with changes the Patterns window makes to
// its road-set folders: before a change the folders' sets are recorded (which
// pattern stood behind each piece, and the set's shape); after it, each road
// set may have a new name, new piece numbers or a new shape, which the track's
// network takes over and the views are told of.

#include "roads/PaintSet.h"
#include "roads/RoadNetwork.h"

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct RoadSetSnapshot
{
    std::string name;
    // For each piece of the set before the change, the pattern behind it
    // (only compared, never followed), or null.
    std::vector<const void*> piecePatterns;
    int templateState = -1; // the set's template flag (0 or 1), -1 when the folder made no set
    CornerTemplate cornerTemplate;
};

// A folder's set as it builds now, with the pattern behind each piece; set is
// null when the folder makes no set.
struct BuiltRoadSet
{
    const CPaintSet* set = nullptr;
    std::vector<const void*> piecePatterns;
};
using RoadSetBuilder = std::function<BuiltRoadSet(const std::string& name)>;

// The record of a snapshot taken now.
RoadSetSnapshot TakeRoadSetSnapshot(const std::string& name, const BuiltRoadSet& built);

// What the views hear about one changed set.
struct RoadSetUpdate
{
    std::string currentName;
    std::string oldName;       // when the set took a new name
    std::vector<int> pieceMap; // old piece -> new piece (-1 gone), when the numbers changed
    bool shapeChanged = false; // the template flag or the corner template changed
};

// Brings the network (null when the track does not count) in step with the
// snapshot after a change that renamed oldName to newName (both empty when no
// rename happened). Returns the updates for the views in snapshot order;
// networkChanged tells whether any road or placement changed.
std::vector<RoadSetUpdate> ApplyRoadSetSnapshot(std::span<const RoadSetSnapshot> snapshot,
                                                std::string_view oldName, std::string_view newName,
                                                const RoadSetBuilder& build, CRoadNetwork* network,
                                                bool& networkChanged);
