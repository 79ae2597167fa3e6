/*
 * Checks how a track handles its textures: finding them by name, counting and renumbering
 * references to slots, translating legacy pixels to the track palette, and reading and writing the
 * terrain texture section. Small helpers put named entries into slot tables, build models from
 * bare facets and assemble section bytes by hand, so the expected layout does not depend on the
 * writer under test. The palette tests use a fixture with a temporary art folder and a grey track
 * palette, whose output values reveal which source palette was applied. Tile and pattern cells
 * carry flag bits above the slot number, so code that compares them must mask first.
 */
#include "pod/DefaultPalette.h"
#include "track/TrackPOD.h"

#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::unique_ptr<CTrackPOD> MakeTrack()
{
    return std::make_unique<CTrackPOD>();
}

// Puts a 64 x 64 entry without pixels into the slot and returns a pointer for further changes. The
// table owns the entry, so the pointer is good only while the slot still holds it.
TextureEntry* PutTexture(SlotTable<TextureEntry>& table, long slot, std::string_view name)
{
    auto entry = std::make_unique<TextureEntry>();
    entry->Set(name, 64, 64, nullptr);
    // Taken before the move, which leaves entry null.
    TextureEntry* raw = entry.get();
    table.Set(slot, std::move(entry));
    return raw;
}

// A model with facets made here; the model parsers are not needed for counting.
class FacetModel : public CTrackModel
{
public:
    // Appends to the facet list inherited from CTrackModel. Names may repeat or be empty, and the
    // counting test relies on both.
    void AddFacet(std::string_view textureName)
    {
        ModelFacet facet;
        facet.textureName = std::string(textureName);
        facets_.push_back(facet);
    }
};

// Writes the lowest byte first whatever the host's byte order: 1030, or 0x406, becomes 06 04 00
// 00.
void AppendU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Builds one version 2 record: a length byte that includes the terminator, the name, its zero
// byte, then three 32-bit values. "ART\A.RAW" has 9 characters, so the length byte is 10 and the
// record takes 23 bytes. The length must fit one byte, which limits names to 254 characters.
void AppendRecord(std::vector<uint8_t>& out, std::string_view name, uint32_t surface, uint32_t grip)
{
    out.push_back(static_cast<uint8_t>(name.size() + 1));
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
    AppendU32(out, surface);
    AppendU32(out, grip);
    AppendU32(out, 0);
}

} // namespace

// ---------------------------------------------------------------------------
// Name look-ups

TEST(TrackPODTexturesTest, FindTerrainTextureComparesAfterTheFirstBackslash)
{
    auto track = MakeTrack();
    PutTexture(track->terrainTextures, 0, "ART\\GRASS.RAW");
    PutTexture(track->terrainTextures, 3, "ART\\ROCK.RAW");
    PutTexture(track->terrainTextures, 7, "OTHER\\ROCK.RAW"); // the later slot with the same file
    // A stored lower-case name is not found by any spelling of the query, as the -1 cases below
    // show, while a lower-case query does find an upper-case name. Only the query's case is
    // folded.
    PutTexture(track->terrainTextures, 9, "art\\sand.raw");

    struct Case
    {
        const char* query;
        int slot;
    };
    const Case cases[] = {
        {"art\\rock.raw", 3}, {"ROCK.RAW", 3},  {"MODELS\\ROCK.RAW", 3}, {"ROCK.RA", -1},
        {"ROCK.RAWX", -1},    {"sand.raw", -1}, {"ART\\SAND.RAW", -1},   {"art\\sand.raw", -1},
        {"GRASS.RAW", 0},     {"", -1},
    };
    // The folder part plays no role, so MODELS\ROCK.RAW finds slot 3, and the lowest of two
    // matching slots wins over slot 7. The rest must match in full: a name one character shorter
    // or longer gives -1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(track->FindTerrainTexture(c.query), c.slot);
    }
    // The model table is a table of its own.
    EXPECT_EQ(track->FindModelTexture("ROCK.RAW"), -1);
}

TEST(TrackPODTexturesTest, FindModelTextureOrRawFallsBackToTheRawName)
{
    auto track = MakeTrack();
    PutTexture(track->modelTextures, 4095, "ART\\BARK.RAW");
    PutTexture(track->modelTextures, 10, "ART\\LEAF.PNG");

    EXPECT_EQ(track->FindModelTexture("ART\\BARK.PNG"), -1);
    // The exact name is tried first. Only when that fails is the extension replaced by .RAW, or
    // added if there is none, so BARK.PNG and BARK both lead to BARK.RAW.
    EXPECT_EQ(track->FindModelTextureOrRaw("ART\\BARK.PNG"), 4095);
    EXPECT_EQ(track->FindModelTextureOrRaw("ART\\BARK"), 4095);
    EXPECT_EQ(track->FindModelTextureOrRaw("ART\\LEAF.PNG"), 10);
    // The fallback tries .RAW and no other extension: LEAF.TGA becomes LEAF.RAW, which is not in
    // the table, and the existing LEAF.PNG is not considered.
    EXPECT_EQ(track->FindModelTextureOrRaw("ART\\LEAF.TGA"), -1);
    EXPECT_EQ(track->FindModelTextureOrRaw(""), -1);
}

// ---------------------------------------------------------------------------
// References to terrain slots

TEST(TrackPODTexturesTest, GetHighestTextureIndexLooksAtTilesAndGroundBoxes)
{
    auto track = MakeTrack();
    // A track without textures gives 0, not -1, so the result alone does not show that slot 0 is
    // filled.
    EXPECT_EQ(track->GetHighestTextureIndex(), 0);

    // The low 12 bits of a tile are the slot: 0xF002 means slot 2 and 0x1011 means slot 17. The
    // second tile sits in the last of the 65,536 cells, so the scan has to reach the end.
    uint16_t* tiles = track->terrain.GetTileMap();
    tiles[0] = 0xF002;     // flag bits do not count
    tiles[65535] = 0x1011; // 17
    EXPECT_EQ(track->GetHighestTextureIndex(), 17);

    auto box = std::make_unique<GroundBox>();
    box->textures[5] = 0x2123; // 0x123
    track->groundBoxes.Set(2047, std::move(box));
    EXPECT_EQ(track->GetHighestTextureIndex(), 0x123);

    tiles[300] = 0x0FFF; // beyond the table: capped
    // 0x0FFF is 4,095, but the terrain table ends at slot 1023, so the result remains a valid
    // index.
    EXPECT_EQ(track->GetHighestTextureIndex(), 1023);
}

TEST(TrackPODTexturesTest, DeletingASlotRenumbersTheGroundPattern)
{
    auto track = MakeTrack();
    // Only the first width * height cells belong to the pattern, here cells 0 to 3. Cell 4 is
    // filled to show that the size is respected.
    track->groundPattern.width = 2;
    track->groundPattern.height = 2;
    track->groundPattern.cells[0] = 0x1005;
    track->groundPattern.cells[1] = 0x2007;
    track->groundPattern.cells[2] = 0x0003;
    track->groundPattern.cells[3] = 0x0005;
    track->groundPattern.cells[4] = 0x0009; // outside the pattern

    EXPECT_TRUE(track->GroundPatternUsesTexture(5));
    EXPECT_TRUE(track->GroundPatternUsesTexture(7));
    EXPECT_FALSE(track->GroundPatternUsesTexture(9));
    // The argument is a bare slot number. A cell's raw value, flags included, matches nothing.
    EXPECT_FALSE(track->GroundPatternUsesTexture(0x1005));

    // Cells naming the deleted slot fall to slot 0, higher slots move down by one and lower ones
    // stay, with the flag bits kept: 0x1005 becomes 0x1000, 0x2007 becomes 0x2006 and 0x0003 is
    // unchanged.
    track->RemoveTextureFromGroundPattern(5);
    EXPECT_EQ(track->groundPattern.cells[0], 0x1000);
    EXPECT_EQ(track->groundPattern.cells[1], 0x2006);
    EXPECT_EQ(track->groundPattern.cells[2], 0x0003);
    EXPECT_EQ(track->groundPattern.cells[3], 0x0000);
    EXPECT_EQ(track->groundPattern.cells[4], 0x0009);
    EXPECT_FALSE(track->GroundPatternUsesTexture(5));

    // A damaged size never reaches past the cells.
    track->groundPattern.width = 4096;
    track->groundPattern.height = 4096;
    track->RemoveTextureFromGroundPattern(0);
    EXPECT_EQ(track->groundPattern.cells[4], 0x0008);
    track->groundPattern.width = -1;
    // Cell 4 does hold slot 8 by now, but a negative width leaves no cells in use.
    EXPECT_FALSE(track->GroundPatternUsesTexture(8));
}

// ---------------------------------------------------------------------------
// Model texture uses

TEST(TrackPODTexturesTest, CountModelTextureUsesCountsObjectsOncePerModel)
{
    auto track = MakeTrack();
    PutTexture(track->modelTextures, 0, "ART\\BARK.RAW");
    PutTexture(track->modelTextures, 1, "ART\\LEAF.RAW");
    PutTexture(track->modelTextures, 2, "ART\\SIGN.RAW");

    std::array<int32_t, CTrackPOD::kModelTextureSlots> counts{};
    // Filled with a non-zero value to prove that the count clears the array itself and does not
    // add to what it finds.
    counts.fill(77);
    track->CountModelTextureUses(counts);
    for (int32_t c : counts)
        ASSERT_EQ(c, 0);

    // A tree names BARK on several facets and LEAF by its PNG; a sign names SIGN and BARK.
    FacetModel tree;
    tree.AddFacet("BARK.RAW");
    tree.AddFacet("BARK.RAW");
    tree.AddFacet("");
    tree.AddFacet("LEAF.PNG");
    tree.AddFacet("BARK.RAW");
    tree.AddFacet("MISSING.RAW");
    FacetModel sign;
    sign.AddFacet("SIGN.RAW");
    sign.AddFacet("BARK.RAW");
    FacetModel unused;
    unused.AddFacet("SIGN.RAW");

    // The models are local variables of this test, so an object only borrows the pointer given to
    // SetModel; the track owns the objects but not the models.
    auto place = [&](long slot, CTrackModel* model) {
        auto object = std::make_unique<TrackObject>();
        object->SetModel(model);
        track->objects.Set(slot, std::move(object));
    };
    place(0, &tree);
    place(5, &tree);
    place(16383, &tree);
    place(100, &sign);
    place(101, nullptr);

    track->CountModelTextureUses(counts);
    EXPECT_EQ(counts[0], 4); // three trees, one sign
    // The facet says LEAF.PNG while the slot holds LEAF.RAW, so the count follows the same .RAW
    // fallback as FindModelTextureOrRaw.
    EXPECT_EQ(counts[1], 3);
    // The sign is placed once. The unused model names this texture too but adds nothing, because
    // counting starts from placed objects.
    EXPECT_EQ(counts[2], 1);
    for (std::size_t i = 3; i < counts.size(); ++i)
        ASSERT_EQ(counts[i], 0) << i;
}

// ---------------------------------------------------------------------------
// Legacy palette translation

class RemapTerrainTextureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The counter separates tests within one process and the process id separates processes
        // running at once, so no two share a folder.
        static std::atomic<int> serial{0};
        root = fs::temp_directory_path() /
               ("ormel-remap-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
        // The art folder lies one level below root so that a file written outside it still falls
        // within what TearDown deletes.
        folder = root / "art";
        fs::create_directories(folder);

        // Track entries 0..245 are greys (i, i, i): a source colour (v, v, v)
        // goes to min(v, 245), so each pixel shows which palette was used.
        std::array<uint8_t, 1024> entries{};
        for (int i = 0; i < 256; ++i)
            for (int c = 0; c < 3; ++c)
                entries[static_cast<std::size_t>(i) * 4 + c] = static_cast<uint8_t>(i);
        track = MakeTrack();
        track->palette.Set("ART\\GREY.ACT", entries);
    }

    void TearDown() override
    {
        // With an error code remove_all does not throw, so a failed clean-up does not fail the
        // test.
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // An .ACT whose colour v is the grey 100 + v (triples beyond count bytes cut off).
    void WriteAct(const fs::path& relative, std::size_t count = 768)
    {
        std::vector<char> bytes(768);
        for (std::size_t i = 0; i < 256; ++i)
            for (std::size_t c = 0; c < 3; ++c)
                bytes[i * 3 + c] = static_cast<char>(std::min<std::size_t>(100 + i, 255));
        // Normalising folds art/../outside.act to root/outside.act, so the right parent folder is
        // created. The stream below is a temporary and closes at the end of its statement, before
        // any palette look-up reads the file.
        fs::create_directories((folder / relative).lexically_normal().parent_path());
        std::ofstream(folder / relative, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(count));
    }

    // Pixels 0, 1, 16, 31 in a 2 x 2 texture in slot 4, remapped; the result.
    std::vector<uint8_t> Remap(std::string_view name)
    {
        const uint8_t pixels[4] = {0, 1, 16, 31};
        PutTexture(track->terrainTextures, 4, name)->Set(name, 2, 2, pixels);
        track->RemapTerrainTexture(4, folder.string());
        // Fetched after the remap, so it does not matter whether the pixels were changed in place
        // or replaced. They are copied because the next call puts a new entry in the same slot.
        const uint8_t* out = track->terrainTextures[4]->GetPixels();
        return std::vector<uint8_t>(out, out + 4);
    }

    fs::path root;
    fs::path folder; // the art folder, inside root
    std::unique_ptr<CTrackPOD> track;
};

// The default palette's greys for colours 0, 1, 16, 31, and the .ACT's.
const std::vector<uint8_t> kWithDefault = {0x00, 0x08, 0x84, 0xF5};
// These values stay below 245 and so pass the track palette unchanged. In kWithDefault the last
// grey is 0xFF in the source palette and is limited to 245, which is 0xF5.
const std::vector<uint8_t> kWithAct = {100, 101, 116, 131};

TEST_F(RemapTerrainTextureTest, UsesTheActBesideTheRawFoundInAnyCase)
{
    WriteAct("rock.act");
    EXPECT_EQ(Remap("ART\\ROCK.RAW"), kWithAct);
    EXPECT_EQ(Remap("ART\\Rock.raw"), kWithAct);
    // The folder name contains .Raw as well, so only the extension at the end may be exchanged for
    // .ACT.
    WriteAct("Sub.Raw/stone.ACT");
    EXPECT_EQ(Remap("ART\\SUB.RAW\\STONE.RAW"), kWithAct);
}

TEST_F(RemapTerrainTextureTest, FallsBackToTheDefaultPalette)
{
    // These files are bait: a look-up that handled a case below too loosely would find one of them
    // and return kWithAct.
    WriteAct("old.act");
    WriteAct("tex.act");
    WriteAct("../outside.act");
    struct Case
    {
        const char* name;
    };
    const Case cases[] = {
        {"ART\\MISSING.RAW"},      // no .ACT
        {"ART\\TEX.PNG"},          // not a legacy texture
        {"ART\\TEX"},              // no extension
        {"ART\\OLD.RAW\\TEX.TGA"}, // ".RAW" only in a folder name
        {"ART\\..\\OUTSIDE.RAW"},  // would leave the art folder
        {"ART\\OLD.RAWX"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Remap(c.name), kWithDefault);
    }
}

TEST_F(RemapTerrainTextureTest, AShortActLeavesTheRestToTheDefaultPalette)
{
    WriteAct("short.act", 3 * 16 + 2); // colours 0..15 and part of 16
    // The file ends after 50 bytes, two bytes into colour 16. That partial colour is not used:
    // pixel 16 gives the default 0x84 and not 116.
    EXPECT_EQ(Remap("ART\\SHORT.RAW"), (std::vector<uint8_t>{100, 101, 0x84, 0xF5}));
}

TEST_F(RemapTerrainTextureTest, AnEmptySlotOrOneWithoutPixelsIsLeftAlone)
{
    WriteAct("rock.act");
    // Slot 4 is still empty here, and the next two calls use slots outside the table; all three
    // must return without effect.
    track->RemapTerrainTexture(4, folder.string());
    track->RemapTerrainTexture(-1, folder.string());
    track->RemapTerrainTexture(5000, folder.string());
    PutTexture(track->terrainTextures, 4, "ART\\ROCK.RAW");
    track->RemapTerrainTexture(4, folder.string());
    EXPECT_FALSE(track->terrainTextures[4]->HasPixels());
}

TEST(DefaultPaletteTest, StartsWithAGreyRampAndEndsInBlack)
{
    const auto& palette = BuiltInDefaultPalette();
    EXPECT_EQ(palette[0], 0x00);
    // This palette packs three bytes to a colour, unlike the track palette with its four, so
    // colour 31 starts at byte 93.
    EXPECT_EQ(palette[31 * 3], 0xFF);
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(palette[i * 3], palette[i * 3 + 1]);
        EXPECT_EQ(palette[i * 3], palette[i * 3 + 2]);
    }
    // Spot checks through the table.
    EXPECT_EQ(palette[33 * 3 + 0], 0x0A);
    EXPECT_EQ(palette[33 * 3 + 1], 0x09);
    EXPECT_EQ(palette[111 * 3 + 2], 0x23);
    EXPECT_EQ(palette[207 * 3 + 1], 0xA6);
    EXPECT_EQ(palette[207 * 3 + 2], 0xFE);
    EXPECT_EQ(palette[239 * 3 + 0], 0x9C);
    for (int i = 240 * 3; i < 768; ++i)
        ASSERT_EQ(palette[i], 0);
}

// ---------------------------------------------------------------------------
// Project file section

TEST(TrackPODTexturesTest, TheTerrainTextureSectionKeeps1024RecordsAndCountsTheRest)
{
    std::vector<uint8_t> file;
    AppendU32(file, 1030);
    // The remainders stay within the accepted ranges, surface 0 to 12 and grip 0 to 99, so values
    // read back unchanged can be told from replaced ones.
    for (int i = 0; i < 1030; ++i)
        AppendRecord(file, "ART\\T" + std::to_string(i) + ".RAW", i % 13, i % 100);
    file.push_back(0xAB); // what follows the section

    auto track = MakeTrack();
    platform::ByteReader in(file);
    ASSERT_TRUE(ReadTerrainTextureSection(in, 2, *track)) << in.Error();
    // The six surplus records are dropped but still read through, so the reader stops exactly at
    // the marker byte and the next section would start in the right place.
    EXPECT_EQ(in.Offset(), file.size() - 1);
    EXPECT_EQ(track->terrainTextures.CountFilled(), 1024u);
    EXPECT_EQ(track->loadCounters.droppedRecords, 6);
    const TextureEntry* last = track->terrainTextures[1023];
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->GetName(), "ART\\T1023.RAW");
    EXPECT_EQ(last->GetSurfaceType(), 1023 % 13);
    EXPECT_EQ(last->GetGripDepth(), 23);
    EXPECT_EQ(last->GetWidth(), 64);
    EXPECT_EQ(last->GetHeight(), 64);
    EXPECT_FALSE(last->HasPixels());
}

TEST(TrackPODTexturesTest, TheTerrainTextureSectionTakesOnlyValidSurfaceValues)
{
    std::vector<uint8_t> file;
    AppendU32(file, 2);
    // 13 and 100 are the first values past the accepted ranges. Values out of range do not fail
    // the section; they give way to surface 0 and grip 1.
    AppendRecord(file, "ART\\A.RAW", 13, 100);
    AppendRecord(file, "ART\\B.RAW", 0xFFFFFFFF, 0xFFFFFFFF);
    auto track = MakeTrack();
    platform::ByteReader in(file);
    ASSERT_TRUE(ReadTerrainTextureSection(in, 2, *track));
    for (int slot : {0, 1}) {
        ASSERT_NE(track->terrainTextures[slot], nullptr);
        EXPECT_EQ(track->terrainTextures[slot]->GetSurfaceType(), 0);
        EXPECT_EQ(track->terrainTextures[slot]->GetGripDepth(), 1);
    }
}

TEST(TrackPODTexturesTest, TheTerrainTextureSectionFailsOnShortOrImpossibleCounts)
{
    std::vector<uint8_t> full;
    AppendU32(full, 2);
    AppendRecord(full, "ART\\A.RAW", 1, 2);
    AppendRecord(full, "ART\\B.RAW", 3, 4);

    // The three cuts fall inside the count, inside the first record's name and one byte before the
    // end of the last record.
    for (std::size_t size : {std::size_t(3), std::size_t(10), full.size() - 1}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> file(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(size));
        auto track = MakeTrack();
        platform::ByteReader in(file);
        EXPECT_FALSE(ReadTerrainTextureSection(in, 2, *track));
        EXPECT_FALSE(in.Error().empty());
    }

    // A count far beyond the bytes is refused before any record is read.
    std::vector<uint8_t> huge;
    AppendU32(huge, 0xFFFFFFFF);
    AppendRecord(huge, "ART\\A.RAW", 1, 2);
    auto track = MakeTrack();
    platform::ByteReader in(huge);
    EXPECT_FALSE(ReadTerrainTextureSection(in, 2, *track));
    EXPECT_NE(in.Error().find("4294967295"), std::string::npos) << in.Error();
    EXPECT_EQ(track->terrainTextures.CountFilled(), 0u);
}

TEST(TrackPODTexturesTest, TheTerrainTextureSectionWritesFilledSlotsInOrder)
{
    auto track = MakeTrack();
    // The section stores no slot numbers. Empty slot 1 is skipped, so the second record, from slot
    // 2, would be read back into slot 1.
    PutTexture(track->terrainTextures, 0, "ART\\A.RAW")->SetSurfaceType(3);
    PutTexture(track->terrainTextures, 2, "ART\\BB.RAW")->SetGripDepth(9);

    platform::ByteWriter out;
    WriteTerrainTextureSection(out, *track);
    std::vector<uint8_t> expected;
    AppendU32(expected, 2);
    AppendRecord(expected, "ART\\A.RAW", 3, 1);
    AppendRecord(expected, "ART\\BB.RAW", 0, 9);
    EXPECT_EQ(out.Bytes(), expected);

    // Version 1 files hold the names only.
    std::vector<uint8_t> old = {2, 0, 0, 0, 2, 'X', 0, 1, 0};
    auto reread = MakeTrack();
    platform::ByteReader in(old);
    ASSERT_TRUE(ReadTerrainTextureSection(in, 1, *reread));
    EXPECT_EQ(reread->terrainTextures[0]->GetName(), "X");
    // The second record's name consists of the terminator alone. An empty name is replaced by
    // ERROR, so the slot still counts as a named texture.
    EXPECT_EQ(reread->terrainTextures[1]->GetName(), "ERROR");
    EXPECT_EQ(reread->terrainTextures[1]->GetGripDepth(), 1);
}
