/*
 * Runs the art and model loaders against real files in a temporary folder and checks what reaches
 * the track: pixels remapped to its palette, placeholders, model data, warnings and the report
 * text. A test writes files, puts named but empty entries into the track's slots, calls a loader
 * and then inspects slots and report. Small builders make the .RAW, .ACT and .BIN bytes, and a
 * recording sink captures progress and requests cancelling. Slots that already have pixels are
 * skipped by the texture loaders, so a test that loads again first replaces or empties the entries
 * it wants read.
 */
#include "art/PngWriter.h"
#include "platform/ProgressSink.h"
#include "track/TrackPOD.h"
#include "track/TrackPODArt.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// The loaders as the track offers them.
bool LoadTextures(CTrackPOD& track, const std::string& art, std::string& report)
{
    return trackart::LoadTextures(track, art, report);
}
// The models folder comes before the art folder. Both are plain strings, so swapping them would
// still compile.
bool LoadModels(CTrackPOD& track, const std::string& models, const std::string& art, std::string& report)
{
    return trackart::LoadModels(track, models, art, report);
}
bool LoadModelTextures(CTrackPOD& track, const CTrackModel& model, const std::string& art,
                       std::string& report)
{
    return trackart::LoadModelTextures(track, model, art, report);
}
// Takes no model because it works through the track's whole table of model textures.
bool ReloadModelTextures(CTrackPOD& track, const std::string& art, std::string& report)
{
    return trackart::ReloadModelTextures(track, art, report);
}
bool ReloadModel(CTrackPOD& track, CTrackModel& model, const std::string& art, std::string& report)
{
    return trackart::ReloadModel(track, model, art, report);
}

// Track palette entries the tests remap into; every other entry is black.
constexpr uint8_t kRed = 10;
constexpr uint8_t kGreen = 20;
constexpr uint8_t kWhite = 30;
constexpr uint8_t kGrey = 40;
// Default palette indices: 31 is white, 16 is 0x84 grey.
constexpr uint8_t kDefaultWhite = 31;
// The default 0x84 grey is not in the test palette; its nearest entry there is kGrey at 128.
constexpr uint8_t kDefaultGrey = 16;

// Makes a square whose upper half holds one index and lower half another. With side 64 that is
// 4096 bytes, and the second value starts at byte 2048, which ExpectHalves checks.
Bytes Raw(int side, uint8_t first, uint8_t second)
{
    Bytes pixels(static_cast<std::size_t>(side) * side, first);
    std::fill(pixels.begin() + static_cast<std::ptrdiff_t>(pixels.size() / 2), pixels.end(), second);
    return pixels;
}

// An .ACT where index 7 is red, 8 green and 31 red (default 31 is white).
Bytes Act()
{
    Bytes act(768, 0);
    // Three bytes per colour: index 7 starts at byte 21 and its first byte is red, while index 8
    // has its green at byte 25.
    act[7 * 3] = 255;
    act[8 * 3 + 1] = 255;
    act[31 * 3] = 255;
    return act;
}

// A .BIN built record by record (little-endian words).
struct Bin
{
    Bytes bytes;

    // Returns the builder itself so that words can be chained in file order.
    Bin& W(uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
        return *this;
    }
    // Fills a field of fixed width: "bark.raw" in 16 bytes is followed by eight zeros. A text as
    // long as the field or longer is cut to it and gets no NUL.
    Bin& Text(std::string_view text, std::size_t field)
    {
        for (std::size_t i = 0; i < field; ++i)
            bytes.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
        return *this;
    }
    // Writes the three points (0, 0, 0), (64, 0, 0) and (0, 64, 0), preceded by their count. The
    // faces refer to these points as 0 to 2.
    Bin& Triangle()
    {
        W(20).W(65535).W(2).W(0).W(3);
        for (int v : {0, 0, 0, 64, 0, 0, 0, 64, 0})
            W(static_cast<uint32_t>(v));
        return *this;
    }
    Bin& Texture(std::string_view name) { return W(13).W(0).Text(name, 16); }
    // Each corner takes three words, the point's index and two zeros; Untextured writes the bare
    // indices.
    Bin& Face()
    {
        W(14).W(3).W(0).W(0).W(0).W(0);
        for (uint32_t p = 0; p < 3; ++p)
            W(p).W(0).W(0);
        return *this;
    }
    Bin& Untextured()
    {
        W(25).W(3).W(0).W(0).W(0).W(0);
        return W(0).W(1).W(2);
    }
    // Adds the closing zero word and hands back a copy of the bytes. Keyframes returns its bytes
    // without this word.
    Bytes End() { return W(0).bytes; }
};

// Each name becomes a texture record followed by two faces. The untextured face comes last in
// every model, so an empty list still gives a model with geometry that needs no art.
Bytes ModelWith(std::vector<std::string> textures)
{
    Bin bin;
    bin.Triangle();
    for (const auto& texture : textures)
        bin.Texture(texture).Face().Face();
    return bin.Untextured().End();
}

// A keyframe file naming its frames (64-byte names from byte 24).
Bytes Keyframes(std::vector<std::string> names)
{
    Bin bin;
    // The third word is the number of frames. Six words take 24 bytes, so the first name starts at
    // byte 24 and the second at byte 88.
    bin.W(65).W(0).W(static_cast<uint32_t>(names.size())).W(0).W(0).W(0);
    for (const auto& name : names)
        bin.Text(name, 64);
    return bin.bytes;
}

// Keeps the ranges and positions in the order reported, so a test can compare the whole sequence.
// A test sets cancel before a load to have the loader find the request already made.
struct RecordingSink : platform::ProgressSink
{
    void SetRange(int minimum, int maximum) override { ranges.push_back({minimum, maximum}); }
    void SetPos(int position) override { positions.push_back(position); }
    void SetText(const std::string&) override {}
    void SetCaption(const std::string&) override {}
    bool Cancelled() const override { return cancel; }

    std::vector<std::pair<int, int>> ranges;
    std::vector<int> positions;
    bool cancel = false;
};

// Gives each test its own folder tree, track and report. The helpers write files below root and
// fill slots with entries that have a name but no data yet, which is the state the loaders work
// on.
class TrackArtLoadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Process id and test name keep tests that run at the same time in separate folders.
        root =
            fs::temp_directory_path() / ("ormel-artload-" + std::to_string(::getpid()) + "-" + info->name());
        // Removes what an interrupted run with the same process id and test may have left.
        fs::remove_all(root);
        fs::create_directories(root / "Art");
        fs::create_directories(root / "Models");
        art = (root / "Art").string();
        models = (root / "Models").string();

        // The track palette takes four bytes per entry (256 x 4 = 1024), unlike the three of an
        // .ACT file. The zero fill makes the entries not set below black.
        std::array<uint8_t, 1024> entries{};
        auto put = [&](int i, uint8_t r, uint8_t g, uint8_t b) {
            entries[i * 4] = r;
            entries[i * 4 + 1] = g;
            entries[i * 4 + 2] = b;
        };
        put(kRed, 255, 0, 0);
        put(kGreen, 0, 255, 0);
        put(kWhite, 255, 255, 255);
        put(kGrey, 128, 128, 128);
        track.palette.Set("ART\\TEST.ACT", entries);
    }
    void TearDown() override
    {
        std::error_code ec;
        // The error_code overload reports a failed removal without throwing out of TearDown.
        fs::remove_all(root, ec);
    }

    // Creates the folders on the way, so a test can name any path below root. An existing file is
    // replaced, which the reload test relies on.
    void Write(const fs::path& relative, const Bytes& bytes)
    {
        const fs::path path = root / relative;
        fs::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // The entry has a name and the size 64 x 64 but no pixels, so LoadTextures will try to read
    // it. The table takes ownership; the returned reference lasts until the slot is set again or
    // emptied.
    TextureEntry& Terrain(int slot, std::string_view name)
    {
        auto entry = std::make_unique<TextureEntry>();
        entry->Set(name, 64, 64, nullptr);
        TextureEntry& ref = *entry;
        track.terrainTextures.Set(slot, std::move(entry));
        return ref;
    }
    CTrackModel& Model(int slot, std::string_view name)
    {
        auto model = std::make_unique<CTrackModel>();
        model->Reset(name);
        CTrackModel& ref = *model;
        track.models.Set(slot, std::move(model));
        return ref;
    }
    // The track's project file lives in root/Track.
    fs::path TrackFolder()
    {
        // The file itself is not created: the tests use the path for its folder, where the loaders
        // also look for art and models.
        track.sourcePath = (root / "Track" / "t.oml").string();
        return root / "Track";
    }

    fs::path root;
    std::string art;
    std::string models;
    CTrackPOD track;
    std::string report;
};

// A placeholder has pixels like a loaded texture, 64 x 64 of index 0, and keeps the requested
// name. The notLoaded mark is what tells it from real art.
void ExpectPlaceholder(const TextureEntry& entry, std::string_view name)
{
    EXPECT_EQ(entry.GetName(), name);
    // ASSERT leaves this helper and not the calling test, but it does keep the pixel reads below
    // from using a null pointer.
    ASSERT_TRUE(entry.HasPixels());
    EXPECT_EQ(entry.GetWidth(), 64);
    EXPECT_EQ(entry.GetHeight(), 64);
    const uint8_t* pixels = entry.GetPixels();
    EXPECT_TRUE(std::all_of(pixels, pixels + 64 * 64, [](uint8_t p) { return p == 0; }));
    EXPECT_TRUE(entry.notLoaded);
}

// Samples the ends of both halves. For side 64 these are pixels 0, 2047, 2048 and 4095, so a
// shifted or flipped picture fails.
void ExpectHalves(const TextureEntry& entry, int side, uint8_t first, uint8_t second)
{
    ASSERT_TRUE(entry.HasPixels());
    ASSERT_EQ(entry.GetWidth(), side);
    ASSERT_EQ(entry.GetHeight(), side);
    const uint8_t* pixels = entry.GetPixels();
    const std::size_t count = static_cast<std::size_t>(side) * side;
    EXPECT_EQ(pixels[0], first);
    EXPECT_EQ(pixels[count / 2 - 1], first);
    EXPECT_EQ(pixels[count / 2], second);
    EXPECT_EQ(pixels[count - 1], second);
    EXPECT_FALSE(entry.notLoaded);
}

TEST_F(TrackArtLoadTest, TexturesFromMixedCaseFilesRemapAndMissingOnesGetPlaceholders)
{
    // The files differ in case from the stored names, so on a case-sensitive file system the
    // loader has to search the folder for a match.
    Write("Art/rock.raw", Raw(64, 7, 8));
    Write("Art/Rock.act", Act());
    Write("Art/Grass.Raw", Raw(32, kDefaultWhite, kDefaultGrey)); // no .ACT: default palette
    // The surface type is set before loading to show that filling in the pixels leaves it alone.
    Terrain(0, "ART\\ROCK.RAW").SetSurfaceType(5);
    Terrain(1, "ART\\GRASS.RAW");
    Terrain(3, "ART\\MISSING.RAW");
    Terrain(4, "ART\\LAVA.RAW");
    const Bytes kept(32 * 32, 99); // a slot that has pixels already is left alone
    Terrain(6, "ART\\KEPT.RAW").Set("ART\\KEPT.RAW", 32, 32, kept.data());

    // One missing texture is enough for false, yet the other slots are still loaded. The report
    // follows slot order, and the empty slot 2 adds no line.
    EXPECT_FALSE(LoadTextures(track, art, report));
    EXPECT_EQ(report, "Bad texture ART\\MISSING.RAW\r\nBad texture ART\\LAVA.RAW\r\n");

    const TextureEntry& rock = *track.terrainTextures.Get(0);
    EXPECT_EQ(rock.GetName(), "ART\\ROCK.RAW");
    EXPECT_EQ(rock.GetSurfaceType(), 5);
    ExpectHalves(rock, 64, kRed, kGreen);
    ExpectHalves(*track.terrainTextures.Get(1), 32, kWhite, kGrey);
    ExpectPlaceholder(*track.terrainTextures.Get(3), "ART\\MISSING.RAW");
    ExpectPlaceholder(*track.terrainTextures.Get(4), "ART\\LAVA.RAW");
    EXPECT_EQ(track.terrainTextures.Get(6)->GetPixels()[0], 99);
    EXPECT_EQ(track.terrainTextures.Get(2), nullptr);

    // Everything present: success and an empty report.
    Terrain(3, "ART\\ROCK.RAW");
    // Slot 3 now names a file that exists and slot 4 is emptied, so no missing name is left to
    // report.
    track.terrainTextures.Take(4);
    EXPECT_TRUE(LoadTextures(track, art, report));
    EXPECT_EQ(report, "");
}

TEST_F(TrackArtLoadTest, AShortActBesideARawIsALoadWarningNamingTheFile)
{
    Write("Art/rock.raw", Raw(64, 7, 8));
    Write("Art/ROCK.ACT", Bytes(100, 0xFF)); // 100 of 768 bytes
    Write("Art/sand.raw", Raw(64, 7, 8));
    Write("Art/sand.act", Act());
    Write("Art/bare.raw", Raw(64, 7, 8)); // no palette beside it: no warning
    Terrain(0, "ART\\ROCK.RAW");
    Terrain(1, "ART\\SAND.RAW");
    Terrain(2, "ART\\BARE.RAW");

    // A short palette does not make the load fail; it is told through the track's warnings and not
    // through the report.
    EXPECT_TRUE(LoadTextures(track, art, report)) << report;
    // The texture still loads, with the built-in palette in place of the short one.
    const TextureEntry& bare = *track.terrainTextures.Get(2);
    // BARE has the same pixels and no .ACT, so it shows what the built-in palette gives. ROCK must
    // match it, which also rules out a palette made from the 100 bytes.
    ExpectHalves(*track.terrainTextures.Get(0), 64, bare.GetPixels()[0], bare.GetPixels()[64 * 64 - 1]);
    ExpectHalves(*track.terrainTextures.Get(1), 64, kRed, kGreen);
    const auto& warnings = track.GetLoadWarnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "The palette file \"" + (root / "Art" / "ROCK.ACT").string() +
                               "\" holds 100 of the 768 bytes of a palette, so \"ART\\ROCK.RAW\" was read "
                               "with the built-in palette and its colours may be wrong.");

    // Loading again (a palette change reloads the art) does not repeat it; a new track forgets it.
    track.terrainTextures.Get(0)->Set("ART\\ROCK.RAW", 64, 64, nullptr);
    EXPECT_TRUE(LoadTextures(track, art, report));
    EXPECT_EQ(track.GetLoadWarnings().size(), 1u);
    track.ResetToNewTrack();
    EXPECT_TRUE(track.GetLoadWarnings().empty());
}

TEST_F(TrackArtLoadTest, AnArenaBackdropNameCutByTheProjectFileIsALoadWarning)
{
    const Bytes model = ModelWith({});
    const std::string longName = "MODELS\\ARENA_STADIUM_BOWL_NIGHT"; // 31 characters
    // The file exists under the full name, so the backdrop is missing solely because the saved
    // name was cut.
    Write("Models/ARENA_STADIUM_BOWL_NIGHT.bin", model);
    // The second name has 20 characters and survives saving whole. It is missing too, but must not
    // be blamed on the limit.
    for (const std::string& name : {longName, std::string("MODELS\\SHORT_MISSING")}) {
        SCOPED_TRACE(name);
        track.ResetToNewTrack();
        track.backdropModel = std::make_unique<CTrackModel>();
        track.backdropModel->Reset(name);
        track.stadiumFlag = true;
        std::vector<uint8_t> bytes;
        // The cut happens in the project file, so the track is saved to bytes and read into a
        // second track that knows nothing but those bytes.
        ASSERT_TRUE(track.SaveBinaryToBytes(bytes));
        CTrackPOD reloaded;
        ASSERT_TRUE(reloaded.LoadBinaryFromBytes(bytes)) << reloaded.GetLoadError();
        ASSERT_NE(reloaded.backdropModel, nullptr);
        EXPECT_FALSE(LoadModels(reloaded, models, art, report));
        const auto& warnings = reloaded.GetLoadWarnings();
        if (name == longName) {
            EXPECT_EQ(reloaded.backdropModel->GetName(), "MODELS\\ARENA_STADIUM_BO");
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_EQ(warnings[0],
                      "The arena backdrop model \"MODELS\\ARENA_STADIUM_BO\" was not found. A project file keeps "
                      "only 23 characters of an arena backdrop's name, so a longer name was cut when the "
                      "track was saved: choose the backdrop again in Track Components.");
        } else {
            EXPECT_TRUE(warnings.empty()); // missing, but not for its length: the report says so
        }
    }
}

TEST_F(TrackArtLoadTest, PngNameLoadsFromTheRawOfItsStemAndTakesTheRawName)
{
    // Indices 7 and 31 are both red in the .ACT, while 31 is white in the default palette. Red in
    // both halves therefore proves that the .ACT beside the .RAW was used.
    Write("Art/stone.raw", Raw(64, 7, 31));
    Write("Art/STONE.ACT", Act());
    Terrain(0, "ART\\STONE.PNG");
    EXPECT_TRUE(LoadTextures(track, art, report));
    EXPECT_EQ(track.terrainTextures.Get(0)->GetName(), "ART\\STONE.RAW");
    ExpectHalves(*track.terrainTextures.Get(0), 64, kRed, kRed);
}

// Where a stored name is looked for, and what is not art.
TEST_F(TrackArtLoadTest, ProbesFindArtInOrderAndRefuseWhatIsNotArt)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<std::string, Bytes>> files; // relative to root
        std::string name;
        int side; // 0: missing
    };
    // The length 4096 is the square of 64, so by size alone it would pass as a .RAW; the eight
    // signature bytes are what give it away.
    Bytes png(64 * 64, 0);
    const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::copy(std::begin(signature), std::end(signature), png.begin());
    // The sides 32, 64 and 128 help to show which file was taken. In the two cases with ".." in
    // the name a readable ROCK.RAW lies outside the folder, so those names must be refused and not
    // merely fail to be found. The 5,000 bytes fall between 70 x 70 = 4,900 and 71 x 71 = 5,041,
    // so they form no square.
    const std::vector<Case> cases = {
        {"file name in the Art folder", {{"Art/rock.RAW", Raw(64, 7, 7)}}, "ART\\SUB\\ROCK.RAW", 64},
        {"name without ART in the Art folder",
         {{"Art/Sub/rock.raw", Raw(32, 7, 7)}},
         "ART\\SUB\\ROCK.RAW",
         32},
        {"name beside the track", {{"Track/art/Rock.raw", Raw(32, 7, 7)}}, "ART\\ROCK.RAW", 32},
        {"ART folder beside the track", {{"Track/ART/ROCK.RAW", Raw(128, 7, 7)}}, "TEX\\ROCK.RAW", 128},
        {"5,000 bytes are not art; the next probe is tried",
         {{"Art/ROCK.RAW", Bytes(5000, 7)}, {"Track/ART/ROCK.RAW", Raw(32, 7, 7)}},
         "ART\\ROCK.RAW",
         32},
        {"a name leaving its folder is missing", {{"ROCK.RAW", Raw(32, 7, 7)}}, "..\\ROCK.RAW", 0},
        {"a name leaving the track folder is missing",
         {{"ROCK.RAW", Raw(32, 7, 7)}},
         "ART\\..\\..\\ROCK.RAW",
         0},
        {"a PNG of a square length is no .RAW", {{"Art/ROCK.RAW", png}}, "ART\\ROCK.RAW", 0},
        {"a folder of the name is no file", {{"Art/ROCK.RAW/x", Raw(32, 7, 7)}}, "ART\\ROCK.RAW", 0},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        // Each case in a folder of its own: root/<i>/Art, root/<i>/Track.
        const fs::path base = std::to_string(i);
        // Created for every case, since some have no file below Art and the loader is still given
        // that folder.
        fs::create_directories(root / base / "Art");
        for (const auto& [path, bytes] : c.files)
            Write(base / path, bytes);
        track.sourcePath = (root / base / "Track" / "t.oml").string();
        Terrain(0, c.name);
        const bool loaded = LoadTextures(track, (root / base / "Art").string(), report);
        // A loaded 64 x 64 picture of index 0 looks like the placeholder, so the return value and
        // the empty report are what separate the two.
        EXPECT_EQ(loaded, c.side != 0);
        const TextureEntry& entry = *track.terrainTextures.Get(0);
        if (c.side != 0) {
            EXPECT_EQ(entry.GetWidth(), c.side);
            EXPECT_EQ(entry.GetPixels()[0], 0); // index 7 of the default palette is dark grey
            EXPECT_EQ(report, "");
        } else {
            ExpectPlaceholder(entry, c.name);
            EXPECT_EQ(report, "Bad texture " + c.name + "\r\n");
        }
    }
}

TEST_F(TrackArtLoadTest, ReportKeeps32LinesThenMore)
{
    // Forty missing names pass the limit of 32 lines by eight, and those eight share the one
    // closing line.
    for (int i = 0; i < 40; ++i)
        Terrain(i, "ART\\GONE" + std::to_string(i) + ".RAW");
    EXPECT_FALSE(LoadTextures(track, art, report));
    std::string expected;
    for (int i = 0; i < 32; ++i)
        expected += "Bad texture ART\\GONE" + std::to_string(i) + ".RAW\r\n";
    expected += "(more...)\r\n";
    EXPECT_EQ(report, expected);
    // The limit applies to the report alone: slots 32 to 39 are processed and marked like the
    // rest.
    for (int i = 0; i < 40; ++i)
        EXPECT_TRUE(track.terrainTextures.Get(i)->notLoaded);

    // Model texture lines end in the indented form.
    for (int i = 0; i < 33; ++i) {
        // With 33 entries the list is exceeded by one, the smallest number that brings the closing
        // line.
        auto entry = std::make_unique<TextureEntry>();
        entry->Set("ART\\M" + std::to_string(i) + ".RAW", 64, 64, nullptr);
        track.modelTextures.Set(i, std::move(entry));
    }
    EXPECT_FALSE(ReloadModelTextures(track, art, report));
    expected.clear();
    for (int i = 0; i < 32; ++i)
        expected += "    ART\\M" + std::to_string(i) + ".RAW\r\n";
    expected += "    (more...)\r\n";
    EXPECT_EQ(report, expected);
}

TEST_F(TrackArtLoadTest, HDDecodeCallbackFillsWhatNoRawSupplies)
{
    struct Call
    {
        std::string name;
        int kind;
        std::size_t capacity;
    };
    std::vector<Call> calls;
    // The callback reads this by reference, so the tests below change its result without
    // registering it again. A positive answer is the side of the decoded square; -99 makes it
    // throw.
    int answer = 32;
    track.SetHDTextureCallback(
        [&](const std::string& name, int kind, std::span<uint8_t> pixels, std::span<uint8_t, 768> palette) {
            calls.push_back({name, kind, pixels.size()});
            if (answer == -99)
                throw std::runtime_error("decoder failed");
            // Writes a 32 x 32 picture whatever side is answered, so the wrong answers below do
            // not make the callback itself overrun the buffer.
            const std::size_t count = std::min<std::size_t>(pixels.size(), 32 * 32);
            std::fill_n(pixels.begin(), count, uint8_t{5});
            std::fill(palette.begin(), palette.end(), uint8_t{0});
            // Pixel value 5 takes its green from byte 16 of the decoder's palette. The loader then
            // remaps it to kGreen in the track's palette.
            palette[5 * 3 + 1] = 255; // green
            return answer;
        });
    Write("Art/rock.raw", Raw(32, 7, 7));
    Terrain(0, "ART\\ROCK.RAW");
    Terrain(1, "ART\\HDONLY.PNG");
    EXPECT_TRUE(LoadTextures(track, art, report));
    ASSERT_EQ(calls.size(), 1u); // not asked for what a .RAW supplied
    EXPECT_EQ(calls[0].name, "ART\\HDONLY.PNG");
    EXPECT_EQ(calls[0].kind, 0);
    // The buffer has room for at least a 1024 x 1024 picture, although the one decoded here needs
    // 1,024 bytes.
    EXPECT_GE(calls[0].capacity, 1024u * 1024u);
    const TextureEntry& hd = *track.terrainTextures.Get(1);
    EXPECT_EQ(hd.GetName(), "ART\\HDONLY.PNG");
    ExpectHalves(hd, 32, kGreen, kGreen);

    // A side whose square exceeds the buffer, none, or a failing decoder: placeholder.
    for (int bad : {2048, 0, -1, -99}) {
        SCOPED_TRACE(bad);
        answer = bad;
        // A fresh entry is needed on each round, because the pixels of the earlier result,
        // placeholder included, would make the loader skip the slot.
        Terrain(1, "ART\\HDONLY.PNG");
        // An exception from the callback ends here like an answer of 0: it does not leave
        // LoadTextures, and the slot gets its placeholder.
        EXPECT_FALSE(LoadTextures(track, art, report));
        ExpectPlaceholder(*track.terrainTextures.Get(1), "ART\\HDONLY.PNG");
        EXPECT_EQ(report, "Bad texture ART\\HDONLY.PNG\r\n");
    }

    // Model textures ask with kind 1 and the "ART\" name, and keep the .RAW name.
    answer = 32;
    calls.clear();
    // The model names "paint.png" without a folder and in lower case; the callback receives the
    // full upper-case form.
    Write("Models/car.bin", ModelWith({"paint.png"}));
    Model(0, "MODELS\\CAR");
    EXPECT_TRUE(LoadModels(track, models, art, report));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "ART\\PAINT.PNG");
    EXPECT_EQ(calls[0].kind, 1);
    const int slot = track.FindModelTexture("ART\\PAINT.RAW");
    ASSERT_GE(slot, 0);
    EXPECT_EQ(track.modelTextures.Get(slot)->GetName(), "ART\\PAINT.RAW");
}

TEST_F(TrackArtLoadTest, HDDecodeOfARealPictureRespectsTheBufferCapacity)
{
    // A 64 x 64 red picture beside no .RAW.
    Bytes rgb(64 * 64 * 3, 0);
    // Sets the first of every three bytes, which makes all 4096 pixels pure red.
    for (std::size_t i = 0; i < rgb.size(); i += 3)
        rgb[i] = 255;
    uint32_t error = 0;
    auto png = EncodePng({rgb, 64, 64, 64 * 3, PngColour::Rgb, 8}, error);
    ASSERT_TRUE(png);
    Write("Art/Brick.png", *png);

    std::array<uint8_t, 768> palette{};
    Bytes small(32 * 32, 0xAB);
    // The picture needs 4096 bytes and the buffer has 1024. The answer is 0, and the untouched
    // 0xAB bytes show that no part of the picture was written before refusing.
    EXPECT_EQ(trackart::DecodeHDTexture(track, art, "ART\\BRICK.PNG", small, palette), 0);
    EXPECT_TRUE(std::all_of(small.begin(), small.end(), [](uint8_t p) { return p == 0xAB; }));
    Bytes exact(64 * 64, 0xAB);
    // A buffer of just the needed size is enough, so the capacity check must include equality.
    EXPECT_EQ(trackart::DecodeHDTexture(track, art, "ART\\BRICK.PNG", exact, palette), 64);
    EXPECT_EQ(trackart::DecodeHDTexture(track, art, "ART\\NONE.PNG", exact, palette), 0);

    const std::string folder = art;
    track.SetHDTextureCallback([this, folder](const std::string& name, int, std::span<uint8_t> pixels,
                                              std::span<uint8_t, 768> colours) {
        // Connects the real decoder as the callback, so the load below runs from the PNG file
        // through the decoder's palette to the track's.
        return trackart::DecodeHDTexture(track, folder, name, pixels, colours);
    });
    Terrain(0, "ART\\BRICK.PNG");
    EXPECT_TRUE(LoadTextures(track, art, report));
    ExpectHalves(*track.terrainTextures.Get(0), 64, kRed, kRed);
}

TEST_F(TrackArtLoadTest, ModelsAreFoundReadAndTheirMissingTexturesListed)
{
    Write("Models/tree.BIN", ModelWith({"bark.raw", "leaf.raw"}));
    Write("Models/Box.bin", ModelWith({"bark.raw"}));
    // A file of no bytes is found but cannot be read as a model, and ends in the report just like
    // the missing ROCK.
    Write("Models/EMPTY.BIN", {});
    Write("Art/Bark.Raw", Raw(64, 7, 8));
    Write("Art/bark.act", Act());
    CTrackModel& tree = Model(0, "MODELS\\TREE");
    // This stored name has its extension already, so none may be added before the search.
    CTrackModel& box = Model(2, "MODELS\\BOX.BIN");
    Model(3, "MODELS\\ROCK");
    Model(4, "MODELS\\EMPTY");

    EXPECT_FALSE(LoadModels(track, models, art, report));
    // TREE is read but lacks a texture, so its line is followed by the indented name. ROCK and
    // EMPTY gave no model and have no texture lines. BOX is complete and does not appear.
    EXPECT_EQ(report, "Bad model MODELS\\TREE\r\n    ART\\LEAF.RAW\r\n"
                      "Bad model MODELS\\ROCK\r\n"
                      "Bad model MODELS\\EMPTY\r\n");

    EXPECT_EQ(tree.GetSourcePath(), (root / "Models" / "tree.BIN").string());
    EXPECT_EQ(tree.GetName(), "MODELS\\TREE");
    EXPECT_GT(tree.GetFacetCount(), 0);
    EXPECT_EQ(box.GetSourcePath(), (root / "Models" / "Box.bin").string());

    // One slot per distinct texture; the missing one is a placeholder.
    EXPECT_EQ(track.modelTextures.CountFilled(), 2u);
    const int bark = track.FindModelTexture("ART\\BARK.RAW");
    const int leaf = track.FindModelTexture("ART\\LEAF.RAW");
    ASSERT_GE(bark, 0);
    ASSERT_GE(leaf, 0);
    ExpectHalves(*track.modelTextures.Get(bark), 64, kRed, kGreen);
    ExpectPlaceholder(*track.modelTextures.Get(leaf), "ART\\LEAF.RAW");

    // The model's own list: only its lines, the placeholder still counting as missing.
    EXPECT_FALSE(LoadModelTextures(track, tree, art, report));
    EXPECT_EQ(report, "    ART\\LEAF.RAW\r\n");
    EXPECT_TRUE(LoadModelTextures(track, box, art, report));
    EXPECT_EQ(report, "");
    EXPECT_EQ(track.modelTextures.CountFilled(), 2u);
}

TEST_F(TrackArtLoadTest, ModelProbesBesideTheTrackAndFarCardsForSlotsOnly)
{
    const Bytes model = ModelWith({});
    Write("Track/MODELS/near.bin", model);
    Write("Track/FarCards/CARD.BIN", model);
    Write("Track/FarCards/SKY.BIN", model);
    // Called for its effect on sourcePath; without it the loader would have no track folder to
    // search.
    TrackFolder();
    Model(0, "MODELS\\NEAR");
    Model(1, "MODELS\\CARD");
    track.backdropModel = std::make_unique<CTrackModel>();
    track.backdropModel->Reset("MODELS\\SKY");

    EXPECT_FALSE(LoadModels(track, models, art, report));
    // SKY.BIN does lie in FarCards, but that folder is searched for the model slots and not for
    // the backdrop.
    EXPECT_EQ(report, "Bad model MODELS\\SKY\r\n");
    EXPECT_EQ(track.models.Get(0)->GetSourcePath(), (root / "Track" / "MODELS" / "near.bin").string());
    EXPECT_EQ(track.models.Get(1)->GetSourcePath(), (root / "Track" / "FarCards" / "CARD.BIN").string());
    EXPECT_EQ(track.backdropModel->GetSourcePath(), "");

    Write("Models/Sky.bin", model);
    // The second load finds the backdrop once the file is in the models folder, so the earlier
    // failure does not stick.
    EXPECT_TRUE(LoadModels(track, models, art, report));
    EXPECT_EQ(track.backdropModel->GetSourcePath(), (root / "Models" / "Sky.bin").string());
}

TEST_F(TrackArtLoadTest, ObjectsAreBoundToTheirModelsAndTopCrushSwapsCabAndModel)
{
    CTrackModel& truck = Model(0, "MODELS\\TRUCK");
    CTrackModel& cab = Model(1, "MODELS\\CAB");
    // This model is not in the track's table, so finding its address again at the end shows that a
    // binding was left as it was.
    CTrackModel elsewhere;
    auto object = [&](int slot, int type, std::string_view model, std::string_view cabName) -> TrackObject& {
        auto o = std::make_unique<TrackObject>();
        o->type = type;
        o->SetModelName(model);
        o->SetCabModelName(cabName);
        TrackObject& ref = *o;
        track.objects.Set(slot, std::move(o));
        return ref;
    };
    // For a Top Crush with a cab name the two are exchanged: GetModel gives the cab and
    // GetCabModel the truck.
    TrackObject& crush = object(0, kObjectTopCrush, "MODELS\\TRUCK", "MODELS\\CAB");
    // With an empty cab name there is nothing to exchange, so the truck stays the main model.
    TrackObject& plainCrush = object(1, kObjectTopCrush, "MODELS\\TRUCK", "");
    // The name lacks its "MODELS\" prefix and must still match. The cab name is not used, since
    // the object is no Top Crush.
    TrackObject& sign = object(2, kObjectSign, "TRUCK", "MODELS\\CAB");
    TrackObject& unknown = object(3, kObjectSign, "MODELS\\NONE", "");
    unknown.SetModel(&elsewhere);

    // No model files exist, so the models themselves stay unread. Objects are bound by name all
    // the same, which is why the result is not checked.
    LoadModels(track, models, art, report);
    EXPECT_EQ(crush.GetModel(), &cab);
    EXPECT_EQ(crush.GetCabModel(), &truck);
    EXPECT_EQ(plainCrush.GetModel(), &truck);
    EXPECT_EQ(plainCrush.GetCabModel(), nullptr);
    EXPECT_EQ(sign.GetModel(), &truck);
    EXPECT_EQ(sign.GetCabModel(), nullptr);
    // A name that matches no model keeps the earlier pointer and does not clear it.
    EXPECT_EQ(unknown.GetModel(), &elsewhere);
}

TEST_F(TrackArtLoadTest, AnimationFramesBecomeModelsAndAreReadWherePlaced)
{
    // Four frames are named and two become new models: HELD is in slot 9 already, and the last
    // name has 25 characters.
    Write("Models/anim.bin", Keyframes({"FRAME1", "frame2", "HELD", "ABCDEFGHIJKLMNOPQRSTUVWXY"}));
    Write("Models/FRAME1.bin", ModelWith({}));
    Write("Models/frame2.BIN", ModelWith({}));
    Write("Models/held.bin", ModelWith({}));
    Model(5, "MODELS\\ANIM");
    Model(9, "MODELS\\HELD");

    RecordingSink sink;
    track.SetProgressSink(&sink);
    EXPECT_TRUE(LoadModels(track, models, art, report)) << report;
    // The sink is a local variable and the track outlives it, so it must be detached before the
    // test ends.
    track.SetProgressSink(nullptr);
    EXPECT_EQ(report, "");

    // The frames take the first free slots, below the keyframe model, and are read too.
    ASSERT_NE(track.models.Get(0), nullptr);
    ASSERT_NE(track.models.Get(1), nullptr);
    EXPECT_EQ(track.models.Get(0)->GetName(), "MODELS\\FRAME1");
    EXPECT_EQ(track.models.Get(1)->GetName(), "MODELS\\FRAME2");
    EXPECT_EQ(track.models.Get(1)->GetSourcePath(), (root / "Models" / "frame2.BIN").string());
    EXPECT_NE(track.models.Get(0)->GetFileData(), nullptr);
    // A name already held and one over 24 characters add nothing.
    EXPECT_EQ(track.models.CountFilled(), 4u);

    ASSERT_FALSE(sink.ranges.empty());
    // The first range counts the two models placed by the test. It grows to 4 when the frames are
    // added, and the positions below go on from there without starting again.
    EXPECT_EQ(sink.ranges.front(), std::make_pair(0, 2));
    EXPECT_EQ(sink.ranges.back(), std::make_pair(0, 4));
    EXPECT_EQ(sink.positions, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(TrackArtLoadTest, ANamedModelIsReadWithItsTexturesAndFramesOrNotAtAll)
{
    Write("Models/Anim.bin", Keyframes({"FRAME1"}));
    Write("Models/frame1.BIN", ModelWith({"bark.raw"}));
    Write("Models/LEAFY.bin", ModelWith({"leaf.raw"}));
    Write("Art/Bark.Raw", Raw(64, 7, 8));
    Write("Art/bark.act", Act());
    // Takes slot 0, so the named model has to go to slot 1, the first free one, and its frame to
    // slot 2.
    Model(0, "MODELS\\HELD");
    // A single read reports no progress, even while the track has a sink.
    RecordingSink sink;
    track.SetProgressSink(&sink);

    ASSERT_EQ(trackart::FindModelFile(track, models, "MODELS\\ANIM"),
              (root / "Models" / "Anim.bin").string());
    // The return value is the slot the model went into, or -1 when none was added.
    EXPECT_EQ(trackart::LoadNamedModel(track, "MODELS\\ANIM", models, art, report), 1);
    EXPECT_EQ(report, "");
    ASSERT_NE(track.models.Get(1), nullptr);
    EXPECT_EQ(track.models.Get(1)->GetName(), "MODELS\\ANIM");
    EXPECT_EQ(track.models.Get(1)->GetSourcePath(), (root / "Models" / "Anim.bin").string());
    // Its frame comes with it, read with its texture, as a full load does.
    ASSERT_NE(track.models.Get(2), nullptr);
    EXPECT_EQ(track.models.Get(2)->GetName(), "MODELS\\FRAME1");
    EXPECT_GT(track.models.Get(2)->GetFacetCount(), 0);
    const int bark = track.FindModelTexture("ART\\BARK.RAW");
    ASSERT_GE(bark, 0);
    ExpectHalves(*track.modelTextures.Get(bark), 64, kRed, kGreen);

    // A texture that is not there gets the placeholder and the report's lines; the model stays.
    EXPECT_EQ(trackart::LoadNamedModel(track, "MODELS\\LEAFY", models, art, report), 3);
    // The call above still returned slot 3: a missing texture is reported but does not undo the
    // model.
    EXPECT_EQ(report, "Bad model MODELS\\LEAFY\r\n    ART\\LEAF.RAW\r\n");

    // No file: the track is as it was.
    const std::size_t filled = track.models.CountFilled();
    // Taken before the failing calls, so that any slot they left filled would show in the counts.
    const std::size_t textures = track.modelTextures.CountFilled();
    EXPECT_FALSE(trackart::FindModelFile(track, models, "MODELS\\NONE").has_value());
    EXPECT_EQ(trackart::LoadNamedModel(track, "MODELS\\NONE", models, art, report), -1);
    EXPECT_EQ(track.models.CountFilled(), filled);
    EXPECT_EQ(track.modelTextures.CountFilled(), textures);
    EXPECT_TRUE(sink.ranges.empty());
    EXPECT_TRUE(sink.positions.empty());
    track.SetProgressSink(nullptr);

    // No free slot: nothing is read.
    for (long slot = 0; slot < CTrackPOD::kModelSlots; ++slot)
        if (!track.models.Get(slot))
            Model(int(slot), "MODELS\\FILLER");
    EXPECT_EQ(trackart::LoadNamedModel(track, "MODELS\\LEAFY", models, art, report), -1);
    EXPECT_EQ(track.modelTextures.CountFilled(), textures);
}

TEST_F(TrackArtLoadTest, ProgressStepsEveryEighthTextureAndCancelStops)
{
    // Every second slot is used, from 0 to 38. The range of 20 below shows that progress counts
    // textures and not slot numbers.
    for (int i = 0; i < 20; ++i)
        Terrain(i * 2, "ART\\T" + std::to_string(i) + ".RAW");
    RecordingSink sink;
    track.SetProgressSink(&sink);
    LoadTextures(track, art, report);
    EXPECT_EQ(sink.ranges, (std::vector<std::pair<int, int>>{{0, 20}}));
    // A position is reported at the start and after each eighth texture, and the end is reported
    // even though 20 is no multiple of 8.
    EXPECT_EQ(sink.positions, (std::vector<int>{0, 8, 16, 20}));

    sink.cancel = true;
    // A fresh entry without pixels gives the cancelled load something to do.
    Terrain(0, "ART\\T0.RAW");
    EXPECT_FALSE(LoadTextures(track, art, report));
    // Cancelling leaves the slot without pixels and without a placeholder, so a later load would
    // still see it as unread.
    EXPECT_FALSE(track.terrainTextures.Get(0)->HasPixels());
    Model(0, "MODELS\\M");
    EXPECT_FALSE(LoadModels(track, models, art, report));
    auto entry = std::make_unique<TextureEntry>();
    entry->Set("ART\\T0.RAW", 64, 64, nullptr);
    track.modelTextures.Set(0, std::move(entry));
    EXPECT_FALSE(ReloadModelTextures(track, art, report));
    EXPECT_FALSE(track.modelTextures.Get(0)->HasPixels());
    track.SetProgressSink(nullptr);
}

TEST_F(TrackArtLoadTest, ReloadModelTexturesFillsOnlyEmptySlots)
{
    Write("Art/WOOD.raw", Raw(32, 7, 8));
    Write("Art/wood.ACT", Act());
    auto add = [&](int slot, std::string_view name, const uint8_t* pixels) {
        auto entry = std::make_unique<TextureEntry>();
        entry->Set(name, 32, 32, pixels);
        track.modelTextures.Set(slot, std::move(entry));
    };
    const Bytes kept(32 * 32, 99);
    add(0, "ART\\WOOD.RAW", nullptr);
    // GONE has no file, which makes it the one entry that would lead to an HD decode; the callback
    // below fails the test if that happens.
    add(1, "ART\\GONE.RAW", nullptr);
    // The same name as slot 0 but with pixels of its own. Their value 99 must survive although a
    // file of that name exists.
    add(2, "ART\\WOOD.RAW", kept.data());
    track.SetHDTextureCallback([](const std::string&, int, std::span<uint8_t>, std::span<uint8_t, 768>) {
        ADD_FAILURE() << "no HD decode when reloading";
        return 0;
    });

    EXPECT_FALSE(ReloadModelTextures(track, art, report));
    EXPECT_EQ(report, "    ART\\GONE.RAW\r\n");
    ExpectHalves(*track.modelTextures.Get(0), 32, kRed, kGreen);
    ExpectPlaceholder(*track.modelTextures.Get(1), "ART\\GONE.RAW");
    EXPECT_EQ(track.modelTextures.Get(2)->GetPixels()[0], 99);
}

TEST_F(TrackArtLoadTest, ReloadModelRereadsAChangedFileAndKeepsTheModelOnFailure)
{
    Write("Models/tree.bin", ModelWith({}));
    CTrackModel& tree = Model(0, "MODELS\\TREE");
    ASSERT_TRUE(LoadModels(track, models, art, report));
    // Holding the blob keeps the old bytes available for comparison after the model has taken new
    // ones.
    const platform::Blob first = tree.GetFileData();

    Write("Models/tree.bin", ModelWith({"bark.raw"}));
    EXPECT_TRUE(ReloadModel(track, tree, art, report));
    // The result is true although the texture is missing, and the report has just the indented
    // line without a "Bad model" line.
    EXPECT_EQ(report, "    ART\\BARK.RAW\r\n");
    EXPECT_GT(tree.GetFileSize(), platform::BlobSize(first));
    EXPECT_EQ(tree.GetName(), "MODELS\\TREE");
    EXPECT_EQ(tree.GetSourcePath(), (root / "Models" / "tree.bin").string());
    const platform::Blob second = tree.GetFileData();

    // One file has contents that do not read as a model, the other is empty. After either, the
    // model must still hold the very blob of the last good read.
    for (const Bytes& bad : {Bytes{99, 0, 0, 0, 1, 2, 3, 4}, Bytes{}}) {
        Write("Models/tree.bin", bad);
        EXPECT_FALSE(ReloadModel(track, tree, art, report));
        EXPECT_TRUE(platform::SameBlob(tree.GetFileData(), second));
        EXPECT_EQ(tree.GetName(), "MODELS\\TREE");
    }
    fs::remove(root / "Models" / "tree.bin");
    EXPECT_FALSE(ReloadModel(track, tree, art, report));
    // This model has a name but was not loaded, so there is no source path to read again.
    CTrackModel unread;
    unread.Reset("MODELS\\UNREAD");
    EXPECT_FALSE(ReloadModel(track, unread, art, report));
}

TEST(TrackArtPathTest, HelpersKeepNamesInsideTheirFolderAndWithinTheLimit)
{
    // The prefix matches in any case and needs the backslash after it. That is why
    // "ARTWORK\ROCK.RAW" and a bare "ART" come back unchanged.
    EXPECT_EQ(trackart::StripFolderPrefix("ART\\ROCK.RAW", "ART"), "ROCK.RAW");
    EXPECT_EQ(trackart::StripFolderPrefix("art\\SUB\\ROCK.RAW", "ART"), "SUB\\ROCK.RAW");
    EXPECT_EQ(trackart::StripFolderPrefix("ARTWORK\\ROCK.RAW", "ART"), "ARTWORK\\ROCK.RAW");
    EXPECT_EQ(trackart::StripFolderPrefix("ART", "ART"), "ART");
    EXPECT_EQ(trackart::AppendBinExtension("MODELS\\TREE"), "MODELS\\TREE.bin");
    EXPECT_EQ(trackart::AppendBinExtension("MODELS\\TREE.Bin"), "MODELS\\TREE.Bin");
    // The test is for the .bin extension and not for a dot, so "MY.TRUCK" still gets one.
    EXPECT_EQ(trackart::AppendBinExtension("MY.TRUCK"), "MY.TRUCK.bin");
    EXPECT_EQ(trackart::GetFolderOfPath("/a/b/t.oml"), "/a/b");
    // A bare file name has no folder, and the empty result is one that JoinPath refuses.
    EXPECT_EQ(trackart::GetFolderOfPath("t.oml"), "");
    EXPECT_EQ(trackart::GetFolderOfPath(""), "");

    EXPECT_EQ(trackart::JoinPath("/art", "SUB\\ROCK.RAW"), "/art/SUB/ROCK.RAW");
    EXPECT_FALSE(trackart::JoinPath("", "ROCK.RAW"));
    // A step up, a drive letter and a leading backslash are all refused, since each could lead out
    // of the given folder.
    EXPECT_FALSE(trackart::JoinPath("/art", "..\\ROCK.RAW"));
    EXPECT_FALSE(trackart::JoinPath("/art", "C:\\ROCK.RAW"));
    EXPECT_FALSE(trackart::JoinPath("/art", "\\ROCK.RAW"));
    // The folder has 250 characters. With a slash and the 8 of "ROCK.RAW" that makes 259, which is
    // accepted; one more letter makes 260, which is not.
    const std::string folder = "/" + std::string(249, 'f');
    EXPECT_TRUE(trackart::JoinPath(folder, "ROCK.RAW")); // 259 characters
    EXPECT_FALSE(trackart::JoinPath(folder, "ROCKS.RAW"));
}

} // namespace
