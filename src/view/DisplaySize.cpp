/*
 * Holds the shared display size and works out the terrain window's size from the grid settings.
 */
#include "view/DisplaySize.h"

#include <algorithm>

DisplaySize& TheDisplaySize()
{
    static DisplaySize size;
    return size;
}

void SetDisplaySize(int width, int height)
{
    TheDisplaySize() = DisplaySize{width, height, width / 2, height / 2};
}

DisplaySize DisplaySizeForSetting(int display)
{
    switch (display) {
    case 1:
        return {800, 600, 400, 300};
    case 2:
        return {1024, 768, 512, 384};
    case 3:
        return {1920, 1080, 960, 540};
    default:
        return {640, 480, 320, 240};
    }
}

int ViewWindowSize(int worldCells, int gridMode, bool useOpenGL, int polysize)
{
    // A world of 256 cells or fewer is drawn whole, so a 128-cell world gives 128, not 256.
    if (gridMode == 1 && worldCells <= 256)
        gridMode = 2;
    if (useOpenGL) {
        if (gridMode == 1)
            return 256;
        if (gridMode == 2)
            return worldCells;
        return polysize;
    }
    // Without OpenGL gridMode has no effect: a polysize of 200 gives 128.
    return std::min(polysize, 128);
}
