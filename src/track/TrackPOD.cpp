/*
 * Puts a track into its new-track state, reports the heights it spans, and passes ground and
 * waterfall data to the water code. The constructor and both resets share one set of defaults, and
 * the resets also empty the tables, blobs and load results. worldCells, version6 and tall tie the
 * parts together: the first sizes the per-cell data, the second decides whether water counts
 * towards the height range, and the third decides whether the terrain's height scale is computed
 * or fixed. For a tall track the scale comes from measuring the terrain, widening that span with
 * ground boxes and water, then choosing a step and base.
 */
#include "track/TrackPOD.h"

#include "pod/HeightScale.h"
#include "track/Units.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr const char* kSkyTextureName = "ART\\EARTHSKY.RAW";
constexpr int kSkyTextureSide = 64;

constexpr const char* kTruckFiles[CTrackPOD::kTruckCount] = {
    "powerbig.trk", "bigfoot.trk",  "grave.trk",   "boogey.trk",   "wildfoot.trk",
    "bearfoot.trk", "snakebit.trk", "rampage.trk", "overkill.trk",
};

// The capacity counts one place more than is kept, so 320 keeps at most 319 characters. It must be
// at least 1, because 0 - 1 wraps to the largest size and nothing would be cut.
std::string Cut(std::string_view text, std::size_t capacity)
{
    return std::string(text.substr(0, std::min(text.size(), capacity - 1)));
}

} // namespace

CTrackPOD::CTrackPOD()
{
    palette.Init();
    // The callback holds this object's address, which stays right because the class can be neither
    // copied nor assigned.
    terrain.SetChangeCallback([this] { UpdateHeightScale(); });
    SetNewTrackDefaults();
    try {
        groundBoxLow.assign(std::size_t(256) * 256, 0);
        groundBoxHigh.assign(std::size_t(256) * 256, 0);
    } catch (const std::bad_alloc&) {
        // The accessors hand out a dummy byte while a layer is missing.
        groundBoxLow.clear();
        // Both layers are emptied even if only the second allocation failed, so one is never
        // present without the other.
        groundBoxHigh.clear();
    }
}

CTrackPOD::~CTrackPOD() = default;

// The values a new track and a reset track share.
void CTrackPOD::SetNewTrackDefaults()
{
    for (int i = 0; i < kTruckCount; ++i) {
        // A fresh entry comes first, so nothing of a replaced truck survives beside the stock file
        // name.
        trucks[i] = TruckEntry{};
        trucks[i].SetFileName(kTruckFiles[i]);
    }
    skyTexture.Set(kSkyTextureName, kSkyTextureSide, kSkyTextureSide, nullptr);
    stadiumFlag = false;
    stadiumX = 127;
    stadiumZ = 127;
    stadiumSx = 18;
    stadiumSz = 18;
    stadiumAnchorDx = 0;
    stadiumAnchorDz = 0;
    trackName = "new track";
    worldName = "ORMEL";
    locale = "Ormelville USA";
    worldNameAuto = true;
    raceRulesNotice.clear();
    raceType = kRaceCircuit;
    raceRulesMode = kRaceRulesNone;
    raceRulesFlag = 1;
    // The two parts form one level, waterLevel * 4 + waterLevelRemainder, so they are zeroed
    // together. For example, 3 and 2 mean 14 half-foot steps, or 7 ft.
    waterLevel = 0;
    waterLevelRemainder = 0;
    lighting = TrackLighting{};
    groundPattern = GroundPattern{};
    ClearLeadInLanes();
}

void CTrackPOD::ClearTables()
{
    terrainTextures.Clear();
    objects.Clear();
    models.Clear();
    modelTextures.Clear();
    for (auto& course : extendedCourses)
        course.reset();
    groundBoxes.Clear();
    sounds.Clear();
}

void CTrackPOD::ResetToNewTrack()
{
    loadCounters = LoadCounters{};
    ClearCylinderLines();
    version6 = false;
    tall = false;

    terrain.SetHeightStepAndBase(128, 0);
    loadError.clear();
    loadWarnings.clear();
    backdropNameMayBeCut = false;
    loadNotices.clear();
    situationModelsLoaded = 0;
    podHeightScaleSet = false;
    podOwnHeightMap = false;
    podHeightStep = 128;
    podHeightBase = 0;

    podDirectory.clear();
    // The pointer is not owned and refers to an index of podDirectory, so it is dropped along with
    // the entries.
    podNameIndex = nullptr;
    podMusicEntry.clear();
    ClearTables();
    comment.clear();

    // Shrink back to a 256-cell world; when that cannot be done the track
    // keeps its 512 cells and stays a version-6 track. The grid's arrays are
    // filled once, by the shrinking reset or by the reset further down.
    bool terrainReset = false;
    // The conditions run in this order on purpose: if there is no room for the layers, the grid
    // has not been touched yet and keeps its size.
    if (terrain.GetCells() != 256 && ReserveGroundBoxLayers(256) && terrain.Reset(256)) {
        terrainReset = true;
        groundBoxLow.resize(std::size_t(256) * 256);
        groundBoxHigh.resize(std::size_t(256) * 256);
    }
    // The size is read back from the grid rather than assumed, since the shrink may have failed.
    // Everything below that is sized per cell relies on this value.
    worldCells = terrain.GetCells();
    if (worldCells != 256)
        version6 = true;
    std::fill(groundBoxLow.begin(), groundBoxLow.end(), 0);
    std::fill(groundBoxHigh.begin(), groundBoxHigh.end(), 0);

    palette.Reset();
    if (!terrainReset)
        terrain.Reset();
    terrain.SetMaxHeight(kOrdinaryMaxHeight);

    mainCourse.Clear();
    textureAnimations.Clear();
    backdropModel.reset();

    SetNewTrackDefaults();

    fogMap.reset();
    fogTable.reset();

    browseBitmap.reset();
    iconBitmap.reset();
    music.reset();
    levelText.reset();
    terrainDetailNormalMap = TaggedBlob{};
    terrainMask = TaggedBlob{};
    waterDetailNormalMap = TaggedBlob{};
    waterMask = TaggedBlob{};

    // The vegetation and water parts take the settled worldCells, so these calls must stay below
    // the block that shrinks the grid.
    vegetation.SetWorldSize(worldCells);
    vegetation.Clear();
    lakes.SetWorldSize(worldCells);
    lakes.Clear();
    waterfalls.SetWorldSize(worldCells);
    waterfalls.Clear();
    walls.SetWorldSize(worldCells);
    walls.Clear();
    keepStoredLakeMap = false;
    storedLakeMapDifferences = 0;
    roadNetworkNeedsReport = false;
    if (roadNetwork)
        roadNetwork->SetGridSize(worldCells);
    groundPatternUnreadable = false;

    for (auto& art : hdArt)
        art = TaggedBlob{};
    infoPhoto.reset();
    infoDescription.reset();
    browseBitmapName.clear();
    iconBitmapName.clear();

    keptVersionRecord.reset();
    terrainModeNotice = nullptr;
    podHeightFileSize = -1;
    podHeightReadResult = 0;
    storeHeightsAsPng = false;
    heightsNotice.clear();
}

void CTrackPOD::ResetAll()
{
    // This runs first and leaves the fields below alone, so they are set here. The HD decoder,
    // progress sink and cancel flag are changed by neither reset.
    ResetToNewTrack();
    sourcePath.clear();
    gameFlags = 0;
    omitRawFallback = false;
    soundTheme = 14;
    weatherMask = 0xFFFF;
    heightCheckResult = 0;
    podHeightMapName.clear();
}

CRoadNetwork& CTrackPOD::GetRoadNetwork()
{
    if (!roadNetwork)
        roadNetwork = std::make_unique<CRoadNetwork>();
    // The size is compared on every call, so a world resized since the last call is caught here
    // even if nobody told the network.
    if (roadNetwork->GetGridSize() != worldCells)
        roadNetwork->SetGridSize(worldCells);
    return *roadNetwork;
}

bool CTrackPOD::HasRoads() const
{
    // Being const, this never creates a network. One still at another world size counts as having
    // no roads until GetRoadNetwork or a reset resizes it.
    return roadNetwork && roadNetwork->GetGridSize() == worldCells && roadNetwork->HasGrids() &&
           roadNetwork->HasUsedRoad();
}

void CTrackPOD::AppendCylinderLine(std::string_view text)
{
    // cylinderCount is not raised here, although ClearCylinderLines zeroes it; whoever appends
    // lines keeps the count.
    cylinderLines.append(text);
    cylinderLines.append("\r\n");
}

void CTrackPOD::ClearCylinderLines()
{
    // Swapping with an empty string gives the memory back, which clear() need not do.
    std::string().swap(cylinderLines);
    cylinderCount = 0;
}

void CTrackPOD::ClearLeadInLanes()
{
    leadInLanes.fill(-1);
}

void CTrackPOD::SetLoadError(std::string_view text)
{
    loadError = Cut(text, kLoadErrorCapacity);
}

void CTrackPOD::AddLoadWarning(std::string_view text)
{
    // The text is cut before it is compared, so two texts that differ only after character 4,095
    // count as the same warning.
    std::string kept = Cut(text, kLoadWarningCapacity);
    if (kept.empty() || loadWarnings.size() >= kMaxLoadWarnings ||
        std::find(loadWarnings.begin(), loadWarnings.end(), kept) != loadWarnings.end())
        return;
    loadWarnings.push_back(std::move(kept));
}

CTrackPOD::TerrainHeightSpan CTrackPOD::MeasureTerrainHeights() const
{
    TerrainHeightSpan span;
    // Only the terrain's lowest and highest matter, found in one plain pass.
    const std::size_t n = std::size_t(terrain.GetCells()) * terrain.GetCells();
    // The scale brings each storage form to 1/128 ft. An 8-bit height is worth 256 of these, or 2
    // ft, so 10 becomes 2,560. An empty range leaves span.any false.
    auto takeRange = [&](auto first, auto last, int32_t scale) {
        if (first == last)
            return;
        // Blocks of a fixed length, written so that the compiler can do each
        // block's comparisons many at a time.
        constexpr std::ptrdiff_t kBlock = 1024;
        int32_t low = *first;
        int32_t high = *first;
        auto at = first;
        for (; last - at >= kBlock; at += kBlock) {
            for (std::ptrdiff_t k = 0; k < kBlock; ++k) {
                const int32_t v = at[k];
                low = v < low ? v : low;
                high = v > high ? v : high;
            }
        }
        for (; at != last; ++at) {
            const int32_t v = *at;
            low = v < low ? v : low;
            high = v > high ? v : high;
        }
        span = {low * scale, high * scale, true};
    };
    // The finest heights present are used: the full map with 16 values per cell, then one 16-bit
    // value per cell, then the 8-bit ones. A 256-cell world has 65,536 cells and so 1,048,576
    // full-map values.
    if (const int32_t* fine = terrain.GetFullMapHeights())
        takeRange(fine, fine + n * 16, 1);
    else if (const int32_t* heights = terrain.GetHeights16())
        takeRange(heights, heights + n, 1);
    else
        takeRange(terrain.GetHeights8(), terrain.GetHeights8() + n, 256);
    return span;
}

void CTrackPOD::GetHeightRange(int32_t& lowest, int32_t& highest) const
{
    GetHeightRange(MeasureTerrainHeights(), lowest, highest);
}

void CTrackPOD::GetHeightRange(const TerrainHeightSpan& terrainSpan, int32_t& lowest, int32_t& highest) const
{
    int count = 0;
    lowest = 0;
    highest = 0;
    auto take = [&](int32_t value) {
        // While nothing has been counted, the value replaces the starting zeros. Otherwise a track
        // whose lowest height is 5,000 would report 0.
        if (count == 0) {
            lowest = value;
            highest = value;
        }
        ExtendHeightRange(lowest, highest, count, value);
    };
    if (terrainSpan.any) {
        take(terrainSpan.lowest);
        take(terrainSpan.highest);
    }

    for (std::size_t i = 0; i < groundBoxes.Capacity(); ++i) {
        const GroundBox* box = groundBoxes.Get(static_cast<long>(i));
        // Empty slots and boxes with a high height of 0 add nothing, not even their low height.
        if (!box || box->highHeight == 0)
            continue;
        // A box's low height only counts for the lowest, its high height only for the highest.
        if (count == 0) {
            lowest = box->lowHeight;
            highest = box->highHeight;
        }
        lowest = std::min(lowest, box->lowHeight);
        highest = std::max(highest, box->highHeight);
        ++count;
    }

    if (version6) {
        // Water heights are 0.5-ft steps; x 64 gives 1/128 ft.
        const int32_t level = GetWaterLevel();
        // A level of 0 is left out, so it cannot pull the lowest down to 0. A level of 14 gives
        // 896, which is 7 ft.
        if (level > 0)
            take(level * 64);
        for (int i = 0; i < std::min(lakes.GetCount(), CLakeSet::kMaxLakes); ++i)
            if (const LakeEntry* lake = lakes.GetLake(i))
                take(lake->waterHeight * 64);
        for (int i = 0; i < std::min(waterfalls.GetCount(), CWaterfallList::kMaxWaterfalls); ++i)
            if (const int32_t crest = waterfalls.GetCrestHeight(i, lakes); crest > 0)
                take(crest * 64);
    }
    if (count == 0) {
        lowest = 0;
        highest = 0;
    }
}

void CTrackPOD::UpdateHeightScale()
{
    UpdateHeightScale(nullptr);
}

void CTrackPOD::UpdateHeightScale(const TerrainHeightSpan* terrainSpan)
{
    // Tracks that are not tall keep the fixed scale, and the costly terrain measurement is
    // skipped.
    if (!tall) {
        terrain.SetHeightStepAndBase(128, 0);
        return;
    }
    int32_t lowest = 0, highest = 0;
    GetHeightRange(terrainSpan ? *terrainSpan : MeasureTerrainHeights(), lowest, highest);
    int step = 128, base = 0;
    if (!ChooseHeightStepAndBase(lowest, highest, step, base)) {
        step = 1;
        // Dividing as a double and flooring keeps the base at or below the lowest height, also
        // under zero: -200 / 128.0 is -1.56 and gives -2, where integer division would give -1.
        base = static_cast<int>(std::floor(lowest / 128.0));
    }
    terrain.SetHeightStepAndBase(step, base);
}

LakeGroundSnapshot::LakeGroundSnapshot(CTrackPOD& track)
{
    try {
        lowest.assign(std::size_t(track.GetWorldCells()) * track.GetWorldCells(), 0);
    } catch (const std::bad_alloc&) {
        // filled stays false here, so it must be checked before ground or lowest is used.
        return;
    }
    filled = track.FillLakeGround(ground, lowest);
}

bool CTrackPOD::FillLakeGround(LakeGround& ground, std::span<int32_t> lowest)
{
    // In these two modes the heights are synced before the ground is read from them, so the order
    // matters.
    if (terrain.GetMode() == kTerrainFiner16 || terrain.GetMode() == kTerrainSpline16)
        terrain.SyncHeights();
    const bool filled = terrain.FillLakeGround(ground, lowest);
    // The ceiling is set even when the terrain could not be described; only the returned value
    // tells whether the rest was filled.
    ground.ceiling = GetMaxLakeHeight();
    return filled;
}

void CTrackPOD::RefreshLakeWaterfallData()
{
    // Without waterfalls neither form of notch may stay behind.
    if (waterfalls.IsEmpty()) {
        lakes.SetNotchTiles({}, {});
        lakes.SetNotchEdges({});
        return;
    }
    // The notches go over either as per-cell maps or as a list of edges. Each branch clears the
    // other form first, so a change of mode leaves no old notches behind.
    if (lakes.GetNotchMode() != LakeNotchMode::NotchEdges) {
        lakes.SetNotchEdges({});
        const std::size_t n = std::size_t(worldCells) * worldCells;
        std::vector<uint8_t> tileMap, bitsMap;
        try {
            tileMap.assign(n, 0);
            bitsMap.assign(n, 0);
        } catch (const std::bad_alloc&) {
            // When memory runs out the lakes get no notches, rather than keeping those of an
            // earlier waterfall layout.
            lakes.SetNotchTiles({}, {});
            return;
        }
        if (waterfalls.BuildNotchTileMaps(tileMap, bitsMap, {}) > 0)
            lakes.SetNotchTiles(tileMap, bitsMap);
        else
            lakes.SetNotchTiles({}, {});
        return;
    }
    lakes.SetNotchTiles({}, {});
    std::vector<NotchEdgeItem> items;
    try {
        waterfalls.CollectNotchEdges(items, CLakeSet::kNotchEdgeCapacity, lakes.GetTileMap());
    } catch (const std::bad_alloc&) {
        // The list may be partly filled when memory runs out, so it is emptied: the lakes get the
        // whole collected list or nothing.
        items.clear();
    }
    lakes.SetNotchEdges(items);
}

bool CTrackPOD::GetWaterfallSampler(WaterfallSampler& sampler, WaterfallSamplerContext& context)
{
    // The leading :: is needed, because inside the class the plain name finds this two-argument
    // method and hides the free function.
    return ::GetWaterfallSampler(*this, &lakes, sampler, context);
}
