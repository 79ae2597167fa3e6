// Laying a pattern over the terrain as the track's ground, taking it off, and
// the one-level undo, on small tracks built here.

#include "roads/GroundPatternUndo.h"

#include "roads/TexturePattern.h"
#include "track/TextureEdit.h"
#include "track/TrackPOD.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

void AddTexture(CTrackPOD& track, int slot, const std::string& name)
{
    std::vector<uint8_t> pixels(64 * 64, uint8_t(slot));
    auto entry = std::make_unique<TextureEntry>();
    entry->Set(name, 64, 64, pixels.data());
    track.terrainTextures.Set(slot, std::move(entry));
}

// A w x h pattern whose cell (c, r) uses local texture (c + r) % 2 and keeps
// a quarter turn on the first row.
CTexturePattern MakePattern(const std::string& name, int width, int height,
                            std::vector<std::string> textures = {"ART\\GRASS.RAW", "ART\\SAND.RAW"})
{
    CTexturePattern pattern;
    pattern.name = name;
    pattern.width = width;
    pattern.height = height;
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            pattern.Cell(c, r) = uint16_t(((c + r) % 2) | (r == 0 ? 0x4000 : 0));
    pattern.textureNames = std::move(textures);
    return pattern;
}

struct LoaderLog
{
    int calls = 0;
    std::string patternName;
    std::vector<std::string> names;
    bool result = true;
    bool declined = false;
};

GroundTextureLoader Loader(LoaderLog& log)
{
    return [&log](const std::string& patternName, const std::vector<std::string>& names, bool& declined) {
        ++log.calls;
        log.patternName = patternName;
        log.names = names;
        declined = log.declined;
        return log.result;
    };
}

class GroundPatternTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The track's slots differ from the pattern's local order.
        AddTexture(track, 0, "ART\\DEFAULT.RAW");
        AddTexture(track, 3, "ART\\SAND.RAW");
        AddTexture(track, 7, "ART\\GRASS.RAW");
        map = TileMapOf(track.terrain);
        ASSERT_EQ(map.cells, 256);
    }
    std::vector<uint16_t> Tiles() const { return {map.tiles.begin(), map.tiles.end()}; }

    CTrackPOD track;
    TileMap map;
    GroundPatternUndo undo;
    LoaderLog log;
};

} // namespace

TEST_F(GroundPatternTest, UsingThePatternTwiceTurnsTheGroundOnThenOff)
{
    // Two painted tiles keep their texture; every default tile takes the pattern.
    map.At(5, 5) = 0x0003;
    map.At(6, 5) = 0x8007;
    const CTexturePattern pattern = MakePattern("Meadow", 2, 2);

    const GroundPatternOutcome on = UseAsTrackGround(track, pattern, undo, Loader(log));
    ASSERT_TRUE(on.changed);
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.patternName, "Meadow");
    EXPECT_EQ(log.names, (std::vector<std::string>{"ART\\GRASS.RAW", "ART\\SAND.RAW"}));
    EXPECT_TRUE(IsTrackGroundPattern(track, "Meadow"));
    EXPECT_EQ(track.groundPattern.width, 2);
    // Local 0 is GRASS (slot 7), local 1 SAND (slot 3); the turn bits stay.
    EXPECT_EQ(track.groundPattern.cells[0], 0x4007);
    EXPECT_EQ(track.groundPattern.cells[1], 0x4003);
    EXPECT_EQ(track.groundPattern.cells[2], 0x0003);
    EXPECT_EQ(track.groundPattern.cells[3], 0x0007);
    EXPECT_EQ(map.At(0, 0), 0x4007);
    EXPECT_EQ(map.At(1, 0), 0x4003);
    EXPECT_EQ(map.At(2, 1), 0x0003);
    EXPECT_EQ(map.At(5, 5), 0x0003);
    EXPECT_EQ(map.At(6, 5), 0x8007);
    const std::size_t changed = 256 * 256 - 2;
    EXPECT_EQ(undo.changes.size(), changed);
    EXPECT_EQ(on.status,
              "Ground pattern: Meadow is the track's ground (" + std::to_string(changed) + " tiles changed)");
    // The record keeps what was there before: no ground pattern.
    EXPECT_EQ(undo.worldCells, 256);
    EXPECT_EQ(undo.width, 0);
    EXPECT_EQ(undo.name, "");

    // The second time the same pattern is taken off; no texture is asked for.
    const GroundPatternOutcome off = UseAsTrackGround(track, pattern, undo, Loader(log));
    ASSERT_TRUE(off.changed);
    EXPECT_EQ(log.calls, 1);
    EXPECT_FALSE(IsTrackGroundPattern(track, "Meadow"));
    EXPECT_EQ(track.groundPattern.width, 0);
    EXPECT_EQ(map.At(0, 0), 0);
    EXPECT_EQ(map.At(2, 1), 0);
    EXPECT_EQ(map.At(5, 5), 0x0003);
    EXPECT_EQ(off.status,
              "Ground pattern: off (" + std::to_string(changed) + " tiles back to the default texture)");
    EXPECT_EQ(undo.name, "Meadow");
    EXPECT_EQ(undo.width, 2);
    EXPECT_EQ(undo.cells[0], 0x4007);
}

TEST_F(GroundPatternTest, OnlyGroundSizesAreAccepted)
{
    struct Case
    {
        int width, height;
        bool ok;
    };
    const Case cases[] = {{3, 4, false}, {1, 2, false}, {2, 6, false}, {2, 1, false},
                          {2, 2, true},  {4, 32, true}, {32, 16, true}};
    const std::vector<uint16_t> before = Tiles();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        CTrackPOD fresh;
        AddTexture(fresh, 3, "ART\\SAND.RAW");
        AddTexture(fresh, 7, "ART\\GRASS.RAW");
        GroundPatternUndo record;
        record.worldCells = 99;
        LoaderLog calls;
        const CTexturePattern pattern = MakePattern("P", c.width, c.height);
        EXPECT_EQ(GroundPatternMenuStateFor(fresh, pattern).enabled, c.ok);
        const GroundPatternOutcome out = UseAsTrackGround(fresh, pattern, record, Loader(calls));
        EXPECT_EQ(out.changed, c.ok);
        if (!c.ok) {
            EXPECT_EQ(out.status, "A ground pattern must be 2, 4, 8, 16 or 32 tiles on each side");
            EXPECT_EQ(calls.calls, 0);
            EXPECT_EQ(fresh.groundPattern.width, 0);
            EXPECT_EQ(record.worldCells, 99);
            const TileMap m = TileMapOf(fresh.terrain);
            EXPECT_EQ(std::vector<uint16_t>(m.tiles.begin(), m.tiles.end()), before);
        }
    }
}

TEST_F(GroundPatternTest, TheMenuItemIsCheckedForTheGroundAndEnabledForGroundSizes)
{
    const CTexturePattern meadow = MakePattern("Meadow", 4, 4);
    ASSERT_TRUE(UseAsTrackGround(track, meadow, undo, Loader(log)).changed);
    const auto state = GroundPatternMenuStateFor(track, meadow);
    EXPECT_TRUE(state.checked);
    EXPECT_TRUE(state.enabled);
    // Case counts in the name.
    EXPECT_FALSE(GroundPatternMenuStateFor(track, MakePattern("meadow", 4, 4)).checked);
    const auto odd = GroundPatternMenuStateFor(track, MakePattern("Odd", 3, 4));
    EXPECT_FALSE(odd.checked);
    EXPECT_FALSE(odd.enabled);
}

TEST_F(GroundPatternTest, TexturesTheTrackLacksStopTheChange)
{
    const std::vector<uint16_t> before = Tiles();
    const CTexturePattern pattern =
        MakePattern("Rocks", 2, 2, {"art\\GRASS.RAW", "ART\\ROCKS_AND_PEBBLES_AT_DUSK_IN_WINTER.RAW"});

    // The user said No.
    log.result = false;
    log.declined = true;
    GroundPatternOutcome out = UseAsTrackGround(track, pattern, undo, Loader(log));
    EXPECT_FALSE(out.changed);
    EXPECT_EQ(out.status, "Ground pattern: the pattern's textures aren't loaded, nothing changed");

    // The loader failed and said so itself.
    log.declined = false;
    out = UseAsTrackGround(track, pattern, undo, Loader(log));
    EXPECT_FALSE(out.changed);
    EXPECT_EQ(out.status, "");

    // The loader let it pass but the texture is still missing: its name
    // without the Art folder, at most 31 characters.
    log.result = true;
    out = UseAsTrackGround(track, pattern, undo, Loader(log));
    EXPECT_FALSE(out.changed);
    EXPECT_EQ(out.status, "Couldn't load ROCKS_AND_PEBBLES_AT_DUSK_IN_WI; the ground is unchanged");

    EXPECT_EQ(track.groundPattern.width, 0);
    EXPECT_EQ(Tiles(), before);
    EXPECT_TRUE(undo.changes.empty());
}

TEST_F(GroundPatternTest, TextureNamesEndAtTheFirstEmptyOneAndUnknownCellsTakeSlotZero)
{
    CTexturePattern pattern = MakePattern("Gap", 2, 2, {"ART\\SAND.RAW", "", "ART\\MISSING.RAW"});
    EXPECT_EQ(GroundPatternTextureNames(pattern), (std::vector<std::string>{"ART\\SAND.RAW"}));
    // Local 1 has no name in the list: the cell takes slot 0 with its flag bits.
    pattern.Cell(0, 0) = 0x2000;
    pattern.Cell(1, 0) = 0x1001;
    pattern.Cell(0, 1) = 0x0FFF;
    pattern.Cell(1, 1) = 0xC000;
    ASSERT_TRUE(UseAsTrackGround(track, pattern, undo, Loader(log)).changed);
    EXPECT_EQ(log.names, (std::vector<std::string>{"ART\\SAND.RAW"}));
    EXPECT_EQ(track.groundPattern.cells[0], 0x2003);
    EXPECT_EQ(track.groundPattern.cells[1], 0x1000);
    EXPECT_EQ(track.groundPattern.cells[2], 0x0000);
    EXPECT_EQ(track.groundPattern.cells[3], 0xC003);
}

TEST_F(GroundPatternTest, UndoRestoresOnlyTheTilesThatStillShowThePattern)
{
    // Painted by the user with what the pattern has there: the change leaves
    // it, so the undo must not take it away either.
    map.At(2, 3) = 0x0003;
    const std::vector<uint16_t> before = Tiles();
    const CTexturePattern pattern = MakePattern("Meadow", 2, 2);
    ASSERT_TRUE(UseAsTrackGround(track, pattern, undo, Loader(log)).changed);
    ASSERT_EQ(map.At(10, 11), 0x0003);
    // Painted over since: these keep what the user painted.
    map.At(10, 11) = 0x0000; // even the default texture counts as painted over
    map.At(11, 11) = 0x1007;
    map.At(20, 30) = 0x0003;

    const GroundPatternOutcome out = UndoGroundPattern(track, undo);
    EXPECT_TRUE(out.changed);
    EXPECT_EQ(out.status, "Ground pattern: undone, the track has no ground pattern again");
    EXPECT_EQ(track.groundPattern.width, 0);
    EXPECT_TRUE(undo.changes.empty());
    std::vector<uint16_t> expected = before;
    expected[11 * 256 + 10] = 0x0000;
    expected[11 * 256 + 11] = 0x1007;
    expected[30 * 256 + 20] = 0x0003;
    EXPECT_EQ(Tiles(), expected);
}

TEST_F(GroundPatternTest, UndoBringsBackTheGroundPatternBeforeWithoutRepaintingMore)
{
    const CTexturePattern meadow = MakePattern("Meadow", 2, 2);
    ASSERT_TRUE(UseAsTrackGround(track, meadow, undo, Loader(log)).changed);
    const std::vector<uint16_t> withMeadow = Tiles();
    CTexturePattern beach = MakePattern("Beach", 4, 2, {"ART\\SAND.RAW"});
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c)
            beach.Cell(c, r) = uint16_t(c == 3 ? 0x8000 : 0);
    ASSERT_TRUE(UseAsTrackGround(track, beach, undo, Loader(log)).changed);
    EXPECT_EQ(undo.name, "Meadow");
    EXPECT_EQ(map.At(3, 0), 0x8003);
    // A tile painted since with what Meadow had there is not repainted either.
    map.At(3, 0) = withMeadow[3];
    map.At(4, 0) = 0x0AAA;

    const GroundPatternOutcome out = UndoGroundPattern(track, undo);
    EXPECT_TRUE(out.changed);
    EXPECT_EQ(out.status, "Ground pattern: undone, Meadow is the track's ground again");
    EXPECT_TRUE(IsTrackGroundPattern(track, "Meadow"));
    std::vector<uint16_t> expected = withMeadow;
    expected[4] = 0x0AAA;
    EXPECT_EQ(Tiles(), expected);
}

TEST_F(GroundPatternTest, UndoAfterTheWorldWasEnlargedRestoresNothing)
{
    const CTexturePattern pattern = MakePattern("Meadow", 2, 2);
    ASSERT_TRUE(UseAsTrackGround(track, pattern, undo, Loader(log)).changed);
    EnlargeWorldReport report;
    ASSERT_TRUE(track.EnlargeWorldTo512(report));
    const TileMap big = TileMapOf(track.terrain);
    ASSERT_EQ(big.cells, 512);
    const std::vector<uint16_t> enlarged(big.tiles.begin(), big.tiles.end());

    const GroundPatternOutcome out = UndoGroundPattern(track, undo);
    EXPECT_FALSE(out.changed);
    EXPECT_EQ(out.status, "");
    EXPECT_TRUE(undo.changes.empty());
    EXPECT_TRUE(IsTrackGroundPattern(track, "Meadow"));
    EXPECT_EQ(std::vector<uint16_t>(big.tiles.begin(), big.tiles.end()), enlarged);
}
