#pragma once

// A vegetation mask decoded to pixels: the stored PNG or TGA bytes of one
// layer's mask as red, green, blue rows from the top of the image (z = 0).

#include <cstdint>
#include <string>
#include <vector>

class CVegetation;

struct MaskImage
{
    int width = 0; // 1..16,384 when decoded
    int height = 0;
    std::vector<uint8_t> pixels; // width x height x 3
};

// The mask of layer 0 (trees) or 1 (grass) as an RGB image. False with the
// reason in error (cut to errorSize - 1 characters) and an empty image.
bool DecodeVegetationMask(const CVegetation* vegetation, int layer, MaskImage& image, std::string& error,
                          std::size_t errorSize = 256);
// Releases the pixels and zeroes the size; harmless on an empty image.
void FreeMaskImage(MaskImage& image);
