#pragma once

// The textures the sky preview and the light glows keep between frames, each
// with the signature of the art it was made from. They belong to the GL
// context they were made in: when it is lost or released the names mean
// nothing any more, so they are forgotten (not deleted).

#include <array>
#include <cstdint>
#include <string>

namespace gl {

struct PreviewTextureEntry
{
    unsigned name = 0;
    int side = 0;
    std::array<uint8_t, 3> cap{}; // the sky's cap colour
    bool valid = false;
    std::string signature;
};

struct SkyTextures
{
    PreviewTextureEntry sky;
    PreviewTextureEntry sprite;
    uint64_t context = 0;
};

struct GlowTextures
{
    PreviewTextureEntry glow;
    PreviewTextureEntry cone;
    uint64_t context = 0;
};

SkyTextures& SkyTextureCache();
GlowTextures& GlowTextureCache();

// Deletes the entry's texture when it is valid, its context is set and the
// name is still a texture of the current context; the entry is cleared.
void ReleasePreviewTexture(PreviewTextureEntry& entry, uint64_t context);

} // namespace gl

// One new texture of side x side RGBA pixels (made smaller first when the
// implementation allows less), linear filtering, repeating; 0 when none was made.
unsigned UploadPreviewTexture(const uint8_t* rgba, int side);

// Forget the cached sky and sun/moon textures without deleting them.
void ResetSkyTextureCache();
// Forget the cached light-glow and cone textures without deleting them.
void ResetGlowTextureCache();
