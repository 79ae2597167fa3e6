// The game's sky, sprite and glow art as the previews read it: a raw file
// coloured with an ".act" palette, and a replacement PNG or TGA picture.
#include "FuzzSupport.h"
#include "atmosphere/SkyArt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes = fuzz::Bytes(data, size);
    // The first part serves as the palette file, all of it as the raw art.
    const std::span<const uint8_t> act = bytes.first(std::min<std::size_t>(size, 900));
    const Palette768 base = PaletteFromAct(act);
    const Palette768 sky = SkyPalette(base, act, size % 2 == 0);

    const PreviewTexture skyTexture = SkyTextureFromRaw(bytes, sky);
    FUZZ_CHECK(skyTexture.side == 64 || skyTexture.side == 256);
    FUZZ_CHECK(skyTexture.rgba.size() == std::size_t(skyTexture.side) * std::size_t(skyTexture.side) * 4);

    const PreviewTexture sprite = SpriteTextureFromRaw(bytes, base, 128);
    FUZZ_CHECK(sprite.side >= 1 && sprite.side <= 1024);
    FUZZ_CHECK(sprite.rgba.size() == std::size_t(sprite.side) * std::size_t(sprite.side) * 4);

    const PreviewTexture glow =
        GlowTextureFromRaw(bytes, size % 3 == 0 ? std::optional<Palette768>(base) : std::nullopt, sky, 64);
    FUZZ_CHECK(glow.rgba.size() == std::size_t(glow.side) * std::size_t(glow.side) * 4);

    for (const char* name : {"FUZZ.PNG", "FUZZ.TGA"}) {
        const std::optional<WeatherArtImage> image = DecodeWeatherArtImage(bytes, name);
        if (!image)
            continue;
        FUZZ_CHECK(image->width > 0 && image->height > 0);
        FUZZ_CHECK(image->rgba.size() == std::size_t(image->width) * std::size_t(image->height) * 4);
        const PreviewTexture t = SkyTextureFromImage(image->rgba, image->width, image->height, true);
        FUZZ_CHECK(t.side == TextureSideFor(image->width, image->height));
        FUZZ_CHECK(t.rgba.size() == std::size_t(t.side) * std::size_t(t.side) * 4);
    }
    return 0;
}
