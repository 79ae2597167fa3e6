/*
 * Holds the solved water of a track's waterfalls between calls and turns falls, solutions and mist
 * into records to draw. The cache compares the track with keys kept from its last solve, then does
 * nothing, refreshes the error bits or solves again. The record builder takes solutions and error
 * bits matched to falls by index, and hands mist volumes to free fog slots first; the rest become
 * boxes in the fall's record. Records point into the solutions passed in, so they have to be
 * rebuilt once those are freed or replaced.
 */
#include "water/WaterfallDrawList.h"

#include "track/TrackPOD.h"
#include "water/WaterfallBudget.h"
#include "water/WaterfallCrest.h"

#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------------------
// The solution cache

void CWaterfallSolutionCache::Free()
{
    // FreeWaterfallSolution needs the elements still in place, so it runs before the vector is
    // cleared.
    for (WaterfallSolution& solution : solutions_)
        FreeWaterfallSolution(&solution);
    solutions_.clear();
    errors_.clear();
    totalVertices_ = 0;
    // With this false KeysMatch fails, so the next Update solves from scratch.
    valid_ = false;
}

// Records what the solutions were computed from, the whole list included, for KeysMatch and Update
// to compare with later.
void CWaterfallSolutionCache::StoreKeys(const CTrackPOD& track)
{
    const CLakeSet& lakes = track.lakes;
    lakeCount_ = lakes.GetCount();
    lakeHeights_.clear();
    for (int i = 0; i < std::min(lakeCount_, CLakeSet::kMaxLakes); ++i) {
        const LakeEntry* lake = lakes.GetLake(i);
        // A missing lake is stored as height 0, the same substitute KeysMatch uses.
        lakeHeights_.push_back(lake ? lake->waterHeight : 0);
    }
    waterLevel_ = track.GetWaterLevel();
    notchMode_ = int(lakes.GetNotchMode());
    list_.CopyFrom(track.waterfalls);
}

// Covers all keys but the list's contents, which Update compares itself because some edits there
// leave the water unchanged.
bool CWaterfallSolutionCache::KeysMatch(const CTrackPOD& track) const
{
    const CLakeSet& lakes = track.lakes;
    if (!valid_ || stale_ || lakeCount_ != lakes.GetCount() || waterLevel_ != track.GetWaterLevel() ||
        notchMode_ != int(lakes.GetNotchMode()) ||
        Count() != std::clamp(track.waterfalls.GetCount(), 0, CWaterfallList::kMaxWaterfalls))
        return false;
    // The lake counts are already known to be equal here, so the stored heights and the track's
    // lakes run over the same indices.
    for (int i = 0; i < int(lakeHeights_.size()); ++i) {
        const LakeEntry* lake = lakes.GetLake(i);
        if ((lake ? lake->waterHeight : 0) != lakeHeights_[std::size_t(i)])
            return false;
    }
    return true;
}

namespace {

// Every field that shapes the water is the same in both lists.
bool SameWaterShape(const CWaterfallList& a, const CWaterfallList& b, int count)
{
    if (a.GetWorldCells() != b.GetWorldCells())
        return false;
    for (int i = 0; i < count; ++i) {
        const WaterfallEntry* x = a.GetEntry(i);
        const WaterfallEntry* y = b.GetEntry(i);
        // An entry missing on either side counts as a difference, which leads to a full solve.
        if (!x || !y)
            return false;
        if (x->lake != y->lake || x->pointCount != y->pointCount || x->flowSpeed != y->flowSpeed ||
            x->crestHeight != y->crestHeight || x->points != y->points)
            return false;
    }
    return true;
}

} // namespace

// Validates each fall again in place. errors_ must already have its full size, since results are
// written by index; without a filled ground snapshot the validation gets a null ground.
void CWaterfallSolutionCache::RefreshErrors(CTrackPOD& track)
{
    LakeGroundSnapshot snapshot(track);
    const WaterfallNameCheck check = MakeWaterfallNameCheck(track);
    const int32_t limit = GetCrestHeightLimit(track);
    for (int i = 0; i < Count(); ++i)
        errors_[std::size_t(i)] = track.waterfalls.Validate(i, track.lakes, check,
                                                            snapshot.filled ? &snapshot.ground : nullptr, limit);
}

void CWaterfallSolutionCache::Update(CTrackPOD& track)
{
    const int count = std::clamp(track.waterfalls.GetCount(), 0, CWaterfallList::kMaxWaterfalls);
    // Filled afresh every time: the terrain's height arrays may have moved.
    samplerUsable_ = track.GetWaterfallSampler(sampler_, context_) && sampler_.HasGround();
    if (KeysMatch(track)) {
        if (list_ == track.waterfalls)
            return;
        if (SameWaterShape(list_, track.waterfalls, count)) {
            // Opacity, sound, names and the like: the water stays, the errors may not.
            RefreshErrors(track);
            // Without this copy the lists would still differ on the next call, and every Update
            // would validate again.
            list_.CopyFrom(track.waterfalls);
            ++errorRefreshes_;
            return;
        }
    }
    Free();
    // Sized before RefreshErrors writes into it, and filled before the solver below reads it.
    errors_.assign(std::size_t(count), 0);
    RefreshErrors(track);
    if (samplerUsable_) {
        solutions_ = SolveWaterfallList(track.waterfalls, track.lakes, sampler_, errors_, &totalVertices_);
    } else {
        // Without ground there is still one empty solution per fall, so that solutions and error
        // bits share the list's indices.
        solutions_.assign(std::size_t(count), WaterfallSolution{});
        for (int i = 0; i < count; ++i)
            solutions_[std::size_t(i)].hasErrors = errors_[std::size_t(i)] != 0 ? 1 : 0;
    }
    StoreKeys(track);
    valid_ = true;
    stale_ = false;
    ++solves_;
}

// ---------------------------------------------------------------------------
// The draw records

namespace {

// Points (feet, continuous from point 0 wrapped into the world) and the
// directions the water leaves them.
void FillCrest(const WaterfallEntry& entry, int worldCells, WaterfallDrawRecord& r)
{
    // Points beyond the record's capacity are dropped.
    const int n = std::clamp<int>(entry.pointCount, 0, WaterfallDrawRecord::kMaxPoints);
    r.pointCount = n;
    if (n == 1) {
        // The world is cells x 512 units of 1/16 ft wide, and the mask wraps a coordinate into it;
        // this needs a power of two. With 256 cells the mask is 131071, so x = -16 becomes 131056,
        // or 8191 ft.
        const int64_t mask = int64_t(worldCells) * 512 - 1;
        r.x[0] = float(double(entry.points[0].x & mask) / 16.0);
        r.z[0] = float(double(entry.points[0].z & mask) / 16.0);
        return;
    }
    const CrestGeometry g = ComputeCrestGeometry(entry, worldCells);
    const CrestPointNormals normals = ComputePointNormals(g);
    // The flow at a bend is the normalised sum of both segments' normals, so it points between
    // them.
    for (int i = 0; i < std::min(n, g.count); ++i) {
        r.x[std::size_t(i)] = float(g.points[std::size_t(i)].x);
        r.z[std::size_t(i)] = float(g.points[std::size_t(i)].z);
        r.flowX[std::size_t(i)] = float(normals[std::size_t(i)].x);
        r.flowZ[std::size_t(i)] = float(normals[std::size_t(i)].z);
    }
}

double GroundAt(const WaterfallSampler* sampler, double x, double z)
{
    return sampler && sampler->HasGround() ? sampler->Ground(x, z) : 0.0;
}

WaterfallMistStream StreamOf(const WaterfallMistVolume& v)
{
    WaterfallMistStream s;
    s.x = v.centreX;
    s.z = v.centreZ;
    s.bottom = v.baseY;
    s.width = v.width;
    s.length = v.depth;
    s.height = v.height;
    s.axisU = {v.acrossX, v.acrossZ};
    s.axisV = {v.alongX, v.alongZ};
    s.red = v.red;
    s.green = v.green;
    s.blue = v.blue;
    // Filled by position: the order must match the layout of shape.
    s.shape = {v.visibility, v.halfHeight, v.edge, v.top, v.opacityCap,
               v.roundness,  v.wisps,      v.wispSize, v.wispSpeed, v.bottom};
    return s;
}

// The plain box form of a volume, without its colour and shape values.
WaterfallMist MistOf(const WaterfallMistVolume& v)
{
    WaterfallMist m;
    m.centreX = v.centreX;
    m.baseY = v.baseY;
    m.centreZ = v.centreZ;
    m.width = v.width;
    m.depth = v.depth;
    m.height = v.height;
    m.directionX = v.alongX;
    m.directionZ = v.alongZ;
    return m;
}

} // namespace

// Returns a mask per fall, bit v set when volume v gets a slot. With 62 fog objects two slots
// remain: two falls of two volumes each get bit 0 only, as both first volumes come before either
// second one.
std::vector<uint32_t> AssignMistFogSlots(std::span<const MistVolumeSet> falls, int fogObjectCount, int previewWeather,
                                         bool mistPreview)
{
    // The slots the track's fog objects leave, handed out in the game's
    // order: every fall's first volume, then every second one, and so on.
    const int slotsLeft = 64 - std::max(fogObjectCount, 0);
    // Keeps the shift below within the weather bits 0 to 8.
    const int weather = std::clamp(previewWeather, 0, 8);
    std::vector<uint32_t> kept(falls.size(), 0);
    int registration = 0;
    for (int v = 0; v < kMaxWaterfallMists; ++v)
        for (std::size_t i = 0; i < falls.size(); ++i) {
            if (v >= std::clamp(falls[i].count, 0, kMaxWaterfallMists))
                continue;
            // Counted before the tests below, so a volume hidden by weather or size still uses up
            // a slot.
            ++registration;
            const WaterfallMistVolume& volume = falls[i].volumes[std::size_t(v)];
            if (mistPreview && registration <= slotsLeft && (volume.weatherMask & (1u << weather)) != 0 &&
                volume.width > 0.5f && volume.depth > 0.5f && volume.height > 0.5f)
                kept[i] |= 1u << v;
        }
    return kept;
}

void BuildWaterfallDrawRecords(const WaterfallDrawInput& in, std::vector<WaterfallDrawRecord>& records,
                               WaterfallMistList& mists)
{
    records.clear();
    mists.waterfalls.clear();
    // A crest being drawn gets its record even when the list is empty or absent.
    const bool drawingCrest = in.drawing && !in.drawnPoints.empty();
    if ((!in.list || in.list->IsEmpty()) && !drawingCrest)
        return;
    const int worldCells = in.list ? in.list->GetWorldCells() : 256;

    // Per waterfall: its volumes and the index of its record (-1 for none).
    struct Falls
    {
        int record = -1;
        int volumeCount = 0;
        std::array<WaterfallMistVolume, kMaxWaterfallMists> volumes{};
    };
    std::vector<Falls> falls;
    if (in.list && in.lakes) {
        const int count = std::clamp(in.list->GetCount(), 0, CWaterfallList::kMaxWaterfalls);
        falls.resize(std::size_t(count));
        for (int i = 0; i < count; ++i) {
            const WaterfallEntry* entry = in.list->GetEntry(i);
            // A skipped fall keeps its place in falls with record -1, so list index and record
            // index can differ.
            if (!entry || entry->pointCount < 1 || entry->pointCount > WaterfallEntry::kMaxPoints)
                continue;
            WaterfallDrawRecord r;
            FillCrest(*entry, worldCells, r);
            const int32_t h = in.list->GetCrestHeight(i, *in.lakes);
            for (int p = 0; p < r.pointCount; ++p) {
                const double ground = GroundAt(in.sampler, r.x[std::size_t(p)], r.z[std::size_t(p)]);
                // The crest height counts in halves and is kept 0.3 above the ground: h = 41 gives
                // 20.5, but over ground at 20.4 the point goes to 20.7. Below 1 there is no usable
                // height and the line runs 1.0 above the ground.
                r.y[std::size_t(p)] = float(h >= 1 ? std::max(double(h) * 0.5, ground + 0.3) : ground + 1.0);
            }
            const uint32_t errors = std::size_t(i) < in.errorBits.size() ? in.errorBits[std::size_t(i)] : 0;
            const WaterfallSolution* solution =
                std::size_t(i) < in.solutions.size() ? &in.solutions[std::size_t(i)] : nullptr;
            // With fewer than two streams the record keeps no solution, and the mist steps below
            // are skipped.
            if (solution && solution->streamCount >= 2 && int(solution->streams.size()) >= 2)
                r.solution = solution;
            r.opacity = entry->opacity;
            // The fall open in the dialog shows as highlighted even when it has errors.
            r.state = i == in.dialogWaterfall ? kWaterfallDrawHighlight
                      : errors != 0           ? kWaterfallDrawError
                                              : kWaterfallDrawNormal;
            Falls& f = falls[std::size_t(i)];
            if (r.solution && in.sampler && in.sampler->HasGround()) {
                // A fall takes one of two paths: volumes that compete for fog slots later, or
                // boxes computed straight into the record.
                if (WaterfallHasMist(*entry, errors != 0, *r.solution)) {
                    f.volumeCount = std::clamp(MakeWaterfallMistVolumes(*entry, h, *r.solution, *in.sampler, 100,
                                                                        f.volumes),
                                               0, kMaxWaterfallMists);
                } else {
                    r.mistCount = std::clamp(ComputeWaterfallMists(*entry, h, *r.solution, *in.sampler, r.mists),
                                             0, kMaxWaterfallMists);
                    // Over the budget the game draws no water, so no mist either.
                    if (in.mistPreview && errors == 0 && (r.solution->flags & kWaterfallWarnOverBudget) != 0)
                        r.droppedMask = (1u << r.mistCount) - 1;
                }
            }
            f.record = int(records.size());
            records.push_back(r);
        }
    }

    // One set per fall, empty ones included, so that kept has the same indices as falls.
    std::vector<MistVolumeSet> sets(falls.size());
    for (std::size_t i = 0; i < falls.size(); ++i)
        sets[i] = {falls[i].volumeCount, falls[i].volumes};
    const std::vector<uint32_t> kept =
        AssignMistFogSlots(sets, in.fogObjectCount, in.previewWeather, in.mistPreview);

    mists.waterfalls.resize(falls.size());
    for (std::size_t i = 0; i < falls.size(); ++i) {
        const Falls& f = falls[i];
        WaterfallMistEntry& entry = mists.waterfalls[i];
        // The list can't be null here, because falls is only filled when it exists.
        if (const WaterfallEntry* fall = in.list->GetEntry(int(i))) {
            entry.crestX = fall->points[0].x;
            entry.crestZ = fall->points[0].z;
        }
        if (f.record < 0 || f.volumeCount == 0)
            continue;
        entry.streamCount = f.volumeCount;
        // streamCount covers all volumes of the fall; keptMask tells which of them hold a slot.
        entry.keptMask = kept[i];
        WaterfallDrawRecord& r = records[std::size_t(f.record)];
        r.mistCount = 0;
        r.droppedMask = 0;
        for (int v = 0; v < f.volumeCount; ++v) {
            entry.streams[std::size_t(v)] = StreamOf(f.volumes[std::size_t(v)]);
            if (kept[i] & (1u << v))
                continue; // drawn as a fog volume instead
            // The bit is the box's index, not the volume's, so it is set before mistCount moves
            // on. With two volumes and kept mask 1, volume 1 becomes box 0 and droppedMask is 1.
            // With the preview off no volume is kept, and all become boxes without a dropped bit.
            if (in.mistPreview)
                r.droppedMask |= 1u << r.mistCount;
            r.mists[std::size_t(r.mistCount++)] = MistOf(f.volumes[std::size_t(v)]);
        }
    }

    if (drawingCrest) {
        // A temporary entry lets the unfinished crest go through FillCrest like a stored one;
        // points past the maximum are left out.
        WaterfallEntry temporary;
        const int n = std::min<int>(int(in.drawnPoints.size()), WaterfallEntry::kMaxPoints);
        temporary.pointCount = uint8_t(n);
        for (int p = 0; p < n; ++p)
            temporary.points[std::size_t(p)] = in.drawnPoints[std::size_t(p)];
        WaterfallDrawRecord r;
        FillCrest(temporary, worldCells, r);
        for (int p = 0; p < r.pointCount; ++p)
            r.y[std::size_t(p)] = float(GroundAt(in.sampler, r.x[std::size_t(p)], r.z[std::size_t(p)]) + 1.0);
        r.opacity = 100;
        r.state = kWaterfallDrawHighlight;
        r.drawing = 1;
        // Comes after the falls' records and has no entry in mists.
        records.push_back(r);
    }
}
