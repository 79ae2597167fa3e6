#include "track/TrackPalette.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

namespace {

// The fixed colours of the system palette, entries 246..255.
constexpr uint8_t kFixedColours[10][3] = {
    {224, 224, 224}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},   {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255}, {255, 255, 255},
};

std::string CutName(std::string_view name)
{
    if (auto nul = name.find('\0'); nul != std::string_view::npos)
        name = name.substr(0, nul);
    return std::string(name.substr(0, std::min<std::size_t>(name.size(), TrackPalette::kNameCapacity - 1)));
}

// (a - b)^2 for every pair of bytes, built once: the remap inner loop is
// nothing but look-ups in it.
struct SquareTable
{
    SquareTable()
    {
        for (int a = 0; a < 256; ++a)
            for (int b = 0; b < 256; ++b)
                sq[a][b] = (a - b) * (a - b);
    }
    int sq[256][256];
};

const SquareTable& Squares()
{
    static const SquareTable table;
    return table;
}

} // namespace

void TrackPalette::Init()
{
    name.clear();
    entries.fill(0);
}

void TrackPalette::Reset()
{
    Init();
    SetFixedEntries();
}

void TrackPalette::Set(std::string_view newName, std::span<const uint8_t, 256 * 4> newEntries)
{
    name = CutName(newName);
    std::copy(newEntries.begin(), newEntries.end(), entries.begin());
    SetFixedEntries();
}

void TrackPalette::CopyEntries(std::span<uint8_t, 256 * 4> out) const
{
    std::copy(entries.begin(), entries.end(), out.begin());
}

void TrackPalette::ToRgbQuads(std::span<uint8_t, 256 * 4> out) const
{
    for (std::size_t i = 0; i < 256; ++i) {
        out[i * 4 + 0] = entries[i * 4 + 2];
        out[i * 4 + 1] = entries[i * 4 + 1];
        out[i * 4 + 2] = entries[i * 4 + 0];
        out[i * 4 + 3] = 0;
    }
}

int TrackPalette::FindNearest(int r, int g, int b) const
{
    int best = 0;
    long long bestDistance = -1;
    for (int i = 0; i < 256; ++i) {
        long long dr = r - entries[i * 4 + 0];
        long long dg = g - entries[i * 4 + 1];
        long long db = b - entries[i * 4 + 2];
        long long distance = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

int TrackPalette::FindNearestColor(uint32_t colour) const
{
    return FindNearest(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                       static_cast<int>((colour >> 16) & 0xFF));
}

bool TrackPalette::ReadAct(platform::ByteReader& in, std::string_view newName)
{
    // Read whole before anything changes, so a short file leaves the palette as it was.
    std::array<uint8_t, kActSize> act{};
    if (!in.ReadBytes(act))
        return false;
    name = CutName(newName);
    for (std::size_t i = 0; i < 256; ++i) {
        entries[i * 4 + 0] = act[i * 3 + 0];
        entries[i * 4 + 1] = act[i * 3 + 1];
        entries[i * 4 + 2] = act[i * 3 + 2];
    }
    SetFixedEntries();
    return true;
}

void TrackPalette::WriteAct(platform::ByteWriter& out) const
{
    std::array<uint8_t, kActSize> act{};
    for (std::size_t i = 0; i < 256; ++i) {
        act[i * 3 + 0] = entries[i * 4 + 0];
        act[i * 3 + 1] = entries[i * 4 + 1];
        act[i * 3 + 2] = entries[i * 4 + 2];
    }
    out.WriteBytes(act);
}

namespace {

// What a thread's remaps of the same palette share: the entries ordered by
// red, and the answers already found for colours (a track's art repeats its
// colours from picture to picture). The key is a copy of the entries, so a
// palette changed in any way starts afresh.
struct RemapMemo
{
    static constexpr std::size_t kSlots = 4096; // a power of two
    static constexpr uint32_t kFilled = 0x80000000u;

    std::array<uint8_t, TrackPalette::kFirstFixedEntry * 4> key{};
    bool keyed = false;
    std::array<uint8_t, TrackPalette::kFirstFixedEntry> order{};
    std::array<uint32_t, kSlots> colours{}; // kFilled | colour, or 0 for an empty slot
    std::array<uint8_t, kSlots> nearest{};
    // The whole answer for the source palette remapped last: the pictures of
    // a track mostly share one palette.
    bool lastKept = false;
    std::array<uint8_t, 768> lastSource{};
    std::array<uint8_t, 256> lastMap{};
};

RemapMemo& MemoFor(const std::array<uint8_t, 256 * 4>& entries)
{
    thread_local RemapMemo memo;
    if (!memo.keyed || std::memcmp(memo.key.data(), entries.data(), memo.key.size()) != 0) {
        std::memcpy(memo.key.data(), entries.data(), memo.key.size());
        memo.keyed = true;
        for (int i = 0; i < TrackPalette::kFirstFixedEntry; ++i)
            memo.order[static_cast<std::size_t>(i)] = static_cast<uint8_t>(i);
        auto red = [&](int i) { return entries[static_cast<std::size_t>(i) * 4]; };
        std::stable_sort(memo.order.begin(), memo.order.end(),
                         [&](uint8_t a, uint8_t b) { return red(a) < red(b); });
        memo.colours.fill(0);
        memo.lastKept = false;
    }
    return memo;
}

} // namespace

void TrackPalette::Remap(std::span<uint8_t> pixels, int width, int height,
                         std::span<const uint8_t, 768> sourcePalette) const
{
    const auto& sq = Squares().sq;
    RemapMemo& memo = MemoFor(entries);

    // The entries ordered by red: a search walks out from the colour's red in
    // both directions and stops once red alone is farther than the best, with
    // the same answer as trying every entry (the lowest index wins a tie).
    const auto& order = memo.order;
    auto red = [&](int i) { return entries[static_cast<std::size_t>(i) * 4]; };

    const bool known = memo.lastKept &&
                       std::memcmp(memo.lastSource.data(), sourcePalette.data(), memo.lastSource.size()) == 0;
    std::array<uint8_t, 256>& map = memo.lastMap;
    for (int s = 0; s < 256 && !known; ++s) {
        const uint8_t r = sourcePalette[s * 3 + 0];
        const uint8_t g = sourcePalette[s * 3 + 1];
        const uint8_t b = sourcePalette[s * 3 + 2];
        const uint32_t colour = RemapMemo::kFilled | r | (uint32_t(g) << 8) | (uint32_t(b) << 16);
        const std::size_t slot = ((colour * 0x9E3779B1u) >> 20) & (RemapMemo::kSlots - 1);
        if (memo.colours[slot] == colour) {
            map[s] = memo.nearest[slot];
            continue;
        }
        int best = 0;
        int bestDistance = 1000000;
        auto consider = [&](int i) {
            const uint8_t* e = &entries[static_cast<std::size_t>(i) * 4];
            const int distance = sq[r][e[0]] + sq[g][e[1]] + sq[b][e[2]];
            if (distance < bestDistance || (distance == bestDistance && i < best)) {
                best = i;
                bestDistance = distance;
            }
        };
        const auto start = std::lower_bound(order.begin(), order.end(), r,
                                            [&](uint8_t i, uint8_t value) { return red(i) < value; });
        std::ptrdiff_t up = start - order.begin();
        std::ptrdiff_t down = up - 1;
        const std::ptrdiff_t count = kFirstFixedEntry;
        for (;;) {
            const int upGap = up < count ? sq[r][red(order[static_cast<std::size_t>(up)])] : INT_MAX;
            const int downGap = down >= 0 ? sq[r][red(order[static_cast<std::size_t>(down)])] : INT_MAX;
            // A red gap equal to the best may still tie with a lower index.
            if (std::min(upGap, downGap) > bestDistance)
                break;
            if (upGap <= downGap)
                consider(order[static_cast<std::size_t>(up++)]);
            else
                consider(order[static_cast<std::size_t>(down--)]);
        }
        map[s] = static_cast<uint8_t>(best);
        memo.colours[slot] = colour;
        memo.nearest[slot] = static_cast<uint8_t>(best);
    }
    if (!known) {
        std::memcpy(memo.lastSource.data(), sourcePalette.data(), memo.lastSource.size());
        memo.lastKept = true;
    }
    uint8_t table[256];
    std::memcpy(table, map.data(), sizeof table);

    // Never past the buffer, whatever size the caller claims.
    std::size_t count = 0;
    if (width > 0 && height > 0)
        count = std::min(pixels.size(), static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::size_t i = 0; i < count; ++i)
        pixels[i] = table[pixels[i]];
}

void TrackPalette::SetFixedEntries()
{
    for (int i = 0; i < 10; ++i) {
        uint8_t* e = &entries[static_cast<std::size_t>(kFirstFixedEntry + i) * 4];
        e[0] = kFixedColours[i][0];
        e[1] = kFixedColours[i][1];
        e[2] = kFixedColours[i][2];
        e[3] = 0;
    }
}
