#pragma once

// The reading side of the image module: what a picture file really is, its
// size from its header alone, decoding into the module's pixel layouts, and
// the size rules a picture must meet to serve as a texture.
//
// Every function is free of state and may run on any thread. A picture's
// format comes from its bytes, never from its name; the name only appears in
// messages. Sizes are checked from the header before any pixel memory is
// allocated, so a huge or disguised file is refused from its first bytes.
// Failures return no value and leave the reason in err.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum ImageKind : int
{
    kImageUnknown = 0, // left to the decoder
    kImagePng = 1,
    kImageJpeg = 2,
    kImageGif = 3,
    kImageBmp = 4,
    kImageWebp = 5,
    kImageDds = 6,
    kImagePhotoshop = 7,
};

// HD size classes of ClassifyHdTextureSize.
enum HdTextureSizeClass : int
{
    kHdSizeUsable = 0,
    kHdSizeTooLarge = 1, // a side over 2048
    kHdSizeBadShape = 2, // not square or not a power of two
    kHdSizeTooSmall = 3, // a side under 32
};

inline constexpr int kMinTextureSide = 32;
inline constexpr int kMaxTextureSide = 2048;
inline constexpr int kMaxCutImageSide = 8192; // pictures to cut textures from, detail maps
inline constexpr int kMaxSampledSide = 4096;  // pictures decoded with alpha
inline constexpr int kMaxGreySide = 16384;    // grey masks and height maps
inline constexpr std::size_t kHeaderProbeBytes = 128;

// Decoded pixels, top row first; stride is the distance between rows in bytes.
struct DecodedImage
{
    int width = 0;
    int height = 0;
    int stride = 0;
    std::vector<uint8_t> pixels;
};

// What the first bytes (at most 128 are looked at) say the file is.
ImageKind SniffImageKind(std::span<const uint8_t> head);
// The sentence shown after a quoted file name for a format the editor does not
// read; empty for PNG and unrecognised bytes.
std::string_view DisguisedFormatText(ImageKind kind);
// Width and height from a PNG's IHDR chunk; needs more than 25 bytes.
bool ReadPngIhdrSize(std::span<const uint8_t> head, int& width, int& height);
// The picture's size from its first bytes, refusing formats the editor does
// not read.
bool ProbeImageHeader(std::string_view name, std::span<const uint8_t> head, int& width, int& height,
                      std::string& err);

// R,G,B tight. With textureRules the texture size rules apply, otherwise sides
// of 1..8192.
std::optional<DecodedImage> DecodeImageRgb(std::span<const uint8_t> bytes, std::string_view name,
                                           bool textureRules, std::string& err);
std::optional<DecodedImage> DecodeTextureRgb(std::span<const uint8_t> bytes, std::string_view name,
                                             std::string& err);
std::optional<DecodedImage> ReadTextureFileRgb(const std::string& path, std::string& err);
// B,G,R rows padded to a multiple of 4 bytes with zeros; sides up to 8192.
std::optional<DecodedImage> DecodeImageBgr(std::span<const uint8_t> bytes, std::string_view name,
                                           std::string& err);
std::optional<DecodedImage> ReadImageFileBgr(const std::string& path, std::string& err);
// R,G,B,A tight; sides up to 4096. hasAlpha (when given) tells whether any
// pixel's alpha is not 255.
std::optional<DecodedImage> DecodeImageRgba(std::span<const uint8_t> bytes, std::string_view name,
                                            bool* hasAlpha, std::string& err);
// One grey byte a pixel; no value when the bytes do not decode or declare a
// side over 16384.
std::optional<DecodedImage> DecodeImageGrey(std::span<const uint8_t> bytes);

// The size from the header of a picture in memory; needs more than 25 bytes.
bool GetImageSize(std::span<const uint8_t> bytes, std::string_view name, int& width, int& height,
                  std::string& err);
// The size from the first 128 bytes of a file.
bool GetImageFileSize(const std::string& path, int& width, int& height, std::string& err);

// True for a grey picture; otherwise false with count = the pixels whose red,
// green and blue are not all equal (0 with "could not be decoded" when the
// picture does not decode).
bool CountNonGreyPixels(std::span<const uint8_t> bytes, int& count, std::string& err);

HdTextureSizeClass ClassifyHdTextureSize(int width, int height);
// Square, a power of two and 32..2048 a side; fileName may be empty.
bool CheckTextureSize(std::string_view fileName, int width, int height, std::string& err);
bool IsPowerOfTwo(int n);

// "A %dx%d detail map takes about ..." for the detail-map labels.
std::string FormatDetailMapBudget(int width, int height);
