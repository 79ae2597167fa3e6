/*
 * Chooses the pixels and colours of a texture to copy and lays them out as a packed bitmap.
 * TextureCopyPicture fills a CopyPicture from the legacy files or from the list pixels, and
 * BuildTextureCopyDib serialises it the same way whichever source was used. A legacy file that is
 * missing or too short is no error: the next source takes over.
 */
#include "art/TextureCopy.h"

#include "art/ArtFiles.h"
#include "art/TextureSelection.h"
#include "platform/Endian.h"
#include "platform/NumberText.h"
#include "platform/Paths.h"
#include "pod/DefaultPalette.h"
#include "track/TrackPOD.h"

#include <algorithm>
#include <cstring>

std::string LegacyFileNameForTexture(std::string_view textureName)
{
    // A dot anywhere counts as an extension, so "rock.tga" becomes "ROCK.TGA" and gets no ".RAW".
    std::string name = platform::AsciiUpper(WithoutArtPrefix(textureName));
    if (name.find('.') == std::string::npos)
        name += ".RAW";
    return name;
}

CopyPicture TextureCopyPicture(const CTrackPOD& track, std::string_view textureName,
                               std::span<const uint8_t> listPixels, int width, int height,
                               const std::string& artFolder)
{
    CopyPicture picture;
    picture.width = width;
    picture.height = height;
    // Negative sides are raised to 0 before the cast, which would otherwise turn them into huge
    // sizes.
    const std::size_t area = std::size_t(std::max(0, width)) * std::size_t(std::max(0, height));
    const std::string rawName = LegacyFileNameForTexture(textureName);
    if (!artFolder.empty() && area > 0) {
        if (const auto rawPath = platform::FindNoCase(artFolder, rawName)) {
            const auto raw = ReadWholeFile(rawPath->string(), kMaxImageFileBytes);
            if (raw && raw->size() >= area) {
                picture.pixels.assign(raw->begin(), raw->begin() + std::ptrdiff_t(area));
                picture.fromArtFolder = true;
                // The built-in colours go in first, so a missing or short .ACT simply leaves them
                // in place.
                std::array<uint8_t, 768> rgb = BuiltInDefaultPalette();
                // The name has a dot by now, so this cuts only the last extension: "A.B.RAW" pairs
                // with "A.B.ACT".
                const std::size_t dot = rawName.rfind('.');
                const std::string actName = rawName.substr(0, dot) + ".ACT";
                if (const auto actPath = platform::FindNoCase(artFolder, actName)) {
                    const auto act = ReadWholeFile(actPath->string(), 4096);
                    if (act && act->size() >= 768)
                        std::memcpy(rgb.data(), act->data(), 768);
                }
                // Turns R,G,B triples into B,G,R,0 entries: 10, 20, 30 becomes 30, 20, 10, 0.
                for (std::size_t i = 0; i < 256; ++i) {
                    picture.quads[4 * i] = rgb[3 * i + 2];
                    picture.quads[4 * i + 1] = rgb[3 * i + 1];
                    picture.quads[4 * i + 2] = rgb[3 * i];
                    picture.quads[4 * i + 3] = 0;
                }
                return picture;
            }
        }
    }
    // Takes no more than the list holds; the resize then fills any shortfall with colour index 0.
    picture.pixels.assign(listPixels.begin(),
                          listPixels.begin() + std::ptrdiff_t(std::min(area, listPixels.size())));
    picture.pixels.resize(area, 0);
    track.palette.ToRgbQuads(picture.quads);
    return picture;
}

std::vector<uint8_t> BuildTextureCopyDib(const CopyPicture& picture)
{
    const std::size_t width = std::size_t(std::max(0, picture.width));
    const std::size_t height = std::size_t(std::max(0, picture.height));
    const std::size_t stride = (width + 3) & ~std::size_t(3);
    const std::size_t pixelStart = 40 + 1024;
    // Zero-filled, so row padding needs no writing later: a width of 5 has a stride of 8 and 3
    // zero bytes a row.
    std::vector<uint8_t> dib(pixelStart + stride * height, 0);
    platform::WriteU32LE(dib.data() + 0, 40);
    platform::WriteU32LE(dib.data() + 4, uint32_t(width));
    // A positive height marks the rows as bottom-up, which the row loop below must match.
    platform::WriteU32LE(dib.data() + 8, uint32_t(height));
    platform::WriteU16LE(dib.data() + 12, 1);
    platform::WriteU16LE(dib.data() + 14, 8);
    platform::WriteU32LE(dib.data() + 16, 0);
    platform::WriteU32LE(dib.data() + 20, uint32_t(stride * height));
    platform::WriteU32LE(dib.data() + 24, 1000);
    platform::WriteU32LE(dib.data() + 28, 1000);
    platform::WriteU32LE(dib.data() + 32, 256);
    platform::WriteU32LE(dib.data() + 36, 256);
    std::memcpy(dib.data() + 40, picture.quads.data(), 1024);
    // Row 0 of the picture lands in the last bitmap row. If the pixels run out, the remaining rows
    // keep index 0 rather than being read past the end.
    for (std::size_t y = 0; y < height; ++y) {
        const std::size_t from = y * width;
        if (from + width > picture.pixels.size())
            break;
        std::memcpy(dib.data() + pixelStart + (height - 1 - y) * stride, picture.pixels.data() + from, width);
    }
    return dib;
}
