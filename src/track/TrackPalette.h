#pragma once

// The one 256-colour palette that all 8-bit art of a track shares. Entries
// 246..255 are the fixed colours of the system palette and are forced back
// whenever the palette is set, read or reset; only entries 0..245 carry the
// track's own colours and only they are chosen when art is remapped.

#include "platform/ByteReader.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

struct TrackPalette
{
    static constexpr int kNameCapacity = 32;
    static constexpr int kFirstFixedEntry = 246;
    static constexpr std::size_t kActSize = 768;

    // The palette's file name, e.g. "ART\METALCR2.ACT" (at most 31 characters).
    std::string name;
    // R, G, B and a fourth byte (0 in every entry written here), per entry.
    std::array<uint8_t, 256 * 4> entries{};

    // Empty name, every entry zero (the fixed ones too).
    void Init();
    // Empty name, every entry zero, then the fixed entries.
    void Reset();
    void Set(std::string_view newName, std::span<const uint8_t, 256 * 4> newEntries);
    const std::string& GetName() const { return name; }
    void CopyEntries(std::span<uint8_t, 256 * 4> out) const;
    // B, G, R, 0 per entry: the colour table of an 8-bit bitmap.
    void ToRgbQuads(std::span<uint8_t, 256 * 4> out) const;
    // The entry nearest to a colour over all 256 entries; the lowest index wins a tie.
    int FindNearest(int r, int g, int b) const;
    // colour: red in the low byte, then green, then blue.
    int FindNearestColor(uint32_t colour) const;
    // 768 bytes R, G, B into the entries (fourth bytes untouched), then the fixed entries.
    bool ReadAct(platform::ByteReader& in, std::string_view newName);
    void WriteAct(platform::ByteWriter& out) const;
    // Every pixel is replaced by the nearest of entries 0..245 to its colour in
    // the source palette (768 bytes R, G, B).
    void Remap(std::span<uint8_t> pixels, int width, int height,
               std::span<const uint8_t, 768> sourcePalette) const;

    void SetFixedEntries();
};
