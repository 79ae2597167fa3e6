/*
 * Converts between the track's stored integer units and feet or text, and holds small helpers for
 * texture sizes, paths, mist slots and music data. Height text from a dialog passes through
 * ParseFeet, which relies on FeetToHeightUnits to round and bound the number before the caller's
 * own range applies. The functions share no state between calls.
 */
#include "track/Units.h"

#include "platform/NumberText.h"

#include <algorithm>
#include <cmath>
#include <cstring>

void SplitFixed8(double value, int32_t* whole, int16_t* fraction)
{
    double floorValue = std::floor(value);
    int32_t w = static_cast<int32_t>(floorValue);
    // Flooring first keeps the fraction non-negative: -0.25 becomes -1 and 192/256. 1.999 gives
    // 256 here, so it carries to 2 and 0.
    int32_t f = static_cast<int32_t>((value - floorValue) * 256.0 + 0.5);
    if (f >= 256) {
        f = 0;
        ++w;
    }
    if (whole)
        *whole = w;
    if (fraction)
        *fraction = static_cast<int16_t>(f);
}

void SplitFixed8Clamped(double value, int32_t* whole, int16_t* fraction)
{
    SplitFixed8(std::max(value, 0.0), whole, fraction);
}

double PositionToFeet(int32_t whole, int32_t fraction)
{
    return (whole + fraction / 256.0) * 0.5;
}

void FeetToPosition(double feet, int32_t* whole, int16_t* fraction, int worldCells)
{
    int32_t w = 0;
    int16_t f = 0;
    SplitFixed8(feet * 2.0, &w, &f);
    // Adds one world width at most: in 256 cells, -1 becomes 16383.
    if (w < 0)
        w += worldCells * kHalfFeetPerCell;
    if (whole)
        *whole = w;
    if (fraction)
        *fraction = f;
}

int HeightToByteFloor(int32_t height)
{
    int32_t v = height >> 8;
    return std::clamp(v, 0, 255);
}

int32_t ClampBelowTop(int32_t value, int32_t top)
{
    // The outer max wins, so a top of 0 still gives 0.
    return std::max(std::min(value, top - 1), 0);
}

int32_t ClampAboveBottom(int32_t value, int32_t bottom, int32_t maximum)
{
    // The bottom is applied last and outranks the maximum: with both at 100 the result is 101.
    return std::max(std::min(value, maximum), bottom + 1);
}

int32_t FeetToHeightUnits(double feet)
{
    if (std::isnan(feet))
        return 0;
    double v = std::floor(feet * 128.0 + 0.5);
    // Bounded while still a double, because casting a value outside int32_t is undefined;
    // infinities end here too.
    v = std::clamp(v, -1000000000.0, 1000000000.0);
    return static_cast<int32_t>(v);
}

int SquareTextureSide(std::size_t byteCount)
{
    for (int side : {32, 64, 128, 256, 512, 1024})
        if (static_cast<std::size_t>(side) * static_cast<std::size_t>(side) == byteCount)
            return side;
    return 0;
}

int32_t FixedMul16(int32_t a, int32_t b)
{
    // Widened before multiplying: 65536 times 65536 would overflow 32 bits, yet gives 65536 here.
    return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> 16);
}

std::string FormatFeet(int32_t value)
{
    return platform::FormatFixed(value / 128.0, 2);
}

bool ParseFeet(std::string_view text, int32_t minimum, int32_t maximum, int32_t& value)
{
    std::string buffer(text.substr(0, std::min<std::size_t>(text.size(), 63)));
    // A text ends at its first NUL, as the dialog's buffer would.
    if (auto nul = buffer.find('\0'); nul != std::string::npos)
        buffer.resize(nul);
    std::replace(buffer.begin(), buffer.end(), ',', '.');
    std::size_t start = buffer.find_first_not_of(" \t");
    if (start == std::string::npos)
        return false;
    std::string_view rest(buffer);
    rest.remove_prefix(start);
    std::size_t used = 0;
    auto number = platform::ParseNumberPrefix(rest, &used);
    if (!number || used == 0)
        return false;
    // Only blanks may follow the number, so "12 ft" is refused.
    if (rest.substr(used).find_first_not_of(" \t") != std::string_view::npos)
        return false;
    if (std::isnan(*number))
        return false;
    // "12,5" arrives here as 12.5 and gives 1600.
    value = std::clamp(FeetToHeightUnits(*number), minimum, maximum);
    return true;
}

float ParseDlgItemFloat(std::string_view text, float fallback, float minimum, float maximum)
{
    constexpr std::string_view kSpace = " \t\r\n\v\f";
    std::size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos)
        return fallback;
    std::size_t last = text.find_last_not_of(kSpace);
    float v = static_cast<float>(platform::AtoF(text.substr(first, last - first + 1)));
    // A NaN compares false both ways; keep it inside the range as the minimum.
    if (!(v >= minimum))
        v = minimum;
    if (v > maximum)
        v = maximum;
    return v;
}

std::optional<std::string> ReplaceExtension(std::string_view path, std::string_view extension,
                                            std::size_t size)
{
    if (size < 1 || path.empty())
        return std::nullopt;
    std::size_t fileStart = 0;
    if (auto slash = path.find_last_of("\\/"); slash != std::string_view::npos)
        fileStart = slash + 1;
    std::size_t kept = path.size();
    // A dot in a folder name is no extension: in "a.b/c" the file starts at 4, the dot is at 1,
    // and the whole path is kept.
    if (auto dot = path.find_last_of('.'); dot != std::string_view::npos && dot >= fileStart)
        kept = dot;
    // The 2 is the dot and the terminator.
    if (size < kept + extension.size() + 2)
        return std::nullopt;
    std::string out(path.substr(0, kept));
    out += '.';
    out += extension;
    return out;
}

int ListDroppedMistVolumes(int fogObjectCount, std::span<const int> mistsPerWaterfall, int* mistTotal,
                           std::vector<DroppedMist>* dropped, std::size_t capacity)
{
    auto capped = [](int count) { return std::clamp(count, 0, kMaxMistsPerWaterfall); };
    int total = 0;
    for (int count : mistsPerWaterfall)
        total += capped(count);
    if (mistTotal)
        *mistTotal = total;

    if (dropped)
        dropped->clear();
    // With 62 fog objects and mists {2, 1}, two slots are free; round 0 uses both, so mist 1 of
    // waterfall 0 is the one dropped.
    int freeSlots = std::max(0, kGameFogSlots - fogObjectCount);
    int droppedCount = 0;
    for (int round = 0; round < kMaxMistsPerWaterfall; ++round) {
        for (std::size_t w = 0; w < mistsPerWaterfall.size(); ++w) {
            if (capped(mistsPerWaterfall[w]) <= round)
                continue;
            if (freeSlots > 0) {
                --freeSlots;
                continue;
            }
            // Counted even when the list is full, so the return value can exceed the size of
            // dropped.
            ++droppedCount;
            if (dropped && dropped->size() < capacity)
                dropped->push_back({static_cast<int>(w), round});
        }
    }
    return droppedCount;
}

MusicFormat DetectMusicFormat(std::span<const uint8_t> bytes)
{
    if (bytes.size() < 4)
        return kMusicMod;
    auto startsWith = [&](const char* magic) {
        std::size_t n = std::strlen(magic);
        return bytes.size() >= n && std::memcmp(bytes.data(), magic, n) == 0;
    };
    if (startsWith("RIFF"))
        return kMusicWav;
    if (bytes.size() >= 5 && startsWith("MUSIC"))
        return kMusicStock;
    if (startsWith("OggS"))
        return kMusicOgg;
    if (startsWith("ID3"))
        return kMusicMp3;
    // An MPEG audio frame opens with eleven set bits; layer 0 and version 1 are reserved values,
    // so they are not taken as MP3. FF FB gives layer 1, version 3 and passes.
    if (bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0) {
        int layer = (bytes[1] >> 1) & 3;
        int version = (bytes[1] >> 3) & 3;
        if (layer != 0 && version != 1)
            return kMusicMp3;
    }
    return kMusicMod;
}
