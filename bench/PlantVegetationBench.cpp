// Planting a 512-cell world from two 4,096 x 4,096 PNG masks with 16 tree
// and 16 grass colours, against the plainest pass over the same masks:
// decoding both and looking every pixel's colour up in the class table. The
// planting cannot take less than that pass, so the ratio says what the
// sampling, the tests and the grass scatter cost on top. Counters: the peak
// resident memory of the process, the MVEG image's size and what was planted.
// A second benchmark copies the planted vegetation (the Vegetation dialog's
// copy in and out) against a plain copy of its planted arrays (the masks are
// shared, not copied).

#include "BenchRatio.h"
#include "art/PngWriter.h"
#include "track/TrackModel.h"
#include "track/TrackPOD.h"
#include "vegetation/Vegetation.h"
#include "vegetation/VegetationMask.h"
#include "vegetation/VegetationPlanting.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr int kCells = 512;
constexpr int kMaskSide = 4096;
constexpr int kColours = 16;

std::array<uint8_t, 3> ColourOf(int k, uint8_t blue)
{
    return {uint8_t(15 * (k + 1)), uint8_t(255 - 15 * k), blue};
}

// Blobs of 96-pixel squares, each one of the 16 colours or (one in five) black.
std::vector<uint8_t> MaskPng(uint32_t salt, uint8_t blue)
{
    std::vector<uint8_t> rgb(std::size_t(kMaskSide) * kMaskSide * 3);
    for (int row = 0; row < kMaskSide; ++row) {
        for (int column = 0; column < kMaskSide; ++column) {
            uint32_t h = uint32_t(column / 96) * 73856093u ^ uint32_t(row / 96) * 19349663u ^ salt;
            h ^= h >> 13;
            h *= 0x5bd1e995u;
            h ^= h >> 15;
            const int k = int(h % 20);
            const std::array<uint8_t, 3> c =
                k < kColours ? ColourOf(k, blue) : std::array<uint8_t, 3>{0, 0, 0};
            std::memcpy(&rgb[(std::size_t(row) * kMaskSide + column) * 3], c.data(), 3);
        }
    }
    uint32_t error = 0;
    PngImageView view;
    view.pixels = rgb;
    view.width = kMaskSide;
    view.height = kMaskSide;
    view.stride = std::size_t(kMaskSide) * 3;
    return EncodePng(view, error).value_or(std::vector<uint8_t>{});
}

// A .BIN model the game can instance: one textured triangle.
std::vector<uint8_t> BinFile()
{
    std::vector<uint8_t> b;
    auto w = [&b](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
    };
    for (uint32_t v : {20u, 65535u, 2u, 0u, 3u})
        w(v);
    for (int32_t c : {0, -64, 0, 64, 0, 0, 0, 64, 0})
        w(uint32_t(c));
    w(13);
    w(0);
    for (char c : std::string("bark.raw") + std::string(8, '\0'))
        b.push_back(uint8_t(c));
    w(14);
    w(3);
    for (int i = 0; i < 4; ++i)
        w(0);
    for (int32_t c : {0, 64 << 16, 0, 1, 0, 64 << 16, 2, 0, 0})
        w(uint32_t(c));
    w(0);
    return b;
}

struct World
{
    CTrackPOD track;
    bool ok = false;

    World()
    {
        if (!track.SetWorldSize(true, kCells, false))
            return;
        track.terrain.SetMode(kTerrainFiner16);
        if (int32_t* heights = track.terrain.GetHeights16())
            for (int i = 0; i < kCells * kCells; ++i)
                heights[i] = 20000 + (i * 7919) % 4000;
        track.terrain.SyncBytesFromHeights();
        for (TruckEntry& truck : track.trucks)
            truck.x = truck.z = 0;
        for (int i = 0; i < 2 * kColours; ++i) {
            auto model = std::make_unique<CTrackModel>();
            if (!model->LoadFromBytes(BinFile(), "PLANT" + std::to_string(i) + ".BIN"))
                return;
            track.models.Set(i, std::move(model));
        }
        CVegetation& v = track.vegetation;
        v.SetMask(kTreeLayer, platform::MakeBlob(MaskPng(1, 0)), "png");
        v.SetMask(kGrassLayer, platform::MakeBlob(MaskPng(2, 60)), "png");
        for (int layer = 0; layer < kVegetationLayerCount; ++layer) {
            for (int k = 0; k < kColours; ++k) {
                VegetationClass c;
                c.rgb = ColourOf(k, layer == kTreeLayer ? 0 : 60);
                c.name = "colour " + std::to_string(k + 1);
                c.spacingFt = 24.0f + float(k);
                c.perTile = 300;
                VegetationEntry entry;
                ResetEntry(entry, layer);
                entry.model = "PLANT" + std::to_string(layer * kColours + k) + ".BIN";
                c.entries.push_back(entry);
                v.classes[std::size_t(layer)].push_back(c);
            }
        }
        ok = v.HasMask(kTreeLayer) && v.HasMask(kGrassLayer);
    }
};

World& TheWorld()
{
    static std::unique_ptr<World> world = std::make_unique<World>();
    return *world;
}

// The plain pass: both masks decoded and each pixel's class looked up.
bool DecodeAndClassify(const CVegetation& vegetation, uint64_t& classified)
{
    classified = 0;
    for (int layer = 0; layer < kVegetationLayerCount; ++layer) {
        MaskImage image;
        std::string error;
        if (!DecodeVegetationMask(&vegetation, layer, image, error))
            return false;
        const std::vector<VegetationClass>& classes = vegetation.classes[std::size_t(layer)];
        for (std::size_t i = 0; i + 2 < image.pixels.size(); i += 3)
            for (const VegetationClass& c : classes)
                if (c.rgb[0] == image.pixels[i] && c.rgb[1] == image.pixels[i + 1] &&
                    c.rgb[2] == image.pixels[i + 2]) {
                    ++classified;
                    break;
                }
    }
    return true;
}

double PeakResidentMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void BM_PlantVegetation(benchmark::State& state)
{
    World& world = TheWorld();
    if (!world.ok) {
        state.SkipWithError("the benchmark world could not be built");
        return;
    }
    benchratio::PairTimer timer;
    std::string report;
    uint64_t classified = 0;
    for (auto _ : state) {
        report.clear();
        if (!timer.Baseline([&] { return DecodeAndClassify(world.track.vegetation, classified); }) ||
            !timer.Work(state,
                        [&] { return PlantVegetation(world.track, world.track.vegetation, report); })) {
            state.SkipWithError(("planting failed: " + report).c_str());
            return;
        }
        benchmark::DoNotOptimize(classified);
    }
    timer.Report(state);
    const CVegetation& v = world.track.vegetation;
    std::vector<uint8_t> image;
    v.BuildVegetationFile(image, "BENCH", VegetationDate{});
    state.counters["trees"] = double(v.trees.size());
    state.counters["clumps"] = double(v.clumps.size());
    state.counters["mveg_bytes"] = double(image.size());
    state.counters["peak_rss_mb"] = PeakResidentMb();
}
BENCHMARK(BM_PlantVegetation)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_VegetationCopyFrom(benchmark::State& state)
{
    World& world = TheWorld();
    std::string report;
    if (!world.ok || (world.track.vegetation.clumps.empty() &&
                      !PlantVegetation(world.track, world.track.vegetation, report))) {
        state.SkipWithError("the benchmark vegetation could not be planted");
        return;
    }
    const CVegetation& source = world.track.vegetation;
    benchratio::PairTimer timer;
    // Each side copies into fresh memory and frees it again inside its own
    // timing, so neither finds the pages the other has just given back.
    for (auto _ : state) {
        timer.Baseline([&] {
            std::vector<PlantedTree> trees = source.trees;
            std::vector<GrassClump> clumps = source.clumps;
            std::vector<VegetationSpecies> species = source.species;
            benchmark::DoNotOptimize(clumps.data());
            return true;
        });
        if (!timer.Work(state, [&] {
                CVegetation copy;
                const bool copied = copy.CopyFrom(source);
                benchmark::DoNotOptimize(copy.clumps.data());
                return copied;
            })) {
            state.SkipWithError("CopyFrom failed");
            return;
        }
    }
    timer.Report(state);
    state.counters["peak_rss_mb"] = PeakResidentMb();
}
BENCHMARK(BM_VegetationCopyFrom)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
