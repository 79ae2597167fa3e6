// The pod writer: the byte layout of a written pod, what every entry carries
// read back with the entry readers, the texture entries, and an old pod that
// survives every failure of the final write.

#include "pod/PodWriter.h"

#include "PodTestSupport.h"
#include "art/PngWriter.h"
#include "pod/DefaultPalette.h"
#include "pod/PodArchive.h"
#include "pod/PodFileOps.h"
#include "pod/PodNames.h"
#include "pod/RaceRules.h"
#include "support/ScopedTempFolder.h"
#include "support/ScopedUmask.h"
#include "support/TestOutput.h"
#include "track/TerrainFiles.h"
#include "track/TrackPOD.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace {

// The name and the process id make the path, so two test processes running at once do not share a
// folder. Anything already there is deleted first. Asking twice for the same name in one process
// therefore empties the earlier folder, and a test must be done with its files before it asks for
// the same name again. Each path goes into a set kept for the life of the process, so a repeated
// name is stored once.
fs::path TempFolder(const std::string& name)
{
    static MadeFolders made;
    const fs::path folder =
        fs::temp_directory_path() / ("ormel-podwriter-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    made.paths.insert(folder);
    return folder;
}

// A file that cannot be opened comes back as an empty vector instead of an error, so a missing pod
// shows up in the comparison or size check that follows.
std::vector<uint8_t> ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Opening the stream this way truncates an existing file, so the fault tests can call this again
// to put the old pod back before each case.
void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Little-endian, the same order PutU32 writes: the bytes 10 27 00 00 (hex) give 16 + 39 * 256 =
// 10000. Each byte is widened to uint32_t before the shift, because a plain int would overflow
// when a high byte moves up 24 bits. There is no range check, so at + 4 must not exceed the size
// of b.
uint32_t U32(const std::vector<uint8_t>& b, std::size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// One directory entry as stored. The offset counts from the start of the pod, not from the start
// of the data.
struct RawEntry
{
    std::string name;
    uint32_t size = 0;
    uint32_t offset = 0;
};

// The directory decoded straight from the bytes, not by our reader.
std::vector<RawEntry> RawDirectory(const std::vector<uint8_t>& pod)
{
    std::vector<RawEntry> out;
    if (pod.size() < 84)
        return out;
    const uint32_t count = U32(pod, 0);
    // The loop ends at the last entry that fits whole, whatever the count claims. With a count of
    // 3 in a file of 150 bytes, the first entry ends at 124 and is kept, while the second would
    // end at 164 and is not. ExpectSoundLayout compares the number decoded with the stored count,
    // which is how a directory cut short is noticed.
    for (uint32_t i = 0; i < count && 84 + 40 * (i + 1) <= pod.size(); ++i) {
        const std::size_t at = 84 + 40 * std::size_t(i);
        RawEntry e;
        // A name ends at its first zero byte or after 32 bytes, so a name filling the whole field
        // does not run on into the size behind it. Such a name comes out 32 long, which the layout
        // check turns down because it asks for at most 31.
        for (std::size_t c = 0; c < 32 && pod[at + c]; ++c)
            e.name += char(pod[at + c]);
        e.size = U32(pod, at + 32);
        e.offset = U32(pod, at + 36);
        out.push_back(e);
    }
    return out;
}

// Takes the first entry with exactly this name, compared case by case. A missing entry records a
// failure but does not stop the test; the caller gets an empty vector and its own comparison
// usually fails as well. Offset and size are used as stored, so they have to lie inside the pod.
std::vector<uint8_t> EntryBytes(const std::vector<uint8_t>& pod, const std::vector<RawEntry>& dir,
                                const std::string& name)
{
    for (const RawEntry& e : dir)
        if (e.name == name)
            return std::vector<uint8_t>(pod.begin() + e.offset, pod.begin() + e.offset + e.size);
    ADD_FAILURE() << "no entry " << name;
    return {};
}

// Unlike EntryBytes, this records no failure for a missing name, so it also serves the checks that
// an entry is absent.
bool HasEntry(const std::vector<RawEntry>& dir, const std::string& name)
{
    for (const RawEntry& e : dir)
        if (e.name == name)
            return true;
    return false;
}

// Offsets from 84 + 40 x count, names upper case and unique, entries neither
// overlapping nor running past the file.
void ExpectSoundLayout(const std::vector<uint8_t>& pod)
{
    // The header must be there before U32 reads the count from it. A failed ASSERT in this helper
    // leaves the helper alone; the calling test carries on.
    ASSERT_GE(pod.size(), 84u);
    const std::vector<RawEntry> dir = RawDirectory(pod);
    ASSERT_EQ(dir.size(), U32(pod, 0));
    // With three entries, for example, the directory ends and the data begins at 84 + 3 * 40 =
    // 204. The sum is done in 64 bits, as are the end positions below, so a large offset plus size
    // cannot wrap round and look valid.
    const uint64_t dataStart = 84 + 40 * uint64_t(dir.size());
    std::set<std::string> names;
    std::vector<std::pair<uint64_t, uint64_t>> spans;
    // Holds where the next entry has to start. It begins at the end of the directory and moves to
    // the end of each entry in turn; an entry of size 0, such as DATA\NULL, leaves it where it is,
    // so the following entry has the same offset.
    uint64_t expectedOffset = dataStart;
    for (const RawEntry& e : dir) {
        EXPECT_FALSE(e.name.empty());
        EXPECT_LE(e.name.size(), 31u) << e.name;
        EXPECT_EQ(e.name, UpperAscii(e.name));
        EXPECT_TRUE(names.insert(e.name).second) << "twice: " << e.name;
        EXPECT_GE(e.offset, dataStart) << e.name;
        EXPECT_LE(uint64_t(e.offset) + e.size, pod.size()) << e.name;
        // Written back to back in directory order.
        EXPECT_EQ(e.offset, expectedOffset) << e.name;
        expectedOffset = uint64_t(e.offset) + e.size;
        spans.emplace_back(e.offset, uint64_t(e.offset) + e.size);
    }
    // After the last entry the expected position must be the end of the file, which rules out
    // trailing bytes that belong to no entry.
    EXPECT_EQ(expectedOffset, pod.size());
    // Once the spans are sorted by start, checking neighbours is enough to find an overlap.
    // Touching spans are allowed, and so are empty ones.
    std::sort(spans.begin(), spans.end());
    for (std::size_t i = 1; i < spans.size(); ++i)
        EXPECT_LE(spans[i - 1].second, spans[i].first);
}

// Byte i is seed + 7 * i modulo 256, so the contents can be worked out again from the length and
// seed alone. With seed 3 the bytes run 3, 10, 17 and so on; index 36 gives 255 and index 37 wraps
// to 6. Because 7 is odd, all 256 values occur before the pattern repeats. Different seeds tell
// apart data from memory and data from a file.
std::vector<uint8_t> Pattern(std::size_t n, uint8_t seed)
{
    std::vector<uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = uint8_t(seed + i * 7);
    return v;
}

// The contents repeat every 251 bytes, not every 256, so data shifted by a whole row of 256 would
// not match. The first byte is set apart so that the track's map (7) and the default map (0) can
// be told from each other.
std::vector<uint8_t> Fog(uint8_t first)
{
    std::vector<uint8_t> map(32768);
    for (std::size_t i = 0; i < map.size(); ++i)
        map[i] = uint8_t(i % 251);
    map[0] = first;
    return map;
}

// A track with something in every part the pod carries.
void Furnish(CTrackPOD& track)
{
    track.SetTrackName("Pod Trip");
    track.SetWorldName("PODTRIP");
    auto texture = std::make_unique<TextureEntry>();
    // Terrain art keeps to the palette's middle entries, which every loader keeps as they are.
    std::vector<uint8_t> pixels = Pattern(64 * 64, 3);
    // The result lies between 16 and 215: a pattern byte of 203 becomes 19, and 255 becomes 71.
    for (uint8_t& p : pixels)
        p = uint8_t(16 + p % 200);
    texture->Set("ART\\GRASS.RAW", 64, 64, pixels.data());
    texture->SetSurfaceType(2);
    track.terrainTextures.Set(0, std::move(texture));
    auto skin = std::make_unique<TextureEntry>();
    const std::vector<uint8_t> skinPixels = Pattern(32 * 32, 9);
    skin->Set("ART\\SKIN.RAW", 32, 32, skinPixels.data());
    track.modelTextures.Set(0, std::move(skin));

    auto model = std::make_unique<CTrackModel>();
    // Sixty-four bytes, zero except for the first word, which is 20 in little-endian order, the
    // same word TriangleModel starts with. The tests compare the model entry with these bytes and
    // expect a size of 64.
    std::vector<uint8_t> bin(64, 0);
    bin[0] = 20;
    model->LoadFromBytes(bin, "MODELS\\BOX.BIN");
    track.models.Set(0, std::move(model));

    auto object = std::make_unique<TrackObject>();
    object->type = kObjectCheckpoint;
    object->x = 6400;
    object->z = 7000;
    track.objects.Set(0, std::move(object));
    // The sign refers to the model in slot 0 by its full entry name, and to the sound set below by
    // its file name without the folder. The read-back test checks that the model name is still BOX
    // after the trip through the situation file.
    auto sign = std::make_unique<TrackObject>();
    sign->type = kObjectSign;
    sign->SetModelName("MODELS\\BOX.BIN");
    sign->SetImpactSound("HORN.WAV");
    sign->x = 9000;
    sign->z = 9100;
    track.objects.Set(1, std::move(sign));

    auto horn = std::make_unique<SoundEntry>();
    horn->SetName("SOUND\\HORN.WAV");
    horn->flags = 1;
    horn->SetData(platform::MakeBlob(podtest::Bytes("RIFFhorn")));
    track.sounds.Set(0, std::move(horn));

    track.music = platform::MakeBlob(podtest::Bytes("RIFF\x10\0\0\0WAVEfmt music"));
    std::vector<uint8_t> bmp = podtest::Bytes("BMicon");
    track.iconBitmap = platform::MakeBlob(bmp);
    track.browseBitmap = platform::MakeBlob(podtest::Bytes("BMbrowse"));
    track.levelText = platform::MakeBlob(podtest::Bytes("Pod Trip\r\n"));
    track.infoDescription = platform::MakeBlob(podtest::Bytes("A short trip.\r\n"));
    track.SetFogMap(Fog(7));
    track.SetTerrainMask(platform::MakeBlob(podtest::Bytes("\x89PNGmask")), "png");

    auto box = std::make_unique<GroundBox>();
    box->cellX = 5;
    box->cellZ = 6;
    box->lowHeight = 20 * 256;
    box->highHeight = 40 * 256;
    box->textures[0] = 1;
    track.groundBoxes.Set(0, std::move(box));
}

// One combination of game, world size and terrain mode. MakeKind turns it into a track, and the
// tests work out the expected entry names and sizes from the same fields.
struct Kind
{
    // Also used as the pod's file name, as part of the test's name, and as the key by which the
    // digest test finds its row. A label changed here has to change in kPodDigests too.
    const char* label;
    bool mtm2;
    bool version6;
    int cells;
    int mode;
    bool tall;
};

// Some tests pick rows by position: kKinds[1] is their ordinary classic track and kKinds[7] is the
// base of the track with many textures. New kinds belong at the end, or those indexes have to
// follow.
const Kind kKinds[] = {
    {"mtm1-classic-256-8bit", false, false, 256, kTerrainTraditional8, false},
    {"mtm2-classic-256-8bit", true, false, 256, kTerrainTraditional8, false},
    {"mtm2-classic-256-16bit", true, false, 256, kTerrainFiner16, false},
    {"mtm2-classic-256-spline", true, false, 256, kTerrainSpline16, false},
    {"mtm2-classic-256-fullmap", true, false, 256, kTerrainFullMap, false},
    {"mtm2-v6-256-16bit", true, true, 256, kTerrainFiner16, false},
    {"mtm2-v6-512-16bit", true, true, 512, kTerrainFiner16, false},
    {"mtm2-v6-512-tall-fullmap", true, true, 512, kTerrainFullMap, true},
};

// The order matters. The reset comes first because it starts the track afresh, the world size
// comes before the terrain mode, and the contents go in once both are settled. The function
// returns void because the ASSERT macros inside it need that; when one fails, the caller still
// goes on with the half-made track.
void MakeKind(CTrackPOD& track, const Kind& kind)
{
    track.ResetToNewTrack();
    track.gameFlags = kind.mtm2 ? 1 : 0;
    // A classic 256-cell world is what the reset is expected to leave, so SetWorldSize is called
    // just for the kinds that differ from it. The terrain mode below is treated the same way.
    if (kind.version6 || kind.cells != 256) {
        ASSERT_TRUE(track.SetWorldSize(kind.version6, kind.cells, kind.tall));
    }
    if (kind.mode != kTerrainTraditional8) {
        ASSERT_TRUE(track.terrain.SetMode(kind.mode));
    }
    Furnish(track);
    if (kind.tall) {
        // A peak over 2,000 ft that only the tall height scale reaches.
        int32_t* full = track.terrain.GetFullMapHeights();
        ASSERT_NE(full, nullptr);
        // Full-map heights count 128 to the foot, so this is 268,800. The value is written
        // straight into the array, which is why SyncHeights has to follow to bring the rest of the
        // terrain in line with it.
        full[100] = 2100 * 128;
        track.terrain.SyncHeights();
    }
}

// Settings shared by the tests. The date is fixed so that a build does not depend on the day it
// runs, which the digest test needs because it compares whole pods by CRC. The fog map is static,
// so it outlives the returned options however defaultFogMap refers to it.
PodWriteOptions Options()
{
    PodWriteOptions options;
    static const std::vector<uint8_t> fog = Fog(0);
    options.defaultFogMap = fog;
    options.date = VegetationDate{2026, 12, 14};
    return options;
}

// Pods are written and checked in a folder of this process; a copy of each
// is kept under the tests' output folder for people to open.
fs::path OutputPods()
{
    // Each call empties the folder, so a pod written here has to be copied with KeepPod before
    // another test asks for the folder.
    return TempFolder("pods");
}

// A copy that fails is recorded against the test without ending it, so the checks on the pod
// itself still run.
void KeepPod(const fs::path& pod)
{
    EXPECT_TRUE(KeepTestOutput(pod, "pods/" + pod.filename().string())) << pod;
}

// Two parameterised tests share this fixture: one checks the entries of the written pod, the
// other, further down, loads the whole pod. Each of them runs once for every row of kKinds.
class PodWriterKinds : public ::testing::TestWithParam<Kind>
{
};

} // namespace

// The pod is checked in two ways. First the raw bytes are taken apart without the production
// reader, so a mistake made alike in writer and reader cannot hide. Then the entry readers are run
// on the same bytes and their results compared with the track that was written. No art folder is
// set, so textures come from memory.
TEST_P(PodWriterKinds, EveryKindWritesASoundPodWhoseEntriesReadBack)
{
    const Kind& kind = GetParam();
    CTrackPOD track;
    MakeKind(track, kind);
    const fs::path path = OutputPods() / (std::string(kind.label) + ".pod");
    PodWriteResult result;
    ASSERT_TRUE(WriteTrackPod(track, path.string(), Options(), result))
        << (result.notices.empty() ? "" : result.notices[0].text);
    KeepPod(path);
    EXPECT_TRUE(result.written);
    EXPECT_EQ(result.errorCode, 0);

    const std::vector<uint8_t> pod = ReadAll(path);
    ExpectSoundLayout(pod);
    const std::vector<RawEntry> dir = RawDirectory(pod);
    // Cells in the world: 65,536 for a side of 256 and 262,144 for 512. Most expected sizes below
    // are a fixed number of bytes times this.
    const std::size_t n = std::size_t(kind.cells) * kind.cells;
    const std::string w = "PODTRIP";

    // The first entries in their order.
    ASSERT_GE(dir.size(), 4u);
    EXPECT_EQ(dir[0].name, "ART\\" + w + ".ACT");
    EXPECT_EQ(dir[0].size, 768u);
    EXPECT_EQ(dir[1].name, "ART\\" + w + ".RAW");
    EXPECT_EQ(dir[1].size, 4096u);
    // Without an art folder each texture is its pixels from memory.
    EXPECT_EQ(dir[2].name, "ART\\GRASS.RAW");
    EXPECT_EQ(dir[3].name, "ART\\SKIN.RAW");

    // Sizes that follow the same rule for every kind. Those with n grow with the world, so .CL0 is
    // 786,432 bytes at 256 cells and 3,145,728 at 512. The others come from what Furnish put in: 8
    // bytes is the text RIFFhorn and 7 is a .KLP line such as "1 0 0" with its line end.
    const std::map<std::string, std::size_t> sizes = {
        {"DATA\\" + w + ".CL0", n * 12}, {"DATA\\" + w + ".CL1", n * 4}, {"DATA\\" + w + ".CL2", n * 12},
        {"DATA\\" + w + ".CLR", n * 2},  {"DATA\\" + w + ".LTE", n * 7}, {"DATA\\" + w + ".PUP", 0},
        {"DATA\\" + w + ".RA2", n},      {"DATA\\" + w + ".RA5", n},     {"DATA\\NULL", 0},
        {"DATA\\ZERO.RAW", 78},          {"FOG\\" + w + ".MAP", 32768},  {"ART\\GRASS.RAW", 64 * 64},
        {"ART\\SKIN.RAW", 32 * 32},      {"MODELS\\BOX.BIN", 64},        {"SOUND\\HORN.KLP", 7},
        {"SOUND\\HORN.WAV", 8},          {"SOUND\\" + w + ".KLP", 7},
    };
    for (const auto& [name, size] : sizes) {
        bool found = false;
        for (const RawEntry& e : dir)
            if (e.name == name) {
                found = true;
                EXPECT_EQ(e.size, size) << name;
            }
        EXPECT_TRUE(found) << name;
    }
    // A version 6 world stores two bytes per cell here, 524,288 at 512 cells. A classic world
    // stores one byte for each of its 256 x 256 cells, which gives the fixed 65,536.
    const std::size_t layer = kind.version6 ? n * 2 : 65536;
    EXPECT_EQ(EntryBytes(pod, dir, "DATA\\" + w + ".RA0").size(), layer);
    EXPECT_EQ(EntryBytes(pod, dir, "DATA\\" + w + ".RA1").size(), layer);

    // MTM1 pods carry the three generated fog tables.
    EXPECT_EQ(HasEntry(dir, "FOG\\" + w + ".MIX"), !kind.mtm2);
    if (!kind.mtm2) {
        const std::vector<uint8_t> mix = EntryBytes(pod, dir, "FOG\\" + w + ".MIX");
        ASSERT_EQ(mix.size(), 7936u);
        EXPECT_EQ(mix[15], 0);
        EXPECT_EQ(mix[16], 1);
        const std::vector<uint8_t> fog = EntryBytes(pod, dir, "FOG\\" + w + ".FOG");
        ASSERT_EQ(fog.size(), 4096u);
        EXPECT_EQ(fog[200], 200);
        EXPECT_EQ(EntryBytes(pod, dir, "FOG\\" + w + ".LTE").size(), 4096u);
    }

    // Situation file kind and heights by terrain mode.
    const char* sit = kind.version6 ? ".SI3" : (kind.mode != kTerrainTraditional8 ? ".SI2" : ".SIT");
    EXPECT_TRUE(HasEntry(dir, "WORLD\\" + w + sit)) << sit;
    // A version 6 pod has one byte per cell here and a separate _H.PNG besides. Classic worlds
    // take one byte per cell in 8-bit mode, two in the 16-bit modes, and 32 for a full map, which
    // is 16 heights of two bytes each: 65,536 * 32 = 2,097,152 bytes.
    const std::size_t heightBytes = kind.version6                       ? n
                                    : kind.mode == kTerrainTraditional8 ? n
                                    : kind.mode == kTerrainFullMap      ? n * 32
                                                                        : n * 2;
    EXPECT_EQ(EntryBytes(pod, dir, "DATA\\" + w + ".RAW").size(), heightBytes);
    EXPECT_EQ(HasEntry(dir, "DATA\\" + w + "_H.PNG"), kind.version6);

    // Blobs come back byte for byte.
    EXPECT_EQ(EntryBytes(pod, dir, "SOUND\\" + w + ".WAV"), *track.music);
    EXPECT_EQ(EntryBytes(pod, dir, "SOUND\\HORN.WAV"), podtest::Bytes("RIFFhorn"));
    EXPECT_EQ(EntryBytes(pod, dir, "SOUND\\HORN.KLP"), podtest::Bytes("1 0 0\r\n"));
    EXPECT_EQ(EntryBytes(pod, dir, "UI\\" + track.GetIconBitmapName()), *track.iconBitmap);
    EXPECT_EQ(EntryBytes(pod, dir, "UI\\" + track.GetBrowseBitmapName()), *track.browseBitmap);
    EXPECT_EQ(EntryBytes(pod, dir, "WORLD\\" + w + ".TXT"), *track.levelText);
    EXPECT_EQ(EntryBytes(pod, dir, "DATA\\" + w + ".TXT"), *track.infoDescription);
    EXPECT_EQ(EntryBytes(pod, dir, "ART\\" + w + "_MASK.PNG"), *track.terrainMask.blob);
    EXPECT_EQ(EntryBytes(pod, dir, "MODELS\\BOX.BIN"), *track.models.Get(0)->GetFileData());
    const std::vector<uint8_t> fog = EntryBytes(pod, dir, "FOG\\" + w + ".MAP");
    ASSERT_EQ(fog.size(), 32768u);
    // The track's map begins with 7, yet the pod's must begin with 0, the first byte of the
    // default map in the options. That byte is therefore checked by itself, and the comparison
    // with the track's map starts at index 1.
    EXPECT_EQ(fog[0], 0);
    EXPECT_TRUE(std::equal(fog.begin() + 1, fog.end(), track.fogMap->begin() + 1));
    const std::vector<uint8_t> grass = EntryBytes(pod, dir, "ART\\GRASS.RAW");
    EXPECT_TRUE(std::equal(grass.begin(), grass.end(), track.terrainTextures.Get(0)->GetPixels()));

    // The track's game files read back with the entry readers.
    PodFile file;
    file.OpenBytes(pod);
    PodDirectory directory;
    std::string error;
    ASSERT_TRUE(ReadPodDirectory(file, directory, error)) << error;
    // This track is filled by hand instead of through Load, so what the situation reader works
    // with has to be in place beforehand: the directory, the game flag and, for the kinds that
    // differ from a fresh track, the world size.
    CTrackPOD back;
    back.podDirectory = directory.entries;
    back.gameFlags = track.gameFlags;
    if (kind.version6 || kind.cells != 256) {
        ASSERT_TRUE(back.SetWorldSize(kind.version6, kind.cells, kind.tall));
    }
    const std::optional<PodEntry> situation = back.FindPodEntry("WORLD\\" + w + sit);
    ASSERT_TRUE(situation);
    PodEntryStream in(file, *situation);
    back.ReadSituationFile(in);
    EXPECT_EQ(back.trackName, track.trackName);
    EXPECT_EQ(back.worldName, w);
    ASSERT_NE(back.objects.Get(0), nullptr);
    EXPECT_EQ(back.objects.Get(0)->type, kObjectCheckpoint);
    EXPECT_EQ(back.objects.Get(0)->x, 6400);
    ASSERT_NE(back.objects.Get(1), nullptr);
    EXPECT_EQ(ModelBaseName(back.objects.Get(1)->GetModelName()), "BOX");

    // Heights: the classic height file read back gives the same grid.
    if (!kind.version6) {
        // The grid starts fresh and is not told which terrain mode to expect; the reader gets just
        // the entry's name, bytes and size. Comparing with the array for the kind's mode shows
        // that it arrived at the right one. A full map is compared over n * 16 heights.
        CTerrainGrid grid;
        const std::vector<uint8_t> raw = EntryBytes(pod, dir, "DATA\\" + w + ".RAW");
        platform::ByteReader reader(raw);
        ASSERT_TRUE(ReadHeightFile(grid, reader, "DATA\\" + w + ".RAW", int64_t(raw.size())));
        if (kind.mode == kTerrainTraditional8)
            EXPECT_TRUE(std::equal(grid.GetHeights8(), grid.GetHeights8() + n, track.terrain.GetHeights8()));
        else if (kind.mode == kTerrainFullMap)
            EXPECT_TRUE(std::equal(grid.GetFullMapHeights(), grid.GetFullMapHeights() + n * 16,
                                   track.terrain.GetFullMapHeights()));
        else
            EXPECT_TRUE(
                std::equal(grid.GetHeights16(), grid.GetHeights16() + n, track.terrain.GetHeights16()));
    }

    // Version record.
    const std::optional<std::string> record =
        ReadPodVersionRecord(file, directory.entries, "DATA\\" + w + ".OMV", true);
    ASSERT_TRUE(record);
    // The record has to name the height image by its full entry name, the same name whose presence
    // was checked above.
    if (kind.version6) {
        EXPECT_NE(record->find("terrainHeightMap=DATA\\" + w + "_H.PNG"), std::string::npos) << *record;
    }
}

// GoogleTest expands the rows at start-up, after all tests are registered, so the second TEST_P on
// this fixture is covered too although it stands further down. Test names may hold only letters,
// digits and underscores, hence the dashes are replaced: mtm2-v6-512-16bit becomes
// mtm2_v6_512_16bit.
INSTANTIATE_TEST_SUITE_P(Kinds, PodWriterKinds, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             std::string name = info.param.label;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

namespace {

// Writes fail from the k-th on, or the rename, sync or close fails.
class FaultyOps : public PodFileOps
{
public:
    // Zero means no write fails and the calls are just counted. A value k above zero fails the
    // k-th call and each one after it, because the counter keeps rising: with 2, the first write
    // passes and the second and third fail, as on a disk that stays full.
    int failWriteAt = 0;
    bool failRename = false;
    bool failSync = false;
    bool failClose = false;
    // The two files cannot be copied inside the kernel: the data is read
    // and written across instead.
    bool refuseKernelCopy = false;
    // Write and CopyRange share this counter, so a number taken from a counting run points at the
    // same step in a failing run, provided both runs use the same settings.
    int writes = 0;
    // Names in the order the files were made. When there is a scratch file it is the first one,
    // and the new pod beside the target is the last.
    std::vector<std::string> created;

    int CreateUnique(int folder, std::string& nameTemplate, int suffixLength) override
    {
        // The base call puts the final name into nameTemplate, so the name is recorded afterwards.
        // A failed call records nothing, which lets a test read an empty list as no file having
        // been made.
        const int fd = PodFileOps::CreateUnique(folder, nameTemplate, suffixLength);
        if (fd >= 0)
            created.push_back(nameTemplate);
        return fd;
    }
    long Write(int fd, const void* data, std::size_t size) override
    {
        // The counter goes up inside this condition when a failure is planned and in the second
        // test when none is, so each call counts once either way. The failing call sets errno and
        // does not touch the file.
        if (failWriteAt > 0 && ++writes >= failWriteAt) {
            errno = ENOSPC;
            return -1;
        }
        if (failWriteAt == 0)
            ++writes;
        return PodFileOps::Write(fd, data, size);
    }
    // A copy inside the kernel counts as a write and fails as one.
    long CopyRange(int from, int to, std::size_t size) override
    {
        // A refused copy is left out of the count. The writer then reads and writes the data
        // across, and those writes are counted in Write instead.
        if (refuseKernelCopy) {
            errno = EXDEV;
            return -1;
        }
        if (failWriteAt > 0 && ++writes >= failWriteAt) {
            errno = ENOSPC;
            return -1;
        }
        if (failWriteAt == 0)
            ++writes;
        return PodFileOps::CopyRange(from, to, size);
    }
    int Sync(int fd) override
    {
        if (failSync) {
            errno = EIO;
            return -1;
        }
        return PodFileOps::Sync(fd);
    }
    int Close(int fd) override
    {
        // The descriptor is really closed before the failure is reported, so the test leaks none.
        // errno is set after that call, since the real close might change it.
        const int r = PodFileOps::Close(fd);
        if (failClose) {
            errno = EIO;
            return -1;
        }
        return r;
    }
    int Rename(int folder, const std::string& from, const std::string& to) override
    {
        // The real rename is not attempted, so the new file is still there under its temporary
        // name, and it is up to the writer to remove it.
        if (failRename) {
            errno = EXDEV;
            return -1;
        }
        return PodFileOps::Rename(folder, from, to);
    }
};

// Counts each item directly in the folder, subfolders and dot files included. The dot files
// matter, because the writer's temporary pod has a name that begins with a dot and would be missed
// by a count of visible files.
std::size_t CountFiles(const fs::path& folder)
{
    std::size_t n = 0;
    for (const auto& item : fs::directory_iterator(folder)) {
        (void)item;
        ++n;
    }
    return n;
}

// Keeps the return value apart from result.written, since a pod can be written and still be
// reported as not fully right, as with textures that did not load.
struct Written
{
    bool ok = false;
    PodWriteResult result;
};

// A classic track with enough textures that its pod takes several writes of
// the 1 MiB the writer writes at a time.
void MakeFaultTrack(CTrackPOD& track)
{
    // On top of the ordinary classic track come sixteen textures of 256 x 256 = 65,536 bytes,
    // together 1 MiB. Slot 0 takes the place of the SKIN.RAW that Furnish set.
    MakeKind(track, kKinds[1]);
    for (int slot = 0; slot < 16; ++slot) {
        auto texture = std::make_unique<TextureEntry>();
        const std::vector<uint8_t> pixels = Pattern(256 * 256, static_cast<uint8_t>(slot));
        texture->Set("ART\\F" + std::to_string(slot) + ".RAW", 256, 256, pixels.data());
        track.modelTextures.Set(slot, std::move(texture));
    }
}

// Common entry for the tests that steer the writer through its file operations, scratch folder or
// memory limit. ops may be null, as the read-only and file mode tests pass it. The default limit
// is read from a default PodWriteOptions, so it follows the writer's own value.
Written WriteWith(CTrackPOD& track, const fs::path& target, const fs::path& scratch, PodFileOps* ops,
                  const std::string& artFolder = {}, std::size_t memoryLimit = PodWriteOptions{}.memoryLimit)
{
    PodWriteOptions options = Options();
    options.fileOps = ops;
    options.memoryLimit = memoryLimit;
    options.scratchFolder = scratch.string();
    options.artFolder = artFolder;
    Written w;
    w.ok = WriteTrackPod(track, target.string(), options, w.result);
    return w;
}

} // namespace

// For each way the data can travel, a first build without failures counts the writes. That number
// then places the failures at the start, middle and end of the next builds. After each failure the
// target must hold its old bytes and both folders must be free of temporary files.
TEST(PodWriter, AFailedWriteLeavesTheOldPodByteForByteAndNoTemporaryFile)
{
    const fs::path folder = TempFolder("faults");
    const fs::path podFolder = folder / "pods";
    const fs::path scratchFolder = folder / "scratch";
    fs::create_directories(podFolder);
    fs::create_directories(scratchFolder);
    const fs::path target = podFolder / "OLD.POD";
    const std::vector<uint8_t> old = podtest::MakePod({{"DATA\\OLD.TXT", podtest::Bytes("the old pod")}});

    // The data held in memory and written once; all of it, or all but the
    // first 64 KiB, spilled to the scratch file and copied across.
    const struct
    {
        const char* what;
        std::size_t memoryLimit;
        std::size_t filesMade;
        bool refuseKernelCopy;
    } ways[] = {
        {"held in memory", PodWriteOptions{}.memoryLimit, 1, false},
        {"partly spilled", 64 * 1024, 2, false},
        {"all spilled", 0, 2, false},
        {"all spilled, read and written across", 0, 2, true},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        CTrackPOD track;
        MakeFaultTrack(track);
        // How many writes a whole build takes.
        FaultyOps counting;
        counting.refuseKernelCopy = way.refuseKernelCopy;
        WriteFile(target, old);
        ASSERT_TRUE(WriteWith(track, target, scratchFolder, &counting, {}, way.memoryLimit).ok);
        const int total = counting.writes;
        // With more than three writes, the middle, next to last and last cases are all valid: a
        // total of 10 gives failures at 5, 9 and 10, and the smallest total allowed, 4, gives 2, 3
        // and 4.
        ASSERT_GT(total, 3);
        // The new pod beside the target was made, after the scratch file when
        // there is one.
        ASSERT_EQ(counting.created.size(), way.filesMade);
        // Searching backwards from position 0 can match at the very start only, so a result of 0
        // means the name begins with this text.
        EXPECT_EQ(fs::path(counting.created.back()).filename().string().rfind(".OLD.POD.", 0), 0u);

        struct Case
        {
            const char* what;
            int failWriteAt;
            bool rename, sync, close;
        };
        // Each row plans one kind of failure. The last three leave failWriteAt at 0, so their data
        // is written whole and the build fails at a later step.
        const Case cases[] = {
            {"first write", 1, false, false, false},
            {"second write", 2, false, false, false},
            {"middle write", total / 2, false, false, false},
            {"next to last write", total - 1, false, false, false},
            {"last write", total, false, false, false},
            {"rename", 0, true, false, false},
            {"sync", 0, false, true, false},
            {"close", 0, false, false, true},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // The old pod is put back before every case, because the counting run has replaced it
            // and a case that went wrong may have done the same.
            WriteFile(target, old);
            FaultyOps ops;
            ops.refuseKernelCopy = way.refuseKernelCopy;
            ops.failWriteAt = c.failWriteAt;
            ops.failRename = c.rename;
            ops.failSync = c.sync;
            ops.failClose = c.close;
            // A fresh track for each build, since writing can change the track it is given;
            // result.trackChanged reports that in the features test.
            CTrackPOD again;
            MakeFaultTrack(again);
            const Written w = WriteWith(again, target, scratchFolder, &ops, {}, way.memoryLimit);
            EXPECT_FALSE(w.ok);
            EXPECT_FALSE(w.result.written);
            EXPECT_FALSE(w.result.notices.empty());
            // Three separate promises: the old pod is unchanged, nothing else stands beside it,
            // and the scratch folder is empty.
            EXPECT_EQ(ReadAll(target), old);
            EXPECT_EQ(CountFiles(podFolder), 1u);
            EXPECT_EQ(CountFiles(scratchFolder), 0u);
        }
    }
}

TEST(PodWriter, TheScratchFileIsMadeOnlyWhenTheDataGoesBeyondTheMemoryLimit)
{
    const fs::path folder = TempFolder("scratch-limit");
    const fs::path podFolder = folder / "pods";
    fs::create_directories(podFolder);
    // This folder is not created at any point, so a scratch file cannot be made in it. The last
    // check of the test makes sure that the writer did not create the folder either.
    const fs::path missing = folder / "no-such-folder";
    const fs::path target = podFolder / "OLD.POD";
    const std::vector<uint8_t> old = podtest::MakePod({{"DATA\\OLD.TXT", podtest::Bytes("the old pod")}});
    {
        // Held in memory: a scratch folder that cannot take a file is never
        // asked to, and the new pod is the only file made.
        WriteFile(target, old);
        CTrackPOD track;
        MakeKind(track, kKinds[1]);
        FaultyOps ops;
        const Written w = WriteWith(track, target, missing, &ops);
        EXPECT_TRUE(w.ok);
        ASSERT_EQ(ops.created.size(), 1u);
        EXPECT_EQ(fs::path(ops.created[0]).filename().string().rfind(".OLD.POD.", 0), 0u);
        ExpectSoundLayout(ReadAll(target));
        EXPECT_EQ(CountFiles(podFolder), 1u);
    }
    {
        // Beyond the limit the scratch file is needed; when it cannot be
        // made, nothing is written and the old pod stays as it was.
        WriteFile(target, old);
        CTrackPOD track;
        MakeKind(track, kKinds[1]);
        FaultyOps ops;
        // A limit of 1,024 bytes is far below what the track needs: its height entry alone has
        // 65,536.
        const Written w = WriteWith(track, target, missing, &ops, {}, 1024);
        EXPECT_FALSE(w.ok);
        EXPECT_FALSE(w.result.written);
        ASSERT_EQ(w.result.notices.size(), 1u);
        EXPECT_EQ(w.result.notices[0].caption, "Cannot build the pod");
        EXPECT_EQ(w.result.notices[0].text.rfind("Could not create the scratch file the pod is built in", 0),
                  0u)
            << w.result.notices[0].text;
        // The list is empty because the scratch file could not be made and the build stopped
        // there, before the new pod beside the target was begun.
        EXPECT_TRUE(ops.created.empty());
        EXPECT_EQ(ReadAll(target), old);
        EXPECT_EQ(CountFiles(podFolder), 1u);
        EXPECT_FALSE(fs::exists(missing));
    }
}

// Both builds use one folder for the pod and the scratch file and the same pod name, so the single
// file counted at the end covers leftovers of either kind from both builds.
TEST(PodWriter, TheScratchFileIsAFreshPrivateNameEveryTime)
{
    const fs::path folder = TempFolder("scratch");
    CTrackPOD track;
    MakeKind(track, kKinds[1]);
    FaultyOps first;
    FaultyOps second;
    // Nothing held in memory: every byte goes through the scratch file.
    ASSERT_TRUE(WriteWith(track, folder / "A.POD", folder, &first, {}, 0).ok);
    ASSERT_TRUE(WriteWith(track, folder / "A.POD", folder, &second, {}, 0).ok);
    ASSERT_FALSE(first.created.empty());
    ASSERT_FALSE(second.created.empty());
    // The first file created is the scratch file; the new pod comes after it.
    const std::string a = fs::path(first.created[0]).filename().string();
    const std::string b = fs::path(second.created[0]).filename().string();
    EXPECT_EQ(a.rfind(kPodWriterScratchStem, 0), 0u) << a;
    EXPECT_NE(a, "OrmelPOD.tmp");
    EXPECT_NE(a, b);
    // The recorded scratch name is a full path, so its parent shows that the chosen scratch folder
    // was used.
    EXPECT_EQ(fs::path(first.created[0]).parent_path(), folder);
    // Only the pod is left.
    EXPECT_EQ(CountFiles(folder), 1u);
}

TEST(PodWriter, AReadOnlyPodIsNotReplaced)
{
    const fs::path folder = TempFolder("readonly");
    const fs::path target = folder / "RO.POD";
    const std::vector<uint8_t> old = podtest::MakePod({{"DATA\\RO.TXT", podtest::Bytes("keep")}});
    WriteFile(target, old);
    // The group and others get no write permission either. Reading stays allowed, since the bytes
    // are compared afterwards.
    fs::permissions(target, fs::perms::owner_read | fs::perms::group_read);
    CTrackPOD track;
    MakeKind(track, kKinds[1]);
    const Written w = WriteWith(track, target, folder, nullptr);
    // Write permission is given back before the first assertion that could leave the test, so a
    // failure does not leave a read-only file in the folder.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(w.ok);
    ASSERT_EQ(w.result.notices.size(), 1u);
    EXPECT_EQ(w.result.notices[0].caption, "Cannot write the pod");
    EXPECT_NE(w.result.notices[0].text.find("It is marked READ-ONLY."), std::string::npos);
    EXPECT_EQ(ReadAll(target), old);
    EXPECT_EQ(CountFiles(folder), 1u);
}

// A new pod is as private as the user's file mode mask asks; a pod written
// over another keeps the old one's permission bits, never its set-id or
// sticky bits.
TEST(PodWriter, ANewPodTakesTheFileModeMaskAndAReplacedOneKeepsItsBits)
{
    // The expected bits are 0666 with the mask's bits removed: 0666 less 077 is 0600, and 0666
    // less 027 is 0640.
    const struct
    {
        mode_t mask;
        unsigned made;
    } masks[] = {{077, 0600u}, {027, 0640u}};
    for (const auto& m : masks) {
        // The mask is printed in decimal here and in the folder name, so 077 appears as 63 and 027
        // as 23.
        SCOPED_TRACE("umask " + std::to_string(m.mask));
        const fs::path folder = TempFolder("mode-" + std::to_string(m.mask));
        const fs::path target = folder / "NEW.POD";
        CTrackPOD track;
        MakeKind(track, kKinds[1]);
        const ScopedUmask mask(m.mask);
        ASSERT_TRUE(WriteWith(track, target, folder, nullptr).ok);
        EXPECT_EQ(unsigned(fs::status(target).permissions() & fs::perms::mask), m.made);
        // The file now exists, so the mask must no longer count: 0664 stays 0664 even under a mask
        // of 077, which would cut a new file down to 0600. From 07775 the three special bits have
        // to go, leaving 0775.
        for (const unsigned kept : {0664u, 07775u}) {
            fs::permissions(target, fs::perms(kept));
            ASSERT_TRUE(WriteWith(track, target, folder, nullptr).ok);
            EXPECT_EQ(unsigned(fs::status(target).permissions() & fs::perms::mask), kept & 0777u);
        }
        ExpectSoundLayout(ReadAll(target));
        EXPECT_EQ(CountFiles(folder), 1u);
    }
}

namespace {

// Moves the pod's folder elsewhere as soon as the new pod has been made in it
// (the file made inside the folder opened for the pod, not the scratch file),
// then lets the rest of the write go on or fail.
class MovingFolderOps : public PodFileOps
{
public:
    // The pod's folder before the move and the place it goes to. The test puts both under one
    // temporary folder, so the move is a plain rename.
    fs::path from;
    fs::path to;
    bool failSync = false;
    bool failRename = false;
    // Counts all calls, whether or not a file was made, so the test can tell a build with a
    // scratch file (2) from one without (1).
    int created = 0;

    int CreateUnique(int folder, std::string& nameTemplate, int suffixLength) override
    {
        const int fd = PodFileOps::CreateUnique(folder, nameTemplate, suffixLength);
        ++created;
        // The scratch file is created with kWorkingFolder, the new pod with the handle of its
        // opened folder, and this tells the two apart. The folder is renamed just after the file
        // exists in it. From then on the old path leads nowhere, and the sync, rename or removal
        // that follows can work only through the handle.
        if (fd >= 0 && folder != kWorkingFolder)
            fs::rename(from, to);
        return fd;
    }
    int Sync(int fd) override
    {
        if (failSync) {
            errno = EIO;
            return -1;
        }
        return PodFileOps::Sync(fd);
    }
    int Rename(int folder, const std::string& name, const std::string& target) override
    {
        if (failRename) {
            errno = EXDEV;
            return -1;
        }
        return PodFileOps::Rename(folder, name, target);
    }
};

} // namespace

TEST(PodWriter, AFolderMovedDuringTheWriteKeepsNoTemporaryFile)
{
    const struct
    {
        const char* what;
        bool failSync;
        bool failRename;
        std::size_t memoryLimit;
    } cases[] = {
        {"the write goes on", false, false, PodWriteOptions{}.memoryLimit},
        {"the sync fails", true, false, PodWriteOptions{}.memoryLimit},
        {"the rename fails", false, true, PodWriteOptions{}.memoryLimit},
        {"the write goes on from the scratch file", false, false, 0},
        {"the sync fails after the scratch file", true, false, 0},
        {"the rename fails after the scratch file", false, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same name is used for each case, so the folder is emptied every time and the
        // destination of the move is free again.
        const fs::path folder = TempFolder("moved");
        const fs::path scratch = folder / "scratch";
        MovingFolderOps ops;
        ops.from = folder / "pods";
        ops.to = folder / "moved";
        ops.failSync = c.failSync;
        ops.failRename = c.failRename;
        fs::create_directories(ops.from);
        fs::create_directories(scratch);
        const std::vector<uint8_t> old = podtest::MakePod({{"DATA\\OLD.TXT", podtest::Bytes("the old pod")}});
        WriteFile(ops.from / "OLD.POD", old);

        CTrackPOD track;
        MakeKind(track, kKinds[1]);
        const Written w = WriteWith(track, ops.from / "OLD.POD", scratch, &ops, {}, c.memoryLimit);
        EXPECT_EQ(ops.created, c.memoryLimit == 0 ? 2 : 1);
        // Besides showing that the move took place, this catches a writer that makes the old
        // folder anew in order to finish there.
        ASSERT_FALSE(fs::exists(ops.from));
        // The moved folder holds the pod and nothing else: the new one when
        // the write went through, else the old one as it was.
        EXPECT_EQ(CountFiles(ops.to), 1u);
        const std::vector<uint8_t> pod = ReadAll(ops.to / "OLD.POD");
        if (!c.failSync && !c.failRename) {
            EXPECT_TRUE(w.ok);
            EXPECT_TRUE(w.result.written);
            ExpectSoundLayout(pod);
            // The target already held a pod, so an entry that the old one lacks proves that the
            // new one took its place. The ending is .SIT because this kind is classic 8-bit.
            EXPECT_TRUE(HasEntry(RawDirectory(pod), "WORLD\\PODTRIP.SIT"));
        } else {
            EXPECT_FALSE(w.ok);
            EXPECT_FALSE(w.result.written);
            EXPECT_EQ(w.result.notices.size(), 1u);
            if (!w.result.notices.empty()) {
                EXPECT_EQ(w.result.notices[0].caption, "Cannot write the pod");
            }
            EXPECT_EQ(pod, old);
        }
        EXPECT_EQ(CountFiles(scratch), 0u);
    }
}

TEST(PodWriter, RefusalsBeforeAnythingIsBuilt)
{
    const fs::path folder = TempFolder("refusals");
    {
        // A 512-cell world that is not version 6: nothing, without a notice.
        CTrackPOD track;
        track.ResetToNewTrack();
        // The field is set directly, going round SetWorldSize, to get a combination that the
        // writer has to turn down by itself.
        track.worldCells = 512;
        const Written w = WriteWith(track, folder / "A.POD", folder, nullptr);
        EXPECT_FALSE(w.ok);
        EXPECT_TRUE(w.result.notices.empty());
    }
    {
        // A wall of one point stops the build with the race rules' reason.
        CTrackPOD track;
        track.ResetToNewTrack();
        track.SetRaceRules(kRaceRulesDrag, 1);
        const int wall = track.walls.AddWall("fence");
        // The first point goes in with -1 as the index before it. No second point follows, which
        // makes the wall too short for the rules.
        ASSERT_GE(track.walls.InsertPoint(wall, -1, 100 * 256, 100 * 256), 0);
        const Written w = WriteWith(track, folder / "A.POD", folder, nullptr);
        EXPECT_FALSE(w.ok);
        ASSERT_EQ(w.result.notices.size(), 1u);
        EXPECT_EQ(w.result.notices[0].caption, "Cannot build the pod");
        EXPECT_EQ(w.result.notices[0].text,
                  "Race rules: wall \"fence\": it has 1 point(s), at least 2 are needed");
    }
    {
        // A track file name longer than a pod can name the track's files by.
        CTrackPOD track;
        track.ResetToNewTrack();
        // Twenty-one letters, one more than allowed. The name is set directly in the field instead
        // of through SetWorldName.
        track.worldName = "ABCDEFGHIJKLMNOPQRSTU";
        const Written w = WriteWith(track, folder / "A.POD", folder, nullptr);
        EXPECT_FALSE(w.ok);
        ASSERT_EQ(w.result.notices.size(), 1u);
        EXPECT_EQ(w.result.notices[0].caption, "Cannot build the pod");
        EXPECT_EQ(w.result.notices[0].text.rfind("The track file name \"ABCDEFGHIJKLMNOPQRSTU\" is 21 "
                                                 "characters; a pod can hold the track's files only under a "
                                                 "name of at most 20",
                                                 0),
                  0u)
            << w.result.notices[0].text;
    }
    // The scratch folder is this same folder, so a count of zero shows that none of the three
    // refusals left a pod or a scratch file.
    EXPECT_EQ(CountFiles(folder), 0u);
}

namespace {

// A PNG signature and IHDR giving the size; enough for the size probe.
std::vector<uint8_t> PngHeader(uint32_t width, uint32_t height)
{
    // The eight signature bytes, then the IHDR chunk's length of 13 in big-endian order, then its
    // type.
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // PNG numbers are stored high byte first, the reverse of the pod's own: 128 becomes 00 00 00
    // 80.
    for (uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            png.push_back(uint8_t(v >> shift));
    // Five of these fill up the 13 bytes of IHDR after width and height, and four stand where the
    // chunk's CRC goes. The result is 33 bytes long and is not a picture that could be decoded.
    for (int i = 0; i < 9; ++i)
        png.push_back(0);
    return png;
}

// The palette gives 256 entries of four bytes, and an .ACT entry holds three for each, so the
// fourth is dropped and 1,024 bytes become 768. The green of entry 5, for example, is read at 5 *
// 4 + 1 = 21 and ends up at 16.
std::vector<uint8_t> TrackPaletteRgb(const CTrackPOD& track)
{
    std::array<uint8_t, 1024> rgba{};
    track.palette.CopyEntries(rgba);
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            rgb.push_back(rgba[std::size_t(i * 4 + c)]);
    return rgb;
}

// Puts a square texture with Pattern pixels into a slot, replacing what was there. A seed other
// than the one used for the file in the art folder shows later whether the pod took its pixels
// from memory or from the file.
void SetTexture(SlotTable<TextureEntry>& table, int slot, const std::string& name, int side, uint8_t seed)
{
    auto texture = std::make_unique<TextureEntry>();
    const std::vector<uint8_t> pixels = Pattern(std::size_t(side) * side, seed);
    texture->Set(name, side, side, pixels.data());
    table.Set(slot, std::move(texture));
}

struct TexturePod
{
    bool ok = false;
    PodWriteResult result;
    std::vector<uint8_t> pod;
    std::vector<RawEntry> dir;
};

// The pod beside the art folder; without an art folder set when useArt is false.
TexturePod WriteTextures(CTrackPOD& track, const fs::path& art, bool useArt = true)
{
    // The pod goes into the art folder's parent, so callers pass a subfolder of their temporary
    // folder; otherwise the pods of different tests could meet in one place.
    const fs::path target = art.parent_path() / "TEX.POD";
    TexturePod out;
    PodWriteOptions options = Options();
    if (useArt)
        options.artFolder = art.string();
    out.ok = WriteTrackPod(track, target.string(), options, out.result);
    // Read whatever the outcome was, because some tests expect a false return together with a
    // written pod. If no file was made, pod and dir stay empty.
    out.pod = ReadAll(target);
    out.dir = RawDirectory(out.pod);
    return out;
}

// Keeps directory order, since the tests check the order too. Entries named after the world are
// left out, so a test's own textures must not have PODTRIP or TEXTRACK in their names.
std::vector<std::string> TextureNames(const std::vector<RawEntry>& dir)
{
    std::vector<std::string> names;
    for (const RawEntry& e : dir)
        if (e.name.rfind("ART\\", 0) == 0 && e.name.find("PODTRIP") == std::string::npos &&
            e.name.find("TEXTRACK") == std::string::npos)
            names.push_back(e.name);
    return names;
}

// A track without the furnishings, so the textures a test sets are the ones it finds. The world
// name matches what TextureNames filters out. The same track is returned so that the call can be
// used inside an expression.
CTrackPOD& TextureTrack(CTrackPOD& track)
{
    track.ResetToNewTrack();
    track.gameFlags = 1;
    track.SetWorldName("TEXTRACK");
    return track;
}

} // namespace

TEST(PodTextureEntries, LegacyPairThenHDSourceThenCompanions)
{
    const fs::path art = TempFolder("tex-pair") / "ART";
    fs::create_directories(art);
    // The file's pixels use seed 40 and the texture in memory uses seed 1, so the comparison below
    // shows that the pod carries the file from the art folder.
    const std::vector<uint8_t> raw = Pattern(64 * 64, 40);
    const std::vector<uint8_t> act = Pattern(768, 50);
    WriteFile(art / "ROCK.RAW", raw);
    WriteFile(art / "ROCK.ACT", act);
    WriteFile(art / "ROCK.PNG", PngHeader(128, 128));
    WriteFile(art / "ROCK_N.PNG", PngHeader(128, 128));
    CTrackPOD track;
    SetTexture(TextureTrack(track).terrainTextures, 0, "ART\\ROCK.RAW", 64, 1);
    const TexturePod pod = WriteTextures(track, art);
    ASSERT_TRUE(pod.ok);
    EXPECT_EQ(TextureNames(pod.dir), (std::vector<std::string>{"ART\\ROCK.ACT", "ART\\ROCK.RAW",
                                                               "ART\\ROCK.PNG", "ART\\ROCK_N.PNG"}));
    EXPECT_EQ(EntryBytes(pod.pod, pod.dir, "ART\\ROCK.ACT"), act);
    EXPECT_EQ(EntryBytes(pod.pod, pod.dir, "ART\\ROCK.RAW"), raw);
    EXPECT_EQ(EntryBytes(pod.pod, pod.dir, "ART\\ROCK.PNG"), PngHeader(128, 128));
    EXPECT_TRUE(HasEntry(pod.dir, "WORLD\\TEXTRACK.SIT"));
}

TEST(PodTextureEntries, OmittingTheFallbackPacksOnlyTheHDSourceAndNeedsANewBuild)
{
    const fs::path art = TempFolder("tex-omit") / "ART";
    fs::create_directories(art);
    WriteFile(art / "ROCK.RAW", Pattern(64 * 64, 40));
    WriteFile(art / "ROCK.ACT", Pattern(768, 50));
    WriteFile(art / "ROCK.PNG", PngHeader(512, 512));
    CTrackPOD track;
    SetTexture(TextureTrack(track).terrainTextures, 0, "ART\\ROCK.RAW", 64, 1);
    track.omitRawFallback = true;
    const TexturePod pod = WriteTextures(track, art);
    ASSERT_TRUE(pod.ok);
    EXPECT_EQ(TextureNames(pod.dir), (std::vector<std::string>{"ART\\ROCK.PNG"}));
    // The same track gets a .SIT when its fallback is packed, as the test before shows. Without
    // the 8-bit pair the situation file must be .SI2 instead.
    EXPECT_TRUE(HasEntry(pod.dir, "WORLD\\TEXTRACK.SI2"));
    const std::vector<uint8_t> omv = EntryBytes(pod.pod, pod.dir, "DATA\\TEXTRACK.OMV");
    const std::string record(omv.begin(), omv.end());
    EXPECT_NE(record.find("hdTextures=1"), std::string::npos) << record;
    EXPECT_NE(record.find("legacyFallback=0"), std::string::npos) << record;
}

// Covers three sources. An .ACT beside the .RAW is tested further up; here a .RAW file without one
// gets the built-in default palette, and a texture found only in memory gets the track's palette,
// since its pixels are indexes into that.
TEST(PodTextureEntries, PalettesComeFromTheFileTheDefaultOrTheTrack)
{
    const fs::path art = TempFolder("tex-palettes") / "ART";
    fs::create_directories(art);
    const std::vector<uint8_t> raw = Pattern(32 * 32, 70);
    WriteFile(art / "LONE.RAW", raw); // without its .ACT
    CTrackPOD track;
    TextureTrack(track);
    SetTexture(track.terrainTextures, 0, "ART\\LONE.RAW", 32, 1);
    SetTexture(track.modelTextures, 0, "ART\\SKIN.RAW", 32, 9); // nothing in the folder
    // The name already stands in a terrain slot, so the expected list has one LONE pair, not two.
    SetTexture(track.modelTextures, 1, "ART\\LONE.RAW", 32, 1); // also a terrain texture
    const TexturePod pod = WriteTextures(track, art);
    ASSERT_TRUE(pod.ok);
    EXPECT_EQ(TextureNames(pod.dir),
              (std::vector<std::string>{"ART\\LONE.ACT", "ART\\LONE.RAW", "ART\\SKIN.ACT", "ART\\SKIN.RAW"}));
    const auto& builtIn = BuiltInDefaultPalette();
    EXPECT_EQ(EntryBytes(pod.pod, pod.dir, "ART\\LONE.ACT"),
              std::vector<uint8_t>(builtIn.begin(), builtIn.end()));
    EXPECT_EQ(EntryBytes(pod.pod, pod.dir, "ART\\LONE.RAW"), raw);
    EXPECT_EQ(EntryBytes(pod.pod, pod.dir, "ART\\SKIN.ACT"), TrackPaletteRgb(track));
    EXPECT_EQ(EntryBytes(pod.pod, pod.dir, "ART\\SKIN.RAW"), Pattern(32 * 32, 9));
}

TEST(PodTextureEntries, ATextureThatDidNotLoadIsWrittenAndListedAsNotPacked)
{
    const fs::path art = TempFolder("tex-bad") / "ART";
    fs::create_directories(art);
    CTrackPOD track;
    TextureTrack(track);
    SetTexture(track.terrainTextures, 0, "ART\\GONE.RAW", 64, 0);
    track.terrainTextures.Get(0)->notLoaded = true;
    SetTexture(track.terrainTextures, 1, "ART\\EMPTY.RAW", 64, 0);
    track.terrainTextures.Set(1, std::make_unique<TextureEntry>());
    const TexturePod pod = WriteTextures(track, art);
    // Written, but with a problem: the two outcomes stay apart.
    EXPECT_FALSE(pod.ok);
    EXPECT_TRUE(pod.result.written);
    EXPECT_TRUE(pod.result.textureProblem);
    EXPECT_EQ(EntryBytes(pod.pod, pod.dir, "ART\\GONE.RAW"), Pattern(64 * 64, 0));
    EXPECT_EQ(EntryBytes(pod.pod, pod.dir, "ART\\GONE.ACT"), TrackPaletteRgb(track));
    ASSERT_FALSE(pod.result.notices.empty());
    const LoadNotice& notice = pod.result.notices.back();
    EXPECT_EQ(notice.caption, "Textures not packed");
    EXPECT_NE(notice.text.find("ART\\GONE.RAW  -  could not be loaded when the track was opened"),
              std::string::npos)
        << notice.text;
}

TEST(PodTextureEntries, AModelTextureThatDidNotLoadIsLeftToTheGamesOwnArt)
{
    const fs::path art = TempFolder("tex-model-bad") / "ART";
    fs::create_directories(art);
    WriteFile(art / "FOUND.RAW", Pattern(64 * 64, 30)); // put there after the track was opened
    const std::string notFound =
        "not found when the track was opened; the game's own art of this name is used";
    const std::string notLoaded = "could not be loaded when the track was opened";
    for (const bool useArt : {true, false}) {
        SCOPED_TRACE(useArt ? "with an art folder" : "without an art folder");
        CTrackPOD track;
        TextureTrack(track);
        // Gives the slot pixels as well as the mark, so that pixels packed in spite of the failed
        // load can be recognised in the pod: they are the pattern with seed 0.
        auto failed = [&](SlotTable<TextureEntry>& table, int slot, const std::string& name) {
            SetTexture(table, slot, name, 64, 0);
            table.Get(slot)->notLoaded = true;
        };
        failed(track.modelTextures, 0, "ART\\SKY.RAW");
        SetTexture(track.modelTextures, 1, "ART\\SKIN.RAW", 32, 9); // pixels read from a pod
        // GONE stands in a terrain slot and a model slot. The terrain slot decides, so it is
        // packed from memory, while SKY, which only a model uses, is left out altogether.
        failed(track.terrainTextures, 0, "ART\\GONE.RAW");
        failed(track.modelTextures, 2, "ART\\GONE.RAW"); // also a terrain texture
        failed(track.modelTextures, 3, "ART\\FOUND.RAW");
        const TexturePod pod = WriteTextures(track, art, useArt);
        EXPECT_FALSE(pod.ok);
        EXPECT_TRUE(pod.result.written);
        EXPECT_TRUE(pod.result.textureProblem);
        EXPECT_FALSE(HasEntry(pod.dir, "ART\\SKY.RAW"));
        EXPECT_FALSE(HasEntry(pod.dir, "ART\\SKY.ACT"));
        EXPECT_EQ(EntryBytes(pod.pod, pod.dir, "ART\\SKIN.RAW"), Pattern(32 * 32, 9));
        EXPECT_EQ(EntryBytes(pod.pod, pod.dir, "ART\\GONE.RAW"), Pattern(64 * 64, 0));
        // FOUND.RAW exists only as a file in the folder. With the art folder set it is packed from
        // there, with seed 30; without the folder it is treated like SKY and left out.
        if (useArt) {
            EXPECT_EQ(EntryBytes(pod.pod, pod.dir, "ART\\SKIN.ACT"), TrackPaletteRgb(track));
            EXPECT_EQ(EntryBytes(pod.pod, pod.dir, "ART\\GONE.ACT"), TrackPaletteRgb(track));
            EXPECT_EQ(EntryBytes(pod.pod, pod.dir, "ART\\FOUND.RAW"), Pattern(64 * 64, 30));
        } else {
            EXPECT_FALSE(HasEntry(pod.dir, "ART\\FOUND.RAW"));
        }
        ASSERT_FALSE(pod.result.notices.empty());
        const LoadNotice& notice = pod.result.notices.back();
        EXPECT_EQ(notice.caption, "Textures not packed");
        // Slot order: the terrain slots first, then the model slots.
        const std::string lines = "\n\n    ART\\GONE.RAW  -  " + notLoaded + "\n    ART\\SKY.RAW  -  " +
                                  notFound + "\n    ART\\GONE.RAW  -  " + notLoaded +
                                  "\n    ART\\FOUND.RAW  -  " + (useArt ? notLoaded : notFound) + "\n\n";
        EXPECT_NE(notice.text.find(lines), std::string::npos) << notice.text;
        EXPECT_NE(notice.text.find("these will be wrong or missing in game."), std::string::npos)
            << notice.text;
    }
}

TEST(PodTextureEntries, TheDirectoryLimitIsCheckedBeforeEveryAppend)
{
    CTrackPOD track;
    TextureTrack(track);
    // Forty textures of a single pixel exceed the limit of 30 entries by themselves, before any
    // other file of the track is counted.
    for (int slot = 0; slot < 40; ++slot)
        SetTexture(track.modelTextures, slot, "ART\\M" + std::to_string(slot) + ".RAW", 1, 0);
    const fs::path folder = TempFolder("limit");
    const std::vector<uint8_t> old = podtest::MakePod({{"DATA\\OLD.TXT", podtest::Bytes("old")}});
    WriteFile(folder / "X.POD", old);
    PodWriteOptions options = Options();
    options.scratchFolder = folder.string();
    options.entryLimit = 30;
    PodWriteResult result;
    EXPECT_FALSE(WriteTrackPod(track, (folder / "X.POD").string(), options, result));
    EXPECT_FALSE(result.written);
    ASSERT_EQ(result.notices.size(), 1u);
    EXPECT_EQ(result.notices[0].caption, "Cannot build the pod");
    EXPECT_EQ(result.notices[0].text.rfind("This track needs more than 30 pod entries", 0), 0u);
    EXPECT_EQ(ReadAll(folder / "X.POD"), old);
    EXPECT_EQ(CountFiles(folder), 1u);
}

namespace {

// Lakes in a basin, a spring waterfall, a drag race with a wall, and the
// vegetation of the small vegetation file.
void AddFeatures(CTrackPOD& track)
{
    // Writes the 8-bit heights directly with a row length of 256, so the track must be a classic
    // 256-cell one in 8-bit mode. Cells 40 to 60 get height 5, and a rim two cells wide around
    // them, 38 to 39 and 61 to 62, gets 30. The lake is seeded at 50, 50, the middle of this
    // basin.
    uint8_t* h = track.terrain.GetHeights8();
    for (int z = 38; z <= 62; ++z)
        for (int x = 38; x <= 62; ++x)
            h[z * 256 + x] = (x < 40 || x > 60 || z < 40 || z > 60) ? 30 : 5;
    track.terrain.SyncHeights();
    LakeEntry lake;
    lake.waterHeight = 60;
    lake.attributes = 1;
    lake.seedCount = 1;
    lake.seeds[0].x = 50;
    lake.seeds[0].z = 50;
    ASSERT_EQ(track.lakes.AddLake(lake), 0);

    WaterfallEntry fall;
    InitWaterfallEntry(fall);
    // Index of the lake added above, which is why that call is required to return 0.
    fall.lake = 0;
    fall.crestHeight = 400;
    fall.points[0] = {200 * 16, 200 * 16};
    fall.points[1] = {200 * 16, 210 * 16};
    fall.pointCount = 2;
    ASSERT_EQ(track.waterfalls.Add(fall), 0);

    track.SetRaceRules(kRaceRulesDrag, 1);
    // Slots 10 to 13 get the numbers 4, 3, 2 and 1, so the track is not in race order before the
    // write and the reordering can be observed.
    for (int i = 0; i < 4; ++i) {
        auto box = std::make_unique<TrackObject>();
        box->type = kObjectCheckpoint;
        box->checkpointNumber = 4 - i; // slot order is not race order
        box->x = 6000 + 640 * i;
        box->z = 7000;
        track.objects.Set(10 + i, std::move(box));
    }
    const int wall = track.walls.AddWall("fence");
    ASSERT_GE(track.walls.InsertPoint(wall, -1, 100 * 256, 100 * 256), 0);
    // Inserted after point 0, so the wall runs from x = 100 * 256 to x = 160 * 256 and has the two
    // points that the rules ask for.
    ASSERT_GE(track.walls.InsertPoint(wall, 0, 160 * 256, 100 * 256), 0);

    ASSERT_TRUE(track.vegetation.ReadVegetationFile(podtest::ReadDataFile("vegetation-small.veg")));
    ASSERT_FALSE(track.vegetation.IsEmpty());
}

} // namespace

TEST(PodWriter, LakesWaterfallsWallsRaceRulesAndVegetationComeBackEqual)
{
    CTrackPOD track;
    MakeKind(track, kKinds[1]);
    AddFeatures(track);
    const fs::path path = OutputPods() / "mtm2-classic-256-features.pod";
    PodWriteResult result;
    ASSERT_TRUE(WriteTrackPod(track, path.string(), Options(), result))
        << (result.notices.empty() ? "" : result.notices[0].caption + ": " + result.notices[0].text);
    KeepPod(path);
    // This track should be written without any remark, so a notice fails the test even though the
    // write succeeded.
    for (const LoadNotice& notice : result.notices)
        ADD_FAILURE() << notice.caption << ": " << notice.text;
    const std::vector<uint8_t> pod = ReadAll(path);
    ExpectSoundLayout(pod);
    const std::vector<RawEntry> dir = RawDirectory(pod);
    // Race rules make the track one for new builds.
    EXPECT_TRUE(HasEntry(dir, "WORLD\\PODTRIP.SI2"));

    // Race rules: the boxes in race order, the wall's path.
    std::string error;
    const std::optional<RaceRulesData> rules =
        ReadRaceRules(EntryBytes(pod, dir, "WORLD\\PODTRIP.CPX"), error);
    ASSERT_TRUE(rules) << error;
    EXPECT_EQ(rules->mode, kRaceRulesDrag);
    ASSERT_EQ(rules->boxes.size(), 5u); // the furnished checkpoint and the four of the race
    for (std::size_t i = 1; i < rules->boxes.size(); ++i)
        EXPECT_LE(rules->boxes[i - 1].slot, rules->boxes[i].slot);
    ASSERT_EQ(rules->walls.size(), 1u);
    EXPECT_EQ(CopyWallName(rules->walls[0]), "fence");
    // The written path may hold more points than the two put in, so just a lower bound is checked,
    // and the first and last points are compared with the wall's ends.
    EXPECT_GE(rules->walls[0].pointCount, 2);
    EXPECT_EQ(rules->points.front().x, 100 * 256);
    EXPECT_EQ(rules->points.back().x, 160 * 256);
    // The track now holds its checkpoints in race order and the drag type.
    EXPECT_EQ(track.raceType, kRaceDrag);
    EXPECT_TRUE(result.trackChanged);

    // Lakes and waterfalls.
    CLakeSet lakes;
    // The size is set before reading, as for the waterfalls below, and the tile buffer has one
    // byte for each of the 65,536 cells.
    lakes.SetWorldSize(256);
    std::vector<uint8_t> tiles(256 * 256);
    bool tilesRead = false;
    ASSERT_TRUE(lakes.ReadWaterFile(EntryBytes(pod, dir, "WORLD\\PODTRIP.WTR"), tiles, &tilesRead, &error))
        << error;
    ASSERT_EQ(lakes.GetCount(), 1);
    EXPECT_EQ(lakes.GetLake(0)->waterHeight, 60);
    EXPECT_TRUE(tilesRead);
    EXPECT_TRUE(std::equal(tiles.begin(), tiles.end(), track.lakes.GetTileMap().begin()));
    CWaterfallList falls;
    falls.SetWorldSize(256);
    ASSERT_TRUE(falls.ReadWaterfallFile(EntryBytes(pod, dir, "WORLD\\PODTRIP.WFL"), &error)) << error;
    ASSERT_EQ(falls.GetCount(), 1);
    EXPECT_EQ(falls.GetEntry(0)->crestHeight, 400);
    EXPECT_EQ(falls.GetEntry(0)->points[1].z, 210 * 16);

    // Vegetation.
    CVegetation vegetation;
    ASSERT_TRUE(vegetation.ReadVegetationFile(EntryBytes(pod, dir, "WORLD\\PODTRIP.VEG")));
    EXPECT_EQ(vegetation.trees, track.vegetation.trees);
    EXPECT_EQ(vegetation.clumps, track.vegetation.clumps);

    // The version record counts what was written.
    const std::vector<uint8_t> omv = EntryBytes(pod, dir, "DATA\\PODTRIP.OMV");
    const std::string record(omv.begin(), omv.end());
    EXPECT_NE(record.find("vegetation=1"), std::string::npos) << record;
    EXPECT_NE(record.find("waterfalls=1"), std::string::npos) << record;
}

namespace {

// With an (empty) art folder every texture gets its palette entry.
PodWriteOptions ArtOptions(const fs::path& pod)
{
    const fs::path art = pod.parent_path() / "ART";
    fs::create_directories(art);
    PodWriteOptions options = Options();
    options.artFolder = art.string();
    return options;
}

// What a pod carries of a track comes back equal through the pod loader.
void ExpectLoadedEqual(const CTrackPOD& written, const CTrackPOD& loaded, const Kind& kind,
                       bool withTerrainMask = true)
{
    EXPECT_EQ(loaded.trackName, written.trackName);
    EXPECT_EQ(loaded.worldName, written.worldName);
    EXPECT_EQ(loaded.IsMTM2(), kind.mtm2);
    EXPECT_EQ(loaded.IsVersion6Track(), kind.version6);
    EXPECT_EQ(loaded.GetWorldCells(), kind.cells);
    EXPECT_EQ(loaded.terrain.GetMode(), kind.mode);
    const std::size_t n = std::size_t(kind.cells) * kind.cells;
    if (kind.mode == kTerrainTraditional8) {
        EXPECT_TRUE(std::equal(loaded.terrain.GetHeights8(), loaded.terrain.GetHeights8() + n,
                               written.terrain.GetHeights8()));
    } else if (kind.mode == kTerrainFullMap) {
        ASSERT_NE(loaded.terrain.GetFullMapHeights(), nullptr);
        EXPECT_TRUE(std::equal(loaded.terrain.GetFullMapHeights(),
                               loaded.terrain.GetFullMapHeights() + n * 16,
                               written.terrain.GetFullMapHeights()));
    } else {
        ASSERT_NE(loaded.terrain.GetHeights16(), nullptr);
        EXPECT_TRUE(std::equal(loaded.terrain.GetHeights16(), loaded.terrain.GetHeights16() + n,
                               written.terrain.GetHeights16()));
    }
    EXPECT_TRUE(std::equal(loaded.terrain.GetTileMap(), loaded.terrain.GetTileMap() + n,
                           written.terrain.GetTileMap()));

    // Textures, models, sounds, music and pictures.
    const TextureEntry* grass = loaded.terrainTextures.Get(0);
    ASSERT_NE(grass, nullptr);
    EXPECT_EQ(grass->GetName(), "ART\\GRASS.RAW");
    EXPECT_EQ(grass->GetSurfaceType(), 2);
    ASSERT_TRUE(grass->HasPixels());
    // The same colours: the loader may give them other indices of its palette.
    std::array<uint8_t, 1024> before{};
    std::array<uint8_t, 1024> after{};
    written.palette.CopyEntries(before);
    loaded.palette.CopyEntries(after);
    const uint8_t* original = written.terrainTextures.Get(0)->GetPixels();
    int differ = 0;
    for (int i = 0; i < 64 * 64; ++i)
        for (int c = 0; c < 3; ++c)
            if (after[std::size_t(grass->GetPixels()[i] * 4 + c)] != before[std::size_t(original[i] * 4 + c)])
                ++differ;
    EXPECT_EQ(differ, 0);
    // Looked up by name, because the slot the loader chose need not be the one it was written
    // from.
    const int box = loaded.FindModel("MODELS\\BOX.BIN");
    ASSERT_GE(box, 0);
    EXPECT_EQ(*loaded.models.Get(box)->GetFileData(), *written.models.Get(0)->GetFileData());
    // Custom sounds are not read back by the loader; the entry checks above cover them.
    ASSERT_TRUE(loaded.music);
    EXPECT_EQ(*loaded.music, *written.music);
    ASSERT_TRUE(loaded.browseBitmap);
    EXPECT_EQ(*loaded.browseBitmap, *written.browseBitmap);
    ASSERT_TRUE(loaded.iconBitmap);
    EXPECT_EQ(*loaded.iconBitmap, *written.iconBitmap);
    if (withTerrainMask) {
        ASSERT_TRUE(loaded.terrainMask.blob);
        EXPECT_EQ(*loaded.terrainMask.blob, *written.terrainMask.blob);
    }
    ASSERT_TRUE(loaded.fogMap);
    EXPECT_TRUE(std::equal(loaded.fogMap->begin() + 1, loaded.fogMap->end(), written.fogMap->begin() + 1));

    // Objects and ground boxes.
    for (long slot : {0L, 1L}) {
        const TrackObject* a = written.objects.Get(slot);
        const TrackObject* b = loaded.objects.Get(slot);
        ASSERT_NE(b, nullptr) << slot;
        EXPECT_EQ(b->type, a->type);
        EXPECT_EQ(b->x, a->x);
        EXPECT_EQ(b->z, a->z);
    }
    const GroundBox* groundBox = loaded.groundBoxes.Get(0);
    ASSERT_NE(groundBox, nullptr);
    EXPECT_EQ(groundBox->cellX, 5u);
    EXPECT_EQ(groundBox->cellZ, 6u);
    EXPECT_EQ(groundBox->highHeight, written.groundBoxes.Get(0)->highHeight);
}

} // namespace

TEST_P(PodWriterKinds, TheWholeTrackComesBackThroughThePodLoader)
{
    const Kind& kind = GetParam();
    CTrackPOD track;
    MakeKind(track, kind);
    const fs::path path = TempFolder(std::string("load-") + kind.label) / "TRIP.POD";
    PodWriteResult result;
    // The art options matter here: with an art folder set, the pod also carries a palette for each
    // texture, from which the loader can work out the colours compared later.
    ASSERT_TRUE(WriteTrackPod(track, path.string(), ArtOptions(path), result));
    CTrackPOD loaded;
    ASSERT_TRUE(loaded.Load(path, 0)) << loaded.GetLoadError();
    ExpectLoadedEqual(track, loaded, kind);
}

TEST(PodWriter, FeaturesComeBackThroughThePodLoader)
{
    CTrackPOD track;
    MakeKind(track, kKinds[1]);
    AddFeatures(track);
    const fs::path path = TempFolder("load-features") / "TRIP.POD";
    PodWriteResult result;
    ASSERT_TRUE(WriteTrackPod(track, path.string(), ArtOptions(path), result));
    CTrackPOD loaded;
    ASSERT_TRUE(loaded.Load(path, 0)) << loaded.GetLoadError();
    ExpectLoadedEqual(track, loaded, kKinds[1]);
    EXPECT_EQ(loaded.raceRulesMode, kRaceRulesDrag);
    EXPECT_TRUE(loaded.GetRaceRulesNotice() == nullptr) << loaded.GetRaceRulesNotice();
    ASSERT_EQ(loaded.walls.GetCount(), 1);
    EXPECT_EQ(loaded.walls.GetWall(0)->name, "fence");
    ASSERT_EQ(loaded.lakes.GetCount(), 1);
    EXPECT_EQ(loaded.lakes.GetLake(0)->waterHeight, 60);
    EXPECT_TRUE(std::equal(loaded.lakes.GetTileMap().begin(), loaded.lakes.GetTileMap().end(),
                           track.lakes.GetTileMap().begin()));
    ASSERT_EQ(loaded.waterfalls.GetCount(), 1);
    EXPECT_EQ(loaded.waterfalls.GetEntry(0)->crestHeight, 400);
    EXPECT_EQ(loaded.vegetation.trees, track.vegetation.trees);
    EXPECT_EQ(loaded.vegetation.clumps, track.vegetation.clumps);
    // The checkpoints in the order the pod keeps them.
    auto numbers = [](const CTrackPOD& t) {
        std::vector<int> out;
        for (long slot = 0; slot < CTrackPOD::kObjectSlots; ++slot)
            if (const TrackObject* object = t.objects.Get(slot); object && object->type == kObjectCheckpoint)
                out.push_back(object->checkpointNumber);
        return out;
    };
    EXPECT_EQ(numbers(loaded), numbers(track));
}

TEST(PodWriter, WorldNamesUpTo20CharactersNameEveryEntryAndComeBackWhole)
{
    const struct
    {
        std::string world;
        std::vector<std::string> dropped; // the maps too long for an entry
    } cases[] = {
        {"ABCDEFGHIJKLMNOPQR", {}},
        {"ABCDEFGHIJKLMNOPQRS", {"_MASK", "_WDTL", "_WMSK"}},
        {"ABCDEFGHIJKLMNOPQRST", {"_DTL", "_MASK", "_WDTL", "_WMSK"}},
    };
    // In the same order as maps and loadedMaps below, because one index is used for all three.
    const char* const suffixes[] = {"_DTL", "_MASK", "_WDTL", "_WMSK"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.world);
        CTrackPOD track;
        MakeKind(track, kKinds[1]);
        AddFeatures(track);
        // As Edit This Track or a clone names it: longer than the 18 a user types.
        track.worldName = c.world;
        track.SetTerrainDetailNormal(platform::MakeBlob(podtest::Bytes("\x89PNGdetail")), "png");
        track.SetTerrainMask(platform::MakeBlob(podtest::Bytes("\x89PNGmask")), "png");
        track.SetWaterDetailNormal(platform::MakeBlob(podtest::Bytes("\x89PNGwater detail")), "png");
        track.SetWaterMask(platform::MakeBlob(podtest::Bytes("\x89PNGwater mask")), "png");
        const TaggedBlob* const maps[] = {&track.terrainDetailNormalMap, &track.terrainMask,
                                          &track.waterDetailNormalMap, &track.waterMask};
        auto isDropped = [&](const std::string& suffix) {
            return std::find(c.dropped.begin(), c.dropped.end(), suffix) != c.dropped.end();
        };

        const fs::path path = TempFolder("long-" + std::to_string(c.world.size())) / "LONG.POD";
        PodWriteResult result;
        ASSERT_TRUE(WriteTrackPod(track, path.string(), ArtOptions(path), result));
        const std::vector<uint8_t> pod = ReadAll(path);
        ExpectSoundLayout(pod);
        const std::vector<RawEntry> dir = RawDirectory(pod);

        // Every name made from the world name holds it whole.
        const std::string w = c.world;
        for (const RawEntry& e : dir) {
            // The first 18 characters identify a name made from the world name even if it was cut
            // short; such an entry must then hold the name in full. For the 18-character world the
            // two checks are the same.
            if (e.name.find(w.substr(0, 18)) != std::string::npos) {
                EXPECT_NE(e.name.find(w), std::string::npos) << e.name;
            }
        }
        for (const std::string& name :
             {"ART\\" + w + ".ACT",   "ART\\" + w + ".RAW",    "DATA\\" + w + ".ANI",  "DATA\\" + w + ".CL0",
              "DATA\\" + w + ".CLR",  "DATA\\" + w + ".LTE",   "DATA\\" + w + ".RA0",  "DATA\\" + w + ".RAW",
              "DATA\\" + w + ".TEX",  "DATA\\" + w + ".TTY",   "DATA\\" + w + ".TXT",  "DATA\\" + w + ".OMV",
              "FOG\\" + w + ".MAP",   "LEVELS\\" + w + ".LVL", "SOUND\\" + w + ".KLP", "SOUND\\" + w + ".WAV",
              "WORLD\\" + w + ".SI2", "WORLD\\" + w + ".CPX",  "WORLD\\" + w + ".WTR", "WORLD\\" + w + ".WFL",
              "WORLD\\" + w + ".VEG", "WORLD\\" + w + ".TXT"})
            EXPECT_TRUE(HasEntry(dir, name)) << name;

        // The maps that fit are packed; the others are left out and named in a notice.
        for (std::size_t i = 0; i < 4; ++i) {
            const std::string name = "ART\\" + w + suffixes[i] + ".PNG";
            if (isDropped(suffixes[i])) {
                EXPECT_FALSE(HasEntry(dir, name)) << name;
            } else {
                EXPECT_EQ(EntryBytes(pod, dir, name), *maps[i]->blob) << name;
            }
        }
        if (c.dropped.empty()) {
            EXPECT_TRUE(result.notices.empty());
        } else {
            ASSERT_EQ(result.notices.size(), 1u);
            EXPECT_EQ(result.notices[0].caption, "Normal maps dropped");
            for (const std::string& suffix : c.dropped)
                EXPECT_NE(result.notices[0].text.find("    " + w + suffix + ".PNG\n"), std::string::npos)
                    << result.notices[0].text;
        }

        // The loader finds the whole track under its whole name.
        CTrackPOD loaded;
        ASSERT_TRUE(loaded.Load(path, 0)) << loaded.GetLoadError();
        EXPECT_EQ(loaded.worldName, w);
        // The terrain mask is left out of the comparison when its entry was too long to be packed.
        // The loop over the four maps then checks that it is absent.
        ExpectLoadedEqual(track, loaded, kKinds[1], !isDropped("_MASK"));
        const TaggedBlob* const loadedMaps[] = {&loaded.terrainDetailNormalMap, &loaded.terrainMask,
                                                &loaded.waterDetailNormalMap, &loaded.waterMask};
        for (std::size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(suffixes[i]);
            if (isDropped(suffixes[i])) {
                EXPECT_FALSE(loadedMaps[i]->blob);
            } else {
                ASSERT_TRUE(loadedMaps[i]->blob);
                EXPECT_EQ(*loadedMaps[i]->blob, *maps[i]->blob);
            }
        }
        EXPECT_EQ(loaded.raceRulesMode, kRaceRulesDrag);
        EXPECT_EQ(loaded.walls.GetCount(), 1);
        EXPECT_EQ(loaded.lakes.GetCount(), 1);
        EXPECT_EQ(loaded.waterfalls.GetCount(), 1);
        EXPECT_EQ(loaded.vegetation.trees, track.vegetation.trees);
    }
}

namespace {

// Every kind of track, and one with many textures and large models whose
// entries cross the writer's buffer boundaries in every way, by the size and
// CRC-32 of the whole pod the writer gave before its output path was made
// faster. Any change of a single byte shows here.
struct PodDigest
{
    const char* label;
    uint64_t size;
    uint32_t crc;
    // For the track with many textures: how the writer's data goes through
    // the scratch file, when it is made to (null for the writer's own way).
    const char* way = nullptr;
    std::size_t memoryLimit = 0;
    bool kernelCopy = false;
};

// The same bytes when all or part of the data goes through the scratch file,
// copied inside the kernel or read and written across. Each row is a test of
// its own.
const PodDigest kPodDigests[] = {
    {"mtm1-classic-256-8bit", 2971686, 0x2382ECEE},
    {"mtm2-classic-256-8bit", 2955500, 0x157D8A87},
    {"mtm2-classic-256-16bit", 3021036, 0xBE37510F},
    {"mtm2-classic-256-spline", 3021056, 0x7A52FF1B},
    {"mtm2-classic-256-fullmap", 4987134, 0x1294D6DD},
    {"mtm2-v6-256-16bit", 3088208, 0x87CEBB95},
    {"mtm2-v6-512-16bit", 12136246, 0x6F3FEDA1},
    {"mtm2-v6-512-tall-fullmap", 12215138, 0x917B4428},
    {"many-textures", 29434862, 0x7591F6C2},
    {"many-textures", 29434862, 0x7591F6C2, "all spilled, kernel copy", 0, true},
    {"many-textures", 29434862, 0x7591F6C2, "all spilled, read and written", 0, false},
    {"many-textures", 29434862, 0x7591F6C2, "partly spilled, kernel copy", 3 * 1024 * 1024, true},
    {"many-textures", 29434862, 0x7591F6C2, "partly spilled, read and written", 3 * 1024 * 1024, false},
};

// Built on the tall 512-cell full-map kind. Slots divisible by 3 get 256 x 256 textures and the
// rest 64 x 64, so entries of 65,536 and 4,096 bytes follow each other at uneven steps. Numbers
// past the terrain table continue in the model table from its slot 0.
void MakeManyTextures(CTrackPOD& track)
{
    MakeKind(track, kKinds[7]);
    for (int slot = 1; slot < 300; ++slot) {
        auto texture = std::make_unique<TextureEntry>();
        const int side = slot % 3 == 0 ? 256 : 64;
        const std::vector<uint8_t> pixels = Pattern(std::size_t(side) * side, static_cast<uint8_t>(slot));
        texture->Set("ART\\T" + std::to_string(slot) + ".RAW", side, side, pixels.data());
        if (slot < CTrackPOD::kTerrainTextureSlots)
            track.terrainTextures.Set(slot, std::move(texture));
        else
            track.modelTextures.Set(slot - CTrackPOD::kTerrainTextureSlots, std::move(texture));
    }
    for (int slot = 1; slot < 12; ++slot) {
        // Model sizes run from 150,001 to 1,650,011 bytes. The odd step keeps the entries from
        // ending on round positions, and the larger ones are longer than the 1 MiB written at a
        // time.
        std::vector<uint8_t> bin = Pattern(std::size_t(slot) * 150001, static_cast<uint8_t>(slot));
        bin[0] = 20;
        auto model = std::make_unique<CTrackModel>();
        model->LoadFromBytes(bin, "MODELS\\M" + std::to_string(slot) + ".BIN");
        track.models.Set(slot, std::move(model));
    }
}

// Files that cannot be copied inside the kernel (another file system).
class NoKernelCopyOps : public PodFileOps
{
public:
    // Counts the refusals, so the test can prove that the writer did try the copy inside the
    // kernel and then found another way.
    int refused = 0;
    long CopyRange(int, int, std::size_t) override
    {
        ++refused;
        errno = EXDEV;
        return -1;
    }
};

class PodWriterDigests : public ::testing::TestWithParam<PodDigest>
{
};

} // namespace

TEST_P(PodWriterDigests, WritesTheSameBytesAsBefore)
{
    const PodDigest& want = GetParam();
    const std::string label = want.label;
    CTrackPOD track;
    // This label has no row in kKinds and is built separately. For all others the label is looked
    // up there, and one that is not found stops the test before a track is made.
    if (label == "many-textures") {
        MakeManyTextures(track);
    } else {
        const Kind* kind = std::find_if(std::begin(kKinds), std::end(kKinds),
                                        [&](const Kind& k) { return label == k.label; });
        ASSERT_NE(kind, std::end(kKinds));
        MakeKind(track, *kind);
    }
    const fs::path folder = TempFolder("same-bytes");
    const fs::path target = folder / (label + ".pod");
    PodWriteOptions options = Options();
    options.scratchFolder = folder.string();
    NoKernelCopyOps refusing;
    FaultyOps counting;
    // Rows without a way leave the file operations and memory limit at the writer's defaults. For
    // the others one of the two helpers is plugged in; counting has no failure planned, so it
    // passes each call on and records the files made.
    if (want.way) {
        options.fileOps = want.kernelCopy ? static_cast<PodFileOps*>(&counting) : &refusing;
        options.memoryLimit = want.memoryLimit;
    }
    PodWriteResult result;
    ASSERT_TRUE(WriteTrackPod(track, target.string(), options, result))
        << (result.notices.empty() ? "" : result.notices[0].text);
    if (want.way) {
        // With the kernel copy, counting sees the scratch file and the new pod, which makes 2.
        // Without it the other helper is in use and counting sees nothing. These checks confirm
        // that the row really took the route it names, since equal bytes alone would not show
        // that.
        ASSERT_EQ(counting.created.size(), want.kernelCopy ? 2u : 0u);
        EXPECT_EQ(refusing.refused > 0, !want.kernelCopy);
    }
    const std::vector<uint8_t> pod = ReadAll(target);
    // The size is compared as well as the CRC, because a differing length says at once whether
    // data was added or lost.
    EXPECT_EQ(pod.size(), want.size);
    EXPECT_EQ(PngCrc32(pod), want.crc);
    // Removed straight away because the largest pods here are over 29 MB and five rows write one
    // of that size.
    fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Pods, PodWriterDigests, ::testing::ValuesIn(kPodDigests),
                         [](const ::testing::TestParamInfo<PodDigest>& info) {
                             std::string name = info.param.label;
                             // Five rows share the label many-textures, so the way is added to
                             // keep the test names unique. Anything but letters and digits then
                             // becomes an underscore: "all spilled, kernel copy" gives
                             // many_textures_all_spilled__kernel_copy.
                             if (info.param.way)
                                 name += std::string("-") + info.param.way;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });
