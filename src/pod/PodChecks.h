#pragma once

// The checks Write POD runs before it asks for the pod's name: whether the
// track has everything the game needs (the completeness report), and what the
// game engine would crash on or silently drop (the engine-limit report). Both
// only read the track.

#include "pod/Checkpoints.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CTrackPOD;

// ---- Completeness ----

// One line a problem, each ending in CR LF: at most 32 lines, then
// "(more...)" once; the text stays under size characters. True when the
// track is complete (the report stays empty).
bool CheckCompleteForPod(const CTrackPOD& track, std::string& report, std::size_t size = 4096);

// ---- Engine limits ----

enum PodCheckKind : int
{
    kPodCheckWarning = 1,
    kPodCheckError = 2,
};

struct PodCheckMessage
{
    int kind = kPodCheckWarning;
    std::string text; // at most 479 characters
    // An error the pod assembly refuses the track for: no pod can be written
    // until it is mended.
    bool refusal = false;
};

struct PodCheckReport
{
    static constexpr std::size_t kMaxMessages = 96;
    static constexpr std::size_t kTextCapacity = 480;
    int errorCount = 0;
    int warningCount = 0;
    int notListed = 0;
    int refusalCount = 0; // errors the pod assembly refuses the track for
    std::vector<PodCheckMessage> messages;

    void Clear();
    void Add(int kind, std::string text);
    bool Empty() const { return messages.empty(); }
};

struct PodCheckObject
{
    int number = 0; // slot + 1
    int type = 0;
    std::string modelFile; // after the model name's last backslash
    std::string impactSound;
    std::string continuousSound;
    float lightRadius = 0.0f;
    int checkpointNumber = 0;
    int checkpointSplit = 0;
    int lane = 0;
    bool hasModel = false;
    float boxHeight = 0.0f;
};

struct PodCheckWall
{
    std::string name;
    int pointCount = 0;
    bool closed = false;
    int32_t thickness = 0;
    int32_t height = 0;
    int pathPoints = 0; // -1 when the path needs more than 1,024
    double longestStretch = 0.0;
    bool leavesWorld = false;
};

struct PodCheckTexture
{
    std::string file;
    int width = 0;
    int height = 0;
    int groundType = 0;
    int hdState = 0; // 0 none, 1 size read, 2 size unreadable, 3 does not decode
    int hdWidth = 0;
    int hdHeight = 0;
    bool legacyKept = true;
    bool model = false;
};

struct PodCheckAnimation
{
    int frameTime = 0;
    int frameCount = 0;
    int longestFrameName = 0;
    std::string name;
};

struct PodCheckMap
{
    std::string suffix;
    int extensionLength = 4;
    bool sizeRead = false;
    int width = 0;
    int height = 0;
};

struct PodCheckInput
{
    std::string worldName;
    std::string trackName;
    std::vector<PodCheckObject> objects;
    int raceRulesMode = 0;
    std::vector<PodCheckWall> walls;
    int worldCells = 256;
    bool version6 = false;
    std::array<int, 5> courseSegments{};
    std::array<int, 5> leadInLanes{};
    int waterfallSounds = 0;
    bool stadiumCrowd = false;
    std::vector<int> mistCounts; // per waterfall
    bool mtm2 = false;
    uint32_t weatherMask = 0xFFFF;
    bool hasStockMusic = false;
    std::string stockMusic;
    int terrainTextureCount = 0;
    std::vector<PodCheckTexture> textures;
    std::vector<PodCheckAnimation> animations;
    std::vector<PodCheckMap> maps;
    // What the pod assembly would refuse the track for ("Cannot build the pod").
    std::vector<std::string> buildRefusals;
};

// Copies what the checks need out of the track.
PodCheckInput SnapshotTrackForPodChecks(CTrackPOD& track, const std::string& artFolder);
// The assembly's refusals come first, each once: one the checks above found
// in the same words is marked rather than said again.
void RunPodChecks(const PodCheckInput& input, PodCheckReport& report);
// "ERROR  " or "Warning  " and each stored message ("ERROR  Cannot build the
// pod: " for a refusal), then the not-listed line.
std::string FormatPodCheckReport(const PodCheckReport& report, std::size_t size = 48640);
// The dialog's caption and summary line.
std::string PodCheckCaption(const PodCheckReport& report);
std::string PodCheckSummary(const PodCheckReport& report);
// "Object #%d (%.40s)" or "Object #%d".
std::string FormatObjectLabel(const PodCheckObject& object);
