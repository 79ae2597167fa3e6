/*
 * Converts terrain heights between signed 32-bit units and 16-bit samples, reads the "key = value"
 * version record that can carry the scale, and words the messages for tracks that do not fit. A
 * scale is a step and a base in whole feet, either chosen from a track's height range or parsed
 * from the record. Samples mean nothing without it, so the same pair must be used to write and to
 * read them. The functions keep no state between calls; the checks that return text return an
 * empty string when all is well.
 */
#include "pod/HeightScale.h"

#include "platform/NumberText.h"
#include "track/TrackPOD.h"
#include "track/Units.h"

#include <algorithm>
#include <array>
#include <limits>

using platform::IsBlank;
using platform::TrimBlanks;

namespace {

int64_t ClampToInt32(int64_t value)
{
    return std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                               std::numeric_limits<int32_t>::max());
}

// The right shift rounds down, so at shift 1 an offset of 7 gives 3. Heights below the base become
// 0 and those too high become 65535, without any report; the range has to be checked beforehand.
int64_t SampleOf(int32_t height, int shift, int base)
{
    const int64_t offset = static_cast<int64_t>(height) - static_cast<int64_t>(base) * kHeightUnitsPerFoot;
    return std::clamp<int64_t>(offset >> shift, 0, 0xFFFF);
}

// The readers of the record's terrain keys look values up into a buffer of
// 256 characters; longer values arrive cut.
constexpr std::size_t kV6ValueLimit = 255;

std::optional<std::string> FindV6Value(std::string_view text, std::string_view key)
{
    std::optional<std::string> value = FindVersionRecordValue(text, key);
    if (value && value->size() > kV6ValueLimit)
        value->resize(kV6ValueLimit);
    return value;
}

} // namespace

// Steps 128, 64, down to 1 map to shifts 0, 1, up to 7. Any other step gets 7, the coarsest scale.
int HeightStepShift(int step)
{
    for (int shift = 0; shift <= 7; ++shift) {
        if ((128 >> shift) == step)
            return shift;
    }
    return 7;
}

bool ChooseHeightStepAndBase(int32_t lowest, int32_t highest, int& step, int& base)
{
    // Floor division: the lowest height's whole feet, rounding toward minus infinity.
    int64_t wholeFeet = lowest / kHeightUnitsPerFoot;
    // Integer division rounds toward zero, so a height just below zero would come out as foot 0
    // and pass the test that follows; stepping down makes it -1, which is refused.
    if (lowest % kHeightUnitsPerFoot != 0 && lowest < 0)
        --wholeFeet;
    if (wholeFeet < 0)
        return false;
    // Measured from the whole foot and not from the lowest height, because samples count from the
    // base.
    const int64_t span =
        std::max<int64_t>(0, static_cast<int64_t>(highest) - wholeFeet * kHeightUnitsPerFoot);
    // The finest step is tried first, then each half of it, so the first that fits loses the least
    // detail. On failure step and base are left as the caller had them.
    for (int candidate = 128; candidate >= 1; candidate >>= 1) {
        if (candidate * span <= kLargestSampleSpan) {
            step = candidate;
            base = static_cast<int>(wholeFeet);
            return true;
        }
    }
    return false;
}

// The tests are independent so that the first value can set both ends when the caller starts with
// lowest at its maximum and highest at its minimum.
void ExtendHeightRange(int32_t& lowest, int32_t& highest, int& count, int32_t value)
{
    if (value < lowest)
        lowest = value;
    if (value > highest)
        highest = value;
    ++count;
}

int CheckV6HeightRange(const CTrackPOD& track, int& step, int& base, int32_t& lowest)
{
    int32_t highest = 0;
    track.GetHeightRange(lowest, highest);
    // Tested first because ChooseHeightStepAndBase also fails for a negative lowest height, which
    // would then be reported as too large a span.
    if (lowest < 0)
        return kV6LowestBelowZero;
    return ChooseHeightStepAndBase(lowest, highest, step, base) ? kV6HeightsFit : kV6SpanTooLarge;
}

void HeightsToSamples(std::span<const int32_t> heights, int step, int base, std::span<uint16_t> samples)
{
    const int shift = HeightStepShift(step);
    const std::size_t count = std::min(heights.size(), samples.size());
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = static_cast<uint16_t>(SampleOf(heights[i], shift, base));
}

// The bits dropped by the shift do not come back: at step 64 the heights 6 and 7 above the base
// both have sample 3 and read back as 6. Entries beyond the shorter span are left untouched.
void SamplesToHeights(std::span<const uint16_t> samples, int step, int base, std::span<int32_t> heights)
{
    const int shift = HeightStepShift(step);
    const int64_t zero = static_cast<int64_t>(base) * kHeightUnitsPerFoot;
    const std::size_t count = std::min(heights.size(), samples.size());
    for (std::size_t i = 0; i < count; ++i)
        heights[i] = static_cast<int32_t>(ClampToInt32(zero + (static_cast<int64_t>(samples[i]) << shift)));
}

uint16_t HeightToSample(int32_t height, int step, int base)
{
    if (height == 0)
        return 0;
    // A raised point must not read back as bare ground.
    return static_cast<uint16_t>(std::max<int64_t>(1, SampleOf(height, HeightStepShift(step), base)));
}

// The 65536 sample values cover 65536 / step feet above the base, and the result is twice the top:
// step 64 with base 100 gives (100 + 1024) x 2 = 2248. A step of zero or less counts as 128, which
// also avoids dividing by zero.
int32_t MaxWaterHeightForScale(int step, int base)
{
    if (step <= 0)
        step = 128;
    return static_cast<int32_t>(ClampToInt32((static_cast<int64_t>(base) + 65536 / step) * 2));
}

std::string CheckWaterHeightInRange(int32_t waterLevel, int step, int base)
{
    const int32_t maximum = MaxWaterHeightForScale(step, base);
    if (waterLevel >= 0 && waterLevel <= maximum)
        return {};
    return "This track's !waterHeight is " + std::to_string(waterLevel) +
           "; a track with this height range allows 0 to " + std::to_string(maximum) + ".";
}

// A later line with the same key replaces an earlier one, so the scan runs to the end. A key with
// nothing after "=" gives an empty string, which differs from none for a missing key.
std::optional<std::string> FindVersionRecordValue(std::string_view text, std::string_view key)
{
    std::optional<std::string> found;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (text[pos] == '\r' || text[pos] == '\n') {
            ++pos;
            continue;
        }
        const std::size_t end = std::min(text.find_first_of("\r\n", pos), text.size());
        std::string_view line = text.substr(pos, end - pos);
        pos = end;

        while (!line.empty() && IsBlank(line.front()))
            line.remove_prefix(1);
        if (line.empty() || line.front() == '#')
            continue;
        // Only the first "=" divides the line; further ones belong to the value.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        std::string_view name = line.substr(0, equals);
        while (!name.empty() && IsBlank(name.back()))
            name.remove_suffix(1);
        if (!platform::EqualsNoCase(name, key))
            continue;
        found = std::string(TrimBlanks(line.substr(equals + 1)));
    }
    return found;
}

// The whole value must be a number: "", "+" and "12x" give none. The limit is tested after each
// digit, so long input cannot overflow; 1000000 is still accepted.
std::optional<int> ParseVersionRecordInt(std::string_view value)
{
    constexpr int64_t kLimit = 1000000;
    std::size_t i = 0;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) {
        negative = value[i] == '-';
        ++i;
    }
    if (i >= value.size())
        return std::nullopt;
    int64_t magnitude = 0;
    for (; i < value.size(); ++i) {
        const char c = value[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > kLimit)
            return std::nullopt;
    }
    return static_cast<int>(negative ? -magnitude : magnitude);
}

// The result tells whether a key is present, not whether it is valid. A bad value leaves its field
// at the default, and invalidKey names the first bad key in the order tested here.
bool ParseVersionRecordV6Keys(std::string_view text, VersionRecordV6Keys& keys)
{
    keys = VersionRecordV6Keys{};
    bool any = false;
    std::string invalid;

    if (const auto value = FindV6Value(text, "worldCells")) {
        any = true;
        const auto cells = ParseVersionRecordInt(*value);
        if (cells && (*cells == 256 || *cells == 512))
            keys.worldCells = *cells;
        else
            invalid = "worldCells";
    }
    if (const auto value = FindV6Value(text, "terrainHeightMap")) {
        any = true;
        keys.heightMapName = *value;
    }
    if (const auto value = FindV6Value(text, "terrainHeightStep")) {
        any = true;
        const auto step = ParseVersionRecordInt(*value);
        // A power of two shares no bit with the number below it: 64 & 63 is 0, but 96 & 95 is 64,
        // so 96 is refused.
        if (step && *step >= 1 && *step <= 128 && (*step & (*step - 1)) == 0)
            keys.step = *step;
        else if (invalid.empty())
            invalid = "terrainHeightStep";
    }
    if (const auto value = FindV6Value(text, "terrainHeightBase")) {
        any = true;
        const auto base = ParseVersionRecordInt(*value);
        if (base && *base >= 0 && *base <= 32767)
            keys.base = *base;
        else if (invalid.empty())
            invalid = "terrainHeightBase";
    }
    keys.invalidKey = invalid;
    return any;
}

// No record gives 0, while a record without a usable positive number gives 1. "6b" reads as 6.
int GetVersionRecordFormatVersion(const std::string* text)
{
    if (text == nullptr)
        return 0;
    const auto value = FindVersionRecordValue(*text, "formatVersion");
    if (!value)
        return 1;
    // The leading decimal part of the value, as atoi reads it.
    std::size_t i = 0;
    bool negative = false;
    if (i < value->size() && ((*value)[i] == '+' || (*value)[i] == '-')) {
        negative = (*value)[i] == '-';
        ++i;
    }
    int64_t number = 0;
    for (; i < value->size() && (*value)[i] >= '0' && (*value)[i] <= '9'; ++i)
        number = std::min<int64_t>(number * 10 + ((*value)[i] - '0'), std::numeric_limits<int>::max());
    if (negative || number <= 0)
        return 1;
    return static_cast<int>(number);
}

std::string CheckSituationKindAgainstVersionRecord(bool isSi3, const std::string* text)
{
    if (isSi3) {
        const int version = GetVersionRecordFormatVersion(text);
        if (version >= 6)
            return {};
        return "This track cannot be opened: a .SI3 needs formatVersion=6 in its .OMV (this one has " +
               std::to_string(version) + ").";
    }
    if (text == nullptr)
        return {};
    static constexpr std::array<std::string_view, 4> kTallKeys{"worldCells", "terrainHeightMap",
                                                               "terrainHeightStep", "terrainHeightBase"};
    // Presence alone decides; even a key with an invalid value marks the level as version 6.
    for (std::string_view key : kTallKeys) {
        if (FindVersionRecordValue(*text, key)) {
            return "This track cannot be opened: this level is a version 6 level (its .OMV has " +
                   std::string(key) + "), but its situation file is not a .SI3.";
        }
    }
    return {};
}

std::string FormatGroundBoxPartnerMissing(std::string_view file, std::string_view partner)
{
    return "This track's ground box file " + std::string(file) + " has no partner " + std::string(partner) +
           ".";
}

std::string FormatGroundBoxSizeMismatch(std::string_view first, long firstSize, std::string_view second,
                                        long secondSize, long cellsSquared, long cellsSquaredTwice)
{
    return "This track's ground box files " + std::string(first) + " (" + std::to_string(firstSize) +
           " bytes) and " + std::string(second) + " (" + std::to_string(secondSize) +
           " bytes) must be the same size, " + std::to_string(cellsSquared) + " (8-bit) or " +
           std::to_string(cellsSquaredTwice) + " (16-bit).";
}

std::string FormatGridFileSize(std::string_view file, long size, int cells, long expected)
{
    return "The grid file " + std::string(file) + " is " + std::to_string(size) + " bytes; a " +
           std::to_string(cells) + "-cell world needs exactly " + std::to_string(expected) + ".";
}

std::string FormatTrackFileMissing(std::string_view what, std::string_view file)
{
    return "This track's " + std::string(what) + " " + std::string(file) + " is missing.";
}

std::string FormatNoHeightMapMissing(std::string_view file)
{
    return "This track has no height map and its " + std::string(file) + " is missing.";
}

std::string HeightMapRefusal(std::string_view name, std::string_view reason)
{
    std::string text = "This track's height map " + std::string(name) + " cannot be used: " + std::string(reason);
    // The text is never empty here, so back() is valid; a reason that already ends in a full stop
    // does not get a second.
    if (text.back() != '.')
        text += '.';
    return text;
}
