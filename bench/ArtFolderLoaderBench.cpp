// The Textures window's folder pane: how long the Art-folder loader takes to
// show the first page and to fill a whole page of 256 HD-only textures, and
// how long Refresh takes to bring 100 PNGs of 2,048 x 2,048 up to date. The
// baseline of each: the same PNGs read whole and decoded, one after another,
// with the decoder both of them use.

#include "BenchRatio.h"
#include "art/ArtFiles.h"
#include "art/ArtFolderLoader.h"
#include "art/ImageDecode.h"
#include "art/ImageWriters.h"
#include "art/LegacyArt.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path MakeFolder(const char* stem)
{
    std::random_device random;
    fs::path folder = fs::temp_directory_path() /
                      (std::string(stem) + std::to_string(::getpid()) + "-" + std::to_string(random()));
    fs::create_directories(folder);
    return folder;
}

void WritePngs(const fs::path& folder, int count, int side)
{
    const int stride = (side * 3 + 3) & ~3;
    std::vector<uint8_t> pixels(std::size_t(stride) * std::size_t(side));
    for (int n = 0; n < count; ++n) {
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(n * 7 + int(i % 97));
        std::string err;
        std::string name = "hd";
        name += std::to_string(n);
        name += ".png";
        WritePngFileBgr((folder / name).string(), pixels, side, side, stride, err);
    }
}

// The baseline: every PNG of the folder read whole and decoded with the
// texture decoder the loader and Refresh decode with; false when one fails.
bool DecodeAllPngs(const fs::path& folder, int expected)
{
    int decoded = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".png")
            continue;
        const std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(entry.path().string());
        if (!bytes)
            return false;
        std::string err;
        const std::optional<DecodedImage> image =
            DecodeTextureRgb(*bytes, entry.path().filename().string(), err);
        if (!image)
            return false;
        benchmark::DoNotOptimize(image->pixels.data());
        ++decoded;
    }
    return decoded == expected;
}

void FirstAndFullPage(benchmark::State& state)
{
    const fs::path folder = MakeFolder("ormel-bench-pages-");
    WritePngs(folder, 256, 256);
    benchratio::PairTimer timer;
    double first = 0;
    for (auto _ : state) {
        if (!timer.Baseline([&] { return DecodeAllPngs(folder, 256); })) {
            state.SkipWithError("the PNGs did not decode");
            break;
        }
        std::mutex mutex;
        std::condition_variable posted;
        int pages = 0;
        first = 0;
        ArtFolderLoader loader;
        {
            std::lock_guard lock(loader.Mutex());
            loader.pageSize = 256;
        }
        const bool full = timer.Work(state, [&] {
            const auto start = std::chrono::steady_clock::now();
            loader.Start({folder.string(), "", {}}, [&](int, int page) {
                std::lock_guard lock(mutex);
                pages += page == 1;
                posted.notify_all();
            });
            bool filled = false;
            const auto deadline = start + std::chrono::minutes(5);
            while (!filled && std::chrono::steady_clock::now() < deadline) {
                std::unique_lock lock(mutex);
                posted.wait_for(lock, std::chrono::seconds(1));
                if (pages > 0 && first == 0)
                    first = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                std::lock_guard shared(loader.Mutex());
                filled = loader.filled >= 256;
            }
            return filled;
        });
        loader.Stop();
        if (!full) {
            state.SkipWithError("the loader never filled its page");
            break;
        }
    }
    timer.Report(state);
    // The loader decodes on a thread of its own: the processor time of this
    // one says nothing about it.
    state.counters.erase("cpu_ratio");
    state.counters["first_page_s"] = first;
    fs::remove_all(folder);
}
BENCHMARK(FirstAndFullPage)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void RefreshLargePngs(benchmark::State& state)
{
    const fs::path folder = MakeFolder("ormel-bench-refresh-");
    WritePngs(folder, 100, 2048);
    benchratio::PairTimer timer;
    for (auto _ : state) {
        if (!timer.Baseline([&] { return DecodeAllPngs(folder, 100); })) {
            state.SkipWithError("the PNGs did not decode");
            break;
        }
        int converted = 0;
        timer.Work(state, [&] {
            ConversionReport report;
            converted = ConvertFolderToLegacyArt(folder.string(), true, nullptr, nullptr, report);
            return true;
        });
        if (converted < 100) {
            state.SkipWithError("Refresh converted fewer than the 100 pictures");
            break;
        }
        // The next run starts from the PNGs alone again.
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() != ".png")
                fs::remove(entry.path());
    }
    timer.Report(state);
    fs::remove_all(folder);
}
BENCHMARK(RefreshLargePngs)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
