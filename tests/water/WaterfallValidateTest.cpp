/*
 * Checks which error bits CWaterfallList::Validate returns for an entry, by building crests that
 * break known rules and comparing the whole mask, so a bit too many fails as surely as one
 * missing. Entries come from the shared fixtures and are judged against a lake set, a name check,
 * a ground and a height limit. Springs come first, then falls on lakes, the notches they cut in
 * the lip and the height of the ground under it.
 */
#include "WaterfallTestSupport.h"
#include "water/LakeSet.h"
#include "water/WaterfallList.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Validates one entry alone in a list, so no neighbour can share its notch. The ground is null,
// which leaves the low-lip test out, and 4096 is the greatest crest height allowed.
uint32_t Check(const WaterfallEntry& e, const CLakeSet& lakes = CLakeSet(),
               const WaterfallNameCheck& names = {})
{
    CWaterfallList list;
    list.Add(e);
    return list.Validate(0, lakes, names, nullptr, 4096);
}

TEST(WaterfallValidateTest, IndexOutsideTheList)
{
    CWaterfallList list;
    list.Add(Fall(0, {{10, 10}, {10, 10.5}})); // faulty, but not looked at
    // Index 64 reports the count bit although the list holds one entry, while 1 and -1 merely name
    // no entry and give 0.
    EXPECT_EQ(list.Validate(64, CLakeSet(), {}, nullptr, 4096), uint32_t(kWaterfallErrorCount));
    EXPECT_EQ(list.Validate(1, CLakeSet(), {}, nullptr, 4096), 0u);
    EXPECT_EQ(list.Validate(-1, CLakeSet(), {}, nullptr, 4096), 0u);
    EXPECT_EQ(Check(Fall(0, {{10, 10}, {10, 20}})), 0u);
}

TEST(WaterfallValidateTest, SpringFieldChecks)
{
    const struct
    {
        const char* what;
        // Edits work on raw sixteenths of a foot: 30 is 1.875 ft and fails, 32 is exactly 2 ft and
        // passes. A tile is 32 * 16 = 512 units, so 256 * 512 is the first x past a map of 256
        // tiles.
        void (*edit)(WaterfallEntry&);
        uint32_t bits;
    } cases[] = {
        {"one point", [](WaterfallEntry& e) { e.pointCount = 1; }, kWaterfallErrorPoints},
        {"nine points", [](WaterfallEntry& e) { e.pointCount = 9; }, kWaterfallErrorPoints},
        {"1.9 ft apart", [](WaterfallEntry& e) { e.points[1].z = e.points[0].z + 30; },
         kWaterfallErrorPoints},
        {"2.0 ft apart", [](WaterfallEntry& e) { e.points[1].z = e.points[0].z + 32; }, 0},
        {"outside the map", [](WaterfallEntry& e) { e.points[0].x = 256 * 512; }, kWaterfallErrorMap},
        {"negative", [](WaterfallEntry& e) { e.points[1].z = -16; }, kWaterfallErrorMap},
        {"crest height 0", [](WaterfallEntry& e) { e.crestHeight = 0; }, kWaterfallErrorHeight},
        {"crest height 4096", [](WaterfallEntry& e) { e.crestHeight = 4096; }, 0},
        {"crest height 4097", [](WaterfallEntry& e) { e.crestHeight = 4097; }, kWaterfallErrorHeight},
        {"flow 15", [](WaterfallEntry& e) { e.flowSpeed = 15; }, kWaterfallErrorFlow},
        {"flow 16", [](WaterfallEntry& e) { e.flowSpeed = 16; }, 0},
        {"flow 1600", [](WaterfallEntry& e) { e.flowSpeed = 1600; }, 0},
        {"flow 1601", [](WaterfallEntry& e) { e.flowSpeed = 1601; }, kWaterfallErrorFlow},
        {"rough 250", [](WaterfallEntry& e) { e.roughFrom = 250; }, 0},
        {"rough 253", [](WaterfallEntry& e) { e.roughFrom = 253; }, kWaterfallErrorRoughFrom},
        {"rough 255", [](WaterfallEntry& e) { e.roughFrom = 255; }, 0},
        {"sound of 16 characters", [](WaterfallEntry& e) { std::memset(e.sound.data(), 'A', 16); },
         kWaterfallErrorNames},
        {"texture of 16 characters", [](WaterfallEntry& e) { std::memset(e.texture.data(), 'A', 16); },
         kWaterfallErrorNames},
        {"longer than 1024 ft", [](WaterfallEntry& e) { e.points[1].z = e.points[0].z + 1025 * 16; },
         kWaterfallErrorLength},
    };
    for (const auto& c : cases) {
        WaterfallEntry e = Fall(
            0,
            {{100, 100}, {100, 120}, {100, 140}, {100, 160}, {100, 180}, {100, 200}, {100, 220}, {100, 240}});
        // All eight slots hold good points 20 ft apart but just two count, so the case that raises
        // the count to nine meets no second fault in the slots it uncovers.
        e.pointCount = 2;
        c.edit(e);
        EXPECT_EQ(Check(e), c.bits) << c.what;
    }
    // Nine points are tested as eight: the ninth is not there to fail.
    WaterfallEntry nine = Fall(
        0, {{100, 100}, {100, 120}, {100, 140}, {100, 160}, {100, 180}, {100, 200}, {100, 220}, {100, 240}});
    nine.pointCount = 9;
    EXPECT_EQ(Check(nine), uint32_t(kWaterfallErrorPoints));
}

TEST(WaterfallValidateTest, TurnsOfMoreThan90Degrees)
{
    for (double degrees : {89.0, 91.0}) {
        const double r = degrees * std::acos(-1.0) / 180.0;
        // The second leg turns by the angle from the first (which runs +z).
        const WaterfallEntry e =
            Fall(0, {{100, 100}, {100, 200}, {100 + 100 * std::sin(r), 200 + 100 * std::cos(r)}});
        EXPECT_EQ(Check(e), degrees > 90 ? uint32_t(kWaterfallErrorTurn) : 0u) << degrees;
    }
}

TEST(WaterfallValidateTest, NamesGoThroughTheCheck)
{
    WaterfallEntry e = Fall(0, {{100, 100}, {100, 120}});
    SetWaterfallName(e.sound, "ROAR");
    SetWaterfallName(e.texture, "FOAM");
    std::vector<std::pair<int, std::string>> asked;
    auto record = [&](int kind, std::string_view name) {
        // The view is copied into a string because the record is read after the call has ended.
        // Kind 0 is the sound and 1 the texture, asked in that order, and refusing FOAM alone is
        // enough to set the names bit.
        asked.emplace_back(kind, std::string(name));
        return name != "FOAM";
    };
    EXPECT_EQ(Check(e, CLakeSet(), record), uint32_t(kWaterfallErrorNames));
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], (std::pair<int, std::string>{0, "ROAR"}));
    EXPECT_EQ(asked[1], (std::pair<int, std::string>{1, "FOAM"}));
    SetWaterfallName(e.texture, "");
    EXPECT_EQ(Check(e, CLakeSet(), record), 0u); // an empty name is not asked about
}

TEST(WaterfallValidateTest, FallsOnLakes)
{
    const CLakeSet lakes = MakeLakes({300}, Block);
    // The lake ends at x = 320 ft and a crest running towards +z pours towards +x, so this one
    // leaves the lake over its lip. Its own crest height of 0 is no fault here, as the height test
    // takes the lake's 300 instead.
    EXPECT_EQ(Check(Fall(1, {{320, 100}, {320, 200}}), lakes), 0u);
    // The flow runs into the lake: every point is off the lake's edge.
    EXPECT_EQ(Check(Fall(1, {{320, 200}, {320, 100}}), lakes),
              uint32_t(kWaterfallErrorLakeEdge | kWaterfallErrorNotchPlace));
    // Missing lake: no height test, no lake-edge test.
    EXPECT_EQ(Check(Fall(2, {{320, 100}, {320, 200}}), lakes), uint32_t(kWaterfallErrorLake));
    // No lake map for the lakes: the edge cannot be shown.
    CLakeSet noMap;
    LakeEntry lake;
    lake.waterHeight = 300;
    noMap.AddLake(lake);
    EXPECT_EQ(Check(Fall(1, {{320, 100}, {320, 200}}), noMap), uint32_t(kWaterfallErrorLakeEdge));
    // A lake at height 0 fails the height test.
    const CLakeSet low = MakeLakes({0}, Block);
    EXPECT_EQ(Check(Fall(1, {{320, 100}, {320, 200}}), low), uint32_t(kWaterfallErrorHeight));

    CWaterfallList list;
    list.Add(Fall(1, {{320, 200}, {320, 100}}));
    // One bit per crest point: 3 is bits 0 and 1, both points of the crest. Without a lake map, or
    // past the end of the list, the answer is 0.
    EXPECT_EQ(list.GetCrestPointsOffLake(0, lakes), 3u);
    EXPECT_EQ(list.GetCrestPointsOffLake(0, noMap), 0u);
    EXPECT_EQ(list.GetCrestPointsOffLake(1, lakes), 0u);
}

TEST(WaterfallValidateTest, NotchPlacesAndSharedNotches)
{
    CLakeSet lakes = MakeLakes({300}, Block);
    // Wholly inside one lake tile: no side bits, and the point 1 ft against
    // the flow is on the lake.
    EXPECT_EQ(Check(Fall(1, {{300, 100}, {300, 110}}), lakes), uint32_t(kWaterfallErrorNotchPlace));

    // Two falls over the same stretch of lip cut the same notch edges.
    CWaterfallList list;
    list.Add(Fall(1, {{320, 100}, {320, 200}}));
    // Between z = 180 and 200 ft both crests pass tile rows 5 and 6. The pair in the next list
    // keeps to rows 3 to 4 and 6 to 7, so nothing is shared.
    list.Add(Fall(1, {{320, 180}, {320, 260}}));
    EXPECT_EQ(list.Validate(0, lakes, {}, nullptr, 4096), uint32_t(kWaterfallErrorSharedNotch));
    EXPECT_EQ(list.Validate(1, lakes, {}, nullptr, 4096), uint32_t(kWaterfallErrorSharedNotch));
    CWaterfallList apart;
    apart.Add(Fall(1, {{320, 100}, {320, 150}}));
    apart.Add(Fall(1, {{320, 200}, {320, 250}}));
    EXPECT_EQ(apart.Validate(0, lakes, {}, nullptr, 4096), 0u);
    EXPECT_EQ(apart.Validate(1, lakes, {}, nullptr, 4096), 0u);

    // Tile (10, 9) lies beside lake tiles on its west and its south: two
    // falls leave into it over different edges. Only whole notch tiles clash.
    CLakeSet notched =
        MakeLakes({300}, [](int x, int z) { return (x < 10 && z < 10) || (x == 10 && z == 10) ? 1 : 0; });
    CWaterfallList corner;
    // This fall leaves tile (9, 9) towards +x and the next leaves tile (10, 10) towards -z. Both
    // enter tile (10, 9), one over its west edge and the other over its south edge.
    corner.Add(Fall(1, {{320, 290}, {320, 318}}));
    corner.Add(Fall(1, {{322, 320}, {350, 320}}));
    EXPECT_EQ(corner.Validate(0, notched, {}, nullptr, 4096), 0u);
    EXPECT_EQ(corner.Validate(1, notched, {}, nullptr, 4096), 0u);
    notched.SetNotchMode(LakeNotchMode::NotchTiles);
    EXPECT_EQ(corner.Validate(0, notched, {}, nullptr, 4096), uint32_t(kWaterfallErrorSharedNotch));
    EXPECT_EQ(corner.Validate(1, notched, {}, nullptr, 4096), uint32_t(kWaterfallErrorSharedNotch));
    lakes.SetNotchMode(LakeNotchMode::NotchTiles);
    EXPECT_EQ(apart.Validate(0, lakes, {}, nullptr, 4096), 0u);
}

TEST(WaterfallValidateTest, LowLipsOnTheEightBitGrid)
{
    // The crest along x = 320 ft crosses the lip at grid column 10, rows 3..7.
    std::vector<uint8_t> heights(256 * 256, 120);
    for (int z = 3; z <= 7; ++z)
        heights[std::size_t(z) * 256 + 10] = z == 5 ? 100 : 101; // 400 and 404 water units
    LakeGround ground;
    ground.heights8 = heights.data();
    ground.log2Cells = 8;
    const struct
    {
        int32_t lake;
        uint32_t bits;
    } cases[] = {{401, kWaterfallErrorLowLip}, {400, 0}, {399, 0}};
    // The lowest point decides and the test is strict: 401 stands above the 400 at row 5, though
    // under the 404 of its neighbours, and fails, while a lake at 400 is just level with it and
    // passes.
    for (const auto& c : cases) {
        const CLakeSet lakes = MakeLakes({c.lake}, Block);
        CWaterfallList list;
        list.Add(Fall(1, {{320, 100}, {320, 200}}));
        EXPECT_EQ(list.Validate(0, lakes, {}, &ground, 4096), c.bits) << c.lake;
        EXPECT_EQ(list.Validate(0, lakes, {}, nullptr, 4096), 0u) << c.lake;
    }
}

} // namespace
