// Saving and loading a maximal version-6 track: a world of 256 or 512 cells
// in the Full Map mode, 16,384 objects and 2,048 ground boxes, in memory and
// through the disk. Baselines: a plain copy of the file's bytes in memory;
// saving the same bytes the same safe way, or reading the file and copying
// its bytes, on the disk.

#include "BenchRatio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/CrtRand.h"
#include "platform/FileOps.h"
#include "track/TrackPOD.h"

namespace fs = std::filesystem;

namespace {

void BuildMaximalTrack(CTrackPOD& track, int cells)
{
    track.ResetToNewTrack();
    track.SetWorldSize(true, cells, true);
    track.terrain.SetMode(kTerrainFullMap);
    platform::CrtRand rand(7);
    int32_t* fine = track.terrain.GetFullMapHeights();
    for (std::size_t i = 0; i < std::size_t(cells) * cells * 16; ++i)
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
        box->cellX = static_cast<uint32_t>(i % cells);
        box->cellZ = static_cast<uint32_t>(i / cells);
        box->Derive();
        track.groundBoxes.Set(i, std::move(box));
    }
}

// The tracks and their saved bytes, built once per world size.
struct Fixture
{
    explicit Fixture(int cells)
    {
        BuildMaximalTrack(track, cells);
        saved = track.SaveBinaryToBytes(bytes);
    }
    CTrackPOD track;
    std::vector<uint8_t> bytes;
    bool saved = false;
};

Fixture& FixtureFor(int cells)
{
    static std::unique_ptr<Fixture> small, large;
    std::unique_ptr<Fixture>& fixture = cells == 512 ? large : small;
    if (!fixture)
        fixture = std::make_unique<Fixture>(cells);
    return *fixture;
}

// A scratch folder for the disk benchmarks, removed when the program ends.
struct ScratchFolder
{
    ScratchFolder()
    {
        path = fs::temp_directory_path() / ("ormel-projectbench-" + std::to_string(::getpid()));
        fs::create_directories(path);
    }
    ~ScratchFolder()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

const fs::path& Scratch()
{
    static const ScratchFolder folder;
    return folder.path;
}

// A loaded track that is the maximal one: its world size, mode and objects.
bool LoadedAsSaved(const CTrackPOD& loaded, int cells)
{
    return loaded.GetLoadError().empty() && loaded.GetWorldCells() == cells &&
           loaded.terrain.GetMode() == kTerrainFullMap &&
           loaded.objects.CountFilled() == static_cast<std::size_t>(CTrackPOD::kObjectSlots);
}

// The fixture of the benchmark's world size, or none (the benchmark marked
// failed) when the track could not be saved.
Fixture* SavedFixture(benchmark::State& state, int cells)
{
    Fixture& fixture = FixtureFor(cells);
    if (fixture.saved)
        return &fixture;
    state.SkipWithError("the track could not be saved");
    return nullptr;
}

void Finish(benchmark::State& state, const benchratio::PairTimer& timer, std::size_t fileBytes)
{
    timer.Report(state);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fileBytes));
    state.counters["file_bytes"] = static_cast<double>(fileBytes);
}

void BM_SaveToBytes(benchmark::State& state)
{
    const int cells = static_cast<int>(state.range(0));
    Fixture* const saved = SavedFixture(state, cells);
    if (!saved)
        return;
    Fixture& fixture = *saved;
    benchratio::PairTimer timer;
    for (auto _ : state) {
        std::vector<uint8_t> copy;
        timer.Baseline([&] {
            copy.assign(fixture.bytes.begin(), fixture.bytes.end());
            benchmark::DoNotOptimize(copy.data());
            return true;
        });
        std::vector<uint8_t> bytes;
        const bool saved = timer.Work(state, [&] { return fixture.track.SaveBinaryToBytes(bytes); });
        if (!saved || bytes != fixture.bytes) {
            state.SkipWithError("the save failed or wrote other bytes");
            break;
        }
    }
    Finish(state, timer, fixture.bytes.size());
}
BENCHMARK(BM_SaveToBytes)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_LoadFromBytes(benchmark::State& state)
{
    const int cells = static_cast<int>(state.range(0));
    Fixture* const saved = SavedFixture(state, cells);
    if (!saved)
        return;
    Fixture& fixture = *saved;
    benchratio::PairTimer timer;
    std::vector<uint8_t> copy(fixture.bytes.size());
    CTrackPOD reader;
    for (auto _ : state) {
        timer.Baseline([&] {
            std::memcpy(copy.data(), fixture.bytes.data(), copy.size());
            benchmark::DoNotOptimize(copy.data());
            return true;
        });
        const bool loaded = timer.Work(state, [&] { return reader.LoadBinaryFromBytes(fixture.bytes); });
        if (!loaded || !LoadedAsSaved(reader, cells)) {
            state.SkipWithError("the load failed");
            break;
        }
    }
    Finish(state, timer, fixture.bytes.size());
}
BENCHMARK(BM_LoadFromBytes)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond)->UseManualTime();

// The safe save (a synced temporary file renamed over the project) against
// the same safe save of bytes already made.
void BM_SaveThroughDisk(benchmark::State& state)
{
    const int cells = static_cast<int>(state.range(0));
    Fixture* const saved = SavedFixture(state, cells);
    if (!saved)
        return;
    Fixture& fixture = *saved;
    const fs::path project = Scratch() / ("save" + std::to_string(cells) + ".oml");
    const fs::path plain = Scratch() / ("plain" + std::to_string(cells) + ".bin");
    benchratio::PairTimer timer;
    for (auto _ : state) {
        const bool written = timer.Baseline([&] { return platform::SaveFileSafely(plain, fixture.bytes); });
        const bool saved = timer.Work(state, [&] { return fixture.track.Save(project); });
        if (!written || !saved) {
            state.SkipWithError("a file could not be written");
            break;
        }
    }
    std::error_code ec;
    if (fs::file_size(project, ec) != fixture.bytes.size())
        state.SkipWithError("the saved file has another size");
    Finish(state, timer, fixture.bytes.size());
}
BENCHMARK(BM_SaveThroughDisk)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond)->UseManualTime();

// Opening the project file against reading it and copying its bytes. The
// reader holds the track loaded before, whose memory the next load takes;
// intoNewTrack first resets it untimed, as the editor clears its document
// before it opens another file.
void LoadThroughDisk(benchmark::State& state, bool intoNewTrack)
{
    const int cells = static_cast<int>(state.range(0));
    Fixture& fixture = FixtureFor(cells);
    const fs::path project = Scratch() / ("load" + std::to_string(cells) + ".oml");
    if (!fixture.saved || !platform::SaveFileSafely(project, fixture.bytes)) {
        state.SkipWithError("the track could not be saved");
        return;
    }
    benchratio::PairTimer timer;
    std::vector<uint8_t> copy(fixture.bytes.size());
    CTrackPOD reader;
    for (auto _ : state) {
        const bool read = timer.Baseline([&] {
            const auto bytes = platform::ReadWholeFile(project, uint64_t(1) << 31);
            if (!bytes || bytes->size() != copy.size())
                return false;
            std::memcpy(copy.data(), bytes->data(), copy.size());
            benchmark::DoNotOptimize(copy.data());
            return true;
        });
        if (intoNewTrack)
            reader.ResetToNewTrack();
        const bool loaded = timer.Work(state, [&] { return reader.LoadBinary(project); });
        if (!read || !loaded || !LoadedAsSaved(reader, cells)) {
            state.SkipWithError("the file could not be read or loaded");
            break;
        }
    }
    Finish(state, timer, fixture.bytes.size());
}

void BM_LoadThroughDisk(benchmark::State& state)
{
    LoadThroughDisk(state, false);
}
BENCHMARK(BM_LoadThroughDisk)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_LoadThroughDiskIntoNewTrack(benchmark::State& state)
{
    LoadThroughDisk(state, true);
}
BENCHMARK(BM_LoadThroughDiskIntoNewTrack)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
