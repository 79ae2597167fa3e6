// One refresh of the Lighting dialog as every drag on the sun pad makes it:
// the shade map of a 512 x 512 world and both previews painted. Run with
// QT_QPA_PLATFORM=offscreen.

#include "atmosphere/ui/LightingDlg.h"
#include "atmosphere/ui/SunPadCtrl.h"
#include "platform/ui/Controls.h"
#include "track/TrackPOD.h"

#include <QApplication>
#include <QPixmap>
#include <benchmark/benchmark.h>

namespace {

QApplication& App()
{
    static int argc = 1;
    static char name[] = "ormel-bench";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

void BM_LightingRefresh512(benchmark::State& state)
{
    App();
    CTrackPOD track;
    EnlargeWorldReport report;
    if (!track.EnlargeWorldTo512(report)) {
        state.SkipWithError("the world could not be made 512 x 512");
        return;
    }
    CLightingDlg dialog;
    dialog.track = &track;
    dialog.OnInitDialog();
    auto* pad = platform::Control<CSunPadCtrl>(&dialog, CLightingDlg::kSunPad);
    QWidget* terrain = platform::Control<QWidget>(&dialog, CLightingDlg::kTerrainPreview);
    QWidget* cube = platform::Control<QWidget>(&dialog, CLightingDlg::kCubePreview);
    int step = 0;
    for (auto _ : state) {
        // A pad move: the dialog recomputes the shade map and both previews repaint.
        pad->SetPoint(double(1000 + (step++ % 64) * 256), -20000.0);
        benchmark::DoNotOptimize(terrain->grab());
        benchmark::DoNotOptimize(cube->grab());
    }
}
BENCHMARK(BM_LightingRefresh512)->Unit(benchmark::kMillisecond);

} // namespace
