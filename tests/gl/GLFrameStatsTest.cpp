// Frame timing with an injected clock, the per-second summary, the readout's
// exact lines, the panel and the FPS counter.

#include "gl/GLFrameStats.h"
#include "gl/OpenGLTerrainRenderer.h"

#include "FakeGlDevice.h"
#include "RecordingGL.h"
#include "render/TextureDB.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

using Strings = std::vector<std::string>;

// Runs the frame statistics on a clock moved by hand and compares the readout with exact text. The
// fixture gives gl::SetStatsClock two lambdas over now and tick, so time passes just when a test
// moves them. Frame() takes one 10 ms frame through BeginFrameTiming, the category switches and
// EndFrameStats; 100 of them fill the second after which PerfReadoutLines has figures. Drawn text
// is read back from the bytes kept in calledLists. The statistics live outside the renderer, so
// the fixture resets them before and after a test.
struct FrameStatsFixture : ::testing::Test
{
    RecordingGL rec;
    FakeGlDevice device{rec};
    CTextureDB terrain;
    std::unique_ptr<COpenGLTerrainRenderer> renderer = std::make_unique<COpenGLTerrainRenderer>();
    double now = 1000.0;
    uint32_t tick = 50000;

    FrameStatsFixture()
    {
        gl::ResetFrameTiming();
        gl::SetStatsClock([this] { return now; }, [this] { return tick; });
    }
    ~FrameStatsFixture() override
    {
        renderer->Release();
        // Both lambdas capture this fixture, so they have to be taken out before it is destroyed;
        // a later reading would otherwise use a dead object.
        gl::SetStatsClock(nullptr, nullptr);
        gl::ResetFrameTiming();
    }
    // The tick part drops fractions, so the clocks stay in step for whole milliseconds: 16.7 would
    // add just 16 to tick.
    void Advance(double ms)
    {
        now += ms;
        tick += uint32_t(ms);
    }
    // One 10 ms frame: 3 ms terrain, 1 ms of it waiting for the GPU.
    void Frame()
    {
        // The frame opens in the other category, which therefore gets 2 + 5 = 7 ms against 3 ms
        // for terrain. With the readout on, each switch records one finish.
        gl::BeginFrameTiming();
        Advance(2);
        gl::SwitchStatsCategory(gl::kStatTerrain);
        Advance(3);
        gl::SwitchStatsCategory(gl::kStatOther);
        Advance(5);
        renderer->EndFrameStats();
    }
    std::string Text(size_t i) const
    {
        return std::string(rec.calledLists.at(i).begin(), rec.calledLists.at(i).end());
    }
};

TEST(PerfReadoutLines, FormatEveryLineOfTheSummary)
{
    gl::RenderStatsSummary s;
    s.frames = 60;
    s.frameAverage = 16.66;
    s.frameWorst = 20.04;
    s.swapAverage = 1.25;
    // Entries run terrain, models, veg, other, boxes, bldg, but the line prints boxes and bldg
    // before veg, so entry 4, 0.25, comes right after models.
    s.time = {3.5, 2.25, 1, 0.5, 0.25, 0.125};
    // The printed total includes the other category, which gets no letter: the five letters add up
    // to 170, and the 40 of other makes it 210.
    s.binds = {10, 20, 30, 40, 50, 60};
    s.batches = {1, 2, 3, 4, 5, 6};
    s.listCalls = {7, 8, 9, 10, 11, 12};
    s.triangles = {1000, 200, 30, 4, 0, 0};
    s.counters = {120, 2.5, 40, 3, 500, 90, 10, 20, 30, 4, 64, 5, 6, 0};
    s.second.terrainVertices = 1048576;
    s.second.terrainBytesPerVertex = 20;
    s.second.bufferState = 2;
    s.terrainMB = 20;
    s.gpuWait = {0.5, 0.25, 0.125, 1, 0, 0};
    const Strings plain = {
        "frame 16.7 ms avg, 20.0 worst, swap 1.2  (60 frames)",
        "ms  terrain 3.50  models 2.25  boxes 0.25  bldg 0.12  veg 1.00  other 0.50",
        "tiles 120 drawn, 2.5 rebuilt   tris 1234",
        "binds 210 (t 10 m 20 b 50 g 60 v 30)  batches 21 (t 1 m 2 b 5 g 6 v 3)",
        "list calls  t 7  m 8  b 11  g 12  v 9",
        "models 40  boxes 4  +3 bldg  (500 in track, 90 past cull)",
        "veg trees 10 (20 far)  clumps 30",
        "paths  terrain: plain  veg: per-plant  models: plain",
        "terrain: lists (no VBO in this driver)  20.0 MB estimated (1048576 verts x 20 B)",
        "gpu wait ms  terrain 0.50  models 0.25  veg 0.12  other 1.00",
        "pick: none yet",
    };
    EXPECT_EQ(gl::FormatReadoutLines(s), plain);

    // These settings turn 11 lines into 16, which moves the later indexes: the paths line splits
    // in two, and tile sizes, chunks, veg lists and the budget get a line each.
    s.second.fastPaths = 1;
    s.second.lodTiles = 1;
    s.tiles8ft = 12;
    s.tiles32ft = 34;
    s.chunksDrawn = 9;
    s.chunksCulled = 7;
    s.second.bufferState = 1;
    s.second.vegetationNear = 1000;
    s.second.vegetationFar = 200;
    s.second.vegetationGrass = 30;
    s.second.vegetationBytesPerVertex = 24;
    s.vegetationMB = 0.03;
    s.second.vegetationBudgetTiles = 3;
    s.picks = 4;
    s.pickAverage = 0.5;
    s.pickWorst = 1.75;
    s.pickEarlier = 1;
    const Strings fast = gl::FormatReadoutLines(s);
    ASSERT_EQ(fast.size(), 16u);
    EXPECT_EQ(fast[3], "terrain: 8 ft tiles 12 / 32 ft tiles 34");
    EXPECT_EQ(fast[8], "paths  terrain: sorted+culled (64 culled)  models: fast");
    EXPECT_EQ(fast[9], "terrain chunks drawn 9 / culled 7");
    EXPECT_EQ(fast[10], "paths  veg: batched (5 tile lists, 6 per plant)");
    EXPECT_EQ(fast[11], "veg lists 0.0 MB estimated (near 1000 far 200 grass 30 verts x 24 B)");
    EXPECT_EQ(fast[12], "veg: 3 tiles per-plant (budget)");
    EXPECT_EQ(fast[13], "terrain: VBO  20.0 MB estimated (1048576 verts x 20 B)");
    EXPECT_EQ(fast[14], "gpu wait ms  terrain 0.50  models 0.25  veg 0.12  other 1.00");
    EXPECT_EQ(fast[15], "pick 0.50 ms avg, 1.75 worst (4 calls, earlier)");
    // A share above zero changes the veg path from batched to per-plant, even with fastPaths still
    // set.
    s.counters[13] = 0.25;
    EXPECT_EQ(gl::FormatReadoutLines(s)[10], "paths  veg: per-plant (25% of frames: object axis != terrain axis)");
    for (const auto& line : gl::FormatReadoutLines(s))
        EXPECT_LE(line.size(), 111u);
}

TEST(PerfReadoutLines, FpsTextRoundsToTenths)
{
    EXPECT_EQ(gl::FormatFpsText(59.96), "FPS 60.0");
    EXPECT_EQ(gl::FormatFpsText(0), "FPS 0.0");
    EXPECT_EQ(gl::FormatFpsText(12.34), "FPS 12.3");
}

TEST_F(FrameStatsFixture, ReadoutCollectsOneSecondThenShowsItsFigures)
{
    renderer->SetPerfReadout(1);
    ASSERT_EQ(renderer->BeginFrame(&device, 640, 480, &terrain, 0, 0, 0), 1);
    ASSERT_EQ(renderer->BeginOverlay(), 1);
    renderer->DrawPerfReadout();
    ASSERT_EQ(rec.calledLists.size(), 1u);
    EXPECT_EQ(Text(0), "perf readout on - collecting the first second");
    // The box follows the text: 45 characters at 6 pixels each, plus 16, put its right edge at
    // 286.
    EXPECT_GE(rec.Find("recti 4 16 " + std::to_string(6 * 45 + 16) + " 36"), 0);
    EXPECT_GE(rec.Find("rasterpos 10 30"), 0);
    EXPECT_GE(rec.Find("color3ub 170 255 170"), 0);

    // 99 frames make 990 ms; the summary is due at the 100th, when 1000 ms have passed.
    for (int i = 0; i < 99; ++i)
        Frame();
    EXPECT_TRUE(gl::PerfReadoutLines().empty()) << "not a full second yet";
    Frame();
    const Strings& lines = gl::PerfReadoutLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "frame 10.0 ms avg, 10.0 worst, swap 0.0  (100 frames)");
    EXPECT_EQ(lines[1], "ms  terrain 3.00  models 0.00  boxes 0.00  bldg 0.00  veg 0.00  other 7.00");
    EXPECT_EQ(lines.back(), "pick: none yet");
    // Two switches in each of 100 frames; drawing the readout added no finish of its own.
    EXPECT_EQ(rec.Count("finish"), 200);

    rec.calls.clear();
    rec.calledLists.clear();
    renderer->DrawPerfReadout();
    ASSERT_EQ(rec.calledLists.size(), lines.size());
    EXPECT_EQ(Text(0), lines[0]);
    EXPECT_GE(rec.Find("rasterpos 10 " + std::to_string(30 + 14 * int(lines.size() - 1))), 0);
    renderer->EndOverlay();
    renderer->EndFrame();

    // Switching off keeps the lines but draws nothing; on again starts afresh.
    renderer->SetPerfReadout(0);
    EXPECT_FALSE(gl::PerfReadoutLines().empty());
    renderer->SetPerfReadout(1);
    EXPECT_TRUE(gl::PerfReadoutLines().empty());
}

TEST_F(FrameStatsFixture, SwitchesToTheSameOrAnUnknownCategoryDoNothing)
{
    renderer->SetPerfReadout(1);
    gl::BeginFrameTiming();
    // BeginFrameTiming has already opened this category, so nothing changes. 6 and -1 lie just
    // outside the six categories, 0 to 5.
    gl::SwitchStatsCategory(gl::kStatOther);
    gl::SwitchStatsCategory(6);
    gl::SwitchStatsCategory(-1);
    EXPECT_EQ(rec.Count("finish"), 0);
    renderer->SetPerfReadout(0);
    gl::SwitchStatsCategory(gl::kStatTerrain);
    EXPECT_EQ(rec.Count("finish"), 0) << "the readout off never waits for the GPU";
}

TEST_F(FrameStatsFixture, NestedCategoryMovesItsTimeOutOfTheOpenOne)
{
    renderer->SetPerfReadout(1);
    gl::BeginFrameTiming();
    gl::SwitchStatsCategory(gl::kStatModels);
    Advance(4);
    gl::BeginNestedCategory(gl::kStatBuildings);
    gl::BeginNestedCategory(gl::kStatBoxes); // one open at a time
    EXPECT_EQ(gl::GetStatCategory(), gl::kStatBuildings);
    Advance(3);
    gl::EndNestedCategory();
    EXPECT_EQ(gl::GetStatCategory(), gl::kStatModels);
    Advance(1);
    gl::SwitchStatsCategory(gl::kStatOther);
    const auto& f = gl::GetFrameStats();
    // Models had 4 ms before the nested stretch and 1 ms after it, so the 3 ms of buildings are
    // not counted twice.
    EXPECT_DOUBLE_EQ(f.categoryMs[gl::kStatBuildings], 3);
    EXPECT_DOUBLE_EQ(f.categoryMs[gl::kStatModels], 5);
    // Both finishes come from the plain switches; opening and closing a nested category does not
    // wait for the GPU.
    EXPECT_EQ(rec.Count("finish"), 2);
}

TEST_F(FrameStatsFixture, PickFiguresOfAnEarlierSecondAreMarked)
{
    renderer->SetPerfReadout(1);
    gl::AddPickTime(2.0);
    gl::AddPickTime(4.0);
    for (int i = 0; i < 100; ++i)
        Frame();
    EXPECT_EQ(gl::PerfReadoutLines().back(), "pick 3.00 ms avg, 4.00 worst (2 calls)");
    for (int i = 0; i < 100; ++i)
        Frame();
    // No pick falls in the second run of 100 frames, so the old figures are kept and marked.
    EXPECT_EQ(gl::PerfReadoutLines().back(), "pick 3.00 ms avg, 4.00 worst (2 calls, earlier)");
}

TEST_F(FrameStatsFixture, TerrainLineReportsBuffersMissingFromTheDriver)
{
    device.procs.clear(); // no buffer entry points
    ASSERT_EQ(renderer->BeginFrame(&device, 64, 48, &terrain, 0, 0, 0), 1);
    renderer->EndFrame();
    renderer->SetUseVBO(1);
    renderer->SetPerfReadout(1);
    for (int i = 0; i < 100; ++i)
        Frame();
    bool found = false;
    // The line's index depends on the optional lines before it and its tail on the vertex figures,
    // so just its start is compared.
    for (const auto& line : gl::PerfReadoutLines())
        found |= line.rfind("terrain: lists (no VBO in this driver)", 0) == 0;
    EXPECT_TRUE(found);
}

TEST_F(FrameStatsFixture, FpsCounterShowsTheRateOfTheLastHalfSecond)
{
    ASSERT_EQ(renderer->BeginFrame(&device, 640, 480, &terrain, 0, 0, 0), 1);
    ASSERT_EQ(renderer->BeginOverlay(), 1);
    renderer->DrawFpsCounter(640);
    ASSERT_EQ(rec.calledLists.size(), 1u);
    EXPECT_EQ(Text(0), "FPS 0.0");
    EXPECT_GE(rec.Find("color3ub 255 255 0"), 0);
    const int width = renderer->GetTextWidth("FPS 0.0", 12);
    EXPECT_GE(rec.Find("rasterpos " + std::to_string(632 - width) + " 16"), 0) << "end-aligned at width - 8";
    // 30 frames over 500.33 ms: 59.96 frames a second.
    for (int i = 0; i < 30; ++i) {
        // Advance would cut each 16.68 ms step to 16 ticks and reach 480 after 30 frames. Rounding
        // the whole elapsed time instead brings tick to 500 and keeps it within half a millisecond
        // of now.
        now += 1000.0 / 59.96;
        tick = uint32_t(50000 + std::lround((i + 1) * 1000.0 / 59.96));
        renderer->DrawFpsCounter(640);
    }
    EXPECT_EQ(Text(rec.calledLists.size() - 1), "FPS 60.0");
    renderer->EndOverlay();
    renderer->DrawFpsCounter(640); // outside overlay mode: nothing
    // One draw before the loop and 30 inside it; the draw after EndOverlay added none.
    EXPECT_EQ(rec.calledLists.size(), 31u);
}

} // namespace
