/*
 * Carries out the lake edits on a track and makes and reads the Lake dialog's texts. An edit
 * checks its target, changes track.lakes and then calls the caller's resolve, which brings the
 * lakes' error flags up to date. Adding a seed, removing one and deleting a lake record their own
 * undo step, while CreateLakeAt hands the earlier lakes back in result.prior. Heights are whole
 * half feet throughout, with -1 for no basin; the text functions turn them into feet for version 6
 * and into quarter units of two feet otherwise.
 */
#include "track/LakeCommands.h"

#include "platform/NumberText.h"
#include "track/TerrainUndo.h"
#include "track/TrackPOD.h"
#include "track/Units.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <new>

namespace {

std::unique_ptr<CLakeSet> CopyLakes(const CLakeSet& lakes)
{
    try {
        auto copy = std::make_unique<CLakeSet>();
        if (!copy->CopyFrom(lakes))
            return nullptr;
        return copy;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace

// Does everything that can fail before resolve runs, so a refused lake leaves the track's set as
// it was. The tile must fit 16 bits in each direction, as the seed stores it that way.
CreateLakeResult CreateLakeAt(CTrackPOD& track, int x, int z, const LakeResolve& resolve)
{
    CreateLakeResult result;
    CLakeSet& lakes = track.lakes;
    if (lakes.GetCount() >= CLakeSet::kMaxLakes) {
        result.message = kLakeTableFullMessage;
        return result;
    }
    LakeGroundSnapshot ground(track);
    if (ground.lowest.empty()) {
        result.message = kLakeOutOfMemoryMessage;
        return result;
    }
    const int32_t water = track.GetWaterLevel();
    int32_t escape = -1;
    const int32_t spill = lakes.SpillHeightFrom(ground.ground, water, x, z, -1, escape);
    if (spill < 0) {
        result.message = kNoBasinMessage;
        // Tries again with the main water at 0. If the basin holds then, it is the main water that
        // stops it, and the message says so.
        if (water >= 1 && lakes.SpillHeightFrom(ground.ground, 0, x, z, -1, escape) >= 0)
            result.message = kDrainsIntoMainWaterMessage;
        return result;
    }
    result.prior = CopyLakes(lakes);
    if (!result.prior) {
        result.message = kLakeOutOfMemoryMessage;
        return result;
    }
    LakeEntry entry;
    entry.attributes = LakeEntry::kReflective;
    entry.seedCount = 1;
    entry.seeds[0] = LakeSeed{uint16_t(x), uint16_t(z)};
    const int m = lakes.AddLake(entry);
    if (m < 0) {
        result.prior.reset();
        result.message = kLakeTableFullMessage;
        return result;
    }
    // The lake has to be in the set before this call, which finds it by its index; the spill
    // height is the starting point.
    lakes.GetLake(m)->waterHeight = lakes.HighestValidHeight(ground.ground, m, spill, spill);
    result.lake = m;
    resolve();
    return result;
}

// Takes a mask of error bits and writes one line for each: 5 gives the lines for 1 and 4.
std::string SeedRefusalText(int32_t added)
{
    std::string text = "That square cannot join this lake:";
    for (int bit = 1; bit <= 128; bit <<= 1)
        if (added & bit) {
            text += '\n';
            text += LakeErrorText(bit);
        }
    return text;
}

// Tries the seed out, resolves, and takes it back if the lake gained a problem. A bad index, a
// full seed list or a tile already in a lake returns without a message. The copy is made first
// because the undo step is saved only once the seed has proved good.
LakeCommandResult AddSeedToLake(CTrackPOD& track, TerrainUndo& undo, int lake, int x, int z,
                                const LakeResolve& resolve)
{
    LakeCommandResult result;
    CLakeSet& lakes = track.lakes;
    if (lake < 0 || lake >= lakes.GetCount() || !lakes.GetLake(lake))
        return result;
    if (lakes.GetLake(lake)->seedCount >= LakeEntry::kMaxSeeds || lakes.LakeAtTile(x, z) >= 0)
        return result;
    const std::unique_ptr<CLakeSet> prior = CopyLakes(lakes);
    if (!prior) {
        result.message = kLakeOutOfMemoryMessage;
        return result;
    }
    const int32_t before = lakes.GetLake(lake)->errorFlags;
    {
        LakeEntry& entry = *lakes.GetLake(lake);
        entry.seeds[std::size_t(entry.seedCount)] = LakeSeed{uint16_t(x), uint16_t(z)};
        ++entry.seedCount;
    }
    resolve();
    // Only new problems refuse the seed: flags going from 1 to 5 give 4, while a lake that already
    // had problem 1 may keep it.
    const int32_t added = lakes.GetLake(lake)->errorFlags & ~before;
    if (added != 0) {
        LakeEntry& entry = *lakes.GetLake(lake);
        --entry.seedCount;
        entry.seeds[std::size_t(entry.seedCount)] = LakeSeed{};
        // A second solve is needed, since the flags and lake results still describe the lake with
        // the seed.
        resolve();
        result.message = SeedRefusalText(added);
        return result;
    }
    // The step holds the lakes as they were before the seed.
    undo.SaveWithLakes(track, *prior);
    result.changed = true;
    return result;
}

LakeCommandResult DeleteLakeAt(CTrackPOD& track, TerrainUndo& undo, int x, int z, const LakeResolve& resolve)
{
    LakeCommandResult result;
    CLakeSet& lakes = track.lakes;
    const int lake = lakes.LakeAtTile(x, z);
    if (lake < 0 || !lakes.GetLake(lake))
        return result;
    undo.Save(track);
    // The height and the waterfall count are read before the removal, after which the index no
    // longer stands for this lake.
    const int32_t height = lakes.GetLake(lake)->waterHeight;
    const int falls = track.waterfalls.CountOnLake(lake);
    lakes.RemoveLake(lake);
    track.waterfalls.OnLakeDeleted(lake, height);
    resolve();
    result.changed = true;
    if (falls > 0)
        result.message = std::to_string(falls) +
                         " waterfall(s) on this lake now have no source lake; they keep its height.";
    return result;
}

LakeCommandResult RemoveLakeSeedAt(CTrackPOD& track, TerrainUndo& undo, int x, int z,
                                   const LakeResolve& resolve)
{
    LakeCommandResult result;
    CLakeSet& lakes = track.lakes;
    const int lake = lakes.LakeAtTile(x, z);
    if (lake < 0 || !lakes.GetLake(lake))
        return result;
    const int seed = lakes.SeedAtTile(lake, x, z);
    LakeEntry& entry = *lakes.GetLake(lake);
    // The last seed cannot be removed this way, so a lake keeps at least one; DeleteLakeAt takes
    // away the whole lake.
    if (seed < 0 || seed >= entry.seedCount || entry.seedCount < 2)
        return result;
    undo.Save(track);
    // Closes the gap and keeps the order of the others, then clears the freed slot at the end.
    for (int i = seed; i + 1 < entry.seedCount; ++i)
        entry.seeds[std::size_t(i)] = entry.seeds[std::size_t(i) + 1];
    --entry.seedCount;
    entry.seeds[std::size_t(entry.seedCount)] = LakeSeed{};
    resolve();
    result.changed = true;
    return result;
}

// ---- The Lake dialog ----

std::string FormatLakeNumber(double value)
{
    // Writes up to six significant digits without trailing zeros, so 12.50 becomes "12.5",
    // whatever the locale.
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    if (r.ec != std::errc())
        return "0";
    return std::string(buffer, r.ptr);
}

// A height of 25 is 12.5 ft: version 6 shows it as feet with two decimals, other versions as 6.25,
// beside which LakeFeetLabel puts "= 12.5 ft".
std::string LakeHeightText(int32_t height, bool version6)
{
    return version6 ? platform::FormatFixed(height * 0.5, 2) : FormatLakeNumber(height * 0.25);
}

std::string LakeFeetLabel(int32_t height, bool version6)
{
    return version6 ? std::string("ft") : "= " + FormatLakeNumber(height * 0.5) + " ft";
}

std::string LakeHoldText(int32_t hold, bool version6)
{
    if (hold == -1)
        return "No basin here";
    if (version6)
        return "Holds up to " + platform::FormatFixed(hold * 0.5, 2) + " ft";
    return "Holds up to " + FormatLakeNumber(hold * 0.25) + " = " + FormatLakeNumber(hold * 0.5) + " ft";
}

std::string LakeProblemText(const LakeEntry& lake, int shift)
{
    std::string text;
    for (int bit = 1; bit <= 128; bit <<= 1) {
        if (!(lake.errorFlags & bit))
            continue;
        text += LakeErrorText(bit);
        text += "\r\n";
        if (bit == kLakeSpills && lake.escapeTile != -1) {
            // The tile number packs z above the low shift bits of x: with shift 8, 1,300 = 5 x 256
            // + 20 is tile (20, 5).
            const int tx = lake.escapeTile & ((1 << shift) - 1);
            const int tz = lake.escapeTile >> shift;
            text +=
                "  The water gets out at tile (" + std::to_string(tx) + ", " + std::to_string(tz) + ").\r\n";
        }
        if (bit == kLakeGroundAtWater && lake.spotCount > 0) {
            // Spots are stored multiplied by this divisor; the lower limit of 1 keeps a zero from
            // dividing.
            const double divisor = std::max(1, lake.spotDivisor);
            // The count can be higher than what is listed: 9 spots show six and then "+3 more".
            const int shown = std::min({lake.spotCount, 6, LakeEntry::kMaxSpots});
            text += "  Ground exactly at the water's height at ";
            for (int i = 0; i < shown; ++i) {
                if (i > 0)
                    text += ", ";
                text += "(" + FormatLakeNumber(lake.spotX[std::size_t(i)] / divisor) + "," +
                        FormatLakeNumber(lake.spotZ[std::size_t(i)] / divisor) + ")";
            }
            if (lake.spotCount > 6)
                text += ", +" + std::to_string(lake.spotCount - 6) + " more";
            text += " - raise or lower them a quarter step.\r\n";
        }
    }
    return text;
}

std::string LakeMirrorNote(int waterHeights)
{
    std::string text = "This track has " + std::to_string(waterHeights) +
                       (waterHeights == 1 ? " water height." : " water heights.");
    if (waterHeights > 1)
        text +=
            " Every lake reflects. By default the 2 nearest heights over 10 ft above the lowest water get a "
            "mirror of their own; the rest share the lowest one's, corrected for height.";
    return text;
}

int32_t ParseLakeHeight(std::string_view text, bool version6, int32_t maxLakeHeight)
{
    if (version6) {
        // Parsed in 64ths of a height step and rounded to the nearest: 1,600 gives 1,632 >> 6 =
        // 25.
        int32_t v = 0;
        ParseFeet(text, 0, maxLakeHeight * 64, v);
        return (v + 32) >> 6;
    }
    // The reverse of LakeHeightText's quarter units, rounded to the nearest: 6.2 gives 25.3 and so
    // 25. The negated test below also catches a value that is not a number.
    const double number = platform::AtoF(text) * 4 + 0.5;
    // Out-of-range text is clamped later; keep the conversion defined.
    if (!(number > -1e9))
        return -1000000000;
    if (number > 1e9)
        return 1000000000;
    return static_cast<int32_t>(std::floor(number));
}

int32_t LakeHoldHeightShown(CTrackPOD& track, int lake)
{
    const LakeEntry* entry = track.lakes.GetLake(lake);
    if (!entry)
        return -1;
    // A lake with notches gets its hold height worked out on fresh ground; the stored one serves
    // for the others, and when the ground cannot be filled.
    if (track.lakes.HasNotches(lake)) {
        LakeGroundSnapshot ground(track);
        if (ground.filled)
            return track.lakes.ComputeHoldHeight(ground.ground, track.GetWaterLevel(), lake);
    }
    return entry->holdHeight;
}

// The order decides which limit wins: the hold height lowers the value first, then the lowest
// valid height may raise it again, and the track's range comes last. Wanting 40 with a hold of 30
// and a lowest of 32 gives 32.
int32_t LimitLakeHeight(CTrackPOD& track, int lake, int32_t wanted)
{
    int32_t value = wanted;
    const int32_t hold = LakeHoldHeightShown(track, lake);
    if (hold != -1 && hold < value)
        value = hold;
    LakeGroundSnapshot ground(track);
    if (!ground.lowest.empty())
        value = std::max(value, track.lakes.LowestValidHeight(ground.ground, track.GetWaterLevel(), lake));
    return std::clamp(value, 0, track.GetMaxLakeHeight());
}
