/*
 * Turns race rules into the bytes of a chunk file and back. BuildRaceRulesFile makes every check
 * first and only then packs the RULE, CPBX, wall and lead-in chunks in that order. ReadRaceRules
 * works inward from the header to the chunk directory, the two required chunks and the optional
 * ones. Both sides run ValidateWalls and ValidateLeadIns on the unpacked structs. The byte offsets
 * in the Write helpers are matched by hand in the reading code, so a change to one needs the same
 * change in the other. A refusal gives no value and a reason in error, except that unusable
 * lead-ins are only recorded in the data being read.
 */
#include "pod/RaceRules.h"

#include "platform/Endian.h"
#include "pod/ChunkContainer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

using platform::ReadU16LE;
using platform::ReadU32LE;
using platform::WriteU16LE;
using platform::WriteU32LE;

namespace {

// ReadRaceRules compares exactly four bytes against this, and the file version follows at offset
// 4, so its length must stay four.
constexpr std::string_view kRaceRulesMagic = "MCPX";
// The reader accepts this file version or a lower one, while a chunk's version has to equal
// kChunkVersion exactly.
constexpr uint16_t kRaceRulesVersion = 1;
constexpr uint32_t kChunkVersion = 1;
// Despite the name, WriteRuleChunk stores this and the wall penalty for mode 2 as well as mode 1;
// only mode 3 gets zeros.
constexpr uint32_t kDragTimeOut = 5000;
constexpr uint32_t kDragWallPenalty = 1000;

// The messages print counts with %d, so a size above INT_MAX is shown as INT_MAX instead of
// wrapping to a negative number.
int ClampToInt(std::size_t value)
{
    return static_cast<int>(std::min<std::size_t>(value, INT_MAX));
}

} // namespace

// Formats in two passes: the first only measures the text, the second writes it into a string of
// that size, so a message has no fixed length limit.
std::string FormatRuleError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The measuring pass uses up the argument list it is given, so it works on a copy and leaves
    // args fresh for the second pass.
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    // A negative length means the formatting failed; that and a zero length both return an empty
    // string.
    if (length > 0) {
        // vsnprintf also writes a closing NUL, which needs one more character. "course 7 does not
        // exist (0..4)" has 30 characters, so the string grows to 31 and is then cut back to 30.
        text.resize(std::size_t(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        text.resize(std::size_t(length));
    }
    va_end(args);
    return text;
}

std::string CopyWallName(const RaceRulesWall& wall)
{
    // find gives npos when the name holds no NUL, and min then picks 31. A 40-character name is
    // cut to 31, while a name with a NUL at index 5 keeps 5 characters.
    std::string name = wall.name.substr(0, std::min(wall.name.find('\0'), kWallNameCapacity - 1));
    return name;
}

// Returns the first problem found, in list order. The writer passes requireFirstPass as true, so
// it refuses an unmarked lead-in; the reader passes false and filters the unmarked ones out
// afterwards.
std::optional<std::string> ValidateLeadIns(std::span<const RaceRulesLeadIn> leadIns, bool requireFirstPass)
{
    // This limit only stops oversized lists early. Courses 0 and 1 and repeated courses are
    // refused below, so no more than three lead-ins can pass, and no more than two when all must
    // be first pass only, one for each lane.
    if (leadIns.size() > std::size_t(kMaxRaceRulesLeadIns))
        return FormatRuleError("%d lead-ins, at most %d courses exist", ClampToInt(leadIns.size()),
                               kRaceRulesCourses);
    for (std::size_t i = 0; i < leadIns.size(); ++i) {
        const RaceRulesLeadIn& leadIn = leadIns[i];
        const int course = leadIn.course;
        if (course < 0 || course > kRaceRulesCourses - 1)
            return FormatRuleError("course %d does not exist (0..%d)", course, kRaceRulesCourses - 1);
        // Comparing with the earlier entries alone is enough, since each pair is met once, when
        // its later entry is reached.
        for (std::size_t j = 0; j < i; ++j)
            if (leadIns[j].course == course)
                return FormatRuleError("course %d is listed twice", course);
        // Courses count from 0 but lanes are shown from 1, so course 0 is reported as Lane 1's own
        // course.
        if (course == 0 || course == 1)
            return FormatRuleError("course %d is Lane %d's own course and cannot be a lead-in", course,
                                   course + 1);
        if (requireFirstPass && leadIn.firstPassOnly != 1)
            return FormatRuleError("course %d is not marked first pass only", course);
        if (leadIn.lane != 0 && leadIn.lane != 1)
            return FormatRuleError("course %d leads to course %d, but a lead-in must lead to course 0 or 1",
                                   course, leadIn.lane);
        // Two lead-ins may share a lane unless both are marked first pass only. With courses 2 and
        // 3 both leading to lane 0, the second is refused only when both marks are 1.
        if (leadIn.firstPassOnly == 1)
            for (std::size_t j = 0; j < i; ++j)
                if (leadIns[j].firstPassOnly == 1 && leadIns[j].lane == leadIn.lane)
                    return FormatRuleError("two lead-ins for Lane %d", leadIn.lane + 1);
    }
    return std::nullopt;
}

std::optional<std::string> ValidateWalls(std::span<const RaceRulesWall> walls,
                                         std::span<const RaceRulesWallPoint> points)
{
    // Without walls the points are not looked at here. ReadWallChunks compares the totals itself
    // afterwards, so leftover points in a file are still refused.
    if (walls.empty())
        return std::nullopt;
    if (walls.size() > std::size_t(kMaxRaceRulesWalls))
        return FormatRuleError("%d walls is too many (at most %d)", ClampToInt(walls.size()),
                               kMaxRaceRulesWalls);
    if (points.size() > std::size_t(kMaxRaceRulesWallPoints))
        return FormatRuleError("%d wall points is too many (at most %d in all)", ClampToInt(points.size()),
                               kMaxRaceRulesWallPoints);
    // Number of points claimed by the walls checked so far, which is also the index where the next
    // wall has to start.
    int64_t used = 0;
    for (const RaceRulesWall& wall : walls) {
        const std::string name = CopyWallName(wall);
        const int count = wall.pointCount;
        if (count < 2)
            return FormatRuleError("wall \"%s\": it has %d point(s), at least 2 are needed", name.c_str(),
                                   count);
        // Two points joined back to the first would only run over the same stretch twice, so a
        // closed wall starts at three.
        if (wall.closed != 0 && count < 3)
            return FormatRuleError("wall \"%s\": a closed wall needs at least 3 points, it has %d",
                                   name.c_str(), count);
        // Besides limiting the wall, this bound keeps the count within the 16 bits WriteWallChunks
        // stores it in.
        if (count > kMaxRaceRulesPointsPerWall)
            return FormatRuleError("wall \"%s\": %d points is too many (at most %d)", name.c_str(), count,
                                   kMaxRaceRulesPointsPerWall);
        if (wall.side < 0 || wall.side > 2)
            return FormatRuleError("wall \"%s\": unknown side %d", name.c_str(), wall.side);
        if (wall.thickness <= 0)
            return FormatRuleError("wall \"%s\": its thickness must be greater than 0", name.c_str());
        if (wall.height <= 0)
            return FormatRuleError("wall \"%s\": its height must be greater than 0", name.c_str());
        // The sum is made in 64 bits because a firstPoint near the int32 maximum plus the count
        // would overflow in 32. This test must stay ahead of the subspan below, which relies on
        // the range lying inside the list.
        if (wall.firstPoint < 0 || points.empty() ||
            int64_t(wall.firstPoint) + count > static_cast<int64_t>(points.size()))
            return FormatRuleError("wall \"%s\": its points run past the end of the point list",
                                   name.c_str());
        // Walls of 4 and 3 points must start at 0 and 4. A second wall starting at 3 would share a
        // point, and one starting at 5 would leave point 4 unused.
        if (wall.firstPoint != used)
            return FormatRuleError("wall \"%s\": its points overlap another wall's or leave a gap (they must "
                                   "follow the previous wall's)",
                                   name.c_str());
        const auto own = points.subspan(std::size_t(wall.firstPoint), std::size_t(count));
        for (int j = 0; j < count; ++j) {
            // The last point of an open wall starts no stretch.
            if (j == count - 1 && wall.closed == 0)
                break;
            const RaceRulesWallPoint& from = own[std::size_t(j)];
            // The last point of a closed wall joins the first: with 4 points, j = 3 takes point 0
            // as its end.
            const RaceRulesWallPoint& to = own[std::size_t(j + 1 < count ? j + 1 : 0)];
            // The chord is measured in the x-z plane and ignores height. The coordinates become
            // doubles before the subtraction, so points at opposite ends of the int32 range cannot
            // overflow.
            const double chord = std::hypot(double(to.x) - double(from.x), double(to.z) - double(from.z));
            // An arc whose sagitta is half its chord is a semicircle. Points 3 apart in x and 4 in
            // z give a chord of 5 and a half of 2, so bends from -2 to 2 pass and 3 is refused.
            // Two points at the same place allow only a bend of 0.
            const long long half = static_cast<long long>(std::floor(chord / 2));
            // The bend is widened before its absolute value is taken, because the lowest int32 has
            // no positive counterpart in 32 bits.
            if (std::llabs(static_cast<long long>(from.bend)) > half)
                return FormatRuleError(
                    "wall \"%s\": the bend at point %d is %d, more than half its chord (%lld), "
                    "which is the most an arc can bend",
                    name.c_str(), j, from.bend, half);
        }
        used += count;
    }
    return std::nullopt;
}

namespace {

// The chunk starts as zeros and only offsets 0, 2, 8 and 12 are filled. The reader insists that
// offset 4 is zero in mode 3, so the zero fill matters there.
void WriteRuleChunk(ChunkFileWriter& writer, int mode, int lapSetting)
{
    std::vector<uint8_t> rule(kRuleChunkSize, 0);
    WriteU16LE(rule.data(), static_cast<uint32_t>(mode));
    WriteU16LE(rule.data() + 2, static_cast<uint32_t>(lapSetting));
    // A race with race rules has no time-out and no wall penalty.
    WriteU32LE(rule.data() + 8, mode == 3 ? 0 : kDragTimeOut);
    WriteU32LE(rule.data() + 12, mode == 3 ? 0 : kDragWallPenalty);
    writer.AddChunk("RULE", kChunkVersion, std::move(rule));
}

// Packs one record per checkpoint entry, in the order given. The slot stored is the entry's rank
// from RankCheckpointNumbers, and its role follows from the mode, that rank and the number of
// distinct ranks.
void WriteBoxChunk(ChunkFileWriter& writer, int mode, std::span<const CheckpointEntry> entries)
{
    std::vector<int> ranks;
    const int distinct = RankCheckpointNumbers(entries, ranks);
    std::vector<uint8_t> records(entries.size() * kCheckpointBoxRecordSize, 0);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const CheckpointEntry& entry = entries[i];
        uint8_t* p = records.data() + i * kCheckpointBoxRecordSize;
        const int role = DefaultCheckpointRole(mode, ranks[i], distinct);
        WriteU16LE(p, static_cast<uint32_t>(ranks[i]));
        p[2] = static_cast<uint8_t>(role);
        p[3] = static_cast<uint8_t>(entry.split);
        // The lane is stored only for a per-lane split. Any other entry gets 0, whatever lane it
        // carries, and mode 3 files are refused on reading if a box has a lane other than 0.
        p[4] = static_cast<uint8_t>(entry.split == kSplitPerLane ? entry.lane : 0);
        // Bit 0 asks for a checkpoint line. Mode 3 never sets it, which the reader enforces, and
        // gates do not get one in the other modes either.
        p[5] = (mode != 3 && role != kRoleGate) ? 1 : 0;
        WriteU16LE(p + 6, ParseAngleUnits(entry.heading));
        // Negative positions are stored as their 32-bit two's complement pattern, which
        // ReadRaceRules casts back to int32_t.
        WriteU32LE(p + 8, static_cast<uint32_t>(ParsePositionUnits(entry.x)));
        WriteU32LE(p + 12, static_cast<uint32_t>(ParsePositionUnits(entry.y)));
        WriteU32LE(p + 16, static_cast<uint32_t>(ParsePositionUnits(entry.z)));
    }
    writer.AddListChunk("CPBX", kChunkVersion, kCheckpointBoxRecordSize,
                        static_cast<uint32_t>(entries.size()), records);
}

// Expects walls that ValidateWalls has accepted, because counts and sides are narrowed here
// without another check. Both chunks are written together, since the reader refuses a WALL chunk
// that has no WPNT beside it.
void WriteWallChunks(ChunkFileWriter& writer, std::span<const RaceRulesWall> walls,
                     std::span<const RaceRulesWallPoint> points)
{
    std::vector<uint8_t> wallRecords(walls.size() * kWallRecordSize, 0);
    for (std::size_t i = 0; i < walls.size(); ++i) {
        const RaceRulesWall& wall = walls[i];
        uint8_t* p = wallRecords.data() + i * kWallRecordSize;
        const std::string name = CopyWallName(wall);
        // The name is at most 31 bytes and the record is zero-filled, so byte 31 stays NUL and the
        // first point's index can start at offset 32.
        std::memcpy(p, name.data(), name.size());
        WriteU32LE(p + 32, static_cast<uint32_t>(wall.firstPoint));
        WriteU16LE(p + 36, static_cast<uint32_t>(wall.pointCount));
        p[38] = static_cast<uint8_t>(wall.side);
        // Bit 0 is closed and bit 1 is no ground line, so a closed wall without a ground line
        // stores 3. Any nonzero field counts as set.
        p[39] = static_cast<uint8_t>((wall.closed != 0 ? 1 : 0) | (wall.noGroundLine != 0 ? 2 : 0));
        WriteU32LE(p + 40, static_cast<uint32_t>(wall.thickness));
        WriteU32LE(p + 44, static_cast<uint32_t>(wall.height));
    }
    writer.AddListChunk("WALL", kChunkVersion, kWallRecordSize, static_cast<uint32_t>(walls.size()),
                        wallRecords);

    std::vector<uint8_t> pointRecords(points.size() * kWallPointRecordSize, 0);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const RaceRulesWallPoint& point = points[i];
        uint8_t* p = pointRecords.data() + i * kWallPointRecordSize;
        // The stored order is x, z, y, with the height third, as in the struct. ReadWallChunks
        // reads the same order, and swapping two of them on one side would go unnoticed by the
        // checks on size.
        WriteU32LE(p, static_cast<uint32_t>(point.x));
        WriteU32LE(p + 4, static_cast<uint32_t>(point.z));
        WriteU32LE(p + 8, static_cast<uint32_t>(point.y));
        WriteU32LE(p + 12, static_cast<uint32_t>(point.bend));
        WriteU32LE(p + 16, static_cast<uint32_t>(point.aboveGround));
        p[20] = point.gap != 0 ? 1 : 0;
    }
    writer.AddListChunk("WPNT", kChunkVersion, kWallPointRecordSize, static_cast<uint32_t>(points.size()),
                        pointRecords);
}

// Only the first three bytes of each eight-byte record are used and the rest stay zero.
// ValidateLeadIns has already limited the three values to ones that fit a byte.
void WriteLeadInChunk(ChunkFileWriter& writer, std::span<const RaceRulesLeadIn> leadIns)
{
    std::vector<uint8_t> records(leadIns.size() * kLeadInRecordSize, 0);
    for (std::size_t i = 0; i < leadIns.size(); ++i) {
        uint8_t* p = records.data() + i * kLeadInRecordSize;
        p[0] = static_cast<uint8_t>(leadIns[i].course);
        p[1] = static_cast<uint8_t>(leadIns[i].firstPassOnly);
        p[2] = static_cast<uint8_t>(leadIns[i].lane);
    }
    writer.AddListChunk("COUR", kChunkVersion, kLeadInRecordSize, static_cast<uint32_t>(leadIns.size()),
                        records);
}

} // namespace

// The order of the checks decides which reason the caller sees when several things are wrong. No
// chunk is packed until all of them have passed.
std::optional<std::vector<uint8_t>>
BuildRaceRulesFile(int mode, int lapSetting, std::span<const CheckpointEntry> entries,
                   std::span<const RaceRulesWall> walls, std::span<const RaceRulesWallPoint> points,
                   std::span<const RaceRulesLeadIn> leadIns, std::string& error)
{
    error.clear();
    // Stores the reason and hands back the empty result, so each refusal is a single return
    // statement.
    auto refuse = [&](std::string reason) {
        error = std::move(reason);
        return std::nullopt;
    };
    if (mode == 3 && !walls.empty())
        return refuse("walls are not allowed in mode 3 (a race with race rules)");
    if (mode == 3 && !leadIns.empty())
        return refuse("COUR: lead-ins are not allowed in mode 3 (a race with race rules)");
    if (auto problem = ValidateCheckpoints(mode, entries))
        return refuse(std::move(*problem));
    // Mode 1 is the only one with a choice of lap setting, 0 or 1; modes 2 and 3 accept nothing
    // but 0.
    if (mode == 1 && lapSetting != 0 && lapSetting != 1)
        return refuse(
            FormatRuleError("a drag's lap setting must be one run (1) or looped (0), not %d", lapSetting));
    if (mode == 3 && lapSetting != 0)
        return refuse(FormatRuleError(
            "a race with race rules has no lap setting of its own (it must be 0), not %d", lapSetting));
    if (mode == 2 && lapSetting != 0)
        return refuse(FormatRuleError("a Parallel race's lap setting must be 0, not %d", lapSetting));
    if (auto problem = ValidateWalls(walls, points))
        return refuse(std::move(*problem));
    if (!walls.empty()) {
        // ValidateWalls has shown that the walls follow each other from point 0, so the end of the
        // last one is the number of points in use. A last wall starting at 4 with 3 points uses 7,
        // and a list of 9 is refused for the 2 left over.
        const int64_t used = int64_t(walls.back().firstPoint) + walls.back().pointCount;
        if (used != static_cast<int64_t>(points.size()))
            return refuse(FormatRuleError("the wall points are %d but the walls use %d",
                                          ClampToInt(points.size()), static_cast<int>(used)));
    }
    if (!leadIns.empty())
        if (auto problem = ValidateLeadIns(leadIns, true))
            return refuse("COUR: " + *problem);

    // Running out of memory while the chunks are packed becomes an ordinary refusal, so the caller
    // has one way of failing to handle here.
    try {
        ChunkFileWriter writer(kRaceRulesMagic, kRaceRulesVersion, 0);
        WriteRuleChunk(writer, mode, lapSetting);
        WriteBoxChunk(writer, mode, entries);
        if (!walls.empty())
            WriteWallChunks(writer, walls, points);
        if (!leadIns.empty())
            WriteLeadInChunk(writer, leadIns);
        return writer.Build();
    } catch (const std::bad_alloc&) {
        return refuse("out of memory building the checkpoint file");
    }
}

namespace {

// The walls and their points, checked, into data; false with the reason.
bool ReadWallChunks(const ChunkFile& file, const ChunkEntry& wallEntry, RaceRulesData& data,
                    std::string& error)
{
    if (wallEntry.version != kChunkVersion) {
        error = FormatRuleError("its WALL chunk is version %u, which this version does not know",
                                wallEntry.version);
        return false;
    }
    // The two chunks only make sense as a pair: the wall records hold indexes into the point list.
    const ChunkEntry* pointEntry = file.Find("WPNT");
    if (!pointEntry) {
        error = "it has a WALL chunk but no WPNT chunk";
        return false;
    }
    if (pointEntry->version != kChunkVersion) {
        error = FormatRuleError("its WPNT chunk is version %u, which this version does not know",
                                pointEntry->version);
        return false;
    }
    const auto wallBytes = file.Bytes(wallEntry);
    if (!wallBytes || wallBytes->size() < kListChunkHeaderSize) {
        error = "its WALL chunk is cut short";
        return false;
    }
    const auto pointBytes = file.Bytes(*pointEntry);
    if (!pointBytes || pointBytes->size() < kListChunkHeaderSize) {
        error = "its WPNT chunk is cut short";
        return false;
    }
    // The count is read ahead of ParseListChunk so that too many walls can be reported with their
    // number. A list that fails to parse after this is reported as cut short. The points below are
    // handled the same way.
    const uint32_t wallCount = ReadU32LE(wallBytes->data());
    if (wallCount > uint32_t(kMaxRaceRulesWalls)) {
        error = FormatRuleError("it has %u walls, more than the %d allowed", wallCount, kMaxRaceRulesWalls);
        return false;
    }
    ListChunkError listError;
    const auto wallList = ParseListChunk(*wallBytes, kWallRecordSize, kMaxRaceRulesWalls, listError);
    if (!wallList) {
        error = "its wall list is cut short";
        return false;
    }
    const uint32_t pointCount = ReadU32LE(pointBytes->data());
    if (pointCount > uint32_t(kMaxRaceRulesWallPoints)) {
        error = FormatRuleError("it has %u wall points, more than the %d allowed", pointCount,
                                kMaxRaceRulesWallPoints);
        return false;
    }
    const auto pointList =
        ParseListChunk(*pointBytes, kWallPointRecordSize, kMaxRaceRulesWallPoints, listError);
    if (!pointList) {
        error = "its wall point list is cut short";
        return false;
    }

    // Everything is unpacked into local lists and moved into data only after the last check, so a
    // failure leaves the walls and points in data as they were.
    std::vector<RaceRulesWall> walls;
    std::vector<RaceRulesWallPoint> points;
    try {
        walls.resize(wallList->count);
        points.resize(pointList->count);
    } catch (const std::bad_alloc&) {
        error = "out of memory reading the walls";
        return false;
    }
    for (uint32_t i = 0; i < wallList->count; ++i) {
        const uint8_t* p = wallList->Record(i).data();
        RaceRulesWall& wall = walls[i];
        const auto nameBytes = reinterpret_cast<const char*>(p);
        // The search for the NUL stops after 31 bytes, so a name field with no NUL in it cannot
        // run on into the numbers that follow.
        wall.name.assign(nameBytes, strnlen(nameBytes, kWallNameCapacity - 1));
        // Cast back to signed, so a stored value with its top bit set turns negative and
        // ValidateWalls refuses it.
        wall.firstPoint = static_cast<int32_t>(ReadU32LE(p + 32));
        wall.pointCount = ReadU16LE(p + 36);
        wall.side = p[38];
        // Only bits 0 and 1 are looked at. A flags byte of 3 sets both fields, and higher bits are
        // ignored.
        wall.closed = p[39] & 1;
        wall.noGroundLine = (p[39] >> 1) & 1;
        wall.thickness = static_cast<int32_t>(ReadU32LE(p + 40));
        wall.height = static_cast<int32_t>(ReadU32LE(p + 44));
    }
    for (uint32_t i = 0; i < pointList->count; ++i) {
        const uint8_t* p = pointList->Record(i).data();
        RaceRulesWallPoint& point = points[i];
        point.x = static_cast<int32_t>(ReadU32LE(p));
        point.z = static_cast<int32_t>(ReadU32LE(p + 4));
        point.y = static_cast<int32_t>(ReadU32LE(p + 8));
        point.bend = static_cast<int32_t>(ReadU32LE(p + 12));
        point.aboveGround = static_cast<int32_t>(ReadU32LE(p + 16));
        point.gap = p[20] & 1;
    }
    // The values came straight from the file, so they go through the same rules the writer applies
    // before anything uses them as indexes.
    if (auto problem = ValidateWalls(walls, points)) {
        error = std::move(*problem);
        return false;
    }
    // The writer's own check: a count lowered by damage leaves points no wall uses.
    if (const int64_t used = walls.empty() ? 0 : int64_t(walls.back().firstPoint) + walls.back().pointCount;
        used != static_cast<int64_t>(points.size())) {
        // Both numbers fit an int, as the point count was limited above and the accepted walls lie
        // within the list. With no walls the number in use is 0, so any points at all are refused.
        error = FormatRuleError("the wall points are %d but the walls use %d",
                                static_cast<int>(points.size()), static_cast<int>(used));
        return false;
    }
    data.walls = std::move(walls);
    data.points = std::move(points);
    return true;
}

// The lead-ins; a failure is recorded in data and does not fail the file.
void ReadLeadInsChunk(const ChunkFile& file, const ChunkEntry& entry, RaceRulesData& data)
{
    // Records the failure and drops any lead-ins, leaving the rest of the data in place. The
    // counted and uncounted totals keep their zeros, as they are set only at the end of a good
    // read.
    auto fail = [&](std::string reason) {
        // Leaves room for a closing NUL within the capacity, so a longer reason is cut to 127
        // characters.
        if (reason.size() > kLeadInErrorCapacity - 1)
            reason.resize(kLeadInErrorCapacity - 1);
        data.leadInError = true;
        data.leadInErrorText = std::move(reason);
        data.leadIns.clear();
    };
    if (entry.version != kChunkVersion)
        return fail(
            FormatRuleError("its COUR chunk is version %u, which this version does not know", entry.version));
    const auto bytes = file.OwnBytes(entry);
    if (!bytes || bytes->size() < kListChunkHeaderSize)
        return fail("its COUR chunk is cut short");
    const uint32_t count = ReadU32LE(bytes->data());
    if (count > uint32_t(kMaxRaceRulesLeadIns))
        return fail(FormatRuleError("%u lead-ins, at most %d courses exist", count, kRaceRulesCourses));
    ListChunkError listError;
    const auto list = ParseListChunk(*bytes, kLeadInRecordSize, kMaxRaceRulesLeadIns, listError);
    if (!list)
        return fail("its COUR record list is cut short");
    std::vector<RaceRulesLeadIn> leadIns(list->count);
    for (uint32_t i = 0; i < list->count; ++i) {
        const uint8_t* p = list->Record(i).data();
        leadIns[i].course = p[0];
        leadIns[i].firstPassOnly = p[1];
        leadIns[i].lane = p[2];
    }
    // The check covers every record, before the unmarked ones are filtered out, so one bad
    // unmarked record costs all the lead-ins.
    if (auto problem = ValidateLeadIns(leadIns, false))
        return fail(std::move(*problem));
    for (const auto& leadIn : leadIns)
        if (leadIn.firstPassOnly == 1)
            data.leadIns.push_back(leadIn);
    // This is the number of records before the filter above. Three records of which one is
    // unmarked give a count of 3 but only 2 kept lead-ins, so the two sizes may differ.
    data.leadInsCounted = list->count;
    data.leadInsUncounted = list->extraRecords;
}

} // namespace

// Each step relies on the ones before it: sizes are checked before fields are read, and the mode
// is known to be 1 to 3 before the rules for each mode are applied.
std::optional<RaceRulesData> ReadRaceRules(std::span<const uint8_t> bytes, std::string& error)
{
    error.clear();
    auto refuse = [&](std::string reason) {
        error = std::move(reason);
        return std::nullopt;
    };
    if (bytes.empty())
        return refuse("the file is empty");
    // The size test comes first so that the comparison, and the version read at offset 4 after it,
    // stay inside the data.
    if (bytes.size() < kChunkHeaderSize || std::memcmp(bytes.data(), kRaceRulesMagic.data(), 4) != 0)
        return refuse("it is not a race-rules file");
    // Tested before the directory is parsed, so a file of a later version gets this reason and not
    // a complaint about its directory.
    if (ReadU16LE(bytes.data() + 4) > kRaceRulesVersion)
        return refuse("it was written by a newer version of the tools");
    ChunkFileError fileError;
    const auto file = ChunkFile::Parse(bytes, kRaceRulesMagic, fileError);
    if (!file)
        return refuse("its chunk directory is cut short");

    const ChunkEntry* rule = file->Find("RULE");
    if (!rule)
        return refuse("it has no RULE chunk");
    const ChunkEntry* boxes = file->Find("CPBX");
    if (!boxes)
        return refuse("it has no CPBX chunk");
    if (rule->version != kChunkVersion)
        return refuse(
            FormatRuleError("its RULE chunk is version %u, which this version does not know", rule->version));
    if (boxes->version != kChunkVersion)
        return refuse(FormatRuleError("its CPBX chunk is version %u, which this version does not know",
                                      boxes->version));
    const auto ruleBytes = file->Bytes(*rule);
    // A longer RULE chunk is accepted and the bytes past the first 32 are ignored; only a shorter
    // one is refused.
    if (!ruleBytes || ruleBytes->size() < kRuleChunkSize)
        return refuse("its RULE chunk is cut short");
    const auto boxBytes = file->Bytes(*boxes);
    if (!boxBytes || boxBytes->size() < kListChunkHeaderSize)
        return refuse("its CPBX chunk is cut short");

    RaceRulesData data;
    data.mode = ReadU16LE(ruleBytes->data());
    data.lapSetting = ReadU16LE(ruleBytes->data() + 2);
    if (data.mode < 1 || data.mode > 3)
        return refuse(
            FormatRuleError("it asks for race mode %u, which this version does not know", data.mode));
    const ChunkEntry* wall = file->Find("WALL");
    // In mode 3 the mere presence of either chunk is refused, even one that counts no records.
    if (data.mode == 3 && (wall || file->Find("WPNT")))
        return refuse(
            "a race with race rules cannot carry WALL or WPNT chunks (walls are not part of a race)");
    if (data.mode == 1 && data.lapSetting > 1)
        return refuse(FormatRuleError("a drag's lap setting must be one run (1) or looped (0), not %u",
                                      data.lapSetting));
    if (data.mode == 3 && data.lapSetting != 0)
        return refuse(FormatRuleError(
            "a race with race rules has no lap setting of its own (it must be 0), not %u", data.lapSetting));
    if (data.mode == 2 && data.lapSetting != 0)
        return refuse(FormatRuleError("a Parallel race's lap setting must be 0, not %u", data.lapSetting));
    // These three values are checked only in mode 3. For modes 1 and 2 they are neither checked
    // nor kept, as RaceRulesData has no fields for them.
    if (data.mode == 3 && (ReadU32LE(ruleBytes->data() + 4) != 0 || ReadU32LE(ruleBytes->data() + 8) != 0 ||
                           ReadU32LE(ruleBytes->data() + 12) != 0))
        return refuse("a race with race rules must have no time-out and no wall penalty");

    const uint32_t boxCount = ReadU32LE(boxBytes->data());
    if (boxCount > uint32_t(kMaxCheckpointBoxes))
        return refuse(FormatRuleError("it has %u checkpoint boxes, more than the %d allowed", boxCount,
                                      kMaxCheckpointBoxes));
    ListChunkError listError;
    const auto boxList = ParseListChunk(*boxBytes, kCheckpointBoxRecordSize, kMaxCheckpointBoxes, listError);
    if (!boxList)
        return refuse("its checkpoint map is cut short");
    data.boxes.resize(boxList->count);
    for (uint32_t i = 0; i < boxList->count; ++i) {
        const uint8_t* p = boxList->Record(i).data();
        RaceRulesBox& box = data.boxes[i];
        box.slot = ReadU16LE(p);
        box.role = p[2];
        box.split = p[3];
        box.lane = p[4];
        box.line = (p[5] & 1) != 0;
        box.heading = ReadU16LE(p + 6);
        box.x = static_cast<int32_t>(ReadU32LE(p + 8));
        box.y = static_cast<int32_t>(ReadU32LE(p + 12));
        box.z = static_cast<int32_t>(ReadU32LE(p + 16));
        // WriteBoxChunk stores lane 0 and no line flag for mode 3, so a box that breaks this does
        // not match its file's mode. The message numbers boxes from 1.
        if (data.mode == 3 && (box.split >= kSplitPerLane || box.lane != 0 || box.line))
            return refuse(
                FormatRuleError("a race with race rules has no lanes and draws no checkpoint lines, but "
                                "checkpoint box %u has one",
                                i + 1));
    }

    // ReadWallChunks has already put its reason in error, so this returns without going through
    // refuse, which would replace it.
    if (wall && !ReadWallChunks(*file, *wall, data, error))
        return std::nullopt;
    // Points without their walls: the writer writes the two chunks together,
    // so the walls' chunk was lost.
    if (const ChunkEntry* points = file->Find("WPNT"); points && !wall) {
        const auto pointBytes = file->Bytes(*points);
        if (!pointBytes || pointBytes->size() < kListChunkHeaderSize)
            return refuse("its WPNT chunk is cut short");
        // A lone WPNT chunk that counts no points is let through, since no wall data was lost with
        // it. The count has not been limited at this point, so it is capped before it is printed
        // as an int.
        if (const uint32_t pointCount = ReadU32LE(pointBytes->data()); pointCount > 0)
            return refuse(FormatRuleError("the wall points are %d but the walls use %d",
                                          static_cast<int>(std::min<uint32_t>(pointCount, INT32_MAX)), 0));
    }
    // Nothing is returned to test here: a caller that needs the lead-ins has to look at
    // leadInError, because the read as a whole still succeeds.
    if (const ChunkEntry* courses = file->Find("COUR"))
        ReadLeadInsChunk(*file, *courses, data);
    return data;
}

// Clearing a vector keeps its storage, so each list is also asked to shrink. The boxes, lead-ins
// and settings stay usable.
void FreeRaceRulesWalls(RaceRulesData& data)
{
    data.walls.clear();
    data.walls.shrink_to_fit();
    data.points.clear();
    data.points.shrink_to_fit();
}
