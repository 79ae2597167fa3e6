// One 16 x 16 stamp of the terrain brush (a Hill, the costly shaping done
// once beforehand as the view does on a setting change) on each kind of grid.
// The 8-bit and 16-bit stamps stand beside a plain copy of the window of
// heights the stamp changes; the Spline and Full Map stamps beside the same
// stamp (tool, amount, size, place in the world) on a 16-bit grid of the same
// ground, each followed by the surface read back as the view does. Each
// timing takes a round of stamps, so that reading the clocks (about a
// microsecond and a half for the thread's processor time) does not weigh on a
// stamp that takes a few.

#include "BenchRatio.h"
#include "track/TerrainBrush.h"
#include "track/TerrainGrid.h"

#include <benchmark/benchmark.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

namespace {

constexpr int kDab = 16;
constexpr int kCells = 512;
constexpr int kRound = 64; // stamps per timing

// Rolling ground with a little roughness, 160..240 ft, so that the spline's
// tangents are neither all flat nor all alike.
int32_t GroundHeight(int x, int z)
{
    const double wave = std::sin(x * 0.049) * std::cos(z * 0.061) + 0.5 * std::sin((x + 2 * z) * 0.013);
    const uint32_t hash = (uint32_t(x) * 73856093u) ^ (uint32_t(z) * 19349663u);
    return 25600 + int32_t(std::lround(wave * 6000.0)) + int32_t(hash % 401) - 200;
}

// 512 cells (mode 0 only exists on 256-cell worlds), the surface of the
// spline mode built, as it is once a track is open.
std::unique_ptr<CTerrainGrid> MakeGrid(TerrainMode mode)
{
    auto grid = std::make_unique<CTerrainGrid>();
    if (mode == kTerrainTraditional8) {
        std::fill_n(grid->GetHeights8(), grid->GetCells() * grid->GetCells(), uint8_t(100));
        return grid;
    }
    if (!grid->Resize(kCells))
        return nullptr;
    int32_t* heights = grid->GetHeights16();
    for (int z = 0; z < kCells; ++z)
        for (int x = 0; x < kCells; ++x)
            heights[z * kCells + x] = GroundHeight(x, z);
    grid->SyncBytesFromHeights();
    if (!grid->SetMode(mode))
        return nullptr;
    if (mode != kTerrainFiner16 && !grid->GetFineHeights())
        return nullptr;
    return grid;
}

bool MakeBrush(TerrainBrush& brush, bool fine, int amount = 256)
{
    brush.tool = kBrushToolHill;
    brush.width = kDab;
    brush.height = kDab;
    brush.amount = amount; // 2 ft a stamp, so that many stamps stay within the limits
    brush.amountSteps = RoundDiv256(brush.amount);
    RebuildTerrainBrush(brush, fine, [] { return 128; });
    return brush.rotatedWidth == kDab && brush.rotatedHeight == kDab;
}

// The centre of the at-th stamp in 32-ft points: it walks over the world,
// its edges included.
void StampCentre(int at, int& x, int& z)
{
    x = (at * 37) % kCells;
    z = (at * 53) % kCells;
}

void StampBesideCopy(benchmark::State& state, TerrainMode mode)
{
    std::unique_ptr<CTerrainGrid> grid = MakeGrid(mode);
    TerrainBrush brush;
    if (!grid || !MakeBrush(brush, false)) {
        state.SkipWithError("the grid or the brush could not be made");
        return;
    }
    const int side = grid->GetCells();
    const bool bytes = mode == kTerrainTraditional8;
    const std::size_t elementSize = bytes ? 1 : sizeof(int32_t);
    auto* base = bytes ? static_cast<void*>(grid->GetHeights8()) : static_cast<void*>(grid->GetHeights16());
    std::vector<uint8_t> copy(std::size_t(kDab) * kDab * elementSize);
    int at = 0;
    benchratio::PairTimer timer;
    std::vector<BrushWindow> changed(kRound);
    for (auto _ : state) {
        const bool stamped = timer.Work(state, [&] {
            for (BrushWindow& window : changed) {
                // Mode 0 does not wrap: its stamps stay inside the world, and
                // no point runs into the top limit.
                const int x = 64 + (at * 37) % (side - 128);
                const int z = 64 + (at * 53) % (side - 128);
                ++at;
                if (!ApplyTerrainBrush(*grid, brush, x, z, {}, {}, &window) || window.width != kDab ||
                    window.height != kDab)
                    return false;
            }
            return true;
        });
        if (!stamped) {
            state.SkipWithError("the stamp failed");
            return;
        }
        timer.Baseline([&] {
            const auto* source = static_cast<const uint8_t*>(base);
            for (const BrushWindow& window : changed) {
                for (int row = 0; row < kDab; ++row)
                    std::memcpy(copy.data() + std::size_t(row) * kDab * elementSize,
                                source + (std::size_t(window.top + row) * side + std::size_t(window.left)) *
                                             elementSize,
                                kDab * elementSize);
                benchmark::DoNotOptimize(copy.data());
            }
            return true;
        });
    }
    timer.Report(state);
    state.SetItemsProcessed(state.iterations() * kRound);
}

// A stamp and the surface read back: the spline mode needs its cache brought
// up to date, the Full Map is its own surface, the 16-bit grid has none.
bool StampAndRead(CTerrainGrid& grid, const TerrainBrush& brush, int x, int z)
{
    BrushWindow changed;
    if (!ApplyTerrainBrush(grid, brush, x, z, {}, {}, &changed) || changed.width != kDab ||
        changed.height != kDab)
        return false;
    const int32_t* surface = grid.GetFineHeights();
    benchmark::DoNotOptimize(surface);
    return (surface != nullptr) == (grid.GetMode() != kTerrainFiner16);
}

void StampBesideFiner16(benchmark::State& state, TerrainMode mode)
{
    std::unique_ptr<CTerrainGrid> grid = MakeGrid(mode);
    std::unique_ptr<CTerrainGrid> plain = MakeGrid(kTerrainFiner16);
    const bool fine = mode == kTerrainFullMap;
    // Stamps raise and lower in turn, so that the ground keeps its shape.
    TerrainBrush brushes[2], plainBrushes[2];
    for (int i = 0; i < 2; ++i) {
        const int amount = i == 0 ? 256 : -256;
        if (!grid || !plain || !MakeBrush(brushes[i], fine, amount) ||
            !MakeBrush(plainBrushes[i], false, amount) || brushes[i].delta16 != plainBrushes[i].delta16) {
            state.SkipWithError("the grids or the brushes could not be made alike");
            return;
        }
    }
    // The Full Map's points are 8 ft apart: the same place in the world.
    const int scale = fine ? 4 : 1;
    // One round of stamps from the at-th on; each place is raised and lowered
    // in turn on its rounds over the world.
    auto round = [&](CTerrainGrid& onto, const TerrainBrush (&with)[2], int from, int pointScale) {
        for (int at = from; at < from + kRound; ++at) {
            int x = 0, z = 0;
            StampCentre(at, x, z);
            if (!StampAndRead(onto, with[(at + at / kCells) & 1], x * pointScale, z * pointScale))
                return false;
        }
        return true;
    };
    int at = 0;
    benchratio::PairTimer timer;
    for (auto _ : state) {
        const bool stamped = timer.Work(state, [&] { return round(*grid, brushes, at, scale); });
        const bool plainStamped = timer.Baseline([&] { return round(*plain, plainBrushes, at, 1); });
        at += kRound;
        if (!stamped || !plainStamped) {
            state.SkipWithError("the stamp or its surface failed");
            return;
        }
    }
    // The surface after all the stamps is the one a full build gives.
    if (mode == kTerrainSpline16) {
        const std::span<const int32_t> coarse(grid->GetHeights16(), std::size_t(kCells) * kCells);
        std::vector<int32_t> full(std::size_t(16) * kCells * kCells);
        const int32_t* surface = grid->GetFineHeights();
        if (!surface || !grid->BuildSplineHeights(coarse, full) ||
            !std::equal(full.begin(), full.end(), surface)) {
            state.SkipWithError("the surface differs from a full build");
            return;
        }
    }
    timer.Report(state);
    state.SetItemsProcessed(state.iterations() * kRound);
}

void BM_BrushStamp8Bit(benchmark::State& state) { StampBesideCopy(state, kTerrainTraditional8); }
void BM_BrushStamp16Bit(benchmark::State& state) { StampBesideCopy(state, kTerrainFiner16); }
void BM_BrushStampSpline(benchmark::State& state) { StampBesideFiner16(state, kTerrainSpline16); }
void BM_BrushStampFullMap(benchmark::State& state) { StampBesideFiner16(state, kTerrainFullMap); }

} // namespace

BENCHMARK(BM_BrushStamp8Bit)->UseManualTime();
BENCHMARK(BM_BrushStamp16Bit)->UseManualTime();
BENCHMARK(BM_BrushStampSpline)->UseManualTime();
BENCHMARK(BM_BrushStampFullMap)->UseManualTime();
