// The per-frame draw lists of the 3-D view: 64 waterfalls with their mists
// and 64 walls whose paths take the most points a wall can have.

#include "track/TrackPOD.h"
#include "water/WallDrawList.h"
#include "water/WaterfallDrawList.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The baseline: a plain copy of the bytes the work produced.
template <typename T> double CopySeconds(const std::vector<T>& made)
{
    // The clock covers the allocation and zero fill of the copy as well as the memcpy, so the
    // baseline pays for fresh storage on each call.
    const auto start = std::chrono::steady_clock::now();
    std::vector<unsigned char> copy(made.size() * sizeof(T));
    // An empty vector may return a null data(), which memcpy must not be given even for zero
    // bytes.
    if (!copy.empty())
        std::memcpy(copy.data(), static_cast<const void*>(made.data()), copy.size());
    benchmark::DoNotOptimize(copy.data());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// 64 springs above a step of the ground, each with a 40-ft crest and mist.
std::unique_ptr<CTrackPOD> MakeFalls()
{
    auto track = std::make_unique<CTrackPOD>();
    uint8_t* heights = track->terrain.GetHeights8();
    // The rows repeat every 32, 16 high and then 16 low, so the 256 rows hold eight steps down,
    // one for each row of eight springs.
    for (int z = 0; z < 256; ++z)
        for (int x = 0; x < 256; ++x)
            heights[std::size_t(z) * 256 + x] = (z % 32) < 16 ? 100 : 20;
    track->waterLevel = 30;
    for (int i = 0; i < 64; ++i) {
        WaterfallEntry e;
        InitWaterfallEntry(e);
        e.crestHeight = 400;
        e.flowSpeed = 160;
        e.mist = 100;
        // For i = 9 the column and row are both 1, so x0 = 1064 and z = 1503; in sixteenths of a
        // foot the points become (17664, 24048) and (17024, 24048).
        const double x0 = 64.0 + (i % 8) * 1000.0;
        const double z = (i / 8) * 1024.0 + 479.0;
        e.pointCount = 2;
        // The end with the larger x comes first, because the order of the points decides the side
        // the water leaves on: here +z, down the step.
        e.points[0] = {int32_t((x0 + 40) * 16), int32_t(z * 16)};
        e.points[1] = {int32_t(x0 * 16), int32_t(z * 16)};
        track->waterfalls.Add(e);
    }
    return track;
}

void BM_WaterfallDrawList(benchmark::State& state)
{
    std::unique_ptr<CTrackPOD> track = MakeFalls();
    CWaterfallSolutionCache cache;
    // The solve happens here, outside the timing. The input below is filled from the cache just
    // once, which relies on the track staying unchanged during the loop.
    cache.Update(*track);
    WaterfallDrawInput input;
    input.list = &track->waterfalls;
    input.lakes = &track->lakes;
    input.solutions = cache.Solutions();
    input.errorBits = cache.ErrorBits();
    input.sampler = cache.Sampler();
    input.mistPreview = true;
    std::vector<WaterfallDrawRecord> records;
    WaterfallMistList mists;
    double buildSeconds = 0;
    double copySeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        cache.Update(*track); // up to date: only the keys are compared
        BuildWaterfallDrawRecords(input, records, mists);
        benchmark::DoNotOptimize(records.data());
        buildSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The build's clock has stopped by now, but the library's own time per iteration still
        // includes this copy; only build_x_copy separates the two.
        copySeconds += CopySeconds(records);
    }
    if (records.size() != 64)
        state.SkipWithError("not every waterfall got a draw record");
    state.counters["records"] = double(records.size());
    // A ratio of sums over the whole run: 6 ms of building against 2 ms of copying gives 3.
    state.counters["build_x_copy"] = copySeconds > 0 ? buildSeconds / copySeconds : 0;
}
BENCHMARK(BM_WaterfallDrawList)->Unit(benchmark::kMillisecond);

// 64 walls across the world, each needing 1,024 path points of 8 ft.
void BM_WallDrawList(benchmark::State& state)
{
    auto track = std::make_unique<CTrackPOD>();
    CWallList& walls = track->walls;
    for (int i = 0; i < 64; ++i) {
        const int wall = walls.AddWall("Wall");
        const int32_t z = (64 + i * 120) * 256;
        // The legs are 4092 ft and 4084 ft long. In steps of at most 8 ft they take 512 and 511
        // steps, which makes 1,024 points with both ends counted.
        walls.InsertPoint(wall, -1, 4 * 256, z);
        walls.InsertPoint(wall, 0, 4096 * 256, z);
        walls.InsertPoint(wall, 1, 8180 * 256, z);
    }
    WallDrawInput input;
    input.walls = &walls;
    input.ground = MakeTerrainWallGround(track->terrain);
    input.showWalls = true;
    input.wallMode = true;
    input.pickedWall = 3;
    input.pickedPoint = 1;
    std::size_t points = 0;
    double buildSeconds = 0;
    double copySeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<WallDrawRecord> records = BuildWallDrawRecords(input);
        // Cleared on each pass, so the counter reports the points of one build and does not grow
        // with the iteration count.
        points = 0;
        for (const WallDrawRecord& r : records)
            points += std::size_t(r.pathCount);
        benchmark::DoNotOptimize(records.data());
        buildSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        copySeconds += CopySeconds(records);
    }
    if (points == 0)
        state.SkipWithError("the walls got no path points");
    state.counters["path points"] = double(points);
    state.counters["build_x_copy"] = copySeconds > 0 ? buildSeconds / copySeconds : 0;
}
BENCHMARK(BM_WallDrawList)->Unit(benchmark::kMillisecond);

} // namespace
