#pragma once

// One 3-D model of the track: a slot of the model table or the backdrop. It
// keeps the whole model file as read, because the pod takes it unchanged.
// The .BIN and LightWave parsers fill the vertices and facets.

#include "platform/Blob.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class ByteWriter;
class FolderNames;
}
class CTrackPOD;
class CVegetation;

inline constexpr int kMaxModelVertices = 64000;

// A model point as the files give it: y is the height, x and z run across
// the ground. Whatever places a model in the world (the view's meshes, the
// renderers) takes the point as (x, z, y), with the height last.
struct ModelVertex
{
    int32_t x = 0; // 1/128 ft
    int32_t z = 0;
    int32_t y = 0; // height
};

struct ModelFacet
{
    std::string textureName; // at most 31 characters; empty for no texture
    uint16_t kind = 0;       // the record opcode it came from
    uint16_t pointCount = 0; // 0..4
    int32_t vertices[4] = {0, 0, 0, 0};
    int16_t uv[4][2] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}};
    // LightWave faces have no texture: they carry their surface number and
    // that surface's colour (B, G, R) instead. Both stay 0 for .BIN faces.
    uint32_t surface = 0;
    std::array<uint8_t, 3> colour{0, 0, 0};
};

class CTrackModel
{
public:
    static constexpr int kNameCapacity = 32;
    static constexpr std::size_t kSourcePathCapacity = 260;
    static constexpr std::size_t kWarningCapacity = 256;

    // Sets the name (31 characters) and drops the file and everything parsed from it.
    void Reset(std::string_view name);

    // Reset(name), then reads byteCount bytes of the file and parses them as a
    // .BIN (first word 20, 32 or 65) or LightWave LWOB ("FORM") model. False
    // without a file, for fewer than 4 bytes, a short read, a .BIN of 16 bytes
    // or less or an unknown first word. A damaged model still loads as far as
    // it goes: true, with the first problem in the warning.
    bool LoadFromFile(std::istream* file, std::string_view name, std::size_t byteCount);
    // The same for bytes held in memory (a pod entry); the blob is kept as the file.
    bool LoadFromBlob(platform::Blob file, std::string_view name);
    bool LoadFromBytes(std::span<const uint8_t> bytes, std::string_view name);

    // Writes the whole file as read; false without one (or when the stream fails).
    bool WriteFileData(std::ostream& out) const;
    bool WriteFileData(platform::ByteWriter& out) const;

    const std::string& GetName() const { return name_; }
    const platform::Blob& GetFileData() const { return file_; }
    std::size_t GetFileSize() const { return platform::BlobSize(file_); }
    int GetVertexCount() const { return static_cast<int>(vertices_.size()); }
    const ModelVertex* GetVertex(int n) const;
    int GetFacetCount() const { return static_cast<int>(facets_.size()); }
    const ModelFacet* GetFacet(int n) const;
    bool HasWarning() const { return !warning_.empty(); }
    const std::string& GetWarning() const { return warning_; }
    // min(0, lowest vertex height) - 31, in 1/128 ft: what its own file gives,
    // or for a keyframe model the base of the first frame it stands on.
    int32_t GetBase() const { return base_; }
    // Both bases, as a file whose lowest point gives this value would set them.
    void SetBase(int32_t value) { base_ = fileBase_ = value; }
    // A keyframe model stands on the base of its first frame while the track
    // holds that frame's vertices, else (frame null) on its own file's base, as
    // a track opened without the frame gives it.
    void StandOnFrame(const CTrackModel* frame) { base_ = frame ? frame->GetBase() : fileBase_; }
    // The further frame names of the model's animated textures, each followed by ';'.
    const std::string& GetAnimatedTextureNames() const { return animationNames_; }

    // Keeps the path and its last-write time when the path is not empty, is
    // shorter than 260 characters and the file can be queried; clears the
    // pod surface-mesh flag either way.
    void SetSourcePath(std::string_view path);
    const std::string& GetSourcePath() const { return sourcePath_; }
    // The kept source file's last-write time differs from the one kept.
    bool HasChangedOnDisk() const;
    // The ".SRF" surface mesh beside the source file (its name matched with
    // case ignored), or no value.
    std::optional<std::string> FindSurfaceMeshFile() const;
    bool HasSurfaceMesh() const;
    // Set by the pod reader when the pod the model came from holds its surface mesh.
    void SetPodSurfaceMesh(bool value) { podSurfaceMesh_ = value; }
    bool HasPodSurfaceMesh() const { return podSurfaceMesh_; }

    // Keyframe files name the models that are their frames.
    int GetAnimationNameCount() const;
    // Keyframe name n, upper-cased; no value outside 0..count-1.
    std::optional<std::string> GetAnimationName(int n) const;

    // The view's mesh built from this model; not owned here.
    void* displayMesh = nullptr;
    // The model whose vertices and facets that mesh shows when it is another
    // one (a keyframe file's first frame), and the model slot it stood in then.
    const CTrackModel* displaySource = nullptr;
    long displaySourceSlot = -1;

protected:
    bool ParseBin(std::span<const uint8_t> bytes);
    bool ImportLwob(std::span<const uint8_t> bytes);
    // Records the text unless a warning exists already (only the first problem is kept).
    void Warn(std::string_view text);
    void ComputeBase();

    int32_t base_ = 0;
    int32_t fileBase_ = 0;
    std::string animationNames_;
    bool podSurfaceMesh_ = false;
    std::string name_;
    std::string sourcePath_;
    std::optional<std::filesystem::file_time_type> sourceTime_;
    platform::Blob file_;
    std::vector<ModelVertex> vertices_;
    std::vector<ModelFacet> facets_;
    std::string warning_;
};

// ---- .BIN record stream ----

// BinRecordBytes results besides a length.
inline constexpr int64_t kBinRecordUnknown = -1;
inline constexpr int64_t kBinRecordRestOfFile = -2; // opcode 38
inline constexpr int64_t kBinRecordPastEnd = 0xFFFFFFFF;

// The length in words of the record at the start of record (the bytes from
// the record to the end of the data), for the records the model parser
// skips: 0 when the record or its count runs past the end, -1 for an
// unknown opcode.
int BinRecordLength(std::span<const uint8_t> record);
// The length in bytes of the record at offset, for the instancing check:
// kBinRecordUnknown, kBinRecordRestOfFile, or kBinRecordPastEnd when the
// record runs past the end or its length overflows.
int64_t BinRecordBytes(std::span<const uint8_t> bytes, std::size_t offset);

// The ".SRF" surface mesh beside a model file: the file's extension made
// ".SRF", its name matched with case ignored; no value when there is none.
// With names, the folder's names are taken from those listings.
std::optional<std::string> FindSurfaceMeshBeside(std::string_view modelPath,
                                                 platform::FolderNames* names = nullptr);

// ---- Keyframe files (first word 32: 16-byte names, 65: 64-byte names) ----

int CountKeyframeNames(std::span<const uint8_t> bytes);
// Name n as stored (not upper-cased).
std::optional<std::string> GetBinKeyframeName(std::span<const uint8_t> bytes, int n);
// Name 0 when it exists and is not empty.
std::optional<std::string> GetBinFirstKeyframeName(std::span<const uint8_t> bytes);

// ---- Instancing ----

// Whether a texture a model names can be loaded; empty means no test.
using ModelTextureTest = std::function<bool(std::string_view name)>;

// Whether the game can draw many copies of the model cheaply. On a refusal
// the reason (when asked for) says why.
bool CheckModelInstancing(std::span<const uint8_t> bytes, std::string* reason,
                          const ModelTextureTest& textureTest = {});
bool CheckMaterialFacet(bool materialSeen, uint32_t flags, std::string* reason);
bool IsInstancedFaceOpcode(uint32_t opcode);
// The texture test the track passes: a name without a slot counts as loadable.
bool IsModelTextureLoadable(std::string_view name, const CTrackPOD& track);

struct VegetationModelProblem
{
    std::string model; // at most 63 characters
    bool grass = false;
    std::string reason; // at most 199 characters
};

// The vegetation models (of the species, or of the rule entries when nothing
// is planted) that the game cannot instance, at most capacity of them.
std::vector<VegetationModelProblem> CollectVegetationModelsNotInstancing(const CTrackPOD& track,
                                                                         const CVegetation& vegetation,
                                                                         std::size_t capacity);

// ---- Probes of .BIN files that begin with MAGNIFY and a vertex list ----

// The smallest file y over the vertices (not halved) and that height scaled
// by the model's scale (16.16). Either output may be null.
bool GetBinModelLowestY(std::span<const uint8_t> bytes, int32_t* lowest, int32_t* scaled);

// The collision cylinder of a tree model, in the model's scaled units.
struct TrunkExtents
{
    int32_t base = 0;
    int32_t top = 0;
    int32_t half = 0; // the larger horizontal extent, halved
    int32_t radius = 0;
    int32_t height = 0;
    bool automatic = false;
    bool baseFound = false; // at least three vertices at the model's base
    int32_t baseSpread = 0; // their larger horizontal extent
    bool distinctTrunk = false;
};

// trunkDiameter in 1/64 ft and trunkHeight in 1/16 ft; 0 means automatic.
// noScan skips the search for a trunk among the lowest vertices.
bool ComputeTrunkExtents(std::span<const uint8_t> bytes, bool noScan, int32_t trunkDiameter,
                         int32_t trunkHeight, TrunkExtents& out);

struct TrunkFeet
{
    double diameter = 0.0;
    double height = 0.0;
    double base = 0.0;
};
// baseOffset in 1/256 ft (the tree's y), scale with 4096 = 1.0.
TrunkFeet TrunkExtentsToFeet(const TrunkExtents& extents, double baseOffset, double scale);

// The name of the first texture the model's faces use, or no value.
std::optional<std::string> GetBinModelFirstTexture(std::span<const uint8_t> bytes);
