/*
 * Turns the text, positions, commands and keys of the editor's bars into values and back, with
 * free functions that keep no state between calls. Heights are whole numbers with 256 units to a
 * 2-ft step; a HeightKind decides whether the altitude functions read and show them in steps or in
 * feet. The two Sync functions convert what a bar holds when the kind of world changes, so they
 * need the earlier kind as well as the new one. Lookups that find no match give 0, a null pointer
 * or an empty optional.
 */
#include "app/BarRules.h"

#include "platform/NumberText.h"
#include "platform/WinCodes.h"
#include "track/Units.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Classic altitudes and steps read as the bar's decimal number: ',' counts as
// '.', no number and NaN are 0, and the result stays within +-100,000 steps.
double ReadSteps(std::string_view text)
{
    std::string buffer(text);
    std::replace(buffer.begin(), buffer.end(), ',', '.');
    double steps = platform::AtoF(buffer);
    // NaN has to go before the clamp: its comparisons are all false, so clamp would hand it on to
    // an integer conversion that is undefined for it.
    if (std::isnan(steps))
        return 0.0;
    return std::clamp(steps, -kAltitudeStepsBound, kAltitudeStepsBound);
}

// Rounds to the nearest unit, halves upward: 1.5 steps give 384. The bound applied in ReadSteps
// keeps the product well inside 32 bits.
int32_t StepsToHeight(double steps)
{
    return static_cast<int32_t>(std::floor(steps * 256.0 + 0.5));
}

// A height on a whole 2-ft step, halves away from zero.
int32_t RoundToWholeStep(int32_t height)
{
    return AltitudeSpinPosition(height) * 256;
}

// "%.2f" of the steps with the zeros after the point dropped (and the point
// when nothing is left after it); "-0" reads "0".
std::string DecimalStepsText(int32_t height)
{
    std::string text = platform::FormatFixed(height / 256.0, 2);
    if (text.find('.') != std::string::npos) {
        // The search for a point above protects whole numbers, and the loop stops at the point:
        // "100.00" ends as "100" and "1.50" as "1.5". A height of -1 prints as "-0.00" and is cut
        // to "-0", hence the last test.
        while (!text.empty() && text.back() == '0')
            text.pop_back();
        if (!text.empty() && text.back() == '.')
            text.pop_back();
    }
    if (text == "-0")
        text = "0";
    return text;
}

} // namespace

// Without a track the kind stays as default-constructed. For version 6 the highest altitude is at
// least 1, so the ranges built from it, such as -highest..highest, never turn over, which
// std::clamp requires.
HeightKind HeightKindOf(bool haveTrack, int terrainMode, bool version6, int32_t maxHeight)
{
    HeightKind kind;
    if (!haveTrack)
        return kind;
    kind.sixteenBit = terrainMode != 0;
    if (version6)
        kind.v6Highest = std::max(maxHeight, 1);
    return kind;
}

// --- Terrain Tools: altitude ---

AltitudeLimits AltitudeLimitsFor(const HeightKind& kind, int tool)
{
    if (!kind.Version6())
        return {};
    // The plane tool takes no altitude below 0, while the other tools may lower the ground by as
    // much as they may raise it.
    return {tool == kTerrainToolPlane ? 0 : -kind.v6Highest, kind.v6Highest};
}

// Reads feet for version 6 and steps otherwise; feet that cannot be read count as 0. An 8-bit
// terrain holds whole steps, so "1.5" becomes 2 steps (512) there but 384 on a 16-bit one. The
// result is not held to the tool's limits; AltitudeChanged and the Sync function do that.
int32_t ParseAltitude(std::string_view text, const HeightKind& kind)
{
    if (kind.Version6()) {
        int32_t value = 0;
        if (!ParseFeet(text, -kAltitudeFeetBound, kAltitudeFeetBound, value))
            return 0;
        return value;
    }
    double steps = ReadSteps(text);
    if (!kind.sixteenBit)
        steps = std::round(steps);
    return StepsToHeight(steps);
}

int AltitudeSpinPosition(int32_t height)
{
    // Widened to 64 bits so that neither negating the lowest int32 nor adding 128 near the highest
    // can overflow. Working on the magnitude sends halves away from zero: 384 gives 2 and -384
    // gives -2.
    const int64_t h = height;
    return static_cast<int>(h >= 0 ? (h + 128) / 256 : -((-h + 128) / 256));
}

std::string AltitudeText(int32_t height, const HeightKind& kind, int tool)
{
    const AltitudeLimits limits = AltitudeLimitsFor(kind, tool);
    if (kind.Version6())
        return FormatFeet(std::clamp(height, limits.lowest, limits.highest));
    if (!kind.sixteenBit)
        return std::to_string(std::clamp(AltitudeSpinPosition(height), -255, 255));
    return DecimalStepsText(std::clamp(height, -kClassicAltitudeBound, kClassicAltitudeBound));
}

// Steps from the text in the field, not from a stored height, so an unsent edit counts. One delta
// is a foot in version 6 and a tenth of a step otherwise: "1" stepped up once is 1.1 steps, or
// 282.
int32_t StepAltitude(std::string_view fieldText, int delta, const HeightKind& kind, int tool)
{
    if (kind.Version6()) {
        const AltitudeLimits limits = AltitudeLimitsFor(kind, tool);
        // Added in 64 bits so that a large delta reaches the clamp instead of overflowing first.
        const int64_t next = int64_t{ParseAltitude(fieldText, kind)} + int64_t{delta} * kHeightUnitsPerFoot;
        return static_cast<int32_t>(std::clamp<int64_t>(next, limits.lowest, limits.highest));
    }
    const double steps = std::clamp(ReadSteps(fieldText) + delta * 0.1, -255.0, 255.0);
    return StepsToHeight(steps);
}

// Tells the caller what to do with an edited field. The limits are tested before the tool, so a
// single-point altitude is stored only when it is in range; a value outside gives Replace with the
// nearer limit.
AltitudeEdit AltitudeChanged(std::string_view fieldText, const HeightKind& kind, int tool)
{
    const int32_t value = ParseAltitude(fieldText, kind);
    const AltitudeLimits limits = AltitudeLimitsFor(kind, tool);
    if (value < limits.lowest)
        return {AltitudeEdit::Replace, limits.lowest};
    if (value > limits.highest)
        return {AltitudeEdit::Replace, limits.highest};
    if (tool == kTerrainToolSinglePoint)
        return {AltitudeEdit::StoreSinglePoint, value};
    return {AltitudeEdit::Send, value};
}

// The plane and single-point tools each have their own remembered altitude, and the other tools
// share one. The reference points into kept, so it must not outlive it.
int32_t& KeptAltitudeOf(KeptAltitudes& kept, int tool)
{
    if (tool == kTerrainToolPlane)
        return kept.plane;
    if (tool == kTerrainToolSinglePoint)
        return kept.singlePoint;
    return kept.common;
}

int32_t KeptAltitudeOf(const KeptAltitudes& kept, int tool)
{
    // The copy lets the const form use the same choice of slot; the value is returned before the
    // copy goes away.
    KeptAltitudes copy = kept;
    return KeptAltitudeOf(copy, tool);
}

std::string InitialAltitudeText(int tool)
{
    if (tool == kTerrainToolPlane)
        return "100";
    if (tool == kTerrainToolSinglePoint)
        return "1";
    return "32";
}

std::string AltitudeLabel(const HeightKind& kind)
{
    return kind.Version6() ? "Altitude in ft" : "Altitude in steps";
}

// Carries the remembered altitudes and the field over to a new kind of terrain. The stored heights
// need only clamping or rounding, since their unit does not change, but the text does need the
// kind it was typed under. sync.field is assigned only where the field must be rewritten; between
// classic kinds it is otherwise left alone, so text being typed is not disturbed.
AltitudeSync SyncTerrainAltitude(std::optional<HeightKind> before, const HeightKind& now,
                                 const KeptAltitudes& kept, std::string_view fieldText, int tool)
{
    AltitudeSync sync;
    sync.kept = kept;
    sync.label = AltitudeLabel(now);
    // Before the first synchronisation the bar holds its starting whole steps.
    const HeightKind previous = before.value_or(HeightKind{});

    if (now.Version6()) {
        const int32_t highest = now.v6Highest;
        sync.kept.common = std::clamp(kept.common, -highest, highest);
        sync.kept.plane = std::clamp(kept.plane, 0, highest);
        sync.kept.singlePoint = std::clamp(kept.singlePoint, -highest, highest);
        const AltitudeLimits limits = AltitudeLimitsFor(now, tool);
        // The text still stands in the earlier unit: read as feet, a number of steps would come
        // out as another height.
        sync.field = std::clamp(ParseAltitude(fieldText, previous), limits.lowest, limits.highest);
        return sync;
    }

    // Brings a height into the classic range and, for an 8-bit terrain, onto a whole step.
    auto toClassic = [&](int32_t height) {
        height = std::clamp(height, -kClassicAltitudeBound, kClassicAltitudeBound);
        return now.sixteenBit ? height : RoundToWholeStep(height);
    };
    if (previous.Version6()) {
        sync.kept.common = toClassic(kept.common);
        sync.kept.plane = toClassic(kept.plane);
        sync.kept.singlePoint = toClassic(kept.singlePoint);
        sync.field = toClassic(ParseAltitude(fieldText, previous));
        return sync;
    }

    // Only the change from 16-bit to 8-bit loses precision; the other way, whole steps are valid
    // as they are.
    if (previous.sixteenBit && !now.sixteenBit) {
        sync.kept.common = RoundToWholeStep(kept.common);
        sync.kept.plane = RoundToWholeStep(kept.plane);
        sync.kept.singlePoint = RoundToWholeStep(kept.singlePoint);
        const int32_t current = ParseAltitude(fieldText, now);
        // Text that already reads as the whole number stays. "1.5" is read as 512, which would
        // show as "2", so the field gets the new height.
        if (fieldText != std::to_string(current / 256))
            sync.field = current;
    }
    return sync;
}

int BrushLimit(bool haveTrack, int terrainMode)
{
    return haveTrack && terrainMode == 3 ? 100 : 25;
}

int CorrectBrushSize(int value, int limit)
{
    if (value > limit)
        return limit;
    if (value < 1)
        return 1;
    return value;
}

// Takes blanks around the number, one sign and then digits only; one other character makes the
// whole text 0, so "12a" is 0 and not 12.
int ReadBarInt(std::string_view text)
{
    text = platform::TrimBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return 0;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return 0;
        // Stopping at 2^32 keeps the next multiplication by ten from overflowing however long the
        // text is, and is still too large for an int, so the range check below refuses it.
        value = std::min<int64_t>(value * 10 + (c - '0'), int64_t{1} << 32);
    }
    if (negative)
        value = -value;
    // A number no int holds is not a number the dialog manager gives either.
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
        return 0;
    return static_cast<int>(value);
}

int TerrainToolFromSetting(int stored)
{
    return stored >= 0 && stored < kTerrainToolCount ? stored : 0;
}

bool TerrainToolUsesBrush(int tool)
{
    return tool != kTerrainToolSinglePoint;
}

// --- Groundbox Tools ---

ClassicGroundBoxEdit ClassicGroundBoxTopChanged(int top, int bottom)
{
    // An accepted top is returned as a height, a refused one as the spin position to show instead.
    // With the bottom at 10, a top of 10 is corrected to 11 and a top of 300 to 255.
    if (bottom >= top || top >= 256)
        return {false, 0, bottom >= top ? std::clamp(bottom + 1, 1, 255) : 255};
    return {true, top * 256, 0};
}

ClassicGroundBoxEdit ClassicGroundBoxBottomChanged(int top, int bottom)
{
    // The mirror of the top's rule: with the top at 5, a bottom of 5 is corrected to 4, and a
    // negative one to 0.
    if (bottom >= 0 && bottom < top)
        return {true, bottom * 256, 0};
    return {false, 0, bottom < 0 ? 0 : std::clamp(top - 1, 0, 254)};
}

std::optional<int32_t> V6GroundBoxTopChanged(std::string_view text, int32_t bottom, int32_t highest)
{
    int32_t value = 0;
    if (!ParseFeet(text, -kGroundBoxFeetBound, kGroundBoxFeetBound, value))
        return std::nullopt;
    // The clamp serves as a test here: a value it would move is refused, not corrected, so
    // half-typed text does not change the box.
    if (ClampAboveBottom(value, bottom, highest) != value)
        return std::nullopt;
    return value;
}

std::optional<int32_t> V6GroundBoxBottomChanged(std::string_view text, int32_t top)
{
    int32_t value = 0;
    if (!ParseFeet(text, -kGroundBoxFeetBound, kGroundBoxFeetBound, value))
        return std::nullopt;
    if (ClampBelowTop(value, top) != value)
        return std::nullopt;
    return value;
}

int32_t V6GroundBoxTopLeft(std::string_view text, int32_t currentTop, int32_t bottom, int32_t highest)
{
    // Starting from the current top keeps it when the text sets no value. Unlike
    // V6GroundBoxTopChanged, this always gives a top, moved into range if need be.
    int32_t value = currentTop;
    ParseFeet(text, -kGroundBoxFeetBound, kGroundBoxFeetBound, value);
    return ClampAboveBottom(value, bottom, highest);
}

int32_t V6GroundBoxBottomLeft(std::string_view text, int32_t currentBottom, int32_t top)
{
    int32_t value = currentBottom;
    ParseFeet(text, -kGroundBoxFeetBound, kGroundBoxFeetBound, value);
    return ClampBelowTop(value, top);
}

// Moves one edge by whole feet while the other stays put and bounds it.
int32_t StepGroundBoxValue(bool top, int delta, int32_t currentTop, int32_t currentBottom, int32_t highest)
{
    const int32_t step = delta * kHeightUnitsPerFoot;
    if (top)
        return ClampAboveBottom(currentTop + step, currentBottom, highest);
    return ClampBelowTop(currentBottom + step, currentTop);
}

int ClassicGroundBoxKeyStep(bool top, int position, int delta)
{
    // The top keeps to 1..255 and the bottom to 0..254, which leaves each a step of room for the
    // other. Only the sign of delta counts: 5 moves one step, like 1.
    const int lowest = top ? 1 : 0;
    const int highest = top ? 255 : 254;
    if (delta > 0)
        return position < highest ? position + 1 : position;
    if (delta < 0)
        return position > lowest ? position - 1 : position;
    return position;
}

GroundBoxSync SyncGroundBoxBar(int32_t lastHighest, int32_t highest, int32_t frameTop, int32_t frameBottom,
                               int classicTop, int classicBottom)
{
    GroundBoxSync sync;
    sync.top = frameTop;
    sync.bottom = frameBottom;
    const bool wasVersion6 = lastHighest > 0;
    if (highest > 0) {
        sync.toVersion6 = true;
        // Coming from a classic world the spin positions are the source, in whole steps; within
        // version 6 the frame's own heights are.
        int32_t top = wasVersion6 ? frameTop : classicTop * 256;
        int32_t bottom = wasVersion6 ? frameBottom : classicBottom * 256;
        // The top is settled first, against a bottom of 0, because the bottom is then clamped
        // below the new top.
        top = ClampAboveBottom(top, 0, highest);
        bottom = ClampBelowTop(bottom, top);
        sync.top = top;
        sync.bottom = bottom;
    } else if (wasVersion6) {
        sync.toClassic = true;
        // Rounds both edges to steps and keeps them at least one apart: a top of 600 and a bottom
        // of 520 both round to 2, so the bottom drops to 1 and the heights become 512 and 256.
        const int top = std::clamp((frameTop + 128) / 256, 1, 255);
        const int bottom = std::max(std::min(top - 1, (frameBottom + 128) / 256), 0);
        sync.topSpin = top;
        sync.bottomSpin = bottom;
        sync.top = top * 256;
        sync.bottom = bottom * 256;
    }
    return sync;
}

int GroundBoxPaintTool(int checkId, bool checked)
{
    if (!checked)
        return 0;
    // The tool number is the check box's place in the list plus one, which leaves 0 to mean no
    // tool.
    for (std::size_t i = 0; i < kGroundBoxPaintChecks.size(); ++i)
        if (kGroundBoxPaintChecks[i] == checkId)
            return static_cast<int>(i) + 1;
    return 0;
}

// --- View Controls and the View menu ---

int GammaSliderPosition(float gamma)
{
    // The product stays a float, as the stored setting is one: 0.7f x 10 is 7, not 6.
    const float tenths = gamma * 10.0f;
    // A value no int holds converts to the smallest int, which the slider shows at its minimum.
    if (!(tenths > -2147483648.0f && tenths < 2147483648.0f))
        return 5;
    // NaN fails the range test above, so this cast is defined. It drops the fraction: a gamma of
    // 1.28 gives 12.
    return std::clamp(static_cast<int>(tenths), 5, 20);
}

float GammaFromSlider(int position)
{
    return static_cast<float>(position) / 10.0f;
}

std::string GammaLabel(int position)
{
    std::string number = platform::FormatFixed(position / 10.0, 1);
    if (number.size() < 3)
        number.insert(0, 3 - number.size(), ' ');
    return "Gamma " + number;
}

int GridSliderPosition(int gridSize)
{
    // One slider position is 8 cells, so the slider spans 16 to 256, and a size of 100 shows at
    // 12.
    return std::clamp(gridSize / 8, 2, 32);
}

std::string GridSizeLabel(int distance)
{
    return "Grid size " + std::to_string(distance);
}

int ViewDistance(bool openGL, int mode, int gridSize, int worldCells)
{
    // Without OpenGL the mode is ignored and the grid size is capped at 128.
    if (!openGL)
        return std::min(gridSize, 128);
    if (mode == 1)
        return 256; // on a 256-cell world the same as the whole world
    if (mode == 2)
        return worldCells;
    return gridSize;
}

int ViewDistanceRadio(int mode, int worldCells)
{
    // On a world of 256 cells or fewer the 256 choice is off, so a stored mode 1 shows as the last
    // radio button.
    if (mode == 1 && !ViewDistance256Enabled(worldCells))
        return kViewDistanceRadioLast;
    if (mode < 0 || mode > 2)
        return kViewDistanceRadioFirst;
    return kViewDistanceRadioFirst + mode;
}

bool ViewDistance256Enabled(int worldCells)
{
    return worldCells > 256;
}

int WireFrameStyle(int checkState)
{
    return checkState == 1 || checkState == 2 ? checkState : 0;
}

int FovFromCommand(int command)
{
    // Each command adds 10 degrees to 50, so the third one gives 70; 0 marks a command outside the
    // range.
    if (command >= kFovFirstCommand && command < kFovLegacyCommand)
        return 50 + (command - kFovFirstCommand) * 10;
    return 0;
}

int PreviewWeatherFromCommand(int command)
{
    // The first weather command also gives 0, so the result alone does not tell it from a command
    // outside the range.
    if (command >= kPreviewWeatherFirstCommand && command <= kPreviewWeatherLastCommand)
        return command - kPreviewWeatherFirstCommand;
    return 0;
}

int32_t DisplaySizeValue(int displaySize)
{
    static constexpr std::array<std::array<int32_t, 2>, 4> sizes{
        {{640, 480}, {800, 600}, {1024, 768}, {1920, 1080}}};
    if (displaySize < 0 || displaySize >= static_cast<int>(sizes.size()))
        return 0;
    const auto& [width, height] = sizes[static_cast<std::size_t>(displaySize)];
    // Packs the width into the low 16 bits and the height above them: 640 x 480 gives 31457920.
    return width + height * 65536;
}

// --- Edit modes ---

const EditModeCommand* EditModeByCommand(int command)
{
    for (const EditModeCommand& entry : kEditModeCommands)
        if (entry.command == command)
            return &entry;
    return nullptr;
}

const EditModeCommand* EditModeByMode(int mode)
{
    for (const EditModeCommand& entry : kEditModeCommands)
        if (entry.mode == mode)
            return &entry;
    return nullptr;
}

int EditModeBar(int mode)
{
    const EditModeCommand* entry = EditModeByMode(mode);
    return entry ? entry->bar : 0;
}

// Splits the room between the controls and the bar below a kept or full height. Later lines win
// over earlier ones, so the controls' least height beats the bar's, and the room beats both. With
// room 250, kept 100, controls 200 and 80, and bar 120 and 60, the controls grow to 130, as the
// bar needs no more than 120. With room 100 they get 80 and the bar 20.
int ControlsHeightBesideBar(int room, int kept, int controlsWhole, int controlsLeast, int barWhole,
                            int barLeast)
{
    int height = kept > 0 ? kept : controlsWhole;
    height = std::max(height, room - barWhole);
    height = std::min({height, controlsWhole, room - barLeast});
    height = std::max(height, controlsLeast);
    return std::clamp(height, 0, std::max(0, room));
}

bool WallModeAllowed(int raceRulesMode)
{
    return raceRulesMode == 1 || raceRulesMode == 2;
}

std::string WallsButtonTip(bool allowed)
{
    if (allowed)
        return "Edit Walls";
    return "Edit Walls (off: walls belong to Drag tracks with New-style drag ticked and to Parallel tracks; "
           "set the type in Track Components)";
}

std::string AltitudeFieldTip(bool version6)
{
    return version6 ? "How far a brush raises the ground, in ft; a negative amount lowers it."
                    : "How far a brush raises the ground, in steps of 2 ft; a negative amount lowers it.";
}

// --- Course Tools ---

bool CourseShowsLanes(int raceType, int raceRulesMode)
{
    return raceType == 1 || raceRulesMode == 2;
}

CourseLabels CourseToolLabels(bool lanes)
{
    if (lanes)
        return {"Lane 1", "Lane 2", "Always show lanes"};
    return {"Main (0)", "1", "Always show main"};
}

// --- Status panes ---

std::string XStatusText(int x)
{
    return "X: " + std::to_string(x);
}

std::string YStatusText(int y)
{
    return "Y: " + std::to_string(y);
}

std::string ZStatusText(int32_t value, bool version6)
{
    if (version6)
        return "Z: " + FormatFeet(value) + " ft";
    return "Z: " + std::to_string(value);
}

std::string GroundStatusText(int32_t height, const HeightKind& kind)
{
    // Tested before the formatting, which would print the marker as if it were a height.
    if (height == kNoGroundHeight)
        return {};
    if (kind.Version6())
        return "Ground " + FormatFeet(height) + " ft";
    if (kind.sixteenBit)
        return "Ground " + platform::FormatFixed(height / 256.0, 2) + " steps";
    // Adding half a step first makes this the nearest step, with halves going up: -384 shows as
    // -1, where AltitudeSpinPosition gives -2.
    const int64_t steps = (int64_t{height} + 128) >> 8; // rounded down, also below zero
    return "Ground " + std::to_string(steps) + " steps";
}

// --- Keys ---

int ObjectKeyStep(ObjectStep step, bool shift, bool ctrl, bool sitUnits)
{
    // Ctrl alone counts as no modifier. Both keys together give the finest step for moving,
    // raising and tilting but the coarsest for size, and shift makes a tilt finer while it makes
    // the other steps larger. sitUnits matters only to a move with both keys.
    const bool both = shift && ctrl;
    switch (step) {
    case ObjectStep::Size:
        return both ? 25 : shift ? 10 : 1;
    case ObjectStep::Move:
        return both ? (sitUnits ? 200 : 100) : shift ? 100000 : 10000;
    case ObjectStep::Raise:
        return both ? 10 : shift ? 500 : 100;
    case ObjectStep::Tilt:
        return both ? 1 : shift ? 10 : 100;
    }
    return 0;
}

// Finds the key's action code and its signed amount: C with shift gives code 41 and -100000. An
// empty result means the key is not an object key.
std::optional<ObjectKeyAction> ObjectKey(int vk, bool shift, bool ctrl, bool sitUnits)
{
    struct Entry
    {
        int vk;
        int code;
        int sign;
        ObjectStep step;
    };
    static constexpr Entry entries[] = {
        {'1', 45, 1, ObjectStep::Size},   {'2', 45, -1, ObjectStep::Size},
        {'3', 46, 1, ObjectStep::Size},   {'4', 46, -1, ObjectStep::Size},
        {'5', 47, 1, ObjectStep::Size},   {'6', 47, -1, ObjectStep::Size},
        {'D', 41, 1, ObjectStep::Move},   {'C', 41, -1, ObjectStep::Move},
        {'F', 42, 1, ObjectStep::Move},   {'V', 42, -1, ObjectStep::Move},
        {'G', 43, 1, ObjectStep::Tilt},   {'B', 43, -1, ObjectStep::Tilt},
        {'H', 44, 1, ObjectStep::Tilt},   {'N', 44, -1, ObjectStep::Tilt},
        {'S', 38, 1, ObjectStep::Raise},  {platform::VK_OEM_6, 38, 1, ObjectStep::Raise},
        {'X', 38, -1, ObjectStep::Raise}, {platform::VK_OEM_4, 38, -1, ObjectStep::Raise},
    };
    for (const Entry& entry : entries)
        if (entry.vk == vk)
            return ObjectKeyAction{entry.code, entry.sign * ObjectKeyStep(entry.step, shift, ctrl, sitUnits)};
    return std::nullopt;
}

int HeightKeyDirection(int vk)
{
    if (vk == 'S' || vk == platform::VK_OEM_6)
        return 1;
    if (vk == 'X' || vk == platform::VK_OEM_4)
        return -1;
    return 0;
}

std::optional<int> OrientationAfterKey(int vk, int orientation)
{
    if (vk != platform::VK_TAB)
        return std::nullopt;
    // Runs through 0..7 and back to 0; a value above 7 also restarts at 0.
    return orientation >= 7 ? 0 : orientation + 1;
}

// At either end of 0..6 the curvature comes back unchanged, not empty, so the caller can tell a
// curvature key at its limit from some other key.
std::optional<int> CurvatureAfterKey(int vk, int curvature)
{
    if (vk == platform::VK_ADD || vk == platform::VK_OEM_PLUS)
        return curvature < 6 ? curvature + 1 : curvature;
    if (vk == platform::VK_SUBTRACT || vk == platform::VK_OEM_MINUS)
        return curvature > 0 ? curvature - 1 : curvature;
    return std::nullopt;
}

int EightBitAltitudeKeyStep(int position, int delta)
{
    // One whole step by the sign of delta, within -255..255, the range AltitudeText shows for an
    // 8-bit terrain.
    if (delta > 0)
        return position < 255 ? position + 1 : position;
    if (delta < 0)
        return position > -255 ? position - 1 : position;
    return position;
}
