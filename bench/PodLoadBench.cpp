// Loading a maximal track from a pod: a 512-cell version-6 track with an
// 8-ft height map of 2048 x 2048 samples, every terrain file at its full size,
// 1,024 terrain textures and 16,384 objects. Beside it, in the same run, a
// plain read of the same pod file.

#include "BenchRatio.h"
#include "pod/PodArchive.h"
#include "track/TrackPOD.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

void PutU32(std::vector<uint8_t>& out, std::size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<std::size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

struct Item
{
    std::string name;
    std::vector<uint8_t> data;
};

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

bool WritePod(const fs::path& path, const std::vector<Item>& items)
{
    std::vector<uint8_t> head(84 + 40 * items.size(), 0);
    PutU32(head, 0, static_cast<uint32_t>(items.size()));
    uint64_t offset = head.size();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::size_t at = 84 + 40 * i;
        std::copy(items[i].name.begin(), items[i].name.end(), head.begin() + static_cast<std::ptrdiff_t>(at));
        PutU32(head, at + 32, static_cast<uint32_t>(items[i].data.size()));
        PutU32(head, at + 36, static_cast<uint32_t>(offset));
        offset += items[i].data.size();
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
    for (const Item& item : items)
        out.write(reinterpret_cast<const char*>(item.data.data()), static_cast<std::streamsize>(item.data.size()));
    return static_cast<bool>(out);
}

bool WriteMaximalPod(const fs::path& path)
{
    constexpr int kCells = 512;
    constexpr std::size_t kCellCount = static_cast<std::size_t>(kCells) * kCells;
    CTrackPOD source;
    if (!source.SetWorldSize(true, kCells, true))
        return false;
    source.gameFlags = 1;
    source.SetWorldName("MAXIMAL");
    source.SetTrackName("Maximal");
    for (long i = 0; i < CTrackPOD::kObjectSlots; ++i) {
        auto object = std::make_unique<TrackObject>();
        object->x = static_cast<int32_t>((i * 97) % (kCells * 64));
        object->z = static_cast<int32_t>((i * 31) % (kCells * 64));
        object->length = 8;
        source.objects.Set(i, std::move(object));
    }
    platform::ByteWriter situation;
    source.WriteSituationFile(situation);
    platform::ByteWriter level;
    source.WriteLevelFile(level);

    std::vector<Item> items;
    items.push_back({"WORLD\\MAXIMAL.SI3", situation.Take()});
    items.push_back({"LEVELS\\MAXIMAL.LVL", level.Take()});
    items.push_back({"DATA\\MAXIMAL.OMV", Bytes("formatVersion=6\r\nworldCells=512\r\nterrainHeightMap=DATA\\"
                                                "MAXH.RAW\r\nterrainHeightStep=32\r\nterrainHeightBase=0\r\n")});
    std::vector<uint8_t> samples(static_cast<std::size_t>(4 * kCells) * (4 * kCells) * 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<uint8_t>(i * 13);
    items.push_back({"DATA\\MAXH.RAW", std::move(samples)});
    items.push_back({"DATA\\MAXIMAL.CLR", std::vector<uint8_t>(kCellCount * 2, 1)});
    items.push_back({"DATA\\MAXIMAL.LTE", std::vector<uint8_t>(kCellCount * 7, 2)});
    std::string list = "1024\r\n";
    for (int i = 0; i < 1024; ++i)
        list += "T" + std::to_string(i) + ".RAW\r\n";
    items.push_back({"DATA\\MAXIMAL.TEX", Bytes(list)});
    for (int i = 0; i < 1024; ++i)
        items.push_back({"ART\\T" + std::to_string(i) + ".RAW", std::vector<uint8_t>(64 * 64, static_cast<uint8_t>(i))});
    return WritePod(path, items);
}

// Every byte of the file in 1 MiB blocks: the baseline.
bool PlainRead(const fs::path& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    std::vector<char> block(1 << 20);
    uint64_t total = 0;
    for (std::size_t n; (n = std::fread(block.data(), 1, block.size(), file)) > 0;) {
        total += n;
        benchmark::DoNotOptimize(block.data());
    }
    std::fclose(file);
    return total > 0;
}

void BM_LoadMaximalPodTrack(benchmark::State& state)
{
    const fs::path path = fs::temp_directory_path() / "ormel-bench-maximal.pod";
    if (!WriteMaximalPod(path)) {
        state.SkipWithError("cannot write the pod");
        return;
    }
    benchratio::PairTimer timer;
    CTrackPOD track;
    for (auto _ : state) {
        if (!timer.Baseline([&] { return PlainRead(path); })) {
            state.SkipWithError("the plain read failed");
            break;
        }
        if (!timer.Work(state, [&] { return track.Load(path, 0); })) {
            state.SkipWithError(("the load failed: " + track.GetLoadError()).c_str());
            break;
        }
        if (track.GetWorldCells() != 512 || track.CountCheckpoints() != 0 || !track.terrain.GetFullMapHeights()) {
            state.SkipWithError("the track did not load whole");
            break;
        }
    }
    timer.Report(state);
    state.counters["pod_mb"] = static_cast<double>(fs::file_size(path)) / (1024.0 * 1024.0);
    fs::remove(path);
}
BENCHMARK(BM_LoadMaximalPodTrack)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
