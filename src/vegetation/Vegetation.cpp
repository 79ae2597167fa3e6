/*
 * Holds one track's masks, planting rules and planted result, and stamps changes with a revision
 * number drawn from a process-wide counter. The setters write a record and then renew the stamp,
 * while the clearing methods restore defaults and release storage. CopyFrom fills a separate
 * object and exchanges contents through Swap, so a field added to the class has to be handled in
 * both. Mask CRCs recorded in maskCrc are compared with the current bytes to notice a mask that
 * differs from the recorded one.
 */
#include "vegetation/Vegetation.h"

#include "platform/NumberText.h"

#include <atomic>
#include <ctime>
#include <new>
#include <utility>

namespace {

// Each entry is the effect of eight single-bit steps on one byte value, using the bit-reversed
// CRC-32 polynomial, so VegetationCrc32 can take a whole byte per lookup.
constexpr std::array<uint32_t, 256> MakeCrcTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

bool ValidLayer(int layer)
{
    return layer == kTreeLayer || layer == kGrassLayer;
}

// GetMask and GetMaskTag return references, so a layer out of range needs objects that outlive the
// call.
const platform::Blob kNoMask;
const std::string kNoTag;

// One counter for the process, so no two vegetation objects share a revision.
std::atomic<uint64_t> g_revisions{0};

} // namespace

uint32_t VegetationCrc32(std::span<const uint8_t> bytes)
{
    // Starting and finishing with all bits inverted gives 0 for an empty block, the same value
    // GetMaskCrc returns for no mask.
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t b : bytes)
        crc = kCrcTable[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

VegetationDate LocalVegetationDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // When the conversion fails, the defaults of VegetationDate are returned. On success the year
    // is counted from 1900 and the month from 0, hence the additions below.
    if (localtime_r(&now, &local) == nullptr)
        return {};
    return VegetationDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

void ResetEntry(VegetationEntry& entry, int layer)
{
    entry = VegetationEntry{};
    entry.collide = layer == kTreeLayer ? kCollideTrunk : kCollideNone;
    entry.castShadow = layer == kTreeLayer;
}

void ResetClass(VegetationClass& vegetationClass)
{
    vegetationClass = VegetationClass{};
}

CVegetation::CVegetation()
{
    MarkChanged();
}

void CVegetation::MarkChanged()
{
    // The atomic increment hands each caller its own number, even from several threads. The first
    // is 1, so a constructed object has moved off the initial 0.
    revision_ = ++g_revisions;
}

void CVegetation::SetPlanted(std::vector<VegetationSpecies> newSpecies, std::vector<PlantedTree> newTrees,
                             std::vector<GrassClump> newClumps)
{
    species = std::move(newSpecies);
    trees = std::move(newTrees);
    clumps = std::move(newClumps);
    MarkChanged();
}

bool CVegetation::SetSpecies(std::size_t index, const VegetationSpecies& record)
{
    // A refused index returns before MarkChanged, so caches keyed by the revision are not rebuilt
    // for nothing.
    if (index >= species.size())
        return false;
    species[index] = record;
    MarkChanged();
    return true;
}

bool CVegetation::SetTree(std::size_t index, const PlantedTree& tree)
{
    if (index >= trees.size())
        return false;
    trees[index] = tree;
    MarkChanged();
    return true;
}

bool CVegetation::SetClump(std::size_t index, const GrassClump& clump)
{
    if (index >= clumps.size())
        return false;
    clumps[index] = clump;
    MarkChanged();
    return true;
}

void CVegetation::Clear()
{
    MarkChanged();
    for (int layer = 0; layer < kVegetationLayerCount; ++layer) {
        mask_[layer].reset();
        maskTag_[layer].clear();
        maskFromPod[layer] = false;
    }
    ClearPlanted();
    ResetRules();
    masksChanged = false;
    errorText_.clear();
}

void CVegetation::ClearPlanted()
{
    MarkChanged();
    // Swapping with empty containers gives the memory back.
    std::vector<VegetationSpecies>().swap(species);
    std::vector<PlantedTree>().swap(trees);
    std::vector<GrassClump>().swap(clumps);
    std::vector<uint8_t>().swap(rawImage_);
    // Read-only mode goes together with the raw image, which has just been dropped.
    readOnly_ = false;
}

void CVegetation::ResetRules()
{
    MarkChanged();
    seed = 1;
    corridorFt = 40.0f;
    objectMarginFt = 8.0f;
    for (auto& layerClasses : classes)
        std::vector<VegetationClass>().swap(layerClasses);
    maskCrc = {};
    maskNamed = {};
}

// revision_ is left out, so each object keeps its own stamp and the caller has to renew it after
// the exchange.
void CVegetation::Swap(CVegetation& other) noexcept
{
    using std::swap;
    swap(maskFromPod, other.maskFromPod);
    swap(seed, other.seed);
    swap(corridorFt, other.corridorFt);
    swap(objectMarginFt, other.objectMarginFt);
    swap(classes, other.classes);
    swap(maskCrc, other.maskCrc);
    swap(maskNamed, other.maskNamed);
    swap(masksChanged, other.masksChanged);
    swap(species, other.species);
    swap(trees, other.trees);
    swap(clumps, other.clumps);
    swap(mask_, other.mask_);
    swap(maskTag_, other.maskTag_);
    swap(readOnly_, other.readOnly_);
    swap(rawImage_, other.rawImage_);
    swap(worldCells_, other.worldCells_);
}

bool CVegetation::CopyFrom(const CVegetation& other)
{
    // Copying onto itself succeeds without raising the revision, as nothing changes.
    if (&other == this)
        return true;
    try {
        // Built aside, so running out of memory half-way leaves this one whole.
        CVegetation staged;
        staged.maskFromPod = other.maskFromPod;
        staged.seed = other.seed;
        staged.corridorFt = other.corridorFt;
        staged.objectMarginFt = other.objectMarginFt;
        staged.classes = other.classes;
        staged.maskCrc = other.maskCrc;
        staged.maskNamed = other.maskNamed;
        staged.masksChanged = other.masksChanged;
        staged.species = other.species;
        staged.trees = other.trees;
        staged.clumps = other.clumps;
        // Mask blobs never change once made, so the copy can share them.
        staged.mask_ = other.mask_;
        staged.maskTag_ = other.maskTag_;
        staged.readOnly_ = other.readOnly_;
        staged.rawImage_ = other.rawImage_;
        staged.worldCells_ = other.worldCells_;
        // Everything that allocates is done by now. The old contents move into staged and are
        // freed with it.
        Swap(staged);
        MarkChanged();
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool CVegetation::SetWorldSize(int cells)
{
    if (cells != 256 && cells != 512)
        return false;
    // Asking for the current size succeeds and keeps the contents; only a real change clears them.
    if (cells != worldCells_) {
        Clear();
        worldCells_ = cells;
        MarkChanged();
    }
    return true;
}

bool CVegetation::EnlargeTo512(int cells)
{
    if (cells != 512 || worldCells_ != 256)
        return false;
    worldCells_ = 512;
    MarkChanged();
    return true;
}

// Only masks, classes, trees, clumps and a kept raw image count. A changed seed or margin, or a
// species table on its own, still leaves the object empty.
bool CVegetation::IsEmpty() const
{
    for (int layer = 0; layer < kVegetationLayerCount; ++layer)
        if (mask_[layer] || !classes[layer].empty())
            return false;
    return trees.empty() && clumps.empty() && rawImage_.empty();
}

bool CVegetation::HasMask(int layer) const
{
    return ValidLayer(layer) && mask_[layer] != nullptr;
}

const platform::Blob& CVegetation::GetMask(int layer) const
{
    return ValidLayer(layer) ? mask_[layer] : kNoMask;
}

const std::string& CVegetation::GetMaskTag(int layer) const
{
    return ValidLayer(layer) ? maskTag_[layer] : kNoTag;
}

void CVegetation::SetMask(int layer, platform::Blob mask, std::string_view extension)
{
    MarkChanged();
    if (!ValidLayer(layer))
        return;
    // Passing the blob already held skips the assignment, but the tag is still rebuilt and the
    // from-pod flag cleared.
    if (!platform::SameBlob(mask_[layer], mask))
        mask_[layer] = std::move(mask);
    maskTag_[layer].clear();
    maskFromPod[layer] = false;
    // A null mask ends up without a tag, whatever extension was passed.
    if (mask_[layer] && !extension.empty()) {
        std::string tag = platform::AsciiUpper(extension);
        if (tag.front() != '.')
            tag.insert(tag.begin(), '.');
        // The dot counts towards the seven: "tga" becomes ".TGA", and ".jpeg2000" is cut to
        // ".JPEG20".
        if (tag.size() > 7)
            tag.resize(7);
        maskTag_[layer] = std::move(tag);
    }
}

void CVegetation::ReplaceMaskBytes(int layer, platform::Blob mask)
{
    MarkChanged();
    if (ValidLayer(layer))
        mask_[layer] = std::move(mask);
}

uint32_t CVegetation::GetMaskCrc(int layer) const
{
    if (!HasMask(layer))
        return 0;
    return VegetationCrc32(platform::BlobBytes(mask_[layer]));
}

void CVegetation::UpdateMasksChanged()
{
    for (int layer = 0; layer < kVegetationLayerCount; ++layer)
        if (maskCrc[layer] != 0 && maskCrc[layer] != GetMaskCrc(layer) && !masksChanged) {
            masksChanged = true;
            MarkChanged();
        }
}

bool CVegetation::UsesModel(std::string_view modelName) const
{
    // Entries without a far model hold an empty name, so an empty query would match them and
    // report a use that does not exist.
    if (modelName.empty())
        return false;
    auto same = [&](const std::string& name) { return platform::EqualsNoCase(name, modelName); };
    for (const auto& kind : species)
        if (same(kind.name) || same(kind.farModel))
            return true;
    for (const auto& layerClasses : classes)
        for (const auto& vegetationClass : layerClasses)
            for (const auto& entry : vegetationClass.entries)
                if (same(entry.model) || same(entry.farModel))
                    return true;
    return false;
}

void CVegetation::SetErrorText(std::string_view text)
{
    // Longer text is cut at the limit by bytes; shorter text is taken whole.
    errorText_.assign(text.substr(0, kMaxErrorTextLength));
}
