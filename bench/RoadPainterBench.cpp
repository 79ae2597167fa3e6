// Milliseconds per painted cell of a 200-cell Rozoz-I-Dizuv stroke on a
// 512-cell world, in open ground and running beside a road of its own set
// (where the contact search runs), and the solve of 200 roads.

#include "roads/PaintSet.h"
#include "roads/RoadNetwork.h"
#include "roads/RoadPainter.h"
#include "roads/RoadSolver.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <string>
#include <vector>

namespace {

constexpr int kWorld = 512;
constexpr int kStrokeCells = 200;
// Texture numbers are positions in the textureNames list of MakeBenchSet, where 1 is "edge" and 2
// is "middle". Reordering that list would change what the pieces are made of.
constexpr uint16_t kEdge = 1;
constexpr uint16_t kMiddle = 2;

// Straights and four turns of width 3.
CPaintSet MakeBenchSet()
{
    CPaintSet set;
    set.SetName("Road");
    set.textureNames = {"ground", "edge", "middle"};
    // One cross-section serves both straights: as 3 x 1 it reads from left to right, as 1 x 3 from
    // top to bottom.
    const std::vector<uint16_t> ns{kEdge, kMiddle, kEdge};
    set.SetStraightDirection(set.AddPiece("NS", 3, 1, ns), kStraightVertical);
    set.SetStraightDirection(set.AddPiece("EW", 1, 3, ns), kStraightHorizontal);
    const uint16_t E = kEdge, M = kMiddle;
    // Cells run row by row from the top. Here M stands at the top centre, the centre and the right
    // centre, so the middle band joins the top side to the right side.
    set.AddPiece("Turn top-right", 3, 3, std::vector<uint16_t>{E, M, E, E, M, M, E, E, E});
    set.AddPiece("Turn right-bottom", 3, 3, std::vector<uint16_t>{E, E, E, E, M, M, E, M, E});
    set.AddPiece("Turn bottom-left", 3, 3, std::vector<uint16_t>{E, E, E, M, M, E, E, M, E});
    set.AddPiece("Turn left-top", 3, 3, std::vector<uint16_t>{E, M, E, M, M, E, E, E, E});
    return set;
}

// A stroke along row `row` from column 100, then down: 200 cells in all.
std::vector<std::pair<int, int>> StrokeCells(int row)
{
    std::vector<std::pair<int, int>> cells;
    // For row 100 this leg covers columns 100 to 199, corner included. The second leg starts one
    // row lower, so that the corner is not listed twice, and ends at row 200.
    for (int c = 100; c < 100 + kStrokeCells / 2; ++c)
        cells.emplace_back(c, row);
    for (int r = row + 1; r <= row + kStrokeCells / 2; ++r)
        cells.emplace_back(100 + kStrokeCells / 2 - 1, r);
    return cells;
}

void PaintStroke(benchmark::State& state, bool besideRoad)
{
    const CPaintSet set = MakeBenchSet();
    CRoadNetwork base;
    base.SetGridSize(kWorld);
    if (besideRoad) {
        // A road of the set one row above the stroke's first leg.
        std::vector<TileRequest> tiles;
        std::vector<int> split;
        // Columns 90 to 209 overhang the stroke's first leg by 10 cells at both ends, so every
        // cell of that leg has the road next to it.
        for (int c = 90; c < 210; ++c)
            base.PaintCell(c, 99, "Road", 8, {}, nullptr, tiles, split);
    }
    const auto cells = StrokeCells(100);
    CRoadNetwork network;
    CRoadPainter painter;
    double painting = 0;
    double copying = 0;
    for (auto _ : state) {
        // The baseline: one plain copy of the network the painter starts from.
        const auto copyStart = std::chrono::steady_clock::now();
        // Also takes back the stroke of the round before, so each round paints into the same
        // starting network. Setup follows outside both timed spans.
        network.CopyFrom(base);
        copying +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - copyStart).count();
        painter.Setup(&network, &set);
        const auto start = std::chrono::steady_clock::now();
        // A result of 5 means no room. It is noted without leaving the loop, so the timed span
        // always covers the full 200 cells.
        bool noRoom = false;
        for (const auto& [c, r] : cells)
            noRoom |= painter.PaintCell(c, r, 8, 0) == 5;
        painting +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        painter.EndStroke();
        if (noRoom) {
            state.SkipWithError("the stroke found no room");
            break;
        }
    }
    // The benchmark's own time includes the copy and the setup; this counter does not. For
    // example, 400 ms of painting over 100 rounds is 400 / (200 * 100) = 0.02 ms per cell.
    state.counters["ms per cell"] =
        painting / (static_cast<double>(kStrokeCells) * static_cast<double>(state.iterations()));
    state.counters["stroke_x_copy"] = copying > 0 ? painting / copying : 0;
}

void BM_PaintCellOpenGround(benchmark::State& state)
{
    PaintStroke(state, false);
}

void BM_PaintCellBesideRoad(benchmark::State& state)
{
    PaintStroke(state, true);
}

void BM_Solve200Roads(benchmark::State& state)
{
    const CPaintSet set = MakeBenchSet();
    CRoadNetwork base;
    base.SetGridSize(kWorld);
    std::vector<TileRequest> tiles;
    std::vector<int> split;
    // 200 bends, 3 wide: down 12 cells, then right 12.
    for (int i = 0; i < 200; ++i) {
        // Twenty bends to a row, ten rows, 25 cells apart. A bend is 15 cells across, which leaves
        // 10 empty cells between neighbours, and the last one ends at column 489 and row 239, well
        // inside the world.
        const int c0 = (i % 20) * 25;
        const int r0 = (i / 20) * 25;
        for (int r = r0; r < r0 + 15; ++r)
            for (int c = c0; c < c0 + 3; ++c)
                base.PaintCell(c, r, "Road", 4, {}, nullptr, tiles, split);
        // Starts beside the first leg, whose lowest three rows already hold the corner, so no cell
        // is painted twice.
        for (int c = c0 + 3; c < c0 + 15; ++c)
            for (int r = r0 + 12; r < r0 + 15; ++r)
                base.PaintCell(c, r, "Road", 8, {}, nullptr, tiles, split);
    }
    CRoadNetwork network;
    std::vector<PaintIssue> issues;
    double solving = 0;
    double copying = 0;
    for (auto _ : state) {
        // The baseline: one plain copy of the network the solves start from.
        const auto copyStart = std::chrono::steady_clock::now();
        network.CopyFrom(base);
        const auto start = std::chrono::steady_clock::now();
        // Emptied each round because the solver is handed the same two lists for every road;
        // otherwise they could pile up from round to round.
        tiles.clear();
        issues.clear();
        bool failed = false;
        // Roads are addressed by number, so this relies on the 200 separate bends having received
        // the numbers 0 to 199. A negative result marks a failed solve.
        for (int road = 0; road < 200; ++road)
            failed |= SolveRoad(network, road, set, tiles, issues) < 0;
        const auto end = std::chrono::steady_clock::now();
        // Seconds here, milliseconds in PaintStroke; only the ratio is reported, so the unit
        // cancels out.
        copying += std::chrono::duration<double>(start - copyStart).count();
        solving += std::chrono::duration<double>(end - start).count();
        if (failed) {
            state.SkipWithError("a road could not be solved");
            break;
        }
    }
    state.counters["solve_x_copy"] = copying > 0 ? solving / copying : 0;
}

} // namespace

BENCHMARK(BM_PaintCellOpenGround)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintCellBesideRoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Solve200Roads)->Unit(benchmark::kMillisecond);
