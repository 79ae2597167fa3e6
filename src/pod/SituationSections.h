#pragma once

// The parts of a situation file that every reader takes the same way: the
// value lines of trucks and objects, a box's type and light or fog lines, the
// cylinder text and the courses. The pod's lenient reader and the stricter
// reader of loose game files differ only in the header, the counts they
// accept and where models come from; both call these.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class CTrackPOD;
class CourseList;
class PodEntryStream;
class TrackObject;
struct TruckEntry;

// Feet of a field, brought back from far outside any world so that the
// conversions that split them stay defined.
double SituationFeet(std::string_view field);
// A real truncated toward zero and held to the int32 range.
int32_t TruncateToInt32(double value);
// A real of a field, held to the float range.
float SituationReal(std::string_view field);

// The first three comma-separated fields of a value line.
struct Triple
{
    std::string_view a, b, c;
};
Triple Fields(std::string_view line);

// The sections of a situation file in file order, for naming what a reading
// that ended early did not reach.
enum class SituationPart
{
    Trucks,
    Ramps,
    Boxes,
    Cylinders,
    TopCrush,
    Course,
    ExtendedCourses,
    Stadium,
    Backdrop,
};
// What a reading that ended early did not reach: the leading words, when
// there are any, then every part from first to the last one the reader takes.
struct SituationParts
{
    SituationPart first = SituationPart::Trucks;
    std::string lead;
};
// "the ramps, the boxes, ... and the backdrop", up to last; several tells
// whether more than one thing is named.
struct SituationPartsText
{
    std::string text;
    bool several = false;
};
SituationPartsText NameSituationParts(const SituationParts& parts, SituationPart last);

// A line reader over one situation file with the scans every section uses.
class SituationLines
{
public:
    explicit SituationLines(PodEntryStream& in) : in_(in) {}

    PodEntryStream& Stream() { return in_; }
    const std::string& Current() const { return line_; }
    // The next line; the text stays valid until the next read.
    const std::string& Next();
    // Reads the next line into Current(); false at the end of the file.
    bool Read();
    // The next line of a section, where a count or a value stands. A line
    // that opens a section there (or, with courseLabels, an extended
    // course's label) is none of them: the line end before it was damaged
    // and the line it follows took in the count or value. It is put back for
    // the reading of what it opens, and read as a value it is 0, so the
    // section it was taken for is empty.
    const std::string& NextInSection(bool courseLabels = false);
    void Skip(int n = 1);
    // Reads until a line equals the marker; false at the end of the file.
    bool ScanFor(std::string_view marker);
    bool ScanForPrefix(std::string_view prefix);

    // The first line a scan ran to the end of the file for: what it looked
    // for, where, and what of the file was therefore not read. Only the
    // first is kept; every later scan ends at the end of the file too.
    struct Missing
    {
        std::string line; // the marker, or the start of the line looked for
        bool prefix = false;
        std::string place; // e.g. " for truck 3", or empty
        SituationParts lost;
    };
    void NoteMissing(std::string_view line, bool prefix, std::string place, SituationParts lost);
    const std::optional<Missing>& FirstMissing() const { return missing_; }
    // The last part of the file the reader takes, the last one a reading
    // that ended early can have lost: a clone of loose game files takes no
    // stadium and no backdrop.
    void SetLastPart(SituationPart last) { lastPart_ = last; }
    SituationPart LastPart() const { return lastPart_; }

    // The labels the writer puts before value lines. The reading never
    // depends on them, but a label out of place means the values around it
    // were taken from the wrong lines: every such line whose fate says what
    // it cost is kept to tell, and the first of the read whatever it cost.
    // record names what the labels belong to ("box 3 of its Boxes section").
    void SetRecord(std::string record) { record_ = std::move(record); }
    const std::string& Record() const { return record_; }
    // Reads the next line as the label; false when it is some other text.
    // Empty lines before the label are passed over when it follows them,
    // and a label with blanks or tabs after it is that label.
    bool Label(std::string_view label);
    // Compares the line just read with the label or labels (shown as quoted
    // texts joined with "or") that belong there. fate says what a wrong line
    // there cost, when it is less than the values after it.
    void CheckLabel(std::string_view shownLabels, std::string_view fate = {});
    // The same for a line read earlier.
    void NoteLabel(std::string_view line, std::string_view shownLabels, std::string_view fate = {});
    struct Mislabelled
    {
        std::string line;   // what the file has
        std::string labels; // "\"mass\"", or "\"model\" or \"length,width,height\""
        std::string record;
        std::string fate; // empty: the values of the record and after it
    };
    // At most as many as a track keeps load warnings.
    const std::vector<Mislabelled>& LabelsOutOfPlace() const { return mislabelled_; }

    // The line the reader takes after a section's records: the marker of the
    // section it reads next, or for an extended course the next one's label
    // as the writer numbers it; the last course may be followed by either.
    // anySection: records no other section holds (the extended courses'
    // labels) end at any section's line or at the end of the file.
    struct SectionEnd
    {
        std::string_view marker;
        std::string_view otherMarker = {};
        bool anySection = false;
        // A course's label ends the records before it by its number: its
        // text after the number may be damaged or end in blanks.
        bool Matches(std::string_view line) const
        {
            return EndsAt(line, marker) || (!otherMarker.empty() && EndsAt(line, otherMarker));
        }
        static bool EndsAt(std::string_view line, std::string_view end);
    };
    // How many lines beginning with prefix follow before the next section
    // (a section's marker line, or "[Course " when another prefix is
    // counted). None when the scan stops at any other line than end matches,
    // or at the end of the file: the next section's own line was damaged,
    // and the records found may be that section's. With splitMarkers,
    // record markers one after another count as one: a damaged line feed
    // split a course segment's marker in two. Reads ahead only: the position
    // and the current line are left as they were.
    std::optional<int> RecordsBeforeNextSection(std::string_view prefix, SectionEnd end,
                                                bool splitMarkers = false);
    // A section that holds more records than its count, or a line that took
    // in the next one: what was left out.
    void NoteUncounted(std::string text)
    {
        distinctUncounted_.insert(text);
        uncounted_.push_back(std::move(text));
    }
    const std::vector<std::string>& Uncounted() const { return uncounted_; }
    // Whether a note made now could still be kept by a track that holds the
    // warnings held and keeps at most limit: the notes follow every warning
    // it holds when they are told, and a text already held or noted takes no
    // further place. Once false, it stays false for the rest of the read.
    bool NoteCanBeKept(const std::vector<std::string>& held, std::size_t limit) const;

    // What a damaged sound name is matched against: the names of the pod's
    // sound entries after "SOUND\", each once, in directory order, listed at
    // the first damaged name of the read; and what each damaged name (in
    // capitals, its CR bytes as NUL) was found to fit: the one name it fits,
    // or how many (0, or 2 for two or more).
    struct SoundNameFit
    {
        int count = 0;
        std::string name;
    };
    struct PodSoundNames
    {
        std::optional<std::vector<std::string>> names;
        std::map<std::string, SoundNameFit, std::less<>> fits;
    };
    PodSoundNames& SoundNames() { return soundNames_; }

    // Whether the file ends its lines in CR LF: any of its lines does. A
    // file where none does is read as one a text editor saved with line
    // feeds alone.
    bool EndsLinesInCrLf();
    // Whether the line from start to end (its line end included) is an
    // empty line ended as the file ends its lines, blanks and tabs aside:
    // one a text editor leaves, not a line end damaged into a second one.
    bool IsWholeEmptyLine(uint64_t start, uint64_t end);
    // Reads over whole empty lines; how many it read.
    int SkipWholeEmptyLines();
    // Whether the line from start to end (its line end included) holds
    // nothing but blanks and tabs before a line end of either kind, CR LF or
    // a line feed alone: an empty line a text editor left, or one pasted in
    // from a file that ends its lines the other way.
    bool IsEmptyLineOfAnyEnd(uint64_t start, uint64_t end);
    // Reads over such lines; how many it read.
    int SkipEmptyLinesOfAnyEnd();
    // Reads over a run of such lines when the line after the run is one
    // expected takes, and gives how many it read; the line after them shows
    // that nothing was lost there. Otherwise reads nothing and gives 0.
    int SkipEmptyLinesBefore(const std::function<bool(std::string_view)>& expected);
    // Reads over empty lines of either line end where a fixed line belongs,
    // one the reader passes over unread: all of them when the fixed line
    // follows; otherwise all but the last, which stands in its place.
    void SkipEmptyLinesBeforeFixedLine(const std::function<bool(std::string_view)>& fixed);

private:
    // For an empty line (blanks and tabs aside) from start to end, whether
    // it ends in CR LF; none for any other line.
    std::optional<bool> EmptyLineEndsInCrLf(uint64_t start, uint64_t end);
    // Reads over empty lines: whole ones alone, or those of either line end.
    int SkipEmptyLines(bool wholeOnly);

    PodEntryStream& in_;
    std::string line_;
    // The last read reached the end of the file: a label missing there is
    // told by the scans that ran to the end.
    bool atEnd_ = false;
    std::optional<Missing> missing_;
    SituationPart lastPart_ = SituationPart::Backdrop;
    std::string record_;
    std::vector<Mislabelled> mislabelled_;
    std::vector<std::string> uncounted_;
    std::set<std::string, std::less<>> distinctUncounted_;
    PodSoundNames soundNames_;
    std::optional<bool> crLf_;
};

// Lines beginning with prefix after a section's counted records, up to the
// line end matches, are told as left out; so is the count's own line when it
// is a record marker (the count line was lost, and the count read as 0).
// True when it told some.
bool NoteRecordsPastCount(SituationLines& lines, std::string_view prefix, SituationLines::SectionEnd end,
                          std::string_view subject, int32_t counted, std::string_view one,
                          std::string_view many, bool countLineIsRecord, bool splitMarkers = false);
// A line that opens a section: one of the section markers the readers scan
// for, whole. A line that merely begins like one ("*** 1", a record marker
// cut by a damaged line feed) opens nothing.
bool IsSectionLine(std::string_view line);
// A line of asterisks that begins an object, truck or course segment.
bool IsRecordMarker(std::string_view line);
// "[Course 2] c1Count,course_direction" with any number. The extended
// courses are numbered by their order in the file; a label's number only
// tells, where the file numbers its labels in order, which course it opens.
bool IsExtendedCourseLabel(std::string_view line);
// The number of such a label; none for any other line. Blanks or tabs a
// text editor left after the label are no part of it.
std::optional<int32_t> ExtendedCourseLabelNumber(std::string_view line);
// A line that is the label, or the label with blanks or tabs after it.
bool IsLabelLine(std::string_view line, std::string_view label);
// A line's text that holds nothing but blanks and tabs, or nothing.
bool IsBlankText(std::string_view text);
// A name the file gives (a model's, a truck's file, a sound's) as the track
// takes it: as written when held finds it so, else without the blanks and
// tabs a text editor left around it. held is asked only of a name that has
// them; without it, they are always set aside.
std::string NameAsFound(std::string_view written, const std::function<bool(std::string_view)>& held = {});

// "The situation file's Boxes section counts 3 boxes but holds 4; the last
// one was not loaded." subject is what counts them ("The situation file's
// Boxes section"); fate replaces what the sentence says of the rest.
std::string SectionPastCountText(std::string_view subject, int32_t counted, int extra, std::string_view one,
                                 std::string_view many, std::string_view fate = {});

// Reads up to the line that equals the section's marker. A file without it
// is read to its end: the marker is noted as the line looked for, with the
// leading words, when there are any, and everything from part on as not
// loaded.
bool ScanForSection(SituationLines& lines, std::string_view marker, SituationPart part,
                    std::string_view lead = {});

// An object section of the given kind (ramps, boxes or top crush): its
// marker, the marker of the section read after it, and the words its notes
// use for one record, several and the section.
struct ObjectSection
{
    std::string_view marker;
    std::string_view next;
    SituationPart part;
    std::string_view one;
    std::string_view many;
    std::string_view name;
};
const ObjectSection& ObjectSectionOf(int kind);
// The count line after a section's marker, as NextInSection reads it; empty
// lines before it are passed over when a count follows them.
const std::string& NextSectionCount(SituationLines& lines);
// The label after an object's angles: "model", the size label, or any other
// line, which is told as out of place. Empty lines before the label are
// passed over when it follows them, and blanks or tabs after it are no part
// of it.
enum class ShapeLabel
{
    Model,
    Size,
    Other,
};
ShapeLabel ReadShapeLabel(SituationLines& lines);
// Cuts an object section's count to the objects the track still holds after
// the read ones; what it cuts is counted as dropped. True when it cut.
bool CutToObjectCapacity(int32_t& count, int objectsRead, CTrackPOD& track);
// Names record index (from 0) of the section as what the labels read next
// belong to: "ramp 2 of its Ramps section".
void SetObjectRecord(SituationLines& lines, const ObjectSection& section, int32_t index);
// The section's records past its count, up to the next section's marker,
// are told as not loaded.
void NoteObjectsPastCount(SituationLines& lines, const ObjectSection& section, int32_t counted,
                          bool countLineIsRecord);

// The label after the stadium's marker: which form of the stadium's values
// follows it. Empty lines before the label are passed over when the whole
// label follows them; any other line there is told, with the stadium not
// loaded.
enum class StadiumForm
{
    None,
    Arena, // "!stadiumFlag,x,z,sx,sz,stadiumModelName"
    Named, // "stadiumFlag,stadiumModelName"
};
// Values after the label that hold the stadium off (their first field the
// digit 0) show that a damaged label lost no stadium: it is told as any
// other label out of place.
struct StadiumLabel
{
    StadiumForm form = StadiumForm::None;
    // What the label's line took in where a damaged byte stands in the place
    // of its line feed: the text of the line after it.
    std::string joined;
};
StadiumLabel ReadStadiumLabel(SituationLines& lines);
// The stadium's values line after its label. Empty lines before it are
// passed over and told, the values read from the line after them; none,
// told with the stadium not loaded, when no values line follows. Values
// that hold the stadium off are read silently where a damaged byte moved
// them: onto the label's line, or past a line that is no values line.
std::optional<std::string> ReadStadiumValues(SituationLines& lines, const StadiumLabel& label);

// Gives the track as load warnings what the reading noted: the sections
// that hold more records than they count, the labels out of place, and
// the first line a scan ran to the end of the file for. The file the editor
// writes gives none of them.
void ReportSituationNotes(const SituationLines& lines, CTrackPOD& track);

// A values line of the trucks, objects or Backdrop sections, as the load's
// sentences name it: "the position", "the light's values".
struct ValuesPlace
{
    std::string_view name;
    bool plural = false;
    // A name's line: whether the line the writer puts after it, past empty
    // lines, is the one given (none at the end of the file). Lines of
    // numbers leave it empty: they are known by their own text.
    std::function<bool(const std::optional<std::string>&)> then = {};
    // The lines between the name and the one then looks at: the impact
    // sound's name is followed by the continuous one's before "0,0".
    int between = 0;
    // A count: empty lines before it cost nothing when it follows them.
    bool count = false;
};
// Whether a name's next line is the label given, blanks or tabs after it aside.
std::function<bool(const std::optional<std::string>&)> ThenLabel(std::string_view label);
// Passes empty lines (of either line end, blanks and tabs aside) where the
// values line belongs when the values follow them, and tells them: as read
// from the line after them, or from the wrong lines where a line feed alone
// follows a line ended in CR LF (a byte of the values line was damaged into
// it); a CR damaged into a line feed, which leaves an empty line after a
// line feed alone, costs nothing. False, told as not loaded, when the
// values do not follow: the empty lines are passed and nothing is read.
bool PassEmptyLinesBeforeValues(SituationLines& lines, const ValuesPlace& place);
// Tells a values line just read from start that a damaged byte cut short: a
// CR or NUL inside it, or its last byte made a line feed, which leaves the
// line's own CR LF as an empty line after it. A cut that lost only decimals
// of a number costs nothing.
void NoteCutValuesLine(SituationLines& lines, const ValuesPlace& place, uint64_t start, std::string_view text);
// The values line, with both of the above; none when the values are not
// there, and the values keep what they had.
std::optional<std::string> ReadValuesLine(SituationLines& lines, const ValuesPlace& place);

// "*** Your Truck (Not used anymore) ***" and "*** Vehicles ***" (at most 8).
void ReadTruckSections(SituationLines& lines, CTrackPOD& track);
// "ipos", for a top-crush object "ipos2" (its cab's position, kept as an
// offset from the object's), and "theta,phi,psi" with their value lines.
void ReadObjectPlacement(SituationLines& lines, TrackObject& object, bool topCrush, int worldCells);
// The value line of an object's length, width and height.
void ReadObjectSize(SituationLines& lines, TrackObject& object);
// "mass", "bvel" and "p,q,r" with their value lines.
void ReadObjectMotion(SituationLines& lines, TrackObject& object);
// A box after its motion lines: type and flags, checkpoint number, priority,
// the optional light, fog and sound lines up to the next record, then the
// fog's size and limits. The sound names are taken only when the track whose
// pod is read is given (a damaged name is told with the pod's sound it fits);
// otherwise their lines are passed over.
void ReadBoxTail(SituationLines& lines, TrackObject& object, int& nextCheckpoint,
                 const CTrackPOD* soundsPod = nullptr);
// "*** Cylinders ***": the count and the lines up to "*** Top Crush ***".
void ReadCylinderSection(SituationLines& lines, CTrackPOD& track);
// "*** Course ***" and the extended courses.
void ReadCourseSections(SituationLines& lines, CTrackPOD& track);
