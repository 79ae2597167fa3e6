#pragma once

// The user's program settings: one record for the whole program, built with
// its defaults before start-up, loaded from the settings store at start-up,
// changed in place while the program runs and saved when the main window
// closes.

#include "platform/WinCodes.h"

#include <array>
#include <cstdint>
#include <string>

namespace platform {
class SettingsStore;
}

struct SettingsRect
{
    std::int32_t left = -1000;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

struct SettingsSize
{
    std::int32_t width = 0;
    std::int32_t height = 0;
};

struct ProgramSettings
{
    // Defaults; the folders come from the given current folder and the
    // program's path (both with the design's backslash-free native separators).
    ProgramSettings();
    ProgramSettings(const std::string& currentFolder, const std::string& programPath);

    void Load(const platform::SettingsStore& store);
    void Save(platform::SettingsStore& store) const;

    // The "Flags" word packed from the flag fields, and the reverse.
    std::uint32_t PackFlags() const;
    void UnpackFlags(std::uint32_t flags);

    float gamma = 1.0f;
    int quality = 1;
    int gridSize = 64;
    int displaySize = 0;
    int alwaysShowCourse = 0;
    int alwaysShowObjects = 0;
    int alwaysShowGroundBoxes = 0;
    int showWater = 1;
    int showBackdrop = 1;
    int viewDistanceMode = 0;
    int useOpenGL = 0;
    int displayFps = 0;
    int modelTransparency = 0;
    int vSync = 0;
    int hideColliderBoxes = 0;
    int waterOpacity = 50;
    int traditionalClicking = 0;
    int fieldOfView = 70;
    int objectXYInSitUnits = 0;
    int quietLegacyFallbackNote = 0;
    int showDetailStrength = 0;
    int showWaterStrength = 0;
    int showDetailMaps = 1;
    int showLightCoreAndExtent = 0;
    int previewWeather = 0;
    int showVegetation = 1;
    int showGrass = 0;
    int vegetationMaskWash = 0;
    int vegetationAids = 0;
    int showLakeWalls = 0;
    int showSun = 1;
    int showSky = 1;
    int showLightGlows = 1;
    int showWalls = 1;
    std::string paintSet; // at most 39 characters
    int showPaintedArea = 1;
    int paintWidth = 1;
    int drawAllFogVolumes = 0;
    int performanceReadout = 0;
    int terrainBufferObjects = 0;
    int fastRenderPaths = 1;
    int texturesWindowMayGoBehind = 0;
    int keepHdArtOnly = 0;
    std::string artFolder; // at most 259 characters each
    std::string gameFolder;
    int allowWritingIntoGameFolder = 0;
    std::string modelsFolder;
    std::string podFolder;
    std::string omlFolder;
    std::string sitFolder;
    std::string soundFolder;
    std::string bitmapsFolder;
    std::string patternsFilePath;
    std::string textureFilter = "*"; // at most 10 characters
    std::array<std::int32_t, 4> lighting{0, 237, 0, 153};
    SettingsSize lightingDialogSize;
    std::array<std::int32_t, 4> autoTerrain{100, 20, 50, 40};
    std::int32_t seed = 0;
    SettingsSize terrainGeneratorSize;
    // enabled 0/1, method (0 overwrite, 1 special file), minutes, unused
    std::array<std::int32_t, 4> autosave{0, 1, 15, 0};
    std::array<std::uint8_t, 12> edit{2, 0, 0, 3, 32, 0, 5, 5, 1, 1, 1, 0};
    SettingsRect windowPos;
    std::int32_t textureZoom = 0;
    std::int32_t texturePaneWidth = 0;
    std::int32_t modelsListWidth = 0;
    SettingsRect modelsRect;
    SettingsRect texturesRect;
    SettingsSize componentsSize;
    SettingsSize objPropsSize;
    SettingsSize texCutSize;
    SettingsSize transitionsSize;
    SettingsSize patternsSize;
    SettingsSize stockMusicSize;
    std::int32_t texCutFormat = 0;
    std::int32_t maximized = 0;
    // background, wireframe, wire overlay, object outline, altitude value,
    // altitude grid, and two stored but unread
    std::array<platform::ColorRef, 8> colors{platform::Rgb(0, 0, 0),       platform::Rgb(0, 128, 0),
                                             platform::Rgb(192, 192, 192), platform::Rgb(255, 255, 255),
                                             platform::Rgb(255, 255, 255), platform::Rgb(255, 255, 0),
                                             platform::Rgb(0, 0, 0),       platform::Rgb(255, 255, 255)};

    // Run-time values, never stored: what the Write POD save dialog and the
    // backdrop open dialog remember while the program runs.
    int writePodOmitFallback = 0;
    int writePodRemembered = 0;
    int backdropArenaChecked = 0;
};

// The one record of the running program.
ProgramSettings& Settings();

// The patterns file when the user chose none: "Patterns.omp" in the user's
// data folder (an installed program's own folder cannot be written); the
// fallback when the data folder is unknown or the path would not fit.
std::string DefaultPatternsPath(const std::string& dataFolder, const std::string& fallback);
