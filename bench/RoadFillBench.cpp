// "Fill here" of a large enclosed area with a 45-degree tile set on a 512
// world: the area inside a ring of road is found, every cell painted into the
// ring's road and the road filled with its corner tiles, against a plain flood
// fill that labels the same cells.

#include "BenchRatio.h"
#include "roads/CornerTemplate.h"
#include "roads/PaintSet.h"
#include "roads/RoadNetwork.h"
#include "roads/RoadSolution.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <vector>

namespace {

constexpr int kWorld = 512;
constexpr int kRingMin = 56;
constexpr int kRingMax = 455; // a 400 x 400 ring, 398 x 398 inside

// Gives the corner masks 1 to 15 tiles numbered mask * 16 + v. With at most 8 variants to a mask
// the numbers cannot collide: mask 14 yields 224, mask 15 yields 240 to 247.
CPaintSet TileSet()
{
    CPaintSet set;
    set.SetName("Tiles");
    for (int mask = 1; mask < 16; ++mask) {
        set.cornerTemplate.counts[static_cast<std::size_t>(mask)] = mask == 15 ? 8 : 1;
        for (int v = 0; v < set.cornerTemplate.counts[static_cast<std::size_t>(mask)]; ++v)
            set.cornerTemplate.variants[static_cast<std::size_t>(mask)][static_cast<std::size_t>(v)] =
                static_cast<uint16_t>(mask * 16 + v);
    }
    set.hasTemplate = true;
    return set;
}

// Walks the four sides in one loop, so each corner cell is painted twice and the ring has 4 * 399
// = 1596 distinct cells. The requests gathered here are dropped; what counts is the state left in
// the network.
void PaintRing(CRoadNetwork& network, const CPaintSet& set)
{
    std::vector<TileRequest> requests;
    std::vector<int> split;
    for (int i = kRingMin; i <= kRingMax; ++i) {
        for (const auto& [x, y] : {std::pair{i, kRingMin}, {i, kRingMax}, {kRingMin, i}, {kRingMax, i}})
            network.PaintCell(x, y, set.GetName(), 0, {}, nullptr, requests, split);
    }
}

// The plainest way to the same cells: a flood over the road-free cells that
// labels every one it reaches.
std::size_t PlainFlood(const CRoadNetwork& network, std::vector<uint8_t>& label, std::vector<int32_t>& stack)
{
    std::fill(label.begin(), label.end(), uint8_t{0});
    const auto ids = network.RoadIds();
    std::size_t count = 0;
    // The middle cell, 256 * 512 + 256 = 131328. It must lie inside a closed ring: the loop below
    // has no bounds test and relies on road cells to stop it before the grid's edge.
    const int start = (kWorld / 2) * kWorld + kWorld / 2;
    stack.assign(1, start);
    label[static_cast<std::size_t>(start)] = 1;
    while (!stack.empty()) {
        const int c = stack.back();
        stack.pop_back();
        ++count;
        for (const int step : {-kWorld, 1, kWorld, -1}) {
            const auto next = static_cast<std::size_t>(c + step);
            if (label[next] != 0 || ids[next] != 0)
                continue;
            // Marked when pushed rather than when popped, so that a cell reached from two sides
            // enters the stack once and the count stays exact.
            label[next] = 1;
            stack.push_back(c + step);
        }
    }
    return count;
}

void BM_FillEnclosedAreaWithTileSet(benchmark::State& state)
{
    const CPaintSet set = TileSet();
    CRoadNetwork ringed;
    ringed.SetGridSize(kWorld);
    PaintRing(ringed, set);
    const int ringRoad = ringed.RoadAt(kRingMin, kRingMin);

    CRoadNetwork network;
    RoadSolution solution;
    std::vector<int32_t> area;
    std::vector<TileRequest> requests;
    std::vector<int> split;
    std::vector<uint8_t> label(static_cast<std::size_t>(kWorld) * kWorld);
    std::vector<int32_t> stack;
    std::size_t flooded = 0;
    benchratio::PairTimer timer;
    for (auto _ : state) {
        // The fill paints the area over, so every round starts again from the ringed network, and
        // the flood has to run before the fill, while the inner cells are still free of road.
        network.CopyFrom(ringed);
        requests.clear();
        timer.Baseline([&] {
            flooded = PlainFlood(network, label, stack);
            return true;
        });
        const bool ok = timer.Work(state, [&] {
            // A result other than 0, from the search or from a paint call, ends the work as
            // failed. Area entries are row-major cell numbers: 131328 splits into x = 256, y =
            // 256.
            if (network.FindFillArea(kWorld / 2, kWorld / 2, area) != 0)
                return false;
            for (const int32_t c : area)
                if (network.PaintCell(c % kWorld, c / kWorld, set.GetName(), 0, {}, nullptr, requests,
                                      split) != 0)
                    return false;
            FillTemplateRoad(network, ringRoad, set, solution);
            return true;
        });
        if (!ok) {
            state.SkipWithError("the fill failed");
            break;
        }
    }
    // The ring itself is left out: 455 - 56 - 1 = 398 cells a side, 158404 in all.
    const std::size_t inside = static_cast<std::size_t>(kRingMax - kRingMin - 1) * (kRingMax - kRingMin - 1);
    if (area.size() != inside || flooded != inside)
        state.SkipWithError("the fill found other cells than the plain flood");
    // The tiles must cover the inside and the ring, 158404 + 1596 = 160000 cells, which is the
    // whole 400 x 400 square. Like the check above, this sees the last round only.
    if (solution.touched.size() != inside + 4 * static_cast<std::size_t>(kRingMax - kRingMin))
        state.SkipWithError("the tile fill missed cells of the road");
    timer.Report(state);
    state.counters["cells"] = static_cast<double>(area.size());
}
BENCHMARK(BM_FillEnclosedAreaWithTileSet)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
