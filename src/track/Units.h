#pragma once

// The track's units and the small conversions every part of the editor shares.
//
// Positions x and z of objects, courses and trucks are whole half-feet (64 per
// cell) with a 1/256 fraction; heights y are whole 2-ft steps with a 1/256
// fraction. 16-bit terrain heights, ground-box heights and height ranges are in
// 1/128 ft; water heights are 0.5-ft steps.

#include "platform/Endian.h"
#include "platform/Paths.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using platform::ReadU16LE;
using platform::ReadU32LE;
using platform::WriteU16LE;
using platform::WriteU32LE;

inline constexpr int kCellFeet = 32;
inline constexpr int kHalfFeetPerCell = 64;
inline constexpr int32_t kHeightUnitsPerFoot = 128;
inline constexpr int32_t kOrdinaryMaxHeight = 0xFFFF;
inline constexpr int32_t kTallMaxHeight = 0x100000;

// value split into floor(value) and a rounded 1/256 fraction; a fraction that
// rounds to 256 carries into the whole part. Either output may be null.
void SplitFixed8(double value, int32_t* whole, int16_t* fraction);
void SplitFixed8Clamped(double value, int32_t* whole, int16_t* fraction);

// Half-feet plus 1/256 fraction to feet, and back (a negative whole part is
// wrapped once by the world's width).
double PositionToFeet(int32_t whole, int32_t fraction);
void FeetToPosition(double feet, int32_t* whole, int16_t* fraction, int worldCells);

// A height in 1/128 ft to a 2-ft step, flooring, clamped to 0..255.
int HeightToByteFloor(int32_t height);

int32_t ClampBelowTop(int32_t value, int32_t top);
int32_t ClampAboveBottom(int32_t value, int32_t bottom, int32_t maximum);

// Feet to 1/128 ft, rounded, NaN as 0, limited to +-1,000,000,000.
int32_t FeetToHeightUnits(double feet);

// The side of a square 8-bit picture of byteCount bytes (32..1024), else 0.
int SquareTextureSide(std::size_t byteCount);

// 16.16 fixed-point product.
int32_t FixedMul16(int32_t a, int32_t b);

// A height in 1/128 ft as feet text with two decimals ("200.00").
std::string FormatFeet(int32_t value);

// Feet text from a dialog ("12,5" is accepted) to 1/128 ft clamped to
// [minimum, maximum]. False, with value untouched, when the text is not one number.
bool ParseFeet(std::string_view text, int32_t minimum, int32_t maximum, int32_t& value);

// The number in a dialog field: the trimmed text, empty gives the fallback
// (not clamped), otherwise the number at its start clamped to [minimum, maximum].
float ParseDlgItemFloat(std::string_view text, float fallback, float minimum, float maximum);

// path with the extension of its file part replaced (or added); no value when
// path is empty or the result would not fit in size bytes with its terminator.
std::optional<std::string> ReplaceExtension(std::string_view path, std::string_view extension,
                                            std::size_t size = platform::kMaxPath);

// The game's 64 fog slots are shared by fog objects (first) and waterfall mist
// volumes (round by round, mist 0 of every waterfall first). Returns how many
// mist volumes get no slot; lists them (up to capacity) when dropped is given.
struct DroppedMist
{
    int waterfall = 0;
    int mist = 0;
    bool operator==(const DroppedMist&) const = default;
};
inline constexpr int kGameFogSlots = 64;
inline constexpr int kMaxMistsPerWaterfall = 4;
int ListDroppedMistVolumes(int fogObjectCount, std::span<const int> mistsPerWaterfall, int* mistTotal,
                           std::vector<DroppedMist>* dropped, std::size_t capacity);

// What a music blob holds.
enum MusicFormat : int
{
    kMusicMod = 0, // not recognised: taken as a tracker module
    kMusicWav = 1,
    kMusicMp3 = 2,
    kMusicOgg = 3,
    kMusicStock = 4, // "MUSIC\<name>": one of the game's own tunes
};
MusicFormat DetectMusicFormat(std::span<const uint8_t> bytes);
