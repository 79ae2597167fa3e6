#pragma once

// A road-set folder of patterns made into a paint set: the folder's patterns,
// in slot order, become the set's pieces (or its corner template), with the
// straights and the user's joins they carry.

#include "roads/PaintSet.h"
#include "roads/PatternFile.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

// Fills the set from the records, in list order.
void BuildPaintSetFromRecords(std::span<const PatternFileRecord> records, std::string_view setName,
                              CPaintSet& set);

// The corner rule: an L of two joins and a join to an N-S or E-W straight
// become that join and one join into a diagonal. Returns the new count (2)
// when the rule applied, else the count unchanged; joins holds the result.
int MatchCornerJoins(const CPaintSet& set, int piece, std::vector<PieceJoin>& joins);

// The index of the name in the list (letter case ignored), or -1.
int FindSetTextureName(std::span<const std::string> names, std::string_view name);
