#include "render/CourseLines.h"

#include <gtest/gtest.h>

TEST(CourseLinesTest, ClosingLineTakesTheShortWayRoundTheWorld)
{
    constexpr int32_t kWorld = 256 * 64;
    CourseLinePiece pieces[2];
    // Inside the world: one straight piece.
    ASSERT_EQ(ClosingLinePieces(1000, 2000, 3000, 2500, kWorld, pieces), 1);
    EXPECT_EQ(pieces[0].x1, 1000);
    EXPECT_EQ(pieces[0].z1, 2000);
    EXPECT_EQ(pieces[0].x2, 3000);
    EXPECT_EQ(pieces[0].z2, 2500);

    // Across the right edge: two pieces meeting the edge from both sides.
    ASSERT_EQ(ClosingLinePieces(kWorld - 100, 500, 50, 520, kWorld, pieces), 2);
    EXPECT_EQ(pieces[0].x1, kWorld - 100);
    EXPECT_EQ(pieces[0].x2, kWorld + 50);
    EXPECT_EQ(pieces[0].z2, 520);
    EXPECT_EQ(pieces[1].x1, -100);
    EXPECT_EQ(pieces[1].z1, 500);
    EXPECT_EQ(pieces[1].x2, 50);
    EXPECT_EQ(pieces[1].z2, 520);

    // Across the top edge the other way.
    ASSERT_EQ(ClosingLinePieces(300, 40, 300, kWorld - 60, kWorld, pieces), 2);
    EXPECT_EQ(pieces[0].z2, -60);
    EXPECT_EQ(pieces[1].z1, kWorld + 40);
}
