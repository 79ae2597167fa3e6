#pragma once

// Checkpoint boxes of a track with race rules. Every checkpoint object carries
// a number, a split (0 none, 1 any copy, 2 per lane) and a lane (1 or 2); boxes
// that share a number are copies of one checkpoint. The helpers here turn the
// boxes' feet and radians texts into the game's fixed-point units, rank the
// numbers into slots, give each slot its default role, check a set of boxes
// against a race-rules mode and order the boxes for the race rules file.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kMaxCheckpointBoxes = 800;
inline constexpr int kMaxCheckpointSlots = 100;
inline constexpr int kMaxCheckpointCopies = 8;
// The position and heading texts live in 32-character fields.
inline constexpr std::size_t kCheckpointTextSize = 32;

enum CheckpointSplit : int32_t
{
    kSplitNone = 0,
    kSplitAnyCopy = 1,
    kSplitPerLane = 2,
};

enum CheckpointRole : int
{
    kRolePreStage = 1,
    kRoleStage = 2,
    kRoleLaunch = 3,
    kRoleFinish = 4,
    kRoleGate = 5,
};

// One checkpoint box: x, y, z in feet and the heading in radians as "%.6f"
// texts of at most 31 characters.
struct CheckpointEntry
{
    int32_t number = 0;
    int32_t split = kSplitNone;
    int32_t lane = 0;
    std::string x;
    std::string y;
    std::string z;
    std::string heading;
};

// "%.6f" of the value as it fits a 32-character field (cut to 31 characters).
std::string FormatCheckpointText(double value);
// A box with its texts formatted from feet and radians.
CheckpointEntry MakeCheckpointEntry(int32_t number, int32_t split, int32_t lane, double xFeet, double yFeet,
                                    double zFeet, double headingRadians);

// The nearest whole number, halves away from zero.
double RoundHalfAway(double x);
// Feet text to 1/256 ft, rounded halves away from zero. A text without a number
// gives 0; values beyond the 32-bit range are held at its ends.
int32_t ParsePositionUnits(std::string_view feetText);
// Radians text to 65,536 units a turn, rounded halves away from zero and
// brought into 0..65535. A text without a number, or one that is not finite, gives 0.
uint16_t ParseAngleUnits(std::string_view radiansText);

// ranks[i] = the 0-based place of entry i's number among the distinct numbers
// in ascending order; returns the number of distinct numbers.
int RankCheckpointNumbers(std::span<const CheckpointEntry> entries, std::vector<int>& ranks);
// The same ranks without extra memory, for when the work array cannot be had.
int RankCheckpointNumbersSlow(std::span<const CheckpointEntry> entries, std::span<int> ranks);

// Drag slots 0, 1, 2 are pre-stage, stage and launch; otherwise the last slot
// is the finish and every other slot a gate.
int DefaultCheckpointRole(int mode, int slot, int distinctCount);

// The reason the boxes do not fit the race-rules mode (1 drag, 2 parallel,
// 3 race), or no value when they do.
std::optional<std::string> ValidateCheckpoints(int mode, std::span<const CheckpointEntry> entries);

// Reorders the entries by rank, then by lane, keeping the given order among
// equals. oldIndexes (when given) receives for each new position the position
// the entry had before.
void SortCheckpointEntries(std::span<CheckpointEntry> entries, std::vector<int>* oldIndexes = nullptr);

// order = the box indexes sorted by number, then lane, keeping the given order
// among equals. With numberEachBox the box at sorted place j gets the new number
// j and the result is the box count; otherwise it gets the 0-based group of
// equal numbers it belongs to and the result is the number of groups. Lanes
// missing from the span count as 0.
int OrderCheckpoints(std::span<const int32_t> numbers, std::span<const int32_t> lanes, bool numberEachBox,
                     std::vector<int>& order, std::vector<int32_t>& newNumbers);

// "PS", "ST", "LA", "FIN", or "G" for any other role.
const char* CheckpointRoleAbbreviation(int role);
// "CP 03 FIN", or "CP 03 FIN L2" for a per-lane copy on lane 1 or 2.
std::string FormatCheckpointLabel(int number, int role, int split, int lane);

// The lane for a per-lane copy given the lanes its other copies use.
int ChooseFreeLane(std::span<const int32_t> otherLanes, int currentLane);

// The index of the first element equal to value, or -1.
int FindInt(std::span<const int32_t> values, int32_t value);
// -1, 0 or 1 for an ascending sort.
int CompareInts(int32_t a, int32_t b);
