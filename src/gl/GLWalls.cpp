// The track's walls in the 3-D view: translucent vertical ribbons as thick as
// the wall with a line along the ground and, in the wall edit mode, the
// wall's own points, the picked point, the wall being drawn and walls too
// long to draw. The view hands over ready-made records.

#include "gl/GLCall.h"
#include "gl/OpenGLTerrainRenderer.h"

#include "track/TrackPOD.h"
#include "water/DrawAnchor.h"
#include "water/WallDrawList.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>

namespace {

// A path of kMaxDrawnPath points drawn as a closed loop repeats its first point, so 1030 path
// points need 1031 ribbon points, which fits the 1032 held here. Raise the two limits together.
constexpr int kMaxRibbonPoints = 1032;
constexpr int kMaxDrawnPath = 1030;

struct Vec2
{
    double x = 0.0, z = 0.0;
};

struct AnchoredVertex
{
    double offsetX = 0.0, offsetZ = 0.0;
    // The vertex goes out with z as the second GL coordinate and the height y as the third. The
    // offset is added in double before the narrowing to float, so the large part of a world
    // coordinate can cancel first. Ground units are scaled by 128 and heights by 96.
    void operator()(double x, double y, double z) const
    {
        gl::CountedVertex(float((x + offsetX) * 128.0), float((z + offsetZ) * 128.0), float(y * 96.0));
    }
};

// There is no red here because DrawRun passes 1.0 for it. The defaults therefore give white to a
// wall whose side is neither outside nor inside.
struct WallLook
{
    float g = 1.0f, b = 1.0f;
    float alpha = 0.3f;
    float lineWidth = 2.0f;
};

WallLook LookOf(const WallDrawRecord& r)
{
    WallLook look;
    if (r.side == kWallSideOutside) {
        look.g = 0.55f;
        look.b = 0.05f;
    } else if (r.side == kWallSideInside) {
        look.g = 0.92f;
        look.b = 0.1f;
    }
    // Selection moves green and blue 55 % of the way to 1. For an outside wall green goes from
    // 0.55 to 0.7975 and blue from 0.05 to 0.5725. A white wall keeps its colour and shows
    // selection by alpha and line width alone.
    if (r.selected) {
        look.g += (1.0f - look.g) * 0.55f;
        look.b += (1.0f - look.b) * 0.55f;
        look.alpha = 0.6f;
        look.lineWidth = 3.0f;
    }
    return look;
}

// The unit normal of the stretch from point i to point j, none when it has no length.
std::optional<Vec2> StretchNormal(const WallDrawRecord& r, int i, int j)
{
    const double dx = double(r.pathX[std::size_t(j)]) - r.pathX[std::size_t(i)];
    const double dz = double(r.pathZ[std::size_t(j)]) - r.pathZ[std::size_t(i)];
    const double length = std::hypot(dx, dz);
    // Repeated path points would otherwise divide by a length of zero. Callers take the empty
    // result as "no stretch on this side".
    if (length < 1e-6)
        return std::nullopt;
    // The direction is turned by a quarter: a stretch along +x gives the normal (0, 1).
    return Vec2{-dz / length, dx / length};
}

struct RibbonPoint
{
    double x = 0.0, z = 0.0;
    double sideX = 0.0, sideZ = 0.0; // the mitred normal times half the thickness
    double y = 0.0;
};

// One run of m stretches from path point s; on a closed loop the last point
// is the first again and both ends are mitred with their neighbours.
void DrawRun(const WallDrawRecord& r, int s, int m, bool loop, const WallLook& look, const AnchoredVertex& vertex,
             std::array<RibbonPoint, kMaxRibbonPoints>& scratch)
{
    // A run of m stretches has m + 1 points, and each takes one slot of the scratch array.
    if (m < 1 || m + 1 > kMaxRibbonPoints)
        return;
    const int count = r.pathCount;
    const double half = double(r.thickness) / 2.0;
    Vec2 lastSum{};
    for (int k = 0; k <= m; ++k) {
        // The modulo lets a run pass the end of the path. On a full loop k == m comes back to the
        // index of k == 0.
        const int index = (s + k) % count;
        std::optional<Vec2> previous, next;
        if (k > 0) {
            const int stretch = (s + k - 1) % count;
            previous = StretchNormal(r, stretch, (stretch + 1) % count);
        } else if (loop) {
            // On a loop the first point takes the closing stretch as its previous one, and the
            // last point takes the first stretch as its next one. Both ends thus get the same
            // offset and the ribbon closes without a seam.
            const int stretch = (s + m - 1) % count;
            previous = StretchNormal(r, stretch, (stretch + 1) % count);
        }
        if (k < m) {
            const int stretch = (s + k) % count;
            next = StretchNormal(r, stretch, (stretch + 1) % count);
        } else if (loop) {
            next = StretchNormal(r, s, (s + 1) % count);
        }
        Vec2 offset{};
        if (previous && next) {
            const Vec2 u{previous->x + next->x, previous->z + next->z};
            lastSum = u;
            // The sum of two unit normals is 2 for a straight path and shrinks as the turn
            // sharpens.
            const double length = std::hypot(u.x, u.z);
            if (length < 0.05) {
                offset = *previous; // a U-turn: no mitre can be had
            } else {
                // The offset gets the length 2 / length, which keeps the thickness even through a
                // corner, but at most 2. A straight path gives 2 / 2 = 1, and a right angle gives
                // a sum of 1.414 and an offset of 1.414. Turns beyond 120 degrees meet the cap, so
                // the corner can't shoot far out.
                const double scale = std::min(2.0, 2.0 / length) / length;
                offset = {u.x * scale, u.z * scale};
            }
        } else if (previous) {
            offset = *previous;
        } else if (next) {
            offset = *next;
        } else {
            offset = lastSum;
        }
        RibbonPoint& p = scratch[std::size_t(k)];
        p.x = r.pathX[std::size_t(index)];
        p.z = r.pathZ[std::size_t(index)];
        p.sideX = offset.x * half;
        p.sideZ = offset.z * half;
        p.y = r.pathY[std::size_t(index)];
    }
    Gl(&gl::FunctionTable::color4f, 1.0f, look.g, look.b, look.alpha);
    // Each pass draws one upright sheet, half the thickness to one side of the path, from the
    // path's height up by the wall's height.
    for (const double f : {-1.0, 1.0}) {
        gl::CountedBegin(gl::kTriangleStrip);
        for (int k = 0; k <= m; ++k) {
            const RibbonPoint& p = scratch[std::size_t(k)];
            vertex(p.x + f * p.sideX, p.y, p.z + f * p.sideZ);
            vertex(p.x + f * p.sideX, p.y + double(r.height), p.z + f * p.sideZ);
        }
        Gl(&gl::FunctionTable::end);
    }
    // The depth test is off for the line so that neither terrain nor ribbon hides it. It must be
    // switched on again because DrawRibbon sets it only once, before the first of possibly several
    // runs.
    if (!r.noGroundLine) {
        Gl(&gl::FunctionTable::disable, gl::kDepthTest);
        Gl(&gl::FunctionTable::color4f, 1.0f, look.g, look.b, 1.0f);
        Gl(&gl::FunctionTable::lineWidth, look.lineWidth);
        gl::CountedBegin(gl::kLineStrip);
        for (int k = 0; k <= m; ++k) {
            const RibbonPoint& p = scratch[std::size_t(k)];
            vertex(p.x, p.y, p.z);
        }
        Gl(&gl::FunctionTable::end);
        Gl(&gl::FunctionTable::enable, gl::kDepthTest);
    }
}

void DrawRibbon(const WallDrawRecord& r, const WallLook& look, const AnchoredVertex& vertex,
                std::array<RibbonPoint, kMaxRibbonPoints>& scratch)
{
    // The control points of an earlier record may have left the depth test off, so it is set for
    // each ribbon. Depth writes stay off so that a translucent sheet doesn't block what is drawn
    // behind it later; the attribute pop at the end of the pass restores them.
    Gl(&gl::FunctionTable::enable, gl::kDepthTest);
    Gl(&gl::FunctionTable::depthMask, false);
    const int count = r.pathCount;
    // Stretch i runs from point i to the next one. A closed wall has one more, from the last point
    // back to point 0.
    const int stretches = r.closed ? count : count - 1;
    auto gap = [&](int i) { return r.gaps[std::size_t(i)] != 0; };
    bool anyGap = false;
    for (int i = 0; i < stretches && !anyGap; ++i)
        anyGap = gap(i);
    // This case must be handled apart: on a closed wall without gaps no stretch follows a gap, so
    // the loop below would find no start and draw nothing.
    if (r.closed && !anyGap) {
        DrawRun(r, 0, stretches, true, look, vertex, scratch);
        return;
    }
    // Each run of stretches between gaps on its own, wrapping on a closed wall.
    for (int i = 0; i < stretches; ++i) {
        if (gap(i))
            continue;
        // A run starts only after a gap or at the beginning of an open wall, so each is drawn
        // once. With five stretches on a closed wall and a gap at 2, stretch 0 is no start because
        // 4 is drawn; the run starts at 3 and covers 3, 4, 0 and 1, giving m = 4.
        const bool starts = i == 0 ? !r.closed || gap(stretches - 1) : gap(i - 1);
        if (!starts)
            continue;
        int m = 0;
        while (m < stretches) {
            const int j = i + m;
            if (j >= stretches && !r.closed)
                break;
            if (gap(j % stretches))
                break;
            ++m;
        }
        DrawRun(r, i, m, false, look, vertex, scratch);
    }
}

// The points are drawn without the depth test, so terrain and ribbons can't hide them. The test is
// left off; DrawRibbon turns it on again for itself.
void DrawControlPoints(const WallDrawRecord& r, const AnchoredVertex& vertex)
{
    const int n = r.controlCount;
    Gl(&gl::FunctionTable::disable, gl::kDepthTest);
    auto point = [&](int i) {
        vertex(r.controlX[std::size_t(i)], r.controlY[std::size_t(i)], r.controlZ[std::size_t(i)]);
    };
    // A wall over the limit is shown as a thin red outline through its control points, closed if
    // the wall is.
    if (r.overLimit && n >= 2) {
        Gl(&gl::FunctionTable::color4f, 1.0f, 0.15f, 0.15f, 1.0f);
        Gl(&gl::FunctionTable::lineWidth, 1.0f);
        gl::CountedBegin(r.closed ? gl::kLineLoop : gl::kLineStrip);
        for (int i = 0; i < n; ++i)
            point(i);
        Gl(&gl::FunctionTable::end);
    }
    if (r.beingDrawn && n >= 2) {
        Gl(&gl::FunctionTable::color4f, 1.0f, 0.92f, 0.0f, 1.0f);
        Gl(&gl::FunctionTable::lineWidth, 3.0f);
        gl::CountedBegin(gl::kLineStrip);
        for (int i = 0; i < n; ++i)
            point(i);
        Gl(&gl::FunctionTable::end);
    }
    Gl(&gl::FunctionTable::pointSize, 7.0f);
    if (r.beingDrawn)
        Gl(&gl::FunctionTable::color4f, 1.0f, 0.92f, 0.0f, 1.0f);
    else
        Gl(&gl::FunctionTable::color4f, 1.0f, 1.0f, 1.0f, 1.0f);
    gl::CountedBegin(gl::kPoints);
    // The picked point is left out here because GL doesn't allow the point size to change between
    // begin and end. It follows in a batch of its own, larger and red. An index out of range, such
    // as -1, simply leaves all points alike.
    for (int i = 0; i < n; ++i)
        if (i != r.picked)
            point(i);
    Gl(&gl::FunctionTable::end);
    if (r.picked >= 0 && r.picked < n) {
        Gl(&gl::FunctionTable::pointSize, 12.0f);
        Gl(&gl::FunctionTable::color4f, 1.0f, 0.15f, 0.15f, 1.0f);
        gl::CountedBegin(gl::kPoints);
        point(r.picked);
        Gl(&gl::FunctionTable::end);
    }
}

} // namespace

void COpenGLTerrainRenderer::DrawWalls(const WallDrawRecord* records, int count)
{
    if (!records || count <= 0 || !worldTransform_.set || terrainWindow_.n < 2)
        return;
    const int cells = AnchoredWorldCells();
    const GLTransform saved = BeginAnchoredLinePass();

    // One buffer on the heap serves all records, since each run fills it anew before reading it.
    // It is some 41 KB, too much to put on the stack lightly.
    auto scratch = std::make_unique<std::array<RibbonPoint, kMaxRibbonPoints>>();
    for (int i = 0; i < count; ++i) {
        const WallDrawRecord& r = records[i];
        // A negative count is raised to 0 first, as the cast would turn it into a huge size.
        const auto pathSize = std::size_t(std::max(r.pathCount, 0));
        // The drawing code indexes these arrays by the count without checks, so each must hold at
        // least that many entries.
        const bool pathHeld = r.pathX.size() >= pathSize && r.pathZ.size() >= pathSize &&
                              r.pathY.size() >= pathSize && r.gaps.size() >= pathSize;
        const bool ribbon = r.pathCount >= 2 && r.pathCount <= kMaxDrawnPath && !r.beingDrawn && pathHeld;
        const auto controlSize = std::size_t(std::max(r.controlCount, 0));
        const bool controls = r.controlCount > 0 && r.controlX.size() >= controlSize &&
                              r.controlZ.size() >= controlSize && r.controlY.size() >= controlSize;
        if (!ribbon && !controls)
            continue;
        // The ribbon and the control points of a record share one anchor, so they land on the same
        // copy of the world. The control point is used only when there is no ribbon to draw.
        const double x0 = ribbon ? r.pathX[0] : r.controlX[0];
        const double z0 = ribbon ? r.pathZ[0] : r.controlZ[0];
        // The copy of the wall nearest the camera, drawn relative to its first point's cell.
        const DrawAnchor anchor = ComputeDrawAnchor(x0, z0, cells, originX_, originZ_);
        LoadAnchorCell(anchor.cellX, anchor.cellZ);
        const AnchoredVertex vertex{anchor.offsetX, anchor.offsetZ};
        if (ribbon)
            DrawRibbon(r, LookOf(r), vertex, *scratch);
        if (controls)
            DrawControlPoints(r, vertex);
    }

    EndAnchoredLinePass(saved);
}

// Each call needs an EndAnchoredLinePass with the returned transform, because the pass overwrites
// model_ and pushes the GL attributes. Between the two, LoadAnchorCell may be called any number of
// times.
GLTransform COpenGLTerrainRenderer::BeginAnchoredLinePass()
{
    const GLTransform saved = model_;
    model_ = worldTransform_;
    SetPerspective(centreX_, centreY_);
    LoadModelMatrix();
    Gl(&gl::FunctionTable::pushAttrib, gl::kCurrentBit | gl::kPointBit | gl::kLineBit | gl::kPolygonBit |
                                           gl::kDepthBufferBit | gl::kEnableBit | gl::kColorBufferBit);
    Gl(&gl::FunctionTable::disable, gl::kTexture2D);
    Gl(&gl::FunctionTable::disable, gl::kLighting);
    Gl(&gl::FunctionTable::disable, gl::kCullFace);
    Gl(&gl::FunctionTable::disable, gl::kFog);
    Gl(&gl::FunctionTable::enable, gl::kBlend);
    Gl(&gl::FunctionTable::blendFunc, gl::kSrcAlpha, gl::kOneMinusSrcAlpha);
    return saved;
}

void COpenGLTerrainRenderer::EndAnchoredLinePass(const GLTransform& saved)
{
    // The pop undoes the state set by the pass and by the drawing in it. model_ still holds the
    // translation of the last anchor cell, so it is put back and loaded again.
    Gl(&gl::FunctionTable::popAttrib);
    gl::ResyncBindCache();
    model_ = saved;
    LoadModelMatrix();
}

int COpenGLTerrainRenderer::AnchoredWorldCells() const
{
    return windowTrack_ ? windowTrack_->GetWorldCells() : worldCells_;
}

void COpenGLTerrainRenderer::LoadAnchorCell(int cellX, int cellZ)
{
    // A cell is 4096 units wide, so a cell three past the origin is moved by 12288. The
    // translation is worked out from worldTransform_ each time, not from model_, so the moves of
    // successive walls don't add up.
    model_.t = ToEye(worldTransform_, {float((cellX - originX_) * 4096), float((cellZ - originZ_) * 4096), 0.0f});
    LoadModelMatrix();
}
