// Painting the Textures window's track pane with a full track: 1,024 textures
// of 64 x 64 drawn as 32-pixel thumbnails into a pane tall enough to show them
// all, so every thumbnail is stretched each time. Runs on any Qt platform
// (offscreen will do).

#include "GLBenchContext.h"
#include "art/TexturePanes.h"
#include "art/ui/TexturesDlg.h"
#include "render/TextureDB.h"
#include "track/TrackPOD.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <chrono>
#include <string>
#include <vector>

namespace {

void PaintFullTrackPane(benchmark::State& state)
{
    glbench::App();
    CTrackPOD track;
    CTextureDB list;
    for (int n = 0; n < 1024; ++n) {
        std::vector<uint8_t> pixels(64 * 64);
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(n + int(i % 61));
        list.Add(pixels, 64, 64, "ART\\T" + std::to_string(n) + ".RAW");
    }
    COrmelTexturesDlg window(nullptr, nullptr);
    window.SetThumbnailSize(0); // edge 32
    window.SetTrackPOD(&track, &list);
    window.SelectTexture(100);
    const int pitch = TrackPanePitch(window.Edge());
    const int columns = window.TrackColumns();
    const QSize size(2 + columns * pitch, 2 + (1024 + columns - 1) / columns * pitch);
    QImage target(size, QImage::Format_RGB32);
    double paintSeconds = 0;
    double fillSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QPainter painter(&target);
        window.PaintTrackPane(painter, size);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
        const auto painted = std::chrono::steady_clock::now();
        // The baseline: one plain fill of the same pixels.
        QImage plain(size, QImage::Format_RGB32);
        plain.fill(0xFF808080u);
        benchmark::DoNotOptimize(plain.constBits());
        paintSeconds += std::chrono::duration<double>(painted - start).count();
        fillSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - painted).count();
    }
    // A pane of one colour means nothing was drawn.
    if (target.pixel(0, 0) == target.pixel(size.width() / 2, size.height() / 2) &&
        target.pixel(0, 0) == target.pixel(pitch / 2, pitch / 2))
        state.SkipWithError("the pane was not painted");
    state.counters["paint_x_fill"] = fillSeconds > 0 ? paintSeconds / fillSeconds : 0;
    state.counters["thumbnails"] = 1024;
    state.counters["columns"] = columns;
}
BENCHMARK(PaintFullTrackPane)->Unit(benchmark::kMillisecond);

} // namespace
