// The optimized track palette: histogram, fixed ramps, merge and the result
// table, and the track's entry point that runs it on the progress worker.

#include "art/PaletteBuilder.h"

#include "art/ArtFiles.h"
#include "art/ImageDecode.h"
#include "art/LegacyArt.h"
#include "platform/NumberText.h"
#include "platform/ProgressSink.h"
#include "pod/DefaultPalette.h"
#include "track/TrackPODArt.h"
#include "track/Units.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <new>

namespace fs = std::filesystem;

namespace palettebuilder {

namespace {

constexpr uint16_t kSlotBits = 0x0FFF;
constexpr int kBrightSum = 64;
constexpr int kTexturesPerProgressStep = 8;
constexpr int kPhasesPerStep = 8;

// The floating-point root can be off for large values, so the loops settle on the largest root
// with root * root <= value: 8 gives 2, 9 gives 3. value must not be negative.
int64_t IntegerSqrt(int64_t value)
{
    auto root = static_cast<int64_t>(std::sqrt(static_cast<double>(value)));
    while (root > 0 && root * root > value)
        --root;
    while ((root + 1) * (root + 1) <= value)
        ++root;
    return root;
}

// How many strong buckets one merge pass may leave, by how many there are.
std::size_t MergeLimit(std::size_t strong)
{
    // The comparison is strict, so the limit always lies below the present number: 9000 gives
    // 8192, but 8192 gives 4096 and 512 already gives kMergedColours.
    for (std::size_t limit : {8192u, 4096u, 2048u, 1024u, 512u})
        if (strong > limit)
            return limit;
    return kMergedColours;
}

std::string_view AfterFirstBackslash(std::string_view name)
{
    auto slash = name.find('\\');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// Entries are four bytes, blue first, then green, red and a zero, while Rgb starts with red; entry
// 10 fills bytes 40 to 43.
void PutEntry(std::span<uint8_t, kResultBytes> out, int entry, const Rgb& colour)
{
    const auto at = static_cast<std::size_t>(entry) * 4;
    out[at + 0] = colour[2];
    out[at + 1] = colour[1];
    out[at + 2] = colour[0];
    out[at + 3] = 0;
}

// The strong buckets of one merge pass and the search for the one nearest to
// a weak bucket. Bucket centres are 8 apart on each axis, so distances are
// compared in 5-bit units (the centre distance / 64). The buckets are kept by
// their red value: a bucket k reds away is at least k^2 away, so the search
// widens one red value at a time and stops once no nearer bucket can come.
class StrongBuckets
{
public:
    void Clear()
    {
        for (auto& bucketsOfRed : byRed_)
            bucketsOfRed.clear();
        size_ = 0;
    }
    // The code holds red in bits 10 to 14, green in 5 to 9 and blue in 0 to 4. The order of adding
    // does not matter, as Nearest settles ties by code.
    void Add(int code)
    {
        byRed_[static_cast<std::size_t>((code >> 10) & 31)].push_back(
            {static_cast<int16_t>((code >> 5) & 31), static_cast<int16_t>(code & 31), code});
        ++size_;
    }
    std::size_t Size() const { return size_; }

    // The code of the nearest strong bucket; of equal distances the later one
    // in code order. -1 when there is none.
    int Nearest(int code) const
    {
        const int r = (code >> 10) & 31, g = (code >> 5) & 31, b = code & 31;
        int best = std::numeric_limits<int>::max();
        int bestCode = -1;
        // The test is <=, not <, because a bucket at the same distance with a higher code must
        // still win: with best at 4, the reds two away are still searched and those three away are
        // not.
        for (int k = 0; k < 32 && k * k <= best; ++k) {
            for (int side = 0; side < (k == 0 ? 1 : 2); ++side) {
                const int red = side == 0 ? r - k : r + k;
                if (red < 0 || red > 31)
                    continue;
                for (const Bucket& s : byRed_[static_cast<std::size_t>(red)]) {
                    const int dg = s.g - g, db = s.b - b;
                    const int distance = k * k + dg * dg + db * db;
                    if (distance < best || (distance == best && s.code > bestCode)) {
                        best = distance;
                        bestCode = s.code;
                    }
                }
            }
        }
        return bestCode;
    }

private:
    struct Bucket
    {
        int16_t g, b;
        int code;
    };
    std::array<std::vector<Bucket>, 32> byRed_;
    std::size_t size_ = 0;
};

// Carries one palette build from the textures to the result bytes. The track, folder and stop
// function are held by reference and must outlive it. pixels_ and palette_ are scratch that
// ReadTexture overwrites, so a texture has to be in the histogram before the next is read.
class Builder
{
public:
    Builder(const CTrackPOD& track, const std::string& artFolder, platform::ProgressSink* sink,
            const std::function<bool()>& stop)
        : track_(track), artFolder_(artFolder), sink_(sink), stop_(stop), pixels_(kPixelBufferBytes)
    {
    }

    bool Run(std::span<uint8_t, kResultBytes> out);

private:
    bool AddTable(const SlotTable<TextureEntry>& table, bool model, std::span<const int32_t> uses);
    // The side of the texture read into pixels_ and palette_, or 0.
    int ReadTexture(const std::string& name, bool model);
    bool Post(int position)
    {
        if (sink_)
            sink_->SetPos(position);
        return !(stop_ && stop_());
    }

    const CTrackPOD& track_;
    const std::string& artFolder_;
    platform::ProgressSink* sink_;
    const std::function<bool()>& stop_;
    std::vector<uint8_t> pixels_;
    std::array<uint8_t, 768> palette_{};
    std::array<int32_t, CTrackPOD::kModelTextureSlots> modelUses_{};
    std::array<int32_t, CTrackPOD::kTerrainTextureSlots> terrainUses_{};
    PaletteHistogram histogram_;
    int started_ = 0;
};

// A file in the Art folder comes first, the track's decoder second. 0 means no picture, and
// AddTable then passes the texture over.
int Builder::ReadTexture(const std::string& name, bool model)
{
    int side = ReadArtTexture(name, artFolder_, pixels_, palette_);
    if (side > 0)
        return side;
    const HDTextureDecoder& decoder = track_.GetHDTextureCallback();
    if (!decoder)
        return 0;
    try {
        side = decoder(name, model ? 1 : 0, pixels_, palette_);
    } catch (...) {
        // The decoder belongs to the view; whatever it throws means "no HD art".
        return 0;
    }
    // A side whose square exceeds the buffer would read past it.
    if (side < 1 || side > kLargestArtSide ||
        static_cast<std::size_t>(side) * static_cast<std::size_t>(side) > pixels_.size())
        return 0;
    return side;
}

bool Builder::AddTable(const SlotTable<TextureEntry>& table, bool model, std::span<const int32_t> uses)
{
    for (std::size_t slot = 0; slot < table.Capacity(); ++slot) {
        const TextureEntry* entry = table.Get(static_cast<long>(slot));
        if (!entry)
            continue;
        // started_ counts filled slots only and runs on from the terrain table into the model
        // table. Stop is asked before the first texture and then before every eighth, not before
        // each.
        if (started_ % kTexturesPerProgressStep == 0 && !Post(started_))
            return false;
        ++started_;
        const int side = ReadTexture(entry->GetName(), model);
        if (side < 1)
            continue;
        const auto count = static_cast<std::size_t>(side) * static_cast<std::size_t>(side);
        histogram_.AddTexture(std::span<const uint8_t>(pixels_).first(count), palette_,
                              TextureWeight(side, model, uses[slot]));
    }
    return true;
}

// The order matters: the fixed colours go in while the counts are still raw, because their weight
// is the largest raw count, and List has to come before Merge, which walks only listed buckets.
// out is written last, so a false return leaves it untouched.
bool Builder::Run(std::span<uint8_t, kResultBytes> out)
{
    histogram_.Clear();
    track_.CountModelTextureUses(modelUses_);
    CountTerrainTextureUses(track_, terrainUses_);
    const int textures =
        static_cast<int>(track_.terrainTextures.CountFilled() + track_.modelTextures.CountFilled());
    // Textures take three fifths of the bar: 90 give a range of 150, leaving 60 for the rest in
    // steps of 60 / 8 = 7, one for each of the three phases before Merge and one for each merge
    // pass.
    const int range = 5 * textures / 3;
    if (sink_)
        sink_->SetRange(0, range);

    started_ = 0;
    if (!AddTable(track_.terrainTextures, false, terrainUses_) ||
        !AddTable(track_.modelTextures, true, modelUses_))
        return false;
    const int64_t largest = histogram_.Largest();
    if (largest < 1)
        return false;

    const int step = (range - started_) / kPhasesPerStep;
    int position = started_;
    auto advance = [&] {
        position += step;
        return Post(position);
    };
    histogram_.AddFixedColours(largest);
    if (!advance())
        return false;
    histogram_.TakeSquareRoots();
    if (!advance())
        return false;
    histogram_.List();
    if (!advance())
        return false;
    if (!histogram_.Merge(advance))
        return false;
    if (!Post((range + position) / 2))
        return false;
    histogram_.WriteResult(out);
    // The answer to stop is ignored here, as the result is already written.
    Post(range);
    return true;
}

} // namespace

// Five bits a channel, red highest: (255, 128, 7) gives 31 * 1024 + 16 * 32 + 0 = 32256.
int ColourCode(int r, int g, int b)
{
    return ((r & 0xFF) >> 3) * 1024 + ((g & 0xFF) >> 3) * 32 + ((b & 0xFF) >> 3);
}

Rgb BucketCentre(int code)
{
    // A channel gets the top value of its range of eight, so 31 gives 255 and 0 gives 7; code
    // 32256 becomes (255, 135, 7).
    auto centre = [](int five) { return static_cast<uint8_t>(8 * (five & 31) + 7); };
    return {centre(code >> 10), centre(code >> 5), centre(code)};
}

const std::array<Rgb, 2 * kStaticColours>& StaticColours()
{
    static const std::array<Rgb, 2 * kStaticColours> colours = [] {
        // The first ten static colours of a palette-based display.
        std::array<Rgb, 2 * kStaticColours> out{{
            {0, 0, 0},
            {128, 0, 0},
            {0, 128, 0},
            {128, 128, 0},
            {0, 0, 128},
            {128, 0, 128},
            {0, 128, 128},
            {192, 192, 192},
            {192, 220, 192},
            {166, 202, 240},
        }};
        // The last ten are the ones the track palette keeps fixed anyway.
        TrackPalette fixed;
        fixed.Reset();
        for (int i = 0; i < kStaticColours; ++i) {
            const auto at = static_cast<std::size_t>(TrackPalette::kFirstFixedEntry + i) * 4;
            out[static_cast<std::size_t>(kStaticColours + i)] = {fixed.entries[at], fixed.entries[at + 1],
                                                                 fixed.entries[at + 2]};
        }
        return out;
    }();
    return colours;
}

const std::array<Rgb, kFixedColourCount>& FixedColours()
{
    static const std::array<Rgb, kFixedColourCount> colours = [] {
        std::array<Rgb, kFixedColourCount> out{};
        std::size_t i = 0;
        // Four levels by seven mixes make 28 colours, which the array has to hold. A level is also
        // what BucketCentre returns for its own range, as 63 is 8 * 7 + 7.
        for (int level : {63, 127, 191, 255}) {
            const auto v = static_cast<uint8_t>(level);
            for (const Rgb& c : {Rgb{v, 0, 0}, Rgb{0, v, 0}, Rgb{0, 0, v}, Rgb{v, v, 0}, Rgb{0, v, v},
                                 Rgb{v, 0, v}, Rgb{v, v, v}})
                out[i++] = c;
        }
        return out;
    }();
    return colours;
}

// A side of 64 starts at 10, any other at 1. Model uses add one each up to 10, terrain uses only
// their root: 15 uses of a terrain texture of side 64 give 10 + 4 = 14, and 64 or more give 18. An
// unused texture still has a weight.
int TextureWeight(int side, bool modelTexture, int uses)
{
    const int size = side == 64 ? 10 : 1;
    if (modelTexture)
        return size + std::clamp(uses, 0, 10);
    return size + static_cast<int>(IntegerSqrt(std::clamp(uses, 0, 64) + 1));
}

// Three sources add up: the tile map, the ground boxes and the animation frames. Tile and box
// words carry the slot in their low 12 bits and are masked; frames are taken as they are. Numbers
// outside the slot range are dropped and do not index counts.
void CountTerrainTextureUses(const CTrackPOD& track,
                             std::span<int32_t, CTrackPOD::kTerrainTextureSlots> counts)
{
    std::fill(counts.begin(), counts.end(), 0);
    auto count = [&counts](int slot) {
        if (slot >= 0 && slot < CTrackPOD::kTerrainTextureSlots)
            ++counts[static_cast<std::size_t>(slot)];
    };
    if (const uint16_t* tiles = track.terrain.GetTileMap()) {
        const std::size_t cells = static_cast<std::size_t>(std::max(track.terrain.GetCells(), 0));
        for (std::size_t i = 0; i < cells * cells; ++i)
            count(tiles[i] & kSlotBits);
    }
    for (std::size_t i = 0; i < track.groundBoxes.Capacity(); ++i)
        if (const GroundBox* box = track.groundBoxes.Get(static_cast<long>(i)))
            for (uint16_t word : box->textures)
                count(word & kSlotBits);
    for (int i = 0; i < track.textureAnimations.GetCount(); ++i) {
        const TextureAnimation* animation = track.textureAnimations.Get(i);
        if (!animation)
            continue;
        const int frames = std::clamp(animation->frameCount, 0, TextureAnimation::kMaxFrames);
        for (int f = 0; f < frames; ++f)
            count(animation->frames[f]);
    }
}

int CountTerrainTextureUses(const CTrackPOD& track, int slot)
{
    if (slot < 0 || slot >= CTrackPOD::kTerrainTextureSlots)
        return 0;
    std::array<int32_t, CTrackPOD::kTerrainTextureSlots> counts{};
    CountTerrainTextureUses(track, counts);
    return counts[static_cast<std::size_t>(slot)];
}

// Nothing is written to pixels or palette until the file has passed the checks, so a return of 0
// leaves both as they were.
int ReadArtTexture(std::string_view name, const std::string& artFolder, std::span<uint8_t> pixels,
                   std::span<uint8_t, 768> palette)
{
    const std::string_view fileName = AfterFirstBackslash(name);
    if (fileName.empty() || artFolder.empty())
        return 0;
    // Names come from track files: one that would leave the Art folder is missing.
    const auto path = trackart::FindFileInFolder(artFolder, fileName);
    if (!path)
        return 0;
    const std::size_t largest = static_cast<std::size_t>(kLargestArtSide) * kLargestArtSide;
    const auto bytes = ReadWholeFile(*path, largest);
    if (!bytes)
        return 0;
    const int side = SquareTextureSide(bytes->size());
    // A PNG whose length happens to be a square is a picture, not indices.
    if (side == 0 || bytes->size() > pixels.size() || SniffImageKind(*bytes) == kImagePng)
        return 0;
    std::copy(bytes->begin(), bytes->end(), pixels.begin());

    std::array<uint8_t, kActFileBytes> colours = BuiltInDefaultPalette();
    const fs::path file(*path);
    // Only a .RAW has its palette looked up beside it, under the same title. A missing or short
    // .ACT leaves the built-in palette in place, since only a complete read replaces the colours.
    if (platform::EqualsNoCase(file.extension().string(), ".RAW")) {
        if (auto act =
                trackart::FindFileInFolder(file.parent_path().string(), file.stem().string() + ".ACT")) {
            std::array<uint8_t, kActFileBytes> read{};
            if (ReadFileHead(*act, read) == static_cast<int>(read.size()))
                colours = read;
        }
    }
    std::copy(colours.begin(), colours.end(), palette.begin());
    return side;
}

// ---- PaletteHistogram ----

PaletteHistogram::PaletteHistogram() : counts_(kHistogramBuckets, 0) {}

void PaletteHistogram::Clear()
{
    std::fill(counts_.begin(), counts_.end(), 0);
    listed_.clear();
}

void PaletteHistogram::AddTexture(std::span<const uint8_t> pixels, std::span<const uint8_t, 768> palette,
                                  int weight)
{
    // Counted per palette entry first: a texture has at most 256 colours but
    // up to a million pixels.
    std::array<int64_t, 256> uses{};
    for (uint8_t pixel : pixels)
        ++uses[pixel];
    for (std::size_t i = 0; i < uses.size(); ++i) {
        if (uses[i] == 0)
            continue;
        const int r = palette[i * 3], g = palette[i * 3 + 1], b = palette[i * 3 + 2];
        // White sums to 93 and counts double, a grey of 160 sums to 60 and counts once. With
        // weight 14, 4096 pixels of one colour add 57344, or 114688 when bright.
        const int brightness = (r >> 3) + (g >> 3) + (b >> 3);
        const int64_t each = brightness > kBrightSum ? 2 * int64_t{weight} : int64_t{weight};
        counts_[static_cast<std::size_t>(ColourCode(r, g, b))] += uses[i] * each;
    }
}

int64_t PaletteHistogram::Largest() const
{
    return *std::max_element(counts_.begin(), counts_.end());
}

void PaletteHistogram::AddFixedColours(int64_t amount)
{
    // With the largest count added to their own, these buckets are outranked by no other, so
    // nearby colours tend to merge into them; WriteResult then gives them their own entries.
    for (const Rgb& c : FixedColours())
        counts_[static_cast<std::size_t>(ColourCode(c[0], c[1], c[2]))] += amount;
}

void PaletteHistogram::TakeSquareRoots()
{
    // Roots flatten the counts, so that large areas crowd out rare colours less: 10000 becomes 101
    // and 100 becomes 11.
    for (std::size_t code = 1; code < counts_.size(); ++code)
        if (counts_[code] > 0)
            counts_[code] = IntegerSqrt(counts_[code]) + 1;
}

int PaletteHistogram::List()
{
    listed_.clear();
    // Bucket 0 is left out: Merge stores a target's code as a negative count, and zero could not
    // be told from an empty bucket. The ascending order decides which weak buckets Merge keeps.
    for (int code = 1; code < kHistogramBuckets; ++code)
        if (counts_[static_cast<std::size_t>(code)] > 0)
            listed_.push_back(code);
    return ListedCount();
}

// Raises a threshold until few enough buckets reach it, merges weaker ones into those, and repeats
// with a lower limit until at most kMergedColours are strong. With 3000 listed the limit is 2048;
// if 1500 reach the threshold, the others join them and the next limit is 1024. Afterwards a
// positive count is a living bucket and a negative one names the bucket it went to. A false return
// leaves the histogram partly merged.
bool PaletteHistogram::Merge(const std::function<bool()>& beforePass)
{
    StrongBuckets strong;
    std::vector<int64_t> strongCounts;
    int64_t threshold = 1;
    std::size_t strongCount = listed_.size();
    while (strongCount > static_cast<std::size_t>(kMergedColours)) {
        const std::size_t limit = MergeLimit(strongCount);
        strong.Clear();
        for (int code : listed_)
            if (counts_[static_cast<std::size_t>(code)] >= threshold)
                strong.Add(code);
        if (strong.Size() > limit) {
            if (limit <= 512) {
                // Raised by one until at most limit buckets reach it: that is
                // one more than the (limit + 1)-th largest count, found at once.
                strongCounts.clear();
                for (int code : listed_)
                    if (counts_[static_cast<std::size_t>(code)] >= threshold)
                        strongCounts.push_back(counts_[static_cast<std::size_t>(code)]);
                const auto nth = strongCounts.begin() + static_cast<std::ptrdiff_t>(limit);
                std::nth_element(strongCounts.begin(), nth, strongCounts.end(), std::greater<>());
                // Equal counts fall together: with a limit of 2 and counts 9, 7, 7, 3 the third
                // largest is 7, the threshold becomes 8 and one bucket stays strong.
                threshold = std::max(threshold + 1, *nth + 1);
            } else {
                threshold *= 2;
            }
            strongCount = strong.Size();
            continue;
        }
        if (beforePass && !beforePass())
            return false;

        // Weak buckets are kept, in code order, while there is room beside
        // the strong ones; the rest join their nearest strong bucket.
        std::size_t keep = strong.Size() < static_cast<std::size_t>(kMergedColours)
                               ? static_cast<std::size_t>(kMergedColours) - strong.Size()
                               : 0;
        for (int code : listed_) {
            int64_t& count = counts_[static_cast<std::size_t>(code)];
            if (count <= 0 || count >= threshold)
                continue;
            if (keep > 0) {
                --keep;
                continue;
            }
            // With no strong bucket at all there is nowhere to merge into: the
            // colour stays, and the result's length limit decides.
            const int target = strong.Nearest(code);
            if (target < 0)
                continue;
            counts_[static_cast<std::size_t>(target)] += count;
            count = -target;
        }
        // A link from an earlier pass may point to a bucket merged just now: if 40 holds -90 and
        // 90 now holds -200, 40 becomes -200. One step is enough, because this pass merges only
        // into living buckets.
        for (int code : listed_) {
            int64_t& count = counts_[static_cast<std::size_t>(code)];
            if (count < 0 && counts_[static_cast<std::size_t>(-count)] < 0)
                count = counts_[static_cast<std::size_t>(-count)];
        }
        strongCount = strong.Size();
    }
    return true;
}

void PaletteHistogram::WriteResult(std::span<uint8_t, kResultBytes> out)
{
    std::fill(out.begin(), out.end(), uint8_t{0});
    const auto& statics = StaticColours();
    for (int i = 0; i < kStaticColours; ++i) {
        PutEntry(out, i, statics[static_cast<std::size_t>(i)]);
        PutEntry(out, kLastMergedEntry + 1 + i, statics[static_cast<std::size_t>(kStaticColours + i)]);
    }
    int entry = kFirstFixedEntry;
    for (const Rgb& c : FixedColours()) {
        PutEntry(out, entry++, c);
        // Zeroing the count keeps a fixed colour from being written again among the merged ones
        // below. It alters the histogram, so a second call would not see the same counts.
        counts_[static_cast<std::size_t>(ColourCode(c[0], c[1], c[2]))] = 0;
    }
    // Counts below 1 are empty or merged buckets. Entries left over stay black from the fill, and
    // codes that find no entry up to kLastMergedEntry are not written.
    for (int code = 1; code < kHistogramBuckets && entry <= kLastMergedEntry; ++code)
        if (counts_[static_cast<std::size_t>(code)] >= 1)
            PutEntry(out, entry++, BucketCentre(code));
}

bool BuildOptimizedPalette(const CTrackPOD& track, const std::string& artFolder,
                           std::span<uint8_t, kResultBytes> out, platform::ProgressSink* sink,
                           const std::function<bool()>& stop)
{
    try {
        // An allocation that fails, in the builder's buffers or during the run, gives the same
        // false as a stop.
        auto builder = std::make_unique<Builder>(track, artFolder, sink, stop);
        return builder->Run(out);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace palettebuilder

bool CTrackPOD::BuildOptimizedPalette(std::span<uint8_t, 1024> palette, const std::string& artFolder)
{
    // The stop function made from this lambda lives until the call returns, which the builder's
    // reference to it relies on.
    return palettebuilder::BuildOptimizedPalette(*this, artFolder, palette, progress,
                                                 [this] { return StopRequested(); });
}
