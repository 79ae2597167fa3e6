// Solving 255 lakes on a 512-cell Finer Heights world against a plain flood
// fill of the same lakes from the same seeds over the same ground. The
// solves after the first must not allocate: this program counts every
// allocation.

#include "BenchRatio.h"
#include "track/TerrainGrid.h"
#include "water/LakeSet.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace {

std::atomic<int64_t> gAllocations{0};

} // namespace

// The replacements pair malloc with free; GCC cannot see that through inlined
// new and delete expressions.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

#pragma GCC diagnostic pop

namespace {

constexpr int kCells = 512;
constexpr int kBasin = 32; // tiles a side of each basin; 16 x 16 of them fill the world
constexpr int32_t kWater = 110;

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

LakeEntry BasinLake(int i)
{
    LakeEntry lake;
    lake.waterHeight = kWater;
    lake.seedCount = 2;
    const int bx = (i % 16) * kBasin;
    const int bz = (i / 16) * kBasin;
    lake.seeds[0] = {static_cast<uint16_t>(bx + 14), static_cast<uint16_t>(bz + 15)};
    lake.seeds[1] = {static_cast<uint16_t>(bx + 18), static_cast<uint16_t>(bz + 17)};
    return lake;
}

// The baseline: every lake flooded from its seeds over the tiles whose lowest
// ground is at or below its water, the first lake to reach a tile keeping it.
// Returns the tiles flooded.
std::size_t PlainFlood(const LakeGround& ground, const std::vector<LakeEntry>& lakes, std::vector<uint8_t>& map,
                       std::vector<uint32_t>& queue)
{
    std::fill(map.begin(), map.end(), uint8_t(0));
    constexpr int kMask = kCells - 1;
    std::size_t flooded = 0;
    for (std::size_t i = 0; i < lakes.size(); ++i) {
        const uint8_t number = static_cast<uint8_t>(i + 1);
        const int32_t level = lakes[i].waterHeight * 32;
        std::size_t head = 0, tail = 0;
        for (int s = 0; s < lakes[i].seedCount; ++s) {
            const uint32_t tile = uint32_t(lakes[i].seeds[s].z & kMask) * kCells + (lakes[i].seeds[s].x & kMask);
            if (map[tile] == 0 && ground.lowest[tile] <= level) {
                map[tile] = number;
                queue[tail++] = tile;
            }
        }
        while (head < tail) {
            const uint32_t tile = queue[head++];
            ++flooded;
            const int x = int(tile % kCells), z = int(tile / kCells);
            const uint32_t next[4] = {uint32_t(((z - 1) & kMask) * kCells + x), uint32_t(z * kCells + ((x + 1) & kMask)),
                                      uint32_t(((z + 1) & kMask) * kCells + x), uint32_t(z * kCells + ((x - 1) & kMask))};
            for (const uint32_t n : next) {
                if (map[n] == 0 && ground.lowest[n] <= level) {
                    map[n] = number;
                    queue[tail++] = n;
                }
            }
        }
    }
    return flooded;
}

void BM_LakeSolve255(benchmark::State& state)
{
    BasinWorld& world = World();
    CLakeSet set;
    set.SetWorldSize(kCells);
    std::vector<LakeEntry> lakes;
    for (int i = 0; i < CLakeSet::kMaxLakes; ++i) {
        lakes.push_back(BasinLake(i));
        set.AddLake(lakes.back());
    }
    std::vector<uint8_t> map(std::size_t(kCells) * kCells);
    std::vector<uint32_t> queue(map.size());

    // The first solve may take its scratch; none after it may allocate.
    set.Solve(world.ground, 0);
    const std::size_t expected = PlainFlood(world.ground, lakes, map, queue);
    const int64_t allocationsBefore = gAllocations.load();

    benchratio::PairTimer timer;
    std::size_t flooded = 0;
    for (auto _ : state) {
        timer.Baseline([&] {
            flooded = PlainFlood(world.ground, lakes, map, queue);
            return true;
        });
        timer.Work(state, [&] {
            set.Solve(world.ground, 0);
            return true;
        });
        if (set.GetErrorBits() != 0) {
            state.SkipWithError("a lake reported an error");
            break;
        }
    }
    const double allocations = double(gAllocations.load() - allocationsBefore);
    std::size_t solved = 0;
    for (int i = 0; i < CLakeSet::kMaxLakes; ++i)
        solved += static_cast<std::size_t>(set.GetLake(i)->tileCount);
    if (solved != expected || flooded != expected)
        state.SkipWithError("the solve flooded other tiles than the plain flood fill");
    if (allocations > 0)
        state.SkipWithError("a solve after the first allocated");
    timer.Report(state);
    state.counters["allocations"] = allocations;
    state.counters["tiles"] = double(solved);
}
BENCHMARK(BM_LakeSolve255)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
