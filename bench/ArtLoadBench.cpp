// Loading a track's art: 500 and 1,000 terrain textures, and 200 models with
// their textures, from folders written with mixed letter case and with some
// palettes missing. Baseline: listing the folders and reading the same files.

#include "BenchRatio.h"
#include "track/TrackPOD.h"
#include "track/TrackPODArt.h"

#include <array>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Two benchmarks time the trackart loaders against plain reading of the same folders. The folders
// are written once, at first use: two of textures alone, and one of models with its own art. Each
// iteration gives the track entries that are still to be loaded, puts a new time stamp on the
// folders, reads them as the baseline and then runs the loader as the work. Only what runs inside
// the two PairTimer calls is timed, so setup has to stay outside them. A load or a read that fails
// ends its benchmark with an error.
constexpr int kSide = 64;
constexpr int kModels = 200;
constexpr int kModelTextures = 2 * kModels;

void WriteFile(const fs::path& path, const std::vector<char>& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// count .RAW textures in mixed letter case, every tenth without its .ACT.
void WriteTextures(const fs::path& folder, int count)
{
    fs::create_directories(folder);
    std::vector<char> raw(static_cast<std::size_t>(kSide) * kSide);
    std::vector<char> act(768);
    for (int i = 0; i < count; ++i) {
        for (std::size_t p = 0; p < raw.size(); ++p)
            raw[p] = static_cast<char>((p + static_cast<std::size_t>(i)) & 0xFF);
        for (std::size_t c = 0; c < act.size(); ++c)
            act[c] = static_cast<char>((c * 7 + static_cast<std::size_t>(i)) & 0xFF);
        // Even numbers are written TEX and odd ones tex, as in TEX4.raw and tex5.raw. The
        // benchmarks ask for some of them in another spelling, so a load succeeds only when letter
        // case is ignored.
        const std::string stem = (i % 2 ? "tex" : "TEX") + std::to_string(i);
        WriteFile(folder / (stem + ".raw"), raw);
        // The picture is written for every number, so 500 textures make 500 pictures and 450
        // palettes, 950 files for the baseline to read.
        if (i % 10 != 0)
            WriteFile(folder / (stem + ".Act"), act);
    }
}

// A model file: one textured triangle per texture it names, then an
// untextured one (little-endian records).
std::vector<char> ModelFile(const std::vector<std::string>& textures)
{
    std::vector<char> bytes;
    auto word = [&](uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<char>(value >> (8 * i)));
    };
    word(20), word(65535), word(2), word(0), word(3);
    for (int v : {0, 0, 0, 64, 0, 0, 0, 64, 0})
        word(static_cast<uint32_t>(v));
    for (const std::string& texture : textures) {
        word(13), word(0);
        // The name field is 16 bytes wide: a longer name would be cut, a shorter one is filled up
        // with zeros. TEX396.raw has 10 characters and gets 6 zeros. With two names the whole file
        // comes to 264 bytes.
        for (std::size_t i = 0; i < 16; ++i)
            bytes.push_back(i < texture.size() ? texture[i] : '\0');
        word(14), word(3), word(0), word(0), word(0), word(0);
        for (uint32_t p = 0; p < 3; ++p)
            word(p), word(0), word(0);
    }
    word(25), word(3), word(0), word(0), word(0), word(0);
    word(0), word(1), word(2), word(0);
    return bytes;
}

// The folders, written once and removed when the program ends.
struct Folders
{
    Folders()
    {
        root = fs::temp_directory_path() / ("ormel-artbench-" + std::to_string(::getpid()));
        WriteTextures(root / "Art500", 500);
        WriteTextures(root / "Art1000", 1000);
        WriteTextures(root / "ModelArt", kModelTextures);
        fs::create_directories(root / "Models");
        for (int i = 0; i < kModels; ++i) {
            // The spelling here follows the model's number, but on disk it follows the texture's.
            // Model 1 asks for tex2.raw, which was written as TEX2.raw, so odd models need the
            // search to ignore case. The second name always matches the disk exactly.
            const std::string a = (i % 2 ? "tex" : "TEX") + std::to_string(2 * i) + ".raw";
            const std::string b = "tex" + std::to_string(2 * i + 1) + ".raw";
            WriteFile(root / "Models" / ("Model" + std::to_string(i) + ".bin"), ModelFile({a, b}));
        }
    }
    ~Folders()
    {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path root;
};

const Folders& TheFolders()
{
    // Made at the first call, so a run that picks neither benchmark writes no folders.
    static const Folders folders;
    return folders;
}

// Gives the folder a time stamp it has not had yet, a while in the past, as
// an art folder that has not changed lately has: every load then starts
// without a remembered listing, as the first load of a session does.
void Touch(const fs::path& folder, int64_t& tick)
{
    std::error_code ec;
    // tick goes up at each call, so two folders stamped in turn, or one stamped twice, get
    // different times.
    fs::last_write_time(folder, fs::file_time_type::clock::now() - std::chrono::hours(1) +
                                    std::chrono::seconds(++tick),
                        ec);
}

// The baseline: list the folder and read every file in it.
bool ListAndReadAll(const fs::path& folder)
{
    std::vector<fs::path> files;
    std::error_code ec;
    // Stepping with an error code throws nothing for a failed step; it ends the loop, and the
    // check below tells that from a finished listing.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        files.push_back(it->path());
    if (ec)
        return false;
    std::vector<char> buffer;
    for (const fs::path& file : files) {
        // Opened at its end so that tellg gives the size; the read then starts over from 0.
        std::ifstream in(file, std::ios::binary | std::ios::ate);
        if (!in)
            return false;
        buffer.resize(static_cast<std::size_t>(in.tellg()));
        in.seekg(0);
        if (!in.read(buffer.data(), std::streamsize(buffer.size())))
            return false;
        benchmark::DoNotOptimize(buffer.data());
    }
    return true;
}

std::array<uint8_t, 1024> BenchPalette()
{
    std::array<uint8_t, 1024> entries{};
    // Four bytes to an entry, the fourth left at 0. Entry 100 gets 44, 144 and 244: the low bytes
    // of 300, 400 and 500.
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            entries[static_cast<std::size_t>(i) * 4 + c] = static_cast<uint8_t>((i * (c + 3)) & 0xFF);
    return entries;
}

void BM_LoadTrackArt(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const fs::path folder = TheFolders().root / ("Art" + std::to_string(count));
    const std::string art = folder.string();
    CTrackPOD track;
    track.palette.Set("ART\\BENCH.ACT", BenchPalette());
    benchratio::PairTimer timer;
    int64_t tick = 0;
    std::string report;
    for (auto _ : state) {
        // New entries without pixels replace those the last iteration filled, so each load has all
        // its textures to bring in.
        for (int i = 0; i < count; ++i) {
            auto entry = std::make_unique<TextureEntry>();
            entry->Set("ART\\TEX" + std::to_string(i) + ".RAW", kSide, kSide, nullptr);
            track.terrainTextures.Set(i, std::move(entry));
        }
        Touch(folder, tick);
        const bool read = timer.Baseline([&] { return ListAndReadAll(folder); });
        const bool loaded = timer.Work(state, [&] { return trackart::LoadTextures(track, art, report); });
        if (!read || !loaded) {
            state.SkipWithError("a texture was not found");
            break;
        }
    }
    timer.Report(state);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_LoadTrackArt)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_LoadModels(benchmark::State& state)
{
    const fs::path models = TheFolders().root / "Models";
    const fs::path art = TheFolders().root / "ModelArt";
    benchratio::PairTimer timer;
    int64_t tick = 0;
    std::string report;
    for (auto _ : state) {
        auto track = std::make_unique<CTrackPOD>();
        track->palette.Set("ART\\BENCH.ACT", BenchPalette());
        for (int i = 0; i < kModels; ++i) {
            auto model = std::make_unique<CTrackModel>();
            model->Reset("MODELS\\MODEL" + std::to_string(i));
            track->models.Set(i, std::move(model));
        }
        Touch(models, tick);
        Touch(art, tick);
        // Both folders count towards the baseline: 200 models, 400 pictures and 360 palettes.
        const bool read = timer.Baseline([&] { return ListAndReadAll(models) && ListAndReadAll(art); });
        const bool loaded =
            timer.Work(state, [&] { return trackart::LoadModels(*track, models.string(), art.string(), report); });
        // The loader's own result is not enough here: the last model must also have facets, so a
        // load that left it empty fails the benchmark.
        const CTrackModel* last = track->models.Get(kModels - 1);
        if (!read || !loaded || !last || last->GetFacetCount() == 0) {
            state.SkipWithError("a model or texture was not found");
            break;
        }
    }
    timer.Report(state);
    state.SetItemsProcessed(state.iterations() * kModels);
}
BENCHMARK(BM_LoadModels)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
