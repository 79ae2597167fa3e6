/*
 * Turns points and unit axes from world, model or pose space into camera space, by integer tables
 * or in double precision. A pose point goes through PoseTurns to the world, is made relative to
 * the camera, is turned by yaw and then pitch in ClassicCameraRotate, and may end in FixedToGL.
 * Axis sets come from sending three unit points down such a path and scaling the images. The last
 * part builds 3 x 3 rotation matrices and reads angles back from them. The only shared state is
 * the angle table, built on first use and constant afterwards.
 */
#include "render/Orientation.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kEyeDepthScale = 1.171875; // 1200 / 1024

// Entry i holds the cosine and sine of minus i tenths of a degree, scaled by 1024 and truncated:
// entry 900 has cosine 0 and sine -1024. ClassicCameraRotate passes negated angles, so the two
// signs cancel.
struct ExactAngleTables
{
    std::array<int32_t, 3600> cos{}, sin{};
    ExactAngleTables()
    {
        for (int i = 0; i < 3600; ++i) {
            const double a = -double(i) * kPi / 1800.0;
            cos[size_t(i)] = int32_t(std::trunc(1024.0 * std::cos(a)));
            sin[size_t(i)] = int32_t(std::trunc(1024.0 * std::sin(a)));
        }
    }
};

// The yaw and pitch tables hold the same values: one table serves both.
const ExactAngleTables& BuildExactAngleTables()
{
    static const ExactAngleTables tables;
    return tables;
}

// Division truncates toward zero, where a shift would round down: -1 gives 0, not -1. Negating an
// input therefore exactly negates the result.
int32_t Div1024(int64_t v)
{
    return int32_t(v / 1024);
}

// 2.5 becomes 3 and -2.5 becomes -3. The rounded value must fit an int, as the cast is undefined
// otherwise.
int32_t RoundHalfAway(double v)
{
    return int32_t(v < 0 ? std::trunc(v - 0.5) : std::trunc(v + 0.5));
}

// The three pose turns about the origin, in double precision.
void PoseTurns(float a1, float a2, float a3, double& x, double& y, double& z)
{
    RotateAboutY(-double(a3), x, y, z);
    RotateAboutX(-double(a2), x, y, z);
    RotateAboutZ(-double(a1), x, y);
}

constexpr FixedPoint3 kUnit[3] = {{1024, 0, 0}, {0, 1024, 0}, {0, 0, 1024}};
constexpr float kInv1024 = 1.0f / 1024.0f;

// The three floats of axis k start at k * 3. The factor undoes the unit length of 1024, but the
// 1/64 from FixedToGL stays: an unturned x axis comes out as 1/64, not 1.
AxisSet AxesFrom(const FixedPoint3 (&images)[3])
{
    AxisSet out{};
    for (size_t k = 0; k < 3; ++k) {
        const Vec3f v = FixedToGL(images[k]);
        for (size_t i = 0; i < 3; ++i)
            out[k * 3 + i] = v[i] * kInv1024;
    }
    return out;
}

// Takes angles in radians, already negated by the callers. The sign flips of y and z and the
// division by 64 are built in, so the result needs no FixedToGL: with no turn and the camera at 0,
// the point (64, 64, 64) gives (1, -1, -1.171875).
Vec3f WorldToEye(const Vec3& p, double cx, double cy, double cz, double ox, double oy, double psi, double theta)
{
    const double a = (ox * 64.0 - cx) + p[0];
    const double b = (oy * 64.0 - cy) + p[1];
    const double h = p[2] - cz;
    const double outX = (a * std::cos(psi) - b * std::sin(psi)) / 64.0;
    const double a2 = a * std::sin(psi) + b * std::cos(psi);
    const double outY = -(a2 * std::cos(theta) - h * std::sin(theta)) / 64.0;
    const double outZ = -(a2 * std::sin(theta) + h * std::cos(theta)) * kEyeDepthScale / 64.0;
    return {float(outX), float(outY), float(outZ)};
}

} // namespace

int32_t WrapTenths(int32_t a)
{
    // The remainder takes the sign of a, so a negative one is moved up by a full turn: -1 gives
    // 3599, while -3600 gives 0.
    int32_t r = a % 3600;
    if (r < 0)
        r += 3600;
    return r;
}

void YawCosSin(int32_t a, int32_t& c, int32_t& s)
{
    const ExactAngleTables& t = BuildExactAngleTables();
    const size_t i = size_t(WrapTenths(a));
    c = t.cos[i];
    s = t.sin[i];
}

void PitchCosSin(int32_t a, int32_t& c, int32_t& s)
{
    // Pitch shares the yaw table, so a change to that table moves both angles.
    YawCosSin(a, c, s);
}

void RotatePairFixed(int32_t c, int32_t s, int32_t& p, int32_t& q)
{
    // Both old values are kept because q still needs the p that the first assignment overwrites;
    // 64 bits hold the products.
    const int64_t p0 = p, q0 = q;
    p = Div1024(c * p0 - s * q0);
    q = Div1024(c * q0 + s * p0);
}

int32_t MulDiv1024(int32_t a, int32_t b)
{
    return Div1024(int64_t(a) * b);
}

int32_t ScaleDepth1200(int32_t v)
{
    return Div1024(int64_t(v) * 1200);
}

Vec3f FixedToGL(const FixedPoint3& p)
{
    // OpenGL's eye space has y up and looks along -z, so y and z change sign on the way from
    // camera space.
    return {float(p.x) / 64.0f, -float(p.y) / 64.0f, -float(p.z) / 64.0f};
}

void RotateAboutX(double angle, double& x, double& y, double& z)
{
    (void)x;
    // A turn of +90 degrees takes +y to +z; x is left alone.
    const double c = std::cos(angle), s = std::sin(angle);
    const double y0 = y, z0 = z;
    y = y0 * c - z0 * s;
    z = y0 * s + z0 * c;
}

void RotateAboutY(double angle, double& x, double& y, double& z)
{
    (void)y;
    // A turn of +90 degrees takes +z to +x; y is left alone.
    const double c = std::cos(angle), s = std::sin(angle);
    const double x0 = x, z0 = z;
    x = x0 * c + z0 * s;
    z = z0 * c - x0 * s;
}

void RotateAboutZ(double angle, double& x, double& y)
{
    // A turn of +90 degrees takes +x to +y.
    const double c = std::cos(angle), s = std::sin(angle);
    const double x0 = x, y0 = y;
    x = x0 * c - y0 * s;
    y = x0 * s + y0 * c;
}

FixedPoint3 ClassicCameraRotate(const FixedPoint3& point, int32_t yaw, int32_t pitch)
{
    int32_t x = point.x, y = point.y, z = point.z, c, s;
    // Yaw must come before pitch, and the depth stretch last, so that it acts on camera depth
    // only. With yaw 900 and pitch 0, c is 0 and s is 1024, and (1024, 0, 0) becomes (0, 1024, 0);
    // with no turn at all, (0, 0, 1024) becomes (0, 0, 1200).
    YawCosSin(-yaw, c, s);
    RotatePairFixed(c, s, x, y);
    PitchCosSin(-pitch, c, s);
    RotatePairFixed(c, s, y, z);
    return {x, y, ScaleDepth1200(z)};
}

FixedPoint3 ClassicAxisPoint(const FixedPoint3& point, int32_t yaw, int32_t pitch)
{
    // Model heights shrink to 3/4 before the turn: an unturned z of 1024 becomes 768, and the
    // depth stretch then makes it 900.
    return ClassicCameraRotate({point.x, point.y, MulDiv1024(768, point.z)}, yaw, pitch);
}

FixedPoint3 ClassicWorldToCamera(const FixedPoint3& offset, const FixedPoint3& position, int32_t cameraX,
                                 int32_t cameraY, int32_t cameraZ, int32_t originX, int32_t originY, int32_t yaw,
                                 int32_t pitch)
{
    // Positions are multiplied by 64 to match the finer offset units, so the result is 64 times
    // finer than that of WorldPointToCamera. Only the offset's z takes the 3/4 height scale; the
    // position's z does not.
    const int32_t x = int32_t((int64_t(originX) * 64 + position.x - cameraX) * 64 + offset.x);
    const int32_t y = int32_t((int64_t(originY) * 64 + position.y - cameraY) * 64 + offset.y);
    const int32_t z = int32_t(MulDiv1024(768, offset.z) + (int64_t(position.z) - cameraZ) * 64);
    return ClassicCameraRotate({x, y, z}, yaw, pitch);
}

FixedPoint3 WorldPointToCamera(const FixedPoint3& point, int32_t cameraX, int32_t cameraY, int32_t cameraZ,
                               int32_t originX, int32_t originY, int32_t yaw, int32_t pitch)
{
    // The origin counts cells of 64 position units. The subtraction runs in 64 bits, and only the
    // camera-relative difference is narrowed to 32.
    const int32_t x = int32_t(int64_t(originX) * 64 + point.x - cameraX);
    const int32_t y = int32_t(int64_t(originY) * 64 + point.y - cameraY);
    const int32_t z = int32_t(int64_t(point.z) - cameraZ);
    return ClassicCameraRotate({x, y, z}, yaw, pitch);
}

FixedPoint3 PosePointToWorld(const PoseRecord& pose, const FixedPoint3& point)
{
    double x = point.x, y = point.y, z = point.z;
    // The height scale, where 1024 is 1.0, acts after the turns and so stretches world height, not
    // the model's own z. Rounding waits until the pose's position is added, so each coordinate is
    // rounded just once.
    PoseTurns(pose.a1, pose.a2, pose.a3, x, y, z);
    return {RoundHalfAway(pose.x + x), RoundHalfAway(pose.y + y),
            RoundHalfAway(double(pose.heightScale) / 1024.0 * z + pose.z)};
}

FixedPoint3 PosePointToCamera(const PoseRecord& pose, int32_t cameraX, int32_t cameraY, int32_t cameraZ,
                              int32_t originX, int32_t originY, int32_t yaw, int32_t pitch,
                              const FixedPoint3& point)
{
    return WorldPointToCamera(PosePointToWorld(pose, point), cameraX, cameraY, cameraZ, originX, originY, yaw,
                              pitch);
}

Vec3f PosePointToEye(const PoseRecord& pose, int32_t cameraX, int32_t cameraY, int32_t cameraZ, int32_t originX,
                     int32_t originY, int32_t yaw, int32_t pitch, const Vec3f& add, const Vec3f& eye,
                     const FixedPoint3& point)
{
    const Vec3f p =
        FixedToGL(PosePointToCamera(pose, cameraX, cameraY, cameraZ, originX, originY, yaw, pitch, point));
    // Both eye and add apply after the sign flips, so they must be given in the flipped space and
    // not in camera units.
    return {p[0] - eye[0] + add[0], p[1] - eye[1] + add[1], p[2] - eye[2] + add[2]};
}

FixedPoint3 PoseAxisToCamera(const PoseRecord& pose, int32_t yaw, int32_t pitch, const FixedPoint3& point)
{
    double x = point.x, y = point.y, z = point.z;
    PoseTurns(pose.a1, pose.a2, pose.a3, x, y, z);
    // Neither the pose's position nor the camera's enters, so the result is a direction. The rest
    // matches PosePointToWorld, and the two must change together or axes and points will disagree.
    const FixedPoint3 turned = {RoundHalfAway(x), RoundHalfAway(y),
                                RoundHalfAway(double(pose.heightScale) / 1024.0 * z)};
    return ClassicCameraRotate(turned, yaw, pitch);
}

FixedPoint3 MatrixModelPointToCamera(const CameraTurnRecord& camera, float a1, float a2, float a3,
                                     int32_t heightScale, const FixedPoint3& point)
{
    double x = point.x, y = point.y, z = point.z;
    PoseTurns(a1, a2, a3, x, y, z);
    const int64_t X = RoundHalfAway(x), Y = RoundHalfAway(y);
    const int64_t Z = RoundHalfAway(double(heightScale) / 1024.0 * z);
    FixedPoint3 out;
    // Same arithmetic as ClassicCameraRotate, but with the cosines and sines of the camera record
    // instead of the table. c1 and s1 turn x and y, c2 and s2 turn y and z. Each product sum is
    // truncated before the next step, so merging the steps would change the low bits.
    out.x = Div1024(camera.c1 * X - camera.s1 * Y);
    const int64_t y1 = Div1024(camera.s1 * X + camera.c1 * Y);
    out.y = Div1024(camera.c2 * y1 - camera.s2 * Z);
    const int64_t z1 = Div1024(camera.s2 * y1 + camera.c2 * Z);
    out.z = Div1024(z1 * 1200);
    return out;
}

Vec3f WorldToEyeDegrees(const Vec3& point, double cameraX, double cameraY, double cameraZ, double originX,
                        double originY, double yaw, double pitch)
{
    // Degrees become negated radians; WorldToEyeTenths differs only in the divisor, so 90 here
    // equals 900 there.
    return WorldToEye(point, cameraX, cameraY, cameraZ, originX, originY, -yaw * kPi / 180.0,
                      -pitch * kPi / 180.0);
}

Vec3f WorldToEyeTenths(const Vec3& point, double cameraX, double cameraY, double cameraZ, double originX,
                       double originY, double yaw, double pitch)
{
    return WorldToEye(point, cameraX, cameraY, cameraZ, originX, originY, -yaw * kPi / 1800.0,
                      -pitch * kPi / 1800.0);
}

AxisSet ComputeClassicModelAxes(int32_t yaw, int32_t pitch)
{
    const FixedPoint3 images[3] = {ClassicAxisPoint(kUnit[0], yaw, pitch), ClassicAxisPoint(kUnit[1], yaw, pitch),
                                   ClassicAxisPoint(kUnit[2], yaw, pitch)};
    return AxesFrom(images);
}

Vec3f ComputeClassicModelOrigin(const FixedPoint3& position, int32_t cameraX, int32_t cameraY, int32_t cameraZ,
                                int32_t originX, int32_t originY, int32_t yaw, int32_t pitch)
{
    // A zero offset leaves just the model's position, which is the point its axes start from.
    return FixedToGL(
        ClassicWorldToCamera({0, 0, 0}, position, cameraX, cameraY, cameraZ, originX, originY, yaw, pitch));
}

AxisSet ComputePoseAxes(const PoseRecord& pose, int32_t yaw, int32_t pitch)
{
    const FixedPoint3 images[3] = {PoseAxisToCamera(pose, yaw, pitch, kUnit[0]),
                                   PoseAxisToCamera(pose, yaw, pitch, kUnit[1]),
                                   PoseAxisToCamera(pose, yaw, pitch, kUnit[2])};
    return AxesFrom(images);
}

void TransformPoseToCamera(const CameraMatrix34& camera, const PoseRecord& pose, int32_t yaw, int32_t pitch,
                           Vec3f* outPoint, AxisSet* outAxes)
{
    // An invalid camera leaves both outputs as they were, so the caller must not read them as
    // fresh results. Either pointer may be null to skip that part.
    if (!camera.valid)
        return;
    // The point goes through the matrix while the axes use yaw and pitch, so both arguments must
    // describe the same camera.
    if (outPoint)
        for (size_t i = 0; i < 3; ++i)
            (*outPoint)[i] = float(pose.x) * camera.x[i] + float(pose.y) * camera.y[i] +
                             float(pose.z) * camera.z[i] + camera.t[i];
    if (outAxes)
        *outAxes = ComputePoseAxes(pose, yaw, pitch);
}

AxisSet ComputeMatrixModelAxes(const CameraTurnRecord& camera, float a1, float a2, float a3, int32_t heightScale)
{
    AxisSet out{};
    for (size_t k = 0; k < 3; ++k) {
        const FixedPoint3 r = MatrixModelPointToCamera(camera, a1, a2, a3, heightScale, kUnit[k]);
        // Does the work of AxesFrom in place: the sign flips of y and z, then 1/64 and 1/1024.
        out[k * 3 + 0] = float(r.x) / 64.0f / 1024.0f;
        out[k * 3 + 1] = -float(r.y) / 64.0f / 1024.0f;
        out[k * 3 + 2] = -float(r.z) / 64.0f / 1024.0f;
    }
    return out;
}

Vec3f TransformPoint34(const CameraMatrix34& m, const Vec3f& p)
{
    Vec3f out{};
    for (size_t i = 0; i < 3; ++i)
        out[i] = p[0] * m.x[i] + m.t[i] + p[1] * m.y[i] + p[2] * m.z[i];
    return out;
}

AxisSet ComputeTableCameraAxes(int32_t yaw, int32_t pitch)
{
    // Unlike ComputeClassicModelAxes, the z axis skips the 3/4 height scale: unturned, it reaches
    // a depth of 1200 rather than 900.
    const FixedPoint3 images[3] = {ClassicCameraRotate(kUnit[0], yaw, pitch),
                                   ClassicCameraRotate(kUnit[1], yaw, pitch),
                                   ClassicCameraRotate(kUnit[2], yaw, pitch)};
    return AxesFrom(images);
}

AxisSet ComputeVariantCameraAxes(int32_t yaw, int32_t pitch, double angleScale, VariantCameraRoutine routine)
{
    // The y and z points are negative so that the sign flips in AxesFrom make them positive again:
    // with no turn, the axes come out along +x, +y and +z.
    static constexpr FixedPoint3 kPoints[3] = {{1024, 0, 0}, {0, -1024, 0}, {0, 0, -1024}};
    const FixedPoint3 images[3] = {routine(kPoints[0], yaw, pitch, angleScale),
                                   routine(kPoints[1], yaw, pitch, angleScale),
                                   routine(kPoints[2], yaw, pitch, angleScale)};
    return AxesFrom(images);
}

AxisSet ComputeFloatCameraAxes(int32_t yaw, int32_t pitch, bool tenths)
{
    auto eye = [&](const Vec3& p) {
        return tenths ? WorldToEyeTenths(p, 0, 0, 0, 0, 0, yaw, pitch)
                      : WorldToEyeDegrees(p, 0, 0, 0, 0, 0, yaw, pitch);
    };
    // Subtracting the image of the origin leaves only the direction. Dividing by 65536, a power of
    // two, is exact in float barring underflow, and the result keeps the 1/64 scale: 65536 / 64 /
    // 65536.
    const Vec3f origin = eye({0, 0, 0});
    const Vec3 points[3] = {{65536, 0, 0}, {0, 65536, 0}, {0, 0, 65536}};
    AxisSet out{};
    for (size_t k = 0; k < 3; ++k) {
        const Vec3f image = eye(points[k]);
        for (size_t i = 0; i < 3; ++i)
            out[k * 3 + i] = (image[i] - origin[i]) * (1.0f / 65536.0f);
    }
    return out;
}

AxisSet ComputeCameraAxes(int32_t yaw, int32_t pitch)
{
    return ComputeTableCameraAxes(yaw, pitch);
}

namespace {

// Adapts the table routine to the signature of the variants; the angle scale is ignored because
// the table already works in tenths.
FixedPoint3 ClassicVariant(const FixedPoint3& point, int32_t yaw, int32_t pitch, double)
{
    return ClassicCameraRotate(point, yaw, pitch);
}

} // namespace

AxisSet ComputeCameraAxesByOrder(int variant, int32_t yaw, int32_t pitch)
{
    // Cases 1 and 3 read the angles as degrees, the other known ones as tenths. Cases 6 and 7 use
    // the same integer turn as case 0, but from negative y and z points, so those two axes have
    // the opposite sign. An unknown number gives an AxisSet of zeros.
    switch (variant) {
    case 0:
        return ComputeTableCameraAxes(yaw, pitch);
    case 1:
        return ComputeFloatCameraAxes(yaw, pitch, false);
    case 2:
        return ComputeFloatCameraAxes(yaw, pitch, true);
    case 3:
        return ComputeVariantCameraAxes(yaw, pitch, kPi / 180.0, CameraRotateYawPitch);
    case 4:
        return ComputeVariantCameraAxes(yaw, pitch, kPi / 1800.0, CameraRotatePitchYaw);
    case 5:
        return ComputeVariantCameraAxes(yaw, pitch, kPi / 1800.0, CameraRotateScaledPitchYaw);
    case 6:
    case 7:
        return ComputeVariantCameraAxes(yaw, pitch, 0.0, ClassicVariant);
    default:
        return AxisSet{};
    }
}

FixedPoint3 CameraRotateYawPitch(const FixedPoint3& point, int32_t yaw, int32_t pitch, double angleScale)
{
    double x = point.x, y = point.y, z = point.z;
    // The angle scale turns yaw and pitch into radians. Depth is stretched after both turns, so x
    // and y are not affected by it.
    RotateAboutZ(-angleScale * yaw, x, y);
    RotateAboutX(-angleScale * pitch, x, y, z);
    return {RoundHalfAway(x), RoundHalfAway(y), RoundHalfAway(kEyeDepthScale * z)};
}

FixedPoint3 CameraRotatePitchYaw(const FixedPoint3& point, int32_t yaw, int32_t pitch, double angleScale)
{
    double x = point.x, y = point.y, z = point.z;
    // Pitch comes first here, so the yaw then also turns what the pitch moved into y.
    RotateAboutX(-angleScale * pitch, x, y, z);
    RotateAboutZ(-angleScale * yaw, x, y);
    return {RoundHalfAway(x), RoundHalfAway(y), RoundHalfAway(kEyeDepthScale * z)};
}

FixedPoint3 CameraRotateScaledPitchYaw(const FixedPoint3& point, int32_t yaw, int32_t pitch, double angleScale)
{
    // The stretch comes before the turns and so can reach x and y: with a pitch of 90 degrees and
    // no yaw, (0, 0, 1024) gives y = 1200, where CameraRotatePitchYaw gives 1024.
    double x = point.x, y = point.y, z = kEyeDepthScale * point.z;
    RotateAboutX(-angleScale * pitch, x, y, z);
    RotateAboutZ(-angleScale * yaw, x, y);
    return {RoundHalfAway(x), RoundHalfAway(y), RoundHalfAway(z)};
}

// The sine comes before the cosine in the arguments. All three matrices act on column vectors, as
// in MultiplyMat3Vec, and turn the same way as the RotateAbout functions.
Mat3 RotationMatrixX(double s, double c)
{
    return {{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
}

Mat3 RotationMatrixY(double s, double c)
{
    return {{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
}

Mat3 RotationMatrixZ(double s, double c)
{
    return {{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
}

Mat3 MultiplyMat3(const Mat3& a, const Mat3& b)
{
    Mat3 out{};
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j)
            out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    return out;
}

Vec3 MultiplyMat3Vec(const Mat3& m, const Vec3& v)
{
    Vec3 out{};
    for (size_t i = 0; i < 3; ++i)
        out[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
    return out;
}

Mat3 ComposeRotation(double sa, double ca, double sb, double cb, double sc, double cc)
{
    // The rightmost factor acts first: a point is turned about Y, then X, then Z.
    return MultiplyMat3(RotationMatrixZ(sa, ca), MultiplyMat3(RotationMatrixX(sb, cb), RotationMatrixY(sc, cc)));
}

Mat3 RotationFromRadians(double a, double b, double c)
{
    // a turns about Z, b about Y and c about X, so the pairs for c come before those for b in the
    // call. EulerFromRotation relies on this order and on the negated angles.
    return ComposeRotation(std::sin(-a), std::cos(-a), std::sin(-c), std::cos(-c), std::sin(-b), std::cos(-b));
}

void ExactSinCosDegrees(double degrees, double& s, double& c)
{
    if (!std::isfinite(degrees))
        degrees = 0.0;
    // Quarter turns get exact values, since the library cosine of 90 degrees is a tiny number and
    // not 0. For -90, q is -1, k becomes 3, and the result is sine -1 and cosine 0. Taking fmod
    // before the cast keeps a huge q within int range.
    const double q = degrees / 90.0;
    if (q == std::trunc(q)) {
        int k = int(std::trunc(std::fmod(q, 4.0)));
        if (k < 0)
            k += 4;
        static constexpr double kSin[4] = {0, 1, 0, -1};
        static constexpr double kCos[4] = {1, 0, -1, 0};
        s = kSin[k];
        c = kCos[k];
        return;
    }
    s = std::sin(degrees * kPi / 180.0);
    c = std::cos(degrees * kPi / 180.0);
}

Mat3 RotationFromDegrees(double a, double b, double c)
{
    double sa, ca, sb, cb, sc, cc;
    ExactSinCosDegrees(-a, sa, ca);
    ExactSinCosDegrees(-b, sb, cb);
    ExactSinCosDegrees(-c, sc, cc);
    // The pairs for c go before those for b, as in RotationFromRadians, so both functions give the
    // same turn for the same angles in their own units.
    return ComposeRotation(sa, ca, sc, cc, sb, cb);
}

void EulerFromRotation(const Mat3& m, double& a, double& b, double& c)
{
    // This element is the sine of the X turn. Rounding can push it just past 1, where asin would
    // return NaN, hence the clamp.
    const double s = std::clamp(m[2][1], -1.0, 1.0);
    c = -std::asin(s);
    // With the X turn at a quarter turn, the Z and Y turns share one axis and only their
    // combination is known. b is set to 0 and a takes all of it; the usual formulas would divide
    // up elements near zero.
    if (std::abs(s) > 0.999999999999) {
        a = -std::atan2(m[1][0], m[0][0]);
        b = 0.0;
    } else {
        // The cosine of the X turn is a common factor of both arguments and is not negative here,
        // so atan2 is not disturbed by it. The results are radians, negated to undo
        // RotationFromRadians.
        a = -std::atan2(-m[0][1], m[1][1]);
        b = -std::atan2(-m[2][0], m[2][2]);
    }
}

bool IsIdentity3x3(const Mat3& m)
{
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j)
            if (m[i][j] != (i == j ? 1.0 : 0.0))
                return false;
    return true;
}

Vec3 RotateAboutPivot(const Mat3& m, const Vec3& pivot, const Vec3& p)
{
    // The pivot becomes the origin for the turn and is added back afterwards, so the pivot itself
    // stays in place.
    const Vec3 r = MultiplyMat3Vec(m, {p[0] - pivot[0], p[1] - pivot[1], p[2] - pivot[2]});
    return {r[0] + pivot[0], r[1] + pivot[1], r[2] + pivot[2]};
}
