#pragma once

// The one in-memory track of the editor. Every table, record, blob and feature
// of the track lives here and every other part of the editor reads and edits
// the track through it. The document holds one for its whole life and never
// replaces it: a new, loaded or imported track is made by resetting this one
// to a new track and then filling it.

#include "platform/Blob.h"
#include "platform/ByteReader.h"
#include "platform/ProgressSink.h"
#include "pod/PodEntry.h"
#include "pod/VersionRecord.h"
#include "roads/RoadNetwork.h"
#include "roads/TileChange.h"
#include "track/CourseList.h"
#include "track/GroundBox.h"
#include "track/SlotTable.h"
#include "track/SoundEntry.h"
#include "track/SunMaths.h"
#include "track/TerrainGrid.h"
#include "track/TextureAnimationList.h"
#include "track/TextureEntry.h"
#include "track/TrackModel.h"
#include "track/TrackObject.h"
#include "track/TrackPalette.h"
#include "track/TruckEntry.h"
#include "vegetation/Vegetation.h"
#include "water/LakeSet.h"
#include "water/WallList.h"
#include "water/WaterfallList.h"
#include "water/WaterfallSampler.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct ExtractionReport;
struct HeightsBlockExtras;

// Decodes a texture's HD source into side x side 8-bit pixels and a 768-byte
// palette: (texture name, kind 0 terrain or 1 model, pixel buffer, palette) ->
// the side, or 0 or less when there is no usable source. It never writes past
// the buffer it is given.
using HDTextureDecoder = std::function<int(const std::string& name, int kind, std::span<uint8_t> pixels,
                                           std::span<uint8_t, 768> palette)>;

enum RaceType : int32_t
{
    kRaceDrag = 1,
    kRaceCircuit = 2,
    kRaceRally = 3,
    kRaceRumble = 4,
};

enum RaceRulesMode : int32_t
{
    kRaceRulesNone = 0,
    kRaceRulesDrag = 1,
    kRaceRulesParallel = 2,
    kRaceRulesRace = 3,
};

// The counts the reports after a load show.
struct LoadCounters
{
    int droppedGroundBoxes = 0; // more than 2,048 offered
    int missingObjects = 0;     // promised by the situation file, not held
    int droppedObjects = 0;     // above the object limit
    int droppedModelRefs = 0;   // more models named than the table holds
    int droppedRecords = 0;     // textures, models, extended courses above capacity
};

// A blob of a picture, map or mask with its extension tag (".PNG", ".TGA").
struct TaggedBlob
{
    platform::Blob blob;
    std::string tag;
    bool fromPod = false;
};

struct GroundPattern
{
    static constexpr int kNameCapacity = 40;
    static constexpr int kMaxCells = 1024;
    std::string name;
    int32_t width = 0; // 0 = no pattern
    int32_t height = 0;
    std::array<uint16_t, kMaxCells> cells{};
};

// The world name made from a text: its letters (upper-cased) and digits, at
// most 18 and at most size - 1.
std::string MakeWorldName(std::string_view text, std::size_t size = 21);
// The stored bitmap name, or world name + letter + ".BMP" when none is stored.
std::string BitmapNameOrDefault(std::string_view stored, std::string_view worldName, char letter,
                                std::size_t size = 29);
// An extension as a tag: upper case with a leading dot, at most size - 1 characters.
std::string MakeExtTag(std::string_view extension, std::size_t size = 8);
// Both sides powers of two from 2 to 32.
bool IsValidPatternSize(int width, int height);
// The highest lake water level in 0.5-ft steps.
int32_t MaxLakeHeight(bool version6, int32_t maxTerrainHeight);

// What Enlarge World asks the user to check, and what it says.
struct EnlargeWorldReport
{
    std::vector<int> lakes;      // 1-based lake numbers
    std::vector<int> waterfalls; // 1-based waterfall numbers
    std::string message;
};

// One mask picture doubled for Enlarge World (the picture in the top-left
// quarter); an absent mask needs nothing. False with the message to show.
bool EnlargeMaskBlob(const platform::Blob& mask, std::string_view tag, platform::Blob& enlarged,
                     std::string& message);

class CTrackPOD;
class PodFile;
class PodNameIndex;
class PodEntryStream;
struct KestravSource;
struct PodBuildReports;
struct CheckpointEntry;

// A message a load hands back for the user, shown after the progress dialog.
struct LoadNotice
{
    std::string caption;
    std::string text;
    bool warning = true;
};

// A lake ground with its own height buffer, filled from the track when made.
struct LakeGroundSnapshot
{
    explicit LakeGroundSnapshot(CTrackPOD& track);
    LakeGroundSnapshot(const LakeGroundSnapshot&) = delete;
    LakeGroundSnapshot& operator=(const LakeGroundSnapshot&) = delete;

    LakeGround ground;
    std::vector<int32_t> lowest;
    bool filled = false;
};

class CTrackPOD
{
public:
    static constexpr int kTerrainTextureSlots = 1024;
    static constexpr int kModelTextureSlots = 4096;
    static constexpr int kModelSlots = 4096;
    static constexpr int kObjectSlots = 16384;
    static constexpr int kClassicObjectLimit = 4096;
    static constexpr int kGroundBoxSlots = 2048;
    static constexpr int kSoundSlots = 512;
    static constexpr int kTruckCount = 9;
    static constexpr int kExtendedCourses = 4;
    static constexpr int kLoadErrorCapacity = 320;
    static constexpr int kNoticeCapacity = 400;
    static constexpr int kCommentCapacity = 80;
    static constexpr int kWorldNameCapacity = 21;
    static constexpr int kTrackNameCapacity = 32;
    static constexpr int kBitmapNameCapacity = 29;
    static constexpr int kSourcePathCapacity = 260;

    CTrackPOD();
    ~CTrackPOD();
    CTrackPOD(const CTrackPOD&) = delete;
    CTrackPOD& operator=(const CTrackPOD&) = delete;

    // Frees everything the track holds and restores a new track. The source
    // path, game flags, omit-RAW flag, HD decoder, sound theme, weather mask,
    // height check result and progress sink stay.
    void ResetToNewTrack();
    // ResetToNewTrack, and the settings it keeps back to a new track's: what
    // the track holds afterwards owes nothing to what it held before.
    void ResetAll();

    bool IsVersion6Track() const { return version6; }
    bool IsTall() const { return tall; }
    bool IsMTM2() const { return (gameFlags & 1) != 0; }
    int GetWorldCells() const { return worldCells; }
    // 16,384 on a version-6 track, else 4,096.
    int GetObjectLimit() const { return version6 ? kObjectSlots : kClassicObjectLimit; }

    // The situation file's "*** Cylinders ***" lines, kept verbatim.
    void AppendCylinderLine(std::string_view text);
    void ClearCylinderLines();
    const std::string& GetCylinderLines() const { return cylinderLines; }

    void ClearLeadInLanes();
    int GetPodEntryCount() const { return static_cast<int>(podDirectory.size()); }
    void SetProgressSink(platform::ProgressSink* sink) { progress = sink; }
    platform::ProgressSink* GetProgressSink() const { return progress; }
    void SetHDTextureCallback(HDTextureDecoder decoder) { hdDecoder = std::move(decoder); }
    const HDTextureDecoder& GetHDTextureCallback() const { return hdDecoder; }

    // Texts for the document; the notices are null when empty.
    const std::string& GetLoadError() const { return loadError; }
    void SetLoadError(std::string_view text);
    const char* GetHeightsNotice() const { return heightsNotice.empty() ? nullptr : heightsNotice.c_str(); }
    const char* GetRaceRulesNotice() const
    {
        return raceRulesNotice.empty() ? nullptr : raceRulesNotice.c_str();
    }
    const char* GetTerrainModeNotice() const { return terrainModeNotice; }
    // What the last load could not read, or read but may show wrongly, for
    // the document to show once the load has finished. A text already held
    // is not added again; at most kMaxLoadWarnings are kept. The readers'
    // texts are bounded (the longest, a vegetation note with every sentence
    // it can hold, stays under 2,600 characters), so none is cut; the cut to
    // kLoadWarningCapacity - 1 characters only bounds what no reader makes.
    static constexpr std::size_t kMaxLoadWarnings = 20;
    static constexpr std::size_t kLoadWarningCapacity = 4096;
    void AddLoadWarning(std::string_view text);
    const std::vector<std::string>& GetLoadWarnings() const { return loadWarnings; }

    // Lowest and highest height of everything the track stands on, 1/128 ft.
    void GetHeightRange(int32_t& lowest, int32_t& highest) const;
    // The terrain's height step and base: 128 and 0 unless the track is tall.
    void UpdateHeightScale();

    // The Rozoz-I-Dizuv road network, made on first use and kept at the world size.
    CRoadNetwork& GetRoadNetwork();
    bool HasRoads() const;

    // Look-ups by the shared name rule; -1 when none matches.
    int FindModel(std::string_view name) const;
    int FindSound(std::string_view name) const;

    // Names.
    void SetTrackName(std::string_view text);
    void UpdateWorldNameFromTrackName();
    bool SetWorldName(std::string_view text);
    void SetWorldNameFromTrackName();
    void UpdateWorldNameAutoFlag();
    void SetComment(std::string_view text);
    std::string GetBrowseBitmapName() const;
    std::string GetIconBitmapName() const;
    std::string GetInfoPhotoName() const;
    std::string GetHDArtName(int index) const;

    // Blobs of the pod entries; the tags are stored as MakeExtTag makes them.
    void SetTerrainDetailNormal(platform::Blob blob, std::string_view extension);
    void SetTerrainMask(platform::Blob blob, std::string_view extension);
    void SetWaterDetailNormal(platform::Blob blob, std::string_view extension);
    void SetWaterMask(platform::Blob blob, std::string_view extension);
    void SetHDArt(int index, platform::Blob blob, std::string_view extension);
    // Keeps a copy of exactly 32,768 (fog map) or 4,096 (fog table) bytes; an
    // empty span frees it, a shorter one is refused.
    bool SetFogMap(std::span<const uint8_t> bytes);
    bool SetFogTable(std::span<const uint8_t> bytes);

    // Race type and rules.
    void SetRaceType(int type);
    void SetRaceRules(int mode, int flag);
    // 0 refused, 1 set, 2 set and another course lost the lane.
    int SetLeadInLane(int course, int lane);
    int GetLeadInLane(int course) const;
    bool HasLeadIns() const;

    // Water level and ceilings, in 0.5-ft steps.
    int32_t GetMaxWaterLevel() const;
    int32_t GetMaxLakeHeight() const;
    void SetWaterLevel(int32_t level);
    int32_t GetWaterLevel() const { return waterLevel * 4 + waterLevelRemainder; }

    // The stadium's anchor under the backdrop model's lowest point.
    void UpdateArenaAnchor();
    int GetArenaGroundHeight() const;

    // The ground pattern.
    void ClearGroundPattern();
    void SetGroundPattern(std::string_view name, int width, int height, std::span<const uint16_t> cells);
    uint16_t GetGroundPatternCell(int x, int y) const;
    bool ApplyGroundPattern(std::string_view name, int width, int height, std::span<const uint16_t> cells,
                            std::vector<TileChange>& changes);
    void FillEmptyCellsWithGroundPattern(int fromX, int fromY);

    // The ground for the lake solver, with the lake height ceiling; lowest
    // holds cells^2 values. False when the terrain cannot describe it.
    bool FillLakeGround(LakeGround& ground, std::span<int32_t> lowest);
    // Hands the lakes the notches the waterfalls cut into them.
    void RefreshLakeWaterfallData();
    // A ground and water sampler for the waterfall geometry; context must
    // outlive the sampler.
    bool GetWaterfallSampler(WaterfallSampler& sampler, WaterfallSamplerContext& context);

    // The project file (".oml"). Loading resets the track first; on failure the
    // reason, when there is one, is in the load error text.
    bool LoadBinary(const std::filesystem::path& path);
    bool LoadBinaryFromBytes(std::span<const uint8_t> bytes);
    // Writes the file at path, without the checks of Save.
    bool SaveBinary(const std::filesystem::path& path);
    bool SaveBinaryToBytes(std::vector<uint8_t>& bytes);
    // At least the size SaveBinaryToBytes writes with a vegetation file of
    // vegetationBytes; what the save reserves.
    std::size_t EstimateProjectFileSize(std::size_t vegetationBytes) const;
    // Writes a new file beside path and moves it over path only when the
    // whole write succeeded; the old file is untouched otherwise.
    bool Save(const std::filesystem::path& path);
    // Whether the track can be stored at all; the reason when not.
    bool CanSave(std::string* reason = nullptr) const;
    // The lowest project file version that holds everything the track uses.
    int ChooseProjectFileVersion() const;
    bool ReadGroundPatternChunk(platform::ByteReader& in);
    void WriteGroundPatternChunk(platform::ByteWriter& out) const;
    // Set while a load or save runs on the worker: the user asked it to stop.
    void SetCancelFlag(const std::atomic<bool>* flag) { cancel = flag; }

    // The art and models the track names, from the user's Art and Models
    // folders; the report lists what could not be loaded.
    bool LoadTextures(const std::string& artFolder, std::string& report);
    bool LoadModels(const std::string& modelsFolder, const std::string& artFolder, std::string& report);
    bool LoadModelTextures(const CTrackModel& model, const std::string& artFolder, std::string& report);
    bool ReloadModelTextures(const std::string& artFolder, std::string& report);
    bool ReloadModel(CTrackModel& model, const std::string& artFolder, std::string& report);
    // One palette (B, G, R, 0 per entry) for all the track's art in the Art
    // folder; false, with palette untouched, when no texture could be read or
    // the user stopped it.
    bool BuildOptimizedPalette(std::span<uint8_t, 1024> palette, const std::string& artFolder);

    // Sets the track's kind (Classic or version 6, tall or not) and world size,
    // keeping every part of the track consistent; false leaves it unchanged.
    bool SetWorldSize(bool version6Track, int cells, bool tallTrack);
    // Turns a 256-cell track into a 512-cell version-6 track with everything
    // kept in the top-left quarter; false (track unchanged) with the message.
    bool EnlargeWorldTo512(EnlargeWorldReport& report);
    // The highest crest a waterfall may have, in 0.5-ft steps.
    int32_t GetCrestHeightLimit() const;

    // Every 16-bit height and ground-box height fits in 0..0xFFFF.
    bool HeightsFit16Bit() const;

    // Texture slots.
    int FindTerrainTexture(std::string_view name) const;
    int FindModelTexture(std::string_view name) const;
    int FindModelTextureOrRaw(std::string_view name) const;
    int GetHighestTextureIndex() const;
    void CountModelTextureUses(std::span<int32_t, kModelTextureSlots> counts) const;
    void RemoveTextureFromGroundPattern(int slot);
    bool GroundPatternUsesTexture(int slot) const;
    // Translates a legacy terrain texture's pixels into the track palette,
    // with the .ACT beside its .RAW in the art folder or the default palette.
    void RemapTerrainTexture(int slot, const std::string& artFolder);

    // Objects.
    int CountCheckpoints() const;
    int32_t GetHighestObject() const;
    int32_t GetHighestObjectAboveGround() const;
    void GetObjectClearance(const TrackObject& object, int32_t& whole, int32_t& fraction);
    void StoreObjectClearance(TrackObject& object);
    void PlaceObjectOnGround(TrackObject& object);
    void UpdateObjectClearances();

    // Ground boxes and their per-cell layers. cellRecords holds cells^2
    // records of 12 bytes (the six texture words).
    void BuildGroundBoxLayers8(std::span<uint8_t> cellRecords);
    void BuildGroundBoxLayers16(std::span<uint16_t> lowSamples, std::span<uint16_t> highSamples,
                                std::span<uint8_t> cellRecords, int step, int base) const;
    void BuildGroundBoxes8(std::span<const uint8_t> cellRecords);
    void BuildGroundBoxes16(std::span<const uint16_t> lowSamples, std::span<const uint16_t> highSamples,
                            std::span<const uint8_t> cellRecords, int step, int base);
    uint8_t* GroundBoxLowAt(int x, int z);
    uint8_t* GroundBoxHighAt(int x, int z);
    std::span<uint8_t> GetGroundBoxLowLayer() { return groundBoxLow; }
    std::span<uint8_t> GetGroundBoxHighLayer() { return groundBoxHigh; }

    // Lighting.
    void ComputeShadeMap(const SunVector& sun, int32_t ambient, std::span<uint8_t> out);
    void SetLighting(const SunVector& sun, int32_t ambient);

    // The version record text for Write POD; appended at the writer's position.
    std::size_t WriteVersionRecord(platform::ByteWriter& out, const VersionRecordOptions& options) const;

    // ---- Loading a track from a pod: src/pod/TrackPODLoad.cpp ----
    // Track n of the pod (its situation files counted from 0 in directory
    // order), with everything the game would use. False leaves a new track
    // with the reason, when there is one, in the load error text (or the
    // vegetation reader's text); nothing of the pod stays in the track.
    bool Load(const std::filesystem::path& podPath, int trackNumber);
    // The same from an opened pod; podPath is kept as the track's path.
    bool LoadFromPod(const PodFile& file, std::string_view podPath, int trackNumber);
    // A lakes file image as the lakes and a cells x cells stored map; no
    // value when the file is refused or holds no map. A map chunk the file
    // damaged is not taken: an empty map comes back (the lakes are then
    // solved from their seeds) and a load warning says so.
    std::optional<std::vector<uint8_t>> ReadLakesFromPod(std::span<const uint8_t> bytes);
    void ReadWaterfallsFromPod(std::span<const uint8_t> bytes);
    // Solves the lakes and keeps the pod's map when it differs; an empty map
    // only solves them, none does nothing.
    void RebuildLakesAfterLoad(const std::vector<uint8_t>* storedMap);
    // Ends the provisional tall state of a version-6 track read from a pod:
    // tall only when a height or water level needs it.
    void SetVersion6TallAsNeeded();

    // ---- Race rules on load: src/pod/TrackPODRaceRules.cpp ----
    // The checkpoint objects in slot order, as many as entries holds; returns
    // how many there are in all.
    int CollectCheckpoints(std::span<CheckpointEntry> entries) const;
    // Takes a race rules file back into the track when it still describes
    // the track's checkpoint objects exactly; otherwise leaves the notice.
    // bytes none: the entry could not be read.
    bool ApplyRaceRules(const std::vector<uint8_t>* bytes, std::string_view entryName);
    static constexpr std::size_t kRaceRulesNoticeCapacity = 400;

    // ---- Pod extraction and editable copies: src/pod/PodExtract.cpp ----
    // Copies the pod's ART\ and MODELS\ entries into the two folders; the
    // number of files written, or -1 when nothing could be done. Each list of
    // the report holds at most reportSize characters.
    int ExtractPodComponents(const std::string& artFolder, const std::string& modelsFolder,
                             ExtractionReport& report, std::size_t reportSize, bool editableCopy);
    bool MakeEditableCopy(std::string& error, std::size_t errorSize = 1024);
    int64_t GetLegacyFallbackSize(const std::string& artFolder, int64_t& terrainBytes,
                                  int64_t& modelBytes) const;
    int FindSurfaceMeshesToLose(const std::filesystem::path& podPath, std::string& list,
                                std::size_t size) const;

    // ---- The pod archive and the game's track files: src/pod/TrackPOD*.cpp ----
    // The kept directory's entry of that name (upper case): a name with a
    // backslash is compared whole, one without only with the part after an
    // entry's first backslash. The first match wins; size 0 counts as none.
    std::optional<PodEntry> FindPodEntry(std::string_view name) const;
    // The entry's bytes when its size is 1..cap; none otherwise or on a short read.
    std::optional<std::vector<uint8_t>> ReadEntryBlob(const PodFile& file, const PodEntry& entry,
                                                      uint64_t cap) const;
    // The name when the pod holds it, else its ".RAW", ".PNG" or ".TGA" form that it holds.
    std::string ResolvePodTextureName(std::string_view name) const;
    // HD picture index (0 browse, 1 icon, 2 info photo) from the ".PNG" or ".TGA" form of name.
    bool ReadPodHDArt(const PodFile& file, int index, std::string_view name);
    // The ".PNG", else ".TGA" entry of the name's stem as the texture's HD source.
    void ReadHDSource(const PodFile& file, TextureEntry& texture, std::string_view name);
    // A picture the loader keeps as bytes (and writes into the next pod as
    // they are) is checked as the decoder would check it; a damaged one adds
    // a load warning naming what it is ("tree mask") and the entry.
    void CheckKeptPicture(std::string_view what, std::string_view entryName, std::span<const uint8_t> bytes);
    // The colours of a legacy texture: the pod's ".ACT" of the name's stem,
    // else the built-in palette; a ".ACT" too short to use adds a load
    // warning that names the texture.
    std::array<uint8_t, 768> ReadPodTexturePalette(const PodFile& file, std::string_view name,
                                                   std::string_view textureName);
    // The custom sounds the objects and waterfalls name ("SOUND\" + name)
    // that the pod holds, looping when the pod holds their ".KLP"; a load
    // warning names the pod's sounds that nothing names, which the next pod
    // will not hold.
    void ReadPodSounds(const PodFile& file);

    // Heights, terrain mode and ground boxes from a pod.
    void ApplyVersion6HeightScale(int step, int base);
    // The same for a world already made a tall version-6 one of its size
    // (SetWorldSize(true, cells, true)), which is not made again.
    void KeepVersion6HeightScale(int step, int base);
    void ResolveTerrainModeFromOmv(const std::string* record, int64_t heightFileSize);
    void LoadHeightsPng(const std::string* record, std::string_view pngName,
                        const std::vector<uint8_t>* bytes, std::string_view reasonWithoutBytes,
                        bool heightFileRead, int64_t declaredSize);
    // spareHeights: memory the heights may take (that of the heights the track held).
    bool LoadVersion6Heights(const std::string* record, std::string_view name,
                             const std::vector<uint8_t>* bytes, int step, int base, std::string& reason,
                             std::size_t reasonSize = 160, std::vector<int32_t>* spareHeights = nullptr);
    // The same from the pod's entry itself: a .RAW map's samples are read a
    // run at a time straight into the heights, never held whole. A read that
    // fails gives false with an empty reason.
    bool LoadVersion6Heights(const std::string* record, std::string_view name, const PodFile& file,
                             const PodEntry& entry, int step, int base, std::string& reason,
                             std::size_t reasonSize = 160, std::vector<int32_t>* spareHeights = nullptr);
    void LoadGroundBoxes(const PodFile& file, std::string_view heightFileName);
    bool BuildGroundBoxesFromLayers(std::span<const uint8_t> low, std::span<const uint8_t> high,
                                    std::span<const uint8_t> cellRecords, std::string_view lowName,
                                    std::string_view highName, int step, int base, std::string& error,
                                    std::size_t errorSize = 200);

    // The situation file: written at the writer's position (returns the bytes
    // written) and read leniently from an entry.
    std::size_t WriteSituationFile(platform::ByteWriter& out) const;
    void ReadSituationFile(PodEntryStream& in);

    // The level file and its data files.
    std::size_t WriteLevelFile(platform::ByteWriter& out) const;
    std::size_t WriteTextureAnimations(platform::ByteWriter& out, PodBuildReports* reports = nullptr) const;
    std::size_t WriteTextureList(platform::ByteWriter& out) const;
    std::size_t WriteTextureTypes(platform::ByteWriter& out) const;
    void LoadLevelFile(PodEntryStream& in);
    void ReadTextureList(PodEntryStream& in);
    // A terrain texture of that name (upper case) in the form the pod holds
    // it: its pixels in the track palette, or an HD picture to decode later;
    // none when the pod has no usable entry.
    std::unique_ptr<TextureEntry> ReadPodTerrainTexture(const PodFile& file, const std::string& name);
    void ReadTextureTypes(PodEntryStream& in);
    // A ".ANI" entry from the current position into the texture animations;
    // frames are found by their terrain texture names.
    void ReadTextureAnimations(PodEntryStream& in, std::string_view entryName);
    int32_t ReadLevelLighting(PodEntryStream& in);

    // A track of the Kestrav editor from its loose game files (the situation
    // file in WORLD, the level file in LEVELS, the data files in DATA): read
    // into this track as a new MTM2 track under a world name no track of the
    // tree uses. False with one message in error, and the track is a new
    // track again. Its steps: the level file with the data files it names,
    // then the situation file after its first line.
    bool CloneKestravTrack(const std::filesystem::path& situationFile, std::string& error);
    bool CloneLevelFiles(KestravSource& source, std::string& error);
    bool CloneSituationSections(KestravSource& source, std::string& error);

    // ---- The track's data ----
    TrackPalette palette;
    SlotTable<TextureEntry> terrainTextures{kTerrainTextureSlots};
    SlotTable<TextureEntry> modelTextures{kModelTextureSlots};
    SlotTable<CTrackModel> models{kModelSlots};
    SlotTable<TrackObject> objects{kObjectSlots};
    CourseList mainCourse;
    std::array<std::unique_ptr<CourseList>, kExtendedCourses> extendedCourses; // courses 1..4
    CTerrainGrid terrain;
    std::array<TruckEntry, kTruckCount> trucks;
    std::unique_ptr<CTrackModel> backdropModel;
    TextureEntry skyTexture;
    SlotTable<GroundBox> groundBoxes{kGroundBoxSlots};
    SlotTable<SoundEntry> sounds{kSoundSlots};
    TextureAnimationList textureAnimations;

    // The situation file's "*** Stadium ***" values (cells), also called the arena.
    bool stadiumFlag = false;
    int16_t stadiumX = 127;
    int16_t stadiumZ = 127;
    int16_t stadiumSx = 18;
    int16_t stadiumSz = 18;
    int16_t stadiumAnchorDx = 0;
    int16_t stadiumAnchorDz = 0;
    // The project file's arena form holds 23 characters of the backdrop's
    // name and the loaded name fills them: a longer name was cut.
    bool backdropNameMayBeCut = false;

    std::string cylinderLines;
    int32_t cylinderCount = 0;
    LoadCounters loadCounters;
    std::string sourcePath;
    TrackLighting lighting;
    std::string comment; // the label of the pod the track is written to
    std::vector<PodEntry> podDirectory;
    // While a pod opens: the index of podDirectory that FindPodEntry uses.
    const PodNameIndex* podNameIndex = nullptr;
    std::unique_ptr<std::string> keptVersionRecord;
    const char* terrainModeNotice = nullptr;
    int32_t podHeightFileSize = -1;
    int32_t podHeightReadResult = 0; // 0 as expected, -1 damaged, 1 read as an 8-bit map
    std::string loadError;
    // Messages of a pod load for the user (height file damaged or read as 8-bit).
    std::vector<LoadNotice> loadNotices;
    // Situation-file model loads of this reader run.
    int32_t situationModelsLoaded = 0;
    // Height scale given by a pod's or imported track's version record.
    bool podHeightScaleSet = false;
    int32_t podHeightStep = 128;
    int32_t podHeightBase = 0;
    bool podOwnHeightMap = false;
    std::string podHeightMapName; // the version record's terrainHeightMap of a pod track
    std::string podMusicEntry;    // the entry a pod track's music was read from
    bool version6 = false;
    int32_t heightCheckResult = 0;
    int32_t worldCells = 256;
    GroundPattern groundPattern;
    bool tall = false;
    bool storeHeightsAsPng = false;
    std::string heightsNotice;
    std::string worldName = "ORMEL";
    bool worldNameAuto = true;
    std::string trackName = "new track";
    std::string locale = "Ormelville USA";
    std::string browseBitmapName;
    std::string iconBitmapName; // the zoom bitmap on MTM1 tracks
    int32_t raceType = kRaceCircuit;
    int32_t raceRulesMode = kRaceRulesNone;
    int32_t raceRulesFlag = 1;
    std::string raceRulesNotice;
    int32_t waterLevel = 0;          // whole 2-ft steps
    int32_t waterLevelRemainder = 0; // 0..3 quarter steps
    uint32_t gameFlags = 0;          // bit 0: MTM2
    bool omitRawFallback = false;
    int32_t soundTheme = 14;
    uint32_t weatherMask = 0xFFFF;
    platform::Blob fogMap;   // exactly 32,768 bytes, or absent
    platform::Blob fogTable; // exactly 4,096 bytes, or absent
    platform::Blob browseBitmap;
    platform::Blob iconBitmap;
    platform::Blob music;
    platform::Blob levelText;
    platform::Blob infoPhoto;
    platform::Blob infoDescription;
    std::array<TaggedBlob, 3> hdArt; // browse, icon or zoom, info photo
    TaggedBlob terrainDetailNormalMap;
    TaggedBlob terrainMask;
    TaggedBlob waterDetailNormalMap;
    TaggedBlob waterMask;
    CVegetation vegetation;
    CLakeSet lakes;
    CWaterfallList waterfalls;
    CWallList walls;
    // Names the pieces of the paint sets the roads use while the project is written.
    PieceNameLookup pieceNameLookup;
    // Lake-map state.
    bool keepStoredLakeMap = false;
    int32_t storedLakeMapDifferences = 0;
    bool roadNetworkNeedsReport = false;
    bool groundPatternUnreadable = false;
    // The lane (0 or 1) whose lead-in each course is, or -1; only 2..4 used.
    std::array<int32_t, 5> leadInLanes{-1, -1, -1, -1, -1};

private:
    void SetNewTrackDefaults();
    // The version-6 heights from the bytes of the map or from a stream over its entry.
    bool BuildVersion6Heights(const std::string* record, std::string_view name,
                              const std::vector<uint8_t>* bytes, PodEntryStream* stream, int step, int base,
                              std::string& reason, std::size_t reasonSize,
                              std::vector<int32_t>* spareHeights);

    std::unique_ptr<CRoadNetwork> roadNetwork;
    void ClearTables();

    std::vector<uint8_t> groundBoxLow;  // cells^2, low height >> 8
    std::vector<uint8_t> groundBoxHigh; // cells^2, high height >> 8
    uint8_t dummyLayerByte = 0;
    HDTextureDecoder hdDecoder;
    platform::ProgressSink* progress = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    std::vector<std::string> loadWarnings;

    // The terrain's own lowest and highest (its heights only), the costly part
    // of the height range; a loader that knows the terrain is unchanged
    // measures it once and hands it to both scale updates.
    struct TerrainHeightSpan
    {
        int32_t lowest = 0;
        int32_t highest = 0;
        bool any = false;
    };
    TerrainHeightSpan MeasureTerrainHeights() const;
    // HeightsFit16Bit with the terrain's span already known.
    bool HeightsFit16Bit(const TerrainHeightSpan& terrainSpan) const;
    void GetHeightRange(const TerrainHeightSpan& terrainSpan, int32_t& lowest, int32_t& highest) const;
    void UpdateHeightScale(const TerrainHeightSpan* terrainSpan);
    // SetWorldSize; without updateScale the caller brings the scale up to date.
    // knownSpan: the terrain's span, when the caller has it. terrainReadNext:
    // the loader reads a terrain record next, which resets the grid and its
    // mode, so a grid of 8-bit heights is not switched to 16 bits first.
    bool ApplyWorldSize(bool version6Track, int cells, bool tallTrack, bool updateScale,
                        const TerrainHeightSpan* knownSpan = nullptr, bool terrainReadNext = false);
    // Room for the ground box layers of a world of the given side; false when memory runs out.
    bool ReserveGroundBoxLayers(int cells);

    // spareObjects: objects of the replaced track whose memory the objects read take.
    bool ReadProjectSections(platform::ByteReader& in, bool& worldWasResized,
                             HeightsBlockExtras& heightsBlock,
                             std::vector<std::unique_ptr<TrackObject>>& spareObjects);
    bool WriteProjectSections(platform::ByteWriter& out, int version,
                              std::span<const uint8_t> vegetationImage, const std::vector<bool>& keepSound);
    std::vector<bool> SoundsInUse() const;
    void ReportProgress(int position) const;
    bool StopRequested() const;
};
