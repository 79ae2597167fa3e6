/*
 * Converts truck headings and heights between stored units and dialog values, and decides from the
 * command number and view state whether a dialog command is offered. The functions keep no state:
 * the spin's remembered value comes in as an argument and goes back in the result.
 */
#include "track/TruckProperties.h"

#include "track/Units.h"

#include <algorithm>
#include <cmath>
#include <numbers>

int TruckAngleDegrees(float heading)
{
    // The cast drops the fraction toward zero: -0.5 rad is -28.6, becomes -28 and then shows as
    // 332.
    int degrees = int(double(heading) * 180.0 / std::numbers::pi);
    while (degrees < 0)
        degrees += 360;
    while (degrees > 360)
        degrees -= 360;
    return degrees;
}

float TruckHeadingFromDegrees(int degrees)
{
    return float(double(degrees) * std::numbers::pi / 180.0);
}

float ReversedTruckHeading(float heading)
{
    return heading + float(std::numbers::pi);
}

std::optional<int32_t> TruckHeightFromFeetText(std::string_view text, int32_t highest)
{
    int32_t value = 0;
    if (!ParseFeet(text, 0, std::max(highest, 0), value))
        return std::nullopt;
    // Adding half a step rounds to the nearest: 3 ft is 384, and 512 >> 8 gives 2.
    return std::min((value + 128) >> 8, std::max(highest, 0) / 256);
}

TruckHeightSpin StepTruckHeight(std::string_view text, int32_t last, int steps, int32_t highest)
{
    highest = std::max(highest, 0);
    int32_t value = last;
    // A failed parse leaves value at last.
    ParseFeet(text, 0, highest, value);
    int64_t next = int64_t(value) + int64_t(steps) * 128;
    next = std::clamp<int64_t>(next, 0, INT32_MAX);
    TruckHeightSpin result;
    result.value = int32_t(next);
    // Only the text is capped; the remembered value can run past highest.
    result.text = FormatFeet(std::min(result.value, highest));
    return result;
}

bool IsDialogCommandEnabled(int command, const DialogCommandState& s)
{
    switch (command) {
    case 32828: // Lighting
    case 32897: // Palette
    case 32943: // Vegetation
    case 32842: // Random Terrain
    case 33208: // Import Heightmap
    case 33255: // Track Type
        return !s.viewOnly;
    case 32899: // Texture Transitions
        return !s.viewOnly && !s.transitionsVisible;
    case 32873: // Weather Mask
        return !s.viewOnly && s.mtm2;
    case 32805: // Display Models Box
    case 32870: // Display Patterns Box
    case 32815: // truck Reverse
    case 32814: // truck Properties
        return true;
    default:
        return false;
    }
}
