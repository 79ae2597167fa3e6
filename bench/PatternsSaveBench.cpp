// Saving a full patterns file: 256 patterns, each with the largest preview a
// capture makes (3 x 3 tiles at 32 pixels, 96 x 96), through the safe save
// (temporary file, flush to disk, rename).

#include "roads/PatternFile.h"
#include "roads/PatternSet.h"
#include "track/TrackPOD.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <memory>

namespace {

CPatternSet FullSet()
{
    CTrackPOD track;
    for (int slot = 0; slot < 9; ++slot) {
        std::vector<uint8_t> pixels(256 * 256, static_cast<uint8_t>(slot * 20));
        auto entry = std::make_unique<TextureEntry>();
        entry->Set("ART\\T" + std::to_string(slot), 256, 256, pixels.data());
        track.terrainTextures.Set(slot, std::move(entry));
    }
    for (int i = 0; i < 9; ++i)
        track.terrain.GetTileMap()[static_cast<std::size_t>(i / 3) * track.GetWorldCells() + i % 3] =
            static_cast<uint16_t>(i);
    PatternPalette palette{};
    CPatternSet set;
    for (int i = 0; i < CPatternSet::kMaxPatterns; ++i) {
        CTexturePattern pattern;
        pattern.BuildFromArea(track, palette, 0, 0, 2, 2);
        pattern.name = "Pattern " + std::to_string(i);
        set.Add(std::move(pattern));
    }
    return set;
}

void BM_SaveFullPatternsFile(benchmark::State& state)
{
    const CPatternSet set = FullSet();
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "ormel-bench-patterns.omp";
    for (auto _ : state) {
        if (!set.Save(path))
            state.SkipWithError("save failed");
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_SaveFullPatternsFile)->Unit(benchmark::kMillisecond);

} // namespace
