// One 16 x 16 stamp of the terrain brush (a Hill, the costly shaping done
// once beforehand as the view does on a setting change) on each kind of grid,
// beside a plain copy of the window of heights the stamp changes.

#include "BenchRatio.h"
#include "track/TerrainBrush.h"
#include "track/TerrainGrid.h"

#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kDab = 16;

// 512 cells (mode 0 only exists on 256-cell worlds), middling heights so that
// no stamp reaches a limit.
std::unique_ptr<CTerrainGrid> MakeGrid(TerrainMode mode)
{
    auto grid = std::make_unique<CTerrainGrid>();
    if (mode == kTerrainTraditional8) {
        std::fill_n(grid->GetHeights8(), grid->GetCells() * grid->GetCells(), uint8_t(100));
        return grid;
    }
    grid->Resize(512);
    std::fill_n(grid->GetHeights16(), 512 * 512, 25600);
    grid->SyncBytesFromHeights();
    if (!grid->SetMode(mode))
        return nullptr;
    return grid;
}

void StampInMode(benchmark::State& state, TerrainMode mode)
{
    std::unique_ptr<CTerrainGrid> grid = MakeGrid(mode);
    if (!grid) {
        state.SkipWithError("the grid could not take its terrain mode");
        return;
    }
    const bool fine = mode == kTerrainFullMap;
    TerrainBrush brush;
    brush.tool = kBrushToolHill;
    brush.width = kDab;
    brush.height = kDab;
    brush.amount = 256; // 2 ft a stamp, so that many stamps stay within the limits
    brush.amountSteps = RoundDiv256(brush.amount);
    RebuildTerrainBrush(brush, fine, [] { return 128; });
    if (brush.rotatedWidth != kDab || brush.rotatedHeight != kDab) {
        state.SkipWithError("the brush has not the expected size");
        return;
    }

    const int side = fine ? grid->GetCells() * 4 : grid->GetCells();
    const bool bytes = mode == kTerrainTraditional8;
    const std::size_t elementSize = bytes ? 1 : sizeof(int32_t);
    auto* base = bytes ? static_cast<void*>(grid->GetHeights8())
                       : static_cast<void*>(fine ? grid->GetFullMapHeights() : grid->GetHeights16());
    std::vector<uint8_t> copy(std::size_t(kDab) * kDab * elementSize);
    // Centres walk over the world so that no point runs into the top limit.
    int at = 0;
    benchratio::PairTimer timer;
    for (auto _ : state) {
        const int x = 64 + (at * 37) % (side - 128);
        const int z = 64 + (at * 53) % (side - 128);
        ++at;
        BrushWindow changed;
        const bool stamped =
            timer.Work(state, [&] { return ApplyTerrainBrush(*grid, brush, x, z, {}, {}, &changed); });
        if (!stamped || changed.width != kDab || changed.height != kDab) {
            state.SkipWithError("the stamp failed");
            return;
        }
        timer.Baseline([&] {
            const auto* source = static_cast<const uint8_t*>(base);
            for (int row = 0; row < kDab; ++row)
                std::memcpy(copy.data() + std::size_t(row) * kDab * elementSize,
                            source + (std::size_t(changed.top + row) * side + std::size_t(changed.left)) *
                                         elementSize,
                            kDab * elementSize);
            benchmark::DoNotOptimize(copy.data());
            return true;
        });
    }
    timer.Report(state);
}

void BM_BrushStamp8Bit(benchmark::State& state) { StampInMode(state, kTerrainTraditional8); }
void BM_BrushStamp16Bit(benchmark::State& state) { StampInMode(state, kTerrainFiner16); }
void BM_BrushStampSpline(benchmark::State& state) { StampInMode(state, kTerrainSpline16); }
void BM_BrushStampFullMap(benchmark::State& state) { StampInMode(state, kTerrainFullMap); }

} // namespace

BENCHMARK(BM_BrushStamp8Bit)->UseManualTime();
BENCHMARK(BM_BrushStamp16Bit)->UseManualTime();
BENCHMARK(BM_BrushStampSpline)->UseManualTime();
BENCHMARK(BM_BrushStampFullMap)->UseManualTime();
