// The track's trees and grass in the 3-D view: one near and one far display
// list per plant type, buckets of plants per cell culled as spheres, near and
// far models chosen by distance with a fixed per-plant dither, thinned
// distant grass and camera-facing cards. Whole chunks are baked into lists
// by GLVegetationChunks.cpp when the fast render paths are on.

#include "gl/GLVegetation.h"

#include "gl/GLCall.h"
#include "gl/GLFrameStats.h"
#include "gl/OpenGLTerrainRenderer.h"
#include "render/Orientation.h"
#include "render/PolyMesh.h"
#include "track/TrackPOD.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr unsigned kNormalize = 0x0BA1;
constexpr unsigned kDepthBits = 0x00000100; // GL_DEPTH_BUFFER_BIT as an attribute group

// A species name as the model table is searched with it: at most 64
// characters, ending at the first zero.
std::string_view BoundedName(const std::string& name)
{
    std::string_view view(name.data(), std::min<std::size_t>(name.size(), 64));
    const std::size_t zero = view.find('\0');
    return zero == std::string_view::npos ? view : view.substr(0, zero);
}

// Null for a name that is empty or starts with a zero character, so the model table is not
// searched for it. PrepareVegetation then passes no mesh, and that plant type gets no valid list.
const CTrackModel* ResolveModel(const CTrackPOD& track, const std::string& name)
{
    const std::string_view bounded = BoundedName(name);
    if (bounded.empty())
        return nullptr;
    return track.models.Get(track.FindModel(bounded));
}

// Mixes in the address held by each slot, not the model's contents. Swapping or reloading a model
// at another address changes the hash, while data altered in place behind the same address does
// not.
uint32_t ModelTableHash(const CTrackPOD& track)
{
    uint32_t h = kFnvOffsetBasis;
    for (long i = 0; i < CTrackPOD::kModelSlots; ++i) {
        const auto p = reinterpret_cast<uintptr_t>(track.models.Get(i));
        h = FnvMixWord(h, uint32_t(p));
        // The address is widened before the shift because shifting a 32-bit value by 32 is
        // undefined; on a 32-bit build this half is simply 0.
        h = FnvMixWord(h, uint32_t(uint64_t(p) >> 32));
    }
    return h;
}

PlantAxes ToPlantAxes(const AxisSet& axes)
{
    PlantAxes out{};
    for (size_t i = 0; i < 9; ++i)
        out[i] = axes[i];
    return out;
}

} // namespace

// Turns an allocation failure into null. EnsureVegetationRenderer reports that as false,
// DrawVegetation leaves before touching any GL state, and the next frame tries again.
std::unique_ptr<VegetationRenderer> VegetationRenderer::Create()
{
    try {
        return std::make_unique<VegetationRenderer>();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void VegetationRenderer::BuildTreeBuckets(const CVegetation& vegetation, int cells,
                                          const PlantRadiusFn& radius)
{
    try {
        treeBuckets = ::BuildTreeBuckets(vegetation.trees, cells, radius);
    } catch (const std::bad_alloc&) {
        // Nothing of this kind is drawn until its source changes.
        std::vector<VegetationBucket>().swap(treeBuckets);
    }
    // Recorded after a failed build too. PrepareVegetation then finds nothing changed and does not
    // repeat the failing allocation every frame.
    treeSource = {true,
                  vegetation.trees.data(),
                  vegetation.trees.size(),
                  SampleTreeHash(vegetation.trees),
                  vegetation.GetRevision(),
                  &vegetation};
    ++treeRebuilds;
}

void VegetationRenderer::BuildGrassBuckets(const CVegetation& vegetation, const PlantRadiusFn& radius)
{
    try {
        grassBuckets = ::BuildGrassBuckets(vegetation.clumps, radius);
    } catch (const std::bad_alloc&) {
        // Swapping with an empty temporary gives the memory back, which clear() would not do, and
        // leaves the draw loop with no buckets to visit.
        std::vector<VegetationBucket>().swap(grassBuckets);
    }
    grassSource = {true,
                   vegetation.clumps.data(),
                   vegetation.clumps.size(),
                   SampleGrassHash(vegetation.clumps),
                   vegetation.GetRevision(),
                   &vegetation};
    ++grassRebuilds;
    // The counter skips 0 when it wraps, so after a build the revision is never 0.
    if (++grassRevision == 0)
        grassRevision = 1;
}

// A null renderer, or one that has not created its vegetation part yet, gives the
// default-constructed stats. Slots 0, 1 and 2 of listedVertices are near trees, far trees and
// grass.
VegetationListStats GetVegetationListStats(const COpenGLTerrainRenderer* renderer)
{
    VegetationListStats stats;
    const VegetationRenderer* v = renderer ? renderer->GetVegetationRenderer() : nullptr;
    if (!v)
        return stats;
    stats.nearTreeVertices = v->listedVertices[0];
    stats.farTreeVertices = v->listedVertices[1];
    stats.grassVertices = v->listedVertices[2];
    stats.refusedChunks = v->refusedChunks;
    return stats;
}

// ---------------------------------------------------------------------------
// Plant model lists

bool COpenGLTerrainRenderer::EnsureVegetationRenderer()
{
    if (!vegetation_)
        vegetation_ = VegetationRenderer::Create();
    return vegetation_ != nullptr;
}

// Keeps the existing list while mesh pointer, triangle count and transparency setting all match;
// otherwise compiles a new one and measures the mesh again. Validity is worked out on every call,
// even when the list is reused. The near list of a type has to be handled before its far list,
// because the far result reads the near record.
bool COpenGLTerrainRenderer::BuildPlantModelList(int plantType, const CPolyMesh* mesh,
                                                 const CTrackModel* model, bool far)
{
    if (!vegetation_ || plantType < 0 || plantType >= kPlantTypes)
        return false;
    VegetationRenderer& v = *vegetation_;
    PlantModelList& r = far ? v.farLists[size_t(plantType)] : v.nearLists[size_t(plantType)];
    r.model = model;
    // Only the valid flag is cleared here. The list and its key stay, so the same mesh coming back
    // later can use them without compiling again.
    if (!mesh || !HasContextAndDevice()) {
        r.valid = false;
        return false;
    }
    const int triangles = mesh->GetTriangleCount();
    if (!(r.list && r.mesh == mesh && r.triangleCount == triangles && r.transparency == modelTransparency_)) {
        // The old list and its key are dropped before a new name is requested. If GenList fails,
        // the record holds list 0, which never passes the reuse test above, so the next frame
        // tries again.
        DeleteList(r.list);
        r.list = 0;
        r.mesh = nullptr;
        r.valid = false;
        // Done before the list is opened, since GL records commands such as texture uploads into a
        // list being compiled instead of running them.
        EnsureMeshTextures(mesh, true);
        const unsigned list = GenList();
        if (list == 0)
            return false; // its plants are skipped
        gl::CountedNewList(list, gl::kCompile);
        Gl(&gl::FunctionTable::enable, gl::kTexture2D);
        DrawMeshFaces(mesh, 255);
        gl::CountedEndList();
        // GL may hand out a deleted list's name again, so the name alone cannot show that the
        // contents changed. DrawVegetation mixes this counter into the frame's state hash for that
        // reason.
        ++v.listBuildCounter;
        r.list = list;
        r.mesh = mesh;
        r.triangleCount = triangles;
        r.transparency = modelTransparency_;

        // Extents of the vertices the list draws.
        SetFastModelVertexOverride(mesh);
        // Both radii are measured from the model's origin, not from the middle of its extents. A
        // vertex at (3, 4, 0) gives 5 for each; a z other than 0 raises only the bounding radius,
        // after scaling by kPlantModelZScale.
        double radius2 = 0, horizontal2 = 0;
        std::array<double, 3> low{}, high{};
        bool any = false;
        for (int i = 0; i < mesh->GetVertexCount(); ++i) {
            int32_t p[3];
            GetMeshVertexPosition(mesh->GetVertex(i), p);
            const double x = p[0], y = p[1], z = p[2];
            const double zs = z * kPlantModelZScale;
            radius2 = std::max(radius2, zs * zs + x * x + y * y);
            horizontal2 = std::max(horizontal2, x * x + y * y);
            const std::array<double, 3> q{x, y, z};
            for (size_t k = 0; k < 3; ++k) {
                // The first vertex seeds both bounds. Starting from the zeros in the arrays would
                // pull the origin into the box: x values of 5 and 9 must give a span of 4, not 9.
                low[k] = any ? std::min(low[k], q[k]) : q[k];
                high[k] = any ? std::max(high[k], q[k]) : q[k];
            }
            any = true;
        }
        r.boundingRadius = std::sqrt(radius2);
        r.horizontalRadius = std::sqrt(horizontal2);
        r.heightSpan = any ? (high[2] - low[2]) * kPlantModelZScale : 0.0;
        const double spanX = high[0] - low[0], spanY = high[1] - low[1], spanZ = high[2] - low[2];
        // Thin means the longest side is more than 20 times the shortest. Sides of 400, 300 and 10
        // qualify because 400 exceeds 200; with a shortest side of 20 they do not, as 400 is not
        // above 400. A perfectly flat mesh counts as thin, a single point does not.
        r.thin = any && std::max({spanX, spanY, spanZ}) > 20.0 * std::min({spanX, spanY, spanZ});

        r.baseOffsetValid = false;
        r.baseOffset = 0.0;
        r.instancing = false;
        if (model && model->GetFileSize() > 0) {
            const std::span<const uint8_t> bytes = platform::BlobBytes(model->GetFileData());
            int32_t lowest = 0;
            if (GetBinModelLowestY(bytes, &lowest, nullptr)) {
                // Dividing by 2.0 keeps the half: a lowest value of 7 becomes 3.5, where integer
                // division would give 3.
                r.baseOffset = lowest / 2.0;
                r.baseOffsetValid = true;
            }
            r.instancing = CheckModelInstancing(bytes, nullptr);
        }
        // Bucket radii depend on plant radii.
        v.treeSource.valid = false;
        v.grassSource.valid = false;
    }
    // A near list is valid once it exists. A far list also needs the instancing check to have
    // passed for both models; otherwise DrawOneTree uses the near model at every distance.
    r.valid = far ? (r.instancing && v.nearLists[size_t(plantType)].instancing) : true;
    return r.valid;
}

// Measures the trunk of a tree species that collides by its trunk. If the near model's first
// texture has a name, that name is looked up in the model table and the model found is measured;
// without a name the near model itself is. The result is kept until some part of the key changes.
void COpenGLTerrainRenderer::UpdatePlantTrunk(const CTrackPOD* track, const VegetationSpecies& species,
                                              PlantModelList& r, uint32_t modelTableHash)
{
    r.trunkKind = species.IsTree() && species.collide == kCollideTrunk;
    if (!track || !r.trunkKind || !r.model || r.model->GetFileSize() == 0) {
        r.trunkValid = false;
        r.trunkKey.valid = false;
        return;
    }
    const std::span<const uint8_t> bytes = platform::BlobBytes(r.model->GetFileData());
    std::optional<std::string> texture = GetBinModelFirstTexture(bytes);
    if (texture && texture->size() > 72)
        texture->resize(72);
    const bool named = texture && !texture->empty();
    const CTrackModel* trunkModel = named ? track->models.Get(track->FindModel(*texture)) : nullptr;
    PlantModelList::TrunkKey key;
    key.valid = true;
    key.model = r.model;
    key.modelTableHash = modelTableHash;
    key.block = bytes.data();
    key.size = bytes.size();
    key.trunkModel = trunkModel;
    if (trunkModel) {
        // The data's address and size are part of the key because a model object can stay in place
        // while its file data is replaced. The bytes are not compared, so new data of equal size
        // at the same address counts as unchanged.
        key.trunkBlock = platform::BlobBytes(trunkModel->GetFileData()).data();
        key.trunkSize = trunkModel->GetFileSize();
    }
    key.diameter = species.trunkDiameter;
    key.height = species.trunkHeight;
    const PlantModelList::TrunkKey& old = r.trunkKey;
    if (old.valid && old.model == key.model && old.modelTableHash == key.modelTableHash &&
        old.block == key.block && old.size == key.size && old.trunkModel == key.trunkModel &&
        old.trunkBlock == key.trunkBlock && old.trunkSize == key.trunkSize && old.diameter == key.diameter &&
        old.height == key.height)
        return;
    // Stored before the outcome is known, so a missing trunk model or a failed measurement is
    // remembered as well and not repeated every frame.
    r.trunkKey = key;
    r.trunk = {};
    if (named && !trunkModel) {
        r.trunkValid = false;
        return;
    }
    const std::span<const uint8_t> measured =
        trunkModel ? platform::BlobBytes(trunkModel->GetFileData()) : bytes;
    r.trunkValid = ComputeTrunkExtents(measured, named, species.trunkDiameter, species.trunkHeight, r.trunk);
}

// Clears each pointer to the mesh so that a later mesh allocated at the same address cannot pass
// for this one. The GL list itself is kept and is deleted when BuildPlantModelList next compiles
// for that record. Clearing modelListsValid makes PrepareVegetation look the models up again,
// which restores the model pointers set to null here.
void COpenGLTerrainRenderer::ForgetVegetationMesh(const CPolyMesh* mesh)
{
    if (!vegetation_ || !mesh)
        return;
    vegetation_->modelListsValid = false;
    for (auto* set : {&vegetation_->nearLists, &vegetation_->farLists})
        for (PlantModelList& r : *set)
            if (r.mesh == mesh) {
                r.mesh = nullptr;
                r.valid = false;
                r.model = nullptr;
            }
}

void COpenGLTerrainRenderer::ReleasePlantModelLists()
{
    if (!vegetation_)
        return;
    VegetationRenderer& v = *vegetation_;
    const auto hasList = [](const PlantModelList& r) { return r.list != 0; };
    // The context is made current only if there is a list to delete, so a renderer that never
    // compiled one does not touch it.
    if (std::any_of(v.nearLists.begin(), v.nearLists.end(), hasList) ||
        std::any_of(v.farLists.begin(), v.farLists.end(), hasList))
        MakeContextCurrentForDelete();
    for (auto* set : {&v.nearLists, &v.farLists})
        for (PlantModelList& r : *set) {
            DeleteList(r.list);
            r.list = 0;
            r.mesh = nullptr;
            r.valid = false;
        }
}

// The larger of the near and far radii, plus the distance DrawOneTree may shift a far model. With
// radii 100 and 120, offsets 10 apart and scale 2 this is 240 plus 20 times kPlantModelZScale.
// Grass is asked for without the offset because its clumps are drawn with the near list alone.
double COpenGLTerrainRenderer::PlantRadius(int plantType, double scale, bool withOffset) const
{
    if (!vegetation_ || plantType < 0 || plantType >= kPlantTypes)
        return 0.0;
    const PlantModelList& n = vegetation_->nearLists[size_t(plantType)];
    const PlantModelList& f = vegetation_->farLists[size_t(plantType)];
    double a = n.boundingRadius;
    if (f.valid && f.boundingRadius > a)
        a = f.boundingRadius;
    double o = 0.0;
    if (withOffset && n.valid && f.valid && n.baseOffsetValid && f.baseOffsetValid)
        o = n.baseOffset - f.baseOffset;
    return std::abs(o) * scale * kPlantModelZScale + a * scale;
}

// ---------------------------------------------------------------------------
// Preparing a frame

void COpenGLTerrainRenderer::PrepareVegetation(const CTrackPOD* track)
{
    // The order of the steps matters. Species decide which models are looked up, models decide the
    // lists, and the buckets come last because their radii are read from the lists through
    // PlantRadius. A list compiled on the way marks both bucket sources stale, so they are rebuilt
    // in the same call.
    if (!track || !vegetation_)
        return;
    VegetationRenderer& v = *vegetation_;
    const CVegetation& vegetation = track->vegetation;
    const int n = int(std::clamp<std::size_t>(vegetation.species.size(), 0, kPlantTypes));
    const int cells = track->GetWorldCells();
    if (cells != v.worldCells) {
        ReleaseVegetationChunkLists();
        v.FreeChunks();
        v.treeSource.valid = false;
        v.grassSource.valid = false;
        v.worldCells = cells;
    }
    if (v.chunkWorldCells != cells)
        v.AllocateChunks(cells);

    const auto species = std::span<const VegetationSpecies>(vegetation.species).first(size_t(n));
    if (n != v.speciesCount ||
        !std::equal(species.begin(), species.end(), v.speciesCopy.begin(), v.speciesCopy.end())) {
        try {
            v.speciesCopy.assign(species.begin(), species.end());
        } catch (const std::bad_alloc&) {
            // With the copy empty, the comparison above fails again next frame and the copy is
            // retried. Until then DrawVegetation's size check keeps it from reading flags that are
            // not there.
            v.speciesCopy.clear();
        }
        v.speciesCount = n;
        v.modelListsValid = false;
    }

    const uint32_t tableHash = ModelTableHash(*track);
    if (!v.modelListsValid || tableHash != v.modelTableHash) {
        for (int i = 0; i < kPlantTypes; ++i) {
            const VegetationSpecies* s = i < n ? &species[size_t(i)] : nullptr;
            v.nearLists[size_t(i)].model = s ? ResolveModel(*track, s->name) : nullptr;
            // A camera-facing species gets no far model even if it names one; its card serves at
            // every distance.
            v.farLists[size_t(i)].model =
                s && !(s->flags & kSpeciesFacing) ? ResolveModel(*track, s->farModel) : nullptr;
        }
        v.modelTableHash = tableHash;
        v.modelListsValid = true;
    }

    for (int i = 0; i < kPlantTypes; ++i) {
        PlantModelList& nearList = v.nearLists[size_t(i)];
        PlantModelList& farList = v.farLists[size_t(i)];
        if (i >= n) {
            // Types beyond the species count are only flagged. Their lists stay and can be reused
            // if the count grows again.
            nearList.valid = false;
            farList.valid = false;
            continue;
        }
        const VegetationSpecies& s = species[size_t(i)];
        const CTrackModel* nearModel = nearList.model;
        const CTrackModel* farModel = farList.model;
        BuildPlantModelList(i, nearModel ? static_cast<const CPolyMesh*>(nearModel->displayMesh) : nullptr,
                            nearModel, false);
        nearList.facing = (s.flags & kSpeciesFacing) != 0;
        BuildPlantModelList(i, farModel ? static_cast<const CPolyMesh*>(farModel->displayMesh) : nullptr,
                            farModel, true);
        UpdatePlantTrunk(track, s, nearList, tableHash);
    }

    // Buckets are reused only if every field agrees. Pointer and count alone would miss plants
    // edited in place, which is why the revision and a hash of the plants are compared too.
    const auto changed = [](const VegetationRenderer::BucketSource& b, const CVegetation& veg,
                            const void* data, std::size_t count, uint32_t hash) {
        return !b.valid || b.owner != &veg || b.revision != veg.GetRevision() || b.source != data ||
               b.count != count || b.hash != hash;
    };
    if (changed(v.treeSource, vegetation, vegetation.trees.data(), vegetation.trees.size(),
                SampleTreeHash(vegetation.trees)))
        v.BuildTreeBuckets(vegetation, cells,
                           [this](int type, double scale) { return PlantRadius(type, scale, true); });
    if (changed(v.grassSource, vegetation, vegetation.clumps.data(), vegetation.clumps.size(),
                SampleGrassHash(vegetation.clumps)))
        v.BuildGrassBuckets(vegetation,
                            [this](int type, double scale) { return PlantRadius(type, scale, false); });
}

// ---------------------------------------------------------------------------
// Drawing

void COpenGLTerrainRenderer::DrawOneTree(const CTrackPOD* track, const PlantFrustum& frustum,
                                         const PlantedTree& tree, uint32_t dither, bool facingOnly)
{
    (void)track;
    VegetationRenderer& v = *vegetation_;
    const VegetationRenderer::Frame& f = v.frame;
    const int type = tree.species;
    // The species index comes from the track's data and may lie beyond the table; such a tree is
    // skipped.
    if (type >= v.speciesCount || type >= kPlantTypes)
        return;
    const PlantModelList& nearList = v.nearLists[size_t(type)];
    const PlantModelList& farList = v.farLists[size_t(type)];
    if (!nearList.valid)
        return;
    PlantPoint eye = frustum.ToEye(TreePosition(tree, f.originX, f.originZ));
    const double d2 = HorizontalDistanceSquared(eye, f.up);
    const bool far = farList.valid && PickFarModel(d2, f.ranges[size_t(type)], dither);
    // A thin far model is turned to the camera like a card, since seen edge-on it would almost
    // vanish. Its near model still keeps the tree's own rotation.
    const bool facing = nearList.facing || (far && farList.thin);
    if (facingOnly && !facing)
        return;
    double c = f.facingCosine, s = f.facingSine;
    if (!facing) {
        const int index = TreeRotationIndex(tree.rotation);
        c = PlantCosineTable()[size_t(index)];
        s = PlantSineTable()[size_t(index)];
    }
    const double k = TreeScale(tree.scale);
    const double offset = f.baseOffset[size_t(type)];
    // Moves the far model along the pose's third axis so that both models stand on the same base.
    // With base offsets of -10 near and -4 far the shift is -6, which takes the far base from -4
    // to -10 before scaling.
    if (far && offset != 0.0)
        for (size_t i = 0; i < 3; ++i)
            eye[i] += f.pose[6 + i] * k * kPlantModelZScale * offset;
    const std::array<float, 16> m = BuildPlantMatrix(f.pose, c, s, k, eye);
    // The matrix replaces the current one instead of multiplying it, so plants need no push and
    // pop of their own. DrawVegetation saves and restores the caller's matrix once around them
    // all.
    Gl(&gl::FunctionTable::loadMatrixf, m.data());
    gl::CountedCallList(far ? farList.list : nearList.list);
    if (gl::IsPerfReadoutOn()) {
        gl::RenderFrameStats& stats = gl::MutableFrameStats();
        ++(far ? stats.treesFar : stats.treesNear);
    }
}

void COpenGLTerrainRenderer::DrawTreeBucket(const CTrackPOD* track, const PlantFrustum& frustum,
                                            const VegetationBucket& bucket, bool facingOnly)
{
    if (!track || !vegetation_)
        return;
    const std::vector<PlantedTree>& trees = track->vegetation.trees;
    for (int32_t j = 0; j < bucket.count; ++j) {
        // The bucket's start and the position within it also feed the dither, so a tree gets the
        // same value each frame until the buckets are rebuilt. The index is checked against the
        // live array, and the rest of the bucket is dropped once it runs past the end.
        const std::size_t index = std::size_t(bucket.first) + std::size_t(j);
        if (index >= trees.size())
            break;
        DrawOneTree(track, frustum, trees[index], PlantDither(bucket.first, uint32_t(j)), facingOnly);
    }
}

void COpenGLTerrainRenderer::DrawGrassBucket(const CTrackPOD* track, const PlantFrustum& frustum,
                                             const VegetationBucket& bucket, bool facingOnly, int64_t limit)
{
    if (!track || !vegetation_)
        return;
    VegetationRenderer& v = *vegetation_;
    const VegetationRenderer::Frame& f = v.frame;
    const std::vector<GrassClump>& clumps = track->vegetation.clumps;
    // The limit counts clumps looked at, not clumps drawn. With a limit of 50 and a bucket of 200,
    // only the first 50 are tested, and range or species checks may leave fewer.
    const int64_t considered = std::min<int64_t>(limit, bucket.count);
    int drawn = 0;
    for (int64_t j = 0; j < considered; ++j) {
        const std::size_t index = std::size_t(bucket.first) + std::size_t(j);
        if (index >= clumps.size())
            break;
        const GrassClump& clump = clumps[index];
        const int type = clump.species;
        if (type >= v.speciesCount || type >= kPlantTypes)
            continue;
        const PlantModelList& nearList = v.nearLists[size_t(type)];
        if (!nearList.valid || (facingOnly && !nearList.facing))
            continue;
        const PlantPoint eye = frustum.ToEye(ClumpPosition(clump, f.originX, f.originZ));
        const double d2 = HorizontalDistanceSquared(eye, f.up);
        if (!KeepGrassClump(d2, f.grassRange, PlantDither(bucket.first, uint32_t(j))))
            continue;
        double c = f.facingCosine, s = f.facingSine;
        if (!nearList.facing) {
            const int a = GrassRotationIndex(clump.rotation);
            c = PlantCosineTable()[size_t(a)];
            s = PlantSineTable()[size_t(a)];
        }
        const std::array<float, 16> m = BuildPlantMatrix(f.pose, c, s, GrassScale(clump.scale), eye);
        Gl(&gl::FunctionTable::loadMatrixf, m.data());
        gl::CountedCallList(nearList.list);
        ++drawn;
    }
    if (gl::IsPerfReadoutOn())
        gl::MutableFrameStats().grassClumps += drawn;
}

void COpenGLTerrainRenderer::DrawVegetation(const CTrackPOD* track)
{
    if (!track || !HasContextAndDevice() || !cameraSet_ || !worldTransform_.set || terrainWindow_.n < 2)
        return;
    const CVegetation& vegetation = track->vegetation;
    const bool drawTrees = options_.showVegetation && !vegetation.trees.empty();
    const bool drawGrass = options_.showGrass && !vegetation.clumps.empty();
    if (!drawTrees && !drawGrass && !options_.vegetationAids)
        return;
    if (!EnsureVegetationRenderer())
        return;
    // Must run before the frame is filled in, because the ranges, offsets and state hash below
    // read list records that this call may rebuild.
    PrepareVegetation(track);
    VegetationRenderer& v = *vegetation_;
    VegetationRenderer::Frame& f = v.frame;

    const int cells = track->GetWorldCells();
    f.originX = originX_;
    f.originZ = originZ_;
    f.wrapped = terrainWindow_.wrapDisplay;
    if (f.wrapped) {
        f.x0 = f.z0 = 0;
        f.x1 = f.z1 = cells - 1;
    } else {
        // A window of n points spans n - 1 cells, and both bounds are inclusive: firstX 10 with n
        // 5 covers cells 10 to 13.
        f.x0 = terrainWindow_.firstX;
        f.x1 = terrainWindow_.firstX + terrainWindow_.n - 2;
        f.z0 = terrainWindow_.firstZ;
        f.z1 = terrainWindow_.firstZ + terrainWindow_.n - 2;
    }

    SetPerspective(centreX_, centreY_);
    const PlantAxes worldAxes = ToPlantAxes(worldTransform_.axes);
    const PlantFrustum frustum =
        BuildPlantFrustum(worldAxes, {worldTransform_.t[0], worldTransform_.t[1], worldTransform_.t[2]},
                          viewportWidth_, viewportHeight_, centreX_, centreY_, focalLength_);

    // These groups cover the enables, colour, texture environment and depth mask changed below, so
    // popAttrib can undo them. The matrix mode is not among them and stays at modelview.
    Gl(&gl::FunctionTable::pushAttrib,
       gl::kEnableBit | gl::kCurrentBit | gl::kTextureBit | kDepthBits | gl::kColorBufferBit);
    Gl(&gl::FunctionTable::enable, gl::kDepthTest);
    Gl(&gl::FunctionTable::depthMask, true);
    Gl(&gl::FunctionTable::disable, gl::kBlend);
    Gl(&gl::FunctionTable::disable, gl::kLighting);
    Gl(&gl::FunctionTable::enable, kNormalize);
    Gl(&gl::FunctionTable::enable, gl::kTexture2D);
    Gl(&gl::FunctionTable::texEnvi, gl::kTextureEnv, gl::kTextureEnvMode, int(gl::kReplace));
    Gl(&gl::FunctionTable::color3ub, uint8_t(255), uint8_t(255), uint8_t(255));
    Gl(&gl::FunctionTable::matrixMode, gl::kModelview);
    Gl(&gl::FunctionTable::pushMatrix);

    // A model placed with zero angles, and the turn that faces a card to the camera.
    PoseRecord zero;
    f.pose = ToPlantAxes(ComputePoseAxes(zero, yaw_, pitch_));
    FacingRotation(f.pose, f.facingCosine, f.facingSine);
    f.up = PlantUpAxis(worldAxes);
    f.scale = frustum.scale;
    // A setting of zero or less selects the default range. A setting of 100 becomes 12800 times
    // the view scale, which puts it in the same units as the scaled bucket radii it is compared
    // with.
    f.grassRange =
        double(options_.grassRangeFt > 0 ? options_.grassRangeFt : kVegGrassRangeFt) * 128.0 * f.scale;

    f.anyRanges = false;
    f.smallestNear = 0.0;
    f.largestFar = 0.0;
    uint32_t state = kFnvOffsetBasis;
    for (int i = 0; i < kPlantTypes; ++i) {
        const PlantModelList& nearList = v.nearLists[size_t(i)];
        const PlantModelList& farList = v.farLists[size_t(i)];
        PlantRanges& ranges = f.ranges[size_t(i)];
        ranges = {};
        f.baseOffset[size_t(i)] = 0.0;
        // Ranges are set only if both lists are valid, since without a far model there is nothing
        // to switch to. The first such type seeds the smallest and largest values, so their
        // initial zeros do not count.
        if (i < v.speciesCount && size_t(i) < v.speciesCopy.size() && nearList.valid && farList.valid) {
            if (nearList.baseOffsetValid && farList.baseOffsetValid)
                f.baseOffset[size_t(i)] = nearList.baseOffset - farList.baseOffset;
            ranges = SpeciesRanges(v.speciesCopy[size_t(i)].flags, f.scale);
            f.smallestNear = f.anyRanges ? std::min(f.smallestNear, ranges.nearRange) : ranges.nearRange;
            f.largestFar = f.anyRanges ? std::max(f.largestFar, ranges.farRange) : ranges.farRange;
            f.anyRanges = true;
        }
        if (i < v.speciesCount) {
            // Packs four flags: bit 0 near valid, bit 1 facing, bit 2 ranges defined, bit 3 thin
            // far model. A valid, non-facing type with ranges and a thin far model gives 1 + 4 + 8
            // = 13.
            const uint32_t flags =
                ((uint32_t(farList.thin) << 1 | uint32_t(ranges.Defined())) << 1 | uint32_t(nearList.facing))
                    << 1 |
                uint32_t(nearList.valid);
            // The exact bits are hashed in two halves, so even the smallest change of offset
            // alters the state.
            const uint64_t offsetBits = std::bit_cast<uint64_t>(f.baseOffset[size_t(i)]);
            state = FnvMixWord(state, flags);
            state = FnvMixWord(state, nearList.list);
            state = FnvMixWord(state, farList.list);
            state = FnvMixWord(state, uint32_t(offsetBits));
            state = FnvMixWord(state, uint32_t(offsetBits >> 32));
        }
    }
    state = FnvMixWord(state, v.listBuildCounter);
    // The transparency flag sits at bit 16, above the species count: 12 species with it set give
    // 0x1000C.
    f.stateHash =
        FnvMixWord(state, uint32_t(std::max(v.speciesCount, 0)) + (modelTransparency_ ? 0x10000u : 0u));

    bool batched = false;
    if (fastPaths_) {
        // The lists are baked under the world's axes: only a camera whose
        // zero-angle pose is exactly those axes can replay them.
        bool same = true;
        for (size_t i = 0; i < 9; ++i)
            same = same && f.pose[i] == worldAxes[i];
        if (same) {
            if (drawTrees)
                DrawTreesBatched(track, frustum);
            if (drawGrass)
                DrawGrassBatched(track, frustum);
            batched = true;
        } else if (gl::IsPerfReadoutOn()) {
            ++gl::MutableFrameStats().vegetationAxisDiffers;
        }
    }
    if (!batched && drawTrees) {
        for (const VegetationBucket& b : v.treeBuckets) {
            if (!f.InWindow(b))
                continue;
            if (!SphereInPlantFrustum(frustum, frustum.ToEye(PlantBucketCentre(b, f.originX, f.originZ)),
                                      PlantBucketRadius(b) * f.scale))
                continue;
            DrawTreeBucket(track, frustum, b, false);
        }
    }
    if (!batched && drawGrass) {
        for (const VegetationBucket& b : v.grassBuckets) {
            if (!f.InWindow(b))
                continue;
            const PlantPoint centre = frustum.ToEye(PlantBucketCentre(b, f.originX, f.originZ));
            const double radius = PlantBucketRadius(b) * f.scale;
            // Grass is also culled by distance, measured to the nearest edge of the bucket's
            // sphere. With a range of 800 and a centre at 1000, a radius of 150 is skipped because
            // 850 is beyond it, while a radius of 250 reaches in to 750 and goes on to the frustum
            // test.
            if (std::sqrt(HorizontalDistanceSquared(centre, f.up)) - radius > f.grassRange ||
                !SphereInPlantFrustum(frustum, centre, radius))
                continue;
            DrawGrassBucket(track, frustum, b, false, b.count);
        }
    }

    if (options_.vegetationAids)
        DrawVegetationAids(track);
    Gl(&gl::FunctionTable::popMatrix);
    Gl(&gl::FunctionTable::popAttrib);
    // popAttrib has just restored the caller's texture binding without going through the bind
    // cache, so what the cache remembers may no longer match GL.
    gl::InvalidateBindCache();
}
