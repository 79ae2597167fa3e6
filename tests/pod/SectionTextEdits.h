#pragma once

// Edits a user can make to the truck, object, stadium and backdrop sections
// of a sound situation file in a text editor: blanks or tabs after the
// labels the reader compares, empty lines before its labels, counts, record
// markers and fixed lines (typed, pasted from a file that ends its lines
// with line feeds alone, or holding a blank or a tab), empty lines where its
// values lines belong, a values line replaced by empty lines, blanks or tabs
// around the names, and the stadium turned on, with empty lines before or
// after its label, its label or values deleted, blanks or tabs beside its
// values, or naming a model the pod lacks. Each is applied to the text the
// editor's own writer made, with CR LF line ends, or to that text with a
// light, a fog and sounds.

#include "CourseTextEdits.h"
#include "track/TrackPOD.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace sectionedits {

// What the truck, object and stadium sections gave a track, one line a part.
inline std::vector<std::string> SectionParts(const CTrackPOD& track)
{
    std::vector<std::string> parts;
    const auto reals = [](std::initializer_list<float> values) {
        std::string text;
        for (const float v : values)
            text += " " + std::to_string(v);
        return text;
    };
    for (std::size_t k = 0; k < track.trucks.size(); ++k) {
        const TruckEntry& t = track.trucks[k];
        parts.push_back("truck " + std::to_string(k) + ": " + t.GetFileName() + " at " + std::to_string(t.x) +
                        "," + std::to_string(t.y) + "," + std::to_string(t.z) + " turned" +
                        reals({t.theta, t.phi, t.psi}) + " course " + std::to_string(t.courseToFollow));
    }
    for (std::size_t i = 0; i < track.objects.Capacity(); ++i)
        if (const TrackObject* o = track.objects.Get(static_cast<long>(i))) {
            std::string part = "object " + std::to_string(i) + ": type " + std::to_string(o->type) + " flags " +
                               std::to_string(o->flags) + " level " + std::to_string(o->priority) + " at ";
            for (const int32_t v : {o->x, o->y, o->z, o->cabOffset[0], o->cabOffset[1], o->cabOffset[2]})
                part += std::to_string(v) + ",";
            part += " size " + std::to_string(o->length) + "," + std::to_string(o->width) + "," +
                    std::to_string(o->height) + " models " + o->GetModelName() + "/" + o->GetCabModelName() +
                    " sounds " + o->GetImpactSound() + "/" + o->GetContinuousSound() + " checkpoint " +
                    std::to_string(o->checkpointNumber) +
                    reals({o->theta, o->phi, o->psi, o->mass, o->bvel[0], o->bvel[1], o->bvel[2], o->p, o->q,
                           o->r});
            const LightParams& l = o->light;
            part += " light" +
                    reals({l.radius, l.height, l.red, l.green, l.blue, l.glowRadius, l.coneLength, l.coneRim,
                           l.coneBase, l.brightness, l.aimOffset}) +
                    " " + std::to_string(l.visibleSource) + " " + std::to_string(l.allWeathers);
            const FogParams& f = o->fog;
            part += " fog" +
                    reals({f.width, f.length, f.height, f.floorOffset, f.visibility, f.red, f.green, f.blue,
                           f.halfHeight, f.softSides, f.softTop, f.opacityCap, f.roundness, f.wisps, f.wispSize,
                           f.drift, f.softBottom}) +
                    " " + std::to_string(f.weatherMask);
            parts.push_back(part);
        }
    parts.push_back("stadium " + std::string(track.stadiumFlag ? "on" : "off") + " at " +
                    std::to_string(track.stadiumX) + "," + std::to_string(track.stadiumZ) + " size " +
                    std::to_string(track.stadiumSx) + "," + std::to_string(track.stadiumSz) + " model " +
                    (track.backdropModel ? track.backdropModel->GetName() : std::string("none")));
    return parts;
}

// The kinds of line of the truck, object, stadium and backdrop sections.
enum LineKind : unsigned
{
    kLabel = 1,        // a label the reader compares with the line
    kCount = 2,        // the counts of the Vehicles and object sections
    kRecordMarker = 4, // a truck's or object's line of asterisks
    kFixedLine = 8,    // "0,0,0" after a truck's "bvel"
    kStadiumLabel = 16,
    kStadiumValues = 32,
    kName = 64, // a truck's file, a model's, a sound's
};

inline bool IsComparedLabel(const std::string& line)
{
    for (const char* label : {"truckFile", "ipos", "ipos2", "bvel", "theta,phi,psi", "model", "length,width,height",
                              "modelName", "cabModelName", "mass", "p,q,r", "!type,flags", "priority",
                              "@sound effect entries", "backdropType,backdropCount", "backdropModelName"})
        if (line == label)
            return true;
    return false;
}

// The line after a label that names a file: a truck's, a model's, or the
// first of a box's two sound names.
inline bool IsNameLabel(const std::string& line)
{
    for (const char* label : {"truckFile", "model", "modelName", "cabModelName", "@sound effect entries",
                              "backdropModelName"})
        if (line == label)
            return true;
    return false;
}

// The kind of a line, in the section whose marker came last, after the line
// before it and the one before that.
inline unsigned KindOf(const std::string& line, const std::string& before, const std::string& section,
                       const std::string& beforeThat = {})
{
    if (IsNameLabel(before) || beforeThat == "@sound effect entries")
        return kName;
    if (section == "*** Stadium ***") {
        if (before == section)
            return kStadiumLabel;
        return before.starts_with("stadiumFlag") || before.starts_with("!stadiumFlag") ? kStadiumValues : 0u;
    }
    if (section == "*** Backdrop ***")
        return IsComparedLabel(line) ? kLabel : 0u;
    const bool trucks = section.starts_with("*** Your Truck") || section == "*** Vehicles ***";
    if (!trucks && section != "*** Ramps ***" && section != "*** Boxes ***" && section != "*** Top Crush ***")
        return 0;
    if (before == section)
        return section.starts_with("*** Your Truck") ? kRecordMarker : kCount;
    if (line.starts_with("********"))
        return kRecordMarker;
    if (IsComparedLabel(line))
        return kLabel;
    return trucks && before == "bvel" && line == "0,0,0" ? kFixedLine : 0u;
}

// The text with each line passed to edit with its kinds: edit returns what
// stands in its place, its line end included.
template <typename Edit> std::string EditSectionLines(const std::string& text, Edit edit)
{
    std::string out;
    std::string before;
    std::string beforeThat;
    std::string section;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos)
            return out + text.substr(at);
        const std::string line = text.substr(at, end - at);
        if (line.starts_with("*** ") || line.starts_with("@***"))
            section = line;
        out += section == line ? line + "\r\n" : edit(line, KindOf(line, before, section, beforeThat));
        beforeThat = before;
        before = line;
        at = end + 2;
    }
    return out;
}

// lines copies of empty before every line of the kinds.
inline std::string WithEmptyBefore(const std::string& text, unsigned kinds, const std::string& empty, int lines)
{
    std::string run;
    for (int i = 0; i < lines; ++i)
        run += empty;
    return EditSectionLines(text, [&](const std::string& line, unsigned kind) {
        return (kind & kinds ? run : std::string()) + line + "\r\n";
    });
}

inline std::string WithAfterEach(const std::string& text, unsigned kinds, const std::string& suffix)
{
    return EditSectionLines(text, [&](const std::string& line, unsigned kind) {
        return line + (kind & kinds ? suffix : std::string()) + "\r\n";
    });
}

inline std::string WithAroundEach(const std::string& text, unsigned kinds, const std::string& prefix,
                                  const std::string& suffix)
{
    return EditSectionLines(text, [&](const std::string& line, unsigned kind) {
        return kind & kinds ? prefix + line + suffix + "\r\n" : line + "\r\n";
    });
}

// The stadium's label and values lines replaced; a null deletes the line.
inline std::string WithStadium(const std::string& text, const char* label, const char* values)
{
    return EditSectionLines(text, [&](const std::string& line, unsigned kind) {
        const char* with = kind & kStadiumLabel ? label : kind & kStadiumValues ? values : line.c_str();
        return with ? std::string(with) + "\r\n" : std::string();
    });
}

inline std::string NamedStadium(const std::string& text)
{
    return WithStadium(text, "stadiumFlag,stadiumModelName", "1,SKY.BIN");
}

inline std::string ArenaStadium(const std::string& text)
{
    return WithStadium(text, "!stadiumFlag,x,z,sx,sz,stadiumModelName", "1,100,110,20,22,SKY.BIN");
}

enum class Stadium
{
    AsWritten,
    Named,
    Arena,
    Off,
    Bush, // on, named, of the pod's BUSH.BIN
    ArenaOff, // off, in the arena form
};

// The sound file with the stadium an edit leaves.
inline std::string WithStadiumOf(const std::string& text, Stadium stadium)
{
    switch (stadium) {
    case Stadium::Named:
        return NamedStadium(text);
    case Stadium::Arena:
        return ArenaStadium(text);
    case Stadium::Off:
        return WithStadium(text, "stadiumFlag,stadiumModelName", "0,none");
    case Stadium::Bush:
        return WithStadium(text, "stadiumFlag,stadiumModelName", "1,BUSH.BIN");
    case Stadium::ArenaOff:
        return WithStadium(text, "!stadiumFlag,x,z,sx,sz,stadiumModelName", "0,127,127,18,18,none");
    default:
        return text;
    }
}

// The sound file's first box made a light with an impact and a continuous
// sound, and a fog box of 120 x 100 x 30 ft added after its last box.
inline const std::string kLightLabel =
    "Llight rad,hgt,r,g,b,glow,glowRad,coneLen,coneRim,coneBase,bright,aimOff,allWx";
inline const std::string kFogLabel =
    "Ffog w,l,h,base,vis,r,g,b,half,edge,top,maxOp,wmask,round,wisp,wsize,wspd,bot";
inline std::string WithLightFogAndSounds(const std::string& text)
{
    const std::string marker(45, '*');
    const std::string fog =
        marker +
        "\r\nipos\r\n4000.000000,200.000000,3000.000000\r\ntheta,phi,psi\r\n0.000000,0.000000,0.000000\r\n"
        "length,width,height\r\n120.000000,100.000000,30.000000\r\nmass\r\n0.000000\r\nbvel\r\n"
        "0.000000,0.000000,0.000000\r\np,q,r\r\n0.000000,0.000000,0.000000\r\n!type,flags\r\n14,0\r\n"
        "priority\r\n0\r\n@sound effect entries\r\nNULL.WAV\r\nNULL.WAV\r\n0,0\r\n" +
        kFogLabel +
        "\r\n100.000000,120.000000,30.000000,0.000000,250.000000,0.750000,0.780000,0.820000,8.000000,"
        "20.000000,5.000000,1.000000,511,1.000000,0.500000,40.000000,3.000000,0.000000\r\n";
    std::string out;
    std::string section;
    std::string before;
    int box = 0;
    int afterSoundLabel = 0; // lines since box 1's sound label, 0 outside it
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos)
            return out + text.substr(at);
        const std::string original = text.substr(at, end - at);
        std::string line = original;
        at = end + 2;
        if (line.starts_with("*** ") || line.starts_with("@***")) {
            if (section == "*** Boxes ***")
                out += fog;
            section = line;
        } else if (section == "*** Boxes ***") {
            if (before == section)
                line = std::to_string(std::stoi(line) + 1);
            if (line.starts_with("********"))
                ++box;
            if (box == 1 && before == "!type,flags")
                line = "12,0";
            if (box == 1 && before == "@sound effect entries")
                afterSoundLabel = 1;
            else if (afterSoundLabel > 0)
                ++afterSoundLabel;
            if (afterSoundLabel == 1)
                line = "HIT1.WAV";
            else if (afterSoundLabel == 2)
                line = "HUM1.WAV";
            else if (afterSoundLabel == 3) {
                afterSoundLabel = 0;
                line += "\r\n" + kLightLabel +
                        "\r\n80.000000,10.000000,1.000000,0.500000,0.250000,2,6.000000,125.000000,10.000000,"
                        "3.500000,1.000000,0.000000,0";
            }
        }
        out += line + "\r\n";
        before = original;
    }
    return out;
}

// An edit of the sections and what the file so edited holds.
struct TextEdit
{
    std::string what;
    std::string (*edit)(const std::string& text, int lines);
    // The edit is made with 1 up to this many empty lines, where it has them.
    int upTo = 1;
    // The stadium the edited file gives: the sound file's, on (named, or at
    // the arena's place), or off.
    Stadium stadium = Stadium::AsWritten;
    // What a load tells of the edited file, given how many empty lines it has.
    std::vector<std::string> (*told)(int lines) = nullptr;
    // The sound file the edit is made to, when it is not the writer's own
    // text with the stadium above.
    std::string (*sound)(const std::string& text) = nullptr;
    // What a load tells, where it depends on the file's line ends too
    // (lineFeeds: saved with line feeds alone); in place of told.
    std::vector<std::string> (*toldIn)(int lines, bool lineFeeds) = nullptr;
    // The part the edit leaves without some values, which are told as not
    // loaded: the start of its line ("truck 1:"). Every other part is the
    // sound file's.
    const char* loses = nullptr;
    // The edit is made to a top-crush object: the pod must hold one.
    bool topCrush = false;
};

// The sound file an edit is made to.
inline std::string SoundText(const TextEdit& edit, const std::string& text)
{
    const std::string sound = WithStadiumOf(text, edit.stadium);
    return edit.sound ? edit.sound(sound) : sound;
}

// The parts of a track an edit leaves as the sound file has them.
inline std::vector<std::string> KeptParts(const TextEdit& edit, std::vector<std::string> parts)
{
    if (edit.loses)
        std::erase_if(parts, [&](const std::string& part) { return part.starts_with(edit.loses); });
    return parts;
}

inline std::string EmptyLines(int lines)
{
    return lines == 1 ? std::string("an empty line") : std::to_string(lines) + " empty lines";
}

inline std::vector<std::string> StadiumValuesAfterEmptyLines(int lines)
{
    return {"The situation file has " + EmptyLines(lines) +
            " where the values of its Stadium section belong; the stadium's values were read from the line "
            "after " +
            (lines == 1 ? "it." : "them.")};
}

// The lines an editor leaves empty, one of each kind an edit is made with.
struct EmptyLine
{
    const char* what;
    const char* text;
};
inline constexpr EmptyLine kEmptyLines[] = {
    {"empty lines", "\r\n"},
    {"empty lines with line feeds alone", "\n"},
    {"lines of a blank", " \r\n"},
    {"lines of a tab with line feeds alone", "\t\n"},
};

// Applies an empty line of kEmptyLines[E] before every line of the kinds K.
template <unsigned K, std::size_t E> std::string EmptyBefore(const std::string& text, int lines)
{
    return WithEmptyBefore(text, K, kEmptyLines[E].text, lines);
}
template <std::size_t E> std::string EmptyBeforeNamedStadiumLabel(const std::string& text, int lines)
{
    return WithEmptyBefore(NamedStadium(text), kStadiumLabel, kEmptyLines[E].text, lines);
}
template <std::size_t E> std::string EmptyBeforeArenaStadiumLabel(const std::string& text, int lines)
{
    return WithEmptyBefore(ArenaStadium(text), kStadiumLabel, kEmptyLines[E].text, lines);
}
template <std::size_t E> std::string EmptyBeforeNamedStadiumValues(const std::string& text, int lines)
{
    return WithEmptyBefore(NamedStadium(text), kStadiumValues, kEmptyLines[E].text, lines);
}
template <std::size_t E> std::string EmptyBeforeArenaStadiumValues(const std::string& text, int lines)
{
    return WithEmptyBefore(ArenaStadium(text), kStadiumValues, kEmptyLines[E].text, lines);
}

template <std::size_t E> void AddEmptyLineEdits(std::vector<TextEdit>& edits)
{
    const std::string what = kEmptyLines[E].what;
    edits.push_back({what + " before every label", EmptyBefore<kLabel, E>, 2});
    edits.push_back({what + " before every count", EmptyBefore<kCount, E>, 2});
    edits.push_back({what + " before every record marker", EmptyBefore<kRecordMarker, E>, 2});
    edits.push_back({what + " before every fixed line", EmptyBefore<kFixedLine, E>, 2});
    edits.push_back({what + " before the stadium's label", EmptyBeforeNamedStadiumLabel<E>, 2, Stadium::Named});
    edits.push_back({what + " before the arena stadium's label", EmptyBeforeArenaStadiumLabel<E>, 2, Stadium::Arena});
    edits.push_back(
        {what + " after the stadium's label", EmptyBeforeNamedStadiumValues<E>, 2, Stadium::Named,
         StadiumValuesAfterEmptyLines});
    edits.push_back({what + " after the arena stadium's label", EmptyBeforeArenaStadiumValues<E>, 2, Stadium::Arena,
                     StadiumValuesAfterEmptyLines});
}

// The text with run put after every line that is the one given (the
// occurrence-th of them alone, from 0, when occurrence is not negative), in
// place of the line after it when replace.
inline std::string WithRunAfter(const std::string& text, const std::string& after, const std::string& run,
                                int occurrence, bool replace)
{
    std::string out;
    int seen = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos)
            return out + text.substr(at);
        const std::string line = text.substr(at, end - at);
        out += line + "\r\n";
        at = end + 2;
        if (line == after && (occurrence < 0 || seen == occurrence)) {
            out += run;
            if (replace)
                at = std::min(text.find("\r\n", at), text.size() - 2) + 2;
        }
        seen += line == after ? 1 : 0;
    }
    return out;
}

inline std::string Repeated(const std::string& line, int times)
{
    std::string run;
    for (int i = 0; i < times; ++i)
        run += line;
    return run;
}

// lines copies of empty after every line that is the one given.
inline std::string WithEmptyAfter(const std::string& text, const std::string& after, const std::string& empty,
                                  int lines)
{
    return WithRunAfter(text, after, Repeated(empty, lines), -1, false);
}

// The values line after the occurrence-th line that is the label (from 0)
// replaced by lines empty lines.
inline std::string ValuesEmptied(const std::string& text, const std::string& label, int occurrence, int lines)
{
    return WithRunAfter(text, label, Repeated("\r\n", lines), occurrence, true);
}

// What a load tells of lines empty lines of kEmptyLines[E] where the values
// of a record belong: read from the line after them, or, for a line feed
// alone after a line ended in CR LF, from the wrong lines (a byte of the
// values line may have been damaged into it).
template <std::size_t E>
std::string ValuesAfterEmptyLines(const std::string& values, const std::string& record, bool plural, int lines,
                                  bool lineFeeds)
{
    const std::string shown = lines > 1 ? std::to_string(lines) + " empty lines"
                              : E == 2  ? std::string("\" \"")
                              : E == 3  ? std::string("\"\\x09\"")
                                        : std::string("an empty line");
    const std::string were = values + (plural ? " were" : " was");
    return "The situation file has " + shown + " where " + values + " of " + record +
           (plural ? " belong" : " belongs") +
           (E == 1 && !lineFeeds ? ", so " + were + " read from the wrong lines."
                                 : "; " + were + " read from the line after " + (lines == 1 ? "it." : "them."));
}

// Empty lines of kEmptyLines[E] after the labels of values lines.
template <std::size_t E> void AddValuesEmptyLineEdits(std::vector<TextEdit>& edits)
{
    const std::string what = kEmptyLines[E].what;
    edits.push_back({what + " after the light's label",
                     [](const std::string& t, int n) {
                         return WithEmptyAfter(WithLightFogAndSounds(t), kLightLabel, kEmptyLines[E].text, n);
                     },
                     2, Stadium::AsWritten, nullptr, WithLightFogAndSounds,
                     [](int n, bool lineFeeds) -> std::vector<std::string> {
                         return {ValuesAfterEmptyLines<E>("the light's values", "box 1 of its Boxes section", true,
                                                          n, lineFeeds)};
                     }});
    edits.push_back({what + " after the fog's label",
                     [](const std::string& t, int n) {
                         return WithEmptyAfter(WithLightFogAndSounds(t), kFogLabel, kEmptyLines[E].text, n);
                     },
                     2, Stadium::AsWritten, nullptr, WithLightFogAndSounds,
                     [](int n, bool lineFeeds) -> std::vector<std::string> {
                         return {ValuesAfterEmptyLines<E>("the fog's values", "box 6 of its Boxes section", true, n,
                                                          lineFeeds)};
                     }});
    edits.push_back({what + " after every sound label",
                     [](const std::string& t, int n) {
                         return WithEmptyAfter(WithLightFogAndSounds(t), "@sound effect entries",
                                               kEmptyLines[E].text, n);
                     },
                     2, Stadium::AsWritten, nullptr, WithLightFogAndSounds,
                     [](int n, bool lineFeeds) {
                         std::vector<std::string> told;
                         for (int box = 1; box <= 6; ++box)
                             told.push_back(ValuesAfterEmptyLines<E>(
                                 "the impact sound", "box " + std::to_string(box) + " of its Boxes section", false,
                                 n, lineFeeds));
                         return told;
                     }});
    edits.push_back({what + " after every course to follow's label",
                     [](const std::string& t, int n) {
                         return WithEmptyAfter(t, "!ap.courseToFollow", kEmptyLines[E].text, n);
                     },
                     2, Stadium::AsWritten, nullptr, nullptr,
                     [](int n, bool lineFeeds) {
                         std::vector<std::string> told;
                         for (int truck = 1; truck <= 8; ++truck)
                             told.push_back(ValuesAfterEmptyLines<E>(
                                 "the course to follow", "truck " + std::to_string(truck) + " of its Vehicles section",
                                 false, n, lineFeeds));
                         return told;
                     }});
    edits.push_back({what + " after the backdrop's name label",
                     [](const std::string& t, int n) {
                         return WithEmptyAfter(t, "backdropModelName", kEmptyLines[E].text, n);
                     },
                     2, Stadium::AsWritten, nullptr, nullptr,
                     [](int n, bool lineFeeds) -> std::vector<std::string> {
                         return {ValuesAfterEmptyLines<E>("the backdrop model's name", "its Backdrop section", false,
                                                          n, lineFeeds)};
                     }});
    edits.push_back({what + " before the backdrop's count",
                     [](const std::string& t, int n) {
                         return WithEmptyAfter(t, "backdropType,backdropCount", kEmptyLines[E].text, n);
                     },
                     2});
}

// A values line replaced by empty lines: what it held is told as not
// loaded. The values line after the occurrence-th line that is the label
// (from 0) holds the values of the record.
struct EmptiedValues
{
    const char* what;
    const char* label;
    int occurrence;
    const char* values;
    const char* record;
    const char* loses;
    bool topCrush = false;
};
inline constexpr EmptiedValues kEmptiedValues[] = {
    {"truck 1's file", "truckFile", 1, "the truck file", "truck 1 of its Vehicles section", "truck 1:"},
    {"truck 1's position", "ipos", 1, "the position", "truck 1 of its Vehicles section", "truck 1:"},
    {"the ramp's model name", "model", 0, "the model name", "ramp 1 of its Ramps section", "object 0:"},
    // Your Truck, the 8 vehicles and the ramp come before box 1.
    {"box 1's position", "ipos", 10, "the position", "box 1 of its Boxes section", "object 1:"},
    {"box 2's size", "length,width,height", 0, "the size", "box 2 of its Boxes section", "object 2:"},
    {"the top-crush object's model name", "modelName", 0, "the model name",
     "top-crush object 1 of its Top Crush section", "object 6:", true},
    {"the top-crush object's cab position", "ipos2", 0, "the cab position",
     "top-crush object 1 of its Top Crush section", "object 6:", true},
    {"the top-crush object's cab name", "cabModelName", 0, "the cab model name",
     "top-crush object 1 of its Top Crush section", "object 6:", true},
};
template <std::size_t I> std::string ValuesLineEmptied(const std::string& text, int lines)
{
    return ValuesEmptied(text, kEmptiedValues[I].label, kEmptiedValues[I].occurrence, lines);
}
template <std::size_t I> std::vector<std::string> ValuesLineEmptiedTold(int lines)
{
    const EmptiedValues& e = kEmptiedValues[I];
    return {"The situation file has " + EmptyLines(lines) + " where " + e.values + " of " + e.record +
            " belongs, so " + e.values + " was not loaded."};
}
template <std::size_t... I> void AddValuesLineEmptiedEdits(std::vector<TextEdit>& edits, std::index_sequence<I...>)
{
    (edits.push_back({std::string(kEmptiedValues[I].what) + " replaced by empty lines", ValuesLineEmptied<I>, 2,
                      Stadium::AsWritten, ValuesLineEmptiedTold<I>, nullptr, nullptr, kEmptiedValues[I].loses,
                      kEmptiedValues[I].topCrush}),
     ...);
}

inline const std::vector<TextEdit>& TextEdits()
{
    static const std::vector<TextEdit> edits = [] {
        std::vector<TextEdit> all = {
            {"a blank after every label", [](const std::string& t, int) { return WithAfterEach(t, kLabel, " "); }},
            {"a tab after every label", [](const std::string& t, int) { return WithAfterEach(t, kLabel, "\t"); }},
            {"blanks after every count", [](const std::string& t, int) { return WithAfterEach(t, kCount, "  "); }},
            {"the stadium on", [](const std::string& t, int) { return NamedStadium(t); }, 1, Stadium::Named},
            {"the arena stadium on", [](const std::string& t, int) { return ArenaStadium(t); }, 1, Stadium::Arena},
            {"a blank after the stadium's label",
             [](const std::string& t, int) { return WithAfterEach(NamedStadium(t), kStadiumLabel, " "); }, 1,
             Stadium::Named},
            {"the stadium's label deleted",
             [](const std::string& t, int) { return WithStadium(t, nullptr, "1,SKY.BIN"); }, 1, Stadium::Off,
             [](int) -> std::vector<std::string> {
                 return {"The situation file has \"1,SKY.BIN\" where the label "
                         "\"!stadiumFlag,x,z,sx,sz,stadiumModelName\" or \"stadiumFlag,stadiumModelName\" of "
                         "its Stadium section belongs, so the stadium was not loaded."};
             }},
            {"the arena stadium's values deleted",
             [](const std::string& t, int) {
                 return WithStadium(t, "!stadiumFlag,x,z,sx,sz,stadiumModelName", nullptr);
             },
             1, Stadium::Off,
             [](int) -> std::vector<std::string> {
                 return {"The situation file has no values after the label "
                         "\"!stadiumFlag,x,z,sx,sz,stadiumModelName\" of its Stadium section, so the stadium "
                         "was not loaded."};
             }},
            {"a blank before and after every name",
             [](const std::string& t, int) { return WithAroundEach(t, kName, " ", " "); }},
            {"a tab before and after every name",
             [](const std::string& t, int) { return WithAroundEach(t, kName, "\t", "\t"); }},
            {"blanks and a tab after every name",
             [](const std::string& t, int) { return WithAfterEach(t, kName, "  \t"); }},
            {"the stadium on with a blank after its comma",
             [](const std::string& t, int) { return WithStadium(t, "stadiumFlag,stadiumModelName", "1, SKY.BIN"); },
             1, Stadium::Named},
            {"the stadium on with a tab after its comma",
             [](const std::string& t, int) { return WithStadium(t, "stadiumFlag,stadiumModelName", "1,\tSKY.BIN"); },
             1, Stadium::Named},
            {"the stadium on with a blank after its model",
             [](const std::string& t, int) { return WithStadium(t, "stadiumFlag,stadiumModelName", "1,SKY.BIN "); },
             1, Stadium::Named},
            {"the arena stadium on with a blank after every comma",
             [](const std::string& t, int) {
                 return WithStadium(t, "!stadiumFlag,x,z,sx,sz,stadiumModelName", "1, 100, 110, 20, 22, SKY.BIN");
             },
             1, Stadium::Arena},
            {"the stadium on of another model than the backdrop's with a blank after its comma",
             [](const std::string& t, int) {
                 return WithStadium(t, "stadiumFlag,stadiumModelName", "1, BUSH.BIN");
             },
             1, Stadium::Bush},
            {"the stadium on with a model the pod lacks",
             [](const std::string& t, int) {
                 return WithStadium(t, "stadiumFlag,stadiumModelName", "1,NOSUCH.BIN");
             },
             1, Stadium::Off,
             [](int) -> std::vector<std::string> {
                 return {"The situation file's Stadium section names the stadium model \"NOSUCH.BIN\", which the "
                         "pod does not hold, so the stadium was not loaded."};
             }},
            {"the stadium on with its comma damaged",
             [](const std::string& t, int) { return WithStadium(t, "stadiumFlag,stadiumModelName", "1*SKY.BIN"); },
             1, Stadium::Off,
             [](int) -> std::vector<std::string> {
                 return {"The situation file has \"1*SKY.BIN\" where the values of its Stadium section belong, "
                         "which turn the stadium on but name no model for it, so the stadium was not loaded."};
             }},
            {"the stadium's label deleted with the stadium off",
             [](const std::string& t, int) { return WithStadium(t, nullptr, "0,none"); }, 1, Stadium::Off,
             [](int) -> std::vector<std::string> {
                 return {"The situation file has \"0,none\" where the label "
                         "\"!stadiumFlag,x,z,sx,sz,stadiumModelName\" or \"stadiumFlag,stadiumModelName\" of "
                         "its Stadium section belongs, so the values of that record and of the records after it "
                         "may have been read from the wrong lines."};
             }},
            {"the arena stadium off",
             [](const std::string& t, int) { return WithStadiumOf(t, Stadium::ArenaOff); }, 1, Stadium::Off},
            {"the stadium's values emptied or made a tab",
             [](const std::string& t, int n) {
                 return WithStadium(t, "stadiumFlag,stadiumModelName", n == 1 ? "" : "\t");
             },
             2, Stadium::Off,
             [](int) -> std::vector<std::string> {
                 return {"The situation file has an empty line where the values of its Stadium section belong, "
                         "so the stadium was not loaded."};
             }},
        };
        AddEmptyLineEdits<0>(all);
        AddEmptyLineEdits<1>(all);
        AddEmptyLineEdits<2>(all);
        AddEmptyLineEdits<3>(all);
        AddValuesEmptyLineEdits<0>(all);
        AddValuesEmptyLineEdits<1>(all);
        AddValuesEmptyLineEdits<2>(all);
        AddValuesEmptyLineEdits<3>(all);
        AddValuesLineEmptiedEdits(all, std::make_index_sequence<std::size(kEmptiedValues)>());
        return all;
    }();
    return edits;
}

// Gives check each text the edit makes, with CR LF and with line feeds
// alone and with each number of empty lines it is made with, and what a
// load tells of it.
template <typename Check> void ForEachEditedText(const TextEdit& edit, const std::string& text, Check check)
{
    for (const bool lineFeeds : {false, true})
        for (int lines = 1; lines <= edit.upTo; ++lines) {
            SCOPED_TRACE(std::string(lineFeeds ? "line feeds" : "CR LF") + ", " + std::to_string(lines) +
                         " line(s)");
            std::string edited = edit.edit(text, lines);
            ASSERT_TRUE(edited != text);
            check(lineFeeds ? courseedits::ToLineFeeds(edited) : edited,
                  edit.toldIn ? edit.toldIn(lines, lineFeeds)
                  : edit.told ? edit.told(lines)
                              : std::vector<std::string>());
        }
}

inline std::string CaseName(const std::string& what)
{
    return courseedits::CaseName(what.c_str());
}

} // namespace sectionedits
