#pragma once

// The writing side of the image module: PNG files and PNG data in memory, 24-bit
// TGA files, whole 8-bit BMP files in memory (the clipboard and the shell's
// terrain bitmaps) and the detail-map PNG. Pixels come in as B,G,R (or B,G,R,A)
// rows, top row first, with the caller's stride; only width x 3 (x 4) bytes of
// each row are read. A file is either written whole or not at all: a failure
// leaves the previous file (if any) as it was and no partial file behind.

#include "platform/Blob.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

inline constexpr int kMaxTgaSide = 65535;
inline constexpr int kMaxDetailMapSide = 2048;

bool WritePngFileBgr(const std::string& path, std::span<const uint8_t> pixels, int width, int height,
                     int stride, std::string& err);
bool WritePngFileBgra(const std::string& path, std::span<const uint8_t> pixels, int width, int height,
                      int stride, std::string& err);
// The bytes of a 24-bit PNG file; null with the reason in err.
platform::Blob EncodePngToGlobal(std::span<const uint8_t> pixels, int width, int height, int stride,
                                 std::string& err);
// An uncompressed 24-bit TGA, the bottom row first; sides 1..65,535.
bool WriteTgaFileBgr(const std::string& path, std::span<const uint8_t> pixels, int width, int height,
                     int stride, std::string& err);
// A whole 8-bit BMP file (colour table of 256, pixels at 1078, rows bottom-up)
// of the picture box-resampled to the target size and quantized to 256
// colours; null for bad arguments or when memory runs out.
platform::Blob BuildBmp8Global(std::span<const uint8_t> pixels, int width, int height, int stride,
                               int targetWidth, int targetHeight);
// A 24-bit PNG of the picture (PNG or TGA bytes) area-resampled to a square
// of targetSide (1..2048).
platform::Blob BuildDetailMapPng(std::span<const uint8_t> bytes, std::string_view name, int targetSide,
                                 std::string& err);
