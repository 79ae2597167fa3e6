/*
 * Holds one texture's pixels and properties and converts them to and from byte streams. Pixels and
 * properties travel separately: ReadPixels and WritePixels handle the raw image, while the two
 * record functions carry the name, surface type and grip depth. Names entering an entry are cut to
 * the same length, and a pixel copy or read that fails leaves no pixels rather than part of an
 * image.
 */
#include "track/TextureEntry.h"

#include "track/PascalString.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace {

constexpr const char* kSurfaceTypeNames[kSurfaceTypeCount] = {
    "Default", "Cement", "Dirt", "Water", "Mud",  "Sand",  "Grass",
    "Gravel",  "Ice",    "Snow", "Metal", "Wood", "Rocks",
};

constexpr int kMaxGripDepth = 99;

// Cuts at the first NUL, then to 31 characters, so the name and a terminator fit in 32.
std::string CutName(std::string_view name)
{
    if (auto nul = name.find('\0'); nul != std::string_view::npos)
        name = name.substr(0, nul);
    return std::string(name.substr(0, std::min<std::size_t>(name.size(), TextureEntry::kNameCapacity - 1)));
}

// width x height, or 0 when either is not positive.
std::size_t PixelCount(int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0;
    // Both factors are widened before multiplying, so 65536 x 65536 does not overflow an int.
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

} // namespace

const char* SurfaceTypeName(int type)
{
    return type >= 0 && type < kSurfaceTypeCount ? kSurfaceTypeNames[type] : "";
}

// With slot 5 deleted, 0x3004 stays, 0x3005 becomes 0x3000 and 0x3007 becomes 0x3006. A negative
// deletedSlot changes nothing.
uint16_t RenumberCellAfterTextureDelete(uint16_t cell, int deletedSlot)
{
    const int slot = cell & 0x0FFF;
    const uint16_t flags = cell & 0xF000;
    if (deletedSlot < 0 || slot < deletedSlot)
        return cell;
    if (slot == deletedSlot)
        return flags;
    return static_cast<uint16_t>(flags | (slot - 1));
}

void TextureEntry::Set(std::string_view name, int width, int height, const uint8_t* pixels)
{
    // The name may be this entry's own; cut it before the field changes.
    std::string newName = CutName(name);
    name_ = std::move(newName);
    width_ = width;
    height_ = height;
    placeholder = false;
    // The old pixels go before the new ones are copied, so the source must lie outside this entry.
    // A failed allocation leaves the new name and size in place with no pixels.
    pixels_.clear();
    pixels_.shrink_to_fit();
    const std::size_t count = PixelCount(width, height);
    if (!pixels || count == 0)
        return;
    try {
        pixels_.assign(pixels, pixels + count);
    } catch (const std::bad_alloc&) {
        pixels_.clear();
    } catch (const std::length_error&) {
        pixels_.clear();
    }
}

const uint8_t* TextureEntry::GetPixels(int* width, int* height) const
{
    if (width)
        *width = width_;
    if (height)
        *height = height_;
    return pixels_.empty() ? nullptr : pixels_.data();
}

void TextureEntry::SetSurfaceType(int value)
{
    // The unsigned cast turns negatives into huge values, so one comparison rejects both ends.
    if (static_cast<unsigned>(value) < static_cast<unsigned>(kSurfaceTypeCount))
        surfaceType_ = value;
}

void TextureEntry::SetGripDepth(int value)
{
    if (static_cast<unsigned>(value) <= static_cast<unsigned>(kMaxGripDepth))
        gripDepth_ = value;
}

void TextureEntry::SetHDSource(std::span<const uint8_t> bytes)
{
    // The bytes may be this entry's own source; copy before freeing.
    std::vector<uint8_t> copy;
    if (!bytes.empty()) {
        try {
            copy.assign(bytes.begin(), bytes.end());
        } catch (const std::bad_alloc&) {
            copy.clear();
        }
    }
    hdSource_ = std::move(copy);
}

bool TextureEntry::ReadPixels(platform::ByteReader& in, std::string_view name, int width, int height)
{
    std::string newName = CutName(name);
    placeholder = false;
    pixels_.clear();
    pixels_.shrink_to_fit();
    const std::size_t count = PixelCount(width, height);
    // The reader checks the size against the bytes left before anything is
    // allocated, so a damaged size cannot ask for a huge buffer.
    if (count == 0 || !in.ReadBytes(count, pixels_)) {
        pixels_.clear();
        name_.clear();
        width_ = 0;
        height_ = 0;
        return false;
    }
    name_ = std::move(newName);
    width_ = width;
    height_ = height;
    return true;
}

bool TextureEntry::WritePixels(platform::ByteWriter& out) const
{
    if (pixels_.empty())
        return false;
    out.WriteBytes(pixels_);
    return true;
}

// ReadTextureRecord takes these fields in the same order, so change both together.
void WriteTextureRecord(platform::ByteWriter& out, const TextureEntry& entry)
{
    WritePascalString(out, entry.GetName());
    out.WriteS32(entry.GetSurfaceType());
    out.WriteS32(entry.GetGripDepth());
    out.WriteU32(0); // reserved
}

bool ReadTextureRecord(platform::ByteReader& in, int fileVersion, TextureRecord& record)
{
    // Starting from the defaults, a version 1 record, which ends after the name, yields surface
    // type 0 and grip depth 1.
    record = TextureRecord{};
    if (!ReadPascalString(in, TextureEntry::kNameCapacity, record.name))
        return false;
    if (record.name.empty())
        record.name = "ERROR";
    if (fileVersion >= 2) {
        int32_t reserved = 0;
        if (!in.ReadS32(record.surfaceType) || !in.ReadS32(record.gripDepth) || !in.ReadS32(reserved))
            return false;
    }
    return true;
}
