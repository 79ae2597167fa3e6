// A terrain brush click through the running program's view, drawn by the
// software renderer at 1,024 x 768: the undo record, the stamp, the lake check
// that lets it stand, the view's refresh (lakes, overview map and colours) and
// the frame after it. Tracks: a new 512-cell version-6 track in each of its
// height modes and a new classic 256-cell track on the 8-bit grid, covered
// with walled basins that each hold a lake. The same-run baseline is the step
// alone (with an undo of its own) and one frame of the view.

#include "BenchProgram.h"
#include "BenchRatio.h"
#include "app/OrmelApp.h"
#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "app/ProgramSettings.h"
#include "platform/SettingsStore.h"
#include "platform/ui/Messages.h"
#include "track/TerrainEdit.h"
#include "view/OrmelView.h"

#include <QApplication>
#include <algorithm>
#include <array>
#include <clocale>
#include <filesystem>
#include <memory>

namespace {

constexpr int kBasin = 32;          // cells a side of each basin
constexpr int32_t kWater = 110;     // 55 ft
constexpr int kVersion6New = 33262; // a new 512-cell version-6 track

struct ClickProgram
{
    ClickProgram()
    {
        ok = started.Start("ormel-click-bench-");
        if (!ok)
            return;
        Settings().useOpenGL = 0;
        app->Frame()->resize(1200, 1000);
        app->Frame()->show();
        Settle();
    }
    static void Settle()
    {
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    void Setting(int code, std::intptr_t value)
    {
        app->Frame()->PostViewSetting(code, value);
        QCoreApplication::sendPostedEvents();
    }
    void Notify(int code, std::intptr_t value)
    {
        app->Frame()->PostViewNotify(code, value);
        QCoreApplication::sendPostedEvents();
    }

    StartedBenchProgram started;
    std::unique_ptr<COrmelApp>& app = started.app;
    bool ok = false;
};

ClickProgram& Program()
{
    // Left to the end of the process: the window system goes down with it.
    static ClickProgram* program = new ClickProgram;
    return *program;
}

// Square basins with rims at 100 ft and bowl-shaped floors from just above
// 50 ft, each but the last holding a lake at 55 ft seeded either side of its
// middle. False when the track is not of the kind asked for.
bool MakeBasins(CTrackPOD& track, TerrainMode mode)
{
    const int cells = track.GetWorldCells();
    CTerrainGrid& grid = track.terrain;
    if (mode == kTerrainTraditional8) {
        if (cells != 256 || track.IsVersion6Track() || grid.GetMode() != kTerrainTraditional8)
            return false;
        uint8_t* h = grid.GetHeights8();
        for (int z = 0; z < cells; ++z)
            for (int x = 0; x < cells; ++x) {
                const bool rim = x % kBasin == 0 || z % kBasin == 0;
                const int dx = x % kBasin - kBasin / 2;
                const int dz = z % kBasin - kBasin / 2;
                h[z * cells + x] = uint8_t(rim ? 100 : 20 + (dx * dx + dz * dz) / 16);
            }
        grid.MarkHeightsChanged();
    } else {
        if (cells != 512 || !track.IsVersion6Track() || !grid.SetMode(kTerrainFiner16))
            return false;
        int32_t* h = grid.GetHeights16();
        for (int z = 0; z < cells; ++z)
            for (int x = 0; x < cells; ++x) {
                const bool rim = x % kBasin == 0 || z % kBasin == 0;
                const int dx = x % kBasin - kBasin / 2;
                const int dz = z % kBasin - kBasin / 2;
                h[z * cells + x] = rim ? 200 * 64 : 100 * 64 + 16 + 4 * (dx * dx + dz * dz);
            }
        grid.SyncBytesFromHeights();
        if (mode != kTerrainFiner16 && !grid.SetMode(mode))
            return false;
    }
    track.lakes.Clear();
    const int across = cells / kBasin;
    for (int i = 0; i < std::min(across * across - 1, CLakeSet::kMaxLakes); ++i) {
        LakeEntry lake;
        lake.waterHeight = kWater;
        lake.seedCount = 2;
        const int bx = (i % across) * kBasin;
        const int bz = (i / across) * kBasin;
        lake.seeds[0] = {static_cast<uint16_t>(bx + 14), static_cast<uint16_t>(bz + 15)};
        lake.seeds[1] = {static_cast<uint16_t>(bx + 18), static_cast<uint16_t>(bz + 17)};
        if (track.lakes.AddLake(lake) < 0)
            return false;
    }
    return true;
}

void BM_ViewBrushClick(benchmark::State& state)
{
    const TerrainMode mode = static_cast<TerrainMode>(state.range(0));
    ClickProgram& p = Program();
    if (!p.ok) {
        state.SkipWithError("the program could not be started");
        return;
    }
    COrmelDoc* doc = p.app->Document();
    doc->SetModifiedFlag(false);
    p.app->Frame()->Router().Execute(mode == kTerrainTraditional8 ? ID_FILE_NEW : kVersion6New);
    ClickProgram::Settle();
    COrmelView* view = p.app->Frame()->View();
    CTrackPOD& track = doc->track;
    if (!view || !MakeBasins(track, mode)) {
        state.SkipWithError("the track could not be made");
        return;
    }
    const bool fine = mode == kTerrainFullMap;
    const int scale = fine ? 4 : 1;
    view->ResizeDisplay(1024, 768);
    view->RefreshBrushForGrid();
    view->UpdateMapBuffer();
    for (int i = 0; i < track.lakes.GetCount(); ++i)
        if (track.lakes.GetLake(i)->errorFlags != 0) {
            state.SkipWithError("a lake of the track has an error");
            return;
        }
    p.Setting(10, kBrushToolRaise);
    p.Notify(11, 5 * scale);
    p.Notify(12, 5 * scale);
    // The middle of a basin near the middle of the world, between its seeds.
    const int across = track.GetWorldCells() / kBasin;
    const int basin = across * across / 2 - across / 2 - 1;
    const int x = (basin % across) * kBasin + kBasin / 2;
    const int z = (basin / across) * kBasin + kBasin / 2;
    const int log2 = track.terrain.GetLog2Cells();
    view->SetHoveredVertex(x | z << log2, fine ? (z * scale) << 16 | (x * scale) : -1);

    // A pit dug by the click and filled by the baseline's step (with an undo
    // of its own) in turn: a bump under the seeds would stand above the
    // water, which the lake check takes for a spill.
    p.Notify(19, 256);
    const TerrainBrush fill = view->Brush();
    p.Notify(19, -256);
    TerrainUndo undo;
    const auto step = [&] {
        const TerrainEditResult result = ApplyTerrainBrushStep(track, undo, fill, x * scale, z * scale);
        view->Redraw();
        return result.applied && !result.check.cancelled;
    };
    const auto click = [&] {
        doc->SetModifiedFlag(false);
        const int redraws = view->RedrawCount();
        view->ApplyTerrainBrush();
        view->Redraw();
        return doc->IsModified() && view->RedrawCount() > redraws;
    };
    if (!click() || !step()) {
        state.SkipWithError("the click or the step failed");
        return;
    }
    if (view->FrameBuffer().width != 1024 || view->FrameBuffer().height != 768) {
        state.SkipWithError("the frame is not 1,024 x 768");
        return;
    }
    benchratio::PairTimer timer;
    for (auto _ : state) {
        const bool clicked = timer.Work(state, click);
        if (!clicked || !timer.Baseline(step)) {
            state.SkipWithError("the click or the step failed");
            return;
        }
    }
    timer.Report(state);
    state.counters["lakes"] = track.lakes.GetCount();
    // How much of the frame shows something (terrain, water, sky differ from the cleared index).
    const std::vector<uint8_t>& pixels = view->FrameBuffer().indices;
    std::array<int, 256> used{};
    for (const uint8_t index : pixels)
        ++used[index];
    state.counters["frame_colours"] =
        double(std::count_if(used.begin(), used.end(), [](int n) { return n > 0; }));
    state.counters["frame_top_share"] =
        double(*std::max_element(used.begin(), used.end())) / double(pixels.size());
}

} // namespace

BENCHMARK(BM_ViewBrushClick)
    ->ArgName("mode")
    ->Arg(kTerrainTraditional8)
    ->Arg(kTerrainFiner16)
    ->Arg(kTerrainSpline16)
    ->Arg(kTerrainFullMap)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
