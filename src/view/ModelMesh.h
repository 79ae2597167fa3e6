#pragma once

// The display mesh of a track model: integer positions for the software
// renderer made by an order-keeping rounding, the exact positions for the
// OpenGL renderer, and the textures of its facets in the model list.

#include "render/PolyMesh.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class CTrackPOD;
class CTrackModel;
class TextureEntry;
class TrackObject;

// Maps each value (1/64 units) to floor(v / 64) or ceil(v / 64): as close as
// possible, never swapping two distinct values and merging two only when no
// order-keeping choice avoids it. Reads count values every stride entries and
// writes every outStride entries.
void QuantizeModelCoordinates(std::span<const int32_t> values, int count, int stride, std::span<int32_t> out,
                              int outStride);

struct ModelMeshBuild
{
    std::unique_ptr<CPolyMesh> mesh;
    std::vector<int32_t> positions; // exact x, z, height per vertex (1/64 units), for the OpenGL renderer
    int vertexCount = 0;
    // The model the mesh was built from when it is another one (the first
    // keyframe's model), and its slot.
    const CTrackModel* source = nullptr;
    long sourceSlot = -1;
};

// Builds the mesh of a model (from its first keyframe's model when the track
// has it); adds the facets' textures to the model list and binds the mesh to
// it. No mesh without vertices or facets. A keyframe model stands on the base
// of that first frame while the track holds its vertices, else on its own.
ModelMeshBuild BuildModelMeshData(CTrackPOD& track, CTrackModel& model, CTextureDB& modelTdb);

// The model texture slots of the textures the model names, in its order.
std::vector<const TextureEntry*> ModelTextureSlots(const CTrackPOD& track, const CTrackModel& model);
// The model list names of the model's textures that are listed as their
// placeholder was (64 x 64) while their slot now holds other pixels: slots
// read again since the list was filled.
std::vector<std::string> ModelTexturesListedStale(const CTrackPOD& track, const CTrackModel& model,
                                                  const CTextureDB& modelTdb);

// The model meshes an object is drawn with: its model's, and for a Top-Crush
// showing its cab, the base drawn under it (the software frame draws both,
// OpenGL the first). A cab without a mesh (its frames missing) leaves the base
// as the first, so the object never vanishes. Both null for an object without
// a model.
struct ObjectModelMeshes
{
    CPolyMesh* shown = nullptr;
    CPolyMesh* under = nullptr;
};
ObjectModelMeshes MeshesOfObject(const TrackObject& object);

// The models whose vertices and facets those meshes show: for a keyframed
// cab, the first frame its mesh was built from while the track still holds
// it, with the base under it; a model drawn as itself is its own. Click
// picking and the selection outline read them, so that they follow what is
// drawn. No model is looked up by name: the frame is the one kept when the
// mesh was built. Both null for an object without a model.
struct ObjectDrawnModels
{
    const CTrackModel* shown = nullptr;
    const CTrackModel* under = nullptr;
    std::array<const CTrackModel*, 2> Both() const { return {shown, under}; }
};
ObjectDrawnModels ModelsDrawnOfObject(const CTrackPOD& track, const TrackObject& object);

// The model's mesh was built from another model that its slot no longer
// holds (a frame cut since): the mesh shows what the track has lost.
bool MeshSourceGone(const CTrackPOD& track, const CTrackModel& model);
