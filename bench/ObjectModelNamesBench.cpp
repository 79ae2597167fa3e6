// The commands that match every object's model names against the model table,
// on a full track: 16,384 objects and a model table of 4,096 (4,000 for the
// completeness check). Each beside a twin in the same run that does the same
// without the objects' names in the way:
// - Purge Models of the 4,095 models no object names, beside the same Purge of
//   the same models on the track without objects;
// - Cut Model of the model every object names, beside one look for the unused
//   models on the same track (one walk over every object's names);
// - the completeness check of a track whose objects name 24,576 models the pod
//   will not hold, beside the same track naming models it holds.

#include "BenchRatio.h"
#include "pod/PodChecks.h"
#include "track/ObjectEdit.h"
#include "track/ObjectModels.h"
#include "track/TrackObject.h"
#include "track/TrackPOD.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace {

// One untextured triangle.
std::vector<uint8_t> TriangleBytes()
{
    const uint32_t words[] = {20, 65535, 2,  0, 3, 0, 0, 0, 256, 0, 0, 0,
                              0,  256,   25, 3, 0, 0, 0, 0, 0,   1, 2, 0};
    std::vector<uint8_t> bytes;
    for (uint32_t word : words)
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
    return bytes;
}

std::string ModelName(const char* prefix, int n)
{
    char name[32];
    std::snprintf(name, sizeof name, "%s%05d.BIN", prefix, n);
    return name;
}

// Models MODELS\M00000.BIN .. in slots 0 .. count - 1.
void FillModels(CTrackPOD& track, int count)
{
    const std::vector<uint8_t> bytes = TriangleBytes();
    for (int slot = 0; slot < count; ++slot) {
        auto model = std::make_unique<CTrackModel>();
        model->LoadFromBlob(platform::MakeBlob(std::span<const uint8_t>(bytes)),
                            "MODELS\\" + ModelName("M", slot));
        track.models.Set(slot, std::move(model));
    }
}

// Every object names the model in the last slot; with topCrushes every other
// one is a Top-Crush naming it as its base and its cab. The pointers are bound
// as a load binds them.
void FillObjectsNamingLastModel(CTrackPOD& track, bool topCrushes)
{
    const std::string name = ModelName("M", CTrackPOD::kModelSlots - 1);
    for (long i = 0; i < CTrackPOD::kObjectSlots; ++i) {
        auto object = std::make_unique<TrackObject>();
        object->x = static_cast<int32_t>(i * 7);
        object->SetModelName(name);
        if (topCrushes && i % 2 == 1) {
            object->type = kObjectTopCrush;
            object->SetCabModelName(name);
        }
        track.objects.Set(i, std::move(object));
    }
    const ModelsByName byName(track);
    for (long i = 0; i < CTrackPOD::kObjectSlots; ++i)
        BindObjectModels(*track.objects.Get(i), byName.Find(*track.objects.Get(i)));
}

int droppedMeshes = 0;
void DropMesh(CTrackModel&)
{
    ++droppedMeshes;
}

// Purge Models: the unused models looked for and removed in one go, as the
// command does, beside the same Purge of a track that holds only those models
// and no objects. 0: every object names the model in the last slot; 1: every
// other one is a Top-Crush naming it as its base and its cab.
void BM_PurgeModelsOfAFullTrack(benchmark::State& state)
{
    const bool topCrushes = state.range(0) == 1;
    benchratio::PairTimer timer;
    for (auto _ : state) {
        CTrackPOD bare;
        FillModels(bare, CTrackPOD::kModelSlots - 1);
        CTrackPOD track;
        FillModels(track, CTrackPOD::kModelSlots);
        FillObjectsNamingLastModel(track, topCrushes);

        droppedMeshes = 0;
        timer.Baseline([&] {
            const std::vector<int> unused = FindUnusedModels(bare);
            RemoveModelsFromTrack(bare, unused, false, DropMesh);
            return true;
        });
        if (bare.models.CountFilled() != 0 || droppedMeshes != CTrackPOD::kModelSlots - 1) {
            state.SkipWithError("the models were not removed from the track without objects");
            break;
        }
        droppedMeshes = 0;
        timer.Work(state, [&] {
            const std::vector<int> unused = FindUnusedModels(track);
            RemoveModelsFromTrack(track, unused, false, DropMesh);
            return true;
        });
        const CTrackModel* kept = track.models.Get(CTrackPOD::kModelSlots - 1);
        bool whole = kept && track.models.CountFilled() == 1 && droppedMeshes == CTrackPOD::kModelSlots - 1 &&
                     track.objects.CountFilled() == std::size_t(CTrackPOD::kObjectSlots);
        for (long i = 0; whole && i < CTrackPOD::kObjectSlots; ++i) {
            const TrackObject* object = track.objects.Get(i);
            whole = object->GetModel() == kept && !object->GetModelName().empty();
        }
        if (!whole) {
            state.SkipWithError("Purge took more than the unused models, or left the objects unbound");
            break;
        }
    }
    timer.Report(state);
}
BENCHMARK(BM_PurgeModelsOfAFullTrack)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Cut Model of the model in the last slot, which every object names, beside
// one look for the unused models on the same track. 0 and 1 as for Purge.
void BM_CutTheModelEveryObjectNames(benchmark::State& state)
{
    const bool topCrushes = state.range(0) == 1;
    benchratio::PairTimer timer;
    for (auto _ : state) {
        CTrackPOD track;
        FillModels(track, CTrackPOD::kModelSlots);
        FillObjectsNamingLastModel(track, topCrushes);

        std::size_t unused = 0;
        timer.Baseline([&] {
            unused = FindUnusedModels(track).size();
            return true;
        });
        if (unused != std::size_t(CTrackPOD::kModelSlots - 1)) {
            state.SkipWithError("the look for unused models found the wrong models");
            break;
        }
        droppedMeshes = 0;
        timer.Work(state, [&] {
            RemoveModelFromTrack(track, CTrackPOD::kModelSlots - 1, false, DropMesh);
            return true;
        });
        bool whole = !track.models.Get(CTrackPOD::kModelSlots - 1) && droppedMeshes == 1 &&
                     track.objects.CountFilled() == std::size_t(CTrackPOD::kObjectSlots);
        for (long i = 0; whole && i < CTrackPOD::kObjectSlots; ++i) {
            const TrackObject* object = track.objects.Get(i);
            whole = !object->GetModel() && !object->GetCabModel() && object->GetModelName().empty() &&
                    object->GetCabModelName().empty();
        }
        if (!whole) {
            state.SkipWithError("Cut left a name or a pointer of the removed model");
            break;
        }
    }
    timer.Report(state);
}
BENCHMARK(BM_CutTheModelEveryObjectNames)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// 4,000 loaded models and 16,384 objects, every other one a Top-Crush. With
// missing, each object names models of its own that no slot holds (24,576
// names); else each names loaded models.
void FillCheckedTrack(CTrackPOD& track, bool missing)
{
    constexpr int kModels = 4000;
    FillModels(track, kModels);
    int named = 0;
    auto next = [&] { return missing ? ModelName("X", named++) : ModelName("M", named++ % kModels); };
    for (long i = 0; i < CTrackPOD::kObjectSlots; ++i) {
        auto object = std::make_unique<TrackObject>();
        object->SetModelName(next());
        if (i % 2 == 1) {
            object->type = kObjectTopCrush;
            object->SetCabModelName(next());
        }
        track.objects.Set(i, std::move(object));
    }
}

// The completeness check of the track whose objects name models the pod will
// not hold, beside the same track naming models it holds.
void BM_CompletenessCheckOfModelsThePodWillNotHold(benchmark::State& state)
{
    CTrackPOD held;
    FillCheckedTrack(held, false);
    CTrackPOD missing;
    FillCheckedTrack(missing, true);
    benchratio::PairTimer timer;
    std::string heldReport;
    std::string missingReport;
    for (auto _ : state) {
        timer.Baseline([&] {
            CheckCompleteForPod(held, heldReport);
            return true;
        });
        if (heldReport.find("so the pod will not hold it") != std::string::npos) {
            state.SkipWithError(
                "the track naming held models was told it names models the pod will not hold");
            break;
        }
        timer.Work(state, [&] {
            CheckCompleteForPod(missing, missingReport);
            return true;
        });
        if (missingReport.find(
                "Model X00000.BIN not loaded, so the pod will not hold it (named by 1 object)") ==
            std::string::npos) {
            state.SkipWithError("the models the pod will not hold were not told");
            break;
        }
    }
    timer.Report(state);
}
BENCHMARK(BM_CompletenessCheckOfModelsThePodWillNotHold)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
