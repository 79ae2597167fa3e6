// Reading a situation file into the track. The reader is forgiving: it stops
// quietly at a header it does not know, reads a missing section as empty and
// counts what it had to leave out for the report after the load.

#include "pod/GameText.h"
#include "pod/PodArchive.h"
#include "pod/PodNames.h"
#include "track/TrackPOD.h"
#include "track/Units.h"

#include <algorithm>
#include <cmath>

namespace {

// Positions far outside any world are brought back before they are split
// into whole and fraction parts, so the conversions stay defined.
constexpr double kFeetLimit = 1.0e7;

double Feet(std::string_view field)
{
    return std::clamp(ParseLenientReal(field), -kFeetLimit, kFeetLimit);
}

int32_t Truncate(double value)
{
    if (!(value > -2147483648.0))
        return value < 0 ? INT32_MIN : 0;
    if (value >= 2147483647.0)
        return INT32_MAX;
    return static_cast<int32_t>(value);
}

float Real(std::string_view field)
{
    const double v = ParseLenientReal(field);
    return static_cast<float>(std::clamp(v, -3.0e38, 3.0e38));
}

// Three comma-separated values.
struct Triple
{
    std::string_view a, b, c;
};

Triple Fields(std::string_view line)
{
    Triple t;
    t.a = line;
    t.b = NextCommaField(t.a);
    t.c = NextCommaField(t.b);
    return t;
}

class SituationReader
{
public:
    SituationReader(CTrackPOD& track, PodEntryStream& in) : track_(track), in_(in) {}

    void Run();

private:
    std::string Next()
    {
        in_.ReadLine(line_);
        return line_;
    }
    void Skip(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            in_.ReadLine(line_);
    }
    bool Expect(std::string_view label) { return Next() == label; }
    // Reads until a line equals the marker; false at the end of the entry.
    bool ScanFor(std::string_view marker)
    {
        while (in_.ReadLine(line_))
            if (line_ == marker)
                return true;
        return false;
    }
    bool ScanForPrefix(std::string_view prefix)
    {
        while (in_.ReadLine(line_))
            if (line_.rfind(prefix, 0) == 0)
                return true;
        return false;
    }

    bool ReadHeader();
    void ReadBitmap(int slot, const std::string& text);
    void ReadTruckPosition(TruckEntry& truck);
    void ReadTruckOrientation(TruckEntry& truck);
    void ReadObjectSection(const char* marker, int kind);
    void ReadObjectPosition(TrackObject& o, double* feet);
    void ReadObjectMotion(TrackObject& o);
    void ReadBoxTail(TrackObject& o);
    void ReadSegments(CourseList& course, int32_t count);
    CTrackModel* LookupModel(std::string& name);
    std::unique_ptr<CTrackModel> LoadPodModel(std::string_view lookup, std::string_view modelName);

    CTrackPOD& track_;
    PodEntryStream& in_;
    std::string line_;
    int objectsRead_ = 0;
    int nextCheckpoint_ = 0;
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
    }
    if (!ReadHeader())
        return;
    if (auto* sink = track_.GetProgressSink())
        sink->SetPos(40);

    if (ScanFor("*** Your Truck (Not used anymore) ***")) {
        TruckEntry& truck = track_.trucks[0];
        Skip(2);
        truck.SetFileName(Next());
        Skip();
        ReadTruckPosition(truck);
        Skip(3);
        ReadTruckOrientation(truck);
        truck.courseToFollow = 0;
    }
    if (ScanFor("*** Vehicles ***")) {
        const int32_t count = ParseLenientInt(Next());
        for (int k = 1; k <= std::min(count, 8); ++k) {
            ScanForPrefix("********");
            TruckEntry& truck = track_.trucks[static_cast<std::size_t>(k)];
            Skip();
            truck.SetFileName(Next());
            Skip();
            ReadTruckPosition(truck);
            Skip(3);
            ReadTruckOrientation(truck);
            ScanForPrefix("!ap.courseToFollow");
            truck.courseToFollow = ParseLenientInt(Next());
        }
    }
    if (auto* sink = track_.GetProgressSink())
        sink->SetPos(50);

    ReadObjectSection("*** Ramps ***", kObjectRamp);
    ReadObjectSection("*** Boxes ***", kObjectDefault);
    if (auto* sink = track_.GetProgressSink())
        sink->SetPos(70);

    track_.ClearCylinderLines();
    if (ScanFor("*** Cylinders ***")) {
        track_.cylinderCount = ParseLenientInt(Next());
        for (;;) {
            const uint64_t start = in_.Tell();
            if (!in_.ReadLine(line_))
                break;
            if (line_ == "*** Top Crush ***") {
                // Left for the top-crush section's own scan.
                in_.Seek(start);
                break;
            }
            track_.AppendCylinderLine(line_);
        }
    }
    ReadObjectSection("*** Top Crush ***", kObjectTopCrush);

    if (ScanFor("*** Course ***")) {
        Skip();
        ReadSegments(track_.mainCourse, ParseLenientInt(Next()));
    }
    if (ScanFor("@*********** Extended Course Definitions *************")) {
        const int32_t count = std::min(ParseLenientInt(Next()), CTrackPOD::kExtendedCourses);
        for (int k = 1; k <= count; ++k) {
            Skip();
            const int32_t segments = ParseLenientInt(Next());
            if (segments > 0) {
                auto course = std::make_unique<CourseList>();
                ReadSegments(*course, segments);
                track_.extendedCourses[static_cast<std::size_t>(k - 1)] = std::move(course);
            }
        }
    }
    if (auto* sink = track_.GetProgressSink())
        sink->SetPos(80);

    if (ScanFor("*** Stadium ***")) {
        track_.stadiumFlag = false;
        const std::string label = Next();
        const bool mtm2Form = label.rfind("!stadiumFlag", 0) == 0;
        if (mtm2Form || label.rfind("stadiumFlag", 0) == 0) {
            const std::string values = Next();
            std::string_view field = values;
            if (ParseLenientInt(field) != 0) {
                if (mtm2Form) {
                    int16_t* arena[4] = {&track_.stadiumX, &track_.stadiumZ, &track_.stadiumSx,
                                         &track_.stadiumSz};
                    for (int16_t* value : arena) {
                        field = NextCommaField(field);
                        *value = static_cast<int16_t>(ParseLenientInt(field));
                    }
                }
                const std::string_view written = NextCommaField(field);
                if (std::unique_ptr<CTrackModel> model = LoadPodModel(UpperAscii(written), written)) {
                    track_.backdropModel = std::move(model);
                    track_.stadiumFlag = true;
                }
            }
        } else {
            Skip();
        }
        track_.UpdateArenaAnchor();
    }
    if (ScanFor("*** Backdrop ***")) {
        Skip();
        const std::string values = Next();
        const int32_t count =
            values.find(',') == std::string::npos ? 0 : ParseLenientInt(NextCommaField(values));
        Skip();
        const std::string name = UpperAscii(Next());
        if (count > 0 && !track_.stadiumFlag)
            if (std::unique_ptr<CTrackModel> model = LoadPodModel(name, name))
                track_.backdropModel = std::move(model);
    }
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
    if (line_ == "!ambient sound,track length,weather mask") {
        track_.gameFlags |= 1;
        const std::string values = Next();
        track_.soundTheme = ParseLenientInt(values);
        track_.weatherMask = static_cast<uint32_t>(ParseLenientInt(NextCommaField(NextCommaField(values))));
        Next();
    }
    if (line_ != "viewmode,spotd,spotp,spoth,zoom")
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

void SituationReader::ReadTruckPosition(TruckEntry& truck)
{
    const std::string line = Next();
    const Triple f = Fields(line);
    FeetToPosition(Feet(f.a), &truck.x, nullptr, track_.GetWorldCells());
    truck.y = Truncate(Feet(f.b)) / 2;
    FeetToPosition(Feet(f.c), &truck.z, nullptr, track_.GetWorldCells());
}

void SituationReader::ReadTruckOrientation(TruckEntry& truck)
{
    const std::string line = Next();
    const Triple f = Fields(line);
    truck.theta = Real(f.a);
    truck.phi = Real(f.b);
    truck.psi = Real(f.c);
}

void SituationReader::ReadObjectPosition(TrackObject& o, double* feet)
{
    const std::string line = Next();
    const Triple f = Fields(line);
    feet[0] = Feet(f.a);
    feet[1] = Feet(f.b);
    feet[2] = Feet(f.c);
    FeetToPosition(feet[0], &o.x, &o.xFraction, track_.GetWorldCells());
    SplitFixed8(feet[1] / 2.0, &o.y, &o.yFraction);
    FeetToPosition(feet[2], &o.z, &o.zFraction, track_.GetWorldCells());
}

void SituationReader::ReadObjectMotion(TrackObject& o)
{
    Skip();
    o.mass = Real(Next());
    Skip();
    std::string line = Next();
    Triple f = Fields(line);
    o.bvel[0] = Real(f.a);
    o.bvel[2] = Real(f.b);
    o.bvel[1] = Real(f.c);
    Skip();
    line = Next();
    f = Fields(line);
    o.p = Real(f.a);
    o.q = Real(f.b);
    o.r = Real(f.c);
}

void SituationReader::ReadObjectSection(const char* marker, int kind)
{
    if (!ScanFor(marker))
        return;
    const int capacity = track_.GetObjectLimit();
    int32_t count = std::max(ParseLenientInt(Next()), 0);
    if (static_cast<int64_t>(objectsRead_) + count > capacity) {
        const int32_t fits = capacity - objectsRead_;
        track_.loadCounters.droppedObjects += count - fits;
        count = fits;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (!SkipToObjectMarker(in_, line_)) {
            track_.loadCounters.missingObjects += count - i;
            return;
        }
        auto object = std::make_unique<TrackObject>();
        TrackObject& o = *object;
        track_.objects.Set(objectsRead_++, std::move(object));

        Skip();
        double feet[3] = {};
        ReadObjectPosition(o, feet);
        if (kind == kObjectTopCrush) {
            Skip();
            const std::string line = Next();
            const Triple f = Fields(line);
            o.cabOffset[0] = Truncate(Feet(f.a) - feet[0]);
            o.cabOffset[1] = Truncate(Feet(f.c) - feet[2]);
            o.cabOffset[2] = Truncate(Feet(f.b) - feet[1]);
        }
        Skip();
        {
            const std::string line = Next();
            const Triple f = Fields(line);
            o.theta = Real(f.a);
            o.phi = Real(f.b);
            o.psi = Real(f.c);
        }

        if (kind == kObjectTopCrush) {
            Skip();
            std::string modelName = Next();
            Skip();
            std::string cabName = Next();
            CTrackModel* model = nullptr;
            CTrackModel* cab = nullptr;
            if (modelName != "NULL")
                model = LookupModel(modelName);
            if (cabName != "NULL")
                cab = LookupModel(cabName);
            o.SetModelName(modelName == "NULL" ? std::string() : modelName);
            o.SetCabModelName(cabName == "NULL" ? std::string() : cabName);
            if (cab) {
                if (std::optional<std::string> frame = cab->GetAnimationName(0);
                    frame && !frame->empty() && frame->size() <= 24 && track_.FindModel(*frame) < 0)
                    LookupModel(*frame);
                o.SetModel(cab);
                o.SetCabModel(cab);
            } else if (model) {
                o.SetModel(model);
            }
            if (cab || model) {
                o.length = 64;
                o.width = 64;
                o.height = 20;
            }
            ReadObjectMotion(o);
            o.type = kObjectTopCrush;
            continue;
        }

        const std::string label = Next();
        if (label == "model") {
            std::string name = Next();
            o.SetModel(LookupModel(name));
            o.SetModelName(name);
            if (kind != kObjectRamp) {
                o.length = 64;
                o.width = 64;
                o.height = 20;
            }
        } else if (kind == kObjectRamp || label == "length,width,height") {
            const std::string line = Next();
            const Triple f = Fields(line);
            o.length = Truncate(ParseLenientReal(f.a));
            o.width = Truncate(ParseLenientReal(f.b));
            o.height = Truncate(ParseLenientReal(f.c));
        } else {
            Skip();
        }
        ReadObjectMotion(o);
        if (kind == kObjectRamp) {
            o.type = kObjectRamp;
            continue;
        }
        ReadBoxTail(o);
    }
}

void SituationReader::ReadBoxTail(TrackObject& o)
{
    Skip();
    std::string line = Next();
    o.type = ParseLenientInt(line);
    o.flags = ParseLenientInt(NextCommaField(line));
    if (o.type == kObjectCheckpoint)
        o.checkpointNumber = nextCheckpoint_++;
    Skip();
    o.priority = ParseLenientInt(Next());
    if (o.type == kObjectFog)
        o.SetLegacyFogDefaults();

    for (;;) {
        const uint64_t start = in_.Tell();
        if (!in_.ReadLine(line_))
            break;
        if (!line_.empty() && line_[0] == '*') {
            in_.Seek(start);
            break;
        }
        if (line_.rfind("Llight", 0) == 0) {
            const std::string values = Next();
            std::string_view field = values;
            LightParams& l = o.light;
            float* reals[] = {&l.radius, &l.height, &l.red, &l.green, &l.blue};
            float* laterReals[] = {&l.glowRadius, &l.coneLength, &l.coneRim,
                                   &l.coneBase,   &l.brightness, &l.aimOffset};
            // Each value is taken while the line still has it; a short line keeps the rest.
            bool more = !field.empty();
            auto advance = [&]() {
                more = field.find(',') != std::string_view::npos;
                field = NextCommaField(field);
            };
            for (float* value : reals) {
                if (!more)
                    break;
                *value = Real(field);
                advance();
            }
            if (more) {
                l.visibleSource = ParseLenientInt(field);
                advance();
            }
            for (float* value : laterReals) {
                if (!more)
                    break;
                *value = Real(field);
                advance();
            }
            if (more)
                l.allWeathers = ParseLenientInt(field) != 0 ? 1 : 0;
        } else if (line_.rfind("Ffog", 0) == 0) {
            if (o.type != kObjectFog)
                o.SetLegacyFogDefaults();
            const std::string values = Next();
            std::string_view field = values;
            FogParams& f = o.fog;
            float* first[] = {&f.width,      &f.length,    &f.height,  &f.floorOffset,
                              &f.visibility, &f.red,       &f.green,   &f.blue,
                              &f.halfHeight, &f.softSides, &f.softTop, &f.opacityCap};
            float* last[] = {&f.roundness, &f.wisps, &f.wispSize, &f.drift, &f.softBottom};
            bool more = !field.empty();
            auto advance = [&]() {
                more = field.find(',') != std::string_view::npos;
                field = NextCommaField(field);
            };
            for (float* value : first) {
                if (!more)
                    break;
                *value = Real(field);
                advance();
            }
            if (more) {
                f.weatherMask = static_cast<uint32_t>(ParseLenientInt(field));
                advance();
            }
            for (float* value : last) {
                if (!more)
                    break;
                *value = Real(field);
                advance();
            }
        }
    }
    if (o.type == kObjectFog && o.GetModelName().empty() && o.fog.width > 0 && o.fog.length > 0 &&
        o.fog.height > 0) {
        o.width = Truncate(o.fog.width + 0.5);
        o.length = Truncate(o.fog.length + 0.5);
        o.height = Truncate(o.fog.height + 0.5);
    }
    o.ClampFog();
}

void SituationReader::ReadSegments(CourseList& course, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        // A count larger than the file holds ends at the end of the file.
        if (!ScanForPrefix("********"))
            return;
        CourseSegment* s = course.InsertSegment(-1);
        Skip(3);
        std::string line = Next();
        Triple f = Fields(line);
        FeetToPosition(Feet(f.a), &s->startX, nullptr, track_.GetWorldCells());
        s->startY = Truncate(Feet(f.b)) / 2;
        FeetToPosition(Feet(f.c), &s->startZ, nullptr, track_.GetWorldCells());
        Skip();
        line = Next();
        f = Fields(line);
        FeetToPosition(Feet(f.a), &s->endX, nullptr, track_.GetWorldCells());
        s->endY = Truncate(Feet(f.b)) / 2;
        FeetToPosition(Feet(f.c), &s->endZ, nullptr, track_.GetWorldCells());
        Skip(3);
        line = Next();
        s->cSpeedLimit = Truncate(ParseLenientReal(line));
        s->cTrackWidth = Truncate(ParseLenientReal(NextCommaField(line)));
    }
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

CTrackModel* SituationReader::LookupModel(std::string& name)
{
    if (name.empty())
        return nullptr;
    if (const int found = track_.FindModel(name); found >= 0)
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
    return raw;
}

} // namespace

void CTrackPOD::ReadSituationFile(PodEntryStream& in)
{
    SituationReader reader(*this, in);
    reader.Run();
}
