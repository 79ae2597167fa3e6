// The running program's view in OpenGL with "Whole world" over a track
// of rough hills at 1,024 x 768 (run under xvfb-run): the
// camera turns through 360 degrees with the turn key held, frame by frame.
// Reports the terrain tiles rebuilt per frame in the first turn and in the
// turns after it (which must be 0), each turning frame beside a still frame of
// the same run (the ratio), the program's own time per frame apart from the
// time spent inside the GL driver, and the first frame after an open against a
// warm frame (first_frame_ratio, the median of five opens; one more open
// with the driver's clock running gives the driver's share of both).
//
// BM_WholeWorldOpenedTrack does the same over tracks opened from project files
// (one with its textures in the Art folder, and the grid modes with level of
// detail) with the program's default settings, turning with the key held or
// flying ahead while turning. Each frame it counts the tiles rebuilt, and the
// tiles and chunks the frame before drew that this frame rebuilt: those whose
// level of detail (or the seam to a neighbour) moved with the camera must be
// rebuilt; any other is a needless rebuild and fails the benchmark.

#include "BenchProgram.h"
#include "BenchRatio.h"
#include "GLDriverClock.h"
#include "app/OrmelApp.h"
#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "app/ProgramSettings.h"
#include "gl/GLFunctions.h"
#include "platform/SettingsStore.h"
#include "platform/WinCodes.h"
#include "platform/ui/Messages.h"
#include "render/TextureDB.h"
#include "render/TileMesher.h"
#include "view/OrmelView.h"

#include <QApplication>
#include <QOpenGLWidget>
#include <algorithm>
#include <chrono>
#include <clocale>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

struct TurnProgram
{
    TurnProgram()
    {
        ok = started.Start("ormel-turn-bench-");
        if (!ok)
            return;
        view = app->Frame()->View();
        ok = view != nullptr;
        if (!ok)
            return;
        Settings().useOpenGL = 1;
        Settings().viewDistanceMode = 2; // "Whole world"
        view->SetFlightClock([this] { return now; });
        app->Frame()->resize(1200, 1000);
        app->Frame()->show();
        Settle();
        view->ResizeDisplay(1024, 768);
        view->ApplyViewDistance();
    }
    ~TurnProgram() { std::filesystem::remove_all(folder); }

    // A new track by its File > New command, then hills over it.
    bool NewTrack(int command, int cells)
    {
        app->Frame()->Router().Execute(command);
        view = app->Frame()->View();
        if (!view || app->Document()->track.GetWorldCells() != cells)
            return false;
        Roughen(0);
        view->OnUpdate();
        return true;
    }
    // Hills over the whole world, different for each seed: what an open brings.
    void Roughen(int seed)
    {
        CTrackPOD& track = app->Document()->track;
        const int cells = track.GetWorldCells();
        int32_t* heights = track.terrain.GetHeights16();
        uint8_t* bytes = track.terrain.GetHeights8();
        for (int z = 0; z < cells; ++z)
            for (int x = 0; x < cells; ++x) {
                const int h = ((x * 37 + z * 53 + seed * 11) % 400) * 16 + ((x * z + seed) % 7) * 64;
                if (heights)
                    heights[size_t(z) * size_t(cells) + size_t(x)] = 25600 + h;
                else if (bytes)
                    bytes[size_t(z) * size_t(cells) + size_t(x)] = uint8_t(20 + h / 64);
            }
        track.terrain.MarkHeightsChanged();
    }
    static void Settle()
    {
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    // One step of the flight clock (the view's 55-ms camera step) and its frame.
    void Step()
    {
        now += 55000;
        view->FlyCamera();
    }

    StartedBenchProgram started;
    std::unique_ptr<COrmelApp>& app = started.app;
    std::filesystem::path& folder = started.folder;
    COrmelView* view = nullptr;
    int64_t now = 1000000;
    bool ok = false;
};

TurnProgram& Program()
{
    // Left to the end of the process: the window system goes down with it.
    static TurnProgram* program = new TurnProgram;
    return *program;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Ms(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_WholeWorldTurn(benchmark::State& state)
{
    TurnProgram& p = Program();
    const int cells = int(state.range(1));
    if (!p.ok || !p.NewTrack(int(state.range(0)), cells)) {
        state.SkipWithError("the program or its track could not be made");
        return;
    }
    p.view->Redraw();
    TurnProgram::Settle();
    auto* surface = qobject_cast<QOpenGLWidget*>(p.view->GLSurface());
    if (surface)
        surface->grabFramebuffer();
    p.view->Redraw();
    if (!surface || !surface->isValid() || p.view->OpenGLGivenUp() || !gl::GetFunctionTable()) {
        state.SkipWithError("no OpenGL context (run under a display)");
        return;
    }
    // The view's GL table as the driver gives it, and a copy whose every call
    // adds its time to the driver's clock. (Made once: the table outlives each
    // benchmark.) The clock's own cost, two clock readings a call, is no part of
    // the program: the first frame makes millions of calls and the warm one a
    // few thousand, so their ratio is taken with the plain table.
    struct Tables
    {
        gl::FunctionTable plain, timed;
    };
    static glbench::DriverClock driver;
    static std::map<const gl::FunctionTable*, Tables> tables;
    auto* table = const_cast<gl::FunctionTable*>(gl::GetFunctionTable());
    if (!tables.count(table))
        tables[table] = Tables{*table, driver.Wrap(*table)};
    const Tables& both = tables[table];
    COpenGLTerrainRenderer& renderer = p.view->Renderer();

    // The first frame after an open (new ground everywhere) against the warm
    // frames after it. (What an open does to the renderer; the view's own update
    // would draw that frame inside it, among its other work.) Five opens of
    // different ground with the plain table give the ratio, each first frame
    // against the median of the three warm frames after it (the medians count:
    // a single frame of a busy machine can take twice its time); one more open
    // with the timed table gives the driver's share.
    struct FirstFrame
    {
        double firstMs = 0, warmMs = 0, firstDriverMs = 0, warmDriverMs = 0;
        uint32_t tiles = 0;
    };
    auto firstFrame = [&](int seed, FirstFrame& out) {
        p.Roughen(seed);
        renderer.InvalidateTerrainTiles();
        const uint32_t before = renderer.GetTileRebuildCounter();
        driver.Reset();
        auto start = std::chrono::steady_clock::now();
        p.view->Redraw();
        out.firstMs = Ms(start);
        out.firstDriverMs = driver.Seconds() * 1e3;
        out.tiles = renderer.GetTileRebuildCounter() - before;
        std::vector<double> warm, warmDriver;
        for (int i = 0; i < 3; ++i) {
            driver.Reset();
            start = std::chrono::steady_clock::now();
            p.view->Redraw();
            warm.push_back(Ms(start));
            warmDriver.push_back(driver.Seconds() * 1e3);
        }
        out.warmMs = Median(warm);
        out.warmDriverMs = Median(warmDriver);
        // Only a first frame that really built the new ground is a first frame,
        // and the frames after it build nothing.
        return out.tiles > 0 && renderer.GetTileRebuildCounter() == before + out.tiles && out.warmMs > 0;
    };
    std::vector<double> firstMs, warmMs, firstRatios, firstTiles;
    FirstFrame timedFrame;
    bool built = true;
    *table = both.plain;
    for (int open = 1; open <= 5 && built; ++open) {
        FirstFrame f;
        built = firstFrame(open, f);
        firstMs.push_back(f.firstMs);
        warmMs.push_back(f.warmMs);
        firstRatios.push_back(f.firstMs / f.warmMs);
        firstTiles.push_back(double(f.tiles));
    }
    // Every GL call of the view from here on adds its time to the driver's clock.
    *table = both.timed;
    if (!built || !firstFrame(6, timedFrame)) {
        state.SkipWithError(
            "the first frame after new ground built no tiles, or the warm frame rebuilt some");
        return;
    }

    // Turn right: the first turn sees every tile once.
    const int turnKey = platform::VK_RIGHT;
    p.view->OnKeyDown(turnKey, false, false);
    auto turn = [&](double& frameMs, double& driverMs, int& frames, uint32_t& rebuilt) {
        int travelled = 0;
        frames = 0;
        frameMs = driverMs = 0;
        const uint32_t before = renderer.GetTileRebuildCounter();
        while (travelled < 3600 && frames < 2000) {
            const int yaw = p.view->Yaw();
            driver.Reset();
            const auto t = std::chrono::steady_clock::now();
            p.Step();
            frameMs += Ms(t);
            driverMs += driver.Seconds() * 1e3;
            travelled += ((p.view->Yaw() - yaw) % 3600 + 3600) % 3600;
            ++frames;
        }
        rebuilt = renderer.GetTileRebuildCounter() - before;
        return travelled >= 3600;
    };
    double frameMs = 0, driverMs = 0;
    int frames = 0;
    uint32_t firstRebuilt = 0;
    if (!turn(frameMs, driverMs, frames, firstRebuilt)) {
        p.view->OnKeyUp(turnKey);
        state.SkipWithError("the camera did not turn");
        return;
    }
    const double firstTurnPerFrame = double(firstRebuilt) / double(frames);

    benchratio::PairTimer timer;
    uint32_t laterRebuilt = 0;
    int laterFrames = 0;
    double ownMs = 0, allDriverMs = 0;
    for (auto _ : state) {
        uint32_t rebuilt = 0;
        const bool ok = timer.Work(state, [&] {
            const bool turned = turn(frameMs, driverMs, frames, rebuilt);
            laterFrames += frames;
            ownMs += frameMs - driverMs;
            allDriverMs += driverMs;
            return turned;
        });
        laterRebuilt += rebuilt;
        // The baseline: as many frames of the camera standing still.
        const int stillFrames = frames;
        timer.Baseline([&] {
            for (int i = 0; i < stillFrames; ++i)
                p.view->Redraw();
            return true;
        });
        if (!ok) {
            state.SkipWithError("the camera did not turn");
            break;
        }
    }
    p.view->OnKeyUp(turnKey);
    timer.Report(state);
    state.counters["first_turn_tiles_per_frame"] = firstTurnPerFrame;
    state.counters["tiles_per_frame"] = laterFrames ? double(laterRebuilt) / laterFrames : 0.0;
    state.counters["frames_per_turn"] = double(frames);
    state.counters["own_ms_per_frame"] = laterFrames ? ownMs / laterFrames : 0.0;
    state.counters["driver_ms_per_frame"] = laterFrames ? allDriverMs / laterFrames : 0.0;
    state.counters["first_frame_ms"] = Median(firstMs);
    state.counters["warm_frame_ms"] = Median(warmMs);
    state.counters["first_frame_tiles"] = Median(firstTiles);
    state.counters["first_frame_ratio"] = Median(firstRatios);
    state.counters["timed_first_frame_ms"] = timedFrame.firstMs;
    state.counters["timed_first_frame_driver_ms"] = timedFrame.firstDriverMs;
    state.counters["timed_warm_frame_ms"] = timedFrame.warmMs;
    state.counters["timed_warm_frame_driver_ms"] = timedFrame.warmDriverMs;
}

// ---------------------------------------------------------------------------
// Tracks opened from project files

// What one frame drew of the terrain: the list names it called and the buffer
// names it bound, through a copy of the GL table that notes them.
struct DrawnNames
{
    std::set<unsigned> lists, buffers;
};

DrawnNames& Drawn()
{
    static DrawnNames drawn;
    return drawn;
}

gl::FunctionTable NotingTable(const gl::FunctionTable& source)
{
    gl::FunctionTable t = source;
    t.callList = [inner = source.callList](unsigned list) {
        Drawn().lists.insert(list);
        inner(list);
    };
    t.bindBuffer = [inner = source.bindBuffer](unsigned target, unsigned buffer) {
        if (buffer != 0)
            Drawn().buffers.insert(buffer);
        inner(target, buffer);
    };
    return t;
}

// Each tile's level of detail and the seams it stitches, as the renderer
// chooses them for its current terrain window: what a tile's mesh takes from
// where the camera is.
std::vector<int> TileLevels(const COpenGLTerrainRenderer& renderer, const CTrackPOD& track)
{
    const int side = renderer.GetTilesPerSide();
    std::vector<int> levels(size_t(side) * size_t(side));
    for (int x = 0; x < side; ++x)
        for (int z = 0; z < side; ++z) {
            int level = 0;
            NeighbourLevels neighbours{};
            renderer.ChooseTileLods(&track, x, z, level, neighbours);
            levels[size_t(x * side + z)] = level * 16 + CoarseNeighbourMask(level, neighbours);
        }
    return levels;
}

// The tiles and chunks whose geometry the last frame drew, by index and name.
struct DrawnGeometryNames
{
    std::vector<std::pair<int, unsigned>> tiles, chunks;
};

DrawnGeometryNames GeometryDrawn(const COpenGLTerrainRenderer& renderer)
{
    const DrawnNames& drawn = Drawn();
    DrawnGeometryNames out;
    const auto& tiles = renderer.GetTiles();
    for (size_t i = 0; i < tiles.size(); ++i) {
        const auto& t = tiles[i];
        if (t.terrainList && drawn.lists.count(t.terrainList))
            out.tiles.push_back({int(i), t.terrainList});
        else if (t.buffer && drawn.buffers.count(t.buffer))
            out.tiles.push_back({int(i), t.buffer});
    }
    const auto& chunks = renderer.GetChunks();
    for (size_t i = 0; i < chunks.size(); ++i) {
        const auto& c = chunks[i];
        if (c.list && drawn.lists.count(c.list))
            out.chunks.push_back({int(i), c.list});
        else if (c.buffer && drawn.buffers.count(c.buffer))
            out.chunks.push_back({int(i), c.buffer});
    }
    return out;
}

// One frame's count of what the frame before drew and this one rebuilt:
// moved = its level of detail or a seam changed with the camera, needless = not.
struct RebuiltAgain
{
    int moved = 0, needless = 0;
};

RebuiltAgain CountRebuiltAgain(const COpenGLTerrainRenderer& renderer, const DrawnGeometryNames& before,
                               const std::vector<int>& levelsBefore, const std::vector<int>& levelsAfter)
{
    RebuiltAgain out;
    const int side = renderer.GetTilesPerSide(), chunkSide = renderer.GetChunksPerSide();
    auto moved = [&](int tile) {
        return size_t(tile) >= levelsBefore.size() || size_t(tile) >= levelsAfter.size() ||
               levelsBefore[size_t(tile)] != levelsAfter[size_t(tile)];
    };
    const auto& tiles = renderer.GetTiles();
    for (const auto& [index, name] : before.tiles) {
        const auto& t = tiles[size_t(index)];
        if (t.valid && (t.terrainList == name || t.buffer == name))
            continue;
        (moved(index) ? out.moved : out.needless)++;
    }
    const auto& chunks = renderer.GetChunks();
    for (const auto& [index, name] : before.chunks) {
        const auto& c = chunks[size_t(index)];
        if (c.valid && (c.list == name || c.buffer == name))
            continue;
        // A chunk is rebuilt when any of its 16 tiles must be.
        const int cx = index / chunkSide, cz = index % chunkSide;
        bool any = false;
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i)
                any = any || moved((4 * cx + i) * side + 4 * cz + j);
        (any ? out.moved : out.needless)++;
    }
    return out;
}

// The tracks: one with its two textures in the Art folder (8-bit heights), the
// spline and Full Map grids (level of detail), and a version 6 track.
constexpr const char* kProjectFiles[] = {"project-v3-scene.oml", "project-v17-mode2.oml",
                                         "project-v17-mode3.oml", "project-v24-version6.oml"};

void BM_WholeWorldOpenedTrack(benchmark::State& state)
{
    TurnProgram& p = Program();
    const std::string name = kProjectFiles[state.range(0)];
    const bool flying = state.range(1) != 0;
    // The program's default settings, or the fast paths off (every tile of the
    // window drawn from its own list, nothing culled).
    ProgramSettings& settings = Settings();
    const int savedFastPaths = settings.fastRenderPaths;
    settings.fastRenderPaths = int(state.range(2));
    struct RestoreFastPaths
    {
        int& setting;
        int value;
        ~RestoreFastPaths() { setting = value; }
    } restore{settings.fastRenderPaths, savedFastPaths};
    if (!p.ok) {
        state.SkipWithError("the program could not be started");
        return;
    }
    // The textures the scene's track names, where an open looks for them.
    std::error_code error;
    for (const char* texture : {"GRASS.RAW", "DIRT.RAW"})
        std::filesystem::copy_file(std::filesystem::path(ORMEL_TEST_DATA) / "ART" / texture,
                                   p.folder / "Art" / texture,
                                   std::filesystem::copy_options::overwrite_existing, error);
    if (!p.app->Document()->OpenDocumentFile((std::filesystem::path(ORMEL_TEST_DATA) / name).string())) {
        state.SkipWithError("the project file could not be opened");
        return;
    }
    p.view = p.app->Frame()->View();
    if (!p.view) {
        state.SkipWithError("no view");
        return;
    }
    p.view->SetFlightClock([&p] { return p.now; });
    p.view->ApplyViewDistance();
    TurnProgram::Settle();
    // The camera over the middle of the world, looking north.
    auto home = [&] {
        p.view->OnMapDoubleClick(64, 64, 0, 0, 128, 128);
        p.view->OnKeyDown(platform::VK_HOME, false, false);
        p.view->OnKeyUp(platform::VK_HOME);
        p.view->Redraw();
    };
    home();
    auto* surface = qobject_cast<QOpenGLWidget*>(p.view->GLSurface());
    if (!surface || !surface->isValid() || p.view->OpenGLGivenUp() || !gl::GetFunctionTable()) {
        state.SkipWithError("no OpenGL context (run under a display)");
        return;
    }
    const CTrackPOD& track = p.app->Document()->track;
    COpenGLTerrainRenderer& renderer = p.view->Renderer();
    int textures = 0;
    for (int i = 0; i < 4096; ++i)
        if (const TextureDBEntry* e = p.view->TerrainTdb().Get(i); e && !e->pixels.empty())
            ++textures;

    // Every frame from here on notes what it draws; the driver's own table
    // comes back at the end.
    auto* table = const_cast<gl::FunctionTable*>(gl::GetFunctionTable());
    const gl::FunctionTable plain = *table;
    *table = NotingTable(plain);

    uint32_t rebuilt = 0;
    int frames = 0;
    RebuiltAgain again;
    DrawnGeometryNames previous;
    auto frame = [&](const std::function<void()>& step) {
        const std::vector<int> levelsBefore = TileLevels(renderer, track);
        previous = GeometryDrawn(renderer);
        Drawn() = {};
        const uint32_t before = renderer.GetTileRebuildCounter();
        step();
        rebuilt += renderer.GetTileRebuildCounter() - before;
        const RebuiltAgain r =
            CountRebuiltAgain(renderer, previous, levelsBefore, TileLevels(renderer, track));
        again.moved += r.moved;
        again.needless += r.needless;
        ++frames;
    };
    auto keys = [&](bool down) {
        for (const int key : flying ? std::vector<int>{platform::VK_UP, platform::VK_RIGHT}
                                    : std::vector<int>{platform::VK_RIGHT}) {
            if (down)
                p.view->OnKeyDown(key, false, false);
            else
                p.view->OnKeyUp(key);
        }
    };
    // A whole turn with the key held, or a stretch of flight; false when the
    // camera did not turn (or did not move).
    constexpr int kFlightFrames = 120;
    auto run = [&] {
        // The frame before the first: drawn where the camera stands now.
        Drawn() = {};
        p.view->Redraw();
        keys(true);
        int travelled = 0, count = 0;
        const int startX = renderer.GetTerrainWindow().centreX, startZ = renderer.GetTerrainWindow().centreZ;
        bool moved = false;
        while (flying ? count < kFlightFrames : travelled < 3600 && count < 2000) {
            const int yaw = p.view->Yaw();
            frame([&] { p.Step(); });
            travelled += ((p.view->Yaw() - yaw) % 3600 + 3600) % 3600;
            moved = moved || renderer.GetTerrainWindow().centreX != startX ||
                    renderer.GetTerrainWindow().centreZ != startZ;
            ++count;
        }
        keys(false);
        // The flight comes to rest before the next stretch.
        for (int i = 0; i < 40; ++i)
            p.Step();
        return flying ? moved : travelled >= 3600;
    };

    // The first turn or flight sees ground no frame drew before.
    bool ok = run();
    const double firstPerFrame = frames ? double(rebuilt) / frames : 0.0;
    const RebuiltAgain firstAgain = again;
    rebuilt = 0;
    frames = 0;
    again = {};

    benchratio::PairTimer timer;
    for (auto _ : state) {
        if (!ok)
            break;
        if (flying)
            home();
        const int before = frames;
        ok = timer.Work(state, run);
        // The baseline: as many frames of the camera standing still.
        const int stillFrames = frames - before;
        timer.Baseline([&] {
            for (int i = 0; i < stillFrames; ++i)
                p.view->Redraw();
            return true;
        });
    }
    *table = plain;
    if (!ok) {
        state.SkipWithError(flying ? "the camera did not fly" : "the camera did not turn");
        return;
    }
    timer.Report(state);
    state.counters["textures"] = textures;
    state.counters["first_tiles_per_frame"] = firstPerFrame;
    state.counters["first_needless"] = firstAgain.needless;
    state.counters["tiles_per_frame"] = frames ? double(rebuilt) / frames : 0.0;
    state.counters["moved_lod_per_frame"] = frames ? double(again.moved) / frames : 0.0;
    state.counters["needless"] = again.needless;
    state.counters["frames"] = frames;
    // What a frame drew is rebuilt by the next only when its level of detail
    // moved with the camera; turning on the spot moves none.
    if (firstAgain.needless > 0 || again.needless > 0)
        state.SkipWithError(
            "a frame rebuilt a tile or chunk the frame before drew, with the same level of detail");
    else if (!flying && rebuilt > 0)
        state.SkipWithError("turning again rebuilt tiles the first turn built");
}

} // namespace

// A new track by command and its size: version 6 at 512 cells with spline
// heights and with the Full Map, version 6 at 256 cells with 16-bit heights,
// and a classic 8-bit track.
BENCHMARK(BM_WholeWorldTurn)
    ->ArgNames({"new_track", "cells"})
    ->Args({33266, 512})
    ->Args({33267, 512})
    ->Args({33256, 256})
    ->Args({33214, 256})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// A project file (the textured scene, spline grid, Full Map grid, version 6),
// the motion (turning on the spot, or flying ahead while turning) and the
// fast paths (on by default; off for a flight over the two grids with level
// of detail).
BENCHMARK(BM_WholeWorldOpenedTrack)
    ->ArgNames({"track", "flying", "fast_paths"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}, {1}})
    ->Args({1, 1, 0})
    ->Args({2, 1, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
