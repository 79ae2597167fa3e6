// The waterfalls' draw records: crest points and heights, state, the
// solution handed over, the mists and the game's fog slots they share with
// fog objects, and the solution cache that solves again only when the water
// can have changed.

#include "water/WaterfallDrawList.h"

#include "WaterfallTestSupport.h"
#include "track/TrackPOD.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// The sampler holds a pointer to the context inside the same object, so a Terrain has to stay
// where it was built and outlive every use of its sampler. A copy would go on pointing at the
// context of the object it was copied from.
struct Terrain
{
    TestContext context;
    WaterfallSampler sampler;

    explicit Terrain(std::function<double(double, double)> ground)
    {
        context.ground = std::move(ground);
        sampler.ground = TestGroundHeight;
        sampler.water = WaterfallWaterHeight;
        sampler.context = &context;
        sampler.worldCells = 256;
    }
};

// Points are given in feet and the crest height in half feet: 200 puts the crest at 100 ft, which
// the first record below confirms.
WaterfallEntry Spring(int32_t crestHeight, std::initializer_list<std::pair<double, double>> feet)
{
    WaterfallEntry e = Fall(0, feet);
    e.crestHeight = crestHeight;
    return e;
}

// The stream falls from 100 ft to 0.3 ft while moving 10 ft along z. Unless it ends in water it
// gets a fourth point 4 ft further on at the same height, and landingIndex 2 marks where the drop
// ends and that run begins.
WaterfallStream Stream(double x, uint8_t end)
{
    WaterfallStream s;
    s.points = {{float(x), 100.0f, 0.0f}, {float(x), 50.0f, 5.0f}, {float(x), 0.3f, 10.0f}};
    if (end != kStreamInWater) {
        s.points.push_back({float(x), 0.3f, 14.0f});
        s.landingIndex = 2;
    }
    // Taken after the optional push_back, so the count is 3 for a stream in water and 4 otherwise.
    s.pointCount = static_cast<int32_t>(s.points.size());
    s.end = end;
    return s;
}

WaterfallSolution Solution(std::vector<WaterfallStream> streams)
{
    WaterfallSolution solution;
    solution.streams = std::move(streams);
    // The count comes from the member because the parameter has been moved from by now.
    solution.streamCount = static_cast<int32_t>(solution.streams.size());
    solution.crestLength = 10.0f;
    solution.spacing = 2.0f;
    return solution;
}

TEST(WaterfallDrawListTest, RecordsCarryTheCrestItsHeightsStateAndSolution)
{
    // Ground 99.9 ft east of x = 95, else 0.
    const Terrain terrain([](double x, double) { return x >= 95.0 ? 99.9 : 0.0; });
    CWaterfallList list;
    list.Add(Spring(200, {{100, 0}, {90, 0}}));           // 100 ft, along -x: flows to +z
    list.Add(Spring(0, {{20, 20}, {20, 40}, {20, 60}}));  // no height
    // A count of 9 is more than an entry can hold. The builder has to pass over it without a draw
    // record but still keep its place in the mist list, hence 3 records and 4 mist entries below.
    WaterfallEntry nine = Spring(200, {{1, 1}, {2, 2}});
    nine.pointCount = 9;
    list.Add(nine);                                       // skipped
    list.Add(Spring(200, {{8190, 10}, {2, 10}}));         // across the world's edge
    // Solutions and error bits are matched to the falls by list index, so the skipped fall has its
    // slot here too.
    std::vector<WaterfallSolution> solutions(4);
    solutions[0] = Solution({Stream(100, kStreamAtRest), Stream(90, kStreamInWater)});
    solutions[1] = Solution({Stream(20, kStreamAtRest)}); // one stream: nothing to draw
    const std::vector<uint32_t> errors = {0, kWaterfallErrorLakeEdge, 0, 0};
    const CLakeSet lakes;

    WaterfallDrawInput in;
    in.list = &list;
    in.lakes = &lakes;
    in.solutions = solutions;
    in.errorBits = errors;
    in.sampler = &terrain.sampler;
    // This is a list index, not a record index: because fall 2 is skipped, the highlighted fall 3
    // ends up as records[2].
    in.dialogWaterfall = 3;
    std::vector<WaterfallDrawRecord> records;
    WaterfallMistList mists;
    BuildWaterfallDrawRecords(in, records, mists);
    ASSERT_EQ(records.size(), 3u);
    ASSERT_EQ(mists.waterfalls.size(), 4u) << "one mist entry per waterfall, index-aligned";

    const WaterfallDrawRecord& a = records[0];
    EXPECT_EQ(a.pointCount, 2);
    EXPECT_FLOAT_EQ(a.x[1], 90.0f);
    // The higher of two values wins. At x = 100 the ground plus 0.3 gives 99.9 + 0.3 = 100.2,
    // above the 100 ft crest; at x = 90 the ground is 0, so the crest height stands.
    EXPECT_FLOAT_EQ(a.y[0], 100.2f) << "at least 0.3 ft above the ground";
    EXPECT_FLOAT_EQ(a.y[1], 100.0f) << "the crest height";
    EXPECT_NEAR(a.flowX[0], 0.0f, 1e-6);
    EXPECT_NEAR(a.flowZ[0], 1.0f, 1e-6);
    // The record points into the caller's vector and holds no copy, so the solutions must outlive
    // the records and must not be reallocated meanwhile.
    EXPECT_EQ(a.solution, &solutions[0]);
    EXPECT_EQ(a.state, kWaterfallDrawNormal);
    EXPECT_EQ(a.opacity, list.GetEntry(0)->opacity);
    EXPECT_EQ(a.drawing, 0);

    const WaterfallDrawRecord& b = records[1];
    EXPECT_FLOAT_EQ(b.y[2], 1.0f) << "no height: a foot above the ground";
    EXPECT_EQ(b.solution, nullptr);
    EXPECT_EQ(b.state, kWaterfallDrawError);

    const WaterfallDrawRecord& c = records[2];
    EXPECT_FLOAT_EQ(c.x[0], 8190.0f);
    // The world is 256 cells of 32 ft, or 8192 ft, wide. The second point at 2 ft is therefore
    // written as 8192 + 2 = 8194, and the crest stays 4 ft long instead of running back across the
    // whole world.
    EXPECT_FLOAT_EQ(c.x[1], 8194.0f) << "continuous across the edge";
    EXPECT_EQ(c.state, kWaterfallDrawHighlight);
    // Mist entries keep the list index and hold positions in sixteenths of a foot, unlike the feet
    // in the draw records.
    EXPECT_EQ(mists.waterfalls[3].crestX, 8190 * 16);

    // A crest being drawn: one more record a foot above the ground.
    const std::vector<WaterfallPoint> drawn = {{100 * 16, 50 * 16}};
    in.drawing = true;
    in.drawnPoints = drawn;
    BuildWaterfallDrawRecords(in, records, mists);
    ASSERT_EQ(records.size(), 4u);
    const WaterfallDrawRecord& d = records[3];
    EXPECT_EQ(d.pointCount, 1);
    // The ground at x = 100 is 99.9 ft, plus one foot. A single point gives no crest direction to
    // derive a flow from, so both flow components must stay zero.
    EXPECT_FLOAT_EQ(d.y[0], 100.9f);
    EXPECT_EQ(d.flowX[0], 0.0f);
    EXPECT_EQ(d.flowZ[0], 0.0f);
    EXPECT_EQ(d.opacity, 100);
    EXPECT_EQ(d.state, kWaterfallDrawHighlight);
    EXPECT_EQ(d.drawing, 1);

    // Nothing at all without waterfalls or a crest being drawn.
    const CWaterfallList empty;
    in.list = &empty;
    in.drawing = false;
    // The two outputs still hold the previous call's results, so this also shows that the builder
    // clears them, and that solutions and errors left over for a longer list do no harm.
    BuildWaterfallDrawRecords(in, records, mists);
    EXPECT_TRUE(records.empty());
    EXPECT_TRUE(mists.waterfalls.empty());
}

// AssignMistFogSlots returns one mask per fall, with bit i set when volume i got a slot. Fog
// objects come first: 60 of them leave 4 of the 64 slots, and a mask of 3 means both volumes of a
// fall were kept.
TEST(WaterfallDrawListTest, MistVolumesTakeTheFogSlotsInTheGamesOrder)
{
    auto volume = [](float size = 10.0f, uint32_t weathers = kMistAllWeathers) {
        WaterfallMistVolume v;
        v.width = v.depth = v.height = size;
        v.weatherMask = weathers;
        return v;
    };
    auto fall = [&](int count) {
        MistVolumeSet set;
        set.count = count;
        for (int i = 0; i < count; ++i)
            set.volumes[std::size_t(i)] = volume();
        return set;
    };
    const std::vector<MistVolumeSet> three = {fall(2), fall(2), fall(2)};
    const struct
    {
        int fogObjects;
        bool preview;
        std::vector<uint32_t> kept;
    } cases[] = {
        {60, true, {3, 1, 1}}, // the first of each, then the first fall's second
        {0, true, {3, 3, 3}},
        {64, true, {0, 0, 0}},
        {70, true, {0, 0, 0}},
        {0, false, {0, 0, 0}}, // no preview: no slots
    };
    for (const auto& c : cases)
        EXPECT_EQ(AssignMistFogSlots(three, c.fogObjects, 0, c.preview), c.kept) << c.fogObjects;

    // A volume hidden in the weather or too small still takes its number.
    std::vector<MistVolumeSet> odd = three;
    odd[0].volumes[0] = volume(10.0f, kMistNoSnow);
    odd[1].volumes[0] = volume(0.5f);
    // With 60 fog objects four numbers are left, for the first volume of each fall and then the
    // first fall's second. In snow the first fall's volume 0 is hidden and the second fall's is
    // too small, yet both use up a number, so only bit 1 of the first fall and bit 0 of the third
    // remain.
    EXPECT_EQ(AssignMistFogSlots(odd, 60, 5, true), (std::vector<uint32_t>{2, 0, 1})) << "snow";
    EXPECT_EQ(AssignMistFogSlots(odd, 60, 0, true), (std::vector<uint32_t>{3, 0, 1}));
}

TEST(WaterfallDrawListTest, MistsWithASlotGoToTheFogPassTheRestAreDrawnDropped)
{
    // Landings in five groups split by 10-ft walls: four mists.
    const Terrain terrain([](double x, double) {
        for (double wall : {5.0, 15.0, 25.0, 38.0})
            if (std::abs(x - wall) < 0.5)
                return 10.0;
        return 0.0;
    });
    CWaterfallList list;
    list.Add(Spring(200, {{100, 0}, {90, 0}}));
    // The groups are x = 0, then 10 and 12, then 20, then 30 to 34, then 42 and 44, with a wall
    // one foot thick between neighbours.
    std::vector<WaterfallSolution> solutions = {
        Solution({Stream(0, kStreamAtRest), Stream(10, kStreamAtRest), Stream(12, kStreamAtRest),
                  Stream(20, kStreamAtRest), Stream(30, kStreamAtRest), Stream(32, kStreamAtRest),
                  Stream(34, kStreamAtRest), Stream(42, kStreamAtRest), Stream(44, kStreamAtRest)})};
    const CLakeSet lakes;
    WaterfallDrawInput in;
    in.list = &list;
    in.lakes = &lakes;
    in.solutions = solutions;
    in.sampler = &terrain.sampler;
    in.fogObjectCount = 62;
    std::vector<WaterfallDrawRecord> records;
    WaterfallMistList mists;

    // Without the mist preview the record shows all four, none dropped.
    BuildWaterfallDrawRecords(in, records, mists);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].mistCount, 4);
    EXPECT_EQ(records[0].droppedMask, 0u);
    ASSERT_EQ(mists.waterfalls.size(), 1u);
    // The mist list names all four streams even without the preview; only the kept mask shows that
    // none became fog.
    EXPECT_EQ(mists.waterfalls[0].streamCount, 4);
    EXPECT_EQ(mists.waterfalls[0].keptMask, 0u);

    // With it, two slots are left: the first two become fog, the other two
    // stay in the record, dashed.
    in.mistPreview = true;
    BuildWaterfallDrawRecords(in, records, mists);
    EXPECT_EQ(mists.waterfalls[0].keptMask, 3u);
    // Mists that became fog leave the record and the rest move up, so the dropped mask counts from
    // the record's own first mist: bits 0 and 1, not 2 and 3.
    EXPECT_EQ(records[0].mistCount, 2);
    EXPECT_EQ(records[0].droppedMask, 3u);
    // The mist list is not compacted, so its stream 2 is the record's mist 0.
    const WaterfallMistStream& stream = mists.waterfalls[0].streams[2];
    EXPECT_FLOAT_EQ(records[0].mists[0].centreX, stream.x);
    EXPECT_FLOAT_EQ(records[0].mists[0].depth, stream.length);
    EXPECT_FLOAT_EQ(records[0].mists[0].directionX, stream.axisV[0]);

    // Over the budget the game draws no water: the mists show, all dropped.
    solutions[0].flags = kWaterfallWarnOverBudget;
    BuildWaterfallDrawRecords(in, records, mists);
    EXPECT_GT(records[0].mistCount, 0);
    // The low mistCount bits are set, for example 15 for four mists.
    EXPECT_EQ(records[0].droppedMask, (1u << records[0].mistCount) - 1);
    EXPECT_EQ(mists.waterfalls[0].streamCount, 0);
}

TEST(WaterfallDrawListTest, TheCacheSolvesAgainOnlyWhenTheWaterCanChange)
{
    CTrackPOD track;
    // Flat ground at height 0 leaves the fall a clear drop of 30 ft, as 60 is in half feet.
    std::fill_n(track.terrain.GetHeights8(), 256 * 256, uint8_t(0));
    track.waterfalls.Add(Spring(60, {{100, 100}, {90, 100}}));
    CWaterfallSolutionCache cache;
    cache.Update(track);
    ASSERT_EQ(cache.Count(), 1);
    EXPECT_EQ(cache.SolveCount(), 1);
    ASSERT_NE(cache.Sampler(), nullptr);
    EXPECT_GE(cache.Solutions()[0].streamCount, 2);
    cache.Update(track);
    EXPECT_EQ(cache.SolveCount(), 1) << "nothing changed";

    // The edits here go straight into the entry and nobody tells the cache, so Update has to find
    // them by itself.
    track.waterfalls.GetEntry(0)->opacity = 10;
    cache.Update(track);
    EXPECT_EQ(cache.SolveCount(), 1);
    EXPECT_EQ(cache.ErrorRefreshCount(), 1) << "opacity: the errors alone";

    // 16 units are one foot.
    track.waterfalls.GetEntry(0)->points[1].x -= 16;
    cache.Update(track);
    EXPECT_EQ(cache.SolveCount(), 2) << "a crest point moved";

    track.SetWaterLevel(2);
    cache.Update(track);
    EXPECT_EQ(cache.SolveCount(), 3) << "the main water changed";

    // The track is unchanged here, so only the invalidation can cause the fourth solve.
    cache.Invalidate();
    cache.Update(track);
    EXPECT_EQ(cache.SolveCount(), 4);

    track.waterfalls.Remove(0);
    cache.Update(track);
    EXPECT_EQ(cache.Count(), 0);
    // Dropping to an empty list counts as a solve as well, although no fall is left.
    EXPECT_EQ(cache.SolveCount(), 5);
}

} // namespace
