#pragma once

// The four detail maps a track carries for the patched game (terrain detail
// normal, terrain mask, water detail normal, water mask): the checks made
// when the user loads one, the questions asked about sizes the engine handles
// badly and masks that are not grey, and the labels of the four rows.

#include "pod/PodNames.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

enum DetailMapKind : int
{
    kDetailTerrainNormal = 0,
    kDetailTerrainMask = 1,
    kDetailWaterNormal = 2,
    kDetailWaterMask = 3,
};
inline constexpr int kDetailMapKinds = 4;

// A detail map file is read whole; anything larger is refused (32 MiB).
inline constexpr std::size_t kMaxDetailMapFileBytes = 33'554'432;
inline constexpr int kDetailNormalResampleSide = 2048;

inline constexpr const char* kDetailMapFilter =
    "Image files (*.png, *.tga)|*.png;*.tga|PNG files (*.png)|*.png|TGA files (*.tga)|*.tga||";

bool IsDetailNormal(int kind);
// The title of the kind's questions ("Terrain Detail Normal", "Terrain Mask", ...).
const char* DetailMapTitle(int kind);
// The open dialog's title ("Select Terrain Detail Normal", ...).
const char* DetailMapOpenTitle(int kind);
// The title of file errors: "Terrain map" or "Water map".
const char* DetailMapFileTitle(int kind);
// "That file is empty or improbably large for a terrain map." (or water map).
std::string DetailMapSizeError(int kind);

// The open dialog starts in MaskArt beside the ART folder when it exists.
std::string DetailMapStartFolder(std::string_view artFolder,
                                 const std::function<bool(const std::string&)>& folderExists);

// A question before loading: none, Yes/No, or the offer to resample.
struct DetailMapQuestion
{
    enum Kind
    {
        None,
        YesNo,
        Resample, // Yes resamples to 2048 x 2048, No loads nothing
    };
    Kind kind = None;
    std::string text;
};
// When the image's size cannot be read.
DetailMapQuestion UnreadableSizeQuestion(std::string_view error);
// A detail normal of this size.
DetailMapQuestion DetailNormalQuestion(int width, int height);
// A mask after the greyscale test: grey (no question), not checkable, or the
// count of coloured pixels among width x height.
DetailMapQuestion MaskQuestion(int kind, bool grey, int count, std::string_view error, int width, int height);

// The text of a row: the pod name and size of a map from the track's pod,
// the tag and size of a loaded one, "(generated)" or "(none)" without one.
std::string DetailMapLabel(int kind, std::optional<std::size_t> blobSize, std::string_view tag, bool fromPod,
                           std::string_view worldNameForArt);
