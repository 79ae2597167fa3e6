#pragma once

// The renderers' named list of 8-bit textures with one shared 256-entry palette.
// Names are at most 31 characters: a longer name is cut before it is stored,
// compared or looked up, so that it is found again under the name it was added by.
// An add moves no entry: a mesh or a renderer may keep pointers to the
// entries while others join the list. They stay valid until their entry is
// removed or the list cleared; a rename changes the entry's name under them.

#include <array>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct TextureDBEntry
{
    std::string name;
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t bitsPerPixel = 8;
    std::vector<uint8_t> pixels; // rows packed one after another
};

class CTextureDB
{
public:
    static constexpr size_t kNameLength = 31;
    using PaletteEntry = std::array<uint8_t, 4>;
    using Palette = std::array<PaletteEntry, 256>;

    void Clear();
    // Index of the new entry, or -1 when the pixels are missing or too short, or
    // an entry of that name exists. Copies height x (width x bits / 8) bytes.
    int Add(std::span<const uint8_t> pixels, int width, int height, std::string_view name, int bitsPerPixel = 8);
    int FindIndex(std::string_view name) const;
    const TextureDBEntry* Find(std::string_view name) const;
    const TextureDBEntry* Get(int index) const;
    int GetCount() const { return int(entries_.size()); }
    // Empty when the index is bad.
    std::string GetName(int index) const;
    const uint8_t* GetPixels(int index, int& width, int& height) const;
    void Remove(int index);
    int RemoveByName(std::string_view name);
    void Rename(int index, std::string_view name);

    // Bytes 0..2 of each entry: blue, green, red (RGBQUAD) or red, green, blue; byte 3 untouched.
    void GetPaletteRGBQuad(std::span<PaletteEntry, 256> out) const;
    void GetPaletteEntries(std::span<PaletteEntry, 256> out) const;
    void SetPaletteFromEntries(std::span<const PaletteEntry, 256> entries);
    void SetPaletteFromRGBQuad(std::span<const PaletteEntry, 256> quads);
    // Red, green, blue and a zero byte per entry.
    const Palette& GetPalette() const { return palette_; }

    static std::string_view CutName(std::string_view name) { return name.substr(0, kNameLength); }

private:
    std::deque<TextureDBEntry> entries_;
    Palette palette_{};
};
