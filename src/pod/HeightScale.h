#pragma once

// Tall version-6 heights (up to 8,192 ft in 1/128 ft) travel to the game as
// 16-bit samples with a height step (samples per foot, a power of two 1..128)
// and a height base (whole feet of sample 0). Sample of h: (h - base x 128)
// >> shift clamped to 0..65,535; height of s: base x 128 + (s << shift).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

class CTrackPOD;

inline constexpr int64_t kLargestSampleSpan = 8388480; // 65,535 x 128

// The shift j with 128 >> j = step; 7 for any other step.
int HeightStepShift(int step);

// The finest step whose samples reach the highest height above the lowest's
// whole feet; false when the lowest is below 0 or even step 1 does not reach.
bool ChooseHeightStepAndBase(int32_t lowest, int32_t highest, int& step, int& base);
void ExtendHeightRange(int32_t& lowest, int32_t& highest, int& count, int32_t value);

enum V6HeightCheck : int
{
    kV6HeightsFit = 0,
    kV6LowestBelowZero = 1,
    kV6SpanTooLarge = 2,
};
int CheckV6HeightRange(const CTrackPOD& track, int& step, int& base, int32_t& lowest);

void HeightsToSamples(std::span<const int32_t> heights, int step, int base, std::span<uint16_t> samples);
void SamplesToHeights(std::span<const uint16_t> samples, int step, int base, std::span<int32_t> heights);
// 0 for a height of 0, at least 1 for any other height.
uint16_t HeightToSample(int32_t height, int step, int base);

// The highest water level, in 0.5-ft steps, that a scale can carry.
int32_t MaxWaterHeightForScale(int step, int base);
// Empty when the level fits, else the sentence that says it does not.
std::string CheckWaterHeightInRange(int32_t waterLevel, int step, int base);

// Version record keys.
std::optional<std::string> FindVersionRecordValue(std::string_view text, std::string_view key);
std::optional<int> ParseVersionRecordInt(std::string_view value);
struct VersionRecordV6Keys
{
    int worldCells = 256;
    int step = 128;
    int base = 0;
    std::string heightMapName;
    std::string invalidKey; // empty when every key present was valid
};
// True when any of worldCells, terrainHeightMap, terrainHeightStep or terrainHeightBase is present.
bool ParseVersionRecordV6Keys(std::string_view text, VersionRecordV6Keys& keys);
// formatVersion when above 0, else 1; 0 without a record.
int GetVersionRecordFormatVersion(const std::string* text);
// Empty when the situation file kind suits the record, else the refusal.
std::string CheckSituationKindAgainstVersionRecord(bool isSi3, const std::string* text);

std::string FormatGroundBoxPartnerMissing(std::string_view file, std::string_view partner);
std::string FormatGroundBoxSizeMismatch(std::string_view first, long firstSize, std::string_view second,
                                        long secondSize, long cellsSquared, long cellsSquaredTwice);
std::string FormatGridFileSize(std::string_view file, long size, int cells, long expected);
std::string FormatTrackFileMissing(std::string_view what, std::string_view file);
std::string FormatNoHeightMapMissing(std::string_view file);

// "This track's height map NAME cannot be used: REASON." The reason is a sentence
// of the height loader or the decoder; its own full stop ends the text.
std::string HeightMapRefusal(std::string_view name, std::string_view reason);
