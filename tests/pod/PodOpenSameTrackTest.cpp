// Opening a pod reuses what the track held before: the memory of its heights
// and grids. Pods of every kind the editor writes (classic 8-bit worlds of
// both games, 16-bit, spline and Full Map heights, 256 and 512 cells, heights
// as a PNG) must open to the same track whether the track was fresh or held a
// larger world, and to the track these pods opened to before that reuse: a
// digest of the track saved as a project, of its terrain arrays and of what
// the load told the user.

#include "PodTestSupport.h"
#include "pod/PodArchive.h"
#include "pod/PodWriter.h"
#include "support/ScopedTempFolder.h"
#include "track/TrackPOD.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// A folder of this process for the pods the tests write, removed when the tests end.
const fs::path& OpenTestFolder()
{
    static const ScopedTempFolder folder("ormel-podopen-same-");
    static const bool art = fs::create_directories(folder.path / "ART");
    (void)art;
    return folder.path;
}

struct PodKind
{
    const char* label;
    const char* project; // a project file under tests/data, or null for a built track
    int cells;
    int mode;
    bool mtm1;
    bool png;
    uint64_t digest; // of the track this pod opened to before memory was reused
};

void Mix(uint64_t& hash, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 1099511628211ULL;
    }
}

template <class T> void MixArray(uint64_t& hash, const T* data, std::size_t count)
{
    const uint64_t present = data ? 1 : 0;
    Mix(hash, &present, sizeof present);
    if (data)
        Mix(hash, data, count * sizeof(T));
}

void MixText(uint64_t& hash, std::string_view text)
{
    const uint64_t size = text.size();
    Mix(hash, &size, sizeof size);
    Mix(hash, text.data(), text.size());
}

uint64_t DigestOfTrack(CTrackPOD& track)
{
    uint64_t hash = 14695981039346656037ULL;
    const std::size_t n = std::size_t(track.GetWorldCells()) * track.GetWorldCells();
    const int32_t facts[] = {track.GetWorldCells(),         track.terrain.GetMode(),
                             track.terrain.GetHeightStep(), track.terrain.GetHeightBase(),
                             track.terrain.GetMaxHeight(),  track.IsVersion6Track() ? 1 : 0,
                             track.IsTall() ? 1 : 0};
    Mix(hash, facts, sizeof facts);
    MixArray(hash, track.terrain.GetHeights8(), n);
    MixArray(hash, track.terrain.GetTileMap(), n);
    MixArray(hash, track.terrain.GetCellRecords(), n * CTerrainGrid::kCellRecordSize);
    MixArray(hash, track.terrain.GetHeights16(), n);
    MixArray(hash, track.terrain.GetFullMapHeights(), n * 16);
    MixText(hash, track.GetLoadError());
    for (const std::string& warning : track.GetLoadWarnings())
        MixText(hash, warning);
    MixText(hash, track.GetHeightsNotice() ? track.GetHeightsNotice() : "");
    MixText(hash, track.GetTerrainModeNotice() ? track.GetTerrainModeNotice() : "");
    MixText(hash, track.keptVersionRecord ? *track.keptVersionRecord : "");
    // The path the track came from differs from run to run.
    track.sourcePath.clear();
    std::vector<uint8_t> project;
    EXPECT_TRUE(track.SaveBinaryToBytes(project));
    Mix(hash, project.data(), project.size());
    return hash;
}

// A small track of the given kind, with some ground, textures and objects.
bool BuildTrack(CTrackPOD& track, const PodKind& kind)
{
    if (kind.project) {
        return track.LoadBinaryFromBytes(podtest::ReadDataFile(kind.project));
    }
    track.ResetToNewTrack();
    track.gameFlags = kind.mtm1 ? 0 : 1;
    track.SetWorldName("SAMEOPEN");
    track.SetTrackName("Same Open");
    if (kind.mode != kTerrainTraditional8 && !kind.png && !track.SetWorldSize(true, kind.cells, false))
        return false;
    if (!track.terrain.SetMode(kind.mode))
        return false;
    const int cells = kind.cells;
    const std::size_t n = std::size_t(cells) * cells;
    if (int32_t* fine = track.terrain.GetFullMapHeights()) {
        for (std::size_t i = 0; i < n * 16; ++i)
            fine[i] = int32_t((i * 37) % 40000);
    } else if (int32_t* heights = track.terrain.GetHeights16()) {
        for (std::size_t i = 0; i < n; ++i)
            heights[i] = int32_t((i * 53) % 50000);
    } else {
        uint8_t* bytes = track.terrain.GetHeights8();
        for (std::size_t i = 0; i < n; ++i)
            bytes[i] = uint8_t((i * 13) % 97);
    }
    track.terrain.SyncBytesFromHeights();
    track.terrain.SyncHeights();
    uint16_t* tiles = track.terrain.GetTileMap();
    uint8_t* records = track.terrain.GetCellRecords();
    for (std::size_t i = 0; i < n; ++i) {
        tiles[i] = uint16_t(i % 3);
        records[i * CTerrainGrid::kCellRecordSize] = uint8_t(100 + i % 100);
    }
    for (int slot = 0; slot < 3; ++slot) {
        std::vector<uint8_t> pixels(64 * 64);
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(16 + (slot * 40 + i * 7) % 200);
        auto texture = std::make_unique<TextureEntry>();
        texture->Set("ART\\SAME" + std::to_string(slot) + ".RAW", 64, 64, pixels.data());
        track.terrainTextures.Set(slot, std::move(texture));
    }
    for (long i = 0; i < 20; ++i) {
        auto object = std::make_unique<TrackObject>();
        object->x = int32_t(1000 + i * 640);
        object->z = int32_t(2000 + i * 320);
        object->type = i == 0 ? kObjectCheckpoint : kObjectDefault;
        track.objects.Set(i, std::move(object));
    }
    track.storeHeightsAsPng = kind.png;
    return true;
}

const PodKind kKinds[] = {
    {"classic MTM1", nullptr, 256, kTerrainTraditional8, true, false, 0x61fd2c940cef2a54ULL},
    {"classic MTM2", nullptr, 256, kTerrainTraditional8, false, false, 0x9f79f3f367a5ed1dULL},
    {"16-bit 256", nullptr, 256, kTerrainFiner16, false, false, 0xf8b240761182fc49ULL},
    {"spline 256", nullptr, 256, kTerrainSpline16, false, false, 0x427991eb4fe7f53fULL},
    {"Full Map 256", nullptr, 256, kTerrainFullMap, false, false, 0x2dc7c17c7970ad05ULL},
    {"16-bit 512", nullptr, 512, kTerrainFiner16, false, false, 0x51d3a642df12540aULL},
    {"spline 512", nullptr, 512, kTerrainSpline16, false, false, 0x9822bf6b811d29e1ULL},
    {"Full Map 512", nullptr, 512, kTerrainFullMap, false, false, 0x197c3abab4ffbe79ULL},
    {"classic 16-bit as PNG", nullptr, 256, kTerrainFiner16, false, true, 0x2b72bac5c3b62bc8ULL},
    // These projects' ground has no texture: their slot 0 opens empty again.
    {"project mode 1", "project-v17-mode1.oml", 256, 0, false, false, 0x02cb29f8232deab5ULL},
    {"project mode 2", "project-v17-mode2.oml", 256, 0, false, false, 0x67afce208131e337ULL},
    {"project mode 3", "project-v17-mode3.oml", 256, 0, false, false, 0xe335094d4bf1a42cULL},
    {"project version 6", "project-v24-version6.oml", 256, 0, false, false, 0xaeebc07741363aa3ULL},
};

// The kind whose pod every reused track held before: the largest world.
constexpr std::size_t kLargest = 7;

// The pods of the kinds asked for, written once per test program.
const fs::path& KindPod(std::size_t k)
{
    const fs::path& folder = OpenTestFolder();
    static std::vector<fs::path> pods(std::size(kKinds));
    if (pods[k].empty()) {
        std::vector<uint8_t> fog(32768, 0);
        PodWriteOptions options;
        options.defaultFogMap = fog;
        options.date = VegetationDate{2026, 12, 15};
        options.artFolder = (folder / "ART").string();
        options.scratchFolder = folder.string();
        CTrackPOD source;
        EXPECT_TRUE(BuildTrack(source, kKinds[k])) << kKinds[k].label;
        const fs::path pod = folder / ("KIND" + std::to_string(k) + ".POD");
        PodWriteResult result;
        WriteTrackPod(source, pod.string(), options, result);
        EXPECT_TRUE(result.written) << kKinds[k].label;
        if (result.written)
            pods[k] = pod;
    }
    return pods[k];
}

// One test per kind.
class PodOpenSameTrack : public ::testing::TestWithParam<std::size_t>
{
};

// Each pod opens into a fresh track, and into one that held the largest world
// before or whose last open failed on a damaged pod.
TEST_P(PodOpenSameTrack, EveryKindOpensToTheSameTrackFreshOrReused)
{
    const std::size_t k = GetParam();
    const PodKind& kind = kKinds[k];
    const fs::path& pod = KindPod(k);
    ASSERT_FALSE(pod.empty()) << kind.label;
    const fs::path& largest = KindPod(kLargest);
    ASSERT_FALSE(largest.empty());
    const fs::path damaged = OpenTestFolder() / "DAMAGED.POD";
    {
        const std::vector<uint8_t> bytes(300, 0xFF);
        std::FILE* out = std::fopen(damaged.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
    CTrackPOD fresh;
    ASSERT_TRUE(fresh.Load(pod, 0)) << fresh.GetLoadError();
    CTrackPOD reused;
    if (k % 2 == 0)
        ASSERT_TRUE(reused.Load(largest, 0)) << reused.GetLoadError();
    else
        ASSERT_TRUE(reused.Load(largest, 0) && !reused.Load(damaged, 0));
    // The game is the caller's to choose; a pod of the first game keeps it.
    reused.gameFlags = 0;
    ASSERT_TRUE(reused.Load(pod, 0)) << reused.GetLoadError();
    const uint64_t freshDigest = DigestOfTrack(fresh);
    EXPECT_EQ(DigestOfTrack(reused), freshDigest);
    if (kind.digest != 0)
        EXPECT_EQ(freshDigest, kind.digest);
    else
        std::printf("%s: 0x%016llxULL\n", kind.label, static_cast<unsigned long long>(freshDigest));
}

INSTANTIATE_TEST_SUITE_P(Kinds, PodOpenSameTrack, ::testing::Range<std::size_t>(0, std::size(kKinds)),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             std::string name = kKinds[info.param].label;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// Opening the 512-cell Full Map pod again takes no fresh memory for its
// heights or grids.
TEST(PodOpenSameTrackMemory, TheLargestWorldOpenedAgainTakesNoFreshMemory)
{
    const fs::path& largest = KindPod(kLargest);
    ASSERT_FALSE(largest.empty());
    CTrackPOD reused;
    ASSERT_TRUE(reused.Load(largest, 0));
    const int32_t* heights = reused.terrain.GetFullMapHeights();
    const uint16_t* tiles = reused.terrain.GetTileMap();
    ASSERT_TRUE(reused.Load(largest, 0));
    EXPECT_EQ(reused.terrain.GetFullMapHeights(), heights);
    EXPECT_EQ(reused.terrain.GetTileMap(), tiles);
}

} // namespace
