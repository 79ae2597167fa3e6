/*
 * Exercises RebuildLegacyRawCopies, which goes through a track's terrain and model textures and
 * writes a 64 x 64 indexed .RAW and its .ACT palette for a .png or .tga source whose pair is
 * missing or older. The tests put sources into a temporary folder, register texture names in the
 * track's two tables, run the rebuild and read the folder back. The return value counts the copies
 * written; failures go to an optional counter. Known filler bytes and set file times tell a
 * rewritten copy from one left alone.
 */
#include "art/LegacyRawRebuild.h"

#include "ArtTestSupport.h"
#include "track/TrackPOD.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

using namespace arttest;

namespace {

using Rgb = std::array<uint8_t, 3>;

// The table takes ownership of the entry. What ties a texture to its files is the name alone, so a
// test has to write the matching source to disk itself.
void PutTexture(SlotTable<TextureEntry>& table, long slot, std::string_view name)
{
    auto entry = std::make_unique<TextureEntry>();
    entry->Set(name, 64, 64, nullptr);
    table.Set(slot, std::move(entry));
}

// A 64 x 64 picture: column 0 green, the rest red. Shrunk edge to edge its
// legacy copy keeps column 1 red; shrunk inside a border, columns 0..2 are
// one colour.
Bytes GreenEdge()
{
    Bytes rgb = Flat(64, 64, 255, 0, 0);
    for (int y = 0; y < 64; ++y) {
        // Row y starts at byte y * 64 * 3, so row 2 starts at 384. Red goes to 0 and green to 255;
        // blue is 0 already.
        rgb[static_cast<std::size_t>(y) * 64 * 3 + 0] = 0;
        rgb[static_cast<std::size_t>(y) * 64 * 3 + 1] = 255;
    }
    return StbPng(rgb, 64, 64, 3);
}

// The base class is set up before art is filled, because art is a text copy of root_ made at that
// moment.
class LegacyRawRebuildTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        track = std::make_unique<CTrackPOD>();
        art = root_.string();
    }

    void WriteHd(const std::string& file, const Bytes& bytes = StbPng(Flat(64, 64, 10, 200, 30), 64, 64, 3))
    {
        WriteBytes(root_ / file, bytes);
    }
    // The pair has the full sizes, 4096 indices and 256 * 3 palette bytes, but filler contents: an
    // untouched copy reads as index 7 with colour (1, 1, 1).
    void WriteLegacy(const std::string& stem)
    {
        WriteBytes(root_ / (stem + ".RAW"), Bytes(64 * 64, 7));
        WriteBytes(root_ / (stem + ".ACT"), Bytes(768, 1));
    }
    // Looks at the .RAW alone. It tells the two states apart as long as the rebuilt picture is not
    // itself 4096 times index 7.
    bool Rebuilt(const std::string& stem) const
    {
        return ReadBytes(root_ / (stem + ".RAW")) != Bytes(64 * 64, 7);
    }
    // Goes from pixel to index to palette triple: (32, 32) is byte 32 * 64 + 32 = 2080, and an
    // index of 7 there would read palette bytes 21 to 23. The at() calls throw on a short file,
    // which fails the test instead of reading past the end.
    Rgb RawColour(const std::string& stem, int x, int y) const
    {
        const Bytes raw = ReadBytes(root_ / (stem + ".RAW"));
        const Bytes act = ReadBytes(root_ / (stem + ".ACT"));
        const std::size_t index = raw.at(static_cast<std::size_t>(y) * 64 + x);
        return {act.at(index * 3), act.at(index * 3 + 1), act.at(index * 3 + 2)};
    }

    std::unique_ptr<CTrackPOD> track;
    std::string art;
};

} // namespace

TEST_F(LegacyRawRebuildTest, RebuildsOnlyStaleCopies)
{
    struct Case
    {
        const char* stem;
        // A larger number is a later time: a .RAW at 20 is newer than a .PNG at 10.
        int hdAge, rawAge, actAge; // seconds; -1: the file is missing
        bool rebuilt;
    };
    // One stale or missing half is enough for a rebuild. OLDRAW has a current .ACT (30 against 20)
    // and is still rebuilt because its .RAW is at 10.
    const Case cases[] = {
        {"FRESH", 10, 20, 20, false}, // .RAW and .ACT newer than the .PNG
        {"SAME", 10, 10, 10, false},  // as old as the .PNG is not older
        {"OLDRAW", 20, 10, 30, true}, {"OLDACT", 20, 30, 10, true},
        {"NOACT", 10, 20, -1, true},  {"NORAW", 10, -1, 20, true},
    };
    long slot = 0;
    for (const Case& c : cases) {
        const std::string stem = c.stem;
        WriteHd(stem + ".png");
        WriteLegacy(stem);
        // Times are set after the writes, since writing a file would give it the current time
        // again.
        SetAge(root_ / (stem + ".png"), c.hdAge);
        for (auto [extension, age] : {std::pair{".RAW", c.rawAge}, std::pair{".ACT", c.actAge}}) {
            if (age < 0)
                fs::remove(root_ / (stem + extension));
            else
                SetAge(root_ / (stem + extension), age);
        }
        PutTexture(track->terrainTextures, slot++, "ART\\" + stem + ".RAW");
    }

    // Starting at -1 shows that the call itself sets the counter to 0.
    int failures = -1;
    EXPECT_EQ(RebuildLegacyRawCopies(track.get(), art, &failures), 4);
    EXPECT_EQ(failures, 0);
    for (const Case& c : cases) {
        const std::string stem = c.stem;
        ASSERT_TRUE(fs::exists(root_ / (stem + ".RAW"))) << stem;
        ASSERT_TRUE(fs::exists(root_ / (stem + ".ACT"))) << stem;
        EXPECT_EQ(Rebuilt(stem), c.rebuilt) << stem;
        if (c.rebuilt) {
            EXPECT_EQ(RawColour(stem, 32, 32), (Rgb{10, 200, 30})) << stem;
        }
    }
    // Now every copy is current.
    EXPECT_EQ(RebuildLegacyRawCopies(track.get(), art, &failures), 0);
    EXPECT_EQ(failures, 0);
}

TEST_F(LegacyRawRebuildTest, FindsTheSourceByFileNameInAnyCase)
{
    WriteHd("grass.png");
    WriteHd("bark.TGA", MakeTga(Flat(64, 64, 10, 200, 30), 64, 64));
    WriteHd("leaf.tga", MakeTga(Flat(64, 64, 0, 0, 255), 64, 64));
    WriteHd("LEAF.PNG"); // a PNG wins over a TGA
    WriteHd("rock.png");
    WriteBytes(root_ / "rock.raw", Bytes(64 * 64, 7)); // an old copy in another spelling
    // With the copy at 0 and the source at 10, rock.raw is stale; it has no palette either.
    SetAge(root_ / "rock.raw", 0);
    SetAge(root_ / "rock.png", 10);
    PutTexture(track->terrainTextures, 3, "ART\\GRASS.RAW");
    PutTexture(track->terrainTextures, 4, "ART\\ROCK.RAW");
    PutTexture(track->modelTextures, 0, "ART\\SUB\\BARK.RAW"); // only the file name counts
    PutTexture(track->modelTextures, 9, "LEAF.PNG");
    PutTexture(track->modelTextures, 11, "ART\\NONE.RAW"); // no HD source: nothing to do

    int failures = -1;
    EXPECT_EQ(RebuildLegacyRawCopies(track.get(), art, &failures), 4);
    EXPECT_EQ(failures, 0);
    // New copies take the texture's spelling; an old copy is replaced where it is.
    const std::vector<std::string> expected = {
        "BARK.ACT", "BARK.RAW",  "GRASS.ACT", "GRASS.RAW", "LEAF.ACT", "LEAF.PNG", "LEAF.RAW",
        "bark.TGA", "grass.png", "leaf.tga",  "rock.ACT",  "rock.png", "rock.raw",
    };
    // Five sources and four pairs make 13 names, so a stray file would show up too. The palette
    // for rock.raw takes that file's stem and becomes rock.ACT, not ROCK.ACT.
    EXPECT_EQ(Names(), expected);
    // LEAF.PNG is green and leaf.tga blue, so the colour shows which source was used.
    EXPECT_EQ(RawColour("LEAF", 32, 32), (Rgb{10, 200, 30}));
    EXPECT_EQ(RawColour("BARK", 32, 32), (Rgb{10, 200, 30}));
    EXPECT_NE(ReadBytes(root_ / "rock.raw"), Bytes(64 * 64, 7));
}

TEST_F(LegacyRawRebuildTest, TerrainTexturesGetNoBorderModelTexturesDo)
{
    WriteHd("TILE.png", GreenEdge());
    WriteHd("SIGN.png", GreenEdge());
    PutTexture(track->terrainTextures, 0, "ART\\TILE.RAW");
    PutTexture(track->modelTextures, 0, "ART\\SIGN.RAW");
    ASSERT_EQ(RebuildLegacyRawCopies(track.get(), art), 2);

    EXPECT_EQ(RawColour("TILE", 0, 10), (Rgb{0, 255, 0}));
    EXPECT_EQ(RawColour("TILE", 1, 10), (Rgb{255, 0, 0}));
    // Inside a border the outer columns repeat the picture's edge, so columns 0 to 2 match, and
    // the green edge keeps them from being pure red.
    EXPECT_EQ(RawColour("SIGN", 0, 10), RawColour("SIGN", 2, 10));
    EXPECT_EQ(RawColour("SIGN", 1, 10), RawColour("SIGN", 2, 10));
    EXPECT_NE(RawColour("SIGN", 2, 10), (Rgb{255, 0, 0}));

    // A texture that is both is written once, as a terrain texture.
    WriteHd("BOTH.png", GreenEdge());
    PutTexture(track->terrainTextures, 1, "ART\\BOTH.RAW");
    PutTexture(track->modelTextures, 1, "ART\\BOTH.RAW");
    // TILE and SIGN are current by now, so the 1 is BOTH alone. Its red column 1 shows the
    // borderless terrain form.
    EXPECT_EQ(RebuildLegacyRawCopies(track.get(), art), 1);
    EXPECT_EQ(RawColour("BOTH", 1, 10), (Rgb{255, 0, 0}));
}

TEST_F(LegacyRawRebuildTest, SkipsNamesThatMakeNoUsablePath)
{
    // Names with no file part or one that is no file name, against an Art
    // folder below the one that holds a source they could reach.
    WriteHd("ESCAPE.png");
    fs::create_directory(root_ / "ART");
    PutTexture(track->terrainTextures, 0, "ART\\");
    PutTexture(track->terrainTextures, 1, "");
    PutTexture(track->terrainTextures, 2, "ART\\..");
    PutTexture(track->terrainTextures, 3, "C:ESCAPE.RAW");
    PutTexture(track->terrainTextures, 4, "ART\\..\\ESCAPE.RAW");
    int failures = -1;
    EXPECT_EQ(RebuildLegacyRawCopies(track.get(), (root_ / "ART").string(), &failures), 0);
    // A name that gives no usable path counts neither as a copy nor as a failure.
    EXPECT_EQ(failures, 0);
    EXPECT_FALSE(fs::exists(root_ / "ESCAPE.RAW"));
    EXPECT_TRUE(fs::is_empty(root_ / "ART"));

    // A folder path of 230 characters: with the separator a file name of 28
    // characters makes 259 and fits; 29 do not.
    const std::size_t target = 259 - 1 - 28;
    fs::path deep = root_;
    // Each pass adds a separator and up to 60 letters. With 190 left the parts are 60, 60, 60 and
    // 6; with 62 left the first is cut to 59, leaving 2 for a separator and one letter. root_ must
    // be shorter than the target, as the subtraction is unsigned.
    for (std::size_t remaining = target - deep.string().size(); remaining > 0;) {
        std::size_t length = std::min<std::size_t>(60, remaining - 1);
        if (remaining - (length + 1) == 1)
            --length; // never leave room for a separator alone
        deep /= std::string(length, 'd');
        remaining -= length + 1;
    }
    ASSERT_EQ(deep.string().size(), target);
    const std::string fits(24, 'F');
    const std::string tooLong(25, 'L');
    WriteBytes(deep / (fits + ".png"), StbPng(Flat(64, 64, 1, 2, 3), 64, 64, 3));
    WriteBytes(deep / (tooLong + ".png"), StbPng(Flat(64, 64, 1, 2, 3), 64, 64, 3));
    PutTexture(track->modelTextures, 0, "ART\\" + fits + ".RAW");
    PutTexture(track->modelTextures, 1, "ART\\" + tooLong + ".RAW");

    // The terrain names from the first half are still registered and again add nothing.
    EXPECT_EQ(RebuildLegacyRawCopies(track.get(), deep.string(), &failures), 1);
    EXPECT_EQ(failures, 0);
    EXPECT_TRUE(fs::exists(deep / (fits + ".RAW")));
    EXPECT_FALSE(fs::exists(deep / (tooLong + ".RAW")));
}

TEST_F(LegacyRawRebuildTest, CountsFailuresAndGoesOn)
{
    WriteHd("BROKEN.png", Bytes(300, 0x42)); // no picture at all
    WriteHd("ODD.png", StbPng(Flat(48, 48, 1, 2, 3), 48, 48, 3));
    WriteHd("GOOD.png");
    PutTexture(track->terrainTextures, 0, "ART\\BROKEN.RAW");
    PutTexture(track->terrainTextures, 1, "ART\\ODD.RAW");
    // The good texture sits in the table after both failing ones, so its copy shows that the run
    // went on.
    PutTexture(track->modelTextures, 0, "ART\\GOOD.RAW");

    int failures = -1;
    EXPECT_EQ(RebuildLegacyRawCopies(track.get(), art, &failures), 1);
    EXPECT_EQ(failures, 2);
    EXPECT_FALSE(fs::exists(root_ / "BROKEN.RAW"));
    EXPECT_FALSE(fs::exists(root_ / "ODD.RAW"));
    EXPECT_TRUE(fs::exists(root_ / "GOOD.RAW"));
    // Without a place for the count the work is the same.
    WriteHd("GOOD2.png");
    PutTexture(track->modelTextures, 1, "ART\\GOOD2.RAW");
    EXPECT_EQ(RebuildLegacyRawCopies(track.get(), art, nullptr), 1);
}

TEST_F(LegacyRawRebuildTest, NothingWithoutATrackOrFolderOrWhenStopped)
{
    WriteHd("GRASS.png");
    PutTexture(track->terrainTextures, 0, "ART\\GRASS.RAW");

    int failures = -1;
    EXPECT_EQ(RebuildLegacyRawCopies(nullptr, art, &failures), 0);
    EXPECT_EQ(failures, 0);
    failures = -1;
    EXPECT_EQ(RebuildLegacyRawCopies(track.get(), "", &failures), 0);
    EXPECT_EQ(failures, 0);
    int asked = 0;
    // The callback asks for a stop at its first call. One question and no file mean that it is
    // consulted before the first copy is written.
    EXPECT_EQ(RebuildLegacyRawCopies(track.get(), art, &failures, [&] { return ++asked > 0; }), 0);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(fs::exists(root_ / "GRASS.RAW"));
    EXPECT_EQ(RebuildLegacyRawCopies(track.get(), art, &failures, [] { return false; }), 1);
}
