#include "track/TrackPOD.h"
#include "water/LakeSet.h"
#include "water/WaterfallBudget.h"
#include "water/WaterfallMist.h"
#include "water/WaterfallSampler.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// A track of 64 terraces: each 2-cell-wide strip of the 8-bit grid steps
// down from 200 ft to 40 ft over its middle cell, and the main water lies at 60 ft.
// Every terrace carries one spring whose crest of crestFeet runs along its edge.
struct Scene
{
    std::unique_ptr<CTrackPOD> track = std::make_unique<CTrackPOD>();
    CLakeSet lakes;
    CWaterfallList list;
    WaterfallSampler sampler;
    WaterfallSamplerContext context;

    explicit Scene(double crestFeet)
    {
        uint8_t* heights = track->terrain.GetHeights8();
        for (int z = 0; z < 256; ++z)
            for (int x = 0; x < 256; ++x)
                heights[std::size_t(z) * 256 + x] = (z % 32) < 16 ? 100 : 20;
        track->waterLevel = 30; // 60 ft
        for (int i = 0; i < 64; ++i) {
            WaterfallEntry e;
            InitWaterfallEntry(e);
            e.crestHeight = 400; // 200 ft
            e.flowSpeed = 160;   // 10 ft/s
            const double x0 = 64.0 + (i % 8) * 1000.0;
            const double z = (i / 8) * 1024.0 + 479.0; // just above the step
            e.pointCount = 2;
            // Along -x, so the water leaves towards +z, down the step.
            e.points[0] = {static_cast<int32_t>((x0 + crestFeet) * 16), static_cast<int32_t>(z * 16)};
            e.points[1] = {static_cast<int32_t>(x0 * 16), static_cast<int32_t>(z * 16)};
            list.Add(e);
        }
        GetWaterfallSampler(*track, &lakes, sampler, context);
    }
};

void BM_SolveWaterfalls(benchmark::State& state)
{
    const Scene scene(double(state.range(0)));
    const std::vector<uint32_t> errors(64, 0);
    int64_t vertices = 0;
    for (auto _ : state) {
        std::vector<WaterfallSolution> solutions =
            SolveWaterfallList(scene.list, scene.lakes, scene.sampler, errors, &vertices);
        benchmark::DoNotOptimize(solutions.data());
    }
    state.counters["vertices"] = double(vertices);
}
BENCHMARK(BM_SolveWaterfalls)->Arg(20)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);

void BM_FitToBudget(benchmark::State& state)
{
    const Scene scene(double(state.range(0)));
    const std::vector<uint32_t> errors(64, 0);
    std::vector<WaterfallSolution> solutions =
        SolveWaterfallList(scene.list, scene.lakes, scene.sampler, errors);
    for (auto _ : state)
        benchmark::DoNotOptimize(FitWaterfallsToBudget(solutions));
}
BENCHMARK(BM_FitToBudget)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);

void BM_CountMistVolumes(benchmark::State& state)
{
    const Scene scene(100.0);
    const std::vector<uint32_t> errors(64, 0);
    const std::vector<WaterfallSolution> solutions =
        SolveWaterfallList(scene.list, scene.lakes, scene.sampler, errors);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            scene.list.CountMistVolumes(scene.lakes, 64, errors, solutions, scene.sampler));
}
BENCHMARK(BM_CountMistVolumes)->Unit(benchmark::kMillisecond);

} // namespace
