// Report lists and file entries of a pod build.

#include "pod/PodBuild.h"

#include "platform/FileOps.h"
#include "pod/PodNames.h"
#include "track/TrackModel.h"

#include <algorithm>
#include <array>
#include <fstream>

namespace {

// Accepts both separators, since paths may come from the game or from disk. A path that ends in a
// separator gives an empty name.
std::string_view FileNameOf(std::string_view path)
{
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// True when the line was appended.
bool AppendWhileBelow(std::string& list, const std::string& line, std::size_t limit)
{
    // A line goes in whole or not at all, and the list stays strictly below the limit. With limit
    // 1,021 and 1,000 characters held, a 20-character line fits and a 21-character one does not; a
    // later, shorter line may still fit.
    if (list.size() + line.size() >= limit)
        return false;
    list += line;
    return true;
}

// The name tests run before the source is opened, and entries and runningOffset change only after
// the whole copy. A failure midway leaves both as they were but may leave bytes in the scratch
// stream, which is why kWriteFailed must stop the build.
AddEntryResult AddNamedFile(std::ostream& scratch, std::vector<PodEntry>& entries, std::size_t index,
                            uint64_t& runningOffset, const std::string& sourcePath,
                            const std::string& entryName)
{
    // The directory reader keeps 31 characters of a name, so a longer one would not come back
    // whole.
    if (entryName.size() >= 32)
        return AddEntryResult::kRefused;
    // Only the slots before index are compared, so the entry being filled does not clash with its
    // own old name.
    for (std::size_t i = 0; i < index && i < entries.size(); ++i)
        if (EqualsNoCase(entries[i].name, entryName))
            return AddEntryResult::kAlreadyThere;
    std::ifstream in(sourcePath, std::ios::binary);
    if (!in)
        return AddEntryResult::kRefused;
    uint64_t copied = 0;
    std::array<char, 32768> block{};
    for (;;) {
        in.read(block.data(), block.size());
        // The last read usually comes up short and sets the fail state, so the byte count decides,
        // not the stream. A 70,000-byte file arrives as 32,768, 32,768 and 4,464 bytes, then 0
        // ends the loop.
        const std::streamsize n = in.gcount();
        if (n <= 0)
            break;
        // Tested before the block is written. Offset and size are stored in 32 bits, and this
        // bound is what makes the casts below lossless.
        if (runningOffset + copied + static_cast<uint64_t>(n) > UINT32_MAX)
            return AddEntryResult::kWriteFailed;
        scratch.write(block.data(), n);
        if (!scratch)
            return AddEntryResult::kWriteFailed;
        copied += static_cast<uint64_t>(n);
    }
    // Tells a real read error from the normal end of file. An empty source is no error and becomes
    // an entry of size 0.
    if (in.bad())
        return AddEntryResult::kWriteFailed;
    // An index past the end grows the list, and slots skipped on the way stay default entries.
    if (entries.size() <= index)
        entries.resize(index + 1);
    entries[index].name = entryName;
    entries[index].offset = static_cast<uint32_t>(runningOffset);
    entries[index].size = static_cast<uint32_t>(copied);
    runningOffset += copied;
    return AddEntryResult::kAdded;
}

// The source's extension from its last dot (dot included), or empty.
std::string SourceExtension(std::string_view sourcePath)
{
    // The folders are cut off first: "maps.old/rock" has no extension, while "maps.old/rock.raw"
    // gives ".raw".
    const std::string_view file = FileNameOf(sourcePath);
    const std::size_t dot = file.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(file.substr(dot));
}

// Cuts at the last dot only and keeps any folders: "hills.v2.sit" becomes "hills.v2".
std::string_view NameBase(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

// Both files can be read and hold the same bytes.
bool SameFileBytes(const std::string& a, const std::string& b)
{
    constexpr uint64_t kLargest = 256ull * 1024 * 1024;
    const std::optional<std::vector<uint8_t>> bytes = platform::ReadWholeFile(b, kLargest);
    return bytes && FileMatchesBytes(a, *bytes);
}

} // namespace

// The two flags describe droppedSurfaceMeshes, so they must be reset together with it.
void PodBuildReports::Clear()
{
    unpackedTextures.clear();
    droppedNormalMaps.clear();
    droppedSurfaceMeshes.clear();
    surfaceMeshNotPacked = false;
    surfaceMeshEntryTaken = false;
    longFrameNames.clear();
}

void PodBuildReports::NoteUnpackedTexture(std::string_view name, std::string_view reason)
{
    // An empty name would leave a line with nothing before the dash, so a placeholder stands in.
    const std::string line = "    " + std::string(name.empty() ? std::string_view("(unnamed)") : name) +
                             "  -  " + std::string(reason) + "\n";
    AppendWhileBelow(unpackedTextures, line, kUnpackedCapacity - 7);
}

void PodBuildReports::NoteDroppedNormalMap(std::string_view path)
{
    AppendWhileBelow(droppedNormalMaps, "    " + std::string(FileNameOf(path)) + "\n", kListCapacity - 3);
}

void PodBuildReports::NoteDroppedSurfaceMesh(std::string_view path)
{
    // The flag is set only when the line went in, so it never speaks of a line the list does not
    // show.
    if (AppendWhileBelow(droppedSurfaceMeshes, "    " + std::string(FileNameOf(path)) + "\n",
                         kListCapacity - 3))
        surfaceMeshNotPacked = true;
}

void PodBuildReports::NoteSurfaceMeshTaken(std::string_view path, std::string_view entryName,
                                           std::string_view modelName)
{
    // The folder of the mesh is dropped, but the entry and model names go in as given, and their
    // length counts towards the limit.
    if (AppendWhileBelow(droppedSurfaceMeshes,
                         "    " + std::string(FileNameOf(path)) + "  -  " + std::string(entryName) +
                             " holds the mesh of " + std::string(modelName) +
                             ": rename one of the two models\n",
                         kListCapacity - 3))
        surfaceMeshEntryTaken = true;
}

void PodBuildReports::NoteLongFrameName(std::string_view name)
{
    AppendWhileBelow(longFrameNames, "  " + std::string(name) + "\n", kListCapacity - 4);
}

AddEntryResult AddFileAsPodEntry(std::ostream& scratch, std::vector<PodEntry>& entries, std::size_t index,
                                 uint64_t& runningOffset, const std::string& sourcePath,
                                 std::string_view name)
{
    const std::string ext = SourceExtension(sourcePath);
    // Without this test the entry would be named after the base alone, with no extension to tell
    // its kind.
    if (ext.empty())
        return AddEntryResult::kRefused;
    return AddNamedFile(scratch, entries, index, runningOffset, sourcePath, FileEntryName(sourcePath, name));
}

std::string FileEntryName(std::string_view sourcePath, std::string_view name)
{
    // The base comes from name and the extension from the source: "Hills.sit" with "art/rock.srf"
    // gives "HILLS.SRF". AddSurfaceMeshEntry relies on this being the same name AddFileAsPodEntry
    // uses.
    return UpperAscii(std::string(NameBase(name)) + SourceExtension(sourcePath));
}

// The suffix goes between base and extension: base "rock", suffix "X" and source "a.raw" give
// "ROCKX.RAW". It counts towards the 32-character limit.
AddEntryResult AddSuffixedFileAsPodEntry(std::ostream& scratch, std::vector<PodEntry>& entries,
                                         std::size_t index, uint64_t& runningOffset, std::string_view suffix,
                                         const std::string& sourcePath, std::string_view name,
                                         PodBuildReports& reports)
{
    const std::string ext = SourceExtension(sourcePath);
    AddEntryResult result = AddEntryResult::kRefused;
    if (!ext.empty())
        result = AddNamedFile(scratch, entries, index, runningOffset, sourcePath,
                              UpperAscii(std::string(NameBase(name)) + std::string(suffix) + ext));
    // Covers a missing extension, a name too long and a source that does not open. A name already
    // present or a failed write adds no line.
    if (result == AddEntryResult::kRefused)
        reports.NoteDroppedNormalMap(sourcePath);
    return result;
}

AddEntryResult AddSurfaceMeshEntry(std::ostream& scratch, std::vector<PodEntry>& entries,
                                   uint64_t& runningOffset, const CTrackModel& model, std::string_view name,
                                   PodBuildReports& reports, std::vector<PackedSurfaceMesh>& packed)
{
    const std::optional<std::string> mesh = model.FindSurfaceMeshFile();
    // A model without a mesh returns the same result as a refused file but adds no line to the
    // report.
    if (!mesh)
        return AddEntryResult::kRefused;
    // Indexing one past the end appends the entry and makes the duplicate test cover all entries
    // already there.
    const std::size_t index = entries.size();
    const AddEntryResult result = AddFileAsPodEntry(scratch, entries, index, runningOffset, *mesh, name);
    if (result == AddEntryResult::kRefused)
        reports.NoteDroppedSurfaceMesh(*mesh);
    else if (result == AddEntryResult::kAdded)
        packed.push_back({entries[index].name, *mesh, std::string(name)});
    else if (result == AddEntryResult::kAlreadyThere) {
        const std::string entryName = FileEntryName(*mesh, name);
        // The result does not say who holds the name, so the holder is looked up among the packed
        // meshes. If the name belongs to some other kind of entry, nothing is found and nothing is
        // reported.
        const auto holder = std::find_if(packed.begin(), packed.end(), [&](const PackedSurfaceMesh& p) {
            return EqualsNoCase(p.entryName, entryName);
        });
        // Models whose meshes hold the same bytes share the entry without a report. A file that
        // cannot be read counts as different and is reported.
        if (holder != packed.end() && !SameFileBytes(holder->path, *mesh))
            reports.NoteSurfaceMeshTaken(*mesh, holder->entryName, holder->modelName);
    }
    return result;
}
