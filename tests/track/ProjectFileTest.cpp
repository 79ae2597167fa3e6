#include "platform/CrtRand.h"
#include "platform/Endian.h"
#include "track/TrackPOD.h"
#include "support/RoadFixtures.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace {

std::string MagicOf(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() < 10)
        return {};
    std::string text(reinterpret_cast<const char*>(bytes.data()), 10);
    return text.substr(0, std::strlen(text.c_str()));
}

std::vector<uint8_t> SaveBytes(CTrackPOD& track)
{
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(track.SaveBinaryToBytes(bytes));
    return bytes;
}

// Loading then saving gives the file back byte for byte.
void ExpectRewritesIdentically(const std::vector<uint8_t>& bytes)
{
    CTrackPOD reloaded;
    ASSERT_TRUE(reloaded.LoadBinaryFromBytes(bytes)) << reloaded.GetLoadError();
    std::vector<uint8_t> again;
    ASSERT_TRUE(reloaded.SaveBinaryToBytes(again));
    EXPECT_EQ(again, bytes);
}

TrackObject& AddObject(CTrackPOD& track, int type)
{
    const long slot = track.objects.FirstFree();
    auto object = std::make_unique<TrackObject>();
    object->type = type;
    TrackObject& ref = *object;
    track.objects.Set(slot, std::move(object));
    return ref;
}

// A hill of 8-bit heights around the world's centre, two striped terrain
// textures laid in 4 x 4-cell squares, a light and three boxes near the centre.
void BuildScene(CTrackPOD& track)
{
    CTerrainGrid& grid = track.terrain;
    const int side = grid.GetCells();
    uint8_t* heights = grid.GetHeights8();
    uint16_t* tiles = grid.GetTileMap();
    for (int z = 0; z < side; ++z)
        for (int x = 0; x < side; ++x) {
            const int dx = x - 128, dz = z - 132;
            const int d2 = dx * dx + dz * dz;
            heights[z * side + x] = uint8_t(d2 < 400 ? 100 + (400 - d2) / 10 : 100);
            tiles[z * side + x] = uint16_t(((x >> 2) + (z >> 2)) & 1);
        }
    grid.SyncHeights();
    grid.MarkHeightsChanged();
    const uint8_t colours[2][2] = {{3, 5}, {9, 11}};
    for (int t = 0; t < 2; ++t) {
        std::vector<uint8_t> pixels(64 * 64);
        for (int i = 0; i < 64 * 64; ++i)
            pixels[std::size_t(i)] = colours[t][(i / 64 / 8) & 1];
        track.terrainTextures.Set(t, std::make_unique<TextureEntry>());
        track.terrainTextures.Get(t)->Set(t == 0 ? "ART\\GRASS.RAW" : "ART\\DIRT.RAW", 64, 64, pixels.data());
    }
    AddObject(track, kObjectLight).y = 180;
    for (int k = 0; k < 3; ++k) {
        TrackObject& box = AddObject(track, kObjectDefault);
        box.x = 8192 + (k - 1) * 200;
        box.z = 8192 + 300;
        box.y = 160;
        box.width = box.length = box.height = 6;
    }
    track.UpdateObjectClearances();
}

std::filesystem::path TempFolder()
{
    auto folder = std::filesystem::temp_directory_path() /
                  ("ormel-project-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder);
    return folder;
}

// One track per rung of the version ladder the writer produces.
struct Rung
{
    const char* file;
    int version;
    std::function<void(CTrackPOD&)> build;
};

std::vector<Rung> Rungs()
{
    return {
        {"project-v2.oml", 2, [](CTrackPOD&) {}},
        {"project-v3-light.oml", 3, [](CTrackPOD& t) { AddObject(t, kObjectLight); }},
        // A scene for the running program's screenshots: a textured hill with objects on it.
        {"project-v3-scene.oml", 3, BuildScene},
        {"project-v4-sound.oml", 4,
         [](CTrackPOD& t) { AddObject(t, kObjectSign).SetImpactSound("THIRTEEN1.WAV"); }},
        {"project-v14-fog.oml", 14, [](CTrackPOD& t) { AddObject(t, kObjectFog); }},
        {"project-v16-lakes.oml", 16,
         [](CTrackPOD& t) {
             LakeEntry lake;
             lake.waterHeight = 300;
             lake.seedCount = 1;
             lake.seeds[0].x = 10;
             lake.seeds[0].z = 12;
             t.lakes.AddLake(lake);
         }},
        {"project-v17-mode1.oml", 17, [](CTrackPOD& t) { t.terrain.SetMode(kTerrainFiner16); }},
        {"project-v17-mode2.oml", 17, [](CTrackPOD& t) { t.terrain.SetMode(kTerrainSpline16); }},
        {"project-v17-mode3.oml", 17, [](CTrackPOD& t) { t.terrain.SetMode(kTerrainFullMap); }},
        {"project-v24-version6.oml", 24, [](CTrackPOD& t) { t.SetWorldSize(true, 256, false); }},
        {"project-v25-pattern.oml", 25,
         [](CTrackPOD& t) {
             const std::vector<uint16_t> cells{1, 2, 3, 4};
             t.SetGroundPattern("stones", 2, 2, cells);
         }},
    };
}

} // namespace

TEST(ProjectFile, ANewTrackSavesAsVersion2)
{
    CTrackPOD track;
    track.ResetToNewTrack(); // the document's new track
    const auto bytes = SaveBytes(track);
    EXPECT_EQ(MagicOf(bytes), "ORMELV2");
    for (std::size_t i = 7; i < 10; ++i)
        EXPECT_EQ(bytes[i], 0) << i;
    // Comment (empty), world, track and locale names follow the magic.
    EXPECT_EQ(bytes[10], 1);
    EXPECT_EQ(bytes[11], 0);
    EXPECT_EQ(bytes[12], 6); // "ORMEL" and its NUL
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[13]), 5), "ORMEL");
    ExpectRewritesIdentically(bytes);
}

TEST(ProjectFile, EveryRungMatchesItsGoldenFileAndRewritesIdentically)
{
    const bool regenerate = std::getenv("ORMEL_REGENERATE_GOLDEN") != nullptr;
    for (const auto& rung : Rungs()) {
        SCOPED_TRACE(rung.file);
        CTrackPOD track;
        track.ResetToNewTrack();
        rung.build(track);
        EXPECT_EQ(track.ChooseProjectFileVersion(), rung.version);
        const auto bytes = SaveBytes(track);
        EXPECT_EQ(MagicOf(bytes), "ORMELV" + std::to_string(rung.version));
        // Writing the same track again gives the same bytes.
        EXPECT_EQ(SaveBytes(track), bytes);
        ExpectRewritesIdentically(bytes);

        const std::filesystem::path golden = std::filesystem::path(ORMEL_TEST_DATA) / rung.file;
        if (regenerate) {
            std::ofstream(golden, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
            continue;
        }
        std::ifstream in(golden, std::ios::binary);
        ASSERT_TRUE(in) << "missing " << golden;
        std::vector<uint8_t> expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes, expected);
    }
}

TEST(ProjectFile, Version6WithoutRoadsIsVersion24AndWithRoads25)
{
    CTrackPOD track;
    track.ResetToNewTrack(); // the document's new track
    ASSERT_TRUE(track.SetWorldSize(true, 512, true));
    auto bytes = SaveBytes(track);
    EXPECT_EQ(MagicOf(bytes), "ORMELV24");
    // No flag word: the comment (empty) and the world name follow the magic.
    EXPECT_EQ(bytes[10], 1);
    EXPECT_EQ(bytes[12], 6);

    PaintOneRoadCell(track);
    bytes = SaveBytes(track);
    EXPECT_EQ(MagicOf(bytes), "ORMELV25");
    EXPECT_EQ(platform::ReadU32LE(&bytes[10]), 1u);
    EXPECT_EQ(bytes[14], 1); // then the comment

    CTrackPOD reloaded;
    ASSERT_TRUE(reloaded.LoadBinaryFromBytes(bytes)) << reloaded.GetLoadError();
    EXPECT_EQ(reloaded.GetWorldCells(), 512);
    EXPECT_TRUE(reloaded.IsVersion6Track());
    EXPECT_TRUE(reloaded.IsTall());
    EXPECT_TRUE(reloaded.HasRoads());
}

TEST(ProjectFile, AClassicTrackWithAGroundPatternWritesAnEmptyRoadChunk)
{
    CTrackPOD track;
    track.ResetToNewTrack(); // the document's new track
    const std::vector<uint16_t> cells{7, 8, 9, 10};
    track.SetGroundPattern("pattern", 2, 2, cells);
    const auto bytes = SaveBytes(track);
    EXPECT_EQ(MagicOf(bytes), "ORMELV25");
    EXPECT_EQ(platform::ReadU32LE(&bytes[10]), 0u);
    EXPECT_EQ(bytes[14], 1);
    // The file ends with the "OMGP" chunk: 60 bytes of header and 4 cells.
    ASSERT_GT(bytes.size(), 68u);
    const uint8_t* chunk = bytes.data() + bytes.size() - 68;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(chunk), 4), "OMGP");
    EXPECT_EQ(platform::ReadU32LE(chunk + 4), 1u);
    EXPECT_EQ(platform::ReadU32LE(chunk + 8), 56u);
    EXPECT_EQ(platform::ReadU32LE(chunk + 12), 2u);
    EXPECT_EQ(platform::ReadU32LE(chunk + 16), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(chunk + 20)), "pattern");
    EXPECT_EQ(platform::ReadU16LE(chunk + 60), 7);
    EXPECT_EQ(platform::ReadU16LE(chunk + 66), 10);
    // The empty road chunk stands right before it.
    const std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size() - 68);
    const auto roads = text.rfind("OMRN");
    ASSERT_NE(roads, std::string::npos);
    EXPECT_EQ(roads + 12 + platform::ReadU32LE(bytes.data() + roads + 8), bytes.size() - 68);

    // A pattern of width 3 is refused and reported; the rest loads.
    auto damaged = bytes;
    platform::WriteU32LE(damaged.data() + damaged.size() - 68 + 12, 3);
    CTrackPOD reloaded;
    ASSERT_TRUE(reloaded.LoadBinaryFromBytes(damaged));
    EXPECT_TRUE(reloaded.groundPatternUnreadable);
    EXPECT_EQ(reloaded.groundPattern.width, 0);
}

TEST(ProjectFile, ADamagedRoadChunkKeepsTheGroundPattern)
{
    // A track with roads and a ground pattern; one byte of the road chunk's
    // tag is changed.
    CTrackPOD track;
    track.ResetToNewTrack();
    PaintOneRoadCell(track);
    const std::vector<uint16_t> cells{7, 8, 9, 10};
    track.SetGroundPattern("stones", 2, 2, cells);
    const auto bytes = SaveBytes(track);
    const std::string text(bytes.begin(), bytes.end());
    const auto tag = text.rfind("OMRN");
    ASSERT_NE(tag, std::string::npos);

    for (std::size_t at : {tag, tag + 3}) {
        SCOPED_TRACE(at);
        auto damaged = bytes;
        damaged[at] ^= 0x20;
        CTrackPOD reloaded;
        ASSERT_TRUE(reloaded.LoadBinaryFromBytes(damaged)) << reloaded.GetLoadError();
        EXPECT_TRUE(reloaded.roadNetworkNeedsReport);
        EXPECT_FALSE(reloaded.HasRoads());
        EXPECT_FALSE(reloaded.groundPatternUnreadable);
        EXPECT_EQ(reloaded.groundPattern.name, "stones");
        ASSERT_EQ(reloaded.groundPattern.width, 2);
        EXPECT_EQ(reloaded.GetGroundPatternCell(1, 1), 10);
    }

    // A length that does not fit the file cannot be stepped over: the
    // pattern behind it is lost too, and both are reported.
    auto cut = bytes;
    platform::WriteU32LE(cut.data() + tag + 8, 0x10000000u);
    cut[tag] = 'X';
    CTrackPOD reloaded;
    ASSERT_TRUE(reloaded.LoadBinaryFromBytes(cut)) << reloaded.GetLoadError();
    EXPECT_TRUE(reloaded.roadNetworkNeedsReport);
    EXPECT_TRUE(reloaded.groundPatternUnreadable);
}

TEST(ProjectFile, VegetationThatCannotBeReadIsALoadWarning)
{
    std::ifstream file(std::filesystem::path(ORMEL_TEST_DATA) / "vegetation-small.veg", std::ios::binary);
    const std::vector<uint8_t> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_GT(image.size(), 32u);
    CTrackPOD track;
    track.ResetToNewTrack();
    ASSERT_TRUE(track.vegetation.ReadVegetationFile(image)) << track.vegetation.GetErrorText();
    ASSERT_FALSE(track.vegetation.IsEmpty());
    const auto bytes = SaveBytes(track);
    const std::string text(bytes.begin(), bytes.end());
    const auto magic = text.find("MVEG");
    ASSERT_NE(magic, std::string::npos);

    {
        CTrackPOD reloaded;
        ASSERT_TRUE(reloaded.LoadBinaryFromBytes(bytes)) << reloaded.GetLoadError();
        EXPECT_FALSE(reloaded.vegetation.IsEmpty());
        EXPECT_TRUE(reloaded.GetLoadWarnings().empty());
    }
    {
        // A changed magic: the rest of the track loads and the user is told.
        auto damaged = bytes;
        damaged[magic + 1] = 'X';
        CTrackPOD reloaded;
        ASSERT_TRUE(reloaded.LoadBinaryFromBytes(damaged)) << reloaded.GetLoadError();
        EXPECT_TRUE(reloaded.vegetation.IsEmpty());
        ASSERT_EQ(reloaded.GetLoadWarnings().size(), 1u);
        EXPECT_EQ(reloaded.GetLoadWarnings()[0],
                  "The trees and grass stored in this track could not be read, so the track has none now; "
                  "saving it leaves them out. The vegetation data is not a vegetation file (no MVEG header).");
    }
    {
        // A later version is kept as it is; its read note is a load warning.
        auto later = bytes;
        platform::WriteU16LE(later.data() + magic + 4, 9);
        CTrackPOD reloaded;
        ASSERT_TRUE(reloaded.LoadBinaryFromBytes(later)) << reloaded.GetLoadError();
        EXPECT_TRUE(reloaded.vegetation.IsReadOnly());
        ASSERT_EQ(reloaded.GetLoadWarnings().size(), 1u);
        EXPECT_EQ(reloaded.GetLoadWarnings()[0],
                  "Trees and grass: The vegetation file is of a later version (9); it is kept unchanged and "
                  "cannot be edited.");
    }
}

TEST(ProjectFile, TheReadersReasonBecomesTheLoadError)
{
    CTrackPOD track;
    track.ResetToNewTrack();
    auto model = std::make_unique<CTrackModel>();
    model->Reset("MODELS\\TREE");
    track.models.Set(0, std::move(model));
    const auto bytes = SaveBytes(track);
    const std::string text(bytes.begin(), bytes.end());
    const auto name = text.find("MODELS\\TREE");
    ASSERT_NE(name, std::string::npos);
    const std::size_t count = name - 5; // the count word, then the name's length byte

    auto damaged = bytes;
    platform::WriteU32LE(damaged.data() + count, 0x7FFFFFF0u);
    CTrackPOD reloaded;
    EXPECT_FALSE(reloaded.LoadBinaryFromBytes(damaged));
    EXPECT_EQ(reloaded.GetLoadError(),
              "Model count 2147483632 is larger than the file at offset " + std::to_string(count + 4));

    // A file cut short names where it ends.
    const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count + 2));
    EXPECT_FALSE(reloaded.LoadBinaryFromBytes(cut));
    EXPECT_EQ(reloaded.GetLoadError().rfind("Unexpected end of data", 0), 0u) << reloaded.GetLoadError();

    // Not a project file at all: no reason of the reader's.
    for (std::size_t size : {0, 6, 64}) {
        EXPECT_FALSE(reloaded.LoadBinaryFromBytes(std::vector<uint8_t>(size, 'x')));
        EXPECT_EQ(reloaded.GetLoadError(), "");
    }
}

TEST(ProjectFile, RefusesANewerVersion6Flag)
{
    CTrackPOD track;
    track.ResetToNewTrack(); // the document's new track
    const std::vector<uint16_t> cells{1, 1, 1, 1};
    track.SetGroundPattern("p", 2, 2, cells);
    auto bytes = SaveBytes(track);
    platform::WriteU32LE(bytes.data() + 10, 2);
    CTrackPOD reloaded;
    EXPECT_FALSE(reloaded.LoadBinaryFromBytes(bytes));
    EXPECT_EQ(reloaded.GetLoadError(),
              "This track was saved by a newer version of Ormel, which this version cannot open.");
}

TEST(ProjectFile, ValuesComeBackAsTheTrackModelKeepsThem)
{
    CTrackPOD track;
    track.ResetToNewTrack(); // the document's new track
    track.weatherMask = 0;
    track.SetTrackName("Dusty Bowl");
    track.SetComment("a comment");
    track.SetWaterLevel(41);
    track.raceType = kRaceRally;
    track.SetRaceRules(kRaceRulesRace, 0);
    track.backdropModel = std::make_unique<CTrackModel>();
    track.backdropModel->Reset("MODELS\\STADIUM.BIN");
    track.stadiumFlag = true;
    track.stadiumX = 100;
    track.stadiumZ = 90;
    track.stadiumSx = 20;
    track.stadiumSz = 30;
    AddObject(track, kObjectFog).fog.visibility = 123.0f;
    track.lighting.sun = SunVector{1, -2, 3};
    std::vector<uint8_t> fog(32768, 5);
    track.SetFogMap(fog);

    CTrackPOD reloaded;
    ASSERT_TRUE(reloaded.LoadBinaryFromBytes(SaveBytes(track))) << reloaded.GetLoadError();
    EXPECT_EQ(reloaded.weatherMask, 0xFFFFu); // a mask of 0 reads as every weather
    EXPECT_EQ(reloaded.trackName, "Dusty Bowl");
    EXPECT_EQ(reloaded.worldName, "DUSTYBOWL");
    EXPECT_TRUE(reloaded.worldNameAuto);
    EXPECT_EQ(reloaded.comment, "a comment");
    EXPECT_EQ(reloaded.GetWaterLevel(), 41);
    EXPECT_EQ(reloaded.raceRulesMode, kRaceRulesRace);
    ASSERT_NE(reloaded.backdropModel, nullptr);
    EXPECT_EQ(reloaded.backdropModel->GetName(), "MODELS\\STADIUM.BIN");
    EXPECT_TRUE(reloaded.stadiumFlag);
    EXPECT_EQ(reloaded.stadiumX, 100);
    EXPECT_EQ(reloaded.stadiumZ, 90);
    EXPECT_EQ(reloaded.stadiumSx, 20);
    EXPECT_EQ(reloaded.stadiumSz, 30);
    EXPECT_EQ(reloaded.objects.Get(0)->fog.visibility, 123.0f);
    EXPECT_EQ(reloaded.lighting.sun, (SunVector{1, -2, 3}));
    EXPECT_EQ(platform::BlobSize(reloaded.fogMap), 32768u);
}

TEST(ProjectFile, SavingKeepsEverySoundSomethingStillNames)
{
    CTrackPOD track;
    track.ResetToNewTrack(); // the document's new track
    AddObject(track, kObjectSign).SetImpactSound("boom.wav");
    WaterfallEntry fall;
    InitWaterfallEntry(fall);
    SetWaterfallName(fall.sound, "RIVER"); // kept even while the fall's sound is switched off
    track.waterfalls.Add(fall);
    const char* names[] = {"SOUND\\BOOM.WAV", "SOUND\\RIVER.WAV", "SOUND\\UNUSED.WAV"};
    for (int i = 0; i < 3; ++i) {
        auto sound = std::make_unique<SoundEntry>();
        sound->SetName(names[i]);
        sound->SetData(platform::MakeBlob(std::vector<uint8_t>{1, 2, 3}));
        track.sounds.Set(i, std::move(sound));
    }
    const auto folder = TempFolder();
    ASSERT_TRUE(track.SaveBinary(folder / "t.oml"));
    EXPECT_NE(track.sounds.Get(0), nullptr);
    EXPECT_NE(track.sounds.Get(1), nullptr);
    EXPECT_EQ(track.sounds.Get(2), nullptr);

    CTrackPOD reloaded;
    ASSERT_TRUE(reloaded.LoadBinary(folder / "t.oml")) << reloaded.GetLoadError();
    EXPECT_EQ(reloaded.sounds.CountFilled(), 2u);
    EXPECT_EQ(reloaded.sourcePath, (folder / "t.oml").string());
    std::filesystem::remove_all(folder);
}

TEST(ProjectFile, LetterCaseNeverDropsASoundOnSave)
{
    // The stored name and the name an object or waterfall gives may differ in
    // letter case either way; the sound is kept in the track and in the file.
    struct Case
    {
        const char* stored;
        const char* named;
        bool waterfall;
    };
    const Case cases[] = {
        {"SOUND\\boom.wav", "boom.wav", false},      {"SOUND\\boom.wav", "BOOM.WAV", false},
        {"sound\\boom.wav", "Boom.Wav", false},      {"SOUND\\BOOM.WAV", "boom.wav", false},
        {"Sound\\Boom.Wav", "bOOM.wAV", false},      {"SOUND\\BoOm.WaV", "BOOM.WAV", false},
        {"SOUND\\river.wav", "RIVER", true},         {"sound\\River.Wav", "river", true},
    };
    const auto folder = TempFolder();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " named as " + c.named);
        for (bool autosave : {false, true}) {
            CTrackPOD track;
            track.ResetToNewTrack();
            if (c.waterfall) {
                WaterfallEntry fall;
                InitWaterfallEntry(fall);
                SetWaterfallName(fall.sound, c.named);
                track.waterfalls.Add(fall);
            } else {
                TrackObject& object = AddObject(track, kObjectSign);
                object.SetImpactSound(c.named);
                AddObject(track, kObjectSign).SetContinuousSound(c.named);
            }
            auto sound = std::make_unique<SoundEntry>();
            sound->SetName(c.stored);
            sound->SetData(platform::MakeBlob(std::vector<uint8_t>{4, 5, 6}));
            track.sounds.Set(0, std::move(sound));
            // The document's save writes through a temporary file; the autosave
            // writes in place.
            const auto path = folder / "case.oml";
            ASSERT_TRUE(autosave ? track.SaveBinary(path) : track.Save(path));
            ASSERT_NE(track.sounds.Get(0), nullptr);
            EXPECT_EQ(track.sounds.Get(0)->GetName(), c.stored);

            CTrackPOD reloaded;
            ASSERT_TRUE(reloaded.LoadBinary(path)) << reloaded.GetLoadError();
            ASSERT_EQ(reloaded.sounds.CountFilled(), 1u);
            ASSERT_NE(reloaded.sounds.Get(0), nullptr);
            EXPECT_EQ(reloaded.sounds.Get(0)->GetName(), c.stored);
            EXPECT_EQ(platform::BlobSize(reloaded.sounds.Get(0)->GetData()), 3u);
            // Saved again from the reloaded track, it is still there.
            ASSERT_TRUE(reloaded.Save(path));
            CTrackPOD again;
            ASSERT_TRUE(again.LoadBinary(path)) << again.GetLoadError();
            EXPECT_EQ(again.sounds.CountFilled(), 1u);
        }
    }
    std::filesystem::remove_all(folder);
}

TEST(ProjectFile, AFailedSaveChangesNothing)
{
    CTrackPOD track;
    track.ResetToNewTrack(); // the document's new track
    auto sound = std::make_unique<SoundEntry>();
    sound->SetName("SOUND\\UNUSED.WAV");
    track.sounds.Set(0, std::move(sound));
    const auto folder = TempFolder();
    EXPECT_FALSE(track.Save(folder / "missing-folder" / "t.oml"));
    EXPECT_NE(track.sounds.Get(0), nullptr);
    EXPECT_FALSE(std::filesystem::exists(folder / "missing-folder"));

    // A path of 260 characters or more is refused before anything is written.
    const auto longPath = folder / std::string(260, 'x');
    EXPECT_FALSE(track.Save(longPath));

    // The safe save replaces the old file only when the new one is complete.
    const auto target = folder / "t.oml";
    std::ofstream(target) << "old";
    ASSERT_TRUE(track.Save(target));
    EXPECT_FALSE(std::filesystem::exists(folder / "t.oml.tmp"));
    CTrackPOD reloaded;
    EXPECT_TRUE(reloaded.LoadBinary(target));
    std::filesystem::remove_all(folder);
}

TEST(ProjectFile, CanSaveRefusesHeightsTheTrackKindCannotStore)
{
    CTrackPOD track;
    track.ResetToNewTrack(); // the document's new track
    std::string reason;
    EXPECT_TRUE(track.CanSave(&reason));
    ASSERT_TRUE(track.terrain.SetMode(kTerrainFiner16));
    track.terrain.GetHeights16()[9] = 0x10000;
    EXPECT_FALSE(track.CanSave(&reason));
    EXPECT_EQ(reason,
              "The terrain holds a height this track kind cannot store (more than 511.99 ft, or below 0), "
              "so it cannot be saved.");
    track.terrain.GetHeights16()[9] = 0;
    auto box = std::make_unique<GroundBox>();
    box->highHeight = 0x20000;
    track.groundBoxes.Set(0, std::move(box));
    EXPECT_FALSE(track.CanSave(&reason));
    EXPECT_EQ(reason,
              "A ground box holds a height this track kind cannot store (more than 511.99 ft, or below 0), "
              "so it cannot be saved.");
}

TEST(ProjectFile, LeadInLanesKeepTheirCoursesAcrossAGap)
{
    CTrackPOD track;
    track.ResetToNewTrack(); // the document's new track
    // Courses 1 and 3 exist; 2 does not. Course 3 leads into lane 1.
    track.extendedCourses[0] = std::make_unique<CourseList>();
    track.extendedCourses[2] = std::make_unique<CourseList>();
    track.extendedCourses[2]->InsertSegment(0)->startX = 77;
    track.SetLeadInLane(3, 1);
    CTrackPOD reloaded;
    ASSERT_TRUE(reloaded.LoadBinaryFromBytes(SaveBytes(track))) << reloaded.GetLoadError();
    // The gap closes: old course 3 is course 2 now, and its lead-in follows it.
    ASSERT_NE(reloaded.extendedCourses[1], nullptr);
    EXPECT_EQ(reloaded.extendedCourses[1]->GetSegment(0)->startX, 77);
    EXPECT_EQ(reloaded.GetLeadInLane(2), 1);
    EXPECT_EQ(reloaded.GetLeadInLane(3), -1);
}

TEST(ProjectFile, TrucksFollowTheirCoursesAcrossAGap)
{
    CTrackPOD track;
    track.ResetToNewTrack();
    track.extendedCourses[2] = std::make_unique<CourseList>(); // only course 3 exists
    track.trucks[1].courseToFollow = 3;
    track.trucks[2].courseToFollow = 2; // a course that does not exist
    CTrackPOD reloaded;
    ASSERT_TRUE(reloaded.LoadBinaryFromBytes(SaveBytes(track))) << reloaded.GetLoadError();
    EXPECT_EQ(reloaded.trucks[1].courseToFollow, 1);
    EXPECT_EQ(reloaded.trucks[2].courseToFollow, 0);
    EXPECT_EQ(track.trucks[1].courseToFollow, 3); // the track itself is not changed by saving
}

TEST(ProjectFile, ABackdropNameOf31CharactersIsNotTakenForAnArena)
{
    CTrackPOD track;
    track.ResetToNewTrack();
    const std::string name = "MODELS\\" + std::string(24, 'B');
    ASSERT_EQ(name.size(), 31u);
    track.backdropModel = std::make_unique<CTrackModel>();
    track.backdropModel->Reset(name);
    CTrackPOD reloaded;
    ASSERT_TRUE(reloaded.LoadBinaryFromBytes(SaveBytes(track))) << reloaded.GetLoadError();
    ASSERT_NE(reloaded.backdropModel, nullptr);
    EXPECT_EQ(reloaded.backdropModel->GetName(), name);
    EXPECT_FALSE(reloaded.stadiumFlag);
    EXPECT_EQ(reloaded.stadiumX, 127);
}

TEST(ProjectFile, CutOrDamagedFilesFailCleanly)
{
    CTrackPOD track;
    track.ResetToNewTrack(); // the document's new track
    AddObject(track, kObjectFog);
    track.terrain.SetMode(kTerrainFiner16);
    const auto bytes = SaveBytes(track);
    CTrackPOD reader;
    for (std::size_t cut = 0; cut < bytes.size(); cut += 97) {
        std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_FALSE(reader.LoadBinaryFromBytes(part)) << cut;
    }
    // Counts that claim far more than the file holds.
    for (std::size_t at = 10; at + 4 <= bytes.size() && at < 4000; at += 41) {
        auto damaged = bytes;
        platform::WriteU32LE(damaged.data() + at, 0x7FFFFFF0u);
        reader.LoadBinaryFromBytes(damaged); // must not crash or allocate wildly
    }
    EXPECT_TRUE(reader.LoadBinaryFromBytes(bytes));
}

TEST(ProjectFile, ReadsTheVersionsTheWriterNeverProduces)
{
    // Version 1: a new track's file differs from version 2 only in its magic
    // (there are no texture records, whose extra words came with version 2).
    CTrackPOD plain;
    plain.ResetToNewTrack();
    auto bytes = SaveBytes(plain);
    bytes[6] = '1';
    CTrackPOD reader;
    EXPECT_TRUE(reader.LoadBinaryFromBytes(bytes)) << reader.GetLoadError();

    // Versions 12 and 13: a fog object's record without the fields that came later.
    CTrackPOD track;
    track.ResetToNewTrack();
    TrackObject& fog = AddObject(track, kObjectFog);
    fog.fog.wispSize = 77.0f;
    fog.fog.drift = 9.0f;
    fog.fog.softBottom = 4.0f;
    const auto v14 = SaveBytes(track);
    platform::ByteWriter record14;
    ASSERT_TRUE(fog.Write(record14, 14));
    const auto at = std::search(v14.begin(), v14.end(), record14.Bytes().begin(), record14.Bytes().end());
    ASSERT_NE(at, v14.end());
    for (int version : {12, 13}) {
        SCOPED_TRACE(version);
        platform::ByteWriter older;
        ASSERT_TRUE(fog.Write(older, version));
        std::vector<uint8_t> file(v14.begin(), at);
        file.insert(file.end(), older.Bytes().begin(), older.Bytes().end());
        file.insert(file.end(), at + static_cast<std::ptrdiff_t>(record14.Size()), v14.end());
        file[6] = '1';
        file[7] = static_cast<uint8_t>('0' + version % 10);
        ASSERT_TRUE(reader.LoadBinaryFromBytes(file)) << reader.GetLoadError();
        const TrackObject* read = reader.objects.Get(0);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->fog.softBottom, 0.0f);
        EXPECT_EQ(read->fog.wispSize, version == 12 ? 40.0f : 77.0f);
        EXPECT_EQ(read->fog.drift, version == 12 ? 3.0f : 9.0f);
    }
}

namespace {

std::vector<int32_t> Clearances(const CTrackPOD& track)
{
    std::vector<int32_t> clearances;
    for (std::size_t i = 0; i < track.objects.Capacity(); ++i)
        if (const TrackObject* object = track.objects.Get(static_cast<long>(i)))
            clearances.push_back(object->heightAboveGround);
    return clearances;
}

} // namespace

// On a tall spline track the objects' clearances come from the spline built
// with the height scale the track has before the version-6 block's exact water
// level is applied (the header's level is cut to the classic limit); the scale
// the track keeps includes the exact level.
TEST(ProjectFile, TallSplineClearancesUseTheScaleBeforeTheExactWaterLevel)
{
    CTrackPOD track;
    track.ResetToNewTrack();
    ASSERT_TRUE(track.SetWorldSize(true, 256, true));
    ASSERT_TRUE(track.terrain.SetMode(kTerrainSpline16));
    platform::CrtRand rand(11);
    int32_t* heights = track.terrain.GetHeights16();
    for (std::size_t i = 0; i < 256 * 256; ++i)
        heights[i] = 100000 + (rand.Next() % 200) * 997;
    track.terrain.SyncBytesFromHeights();
    const int32_t level = 12000; // above the classic limit of 1,020 and above the terrain
    track.SetWaterLevel(level);
    ASSERT_EQ(track.GetWaterLevel(), level);
    for (int i = 0; i < 3000; ++i) {
        auto object = std::make_unique<TrackObject>();
        object->x = rand.Next() % (256 * 64);
        object->z = rand.Next() % (256 * 64);
        object->y = 1800 + rand.Next() % 600;
        object->yFraction = static_cast<int16_t>(rand.Next() % 256);
        track.objects.Set(i, std::move(object));
    }
    track.UpdateHeightScale();
    const std::vector<uint8_t> bytes = SaveBytes(track);

    CTrackPOD loaded;
    ASSERT_TRUE(loaded.LoadBinaryFromBytes(bytes)) << loaded.GetLoadError();
    ASSERT_EQ(loaded.GetWaterLevel(), level);
    const int step = loaded.terrain.GetHeightStep();
    const int base = loaded.terrain.GetHeightBase();

    // The scale kept is the one the whole track gives.
    CTrackPOD scaled;
    ASSERT_TRUE(scaled.LoadBinaryFromBytes(bytes));
    scaled.UpdateHeightScale();
    EXPECT_EQ(scaled.terrain.GetHeightStep(), step);
    EXPECT_EQ(scaled.terrain.GetHeightBase(), base);

    // The clearances are those of the scale with the header's level.
    CTrackPOD headerLevel;
    ASSERT_TRUE(headerLevel.LoadBinaryFromBytes(bytes));
    headerLevel.SetWaterLevel(1020);
    headerLevel.UpdateHeightScale();
    const int headerStep = headerLevel.terrain.GetHeightStep();
    const int headerBase = headerLevel.terrain.GetHeightBase();
    ASSERT_TRUE(headerStep != step || headerBase != base) << "the fixture must give two scales";
    headerLevel.UpdateObjectClearances();
    EXPECT_EQ(Clearances(loaded), Clearances(headerLevel));

    // ... which differ from those the final scale would give.
    scaled.UpdateObjectClearances();
    EXPECT_NE(Clearances(loaded), Clearances(scaled));
}

// A version-6 file marked not tall is refused when any terrain height goes
// above 0xFFFF (wherever it lies), and loads unchanged when all fit.
TEST(ProjectFile, AFileMarkedNotTallIsRefusedForAnyHeightAbove512Feet)
{
    for (int mode : {int(kTerrainSpline16), int(kTerrainFullMap)}) {
        const std::size_t count = mode == kTerrainFullMap ? 256 * 256 * 16 : 256 * 256;
        for (std::size_t at : {std::size_t(0), std::size_t(1025), count - 1, std::size_t(-1)}) {
            SCOPED_TRACE(std::to_string(mode) + " at " + std::to_string(at));
            CTrackPOD track;
            track.ResetToNewTrack();
            ASSERT_TRUE(track.SetWorldSize(true, 256, true));
            ASSERT_TRUE(track.terrain.SetMode(mode));
            int32_t* heights =
                mode == kTerrainFullMap ? track.terrain.GetFullMapHeights() : track.terrain.GetHeights16();
            platform::CrtRand rand(5);
            for (std::size_t i = 0; i < count; ++i)
                heights[i] = rand.Next() % 0x10000;
            if (at < count)
                heights[at] = 0x10000;
            track.terrain.SyncBytesFromHeights();
            std::vector<uint8_t> bytes = SaveBytes(track);
            // The version-6 record ends the file: its form, the tall flag and the level.
            ASSERT_EQ(MagicOf(bytes), "ORMELV24");
            ASSERT_EQ(platform::ReadU32LE(bytes.data() + bytes.size() - 8), 1u);
            platform::WriteU32LE(bytes.data() + bytes.size() - 8, 0);
            CTrackPOD reader;
            if (at < count) {
                EXPECT_FALSE(reader.LoadBinaryFromBytes(bytes));
                EXPECT_EQ(reader.GetLoadError(),
                          "This track is marked not tall, but its heights go above 512 ft: the file is damaged.");
            } else {
                ASSERT_TRUE(reader.LoadBinaryFromBytes(bytes)) << reader.GetLoadError();
                EXPECT_FALSE(reader.tall);
                const int32_t* read =
                    mode == kTerrainFullMap ? reader.terrain.GetFullMapHeights() : reader.terrain.GetHeights16();
                ASSERT_NE(read, nullptr);
                EXPECT_TRUE(std::equal(heights, heights + count, read));
            }
        }
    }
}

// A track loaded over another of the same size and mode (whose heights lend
// their memory) is the track a fresh load gives.
TEST(ProjectFile, LoadingOverATrackOfTheSameSizeGivesTheSameTrack)
{
    auto build = [](int cells, int mode, uint32_t seed) {
        CTrackPOD track;
        track.ResetToNewTrack();
        EXPECT_TRUE(track.SetWorldSize(true, cells, true));
        EXPECT_TRUE(track.terrain.SetMode(mode));
        platform::CrtRand rand(seed);
        const std::size_t n = std::size_t(cells) * cells * (mode == kTerrainFullMap ? 16 : 1);
        int32_t* heights = mode == kTerrainFullMap ? track.terrain.GetFullMapHeights() : track.terrain.GetHeights16();
        for (std::size_t i = 0; i < n; ++i)
            heights[i] = 30000 + rand.Next() % 5000;
        track.terrain.SyncBytesFromHeights();
        AddObject(track, kObjectDefault).x = 700;
        return SaveBytes(track);
    };
    const auto first = build(512, kTerrainFullMap, 1);
    const auto second = build(512, kTerrainFullMap, 2);
    const auto small = build(256, kTerrainSpline16, 3);
    CTrackPOD reader;
    for (const auto* bytes : {&first, &second, &second, &small, &first}) {
        ASSERT_TRUE(reader.LoadBinaryFromBytes(*bytes)) << reader.GetLoadError();
        CTrackPOD fresh;
        ASSERT_TRUE(fresh.LoadBinaryFromBytes(*bytes));
        EXPECT_EQ(SaveBytes(reader), SaveBytes(fresh));
        EXPECT_EQ(reader.terrain.GetHeightStep(), fresh.terrain.GetHeightStep());
        EXPECT_EQ(reader.terrain.GetHeightBase(), fresh.terrain.GetHeightBase());
        EXPECT_EQ(reader.objects.Get(0)->heightAboveGround, fresh.objects.Get(0)->heightAboveGround);
    }
}

// A track loaded over one with objects (whose memory the new objects take) is
// the track a fresh load gives, with more, fewer or other objects than
// before; a cut file fails over it with the text it fails with alone.
TEST(ProjectFile, LoadingOverATrackWithObjectsGivesTheSameObjects)
{
    auto build = [](int count, int mode, uint32_t seed) {
        CTrackPOD track;
        track.ResetToNewTrack();
        EXPECT_TRUE(track.SetWorldSize(mode != kTerrainTraditional8, 256, false));
        EXPECT_TRUE(track.terrain.SetMode(mode));
        platform::CrtRand rand(seed);
        for (int i = 0; i < count; ++i) {
            const int kinds[] = {kObjectDefault, kObjectLight, kObjectFog, kObjectTopCrush, kObjectSign};
            TrackObject& object = AddObject(track, kinds[rand.Next() % 5]);
            object.x = rand.Next() % 16384;
            object.z = rand.Next() % 16384;
            object.y = 100 + rand.Next() % 50;
            object.yFraction = int16_t(rand.Next() % 256);
            object.mass = float(rand.Next());
            if (rand.Next() % 3 == 0)
                object.SetContinuousSound(std::string(20 + rand.Next() % 40, char('A' + i % 26)) + ".WAV");
            if (object.type == kObjectTopCrush)
                object.SetCabModelName("CAB" + std::to_string(i) + ".BIN");
            object.SetModelName(rand.Next() % 2 ? "M" + std::to_string(i) + ".BIN" : "");
        }
        track.UpdateObjectClearances();
        return SaveBytes(track);
    };
    const auto many = build(300, kTerrainFullMap, 1);
    const auto few = build(40, kTerrainFiner16, 2);
    const auto classic = build(120, kTerrainTraditional8, 3);
    const auto other = build(300, kTerrainSpline16, 4);
    CTrackPOD reader;
    for (const auto* bytes : {&many, &few, &many, &classic, &other, &many}) {
        ASSERT_TRUE(reader.LoadBinaryFromBytes(*bytes)) << reader.GetLoadError();
        CTrackPOD fresh;
        ASSERT_TRUE(fresh.LoadBinaryFromBytes(*bytes));
        EXPECT_EQ(SaveBytes(reader), SaveBytes(fresh));
        ASSERT_EQ(reader.objects.CountFilled(), fresh.objects.CountFilled());
        for (long i = 0; i < CTrackPOD::kObjectSlots; ++i) {
            const TrackObject* a = reader.objects.Get(i);
            const TrackObject* b = fresh.objects.Get(i);
            ASSERT_EQ(a == nullptr, b == nullptr) << i;
            if (!a)
                continue;
            EXPECT_EQ(a->heightAboveGround, b->heightAboveGround) << i;
            EXPECT_EQ(a->y, b->y) << i;
            EXPECT_EQ(a->yFraction, b->yFraction) << i;
            EXPECT_EQ(a->GetModel(), nullptr);
        }
    }
    for (std::size_t cut = 50; cut < other.size(); cut += 7919) {
        const std::vector<uint8_t> part(other.begin(), other.begin() + static_cast<std::ptrdiff_t>(cut));
        ASSERT_TRUE(reader.LoadBinaryFromBytes(many));
        EXPECT_FALSE(reader.LoadBinaryFromBytes(part)) << cut;
        CTrackPOD fresh;
        EXPECT_FALSE(fresh.LoadBinaryFromBytes(part)) << cut;
        EXPECT_EQ(reader.GetLoadError(), fresh.GetLoadError()) << cut;
        EXPECT_EQ(reader.objects.CountFilled(), fresh.objects.CountFilled()) << cut;
    }
}

// The save takes its buffer once, at the size it estimates: never below the
// file it writes, in every mode, world size and track kind, with heights that
// no run length shortens and with roads on every cell. Above the file by no
// more than the allowances for the small records, the terrain record's worst
// case, a lake map and roads: the heights block is counted as the terrain's
// mode writes it.
TEST(ProjectFile, TheSaveSizeEstimateCoversTheFileItWrites)
{
    struct Case
    {
        int cells;
        bool version6;
        bool tall;
        int mode;
        bool roads;
    };
    const Case cases[] = {
        {256, false, false, kTerrainTraditional8, false}, {256, false, false, kTerrainFiner16, false},
        {256, false, false, kTerrainSpline16, false},     {256, false, false, kTerrainFullMap, false},
        {256, true, false, kTerrainFiner16, false},       {256, true, true, kTerrainSpline16, false},
        {256, true, true, kTerrainFullMap, true},         {512, true, false, kTerrainFiner16, true},
        {512, true, true, kTerrainSpline16, false},       {512, true, true, kTerrainFullMap, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cells << " cells, version 6 " << c.version6 << ", tall "
                                        << c.tall << ", mode " << c.mode << ", roads " << c.roads);
        CTrackPOD track;
        track.ResetToNewTrack();
        ASSERT_TRUE(track.SetWorldSize(c.version6, c.cells, c.tall));
        ASSERT_TRUE(track.terrain.SetMode(c.mode));
        platform::CrtRand rand(static_cast<uint32_t>(c.cells + c.mode));
        const std::size_t n = std::size_t(c.cells) * c.cells;
        if (c.mode == kTerrainTraditional8) {
            for (std::size_t i = 0; i < n; ++i)
                track.terrain.GetHeights8()[i] = static_cast<uint8_t>(rand.Next());
        } else {
            int32_t* heights =
                c.mode == kTerrainFullMap ? track.terrain.GetFullMapHeights() : track.terrain.GetHeights16();
            for (std::size_t i = 0; i < n * (c.mode == kTerrainFullMap ? 16 : 1); ++i)
                heights[i] = 30000 + rand.Next() % 5000;
            track.terrain.SyncBytesFromHeights();
        }
        for (std::size_t i = 0; i < n; ++i)
            track.terrain.GetTileMap()[i] = static_cast<uint16_t>(rand.Next() % 16);
        if (c.roads) {
            PaintOneRoadCell(track);
            CRoadNetwork& roads = track.GetRoadNetwork();
            roads.GetRoad(0)->GrowBox(c.cells - 1, c.cells - 1);
            roads.GetRoad(0)->cellCount = static_cast<int32_t>(n);
            std::fill(roads.RoadIds().begin(), roads.RoadIds().end(), uint16_t{1});
            std::fill(roads.CellFlags().begin(), roads.CellFlags().end(), uint8_t{kRoadCellPainted});
            ASSERT_TRUE(track.HasRoads());
        }
        const std::vector<uint8_t> bytes = SaveBytes(track);
        ASSERT_FALSE(bytes.empty());
        const std::size_t estimate = track.EstimateProjectFileSize(0);
        EXPECT_GE(estimate, bytes.size());
        const std::size_t allowances = (std::size_t(1) << 20) + 10 * (2 * n + 1) + 2 * n +
                                       (c.roads ? CRoadNetwork::kCellRecordBytes * n : 0);
        EXPECT_LE(estimate, bytes.size() + allowances);
    }
}
