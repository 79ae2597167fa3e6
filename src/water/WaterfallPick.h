#pragma once

// The waterfall tool's plain decisions: which waterfall lies under a ground
// point, and whether a clicked crest point is taken.

#include "water/WaterfallList.h"

#include <optional>
#include <span>

// The first of the first 64 waterfalls with at least 2 points whose crest
// passes within 1, 3, 6 or 12 ft (tried in that order) of (x, z) in feet; the
// point is moved by whole worlds to lie within half a world of each crest's
// first point. -1 for none.
int PickWaterfallAt(const CWaterfallList& list, int worldCells, double xFeet, double zFeet);

// The crest point a click at (x, z) feet gives, masked into the world; none
// when 8 points are drawn or it lies under 2 ft (wrapped) from the last one.
std::optional<WaterfallPoint> NextCrestPoint(std::span<const WaterfallPoint> drawn, int worldCells,
                                             double xFeet, double zFeet);
