/*
 * Pins the fixed-point matrix stack down to the last unit, together with its sine and cosine
 * tables, angle wrapping and the row flip for 8-bit images. Matrices hold 1024 for 1.0, angles are
 * tenths of a degree, and 64 point units make one world unit. Pushes combine with the matrix on
 * top, and TransformPoint and ProjectPoint then apply the result. Equality is exact throughout, so
 * a change in rounding shows up here.
 */
#include "render/MatrixStack.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// The same half comes out as 511 or 512 depending on the entry, so these values pin the rounding
// of the tables. Sine 3599 is about -1.79 and is cut toward zero to -1.
TEST(MatrixStackTest, TrigTablesHoldTheCheckValues)
{
    CMatrixStack stack; // builds the tables
    const auto c = FixedCosTable();
    const auto s = FixedSinTable();
    struct Case
    {
        const char* what;
        int32_t got, want;
    } cases[] = {
        {"cos 600", c[600], 511},    {"sin 1500", s[1500], 511}, {"sin 3300", s[3300], -511},
        {"sin 300", s[300], 512},    {"cos 1200", c[1200], -512}, {"sin 900", s[900], 1024},
        {"cos 900", c[900], 0},      {"cos 3599", c[3599], 1023}, {"sin 3599", s[3599], -1},
        {"cos 0", c[0], 1024},       {"sin 0", s[0], 0},
    };
    for (const Case& k : cases)
        EXPECT_EQ(k.got, k.want) << k.what;
}

TEST(MatrixStackTest, AnglesWrapIntoOneTurn)
{
    EXPECT_EQ(NormalizeTenths(-900), 2700);
    // The C++ remainder keeps the sign of the dividend, so negative angles need a full turn added:
    // -1 becomes 3,599.
    EXPECT_EQ(NormalizeTenths(-1), 3599);
    EXPECT_EQ(NormalizeTenths(-3600), 0);
    EXPECT_EQ(NormalizeTenths(3600), 0);
    EXPECT_EQ(NormalizeTenths(7201), 1);
}

TEST(MatrixStackTest, NewStackProjectsAboutTheCentre)
{
    CMatrixStack stack;
    FixedPoint3 out;
    // The return value is the camera depth in world units: 6,400 / 64 = 100.
    EXPECT_EQ(stack.ProjectPoint({0, 0, 6400}, out), 100);
    EXPECT_EQ(out.x, 0);
    EXPECT_EQ(out.y, 0);
    EXPECT_EQ(out.z, 100);
    // Focal length 512: a point 64 world units aside at depth 512 lands 64 pixels off centre.
    stack.ProjectPoint({64 * 64, -32 * 64, 512 * 64}, out);
    EXPECT_EQ(out.x, 64);
    EXPECT_EQ(out.y, -32);
    EXPECT_EQ(out.z, 512);
    // Camera depth 63 is in front of the one-unit limit: nothing but the shifted depth.
    EXPECT_EQ(stack.ProjectPoint({500, 500, 63}, out), 0);
    EXPECT_EQ(out.x, 0);
    EXPECT_EQ(out.y, 0);
    // Behind the eye.
    EXPECT_EQ(stack.ProjectPoint({0, 0, -640}, out), -10);
}

TEST(MatrixStackTest, RotationsAndTheirSign)
{
    CMatrixStack stack;
    stack.PushRotateZ(900);
    const FixedMatrix& m = stack.Current();
    // Rows are stored one after another: x' takes y and y' takes -x, which fixes the direction of
    // a positive turn.
    const FixedMatrix want = {0, 1024, 0, 0, -1024, 0, 0, 0, 0, 0, 1024, 0, 0, 0, 0, 1024};
    EXPECT_EQ(m, want);

    CMatrixStack a, b;
    a.PushRotateZ(-900);
    b.PushRotateZ(2700);
    EXPECT_EQ(a.Current(), b.Current());

    // Quarter turns move whole axes, with the sign of the rotation formulas.
    CMatrixStack x;
    x.PushRotateX(900);
    FixedPoint3 out;
    x.TransformPoint({0, 0, 1000}, out);
    EXPECT_EQ(out.y, 1000);
    EXPECT_EQ(out.z, 0);
    x.TransformPoint({0, 1000, 0}, out);
    EXPECT_EQ(out.z, -1000);

    CMatrixStack y;
    y.PushRotateY(900);
    y.TransformPoint({1000, 0, 0}, out);
    EXPECT_EQ(out.x, 0);
    EXPECT_EQ(out.z, -1000);

    // -0.05 degrees is -0.5 tenths, truncated to angle 0: the identity.
    CMatrixStack d;
    d.PushRotateXDegrees(-0.05f);
    EXPECT_EQ(d.Current(), CMatrixStack().Current());
    // Even an identity push takes up a level and needs its own Pop.
    EXPECT_EQ(d.GetDepth(), 1);
}

TEST(MatrixStackTest, TranslationsScaleAndCompose)
{
    CMatrixStack stack;
    stack.PushTranslateX(5, false);
    // World units are scaled by 64 and then by the matrix unit: 5 * 64 * 1024 = 327,680.
    // Transforming divides by 1024 again and leaves 320.
    EXPECT_EQ(stack.Current()[3], 327680);
    FixedPoint3 out;
    stack.TransformPoint({0, 0, 0}, out);
    EXPECT_EQ(out.x, 320);

    CMatrixStack raw;
    // With true the offsets are already in point units and skip the factor of 64.
    raw.PushTranslate(1, 2, 3, true);
    raw.TransformPoint({0, 0, 0}, out);
    EXPECT_EQ(out.x, 1);
    EXPECT_EQ(out.y, 2);
    EXPECT_EQ(out.z, 3);

    // The translation sits on the point's side of a rotation pushed before it.
    CMatrixStack turned;
    turned.PushRotateZ(900);
    turned.PushTranslateX(1, false);
    // The point is moved to x = 64 first and then turned, which gives y = -64. In the other order
    // the result would be x = 64.
    turned.TransformPoint({0, 0, 0}, out);
    EXPECT_EQ(out.x, 0);
    EXPECT_EQ(out.y, -64);

    CMatrixStack scaled;
    scaled.PushScaleZ(768);
    scaled.TransformPoint({0, 0, 1024}, out);
    EXPECT_EQ(out.z, 768);
}

TEST(MatrixStackTest, DepthLimitAndPop)
{
    CMatrixStack stack;
    for (int i = 0; i < 31; ++i)
        stack.PushTranslateX(1, true);
    EXPECT_EQ(stack.GetDepth(), 31);
    const FixedMatrix before = stack.Current();
    // A push on a full stack is dropped without changing depth or matrix. A Pop meant to match it
    // would remove an earlier level instead.
    stack.PushTranslateX(1000, true);
    EXPECT_EQ(stack.GetDepth(), 31);
    EXPECT_EQ(stack.Current(), before);
    stack.Pop(2);
    EXPECT_EQ(stack.GetDepth(), 29);
    EXPECT_EQ(stack.Current()[3], 29 * 1024);

    CMatrixStack small;
    small.PushRotateX(10);
    small.PushRotateY(10);
    small.PushRotateZ(10);
    // Popping more levels than exist stops at the empty stack, whose matrix is the identity.
    small.Pop(40);
    EXPECT_EQ(small.GetDepth(), 0);
    EXPECT_EQ(small.Current(), CMatrixStack().Current());
}

TEST(MatrixStackTest, ProjectionMarkBracket)
{
    // The mark is not tied to a stack object, so this call clears what an earlier test may have
    // left. The return value tells whether a mark was set.
    EndMmxProjection();
    EXPECT_FALSE(EndMmxProjection());
    CMatrixStack stack;
    stack.BeginMmxProjection();
    FixedPoint3 out;
    stack.ProjectPoint({64 * 64, 0, 512 * 64}, out);
    EXPECT_EQ(out.x, 64);
    EXPECT_TRUE(EndMmxProjection());
    EXPECT_FALSE(EndMmxProjection());
}

TEST(MatrixStackTest, FlipDib8SwapsRowsAndKeepsPadding)
{
    // Width 5, stride 8, three rows.
    std::vector<uint8_t> bits(24);
    for (size_t i = 0; i < bits.size(); ++i)
        bits[i] = uint8_t(i);
    int32_t height = 3;
    // Rows are padded to a multiple of 4 bytes. Five pixels are swapped between the first and last
    // rows, while padding such as bytes 5 to 7 and the whole middle row stay put. The sign of the
    // height flips to record the new row order.
    FlipDib8(5, height, bits);
    EXPECT_EQ(height, -3);
    const std::vector<uint8_t> want = {16, 17, 18, 19, 20, 5,  6,  7,  8,  9,  10, 11,
                                       12, 13, 14, 15, 0,  1,  2,  3,  4,  21, 22, 23};
    EXPECT_EQ(bits, want);

    std::vector<uint8_t> one = {1, 2, 3, 4};
    // With a single row there is nothing to swap, but the sign still changes.
    int32_t h1 = -1;
    FlipDib8(4, h1, one);
    EXPECT_EQ(h1, 1);
    EXPECT_EQ(one, (std::vector<uint8_t>{1, 2, 3, 4}));

    // A pixel span too short for the image is left alone.
    std::vector<uint8_t> shortBits(10, 9);
    int32_t h2 = 3;
    // Three rows of 8 bytes need 24 but there are 10, so the height keeps its sign as well.
    FlipDib8(5, h2, shortBits);
    EXPECT_EQ(h2, 3);
}

} // namespace
