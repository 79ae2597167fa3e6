// The vegetation file "MVEG": species, planted trees, planted grass clumps,
// the rule text and a short information text in the editor's chunk
// container. The patched game reads the same image from the pod, so the
// layout is exact. An image this version cannot take is held unchanged and
// written back byte for byte.

#include "platform/ByteReader.h"
#include "platform/Endian.h"
#include "platform/NumberText.h"
#include "pod/ChunkContainer.h"
#include "vegetation/Vegetation.h"
#include "vegetation/VegetationRules.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <numeric>
#include <optional>

namespace {

constexpr uint16_t kFileVersion = 1;
constexpr uint32_t kChunkVersion = 1;
constexpr uint16_t kSpeciesRecordSize = 192;
constexpr uint16_t kTreeRecordSize = 20;
constexpr uint16_t kClumpRecordSize = 12;
constexpr std::size_t kRunRecordSize = 12;
constexpr std::size_t kGrassHeaderSize = 12;
constexpr std::size_t kNameFieldSize = 64;
// The two header words after the chunk count; readers check both.
constexpr uint16_t kHeaderWord = 256;
// Stored in every tree and clump record.
constexpr uint8_t kRecordMark = 128;

const char* const kOutOfMemory = "Not enough memory to load this track's vegetation.";
const char* const kTreesNotRead = "The planted trees could not be read.";
const char* const kGrassNotRead = "The planted grass could not be read.";

std::string OutOfMemoryFor(uint32_t count, const char* what)
{
    return "Not enough memory to load this track's vegetation (" + std::to_string(count) + " " + what + ").";
}

// printf's "%0<width>d".
std::string ZeroPadded(int value, int width)
{
    const bool negative = value < 0;
    std::string text = std::to_string(negative ? -int64_t(value) : int64_t(value));
    const std::size_t digits = static_cast<std::size_t>(std::max(0, width - (negative ? 1 : 0)));
    if (text.size() < digits)
        text.insert(0, digits - text.size(), '0');
    return negative ? "-" + text : text;
}

std::vector<uint8_t> TextBytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// One directory entry, found by the first entry with its tag.
struct FoundChunk
{
    bool present = false;
    // The entry is of the known version but reaches outside the image.
    bool outside = false;
    std::span<const uint8_t> bytes;
    // How many bytes the file holds for the chunk: its length, or up to the
    // chunk the directory lists after it where that is further (the writer
    // lays them end to end in that order). bytes may be cut shorter by a
    // damaged offset of another chunk that points inside this one.
    std::size_t extent = 0;
};

struct Directory
{
    uint32_t offset = 0;
    std::vector<ChunkEntry> entries;

    // Only the first entry with the tag counts, and only when it is of the
    // known chunk version and lies inside the image. Its bytes end where the
    // next chunk begins, so that a raised length does not read another
    // chunk's bytes as records.
    FoundChunk Find(std::string_view tag, std::span<const uint8_t> image) const
    {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const ChunkEntry& entry = entries[i];
            if (!entry.HasTag(tag))
                continue;
            if (entry.version != kChunkVersion)
                return {};
            if (entry.offset > image.size() || entry.length > image.size() - entry.offset)
                return {false, true, {}, 0};
            std::size_t extent = entry.length;
            if (i + 1 < entries.size() && entries[i + 1].offset > entry.offset)
                extent = std::max<std::size_t>(
                    extent, std::min<std::size_t>(entries[i + 1].offset, image.size()) - entry.offset);
            return {true, false, image.subspan(entry.offset, LengthBeforeNextChunk(entry, entries, offset)),
                    extent};
        }
        return {};
    }
};

// The header of a list chunk, with the record count cut to the records that
// fit (and to the limit).
struct ListHeader
{
    uint32_t storedCount = 0;
    uint32_t count = 0;
    uint16_t recordSize = 0;
    // The whole records the chunk holds.
    uint32_t held = 0;
    // The whole records the file holds for the chunk (FoundChunk::extent),
    // of the stored size and of the size the writer writes.
    uint64_t inFile = 0;
    uint64_t inFileAsWritten = 0;
    // Whole records after the stored count: the writer leaves none, so these
    // were cut off by a lowered count.
    uint32_t uncounted = 0;
};

bool ReadListHeader(const FoundChunk& found, uint16_t writtenRecordSize, uint32_t limit, ListHeader& header)
{
    const std::span<const uint8_t> chunk = found.bytes;
    if (chunk.size() < kListChunkHeaderSize)
        return false;
    header.storedCount = platform::ReadU32LE(chunk.data());
    header.recordSize = platform::ReadU16LE(chunk.data() + 4);
    if (header.recordSize < writtenRecordSize)
        return false;
    const std::size_t fit = (chunk.size() - kListChunkHeaderSize) / header.recordSize;
    header.held = static_cast<uint32_t>(std::min<std::size_t>(fit, std::numeric_limits<uint32_t>::max()));
    header.inFile = (found.extent - kListChunkHeaderSize) / header.recordSize;
    header.inFileAsWritten = (found.extent - kListChunkHeaderSize) / writtenRecordSize;
    header.count = static_cast<uint32_t>(std::min<std::size_t>({header.storedCount, fit, limit}));
    header.uncounted = fit > header.storedCount
                           ? static_cast<uint32_t>(std::min<std::size_t>(
                                 fit - header.storedCount, std::numeric_limits<uint32_t>::max()))
                           : 0;
    return true;
}

std::string ReadName(std::span<const uint8_t> field)
{
    std::size_t length = 0;
    while (length < field.size() && length < static_cast<std::size_t>(kMaxVegetationNameLength) &&
           field[length] != 0)
        ++length;
    return std::string(reinterpret_cast<const char*>(field.data()), length);
}

void AppendNote(std::string& note, const std::string& text)
{
    if (!note.empty())
        note += ' ';
    note += text;
}

// "1 tree" or "4,154 trees".
std::string Counted(uint64_t count, const char* one, const char* many)
{
    return platform::FormatCount(count) + " " + (count == 1 ? one : many);
}

// The count INFO gives against the records found: either may be the damaged one.
// "The vegetation file's INFO says 4,154 trees; the file holds 3,154."
std::string InfoDisagreesText(uint64_t info, uint64_t found, const char* one, const char* many)
{
    return "The vegetation file's INFO says " + Counted(info, one, many) + "; the file holds " +
           platform::FormatCount(found) + ".";
}

// A count raised above the records its chunk holds: nothing is lost by it.
// "The vegetation file's TREE chunk counts 260 trees but holds 4."
std::string RaisedCountText(const char* chunk, uint64_t count, uint64_t held, const char* one,
                            const char* many)
{
    return "The vegetation file's " + std::string(chunk) + " chunk counts " + Counted(count, one, many) +
           " but holds " + platform::FormatCount(held) + ".";
}

// The number of a "key=digits" line of the INFO text; none when the key is
// absent or its value is not a plain number.
std::optional<uint64_t> InfoCount(std::span<const uint8_t> info, std::string_view key)
{
    const std::string_view text(reinterpret_cast<const char*>(info.data()), info.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != '=')
            continue;
        const std::string_view digits = line.substr(key.size() + 1);
        if (digits.empty() || digits.size() > 10)
            return std::nullopt;
        uint64_t value = 0;
        for (char c : digits) {
            if (c < '0' || c > '9')
                return std::nullopt;
            value = value * 10 + static_cast<uint64_t>(c - '0');
        }
        return value;
    }
    return std::nullopt;
}

// The entry lines whose fields do not add up, by their keys: the first few
// named, the rest counted.
std::string EntriesOffFieldsText(const std::vector<std::string>& keys)
{
    const std::string named = platform::NamedThenCounted(keys, 3);
    const bool one = keys.size() == 1;
    return std::string(one ? "The planting entry line " : "The planting entry lines ") + named +
           (one ? " does" : " do") + " not have the 15 fields an entry line is written with, so " +
           (one ? "its" : "their") + " far card or other fields may be lost.";
}

// A word field holding a word the editor never writes there, and how it was read.
std::string UnknownWordsText(const RulesReading& reading)
{
    struct Field
    {
        int field;
        const char* name;
        const char* words;
        const char* readAs;
    };
    static constexpr Field kFields[] = {
        {4, "rotation", "\"rot\" or \"norot\"", "\"rot\""},
        {5, "collision", "\"none\", \"trunk\" or \"model\"", "\"none\""},
        {10, "shadow", "\"shadow\" or \"noshadow\"", "\"shadow\""},
        {13, "facing", "\"facing\" or nothing", "not facing"},
        {14, "cross-fade", "\"crossfade\" or \"nocrossfade\"", "\"crossfade\""},
    };
    const Field* field = &kFields[0];
    for (const Field& f : kFields)
        if (f.field == reading.firstUnknownWordField)
            field = &f;
    std::string text = "The planting entry line " + reading.firstUnknownWordKey +
                       " holds a word the editor never writes in its " + field->name + " field (" +
                       field->words + "), so it was read as " + field->readAs;
    if (const int more = reading.unknownWords - 1; more > 0)
        text += "; " + Counted(uint64_t(more), "more word field", "more word fields") +
                " of the planting entries " + (more == 1 ? "holds" : "hold") + " such a word";
    return text + ".";
}

// Lines that set again what an earlier line had set.
std::string RepeatedKeysText(const RulesReading& reading)
{
    if (reading.repeatedKeys == 1)
        return "A later line of the planting rules gives " + reading.firstRepeatedKey +
               " again and replaced the earlier one (a planting entry, a far card, a class setting or a mask "
               "may be missing).";
    return platform::FormatCount(uint64_t(reading.repeatedKeys)) +
           " later lines of the planting rules give a key again, the first of them " +
           reading.firstRepeatedKey +
           ", and replaced the earlier ones; planting entries, far cards, class settings or a mask may be "
           "missing.";
}

} // namespace

bool CVegetation::BuildVegetationFile(std::vector<uint8_t>& image, std::string_view worldName,
                                      const VegetationDate& date) const
{
    image.clear();
    try {
        if (readOnly_ && !rawImage_.empty()) {
            image = rawImage_;
            return true;
        }

        // Validate first: an invalid planted set writes nothing.
        if (species.size() > static_cast<std::size_t>(kMaxVegetationSpecies))
            return false;
        const int64_t limit = int64_t(worldCells_) * kVegetationCellUnits;
        for (const auto& tree : trees) {
            if (tree.species >= species.size() || !species[tree.species].IsTree())
                return false;
            if (tree.x < 0 || tree.x >= limit || tree.z < 0 || tree.z >= limit)
                return false;
        }
        struct Run
        {
            uint16_t tileX, tileZ;
            uint32_t first, count;
        };
        std::vector<Run> runs;
        int64_t previousKey = -1;
        for (std::size_t i = 0; i < clumps.size(); ++i) {
            const GrassClump& clump = clumps[i];
            if (clump.species >= species.size() || !species[clump.species].IsGrass())
                return false;
            if (clump.tileX >= worldCells_ || clump.tileZ >= worldCells_)
                return false;
            const int64_t key = int64_t(clump.tileZ) * worldCells_ + clump.tileX;
            if (runs.empty() || key != previousKey) {
                if (key <= previousKey)
                    return false;
                runs.push_back(Run{clump.tileX, clump.tileZ, static_cast<uint32_t>(i), 0});
                previousKey = key;
            }
            if (++runs.back().count > static_cast<uint32_t>(kMaxClumpsPerTile))
                return false;
        }
        // Counts and lengths are 32-bit in the file.
        constexpr std::size_t kMax32 = std::numeric_limits<uint32_t>::max();
        if (trees.size() > kMax32 / kTreeRecordSize ||
            clumps.size() + runs.size() > kMax32 / kClumpRecordSize)
            return false;

        ChunkFileWriter writer("MVEG", kFileVersion, 0);
        std::array<uint8_t, 16> extra{};
        platform::WriteU16LE(extra.data(), kHeaderWord);
        platform::WriteU16LE(extra.data() + 2, kHeaderWord);
        writer.SetExtra(extra);

        if (!species.empty()) {
            platform::ByteWriter out;
            for (const auto& kind : species) {
                out.WriteFixedString(kind.name, kNameFieldSize);
                out.WriteFixedString(kind.farModel, kNameFieldSize);
                out.WriteU8(kind.kind);
                out.WriteU8(kind.IsGrass() ? 0 : kind.collide);
                out.WriteU8(kind.flags);
                out.WriteU8(0);
                out.WriteU16(kind.trunkDiameter);
                out.WriteU16(kind.trunkHeight);
                out.WriteZeros(56);
            }
            writer.AddListChunk("SPEC", kChunkVersion, kSpeciesRecordSize,
                                static_cast<uint32_t>(species.size()), out.Bytes());
        }

        if (!trees.empty()) {
            // By cell row, then cell column; equal cells keep their order.
            std::vector<std::size_t> order(trees.size());
            std::iota(order.begin(), order.end(), std::size_t(0));
            auto cellKey = [&](const PlantedTree& tree) {
                return int64_t(tree.z / kVegetationCellUnits) * worldCells_ + tree.x / kVegetationCellUnits;
            };
            std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
                return cellKey(trees[a]) < cellKey(trees[b]);
            });
            platform::ByteWriter out;
            for (std::size_t index : order) {
                const PlantedTree& tree = trees[index];
                out.WriteS32(tree.x);
                out.WriteS32(tree.y);
                out.WriteS32(tree.z);
                out.WriteU16(tree.species);
                out.WriteU16(tree.rotation);
                out.WriteU16(std::max<uint16_t>(tree.scale, 256));
                out.WriteU8(kRecordMark);
                out.WriteU8(tree.detail);
            }
            writer.AddListChunk("TREE", kChunkVersion, kTreeRecordSize, static_cast<uint32_t>(trees.size()),
                                out.Bytes());
        }

        if (!clumps.empty()) {
            platform::ByteWriter out;
            out.WriteU32(static_cast<uint32_t>(clumps.size()));
            out.WriteU16(kClumpRecordSize);
            out.WriteU16(0);
            out.WriteU32(static_cast<uint32_t>(runs.size()));
            for (const Run& run : runs) {
                out.WriteU16(run.tileX);
                out.WriteU16(run.tileZ);
                out.WriteU32(run.first);
                out.WriteU32(run.count);
            }
            for (const auto& clump : clumps) {
                out.WriteU16(clump.species);
                out.WriteU8(clump.offsetX);
                out.WriteU8(clump.offsetZ);
                out.WriteS32(clump.y);
                out.WriteU8(clump.rotation);
                out.WriteU8(clump.scale);
                out.WriteU8(kRecordMark);
                out.WriteU8(0);
            }
            writer.AddChunk("GRAS", kChunkVersion, out.Take());
        }

        std::string rules;
        WriteRules(rules, *this, worldName);
        writer.AddChunk("RULE", kChunkVersion, TextBytes(rules));

        std::string info = "tool=Ormel\r\ntoolVersion=1.8.4\r\n";
        info += "built=" + ZeroPadded(date.year, 4) + "-" + ZeroPadded(date.month, 2) + "-" +
                ZeroPadded(date.day, 2) + "\r\n";
        info += "trees=" + std::to_string(trees.size()) + "\r\n";
        info += "clumps=" + std::to_string(clumps.size()) + "\r\n";
        writer.AddChunk("INFO", kChunkVersion, TextBytes(info));

        image = writer.Build();
        return true;
    } catch (const std::bad_alloc&) {
        image.clear();
        return false;
    }
}

bool CVegetation::KeepRawImage(std::span<const uint8_t> image)
{
    ClearPlanted();
    ResetRules();
    masksChanged = false;
    try {
        rawImage_.assign(image.begin(), image.end());
    } catch (const std::bad_alloc&) {
        SetErrorText(kOutOfMemory);
        return false;
    }
    readOnly_ = true;
    return true;
}

bool CVegetation::ReadVegetationFile(std::span<const uint8_t> image)
{
    errorText_.clear();
    readNote_.clear();
    if (image.size() < kChunkHeaderSize || std::memcmp(image.data(), "MVEG", 4) != 0) {
        readNote_ = image.empty() ? "The vegetation data is empty."
                                  : "The vegetation data is not a vegetation file (no MVEG header).";
        return false;
    }
    const uint16_t version = platform::ReadU16LE(image.data() + 4);
    const uint32_t directoryOffset = platform::ReadU32LE(image.data() + 8);
    const uint32_t storedCount = platform::ReadU32LE(image.data() + 12);
    if (version > kFileVersion || platform::ReadU16LE(image.data() + 16) != kHeaderWord ||
        platform::ReadU16LE(image.data() + 18) != kHeaderWord || directoryOffset < kChunkHeaderSize ||
        directoryOffset > image.size()) {
        readNote_ =
            version > kFileVersion
                ? "The vegetation file is of a later version (" + std::to_string(version) +
                      "); it is kept unchanged and cannot be edited."
                : std::string("The vegetation file has a header this version does not know; it is kept "
                              "unchanged and cannot be edited.");
        return KeepRawImage(image);
    }

    try {
        Directory directory;
        directory.offset = directoryOffset;
        const std::size_t usable =
            std::min<std::size_t>(storedCount, (image.size() - directoryOffset) / kChunkDirectoryEntrySize);
        directory.entries.reserve(usable);
        for (std::size_t i = 0; i < usable; ++i) {
            const uint8_t* p = image.data() + directoryOffset + i * kChunkDirectoryEntrySize;
            ChunkEntry entry;
            std::memcpy(entry.tag.data(), p, 4);
            entry.version = platform::ReadU32LE(p + 4);
            entry.offset = platform::ReadU32LE(p + 8);
            entry.length = platform::ReadU32LE(p + 12);
            directory.entries.push_back(entry);
        }
        if (usable < storedCount)
            AppendNote(readNote_, "The vegetation file's directory is cut short.");

        const FoundChunk specChunk = directory.Find("SPEC", image);
        const FoundChunk treeChunk = directory.Find("TREE", image);
        const FoundChunk grassChunk = directory.Find("GRAS", image);
        const FoundChunk ruleChunk = directory.Find("RULE", image);
        // A damaged directory must not cost the trees or the grass without a word.
        if (specChunk.outside)
            AppendNote(readNote_,
                       "The species lie outside the vegetation file, so none of its trees or grass "
                       "could be kept.");
        if (treeChunk.outside)
            AppendNote(readNote_, "The planted trees lie outside the vegetation file and were not read.");
        if (grassChunk.outside)
            AppendNote(readNote_, "The planted grass lies outside the vegetation file and was not read.");
        if (ruleChunk.outside)
            AppendNote(readNote_, "The planting rules lie outside the vegetation file and were not read.");
        if (!treeChunk.present && !grassChunk.present && !ruleChunk.present) {
            AppendNote(readNote_, "The vegetation file holds no chunk this version can read; it is kept "
                                  "unchanged and cannot be edited.");
            return KeepRawImage(image);
        }

        ClearPlanted();
        ResetRules();
        masksChanged = false;

        ListHeader list;
        if (specChunk.present && ReadListHeader(specChunk, kSpeciesRecordSize, kMaxVegetationSpecies, list)) {
            species.reserve(list.count);
            for (uint32_t i = 0; i < list.count; ++i) {
                const auto record = specChunk.bytes.subspan(
                    kListChunkHeaderSize + std::size_t(i) * list.recordSize, kSpeciesRecordSize);
                VegetationSpecies kind;
                kind.name = ReadName(record.subspan(0, kNameFieldSize));
                kind.farModel = ReadName(record.subspan(kNameFieldSize, kNameFieldSize));
                kind.kind = record[128];
                kind.collide = record[129];
                kind.flags = record[130];
                kind.trunkDiameter = platform::ReadU16LE(record.data() + 132);
                kind.trunkHeight = platform::ReadU16LE(record.data() + 134);
                species.push_back(std::move(kind));
            }
            if (list.uncounted > 0)
                AppendNote(readNote_, UncountedRecordsText("vegetation file", "SPEC", "species", "species",
                                                           list.storedCount, list.uncounted));
        }

        const int64_t limit = int64_t(worldCells_) * kVegetationCellUnits;
        uint32_t skippedTrees = 0;
        // Whether the note already says the trees or the grass were lost whole.
        bool treesNoted = treeChunk.outside;
        bool grassNoted = grassChunk.outside;
        if (treeChunk.present && ReadListHeader(treeChunk, kTreeRecordSize, kMaxFileTrees, list) &&
            list.count > 0) {
            try {
                trees.reserve(list.count);
            } catch (const std::bad_alloc&) {
                ClearPlanted();
                SetErrorText(OutOfMemoryFor(list.count, "trees"));
                return false;
            }
            // Records the file does not hold are not lost: a raised count is
            // said as such. Those held past the limit are, and so are those
            // the count names in the file that could not be read (the chunk
            // cut short by another one's offset, or records of another size).
            // A record size and a count that the file could not hold even
            // at the written size are no header the writer wrote (the chunk's
            // offset was damaged): the trees cannot be counted.
            const bool counted =
                list.recordSize == kTreeRecordSize || list.storedCount <= list.inFileAsWritten;
            if (!counted) {
                AppendNote(readNote_, kTreesNotRead);
                treesNoted = true;
            } else if (list.recordSize == kTreeRecordSize && list.storedCount > list.inFile) {
                AppendNote(readNote_,
                           RaisedCountText("TREE", list.storedCount, list.inFile, "tree", "trees"));
                treesNoted = true;
                skippedTrees = std::min(list.storedCount, list.held) - list.count + list.uncounted;
            } else {
                skippedTrees = list.storedCount - list.count + list.uncounted;
            }
            for (uint32_t i = 0; i < list.count; ++i) {
                platform::ByteReader in(treeChunk.bytes.subspan(
                    kListChunkHeaderSize + std::size_t(i) * list.recordSize, kTreeRecordSize));
                PlantedTree tree;
                uint8_t mark = 0;
                in.ReadS32(tree.x);
                in.ReadS32(tree.y);
                in.ReadS32(tree.z);
                in.ReadU16(tree.species);
                in.ReadU16(tree.rotation);
                in.ReadU16(tree.scale);
                in.ReadU8(mark);
                in.ReadU8(tree.detail);
                if (!in.Ok() || tree.species >= species.size() || !species[tree.species].IsTree() ||
                    tree.scale < 256 || tree.x < 0 || tree.x >= limit || tree.z < 0 || tree.z >= limit) {
                    ++skippedTrees;
                    continue;
                }
                // The renderer picks its detail lists by this value.
                tree.detail = std::min<uint8_t>(tree.detail, 2);
                trees.push_back(tree);
            }
            if (!counted)
                skippedTrees = 0;
        } else if (treeChunk.present) {
            AppendNote(readNote_, kTreesNotRead);
            treesNoted = true;
        }

        uint32_t skippedRuns = 0;
        uint32_t skippedClumps = 0;
        const std::span<const uint8_t> grass = grassChunk.bytes;
        if (grassChunk.present && grass.size() >= kGrassHeaderSize &&
            platform::ReadU16LE(grass.data() + 4) >= kClumpRecordSize &&
            platform::ReadU32LE(grass.data()) != 0) {
            const uint32_t storedClumps = platform::ReadU32LE(grass.data());
            const std::size_t recordSize = platform::ReadU16LE(grass.data() + 4);
            const uint32_t storedRuns = platform::ReadU32LE(grass.data() + 8);
            const std::size_t runCount =
                std::min<std::size_t>(storedRuns, (grass.size() - kGrassHeaderSize) / kRunRecordSize);
            const std::size_t clumpStart = kGrassHeaderSize + runCount * kRunRecordSize;
            const uint32_t clumpCount = static_cast<uint32_t>(
                std::min<std::size_t>({storedClumps, (grass.size() - clumpStart) / recordSize,
                                       static_cast<std::size_t>(kMaxGrassClumps)}));
            skippedRuns = static_cast<uint32_t>(storedRuns - runCount);
            // Clumps past the count while the chunk still holds them are
            // lost: the writer leaves none.
            const std::size_t clumpsHeld = (grass.size() - clumpStart) / recordSize;
            const uint32_t uncountedClumps = static_cast<uint32_t>(
                std::min<std::size_t>(clumpsHeld > storedClumps ? clumpsHeld - storedClumps : 0,
                                      std::numeric_limits<uint32_t>::max()));
            skippedClumps = uncountedClumps;
            // The runs and clumps the file holds, whatever cut the chunk's
            // bytes short.
            const std::size_t extent = grassChunk.extent;
            const std::size_t runsInFile = (extent - kGrassHeaderSize) / kRunRecordSize;
            const std::size_t clumpsInFile = extent >= clumpStart ? (extent - clumpStart) / recordSize : 0;
            const std::size_t clumpsAsWritten =
                extent >= clumpStart ? (extent - clumpStart) / kClumpRecordSize : 0;
            // More runs than the file could hold, or a record size and a
            // count it could not hold at the written size, are no header the
            // writer wrote (the chunk's offset was damaged): the runs and
            // clumps cannot be counted.
            const bool counted = storedRuns <= runsInFile &&
                                 (recordSize == kClumpRecordSize || storedClumps <= clumpsAsWritten);
            try {
                clumps.reserve(clumpCount);
            } catch (const std::bad_alloc&) {
                ClearPlanted();
                SetErrorText(OutOfMemoryFor(clumpCount, "grass clumps"));
                return false;
            }
            int64_t previousKey = -1;
            uint64_t previousEnd = 0;
            // Accepted runs do not overlap; a clump that none of them covers
            // (one of a skipped run, or of no run) is lost.
            uint64_t inAcceptedRuns = 0;
            // Where the runs the writer could have written end: the writer's
            // last run ends at the clump count.
            uint64_t runsEnd = 0;
            for (std::size_t r = 0; r < runCount; ++r) {
                const uint8_t* p = grass.data() + kGrassHeaderSize + r * kRunRecordSize;
                const uint16_t tileX = platform::ReadU16LE(p);
                const uint16_t tileZ = platform::ReadU16LE(p + 2);
                const uint32_t first = platform::ReadU32LE(p + 4);
                const uint32_t count = platform::ReadU32LE(p + 8);
                const int64_t key = int64_t(tileZ) * worldCells_ + tileX;
                const uint64_t end = uint64_t(first) + count;
                if (tileX < worldCells_ && tileZ < worldCells_ && count <= uint32_t(kMaxClumpsPerTile))
                    runsEnd = std::max(runsEnd, end);
                if (tileX >= worldCells_ || tileZ >= worldCells_ || count > uint32_t(kMaxClumpsPerTile) ||
                    end > clumpCount || key <= previousKey || first < previousEnd) {
                    ++skippedRuns;
                    continue;
                }
                previousKey = key;
                previousEnd = end;
                inAcceptedRuns += count;
                for (uint32_t j = first; j < end; ++j) {
                    platform::ByteReader in(
                        grass.subspan(clumpStart + std::size_t(j) * recordSize, kClumpRecordSize));
                    GrassClump clump;
                    clump.tileX = tileX;
                    clump.tileZ = tileZ;
                    in.ReadU16(clump.species);
                    in.ReadU8(clump.offsetX);
                    in.ReadU8(clump.offsetZ);
                    in.ReadS32(clump.y);
                    in.ReadU8(clump.rotation);
                    in.ReadU8(clump.scale);
                    if (!in.Ok() || clump.species >= species.size() || !species[clump.species].IsGrass()) {
                        ++skippedClumps;
                        continue;
                    }
                    clumps.push_back(clump);
                }
            }
            skippedClumps += static_cast<uint32_t>(clumpCount - inAcceptedRuns);
            if (!counted) {
                AppendNote(readNote_, kGrassNotRead);
                grassNoted = true;
                skippedRuns = 0;
                skippedClumps = 0;
            } else if (skippedRuns == 0 && recordSize == kClumpRecordSize && storedClumps > clumpsInFile &&
                       runsEnd < storedClumps) {
                // A raised count: the clumps it names past the chunk's end
                // were never there. (Runs that end at the count tell that
                // the count is sound and the run count was raised, moving
                // the clumps' start.)
                AppendNote(readNote_, RaisedCountText("GRAS", storedClumps, clumpsInFile, "grass clump",
                                                      "grass clumps"));
                grassNoted = true;
                skippedClumps +=
                    static_cast<uint32_t>(std::min<std::size_t>(storedClumps, clumpsHeld)) - clumpCount;
            } else {
                // Runs that do not fit move the clumps' start, another
                // chunk's offset may cut the chunk short, and clumps of
                // another size may not fit: the clumps the count names
                // past what could be read are lost.
                skippedClumps += storedClumps - clumpCount;
                // Records after the count while the runs end before it: the
                // run count was lowered, and its lost runs' records moved the
                // clumps' start back, so that as many clumps lie after the
                // count and as many run records are read as clumps.
                if (uncountedClumps > 0 && runsEnd < storedClumps) {
                    skippedRuns += uncountedClumps;
                    skippedClumps -= uncountedClumps;
                }
            }
        } else if (grassChunk.present) {
            AppendNote(readNote_, kGrassNotRead);
            grassNoted = true;
        }
        if (skippedTrees + skippedRuns + skippedClumps > 0)
            AppendNote(readNote_, "Records that could not be used were skipped: " +
                                      Counted(skippedTrees, "tree", "trees") + ", " +
                                      Counted(skippedRuns, "grass run", "grass runs") + ", " +
                                      Counted(skippedClumps, "grass clump", "grass clumps") + ".");

        // The writer counts the trees and clumps it wrote into INFO. Fewer
        // found than that, read or skipped, means some went with no other
        // trace (a changed tag), or that INFO's own count was damaged: the
        // note gives both counts.
        if (const FoundChunk infoChunk = directory.Find("INFO", image); infoChunk.present) {
            const std::optional<uint64_t> infoTrees = InfoCount(infoChunk.bytes, "trees");
            const uint64_t foundTrees = uint64_t(trees.size()) + skippedTrees;
            if (!treesNoted && infoTrees && *infoTrees > foundTrees)
                AppendNote(readNote_, InfoDisagreesText(*infoTrees, foundTrees, "tree", "trees"));
            const std::optional<uint64_t> infoClumps = InfoCount(infoChunk.bytes, "clumps");
            const uint64_t foundClumps = uint64_t(clumps.size()) + skippedClumps;
            if (!grassNoted && infoClumps && *infoClumps > foundClumps)
                AppendNote(readNote_,
                           InfoDisagreesText(*infoClumps, foundClumps, "grass clump", "grass clumps"));
        }

        if (ruleChunk.present) {
            const RulesReading reading =
                ParseRules(*this, std::string_view(reinterpret_cast<const char*>(ruleChunk.bytes.data()),
                                                   ruleChunk.bytes.size()));
            if (reading.linesNotUnderstood > 0)
                AppendNote(readNote_, Counted(uint64_t(reading.linesNotUnderstood), "line", "lines") +
                                          " of the planting rules could not be understood and " +
                                          (reading.linesNotUnderstood == 1 ? "was" : "were") +
                                          " left out (a planting entry, a class or a mask may be missing).");
            if (reading.numbersWithText > 0)
                AppendNote(readNote_,
                           Counted(uint64_t(reading.numbersWithText), "number field", "number fields") +
                               " of the planting rules " + (reading.numbersWithText == 1 ? "holds" : "hold") +
                               " more than a number and " + (reading.numbersWithText == 1 ? "was" : "were") +
                               " read only as far as the number goes.");
            if (!reading.entriesOffFields.empty())
                AppendNote(readNote_, EntriesOffFieldsText(reading.entriesOffFields));
            if (reading.unknownWords > 0)
                AppendNote(readNote_, UnknownWordsText(reading));
            if (reading.repeatedKeys > 0)
                AppendNote(readNote_, RepeatedKeysText(reading));
            if (const int lines = reading.linesAfterZero; lines > 0)
                AppendNote(readNote_, "The planting rules hold a zero byte, so " +
                                          (lines == 1 ? std::string("the line after it was")
                                                      : "the " + platform::FormatCount(uint64_t(lines)) +
                                                            " lines after it were") +
                                          " not read (planting entries, far cards, classes or a mask may be "
                                          "missing).");
            UpdateMasksChanged();
        } else {
            // The planted result stays for display; the image goes back unchanged.
            try {
                rawImage_.assign(image.begin(), image.end());
            } catch (const std::bad_alloc&) {
                ClearPlanted();
                SetErrorText(kOutOfMemory);
                return false;
            }
            readOnly_ = true;
            AppendNote(readNote_,
                       "The vegetation file has no planting rules; it is kept unchanged and cannot "
                       "be edited.");
        }
        MarkChanged();
        return true;
    } catch (const std::bad_alloc&) {
        ClearPlanted();
        ResetRules();
        SetErrorText(kOutOfMemory);
        return false;
    }
}
