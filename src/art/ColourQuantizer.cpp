/*
 * Reduces true-colour pixels to a palette and one index a pixel. Pixels are first counted and
 * summed into 5:5:5 bins; the list of occupied bins is then cut again and again into boxes, each
 * box's pixels are averaged into a palette entry, and each pixel is matched to the nearest entry
 * through its bin. The boxes share one bin list and own adjoining slices of it, so sorting a box
 * must stay within its slice. The transparent variant runs the same cut on the opaque pixels alone
 * and then moves the result up by one index.
 */
#include "art/ColourQuantizer.h"

#include <algorithm>
#include <array>
#include <new>
#include <vector>

namespace {

// A slice of the shared bin list with the component ranges and pixel total that Measure works out
// for it; these are out of date once start or length changes, until Measure runs again.
struct ColourBox
{
    int start = 0;  // first of its bins in the bin list
    int length = 0; // number of its bins
    int minimum[3] = {0, 0, 0};
    int maximum[3] = {0, 0, 0};
    uint64_t total = 0;
};

// Takes one 5-bit component out of a bin number: axis 0 shifts by 10, axis 1 by 5 and axis 2 by 0,
// matching the layout of Bin555Index.
int BinComponent(int bin, int axis)
{
    return (bin >> (10 - 5 * axis)) & 31;
}

// Working memory of one call. The colour sums are 64-bit: a 32-bit sum would
// overflow for a bin holding more than 16 million pixels of a bright colour.
struct Histogram
{
    std::vector<uint32_t> count;
    std::vector<std::array<uint64_t, 3>> sum;
    std::vector<int> bins;    // occupied bins
    std::vector<int> scratch; // sorting room
    std::vector<uint8_t> lookup;
    std::vector<ColourBox> boxes;

    // Takes all the working memory up front. The reserved sizes are the most that bins and boxes
    // can reach, so later push_back calls do not allocate, and running out of memory shows up
    // here, before an output is written.
    bool Allocate()
    {
        try {
            count.assign(kColourBins, 0);
            sum.assign(kColourBins, {0, 0, 0});
            bins.reserve(kColourBins);
            scratch.resize(kColourBins);
            lookup.assign(kColourBins, 255);
            boxes.reserve(kMaxColourBoxes);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    void Measure(ColourBox& box) const
    {
        for (int axis = 0; axis < 3; ++axis) {
            box.minimum[axis] = 31;
            box.maximum[axis] = 0;
        }
        box.total = 0;
        for (int i = box.start; i < box.start + box.length; ++i) {
            int bin = bins[i];
            for (int axis = 0; axis < 3; ++axis) {
                int value = BinComponent(bin, axis);
                box.minimum[axis] = std::min(box.minimum[axis], value);
                box.maximum[axis] = std::max(box.maximum[axis], value);
            }
            box.total += count[bin];
        }
        // With no bins the loop leaves the minimum at 31 and the maximum at 0; setting the minimum
        // to 0 gives an empty image ranges of zero instead of negative ones.
        if (box.length == 0) {
            for (int axis = 0; axis < 3; ++axis)
                box.minimum[axis] = 0;
        }
    }

    // Stable counting sort of a box's bins by one component.
    void SortBy(const ColourBox& box, int axis)
    {
        // Counts go one place up, so after the running sum offset[v] is the first position for
        // value v. Counts of 2 for value 0 and 3 for value 1 give starts 0, 2 and 5. Value 31
        // counts into offset[32], hence 33 places.
        std::array<int, 33> offset{};
        for (int i = box.start; i < box.start + box.length; ++i)
            ++offset[BinComponent(bins[i], axis) + 1];
        for (int v = 1; v <= 32; ++v)
            offset[v] += offset[v - 1];
        for (int i = box.start; i < box.start + box.length; ++i)
            scratch[offset[BinComponent(bins[i], axis)]++] = bins[i];
        std::copy(scratch.begin(), scratch.begin() + box.length, bins.begin() + box.start);
    }

    // The box to split next: the largest pixel total among boxes of at least
    // two bins, the earliest on a tie; -1 when none.
    int ChooseBox() const
    {
        int chosen = -1;
        for (int i = 0; i < static_cast<int>(boxes.size()); ++i) {
            if (boxes[i].length >= 2 && (chosen < 0 || boxes[i].total > boxes[chosen].total))
                chosen = i;
        }
        return chosen;
    }

    // Cuts a box in two along its widest component, near the middle of its pixels rather than of
    // its bins. The first part stays in place and the second is appended. The box must hold at
    // least two bins, which ChooseBox ensures, or the clamp below would have an upper bound under
    // its lower one.
    void Split(int boxIndex)
    {
        ColourBox& box = boxes[boxIndex];
        int range[3];
        for (int axis = 0; axis < 3; ++axis)
            range[axis] = box.maximum[axis] - box.minimum[axis];
        // A tie goes to the earlier component: ranges 9, 9, 9 pick axis 0, and 5, 9, 9 pick axis
        // 1.
        int axis = 0;
        if (range[1] > range[0])
            axis = 1;
        if (range[2] > range[0] && range[2] > range[1])
            axis = 2;
        SortBy(box, axis);
        const uint64_t half = box.total / 2;
        uint64_t running = 0;
        int firstLength = box.length;
        for (int i = 0; i < box.length; ++i) {
            running += count[bins[box.start + i]];
            if (running >= half) {
                firstLength = i + 1;
                break;
            }
        }
        // Both parts must keep a bin. With counts 1, 1, 8 the half is 5 and the running total
        // reaches it only at the third bin, so the length of 3 is cut back to 2 and the heavy bin
        // gets a box of its own.
        firstLength = std::clamp(firstLength, 1, box.length - 1);
        ColourBox rest;
        rest.start = box.start + firstLength;
        rest.length = box.length - firstLength;
        box.length = firstLength;
        Measure(box);
        Measure(rest);
        boxes.push_back(rest);
    }

    bool LargestRangeIsEmpty(const ColourBox& box) const
    {
        int largest = 0;
        for (int axis = 0; axis < 3; ++axis)
            largest = std::max(largest, box.maximum[axis] - box.minimum[axis]);
        return largest < 1;
    }
};

} // namespace

int MedianCutQuantize(std::span<const uint8_t> pixels, int width, int height, std::span<uint8_t> indices,
                      std::span<uint8_t, 768> palette, int mostColours)
{
    // A zero or negative side counts as no pixels, which is not a failure: one empty box is made,
    // the palette comes out black and the result is 1.
    const std::size_t pixelCount =
        width > 0 && height > 0 ? static_cast<std::size_t>(width) * static_cast<std::size_t>(height) : 0;
    if (pixels.size() < pixelCount * 3 || indices.size() < pixelCount)
        return 0;
    mostColours = std::clamp(mostColours, 1, kMaxColourBoxes);
    Histogram h;
    if (!h.Allocate())
        return 0;

    for (std::size_t i = 0; i < pixelCount; ++i) {
        const uint8_t* p = pixels.data() + i * 3;
        int bin = Bin555Index(p[0], p[1], p[2]);
        ++h.count[bin];
        // The sums use the full 8-bit values, so the palette holds true averages and not colours
        // rounded down to 5 bits.
        h.sum[bin][0] += p[0];
        h.sum[bin][1] += p[1];
        h.sum[bin][2] += p[2];
    }
    for (int bin = 0; bin < kColourBins; ++bin) {
        if (h.count[bin] != 0)
            h.bins.push_back(bin);
    }

    ColourBox all;
    all.length = static_cast<int>(h.bins.size());
    h.Measure(all);
    h.boxes.push_back(all);
    while (static_cast<int>(h.boxes.size()) < mostColours) {
        int chosen = h.ChooseBox();
        if (chosen < 0 || h.LargestRangeIsEmpty(h.boxes[chosen]))
            break;
        h.Split(chosen);
    }

    const int boxCount = static_cast<int>(h.boxes.size());
    for (int n = 0; n < kMaxColourBoxes; ++n) {
        // Entries past the last box average that box again, which fills all 256 places.
        const ColourBox& box = h.boxes[std::min(n, boxCount - 1)];
        uint64_t sums[3] = {0, 0, 0};
        uint64_t total = 0;
        for (int i = box.start; i < box.start + box.length; ++i) {
            int bin = h.bins[i];
            total += h.count[bin];
            for (int c = 0; c < 3; ++c)
                sums[c] += h.sum[bin][c];
        }
        // Only the empty image has a total of zero; 1 avoids dividing by it.
        if (total == 0)
            total = 1;
        for (int c = 0; c < 3; ++c)
            palette[n * 3 + c] =
                static_cast<uint8_t>(static_cast<double>(sums[c]) / static_cast<double>(total) + 0.5);
    }

    for (std::size_t i = 0; i < pixelCount; ++i) {
        const uint8_t* p = pixels.data() + i * 3;
        int bin = Bin555Index(p[0], p[1], p[2]);
        uint8_t& answer = h.lookup[bin];
        // 255 marks a bin not matched yet, but it is also the index of the last of 256 boxes. A
        // bin whose answer is 255 is therefore searched again for each of its pixels, with the
        // same result.
        if (answer == 255) {
            const uint32_t n = h.count[bin];
            int mean[3];
            // n is not zero, since the pixel being matched was itself counted in this bin.
            for (int c = 0; c < 3; ++c)
                mean[c] = static_cast<int>(h.sum[bin][c] / n);
            int best = 0;
            long bestDistance = -1;
            for (int e = 0; e < boxCount; ++e) {
                long distance = 0;
                for (int c = 0; c < 3; ++c) {
                    long d = mean[c] - palette[e * 3 + c];
                    distance += d * d;
                }
                // The strict comparison keeps the earliest entry among equally near ones.
                if (bestDistance < 0 || distance < bestDistance) {
                    bestDistance = distance;
                    best = e;
                    if (distance == 0)
                        break;
                }
            }
            answer = static_cast<uint8_t>(best);
        }
        indices[i] = answer;
    }
    return boxCount;
}

bool QuantizeRgb256(std::span<const uint8_t> pixels, int width, int height, std::span<uint8_t> indices,
                    std::span<uint8_t, 768> palette)
{
    return MedianCutQuantize(pixels, width, height, indices, palette, kMaxColourBoxes) > 0;
}

bool QuantizeRgbaTransparent(std::span<const uint8_t> pixels, int width, int height,
                             std::span<uint8_t> indices, std::span<uint8_t, 768> palette)
{
    if (width < 1 || height < 1)
        return false;
    const std::size_t pixelCount = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (pixels.size() < pixelCount * 4 || indices.size() < pixelCount)
        return false;
    std::vector<uint8_t> opaque;
    std::vector<uint8_t> opaqueIndices;
    try {
        std::size_t opaqueCount = 0;
        for (std::size_t i = 0; i < pixelCount; ++i)
            opaqueCount += pixels[i * 4 + 3] >= 128 ? 1 : 0;
        if (opaqueCount == 0 || opaqueCount > static_cast<std::size_t>(INT32_MAX))
            return false;
        // The first pass over the alpha values gives the exact size. Their colours are then packed
        // without gaps, in pixel order, which the last loop relies on.
        opaque.reserve(opaqueCount * 3);
        opaqueIndices.resize(opaqueCount);
        for (std::size_t i = 0; i < pixelCount; ++i) {
            const uint8_t* p = pixels.data() + i * 4;
            if (p[3] >= 128)
                opaque.insert(opaque.end(), p, p + 3);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::array<uint8_t, 768> colours{};
    const int opaqueCount = static_cast<int>(opaqueIndices.size());
    // The cut looks at colours and not at positions, so the opaque pixels can go in as a single
    // row. The limit of 255 leaves room for index 0: answers run from 0 to 254 and become 1 to
    // 255.
    if (MedianCutQuantize(opaque, opaqueCount, 1, opaqueIndices, colours, 255) == 0)
        return false;

    palette[0] = palette[1] = palette[2] = 0;
    for (int n = 1; n < 256; ++n) {
        uint8_t* entry = palette.data() + n * 3;
        std::copy_n(colours.data() + (n - 1) * 3, 3, entry);
        if (entry[0] == 0 && entry[1] == 0 && entry[2] == 0)
            entry[0] = entry[1] = entry[2] = 1;
    }
    std::size_t next = 0;
    // next advances on opaque pixels only, with the same alpha test as the packing loop; if the
    // two tests differed, indices would go to the wrong pixels.
    for (std::size_t i = 0; i < pixelCount; ++i)
        indices[i] = pixels[i * 4 + 3] >= 128 ? static_cast<uint8_t>(opaqueIndices[next++] + 1) : 0;
    return true;
}
