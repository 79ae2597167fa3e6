/*
 * Times the build of an optimized palette for 3,000 textures and, on its own, the merge step over
 * a synthetic histogram. The first benchmark writes the texture files into a temporary folder once
 * per process; the track's entries name those files by number, so the loop that writes them and
 * the loop that registers them must keep the same names and count. The second uses no files and
 * sets up a new histogram in each iteration with the clock stopped.
 */
#include "art/PaletteBuilder.h"
#include "track/TrackPOD.h"

#include <array>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kTerrainTextures = 1000;
constexpr int kModelTextures = 2000;

// An Art folder of textures with their own palettes: 64 x 64 terrain
// textures and model textures of 64 and 256 pixels, spread over the colour
// space so that the merge has tens of thousands of buckets to work on.
// Removed when the program ends.
struct ArtFolder
{
    ArtFolder()
    {
        // The process id keeps two runs at the same time from sharing, and deleting, one folder.
        path = fs::temp_directory_path() / ("ormel-palettebench-" + std::to_string(::getpid()));
        fs::create_directories(path);
        for (int i = 0; i < kTerrainTextures + kModelTextures; ++i) {
            const int side = i % 5 == 0 ? 256 : 64;
            std::vector<char> raw(static_cast<std::size_t>(side) * side);
            for (std::size_t p = 0; p < raw.size(); ++p)
                raw[p] = static_cast<char>((p * 31 + p / side * 7 + static_cast<std::size_t>(i)) & 0xFF);
            std::vector<char> act(768);
            for (std::size_t c = 0; c < 256; ++c) {
                // k runs on from one texture to the next. Entry 5 of texture 2 has k = 517, which
                // gives the bytes 65, 37, 20. Without the added quotients every texture would get
                // the same 256 colours, because the products repeat every 256 steps.
                const std::size_t k = c + static_cast<std::size_t>(i) * 256;
                act[c * 3 + 0] = static_cast<char>((k * 13) & 0xFF);
                act[c * 3 + 1] = static_cast<char>((k * 7 + k / 256) & 0xFF);
                act[c * 3 + 2] = static_cast<char>((k * 3 + k / 97) & 0xFF);
            }
            const std::string stem = "TEX" + std::to_string(i);
            std::ofstream(path / (stem + ".RAW"), std::ios::binary)
                .write(raw.data(), std::streamsize(raw.size()));
            std::ofstream(path / (stem + ".ACT"), std::ios::binary)
                .write(act.data(), std::streamsize(act.size()));
        }
    }
    ~ArtFolder()
    {
        // With an error code a failed removal is ignored; an exception leaving a destructor would
        // end the program.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

void BM_BuildOptimizedPalette3000(benchmark::State& state)
{
    // Static, because the library may call this function several times while it settles the
    // iteration count.
    static const ArtFolder folder;
    auto track = std::make_unique<CTrackPOD>();
    for (int i = 0; i < kTerrainTextures + kModelTextures; ++i) {
        auto entry = std::make_unique<TextureEntry>();
        entry->Set("ART\\TEX" + std::to_string(i) + ".RAW", 64, 64, nullptr);
        if (i < kTerrainTextures)
            track->terrainTextures.Set(i, std::move(entry));
        else
            track->modelTextures.Set(i - kTerrainTextures, std::move(entry));
    }
    // Every terrain texture on some cells.
    const int cells = track->terrain.GetCells();
    uint16_t* tiles = track->terrain.GetTileMap();
    // The cells take textures 0 to 999 in turn, so the terrain needs at least 1,000 cells to use
    // them all.
    for (int c = 0; c < cells * cells; ++c)
        tiles[c] = static_cast<uint16_t>(c % kTerrainTextures);

    const std::string art = folder.path.string();
    std::array<uint8_t, 1024> palette{};
    for (auto _ : state) {
        const bool built = track->BuildOptimizedPalette(palette, art);
        benchmark::DoNotOptimize(palette.data());
        if (!built)
            state.SkipWithError("no palette built");
    }
    state.SetItemsProcessed(state.iterations() * (kTerrainTextures + kModelTextures));
}
BENCHMARK(BM_BuildOptimizedPalette3000)->Unit(benchmark::kMillisecond);

// The merge alone on a histogram with every bucket filled, counts spread the
// way the square roots leave them.
void BM_MergeFullHistogram(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        palettebuilder::PaletteHistogram histogram;
        // Counts run from 2 to 3001, so no bucket set here is empty: code 1 gets 1921, code 2 gets
        // 840. The int product limits the codes to about 271,000.
        for (int code = 1; code < palettebuilder::kHistogramBuckets; ++code)
            histogram.SetCount(code, 2 + (code * 7919) % 3000);
        histogram.List();
        state.ResumeTiming();
        benchmark::DoNotOptimize(histogram.Merge({}));
    }
}
BENCHMARK(BM_MergeFullHistogram)->Unit(benchmark::kMillisecond);

} // namespace
