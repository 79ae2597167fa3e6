// Waterfalls: the solve of 64 crests, the vertex budget and the mist count.

#include "BenchRatio.h"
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

// The solve beside a baseline that reads the ground and the water, through
// the same sampler, at every point the solver's streams pass (what any
// tracing of those streams must read at least once).
void BM_SolveWaterfalls(benchmark::State& state)
{
    const Scene scene(double(state.range(0)));
    const std::vector<uint32_t> errors(64, 0);
    int64_t vertices = 0;
    const std::vector<WaterfallSolution> traced =
        SolveWaterfallList(scene.list, scene.lakes, scene.sampler, errors);
    std::vector<WaterfallVector3f> points;
    for (const WaterfallSolution& solution : traced)
        for (const WaterfallStream& stream : solution.streams)
            points.insert(points.end(), stream.points.begin(), stream.points.end());
    if (traced.size() != 64 || points.empty()) {
        state.SkipWithError("the waterfalls have no streams");
        return;
    }
    benchratio::PairTimer timer;
    for (auto _ : state) {
        timer.Baseline([&] {
            double sum = 0.0;
            for (const WaterfallVector3f& p : points) {
                double water = 0.0;
                sum += scene.sampler.Ground(p.x, p.z);
                if (scene.sampler.Water(p.x, p.z, 0, water))
                    sum += water;
            }
            benchmark::DoNotOptimize(sum);
            return true;
        });
        size_t streams = 0;
        const bool ok = timer.Work(state, [&] {
            std::vector<WaterfallSolution> solutions =
                SolveWaterfallList(scene.list, scene.lakes, scene.sampler, errors, &vertices);
            for (const WaterfallSolution& solution : solutions)
                streams += solution.streams.size();
            benchmark::DoNotOptimize(solutions.data());
            return solutions.size() == 64;
        });
        if (!ok || streams == 0) {
            state.SkipWithError("the solve gave no streams");
            break;
        }
    }
    timer.Report(state);
    state.counters["vertices"] = double(vertices);
    state.counters["points_sampled"] = double(points.size());
}
BENCHMARK(BM_SolveWaterfalls)->Arg(20)->Arg(100)->Arg(400)->UseManualTime()->Unit(benchmark::kMillisecond);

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
