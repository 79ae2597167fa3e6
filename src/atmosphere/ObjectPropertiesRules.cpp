/*
 * Stateless rules that turn plain values from two property windows into what those windows show,
 * accept or refuse. A key press becomes a signed step in NudgeForKey, and ApplyNudge combines that
 * step with the old value to give the new one. Typed whole numbers go through ParseWholeNumber,
 * which serves both the checkpoint readout and the group fields, so a change to what it accepts
 * reaches both. Failure is reported in the return value, as an empty optional, an empty string or
 * a refusal text.
 */
#include "atmosphere/ObjectPropertiesRules.h"

#include "platform/NumberText.h"
#include "platform/WinCodes.h"
#include "pod/Checkpoints.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <vector>

namespace {

constexpr double kPi = 3.1415926535898;

bool IsOneOf(int id, std::initializer_list<int> ids)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

} // namespace

// Both ends are kept as they are, so 0 stays 0 and 360 stays 360; -0.5 becomes 359.5 and 725
// becomes 5.
double WrapDegrees(double degrees)
{
    // An infinity would never leave the loops below, because adding or taking 360 does not change
    // it.
    if (!std::isfinite(degrees))
        return 0.0;
    while (degrees < 0.0)
        degrees += 360.0;
    while (degrees > 360.0)
        degrees -= 360.0;
    return degrees;
}

double DegreesFromRadians(double radians)
{
    return radians * 180.0 / kPi;
}

double RadiansFromDegrees(double degrees)
{
    return degrees * kPi / 180.0;
}

// In feet mode 30 half-feet show as 15. PositionFromDisplay has to stay the exact inverse, or a
// value would change by being shown and read back.
double PositionToDisplay(double halfFeet, bool feetMode)
{
    return feetMode ? halfFeet * 0.5 : halfFeet;
}

double PositionFromDisplay(double shown, bool feetMode)
{
    return feetMode ? shown * 2.0 : shown;
}

Nudge NudgeForKey(int vk, bool shift, bool ctrl, bool alt, bool feetMode)
{
    if (alt || (ctrl && !shift))
        return {};
    // Ctrl is tested first because Shift is down as well whenever Ctrl gets past the return above.
    const int column = ctrl ? 2 : shift ? 1 : 0;
    struct Row
    {
        int down;
        int up;
        NudgeField field;
        // Indexed by column: bare key, Shift, Ctrl with Shift. Shift is not the coarser step
        // everywhere: it raises Orientation from 1 to 10 but lowers Pitch and Tilt from 1 to 0.1.
        std::array<double, 3> steps;
    };
    // Steps are in stored half-feet, so 0.2 moves the shown number by 0.1 in feet mode, the same
    // as 0.1 does otherwise. The 10 and 100 are not adjusted and show as 5 and 50 feet.
    const double fine = feetMode ? 0.2 : 0.1;
    const Row rows[] = {
        {'C', 'D', NudgeField::X, {10.0, 100.0, fine}},
        {'V', 'F', NudgeField::Y, {10.0, 100.0, fine}},
        {'X', 'S', NudgeField::AboveGround, {1.0, 5.0, 0.1}},
        {'T', 'R', NudgeField::Orientation, {1.0, 10.0, 0.01}},
        {'B', 'G', NudgeField::Pitch, {1.0, 0.1, 0.01}},
        {'N', 'H', NudgeField::Tilt, {1.0, 0.1, 0.01}},
    };
    for (const Row& row : rows) {
        const double step = row.steps[std::size_t(column)];
        if (vk == row.down)
            return {row.field, -step};
        if (vk == row.up)
            return {row.field, step};
    }
    return {};
}

// X at 4 with a step of -10 stops at 0, and an angle of 0.5 with a step of -1 wraps to 359.5.
// Height above ground has no limit here and may go negative.
double ApplyNudge(NudgeField field, double value, double step)
{
    switch (field) {
    case NudgeField::X:
    case NudgeField::Y:
        return std::max(0.0, value + step);
    case NudgeField::Orientation:
    case NudgeField::Pitch:
    case NudgeField::Tilt:
        return WrapDegrees(value + step);
    case NudgeField::AboveGround:
        return value + step;
    case NudgeField::None:
        break;
    }
    return value;
}

// An index not named here, negative ones included, gets the level and sounds rows and nothing
// else.
ObjectTypeRows RowsForTypeIndex(int typeIndex)
{
    ObjectTypeRows rows;
    rows.sequence = typeIndex == 6;
    rows.velocities = typeIndex == 10 || typeIndex == 13;
    rows.light = typeIndex == 12;
    rows.fog = typeIndex == 14;
    rows.levelAndSounds = typeIndex != 15 && typeIndex != 16;
    rows.topCrush = typeIndex == 16;
    rows.modelIsBase = typeIndex == 16;
    return rows;
}

// Shown and enabled are decided separately: race rules mode 0 hides all four rows, yet the enabled
// flags still follow the type and the split.
CheckpointRows CheckpointRowsFor(int raceRulesMode, int typeIndex, bool hasCopies, int splitIndex)
{
    CheckpointRows rows;
    const bool checkpoint = typeIndex == 6;
    if (raceRulesMode != 0) {
        rows.splitShown = rows.roleShown = true;
        rows.laneShown = raceRulesMode != 3;
        rows.mainRouteShown = checkpoint && hasCopies && splitIndex == kSplitAnyCopy;
    }
    rows.splitEnabled = rows.roleEnabled = checkpoint;
    rows.laneEnabled = checkpoint && splitIndex == kSplitPerLane;
    return rows;
}

// The whole text must be consumed, so "12a" and "3.5" fail, as does a number outside the 32-bit
// range.
std::optional<int32_t> ParseWholeNumber(std::string_view text)
{
    text = platform::TrimBlanks(text);
    // std::from_chars takes a leading minus but no plus, so one plus is removed first.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty() || text.front() == '+')
        return std::nullopt;
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Ranks the number among the distinct numbers of the other checkpoints. With others 1, 2, 2, 4 the
// distinct ones are 1, 2, 4; a sequence of 3 has two below it and is new, which reads as
// checkpoint 3 of 4.
std::string CheckpointRoleReadout(int raceRulesMode, int typeIndex, std::string_view sequenceText,
                                  std::span<const int32_t> otherNumbers, int splitIndex)
{
    if (typeIndex != 6)
        return {};
    const std::optional<int32_t> number = ParseWholeNumber(sequenceText);
    if (!number)
        return {};
    std::vector<int32_t> distinct(otherNumbers.begin(), otherNumbers.end());
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    const int below = int(std::lower_bound(distinct.begin(), distinct.end(), *number) - distinct.begin());
    const bool shared = std::binary_search(distinct.begin(), distinct.end(), *number);
    // A number that is already taken adds nothing to the total when a split is chosen, so 2 among
    // 1, 2, 4 is checkpoint 2 of 3. With kSplitNone it still counts as one more, giving 2 of 4.
    const int total = int(distinct.size()) + (shared && splitIndex != kSplitNone ? 0 : 1);
    static constexpr const char* kRoleNames[] = {"Pre-stage", "Stage", "Launch", "Finish", "Gate"};
    const int role = DefaultCheckpointRole(raceRulesMode, below, total);
    const char* name = role >= 1 && role <= 5 ? kRoleNames[role - 1] : "Gate";
    char text[96];
    std::snprintf(text, sizeof text, "%s (checkpoint %d of %d)", name, below + 1, total);
    return text;
}

// Sorts controls by id into groups that move, widen or do both as the client grows. An id in no
// group keeps its creation rectangle, and no control changes height.
PropertiesControlRect LayoutPropertiesControl(int id, const PropertiesControlRect& atCreation, int extraWidth,
                                              int extraHeight)
{
    const int w = std::max(extraWidth, 0);
    const int h = std::max(extraHeight, 0);
    const int c = w / 3;
    // Integer halves and thirds lose a remainder, so the last control of a split row takes w - e
    // or w - 2 * c. With w = 101, e is 50 and the right-hand control widens by 51, which keeps its
    // right edge moving by the full 101.
    const int e = w / 2;
    int right = 0;
    int down = 0;
    int wider = 0;
    if (IsOneOf(id, {platform::IDOK, platform::IDCANCEL, 1297, 1650})) {
        right = w;
        down = h;
    } else if (IsOneOf(id, {1156, 1060, 1050, 1283, 1061, 1365})) {
        wider = w;
    } else if (IsOneOf(id, {1051, 1070, 1164, 1169, 1361, 1134, 1135, 1136, 1137})) {
        right = w;
    } else if (IsOneOf(id, {1057, 1062})) {
        wider = e;
    } else if (IsOneOf(id, {1058, 1065})) {
        right = e;
        wider = w - e;
    } else if (IsOneOf(id, {1165, 1360, 1364, 1368})) {
        right = e;
    } else if (IsOneOf(id, {1063, 1064})) {
        down = h;
        wider = e;
    } else if (IsOneOf(id, {1091, 1092, 1093, 1094, 1166, 1167, 1168})) {
        right = e;
        down = h;
    } else if (id == 1367) {
        right = e;
        down = h;
        wider = w - e;
    } else if (id == 1159) {
        wider = c;
    } else if (id == 1162) {
        right = c;
    } else if (id == 1161) {
        right = c;
        wider = c;
    } else if (id == 1163) {
        right = 2 * c;
    } else if (id == 1160) {
        right = 2 * c;
        wider = w - 2 * c;
    } else if (IsOneOf(id, {1066, 1068, 1291, 1292, 1293, 1294, 1295, 1340, 1322, 1425,
                            1366, 1369, 1370, 1604, 1605, 1606, 1607, 1608, 1609, 1655})) {
        down = h;
    }
    return {atCreation.x + right, atCreation.y + down, atCreation.width + wider, atCreation.height};
}

// One direction out of range discards both remembered sizes, so width and height come from the
// same source.
std::array<int, 2> OpeningPropertiesSize(std::array<int, 2> remembered, std::array<int, 2> atCreation,
                                         std::array<int, 2> screen)
{
    if (remembered[0] < atCreation[0] || remembered[1] < atCreation[1] || remembered[0] > screen[0] ||
        remembered[1] > screen[1])
        return {atCreation[0] + 140, atCreation[1]};
    return remembered;
}

const char* GroupFieldName(int field)
{
    static constexpr const char* kNames[kGroupFields] = {"Mass", "Above ground", "Orientation", "Pitch",
                                                         "Tilt", "Width",        "Length",      "Height"};
    return field >= 0 && field < kGroupFields ? kNames[field] : "";
}

bool GroupFieldIsWhole(int field)
{
    return field == 0 || field >= 5;
}

std::optional<double> ReadGroupField(int field, std::string_view text)
{
    text = platform::TrimBlanks(text);
    if (text.empty() || field < 0 || field >= kGroupFields)
        return std::nullopt;
    if (GroupFieldIsWhole(field)) {
        if (const auto whole = ParseWholeNumber(text))
            return double(*whole);
        return std::nullopt;
    }
    const std::optional<double> value = platform::ParseNumber(text);
    // A real field must be finite, so a parsed infinity or NaN is turned away here.
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

// The comparison is between texts, not values: "10.0" typed over "10" in a real field counts as
// edited.
bool IsGroupFieldEdited(int field, std::string_view text, std::string_view opened)
{
    text = platform::TrimBlanks(text);
    return !text.empty() && text != platform::TrimBlanks(opened) && ReadGroupField(field, text).has_value();
}

// Mass with the text abc gives: Mass: "abc" is not a whole number.
std::string GroupFieldRefusal(int field, std::string_view text)
{
    std::string refusal(GroupFieldName(field));
    refusal.append(": \"")
        .append(text)
        .append("\" is not a ")
        .append(GroupFieldIsWhole(field) ? "whole " : "");
    return refusal.append("number.");
}

const char* GroupPlacementLabel(int field, bool moveAsOne)
{
    static constexpr const char* kLabels[4] = {"Above ground", "Orientation (deg)", "Pitch (deg)",
                                               "Tilt (deg)"};
    static constexpr const char* kAmounts[4] = {"Raise by", "Turn by (deg)", "Pitch by (deg)",
                                                "Tilt by (deg)"};
    // Placement fields start at 1 while the label tables start at 0, hence the field - 1 below.
    if (field < 1 || field > 4)
        return "";
    return moveAsOne ? kAmounts[field - 1] : kLabels[field - 1];
}

// The path "sounds/horn.wav" gives the folder "sounds" and the name "HORN". Only a forward slash
// separates folders, and a path without one leaves the folder empty.
PickedSound SoundFromWavPath(std::string_view path)
{
    PickedSound picked;
    const std::size_t slash = path.find_last_of('/');
    const std::string_view title = slash == std::string_view::npos ? path : path.substr(slash + 1);
    picked.folder = slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
    // Only the title is checked, so the folder may contain spaces. The folder is already filled in
    // at this return, so callers must look at refusal first.
    if (title.find(' ') != std::string_view::npos) {
        picked.refusal.append("\"").append(title).append(
            "\": a sound file name may not contain a space. Rename the file and pick it again.");
        return picked;
    }
    const std::size_t dot = title.rfind('.');
    // The last dot starts the extension: "a.b.wav" becomes "A.B", and ".wav" leaves an empty name,
    // which is refused.
    picked.name = platform::AsciiUpper(dot == std::string_view::npos ? title : title.substr(0, dot));
    if (picked.name.empty())
        picked.refusal.append("\"").append(title).append("\" is not a sound file name.");
    return picked;
}

// Two dots in a row are refused anywhere in the name, so "a..b" fails too.
bool IsBareFrameName(std::string_view name)
{
    return !name.empty() && name.find('/') == std::string_view::npos &&
           name.find('\\') == std::string_view::npos && name.find("..") == std::string_view::npos;
}

// Keeps the order in which names first appear and passes over unusable ones without a report.
std::vector<std::string> TopCrushFrameNames(std::span<const std::string> keyframeNames)
{
    std::vector<std::string> names;
    for (const std::string& raw : keyframeNames) {
        const std::string_view name = platform::TrimBlanks(raw);
        if (name.size() > 24 || !IsBareFrameName(name))
            continue;
        // Upper-casing comes before the search so that names differing only in case count as one.
        std::string upper = platform::AsciiUpper(name);
        if (std::find(names.begin(), names.end(), upper) == names.end())
            names.push_back(std::move(upper));
    }
    return names;
}
