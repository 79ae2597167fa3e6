#pragma once

// The Truck Properties dialog's arithmetic and the enabling of the view's
// dialog commands: plain values, so the rules are tested without widgets.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The heading in radians as whole degrees in the dialog: below 0 gains 360,
// above 360 loses 360 (360 itself stays).
int TruckAngleDegrees(float heading);
float TruckHeadingFromDegrees(int degrees);
// Reverse: the heading turns half round; the angle is not wrapped.
float ReversedTruckHeading(float heading);

// A version-6 height typed in feet as 2-ft steps (at most highest / 256);
// none when the text is not a number. highest is in 1/128 ft.
std::optional<int32_t> TruckHeightFromFeetText(std::string_view text, int32_t highest);

// One step of the height spin on a version-6 track: the text's value (or the
// last one when it does not parse) moves one foot a step, never below 0; the
// new remembered value and the text to show (held to the highest height).
struct TruckHeightSpin
{
    int32_t value = 0; // 1/128 ft
    std::string text;
};
TruckHeightSpin StepTruckHeight(std::string_view text, int32_t last, int steps, int32_t highest);

// The view's dialog commands and when the menus offer them.
struct DialogCommandState
{
    bool viewOnly = false;
    bool mtm2 = false;
    bool transitionsVisible = false;
};
// False for a command this table does not know.
bool IsDialogCommandEnabled(int command, const DialogCommandState& state);
