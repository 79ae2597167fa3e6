#pragma once

// One pod the editor's own writer makes, with something in every part a
// damaged byte can cost: trucks, objects, a course with a lead-in, two lakes,
// a waterfall, a wall with drag race rules, trees and grass with a far card
// and a mask, and ground boxes, on a version-6 track with a backdrop. Tests damage a copy of its bytes, open
// it through the pod loader and compare what came back with the counts of
// the undamaged pod.

#include "PodTestSupport.h"
#include "art/PngWriter.h"
#include "pod/PodWriter.h"
#include "support/ScopedTempFolder.h"
#include "track/TrackPOD.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace damagedpod {

using podtest::AddObject;

namespace fs = std::filesystem;

inline constexpr const char* kWorld = "DMGPOD";

// What a load brought back, for comparing with the undamaged pod.
struct Counts
{
    int trucks = 0; // trucks whose file name is not the new track's
    int objects = 0;
    int coursePoints = 0; // segments of the main and the extended courses
    int leadIns = 0;      // courses that lead into a lane
    int lakes = 0;
    int waterfalls = 0;
    int walls = 0;
    int trees = 0;
    int clumps = 0;
    int groundBoxes = 0;
    int backdrop = 0;
    int sounds = 0; // custom sounds the objects name

    bool operator==(const Counts&) const = default;
};

inline Counts CountsOf(const CTrackPOD& track)
{
    Counts c;
    static const CTrackPOD fresh;
    for (std::size_t i = 0; i < track.trucks.size(); ++i)
        if (track.trucks[i].GetFileName() != fresh.trucks[i].GetFileName())
            ++c.trucks;
    c.objects = static_cast<int>(track.objects.CountFilled());
    c.coursePoints = track.mainCourse.GetCount();
    for (const auto& course : track.extendedCourses)
        if (course)
            c.coursePoints += course->GetCount();
    for (int course = 2; course <= 4; ++course)
        c.leadIns += track.GetLeadInLane(course) >= 0 ? 1 : 0;
    c.lakes = track.lakes.GetCount();
    c.waterfalls = track.waterfalls.GetCount();
    c.walls = track.walls.GetCount();
    c.trees = static_cast<int>(track.vegetation.trees.size());
    c.clumps = static_cast<int>(track.vegetation.clumps.size());
    c.groundBoxes = static_cast<int>(track.groundBoxes.CountFilled());
    c.backdrop = track.backdropModel ? 1 : 0;
    c.sounds = static_cast<int>(track.sounds.CountFilled());
    return c;
}

inline std::ostream& operator<<(std::ostream& out, const Counts& c)
{
    return out << "{trucks " << c.trucks << ", objects " << c.objects << ", course points " << c.coursePoints
               << ", lead-ins " << c.leadIns << ", lakes " << c.lakes << ", waterfalls " << c.waterfalls
               << ", walls " << c.walls << ", trees " << c.trees << ", clumps " << c.clumps
               << ", ground boxes " << c.groundBoxes << ", backdrop " << c.backdrop << ", sounds " << c.sounds
               << "}";
}

// A folder of this process for the pods the tests write, removed when the tests end.
inline fs::path Folder()
{
    static const ScopedTempFolder folder("ormel-damagedpod-");
    fs::create_directories(folder.path / "ART");
    return folder.path;
}

inline void AddModel(CTrackPOD& track, long slot, const std::string& name, uint8_t seed)
{
    std::vector<uint8_t> bin(64, seed);
    bin[0] = 20;
    for (std::size_t i = 1; i < 4; ++i)
        bin[i] = 0;
    auto model = std::make_unique<CTrackModel>();
    model->LoadFromBytes(bin, name);
    track.models.Set(slot, std::move(model));
}

// A small painted tree mask, as a real PNG.
inline std::vector<uint8_t> MaskPng()
{
    std::vector<uint8_t> rgb(16 * 16 * 3, 0);
    for (std::size_t i = 0; i < 16 * 8; ++i)
        rgb[i * 3 + 1] = 128;
    PngImageView view;
    view.pixels = rgb;
    view.width = 16;
    view.height = 16;
    view.stride = 16 * 3;
    uint32_t error = 0;
    return EncodePng(view, error).value_or(std::vector<uint8_t>());
}

// Appends count straight segments of 250 ft each along x, the first from
// startX, at z.
inline void AddSegments(CourseList& course, int count, int32_t startX, int32_t z, int32_t speedLimit,
                        int32_t width)
{
    for (int i = 0; i < count; ++i) {
        CourseSegment* segment = course.InsertSegment(-1);
        segment->startX = startX + 500 * i;
        segment->startZ = z;
        segment->endX = startX + 500 * (i + 1);
        segment->endZ = z;
        segment->cSpeedLimit = speedLimit;
        segment->cTrackWidth = width;
    }
}

// The track the pod is written from.
inline void Furnish(CTrackPOD& track)
{
    track.ResetToNewTrack();
    track.gameFlags = 1;
    ASSERT_TRUE(track.SetWorldSize(true, 256, false));
    ASSERT_TRUE(track.terrain.SetMode(kTerrainFiner16));
    track.SetTrackName("Damaged Pod");
    track.SetWorldName(kWorld);

    // A basin for each lake.
    int32_t* heights = track.terrain.GetHeights16();
    ASSERT_NE(heights, nullptr);
    for (int corner : {38, 88})
        for (int z = corner; z <= corner + 24; ++z)
            for (int x = corner; x <= corner + 24; ++x)
                heights[z * 256 + x] =
                    ((x < corner + 2 || x > corner + 22 || z < corner + 2 || z > corner + 22) ? 30 : 5) * 256;
    track.terrain.SyncBytesFromHeights();

    auto texture = std::make_unique<TextureEntry>();
    std::vector<uint8_t> pixels(64 * 64);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(16 + (i * 7) % 200);
    texture->Set("ART\\GRASS.RAW", 64, 64, pixels.data());
    track.terrainTextures.Set(0, std::move(texture));

    AddModel(track, 0, "MODELS\\BOX.BIN", 1);
    track.backdropModel = std::make_unique<CTrackModel>();
    track.backdropModel->LoadFromBytes(std::vector<uint8_t>(64, 0), "MODELS\\SKY.BIN");
    // The vegetation's models must draw, or the writer says the game cannot instance them.
    const std::vector<uint8_t> tree = podtest::ReadDataFile("tree-48ft.bin");
    ASSERT_FALSE(tree.empty());
    long slot = 1;
    for (const char* name :
         {"MODELS\\PINE1.BIN", "MODELS\\PINE1FAR.BIN", "MODELS\\BUSH.BIN", "MODELS\\GRASS1.BIN"}) {
        auto model = std::make_unique<CTrackModel>();
        model->LoadFromBytes(tree, name);
        track.models.Set(slot++, std::move(model));
    }

    // Trucks: every one of the Vehicles section named.
    for (int k = 1; k < CTrackPOD::kTruckCount; ++k) {
        TruckEntry& truck = track.trucks[static_cast<std::size_t>(k)];
        truck.SetFileName("T" + std::to_string(k) + ".TRK");
        truck.x = 2000 + 100 * k;
        truck.z = 2100;
        truck.courseToFollow = k % 2;
    }

    // A ramp, a sign with a sound of the pod's own and the four checkpoints of a drag.
    AddObject(track, 0, kObjectRamp, 5000, 5000).SetModelName("MODELS\\BOX.BIN");
    TrackObject& sign = AddObject(track, 1, kObjectSign, 9000, 9100);
    sign.SetModelName("MODELS\\BOX.BIN");
    sign.SetImpactSound("HORN.WAV");
    auto horn = std::make_unique<SoundEntry>();
    horn->SetName("SOUND\\HORN.WAV");
    horn->SetData(platform::MakeBlob(podtest::Bytes("RIFFhorn")));
    track.sounds.Set(0, std::move(horn));
    for (int i = 0; i < 4; ++i)
        AddObject(track, 2 + i, kObjectCheckpoint, 6000 + 640 * i, 7000).checkpointNumber = i;
    track.SetRaceRules(kRaceRulesDrag, 1);
    const int wall = track.walls.AddWall("fence");
    ASSERT_GE(track.walls.InsertPoint(wall, -1, 100 * 256, 100 * 256), 0);
    ASSERT_GE(track.walls.InsertPoint(wall, 0, 160 * 256, 100 * 256), 0);

    AddSegments(track.mainCourse, 3, 1000, 1200, 60, 20);
    // Course 2 leads into lane 1.
    track.extendedCourses[1] = std::make_unique<CourseList>();
    AddSegments(*track.extendedCourses[1], 1, 500, 1200, 60, 20);
    track.SetLeadInLane(2, 0);

    LakeEntry lake;
    lake.waterHeight = 60;
    lake.attributes = 1;
    lake.seedCount = 1;
    lake.seeds[0].x = 50;
    lake.seeds[0].z = 50;
    ASSERT_EQ(track.lakes.AddLake(lake), 0);
    lake.seeds[0].x = 100;
    lake.seeds[0].z = 100;
    ASSERT_EQ(track.lakes.AddLake(lake), 1);
    WaterfallEntry fall;
    InitWaterfallEntry(fall);
    fall.lake = 0;
    fall.crestHeight = 400;
    fall.points[0] = {200 * 16, 200 * 16};
    fall.points[1] = {200 * 16, 210 * 16};
    fall.pointCount = 2;
    ASSERT_EQ(track.waterfalls.Add(fall), 0);

    // Trees (one with a far card) and grass, and a tree mask.
    ASSERT_TRUE(track.vegetation.ReadVegetationFile(podtest::ReadDataFile("vegetation-small.veg")));
    const std::vector<uint8_t> mask = MaskPng();
    ASSERT_FALSE(mask.empty());
    track.vegetation.SetMask(0, platform::MakeBlob(mask), ".png");

    auto box = std::make_unique<GroundBox>();
    box->cellX = 5;
    box->cellZ = 6;
    box->lowHeight = 20 * 256;
    box->highHeight = 40 * 256;
    box->textures[0] = 1;
    track.groundBoxes.Set(0, std::move(box));
}

// The pod the writer makes of a track; notices, when given, receive what
// the writer told (else each is a failure).
inline std::vector<uint8_t> WrittenPod(CTrackPOD& track, std::vector<LoadNotice>* notices = nullptr)
{
    const fs::path folder = Folder();
    const fs::path path = folder / "DAMAGED.POD";
    PodWriteOptions options;
    static const std::vector<uint8_t> fog(32768, 0);
    options.defaultFogMap = fog;
    options.date = VegetationDate{2026, 12, 16};
    options.artFolder = (folder / "ART").string();
    PodWriteResult result;
    EXPECT_TRUE(WriteTrackPod(track, path.string(), options, result));
    if (notices)
        *notices = result.notices;
    else
        for (const LoadNotice& notice : result.notices)
            ADD_FAILURE() << "writing the pod: " << notice.caption << ": " << notice.text;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> pod((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return pod;
}

// The pod's bytes, written once per test program.
inline const std::vector<uint8_t>& PodBytes()
{
    static const std::vector<uint8_t> bytes = [] {
        CTrackPOD track;
        Furnish(track);
        return WrittenPod(track);
    }();
    return bytes;
}

// The same pod with a top-crush object, whose section follows the cylinders.
inline const std::vector<uint8_t>& TopCrushPodBytes()
{
    static const std::vector<uint8_t> bytes = [] {
        CTrackPOD track;
        Furnish(track);
        AddObject(track, 6, kObjectTopCrush, 9500, 9500).SetModelName("MODELS\\BOX.BIN");
        return WrittenPod(track);
    }();
    return bytes;
}

// One entry of a pod, found in its directory.
struct EntrySpan
{
    std::size_t directory = 0; // where its 40-byte directory record starts
    std::size_t offset = 0;
    std::size_t size = 0;
};

inline uint32_t U32(const std::vector<uint8_t>& b, std::size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

inline std::optional<EntrySpan> FindEntry(const std::vector<uint8_t>& pod, const std::string& name)
{
    const uint32_t count = U32(pod, 0);
    for (uint32_t i = 0; i < count; ++i) {
        const std::size_t at = 84 + 40 * std::size_t(i);
        std::string entry;
        for (std::size_t c = 0; c < 32 && pod[at + c]; ++c)
            entry += char(pod[at + c]);
        if (entry == name)
            return EntrySpan{at, U32(pod, at + 36), U32(pod, at + 32)};
    }
    return std::nullopt;
}

// Where a text first occurs inside an entry, as an offset into the pod.
inline std::optional<std::size_t> FindInEntry(const std::vector<uint8_t>& pod, const std::string& entryName,
                                              const std::string& text, std::size_t from = 0)
{
    const std::optional<EntrySpan> entry = FindEntry(pod, entryName);
    if (!entry)
        return std::nullopt;
    const auto begin = pod.begin() + static_cast<std::ptrdiff_t>(entry->offset);
    const auto end = begin + static_cast<std::ptrdiff_t>(entry->size);
    const auto found = std::search(begin + static_cast<std::ptrdiff_t>(from), end, text.begin(), text.end());
    if (found == end)
        return std::nullopt;
    return static_cast<std::size_t>(found - pod.begin());
}

// The offset in the pod of a chunk of a chunk-container entry.
inline std::optional<std::size_t> FindChunk(const std::vector<uint8_t>& pod, const std::string& entryName,
                                            const std::string& tag)
{
    const std::optional<EntrySpan> entry = FindEntry(pod, entryName);
    if (!entry || entry->size < 32)
        return std::nullopt;
    const uint32_t directory = U32(pod, entry->offset + 8);
    const uint32_t count = U32(pod, entry->offset + 12);
    for (uint32_t i = 0; i < count; ++i) {
        const std::size_t at = entry->offset + directory + 16 * std::size_t(i);
        if (std::memcmp(pod.data() + at, tag.data(), 4) == 0)
            return entry->offset + U32(pod, at + 8);
    }
    return std::nullopt;
}

// Raises the length a chunk-container entry's directory gives a chunk.
inline bool RaiseChunkLength(std::vector<uint8_t>& pod, const std::string& entryName, const std::string& tag,
                             uint32_t more)
{
    const std::optional<EntrySpan> entry = FindEntry(pod, entryName);
    if (!entry || entry->size < 32)
        return false;
    const uint32_t directory = U32(pod, entry->offset + 8);
    const uint32_t count = U32(pod, entry->offset + 12);
    for (uint32_t i = 0; i < count; ++i) {
        const std::size_t at = entry->offset + directory + 16 * std::size_t(i);
        if (std::memcmp(pod.data() + at, tag.data(), 4) == 0) {
            const uint32_t length = U32(pod, at + 12) + more;
            for (std::size_t b = 0; b < 4; ++b)
                pod[at + 12 + b] = uint8_t(length >> (8 * b));
            return true;
        }
    }
    return false;
}

// The track the pod loader reads from the bytes.
inline bool LoadPod(const std::vector<uint8_t>& pod, CTrackPOD& track, const std::string& name = "LOAD")
{
    const fs::path path = Folder() / (name + ".POD");
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(pod.data()), std::streamsize(pod.size()));
    }
    const bool loaded = track.Load(path, 0);
    std::error_code ignored;
    fs::remove(path, ignored);
    return loaded;
}

inline std::string EntryName(const char* folder, const char* extension)
{
    return std::string(folder) + "\\" + kWorld + extension;
}

} // namespace damagedpod
