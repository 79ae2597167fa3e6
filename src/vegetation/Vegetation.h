#pragma once

// The trees and grass of one track: the two painted masks (one per layer),
// the planting rules (colour classes with the models planted for them) and
// the planted result (species table, trees, grass clumps). The track owns one
// for its whole life; the vegetation dialog edits a copy (CopyFrom).

#include "platform/Blob.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum VegetationLayer : int
{
    kTreeLayer = 0,  // trees and bushes: rule letter 'v', mask suffix "_V"
    kGrassLayer = 1, // grass and scrub: rule letter 'g', mask suffix "_G"
};
inline constexpr int kVegetationLayerCount = 2;

inline constexpr int kMaxVegetationClasses = 16; // per layer
inline constexpr int kMaxVegetationEntries = 8;  // per class
inline constexpr int kMaxVegetationSpecies = 64; // stored
inline constexpr int kMaxPlantedSpecies = 60;    // made by one planting
inline constexpr int kMaxPlantedGrassSpecies = 16;
inline constexpr int kMaxPlantedTrees = 30000; // made by one planting
inline constexpr int kMaxFileTrees = 32768;    // accepted from a file
inline constexpr int kMaxGrassClumps = 2097152;
inline constexpr int kMaxClumpsPerTile = 1024;
inline constexpr int kMaxMaskSide = 16384;
inline constexpr int kMaxVegetationNameLength = 63; // models and species names
inline constexpr int kMaxVegetationClassNameLength = 31;
inline constexpr std::size_t kMaxErrorTextLength = 159;
// The project file refuses a vegetation image above this size.
inline constexpr std::size_t kMaxVegetationImageSize = 67108864;
// Positions are in 1/256 ft; one 32-ft terrain cell is 8192 of them.
inline constexpr int32_t kVegetationCellUnits = 8192;

enum VegetationCollide : int
{
    kCollideNone = 0,
    kCollideTrunk = 1,
    kCollideModel = 2,
};

// One model planted for a mask colour.
struct VegetationEntry
{
    std::string model;    // a model of the track's model table, no folder; at most 63 characters
    std::string farModel; // drawn in the distance instead; empty for none
    int weight = 1;       // the rule text accepts 1..1,000,000, the entry dialog 1..1000
    float scaleMin = 0.8f;
    float scaleMax = 1.25f;
    bool randomRotation = true;
    int collide = kCollideTrunk;
    float trunkDiameterFt = 0.0f; // 0 = automatic
    float trunkHeightFt = 0.0f;   // 0 = automatic
    float sinkFt = 0.0f;
    int detail = 0; // 0 sparse (always shown), 1 normal, 2 complex
    bool castShadow = true;
    float maxSlopeDeg = 0.0f; // 0 = no limit
    bool facing = false;      // always turns to the camera
    bool crossFade = true;    // cross-fades into its far card

    bool operator==(const VegetationEntry&) const = default;
};

// The defaults of a new entry, which differ between trees and grass.
void ResetEntry(VegetationEntry& entry, int layer);

// One mask colour and what grows on it.
struct VegetationClass
{
    std::array<uint8_t, 3> rgb{128, 128, 128};
    std::string name;                     // at most 31 characters
    float spacingFt = 18.0f;              // trees
    int density = 70;                     // trees, percent 0..100
    int perTile = 300;                    // grass, clumps per terrain tile 0..1024
    std::vector<VegetationEntry> entries; // at most 8

    bool operator==(const VegetationClass&) const = default;
};

void ResetClass(VegetationClass& vegetationClass);

enum VegetationSpeciesFlags : uint8_t
{
    kSpeciesCastShadow = 1,
    kSpeciesCrossFade = 4,
    kSpeciesFacing = 8,
};

// One distinct planted kind, made by planting from an entry.
struct VegetationSpecies
{
    std::string name;           // the entry's model, at most 63 characters
    std::string farModel;       // empty when the entry is facing
    uint8_t kind = 0;           // 0 tree, 1 grass
    uint8_t collide = 0;        // 0..2 for trees, 0 for grass
    uint8_t flags = 0;          // VegetationSpeciesFlags
    uint16_t trunkDiameter = 0; // 1/64 ft
    uint16_t trunkHeight = 0;   // 1/16 ft

    bool IsTree() const { return kind == 0; }
    bool IsGrass() const { return kind == 1; }
    bool operator==(const VegetationSpecies&) const = default;
};

struct PlantedTree
{
    int32_t x = 0; // 1/256 ft, 0 .. worldCells x 8192 - 1
    int32_t y = 0; // 1/256 ft, the model's base height
    int32_t z = 0; // 1/256 ft, 0 .. worldCells x 8192 - 1
    uint16_t species = 0;
    uint16_t rotation = 0; // 65,536 to a full turn
    uint16_t scale = 4096; // 1/4096, 256..65,535
    uint8_t detail = 0;    // 0..2

    bool operator==(const PlantedTree&) const = default;
};

struct GrassClump
{
    uint16_t tileX = 0; // the 32-ft terrain tile
    uint16_t tileZ = 0;
    uint16_t species = 0;
    uint8_t offsetX = 0; // 1/8 ft from the tile's corner
    uint8_t offsetZ = 0;
    int32_t y = 0;        // 1/256 ft
    uint8_t rotation = 0; // 256 to a full turn
    uint8_t scale = 0;    // the scale is 0.25 + value / 64

    bool operator==(const GrassClump&) const = default;
};

// The local date written into a vegetation file's information chunk.
struct VegetationDate
{
    int year = 2000;
    int month = 1;
    int day = 1;
};
VegetationDate LocalVegetationDate();

// The standard CRC-32 (zlib, PNG) of a byte block.
uint32_t VegetationCrc32(std::span<const uint8_t> bytes);

class CVegetation
{
public:
    CVegetation();
    ~CVegetation() = default;
    // Copies go through CopyFrom, which reports running out of memory.
    CVegetation(const CVegetation&) = delete;
    CVegetation& operator=(const CVegetation&) = delete;

    // Frees both masks, empties the planted result and restores the rule
    // defaults; the world size stays.
    void Clear();
    // Species, trees, clumps and the kept raw image; leaves read-only mode.
    void ClearPlanted();
    void ResetRules();

    // A deep copy of everything but the error text. On failure (out of
    // memory) the target is left as it was and false is returned.
    bool CopyFrom(const CVegetation& other);

    int GetWorldCells() const { return worldCells_; }
    // 256 or 512; a change of size clears everything first.
    bool SetWorldSize(int cells);
    // Succeeds only for 512 on a 256 world; positions are absolute, so every
    // planted record stays valid.
    bool EnlargeTo512(int cells);

    bool IsEmpty() const;

    // Masks: the whole image file as loaded (PNG or TGA bytes), or none.
    bool HasMask(int layer) const;
    const platform::Blob& GetMask(int layer) const;
    // ".PNG"; empty when there is no mask.
    const std::string& GetMaskTag(int layer) const;
    // Replaces the mask (the same blob is kept) and its tag (the extension
    // upper-cased with a leading dot, at most 7 characters); clears the
    // layer's from-pod flag. Layers other than 0 and 1 are ignored.
    void SetMask(int layer, platform::Blob mask, std::string_view extension);
    // Puts other bytes in place of a mask and keeps its tag and from-pod flag
    // (Enlarge World replaces each mask with its enlarged image).
    void ReplaceMaskBytes(int layer, platform::Blob mask);
    // CRC-32 of the mask's file bytes; 0 without a mask or for another layer.
    uint32_t GetMaskCrc(int layer) const;
    // Sets masksChanged when a recorded CRC is not 0 and differs from the mask's.
    void UpdateMasksChanged();

    // True when a species or an entry of any class names the model (case ignored).
    bool UsesModel(std::string_view modelName) const;

    // The MVEG image. image is cleared first; false on an invalid planted set
    // (see the file's rules) or when memory runs out. A read-only vegetation
    // gives its kept image unchanged.
    bool BuildVegetationFile(std::vector<uint8_t>& image, std::string_view worldName,
                             const VegetationDate& date) const;
    // Replaces rules and planted result from an MVEG image; keeps the masks
    // and the world size. False with nothing changed when the bytes are not an
    // MVEG image. Only running out of memory leaves an error text, which the
    // loaders treat as a failed load.
    bool ReadVegetationFile(std::span<const uint8_t> image);
    // Holds an image this version cannot edit, to be written back unchanged.
    bool KeepRawImage(std::span<const uint8_t> image);

    bool IsReadOnly() const { return readOnly_; }
    std::span<const uint8_t> GetRawImage() const { return rawImage_; }

    // Empty when the last read succeeded (at most 159 characters).
    const std::string& GetErrorText() const { return errorText_; }
    void SetErrorText(std::string_view text);
    // What the last read refused, kept raw or skipped; never fails a load.
    const std::string& GetReadNote() const { return readNote_; }

    // Raised by every edit made through this class, and unique across all
    // vegetation objects of the process, so a cache keyed by it (the view's
    // plant buckets and chunk lists) sees every change, in-place ones too.
    uint64_t GetRevision() const { return revision_; }
    // For code that writes the public fields directly: call after the edit.
    void MarkChanged();
    // The planted result through the model: each raises the revision.
    void SetPlanted(std::vector<VegetationSpecies> newSpecies, std::vector<PlantedTree> newTrees,
                    std::vector<GrassClump> newClumps);
    // False for an index outside the table.
    bool SetSpecies(std::size_t index, const VegetationSpecies& record);
    bool SetTree(std::size_t index, const PlantedTree& tree);
    bool SetClump(std::size_t index, const GrassClump& clump);

    // From-pod flag per layer: the mask was taken from the track's pod.
    std::array<bool, kVegetationLayerCount> maskFromPod{};

    // Rules.
    uint32_t seed = 1;
    float corridorFt = 40.0f;    // keep-out radius around courses and truck starts
    float objectMarginFt = 8.0f; // keep-out radius added around every object
    std::array<std::vector<VegetationClass>, kVegetationLayerCount> classes; // at most 16 each
    std::array<uint32_t, kVegetationLayerCount> maskCrc{};                   // the masks as last planted
    // The rules name a mask file for the layer.
    std::array<bool, kVegetationLayerCount> maskNamed{};
    bool masksChanged = false;

    // Planted result.
    std::vector<VegetationSpecies> species; // at most 64
    std::vector<PlantedTree> trees;
    std::vector<GrassClump> clumps;

private:
    void Swap(CVegetation& other) noexcept; // everything but the error texts

    std::array<platform::Blob, kVegetationLayerCount> mask_;
    std::array<std::string, kVegetationLayerCount> maskTag_;
    bool readOnly_ = false;
    std::vector<uint8_t> rawImage_;
    std::string errorText_;
    std::string readNote_;
    int worldCells_ = 256;
    uint64_t revision_ = 0;
};
