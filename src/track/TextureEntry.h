#pragma once

// One texture of the track: an 8-bit image in the track palette named by its
// game path ("ART\EARTHSKY.RAW"), with the game's surface type and grip depth
// and, optionally, the PNG or TGA file it was made from (its HD source).

#include "platform/ByteReader.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CTrackPOD;

// Surface types as the texture dialogs name them; the game's .TTY file stores
// surface type x 100 + grip depth.
inline constexpr int kSurfaceTypeCount = 13;
const char* SurfaceTypeName(int type); // "" outside 0..12

// A tile-map cell or ground-box texture word after terrain slot n was deleted
// and the later slots moved down by one: below n unchanged, n becomes slot 0,
// above n lowered by one; the top 4 flag bits are kept.
uint16_t RenumberCellAfterTextureDelete(uint16_t cell, int deletedSlot);

class TextureEntry
{
public:
    static constexpr int kNameCapacity = 32;

    TextureEntry() = default;

    // Sets the name (31 characters at most), size and a copy of the pixels (or
    // none); clears the placeholder mark.
    void Set(std::string_view name, int width, int height, const uint8_t* pixels);
    const uint8_t* GetPixels(int* width = nullptr, int* height = nullptr) const;
    uint8_t* GetMutablePixels() { return pixels_.empty() ? nullptr : pixels_.data(); }
    bool HasPixels() const { return !pixels_.empty(); }
    const std::string& GetName() const { return name_; }
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }

    int GetSurfaceType() const { return surfaceType_; }
    int GetGripDepth() const { return gripDepth_; }
    // Stored only when 0..12, respectively 0..99.
    void SetSurfaceType(int value);
    void SetGripDepth(int value);

    void SetHDSource(std::span<const uint8_t> bytes);
    std::span<const uint8_t> GetHDSource() const { return hdSource_; }

    // Reads width x height pixels from the current position; on a short read
    // the entry is emptied (name, size 0, no pixels) and false returned.
    bool ReadPixels(platform::ByteReader& in, std::string_view name, int width, int height);
    // False when there are no pixels.
    bool WritePixels(platform::ByteWriter& out) const;

    // Set by the art loaders when a 64 x 64 placeholder stands in for art that could not be loaded.
    bool notLoaded = false;
    // Set by the pod reader for a texture the pod cannot supply; cleared when the pixels change.
    bool placeholder = false;
    // A legacy .RAW copy of the HD source is still to be written (not stored in project files).
    bool legacyCopyPending = false;

private:
    std::string name_;
    int width_ = 0;
    int height_ = 0;
    std::vector<uint8_t> pixels_;
    int surfaceType_ = 0;
    int gripDepth_ = 1;
    std::vector<uint8_t> hdSource_;
};

// The project file's texture record: the name as a length-prefixed string,
// then surface type, grip depth and a reserved word (version 2 and later).
// The reader keeps 31 characters; an empty name reads as "ERROR".
void WriteTextureRecord(platform::ByteWriter& out, const TextureEntry& entry);
struct TextureRecord
{
    std::string name;
    int32_t surfaceType = 0;
    int32_t gripDepth = 1;
};
bool ReadTextureRecord(platform::ByteReader& in, int fileVersion, TextureRecord& record);

// The project file's terrain texture section: a 32-bit count, then that many
// records. The reader puts record i into slot i with a 64 x 64 size and no
// pixels, counts records past the last slot in the track's dropped records and
// fails on a short read or a count the bytes left cannot hold. The writer
// writes one record for every filled slot, in slot order.
bool ReadTerrainTextureSection(platform::ByteReader& in, int fileVersion, CTrackPOD& track);
void WriteTerrainTextureSection(platform::ByteWriter& out, const CTrackPOD& track);
