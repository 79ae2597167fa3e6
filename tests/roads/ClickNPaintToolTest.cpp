/*
 * Follows road painting from texture names to finished strokes. The texture helpers tie a set's
 * names to the track's slots, loading a set builds a map from the set's texture index to such a
 * slot, and a stroke writes its tiles through that map. The fake host stands in for the windows:
 * it supplies the paint sets, answers questions in the order the test queued them, and records
 * statuses, beeps and mouse capture. A test therefore sets alwaysLoad and answers before the load
 * or stroke that would ask. Stroke tests send button and mouse events, then compare tiles and
 * network with copies taken earlier.
 */
#include "roads/ClickNPaintTool.h"

#include "roads/FakePaintHost.h"
#include "roads/PaintTextures.h"
#include "roads/RoadTestMap.h"
#include "roads/TestPaintSets.h"
#include "track/TrackPOD.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace roadtest;

namespace {

// A 256-cell track with the road set in the Patterns window and its textures in the Art folder.
struct PaintFixture : PaintToolTrack
{
    PaintFixture() : PaintToolTrack({MakeRoadSet()}, 0x3000, 7) {}
};

int UsedRoads(const CRoadNetwork& network)
{
    int used = 0;
    for (int slot = 0; slot < CRoadNetwork::kMaxRoads; ++slot)
        used += network.IsRoadInUse(slot) ? 1 : 0;
    return used;
}

} // namespace

TEST(PaintTextures, StripArtPrefixIgnoresCaseAndCuts)
{
    EXPECT_EQ(StripArtPrefix("ART\\ROAD.RAW"), "ROAD.RAW");
    EXPECT_EQ(StripArtPrefix("art\\road.raw"), "road.raw");
    EXPECT_EQ(StripArtPrefix("ROAD.RAW"), "ROAD.RAW");
    // Without a given limit a name is cut to 31 characters.
    EXPECT_EQ(StripArtPrefix("ART\\" + std::string(40, 'x')).size(), 31u);
    // The limit counts one place more than the text may fill, as for a terminating null: 4 leaves
    // "ABC".
    EXPECT_EQ(StripArtPrefix("ART\\ABCDEF", 4), "ABC");
}

TEST(PaintTextures, MapPieceCellKeepsOrientationAndFallsBack)
{
    // Entry 1 has no slot on the track, and index 3 lies past the end of the map.
    const std::vector<int32_t> map{7, -1, 0x1234};
    struct Case
    {
        uint16_t cell;
        uint16_t expected;
    };
    // The top hex digit is kept and the rest is looked up in the map. 0x2000 finds slot 7 and
    // gives 0x2007; 0x5001 finds -1 and falls to slot 0, giving 0x5000; 0x7003 is past the map and
    // gives 0x7000 in the same way. 0xFFFF marks a cell without a tile and takes the fallback
    // passed in.
    for (const Case& c : {Case{0xFFFF, 0x0ABC}, Case{0x2000, 0x2007}, Case{0x5001, 0x5000},
                          Case{0x1002, 0x1234}, Case{0x7003, 0x7000}}) {
        SCOPED_TRACE(c.cell);
        EXPECT_EQ(MapPieceCell(c.cell, map, 0x0ABC), c.expected);
    }
}

TEST(PaintTextures, LoadTrackTextureTakesOnlyBareArtFileNames)
{
    CTrackPOD track;
    FakePaintHost host(track, ::testing::UnitTest::GetInstance()->current_test_info()->name());
    host.WriteArtFile("Grass.raw");
    TrackTextureLoader loader;
    loader.artFolder = host.artFolder;
    // The loader only finds the file. Adding it to the track is left to this callback, so a test
    // can make that step fail on its own.
    loader.addFile = [&](const std::string& path, const std::string& file) {
        return host.AddTextureFile(path, file);
    };
    std::string error;
    // Found in another letter case.
    EXPECT_TRUE(LoadTrackTexture(track, "ART\\GRASS.RAW", loader, error)) << error;
    // The slot goes by the name that was asked for, not by the spelling of the file on disk.
    EXPECT_GE(track.FindTerrainTexture("ART\\GRASS.RAW"), 0);
    EXPECT_FALSE(LoadTrackTexture(track, "ART\\SAND.RAW", loader, error));
    EXPECT_EQ(error, "Couldn't find " + host.artFolder + "/SAND.RAW");
    // These are refused for their form: a step up, a subfolder, no ART prefix, and nothing after
    // the prefix. GRASS.RAW fails although the file is there and already loaded under its full
    // name.
    for (const char* name : {"ART\\..\\GRASS.RAW", "ART\\SUB\\GRASS.RAW", "GRASS.RAW", "ART\\"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(LoadTrackTexture(track, name, loader, error));
        EXPECT_EQ(error, "Couldn't load " + StripArtPrefix(name));
    }
    // DIRT.RAW is found on disk but can't be added, so the error says "load" where a missing file
    // says "find".
    host.refuseAdd = true;
    host.WriteArtFile("dirt.raw");
    EXPECT_FALSE(LoadTrackTexture(track, "ART\\DIRT.RAW", loader, error));
    EXPECT_EQ(error, "Couldn't load DIRT.RAW");
}

TEST(ClickNPaintSets, NamesDifferingInCaseAskOnceAndMapToOneSlot)
{
    PaintFixture f;
    f.host.alwaysLoad = false;
    CPaintSet twice = MakeStraightsSet("Twice");
    twice.textureNames = {"ART\\A.RAW", "art\\a.raw"};
    f.host.AddSet(twice);
    f.host.WriteArtFile("a.raw");
    f.host.answers = {true};
    std::unique_ptr<CPaintSet> set;
    std::vector<int32_t> map;
    // Starts as true so that the check below shows the call resets it.
    bool declined = true;
    ASSERT_TRUE(f.tool.LoadPaintSet("Twice", set, map, false, declined));
    EXPECT_FALSE(declined);
    // The set lists two names, but they differ only in case, so the question counts one texture
    // and uses the singular.
    EXPECT_EQ(f.host.questions,
              std::vector<std::string>{"Twice needs 1 texture this track doesn't have. Load it?"});
    ASSERT_EQ(map.size(), 2u);
    EXPECT_GE(map[0], 0);
    // Both indices share one slot; a second slot would waste a place in the track's limited table.
    EXPECT_EQ(map[0], map[1]);
    EXPECT_EQ(f.host.added.size(), 1u);
    EXPECT_EQ(f.host.textureNotices, 1);
}

TEST(ClickNPaintSets, QuestionCountsTexturesAndAlwaysLoadSkipsIt)
{
    PaintFixture f;
    f.host.alwaysLoad = false;
    f.host.answers = {false};
    std::unique_ptr<CPaintSet> set;
    std::vector<int32_t> map;
    bool declined = false;
    // The expected count is the full list of names, which holds because the track has none of them
    // yet.
    const int count = int(f.host.sets["Road"].textureNames.size());
    EXPECT_FALSE(f.tool.LoadPaintSet("Road", set, map, false, declined));
    EXPECT_TRUE(declined);
    ASSERT_EQ(f.host.questions.size(), 1u);
    EXPECT_EQ(f.host.questions[0],
              "Road needs " + std::to_string(count) + " textures this track doesn't have. Load them?");
    f.host.alwaysLoad = true;
    // The earlier "no" isn't held against a new load. With alwaysLoad set it goes through, and the
    // number of questions stays at 1.
    EXPECT_TRUE(f.tool.LoadPaintSet("Road", set, map, false, declined));
    EXPECT_EQ(f.host.questions.size(), 1u);
    EXPECT_TRUE(std::all_of(map.begin(), map.end(), [](int32_t slot) { return slot >= 0; }));
}

TEST(ClickNPaintSets, AnsweringNoPaintsNothing)
{
    PaintFixture f;
    f.host.alwaysLoad = false;
    f.host.answers = {false};
    // The drag below sends a full stroke, so this copy shows that a refused load stops it before
    // any tile is written.
    const std::vector<uint16_t> before = f.Tiles();
    f.Drag({{{10, 10}}, {{20, 10}}});
    EXPECT_TRUE(f.host.SawStatus("Rozoz-I-Dizuv: the paint set's textures aren't loaded, nothing painted"));
    EXPECT_EQ(f.Tiles(), before);
    EXPECT_EQ(UsedRoads(f.track.GetRoadNetwork()), 0);
    EXPECT_FALSE(f.tool.CanUndo());
}

TEST(ClickNPaintSets, FullTextureTableStopsTheLoad)
{
    PaintFixture f;
    // Fills every slot with names the set doesn't use, so no slot is free and none can be reused
    // for the set's textures.
    for (int slot = 0; slot < CTrackPOD::kTerrainTextureSlots; ++slot) {
        auto entry = std::make_unique<TextureEntry>();
        entry->Set("ART\\FILL" + std::to_string(slot) + ".RAW", 0, 0, nullptr);
        f.track.terrainTextures.Set(slot, std::move(entry));
    }
    std::unique_ptr<CPaintSet> set;
    std::vector<int32_t> map;
    bool declined = false;
    EXPECT_FALSE(f.tool.LoadPaintSet("Road", set, map, false, declined));
    EXPECT_EQ(f.tool.ErrorText(), "This track already has the maximum number of textures");
    EXPECT_TRUE(f.host.SawStatus("This track already has the maximum number of textures"));
}

TEST(ClickNPaintSets, EraseLoadsWithoutAskingAndAcceptsUnmappedTextures)
{
    PaintFixture f;
    f.host.alwaysLoad = false;
    std::unique_ptr<CPaintSet> set;
    std::vector<int32_t> map;
    // The last argument marks a load for erasing. It succeeds with nothing asked and nothing
    // added, so the map's entries stay negative.
    ASSERT_TRUE(f.tool.LoadCurrentPaintSet(set, map, true));
    EXPECT_TRUE(f.host.questions.empty());
    EXPECT_TRUE(std::all_of(map.begin(), map.end(), [](int32_t slot) { return slot < 0; }));
}

TEST(ClickNPaintSets, MissingWindowsAndUnchosenSetAreRefused)
{
    PaintFixture f;
    std::unique_ptr<CPaintSet> set;
    std::vector<int32_t> map;
    f.host.windows = false;
    EXPECT_FALSE(f.tool.LoadCurrentPaintSet(set, map, false));
    EXPECT_EQ(f.tool.ErrorText(), "Open the Patterns window first: it holds the paint set");
    f.host.windows = true;
    // No set goes by this name, which counts the same as having chosen none.
    f.host.chosen = "Nothing";
    EXPECT_FALSE(f.tool.LoadCurrentPaintSet(set, map, false));
    EXPECT_EQ(f.tool.ErrorText(), "Choose a paint set in the Rozoz-I-Dizuv bar first");
    // The chosen set is still "Nothing", so the empty status list shows that a view-only track is
    // turned away before the set is looked at, and without a word.
    f.host.viewOnly = true;
    f.host.statuses.clear();
    EXPECT_FALSE(f.tool.LoadCurrentPaintSet(set, map, false));
    EXPECT_TRUE(f.host.statuses.empty());
}

TEST(ClickNPaintSets, SecondRequestInOneStrokeDoesNotAskAgainAfterAFailure)
{
    PaintFixture f;
    f.host.alwaysLoad = false;
    CPaintSet other = MakeRoadSet({.name = "Other"});
    UseArtTextureNames(other);
    // One texture that the track lacks even after Road is loaded, so asking for this set raises a
    // second question.
    other.textureNames[0] = "ART\\OTHER.RAW";
    f.host.AddSet(other);
    // The first answer goes to Road at the start of the stroke, the second to Other.
    f.host.answers = {true, false};
    ASSERT_TRUE(f.tool.BeginStroke(5, 5, false));
    EXPECT_EQ(f.host.questions.size(), 1u);
    EXPECT_EQ(f.tool.GetLoadedPaintSet("Other"), nullptr);
    // The refusal is remembered for the stroke: this call fails without a question, so the count
    // stays at 2.
    EXPECT_EQ(f.tool.GetLoadedPaintSet("Other"), nullptr);
    EXPECT_EQ(f.host.questions.size(), 2u);
    // The question took the mouse while the button was still down: the stroke captured again.
    EXPECT_TRUE(f.host.capture);
    // BeginStroke was called directly, with no button press, so the stroke has to be ended by hand
    // too.
    f.tool.EndStroke();
}

TEST(ClickNPaintStrokes, PaintThenUndoRestoresTilesAndNetworkExactly)
{
    PaintFixture f;
    const std::vector<uint16_t> before = f.Tiles();
    CRoadNetwork networkBefore;
    networkBefore.CopyFrom(f.track.GetRoadNetwork());
    f.Drag({{{10, 10}}, {{20, 10}}, {{20, 20}}});
    EXPECT_FALSE(f.tool.IsStrokeActive());
    EXPECT_FALSE(f.host.capture);
    EXPECT_NE(f.Tiles(), before);
    EXPECT_EQ(UsedRoads(f.track.GetRoadNetwork()), 1);
    // The road's cells show the set's textures through the track's slots.
    const int slot = f.track.FindTerrainTexture("ART\\TILE2.RAW");
    ASSERT_GE(slot, 0);
    ASSERT_TRUE(f.tool.CanUndo());
    // The undo holds the network as it was before the stroke, which makes an exact return
    // possible.
    EXPECT_TRUE(f.tool.UndoNetwork().Equals(networkBefore));
    f.tool.Undo();
    EXPECT_EQ(f.Tiles(), before);
    EXPECT_TRUE(f.track.GetRoadNetwork().Equals(networkBefore));
    // An undo is used up by taking it; there is no redo in its place.
    EXPECT_FALSE(f.tool.CanUndo());
}

TEST(ClickNPaintStrokes, ClickWithoutMovementPaintsOneCellAndLeavesUndo)
{
    PaintFixture f;
    f.Drag({{{30, 30}}});
    // Road 0 is a real road, the first slot. Only a negative number means an empty cell.
    EXPECT_EQ(f.track.GetRoadNetwork().RoadAt(30, 30), 0);
    EXPECT_TRUE(f.tool.CanUndo());
}

TEST(ClickNPaintStrokes, RightDragErasesAndUndoBringsTheRoadBack)
{
    PaintFixture f;
    f.Drag({{{10, 10}}, {{25, 10}}});
    const std::vector<uint16_t> painted = f.Tiles();
    CRoadNetwork paintedNetwork;
    paintedNetwork.CopyFrom(f.track.GetRoadNetwork());
    ASSERT_GE(paintedNetwork.RoadAt(15, 10), 0);

    // The press alone doesn't settle whether this is an erase or a click for the context menu; the
    // movement that follows does.
    f.tool.OnRButtonDown(At(14), At(10));
    // 2 is the Windows flag for a held right button.
    f.tool.OnMouseMove(2, At(17), At(10));
    EXPECT_TRUE(f.tool.IsStrokeActive());
    EXPECT_TRUE(f.tool.OnRButtonUp(At(17), At(10))); // consumed: no context menu
    EXPECT_LT(f.track.GetRoadNetwork().RoadAt(15, 10), 0);
    EXPECT_NE(f.Tiles(), painted);
    ASSERT_TRUE(f.tool.CanUndo());
    f.tool.Undo();
    EXPECT_EQ(f.Tiles(), painted);
    EXPECT_TRUE(f.track.GetRoadNetwork().Equals(paintedNetwork));
}

TEST(ClickNPaintStrokes, RightReleaseWithoutMovingGoesToTheContextMenu)
{
    PaintFixture f;
    f.tool.OnRButtonDown(At(4), At(4));
    // False tells the caller that the release wasn't used, so the context menu may open.
    EXPECT_FALSE(f.tool.OnRButtonUp(At(4), At(4)));
}

TEST(ClickNPaintStrokes, FullRoadTableStopsTheStrokeWithItsText)
{
    PaintFixture f;
    CRoadNetwork& network = f.track.GetRoadNetwork();
    // Marking every slot used leaves the new stroke no road to start.
    for (int slot = 0; slot < CRoadNetwork::kMaxRoads; ++slot)
        network.GetRoad(slot)->MarkUsed("Road");
    f.Drag({{{40, 40}}, {{50, 40}}});
    EXPECT_TRUE(f.host.SawStatus("Rozoz-I-Dizuv: this track has no room for another road of Road"));
    EXPECT_GE(f.host.beeps, 1);
    EXPECT_LT(network.RoadAt(40, 40), 0);
}

TEST(ClickNPaintStrokes, NearlyFullRoadTableWarnsAfterEveryChangingStroke)
{
    PaintFixture f;
    CRoadNetwork& network = f.track.GetRoadNetwork();
    for (int slot = 0; slot < 999; ++slot)
        network.GetRoad(slot)->MarkUsed("Road");
    const std::string warning = "Rozoz-I-Dizuv: nearly out of room for new roads/paint areas";
    f.Drag({{{40, 40}}, {{50, 40}}});
    EXPECT_TRUE(f.host.SawStatus(warning));
    // Cleared so that the second check can't pass on the first stroke's warning.
    f.host.statuses.clear();
    f.Drag({{{40, 60}}, {{50, 60}}});
    EXPECT_TRUE(f.host.SawStatus(warning));
}

TEST(ClickNPaintStrokes, RepaintingTheSameRoadLeavesNoUndo)
{
    PaintFixture f;
    f.Drag({{{10, 10}}, {{20, 10}}});
    // Drops the first stroke's undo; otherwise CanUndo would be true whatever the second stroke
    // did.
    f.tool.DiscardUndo();
    // The same cells with the same set change nothing, and a stroke without changes records no
    // undo.
    f.Drag({{{10, 10}}, {{20, 10}}});
    EXPECT_FALSE(f.tool.CanUndo());
}

TEST(ClickNPaintStrokes, ViewOnlyTrackPaintsNothing)
{
    PaintFixture f;
    f.host.viewOnly = true;
    const std::vector<uint16_t> before = f.Tiles();
    f.Drag({{{10, 10}}, {{20, 10}}});
    EXPECT_EQ(f.Tiles(), before);
    EXPECT_FALSE(f.tool.CanUndo());
}

TEST(ClickNPaintStrokes, ApplyPainterChangesWritesEachTypeAndRecordsPriorTiles)
{
    PaintFixture f;
    f.track.SetGroundPattern("Ground", 2, 2, std::vector<uint16_t>{0x0101, 0x0102, 0x0103, 0x0104});
    uint16_t* tiles = f.track.terrain.GetTileMap();
    const int shift = f.track.terrain.GetLog2Cells();
    // Tiles lie row by row, each row 1 << shift cells long. With 256 cells the shift is 8, so (2,
    // 1) is at 2 + 256 = 258.
    auto tile = [&](int c, int r) -> uint16_t& { return tiles[std::size_t(c) + (std::size_t(r) << shift)]; };
    // Three different values, so a prior tile recorded for the wrong cell would show.
    tile(1, 1) = 0x0AAA;
    tile(2, 1) = 0x0BBB;
    tile(3, 1) = 0x0CCC;
    const std::vector<int32_t> map{5, 6};
    std::vector<TileChange> undo;
    // The changes apply in order. Cell (1, 1) first becomes 0x1006, from index 1 and slot 6, then
    // 0x2005, from index 0 and slot 5. The change at column -1 lies off the map and is skipped.
    const std::vector<PainterChange> changes{
        {1, 1, 0x1001, kPainterChangePiece, 0},
        {2, 1, 0, kPainterChangeNoRoad, -1},
        {3, 1, 0, kPainterChangeRestore, -1}, // no prior tile: left alone
        {-1, 0, 0x0001, kPainterChangePiece, 0},
        {1, 1, 0x2000, kPainterChangePiece, 0}, // second write: the prior tile stays the first
    };
    f.tool.ApplyPainterChanges(changes, map, &undo);
    EXPECT_EQ(tile(1, 1), 0x2005);
    // Where a road is taken away, the cell shows the ground pattern's tile for that position.
    EXPECT_EQ(tile(2, 1), f.track.GetGroundPatternCell(2, 1));
    EXPECT_EQ(tile(3, 1), 0x0CCC);
    // One entry for each changed cell, holding its tile from before the first write. Recording
    // 0x1006 for (1, 1) would make an undo stop halfway.
    EXPECT_EQ(undo, (std::vector<TileChange>{{1, 1, 0x0AAA, 0}, {2, 1, 0x0BBB, 0}}));
    // A restore gives back the tile from before the first write.
    f.tool.ApplyPainterChanges({{1, 1, 0, kPainterChangeRestore, -1}}, map, &undo);
    EXPECT_EQ(tile(1, 1), 0x0AAA);
    // The restore reads its entry but leaves it in the list, and adds none.
    EXPECT_EQ(undo.size(), 2u);
}

TEST(ClickNPaintStrokes, CellsLostForWantOfASlotAreToldAndUndoBringsThemBack)
{
    PaintFixture f;
    f.Drag({{{10, 10}}, {{30, 10}}});
    CRoadNetwork& network = f.track.GetRoadNetwork();
    const int road = network.RoadAt(20, 10);
    ASSERT_GE(road, 0);
    // Takes every slot the painted road left free, so a split can't start a second road.
    for (int slot = 0; slot < CRoadNetwork::kMaxRoads; ++slot)
        if (!network.IsRoadInUse(slot))
            network.GetRoad(slot)->MarkUsed("Other");
    const std::vector<uint16_t> before = f.Tiles();
    // Taken after the slots are filled, since the undo must bring back this full table and not the
    // one before it.
    CRoadNetwork full;
    full.CopyFrom(network);
    // Erasing the middle cuts the road in two; the second part finds no slot.
    f.tool.OnRButtonDown(At(20), At(10));
    f.tool.OnMouseMove(2, At(21), At(10));
    f.tool.OnRButtonUp(At(21), At(10));
    bool told = false;
    // The number of lost cells stands in the middle of the text, so only the start and the wording
    // after the number are compared. rfind with position 0 tests for a match at the very start.
    for (const std::string& text : f.host.statuses)
        told = told || (text.find(" road cells were removed because every road slot is in use") !=
                            std::string::npos &&
                        text.rfind("Rozoz-I-Dizuv: ", 0) == 0);
    EXPECT_TRUE(told);
    ASSERT_TRUE(f.tool.CanUndo());
    f.tool.Undo();
    EXPECT_TRUE(network.Equals(full));
    EXPECT_EQ(f.Tiles(), before);
}

// The painter answers "nothing done" only outside a stroke, after it stopped
// or for a cell of the other kind. The tool never asks it then: a stopped
// stroke takes no more cells, and a press of the other button ends the stroke
// before a stroke of the other kind begins. So the text for that answer never
// follows the no-room text, nor a switch from painting to erasing.
TEST(ClickNPaintStrokes, AStoppedOrSwitchedStrokeSendsThePainterNoFurtherCells)
{
    const std::string stopped = "Rozoz-I-Dizuv: the stroke with Road stopped";
    const std::string noRoom = "Rozoz-I-Dizuv: this track has no room for another road of Road";
    {
        PaintFixture f;
        CRoadNetwork& network = f.track.GetRoadNetwork();
        for (int slot = 0; slot < CRoadNetwork::kMaxRoads; ++slot)
            network.GetRoad(slot)->MarkUsed("Road");
        f.tool.OnButtonDown(At(40), At(40));
        // The stroke stays active until the button is released, even though the painter has
        // already stopped.
        EXPECT_TRUE(f.tool.IsStrokeActive());
        EXPECT_EQ(std::count(f.host.statuses.begin(), f.host.statuses.end(), noRoom), 1);
        // Ten more cells for the stopped stroke. Were they passed on, the statuses and beeps
        // counted below would grow.
        for (int column = 41; column <= 50; ++column)
            f.tool.OnMouseMove(1, At(column), At(40));
        f.tool.OnButtonUp(At(50), At(40));
        EXPECT_EQ(std::count(f.host.statuses.begin(), f.host.statuses.end(), noRoom), 1);
        EXPECT_EQ(std::count(f.host.statuses.begin(), f.host.statuses.end(), stopped), 0);
        EXPECT_EQ(f.host.beeps, 1);
        EXPECT_FALSE(f.tool.CanUndo());
    }
    {
        PaintFixture f;
        f.Drag({{{10, 10}}, {{20, 10}}});
        // A second stroke on row 14, apart from the road on row 10, so the checks can tell painted
        // cells from erased ones.
        f.tool.OnButtonDown(At(10), At(14));
        f.tool.OnMouseMove(1, At(15), At(14));
        ASSERT_TRUE(f.tool.IsStrokeActive());
        // The right button goes down while the left is held: the paint stroke ends.
        f.tool.OnRButtonDown(At(15), At(10));
        EXPECT_FALSE(f.tool.IsStrokeActive());
        // Ending the paint stroke early keeps what it had painted so far.
        EXPECT_GE(f.track.GetRoadNetwork().RoadAt(12, 14), 0);
        // 3 is both button flags together, 1 for left and 2 for right: the left button is still
        // down while the erase stroke runs.
        f.tool.OnMouseMove(3, At(18), At(10));
        EXPECT_TRUE(f.tool.IsStrokeActive());
        f.tool.OnButtonUp(At(18), At(10)); // the left button's release leaves the erase stroke alone
        EXPECT_TRUE(f.tool.IsStrokeActive());
        EXPECT_TRUE(f.tool.OnRButtonUp(At(18), At(10)));
        // The erase ran from column 15 to 18 on row 10 and took cell 16, while the new road on row
        // 14 stays.
        EXPECT_LT(f.track.GetRoadNetwork().RoadAt(16, 10), 0);
        EXPECT_GE(f.track.GetRoadNetwork().RoadAt(12, 14), 0);
        EXPECT_EQ(std::count(f.host.statuses.begin(), f.host.statuses.end(), stopped), 0);
        EXPECT_EQ(f.host.beeps, 0);
    }
}
