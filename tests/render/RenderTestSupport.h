#pragma once

// Shared set-up of the render tests: the rasterizer's settings are
// process-wide, so every test starts them from the start-up state.

#include "render/MatrixStack.h"
#include "render/PolyMesh.h"
#include "render/RasterSettings.h"

#include <cstdint>
#include <string>
#include <vector>

namespace rendertest {

inline void ResetRasterState(int width, int height, int farDepth = 8192)
{
    SetRasterViewport(width, height, farDepth, 8);
    ResetSplitSettings();
    SetBackfaceCulling(1);
    SetWireSkipThirdEdge(1);
    SetDepthSorting(1);
    SetShadingEnabled(0);
    KeepSplitPoolsPerMesh();
    BuildShadeTable(nullptr, nullptr);
}

// A frame as rows of characters: '.' for the background 0, else the pixel's
// letter from the legend (index 1 = 'a', ...), '#' for anything else.
inline std::string Picture(const std::vector<uint8_t>& frame, int width, int height)
{
    std::string s;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t p = frame[size_t(y * width + x)];
            s += p == 0 ? '.' : (p < 27 ? char('a' + p - 1) : '#');
        }
        s += '\n';
    }
    return s;
}

} // namespace rendertest
