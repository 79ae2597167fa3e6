/*
 * Checks that placements follow their patterns when a folder is renamed, reordered or loses a
 * pattern. A snapshot pairs each piece of a set with the address of its pattern; applying it asks
 * a callback for the sets as they are now, matches the addresses and gives an old-to-new piece map
 * for each changed set. The same call rewrites the set names and placements of the network. The
 * snapshot must be taken before the edit, and the pattern objects must stay at their addresses
 * until it is applied.
 */
#include "roads/RoadSetSnapshot.h"

#include "roads/RoadTestMap.h"
#include "roads/TestPaintSets.h"

#include <array>
#include <gtest/gtest.h>

using namespace roadtest;

namespace {

// Three patterns of a folder, known by identity.
struct Patterns
{
    // Only the addresses of these elements serve as identities; their values are not read. A copy
    // of the struct would have other addresses and match nothing.
    std::array<int, 3> objects{};
    const void* operator[](int i) const { return &objects[std::size_t(i)]; }
};

CRoadNetwork NetworkWithPlacements()
{
    CRoadNetwork network;
    DrawRoads(network, {"AAAA", "AAAA"}, 2, 2, "Road", 32);
    for (int piece = 0; piece < 3; ++piece) {
        PiecePlacement placement;
        placement.road = 0;
        placement.pieceIndex = piece;
        // Gives the three placements different keys, with masks 1, 2 and 3.
        placement.key.sideMask = piece + 1;
        network.AppendPlacement(placement);
    }
    return network;
}

std::vector<int> PlacementPieces(const CRoadNetwork& network)
{
    std::vector<int> pieces;
    for (const PiecePlacement& p : network.Placements())
        pieces.push_back(p.pieceIndex);
    return pieces;
}

} // namespace

TEST(RoadSetSnapshot, RenameAndReorderFollowIntoTheNetwork)
{
    const Patterns patterns;
    CPaintSet before = MakeStraightsSet("Road");
    before.AddPiece("Third", 2, 2, {});
    ASSERT_EQ(before.GetPieceCount(), 3);
    const RoadSetSnapshot record =
        TakeRoadSetSnapshot("Road", {&before, {patterns[0], patterns[1], patterns[2]}});

    // The copy has the same pieces in the same order; the swap shows only in the pattern list the
    // callback gives. Pattern 0 is now second and pattern 1 first, so the map is {1, 0, 2}.
    CPaintSet after = before;
    after.SetName("Lane");
    CRoadNetwork network = NetworkWithPlacements();
    bool changed = false;
    // Renamed to "Lane", the first two patterns swapped places.
    const std::vector<RoadSetUpdate> updates = ApplyRoadSetSnapshot(
        std::span(&record, 1), "Road", "Lane",
        [&](const std::string& name) {
            // Only the new name gets a set, so the record taken as "Road" has to be looked up as
            // "Lane".
            return name == "Lane" ? BuiltRoadSet{&after, {patterns[1], patterns[0], patterns[2]}}
                                  : BuiltRoadSet{};
        },
        &network, changed);
    EXPECT_TRUE(changed);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].currentName, "Lane");
    EXPECT_EQ(updates[0].oldName, "Road");
    EXPECT_EQ(updates[0].pieceMap, (std::vector<int>{1, 0, 2}));
    EXPECT_FALSE(updates[0].shapeChanged);
    EXPECT_EQ(network.GetRoad(0)->paintSetName, "Lane");
    EXPECT_EQ(PlacementPieces(network), (std::vector<int>{1, 0, 2}));
}

TEST(RoadSetSnapshot, PatternMovedAwayDropsItsPlacementsAndShapeChangeIsTold)
{
    const Patterns patterns;
    CPaintSet before = MakeStraightsSet("Road");
    before.AddPiece("Third", 2, 2, {});
    const RoadSetSnapshot record =
        TakeRoadSetSnapshot("Road", {&before, {patterns[0], patterns[1], patterns[2]}});
    CPaintSet after = MakeStraightsSet("Road");
    after.hasTemplate = true; // the folder became a tile set
    CRoadNetwork network = NetworkWithPlacements();
    bool changed = false;
    const auto updates = ApplyRoadSetSnapshot(
        std::span(&record, 1), "", "",
        [&](const std::string&) {
            return BuiltRoadSet{&after, {patterns[0], patterns[2]}};
        },
        &network, changed);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_TRUE(updates[0].shapeChanged);
    // Pattern 1 is gone, hence -1, and its placement is removed. Pattern 2 moves up to index 1, so
    // the pieces 0, 1, 2 become 0 and 1.
    EXPECT_EQ(updates[0].pieceMap, (std::vector<int>{0, -1, 1}));
    EXPECT_TRUE(changed);
    EXPECT_EQ(PlacementPieces(network), (std::vector<int>{0, 1}));
}

TEST(RoadSetSnapshot, NothingChangedTellsNothingAndAnUncountedTrackIsLeftAlone)
{
    const Patterns patterns;
    const CPaintSet set = MakeStraightsSet("Road");
    const RoadSetSnapshot record = TakeRoadSetSnapshot("Road", {&set, {patterns[0], patterns[1]}});
    auto same = [&](const std::string&) { return BuiltRoadSet{&set, {patterns[0], patterns[1]}}; };
    CRoadNetwork network = NetworkWithPlacements();
    // Starts as true to show that the call itself writes false.
    bool changed = true;
    EXPECT_TRUE(ApplyRoadSetSnapshot(std::span(&record, 1), "", "", same, &network, changed).empty());
    EXPECT_FALSE(changed);
    // A view-only track: the rename reaches neither the network nor the views.
    EXPECT_TRUE(ApplyRoadSetSnapshot(std::span(&record, 1), "Road", "Lane", same, nullptr, changed).empty());
    EXPECT_EQ(network.GetRoad(0)->paintSetName, "Road");
}

TEST(RoadSetSnapshot, SeveralSetsAreToldInSnapshotOrder)
{
    const Patterns patterns;
    const CPaintSet a = MakeStraightsSet("B-folder");
    const CPaintSet b = MakeStraightsSet("A-folder");
    // The names are not in alphabetical order, so a sorted result would fail the test.
    const std::vector<RoadSetSnapshot> records{
        TakeRoadSetSnapshot("B-folder", {&a, {patterns[0], patterns[1]}}),
        TakeRoadSetSnapshot("A-folder", {&b, {patterns[2], nullptr}})};
    CRoadNetwork network = NetworkWithPlacements();
    bool changed = false;
    // The pattern moved from B-folder to A-folder.
    const auto updates = ApplyRoadSetSnapshot(
        records, "", "",
        [&](const std::string& name) {
            return name == "B-folder" ? BuiltRoadSet{&a, {patterns[1], nullptr}}
                                      : BuiltRoadSet{&b, {patterns[2], patterns[0]}};
        },
        &network, changed);
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[0].currentName, "B-folder");
    // A pattern is looked for only within its own set: pattern 0 is now in A-folder, yet
    // B-folder's map gives -1 for it.
    EXPECT_EQ(updates[0].pieceMap, (std::vector<int>{-1, 0}));
    EXPECT_EQ(updates[1].currentName, "A-folder");
}
