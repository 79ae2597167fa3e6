/*
 * Turns a track model into a mesh with textured triangles, and tells which meshes and models an
 * object is drawn with. BuildModelMeshData picks the geometry, rounds each axis on its own through
 * QuantizeModelCoordinates, lists the textures, and only then adds triangles, since their texture
 * coordinates depend on the listed width. The object queries work from the displayMesh,
 * displaySource and displaySourceSlot kept on the models. Both of them choose through
 * ModelShownOfObject and ModelUnder, so meshes and geometry answer for the same pair of models.
 */
#include "view/ModelMesh.h"

#include "track/TrackPOD.h"
#include "track/TrackPODArt.h"

#include <algorithm>
#include <limits>
#include <new>

namespace {

constexpr std::array<uint8_t, 4> kModelColour{192, 192, 192, 24}; // blue, green, red, index

// The shift rounds towards minus infinity for negative values too: -1 gives -1, where a division
// by 64 would give 0.
int32_t FloorUnit(int32_t v) { return v >> 6; }
// The sum is taken in 64 bits because v + 63 could overflow near the top of the range. 65 gives
// 128 >> 6 = 2, while an exact 64 stays 1.
int32_t CeilUnit(int32_t v) { return int32_t((int64_t(v) + 63) >> 6); }
// Halves go up: 32 gives 1 and -32 gives 0.
int32_t NearestUnit(int32_t v) { return int32_t((int64_t(v) + 32) >> 6); }

bool SeeThroughKind(uint16_t kind) { return kind == 17 || kind == 51; }

} // namespace

// Solves a shortest path over the sorted distinct values, each with two candidates, floor and
// ceiling. For 10 and 20 both nearest units are 0, but merging them costs 20 + 40 + 387 = 447
// against 20 + 89 = 109 for 0 and 1, so 20 goes up to 1.
void QuantizeModelCoordinates(std::span<const int32_t> values, int count, int stride, std::span<int32_t> out,
                              int outStride)
{
    if (count <= 0 || stride <= 0 || outStride <= 0)
        return;
    // The last value needs only its own entry, not a full stride. This lets interleaved x, z,
    // height data be passed as a subspan: for axis 2 of n vertices, 3n - 2 entries remain, exactly
    // what is needed.
    const std::size_t inNeeded = std::size_t(count - 1) * std::size_t(stride) + 1;
    const std::size_t outNeeded = std::size_t(count - 1) * std::size_t(outStride) + 1;
    // Spans that are too short leave the output untouched.
    if (values.size() < inNeeded || out.size() < outNeeded)
        return;
    auto at = [&](int i) { return values[std::size_t(i) * std::size_t(stride)]; };
    auto put = [&](int i, int32_t q) { out[std::size_t(i) * std::size_t(outStride)] = q; };

    try {
        // Equal inputs share one entry and so always get the same result, which keeps vertices
        // that lie in one plane together. Since count is positive, there is at least one entry.
        std::vector<int32_t> distinct;
        distinct.reserve(std::size_t(count));
        for (int i = 0; i < count; ++i) {
            const int32_t v = at(i);
            auto place = std::lower_bound(distinct.begin(), distinct.end(), v);
            if (place == distinct.end() || *place != v)
                distinct.insert(place, v);
        }
        const std::size_t n = distinct.size();
        constexpr int64_t kInvalid = std::numeric_limits<int64_t>::max();
        // One merge must outweigh every rounding cost together. A value costs at most 2 * 63 + 1 =
        // 127, so n values stay below 129 * (n + 1); the path first has the fewest merges, then
        // the smallest error.
        const int64_t mergePenalty = 129 * (int64_t(n) + 1);
        // Per distinct value and candidate (0 floor, 1 ceiling): total cost and chosen predecessor.
        std::vector<std::array<int64_t, 2>> cost(n);
        std::vector<std::array<int8_t, 2>> from(n);
        auto candidate = [&](std::size_t i, int c) { return c == 0 ? FloorUnit(distinct[i]) : CeilUnit(distinct[i]); };
        auto ownCost = [&](std::size_t i, int c) {
            const int32_t q = candidate(i, c);
            const int64_t error = std::abs(int64_t(q) * 64 - distinct[i]);
            // The error is doubled so that the extra 1 acts as a tie-break: for 32 both candidates
            // are 32 away, and the ceiling wins because NearestUnit gives 1.
            return 2 * error + (q != NearestUnit(distinct[i]) ? 1 : 0);
        };
        for (int c = 0; c < 2; ++c) {
            cost[0][std::size_t(c)] = ownCost(0, c);
            from[0][std::size_t(c)] = -1;
        }
        // The floor of the smaller value never exceeds either candidate of the larger one, so each
        // state can be reached from at least one predecessor.
        for (std::size_t i = 1; i < n; ++i) {
            for (int c = 0; c < 2; ++c) {
                const int32_t q = candidate(i, c);
                int64_t best = kInvalid;
                int8_t bestFrom = -1;
                for (int p = 0; p < 2; ++p) {
                    const int64_t before = cost[i - 1][std::size_t(p)];
                    const int32_t pq = candidate(i - 1, p);
                    // A candidate below its predecessor would swap the two values: after 10
                    // rounded up to 1, 20 may not be rounded down to 0.
                    if (before == kInvalid || q < pq)
                        continue;
                    const int64_t total = before + ownCost(i, c) + (q == pq ? mergePenalty : 0);
                    if (total < best) {
                        best = total;
                        bestFrom = int8_t(p);
                    }
                }
                cost[i][std::size_t(c)] = best;
                from[i][std::size_t(c)] = bestFrom;
            }
        }
        std::vector<int32_t> chosen(n);
        int c = 0;
        if (cost[n - 1][0] == kInvalid || cost[n - 1][1] < cost[n - 1][0])
            c = 1;
        // The path is read backwards: c selects the candidate at i, and its stored predecessor
        // becomes the choice for i - 1.
        for (std::size_t i = n; i-- > 0;) {
            chosen[i] = candidate(i, c);
            if (i > 0)
                c = std::max<int>(0, from[i][std::size_t(c)]);
        }
        for (int i = 0; i < count; ++i) {
            const auto place = std::lower_bound(distinct.begin(), distinct.end(), at(i));
            put(i, chosen[std::size_t(place - distinct.begin())]);
        }
    } catch (const std::bad_alloc&) {
        // Plain rounding needs no memory and still keeps the order, but may merge close values.
        // Nothing has been written before this point, as the output loop comes after the last
        // allocation.
        for (int i = 0; i < count; ++i)
            put(i, NearestUnit(at(i)));
    }
}

ModelMeshBuild BuildModelMeshData(CTrackPOD& track, CTrackModel& model, CTextureDB& modelTdb)
{
    ModelMeshBuild result;
    const CTrackModel* geometry = &model;
    long geometrySlot = -1;
    if (const auto frame = model.GetAnimationName(0)) {
        // A model naming itself as its first frame counts as having no frame: it is then built
        // from its own geometry and reports no source.
        const int slot = track.FindModel(*frame);
        const CTrackModel* source = track.models.Get(slot);
        if (source == &model)
            source = nullptr;
        // A slot that only names the frame (its file not found) holds no
        // vertices to stand on: the model keeps the base of its own file, as
        // after the frame is cut and when the track is opened without it.
        model.StandOnFrame(source && source->GetVertexCount() > 0 ? source : nullptr);
        if (source) {
            geometry = source;
            geometrySlot = slot;
        }
    }
    const int vertexCount = geometry->GetVertexCount();
    const int facetCount = geometry->GetFacetCount();
    // A frame that was found but is empty also ends here without a mesh; the model's own geometry
    // is not used in its place. StandOnFrame has already taken effect by then.
    if (vertexCount <= 0 || facetCount <= 0)
        return result;
    if (geometry != &model) {
        result.source = geometry;
        result.sourceSlot = geometrySlot;
    }

    std::vector<int32_t> exact;
    std::vector<int32_t> rounded;
    try {
        exact.resize(std::size_t(vertexCount) * 3);
        rounded.resize(exact.size());
        result.positions.resize(exact.size());
    } catch (const std::bad_alloc&) {
        return {};
    }
    // A missing vertex becomes the origin instead of being skipped, so that mesh vertex numbers
    // stay equal to the model's; the facets index them directly.
    for (int i = 0; i < vertexCount; ++i) {
        const ModelVertex* v = geometry->GetVertex(i);
        // The meshes stand with their height last, like the terrain: x, the
        // horizontal axis the model calls z, then the model's height y.
        exact[std::size_t(i) * 3 + 0] = v ? v->x : 0;
        exact[std::size_t(i) * 3 + 1] = v ? v->z : 0;
        exact[std::size_t(i) * 3 + 2] = v ? v->y : 0;
    }
    for (int axis = 0; axis < 3; ++axis)
        QuantizeModelCoordinates(std::span(exact).subspan(std::size_t(axis)), vertexCount, 3,
                                 std::span(rounded).subspan(std::size_t(axis)), 3);
    auto mesh = std::make_unique<CPolyMesh>();
    // Up to two triangles per facet, as a four-point facet is split.
    mesh->Reserve(vertexCount, facetCount * 2);
    for (int i = 0; i < vertexCount; ++i) {
        const std::size_t k = std::size_t(i) * 3;
        mesh->AddVertexXYZ(rounded[k], rounded[k + 1], rounded[k + 2], 0);
        for (std::size_t a = 0; a < 3; ++a)
            result.positions[k + a] = exact[k + a];
    }

    // The facets' textures join the model list under their slots' names.
    auto facetTexture = [&](const ModelFacet& facet, std::string& name) {
        // Leaves in name the slot's own name when a slot is found, else the ART path. Both passes
        // over the facets use it, so a texture is listed, looked up and set on the triangle under
        // one name.
        name = "ART\\" + facet.textureName;
        const int slot = track.FindModelTextureOrRaw(name);
        const TextureEntry* entry = track.modelTextures.Get(slot);
        if (entry)
            name = entry->GetName();
        return entry;
    };
    std::string name;
    for (int f = 0; f < facetCount; ++f) {
        const ModelFacet* facet = geometry->GetFacet(f);
        if (!facet)
            continue;
        if (const TextureEntry* entry = facetTexture(*facet, name); entry && entry->HasPixels()) {
            const auto* pixels = entry->GetPixels();
            modelTdb.Add(std::span(pixels, std::size_t(entry->GetWidth()) * std::size_t(entry->GetHeight())),
                         entry->GetWidth(), entry->GetHeight(), entry->GetName());
        }
    }
    mesh->BindTextureDB(&modelTdb, false);

    for (int f = 0; f < facetCount; ++f) {
        const ModelFacet* facet = geometry->GetFacet(f);
        if (!facet || facet->pointCount < 3 || facet->pointCount > 4)
            continue;
        // A facet naming a vertex the model lacks is left out rather than drawn from nowhere.
        bool inside = true;
        // Only the corners in use are checked, so a triangle's unused fourth index does not
        // matter.
        for (int k = 0; k < facet->pointCount; ++k)
            inside = inside && facet->vertices[k] >= 0 && facet->vertices[k] < vertexCount;
        if (!inside)
            continue;
        facetTexture(*facet, name);
        const TextureDBEntry* listed = modelTdb.Find(name);
        // Coordinates are divided by 4 for a texture listed 64 wide, so 252 becomes 63. The width
        // comes from the list, not the slot, because the list is what the mesh is bound to.
        const int shift = listed && listed->width == 64 ? 2 : 0;
        const uint8_t flags = SeeThroughKind(facet->kind) ? uint8_t(kTriDrawn | kTriTransparent) : uint8_t(kTriDrawn);
        // Takes corner numbers within the facet, not vertex numbers, since each corner selects
        // both a vertex and its texture coordinates.
        auto add = [&](int a, int b, int c) {
            const int t = mesh->AddTriangleABC(facet->vertices[a], facet->vertices[b], facet->vertices[c], 0);
            if (t < 0)
                return;
            mesh->SetTriangleColour(t, kModelColour);
            mesh->SetTriangleTextureName(t, name);
            auto uv = [&](int corner, int axis) { return int32_t(uint16_t(facet->uv[corner][axis]) >> shift); };
            mesh->SetTriangleUVs(t, {uv(a, 0), uv(a, 1), uv(b, 0), uv(b, 1), uv(c, 0), uv(c, 1)});
            mesh->SetTriangleFlags(t, flags);
        };
        // The two halves 0, 1, 2 and 2, 3, 0 share the diagonal from 0 to 2 and run the same way
        // round.
        add(0, 1, 2);
        if (facet->pointCount == 4)
            add(2, 3, 0);
    }
    result.vertexCount = vertexCount;
    result.mesh = std::move(mesh);
    return result;
}

std::vector<const TextureEntry*> ModelTextureSlots(const CTrackPOD& track, const CTrackModel& model)
{
    // Names without a slot are dropped, so positions here need not match positions in the name
    // list.
    std::vector<const TextureEntry*> slots;
    for (const std::string& name : trackart::ModelTextureNames(model))
        if (const TextureEntry* entry = track.modelTextures.Get(track.FindModelTextureOrRaw("ART\\" + name)))
            slots.push_back(entry);
    return slots;
}

std::vector<std::string> ModelTexturesListedStale(const CTrackPOD& track, const CTrackModel& model,
                                                  const CTextureDB& modelTdb)
{
    std::vector<std::string> stale;
    for (const TextureEntry* entry : ModelTextureSlots(track, model)) {
        if (!entry->HasPixels() || entry->notLoaded)
            continue;
        const TextureDBEntry* listed = modelTdb.Find(entry->GetName());
        constexpr int kSide = trackart::kPlaceholderSide;
        // The pixel count is checked as well as the size because the comparison below reads 64 *
        // 64 = 4096 listed pixels.
        if (!listed || listed->width != kSide || listed->height != kSide ||
            listed->pixels.size() < std::size_t(kSide * kSide))
            continue;
        // The size tests come first: the pixels are compared only when the slot's entry is 64 x 64
        // too, so that both sides have the same layout.
        if (entry->GetWidth() != kSide || entry->GetHeight() != kSide ||
            !std::equal(listed->pixels.begin(), listed->pixels.begin() + kSide * kSide, entry->GetPixels()))
            stale.push_back(entry->GetName());
    }
    return stale;
}

namespace {

// The model whose mesh is the first an object is drawn with: its model, or
// the base of a Top-Crush whose cab has no mesh while the base has one.
const CTrackModel* ModelShownOfObject(const TrackObject& object)
{
    const CTrackModel* model = object.GetModel();
    // Other object types return their model even when it has no mesh, so callers must expect a
    // null displayMesh.
    if (!model || model->displayMesh || object.type != kObjectTopCrush)
        return model;
    // For a Top-Crush, GetModel gives the cab and GetCabModel the base.
    const CTrackModel* base = object.GetCabModel();
    return base && base->displayMesh ? base : model;
}

// The base a Top-Crush showing its cab draws under it, when it has a mesh.
const CTrackModel* ModelUnder(const TrackObject& object, const CTrackModel* shown)
{
    const CTrackModel* model = object.GetModel();
    // When the base already stands in for the cab it is the shown model, and returning it here
    // again would draw it twice.
    if (shown != model || object.type != kObjectTopCrush)
        return nullptr;
    const CTrackModel* base = object.GetCabModel();
    return base && base != model && base->displayMesh ? base : nullptr;
}

// The model whose vertices and facets the model's mesh shows.
const CTrackModel* MeshGeometry(const CTrackPOD& track, const CTrackModel* model)
{
    if (model && model->displayMesh && model->displaySource && !MeshSourceGone(track, *model))
        return model->displaySource;
    return model;
}

} // namespace

bool MeshSourceGone(const CTrackPOD& track, const CTrackModel& model)
{
    // Only the pointers are compared; displaySource is not read through, as the model it pointed
    // to may no longer exist.
    return model.displayMesh && model.displaySource &&
           track.models.Get(model.displaySourceSlot) != model.displaySource;
}

ObjectModelMeshes MeshesOfObject(const TrackObject& object)
{
    ObjectModelMeshes meshes;
    const CTrackModel* shown = ModelShownOfObject(object);
    if (!shown)
        return meshes;
    // The cast is unchecked, so displayMesh must hold a CPolyMesh or null.
    meshes.shown = static_cast<CPolyMesh*>(shown->displayMesh);
    if (const CTrackModel* base = ModelUnder(object, shown))
        meshes.under = static_cast<CPolyMesh*>(base->displayMesh);
    return meshes;
}

ObjectDrawnModels ModelsDrawnOfObject(const CTrackPOD& track, const TrackObject& object)
{
    const CTrackModel* shown = ModelShownOfObject(object);
    // Unlike the mesh query, this gives a shown model even when it has no mesh: MeshGeometry then
    // returns the model itself.
    return {MeshGeometry(track, shown), MeshGeometry(track, ModelUnder(object, shown))};
}
