#pragma once

// A painted vegetation mask as an uncompressed 24-bit TGA file: rows from the
// top, the left half in one colour and the right half in another.

#include <array>
#include <cstdint>
#include <vector>

inline std::vector<uint8_t> TwoColourMaskTga(int width, int height, std::array<uint8_t, 3> left,
                                             std::array<uint8_t, 3> right)
{
    std::vector<uint8_t> bytes = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    bytes.push_back(uint8_t(width));
    bytes.push_back(uint8_t(width >> 8));
    bytes.push_back(uint8_t(height));
    bytes.push_back(uint8_t(height >> 8));
    bytes.push_back(24);
    bytes.push_back(0x20); // top-left origin
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::array<uint8_t, 3>& rgb = x < width / 2 ? left : right;
            bytes.insert(bytes.end(), {rgb[2], rgb[1], rgb[0]});
        }
    return bytes;
}
