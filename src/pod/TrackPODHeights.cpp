// Heights, terrain mode and ground boxes of a track read from a pod.

#include "pod/GameText.h"
#include "pod/HeightScale.h"
#include "pod/PodArchive.h"
#include "pod/PodNames.h"
#include "track/HeightMap.h"
#include "track/TerrainFiles.h"
#include "track/TrackPOD.h"
#include "track/Units.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>

namespace {

// Turns stored height samples and ground box layers into the terrain of a track. The scale comes
// first: KeepVersion6HeightScale stores step and base, and its flag later decides how
// LoadGroundBoxes reads. Both LoadVersion6Heights forms meet in BuildVersion6Heights, while
// LoadHeightsPng handles the terrainHeights picture and its fallbacks. Either way, loaded heights
// are followed by ResolveTerrainModeFromOmv, which settles the grid mode from the record and from
// the size the heights have as a raw file. Ground boxes are built from a low layer, a high layer
// and twelve bytes of texture data a cell.
const char* const kModeRefusedNotice =
    "This track could not be shown in the mode its files declare (not enough memory); it is open in the mode "
    "its height file gave it (Traditional 8-bit, Finer Heights 16-bit or Precision 8 ft grid and 16-bit "
    "Heights "
    "Full Map). Check Special > Terrain Grid before saving.";

std::string Cut(std::string text, std::size_t size)
{
    if (size == 0)
        return {};
    if (text.size() > size - 1)
        text.resize(size - 1);
    return text;
}

bool EndsWithNoCase(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && EqualsNoCase(text.substr(text.size() - tail.size()), tail);
}

// name with its first ".RAW" replaced by the other extension (same length).
std::string SwapRawExtension(const std::string& name, const char* extension)
{
    std::string out = name;
    const std::size_t at = out.find(".RAW");
    if (at != std::string::npos)
        out.replace(at, 4, extension);
    return out;
}

} // namespace

// Keeps the present worldCells. The scale is stored after the world has been set up, the same
// order as in CloneLevelFiles.
void CTrackPOD::ApplyVersion6HeightScale(int step, int base)
{
    SetWorldSize(true, worldCells, true);
    KeepVersion6HeightScale(step, base);
}

// Touches neither the size of the world nor the heights in it. podHeightScaleSet is the switch
// later loading tests: with it, ground boxes use podHeightStep and podHeightBase, and a 512-cell
// world may have them.
void CTrackPOD::KeepVersion6HeightScale(int step, int base)
{
    podHeightStep = step;
    podHeightBase = base;
    podHeightScaleSet = true;
    terrain.SetEightBitAllowed(true);
}

// heightFileSize need not be the size of a real file: the picture and flat-terrain paths pass the
// size their heights would have as raw samples. A null record counts as declaring no grid.
void CTrackPOD::ResolveTerrainModeFromOmv(const std::string* record, int64_t heightFileSize)
{
    const int declared = record ? ParseVersionRecordTerrainGrid(*record) : kDeclaredGridNone;
    // The two known 512-cell sizes are turned into their 256-cell counterparts, so that
    // ResolveTerrainMode gets the same figures for both worlds. Other sizes go through as they
    // are.
    if (worldCells == 512) {
        if (heightFileSize == kHeightFile16Bit512)
            heightFileSize = kHeightFile16Bit256;
        else if (heightFileSize == kHeightFileFullMap512)
            heightFileSize = kHeightFileFullMap256;
    }
    const char* notice = nullptr;
    const int mode = ResolveTerrainMode(declared, heightFileSize, notice);
    terrainModeNotice = notice;
    // SetMode is skipped when the grid already has the mode. If it refuses, its notice takes the
    // place of the one just stored.
    if (mode != terrain.GetMode() && !terrain.SetMode(mode))
        terrainModeNotice = kModeRefusedNotice;
}

// Tries the picture first and returns once its heights are in the grid. A failure only sets reason
// and falls through to the fallback at the end: the .RAW heights if they were read, else flat
// terrain. The user learns of it through heightsNotice, not through a failed load. When bytes is
// null, reasonWithoutBytes has to say why.
void CTrackPOD::LoadHeightsPng(const std::string* record, std::string_view pngName,
                               const std::vector<uint8_t>* bytes, std::string_view reasonWithoutBytes,
                               bool heightFileRead, int64_t declaredSize)
{
    storeHeightsAsPng = true;
    heightsNotice.clear();
    std::string reason;
    if (bytes) {
        if (bytes->size() <= 7 || !HasPngSignature(*bytes)) {
            reason = "terrainHeights must name a PNG.";
        } else {
            std::string message;
            const std::optional<DecodedHeightmap> decoded = DecodeHeightmapImage(*bytes, worldCells, message);
            if (!decoded) {
                reason = message.empty() ? "It could not be decoded." : message;
            } else {
                const std::optional<std::vector<uint8_t>> raw =
                    HeightsToRawHeightFile(decoded->heights, decoded->bitDepth, decoded->side, worldCells);
                const std::size_t cellCount = static_cast<std::size_t>(worldCells) * worldCells;
                // The size tells the mode. In a 256-cell world 65,536 bytes is one byte a cell and
                // 131,072 is two; in a 512-cell world two bytes a cell is 524,288. Anything else
                // is imported as Full Map.
                int mode = kTerrainFullMap;
                if (raw && worldCells == 256 && raw->size() == 65536)
                    mode = kTerrainTraditional8;
                else if (raw && raw->size() == cellCount * 2)
                    mode = kTerrainFiner16;
                if (raw && terrain.ImportHeights(*raw, mode, 0)) {
                    ResolveTerrainModeFromOmv(record, static_cast<int64_t>(raw->size()));
                    return;
                }
                reason = "There was not enough memory to load it.";
            }
        }
    } else {
        reason = std::string(reasonWithoutBytes);
    }

    auto notice = [&](const char* tail) {
        heightsNotice =
            Cut("The track's heights are stored in " + std::string(pngName) +
                    " (terrainHeights= in its .OMV), which could not be used. " + reason + " " + tail,
                kNoticeCapacity);
    };
    // The grid already holds the .RAW heights, so only the mode is left to settle. CloneLevelFiles
    // leaves that to this method when a picture is named.
    if (heightFileRead) {
        if (declaredSize >= 0)
            ResolveTerrainModeFromOmv(record, declaredSize);
        notice("The heights were read from the track's .RAW instead.");
        return;
    }
    // 32 bytes a cell is a 4 x 4 block of 16-bit samples, 2,097,152 bytes for 256 x 256 cells; 2
    // bytes is a single sample, 131,072 in all. count is only the size handed to the mode check.
    const bool fine = record && ParseVersionRecordTerrainGrid(*record) == kDeclaredGridFine;
    const std::size_t count = static_cast<std::size_t>(worldCells) * worldCells * (fine ? 32 : 2);
    if (terrain.FlattenHeights(fine ? kTerrainFullMap : kTerrainFiner16, 0)) {
        ResolveTerrainModeFromOmv(record, static_cast<int64_t>(count));
    } else {
        // Last resort when the flat 16-bit grid could not be made, as this mode needs one byte a
        // cell. The mode is set before GetHeights8 is filled, and the direct write has to be
        // announced with MarkHeightsChanged.
        terrain.SetMode(kTerrainTraditional8);
        std::fill_n(terrain.GetHeights8(), static_cast<std::size_t>(worldCells) * worldCells, uint8_t{0});
        terrain.MarkHeightsChanged();
    }
    notice("There is no .RAW to fall back on, so the terrain is flat at height 0.");
}

// For a caller that holds the whole file. A null pointer is reported as a missing file here,
// because BuildVersion6Heights would take it to mean a stream.
bool CTrackPOD::LoadVersion6Heights(const std::string* record, std::string_view name,
                                    const std::vector<uint8_t>* bytes, int step, int base,
                                    std::string& reason, std::size_t reasonSize,
                                    std::vector<int32_t>* spareHeights)
{
    if (!bytes) {
        reason = Cut("file not found", reasonSize);
        return false;
    }
    return BuildVersion6Heights(record, name, bytes, nullptr, step, base, reason, reasonSize, spareHeights);
}

// For a height map still in the pod. Raw samples are streamed from the entry, so the whole file is
// not held in memory beside the finished heights.
bool CTrackPOD::LoadVersion6Heights(const std::string* record, std::string_view name, const PodFile& file,
                                    const PodEntry& entry, int step, int base, std::string& reason,
                                    std::size_t reasonSize, std::vector<int32_t>* spareHeights)
{
    PodEntryStream in(file, entry);
    return BuildVersion6Heights(record, name, nullptr, &in, step, base, reason, reasonSize, spareHeights);
}

// Exactly one of bytes and stream is set on entry. Each sample s becomes base * 128 + (s <<
// shift), cut at the grid's maximum: base 2, a shift of 3 and a sample of 100 give 256 + 800 =
// 1,056. On failure an empty reason means the input could not be read. The grid is not changed
// before TakeHeights.
bool CTrackPOD::BuildVersion6Heights(const std::string* record, std::string_view name,
                                     const std::vector<uint8_t>* bytes, PodEntryStream* stream, int step,
                                     int base, std::string& reason, std::size_t reasonSize,
                                     std::vector<int32_t>* spareHeights)
{
    auto fail = [&](const std::string& text) {
        reason = Cut(text, reasonSize);
        return false;
    };
    // A picture is decoded whole, so one still in the pod is read whole first.
    std::vector<uint8_t> whole;
    const bool png = EndsWithNoCase(name, ".png");
    if (!bytes && png) {
        if (!stream->ReadRest(kMaxHeightEntryBytes, whole))
            return fail("");
        bytes = &whole;
    }
    const int cells = worldCells;
    const int shift = HeightStepShift(step);
    const int64_t maximum = terrain.GetMaxHeight();
    const int64_t offset = static_cast<int64_t>(base) * 128;
    bool clamped = false;
    bool unread = false;
    // The heights are built once, straight from the samples, into the memory
    // of the heights the track held when it has the size, and become the grid's.
    // produce(first, n, samples) gives n samples from the first on.
    std::vector<int32_t> heights;
    auto fill = [&](std::size_t count, auto&& produce) {
        // Spare memory is taken only when it already has room, so that reserve has nothing to
        // allocate. The swap leaves the caller's vector with the empty one.
        if (spareHeights && spareHeights->capacity() >= count)
            heights.swap(*spareHeights);
        // Appended into reserved room: the memory is written once, never
        // cleared first.
        heights.clear();
        try {
            heights.reserve(count);
        } catch (const std::bad_alloc&) {
            return false;
        }
        // A run at a time through small buffers that stay in the cache, each
        // run appended whole.
        uint16_t samples[4096];
        int32_t run[std::size(samples)];
        bool over = false;
        for (std::size_t at = 0; at < count;) {
            const std::size_t n = std::min(count - at, std::size(run));
            if (!produce(at, n, samples)) {
                unread = true;
                return false;
            }
            for (std::size_t j = 0; j < n; ++j) {
                const int64_t height = offset + (static_cast<int64_t>(samples[j]) << shift);
                over |= height > maximum;
                run[j] = static_cast<int32_t>(std::min(height, maximum));
            }
            heights.insert(heights.end(), run, run + n);
            at += n;
        }
        clamped = clamped || over;
        return true;
    };
    int side = 0;
    bool filled = false;
    if (png) {
        // 33 bytes is the eight-byte signature plus the 25-byte IHDR chunk, the least a PNG needs
        // before its dimensions can be known.
        if (bytes->size() < 33 || !HasPngSignature(*bytes))
            return fail("not a PNG file");
        std::string message;
        const std::optional<DecodedHeightmap> decoded = DecodeHeightmapImage(*bytes, cells, message);
        if (!decoded)
            return fail(message.empty() ? "PNG decode failed" : message);
        side = decoded->side;
        if (side != cells && side != 4 * cells)
            return fail("PNG decode failed");
        const int32_t* decodedSamples = decoded->heights.data();
        filled = fill(decoded->heights.size(), [&](std::size_t first, std::size_t n, uint16_t* out) {
            for (std::size_t j = 0; j < n; ++j)
                out[j] = static_cast<uint16_t>(decodedSamples[first + j] & 0xFFFF);
            return true;
        });
    } else {
        // For 256 cells these are 131,072 and 2,097,152 bytes, for 512 cells 524,288 and
        // 8,388,608. The raw samples have no header, so the size alone tells the side.
        const long small = 2L * cells * cells;
        const long large = 2L * (4L * cells) * (4L * cells);
        const long size = static_cast<long>(bytes ? bytes->size() : stream->Size());
        if (size == small)
            side = cells;
        else if (size == large)
            side = 4 * cells;
        else {
            char text[200];
            std::snprintf(text, sizeof text,
                          "RAW size %ld bytes is not %ld (%dx%d) or %ld (%dx%d) 16-bit samples", size, small,
                          cells, cells, large, 4 * cells, 4 * cells);
            return fail(text);
        }
        const std::size_t count = static_cast<std::size_t>(side) * side;
        const uint8_t* held = bytes ? bytes->data() : nullptr;
        // The stream is read in order, a window of whole runs at a time.
        constexpr std::size_t kWindowSamples = 8 * 4096;
        std::unique_ptr<uint8_t[]> window;
        std::size_t windowStart = 0, windowSize = 0;
        if (!held)
            window = std::make_unique_for_overwrite<uint8_t[]>(2 * kWindowSamples);
        filled = fill(count, [&](std::size_t first, std::size_t n, uint16_t* out) {
            // A window holds eight runs, so a run does not straddle two windows. The runs from 0
            // to 28,672 use the first; the one at 32,768 ends past it and loads the next. This
            // relies on fill asking for its runs in order, since the stream is only read forwards.
            if (!held && first + n > windowStart + windowSize) {
                const std::size_t take = std::min(count - first, kWindowSamples);
                if (n > take || !stream->Read(std::span<uint8_t>(window.get(), 2 * take)))
                    return false;
                windowStart = first;
                windowSize = take;
            }
            const uint8_t* from = held ? held + 2 * first : window.get() + 2 * (first - windowStart);
            for (std::size_t j = 0; j < n; ++j)
                out[j] = platform::ReadU16LE(from + 2 * j);
            return true;
        });
    }
    if (!filled)
        return fail(unread ? "" : "out of memory");

    const bool coarse = side == cells;
    const std::size_t byteCount = static_cast<std::size_t>(side) * side * 2;
    // The heights go to the grid whole. The notices are changed only after this has succeeded, so
    // a failure leaves the earlier ones in place.
    if (!terrain.TakeHeights(coarse ? kTerrainFiner16 : kTerrainFullMap, heights))
        return fail("out of memory");
    heightsNotice.clear();
    if (clamped)
        heightsNotice = "Some of this track's heights are above 8192 ft, which Ormel cannot hold: they were "
                        "lowered to it.";
    ResolveTerrainModeFromOmv(record, static_cast<int64_t>(byteCount));
    return true;
}

// cellRecords is not measured here: the caller must have checked that it holds twelve bytes a
// cell. On failure error is filled and no boxes are built.
bool CTrackPOD::BuildGroundBoxesFromLayers(std::span<const uint8_t> low, std::span<const uint8_t> high,
                                           std::span<const uint8_t> cellRecords, std::string_view lowName,
                                           std::string_view highName, int step, int base, std::string& error,
                                           std::size_t errorSize)
{
    if (worldCells != 256 && worldCells != 512) {
        error = Cut("pods hold 256 x 256 or 512 x 512 worlds only", errorSize);
        return false;
    }
    const std::size_t cellCount = static_cast<std::size_t>(worldCells) * worldCells;
    if (low.size() != high.size() || (low.size() != cellCount && low.size() != 2 * cellCount)) {
        const std::string text = "The ground box files " + std::string(lowName) + " (" +
                                 std::to_string(low.size()) + " bytes) and " + std::string(highName) + " (" +
                                 std::to_string(high.size()) + " bytes) must be the same size, " +
                                 std::to_string(cellCount) + " (8-bit) or " + std::to_string(2 * cellCount) +
                                 " (16-bit).";
        error = Cut(text, std::min<std::size_t>(errorSize, 200));
        return false;
    }
    std::vector<uint16_t> lowSamples(cellCount);
    std::vector<uint16_t> highSamples(cellCount);
    const bool wide = low.size() == 2 * cellCount;
    const int shift = HeightStepShift(step);
    for (std::size_t i = 0; i < cellCount; ++i) {
        if (wide) {
            lowSamples[i] = platform::ReadU16LE(low.data() + 2 * i);
            highSamples[i] = platform::ReadU16LE(high.data() + 2 * i);
        } else {
            // An 8-bit layer counts in units of 256. The shift puts it on the scale of 16-bit
            // samples, which BuildGroundBoxes16 gets together with step and base: with a shift of
            // 3, byte 10 gives 2,560 >> 3 = 320, and 320 << 3 is 2,560 again.
            lowSamples[i] = static_cast<uint16_t>((low[i] * 256) >> shift);
            highSamples[i] = static_cast<uint16_t>((high[i] * 256) >> shift);
        }
    }
    BuildGroundBoxes16(lowSamples, highSamples, cellRecords, step, base);
    return true;
}

// With a height scale, a missing low layer is a warning, while a missing partner or a wrong size
// is a load error. A classic 256-cell world stops quietly at the first file it cannot use. A
// 512-cell world without a scale gets no boxes here.
void CTrackPOD::LoadGroundBoxes(const PodFile& file, std::string_view heightFileName)
{
    if (worldCells != 256 && !podHeightScaleSet)
        return;
    const std::string name(heightFileName.substr(0, std::min<std::size_t>(heightFileName.size(), 31)));
    // Pods of a version-6 track carry ground box files, and on a drag track
    // they may be all of its relief: say so when they cannot be found. Pods
    // from other tools may lack them; the load goes on without boxes.
    if (name.find(".RAW") == std::string::npos) {
        if (podHeightScaleSet)
            AddLoadWarning("The level file names the height file \"" + ShownBytes(name) +
                           "\", which is not a .RAW name, so no ground box file (.RA0) was looked for: the "
                           "track has no ground boxes from the pod.");
        return;
    }
    const std::size_t cellCount = static_cast<std::size_t>(worldCells) * worldCells;
    const std::string lowName = SwapRawExtension(name, ".RA0");
    const std::string highName = SwapRawExtension(name, ".RA1");
    const std::string textureName = SwapRawExtension(name, ".CL0");

    if (podHeightScaleSet) {
        const std::optional<PodEntry> lowEntry = FindPodEntry(lowName);
        if (!lowEntry) {
            AddLoadWarning("The ground box file " + ShownBytes(lowName) + " (named after the height file " +
                           ShownBytes(name) +
                           ") is not in the pod, so the track has no ground boxes from it.");
            return;
        }
        // Reads only a layer of a valid size. Any other stays empty and is reported by the size
        // check below.
        auto readLayer = [&](const PodEntry& entry, std::optional<std::vector<uint8_t>>& bytes) {
            if (entry.size == cellCount || entry.size == 2 * cellCount)
                bytes = ReadEntryBlob(file, entry, 2 * cellCount);
        };
        std::optional<std::vector<uint8_t>> low, high, textures;
        readLayer(*lowEntry, low);
        const std::optional<PodEntry> highEntry = FindPodEntry(highName);
        std::optional<PodEntry> textureEntry;
        if (highEntry) {
            readLayer(*highEntry, high);
            textureEntry = FindPodEntry(textureName);
            if (textureEntry && textureEntry->size == 12 * cellCount)
                textures = ReadEntryBlob(file, *textureEntry, 12 * cellCount);
        }
        if (!loadError.empty())
            return;
        const long lowSize = static_cast<long>(lowEntry->size);
        if (!highEntry) {
            SetLoadError(FormatGroundBoxPartnerMissing(lowName, highName));
        } else if (const long highSize = static_cast<long>(highEntry->size);
                   lowSize != highSize || (lowEntry->size != cellCount && lowEntry->size != 2 * cellCount)) {
            SetLoadError(FormatGroundBoxSizeMismatch(lowName, lowSize, highName, highSize,
                                                     static_cast<long>(cellCount),
                                                     static_cast<long>(2 * cellCount)));
        } else if (textureEntry && textureEntry->size != 12 * cellCount) {
            char text[200];
            std::snprintf(text, sizeof text,
                          "The ground box texture file %s is %ld bytes; a %d-cell world needs exactly %ld.",
                          textureName.c_str(), static_cast<long>(textureEntry->size), worldCells,
                          static_cast<long>(12 * cellCount));
            SetLoadError(text);
        } else if (!textureEntry) {
            SetLoadError(FormatTrackFileMissing("ground box texture file", textureName));
        } else if (low && high && textures) {
            // Names and sizes are right by now and all three were read, which meets the twelve
            // bytes a cell that BuildGroundBoxesFromLayers relies on.
            std::string error;
            if (!BuildGroundBoxesFromLayers(*low, *high, *textures, lowName, highName, podHeightStep,
                                            podHeightBase, error))
                SetLoadError(error);
        }
        return;
    }

    // A classic world: 8-bit layers and 12-byte cell records, all three needed.
    auto readFirst = [&](const std::string& entryName,
                         std::size_t count) -> std::optional<std::vector<uint8_t>> {
        const std::optional<PodEntry> entry = FindPodEntry(entryName);
        // A longer entry is accepted and only its first count bytes are used; a shorter one counts
        // as missing.
        if (!entry || entry->size < count)
            return std::nullopt;
        PodEntryStream in(file, *entry);
        std::vector<uint8_t> bytes(count);
        if (!in.Read(bytes))
            return std::nullopt;
        return bytes;
    };
    const std::optional<std::vector<uint8_t>> low = readFirst(lowName, cellCount);
    if (!low)
        return;
    groundBoxLow = *low;
    const std::optional<std::vector<uint8_t>> high = readFirst(highName, cellCount);
    if (!high)
        return;
    groundBoxHigh = *high;
    const std::optional<std::vector<uint8_t>> textures = readFirst(textureName, 12 * cellCount);
    if (!textures)
        return;
    // The records are 786,432 bytes for the 65,536 cells of a classic world. The call passes only
    // these, so groundBoxLow and groundBoxHigh have to be filled by now.
    BuildGroundBoxes8(*textures);
}
