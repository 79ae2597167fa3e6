/*
 * Formats checkpoint positions and headings as text, reads them back as integer units, and ranks,
 * checks, orders and labels the boxes. Box numbers may have gaps: ranking maps the distinct
 * numbers to slots 0, 1, 2 and so on, and boxes that share a number are copies of one checkpoint.
 * ValidateCheckpoints groups the copies by rank, applies the rules of the race mode and returns
 * the first problem as text, or nothing when the layout passes. Sorting goes by number and then
 * lane, which brings copies together as the validation needs them.
 */
#include "pod/Checkpoints.h"

#include "platform/NumberText.h"
#include "pod/RaceRules.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <new>
#include <numbers>

// Six decimals; a text over kCheckpointTextSize - 1 characters loses its end without being rounded
// again.
std::string FormatCheckpointText(double value)
{
    std::string text = platform::FormatFixed(value, 6);
    if (text.size() > kCheckpointTextSize - 1)
        text.resize(kCheckpointTextSize - 1);
    return text;
}

CheckpointEntry MakeCheckpointEntry(int32_t number, int32_t split, int32_t lane, double xFeet, double yFeet,
                                    double zFeet, double headingRadians)
{
    CheckpointEntry entry;
    entry.number = number;
    entry.split = split;
    entry.lane = lane;
    entry.x = FormatCheckpointText(xFeet);
    entry.y = FormatCheckpointText(yFeet);
    entry.z = FormatCheckpointText(zFeet);
    entry.heading = FormatCheckpointText(headingRadians);
    return entry;
}

// Halves go away from zero on both sides: 2.5 gives 3, and -2.5 gives -floor(3.0) = -3. NaN fails
// the comparison and comes out as NaN, so callers must deal with it.
double RoundHalfAway(double x)
{
    return x >= 0 ? std::floor(x + 0.5) : -std::floor(0.5 - x);
}

// One foot is 256 units, so "1.5" gives 384. Text that yields no number counts as 0.
int32_t ParsePositionUnits(std::string_view feetText)
{
    const double feet = platform::ParseNumberPrefix(feetText).value_or(0.0);
    // NaN has to go first: it would fail both limit tests below and reach the cast.
    if (std::isnan(feet))
        return 0;
    const double units = RoundHalfAway(feet * 256.0);
    // Held at the ends: a cast of an out-of-range double is undefined.
    if (units <= double(INT32_MIN))
        return INT32_MIN;
    if (units >= double(INT32_MAX))
        return INT32_MAX;
    return static_cast<int32_t>(units);
}

// A full turn is 65536 units and the result is wrapped into 0 to 65535: -pi/2 gives -16384, then
// 49152.
uint16_t ParseAngleUnits(std::string_view radiansText)
{
    const double radians = platform::ParseNumberPrefix(radiansText).value_or(0.0);
    // Rounding comes before the wrap, so an angle just short of a full turn, such as 6.283185,
    // rounds to 65536 and wraps to 0.
    const double units = RoundHalfAway(radians * 65536.0 / (2.0 * std::numbers::pi));
    if (!std::isfinite(units))
        return 0;
    double turn = std::fmod(units, 65536.0);
    if (turn < 0)
        turn += 65536.0;
    if (turn >= 65536.0)
        return 0;
    return static_cast<uint16_t>(turn);
}

// Makes one pass over the entries for each distinct number, so the time grows with both counts,
// but it allocates nothing. Numbers 30, 10, 10, 20 get ranks 2, 0, 0, 1 and the result is 3.
// Returns 0 and writes no ranks when ranks is shorter than entries.
int RankCheckpointNumbersSlow(std::span<const CheckpointEntry> entries, std::span<int> ranks)
{
    if (entries.empty() || ranks.size() < entries.size())
        return 0;
    // Walk the distinct values upwards, giving each its rank, without a work array.
    int32_t current = entries[0].number;
    for (const auto& entry : entries)
        current = std::min(current, entry.number);
    int rank = 0;
    for (;;) {
        bool haveNext = false;
        int32_t next = 0;
        // One pass does two jobs: it ranks the boxes that hold current and finds the smallest
        // number above it for the next pass.
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const int32_t number = entries[i].number;
            if (number == current)
                ranks[i] = rank;
            else if (number > current && (!haveNext || number < next)) {
                next = number;
                haveNext = true;
            }
        }
        if (!haveNext)
            return rank + 1;
        current = next;
        ++rank;
    }
}

namespace {

// Sorted distinct numbers in work; ranks by lower bound.
int RankWithWork(std::span<const CheckpointEntry> entries, std::span<int32_t> work, std::vector<int>& ranks)
{
    // work must be exactly as long as entries, since all of it is sorted, and ranks must already
    // have its size. For 30, 10, 10, 20 the distinct part becomes 10, 20, 30, so 30 is found at
    // index 2.
    for (std::size_t i = 0; i < entries.size(); ++i)
        work[i] = entries[i].number;
    std::sort(work.begin(), work.end());
    const auto distinctEnd = std::unique(work.begin(), work.end());
    for (std::size_t i = 0; i < entries.size(); ++i)
        ranks[i] =
            static_cast<int>(std::lower_bound(work.begin(), distinctEnd, entries[i].number) - work.begin());
    return static_cast<int>(distinctEnd - work.begin());
}

} // namespace

// Returns the number of distinct checkpoint numbers and gives each entry its zero-based rank.
// Sizing ranks happens outside the try block, so running out of memory there reaches the caller;
// only a failed work array falls back to the slow ranking.
int RankCheckpointNumbers(std::span<const CheckpointEntry> entries, std::vector<int>& ranks)
{
    ranks.assign(entries.size(), 0);
    if (entries.empty())
        return 0;
    // The boxes a track may carry are ranked without touching the heap.
    constexpr std::size_t kStackRanked = kMaxCheckpointBoxes + 1;
    if (entries.size() <= kStackRanked) {
        // The array starts uninitialised, so the span is cut to the entries that get filled in;
        // sorting the rest would mix in stray values.
        std::array<int32_t, kStackRanked> work;
        return RankWithWork(entries, std::span<int32_t>(work.data(), entries.size()), ranks);
    }
    try {
        std::vector<int32_t> work(entries.size());
        return RankWithWork(entries, work, ranks);
    } catch (const std::bad_alloc&) {
        return RankCheckpointNumbersSlow(entries, ranks);
    }
}

int DefaultCheckpointRole(int mode, int slot, int distinctCount)
{
    // In mode 1 the first three slots take their roles by offset from kRolePreStage, so the stage
    // and launch constants must follow it in that order. This test wins over the finish: with
    // three checkpoints, slot 2 is still the launch.
    if (mode == 1 && slot >= 0 && slot <= 2)
        return kRolePreStage + slot;
    return slot == distinctCount - 1 ? kRoleFinish : kRoleGate;
}

namespace {

// Rules for one checkpoint in mode 3. copies must not be empty, as the first copy's split is the
// one the others are compared with; k is the one-based number shown in messages.
std::optional<std::string> CheckRaceCopies(int k, std::span<const CheckpointEntry> copies)
{
    const int32_t split = copies[0].split;
    const int count = static_cast<int>(copies.size());
    const char* noLanes =
        "checkpoint %d: a race with race rules has no lanes, so a checkpoint cannot be split "
        "per lane";
    // Tested before the general rules so that a per-lane split is reported as a lane problem,
    // whatever the copy count.
    if (split == kSplitPerLane)
        return FormatRuleError(noLanes, k);
    if (count > kMaxCheckpointCopies)
        return FormatRuleError("checkpoint %d: %d copies is too many (at most %d)", k, count,
                               kMaxCheckpointCopies);
    for (const auto& copy : copies)
        if (copy.split != split)
            return FormatRuleError("checkpoint %d: its copies do not all have the same split", k);
    for (const auto& copy : copies)
        if (copy.lane != 0)
            return FormatRuleError(noLanes, k);
    if (split != kSplitNone && split != kSplitAnyCopy)
        return FormatRuleError("checkpoint %d: unknown split %d", k, split);
    if (split == kSplitAnyCopy && count < 2)
        return FormatRuleError("checkpoint %d: a split checkpoint needs two or more copies", k);
    if (split == kSplitNone && count != 1)
        return FormatRuleError("checkpoint %d: an unsplit checkpoint needs exactly one box", k);
    return std::nullopt;
}

// Rules for one checkpoint in modes 1 and 2. Lane values matter here only for a per-lane split;
// the other splits leave them unchecked.
std::optional<std::string> CheckLaneCopies(int k, std::span<const CheckpointEntry> copies)
{
    const int32_t split = copies[0].split;
    const int count = static_cast<int>(copies.size());
    if (count > kMaxCheckpointCopies)
        return FormatRuleError("checkpoint %d: %d copies is too many (at most %d)", k, count,
                               kMaxCheckpointCopies);
    for (const auto& copy : copies)
        if (copy.split != split)
            return FormatRuleError("checkpoint %d: its copies do not all have the same split", k);
    if (split < kSplitNone || split > kSplitPerLane)
        return FormatRuleError("checkpoint %d: unknown split %d", k, split);
    if (split == kSplitPerLane) {
        // The two lanes may come in either order, but two copies for the same lane fail.
        const bool onePerLane = count == 2 && ((copies[0].lane == 1 && copies[1].lane == 2) ||
                                               (copies[0].lane == 2 && copies[1].lane == 1));
        if (!onePerLane)
            return FormatRuleError(
                "checkpoint %d: per-lane split needs exactly one lane 1 and one lane 2 copy", k);
    }
    if (split == kSplitAnyCopy && count < 2)
        return FormatRuleError("checkpoint %d: a split checkpoint needs two or more copies", k);
    if (split == kSplitNone && count != 1)
        return FormatRuleError("checkpoint %d: an unsplit checkpoint needs exactly one box", k);
    return std::nullopt;
}

// splits holds one value per checkpoint in slot order. The minimum of four also guarantees that
// the first three slots can be read below.
std::optional<std::string> CheckDragStart(std::span<const int32_t> splits)
{
    const int distinct = static_cast<int>(splits.size());
    if (distinct < 4)
        return FormatRuleError("a drag needs at least 4 checkpoints (pre-stage, stage, launch, finish), this "
                               "track has %d",
                               distinct);
    int perLane = 0;
    for (int slot = 0; slot < 3; ++slot) {
        if (splits[slot] == kSplitAnyCopy)
            return FormatRuleError(
                "checkpoint %d: a pre-stage, stage or launch checkpoint is split per lane or "
                "not split at all, never as any copy",
                slot + 1);
        if (splits[slot] == kSplitPerLane)
            ++perLane;
    }
    // A count of 1 or 2 means the three start checkpoints are mixed.
    if (perLane != 0 && perLane != 3)
        return std::string(
            "the pre-stage, stage and launch checkpoints must all be split per lane, or none of "
            "them");
    // Without per-lane starts, the later checkpoints may have any split that CheckLaneCopies
    // accepted.
    if (perLane == 3)
        for (int slot = 3; slot < distinct; ++slot)
            if (splits[slot] != kSplitPerLane)
                return FormatRuleError(
                    "checkpoint %d: with per-lane starts every checkpoint must be split per "
                    "lane, one copy for each lane",
                    slot + 1);
    return std::nullopt;
}

} // namespace

// The tests build on each other: the limits come before ranking, and the order of the ranks is
// settled before the copies are grouped.
std::optional<std::string> ValidateCheckpoints(int mode, std::span<const CheckpointEntry> entries)
{
    if (mode < 1 || mode > 3)
        return FormatRuleError("unknown race rules mode %d, so the checkpoints cannot be checked", mode);
    if (entries.empty())
        return std::string("the track has no checkpoint boxes");
    if (entries.size() > std::size_t(kMaxCheckpointBoxes))
        return FormatRuleError("%d checkpoint boxes is too many (at most %d slots of %d copies)",
                               static_cast<int>(std::min<std::size_t>(entries.size(), INT_MAX)),
                               kMaxCheckpointSlots, kMaxCheckpointCopies);
    std::vector<int> ranks;
    const int distinct = RankCheckpointNumbers(entries, ranks);
    if (distinct > kMaxCheckpointSlots)
        return FormatRuleError("%d checkpoints is too many (at most %d)", distinct, kMaxCheckpointSlots);
    // Numbers 5, 7, 5 rank as 0, 1, 0, and the fall at the third box reports checkpoint 1.
    // Different checkpoints in falling order, such as 7, 5, are refused as well.
    for (std::size_t i = 1; i < entries.size(); ++i)
        if (ranks[i] < ranks[i - 1])
            return FormatRuleError("checkpoint %d: its copies are not next to each other in the box order",
                                   ranks[i] + 1);

    // The ranks now rise in steps of one, so each run of equal ranks is one checkpoint.
    std::vector<int32_t> splits(std::size_t(distinct), 0);
    std::size_t first = 0;
    // Each round takes the run from first up to but not including end: ranks 0, 0, 1 give the runs
    // 0 to 2 and 2 to 3.
    while (first < entries.size()) {
        std::size_t end = first + 1;
        while (end < entries.size() && ranks[end] == ranks[first])
            ++end;
        const int k = ranks[first] + 1;
        const auto copies = entries.subspan(first, end - first);
        auto problem = mode == 3 ? CheckRaceCopies(k, copies) : CheckLaneCopies(k, copies);
        if (problem)
            return problem;
        // The first copy can stand for the whole checkpoint, because the check above made sure
        // that all its copies have the same split.
        splits[std::size_t(ranks[first])] = copies[0].split;
        first = end;
    }
    if (mode == 1)
        return CheckDragStart(splits);
    return std::nullopt;
}

// Sorts by number, then lane. oldIndexes, if given, tells for each new place where the entry was
// before: numbers 20, 10, 10 with lanes 0, 2, 1 give 2, 1, 0.
void SortCheckpointEntries(std::span<CheckpointEntry> entries, std::vector<int>* oldIndexes)
{
    std::vector<int> order;
    std::vector<CheckpointEntry> copy;
    // Everything up to the copy happens before entries is touched, so a failed allocation in this
    // block leaves the caller's boxes unchanged.
    try {
        std::vector<int> ranks;
        RankCheckpointNumbers(entries, ranks);
        order.resize(entries.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = static_cast<int>(i);
        // Stable: equal rank and lane keep the order they were given in.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            if (ranks[std::size_t(a)] != ranks[std::size_t(b)])
                return ranks[std::size_t(a)] < ranks[std::size_t(b)];
            return entries[std::size_t(a)].lane < entries[std::size_t(b)].lane;
        });
        copy.assign(entries.begin(), entries.end());
    } catch (const std::bad_alloc&) {
        // Short of memory the entries stay as they are.
        if (oldIndexes) {
            // The identity order matches the entries left in place, so callers can apply the
            // mapping either way.
            oldIndexes->resize(entries.size());
            for (std::size_t i = 0; i < entries.size(); ++i)
                (*oldIndexes)[i] = static_cast<int>(i);
        }
        return;
    }
    // The entries come from the copy, because writing in place would overwrite some that are still
    // to be moved.
    for (std::size_t j = 0; j < order.size(); ++j)
        entries[j] = std::move(copy[std::size_t(order[j])]);
    if (oldIndexes)
        *oldIndexes = std::move(order);
}

// Works out an order and new numbers without changing the input. newNumbers follows the sorted
// order, not the input: numbers 7, 3, 7 with lanes 2, 0, 1 give order 1, 2, 0 and new numbers 0,
// 1, 1. The result is the count of new numbers, here 2, or 3 with numberEachBox.
int OrderCheckpoints(std::span<const int32_t> numbers, std::span<const int32_t> lanes, bool numberEachBox,
                     std::vector<int>& order, std::vector<int32_t>& newNumbers)
{
    const std::size_t count = numbers.size();
    // lanes may be shorter than numbers; a box without a lane counts as lane 0.
    auto laneOf = [&](int i) { return std::size_t(i) < lanes.size() ? lanes[std::size_t(i)] : 0; };
    order.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        if (numbers[std::size_t(a)] != numbers[std::size_t(b)])
            return numbers[std::size_t(a)] < numbers[std::size_t(b)];
        return laneOf(a) < laneOf(b);
    });
    newNumbers.assign(count, 0);
    if (numberEachBox) {
        for (std::size_t j = 0; j < count; ++j)
            newNumbers[j] = static_cast<int32_t>(j);
        return static_cast<int>(count);
    }
    int32_t group = -1;
    for (std::size_t j = 0; j < count; ++j) {
        // Testing j == 0 first keeps order[j - 1] from reading before the start.
        if (j == 0 || numbers[std::size_t(order[j])] != numbers[std::size_t(order[j - 1])])
            ++group;
        newNumbers[j] = group;
    }
    // group starts at -1, so empty input returns 0.
    return static_cast<int>(group + 1);
}

const char* CheckpointRoleAbbreviation(int role)
{
    switch (role) {
    case kRolePreStage:
        return "PS";
    case kRoleStage:
        return "ST";
    case kRoleLaunch:
        return "LA";
    case kRoleFinish:
        return "FIN";
    // The gate shares this label with any role value not listed above.
    default:
        return "G";
    }
}

// Number 3 as a pre-stage split per lane in lane 1 reads "CP 03 PS L1". The lane is left out for
// other splits and for lanes other than 1 and 2.
std::string FormatCheckpointLabel(int number, int role, int split, int lane)
{
    char text[64];
    if (split == kSplitPerLane && (lane == 1 || lane == 2))
        std::snprintf(text, sizeof text, "CP %02d %s L%d", number, CheckpointRoleAbbreviation(role), lane);
    else
        std::snprintf(text, sizeof text, "CP %02d %s", number, CheckpointRoleAbbreviation(role));
    return text;
}

int ChooseFreeLane(std::span<const int32_t> otherLanes, int currentLane)
{
    const bool lane1Used = FindInt(otherLanes, 1) >= 0;
    const bool lane2Used = FindInt(otherLanes, 2) >= 0;
    // Lane 2 is tested first so that a box already there stays; otherwise the next test would move
    // it to a free lane 1.
    if (currentLane == 2 && !lane2Used)
        return 2;
    if (!lane1Used)
        return 1;
    if (!lane2Used)
        return 2;
    // Both lanes are taken, so the box keeps its lane and the clash remains for
    // ValidateCheckpoints to report.
    return currentLane;
}

// Gives the index of the first match or -1; index 0 is a hit, so callers compare with >= 0.
int FindInt(std::span<const int32_t> values, int32_t value)
{
    const auto it = std::find(values.begin(), values.end(), value);
    return it == values.end() ? -1 : static_cast<int>(it - values.begin());
}

int CompareInts(int32_t a, int32_t b)
{
    // Compares rather than subtracts, since a - b can overflow, as with INT32_MIN and 1.
    return a < b ? -1 : (a > b ? 1 : 0);
}
