// Reading a situation file into the track. The reader is forgiving: it stops
// at a header it does not know, reads a missing section as empty and counts
// what it had to leave out for the report after the load. Either way the
// user is told, with a load warning, what of the file was not read.

#include "pod/GameText.h"
#include "pod/PodArchive.h"
#include "pod/PodNames.h"
#include "pod/SituationSections.h"
#include "track/NameRule.h"
#include "track/ObjectModels.h"
#include "track/TrackPOD.h"
#include "track/Units.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>
#include <unordered_set>

namespace {

class SituationReader
{
public:
    SituationReader(CTrackPOD& track, PodEntryStream& in) : track_(track), in_(in), lines_(in) {}

    void Run();

private:
    const std::string& Next() { return lines_.Next(); }
    void Skip(int n = 1) { lines_.Skip(n); }
    bool Expect(std::string_view label)
    {
        expected_ = label;
        return Next() == label;
    }

    bool ReadHeader();
    void ReadBitmap(int slot, const std::string& text);
    void ReadObjectSection(int kind);
    void ReadStadiumModel(std::string_view values, std::string_view written);
    // Whether the pod holds an entry of the name, in any case.
    std::function<bool(std::string_view)> PodHolds() const
    {
        return [this](std::string_view name) { return track_.FindPodEntry(name).has_value(); };
    }
    CTrackModel* LookupNamedModel(std::string& name, bool nullIsNone = false);
    CTrackModel* LookupModel(std::string& name);
    void LoadCabFrames(const CTrackModel& cab);
    int FindModel(std::string_view name);
    void IndexModel(long slot);
    std::unique_ptr<CTrackModel> LoadPodModel(std::string_view lookup, std::string_view modelName);

    CTrackPOD& track_;
    PodEntryStream& in_;
    SituationLines lines_;
    int objectsRead_ = 0;
    int nextCheckpoint_ = 0;
    // The header label the reader looked for last.
    std::string expected_;
    // The track's model look-up, built at the first look-up and kept as
    // models are loaded: the lowest slot of each stored key, so that thousands
    // of objects and their cabs' frames are found without a walk of the table.
    std::unordered_map<std::string, int> slotsByKey_;
    bool modelsIndexed_ = false;
    // The cabs whose frames were looked for.
    std::unordered_set<const CTrackModel*> framesLooked_;
};

void SituationReader::Run()
{
    track_.worldName.clear();
    const std::string first = UpperAscii(Next());
    if (const std::optional<PodEntry> level = track_.FindPodEntry(first)) {
        const std::size_t dot = first.find('.');
        track_.worldName = first.substr(0, std::min<std::size_t>(std::min(dot, first.size()), 20));
        PodEntryStream levelStream(in_.File(), *level);
        track_.LoadLevelFile(levelStream);
    } else {
        const std::string named = first.empty()
                                      ? std::string("names no level file on its first line")
                                      : "names the level file " + ShownLine(first) +
                                            " on its first line, which is not in the pod (or is empty)";
        track_.AddLoadWarning("The situation file " + named +
                              ", so this track has no terrain, textures, palette or lighting from it.");
    }
    if (!ReadHeader()) {
        track_.AddLoadWarning("The situation file has " + ShownLine(lines_.Current()) + " where \"" +
                              expected_ +
                              "\" belongs, so its reading stopped there: the trucks, objects, courses and "
                              "backdrop after that line were not loaded.");
        return;
    }
    if (auto* sink = track_.GetProgressSink())
        sink->SetPos(40);

    ReadTruckSections(lines_, track_);
    if (auto* sink = track_.GetProgressSink())
        sink->SetPos(50);

    ReadObjectSection(kObjectRamp);
    ReadObjectSection(kObjectDefault);
    if (auto* sink = track_.GetProgressSink())
        sink->SetPos(70);

    ReadCylinderSection(lines_, track_);
    ReadObjectSection(kObjectTopCrush);
    ReadCourseSections(lines_, track_);
    if (auto* sink = track_.GetProgressSink())
        sink->SetPos(80);

    if (ScanForSection(lines_, "*** Stadium ***", SituationPart::Stadium)) {
        track_.stadiumFlag = false;
        const StadiumLabel label = ReadStadiumLabel(lines_);
        if (label.form == StadiumForm::None) {
            lines_.NextInSection();
        } else if (const std::optional<std::string> values = ReadStadiumValues(lines_, label)) {
            std::string_view field = *values;
            if (ParseLenientInt(field) != 0) {
                if (label.form == StadiumForm::Arena) {
                    int16_t* arena[4] = {&track_.stadiumX, &track_.stadiumZ, &track_.stadiumSx,
                                         &track_.stadiumSz};
                    for (int16_t* value : arena) {
                        field = NextCommaField(field);
                        *value = static_cast<int16_t>(ParseLenientInt(field));
                    }
                }
                ReadStadiumModel(*values, NextCommaField(field));
            }
        }
        track_.UpdateArenaAnchor();
    }
    if (ScanForSection(lines_, "*** Backdrop ***", SituationPart::Backdrop)) {
        lines_.SetRecord("its Backdrop section");
        lines_.Label("backdropType,backdropCount");
        // The count: empty lines before it cost nothing when it follows them.
        const ValuesPlace countPlace{"the type and count", true, {}, 0, true};
        const bool countThere = PassEmptyLinesBeforeValues(lines_, countPlace);
        uint64_t start = in_.Tell();
        const bool counted = !countThere || lines_.Read();
        const std::string values = countThere ? lines_.Current() : std::string();
        if (countThere && counted)
            NoteCutValuesLine(lines_, countPlace, start, values);
        const int32_t count =
            values.find(',') == std::string::npos ? 0 : ParseLenientInt(NextCommaField(values));
        lines_.Label("backdropModelName");
        // The name is the file's last line: a file cut short loses it without
        // any section left to miss. Where the writer puts no backdrop (a
        // count of 0, or a stadium) the line after the label is the name it
        // leaves empty.
        const bool wanted = count > 0 && !track_.stadiumFlag;
        const ValuesPlace namePlace{"the backdrop model's name", false,
                                    [](const std::optional<std::string>& next) { return !next; }};
        const bool nameThere = !wanted || PassEmptyLinesBeforeValues(lines_, namePlace);
        start = in_.Tell();
        const bool named = !nameThere || lines_.Read();
        const std::string name =
            nameThere ? UpperAscii(NameAsFound(lines_.Current(), PodHolds())) : std::string();
        if (wanted && nameThere && named)
            NoteCutValuesLine(lines_, namePlace, start, lines_.Current());
        if (!named && (!counted || count > 0))
            track_.AddLoadWarning(
                "The situation file ends inside its backdrop section, before the name of the "
                "backdrop model, so the backdrop was not loaded.");
        if (count > 0 && !track_.stadiumFlag)
            if (std::unique_ptr<CTrackModel> model = LoadPodModel(name, name))
                track_.backdropModel = std::move(model);
    }
    ReportSituationNotes(lines_, track_);
    if (auto* sink = track_.GetProgressSink())
        sink->SetPos(90);
}

bool SituationReader::ReadHeader()
{
    static constexpr const char* kLabels[10] = {
        "!Race Track Name",          "Race Track Locale",           "Track Longtitude, Latitude",
        "Track Logo .BMP file",      "Track Map .BMP file",         "Track Fly-By .AVI file",
        "Track Announcer .WAV file", "Track Description .TXT file", "Track Race Type",
        "@Redbook Audio Track"};
    for (int i = 0; i < 10; ++i) {
        if (!Expect(kLabels[i]))
            return false;
        const std::string value = Next();
        switch (i) {
        case 0:
            track_.trackName = value.substr(0, 31);
            break;
        case 1:
            track_.locale = value.substr(0, 31);
            break;
        case 3:
            ReadBitmap(0, value);
            break;
        case 4:
            ReadBitmap(1, value);
            break;
        case 8:
            track_.raceType = ParseLenientInt(value);
            break;
        default:
            break;
        }
    }
    Next();
    if (lines_.Current() == "!ambient sound,track length,weather mask") {
        track_.gameFlags |= 1;
        const std::string values = Next();
        track_.soundTheme = ParseLenientInt(values);
        track_.weatherMask = static_cast<uint32_t>(ParseLenientInt(NextCommaField(NextCommaField(values))));
        Next();
    }
    expected_ = "viewmode,spotd,spotp,spoth,zoom";
    if (lines_.Current() != expected_)
        return false;
    Skip();
    for (const char* label :
         {"$racetime, raceStartTime, dragDebugTimer",
          "controlflag, autoShift, autoStage, bothStaged, bothStagedPrev", "stageComFlag, bonusLapFlag"}) {
        if (!Expect(label))
            return false;
        Skip();
    }
    return true;
}

void SituationReader::ReadBitmap(int slot, const std::string& text)
{
    std::string name = UpperAscii(text);
    StripUiPrefix(name);
    const bool hd = track_.ReadPodHDArt(in_.File(), slot, name);
    const std::optional<PodEntry> entry = track_.FindPodEntry(name);
    if (!entry && !hd)
        return;
    std::string& kept = slot == 0 ? track_.browseBitmapName : track_.iconBitmapName;
    kept = name.substr(0, 28);
    if (entry)
        if (std::optional<std::vector<uint8_t>> bytes =
                track_.ReadEntryBlob(in_.File(), *entry, kMaxBitmapEntryBytes))
            (slot == 0 ? track_.browseBitmap : track_.iconBitmap) = platform::MakeBlob(std::move(*bytes));
}

void SituationReader::ReadObjectSection(int kind)
{
    const ObjectSection& section = ObjectSectionOf(kind);
    if (!ScanForSection(lines_, section.marker, section.part))
        return;
    int32_t count = std::max(ParseLenientInt(NextSectionCount(lines_)), 0);
    const bool countIsRecord = IsRecordMarker(lines_.Current());
    const bool cut = CutToObjectCapacity(count, objectsRead_, track_);
    std::string marked;
    for (int32_t i = 0; i < count; ++i) {
        if (!SkipToObjectMarker(in_, marked)) {
            track_.loadCounters.missingObjects += count - i;
            return;
        }
        auto object = std::make_unique<TrackObject>();
        TrackObject& o = *object;
        track_.objects.Set(objectsRead_++, std::move(object));
        SetObjectRecord(lines_, section, i);

        ReadObjectPlacement(lines_, o, kind == kObjectTopCrush, track_.GetWorldCells());

        if (kind == kObjectTopCrush) {
            lines_.Label("modelName");
            std::string modelName =
                ReadValuesLine(lines_, {"the model name", false, ThenLabel("cabModelName")}).value_or("NULL");
            lines_.Label("cabModelName");
            std::string cabName =
                ReadValuesLine(lines_, {"the cab model name", false, ThenLabel("mass")}).value_or("NULL");
            CTrackModel* model = LookupNamedModel(modelName, true);
            CTrackModel* cab = LookupNamedModel(cabName, true);
            o.SetModelName(modelName);
            o.SetCabModelName(cabName);
            if (cab)
                LoadCabFrames(*cab);
            // A pod that lacks the cab leaves the object showing its base.
            o.type = kObjectTopCrush;
            BindObjectModels(o, {model, cab});
            if (cab || model) {
                o.length = 64;
                o.width = 64;
                o.height = 20;
            }
            ReadObjectMotion(lines_, o);
            continue;
        }

        const ShapeLabel label = ReadShapeLabel(lines_);
        const bool named = label == ShapeLabel::Model;
        const bool sized = kind == kObjectRamp || label == ShapeLabel::Size;
        if (named) {
            if (std::optional<std::string> name =
                    ReadValuesLine(lines_, {"the model name", false, ThenLabel("mass")})) {
                o.SetModel(LookupNamedModel(*name));
                o.SetModelName(*name);
                if (kind != kObjectRamp) {
                    o.length = 64;
                    o.width = 64;
                    o.height = 20;
                }
            }
        } else if (sized) {
            ReadObjectSize(lines_, o);
        } else {
            Skip();
        }
        ReadObjectMotion(lines_, o);
        if (kind == kObjectRamp) {
            o.type = kObjectRamp;
            continue;
        }
        ReadBoxTail(lines_, o, nextCheckpoint_, &track_);
    }
    // Objects past the capacity are told as dropped; past a count the file
    // lowered, they are told here.
    if (!cut)
        NoteObjectsPastCount(lines_, section, count, countIsRecord);
}

std::unique_ptr<CTrackModel> SituationReader::LoadPodModel(std::string_view lookup,
                                                           std::string_view modelName)
{
    if (lookup.empty())
        return nullptr;
    const std::optional<PodEntry> entry = track_.FindPodEntry(lookup);
    if (!entry)
        return nullptr;
    std::optional<std::vector<uint8_t>> bytes = track_.ReadEntryBlob(in_.File(), *entry, kMaxModelEntryBytes);
    if (!bytes)
        return nullptr;
    auto model = std::make_unique<CTrackModel>();
    model->LoadFromBlob(platform::MakeBlob(std::move(*bytes)), modelName);
    return model;
}

// The stadium's model, which the values turn on: named as the file writes
// it, or without the blanks and tabs around the name where the pod holds
// no model so written. A stadium whose model cannot be had is told.
void SituationReader::ReadStadiumModel(std::string_view values, std::string_view written)
{
    const std::string name = NameAsFound(written, PodHolds());
    constexpr std::string_view kLost = ", so the stadium was not loaded.";
    if (name.empty()) {
        lines_.NoteUncounted("The situation file has " + ShownLine(values) +
                             " where the values of its Stadium section belong, which turn the stadium on but "
                             "name no model for it" +
                             std::string(kLost));
        return;
    }
    if (std::unique_ptr<CTrackModel> model = LoadPodModel(UpperAscii(name), name)) {
        track_.backdropModel = std::move(model);
        track_.stadiumFlag = true;
        return;
    }
    lines_.NoteUncounted("The situation file's Stadium section names the stadium model " + ShownLine(name) +
                         (track_.FindPodEntry(name) ? ", which could not be read from the pod"
                                                    : ", which the pod does not hold") +
                         std::string(kLost));
}

// A model name of the file, looked up as written and, where neither the
// track nor the pod holds a model so written, without the blanks and tabs
// around it; name becomes the name the object keeps. With nullIsNone,
// "NULL" names no model (a top-crush object's).
CTrackModel* SituationReader::LookupNamedModel(std::string& name, bool nullIsNone)
{
    name = NameAsFound(name, [this](std::string_view written) {
        return FindModel(written) >= 0 || track_.FindPodEntry(written).has_value();
    });
    if (nullIsNone && name == "NULL") {
        name.clear();
        return nullptr;
    }
    return LookupModel(name);
}

CTrackModel* SituationReader::LookupModel(std::string& name)
{
    if (name.empty())
        return nullptr;
    if (const int found = FindModel(name); found >= 0)
        return track_.models.Get(found);
    if (track_.situationModelsLoaded >= CTrackPOD::kModelSlots) {
        ++track_.loadCounters.droppedModelRefs;
        return nullptr;
    }
    name = UpperAscii(name);
    const std::optional<PodEntry> entry = track_.FindPodEntry(name);
    if (!entry)
        return nullptr;
    long slot = track_.situationModelsLoaded;
    if (track_.models.Get(slot))
        slot = track_.models.FirstFree();
    if (slot < 0) {
        ++track_.loadCounters.droppedModelRefs;
        return nullptr;
    }
    std::unique_ptr<CTrackModel> model = LoadPodModel(name, entry->name);
    if (!model)
        return nullptr;
    ++track_.situationModelsLoaded;
    CTrackModel* raw = model.get();
    track_.models.Set(slot, std::move(model));
    IndexModel(slot);
    return raw;
}

// Every frame a cab names comes from the pod with it, as a project's load
// brings every frame from the Models folder: the game picks a cab's frame by
// how crushed it is, and a pod written later holds only what was loaded.
void SituationReader::LoadCabFrames(const CTrackModel& cab)
{
    // Many objects share a cab: its frames are looked for once.
    if (!framesLooked_.insert(&cab).second)
        return;
    const int count = cab.GetAnimationNameCount();
    for (int n = 0; n < count; ++n) {
        std::optional<std::string> frame = cab.GetAnimationName(n);
        if (!frame || frame->empty() || frame->size() > 24 || FindModel(*frame) >= 0)
            continue;
        if (LookupModel(*frame))
            continue;
        // No slot left: the listing stops, as a project's does.
        if (track_.situationModelsLoaded >= CTrackPOD::kModelSlots ||
            track_.models.CountFilled() >= track_.models.Capacity())
            return;
    }
}

// Answers as CTrackPOD::FindModel does.
int SituationReader::FindModel(std::string_view name)
{
    if (!modelsIndexed_) {
        modelsIndexed_ = true;
        for (long slot = 0; slot < CTrackPOD::kModelSlots; ++slot)
            IndexModel(slot);
    }
    const auto it = slotsByKey_.find(NameLookupKey(name));
    return it == slotsByKey_.end() ? -1 : it->second;
}

void SituationReader::IndexModel(long slot)
{
    const CTrackModel* model = track_.models.Get(slot);
    if (!model)
        return;
    const auto [it, added] =
        slotsByKey_.try_emplace(std::string(NameStoredKey(model->GetName())), static_cast<int>(slot));
    if (!added && slot < it->second)
        it->second = static_cast<int>(slot);
}

} // namespace

void CTrackPOD::ReadSituationFile(PodEntryStream& in)
{
    SituationReader reader(*this, in);
    reader.Run();
}
