// Saving a full patterns file: 256 patterns, each with the largest preview a
// capture makes (3 x 3 tiles at 32 pixels, 96 x 96), through the safe save
// (temporary file, flush to disk, rename).

#include "roads/PatternFile.h"
#include "roads/PatternSet.h"
#include "support/ScopedTempFolder.h"
#include "track/TrackPOD.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// Lays nine flat textures out as a 3 x 3 block in one corner of a track and captures that same
// block for every pattern, so the patterns differ only in their names.
CPatternSet FullSet()
{
    CTrackPOD track;
    for (int slot = 0; slot < 9; ++slot) {
        std::vector<uint8_t> pixels(256 * 256, static_cast<uint8_t>(slot * 20));
        auto entry = std::make_unique<TextureEntry>();
        entry->Set("ART\\T" + std::to_string(slot), 256, 256, pixels.data());
        track.terrainTextures.Set(slot, std::move(entry));
    }
    // The tile map is stored row by row: i = 5 is row 1, column 2, at index GetWorldCells() + 2.
    // The value written is the texture slot filled above.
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

// The baseline: the same number of bytes written to a file, flushed to disk and
// renamed over its target, as the safe save does with the patterns.
bool PlainSafeWrite(const std::filesystem::path& path, const std::vector<char>& bytes)
{
    // The temporary file sits beside its target, because rename cannot move a file to another file
    // system.
    const std::string temporary = path.string() + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file)
        return false;
    // The order matters: fflush hands the stdio buffer to the system, and only then can fsync
    // force those bytes to disk.
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() &&
                         std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
    std::fclose(file);
    // The target is replaced only after a complete write; otherwise it keeps its old contents.
    return written && std::rename(temporary.c_str(), path.c_str()) == 0;
}

void BM_SaveFullPatternsFile(benchmark::State& state)
{
    const CPatternSet set = FullSet();
    const ScopedTempFolder folder("ormel-bench-patterns-");
    const std::filesystem::path path = folder.path / "patterns.omp";
    const std::filesystem::path plain = folder.path / "patterns.plain";
    // This untimed save supplies the size for the baseline's bytes and means that every timed save
    // replaces an existing file.
    if (!set.Save(path)) {
        state.SkipWithError("save failed");
        return;
    }
    const std::vector<char> bytes(std::size_t(std::filesystem::file_size(path)), 'p');
    double saveSeconds = 0;
    double plainSeconds = 0;
    // The time the library reports covers both writes; only the counter below sets them apart. An
    // iteration that fails adds to neither sum, so the sums always cover the same iterations.
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!set.Save(path)) {
            state.SkipWithError("save failed");
            break;
        }
        const auto saved = std::chrono::steady_clock::now();
        if (!PlainSafeWrite(plain, bytes)) {
            state.SkipWithError("plain write failed");
            break;
        }
        saveSeconds += std::chrono::duration<double>(saved - start).count();
        plainSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - saved).count();
    }
    // 30 ms of saving against 20 ms of plain writing gives 1.5. The test avoids a division by zero
    // when the first iteration fails.
    state.counters["save_x_plain_write"] = plainSeconds > 0 ? saveSeconds / plainSeconds : 0;
    std::filesystem::remove(path);
    std::filesystem::remove(plain);
}
BENCHMARK(BM_SaveFullPatternsFile)->Unit(benchmark::kMillisecond);

} // namespace
