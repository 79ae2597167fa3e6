// Saving and loading a maximal version-6 track: a 512-cell world in the Full
// Map mode, 16,384 objects and 2,048 ground boxes. The bytes processed are
// reported so the throughput can be compared with a plain copy of a file of
// the same size.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/CrtRand.h"
#include "track/TrackPOD.h"

namespace {

void BuildMaximalTrack(CTrackPOD& track)
{
    track.ResetToNewTrack();
    track.SetWorldSize(true, 512, true);
    track.terrain.SetMode(kTerrainFullMap);
    platform::CrtRand rand(7);
    int32_t* fine = track.terrain.GetFullMapHeights();
    for (std::size_t i = 0; i < std::size_t(2048) * 2048; ++i)
        fine[i] = 25600 + rand.Next();
    track.terrain.SyncBytesFromHeights();
    for (int i = 0; i < CTrackPOD::kObjectSlots; ++i) {
        auto object = std::make_unique<TrackObject>();
        object->x = rand.Next();
        object->z = rand.Next();
        object->type = i % 15;
        track.objects.Set(i, std::move(object));
    }
    for (int i = 0; i < CTrackPOD::kGroundBoxSlots; ++i) {
        auto box = std::make_unique<GroundBox>();
        box->cellX = static_cast<uint32_t>(i % 512);
        box->cellZ = static_cast<uint32_t>(i / 512);
        box->Derive();
        track.groundBoxes.Set(i, std::move(box));
    }
}

void BM_SaveMaximalTrack(benchmark::State& state)
{
    CTrackPOD track;
    BuildMaximalTrack(track);
    std::vector<uint8_t> bytes;
    for (auto _ : state) {
        track.SaveBinaryToBytes(bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
    state.counters["file_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_SaveMaximalTrack)->Unit(benchmark::kMillisecond);

void BM_LoadMaximalTrack(benchmark::State& state)
{
    CTrackPOD track;
    BuildMaximalTrack(track);
    std::vector<uint8_t> bytes;
    track.SaveBinaryToBytes(bytes);
    CTrackPOD reader;
    for (auto _ : state)
        benchmark::DoNotOptimize(reader.LoadBinaryFromBytes(bytes));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
    state.counters["file_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_LoadMaximalTrack)->Unit(benchmark::kMillisecond);

// The same number of bytes copied once, for comparison.
void BM_CopySameSize(benchmark::State& state)
{
    CTrackPOD track;
    BuildMaximalTrack(track);
    std::vector<uint8_t> bytes;
    track.SaveBinaryToBytes(bytes);
    std::vector<uint8_t> copy(bytes.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_CopySameSize)->Unit(benchmark::kMillisecond);

} // namespace
