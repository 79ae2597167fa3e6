#include "render/Orientation.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

constexpr double kPi = 3.141592653589793;

void ExpectPoint(const FixedPoint3& p, int32_t x, int32_t y, int32_t z, const char* what)
{
    EXPECT_EQ(p.x, x) << what;
    EXPECT_EQ(p.y, y) << what;
    EXPECT_EQ(p.z, z) << what;
}

TEST(OrientationTest, FixedPointPrimitives)
{
    int32_t c = 0, s = 0;
    YawCosSin(-900, c, s);
    EXPECT_EQ(c, 0);
    EXPECT_EQ(s, 1024);
    YawCosSin(3600, c, s);
    EXPECT_EQ(c, 1024);
    EXPECT_EQ(s, 0);
    PitchCosSin(900, c, s); // entry 900: cos(-90) = 0, sin(-90) = -1
    EXPECT_EQ(c, 0);
    EXPECT_EQ(s, -1024);
    EXPECT_EQ(WrapTenths(-1), 3599);
    EXPECT_EQ(WrapTenths(7200), 0);
    EXPECT_EQ(WrapTenths(-3601), 3599);

    int32_t p = 5, q = 7;
    RotatePairFixed(0, 1024, p, q);
    EXPECT_EQ(p, -7);
    EXPECT_EQ(q, 5);
    p = 1;
    q = 0;
    RotatePairFixed(724, 724, p, q);
    EXPECT_EQ(p, 0);
    EXPECT_EQ(q, 0);
    EXPECT_EQ(ScaleDepth1200(-1), -1);
    EXPECT_EQ(ScaleDepth1200(1024), 1200);
    EXPECT_EQ(MulDiv1024(768, -1000), -750);
    EXPECT_EQ(MulDiv1024(768, -1), 0);

    const Vec3f gl = FixedToGL({64, 128, -192});
    EXPECT_EQ(gl, (Vec3f{1.0f, -2.0f, 3.0f}));
}

TEST(OrientationTest, ClassicCameraTurns)
{
    // No turn: only the depth scale.
    ExpectPoint(ClassicCameraRotate({100, 200, 1024}, 0, 0), 100, 200, 1200, "still");
    // A quarter yaw takes north to east: (x, y) -> (-y, x).
    ExpectPoint(ClassicCameraRotate({100, 200, 0}, 900, 0), -200, 100, 0, "yaw 900");
    // Level pitch: a point ahead (north) comes to lie in front, 100 * 1200 / 1024 deep.
    ExpectPoint(ClassicCameraRotate({0, 100, 50}, 0, 900), 0, -50, 117, "pitch 900");
    // The vertical model scale comes before the turn.
    ExpectPoint(ClassicAxisPoint({0, 0, 1024}, 0, 0), 0, 0, 900, "axis point");
    // World to camera: cells of 64 units, mesh units x 64 for the classic model.
    ExpectPoint(ClassicWorldToCamera({1, 2, 1024}, {10, 20, 5}, 100, 200, 3, 2, 3, 0, 0), (128 + 10 - 100) * 64 + 1,
                (192 + 20 - 200) * 64 + 2, (768 + 2 * 64) * 1200 / 1024, "classic world");
    ExpectPoint(WorldPointToCamera({10, 20, 5}, 100, 200, 3, 2, 3, 0, 0), 38, 12, 2, "world");
}

TEST(OrientationTest, PosesTurnAboutTheirOrigin)
{
    PoseRecord pose;
    pose.x = 10;
    pose.y = 20;
    pose.z = 30;
    pose.a1 = float(kPi / 2);
    ExpectPoint(PosePointToWorld(pose, {100, 0, 0}), 10, -80, 30, "a1 quarter turn");
    pose.a1 = 0;
    pose.heightScale = 512;
    ExpectPoint(PosePointToWorld(pose, {0, 0, 100}), 10, 20, 80, "height scale");
    ExpectPoint(PosePointToWorld(pose, {0, 0, -3}), 10, 20, 29, "rounds half away from zero");
    // a3 turns about y: x goes to z with the negated angle.
    PoseRecord tilt;
    tilt.a3 = float(kPi / 2);
    ExpectPoint(PosePointToWorld(tilt, {100, 0, 0}), 0, 0, 100, "a3");
    ExpectPoint(PoseAxisToCamera(tilt, 0, 0, {100, 0, 0}), 0, 0, 117, "pose axis");

    const Vec3f eye = PosePointToEye(pose, 0, 0, 0, 0, 0, 0, 0, {1, 1, 1}, {0.5f, 0, 0}, {64, 0, 0});
    // World (74, 20, 30) -> camera (74, 20, 35) -> GL (74 / 64, -20 / 64, -35 / 64).
    EXPECT_FLOAT_EQ(eye[0], 74.0f / 64 - 0.5f + 1);
    EXPECT_FLOAT_EQ(eye[1], -20.0f / 64 + 1);
    EXPECT_FLOAT_EQ(eye[2], -35.0f / 64 + 1);

    CameraTurnRecord camera; // no turn
    ExpectPoint(MatrixModelPointToCamera(camera, 0, 0, 0, 1024, {3, 4, 1024}), 3, 4, 1200, "matrix model");
    CameraTurnRecord quarter{0, 1024, 1024, 0};
    ExpectPoint(MatrixModelPointToCamera(quarter, 0, 0, 0, 1024, {3, 4, 0}), -4, 3, 0, "matrix model yaw");
}

TEST(OrientationTest, CameraAxisVariantsAgreeWhereTheyShould)
{
    const AxisSet table = ComputeCameraAxesByOrder(0, 0, 0);
    const AxisSet want = {1.0f / 64, 0, 0, 0, -1.0f / 64, 0, 0, 0, -1200.0f / 64 / 1024};
    EXPECT_EQ(table, want);
    for (int variant : {1, 2}) {
        const AxisSet f = ComputeCameraAxesByOrder(variant, 0, 0);
        for (size_t i = 0; i < 9; ++i)
            EXPECT_NEAR(f[i], want[i], 1e-7) << variant << " " << i;
    }
    // The float family turns the other way: at a quarter yaw the x axis goes
    // to -y in the table family and to +y in the float one.
    const AxisSet t900 = ComputeCameraAxesByOrder(0, 900, 0);
    const AxisSet f900 = ComputeCameraAxesByOrder(2, 900, 0);
    EXPECT_NEAR(t900[1], -1.0f / 64, 1e-7);
    EXPECT_NEAR(f900[1], 1.0f / 64, 1e-7);
    // Variant 6 is the table turn of the points (1024, 0, 0), (0, -1024, 0),
    // (0, 0, -1024): rows 1 and 2 are the table's negated.
    const AxisSet v6 = ComputeCameraAxesByOrder(6, 450, 300);
    const AxisSet t = ComputeCameraAxes(450, 300);
    for (size_t i = 0; i < 9; ++i)
        EXPECT_EQ(v6[i], i < 3 ? t[i] : -t[i]) << i;
    EXPECT_EQ(ComputeCameraAxesByOrder(8, 450, 300), AxisSet{});
    // Variants 3 to 5 send (1024, 0, 0), (0, -1024, 0), (0, 0, -1024).
    const AxisSet v3 = ComputeCameraAxesByOrder(3, 0, 0);
    EXPECT_EQ(v3[0], 1.0f / 64);
    EXPECT_EQ(v3[4], 1.0f / 64);
    EXPECT_EQ(v3[8], 1200.0f / 64 / 1024);
    const AxisSet v5 = ComputeCameraAxesByOrder(5, 0, 0);
    EXPECT_EQ(v5, v3);

    const AxisSet model = ComputeClassicModelAxes(0, 0);
    EXPECT_EQ(model[8], -900.0f / 64 / 1024);
    const AxisSet matrix = ComputeMatrixModelAxes(CameraTurnRecord{}, 0, 0, 0, 1024);
    EXPECT_EQ(matrix[0], 1.0f / 64);
    EXPECT_EQ(matrix[8], -1200.0f / 64 / 1024);

    const Vec3f origin = ComputeClassicModelOrigin({64, 0, 0}, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(origin[0], 64.0f);

    CameraMatrix34 m;
    m.t = {1, 2, 3};
    m.x = {1, 0, 0};
    m.y = {0, 2, 0};
    m.z = {0, 0, 3};
    EXPECT_EQ(TransformPoint34(m, {1, 1, 1}), (Vec3f{2, 4, 6}));
    PoseRecord pose;
    pose.x = 1;
    pose.y = 1;
    pose.z = 1;
    Vec3f point{9, 9, 9};
    TransformPoseToCamera(m, pose, 0, 0, &point, nullptr);
    EXPECT_EQ(point, (Vec3f{9, 9, 9})); // not valid: nothing
    m.valid = true;
    AxisSet axes{};
    TransformPoseToCamera(m, pose, 0, 0, &point, &axes);
    EXPECT_EQ(point, (Vec3f{2, 4, 6}));
    EXPECT_EQ(axes, ComputePoseAxes(pose, 0, 0));
}

TEST(OrientationTest, RotationMatricesAndEulerAngles)
{
    const Mat3 quarter = RotationFromDegrees(90, 0, 0);
    for (const auto& row : quarter)
        for (double v : row)
            EXPECT_TRUE(v == 0.0 || v == 1.0 || v == -1.0) << v;
    // Rz(-90): x goes to -y.
    const Vec3 x = MultiplyMat3Vec(quarter, {1, 0, 0});
    EXPECT_EQ(x, (Vec3{0, -1, 0}));
    EXPECT_TRUE(IsIdentity3x3(RotationFromDegrees(0, 0, 0)));
    EXPECT_TRUE(IsIdentity3x3(RotationFromDegrees(360, 0, 0)));
    EXPECT_FALSE(IsIdentity3x3(RotationFromDegrees(0, 0, 1)));

    double s = 0, c = 0;
    ExactSinCosDegrees(-90, s, c);
    EXPECT_EQ(s, -1.0);
    EXPECT_EQ(c, 0.0);
    ExactSinCosDegrees(45, s, c);
    EXPECT_EQ(s, std::sin(45 * kPi / 180));
    EXPECT_EQ(c, std::cos(45 * kPi / 180));
    ExactSinCosDegrees(NAN, s, c);
    EXPECT_EQ(s, 0.0);
    EXPECT_EQ(c, 1.0);

    double a, b, cc;
    EulerFromRotation(RotationFromRadians(0.3, -0.2, 0.1), a, b, cc);
    EXPECT_NEAR(a, 0.3, 1e-12);
    EXPECT_NEAR(b, -0.2, 1e-12);
    EXPECT_NEAR(cc, 0.1, 1e-12);
    // Gimbal case: the third angle at a quarter turn leaves b at 0.
    EulerFromRotation(RotationFromRadians(0.4, 0, kPi / 2), a, b, cc);
    EXPECT_NEAR(cc, kPi / 2, 1e-6);
    EXPECT_EQ(b, 0.0);

    // Rx(s, c) and the product.
    const Mat3 rx = RotationMatrixX(1, 0);
    EXPECT_EQ(MultiplyMat3Vec(rx, {0, 1, 0}), (Vec3{0, 0, 1}));
    EXPECT_EQ(MultiplyMat3(rx, RotationMatrixX(-1, 0)), RotationFromDegrees(0, 0, 0));
    const Vec3 r = RotateAboutPivot(quarter, {10, 10, 0}, {11, 10, 5});
    EXPECT_EQ(r, (Vec3{10, 9, 5}));
}

} // namespace
