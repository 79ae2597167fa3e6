// The track's waterfalls in the 3-D view: the falling water as translucent
// strips between neighbouring streams, a dot where each stream ends, the
// outlines of the mists, the crest with its points and flow arrows. The view
// hands over ready-made records; nothing here solves anything.

#include "gl/GLCall.h"
#include "gl/OpenGLTerrainRenderer.h"

#include "track/TrackPOD.h"
#include "water/DrawAnchor.h"
#include "water/WaterfallDrawList.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Draws each waterfall record in two stages: translucent strips, stream ends and mist outlines are
// tested against depth but leave it unwritten, then the crest, its points and its flow arrows go
// on top with the depth test off. DrawWaterfalls picks an anchor cell for each record and wraps
// its offset in an AnchoredVertex, through which the helpers send their points. The helpers rely
// on the current GL state: FallingWater and FlowArrow set no colour or width themselves, so the
// caller must set these first. Records with an impossible point count are skipped without ending
// the pass.
constexpr float kArrowFeet = 14.0f;
constexpr int kMistLoopPoints = 32;
constexpr int kMaxStripSamples = 200;

// A point in feet drawn relative to the anchor cell.
struct AnchoredVertex
{
    // Offsets are in feet and are added in double before the result narrows to float, so rounding
    // happens on the anchored value. Height takes the third GL coordinate and its own scale: with
    // offsetX 2, x = 10 becomes 1536, while y = 10 becomes 960.
    double offsetX = 0.0, offsetZ = 0.0;
    void operator()(double x, double y, double z) const
    {
        gl::CountedVertex(float((x + offsetX) * 128.0), float((z + offsetZ) * 128.0), float(y * 96.0));
    }
};

// Any value other than 0 or 1 is drawn red. The colour must be set before the vertex it belongs
// to.
void StreamEndColour(uint8_t end)
{
    if (end == 0)
        Gl(&gl::FunctionTable::color4f, 0.15f, 0.35f, 1.0f, 1.0f);
    else if (end == 1)
        Gl(&gl::FunctionTable::color4f, 0.55f, 0.32f, 0.1f, 1.0f);
    else
        Gl(&gl::FunctionTable::color4f, 1.0f, 0.1f, 0.1f, 1.0f);
}

// The points a strip samples from: the water sheet's surface when the
// stream has one for every point, else its path.
const std::vector<WaterfallVector3f>& StripPoints(const WaterfallStream& s)
{
    return s.surface.size() >= std::size_t(s.pointCount) ? s.surface : s.points;
}

// Two points on both sides guarantee at least two samples in FallingWater, which divides by
// samples - 1. Checking the path alone is enough, because StripPoints takes the surface only when
// that is long enough too.
bool StreamUsable(const WaterfallStream& s)
{
    return s.pointCount >= 2 && s.points.size() >= std::size_t(s.pointCount);
}

void FallingWater(const WaterfallSolution& solution, const AnchoredVertex& vertex)
{
    // The smaller of the stated count and the real vector size bounds the loop. An unusable stream
    // drops the strips on both its sides; its neighbours are not joined across the gap.
    const int streams = std::min<int>(solution.streamCount, int(solution.streams.size()));
    for (int k = 0; k + 1 < streams; ++k) {
        const WaterfallStream& a = solution.streams[std::size_t(k)];
        const WaterfallStream& b = solution.streams[std::size_t(k) + 1];
        if (!StreamUsable(a) || !StreamUsable(b))
            continue;
        const std::vector<WaterfallVector3f>& pa = StripPoints(a);
        const std::vector<WaterfallVector3f>& pb = StripPoints(b);
        // The longer stream sets the sampling and the shorter one repeats points. With 5 and 9
        // points there are 9 samples; at i = 3, t is 0.375, giving ia = 2 and ib = 3. The cap
        // thins long streams, yet t still runs from 0 to exactly 1, so both ends are reached.
        const int samples = std::min(std::max(a.pointCount, b.pointCount), kMaxStripSamples);
        gl::CountedBegin(gl::kTriangleStrip);
        for (int i = 0; i < samples; ++i) {
            const double t = double(i) / double(samples - 1);
            const auto ia = std::size_t(std::floor(double(a.pointCount - 1) * t + 0.5));
            const auto ib = std::size_t(std::floor(double(b.pointCount - 1) * t + 0.5));
            // Alternating between the two streams gives the zigzag order a triangle strip needs.
            vertex(pa[ia].x, pa[ia].y, pa[ia].z);
            vertex(pb[ib].x, pb[ib].y, pb[ib].z);
        }
        Gl(&gl::FunctionTable::end);
    }
}

void StreamEnds(const WaterfallSolution& solution, const AnchoredVertex& vertex)
{
    const int streams = std::min<int>(solution.streamCount, int(solution.streams.size()));
    // Point size cannot change between begin and end, unlike the colour, which is set per stream
    // inside the loop.
    Gl(&gl::FunctionTable::pointSize, 5.0f);
    gl::CountedBegin(gl::kPoints);
    for (int k = 0; k < streams; ++k) {
        const WaterfallStream& s = solution.streams[std::size_t(k)];
        // One point is enough for a dot, so a stream too short for a strip still shows its end.
        // The dot sits on the path even where the strip follows the surface.
        if (s.pointCount < 1 || s.points.size() < std::size_t(s.pointCount))
            continue;
        StreamEndColour(s.end);
        const WaterfallVector3f& p = s.points[std::size_t(s.pointCount) - 1];
        vertex(p.x, p.y, p.z);
    }
    Gl(&gl::FunctionTable::end);
}

void MistOutline(const WaterfallMist& mist, bool dropped, const AnchoredVertex& vertex)
{
    // The crest of the previous record switched the depth test off, and a record without a
    // solution does not switch it back on before its mists.
    Gl(&gl::FunctionTable::enable, gl::kDepthTest);
    Gl(&gl::FunctionTable::depthMask, false);
    Gl(&gl::FunctionTable::lineWidth, 1.0f);
    if (dropped) {
        Gl(&gl::FunctionTable::enable, gl::kLineStipple);
        // Each pattern bit covers two pixels, so the line shows four pixels and skips four.
        Gl(&gl::FunctionTable::lineStipple, 2, uint16_t(0x3333));
        Gl(&gl::FunctionTable::color4f, 0.92f, 0.92f, 0.95f, 0.3f);
    } else {
        Gl(&gl::FunctionTable::color4f, 0.92f, 0.92f, 0.95f, 0.6f);
    }
    // Half sizes: width lies across the direction and depth along it. With direction (1, 0), u = 2
    // and v = 3 land at the centre plus (3, 2). The direction is used as given, so its length
    // scales the outline.
    const double a = mist.width / 2.0, b = mist.depth / 2.0;
    const double dx = mist.directionX, dz = mist.directionZ;
    // Offset (u across, v along) in the mist's frame to feet.
    auto at = [&](double u, double v, double y) {
        vertex(mist.centreX + u * -dz + v * dx, y, mist.centreZ + u * dx + v * dz);
    };
    const double bottom = mist.baseY, top = double(mist.baseY) + double(mist.height);
    for (const double y : {bottom, top}) {
        gl::CountedBegin(gl::kLineLoop);
        // The line loop closes itself, so the angle of the first point is not repeated.
        for (int k = 0; k < kMistLoopPoints; ++k) {
            const double t = double(k) * 2.0 * std::numbers::pi / kMistLoopPoints;
            at(a * std::cos(t), b * std::sin(t), y);
        }
        Gl(&gl::FunctionTable::end);
    }
    gl::CountedBegin(gl::kLines);
    // The four uprights join the rings at the ends of the ellipse's axes, which are ring points 0,
    // 8, 16 and 24.
    for (const auto& [u, v] : {std::pair{a, 0.0}, std::pair{0.0, b}, std::pair{-a, 0.0}, std::pair{0.0, -b}}) {
        at(u, v, bottom);
        at(u, v, top);
    }
    Gl(&gl::FunctionTable::end);
    // Left on, the stipple would also dash the crest line and the arrows that follow.
    if (dropped)
        Gl(&gl::FunctionTable::disable, gl::kLineStipple);
}

// Draws a level arrow as three separate segments: the shaft and two barbs from the tip. At length
// 14 the barbs end 4.9 feet behind the tip and 2.24 feet to either side. A direction shorter than
// one shrinks the whole arrow.
void FlowArrow(double x, double y, double z, double dx, double dz, double length, const AnchoredVertex& vertex)
{
    const double tipX = x + dx * length, tipZ = z + dz * length;
    const double backX = tipX - 0.35 * length * dx, backZ = tipZ - 0.35 * length * dz;
    const double sideX = 0.16 * length * -dz, sideZ = 0.16 * length * dx;
    gl::CountedBegin(gl::kLines);
    vertex(x, y, z);
    vertex(tipX, y, tipZ);
    vertex(tipX, y, tipZ);
    vertex(backX + sideX, y, backZ + sideZ);
    vertex(tipX, y, tipZ);
    vertex(backX - sideX, y, backZ - sideZ);
    Gl(&gl::FunctionTable::end);
}

// The arrow at the middle of the crest by length along the ground.
void MiddleArrow(const WaterfallDrawRecord& r, const AnchoredVertex& vertex)
{
    // The caller must pass at least two points, as segment n - 2 has to exist.
    const int n = r.pointCount;
    double total = 0.0;
    for (int i = 0; i + 1 < n; ++i)
        total += std::hypot(r.x[std::size_t(i) + 1] - r.x[std::size_t(i)], r.z[std::size_t(i) + 1] - r.z[std::size_t(i)]);
    const double half = total / 2.0;
    double before = 0.0;
    int segment = n - 2;
    for (int i = 0; i + 1 < n; ++i) {
        const double length =
            std::hypot(r.x[std::size_t(i) + 1] - r.x[std::size_t(i)], r.z[std::size_t(i) + 1] - r.z[std::size_t(i)]);
        // Takes the first segment whose end reaches half the length; the last one is accepted
        // regardless, in case rounding keeps the sum below half. Lengths 10 and 30 give half = 20,
        // so the second segment is chosen with f = 10 / 30.
        if (before + length >= half || i == n - 2) {
            segment = i;
            break;
        }
        before += length;
    }
    const auto a = std::size_t(segment), b = std::size_t(segment) + 1;
    const double length = std::hypot(r.x[b] - r.x[a], r.z[b] - r.z[a]);
    // A segment of no length, as when all points coincide, uses its start point instead of
    // dividing by zero.
    const double f = length > 0.0 ? std::clamp((half - before) / length, 0.0, 1.0) : 0.0;
    auto mix = [f](double p, double q) { return p + (q - p) * f; };
    double dx = mix(r.flowX[a], r.flowX[b]), dz = mix(r.flowZ[a], r.flowZ[b]);
    const double d = std::hypot(dx, dz);
    // Mixing two different unit directions gives a shorter vector, so it is stretched back to keep
    // the arrow at full length. Directions that cancel out are left near zero.
    if (d > 1e-6) {
        dx /= d;
        dz /= d;
    }
    FlowArrow(mix(r.x[a], r.x[b]), mix(r.y[a], r.y[b]) + 0.5, mix(r.z[a], r.z[b]), dx, dz, kArrowFeet, vertex);
}

} // namespace

void COpenGLTerrainRenderer::DrawWaterfalls(const WaterfallDrawRecord* records, int count)
{
    if (!records || count <= 0 || !worldTransform_.set || terrainWindow_.n < 2)
        return;
    const int cells = AnchoredWorldCells();
    // The saved transform must reach EndAnchoredLinePass, so the loop skips bad records with
    // continue and never returns.
    const GLTransform saved = BeginAnchoredLinePass();

    for (int i = 0; i < count; ++i) {
        const WaterfallDrawRecord& r = records[i];
        const int n = r.pointCount;
        // Must come before the first use of r.x[0], and keeps every later index within the
        // record's arrays.
        if (n < 1 || n > WaterfallDrawRecord::kMaxPoints)
            continue;
        // The copy of the fall nearest the camera, drawn relative to its first point's cell.
        const DrawAnchor anchor = ComputeDrawAnchor(r.x[0], r.z[0], cells, originX_, originZ_);
        LoadAnchorCell(anchor.cellX, anchor.cellZ);
        const AnchoredVertex vertex{anchor.offsetX, anchor.offsetZ};

        const WaterfallSolution* solution = r.solution;
        if (solution && solution->streamCount >= 2) {
            Gl(&gl::FunctionTable::enable, gl::kDepthTest);
            Gl(&gl::FunctionTable::depthMask, false);
            // Opacity 100 gives alpha 0.6; values of 8 or less rest at 0.05 and values from 167 up
            // at 1.
            const float alpha = std::min(1.0f, std::max(0.05f, float(r.opacity) * 0.006f));
            Gl(&gl::FunctionTable::color4f, 1.0f, 1.0f, 1.0f, alpha);
            FallingWater(*solution, vertex);
            StreamEnds(*solution, vertex);
        }

        const int mists = std::clamp(r.mistCount, 0, kMaxWaterfallMists);
        // Bit m of the mask marks mist m as dropped: a mask of 5 dashes mists 0 and 2.
        for (int m = 0; m < mists; ++m)
            MistOutline(r.mists[std::size_t(m)], (r.droppedMask >> m) & 1u, vertex);

        // The crest stays visible through terrain in front of it. This must follow the water and
        // mists, which need the test.
        Gl(&gl::FunctionTable::disable, gl::kDepthTest);
        if (r.state == kWaterfallDrawError)
            Gl(&gl::FunctionTable::color4f, 1.0f, 0.15f, 0.15f, 1.0f);
        else if (r.state == kWaterfallDrawHighlight)
            Gl(&gl::FunctionTable::color4f, 1.0f, 0.92f, 0.0f, 1.0f);
        else
            Gl(&gl::FunctionTable::color4f, 0.0f, 0.86f, 1.0f, 1.0f);
        Gl(&gl::FunctionTable::lineWidth, 3.0f);
        Gl(&gl::FunctionTable::pointSize, 6.0f);
        if (n >= 2) {
            gl::CountedBegin(gl::kLineStrip);
            for (int p = 0; p < n; ++p)
                vertex(r.x[std::size_t(p)], r.y[std::size_t(p)], r.z[std::size_t(p)]);
            Gl(&gl::FunctionTable::end);
        }
        gl::CountedBegin(gl::kPoints);
        for (int p = 0; p < n; ++p)
            vertex(r.x[std::size_t(p)], r.y[std::size_t(p)], r.z[std::size_t(p)]);
        Gl(&gl::FunctionTable::end);

        if (n >= 2) {
            // While the record is being drawn each point shows its own arrow; otherwise a single
            // one marks the middle. A lone point gets only its dot.
            if (r.drawing) {
                for (int p = 0; p < n; ++p)
                    FlowArrow(r.x[std::size_t(p)], r.y[std::size_t(p)] + 0.5, r.z[std::size_t(p)],
                              r.flowX[std::size_t(p)], r.flowZ[std::size_t(p)], kArrowFeet, vertex);
            } else {
                MiddleArrow(r, vertex);
            }
        }
    }

    EndAnchoredLinePass(saved);
}
