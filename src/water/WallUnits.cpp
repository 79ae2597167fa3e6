/*
 * Converts between feet typed by a user and the whole 1/256 ft units of the wall list, and gives
 * wall editing a free wall name and a distance test. The functions keep no state.
 */
#include "water/WallUnits.h"

#include "platform/NumberText.h"

#include <algorithm>
#include <cmath>

namespace walls {

int32_t FeetToUnits(double feet)
{
    if (std::isnan(feet))
        return 0;
    // Clamping first keeps the product within 256,000,000, which fits int32_t.
    feet = std::clamp(feet, -1000000.0, 1000000.0);
    // Halves round up: 2.5 units become 3, -2.5 become -2.
    return int32_t(std::floor(feet * kWallUnitsPerFoot + 0.5));
}

std::string FormatUnits(int32_t units)
{
    std::string text = platform::FormatFixed(double(units) / kWallUnitsPerFoot, 2);
    // Tiny negatives, such as -1 unit (-0.0039 ft), round to this text.
    if (text == "-0.00")
        text = "0.00";
    return text;
}

std::optional<double> ParseNumber(std::string_view text)
{
    if (std::none_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // Decimal only: no hexadecimal, no "inf" or "nan".
    for (char c : text)
        if (!(c >= '0' && c <= '9') && c != '.' && c != '-' && c != '+' && c != 'e' && c != 'E' && c != ' ' &&
            c != '\t')
            return std::nullopt;
    const std::optional<double> value = platform::ParseNumber(text);
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

std::string NewWallName(const CWallList& list)
{
    // Ends by N = count + 1 at the latest.
    for (int n = 1;; ++n) {
        const std::string name = "Wall " + std::to_string(n);
        bool taken = false;
        for (int i = 0; i < list.GetCount() && !taken; ++i)
            taken = platform::EqualsNoCase(list.GetWall(i)->name, name);
        if (!taken)
            return name;
    }
}

bool TooFarApart(const CWallList& list, int32_t ax, int32_t az, int32_t bx, int32_t bz)
{
    const double half = double(list.GetWorldFeet()) * kWallUnitsPerFoot / 2.0;
    // Doubles, because a squared int32_t difference could overflow.
    const double dx = double(bx) - ax, dz = double(bz) - az;
    return std::sqrt(dx * dx + dz * dz) > half;
}

} // namespace walls
