#pragma once

// What the view's display cache takes from the track (files are read whole
// by the image module's ReadWholeFile: 1 byte to 64 MiB): the two texture lists
// in slot order, the legacy 8-bit copies of textures that have only an HD
// source, and the texture decoders the view lends to the track and to the
// OpenGL renderer.

#include "art/ImageDecode.h"
#include "render/TextureDB.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CTrackPOD;

// The HD picture (".PNG", else ".TGA") in the Art folder for a texture name:
// its part after the last backslash or slash, which must not be empty, "."
// or "..", joined to the folder. None without a name or folder, or when the
// joined path is 258 characters or longer.
std::optional<std::string> FindHDSourceFor(std::string_view textureName, const std::string& artFolder);

// Clears both lists and adds every terrain slot (terrain list) and model
// texture slot (model list) in slot order; a slot without pixels leaves no entry.
void FillTextureLists(const CTrackPOD& track, CTextureDB& terrainList, CTextureDB& modelList);

struct HDFillResult
{
    int filled = 0;
    int failed = 0;
};
// Gives every texture that has only an HD source (or a legacy copy still
// pending) its 8-bit copy in the track palette, named with the extension RAW.
HDFillResult FillHDOnlyTextures(CTrackPOD& track, const std::string& artFolder);

// The track's HD decoder: the picture beside the name in the Art folder as
// side x side indices and its palette; 0 when there is none, it cannot be
// decoded or the buffer is too small.
int DecodeHDTextureFromArt(const std::string& artFolder, const std::string& name, int kind,
                           std::span<uint8_t> pixels, std::span<uint8_t, 768> palette);

// The renderer's texture loader: red, green, blue pixels of a texture's HD
// source (stored with the track, else the file in the Art folder); none when
// neither decodes.
std::optional<DecodedImage> DecodeTextureRgbFor(const CTrackPOD& track, std::string_view name,
                                                const std::string& artFolder);
