// The Vegetation Aids: the clearings the planting keeps free of trees, as
// translucent bands and discs on the terrain (the vegetation pass saves and
// restores the GL state around them).

#include "gl/GLCall.h"
#include "gl/OpenGLTerrainRenderer.h"
#include "track/TrackPOD.h"
#include "vegetation/VegetationAids.h"
#include "vegetation/VegetationDraw.h"

#include <array>
#include <cmath>
#include <numbers>

namespace {

// Draws in two stages from the world transform of the current frame. First it asks for the
// clearing shapes of the terrain window and fills them as blended quads and triangle fans; then,
// with blending off again, it outlines the trunks of nearby planted trees as line boxes. The
// second stage reads the tree buckets, species count and trunk measures held by the vegetation
// renderer, so it draws nothing until those have been filled. Positions are taken relative to the
// renderer's origin cell, with height as the third coordinate.
constexpr int kCircleSteps = 12;

const std::array<std::array<float, 2>, kCircleSteps>& CircleTable()
{
    // A function-local static runs the lambda on the first call only, so later discs reuse the
    // same twelve points.
    static const std::array<std::array<float, 2>, kCircleSteps> table = [] {
        std::array<std::array<float, 2>, kCircleSteps> t{};
        for (int k = 0; k < kCircleSteps; ++k) {
            const double a = double(k) * 2.0 * std::numbers::pi / kCircleSteps;
            // Steps are 30 degrees apart: k = 3 gives 90 degrees, so the point is about (0, 1).
            t[std::size_t(k)] = {float(std::cos(a)), float(std::sin(a))};
        }
        return t;
    }();
    return table;
}

// A fan around the centre with 13 rim points, the first repeated.
void Disc(const AidsDisc& disc)
{
    const auto& circle = CircleTable();
    gl::CountedBegin(gl::kTriangleFan);
    gl::CountedVertex(disc.centre[0], disc.centre[1], disc.centre[2]);
    // The loop runs one step past the table, and the remainder turns k = 12 back into point 0. The
    // closing rim point is then exactly the first one, and the fan leaves no gap.
    for (int k = 0; k <= kCircleSteps; ++k) {
        const auto& c = circle[std::size_t(k % kCircleSteps)];
        gl::CountedVertex(disc.centre[0] + c[0] * disc.radius, disc.centre[1] + c[1] * disc.radius, disc.centre[2]);
    }
    Gl(&gl::FunctionTable::end);
}

// Trunk boxes are shown out to this distance.
constexpr double kTrunkRangeFt = 600.0;

} // namespace

void COpenGLTerrainRenderer::DrawVegetationAids(const CTrackPOD* constTrack)
{
    // Without a world transform there is nothing to place the shapes with, so the call leaves
    // before it touches any GL state.
    if (!constTrack || !worldTransform_.set)
        return;
    // The ground sampler keeps a cache in the terrain; the track is not changed.
    CTrackPOD& track = const_cast<CTrackPOD&>(*constTrack);
    PlantAxes worldAxes{};
    for (std::size_t i = 0; i < 9; ++i)
        worldAxes[i] = worldTransform_.axes[i];
    // The frustum is used only to skip tree buckets below; the bands and discs are drawn without a
    // visibility test.
    const PlantFrustum frustum =
        BuildPlantFrustum(worldAxes, {worldTransform_.t[0], worldTransform_.t[1], worldTransform_.t[2]},
                          viewportWidth_, viewportHeight_, centreX_, centreY_, focalLength_);
    LoadTransform(&worldTransform_.t, &worldTransform_.axes);
    Gl(&gl::FunctionTable::disable, gl::kTexture2D);
    Gl(&gl::FunctionTable::disable, gl::kCullFace);
    Gl(&gl::FunctionTable::depthFunc, gl::kLequal);

    const TerrainWindow& w = terrainWindow_;
    AidsWindow window;
    window.firstX = w.firstX;
    window.firstZ = w.firstZ;
    window.n = w.n;
    window.wrapped = w.wrapDisplay;
    window.originX = originX_;
    window.originZ = originZ_;
    const VegetationAidsGeometry aids = BuildVegetationAids(track, window);

    Gl(&gl::FunctionTable::enable, gl::kBlend);
    Gl(&gl::FunctionTable::blendFunc, gl::kSrcAlpha, gl::kOneMinusSrcAlpha);
    // The shapes test depth but do not write it, so overlapping bands and discs blend with each
    // other and do not hide what is drawn later.
    Gl(&gl::FunctionTable::depthMask, false);
    Gl(&gl::FunctionTable::enable, gl::kPolygonOffsetFill);
    // A negative offset pulls the filled shapes towards the viewer, so they win the depth test
    // against terrain lying in the same plane.
    Gl(&gl::FunctionTable::polygonOffset, -2.0f, -2.0f);
    // Alpha 72 of 255 lets about 28 percent of this colour through and keeps about 72 percent of
    // the terrain behind it.
    Gl(&gl::FunctionTable::color4ub, uint8_t(255), uint8_t(200), uint8_t(40), uint8_t(72));
    for (const auto& band : aids.bands) {
        gl::CountedBegin(gl::kQuads);
        for (const auto& p : band)
            gl::CountedVertex(p[0], p[1], p[2]);
        Gl(&gl::FunctionTable::end);
    }
    for (const AidsDisc& disc : aids.corridorDiscs)
        Disc(disc);
    if (!aids.checkpointDiscs.empty()) {
        Gl(&gl::FunctionTable::color4ub, uint8_t(255), uint8_t(120), uint8_t(200), uint8_t(72));
        for (const AidsDisc& disc : aids.checkpointDiscs)
            Disc(disc);
    }
    // Blending and the offset end here because the trunk boxes that follow are opaque lines that
    // write depth as usual.
    Gl(&gl::FunctionTable::disable, gl::kPolygonOffsetFill);
    Gl(&gl::FunctionTable::disable, gl::kBlend);
    Gl(&gl::FunctionTable::depthMask, true);

    // The trunk boxes of the planted trees nearby.
    const VegetationRenderer* v = vegetation_.get();
    if (v && !v->treeBuckets.empty() && !track.vegetation.trees.empty() && track.terrain.GetHeights8()) {
        Gl(&gl::FunctionTable::lineWidth, 1.0f);
        // A foot is 128 units, so at scale 1 the range is 600 * 128 = 76800. The scale brings it
        // into eye space, where the bucket distances are measured.
        const double range = kTrunkRangeFt * 128.0 * frustum.scale;
        const auto& trees = track.vegetation.trees;
        const VegetationRenderer::Frame& f = v->frame;
        // The frame's window of buckets, as the vegetation pass left it.
        VegetationRenderer::Frame inWindow = f;
        inWindow.wrapped = w.wrapDisplay;
        if (!inWindow.wrapped) {
            inWindow.x0 = w.firstX;
            // The last cell is inclusive, and n counts one more than the cells: firstX 10 and n 34
            // give cells 10 to 42, which is 33 of them.
            inWindow.x1 = w.firstX + w.n - 2;
            inWindow.z0 = w.firstZ;
            inWindow.z1 = w.firstZ + w.n - 2;
        }
        bool open = false;
        for (const VegetationBucket& b : v->treeBuckets) {
            if (!inWindow.InWindow(b))
                continue;
            const PlantPoint eye = frustum.ToEye(PlantBucketCentre(b, originX_, originZ_));
            const double radius = PlantBucketRadius(b) * frustum.scale;
            // The test is per bucket: its radius is added to the range, so trees a little beyond
            // 600 feet still get a box when their bucket reaches inside.
            if (std::sqrt(eye[0] * eye[0] + eye[1] * eye[1] + eye[2] * eye[2]) > range + radius ||
                !SphereInPlantFrustum(frustum, eye, radius))
                continue;
            for (int32_t i = 0; i < b.count; ++i) {
                const std::size_t index = std::size_t(b.first) + std::size_t(i);
                if (index >= trees.size())
                    break;
                const PlantedTree& tree = trees[index];
                // Until the first frame copies the species the count is -1, so this skips all
                // trees. The second test keeps the index inside nearLists.
                if (int(tree.species) >= v->speciesCount || tree.species >= kPlantTypes)
                    continue;
                const PlantModelList& near = v->nearLists[tree.species];
                if (!near.trunkValid)
                    continue;
                const TrunkFeet feet = TrunkExtentsToFeet(near.trunk, double(tree.y), double(tree.scale));
                const bool distinct = near.trunk.distinctTrunk && near.trunk.baseFound;
                // The line batch is opened by the first tree that passes, so no empty begin and
                // end pair is issued when none does.
                if (!open) {
                    gl::CountedBegin(gl::kLines);
                    open = true;
                }
                if (distinct)
                    Gl(&gl::FunctionTable::color3ub, uint8_t(255), uint8_t(160), uint8_t(0));
                else
                    Gl(&gl::FunctionTable::color3ub, uint8_t(255), uint8_t(64), uint8_t(64));
                // Half the width in units: a trunk 2 feet across gives 128.
                const double h = feet.diameter / 2.0 * 128.0;
                // A full turn is 65536 steps, so a rotation of 16384 is 90 degrees.
                const double angle = double(tree.rotation) * 2.0 * std::numbers::pi / 65536.0;
                const double c = std::cos(angle), s = std::sin(angle);
                // Tree coordinates are in half units: x 81920 is 40960 units, which is 0 when
                // originX_ is 10, as a cell is 4096 units.
                const double cx = tree.x / 2.0 - double(originX_) * 4096.0;
                const double cz = tree.z / 2.0 - double(originZ_) * 4096.0;
                // Heights use 96 units a foot, 0.75 of the horizontal 128, to match the height
                // scale of the models.
                const float bottom = float(feet.base * 96.0), top = float((feet.base + feet.height) * 96.0);
                std::array<std::array<float, 2>, 4> corners{};
                const std::array<std::array<double, 2>, 4> square{{{-h, -h}, {h, -h}, {h, h}, {-h, h}}};
                for (std::size_t k = 0; k < 4; ++k) {
                    const double a = square[k][0], bb = square[k][1];
                    corners[k] = {float(cx + a * c + bb * s), float(cz - a * s + bb * c)};
                }
                // Each side adds a bottom edge, a top edge and one upright, so four sides give the
                // 12 edges of the box from 24 vertices.
                for (std::size_t k = 0; k < 4; ++k) {
                    const auto& p = corners[k];
                    const auto& q = corners[(k + 1) % 4];
                    for (float height : {bottom, top}) {
                        gl::CountedVertex(p[0], p[1], height);
                        gl::CountedVertex(q[0], q[1], height);
                    }
                    gl::CountedVertex(p[0], p[1], bottom);
                    gl::CountedVertex(p[0], p[1], top);
                }
            }
        }
        if (open)
            Gl(&gl::FunctionTable::end);
    }
    gl::ResyncBindCache();
}
