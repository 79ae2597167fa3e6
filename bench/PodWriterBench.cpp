// Write POD of a large track: a version-6 512-cell Full Map track with a few
// thousand textures and models, built and written through the safe final
// write, beside a plain copy of as many bytes in the same run.

#include "BenchRatio.h"
#include "pod/PodWriter.h"
#include "track/TrackPOD.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Fills a fresh track with the given number of 256 x 256 textures and 200 models of 200,000 bytes
// each. The reset comes first, so the flags, world size and name set after it stay.
void BuildLargeTrack(CTrackPOD& track, int textures)
{
    track.ResetToNewTrack();
    track.gameFlags = 1;
    track.SetWorldSize(true, 512, true);
    track.terrain.SetMode(kTerrainFullMap);
    track.SetWorldName("BIGTRACK");
    std::vector<uint8_t> pixels(256 * 256);
    // The cast keeps the low eight bits, so sample 20 (260) becomes 4. As 13 is odd, each row of
    // 256 holds every byte value once.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i * 13);
    for (int slot = 0; slot < textures; ++slot) {
        auto texture = std::make_unique<TextureEntry>();
        texture->Set("ART\\T" + std::to_string(slot) + ".RAW", 256, 256, pixels.data());
        // Terrain slots fill first; the remaining textures go to the model slots, counted from 0
        // again.
        if (slot < CTrackPOD::kTerrainTextureSlots)
            track.terrainTextures.Set(slot, std::move(texture));
        else
            track.modelTextures.Set(slot - CTrackPOD::kTerrainTextureSlots, std::move(texture));
    }
    std::vector<uint8_t> bin(200000, 0);
    bin[0] = 20;
    for (int slot = 0; slot < 200; ++slot) {
        auto model = std::make_unique<CTrackModel>();
        model->LoadFromBytes(bin, "MODELS\\M" + std::to_string(slot) + ".BIN");
        track.models.Set(slot, std::move(model));
    }
}

// The same number of bytes written to a new file, synced and renamed: the baseline.
bool PlainCopy(const std::vector<uint8_t>& block, uint64_t bytes, const fs::path& target)
{
    const fs::path temporary = target.string() + ".plain";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file)
        return false;
    uint64_t left = bytes;
    bool ok = true;
    while (left > 0 && ok) {
        // The last piece may be shorter than the block: 2.5 MiB goes out as 1, 1 and 0.5 MiB.
        const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(left, block.size()));
        ok = std::fwrite(block.data(), 1, n, file) == n;
        left -= n;
    }
    // Each call stands before "&& ok", so it runs even after a failed write and the file is closed
    // in any case. The flush must precede fsync, which does not see bytes still in the stdio
    // buffer.
    ok = std::fflush(file) == 0 && ok;
    ok = ::fsync(fileno(file)) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    std::error_code ec;
    fs::rename(temporary, target.string() + ".copy", ec);
    return ok && !ec;
}

void BM_WritePodOfALargeTrack(benchmark::State& state)
{
    CTrackPOD track;
    BuildLargeTrack(track, static_cast<int>(state.range(0)));
    const fs::path folder =
        fs::temp_directory_path() / ("ormel-podwriter-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path target = folder / "BIG.POD";
    std::vector<uint8_t> fog(32768, 0);
    PodWriteOptions options;
    options.defaultFogMap = fog;
    options.scratchFolder = folder.string();
    const std::vector<uint8_t> block(1024 * 1024, 0x5A);
    benchratio::PairTimer timer;
    uint64_t bytes = 0;
    for (auto _ : state) {
        PodWriteResult result;
        // The work runs before its baseline here, since the plain copy needs the size of the pod
        // just written.
        if (!timer.Work(state, [&] { return WriteTrackPod(track, target.string(), options, result); })) {
            state.SkipWithError("the pod could not be written");
            break;
        }
        bytes = fs::file_size(target);
        if (!timer.Baseline([&] { return PlainCopy(block, bytes, folder / "PLAIN"); })) {
            state.SkipWithError("the plain copy failed");
            break;
        }
    }
    timer.Report(state);
    state.counters["pod_MB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
    fs::remove_all(folder);
}

} // namespace

// The arguments are texture counts: at 65,536 bytes each, 2,048 make 128 MiB of pixels and 5,120
// make 320 MiB. Manual time keeps the plain copy in the loop out of the reported time.
BENCHMARK(BM_WritePodOfALargeTrack)
    ->Arg(2048)
    ->Arg(5120)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
