#pragma once

// Edits a user can make to the course sections of a sound situation file in
// a text editor, and what the file so edited holds: saved with line feeds
// alone, blanks or tabs after its lines, empty lines before or after each
// kind of line, a course's block deleted with the count lowered or not, the
// labels numbered otherwise, the courses counted otherwise. Each is applied
// to the text the editor's own writer made, with CR LF line ends; the line
// ends are changed last.

#include "track/TrackPOD.h"

#include <string>
#include <vector>

namespace courseedits {

// The segments of each course, each as its points, speed limit and width:
// the main course, then extended courses 1 to 4.
using CourseTable = std::vector<std::vector<std::string>>;

inline std::string SegmentText(const CourseSegment& s)
{
    std::string text;
    for (int32_t v : {s.startX, s.startY, s.startZ, s.endX, s.endY, s.endZ, s.cSpeedLimit, s.cTrackWidth})
        text += " " + std::to_string(v);
    return text;
}

inline CourseTable CourseSegments(const CTrackPOD& track)
{
    CourseTable courses(1 + track.extendedCourses.size());
    const auto add = [](std::vector<std::string>& segments, const CourseList* course) {
        for (int i = 0; course && i < course->GetCount(); ++i)
            segments.push_back(SegmentText(*course->GetSegment(i)));
    };
    add(courses[0], &track.mainCourse);
    for (std::size_t k = 0; k < track.extendedCourses.size(); ++k)
        add(courses[k + 1], track.extendedCourses[k].get());
    return courses;
}

// How the load warnings name a course: "the course", "extended course 2".
inline std::string CourseName(std::size_t course)
{
    return course == 0 ? "the course" : "extended course " + std::to_string(course);
}

// The kinds of line of the course sections, from "*** Course ***" to
// "*** Stadium ***".
enum LineKind : unsigned
{
    kMarker = 1,       // the three section markers
    kCourseLabel = 2,  // "c1Count,course_direction" and "[Course 2] c1Count,course_direction"
    kCount = 4,        // the courses' counts and the extended courses' count
    kRecordMarker = 8, // a segment's line of asterisks
    kSegmentLabel = 16,
    kFixedLine = 32,   // "1,0" and "30.000000,0.000000,0"
    kValues = 64,      // the points, and the speed limit and width
    kStartLabel = 128, // "cstart" alone
};

inline bool IsSegmentLabel(const std::string& line)
{
    return line == "ctype,cspeed_type" || line == "cstart" || line == "cend" ||
           line == "cdec_point,cspeed,lastentry" || line == "&cSpeedLimit,cTrackWidth";
}

// The kinds of a line of the course sections, after the line before it.
inline unsigned KindOf(const std::string& line, const std::string& before)
{
    if (line == "*** Course ***" || line.starts_with("@*********** Extended") || line == "*** Stadium ***")
        return kMarker;
    if (line == "c1Count,course_direction" || line.starts_with("[Course "))
        return kCourseLabel;
    if (line.starts_with("********"))
        return kRecordMarker;
    if (IsSegmentLabel(line))
        return kSegmentLabel | (line == "cstart" ? kStartLabel : 0u);
    if (before == "c1Count,course_direction" || before.starts_with("[Course ") ||
        before.starts_with("@*********** Extended"))
        return kCount;
    if (before == "ctype,cspeed_type" || before == "cdec_point,cspeed,lastentry")
        return kFixedLine;
    if (before == "cstart" || before == "cend" || before == "&cSpeedLimit,cTrackWidth")
        return kValues;
    return 0;
}

// The text with each line of the course sections passed to edit, with the
// kinds of the line: edit returns what stands in its place, its line end
// included. Lines outside the sections are kept.
template <typename Edit> std::string EditCourseLines(const std::string& text, Edit edit)
{
    const std::size_t from = text.find("*** Course ***");
    const std::size_t stadium = text.find("*** Stadium ***");
    if (from == std::string::npos || stadium == std::string::npos)
        return text;
    const std::size_t to = text.find("\r\n", stadium) + 2;
    std::string out = text.substr(0, from);
    std::string before;
    for (std::size_t at = from; at < to;) {
        const std::size_t end = text.find("\r\n", at);
        const std::string line = text.substr(at, end - at);
        out += edit(line, KindOf(line, before));
        before = line;
        at = end + 2;
    }
    return out + text.substr(to);
}

// lines lines, each one (its line end included), before (or after) every
// line of the kinds; none after "*** Stadium ***", which the course sections
// end at.
inline std::string WithLinesOf(const std::string& text, unsigned kinds, bool after, int lines,
                               const std::string& one)
{
    std::string empty;
    for (int i = 0; i < lines; ++i)
        empty += one;
    return EditCourseLines(text, [&](const std::string& line, unsigned kind) {
        if (!(kind & kinds))
            return line + "\r\n";
        if (!after)
            return empty + line + "\r\n";
        return line + "\r\n" + (line == "*** Stadium ***" ? std::string() : empty);
    });
}

// lines empty lines before (or after) every line of the kinds.
inline std::string WithEmptyLines(const std::string& text, unsigned kinds, bool after, int lines)
{
    return WithLinesOf(text, kinds, after, lines, "\r\n");
}

// suffix after every line of the kinds.
inline std::string WithAfterEach(const std::string& text, unsigned kinds, const std::string& suffix)
{
    return EditCourseLines(text, [&](const std::string& line, unsigned kind) {
        return line + (kind & kinds ? suffix : std::string()) + "\r\n";
    });
}

inline std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

inline std::string ToLineFeeds(std::string text)
{
    std::string out;
    for (std::size_t at = 0; at < text.size(); ++at)
        if (!(text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n'))
            out += text[at];
    return out;
}

inline std::string Label(int course)
{
    return "[Course " + std::to_string(course) + "] c1Count,course_direction\r\n";
}

// Extended course k's block: its label, count and segments.
inline std::string CourseBlock(const std::string& text, int course)
{
    const std::size_t at = text.find(Label(course));
    if (at == std::string::npos)
        return {};
    const std::size_t next = std::min(text.find("[Course ", at + 1), text.find("*** Stadium ***", at));
    return text.substr(at, next - at);
}

inline std::string WithoutCourse(const std::string& text, int course)
{
    return Replaced(text, CourseBlock(text, course), "");
}

inline std::string Counted(const std::string& text, int courses)
{
    return Replaced(text, "Definitions *************\r\n4\r\n",
                    "Definitions *************\r\n" + std::to_string(courses) + "\r\n");
}

// Extended course 2's one segment, its record marker first.
inline std::string Course2Segment(const std::string& text)
{
    const std::string block = CourseBlock(text, 2);
    return block.substr(block.find("********"));
}

// A course of one segment, course 2's, as course k's block.
inline std::string OneSegmentCourse(const std::string& text, int course)
{
    return Label(course) + "1,0\r\n" + Course2Segment(text);
}

// Course 4, empty in the file the writer made, given course 2's segment.
inline std::string Course4GivenASegment(const std::string& text)
{
    return Replaced(text, CourseBlock(text, 4), OneSegmentCourse(text, 4));
}

// Courses past the fourth, before "*** Stadium ***".
inline std::string WithCoursesAfter(const std::string& text, const std::string& courses)
{
    return Replaced(text, "*** Stadium ***", courses + "*** Stadium ***");
}

inline std::string Renumbered(std::string text, std::initializer_list<int> numbers)
{
    int course = 1;
    for (const int number : numbers)
        text = Replaced(text, "[Course " + std::to_string(course++) + "]",
                        "[Course #" + std::to_string(number) + "]");
    for (std::size_t at = text.find("[Course #"); at != std::string::npos; at = text.find("[Course #"))
        text.erase(at + 8, 1);
    return text;
}

inline std::string StartPointAs(const std::string& text, const std::string& value)
{
    return Replaced(text, "cstart\r\n500.000000", "cstart\r\n" + value);
}

// What a load tells of empty lines where values lines belong: a sentence for
// each segment of the courses. places: the values that follow empty lines;
// lines: how many stand before each.
inline std::vector<std::string> EmptyLinesTold(const CourseTable& courses,
                                               const std::vector<std::string>& places, int lines)
{
    std::vector<std::string> told;
    for (std::size_t c = 0; c < courses.size(); ++c)
        for (std::size_t i = 0; i < courses[c].size(); ++i) {
            const std::string segment = "segment " + std::to_string(i + 1) + " of " + CourseName(c);
            if (places.size() > 1) {
                std::string named;
                for (std::size_t p = 0; p < places.size(); ++p)
                    named += (p == 0 ? "" : p + 1 == places.size() ? " and " : ", ") + places[p];
                told.push_back("The situation file has empty lines where " + named + " of " + segment +
                               " belong; each was read from the line after them.");
                continue;
            }
            const bool plural = places[0].find(" and ") != std::string::npos;
            told.push_back(
                "The situation file has " +
                (lines == 1 ? std::string("an empty line") : std::to_string(lines) + " empty lines") +
                " where " + places[0] + " of " + segment + (plural ? " belong; " : " belongs; ") + places[0] +
                (plural ? " were" : " was") + " read from the line after " + (lines == 1 ? "it." : "them."));
        }
    return told;
}

// Lines of blanks, empty lines pasted with line feeds, and values deleted.

// Every kind of line but the values lines, and every kind of line but the
// labels that values lines follow.
constexpr unsigned kAllButValues =
    kMarker | kCourseLabel | kCount | kRecordMarker | kSegmentLabel | kFixedLine;
constexpr unsigned kAllButValuesLabels =
    kMarker | kCourseLabel | kCount | kRecordMarker | kFixedLine | kValues;

// The course sections with line feeds alone, as pasted from a file saved so
// into a file that ends its other lines in CR LF, with lines empty lines
// before (or after) every line of the kinds. The stadium's marker keeps its
// CR LF.
inline std::string PastedWithLineFeeds(const std::string& text, unsigned kinds, bool after, int lines)
{
    const std::string empty(static_cast<std::size_t>(lines), '\n');
    return EditCourseLines(text, [&](const std::string& line, unsigned kind) {
        const std::string own = line + (line == "*** Stadium ***" ? "\r\n" : "\n");
        if (!(kind & kinds))
            return own;
        if (!after)
            return empty + own;
        return own + (line == "*** Stadium ***" ? std::string() : empty);
    });
}

// Every values line after the label holding in its place what is given (its
// last line end is added).
inline std::string ValuesAs(const std::string& text, const std::string& label, const std::string& in)
{
    std::string before;
    return EditCourseLines(text, [&](const std::string& line, unsigned) {
        const bool values = before == label;
        before = line;
        return (values ? in : line) + "\r\n";
    });
}

// lines empty lines, each ended by CR LF but the last, whose line end the
// edit adds.
inline std::string EmptyLinesIn(int lines)
{
    std::string text;
    for (int i = 1; i < lines; ++i)
        text += "\r\n";
    return text;
}

// The courses with the values of each segment from first on made those
// given (each after its blank, as SegmentText shows it).
inline CourseTable WithValues(const CourseTable& own, std::size_t first, const std::vector<std::string>& given)
{
    CourseTable courses = own;
    for (std::vector<std::string>& segments : courses)
        for (std::string& segment : segments) {
            std::vector<std::string> values;
            for (std::size_t at = 0; at < segment.size();) {
                const std::size_t next = std::min(segment.find(' ', at + 1), segment.size());
                values.push_back(segment.substr(at, next - at));
                at = next;
            }
            // A course given by names alone stays so.
            if (values.size() != 8)
                continue;
            for (std::size_t v = 0; v < given.size(); ++v)
                values[first + v] = given[v];
            segment.clear();
            for (const std::string& value : values)
                segment += value;
        }
    return courses;
}

// The courses with count values of each segment from first on made 0.
inline CourseTable Zeroed(const CourseTable& own, std::size_t first, std::size_t count)
{
    return WithValues(own, first, std::vector<std::string>(count, " 0"));
}

// What a load tells of the same line where the place's values belong in
// each segment of the courses: "The situation file has <shown> where the
// <place> of segment 1 of the course belongs", then rest.
inline std::vector<std::string> InEverySegmentTold(const CourseTable& courses, const std::string& shown,
                                                   const std::string& place, const std::string& rest)
{
    const bool plural = place.find(" and ") != std::string::npos;
    std::vector<std::string> told;
    for (std::size_t c = 0; c < courses.size(); ++c)
        for (std::size_t i = 0; i < courses[c].size(); ++i)
            told.push_back("The situation file has " + shown + " where the " + place + " of segment " +
                           std::to_string(i + 1) + " of " + CourseName(c) + (plural ? " belong" : " belongs") +
                           rest);
    return told;
}

// What a load tells of values deleted from each segment of the courses: shown
// is the line left, or empty for lines empty lines.
inline std::vector<std::string> NotLoadedTold(const CourseTable& courses, const std::string& place,
                                              const std::string& shown, int lines)
{
    const bool plural = place.find(" and ") != std::string::npos;
    return InEverySegmentTold(courses,
                              !shown.empty() ? shown
                              : lines == 1   ? std::string("an empty line")
                                             : std::to_string(lines) + " empty lines",
                              place, ", so that segment's " + place + (plural ? " were" : " was") + " not loaded.");
}

// A line of a blank where each start point belongs, the start point after it.
inline std::vector<std::string> BlankBeforeStartTold(const CourseTable& courses, int lines)
{
    std::vector<std::string> told = EmptyLinesTold(courses, {"the start point"}, lines);
    if (lines == 1)
        for (std::string& sentence : told)
            sentence = Replaced(sentence, "an empty line", "\" \"");
    return told;
}

// A stray line passed over before each course label given, by the record its
// label belongs to.
inline std::vector<std::string> StrayLinesTold(std::initializer_list<int> courses)
{
    std::vector<std::string> told;
    for (const int course : courses) {
        const std::string label = course == 0
                                      ? "c1Count,course_direction"
                                      : "[Course " + std::to_string(course) + "] c1Count,course_direction";
        told.push_back(
            "The situation file has \"x\" where the label \"" + label + "\" of " +
            (course == 0 ? std::string("its Course section") : "extended course " + std::to_string(course)) +
            " belongs, and that label follows it, so that line was passed over.");
    }
    return told;
}

// An edit of the course sections and what the file so edited holds.
struct TextEdit
{
    const char* what;
    std::string (*edit)(const std::string& text, int lines);
    // The edit is made with 1 up to this many empty lines, where it has them.
    int upTo = 1;
    // The courses the edited file holds, made from the sound file's; none:
    // the sound file's.
    CourseTable (*courses)(const CourseTable& own) = nullptr;
    // What a load tells of the edited file, given the courses it holds.
    std::vector<std::string> (*told)(const CourseTable& courses, int lines) = nullptr;
};

inline std::vector<std::string> EveryValuesLineTold(const CourseTable& courses, int lines)
{
    return EmptyLinesTold(courses, {"the start point", "the end point", "the speed limit and track width"},
                          lines);
}

// What a load tells of a start point line holding two numbers.
inline constexpr const char* kStartPointAsXAndHeight =
    ", which holds 2 values where 3 belong, so they were read as the start point's x and height and its z "
    "was not loaded.";

inline const std::vector<TextEdit>& TextEdits()
{
    static const std::vector<TextEdit> edits = {
        // Values lines that begin as the value parser reads them.
        {"a start point after a blank",
         [](const std::string& t, int) { return StartPointAs(t, " 500.000000"); }},
        {"a start point after a tab",
         [](const std::string& t, int) { return StartPointAs(t, "\t500.000000"); }},
        {"a start point after a plus",
         [](const std::string& t, int) { return StartPointAs(t, "+500.000000"); }},
        {"a start point that begins with a point",
         [](const std::string& t, int) { return StartPointAs(t, ".5e3"); }},
        // Blanks and tabs after lines.
        {"a blank after every label",
         [](const std::string& t, int) { return WithAfterEach(t, kCourseLabel | kSegmentLabel, " "); }},
        {"a tab after every label",
         [](const std::string& t, int) { return WithAfterEach(t, kCourseLabel | kSegmentLabel, "\t"); }},
        {"a blank after every count",
         [](const std::string& t, int) { return WithAfterEach(t, kCount, " "); }},
        {"a tab after every count", [](const std::string& t, int) { return WithAfterEach(t, kCount, "\t"); }},
        {"blanks after every values line",
         [](const std::string& t, int) { return WithAfterEach(t, kValues, "  "); }},
        {"a tab after every values line",
         [](const std::string& t, int) { return WithAfterEach(t, kValues, "\t"); }},
        // Empty lines before and after each kind of line.
        {"empty lines before the section markers",
         [](const std::string& t, int n) { return WithEmptyLines(t, kMarker, false, n); }, 3},
        {"empty lines after the section markers",
         [](const std::string& t, int n) { return WithEmptyLines(t, kMarker, true, n); }, 3},
        {"empty lines before the course labels",
         [](const std::string& t, int n) { return WithEmptyLines(t, kCourseLabel, false, n); }, 3},
        {"empty lines after the course labels",
         [](const std::string& t, int n) { return WithEmptyLines(t, kCourseLabel, true, n); }, 3},
        {"empty lines before the counts",
         [](const std::string& t, int n) { return WithEmptyLines(t, kCount, false, n); }, 3},
        {"empty lines after the counts",
         [](const std::string& t, int n) { return WithEmptyLines(t, kCount, true, n); }, 3},
        {"empty lines before the record markers",
         [](const std::string& t, int n) { return WithEmptyLines(t, kRecordMarker, false, n); }, 3},
        {"empty lines after the record markers",
         [](const std::string& t, int n) { return WithEmptyLines(t, kRecordMarker, true, n); }, 3},
        {"empty lines before the segment labels",
         [](const std::string& t, int n) { return WithEmptyLines(t, kSegmentLabel, false, n); }, 3},
        {"empty lines after the segment labels",
         [](const std::string& t, int n) { return WithEmptyLines(t, kSegmentLabel, true, n); }, 3, nullptr,
         EveryValuesLineTold},
        {"empty lines before the fixed lines",
         [](const std::string& t, int n) { return WithEmptyLines(t, kFixedLine, false, n); }, 3},
        {"empty lines after the fixed lines",
         [](const std::string& t, int n) { return WithEmptyLines(t, kFixedLine, true, n); }, 3},
        {"empty lines before the values lines",
         [](const std::string& t, int n) { return WithEmptyLines(t, kValues, false, n); }, 3, nullptr,
         EveryValuesLineTold},
        {"empty lines after the values lines",
         [](const std::string& t, int n) { return WithEmptyLines(t, kValues, true, n); }, 3},
        {"empty lines after every start label",
         [](const std::string& t, int n) { return WithEmptyLines(t, kStartLabel, true, n); }, 3, nullptr,
         [](const CourseTable& courses, int n) { return EmptyLinesTold(courses, {"the start point"}, n); }},
        {"empty lines before the course labels and the record markers",
         [](const std::string& t, int n) {
             return WithEmptyLines(t, kCourseLabel | kRecordMarker, false, n);
         },
         3},
        // A course's block deleted, with the count lowered and not. The
        // labels then rise but one is above the count: the courses are
        // numbered by their order; else each takes its own label.
        {"course 1 deleted and the count lowered",
         [](const std::string& t, int) { return Counted(WithoutCourse(t, 1), 3); }, 1,
         [](const CourseTable& own) -> CourseTable {
             return {own[0], own[2], own[3], own[4], {}};
         }},
        {"course 1 deleted", [](const std::string& t, int) { return WithoutCourse(t, 1); }},
        {"course 2 deleted and the count lowered",
         [](const std::string& t, int) { return Counted(WithoutCourse(t, 2), 3); }, 1,
         [](const CourseTable& own) -> CourseTable {
             return {own[0], own[1], own[3], own[4], {}};
         }},
        {"course 2 deleted", [](const std::string& t, int) { return WithoutCourse(t, 2); }, 1,
         [](const CourseTable& own) -> CourseTable {
             return {own[0], own[1], {}, own[3], own[4]};
         }},
        {"course 3 deleted and the count lowered",
         [](const std::string& t, int) { return Counted(WithoutCourse(t, 3), 3); }, 1,
         [](const CourseTable& own) -> CourseTable {
             return {own[0], own[1], own[2], own[4], {}};
         }},
        {"course 1 deleted, the count lowered and course 4 given a segment",
         [](const std::string& t, int) { return Counted(WithoutCourse(Course4GivenASegment(t), 1), 3); }, 1,
         [](const CourseTable& own) -> CourseTable {
             return {own[0], own[2], own[3], own[2], {}};
         }},
        {"course 3 deleted, the count lowered and course 4 given a segment",
         [](const std::string& t, int) { return Counted(WithoutCourse(Course4GivenASegment(t), 3), 3); }, 1,
         [](const CourseTable& own) -> CourseTable {
             return {own[0], own[1], own[2], own[2], {}};
         }},
        {"no label for extended course 4", [](const std::string& t, int) { return WithoutCourse(t, 4); }},
        // Labels numbered otherwise: read by their order.
        {"labels numbered alike",
         [](const std::string& t, int) {
             return Renumbered(t, {1, 1, 1, 1});
         }},
        {"labels numbered from 0",
         [](const std::string& t, int) {
             return Renumbered(t, {0, 1, 2, 3});
         }},
        {"labels numbered from 2",
         [](const std::string& t, int) {
             return Renumbered(t, {2, 3, 4, 5});
         }},
        {"labels numbered backwards",
         [](const std::string& t, int) {
             return Renumbered(t, {4, 3, 2, 1});
         }},
        // The courses counted otherwise.
        {"the courses counted 3", [](const std::string& t, int) { return Counted(t, 3); }, 1, nullptr,
         [](const CourseTable&, int) -> std::vector<std::string> {
             return {
                 "The situation file's Extended Course Definitions section counts 3 courses but holds 4; the "
                 "last one was not loaded."};
         }},
        {"the courses counted 3 and course 4 given a segment",
         [](const std::string& t, int) { return Counted(Course4GivenASegment(t), 3); }, 1,
         [](const CourseTable& own) -> CourseTable {
             return {own[0], own[1], own[2], own[3], {}};
         },
         [](const CourseTable&, int) -> std::vector<std::string> {
             return {
                 "The situation file's Extended Course Definitions section counts 3 courses but holds 4; the "
                 "last one, which holds 1 segment, was not loaded."};
         }},
        {"the courses counted 5", [](const std::string& t, int) { return Counted(t, 5); }},
        {"the courses counted 6", [](const std::string& t, int) { return Counted(t, 6); }},
        {"the courses counted 5 and an empty fifth course",
         [](const std::string& t, int) { return WithCoursesAfter(Counted(t, 5), Label(5) + "0,0\r\n"); }},
        {"the courses counted 5 and a fifth course of one segment",
         [](const std::string& t, int) { return WithCoursesAfter(Counted(t, 5), OneSegmentCourse(t, 5)); }, 1,
         nullptr,
         [](const CourseTable&, int) -> std::vector<std::string> {
             return {
                 "Extended course 5 of the situation file holds 1 segment, but a track holds only 4 extended "
                 "courses, so that course was not loaded."};
         }},
        {"the courses counted 6 and a sixth course of one segment",
         [](const std::string& t, int) {
             return WithCoursesAfter(Counted(t, 6), Label(5) + "0,0\r\n" + OneSegmentCourse(t, 6));
         },
         1, nullptr,
         [](const CourseTable&, int) -> std::vector<std::string> {
             return {
                 "Extended course 6 of the situation file holds 1 segment, but a track holds only 4 extended "
                 "courses, so that course was not loaded."};
         }},
        // Lines of blanks or tabs are empty lines: passed over before the
        // lines that follow them, told where values lines belong.
        {"a line of a blank before the course labels",
         [](const std::string& t, int n) { return WithLinesOf(t, kCourseLabel, false, n, " \r\n"); }, 2},
        {"a line of a tab before every line but the values lines",
         [](const std::string& t, int n) { return WithLinesOf(t, kAllButValues, false, n, "\t\r\n"); }, 2},
        {"a line of blanks after every line but the labels before values lines",
         [](const std::string& t, int n) { return WithLinesOf(t, kAllButValuesLabels, true, n, "  \r\n"); },
         2},
        {"a line of a blank after every start label",
         [](const std::string& t, int n) { return WithLinesOf(t, kStartLabel, true, n, " \r\n"); }, 2,
         nullptr, BlankBeforeStartTold},
        {"a line of a tab before every values line",
         [](const std::string& t, int n) { return WithLinesOf(t, kValues, false, n, "\t\r\n"); }, 2, nullptr,
         EveryValuesLineTold},
        // Empty lines pasted with line feeds into a file of CR LF: passed
        // over where the line after them is the one that belongs there.
        {"empty lines with line feeds before the course labels",
         [](const std::string& t, int n) { return WithLinesOf(t, kCourseLabel, false, n, "\n"); }, 3},
        {"empty lines with line feeds before every line but the values lines",
         [](const std::string& t, int n) { return WithLinesOf(t, kAllButValues, false, n, "\n"); }, 3},
        {"lines of a tab and of a blank with line feeds before every line but the values lines",
         [](const std::string& t, int n) { return WithLinesOf(t, kAllButValues, false, n, "\t\n \n"); }, 1},
        {"empty lines with line feeds after every line but the labels before values lines",
         [](const std::string& t, int n) { return WithLinesOf(t, kAllButValuesLabels, true, n, "\n"); }, 3},
        {"the course sections pasted with line feeds and empty lines before the course labels",
         [](const std::string& t, int n) { return PastedWithLineFeeds(t, kCourseLabel, false, n); }, 3},
        {"the course sections pasted with line feeds and empty lines after the counts",
         [](const std::string& t, int n) { return PastedWithLineFeeds(t, kCount, true, n); }, 3},
        // A values line's numbers deleted: those values were not loaded.
        {"every end point's numbers deleted",
         [](const std::string& t, int n) { return ValuesAs(t, "cend", EmptyLinesIn(n)); }, 2,
         [](const CourseTable& own) { return Zeroed(own, 3, 3); },
         [](const CourseTable& courses, int n) { return NotLoadedTold(courses, "end point", {}, n); }},
        {"every end point's numbers deleted and a blank left",
         [](const std::string& t, int) { return ValuesAs(t, "cend", " "); }, 1,
         [](const CourseTable& own) { return Zeroed(own, 3, 3); },
         [](const CourseTable& courses, int n) { return NotLoadedTold(courses, "end point", "\" \"", n); }},
        {"every speed limit and width deleted",
         [](const std::string& t, int) { return ValuesAs(t, "&cSpeedLimit,cTrackWidth", ""); }, 1,
         [](const CourseTable& own) { return Zeroed(own, 6, 2); },
         [](const CourseTable& courses, int n) {
             return NotLoadedTold(courses, "speed limit and track width", {}, n);
         }},
        // A values line with fewer values than it should hold, each one
        // number: nothing shows where the rest were lost, so the load says
        // which value each was read as.
        {"every start point typed as 500,600 with its height left out",
         [](const std::string& t, int) { return ValuesAs(t, "cstart", "500,600"); }, 1,
         [](const CourseTable& own) { return WithValues(own, 0, {" 1000", " 300", " 0"}); },
         [](const CourseTable& courses, int) {
             return InEverySegmentTold(courses, "\"500,600\"", "start point", kStartPointAsXAndHeight);
         }},
        {"every start point typed as 500,70,600 and its first comma made a 7",
         [](const std::string& t, int) { return ValuesAs(t, "cstart", "50070,600"); }, 1,
         [](const CourseTable& own) { return WithValues(own, 0, {" 100140", " 300", " 0"}); },
         [](const CourseTable& courses, int) {
             return InEverySegmentTold(courses, "\"50070,600\"", "start point", kStartPointAsXAndHeight);
         }},
        {"every end point typed as its x alone",
         [](const std::string& t, int) { return ValuesAs(t, "cend", "750"); }, 1,
         [](const CourseTable& own) { return WithValues(own, 3, {" 1500", " 0", " 0"}); },
         [](const CourseTable& courses, int) {
             return InEverySegmentTold(courses, "\"750\"", "end point",
                                       ", which holds 1 value where 3 belong, so it was read as the end point's "
                                       "x and its height and z were not loaded.");
         }},
        {"every speed limit and width typed with the comma left out",
         [](const std::string& t, int) { return ValuesAs(t, "&cSpeedLimit,cTrackWidth", "6020"); }, 1,
         [](const CourseTable& own) { return WithValues(own, 6, {" 6020", " 0"}); },
         [](const CourseTable& courses, int) {
             return InEverySegmentTold(courses, "\"6020\"", "speed limit and track width",
                                       ", which holds 1 value where 2 belong, so it was read as the speed limit "
                                       "and the track width was not loaded.");
         }},
        // Empty lines of either line end after a values line's label: the
        // values are read from the line after them, and that is told.
        {"a line of a tab and an empty line with a line feed after every start label",
         [](const std::string& t, int) { return WithLinesOf(t, kStartLabel, true, 1, "\t\r\n\n"); }, 1,
         nullptr, [](const CourseTable& courses, int) { return EmptyLinesTold(courses, {"the start point"}, 2); }},
        // A fixed line emptied: the last empty line stands in its place, and
        // the lines after it are read as their own.
        {"every fixed line emptied",
         [](const std::string& t, int n) {
             return ValuesAs(ValuesAs(t, "ctype,cspeed_type", EmptyLinesIn(n)), "cdec_point,cspeed,lastentry",
                             EmptyLinesIn(n));
         },
         2},
        // A stray line before a course's label, that label after it.
        {"a stray line before the course label",
         [](const std::string& t, int) {
             return Replaced(t, "*** Course ***\r\n", "*** Course ***\r\nx\r\n");
         },
         1, nullptr, [](const CourseTable&, int) { return StrayLinesTold({0}); }},
        {"a stray line before every course label",
         [](const std::string& t, int) { return WithLinesOf(t, kCourseLabel, false, 1, "x\r\n"); }, 1,
         nullptr,
         [](const CourseTable&, int) {
             return StrayLinesTold({0, 1, 2, 3, 4});
         }},
    };
    return edits;
}

// A name a test can have, made of a case's words, each begun with a capital:
// "course 2's label" gives "Course2sLabel".
inline std::string CaseName(const char* what)
{
    std::string name;
    bool word = true;
    for (const char* p = what; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            name += word && c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : char(c);
            word = false;
        } else if (c != '\'') {
            word = true;
        }
    }
    return name;
}

} // namespace courseedits
