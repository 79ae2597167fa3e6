#include "track/LakeCheckCache.h"

#include "TerrainEditTestSupport.h"
#include "track/TerrainEdit.h"
#include "track/TerrainUndo.h"
#include "track/TrackPOD.h"
#include "water/LakeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

namespace {

using namespace terraintest;
using laketest::DescribeSolved;

constexpr int kCells = 256;
constexpr int kBasin = 32;
constexpr int kOffset = 16; // the basins straddle the world's edges

// 64 basins with uneven bowl floors, rims at 100 ft; lakes at 52..60 ft, one
// whose rim has a gap (it spills from the start), one whose seed stands above
// its water and one whose floor lies flat at its water (ground at the water
// line from the start).
void MakeManyLakes(CTrackPOD& track, TerrainMode mode, std::mt19937& random)
{
    std::vector<int32_t> h(std::size_t(kCells) * kCells);
    std::uniform_int_distribution<int> noise(0, 400);
    for (int z = 0; z < kCells; ++z) {
        for (int x = 0; x < kCells; ++x) {
            const int bx = (x + kOffset) % kBasin;
            const int bz = (z + kOffset) % kBasin;
            const bool rim = bx <= 1 || bz <= 1; // two points thick: a tile between them stays high
            const int dx = bx - kBasin / 2;
            const int dz = bz - kBasin / 2;
            h[std::size_t(z) * kCells + x] = rim ? 200 * 64 : 100 * 64 + 16 + 4 * (dx * dx + dz * dz) + noise(random);
        }
    }
    // Basin 9 has a gap in its west rim down to 54 ft.
    const int gapX = (1 * kBasin - kOffset + kCells) % kCells;
    const int gapZ = (1 * kBasin - kOffset + kBasin / 2 + kCells) % kCells;
    for (int dz = -1; dz <= 1; ++dz)
        for (int dx = 0; dx <= 1; ++dx)
            h[std::size_t(gapZ + dz) * kCells + gapX + dx] = 108 * 64;
    // Basin 18's middle is flat at 56 ft.
    const int flatX = (2 * kBasin - kOffset + kBasin / 2) % kCells;
    const int flatZ = (2 * kBasin - kOffset + kBasin / 2) % kCells;
    for (int dz = -3; dz <= 3; ++dz)
        for (int dx = -3; dx <= 3; ++dx)
            h[std::size_t(flatZ + dz) * kCells + flatX + dx] = 112 * 64;

    if (mode == kTerrainTraditional8) {
        uint8_t* bytes = track.terrain.GetHeights8();
        for (std::size_t i = 0; i < h.size(); ++i)
            bytes[i] = static_cast<uint8_t>(std::clamp((h[i] + 128) >> 8, 0, 255));
        track.terrain.MarkHeightsChanged();
    } else {
        ASSERT_TRUE(track.terrain.SetMode(kTerrainFiner16));
        std::copy(h.begin(), h.end(), track.terrain.GetHeights16());
        track.terrain.SyncBytesFromHeights();
        if (mode != kTerrainFiner16) {
            ASSERT_TRUE(track.terrain.SetMode(mode));
        }
    }
    std::uniform_int_distribution<int> water(104, 114);
    for (int i = 0; i < 64; ++i) {
        LakeEntry lake;
        // Lake 8 stands below its floor (a seed above the water), so the
        // water spilling from lake 9 overlaps no lake.
        lake.waterHeight = i == 8 ? 96 : i == 9 ? 116 : i == 18 ? 112 : water(random);
        if (mode == kTerrainTraditional8 && lake.waterHeight % 4 == 0 && i != 18)
            ++lake.waterHeight;
        lake.seedCount = 1 + i % 2;
        const int bx = (i % 8) * kBasin - kOffset + kCells;
        const int bz = (i / 8) * kBasin - kOffset + kCells;
        lake.seeds[0] = {uint16_t((bx + 14) % kCells), uint16_t((bz + 15) % kCells)};
        lake.seeds[1] = {uint16_t((bx + 18) % kCells), uint16_t((bz + 17) % kCells)};
        ASSERT_GE(track.lakes.AddLake(lake), 0);
    }
    SolveLakes(track);
}

// The lakes of the track solved in full on its ground as it is now.
CLakeSet FullSolve(CTrackPOD& track)
{
    track.RefreshLakeWaterfallData();
    CLakeSet set;
    EXPECT_TRUE(set.CopyFrom(track.lakes));
    LakeGroundSnapshot ground(track);
    EXPECT_TRUE(ground.filled);
    set.Solve(ground.ground, track.GetWaterLevel());
    return set;
}

std::string ExpectedVerdict(CTrackPOD& track)
{
    LakeGroundSnapshot ground(track);
    const auto error = FindNewLakeError(track, ground.ground, track.GetWaterLevel(), nullptr);
    return error ? LakeCheckCancelMessage("The terrain edit", error->lake, error->bit) : std::string();
}

class LakeCheckCacheTest : public ::testing::TestWithParam<TerrainMode>
{
};

// Random brush steps over many lakes: after each, the lakes the check solved
// are those of a full solve on the same ground, byte for byte; the check
// refuses exactly the edits a full solve refuses; undo restores everything.
TEST_P(LakeCheckCacheTest, IncrementalChecksMatchFullSolves)
{
    const TerrainMode mode = GetParam();
    const bool fine = mode == kTerrainFullMap;
    const int scale = fine ? 4 : 1;
    const int side = kCells * scale;
    std::mt19937 random(1234 + int(mode));
    CTrackPOD track;
    MakeManyLakes(track, mode, random);
    ASSERT_EQ(track.terrain.GetMode(), mode);
    ASSERT_TRUE(track.lakes.GetLake(9)->errorFlags & kLakeSpills);
    ASSERT_TRUE(track.lakes.GetLake(18)->errorFlags & kLakeGroundAtWater);
    ASSERT_TRUE(track.lakes.GetLake(8)->errorFlags & kLakeSeedAboveWater);
    ASSERT_EQ(track.lakes.GetErrorBits() & (kLakeOverlapsOtherHeight | kLakeTouchesSameHeight), 0);

    TerrainUndo undo;
    const int tools[] = {kBrushToolRaise, kBrushToolHill, kBrushToolMound, kBrushToolSmooth, kBrushToolPlane};
    std::uniform_int_distribution<int> pick(0, 4);
    std::uniform_int_distribution<int> size(2, 7);
    std::uniform_int_distribution<int> amount(-1600, 1600);
    std::uniform_int_distribution<int> anywhere(0, side - 1);
    std::uniform_int_distribution<int> lakeIndex(0, 63);
    std::uniform_int_distribution<int> near(-12 * scale, 12 * scale);
    int partial = 0;
    int refused = 0;
    int undone = 0;
    constexpr int kSteps = 60;
    for (int step = 0; step < kSteps; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        // Now and then the lakes or the water level change between strokes.
        if (step % 23 == 22) {
            LakeEntry& lake = *track.lakes.GetLake(lakeIndex(random));
            lake.waterHeight += (step % 2) ? 1 : -1;
            SolveLakes(track);
        }
        if (step == 30)
            track.SetWaterLevel(40);

        TerrainBrush brush = MakeBrush(tools[pick(random)], size(random) * scale, amount(random), fine);
        int x = anywhere(random);
        int z = anywhere(random);
        if (step % 2 == 0) {
            // Near a lake's seed, where floods and searches change.
            const LakeEntry& lake = *track.lakes.GetLake(lakeIndex(random));
            x = (lake.seeds[0].x * scale + near(random) + side) % side;
            z = (lake.seeds[0].z * scale + near(random) + side) % side;
        }
        const TerrainState before = Capture(track);
        const TerrainEditResult result = ApplyTerrainBrushStep(track, undo, brush, x, z);
        if (!result.applied)
            continue;
        if (undo.LastCheckSolvedCount() < track.lakes.GetCount())
            ++partial;
        if (!result.check.cancelled) {
            EXPECT_EQ(ExpectedVerdict(track), "");
            EXPECT_TRUE(DescribeSolved(undo.CheckedLakes()) == DescribeSolved(FullSolve(track)));
        } else {
            ++refused;
            // Everything is as before the edit.
            EXPECT_TRUE(Capture(track) == before);
            // The same stamp again, unchecked: the full solve refuses it with the same text.
            TerrainUndo aside;
            aside.Save(track);
            const std::span<const int32_t> copy16 =
                fine ? std::span<const int32_t>(before.fullMap) : std::span<const int32_t>(before.heights16);
            ASSERT_TRUE(ApplyTerrainBrush(track.terrain, brush, x, z, copy16, before.heights8, nullptr));
            EXPECT_EQ(ExpectedVerdict(track), result.check.message);
            EXPECT_TRUE(DescribeSolved(undo.CheckedLakes()) == DescribeSolved(FullSolve(track)));
            ASSERT_TRUE(aside.Undo(track));
            ASSERT_TRUE(Capture(track) == before);
        }
        if (step % 8 == 7 && !result.check.cancelled) {
            EXPECT_TRUE(undo.Undo(track));
            EXPECT_TRUE(Capture(track) == before);
            ++undone;
        }
    }
    // Most checks solved only the lakes their stamp reached.
    EXPECT_GT(partial, kSteps / 2);
    EXPECT_GT(undone, 3);
    EXPECT_GT(refused, 3);
}

INSTANTIATE_TEST_SUITE_P(Modes, LakeCheckCacheTest,
                         ::testing::Values(kTerrainTraditional8, kTerrainFiner16, kTerrainSpline16, kTerrainFullMap));

} // namespace
