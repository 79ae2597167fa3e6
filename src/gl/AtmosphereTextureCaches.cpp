/*
 * Holds the sky and glow texture caches, one of each for the whole process and built on first use,
 * and deletes or forgets their entries.
 */
#include "gl/AtmosphereTextureCaches.h"

#include "gl/GLCall.h"

namespace gl {

SkyTextures& SkyTextureCache()
{
    static SkyTextures cache;
    return cache;
}

GlowTextures& GlowTextureCache()
{
    static GlowTextures cache;
    return cache;
}

void ReleasePreviewTexture(PreviewTextureEntry& entry, uint64_t context)
{
    if (entry.valid && context != 0 && entry.name != 0) {
        const gl::FunctionTable* t = gl::GetFunctionTable();
        // With no isTexture entry to ask, the name is assumed to be a texture.
        const bool isTexture = t && t->isTexture ? t->isTexture(entry.name) : true;
        if (isTexture)
            Gl(&FunctionTable::deleteTextures, 1, &entry.name);
    }
    // Cleared even when nothing was deleted, so the old name cannot be used again.
    entry = PreviewTextureEntry{};
}

} // namespace gl

void ResetSkyTextureCache()
{
    gl::SkyTextureCache() = gl::SkyTextures{};
}

void ResetGlowTextureCache()
{
    gl::GlowTextureCache() = gl::GlowTextures{};
}
