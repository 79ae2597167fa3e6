/*
 * Reads picture files: recognises the format from the leading bytes, checks the size and decodes
 * to rows of R,G,B, B,G,R, R,G,B,A or grey. The colour decoders go through DecodeChecked, which
 * probes the header, applies one SizeRule and only then lets the Stb wrapper produce pixels; these
 * are copied into a DecodedImage that the caller owns. DecodeImageGrey and CountNonGreyPixels call
 * the wrapper directly with their own side limits, while GetImageSize and GetImageFileSize stop
 * after the probe. Where a failure reason is wanted, it is fetched right after the wrapper call
 * that failed.
 */
#include "art/ImageDecode.h"

#include "art/ArtFiles.h"
#include "art/MessageText.h"
#include "art/StbCodec.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Both size readers refuse anything shorter, whatever its format, and ReadPngIhdrSize relies on it
// to keep its reads at offsets 12 to 23 in range.
constexpr std::size_t kMinHeaderBytes = 26; // a PNG's size lies in bytes 16..23

// The min keeps first() within the span when the data is shorter than the probe length: 60 bytes
// give 60, 5000 bytes give 128.
std::span<const uint8_t> HeadOf(std::span<const uint8_t> bytes)
{
    return bytes.first(std::min(bytes.size(), kHeaderProbeBytes));
}

// Most significant byte first, as PNG stores its numbers: 00 00 04 00 gives 1024. Each byte is
// widened to uint32_t before the shift, because a promoted int would be shifted into its sign bit
// by a first byte of 0x80 or more.
uint32_t ReadU32BE(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

// The whole name in messages; NUL bytes would cut a C format anyway.
std::string NameText(std::string_view name)
{
    // Without a NUL, find returns npos and substr keeps the whole name.
    return std::string(name.substr(0, name.find('\0')));
}

// Asks the codec for its reason instead of being handed one, so call it straight after the Stb
// call that failed. With a null or empty reason the colon is dropped too and the message ends
// after the name.
std::string DecodeFailure(std::string_view name)
{
    const char* reason = StbFailureReason();
    bool hasReason = reason && *reason;
    return FormatLimited(kMessageLimit, "Could not decode \"%s\"%s%s.", NameText(name).c_str(),
                         hasReason ? ": " : "", hasReason ? reason : "");
}

enum class SizeRule
{
    Texture, // the texture size rules
    Cut,     // 1..8192
    Sample,  // 1..4096
};

// Returns false with err filled when the size is refused. Cut and Sample test only the sides, so
// 300x200 passes both; Texture hands over to CheckTextureSize, which refuses the same picture for
// not being square.
bool CheckDecodeSize(SizeRule rule, std::string_view name, int width, int height, std::string& err)
{
    switch (rule) {
    case SizeRule::Texture:
        return CheckTextureSize(FileNamePart(name), width, height, err);
    case SizeRule::Cut:
        if (width < 1 || height < 1 || width > kMaxCutImageSide || height > kMaxCutImageSide) {
            err = FormatLimited(kMessageLimit,
                                "\"%s\" is %dx%d - an image to cut textures from can be up to %d x %d.",
                                NameText(name).c_str(), width, height, kMaxCutImageSide, kMaxCutImageSide);
            return false;
        }
        return true;
    case SizeRule::Sample:
        if (width < 1 || height < 1 || width > kMaxSampledSide || height > kMaxSampledSide) {
            err = FormatLimited(kMessageLimit, "\"%s\" is %dx%d - too large to sample.",
                                NameText(name).c_str(), width, height);
            return false;
        }
        return true;
    }
    return false;
}

// Probe, size rule, decode: the steps every decoder shares. The size rule runs
// on the header probe's size and again on the size the decoder itself reads
// from the whole file, so the decoder never starts on a picture over the limit.
StbPixels DecodeChecked(std::span<const uint8_t> bytes, std::string_view name, SizeRule rule, int channels,
                        int& width, int& height, std::string& err)
{
    // Cleared first so that each early return leaves 0x0 instead of the caller's old values.
    width = 0;
    height = 0;
    if (bytes.empty()) {
        err = "No image data.";
        return nullptr;
    }
    int probedWidth = 0;
    int probedHeight = 0;
    // The probe sees only the leading bytes. It also turns away JPEG, GIF and the other recognised
    // foreign formats with their own message, before the codec is given the whole file.
    if (!ProbeImageHeader(name, HeadOf(bytes), probedWidth, probedHeight, err))
        return nullptr;
    if (!CheckDecodeSize(rule, name, probedWidth, probedHeight, err))
        return nullptr;
    int declaredWidth = 0;
    int declaredHeight = 0;
    if (!StbInfo(bytes, declaredWidth, declaredHeight)) {
        err = DecodeFailure(name);
        return nullptr;
    }
    // An equal size has already passed the rule, so only a differing one is checked again. Without
    // this, a file whose header probe and full read disagree could reach StbLoad with an unchecked
    // size.
    if ((declaredWidth != probedWidth || declaredHeight != probedHeight) &&
        !CheckDecodeSize(rule, name, declaredWidth, declaredHeight, err))
        return nullptr;
    // The allocation cap is worked out from the declared size, so this must stay after both size
    // checks.
    StbPixels pixels = StbLoad(bytes, channels, StbAllocationCap(declaredWidth, declaredHeight, bytes.size()),
                               width, height);
    // Callers compute buffer lengths from width and height, so pixels of a size other than the
    // checked one are thrown away rather than returned.
    if (!pixels || width != declaredWidth || height != declaredHeight) {
        err = DecodeFailure(name);
        width = 0;
        height = 0;
        return nullptr;
    }
    return pixels;
}

// Copies the codec's buffer into a vector without row padding, so stride is width * channels. The
// caller's StbPixels still owns the source, and both buffers exist during the copy; running out of
// memory becomes an error text instead of an exception.
std::optional<DecodedImage> CopyTight(const uint8_t* pixels, int width, int height, int channels,
                                      std::string& err)
{
    DecodedImage image;
    try {
        // The cast comes first so that the whole product is computed as size_t.
        image.pixels.assign(pixels, pixels + static_cast<std::size_t>(width) * height * channels);
    } catch (const std::bad_alloc&) {
        err = "Out of memory decoding the texture.";
        return std::nullopt;
    }
    image.width = width;
    image.height = height;
    image.stride = width * channels;
    return image;
}

std::optional<DecodedImage> DecodeRgbLayout(std::span<const uint8_t> bytes, std::string_view name,
                                            SizeRule rule, std::string& err)
{
    int width = 0;
    int height = 0;
    StbPixels pixels = DecodeChecked(bytes, name, rule, 3, width, height, err);
    if (!pixels)
        return std::nullopt;
    return CopyTight(pixels.get(), width, height, 3, err);
}

} // namespace

// Compares magic numbers, checking the length before each comparison so that a short head cannot
// be read past its end. TGA has no leading signature, so it comes back as kImageUnknown and is
// left to the codec.
ImageKind SniffImageKind(std::span<const uint8_t> head)
{
    head = HeadOf(head);
    const std::size_t n = head.size();
    if (n < 2)
        return kImageUnknown;
    const uint8_t* p = head.data();
    bool skipJpegGif = false;
    if (n >= 8 && p[0] == 0x89) {
        static constexpr uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
        if (std::memcmp(p, kSignature, 8) == 0)
            return kImagePng;
        skipJpegGif = true;
    }
    if (!skipJpegGif) {
        if (n >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF)
            return kImageJpeg;
        if (n > 3 && std::memcmp(p, "GIF8", 4) == 0)
            return kImageGif;
    }
    if (p[0] == 'B' && p[1] == 'M')
        return kImageBmp;
    if (n > 3 && std::memcmp(p, "DDS ", 4) == 0)
        return kImageDds;
    if (n > 3 && std::memcmp(p, "8BPS", 4) == 0)
        return kImagePhotoshop;
    // RIFF is a container shared with other formats such as WAV, so the tag after the four length
    // bytes decides; that needs 12 bytes.
    if (n > 11 && std::memcmp(p, "RIFF", 4) == 0 && std::memcmp(p + 8, "WEBP", 4) == 0)
        return kImageWebp;
    return kImageUnknown;
}

// The views point at string literals, so they stay valid for the whole run.
std::string_view DisguisedFormatText(ImageKind kind)
{
    switch (kind) {
    case kImageJpeg:
        return "is actually a JPEG. Re-save it as a PNG - renaming the file does not convert it.";
    case kImageGif:
        return "is actually a GIF. Re-save it as a PNG - renaming the file does not convert it.";
    case kImageBmp:
        return "is actually a BMP. Re-save it as a PNG - renaming the file does not convert it.";
    case kImageWebp:
        return "is actually a WebP. Re-save it as a PNG - renaming the file does not convert it.";
    case kImageDds:
        return "is actually a DDS. Re-save it as a PNG - renaming the file does not convert it.";
    case kImagePhotoshop:
        return "is actually a Photoshop document. Export it as a PNG - renaming the file does not convert "
               "it.";
    default:
        return {};
    }
}

bool ReadPngIhdrSize(std::span<const uint8_t> head, int& width, int& height)
{
    width = 0;
    height = 0;
    // The length test must come first, as memcmp reads bytes 12 to 15. IHDR has to be the first
    // chunk, which puts its name there, after the 8-byte signature and the 4-byte chunk length.
    if (head.size() < kMinHeaderBytes || std::memcmp(head.data() + 12, "IHDR", 4) != 0)
        return false;
    // Read as signed, a side of 0x80000000 or more turns negative and is refused below together
    // with zero.
    auto w = static_cast<int32_t>(ReadU32BE(head.data() + 16));
    auto h = static_cast<int32_t>(ReadU32BE(head.data() + 20));
    if (w <= 0 || h <= 0)
        return false;
    width = w;
    height = h;
    return true;
}

// Decides from the head alone whether the file may go on to a decoder. PNG sizes are read here
// directly and unrecognised bytes are tried by StbInfo, which is how a TGA gets through. On
// refusal err names the file without its folder.
bool ProbeImageHeader(std::string_view name, std::span<const uint8_t> head, int& width, int& height,
                      std::string& err)
{
    width = 0;
    height = 0;
    head = HeadOf(head);
    const std::string shown = NameText(FileNamePart(name));
    ImageKind kind = SniffImageKind(head);
    // Relies on the enum's order: kImageUnknown and kImagePng lie below kImageJpeg, and the kinds
    // from there on are refused. A new readable format must be numbered below it or tested before
    // this line.
    if (kind >= kImageJpeg) {
        // Copied into a string because %s needs a terminator, which a string_view does not
        // promise.
        std::string text(DisguisedFormatText(kind));
        err = FormatLimited(kProbeMessageLimit, "\"%s\" %s", shown.c_str(), text.c_str());
        return false;
    }
    if (kind == kImagePng) {
        if (!ReadPngIhdrSize(head, width, height)) {
            err = FormatLimited(kProbeMessageLimit, "\"%s\" has a damaged PNG header (no valid IHDR).",
                                shown.c_str());
            return false;
        }
        return true;
    }
    if (!StbInfo(head, width, height)) {
        err = FormatLimited(kProbeMessageLimit, "\"%s\" is not a readable PNG or TGA.", shown.c_str());
        return false;
    }
    return true;
}

std::optional<DecodedImage> DecodeImageRgb(std::span<const uint8_t> bytes, std::string_view name,
                                           bool textureRules, std::string& err)
{
    // Without textureRules any shape passes, as the picture is only a source to cut from.
    return DecodeRgbLayout(bytes, name, textureRules ? SizeRule::Texture : SizeRule::Cut, err);
}

std::optional<DecodedImage> DecodeTextureRgb(std::span<const uint8_t> bytes, std::string_view name,
                                             std::string& err)
{
    return DecodeRgbLayout(bytes, name, SizeRule::Texture, err);
}

std::optional<DecodedImage> ReadTextureFileRgb(const std::string& path, std::string& err)
{
    auto bytes = ReadWholeFile(path);
    if (!bytes) {
        err = FormatLimited(kMessageLimit, "Cannot read \"%s\".", NameText(path).c_str());
        return std::nullopt;
    }
    // The full path goes in as the name; the probe and the texture rule cut it down to the file
    // name for their messages.
    return DecodeTextureRgb(*bytes, path, err);
}

// Builds the row layout of Windows bitmaps directly from the codec's R,G,B pixels instead of going
// through CopyTight, since both the byte order and the row length change.
std::optional<DecodedImage> DecodeImageBgr(std::span<const uint8_t> bytes, std::string_view name,
                                           std::string& err)
{
    int width = 0;
    int height = 0;
    StbPixels pixels = DecodeChecked(bytes, name, SizeRule::Cut, 3, width, height, err);
    if (!pixels)
        return std::nullopt;
    DecodedImage image;
    image.width = width;
    image.height = height;
    // Rounds the row up to a multiple of 4: a width of 5 gives 15 bytes, 15 + 3 = 18, and clearing
    // the low two bits leaves 16.
    image.stride = (width * 3 + 3) & ~3;
    try {
        // The zero fill supplies the padding, because the loop below writes only width * 3 bytes
        // of each row.
        image.pixels.assign(static_cast<std::size_t>(image.stride) * height, 0);
    } catch (const std::bad_alloc&) {
        err = "Out of memory decoding the texture.";
        return std::nullopt;
    }
    for (int y = 0; y < height; ++y) {
        const uint8_t* from = pixels.get() + static_cast<std::size_t>(y) * width * 3;
        uint8_t* to = image.pixels.data() + static_cast<std::size_t>(y) * image.stride;
        for (int x = 0; x < width; ++x, from += 3, to += 3) {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
        }
    }
    return image;
}

std::optional<DecodedImage> ReadImageFileBgr(const std::string& path, std::string& err)
{
    bool outOfMemory = false;
    // Unlike ReadTextureFileRgb, this passes a size limit and a flag, so that lack of memory is
    // reported apart from a file that cannot be read.
    auto bytes = ReadWholeFile(path, kMaxImageFileBytes, &outOfMemory);
    if (!bytes) {
        err = outOfMemory ? std::string("Out of memory reading the image.")
                          : FormatLimited(kMessageLimit, "Cannot read \"%s\".", NameText(path).c_str());
        return std::nullopt;
    }
    return DecodeImageBgr(*bytes, path, err);
}

std::optional<DecodedImage> DecodeImageRgba(std::span<const uint8_t> bytes, std::string_view name,
                                            bool* hasAlpha, std::string& err)
{
    // Set before decoding so that a failed call also leaves it false.
    if (hasAlpha)
        *hasAlpha = false;
    int width = 0;
    int height = 0;
    StbPixels pixels = DecodeChecked(bytes, name, SizeRule::Sample, 4, width, height, err);
    if (!pixels)
        return std::nullopt;
    auto image = CopyTight(pixels.get(), width, height, 4, err);
    if (image && hasAlpha) {
        // Alpha is each fourth byte, starting at 3. The first value other than 255 settles the
        // answer, so only a fully opaque picture is scanned to its end.
        for (std::size_t i = 3; i < image->pixels.size(); i += 4) {
            if (image->pixels[i] != 255) {
                *hasAlpha = true;
                break;
            }
        }
    }
    return image;
}

// Skips ProbeImageHeader, so whatever StbInfo accepts is decoded, whatever SniffImageKind would
// call it. There is no error text: the caller learns only that no value came back.
std::optional<DecodedImage> DecodeImageGrey(std::span<const uint8_t> bytes)
{
    int width = 0;
    int height = 0;
    if (!StbInfo(bytes, width, height) || width > kMaxGreySide || height > kMaxGreySide)
        return std::nullopt;
    int decodedWidth = 0;
    int decodedHeight = 0;
    StbPixels pixels =
        StbLoad(bytes, 1, StbAllocationCap(width, height, bytes.size()), decodedWidth, decodedHeight);
    if (!pixels || decodedWidth != width || decodedHeight != height)
        return std::nullopt;
    std::string unused;
    return CopyTight(pixels.get(), width, height, 1, unused);
}

bool GetImageSize(std::span<const uint8_t> bytes, std::string_view name, int& width, int& height,
                  std::string& err)
{
    width = 0;
    height = 0;
    if (bytes.size() < kMinHeaderBytes) {
        // The byte count goes into the message, so a truncated file can be told from one of the
        // wrong format.
        err = FormatLimited(kShortFileMessageLimit, "Cannot read the image - only %d bytes.",
                            static_cast<int>(bytes.size()));
        return false;
    }
    return ProbeImageHeader(name, HeadOf(bytes), width, height, err);
}

bool GetImageFileSize(const std::string& path, int& width, int& height, std::string& err)
{
    width = 0;
    height = 0;
    uint8_t head[kHeaderProbeBytes];
    int count = ReadFileHead(path, head);
    // The minimum is cast to int to keep the comparison signed; a negative count would fail here
    // too, before it could become a huge span length below.
    if (count < static_cast<int>(kMinHeaderBytes)) {
        err = FormatLimited(kMessageLimit, "Cannot read \"%s\".", NameText(path).c_str());
        return false;
    }
    return ProbeImageHeader(path, std::span<const uint8_t>(head, static_cast<std::size_t>(count)), width,
                            height, err);
}

// False has two meanings, told apart by count: above 0 the picture decoded but has coloured
// pixels, at 0 it did not decode and err says so. Three channels are requested, so alpha plays no
// part.
bool CountNonGreyPixels(std::span<const uint8_t> bytes, int& count, std::string& err)
{
    count = 0;
    int width = 0;
    int height = 0;
    StbPixels pixels;
    bool damaged = false;
    if (StbInfo(bytes, width, height) && width <= kMaxCutImageSide && height <= kMaxCutImageSide) {
        int decodedWidth = 0;
        int decodedHeight = 0;
        pixels =
            StbLoad(bytes, 3, StbAllocationCap(width, height, bytes.size()), decodedWidth, decodedHeight);
        const char* reason = pixels ? nullptr : StbFailureReason();
        // Stays false when StbInfo fails or a side is too large, so those cases get the plain
        // message without the hint at damage.
        damaged = StbReasonIsDamage(reason);
        // The loop below walks width * height pixels, so a buffer of another size must not reach
        // it.
        if (decodedWidth != width || decodedHeight != height)
            pixels.reset();
    }
    if (!pixels) {
        err = damaged ? "could not be decoded (the file may be damaged)" : "could not be decoded";
        return false;
    }
    const std::size_t total = static_cast<std::size_t>(width) * height;
    const uint8_t* p = pixels.get();
    for (std::size_t i = 0; i < total; ++i, p += 3) {
        if (p[0] != p[1] || p[1] != p[2])
            ++count;
    }
    return count == 0;
}

// The order decides when several faults apply: 4096x16 is too large, 16x100 too small, and only
// sizes with both sides in range, such as 64x128, are called a bad shape.
HdTextureSizeClass ClassifyHdTextureSize(int width, int height)
{
    if (width > kMaxTextureSide || height > kMaxTextureSide)
        return kHdSizeTooLarge;
    if (width < kMinTextureSide || height < kMinTextureSide)
        return kHdSizeTooSmall;
    if (width == height && IsPowerOfTwo(width))
        return kHdSizeUsable;
    return kHdSizeBadShape;
}

// Tests shape, then power of two, then range, so that the message names the first thing to put
// right: 512x256 is not square, 100x100 gets the list of sizes, and 4096x4096 passes both tests
// and fails on the range.
bool CheckTextureSize(std::string_view fileName, int width, int height, std::string& err)
{
    char quoted[80];
    if (fileName.empty())
        std::snprintf(quoted, sizeof quoted, "The texture");
    else
        std::snprintf(quoted, sizeof quoted, "\"%s\"", NameText(fileName).c_str());

    if (width != height) {
        err = FormatLimited(
            kSizeRuleMessageLimit,
            "%s is %dx%d - it must be SQUARE.\n\nOrmel will not resample it for you: crop or pad it "
            "in your paint program so you decide what gets lost.",
            quoted, width, height);
        return false;
    }
    if (!IsPowerOfTwo(width)) {
        std::string list;
        // Doubles from the smallest side to the largest, giving "32, 64, 128, 256, 512, 1024 or
        // 2048". The separators rely on both limits being powers of two, otherwise the last would
        // never be met.
        for (int side = kMinTextureSide; side <= kMaxTextureSide; side *= 2) {
            const char* before = side == kMinTextureSide ? "" : side == kMaxTextureSide ? " or " : ", ";
            char item[24];
            std::snprintf(item, sizeof item, "%s%d", before, side);
            list += item;
        }
        err = FormatLimited(kSizeRuleMessageLimit, "%s is %dx%d - the size must be a power of two (%s).",
                            quoted, width, height, list.c_str());
        return false;
    }
    if (width < kMinTextureSide || width > kMaxTextureSide) {
        err = FormatLimited(kSizeRuleMessageLimit, "%s is %dx%d - the supported range is %d to %d.", quoted,
                            width, height, kMinTextureSide, kMaxTextureSide);
        return false;
    }
    return true;
}

bool IsPowerOfTwo(int n)
{
    // A power of two has a single set bit, which n - 1 clears: 64 & 63 is 0, but 96 & 95 is 64.
    // The first test keeps out 0, which would pass the second.
    return n > 0 && (n & (n - 1)) == 0;
}

std::string FormatDetailMapBudget(int width, int height)
{
    // Four bytes a pixel, in units of 1048576 bytes: 1024x1024 gives 4.0 MB. A full mip chain adds
    // about a third, hence the 4/3 below and 5.3 MB of video memory.
    double megabytes = static_cast<double>(width) * height * 4.0 / 1048576.0;
    char text[256];
    std::snprintf(
        text, sizeof text,
        "A %dx%d detail map takes about %.1f MB of the engine's HD texture budget (hdTextureBudgetMB) and "
        "about %.1f MB of video memory with mips.",
        width, height, megabytes, megabytes * 4.0 / 3.0);
    return text;
}
