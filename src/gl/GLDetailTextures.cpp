// The textures the detail-map shaders sample: the strength masks of the ground
// and the water (updated in place through the rectangle that changed), the
// detail normal maps or the generated stand-by map, and the baked light of the
// ground. Each is (re)built when its source changed, by the Begin hooks.

#include "gl/GLCall.h"
#include "gl/GLCallStats.h"
#include "gl/GLDetailState.h"
#include "gl/GLTrace.h"
#include "art/ImageDecode.h"
#include "track/TrackPOD.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {

using FT = gl::FunctionTable;

unsigned NewTexture()
{
    // GL only reserves a name here; the texture object comes into being when the name is first
    // bound.
    unsigned name = 0;
    Gl(&FT::genTextures, 1, &name);
    return name;
}

} // namespace

// Leaves the given unit active, so a Begin hook must select unit 0 again before it returns to the
// drawing code.
void GLDetailState::BindUnit(int unit, unsigned texture)
{
    Gl(&FT::activeTexture, gl::kTexture0 + unsigned(unit));
    Gl(&FT::bindTexture, gl::kTexture2D, texture);
}

// Works on the texture bound to the active unit and has to run before texImage2D: with mipmap
// generation on, uploading level 0 also fills the smaller levels. The mipmapped filter needs those
// levels, or the texture would count as incomplete.
void GLDetailState::SetDetailTextureParams()
{
    Gl(&FT::texParameteri, gl::kTexture2D, gl::kTextureWrapS, int(gl::kRepeat));
    Gl(&FT::texParameteri, gl::kTexture2D, gl::kTextureWrapT, int(gl::kRepeat));
    Gl(&FT::texParameteri, gl::kTexture2D, gl::kTextureMinFilter, int(gl::kLinearMipmapLinear));
    Gl(&FT::texParameteri, gl::kTexture2D, gl::kTextureMagFilter, int(gl::kLinear));
    Gl(&FT::texParameteri, gl::kTexture2D, gl::kGenerateMipmap, 1);
    // Without the extension GL would reject this parameter and raise an error.
    if (anisotropy_)
        Gl(&FT::texParameterf, gl::kTexture2D, gl::kTextureMaxAnisotropy, anisotropyLevel_);
}

// ---------------------------------------------------------------------------
// Strength masks

bool GLDetailState::LoadTerrainMask(const CTrackPOD* track)
{
    return track && DecodeDetailMask(terrainMask_, track->terrainMask.blob, "_MASK");
}

bool GLDetailState::LoadWaterMask(const CTrackPOD* track)
{
    return track && DecodeDetailMask(waterMask_, track->waterMask.blob, "_WMSK");
}

// Brings the texture in line with the decoded pixels by the cheapest way: nothing, the changed
// rectangle, or the whole image. Returns 0 when there is nothing usable, which makes the Begin
// hook give up. The tag only appears in the trace.
int GLDetailState::UploadMask(DetailMaskImage& mask, const char* tag)
{
    if (!mask.HasPixels())
        return 0;
    if (maxTextureSize_ > 0 && (mask.width > maxTextureSize_ || mask.height > maxTextureSize_)) {
        // Traced once per mask, as the same mask may be offered again and again.
        if (!mask.oversizeTraced) {
            gl::Trace("GLDetail: the " + std::string(tag) + " is " + std::to_string(mask.width) + "x" +
                      std::to_string(mask.height) + ", over this card's " + std::to_string(maxTextureSize_) +
                      " - not previewed");
            mask.oversizeTraced = true;
        }
        mask.fullUpload = false;
        mask.x0 = mask.y0 = mask.x1 = mask.y1 = 0;
        return 0;
    }
    // A partial update needs a texture of exactly the mask's size, so a missing texture or a
    // changed size also forces a full upload.
    const bool full = mask.fullUpload || !mask.texture || mask.textureWidth != mask.width ||
                      mask.textureHeight != mask.height;
    if (full) {
        if (!mask.texture)
            mask.texture = NewTexture();
        BindUnit(2, mask.texture);
        SetDetailTextureParams();
        // Rows are one byte per pixel without padding. At GL's default alignment of 4, a mask 5
        // pixels wide would be read as 8 bytes per row and come out skewed. The default is put
        // back for other uploads.
        Gl(&FT::pixelStorei, gl::kUnpackAlignment, 1);
        Gl(&FT::texImage2D, gl::kTexture2D, 0, int(gl::kLuminance), mask.width, mask.height, 0, gl::kLuminance,
           gl::kUnsignedByte, static_cast<const void*>(mask.pixels.data()));
        Gl(&FT::pixelStorei, gl::kUnpackAlignment, 4);
        mask.textureWidth = mask.width;
        mask.textureHeight = mask.height;
        mask.fullUpload = false;
    } else if (mask.HasChangedRect()) {
        // Clamped to the image: the rectangle indexes the pixels.
        const int x0 = std::clamp(mask.x0, 0, mask.width), x1 = std::clamp(mask.x1, 0, mask.width);
        const int y0 = std::clamp(mask.y0, 0, mask.height), y1 = std::clamp(mask.y1, 0, mask.height);
        // The right and bottom edges are exclusive, so equal edges mean an empty rectangle.
        if (x0 < x1 && y0 < y1) {
            BindUnit(2, mask.texture);
            Gl(&FT::pixelStorei, gl::kUnpackAlignment, 1);
            // The source is a window in the full image, so GL has to step by the mask's width from
            // row to row and not by the width of the rectangle.
            Gl(&FT::pixelStorei, gl::kUnpackRowLength, mask.width);
            // Index of the window's first pixel: x0 = 10, y0 = 2 in a mask 256 wide gives 2 * 256
            // + 10 = 522.
            const std::size_t offset = std::size_t(y0) * std::size_t(mask.width) + std::size_t(x0);
            Gl(&FT::texSubImage2D, gl::kTexture2D, 0, x0, y0, x1 - x0, y1 - y0, gl::kLuminance, gl::kUnsignedByte,
               static_cast<const void*>(mask.pixels.data() + offset));
            Gl(&FT::pixelStorei, gl::kUnpackRowLength, 0);
            Gl(&FT::pixelStorei, gl::kUnpackAlignment, 4);
        }
    }
    // The changes are now in the texture, so the next edit starts a new rectangle.
    mask.x0 = mask.y0 = mask.x1 = mask.y1 = 0;
    return 1;
}

// ---------------------------------------------------------------------------
// Detail normal maps

void GLDetailState::UploadDetailNormal(DetailNormalTexture& texture, const platform::Blob& block, bool water)
{
    const std::size_t size = platform::BlobSize(block);
    // Compares which block it is and its size, so an unchanged map costs no decoding. Invalidate
    // clears the valid flag to force the upload anyway.
    if (texture.valid && texture.texture && platform::SameBlob(texture.block, block) && texture.blockSize == size)
        return;
    texture.block = block;
    texture.blockSize = size;

    std::optional<DecodedImage> image;
    if (block && !block->empty()) {
        std::string err;
        try {
            image = DecodeImageRgba(*block, water ? "_WDTL" : "_DTL", nullptr, err);
        } catch (const std::bad_alloc&) {
            // Running out of memory counts as an image that did not decode, and the generated map
            // takes over.
            image.reset();
        }
    }
    const int limit =
        maxTextureSize_ > 0 ? std::min(kMaxDetailNormalSide, maxTextureSize_) : kMaxDetailNormalSide;
    // The upload sets no row length, so the rows must follow each other directly: an image 256
    // wide needs a stride of 1,024. The pixel count is checked because GL reads width * height * 4
    // bytes from the pointer.
    const bool usable = image && image->width > 0 && image->height > 0 && image->width <= limit &&
                        image->height <= limit && image->stride == image->width * 4 &&
                        image->pixels.size() >= std::size_t(image->width) * std::size_t(image->height) * 4;
    std::vector<uint8_t> generated;
    // Points into either image or generated, so both are declared out here to live until the
    // upload is done.
    const uint8_t* pixels = nullptr;
    int width = kDetailNormalSide, height = kDetailNormalSide;
    if (usable) {
        pixels = image->pixels.data();
        width = image->width;
        height = image->height;
    } else {
        try {
            generated.resize(std::size_t(kDetailNormalSide) * kDetailNormalSide * 4);
        } catch (const std::bad_alloc&) {
            texture.valid = false;
            return;
        }
        GenerateDetailNormalMap(generated, !water);
        pixels = generated.data();
    }
    if (!texture.texture)
        texture.texture = NewTexture();
    BindUnit(1, texture.texture);
    SetDetailTextureParams();
    // RGBA rows are a multiple of 4 bytes long for any width, so the default alignment adds no
    // padding.
    Gl(&FT::pixelStorei, gl::kUnpackAlignment, 4);
    Gl(&FT::texImage2D, gl::kTexture2D, 0, int(gl::kRGBA), width, height, 0, gl::kRGBA, gl::kUnsignedByte,
       static_cast<const void*>(pixels));
    texture.valid = true;
}

// ---------------------------------------------------------------------------
// Baked light

void GLDetailState::UpdateLightTexture(CTrackPOD* track)
{
    if (!track)
        return;
    CTerrainGrid& grid = track->terrain;
    const uint8_t* records = grid.GetCellRecords();
    const int cells = grid.GetCells();
    if (!records || cells <= 3)
        return;
    const int mode = int(grid.GetMode());
    const bool fine = mode == kTerrainSpline16 || mode == kTerrainFullMap;
    // The heights version counts only in the modes that sample the fine heights. In the others it
    // is 0, and changed cell records are noticed through revision_, which Invalidate raises.
    const uint32_t version = fine ? grid.GetHeightsVersion() : 0;
    const SunVector sun = track->lighting.sun;
    const int32_t ambient = track->lighting.ambient;
    if (light_.valid && light_.texture && light_.revision == revision_ && light_.fineVersion == version &&
        light_.cells == cells && light_.mode == mode && light_.ambient == ambient && light_.sun == sun)
        return;
    // Cleared before the work starts, so each return below leaves the light invalid,
    // BindTerrainTextures refuses the look and the next call tries again.
    light_.valid = false;

    // Fine modes have 4 by 4 samples in each cell: 256 cells give 1,024 texels per side, and at
    // two bytes a texel the buffer is 2 MiB.
    const int texels = fine ? cells * 4 : cells;
    if (maxTextureSize_ > 0 && maxTextureSize_ < texels)
        return;
    const std::size_t count = std::size_t(texels) * std::size_t(texels);
    const std::size_t cellCount = std::size_t(cells) * std::size_t(cells);
    std::vector<uint8_t> texture;
    try {
        texture.resize(count * 2);
        if (fine) {
            const int32_t* heights = grid.GetFineHeights();
            if (!heights)
                return;
            std::vector<int32_t> fineHalf(count), half(cellCount);
            std::vector<uint8_t> shades(cellCount), samples(count);
            // Halved heights are held to the signed 16-bit range: 70,000 becomes 35,000 and is cut
            // to 32,767.
            for (std::size_t i = 0; i < count; ++i)
                fineHalf[i] = std::clamp<int32_t>(heights[i] >> 1, -32768, 32767);
            grid.GetHalfHeights(half);
            for (std::size_t c = 0; c < cellCount; ++c)
                shades[c] = records[c * CTerrainGrid::kCellRecordSize];
            if (!BuildFineLightMap(fineHalf, half, shades, sun, ambient, cells, samples))
                return;
            for (std::size_t i = 0; i < count; ++i) {
                // The first byte is the light and the second a flag for ambient light only. The
                // fine samples carry no such flag, so it is 0 throughout.
                texture[i * 2] = uint8_t(CellLightByte(samples[i], false, ambient));
                texture[i * 2 + 1] = 0;
            }
        } else {
            for (std::size_t c = 0; c < cellCount; ++c) {
                const uint8_t* record = records + c * CTerrainGrid::kCellRecordSize;
                // Bit 0 of the record's second byte marks a cell lit by ambient light only; it
                // goes to the alpha channel as 255 or 0.
                const bool ambientOnly = (record[1] & 1) != 0;
                texture[c * 2] = uint8_t(CellLightByte(record[0], ambientOnly, ambient));
                texture[c * 2 + 1] = ambientOnly ? 255 : 0;
            }
        }
    } catch (const std::bad_alloc&) {
        return; // the light stays invalid
    }
    if (!light_.texture)
        light_.texture = NewTexture();
    BindUnit(3, light_.texture);
    Gl(&FT::texParameteri, gl::kTexture2D, gl::kTextureWrapS, int(gl::kRepeat));
    Gl(&FT::texParameteri, gl::kTexture2D, gl::kTextureWrapT, int(gl::kRepeat));
    // This texture has no mipmaps, and GL's default filter would need them. Taking the nearest
    // texel also keeps the flag in alpha at exactly 0 or 255.
    Gl(&FT::texParameteri, gl::kTexture2D, gl::kTextureMinFilter, int(gl::kNearest));
    Gl(&FT::texParameteri, gl::kTexture2D, gl::kTextureMagFilter, int(gl::kNearest));
    // Rows are two bytes per texel, so an odd side needs this: 5 texels make 10 bytes, which an
    // alignment of 4 would read as 12.
    Gl(&FT::pixelStorei, gl::kUnpackAlignment, 1);
    Gl(&FT::texImage2D, gl::kTexture2D, 0, int(gl::kLuminanceAlpha), texels, texels, 0, gl::kLuminanceAlpha,
       gl::kUnsignedByte, static_cast<const void*>(texture.data()));
    Gl(&FT::pixelStorei, gl::kUnpackAlignment, 4);
    // The key is stored only after the upload, so it describes what the texture really holds.
    light_.texels = texels;
    light_.cells = cells;
    light_.revision = revision_;
    light_.fineVersion = version;
    light_.mode = mode;
    light_.ambient = ambient;
    light_.sun = sun;
    light_.valid = true;
}
