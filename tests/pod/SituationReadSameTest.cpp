// The situation reader against the results it gave before its line and
// number parsing was made cheaper: well-formed files, files with odd numbers
// and damaged ones (cut short, bytes changed, lines dropped) must give the
// same header, trucks, objects, models, courses, counters and warnings. Each
// case is a digest of all of that, recorded from the earlier reader.

#include "pod/GameText.h"
#include "pod/PodArchive.h"
#include "pod/PodTestSupport.h"
#include "track/TrackPOD.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace podtest;

namespace {

struct Digest
{
    uint64_t hash = 14695981039346656037ULL;

    void Mix(const void* data, std::size_t size)
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            hash ^= bytes[i];
            hash *= 1099511628211ULL;
        }
    }
    template <class T> void Value(T value) { Mix(&value, sizeof value); }
    void Text(std::string_view text)
    {
        Value<uint64_t>(text.size());
        Mix(text.data(), text.size());
    }
};

long ModelSlot(const CTrackPOD& track, const CTrackModel* model)
{
    if (!model)
        return -1;
    for (long i = 0; i < CTrackPOD::kModelSlots; ++i)
        if (track.models.Get(i) == model)
            return i;
    return -2;
}

void MixCourse(Digest& d, const CourseList& course)
{
    d.Value(course.GetCount());
    for (int i = 0; i < course.GetCount(); ++i) {
        const CourseSegment& s = *course.GetSegment(i);
        for (int32_t v : {s.startX, s.startY, s.startZ, s.endX, s.endY, s.endZ, s.cSpeedLimit, s.cTrackWidth})
            d.Value(v);
    }
}

// Everything a situation file can set on the track.
uint64_t DigestOfSituation(CTrackPOD& track)
{
    Digest d;
    d.Text(track.worldName);
    d.Text(track.trackName);
    d.Text(track.locale);
    d.Text(track.browseBitmapName);
    d.Text(track.iconBitmapName);
    d.Value(track.raceType);
    d.Value(track.gameFlags);
    d.Value(track.soundTheme);
    d.Value(track.weatherMask);
    for (const TruckEntry& truck : track.trucks) {
        d.Text(truck.GetFileName());
        d.Value(truck.x);
        d.Value(truck.y);
        d.Value(truck.z);
        d.Value(truck.theta);
        d.Value(truck.phi);
        d.Value(truck.psi);
        d.Value(truck.courseToFollow);
    }
    d.Value(track.objects.CountFilled());
    for (long i = 0; i < CTrackPOD::kObjectSlots; ++i) {
        const TrackObject* o = track.objects.Get(i);
        if (!o)
            continue;
        d.Value(i);
        for (int32_t v : {o->x, o->y, o->z, o->length, o->width, o->height, o->type, o->flags, o->priority,
                          o->checkpointNumber, o->cabOffset[0], o->cabOffset[1], o->cabOffset[2]})
            d.Value(v);
        for (int16_t v : {o->xFraction, o->yFraction, o->zFraction})
            d.Value(v);
        for (float v :
             {o->theta, o->phi, o->psi, o->mass, o->bvel[0], o->bvel[1], o->bvel[2], o->p, o->q, o->r})
            d.Value(v);
        const LightParams& l = o->light;
        for (float v : {l.radius, l.height, l.red, l.green, l.blue, l.glowRadius, l.coneLength, l.coneRim,
                        l.coneBase, l.brightness, l.aimOffset})
            d.Value(v);
        d.Value(static_cast<int64_t>(l.visibleSource));
        d.Value(static_cast<int64_t>(l.allWeathers));
        const FogParams& f = o->fog;
        for (float v :
             {f.width, f.length, f.height, f.floorOffset, f.visibility, f.red, f.green, f.blue, f.halfHeight,
              f.softSides, f.softTop, f.opacityCap, f.roundness, f.wisps, f.wispSize, f.drift, f.softBottom})
            d.Value(v);
        d.Value(static_cast<int64_t>(f.weatherMask));
        d.Text(o->GetModelName());
        d.Text(o->GetCabModelName());
        d.Text(o->GetImpactSound());
        d.Text(o->GetContinuousSound());
        d.Value(ModelSlot(track, o->GetModel()));
        d.Value(ModelSlot(track, o->GetCabModel()));
    }
    for (long i = 0; i < CTrackPOD::kModelSlots; ++i)
        if (const CTrackModel* model = track.models.Get(i)) {
            d.Value(i);
            d.Text(model->GetName());
        }
    d.Value(track.situationModelsLoaded);
    MixCourse(d, track.mainCourse);
    for (const auto& course : track.extendedCourses) {
        d.Value(course ? 1 : 0);
        if (course)
            MixCourse(d, *course);
    }
    d.Value(track.cylinderCount);
    d.Text(track.GetCylinderLines());
    d.Value(track.stadiumFlag);
    for (int16_t v : {track.stadiumX, track.stadiumZ, track.stadiumSx, track.stadiumSz})
        d.Value(v);
    d.Text(track.backdropModel ? track.backdropModel->GetName() : std::string("(none)"));
    for (int v : {track.loadCounters.droppedGroundBoxes, track.loadCounters.missingObjects,
                  track.loadCounters.droppedObjects, track.loadCounters.droppedModelRefs,
                  track.loadCounters.droppedRecords})
        d.Value(v);
    d.Text(track.GetLoadError());
    for (const std::string& warning : track.GetLoadWarnings()) {
        // Added later: the line a scan ran to the end of the file for, a
        // file that ends before its backdrop's name, a label out of place,
        // records past a section's count, a course's values read from the
        // line after empty lines, cut short or lacking values, and courses
        // past those a track holds, a stadium not loaded or read from the
        // line after empty lines, and the same of the values lines of every
        // other section. The digests hold what the reader read,
        // which these warnings left as it was.
        if (warning.starts_with("The situation file has no line ") ||
            warning.starts_with("The situation file ends inside its backdrop section") ||
            warning.find(" where the label ") != std::string::npos ||
            warning.find(" where the record marker of segment ") != std::string::npos ||
            (warning.find(" of segment ") != std::string::npos &&
             (warning.ends_with(" from the wrong lines.") ||
              warning.find(" read from the line after ") != std::string::npos ||
              warning.find(", cut short by a damaged byte, ") != std::string::npos ||
              warning.find(", which holds ") != std::string::npos)) ||
            warning.find(", but a track holds only ") != std::string::npos ||
            warning.find(" of its Stadium section") != std::string::npos ||
            warning.ends_with(" from the wrong lines.") ||
            warning.find(" read from the line after ") != std::string::npos ||
            warning.find(", cut short by a damaged byte, ") != std::string::npos ||
            (warning.find(" where the ") != std::string::npos && warning.ends_with(" not loaded.")) ||
            (warning.find(" counts ") != std::string::npos &&
             (warning.find(" but holds ") != std::string::npos ||
              warning.find(" could be read") != std::string::npos)))
            continue;
        d.Text(warning);
    }
    // And the track as a project, which holds the rest in its own words.
    track.sourcePath.clear();
    std::vector<uint8_t> project;
    d.Value(track.SaveBinaryToBytes(project));
    d.Mix(project.data(), project.size());
    return d.hash;
}

// A pod of the situation file and the models it names; some model files are
// missing, so both the found and the unfound reference paths are taken.
uint64_t ReadAndDigest(const std::string& text, bool version6)
{
    std::vector<Item> items;
    items.push_back({"WORLD\\TEST.SIT", Bytes(text)});
    for (const char* name : {"MODELS\\RAMP.BIN", "MODELS\\SKY.BIN", "MODELS\\ARENA.BIN", "MODELS\\CAB.BIN"})
        items.push_back({name, Bytes(std::string("MODLmodel of ") + name)});
    PodFile file;
    file.OpenBytes(MakePod(items));
    PodDirectory directory;
    std::string error;
    EXPECT_TRUE(ReadPodDirectory(file, directory, error)) << error;
    CTrackPOD track;
    if (version6) {
        EXPECT_TRUE(track.SetWorldSize(true, 256, false));
    }
    track.podDirectory = directory.entries;
    PodEntryStream in(file, directory.entries[0]);
    track.ReadSituationFile(in);
    return DigestOfSituation(track);
}

std::string Text(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A file with every kind of object record, models found and not, sounds,
// lights, fogs, odd numbers in every value line.
std::string RichText()
{
    std::string text = Text(ReadDataFile("situation-mtm2.si2"));
    const std::string box = "*********************************************\r\n";
    std::string extra;
    const std::string positions[] = {"1e999,-1e999,1e-400",
                                     "  +.5e-3x,-0,00000000000000000000000000001.5",
                                     "4.9e-324,2.2250738585072014e-308,1e308",
                                     "1.7976931348623157e309,-.e5,.",
                                     "1e,1e+,1e-x",
                                     "0x10,inf,nan",
                                     "\t-12.75, 33.125 ,  -0.0078125",
                                     std::string(200, '7'),
                                     "123456789012345678901234567890.5,-98765.4321e-3,5e-324",
                                     "30000.5,-30000.25,2147483648"};
    int n = 0;
    for (const std::string& position : positions) {
        extra += box + "ipos\r\n" + position + "\r\ntheta,phi,psi\r\n" + position + "\r\n";
        if (n % 3 == 0)
            extra += "model\r\nMODELS\\RAMP.BIN\r\n";
        else if (n % 3 == 1)
            extra += "model\r\nmodels\\missing" + std::to_string(n) + ".bin\r\n";
        else
            extra += std::string("length,width,height\r\n") + position + "\r\n";
        extra += std::string("mass\r\n") + position + "\r\nbvel\r\n" + position + "\r\np,q,r\r\n" + position +
                 "\r\n!type,flags\r\n" + std::to_string(n % 2 ? 12 : 14) + ",3\r\npriority\r\n" +
                 std::to_string(n) + "\r\n@sound effect entries\r\nHIT" + std::to_string(n) +
                 ".WAV\r\nHUM.WAV\r\nLlight r,h,rgb\r\n" + position + "," + position +
                 ",1,2,3,4,5,6,7,8\r\n" + "Ffog w,l,h\r\n" + position +
                 ",9,8,7,6,5,4,3,2,1,0,1,2,3,4,5,6,7\r\n";
        ++n;
    }
    const std::size_t boxes = text.find("*** Boxes ***\r\n1\r\n");
    EXPECT_NE(boxes, std::string::npos);
    text.replace(boxes, 18, "*** Boxes ***\r\n" + std::to_string(n + 1) + "\r\n" + extra);
    // Top crush with a cab model that is in the pod, a model that is and one that is not.
    std::string crush;
    for (const char* names : {"NULL\r\ncabModelName\r\nCAB.BIN", "RAMP.BIN\r\ncabModelName\r\nNULL",
                              "GONE.BIN\r\ncabModelName\r\ncab.bin"})
        crush += box + "ipos\r\n7.5,-3e2,1e9\r\nipos2\r\n9.25,.5,-1e999\r\ntheta,phi,psi\r\n1,2,3\r\n" +
                 "modelName\r\n" + names + "\r\nmass\r\n5\r\nbvel\r\n1,2,3\r\np,q,r\r\n4,5,6\r\n";
    const std::size_t top = text.find("*** Top Crush ***\r\n1\r\n");
    EXPECT_NE(top, std::string::npos);
    text.replace(top, 22, "*** Top Crush ***\r\n4\r\n" + crush);
    return text;
}

struct Case
{
    const char* label;
    uint64_t digest;
};

// A small generator of damage, the same on every machine.
struct Lcg
{
    uint64_t state;
    uint32_t Next()
    {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<uint32_t>(state >> 33);
    }
};

std::string Damaged(const std::string& text, uint32_t seed)
{
    static const char kBytes[] = "0123456789-+.eE, \r\n*\tx";
    Lcg random{seed};
    std::string out = text;
    const int changes = 1 + static_cast<int>(random.Next() % 6);
    for (int i = 0; i < changes && !out.empty(); ++i) {
        const std::size_t at = random.Next() % out.size();
        switch (random.Next() % 4) {
        case 0:
            out[at] = kBytes[random.Next() % (sizeof kBytes - 1)];
            break;
        case 1:
            out[at] = '\0';
            break;
        case 2: {
            // A line dropped.
            const std::size_t end = out.find('\n', at);
            out.erase(at, end == std::string::npos ? std::string::npos : end - at + 1);
            break;
        }
        default:
            out.insert(at,
                       std::string(1 + random.Next() % 1500, 'A' + static_cast<char>(random.Next() % 26)));
            break;
        }
    }
    return out;
}

// Recorded from the reader before the change; one digest per case. Since
// recorded, a top crush with a cab holds its base (or nothing) as its cab
// pointer, not the cab a second time, as a project load binds it; the digests
// of the files with such top crushes were recorded again.
constexpr uint64_t kWellFormed[] = {
    0xb25c5e424feccfb3ULL, // situation-mtm1.sit
    0xb237cbc5637c7eULL,   // situation-mtm2.si2
    0x93cd9a875e856eb5ULL, // situation-v6.si3 (version 6 track)
    0xed6aaf1b67403789ULL, // the rich file
    0xed6aaf1b67403789ULL, // the rich file with LF line ends only
    0x1237433d42420033ULL, // the rich file on a version-6 track
    0x436751ae12d615daULL, // 5,000 boxes claimed
    0x7b3d845008a7c796ULL, // 2,147,483,647 boxes claimed on a version-6 track
};
constexpr uint64_t kCutShort = 0x28b8e2d357229608ULL;
// Since recorded, three of the damaged files read otherwise, as they should:
// one whose extended course took "*** Stadium ***" for its count keeps the
// stadium and the backdrop; one whose continuous sound name holds a NUL
// keeps "NULL.WAV", which that name's other bytes give, rather than the
// letter before the NUL; and one whose extended course 2 lost its label to
// "[Cours1,0" reads the courses after it from their own labels, keeping the
// backdrop it lost when they were read from course 2's lines. Later seven
// more, each damaged in its main course, whose reading ran on past the
// extended courses' line (in five of them taking extended course 2's
// segment as its own) and lost the extended courses and the backdrop: a
// segment's reads and its scan for a record marker now stop at that line,
// so the courses and the backdrop after it are read.
constexpr uint64_t kDamaged = 0x139de41b62eb682dULL;

TEST(SituationReadSame, WellFormedFilesReadAsBefore)
{
    const std::string rich = RichText();
    const std::pair<std::string, bool> texts[] = {
        {Text(ReadDataFile("situation-mtm1.sit")), false},
        {Text(ReadDataFile("situation-mtm2.si2")), false},
        {Text(ReadDataFile("situation-v6.si3")), true},
        {rich, false},
        {ReplaceAll(rich, "\r\n", "\n"), false},
        {rich, true},
        // Counts past the object limit and past the end of the file.
        {ReplaceAll(rich, "*** Boxes ***\r\n11\r\n", "*** Boxes ***\r\n5000\r\n"), false},
        {ReplaceAll(rich, "*** Boxes ***\r\n11\r\n", "*** Boxes ***\r\n2147483647\r\n"), true},
    };
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        ASSERT_FALSE(texts[i].first.empty());
        const uint64_t digest = ReadAndDigest(texts[i].first, texts[i].second);
        EXPECT_EQ(digest, kWellFormed[i]) << "case " << i << " gives 0x" << std::hex << digest;
    }
}

TEST(SituationReadSame, FilesCutShortReadAsBefore)
{
    const std::string rich = RichText();
    Digest all;
    for (std::size_t cut = 0; cut < rich.size(); cut += 1 + rich.size() / 301)
        all.Value(ReadAndDigest(rich.substr(0, cut), false));
    EXPECT_EQ(all.hash, kCutShort) << "gives 0x" << std::hex << all.hash;
}

TEST(SituationReadSame, DamagedFilesReadAsBefore)
{
    const std::string sources[] = {RichText(), Text(ReadDataFile("situation-v6.si3"))};
    Digest all;
    for (uint32_t seed = 1; seed <= 400; ++seed)
        all.Value(ReadAndDigest(Damaged(sources[seed % 2], seed), seed % 4 == 0));
    EXPECT_EQ(all.hash, kDamaged) << "gives 0x" << std::hex << all.hash;
}

TEST(SituationReadSame, LenientRealsReadAsBefore)
{
    struct Real
    {
        std::string text;
        double value; // as the earlier reader gave it
    };
    const Real reals[] = {
        {"0", 0},
        {"-0", -0.0},
        {"1.5e2,", 0x1.2cp+7},
        {"  \t+.5e-3x", 0x1.0624dd2f1a9fcp-11},
        {"-.e5", 0},
        {".", 0},
        {"5.", 0x1.4p+2},
        {"-7.", -0x1.cp+2},
        {"1e", 0x1p+0},
        {"1e+", 0x1p+0},
        {"2e-x", 0x1p+1},
        {"3E+2", 0x1.2cp+8},
        {"0x10", 0},
        {"inf", 0},
        {"nan", 0},
        {"1e999", 0},
        {"-1e999", 0},
        {"1e-400", 0},
        {"-1e-400", -0.0},
        {"4.9e-324", 0x0.0000000000001p-1022},
        {"2.4e-324", 0},
        {"2.2250738585072014e-308", 0x1p-1022},
        {"1.7976931348623157e308", 0x1.fffffffffffffp+1023},
        {"1.7976931348623159e308", 0},
        {"0.1", 0x1.999999999999ap-4},
        {"123456789012345678901234567890.5", 0x1.8ee90ff6c373ep+96},
        {"3.14159265358979323846264338327950288", 0x1.921fb54442d18p+1},
        {"9007199254740993", 0x1p+53},
        {std::string(200, '7'), 0x1.cb98df56749dbp+424},
        {std::string(127, '1') + "9", 0x1.06a07f9f1e11p+422},
        {std::string(127, '1') + ".9", 0x1.a433ff64fce7fp+418},
        {"1" + std::string(126, '0') + "e5", 0x1.7a2ecc414a03fp+418},
        {"   " + std::string(130, '2'), 0x1.0cee1417ac199p+413},
        {"--1", 0},
        {"+-1", 0},
        {"1,5", 0x1p+0},
        {std::string("12\0"
                     "34",
                     5),
         0x1.8p+3},
        {"", 0},
    };
    for (const Real& real : reals) {
        const double value = ParseLenientReal(real.text);
        uint64_t got = 0, want = 0;
        std::memcpy(&got, &value, sizeof got);
        std::memcpy(&want, &real.value, sizeof want);
        EXPECT_EQ(got, want) << '"' << real.text << "\" gives " << std::hexfloat << value;
    }
}

} // namespace
