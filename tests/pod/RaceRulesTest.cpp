/*
 * Checks that race rules are written to bytes, validated and read back exactly as the format
 * demands. BuildRaceRulesFile turns boxes, walls, wall points and lead-ins into an image that is
 * compared byte for byte with stored golden files; ReadRaceRules then gets those same files,
 * whole, cut or patched. ValidateWalls and ValidateLeadIns are also called directly. Most checks
 * are tables: each case copies a valid input, changes it and expects one exact message, so the
 * order of the checks is tested along with their wording. The patching helpers rely on a 32-byte
 * header followed by 16-byte directory entries.
 */
#include "pod/RaceRules.h"

#include "platform/Endian.h"
#include "pod/ChunkContainer.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

using platform::ReadU16LE;
using platform::ReadU32LE;
using platform::WriteU16LE;
using platform::WriteU32LE;

namespace {

std::vector<uint8_t> ReadDataFile(const char* name)
{
    // Binary mode matters: text mode on Windows would translate line-end bytes and break the byte
    // comparison with the golden files. If the file can't be opened, the test fails here and an
    // empty vector is returned.
    std::ifstream in(std::string(ORMEL_TEST_DATA) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Positions are decimal text in feet and the heading is text in radians. The file stores them as
// integers, 256 to a foot and 65,536 to a turn: "20.000000" becomes 5120 and "4.712389", three
// quarters of a turn, becomes 49152.
CheckpointEntry Entry(int32_t number, int32_t split, int32_t lane, const char* x, const char* y,
                      const char* z, const char* heading)
{
    CheckpointEntry entry;
    entry.number = number;
    entry.split = split;
    entry.lane = lane;
    entry.x = x;
    entry.y = y;
    entry.z = z;
    entry.heading = heading;
    return entry;
}

// The drag of tests/data/race-rules-drag.cpx: one run, four unsplit checkpoints.
std::vector<CheckpointEntry> DragEntries()
{
    // Several values fall near a rounding edge: -3.001953 ft times 256 is about -768.5, and
    // 0.003900 ft is about 0.998 units, which is 1 when rounded but 0 when truncated. A change in
    // the conversion therefore shows up as a difference from the golden file. The last heading is
    // just short of a full turn.
    return {
        Entry(1, 0, 0, "100.500000", "12.250000", "-3.001953", "1.570796"),
        Entry(2, 0, 0, "0.003900", "0.000000", "2048.000000", "-0.500000"),
        Entry(3, 0, 0, "-0.001953", "1.000000", "10.998047", "3.141593"),
        Entry(4, 0, 0, "8191.996094", "-7.500000", "0.500000", "6.283185"),
    };
}

// The parallel race of tests/data/race-rules-parallel.cpx.
struct ParallelInput
{
    // Numbers 10 and 20 each have two boxes, one per lane value, and 30 has a single box. Only the
    // split kind separates the two pairs, which lets the tests show that the lane is kept for the
    // first pair and dropped for the second.
    std::vector<CheckpointEntry> entries = {
        Entry(10, kSplitPerLane, 1, "10.000000", "0.000000", "10.000000", "0.000000"),
        Entry(10, kSplitPerLane, 2, "14.000000", "0.000000", "10.000000", "0.000000"),
        Entry(20, kSplitAnyCopy, 1, "20.000000", "2.000000", "20.000000", "4.712389"),
        Entry(20, kSplitAnyCopy, 2, "24.000000", "2.000000", "20.000000", "4.712389"),
        Entry(30, kSplitNone, 0, "30.000000", "-1.000000", "30.000000", "0.785398"),
    };
    // The walls share one point list: "Pit wall" uses points 0 to 2 and "Ring" points 3 to 5. Each
    // wall has to start where the previous one ends, and together they have to use up the list.
    std::vector<RaceRulesWall> walls = {
        {"Pit wall", 1, 0, 1, 256, 5120, 0, 3},
        {"Ring", 2, 1, 0, 512, 2560, 3, 3},
    };
    // Each point gives x, z, y, bend, above ground and gap, in that order, with z before y. A bend
    // belongs to the stretch that starts at its point: the 512 of point 1 bends the 2560-unit
    // stretch from (2560, 0) to (2560, 2560).
    std::vector<RaceRulesWallPoint> points = {
        {0, 0, 100, 0, 100, 0},      {2560, 0, 100, 512, 100, 1},    {2560, 2560, 100, 0, 100, 0},
        {5120, 5120, -256, 0, 0, 0}, {7680, 5120, -256, -300, 0, 0}, {6400, 7680, -256, 0, 0, 0},
    };
    // Course 3 is driven on the first pass only and leads to course 1, which is Lane 2's own.
    std::vector<RaceRulesLeadIn> leadIns = {{3, 1, 1}};
};

std::optional<std::vector<uint8_t>> Build(int mode, int lap, const ParallelInput& in, std::string& error)
{
    return BuildRaceRulesFile(mode, lap, in.entries, in.walls, in.points, in.leadIns, error);
}

std::string Tag(const std::vector<uint8_t>& image, std::size_t entry)
{
    // Entries start after the 32-byte header and take 16 bytes each, tag first. The length of 4 is
    // needed because the tag has no terminating NUL.
    return std::string(reinterpret_cast<const char*>(image.data()) + 32 + 16 * entry, 4);
}

// Word 0 is the tag, 1 the chunk version, 2 its offset from the start of the file and 3 its size
// in bytes.
uint32_t DirectoryWord(const std::vector<uint8_t>& image, std::size_t entry, std::size_t word)
{
    return ReadU32LE(image.data() + 32 + 16 * entry + 4 * word);
}

// A valid mode 3 image, built afresh instead of loaded. The reader tests also patch it, so they
// depend on the builder accepting these four boxes; a failed build is reported here and gives an
// empty image.
std::vector<uint8_t> RaceFile()
{
    const std::vector<CheckpointEntry> entries = {
        Entry(1, 0, 0, "1.0", "0", "1.0", "0"),
        Entry(2, kSplitAnyCopy, 0, "2.0", "0", "2.0", "0"),
        Entry(2, kSplitAnyCopy, 0, "3.0", "0", "2.0", "0"),
        Entry(3, 0, 0, "4.0", "0", "4.0", "0"),
    };
    std::string error;
    auto image = BuildRaceRulesFile(3, 0, entries, {}, {}, {}, error);
    EXPECT_TRUE(image) << error;
    return image.value_or(std::vector<uint8_t>{});
}

TEST(RaceRulesWriteTest, DragMatchesTheGoldenFileAndItsLayout)
{
    std::string error;
    const auto image = BuildRaceRulesFile(1, 1, DragEntries(), {}, {}, {}, error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(*image, ReadDataFile("race-rules-drag.cpx"));

    // 32 bytes of header, 2 × 16 of directory, 32 of RULE, then 8 + 4 × 24 = 104 of CPBX add up to
    // 200. The chunks therefore start at 64 and 96.
    ASSERT_EQ(image->size(), 200u);
    EXPECT_EQ(std::memcmp(image->data(), "MCPX", 4), 0);
    EXPECT_EQ(ReadU16LE(image->data() + 4), 1);
    EXPECT_EQ(ReadU32LE(image->data() + 8), 32u);
    EXPECT_EQ(ReadU32LE(image->data() + 12), 2u);
    EXPECT_EQ(Tag(*image, 0), "RULE");
    EXPECT_EQ(DirectoryWord(*image, 0, 2), 64u);
    EXPECT_EQ(DirectoryWord(*image, 0, 3), 32u);
    EXPECT_EQ(Tag(*image, 1), "CPBX");
    EXPECT_EQ(DirectoryWord(*image, 1, 2), 96u);
    EXPECT_EQ(DirectoryWord(*image, 1, 3), 8u + 4 * 24);
    // The words at 8 and 12 in RULE are filled in for a drag, although no argument supplies them.
    // A mode 3 file has 0 in both places.
    EXPECT_EQ(ReadU32LE(image->data() + 64 + 8), 5000u);
    EXPECT_EQ(ReadU32LE(image->data() + 64 + 12), 1000u);
}

TEST(RaceRulesWriteTest, ParallelWithWallsAndLeadInMatchesTheGoldenFile)
{
    const ParallelInput in;
    std::string error;
    const auto image = Build(2, 0, in, error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(*image, ReadDataFile("race-rules-parallel.cpx"));
    ASSERT_EQ(ReadU32LE(image->data() + 12), 5u);
    // This order is part of the format the golden file pins down. COUR comes last, and the reader
    // tests use that: cutting bytes off the end damages the lead-ins first.
    const char* tags[] = {"RULE", "CPBX", "WALL", "WPNT", "COUR"};
    // The first chunk starts right after five directory entries, at 32 + 80 = 112. Each next one
    // must start where the last ended, so RULE with 32 bytes puts CPBX at 144. Padding, a gap or
    // an overlap would make an offset or the final size disagree.
    uint32_t offset = 32 + 5 * 16;
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(Tag(*image, i), tags[i]);
        EXPECT_EQ(DirectoryWord(*image, i, 1), 1u);
        EXPECT_EQ(DirectoryWord(*image, i, 2), offset) << tags[i];
        offset += DirectoryWord(*image, i, 3);
    }
    EXPECT_EQ(offset, image->size());
}

TEST(RaceRulesWriteTest, RaceHasNoTimeOutPenaltyOrLines)
{
    const std::vector<uint8_t> image = RaceFile();
    ASSERT_EQ(image.size(), 32u + 32 + 32 + 8 + 4 * 24);
    const uint8_t* rule = image.data() + 64;
    EXPECT_EQ(ReadU16LE(rule), 3);
    EXPECT_EQ(ReadU32LE(rule + 4), 0u);
    EXPECT_EQ(ReadU32LE(rule + 8), 0u);
    EXPECT_EQ(ReadU32LE(rule + 12), 0u);
    // CPBX starts at 96, after the 32 bytes of RULE, and its first 8 bytes are the list header, so
    // records begin at 104.
    const uint8_t* boxes = image.data() + 96 + 8;
    // Both boxes of number 2 have the same role as box 1, and only the box with the highest number
    // gets a different one. Unlike the finish of the parallel race, it draws no line.
    const int roles[] = {5, 5, 5, 4};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(boxes[i * 24 + 2], roles[i]);
        EXPECT_EQ(boxes[i * 24 + 5], 0) << "line flag of box " << i;
    }
}

TEST(RaceRulesWriteTest, RefusalsNameTheReason)
{
    const ParallelInput good;
    // The good input is a valid Parallel race. Modes 1 and 3 therefore need walls or lead-ins
    // taken out before the rule under test can be the one that answers; in the two cases at the
    // top, what is left in is itself the reason.
    const struct
    {
        const char* what;
        int mode;
        int lap;
        void (*change)(ParallelInput&);
        const char* message;
    } cases[] = {
        {"walls in a race", 3, 0, [](ParallelInput& in) { in.leadIns.clear(); },
         "walls are not allowed in mode 3 (a race with race rules)"},
        {"lead-ins in a race", 3, 0, [](ParallelInput& in) { in.walls.clear(); },
         "COUR: lead-ins are not allowed in mode 3 (a race with race rules)"},
        {"no boxes", 2, 0, [](ParallelInput& in) { in.entries.clear(); },
         "the track has no checkpoint boxes"},
        {"drag lap 2", 1, 2,
         [](ParallelInput& in) {
             // Unsplit boxes without walls or lead-ins are what the golden drag has, which leaves
             // the lap setting of 2 as the point at issue. The six wall points stay in the input,
             // and the lap message is still the one expected.
             in.entries = DragEntries();
             in.walls.clear();
             in.leadIns.clear();
         },
         "a drag's lap setting must be one run (1) or looped (0), not 2"},
        {"race lap 1", 3, 1,
         [](ParallelInput& in) {
             in.entries = {Entry(1, 0, 0, "0", "0", "0", "0")};
             in.walls.clear();
             in.leadIns.clear();
         },
         "a race with race rules has no lap setting of its own (it must be 0), not 1"},
        {"parallel lap -1", 2, -1, [](ParallelInput&) {}, "a Parallel race's lap setting must be 0, not -1"},
        {"bad wall", 2, 0, [](ParallelInput& in) { in.walls[1].height = 0; },
         "wall \"Ring\": its height must be greater than 0"},
        {"spare points", 2, 0, [](ParallelInput& in) { in.points.push_back({}); },
         "the wall points are 7 but the walls use 6"},
        {"lead-in not first pass", 2, 0, [](ParallelInput& in) { in.leadIns[0].firstPassOnly = 0; },
         "COUR: course 3 is not marked first pass only"},
        {"lead-in of a lane", 2, 0, [](ParallelInput& in) { in.leadIns[0].course = 1; },
         "COUR: course 1 is Lane 2's own course and cannot be a lead-in"},
    };
    for (const auto& c : cases) {
        ParallelInput in = good;
        c.change(in);
        // The old text must be replaced by the message, not added to. The successful build after
        // the loop shows the other half of the rule: success leaves error empty.
        std::string error = "stale";
        EXPECT_FALSE(Build(c.mode, c.lap, in, error)) << c.what;
        EXPECT_EQ(error, c.message) << c.what;
    }
    std::string error = "stale";
    EXPECT_TRUE(Build(2, 0, good, error));
    EXPECT_EQ(error, "");
}

TEST(RaceRulesWriteTest, PerLaneLaneIsWrittenOnlyForPerLaneBoxes)
{
    const ParallelInput in;
    std::string error;
    const auto image = Build(2, 0, in, error);
    ASSERT_TRUE(image) << error;
    // CPBX is the second directory entry, at 32 + 16, and its offset field lies 8 bytes into that.
    // The last 8 skips the list header, so boxes points at the first 24-byte record.
    const uint8_t* boxes = image->data() + ReadU32LE(image->data() + 32 + 16 + 8) + 8;
    // The input gives boxes 2 and 3 lanes 1 and 2 as well, but their split is kSplitAnyCopy, so 0
    // is written for both.
    const int lanes[] = {1, 2, 0, 0, 0};
    const int lines[] = {0, 0, 0, 0, 1}; // gates draw no line, the finish does
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(boxes[i * 24 + 4], lanes[i]) << i;
        EXPECT_EQ(boxes[i * 24 + 5], lines[i]) << i;
    }
}

// Some inputs break more than one rule, and the message shows which check comes first. "Ring"
// starting at point 4 leaves a gap and also ends at 4 + 3 = 7 in a list of 6; the range is
// reported. Starting at 2 it ends at 5, inside the list, so the overlap is reported.
TEST(RaceRulesWallsTest, WallChecksInOrder)
{
    // The closing bend case works out as follows: point 2 of "Ring" at (6400, 7680) goes back to
    // its point 0 at (5120, 5120), a chord of sqrt(1280² + 2560²), about 2862. Half is about 1431,
    // so 1432 is the first whole bend that no longer fits.
    const ParallelInput good;
    const struct
    {
        const char* what;
        void (*change)(ParallelInput&);
        const char* message;
    } cases[] = {
        {"65 walls", [](ParallelInput& in) { in.walls.resize(65, in.walls[0]); },
         "65 walls is too many (at most 64)"},
        {"8193 points", [](ParallelInput& in) { in.points.resize(8193); },
         "8193 wall points is too many (at most 8192 in all)"},
        {"one point",
         [](ParallelInput& in) {
             // Moving the second wall up to point 1 keeps the walls adjoining, so the single point
             // is all that is wrong with the first.
             in.walls[0].pointCount = 1;
             in.walls[1].firstPoint = 1;
         },
         "wall \"Pit wall\": it has 1 point(s), at least 2 are needed"},
        {"closed with two", [](ParallelInput& in) { in.walls[1].pointCount = 2; },
         "wall \"Ring\": a closed wall needs at least 3 points, it has 2"},
        {"1025 points",
         [](ParallelInput& in) {
             // The list grows to 1025 points along with the count, so the wall stays within it and
             // the limit per wall is what refuses it.
             in.walls.resize(1);
             in.walls[0].pointCount = 1025;
             in.points.resize(1025);
         },
         "wall \"Pit wall\": 1025 points is too many (at most 1024)"},
        {"side 3", [](ParallelInput& in) { in.walls[0].side = 3; }, "wall \"Pit wall\": unknown side 3"},
        {"side -1", [](ParallelInput& in) { in.walls[0].side = -1; }, "wall \"Pit wall\": unknown side -1"},
        {"thickness 0", [](ParallelInput& in) { in.walls[0].thickness = 0; },
         "wall \"Pit wall\": its thickness must be greater than 0"},
        {"height -1", [](ParallelInput& in) { in.walls[0].height = -1; },
         "wall \"Pit wall\": its height must be greater than 0"},
        {"first negative", [](ParallelInput& in) { in.walls[0].firstPoint = -1; },
         "wall \"Pit wall\": its points run past the end of the point list"},
        {"past the end", [](ParallelInput& in) { in.walls[1].firstPoint = 4; },
         "wall \"Ring\": its points run past the end of the point list"},
        {"no point list", [](ParallelInput& in) { in.points.clear(); },
         "wall \"Pit wall\": its points run past the end of the point list"},
        {"overlap", [](ParallelInput& in) { in.walls[1].firstPoint = 2; },
         "wall \"Ring\": its points overlap another wall's or leave a gap (they must follow the previous "
         "wall's)"},
        {"gap",
         [](ParallelInput& in) {
             in.walls[1].firstPoint = 3;
             in.walls[1].pointCount = 3;
             // The inserted point makes the list 7 long. "Ring" can then start at 4 and still end
             // inside it, 4 + 3 = 7, leaving point 3 to no wall, so the gap is reported and not
             // the range.
             in.points.insert(in.points.begin() + 3, RaceRulesWallPoint{});
             in.walls[1].firstPoint = 4;
         },
         "wall \"Ring\": its points overlap another wall's or leave a gap (they must follow the previous "
         "wall's)"},
        // Point 1 of the open wall bends toward point 2, 2560 units away.
        {"bend past half", [](ParallelInput& in) { in.points[1].bend = -1281; },
         "wall \"Pit wall\": the bend at point 1 is -1281, more than half its chord (1280), which is the "
         "most "
         "an arc can bend"},
        // The closing stretch of a closed wall counts: point 2 back to point 0.
        {"closing bend", [](ParallelInput& in) { in.points[5].bend = 1432; },
         "wall \"Ring\": the bend at point 2 is 1432, more than half its chord (1431), which is the most an "
         "arc "
         "can bend"},
    };
    for (const auto& c : cases) {
        ParallelInput in = good;
        c.change(in);
        const auto problem = ValidateWalls(in.walls, in.points);
        EXPECT_TRUE(problem) << c.what;
        // The expectation above doesn't stop the test, so without this guard an accepted wall
        // would mean reading an empty optional. The loop goes on to the remaining cases.
        if (problem) {
            EXPECT_EQ(*problem, c.message) << c.what;
        }
    }

    ParallelInput edge = good;
    // The size of the bend is compared, whatever its sign. The chord here is 2560, so -1280 is the
    // last value that fits and -1281 in the table is the first that does not.
    edge.points[1].bend = -1280;   // exactly half: a half circle
    edge.points[2].bend = 1000000; // an open wall's last point starts no stretch
    // Together with sides 1 and 2 of the good input this covers the whole accepted range, 0 to 2;
    // the table refuses -1 and 3.
    edge.walls[1].side = 0;
    EXPECT_FALSE(ValidateWalls(edge.walls, edge.points));
    // Points that no wall uses are accepted by ValidateWalls, even with no walls at all. Comparing
    // the number of points with the number used is a separate check, which the build and read
    // tests cover.
    EXPECT_FALSE(ValidateWalls({}, edge.points));
    EXPECT_FALSE(ValidateWalls({}, {}));
}

TEST(RaceRulesWallsTest, HugeCoordinatesDoNotOverflowTheChord)
{
    // Each axis differs by 2^32 - 1, too much for 32 bits, and its square, about 1.8e19, is too
    // much for a signed 64-bit integer as well. The chord has to be worked out in a type with more
    // range.
    std::vector<RaceRulesWall> walls = {{"Far", 0, 0, 0, 256, 256, 0, 2}};
    std::vector<RaceRulesWallPoint> points = {{INT32_MIN, INT32_MIN, 0, INT32_MIN, 0, 0},
                                              {INT32_MAX, INT32_MAX, 0, 0, 0, 0}};
    EXPECT_FALSE(ValidateWalls(walls, points)); // the chord is about 6e9: any bend fits
    // With both points in one place the chord is 0 and no bend but 0 fits. INT32_MIN has no
    // positive counterpart in 32 bits, so taking its size there would overflow and could let it
    // through.
    points[1] = points[0];
    const auto problem = ValidateWalls(walls, points);
    ASSERT_TRUE(problem);
    EXPECT_EQ(*problem,
              "wall \"Far\": the bend at point 0 is -2147483648, more than half its chord (0), which is "
              "the most an arc can bend");
}

TEST(RaceRulesWallsTest, NamesAreCutToThirtyOneCharacters)
{
    RaceRulesWall wall;
    wall.name = std::string(40, 'w');
    EXPECT_EQ(CopyWallName(wall), std::string(31, 'w'));
    // The explicit length of 5 keeps the NUL and the letters after it in the string. CopyWallName
    // has to stop at that NUL, just as a reader of the fixed-size name field would.
    wall.name = std::string("ab\0cd", 5);
    EXPECT_EQ(CopyWallName(wall), "ab");
    EXPECT_EQ(FormatRuleError("%d walls, \"%s\"", 3, "x"), "3 walls, \"x\"");
    EXPECT_EQ(FormatRuleError("%s", ""), "");
}

// Courses run from 0 to 4 and the first two belong to the lanes, so only 2, 3 and 4 can be
// lead-ins. The six-entry case also repeats courses and holds one not marked first pass only, but
// the count is reported first.
TEST(RaceRulesLeadInsTest, LeadInChecksInOrder)
{
    const struct
    {
        // Each entry is course, first pass only, lane. Only 1 counts as marked, so a flag of 2 is
        // refused like 0.
        std::vector<RaceRulesLeadIn> leadIns;
        // When false, entries not marked first pass only are accepted and take no part in the
        // check for two lead-ins to one lane. That is why {2, 0, 1} and {4, 1, 1} pass together,
        // while the same pair with both marked does not.
        bool requireFirstPass;
        const char* message; // null: accepted
    } cases[] = {
        {{{2, 1, 0}, {3, 1, 1}, {4, 0, 0}, {2, 1, 0}, {3, 1, 0}, {4, 1, 1}},
         true,
         "6 lead-ins, at most 5 courses exist"},
        {{{5, 1, 0}}, true, "course 5 does not exist (0..4)"},
        {{{-1, 1, 0}}, true, "course -1 does not exist (0..4)"},
        {{{2, 1, 0}, {2, 1, 1}}, true, "course 2 is listed twice"},
        {{{0, 1, 1}}, true, "course 0 is Lane 1's own course and cannot be a lead-in"},
        {{{1, 1, 0}}, true, "course 1 is Lane 2's own course and cannot be a lead-in"},
        {{{3, 0, 0}}, true, "course 3 is not marked first pass only"},
        {{{3, 2, 0}}, true, "course 3 is not marked first pass only"},
        {{{3, 0, 0}}, false, nullptr},
        {{{3, 1, 2}}, true, "course 3 leads to course 2, but a lead-in must lead to course 0 or 1"},
        {{{2, 1, 1}, {4, 1, 1}}, true, "two lead-ins for Lane 2"},
        {{{2, 0, 1}, {4, 1, 1}}, false, nullptr}, // only first-pass lead-ins compete for a lane
        {{{2, 1, 0}, {4, 1, 1}}, true, nullptr},
        {{}, true, nullptr},
    };
    for (const auto& c : cases) {
        const auto problem = ValidateLeadIns(c.leadIns, c.requireFirstPass);
        if (c.message) {
            EXPECT_TRUE(problem) << c.message;
            if (problem) {
                EXPECT_EQ(*problem, c.message);
            }
        } else {
            EXPECT_FALSE(problem) << problem.value_or("");
        }
    }
}

TEST(RaceRulesReadTest, ReadsBackWhatWasWritten)
{
    // A successful read must empty the text, not just leave it alone.
    std::string error = "stale";
    const std::vector<uint8_t> bytes = ReadDataFile("race-rules-parallel.cpx");
    const auto data = ReadRaceRules(bytes, error);
    ASSERT_TRUE(data) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(data->mode, 2);
    EXPECT_EQ(data->lapSetting, 0);
    ASSERT_EQ(data->boxes.size(), 5u);
    // Box 2 is the first copy of number 20. Its slot is 1 because 20 comes second among the
    // numbers 10, 20 and 30; the number itself is not what is stored there. Its lane reads 0
    // although the input says 1, since the split is not per lane.
    const RaceRulesBox& box = data->boxes[2];
    EXPECT_EQ(box.slot, 1);
    EXPECT_EQ(box.role, kRoleGate);
    EXPECT_EQ(box.split, kSplitAnyCopy);
    EXPECT_EQ(box.lane, 0);
    EXPECT_FALSE(box.line);
    // 20 ft × 256 = 5120, and 2 ft in height gives 512. The heading of 4.712389 rad is 0.75 of a
    // turn, and 0.75 × 65,536 = 49152.
    EXPECT_EQ(box.x, 5120);
    EXPECT_EQ(box.y, 512);
    EXPECT_EQ(box.z, 5120);
    EXPECT_EQ(box.heading, 49152);
    EXPECT_EQ(data->boxes[1].lane, 2);
    EXPECT_EQ(data->boxes[4].role, kRoleFinish);
    EXPECT_TRUE(data->boxes[4].line);
    EXPECT_EQ(data->boxes[4].y, -256);

    const ParallelInput in;
    ASSERT_EQ(data->walls.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const RaceRulesWall& wall = data->walls[i];
        const RaceRulesWall& want = in.walls[i];
        EXPECT_EQ(wall.name, want.name);
        EXPECT_EQ(wall.side, want.side);
        EXPECT_EQ(wall.closed, want.closed);
        EXPECT_EQ(wall.noGroundLine, want.noGroundLine);
        EXPECT_EQ(wall.thickness, want.thickness);
        EXPECT_EQ(wall.height, want.height);
        EXPECT_EQ(wall.firstPoint, want.firstPoint);
        EXPECT_EQ(wall.pointCount, want.pointCount);
    }
    ASSERT_EQ(data->points.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        const RaceRulesWallPoint& point = data->points[i];
        const RaceRulesWallPoint& want = in.points[i];
        // Comparing the six fields as one vector makes a failure print them all together.
        EXPECT_EQ(std::vector<int32_t>({point.x, point.z, point.y, point.bend, point.aboveGround, point.gap}),
                  std::vector<int32_t>({want.x, want.z, want.y, want.bend, want.aboveGround, want.gap}));
    }
    ASSERT_EQ(data->leadIns.size(), 1u);
    EXPECT_EQ(data->leadIns[0].course, 3);
    EXPECT_EQ(data->leadIns[0].firstPassOnly, 1);
    EXPECT_EQ(data->leadIns[0].lane, 1);
    EXPECT_FALSE(data->leadInError);

    // data is const, so freeing needs a copy. Only walls and points go; the boxes have to survive.
    RaceRulesData owned = *data;
    FreeRaceRulesWalls(owned);
    EXPECT_TRUE(owned.walls.empty());
    EXPECT_TRUE(owned.points.empty());
    EXPECT_EQ(owned.boxes.size(), 5u);
}

// A file assembled from chunks given as tag, version and bytes.
struct RawChunk
{
    const char* tag;
    uint32_t version;
    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> Assemble(const std::vector<RawChunk>& chunks)
{
    // ChunkFileWriter works out the directory and offsets but knows nothing of race rules. That
    // makes it possible to build files BuildRaceRulesFile does not write, such as ones with
    // repeated tags, unknown tags or longer records.
    ChunkFileWriter writer("MCPX", 1, 0);
    for (const auto& chunk : chunks)
        writer.AddChunk(chunk.tag, chunk.version, chunk.bytes);
    return writer.Build();
}

std::vector<uint8_t> RuleBytes(uint16_t mode, uint16_t lap)
{
    // 32 bytes is the shortest RULE the reader takes. Everything after the mode and lap setting
    // stays 0.
    std::vector<uint8_t> rule(32, 0);
    WriteU16LE(rule.data(), mode);
    WriteU16LE(rule.data() + 2, lap);
    return rule;
}

// A list chunk is a 32-bit count, a 16-bit record size, two bytes left at 0, then the records from
// byte 8. Nothing compares count × size with the bytes given, so the caller has to keep them in
// step: 3 records of 8 need 24 bytes.
std::vector<uint8_t> ListBytes(uint32_t count, uint16_t size, std::vector<uint8_t> records)
{
    std::vector<uint8_t> bytes(8 + records.size(), 0);
    WriteU32LE(bytes.data(), count);
    WriteU16LE(bytes.data() + 4, size);
    std::copy(records.begin(), records.end(), bytes.begin() + 8);
    return bytes;
}

// The chunk's bytes in a file, found through the first directory entry with the tag.
uint8_t* ChunkAt(std::vector<uint8_t>& image, const char* tag)
{
    // The offset is followed without a range check, so the image must still be well-formed when
    // this is called; a case that also damages the directory has to look up its chunk first. The
    // pointer goes into the vector and is lost if the vector is resized.
    const uint32_t count = ReadU32LE(image.data() + 12);
    for (uint32_t i = 0; i < count; ++i)
        if (std::memcmp(image.data() + 32 + 16 * i, tag, 4) == 0)
            return image.data() + ReadU32LE(image.data() + 32 + 16 * i + 8);
    // A tag that isn't found fails the test, and the start of the image is returned so that the
    // caller's write still lands inside the vector.
    ADD_FAILURE() << "no " << tag;
    return image.data();
}

// Gives the entry itself, not the chunk it points to: version at 4, offset at 8, size at 12.
// Changing the first letter of the tag hides a chunk from the reader without moving any bytes.
uint8_t* DirectoryEntry(std::vector<uint8_t>& image, const char* tag)
{
    const uint32_t count = ReadU32LE(image.data() + 12);
    for (uint32_t i = 0; i < count; ++i)
        if (std::memcmp(image.data() + 32 + 16 * i, tag, 4) == 0)
            return image.data() + 32 + 16 * i;
    ADD_FAILURE() << "no " << tag;
    return image.data();
}

TEST(RaceRulesReadTest, RefusalsNameTheReason)
{
    // This file has 200 bytes. Eleven directory entries would end at 32 + 11 × 16 = 208, one past
    // what fits. A count of 0xFFFFFFFF would wrap in 32-bit arithmetic to an end at 16, and a RULE
    // at 0xFFFFFFF0 with 32 bytes would also end at 16. Both would then look as if they lay inside
    // the file, so the sums need more than 32 bits.
    const std::vector<uint8_t> drag = ReadDataFile("race-rules-drag.cpx");
    // In a WALL record the first point index is at 32 and the thickness at 40, after the 8 bytes
    // of list header. Values with the top bit set count as negative: a thickness of 0x80000000 is
    // reported as not greater than 0, and a first index of 0xFFFFFFFF as outside the list.
    const std::vector<uint8_t> parallel = ReadDataFile("race-rules-parallel.cpx");
    // In the race cases 8 is the list header and 24 the record size: 8 + 24 + 5 is the line flag
    // of box 2, 8 + 4 the lane of box 1 and 8 + 72 + 3 the split of box 4. The message counts
    // boxes from 1.
    const std::vector<uint8_t> race = RaceFile();
    // Limits are checked before lengths: 801 boxes would not fit in this file either, but the
    // limit is what gets reported. A record size under 24 is refused, including 0, which would
    // otherwise make each record the same bytes. Five boxes need 120 bytes where only 96 are
    // present.
    const struct
    {
        const char* what;
        const std::vector<uint8_t>* base;
        void (*change)(std::vector<uint8_t>&);
        const char* message;
    } cases[] = {
        {"empty", &drag, [](std::vector<uint8_t>& f) { f.clear(); }, "the file is empty"},
        {"31 bytes", &drag, [](std::vector<uint8_t>& f) { f.resize(31); }, "it is not a race-rules file"},
        {"magic", &drag, [](std::vector<uint8_t>& f) { f[3] = 'Y'; }, "it is not a race-rules file"},
        {"version 2", &drag, [](std::vector<uint8_t>& f) { f[4] = 2; },
         "it was written by a newer version of the tools"},
        {"version 2 and no directory", &drag,
         [](std::vector<uint8_t>& f) {
             // The version is judged before the directory. A file from a newer format may be laid
             // out differently, and it should be called newer, not cut short.
             f[4] = 2;
             WriteU32LE(f.data() + 8, 0);
         },
         "it was written by a newer version of the tools"},
        {"directory at 16", &drag, [](std::vector<uint8_t>& f) { WriteU32LE(f.data() + 8, 16); },
         "its chunk directory is cut short"},
        {"directory past the end", &drag, [](std::vector<uint8_t>& f) { WriteU32LE(f.data() + 8, 201); },
         "its chunk directory is cut short"},
        {"directory too short", &drag, [](std::vector<uint8_t>& f) { WriteU32LE(f.data() + 12, 11); },
         "its chunk directory is cut short"},
        {"huge chunk count", &drag, [](std::vector<uint8_t>& f) { WriteU32LE(f.data() + 12, 0xFFFFFFFFu); },
         "its chunk directory is cut short"},
        {"no chunks", &drag, [](std::vector<uint8_t>& f) { WriteU32LE(f.data() + 12, 0); },
         "it has no RULE chunk"},
        {"no RULE", &drag, [](std::vector<uint8_t>& f) { DirectoryEntry(f, "RULE")[0] = 'r'; },
         "it has no RULE chunk"},
        {"no CPBX", &drag, [](std::vector<uint8_t>& f) { DirectoryEntry(f, "CPBX")[0] = 'c'; },
         "it has no CPBX chunk"},
        {"RULE version 2", &drag, [](std::vector<uint8_t>& f) { DirectoryEntry(f, "RULE")[4] = 2; },
         "its RULE chunk is version 2, which this version does not know"},
        {"CPBX version 0", &drag, [](std::vector<uint8_t>& f) { DirectoryEntry(f, "CPBX")[4] = 0; },
         "its CPBX chunk is version 0, which this version does not know"},
        {"RULE of 31", &drag, [](std::vector<uint8_t>& f) { WriteU32LE(DirectoryEntry(f, "RULE") + 12, 31); },
         "its RULE chunk is cut short"},
        {"RULE outside", &drag,
         [](std::vector<uint8_t>& f) { WriteU32LE(DirectoryEntry(f, "RULE") + 8, 0xFFFFFFF0u); },
         "its RULE chunk is cut short"},
        {"CPBX of 7", &drag, [](std::vector<uint8_t>& f) { WriteU32LE(DirectoryEntry(f, "CPBX") + 12, 7); },
         "its CPBX chunk is cut short"},
        {"CPBX past the end", &drag, [](std::vector<uint8_t>& f) { f.pop_back(); },
         "its CPBX chunk is cut short"},
        {"mode 0", &drag, [](std::vector<uint8_t>& f) { ChunkAt(f, "RULE")[0] = 0; },
         "it asks for race mode 0, which this version does not know"},
        {"mode 4", &drag, [](std::vector<uint8_t>& f) { ChunkAt(f, "RULE")[0] = 4; },
         "it asks for race mode 4, which this version does not know"},
        {"race with walls", &parallel, [](std::vector<uint8_t>& f) { ChunkAt(f, "RULE")[0] = 3; },
         "a race with race rules cannot carry WALL or WPNT chunks (walls are not part of a race)"},
        {"race with points only", &parallel,
         [](std::vector<uint8_t>& f) {
             // Hiding WALL leaves only the points, and these alone are enough to refuse the file
             // for mode 3.
             ChunkAt(f, "RULE")[0] = 3;
             DirectoryEntry(f, "WALL")[0] = 'w';
         },
         "a race with race rules cannot carry WALL or WPNT chunks (walls are not part of a race)"},
        {"drag lap 2", &drag, [](std::vector<uint8_t>& f) { ChunkAt(f, "RULE")[2] = 2; },
         "a drag's lap setting must be one run (1) or looped (0), not 2"},
        {"race lap 1", &race, [](std::vector<uint8_t>& f) { ChunkAt(f, "RULE")[2] = 1; },
         "a race with race rules has no lap setting of its own (it must be 0), not 1"},
        {"parallel lap 65535", &parallel,
         [](std::vector<uint8_t>& f) { WriteU16LE(ChunkAt(f, "RULE") + 2, 65535); },
         "a Parallel race's lap setting must be 0, not 65535"},
        {"race with a time-out", &race, [](std::vector<uint8_t>& f) { ChunkAt(f, "RULE")[4] = 1; },
         "a race with race rules must have no time-out and no wall penalty"},
        {"race with a penalty", &race, [](std::vector<uint8_t>& f) { ChunkAt(f, "RULE")[15] = 1; },
         "a race with race rules must have no time-out and no wall penalty"},
        {"801 boxes", &drag, [](std::vector<uint8_t>& f) { WriteU32LE(ChunkAt(f, "CPBX"), 801); },
         "it has 801 checkpoint boxes, more than the 800 allowed"},
        {"box size 23", &drag, [](std::vector<uint8_t>& f) { ChunkAt(f, "CPBX")[4] = 23; },
         "its checkpoint map is cut short"},
        {"box size 0", &drag, [](std::vector<uint8_t>& f) { ChunkAt(f, "CPBX")[4] = 0; },
         "its checkpoint map is cut short"},
        {"five boxes in four", &drag, [](std::vector<uint8_t>& f) { ChunkAt(f, "CPBX")[0] = 5; },
         "its checkpoint map is cut short"},
        {"race box with a line", &race, [](std::vector<uint8_t>& f) { ChunkAt(f, "CPBX")[8 + 24 + 5] = 1; },
         "a race with race rules has no lanes and draws no checkpoint lines, but checkpoint box 2 has one"},
        {"race box with a lane", &race, [](std::vector<uint8_t>& f) { ChunkAt(f, "CPBX")[8 + 4] = 1; },
         "a race with race rules has no lanes and draws no checkpoint lines, but checkpoint box 1 has one"},
        {"race box split per lane", &race,
         [](std::vector<uint8_t>& f) { ChunkAt(f, "CPBX")[8 + 72 + 3] = 2; },
         "a race with race rules has no lanes and draws no checkpoint lines, but checkpoint box 4 has one"},
        {"WALL version 2", &parallel, [](std::vector<uint8_t>& f) { DirectoryEntry(f, "WALL")[4] = 2; },
         "its WALL chunk is version 2, which this version does not know"},
        {"no WPNT", &parallel, [](std::vector<uint8_t>& f) { DirectoryEntry(f, "WPNT")[0] = 'w'; },
         "it has a WALL chunk but no WPNT chunk"},
        {"WPNT version 2", &parallel, [](std::vector<uint8_t>& f) { DirectoryEntry(f, "WPNT")[4] = 2; },
         "its WPNT chunk is version 2, which this version does not know"},
        {"WALL of 7", &parallel,
         [](std::vector<uint8_t>& f) { WriteU32LE(DirectoryEntry(f, "WALL") + 12, 7); },
         "its WALL chunk is cut short"},
        {"WPNT outside", &parallel,
         [](std::vector<uint8_t>& f) { WriteU32LE(DirectoryEntry(f, "WPNT") + 12, 100000); },
         "its WPNT chunk is cut short"},
        {"65 walls", &parallel, [](std::vector<uint8_t>& f) { ChunkAt(f, "WALL")[0] = 65; },
         "it has 65 walls, more than the 64 allowed"},
        {"wall size 47", &parallel, [](std::vector<uint8_t>& f) { ChunkAt(f, "WALL")[4] = 47; },
         "its wall list is cut short"},
        {"three walls in two", &parallel, [](std::vector<uint8_t>& f) { ChunkAt(f, "WALL")[0] = 3; },
         "its wall list is cut short"},
        {"8193 points", &parallel, [](std::vector<uint8_t>& f) { WriteU32LE(ChunkAt(f, "WPNT"), 8193); },
         "it has 8193 wall points, more than the 8192 allowed"},
        {"point size 23", &parallel, [](std::vector<uint8_t>& f) { ChunkAt(f, "WPNT")[4] = 23; },
         "its wall point list is cut short"},
        {"thickness 0", &parallel,
         [](std::vector<uint8_t>& f) { WriteU32LE(ChunkAt(f, "WALL") + 8 + 40, 0); },
         "wall \"Pit wall\": its thickness must be greater than 0"},
        {"thickness above 2^31", &parallel,
         [](std::vector<uint8_t>& f) { WriteU32LE(ChunkAt(f, "WALL") + 8 + 40, 0x80000000u); },
         "wall \"Pit wall\": its thickness must be greater than 0"},
        {"first index above 2^31", &parallel,
         [](std::vector<uint8_t>& f) { WriteU32LE(ChunkAt(f, "WALL") + 8 + 32, 0xFFFFFFFFu); },
         "wall \"Pit wall\": its points run past the end of the point list"},
        // A lowered wall count, or a lost WALL tag, leaves points no wall uses.
        {"two walls counted as one", &parallel, [](std::vector<uint8_t>& f) { ChunkAt(f, "WALL")[0] = 1; },
         "the wall points are 6 but the walls use 3"},
        {"two walls counted as none", &parallel, [](std::vector<uint8_t>& f) { ChunkAt(f, "WALL")[0] = 0; },
         "the wall points are 6 but the walls use 0"},
        {"points without walls", &parallel,
         [](std::vector<uint8_t>& f) { DirectoryEntry(f, "WALL")[0] = 'w'; },
         "the wall points are 6 but the walls use 0"},
        {"points without walls, cut short", &parallel,
         [](std::vector<uint8_t>& f) {
             // With WALL hidden no wall needs the points, but WPNT is still checked: 7 bytes can't
             // hold the 8-byte list header, and that is reported before the unused points are
             // counted.
             DirectoryEntry(f, "WALL")[0] = 'w';
             WriteU32LE(DirectoryEntry(f, "WPNT") + 12, 7);
         },
         "its WPNT chunk is cut short"},
    };
    for (const auto& c : cases) {
        // The bases are shared by many cases, so each one patches its own copy.
        std::vector<uint8_t> file = *c.base;
        c.change(file);
        std::string error;
        EXPECT_FALSE(ReadRaceRules(file, error)) << c.what;
        EXPECT_EQ(error, c.message) << c.what;
    }
}

// Damage to COUR must not cost the rest of the file: the read succeeds, the lead-ins come back
// empty, and the reason goes into leadInErrorText. The patched bytes follow the 8-byte list
// header, so byte 8 is the course and byte 10 the lane.
TEST(RaceRulesReadTest, LeadInProblemsDropOnlyTheLeadIns)
{
    const std::vector<uint8_t> parallel = ReadDataFile("race-rules-parallel.cpx");
    const struct
    {
        const char* what;
        void (*change)(std::vector<uint8_t>&);
        const char* message;
    } cases[] = {
        {"COUR version 2", [](std::vector<uint8_t>& f) { DirectoryEntry(f, "COUR")[4] = 2; },
         "its COUR chunk is version 2, which this version does not know"},
        {"COUR of 7", [](std::vector<uint8_t>& f) { WriteU32LE(DirectoryEntry(f, "COUR") + 12, 7); },
         "its COUR chunk is cut short"},
        {"COUR cut", [](std::vector<uint8_t>& f) { f.pop_back(); }, "its COUR chunk is cut short"},
        {"6 lead-ins", [](std::vector<uint8_t>& f) { ChunkAt(f, "COUR")[0] = 6; },
         "6 lead-ins, at most 5 courses exist"},
        {"record size 7", [](std::vector<uint8_t>& f) { ChunkAt(f, "COUR")[4] = 7; },
         "its COUR record list is cut short"},
        {"two in one", [](std::vector<uint8_t>& f) { ChunkAt(f, "COUR")[0] = 2; },
         "its COUR record list is cut short"},
        {"course 1", [](std::vector<uint8_t>& f) { ChunkAt(f, "COUR")[8] = 1; },
         "course 1 is Lane 2's own course and cannot be a lead-in"},
        {"lane 7", [](std::vector<uint8_t>& f) { ChunkAt(f, "COUR")[10] = 7; },
         "course 3 leads to course 7, but a lead-in must lead to course 0 or 1"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> file = parallel;
        c.change(file);
        std::string error;
        const auto data = ReadRaceRules(file, error);
        EXPECT_TRUE(data) << c.what << ": " << error;
        // The expectation above lets the test run on, so a refused file has to be skipped before
        // data is used.
        if (!data)
            continue;
        EXPECT_TRUE(data->leadInError) << c.what;
        EXPECT_EQ(data->leadInErrorText, c.message) << c.what;
        EXPECT_TRUE(data->leadIns.empty()) << c.what;
        EXPECT_EQ(data->boxes.size(), 5u) << c.what;
        EXPECT_EQ(data->walls.size(), 2u) << c.what;
    }
}

TEST(RaceRulesReadTest, KeepsOnlyFirstPassLeadIns)
{
    const std::vector<uint8_t> rule = RuleBytes(2, 0);
    // A count of 0 is accepted when reading, whereas the builder refuses a track without boxes.
    const std::vector<uint8_t> boxes = ListBytes(0, 24, {});
    const std::vector<uint8_t> file = Assemble({
        {"RULE", 1, rule},
        {"CPBX", 1, boxes},
        {"COUR", 1,
         ListBytes(3, 8, {2, 0, 0, 0, 0, 0, 0, 0, 3, 1, 1, 0, 0, 0, 0, 0, 4, 1, 0, 0, 0, 0, 0, 0})},
    });
    std::string error;
    const auto data = ReadRaceRules(file, error);
    ASSERT_TRUE(data) << error;
    EXPECT_FALSE(data->leadInError);
    // Course 2 has its first-pass byte at 0 and is left out without an error, even though it names
    // the same lane as course 4. The other two keep their file order.
    ASSERT_EQ(data->leadIns.size(), 2u);
    EXPECT_EQ(data->leadIns[0].course, 3);
    EXPECT_EQ(data->leadIns[1].course, 4);
    EXPECT_EQ(data->leadIns[1].lane, 0);
}

TEST(RaceRulesReadTest, FirstOfARepeatedTagWinsAndUnknownTagsAreSkipped)
{
    // The second RULE asks for mode 2, and the third has an unknown version and no bytes, so using
    // either would give another mode or a refusal. The unknown chunk stands first, which shows
    // that chunks are found by tag and not by position.
    const std::vector<uint8_t> file = Assemble({
        {"XTRA", 7, {1, 2, 3}},
        {"RULE", 1, RuleBytes(1, 0)},
        {"CPBX", 1, ListBytes(0, 24, {})},
        {"RULE", 1, RuleBytes(2, 0)},
        {"RULE", 9, {}},
    });
    std::string error;
    const auto data = ReadRaceRules(file, error);
    ASSERT_TRUE(data) << error;
    EXPECT_EQ(data->mode, 1);
    EXPECT_EQ(data->lapSetting, 0);
    EXPECT_TRUE(data->boxes.empty());
}

TEST(RaceRulesReadTest, LongerRecordsAreReadWithTheirOwnStride)
{
    // Two boxes of 32 bytes each: the 8 extra bytes of the first must not shift the second.
    std::vector<uint8_t> records(64, 0xEE);
    for (int i = 0; i < 2; ++i) {
        // Record fields: slot at 0, role at 2, line flag at 5, heading at 6, x at 8 and z at 16.
        // Bytes 24 to 31 stay 0xEE, so a reader stepping by 24 would take the second box from that
        // filler. Read properly, box 1 has heading 1001, x -200 and z 14.
        uint8_t* p = records.data() + 32 * i;
        std::fill(p, p + 24, 0);
        WriteU16LE(p, static_cast<uint32_t>(i));
        p[2] = static_cast<uint8_t>(5 - i);
        p[5] = 1;
        WriteU16LE(p + 6, 1000u + i);
        WriteU32LE(p + 8, static_cast<uint32_t>(-100 * (i + 1)));
        WriteU32LE(p + 16, 7u * (i + 1));
    }
    std::vector<uint8_t> wallRecord(56, 0);
    std::memcpy(wallRecord.data(), "Long record wall name that runs", 31);
    wallRecord[31] = 'X'; // no NUL in the field: 31 characters are kept
    WriteU16LE(wallRecord.data() + 36, 3);
    // Two flags share this byte. With both low bits set, closed and noGroundLine each have to come
    // back as 1.
    wallRecord[39] = 3;
    WriteU32LE(wallRecord.data() + 40, 10);
    WriteU32LE(wallRecord.data() + 44, 20);
    // Three points of 28 bytes, 4 more than the reader needs. The 512s put them at (0, 0), (512,
    // 0) and (0, 512), three being the fewest a closed wall may have.
    std::vector<uint8_t> points(3 * 28, 0);
    WriteU32LE(points.data() + 28, 512);
    points[28 + 20] = 0xFF; // only the gap bit counts
    WriteU32LE(points.data() + 56 + 4, 512);
    const std::vector<uint8_t> file = Assemble({
        {"RULE", 1, RuleBytes(2, 0)},
        {"CPBX", 1, ListBytes(2, 32, records)},
        {"WALL", 1, ListBytes(1, 56, wallRecord)},
        {"WPNT", 1, ListBytes(3, 28, points)},
    });
    std::string error;
    const auto data = ReadRaceRules(file, error);
    ASSERT_TRUE(data) << error;
    ASSERT_EQ(data->boxes.size(), 2u);
    EXPECT_EQ(data->boxes[1].slot, 1);
    EXPECT_EQ(data->boxes[1].role, 4);
    EXPECT_TRUE(data->boxes[1].line);
    EXPECT_EQ(data->boxes[1].heading, 1001);
    EXPECT_EQ(data->boxes[1].x, -200);
    EXPECT_EQ(data->boxes[1].z, 14);
    ASSERT_EQ(data->walls.size(), 1u);
    EXPECT_EQ(data->walls[0].name, "Long record wall name that runs");
    EXPECT_EQ(data->walls[0].closed, 1);
    EXPECT_EQ(data->walls[0].noGroundLine, 1);
    EXPECT_EQ(data->walls[0].thickness, 10);
    ASSERT_EQ(data->points.size(), 3u);
    EXPECT_EQ(data->points[1].x, 512);
    EXPECT_EQ(data->points[2].z, 512);
    EXPECT_EQ(data->points[1].gap, 1);
    EXPECT_FALSE(data->leadInError);
}

// Every cut of a valid file and every byte set to a few hostile values: the
// reader fails cleanly or reads, and never reaches outside the bytes (the
// sanitizer build checks that).
TEST(RaceRulesReadTest, CutAndCorruptedFilesAreRefusedSafely)
{
    for (const char* name : {"race-rules-drag.cpx", "race-rules-parallel.cpx"}) {
        const std::vector<uint8_t> full = ReadDataFile(name);
        ASSERT_FALSE(full.empty());
        std::string error;
        // The unchanged file has to read first; otherwise the refusals below would prove nothing
        // about the cuts and changes.
        ASSERT_TRUE(ReadRaceRules(full, error)) << error;
        for (std::size_t size = 0; size < full.size(); ++size) {
            const std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(size));
            const auto data = ReadRaceRules(cut, error);
            // Only the last chunk, the lead-ins, may be lost without losing the file.
            if (data) {
                // The drag file has no lead-ins, so none of its cuts may be accepted. In the
                // parallel file, whose last chunk is COUR, a cut that reaches no further than that
                // chunk may still read, provided the loss is flagged.
                EXPECT_TRUE(data->leadInError) << name << " cut to " << size;
            } else {
                EXPECT_FALSE(error.empty());
            }
        }
        for (std::size_t at = 0; at < full.size(); ++at) {
            // 0x7F and 0x80 lie on either side of the sign bit, and the last two change the byte
            // by its low bit and by one, with 0xFF wrapping to 0. A value can equal the byte
            // already there, in which case the file is unchanged and must simply read.
            for (uint8_t value : {uint8_t(0x00), uint8_t(0xFF), uint8_t(0x80), uint8_t(0x7F),
                                  uint8_t(full[at] ^ 0x01), uint8_t(full[at] + 1)}) {
                std::vector<uint8_t> bad = full;
                bad[at] = value;
                const auto data = ReadRaceRules(bad, error);
                if (!data) {
                    EXPECT_FALSE(error.empty());
                } else {
                    // Many changed bytes, such as one in a coordinate, still leave a readable
                    // file, so success is allowed. What has to hold then is the box limit, even
                    // when the count itself was the byte changed.
                    EXPECT_LE(data->boxes.size(), std::size_t(kMaxCheckpointBoxes));
                }
            }
        }
    }
}

} // namespace
