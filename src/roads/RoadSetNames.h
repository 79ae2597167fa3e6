#pragma once

// The bookkeeping between a track's roads and the road sets (pattern
// folders) that paint them: which sets the roads use, the piece names the
// project writer stores, re-finding pieces by name when the patterns change,
// and the text shown for a set that cannot be found.

#include "roads/PaintSet.h"
#include "roads/RoadNetwork.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The paint set of a road-set name, or null when there is none (no Patterns
// window, no folder of that name).
using RoadSetSource = std::function<const CPaintSet*(std::string_view setName)>;
// Set name -> its piece names in piece order.
using PieceNameMap = std::map<std::string, std::vector<std::string>, std::less<>>;

// The distinct set names of the used roads, in road-slot order (case counts).
std::vector<std::string> CollectRoadSetNames(const CRoadNetwork& network);
// Adds set -> piece names for each set of the network the source supplies and
// the map does not hold yet.
void CollectPieceNames(const CRoadNetwork& network, PieceNameMap& map, const RoadSetSource& source);
// The stored name of that piece, or "".
std::string PieceNameFromMap(const PieceNameMap* map, std::string_view setName, int piece);
// The first piece whose name equals the given one in its first 39
// characters, or -1 (no set, an empty name, no such piece).
int PieceIndexByName(const CPaintSet* set, std::string_view pieceName);

// "Rozoz-I-Dizuv: no folder '...' in ... - its roads can't be edited"; an
// empty patterns path reads "the patterns file".
std::string FormatMissingRoadSetText(std::string_view setName, std::string_view patternsPath);

// For each set of the network (with all false, only those with unresolved
// placements): resolves them from the source's set, or counts the set as
// missing. Returns the missing count; the first missing name in firstMissing.
int ResolveRoadSets(CRoadNetwork& network, bool all, const RoadSetSource& source, std::string* firstMissing);
// Every placement of every set looked up again by name (after the patterns
// file changed); sets the source lacks get no lookup and become unresolved.
void ResolveAllRoadSets(CRoadNetwork& network, const RoadSetSource& source);

// The report after a track was opened; empty when there is nothing to say.
std::string FormatRoadLoadReport(bool roadsNotRead, bool patternNotRead, int missingSets,
                                 std::string_view missingText);
