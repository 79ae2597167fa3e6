#pragma once

// The vegetation masks reduced to one RGB texel per world cell, for washing
// the terrain in the painted colours. Each layer's map is rebuilt only when
// its mask block (another blob or another size) or the world size changes.

#include "platform/Blob.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class CVegetation;

class MaskWashMaps
{
public:
    // Brings both maps up to date with the vegetation's masks for a world of cells a side.
    void Update(const CVegetation* vegetation, int cells);
    void Free();
    // The layer's cells x cells RGB map (rows = z), or null when it has none.
    const uint8_t* Map(int layer) const;
    int Cells() const { return cells_; }
    bool AnyMap() const { return Map(0) != nullptr || Map(1) != nullptr; }
    // Whether anything is held (a map, or a layer marked as made).
    bool AnySet() const;
    // Masks decoded so far (each decode is a change of block).
    uint64_t DecodeCount() const { return decodes_; }

private:
    struct Layer
    {
        std::vector<uint8_t> map;
        bool present = false;
        bool valid = false;
        platform::Blob block;
        std::size_t size = 0;
    };
    std::array<Layer, 2> layers_{};
    int cells_ = 0;
    uint64_t decodes_ = 0;
};

// The texel of cell (x, z), the coordinates held to 0..cells-1; false, with
// rgb untouched, without a map or when all three channels are 4 or less.
bool SampleMaskWashMap(const uint8_t* map, int cells, int x, int z, std::array<uint8_t, 3>& rgb);
