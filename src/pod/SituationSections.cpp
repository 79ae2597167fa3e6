#include "pod/SituationSections.h"

#include "platform/NumberText.h"
#include "pod/GameText.h"
#include "pod/PodArchive.h"
#include "pod/PodNames.h"
#include "track/TrackPOD.h"
#include "track/Units.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <iterator>
#include <numeric>
#include <set>
#include <vector>

Triple Fields(std::string_view line)
{
    Triple t;
    t.a = line;
    t.b = NextCommaField(t.a);
    t.c = NextCommaField(t.b);
    return t;
}

namespace {

// Positions far outside any world are brought back before they are split
// into whole and fraction parts.
constexpr double kFeetLimit = 1.0e7;

void ReadTruckPosition(SituationLines& lines, TruckEntry& truck, int cells)
{
    const std::optional<std::string> line = ReadValuesLine(lines, {"the position"});
    if (!line)
        return;
    const Triple f = Fields(*line);
    FeetToPosition(SituationFeet(f.a), &truck.x, nullptr, cells);
    truck.y = TruncateToInt32(SituationFeet(f.b)) / 2;
    FeetToPosition(SituationFeet(f.c), &truck.z, nullptr, cells);
}

void ReadTruckOrientation(SituationLines& lines, TruckEntry& truck)
{
    const std::optional<std::string> line = ReadValuesLine(lines, {"the orientation"});
    if (!line)
        return;
    const Triple f = Fields(*line);
    truck.theta = SituationReal(f.a);
    truck.phi = SituationReal(f.b);
    truck.psi = SituationReal(f.c);
}

// The truck's file name after its "truckFile" label.
void ReadTruckFile(SituationLines& lines, TruckEntry& truck)
{
    if (const std::optional<std::string> name = ReadValuesLine(lines, {"the truck file", false, ThenLabel("ipos")}))
        truck.SetFileName(NameAsFound(*name));
}

// The fixed line after a truck's "bvel" label, which the reader passes over.
void SkipTruckVelocity(SituationLines& lines)
{
    lines.SkipEmptyLinesBeforeFixedLine([](std::string_view line) { return IsLabelLine(line, "0,0,0"); });
    lines.Skip();
}

// Values of a light or fog line: the first from the line's start, each
// further one only while another comma follows, so a short line keeps the
// values it does not reach.
class ValueFields
{
public:
    explicit ValueFields(std::string_view line) : field_(line), more_(!line.empty()) {}
    bool More() const { return more_; }
    void Real(float& value)
    {
        if (!more_)
            return;
        value = SituationReal(field_);
        Advance();
    }
    template <typename T> void Int(T& value)
    {
        if (!more_)
            return;
        value = static_cast<T>(ParseLenientInt(field_));
        Advance();
    }

private:
    void Advance()
    {
        more_ = field_.find(',') != std::string_view::npos;
        field_ = NextCommaField(field_);
    }
    std::string_view field_;
    bool more_;
};

void ParseLightValues(std::string_view line, LightParams& l)
{
    ValueFields values(line);
    for (float* value : {&l.radius, &l.height, &l.red, &l.green, &l.blue})
        values.Real(*value);
    values.Int(l.visibleSource);
    for (float* value : {&l.glowRadius, &l.coneLength, &l.coneRim, &l.coneBase, &l.brightness, &l.aimOffset})
        values.Real(*value);
    if (values.More()) {
        int32_t all = 0;
        values.Int(all);
        l.allWeathers = all != 0 ? 1 : 0;
    }
}

void ParseFogValues(std::string_view line, FogParams& f)
{
    ValueFields values(line);
    for (float* value : {&f.width, &f.length, &f.height, &f.floorOffset, &f.visibility, &f.red, &f.green,
                         &f.blue, &f.halfHeight, &f.softSides, &f.softTop, &f.opacityCap})
        values.Real(*value);
    values.Int(f.weatherMask);
    for (float* value : {&f.roundness, &f.wisps, &f.wispSize, &f.drift, &f.softBottom})
        values.Real(*value);
}

// The bytes of the line that began at start and was just read, up to its
// line feed and the CR before it, when they hold more than its text: a CR or
// NUL inside the line ended its text early. None for a line as the writer
// writes it.
std::optional<std::string> LineBeyondItsText(PodEntryStream& in, uint64_t start, std::string_view text)
{
    const uint64_t end = in.Tell();
    if (end - start <= text.size() + 2)
        return std::nullopt;
    std::string raw(static_cast<std::size_t>(end - start), '\0');
    in.Seek(start);
    const bool read = in.Read(std::span(reinterpret_cast<uint8_t*>(raw.data()), raw.size()));
    in.Seek(end);
    if (!read)
        return std::nullopt;
    if (raw.ends_with('\n'))
        raw.pop_back();
    if (raw.ends_with('\r'))
        raw.pop_back();
    if (raw == text)
        return std::nullopt;
    return raw;
}

// A CR inside a line's bytes is followed by another byte than the line feed:
// the line end was damaged into that byte, and the line may have taken in
// the one after it.
bool LineEndDamaged(std::string_view raw)
{
    return raw.find('\r') != std::string_view::npos;
}

// The next line, read ahead only: the position is left as it was.
std::optional<std::string> PeekLine(PodEntryStream& in)
{
    const uint64_t start = in.Tell();
    std::string line;
    const bool read = in.ReadLine(line);
    in.Seek(start);
    if (!read)
        return std::nullopt;
    return line;
}

// What a stray line passed over before the label that belongs there cost.
constexpr std::string_view kPassedOver = "and that label follows it, so that line was passed over.";

// The label before a box's sound names.
constexpr std::string_view kSoundLabel = "@sound effect entries";

// The line the writer puts after a box's two sound names.
constexpr std::string_view kSoundPairLine = "0,0";

// A box's light or fog label, which may stand among the lines after its
// priority.
bool IsLightOrFogLabel(std::string_view line)
{
    return line.starts_with("Llight") || line.starts_with("Ffog");
}

// A sound name whose bytes hold a NUL or CR: the name the pod's sound entry
// has, in any case, wherever the damaged name holds neither.
bool FitsDamagedName(std::string_view damaged, std::string_view name)
{
    if (damaged.size() != name.size())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (damaged[i] != '\0' && damaged[i] != '\r' &&
            !EqualsNoCase(damaged.substr(i, 1), name.substr(i, 1)))
            return false;
    return true;
}

// The names of the pod's sound entries, each once, in directory order.
const std::vector<std::string>& ListPodSoundNames(SituationLines& lines, const CTrackPOD& pod)
{
    std::optional<std::vector<std::string>>& names = lines.SoundNames().names;
    if (names)
        return *names;
    constexpr std::string_view kFolder = "SOUND\\";
    names.emplace();
    std::set<std::string, std::less<>> listed;
    for (const PodEntry& entry : pod.podDirectory) {
        if (entry.size == 0 || entry.name.size() <= kFolder.size() ||
            !EqualsNoCase(std::string_view(entry.name).substr(0, kFolder.size()), kFolder))
            continue;
        std::string name = entry.name.substr(kFolder.size());
        if (listed.insert(name).second)
            names->push_back(std::move(name));
    }
    return *names;
}

// The one sound entry of the pod a damaged name fits, or that it fits none
// or several. A damaged name is looked for once in a read, however many
// boxes have it.
SituationLines::SoundNameFit FitPodSoundName(SituationLines& lines, const CTrackPOD& pod,
                                             std::string_view raw)
{
    std::string key = UpperAscii(raw);
    std::replace(key.begin(), key.end(), '\r', '\0');
    auto& fits = lines.SoundNames().fits;
    if (const auto known = fits.find(key); known != fits.end())
        return known->second;
    SituationLines::SoundNameFit fit;
    for (const std::string& name : ListPodSoundNames(lines, pod)) {
        if (!FitsDamagedName(key, name))
            continue;
        if (++fit.count > 1) {
            fit.name.clear();
            break;
        }
        fit.name = name;
    }
    fits.emplace(std::move(key), fit);
    return fit;
}

// A sound name a damaged byte cut short is not loaded: the box keeps "no
// sound" of that kind, and the user is told which of the pod's sounds it
// lost, when one alone fits the name's other bytes. A name that fits only
// the writer's "no sound" lost nothing. Once the track's warnings can keep
// no more, nothing is looked for.
void NoteDamagedSoundName(SituationLines& lines, const CTrackPOD& pod, std::string_view raw,
                          std::string_view kind)
{
    if (!lines.NoteCanBeKept(pod.GetLoadWarnings(), CTrackPOD::kMaxLoadWarnings))
        return;
    constexpr std::string_view kFolder = "SOUND\\";
    const SituationLines::SoundNameFit fit = FitPodSoundName(lines, pod, raw);
    if (fit.count == 0 && FitsDamagedName(raw, "NULL.WAV"))
        return;
    const std::string lost = fit.count == 1 ? ", " + ShownBytes(fit.name) + " (the pod's " +
                                                  ShownBytes(std::string(kFolder) + fit.name) + "),"
                                            : std::string();
    lines.NoteUncounted("The situation file has " + ShownLine(raw) + " as the " + std::string(kind) +
                        " sound of " + lines.Record() + ": a byte of that name was damaged, so the " +
                        std::string(kind) + " sound of that box" + lost + " was not loaded.");
}

// "@sound effect entries" is followed by the impact sound's name, then the
// continuous one's; a missing line keeps "no sound". A name with blanks or
// tabs around it is the pod's sound so written, or else the name without them.
void ReadSoundNames(SituationLines& lines, TrackObject& o, const CTrackPOD& pod)
{
    const auto held = [&pod](std::string_view name) {
        return pod.FindPodEntry("SOUND\\" + std::string(name)).has_value();
    };
    PodEntryStream& in = lines.Stream();
    // A name is known by what the writer puts after it: the continuous
    // sound's name, then "0,0".
    const bool impactThere =
        PassEmptyLinesBeforeValues(lines, {"the impact sound", false, ThenLabel(kSoundPairLine), 1});
    uint64_t start = in.Tell();
    const std::string impact = impactThere ? lines.Next() : std::string();
    std::optional<std::string> raw = LineBeyondItsText(in, start, impact);
    // An impact line whose line end was damaged took in the continuous one
    // when no name follows it: the line after it is no sound name.
    if (raw && LineEndDamaged(*raw)) {
        const std::optional<std::string> next = PeekLine(in);
        if (!next || *next == kSoundPairLine || next->starts_with('*') || IsLightOrFogLabel(*next)) {
            if (const std::string name = NameAsFound(impact, held); !name.empty())
                o.SetImpactSound(name);
            lines.NoteUncounted("The situation file has " + ShownLine(*raw) + " as the impact sound of " +
                                lines.Record() +
                                ": its line end was damaged and it took in the line after it, so the "
                                "continuous sound name of that box was not loaded.");
            return;
        }
    }
    if (raw)
        NoteDamagedSoundName(lines, pod, *raw, "impact");
    else if (const std::string name = NameAsFound(impact, held); !name.empty())
        o.SetImpactSound(name);

    if (!PassEmptyLinesBeforeValues(lines, {"the continuous sound", false, ThenLabel(kSoundPairLine)}))
        return;
    start = in.Tell();
    const std::string continuous = lines.Next();
    raw = LineBeyondItsText(in, start, continuous);
    // A continuous line whose line end was damaged took in the line after
    // it, which holds no name: its own name is whole.
    if (raw && LineEndDamaged(*raw) && PeekLine(in) != kSoundPairLine)
        raw.reset();
    if (raw)
        NoteDamagedSoundName(lines, pod, *raw, "continuous");
    else if (const std::string name = NameAsFound(continuous, held); !name.empty())
        o.SetContinuousSound(name);
}

// "truck 3" or "trucks 3 to 8".
std::string Trucks(int first, int last)
{
    if (first == last)
        return "truck " + std::to_string(first);
    return "trucks " + std::to_string(first) + " to " + std::to_string(last);
}

// A line that begins with a number, as a course's count ("3,0") and a
// segment's values lines do.
bool BeginsWithNumber(std::string_view line)
{
    if (line.starts_with('-'))
        line.remove_prefix(1);
    return !line.empty() && line[0] >= '0' && line[0] <= '9';
}

// A line whose first value the value parser reads as a number: blanks, a
// sign, then digits or a point and digits. A segment's values lines are
// checked with it, so a line the parser reads whole is never told as read
// from the wrong lines.
bool BeginsWithReal(std::string_view line)
{
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    if (i < line.size() && (line[i] == '-' || line[i] == '+'))
        ++i;
    if (i < line.size() && line[i] == '.')
        ++i;
    return i < line.size() && line[i] >= '0' && line[i] <= '9';
}

// A values line split by a damaged line feed whose rest holds digits only,
// after the last value's first decimal: what was cut are decimals the
// reader drops (points are kept in half feet, speeds and widths whole).
bool CutInDecimals(std::string_view line, std::string_view rest, bool whole)
{
    const std::size_t comma = line.rfind(',');
    const std::string_view last = comma == std::string_view::npos ? line : line.substr(comma + 1);
    const std::size_t point = last.find('.');
    return point != std::string_view::npos &&
           (whole || (point + 1 < last.size() && last[point + 1] >= '0' && last[point + 1] <= '9')) &&
           std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A field's text without the blanks and tabs around it.
std::string_view TrimmedField(std::string_view field)
{
    const std::size_t first = field.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return field.substr(first, field.find_last_not_of(" \t") + 1 - first);
}

// Text that can be the rest of a values line a damaged byte split or cut:
// digits, signs, points, commas and exponents only.
bool CanBeRestOfValues(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '.' || c == ',' || c == '-' || c == '+' || c == 'e' || c == 'E';
    });
}

// What a CR or NUL damaged into a values line cut from its text: the bytes
// after it, up to the line's end, when they can only be values. None when
// the line is whole, or its own line end was damaged and it took in the
// line after it.
std::optional<std::string> CutValues(PodEntryStream& in, uint64_t start, std::string_view text)
{
    const std::optional<std::string> raw = LineBeyondItsText(in, start, text);
    if (!raw || raw->size() <= text.size() + 1)
        return std::nullopt;
    std::string rest = raw->substr(text.size() + 1);
    rest = rest.substr(0, rest.find_first_of(std::string_view("\r\0", 2)));
    if (!CanBeRestOfValues(rest))
        return std::nullopt;
    return rest;
}

// The next line that is not an empty line of either line end, read ahead
// only. What it is tells whether the empty lines before it lost anything.
std::optional<std::string> PeekPastEmptyLines(SituationLines& lines)
{
    PodEntryStream& in = lines.Stream();
    const uint64_t start = in.Tell();
    lines.SkipEmptyLinesOfAnyEnd();
    std::optional<std::string> line = PeekLine(in);
    in.Seek(start);
    return line;
}

// Reads over empty lines where a line of a kind belongs: a run of either
// line end, as lines pasted from another file keep theirs, when such a line
// follows it (which shows that nothing was lost there); else the whole
// empty lines a text editor leaves.
int SkipEmptyLinesTo(SituationLines& lines, const std::function<bool(std::string_view)>& belongs)
{
    const int skipped = lines.SkipEmptyLinesBefore(belongs);
    return skipped > 0 ? skipped : lines.SkipWholeEmptyLines();
}

// A line that holds values, blanks and tabs aside: digits, signs, points,
// commas and exponents only.
bool IsValuesLine(std::string_view line)
{
    return !IsBlankText(line) && std::all_of(line.begin(), line.end(), [](char c) {
        return c == ' ' || c == '\t' || CanBeRestOfValues(std::string_view(&c, 1));
    });
}

// The line that ends just before lineStart ends in a line feed with no CR
// before it: where the writer put CR LF, the CR was damaged into a second
// line feed.
bool AfterBareLineFeed(PodEntryStream& in, uint64_t lineStart)
{
    if (lineStart < 1)
        return false;
    const uint64_t at = in.Tell();
    uint8_t bytes[2] = {0, 0};
    const uint64_t from = lineStart >= 2 ? lineStart - 2 : 0;
    const std::size_t count = static_cast<std::size_t>(lineStart - from);
    in.Seek(from);
    const bool read = in.Read(std::span(bytes, count));
    in.Seek(at);
    return read && bytes[count - 1] == '\n' && (count < 2 || bytes[0] != '\r');
}

// How a run of empty lines where a values line belongs came to be, by its
// first line.
enum class EmptyRun
{
    // Lines a text editor leaves, typed or pasted: told, the values read
    // from the line after them.
    Typed,
    // A line feed alone right after a line ended in CR LF, in a file of CR
    // LF: a byte of the values line was damaged into it, and the line after
    // it may have lost that byte. Told as read from the wrong lines.
    LostByte,
    // A line feed alone after another: the CR before it was damaged into a
    // line feed, which lost nothing.
    CrTurnedLineFeed,
};
EmptyRun EmptyRunOf(SituationLines& lines, std::string_view first, uint64_t start, uint64_t end, int empties)
{
    if (!first.empty() || lines.IsWholeEmptyLine(start, end) || !lines.EndsLinesInCrLf())
        return EmptyRun::Typed;
    if (!AfterBareLineFeed(lines.Stream(), start))
        return EmptyRun::LostByte;
    return empties == 1 ? EmptyRun::CrTurnedLineFeed : EmptyRun::Typed;
}

// The segment record markers a line took in after its text, each behind a
// CR whose line feed was damaged into another byte.
int JoinedRecordMarkers(std::string_view raw)
{
    int markers = 0;
    for (std::size_t cr = raw.find('\r'); cr != std::string_view::npos; cr = raw.find('\r', cr + 1))
        if (cr + 2 <= raw.size() && IsRecordMarker(raw.substr(cr + 2)))
            ++markers;
    return markers;
}

// The line that began at start and was just read took in a segment's record
// marker behind its last CR (its line end was damaged), and that segment's
// first label follows: the segment's lines are read from here.
bool TookInRecordMarker(PodEntryStream& in, uint64_t start, std::string_view text)
{
    const std::optional<std::string> raw = LineBeyondItsText(in, start, text);
    const std::size_t cr = raw ? raw->rfind('\r') : std::string::npos;
    if (cr == std::string::npos || JoinedRecordMarkers(std::string_view(*raw).substr(cr)) != 1)
        return false;
    const std::optional<std::string> next = PeekLine(in);
    return next && IsLabelLine(*next, "ctype,cspeed_type");
}

// The line that began at start and was just read took in an extended
// course's label behind its last CR (its line end was damaged): the course
// it ends holds no more segments, and the next course's count follows.
bool TookInCourseLabel(PodEntryStream& in, uint64_t start, std::string_view text)
{
    const std::optional<std::string> raw = LineBeyondItsText(in, start, text);
    const std::size_t cr = raw ? raw->rfind('\r') : std::string::npos;
    return cr != std::string::npos && cr + 2 <= raw->size() &&
           IsExtendedCourseLabel(std::string_view(*raw).substr(cr + 2));
}

// A line that no read of a course segment takes in: the next segment's
// record marker, an extended course's label or a section's line. What
// comes before it is all the segment holds.
bool EndsSegment(std::string_view line)
{
    return IsRecordMarker(line) || line.starts_with("[Course ") || IsSectionLine(line);
}

// "The situation file's Course section" or "Extended course 2 of the
// situation file": what counts a course's segments.
std::string CourseSubject(int courseNumber)
{
    return courseNumber == 0 ? std::string("The situation file's Course section")
                             : "Extended course " + std::to_string(courseNumber) + " of the situation file";
}

// The lines of one course segment after its record marker, read in the
// writer's order. A line that ends the segment is never taken in: it is put
// back for the next segment or course, and the values the segment had still
// to read are 0. An empty line may hold blanks or tabs. Whole empty lines
// where a label or a fixed line belongs are passed over: a text editor leaves
// them; so is a run of empty lines of either line end with that label or a
// values line after it (pasted lines keep their line ends). A line where a
// label belongs with that label after it is passed over: told, unless it is
// empty (a CR damaged into a second line feed). A label with blanks or tabs
// after it is that label. Whole empty lines where a values line belongs are
// passed over too, and the values read from the line after them are told as
// read from there, which is true whether the lines were typed or a damaged
// value left them. Empty lines with no values line after them are told as
// values not loaded: the values were deleted. A values line that is
// otherwise empty or begins with no number is read as ever, unless the line
// after it holds the values and is followed by the line that follows them
// (an extra line stood before them): then they are read from there, without
// a word only when the values line is the empty one a CR damaged into a line
// feed leaves. Values not read from their own line are told once for the
// segment, as read from the wrong lines; a values line a damaged byte cut
// short, or one that lacks values, says what it cost.
class SegmentLines
{
public:
    explicit SegmentLines(SituationLines& lines) : lines_(lines) {}

    void Label(std::string_view label)
    {
        const std::string shown = "\"" + std::string(label) + "\"";
        const std::string place = "the label " + shown;
        const auto isLabel = [label](std::string_view line) { return IsLabelLine(line, label); };
        SkipEmptyLinesTo(lines_, isLabel);
        if (!Take(place, false) || isLabel(lines_.Current()))
            return;
        if (const std::optional<std::string> next = PeekPastEmptyLines(lines_); next && isLabel(*next)) {
            if (!IsBlankText(lines_.Current()))
                lines_.NoteLabel(lines_.Current(), shown, kPassedOver);
            SkipEmptyLinesTo(lines_, isLabel);
            Take(place, false);
            return;
        }
        lines_.CheckLabel(shown);
    }
    // The fixed values line after a label.
    void Skip(std::string_view label)
    {
        lines_.SkipEmptyLinesBeforeFixedLine(BeginsWithReal);
        Take("the line after the label \"" + std::string(label) + "\"", false);
    }
    // The text of the line of the named values (empty when it was not read);
    // then is the label that follows that line, or empty for the segment's
    // last line. fields names every value of the line.
    std::string Values(std::initializer_list<std::string_view> names, std::string_view then,
                       std::initializer_list<std::string_view> fields)
    {
        std::string place;
        for (std::string_view name : names)
            place += (place.empty() ? "the " : " and ") + std::string(name);
        const bool several = names.size() > 1;
        if (!Take(place, several)) {
            if (ended_)
                lost_.insert(lost_.end(), names.begin(), names.end());
            return {};
        }
        PodEntryStream& in = lines_.Stream();
        const std::string line = lines_.Current();
        const uint64_t lineStart = start_;
        const uint64_t after = in.Tell();
        // What follows the values in the writer's order.
        const auto follows = [&](const std::optional<std::string>& next) {
            return then.empty() ? !next || EndsSegment(*next) : next && IsLabelLine(*next, then);
        };
        if (BeginsWithReal(line)) {
            // A line feed damaged into the line split it: its rest stands
            // on the next line, and the values read are cut short. A CR
            // damaged into a line feed leaves an empty line there instead.
            const bool whole = several; // the speed limit and width are kept whole
            std::optional<std::string> rest;
            if (AfterBareLineFeed(in, after))
                if (const std::optional<std::string> next = PeekLine(in);
                    next && !next->empty() && !follows(next) && CanBeRestOfValues(*next))
                    rest = next;
            if (rest) {
                if (!CutInDecimals(line, *rest, whole)) {
                    Wrong(line, place, several);
                    lost_.insert(lost_.end(), names.begin(), names.end());
                }
                return line;
            }
            // A CR or NUL inside the line ends its text early.
            const std::optional<std::string> cut = CutValues(in, lineStart, line);
            const Lack lack =
                Lacking(line, several ? place : "the " + std::string(*names.begin()) + "'s", fields);
            if (cut && !cut->empty() && !CutInDecimals(line, *cut, whole))
                notes_.push_back(Shown(line, place, several) + ", cut short by a damaged byte, so " + place +
                                 (several ? " were" : " was") + " read from what is left of it" +
                                 (lack.cost.empty() ? "." : ", and " + lack.cost + "."));
            else if (!lack.heldAs.empty())
                notes_.push_back(Shown(line, place, several) + ", which holds " + lack.heldAs + ".");
            else if (!lack.cost.empty())
                notes_.push_back(Shown(line, place, several) + ", which holds no " + lack.what + ", so " +
                                 lack.cost + ".");
            return line;
        }
        // Empty lines where the values belong, of either line end: the
        // values follow them.
        if (IsBlankText(line) && lines_.IsEmptyLineOfAnyEnd(lineStart, after)) {
            const int empties = 1 + lines_.SkipEmptyLinesOfAnyEnd();
            const uint64_t valuesStart = in.Tell();
            if (lines_.Read() && BeginsWithReal(lines_.Current()) && follows(PeekPastEmptyLines(lines_))) {
                start_ = valuesStart;
                switch (EmptyRunOf(lines_, line, lineStart, after, empties)) {
                case EmptyRun::Typed:
                    typed_.push_back({place, several, empties, empties == 1 ? line : std::string()});
                    break;
                case EmptyRun::LostByte:
                    Wrong(line, place, several);
                    lost_.insert(lost_.end(), names.begin(), names.end());
                    break;
                case EmptyRun::CrTurnedLineFeed:
                    break;
                }
                return lines_.Current();
            }
        } else if (lines_.Read() && BeginsWithReal(lines_.Current()) && follows(PeekPastEmptyLines(lines_))) {
            start_ = after;
            if (!AfterBareLineFeed(in, lineStart)) {
                Wrong(line, place, several);
                lost_.insert(lost_.end(), names.begin(), names.end());
            }
            return lines_.Current();
        }
        in.Seek(after);
        // Empty lines in place of the values, and no values after them: the
        // values were deleted, and nothing was read.
        if (IsBlankText(line) && lines_.IsEmptyLineOfAnyEnd(lineStart, after)) {
            const int empties = 1 + lines_.SkipEmptyLinesOfAnyEnd();
            const std::optional<std::string> next = PeekLine(in);
            in.Seek(after);
            if (!next || !IsValuesLine(*next)) {
                notes_.push_back(
                    "The situation file has " +
                    (empties == 1
                         ? ShownLine(line)
                         : platform::FormatCount(static_cast<unsigned long long>(empties)) + " empty lines") +
                    " where " + place + " of " + lines_.Record() + (several ? " belong" : " belongs") +
                    ", so that segment's " + Join(std::vector<std::string_view>(names), " and ") +
                    (several ? " were" : " was") + " not loaded.");
                return line;
            }
        }
        Wrong(line, place, several);
        lost_.insert(lost_.end(), names.begin(), names.end());
        // Read as ever: a line damaged at its start may still hold some of them.
        return line;
    }
    // Where the line the last read took began.
    uint64_t LineStart() const { return start_; }
    // Tells what values the segment read from the wrong lines, from the line
    // after empty lines, or from a line cut short or lacking values.
    void Tell()
    {
        if (!lost_.empty())
            lines_.NoteUncounted(Shown(wrongLine_, wrongPlace_, wrongPlural_) + ", so that segment's " +
                                 Join(lost_, " and ") + (lost_.size() == 1 ? " was" : " were") +
                                 " read from the wrong lines.");
        if (typed_.size() == 1) {
            const Typed& t = typed_.front();
            const bool one = t.lines == 1;
            lines_.NoteUncounted(
                "The situation file has " +
                (one ? ShownLine(t.text)
                     : platform::FormatCount(static_cast<unsigned long long>(t.lines)) + " empty lines") +
                " where " + t.place + " of " + lines_.Record() + (t.plural ? " belong; " : " belongs; ") +
                t.place + (t.plural ? " were" : " was") + " read from the line after " +
                (one ? "it." : "them."));
        } else if (!typed_.empty()) {
            std::vector<std::string_view> places;
            for (const Typed& t : typed_)
                places.push_back(t.place);
            lines_.NoteUncounted("The situation file has empty lines where " + Join(places, " and ") + " of " +
                                 lines_.Record() + " belong; each was read from the line after them.");
        }
        for (std::string& note : notes_)
            lines_.NoteUncounted(std::move(note));
    }

private:
    // "The situation file has "60.0" where the speed limit and track width of
    // segment 1 of the course belong"
    std::string Shown(const std::string& line, const std::string& place, bool plural) const
    {
        return "The situation file has " + ShownLine(line) + " where " + place + " of " + lines_.Record() +
               (plural ? " belong" : " belongs");
    }
    static std::string Join(const std::vector<std::string_view>& names, std::string_view last)
    {
        std::string text;
        for (std::size_t i = 0; i < names.size(); ++i)
            text += (i == 0 ? std::string() : std::string(i + 1 == names.size() ? last : ", ")) +
                    std::string(names[i]);
        return text;
    }
    // What a values line lacks and what that cost its fields: what is "z",
    // "height or z", or "comma between its x and its height"; cost is "the
    // start point's z was not loaded", "the start point's height was read
    // from its z's place and its z was not loaded", or empty when the line
    // lacks nothing. heldAs tells a line whose fields are fewer than it
    // should hold, none of them showing where the rest were lost: "2 values
    // where 3 belong, so they were read as the start point's x and height
    // and its z was not loaded"; else it is empty.
    struct Lack
    {
        std::string what;
        std::string cost;
        std::string heldAs;
    };
    // The fields of a line are its texts between commas, read in order, and
    // one with no text (none, or blanks alone) is not loaded. A line with
    // fewer commas than its fields lost the missing ones inside the first
    // field whose text is not one number, blanks and tabs around it aside:
    // every field after that one took a later field's text, and a number's
    // exponent there may have taken the next field's digits. Without such a
    // field it is not known where they were lost: the fields the line
    // lacks are read as the last ones, and the line is told by the field
    // each value was read as. A line with more commas than its fields need
    // says nothing here: which field's text a comma split is not known.
    // fields names every field of the line; owner precedes the first name
    // told.
    static Lack Lacking(std::string_view line, const std::string& owner,
                        std::initializer_list<std::string_view> fields)
    {
        const std::size_t count = fields.size();
        std::vector<std::string_view> texts;
        for (std::string_view rest = line;;) {
            const std::size_t comma = rest.find(',');
            texts.push_back(TrimmedField(rest.substr(0, comma)));
            if (comma == std::string_view::npos)
                break;
            rest.remove_prefix(comma + 1);
        }
        if (texts.size() > count)
            return {};
        const auto name = [&](std::size_t i) { return std::string(fields.begin()[i]); };
        // The field whose text holds the next field's, the length of the number read from it,
        // and how many fields' places later the fields after it were read from.
        std::size_t merged = count;
        std::size_t length = 0;
        std::size_t exponent = std::string_view::npos;
        for (std::size_t i = 0; texts.size() < count && i < texts.size() && merged == count; ++i)
            if (!texts[i].empty() && (length = LenientRealLength(texts[i], &exponent)) != texts[i].size())
                merged = i;
        const std::size_t shift = count - std::min(count, texts.size());
        // Its exponent took the next field's digits when the number goes on after them with a
        // point, and what was read differs from what stands before the exponent's letter.
        const bool tookDigits =
            merged < count && exponent != std::string_view::npos &&
            texts[merged].substr(length).starts_with('.') &&
            ParseLenientReal(texts[merged]) != ParseLenientReal(texts[merged].substr(0, exponent));
        const bool named = owner.ends_with("'s");
        std::vector<std::string> told;
        // What precedes the names of the first clause, and of those after it.
        const auto lead = [&] {
            return told.empty() ? (named ? owner + " " : std::string("the "))
                                : std::string(named ? "its " : "the ");
        };
        const auto subject = [&](std::size_t i) { return lead() + name(i); };
        if (tookDigits)
            told.push_back(subject(merged) + " was read from its own and " + (named ? "its " : "the ") +
                           name(merged + 1) + "'s place");
        std::vector<std::string_view> missing;
        for (std::size_t i = 0; i < count; ++i) {
            if (i >= texts.size() || texts[i].empty())
                missing.push_back(fields.begin()[i]);
            else if (merged < i)
                told.push_back(subject(i) + " was read from " + (named ? "its " : "the ") + name(i + shift) +
                               "'s place");
        }
        Lack lack;
        // Every field's text one number, and too few of them: which field
        // lost its value is not known, so say which took each value.
        std::vector<std::string_view> read;
        for (std::size_t i = 0; i < texts.size(); ++i)
            if (!texts[i].empty())
                read.push_back(fields.begin()[i]);
        if (merged == count && texts.size() < count && !read.empty()) {
            const bool one = read.size() == 1;
            lack.heldAs = platform::FormatCount(read.size()) + (one ? " value where " : " values where ") +
                          platform::FormatCount(count) + " belong, so " + (one ? "it was" : "they were") +
                          " read as " + (named ? owner + " " : std::string("the ")) + Join(read, " and ") +
                          " and " + (named ? "its " : "the ") + Join(missing, " and ") +
                          (missing.size() == 1 ? " was" : " were") + " not loaded";
        }
        if (!missing.empty())
            told.push_back(lead() + Join(missing, " and ") + (missing.size() == 1 ? " was" : " were") +
                           " not loaded");
        if (told.size() > (missing.empty() ? 0u : 1u))
            lack.what = "comma between its " + name(merged) + " and its " + name(merged + 1);
        else
            lack.what = Join(missing, " or ");
        for (std::size_t i = 0; i < told.size(); ++i)
            lack.cost += (i == 0 ? "" : i + 1 == told.size() ? " and " : ", ") + told[i];
        return lack;
    }
    // Reads the segment's next line; false at the end of the file (it reads
    // as empty, and the scans after it tell what the file lacks) and at a
    // line that ends the segment, which is put back.
    bool Take(const std::string& place, bool plural)
    {
        if (ended_)
            return false;
        PodEntryStream& in = lines_.Stream();
        start_ = in.Tell();
        if (!lines_.Read())
            return false;
        if (!EndsSegment(lines_.Current()))
            return true;
        in.Seek(start_);
        ended_ = true;
        Wrong(lines_.Current(), place, plural);
        return false;
    }
    void Wrong(const std::string& line, const std::string& place, bool plural)
    {
        if (!wrongPlace_.empty())
            return;
        wrongLine_ = line;
        wrongPlace_ = place;
        wrongPlural_ = plural;
    }

    // Whole empty lines read over where values belong.
    struct Typed
    {
        std::string place;
        bool plural = false;
        int lines = 0;
        std::string text; // the one line's, blanks or tabs, or empty
    };

    SituationLines& lines_;
    uint64_t start_ = 0;
    bool ended_ = false;
    std::string wrongLine_;
    std::string wrongPlace_;
    bool wrongPlural_ = false;
    std::vector<std::string_view> lost_;
    std::vector<Typed> typed_;
    std::vector<std::string> notes_;
};

// What reading a course's segments came to.
enum class SegmentsRead
{
    Whole,
    // Fewer than the count: the next course's label or a section's line
    // came first, and is left for its own reading.
    Short,
    // The file ended before a segment's record marker: nothing after it is read.
    Missing,
};

// Reads to the next segment's record marker, over any other line but one
// that opens the next course or section: that one is put back. A record
// marker followed by another is one a damaged line feed split in two: the
// segment's lines follow the second. passed receives the first line passed
// over that is not empty.
SegmentsRead ScanForSegment(SituationLines& lines, std::optional<std::string>& passed)
{
    PodEntryStream& in = lines.Stream();
    for (uint64_t start = in.Tell(); lines.Read(); start = in.Tell()) {
        const std::string& line = lines.Current();
        if (IsRecordMarker(line)) {
            for (std::optional<std::string> next = PeekLine(in); next && IsRecordMarker(*next);
                 next = PeekLine(in))
                lines.Read();
            return SegmentsRead::Whole;
        }
        if (EndsSegment(line)) {
            in.Seek(start);
            return SegmentsRead::Short;
        }
        if (!passed && !IsBlankText(line))
            passed = line;
    }
    return SegmentsRead::Missing;
}

// "Extended course 2 of the situation file counts 2 segments but holds 1;
// that one was loaded." passedLines: lines that began no segment stood
// among them.
std::string SegmentsShortText(int courseNumber, int32_t counted, int held, bool passedLines)
{
    std::string text = CourseSubject(courseNumber) + " counts " +
                       platform::FormatCount(static_cast<unsigned long long>(counted)) + " segment" +
                       (counted == 1 ? "" : "s");
    if (held == 0)
        return text + (passedLines ? " but none could be read." : " but holds none.");
    const std::string number = platform::FormatCount(static_cast<unsigned long long>(held));
    text += passedLines ? " but only " + number + " could be read; " : " but holds " + number + "; ";
    return text + (held == 1 ? "that one was loaded." : "those " + number + " were loaded.");
}

// courseNumber is 0 for the main course, else the extended course's number
// among the extended courses the file has; both only name what a segment
// that cannot be found leaves unread. firstMarked: the line just read took in
// the first segment's record marker, so that segment's lines follow it.
// lastMarked: the last segment's line took in a record marker after it.
SegmentsRead ReadSegments(SituationLines& lines, CourseList& course, int32_t count, int cells,
                          int courseNumber, int extended, bool firstMarked, bool& lastMarked)
{
    const std::string courseName =
        courseNumber == 0 ? std::string("the course") : "extended course " + std::to_string(courseNumber);
    bool marked = firstMarked;
    bool passedLines = false;
    for (int32_t i = 0; i < count; ++i) {
        std::optional<std::string> passed;
        const SegmentsRead found = marked ? SegmentsRead::Whole : ScanForSegment(lines, passed);
        // Lines the writer never puts before a record: a damaged record
        // marker, and the lines of its record, which are not read.
        if (passed && found != SegmentsRead::Missing) {
            passedLines = true;
            lines.NoteUncounted("The situation file has " + ShownLine(*passed) +
                                " where the record marker of segment " + std::to_string(i + 1) + " of " +
                                courseName + " belongs, so the lines from there up to " +
                                ShownLine(lines.Current()) + " were not loaded.");
        }
        if (found == SegmentsRead::Short) {
            lines.NoteUncounted(SegmentsShortText(courseNumber, count, i, passedLines));
            return found;
        }
        // A count larger than the file holds ends at the end of the file.
        if (found == SegmentsRead::Missing) {
            const std::string segment = "segment " + std::to_string(i + 1);
            if (courseNumber == 0) {
                lines.NoteMissing("********", true, " for " + segment + " of the course",
                                  {SituationPart::ExtendedCourses, "the course from its " + segment + " on"});
            } else {
                std::string lead = courseName + " from its " + segment + " on";
                if (courseNumber < extended)
                    lead += ", the extended courses after it";
                lines.NoteMissing("********", true, " for " + segment + " of " + courseName,
                                  {SituationPart::Stadium, std::move(lead)});
            }
            return found;
        }
        CourseSegment* s = course.InsertSegment(-1);
        lines.SetRecord("segment " + std::to_string(i + 1) + " of " + courseName);
        SegmentLines segment(lines);
        segment.Label("ctype,cspeed_type");
        segment.Skip("ctype,cspeed_type");
        segment.Label("cstart");
        std::string line = segment.Values({"start point"}, "cend", {"x", "height", "z"});
        Triple f = Fields(line);
        FeetToPosition(SituationFeet(f.a), &s->startX, nullptr, cells);
        s->startY = TruncateToInt32(SituationFeet(f.b)) / 2;
        FeetToPosition(SituationFeet(f.c), &s->startZ, nullptr, cells);
        segment.Label("cend");
        line = segment.Values({"end point"}, "cdec_point,cspeed,lastentry", {"x", "height", "z"});
        f = Fields(line);
        FeetToPosition(SituationFeet(f.a), &s->endX, nullptr, cells);
        s->endY = TruncateToInt32(SituationFeet(f.b)) / 2;
        FeetToPosition(SituationFeet(f.c), &s->endZ, nullptr, cells);
        segment.Label("cdec_point,cspeed,lastentry");
        segment.Skip("cdec_point,cspeed,lastentry");
        segment.Label("&cSpeedLimit,cTrackWidth");
        line = segment.Values({"speed limit", "track width"}, {}, {"speed limit", "track width"});
        s->cSpeedLimit = TruncateToInt32(ParseLenientReal(line));
        s->cTrackWidth = TruncateToInt32(ParseLenientReal(NextCommaField(line)));
        segment.Tell();
        marked = !line.empty() && TookInRecordMarker(lines.Stream(), segment.LineStart(), line);
        if (courseNumber > 0 && i + 1 < count && !marked &&
            TookInCourseLabel(lines.Stream(), segment.LineStart(), line)) {
            lines.NoteUncounted(SegmentsShortText(courseNumber, count, i + 1, passedLines));
            return SegmentsRead::Short;
        }
    }
    lastMarked = marked;
    return SegmentsRead::Whole;
}

// "so the main course's 3 segments were not loaded."
std::string SegmentsNotLoadedText(std::string_view course, int lost, int held)
{
    const std::string owner = std::string(course) + "'s ";
    if (lost == held)
        return lost == 1 ? "so " + owner + "one segment was not loaded."
                         : "so " + owner + platform::FormatCount(static_cast<unsigned long long>(lost)) +
                               " segments were not loaded.";
    const std::string of = owner + platform::FormatCount(static_cast<unsigned long long>(held)) + " segments";
    return lost == 1 ? "so one of " + of + " was not loaded."
                     : "so " + platform::FormatCount(static_cast<unsigned long long>(lost)) + " of " + of +
                           " were not loaded.";
}

// A course's segment count, read after its label.
struct CourseCount
{
    int32_t count = 0;
    // The count's line is a segment's record marker: the count line was lost.
    bool isRecord = false;
    // The count was read where its label puts it.
    bool labelled = false;
    // The count was read from the wrong line, and the course's lines end at
    // the line after its records: the next course is read from there.
    bool skipToEnd = false;
    // The count's line took in the first segment's record marker (its line
    // end was damaged): that segment's lines follow the count.
    bool firstMarked = false;
    // Where the label belongs stands a section's line or a later course's
    // label: the course has no lines here, and that line is left to what it
    // opens.
    bool absent = false;
};

// How a course's reading knows its label, and what follows a course that
// holds nothing, when its count of 0 stands where the label belongs.
struct CourseLabel
{
    std::string shown; // as the warnings show it
    std::function<bool(std::string_view)> isOwn;
    // A later course's label: none where labels are read by their order.
    std::function<bool(std::string_view)> isLater;
    std::function<bool(std::string_view)> followsEmpty;
    // The main course's label, or labels numbered as the writer numbers
    // them: a stray line before the course's own label is passed over.
    bool passStray = false;
};

// Whether the extended courses' labels from here up to the next section are
// numbered as the writer numbers them: from 1 up, each above the one before,
// none above the courses the section counts (at most those a track holds).
// A damaged label leaves a gap in the numbers, not a turn. A file edited by
// hand may number them otherwise (all alike, or from 2 after its first course
// was deleted and the count lowered): its labels are read by their order.
bool LabelsNumberedInOrder(PodEntryStream& in, int32_t courses)
{
    const uint64_t start = in.Tell();
    std::string line;
    int32_t last = 0;
    bool ordered = true;
    while (ordered && in.ReadLine(line) && !IsSectionLine(line))
        if (const std::optional<int32_t> number = ExtendedCourseLabelNumber(line)) {
            ordered = *number > last && *number <= courses;
            last = *number;
        }
    in.Seek(start);
    return ordered && last > 0;
}

// The segments each extended course label from here up to the next section
// holds, in the file's order; a record marker split in two counts once. The
// stream is left where it was.
std::vector<int> SegmentsPerCourseLabel(PodEntryStream& in)
{
    const uint64_t start = in.Tell();
    std::vector<int> held;
    std::string line;
    bool afterMarker = false;
    while (in.ReadLine(line) && !IsSectionLine(line)) {
        const bool marker = IsRecordMarker(line);
        if (line.starts_with("[Course "))
            held.push_back(0);
        else if (marker && !afterMarker && !held.empty())
            ++held.back();
        afterMarker = marker;
    }
    in.Seek(start);
    return held;
}

// A count above the extended courses a track holds: every course after the
// last one it holds that holds segments is told as not loaded; one that
// holds none loses nothing.
void NoteCoursesPastTheLast(SituationLines& lines)
{
    const std::vector<int> held = SegmentsPerCourseLabel(lines.Stream());
    for (std::size_t i = 0; i < held.size(); ++i)
        if (held[i] > 0)
            lines.NoteUncounted("Extended course " +
                                std::to_string(CTrackPOD::kExtendedCourses + 1 + static_cast<int>(i)) +
                                " of the situation file holds " +
                                platform::FormatCount(static_cast<unsigned long long>(held[i])) +
                                (held[i] == 1 ? " segment" : " segments") + ", but a track holds only " +
                                std::to_string(CTrackPOD::kExtendedCourses) +
                                " extended courses, so that course was not loaded.");
}

// Reads on up to the line after a course's records: the next course's label
// or the next section's line, which is left for the next reading. It is
// never passed, even when the segments' lines ran past the one the records
// were counted up to.
void SkipToCourseEnd(SituationLines& lines)
{
    PodEntryStream& in = lines.Stream();
    std::string line;
    for (uint64_t start = in.Tell(); in.ReadLine(line); start = in.Tell())
        if (IsSectionLine(line) || line.starts_with("[Course ")) {
            in.Seek(start);
            return;
        }
}

// An empty line just read where a line of a kind belongs, with such a line
// after it, is a line end damaged into a second one: the line after it is
// read in its place, and start moves to where that line begins.
void ReadPastEmptyLine(SituationLines& lines, uint64_t& start,
                       const std::function<bool(std::string_view)>& belongs)
{
    if (!lines.Current().empty())
        return;
    PodEntryStream& in = lines.Stream();
    if (const std::optional<std::string> next = PeekLine(in); next && belongs(*next)) {
        start = in.Tell();
        lines.Read();
    }
}

// Reads a course's label and count. Empty lines before the label and before
// the count are passed over: whole ones (a text editor leaves them), and a run
// of either line end before the label, a section's line or the count (pasted
// lines keep theirs). A label with blanks or tabs after it is that label. A
// section's line is never the label, nor, where labels are numbered, a later
// course's: the course has no lines there. The label's line may be the count
// itself, with a segment's record after it (or, for a count of 0, what follows
// a course that holds nothing): the line end before the label was damaged and
// the line before took the label in, so that line is read as the count. An
// empty line where the label or the count belongs, with the label or a count
// after it, is a line end damaged into a second one: the line after it is read
// in its place, before the next course can take it as its own. For the main
// course, and where labels are numbered, any other line with the course's own
// label after it is passed over and told. Any other line where the label
// belongs is told, with the segments the course holds but did not load when
// the count was read from the wrong line. A count read where its label puts it
// may have taken in the first segment's record marker in turn. course names
// the course ("the main course"); end is the line after the course's records.
CourseCount ReadCourseCount(SituationLines& lines, const CourseLabel& labels, std::string_view course,
                            SituationLines::SectionEnd end, bool courseLabels)
{
    PodEntryStream& in = lines.Stream();
    CourseCount read;
    // The course's label, or a line that shows the course has none here.
    SkipEmptyLinesTo(lines, [&labels](std::string_view line) {
        return labels.isOwn(line) || IsSectionLine(line) || (labels.isLater && labels.isLater(line));
    });
    uint64_t labelStart = in.Tell();
    const bool labelRead = lines.Read();
    ReadPastEmptyLine(lines, labelStart, labels.isOwn);
    std::string label = lines.Current();
    if (labelRead && (IsSectionLine(label) || (labels.isLater && labels.isLater(label)))) {
        in.Seek(labelStart);
        read.absent = true;
        return read;
    }
    read.labelled = labels.isOwn(label);
    if (!read.labelled && labelRead && BeginsWithNumber(label))
        if (const std::optional<std::string> next = PeekPastEmptyLines(lines);
            next && (IsRecordMarker(*next) || (ParseLenientInt(label) == 0 && labels.followsEmpty(*next)))) {
            read.count = ParseLenientInt(label);
            read.labelled = true;
            return read;
        }
    if (!read.labelled && labelRead && labels.passStray)
        if (const std::optional<std::string> next = PeekPastEmptyLines(lines); next && labels.isOwn(*next)) {
            lines.NoteLabel(label, labels.shown, kPassedOver);
            SkipEmptyLinesTo(lines, labels.isOwn);
            labelStart = in.Tell();
            lines.Read();
            label = lines.Current();
            read.labelled = true;
        }
    const std::optional<std::string> labelRaw = LineBeyondItsText(in, labelStart, label);
    SkipEmptyLinesTo(lines, BeginsWithNumber);
    uint64_t countStart = in.Tell();
    lines.NextInSection(courseLabels);
    ReadPastEmptyLine(lines, countStart, BeginsWithNumber);
    read.count = ParseLenientInt(lines.Current());
    read.isRecord = IsRecordMarker(lines.Current());
    if (read.labelled) {
        // The label's line took in the count behind its CR, and the line
        // read as the count is the first segment's record marker.
        const std::size_t cr = labelRaw ? labelRaw->find('\r') : std::string::npos;
        if (const std::optional<std::string> next = PeekLine(in);
            read.isRecord && cr != std::string::npos && cr + 2 <= labelRaw->size() &&
            BeginsWithNumber(labelRaw->substr(cr + 2)) && next && IsLabelLine(*next, "ctype,cspeed_type")) {
            read.count = ParseLenientInt(labelRaw->substr(cr + 2));
            read.firstMarked = read.count > 0;
            read.isRecord = !read.firstMarked;
            return read;
        }
        // A record marker at the end of the count's bytes, and the first
        // segment's label after it.
        read.firstMarked = read.count > 0 && TookInRecordMarker(in, countStart, lines.Current());
        return read;
    }
    if (!labelRead)
        return read;
    std::string fate;
    // The records after the count, which the segments are read from when
    // there are as many as it says.
    if (const std::optional<int> after = lines.RecordsBeforeNextSection("********", end, true);
        after && std::max(read.count, 0) <= *after) {
        const std::optional<std::string> countRaw = LineBeyondItsText(in, countStart, lines.Current());
        const int held = *after + (read.isRecord ? 1 : 0) + (IsRecordMarker(label) ? 1 : 0) +
                         (labelRaw ? JoinedRecordMarkers(*labelRaw) : 0) +
                         (countRaw ? JoinedRecordMarkers(*countRaw) : 0);
        const int lost = held - std::max(read.count, 0);
        if (lost > 0)
            fate = SegmentsNotLoadedText(course, lost, held);
        read.skipToEnd = true;
    }
    lines.NoteLabel(label, labels.shown, fate);
    return read;
}

} // namespace

bool NoteRecordsPastCount(SituationLines& lines, std::string_view prefix, SituationLines::SectionEnd end,
                          std::string_view subject, int32_t counted, std::string_view one,
                          std::string_view many, bool countLineIsRecord, bool splitMarkers)
{
    const std::optional<int> records = lines.RecordsBeforeNextSection(prefix, end, splitMarkers);
    if (!records)
        return false;
    const int extra = *records + (countLineIsRecord ? 1 : 0);
    if (extra > 0)
        lines.NoteUncounted(SectionPastCountText(subject, counted, extra, one, many));
    return extra > 0;
}

bool IsSectionLine(std::string_view line)
{
    static constexpr std::string_view kMarkers[] = {
        "*** Your Truck (Not used anymore) ***",
        "*** Vehicles ***",
        "*** Ramps ***",
        "*** Boxes ***",
        "*** Cylinders ***",
        "*** Top Crush ***",
        "*** Course ***",
        "@*********** Extended Course Definitions *************",
        "*** Stadium ***",
        "*** Backdrop ***",
    };
    return std::find(std::begin(kMarkers), std::end(kMarkers), line) != std::end(kMarkers);
}

bool IsRecordMarker(std::string_view line)
{
    return line.rfind("********", 0) == 0;
}

bool IsLabelLine(std::string_view line, std::string_view label)
{
    return line.starts_with(label) && std::all_of(line.begin() + static_cast<std::ptrdiff_t>(label.size()),
                                                  line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

bool IsBlankText(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; });
}

std::string NameAsFound(std::string_view written, const std::function<bool(std::string_view)>& held)
{
    const std::string_view trimmed = TrimmedField(written);
    if (trimmed.size() == written.size() || (held && held(written)))
        return std::string(written);
    return std::string(trimmed);
}

bool SituationLines::SectionEnd::EndsAt(std::string_view line, std::string_view end)
{
    if (!end.starts_with("[Course "))
        return line == end;
    const std::size_t number = end.find(']');
    return number != std::string_view::npos && line.starts_with(end.substr(0, number + 1));
}

std::optional<int32_t> ExtendedCourseLabelNumber(std::string_view line)
{
    while (line.ends_with(' ') || line.ends_with('\t'))
        line.remove_suffix(1);
    constexpr std::string_view kStart = "[Course ";
    constexpr std::string_view kEnd = "] c1Count,course_direction";
    if (line.size() < kStart.size() + kEnd.size() || !line.starts_with(kStart) || !line.ends_with(kEnd))
        return std::nullopt;
    const std::string_view written = line.substr(kStart.size(), line.size() - kStart.size() - kEnd.size());
    std::string_view digits = written;
    if (digits.starts_with('-'))
        digits.remove_prefix(1);
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return ParseLenientInt(written);
}

bool IsExtendedCourseLabel(std::string_view line)
{
    return ExtendedCourseLabelNumber(line).has_value();
}

double SituationFeet(std::string_view field)
{
    return std::clamp(ParseLenientReal(field), -kFeetLimit, kFeetLimit);
}

int32_t TruncateToInt32(double value)
{
    if (!(value > -2147483648.0))
        return value < 0 ? INT32_MIN : 0;
    if (value >= 2147483647.0)
        return INT32_MAX;
    return static_cast<int32_t>(value);
}

float SituationReal(std::string_view field)
{
    const double v = ParseLenientReal(field);
    return static_cast<float>(std::clamp(v, -3.0e38, 3.0e38));
}

const std::string& SituationLines::Next()
{
    Read();
    return line_;
}

bool SituationLines::Read()
{
    atEnd_ = !in_.ReadLine(line_);
    return !atEnd_;
}

bool SituationLines::EndsLinesInCrLf()
{
    if (crLf_)
        return *crLf_;
    const uint64_t at = in_.Tell();
    in_.Seek(0);
    std::vector<uint8_t> bytes;
    crLf_ = false;
    // Read in runs, each overlapping the last by a byte for a pair split between them.
    constexpr uint64_t kRun = 65536;
    for (uint64_t from = 0; from + 1 < in_.Size() && !*crLf_; from += kRun) {
        const uint64_t length = std::min<uint64_t>(kRun + 1, in_.Size() - from);
        bytes.resize(static_cast<std::size_t>(length));
        in_.Seek(from);
        if (!in_.Read(std::span(bytes.data(), bytes.size())))
            break;
        for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
            if (bytes[i] == '\r' && bytes[i + 1] == '\n') {
                crLf_ = true;
                break;
            }
    }
    in_.Seek(at);
    return *crLf_;
}

std::optional<bool> SituationLines::EmptyLineEndsInCrLf(uint64_t start, uint64_t end)
{
    if (end <= start || end - start > kGameLineLimit + 2)
        return std::nullopt;
    const uint64_t at = in_.Tell();
    std::string raw(static_cast<std::size_t>(end - start), '\0');
    in_.Seek(start);
    const bool read = in_.Read(std::span(reinterpret_cast<uint8_t*>(raw.data()), raw.size()));
    in_.Seek(at);
    if (!read || !raw.ends_with('\n'))
        return std::nullopt;
    raw.pop_back();
    const bool crLf = raw.ends_with('\r');
    if (crLf)
        raw.pop_back();
    if (!IsBlankText(raw))
        return std::nullopt;
    return crLf;
}

bool SituationLines::IsWholeEmptyLine(uint64_t start, uint64_t end)
{
    const std::optional<bool> crLf = EmptyLineEndsInCrLf(start, end);
    return crLf && *crLf == EndsLinesInCrLf();
}

bool SituationLines::IsEmptyLineOfAnyEnd(uint64_t start, uint64_t end)
{
    return EmptyLineEndsInCrLf(start, end).has_value();
}

int SituationLines::SkipEmptyLines(bool wholeOnly)
{
    int skipped = 0;
    std::string line;
    for (uint64_t start = in_.Tell(); in_.ReadLine(line); start = in_.Tell()) {
        const uint64_t end = in_.Tell();
        if (!IsBlankText(line) ||
            !(wholeOnly ? IsWholeEmptyLine(start, end) : IsEmptyLineOfAnyEnd(start, end))) {
            in_.Seek(start);
            break;
        }
        ++skipped;
    }
    return skipped;
}

int SituationLines::SkipWholeEmptyLines()
{
    return SkipEmptyLines(true);
}

int SituationLines::SkipEmptyLinesOfAnyEnd()
{
    return SkipEmptyLines(false);
}

int SituationLines::SkipEmptyLinesBefore(const std::function<bool(std::string_view)>& expected)
{
    const uint64_t from = in_.Tell();
    if (const int skipped = SkipEmptyLinesOfAnyEnd(); skipped > 0)
        if (const std::optional<std::string> next = PeekLine(in_); next && expected(*next))
            return skipped;
    in_.Seek(from);
    return 0;
}

void SituationLines::SkipEmptyLinesBeforeFixedLine(const std::function<bool(std::string_view)>& fixed)
{
    if (SkipEmptyLinesBefore(fixed) > 0)
        return;
    const uint64_t from = in_.Tell();
    const int empties = SkipEmptyLinesOfAnyEnd();
    in_.Seek(from);
    Skip(empties - 1);
}

std::function<bool(const std::optional<std::string>&)> ThenLabel(std::string_view label)
{
    return [label](const std::optional<std::string>& next) { return next && IsLabelLine(*next, label); };
}

namespace {

// Whether the line at the stream's position holds the values of the place:
// a line of numbers, or a name with the line the writer puts after it.
// Reads ahead only.
bool ValuesFollow(SituationLines& lines, const ValuesPlace& place)
{
    PodEntryStream& in = lines.Stream();
    const uint64_t start = in.Tell();
    std::string line;
    bool follows = in.ReadLine(line);
    if (follows && !place.then) {
        follows = IsValuesLine(line);
    } else if (follows) {
        follows = !IsBlankText(line);
        for (int i = 0; follows && i < place.between; ++i)
            follows = in.ReadLine(line);
        follows = follows && place.then(PeekPastEmptyLines(lines));
    }
    in.Seek(start);
    return follows;
}

// "The situation file has an empty line where the position of box 1 of its
// Boxes section belongs"
std::string ValuesShown(const SituationLines& lines, const ValuesPlace& place, const std::string& shown)
{
    return "The situation file has " + shown + " where " + std::string(place.name) + " of " + lines.Record() +
           (place.plural ? " belong" : " belongs");
}

// "the position was" or "the light's values were"
std::string ValuesWere(const ValuesPlace& place)
{
    return std::string(place.name) + (place.plural ? " were" : " was");
}

} // namespace

bool PassEmptyLinesBeforeValues(SituationLines& lines, const ValuesPlace& place)
{
    PodEntryStream& in = lines.Stream();
    const uint64_t start = in.Tell();
    std::string first;
    if (!in.ReadLine(first) || !IsBlankText(first) || !lines.IsEmptyLineOfAnyEnd(start, in.Tell())) {
        in.Seek(start);
        return true;
    }
    const uint64_t end = in.Tell();
    const int empties = 1 + lines.SkipEmptyLinesOfAnyEnd();
    const std::string shown =
        empties == 1 ? ShownLine(first)
                     : platform::FormatCount(static_cast<unsigned long long>(empties)) + " empty lines";
    if (!ValuesFollow(lines, place)) {
        lines.NoteUncounted(ValuesShown(lines, place, shown) + ", so " + ValuesWere(place) + " not loaded.");
        return false;
    }
    if (place.count)
        return true;
    switch (EmptyRunOf(lines, first, start, end, empties)) {
    case EmptyRun::Typed:
        lines.NoteUncounted(ValuesShown(lines, place, shown) + "; " + ValuesWere(place) +
                            " read from the line after " + (empties == 1 ? "it." : "them."));
        break;
    case EmptyRun::LostByte:
        lines.NoteUncounted(ValuesShown(lines, place, shown) + ", so " + ValuesWere(place) +
                            " read from the wrong lines.");
        break;
    case EmptyRun::CrTurnedLineFeed:
        break;
    }
    return true;
}

void NoteCutValuesLine(SituationLines& lines, const ValuesPlace& place, uint64_t start, std::string_view text)
{
    PodEntryStream& in = lines.Stream();
    const uint64_t end = in.Tell();
    bool cut = false;
    if (lines.EndsLinesInCrLf() && AfterBareLineFeed(in, end)) {
        // The line's last byte made a line feed: its own CR LF follows as an
        // empty line.
        std::string next;
        const bool empty = in.ReadLine(next) && next.empty() && lines.IsWholeEmptyLine(end, in.Tell());
        in.Seek(end);
        cut = empty && (place.then || !CutInDecimals(text, {}, false));
    } else if (const std::optional<std::string> raw = LineBeyondItsText(in, start, text);
               raw && raw->size() > text.size()) {
        // A CR or NUL inside the line, and the line's own end whole after
        // it: what follows the byte is no line of its own.
        const std::string tail = raw->substr(text.size() + 1);
        if (tail.find('\r') == std::string::npos) {
            if (place.then)
                cut = place.between == 0 && place.then(PeekPastEmptyLines(lines));
            else
                cut = tail.find('\0') == std::string::npos && CanBeRestOfValues(tail) &&
                      !CutInDecimals(text, tail, false);
        }
    }
    if (cut)
        lines.NoteUncounted(ValuesShown(lines, place, ShownLine(text)) + ", cut short by a damaged byte, so " +
                            ValuesWere(place) + " read from what is left of it.");
}

std::optional<std::string> ReadValuesLine(SituationLines& lines, const ValuesPlace& place)
{
    if (!PassEmptyLinesBeforeValues(lines, place))
        return std::nullopt;
    const uint64_t start = lines.Stream().Tell();
    if (!lines.Read())
        return std::string();
    std::string line = lines.Current();
    NoteCutValuesLine(lines, place, start, line);
    return line;
}

const std::string& SituationLines::NextInSection(bool courseLabels)
{
    const uint64_t start = in_.Tell();
    if (Read() && (IsSectionLine(line_) || (courseLabels && IsExtendedCourseLabel(line_))))
        in_.Seek(start);
    return line_;
}

void SituationLines::Skip(int n)
{
    for (int i = 0; i < n; ++i)
        Read();
}

bool SituationLines::Label(std::string_view label)
{
    SkipEmptyLinesBefore([label](std::string_view line) { return IsLabelLine(line, label); });
    Read();
    if (IsLabelLine(line_, label))
        return true;
    CheckLabel("\"" + std::string(label) + "\"");
    return false;
}

void SituationLines::CheckLabel(std::string_view shownLabels, std::string_view fate)
{
    if (!atEnd_)
        NoteLabel(line_, shownLabels, fate);
}

void SituationLines::NoteLabel(std::string_view line, std::string_view shownLabels, std::string_view fate)
{
    // A label that cost nothing is told only as the read's first.
    if (fate.empty() ? !mislabelled_.empty() : mislabelled_.size() >= CTrackPOD::kMaxLoadWarnings)
        return;
    mislabelled_.push_back({std::string(line), std::string(shownLabels), record_, std::string(fate)});
}

std::optional<int> SituationLines::RecordsBeforeNextSection(std::string_view prefix, SectionEnd end,
                                                            bool splitMarkers)
{
    const uint64_t start = in_.Tell();
    const std::string current = line_;
    const bool countingCourses = prefix.rfind("[Course ", 0) == 0;
    int records = 0;
    std::optional<int> found;
    std::string line;
    bool stopped = false;
    // Record markers one after another are one marker a damaged line feed split.
    bool afterMarker = false;
    while (in_.ReadLine(line)) {
        const bool marker = IsRecordMarker(line);
        if (line.rfind(prefix, 0) == 0) {
            if (!(splitMarkers && marker && afterMarker))
                ++records;
        } else if (IsSectionLine(line) || (!countingCourses && line.rfind("[Course ", 0) == 0)) {
            if (end.Matches(line) || (end.anySection && IsSectionLine(line)))
                found = records;
            stopped = true;
            break;
        }
        afterMarker = marker;
    }
    if (!stopped && end.anySection)
        found = records;
    in_.Seek(start);
    line_ = current;
    return found;
}

std::string SectionPastCountText(std::string_view subject, int32_t counted, int extra, std::string_view one,
                                 std::string_view many, std::string_view fate)
{
    const auto amount = [&](int64_t n) {
        return platform::FormatCount(static_cast<unsigned long long>(n)) + " " +
               std::string(n == 1 ? one : many);
    };
    const int64_t held = static_cast<int64_t>(std::max(counted, 0)) + extra;
    std::string text = std::string(subject) + " counts " + amount(std::max(counted, 0)) + " but holds " +
                       platform::FormatCount(static_cast<unsigned long long>(held)) + "; ";
    if (!fate.empty())
        text += fate;
    else if (extra == 1)
        text += "the last one was not loaded.";
    else
        text +=
            "the last " + platform::FormatCount(static_cast<unsigned long long>(extra)) + " were not loaded.";
    return text;
}

bool SituationLines::ScanFor(std::string_view marker)
{
    while (in_.ReadLine(line_))
        if (line_ == marker)
            return true;
    return false;
}

bool SituationLines::ScanForPrefix(std::string_view prefix)
{
    while (in_.ReadLine(line_))
        if (line_.rfind(prefix, 0) == 0)
            return true;
    return false;
}

void SituationLines::NoteMissing(std::string_view line, bool prefix, std::string place, SituationParts lost)
{
    if (missing_)
        return;
    missing_ = Missing{std::string(line), prefix, std::move(place), std::move(lost)};
}

bool SituationLines::NoteCanBeKept(const std::vector<std::string>& held, std::size_t limit) const
{
    std::size_t taken = distinctUncounted_.size();
    for (const std::string& warning : held)
        if (!distinctUncounted_.contains(warning))
            ++taken;
    return taken < limit;
}

SituationPartsText NameSituationParts(const SituationParts& parts, SituationPart last)
{
    static constexpr const char* kNames[] = {"the trucks",
                                             "the ramps",
                                             "the boxes",
                                             "the cylinders",
                                             "the top-crush objects",
                                             "the course",
                                             "the extended courses",
                                             "the stadium",
                                             "the backdrop"};
    // The course, the stadium and the backdrop are one thing each; every
    // other part is several.
    static constexpr bool kSeveral[] = {true, true, true, true, true, false, true, false, false};
    std::vector<std::string> names;
    if (!parts.lead.empty())
        names.push_back(parts.lead);
    for (std::size_t i = static_cast<std::size_t>(parts.first); i <= static_cast<std::size_t>(last); ++i)
        names.emplace_back(kNames[i]);
    SituationPartsText named;
    if (names.size() == 1 && parts.lead.empty()) {
        named.text = names[0];
        named.several = kSeveral[static_cast<std::size_t>(parts.first)];
        return named;
    }
    // Leading words alone that list several things ("extended course 2
    // from its segment 1 on, the extended courses after it") end their list
    // with "and", as the parts after them would.
    if (names.size() == 1) {
        named.text = names[0];
        if (const std::size_t comma = named.text.rfind(", "); comma != std::string::npos) {
            named.text.replace(comma, 2, " and ");
            named.several = true;
        }
        return named;
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            named.text += i + 1 == names.size() ? " and " : ", ";
        named.text += names[i];
    }
    named.several = names.size() > 1;
    return named;
}

bool ScanForSection(SituationLines& lines, std::string_view marker, SituationPart part, std::string_view lead)
{
    if (lines.ScanFor(marker))
        return true;
    lines.NoteMissing(marker, false, {}, {part, std::string(lead)});
    return false;
}

const ObjectSection& ObjectSectionOf(int kind)
{
    static constexpr ObjectSection kSections[] = {
        {"*** Ramps ***", "*** Boxes ***", SituationPart::Ramps, "ramp", "ramps", "Ramps"},
        {"*** Boxes ***", "*** Cylinders ***", SituationPart::Boxes, "box", "boxes", "Boxes"},
        {"*** Top Crush ***", "*** Course ***", SituationPart::TopCrush, "top-crush object",
         "top-crush objects", "Top Crush"},
    };
    return kSections[kind == kObjectRamp ? 0 : kind == kObjectTopCrush ? 2 : 1];
}

const std::string& NextSectionCount(SituationLines& lines)
{
    lines.SkipEmptyLinesBefore(BeginsWithReal);
    return lines.NextInSection();
}

ShapeLabel ReadShapeLabel(SituationLines& lines)
{
    constexpr std::string_view kModel = "model";
    constexpr std::string_view kSize = "length,width,height";
    lines.SkipEmptyLinesBefore(
        [&](std::string_view line) { return IsLabelLine(line, kModel) || IsLabelLine(line, kSize); });
    const std::string& label = lines.Next();
    if (IsLabelLine(label, kModel))
        return ShapeLabel::Model;
    if (IsLabelLine(label, kSize))
        return ShapeLabel::Size;
    lines.CheckLabel("\"model\" or \"length,width,height\"");
    return ShapeLabel::Other;
}

bool CutToObjectCapacity(int32_t& count, int objectsRead, CTrackPOD& track)
{
    if (static_cast<int64_t>(objectsRead) + count <= track.GetObjectLimit())
        return false;
    const int32_t fits = track.GetObjectLimit() - objectsRead;
    track.loadCounters.droppedObjects += count - fits;
    count = fits;
    return true;
}

void SetObjectRecord(SituationLines& lines, const ObjectSection& section, int32_t index)
{
    lines.SetRecord(std::string(section.one) + " " + std::to_string(index + 1) + " of its " +
                    std::string(section.name) + " section");
}

void NoteObjectsPastCount(SituationLines& lines, const ObjectSection& section, int32_t counted,
                          bool countLineIsRecord)
{
    NoteRecordsPastCount(lines, "********", {section.next},
                         "The situation file's " + std::string(section.name) + " section", counted,
                         section.one, section.many, countLineIsRecord);
}

namespace {

constexpr std::string_view kArenaLabel = "!stadiumFlag,x,z,sx,sz,stadiumModelName";
constexpr std::string_view kNamedLabel = "stadiumFlag,stadiumModelName";
constexpr std::string_view kStadiumLost = "so the stadium was not loaded.";

StadiumForm StadiumFormOf(std::string_view line)
{
    if (line.starts_with("!stadiumFlag"))
        return StadiumForm::Arena;
    return line.starts_with("stadiumFlag") ? StadiumForm::Named : StadiumForm::None;
}

// A values line that holds the stadium off: its first field is the digit 0,
// blanks and tabs aside ("0,none", "0,127,127,18,18,none"). Where it stands,
// the file holds no stadium to lose.
bool HoldsStadiumOff(std::string_view line)
{
    return TrimmedField(line.substr(0, line.find(','))) == "0";
}

// Two lines that are a stadium label a damaged line feed split in two: the
// byte between them is lost.
bool SplitLabel(std::string_view first, std::string_view rest)
{
    for (const std::string_view label : {kArenaLabel, kNamedLabel})
        if (first.size() + 1 + rest.size() == label.size() && label.starts_with(first) && label.ends_with(rest))
            return true;
    return false;
}

// What the line that began at start and was just read took in after its
// line end, when a damaged byte stands in the place of its line feed: the
// text of the line after it.
std::string TakenInAfterLineEnd(PodEntryStream& in, uint64_t start, std::string_view text)
{
    const std::optional<std::string> raw = LineBeyondItsText(in, start, text);
    if (!raw || raw->size() < text.size() + 2 || (*raw)[text.size()] != '\r')
        return {};
    const std::string rest = raw->substr(text.size() + 2);
    return rest.substr(0, rest.find_first_of(std::string_view("\r\0", 2)));
}

} // namespace

StadiumLabel ReadStadiumLabel(SituationLines& lines)
{
    lines.SetRecord("its Stadium section");
    // Only a whole label shows that the empty lines before it lost nothing.
    lines.SkipEmptyLinesBefore(
        [](std::string_view line) { return IsLabelLine(line, kArenaLabel) || IsLabelLine(line, kNamedLabel); });
    PodEntryStream& in = lines.Stream();
    const uint64_t start = in.Tell();
    const std::string& label = lines.NextInSection();
    StadiumLabel read;
    read.form = StadiumFormOf(label);
    if (in.Tell() != start)
        read.joined = TakenInAfterLineEnd(in, start, label);
    if (read.form != StadiumForm::None)
        return read;
    const std::string shown = "\"" + std::string(kArenaLabel) + "\" or \"" + std::string(kNamedLabel) + "\"";
    if (in.Tell() == start && !IsSectionLine(label)) {
        lines.NoteUncounted("The situation file ends where the label " + shown +
                            " of its Stadium section belongs, " + std::string(kStadiumLost));
        return read;
    }
    // The values that hold the stadium off, on the label's own line or
    // after it (after both parts of a label a damaged line feed split in
    // two): a damaged label lost no stadium.
    std::optional<std::string> next;
    {
        const uint64_t after = in.Tell();
        std::string line;
        for (int part = 0; part < 2; ++part) {
            lines.SkipEmptyLinesOfAnyEnd();
            if (!in.ReadLine(line))
                break;
            next = line;
            if (part > 0 || !SplitLabel(label, line))
                break;
        }
        in.Seek(after);
    }
    if (HoldsStadiumOff(label) || HoldsStadiumOff(read.joined) || (next && HoldsStadiumOff(*next)))
        lines.NoteLabel(label, shown);
    else
        lines.NoteLabel(label, shown, kStadiumLost);
    return read;
}

std::optional<std::string> ReadStadiumValues(SituationLines& lines, const StadiumLabel& label)
{
    PodEntryStream& in = lines.Stream();
    const int empties = lines.SkipEmptyLinesOfAnyEnd();
    const uint64_t start = in.Tell();
    const std::string& line = lines.NextInSection();
    const bool read = in.Tell() != start;
    const std::string emptyLines =
        empties == 1 ? std::string("an empty line")
                     : platform::FormatCount(static_cast<unsigned long long>(empties)) + " empty lines";
    constexpr std::string_view kPlace = " where the values of its Stadium section belong";
    if (read && BeginsWithReal(line)) {
        if (empties > 0)
            lines.NoteUncounted("The situation file has " + emptyLines + std::string(kPlace) +
                                "; the stadium's values were read from the line after " +
                                (empties == 1 ? "it." : "them."));
        return line;
    }
    // The stadium off as the file holds it, where a damaged byte moved its
    // values: onto the label's line, or past a line that is no values line
    // (the label's own end, split off by a line feed).
    if (HoldsStadiumOff(label.joined))
        return label.joined;
    if (read) {
        if (const std::optional<std::string> next = PeekPastEmptyLines(lines); next && HoldsStadiumOff(*next)) {
            lines.SkipEmptyLinesOfAnyEnd();
            return lines.Next();
        }
        lines.NoteUncounted("The situation file has " + ShownLine(line) + std::string(kPlace) + ", " +
                            std::string(kStadiumLost));
    } else if (empties > 0) {
        lines.NoteUncounted("The situation file has " + emptyLines + std::string(kPlace) + ", " +
                            std::string(kStadiumLost));
    } else {
        lines.NoteUncounted("The situation file has no values after the label \"" +
                            std::string(label.form == StadiumForm::Arena ? kArenaLabel : kNamedLabel) +
                            "\" of its Stadium section, " + std::string(kStadiumLost));
    }
    return std::nullopt;
}

// A scan that ran to the end of the file lost everything after the line it
// looked for; the file the editor writes always holds every one of them.
// Before it, the sections that hold more records than they count and the
// labels out of place.
void ReportSituationNotes(const SituationLines& lines, CTrackPOD& track)
{
    for (const std::string& note : lines.Uncounted())
        track.AddLoadWarning(note);
    for (const SituationLines::Mislabelled& bad : lines.LabelsOutOfPlace())
        track.AddLoadWarning("The situation file has " + ShownLine(bad.line) + " where the label " +
                             bad.labels + " of " + bad.record + " belongs, " +
                             (bad.fate.empty()
                                  ? std::string("so the values of that record and of the records "
                                                "after it may have been read from the wrong lines.")
                                  : bad.fate));
    const std::optional<SituationLines::Missing>& missing = lines.FirstMissing();
    if (!missing)
        return;
    const SituationPartsText lost = NameSituationParts(missing->lost, lines.LastPart());
    // Nothing the reader takes lies after the line.
    if (lost.text.empty())
        return;
    track.AddLoadWarning(
        "The situation file has no line " + std::string(missing->prefix ? "beginning " : "") + "\"" +
        missing->line + "\"" +
        (missing->place.empty() ? std::string(" where its reader looked for it") : missing->place) +
        ", so the rest of the file was not read: " + lost.text + (lost.several ? " were" : " was") +
        " not loaded.");
}

void ReadTruckSections(SituationLines& lines, CTrackPOD& track)
{
    const int cells = track.GetWorldCells();
    if (ScanForSection(lines, "*** Your Truck (Not used anymore) ***", SituationPart::Trucks)) {
        TruckEntry& truck = track.trucks[0];
        lines.SetRecord("the truck of its Your Truck section");
        lines.SkipEmptyLinesBefore(IsRecordMarker);
        lines.Skip();
        lines.Label("truckFile");
        ReadTruckFile(lines, truck);
        lines.Label("ipos");
        ReadTruckPosition(lines, truck, cells);
        lines.Label("bvel");
        SkipTruckVelocity(lines);
        lines.Label("theta,phi,psi");
        ReadTruckOrientation(lines, truck);
        truck.courseToFollow = 0;
    }
    if (ScanForSection(lines, "*** Vehicles ***", SituationPart::Ramps,
                       "the trucks of its Vehicles section")) {
        const int32_t count = ParseLenientInt(NextSectionCount(lines));
        const bool countIsRecord = IsRecordMarker(lines.Current());
        const int last = std::min(count, 8);
        for (int k = 1; k <= last; ++k) {
            if (!lines.ScanForPrefix("********"))
                lines.NoteMissing("********", true,
                                  " for truck " + std::to_string(k) + " of its Vehicles section",
                                  {SituationPart::Ramps, Trucks(k, last)});
            TruckEntry& truck = track.trucks[static_cast<std::size_t>(k)];
            lines.SetRecord("truck " + std::to_string(k) + " of its Vehicles section");
            lines.Label("truckFile");
            ReadTruckFile(lines, truck);
            lines.Label("ipos");
            ReadTruckPosition(lines, truck, cells);
            lines.Label("bvel");
            SkipTruckVelocity(lines);
            lines.Label("theta,phi,psi");
            ReadTruckOrientation(lines, truck);
            if (!lines.ScanForPrefix("!ap.courseToFollow")) {
                std::string lead = "the course truck " + std::to_string(k) + " follows";
                if (k < last)
                    lead += ", " + Trucks(k + 1, last);
                lines.NoteMissing("!ap.courseToFollow", true,
                                  " for truck " + std::to_string(k) + " of its Vehicles section",
                                  {SituationPart::Ramps, std::move(lead)});
            }
            if (const std::optional<std::string> course = ReadValuesLine(lines, {"the course to follow"}))
                truck.courseToFollow = ParseLenientInt(*course);
        }
        // More than 8 are more than a track holds, not a lowered count.
        if (count <= 8)
            NoteRecordsPastCount(lines, "********", {"*** Ramps ***"},
                                 "The situation file's Vehicles section", count, "truck", "trucks",
                                 countIsRecord);
    }
}

void ReadObjectPlacement(SituationLines& lines, TrackObject& o, bool topCrush, int worldCells)
{
    lines.Label("ipos");
    double feet[3] = {};
    if (const std::optional<std::string> line = ReadValuesLine(lines, {"the position"})) {
        const Triple f = Fields(*line);
        feet[0] = SituationFeet(f.a);
        feet[1] = SituationFeet(f.b);
        feet[2] = SituationFeet(f.c);
        FeetToPosition(feet[0], &o.x, &o.xFraction, worldCells);
        SplitFixed8(feet[1] / 2.0, &o.y, &o.yFraction);
        FeetToPosition(feet[2], &o.z, &o.zFraction, worldCells);
    }
    if (topCrush) {
        lines.Label("ipos2");
        if (const std::optional<std::string> line = ReadValuesLine(lines, {"the cab position"})) {
            const Triple f = Fields(*line);
            o.cabOffset[0] = TruncateToInt32(SituationFeet(f.a) - feet[0]);
            o.cabOffset[1] = TruncateToInt32(SituationFeet(f.c) - feet[2]);
            o.cabOffset[2] = TruncateToInt32(SituationFeet(f.b) - feet[1]);
        }
    }
    lines.Label("theta,phi,psi");
    if (const std::optional<std::string> line = ReadValuesLine(lines, {"the angles", true})) {
        const Triple f = Fields(*line);
        o.theta = SituationReal(f.a);
        o.phi = SituationReal(f.b);
        o.psi = SituationReal(f.c);
    }
}

void ReadObjectSize(SituationLines& lines, TrackObject& o)
{
    if (const std::optional<std::string> line = ReadValuesLine(lines, {"the size"})) {
        const Triple f = Fields(*line);
        o.length = TruncateToInt32(ParseLenientReal(f.a));
        o.width = TruncateToInt32(ParseLenientReal(f.b));
        o.height = TruncateToInt32(ParseLenientReal(f.c));
    }
}

void ReadObjectMotion(SituationLines& lines, TrackObject& o)
{
    lines.Label("mass");
    if (const std::optional<std::string> mass = ReadValuesLine(lines, {"the mass"}))
        o.mass = SituationReal(*mass);
    lines.Label("bvel");
    if (const std::optional<std::string> line = ReadValuesLine(lines, {"the velocity"})) {
        const Triple f = Fields(*line);
        o.bvel[0] = SituationReal(f.a);
        o.bvel[2] = SituationReal(f.b);
        o.bvel[1] = SituationReal(f.c);
    }
    lines.Label("p,q,r");
    if (const std::optional<std::string> line = ReadValuesLine(lines, {"the rates", true})) {
        const Triple f = Fields(*line);
        o.p = SituationReal(f.a);
        o.q = SituationReal(f.b);
        o.r = SituationReal(f.c);
    }
}

void ReadBoxTail(SituationLines& lines, TrackObject& o, int& nextCheckpoint, const CTrackPOD* soundsPod)
{
    lines.Label("!type,flags");
    if (const std::optional<std::string> typeLine = ReadValuesLine(lines, {"the type and flags", true})) {
        o.type = ParseLenientInt(*typeLine);
        o.flags = ParseLenientInt(NextCommaField(*typeLine));
    }
    if (o.type == kObjectCheckpoint)
        o.checkpointNumber = nextCheckpoint++;
    lines.Label("priority");
    if (const std::optional<std::string> priority = ReadValuesLine(lines, {"the priority"}))
        o.priority = ParseLenientInt(*priority);
    if (o.type == kObjectFog)
        o.SetLegacyFogDefaults();

    PodEntryStream& in = lines.Stream();
    // The lines after the priority are optional, but the writer always puts
    // the sound names first: any other line there than a light, a fog or the
    // next record or section is their label damaged, when no label follows.
    std::optional<std::string> firstStray;
    // The label's line holding more than the label: its line end was
    // damaged and it took in the impact sound's line, so the names after it
    // are not the names the box had.
    std::optional<std::string> joinedLabel;
    bool sounded = false;
    for (bool first = true;; first = false) {
        const uint64_t start = in.Tell();
        if (!lines.Read())
            break;
        // Valid until the next read: each branch is chosen before it reads on.
        const std::string& line = lines.Current();
        if (soundsPod && IsLabelLine(line, kSoundLabel) && !joinedLabel)
            if (std::optional<std::string> raw = LineBeyondItsText(in, start, line);
                raw && LineEndDamaged(*raw)) {
                joinedLabel = std::move(raw);
                continue;
            }
        if (soundsPod && first && !IsLabelLine(line, kSoundLabel) && !IsRecordMarker(line) &&
            !line.starts_with("*** ") && !IsLightOrFogLabel(line))
            firstStray = line;
        if (!line.empty() && line[0] == '*') {
            // The next record's line, left for its own reader.
            in.Seek(start);
            break;
        }
        if (line.rfind("Llight", 0) == 0) {
            if (const std::optional<std::string> values = ReadValuesLine(lines, {"the light's values", true}))
                ParseLightValues(*values, o.light);
        } else if (line.rfind("Ffog", 0) == 0) {
            if (o.type != kObjectFog)
                o.SetLegacyFogDefaults();
            if (const std::optional<std::string> values = ReadValuesLine(lines, {"the fog's values", true}))
                ParseFogValues(*values, o.fog);
        } else if (soundsPod && IsLabelLine(line, kSoundLabel)) {
            sounded = true;
            ReadSoundNames(lines, o, *soundsPod);
        }
    }
    if (joinedLabel && !sounded)
        lines.NoteLabel(*joinedLabel, "\"@sound effect entries\"",
                        "so the sound names of that box were not loaded.");
    else if (firstStray && !sounded)
        lines.NoteLabel(*firstStray, "\"@sound effect entries\"",
                        "so the sound names of that box were not loaded.");
    if (o.type == kObjectFog && o.GetModelName().empty() && o.fog.width > 0 && o.fog.length > 0 &&
        o.fog.height > 0) {
        o.width = TruncateToInt32(o.fog.width + 0.5);
        o.length = TruncateToInt32(o.fog.length + 0.5);
        o.height = TruncateToInt32(o.fog.height + 0.5);
    }
    o.ClampFog();
}

void ReadCylinderSection(SituationLines& lines, CTrackPOD& track)
{
    track.ClearCylinderLines();
    if (!ScanForSection(lines, "*** Cylinders ***", SituationPart::Cylinders))
        return;
    // A section's line where the count belongs: the section holds nothing
    // the file still shows.
    if (IsSectionLine(lines.NextInSection()))
        return;
    PodEntryStream& in = lines.Stream();
    track.cylinderCount = ParseLenientInt(lines.Current());
    // The lines are kept as the file has them, once it is known where they end.
    std::vector<std::string> kept;
    std::optional<std::pair<std::size_t, uint64_t>> firstSection; // its line and where it starts
    std::string line;
    int records = 0;
    bool ended = false;
    for (;;) {
        const uint64_t start = in.Tell();
        if (!in.ReadLine(line))
            break;
        if (line == "*** Top Crush ***") {
            // Left for the top-crush section's own scan.
            in.Seek(start);
            ended = true;
            break;
        }
        // Any line that begins as a section's does: a damaged marker is no
        // cylinder's line either.
        if (!firstSection && (line.starts_with("*** ") || line.starts_with("@****")))
            firstSection.emplace(kept.size(), start);
        if (IsRecordMarker(line))
            ++records;
        kept.push_back(line);
    }
    // A text that ran to the end of the file took in the sections after it:
    // they are not the cylinders', and written back they would stand inside
    // the Cylinders section ahead of the editor's own. The scan for the
    // missing top-crush marker tells what of the file was not read.
    if (!ended && firstSection) {
        kept.resize(firstSection->first);
        in.Seek(firstSection->second);
    }
    for (const std::string& text : kept)
        track.AppendCylinderLine(text);
    // Nothing of the text is lost, but the game takes only the records counted.
    if (ended && track.cylinderCount >= 0 && records > track.cylinderCount)
        lines.NoteUncounted(SectionPastCountText("The situation file's Cylinders section", track.cylinderCount,
                                                 records - track.cylinderCount, "cylinder", "cylinders",
                                                 "its text is kept whole, with the count the file gives."));
}

void ReadCourseSections(SituationLines& lines, CTrackPOD& track)
{
    const int cells = track.GetWorldCells();
    if (ScanForSection(lines, "*** Course ***", SituationPart::Course)) {
        lines.SetRecord("its Course section");
        constexpr std::string_view kNext = "@*********** Extended Course Definitions *************";
        // A count that is not where its label says is told as the label.
        CourseLabel label;
        label.shown = "\"c1Count,course_direction\"";
        label.isOwn = [](std::string_view line) { return IsLabelLine(line, "c1Count,course_direction"); };
        label.followsEmpty = IsSectionLine;
        label.passStray = true;
        const CourseCount count = ReadCourseCount(lines, label, "the main course", {kNext}, false);
        bool lastMarked = false;
        if (ReadSegments(lines, track.mainCourse, count.count, cells, 0, 0, count.firstMarked, lastMarked) ==
                SegmentsRead::Whole &&
            count.labelled)
            NoteRecordsPastCount(lines, "********", {kNext}, CourseSubject(0), count.count, "segment",
                                 "segments", count.isRecord || lastMarked, true);
    }
    if (ScanForSection(lines, "@*********** Extended Course Definitions *************",
                       SituationPart::ExtendedCourses)) {
        SkipEmptyLinesTo(lines, BeginsWithNumber);
        const int32_t written = ParseLenientInt(lines.NextInSection());
        const bool countIsLabel = lines.Current().starts_with("[Course ");
        const uint64_t labelsStart = lines.Stream().Tell();
        const int32_t count = std::min(written, CTrackPOD::kExtendedCourses);
        const bool numbered = LabelsNumberedInOrder(lines.Stream(), count);
        bool everyLabel = true;
        for (int k = 1; k <= count; ++k) {
            lines.SetRecord("extended course " + std::to_string(k));
            // Past the count's segments the next course's label follows, its
            // number whole; a label damaged before its number would let the
            // scan count that course's segments as this one's.
            const std::string next = "[Course " + std::to_string(k + 1) + "] c1Count,course_direction";
            const SituationLines::SectionEnd end{next, k == count ? "*** Stadium ***" : ""};
            // Where the labels are numbered, a course takes only its own;
            // otherwise each takes the next label in the file.
            const auto numberIs = [](int32_t number) {
                return [number](std::string_view line) { return ExtendedCourseLabelNumber(line) == number; };
            };
            CourseLabel label;
            label.shown = "\"[Course " + std::to_string(k) + "] c1Count,course_direction\"";
            label.isOwn = IsExtendedCourseLabel;
            std::function<bool(std::string_view)> nextLabel = IsExtendedCourseLabel;
            if (numbered) {
                label.isOwn = numberIs(k);
                label.isLater = [k](std::string_view line) { return ExtendedCourseLabelNumber(line) > k; };
                label.passStray = true;
                nextLabel = numberIs(k + 1);
            }
            // A course that holds nothing is followed by the next course's
            // label, the last one also by the section after them.
            label.followsEmpty = [nextLabel, last = k == count](std::string_view line) {
                return nextLabel(line) || (last && IsSectionLine(line));
            };
            const CourseCount read =
                ReadCourseCount(lines, label, "extended course " + std::to_string(k), end, true);
            if (read.absent)
                continue;
            const bool labelled = read.labelled;
            everyLabel = everyLabel && labelled;
            const int32_t segments = read.count;
            const bool segmentsIsRecord = read.isRecord;
            SegmentsRead result = SegmentsRead::Whole;
            bool lastMarked = false;
            if (segments > 0) {
                auto course = std::make_unique<CourseList>();
                result =
                    ReadSegments(lines, *course, segments, cells, k, count, read.firstMarked, lastMarked);
                track.extendedCourses[static_cast<std::size_t>(k - 1)] = std::move(course);
            }
            if (result == SegmentsRead::Missing)
                return;
            if (read.skipToEnd)
                SkipToCourseEnd(lines);
            // The segments past the count, told as not loaded, are passed
            // over: the next course begins at its own label.
            if (labelled && result == SegmentsRead::Whole &&
                NoteRecordsPastCount(lines, "********", end, CourseSubject(k), segments, "segment",
                                     "segments", segmentsIsRecord || lastMarked, true))
                SkipToCourseEnd(lines);
        }
        // A course read from lines out of step may have taken labels as its
        // segments' lines, so only courses that all began at their labels are
        // compared with the count, which is compared with every course label
        // the section holds.
        if (written <= CTrackPOD::kExtendedCourses && everyLabel) {
            const uint64_t at = lines.Stream().Tell();
            lines.Stream().Seek(labelsStart);
            const std::optional<int> labels =
                lines.RecordsBeforeNextSection("[Course ", {"*** Stadium ***", "", true});
            lines.Stream().Seek(at);
            if (const int held = labels.value_or(0) + (countIsLabel ? 1 : 0); held > std::max(written, 0)) {
                // The courses past the count are not read: what they hold is said.
                const int extra = held - std::max(written, 0);
                lines.Stream().Seek(labelsStart);
                const std::vector<int> perLabel = SegmentsPerCourseLabel(lines.Stream());
                lines.Stream().Seek(at);
                const std::size_t past = std::min(perLabel.size(), static_cast<std::size_t>(extra));
                const int segments = std::accumulate(perLabel.end() - static_cast<std::ptrdiff_t>(past),
                                                     perLabel.end(), 0);
                std::string fate;
                if (segments > 0) {
                    const std::string amount = platform::FormatCount(static_cast<unsigned long long>(segments)) +
                                               (segments == 1 ? " segment" : " segments");
                    fate = extra == 1 ? "the last one, which holds " + amount + ", was not loaded."
                                      : "the last " + platform::FormatCount(static_cast<unsigned long long>(extra)) +
                                            ", which hold " + amount + ", were not loaded.";
                }
                lines.NoteUncounted(SectionPastCountText("The situation file's Extended Course Definitions section",
                                                         written, extra, "course", "courses", fate));
            }
        }
        if (written > CTrackPOD::kExtendedCourses)
            NoteCoursesPastTheLast(lines);
    }
}
