// The objects mode's overlay (selected objects outlined, checkpoints labelled,
// collider boxes, light cones, fog volumes and their drift, the drag
// rectangle) and the ground-box mode's face outlines, drawn over the software
// frame after it is on the screen or inside the OpenGL frame's overlay.

#include "app/OrmelDoc.h"
#include "app/ProgramSettings.h"
#include "pod/Checkpoints.h"
#include "track/GroundBox.h"
#include "track/TrackModel.h"
#include "track/TrackObject.h"
#include "view/ModelMesh.h"
#include "view/OrmelView.h"
#include "view/OverlayPainter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Draws vector marks over a finished frame through the OverlayPainter handed in, with the edit
// mode and the settings choosing which marks appear. World points go through ProjectSegment or
// ProjectToScreen. Points in an object's own space go through PlacedObjectProjection, which needs
// the position that ProjectObjectForOverlay fills in first, and ground box corners come from the
// box's mesh. Drawing starts only when OverlayDraws finds that the painter belongs to the active
// frame. The software path shares the view's matrix stack, so a placed projection has to end
// before unrelated projections use that stack.
constexpr float kRadiansToDegrees = 57.29578f;
// A checkpoint past this count still gets a label: its index lies beyond the ranked entries, so it
// falls back to the plain "CP nn" text.
constexpr int kMaxLabelledCheckpoints = 800;

const OverlayColour kWhite(255, 255, 255);
const OverlayColour kArrowGreen(0, 255, 0);
const OverlayColour kConeYellow(255, 255, 0);
const OverlayColour kFogFootprint(170, 190, 215);
const OverlayColour kFogDrift(215, 235, 255);
const OverlayColour kHoveredFace(0, 255, 255);
const OverlayColour kSelectedFace(255, 255, 0);

// A model-space point on the screen; usable when more than 10 deep and, for
// segments, not far outside the frame.
struct ModelPoint
{
    OverlayPoint screen;
    // Stays false until a projection succeeds, so a segment or facet that touches an unprojected
    // point leaves it out.
    bool usable = false;
};

// Model-space points of one placed object projected onto the frame the
// overlay lies on: through the OpenGL camera's object projection over the
// OpenGL frame, through the view's matrix stack (with the object's transform
// pushed for as long as this lives) over the software frame.
class PlacedObjectProjection
{
public:
    // The stack depth is read in the initialiser list, before any push, because the destructor
    // uses it to know how much to pop.
    PlacedObjectProjection(COpenGLTerrainRenderer* renderer, CMatrixStack& stack, const TrackObject& object,
                           const std::array<int32_t, 3>& point, int width, int height)
        : renderer_(renderer), stack_(stack), depth_(stack.GetDepth()), width_(width), height_(height)
    {
        if (renderer_) {
            ObjectPlacement placement = PlaceObjectAt(point, object.psi, object.theta, object.phi);
            // When this fails placed_ stays false and Project reports each point as unusable, so
            // the callers need no error path of their own.
            placed_ = renderer_->UseObjectProjection(&placement) != 0;
            return;
        }
        // Rotations do not commute, so the order of these pushes is part of the object's
        // placement. The angles are held in radians and the stack takes degrees; phi goes in
        // negated.
        stack.PushTranslate(point[0], point[1], point[2], true);
        stack.PushScaleZ(768);
        stack.PushRotateZDegrees(object.psi * kRadiansToDegrees);
        stack.PushRotateXDegrees(object.theta * kRadiansToDegrees);
        stack.PushRotateYDegrees(-object.phi * kRadiansToDegrees);
        placed_ = true;
    }
    ~PlacedObjectProjection()
    {
        // Popping back to the remembered depth undoes the pushes without counting them here.
        // Whatever is pushed on top while this object lives goes too.
        if (renderer_)
            renderer_->EndObjectProjection();
        else
            stack_.Pop(stack_.GetDepth() - depth_);
    }
    // A copy's destructor would end the OpenGL object projection a second time.
    PlacedObjectProjection(const PlacedObjectProjection&) = delete;
    PlacedObjectProjection& operator=(const PlacedObjectProjection&) = delete;

    // Both paths apply the same depth limit: more than 10.0 as a float is 11 or more in the
    // software path's whole numbers. Callers that join points by straight segments pass
    // boundScreen; the facet outlines and the label measurement do not.
    ModelPoint Project(const FixedPoint3& p, bool boundScreen) const
    {
        ModelPoint result;
        if (!placed_)
            return result;
        if (renderer_) {
            const Vec3f v{float(p.x), float(p.y), float(p.z)};
            int x = 0, y = 0;
            float depth = 0.0f;
            result.usable = renderer_->ProjectPoint(&v, &x, &y, &depth) != 0 && depth > 10.0f;
            result.screen = OverlayPoint(x, y);
        } else {
            FixedPoint3 out;
            const int32_t depth = stack_.ProjectPoint(p, out);
            // The stack's projection gives coordinates about the frame's centre, so half the frame
            // is added to count from its corner.
            result.screen = OverlayPoint(out.x + width_ / 2, out.y + height_ / 2);
            result.usable = depth >= 11;
        }
        if (result.usable && boundScreen) {
            const int x = result.screen.x, y = result.screen.y;
            // Allows four frame sizes beyond each side: with a width of 640, x may run from -2560
            // to 3200. A point outside is dropped, not clamped, since clamping would change the
            // slope of its line.
            result.usable = x >= -4 * width_ && x <= 5 * width_ && y >= -4 * height_ && y <= 5 * height_;
        }
        return result;
    }

private:
    COpenGLTerrainRenderer* renderer_; // null over the software frame
    // Held by reference, so the stack has to outlive this object.
    CMatrixStack& stack_;
    int depth_;
    int width_, height_;
    bool placed_ = false;
};

// Corner k of a collider box (x = -W for k & 3 in {0, 1}, y = -L for {0, 3}, z = -H below).
FixedPoint3 BoxCorner(const TrackObject& object, int k)
{
    // These are half extents, as the corners lie on both sides of the origin: a width of 10 gives
    // w = 640 and a box 1280 units across.
    const int32_t w = object.width * 64, l = object.length * 64, h = object.height * 64;
    // Dropping bit 2 gives corners k and k + 4 the same x and y, one above the other. Corner 6 has
    // q = 2 and becomes (w, l, h). The edge tables below depend on this numbering.
    const int q = k & 3;
    return {q == 0 || q == 1 ? -w : w, q == 0 || q == 3 ? -l : l, k < 4 ? -h : h};
}

// The bottom ring, the top ring, then the four uprights joining k to k + 4.
constexpr int kBoxEdges[][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
// A wedge: the bottom ring, one top edge at y = +L (5 to 6), the two uprights under it, and the
// slopes from the bottom corners at y = -L up to that edge. Corners 4 and 7 are not used.
constexpr int kRampEdges[][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {5, 6}, {1, 5}, {2, 6}, {0, 5}, {3, 6}};
// Point 0 is the tail, 1 the tip and 2 to 5 the ends of the head's four barbs. Arrays drawn with
// this table must keep that order.
constexpr int kArrowSegments[][2] = {{0, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}};

std::array<int32_t, 3> RoundPoint(const std::array<float, 3>& p)
{
    // Rounds to the nearest unit, where a plain cast would pull both signs towards zero: -2.7
    // becomes -3, not -2.
    return {int32_t(std::lround(p[0])), int32_t(std::lround(p[1])), int32_t(std::lround(p[2]))};
}

} // namespace

bool COrmelView::OverlayDraws(const OverlayPainter* painter) const
{
    // A QPainter overlay draws on the window after the software frame; the
    // OpenGL painter only inside the OpenGL frame's overlay bracket.
    if (painter == nullptr || painter->OverOpenGL() != UsingOpenGL())
        return false;
    // For a software painter the matching test above is enough; an OpenGL painter also needs the
    // renderer's overlay to be on.
    return !painter->OverOpenGL() || renderer.IsOverlayOn();
}

COpenGLTerrainRenderer* COrmelView::OverlayRenderer(const OverlayPainter* painter)
{
    // A null result is what makes PlacedObjectProjection take the matrix stack path.
    return painter && painter->OverOpenGL() ? &renderer : nullptr;
}

void COrmelView::DrawObjectAndBoxOverlays(OverlayPainter* painter)
{
    if (!OverlayDraws(painter) || TrackBusy())
        return;
    // DrawObjectOverlay draws the helpers itself, so the else keeps them from being drawn twice in
    // objects mode. The ground box test stands apart, which lets the fog helpers and the face
    // outlines appear together.
    if (editMode == kEditObjects)
        DrawObjectOverlay(painter);
    else if (Settings().alwaysShowObjects)
        DrawObjectHelpersOverlay(painter);
    if (editMode == kEditGroundBoxes)
        DrawGroundBoxOverlay(painter);
}

void COrmelView::DrawObjectOverlay(OverlayPainter* painter)
{
    if (!OverlayDraws(painter))
        return;
    const std::vector<int> slots = GetSelectedObjects();
    // The order sets what lies on top: labels and fog helpers first, then the selected outlines
    // over them, and the drag rectangle last.
    DrawCheckpointLabels(painter);
    DrawObjectHelpersOverlay(painter);
    for (int slot : slots)
        DrawSelectedObjectOutline(painter, slot);
    DrawDragRectangle(painter);
}

void COrmelView::DrawObjectHelpersOverlay(OverlayPainter* painter)
{
    DrawFogFootprints(painter);
    DrawFogDriftArrows(painter);
}

void COrmelView::DrawOverlayWorldLine(OverlayPainter* painter, const std::array<int32_t, 3>& from,
                                      const std::array<int32_t, 3>& to, OverlayColour colour)
{
    ClippedEnd a, b;
    // Draws between the ends ProjectSegment hands back, not the raw projections of from and to;
    // when it returns false the whole line is left out.
    if (ProjectSegment(from, to, a, b))
        painter->Line(OverlayPoint(a.x, a.y), OverlayPoint(b.x, b.y), colour, 1);
}

// Draws six model-space points as an arrow, joined by kArrowSegments. They are relative to the
// object, so the arrow turns and moves with it.
void COrmelView::DrawModelSpaceSegments(OverlayPainter* painter, const TrackObject& object,
                                        const std::array<int32_t, 3>& point,
                                        const std::array<FixedPoint3, 6>& points, OverlayColour colour)
{
    if (!OverlayDraws(painter))
        return;
    // Must stay alive until the last Project call, as its destructor takes the object's transform
    // away again.
    const PlacedObjectProjection placed(OverlayRenderer(painter), matrixStack, object, point, frame.width,
                                        frame.height);
    std::array<ModelPoint, 6> screen;
    for (std::size_t i = 0; i < points.size(); ++i)
        screen[i] = placed.Project(points[i], true);
    for (const auto& segment : kArrowSegments) {
        const ModelPoint& a = screen[std::size_t(segment[0])];
        const ModelPoint& b = screen[std::size_t(segment[1])];
        // There is no clipping here: if either end is unusable the whole segment is skipped, while
        // the arrow's other segments can still appear.
        if (a.usable && b.usable)
            painter->Line(a.screen, b.screen, colour, 1);
    }
}

void COrmelView::DrawColliderBoxEdges(OverlayPainter* painter, const TrackObject& object,
                                      const std::array<int32_t, 3>& point)
{
    if (!OverlayDraws(painter))
        return;
    const PlacedObjectProjection placed(OverlayRenderer(painter), matrixStack, object, point, frame.width,
                                        frame.height);
    std::array<ModelPoint, 8> corners;
    // Each corner is projected once and the edges then look it up by number, since three edges of
    // a full box meet at each corner.
    for (int k = 0; k < 8; ++k)
        corners[std::size_t(k)] = placed.Project(BoxCorner(object, k), true);
    auto draw = [&](std::span<const int[2]> edges) {
        for (const auto& edge : edges) {
            const ModelPoint& a = corners[std::size_t(edge[0])];
            const ModelPoint& b = corners[std::size_t(edge[1])];
            if (a.usable && b.usable)
                painter->Line(a.screen, b.screen, objectOutlineColour, 1);
        }
    };
    if (object.type == kObjectRamp)
        draw(kRampEdges);
    else
        draw(kBoxEdges);
}

void COrmelView::DrawLightConeArrow(OverlayPainter* painter, const TrackObject& object,
                                    const std::array<int32_t, 3>& point)
{
    bool isLight = false;
    const LightParams* light = GetEffectiveLightParams(&object, isLight);
    // Writing the length test as a negated "greater than" turns away NaN as well as zero and
    // negative lengths.
    if (!isLight || !light || light->visibleSource != 2 || !(light->coneLength > 0.0f))
        return;
    const float c = light->coneLength;
    const int32_t h = int32_t(light->height * 128.0f);
    // The head starts 15% of the length back from the tip, but at least 3 units back. A length of
    // 10 gives d = (10 - 3) * 128 = 896, e = 1.5 * 128 = 192 and a tip at 1280. Below a length of
    // 3, d is negative and the barbs end behind the light.
    const int32_t d = int32_t((c - std::max(3.0f, 0.15f * c)) * 128.0f);
    const int32_t e = int32_t(std::max(1.5f, 0.08f * c) * 128.0f);
    const int32_t tip = int32_t(c * 128.0f);
    // The shaft runs along the object's +y axis at height h. The barbs spread by e sideways and up
    // and down, so the head shows from the side as well as from above.
    const std::array<FixedPoint3, 6> points{
        {{0, 0, h}, {0, tip, h}, {e, d, h}, {-e, d, h}, {0, d, h + e}, {0, d, h - e}}};
    DrawModelSpaceSegments(painter, object, point, points, kConeYellow);
}

void COrmelView::DrawSelectedObjectOutline(OverlayPainter* painter, int slot)
{
    if (!OverlayDraws(painter) || slot < 0)
        return;
    const TrackObject* object = document.track.objects.Get(slot);
    if (!object)
        return;
    std::array<int32_t, 3> position{};
    OverlayPoint label;
    // Fills in the position that the projections below place the object at, and the screen point
    // for its text. On failure nothing is drawn for this object, not even its light arrow.
    if (!ProjectObjectForOverlay(painter->OverOpenGL(), object, position, label))
        return;
    // This does not end the method: a fog object that has a model gets its facets outlined too.
    // Only the collider box branch below leaves fog out.
    if (object->type == kObjectFog)
        DrawSelectedFogVolume(painter, *object);
    // What is drawn: a keyframed cab by its frame with its base under it.
    if (const ObjectDrawnModels drawn = ModelsDrawnOfObject(document.track, *object); drawn.shown) {
        // One projection serves both models. It goes out of scope with this branch, so the stack
        // is back in its earlier state before DrawLightConeArrow sets up its own.
        const PlacedObjectProjection placed(OverlayRenderer(painter), matrixStack, *object, position,
                                            frame.width, frame.height);
        std::vector<OverlayPoint> outline;
        for (const CTrackModel* model : drawn.Both()) {
            // The model pointer is tested in the loop condition, so a missing model of the pair
            // simply gives no facets.
            for (int f = 0; model && f < model->GetFacetCount(); ++f) {
                const ModelFacet* facet = model->GetFacet(f);
                if (!facet)
                    continue;
                outline.clear();
                for (int i = 0; i < std::min<int>(facet->pointCount, 4); ++i) {
                    const ModelVertex* v = model->GetVertex(facet->vertices[i]);
                    if (!v)
                        continue;
                    // The model's y and z change places here: a vertex's y becomes the third
                    // coordinate, the height in the projection's space.
                    const ModelPoint p = placed.Project({v->x, v->z, v->y}, false);
                    if (p.usable)
                        outline.push_back(p.screen);
                }
                // Missing or unusable vertices have been dropped by now, so a four-sided facet
                // with one corner too near is drawn as a closed triangle. With fewer than three
                // points left the facet is skipped.
                if (outline.size() >= 3)
                    painter->Polyline(outline, true, objectOutlineColour, 1);
            }
        }
    } else if (object->type != kObjectFog) {
        DrawColliderBoxEdges(painter, *object, position);
        // A checkpoint gets no text here because DrawCheckpointLabels has already labelled it.
        if (object->type != kObjectCheckpoint)
            painter->Text(label, object->type == kObjectRamp ? "RAMP" : "BOX", kWhite);
    }
    // Called for any object type; the method itself returns unless the object is a light with a
    // suitable cone.
    DrawLightConeArrow(painter, *object, position);
}

// Goes over the slots twice, first to rank the checkpoints and then to draw. Entry i and the
// checkpoint with index i must be the same object, so both loops visit the slots in the same order
// with the same type test.
void COrmelView::DrawCheckpointLabels(OverlayPainter* painter)
{
    if (!OverlayDraws(painter))
        return;
    CTrackPOD& track = document.track;
    const int mode = track.raceRulesMode;

    // Race rules: the first 800 checkpoints ranked by number.
    std::vector<CheckpointEntry> entries;
    std::vector<int> ranks;
    std::vector<bool> starred;
    int distinct = 0;
    if (mode != kRaceRulesNone) {
        for (int slot = 0; slot < int(track.objects.Capacity()); ++slot) {
            const TrackObject* object = track.objects.Get(slot);
            if (!object || object->type != kObjectCheckpoint)
                continue;
            if (int(entries.size()) >= kMaxLabelledCheckpoints)
                break;
            CheckpointEntry entry;
            entry.number = object->checkpointNumber;
            entry.split = object->checkpointSplit;
            entry.lane = object->lane;
            entries.push_back(std::move(entry));
        }
        distinct = RankCheckpointNumbers(entries, ranks);
        // If the ranking did not give one rank per entry, all are set to -1. This keeps the
        // lookups below in range and gives those checkpoints the plain label.
        if (ranks.size() != entries.size())
            ranks.assign(entries.size(), -1);
        // The first checkpoint of a shared rank gets a star when it is split per lane.
        std::vector<int> perRank(std::size_t(std::max(distinct, 0)), 0);
        for (int r : ranks)
            if (r >= 0 && r < distinct)
                ++perRank[std::size_t(r)];
        std::vector<bool> seen(perRank.size(), false);
        starred.assign(entries.size(), false);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const int r = ranks[i];
            if (r < 0 || r >= distinct || seen[std::size_t(r)])
                continue;
            // Marked whether or not the star is given, so only the first checkpoint of a rank is
            // considered. With ranks 0, 1, 1, 2 the rank counts are 1, 2, 1, and only entry 1 can
            // be starred, if its split is 1.
            seen[std::size_t(r)] = true;
            starred[i] = perRank[std::size_t(r)] > 1 && entries[i].split == 1;
        }
    }

    int k = 0;
    for (int slot = 0; slot < int(track.objects.Capacity()); ++slot) {
        const TrackObject* object = track.objects.Get(slot);
        if (!object || object->type != kObjectCheckpoint)
            continue;
        // Counted before the projection test: a checkpoint that is out of view still uses up its
        // index, so the labels of the others do not change as the camera moves.
        const int index = k++;
        std::array<int32_t, 3> position{};
        OverlayPoint at;
        if (!ProjectObjectForOverlay(painter->OverOpenGL(), object, position, at))
            continue;
        // Without race rules, checkpoints in a rumble get no arrow, and in a drag race only the
        // first four do.
        const bool counted = track.raceType != kRaceRumble && (track.raceType != kRaceDrag || index < 4);
        if (!object->GetModel() && (mode != kRaceRulesNone || counted)) {
            const int32_t w = std::max(object->width, 1) * 64;
            // The arrow reaches past the box at both ends by half the width. With width 16 and
            // length 2, w is 1024 and t is 1152, against a box half length of 128; the barbs end
            // at y = 896, 128 to each side. Counting the width as at least 1 keeps the arrow from
            // shrinking to nothing.
            const int32_t t = (object->length + std::max(object->width, 1)) * 64;
            const std::array<FixedPoint3, 6> arrow{{{0, -t, 0},
                                                    {0, t, 0},
                                                    {w / 8, t - w / 4, 0},
                                                    {-w / 8, t - w / 4, 0},
                                                    {0, t - w / 4, w / 8},
                                                    {0, t - w / 4, -w / 8}}};
            DrawModelSpaceSegments(painter, *object, position, arrow, kArrowGreen);
        }
        std::string text;
        // The size test must come before the lookup in ranks, which holds no entry for checkpoints
        // past the labelled limit and is empty when there are no race rules.
        if (mode != kRaceRulesNone && std::size_t(index) < entries.size() && ranks[std::size_t(index)] >= 0) {
            const int rank = ranks[std::size_t(index)];
            text = FormatCheckpointLabel(rank, DefaultCheckpointRole(mode, rank, distinct),
                                         object->checkpointSplit, object->lane)
                       .substr(0, 15);
            // The star is added only while there is room, so a label stays within 15 characters;
            // one already cut to that length goes without it.
            if (starred[std::size_t(index)] && text.size() < 15)
                text += '*';
        } else {
            char buffer[16];
            // The index counts from zero, so the first label is "CP 00". snprintf cuts and
            // terminates a longer text within the buffer.
            std::snprintf(buffer, sizeof buffer, "CP %02d", index);
            text = buffer;
        }
        if (object->GetModel()) {
            painter->Text(at, text, kWhite);
            continue;
        }
        // A model-less checkpoint's label shrinks to fit the box's front edge.
        const int32_t w = object->width * 64, h = object->height * 64;
        const PlacedObjectProjection placed(OverlayRenderer(painter), matrixStack, *object, position,
                                            frame.width, frame.height);
        // The two points lie at y = 0 and z = -h, half the width to each side. Their distance on
        // the screen is the room for the text.
        const ModelPoint left = placed.Project({-w, 0, -h}, false);
        const ModelPoint right = placed.Project({w, 0, -h}, false);
        if (left.usable && right.usable) {
            // The points were projected without the screen bound and may lie far apart, so the
            // difference is taken in double, where it cannot overflow an int.
            const double dx = double(right.screen.x) - left.screen.x,
                         dy = double(right.screen.y) - left.screen.y;
            // A tenth of the room is left free: ends 30 and 40 pixels apart in x and y are 50
            // apart, which allows a text 45 wide.
            painter->TextInWidth(at, text, kWhite, 0.9 * std::hypot(dx, dy));
        } else {
            painter->Text(at, text, kWhite);
        }
    }
}

void COrmelView::DrawFogVolumeOutline(OverlayPainter* painter, const TrackObject& object,
                                      const FogParams& fog, OverlayColour colour)
{
    if (!OverlayDraws(painter))
        return;
    std::array<std::array<float, 2>, 48> points{};
    float bottom = 0.0f, top = 0.0f;
    const int count = BuildFogOutline(object, fog, cameraCellX, cameraCellY, points, bottom, top);
    // Fewer than three points enclose no area, so there is no outline to draw.
    if (count < 3)
        return;
    const int step = count < 5 ? 1 : count / 8;
    auto at = [&](int i, float height) {
        // The index wraps, so at(count) is the first point again and the last side closes the
        // ring.
        const auto& p = points[std::size_t(i % count)];
        return RoundPoint({p[0], p[1], height});
    };
    for (int i = 0; i < count; ++i) {
        DrawOverlayWorldLine(painter, at(i, bottom), at(i + 1, bottom), colour);
        DrawOverlayWorldLine(painter, at(i, top), at(i + 1, top), colour);
        if (i % step == 0)
            DrawOverlayWorldLine(painter, at(i, bottom), at(i, top), colour);
    }
}

void COrmelView::DrawSelectedFogVolume(OverlayPainter* painter, const TrackObject& object)
{
    bool isFog = false;
    const FogParams* fog = GetEffectiveFogParams(&object, isFog);
    if (!fog)
        return;
    // Drawn after the plain footprints in DrawObjectOverlay, so over the software frame the
    // selection colour covers the footprint colour.
    DrawFogVolumeOutline(painter, object, *fog, objectOutlineColour);
    std::array<std::array<float, 3>, 8> corners{};
    if (!GetFogBoxCorners(object, *fog, cameraCellX, cameraCellY, corners))
        return;
    // The midpoint of corners 0 and 6 is the centre only because they are opposite ends of a
    // diagonal through the box.
    const std::array<float, 3> centre{(corners[0][0] + corners[6][0]) / 2,
                                      (corners[0][1] + corners[6][1]) / 2,
                                      (corners[0][2] + corners[6][2]) / 2};
    ScreenPoint screen;
    int32_t depth = 0;
    FixedPoint3 camera;
    if (ProjectToScreen(RoundPoint(centre), screen, depth, &camera, 10))
        painter->Text(OverlayPoint(screen.x, screen.y), "FOG", kWhite);
}

void COrmelView::DrawFogFootprints(OverlayPainter* painter)
{
    // The footprints belong to the software frame only.
    if (!OverlayDraws(painter) || painter->OverOpenGL())
        return;
    const CTrackPOD& track = document.track;
    for (int slot = 0; slot < int(track.objects.Capacity()); ++slot) {
        const TrackObject* object = track.objects.Get(slot);
        bool isFog = false;
        const FogParams* fog = GetEffectiveFogParams(object, isFog);
        // Having parameters is not enough: isFog must be set too, which keeps other objects out of
        // the footprints.
        if (object && fog && isFog)
            DrawFogVolumeOutline(painter, *object, *fog, kFogFootprint);
    }
}

void COrmelView::DrawFogDriftArrows(OverlayPainter* painter)
{
    if (!OverlayDraws(painter))
        return;
    const CTrackPOD& track = document.track;
    for (int slot = 0; slot < int(track.objects.Capacity()); ++slot) {
        const TrackObject* object = track.objects.Get(slot);
        bool isFog = false;
        const FogParams* fog = GetEffectiveFogParams(object, isFog);
        // Only fog with both wisps and drift above zero gets an arrow; the negated comparisons
        // also reject NaN.
        if (!object || !fog || !isFog || !(fog->wisps > 0.0f) || !(fog->drift > 0.0f))
            continue;
        std::array<std::array<float, 3>, 8> corners{};
        if (!GetFogBoxCorners(*object, *fog, cameraCellX, cameraCellY, corners))
            continue;
        // The horizontal part of the object's forward direction: psi = 0 and theta = 0 give (0,
        // 1), which is straight along +y.
        double dx = std::sin(object->psi) * std::cos(object->theta);
        double dy = std::cos(object->psi) * std::cos(object->theta);
        const double length = std::hypot(dx, dy);
        // An object pointing almost straight up or down has next to no horizontal direction. It
        // gets +y instead of a division by nearly zero.
        if (length < 0.0001) {
            dx = 0.0;
            dy = 1.0;
        } else {
            dx /= length;
            dy /= length;
        }
        // In feet, with a floor so that small volumes still get a readable arrow: a length of 100
        // gives 40 with a head of 4.8, a length of 30 gives 20 with a head of 2.4.
        const double size = std::max(0.4 * object->length, 20.0);
        const double head = 0.12 * size;
        // Corners 4 and 6 are taken as a diagonal of the top face, so their midpoint puts the
        // arrow at the middle of the top.
        const double cx = (corners[4][0] + corners[6][0]) / 2.0, cy = (corners[4][1] + corners[6][1]) / 2.0;
        const double top = corners[4][2];
        // Horizontal units: 128 a foot; heights: 96 a foot.
        auto along = [&](double feet, double across, double up) {
            // (dy, -dx) is the drift direction turned a quarter in the horizontal plane: for a
            // drift along +y, one foot across moves the point 128 units along +x.
            return std::array<float, 3>{float(cx + (dx * feet + dy * across) * 128.0),
                                        float(cy + (dy * feet - dx * across) * 128.0),
                                        float(top + up * 96.0)};
        };
        // The arrow is centred on the box: at size 40 the tail is at -20, the tip at 20 and the
        // barbs end at 10.
        const std::array<std::array<int32_t, 3>, 6> p{
            RoundPoint(along(-size / 2, 0, 0)),   RoundPoint(along(size / 2, 0, 0)),
            RoundPoint(along(size / 4, head, 0)), RoundPoint(along(size / 4, -head, 0)),
            RoundPoint(along(size / 4, 0, head)), RoundPoint(along(size / 4, 0, -head))};
        for (const auto& segment : kArrowSegments)
            DrawOverlayWorldLine(painter, p[std::size_t(segment[0])], p[std::size_t(segment[1])], kFogDrift);
    }
}

void COrmelView::DrawDragRectangle(OverlayPainter* painter)
{
    if (!OverlayDraws(painter) || !rubberBand)
        return;
    const int a = bandStart.x(), b = bandStart.y(), c = bandEnd.x(), d = bandEnd.y();
    // Going round the corners in this order needs no sorting of the two ends, so a drag in any
    // direction gives a proper rectangle.
    const std::array<OverlayPoint, 4> corners{{{a, b}, {c, b}, {c, d}, {a, d}}};
    painter->Polyline(corners, true, objectOutlineColour, 1);
}

// Only stores the faces; DrawGroundBoxOverlay reads them when it next draws. A negative slot or
// triangle means there is nothing to outline.
void COrmelView::SetGroundBoxFaces(int hoveredSlot, int hoveredTriangle, int selectedSlot,
                                   int selectedTriangle)
{
    hoveredBox = hoveredSlot;
    hoveredFace = hoveredTriangle;
    selectedBox = selectedSlot;
    selectedFace = selectedTriangle;
}

void COrmelView::DrawGroundBoxOverlay(OverlayPainter* painter)
{
    if (!OverlayDraws(painter))
        return;
    CTrackPOD& track = document.track;
    const bool gl = painter->OverOpenGL();
    auto outline = [&](int slot, int triangle, OverlayColour colour) {
        if (slot < 0 || slot >= CTrackPOD::kGroundBoxSlots || triangle < 0)
            return;
        const GroundBox* box = track.groundBoxes.Get(slot);
        if (!box)
            return;
        std::array<int32_t, 3> position{}, projected{};
        // Only the returned depth is used here; the two arrays are just there to receive the
        // call's results.
        const int depth = gl ? ProjectGroundBoxGL(box, position, projected)
                             : ProjectGroundBoxSoftware(box, position, projected);
        if (depth <= 9 || !box->drawHandle)
            return;
        const auto* mesh = static_cast<const CPolyMesh*>(box->drawHandle);
        // Triangles are taken in pairs that form one face. Clearing the lowest bit makes 6 and 7
        // both start at 6, so either one outlines the same face.
        const int first = triangle & ~1;
        std::array<int32_t, 3> a{}, b{};
        if (!mesh->GetTriangleCorners(first, a) || !mesh->GetTriangleCorners(first + 1, b))
            return;
        std::array<OverlayPoint, 4> quad;
        // Joins the pair into one loop without the shared diagonal. Triangles (0, 1, 2) and (0, 2,
        // 3) give 0, 1, 2, 3, which relies on the second one listing its corners in that order.
        const int32_t corners[4] = {a[0], a[1], b[1], b[2]};
        // Over the OpenGL frame the box's vertices go through its world
        // projection, as the frame draws the box; in software the screen
        // points of the frame's own projection of the mesh are used.
        if (gl && !renderer.UseWorldProjection())
            return;
        for (std::size_t i = 0; i < 4; ++i) {
            const MeshVertex* v = mesh->GetVertex(corners[i]);
            if (!v)
                return;
            if (gl) {
                const Vec3f p{float(v->x), float(v->y), float(v->z)};
                int x = 0, y = 0;
                float d = 0.0f;
                // One corner that is too near or cannot be projected drops the whole face, as the
                // outline is drawn only with all four corners.
                if (!renderer.ProjectPoint(&p, &x, &y, &d) || !(d > 10.0f))
                    return;
                quad[i] = OverlayPoint(x, y);
            } else {
                quad[i] = OverlayPoint(v->screenX, v->screenY);
            }
        }
        painter->Polyline(quad, true, colour, 3);
    };
    // The selected face comes second, so its colour wins when the mouse is over the face that is
    // already selected.
    outline(hoveredBox, hoveredFace, kHoveredFace);
    outline(selectedBox, selectedFace, kSelectedFace);
}
