// One refresh of the Lighting dialog as every drag on the sun pad makes it:
// the shade map of a 512 x 512 world and both previews painted. Run with
// QT_QPA_PLATFORM=offscreen.

#include "atmosphere/ui/LightingDlg.h"
#include "atmosphere/ui/SunPadCtrl.h"
#include "platform/ui/Controls.h"
#include "track/TrackPOD.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <vector>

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
    double refreshing = 0;
    double filling = 0;
    for (auto _ : state) {
        // A pad move: the dialog recomputes the shade map and both previews repaint.
        const auto start = std::chrono::steady_clock::now();
        pad->SetPoint(double(1000 + (step++ % 64) * 256), -20000.0);
        const QPixmap terrainShot = terrain->grab();
        const QPixmap cubeShot = cube->grab();
        const auto refreshed = std::chrono::steady_clock::now();
        // The baseline: one plain fill of the shade map's cells and of both previews' pixels.
        std::vector<uint8_t> shade(std::size_t(track.GetWorldCells()) * std::size_t(track.GetWorldCells()));
        std::fill(shade.begin(), shade.end(), uint8_t(step));
        QImage terrainFill(terrainShot.size(), QImage::Format_RGB32);
        terrainFill.fill(0xFF808080u);
        QImage cubeFill(cubeShot.size(), QImage::Format_RGB32);
        cubeFill.fill(0xFF808080u);
        benchmark::DoNotOptimize(shade.data());
        benchmark::DoNotOptimize(terrainFill.constBits());
        benchmark::DoNotOptimize(cubeFill.constBits());
        refreshing += std::chrono::duration<double>(refreshed - start).count();
        filling += std::chrono::duration<double>(std::chrono::steady_clock::now() - refreshed).count();
        if (terrainShot.isNull() || cubeShot.isNull()) {
            state.SkipWithError("a preview could not be drawn");
            break;
        }
    }
    state.counters["refresh_x_fill"] = filling > 0 ? refreshing / filling : 0;
}
BENCHMARK(BM_LightingRefresh512)->Unit(benchmark::kMillisecond);

} // namespace
