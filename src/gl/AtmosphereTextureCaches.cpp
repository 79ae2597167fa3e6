#include "gl/AtmosphereTextureCaches.h"

namespace gl {

NamedTextureCache& SkyTextureCache()
{
    static NamedTextureCache cache;
    return cache;
}

NamedTextureCache& GlowTextureCache()
{
    static NamedTextureCache cache;
    return cache;
}

} // namespace gl

void ResetSkyTextureCache()
{
    gl::SkyTextureCache().names.clear();
}

void ResetGlowTextureCache()
{
    gl::GlowTextureCache().names.clear();
}
