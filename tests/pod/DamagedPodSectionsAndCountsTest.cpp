// A pod the editor wrote, damaged by one byte or one size word: a situation
// file section the reader cannot find, a list chunk whose count was lowered,
// walls whose chunk was lost, a version-6 track's ground box file gone. The
// pod still opens, the user is told what was lost, and everything else comes
// back as the undamaged pod gave it.

#include "CourseTextEdits.h"
#include "DamagedPodFixture.h"
#include "SectionTextEdits.h"
#include "PodTestSupport.h"
#include "platform/Endian.h"
#include "pod/GzDataFile.h"
#include "pod/PodArchive.h"
#include "pod/SituationSections.h"

#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>
#include <regex>

namespace dp = damagedpod;
using namespace std::string_literals;
using courseedits::CaseName;
using courseedits::CourseName;
using courseedits::CourseSegments;
using courseedits::CourseTable;
using courseedits::SegmentText;

namespace {

const CTrackPOD& Undamaged()
{
    static const CTrackPOD* track = [] {
        auto* loaded = new CTrackPOD;
        EXPECT_TRUE(dp::LoadPod(dp::PodBytes(), *loaded, "UNDAMAGED")) << loaded->GetLoadError();
        return loaded;
    }();
    return *track;
}

std::string SituationEntry()
{
    return dp::EntryName("WORLD", ".SI3");
}

// Changes bytes inside an entry without changing its size.
bool ReplaceInEntry(std::vector<uint8_t>& pod, const std::string& entry, const std::string& from,
                    const std::string& to, int occurrence = 0)
{
    std::size_t from_ = 0;
    std::optional<std::size_t> at;
    const std::optional<dp::EntrySpan> span = dp::FindEntry(pod, entry);
    if (!span)
        return false;
    for (int i = 0; i <= occurrence; ++i) {
        at = dp::FindInEntry(pod, entry, from, from_);
        if (!at)
            return false;
        from_ = *at - span->offset + 1;
    }
    std::copy(to.begin(), to.end(), pod.begin() + static_cast<std::ptrdiff_t>(*at));
    return true;
}

// The last occurrence of a text inside an entry.
int CountInEntry(const std::vector<uint8_t>& pod, const std::string& entry, const std::string& text)
{
    const std::optional<dp::EntrySpan> span = dp::FindEntry(pod, entry);
    int count = 0;
    for (std::size_t from = 0; span;) {
        const std::optional<std::size_t> at = dp::FindInEntry(pod, entry, text, from);
        if (!at)
            break;
        ++count;
        from = *at - span->offset + 1;
    }
    return count;
}

bool SetU32InChunk(std::vector<uint8_t>& pod, const std::string& entry, const char* tag, std::size_t at,
                   uint32_t value)
{
    const std::optional<std::size_t> chunk = dp::FindChunk(pod, entry, tag);
    if (!chunk)
        return false;
    platform::WriteU32LE(pod.data() + *chunk + at, value);
    return true;
}

uint32_t U32InChunk(const std::vector<uint8_t>& pod, const std::string& entry, const char* tag,
                    std::size_t at)
{
    const std::optional<std::size_t> chunk = dp::FindChunk(pod, entry, tag);
    return chunk ? platform::ReadU32LE(pod.data() + *chunk + at) : 0;
}

struct DamageCase
{
    const char* label;
    // Damages the pod; false when the place to damage was not found.
    bool (*damage)(std::vector<uint8_t>& pod);
    // A text one load warning holds, or one the race-rules notice holds.
    const char* warning;
    const char* notice;
    // The undamaged pod's counts made into what this damage leaves.
    void (*lost)(dp::Counts& counts);
    // The warning is the load's only one, word for word (none when null).
    bool onlyWarning = false;
    // With onlyWarning, a second warning that follows it, word for word.
    const char* secondWarning = nullptr;
};

// The warning that follows every loss of the sign's sound name: the pod's
// sound is named by nothing, so the next pod does not hold it.
constexpr const char* kHornNotNamed = "The pod holds the sound SOUND\\HORN.WAV, which no object or waterfall "
                                      "names; it was not loaded and will not be written again.";

// What losing the situation file's objects costs besides: the sign's sound,
// and the race rules no longer fit the track, so its walls do not come with
// them.
void SituationLost(dp::Counts& c)
{
    c.objects = 0;
    c.sounds = 0;
    c.coursePoints = 0;
    c.leadIns = 0;
    c.walls = 0;
    c.backdrop = 0;
}

const DamageCase kCases[] = {
    {"header line feed",
     [](std::vector<uint8_t>& pod) {
         // The "*** Your Truck" line joins the header's last value line.
         return ReplaceInEntry(pod, SituationEntry(), "0,0\r\n*** Your Truck", "0,0\r ");
     },
     "The situation file has no line \"*** Your Truck (Not used anymore) ***\" where its reader looked for "
     "it, so the rest of the file was not read: the trucks, the ramps, the boxes, the cylinders, the "
     "top-crush objects, the course, the extended courses, the stadium and the backdrop were not loaded.",
     "the track has 0 checkpoint boxes and the file describes 4",
     [](dp::Counts& c) {
         SituationLost(c);
         c.trucks = 0;
     }},
    {"vehicle course label",
     [](std::vector<uint8_t>& pod) {
         const int last = CountInEntry(pod, SituationEntry(), "!ap.courseToFollow") - 1;
         return last == 8 &&
                ReplaceInEntry(pod, SituationEntry(), "!ap.courseToFollow", "!ap/courseToFollow", last);
     },
     "The situation file has no line beginning \"!ap.courseToFollow\" for truck 8 of its Vehicles section, "
     "so "
     "the rest of the file was not read: the course truck 8 follows, the ramps, the boxes, the cylinders, "
     "the "
     "top-crush objects, the course, the extended courses, the stadium and the backdrop were not loaded.",
     "the track has 0 checkpoint boxes and the file describes 4", SituationLost},
    {"ramps marker",
     [](std::vector<uint8_t>& pod) {
         return ReplaceInEntry(pod, SituationEntry(), "*** Ramps ***", "*** Rampz ***");
     },
     "no line \"*** Ramps ***\" where its reader looked for it, so the rest of the file was not read: the "
     "ramps, the boxes,",
     "the track has 0 checkpoint boxes and the file describes 4", SituationLost},
    {"course segment marker",
     [](std::vector<uint8_t>& pod) {
         const std::optional<dp::EntrySpan> span = dp::FindEntry(pod, SituationEntry());
         const std::optional<std::size_t> course = dp::FindInEntry(pod, SituationEntry(), "*** Course ***");
         if (!span || !course)
             return false;
         const std::optional<std::size_t> segment =
             dp::FindInEntry(pod, SituationEntry(), "\n*********", *course - span->offset);
         if (!segment)
             return false;
         pod[*segment + 1] = '-';
         return true;
     },
     // The reader looks for each segment's line in turn, so the first
     // segment's lines are passed over and the course ends at the line the
     // extended courses begin with: the lead-in keeps its own segment.
     "The situation file's Course section counts 3 segments but only 2 could be read; those 2 were loaded.",
     nullptr, [](dp::Counts& c) { c.coursePoints -= 1; }},
    {"situation size word into the boxes",
     [](std::vector<uint8_t>& pod) {
         // The file now ends where the third box begins.
         const std::optional<dp::EntrySpan> span = dp::FindEntry(pod, SituationEntry());
         const std::optional<std::size_t> boxes = dp::FindInEntry(pod, SituationEntry(), "*** Boxes ***");
         if (!span || !boxes)
             return false;
         std::size_t at = *boxes - span->offset;
         for (int i = 0; i < 3; ++i) {
             const std::optional<std::size_t> marker =
                 dp::FindInEntry(pod, SituationEntry(), "\n*********", at + 1);
             if (!marker)
                 return false;
             at = *marker - span->offset;
         }
         platform::WriteU32LE(pod.data() + span->directory + 32, static_cast<uint32_t>(at + 1));
         return true;
     },
     "The situation file has no line \"*** Cylinders ***\" where its reader looked for it, so the rest of "
     "the "
     "file was not read: the cylinders, the top-crush objects, the course, the extended courses, the stadium "
     "and the backdrop were not loaded.",
     "the track has 1 checkpoint box and the file describes 4",
     [](dp::Counts& c) {
         c.objects = 3; // the ramp, the sign and the first checkpoint
         c.coursePoints = 0;
         c.leadIns = 0;
         c.walls = 0;
         c.backdrop = 0;
     }},
    {"situation size word into the backdrop",
     [](std::vector<uint8_t>& pod) {
         // The file now ends before the backdrop's name, its last line.
         const std::optional<dp::EntrySpan> span = dp::FindEntry(pod, SituationEntry());
         const std::string last = "SKY.BIN\r\n";
         if (!span ||
             !std::equal(last.begin(), last.end(),
                         pod.begin() + static_cast<std::ptrdiff_t>(span->offset + span->size - last.size())))
             return false;
         platform::WriteU32LE(pod.data() + span->directory + 32,
                              static_cast<uint32_t>(span->size - last.size()));
         return true;
     },
     "The situation file ends inside its backdrop section, before the name of the backdrop model, so the "
     "backdrop was not loaded.",
     nullptr, [](dp::Counts& c) { c.backdrop = 0; }},
    {"lakes count",
     [](std::vector<uint8_t>& pod) {
         return SetU32InChunk(pod, dp::EntryName("WORLD", ".WTR"), "BODY", 0, 0);
     },
     "The lakes file WORLD\\DMGPOD.WTR could not be used whole (its BODY chunk counts 0 lakes but holds 2 "
     "more records after them); the track has only the 0 lakes counted.",
     nullptr, [](dp::Counts& c) { c.lakes = 0; }, true},
    {"lakes count lowered by one",
     [](std::vector<uint8_t>& pod) {
         return SetU32InChunk(pod, dp::EntryName("WORLD", ".WTR"), "BODY", 0, 1);
     },
     "The lakes file WORLD\\DMGPOD.WTR could not be used whole (its BODY chunk counts 1 lake but holds 1 "
     "more record after it); the track has only the 1 lake counted.",
     nullptr, [](dp::Counts& c) { c.lakes = 1; }, true},
    {"lakes chunk length",
     [](std::vector<uint8_t>& pod) {
         // The lakes' chunk now reaches to the end of the lake map after it.
         return dp::RaiseChunkLength(pod, dp::EntryName("WORLD", ".WTR"), "BODY", 65536);
     },
     nullptr, nullptr, [](dp::Counts&) {}, true},
    {"waterfalls count",
     [](std::vector<uint8_t>& pod) {
         return SetU32InChunk(pod, dp::EntryName("WORLD", ".WFL"), "FALL", 0, 0);
     },
     "The waterfalls file WORLD\\DMGPOD.WFL could not be used whole (its FALL chunk counts 0 waterfalls but "
     "holds 1 more record after them); the track has only the 0 waterfalls counted.",
     nullptr, [](dp::Counts& c) { c.waterfalls = 0; }},
    {"trees count",
     [](std::vector<uint8_t>& pod) {
         const std::string veg = dp::EntryName("WORLD", ".VEG");
         return SetU32InChunk(pod, veg, "TREE", 0, U32InChunk(pod, veg, "TREE", 0) - 1);
     },
     "Trees and grass (WORLD\\DMGPOD.VEG): Records that could not be used were skipped: 1 tree, 0 grass "
     "runs, 0 grass clumps.",
     nullptr, [](dp::Counts& c) { c.trees -= 1; }, true},
    {"grass clump record size",
     [](std::vector<uint8_t>& pod) {
         const std::optional<std::size_t> grass = dp::FindChunk(pod, dp::EntryName("WORLD", ".VEG"), "GRAS");
         if (!grass || pod[*grass + 4] != 12 || pod[*grass + 5] != 0)
             return false;
         pod[*grass + 5] = 1; // 268 bytes a clump
         return true;
     },
     // Clumps of another size do not fit the chunk: the count is no raised
     // one, and every clump is lost with both runs.
     "Trees and grass (WORLD\\DMGPOD.VEG): Records that could not be used were skipped: 0 trees, 2 grass "
     "runs, 3 grass clumps.",
     nullptr, [](dp::Counts& c) { c.clumps = 0; }, true},
    {"grass run count",
     [](std::vector<uint8_t>& pod) {
         const std::string veg = dp::EntryName("WORLD", ".VEG");
         const uint32_t runs = U32InChunk(pod, veg, "GRAS", 8);
         return runs > 0 && SetU32InChunk(pod, veg, "GRAS", 8, runs - 1);
     },
     // The clumps are read from where the lost run was: the run's own bytes
     // as a clump of a tree species, one clump no run covers and one past the
     // count. The runs end before the count, so the record past it is told
     // as the lost run, and the two clumps as lost.
     "Trees and grass (WORLD\\DMGPOD.VEG): Records that could not be used were skipped: 0 trees, 1 grass "
     "run, 2 grass clumps.",
     nullptr, [](dp::Counts& c) { c.clumps = 1; }},
    {"lead-in count",
     [](std::vector<uint8_t>& pod) {
         return SetU32InChunk(pod, dp::EntryName("WORLD", ".CPX"), "COUR", 0, 0);
     },
     "The race rules file WORLD\\DMGPOD.CPX could not be used whole (its COUR chunk counts 0 lead-ins but "
     "holds 1 more record after them); the track has only the 0 lead-ins counted.",
     nullptr, [](dp::Counts& c) { c.leadIns = 0; }, true},
    {"wall count",
     [](std::vector<uint8_t>& pod) {
         return SetU32InChunk(pod, dp::EntryName("WORLD", ".CPX"), "WALL", 0, 0);
     },
     nullptr, "Race rules (WORLD\\DMGPOD.CPX) not applied: the wall points are",
     [](dp::Counts& c) {
         c.walls = 0;
         c.leadIns = 0;
     }},
    {"wall tag",
     [](std::vector<uint8_t>& pod) {
         const std::string cpx = dp::EntryName("WORLD", ".CPX");
         const std::optional<dp::EntrySpan> span = dp::FindEntry(pod, cpx);
         return span && ReplaceInEntry(pod, cpx, "WALL", "WALX");
     },
     nullptr, "Race rules (WORLD\\DMGPOD.CPX) not applied: the wall points are",
     [](dp::Counts& c) {
         c.walls = 0;
         c.leadIns = 0;
     }},
    {"ground box file name",
     [](std::vector<uint8_t>& pod) {
         const std::optional<dp::EntrySpan> span = dp::FindEntry(pod, dp::EntryName("DATA", ".RA0"));
         if (!span)
             return false;
         pod[span->directory + std::string("DATA\\DMGPOD.R").size()] = 'B';
         return true;
     },
     "The ground box file DATA\\DMGPOD.RA0 (named after the height file DATA\\DMGPOD.RAW) is not in the pod, "
     "so the track has no ground boxes from it.",
     nullptr, [](dp::Counts& c) { c.groundBoxes = 0; }},
    {"height file name in the level file",
     [](std::vector<uint8_t>& pod) {
         return ReplaceInEntry(pod, dp::EntryName("LEVELS", ".LVL"), "dmgpod.raw", "dmgpod.rax");
     },
     "The level file names the height file \"DATA\\DMGPOD.RAX\", which is not a .RAW name, so no ground box "
     "file (.RA0) was looked for: the track has no ground boxes from the pod.",
     nullptr, [](dp::Counts& c) { c.groundBoxes = 0; }},
    // A file name from the level file shows its bytes that are no text by their codes.
    {"height file name byte A0",
     [](std::vector<uint8_t>& pod) {
         return ReplaceInEntry(pod, dp::EntryName("LEVELS", ".LVL"), "dmgpod.raw", "dmgpod.r\xA0w");
     },
     "The level file names the height file \"DATA\\DMGPOD.R\\xA0W\", which is not a .RAW name, so no ground "
     "box file (.RA0) was looked for: the track has no ground boxes from the pod.",
     nullptr, [](dp::Counts& c) { c.groundBoxes = 0; }, true},
    {"ground box file name byte A0",
     [](std::vector<uint8_t>& pod) {
         return ReplaceInEntry(pod, dp::EntryName("LEVELS", ".LVL"), "dmgpod.raw", "dmg\xA0od.raw");
     },
     "The ground box file DATA\\DMG\\xA0OD.RA0 (named after the height file DATA\\DMG\\xA0OD.RAW) is not in "
     "the pod, so the track has no ground boxes from it.",
     nullptr, [](dp::Counts& c) { c.groundBoxes = 0; }, true},
    // A count lowered, or its line joined to the one before: the records
    // after the count are still in the file.
    {"vehicles count lowered",
     [](std::vector<uint8_t>& pod) {
         return ReplaceInEntry(pod, SituationEntry(), "*** Vehicles ***\r\n8\r\n", "*** Vehicles ***\r\n5\r\n");
     },
     "The situation file's Vehicles section counts 5 trucks but holds 8; the last 3 were not loaded.",
     nullptr, [](dp::Counts& c) { c.trucks = 5; }},
    {"vehicles count line joined to the marker",
     [](std::vector<uint8_t>& pod) {
         return ReplaceInEntry(pod, SituationEntry(), "*** Vehicles ***\r\n8", "*** Vehicles ***\r 8");
     },
     "The situation file's Vehicles section counts 0 trucks but holds 8; the last 8 were not loaded.",
     nullptr, [](dp::Counts& c) { c.trucks = 0; }},
    {"ramps count lowered",
     [](std::vector<uint8_t>& pod) {
         return ReplaceInEntry(pod, SituationEntry(), "*** Ramps ***\r\n1\r\n", "*** Ramps ***\r\n0\r\n");
     },
     "The situation file's Ramps section counts 0 ramps but holds 1; the last one was not loaded.", nullptr,
     [](dp::Counts& c) { c.objects -= 1; }},
    {"boxes count lowered",
     [](std::vector<uint8_t>& pod) {
         return ReplaceInEntry(pod, SituationEntry(), "*** Boxes ***\r\n5\r\n", "*** Boxes ***\r\n3\r\n");
     },
     "The situation file's Boxes section counts 3 boxes but holds 5; the last 2 were not loaded.",
     "the track has 2 checkpoint boxes and the file describes 4",
     [](dp::Counts& c) {
         c.objects -= 2;
         c.walls = 0;
         c.leadIns = 0;
     }},
    {"course count lowered",
     [](std::vector<uint8_t>& pod) {
         return ReplaceInEntry(pod, SituationEntry(), "c1Count,course_direction\r\n3,0",
                               "c1Count,course_direction\r\n2,0");
     },
     "The situation file's Course section counts 2 segments but holds 3; the last one was not loaded.",
     nullptr, [](dp::Counts& c) { c.coursePoints -= 1; }},
    // A label joined to the line before it: the reading goes on a line out
    // of step, and the first label out of place is told.
    {"checkpoint type label joined",
     [](std::vector<uint8_t>& pod) {
         return ReplaceInEntry(pod, SituationEntry(), "\r\n!type,flags", "\r !type,flags", 1);
     },
     "The situation file has \"6,0\" where the label \"!type,flags\" of box 2 of its Boxes section belongs, "
     "so "
     "the values of that record and of the records after it may have been read from the wrong lines.",
     "the track has 3 checkpoint boxes and the file describes 4",
     [](dp::Counts& c) {
         c.walls = 0;
         c.leadIns = 0;
     }},
    // The course's label joined to its marker's line: the line where the
    // label belongs is the count, and the segments follow it as ever.
    {"course count label joined",
     [](std::vector<uint8_t>& pod) {
         return ReplaceInEntry(pod, SituationEntry(), "*** Course ***\r\nc1Count",
                               "*** Course ***\r c1Count");
     },
     nullptr, nullptr, [](dp::Counts&) {}, true},
    // A section's line damaged: the records of the section after it are not
    // told as the one before's past its count.
    {"ramps marker after the vehicles",
     [](std::vector<uint8_t>& pod) {
         return ReplaceInEntry(pod, SituationEntry(), "*** Ramps ***", "*+* Ramps ***");
     },
     "The situation file has no line \"*** Ramps ***\" where its reader looked for it, so the rest of the "
     "file was not read: the ramps, the boxes, the cylinders, the top-crush objects, the course, the "
     "extended courses, the stadium and the backdrop were not loaded.",
     "the track has 0 checkpoint boxes and the file describes 4", SituationLost, true, kHornNotNamed},
    {"boxes marker after the ramps",
     [](std::vector<uint8_t>& pod) {
         return ReplaceInEntry(pod, SituationEntry(), "*** Boxes ***", "*+* Boxes ***");
     },
     "The situation file has no line \"*** Boxes ***\" where its reader looked for it, so the rest of the "
     "file was not read: the boxes, the cylinders, the top-crush objects, the course, the extended courses, "
     "the stadium and the backdrop were not loaded.",
     "the track has 0 checkpoint boxes and the file describes 4",
     [](dp::Counts& c) {
         SituationLost(c);
         c.objects = 1;
     },
     true, kHornNotNamed},
    // The count line joins the marker, so the line read as the count is
    // "*** Top Crush ***": the section is empty, and the top-crush objects
    // are read from that line as usual.
    {"cylinders marker line end",
     [](std::vector<uint8_t>& pod) {
         return ReplaceInEntry(pod, SituationEntry(), "*** Cylinders ***\r\n", "*** Cylinders ***\r+");
     },
     nullptr, nullptr, [](dp::Counts&) {}, true},
    // The same one section later: the top-crush count joins its marker, and
    // the line read as the count is "*** Course ***".
    {"top crush marker line end",
     [](std::vector<uint8_t>& pod) {
         return ReplaceInEntry(pod, SituationEntry(), "*** Top Crush ***\r\n0\r\n",
                               "*** Top Crush ***\r\0"
                               "0\r\n"s);
     },
     nullptr, nullptr, [](dp::Counts&) {}, true},
    {"top crush marker after the cylinders",
     [](std::vector<uint8_t>& pod) {
         return ReplaceInEntry(pod, SituationEntry(), "*** Top Crush ***", "*** Top Crusx ***");
     },
     "The situation file has no line \"*** Top Crush ***\" where its reader looked for it, so the rest of "
     "the file was not read: the top-crush objects, the course, the extended courses, the stadium and the "
     "backdrop were not loaded.",
     nullptr,
     [](dp::Counts& c) {
         c.coursePoints = 0;
         c.backdrop = 0;
     },
     true},
    {"course marker after the top-crush objects",
     [](std::vector<uint8_t>& pod) {
         return ReplaceInEntry(pod, SituationEntry(), "*** Course ***", "*+* Course ***");
     },
     "The situation file has no line \"*** Course ***\" where its reader looked for it, so the rest of the "
     "file was not read: the course, the extended courses, the stadium and the backdrop were not loaded.",
     nullptr,
     [](dp::Counts& c) {
         c.coursePoints = 0;
         c.backdrop = 0;
     },
     true},
    // A count line joined to its label: the count is read from behind the
    // label's CR, and the first record's line after it begins its segment.
    {"course count line joined to its label",
     [](std::vector<uint8_t>& pod) {
         return ReplaceInEntry(pod, SituationEntry(), "c1Count,course_direction\r\n3,0",
                               "c1Count,course_direction\r+3,0");
     },
     nullptr, nullptr, [](dp::Counts&) {}, true},
    {"extended courses count line joined to the marker",
     [](std::vector<uint8_t>& pod) {
         return ReplaceInEntry(pod, SituationEntry(), "Definitions *************\r\n4\r\n",
                               "Definitions *************\r+4\r\n");
     },
     "The situation file's Extended Course Definitions section counts 0 courses but holds 4; the last 4, which "
     "hold 1 segment, were not loaded.",
     nullptr, [](dp::Counts& c) { c.coursePoints -= 1; }, true},
    // The extended courses are numbered by their order in the file.
    {"extended course label damaged",
     [](std::vector<uint8_t>& pod) {
         return ReplaceInEntry(pod, SituationEntry(), "[Course 2]", "[Cotrse 2]");
     },
     "The situation file has \"[Cotrse 2] c1Count,course_direction\" where the label \"[Course 2] "
     "c1Count,course_direction\" of extended course 2 belongs, so the values of that record and of the "
     "records after it may have been read from the wrong lines.",
     nullptr, [](dp::Counts&) {}, true},
    {"extended course segment count lowered",
     [](std::vector<uint8_t>& pod) {
         return ReplaceInEntry(pod, SituationEntry(), "[Course 2] c1Count,course_direction\r\n1,",
                               "[Course 2] c1Count,course_direction\r\n0,");
     },
     // The segment left out is passed over: course 3 reads its own label.
     "Extended course 2 of the situation file counts 0 segments but holds 1; the last one was not loaded.",
     nullptr, [](dp::Counts& c) { c.coursePoints -= 1; }, true},
    {"extended courses count lowered",
     [](std::vector<uint8_t>& pod) {
         return ReplaceInEntry(pod, SituationEntry(), "Definitions *************\r\n4\r\n",
                               "Definitions *************\r\n3\r\n");
     },
     "The situation file's Extended Course Definitions section counts 3 courses but holds 4; the last one "
     "was not loaded.",
     nullptr, [](dp::Counts&) {}, true},
    {"extended course label numbered otherwise",
     [](std::vector<uint8_t>& pod) {
         return ReplaceInEntry(pod, SituationEntry(), "[Course 1]", "[Course 0]");
     },
     nullptr, nullptr, [](dp::Counts&) {}, true},
    // A line's bytes that are not printable text are shown by their codes.
    {"backdrop label form feed",
     [](std::vector<uint8_t>& pod) {
         return ReplaceInEntry(pod, SituationEntry(), "backdropModelName", "backdropModel\fame");
     },
     "The situation file has \"backdropModel\\x0Came\" where the label \"backdropModelName\" of its Backdrop "
     "section belongs, so the values of that record and of the records after it may have been read from the "
     "wrong lines.",
     nullptr, [](dp::Counts&) {}, true},
    {"course label byte A0",
     [](std::vector<uint8_t>& pod) {
         return ReplaceInEntry(pod, SituationEntry(), "*** Course ***\r\nc1Count",
                               "*** Course ***\r\nc1C\xA0unt");
     },
     "The situation file has \"c1C\\xA0unt,course_direction\" where the label \"c1Count,course_direction\" "
     "of its Course section belongs, so the values of that record and of the records after it may have been "
     "read from the wrong lines.",
     nullptr, [](dp::Counts&) {}, true},
    // The sound lines of a box are optional, but a damaged label loses them.
    {"sound label damaged",
     [](std::vector<uint8_t>& pod) {
         return ReplaceInEntry(pod, SituationEntry(), "@sound effect entries\r\nHORN.WAV",
                               "@sound effdct entries\r\nHORN.WAV");
     },
     "The situation file has \"@sound effdct entries\" where the label \"@sound effect entries\" of box 1 of "
     "its Boxes section belongs, so the sound names of that box were not loaded.",
     nullptr, [](dp::Counts& c) { c.sounds = 0; }, true, kHornNotNamed},
    // The label's line end damaged: the label takes in the impact sound's
    // line, and the names after it are the wrong lines.
    {"sound label line end",
     [](std::vector<uint8_t>& pod) {
         return ReplaceInEntry(pod, SituationEntry(), "@sound effect entries\r\nHORN.WAV",
                               "@sound effect entries\r\x0B"
                               "HORN.WAV");
     },
     "The situation file has \"@sound effect entries\\x0D\\x0BHORN.WAV\" where the label \"@sound effect "
     "entries\" of box 1 of its Boxes section belongs, so the sound names of that box were not loaded.",
     nullptr, [](dp::Counts& c) { c.sounds = 0; }, true, kHornNotNamed},
    {"impact sound line end",
     [](std::vector<uint8_t>& pod) {
         return ReplaceInEntry(pod, SituationEntry(), "HORN.WAV\r\nNULL.WAV",
                               "HORN.WAV\r\x0B"
                               "NULL.WAV");
     },
     "The situation file has \"HORN.WAV\\x0D\\x0BNULL.WAV\" as the impact sound of box 1 of its Boxes "
     "section: its line end was damaged and it took in the line after it, so the continuous sound name of "
     "that box was not loaded.",
     nullptr, [](dp::Counts&) {}, true},
    {"sound label first byte",
     [](std::vector<uint8_t>& pod) {
         return ReplaceInEntry(pod, SituationEntry(), "@sound effect entries\r\nHORN.WAV",
                               "*sound effect entries\r\nHORN.WAV");
     },
     "The situation file has \"*sound effect entries\" where the label \"@sound effect entries\" of box 1 of "
     "its Boxes section belongs, so the sound names of that box were not loaded.",
     nullptr, [](dp::Counts& c) { c.sounds = 0; }, true, kHornNotNamed},
};

class DamagedPod : public ::testing::TestWithParam<DamageCase>
{
};

std::string AllWarnings(const CTrackPOD& track)
{
    std::string text;
    for (const std::string& warning : track.GetLoadWarnings())
        text += "\n  " + warning;
    return text;
}

} // namespace

TEST(DamagedPodFixture, TheUndamagedPodLoadsWhole)
{
    const CTrackPOD& track = Undamaged();
    EXPECT_TRUE(track.GetLoadWarnings().empty()) << AllWarnings(track);
    EXPECT_EQ(track.GetRaceRulesNotice(), nullptr) << track.GetRaceRulesNotice();
    EXPECT_EQ(track.loadCounters.missingObjects, 0);
    const dp::Counts counts = dp::CountsOf(track);
    EXPECT_EQ(counts, (dp::Counts{8, 6, 4, 1, 2, 1, 1, 4, 3, 1, 1, 1})) << counts;
    EXPECT_EQ(track.raceRulesMode, kRaceRulesDrag);
    EXPECT_TRUE(track.vegetation.HasMask(0));
    EXPECT_FALSE(track.vegetation.HasMask(1));
    EXPECT_TRUE(track.IsVersion6Track());
}

TEST_P(DamagedPod, OpensWithAWarningAndKeepsTheRest)
{
    const DamageCase& c = GetParam();
    std::vector<uint8_t> pod = dp::PodBytes();
    ASSERT_TRUE(c.damage(pod)) << "the place to damage was not found";
    ASSERT_NE(pod, dp::PodBytes());

    CTrackPOD track;
    ASSERT_TRUE(dp::LoadPod(pod, track)) << track.GetLoadError();
    if (c.onlyWarning) {
        std::vector<std::string> expected;
        for (const char* warning : {c.warning, c.secondWarning})
            if (warning)
                expected.emplace_back(warning);
        EXPECT_EQ(track.GetLoadWarnings(), expected);
    } else if (c.warning) {
        const auto& warnings = track.GetLoadWarnings();
        EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(),
                                [&](const std::string& w) { return w.find(c.warning) != std::string::npos; }))
            << "expected: " << c.warning << "\nwarnings:" << AllWarnings(track);
    }
    if (c.notice) {
        ASSERT_NE(track.GetRaceRulesNotice(), nullptr);
        EXPECT_NE(std::string(track.GetRaceRulesNotice()).find(c.notice), std::string::npos)
            << track.GetRaceRulesNotice();
    } else {
        EXPECT_EQ(track.GetRaceRulesNotice(), nullptr) << track.GetRaceRulesNotice();
    }

    dp::Counts expected = dp::CountsOf(Undamaged());
    c.lost(expected);
    EXPECT_EQ(dp::CountsOf(track), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedPod, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DamageCase>& info) {
                             std::string name;
                             for (const char* p = info.param.label; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// A file that ends inside the boxes counts the boxes it claimed but did not
// hold, and says that the sections after them were not read: both show.
TEST(DamagedPodSituation, ACutInsideTheBoxesCountsTheMissingBoxesAndWarns)
{
    std::vector<uint8_t> pod = dp::PodBytes();
    const DamageCase& cut = kCases[4];
    ASSERT_TRUE(cut.damage(pod));
    CTrackPOD track;
    ASSERT_TRUE(dp::LoadPod(pod, track)) << track.GetLoadError();
    EXPECT_EQ(track.loadCounters.missingObjects, 3);
    EXPECT_EQ(track.GetLoadWarnings().size(), 1u) << AllWarnings(track);
}

// The situation files of the games, as the loader reads them, hold every
// section it looks for.
TEST(DamagedPodSituation, TheGamesSituationFilesGiveNoWarning)
{
    for (const char* name : {"situation-mtm1.sit", "situation-mtm2.si2", "situation-v6.si3"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> bytes = podtest::ReadDataFile(name);
        ASSERT_FALSE(bytes.empty());
        PodFile file;
        file.OpenBytes(bytes);
        PodEntryStream in(file, 0, file.Size());
        CTrackPOD track;
        if (std::string(name).ends_with(".si3")) {
            ASSERT_TRUE(track.SetWorldSize(true, 256, false));
        }
        track.ReadSituationFile(in);
        // The level file on the first line, and the model of a stadium that
        // is on, are not in a file alone; those warnings aside, none.
        const bool stadium = std::string(name).ends_with(".si3");
        for (const std::string& warning : track.GetLoadWarnings())
            EXPECT_TRUE(warning.find("on its first line") != std::string::npos ||
                        (stadium && warning == "The situation file's Stadium section names the stadium model "
                                               "\"ARENA.BIN\", which the pod does not hold, so the stadium "
                                               "was not loaded."))
                << warning;
        EXPECT_EQ(track.GetLoadWarnings().size(), stadium ? 2u : 1u) << AllWarnings(track);
    }
}

// The pods under tests/data give no warning of these kinds.
TEST(DamagedPodSituation, TheTestPodsGiveNoSectionCountOrGroundBoxWarning)
{
    for (const char* name : {"pod-small.pod", "pod-short-act.pod", "pod-vegetation-outside.pod"}) {
        SCOPED_TRACE(name);
        CTrackPOD track;
        if (!track.Load(std::filesystem::path(ORMEL_TEST_DATA) / name, 0))
            continue;
        for (const std::string& warning : track.GetLoadWarnings())
            for (const char* kind :
                 {"has no line", "could not be used whole", "ground box file", "not a .RAW name", "but holds",
                  "where the label"})
                EXPECT_EQ(warning.find(kind), std::string::npos) << warning;
    }
}

// A section's past-count note groups its counts as the other load messages do.
TEST(DamagedPodSituation, PastCountNotesGroupTheirCounts)
{
    EXPECT_EQ(SectionPastCountText("The situation file's Boxes section", 1200, 1234, "box", "boxes"),
              "The situation file's Boxes section counts 1,200 boxes but holds 2,434; the last 1,234 were not "
              "loaded.");
    EXPECT_EQ(SectionPastCountText("The situation file's Ramps section", 1, 1, "ramp", "ramps"),
              "The situation file's Ramps section counts 1 ramp but holds 2; the last one was not loaded.");
}

namespace {

// The text of an entry of a pod.
std::string EntryText(const std::vector<uint8_t>& pod, const std::string& name)
{
    const std::optional<dp::EntrySpan> span = dp::FindEntry(pod, name);
    if (!span)
        return {};
    const auto begin = pod.begin() + static_cast<std::ptrdiff_t>(span->offset);
    return std::string(begin, begin + static_cast<std::ptrdiff_t>(span->size));
}

int Occurrences(const std::string& text, const std::string& part)
{
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

} // namespace

// A pod whose cylinder section was damaged, opened and written again: the
// cylinder text keeps none of the sections after it, so the written
// situation file holds each section once and opens without a word.
TEST(DamagedPodSituation, ACylinderSectionWrittenBackHoldsNoneOfTheSectionsAfterIt)
{
    struct Case
    {
        const char* what;
        const std::vector<uint8_t>& (*pod)();
        const char* from;
        const char* to;
        // Nothing was lost: the pod written equals the undamaged pod's.
        bool whole;
    };
    const Case cases[] = {
        {"count line joined to the marker", dp::PodBytes, "*** Cylinders ***\r\n", "*** Cylinders ***\r+",
         true},
        {"count line joined to the marker, with a top-crush object", dp::TopCrushPodBytes,
         "*** Cylinders ***\r\n", "*** Cylinders ***\r+", true},
        {"top-crush marker damaged", dp::PodBytes, "*** Top Crush ***", "*** Top Crusx ***", false},
        {"top-crush marker damaged, with a top-crush object", dp::TopCrushPodBytes, "*** Top Crush ***",
         "*** Top Crusx ***", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> pod = c.pod();
        ASSERT_TRUE(ReplaceInEntry(pod, SituationEntry(), c.from, c.to));
        CTrackPOD opened;
        ASSERT_TRUE(dp::LoadPod(pod, opened)) << opened.GetLoadError();
        EXPECT_EQ(opened.GetCylinderLines(), "");
        EXPECT_EQ(opened.cylinderCount, 0);
        std::vector<LoadNotice> notices;
        const std::vector<uint8_t> written = dp::WrittenPod(opened, &notices);
        const std::string text = EntryText(written, SituationEntry());
        EXPECT_NE(text.find("*** Cylinders ***\r\n0\r\n*** Top Crush ***\r\n"), std::string::npos) << text;
        for (const char* marker : {"*** Cylinders ***", "*** Top Crush ***", "*** Course ***",
                                   "@*********** Extended Course Definitions *************",
                                   "*** Stadium ***", "*** Backdrop ***"})
            EXPECT_EQ(Occurrences(text, marker), 1) << marker;
        if (c.whole) {
            CTrackPOD sound;
            ASSERT_TRUE(dp::LoadPod(c.pod(), sound)) << sound.GetLoadError();
            EXPECT_EQ(text, EntryText(dp::WrittenPod(sound), SituationEntry()));
        }
        CTrackPOD reopened;
        ASSERT_TRUE(dp::LoadPod(written, reopened)) << reopened.GetLoadError();
        EXPECT_TRUE(reopened.GetLoadWarnings().empty()) << AllWarnings(reopened);
    }
}

// A sound line whose line end was damaged took in the line after it: the box
// takes no name from a line that is not that name's, the pod written again
// names what was read, and the user is told.
TEST(DamagedPodSituation, ASoundLineThatTookInTheNextGivesNoNameFromTheWrongLine)
{
    struct Case
    {
        std::string from;
        std::string to;
        const char* impact;
        const char* soundLines; // the sign's sound lines written again
    };
    const Case cases[] = {
        {"entries\r\nHORN",
         "entries\r\x0B"
         "HORN",
         "NULL.WAV", "NULL.WAV\r\nNULL.WAV\r\n0,0\r\n"},
        {"entries\r\nHORN", std::string("entries\r\0HORN", 13), "NULL.WAV",
         "NULL.WAV\r\nNULL.WAV\r\n0,0\r\n"},
        {"entries\r\nHORN", "entries\r\rHORN", "NULL.WAV", "NULL.WAV\r\nNULL.WAV\r\n0,0\r\n"},
        {"HORN.WAV\r\nNULL",
         "HORN.WAV\r\x0B"
         "NULL",
         "HORN.WAV", "HORN.WAV\r\nNULL.WAV\r\n0,0\r\n"},
        {"HORN.WAV\r\nNULL", "HORN.WAV\rXNULL", "HORN.WAV", "HORN.WAV\r\nNULL.WAV\r\n0,0\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        ASSERT_EQ(c.from.size(), c.to.size());
        std::vector<uint8_t> pod = dp::PodBytes();
        ASSERT_TRUE(ReplaceInEntry(pod, SituationEntry(), c.from, c.to));
        CTrackPOD opened;
        ASSERT_TRUE(dp::LoadPod(pod, opened)) << opened.GetLoadError();
        const TrackObject* sign = opened.objects.Get(1);
        ASSERT_NE(sign, nullptr);
        ASSERT_EQ(sign->type, kObjectSign);
        EXPECT_EQ(sign->GetImpactSound(), c.impact);
        EXPECT_EQ(sign->GetContinuousSound(), "NULL.WAV");
        // A lost HORN.WAV is told too.
        const bool hornLost = std::string_view(c.impact) != "HORN.WAV";
        ASSERT_EQ(opened.GetLoadWarnings().size(), hornLost ? 2u : 1u) << AllWarnings(opened);
        EXPECT_NE(opened.GetLoadWarnings()[0].find("sound"), std::string::npos);
        if (hornLost) {
            EXPECT_EQ(opened.GetLoadWarnings()[1], kHornNotNamed);
        }
        const std::string written = EntryText(dp::WrittenPod(opened), SituationEntry());
        EXPECT_NE(written.find("@sound effect entries\r\n" + std::string(c.soundLines) + "*****"),
                  std::string::npos);
    }
}

namespace {

// The pod with its situation file's text replaced, every other entry as it was.
std::vector<uint8_t> WithSituationText(const std::vector<uint8_t>& pod, const std::string& text,
                                       const std::string& entry = SituationEntry(),
                                       std::vector<podtest::Item> items = {})
{
    for (uint32_t i = 0; i < dp::U32(pod, 0); ++i) {
        const std::size_t at = 84 + 40 * std::size_t(i);
        std::string name;
        for (std::size_t c = 0; c < 32 && pod[at + c]; ++c)
            name += char(pod[at + c]);
        const auto begin = pod.begin() + static_cast<std::ptrdiff_t>(dp::U32(pod, at + 36));
        items.push_back({name, name == entry ? std::vector<uint8_t>(text.begin(), text.end())
                                             : std::vector<uint8_t>(begin, begin + dp::U32(pod, at + 32))});
    }
    return podtest::MakePod(items);
}

// The text with what lies from the line after `from` up to `to` replaced.
bool Emptied(std::string& text, const std::string& from, const std::string& to, const std::string& with)
{
    const std::size_t start = text.find(from);
    const std::size_t end = start == std::string::npos ? start : text.find(to, start + from.size());
    if (end == std::string::npos)
        return false;
    text.replace(start + from.size(), end - start - from.size(), with);
    return true;
}

std::vector<std::string> SituationWarnings(const CTrackPOD& track)
{
    std::vector<std::string> warnings;
    for (const std::string& warning : track.GetLoadWarnings())
        if (warning.starts_with("The situation file") || warning.starts_with("Extended course "))
            warnings.push_back(warning);
    return warnings;
}

} // namespace

// A section that holds nothing, whose count joined the line before it (the
// line end between them damaged into a NUL): the line read as the count is
// the next section's own, so the section is empty and the next one is read
// from that line. The track is the one the undamaged file gives, and the
// sections after it are all there; what the damage put out of place is told
// as it is.
TEST(DamagedPodSituation, AnEmptySectionWhoseCountJoinedTheLineBeforeLosesNothingAfterIt)
{
    struct Case
    {
        const char* what;
        const std::vector<uint8_t>& (*pod)();
        // The section made empty, as the writer writes an empty one: the text
        // after `from` up to `to` becomes `empty` (nothing when from is null).
        const char* from;
        const char* to;
        const char* empty;
        // The line whose line end is damaged: the first line end after it.
        const char* line;
        // What the damaged file tells besides the undamaged one's warnings.
        std::vector<std::string> told;
    };
    const Case cases[] = {
        {"vehicles", dp::PodBytes, "*** Vehicles ***\r\n", "*** Ramps ***", "0\r\n", "*** Vehicles ***", {}},
        {"ramps", dp::PodBytes, "*** Ramps ***\r\n", "*** Boxes ***", "0\r\n", "*** Ramps ***", {}},
        {"boxes", dp::PodBytes, "*** Boxes ***\r\n", "*** Cylinders ***", "0\r\n", "*** Boxes ***", {}},
        {"top crush", dp::PodBytes, nullptr, nullptr, nullptr, "*** Top Crush ***", {}},
        {"course count after its label",
         dp::PodBytes,
         "c1Count,course_direction\r\n",
         "@*********** Extended",
         "0,0\r\n",
         "*** Course ***\r\nc1Count,course_direction",
         {}},
        // A count of 0 with the next section's line after it is the count.
        {"course label after the marker",
         dp::PodBytes,
         "c1Count,course_direction\r\n",
         "@*********** Extended",
         "0,0\r\n",
         "*** Course ***",
         {}},
        {"extended course definitions",
         dp::PodBytes,
         "Definitions *************\r\n",
         "*** Stadium ***",
         "0\r\n",
         "@*********** Extended Course Definitions *************",
         {}},
        {"first extended course",
         dp::PodBytes,
         nullptr,
         nullptr,
         nullptr,
         "[Course 1] c1Count,course_direction",
         {}},
        {"last extended course",
         dp::PodBytes,
         nullptr,
         nullptr,
         nullptr,
         "[Course 4] c1Count,course_direction",
         {}},
        {"stadium",
         dp::PodBytes,
         nullptr,
         nullptr,
         nullptr,
         "*** Stadium ***",
         {"The situation file has \"0,none\" where the label \"!stadiumFlag,x,z,sx,sz,stadiumModelName\" or "
          "\"stadiumFlag,stadiumModelName\" of its Stadium section belongs, so the values of that record and "
          "of the records after it may have been read from the wrong lines."}},
        // A count the records follow: read from the first record's line, it
        // is 0, and the records past it are told with their true number.
        {"top crush with an object",
         dp::TopCrushPodBytes,
         nullptr,
         nullptr,
         nullptr,
         "*** Top Crush ***",
         {"The situation file's Top Crush section counts 0 top-crush objects but holds 1; the last one was "
          "not loaded."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> pod = c.pod();
        const std::optional<dp::EntrySpan> span = dp::FindEntry(pod, SituationEntry());
        ASSERT_TRUE(span);
        std::string text(pod.begin() + static_cast<std::ptrdiff_t>(span->offset),
                         pod.begin() + static_cast<std::ptrdiff_t>(span->offset + span->size));
        if (c.from) {
            ASSERT_TRUE(Emptied(text, c.from, c.to, c.empty));
        }
        const std::vector<uint8_t> whole = WithSituationText(pod, text);
        const std::size_t line = text.find(std::string(c.line) + "\r\n");
        ASSERT_NE(line, std::string::npos);
        text[line + std::string(c.line).size() + 1] = '\0';
        const std::vector<uint8_t> damaged = WithSituationText(pod, text);

        CTrackPOD expected;
        ASSERT_TRUE(dp::LoadPod(whole, expected)) << expected.GetLoadError();
        CTrackPOD track;
        ASSERT_TRUE(dp::LoadPod(damaged, track)) << track.GetLoadError();
        dp::Counts counts = dp::CountsOf(expected);
        if (c.pod == dp::TopCrushPodBytes)
            counts.objects -= 1;
        EXPECT_EQ(dp::CountsOf(track), counts);
        EXPECT_EQ(track.stadiumFlag, expected.stadiumFlag);
        const auto backdrop = [](const CTrackPOD& t) {
            return t.backdropModel ? t.backdropModel->GetName() : std::string("no backdrop");
        };
        EXPECT_EQ(backdrop(track), backdrop(expected));
        std::vector<std::string> warnings = SituationWarnings(expected);
        warnings.insert(warnings.end(), c.told.begin(), c.told.end());
        EXPECT_EQ(SituationWarnings(track), warnings);
        EXPECT_EQ(track.GetLoadWarnings().size() - SituationWarnings(track).size(),
                  expected.GetLoadWarnings().size() - SituationWarnings(expected).size())
            << AllWarnings(track);
    }
}

// A NUL or CR inside a sound name cuts it short: the name is not the box's,
// so that sound is not loaded, and the user is told which of the pod's
// sounds the box lost. The line end after it is whole, so the next name is
// read as ever. Damages around it keep their own messages, each naming its
// section and the true count.
TEST(DamagedPodSituation, ADamagedSoundNameLosesThatSoundAloneAndSaysWhich)
{
    constexpr const char* kImpactLost =
        "The situation file has \"%s\" as the impact sound of box 1 of its Boxes section: a byte of that "
        "name was damaged, so the impact sound of that box, HORN.WAV (the pod's SOUND\\HORN.WAV), was not "
        "loaded.";
    auto impactLost = [&](const std::string& shown) {
        std::string text = kImpactLost;
        text.replace(text.find("%s"), 2, shown);
        return text;
    };
    struct Case
    {
        const char* what;
        // Each from -> to in the situation file, in order.
        std::vector<std::pair<std::string, std::string>> damages;
        const char* impact;
        const char* continuous;
        int sounds;
        std::vector<std::string> told;
    };
    const std::string sign = "@sound effect entries\r\nHORN.WAV\r\nNULL.WAV\r\n";
    const Case cases[] = {
        {"a NUL for the first byte",
         {{sign, "@sound effect entries\r\n\0ORN.WAV\r\nNULL.WAV\r\n"s}},
         "NULL.WAV",
         "NULL.WAV",
         0,
         {impactLost("\\x00ORN.WAV")}},
        {"a CR inside",
         {{sign, "@sound effect entries\r\nHO\rN.WAV\r\nNULL.WAV\r\n"}},
         "NULL.WAV",
         "NULL.WAV",
         0,
         {impactLost("HO\\x0DN.WAV")}},
        {"a CR for the last byte",
         {{sign, "@sound effect entries\r\nHORN.WA\r\r\nNULL.WAV\r\n"}},
         "NULL.WAV",
         "NULL.WAV",
         0,
         {impactLost("HORN.WA\\x0D")}},
        {"a name the pod holds no sound for",
         {{sign, "@sound effect entries\r\nHORX\0WAV\r\nNULL.WAV\r\n"s}},
         "NULL.WAV",
         "NULL.WAV",
         0,
         {"The situation file has \"HORX\\x00WAV\" as the impact sound of box 1 of its Boxes section: a byte "
          "of that name was damaged, so the impact sound of that box was not loaded."}},
        // The continuous sound after a damaged impact name is read.
        {"no impact sound, damaged, before a continuous one",
         {{sign, "@sound effect entries\r\n\0ULL.WAV\r\nHORN.WAV\r\n"s}},
         "NULL.WAV",
         "HORN.WAV",
         1,
         {}},
        {"a continuous sound's name",
         {{sign, "@sound effect entries\r\nNULL.WAV\r\nHO\0N.WAV\r\n"s}},
         "NULL.WAV",
         "NULL.WAV",
         0,
         {"The situation file has \"HO\\x00N.WAV\" as the continuous sound of box 1 of its Boxes section: a "
          "byte of that name was damaged, so the continuous sound of that box, HORN.WAV (the pod's "
          "SOUND\\HORN.WAV), was not loaded."}},
        // Its line end damaged, a continuous line takes in the line after
        // the names, which holds none: nothing is lost.
        {"a continuous line's line end",
         {{sign + "0,0\r\n", "@sound effect entries\r\nNULL.WAV\r\nHORN.WAV\r+0,0\r\n"}},
         "NULL.WAV",
         "HORN.WAV",
         1,
         {}},
        // An impact line that took in the continuous one is told so.
        {"the impact line's line end",
         {{sign, "@sound effect entries\r\nHORN.WAV\r\x0BNULL.WAV\r\n"}},
         "HORN.WAV",
         "NULL.WAV",
         1,
         {"The situation file has \"HORN.WAV\\x0D\\x0BNULL.WAV\" as the impact sound of box 1 of its Boxes "
          "section: its line end was damaged and it took in the line after it, so the continuous sound name "
          "of that box was not loaded."}},
        // With damages before it: the box keeps its number, and the counts
        // told are the file's.
        {"with the boxes' count lowered",
         {{sign, "@sound effect entries\r\n\0ORN.WAV\r\nNULL.WAV\r\n"s},
          {"*** Boxes ***\r\n5\r\n", "*** Boxes ***\r\n1\r\n"}},
         "NULL.WAV",
         "NULL.WAV",
         0,
         {impactLost("\\x00ORN.WAV"),
          "The situation file's Boxes section counts 1 box but holds 5; the last 4 were not loaded."}},
        {"with the ramps' count joined to their marker",
         {{sign, "@sound effect entries\r\n\0ORN.WAV\r\nNULL.WAV\r\n"s},
          {"*** Ramps ***\r\n1", "*** Ramps ***\r 1"}},
         "NULL.WAV",
         "NULL.WAV",
         0,
         {"The situation file's Ramps section counts 0 ramps but holds 1; the last one was not loaded.",
          impactLost("\\x00ORN.WAV")}},
        {"with the sound label damaged",
         {{sign, "@sound effdct entries\r\n\0ORN.WAV\r\nNULL.WAV\r\n"s}},
         "NULL.WAV",
         "NULL.WAV",
         0,
         {"The situation file has \"@sound effdct entries\" where the label \"@sound effect entries\" of box "
          "1 of its Boxes section belongs, so the sound names of that box were not loaded."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> pod = dp::PodBytes();
        for (const auto& [from, to] : c.damages) {
            ASSERT_EQ(from.size(), to.size());
            ASSERT_TRUE(ReplaceInEntry(pod, SituationEntry(), from, to));
        }
        CTrackPOD opened;
        ASSERT_TRUE(dp::LoadPod(pod, opened)) << opened.GetLoadError();
        const TrackObject* box = nullptr;
        for (std::size_t i = 0; i < opened.objects.Capacity() && !box; ++i)
            if (const TrackObject* o = opened.objects.Get(static_cast<long>(i)); o && o->type == kObjectSign)
                box = o;
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->GetImpactSound(), c.impact);
        EXPECT_EQ(box->GetContinuousSound(), c.continuous);
        EXPECT_EQ(static_cast<int>(opened.sounds.CountFilled()), c.sounds);
        EXPECT_EQ(SituationWarnings(opened), c.told);

        // Written again, the box names what was read, and the pod opens without a word of it.
        const std::vector<uint8_t> written = dp::WrittenPod(opened);
        EXPECT_NE(EntryText(written, SituationEntry())
                      .find(std::string("@sound effect entries\r\n") + c.impact + "\r\n" + c.continuous +
                            "\r\n0,0\r\n"),
                  std::string::npos);
        CTrackPOD reopened;
        ASSERT_TRUE(dp::LoadPod(written, reopened)) << reopened.GetLoadError();
        EXPECT_EQ(SituationWarnings(reopened), std::vector<std::string>());
    }
}

namespace {

// The courses of a track, a line each: every segment's points, speed limit
// and width.
std::vector<std::string> Courses(const CTrackPOD& track)
{
    std::vector<std::string> lines;
    const auto add = [&](const std::string& name, const CourseList& course) {
        std::string line = name + ":";
        for (int i = 0; i < course.GetCount(); ++i)
            line += SegmentText(*course.GetSegment(i)) + ";";
        lines.push_back(line);
    };
    add("course", track.mainCourse);
    for (std::size_t k = 0; k < track.extendedCourses.size(); ++k)
        if (track.extendedCourses[k])
            add("extended course " + std::to_string(k + 1), *track.extendedCourses[k]);
    return lines;
}

// A line feed of classic.pod's course sections: the text up to it.
struct CourseLineEnd
{
    const char* what;
    const char* before;
};

const CourseLineEnd kCourseLineEnds[] = {
    {"the course's marker", "*** Course ***\r"},
    {"the count of extended course 1", "[Course 1] c1Count,course_direction\r\n0,0\r"},
    {"the main course's count", "c1Count,course_direction\r\n3,0\r"},
    {"the count of extended course 2", "[Course 2] c1Count,course_direction\r\n1,0\r"},
};

class DamagedPodCourseLineEnd : public ::testing::TestWithParam<CourseLineEnd>
{
};

} // namespace

// A course's label whose line end before it was damaged into any other byte
// joins the line before it: the marker's line for the main course, the count
// line of the course before for an extended one. The line where the label
// belongs is then the count, with the first segment's record after it, and it
// is read as the count. A count whose own line end was damaged takes in the
// first segment's record marker, and that segment is read from the lines
// after the count. Either way the courses come back whole, without a word,
// and the pod written again holds them. The pod is one the editor wrote for a
// classic track, with a main course of three segments and an extended course
// 2 of one. Each line end is a test of its own.
TEST_P(DamagedPodCourseLineEnd, ACourseLabelOrCountThatTookInTheNextLineLosesNoSegment)
{
    const CourseLineEnd& place = GetParam();
    const std::vector<uint8_t> classic = podtest::ReadGzDataFile("classic.pod.gz");
    ASSERT_FALSE(classic.empty());
    const std::string bytes(classic.begin(), classic.end());
    CTrackPOD undamaged;
    ASSERT_TRUE(dp::LoadPod(classic, undamaged)) << undamaged.GetLoadError();
    const std::vector<std::string> courses = Courses(undamaged);
    ASSERT_EQ(courses.size(), 2u);
    ASSERT_EQ(undamaged.mainCourse.GetCount(), 3);
    ASSERT_NE(undamaged.extendedCourses[1], nullptr);
    ASSERT_EQ(undamaged.extendedCourses[1]->GetCount(), 1);
    const std::vector<std::string> warnings = SituationWarnings(undamaged);

    const std::string before = place.before;
    const std::size_t found = bytes.find(before + "\n");
    ASSERT_NE(found, std::string::npos) << place.what;
    const std::size_t at = found + before.size();
    if (before == "*** Course ***\r") {
        // The byte of the repro pod.
        EXPECT_EQ(at, 2960264u);
    }
    for (const uint8_t value :
         {0x00, 0x01, 0x08, 0x09, 0x0B, 0x0C, 0x0D, 0x1A, 0x20, 0x2A, 0x2C, 0x30, 0x5B, 0x63, 0x7F, 0xFF}) {
        SCOPED_TRACE(std::string(place.what) + ", line feed made " + std::to_string(value));
        std::vector<uint8_t> pod = classic;
        pod[at] = value;
        CTrackPOD opened;
        ASSERT_TRUE(dp::LoadPod(pod, opened)) << opened.GetLoadError();
        EXPECT_EQ(Courses(opened), courses);
        EXPECT_EQ(SituationWarnings(opened), warnings);

        std::vector<LoadNotice> notices;
        const std::vector<uint8_t> written = dp::WrittenPod(opened, &notices);
        CTrackPOD reopened;
        ASSERT_TRUE(dp::LoadPod(written, reopened)) << reopened.GetLoadError();
        EXPECT_EQ(Courses(reopened), courses);
        EXPECT_EQ(SituationWarnings(reopened), warnings);
    }
}

INSTANTIATE_TEST_SUITE_P(Places, DamagedPodCourseLineEnd, ::testing::ValuesIn(kCourseLineEnds),
                         [](const ::testing::TestParamInfo<CourseLineEnd>& info) {
                             return CaseName(info.param.what);
                         });

// Around a course's label that the line before took in, a second damage: the
// count, or the line end of the label's or the count's own line. Where the
// count was read from the wrong line, the warning names the course and the
// number of its segments that were not loaded, and the courses after it are
// read from their own labels; where the count itself was read, a count that
// says less than the course holds is told as ever.
TEST(DamagedPodSituation, ACourseReadFromTheWrongLineTellsTheSegmentsItLost)
{
    const std::string kMain = "*** Course ***\r\nc1Count,course_direction\r\n3,0\r\n*";
    const std::string kSecond = "0,0\r\n[Course 2] c1Count,course_direction\r\n1,0\r\n*";
    // Without a fate, the values after the line may have been read from the wrong lines.
    const auto wrongLine = [](const std::string& line, const std::string& label, const std::string& fate) {
        const std::string record = !label.starts_with("[")           ? "its Course section"
                                   : label.starts_with("[Course 2]") ? "extended course 2"
                                                                     : "extended course 3";
        return "The situation file has \"" + line + "\" where the label \"" + label + "\" of " + record +
               " belongs, so " +
               (fate.empty()
                    ? "the values of that record and of the records after it may have been read from "
                      "the wrong lines."
                    : fate);
    };
    const std::string kMainLabel = "c1Count,course_direction";
    const std::string kSecondLabel = "[Course 2] c1Count,course_direction";
    const std::string kRecord = "********************************************* 1";
    const struct
    {
        const char* what;
        std::string from;
        std::string to;
        std::vector<std::string> warnings; // the load's about the situation file
        int main;                          // the segments each course keeps
        int second;
    } cases[] = {
        {"marker line end, count no number",
         kMain,
         "*** Course ***\r*c1Count,course_direction\r\nx,0\r\n*",
         {wrongLine("x,0", kMainLabel, "the main course's 3 segments were not loaded.")},
         0,
         1},
        {"marker and label line ends",
         kMain,
         "*** Course ***\r*c1Count,course_direction\r*3,0\r\n*",
         {wrongLine(kRecord, kMainLabel, "the main course's 3 segments were not loaded.")},
         0,
         1},
        {"marker and count line ends",
         kMain,
         "*** Course ***\r*c1Count,course_direction\r\n3,0\r**",
         {wrongLine("3,0", kMainLabel, "the main course's 3 segments were not loaded.")},
         0,
         1},
        {"marker line end, count lowered",
         kMain,
         "*** Course ***\r*c1Count,course_direction\r\n2,0\r\n*",
         {"The situation file's Course section counts 2 segments but holds 3; the last one was not loaded."},
         2,
         1},
        {"label byte A0, count lowered",
         kMain,
         "*** Course ***\r\nc1C\xA0unt,course_direction\r\n2,0\r\n*",
         {wrongLine("c1C\\xA0unt,course_direction", kMainLabel,
                    "one of the main course's 3 segments was not loaded.")},
         2,
         1},
        {"extended label joined, count no number",
         kSecond,
         "0,0\r*[Course 2] c1Count,course_direction\r\nx,0\r\n*",
         {wrongLine("x,0", kSecondLabel, "extended course 2's one segment was not loaded.")},
         3,
         0},
        {"extended label joined, count line end",
         kSecond,
         "0,0\r*[Course 2] c1Count,course_direction\r\n1,0\r**",
         {wrongLine("1,0", kSecondLabel, "extended course 2's one segment was not loaded.")},
         3,
         0},
        {"extended label joined, count lowered",
         kSecond,
         "0,0\r*[Course 2] c1Count,course_direction\r\n0,0\r\n*",
         // The segment left out is passed over, as after any count that
         // says less than the course holds.
         {"Extended course 2 of the situation file counts 0 segments but holds 1; the last one was not "
          "loaded."},
         3,
         0},
    };
    CTrackPOD undamaged;
    ASSERT_TRUE(dp::LoadPod(dp::PodBytes(), undamaged)) << undamaged.GetLoadError();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.from.size(), c.to.size());
        std::vector<uint8_t> pod = dp::PodBytes();
        ASSERT_TRUE(ReplaceInEntry(pod, SituationEntry(), c.from, c.to));
        CTrackPOD track;
        ASSERT_TRUE(dp::LoadPod(pod, track)) << track.GetLoadError();
        EXPECT_EQ(SituationWarnings(track), c.warnings);
        EXPECT_EQ(track.mainCourse.GetCount(), c.main);
        ASSERT_EQ(track.extendedCourses[1] != nullptr, c.second > 0);
        // Everything after the damaged course is read as the undamaged pod gave it.
        dp::Counts counts = dp::CountsOf(undamaged);
        counts.coursePoints = c.main + c.second;
        const dp::Counts read = dp::CountsOf(track);
        EXPECT_EQ(read.coursePoints, counts.coursePoints);
        EXPECT_EQ(read.backdrop, counts.backdrop);
        EXPECT_EQ(track.stadiumFlag, undamaged.stadiumFlag);
    }
}

namespace {

// What in a track read from damaged course sections is not as the warnings
// tell it: a segment in another course than its own; a segment whose values
// are no segment's of its course, with no warning that they were read from
// the wrong lines, from the line after empty lines or from what is left of a
// line cut short, or that some were not loaded; a course that lost a
// segment, with no warning naming it;
// a warning that says a course holds or loaded a number of segments, or that
// a segment's values were read from the wrong lines, when the track holds
// otherwise.
std::vector<std::string> CourseFaults(const CTrackPOD& track,
                                      const std::vector<std::vector<std::string>>& own)
{
    std::vector<std::string> faults;
    const std::vector<std::vector<std::string>> read = CourseSegments(track);
    const std::vector<std::string> warnings = SituationWarnings(track);
    // A label out of place that says only that values "may have been read
    // from the wrong lines" tells no loss.
    const auto told = [&](const std::string& part) {
        return std::any_of(warnings.begin(), warnings.end(), [&](const std::string& w) {
            return w.find(part) != std::string::npos &&
                   !w.ends_with(" may have been read from the wrong lines.");
        });
    };
    const auto readWrong = [](const std::string& warning) {
        return warning.ends_with(" was read from the wrong lines.") ||
               warning.ends_with(" were read from the wrong lines.");
    };
    const auto namesValues = [&](const std::string& warning) {
        return readWrong(warning) || warning.ends_with(" read from the line after it.") ||
               warning.ends_with(" read from the line after them.") ||
               warning.find(", cut short by a damaged byte, so ") != std::string::npos ||
               warning.find(", which holds ") != std::string::npos ||
               (warning.find(", so that segment's ") != std::string::npos &&
                warning.ends_with(" not loaded."));
    };
    const auto holds = [](const std::vector<std::string>& segments, const std::string& segment) {
        return std::find(segments.begin(), segments.end(), segment) != segments.end();
    };
    // "… Extended Course Definitions section counts 2 courses but holds 4;
    // the last 2 were not loaded." tells every course past its count.
    static const std::regex pastCount(
        R"(The situation file's Extended Course Definitions section counts (\d+) courses? but holds .*)");
    std::size_t coursesCounted = read.size();
    for (const std::string& warning : warnings)
        if (std::smatch m; std::regex_match(warning, m, pastCount))
            coursesCounted = std::stoul(m[1]);
    for (std::size_t c = 0; c < read.size(); ++c) {
        const std::string name = CourseName(c);
        for (std::size_t i = 0; i < read[c].size(); ++i) {
            if (holds(own[c], read[c][i]))
                continue;
            const std::string segment = "segment " + std::to_string(i + 1) + " of " + name;
            for (std::size_t other = 0; other < own.size(); ++other)
                if (other != c && holds(own[other], read[c][i]))
                    faults.push_back(segment + " is a segment of " + CourseName(other));
            if (std::none_of(warnings.begin(), warnings.end(), [&](const std::string& w) {
                    return namesValues(w) && w.find(" of " + segment + " belong") != std::string::npos;
                }))
                faults.push_back(segment + " holds values read from the wrong lines, untold:" + read[c][i]);
        }
        const std::string subject = c == 0 ? "Course section" : "xtended course " + std::to_string(c);
        for (const std::string& segment : own[c])
            if (!holds(read[c], segment) && !told(subject) && !told(" of " + name + " belong") &&
                c <= coursesCounted)
                faults.push_back(name + " lost" + segment + " untold");
    }
    // What the warnings say of the courses.
    static const std::regex count(
        R"((The situation file's Course section|Extended course (\d) of the situation file) counts (\d+) )"
        R"(segments? but (?:holds |only )?(\d+|none)[ ;.].*)");
    static const std::regex values(
        R"(.* of segment (\d+) of (the course|extended course (\d)) belongs?, .*)");
    for (const std::string& warning : warnings) {
        std::smatch m;
        if (std::regex_match(warning, m, count)) {
            const std::size_t c = m[2].matched ? std::stoul(m[2]) : 0;
            const std::size_t counted = std::stoul(m[3]);
            const std::size_t held = m[4] == "none" ? 0 : std::stoul(m[4]);
            // A course that holds fewer loaded them all; one that holds more loaded its count.
            if (read[c].size() != std::min(counted, held))
                faults.push_back("told \"" + warning + "\" of a course of " + std::to_string(read[c].size()));
        } else if (std::regex_match(warning, m, values) && readWrong(warning)) {
            const std::size_t c = m[3].matched ? std::stoul(m[3]) : 0;
            const std::size_t i = std::stoul(m[1]) - 1;
            if (i >= read[c].size() || (i < own[c].size() && read[c][i] == own[c][i]))
                faults.push_back("told \"" + warning + "\" of a segment read whole");
        }
    }
    return faults;
}

// The pod the editor writes of classic.pod's track with a third extended
// course of two segments, so the main course and extended courses 2 and 3
// hold segments.
const std::vector<uint8_t>& ThreeCoursePod()
{
    static const std::vector<uint8_t> bytes = [] {
        CTrackPOD track;
        EXPECT_TRUE(dp::LoadPod(podtest::ReadGzDataFile("classic.pod.gz"), track)) << track.GetLoadError();
        track.extendedCourses[2] = std::make_unique<CourseList>();
        dp::AddSegments(*track.extendedCourses[2], 2, 3000, 2400, 40, 24);
        std::vector<LoadNotice> notices;
        return dp::WrittenPod(track, &notices);
    }();
    return bytes;
}

// The three-course pod, its situation file and what it opens to, made once
// per test program.
struct ThreeCourses
{
    std::vector<uint8_t> pod;
    std::optional<dp::EntrySpan> span; // the situation file's
    std::string text;                  // the situation file's
    CourseTable own;                   // the segments each course holds
    std::vector<std::string> warnings; // about the situation file
    bool backdrop = false;
    std::string classicText; // the repro pod's bytes
};

const ThreeCourses& ThreeCourseSetup()
{
    static const ThreeCourses setup = [] {
        ThreeCourses s;
        s.pod = ThreeCoursePod();
        s.span = dp::FindEntry(s.pod, dp::EntryName("WORLD", ".SIT"));
        if (s.span)
            s.text.assign(s.pod.begin() + static_cast<std::ptrdiff_t>(s.span->offset),
                          s.pod.begin() + static_cast<std::ptrdiff_t>(s.span->offset + s.span->size));
        CTrackPOD undamaged;
        EXPECT_TRUE(dp::LoadPod(s.pod, undamaged)) << undamaged.GetLoadError();
        s.own = CourseSegments(undamaged);
        s.warnings = SituationWarnings(undamaged);
        s.backdrop = undamaged.backdropModel != nullptr;
        const std::vector<uint8_t> classic = podtest::ReadGzDataFile("classic.pod.gz");
        s.classicText.assign(classic.begin(), classic.end());
        return s;
    }();
    return setup;
}

// A byte of a course section made another: the byte at the end of `before`
// (or `back` bytes before it), the first time it follows `after`.
struct CourseDamage
{
    std::string after;
    std::string before;
    uint8_t value;
    std::size_t classicOffset = 0; // where the repro pod has that byte, when it names it
    std::size_t back = 0;
    std::size_t podOffset = 0; // where the three-course pod has it, when it names it
};

std::size_t CourseDamageAt(const std::string& in, const CourseDamage& damage)
{
    const std::size_t from = in.find(damage.after);
    const std::size_t found = from == std::string::npos ? from : in.find(damage.before, from);
    return found == std::string::npos ? found : found + damage.before.size() - 1 - damage.back;
}

// One or more damaged bytes of the three-course pod and what a load tells of them.
struct CourseDamageCase
{
    const char* what;
    std::vector<CourseDamage> damages;
    // The load's warnings about the situation file.
    std::vector<std::string> warnings;
    // The courses, made from the undamaged pod's, when they are not those.
    CourseTable (*courses)(const CourseTable& own) = nullptr;
    bool backdrop = true; // the backdrop is read
    // Segment 1 of the main course as read, when only it differs from the undamaged pod's.
    const char* segment1 = nullptr;
    // Text the written pod's situation file holds, when given.
    const char* written = nullptr;
};

const std::string kSegment1 = "********************************************* 1\r";
const std::string kMarker3 = "\"********************************************* 3\"";
const std::string kBoxLabel =
    "The situation file has \"Xass\" where the label \"mass\" of box 1 of its Boxes "
    "section belongs, so the values of that record and of the records after it "
    "may have been read from the wrong lines.";

std::string ReadWrongInCourse(const std::string& line, const std::string& where, const std::string& values)
{
    return "The situation file has " + line + " where " + where + " of segment 1 of the course belong, " +
           "so that segment's " + values + " were read from the wrong lines.";
}

// A stray line before the label that belongs there, passed over.
std::string PassedOver(const std::string& line, const std::string& label, const std::string& record)
{
    return "The situation file has \"" + line + "\" where the label \"" + label + "\" of " + record +
           " belongs, and that label follows it, so that line was passed over.";
}

// A values line of segment 1 of the main course with the byte at the end
// of `before` (or `back` bytes before it) made value: the load tells what
// is given, segment 1 holds segment1 (the undamaged one when none is given)
// and the written pod holds written.
CourseDamageCase SegmentValuesByte(const char* what, const char* before, std::size_t back,
                                   std::size_t classicOffset, uint8_t value, std::vector<std::string> told,
                                   const char* segment1, const char* written)
{
    CourseDamageCase c{what, {{kSegment1, before, value, classicOffset, back}}, std::move(told)};
    c.segment1 = segment1;
    c.written = written;
    return c;
}

// "The situation file has "…" where the start point of segment 1 of the course belongs, …"
std::string InSegment1(const std::string& shown, const std::string& place, const std::string& rest)
{
    return "The situation file has \"" + shown + "\" where the " + place + " of segment 1 of the course " +
           (place.find(" and ") == std::string::npos ? "belongs" : "belong") + rest;
}

// The start point's first comma made another byte: the height took the
// z's text and the z has none.
CourseDamageCase StartPointsFirstComma(const char* what, uint8_t value, const char* shown)
{
    return SegmentValuesByte(
        what, "cstart\r\n500.000000,", 0, 2960387, value,
        {InSegment1(shown, "start point",
                    ", which holds no comma between its x and its height, so the start point's height was "
                    "read from its z's place and its z was not loaded.")},
        " 1000 300 0 1500 0 1200 60 20", "cstart\r\n500.000000,600.000000,0.000000\r\n");
}

// Each row is a test of its own: a row added here is tested as the others.
const CourseDamageCase kCourseDamages[] = {
    {"course 2's label ends in a second line feed",
     {{"[Course 2]", "c1Count,course_direction\r", 0x0A, 2961182}},
     {}},
    {"the main course counts 4",
     {{"*** Course ***", "c1Count,course_direction\r\n3", '4', 2960291}},
     {"The situation file's Course section counts 4 segments but holds 3; those 3 were loaded."}},
    {"the main course counts 9",
     {{"*** Course ***", "c1Count,course_direction\r\n3", '9'}},
     {"The situation file's Course section counts 9 segments but holds 3; those 3 were loaded."}},
    {"extended course 1 counts 1",
     {{"[Course 1]", "c1Count,course_direction\r\n0", '1', 2961142}},
     {"Extended course 1 of the situation file counts 1 segment but holds none."}},
    {"extended course 2 counts 3",
     {{"[Course 2]", "c1Count,course_direction\r\n1", '3'}},
     {"Extended course 2 of the situation file counts 3 segments but holds 1; that one was loaded."}},
    // The segments left out are passed over: the next course reads its own label.
    {"extended course 3 counts 1",
     {{"[Course 3]", "c1Count,course_direction\r\n2", '1'}},
     {"Extended course 3 of the situation file counts 1 segment but holds 2; the last one was not "
      "loaded."},
     [](const CourseTable& own) -> CourseTable {
         return {own[0], {}, own[2], {own[3][0]}, {}};
     }},
    {"extended course 2 counts 0",
     {{"[Course 2]", "c1Count,course_direction\r\n1", '0', 2961184}},
     {"Extended course 2 of the situation file counts 0 segments but holds 1; the last one was not "
      "loaded."},
     [](const CourseTable& own) -> CourseTable {
         return {own[0], {}, {}, own[3], {}};
     }},
    {"segment 1's values line takes in segment 2's marker (*)",
     {{kSegment1, "60.000000,20.000000\r\n", '*', 2960544}},
     {}},
    {"segment 1's values line takes in segment 2's marker (NUL)",
     {{kSegment1, "60.000000,20.000000\r\n", 0x00}},
     {}},
    {"segment 1's values line takes in segment 2's marker (0)",
     {{kSegment1, "60.000000,20.000000\r\n", '0'}},
     {}},
    {"segment 1's values line takes in segment 2's marker (A)",
     {{kSegment1, "60.000000,20.000000\r\n", 'A'}},
     {}},
    {"segment 1's speed label takes in its values",
     {{kSegment1, "&cSpeedLimit,cTrackWidth\r\n", '*', 2960523}},
     {ReadWrongInCourse(kMarker3, "the speed limit and track width", "speed limit and track width")},
     [](const CourseTable& own) -> CourseTable {
         return {{own[0][0].substr(0, own[0][0].rfind(" 60 20")) + " 0 0", own[0][1], own[0][2]},
                 {},
                 own[2],
                 own[3],
                 {}};
     }},
    {"segment 1's speed label ends in a second line feed",
     {{kSegment1, "&cSpeedLimit,cTrackWidth\r", 0x0A, 2960522}},
     {}},
    {"the extended courses' count takes in course 1's label",
     {{"Definitions *************\r\n", "4\r\n", '*', 2961104}},
     {}},
    {"the course's marker ends in a second line feed",
     {{"*** Top Crush ***", "*** Course ***\r", 0x0A, 2960263}},
     {}},
    // Each label out of place is told: the box's cost nothing and is the
    // first; the course's cost its segments.
    {"a box label and the course's marker ends in a second line feed",
     {{"*** Boxes ***", "mass", 'X', 2958649, 3}, {"*** Top Crush ***", "*** Course ***\r", 0x0A, 2960263}},
     {kBoxLabel}},
    {"a box label, the course's marker's line end and its count",
     {{"*** Boxes ***", "mass", 'X', 0, 3},
      {"*** Top Crush ***", "*** Course ***\r\n", '*'},
      {"*** Course ***", "c1Count,course_direction\r\n3", 'x'}},
     {kBoxLabel,
      "The situation file has \"x,0\" where the label \"c1Count,course_direction\" of its Course section "
      "belongs, so the main course's 3 segments were not loaded."},
     [](const CourseTable& own) -> CourseTable {
         return {{}, {}, own[2], own[3], {}};
     }},
    // The labels are numbered as the writer numbers them: a course takes no
    // other course's label, and passes over a stray line before its own.
    {"extended course 1's count split by a line feed",
     {{"[Course 1]", "c1Count,course_direction\r\n0,", 0x0A, 2961143}},
     {PassedOver("0", "[Course 2] c1Count,course_direction", "extended course 2")}},
    {"extended course 4's count split by a line feed",
     {{"[Course 4]", "c1Count,course_direction\r\n0,", 0x0A}},
     {}},
    {"course 2 counts 7 and its values line takes in course 3's label",
     {{"[Course 2]", "c1Count,course_direction\r\n1", '7', 2961184},
      {"[Course 2]", "60.000000,20.000000\r\n", 0x00, 2961437}},
     {"Extended course 2 of the situation file counts 7 segments but holds 1; that one was loaded."}},
    // Only a CR damaged into a line feed leaves values whole on the next line.
    {"the first digit of segment 1's start point made a line feed",
     {{kSegment1, "cstart\r\n5", 0x0A, 2960377}},
     {"The situation file has an empty line where the start point of segment 1 of the course belongs, so "
      "that segment's start point was read from the wrong lines."},
     [](const CourseTable& own) -> CourseTable {
         return {
             {" 0" + own[0][0].substr(own[0][0].find(' ', 1)), own[0][1], own[0][2]}, {}, own[2], own[3], {}};
     }},
    {"the start point's CR made a line feed",
     {{kSegment1, "cstart\r\n500.000000,0.000000,600.000000\r", 0x0A}},
     {}},
    {"segment 1's speed label split by a line feed",
     {{kSegment1, "&cSpeedLimit,cT", 0x0A}},
     {"The situation file has \"&cSpeedLimit,c\" where the label \"&cSpeedLimit,cTrackWidth\" of "
      "segment 1 of the course belongs, so the values of that record and of the records after it "
      "may have been read from the wrong lines."}},
    {"segment 1's start point split by a line feed",
     {{kSegment1, "cstart\r\n500.000000,0.000000,6", 0x0A}},
     {"The situation file has \"500.000000,0.000000,\" where the start point of segment 1 of the course "
      "belongs, so that segment's start point was read from the wrong lines.",
      PassedOver("00.000000", "cend", "segment 1 of the course")},
     [](const CourseTable& own) -> CourseTable {
         return {{std::string(own[0][0]).replace(own[0][0].find(" 1200"), 5, " 0"), own[0][1], own[0][2]},
                 {},
                 own[2],
                 own[3],
                 {}};
     }},
    // A section's line is a whole marker line.
    {"a line feed inside segment 1's record marker",
     {{"*** Course ***", "********************************************* 1", 0x0A, 2960337, 5}},
     {PassedOver("*** 1", "ctype,cspeed_type", "segment 1 of the course")}},
    {"the extended courses count 2 and the stadium's marker is damaged",
     {{"Definitions *************\r\n", "4", '2'}, {"[Course 4]", "*** S", 'X'}},
     {"The situation file's Extended Course Definitions section counts 2 courses but holds 4; the last 2, "
      "which hold 2 segments, were not loaded.",
      "The situation file has no line \"*** Stadium ***\" where its reader looked for it, so the rest of "
      "the file was not read: the stadium and the backdrop were not loaded."},
     [](const CourseTable& own) -> CourseTable {
         return {own[0], {}, own[2], {}, {}};
     },
     false},
    // A whole empty line where a values line belongs, from a CR and a line
    // feed damaged into its first two digits: the values are read from the
    // line after it, and told so.
    {"the first two digits of segment 1's start point made CR LF",
     {{kSegment1, "cstart\r\n5", 0x0D, 2960377}, {kSegment1, "cstart\r\n50", 0x0A, 2960378}},
     {"The situation file has an empty line where the start point of segment 1 of the course belongs; the "
      "start point was read from the line after it."},
     [](const CourseTable& own) -> CourseTable {
         return {
             {" 0" + own[0][0].substr(own[0][0].find(' ', 1)), own[0][1], own[0][2]}, {}, own[2], own[3], {}};
     }},
    // A values line a CR cut short before its decimals is told as cut short.
    {"segment 1's start point cut before its decimals",
     {{kSegment1, "cstart\r\n500.000000,0.000000,600.", 0x0D, 2960400}},
     {"The situation file has \"500.000000,0.000000,600\" where the start point of segment 1 of the course "
      "belongs, cut short by a damaged byte, so the start point was read from what is left of it."}},
    // A values line that lost its last value to a CR LF damaged into it.
    {"segment 1's start point split by a CR LF",
     {{kSegment1, "cstart\r\n500.000000,0.00", 0x0D, 2960391},
      {kSegment1, "cstart\r\n500.000000,0.000", 0x0A, 2960392}},
     {"The situation file has \"500.000000,0.0\" where the start point of segment 1 of the course belongs, "
      "which holds 2 values where 3 belong, so they were read as the start point's x and height and its z "
      "was not loaded.",
      PassedOver("000,600.000000", "cend", "segment 1 of the course")},
     [](const CourseTable& own) -> CourseTable {
         return {{std::string(own[0][0]).replace(own[0][0].find(" 1200"), 5, " 0"), own[0][1], own[0][2]},
                 {},
                 own[2],
                 own[3],
                 {}};
     }},
    // The same in extended course 2's end point.
    {"extended course 2's end point split by a CR LF",
     {{"[Course 2]", "cend\r\n500.000000,0.00", 0x0D, 2961322},
      {"[Course 2]", "cend\r\n500.000000,0.000", 0x0A, 2961323}},
     {"The situation file has \"500.000000,0.0\" where the end point of segment 1 of extended course 2 "
      "belongs, which holds 2 values where 3 belong, so they were read as the end point's x and height and "
      "its z was not loaded.",
      PassedOver("000,600.000000", "cdec_point,cspeed,lastentry", "segment 1 of extended course 2")},
     [](const CourseTable& own) -> CourseTable {
         return {own[0], {}, courseedits::WithValues({own[2]}, 5, {" 0"})[0], own[3], {}};
     }},
    // Course 3's count cut by a NUL, and course 4's label split after its
    // number: course 3's segments are told as not loaded.
    {"course 3's count cut and course 4's label split",
     {{"[Course 4]", "c1Count,course_d", 0x0A, 0, 0, 2962012},
      {"[Course 3]", "c1Count,course_direction\r\n2", 0x00, 0, 0, 2961475}},
     {"Extended course 3 of the situation file counts 0 segments but holds 2; the last 2 were not loaded.",
      "The situation file has \"[Course 4] c1Count,course_\" where the label \"[Course 4] "
      "c1Count,course_direction\" of extended course 4 belongs, so the values of that record and of the "
      "records after it may have been read from the wrong lines."},
     [](const CourseTable& own) -> CourseTable {
         return {own[0], {}, own[2], {}, {}};
     }},
    // Course 2's record marker split in two by a line feed, and course 3's
    // label damaged after its number: the two lines of asterisks are one
    // marker, and course 3 reads its own segments.
    {"course 2's record marker split and course 3's label damaged",
     {{"[Course 2]", "1,0\r\n******************************", 0x0A, 0, 0, 2961218},
      {"[Course 3]", "c1Count,c", ',', 0, 0, 2961457}},
     {"The situation file has \"[Course 3] c1Count,,ourse_direction\" where the label \"[Course 3] "
      "c1Count,course_direction\" of extended course 3 belongs, so the values of that record and of the "
      "records after it may have been read from the wrong lines."}},
    // A line feed inside a record marker splits it into two lines of
    // asterisks: one segment, read whole.
    {"a line feed inside segment 2's record marker",
     {{"********************************************* 1", "\r\n**********", 0x0A}},
     {}},
    // The extended courses' marker's CR made a line feed leaves an empty
    // line before their count, which follows it: nothing is lost. Their
    // count made a blank or a tab is no count, and every course is told.
    {"the extended courses' marker's CR made a line feed",
     {{"Definitions", "*************\r", 0x0A, 2961100}},
     {}},
    {"the extended courses' count made a blank",
     {{"Definitions *************\r\n", "4", ' ', 2961102}},
     {"The situation file's Extended Course Definitions section counts 0 courses but holds 4; the last 4, "
      "which hold 3 segments, were not loaded."},
     [](const CourseTable& own) -> CourseTable {
         return {own[0], {}, {}, {}, {}};
     }},
    {"the extended courses' count made a tab",
     {{"Definitions *************\r\n", "4", '\t', 2961102}},
     {"The situation file's Extended Course Definitions section counts 0 courses but holds 4; the last 4, "
      "which hold 3 segments, were not loaded."},
     [](const CourseTable& own) -> CourseTable {
         return {own[0], {}, {}, {}, {}};
     }},

    // A comma of segment 1's values lines made another byte, or a byte
    // beside one. Where a field's text is not one number, every field after
    // it is told: read from a later field's place, or not loaded. Blanks
    // around a field's number read as ever, and say nothing.
    StartPointsFirstComma("the start point's first comma made a blank", ' ',
                          "500.000000 0.000000,600.000000"),
    StartPointsFirstComma("the start point's first comma made a tab", '\t',
                          "500.000000\\x090.000000,600.000000"),
    StartPointsFirstComma("the start point's first comma made a point", '.',
                          "500.000000.0.000000,600.000000"),
    StartPointsFirstComma("the start point's first comma made a star", '*', "500.000000*0.000000,600.000000"),
    StartPointsFirstComma("the start point's first comma made a minus", '-',
                          "500.000000-0.000000,600.000000"),
    StartPointsFirstComma("the start point's first comma made a letter", 'x',
                          "500.000000x0.000000,600.000000"),
    StartPointsFirstComma("the start point's first comma made an exponent", 'e',
                          "500.000000e0.000000,600.000000"),
    StartPointsFirstComma("the start point's first comma made a digit", '7',
                          "500.00000070.000000,600.000000"),
    SegmentValuesByte("the end point's first comma made a star", "cend\r\n750.000000,", 0, 2960425, '*',
                      {InSegment1("750.000000*0.000000,600.000000", "end point",
                                  ", which holds no comma between its x and its height, so the end point's "
                                  "height was read from its z's place and its z was not loaded.")},
                      " 1000 0 1200 1500 300 0 60 20", "cend\r\n750.000000,600.000000,0.000000\r\n"),
    SegmentValuesByte("the start point's second comma made a blank", "cstart\r\n500.000000,0.000000,", 0,
                      2960396, ' ',
                      {InSegment1("500.000000,0.000000 600.000000", "start point",
                                  ", which holds no z, so the start point's z was not loaded.")},
                      " 1000 0 0 1500 0 1200 60 20", "cstart\r\n500.000000,0.000000,0.000000\r\n"),
    SegmentValuesByte("the digit before the start point's first comma made a blank", "cstart\r\n500.000000,",
                      1, 2960386, ' ', {}, nullptr, "cstart\r\n500.000000,0.000000,600.000000\r\n"),
    SegmentValuesByte("the digit after the start point's first comma made a tab", "cstart\r\n500.000000,0", 0,
                      2960388, '\t', {}, nullptr, "cstart\r\n500.000000,0.000000,600.000000\r\n"),
    // A CR there cuts the line short after the comma: neither the height
    // nor the z has any text.
    SegmentValuesByte("the digit after the start point's first comma made a CR", "cstart\r\n500.000000,0", 0,
                      2960388, 0x0D,
                      {InSegment1("500.000000,", "start point",
                                  ", cut short by a damaged byte, so the start point was read from what is "
                                  "left of it, and the start point's height and z were not loaded.")},
                      " 1000 0 0 1500 0 1200 60 20", "cstart\r\n500.000000,0.000000,0.000000\r\n"),
    SegmentValuesByte("the speed line's comma made a blank", "&cSpeedLimit,cTrackWidth\r\n60.000000,", 0,
                      2960533, ' ',
                      {InSegment1("60.000000 20.000000", "speed limit and track width",
                                  ", which holds no track width, so the track width was not loaded.")},
                      " 1000 0 1200 1500 0 1200 60 0", "&cSpeedLimit,cTrackWidth\r\n60.000000,0.000000\r\n"),
    // An exponent's letter there takes the track width's digits into the
    // speed limit.
    SegmentValuesByte("the speed line's comma made an exponent", "&cSpeedLimit,cTrackWidth\r\n60.000000,", 0,
                      2960533, 'e',
                      {InSegment1("60.000000e20.000000", "speed limit and track width",
                                  ", which holds no comma between its speed limit and its track width, so "
                                  "the speed limit was read from its own and the track width's place and the "
                                  "track width was not loaded.")},
                      " 1000 0 1200 1500 0 1200 2147483647 0",
                      "&cSpeedLimit,cTrackWidth\r\n2147483647.000000,0.000000\r\n"),
};

// The line ends that one sweep goes through: every line end of a segment
// from its record marker to its values line.
struct CourseSweep
{
    const char* what;
    // Where the segment's record marker line begins, in the situation file's text.
    std::size_t (*marker)(const std::string& text);
};

const CourseSweep kCourseSweeps[] = {
    // The main course's second segment, which its third's record marker follows.
    {"main course segment 2",
     [](const std::string& text) {
         return text.find("\r\n********************************************* 3\r\n");
     }},
    // Extended course 3's second segment, which course 4's label follows.
    {"extended course 3 segment 2",
     [](const std::string& text) {
         const std::size_t third = text.find("[Course 3]");
         return third == std::string::npos ? third : text.find("\r\n*", text.find("\r\n*", third) + 2);
     }},
};

// The lines each sweep goes through, from the record marker's to the values
// line after the speed label: a test each, for both bytes of its line end.
constexpr std::size_t kSweepLines = 11;

// The offsets of the line-end bytes of a sweep in the situation file's text.
std::vector<std::size_t> SweepLineEnds(const std::string& text, const CourseSweep& sweep)
{
    std::vector<std::size_t> ends;
    const std::size_t marker = sweep.marker(text);
    if (marker == std::string::npos)
        return ends;
    const std::size_t label = text.find("&cSpeedLimit,cTrackWidth", marker);
    const std::size_t end = label == std::string::npos ? label : text.find("\r\n", label + 26);
    if (end == std::string::npos)
        return ends;
    for (std::size_t i = marker + 2; i <= end + 1; ++i)
        if (text[i] == '\r' || text[i] == '\n')
            ends.push_back(i);
    return ends;
}

// The tests of the three-course pod: each finds it whole first.
class ThreeCoursePodTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const ThreeCourses& s = ThreeCourseSetup();
        ASSERT_FALSE(s.pod.empty());
        ASSERT_TRUE(s.span);
        ASSERT_EQ(s.own.size(), 5u);
        ASSERT_EQ(s.own[0].size(), 3u);
        ASSERT_EQ(s.own[2].size(), 1u);
        ASSERT_EQ(s.own[3].size(), 2u);
        ASSERT_EQ(s.warnings, std::vector<std::string>());
    }

    // Opens the damaged pod as View POD opens it, writes it as Write POD
    // writes it and reopens it: no segment is in another course than its own
    // or lost untold, and the written pod holds what was read and tells
    // nothing. With warnings, the load tells those and the courses are the
    // ones given (the undamaged ones when none are). A file edited by hand
    // holds the courses given as its own, when they are not the undamaged
    // ones: the courses are numbered by their order in the file.
    static void Check(const std::vector<uint8_t>& damaged, const std::vector<std::string>* warnings,
                      const CourseTable* courses, bool backdrop = true,
                      const CourseTable* fileHolds = nullptr, const char* written = nullptr)
    {
        const ThreeCourses& s = ThreeCourseSetup();
        CTrackPOD opened;
        ASSERT_TRUE(dp::LoadPod(damaged, opened)) << opened.GetLoadError();
        EXPECT_EQ(CourseFaults(opened, fileHolds ? *fileHolds : s.own), std::vector<std::string>())
            << AllWarnings(opened);
        if (warnings) {
            EXPECT_EQ(SituationWarnings(opened), *warnings);
            EXPECT_EQ(CourseSegments(opened), courses ? *courses : s.own);
        }
        std::vector<LoadNotice> notices;
        const std::vector<uint8_t> pod = dp::WrittenPod(opened, &notices);
        if (written) {
            EXPECT_TRUE(dp::FindInEntry(pod, dp::EntryName("WORLD", ".SIT"), written)) << written;
        }
        CTrackPOD reopened;
        ASSERT_TRUE(dp::LoadPod(pod, reopened)) << reopened.GetLoadError();
        EXPECT_EQ(CourseSegments(reopened), CourseSegments(opened));
        EXPECT_EQ(SituationWarnings(reopened), std::vector<std::string>());
        EXPECT_EQ(reopened.backdropModel != nullptr, backdrop && s.backdrop);
    }
};

class DamagedPodCourses : public ThreeCoursePodTest, public ::testing::WithParamInterface<CourseDamageCase>
{
};

class DamagedPodCourseEdits : public ThreeCoursePodTest,
                              public ::testing::WithParamInterface<courseedits::TextEdit>
{
};

class DamagedPodCourseSweep : public ThreeCoursePodTest,
                              public ::testing::WithParamInterface<std::tuple<CourseSweep, std::size_t>>
{
};

} // namespace

// A damaged byte of a course section moves no segment into another course:
// a segment's reads and its scan for a record marker never take in the next
// segment's record marker, a course's label or a section's line, and an
// empty line where a label or count belongs, or a count its label's line
// took in, is read as the writer meant it. A course that holds fewer
// segments than it counts, values read from the wrong lines and every label
// out of place that cost segments are told as they are. Each pod is opened as
// View POD opens it, written as Write POD writes it and reopened: the written
// pod holds what was read, and tells nothing.
TEST_P(DamagedPodCourses, ACourseSegmentNeverMovesIntoAnotherCourse)
{
    const ThreeCourses& s = ThreeCourseSetup();
    const CourseDamageCase& c = GetParam();
    std::vector<uint8_t> damaged = s.pod;
    for (const CourseDamage& damage : c.damages) {
        const std::size_t in = CourseDamageAt(s.text, damage);
        ASSERT_NE(in, std::string::npos) << damage.before;
        if (damage.classicOffset) {
            EXPECT_EQ(CourseDamageAt(s.classicText, damage), damage.classicOffset);
        }
        if (damage.podOffset) {
            EXPECT_EQ(s.span->offset + in, damage.podOffset);
        }
        damaged[s.span->offset + in] = damage.value;
    }
    CourseTable courses = c.courses ? c.courses(s.own) : s.own;
    if (c.segment1)
        courses[0][0] = c.segment1;
    Check(damaged, &c.warnings, c.courses || c.segment1 ? &courses : nullptr, c.backdrop, nullptr, c.written);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedPodCourses, ::testing::ValuesIn(kCourseDamages),
                         [](const ::testing::TestParamInfo<CourseDamageCase>& info) {
                             return CaseName(info.param.what);
                         });

// A situation file edited in a text editor, as a Kestrav track may come
// with, saved with CR LF or line feeds alone: the courses come back as the
// file holds them by their order, none moved or lost, and the load tells
// only what the table says (for empty lines where values lines belong, that
// the values were read from the line after them). Written and reopened,
// the pod holds what was read and tells nothing.
TEST_P(DamagedPodCourseEdits, ACourseSegmentNeverMovesIntoAnotherCourse)
{
    const ThreeCourses& s = ThreeCourseSetup();
    const courseedits::TextEdit& edit = GetParam();
    const CourseTable holds = edit.courses ? edit.courses(s.own) : s.own;
    for (const bool lineFeeds : {false, true})
        for (int lines = 1; lines <= edit.upTo; ++lines) {
            SCOPED_TRACE(std::string(lineFeeds ? "line feeds" : "CR LF") + ", " + std::to_string(lines) +
                         " line(s)");
            std::string text = edit.edit(s.text, lines);
            ASSERT_NE(text, s.text);
            if (lineFeeds)
                text = courseedits::ToLineFeeds(text);
            const std::vector<std::string> told =
                edit.told ? edit.told(holds, lines) : std::vector<std::string>();
            Check(WithSituationText(s.pod, text, dp::EntryName("WORLD", ".SIT")), &told, &holds, true,
                  &holds);
        }
}

INSTANTIATE_TEST_SUITE_P(Edits, DamagedPodCourseEdits, ::testing::ValuesIn(courseedits::TextEdits()),
                         [](const ::testing::TestParamInfo<courseedits::TextEdit>& info) {
                             return CaseName(info.param.what);
                         });

// Every line end of the main course's second segment, which its third's
// record marker follows, and of extended course 3's second, which course 4's
// label follows, from its record marker to its values line, made the other
// line end, a NUL and a "*": no segment moves into another course. Each line
// is a test of its own.
TEST_P(DamagedPodCourseSweep, ACourseSegmentNeverMovesIntoAnotherCourse)
{
    const ThreeCourses& s = ThreeCourseSetup();
    const auto& [sweep, line] = GetParam();
    const std::vector<std::size_t> ends = SweepLineEnds(s.text, sweep);
    // The tests go through every line end of the sweep, each a CR and an LF.
    ASSERT_EQ(ends.size(), 2 * kSweepLines);
    for (const std::size_t i : {ends[2 * line], ends[2 * line + 1]}) {
        for (const uint8_t value : {uint8_t(s.text[i] == '\r' ? 0x0A : 0x0D), uint8_t(0x00), uint8_t(0x2A)}) {
            SCOPED_TRACE("byte " + std::to_string(i) + " of the situation file made " +
                         std::to_string(value));
            std::vector<uint8_t> damaged = s.pod;
            damaged[s.span->offset + i] = value;
            Check(damaged, nullptr, nullptr);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(LineEnds, DamagedPodCourseSweep,
                         ::testing::Combine(::testing::ValuesIn(kCourseSweeps),
                                            ::testing::Range<std::size_t>(0, kSweepLines)),
                         [](const ::testing::TestParamInfo<std::tuple<CourseSweep, std::size_t>>& info) {
                             return CaseName(std::get<0>(info.param).what) + "Line" +
                                    std::to_string(std::get<1>(info.param) + 1);
                         });

namespace {

// The pods the truck, object and stadium edits are made to: classic.pod, a
// classic track the editor wrote, and the editor's version-6 pod with a
// top-crush object and a box with sounds.
struct SectionPod
{
    const char* what;
    std::vector<uint8_t> (*bytes)();
    const char* entry;
};

const SectionPod kSectionPods[] = {
    {"ClassicPod", [] { return podtest::ReadGzDataFile("classic.pod.gz"); }, "WORLD\\DMGPOD.SIT"},
    {"TopCrushPod", [] { return dp::TopCrushPodBytes(); }, "WORLD\\DMGPOD.SI3"},
};

std::string SituationTextOf(const std::vector<uint8_t>& pod, const std::string& entry)
{
    const std::optional<dp::EntrySpan> span = dp::FindEntry(pod, entry);
    if (!span)
        return {};
    return std::string(pod.begin() + static_cast<std::ptrdiff_t>(span->offset),
                       pod.begin() + static_cast<std::ptrdiff_t>(span->offset + span->size));
}

// Opens the pod as View POD opens it: the trucks, objects and stadium are
// the ones given (but the part that starts with loses, when given) and the
// courses the sound file's, and the load tells what is given; written as
// Write POD writes it and reopened, the pod holds what was read and tells
// nothing.
void CheckSections(const std::vector<uint8_t>& pod, const std::vector<std::string>& parts,
                   const CourseTable& courses, const std::vector<std::string>& told, const char* loses = nullptr)
{
    const auto kept = [loses](std::vector<std::string> all) {
        if (loses)
            std::erase_if(all, [&](const std::string& part) { return part.starts_with(loses); });
        return all;
    };
    CTrackPOD opened;
    ASSERT_TRUE(dp::LoadPod(pod, opened)) << opened.GetLoadError();
    const std::vector<std::string> read = sectionedits::SectionParts(opened);
    EXPECT_EQ(kept(read), kept(parts));
    EXPECT_EQ(read.size(), parts.size());
    EXPECT_EQ(CourseSegments(opened), courses);
    EXPECT_EQ(SituationWarnings(opened), told) << AllWarnings(opened);
    std::vector<LoadNotice> notices;
    const std::vector<uint8_t> written = dp::WrittenPod(opened, &notices);
    CTrackPOD reopened;
    ASSERT_TRUE(dp::LoadPod(written, reopened)) << reopened.GetLoadError();
    EXPECT_EQ(sectionedits::SectionParts(reopened), read);
    EXPECT_EQ(CourseSegments(reopened), courses);
    EXPECT_EQ(SituationWarnings(reopened), std::vector<std::string>()) << AllWarnings(reopened);
}

class DamagedPodSectionEdits
    : public ::testing::TestWithParam<std::tuple<sectionedits::TextEdit, std::size_t>>
{
};

} // namespace

// A situation file edited in a text editor, saved with CR LF or line feeds
// alone: blanks or tabs after the labels, empty lines of either line end,
// or of a blank or a tab, before the labels, counts, record markers and
// fixed lines of the trucks and objects cost nothing and tell nothing. The
// stadium turned on in either form stays on with empty lines before its
// label (silently) or after it (told, the values read from the line after
// them); a stadium whose label or values cannot be found is told as not
// loaded.
TEST_P(DamagedPodSectionEdits, TrucksObjectsAndTheStadiumReadAsTheFileHoldsThem)
{
    const auto& [edit, podIndex] = GetParam();
    const SectionPod& source = kSectionPods[podIndex];
    const std::vector<uint8_t> pod = source.bytes();
    const std::string text = SituationTextOf(pod, source.entry);
    ASSERT_FALSE(text.empty());
    if (edit.topCrush && text.find("*** Top Crush ***\r\n0\r\n") != std::string::npos)
        GTEST_SKIP() << "the pod holds no top-crush object";
    // The file as the writer made it, with the stadium the edit leaves.
    CTrackPOD sound;
    const std::string soundText = sectionedits::SoundText(edit, text);
    ASSERT_TRUE(dp::LoadPod(WithSituationText(pod, soundText, source.entry), sound)) << sound.GetLoadError();
    if (edit.stadium != sectionedits::Stadium::AsWritten) {
        ASSERT_EQ(sound.stadiumFlag, edit.stadium != sectionedits::Stadium::Off);
    }
    const std::vector<std::string> parts = sectionedits::SectionParts(sound);
    const std::vector<std::string> base = SituationWarnings(sound);
    sectionedits::ForEachEditedText(edit, text, [&](const std::string& edited, std::vector<std::string> told) {
        told.insert(told.begin(), base.begin(), base.end());
        CheckSections(WithSituationText(pod, edited, source.entry), parts, CourseSegments(sound), told,
                      edit.loses);
    });
}

INSTANTIATE_TEST_SUITE_P(
    Edits, DamagedPodSectionEdits,
    ::testing::Combine(::testing::ValuesIn(sectionedits::TextEdits()),
                       ::testing::Range<std::size_t>(0, std::size(kSectionPods))),
    [](const ::testing::TestParamInfo<std::tuple<sectionedits::TextEdit, std::size_t>>& info) {
        return sectionedits::CaseName(std::get<0>(info.param).what) + "In" +
               kSectionPods[std::get<1>(info.param)].what;
    });

namespace {

// A byte of classic.pod's stadium lines damaged, with the stadium on or off
// in either form: the byte at `at` of the line end after `line` (0 its CR, 1
// its line feed; below 0, a byte of the line, counted back from its end).
struct StadiumDamage
{
    const char* what;
    sectionedits::Stadium stadium;
    const char* line;
    int at;
    char value;
    bool on; // the stadium is still on
    std::vector<std::string> told;
    std::size_t classicOffset = 0; // the byte in classic.pod, where the row names it
    const char* loses = nullptr;
};

// "The situation file has "T1.TR" where the truck file of truck 1 of its
// Vehicles section belongs, cut short by a damaged byte, so the truck file
// was read from what is left of it."
std::string CutShortTold(const std::string& shown, const std::string& values, const std::string& record,
                         bool plural = false)
{
    return "The situation file has " + shown + " where " + values + " of " + record +
           (plural ? " belong" : " belongs") + ", cut short by a damaged byte, so " + values +
           (plural ? " were" : " was") + " read from what is left of it.";
}

const std::string kNamedLabel = "stadiumFlag,stadiumModelName";
const std::string kArenaLabel = "!stadiumFlag,x,z,sx,sz,stadiumModelName";
const std::string kStadiumLabelLost =
    "\" of its Stadium section belongs, so the stadium was not loaded.";
// What a damaged label that lost nothing is told, as any label out of place.
const std::string kStadiumLabelOutOfPlace = "\" of its Stadium section belongs, so the values of that record and "
                                            "of the records after it may have been read from the wrong lines.";
const std::string kNoNamedValues = "The situation file has no values after the label \"" + kNamedLabel +
                                   "\" of its Stadium section, so the stadium was not loaded.";

const StadiumDamage kStadiumDamages[] = {
    {"the stadium marker's CR made a line feed", sectionedits::Stadium::Named, "*** Stadium ***", 0, '\n', true,
     {}, 2961537},
    {"the arena stadium marker's CR made a line feed", sectionedits::Stadium::Arena, "*** Stadium ***", 0, '\n',
     true, {}, 2961537},
    {"the stadium marker's line feed made a CR", sectionedits::Stadium::Named, "*** Stadium ***", 1, '\r', false,
     {"The situation file has \"1,SKY.BIN\" where the label \"" + kArenaLabel + "\" or \"" + kNamedLabel +
      kStadiumLabelLost}},
    {"the stadium label's CR made a line feed", sectionedits::Stadium::Named, "stadiumFlag,stadiumModelName", 0,
     '\n', true, sectionedits::StadiumValuesAfterEmptyLines(1)},
    {"the arena stadium label's CR made a line feed", sectionedits::Stadium::Arena,
     "!stadiumFlag,x,z,sx,sz,stadiumModelName", 0, '\n', true, sectionedits::StadiumValuesAfterEmptyLines(1)},
    {"the arena stadium label's line feed made a CR", sectionedits::Stadium::Arena,
     "!stadiumFlag,x,z,sx,sz,stadiumModelName", 1, '\r', false,
     {"The situation file has no values after the label \"" + kArenaLabel +
      "\" of its Stadium section, so the stadium was not loaded."}},
    {"the stadium values' CR made a line feed", sectionedits::Stadium::Named, "1,SKY.BIN", 0, '\n', true, {}},
    // The last byte of a values line made a line feed: the line's own CR LF
    // is left after it as an empty line. Made a CR or a NUL, the same byte
    // ends the line's text.
    {"truck 1's file's last byte made a line feed", sectionedits::Stadium::AsWritten, "T1.TRK", -1, '\n', false,
     {CutShortTold("\"T1.TR\"", "the truck file", "truck 1 of its Vehicles section")}, 2935999, "truck 1:"},
    {"truck 1's file's last byte made a CR", sectionedits::Stadium::AsWritten, "T1.TRK", -1, '\r', false,
     {CutShortTold("\"T1.TR\"", "the truck file", "truck 1 of its Vehicles section")}, 2935999, "truck 1:"},
    {"truck 1's file's last byte made a NUL", sectionedits::Stadium::AsWritten, "T1.TRK", -1, '\0', false,
     {CutShortTold("\"T1.TR\"", "the truck file", "truck 1 of its Vehicles section")}, 2935999, "truck 1:"},
    {"the ramp's model's last byte made a line feed", sectionedits::Stadium::AsWritten, "BOX.BIN", -1, '\n',
     false, {CutShortTold("\"BOX.BI\"", "the model name", "ramp 1 of its Ramps section")}, 2958395, "object 0:"},
    {"the ramp's model's last byte made a NUL", sectionedits::Stadium::AsWritten, "BOX.BIN", -1, '\0', false,
     {CutShortTold("\"BOX.BI\"", "the model name", "ramp 1 of its Ramps section")}, 2958395, "object 0:"},
    {"the backdrop's count made a line feed", sectionedits::Stadium::AsWritten,
     "backdropType,backdropCount\r\n0,1", -1, '\n', false,
     {CutShortTold("\"0,\"", "the type and count", "its Backdrop section", true)}, 2961625, "stadium "},
    {"the backdrop's count made a CR", sectionedits::Stadium::AsWritten, "backdropType,backdropCount\r\n0,1", -1,
     '\r', false, {CutShortTold("\"0,\"", "the type and count", "its Backdrop section", true)}, 2961625,
     "stadium "},
    {"truck 1's course to follow made a CR", sectionedits::Stadium::AsWritten, "!ap.courseToFollow\r\n1", -1, '\r',
     false, {CutShortTold("an empty line", "the course to follow", "truck 1 of its Vehicles section")}, 0,
     "truck 1:"},
    {"truck 1's course to follow made a line feed", sectionedits::Stadium::AsWritten, "!ap.courseToFollow\r\n1",
     -1, '\n', false,
     {"The situation file has 2 empty lines where the course to follow of truck 1 of its Vehicles section "
      "belongs, so the course to follow was not loaded."},
     0, "truck 1:"},
    // The stadium off: values whose first field is 0 lose no stadium,
    // wherever the damage moved them. With the stadium on, each is told.
    {"the stadium label's first byte made an A with the stadium off", sectionedits::Stadium::Off,
     "stadiumFlag,stadiumModelName", -28, 'A', false,
     {"The situation file has \"AtadiumFlag,stadiumModelName\" where the label \"" + kArenaLabel + "\" or \"" +
      kNamedLabel + kStadiumLabelOutOfPlace},
     2961539},
    {"the stadium label's first byte made an A with the stadium on", sectionedits::Stadium::Named,
     "stadiumFlag,stadiumModelName", -28, 'A', false,
     {"The situation file has \"AtadiumFlag,stadiumModelName\" where the label \"" + kArenaLabel + "\" or \"" +
      kNamedLabel + kStadiumLabelLost},
     2961539},
    {"the stadium label's comma made a line feed with the stadium off", sectionedits::Stadium::Off,
     "stadiumFlag,stadiumModelName", -17, '\n', false, {}, 2961550},
    {"the stadium label's comma made a line feed with the stadium on", sectionedits::Stadium::Named,
     "stadiumFlag,stadiumModelName", -17, '\n', false,
     {"The situation file has \"stadiumModelName\" where the values of its Stadium section belong, so the "
      "stadium was not loaded."},
     2961550},
    {"the stadium label's fourth byte made a line feed with the stadium off", sectionedits::Stadium::Off,
     "stadiumFlag,stadiumModelName", -25, '\n', false,
     {"The situation file has \"sta\" where the label \"" + kArenaLabel + "\" or \"" + kNamedLabel +
      kStadiumLabelOutOfPlace}},
    {"the stadium label's fourth byte made a line feed with the stadium on", sectionedits::Stadium::Named,
     "stadiumFlag,stadiumModelName", -25, '\n', false,
     {"The situation file has \"sta\" where the label \"" + kArenaLabel + "\" or \"" + kNamedLabel +
      kStadiumLabelLost}},
    {"the stadium label's line feed made a blank with the stadium off", sectionedits::Stadium::Off,
     "stadiumFlag,stadiumModelName", 1, ' ', false, {}, 2961568},
    {"the stadium label's line feed made a tab with the stadium off", sectionedits::Stadium::Off,
     "stadiumFlag,stadiumModelName", 1, '\t', false, {}, 2961568},
    {"the stadium label's line feed made a NUL with the stadium off", sectionedits::Stadium::Off,
     "stadiumFlag,stadiumModelName", 1, '\0', false, {}, 2961568},
    {"the stadium label's line feed made a blank with the stadium on", sectionedits::Stadium::Named,
     "stadiumFlag,stadiumModelName", 1, ' ', false, {kNoNamedValues}, 2961568},
    {"the arena stadium label's first byte made an A with the stadium off", sectionedits::Stadium::ArenaOff,
     "!stadiumFlag,x,z,sx,sz,stadiumModelName", -39, 'A', false,
     {"The situation file has \"AstadiumFlag,x,z,sx,sz,stadiumModelName\" where the label \"" + kArenaLabel +
      "\" or \"" + kNamedLabel + kStadiumLabelOutOfPlace}},
    {"the arena stadium label's line feed made a blank with the stadium off", sectionedits::Stadium::ArenaOff,
     "!stadiumFlag,x,z,sx,sz,stadiumModelName", 1, ' ', false, {}},
    {"the stadium values' first byte made an A with the stadium off", sectionedits::Stadium::Off, "0,none", -6,
     'A', false,
     {"The situation file has \"A,none\" where the values of its Stadium section belong, so the stadium was not "
      "loaded."}},
};

class DamagedPodStadium : public ::testing::TestWithParam<StadiumDamage>
{
};

} // namespace

// classic.pod with the stadium on, one byte of a line end around the
// stadium's label damaged: the stadium is read as the file holds it, an
// empty line where its values belong is told with the values read from the
// line after it, and a stadium whose label or values the damage took is told
// as not loaded. Another values line's last byte damaged into a line end or
// a NUL: the line is told as cut short, or its values as not loaded. With the
// stadium off, values whose first field is 0 found where the values belong,
// after a damaged label, after a label split in two or on the label's line
// behind its damaged line end lose no stadium and are read silently (a
// damaged label is told as any label out of place). Nothing else changes;
// written and reopened, the pod holds what was read and tells
// nothing.
TEST_P(DamagedPodStadium, TheStadiumIsReadOrToldAsNotLoaded)
{
    const StadiumDamage& c = GetParam();
    const SectionPod& source = kSectionPods[0];
    const std::vector<uint8_t> pod = source.bytes();
    const std::string text = SituationTextOf(pod, source.entry);
    const std::string on = sectionedits::WithStadiumOf(text, c.stadium);
    const std::size_t line = on.find("\r\n" + std::string(c.line) + "\r\n");
    ASSERT_NE(line, std::string::npos);
    const std::size_t at =
        static_cast<std::size_t>(static_cast<std::ptrdiff_t>(line + 2 + std::string(c.line).size()) + c.at);
    if (c.classicOffset) {
        const std::optional<dp::EntrySpan> span = dp::FindEntry(pod, source.entry);
        ASSERT_TRUE(span);
        EXPECT_EQ(span->offset + at, c.classicOffset);
    }
    std::string damaged = on;
    damaged[at] = c.value;
    CTrackPOD sound;
    ASSERT_TRUE(dp::LoadPod(
        WithSituationText(pod, c.on ? on : sectionedits::WithStadiumOf(text, sectionedits::Stadium::Off),
                          source.entry),
        sound));
    ASSERT_EQ(sound.stadiumFlag, c.on);
    CheckSections(WithSituationText(pod, damaged, source.entry), sectionedits::SectionParts(sound),
                  CourseSegments(sound), c.told, c.loses);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedPodStadium, ::testing::ValuesIn(kStadiumDamages),
                         [](const ::testing::TestParamInfo<StadiumDamage>& info) {
                             return CaseName(info.param.what);
                         });

// A name with blanks or tabs around it is looked up as the file writes it
// first: where the pod holds a model so named, the object or stadium is
// given that one and keeps the name as written; where it does not, the name
// without them is taken silently. Write POD writes the name kept, and the
// pod reopens the same, with no word.
TEST(DamagedPodNames, ANameWithBlanksAroundItIsThePodsEntrySoNamedWhereThereIsOne)
{
    const SectionPod& source = kSectionPods[0];
    const std::vector<uint8_t> pod = source.bytes();
    std::string text = SituationTextOf(pod, source.entry);
    const std::string ramp = "model\r\nBOX.BIN\r\n";
    const std::size_t at = text.find(ramp);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, ramp.size(), "model\r\nBOX.BIN \r\n");
    text = sectionedits::WithStadium(text, "stadiumFlag,stadiumModelName", "1,\tSKY.BIN");
    const std::optional<dp::EntrySpan> pine = dp::FindEntry(pod, "MODELS\\PINE1.BIN");
    ASSERT_TRUE(pine);
    const std::vector<uint8_t> pineBytes(pod.begin() + static_cast<std::ptrdiff_t>(pine->offset),
                                         pod.begin() + static_cast<std::ptrdiff_t>(pine->offset + pine->size));
    ASSERT_NE(pineBytes.size(), 64u);
    const struct
    {
        const char* what;
        bool held; // the pod holds models named with the blank and the tab
        const char* ramp;
        const char* stadium;
        std::size_t size; // of each model's file
    } cases[] = {
        {"the pod holds both names as written", true, "BOX.BIN ", "\tSKY.BIN", pineBytes.size()},
        {"the pod holds neither name as written", false, "BOX.BIN", "SKY.BIN", 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<podtest::Item> extra;
        if (c.held)
            extra = {{"MODELS\\BOX.BIN ", pineBytes}, {"MODELS\\\tSKY.BIN", pineBytes}};
        CTrackPOD opened;
        ASSERT_TRUE(dp::LoadPod(WithSituationText(pod, text, source.entry, extra), opened));
        EXPECT_EQ(SituationWarnings(opened), std::vector<std::string>()) << AllWarnings(opened);
        const TrackObject* object = opened.objects.Get(0);
        ASSERT_TRUE(object && object->GetModel());
        EXPECT_EQ(object->GetModelName(), c.ramp);
        EXPECT_EQ(object->GetModel()->GetFileSize(), c.size);
        // The boxes' model is named without a blank: the pod's own BOX.BIN.
        ASSERT_TRUE(opened.objects.Get(1) && opened.objects.Get(1)->GetModel());
        EXPECT_EQ(opened.objects.Get(1)->GetModel()->GetFileSize(), 64u);
        ASSERT_TRUE(opened.stadiumFlag);
        ASSERT_TRUE(opened.backdropModel);
        EXPECT_EQ(opened.backdropModel->GetName(), c.stadium);
        EXPECT_EQ(opened.backdropModel->GetFileSize(), c.size);

        const std::vector<std::string> parts = sectionedits::SectionParts(opened);
        const std::vector<uint8_t> written = dp::WrittenPod(opened);
        CTrackPOD reopened;
        ASSERT_TRUE(dp::LoadPod(written, reopened)) << reopened.GetLoadError();
        EXPECT_EQ(sectionedits::SectionParts(reopened), parts);
        EXPECT_EQ(SituationWarnings(reopened), std::vector<std::string>()) << AllWarnings(reopened);
        ASSERT_TRUE(reopened.objects.Get(0) && reopened.objects.Get(0)->GetModel());
        EXPECT_EQ(reopened.objects.Get(0)->GetModel()->GetFileSize(), c.size);
    }
}
