#include "track/TerrainGrid.h"
#include "water/LakeSet.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int kCells = 512;
constexpr int kBasin = 32; // tiles a side of each basin; 16 x 16 of them fill the world

// A 512-cell Finer Heights world cut into 256 square basins: rims at water
// height 200 (100 ft), bowl-shaped floors rising from just above 100; no
// grid point lies exactly at the lakes' height of 110.
struct BasinWorld
{
    CTerrainGrid grid;
    std::vector<int32_t> lowest = std::vector<int32_t>(std::size_t(kCells) * kCells);
    LakeGround ground;

    BasinWorld()
    {
        grid.SetMode(kTerrainFiner16);
        grid.Resize(kCells);
        int32_t* h = grid.GetHeights16();
        for (int z = 0; z < kCells; ++z) {
            for (int x = 0; x < kCells; ++x) {
                const bool rim = x % kBasin == 0 || z % kBasin == 0;
                const int dx = x % kBasin - kBasin / 2;
                const int dz = z % kBasin - kBasin / 2;
                h[z * kCells + x] = rim ? 200 * 64 : 100 * 64 + 16 + 4 * (dx * dx + dz * dz);
            }
        }
        grid.FillLakeGround(ground, lowest);
        ground.ceiling = 1023;
    }
};

BasinWorld& World()
{
    static std::unique_ptr<BasinWorld> world = std::make_unique<BasinWorld>();
    return *world;
}

void BM_LakeSolve255(benchmark::State& state)
{
    BasinWorld& world = World();
    CLakeSet set;
    set.SetWorldSize(kCells);
    for (int i = 0; i < CLakeSet::kMaxLakes; ++i) {
        LakeEntry lake;
        lake.waterHeight = 110;
        lake.seedCount = 2;
        const int bx = (i % 16) * kBasin;
        const int bz = (i / 16) * kBasin;
        lake.seeds[0] = {static_cast<uint16_t>(bx + 14), static_cast<uint16_t>(bz + 15)};
        lake.seeds[1] = {static_cast<uint16_t>(bx + 18), static_cast<uint16_t>(bz + 17)};
        set.AddLake(lake);
    }
    for (auto _ : state) {
        set.Solve(world.ground, 0);
        benchmark::DoNotOptimize(set.GetErrorBits());
    }
    state.counters["errors"] = set.GetErrorBits();
}
BENCHMARK(BM_LakeSolve255)->Unit(benchmark::kMillisecond);

} // namespace
