// The situation file of a cloned Kestrav track after its first line: header,
// trucks, ramps, boxes, cylinders, top crush and courses. Stricter than the
// pod's reader: a header that differs, or more ramps and boxes than the track
// holds, fails the clone. Anything else it has to leave out is told in the
// pod reader's words. Models are named only; the model load after the clone
// reads them from the user's Models folder.

#include "pod/GameText.h"
#include "pod/KestravSource.h"
#include "pod/PodArchive.h"
#include "pod/PodNames.h"
#include "pod/SituationSections.h"
#include "track/ObjectModels.h"
#include "track/TrackPOD.h"

#include <algorithm>

namespace {

const char* const kBadHeader = "Error in SIT file.";

class CloneSituationReader
{
public:
    CloneSituationReader(CTrackPOD& track, PodEntryStream& in) : track_(track), in_(in), lines_(in)
    {
        // The clone takes no stadium and no backdrop: a reading that ends
        // early loses nothing past the extended courses.
        lines_.SetLastPart(SituationPart::ExtendedCourses);
    }

    bool Run(std::string& error);

private:
    bool ReadHeader();
    // Reads up to the marker of an object section; false when the file lacks it.
    bool ScanForObjects(int kind)
    {
        const ObjectSection& section = ObjectSectionOf(kind);
        return ScanForSection(lines_, section.marker, section.part);
    }
    // The records of one object section; a section that ends early counts
    // the rest as promised but missing. Records past a count the capacity
    // did not cut (countKept) are told as not loaded.
    void ReadObjects(int32_t count, int kind, bool countKept = true);
    void ReadObject(TrackObject& o, int kind);
    CTrackModel* ModelFor(const std::string& name);
    // A model name of the file: as written when the track has a model so
    // named, else without the blanks and tabs around it.
    std::string NamedModel(std::string_view written) const
    {
        return NameAsFound(written, [this](std::string_view name) { return track_.FindModel(name) >= 0; });
    }

    CTrackPOD& track_;
    PodEntryStream& in_;
    SituationLines lines_;
    int objectsRead_ = 0;
    int modelsMade_ = 0;
    int nextCheckpoint_ = 0;
};

bool CloneSituationReader::Run(std::string& error)
{
    if (!ReadHeader()) {
        error = kBadHeader;
        return false;
    }
    ReadTruckSections(lines_, track_);

    const int capacity = track_.GetObjectLimit();
    if (ScanForObjects(kObjectRamp)) {
        const int32_t ramps = ParseLenientInt(NextSectionCount(lines_));
        if (ramps < 0 || ramps > capacity) {
            error = "Too many ramps for this track!";
            return false;
        }
        ReadObjects(ramps, kObjectRamp);
    }

    if (ScanForObjects(kObjectDefault)) {
        const int32_t boxes = ParseLenientInt(NextSectionCount(lines_));
        if (boxes < 0 || static_cast<int64_t>(objectsRead_) + boxes > capacity) {
            error = "Too many ramps + boxes for this track!";
            return false;
        }
        ReadObjects(boxes, kObjectDefault);
    }

    ReadCylinderSection(lines_, track_);

    if (ScanForObjects(kObjectTopCrush)) {
        int32_t crush = std::max(ParseLenientInt(NextSectionCount(lines_)), 0);
        const bool cut = CutToObjectCapacity(crush, objectsRead_, track_);
        ReadObjects(crush, kObjectTopCrush, !cut);
    }

    ReadCourseSections(lines_, track_);
    // What the reading left out, told in the pod reader's words.
    ReportSituationNotes(lines_, track_);
    return true;
}

bool CloneSituationReader::ReadHeader()
{
    static constexpr const char* kLabels[10] = {
        "!Race Track Name",          "Race Track Locale",           "Track Longtitude, Latitude",
        "Track Logo .BMP file",      "Track Map .BMP file",         "Track Fly-By .AVI file",
        "Track Announcer .WAV file", "Track Description .TXT file", "Track Race Type",
        "@Redbook Audio Track"};
    for (int i = 0; i < 10; ++i) {
        if (lines_.Next() != kLabels[i])
            return false;
        const std::string value = lines_.Next();
        if (i == 0) {
            // The clone is told apart from its source by a "2" at the end of its name.
            std::string name = value.substr(0, 31);
            if (name.size() == 31)
                name.back() = '2';
            else
                name += '2';
            track_.trackName = name;
        } else if (i == 1) {
            track_.locale = value.substr(0, 31);
        } else if (i == 8) {
            track_.raceType = ParseLenientInt(value);
        }
    }
    lines_.Next();
    if (lines_.Current() == "!ambient sound,track length,weather mask") {
        const std::string values = lines_.Next();
        track_.soundTheme = ParseLenientInt(values);
        track_.weatherMask = static_cast<uint32_t>(ParseLenientInt(NextCommaField(NextCommaField(values))));
        lines_.Next();
    }
    if (lines_.Current() != "viewmode,spotd,spotp,spoth,zoom")
        return false;
    lines_.Skip();
    for (const char* label :
         {"$racetime, raceStartTime, dragDebugTimer",
          "controlflag, autoShift, autoStage, bothStaged, bothStagedPrev", "stageComFlag, bonusLapFlag"}) {
        if (lines_.Next() != label)
            return false;
        lines_.Skip();
    }
    return true;
}

void CloneSituationReader::ReadObjects(int32_t count, int kind, bool countKept)
{
    const ObjectSection& section = ObjectSectionOf(kind);
    // Read before the records: the count's line may be the first record's marker.
    const bool countIsRecord = IsRecordMarker(lines_.Current());
    std::string marker;
    for (int32_t i = 0; i < count; ++i) {
        if (!SkipToObjectMarker(in_, marker)) {
            track_.loadCounters.missingObjects += count - i;
            return;
        }
        auto object = std::make_unique<TrackObject>();
        TrackObject& o = *object;
        track_.objects.Set(objectsRead_++, std::move(object));
        SetObjectRecord(lines_, section, i);
        ReadObject(o, kind);
    }
    // Objects past the capacity are counted as dropped; past a count the file
    // lowered, they are told.
    if (countKept)
        NoteObjectsPastCount(lines_, section, count, countIsRecord);
}

void CloneSituationReader::ReadObject(TrackObject& o, int kind)
{
    ReadObjectPlacement(lines_, o, kind == kObjectTopCrush, track_.GetWorldCells());

    if (kind == kObjectTopCrush) {
        lines_.Label("modelName");
        const std::string modelName = NamedModel(
            ReadValuesLine(lines_, {"the model name", false, ThenLabel("cabModelName")}).value_or("NULL"));
        lines_.Label("cabModelName");
        const std::string cabName =
            NamedModel(ReadValuesLine(lines_, {"the cab model name", false, ThenLabel("mass")}).value_or("NULL"));
        CTrackModel* model = modelName != "NULL" ? ModelFor(modelName) : nullptr;
        CTrackModel* cab = cabName != "NULL" ? ModelFor(cabName) : nullptr;
        o.SetModelName(modelName == "NULL" ? std::string() : modelName);
        o.SetCabModelName(cabName == "NULL" ? std::string() : cabName);
        o.type = kObjectTopCrush;
        BindObjectModels(o, {model, cab});
        if (model || cab) {
            o.length = 64;
            o.width = 64;
            o.height = 20;
        }
        ReadObjectMotion(lines_, o);
        return;
    }

    const ShapeLabel label = ReadShapeLabel(lines_);
    if (label == ShapeLabel::Model) {
        if (const std::optional<std::string> read =
                ReadValuesLine(lines_, {"the model name", false, ThenLabel("mass")})) {
            const std::string name = UpperAscii(NamedModel(*read));
            o.SetModel(ModelFor(name));
            o.SetModelName(name);
            if (kind != kObjectRamp) {
                o.length = 64;
                o.width = 64;
                o.height = 64;
            }
        }
    } else if (kind == kObjectRamp || label == ShapeLabel::Size) {
        ReadObjectSize(lines_, o);
    } else {
        lines_.Skip();
    }
    ReadObjectMotion(lines_, o);
    if (kind == kObjectRamp) {
        o.type = kObjectRamp;
        return;
    }
    ReadBoxTail(lines_, o, nextCheckpoint_);
}

// A model slot by name: an existing one, or a new empty model named after it
// that the model load fills later.
CTrackModel* CloneSituationReader::ModelFor(const std::string& name)
{
    if (name.empty())
        return nullptr;
    if (const int found = track_.FindModel(name); found >= 0)
        return track_.models.Get(found);
    if (modelsMade_ >= CTrackPOD::kModelSlots) {
        ++track_.loadCounters.droppedModelRefs;
        return nullptr;
    }
    long slot = modelsMade_;
    if (track_.models.Get(slot))
        slot = track_.models.FirstFree();
    if (slot < 0) {
        ++track_.loadCounters.droppedModelRefs;
        return nullptr;
    }
    auto model = std::make_unique<CTrackModel>();
    model->Reset("MODELS\\" + name);
    CTrackModel* raw = model.get();
    track_.models.Set(slot, std::move(model));
    ++modelsMade_;
    return raw;
}

} // namespace

bool CTrackPOD::CloneSituationSections(KestravSource& source, std::string& error)
{
    CloneSituationReader reader(*this, *source.situation);
    return reader.Run(error);
}
