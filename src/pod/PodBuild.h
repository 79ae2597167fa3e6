#pragma once

// Pieces of building a pod: the four report lists the pod writer clears
// before a build and shows after it, and adding a file from disk as an entry
// of the scratch file. Offsets here count from the start of the scratch data.

#include "pod/PodEntry.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

class CTrackModel;

inline constexpr const char* kCannotBuildPod = "Cannot build the pod";

struct PodBuildReports
{
    static constexpr std::size_t kUnpackedCapacity = 2048;
    static constexpr std::size_t kListCapacity = 1024;

    std::string unpackedTextures;
    std::string droppedNormalMaps;
    std::string droppedSurfaceMeshes;
    std::string longFrameNames;
    // What the surface-mesh list holds: files that could not be packed, and
    // meshes left out because another model's mesh holds their entry.
    bool surfaceMeshNotPacked = false;
    bool surfaceMeshEntryTaken = false;

    void Clear();
    // "    %s  -  %s\n" while the list stays below 2,041 characters.
    void NoteUnpackedTexture(std::string_view name, std::string_view reason);
    // "    %s\n" of the file name while the list stays below 1,021 characters.
    void NoteDroppedNormalMap(std::string_view path);
    void NoteDroppedSurfaceMesh(std::string_view path);
    // "    %s  -  %s holds the mesh of %s: rename one of the two models\n" with
    // the file name of the mesh left out, the entry and the model the entry's
    // mesh belongs to: one line, short enough for the box that lists it.
    void NoteSurfaceMeshTaken(std::string_view path, std::string_view entryName, std::string_view modelName);
    // "  %s\n" while the list stays below 1,020 characters.
    void NoteLongFrameName(std::string_view name);
};

enum class AddEntryResult
{
    kAdded,
    kAlreadyThere,
    kRefused,     // no extension, a name too long, a source that cannot be opened
    kWriteFailed, // the scratch file refused the bytes: the build must stop
};

// Entry index = base of name (to its last dot) + the source's extension,
// upper case, shorter than 32 characters. The source is copied in blocks of
// 32,768 bytes; the entry gets the running offset and the bytes copied. The
// scratch stream is checked after the copy, and data that would pass the 4 GiB
// a pod can address is refused.
AddEntryResult AddFileAsPodEntry(std::ostream& scratch, std::vector<PodEntry>& entries, std::size_t index,
                                 uint64_t& runningOffset, const std::string& sourcePath,
                                 std::string_view name);
// The entry name AddFileAsPodEntry gives the source under this name.
std::string FileEntryName(std::string_view sourcePath, std::string_view name);
// The same with the entry name base + suffix + extension; a failure other than
// a name already present puts the source's file name on the normal-maps list.
AddEntryResult AddSuffixedFileAsPodEntry(std::ostream& scratch, std::vector<PodEntry>& entries,
                                         std::size_t index, uint64_t& runningOffset, std::string_view suffix,
                                         const std::string& sourcePath, std::string_view name,
                                         PodBuildReports& reports);
// A surface mesh a pod holds: its entry, the file it was packed from and the
// model it was packed for.
struct PackedSurfaceMesh
{
    std::string entryName;
    std::string path;
    std::string modelName;
};

// The ".SRF" beside the model's source file, appended to entries under the
// model's name with the ".SRF" extension. Models of one base name share that
// entry: a mesh that finds it taken by another model's mesh with other bytes
// goes to the surface-meshes-dropped list, with the model whose mesh the pod
// holds. packed lists the meshes added so far.
AddEntryResult AddSurfaceMeshEntry(std::ostream& scratch, std::vector<PodEntry>& entries,
                                   uint64_t& runningOffset, const CTrackModel& model, std::string_view name,
                                   PodBuildReports& reports, std::vector<PackedSurfaceMesh>& packed);
