/*
 * Decodes a vegetation layer's painted mask into RGB pixels and ties the colours in it to
 * vegetation classes. ListMaskColours runs the editing path: decode, count the distinct colours,
 * then rebuild the layer's class list, keeping existing classes whose colour still appears.
 * BuildMaskClassMap turns an already decoded image into one class index per pixel, which
 * MaskClassAt then looks up by world position. Both paths treat exact black as unpainted and use
 * the same closeness test, so a slightly blended shade still finds its class.
 */
#include "vegetation/VegetationMask.h"

#include "art/ImageDecode.h"
#include "art/StbCodec.h"
#include "vegetation/Vegetation.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// Cuts the message to errorSize - 1 characters, as if a terminator had to fit too: with errorSize
// 4, "Bad vegetation layer." becomes "Bad". A size of 0 gives an empty message, and testing it
// first keeps the unsigned subtraction from wrapping.
void SetError(std::string& error, std::size_t errorSize, std::string text)
{
    if (errorSize == 0)
        text.clear();
    else if (text.size() > errorSize - 1)
        text.resize(errorSize - 1);
    error = std::move(text);
}

// Empties the image before reporting, so a failed decode never leaves pixels or a size behind. It
// always returns false, which lets callers fail in one return statement.
bool Fail(MaskImage& image, std::string& error, std::size_t errorSize, std::string text)
{
    FreeMaskImage(image);
    SetError(error, errorSize, std::move(text));
    return false;
}

bool ReasonableSide(int side)
{
    return side >= 1 && side <= kMaxMaskSide;
}

// Sum of the three channel differences, from 0 to 765. It only ranks candidates that already
// passed ColoursClose. The casts to int keep the differences signed.
int ColourDistance(const std::array<uint8_t, 3>& a, const std::array<uint8_t, 3>& b)
{
    return std::abs(int(a[0]) - int(b[0])) + std::abs(int(a[1]) - int(b[1])) +
           std::abs(int(a[2]) - int(b[2]));
}

// Undoes the packing used in CountMaskColours, red in the high byte: 0x102030 gives 16, 32, 48.
std::array<uint8_t, 3> ColourOfNumber(uint32_t colour)
{
    return {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour)};
}

// The colour table: 2^20 open-addressed slots, at most 3/4 of them filled.
constexpr uint32_t kColourSlots = 1u << 20;
constexpr uint32_t kMaxDistinctColours = 786432;

} // namespace

// On failure the image is empty and error holds the reason. Running out of memory while copying
// the pixels is not caught here, but escapes as an exception that ListMaskColours handles.
bool DecodeVegetationMask(const CVegetation* vegetation, int layer, MaskImage& image, std::string& error,
                          std::size_t errorSize)
{
    FreeMaskImage(image);
    error.clear();
    if (!vegetation || (layer != kTreeLayer && layer != kGrassLayer) || !vegetation->HasMask(layer))
        return Fail(image, error, errorSize, "There is no mask loaded.");
    const platform::Blob& mask = vegetation->GetMask(layer);
    if (!mask || mask->empty())
        return Fail(image, error, errorSize, "The mask could not be read.");
    const std::span<const uint8_t> bytes(*mask);
    // A header that declares a side beyond the limit is refused before the
    // decoder allocates for it.
    int declaredWidth = 0, declaredHeight = 0;
    // A PNG's size comes from its own header: the picture library refuses a side
    // beyond its cap before it says the size.
    const bool declared =
        (SniffImageKind(bytes) == kImagePng && ReadPngIhdrSize(bytes, declaredWidth, declaredHeight)) ||
        StbInfo(bytes, declaredWidth, declaredHeight);
    if (declared && (!ReasonableSide(declaredWidth) || !ReasonableSide(declaredHeight)))
        return Fail(image, error, errorSize, "The mask has an unreasonable size.");
    int width = 0, height = 0;
    const StbPixels pixels =
        StbLoad(bytes, 3, StbAllocationCap(declaredWidth, declaredHeight, bytes.size()), width, height);
    if (!pixels) {
        const char* reason = StbFailureReason();
        std::string text = "The mask could not be decoded";
        if (reason && *reason)
            text += std::string(": ") + reason;
        text += ".";
        return Fail(image, error, errorSize, text);
    }
    // The decoded size is checked again because the header check above is skipped when no size
    // could be read from the header.
    if (!ReasonableSide(width) || !ReasonableSide(height))
        return Fail(image, error, errorSize, "The mask has an unreasonable size.");
    // Three bytes per pixel, matching the channel count requested from StbLoad. Widening before
    // multiplying keeps the product out of int arithmetic.
    const std::size_t size = std::size_t(width) * std::size_t(height) * 3;
    image.pixels.assign(pixels.get(), pixels.get() + size);
    image.width = width;
    image.height = height;
    return true;
}

void FreeMaskImage(MaskImage& image)
{
    image.pixels.clear();
    // clear() alone keeps the capacity; this asks for the memory to be given back as well.
    image.pixels.shrink_to_fit();
    image.width = 0;
    image.height = 0;
}

// Tests each channel on its own, so the limit is a box and not a total distance: (8, 8, 8) is
// close to black at a distance of 24, while (9, 0, 0) is not at a distance of 9.
bool ColoursClose(const std::array<uint8_t, 3>& a, const std::array<uint8_t, 3>& b)
{
    return std::abs(int(a[0]) - int(b[0])) <= 8 && std::abs(int(a[1]) - int(b[1])) <= 8 &&
           std::abs(int(a[2]) - int(b[2])) <= 8;
}

// Tallies every exact colour, then folds them, most frequent first, into at most maxCount
// representative colours. Returns how many were listed; an empty image or a pixel buffer too short
// for its size gives 0 and a fresh list.
int CountMaskColours(const MaskImage& image, int maxCount, MaskColourList& out)
{
    out = MaskColourList{};
    const std::size_t pixelCount =
        std::size_t(std::max(image.width, 0)) * std::size_t(std::max(image.height, 0));
    if (pixelCount == 0 || image.pixels.size() < pixelCount * 3)
        return 0;

    // Slot keys hold the colour number plus one, so 0 marks an empty slot.
    std::vector<uint32_t> keys(kColourSlots, 0);
    std::vector<uint32_t> counts(kColourSlots, 0);
    uint32_t distinct = 0;
    uint64_t painted = 0;
    uint64_t overflow = 0;
    constexpr int64_t kOverflowSlot = -2;
    int64_t previousSlot = -1;
    uint32_t previousColour = 0;
    const uint8_t* p = image.pixels.data();
    for (std::size_t i = 0; i < pixelCount; ++i, p += 3) {
        const uint32_t colour = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
        if (colour == 0)
            continue;
        ++painted;
        // Masks tend to hold long runs of one colour, so a repeat of the last painted colour skips
        // the hash lookup. Black pixels in between do not end the run.
        if (previousSlot != -1 && colour == previousColour) {
            if (previousSlot == kOverflowSlot)
                ++overflow;
            else
                ++counts[std::size_t(previousSlot)];
            continue;
        }
        // Multiplicative hash: dropping 12 of the 32 bits leaves 20, exactly the range of a slot
        // index. Probing then steps to the next slot and wraps at the end; it must finish because
        // the fill limit always leaves empty slots.
        uint32_t slot = uint32_t(colour * 2654435761u) >> 12;
        while (keys[slot] != 0 && keys[slot] != colour + 1)
            slot = (slot + 1) & (kColourSlots - 1);
        // Set before the limit check, so that a run of a colour that found no room is also
        // remembered and counted through kOverflowSlot.
        previousColour = colour;
        if (keys[slot] == 0) {
            // Only new colours are turned away when the table is full; those already stored keep
            // counting.
            if (distinct >= kMaxDistinctColours) {
                ++overflow;
                previousSlot = kOverflowSlot;
                continue;
            }
            keys[slot] = colour + 1;
            ++distinct;
        }
        ++counts[slot];
        previousSlot = slot;
    }

    struct Found
    {
        uint32_t colour;
        uint64_t count;
    };
    std::vector<Found> found;
    found.reserve(distinct);
    for (uint32_t slot = 0; slot < kColourSlots; ++slot)
        if (keys[slot] != 0)
            found.push_back({keys[slot] - 1, counts[slot]});
    keys = {};
    counts = {};
    // Frequent colours come first so that they become the representatives. Equal counts are
    // ordered by colour number, which makes the result independent of slot order.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.count != b.count ? a.count > b.count : a.colour < b.colour;
    });

    // A colour needs at least 1/2000 of the painted pixels, and never fewer than 16, to get its
    // own entry: 100000 painted pixels need 50, while 10000 would give 5 and so need 16.
    const uint64_t threshold = std::max<uint64_t>(16, painted / 2000);
    uint64_t unmatched = 0;
    for (const Found& f : found) {
        const std::array<uint8_t, 3> rgb = ColourOfNumber(f.colour);
        bool merged = false;
        for (std::size_t k = 0; k < out.colours.size(); ++k) {
            // Compares with the representative only, so closeness does not chain: with (200, 0, 0)
            // listed, (206, 0, 0) joins it but (212, 0, 0) does not. Merging comes before the
            // threshold, so even a single stray pixel can join, and it still works once the list
            // is full.
            if (ColoursClose(out.colours[k], rgb)) {
                out.pixelCounts[k] += f.count;
                merged = true;
                break;
            }
        }
        if (merged)
            continue;
        if (f.count >= threshold && int(out.colours.size()) < maxCount) {
            out.colours.push_back(rgb);
            out.pixelCounts.push_back(f.count);
        } else {
            unmatched += f.count;
        }
    }
    // Overflowed pixels count as unmatched without being compared with the list. With 1000 painted
    // pixels, 20 unmatched and 10 overflowed, the result is 0.03.
    out.unmatchedFraction = painted == 0 ? 0.0 : double(unmatched + overflow) / double(painted);
    return int(out.colours.size());
}

// Returns the fraction of painted pixels that no listed colour covers, or -1 on failure with error
// set. On success the layer's classes are replaced: those whose colour is no longer found are
// dropped, and an all-black mask leaves none.
float ListMaskColours(CVegetation* vegetation, int layer, std::string& error, std::size_t errorSize)
{
    error.clear();
    if (!vegetation || (layer != kTreeLayer && layer != kGrassLayer)) {
        SetError(error, errorSize, "Bad vegetation layer.");
        return -1.0f;
    }
    try {
        MaskImage image;
        if (!DecodeVegetationMask(vegetation, layer, image, error, errorSize))
            return -1.0f;
        MaskColourList list;
        CountMaskColours(image, kMaxVegetationClasses, list);
        FreeMaskImage(image);

        const std::vector<VegetationClass>& current = vegetation->classes[std::size_t(layer)];
        const std::size_t currentCount = std::min<std::size_t>(current.size(), kMaxVegetationClasses);
        // Each existing class can be claimed once, so two similar mask colours cannot both become
        // copies of it. Colours claim in list order, so the more frequent one picks first.
        std::vector<bool> taken(currentCount, false);
        std::vector<VegetationClass> rebuilt;
        rebuilt.reserve(list.colours.size());
        for (std::size_t k = 0; k < list.colours.size(); ++k) {
            int best = -1;
            int bestDistance = 0;
            for (std::size_t c = 0; c < currentCount; ++c) {
                if (taken[c] || !ColoursClose(current[c].rgb, list.colours[k]))
                    continue;
                const int distance = ColourDistance(current[c].rgb, list.colours[k]);
                if (best < 0 || distance < bestDistance) {
                    best = int(c);
                    bestDistance = distance;
                }
            }
            if (best >= 0) {
                taken[std::size_t(best)] = true;
                // The class is copied whole, keeping its settings and its own rgb, even when the
                // mask's shade differs slightly.
                rebuilt.push_back(current[std::size_t(best)]);
            } else {
                VegetationClass added;
                ResetClass(added);
                added.rgb = list.colours[k];
                // The number is the colour's position in the list, not a count of new classes: if
                // the first two colours matched, the third is named "colour 3".
                added.name = "colour " + std::to_string(k + 1);
                rebuilt.push_back(std::move(added));
            }
        }
        // The swap comes last, so a failed decode or allocation leaves the old classes in place.
        // The reference current aliases this list and must not be used for the old entries after
        // this point.
        vegetation->classes[std::size_t(layer)] = std::move(rebuilt);
        vegetation->MarkChanged();
        return float(list.unmatchedFraction);
    } catch (const std::bad_alloc&) {
        SetError(error, errorSize, "Out of memory.");
        return -1.0f;
    }
}

// Gives each painted pixel the index of its nearest close class and records the bounds of each
// class. Returns false only when the map cannot be allocated; an image without usable pixels gives
// true and an empty map, for which MaskClassAt answers false.
bool BuildMaskClassMap(MaskClassMap& map, const MaskImage& image, std::span<const VegetationClass> classes,
                       double worldFt)
{
    map = MaskClassMap{};
    const std::size_t pixelCount =
        std::size_t(std::max(image.width, 0)) * std::size_t(std::max(image.height, 0));
    // These starting values make the first pixel of a class set all four bounds. A class with no
    // pixels keeps a minimum above its maximum, which marks its bounds as empty.
    map.minColumn.fill(INT_MAX);
    map.maxColumn.fill(-1);
    map.minRow.fill(INT_MAX);
    map.maxRow.fill(-1);
    map.worldFt = worldFt;
    if (pixelCount == 0 || image.pixels.size() < pixelCount * 3)
        return true;
    try {
        map.classOf.assign(pixelCount, kNoMaskClass);
    } catch (const std::bad_alloc&) {
        map.classOf = {};
        return false;
    }
    // The size is set only after the allocation succeeded, so a failed map keeps no size that its
    // storage does not back.
    map.width = image.width;
    map.height = image.height;
    const std::size_t classCount = std::min<std::size_t>(classes.size(), kMaxVegetationClasses);

    uint8_t* out = map.classOf.data();
    const uint8_t* p = image.pixels.data();
    // Caches the last colour looked up. Starting at black is harmless because black pixels are
    // skipped before the comparison.
    std::array<uint8_t, 3> previous{0, 0, 0};
    uint8_t previousClass = kNoMaskClass;
    double painted = 0.0;
    double unmatched = 0.0;
    for (int row = 0; row < image.height; ++row) {
        for (int column = 0; column < image.width; ++column, p += 3, ++out) {
            const std::array<uint8_t, 3> rgb{p[0], p[1], p[2]};
            if (rgb[0] == 0 && rgb[1] == 0 && rgb[2] == 0)
                continue; // black grows nothing
            painted += 1.0;
            uint8_t found = previousClass;
            if (rgb != previous) {
                found = kNoMaskClass;
                int bestDistance = 0;
                for (std::size_t c = 0; c < classCount; ++c) {
                    if (!ColoursClose(classes[c].rgb, rgb))
                        continue;
                    const int distance = ColourDistance(classes[c].rgb, rgb);
                    // The strict comparison lets the lower class index win a tie.
                    if (found == kNoMaskClass || distance < bestDistance) {
                        found = uint8_t(c);
                        bestDistance = distance;
                    }
                }
                previous = rgb;
                previousClass = found;
            }
            if (found == kNoMaskClass) {
                unmatched += 1.0;
                continue;
            }
            *out = found;
            map.minColumn[found] = std::min(map.minColumn[found], column);
            map.maxColumn[found] = std::max(map.maxColumn[found], column);
            map.minRow[found] = std::min(map.minRow[found], row);
            map.maxRow[found] = std::max(map.maxRow[found], row);
        }
    }
    map.painted = painted;
    map.unmatched = unmatched;
    return true;
}

// Positions outside the world are clamped to the edge pixels. With a width of 4 and worldFt 100, x
// = 60 gives column 2, x = 100 gives 4 and is clamped to 3, and x = -5 gives 0.
bool MaskClassAt(const MaskClassMap& map, int classIndex, double xFt, double zFt)
{
    if (classIndex < 0 || classIndex >= kMaxVegetationClasses || map.width <= 0 || map.height <= 0 ||
        !(map.worldFt > 0.0) || map.classOf.size() < std::size_t(map.width) * std::size_t(map.height))
        return false;
    const double columnValue = std::floor(xFt * map.width / map.worldFt);
    const double rowValue = std::floor(zFt * map.height / map.worldFt);
    // NaN falls to the first pixel.
    const int column = columnValue >= 0.0 ? int(std::min(columnValue, double(map.width - 1))) : 0;
    const int row = rowValue >= 0.0 ? int(std::min(rowValue, double(map.height - 1))) : 0;
    return map.classOf[std::size_t(row) * std::size_t(map.width) + std::size_t(column)] == classIndex;
}

// Compares the stored file bytes, not the decoded pixels, so the same picture encoded in two ways
// counts as different. Two empty masks are not identical either.
bool MasksAreIdentical(const CVegetation& vegetation)
{
    if (!vegetation.HasMask(kTreeLayer) || !vegetation.HasMask(kGrassLayer))
        return false;
    const platform::Blob& a = vegetation.GetMask(kTreeLayer);
    const platform::Blob& b = vegetation.GetMask(kGrassLayer);
    const std::size_t size = platform::BlobSize(a);
    // The sizes must be known equal before memcmp, which reads that many bytes from both.
    return size != 0 && size == platform::BlobSize(b) && std::memcmp(a->data(), b->data(), size) == 0;
}
