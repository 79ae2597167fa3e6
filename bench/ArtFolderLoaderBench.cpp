// The Textures window's folder pane: how long the Art-folder loader takes to
// show the first page and to fill a whole page of 256 HD-only textures, and
// how long Refresh takes to bring 100 PNGs of 2,048 x 2,048 up to date.

#include "art/ArtFolderLoader.h"
#include "art/ImageWriters.h"
#include "art/LegacyArt.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <condition_variable>
#include <cstdio>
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

// The baseline: reading every file of the folder once, the least any listing of
// its pictures must do.
double ReadAllSeconds(const fs::path& folder)
{
    const auto start = std::chrono::steady_clock::now();
    std::vector<char> bytes;
    std::size_t total = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::FILE* file = std::fopen(entry.path().c_str(), "rb");
        if (!file)
            continue;
        bytes.resize(std::size_t(entry.file_size()));
        total += std::fread(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    benchmark::DoNotOptimize(total);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void FirstAndFullPage(benchmark::State& state)
{
    const fs::path folder = MakeFolder("ormel-bench-pages-");
    WritePngs(folder, 256, 256);
    for (auto _ : state) {
        std::mutex mutex;
        std::condition_variable posted;
        int pages = 0;
        ArtFolderLoader loader;
        {
            std::lock_guard lock(loader.Mutex());
            loader.pageSize = 256;
        }
        const auto start = std::chrono::steady_clock::now();
        double first = 0;
        loader.Start({folder.string(), "", {}}, [&](int, int page) {
            std::lock_guard lock(mutex);
            pages += page == 1;
            posted.notify_all();
        });
        bool full = false;
        const auto deadline = start + std::chrono::minutes(5);
        while (!full && std::chrono::steady_clock::now() < deadline) {
            std::unique_lock lock(mutex);
            posted.wait_for(lock, std::chrono::seconds(1));
            if (pages > 0 && first == 0)
                first = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::lock_guard shared(loader.Mutex());
            full = loader.filled >= 256;
        }
        const double whole = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        loader.Stop();
        if (!full) {
            state.SkipWithError("the loader never filled its page");
            break;
        }
        const double baseline = ReadAllSeconds(folder);
        state.counters["first_page_s"] = first;
        state.counters["full_page_s"] = whole;
        state.counters["baseline_read_s"] = baseline;
        state.counters["full_page_x_read"] = baseline > 0 ? whole / baseline : 0;
    }
    fs::remove_all(folder);
}
BENCHMARK(FirstAndFullPage)->Iterations(1)->Unit(benchmark::kSecond);

void RefreshLargePngs(benchmark::State& state)
{
    const fs::path folder = MakeFolder("ormel-bench-refresh-");
    WritePngs(folder, 100, 2048);
    for (auto _ : state) {
        ConversionReport report;
        const auto start = std::chrono::steady_clock::now();
        const int converted = ConvertFolderToLegacyArt(folder.string(), true, nullptr, nullptr, report);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(converted);
        state.PauseTiming();
        if (converted < 100) {
            state.SkipWithError("Refresh converted fewer than the 100 pictures");
            break;
        }
        const double baseline = ReadAllSeconds(folder);
        state.counters["baseline_read_s"] = baseline;
        state.counters["refresh_x_read"] = baseline > 0 ? seconds / baseline : 0;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() != ".png")
                fs::remove(entry.path());
        state.ResumeTiming();
    }
    fs::remove_all(folder);
}
BENCHMARK(RefreshLargePngs)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
