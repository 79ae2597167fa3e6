// World-space overlays near the end of the frame: the race courses with the
// truck starts, and the sun disc and light-direction ring of the track
// lighting.

#include "gl/GLCall.h"
#include "gl/OpenGLTerrainRenderer.h"
#include "render/CourseOverlay.h"
#include "track/SunMaths.h"
#include "track/TrackPOD.h"

#include <cmath>

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Course positions have 64 steps to a cell and each step is 64 world units. With originX 10, an x
// of 650 lies 10 steps past the origin and lands at 640. The height goes last, as GL's third
// coordinate.
void CourseVertex(int32_t x, int32_t z, int32_t height, int originX, int originZ)
{
    gl::CountedVertex(float((x - originX * 64) * 64), float((z - originZ * 64) * 64), float(192 * height));
}

void CourseLines(const std::vector<CourseLine>& lines, uint8_t r, uint8_t g, uint8_t b, int originX,
                 int originZ)
{
    // Returning early keeps an empty list from issuing a begin and end pair with no vertices.
    if (lines.empty())
        return;
    Gl(&gl::FunctionTable::color3ub, r, g, b);
    gl::CountedBegin(gl::kLines);
    for (const CourseLine& l : lines) {
        CourseVertex(l.ax, l.az, l.ay, originX, originZ);
        CourseVertex(l.bx, l.bz, l.by, originX, originZ);
    }
    Gl(&gl::FunctionTable::end);
}

// Draws a circle in window pixels, either as a filled fan or as an outline. The depth of -1 falls
// on the far plane of the projection set in DrawSunMarkers.
void Ring(unsigned mode, double cx, double cy, double radius, int points, bool withCentre)
{
    gl::CountedBegin(mode);
    if (withCentre)
        gl::CountedVertex(float(cx), float(cy), -1.0f);
    // A fan has to repeat its first rim point to close, so 96 points need 97 rim vertices; a line
    // loop closes by itself.
    const int count = withCentre ? points + 1 : points;
    for (int k = 0; k < count; ++k) {
        const double a = k * kTwoPi / points;
        gl::CountedVertex(float(cx + std::cos(a) * radius), float(cy + std::sin(a) * radius), -1.0f);
    }
    Gl(&gl::FunctionTable::end);
}

} // namespace

// The GL state is set and put back by hand here, with no attribute push. On return texturing,
// depth testing and depth writes are on, blending and line smoothing are off, the line width is 1
// and the colour is white, whatever the caller had before.
void COpenGLTerrainRenderer::DrawCourses(const CTrackPOD* track, int originX, int originZ, int n,
                                         int currentCourse, int alwaysShow, int ignored, int highlightedTruck)
{
    (void)ignored;
    if (!track || !worldTransform_.set || n < 2)
        return;
    const ViewRect window = ViewWindowRect(originX, originZ, n);
    SetPerspective(centreX_, centreY_);
    LoadTransform(&worldTransform_.t, &worldTransform_.axes);
    Gl(&gl::FunctionTable::disable, gl::kTexture2D);
    // With the depth test off the courses show through hills, and the order of drawing alone
    // decides what lies on top.
    Gl(&gl::FunctionTable::disable, gl::kDepthTest);
    Gl(&gl::FunctionTable::depthMask, false);
    Gl(&gl::FunctionTable::enable, gl::kLineSmooth);
    Gl(&gl::FunctionTable::enable, gl::kBlend);
    Gl(&gl::FunctionTable::blendFunc, gl::kSrcAlpha, gl::kOneMinusSrcAlpha);
    Gl(&gl::FunctionTable::lineWidth, 2.0f);
    for (const CourseOverlayPass& pass : PlanCourseOverlay(*track, window, currentCourse, alwaysShow != 0)) {
        CourseLines(pass.lines, pass.colour.r, pass.colour.g, pass.colour.b, originX, originZ);
        // The gaps of a course are drawn in cyan over the lines of the same pass, whatever the
        // course's own colour.
        CourseLines(pass.gaps, 0, 255, 255, originX, originZ);
    }
    for (const TruckMarker& m : PlanTruckMarkers(*track, window, originX, originZ, highlightedTruck)) {
        if (m.truck == highlightedTruck)
            Gl(&gl::FunctionTable::color3ub, uint8_t(0), uint8_t(255), uint8_t(0));
        else
            Gl(&gl::FunctionTable::color3ub, uint8_t(255), uint8_t(255), uint8_t(255));
        gl::CountedBegin(gl::kTriangles);
        for (const auto& c : m.corners)
            gl::CountedVertex(c[0], c[1], c[2]);
        Gl(&gl::FunctionTable::end);
        Gl(&gl::FunctionTable::lineWidth, 1.0f);
        // The red outline reuses the corners of the fill and must follow it, since nothing but the
        // order keeps it visible. Line width can't be changed between begin and end, so it is set
        // around the two primitives.
        Gl(&gl::FunctionTable::color3ub, uint8_t(255), uint8_t(0), uint8_t(0));
        gl::CountedBegin(gl::kLineLoop);
        for (const auto& c : m.corners)
            gl::CountedVertex(c[0], c[1], c[2]);
        Gl(&gl::FunctionTable::end);
        Gl(&gl::FunctionTable::lineWidth, 2.0f);
    }
    Gl(&gl::FunctionTable::lineWidth, 1.0f);
    Gl(&gl::FunctionTable::disable, gl::kLineSmooth);
    Gl(&gl::FunctionTable::disable, gl::kBlend);
    Gl(&gl::FunctionTable::color3ub, uint8_t(255), uint8_t(255), uint8_t(255));
    Gl(&gl::FunctionTable::depthMask, true);
    Gl(&gl::FunctionTable::enable, gl::kDepthTest);
    Gl(&gl::FunctionTable::enable, gl::kTexture2D);
}

// Finds where a direction, as if infinitely far away, appears in the window. It returns 1 if the
// point is inside the viewport widened by the margin. For a direction behind the eye it returns 0
// and leaves x and y untouched; for one merely off the window it returns 0 but has set them.
int COpenGLTerrainRenderer::ProjectDirection(const Vector3d& v, const std::array<double, 16>& modelview,
                                             const std::array<double, 16>& projection,
                                             const std::array<int, 4>& viewport, double margin, double& x,
                                             double& y)
{
    // The track's y is up and GL's third axis is up here, so the two are swapped. Only the ratio
    // of the factors affects the result, because the division by clip w cancels a common scale.
    const std::array<double, 3> d{v.x * 128.0, v.z * 128.0, v.y * 96.0};
    std::array<double, 3> e{};
    // The matrices are stored by column. The fourth column, the translation, is left out, so
    // moving the camera without turning it does not shift the markers.
    for (size_t i = 0; i < 3; ++i)
        e[i] = modelview[i] * d[0] + modelview[4 + i] * d[1] + modelview[8 + i] * d[2];
    std::array<double, 4> clip{};
    for (size_t i = 0; i < 4; ++i)
        clip[i] = projection[i] * e[0] + projection[4 + i] * e[1] + projection[8 + i] * e[2];
    if (clip[3] <= 1e-9)
        return 0;
    const double x0 = viewport[0], y0 = viewport[1], w = viewport[2], h = viewport[3];
    // Maps -1..1 to pixels: for a viewport 800 wide starting at 0, a ratio of 0.5 gives (0.5 + 1)
    // * 0.5 * 800 = 600.
    x = (clip[0] / clip[3] + 1.0) * 0.5 * w + x0;
    y = (clip[1] / clip[3] + 1.0) * 0.5 * h + y0;
    return x0 - margin - 1 < x && x < x0 + w + margin + 1 && y0 - margin - 1 < y && y < y0 + h + margin + 1
               ? 1
               : 0;
}

void COpenGLTerrainRenderer::DrawSunMarkers(const TrackLighting* lighting)
{
    if (!options_.showSun || !lighting)
        return;
    Vector3d disc{}, ring{};
    // Both directions must be available or neither marker is drawn. Leaving here needs no
    // EndOverlay, as the bracket is not open yet.
    if (!SunShadingDirectionIfUp(lighting->sun, disc) || !SunDirection(lighting->sun, ring))
        return;
    if (!BeginSceneOverlay())
        return;
    std::array<double, 16> modelview{}, projection{};
    std::array<int, 4> viewport{};
    // The scene matrices have to be read before the projection and modelview are replaced further
    // down.
    Gl(&gl::FunctionTable::getDoublev, gl::kModelviewMatrix, modelview.data());
    Gl(&gl::FunctionTable::getDoublev, gl::kProjectionMatrix, projection.data());
    Gl(&gl::FunctionTable::getIntegerv, gl::kViewportQuery, viewport.data());
    double dx = 0, dy = 0, rx = 0, ry = 0;
    // The margins equal the radii drawn below, so a disc whose centre is 60 pixels outside the
    // window still shows its edge.
    const bool discVisible = ProjectDirection(disc, modelview, projection, viewport, 70, dx, dy) != 0;
    const bool ringVisible = ProjectDirection(ring, modelview, projection, viewport, 24, rx, ry) != 0;
    if (!discVisible && !ringVisible) {
        // The bracket must close every frame, or the stacks grow until every
        // later overlay vanishes.
        EndOverlay();
        return;
    }
    Gl(&gl::FunctionTable::pushAttrib, gl::kCurrentBit | gl::kPointBit | gl::kLineBit | gl::kPolygonBit |
                                           gl::kLightingBit | gl::kFogBit | gl::kDepthBufferBit |
                                           gl::kViewportBit | gl::kEnableBit | gl::kColorBufferBit);
    for (unsigned cap : {gl::kTexture2D, gl::kLighting, gl::kFog, gl::kCullFace, gl::kAlphaTest,
                         gl::kStencilTest, gl::kScissorTest, gl::kPolygonOffsetFill})
        Gl(&gl::FunctionTable::disable, cap);
    Gl(&gl::FunctionTable::polygonMode, gl::kFrontAndBack, gl::kFill);
    Gl(&gl::FunctionTable::depthRange, 0.0, 1.0);
    Gl(&gl::FunctionTable::enable, gl::kDepthTest);
    // The markers lie at the far depth of 1.0, so with this test they appear where the depth
    // buffer still holds that value, and anything drawn nearer hides them.
    Gl(&gl::FunctionTable::depthFunc, gl::kLequal);
    Gl(&gl::FunctionTable::depthMask, false);
    Gl(&gl::FunctionTable::enable, gl::kBlend);
    Gl(&gl::FunctionTable::blendFunc, gl::kSrcAlpha, gl::kOneMinusSrcAlpha);
    Gl(&gl::FunctionTable::enable, gl::kLineSmooth);
    Gl(&gl::FunctionTable::enable, gl::kPointSmooth);
    Gl(&gl::FunctionTable::lineWidth, 2.0f);
    Gl(&gl::FunctionTable::matrixMode, gl::kProjection);
    Gl(&gl::FunctionTable::loadIdentity);
    // One unit is one pixel and the origin is that of the viewport, so the results of
    // ProjectDirection can be used as coordinates directly.
    Gl(&gl::FunctionTable::ortho, double(viewport[0]), double(viewport[0] + viewport[2]), double(viewport[1]),
       double(viewport[1] + viewport[3]), -1.0, 1.0);
    Gl(&gl::FunctionTable::matrixMode, gl::kModelview);
    Gl(&gl::FunctionTable::loadIdentity);
    if (discVisible) {
        Gl(&gl::FunctionTable::color3ub, uint8_t(255), uint8_t(220), uint8_t(60));
        Ring(gl::kTriangleFan, dx, dy, 70, 96, true);
        Gl(&gl::FunctionTable::color3ub, uint8_t(60), uint8_t(45), uint8_t(10));
        Ring(gl::kLineLoop, dx, dy, 70, 96, false);
    }
    if (ringVisible) {
        // A wide dark ring goes first and a narrower bright one over it, which leaves a dark edge
        // on both sides and keeps the ring readable against a light sky.
        Gl(&gl::FunctionTable::lineWidth, 5.0f);
        Gl(&gl::FunctionTable::color3ub, uint8_t(0), uint8_t(40), uint8_t(60));
        Ring(gl::kLineLoop, rx, ry, 24, 96, false);
        Gl(&gl::FunctionTable::lineWidth, 2.5f);
        Gl(&gl::FunctionTable::color3ub, uint8_t(0), uint8_t(230), uint8_t(255));
        Ring(gl::kLineLoop, rx, ry, 24, 96, false);
        Gl(&gl::FunctionTable::pointSize, 5.0f);
        gl::CountedBegin(gl::kPoints);
        gl::CountedVertex(float(rx), float(ry), -1.0f);
        Gl(&gl::FunctionTable::end);
    }
    Gl(&gl::FunctionTable::popAttrib);
    gl::ResyncBindCache();
    EndOverlay();
}
