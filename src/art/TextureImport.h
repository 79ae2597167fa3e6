#pragma once

// Bringing a texture into the track: the one operation every import path
// (Load Texture, the folder pane, the clipboard, other tools) goes through,
// and the decisions of Paste Texture and Paste Composite. No window here: a
// refusal comes back as the message the caller shows.

#include "art/TextureCut.h"
#include "art/TextureNameCheck.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CTrackPOD;
class CTextureDB;

// What AddTextureToTrack works on: the track, the view's texture list (index
// n is the n-th texture shown), and the settings it obeys.
struct TextureImportContext
{
    CTrackPOD* track = nullptr;
    CTextureDB* list = nullptr;
    bool viewOnly = false;
    bool keepHdArtOnly = false;
    std::string artFolder; // the Art folder setting
};

struct TextureAddResult
{
    bool added = false;
    int slot = -1;                      // the track slot taken
    int listIndex = -1;                 // the new entry of the texture list
    std::optional<NameRefusal> message; // none for a silent refusal
    // Why a .RAW is no texture (not a square picture, or unreadable): shown
    // by the callers that do not say it their own way.
    std::optional<NameRefusal> notATexture;
};

// Adds a legacy .RAW, or a PNG or TGA (through its legacy copy, or decoded in
// memory with keep-HD-art-only), under "ART\" + the display name. Every
// refusal leaves the track and the list unchanged.
TextureAddResult AddTextureToTrack(const TextureImportContext& context, const std::string& path,
                                   std::string_view displayName);

// "ART\" + the legacy file name of a path (PNG and TGA become .RAW), upper-cased
// and cut as track texture names are: the name the track knows the file by.
std::string TrackTextureNameForPath(std::string_view path);

// Paste Texture: the clipboard picture must be 64 x 64 or 256 x 256.
inline constexpr const char* kPasteSizeRefusal = "Bitmap must be 64x64 or 256x256.";
bool IsPastableTextureSize(int width, int height);

// A name typed for a new Art-folder texture: cut to 31 characters and at its
// last dot.
std::string CutTypedTextureName(std::string_view typed);
// The Art folder holds no name.raw in any letter case.
bool IsArtNameUnique(const std::string& artFolder, std::string_view name);
std::string NotUniqueText(std::string_view name);

// Paste Composite: the tile names in writing order (row by row, column by
// column within a row).
std::vector<std::string> CompositeTileNames(std::string_view baseName, int columns, int rows);
// The first reason a tile name cannot be used, or none: a texture of the track,
// or a .RAW, .ACT, .PNG or .TGA of that name in the Art folder.
std::optional<std::string> FindCompositeConflict(const CTrackPOD& track, const std::string& artFolder,
                                                 std::string_view baseName, int columns, int rows);
// The conflict as the box shows it.
std::string CompositeConflictText(std::string_view conflict);

// Writes one tile of a Cut Textures choice into the Art folder; the file
// written (the .RAW, .PNG or .TGA) in path. False with the reason.
bool WriteCompositeTile(const std::string& artFolder, const TextureCutState& state,
                        const IndexedImage& source8, const BgrImage& trueColour, int column, int row,
                        std::string& path, std::string& err);
