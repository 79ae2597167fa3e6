// The fast path of vegetation drawing: the plants of a 4 x 4-cell chunk are
// baked into one display list with their vertices transformed on the
// processor, kept across frames and rebuilt only when the chunk's plants or
// the plant types change. Chunks that straddle a switch distance, facing
// cards and grass near its range limit stay on the per-plant path; all listed
// vertices together stay under a fixed budget, and per-plant grass is capped
// each frame.

#include "gl/GLCall.h"
#include "gl/GLVegetation.h"
#include "gl/OpenGLTerrainRenderer.h"
#include "render/PolyMesh.h"
#include "track/TrackPOD.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Trees and grass go through the same steps: sort the buckets by chunk, mark the visible ones,
// decide whether the whole chunk may come from one list, rebuild that list if its hash no longer
// matches, and call it under a matrix for the chunk's corner. Chunks that fail a step fall back to
// drawing bucket by bucket, at once for trees and after the chunk loop for grass, where the cap is
// shared out. The tables, flags and vertex charges live in VegetationRenderer, and its frame
// record must be filled before either draw.
constexpr double kVegChunkUnits = double(kVegChunkCells) * kPlantCellUnits;

// A texture the renderer can upload (as the model lists decide it).
bool HasPixels(const TextureDBEntry* e)
{
    // At 8 bits a pixel takes one byte, so a 64 x 64 texture needs at least 4096 bytes. Anything
    // that fails here is drawn in a flat colour.
    return e && e->width > 0 && e->height > 0 && e->bitsPerPixel == 8 &&
           e->pixels.size() >= size_t(e->width) * size_t(e->height);
}

bool HasAllCorners(const MeshTriangle& t)
{
    return t.vertices[0] && t.vertices[1] && t.vertices[2];
}

// Counts the faces that EmitInstancedMesh will emit, using the same corner test. The two must
// agree, because the budget charge is worked out from this number before anything is compiled.
int64_t FullFaces(const CPolyMesh* mesh)
{
    int64_t n = 0;
    if (mesh)
        for (int i = 0; i < mesh->GetTriangleCount(); ++i)
            if (const MeshTriangle* t = mesh->GetTriangle(i); t && HasAllCorners(*t))
                ++n;
    return n;
}

// Combines what the plants are, how many buckets hold them, the frame's state and the list kind
// into one word. A change in the inputs is what makes a stored list stale, so anything new that
// alters the baked result has to reach this hash.
uint32_t EntryHash(uint32_t content, uint32_t bucketCount, uint32_t state, uint32_t kind)
{
    uint32_t h = FnvMixWord(kFnvOffsetBasis, content);
    h = FnvMixWord(h, bucketCount);
    h = FnvMixWord(h, state);
    return FnvMixWord(h, kind);
}

// Bit 0 of k picks the first coordinate, bit 1 the second and bit 2 the third, so k = 5 is (hi,
// lo, hi). All eight corners are needed because the box is no longer aligned with the axes once it
// is in eye space.
std::array<PlantPoint, 8> BoxCorners(const PlantFrustum& frustum, const PlantPoint& lo, const PlantPoint& hi)
{
    std::array<PlantPoint, 8> corners{};
    for (size_t k = 0; k < 8; ++k)
        corners[k] =
            frustum.ToEye({(k & 1) ? hi[0] : lo[0], (k & 2) ? hi[1] : lo[1], (k & 4) ? hi[2] : lo[2]});
    return corners;
}

// Widens the box to hold p. With first set, the old contents are overwritten, so a zeroed or
// outdated box cannot leak into the new one: starting at (5, 5, 5) gives that point and not a box
// reaching back to 0.
void Grow(PlantPoint& lo, PlantPoint& hi, const PlantPoint& p, bool first)
{
    for (size_t i = 0; i < 3; ++i) {
        lo[i] = first ? p[i] : std::min(lo[i], p[i]);
        hi[i] = first ? p[i] : std::max(hi[i], p[i]);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Chunk tables

bool VegetationRenderer::AllocateChunks(int cells)
{
    // Freeing first means that a refused size or a failed allocation leaves the tables empty
    // instead of sized for an earlier world.
    FreeChunks();
    if (cells != 256 && cells != 512)
        return false;
    const int side = VegChunksPerSide(cells);
    const std::size_t chunks = std::size_t(side) * std::size_t(side);
    try {
        // The extra entry closes the last chunk: the buckets of chunk c run from starts[c] up to,
        // but not including, starts[c + 1].
        treeStarts.assign(chunks + 1, 0);
        grassStarts.assign(chunks + 1, 0);
        // New boxes carry revision 0, which grassRevision never has, so each one is measured when
        // it is first needed.
        grassBoxes.assign(chunks, GrassChunkBox{});
        chunkLists.assign(chunks, std::array<VegetationChunkList, 3>{});
    } catch (const std::bad_alloc&) {
        FreeChunks();
        return false;
    }
    // The sizes are set only once all tables exist. After a failure chunksPerSide stays 0, which
    // EnsureChunkWork rejects, and drawing goes bucket by bucket.
    chunkWorldCells = cells;
    chunksPerSide = side;
    return true;
}

// Swapping with an empty vector gives the memory back, which clear() would not do. Display lists
// are not deleted here, only their names forgotten, so ReleaseVegetationChunkLists has to come
// first when entries still hold lists.
void VegetationRenderer::FreeChunks()
{
    std::vector<uint32_t>().swap(treeStarts);
    std::vector<uint32_t>().swap(grassStarts);
    std::vector<uint32_t>().swap(treeOrder);
    std::vector<uint32_t>().swap(grassOrder);
    std::vector<GrassChunkBox>().swap(grassBoxes);
    std::vector<std::array<VegetationChunkList, 3>>().swap(chunkLists);
    std::vector<uint8_t>().swap(visible);
    std::vector<uint32_t>().swap(leftover);
    listedVertices = {};
    refusedChunks = 0;
    chunkWorldCells = 0;
    chunksPerSide = 0;
}

// Checks that the chunk tables match their stated size and makes room for the per-bucket state. A
// false result is not fatal: both draw methods then take their plain bucket loop.
bool VegetationRenderer::EnsureChunkWork(std::size_t bucketCount)
{
    if (chunksPerSide <= 0 || chunkLists.size() != std::size_t(chunksPerSide) * std::size_t(chunksPerSide))
        return false;
    try {
        // The array only grows and is shared by trees and grass. Old flags do no harm, because
        // each pass writes a bucket's flag before it reads it.
        if (visible.size() < bucketCount)
            visible.resize(bucketCount);
        leftover.reserve(bucketCount);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void COpenGLTerrainRenderer::ReleaseVegetationChunkLists()
{
    if (!vegetation_)
        return;
    VegetationRenderer& v = *vegetation_;
    bool any = false;
    // Looks for a live list first, so the GL context is switched only when there is something to
    // delete.
    for (const auto& entries : v.chunkLists)
        for (const VegetationChunkList& e : entries)
            any = any || e.list != 0;
    if (any)
        MakeContextCurrentForDelete();
    for (auto& entries : v.chunkLists)
        for (VegetationChunkList& e : entries) {
            DeleteList(e.list);
            // Resetting the whole entry also clears overBudget, which gives a chunk refused
            // earlier another chance once the budget is free again.
            e = {};
        }
    v.listedVertices = {};
    v.refusedChunks = 0;
}

// ---------------------------------------------------------------------------
// Baking

void COpenGLTerrainRenderer::EmitInstancedMesh(const CPolyMesh* mesh, int colourIndex,
                                               std::span<const PlantTransform> transforms,
                                               std::span<const uint32_t> instances)
{
    if (!mesh)
        return;
    SetFastModelVertexOverride(mesh);
    bool anyTransparent = false;
    // Pass 0 draws the opaque faces and notes whether it skipped a transparent one; pass 1 draws
    // those with the alpha test on. With modelTransparency_ off, all faces count as opaque and
    // pass 1 ends at once.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            if (!anyTransparent)
                break;
            // Texels with alpha 0 are dropped by the test, so they write neither colour nor depth.
            Gl(&gl::FunctionTable::enable, gl::kAlphaTest);
            Gl(&gl::FunctionTable::alphaFunc, gl::kGreater, 0.0f);
        }
        const int count = mesh->GetTriangleCount();
        int i = 0;
        while (i < count) {
            // The next run: consecutive faces of this pass with one texture (or one colour).
            const MeshTriangle* first = nullptr;
            // Stops with i still on the face it found, so the loop that gathers the run begins
            // with that same face.
            for (; i < count; ++i) {
                const MeshTriangle* t = mesh->GetTriangle(i);
                if (!t || !HasAllCorners(*t))
                    continue;
                const bool transparent = modelTransparency_ && (t->flags & kTriTransparent);
                if (pass == 0 && transparent) {
                    anyTransparent = true;
                    continue;
                }
                if (pass == 1 && !transparent)
                    continue;
                first = t;
                break;
            }
            if (!first)
                break;
            const bool textured = HasPixels(first->texture);
            const unsigned name =
                textured ? (pass == 1 ? GetAlphaTexture(first->texture) : GetObjectTexture(first->texture))
                         : 0;
            // A face whose fourth colour entry is 0 has no colour of its own and takes the
            // caller's index.
            const int colour = first->colour[3] ? first->colour[3] : colourIndex;
            std::vector<const MeshTriangle*> run;
            // Faces of the other pass are stepped over without ending the run: in pass 0, opaque
            // A, A, a transparent face and another A make one run of three. A face with a
            // different texture or colour ends it and stays at i to start the next run.
            for (; i < count; ++i) {
                const MeshTriangle* t = mesh->GetTriangle(i);
                if (!t || !HasAllCorners(*t))
                    continue;
                const bool transparent = modelTransparency_ && (t->flags & kTriTransparent);
                if ((pass == 0 && transparent) || (pass == 1 && !transparent)) {
                    anyTransparent = anyTransparent || transparent;
                    continue;
                }
                const bool tTextured = HasPixels(t->texture);
                if (tTextured != textured || (textured && t->texture != first->texture) ||
                    (!textured && (t->colour[3] ? t->colour[3] : colourIndex) != colour))
                    break;
                run.push_back(t);
            }
            if (textured) {
                // Binds are grouped by runs; one already made inside this list is not repeated.
                if (name != vegetation_->bakeBoundTexture)
                    gl::CountedBindTexture(gl::kTexture2D, name);
                vegetation_->bakeBoundTexture = name;
            } else {
                // Texturing is switched off for this run only and on again after its draw, so each
                // run can count on it being enabled. The bound texture is unaffected, and the
                // remembered name stays true.
                Gl(&gl::FunctionTable::disable, gl::kTexture2D);
                SetPaletteColour(colour);
            }
            // The run's corners once, then every instance's copy of them in one array.
            std::vector<VegetationRenderer::BakeCorner>& corners = vegetation_->bakeCorners;
            corners.clear();
            for (const MeshTriangle* t : run)
                for (size_t c = 0; c < 3; ++c) {
                    VegetationRenderer::BakeCorner corner;
                    if (textured) {
                        // Texture coordinates are stored in texels: 32 on a texture 64 wide
                        // becomes 0.5.
                        corner.s = float(t->uv[2 * c]) / t->texture->width;
                        corner.t = float(t->uv[2 * c + 1]) / t->texture->height;
                    }
                    GetMeshVertexPosition(t->vertices[c], corner.p);
                    corners.push_back(corner);
                }
            std::vector<float>& out = vegetation_->bakeVertices;
            out.clear();
            // Five floats a vertex with texture coordinates, three without: 10 instances of 12
            // textured corners reserve 600 floats.
            out.reserve(instances.size() * corners.size() * (textured ? 5 : 3));
            for (uint32_t instance : instances) {
                if (instance >= transforms.size())
                    continue;
                const PlantTransform& transform = transforms[instance];
                for (const VegetationRenderer::BakeCorner& corner : corners) {
                    if (textured) {
                        out.push_back(corner.s);
                        out.push_back(corner.t);
                    }
                    // The plant's turn, size and place are applied here, so the finished list
                    // needs one matrix for the chunk and none per plant.
                    const PlantPoint q = transform.Apply(corner.p[0], corner.p[1], corner.p[2]);
                    out.push_back(float(q[0]));
                    out.push_back(float(q[1]));
                    out.push_back(float(q[2]));
                }
            }
            // The count comes from what was really written, since instances outside the transform
            // array are skipped above.
            gl::DrawClientTriangles(out.data(), int(out.size() / (textured ? 5 : 3)), textured);
            if (!textured)
                Gl(&gl::FunctionTable::enable, gl::kTexture2D);
        }
    }
    // If this is set, pass 1 has run and left the alpha test on, so it is turned off before the
    // next mesh goes into the same list.
    if (anyTransparent) {
        Gl(&gl::FunctionTable::disable, gl::kAlphaTest);
        Gl(&gl::FunctionTable::enable, gl::kTexture2D);
    }
}

void COpenGLTerrainRenderer::BakeChunkList(VegetationChunkList& entry, int kindIndex,
                                           const std::vector<PlantInstanceGroup>& groups,
                                           const std::vector<PlantTransform>& transforms, uint32_t entryHash)
{
    VegetationRenderer& v = *vegetation_;
    // a. The old list and its charge go.
    DeleteList(entry.list);
    entry.list = 0;
    // The old charge is returned before the budget is tested; otherwise a chunk being rebuilt
    // would count against itself.
    v.listedVertices[size_t(kindIndex)] -= entry.vertices;
    entry.instances = entry.farInstances = 0;
    entry.vertices = 0;
    entry.stats = {};

    auto meshOf = [&](const PlantInstanceGroup& g) {
        return g.far ? v.farLists[size_t(g.plantType)].mesh : v.nearLists[size_t(g.plantType)].mesh;
    };
    // c. Every listed vertex is charged, in 64 bits.
    int64_t vertices = 0;
    // Each face costs three vertices per plant: 20 faces and 50 plants are charged as 3000.
    for (const PlantInstanceGroup& g : groups)
        vertices += FullFaces(meshOf(g)) * int64_t(g.instances.size()) * 3;
    if (!groups.empty()) {
        // Near trees, far trees and grass share one budget, so a refusal for one kind can be
        // caused by the lists of the others.
        const int64_t listed = v.listedVertices[0] + v.listedVertices[1] + v.listedVertices[2];
        if (!FitsVegetationBudget(listed, vertices, kVegChunkVertexBytes, kVegetationBudgetMiB)) {
            // The mark stays set, and the draw methods do not ask for a marked entry again, so
            // each refusal is counted once.
            entry.overBudget = true;
            ++v.refusedChunks;
        }
    }
    // e. Compile.
    if (!groups.empty() && !entry.overBudget) {
        // Textures are prepared before the list is opened, because GL would record an upload made
        // during compilation into the list and repeat it at every call.
        for (const PlantInstanceGroup& g : groups)
            if (const CPolyMesh* mesh = meshOf(g))
                EnsureMeshTextures(mesh, true);
        const unsigned list = GenList();
        // GL returns 0 when it has no list name to give. The entry then stays not ok, and its
        // plants are drawn one by one.
        if (list != 0) {
            // Nothing is known about the texture bound when the list is later called, so the list
            // must make its own first bind.
            v.bakeBoundTexture = 0;
            gl::CountedNewList(list, gl::kCompile);
            Gl(&gl::FunctionTable::enable, gl::kTexture2D);
            for (const PlantInstanceGroup& g : groups)
                EmitInstancedMesh(meshOf(g), 255, transforms, g.instances);
            gl::CountedEndList();
            entry.list = list;
            entry.stats = gl::GetListStats(list);
            for (const PlantInstanceGroup& g : groups) {
                entry.instances += int32_t(g.instances.size());
                if (g.far)
                    entry.farInstances += int32_t(g.instances.size());
            }
            // Charged only after the list exists, so a failed attempt costs nothing.
            entry.vertices = vertices;
            v.listedVertices[size_t(kindIndex)] += vertices;
        }
    }
    // f.
    entry.ok = !entry.overBudget && (entry.list != 0 || groups.empty());
    // The hash is stored after a failure too. That does not block another try, because the draw
    // methods rebuild whenever ok is false, unless the entry is over budget.
    entry.hash = entryHash;
}

// Turns the trees of one chunk into parallel arrays of type, kind and transform, lets them be
// grouped, and bakes the groups. Entry 0 is the near list and entry 1 the far one. Returns whether
// the entry can be used this frame.
bool COpenGLTerrainRenderer::RebuildTreeChunkList(const CTrackPOD* track, int chunk, int entryIndex,
                                                  uint32_t entryHash)
{
    VegetationRenderer& v = *vegetation_;
    const VegetationRenderer::Frame& f = v.frame;
    VegetationChunkList& entry = v.chunkLists[size_t(chunk)][size_t(entryIndex)];
    const std::vector<PlantedTree>& trees = track->vegetation.trees;
    // Chunks are numbered row by row: with 64 a side, chunk 130 is column 2 of row 2.
    const int cx = chunk % v.chunksPerSide, cz = chunk / v.chunksPerSide;
    std::vector<int> types, kinds;
    std::vector<PlantTransform> transforms;
    try {
        for (uint32_t o = v.treeStarts[size_t(chunk)]; o < v.treeStarts[size_t(chunk) + 1]; ++o) {
            const VegetationBucket& b = v.treeBuckets[v.treeOrder[o]];
            for (int32_t j = 0; j < b.count; ++j) {
                const std::size_t index = std::size_t(b.first) + std::size_t(j);
                if (index >= trees.size())
                    break;
                const PlantedTree& tree = trees[index];
                const int type = tree.species;
                // A species beyond the tables keeps kind 0, so the lookups below stay within their
                // arrays. It is still pushed, which keeps the three arrays in step.
                int kind = 0;
                if (type < kPlantTypes) {
                    const PlantModelList& n = v.nearLists[size_t(type)];
                    kind = PlantListKind(
                        {n.valid, n.facing, f.ranges[size_t(type)].Defined(), v.farLists[size_t(type)].thin},
                        entryIndex == 1);
                }
                types.push_back(type);
                kinds.push_back(kind);
                const int angle = TreeRotationIndex(tree.rotation);
                const double k = TreeScale(tree.scale);
                // Only kind 3 takes the difference between the near and far base heights, scaled
                // like the model itself. Its type is known to be in range, since kind is set only
                // under the check above.
                const double offset = kind == 3 ? k * kPlantModelZScale * f.baseOffset[size_t(type)] : 0.0;
                // Positions are measured from the chunk's own corner. The values stay small enough
                // to keep precision as floats, and the list stays valid when the origin cell
                // moves.
                transforms.push_back(MakePlantTransform(
                    PlantCosineTable()[size_t(angle)], PlantSineTable()[size_t(angle)], k,
                    {tree.x / 2.0 - cx * kVegChunkUnits, tree.z / 2.0 - cz * kVegChunkUnits,
                     tree.y * kPlantHeightScale + offset}));
            }
        }
        BakeChunkList(entry, entryIndex, GroupPlantInstances(types, kinds), transforms, entryHash);
    } catch (const std::bad_alloc&) {
        // With ok false the caller draws the chunk per plant and tries again on the next frame.
        entry.ok = false;
        return false;
    }
    return entry.ok;
}

// The grass counterpart of RebuildTreeChunkList, always using entry 2. Clumps use only the near
// model records, so there is no far kind and no base height correction.
bool COpenGLTerrainRenderer::RebuildGrassChunkList(const CTrackPOD* track, int chunk, uint32_t entryHash)
{
    VegetationRenderer& v = *vegetation_;
    VegetationChunkList& entry = v.chunkLists[size_t(chunk)][2];
    const std::vector<GrassClump>& clumps = track->vegetation.clumps;
    const int cx = chunk % v.chunksPerSide, cz = chunk / v.chunksPerSide;
    std::vector<int> types, kinds;
    std::vector<PlantTransform> transforms;
    try {
        for (uint32_t o = v.grassStarts[size_t(chunk)]; o < v.grassStarts[size_t(chunk) + 1]; ++o) {
            const VegetationBucket& b = v.grassBuckets[v.grassOrder[o]];
            for (int32_t j = 0; j < b.count; ++j) {
                const std::size_t index = std::size_t(b.first) + std::size_t(j);
                if (index >= clumps.size())
                    break;
                const GrassClump& clump = clumps[index];
                const int type = clump.species;
                int kind = 0;
                if (type < kPlantTypes) {
                    const PlantModelList& n = v.nearLists[size_t(type)];
                    // The range and thin-card inputs are passed as false, because grass does not
                    // switch between near and far models here.
                    kind = PlantListKind({n.valid, n.facing, false, false}, false);
                }
                types.push_back(type);
                kinds.push_back(kind);
                const int angle = GrassRotationIndex(clump.rotation);
                // Clumps are placed by cell plus an offset in steps of 16 units: an offset of 128
                // adds 2048 units.
                transforms.push_back(MakePlantTransform(
                    PlantCosineTable()[size_t(angle)], PlantSineTable()[size_t(angle)],
                    GrassScale(clump.scale),
                    {double(clump.tileX) * kPlantCellUnits + clump.offsetX * 16.0 - cx * kVegChunkUnits,
                     double(clump.tileZ) * kPlantCellUnits + clump.offsetZ * 16.0 - cz * kVegChunkUnits,
                     clump.y * kPlantHeightScale}));
            }
        }
        BakeChunkList(entry, 2, GroupPlantInstances(types, kinds), transforms, entryHash);
    } catch (const std::bad_alloc&) {
        entry.ok = false;
        return false;
    }
    return entry.ok;
}

// Places the baked chunk for this frame. Only this matrix depends on the camera; the vertices in
// the list are relative to the chunk corner. Loading it replaces the current matrix, so drawing
// that follows must load its own.
void COpenGLTerrainRenderer::CallChunkList(const VegetationChunkList& entry, int chunkX, int chunkZ)
{
    const VegetationRenderer::Frame& f = vegetation_->frame;
    // The corner is counted in cells from the origin: chunk 3 starts at cell 12, which is 2 cells
    // away when originX is 10. Its height is 0 because heights are baked in full.
    const PlantPoint corner{double(int64_t(chunkX) * kVegChunkCells - f.originX) * kPlantCellUnits,
                            double(int64_t(chunkZ) * kVegChunkCells - f.originZ) * kPlantCellUnits, 0.0};
    PlantPoint eye{};
    for (size_t i = 0; i < 3; ++i)
        eye[i] = worldTransform_.axes[i] * corner[0] + worldTransform_.axes[3 + i] * corner[1] +
                 worldTransform_.axes[6 + i] * corner[2] + worldTransform_.t[i];
    // GL expects columns: the three pose axes fill the first three, and the corner in eye space is
    // the translation in the last.
    std::array<float, 16> m{};
    for (size_t i = 0; i < 3; ++i) {
        m[i] = float(f.pose[i]);
        m[4 + i] = float(f.pose[3 + i]);
        m[8 + i] = float(f.pose[6 + i]);
        m[12 + i] = float(eye[i]);
    }
    m[15] = 1.0f;
    Gl(&gl::FunctionTable::loadMatrixf, m.data());
    gl::CountedCallList(entry.list);
}

// ---------------------------------------------------------------------------
// Drawing

void COpenGLTerrainRenderer::DrawTreesBatched(const CTrackPOD* track, const PlantFrustum& frustum)
{
    if (!track || !vegetation_)
        return;
    VegetationRenderer& v = *vegetation_;
    const VegetationRenderer::Frame& f = v.frame;
    const std::vector<VegetationBucket>& buckets = v.treeBuckets;
    const auto sphereOf = [&](const VegetationBucket& b, PlantPoint& centre) {
        centre = frustum.ToEye(PlantBucketCentre(b, f.originX, f.originZ));
        return PlantBucketRadius(b) * f.scale;
    };
    // If the work state or the sort fails, each bucket is tested and drawn on its own, so the
    // trees still appear without any list.
    if (!v.EnsureChunkWork(buckets.size()) ||
        !SortBucketsByChunk(buckets, v.chunksPerSide, v.treeStarts, v.treeOrder)) {
        for (const VegetationBucket& b : buckets) {
            PlantPoint centre{};
            const double r = sphereOf(b, centre);
            if (f.InWindow(b) && SphereInPlantFrustum(frustum, centre, r))
                DrawTreeBucket(track, frustum, b, false);
        }
        return;
    }
    const std::vector<PlantedTree>& trees = track->vegetation.trees;
    const bool readout = gl::IsPerfReadoutOn();
    const int chunks = v.chunksPerSide * v.chunksPerSide;
    for (int c = 0; c < chunks; ++c) {
        const uint32_t begin = v.treeStarts[size_t(c)], end = v.treeStarts[size_t(c) + 1];
        if (begin == end)
            continue;
        // A list draws its whole chunk, so one bucket outside the terrain window is enough to rule
        // it out.
        bool partial = false, anyVisible = false;
        for (uint32_t o = begin; o < end; ++o) {
            const uint32_t index = v.treeOrder[o];
            const VegetationBucket& b = buckets[index];
            v.visible[index] = 0;
            if (!f.InWindow(b)) {
                partial = true;
                continue;
            }
            PlantPoint centre{};
            const double r = sphereOf(b, centre);
            if (SphereInPlantFrustum(frustum, centre, r)) {
                v.visible[index] = 1;
                anyVisible = true;
            }
        }
        if (!anyVisible)
            continue;
        bool listed = false;
        // The box and hash cover all the chunk's trees, not just those in visible buckets, because
        // the list holds them all and must not change as the camera turns.
        if (!partial) {
            // Trees move with no revision of their own here: box and content hash every frame.
            PlantPoint lo{}, hi{};
            uint32_t content = kFnvOffsetBasis;
            bool first = true;
            for (uint32_t o = begin; o < end; ++o) {
                const VegetationBucket& b = buckets[v.treeOrder[o]];
                for (int32_t j = 0; j < b.count; ++j) {
                    const std::size_t index = std::size_t(b.first) + std::size_t(j);
                    if (index >= trees.size())
                        break;
                    const PlantedTree& t = trees[index];
                    Grow(lo, hi, TreePosition(t, f.originX, f.originZ), first);
                    first = false;
                    // These are the tree fields that RebuildTreeChunkList bakes. Another field
                    // used there must be hashed here as well, or edits to it would leave an old
                    // list on screen.
                    content = FnvMixWord(content, uint32_t(t.x));
                    content = FnvMixWord(content, uint32_t(t.y));
                    content = FnvMixWord(content, uint32_t(t.z));
                    // Two fields share a word: species 5 with rotation 16384 gives 0x40000005.
                    content = FnvMixWord(content, uint32_t(t.species) | uint32_t(t.rotation) << 16);
                    content = FnvMixWord(content, t.scale);
                }
            }
            const int j = ClassifyTreeChunk(BoxCorners(frustum, lo, hi), f.up, f.anyRanges, f.smallestNear,
                                            f.largestFar);
            // 0 picks the near list and 1 the far list; a higher result means that one list cannot
            // serve the chunk, and its trees are drawn singly.
            if (j <= 1) {
                VegetationChunkList& entry = v.chunkLists[size_t(c)][size_t(j)];
                const uint32_t hash = EntryHash(content, end - begin, f.stateHash, uint32_t(j));
                if (!entry.overBudget && (!entry.ok || entry.hash != hash))
                    RebuildTreeChunkList(track, c, j, hash);
                if (entry.ok) {
                    // An entry can be ok without a list when grouping left nothing to bake. The
                    // bucket loop below still runs for it.
                    if (entry.list) {
                        CallChunkList(entry, c % v.chunksPerSide, c / v.chunksPerSide);
                        if (readout) {
                            gl::RenderFrameStats& stats = gl::MutableFrameStats();
                            stats.treesNear += entry.instances - entry.farInstances;
                            stats.treesFar += entry.farInstances;
                            ++stats.vegetationTileLists;
                        }
                    }
                    // The list leaves out the facing cards, so the visible buckets are visited
                    // again with the last argument true, which tells DrawTreeBucket that the list
                    // has been drawn.
                    for (uint32_t o = begin; o < end; ++o)
                        if (v.visible[v.treeOrder[o]])
                            DrawTreeBucket(track, frustum, buckets[v.treeOrder[o]], true);
                    listed = true;
                }
            }
        }
        if (!listed) {
            if (readout)
                ++gl::MutableFrameStats().vegetationTilesPerPlant;
            for (uint32_t o = begin; o < end; ++o)
                if (v.visible[v.treeOrder[o]])
                    DrawTreeBucket(track, frustum, buckets[v.treeOrder[o]], false);
        }
    }
}

void COpenGLTerrainRenderer::DrawGrassBatched(const CTrackPOD* track, const PlantFrustum& frustum)
{
    if (!track || !vegetation_)
        return;
    VegetationRenderer& v = *vegetation_;
    const VegetationRenderer::Frame& f = v.frame;
    const std::vector<VegetationBucket>& buckets = v.grassBuckets;
    const double range = f.grassRange;
    // Visible: inside the range (by its centre less its radius) and the frustum.
    const auto visibleBucket = [&](const VegetationBucket& b) {
        // The distance is horizontal, so height does not count: a bucket centre 5200 away with
        // radius 300 passes a range of 5000, since 4900 is within it.
        const PlantPoint centre = frustum.ToEye(PlantBucketCentre(b, f.originX, f.originZ));
        const double r = PlantBucketRadius(b) * f.scale;
        return std::sqrt(HorizontalDistanceSquared(centre, f.up)) - r <= range &&
               SphereInPlantFrustum(frustum, centre, r);
    };
    // The same fallback as for trees. It passes the full bucket count as the limit, so the cap on
    // per-plant grass does not apply here.
    if (!v.EnsureChunkWork(buckets.size()) ||
        !SortBucketsByChunk(buckets, v.chunksPerSide, v.grassStarts, v.grassOrder)) {
        for (const VegetationBucket& b : buckets)
            if (f.InWindow(b) && visibleBucket(b))
                DrawGrassBucket(track, frustum, b, false, b.count);
        return;
    }
    const std::vector<GrassClump>& clumps = track->vegetation.clumps;
    const bool readout = gl::IsPerfReadoutOn();
    v.leftover.clear();
    const int chunks = v.chunksPerSide * v.chunksPerSide;
    for (int c = 0; c < chunks; ++c) {
        const uint32_t begin = v.grassStarts[size_t(c)], end = v.grassStarts[size_t(c) + 1];
        if (begin == end)
            continue;
        bool partial = false, anyVisible = false;
        for (uint32_t o = begin; o < end; ++o) {
            const uint32_t index = v.grassOrder[o];
            const VegetationBucket& b = buckets[index];
            v.visible[index] = 0;
            if (!f.InWindow(b)) {
                partial = true;
                continue;
            }
            if (visibleBucket(b)) {
                v.visible[index] = 1;
                anyVisible = true;
            }
        }
        if (!anyVisible)
            continue;
        if (!partial) {
            VegetationRenderer::GrassChunkBox& box = v.grassBoxes[size_t(c)];
            // Unlike trees, grass has a revision, so the box and hash are worked out again only
            // after the buckets were rebuilt, not on every frame.
            if (box.revision != v.grassRevision) {
                // Absolute units: the origin moves with the camera, the box does not.
                uint32_t content = kFnvOffsetBasis;
                bool first = true;
                for (uint32_t o = begin; o < end; ++o) {
                    const VegetationBucket& b = buckets[v.grassOrder[o]];
                    for (int32_t j = 0; j < b.count; ++j) {
                        const std::size_t index = std::size_t(b.first) + std::size_t(j);
                        if (index >= clumps.size())
                            break;
                        const GrassClump& g = clumps[index];
                        Grow(box.lowest, box.highest, ClumpPosition(g, 0, 0), first);
                        first = false;
                        content = FnvMixWord(content, uint32_t(g.tileX) | uint32_t(g.tileZ) << 16);
                        content = FnvMixWord(content, uint32_t(g.y));
                        // The offsets fill the upper half and the species the lower: offsets 1 and
                        // 2 with species 7 give 0x02010007.
                        content = FnvMixWord(content, (uint32_t(g.offsetX) | uint32_t(g.offsetZ) << 8) << 16 |
                                                          uint32_t(g.species));
                        content = FnvMixWord(content, uint32_t(g.rotation) | uint32_t(g.scale) << 8);
                    }
                }
                box.hash = content;
                box.revision = v.grassRevision;
            }
            // Moves the stored box from absolute units to the current origin, which is what the
            // frustum's eye transform works from. Heights need no shift.
            const PlantPoint shift{double(f.originX) * kPlantCellUnits, double(f.originZ) * kPlantCellUnits,
                                   0.0};
            const PlantPoint lo{box.lowest[0] - shift[0], box.lowest[1] - shift[1], box.lowest[2]};
            const PlantPoint hi{box.highest[0] - shift[0], box.highest[1] - shift[1], box.highest[2]};
            // A list cannot drop single clumps at the range limit, so the chunk is listed only if
            // its whole box passes.
            if (ChunkInsideGrassCore(BoxCorners(frustum, lo, hi), f.up, range)) {
                VegetationChunkList& entry = v.chunkLists[size_t(c)][2];
                const uint32_t hash = EntryHash(box.hash, end - begin, f.stateHash, 2);
                if (!entry.overBudget && (!entry.ok || entry.hash != hash))
                    RebuildGrassChunkList(track, c, hash);
                if (entry.ok) {
                    if (entry.list) {
                        CallChunkList(entry, c % v.chunksPerSide, c / v.chunksPerSide);
                        if (readout) {
                            gl::MutableFrameStats().grassClumps += entry.instances;
                            ++gl::MutableFrameStats().vegetationTileLists;
                        }
                    }
                    // The limit is effectively none: clumps drawn beside a list take no part in
                    // the cap.
                    for (uint32_t o = begin; o < end; ++o)
                        if (v.visible[v.grassOrder[o]])
                            DrawGrassBucket(track, frustum, buckets[v.grassOrder[o]], true, INT64_MAX);
                    continue;
                }
            }
        }
        if (readout)
            ++gl::MutableFrameStats().vegetationTilesPerPlant;
        // Drawing waits until all chunks are seen, because a bucket's share of the cap depends on
        // the sizes of all the others.
        for (uint32_t o = begin; o < end; ++o) {
            const uint32_t index = v.grassOrder[o];
            if (v.visible[index])
                v.leftover.push_back(index);
        }
    }
    // Per-plant grass shares the cap in proportion to each bucket's size.
    std::vector<int32_t> counts;
    counts.reserve(v.leftover.size());
    for (uint32_t index : v.leftover)
        counts.push_back(buckets[index].count);
    // The limits come back in the order of the counts, so limits[i] belongs to leftover[i]; the
    // two must not be reordered in between.
    const std::vector<int32_t> limits = GrassLeftoverLimits(counts, kGrassPerPlantCap);
    for (size_t i = 0; i < v.leftover.size(); ++i)
        DrawGrassBucket(track, frustum, buckets[v.leftover[i]], false, limits[i]);
}
