/*
 * Compares each recorded road set with what its folder builds now, and carries the differences
 * into the network. Pieces are recognised by the pattern pointer behind them, so a piece can be
 * followed to a new number. TakeRoadSetSnapshot has to run before the change and
 * ApplyRoadSetSnapshot after it, since the first stores the old order that the second searches for
 * in the new one.
 */
#include "roads/RoadSetSnapshot.h"

#include <algorithm>

RoadSetSnapshot TakeRoadSetSnapshot(const std::string& name, const BuiltRoadSet& built)
{
    RoadSetSnapshot record;
    record.name = name;
    // Without a set the record keeps templateState -1 and no patterns, so later neither a shape
    // change nor a piece change can be found for it.
    if (!built.set)
        return record;
    record.piecePatterns = built.piecePatterns;
    // One entry per piece: missing patterns become null and surplus ones are dropped.
    record.piecePatterns.resize(std::size_t(built.set->GetPieceCount()), nullptr);
    record.templateState = built.set->hasTemplate ? 1 : 0;
    record.cornerTemplate = built.set->cornerTemplate;
    return record;
}

std::vector<RoadSetUpdate> ApplyRoadSetSnapshot(std::span<const RoadSetSnapshot> snapshot,
                                                std::string_view oldName, std::string_view newName,
                                                const RoadSetBuilder& build, CRoadNetwork* network,
                                                bool& networkChanged)
{
    networkChanged = false;
    std::vector<RoadSetUpdate> updates;
    const bool renaming = !oldName.empty() && !newName.empty();
    for (const RoadSetSnapshot& record : snapshot) {
        const bool renamed = renaming && record.name == oldName && newName != record.name;
        const std::string current = renamed ? std::string(newName) : record.name;

        // Each old piece counts as gone until its pattern is found. Old patterns A, B, C against
        // new A, C give the map 0, -1, 1.
        std::vector<int> map(record.piecePatterns.size(), -1);
        bool shapeChanged = false;
        const BuiltRoadSet built = build ? build(current) : BuiltRoadSet{};
        if (built.set) {
            const int hasTemplate = built.set->hasTemplate ? 1 : 0;
            if ((record.templateState == 0 || record.templateState == 1) &&
                record.templateState != hasTemplate)
                shapeChanged = true;
            else if (record.templateState == 1 && hasTemplate &&
                     !(record.cornerTemplate == built.set->cornerTemplate))
                shapeChanged = true;
            for (std::size_t i = 0; i < record.piecePatterns.size(); ++i) {
                const void* pattern = record.piecePatterns[i];
                if (!pattern)
                    continue;
                const auto it = std::find(built.piecePatterns.begin(), built.piecePatterns.end(), pattern);
                // A pattern found beyond the set's piece count has no piece there, so the old
                // piece stays at -1.
                if (it != built.piecePatterns.end() &&
                    int(it - built.piecePatterns.begin()) < built.set->GetPieceCount())
                    map[i] = int(it - built.piecePatterns.begin());
            }
        }
        bool mapChanged = false;
        // Only old pieces are checked, so pieces added at the end leave the map unchanged.
        for (std::size_t i = 0; i < map.size(); ++i)
            if (map[i] != int(i))
                mapChanged = true;
        if (!network || !(mapChanged || renamed || shapeChanged))
            continue;
        if (network->HasGrids()) {
            // The rename goes first because the remap finds the roads by the current name.
            if (renamed && network->RenamePaintSet(record.name, current) > 0)
                networkChanged = true;
            if (mapChanged && network->RemapPieceIndices(current, map) > 0)
                networkChanged = true;
        }
        RoadSetUpdate update;
        update.currentName = current;
        if (renamed)
            update.oldName = record.name;
        if (mapChanged)
            update.pieceMap = std::move(map);
        update.shapeChanged = shapeChanged;
        updates.push_back(std::move(update));
    }
    return updates;
}
