#include "track/TrackPOD.h"
#include "track/Units.h"

#include <algorithm>
#include <new>

int32_t CTrackPOD::GetCrestHeightLimit() const
{
    return ::GetCrestHeightLimit(*this);
}

bool CTrackPOD::SetWorldSize(bool version6Track, int cells, bool tallTrack)
{
    if (cells != 256 && cells != 512)
        return false;
    if (cells == 512 && !version6Track)
        return false;
    const bool wasEightBitAllowed = terrain.IsEightBitAllowed();
    bool modeChanged = false;
    if (version6Track) {
        if (terrain.GetMode() == kTerrainTraditional8) {
            if (!terrain.SetMode(kTerrainFiner16))
                return false;
            modeChanged = true;
        }
    } else if (tallTrack || objects.CountFilled() > static_cast<std::size_t>(kClassicObjectLimit)) {
        return false;
    }

    if (cells != worldCells) {
        std::vector<uint8_t> low, high;
        bool ok = true;
        try {
            low.assign(std::size_t(cells) * cells, 0);
            high.assign(std::size_t(cells) * cells, 0);
        } catch (const std::bad_alloc&) {
            ok = false;
        }
        if (!ok || !terrain.Resize(cells)) {
            if (modeChanged) {
                terrain.SetEightBitAllowed(true);
                terrain.SetMode(kTerrainTraditional8);
                terrain.SetEightBitAllowed(wasEightBitAllowed);
            }
            return false;
        }
        groundBoxLow.swap(low);
        groundBoxHigh.swap(high);
        terrain.ClearHeights();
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
        FillEmptyCellsWithGroundPattern(0, 0);
    }

    version6 = version6Track;
    worldCells = cells;
    tall = tallTrack;
    terrain.SetEightBitAllowed(!version6Track);
    terrain.SetMaxHeight(tallTrack ? kTallMaxHeight : kOrdinaryMaxHeight);

    if (!tallTrack) {
        terrain.SyncHeights();
        bool clamped = false;
        auto clampAll = [&](int32_t* heights, std::size_t count) {
            for (std::size_t i = 0; i < count; ++i) {
                const int32_t h = std::clamp<int32_t>(heights[i], 0, 0xFFFF);
                clamped = clamped || h != heights[i];
                heights[i] = h;
            }
        };
        const std::size_t n = std::size_t(cells) * cells;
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
                box->Derive();
                boxesChanged = true;
            }
        }
    }
    if (boxesChanged)
        BuildGroundBoxLayers8({});

    if (GetWaterLevel() > GetMaxWaterLevel())
        SetWaterLevel(GetMaxWaterLevel());
    const int32_t crestLimit = GetCrestHeightLimit();
    for (int i = 0; i < std::min(waterfalls.GetCount(), CWaterfallList::kMaxWaterfalls); ++i) {
        WaterfallEntry* fall = waterfalls.GetEntry(i);
        if (fall && fall->lake == 0 && fall->crestHeight > crestLimit)
            fall->crestHeight = crestLimit;
    }
    const int32_t lakeLimit = GetMaxLakeHeight();
    for (int i = 0; i < std::min(lakes.GetCount(), CLakeSet::kMaxLakes); ++i) {
        LakeEntry* lake = lakes.GetLake(i);
        if (lake && lake->waterHeight > lakeLimit)
            lake->waterHeight = lakeLimit;
    }

    UpdateHeightScale();
    return true;
}
