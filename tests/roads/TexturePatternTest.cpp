/*
 * Checks how a rectangle of track tiles is captured into a CTexturePattern, stamped onto a track,
 * written to bytes and read back, and shown as a preview. The helpers build small tracks whose
 * textures are single flat colours, so one preview byte tells which texture was drawn. Stamping
 * reaches the outside only through hooks; here they load fake textures into the same track and
 * write what they were asked into a StampLog. The tests then compare that log with the tiles left
 * on the track.
 */
#include "roads/TexturePattern.h"

#include "track/TrackPOD.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// Entry i is {i, i, 255 - i}, so the first and third channels differ and a swapped channel order
// shows up: entry 10 is {10, 10, 245}.
PatternPalette GreyPalette()
{
    PatternPalette palette{};
    for (int i = 0; i < 256; ++i)
        palette[static_cast<std::size_t>(i)] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i),
                                                static_cast<uint8_t>(255 - i), 0};
    return palette;
}

// A 64-pixel texture filled with one value.
void AddTexture(CTrackPOD& track, int slot, const std::string& name, uint8_t value)
{
    std::vector<uint8_t> pixels(64 * 64, value);
    auto entry = std::make_unique<TextureEntry>();
    entry->Set(name, 64, 64, pixels.data());
    track.terrainTextures.Set(slot, std::move(entry));
}

// Returns a reference into the row-major tile map, so tests both read and write through it. Column
// and row must lie inside the world, as they are not checked here. The value holds the texture
// slot in its low bits and the turn flags above: 0x4007 is slot 7 with flag 0x4000.
uint16_t& Tile(CTrackPOD& track, int column, int row)
{
    return track.terrain.GetTileMap()[static_cast<std::size_t>(row) * track.GetWorldCells() +
                                      static_cast<std::size_t>(column)];
}

struct StampLog
{
    // Entries read "path|name" and are added before refuseLoad is looked at, so a refused request
    // is listed too.
    std::vector<std::string> loaded;
    std::vector<std::string> errors;
    int questions = 0;
    // The reply to the question about missing textures. It is read when the question is asked, not
    // when the hooks are made.
    bool answer = true;
    bool refuseLoad = false;
};

// The hooks hold references to track and log, so both must outlive them.
PatternStampHooks Hooks(CTrackPOD& track, StampLog& log)
{
    PatternStampHooks hooks;
    hooks.loadTexture = [&track, &log](const std::string& path, const std::string& name) {
        log.loaded.push_back(path + "|" + name);
        if (log.refuseLoad)
            return false;
        // On an empty track the first load may land in slot 0, whose plain tile value looks the
        // same as an unpainted tile.
        const long slot = track.terrainTextures.FirstFree();
        // The hook receives the bare name; the prefix goes back on so that a lookup of "ART\GRASS"
        // finds the new entry.
        AddTexture(track, static_cast<int>(slot), "ART\\" + name, 9);
        return true;
    };
    hooks.askLoadMissing = [&log] {
        ++log.questions;
        return log.answer;
    };
    hooks.showError = [&log](const std::string& text) { log.errors.push_back(text); };
    return hooks;
}

} // namespace

TEST(TexturePattern, CaptureSizesAndPreviewTileSizes)
{
    CTrackPOD track;
    AddTexture(track, 1, "ART\\A", 3);
    struct Case
    {
        int width, height;
        bool ok;
        int previewWidth, previewHeight;
    };
    // From 2 to 32 tiles pass: a lone tile and a side of 33 are refused. The pixels per tile
    // shrink as the pattern grows: 32 for 2x1 and 3x3, 4 for 31x5 (124x20), 2 for 32x32.
    const Case cases[] = {{1, 1, false, 0, 0},    {33, 1, false, 0, 0}, {2, 1, true, 64, 32},
                          {32, 32, true, 64, 64}, {3, 3, true, 96, 96}, {31, 5, true, 124, 20},
                          {1, 2, true, 32, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        CTexturePattern pattern;
        // Both corners belong to the area, hence the - 1: a width of 33 runs from column 10 to 42.
        const bool ok =
            pattern.BuildFromArea(track, GreyPalette(), 10, 20, 10 + c.width - 1, 20 + c.height - 1);
        EXPECT_EQ(ok, c.ok);
        if (ok) {
            EXPECT_EQ(pattern.PreviewWidth(), c.previewWidth);
            EXPECT_EQ(pattern.PreviewHeight(), c.previewHeight);
            EXPECT_EQ(pattern.previewPixels.size(), std::size_t(c.previewWidth * c.previewHeight));
            EXPECT_TRUE(pattern.HasPreviewMarker());
        }
    }
}

TEST(TexturePattern, CaptureNumbersTexturesBySlotAndDrawsRowZeroAtTheBottom)
{
    CTrackPOD track;
    AddTexture(track, 3, "ART\\THREE", 30);
    AddTexture(track, 7, "ART\\SEVEN", 70);
    // The higher slot is placed first, so numbering by order of appearance would give a different
    // result from numbering by slot.
    Tile(track, 5, 5) = 0x4007; // a quarter turn on slot 7
    Tile(track, 6, 5) = 0x0003;
    CTexturePattern pattern;
    ASSERT_TRUE(pattern.BuildFromArea(track, GreyPalette(), 5, 5, 6, 5));
    EXPECT_EQ(pattern.textureNames, (std::vector<std::string>{"ART\\THREE", "ART\\SEVEN"}));
    // A cell holds an index into textureNames, not a slot, and keeps the flags: 0x4007 becomes
    // 0x4001 because slot 7 is the second name.
    EXPECT_EQ(pattern.Cell(0, 0), 0x4001);
    EXPECT_EQ(pattern.Cell(1, 0), 0x0000);
    // 2 x 1 at 32 a tile: the left tile is slot 7's colour, the right slot 3's.
    EXPECT_EQ(pattern.previewPixels[0], 70);
    EXPECT_EQ(pattern.previewPixels[32], 30);
    // The colour table holds the palette as blue, green, red.
    EXPECT_EQ(pattern.PaletteColour(10)[0], 245);
    EXPECT_EQ(pattern.PaletteColour(10)[2], 10);

    CTrackPOD tall;
    AddTexture(tall, 1, "ART\\LOW", 11);
    AddTexture(tall, 2, "ART\\HIGH", 22);
    Tile(tall, 0, 0) = 1; // pattern row 0
    Tile(tall, 0, 1) = 2; // pattern row 1
    CTexturePattern column;
    ASSERT_TRUE(column.BuildFromArea(tall, GreyPalette(), 0, 0, 0, 1));
    EXPECT_EQ(column.previewPixels.front(), 22); // top of the picture: row 1
    EXPECT_EQ(column.previewPixels.back(), 11);
}

TEST(TexturePattern, StampWithAlwaysLoadOnAndOff)
{
    CTrackPOD source;
    AddTexture(source, 1, "ART\\ROAD", 5);
    AddTexture(source, 2, "ART\\GRASS", 6);
    Tile(source, 0, 0) = 0x1001;
    Tile(source, 1, 0) = 0x0002;
    Tile(source, 0, 1) = 0x0002;
    Tile(source, 1, 1) = 0x0001;
    CTexturePattern pattern;
    ASSERT_TRUE(pattern.BuildFromArea(source, GreyPalette(), 0, 0, 1, 1));

    {
        SCOPED_TRACE("No at the question paints nothing");
        CTrackPOD track;
        // ROAD is present and only GRASS is missing, which is enough to raise the question.
        AddTexture(track, 4, "ART\\ROAD", 5);
        StampLog log;
        log.answer = false;
        EXPECT_FALSE(pattern.PaintOntoTrack(track, 10, 10, 11, 11, false, "/art", Hooks(track, log)));
        EXPECT_EQ(log.questions, 1);
        EXPECT_TRUE(log.loaded.empty());
        // This cell needs only ROAD, yet stays bare: a No stops the whole stamp, not just the
        // cells with missing textures.
        EXPECT_EQ(Tile(track, 10, 10), 0);
        EXPECT_EQ(Tile(track, 11, 10), 0);
    }
    {
        SCOPED_TRACE("Yes loads and paints");
        CTrackPOD track;
        // Fills slot 0 so that GRASS loads into a higher slot and its tiles can be told from
        // unpainted ones.
        AddTexture(track, 0, "ART\\BASE", 1);
        AddTexture(track, 4, "ART\\ROAD", 5);
        StampLog log;
        EXPECT_TRUE(pattern.PaintOntoTrack(track, 10, 10, 11, 11, false, "/art", Hooks(track, log)));
        EXPECT_EQ(log.questions, 1);
        // Two cells use GRASS, but it is loaded once.
        EXPECT_EQ(log.loaded, (std::vector<std::string>{"/art/GRASS|GRASS"}));
        const int grass = track.FindTerrainTexture("ART\\GRASS");
        ASSERT_GT(grass, 0);
        // The index is turned back into this track's slot and the flag kept: 0x1001 in the source,
        // index 0 in the pattern, slot 4 here.
        EXPECT_EQ(Tile(track, 10, 10), 0x1004);
        EXPECT_EQ(Tile(track, 11, 10), grass);
        EXPECT_EQ(Tile(track, 11, 11), 4);
    }
    {
        SCOPED_TRACE("Always load asks nothing");
        CTrackPOD track;
        StampLog log;
        EXPECT_TRUE(pattern.PaintOntoTrack(track, 0, 0, 1, 1, true, "/art", Hooks(track, log)));
        EXPECT_EQ(log.questions, 0);
        // The track starts empty, so both ROAD and GRASS have to be loaded.
        EXPECT_EQ(log.loaded.size(), 2u);
    }
    {
        SCOPED_TRACE("A refused load stops the stamp");
        CTrackPOD track;
        StampLog log;
        log.refuseLoad = true;
        EXPECT_FALSE(pattern.PaintOntoTrack(track, 0, 0, 1, 1, true, "/art", Hooks(track, log)));
        // A single message, although GRASS is missing as well: the first failure ends the loading.
        EXPECT_EQ(log.errors, (std::vector<std::string>{"Can't load texture: \"ROAD\"!"}));
        EXPECT_EQ(Tile(track, 0, 0), 0);
    }
}

TEST(TexturePattern, StampCutsToTheArea)
{
    CTrackPOD track;
    AddTexture(track, 1, "ART\\A", 1);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            Tile(track, c, r) = 1;
    CTexturePattern pattern;
    ASSERT_TRUE(pattern.BuildFromArea(track, GreyPalette(), 0, 0, 3, 3));
    StampLog log;
    // The area is 2 columns by 6 rows and the pattern 4 by 4, so columns are cut off while the
    // last two rows stay bare; the pattern is not repeated to fill them.
    ASSERT_TRUE(pattern.PaintOntoTrack(track, 20, 20, 21, 25, false, "/art", Hooks(track, log)));
    int painted = 0;
    // The scan reaches past the area on all sides, so tiles painted outside it would be counted,
    // and it leaves out the source tiles at 0 to 3.
    for (int r = 18; r < 30; ++r)
        for (int c = 18; c < 30; ++c)
            painted += Tile(track, c, r) == 1;
    EXPECT_EQ(painted, 2 * 4);
}

TEST(TexturePattern, UnsafeTextureNamesAreRefusedBeforeAnythingIsLoaded)
{
    struct Case
    {
        const char* name;
        bool safe;
    };
    const Case cases[] = {{"ART\\ROAD.RAW", true}, {"ROAD", true},         {"art\\road", true},
                          {"ART\\..\\x", false},   {"ART\\sub\\x", false}, {"ART\\/etc/passwd", false},
                          {"C:x", false},          {"..", false},          {"ART\\", false},
                          {"/abs", false}};
    for (const Case& c : cases)
        EXPECT_EQ(IsSafePatternTextureName(c.name), c.safe) << c.name;

    CTexturePattern pattern;
    pattern.width = 2;
    pattern.height = 1;
    // The good name comes first and is missing from the track too, so checking names one at a time
    // while loading would already have loaded it.
    pattern.textureNames = {"ART\\GOOD", "ART\\..\\x"};
    pattern.cells[1] = 1;
    pattern.previewPixels.assign(8 * 4, 0);
    CTrackPOD track;
    StampLog log;
    EXPECT_FALSE(pattern.PaintOntoTrack(track, 0, 0, 1, 0, true, "/art", Hooks(track, log)));
    EXPECT_TRUE(log.loaded.empty());
    // The message quotes the name in full, with its prefix, unlike the one for a refused load.
    EXPECT_EQ(log.errors, (std::vector<std::string>{"Can't load texture: \"ART\\..\\x\"!"}));
    EXPECT_EQ(log.questions, 0);
}

TEST(TexturePattern, FileRecordRoundTripKeepsRoadSetData)
{
    CTrackPOD track;
    AddTexture(track, 2, "ART\\R", 4);
    CTexturePattern pattern;
    ASSERT_TRUE(pattern.BuildFromArea(track, GreyPalette(), 0, 0, 2, 0));
    pattern.name = "Straight";
    pattern.folder = "Road";
    pattern.straightDirection = 1;
    pattern.customJoins = 1;
    pattern.joins = {{0, 1, 2, -1}};
    pattern.surfaces = {{"ART\\R", 2, 30}};
    PatternFileRecord record;
    ASSERT_TRUE(pattern.MakeWriteRecord(record));
    platform::ByteWriter writer;
    // Zero means success for both the write and the read.
    ASSERT_EQ(WritePatternRecord(writer, record), 0);
    std::vector<uint8_t> bytes = writer.Take();
    platform::ByteReader reader(bytes);
    PatternFileRecord back;
    ASSERT_EQ(ReadPatternRecord(reader, back, kPatternPreviewHeaderSize), 0);
    CTexturePattern again;
    ASSERT_TRUE(again.FromFileRecord(back));
    EXPECT_EQ(again.name, "Straight");
    EXPECT_EQ(again.folder, "Road");
    EXPECT_EQ(again.straightDirection, 1);
    EXPECT_EQ(again.joins, (std::vector<PieceJoin>{{0, 1, 2, -1}}));
    EXPECT_EQ(again.surfaces, pattern.surfaces);
    EXPECT_EQ(again.previewPixels, pattern.previewPixels);
    EXPECT_EQ(again.textureNames, pattern.textureNames);
    EXPECT_TRUE(again.HasPreviewMarker());

    // A copy of the pattern that was just written, so the empty name alone accounts for the
    // refusal.
    CTexturePattern unnamed = pattern;
    unnamed.name.clear();
    EXPECT_FALSE(unnamed.MakeWriteRecord(record));
}

TEST(TexturePattern, OlderPreviewsAreCroppedForDisplay)
{
    struct Case
    {
        int tile, shownTile;
    };
    // Tiles of 8 pixels are shown at 16, and tiles of 64 lose their border and are shown at 60.
    for (Case c : {Case{8, 16}, Case{64, 60}}) {
        CTexturePattern pattern;
        pattern.width = 2;
        pattern.height = 1;
        pattern.previewHeader.assign(kPatternPreviewHeaderSize, 0);
        // The header keeps the width at byte 4 and the height at byte 8. The height is negative,
        // which in a Windows bitmap header means the top row comes first.
        platform::WriteU32LE(pattern.previewHeader.data() + 4, static_cast<uint32_t>(2 * c.tile));
        platform::WriteU32LE(pattern.previewHeader.data() + 8, static_cast<uint32_t>(-c.tile));
        pattern.previewPixels.resize(static_cast<std::size_t>(2 * c.tile * c.tile));
        // Every pixel holds its own column number, so the first shown pixel tells how many columns
        // were cut from the left.
        for (std::size_t i = 0; i < pattern.previewPixels.size(); ++i)
            pattern.previewPixels[i] = static_cast<uint8_t>(i % static_cast<std::size_t>(2 * c.tile));
        int w = 0;
        int h = 0;
        std::vector<uint8_t> shown = pattern.DisplayPixels(w, h);
        EXPECT_EQ(w, 2 * c.shownTile);
        EXPECT_EQ(h, c.shownTile);
        ASSERT_EQ(shown.size(), std::size_t(w * h));
        if (c.tile == 64) {
            EXPECT_EQ(shown[0], 2); // 2 pixels of border cut from each side
        }
    }
}

TEST(TexturePattern, FitPreview)
{
    CTexturePattern pattern;
    pattern.previewPixels.assign(64 * 64, 0);
    int w = 0;
    int h = 0;
    // The square preview keeps its proportions, so the shorter side of the 90x60 box decides:
    // 60x60. A box without width is refused below.
    ASSERT_TRUE(pattern.FitPreview(90, 60, w, h));
    EXPECT_EQ(w, 60);
    EXPECT_EQ(h, 60);
    EXPECT_FALSE(pattern.FitPreview(0, 60, w, h));
}
