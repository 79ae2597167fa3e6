#pragma once

// Rotation and camera-space routines shared by the OpenGL renderer and the
// view's object editing:
// - fixed-point camera turns that reproduce the software renderer's camera
//   (yaw and pitch in tenths of a degree, tables x 1,024, vertical model scale
//   768/1024, depth scale 1200/1024), converted at the end into floats;
// - floating-point variants of the same turn in several rotation orders, and
//   eye-space transforms in degrees or tenths;
// - 3 x 3 rotation matrices from Euler angles, their product, the angles back
//   and rotation about a pivot.
//
// Fixed-point points are x east, y north, z up; after a camera turn they are
// (right, down, forward): pitch 0 looks straight down, 900 is level.

#include "render/MatrixStack.h"

#include <array>
#include <cstdint>

struct PoseRecord
{
    int32_t x = 0, y = 0, z = 0; // world units
    float a1 = 0, a2 = 0, a3 = 0; // radians
    int32_t heightScale = 1024;   // 1,024 = 1.0
};

// Yaw cosine, yaw sine, pitch cosine, pitch sine, each x 1,024.
struct CameraTurnRecord
{
    int32_t c1 = 1024, s1 = 0, c2 = 1024, s2 = 0;
};

// A 3 x 4 camera matrix: translation T, then the axis columns X, Y, Z.
struct CameraMatrix34
{
    bool valid = false;
    std::array<float, 3> t{}, x{}, y{}, z{};
};

using Mat3 = std::array<std::array<double, 3>, 3>;
using Vec3 = std::array<double, 3>;
using Vec3f = std::array<float, 3>;
// Three rows: the images of the x, y and z axes.
using AxisSet = std::array<float, 9>;

int32_t WrapTenths(int32_t a);
void YawCosSin(int32_t a, int32_t& c, int32_t& s);
void PitchCosSin(int32_t a, int32_t& c, int32_t& s);
void RotatePairFixed(int32_t c, int32_t s, int32_t& p, int32_t& q);
int32_t MulDiv1024(int32_t a, int32_t b);
int32_t ScaleDepth1200(int32_t v);
Vec3f FixedToGL(const FixedPoint3& p);
void RotateAboutX(double angle, double& x, double& y, double& z);
void RotateAboutY(double angle, double& x, double& y, double& z);
void RotateAboutZ(double angle, double& x, double& y);

FixedPoint3 ClassicCameraRotate(const FixedPoint3& point, int32_t yaw, int32_t pitch);
FixedPoint3 ClassicAxisPoint(const FixedPoint3& point, int32_t yaw, int32_t pitch);
FixedPoint3 ClassicWorldToCamera(const FixedPoint3& offset, const FixedPoint3& position, int32_t cameraX,
                                 int32_t cameraY, int32_t cameraZ, int32_t originX, int32_t originY, int32_t yaw,
                                 int32_t pitch);
FixedPoint3 WorldPointToCamera(const FixedPoint3& point, int32_t cameraX, int32_t cameraY, int32_t cameraZ,
                               int32_t originX, int32_t originY, int32_t yaw, int32_t pitch);
FixedPoint3 PosePointToWorld(const PoseRecord& pose, const FixedPoint3& point);
FixedPoint3 PosePointToCamera(const PoseRecord& pose, int32_t cameraX, int32_t cameraY, int32_t cameraZ,
                              int32_t originX, int32_t originY, int32_t yaw, int32_t pitch,
                              const FixedPoint3& point);
Vec3f PosePointToEye(const PoseRecord& pose, int32_t cameraX, int32_t cameraY, int32_t cameraZ, int32_t originX,
                     int32_t originY, int32_t yaw, int32_t pitch, const Vec3f& add, const Vec3f& eye,
                     const FixedPoint3& point);
FixedPoint3 PoseAxisToCamera(const PoseRecord& pose, int32_t yaw, int32_t pitch, const FixedPoint3& point);
FixedPoint3 MatrixModelPointToCamera(const CameraTurnRecord& camera, float a1, float a2, float a3,
                                     int32_t heightScale, const FixedPoint3& point);

Vec3f WorldToEyeDegrees(const Vec3& point, double cameraX, double cameraY, double cameraZ, double originX,
                        double originY, double yaw, double pitch);
Vec3f WorldToEyeTenths(const Vec3& point, double cameraX, double cameraY, double cameraZ, double originX,
                       double originY, double yaw, double pitch);

AxisSet ComputeClassicModelAxes(int32_t yaw, int32_t pitch);
Vec3f ComputeClassicModelOrigin(const FixedPoint3& position, int32_t cameraX, int32_t cameraY, int32_t cameraZ,
                                int32_t originX, int32_t originY, int32_t yaw, int32_t pitch);
AxisSet ComputePoseAxes(const PoseRecord& pose, int32_t yaw, int32_t pitch);
// Nothing unless the camera matrix is valid; either out may be null.
void TransformPoseToCamera(const CameraMatrix34& camera, const PoseRecord& pose, int32_t yaw, int32_t pitch,
                           Vec3f* outPoint, AxisSet* outAxes);
AxisSet ComputeMatrixModelAxes(const CameraTurnRecord& camera, float a1, float a2, float a3, int32_t heightScale);
Vec3f TransformPoint34(const CameraMatrix34& m, const Vec3f& p);
AxisSet ComputeTableCameraAxes(int32_t yaw, int32_t pitch);
using VariantCameraRoutine = FixedPoint3 (*)(const FixedPoint3& point, int32_t yaw, int32_t pitch,
                                             double angleScale);
AxisSet ComputeVariantCameraAxes(int32_t yaw, int32_t pitch, double angleScale, VariantCameraRoutine routine);
AxisSet ComputeFloatCameraAxes(int32_t yaw, int32_t pitch, bool tenths);
AxisSet ComputeCameraAxes(int32_t yaw, int32_t pitch);
AxisSet ComputeCameraAxesByOrder(int variant, int32_t yaw, int32_t pitch);

FixedPoint3 CameraRotateYawPitch(const FixedPoint3& point, int32_t yaw, int32_t pitch, double angleScale);
FixedPoint3 CameraRotatePitchYaw(const FixedPoint3& point, int32_t yaw, int32_t pitch, double angleScale);
FixedPoint3 CameraRotateScaledPitchYaw(const FixedPoint3& point, int32_t yaw, int32_t pitch, double angleScale);

Mat3 RotationMatrixX(double s, double c);
Mat3 RotationMatrixY(double s, double c);
Mat3 RotationMatrixZ(double s, double c);
Mat3 MultiplyMat3(const Mat3& a, const Mat3& b);
Vec3 MultiplyMat3Vec(const Mat3& m, const Vec3& v);
Mat3 ComposeRotation(double sa, double ca, double sb, double cb, double sc, double cc);
Mat3 RotationFromRadians(double a, double b, double c);
void ExactSinCosDegrees(double degrees, double& s, double& c);
Mat3 RotationFromDegrees(double a, double b, double c);
void EulerFromRotation(const Mat3& m, double& a, double& b, double& c);
bool IsIdentity3x3(const Mat3& m);
Vec3 RotateAboutPivot(const Mat3& m, const Vec3& pivot, const Vec3& p);
