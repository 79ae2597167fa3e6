// Loading a maximal track from a pod: a version-6 track of 256 or 512 cells with an
// 8-ft height map (four samples a cell each way), every terrain file at its full size,
// 1,024 terrain textures, 16,384 objects and its detail map and mask as
// pictures. Beside it, in the same run, the plainest way to the same bytes:
// the pod file read whole and its pictures decoded with the image library
// alone (checksums and all).
//
// And a pod of many sound entries whose boxes' sound names are damaged,
// beside the same pod undamaged; a pod of many models and many entries that
// nothing names, beside the same pod without those entries; and a pod of
// Top-Crushes whose cabs name frames the pod lacks, beside the same pod whose
// cabs name none and beside the same kind of pod of a quarter of the cabs.

#include "BenchRatio.h"
#include "art/StbCodec.h"
#include "pod/PodArchive.h"
#include "pod/PodNames.h"
#include "support/ScopedTempFolder.h"
#include "track/HeightMap.h"
#include "track/TrackPOD.h"
#include "view/ModelBytes.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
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
        out.write(reinterpret_cast<const char*>(item.data.data()),
                  static_cast<std::streamsize>(item.data.size()));
    return static_cast<bool>(out);
}

bool WriteMaximalPod(const fs::path& path, int cells)
{
    const std::size_t cellCount = static_cast<std::size_t>(cells) * cells;
    CTrackPOD source;
    if (!source.SetWorldSize(true, cells, true))
        return false;
    source.gameFlags = 1;
    source.SetWorldName("MAXIMAL");
    source.SetTrackName("Maximal");
    for (long i = 0; i < CTrackPOD::kObjectSlots; ++i) {
        auto object = std::make_unique<TrackObject>();
        object->x = static_cast<int32_t>((i * 97) % (cells * 64));
        object->z = static_cast<int32_t>((i * 31) % (cells * 64));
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
    items.push_back(
        {"DATA\\MAXIMAL.OMV", Bytes("formatVersion=6\r\nworldCells=" + std::to_string(cells) +
                                    "\r\nterrainHeightMap=DATA\\MAXH.RAW\r\nterrainHeightStep=32\r\n"
                                    "terrainHeightBase=0\r\n")});
    std::vector<uint8_t> samples(static_cast<std::size_t>(4 * cells) * (4 * cells) * 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<uint8_t>(i * 13);
    items.push_back({"DATA\\MAXH.RAW", std::move(samples)});
    items.push_back({"DATA\\MAXIMAL.CLR", std::vector<uint8_t>(cellCount * 2, 1)});
    items.push_back({"DATA\\MAXIMAL.LTE", std::vector<uint8_t>(cellCount * 7, 2)});
    std::string list = "1024\r\n";
    for (int i = 0; i < 1024; ++i)
        list.append("T").append(std::to_string(i)).append(".RAW\r\n");
    items.push_back({"DATA\\MAXIMAL.TEX", Bytes(list)});
    for (int i = 0; i < 1024; ++i)
        items.push_back({std::string("ART\\T").append(std::to_string(i)).append(".RAW"),
                         std::vector<uint8_t>(64 * 64, static_cast<uint8_t>(i))});
    // The terrain's detail map (RGB) and mask (grey), 1024 x 1024 each.
    for (int map = 0; map < 2; ++map) {
        const int channels = map == 0 ? 3 : 1;
        const std::optional<std::vector<uint8_t>> png = EncodePaethPng(
            1024, 1024, 8, map == 0 ? PngColour::Rgb : PngColour::Grey, [&](int y, std::span<uint8_t> row) {
                for (std::size_t x = 0; x < row.size(); ++x)
                    row[x] =
                        static_cast<uint8_t>((x * 7 + static_cast<std::size_t>(y) * 3 + x / channels) & 0xFF);
            });
        if (!png)
            return false;
        items.push_back({std::string("ART\\MAXIMAL").append(DetailMapSuffix(map)).append(".PNG"), *png});
    }
    return WritePod(path, items);
}

// The baseline: every byte of the file read whole, and each picture entry
// decoded with the image library alone.
bool PlainReadAndDecode(const fs::path& path, std::vector<uint8_t>& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    bytes.resize(fs::file_size(path));
    const bool read = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    std::fclose(file);
    if (!read || bytes.size() < 84)
        return false;
    auto u32 = [&](std::size_t at) {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    };
    const uint32_t count = u32(0);
    for (uint32_t i = 0; i < count; ++i) {
        const std::size_t at = 84 + 40 * std::size_t(i);
        const std::string name(reinterpret_cast<const char*>(&bytes[at]));
        if (!IsHDImageName(name))
            continue;
        const std::span<const uint8_t> entry(&bytes[u32(at + 36)], u32(at + 32));
        int width = 0, height = 0;
        const StbPixels pixels = StbLoad(entry, 4, std::size_t(1) << 30, width, height);
        if (!pixels)
            return false;
        benchmark::DoNotOptimize(pixels.get());
    }
    return true;
}

void BM_LoadMaximalPodTrack(benchmark::State& state)
{
    const ScopedTempFolder folder("ormel-bench-maximal-");
    const fs::path path = folder.path / "maximal.pod";
    const int cells = static_cast<int>(state.range(0));
    if (!WriteMaximalPod(path, cells)) {
        state.SkipWithError("cannot write the pod");
        return;
    }
    benchratio::PairTimer timer;
    CTrackPOD track;
    std::vector<uint8_t> bytes;
    for (auto _ : state) {
        if (!timer.Baseline([&] { return PlainReadAndDecode(path, bytes); })) {
            state.SkipWithError("the plain read failed");
            break;
        }
        if (!timer.Work(state, [&] { return track.Load(path, 0); })) {
            state.SkipWithError(("the load failed: " + track.GetLoadError()).c_str());
            break;
        }
        if (track.GetWorldCells() != cells || track.CountCheckpoints() != 0 ||
            !track.terrain.GetFullMapHeights()) {
            state.SkipWithError("the track did not load whole");
            break;
        }
    }
    timer.Report(state);
    state.counters["pod_mb"] = static_cast<double>(fs::file_size(path)) / (1024.0 * 1024.0);
    fs::remove(path);
}
BENCHMARK(BM_LoadMaximalPodTrack)->Arg(256)->Arg(512)->UseManualTime()->Unit(benchmark::kMillisecond);

// A version-6 track of 256 cells on flat ground whose 16,384 objects shape
// makes, as the entries of its pod (the situation file first); none when the
// world cannot be set up.
std::vector<Item> FullObjectTableItems(const std::string& world, const std::string& trackName,
                                       const std::function<void(long, TrackObject&)>& shape)
{
    constexpr int kCells = 256;
    CTrackPOD source;
    if (!source.SetWorldSize(true, kCells, true))
        return {};
    source.gameFlags = 1;
    source.SetWorldName(world);
    source.SetTrackName(trackName);
    for (long i = 0; i < CTrackPOD::kObjectSlots; ++i) {
        auto object = std::make_unique<TrackObject>();
        object->x = static_cast<int32_t>((i * 97) % (kCells * 64));
        object->z = static_cast<int32_t>((i * 31) % (kCells * 64));
        shape(i, *object);
        source.objects.Set(i, std::move(object));
    }
    platform::ByteWriter situation;
    source.WriteSituationFile(situation);
    platform::ByteWriter level;
    source.WriteLevelFile(level);

    std::vector<Item> items;
    items.push_back({"WORLD\\" + world + ".SI3", situation.Take()});
    items.push_back({"LEVELS\\" + world + ".LVL", level.Take()});
    items.push_back({"DATA\\" + world + ".OMV",
                     Bytes("formatVersion=6\r\nworldCells=" + std::to_string(kCells) + "\r\n")});
    const std::size_t cellCount = std::size_t(kCells) * kCells;
    items.push_back({"DATA\\" + world + ".RAW", std::vector<uint8_t>(cellCount, 10)});
    items.push_back({"DATA\\" + world + ".CLR", std::vector<uint8_t>(cellCount * 2, 1)});
    items.push_back({"DATA\\" + world + ".LTE", std::vector<uint8_t>(cellCount * 7, 2)});
    return items;
}

// A version-6 track of 16,384 boxes in a pod whose directory holds 24,600
// sound entries, their names as long as the boxes' sound names. With
// namedSounds each box names HORN.WAV as its impact sound and LOOP.WAV as its
// continuous one, which the pod holds; else each names no sound (NULL.WAV).
// With damaged, a NUL stands in both names of every box, as a damaged or
// crafted pod may have them: the load then tells of the lost sounds (as many
// as it keeps warnings for), and a lost "no sound" lost nothing.
bool WriteManySoundsPod(const fs::path& path, bool namedSounds, bool damaged)
{
    constexpr int kSoundEntries = 24600;
    const std::string impact = namedSounds ? "HORN.WAV" : "NULL.WAV";
    const std::string continuous = namedSounds ? "LOOP.WAV" : "NULL.WAV";
    std::vector<Item> items = FullObjectTableItems("SOUNDS", "Sounds", [&](long, TrackObject& object) {
        object.SetImpactSound(impact);
        object.SetContinuousSound(continuous);
    });
    if (items.empty())
        return false;
    std::vector<uint8_t>& situationBytes = items.front().data;
    if (damaged) {
        // Each name stands on its own line after the label or the other name.
        int hits = 0;
        const std::string label = "@sound effect entries\r\n";
        for (auto at = situationBytes.begin(); (at = std::search(at, situationBytes.end(), label.begin(),
                                                                 label.end())) != situationBytes.end();) {
            at += static_cast<std::ptrdiff_t>(label.size());
            at[2] = '\0';
            at[static_cast<std::ptrdiff_t>(impact.size()) + 2 + 2] = '\0';
            ++hits;
        }
        if (hits != CTrackPOD::kObjectSlots)
            return false;
    }
    items.push_back({"SOUND\\HORN.WAV", Bytes("RIFFhorn")});
    items.push_back({"SOUND\\LOOP.WAV", Bytes("RIFFloop")});
    // "SOUND\S0AB.WAV": eight characters after the folder, as the names above.
    const char* const digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (int i = 2; i < kSoundEntries; ++i)
        items.push_back(
            {std::string("SOUND\\S") + digits[i / 1296] + digits[i / 36 % 36] + digits[i % 36] + ".WAV",
             Bytes("RIFF")});
    return WritePod(path, items);
}

// Loading the damaged pod beside the same pod undamaged: the damaged names
// cost the load no more than the names they stand for.
void BM_LoadPodWithManyDamagedSoundNames(benchmark::State& state)
{
    const bool namedSounds = state.range(0) == 0;
    const ScopedTempFolder folder("ormel-bench-sounds-");
    const fs::path damagedPath = folder.path / "damaged-sounds.pod";
    const fs::path soundPath = folder.path / "sounds.pod";
    if (!WriteManySoundsPod(damagedPath, namedSounds, true) ||
        !WriteManySoundsPod(soundPath, namedSounds, false)) {
        state.SkipWithError("cannot write the pods");
        return;
    }
    auto told = [](const CTrackPOD& track, const std::string& text) {
        const std::vector<std::string>& warnings = track.GetLoadWarnings();
        return std::count_if(warnings.begin(), warnings.end(), [&](const std::string& warning) {
            return warning.find(text) != std::string::npos;
        });
    };
    const std::size_t objects = CTrackPOD::kObjectSlots;
    benchratio::PairTimer timer;
    CTrackPOD track;
    for (auto _ : state) {
        if (!timer.Baseline([&] { return track.Load(soundPath, 0); })) {
            state.SkipWithError(("the undamaged load failed: " + track.GetLoadError()).c_str());
            break;
        }
        if (track.sounds.CountFilled() != (namedSounds ? 2u : 0u) || track.objects.CountFilled() != objects ||
            told(track, "a byte of that name was damaged") != 0) {
            state.SkipWithError("the undamaged pod did not load whole");
            break;
        }
        if (!timer.Work(state, [&] { return track.Load(damagedPath, 0); })) {
            state.SkipWithError(("the damaged load failed: " + track.GetLoadError()).c_str());
            break;
        }
        // The warnings are full of the lost named sounds; a lost "no sound"
        // is not told.
        const bool asItShould = namedSounds ? track.GetLoadWarnings().size() == CTrackPOD::kMaxLoadWarnings &&
                                                  told(track, "HORN.WAV (the pod's SOUND\\HORN.WAV)") > 0 &&
                                                  told(track, "LOOP.WAV (the pod's SOUND\\LOOP.WAV)") > 0
                                            : told(track, "a byte of that name was damaged") == 0;
        if (track.sounds.CountFilled() != 0 || track.objects.CountFilled() != objects || !asItShould) {
            state.SkipWithError("the damaged pod did not load as it should");
            break;
        }
    }
    timer.Report(state);
    fs::remove(damagedPath);
    fs::remove(soundPath);
}
// 0: the boxes name sounds of the pod; 1: they name no sound.
BENCHMARK(BM_LoadPodWithManyDamagedSoundNames)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A version-6 track of 16,384 Top-Crushes in turn on a number of cabs, all
// on one base. Each cab is a keyframe file of the long-name kind (64 names of
// 64 bytes); with frames its 64 names are frames of its own that the pod
// lacks, else it names none (the same bytes but for the count). Every
// surfaceMeshEvery-th cab (none for 0) has its surface mesh in the pod, after
// unnamedEntries entries that nothing names, each as long as the cabs'
// surface mesh names.
struct CabsPod
{
    int cabs = 4000;
    bool frames = false;
    int surfaceMeshEvery = 0;
    int unnamedEntries = 0;
};

std::string CabName(int cab)
{
    char name[16];
    std::snprintf(name, sizeof name, "C%04d", cab);
    return name;
}

bool WriteTopCrushCabsPod(const fs::path& path, const CabsPod& pod)
{
    constexpr int kFrames = 64;
    std::vector<Item> items = FullObjectTableItems("CRUSHES", "Crushes", [&](long i, TrackObject& object) {
        object.type = kObjectTopCrush;
        object.SetModelName("BASE.BIN");
        object.SetCabModelName(CabName(int(i % pod.cabs)) + ".BIN");
    });
    if (items.empty())
        return false;
    items.push_back({"MODELS\\BASE.BIN", TriangleModelBytes()});
    for (int cab = 0; cab < pod.cabs; ++cab) {
        std::vector<uint8_t> bytes(24 + 64 * kFrames, 0);
        PutU32(bytes, 0, 65);
        PutU32(bytes, 8, pod.frames ? kFrames : 0);
        for (int f = 0; f < kFrames; ++f) {
            const std::string frame = CabName(cab) + "F" + std::to_string(f) + ".BIN";
            std::copy(frame.begin(), frame.end(), bytes.begin() + 24 + 64 * f);
        }
        items.push_back({"MODELS\\" + CabName(cab) + ".BIN", std::move(bytes)});
    }
    // "MODELS\U00AB.SRF": as long as "MODELS\C0123.SRF".
    const char* const digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (int i = 0; i < pod.unnamedEntries; ++i)
        items.push_back({std::string("MODELS\\U") + digits[i / 46656 % 36] + digits[i / 1296 % 36] +
                             digits[i / 36 % 36] + digits[i % 36] + ".SRF",
                         Bytes("SURF")});
    for (int cab = 0; pod.surfaceMeshEvery > 0 && cab < pod.cabs; cab += pod.surfaceMeshEvery)
        items.push_back({"MODELS\\" + CabName(cab) + ".SRF", Bytes("SURF")});
    return WritePod(path, items);
}

// Every Top-Crush shows its cab over the base, and only the base and the
// cabs are loaded.
bool CabsLoadedWhole(const CTrackPOD& track, int cabs)
{
    if (track.objects.CountFilled() != std::size_t(CTrackPOD::kObjectSlots) ||
        track.models.CountFilled() != std::size_t(cabs) + 1 || track.loadCounters.droppedModelRefs != 0)
        return false;
    const int base = track.FindModel("BASE.BIN");
    const TrackObject* last = track.objects.Get(CTrackPOD::kObjectSlots - 1);
    const std::string lastCab = "MODELS\\" + CabName((CTrackPOD::kObjectSlots - 1) % cabs) + ".BIN";
    return base >= 0 && last && last->GetCabModel() == track.models.Get(base) && last->GetModel() &&
           last->GetModel()->GetName() == lastCab;
}

// What a failure calls the pod written from pod.
std::string CabsPodText(const CabsPod& pod)
{
    return "the pod of " + std::to_string(pod.cabs) +
           (pod.frames ? " cabs naming frames" : " cabs naming none");
}

// A track loaded from the pod written from pod: whole, and as the pod holds
// no frame, framed cabs load what plain ones do and keep their 64 frame names.
bool CabsPodLoaded(const CTrackPOD& track, const CabsPod& pod)
{
    if (!CabsLoadedWhole(track, pod.cabs))
        return false;
    const CTrackModel* cab = track.models.Get(track.FindModel(CabName(383) + ".BIN"));
    return !pod.frames || (cab && cab->GetAnimationNameCount() == 64);
}

// Opens the pods written from baselinePod and workPod in turn each iteration,
// each checked as it loads; the work may take limit times the baseline.
void TimeCabsPodLoads(benchmark::State& state, const CabsPod& baselinePod, const CabsPod& workPod,
                      double limit)
{
    const ScopedTempFolder folder("ormel-bench-cabs-");
    const fs::path baselinePath = folder.path / "baseline.pod";
    const fs::path workPath = folder.path / "work.pod";
    if (!WriteTopCrushCabsPod(baselinePath, baselinePod) || !WriteTopCrushCabsPod(workPath, workPod)) {
        state.SkipWithError("cannot write the pods");
        return;
    }
    benchratio::PairTimer timer;
    CTrackPOD track;
    auto failed = [&](const CabsPod& pod, bool loaded) {
        if (!loaded)
            state.SkipWithError(
                ("the load of " + CabsPodText(pod) + " failed: " + track.GetLoadError()).c_str());
        else if (!CabsPodLoaded(track, pod))
            state.SkipWithError((CabsPodText(pod) + " did not load as it should").c_str());
        return state.error_occurred();
    };
    for (auto _ : state) {
        if (failed(baselinePod, timer.Baseline([&] { return track.Load(baselinePath, 0); })) ||
            failed(workPod, timer.Work(state, [&] { return track.Load(workPath, 0); })))
            break;
    }
    timer.ReportWithin(state, limit);
}

// How many models have their surface mesh in the pod.
std::size_t SurfaceMeshesMarked(const CTrackPOD& track)
{
    std::size_t marked = 0;
    for (long i = 0; i < CTrackPOD::kModelSlots; ++i)
        if (const CTrackModel* model = track.models.Get(i); model && model->HasPodSurfaceMesh())
            ++marked;
    return marked;
}

// Opening the pod of 4,001 models (every eighth cab with its surface mesh)
// whose directory also holds 20,000 entries that nothing names, 24,507 in
// all, beside the same pod without them: the directory's size costs the open
// little, however many models look their surface meshes up in it.
void BM_LoadPodWithManyUnnamedEntries(benchmark::State& state)
{
    // What the open does more is read and index 20,000 more entries, linear
    // in them: about 1.2 times its twin, up to 1.7 on a busy machine. A walk
    // of the directory for each model's surface mesh takes 3.5 to 6.5 times.
    constexpr double kLimit = 2.0;
    const ScopedTempFolder folder("ormel-bench-unnamed-");
    const fs::path fullPath = folder.path / "unnamed-entries.pod";
    const fs::path plainPath = folder.path / "cabs.pod";
    CabsPod pod;
    pod.surfaceMeshEvery = 8;
    const std::size_t meshes = 500;
    if (!WriteTopCrushCabsPod(plainPath, pod)) {
        state.SkipWithError("cannot write the pods");
        return;
    }
    pod.unnamedEntries = 20000;
    if (!WriteTopCrushCabsPod(fullPath, pod)) {
        state.SkipWithError("cannot write the pods");
        return;
    }
    benchratio::PairTimer timer;
    CTrackPOD track;
    for (auto _ : state) {
        if (!timer.Baseline([&] { return track.Load(plainPath, 0); })) {
            state.SkipWithError(("the load without unnamed entries failed: " + track.GetLoadError()).c_str());
            break;
        }
        if (!CabsLoadedWhole(track, pod.cabs) || SurfaceMeshesMarked(track) != meshes) {
            state.SkipWithError("the pod without unnamed entries did not load whole");
            break;
        }
        if (!timer.Work(state, [&] { return track.Load(fullPath, 0); })) {
            state.SkipWithError(("the load with unnamed entries failed: " + track.GetLoadError()).c_str());
            break;
        }
        if (track.GetPodEntryCount() != 24507 || !CabsLoadedWhole(track, pod.cabs) ||
            SurfaceMeshesMarked(track) != meshes) {
            state.SkipWithError("the pod with unnamed entries did not load as it should");
            break;
        }
    }
    timer.ReportWithin(state, kLimit);
}
BENCHMARK(BM_LoadPodWithManyUnnamedEntries)->UseManualTime()->Unit(benchmark::kMillisecond);

// Opening the pod whose cabs name frames it lacks beside the same pod whose
// cabs name none, at 1,000, 2,000 and 4,000 cabs. Each of a cab's 64 frames
// is looked for once among the track's models and once in the pod's names:
// at 4,000 cabs, 256,000 look-ups that find nothing, which cost the open
// about 1.5 to 3 times its twin, the most at the most cabs (the twin's
// 16,384 objects cost it the same at every size). A walk of the model slots
// for each frame the pod lacks costs 7 to 8 times the twin at 4,000 cabs and
// fails the limit there.
void BM_LoadPodWithTopCrushCabsNamingMissingFrames(benchmark::State& state)
{
    CabsPod plain;
    plain.cabs = static_cast<int>(state.range(0));
    CabsPod framed = plain;
    framed.frames = true;
    TimeCabsPodLoads(state, plain, framed, 4.0);
}
BENCHMARK(BM_LoadPodWithTopCrushCabsNamingMissingFrames)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Opening the pod of 4,000 cabs that name frames it lacks beside the same
// kind of pod of 1,000 cabs: the ratio to the twin above stays low when the
// twin slows with the square of the cabs as well, as it did when each
// model's surface mesh was looked for by a walk of the pod's directory. Four
// times the cabs take 2.9 to 3.7 times as long (the 16,384 objects cost both
// the same); that walk of the directory makes it about 9 times, and a walk
// of the model slots for each frame the pod lacks 6 to 12 times.
void BM_LoadPodWithTopCrushCabsNamingMissingFramesGrowth(benchmark::State& state)
{
    CabsPod small;
    small.cabs = 1000;
    small.frames = true;
    CabsPod large = small;
    large.cabs = 4000;
    TimeCabsPodLoads(state, small, large, 6.0);
}
BENCHMARK(BM_LoadPodWithTopCrushCabsNamingMissingFramesGrowth)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
