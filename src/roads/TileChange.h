#pragma once

// One terrain tile that an edit changed, kept so the view can undo the edit.

#include <cstdint>

struct TileChange
{
    int32_t x = 0;
    int32_t y = 0;
    uint16_t oldCell = 0;
    uint16_t newCell = 0;
    bool operator==(const TileChange&) const = default;
};
