#include "track/TrackPOD.h"
#include "track/TrackPODArt.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kTextures = 1000;
constexpr int kSide = 64;

// An Art folder of kTextures .RAW files in mixed letter case, every tenth
// without its .ACT, removed when the program ends.
struct ArtFolder
{
    ArtFolder()
    {
        path = fs::temp_directory_path() / ("ormel-artbench-" + std::to_string(::getpid()));
        fs::create_directories(path);
        std::vector<char> raw(static_cast<std::size_t>(kSide) * kSide);
        std::vector<char> act(768);
        for (int i = 0; i < kTextures; ++i) {
            for (std::size_t p = 0; p < raw.size(); ++p)
                raw[p] = static_cast<char>((p + static_cast<std::size_t>(i)) & 0xFF);
            for (std::size_t c = 0; c < act.size(); ++c)
                act[c] = static_cast<char>((c * 7 + static_cast<std::size_t>(i)) & 0xFF);
            const std::string stem = (i % 2 ? "tex" : "TEX") + std::to_string(i);
            std::ofstream(path / (stem + ".raw"), std::ios::binary)
                .write(raw.data(), std::streamsize(raw.size()));
            if (i % 10 != 0)
                std::ofstream(path / (stem + ".Act"), std::ios::binary)
                    .write(act.data(), std::streamsize(act.size()));
        }
    }
    ~ArtFolder()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

void BM_LoadTrackArt1000(benchmark::State& state)
{
    static const ArtFolder folder;
    CTrackPOD track;
    std::array<uint8_t, 1024> entries{};
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            entries[static_cast<std::size_t>(i) * 4 + c] = static_cast<uint8_t>((i * (c + 3)) & 0xFF);
    track.palette.Set("ART\\BENCH.ACT", entries);
    const std::string art = folder.path.string();
    std::string report;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kTextures; ++i) {
            auto entry = std::make_unique<TextureEntry>();
            entry->Set("ART\\TEX" + std::to_string(i) + ".RAW", kSide, kSide, nullptr);
            track.terrainTextures.Set(i, std::move(entry));
        }
        state.ResumeTiming();
        const bool loaded = trackart::LoadTextures(track, art, report);
        benchmark::DoNotOptimize(loaded);
        if (!loaded)
            state.SkipWithError("a texture was not found");
    }
    state.SetItemsProcessed(state.iterations() * kTextures);
}
BENCHMARK(BM_LoadTrackArt1000)->Unit(benchmark::kMillisecond);

} // namespace
