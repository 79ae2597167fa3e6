#pragma once

// Write POD: the whole track built, entry by entry, and held in memory (what
// goes beyond a limit spilled to a scratch file), then the pod's directory and
// the data written into a new file beside the target that replaces the target
// only when every write, the sync and the close succeeded. An old pod survives
// any failure untouched.

#include "pod/Checkpoints.h"
#include "pod/PodArchive.h"
#include "pod/PodEntry.h"
#include "track/TrackPOD.h"
#include "vegetation/Vegetation.h"
#include "water/LakeSet.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class PodFileOps;

inline constexpr const char* kPodWriterScratchStem = "OrmelPOD-";

struct PodWriteOptions
{
    // The "ART folder" setting; empty: textures come from memory only.
    std::string artFolder;
    // The built-in default fog map (32,768 bytes) for a track without its own.
    std::span<const uint8_t> defaultFogMap;
    // Where the scratch file is made; empty: the system's temporary folder.
    std::string scratchFolder;
    // The most built bytes held in memory until the final write; the rest goes
    // to the scratch file, made only then. The track's own texture pixels are
    // written from where they are and do not count.
    std::size_t memoryLimit = std::size_t(256) * 1024 * 1024;
    // Null: the operating system's own file operations.
    PodFileOps* fileOps = nullptr;
    // The most entries the directory may hold (a pod's own limit unless a
    // test asks for less).
    uint32_t entryLimit = kMaxPodEntries;
    // The local date the version record and the vegetation file carry.
    VegetationDate date;
};

struct PodWriteResult
{
    // The pod file is in place and complete (texture problems or not).
    bool written = false;
    // Some texture could not be packed properly (listed in a notice).
    bool textureProblem = false;
    // 1 lowest point below 0 ft, 2 span too large (version-6 tracks).
    int errorCode = 0;
    // The build changed the track (race type, checkpoint order, 8-bit
    // ground-box layers): the document is to be marked modified.
    bool trackChanged = false;
    // What the user is to be told, in order, after the write.
    std::vector<LoadNotice> notices;

    // The build was refused before the pod was written, and a notice says why
    // ("Cannot build the pod").
    bool Refused() const;
};

// Builds and writes the pod. True when the pod was written and every texture
// was packed; result tells the two failures apart.
bool WriteTrackPod(CTrackPOD& track, const std::string& path, const PodWriteOptions& options,
                   PodWriteResult& result);

// What the pod assembly refuses a track for before it builds anything. Each
// gives the text of its "Cannot build the pod" notice, or nothing when the
// track passes.
// The terrain mode must agree with the height data it would write.
std::optional<std::string> PodTerrainRefusal(const CTrackPOD& track);
// The pod names the track's files by its whole file name.
std::optional<std::string> PodWorldNameRefusal(const CTrackPOD& track);
// The race rules file of a track whose race-rules mode is not 0, built from
// the checkpoints in race order, the walls and the lead-ins ("Race rules: %s"
// when it cannot be). The track is left as it was: slots are the Checkpoint
// objects' slots in slot order and order the race order the file describes,
// which the assembly then gives them.
struct PodRaceRules
{
    std::vector<uint8_t> file;
    std::vector<int> slots;
    std::vector<int> order;
};
std::optional<std::string> BuildPodRaceRules(CTrackPOD& track, PodRaceRules& out);
// Every refusal above the track meets, in the assembly's order (the race
// rules only when the name passes: their own name check would say it again).
// Write POD lists them before it writes, so that no one is offered to write
// what the assembly will refuse. Not among them: a world of the wrong size,
// refused without a text, and the version-6 height range, which Write POD
// checks and words itself before.
std::vector<std::string> FindPodBuildRefusals(CTrackPOD& track);

// Solves the lakes as Write POD checks them: waterfall notches as tile edges,
// the ground filled from the terrain. The ground is returned for later checks;
// its filled flag is the fill result (true without lakes).
struct PodLakeGround
{
    LakeGround ground;
    std::vector<int32_t> lowest;
    bool filled = false;
};
std::unique_ptr<PodLakeGround> SolveLakesForPod(CTrackPOD& track);

// Two inclusive ranges of acceptable lake water heights (0.5-ft units); on a
// version-6 track the range of its world size follows the height scale.
LakeHeightRanges GetLakeHeightLimits(const CTrackPOD& track, int step, int base);

// The three fixed fog tables of an MTM1 pod: .MIX (7,936 bytes), .FOG and
// .LTE (4,096 bytes each).
std::vector<uint8_t> BuildMtm1MixTable();
std::vector<uint8_t> BuildMtm1FogTable();
std::vector<uint8_t> BuildMtm1LightTable();
