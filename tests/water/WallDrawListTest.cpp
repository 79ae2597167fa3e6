// The walls' draw records: when walls reach the renderer at all, paths in
// feet with their gaps, the frame's path budget, edit markers in wall mode
// and the record of a wall being drawn.

#include "water/WallDrawList.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

int32_t Ft(double feet)
{
    return static_cast<int32_t>(std::lround(feet * 256.0));
}

WallPoint P(double xFeet, double zFeet, int32_t aboveGround = 0, int32_t gap = 0)
{
    return WallPoint{Ft(xFeet), Ft(zFeet), 0, aboveGround, gap};
}

int AddWallWith(CWallList& list, std::vector<WallPoint> points, bool closed = false)
{
    const int wall = list.AddWall("Test");
    list.GetWall(wall)->points = std::move(points);
    list.GetWall(wall)->closed = closed ? 1 : 0;
    return wall;
}

// Ground 10 ft high everywhere.
double Ground(double, double)
{
    return 10.0;
}

TEST(WallDrawListTest, ShowWallsAndWallModeDecideWhatIsHandedOver)
{
    CWallList walls;
    const int a = AddWallWith(walls, {P(100, 100, Ft(2)), P(116, 100, Ft(2), 1), P(116, 108, Ft(2))});
    WallEntry& wall = *walls.GetWall(a);
    wall.side = kWallSideOutside;
    wall.height = Ft(20);
    wall.thickness = Ft(1.5);
    wall.noGroundLine = 1;

    WallDrawInput in;
    in.walls = &walls;
    in.ground = Ground;
    EXPECT_TRUE(BuildWallDrawRecords(in).empty()) << "Show Walls off, another mode";

    in.showWalls = true;
    std::vector<WallDrawRecord> records = BuildWallDrawRecords(in);
    ASSERT_EQ(records.size(), 1u);
    const WallDrawRecord& r = records[0];
    // 16 ft in two 8-ft pieces, then 8 ft: points at x 100, 108, 116 and z 108.
    ASSERT_EQ(r.pathCount, 4);
    ASSERT_EQ(r.pathX.size(), 4u);
    EXPECT_FLOAT_EQ(r.pathX[1], 108.0f);
    EXPECT_FLOAT_EQ(r.pathZ[3], 108.0f);
    EXPECT_FLOAT_EQ(r.pathY[0], 12.0f) << "ground plus above-ground";
    EXPECT_EQ(r.gaps, (std::vector<uint8_t>{0, 0, 1, 0})) << "the gap stretch's piece";
    EXPECT_EQ(r.side, kWallSideOutside);
    EXPECT_FLOAT_EQ(r.height, 20.0f);
    EXPECT_FLOAT_EQ(r.thickness, 1.5f);
    EXPECT_EQ(r.noGroundLine, 1);
    EXPECT_EQ(r.controlCount, 0) << "no markers outside wall mode";
    EXPECT_EQ(r.selected, 0);

    // Wall mode with Show Walls off: markers only, the picked one highlighted.
    in.showWalls = false;
    in.wallMode = true;
    in.pickedWall = a;
    in.pickedPoint = 1;
    records = BuildWallDrawRecords(in);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].pathCount, 0);
    ASSERT_EQ(records[0].controlCount, 3);
    EXPECT_FLOAT_EQ(records[0].controlX[2], 116.0f);
    EXPECT_FLOAT_EQ(records[0].controlY[2], 12.0f);
    EXPECT_EQ(records[0].picked, 1);
    EXPECT_EQ(records[0].selected, 1);
    in.pickedPoint = 3; // no such point
    EXPECT_EQ(BuildWallDrawRecords(in)[0].picked, -1);

    // A wall of one point has no path; outside wall mode it is not handed over.
    CWallList single;
    AddWallWith(single, {P(5, 5)});
    in.walls = &single;
    in.wallMode = false;
    in.showWalls = true;
    EXPECT_TRUE(BuildWallDrawRecords(in).empty());
}

TEST(WallDrawListTest, TheFramesPathBudgetMarksWallsOverTheLimit)
{
    // Nine walls of 1,000 points a foot apart: 1,000 path points each.
    CWallList walls;
    for (int w = 0; w < 9; ++w) {
        std::vector<WallPoint> points;
        for (int i = 0; i < 1000; ++i)
            points.push_back(P(10 + i, 10 + 20 * w));
        AddWallWith(walls, std::move(points));
    }
    WallDrawInput in;
    in.walls = &walls;
    in.showWalls = true;
    const std::vector<WallDrawRecord> records = BuildWallDrawRecords(in);
    ASSERT_EQ(records.size(), 8u) << "the ninth has no room left and no markers";
    for (const WallDrawRecord& r : records) {
        EXPECT_EQ(r.pathCount, 1000);
        EXPECT_EQ(r.overLimit, 0);
    }
    // In wall mode the ninth still shows its points, flagged as too long to draw.
    in.wallMode = true;
    const std::vector<WallDrawRecord> marked = BuildWallDrawRecords(in);
    ASSERT_EQ(marked.size(), 9u);
    EXPECT_EQ(marked[8].pathCount, 0);
    EXPECT_EQ(marked[8].overLimit, 1);
    EXPECT_EQ(marked[8].controlCount, 1000);
}

TEST(WallDrawListTest, AWallBeingDrawnGetsARecordOfItsOwn)
{
    CWallList walls;
    AddWallWith(walls, {P(0, 0), P(8, 0)});
    const std::vector<WallPoint> drawn = {P(50, 50, Ft(3)), P(60, 50)};
    WallDrawInput in;
    in.walls = &walls;
    in.ground = Ground;
    in.wallMode = true;
    in.drawing = true;
    in.drawnPoints = drawn;
    std::vector<WallDrawRecord> records = BuildWallDrawRecords(in);
    ASSERT_EQ(records.size(), 2u);
    const WallDrawRecord& r = records[1];
    EXPECT_EQ(r.beingDrawn, 1);
    EXPECT_EQ(r.pathCount, 0);
    ASSERT_EQ(r.controlCount, 2);
    EXPECT_FLOAT_EQ(r.controlY[0], 10.0f) << "the ground alone while drawing";
    EXPECT_EQ(r.picked, -1);
    // Drawing counts only in wall mode.
    in.wallMode = false;
    in.showWalls = true;
    records = BuildWallDrawRecords(in);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].beingDrawn, 0);
}

} // namespace
