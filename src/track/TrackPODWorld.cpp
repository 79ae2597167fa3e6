/*
 * Changes the world's size, version and height range and keeps whatever depends on them in step:
 * terrain, ground box layers, lakes, waterfalls, vegetation, walls and roads. ApplyWorldSize
 * empties the boxes, lakes and waterfalls when the size changes. EnlargeWorldTo512 instead keeps
 * the contents in the low corner of a larger map, then calls SetWorldSize for the limits alone and
 * solves the lakes again. Both put the steps that can report failure before the changes that would
 * be hard to take back.
 */
#include "track/HeightMap.h"
#include "track/TrackPOD.h"
#include "track/Units.h"

#include <algorithm>
#include <new>

int32_t CTrackPOD::GetCrestHeightLimit() const
{
    // The leading :: selects the free function; without it the name would find this member, which
    // takes no argument.
    return ::GetCrestHeightLimit(*this);
}

bool CTrackPOD::ReserveGroundBoxLayers(int cells)
{
    // Layers that have the room keep their memory.
    const std::size_t n = std::size_t(cells) * cells;
    // Reserving changes no contents, so a failure here leaves the layers as they were. The later
    // assign() of the same size then needs no new memory.
    try {
        groundBoxLow.reserve(n);
        groundBoxHigh.reserve(n);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool CTrackPOD::SetWorldSize(bool version6Track, int cells, bool tallTrack)
{
    return ApplyWorldSize(version6Track, cells, tallTrack, true);
}

// Accepts 256 or 512 cells, and 512 only with version6Track. knownSpan spares a new measurement of
// the heights, terrainReadNext suppresses the switch out of 8-bit mode, and updateScale = false
// leaves UpdateHeightScale to the caller.
bool CTrackPOD::ApplyWorldSize(bool version6Track, int cells, bool tallTrack, bool updateScale,
                               const TerrainHeightSpan* knownSpan, bool terrainReadNext)
{
    if (cells != 256 && cells != 512)
        return false;
    if (cells == 512 && !version6Track)
        return false;
    // Kept so that a failed resize can restore the permission along with the mode.
    const bool wasEightBitAllowed = terrain.IsEightBitAllowed();
    bool modeChanged = false;
    if (version6Track) {
        if (terrain.GetMode() == kTerrainTraditional8 && !terrainReadNext) {
            if (!terrain.SetMode(kTerrainFiner16))
                return false;
            modeChanged = true;
        }
    } else if (tallTrack || objects.CountFilled() > static_cast<std::size_t>(kClassicObjectLimit)) {
        // Without version 6, neither a tall track nor more than kClassicObjectLimit objects is
        // accepted.
        return false;
    }

    if (cells != worldCells) {
        const bool ok = ReserveGroundBoxLayers(cells);
        if (!ok || !terrain.Resize(cells, true)) {
            // Undoes the mode switch made above. 8-bit mode is allowed for the moment so that it
            // can be set again, and then the earlier permission returns.
            if (modeChanged) {
                terrain.SetEightBitAllowed(true);
                terrain.SetMode(kTerrainTraditional8);
                terrain.SetEightBitAllowed(wasEightBitAllowed);
            }
            return false;
        }
        // From here the change of size goes through. Boxes, lakes and waterfalls are emptied
        // because their positions belong to the old grid.
        groundBoxLow.assign(std::size_t(cells) * cells, 0);
        groundBoxHigh.assign(std::size_t(cells) * cells, 0);
        groundBoxes.Clear();
        loadCounters.droppedGroundBoxes = 0;
        lakes.SetWorldSize(cells);
        lakes.Clear();
        waterfalls.SetWorldSize(cells);
        waterfalls.Clear();
        vegetation.SetWorldSize(cells);
        walls.SetWorldSize(cells);
        if (roadNetwork)
            roadNetwork->SetGridSize(cells);
        worldCells = cells;
        // Runs after the resize, on the new tile map; only tiles with value 0 take the pattern.
        FillEmptyCellsWithGroundPattern(0, 0);
    }

    // These values are set before the limits are applied below, because GetMaxWaterLevel and
    // GetMaxLakeHeight read version6 and the terrain's maximum height.
    version6 = version6Track;
    worldCells = cells;
    tall = tallTrack;
    terrain.SetEightBitAllowed(!version6Track);
    terrain.SetMaxHeight(tallTrack ? kTallMaxHeight : kOrdinaryMaxHeight);

    if (!tallTrack)
        terrain.SyncHeights();
    // Heights that all fit (the usual case) are only measured, not rewritten.
    if (const TerrainHeightSpan span = tallTrack   ? TerrainHeightSpan{}
                                       : knownSpan ? *knownSpan
                                                   : MeasureTerrainHeights();
        span.any && (span.lowest < 0 || span.highest > 0xFFFF)) {
        // Remembers whether a height really changed, so the byte heights are rebuilt only when
        // needed.
        bool clamped = false;
        auto clampAll = [&](int32_t* heights, std::size_t count) {
            for (std::size_t i = 0; i < count; ++i) {
                // For example, 70000 becomes 65535 and -5 becomes 0.
                const int32_t h = std::clamp<int32_t>(heights[i], 0, 0xFFFF);
                clamped = clamped || h != heights[i];
                heights[i] = h;
            }
        };
        const std::size_t n = std::size_t(cells) * cells;
        // The full map holds 16 heights per cell and is clamped when it exists; otherwise the map
        // with one height per cell is.
        if (int32_t* fine = terrain.GetFullMapHeights())
            clampAll(fine, n * 16);
        else if (int32_t* heights = terrain.GetHeights16())
            clampAll(heights, n);
        if (clamped)
            terrain.SyncBytesFromHeights();
    }

    bool boxesChanged = false;
    for (long i = 0; i < kGroundBoxSlots; ++i) {
        if (GroundBox* box = groundBoxes.Get(i)) {
            if (ClampGroundBoxHeights(box->lowHeight, box->highHeight, version6Track, tallTrack)) {
                // Values derived from the box heights are refreshed at once, whereas the layers
                // are rebuilt a single time after the loop.
                box->Derive();
                boxesChanged = true;
            }
        }
    }
    if (boxesChanged)
        BuildGroundBoxLayers8({});

    // Dropping version 6 can lower the limit: a level of 1023 then comes down to 1020.
    if (GetWaterLevel() > GetMaxWaterLevel())
        SetWaterLevel(GetMaxWaterLevel());
    const int32_t crestLimit = GetCrestHeightLimit();
    for (int i = 0; i < std::min(waterfalls.GetCount(), CWaterfallList::kMaxWaterfalls); ++i) {
        WaterfallEntry* fall = waterfalls.GetEntry(i);
        // Only waterfalls whose lake is 0 are limited here; those tied to a lake keep their crest.
        if (fall && fall->lake == 0 && fall->crestHeight > crestLimit)
            fall->crestHeight = crestLimit;
    }
    const int32_t lakeLimit = GetMaxLakeHeight();
    for (int i = 0; i < std::min(lakes.GetCount(), CLakeSet::kMaxLakes); ++i) {
        LakeEntry* lake = lakes.GetLake(i);
        if (lake && lake->waterHeight > lakeLimit)
            lake->waterHeight = lakeLimit;
    }

    if (updateScale)
        UpdateHeightScale();
    return true;
}

// Without a mask this succeeds and leaves enlarged empty, which callers read as nothing to
// replace. On failure message holds a full sentence for the user, and the mask itself is not
// touched.
bool EnlargeMaskBlob(const platform::Blob& mask, std::string_view tag, platform::Blob& enlarged,
                     std::string& message)
{
    enlarged.reset();
    if (!mask)
        return true;
    std::string reason;
    std::optional<std::vector<uint8_t>> bytes;
    try {
        bytes = EnlargeImage2x(*mask, reason);
    } catch (const std::bad_alloc&) {
        message = "There is not enough memory to enlarge the " + std::string(tag) +
                  " mask. The track is unchanged.";
        return false;
    }
    if (!bytes) {
        // The reason is placed in the middle of the sentence below, so it has to read on from "The
        // ... mask".
        if (reason.empty())
            reason = "could not be read";
        message = "The " + std::string(tag) + " mask " + reason +
                  ", so the world cannot be enlarged. Remove or replace it first.";
        return false;
    }
    enlarged = platform::MakeBlob(std::move(*bytes));
    return true;
}

// Returns false with a message if nothing was enlarged. When it returns true, the report lists
// lakes and waterfalls to look at, numbered from 1, and the message may still carry a note about
// memory.
bool CTrackPOD::EnlargeWorldTo512(EnlargeWorldReport& report)
{
    report = EnlargeWorldReport{};
    if (worldCells != 256) {
        report.message = "This track is already 512 x 512; there is nothing to enlarge.";
        return false;
    }
    // Tall ground counts only together with version6, so a stray flag on an older track is not
    // carried over. The enlarged track becomes version 6 in either case.
    const bool keepTall = version6 && tall;

    // The masks first: a picture that cannot be enlarged stops everything.
    platform::Blob terrainMask512, waterMask512;
    std::array<platform::Blob, kVegetationLayerCount> vegetationMask512;
    if (!EnlargeMaskBlob(terrainMask.blob, "_MASK", terrainMask512, report.message) ||
        !EnlargeMaskBlob(waterMask.blob, "_WMSK", waterMask512, report.message) ||
        !EnlargeMaskBlob(vegetation.GetMask(0), "_V", vegetationMask512[0], report.message) ||
        !EnlargeMaskBlob(vegetation.GetMask(1), "_G", vegetationMask512[1], report.message))
        return false;

    constexpr std::size_t kOld = 256;
    constexpr std::size_t kNew = 512;
    const bool hasLakes = !lakes.IsEmpty();
    const bool hasStoredMap = !lakes.GetStoredMap().empty();
    std::vector<uint8_t> low, high, lakeMap, oldLakeMap, storedMap;
    std::vector<int32_t> ground;
    try {
        low.assign(kNew * kNew, 0);
        high.assign(kNew * kNew, 0);
        lakeMap.assign(kNew * kNew, 0);
        if (hasLakes) {
            // Sized now, while running out of memory can still be reported as a failure, and
            // handed to FillLakeGround later.
            ground.assign(kNew * kNew, 0);
            // A copy is needed: the lakes' own map is replaced below, and the old one is compared
            // with the new result at the end.
            oldLakeMap.assign(lakes.GetTileMap().begin(), lakes.GetTileMap().end());
        }
        if (hasStoredMap) {
            storedMap.assign(kNew * kNew, 0);
            const auto old = lakes.GetStoredMap();
            // Rows are copied one by one because their length doubles: row 3 moves from offset 768
            // to 1536. The size test skips rows that a short map does not hold.
            for (std::size_t z = 0; z < kOld && (z + 1) * kOld <= old.size(); ++z)
                std::copy_n(old.begin() + static_cast<std::ptrdiff_t>(z * kOld), kOld,
                            storedMap.begin() + static_cast<std::ptrdiff_t>(z * kNew));
        }
    } catch (const std::bad_alloc&) {
        report.message = "There is not enough memory to enlarge the world. The track is unchanged.";
        return false;
    }
    for (std::size_t z = 0; z < kOld && (z + 1) * kOld <= oldLakeMap.size(); ++z)
        std::copy_n(oldLakeMap.begin() + static_cast<std::ptrdiff_t>(z * kOld), kOld,
                    lakeMap.begin() + static_cast<std::ptrdiff_t>(z * kNew));
    // This is the last step that can turn the enlargement down, so it comes after the buffers and
    // masks are ready.
    if (!terrain.EnlargeTo512(512, terrain.GetLowestHeight())) {
        report.message = "There is not enough memory to enlarge the world. The track is unchanged.";
        return false;
    }

    // From here nothing fails.
    if (terrainMask.blob)
        terrainMask.blob = terrainMask512;
    if (waterMask.blob)
        waterMask.blob = waterMask512;
    for (int layer = 0; layer < kVegetationLayerCount; ++layer) {
        if (!vegetationMask512[layer])
            continue;
        // If the recorded checksum matched the old bytes, the mask was unchanged and the record
        // moves on to the enlarged bytes. If it did not match, the record stays, so a painted mask
        // still counts as changed.
        const uint32_t oldCrc = vegetation.GetMaskCrc(layer);
        vegetation.ReplaceMaskBytes(layer, vegetationMask512[layer]);
        // The enlargement is not a change of the painted mask.
        if (vegetation.maskCrc[layer] == oldCrc)
            vegetation.maskCrc[layer] = vegetation.GetMaskCrc(layer);
    }
    // Swapping allocates nothing. The new layers hold only zeros until BuildGroundBoxLayers8 fills
    // them below.
    groundBoxLow.swap(low);
    groundBoxHigh.swap(high);
    // Must be set before SetWorldSize is called: with equal sizes that call skips its resize
    // branch, which would empty the boxes, lakes and waterfalls kept here.
    worldCells = 512;
    // Tile counts from before the enlargement, used later to spot lakes that lost all their tiles.
    std::vector<int32_t> tilesBefore;
    for (int i = 0; i < std::min(lakes.GetCount(), CLakeSet::kMaxLakes); ++i)
        tilesBefore.push_back(lakes.GetLake(i) ? lakes.GetLake(i)->tileCount : 0);

    // Read before the lakes are enlarged, and needed after solving to decide whether the stored
    // map goes back into use.
    const bool storedMapWasInUse = lakes.IsStoredMapInUse();
    lakes.EnlargeTo512(512, lakeMap, hasStoredMap ? std::move(storedMap) : std::vector<uint8_t>());
    waterfalls.EnlargeTo512(512);
    vegetation.EnlargeTo512(512);
    vegetation.UpdateMasksChanged();
    walls.SetWorldSize(512);
    if (roadNetwork) {
        if (roadNetwork->GetGridSize() == 256 && roadNetwork->HasGrids()) {
            // The roads are built in a second network and copied back, because source and target
            // grids differ in size. A network without 256-cell grids only needs the new size.
            CRoadNetwork larger;
            roadNetwork->CopyToWorld512(larger);
            roadNetwork->CopyFrom(larger);
        } else {
            roadNetwork->SetGridSize(512);
        }
    }

    FillEmptyCellsWithGroundPattern(256, 256);
    // Since the size already matches, this only sets the version and height range and applies the
    // limits that follow from them.
    SetWorldSize(true, 512, keepTall);
    BuildGroundBoxLayers8({});
    UpdateObjectClearances();
    UpdateHeightScale();

    bool memoryNote = false;
    if (hasLakes) {
        LakeGround lakeGround;
        const bool filled = FillLakeGround(lakeGround, ground);
        memoryNote = !filled || oldLakeMap.empty();
        RefreshLakeWaterfallData();
        lakes.Solve(lakeGround, GetWaterLevel());
        // A stored map equal to the solved one is redundant and is freed. One that differs is
        // kept, and applied again only if it was in use before.
        if (!lakes.GetStoredMap().empty()) {
            storedLakeMapDifferences = lakes.CountStoredMapDifferences(lakes.GetTileMap());
            if (storedLakeMapDifferences == 0)
                lakes.FreeStoredMap();
            else if (storedMapWasInUse)
                lakes.ApplyStoredMap();
        }
        // Lakes whose tiles moved, failed or vanished are listed for the user.
        std::vector<bool> marked(CLakeSet::kMaxLakes + 1, false);
        const auto now = lakes.GetTileMap();
        for (std::size_t z = 0; z < kNew; ++z) {
            for (std::size_t x = 0; x < kNew; ++x) {
                // Tiles outside the old quarter count as 0, no lake, so water that spreads into
                // the new area marks its lake.
                const uint8_t before =
                    (x < kOld && z < kOld && z * kOld + x < oldLakeMap.size()) ? oldLakeMap[z * kOld + x] : 0;
                const uint8_t after = z * kNew + x < now.size() ? now[z * kNew + x] : 0;
                if (before != after) {
                    // Map values are lake numbers from 1, which is why marked has one extra entry.
                    // A tile going from lake 2 to dry marks 2 and 0, and entry 0 is never looked
                    // up.
                    marked[before] = true;
                    marked[after] = true;
                }
            }
        }
        for (int i = 0; i < std::min(lakes.GetCount(), CLakeSet::kMaxLakes); ++i) {
            const LakeEntry* lake = lakes.GetLake(i);
            if (!lake)
                continue;
            // A lake that had tiles and now has none, without an error flag, is put down to a lack
            // of memory and sets the note as well.
            const bool vanished = i < static_cast<int>(tilesBefore.size()) && tilesBefore[i] > 0 &&
                                  lake->tileCount == 0 && lake->errorFlags == 0;
            if (vanished)
                memoryNote = true;
            if (lake->errorFlags != 0 || marked[static_cast<std::size_t>(i + 1)] || vanished)
                report.lakes.push_back(i + 1);
        }
    }

    // Taken after the lakes are solved, so the waterfalls are checked against the final water and
    // ground.
    LakeGroundSnapshot snapshot(*this);
    const auto check = MakeWaterfallNameCheck(*this);
    for (int i = 0; i < std::min(waterfalls.GetCount(), CWaterfallList::kMaxWaterfalls); ++i)
        if (waterfalls.Validate(i, lakes, check, snapshot.filled ? &snapshot.ground : nullptr,
                                GetCrestHeightLimit()) != 0)
            report.waterfalls.push_back(i + 1);

    // The enlargement itself has succeeded by now, so this is a note to the user and the result is
    // still true.
    if (memoryNote)
        report.message = "There was not enough memory to check the lakes against the new ground; check them "
                         "in the lake list.";
    return true;
}
