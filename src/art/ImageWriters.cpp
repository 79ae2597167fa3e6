/*
 * Turns B,G,R or B,G,R,A rows held in memory into PNG, TGA and 8-bit BMP data, written to a file
 * or returned as a Blob. PixelsCover guards the caller's buffer before its rows are read, and the
 * PNG routes then share EncodeBgr, which reorders the channels and encodes. BuildDetailMapPng
 * chains the modules: decode, resample to a square, then EncodePngToGlobal. Failures come back as
 * false or a null Blob, with a text in err except from BuildBmp8Global, which has none.
 */
#include "art/ImageWriters.h"

#include "art/ArtFiles.h"
#include "art/ColourQuantizer.h"
#include "art/ImageDecode.h"
#include "art/MessageText.h"
#include "art/PngWriter.h"
#include "art/Resample.h"
#include "platform/Endian.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

namespace {

// The longest path the writers accept: the program's path limit (260 bytes
// with the terminator).
constexpr std::size_t kMaxWriterPath = 259;

// True when the buffer holds all the rows the sizes promise. The last row needs no padding: 5x2 at
// 3 bytes a pixel with a stride of 16 needs 16 + 15 = 31 bytes, not 32. The row length is compared
// in 64 bits so that a large width cannot overflow int, and negative strides are refused.
bool PixelsCover(std::span<const uint8_t> pixels, int width, int height, int stride, int pixelBytes)
{
    if (pixels.empty() || width < 1 || height < 1 || stride < 0 ||
        static_cast<int64_t>(stride) < static_cast<int64_t>(width) * pixelBytes)
        return false;
    const std::size_t needed = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height - 1) +
                               static_cast<std::size_t>(width) * pixelBytes;
    return pixels.size() >= needed;
}

// B,G,R(,A) rows to tight R,G,B(,A) rows in PNG order.
std::vector<uint8_t> SwapToRgb(std::span<const uint8_t> pixels, int width, int height, int stride,
                               int pixelBytes)
{
    // May throw bad_alloc, which EncodeBgr catches. The output has no row padding, whatever the
    // input stride.
    std::vector<uint8_t> out(static_cast<std::size_t>(width) * height * pixelBytes);
    for (int y = 0; y < height; ++y) {
        const uint8_t* from = pixels.data() + static_cast<std::size_t>(y) * stride;
        uint8_t* to = out.data() + static_cast<std::size_t>(y) * width * pixelBytes;
        for (int x = 0; x < width; ++x, from += pixelBytes, to += pixelBytes) {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
            if (pixelBytes == 4)
                to[3] = from[3];
        }
    }
    return out;
}

// Expects pixels already accepted by PixelsCover. Running out of memory for the swapped copy is
// reported through error with the same kind of code as an encoder failure, so callers handle one
// error value.
std::optional<std::vector<uint8_t>> EncodeBgr(std::span<const uint8_t> pixels, int width, int height,
                                              int stride, int pixelBytes, uint32_t& error)
{
    std::vector<uint8_t> rgb;
    try {
        rgb = SwapToRgb(pixels, width, height, stride, pixelBytes);
    } catch (const std::bad_alloc&) {
        error = kPngErrorOutOfMemory;
        return std::nullopt;
    }
    PngImageView view;
    view.pixels = rgb;
    view.width = width;
    view.height = height;
    view.stride = static_cast<std::size_t>(width) * pixelBytes;
    view.colour = pixelBytes == 4 ? PngColour::Rgba : PngColour::Rgb;
    view.bitDepth = 8;
    return EncodePng(view, error);
}

// Shared by both public PNG file writers, which differ only in pixelBytes. The whole PNG is built
// in memory first, so a failed encode never touches the file at path.
bool WritePngFile(const std::string& path, std::span<const uint8_t> pixels, int width, int height, int stride,
                  int pixelBytes, std::string& err)
{
    if (path.empty() || !PixelsCover(pixels, width, height, stride, pixelBytes)) {
        err = "Nothing to write.";
        return false;
    }
    if (path.size() > kMaxWriterPath) {
        err = FormatLimited(kMessageLimit, "The path \"%s\" is too long.", path.c_str());
        return false;
    }
    uint32_t error = kPngErrorNone;
    auto png = EncodeBgr(pixels, width, height, stride, pixelBytes, error);
    if (png && !WriteWholeFile(path, *png))
        error = kPngErrorWriteFailed;
    // Only error is tested here, so an encoder that returns no value must also set it; otherwise
    // the failure would be reported as success.
    if (error != kPngErrorNone) {
        err = FormatLimited(kMessageLimit, "Could not write \"%s\" (error 0x%08lX).", path.c_str(),
                            static_cast<unsigned long>(error));
        return false;
    }
    return true;
}

} // namespace

bool WritePngFileBgr(const std::string& path, std::span<const uint8_t> pixels, int width, int height,
                     int stride, std::string& err)
{
    return WritePngFile(path, pixels, width, height, stride, 3, err);
}

bool WritePngFileBgra(const std::string& path, std::span<const uint8_t> pixels, int width, int height,
                      int stride, std::string& err)
{
    return WritePngFile(path, pixels, width, height, stride, 4, err);
}

// Takes B,G,R only. On success the encoded bytes are moved into the Blob; a bad_alloc while making
// it ends in the same message as a failed encode, with the out-of-memory code.
platform::Blob EncodePngToGlobal(std::span<const uint8_t> pixels, int width, int height, int stride,
                                 std::string& err)
{
    if (!PixelsCover(pixels, width, height, stride, 3)) {
        err = "Nothing to encode.";
        return nullptr;
    }
    uint32_t error = kPngErrorNone;
    auto png = EncodeBgr(pixels, width, height, stride, 3, error);
    if (png) {
        try {
            return platform::MakeBlob(std::move(*png));
        } catch (const std::bad_alloc&) {
            error = kPngErrorOutOfMemory;
        }
    }
    err = FormatLimited(kMessageLimit, "Could not encode the picture as a PNG (error 0x%08lX).",
                        static_cast<unsigned long>(error));
    return nullptr;
}

// TGA stores its pixels as B,G,R too, so rows are copied unchanged; only their order is reversed
// and the padding dropped.
bool WriteTgaFileBgr(const std::string& path, std::span<const uint8_t> pixels, int width, int height,
                     int stride, std::string& err)
{
    // The header has 16-bit size fields, so the side limit is checked before anything is written
    // into them.
    if (path.empty() || width > kMaxTgaSide || height > kMaxTgaSide ||
        !PixelsCover(pixels, width, height, stride, 3)) {
        err = "Nothing to write.";
        return false;
    }
    constexpr std::size_t kHeaderBytes = 18;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    std::vector<uint8_t> file;
    try {
        // The zero fill matters: header bytes not set below, such as the ID length and the colour
        // map fields, must be 0 for the pixels to start at byte 18.
        file.assign(kHeaderBytes + rowBytes * height, 0);
    } catch (const std::bad_alloc&) {
        err = "Out of memory writing the TGA.";
        return false;
    }
    file[2] = 2; // uncompressed true colour
    platform::WriteU16LE(&file[12], static_cast<uint32_t>(width));
    platform::WriteU16LE(&file[14], static_cast<uint32_t>(height));
    file[16] = 24;
    file[17] = 0; // origin at the lower left
    for (int y = 0; y < height; ++y) {
        // The first row stored is the bottom one, to match the origin in the header: with height
        // 4, y = 0 reads row 3.
        const uint8_t* from = pixels.data() + static_cast<std::size_t>(height - 1 - y) * stride;
        std::memcpy(file.data() + kHeaderBytes + rowBytes * y, from, rowBytes);
    }
    if (!WriteWholeFile(path, file)) {
        err = FormatLimited(kMessageLimit, "Could not write \"%s\".", path.c_str());
        return false;
    }
    return true;
}

// Resamples to the target size, reduces to 256 colours and lays the result out as a complete BMP
// file. A null Blob stands for each kind of failure: bad input, a result too large, a failed step
// or no memory.
platform::Blob BuildBmp8Global(std::span<const uint8_t> pixels, int width, int height, int stride,
                               int targetWidth, int targetHeight)
{
    if (!PixelsCover(pixels, width, height, stride, 3) || targetWidth < 1 || targetHeight < 1)
        return nullptr;
    // The pixels follow 14 bytes of file header, 40 of info header and 256 palette entries of 4
    // bytes: 14 + 40 + 1024 = 1078.
    constexpr std::size_t kPixelOffset = 1078;
    try {
        const std::size_t tw = static_cast<std::size_t>(targetWidth);
        const std::size_t th = static_cast<std::size_t>(targetHeight);
        const std::size_t rowBytes = (tw + 3) & ~std::size_t{3};
        // BMP keeps the file size in 32 bits. Checked before the large buffers are allocated, and
        // with the offset subtracted so that the sum itself cannot wrap.
        if (rowBytes * th > UINT32_MAX - kPixelOffset)
            return nullptr;
        std::vector<uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
        for (int y = 0; y < height; ++y) {
            const uint8_t* from = pixels.data() + static_cast<std::size_t>(y) * stride;
            uint8_t* to = rgb.data() + static_cast<std::size_t>(y) * width * 3;
            for (int x = 0; x < width; ++x, from += 3, to += 3) {
                to[0] = from[2];
                to[1] = from[1];
                to[2] = from[0];
            }
        }
        std::vector<uint8_t> resampled(tw * th * 3);
        if (!BoxResampleRgb(rgb, width, height, resampled, targetWidth, targetHeight))
            return nullptr;
        // Frees the full-size copy, which is no longer needed, before the index and file buffers
        // are allocated.
        rgb = {};
        std::vector<uint8_t> indices(tw * th);
        std::array<uint8_t, 768> palette{};
        if (!QuantizeRgb256(resampled, targetWidth, targetHeight, indices, palette))
            return nullptr;

        const std::size_t imageBytes = rowBytes * th;
        std::vector<uint8_t> file(kPixelOffset + imageBytes, 0);
        uint8_t* p = file.data();
        p[0] = 'B';
        p[1] = 'M';
        platform::WriteU32LE(p + 2, static_cast<uint32_t>(file.size()));
        platform::WriteU32LE(p + 10, static_cast<uint32_t>(kPixelOffset));
        platform::WriteU32LE(p + 14, 40);
        platform::WriteU32LE(p + 18, static_cast<uint32_t>(targetWidth));
        // A positive height tells readers that the rows are stored bottom up, which the copy loop
        // at the end follows.
        platform::WriteU32LE(p + 22, static_cast<uint32_t>(targetHeight));
        platform::WriteU16LE(p + 26, 1);
        platform::WriteU16LE(p + 28, 8);
        platform::WriteU32LE(p + 30, 0);
        platform::WriteU32LE(p + 34, static_cast<uint32_t>(imageBytes));
        platform::WriteU32LE(p + 46, 256);
        platform::WriteU32LE(p + 50, 256);
        for (int n = 0; n < 256; ++n) {
            // Palette entries are stored as B,G,R and a reserved byte, which keeps its 0 from the
            // fill; the quantizer's palette is R,G,B.
            p[54 + n * 4] = palette[n * 3 + 2];
            p[54 + n * 4 + 1] = palette[n * 3 + 1];
            p[54 + n * 4 + 2] = palette[n * 3];
        }
        // One byte a pixel, placed bottom row first. Only tw bytes are copied, so the padding up
        // to rowBytes stays zero: a width of 5 takes 8 bytes.
        for (std::size_t y = 0; y < th; ++y)
            std::memcpy(p + kPixelOffset + (th - 1 - y) * rowBytes, indices.data() + y * tw, tw);
        return platform::MakeBlob(std::move(file));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// The result is always a square of targetSide, whatever the shape of the source. The side is
// checked first, so a bad value costs no decoding; decode errors pass through in err unchanged.
platform::Blob BuildDetailMapPng(std::span<const uint8_t> bytes, std::string_view name, int targetSide,
                                 std::string& err)
{
    if (targetSide < 1 || targetSide > kMaxDetailMapSide) {
        err = "Bad target size for the detail map.";
        return nullptr;
    }
    auto source = DecodeImageBgr(bytes, name, err);
    if (!source)
        return nullptr;
    auto resampled =
        AreaResampleBgr(source->pixels, source->width, source->height, source->stride, targetSide);
    if (!resampled) {
        err = "Out of memory resampling the detail map.";
        return nullptr;
    }
    // Drops the decoded picture before encoding, which needs memory of its own; at 8192x8192 it
    // holds 192 MB.
    source.reset();
    // Must match the padded row length of the resampled buffer: a side of 5 gives 16. A wrong
    // value would shear the picture or be refused by PixelsCover.
    const int stride = (targetSide * 3 + 3) & ~3;
    return EncodePngToGlobal(*resampled, targetSide, targetSide, stride, err);
}
