#include "pod/DefaultPalette.h"
#include "pod/PodArchive.h"
#include "pod/PodBuild.h"
#include "pod/PodTestSupport.h"
#include "track/MusicChoice.h"
#include "track/TrackPOD.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace podtest;

namespace {

std::string AsText(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

void SetTexture(CTrackPOD& track, int slot, const std::string& name, int surface = 0, int grip = 1)
{
    auto texture = std::make_unique<TextureEntry>();
    const std::vector<uint8_t> pixels(32 * 32, 1);
    texture->Set(name, 32, 32, pixels.data());
    texture->SetSurfaceType(surface);
    texture->SetGripDepth(grip);
    track.terrainTextures.Set(slot, std::move(texture));
}

// The track the golden level files describe.
void MakeHills(CTrackPOD& track)
{
    track.worldName = "HILLS";
    track.gameFlags = 1;
    std::vector<uint8_t> wav = Bytes("RIFF....WAVEfmt ");
    track.music = platform::MakeBlob(wav);
    track.SetWaterLevel(5);
    SetTexture(track, 0, "ART\\GRASS.RAW", 3, 7);
    SetTexture(track, 2, "ART\\ROCK.RAW", 0, 9);
    track.terrain.GetTileMap()[17] = 2;
    track.textureAnimations.Add(0);
    TextureAnimation* animation = track.textureAnimations.Get(0);
    animation->frameCount = 2;
    animation->frames[0] = 0;
    animation->frames[1] = 2;
}

TEST(LevelFiles, WritersMatchTheLayoutByteForByte)
{
    CTrackPOD track;
    MakeHills(track);
    struct Case
    {
        const char* golden;
        std::size_t (*write)(const CTrackPOD&, platform::ByteWriter&);
    };
    const Case cases[] = {
        {"level-hills.lvl", [](const CTrackPOD& t, platform::ByteWriter& o) { return t.WriteLevelFile(o); }},
        {"level-hills.tex",
         [](const CTrackPOD& t, platform::ByteWriter& o) { return t.WriteTextureList(o); }},
        {"level-hills.tty",
         [](const CTrackPOD& t, platform::ByteWriter& o) { return t.WriteTextureTypes(o); }},
        {"level-hills.ani",
         [](const CTrackPOD& t, platform::ByteWriter& o) { return t.WriteTextureAnimations(o); }},
    };
    for (const Case& c : cases) {
        platform::ByteWriter out;
        out.WriteU8('x');
        const std::size_t written = c.write(track, out);
        const std::vector<uint8_t> golden = ReadDataFile(c.golden);
        ASSERT_FALSE(golden.empty()) << c.golden;
        EXPECT_EQ(written, golden.size()) << c.golden;
        EXPECT_EQ(AsText(out.Bytes()).substr(1), AsText(golden)) << c.golden;
    }
}

std::vector<std::string> Lines(const std::vector<uint8_t>& bytes)
{
    std::vector<std::string> lines;
    const std::string text = AsText(bytes);
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

TEST(LevelFiles, KindsMusicAndWaterLines)
{
    struct Case
    {
        bool mtm2;
        bool version6;
        int water;
        std::vector<uint8_t> music;
        std::string first, sky, musicLine;
        bool waterLines;
    };
    std::vector<uint8_t> stock(20, 0);
    std::memcpy(stock.data(), "MUSIC\\TRACK03.WAV", 17);
    const Case cases[] = {
        {false, false, 5, Bytes("ID3\x03"), "4", "aliensky.raw", "hills.mp3", false},
        {true, false, 0, {}, "0", "cloudy2.raw", "hills.mod", false},
        {false, true, 5, stock, "4", "aliensky.raw", "track03.wav", true},
        {true, false, 1, Bytes("OggS...."), "0", "cloudy2.raw", "hills.ogg", true},
        // A stock reference without its terminating NUL is not trusted.
        {true, false, 1, Bytes("MUSIC\\TRACK03.WAV"), "0", "cloudy2.raw", "hills.mod", true},
    };
    for (const Case& c : cases) {
        CTrackPOD track;
        if (c.version6) {
            ASSERT_TRUE(track.SetWorldSize(true, 256, false));
        }
        track.worldName = "HILLS";
        track.gameFlags = c.mtm2 ? 1 : 0;
        if (!c.music.empty())
            track.music = platform::MakeBlob(c.music);
        track.SetWaterLevel(c.water);
        platform::ByteWriter out;
        track.WriteLevelFile(out);
        const auto lines = Lines(out.Bytes());
        ASSERT_GE(lines.size(), 22u);
        EXPECT_EQ(lines[0], c.first);
        EXPECT_EQ(lines[10], c.sky);
        EXPECT_EQ(lines[14], c.musicLine);
        EXPECT_EQ(lines.size(), c.waterLines ? 24u : 22u) << c.musicLine;
    }
}

TEST(LevelFiles, LongFrameNamesAreReported)
{
    CTrackPOD track;
    SetTexture(track, 0, "ART\\AVERYLONGFRAMENAME.RAW");
    track.textureAnimations.Add(0);
    PodBuildReports reports;
    platform::ByteWriter out;
    track.WriteTextureAnimations(out, &reports);
    EXPECT_EQ(reports.longFrameNames, "  AVERYLONGFRAMENAME.RAW\n  AVERYLONGFRAMENAME.RAW\n");
}

class SmallPod : public ::testing::Test
{
protected:
    SmallPod()
    {
        file.OpenBytes(ReadDataFile("pod-small.pod"));
        PodDirectory directory;
        std::string error;
        EXPECT_TRUE(ReadPodDirectory(file, directory, error));
        track.podDirectory = directory.entries;
    }
    PodFile file;
    CTrackPOD track;
};

TEST_F(SmallPod, SituationFileReadsItsLevelFileFromThePod)
{
    const std::optional<PodEntry> entry = track.FindPodEntry("WORLD\\HILLS.SIT");
    ASSERT_TRUE(entry);
    PodEntryStream in(file, *entry);
    track.ReadSituationFile(in);

    EXPECT_EQ(track.worldName, "HILLS");
    ASSERT_TRUE(track.levelText);
    EXPECT_EQ(AsText(*track.levelText), "Hill Run\r\n");
    // The 65,536-byte height file: 8-bit heights.
    EXPECT_EQ(track.podHeightFileSize, 65536);
    EXPECT_EQ(track.podHeightReadResult, 0);
    EXPECT_EQ(track.terrain.GetMode(), kTerrainTraditional8);
    EXPECT_EQ(track.terrain.GetHeights8()[300], 300 % 251);
    // Texture list: GRASS from the pod, RUSTPLAT.RAW (which the pod does not
    // hold) the empty slot it was written for, ROCK a placeholder.
    const TextureEntry* grass = track.terrainTextures.Get(0);
    ASSERT_TRUE(grass);
    EXPECT_EQ(grass->GetName(), "ART\\GRASS.RAW");
    EXPECT_EQ(grass->GetWidth(), 32);
    EXPECT_FALSE(grass->placeholder);
    EXPECT_EQ(grass->GetSurfaceType(), 3);
    EXPECT_EQ(grass->GetGripDepth(), 7);
    EXPECT_FALSE(track.terrainTextures.Get(1));
    ASSERT_TRUE(track.terrainTextures.Get(2));
    EXPECT_TRUE(track.terrainTextures.Get(2)->placeholder);
    EXPECT_EQ(track.terrainTextures.Get(2)->GetName(), "ART\\ROCK.RAW");
    EXPECT_EQ(track.terrainTextures.Get(2)->GetWidth(), 64);
    EXPECT_FALSE(track.terrainTextures.Get(3));
    // Lighting and water.
    EXPECT_EQ(track.lighting.sun.x, -46333);
    EXPECT_EQ(track.lighting.lastValue, 255);
    EXPECT_EQ(track.GetWaterLevel(), 5);
    EXPECT_TRUE(track.loadError.empty());
    EXPECT_TRUE(track.loadNotices.empty());
    // And the situation file itself.
    EXPECT_EQ(track.trackName, "Hill Run");
    EXPECT_EQ(track.trucks[1].GetFileName(), "RAM.TRK");
}

// A pod with a level file and the entries it names.
std::vector<uint8_t> LevelPod(const std::string& levelText, std::vector<Item> more)
{
    std::vector<Item> items = {{"LEVELS\\HILLS.LVL", Bytes(levelText)}};
    items.insert(items.end(), more.begin(), more.end());
    return MakePod(items);
}

std::string LevelText(const std::string& tail)
{
    return "0\r\nhills.txt\r\nhills.raw\r\nhills.clr\r\nhills.act\r\nhills.tex\r\nzero.raw\r\nhills.pup\r\n"
           "hills.ani\r\nhills.tdf\r\ncloudy2.raw\r\ncloudy2.act\r\nhills.def\r\nhills.nav\r\nhills.wav\r\n"
           "hills.fog\r\nhills.lte\r\n1,2,3\r\n4\r\n5,6,7\r\n8\r\n9\r\n" +
           tail;
}

void LoadLevel(CTrackPOD& track, PodFile& file, const std::vector<uint8_t>& bytes)
{
    file.OpenBytes(bytes);
    PodDirectory directory;
    std::string error;
    ASSERT_TRUE(ReadPodDirectory(file, directory, error)) << error;
    track.podDirectory = directory.entries;
    PodEntryStream in(file, directory.entries[0]);
    track.LoadLevelFile(in);
}

TEST(LevelReader, DamagedAndShortEntries)
{
    {
        // A height file of an unknown size is read as 8-bit and noticed; a
        // short fog table is an error, not zero-filled; the file ends after
        // the lighting, so the water level keeps its default.
        CTrackPOD track;
        PodFile file;
        LoadLevel(track, file,
                  LevelPod(LevelText(""), {{"DATA\\HILLS.RAW", std::vector<uint8_t>(1000, 7)},
                                           {"DATA\\HILLS.FOG", std::vector<uint8_t>(100, 1)}}));
        EXPECT_EQ(track.podHeightReadResult, 1);
        ASSERT_EQ(track.loadNotices.size(), 2u);
        EXPECT_EQ(track.loadNotices[0].caption, "Terrain height file");
        EXPECT_EQ(
            track.loadNotices[0].text,
            "The terrain height file DATA\\HILLS.RAW is 1000 bytes. Ormel reads 65,536 (8-bit), 131,072 "
            "(16-bit) or 2,097,152 (16-bit Full Map) byte height files, so it was read as an 8-bit 256x256 "
            "map.");
        EXPECT_NE(track.loadNotices[1].text.find("fog table"), std::string::npos);
        EXPECT_FALSE(track.fogTable);
        EXPECT_EQ(track.lighting.sun.z, 3);
        EXPECT_EQ(track.lighting.secondValue, 8);
        EXPECT_EQ(track.GetWaterLevel(), 0);
    }
    {
        // A version-6 track: grid files of the wrong size and a water height out of range.
        CTrackPOD track;
        ASSERT_TRUE(track.SetWorldSize(true, 256, false));
        track.ApplyVersion6HeightScale(128, 0);
        PodFile file;
        LoadLevel(track, file,
                  LevelPod(LevelText("!waterHeight\r\n999999\r\n"),
                           {{"DATA\\HILLS.RAW", std::vector<uint8_t>(131072, 0)},
                            {"DATA\\HILLS.LTE", std::vector<uint8_t>(10, 0)}}));
        EXPECT_EQ(track.loadError, "This track's colour file HILLS.CLR is missing.")
            << "the first error wins";
        track.loadError.clear();
        LoadLevel(track, file,
                  LevelPod(LevelText("!waterHeight\r\n999999\r\n"),
                           {{"DATA\\HILLS.RAW", std::vector<uint8_t>(131072, 0)},
                            {"DATA\\HILLS.CLR", std::vector<uint8_t>(131072, 0)},
                            {"DATA\\HILLS.LTE", std::vector<uint8_t>(10, 0)}}));
        EXPECT_EQ(track.loadError,
                  "The grid file HILLS.LTE is 10 bytes; a 256-cell world needs exactly 458752.");
        track.loadError.clear();
        LoadLevel(track, file,
                  LevelPod(LevelText("!waterHeight\r\n999999\r\n"),
                           {{"DATA\\HILLS.RAW", std::vector<uint8_t>(131072, 0)},
                            {"DATA\\HILLS.CLR", std::vector<uint8_t>(131072, 0)}}));
        EXPECT_EQ(track.loadError.rfind(
                      "This track's !waterHeight is 999999; a track with this height range allows 0 to ", 0),
                  0u)
            << track.loadError;
    }
    {
        // A version-6 track without its height file.
        CTrackPOD track;
        ASSERT_TRUE(track.SetWorldSize(true, 256, false));
        track.ApplyVersion6HeightScale(128, 0);
        PodFile file;
        LoadLevel(track, file, LevelPod(LevelText(""), {}));
        EXPECT_EQ(track.loadError, "This track has no height map and its DATA\\HILLS.RAW is missing.");
    }
}

TEST(LevelReader, TheGamesOwnMusicIsTakenByItsFileName)
{
    // The music line names one of the game's nine tunes, which no pod holds:
    // the track's music is the stock reference the line was written from.
    auto stock = [](const char* name) { return MakeStockMusicReference(name); };
    const struct
    {
        const char* line;
        std::vector<Item> entries;
        std::vector<uint8_t> music; // empty: no music
    } cases[] = {
        {"farm.wav", {}, stock("FARM")},
        {"VooDoo.Wav", {}, stock("VOODOO")},
        {"aztec.WAV", {}, stock("AZTEC")},
        {"splash.wav", {}, stock("SPLASH")},
        // The pod's own entry of that name is the music.
        {"farm.wav", {{"SOUND\\FARM.WAV", Bytes("RIFF mine")}}, Bytes("RIFF mine")},
        {"farm.mp3", {}, {}},
        {"farmx.wav", {}, {}},
        {"hills.wav", {}, {}},
        {"music\\farm.wav", {}, {}},
    };
    for (const auto& c : cases) {
        std::string text = LevelText("");
        text.replace(text.find("hills.wav"), 9, c.line);
        CTrackPOD track;
        PodFile file;
        LoadLevel(track, file, LevelPod(text, c.entries));
        const std::span<const uint8_t> music = platform::BlobBytes(track.music);
        EXPECT_EQ(std::vector<uint8_t>(music.begin(), music.end()), c.music) << c.line;
        // The lines after it are read in step.
        EXPECT_EQ(track.lighting.secondValue, 8) << c.line;
    }
}

TEST(LevelReader, TheLevelTextIsFoundByItsBareNameButNeverIsThisEditorsDescription)
{
    // The editor writes the description as DATA\<world>.TXT and the level
    // text, when there is one, as WORLD\<world>.TXT; the game's pods keep the
    // level text wherever its bare name finds it.
    const std::vector<uint8_t> ours =
        Bytes("# MTM2 track version record - written by Ormel\r\nformatVersion=1\r\n"
              "tool=Ormel\r\n");
    const std::vector<uint8_t> theirs = Bytes("formatVersion=5\r\nterrainGrid=classic\r\n");
    const struct
    {
        const char* label;
        std::vector<Item> items;
        const char* levelText; // null: none
    } cases[] = {
        {"a game pod: DATA\\", {{"DATA\\HILLS.TXT", Bytes("Level")}, {"DATA\\HILLS.OMV", theirs}}, "Level"},
        {"a game pod without a record", {{"DATA\\HILLS.TXT", Bytes("Level")}}, "Level"},
        {"the editor's pod without a level text",
         {{"DATA\\HILLS.TXT", Bytes("Described")}, {"DATA\\HILLS.OMV", ours}},
         nullptr},
        {"the editor's pod, empty description",
         {{"DATA\\HILLS.TXT", {}}, {"UI\\HILLS.TXT", Bytes("Elsewhere")}, {"DATA\\HILLS.OMV", ours}},
         "Elsewhere"},
        {"the editor's pod, the text in another folder",
         {{"DATA\\HILLS.TXT", Bytes("Described")},
          {"UI\\HILLS.TXT", Bytes("Elsewhere")},
          {"DATA\\HILLS.OMV", ours}},
         "Elsewhere"},
        {"the editor's pod with its level text",
         {{"DATA\\HILLS.TXT", Bytes("Described")},
          {"DATA\\HILLS.OMV", ours},
          {"WORLD\\HILLS.TXT", Bytes("Level")}},
         "Level"},
        {"another world's record says nothing of this one",
         {{"DATA\\HILLS.TXT", Bytes("Level")}, {"DATA\\DALE.OMV", ours}},
         "Level"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CTrackPOD track;
        track.worldName = "HILLS";
        PodFile file;
        LoadLevel(track, file, LevelPod(LevelText(""), c.items));
        if (!c.levelText) {
            EXPECT_FALSE(track.levelText);
            continue;
        }
        ASSERT_TRUE(track.levelText);
        EXPECT_EQ(AsText(*track.levelText), c.levelText);
    }
}

TEST(LevelReader, TextureListEdgeCases)
{
    const std::string tex = "3\r\nGRASS.RAW\r\nGRASS.RAW\r\n"; // the same texture twice
    std::vector<uint8_t> grass(64 * 64, 5);
    CTrackPOD track;
    PodFile file;
    LoadLevel(track, file,
              LevelPod(LevelText(""), {{"DATA\\HILLS.TEX", Bytes(tex)},
                                       {"DATA\\HILLS.TTY", Bytes("3\r\nGRASS.RAW,1503\r\nNOTRAW,1203\r\n")},
                                       {"ART\\GRASS.RAW", grass}}));
    const TextureEntry* first = track.terrainTextures.Get(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetWidth(), 64);
    EXPECT_FALSE(first->placeholder);
    EXPECT_EQ(first->GetSurfaceType(), 0) << "1503 gives surface type 15, which is not kept";
    EXPECT_EQ(first->GetGripDepth(), 3);
    const TextureEntry* second = track.terrainTextures.Get(1);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->placeholder);
    EXPECT_EQ(second->GetName(), "ART\\GRASS.RAW");
    ASSERT_TRUE(track.terrainTextures.Get(2)) << "the list ends early: a placeholder from an empty line";

    std::string many = "1500\r\n";
    for (int i = 0; i < 1500; ++i)
        many += "T" + std::to_string(i) + ".RAW\r\n";
    CTrackPOD big;
    PodFile bigFile;
    LoadLevel(big, bigFile, LevelPod(LevelText(""), {{"DATA\\HILLS.TEX", Bytes(many)}}));
    EXPECT_TRUE(big.terrainTextures.Get(1023));
    EXPECT_EQ(big.terrainTextures.Get(1023)->GetName(), "ART\\T1023.RAW");
}

// The name the writer gives an empty slot is an empty slot again, in any
// letter case, unless the pod holds a texture of that name in some form: then
// it is read as any other, and one the pod cannot give is a placeholder.
TEST(LevelReader, TheNameWrittenForAnEmptySlotReadsAsAnEmptySlot)
{
    const std::string tex = "3\r\nGRASS.RAW\r\nRUSTPLAT.RAW\r\nrustplat.raw\r\n";
    const std::vector<uint8_t> pixels(64 * 64, 5);
    struct Case
    {
        const char* label;
        std::vector<Item> art;
        bool filled;      // slots 1 and 2 hold a texture
        bool placeholder; // slot 1 holds a placeholder
        bool pixels;      // slot 1 has its pixels
    };
    const Case cases[] = {
        {"not in the pod", {}, false, false, false},
        {"a legacy texture", {{"ART\\RUSTPLAT.RAW", pixels}}, true, false, true},
        {"an HD picture only", {{"ART\\RUSTPLAT.PNG", Bytes("\x89PNG\r\n\x1a\n")}}, true, false, false},
        {"of no tile size", {{"ART\\RUSTPLAT.RAW", Bytes("short")}}, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<Item> items = {{"DATA\\HILLS.TEX", Bytes(tex)}, {"ART\\GRASS.RAW", pixels}};
        items.insert(items.end(), c.art.begin(), c.art.end());
        CTrackPOD track;
        PodFile file;
        LoadLevel(track, file, LevelPod(LevelText(""), items));
        const TextureEntry* grass = track.terrainTextures.Get(0);
        EXPECT_NE(grass, nullptr);
        if (grass) {
            EXPECT_EQ(grass->GetName(), "ART\\GRASS.RAW");
        }
        const TextureEntry* rust = track.terrainTextures.Get(1);
        EXPECT_EQ(rust != nullptr, c.filled);
        // The second line names a texture the first one already holds.
        EXPECT_EQ(track.terrainTextures.Get(2) != nullptr, c.filled);
        if (!rust || !c.filled)
            continue;
        EXPECT_EQ(rust->GetName(), "ART\\RUSTPLAT.RAW");
        EXPECT_EQ(rust->placeholder, c.placeholder);
        EXPECT_EQ(rust->HasPixels(), c.pixels);
    }
}

} // namespace

// A texture list read into a table that already holds textures: a name the
// table holds (compared after the first backslash, as stored) gives a
// placeholder, a slot the list refills stops answering for its old name, and a
// texture the pod cannot give leaves what the slot held.
TEST(LevelReader, TextureListOverTexturesTheTrackHolds)
{
    std::vector<uint8_t> pixels(64 * 64, 9);
    CTrackPOD track;
    const char* before[] = {"ART\\OLD.RAW", "ART\\GONE.RAW", "ART\\KEEP.RAW",
                            nullptr,        nullptr,         "x\\grass.raw"};
    for (int slot = 0; slot < 6; ++slot)
        if (before[slot]) {
            auto texture = std::make_unique<TextureEntry>();
            texture->Set(before[slot], 64, 64, pixels.data());
            track.terrainTextures.Set(slot, std::move(texture));
        }
    const std::string tex =
        "7\r\nGRASS.RAW\r\nOLD.RAW\r\nMISSING.RAW\r\nOLD.RAW\r\nGRASS.RAW\r\nSAND.RAW\r\nKEEP.RAW\r\n";
    PodFile file;
    LoadLevel(track, file,
              LevelPod(LevelText(""), {{"DATA\\HILLS.TEX", Bytes(tex)},
                                       {"ART\\GRASS.RAW", std::vector<uint8_t>(64 * 64, 5)},
                                       {"ART\\SAND.RAW", std::vector<uint8_t>(64 * 64, 6)}}));
    struct Slot
    {
        const char* name;
        bool placeholder;
    };
    const Slot expected[] = {
        {"ART\\GRASS.RAW", false}, // the stored x\grass.raw does not answer for GRASS.RAW
        {"ART\\GONE.RAW", false},  // OLD.RAW left with slot 0 and the pod has none: the slot keeps its own
        {"ART\\KEEP.RAW", false},  // the pod cannot give MISSING.RAW either
        {"ART\\OLD.RAW", true},    // an empty slot gets a placeholder
        {"ART\\GRASS.RAW", true},  // held by slot 0 now
        {"ART\\SAND.RAW", false},  // slot 5's old texture is replaced
        {"ART\\KEEP.RAW", true},   // held by slot 2
    };
    for (int slot = 0; slot < 7; ++slot) {
        SCOPED_TRACE(slot);
        const TextureEntry* texture = track.terrainTextures.Get(slot);
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->GetName(), expected[slot].name);
        EXPECT_EQ(texture->placeholder, expected[slot].placeholder);
    }
}
