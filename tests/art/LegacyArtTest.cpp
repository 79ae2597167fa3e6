/*
 * Checks how PNG and TGA pictures become the indexed .RAW and its 768-byte .ACT palette, from the
 * size rules up to whole folders. BuildLegacyTextureFromImage gives the reference result that the
 * file tests compare with, and Colour looks pixels up through the palette so that most checks
 * don't depend on the order of its entries. The file tests share one temp folder per test, where
 * WritePng and SetAge set up sources and file times and Names shows what was created, replaced or
 * left alone. Later tests cover failure reports, name matching, folder choice and tile export.
 */
#include "art/LegacyArt.h"

#include "ArtTestSupport.h"
#include "art/ImageDecode.h"
#include "art/Resample.h"
#include "track/TrackPOD.h"

#include <gtest/gtest.h>
#include <memory>

using namespace arttest;

namespace {

using Rgb = std::array<uint8_t, 3>;

// Both x and y must lie in 0 to side - 1. Palette entries are R,G,B triples, so index 2 starts at
// byte 6.
Rgb Colour(const LegacyTexture& t, int x, int y)
{
    const int index = t.indices[y * t.side + x];
    return {t.palette[index * 3], t.palette[index * 3 + 1], t.palette[index * 3 + 2]};
}

// A side x side picture in four flat quadrants.
Bytes Quadrants(int side)
{
    // Top left is red, top right green, bottom left blue and bottom right white. Column and row
    // side / 2 already belong to the right and bottom halves.
    Bytes out;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const bool right = x >= side / 2, bottom = y >= side / 2;
            Rgb c = !bottom ? (right ? Rgb{0, 255, 0} : Rgb{255, 0, 0})
                            : (right ? Rgb{255, 255, 255} : Rgb{0, 0, 255});
            out.insert(out.end(), c.begin(), c.end());
        }
    return out;
}

// The entry goes into the first free slot, and the move hands its ownership to the track's table.
void AddTerrainTexture(CTrackPOD& track, const std::string& name)
{
    auto entry = std::make_unique<TextureEntry>();
    entry->Set(name, 0, 0, nullptr);
    track.terrainTextures.Set(track.terrainTextures.FirstFree(), std::move(entry));
}

} // namespace

TEST(LegacyArt, SidesAndBorders)
{
    // The switch lies at 256: a source of 255 still gives 64, and 256 and above give 256.
    const std::pair<int, int> sides[] = {{32, 64}, {128, 64}, {255, 64}, {256, 256}, {2048, 256}};
    for (auto [source, side] : sides)
        EXPECT_EQ(LegacyTextureSide(source), side) << source;
    // The border is side / 32, but at least 1: 256 / 32 = 8, while 16 / 32 would be 0.
    const std::pair<int, int> borders[] = {{64, 2}, {256, 8}, {32, 1}, {16, 1}};
    for (auto [side, border] : borders)
        EXPECT_EQ(LegacyTextureBorder(side), border) << side;
    // Only the squares of 32, 64 and 256 count; 16384 is 128 * 128 and gives 0. The last size
    // would look like 1024, and so like edge 32, if it were cut to 32 bits.
    const std::pair<std::uintmax_t, int> edges[] = {
        {1024, 32}, {4096, 64}, {65536, 256}, {16384, 0}, {0, 0}, {768, 0}, {(1ull << 32) + 1024, 0}};
    for (auto [size, edge] : edges)
        EXPECT_EQ(RawSizeToEdge(size), edge) << size;
}

TEST(LegacyArt, BorderRepeatsTheShrunkPicturesEdges)
{
    // 128 x 128 becomes 64 x 64: the picture shrunk to 60 x 60 at (2, 2).
    const Bytes source = Quadrants(128);
    std::string err;
    auto t = BuildLegacyTextureFromImage(StbPng(source, 128, 128, 3), "quad.png", false, err);
    ASSERT_TRUE(t) << err;
    ASSERT_EQ(t->side, 64);
    ASSERT_EQ(t->indices.size(), 64u * 64u);

    // The inner side is 64 - 2 * 2 = 60. Source column 64, where the quadrants meet, falls exactly
    // on column 30 of the 60, so no blended colours arise and the palette can hold the four
    // colours unchanged.
    Bytes inner(60 * 60 * 3);
    ASSERT_TRUE(BoxResampleRgb(source, 128, 128, inner, 60, 60));
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) {
            const uint8_t* p = &inner[(y * 60 + x) * 3];
            ASSERT_EQ(Colour(*t, x + 2, y + 2), (Rgb{p[0], p[1], p[2]})) << x << "," << y;
        }
    for (int y = 0; y < 64; ++y) {
        // Rows 0 and 1 repeat row 2, and rows 62 and 63 repeat row 61. The same clamp on x fills
        // the corners from the nearest corner pixel of the picture.
        const int from = std::clamp(y, 2, 61);
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(t->indices[y * 64 + x], t->indices[from * 64 + std::clamp(x, 2, 61)]) << x << "," << y;
    }
    EXPECT_EQ(Colour(*t, 0, 0), (Rgb{255, 0, 0}));
    EXPECT_EQ(Colour(*t, 63, 0), (Rgb{0, 255, 0}));
    EXPECT_EQ(Colour(*t, 0, 63), (Rgb{0, 0, 255}));
    EXPECT_EQ(Colour(*t, 63, 63), (Rgb{255, 255, 255}));

    // Without the border the whole 64 x 64 is the shrunk picture.
    t = BuildLegacyTextureFromImage(StbPng(source, 128, 128, 3), "quad.png", true, err);
    ASSERT_TRUE(t) << err;
    // Here 128 shrinks to 64 at exactly two to one, so the quadrants meet between columns 31 and
    // 32 with no shift from a border.
    EXPECT_EQ(Colour(*t, 31, 31), (Rgb{255, 0, 0}));
    EXPECT_EQ(Colour(*t, 32, 31), (Rgb{0, 255, 0}));
}

TEST(LegacyArt, BuildRefusesWhatBreaksTheTextureRules)
{
    std::string err;
    // 48 lies inside the 32 to 2048 range, so only the power of two rule can refuse it. The
    // message shows the bare file name, with the backslash folders cut off.
    EXPECT_FALSE(BuildLegacyTextureFromImage(StbPng(Flat(48, 48, 1, 1, 1), 48, 48, 3), "C:\\art\\odd.png",
                                             false, err));
    EXPECT_EQ(
        err, "\"odd.png\" is 48x48 - the size must be a power of two (32, 64, 128, 256, 512, 1024 or 2048).");
}

class LegacyArtFiles : public TempFolderTest
{
protected:
    // The content is PNG whatever the name ends in, so a test that converts a ".tga" made here
    // also needs the decoder to go by content and not by extension.
    void WritePng(const std::string& name, int side, Rgb colour = {90, 120, 150})
    {
        WriteBytes(root_ / fs::path(name),
                   StbPng(Flat(side, side, colour[0], colour[1], colour[2]), side, side, 3));
    }
};

TEST_F(LegacyArtFiles, TerrainTexturesTileEdgeToEdge)
{
    // 2048 x 2048: the left 8 columns blue, the rest red. A terrain texture
    // shrinks edge to edge (blue only in column 0); other art is shrunk into
    // 240 x 240 at (8, 8) (blue in its first column) with that column
    // repeated into the 8-pixel border.
    Bytes rgb = Flat(2048, 2048, 255, 0, 0);
    for (int y = 0; y < 2048; ++y)
        for (int x = 0; x < 8; ++x) {
            rgb[(y * 2048 + x) * 3] = 0;
            rgb[(y * 2048 + x) * 3 + 2] = 255;
        }
    WriteBytes(root_ / "ROCK.TGA", MakeTga(rgb, 2048, 2048));
    // The two files have the same bytes, so a difference in the results can only come from the
    // track's texture list.
    fs::copy_file(root_ / "ROCK.TGA", root_ / "MODEL.TGA");
    CTrackPOD track;
    AddTerrainTexture(track, "ART\\ROCK.RAW");
    // The track knows the texture as "ART\ROCK.RAW". Folder, extension and letter case don't count
    // in the match, and rock.png is matched although it was never written.
    ASSERT_TRUE(IsTrackTerrainTexture(Path("ROCK.TGA"), track));
    ASSERT_TRUE(IsTrackTerrainTexture(Path("rock.png"), track));
    ASSERT_FALSE(IsTrackTerrainTexture(Path("MODEL.TGA"), track));

    std::string err;
    auto terrain = DecodeHdTextureFile(track, Path("ROCK.TGA"), "ROCK.TGA", err);
    ASSERT_TRUE(terrain) << err;
    EXPECT_EQ(terrain->side, 256);
    // 8 of 2048 columns scale to 8 * 256 / 2048 = 1, so column 0 is blue and column 1 already red.
    EXPECT_EQ(Colour(*terrain, 0, 100), (Rgb{0, 0, 255}));
    EXPECT_EQ(Colour(*terrain, 1, 100), (Rgb{255, 0, 0}));

    auto model = DecodeHdTextureFile(track, Path("MODEL.TGA"), "MODEL.TGA", err);
    ASSERT_TRUE(model) << err;
    EXPECT_EQ(model->side, 256);
    // Columns 0 to 7 are the border and column 8 is the first of the picture itself, all blue; red
    // starts at column 9.
    for (int x = 0; x <= 8; ++x)
        EXPECT_EQ(Colour(*model, x, 100), (Rgb{0, 0, 255})) << x;
    EXPECT_EQ(Colour(*model, 9, 100), (Rgb{255, 0, 0}));

    EXPECT_FALSE(DecodeHdTextureFile(track, Path("NONE.TGA"), "NONE.TGA", err));
    EXPECT_EQ(err, "Cannot read \"" + Path("NONE.TGA") + "\".");
}

TEST_F(LegacyArtFiles, ConversionWritesTheExactPair)
{
    const Bytes png = StbPng(Quadrants(64), 64, 64, 3);
    WriteBytes(root_ / "QUAD.PNG", png);
    std::string err;
    ASSERT_TRUE(ConvertImageToLegacyArt(Path("QUAD.PNG"), Path("QUAD.RAW"), false, err)) << err;
    // Built from the same bytes with the same border choice, so both files can be compared byte
    // for byte: the .RAW is the bare indices and the .ACT the bare palette.
    auto expected = BuildLegacyTextureFromImage(png, "QUAD.PNG", false, err);
    ASSERT_TRUE(expected);
    EXPECT_EQ(ReadBytes(root_ / "QUAD.RAW"), expected->indices);
    EXPECT_EQ(ReadBytes(root_ / "QUAD.ACT"), Bytes(expected->palette.begin(), expected->palette.end()));
    EXPECT_EQ(Names(), (std::vector<std::string>{"QUAD.ACT", "QUAD.PNG", "QUAD.RAW"}));

    // An existing pair in another letter case is replaced in place.
    WriteBytes(root_ / "rock.raw", Bytes(4096, 7));
    WriteBytes(root_ / "rock.act", Bytes(768, 7));
    // A 32 x 32 source still gives a 64 x 64 texture, hence the 4096 bytes expected below.
    WritePng("rock.png", 32);
    ASSERT_TRUE(ConvertImageToLegacyArt(Path("rock.png"), Path("rock.RAW"), true, err)) << err;
    // The request was for rock.RAW, but the files keep their lower-case names and no second pair
    // appears.
    EXPECT_EQ(Names(), (std::vector<std::string>{"QUAD.ACT", "QUAD.PNG", "QUAD.RAW", "rock.act", "rock.png",
                                                 "rock.raw"}));
    // A one-colour picture uses palette entry 0 throughout, so the zeros show that the old 7s are
    // gone; the entry's red is the 90 that WritePng uses by default.
    EXPECT_EQ(ReadBytes(root_ / "rock.raw"), Bytes(4096, 0));
    EXPECT_EQ(ReadBytes(root_ / "rock.act")[0], 90);
}

TEST_F(LegacyArtFiles, ConversionRefusals)
{
    std::string err;
    EXPECT_FALSE(ConvertImageToLegacyArt(Path("NONE.PNG"), Path("NONE.RAW"), false, err));
    EXPECT_EQ(err, "Cannot read \"" + Path("NONE.PNG") + "\".");
    WritePng("A.PNG", 64);
    // The source is valid, so the refusal comes from the target name alone.
    EXPECT_FALSE(ConvertImageToLegacyArt(Path("A.PNG"), Path(std::string(300, 'a') + ".RAW"), false, err));
    EXPECT_EQ(err, "Texture name is too long to derive an .ACT from.");
    // 16 is a power of two but below the supported range, which gives a different message from the
    // 48 x 48 case.
    WritePng("SMALL.PNG", 16);
    EXPECT_FALSE(ConvertImageToLegacyArt(Path("SMALL.PNG"), Path("SMALL.RAW"), false, err));
    EXPECT_EQ(err, "\"SMALL.PNG\" is 16x16 - the supported range is 32 to 2048.");
    EXPECT_EQ(Names(), (std::vector<std::string>{"A.PNG", "SMALL.PNG"}));
}

TEST_F(LegacyArtFiles, AFailedPairWriteNeverMixesOldAndNew)
{
    WritePng("A.PNG", 64);
    WritePng("B.PNG", 64);
    // .ACT blocked by a folder: the old .RAW stays untouched.
    WriteBytes(root_ / "A.RAW", Bytes(4096, 7));
    fs::create_directory(root_ / "A.ACT");
    std::string err;
    // Old indices with a new palette would show wrong colours, so a failure on either file must
    // not leave such a pair.
    EXPECT_FALSE(ConvertImageToLegacyArt(Path("A.PNG"), Path("A.RAW"), false, err));
    EXPECT_EQ(err, "Could not write \"" + Path("A.ACT") + "\".");
    EXPECT_EQ(ReadBytes(root_ / "A.RAW"), Bytes(4096, 7));

    // .RAW blocked: the new .ACT does not stay beside the old .RAW.
    WriteBytes(root_ / "B.ACT", Bytes(768, 7));
    fs::create_directory(root_ / "B.RAW");
    EXPECT_FALSE(ConvertImageToLegacyArt(Path("B.PNG"), Path("B.RAW"), false, err));
    EXPECT_EQ(err, "Could not write \"" + Path("B.RAW") + "\".");
    // B.ACT is gone, the old one included, while A.ACT and B.RAW are the blocking folders.
    EXPECT_EQ(Names(), (std::vector<std::string>{"A.ACT", "A.PNG", "A.RAW", "B.PNG", "B.RAW"}));
    // The missing .ACT makes the pair count as stale, so a later update tries the conversion
    // again.
    EXPECT_TRUE(IsLegacyArtStale(Path("B.PNG"), Path("B.RAW")));
}

TEST_F(LegacyArtFiles, StaleWhenEitherFileIsMissingOrOlder)
{
    struct Case
    {
        const char* what;
        // A higher number means a later file time, despite the word "ages": with hd 10, a .RAW of
        // 5 is older than its source and makes the pair stale.
        int hd, raw, act; // ages; -1 = missing
        bool stale;
    };
    // Equal times count as current, and without an HD file nothing is stale, since there is no
    // source to rebuild from.
    const Case cases[] = {
        {"current", 10, 20, 20, false}, {"same time", 10, 10, 10, false}, {"no HD file", -1, 20, 20, false},
        {"no .RAW", 10, -1, 20, true},  {"no .ACT", 10, 20, -1, true},    {"old .RAW", 10, 5, 20, true},
        {"old .ACT", 10, 20, 5, true},  {"nothing", -1, -1, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the files of the previous case, so that -1 really means missing.
        for (const char* name : {"T.PNG", "T.RAW", "T.ACT"})
            fs::remove(root_ / name);
        const std::pair<const char*, int> files[] = {{"T.PNG", c.hd}, {"T.RAW", c.raw}, {"T.ACT", c.act}};
        for (auto [name, age] : files)
            if (age >= 0) {
                WriteBytes(root_ / name, {1});
                SetAge(root_ / name, age);
            }
        EXPECT_EQ(IsLegacyArtStale(Path("T.PNG"), Path("T.RAW")), c.stale);
    }
    EXPECT_FALSE(IsLegacyArtStale(Path("T.PNG"), ""));
}

TEST_F(LegacyArtFiles, UpdateRebuildsExactlyWhenTheSourceIsNewer)
{
    WritePng("T.PNG", 64);
    std::string err;
    // No pair exists yet, and missing files count as stale, so the first call builds both.
    ASSERT_TRUE(UpdateLegacyArtIfStale(Path("T.PNG"), Path("T.RAW"), false, err)) << err;
    ASSERT_EQ(ReadBytes(root_ / "T.RAW").size(), 4096u);

    // Newer pair: left alone (the marker survives).
    WriteBytes(root_ / "T.RAW", Bytes(4096, 0x5A));
    // The times are set after the write, because writing gives the file the current time.
    SetAge(root_ / "T.PNG", 10);
    SetAge(root_ / "T.RAW", 20);
    SetAge(root_ / "T.ACT", 20);
    ASSERT_TRUE(UpdateLegacyArtIfStale(Path("T.PNG"), Path("T.RAW"), false, err));
    EXPECT_EQ(ReadBytes(root_ / "T.RAW"), Bytes(4096, 0x5A));

    // Newer source: rebuilt.
    SetAge(root_ / "T.PNG", 30);
    ASSERT_TRUE(UpdateLegacyArtIfStale(Path("T.PNG"), Path("T.RAW"), false, err)) << err;
    // Zeros in place of the 0x5A marker prove the rebuild, as the flat picture has only palette
    // index 0.
    EXPECT_EQ(ReadBytes(root_ / "T.RAW"), Bytes(4096, 0));
    EXPECT_FALSE(IsLegacyArtStale(Path("T.PNG"), Path("T.RAW")));

    // A failing rebuild reports.
    WriteBytes(root_ / "T.PNG", {1, 2, 3});
    // The rebuild above gave the pair the current time, and a source at 30 is no longer newer than
    // that, so the value has to be far larger to trigger another attempt.
    SetAge(root_ / "T.PNG", 3600 * 2);
    EXPECT_FALSE(UpdateLegacyArtIfStale(Path("T.PNG"), Path("T.RAW"), false, err));
    EXPECT_EQ(err, "\"T.PNG\" is not a readable PNG or TGA.");
}

TEST_F(LegacyArtFiles, TileWrittenAsAPair)
{
    // 2 x 2 tile of B,G,R with a stride of 8.
    const Bytes bgr = {255, 0, 0,   0,  255, 0,  0xEE, 0xEE, //
                       0,   0, 255, 10, 20,  30, 0xEE, 0xEE};
    std::string err;
    ASSERT_TRUE(WriteLegacyTile(Path("TILE.RAW"), bgr, 2, 8, err)) << err;
    Bytes raw = ReadBytes(root_ / "TILE.RAW");
    Bytes act = ReadBytes(root_ / "TILE.ACT");
    // One index per pixel, 2 * 2 = 4, without the stride's pad bytes.
    ASSERT_EQ(raw.size(), 4u);
    ASSERT_EQ(act.size(), 768u);
    // These are R,G,B in the source's top-down row order, so the last pixel 10,20,30 comes back as
    // 30,20,10. They are read through the palette because the order of its entries is not what is
    // tested.
    const Rgb expected[] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {30, 20, 10}};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ((Rgb{act[raw[i] * 3], act[raw[i] * 3 + 1], act[raw[i] * 3 + 2]}), expected[i]) << i;

    struct Refusal
    {
        std::string path;
        int side, stride;
        // How many bytes of the tile data above are handed over.
        std::size_t bytes;
        std::string message;
    };
    // The last row may lack its padding, so the tile needs 8 + 6 = 14 bytes and 13 is one short. A
    // stride of 5 is below the 6 bytes of a row.
    const Refusal refusals[] = {
        {"", 2, 8, 16, "Nothing to write."},
        {Path("X.RAW"), 0, 8, 16, "Nothing to write."},
        {Path("X.RAW"), 2, 5, 16, "Nothing to write."},
        {Path("X.RAW"), 2, 8, 0, "Nothing to write."},
        {Path("X.RAW"), 2, 8, 13, "Nothing to write."},
        {Path(std::string(300, 'x') + ".RAW"), 2, 8, 16, "Texture name is too long to derive an .ACT from."},
        {Path("none/X.RAW"), 2, 8, 16, "Could not write \"" + Path("none/X.RAW") + "\" and its .ACT."},
    };
    for (const Refusal& r : refusals) {
        EXPECT_FALSE(WriteLegacyTile(r.path, std::span(bgr).first(r.bytes), r.side, r.stride, err))
            << r.message;
        EXPECT_EQ(err, r.message);
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"TILE.ACT", "TILE.RAW"}));
}

TEST_F(LegacyArtFiles, FolderConversion)
{
    // Both ROCK files would be written to ROCK.RAW, and the PNG wins. The different colours tell
    // which one was used.
    WritePng("ROCK.PNG", 64, {200, 0, 0});
    WritePng("ROCK.TGA", 64, {0, 200, 0});
    // Names ending in _N or _ao are left out of the conversion, as the missing .RAW files in the
    // listing below show.
    WritePng("ROCK_N.PNG", 64);
    WritePng("grass_ao.png", 64);
    WritePng("sand.tga", 256);
    WriteBytes(root_ / "bad.png", StbPng(Flat(300, 200, 1, 1, 1), 300, 200, 3));
    fs::create_directory(root_ / "folder.png");

    std::vector<std::string> asked;
    // Recording the paths shows which pictures get as far as a conversion attempt; skipped ones
    // are never asked about.
    NoBorderQuery query = [&](const std::string& path, const CTrackPOD*) {
        asked.push_back(path);
        return true;
    };
    ConversionReport report;
    // The result counts converted pictures, ROCK.PNG and sand.tga; bad.png is counted in the
    // report instead.
    EXPECT_EQ(ConvertFolderToLegacyArt(root_.string(), false, query, nullptr, report), 2);
    EXPECT_EQ(asked, (std::vector<std::string>{Path("ROCK.PNG"), Path("bad.png"), Path("sand.tga")}));
    EXPECT_EQ(report.failures, 1);
    EXPECT_EQ(report.lines,
              (std::vector<std::string>{"bad.png - \"bad.png\" is 300x200 - it must be SQUARE."}));
    EXPECT_EQ(Names(), (std::vector<std::string>{"ROCK.ACT", "ROCK.PNG", "ROCK.RAW", "ROCK.TGA", "ROCK_N.PNG",
                                                 "bad.png", "folder.png", "grass_ao.png", "sand.ACT",
                                                 "sand.RAW", "sand.tga"}));
    EXPECT_EQ(ReadBytes(root_ / "ROCK.ACT")[0], 200); // from the PNG, not the TGA
    EXPECT_EQ(ReadBytes(root_ / "sand.RAW").size(), 65536u);

    // Nothing is stale any more but the failing picture.
    asked.clear();
    // bad.png never got a pair, so it stays stale and is tried again. The failure count is 1 and
    // not 2, because each run starts the reused report afresh.
    EXPECT_EQ(ConvertFolderToLegacyArt(root_.string(), false, query, nullptr, report), 0);
    EXPECT_EQ(asked, (std::vector<std::string>{Path("bad.png")}));
    EXPECT_EQ(report.failures, 1);
}

TEST(ConversionReport, KeepsEightFirstSentences)
{
    ConversionReport report;
    // All 11 failures are counted but only the first 8 keep a line, so the last one kept is f7.
    for (int i = 0; i < 11; ++i)
        AddConversionFailure(report, "f" + std::to_string(i) + ".png", "Broken.");
    EXPECT_EQ(report.failures, 11);
    ASSERT_EQ(report.lines.size(), 8u);
    EXPECT_EQ(report.lines[7], "f7.png - Broken.");
    ResetConversionReport(report);
    EXPECT_EQ(report.failures, 0);
    EXPECT_TRUE(report.lines.empty());

    struct Case
    {
        const char* name;
        std::string message;
        std::string line;
    };
    // A stop ends the sentence only before a space or at the end, so the one inside "x.raw"
    // doesn't count; a line break ends it too. Lines are cut at 191 characters, of which "a.png -
    // " takes 8 and leaves 183 for the message.
    const Case cases[] = {
        {"a.png", "First one. Second one.", "a.png - First one."},
        {"a.png", "Could not write \"x.raw\". Try again.", "a.png - Could not write \"x.raw\"."},
        {"a.png", "Two lines\nhere.", "a.png - Two lines"},
        {"a.png", "Windows\r\nline.", "a.png - Windows"},
        {"a.png", "Ends with a dot.", "a.png - Ends with a dot."},
        {"a.png", "", "a.png - could not be converted."},
        {"", "Bad.", "? - Bad."},
        {"a.png", "no stop at all", "a.png - no stop at all"},
        {"a.png", std::string(300, 'w'), "a.png - " + std::string(191 - 8, 'w')},
    };
    for (const Case& c : cases) {
        ResetConversionReport(report);
        AddConversionFailure(report, c.name, c.message);
        EXPECT_EQ(report.lines.size(), 1u);
        // EXPECT_EQ doesn't stop the test, so the guard avoids reading lines[0] of an empty list.
        if (!report.lines.empty()) {
            EXPECT_EQ(report.lines[0], c.line);
        }
    }
}

TEST(LegacyNames, LegacyNameForPath)
{
    EXPECT_EQ(LegacyNameForPath("C:\\ART\\ROCK.PNG"), "C:\\ART\\ROCK.RAW");
    EXPECT_EQ(LegacyNameForPath("/art/rock.tga"), "/art/rock.RAW");
    // An existing .raw extension keeps its letter case.
    EXPECT_EQ(LegacyNameForPath("/art/rock.raw"), "/art/rock.raw");
    // A limit of 8 leaves 7 characters, and the cut takes the extension with it.
    EXPECT_EQ(LegacyNameForPath("/art/rock.bmp", 8), "/art/ro");
}

TEST_F(LegacyArtFiles, CandidatesAndArtFolders)
{
    WritePng("HD.PNG", 64);
    WritePng("PAIRED.PNG", 64);
    // The .raw partner is found in another letter case, so PAIRED.PNG is no longer a candidate.
    WriteBytes(root_ / "paired.raw", Bytes(4096, 0));
    WritePng("DIRT_MASK.PNG", 64);
    EXPECT_TRUE(IsHdTextureCandidate(root_.string(), "HD.PNG"));
    EXPECT_FALSE(IsHdTextureCandidate(root_.string(), "PAIRED.PNG"));
    EXPECT_FALSE(IsHdTextureCandidate(root_.string(), "DIRT_MASK.PNG"));
    // None of these files exist; the endings alone rule them out, in any mix of case.
    for (const char* name : {"a_n.png", "A_AO.TGA", "b_Dtl.png", "c_wdtl.png", "d_WMSK.tga"})
        EXPECT_FALSE(IsHdTextureCandidate(root_.string(), name)) << name;
    // _NX merely begins like the _n ending, so it is still accepted.
    EXPECT_TRUE(IsHdTextureCandidate(root_.string(), "_NX.png"));

    // Folder scans: an HD candidate, or a .RAW of a listed size.
    WritePng("paired/A.PNG", 64);
    // Neither file counts: A.PNG has a .raw partner, and 100 bytes is no listed .RAW size.
    WriteBytes(root_ / "paired" / "a.raw", Bytes(100, 0));
    EXPECT_FALSE(FolderHasTextures(Path("paired")));
    WritePng("paired/B.TGA", 64);
    EXPECT_TRUE(FolderHasTextures(Path("paired")));
    WriteBytes(root_ / "raws" / "odd.raw", Bytes(100, 0));
    EXPECT_FALSE(FolderHasTextures(Path("raws")));
    // 65536 is 256 * 256, and the upper-case extension is recognised as well.
    WriteBytes(root_ / "raws" / "big.RAW", Bytes(65536, 0));
    EXPECT_TRUE(FolderHasTextures(Path("raws")));
    EXPECT_TRUE(FolderHasTextures(root_.string()));
    EXPECT_FALSE(FolderHasTextures(Path("missing")));

    // The track's own "ART" folder wins only when it holds a texture.
    CTrackPOD track;
    // Without a source path there is no track folder to look in, so the given folder is returned.
    EXPECT_EQ(GetTrackArtFolder(track, "/settings/art"), "/settings/art");
    fs::create_directories(root_ / "track" / "Art");
    track.sourcePath = Path("track/MYTRACK.OMT");
    EXPECT_EQ(GetTrackArtFolder(track, "/settings/art"), "/settings/art");
    // 1024 bytes is a 32 x 32 .RAW, enough to make the folder count. The result then carries the
    // folder's spelling on disk, "Art".
    WriteBytes(root_ / "track" / "Art" / "x.raw", Bytes(1024, 0));
    EXPECT_EQ(GetTrackArtFolder(track, "/settings/art"), Path("track/Art"));
}

TEST_F(LegacyArtFiles, HdSourcesFoundByName)
{
    WritePng("STONE.png", 128);
    // Both strings are read and changed by the call: on success the path and the name point to the
    // HD file, on failure the path stays as it was.
    std::string path = Path("STONE.RAW");
    std::string name = "keep";
    EXPECT_TRUE(ResolveHdTexturePath(path, name));
    EXPECT_EQ(path, Path("STONE.png"));
    EXPECT_EQ(name, "STONE.png");
    path = Path("STONE.png");
    EXPECT_FALSE(ResolveHdTexturePath(path, name)); // exists: unchanged
    path = Path("NONE.RAW");
    EXPECT_FALSE(ResolveHdTexturePath(path, name));
    EXPECT_EQ(path, Path("NONE.RAW"));

    CTrackPOD track;
    auto texture = DecodeHdTextureForName(track, "STONE", root_.string());
    ASSERT_TRUE(texture);
    // The 128 source falls below 256 and so gives a 64 texture.
    EXPECT_EQ(texture->side, 64);
    EXPECT_EQ(Colour(*texture, 0, 0), (Rgb{90, 120, 150}));
    EXPECT_FALSE(DecodeHdTextureForName(track, "NONE", root_.string()));
    EXPECT_FALSE(DecodeHdTextureForName(track, "", root_.string()));
    EXPECT_FALSE(DecodeHdTextureForName(track, std::string(300, 's'), root_.string()));
    // A name from a track file never reaches outside the Art folder.
    fs::create_directories(root_ / "art");
    // STONE.png lies one level above this folder, so following the "..\" would find it and the
    // call would succeed.
    EXPECT_FALSE(DecodeHdTextureForName(track, "..\\STONE", Path("art")));
}

TEST_F(LegacyArtFiles, ArtTilesAreNewFilesOnly)
{
    // A 6 x 3 8-bit image, rows padded to 8 bytes.
    Bytes rows(8 * 3, 0xEE);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x)
            rows[y * 8 + x] = static_cast<uint8_t>(y * 10 + x);
    std::array<uint8_t, 768> palette{};
    // One odd byte in an otherwise zero palette shows that it is written unchanged.
    palette[5] = 55;
    std::string err;
    // The tile has side 2 and starts at x 3, y 1, so it takes columns 3 and 4 of rows 1 and 2: 13,
    // 14, 23, 24.
    ASSERT_TRUE(WriteArtTile(root_.string(), "TILE", 2, 6, 3, rows, 3, 1, palette, err)) << err;
    EXPECT_EQ(ReadBytes(root_ / "TILE.raw"), (Bytes{13, 14, 23, 24}));
    EXPECT_EQ(ReadBytes(root_ / "TILE.act"), Bytes(palette.begin(), palette.end()));

    // TILE.act from the first call blocks this one and the next, as names are compared without
    // regard to case.
    EXPECT_FALSE(WriteArtTile(root_.string(), "TILE", 2, 6, 3, rows, 0, 0, palette, err));
    EXPECT_EQ(err, "Error creating \"TILE.ACT\"");
    EXPECT_FALSE(WriteArtTile(root_.string(), "tile", 2, 6, 3, rows, 0, 0, palette, err));
    EXPECT_EQ(err, "Error creating \"tile.ACT\"");
    WriteBytes(root_ / "OTHER.RAW", {1});
    // Only the .RAW is in the way here. The listing at the end shows that no OTHER.act stays
    // behind.
    EXPECT_FALSE(WriteArtTile(root_.string(), "OTHER", 2, 6, 3, rows, 0, 0, palette, err));
    EXPECT_EQ(err, "Error creating \"OTHER.RAW\"");
    EXPECT_FALSE(WriteArtTile(root_.string(), "../ESCAPE", 2, 6, 3, rows, 0, 0, palette, err));
    EXPECT_EQ(err, "Error creating \"../ESCAPE.ACT\"");

    // Tiles must fit the 6 x 3 image: 5 + 2 = 7 passes the width, 2 + 2 = 4 the height, negative
    // starts are refused, and a side of 4 is taller than the image.
    const std::tuple<int, int, int> outside[] = {{5, 0, 2}, {0, 2, 2}, {-1, 0, 2}, {0, -1, 2}, {0, 0, 4}};
    for (auto [x, y, side] : outside) {
        EXPECT_FALSE(WriteArtTile(root_.string(), "OUT", side, 6, 3, rows, x, y, palette, err));
        EXPECT_EQ(err, "Texture \"OUT\" out of bounds!");
    }
    // The tile itself needs only the first 10 bytes, but the whole image must be present: two full
    // rows of 8 plus 6 make 22, and 20 is too few.
    EXPECT_FALSE(
        WriteArtTile(root_.string(), "SHORT", 2, 6, 3, std::span(rows).first(20), 0, 0, palette, err));
    EXPECT_EQ(Names(), (std::vector<std::string>{"OTHER.RAW", "TILE.act", "TILE.raw"}));
}
