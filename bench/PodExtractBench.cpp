// Copying a viewed pod's art and models into the user's folders (View POD's
// Extract Models and Art, Edit This Track): the textures of a pod (.ACT, .RAW
// and .PNG each) into an empty Art folder or one that holds many files
// already, and the models of a track into its Models folder. Beside each, in
// the same run, the plainest way to the same files: every entry read from the
// pod and written through the same safe new-file path, with no look-up of
// the names in the folder. And the extraction of 4N textures beside that of
// N, which grows with the files it writes, not with their square. Those two
// work in a file system in memory, as their limits were measured.

#include "BenchRatio.h"
#include "platform/FileOps.h"
#include "pod/PodArchive.h"
#include "pod/PodExtract.h"
#include "pod/PodTestSupport.h"
#include "support/ScopedTempFolder.h"
#include "track/TrackPOD.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <linux/magic.h>
#include <string>
#include <sys/statfs.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using podtest::Item;

std::string Numbered(char letter, int i)
{
    char name[16];
    std::snprintf(name, sizeof name, "%c%05d", letter, i);
    return name;
}

// Where the textures benchmarks make their folders. On a disk the flushes
// of the new files and names take most of the time of the plain writes and
// of the extraction alike, so that the ratio hides what the look-ups cost:
// there, extraction that lists the folder again for every file passed the
// limits. The folders go into the temporary folder when it is in memory,
// else into the first memory file system here that takes a new folder; with
// none they stay in the temporary folder and the limits are not checked.
struct FolderPlace
{
    fs::path base;
    bool inMemory = false;
    std::string label; // where the folders were, for the benchmark's output
};

bool InMemory(const fs::path& folder)
{
    struct statfs info = {};
    if (::statfs(folder.c_str(), &info) != 0)
        return false;
    const auto type = static_cast<unsigned long>(info.f_type);
    return type == TMPFS_MAGIC || type == RAMFS_MAGIC;
}

FolderPlace ChooseTexturesFolderPlace()
{
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    std::vector<fs::path> candidates{temp};
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        candidates.emplace_back(runtime);
    candidates.emplace_back("/dev/shm");
    candidates.emplace_back("/run/shm");
    for (const fs::path& base : candidates) {
        if (base.empty() || !InMemory(base))
            continue;
        try {
            const ScopedTempFolder probe("ormel-bench-probe-", base);
        } catch (const fs::filesystem_error&) {
            continue;
        }
        return FolderPlace{base, true, "folders in " + base.string() + " (in memory)"};
    }
    return FolderPlace{temp, false,
                       "folders in " + temp.string() +
                           " (on a disk; no file system in memory: the limit was not checked)"};
}

const FolderPlace& TexturesFolderPlace()
{
    static const FolderPlace place = [] {
        FolderPlace chosen = ChooseTexturesFolderPlace();
        // A run that fails shows no label: the place is also said once, with the run's context.
        std::fprintf(stderr, "The textures extraction benchmarks make their %s.\n", chosen.label.c_str());
        return chosen;
    }();
    return place;
}

// Reports the ratio; fails the benchmark over the limit where the folders
// were in memory.
void ReportTexturesRatio(benchmark::State& state, const benchratio::PairTimer& timer, double limit)
{
    const FolderPlace& place = TexturesFolderPlace();
    if (place.inMemory)
        timer.ReportWithin(state, limit);
    else
        timer.Report(state);
    state.SetLabel(place.label);
}

// A pod on disk and a track that views it, its directory kept as a pod load
// keeps it; with models, a model of the track for each model entry, the last
// as the backdrop.
struct ViewedPod
{
    fs::path path;
    CTrackPOD track;
    std::size_t files = 0;

    bool Write(const fs::path& at, const std::vector<Item>& items)
    {
        path = at;
        files = items.size();
        const std::vector<uint8_t> bytes = podtest::MakePod(items);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        PodFile file;
        PodDirectory directory;
        std::string error;
        if (!file.Open(path, error) || !ReadPodDirectory(file, directory, error) ||
            directory.entries.size() != items.size())
            return false;
        track.podDirectory = directory.entries;
        track.sourcePath = path.string();
        return true;
    }
};

std::vector<Item> TextureItems(int textures)
{
    std::vector<Item> items;
    for (int i = 0; i < textures; ++i) {
        const std::string name = "ART\\" + Numbered('T', i);
        items.push_back({name + ".ACT", std::vector<uint8_t>(768, static_cast<uint8_t>(i))});
        items.push_back({name + ".RAW", std::vector<uint8_t>(64 * 64, static_cast<uint8_t>(i + 1))});
        items.push_back({name + ".PNG", std::vector<uint8_t>(1200, static_cast<uint8_t>(i + 2))});
    }
    return items;
}

// The baseline: each art and model entry read from the pod and written as a
// new file of its name through the safe-file path, the folders' new names
// committed once at the end.
bool PlainWrite(const ViewedPod& pod, const fs::path& art, const fs::path& models)
{
    PodFile file;
    std::string error;
    if (!file.Open(pod.path, error))
        return false;
    std::vector<uint8_t> bytes;
    for (const PodEntry& entry : pod.track.podDirectory) {
        const bool isArt = entry.name.compare(0, 4, "ART\\") == 0;
        const fs::path target = (isArt ? art : models) / entry.name.substr(isArt ? 4 : 7);
        if (!ReadPodEntryBytes(file, entry, 1 << 20, bytes) ||
            !platform::CreateFileExclusive(target, bytes, nullptr, platform::FolderSync::Later))
            return false;
    }
    return platform::SyncFolder(art) && platform::SyncFolder(models);
}

bool Extract(ViewedPod& pod, const fs::path& art, const fs::path& models, bool editableCopy)
{
    ExtractionReport report;
    const int written = pod.track.ExtractPodComponents(art.string(), models.string(), report,
                                                       kExtractReportSize, editableCopy);
    return written == static_cast<int>(pod.files) && report.differingLines == 0 && report.unwrittenLines == 0;
}

// Removes every file of the folder that the keep test does not keep.
void RemoveFiles(const fs::path& folder, bool (*keep)(const std::string&))
{
    std::vector<fs::path> gone;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (!keep(entry.path().filename().string()))
            gone.push_back(entry.path());
    for (const fs::path& path : gone)
        fs::remove(path);
}

bool KeepOwnFiles(const std::string& name)
{
    return name.front() == 'U';
}

// Textures (range 0) into an Art folder that holds range 1 files of the
// user's already, beside the same files written plainly into it.
void BM_ExtractPodTextures(benchmark::State& state)
{
    const int textures = static_cast<int>(state.range(0));
    const int own = static_cast<int>(state.range(1));
    const ScopedTempFolder folder("ormel-bench-extract-", TexturesFolderPlace().base);
    const fs::path art = folder.path / "Art";
    const fs::path models = folder.path / "Models";
    fs::create_directories(art);
    fs::create_directories(models);
    for (int i = 0; i < own; ++i)
        std::ofstream(art / (Numbered('U', i) + ".RAW")) << "yours";
    ViewedPod pod;
    if (!pod.Write(folder.path / "textures.pod", TextureItems(textures))) {
        state.SkipWithError("cannot write the pod");
        return;
    }
    // Besides the plain writes the extraction lists the Art folder once and
    // looks each name up in that listing, linear in the files: about 1 to 1.9
    // times the baseline, on a busy machine up to 4.1 by the wall clock and
    // 3.3 by the processor clock (a run fails only when both are over the
    // limit). Listing the folder again for each file takes about 70 times.
    constexpr double kLimit = 4.0;
    benchratio::PairTimer timer;
    for (auto _ : state) {
        if (!timer.Baseline([&] { return PlainWrite(pod, art, models); })) {
            state.SkipWithError("the plain writes failed");
            break;
        }
        RemoveFiles(art, KeepOwnFiles);
        if (!timer.Work(state, [&] { return Extract(pod, art, models, false); })) {
            state.SkipWithError("the extraction did not write every file");
            break;
        }
        RemoveFiles(art, KeepOwnFiles);
    }
    ReportTexturesRatio(state, timer, kLimit);
    state.counters["files"] = static_cast<double>(pod.files);
}
BENCHMARK(BM_ExtractPodTextures)
    ->Args({125, 0})
    ->Args({250, 0})
    ->Args({500, 0})
    ->Args({1000, 0})
    ->Args({2000, 0})
    ->Args({50, 2000})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// 4N textures beside N, in the same process: linear growth gives 4.
void BM_ExtractPodTexturesGrowth(benchmark::State& state)
{
    const int textures = static_cast<int>(state.range(0));
    const ScopedTempFolder folder("ormel-bench-extract-growth-", TexturesFolderPlace().base);
    const fs::path art = folder.path / "Art";
    const fs::path models = folder.path / "Models";
    fs::create_directories(art);
    fs::create_directories(models);
    ViewedPod small;
    ViewedPod large;
    if (!small.Write(folder.path / "small.pod", TextureItems(textures)) ||
        !large.Write(folder.path / "large.pod", TextureItems(4 * textures))) {
        state.SkipWithError("cannot write the pods");
        return;
    }
    // Four times the files is four times the work, and a little more: the
    // file system's own cost per file grows with the folder. About 4; on a
    // busy machine 2.6 to 6.6 by the wall clock, and once 8.2 by the
    // processor clock (a run fails only when both are over the limit). Work
    // that grows with the square of the files takes 12 to 17.
    constexpr double kLimit = 8.0;
    benchratio::PairTimer timer;
    for (auto _ : state) {
        if (!timer.Baseline([&] { return Extract(small, art, models, false); })) {
            state.SkipWithError("the extraction of N textures did not write every file");
            break;
        }
        RemoveFiles(art, KeepOwnFiles);
        if (!timer.Work(state, [&] { return Extract(large, art, models, false); })) {
            state.SkipWithError("the extraction of 4N textures did not write every file");
            break;
        }
        RemoveFiles(art, KeepOwnFiles);
    }
    ReportTexturesRatio(state, timer, kLimit);
}
BENCHMARK(BM_ExtractPodTexturesGrowth)->Arg(250)->Arg(500)->UseManualTime()->Unit(benchmark::kMillisecond);

// Edit This Track on a track of range 0 models (the last the backdrop), each
// its own entry in the pod.
void BM_ExtractPodModels(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const ScopedTempFolder folder("ormel-bench-extract-models-");
    const fs::path art = folder.path / "Art";
    const fs::path models = folder.path / "Models";
    fs::create_directories(art);
    fs::create_directories(models);
    std::vector<Item> items;
    for (int i = 0; i < count; ++i)
        items.push_back({"MODELS\\" + Numbered('M', i) + ".BIN", std::vector<uint8_t>(2048, uint8_t(i))});
    ViewedPod pod;
    if (count > CTrackPOD::kModelSlots + 1 || !pod.Write(folder.path / "models.pod", items)) {
        state.SkipWithError("cannot write the pod");
        return;
    }
    for (int i = 0; i < count; ++i) {
        auto model = std::make_unique<CTrackModel>();
        model->Reset("MODELS\\" + Numbered('M', i) + ".BIN");
        if (i + 1 == count)
            pod.track.backdropModel = std::move(model);
        else
            pod.track.models.Set(i, std::move(model));
    }
    benchratio::PairTimer timer;
    for (auto _ : state) {
        if (!timer.Baseline([&] { return PlainWrite(pod, art, models); })) {
            state.SkipWithError("the plain writes failed");
            break;
        }
        RemoveFiles(models, KeepOwnFiles);
        if (!timer.Work(state, [&] { return Extract(pod, art, models, true); })) {
            state.SkipWithError("the extraction did not write every file");
            break;
        }
        RemoveFiles(models, KeepOwnFiles);
    }
    timer.ReportWithin(state, 2.0);
}
BENCHMARK(BM_ExtractPodModels)->Arg(4001)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
