#pragma once

// What the Object Properties window and the Group Properties dialog decide,
// apart from their widgets: units and angle wrapping, the nudge keys, which
// rows a type shows, the checkpoint rows and role readout, the window's
// resize arithmetic, the group dialog's field checks and the sound picker's
// name rule.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// ---- Units ----
// Degrees for display: 360 added while below 0, subtracted while above 360.
double WrapDegrees(double degrees);
double DegreesFromRadians(double radians);
double RadiansFromDegrees(double degrees);
// X and Y are stored in half-feet; the boxes show feet when the program
// shows object X/Y in situation-file units.
double PositionToDisplay(double halfFeet, bool feetMode);
double PositionFromDisplay(double shown, bool feetMode);

// ---- Keyboard nudges ----
enum class NudgeField
{
    None,
    X,
    Y,
    AboveGround,
    Orientation,
    Pitch,
    Tilt,
};
struct Nudge
{
    NudgeField field = NudgeField::None;
    double step = 0.0; // signed; X and Y in half-feet, angles in degrees, height in 2-ft steps
};
// The nudge of a letter key (its virtual-key code); None for other keys, with
// Alt down, or with Ctrl down without Shift.
Nudge NudgeForKey(int vk, bool shift, bool ctrl, bool alt, bool feetMode);
// The value after a nudge: X and Y never below 0, angles kept in 0..360.
double ApplyNudge(NudgeField field, double value, double step);

// ---- Rows by type ----
struct ObjectTypeRows
{
    bool sequence = false;   // Checkpoint
    bool velocities = false; // Train, Moving
    bool light = false;
    bool fog = false;
    bool levelAndSounds = true; // all but Ramp and Top-Crush
    bool topCrush = false;      // cab offset and cab model
    bool modelIsBase = false;   // the model label reads "Base"
};
ObjectTypeRows RowsForTypeIndex(int typeIndex);

struct CheckpointRows
{
    bool splitShown = false;
    bool laneShown = false;
    bool roleShown = false;
    bool mainRouteShown = false;
    bool splitEnabled = false;
    bool laneEnabled = false;
    bool roleEnabled = false;
};
CheckpointRows CheckpointRowsFor(int raceRulesMode, int typeIndex, bool hasCopies, int splitIndex);
// "%s (checkpoint %d of %d)" for a Checkpoint whose sequence text is a whole
// number, "" otherwise.
std::string CheckpointRoleReadout(int raceRulesMode, int typeIndex, std::string_view sequenceText,
                                  std::span<const int32_t> otherNumbers, int splitIndex);
// A whole number in base 10 filling the text (blanks around it allowed).
std::optional<int32_t> ParseWholeNumber(std::string_view text);

// ---- Window size and layout ----
struct PropertiesControlRect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PropertiesControlRect&) const = default;
};
// A control's rectangle for a client that is extraWidth and extraHeight larger
// than at creation (negative amounts count as 0).
PropertiesControlRect LayoutPropertiesControl(int id, const PropertiesControlRect& atCreation, int extraWidth,
                                              int extraHeight);
// The size the window opens with: the remembered one, unless it is smaller
// than at creation in either direction or larger than the screen; then 140 px
// wider than at creation.
std::array<int, 2> OpeningPropertiesSize(std::array<int, 2> remembered, std::array<int, 2> atCreation,
                                         std::array<int, 2> screen);

// ---- Group Properties fields ----
inline constexpr int kGroupFields = 8;
const char* GroupFieldName(int field);
bool GroupFieldIsWhole(int field);
// The field's number when the text (blanks around it removed) reads whole as
// one of its kind: a base-10 whole number for 0, 5, 6, 7, a finite real for 1..4.
std::optional<double> ReadGroupField(int field, std::string_view text);
// Not empty, different from its opened text and readable.
bool IsGroupFieldEdited(int field, std::string_view text, std::string_view opened);
// The refusal of a text that does not read as the field's kind.
std::string GroupFieldRefusal(int field, std::string_view text);
// The label of placement field 1..4 in either mode.
const char* GroupPlacementLabel(int field, bool moveAsOne);

// ---- Sound and model pickers ----
struct PickedSound
{
    std::string name;    // the title without extension, upper case
    std::string folder;  // the folder the sound folder setting becomes
    std::string refusal; // not empty: the file cannot be used
};
// A blank in the file's name cannot be stored (no short names here): refused.
PickedSound SoundFromWavPath(std::string_view path);
// A frame model named inside a keyframed model is loaded only by a bare name.
bool IsBareFrameName(std::string_view name);
// The frame models a keyframed model names that a cab picker loads: bare
// names of at most 24 characters, each once, upper case.
std::vector<std::string> TopCrushFrameNames(std::span<const std::string> keyframeNames);
