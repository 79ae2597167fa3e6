#pragma once

// The race rules file (WORLD\<world>.CPX, magic "MCPX"): how the patched game
// races a track with race rules. A chunk container holding "RULE" (mode and lap
// setting), "CPBX" (the checkpoint boxes with slot, role, split and lane), the
// walls ("WALL" and "WPNT", both or neither) and the lead-in courses ("COUR").

#include "pod/Checkpoints.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

inline constexpr int kMaxRaceRulesWalls = 64;
inline constexpr int kMaxRaceRulesWallPoints = 8192;
inline constexpr int kMaxRaceRulesPointsPerWall = 1024;
inline constexpr int kMaxRaceRulesLeadIns = 5;
inline constexpr int kRaceRulesCourses = 5; // courses 0..4; 0 and 1 are the lanes' own
// The lead-in error text keeps at most 127 characters.
inline constexpr std::size_t kLeadInErrorCapacity = 128;
inline constexpr std::size_t kWallNameCapacity = 32;

// Record sizes this version reads and writes.
inline constexpr uint16_t kRuleChunkSize = 32;
inline constexpr uint16_t kCheckpointBoxRecordSize = 24;
inline constexpr uint16_t kWallRecordSize = 48;
inline constexpr uint16_t kWallPointRecordSize = 24;
inline constexpr uint16_t kLeadInRecordSize = 8;

// One wall as the file carries it; lengths in 1/256 ft.
struct RaceRulesWall
{
    std::string name;   // at most 31 characters reach the file
    int32_t side = 0;   // 0 none, 1 inside, 2 outside
    int32_t closed = 0; // the last point joins the first
    int32_t noGroundLine = 0;
    int32_t thickness = 0;
    int32_t height = 0;
    int32_t firstPoint = 0; // index of its first point in the point list
    int32_t pointCount = 0;
};

// One point of a wall's path, 1/256 ft.
struct RaceRulesWallPoint
{
    int32_t x = 0;
    int32_t z = 0;
    int32_t y = 0;    // ground height plus height above ground
    int32_t bend = 0; // signed sagitta of the arc to the next point
    int32_t aboveGround = 0;
    int32_t gap = 0; // no wall between this point and the next
};

// A course (2..4) that leads into a lane's course (lane 0 or 1).
struct RaceRulesLeadIn
{
    int32_t course = 0;
    int32_t firstPassOnly = 0;
    int32_t lane = 0;
};

// One checkpoint box as read from the file.
struct RaceRulesBox
{
    uint16_t slot = 0;
    uint8_t role = 0;
    uint8_t split = 0;
    uint8_t lane = 0;
    bool line = false; // the box draws a checkpoint line
    int32_t x = 0;     // 1/256 ft
    int32_t y = 0;
    int32_t z = 0;
    uint16_t heading = 0; // 65,536 a turn
};

struct RaceRulesData
{
    uint16_t mode = 0; // 1 drag, 2 parallel, 3 race
    uint16_t lapSetting = 0;
    std::vector<RaceRulesBox> boxes;
    std::vector<RaceRulesWall> walls;
    std::vector<RaceRulesWallPoint> points;
    // Only the lead-ins marked first pass only are kept.
    std::vector<RaceRulesLeadIn> leadIns;
    // A "COUR" chunk that cannot be used drops the lead-ins, not the file.
    bool leadInError = false;
    std::string leadInErrorText;
    // The lead-ins the "COUR" chunk counts, and the whole records it holds
    // after them: the writer leaves none, so a count lowered by damage shows.
    uint32_t leadInsCounted = 0;
    uint32_t leadInsUncounted = 0;
};

// printf-style formatting of a refusal (one sentence in lower case).
std::string FormatRuleError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The wall's name as the file holds it: up to the first NUL, at most 31 characters.
std::string CopyWallName(const RaceRulesWall& wall);

// The reason the lead-ins cannot be used, or no value.
std::optional<std::string> ValidateLeadIns(std::span<const RaceRulesLeadIn> leadIns, bool requireFirstPass);

// The reason the walls and their points cannot be used, or no value. Each wall's
// points follow the previous wall's in the point list.
std::optional<std::string> ValidateWalls(std::span<const RaceRulesWall> walls,
                                         std::span<const RaceRulesWallPoint> points);

// Checks everything and builds the file image; no value, with the reason in
// error, on refusal. The entries are written in the order given.
std::optional<std::vector<uint8_t>>
BuildRaceRulesFile(int mode, int lapSetting, std::span<const CheckpointEntry> entries,
                   std::span<const RaceRulesWall> walls, std::span<const RaceRulesWallPoint> points,
                   std::span<const RaceRulesLeadIn> leadIns, std::string& error);

// The rules of a file, or no value with the reason in error.
std::optional<RaceRulesData> ReadRaceRules(std::span<const uint8_t> bytes, std::string& error);

// Drops the walls and their points.
void FreeRaceRulesWalls(RaceRulesData& data);
