#pragma once

// Number text of the wall dialog and the wall tool: feet in the fields, whole
// 1/256 ft in the wall list.

#include "water/WallList.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace walls {

// Feet limited to +-1,000,000, as floor(feet x 256 + 0.5).
int32_t FeetToUnits(double feet);
// "%.2f" of the units in feet; never "-0.00".
std::string FormatUnits(int32_t units);
// An edit's number: at least one digit and a finite decimal number, else none.
std::optional<double> ParseNumber(std::string_view text);

// "Wall N" with the smallest N from 1 that no wall is named (case ignored).
std::string NewWallName(const CWallList& list);
// True when b lies more than half the world's width from a (1/256 ft).
bool TooFarApart(const CWallList& list, int32_t ax, int32_t az, int32_t bx, int32_t bz);

} // namespace walls
