/*
 * Derives a track's type and builds the texts shown around a type change or a world enlargement.
 * The question builders take the track as const and only predict: they compare its heights with
 * the limits of the new type and add one line for each kind of item that would be affected. The
 * two lake functions work as a pair around a change: RecordLakeErrors is called before it, and
 * FirstLakeWithNewError afterwards with that record.
 */
#include "track/TrackTypeChange.h"

#include "platform/NumberText.h"
#include "track/CourseList.h"
#include "track/GroundBox.h"
#include "track/TrackPOD.h"
#include "water/LakeSet.h"
#include "water/WaterfallList.h"

#include <algorithm>

namespace {

constexpr const char* kV6Sentence =
    "Version 6 tracks need Community Patch 4. Retail and Community Patch 3 won't list this track.";

struct TypeLimits
{
    // In these units 65280 / 128 gives the 510 ft of the classic text, and 65535 / 128 gives
    // 511.99 ft.
    int32_t objectThreshold; // 1/128 ft; objects above float
    const char* objectText;
    // Water, lake and crest limits are in half feet, so they are halved for display: 1023 becomes
    // 511.5 ft.
    int32_t water;
    int32_t lake;
    int32_t crest;
};

// The default case serves the tall type. Its object threshold and empty text go unused, because
// BuildTrackTypeQuestion skips the floating check for that type.
TypeLimits LimitsOf(int type)
{
    switch (type) {
    case kTrackClassic:
        return {65280, "510 ft", 1020, 1023, 4096};
    case kTrackStandardV6:
        return {65535, "511.99 ft", 1023, 1023, 1023};
    default:
        return {INT32_MAX, "", 16384, 16384, 16384};
    }
}

const char* Plural(int count)
{
    return count == 1 ? "" : "s";
}

// Clamping works on local copies, so the track keeps its heights. A box counts once even if both
// of its heights would change.
int CountBoxesClamped(const CTrackPOD& track, bool fine, bool tall)
{
    int count = 0;
    for (long i = 0; i < CTrackPOD::kGroundBoxSlots; ++i)
        if (const GroundBox* box = track.groundBoxes.Get(i)) {
            int32_t low = box->lowHeight, high = box->highHeight;
            if (ClampGroundBoxHeights(low, high, fine, tall))
                ++count;
        }
    return count;
}

void AddLine(std::string& text, const std::string& line)
{
    if (!text.empty())
        text += '\n';
    text += line;
}

} // namespace

int GetTrackType(const CTrackPOD& track)
{
    if (!track.IsVersion6Track())
        return kTrackClassic;
    return track.IsTall() ? kTrackTallV6 : kTrackStandardV6;
}

std::string TrackTypeNote(int worldCells, int type)
{
    std::string text;
    if (worldCells > 256)
        text = "Classic tracks are 256 x 256; this track is " + std::to_string(worldCells) + ".\n";
    if (type == kTrackClassic)
        text += "Works with retail, Community Patch 3 and Community Patch 4.";
    else
        text += kV6Sentence;
    return text;
}

// The result stays empty when the type is already the current one. Otherwise either refusal is set
// alone or question holds the text, and question can also be empty when leaving a version 6 type
// affects nothing.
TrackTypeQuestion BuildTrackTypeQuestion(const CTrackPOD& track, int newType)
{
    TrackTypeQuestion result;
    const int current = GetTrackType(track);
    if (newType == current)
        return result;
    // Leaving classic needs just the version sentence, so none of the limit checks below run for
    // it.
    if (current == kTrackClassic) {
        result.question = kV6Sentence;
        return result;
    }
    int objects = 0;
    for (long i = 0; i < CTrackPOD::kObjectSlots; ++i)
        if (track.objects.Get(i))
            ++objects;
    // Exactly the limit is still accepted. The refusal returns before any adjustments are listed,
    // since the change can't go ahead.
    if (newType == kTrackClassic && objects > CTrackPOD::kClassicObjectLimit) {
        result.refusal =
            "This track has " + std::to_string(objects) +
            " objects; a classic track holds at most 4,096. Delete objects first, then change the "
            "track type.";
        return result;
    }
    const TypeLimits limits = LimitsOf(newType);
    std::string& text = result.question;

    // Only a tall track is checked for heights above 65535, the top of the standard range in 1/128
    // ft. The full map stores 16 heights per cell and the other mode one, so 256 x 256 cells mean
    // 1,048,576 or 65,536 values to scan. Pointer and count must be chosen by the same mode, or
    // the scan would run past the array.
    if (current == kTrackTallV6) {
        int high = 0;
        const CTerrainGrid& grid = track.terrain;
        const std::size_t cells = std::size_t(grid.GetCells()) * grid.GetCells();
        const int32_t* heights =
            grid.GetMode() == kTerrainFullMap ? grid.GetFullMapHeights() : grid.GetHeights16();
        const std::size_t count = grid.GetMode() == kTerrainFullMap ? cells * 16 : cells;
        if (heights)
            high += int(std::count_if(heights, heights + count, [](int32_t h) { return h > 65535; }));
        // A ground box adds up to two, as its low and high heights are tested separately.
        for (long i = 0; i < CTrackPOD::kGroundBoxSlots; ++i)
            if (const GroundBox* box = track.groundBoxes.Get(i))
                high += (box->lowHeight > 65535) + (box->highHeight > 65535);
        if (high > 0)
            AddLine(text, std::to_string(high) + " heights above 511.99 ft will be lowered to 511.99 ft.");
    }
    if (newType != kTrackTallV6) {
        int floating = 0;
        // One whole unit of y is 256 / 128 = 2 ft. Against the classic threshold of 65280, y = 255
        // with fraction 0 gives exactly 65280 and isn't counted, while fraction 1 is. The 64-bit
        // type keeps the multiplication from overflowing.
        auto count = [&](int64_t height) { floating += height > limits.objectThreshold; };
        for (long i = 0; i < CTrackPOD::kObjectSlots; ++i)
            if (const TrackObject* object = track.objects.Get(i))
                count(int64_t(object->y) * 256 + object->yFraction);
        for (const TruckEntry& truck : track.trucks)
            count(int64_t(truck.y) * 256);
        // Both ends of a segment are tested, so one segment can add two to the total, which also
        // includes objects and trucks.
        auto courseEnds = [&](const CourseList& course) {
            for (int s = 0; s < course.GetCount(); ++s) {
                const CourseSegment* segment = course.GetSegment(s);
                count(int64_t(segment->startY) * 256);
                count(int64_t(segment->endY) * 256);
            }
        };
        courseEnds(track.mainCourse);
        for (const auto& course : track.extendedCourses)
            if (course)
                courseEnds(*course);
        if (floating > 0)
            AddLine(text, std::to_string(floating) + " object" + (floating == 1 ? "" : "s") + " sit" +
                              (floating == 1 ? "s" : "") + " above " + limits.objectText +
                              " and will float above the terrain.");
    }
    if (track.GetWaterLevel() > limits.water)
        AddLine(text, "The water level will be lowered to " + platform::FormatFixed(limits.water / 2.0, 2) +
                          " ft.");
    int lakes = 0;
    for (int i = 0; i < std::min(track.lakes.GetCount(), CLakeSet::kMaxLakes); ++i)
        if (const LakeEntry* lake = track.lakes.GetLake(i); lake && lake->waterHeight > limits.lake)
            ++lakes;
    if (lakes > 0)
        AddLine(text, std::to_string(lakes) + " lake" + Plural(lakes) + " will be lowered to " +
                          platform::FormatFixed(limits.lake / 2.0, 1) + " ft.");
    const int falls = track.waterfalls.CountSpringsAbove(limits.crest);
    if (falls > 0)
        AddLine(text, std::to_string(falls) + " waterfall" + Plural(falls) + " will be lowered to " +
                          platform::FormatFixed(limits.crest / 2.0, 1) + " ft.");
    // Classic passes false for both flags, Standard V6 passes fine alone and Tall V6 passes both,
    // so the count follows the clamping rules of the new type.
    const int boxes = CountBoxesClamped(track, newType != kTrackClassic, newType == kTrackTallV6);
    if (boxes > 0)
        AddLine(text, std::to_string(boxes) +
                          " ground boxes will be adjusted (heights rounded to 2 ft steps or kept in range).");
    return result;
}

// The numbers are printed as given, with no offset: 3 and 7 become "#3, #7". An empty list gives
// an empty string.
std::string FormatNumberList(std::span<const int> numbers)
{
    std::string text;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += "#" + std::to_string(numbers[i]);
    }
    return text;
}

std::string BuildEnlargeWorldQuestion(const CTrackPOD& track)
{
    std::string text =
        "Enlarge this track's world to 512 x 512 (16,384 ft)?\n\nThe track stays where it is, in the "
        "corner from 0 to 8,192 ft. The new space is flat ground with the first texture.\n\n";
    // A track already at version 6 keeps its type, so these warnings apply to classic tracks
    // alone. The flags and the 1023 crest limit match those used for Standard V6 in
    // BuildTrackTypeQuestion and must stay in step with them.
    if (!track.IsVersion6Track()) {
        text +=
            "The track becomes a version 6 track (Standard V6). Retail Monster Truck Madness 2 and Community "
            "Patch 3 won't list it.";
        const int boxes = CountBoxesClamped(track, true, false);
        if (boxes > 0)
            text += "\n" + std::to_string(boxes) +
                    " ground boxes will be adjusted (heights rounded to 2 ft steps or kept in range).";
        const int falls = track.waterfalls.CountSpringsAbove(1023);
        if (falls > 0)
            text += "\n" + std::to_string(falls) + " waterfall" + Plural(falls) + " will be lowered to " +
                    platform::FormatFixed(1023 / 2.0, 1) + " ft.";
        text += "\n\n";
    }
    text +=
        "Along the old world's east and south edges the ground used to join the far side of the world; it "
        "now "
        "meets the new flat ground, so check those edges.\n\nUndo is cleared, and this can't be undone. Save "
        "first if you want to keep the 256 x 256 version.";
    return text;
}

// Sections are collected first so that a report with nothing to tell returns an empty string
// instead of a bare heading. Each section starts with its own line break, which leaves a blank
// line under the heading.
std::string BuildEnlargeWorldReport(const EnlargeWorldReport& report)
{
    std::string added;
    if (!report.lakes.empty())
        added += "\nThese lakes hold their water differently now: " + FormatNumberList(report.lakes) + ".";
    if (!report.waterfalls.empty())
        added += "\nThese waterfalls need attention: " + FormatNumberList(report.waterfalls) + ".";
    if (!report.lakes.empty() || !report.waterfalls.empty())
        added +=
            "\n\nThey were next to the old world's edge, which now meets the new flat ground. Nothing was "
            "moved; fix them by hand.";
    if (!report.message.empty())
        added += "\n\n" + report.message;
    if (added.empty())
        return {};
    return "The world is now 512 x 512.\n" + added;
}

// Slots without a lake stay zero, so a lake that appears there later has all its error flags
// treated as new.
LakeErrorRecord RecordLakeErrors(const CLakeSet& lakes)
{
    LakeErrorRecord record{};
    for (int i = 0; i < std::min(lakes.GetCount(), CLakeSet::kMaxLakes); ++i)
        if (const LakeEntry* lake = lakes.GetLake(i))
            record[std::size_t(i)] = lake->errorFlags;
    return record;
}

// Returns the lowest zero-based index with a flag that wasn't set before, or -1. Flags 01 before
// and 11 now leave 10, a new error; a flag that has cleared is ignored. Lakes are matched by
// index, so their order must not change between the two calls.
int FirstLakeWithNewError(const LakeErrorRecord& before, const CLakeSet& lakes)
{
    for (int i = 0; i < std::min(lakes.GetCount(), CLakeSet::kMaxLakes); ++i)
        if (const LakeEntry* lake = lakes.GetLake(i);
            lake && (lake->errorFlags & ~before[std::size_t(i)]) != 0)
            return i;
    return -1;
}
