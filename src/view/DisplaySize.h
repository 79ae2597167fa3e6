#pragma once

// The size of the 3-D display that the view and both renderers share, and the
// size of the terrain window drawn around the camera.

#include <cstdint>

struct DisplaySize
{
    int32_t width = 640;
    int32_t height = 480;
    int32_t halfWidth = 320;
    int32_t halfHeight = 240;
};

// The one display size of the program; set only by the view.
DisplaySize& TheDisplaySize();
void SetDisplaySize(int width, int height);

// The Display setting's size: 1 800 x 600, 2 1024 x 768, 3 1920 x 1080,
// anything else (0, and 4 = follow the window) 640 x 480.
DisplaySize DisplaySizeForSetting(int display);

// Cells per side of the terrain window around the camera. gridMode: 0 the
// grid slider, 1 "256 x 256", 2 "Whole world"; polysize the slider's size.
int ViewWindowSize(int worldCells, int gridMode, bool useOpenGL, int polysize);
