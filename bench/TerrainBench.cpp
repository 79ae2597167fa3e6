/*
 * Times height sampling, ray picking, the spline build and brush dabs on rough terrain in the
 * grid's different modes. The first three share one lazily built grid per mode and only query it,
 * whereas the dab benchmark edits heights and therefore builds its own pair of grids. Fixed seeds
 * make the terrain, positions and rays the same on each run. Grids are filled first, then switched
 * to their mode, then asked for their fine heights, so that the first build of the surface stays
 * out of the timing.
 */
#include "BenchRatio.h"
#include "platform/CrtRand.h"
#include "track/TerrainGrid.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <algorithm>
#include <memory>
#include <span>
#include <vector>

namespace {

constexpr int32_t kCell = 16384; // sampling units (1/512 ft) per 32-ft cell

// Gives a value from lo to hi, both included; hi must not be below lo. Two draws are joined
// because one 15-bit draw could not reach across a world of 512 * 16384 = 8388608 units. For 78 to
// 156 the span is 79, so r = 80 gives 78 + 1 = 79.
int32_t RandomIn(platform::CrtRand& rand, int32_t lo, int32_t hi)
{
    const uint32_t r = (uint32_t(rand.Next()) << 15) | uint32_t(rand.Next());
    return lo + int32_t(r % uint32_t(hi - lo + 1));
}

// Rough pseudo-random terrain between 156 and 312 ft: 512 cells, except in
// mode 0, which only exists on 256-cell worlds. Built once per mode.
CTerrainGrid& Terrain(TerrainMode mode)
{
    // Indexed by the mode's own value, so the modes have to stay within 0 to 3.
    static std::unique_ptr<CTerrainGrid> grids[4];
    std::unique_ptr<CTerrainGrid>& grid = grids[mode];
    if (grid)
        return *grid;
    grid = std::make_unique<CTerrainGrid>();
    platform::CrtRand rand(2024);
    if (mode == kTerrainTraditional8) {
        uint8_t* bytes = grid->GetHeights8();
        for (int i = 0; i < grid->GetCells() * grid->GetCells(); ++i)
            bytes[i] = uint8_t(RandomIn(rand, 78, 156));
        return *grid;
    }
    grid->Resize(512);
    int32_t* heights = grid->GetHeights16();
    // Heights here are in 1/128 ft: 20000 / 128 is about 156 ft and 40000 / 128 about 312 ft.
    // Horizontal positions use the finer 1/512 ft.
    for (int i = 0; i < 512 * 512; ++i)
        heights[i] = RandomIn(rand, 20000, 40000);
    // The byte heights are derived from the values just written, so this has to follow the loop.
    grid->SyncBytesFromHeights();
    grid->SetMode(mode);
    grid->GetFineHeights(); // the spline cache of mode 2 is built here, not in the timing
    return *grid;
}

void SampleHeightInMode(benchmark::State& state, TerrainMode mode)
{
    CTerrainGrid& grid = Terrain(mode);
    const int32_t world = grid.GetCells() * kCell;
    platform::CrtRand rand(7);
    // Drawn in advance to keep the random generator out of the timing. The count must remain a
    // power of two, because the loop wraps its index with & 4095.
    std::vector<std::pair<int32_t, int32_t>> positions(4096);
    for (auto& p : positions)
        p = {RandomIn(rand, 0, world - 1), RandomIn(rand, 0, world - 1)};
    size_t i = 0;
    for (auto _ : state) {
        const auto& p = positions[i++ & 4095];
        benchmark::DoNotOptimize(grid.SampleHeight(p.first, p.second));
    }
    state.SetItemsProcessed(state.iterations());
}

// Picking rays from 469 ft down at about 45 degrees in random directions over
// the whole world.
void IntersectRayInMode(benchmark::State& state, TerrainMode mode)
{
    CTerrainGrid& grid = Terrain(mode);
    const int cells = grid.GetCells();
    platform::CrtRand rand(8);
    struct Ray
    {
        TerrainRayVector origin, direction;
    };
    std::vector<Ray> rays(256);
    for (Ray& r : rays) {
        r.origin = {double(RandomIn(rand, 0, cells * kCell - 1)),
                    double(RandomIn(rand, 0, cells * kCell - 1)), 60000.0};
        // The vertical part is fixed and points down, so no ray runs level. From 60000 a ray sinks
        // to height 40000 at t = 20000 / 8192, about 2.4, and to 20000 at about 4.9.
        r.direction = {double(RandomIn(rand, -kCell, kCell)), double(RandomIn(rand, -kCell, kCell)), -8192.0};
    }
    size_t i = 0;
    int64_t hits = 0;
    for (auto _ : state) {
        const Ray& r = rays[i++ & 255];
        double t = 0.0;
        int cx = 0, cz = 0;
        // The search may use the whole grid, cells 0 to cells - 1 both ways. A ray starting near
        // the border can leave the world before it meets the ground, which is why the share of
        // hits is reported beside the time.
        hits += grid.IntersectRay(r.origin, r.direction, 0.0, 0, 0, cells - 1, cells - 1, t, cx, cz) ? 1 : 0;
        benchmark::DoNotOptimize(t);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hit share"] = benchmark::Counter(double(hits) / double(state.iterations()));
}

void BuildSplineHeights512(benchmark::State& state)
{
    CTerrainGrid& grid = Terrain(kTerrainSpline16);
    const int cells = grid.GetCells();
    const std::vector<int32_t> source(grid.GetHeights16(), grid.GetHeights16() + cells * cells);
    // Each cell yields 4 x 4 fine heights, so 512 cells a side need 16 * 512 * 512 = 4194304
    // entries. The item count below refers to these.
    std::vector<int32_t> destination(size_t(16) * cells * cells);
    for (auto _ : state) {
        const bool built = grid.BuildSplineHeights(source, destination);
        benchmark::DoNotOptimize(built);
        benchmark::DoNotOptimize(destination.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(destination.size()));
}

// A 512-cell grid of rough terrain in the given mode, built for the dab
// benchmarks (each owns its grid, as the dabs change it).
std::unique_ptr<CTerrainGrid> DabGrid(TerrainMode mode)
{
    auto grid = std::make_unique<CTerrainGrid>();
    platform::CrtRand rand(2025);
    grid->Resize(512);
    int32_t* heights = grid->GetHeights16();
    for (int i = 0; i < 512 * 512; ++i)
        heights[i] = RandomIn(rand, 20000, 40000);
    grid->SyncBytesFromHeights();
    grid->SetMode(mode);
    grid->GetFineHeights();
    return grid;
}

// One 16 x 16 raise or lower brush dab and the surface read back, as the view
// does after each dab: in the given mode against the same dab on a Finer
// Heights grid. Dabs alternate up and down at random places, the world's
// edges included.
void BrushDabInMode(benchmark::State& state, TerrainMode mode)
{
    constexpr int kBrush = 16;
    auto grid = DabGrid(mode);
    auto plain = DabGrid(kTerrainFiner16);
    // In this mode the brush edits the full map with its 2048 samples a side, four per cell;
    // otherwise it edits the 512 x 512 cell heights.
    const bool fine = mode == kTerrainFullMap;
    const int side = fine ? 2048 : 512;
    auto heightsOf = [](CTerrainGrid& g, bool full) {
        return std::span<int32_t>(full ? g.GetFullMapHeights() : g.GetHeights16(), full ? 2048 * 2048 : 512 * 512);
    };
    platform::CrtRand rand(9);
    benchratio::PairTimer timer;
    int32_t value = 640;
    for (auto _ : state) {
        const int cx = RandomIn(rand, 0, 511);
        const int cz = RandomIn(rand, 0, 511);
        // The sign flips before use, so the first dab lowers by 640, which is 5 ft. Alternating
        // keeps the heights from drifting steadily one way.
        value = -value;
        // Puts 7 cells before the centre and 8 after it. At cx = 0 the area starts at -7, and at
        // cx = 511 it runs to 519, so it can reach beyond the world. It has to match the area the
        // brush changes.
        const int left = cx - (kBrush - 1) / 2;
        const int top = cz - (kBrush - 1) / 2;
        timer.Baseline([&] {
            ApplyHeightBrush(heightsOf(*plain, false), 512, {}, kBrush, kBrush, cx, cz, kBrushAdd, value, {}, true,
                             0xFFFF);
            plain->MarkHeightsChangedIn(left, top, kBrush, kBrush);
            benchmark::DoNotOptimize(plain->SampleHeight(cx * 16384, cz * 16384));
            return true;
        });
        // The centre is converted to full-map samples, cell 511 becoming 2044. The brush keeps its
        // 16 samples, so here it spans 4 cells instead of 16.
        const int fx = fine ? cx * 4 : cx;
        const int fz = fine ? cz * 4 : cz;
        const bool read = timer.Work(state, [&] {
            ApplyHeightBrush(heightsOf(*grid, fine), side, {}, kBrush, kBrush, fx, fz, kBrushAdd, value, {}, true,
                             0xFFFF);
            // The changed area is announced after the edit and before the read, so that the
            // surface read back takes in the new heights. A null surface counts as failure.
            grid->MarkHeightsChangedIn(fx - (kBrush - 1) / 2, fz - (kBrush - 1) / 2, kBrush, kBrush);
            return grid->GetFineHeights() != nullptr;
        });
        if (!read) {
            state.SkipWithError("the surface could not be built");
            break;
        }
    }
    // The surface after all the dabs is the one a full build gives.
    if (mode == kTerrainSpline16) {
        // Compares the surface updated dab by dab with one computed afresh from the final heights.
        // A marked area too small for the spline's reach would show up here as a difference.
        const std::span<const int32_t> coarse(grid->GetHeights16(), 512 * 512);
        std::vector<int32_t> full(std::size_t(2048) * 2048);
        if (!grid->BuildSplineHeights(coarse, full) ||
            !std::equal(full.begin(), full.end(), grid->GetFineHeights()))
            state.SkipWithError("the surface differs from a full build");
    }
    timer.Report(state);
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK_CAPTURE(SampleHeightInMode, mode0_256cells, kTerrainTraditional8);
BENCHMARK_CAPTURE(SampleHeightInMode, mode1_512cells, kTerrainFiner16);
BENCHMARK_CAPTURE(SampleHeightInMode, mode2_512cells, kTerrainSpline16);
BENCHMARK_CAPTURE(SampleHeightInMode, mode3_512cells, kTerrainFullMap);
BENCHMARK_CAPTURE(IntersectRayInMode, mode0_256cells, kTerrainTraditional8);
BENCHMARK_CAPTURE(IntersectRayInMode, mode1_512cells, kTerrainFiner16);
BENCHMARK_CAPTURE(IntersectRayInMode, mode2_512cells, kTerrainSpline16);
BENCHMARK_CAPTURE(IntersectRayInMode, mode3_512cells, kTerrainFullMap);
BENCHMARK(BuildSplineHeights512)->Unit(benchmark::kMillisecond);
// Manual time reports what the pair timer measured for the dab itself; the matching dab on the
// plain grid runs in the same loop but is kept apart.
BENCHMARK_CAPTURE(BrushDabInMode, mode2_512cells, kTerrainSpline16)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BrushDabInMode, mode3_512cells, kTerrainFullMap)->Unit(benchmark::kMillisecond)->UseManualTime();
