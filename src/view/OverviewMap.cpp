/*
 * Builds a small picture of a track and the table that colours it. Terrain heights are sampled
 * into levels first, then course starts overwrite single pixels with palette indices. The table
 * turns the low values into greys and passes values from 32 up unchanged.
 */
#include "view/OverviewMap.h"

#include "track/TrackPOD.h"

#include <algorithm>

namespace {

void MarkCourse(const CourseList& course, int shift, OverviewPixels& pixels, int firstIndex, int laterIndex)
{
    for (int s = 0; s < course.GetCount(); ++s) {
        const CourseSegment* segment = course.GetSegment(s);
        if (!segment)
            continue;
        // With a shift of 8, a start at 5000 falls in column 19. Starts off the map are skipped
        // below, which keeps the array index in range.
        const int x = segment->startX >> shift;
        const int y = segment->startZ >> shift;
        if (x < 0 || x >= kOverviewSide || y < 0 || y >= kOverviewSide)
            continue;
        // When two segments share a pixel the later one wins, even over the first segment's mark.
        pixels[std::size_t(y) * kOverviewSide + std::size_t(x)] = uint8_t(s == 0 ? firstIndex : laterIndex);
    }
}

} // namespace

void BuildOverviewMap(const CTrackPOD& track, OverviewPixels& pixels)
{
    const CTerrainGrid& grid = track.terrain;
    // A grid of 256 cells is read at every 4th cell; one under 64 cells would give step 0, hence
    // the floor of 1.
    const int step = std::max(1, grid.GetCells() / kOverviewSide);
    const int32_t highest = grid.GetMaxHeight();
    for (int i = 0; i < kOverviewSide; ++i) {
        for (int j = 0; j < kOverviewSide; ++j) {
            int level = 0;
            if (track.IsVersion6Track()) {
                // The 64-bit product cannot overflow: height 1000 of 4000 gives 31000 / 4000 =
                // level 7.
                const int64_t h = grid.GetHeight16(step * j, step * i);
                level = highest > 0 ? int(std::clamp<int64_t>(h * 31 / highest, 0, 31)) : 0;
            } else {
                level = grid.GetCellHeight8(step * j, step * i) / 8;
            }
            pixels[std::size_t(i) * kOverviewSide + std::size_t(j)] = uint8_t(level);
        }
    }
    const int shift = grid.GetLog2Cells();
    MarkCourse(track.mainCourse, shift, pixels, track.palette.FindNearest(0, 255, 0),
               track.palette.FindNearest(255, 0, 0));
    if ((track.raceType == kRaceDrag || track.raceRulesMode == kRaceRulesParallel) && track.extendedCourses[0])
        MarkCourse(*track.extendedCourses[0], shift, pixels, 253, 253);
}

void BuildOverviewColours(const TrackPalette& palette, OverviewColours& colours)
{
    for (int i = 0; i < 256; ++i)
        colours[std::size_t(i)] = uint16_t(i);
    // Level 10 asks for grey 83, level 31 for 251.
    for (int i = 0; i < 32; ++i)
        colours[std::size_t(i)] = uint16_t(palette.FindNearest(8 * i + 3, 8 * i + 3, 8 * i + 3));
}
