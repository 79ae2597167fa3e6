// One terrain brush step on a 512-cell track with 255 lakes, in each terrain
// mode of that size: the undo record, the stamp, the lake check that lets it
// stand and the view's refresh after it (the lakes solved again, the overview
// map and its colours), as the view runs them. The baseline is a plain copy of the heights the step reads:
// the 8-bit grid and the mode's height array, which the undo record holds.

#include "BenchRatio.h"
#include "track/TerrainEdit.h"
#include "track/TrackPOD.h"
#include "view/LakeState.h"
#include "view/OverviewMap.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kCells = 512;
constexpr int kBasin = 32; // tiles a side of each basin; 16 x 16 of them fill the world
constexpr int32_t kWater = 110;

// 256 square basins with rims at 100 ft and bowl-shaped floors from just
// above 50 ft; the first 255 hold a lake at 55 ft.
std::unique_ptr<CTrackPOD> MakeTrack(TerrainMode mode)
{
    auto track = std::make_unique<CTrackPOD>();
    if (!track->SetWorldSize(true, kCells, false) || !track->terrain.SetMode(kTerrainFiner16))
        return nullptr;
    int32_t* h = track->terrain.GetHeights16();
    for (int z = 0; z < kCells; ++z) {
        for (int x = 0; x < kCells; ++x) {
            const bool rim = x % kBasin == 0 || z % kBasin == 0;
            const int dx = x % kBasin - kBasin / 2;
            const int dz = z % kBasin - kBasin / 2;
            h[z * kCells + x] = rim ? 200 * 64 : 100 * 64 + 16 + 4 * (dx * dx + dz * dz);
        }
    }
    track->terrain.SyncBytesFromHeights();
    if (mode != kTerrainFiner16 && !track->terrain.SetMode(mode))
        return nullptr;
    for (int i = 0; i < CLakeSet::kMaxLakes; ++i) {
        LakeEntry lake;
        lake.waterHeight = kWater;
        lake.seedCount = 2;
        const int bx = (i % 16) * kBasin;
        const int bz = (i / 16) * kBasin;
        lake.seeds[0] = {static_cast<uint16_t>(bx + 14), static_cast<uint16_t>(bz + 15)};
        lake.seeds[1] = {static_cast<uint16_t>(bx + 18), static_cast<uint16_t>(bz + 17)};
        track->lakes.AddLake(lake);
    }
    LakeGroundSnapshot ground(*track);
    if (!ground.filled)
        return nullptr;
    track->lakes.Solve(ground.ground, track->GetWaterLevel());
    return track;
}

void BM_TerrainBrushStep(benchmark::State& state)
{
    const TerrainMode mode = static_cast<TerrainMode>(state.range(0));
    std::unique_ptr<CTrackPOD> track = MakeTrack(mode);
    if (!track) {
        state.SkipWithError("the track could not be made");
        return;
    }
    const bool fine = mode == kTerrainFullMap;
    const int scale = fine ? 4 : 1;
    TerrainBrush raise, lower;
    for (TerrainBrush* brush : {&raise, &lower}) {
        brush->tool = kBrushToolRaise;
        brush->width = 5 * scale;
        brush->height = 5 * scale;
        brush->curvature = 3;
        brush->amount = brush == &raise ? 128 : -128;
        RebuildTerrainBrush(*brush, fine, [] { return 0; });
    }
    // The middle of basin 100, between its seeds.
    const int x = ((100 % 16) * kBasin + kBasin / 2) * scale;
    const int z = ((100 / 16) * kBasin + kBasin / 2) * scale;

    const CTerrainGrid& grid = track->terrain;
    const std::size_t points = std::size_t(kCells) * kCells;
    const std::size_t heightPoints = fine ? points * 16 : points;
    const int32_t* heights = fine ? grid.GetFullMapHeights() : grid.GetHeights16();
    std::vector<uint8_t> copy8(points);
    std::vector<int32_t> copy(heightPoints);

    // A pit dug and filled in turn: a bump under the seeds would stand above
    // the water around it, which the lake check takes for a spill.
    bool up = false;
    // The view keeps its undo for its whole life: the first steps make its
    // copies and the check's scratch, the steps measured reuse them.
    TerrainUndo undo;
    LakeRecompute lakes;
    int lakeState = 0, lakeHash = 0;
    OverviewPixels overview{};
    OverviewColours colours{};
    auto refresh = [&] {
        track->terrain.SyncHeights();
        lakes.Run(*track, lakeState, lakeHash, &undo.CheckMemory());
        BuildOverviewMap(*track, overview);
        BuildOverviewColours(track->palette, colours);
        benchmark::DoNotOptimize(overview.data());
    };
    for (int i = 0; i < 2; ++i, up = !up) {
        ApplyTerrainBrushStep(*track, undo, up ? raise : lower, x, z);
        refresh();
    }
    benchratio::PairTimer timer;
    for (auto _ : state) {
        timer.Baseline([&] {
            std::memcpy(copy8.data(), grid.GetHeights8(), points);
            std::memcpy(copy.data(), heights, heightPoints * sizeof(int32_t));
            benchmark::DoNotOptimize(copy.data());
            return true;
        });
        TerrainEditResult result;
        timer.Work(state, [&] {
            result = ApplyTerrainBrushStep(*track, undo, up ? raise : lower, x, z);
            if (result.applied && !result.check.cancelled)
                refresh();
            return result.applied;
        });
        up = !up;
        if (!result.applied || result.check.cancelled) {
            state.SkipWithError(result.applied ? result.check.message.c_str() : "the brush stamped nothing");
            break;
        }
    }
    timer.Report(state);
}
BENCHMARK(BM_TerrainBrushStep)
    ->ArgName("mode")
    ->Arg(kTerrainFiner16)
    ->Arg(kTerrainSpline16)
    ->Arg(kTerrainFullMap)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

} // namespace
