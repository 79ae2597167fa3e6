#pragma once

// The texture names the sky preview and the light glows keep between frames.
// They belong to the renderer's context: when it is lost or released the names
// mean nothing any more, so they are forgotten (not deleted).

#include <map>
#include <string>

namespace gl {

struct NamedTextureCache
{
    std::map<std::string, unsigned> names; // art name -> GL texture name
};

NamedTextureCache& SkyTextureCache();
NamedTextureCache& GlowTextureCache();

} // namespace gl

// Forget the cached sky and sun/moon texture names without deleting them.
void ResetSkyTextureCache();
// Forget the cached light-glow and cone texture names without deleting them.
void ResetGlowTextureCache();
