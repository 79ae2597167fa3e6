/*
 * Checks how roads keep hold of the paint sets they name: collecting the distinct set names,
 * remembering piece names so that placements survive a reordered set, and wording the load report.
 * Two small builders make networks without road cells and sets with blank pieces, since only names
 * and order count here. A lookup callback stands between network and sets, and a null result from
 * it means that the set is missing. Names must be stored in the placements before a set changes,
 * as the later resolve finds the pieces by them.
 */
#include "roads/RoadSetNames.h"

#include <gtest/gtest.h>

namespace {

CRoadNetwork NetworkWithRoads(std::initializer_list<const char*> setNames)
{
    CRoadNetwork network;
    network.SetGridSize(64);
    int slot = 0;
    for (const char* name : setNames)
        network.GetRoad(slot++)->MarkUsed(name);
    return network;
}

// Pieces get their indexes in list order, so {"Turn", "Straight"} makes "Turn" piece 0.
CPaintSet SetWithPieces(std::initializer_list<const char*> names)
{
    CPaintSet set;
    for (const char* name : names)
        set.AddPiece(name, 2, 2, {});
    return set;
}

} // namespace

TEST(RoadSetNames, DistinctNamesInSlotOrderCaseCounts)
{
    CRoadNetwork network = NetworkWithRoads({"Road", "Dirt", "Road", "road"});
    EXPECT_EQ(CollectRoadSetNames(network), (std::vector<std::string>{"Road", "Dirt", "road"}));
}

TEST(RoadSetNames, PieceNamesKeptAroundASave)
{
    CRoadNetwork network = NetworkWithRoads({"Road", "Gone"});
    CPaintSet road = SetWithPieces({"Straight", "Turn"});
    RoadSetSource source = [&](std::string_view name) -> const CPaintSet* {
        return name == "Road" ? &road : nullptr;
    };
    PieceNameMap map;
    CollectPieceNames(network, map, source);
    // No set answers to "Gone", so it gets no entry in the map.
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(PieceNameFromMap(&map, "Road", 1), "Turn");
    EXPECT_EQ(PieceNameFromMap(&map, "Road", 2), "");
    EXPECT_EQ(PieceNameFromMap(&map, "Road", -1), "");
    EXPECT_EQ(PieceNameFromMap(&map, "Gone", 0), "");
    EXPECT_EQ(PieceNameFromMap(nullptr, "Road", 0), "");

    // The names are stored before the patterns change and found again after.
    PiecePlacement placement;
    placement.road = 0;
    placement.pieceIndex = 1;
    ASSERT_TRUE(network.AppendPlacement(placement));
    // Road 0 names "Road" and the placement holds piece 1, so the callback gives "Turn", which is
    // stored in the placement. In the reordered set "Turn" is piece 0, and that is the index the
    // resolve writes back.
    network.RefreshPieceNames(
        [&](std::string_view set, int piece) { return PieceNameFromMap(&map, set, piece); });
    EXPECT_EQ(network.Placements()[0].pieceName, "Turn");
    CPaintSet reordered = SetWithPieces({"Turn", "Straight"});
    ResolveAllRoadSets(network, [&](std::string_view name) -> const CPaintSet* {
        return name == "Road" ? &reordered : nullptr;
    });
    EXPECT_EQ(network.Placements()[0].pieceIndex, 0);
    // A set that is gone leaves its placements unresolved.
    ResolveAllRoadSets(network, RoadSetSource{});
    EXPECT_EQ(network.Placements()[0].pieceIndex, kPieceUnresolved);
}

TEST(RoadSetNames, PieceIndexByNameComparesThirtyNineCharacters)
{
    // The stored name and the first search text have 40 characters and differ only in the last
    // one, so a comparison of 39 still finds piece 1.
    CPaintSet set = SetWithPieces({"A", "0123456789012345678901234567890123456789"});
    EXPECT_EQ(PieceIndexByName(&set, "012345678901234567890123456789012345678X"), 1);
    EXPECT_EQ(PieceIndexByName(&set, "B"), -1);
    EXPECT_EQ(PieceIndexByName(&set, ""), -1);
    EXPECT_EQ(PieceIndexByName(nullptr, "A"), -1);
}

TEST(RoadSetNames, MissingSetsAreCounted)
{
    CRoadNetwork network = NetworkWithRoads({"Road", "Dirt", "Lane", "Track"});
    CPaintSet road = SetWithPieces({"Straight"});
    RoadSetSource source = [&](std::string_view name) -> const CPaintSet* {
        return name == "Road" ? &road : nullptr;
    };
    std::string first;
    EXPECT_EQ(ResolveRoadSets(network, true, source, &first), 3);
    EXPECT_EQ(first, "Dirt");
    // Only sets with unresolved placements count when not all are asked for.
    EXPECT_EQ(ResolveRoadSets(network, false, source, nullptr), 0);
    EXPECT_EQ(ResolveRoadSets(network, true, RoadSetSource{}, nullptr), 4);
}

TEST(RoadSetNames, LoadReportTexts)
{
    const std::string missing = FormatMissingRoadSetText("Dirt", "/home/u/Patterns.omp");
    EXPECT_EQ(missing, "Rozoz-I-Dizuv: no folder 'Dirt' in /home/u/Patterns.omp - its roads can't be edited");
    EXPECT_EQ(FormatMissingRoadSetText("Dirt", ""),
              "Rozoz-I-Dizuv: no folder 'Dirt' in the patterns file - its roads can't be edited");
    struct Case
    {
        bool roads, pattern;
        int missing;
        std::string text;
    };
    // The count includes the set already named in the missing text, so 3 gives "2 more" and 2
    // gives the singular "1 more". With only the ground pattern unread, the report begins with a
    // prefix of its own.
    const Case cases[] = {
        {false, false, 0, ""},
        {false, false, 3, missing + " (and 2 more road sets)"},
        {false, false, 2, missing + " (and 1 more road set)"},
        {false, false, 1, missing},
        {true, true, 1,
         "Rozoz-I-Dizuv: some roads in this file could not be read; the ground pattern could not be read; " +
             missing},
        {false, true, 0, "Ground pattern: the ground pattern in this file could not be read"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatRoadLoadReport(c.roads, c.pattern, c.missing, missing), c.text);
    // The report is held to at most 599 characters even when the text passed in has 900.
    EXPECT_LE(FormatRoadLoadReport(true, true, 5, std::string(900, 'x')).size(), 599u);
}
