// View POD, Edit This Track, Write POD: a pod the editor wrote is opened,
// made editable and written again. Every entry of the first pod comes back in
// the second under the new track name, and the track read from the second pod
// holds what the first track held, field by field.

#include "PodTestSupport.h"
#include "art/PngWriter.h"
#include "pod/PodArchive.h"
#include "pod/PodExtract.h"
#include "pod/PodWriter.h"
#include "track/NameRule.h"
#include "track/TrackPOD.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using podtest::AddObject;

constexpr const char* kWorld = "PODTRIP";
constexpr const char* kTrack = "Pod Trip";

fs::path Folder(const std::string& name)
{
    const fs::path folder =
        fs::temp_directory_path() / ("ormel-podedit-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "ART");
    return folder;
}

std::vector<uint8_t> ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t U32(const std::vector<uint8_t>& b, std::size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

struct RawEntry
{
    std::string name;
    std::vector<uint8_t> bytes;
};

// The entries decoded straight from the directory layout.
std::vector<RawEntry> Entries(const std::vector<uint8_t>& pod)
{
    std::vector<RawEntry> out;
    if (pod.size() < 84)
        return out;
    const uint32_t count = U32(pod, 0);
    for (uint32_t i = 0; i < count && 84 + 40 * (std::size_t(i) + 1) <= pod.size(); ++i) {
        const std::size_t at = 84 + 40 * std::size_t(i);
        RawEntry e;
        for (std::size_t c = 0; c < 32 && pod[at + c]; ++c)
            e.name += char(pod[at + c]);
        const uint32_t size = U32(pod, at + 32);
        const uint32_t offset = U32(pod, at + 36);
        if (uint64_t(offset) + size <= pod.size())
            e.bytes.assign(pod.begin() + offset, pod.begin() + offset + size);
        out.push_back(e);
    }
    return out;
}

// The 768-byte palette entry of a legacy texture entry, when the pod holds one.
const RawEntry* Palette(const std::vector<RawEntry>& entries, const std::string& texture)
{
    if (!texture.starts_with("ART\\") || !texture.ends_with(".RAW"))
        return nullptr;
    const std::string name = texture.substr(0, texture.size() - 4) + ".ACT";
    for (const RawEntry& e : entries)
        if (e.name == name && e.bytes.size() == 768)
            return &e;
    return nullptr;
}

// Every spelling of the old names with the number Edit This Track adds.
std::string Renamed(std::string text)
{
    for (const std::string& from : {std::string(kWorld), std::string("podtrip"), std::string(kTrack)}) {
        for (std::size_t at = text.find(from); at != std::string::npos;
             at = text.find(from, at + from.size() + 1))
            text.insert(at + from.size(), 1, '2');
    }
    return text;
}

std::vector<uint8_t> Art(uint8_t seed)
{
    std::vector<uint8_t> pixels(64 * 64);
    // The palette's middle entries, which every loader keeps as they are.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(16 + (seed + i * 7) % 200);
    return pixels;
}

void AddModel(CTrackPOD& track, long slot, const std::string& name, uint8_t seed)
{
    std::vector<uint8_t> bin(64, seed);
    bin[0] = 20;
    for (int i = 1; i < 4; ++i)
        bin[std::size_t(i)] = 0;
    auto model = std::make_unique<CTrackModel>();
    model->LoadFromBytes(bin, name);
    track.models.Set(slot, std::move(model));
}

void AddSound(CTrackPOD& track, long slot, const std::string& name, uint32_t flags, const std::string& data)
{
    auto sound = std::make_unique<SoundEntry>();
    sound->SetName(name);
    sound->flags = flags;
    sound->SetData(platform::MakeBlob(podtest::Bytes(data)));
    track.sounds.Set(slot, std::move(sound));
}

// An MTM2 track with vegetation and its models, texture animations, objects
// with sounds of their own and of the game, custom sounds, a level text and
// a description, besides the rest a pod carries.
void Furnish(CTrackPOD& track)
{
    track.ResetToNewTrack();
    track.gameFlags = 1;
    track.SetTrackName(kTrack);
    track.SetWorldName(kWorld);
    track.locale = "Hilltop";
    track.raceType = kRaceRally;
    track.soundTheme = 3;
    track.weatherMask = 5;
    track.SetWaterLevel(6);
    track.lighting.sun = {-1000, -2000, 300};
    track.lighting.ambient = 40000;

    uint8_t* heights = track.terrain.GetHeights8();
    for (std::size_t i = 0; i < 256 * 256; ++i)
        heights[i] = uint8_t((i * 13) % 97);
    track.terrain.SyncHeights();

    // The ground shows slots 0 to 2; slot 3 is only a frame of an animation.
    const char* names[] = {"ART\\GRASS.RAW", "ART\\ROCK.RAW", "ART\\LAVA.RAW", "ART\\LAVA2.RAW"};
    for (int slot = 0; slot < 4; ++slot) {
        auto texture = std::make_unique<TextureEntry>();
        const std::vector<uint8_t> pixels = Art(uint8_t(slot * 50));
        texture->Set(names[slot], 64, 64, pixels.data());
        texture->SetSurfaceType(slot + 1);
        texture->SetGripDepth(slot * 4);
        track.terrainTextures.Set(slot, std::move(texture));
    }
    uint16_t* tiles = track.terrain.GetTileMap();
    tiles[10] = 1;
    tiles[20] = 2;
    TextureAnimation* flow = track.textureAnimations.Get(track.textureAnimations.Add(2));
    flow->frameCount = 4;
    flow->frames[1] = 3;
    flow->frames[2] = 1;
    flow->frames[3] = 0;
    TextureAnimation* blink = track.textureAnimations.Get(track.textureAnimations.Add(1));
    blink->delay = 40;
    blink->frameCount = 2;
    blink->frames[1] = 2;

    AddModel(track, 0, "MODELS\\BOX.BIN", 1);
    AddModel(track, 1, "MODELS\\PINE1.BIN", 2);
    AddModel(track, 2, "MODELS\\PINE1FAR.BIN", 3);
    AddModel(track, 3, "MODELS\\BUSH.BIN", 4);
    AddModel(track, 4, "MODELS\\GRASS1.BIN", 5);
    ASSERT_TRUE(track.vegetation.ReadVegetationFile(podtest::ReadDataFile("vegetation-small.veg")));

    AddObject(track, 0, kObjectCheckpoint, 6400, 7000);
    TrackObject& sign = AddObject(track, 1, kObjectSign, 9000, 9100);
    sign.SetModelName("MODELS\\BOX.BIN");
    sign.SetImpactSound("HORN.WAV");
    sign.y = 20;
    sign.yFraction = 64;
    sign.theta = 0.5f;
    sign.mass = 3.0f;
    sign.priority = 2;
    AddObject(track, 2, kObjectDefault, 3000, 3100).SetContinuousSound("ENGINE.WAV");
    // A sound of the game's own, which the pod does not carry.
    AddObject(track, 3, kObjectDefault, 3200, 3100).SetImpactSound("CRASH1.WAV");
    AddObject(track, 4, kObjectDefault, 3400, 3100).SetImpactSound("HORN.WAV");
    AddSound(track, 0, "SOUND\\HORN.WAV", 0, "RIFFhorn");
    AddSound(track, 1, "SOUND\\ENGINE.WAV", 1, "RIFFengine-loop");

    CourseSegment* segment = track.mainCourse.InsertSegment(0);
    segment->startX = 1000;
    segment->startZ = 1200;
    segment->endX = 3000;
    segment->endZ = 3200;
    segment->cSpeedLimit = 60;
    track.trucks[1].SetFileName("RAM.TRK");
    track.trucks[1].x = 2000;
    track.trucks[1].z = 2100;

    track.music = platform::MakeBlob(podtest::Bytes("RIFF\x10\0\0\0WAVEfmt music"));
    track.iconBitmap = platform::MakeBlob(podtest::Bytes("BMicon"));
    track.browseBitmap = platform::MakeBlob(podtest::Bytes("BMbrowse"));
    track.levelText = platform::MakeBlob(podtest::Bytes("The level, in brief.\r\n"));
    track.infoDescription = platform::MakeBlob(podtest::Bytes("A short trip.\r\n"));
    std::vector<uint8_t> fog(32768);
    for (std::size_t i = 0; i < fog.size(); ++i)
        fog[i] = uint8_t(i % 251);
    track.SetFogMap(fog);
    // A whole picture: the loader checks the pictures it keeps as bytes.
    const std::vector<uint8_t> maskPixels(4 * 4 * 3, 90);
    uint32_t maskError = 0;
    track.SetTerrainMask(platform::MakeBlob(EncodePng({maskPixels, 4, 4, 4 * 3}, maskError).value()), "png");
}

PodWriteOptions Options(const fs::path& folder)
{
    PodWriteOptions options;
    static const std::vector<uint8_t> fog(32768, 0);
    options.defaultFogMap = fog;
    options.date = VegetationDate{2026, 12, 15};
    options.artFolder = (folder / "ART").string();
    return options;
}

bool EqualBytes(const platform::Blob& a, const platform::Blob& b)
{
    return platform::BlobBytes(a).size() == platform::BlobBytes(b).size() &&
           std::equal(platform::BlobBytes(a).begin(), platform::BlobBytes(a).end(),
                      platform::BlobBytes(b).begin());
}

// The track read from the second pod against the one first written: every
// field a pod carries, with the names Edit This Track gave.
void ExpectSameTrack(const CTrackPOD& a, const CTrackPOD& c)
{
    EXPECT_EQ(c.trackName, std::string(kTrack) + "2");
    EXPECT_EQ(c.worldName, std::string(kWorld) + "2");
    EXPECT_EQ(c.locale, a.locale);
    EXPECT_EQ(c.raceType, a.raceType);
    EXPECT_EQ(c.gameFlags, a.gameFlags);
    EXPECT_EQ(c.soundTheme, a.soundTheme);
    EXPECT_EQ(c.weatherMask, a.weatherMask);
    EXPECT_EQ(c.GetWaterLevel(), a.GetWaterLevel());
    EXPECT_EQ(c.lighting.sun.x, a.lighting.sun.x);
    EXPECT_EQ(c.lighting.sun.z, a.lighting.sun.z);
    EXPECT_EQ(c.lighting.ambient, a.lighting.ambient);

    const std::size_t n = 256 * 256;
    EXPECT_TRUE(std::equal(a.terrain.GetHeights8(), a.terrain.GetHeights8() + n, c.terrain.GetHeights8()));
    EXPECT_TRUE(std::equal(a.terrain.GetTileMap(), a.terrain.GetTileMap() + n, c.terrain.GetTileMap()));
    ASSERT_TRUE(c.fogMap);
    EXPECT_TRUE(std::equal(c.fogMap->begin() + 1, c.fogMap->end(), a.fogMap->begin() + 1));

    // Terrain textures: names, surface types and colours.
    std::array<uint8_t, 1024> before{};
    std::array<uint8_t, 1024> after{};
    a.palette.CopyEntries(before);
    c.palette.CopyEntries(after);
    for (long slot = 0; slot < 4; ++slot) {
        const TextureEntry* x = a.terrainTextures.Get(slot);
        const TextureEntry* y = c.terrainTextures.Get(slot);
        ASSERT_NE(y, nullptr) << slot;
        EXPECT_EQ(y->GetName(), x->GetName());
        EXPECT_EQ(y->GetSurfaceType(), x->GetSurfaceType());
        EXPECT_EQ(y->GetGripDepth(), x->GetGripDepth());
        ASSERT_TRUE(y->HasPixels());
        int differ = 0;
        for (int i = 0; i < 64 * 64; ++i)
            for (int k = 0; k < 3; ++k)
                if (after[std::size_t(y->GetPixels()[i] * 4 + k)] !=
                    before[std::size_t(x->GetPixels()[i] * 4 + k)])
                    ++differ;
        EXPECT_EQ(differ, 0) << slot;
    }
    EXPECT_EQ(c.terrainTextures.Get(4), nullptr);

    // Texture animations.
    ASSERT_EQ(c.textureAnimations.GetCount(), a.textureAnimations.GetCount());
    for (int i = 0; i < a.textureAnimations.GetCount(); ++i) {
        const TextureAnimation* x = a.textureAnimations.Get(i);
        const TextureAnimation* y = c.textureAnimations.Get(i);
        EXPECT_EQ(y->delay, x->delay) << i;
        ASSERT_EQ(y->frameCount, x->frameCount) << i;
        for (int f = 0; f < TextureAnimation::kMaxFrames; ++f)
            EXPECT_EQ(y->frames[f], x->frames[f]) << i << " frame " << f;
    }

    // Models, vegetation ones included, under their own names with their bytes.
    int models = 0;
    for (long slot = 0; slot < CTrackPOD::kModelSlots; ++slot) {
        const CTrackModel* x = a.models.Get(slot);
        if (!x)
            continue;
        ++models;
        const int found = c.FindModel(x->GetName());
        ASSERT_GE(found, 0) << x->GetName();
        const CTrackModel* y = c.models.Get(found);
        EXPECT_EQ(y->GetName(), x->GetName());
        EXPECT_EQ(*y->GetFileData(), *x->GetFileData()) << x->GetName();
    }
    EXPECT_EQ(c.models.CountFilled(), std::size_t(models));

    // Vegetation.
    EXPECT_EQ(c.vegetation.species, a.vegetation.species);
    EXPECT_EQ(c.vegetation.classes, a.vegetation.classes);
    EXPECT_EQ(c.vegetation.trees, a.vegetation.trees);
    EXPECT_EQ(c.vegetation.clumps, a.vegetation.clumps);
    EXPECT_EQ(c.vegetation.seed, a.vegetation.seed);

    // Objects with their models and sounds.
    for (long slot = 0; slot < CTrackPOD::kObjectSlots; ++slot) {
        const TrackObject* x = a.objects.Get(slot);
        const TrackObject* y = c.objects.Get(slot);
        ASSERT_EQ(y == nullptr, x == nullptr) << slot;
        if (!x)
            continue;
        EXPECT_EQ(y->type, x->type) << slot;
        EXPECT_EQ(y->x, x->x) << slot;
        EXPECT_EQ(y->z, x->z) << slot;
        EXPECT_EQ(y->y, x->y) << slot;
        EXPECT_EQ(y->yFraction, x->yFraction) << slot;
        EXPECT_FLOAT_EQ(y->theta, x->theta) << slot;
        EXPECT_FLOAT_EQ(y->mass, x->mass) << slot;
        EXPECT_EQ(y->priority, x->priority) << slot;
        EXPECT_EQ(NameLookupKey(y->GetModelName()), NameLookupKey(x->GetModelName())) << slot;
        EXPECT_EQ(y->GetImpactSound(), x->GetImpactSound()) << slot;
        EXPECT_EQ(y->GetContinuousSound(), x->GetContinuousSound()) << slot;
        if (x->GetModel()) {
            EXPECT_NE(y->GetModel(), nullptr) << slot;
        }
    }

    // Custom sounds: name, kind and bytes; the game's own sound stays a name.
    int sounds = 0;
    for (long slot = 0; slot < CTrackPOD::kSoundSlots; ++slot) {
        const SoundEntry* x = a.sounds.Get(slot);
        if (!x)
            continue;
        ++sounds;
        const int found = c.FindSound(x->GetName());
        ASSERT_GE(found, 0) << x->GetName();
        const SoundEntry* y = c.sounds.Get(found);
        EXPECT_EQ(y->GetName(), x->GetName());
        EXPECT_EQ(y->flags, x->flags) << x->GetName();
        EXPECT_TRUE(EqualBytes(y->GetData(), x->GetData())) << x->GetName();
    }
    EXPECT_EQ(c.sounds.CountFilled(), std::size_t(sounds));
    EXPECT_LT(c.FindSound("CRASH1.WAV"), 0);

    // Courses and trucks; the track length is not read back.
    ASSERT_EQ(c.mainCourse.GetCount(), a.mainCourse.GetCount());
    const CourseSegment* s = c.mainCourse.GetSegment(0);
    EXPECT_EQ(s->startX, 1000);
    EXPECT_EQ(s->endZ, 3200);
    EXPECT_EQ(s->cSpeedLimit, 60);
    EXPECT_EQ(c.trucks[1].GetFileName(), "RAM.TRK");
    EXPECT_EQ(c.trucks[1].x, 2000);
    EXPECT_EQ(c.trucks[1].z, 2100);

    // Blobs: music, pictures, the two texts and the mask.
    EXPECT_TRUE(EqualBytes(c.music, a.music));
    EXPECT_TRUE(EqualBytes(c.iconBitmap, a.iconBitmap));
    EXPECT_TRUE(EqualBytes(c.browseBitmap, a.browseBitmap));
    ASSERT_TRUE(c.levelText);
    EXPECT_TRUE(EqualBytes(c.levelText, a.levelText));
    ASSERT_TRUE(c.infoDescription);
    EXPECT_TRUE(EqualBytes(c.infoDescription, a.infoDescription));
    EXPECT_TRUE(EqualBytes(c.terrainMask.blob, a.terrainMask.blob));
}

// Entry for entry: the same names in the same order and the same bytes, with
// the names the rename gives spelled into the game's text files.
void ExpectSameEntries(const std::vector<RawEntry>& before, const std::vector<RawEntry>& after,
                       const std::function<std::string(std::string)>& rename)
{
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(before[i].name);
        EXPECT_EQ(after[i].name, rename(before[i].name));
        if (before[i].name.ends_with(".VEG")) {
            // The rule text names the masks after the world: compare what it holds.
            CVegetation x;
            CVegetation y;
            ASSERT_TRUE(x.ReadVegetationFile(before[i].bytes));
            ASSERT_TRUE(y.ReadVegetationFile(after[i].bytes));
            EXPECT_EQ(y.species, x.species);
            EXPECT_EQ(y.trees, x.trees);
            EXPECT_EQ(y.clumps, x.clumps);
            continue;
        }
        if (const RawEntry* act = Palette(before, before[i].name)) {
            // A legacy texture: the loader may give a colour another index of
            // equal colour, so its pixels are compared as colours.
            const RawEntry* act2 = Palette(after, after[i].name);
            ASSERT_NE(act2, nullptr);
            ASSERT_EQ(after[i].bytes.size(), before[i].bytes.size());
            int differ = 0;
            for (std::size_t p = 0; p < before[i].bytes.size(); ++p)
                for (std::size_t k = 0; k < 3; ++k)
                    if (act->bytes[before[i].bytes[p] * 3 + k] != act2->bytes[after[i].bytes[p] * 3 + k])
                        ++differ;
            EXPECT_EQ(differ, 0);
            continue;
        }
        const std::string text(before[i].bytes.begin(), before[i].bytes.end());
        const std::string renamed = rename(text);
        const std::string got(after[i].bytes.begin(), after[i].bytes.end());
        if (got != renamed) {
            std::size_t at = 0;
            while (at < got.size() && at < renamed.size() && got[at] == renamed[at])
                ++at;
            ADD_FAILURE() << "differs from byte " << at << " of " << renamed.size() << " (now " << got.size()
                          << " bytes): \"" << renamed.substr(at, 40) << "\" became \"" << got.substr(at, 40)
                          << "\"";
        }
    }
}

} // namespace

TEST(PodEditRoundTrip, EditThisTrackThenWritePodKeepsEverythingThePodHeld)
{
    const fs::path folder = Folder("trip");
    CTrackPOD first;
    Furnish(first);
    PodWriteResult written;
    ASSERT_TRUE(WriteTrackPod(first, (folder / "TRIP.POD").string(), Options(folder), written));

    // View POD, then Edit This Track.
    CTrackPOD viewed;
    ASSERT_TRUE(viewed.Load(folder / "TRIP.POD", 0)) << viewed.GetLoadError();
    for (const std::string& warning : viewed.GetLoadWarnings())
        ADD_FAILURE() << "warning: " << warning;
    std::string error;
    ASSERT_TRUE(viewed.MakeEditableCopy(error)) << error;
    ASSERT_EQ(viewed.worldName, std::string(kWorld) + "2");
    PodWriteResult rewritten;
    ASSERT_TRUE(WriteTrackPod(viewed, (folder / "TRIP2.POD").string(), Options(folder), rewritten));

    // Entry for entry: the same names in the same order and the same bytes,
    // the new names spelled into the game's text files.
    const std::vector<RawEntry> before = Entries(ReadAll(folder / "TRIP.POD"));
    const std::vector<RawEntry> after = Entries(ReadAll(folder / "TRIP2.POD"));
    ExpectSameEntries(before, after, Renamed);

    // The entries the fixed losses lived in are there to compare.
    auto has = [&](const std::string& name) {
        return std::any_of(after.begin(), after.end(), [&](const RawEntry& e) { return e.name == name; });
    };
    EXPECT_TRUE(has("MODELS\\PINE1.BIN"));
    EXPECT_TRUE(has("SOUND\\HORN.WAV"));
    EXPECT_TRUE(has("SOUND\\ENGINE.KLP"));
    EXPECT_TRUE(has("SOUND\\ENGINE.WAV"));
    EXPECT_TRUE(has("WORLD\\PODTRIP2.TXT"));
    EXPECT_TRUE(has("DATA\\PODTRIP2.ANI"));

    CTrackPOD last;
    ASSERT_TRUE(last.Load(folder / "TRIP2.POD", 0)) << last.GetLoadError();
    EXPECT_TRUE(last.GetLoadWarnings().empty());
    ExpectSameTrack(first, last);
    fs::remove_all(folder);
}

TEST(PodEditRoundTrip, ADescriptionWithoutALevelTextComesBackAsItWas)
{
    // The description is DATA\<world>.TXT, the level text's bare name: read
    // back, it must not become a level text that the next Write POD adds.
    const fs::path folder = Folder("described");
    CTrackPOD first;
    Furnish(first);
    first.levelText.reset();
    PodWriteResult written;
    ASSERT_TRUE(WriteTrackPod(first, (folder / "TRIP.POD").string(), Options(folder), written));

    CTrackPOD viewed;
    ASSERT_TRUE(viewed.Load(folder / "TRIP.POD", 0)) << viewed.GetLoadError();
    EXPECT_FALSE(viewed.levelText);
    ASSERT_TRUE(viewed.infoDescription);
    EXPECT_TRUE(EqualBytes(viewed.infoDescription, first.infoDescription));
    PodWriteResult rewritten;
    ASSERT_TRUE(WriteTrackPod(viewed, (folder / "TRIP2.POD").string(), Options(folder), rewritten));

    const std::vector<RawEntry> before = Entries(ReadAll(folder / "TRIP.POD"));
    const std::vector<RawEntry> after = Entries(ReadAll(folder / "TRIP2.POD"));
    ExpectSameEntries(before, after, [](std::string text) { return text; });
    for (const RawEntry& entry : after)
        EXPECT_NE(entry.name, std::string("WORLD\\") + kWorld + ".TXT");

    CTrackPOD last;
    ASSERT_TRUE(last.Load(folder / "TRIP2.POD", 0)) << last.GetLoadError();
    EXPECT_FALSE(last.levelText);
    ASSERT_TRUE(last.infoDescription);
    EXPECT_TRUE(EqualBytes(last.infoDescription, first.infoDescription));
    fs::remove_all(folder);
}

// Every pod the editor writes opens with the track's palette and a blank
// texture under the track's file name, which nothing reads back. Edit This
// Track leaves that pair out of the Art folder, where it would stand in the way
// of a texture of the user's of that name, unless a terrain or model texture of
// the track has that very name.
TEST(PodEditRoundTrip, EditThisTrackLeavesTheWritersBlankStandInOutOfTheArtFolder)
{
    const struct
    {
        const char* world;
        bool copied; // a texture of the track has the world's name
    } cases[] = {{kWorld, false}, {"GRASS", true}, {"SHED", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.world);
        const fs::path folder = Folder("standin");
        CTrackPOD first;
        Furnish(first);
        first.SetWorldName(c.world);
        // A model whose face shows a texture SHED.RAW of the track's.
        auto shed = std::make_unique<CTrackModel>();
        ASSERT_TRUE(shed->LoadFromBytes(podtest::TriangleModel("SHED.RAW"), "MODELS\\SHED.BIN"));
        first.models.Set(5, std::move(shed));
        AddObject(first, 5, kObjectDefault, 5000, 5100).SetModelName("MODELS\\SHED.BIN");
        auto texture = std::make_unique<TextureEntry>();
        const std::vector<uint8_t> pixels = Art(9);
        texture->Set("ART\\SHED.RAW", 64, 64, pixels.data());
        first.modelTextures.Set(0, std::move(texture));
        PodWriteResult written;
        ASSERT_TRUE(WriteTrackPod(first, (folder / "TRIP.POD").string(), Options(folder), written));
        const std::vector<RawEntry> entries = Entries(ReadAll(folder / "TRIP.POD"));
        ASSERT_GE(entries.size(), 2u);
        const std::string raw = std::string("ART\\") + c.world + ".RAW";
        ASSERT_EQ(entries[1].name, raw);
        ASSERT_EQ(entries[1].bytes, std::vector<uint8_t>(4096, 0));

        CTrackPOD viewed;
        ASSERT_TRUE(viewed.Load(folder / "TRIP.POD", 0)) << viewed.GetLoadError();
        fs::create_directories(folder / "mine" / "Art");
        fs::create_directories(folder / "mine" / "Models");
        ExtractionReport report;
        ASSERT_GT(viewed.ExtractPodComponents((folder / "mine" / "Art").string(),
                                              (folder / "mine" / "Models").string(), report, 16384, true),
                  0);
        EXPECT_EQ(report.differing, "");
        EXPECT_EQ(report.unwritten, "");
        const fs::path art = folder / "mine" / "Art";
        EXPECT_EQ(fs::exists(art / (std::string(c.world) + ".RAW")), c.copied);
        EXPECT_EQ(fs::exists(art / (std::string(c.world) + ".ACT")), c.copied);
        // The other textures are copied as ever.
        EXPECT_TRUE(fs::exists(art / "ROCK.RAW"));
        EXPECT_TRUE(fs::exists(art / "ROCK.ACT"));
        fs::remove_all(folder);
    }
}
