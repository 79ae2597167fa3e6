#pragma once

// A terrain tile that the road network wants shown: the view writes it into
// the tile map. Tile 0 marks a cell that left its road; the view decides from
// the network cell what to show there.

#include <cstdint>

struct TileRequest
{
    int32_t column = 0;
    int32_t row = 0;
    uint16_t tile = 0;

    bool operator==(const TileRequest&) const = default;
};
