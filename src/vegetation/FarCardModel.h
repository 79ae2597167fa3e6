#pragma once

// The far card's game model: two crossed upright quads, a front card across
// x and a side card across z, both textured from one 256 x 256 legacy art
// (the front card on its left half, the side card on its right half).

#include <cstdint>
#include <span>
#include <string_view>

inline constexpr int kFarCardModelBytes = 384;
// A model whose largest bounding-box extent is more than this many times its
// smallest is turned to face the camera by the game.
inline constexpr int64_t kFlatModelRatio = 20;

// The far card model file into buffer. Returns 384, or 0 when the buffer is
// shorter, a lower bound is not below its upper bound, the texture name is
// empty or longer than 63 characters, or the card would be too flat.
int WriteFarCardModel(std::span<uint8_t> buffer, int32_t x0, int32_t x1, int32_t zmin, int32_t zmax,
                      int32_t base, int32_t top, int32_t scale, std::string_view textureName);

// The first vertex list's bounding box has a largest extent more than 20
// times its smallest (a largest extent of 0 is not flat). False when the file
// has no readable first vertex list.
bool IsModelTooFlat(std::span<const uint8_t> bytes);

// A keyframe model: at least 4 bytes, first word 32 or 65.
bool IsKeyframeModel(std::span<const uint8_t> bytes);

// The scale a card takes from its source model: the word at 4 of a model
// that starts with 20 when positive, else 65,536.
int32_t FarCardScale(std::span<const uint8_t> bytes);
