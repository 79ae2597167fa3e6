// The level file of a cloned Kestrav track and the data files it names:
// version record and world size, heights, ground boxes, tile map, terrain
// textures and their surfaces, cell records, lighting and the water level.
// Unlike a pod's, these files must all be there and whole: a missing or
// damaged one fails the clone with a message that names it.

#include "platform/NumberText.h"
#include "pod/GameText.h"
#include "pod/HeightScale.h"
#include "pod/KestravSource.h"
#include "pod/PodArchive.h"
#include "pod/PodNames.h"
#include "track/TerrainFiles.h"
#include "track/TrackPOD.h"

#include <cstdio>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Rebuilds a track's terrain by reading one level stream from top to bottom and opening the files
// its lines name. The stream position is shared state: names are taken by position, so lines whose
// content is not used still have to be read, and the lighting and water come from what follows.
// The version record is read early, because it settles the world size, the height scale and the
// choice of height source, and the size checks of the later files depend on these. The first
// failure stores its message in error and returns false; what was loaded by then stays in the
// track.
constexpr std::size_t kLongMessageCapacity = 512;
constexpr std::size_t kKeyMessageCapacity = 200;
constexpr std::size_t kBoxMessageCapacity = 300;
constexpr std::size_t kReasonCapacity = 200;
constexpr std::size_t kHeightNameCapacity = 260;
// One byte for each cell of a 256 x 256 world, 256 * 256 = 65,536. The classic texture file has
// twelve such blocks, 786,432 bytes.
constexpr std::size_t kClassicLayerBytes = 65536;
constexpr std::size_t kClassicCellRecordBlocks = 12;

// capacity counts a place for a terminator, as a C buffer would, so 200 keeps at most 199
// characters. A capacity of 0 leaves the text whole.
std::string Cut(std::string text, std::size_t capacity)
{
    if (capacity > 0 && text.size() > capacity - 1)
        text.resize(capacity - 1);
    return text;
}

// name with the first occurrence of from replaced by to (same length).
std::string SwapFirst(std::string name, std::string_view from, std::string_view to)
{
    const std::size_t at = name.find(from);
    if (at != std::string::npos)
        name.replace(at, from.size(), to);
    return name;
}

std::string FileNameOf(std::string_view gameName)
{
    const std::size_t slash = gameName.find_last_of('\\');
    return std::string(slash == std::string_view::npos ? gameName : gameName.substr(slash + 1));
}

// The version record's first 65,536 bytes as text; none when it cannot be opened.
std::optional<std::string> ReadRecordText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open())
        return std::nullopt;
    std::string text(kMaxVersionRecordBytes, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    // The record is text: it ends at its first NUL as a terminated buffer would.
    if (const std::size_t nul = text.find('\0'); nul != std::string::npos)
        text.resize(nul);
    return text;
}

} // namespace

// From the ground boxes on, scaled separates two sets of rules. A scaled world wants exact file
// sizes but may go without ground boxes or cell records; a classic one needs those files and is
// content with the start of longer ones.
bool CTrackPOD::CloneLevelFiles(KestravSource& source, std::string& error)
{
    PodEntryStream& level = *source.level;
    std::string line;
    // Shares line with the direct ReadLine calls at the end. Upper case lets the later searches
    // for .RAW and .TEX work for names written in any case.
    auto next = [&]() {
        level.ReadLine(line);
        return UpperAscii(line);
    };
    auto fail = [&](std::string text, std::size_t capacity = kLongMessageCapacity) {
        error = Cut(std::move(text), capacity);
        return false;
    };

    next();
    next();
    const std::string heightLine = next();
    const std::string heightName = "DATA\\" + heightLine;
    const bool rawName = heightName.find(".RAW") != std::string::npos;

    // Version record.
    std::optional<std::string> record;
    if (rawName) {
        std::string recordName = SwapFirst(heightName, ".RAW", ".OMV");
        recordName.resize(recordName.find(".OMV") + 4);
        if (const std::optional<fs::path> path = source.Find(recordName))
            record = ReadRecordText(*path);
    }
    const std::string* recordText = record ? &*record : nullptr;
    std::string heightsImageName;
    if (record)
        heightsImageName = ParseVersionRecordTerrainHeights(*record, kHeightNameCapacity);

    int step = 128;
    int base = 0;
    std::string heightMapName;
    if (source.si3) {
        VersionRecordV6Keys keys;
        ParseVersionRecordV6Keys(record ? std::string_view(*record) : std::string_view(), keys);
        if (!keys.invalidKey.empty())
            return fail("This track's .OMV has an invalid " + keys.invalidKey +
                            " value; it cannot be cloned.",
                        kKeyMessageCapacity);
        if (std::string refusal = CheckSituationKindAgainstVersionRecord(true, recordText); !refusal.empty())
            return fail(refusal);
        heightMapName = keys.heightMapName.substr(0, std::min<std::size_t>(keys.heightMapName.size(), 259));
        step = keys.step;
        base = keys.base;
        // Without a height map the record's step and base are dropped for 128 and 0, and the
        // heights come from the .RAW or the terrainHeights picture. A 512-cell world is refused
        // here, before SetWorldSize is asked for it.
        if (heightMapName.empty()) {
            step = 128;
            base = 0;
            if (keys.worldCells == 512)
                return fail(
                    "This 512-cell track's .OMV names no terrainHeightMap; a 512-cell world needs one, "
                    "so it cannot be cloned.");
        }
        if (!SetWorldSize(true, keys.worldCells, true))
            return fail("There is not enough memory to clone this track.");
        KeepVersion6HeightScale(step, base);
        podOwnHeightMap = !heightMapName.empty();
        // The record may name both a height map and a terrainHeights picture. The map wins:
        // clearing the other name keeps LoadHeightsPng below from replacing its heights.
        if (!heightMapName.empty())
            heightsImageName.clear();
    } else if (std::string refusal = CheckSituationKindAgainstVersionRecord(false, recordText);
               !refusal.empty()) {
        return fail(refusal);
    }
    // Taken only now, since KeepVersion6HeightScale above sets the flag. cellCount likewise has to
    // wait for SetWorldSize.
    const bool scaled = podHeightScaleSet;
    const std::size_t cellCount = static_cast<std::size_t>(worldCells) * worldCells;

    // Heights.
    int64_t rawSize = -1;
    if (!heightMapName.empty()) {
        const std::optional<fs::path> path = source.Find(heightMapName);
        const std::optional<std::vector<uint8_t>> bytes =
            path ? ReadCloneFile(*path, kMaxCloneHeightFileBytes) : std::nullopt;
        std::string reason;
        if (!bytes ||
            !LoadVersion6Heights(recordText, heightMapName, &*bytes, step, base, reason, kReasonCapacity)) {
            // LoadVersion6Heights leaves reason empty when its input could not be read, and is not
            // called at all without bytes. Both cases get their words here, depending on whether
            // the file was found.
            if (!bytes || reason.empty())
                reason = path ? "it could not be read" : "file not found";
            return fail(HeightMapRefusal(heightMapName, reason));
        }
    } else {
        const std::optional<fs::path> path = source.Find(heightName);
        const int64_t size = path ? CloneFileSize(*path) : -1;
        std::optional<std::vector<uint8_t>> bytes;
        // A file over the limit is not read at all. bytes then stays empty and read stays false,
        // so it ends in the size message below, or is passed over when a terrainHeights picture is
        // named.
        if (path && size >= 0 && static_cast<uint64_t>(size) <= kMaxCloneHeightFileBytes)
            bytes = ReadCloneFileStart(*path, static_cast<std::size_t>(size));
        if (!path || size < 0) {
            // A missing .RAW is fatal only when no picture is named. With one, rawSize stays -1
            // and tells LoadHeightsPng that there are no heights to fall back on.
            if (heightsImageName.empty())
                return fail(scaled ? FormatNoHeightMapMissing(heightLine) : "Can't open terrain RAW file!");
        } else {
            bool read = false;
            if (bytes) {
                platform::ByteReader reader(*bytes);
                read = ReadHeightFile(terrain, reader, heightLine, size);
            }
            if (read) {
                rawSize = size;
            } else if (heightsImageName.empty()) {
                char text[kLongMessageCapacity];
                std::snprintf(
                    text, sizeof text,
                    "The terrain height file %s is %ld bytes. Ormel reads 65,536 (8-bit), 131,072 "
                    "(16-bit) or 2,097,152 (16-bit Full Map) byte height files, or the file is damaged.",
                    heightLine.c_str(), static_cast<long>(size));
                return fail(text);
            }
        }
        // With a picture to follow, the mode is left alone here, because LoadHeightsPng settles it
        // for whichever heights it ends up with.
        if (rawSize >= 0 && heightsImageName.empty() && rawName)
            ResolveTerrainModeFromOmv(recordText, rawSize);
    }
    // Runs after the .RAW, so that those heights are already in the grid if the picture fails. A
    // bad picture does not stop the clone: LoadHeightsPng falls back and leaves a notice.
    if (!heightsImageName.empty()) {
        const std::optional<fs::path> path = source.Find(heightsImageName);
        const std::optional<std::vector<uint8_t>> bytes =
            path ? ReadCloneFile(*path, kMaxCloneHeightFileBytes) : std::nullopt;
        LoadHeightsPng(recordText, heightsImageName, bytes ? &*bytes : nullptr,
                       path ? "It could not be read." : "There is no such file in the track's folder.",
                       rawSize >= 0, rawSize);
    }

    // Ground boxes.
    if (rawName) {
        const std::string lowName = SwapFirst(heightName, ".RAW", ".RA0");
        const std::string highName = SwapFirst(heightName, ".RAW", ".RA1");
        const std::string textureName = SwapFirst(heightName, ".RAW", ".CL0");
        const std::optional<fs::path> lowPath = source.Find(lowName);
        const std::optional<fs::path> highPath = source.Find(highName);
        const std::optional<fs::path> texturePath = source.Find(textureName);
        if (scaled) {
            // Without a low layer a scaled track simply has no ground boxes and the load goes on.
            // Once it is there, the high layer and the texture file are required too.
            if (lowPath) {
                const std::string lowFile = FileNameOf(lowName);
                const std::string highFile = FileNameOf(highName);
                const std::string textureFile = FileNameOf(textureName);
                if (!highPath)
                    return fail(FormatGroundBoxPartnerMissing(lowFile, highFile), kBoxMessageCapacity);
                // Twelve bytes a cell is the size of the texture file: 786,432 for 256 cells a
                // side, 3,145,728 for 512. For the two layers the same figure is only a loose
                // bound; their exact size is checked below.
                const uint64_t limit = cellCount * 12;
                const int64_t lowSize = CloneFileSize(*lowPath);
                const int64_t highSize = CloneFileSize(*highPath);
                const std::optional<std::vector<uint8_t>> low = ReadCloneFile(*lowPath, limit);
                const std::optional<std::vector<uint8_t>> high = ReadCloneFile(*highPath, limit);
                const std::optional<std::vector<uint8_t>> textures =
                    texturePath ? ReadCloneFile(*texturePath, limit) : std::nullopt;
                // The layers must both be 8-bit or both 16-bit: for 256 cells a side, 65,536 or
                // 131,072 bytes each. One of each is refused, though either size alone would do.
                if (!low || !high || low->size() != high->size() ||
                    (low->size() != cellCount && low->size() != 2 * cellCount))
                    return fail(FormatGroundBoxSizeMismatch(lowFile, static_cast<long>(lowSize), highFile,
                                                            static_cast<long>(highSize),
                                                            static_cast<long>(cellCount),
                                                            static_cast<long>(2 * cellCount)),
                                kBoxMessageCapacity);
                if (!texturePath)
                    return fail(FormatTrackFileMissing("ground box texture file", textureFile),
                                kBoxMessageCapacity);
                if (!textures || textures->size() != limit) {
                    char text[kBoxMessageCapacity];
                    std::snprintf(
                        text, sizeof text,
                        "The ground box texture file %s is %ld bytes; a %d-cell world needs exactly %ld.",
                        textureFile.c_str(), static_cast<long>(CloneFileSize(*texturePath)), worldCells,
                        static_cast<long>(limit));
                    return fail(text);
                }
                std::string boxError;
                if (!BuildGroundBoxesFromLayers(*low, *high, *textures, lowFile, highFile, podHeightStep,
                                                podHeightBase, boxError, kBoxMessageCapacity))
                    return fail(boxError, kBoxMessageCapacity);
            }
        } else {
            if (!lowPath || !highPath || !texturePath)
                return fail("Error loading GroundBox layer!");
            // A file shorter than its layer is read as far as it goes and the
            // user is told: the boxes past its end are lost.
            auto readUpTo = [&](const fs::path& path, std::span<uint8_t> target, const std::string& name) {
                std::ifstream in(path, std::ios::binary);
                in.read(reinterpret_cast<char*>(target.data()), static_cast<std::streamsize>(target.size()));
                if (static_cast<std::size_t>(in.gcount()) < target.size())
                    AddLoadWarning("The ground box file " + FileNameOf(name) + " is " +
                                   platform::FormatCount(CloneFileSize(path)) + " bytes, shorter than the " +
                                   platform::FormatCount(target.size()) +
                                   " it needs; the ground boxes past its end were not read.");
            };
            // std::min keeps the span inside the layer if that holds fewer than 65,536 bytes.
            // Bytes that a short file does not reach keep the value they had.
            readUpTo(*lowPath,
                     std::span(groundBoxLow).first(std::min(groundBoxLow.size(), kClassicLayerBytes)),
                     lowName);
            readUpTo(*highPath,
                     std::span(groundBoxHigh).first(std::min(groundBoxHigh.size(), kClassicLayerBytes)),
                     highName);
            std::vector<uint8_t> records(kClassicCellRecordBlocks * kClassicLayerBytes, 0);
            readUpTo(*texturePath, records, textureName);
            BuildGroundBoxes8(records);
        }
    }

    // Tile map.
    {
        const std::string name = next();
        const std::optional<fs::path> path = source.Find("DATA\\" + name);
        if (!path)
            return fail(scaled ? FormatTrackFileMissing("colour file", name) : "Can't open CLR file!");
        const int64_t size = CloneFileSize(*path);
        const std::size_t needed = cellCount * 2;
        std::optional<std::vector<uint8_t>> bytes;
        // Two bytes a cell, 131,072 for 256 x 256. A scaled world takes that size only; for a
        // classic one just the first needed bytes are asked for, so a longer file is not turned
        // away for its size.
        if (!(scaled && size != static_cast<int64_t>(needed)))
            bytes = ReadCloneFileStart(*path, needed);
        platform::ByteReader reader(bytes ? std::span<const uint8_t>(*bytes) : std::span<const uint8_t>());
        if (!bytes || !ReadTileMapFile(terrain, reader, name))
            return fail(
                FormatGridFileSize(name, static_cast<long>(size), worldCells, static_cast<long>(needed)));
    }

    // Terrain textures, by name only: the pixels come from the Art folder.
    next();
    {
        const std::string name = next();
        const std::string listName = "DATA\\" + name;
        const std::optional<fs::path> path = source.Find(listName);
        PodFile file;
        std::string openError;
        if (!path || !file.Open(*path, openError))
            return fail("Can't open TEX file!");
        PodEntryStream list(file, 0, file.Size());
        std::string entry;
        list.ReadLine(entry);
        const int32_t count = ParseLenientInt(entry);
        // A count beyond the file's lines ends at its end.
        for (int32_t i = 0; i < count && i < kTerrainTextureSlots && list.ReadLine(entry); ++i) {
            auto texture = std::make_unique<TextureEntry>();
            texture->Set("ART\\" + UpperAscii(entry), 64, 64, nullptr);
            terrainTextures.Set(i, std::move(texture));
        }
        // Surface types are read only for a list whose name holds .TEX, and then the matching .TTY
        // is required: HILLS.TEX needs HILLS.TTY.
        if (listName.find(".TEX") != std::string::npos) {
            const std::optional<fs::path> typesPath = source.Find(SwapFirst(listName, ".TEX", ".TTY"));
            PodFile typesFile;
            if (!typesPath || !typesFile.Open(*typesPath, openError))
                return fail("Can't open TTY file!");
            PodEntryStream types(typesFile, 0, typesFile.Size());
            ReadTextureTypes(types);
        }
    }

    // Cell records.
    for (int i = 7; i <= 16; ++i)
        next();
    {
        // The seventeenth line read from the level stream; the loop above steps over the seventh
        // to the sixteenth to get here.
        const std::string name = next();
        const std::optional<fs::path> path = source.Find("DATA\\" + name);
        if (!path && !scaled)
            return fail("Can't open LTE file!");
        if (path) {
            const int64_t size = CloneFileSize(*path);
            const std::size_t needed = cellCount * CTerrainGrid::kCellRecordSize;
            std::optional<std::vector<uint8_t>> bytes;
            if (!(scaled && size != static_cast<int64_t>(needed)))
                bytes = ReadCloneFileStart(*path, needed);
            platform::ByteReader reader(bytes ? std::span<const uint8_t>(*bytes)
                                              : std::span<const uint8_t>());
            if (!bytes || !ReadCellRecordsFile(terrain, reader, name))
                return fail(
                    FormatGridFileSize(name, static_cast<long>(size), worldCells, static_cast<long>(needed)));
        }
    }

    // Goes on in the same stream from the line after the cell record name. It has to stop just
    // before the water marker for the comparison below to match.
    ReadLevelLighting(level);

    // Read directly and not through next, since the marker has small letters that upper-casing
    // would change. Without the marker no water level is set here.
    level.ReadLine(line);
    if (line == "!waterHeight") {
        level.ReadLine(line);
        const int32_t water = ParseLenientInt(line);
        // Only a scaled track has a step and base to check the water against; a classic level is
        // taken as written.
        if (scaled)
            if (std::string problem = CheckWaterHeightInRange(water, podHeightStep, podHeightBase);
                !problem.empty())
                return fail(problem);
        SetWaterLevel(water);
    }
    return true;
}
