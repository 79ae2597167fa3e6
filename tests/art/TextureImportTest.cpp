// Adding textures to the track and the decisions of Paste Texture and Paste
// Composite, on temporary Art folders.

#include "art/TextureImport.h"

#include "ArtTestSupport.h"
#include "art/ArtFiles.h"
#include "art/LegacyArt.h"
#include "pod/PodNames.h"
#include "render/TextureDB.h"
#include "track/TrackPOD.h"
#include "track/TrackPODArt.h"

#include <gtest/gtest.h>

using namespace arttest;

namespace {

// Gives each test its own track, texture list and temporary folder. The context only points at the
// track and list members, so whatever AddTextureToTrack changes can be read straight from them
// afterwards.
class TextureImport : public TempFolderTest
{
protected:
    // The context is filled after the base SetUp because Path is used here. The Art folder is the
    // temporary folder itself, so a file a test writes with Path(name) already lies in the Art
    // folder and needs no copying.
    void SetUp() override
    {
        TempFolderTest::SetUp();
        context.track = &track;
        context.list = &list;
        context.artFolder = Path("");
    }
    // Every slot and every list entry, to compare before and after a refusal.
    std::vector<std::string> Snapshot() const
    {
        std::vector<std::string> out;
        // The slot number is part of the string, so a texture that moves to another slot counts as
        // a change even when the set of names stays the same. Empty slots are left out, and pixels
        // are not compared.
        for (int i = 0; i < CTrackPOD::kTerrainTextureSlots; ++i)
            if (const TextureEntry* e = track.terrainTextures.Get(i))
                out.push_back(std::to_string(i) + ":" + e->GetName());
        for (int i = 0; i < list.GetCount(); ++i)
            out.push_back("list:" + list.GetName(i));
        return out;
    }
    // Lets a test show that a file was not rewritten, which its contents alone cannot prove when
    // the same bytes are written again.
    fs::file_time_type Time(const std::string& name) { return fs::last_write_time(Path(name)); }

    CTrackPOD track;
    CTextureDB list;
    TextureImportContext context;
};

TEST_F(TextureImport, NormalMapIsRefusedNamingItsBaseTwice)
{
    WriteBytes(Path("GRASS_N.PNG"), StbPng(Flat(64, 64, 128, 128, 255), 64, 64, 3));
    const auto before = Snapshot();
    const TextureAddResult r = AddTextureToTrack(context, Path("GRASS_N.PNG"), "GRASS_N.PNG");
    EXPECT_FALSE(r.added);
    ASSERT_TRUE(r.message);
    EXPECT_EQ(r.message->caption, "Normal map");
    // The quoted name is the file as chosen, while the two checks below expect the base name with
    // both the _N ending and the extension taken off.
    EXPECT_NE(r.message->text.find("\"GRASS_N.PNG\" is a NORMAL MAP"), std::string::npos);
    EXPECT_NE(r.message->text.find("beside \"GRASS\""), std::string::npos);
    EXPECT_NE(r.message->text.find("Add \"GRASS\" instead"), std::string::npos);
    EXPECT_EQ(Snapshot(), before);
    // The folder must still hold the one PNG: the refusal comes before a .RAW and .ACT are made
    // for it.
    EXPECT_EQ(Names(), std::vector<std::string>{"GRASS_N.PNG"});
}

TEST_F(TextureImport, StaleHdFileGetsItsLegacyCopyAndFreshOneWritesNothing)
{
    // No .RAW or .ACT lies beside this PNG, and a missing legacy copy counts as stale. The 128 x
    // 128 picture is reduced on the way: the entry is 64 wide, the .RAW holds one byte a pixel (64
    // x 64 = 4096) and the .ACT holds 256 colours of three bytes (768).
    WriteBytes(Path("ROCK.PNG"), StbPng(Flat(128, 128, 200, 20, 20), 128, 128, 3));
    const TextureAddResult r = AddTextureToTrack(context, Path("ROCK.PNG"), "ROCK.PNG");
    ASSERT_TRUE(r.added);
    EXPECT_EQ(r.slot, 0);
    // The list shows the .RAW name although a PNG was chosen, because textures are known to the
    // track by their legacy name.
    EXPECT_EQ(list.GetName(r.listIndex), "ART\\ROCK.RAW");
    EXPECT_EQ(track.terrainTextures.Get(0)->GetWidth(), 64);
    EXPECT_EQ(ReadBytes(Path("ROCK.RAW")).size(), 64u * 64u);
    EXPECT_EQ(ReadBytes(Path("ROCK.ACT")).size(), 768u);

    // A fresh pair: the PNG is older than both, nothing is written.
    WriteBytes(Path("SAND.PNG"), StbPng(Flat(64, 64, 220, 200, 100), 64, 64, 3));
    WriteBytes(Path("SAND.RAW"), Bytes(64 * 64, 7));
    WriteBytes(Path("SAND.ACT"), Bytes(768, 9));
    // The times are set by hand because files written one after another can end up with equal or
    // nearly equal times, and the outcome must not depend on the speed of the disk.
    SetAge(Path("SAND.PNG"), 0);
    SetAge(Path("SAND.RAW"), 100);
    SetAge(Path("SAND.ACT"), 100);
    const auto rawTime = Time("SAND.RAW");
    const TextureAddResult fresh = AddTextureToTrack(context, Path("SAND.PNG"), "SAND.PNG");
    ASSERT_TRUE(fresh.added);
    EXPECT_EQ(Time("SAND.RAW"), rawTime);
    // The filler bytes are checked as well as the time: a conversion of the sand-coloured PNG
    // within the clock's resolution could leave the time unchanged, but not 4096 sevens.
    EXPECT_EQ(ReadBytes(Path("SAND.RAW")), Bytes(64 * 64, 7));
    EXPECT_EQ(list.GetName(fresh.listIndex), "ART\\SAND.RAW");
}

// With keepHdArtOnly the entry keeps the picture's full width of 256 instead of the 64 of a legacy
// copy. Its name still ends in .RAW although no such file exists, and the folder listing at the
// end proves that none was written.
TEST_F(TextureImport, KeepHdArtOnlyDecodesInMemoryAndWritesNothing)
{
    context.keepHdArtOnly = true;
    WriteBytes(Path("moss.png"), StbPng(Flat(256, 256, 10, 200, 10), 256, 256, 3));
    const TextureAddResult r = AddTextureToTrack(context, Path("moss.png"), "moss.png");
    ASSERT_TRUE(r.added);
    EXPECT_EQ(list.GetName(r.listIndex), "ART\\MOSS.RAW");
    EXPECT_EQ(track.terrainTextures.Get(r.slot)->GetWidth(), 256);
    EXPECT_EQ(Names(), std::vector<std::string>{"moss.png"});
}

TEST_F(TextureImport, RefusalsLeaveTheTrackUnchanged)
{
    // A name longer than the game takes.
    const std::string longStem(std::size_t(ArtNameLimit()) + 1, 'L');
    WriteBytes(Path(longStem + ".RAW"), Bytes(64 * 64, 1));
    // Taken once and compared again at the very end, so the last check covers all the refusals in
    // between. The context flags set on the way stay set, which is why view-only, which refuses
    // even a good file, has to come last.
    auto before = Snapshot();
    TextureAddResult r = AddTextureToTrack(context, Path(longStem + ".RAW"), longStem + ".RAW");
    EXPECT_FALSE(r.added);
    ASSERT_TRUE(r.message);
    EXPECT_EQ(r.message->caption, "Texture name too long");
    EXPECT_EQ(r.message->text, FormatNameTooLong("ART\\", ".RAW", longStem));
    EXPECT_EQ(Snapshot(), before);

    // A .RAW whose length is no square, and a missing file: silent.
    WriteBytes(Path("ODD.RAW"), Bytes(1000, 1));
    // A .RAW has no header, so its edge can only come from its length: 1000 lies between 31 x 31 =
    // 961 and 32 x 32 = 1024 and gives no whole edge.
    for (const char* name : {"ODD.RAW", "NONE.RAW"}) {
        r = AddTextureToTrack(context, Path(name), name);
        EXPECT_FALSE(r.added);
        EXPECT_FALSE(r.message) << name;
    }
    // A broken HD file.
    WriteBytes(Path("BAD.PNG"), Bytes(40, 0x89));
    r = AddTextureToTrack(context, Path("BAD.PNG"), "BAD.PNG");
    EXPECT_FALSE(r.added);
    ASSERT_TRUE(r.message);
    EXPECT_EQ(r.message->caption, "HD texture");
    context.keepHdArtOnly = true;
    r = AddTextureToTrack(context, Path("BAD.PNG"), "BAD.PNG");
    EXPECT_FALSE(r.added);
    ASSERT_TRUE(r.message);
    EXPECT_EQ(r.message->caption, "HD texture");
    // View-only: nothing at all.
    context.viewOnly = true;
    // A well-formed 64 x 64 texture with a short name, so that view-only is the one reason left to
    // refuse it.
    WriteBytes(Path("OK.RAW"), Bytes(64 * 64, 1));
    r = AddTextureToTrack(context, Path("OK.RAW"), "OK.RAW");
    EXPECT_FALSE(r.added);
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(TextureImport, The1025thTextureIsRefusedSilently)
{
    for (int i = 0; i < CTrackPOD::kTerrainTextureSlots; ++i) {
        auto entry = std::make_unique<TextureEntry>();
        // A name is enough to occupy a slot: size zero and no pixels keep the loop cheap. The
        // names differ, so the refusal below cannot come from a duplicate.
        entry->Set("ART\\F" + std::to_string(i) + ".RAW", 0, 0, nullptr);
        track.terrainTextures.Set(i, std::move(entry));
    }
    WriteBytes(Path("LAST.RAW"), Bytes(64 * 64, 1));
    // Taken after the slots are filled and before the call, so it also shows that the list gained
    // no entry for a texture that found no slot.
    const auto before = Snapshot();
    const TextureAddResult r = AddTextureToTrack(context, Path("LAST.RAW"), "LAST.RAW");
    EXPECT_FALSE(r.added);
    EXPECT_FALSE(r.message);
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(TextureImport, LegacyTextureTakesTheFirstEmptySlotAndItsPalette)
{
    auto first = std::make_unique<TextureEntry>();
    first->Set("ART\\A.RAW", 0, 0, nullptr);
    // Slots 0 and 2 are filled and slot 1 is left empty, so an import that appended after the last
    // texture would land in slot 3 and fail the check for slot 1.
    track.terrainTextures.Set(0, std::move(first));
    auto third = std::make_unique<TextureEntry>();
    third->Set("ART\\C.RAW", 0, 0, nullptr);
    track.terrainTextures.Set(2, std::move(third));
    // Index 5 is pure red in the .ACT: it must map to the track's nearest red.
    Bytes act(768, 0);
    // An .ACT holds three bytes a colour, red first, so the red of index 5 is at 5 * 3 = 15. All
    // pixels of the .RAW are 5, so any one of them shows the mapping.
    act[15] = 255;
    WriteBytes(Path("red.act"), act);
    WriteBytes(Path("red.raw"), Bytes(32 * 32, 5));
    const TextureAddResult r = AddTextureToTrack(context, Path("red.raw"), "red.raw");
    ASSERT_TRUE(r.added);
    EXPECT_EQ(r.slot, 1);
    EXPECT_EQ(track.terrainTextures.Get(1)->GetName(), "ART\\RED.RAW");
    const uint8_t mapped = track.terrainTextures.Get(1)->GetPixels()[0];
    // Compared with the palette's own search rather than a fixed index, so the test holds whatever
    // colours the track's palette starts with.
    EXPECT_EQ(mapped, track.palette.FindNearest(255, 0, 0));
}

TEST(TextureImportRules, NamesSizesAndTileOrder)
{
    EXPECT_TRUE(IsPastableTextureSize(64, 64));
    EXPECT_TRUE(IsPastableTextureSize(256, 256));
    // Being square is not enough: 128 x 128 is refused between two accepted sizes, and 64 x 256 is
    // refused although each side alone would do.
    EXPECT_FALSE(IsPastableTextureSize(128, 128));
    EXPECT_FALSE(IsPastableTextureSize(64, 256));
    EXPECT_EQ(CutTypedTextureName("rock.raw"), "rock");
    EXPECT_EQ(CutTypedTextureName(std::string(40, 'x')), std::string(31, 'x'));
    // The first digit is the column and the second the row, and the names run row by row: 3
    // columns by 2 rows give 00, 10, 20 and then 01, 11, 21.
    EXPECT_EQ(CompositeTileNames("ROAD", 3, 2),
              (std::vector<std::string>{"ROAD00", "ROAD10", "ROAD20", "ROAD01", "ROAD11", "ROAD21"}));
    EXPECT_EQ(TrackTextureNameForPath("/x/y/rock.png"), "ART\\ROCK.RAW");
    EXPECT_EQ(NotUniqueText("a"), "\"a\" is not unique.\nPlease try a different name.");
}

TEST_F(TextureImport, CompositeConflictsAreFoundBeforeAnythingIsWritten)
{
    EXPECT_FALSE(FindCompositeConflict(track, Path(""), "ROAD", 3, 2));
    // The lower-case file must be found for the upper-case tile name. Its 30 zero bytes are no
    // usable picture, which does not matter: the presence of the name is the conflict.
    WriteBytes(Path("road11.tga"), Bytes(30, 0));
    const auto conflict = FindCompositeConflict(track, Path(""), "ROAD", 3, 2);
    ASSERT_TRUE(conflict);
    EXPECT_EQ(*conflict, "ROAD11.TGA is already in the art folder.");
    EXPECT_EQ(
        CompositeConflictText(*conflict),
        "ROAD11.TGA is already in the art folder.\n\nNothing has been written.  Choose another base name.");
    // Now both conflicts exist at once, the file for ROAD11 and the track entry for ROAD10, and
    // the one for ROAD10 is reported. It also comes first in tile order.
    auto entry = std::make_unique<TextureEntry>();
    entry->Set("ART\\ROAD10.RAW", 0, 0, nullptr);
    track.terrainTextures.Set(0, std::move(entry));
    EXPECT_EQ(*FindCompositeConflict(track, Path(""), "ROAD", 3, 2),
              "The track already has a texture called ROAD10.");
}

TEST_F(TextureImport, CompositeTilesAreWrittenInEachFormat)
{
    TextureCutState state;
    state.baseName = "ROAD";
    state.tileSize = 32;
    state.columns = 2;
    state.rows = 1;
    state.sourceKind = kCutTrueColour;
    BgrImage image;
    image.width = 70;
    image.height = 33;
    // Rows are padded to four bytes: 70 pixels take 210 bytes, and (210 + 3) & ~3 gives 212.
    image.stride = (70 * 3 + 3) & ~3;
    image.pixels.assign(std::size_t(image.stride) * 33, 0);
    // Only the red byte, the third in blue-green-red order, is set, and only from x = 32 on. A
    // tile of column 1 cut even one pixel too far left would begin with black.
    for (int y = 0; y < 33; ++y)
        for (int x = 0; x < 70; ++x)
            image.pixels[std::size_t(y * image.stride + x * 3 + 2)] = uint8_t(x >= 32 ? 255 : 0);
    IndexedImage none;
    std::string path, err;
    state.format = 1;
    ASSERT_TRUE(WriteCompositeTile(Path(""), state, none, image, 1, 0, path, err)) << err;
    EXPECT_EQ(path, Path("ROAD10.TGA"));
    const Bytes tga = ReadBytes(path);
    // An uncompressed TGA: 18 bytes of header, then 32 x 32 pixels of three bytes. Byte 12 is the
    // low byte of the width.
    ASSERT_EQ(tga.size(), 18u + 32 * 32 * 3);
    EXPECT_EQ(tga[12], 32);
    EXPECT_EQ(tga[18 + 2], 255); // red: the tile starts at column 32
    state.format = 2;
    ASSERT_TRUE(WriteCompositeTile(Path(""), state, none, image, 0, 0, path, err)) << err;
    EXPECT_EQ(ReadBytes(Path("ROAD00.RAW")).size(), 32u * 32u);
    EXPECT_EQ(ReadBytes(Path("ROAD00.ACT")).size(), 768u);
    // A tile that leaves the picture is refused.
    state.format = 0;
    // Column 2 would cover x = 64 to 95, but the picture ends at 69. The same call shape succeeded
    // for columns 0 and 1.
    EXPECT_FALSE(WriteCompositeTile(Path(""), state, none, image, 2, 0, path, err));

    // 8-bit: the image's own palette, tiles cut at their origin.
    TextureCutState s8 = state;
    s8.sourceKind = kCutSource8;
    s8.format = 2;
    // With the overlap on, legacy tiles start closer together than their own size. Turning it off
    // puts column 1 exactly at x = 32, where the test pattern changes.
    s8.borderOverlap = false;
    IndexedImage indexed;
    indexed.width = 64;
    indexed.height = 32;
    indexed.stride = 64;
    indexed.pixels.assign(64 * 32, 1);
    // Changes only the right half of the first row, pixels 32 to 63, to 2. The first byte of tile
    // 1 is therefore 2 if the cut starts at column 32, and 1 if it starts any earlier.
    std::fill(indexed.pixels.begin() + 32, indexed.pixels.begin() + 64, uint8_t(2));
    indexed.palette.assign(768, 3);
    s8.baseName = "IDX";
    ASSERT_TRUE(WriteCompositeTile(Path(""), s8, indexed, BgrImage{}, 1, 0, path, err)) << err;
    // The names read here end in lower case, unlike those of the true-colour tiles above, which
    // matters on a file system that tells case apart.
    const Bytes raw = ReadBytes(Path("IDX10.raw"));
    ASSERT_EQ(raw.size(), 32u * 32u);
    EXPECT_EQ(raw[0], 2);
    EXPECT_EQ(ReadBytes(Path("IDX10.act")), Bytes(768, 3));
}

// A texture chosen from a folder the project's loader does not search comes
// with the project when it is opened again.
class OutsideTexture : public TextureImport
{
protected:
    // Moves the Art folder down to art/ so that mine/ beside it is a place outside the project.
    // This has to follow the base SetUp, which sets the Art folder to the temporary folder itself.
    void SetUp() override
    {
        TextureImport::SetUp();
        fs::create_directories(Path("art"));
        fs::create_directories(Path("mine"));
        context.artFolder = Path("art");
    }
    // The pixels a reopened project gets for a stored name: a new track that
    // knows only the name, filled by the loader from the Art folder.
    Bytes Reopened(const std::string& name)
    {
        CTrackPOD reopened;
        // The callback decodes from art/ alone. A picture that was left behind in mine/ therefore
        // cannot be found here, which is what makes the comparison with Session a proof that the
        // copy took place.
        reopened.SetHDTextureCallback(
            [&](const std::string& n, int, std::span<uint8_t> pixels, std::span<uint8_t, 768> palette) {
                return trackart::DecodeHDTexture(reopened, Path("art"), n, pixels, palette);
            });
        auto entry = std::make_unique<TextureEntry>();
        entry->Set(name, 64, 64, nullptr);
        reopened.terrainTextures.Set(0, std::move(entry));
        std::string report;
        EXPECT_TRUE(reopened.LoadTextures(Path("art"), report)) << report;
        const TextureEntry* e = reopened.terrainTextures.Get(0);
        // The pixels are copied out because the track that owns them ends with this function.
        // Width and height are read back after loading, so a size other than the 64 set above is
        // followed.
        return Bytes(e->GetPixels(),
                     e->GetPixels() + std::size_t(e->GetWidth()) * std::size_t(e->GetHeight()));
    }
    // Empty Art and mine folders, an empty track and list, the Art folder's
    // files, and the chosen file in mine/ (a dirt.raw with its palette).
    void StartCase(const std::vector<std::pair<std::string, Bytes>>& art, const std::string& chosen,
                   const Bytes& chosenBytes, const Bytes& act)
    {
        // Several cases run inside one test and share the fixture, so files, slots and list
        // entries of the case before must all go. A leftover name would be refused as a duplicate
        // and hide the result under test.
        fs::remove_all(Path("art"));
        fs::remove_all(Path("mine"));
        fs::create_directories(Path("art"));
        fs::create_directories(Path("mine"));
        track.terrainTextures.Clear();
        list.Clear();
        for (const auto& [name, bytes] : art)
            WriteBytes(Path("art/" + name), bytes);
        WriteBytes(Path("mine/" + chosen), chosenBytes);
        if (chosen == "dirt.raw")
            WriteBytes(Path("mine/dirt.act"), act);
    }
    // The pixels the running track shows for a slot, in the same form as Reopened returns them, so
    // the two can be compared directly.
    Bytes Session(int slot)
    {
        const TextureEntry* e = track.terrainTextures.Get(slot);
        return Bytes(e->GetPixels(),
                     e->GetPixels() + std::size_t(e->GetWidth()) * std::size_t(e->GetHeight()));
    }
};

TEST_F(OutsideTexture, ItsFilesAreCopiedAndTheReopenedProjectShowsTheSamePicture)
{
    // A PNG with its legacy pair, a .RAW with its palette, and (keep-HD-art-only) the PNG alone.
    Bytes gradient;
    // Each channel changes in its own way across the picture, so a flipped, shifted or
    // channel-swapped copy would not compare equal as a flat colour would.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            gradient.insert(gradient.end(), {uint8_t(x * 4), uint8_t(y * 4), uint8_t(255 - x * 2)});
    const Bytes png = StbPng(gradient, 64, 64, 3);
    WriteBytes(Path("mine/Rock.png"), png);
    Bytes raw(64 * 64);
    // 7 shares no factor with 256, so each run of 256 bytes uses all indices once, and the whole
    // palette takes part in the mapping.
    for (std::size_t i = 0; i < raw.size(); ++i)
        raw[i] = uint8_t(i * 7);
    Bytes act(768);
    for (std::size_t i = 0; i < act.size(); ++i)
        act[i] = uint8_t(255 - i / 3);
    WriteBytes(Path("mine/dirt.raw"), raw);
    WriteBytes(Path("mine/dirt.act"), act);
    Bytes mossy;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            mossy.insert(mossy.end(), {uint8_t(x * 2), uint8_t(200 - y), uint8_t((x ^ y) & 0xFF)});
    WriteBytes(Path("mine/moss.png"), StbPng(mossy, 128, 128, 3));

    TextureAddResult r = AddTextureToTrack(context, Path("mine/Rock.png"), "Rock.png");
    ASSERT_TRUE(r.added);
    EXPECT_FALSE(r.message);
    EXPECT_EQ(track.terrainTextures.Get(r.slot)->GetName(), "ART\\ROCK.RAW");
    EXPECT_EQ(Names("art"), (std::vector<std::string>{"Rock.ACT", "Rock.RAW", "Rock.png"}));
    EXPECT_EQ(ReadBytes(Path("art/Rock.png")), png);
    // The legacy pair exists in both folders with the same bytes: art/ holds copies, not a second
    // conversion that might differ.
    EXPECT_EQ(ReadBytes(Path("art/Rock.RAW")), ReadBytes(Path("mine/Rock.RAW")));
    EXPECT_EQ(ReadBytes(Path("art/Rock.ACT")), ReadBytes(Path("mine/Rock.ACT")));
    // The copies are no newer than their picture: nothing rebuilds them.
    EXPECT_FALSE(IsLegacyArtStale(Path("art/Rock.png"), Path("art/Rock.RAW")));
    EXPECT_EQ(Reopened("ART\\ROCK.RAW"), Session(r.slot));

    r = AddTextureToTrack(context, Path("mine/dirt.raw"), "dirt.raw");
    ASSERT_TRUE(r.added);
    EXPECT_EQ(ReadBytes(Path("art/dirt.raw")), raw);
    EXPECT_EQ(ReadBytes(Path("art/dirt.act")), act);
    EXPECT_EQ(Reopened("ART\\DIRT.RAW"), Session(r.slot));

    context.keepHdArtOnly = true;
    r = AddTextureToTrack(context, Path("mine/moss.png"), "moss.png");
    ASSERT_TRUE(r.added);
    EXPECT_EQ(ReadBytes(Path("art/moss.png")), ReadBytes(Path("mine/moss.png")));
    EXPECT_FALSE(IsExistingFile(Path("art/moss.RAW")));
    EXPECT_EQ(Reopened("ART\\MOSS.RAW"), Session(r.slot));

    // Files the loader finds where they are stay there: the Art folder itself,
    // and the ART folder beside the project.
    track.sourcePath = Path("mine/track.oml");
    fs::create_directories(Path("mine/ART"));
    WriteBytes(Path("mine/ART/sand.raw"), raw);
    WriteBytes(Path("art/lava.raw"), raw);
    // Listed after lava.raw is written, so that file belongs to the expected state and any further
    // name would be a copy that was not needed.
    const auto before = Names("art");
    ASSERT_TRUE(AddTextureToTrack(context, Path("mine/ART/sand.raw"), "sand.raw").added);
    ASSERT_TRUE(AddTextureToTrack(context, Path("art/lava.raw"), "lava.raw").added);
    EXPECT_EQ(Names("art"), before);
}

TEST_F(OutsideTexture, ANameTakenInTheArtFolderIsNeverReplaced)
{
    struct Case
    {
        const char* label;
        std::vector<std::pair<std::string, Bytes>> art; // the Art folder before
        std::string chosen;                             // in mine/
        Bytes chosenBytes;
        bool keepHd;
        bool added;
    };
    const Bytes png = StbPng(Flat(64, 64, 200, 30, 30), 64, 64, 3);
    // Same size as the first PNG and different in colour only, so the clash has to be found by
    // comparing contents, not names or dimensions.
    const Bytes otherPng = StbPng(Flat(64, 64, 30, 30, 200), 64, 64, 3);
    const Bytes raw(64 * 64, 5);
    const Bytes act(768, 6);
    // A name taken in art/ is accepted only when the bytes are the same. The other refusals
    // concern what the loader would do on reopening: a stray .RAW read before the chosen picture,
    // or a PNG that would win over the TGA or rebuild the .RAW. Names in both cases of letters
    // appear because a clash must not depend on them.
    const Case cases[] = {
        {"a different PNG of that name", {{"ROCK.PNG", otherPng}}, "rock.png", png, false, false},
        {"the same PNG is used as it is", {{"rock.png", png}}, "rock.png", png, false, true},
        {"a .RAW of that name without its picture", {{"rock.raw", raw}}, "rock.png", png, false, false},
        {"a .RAW would be read in place of the picture", {{"ROCK.RAW", raw}}, "rock.png", png, true, false},
        {"a PNG would be taken in place of the TGA",
         {{"rock.png", png}},
         "rock.tga",
         MakeTga(Flat(64, 64, 9, 9, 9), 64, 64),
         false,
         false},
        {"a different palette of that name", {{"dirt.act", Bytes(768, 1)}}, "dirt.raw", raw, false, false},
        {"an HD picture would rebuild the .RAW", {{"dirt.png", png}}, "dirt.raw", raw, false, false},
        {"a different .RAW of that name", {{"DIRT.RAW", Bytes(64 * 64, 4)}}, "dirt.raw", raw, false, false},
        {"the same pair is used as it is",
         {{"dirt.raw", raw}, {"dirt.act", act}},
         "dirt.raw",
         raw,
         false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        StartCase(c.art, c.chosen, c.chosenBytes, act);
        const auto before = Names("art");
        // Assigned in each round, since the context keeps its flags from the case before.
        context.keepHdArtOnly = c.keepHd;
        const TextureAddResult r = AddTextureToTrack(context, Path("mine/" + c.chosen), c.chosen);
        EXPECT_EQ(r.added, c.added);
        // Whatever happens, what was in the Art folder is as it was.
        for (const auto& [name, bytes] : c.art)
            EXPECT_EQ(ReadBytes(Path("art/" + name)), bytes) << name;
        if (c.added) {
            EXPECT_EQ(Session(r.slot), Reopened(track.terrainTextures.Get(r.slot)->GetName()));
            continue;
        }
        // Checked without stopping the test, and the round is then left early, so one failing case
        // neither reads a missing message nor hides the cases after it.
        EXPECT_TRUE(r.message);
        if (!r.message)
            continue;
        EXPECT_EQ(r.message->caption, "Texture not added");
        EXPECT_NE(
            r.message->text.find("\"" + c.chosen + "\" is in a folder that the project does not look in"),
            std::string::npos)
            << r.message->text;
        // A refusal must not leave half a copy behind, such as the .RAW without its palette, nor a
        // slot or list entry without files.
        EXPECT_EQ(Names("art"), before);
        EXPECT_EQ(track.terrainTextures.CountFilled(), 0u);
        EXPECT_EQ(list.GetCount(), 0);
    }
}

// The copies are made late, but the texture list can still refuse the texture
// after them: the refused call takes back what it copied, and only that.
TEST_F(OutsideTexture, ARefusalAfterTheCopyTakesBackWhatItCopied)
{
    const Bytes png = StbPng(Flat(64, 64, 200, 30, 30), 64, 64, 3);
    const Bytes raw(64 * 64, 5);
    const Bytes act(768, 6);
    const struct
    {
        const char* label;
        std::vector<std::pair<std::string, Bytes>> art; // the Art folder before
        std::string chosen;                             // in mine/
        Bytes chosenBytes;
        bool keepHd;
    } cases[] = {
        {"a .RAW with its palette", {}, "dirt.raw", raw, false},
        {"a .RAW whose palette the Art folder holds already", {{"dirt.act", act}}, "dirt.raw", raw, false},
        {"a PNG and its legacy pair", {}, "rock.png", png, false},
        {"a PNG kept alone", {}, "rock.png", png, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        StartCase(c.art, c.chosen, c.chosenBytes, act);
        // The list already shows a texture of that name: it takes no second one.
        const std::string name = TrackTextureNameForPath(c.chosen);
        // Only the list is given the name; the track's slots stay empty. The checks made before
        // copying thus find nothing wrong, and the refusal comes from the list after the files are
        // in art/.
        ASSERT_GE(list.Add(raw, 64, 64, name), 0);
        context.keepHdArtOnly = c.keepHd;
        const TextureAddResult r = AddTextureToTrack(context, Path("mine/" + c.chosen), c.chosen);
        EXPECT_FALSE(r.added);
        EXPECT_EQ(track.terrainTextures.CountFilled(), 0u);
        // Built from the case itself, so the expected listing does not depend on the code under
        // test. A case here has one file at most, so the order of names plays no part.
        std::vector<std::string> before;
        for (const auto& [file, bytes] : c.art)
            before.push_back(file);
        EXPECT_EQ(Names("art"), before);
        for (const auto& [file, bytes] : c.art)
            EXPECT_EQ(ReadBytes(Path("art/" + file)), bytes) << file;
    }
}

} // namespace
