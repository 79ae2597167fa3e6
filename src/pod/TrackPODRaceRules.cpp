// Race rules found beside a loaded track: the file is taken back only while
// it still describes the track's checkpoint objects box for box.

#include "pod/Checkpoints.h"
#include "pod/ChunkContainer.h"
#include "pod/GameText.h"
#include "pod/RaceRules.h"
#include "track/TrackPOD.h"

#include <cstdlib>

namespace {

// One more than a race rules file may hold, so that "too many" shows.
constexpr int kCheckpointCapacity = kMaxCheckpointBoxes + 1;
// A difference of exactly 16 units still passes and 17 is refused, since the test is a strict
// greater-than on each axis.
constexpr int32_t kPositionTolerance = 16; // 1/16 ft in 1/256 ft
// 64 of 65,536 is about 0.35 of a degree; a difference of exactly 64 still passes.
constexpr int kHeadingTolerance = 64;      // of 65,536 a turn

// Takes the shorter way round the circle, so headings on either side of zero count as close: 65530
// and 10 differ by 65520 directly but by 16 across the wrap. The result lies between 0 and 32768.
int HeadingDifference(uint16_t a, uint16_t b)
{
    const int d = std::abs(static_cast<int>(a) - static_cast<int>(b));
    return std::min(d, 65536 - d);
}

} // namespace

// Walks the object slots in ascending order, and that order is what pairs a checkpoint with a box
// of the file. The return value counts the checkpoints found, even those that did not fit in
// entries, so a caller must compare it with the span's size before trusting the entries.
int CTrackPOD::CollectCheckpoints(std::span<CheckpointEntry> entries) const
{
    int count = 0;
    for (long i = 0; i < kObjectSlots; ++i) {
        const TrackObject* object = objects.Get(i);
        if (!object || object->type != kObjectCheckpoint)
            continue;
        if (static_cast<std::size_t>(count) < entries.size()) {
            CheckpointEntry& entry = entries[static_cast<std::size_t>(count)];
            entry.number = object->checkpointNumber;
            entry.split = object->checkpointSplit;
            entry.lane = object->lane;
            // Position and heading are kept as text here; ApplyRaceRules parses them back to units
            // before comparing.
            std::array<std::string, 3> position;
            FormatObjectPosition(*object, nullptr, &position);
            entry.x = position[0];
            entry.y = position[1];
            entry.z = position[2];
            FormatObjectAngles(*object, nullptr, &entry.heading);
        }
        ++count;
    }
    return count;
}

// Works in two phases: check() tests the whole file against copies, and only when it passes are
// the objects, rules and walls changed. A false return therefore leaves those as they were and
// puts the reason in raceRulesNotice. A true return may carry a notice too, when only the lead-ins
// were left out.
bool CTrackPOD::ApplyRaceRules(const std::vector<uint8_t>* bytes, std::string_view entryName)
{
    raceRulesNotice.clear();
    std::string reason;
    std::optional<RaceRulesData> data;
    std::vector<CheckpointEntry> entries;
    std::vector<int> ranks;

    // Every check; the reason of the first refusal, or none.
    auto check = [&]() -> bool {
        // Null bytes are handed on as an empty image, so ReadRaceRules decides what to do with
        // them.
        const std::span<const uint8_t> image = bytes ? std::span<const uint8_t>(*bytes) : std::span<const uint8_t>();
        data = ReadRaceRules(image, reason);
        if (!data)
            return false;
        try {
            entries.resize(kCheckpointCapacity);
        } catch (const std::bad_alloc&) {
            reason = "out of memory";
            return false;
        }
        const int count = CollectCheckpoints(entries);
        const int boxes = static_cast<int>(data->boxes.size());
        // The counts must agree before anything is compared, because the loops below index entries
        // and data->boxes with the same i.
        if (count != boxes) {
            reason = "the track has " + std::to_string(count) +
                     (count == 1 ? " checkpoint box" : " checkpoint boxes") + " and the file describes " +
                     std::to_string(boxes);
            return false;
        }
        // Drops the unused tail, so that validation and ranking see only real checkpoints.
        entries.resize(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            const CheckpointEntry& entry = entries[static_cast<std::size_t>(i)];
            const RaceRulesBox& box = data->boxes[static_cast<std::size_t>(i)];
            // Widening to 64 bits keeps the subtraction from overflowing when the two coordinates
            // lie far apart.
            const bool moved = std::abs(static_cast<int64_t>(ParsePositionUnits(entry.x)) - box.x) >
                                   kPositionTolerance ||
                               std::abs(static_cast<int64_t>(ParsePositionUnits(entry.y)) - box.y) >
                                   kPositionTolerance ||
                               std::abs(static_cast<int64_t>(ParsePositionUnits(entry.z)) - box.z) >
                                   kPositionTolerance ||
                               HeadingDifference(ParseAngleUnits(entry.heading), box.heading) > kHeadingTolerance;
            if (moved) {
                reason = "checkpoint box " + std::to_string(i + 1) +
                         " is not where the file says it was (the track was changed after the rules were "
                         "written)";
                return false;
            }
        }
        // Zero checkpoints on both sides passes the count test and skips the loop above, so it
        // needs a refusal of its own.
        if (count == 0) {
            reason = "the file describes no checkpoints";
            return false;
        }
        // From here the entries carry the file's slot, split and lane, so the checks below judge
        // what would be applied. The track's objects are still untouched.
        for (int i = 0; i < count; ++i) {
            CheckpointEntry& entry = entries[static_cast<std::size_t>(i)];
            const RaceRulesBox& box = data->boxes[static_cast<std::size_t>(i)];
            entry.number = box.slot;
            entry.split = box.split;
            entry.lane = box.lane;
        }
        if (std::optional<std::string> refusal = ValidateCheckpoints(data->mode, entries)) {
            reason = *refusal;
            return false;
        }
        const int distinct = RankCheckpointNumbers(entries, ranks);
        for (int i = 0; i < count; ++i) {
            const CheckpointEntry& entry = entries[static_cast<std::size_t>(i)];
            const int rank = ranks[static_cast<std::size_t>(i)];
            // Each slot must equal the rank computed for it, and a lane other than 0 is accepted
            // only with a per-lane split.
            if (entry.number != rank || (entry.split != kSplitPerLane && entry.lane != 0)) {
                reason = "checkpoint box " + std::to_string(i + 1) + " has a slot or lane the engine would not accept";
                return false;
            }
        }
        for (int i = 0; i < count; ++i) {
            const int rank = ranks[static_cast<std::size_t>(i)];
            // The role is only checked, never stored on the object: it must match what mode, rank
            // and the number of distinct slots give.
            if (data->boxes[static_cast<std::size_t>(i)].role != DefaultCheckpointRole(data->mode, rank, distinct)) {
                reason = "checkpoint box " + std::to_string(i + 1) + " has a role that does not fit its place in the map";
                return false;
            }
        }
        if (data->mode == kRaceRulesRace && raceType != kRaceCircuit && raceType != kRaceRally) {
            reason = "split checkpoints need a Circuit or Rally track type";
            return false;
        }
        return true;
    };

    if (!check()) {
        const std::string name = entryName.empty() ? std::string("WORLD\\.CPX") : std::string(entryName);
        raceRulesNotice = "Race rules (" + name + ") not applied: " +
                          (reason.empty() ? std::string("the file could not be used") : reason) + ".";
        if (raceRulesNotice.size() > kRaceRulesNoticeCapacity - 1)
            raceRulesNotice.resize(kRaceRulesNoticeCapacity - 1);
        // data is already filled when a check after ReadRaceRules refuses, so its walls have to be
        // released on this path as well.
        if (data)
            FreeRaceRulesWalls(*data);
        return false;
    }

    // This walk must keep the same order and filter as CollectCheckpoints, or index would give an
    // object another checkpoint's values.
    int index = 0;
    for (long i = 0; i < kObjectSlots; ++i) {
        TrackObject* object = objects.Get(i);
        if (!object || object->type != kObjectCheckpoint)
            continue;
        const CheckpointEntry& entry = entries[static_cast<std::size_t>(index++)];
        object->checkpointNumber = entry.number;
        object->checkpointSplit = entry.split;
        object->lane = entry.lane;
    }
    SetRaceRules(data->mode, data->lapSetting);
    // Clearing first keeps earlier lead-ins from surviving; in race mode none are set afterwards.
    ClearLeadInLanes();
    if (data->mode != kRaceRulesRace) {
        for (const RaceRulesLeadIn& leadIn : data->leadIns)
            SetLeadInLane(leadIn.course, leadIn.lane);
        if (data->leadInError)
            raceRulesNotice = "Lead-ins (COUR) not applied: " +
                              (data->leadInErrorText.empty() ? std::string("the chunk could not be used")
                                                             : data->leadInErrorText) +
                              ".";
        else if (data->leadInsUncounted > 0)
            AddLoadWarning(UncountedRecordsText(
                "race rules file " +
                    (entryName.empty() ? std::string("WORLD\\.CPX") : std::string(entryName)),
                "COUR", "lead-in", "lead-ins", data->leadInsCounted, data->leadInsUncounted));
    } else if (!data->leadIns.empty()) {
        raceRulesNotice = "This pod's lead-ins (COUR) are not kept by Ormel on circuit/rally tracks.";
    }
    // A file without walls leaves the track's present walls alone.
    if (!data->walls.empty()) {
        walls.Clear();
        for (const RaceRulesWall& fileWall : data->walls) {
            const int w = walls.AddWall(CopyWallName(fileWall));
            // When no further wall can be added, the rest are dropped and those already added
            // stay.
            if (w < 0)
                break;
            WallEntry* wall = walls.GetWall(w);
            wall->side = fileWall.side;
            wall->closed = fileWall.closed;
            wall->noGroundLine = fileWall.noGroundLine;
            wall->thickness = fileWall.thickness;
            wall->height = fileWall.height;
            const int first = std::max(0, fileWall.firstPoint);
            // The range is cut to the points that exist and to kMaxPoints: with firstPoint 10,
            // pointCount 5 and 12 points in the file, last is 12 and points 10 and 11 are kept. A
            // negative pointCount gives an empty range.
            const int last = std::min<int>(static_cast<int>(data->points.size()),
                                           first + std::min(fileWall.pointCount, WallEntry::kMaxPoints));
            for (int p = first; p < last; ++p) {
                const RaceRulesWallPoint& point = data->points[static_cast<std::size_t>(p)];
                WallPoint kept;
                kept.x = point.x;
                kept.z = point.z;
                kept.bend = point.bend;
                kept.aboveGround = point.aboveGround;
                kept.gapAfter = point.gap;
                wall->points.push_back(kept);
            }
        }
    }
    // The lead-in notices are built after the refusal path's cut, so the limit is applied again.
    if (raceRulesNotice.size() > kRaceRulesNoticeCapacity - 1)
        raceRulesNotice.resize(kRaceRulesNoticeCapacity - 1);
    // Must come after the wall loop, which still reads names and points from data.
    FreeRaceRulesWalls(*data);
    return true;
}
