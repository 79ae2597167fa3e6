/*
 * Links the road sets named by a network's roads to the paint sets behind them, and turns piece
 * numbers into names and back. CollectRoadSetNames is the common start: the other walks take its
 * list and ask the RoadSetSource for each set. CollectPieceNames fills the map that
 * PieceNameFromMap later reads, while the two resolve functions hand PieceIndexByName to the
 * network as its lookup. The Format functions only build text and touch no shared state.
 */
#include "roads/RoadSetNames.h"

#include <algorithm>

namespace {

constexpr std::size_t kSetNameKeep = 40;
// One less than kSetNameKeep, so a piece name cut to 40 characters for storage still matches its
// full form: a 50-character name is stored as 40, and both sides are then compared on the same
// first 39.
constexpr std::size_t kPieceNameCompare = 39;
constexpr std::size_t kReportLength = 599;

} // namespace

std::vector<std::string> CollectRoadSetNames(const CRoadNetwork& network)
{
    std::vector<std::string> names;
    for (int slot = 0; slot < CRoadNetwork::kMaxRoads; ++slot) {
        const PaintedRoad* road = network.GetRoad(slot);
        if (!road || !road->inUse)
            continue;
        std::string name = road->paintSetName.substr(0, std::min(road->paintSetName.size(), kSetNameKeep));
        // The linear search keeps slot order, which a sorted container would lose. Names are cut
        // before they are compared, so two that share their first 40 characters give one entry.
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(std::move(name));
    }
    return names;
}

void CollectPieceNames(const CRoadNetwork& network, PieceNameMap& map, const RoadSetSource& source)
{
    if (!network.HasGrids() || !source)
        return;
    for (const std::string& name : CollectRoadSetNames(network)) {
        // A set already in the map keeps its old piece names, even if the source would now give
        // others; start with an empty map to get fresh ones.
        if (map.contains(name))
            continue;
        const CPaintSet* set = source(name);
        if (!set)
            continue;
        // Names go in piece order without skipping any, because PieceNameFromMap uses the piece
        // number as the index into this list.
        std::vector<std::string> pieces;
        for (const PaintSetPiece& piece : set->pieces)
            pieces.push_back(piece.name.substr(0, std::min(piece.name.size(), kSetNameKeep)));
        map.emplace(name, std::move(pieces));
    }
}

std::string PieceNameFromMap(const PieceNameMap* map, std::string_view setName, int piece)
{
    if (!map || setName.empty() || piece < 0)
        return {};
    // The name is cut just as the collected names are, or a longer one would miss its key. The
    // map's std::less<> lets a string_view be looked up without building a string.
    auto found = map->find(setName.substr(0, std::min(setName.size(), kSetNameKeep)));
    if (found == map->end() || piece >= static_cast<int>(found->second.size()))
        return {};
    return found->second[static_cast<std::size_t>(piece)];
}

int PieceIndexByName(const CPaintSet* set, std::string_view pieceName)
{
    if (!set || pieceName.empty())
        return -1;
    // Both sides are cut to the same length and compared whole, so a shorter name matches only an
    // equal one: "Bend" does not find "Bend2".
    const std::string_view key = pieceName.substr(0, std::min(pieceName.size(), kPieceNameCompare));
    for (int i = 0; i < set->GetPieceCount(); ++i) {
        const std::string& name = set->pieces[static_cast<std::size_t>(i)].name;
        if (std::string_view(name).substr(0, std::min(name.size(), kPieceNameCompare)) == key)
            return i;
    }
    return -1;
}

std::string FormatMissingRoadSetText(std::string_view setName, std::string_view patternsPath)
{
    std::string text = "Rozoz-I-Dizuv: no folder '";
    text += setName;
    text += "' in ";
    text += patternsPath.empty() ? std::string_view("the patterns file") : patternsPath;
    text += " - its roads can't be edited";
    return text;
}

int ResolveRoadSets(CRoadNetwork& network, bool all, const RoadSetSource& source, std::string* firstMissing)
{
    if (!network.HasGrids())
        return 0;
    int missing = 0;
    for (const std::string& name : CollectRoadSetNames(network)) {
        if (!all) {
            // A set whose placements all have a piece is passed over here, so it is neither looked
            // up nor counted as missing.
            const bool unresolved = std::any_of(network.Placements().begin(), network.Placements().end(),
                                                [&](const PiecePlacement& placement) {
                                                    const PaintedRoad* road = network.GetRoad(placement.road);
                                                    return placement.pieceIndex == kPieceUnresolved && road &&
                                                           road->paintSetName == name;
                                                });
            if (!unresolved)
                continue;
        }
        // An empty source yields no set, so each name that gets this far counts as missing.
        const CPaintSet* set = source ? source(name) : nullptr;
        if (set) {
            network.ResolveUnresolvedPieces(name, [set](std::string_view, std::string_view piece) {
                return PieceIndexByName(set, piece);
            });
        } else {
            // Written once, at the first miss. With nothing missing the caller's string keeps its
            // old content, so test the returned count first.
            if (missing == 0 && firstMissing)
                *firstMissing = name;
            ++missing;
        }
    }
    return missing;
}

void ResolveAllRoadSets(CRoadNetwork& network, const RoadSetSource& source)
{
    if (!network.HasGrids())
        return;
    for (const std::string& name : CollectRoadSetNames(network)) {
        const CPaintSet* set = source ? source(name) : nullptr;
        if (set) {
            // The set may be rebuilt for another name between calls: keep a copy.
            CPaintSet copy = *set;
            network.ResolvePieceNames(name, [&copy](std::string_view, std::string_view piece) {
                return PieceIndexByName(&copy, piece);
            });
        } else
            network.ResolvePieceNames(name, PieceIndexLookup{});
    }
}

std::string FormatRoadLoadReport(bool roadsNotRead, bool patternNotRead, int missingSets,
                                 std::string_view missingText)
{
    std::string text;
    if (roadsNotRead)
        text = "Rozoz-I-Dizuv: some roads in this file could not be read";
    // When both parts failed this continues the sentence begun above; alone it needs its own
    // opening.
    if (patternNotRead)
        text += roadsNotRead ? "; the ground pattern could not be read"
                             : "Ground pattern: the ground pattern in this file could not be read";
    if (missingSets > 0) {
        if (!text.empty())
            text += "; ";
        text += missingText;
        // The text names one set, so only the others are counted: 2 missing gives "(and 1 more
        // road set)", 3 gives "(and 2 more road sets)".
        if (missingSets > 1) {
            text += " (and " + std::to_string(missingSets - 1) + " more road set";
            text += missingSets - 1 >= 2 ? "s)" : ")";
        }
    }
    return text.substr(0, std::min(text.size(), kReportLength));
}
