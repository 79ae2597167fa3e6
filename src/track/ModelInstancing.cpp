// Whether the game can instance a model: draw many copies of it in one go,
// which the vegetation relies on. The game instances only plain textured
// faces over one vertex list with a small set of material flags.

#include "platform/Endian.h"
#include "platform/NumberText.h"
#include "track/NameRule.h"
#include "track/TrackModel.h"
#include "track/TrackPOD.h"
#include "vegetation/Vegetation.h"

#include <cstdio>

namespace {

// The flags an instanced material may have. Both flags named below are among them, so their
// combination needs a test of its own.
constexpr uint32_t kAllowedMaterialFlags = 0x108B;
constexpr uint32_t kMaterialAlphaTest = 0x08;
constexpr uint32_t kMaterialTwoSided = 0x80;
constexpr std::size_t kProblemNameLength = 63;
constexpr std::size_t kProblemReasonLength = 199;

// Text past 511 characters is cut. The arguments go straight to snprintf, so they must match the
// format, and strings must be passed as C strings.
std::string Format(const char* format, auto... args)
{
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

// Does no bounds check: the caller must have made sure that four bytes exist at the offset.
uint32_t U32(std::span<const uint8_t> bytes, std::size_t offset)
{
    return platform::ReadU32LE(bytes.data() + offset);
}

int32_t S32(std::span<const uint8_t> bytes, std::size_t offset)
{
    return static_cast<int32_t>(U32(bytes, offset));
}

// Returns false so that a check can store its reason and leave in one statement. A null reason is
// allowed and only loses the text.
bool Refuse(std::string* reason, std::string text)
{
    if (reason)
        *reason = std::move(text);
    return false;
}

// The length the records walk covers: up to the first terminator (included),
// an opcode 38 (which takes the rest) or the first record that does not fit.
std::size_t WalkedLength(std::span<const uint8_t> bytes)
{
    std::size_t offset = 0;
    // The subtraction is unsigned, so offset must not pass the end; a record that does not fit
    // stops the walk before it is added.
    while (bytes.size() - offset >= 4) {
        if (U32(bytes, offset) == 0)
            return offset + 4;
        const int64_t length = BinRecordBytes(bytes, offset);
        if (length == kBinRecordRestOfFile)
            return bytes.size();
        if (length < 0 || length == kBinRecordPastEnd)
            break;
        offset += static_cast<std::size_t>(length);
    }
    return offset;
}

} // namespace

// The face records that need no material check. CheckModelInstancing reads them all in one layout:
// the point count at byte 4 and 12-byte points from byte 24. Opcode 64 shares that layout but is
// kept out, because it must also pass CheckMaterialFacet.
bool IsInstancedFaceOpcode(uint32_t opcode)
{
    switch (opcode) {
    case 14:
    case 17:
    case 24:
    case 30:
    case 34:
    case 41:
    case 51:
    case 52:
    case 56:
        return true;
    default:
        return false;
    }
}

// Judges a material facet by the flags of the latest material record. Flags 0x88 pass, being
// two-sided with alpha-test; 0x80 alone is refused by the second flag test, and 0x04 by the mask.
bool CheckMaterialFacet(bool materialSeen, uint32_t flags, std::string* reason)
{
    if (!materialSeen)
        return Refuse(reason, "a material facet with no material before it (malformed model)");
    if (flags & ~kAllowedMaterialFlags)
        return Refuse(reason,
                      Format("its material flags 0x%04X are not instanceable (blend, additive, reflect, "
                             "fresnel, nozwrite, emissive, tint and alpharef all keep a model off "
                             "instancing)",
                             flags));
    if ((flags & kMaterialTwoSided) && !(flags & kMaterialAlphaTest))
        return Refuse(reason, "its material is two-sided without alpha-test (double-sided opaque has no "
                              "instanced slot)");
    return true;
}

// Walks the records in order while remembering the current vertex list, texture and material, and
// stops at the first thing that rules instancing out, so reason names one problem even if there
// are more. Reason is written only on refusal. A model passes when the walk ends with at least one
// face accepted.
bool CheckModelInstancing(std::span<const uint8_t> bytes, std::string* reason,
                          const ModelTextureTest& textureTest)
{
    if (bytes.size() < 4)
        return Refuse(reason, "the model has no data");
    // Only 20 can lead to a pass. It is stepped over below as an 8-byte record, while a model that
    // starts with 32 or 65 is walked from offset 0 and refused there as a keyframe.
    const uint32_t first = U32(bytes, 0);
    if (first != 20 && first != 32 && first != 65)
        return Refuse(reason,
                      Format("the game will not load it at all (its first record, opcode %d, is neither "
                             "MAGNIFY nor a keyframe)",
                             static_cast<int>(first)));

    // Limits all the checks to what the records walk covers, so bytes after the terminator cannot
    // make a record look complete.
    const std::size_t walked = WalkedLength(bytes);
    const std::span<const uint8_t> data = bytes.first(walked);
    bool haveVertices = false;
    int64_t firstIndex = 0;
    int64_t vertexCount = 0;
    bool textureSeen = false;
    bool materialSeen = false;
    uint32_t materialFlags = 0;
    int drawable = 0;

    std::size_t offset = first == 20 ? 8 : 0;
    // The first half of the condition matters for a tiny model: starting at 8 with less than that
    // walked, the unsigned subtraction would wrap.
    while (offset <= walked && walked - offset >= 4) {
        // Reaches from this record to the end of the walked data, not just to the record's own
        // end, so the size tests below ask whether the model has enough bytes left.
        const std::span<const uint8_t> record = data.subspan(offset);
        const uint32_t opcode = U32(record, 0);
        if (opcode == 0)
            break;
        switch (opcode) {
        case 2:
            if (record.size() < 12)
                return Refuse(reason, "a vertex list runs past the end of the model");
            // Faces number their points from firstIndex. With a first index of 100 and 8 vertices,
            // 100 to 107 are valid and 108 is refused. A later list replaces both values for the
            // faces after it.
            firstIndex = S32(record, 4);
            vertexCount = S32(record, 8);
            // The sign is tested before the cast, and the product is taken in 64 bits, so a huge
            // count cannot wrap round to a small size.
            if (vertexCount < 0 || static_cast<uint64_t>(vertexCount) * 12 > record.size() - 12)
                return Refuse(reason, "a vertex list runs past the end of the model");
            haveVertices = true;
            break;
        case 3: {
            if (record.size() < 12)
                return Refuse(reason, "a normals list runs past the end of the model");
            const int32_t n = S32(record, 8);
            if (n < 0 || static_cast<uint64_t>(n) * 12 > record.size() - 12)
                return Refuse(reason, "a normals list runs past the end of the model");
            break;
        }
        case 13:
        case 62: {
            // The two texture records differ only in the width of the name field, which starts at
            // byte 8 in both.
            const std::size_t field = opcode == 13 ? 16 : 64;
            if (record.size() < 8 + field)
                return Refuse(reason, "a texture record runs past the end of the model");
            std::string name;
            // Takes at most 31 characters even from the 64-byte field, the same limit
            // IsModelTextureLoadable uses. A field with no terminator is thus fine.
            for (std::size_t i = 0; i < field && i < 31 && record[8 + i] != 0; ++i)
                name += platform::AsciiUpper(static_cast<char>(record[8 + i]));
            if (name.empty())
                return Refuse(reason,
                              "a texture record has an empty name (the game cannot load art with no name)");
            // Without a texture test the name only has to be non-empty.
            if (textureTest && !textureTest(name))
                return Refuse(reason, Format("texture %s is not loadable", name.c_str()));
            textureSeen = true;
            break;
        }
        case 63:
            if (record.size() < 48)
                return Refuse(reason, "a material record runs past the end of the model");
            materialSeen = true;
            // Stays in force for later material facets until another material record replaces it.
            // Bad flags that no facet uses do not refuse the model.
            materialFlags = U32(record, 4);
            break;
        case 66:
            break;
        default:
            // Any opcode not named in this switch or in IsInstancedFaceOpcode is refused, so a new
            // record type has to be added explicitly to be let through.
            if (opcode != 64 && !IsInstancedFaceOpcode(opcode))
                return Refuse(reason,
                              Format("it uses a facet or record type the game cannot instance (opcode %d: "
                                     "flat-colour faces, alpha-blend, colour, texture-cycle, opacity and "
                                     "keyframe records all keep a model off instancing)",
                                     static_cast<int>(opcode)));
            if (opcode == 64 && !CheckMaterialFacet(materialSeen, materialFlags, reason))
                return false;
            {
                // Applies to material facets as well: a material does not stand in for a texture.
                if (!textureSeen)
                    return Refuse(reason, Format("a face (opcode %d) comes before any texture",
                                                 static_cast<int>(opcode)));
                if (record.size() < 24)
                    return Refuse(reason, "a face runs past the end of the model");
                // Read only after the 24-byte head is known to fit. The points themselves are
                // measured further down, once the count is known to be at least 3.
                const int32_t n = S32(record, 4);
                if (n < 3 || !haveVertices)
                    return Refuse(reason, Format("a face (opcode %d) has %d points or no vertex list",
                                                 static_cast<int>(opcode), n));
                if (static_cast<uint64_t>(n) * 12 > record.size() - 24)
                    return Refuse(reason, "a face runs past the end of the model");
                bool sameTexturePoint = true;
                for (int32_t i = 0; i < n; ++i) {
                    const std::size_t at = 24 + static_cast<std::size_t>(i) * 12;
                    // Worked out in 64 bits, since the difference of two 32-bit values can
                    // overflow. The message shows this relative index, not the one stored in the
                    // file.
                    const int64_t index = int64_t(S32(record, at)) - firstIndex;
                    if (index < 0 || index >= vertexCount)
                        return Refuse(reason,
                                      Format("a face has a vertex index (%lld) outside its vertex list",
                                             static_cast<long long>(index)));
                    // Compares the raw texture coordinates with those of the first point, which
                    // lie at 28 and 32. One differing corner is enough to clear the flag.
                    if (U32(record, at + 4) != U32(record, 28) || U32(record, at + 8) != U32(record, 32))
                        sameTexturePoint = false;
                }
                // Only these two opcodes are refused for it; other faces may have all their
                // corners on one texture point.
                if ((opcode == 17 || opcode == 51) && sameTexturePoint)
                    return Refuse(reason,
                                  "it uses the transparent-face glass trick (a face with all its corners on "
                                  "one texture point), which the game draws per object");
                ++drawable;
            }
            break;
        }
        // Measured against the whole walked data. A length of zero or less would not move the walk
        // forward, so it ends here and the faces counted so far decide.
        const int64_t length = BinRecordBytes(data, offset);
        if (length <= 0 || length == kBinRecordPastEnd)
            break;
        offset += static_cast<std::size_t>(length);
    }
    if (drawable == 0)
        return Refuse(reason, "it has no drawable face");
    return true;
}

// Only a texture that is found and marked as not loaded counts against the model. A name with no
// entry passes, so an unknown texture is not reported.
bool IsModelTextureLoadable(std::string_view name, const CTrackPOD& track)
{
    const std::string cut(name.substr(0, std::min<std::size_t>(name.size(), 31)));
    const int slot = track.FindModelTextureOrRaw(cut);
    const TextureEntry* texture = slot >= 0 ? track.modelTextures.Get(slot) : nullptr;
    return !texture || !texture->notLoaded;
}

// Gathers the model names the vegetation uses, drops the repeats and runs CheckModelInstancing on
// each. The result follows the order of the vegetation's lists and holds at most capacity
// problems; a capacity of zero returns at once.
std::vector<VegetationModelProblem> CollectVegetationModelsNotInstancing(const CTrackPOD& track,
                                                                         const CVegetation& vegetation,
                                                                         std::size_t capacity)
{
    std::vector<VegetationModelProblem> problems;
    if (capacity < 1)
        return problems;

    // The name only borrows the vegetation's text, which must stay unchanged during the call.
    // Results get their own copies.
    struct Named
    {
        std::string_view name;
        bool grass;
    };
    std::vector<Named> names;
    // The classes are read only when there are no species; the two sources are never mixed.
    if (!vegetation.species.empty()) {
        for (const VegetationSpecies& species : vegetation.species)
            names.push_back({species.name, species.IsGrass()});
    } else {
        for (int layer : {int(kTreeLayer), int(kGrassLayer)}) {
            for (const VegetationClass& vegetationClass : vegetation.classes[layer])
                for (const VegetationEntry& entry : vegetationClass.entries)
                    names.push_back({entry.model, layer == kGrassLayer});
        }
    }

    const ModelTextureTest loadable = [&track](std::string_view texture) {
        return IsModelTextureLoadable(texture, track);
    };
    std::vector<Named> seen;
    for (const Named& named : names) {
        if (named.name.empty())
            continue;
        bool repeated = false;
        // Names match without regard to case, but a model used both as tree and as grass stays in
        // twice, so each use gets its own entry.
        for (const Named& earlier : seen)
            repeated = repeated ||
                       (earlier.grass == named.grass && platform::EqualsNoCase(earlier.name, named.name));
        if (repeated)
            continue;
        seen.push_back(named);

        const CTrackModel* model = track.models.Get(track.FindModel(named.name));
        // A name with no model, or a model without file data, has no records to judge and is
        // passed over instead of reported.
        if (!model || !model->GetFileData())
            continue;
        std::string reason;
        if (CheckModelInstancing(platform::BlobBytes(model->GetFileData()), &reason, loadable))
            continue;
        // Tested only after a refusal, so models that pass use up none of the capacity.
        if (problems.size() >= capacity)
            continue;
        VegetationModelProblem problem;
        problem.model = std::string(named.name.substr(0, std::min(named.name.size(), kProblemNameLength)));
        problem.grass = named.grass;
        problem.reason = reason.substr(0, std::min(reason.size(), kProblemReasonLength));
        problems.push_back(std::move(problem));
    }
    return problems;
}
