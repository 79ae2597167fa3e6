/*
 * Keeps a list of named textures, addressed by index or by name, together with one palette. Add,
 * Rename and the look-ups all pass names through CutName, so two names that agree in their first
 * 31 characters count as the same. Indices are positions in the list and shift when an earlier
 * entry is removed. Bad indices and missing names are answered with null, -1, an empty string or
 * no action.
 */
#include "render/TextureDB.h"

void CTextureDB::Clear()
{
    entries_.clear();
    entries_.shrink_to_fit();
    palette_ = {};
}

int CTextureDB::Add(std::span<const uint8_t> pixels, int width, int height, std::string_view name,
                    int bitsPerPixel)
{
    // The upper limits are those of the 16-bit fields the sizes are stored in.
    if (pixels.data() == nullptr || width < 0 || height < 0 || bitsPerPixel < 0 || width > 0xFFFF ||
        height > 0xFFFF || bitsPerPixel > 0xFFFF)
        return -1;
    if (FindIndex(name) >= 0)
        return -1;
    // Bytes per row round down: width 5 at 4 bits gives 20 / 8 = 2. Surplus input beyond this size
    // is ignored.
    const size_t bytes = size_t(height) * (size_t(width) * size_t(bitsPerPixel) / 8);
    if (pixels.size() < bytes)
        return -1;
    TextureDBEntry entry;
    entry.name = std::string(CutName(name));
    entry.width = uint16_t(width);
    entry.height = uint16_t(height);
    entry.bitsPerPixel = uint16_t(bitsPerPixel);
    entry.pixels.assign(pixels.begin(), pixels.begin() + std::ptrdiff_t(bytes));
    entries_.push_back(std::move(entry));
    return int(entries_.size()) - 1;
}

int CTextureDB::FindIndex(std::string_view name) const
{
    const std::string_view cut = CutName(name);
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].name == cut)
            return int(i);
    return -1;
}

const TextureDBEntry* CTextureDB::Find(std::string_view name) const
{
    const int index = FindIndex(name);
    return index < 0 ? nullptr : &entries_[size_t(index)];
}

const TextureDBEntry* CTextureDB::Get(int index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return &entries_[size_t(index)];
}

std::string CTextureDB::GetName(int index) const
{
    const TextureDBEntry* entry = Get(index);
    return entry ? entry->name : std::string();
}

const uint8_t* CTextureDB::GetPixels(int index, int& width, int& height) const
{
    const TextureDBEntry* entry = Get(index);
    // On a bad index width and height keep the caller's values.
    if (!entry)
        return nullptr;
    width = entry->width;
    height = entry->height;
    return entry->pixels.data();
}

void CTextureDB::Remove(int index)
{
    if (index < 0 || index >= GetCount())
        return;
    entries_.erase(entries_.begin() + index);
    if (entries_.empty())
        entries_.shrink_to_fit();
}

int CTextureDB::RemoveByName(std::string_view name)
{
    // An unknown name gives -1, which Remove ignores, so the count comes back unchanged.
    Remove(FindIndex(name));
    return GetCount();
}

void CTextureDB::Rename(int index, std::string_view name)
{
    // A name already in the list is refused, including the entry's own current name.
    if (index < 0 || index >= GetCount() || FindIndex(name) >= 0)
        return;
    entries_[size_t(index)].name = std::string(CutName(name));
}

void CTextureDB::GetPaletteRGBQuad(std::span<PaletteEntry, 256> out) const
{
    for (size_t i = 0; i < 256; ++i) {
        // Bytes 0 and 2 swap places, because the palette is held red first and RGBQUAD starts with
        // blue.
        out[i][0] = palette_[i][2];
        out[i][1] = palette_[i][1];
        out[i][2] = palette_[i][0];
    }
}

void CTextureDB::GetPaletteEntries(std::span<PaletteEntry, 256> out) const
{
    for (size_t i = 0; i < 256; ++i)
        for (size_t c = 0; c < 3; ++c)
            out[i][c] = palette_[i][c];
}

void CTextureDB::SetPaletteFromEntries(std::span<const PaletteEntry, 256> entries)
{
    for (size_t i = 0; i < 256; ++i)
        palette_[i] = {entries[i][0], entries[i][1], entries[i][2], 0};
}

void CTextureDB::SetPaletteFromRGBQuad(std::span<const PaletteEntry, 256> quads)
{
    for (size_t i = 0; i < 256; ++i)
        palette_[i] = {quads[i][2], quads[i][1], quads[i][0], 0};
}
