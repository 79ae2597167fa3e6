// The situation file (".SIT", ".SI2", ".SI3"): the game's text file that
// places everything on a track, written line by line with CR LF endings.

#include "pod/GameText.h"
#include "track/TrackPOD.h"
#include "track/Units.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Writes a track out as fixed label lines, each followed by its values: header, trucks, ramps,
// boxes, cylinders, top crushes, courses, stadium and backdrop. WriteSituationFile drives the
// order, and the small helpers write the blocks that several sections share, all through one
// LineWriter. The object sections state their count before their entries, so the object list is
// walked once to count and again to write, with the same type test both times. The track is only
// read; the one thing that changes is the byte writer.
const char* const kAsterisks = "*********************************************";

// Holds a reference and no buffer of its own, so the byte writer must outlive it and every call
// appends at once, in call order.
class LineWriter
{
public:
    explicit LineWriter(platform::ByteWriter& out) : out_(out) {}

    // An empty text still yields a line, which keeps its place when a name or sound is not set.
    // The span length of 2 leaves out the literal's closing null.
    void Line(std::string_view text)
    {
        out_.WriteBytes(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
        out_.WriteBytes(std::span(reinterpret_cast<const uint8_t*>("\r\n"), 2));
    }
    // Text that already holds its line ends.
    void Raw(std::string_view text)
    {
        out_.WriteBytes(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    }
    // The attribute counts the hidden object argument as 1, so the format is 2 and the values
    // start at 3.
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        char buffer[1024];
        va_list args;
        va_start(args, format);
        const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        // vsnprintf returns the length the full text would need, not what it stored. A result of
        // 2000 is therefore capped at 1023, the most the buffer holds beside its null, and a
        // negative result gives a blank line.
        Line(std::string_view(
            buffer, n < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer - 1)));
    }

private:
    platform::ByteWriter& out_;
};

// A model name without its folder: the part after the first backslash.
std::string_view WithoutFolder(std::string_view name)
{
    // Only the first backslash counts: "A\B\C.BIN" gives "B\C.BIN", and a name without one comes
    // back whole. The result points into the caller's text, which must stay alive while it is
    // used.
    const std::size_t slash = name.find('\\');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// The horizontal axes are halved and the height is doubled, so a stored 3,3,3 is written as
// 1.5,6.0,1.5. Trucks and course segments both go through here and so share this scale.
void WritePoint(LineWriter& w, int32_t x, int32_t y, int32_t z)
{
    w.Format("%.6f,%.6f,%.6f", x * 0.5, y * 2.0, z * 0.5);
}

// Takes only the file name, position, angles and course from the entry; the rest of the block is
// constant text.
void WriteTruck(LineWriter& w, const TruckEntry& truck, bool yourTruck)
{
    w.Line(kAsterisks);
    w.Line("truckFile");
    w.Line(truck.GetFileName());
    w.Line("ipos");
    WritePoint(w, truck.x, truck.y, truck.z);
    w.Line("bvel");
    w.Line("0,0,0");
    w.Line("theta,phi,psi");
    w.Format("%.6f,%.6f,%.6f", truck.theta, truck.phi, truck.psi);
    // Labels and values alternate here. The last label has no value in the list because the Format
    // call after the loop supplies it, so it must stay last.
    for (const char* line :
         {"p,q,r", "0,0,0", "faxle.angle,faxle.steering_angle", "0,0",
          "faxle.rtire.on_gnd,faxle.ltire.on_gnd", "-1,1", "raxle.angle,raxle.steering_angle", "0,0",
          "raxle.rtire.on_gnd,raxle.ltire.on_gnd", "-1,1", "xm.gear", "4", "ap.autopilot,ap.cnumber", "0,1",
          "ap.speed_control,ap.course_control,ap.lasterror", "0,0,0", "!ap.courseToFollow"})
        w.Line(line);
    // The player's own truck gets 0 whatever its entry holds.
    w.Format("%d", yourTruck ? 0 : truck.courseToFollow);
    for (const char* line : {"$heliTimer,heliTheta,heliPhi,heliPsi", "0,0,0,0", "heliPos", "0,0,0",
                             "^segments,laps,staged,bonusLaps,finishedRace,nextcheckpoint", "0,0,0,0,0,0",
                             "totalracetime,fastestLap,dragTimer", "0,0,0"})
        w.Line(line);
    // Each lap takes 23 lines: a label, one zero, a second label and twenty zeros. That makes 460
    // lines for every truck.
    for (int lap = 0; lap < 20; ++lap) {
        w.Line("***Lap time***");
        w.Line("0");
        w.Line("*****Checkpoint times*****");
        for (int i = 0; i < 20; ++i)
            w.Line("0");
    }
}

// An object carries either a model name or its own dimensions, never both, and the label line
// tells which follows.
void WriteModelOrSize(LineWriter& w, const TrackObject& o)
{
    if (!o.GetModelName().empty()) {
        w.Line("model");
        w.Line(WithoutFolder(o.GetModelName()));
    } else {
        w.Line("length,width,height");
        w.Format("%.6f,%.6f,%.6f", static_cast<double>(o.length), static_cast<double>(o.width),
                 static_cast<double>(o.height));
    }
}

void WriteMotion(LineWriter& w, const TrackObject& o)
{
    w.Line("mass");
    w.Format("%.6f", o.mass);
    w.Line("bvel");
    // The second and third components trade places on the way out: a stored 1,2,3 is written as
    // 1,3,2. The cab offset of a top crush is reordered in the same way.
    w.Format("%.6f,%.6f,%.6f", o.bvel[0], o.bvel[2], o.bvel[1]);
    w.Line("p,q,r");
    w.Format("%.6f,%.6f,%.6f", o.p, o.q, o.r);
}

void WritePlacement(LineWriter& w, const TrackObject& o)
{
    std::string line;
    w.Line(kAsterisks);
    w.Line("ipos");
    // The formatted text brings its own line ends, so it goes out through Raw; Line would add a
    // blank line after it.
    FormatObjectPosition(o, &line, nullptr);
    w.Raw(line);
}

void WriteAngles(LineWriter& w, const TrackObject& o)
{
    std::string line;
    w.Line("theta,phi,psi");
    FormatObjectAngles(o, &line, nullptr);
    w.Raw(line);
}

// A null course is written like an empty one, as "0,0" with no segments. The caller writes the
// label line above the count, since its wording differs between the main and the extended courses.
void WriteCourse(LineWriter& w, const CourseList* course)
{
    const int count = course ? course->GetCount() : 0;
    w.Format("%d,0", count);
    for (int i = 0; i < count; ++i) {
        const CourseSegment* s = course->GetSegment(i);
        // Segments are numbered with odd numbers only: 1, 3, 5 for the first three.
        w.Format("%s %d", kAsterisks, 2 * i + 1);
        w.Line("ctype,cspeed_type");
        w.Line("1,0");
        w.Line("cstart");
        WritePoint(w, s->startX, s->startY, s->startZ);
        w.Line("cend");
        WritePoint(w, s->endX, s->endY, s->endZ);
        w.Line("cdec_point,cspeed,lastentry");
        w.Line("30.000000,0.000000,0");
        w.Line("&cSpeedLimit,cTrackWidth");
        w.Format("%.6f,%.6f", static_cast<double>(s->cSpeedLimit), static_cast<double>(s->cTrackWidth));
    }
}

} // namespace

// Returns the bytes this call added, not the writer's total, so the writer may already hold other
// data.
std::size_t CTrackPOD::WriteSituationFile(platform::ByteWriter& out) const
{
    const std::size_t start = out.Size();
    LineWriter w(out);

    w.Line(worldName + ".lvl");
    w.Line("!Race Track Name");
    w.Line(trackName);
    w.Line("Race Track Locale");
    w.Line(locale);
    w.Line("Track Longtitude, Latitude");
    w.Line("7947984,7947988");
    w.Line("Track Logo .BMP file");
    w.Line(GetBrowseBitmapName());
    w.Line("Track Map .BMP file");
    // A stock icon is kept as its 32-byte reference text in place of a bitmap.
    const std::size_t iconSize = platform::BlobSize(iconBitmap);
    // A bitmap file starts with the letters BM, so a first byte of 'B' means a real picture, which
    // is named by its file instead. The size test has to come first, as it keeps the blob from
    // being read when it is missing or short.
    if (iconSize >= 32 && (*iconBitmap)[0] != 'B') {
        const char* text = reinterpret_cast<const char*>(iconBitmap->data());
        // The reference text may fill all 32 bytes without a closing null, so its length is
        // searched for within that limit.
        w.Line(std::string_view(text, strnlen(text, 32)));
    } else {
        w.Line(GetIconBitmapName());
    }
    w.Line("Track Fly-By .AVI file");
    w.Line("Sonic");
    w.Line("Track Announcer .WAV file");
    w.Line("Track");
    w.Line("Track Description .TXT file");
    w.Line("0,0");
    w.Line("Track Race Type");
    w.Format("%d", raceType);
    w.Line("@Redbook Audio Track");
    w.Line("2");
    // This pair of lines is written for MTM2 tracks alone; other tracks go straight on to the view
    // settings.
    if (IsMTM2()) {
        w.Line("!ambient sound,track length,weather mask");
        w.Format("%d,%.6f,%d", soundTheme, static_cast<double>(mainCourse.trackLength),
                 static_cast<int>(weatherMask));
    }
    for (const char* line : {"viewmode,spotd,spotp,spoth,zoom", "0,16384,-16383,24832,98304",
                             "$racetime, raceStartTime, dragDebugTimer", "0.000000,0.000000,0.000000",
                             "controlflag, autoShift, autoStage, bothStaged, bothStagedPrev", "0,1,0,0,0",
                             "stageComFlag, bonusLapFlag", "0,0"})
        w.Line(line);

    w.Line("*** Your Truck (Not used anymore) ***");
    WriteTruck(w, trucks[0], true);
    w.Line("*** Vehicles ***");
    // The 8 is constant text and does not follow kTruckCount. The loop starts at 1 because entry 0
    // was written above as the player's truck.
    w.Line("8");
    for (int i = 1; i < kTruckCount; ++i)
        WriteTruck(w, trucks[static_cast<std::size_t>(i)], false);

    // Capacity counts slots, not objects, and a slot can be empty, so null entries are skipped
    // here just as in the writing loops. If the two differed, the count line would not match the
    // entries after it.
    auto countType = [&](auto test) {
        int n = 0;
        for (std::size_t i = 0; i < objects.Capacity(); ++i)
            if (const TrackObject* o = objects.Get(static_cast<long>(i)); o && test(o->type))
                ++n;
        return n;
    };
    auto isRamp = [](int32_t type) { return type == kObjectRamp; };
    auto isTopCrush = [](int32_t type) { return type == kObjectTopCrush; };
    // Defined as whatever the other two tests reject, so each object lands in exactly one section.
    // A newly added type falls under the boxes without further change.
    auto isBox = [](int32_t type) { return type != kObjectRamp && type != kObjectTopCrush; };

    w.Line("*** Ramps ***");
    w.Format("%d", countType(isRamp));
    for (std::size_t i = 0; i < objects.Capacity(); ++i) {
        const TrackObject* o = objects.Get(static_cast<long>(i));
        if (!o || !isRamp(o->type))
            continue;
        WritePlacement(w, *o);
        WriteAngles(w, *o);
        WriteModelOrSize(w, *o);
        WriteMotion(w, *o);
    }

    w.Line("*** Boxes ***");
    w.Format("%d", countType(isBox));
    for (std::size_t i = 0; i < objects.Capacity(); ++i) {
        const TrackObject* o = objects.Get(static_cast<long>(i));
        if (!o || !isBox(o->type))
            continue;
        WritePlacement(w, *o);
        WriteAngles(w, *o);
        WriteModelOrSize(w, *o);
        WriteMotion(w, *o);
        w.Line("!type,flags");
        w.Format("%d,%d", o->type, o->flags);
        w.Line("priority");
        w.Format("%d", o->priority);
        w.Line("@sound effect entries");
        w.Line(o->GetImpactSound());
        w.Line(o->GetContinuousSound());
        w.Line("0,0");
        // Lights and fog add a label and a value line after the common box entry. The values
        // follow the label's order field by field, so a field added to one must be added at the
        // same place in the other.
        if (o->type == kObjectLight) {
            const LightParams& l = o->light;
            w.Line("Llight rad,hgt,r,g,b,glow,glowRad,coneLen,coneRim,coneBase,bright,aimOff,allWx");
            w.Format("%f,%f,%f,%f,%f,%d,%f,%f,%f,%f,%f,%f,%d", l.radius, l.height, l.red, l.green, l.blue,
                     l.visibleSource, l.glowRadius, l.coneLength, l.coneRim, l.coneBase, l.brightness,
                     l.aimOffset, l.allWeathers ? 1 : 0);
        }
        if (o->type == kObjectFog) {
            const FogParams& f = o->fog;
            // Without a model the object's own dimensions are the fog's size; with one, the size
            // comes from the fog parameters. Width comes first here, while the plain size line
            // above starts with length.
            const bool boxSize = o->GetModelName().empty();
            const double fw = boxSize ? o->width : f.width;
            const double fl = boxSize ? o->length : f.length;
            const double fh = boxSize ? o->height : f.height;
            w.Line("Ffog w,l,h,base,vis,r,g,b,half,edge,top,maxOp,wmask,round,wisp,wsize,wspd,bot");
            char line[1024];
            std::snprintf(line, sizeof line, "%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%d,%f,%f,%f,%f,%f", fw, fl,
                          fh, f.floorOffset, f.visibility, f.red, f.green, f.blue, f.halfHeight, f.softSides,
                          f.softTop, f.opacityCap, static_cast<int>(f.weatherMask), f.roundness, f.wisps,
                          f.wispSize, f.drift, f.softBottom);
            // Only the first 255 characters are kept. Eighteen fields of ten characters, commas
            // included, take 180 and fit; a longer line loses its last fields.
            w.Line(std::string_view(line).substr(0, 255));
        }
    }

    w.Line("*** Cylinders ***");
    // The cylinders are not rebuilt from objects: stored count and stored text go out as they are,
    // so whoever sets them must keep the two in step and end each line in the text.
    w.Format("%d", cylinderCount);
    w.Raw(cylinderLines);

    w.Line("*** Top Crush ***");
    w.Format("%d", countType(isTopCrush));
    for (std::size_t i = 0; i < objects.Capacity(); ++i) {
        const TrackObject* o = objects.Get(static_cast<long>(i));
        if (!o || !isTopCrush(o->type))
            continue;
        WritePlacement(w, *o);
        // The second position is the object's own plus the cab offset, added in float and widened
        // only for printing.
        const float x = static_cast<float>(PositionToFeet(o->x, o->xFraction));
        const float z = static_cast<float>(PositionToFeet(o->z, o->zFraction));
        // Height steps count 2 and the fraction counts 128ths: y = 3 with yFraction = 64 gives 6 +
        // 0.5 = 6.5.
        const float y = static_cast<float>(o->yFraction) / 128.0f + static_cast<float>(o->y) * 2.0f;
        w.Line("ipos2");
        w.Format("%.6f,%.6f,%.6f", static_cast<double>(x + static_cast<float>(o->cabOffset[0])),
                 static_cast<double>(y + static_cast<float>(o->cabOffset[2])),
                 static_cast<double>(z + static_cast<float>(o->cabOffset[1])));
        WriteAngles(w, *o);
        w.Line("modelName");
        // A missing name is written as the word NULL, so that the label is still followed by a
        // value.
        w.Line(o->GetModelName().empty() ? std::string_view("NULL") : WithoutFolder(o->GetModelName()));
        w.Line("cabModelName");
        w.Line(o->GetCabModelName().empty() ? std::string_view("NULL") : WithoutFolder(o->GetCabModelName()));
        WriteMotion(w, *o);
    }

    w.Line("*** Course ***");
    w.Line("c1Count,course_direction");
    WriteCourse(w, &mainCourse);
    w.Line("@*********** Extended Course Definitions *************");
    w.Line("4");
    // Labels count from 1 while the array counts from 0. An unset course still gets its label and
    // a "0,0" line, so the later ones keep their numbers.
    for (int k = 1; k <= kExtendedCourses; ++k) {
        w.Format("[Course %d] c1Count,course_direction", k);
        WriteCourse(w, extendedCourses[static_cast<std::size_t>(k - 1)].get());
    }

    // Copied into a string because the view has no closing null of its own, and the %s formats
    // below need one. The same model serves as stadium or as backdrop, depending on the flag.
    const std::string backdropName =
        backdropModel ? std::string(WithoutFolder(backdropModel->GetName())) : "";
    w.Line("*** Stadium ***");
    if (stadiumFlag) {
        if (IsMTM2()) {
            w.Line("!stadiumFlag,x,z,sx,sz,stadiumModelName");
            w.Format("1,%d,%d,%d,%d,%s", stadiumX, stadiumZ, stadiumSx, stadiumSz, backdropName.c_str());
        } else {
            w.Line("stadiumFlag,stadiumModelName");
            w.Format("1,%s", backdropName.c_str());
        }
        // With a stadium the model name is already used up above, so the backdrop section reports
        // none and leaves its name line blank.
        w.Line("*** Backdrop ***");
        w.Line("backdropType,backdropCount");
        w.Line("0,0");
        w.Line("backdropModelName");
        w.Line("");
    } else {
        // A backdrop whose file was never read is not in the pod: the file
        // names none rather than a model the game cannot find.
        const bool backdrop = backdropModel && backdropModel->GetFileData();
        w.Line("stadiumFlag,stadiumModelName");
        w.Line("0,none");
        w.Line("*** Backdrop ***");
        w.Line("backdropType,backdropCount");
        // Type stays 0 and only the count changes. It must agree with the name line, which is
        // filled on the same condition.
        w.Line(backdrop ? "0,1" : "0,0");
        w.Line("backdropModelName");
        w.Line(backdrop ? backdropName : std::string());
    }
    return out.Size() - start;
}
