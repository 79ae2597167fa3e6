// One frame of the running program's view: a 512-cell version-6 track with
// 1,000 objects at 1,024 x 768, drawn by the software renderer and by the
// OpenGL renderer (a real context: run under a display), each beside a plain
// fill of the frame's bytes and against the view's 55-ms camera step (the
// step_ratio counter; the software frame must stay well under 1 on one core).

#include "BenchProgram.h"
#include "BenchRatio.h"
#include "app/OrmelApp.h"
#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "app/ProgramSettings.h"
#include "platform/SettingsStore.h"
#include "platform/ui/Messages.h"
#include "track/TrackObject.h"
#include "view/OrmelView.h"

#include <QApplication>
#include <QOpenGLWidget>
#include <algorithm>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

struct BenchProgram
{
    // Makes the track, fills it with objects and shows the window. Any failure leaves ok false and
    // the rest undone, so callers test ok before using the view.
    BenchProgram()
    {
        ok = started.Start("ormel-frame-bench-");
        if (!ok)
            return;
        // A new version-6 track: 512 cells.
        app->Frame()->Router().Execute(33266);
        view = app->Frame()->View();
        CTrackPOD& track = app->Document()->track;
        // The size check shows that the command really made the 512-cell track.
        ok = view && track.GetWorldCells() == 512;
        if (!ok)
            return;
        // Scatters the objects from -2048 to 2047 around the camera on both ground axes. Both
        // multipliers are odd, hence coprime to 4096, so no two objects share an x or a z. Object
        // 1 lands at 3823 - 2048 = 1775 and 2329 - 2048 = 281.
        for (int i = 0; i < 1000; ++i) {
            auto object = std::make_unique<TrackObject>();
            object->x = view->CameraX() + ((i * 7919) % 4096) - 2048;
            object->z = view->CameraY() + ((i * 104729) % 4096) - 2048;
            object->y = view->CameraAltitude() / 3;
            object->width = object->length = 4 + i % 8;
            object->height = 6;
            track.objects.Set(i, std::move(object));
        }
        Settings().alwaysShowObjects = 1;
        Settings().viewDistanceMode = 1;
        app->Frame()->resize(1200, 1000);
        app->Frame()->show();
        // Lets the events of showing and resizing the window run before the display gets its
        // measured size.
        Settle();
        view->ResizeDisplay(1024, 768);
    }
    static void Settle()
    {
        // Handling one event can post others, so a single pass might leave some waiting.
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    // Must stay above app, which is a reference into it: members are initialised in the order of
    // their declaration.
    StartedBenchProgram started;
    std::unique_ptr<COrmelApp>& app = started.app;
    COrmelView* view = nullptr;
    bool ok = false;
};

// Built on the first call and shared by both benchmarks, so settings left by one are still there
// for the next.
BenchProgram& Program()
{
    // Left to the end of the process: the window system goes down with it.
    static BenchProgram* program = new BenchProgram;
    return *program;
}

constexpr double kCameraStepMs = 55.0;

void RunFrames(benchmark::State& state, bool openGL)
{
    BenchProgram& p = Program();
    if (!p.ok) {
        state.SkipWithError("the program or its 512-cell track could not be made");
        return;
    }
    // Set in both directions because the program is shared, and before the redraw that has to use
    // it.
    Settings().useOpenGL = openGL ? 1 : 0;
    p.view->ApplyViewDistance();
    p.view->Redraw();
    BenchProgram::Settle();
    if (openGL) {
        auto* surface = qobject_cast<QOpenGLWidget*>(p.view->GLSurface());
        // Makes Qt initialise the widget's context and render now, without waiting for a paint
        // event; isValid below depends on that.
        if (surface)
            surface->grabFramebuffer();
        p.view->Redraw();
        if (!surface || !surface->isValid() || p.view->OpenGLGivenUp()) {
            state.SkipWithError("no OpenGL context (run under a display)");
            return;
        }
    }
    if (p.view->FrameBuffer().width != 1024 || p.view->FrameBuffer().height != 768) {
        state.SkipWithError("the frame is not 1,024 x 768");
        return;
    }
    // With nothing listed the frame would time the view without the objects it is meant to draw.
    if (p.view->DrawList().empty()) {
        state.SkipWithError("no object in view");
        return;
    }
    benchratio::PairTimer timer;
    // One byte for each pixel, 786,432 in all.
    std::vector<uint8_t> fill(std::size_t(1024) * 768);
    double workMs = 0;
    int yaw = 0;
    for (auto _ : state) {
        const bool ok = timer.Work(state, [&] {
            // Timed here as well, because step_ratio needs the total in milliseconds.
            const auto start = std::chrono::steady_clock::now();
            p.view->Redraw();
            workMs +=
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            return p.view->RedrawCount() > 0;
        });
        timer.Baseline([&] {
            // The fill value changes each time, and DoNotOptimize keeps the compiler from dropping
            // a fill that nothing reads.
            std::memset(fill.data(), ++yaw & 255, fill.size());
            benchmark::DoNotOptimize(fill.data());
            return true;
        });
        if (!ok) {
            state.SkipWithError("the frame was not drawn");
            return;
        }
    }
    timer.Report(state);
    // The mean frame time over the camera step: 11 ms gives 0.2, and above 1 the view cannot keep
    // up.
    state.counters["step_ratio"] = workMs / double(state.iterations()) / kCameraStepMs;
    state.counters["objects_listed"] = double(p.view->DrawList().size());
}

void BM_SoftwareFrame(benchmark::State& state)
{
    RunFrames(state, false);
}

void BM_OpenGLFrame(benchmark::State& state)
{
    RunFrames(state, true);
}

} // namespace

// Manual time takes each iteration's time from the code and not from the whole loop, which would
// include the baseline fill.
BENCHMARK(BM_SoftwareFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_OpenGLFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
