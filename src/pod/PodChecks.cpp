// The completeness report and the engine-limit report of Write POD.

#include "pod/PodChecks.h"

#include "art/ArtFiles.h"
#include "art/ImageDecode.h"
#include "pod/PodNames.h"
#include "pod/PodWriter.h"
#include "track/NameRule.h"
#include "track/ObjectModels.h"
#include "track/TrackPOD.h"
#include "track/Units.h"
#include "water/WaterfallBudget.h"
#include "water/WaterfallSolution.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <map>
#include <unordered_map>

namespace {

// Produces the two texts a user sees before a track is packed into a pod. CheckCompleteForPod
// walks the track itself and writes one line for each thing missing, through a CompletenessReport
// that caps the number of lines and the text size. The engine-limit path has separate steps:
// SnapshotTrackForPodChecks gathers figures and names from the track and its art folder into a
// PodCheckInput, and RunPodChecks compares that input with fixed limits without touching the
// track. The resulting PodCheckReport holds messages and counts, which the last three functions
// turn into the body, the caption and the summary.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    // vsnprintf ends the text within the buffer whatever its length, so a message that would run
    // past 2047 characters is cut there without notice. Callers that put in names of unknown
    // length rely on this.
    char buffer[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// Cuts after the last backslash, the separator used in pod names: "ART\ROCK.RAW" gives "ROCK.RAW".
// A name without one comes back whole, and a forward slash does not count as a separator.
std::string FileNameOf(std::string_view name)
{
    const std::size_t slash = name.find_last_of('\\');
    return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

// The cast matters because isalnum is undefined for negative values other than EOF, and a plain
// char above 127 may be negative.
bool IsAlnum(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

// The report's line rules: 32 lines, then "(more...)" once.
class CompletenessReport
{
public:
    // Keeps a reference to the caller's string and empties it at once, so the string must outlive
    // the report. The size counts a terminating zero that the string itself does not hold.
    CompletenessReport(std::string& text, std::size_t size) : text_(text), size_(size) { text_.clear(); }

    void Line(const std::string& line)
    {
        // Set before the limits are looked at, so a problem makes the track incomplete even when
        // its line finds no space in the text.
        complete_ = false;
        if (count_ < 32) {
            const std::string withEnd = line + "\r\n";
            // The extra 1 keeps space for the terminator. With a size of 100 and 90 characters
            // held, a 7 character line plus its line end makes 90 + 9 + 1 = 100, which is not
            // below 100, so it is skipped. A skipped line still uses up one of the 32, and a
            // shorter one after it may still go in.
            if (text_.size() + withEnd.size() + 1 < size_)
                text_ += withEnd;
            ++count_;
        } else if (count_ == 32) {
            const std::string more = "(more...)\r\n";
            if (text_.size() + more.size() + 1 < size_)
                text_ += more;
            // Moving past 32 is what stops a second "(more...)": at 33 neither branch of Line runs
            // again, and further calls only keep the report incomplete.
            count_ = 33;
        }
    }
    bool Complete() const { return complete_; }
    // How many further lines show, the last of them as "(more...)".
    std::size_t Room() const { return count_ <= 32 ? std::size_t(33 - count_) : 0; }

private:
    std::string& text_;
    std::size_t size_;
    int count_ = 0;
    bool complete_ = true;
};

// A used slot passes only with pixels, a name and no load failure; failing one of the three is
// enough for a line. Empty slots are passed over in silence.
void CheckTextures(const SlotTable<TextureEntry>& table, const char* label, CompletenessReport& report)
{
    for (std::size_t slot = 0; slot < table.Capacity(); ++slot) {
        const TextureEntry* texture = table.Get(static_cast<long>(slot));
        if (!texture)
            continue;
        if (texture->HasPixels() && !texture->GetName().empty() && !texture->notLoaded)
            continue;
        // A texture without a name is told by its slot, counted from 0, so slot 5 reads "#5".
        const std::string name = texture->GetName().empty() ? "#" + std::to_string(slot) : texture->GetName();
        report.Line(std::string(label) + " " + name);
    }
}

// Every pod carries a blank stand-in under the track's file name, ahead of
// the textures; a texture whose legacy pair has that name would be dropped
// for it, and the game would draw the blank in its place.
void CheckStandInNames(const SlotTable<TextureEntry>& table, const char* label, const std::string& world,
                       CompletenessReport& report)
{
    if (world.empty())
        return;
    // Both sides of the comparison go through UpperAscii, so "rock.raw" and "ROCK.RAW" count as
    // the same pod name.
    const std::string raw = UpperAscii(TrackStandInName(world, false));
    const std::string act = UpperAscii(TrackStandInName(world, true));
    for (std::size_t slot = 0; slot < table.Capacity(); ++slot) {
        const TextureEntry* texture = table.Get(static_cast<long>(slot));
        if (!texture || texture->GetName().empty())
            continue;
        const std::string name = UpperAscii(texture->GetName());
        const std::string palette = UpperAscii(PaletteNameOf(name));
        // The palette is compared as well as the texture's own name, because the two are written
        // as a pair: a texture whose own name differs can still clash through the palette name
        // derived from it.
        if (name == raw || name == act || palette == raw || palette == act)
            report.Line(std::string(label) + " " + FileNameOf(texture->GetName()) +
                        " has the track file name's name: the pod would hold the track's blank stand-in in "
                        "its place. Rename the track or the texture.");
    }
}

// Which models the pod will hold, each name found as CTrackPOD::FindModel
// finds it but by one look-up over the model table: a track may name tens of
// thousands of models.
class HeldModels
{
public:
    // Builds the name index once, for the frame checks and the object checks alike. The track is
    // held by reference, so it must outlive this object.
    explicit HeldModels(const CTrackPOD& track) : track_(track), byName_(track) {}

    // A keyframe's frame is there for the pod only when a model slot of its
    // name holds the frame's file: a slot a load could not fill is written as
    // nothing.
    bool HoldsModelData(std::string_view name) const
    {
        // The buffer is a local of this method, not of the look-up, so that it is still alive
        // while HoldsKey uses the key made with it.
        NameKeyBuffer buffer;
        return HoldsKey(NameLookupKey(name, buffer));
    }

    // The pod holds a model an object names only when a slot of that name
    // holds the model's file; the backdrop's file goes in under its own name
    // too. By the name's NameLookupKey.
    bool PodWillHoldKey(std::string_view key) const
    {
        // A slot that has the name but no file data does not end the search: the backdrop is still
        // tried, and it too needs both a matching name and data of more than zero bytes.
        if (HoldsKey(key))
            return true;
        const CTrackModel* backdrop = track_.backdropModel.get();
        return backdrop && platform::BlobSize(backdrop->GetFileData()) > 0 &&
               NameMatchesKey(backdrop->GetName(), key);
    }

private:
    bool HoldsKey(std::string_view key) const
    {
        const CTrackModel* model = byName_.FindKey(key);
        return model && platform::BlobSize(model->GetFileData()) > 0;
    }

    const CTrackPOD& track_;
    const ModelsByName byName_;
};

// The situation file names an object's models whether or not the pod holds
// them: a model whose file was never read is told, once per name in the order
// the objects first name it, and so is a Top-Crush that lacks one of its two.
// Only the lines the report still shows are gathered: past them a line only
// counts, and the report is incomplete by then. So a track that names tens of
// thousands of models the pod will not hold keeps no list of them all.
void CheckObjectModels(const CTrackPOD& track, const HeldModels& held, CompletenessReport& report)
{
    // One line of the report in the making: the spelling that will be shown and a count of
    // distinct objects, not of mentions.
    struct Named
    {
        std::string name; // as the first object names it
        int objects = 0;
    };
    // The is_transparent mark, together with equal_to<>, lets byKey.find take a string_view
    // directly. Without both, each look-up would have to build a std::string first, for every
    // object in the track.
    struct KeyHash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
    };
    // Measured once, before this function writes a line of its own. It includes the place for
    // "(more...)", so with 33 free and 40 names missing, 33 are gathered: 32 are shown and the
    // last one turns into "(more...)". With 0 free the track is already known to be incomplete and
    // nothing needs gathering.
    const std::size_t room = report.Room();
    std::vector<Named> missing;
    std::unordered_map<std::string, std::size_t, KeyHash, std::equal_to<>> byKey;
    std::vector<std::pair<int, const char*>> halves; // object slot + 1, the half it lacks
    for (std::size_t slot = 0; slot < track.objects.Capacity(); ++slot) {
        const TrackObject* object = track.objects.Get(static_cast<long>(slot));
        if (!object)
            continue;
        // A cab named as the base is counted once for the object.
        std::size_t counted = missing.max_size();
        // Files one model name under its look-up key, so that spellings with the same key share a
        // line. Names that are empty, or that the pod will hold, leave no trace. It runs for the
        // base name first and then, on a Top-Crush, for the cab.
        auto note = [&](const std::string& name) {
            if (name.empty())
                return;
            NameKeyBuffer buffer;
            const std::string_view key = NameLookupKey(name, buffer);
            if (held.PodWillHoldKey(key))
                return;
            auto at = byKey.find(key);
            if (at == byKey.end()) {
                // The cap stops new names only. A name already gathered keeps counting its objects
                // to the end of the table, so the number shown for it is the full one.
                if (missing.size() >= room)
                    return;
                // The index stored is the size before the push, which is the place the new entry
                // is about to take, so the emplace has to come before the push_back.
                at = byKey.emplace(std::string(key), missing.size()).first;
                missing.push_back(Named{name, 0});
            }
            // An object whose base and cab are both TRUCK.BIN arrives here twice with the same
            // index. The first visit counts it and the second returns, so the line says 1 object
            // and not 2. The start value of counted is max_size(), which no real index can equal.
            if (at->second == counted)
                return;
            counted = at->second;
            ++missing[counted].objects;
        };
        note(object->GetModelName());
        if (object->type != kObjectTopCrush)
            continue;
        note(object->GetCabModelName());
        const bool base = !object->GetModelName().empty();
        const bool cab = !object->GetCabModelName().empty();
        // Tells only of an object with exactly one of the two names. One with neither is not a
        // half-finished pair and gets no line here.
        if (cab != base && halves.size() < room)
            halves.emplace_back(static_cast<int>(slot) + 1, base ? "cab" : "base");
    }
    // Written after the whole walk, since a model's object count is not final until the last slot
    // has been seen.
    for (const Named& model : missing)
        report.Line(Format("Model %s not loaded, so the pod will not hold it (named by %d object%s)",
                           FileNameOf(model.name).c_str(), model.objects, model.objects == 1 ? "" : "s"));
    for (const auto& [object, lacking] : halves)
        report.Line(Format("Top-Crush object %d has no %s model", object, lacking));
}

} // namespace

// Returns true only when no line was raised, and replaces whatever the text held. The checks run
// in the order the user reads them, from names through load losses and missing parts to textures
// and models. With more than 32 findings, the order therefore decides which are shown.
bool CheckCompleteForPod(const CTrackPOD& track, std::string& text, std::size_t size)
{
    CompletenessReport report(text, size);
    if (track.trackName == "new track")
        report.Line("Track name not specified.");

    const std::string& file = track.worldName;
    const int n = static_cast<int>(file.size());
    int limit = 18;
    // The file name is reused in several folders with different endings, and each pair leaves a
    // different number of characters for it. The smallest result wins, and 18 is the ceiling even
    // if every pair would allow more.
    const std::pair<const char*, const char*> pairs[] = {
        {"LEVELS\\", ".LVL"}, {"WORLD\\", ".SIT"}, {"DATA\\", ".OMV"},  {"FOG\\", ".MAP"},
        {"UI\\", "S.BMP"},    {"SOUND\\", ".WAV"}, {"MUSIC\\", ".MOD"}, {"DATA\\", "_H.PNG"},
    };
    for (const auto& [folder, extension] : pairs)
        limit = std::min(limit, PodNameLimit(folder, extension));
    if (n > 0 && n > limit)
        report.Line(
            Format("Track file name \"%s\" is %d characters; the longest that fits every folder it is used "
                   "in is %d.",
                   file.c_str(), n, limit));
    if (n == 0)
        report.Line("Track name contains no letters or digits, so the track's files have no name.");

    // Rebuilds what the file name would be if it were derived from the track name: letters and
    // digits only, upper case, at most 20 of them. The letters counter goes on past 20 so that the
    // two lengths can be compared.
    int letters = 0;
    std::string cut;
    for (char c : track.trackName) {
        if (!IsAlnum(c))
            continue;
        ++letters;
        if (cut.size() < 20)
            cut += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // A track name with 24 letters and digits gives a 20 character cut. If the file name is
    // exactly that cut, 20 < 24 shows that the end was lost. A file name that differs from the cut
    // raises no line, however long the track name is.
    if (n < letters && file == cut)
        report.Line(
            Format("Track name is longer than a file name can be, so the track's files are called \"%s\".  "
                   "Any other track whose name starts the same way would overwrite it.",
                   file.c_str()));

    // A dot gets its own message because of what it does to derived names, and the general
    // character test is then left out, so one file name gives at most one line from this pair of
    // checks.
    if (file.find('.') != std::string::npos) {
        report.Line(Format("Track file name \"%s\" contains a dot.  Names derived from it (DATA\\...TTY, "
                           "ART\\...ACT, FOG\\...MAP) are cut at the first dot and will not be found.",
                           file.c_str()));
    } else {
        for (char c : file)
            if (!IsAlnum(c)) {
                report.Line(Format("Track file name \"%s\" contains '%c'.  Use letters and digits only.",
                                   file.c_str(), c));
                // One bad character is enough to tell the user; going on would repeat the line for
                // each further one.
                break;
            }
    }

    // These counters tell of losses from when the track was opened. The items concerned are no
    // longer in the tables, so the walks further down could not find them.
    const LoadCounters& counters = track.loadCounters;
    if (counters.droppedGroundBoxes > 0)
        report.Line(
            Format("%d ground boxes were dropped when this track was opened - it contains more than the %d "
                   "this version supports.",
                   counters.droppedGroundBoxes, CTrackPOD::kGroundBoxSlots));
    if (counters.missingObjects > 0)
        report.Line(
            Format("The situation file this track came from promised %d more object%s than it held. Ormel "
                   "kept the ones that were there; writing the track corrects the count.",
                   counters.missingObjects, counters.missingObjects == 1 ? "" : "s"));
    if (counters.droppedObjects > 0)
        report.Line(Format("%d object%s dropped when this track was opened - it holds more than the %d this "
                           "version supports.",
                           counters.droppedObjects, counters.droppedObjects == 1 ? " was" : "s were",
                           track.GetObjectLimit()));
    if (counters.droppedModelRefs > 0)
        report.Line(Format("%d object model reference%s could not be loaded when this track was opened - the "
                           "track names more than the %d models a pod holds, so those objects have no model.",
                           counters.droppedModelRefs, counters.droppedModelRefs == 1 ? "" : "s",
                           CTrackPOD::kModelSlots));
    if (counters.droppedRecords > 0)
        report.Line(
            Format("%d texture, model or extended-course record%s dropped when this track file was opened - "
                   "it held more than a track can.",
                   counters.droppedRecords, counters.droppedRecords == 1 ? " was" : "s were"));

    int objects = 0;
    int smallFogs = 0;
    bool checkpoint = false;
    for (std::size_t slot = 0; slot < track.objects.Capacity(); ++slot) {
        const TrackObject* object = track.objects.Get(static_cast<long>(slot));
        if (!object)
            continue;
        ++objects;
        if (object->type == kObjectCheckpoint)
            checkpoint = true;
        // A fog object with a model takes its volume from the fog fields, and one without a model
        // uses the object's own box. One thin direction is enough: 40 by 40 by 0.25 ft counts as
        // too small.
        if (object->type == kObjectFog) {
            const bool model = !object->GetModelName().empty();
            const double w = model ? object->fog.width : object->width;
            const double l = model ? object->fog.length : object->length;
            const double h = model ? object->fog.height : object->height;
            if (w < 0.5 || l < 0.5 || h < 0.5)
                ++smallFogs;
        }
    }
    // With a limit of 1000 and 1003 objects the line asks for 3 to be deleted. Every used slot
    // counts here, whatever its type, unlike the count in RunPodChecks that leaves out ramps and
    // top-crush.
    if (objects > track.GetObjectLimit())
        report.Line(Format("This track holds %d objects; %s holds at most %d.  Delete %d before writing it.",
                           objects, track.IsVersion6Track() ? "a version 6 track" : "a classic track",
                           track.GetObjectLimit(), objects - track.GetObjectLimit()));
    if (smallFogs > 0)
        report.Line(
            Format("%d Fog object%s a size under 0.5 ft in some direction and will not be drawn by the game.",
                   smallFogs, smallFogs == 1 ? " has" : "s have"));
    if (!track.music)
        report.Line("Music MOD/WAV/MP3/OGG not specified.");
    // An HD picture in the matching hdArt place satisfies the check as well as the classic bitmap
    // does: place 0 for the browse picture, place 1 for the icon below.
    if (!track.browseBitmap && !track.hdArt[0].blob)
        report.Line("Thumbnail/browse bitmap not specified.");
    if (!track.iconBitmap && !track.hdArt[1].blob)
        report.Line("Zoom (MTM1) or Icon (MTM2) bitmap not specified.");
    if (!track.backdropModel)
        report.Line("Backdrop model not specified.");
    else if (!track.backdropModel->GetFileData()) { // named, but its file was never read
        // The situation file leaves it out, except on an arena's stadium line.
        const char* outcome =
            track.stadiumFlag ? "would name a model it does not hold." : "will have no backdrop.";
        report.Line("Backdrop model " + FileNameOf(track.backdropModel->GetName()) +
                    " not loaded, so the pod " + outcome);
    }
    if (track.mainCourse.GetCount() == 0)
        report.Line("Main course segments not specified.");
    // Both of the first two extended courses must be there. The others are not asked for, though
    // SnapshotTrackForPodChecks reads their segment counts.
    if (!track.extendedCourses[0] || !track.extendedCourses[1])
        report.Line("Extended courses not specified.");
    if (!checkpoint)
        report.Line("Checkpoints not specified.");

    CheckStandInNames(track.terrainTextures, "Texture", track.worldName, report);
    CheckStandInNames(track.modelTextures, "Model texture", track.worldName, report);
    CheckTextures(track.terrainTextures, "Bad texture", report);
    CheckTextures(track.modelTextures, "Bad model texture", report);

    // Built once before the model walk and used again by CheckObjectModels at the end, so the
    // model table is not searched afresh for each frame or object name.
    const HeldModels held(track);
    for (std::size_t slot = 0; slot < track.models.Capacity(); ++slot) {
        const CTrackModel* model = track.models.Get(static_cast<long>(slot));
        if (!model)
            continue;
        // The cut applies to the whole line. The prefix takes 18 characters, which leaves 81 for
        // the model's own warning.
        if (model->HasWarning())
            report.Line(("Incomplete model: " + model->GetWarning()).substr(0, 99));
        // There is no count of frames to loop to: the end is the first index for which the model
        // gives no name.
        for (int i = 0;; ++i) {
            const std::optional<std::string> frame = model->GetAnimationName(i);
            if (!frame)
                break;
            const std::string name = frame->substr(0, 64);
            // 24 characters pass and 25 do not. A name that is too long gets only this line, since
            // whether a model of that name is present makes no difference to a name that cannot be
            // an entry. The cut to 64 just above only bounds what is printed.
            if (name.size() >= 25)
                report.Line(
                    Format("BIN animation %s: name too long for a pod entry (%d max)", name.c_str(), 24));
            else if (!held.HoldsModelData(name))
                report.Line("Missing BIN animation " + name);
        }
        // Takes its argument by value because it changes it to upper case before the look-up. A
        // negative index from the look-up means neither form of the texture was found, and an
        // empty name means there is no texture to ask for.
        auto checkTexture = [&](std::string name) {
            name = UpperAscii(name);
            if (!name.empty() && track.FindModelTextureOrRaw(name) < 0)
                report.Line("Missing model texture " + name + " (" + model->GetName() + ")");
        };
        for (int f = 0; f < model->GetFacetCount(); ++f) {
            const ModelFacet* facet = model->GetFacet(f);
            // Facets of kind 25 are left out, so their texture name may be anything without a line
            // being raised.
            if (facet && facet->kind != 25)
                checkTexture(facet->textureName);
        }
        const std::string& animated = model->GetAnimatedTextureNames();
        std::size_t start = 0;
        // Takes each name that ends in a semicolon. For "A.RAW;B.RAW;" the first semicolon is at
        // 5, giving characters 0 to 4; start moves to 6, the next semicolon is at 11, and the 5
        // characters between are "B.RAW". Each name is cut to 31 characters, and an empty one is
        // dropped by checkTexture.
        for (std::size_t semi = animated.find(';'); semi != std::string::npos;
             semi = animated.find(';', start)) {
            checkTexture(animated.substr(start, std::min<std::size_t>(semi - start, 31)));
            start = semi + 1;
        }
    }
    // Comes last so that the room it measures already takes in all the lines raised above.
    CheckObjectModels(track, held, report);
    return report.Complete();
}

// ---- Engine limits ----

void PodCheckReport::Clear()
{
    *this = PodCheckReport{};
}

// Adds one finding while keeping the list bounded. A kind other than kPodCheckError counts as a
// warning.
void PodCheckReport::Add(int kind, std::string text)
{
    // Counted before the list limit is applied, so the two counters hold the true totals even when
    // messages are turned away. The caption and summary depend on that.
    if (kind == kPodCheckError)
        ++errorCount;
    else
        ++warningCount;
    if (messages.size() >= kMaxMessages) {
        ++notListed;
        return;
    }
    // Leaves one character of kTextCapacity unused for a terminator. RunPodChecks cuts refusals to
    // the same length, which is what lets it find an equal text later.
    if (text.size() > kTextCapacity - 1)
        text.resize(kTextCapacity - 1);
    messages.push_back(PodCheckMessage{kind, std::move(text)});
}

// Gives the text by which a message names an object: the number, and up to 40 characters of the
// model's file name when there is one.
std::string FormatObjectLabel(const PodCheckObject& object)
{
    if (object.modelFile.empty())
        return Format("Object #%d", object.number);
    return Format("Object #%d (%.40s)", object.number, object.modelFile.c_str());
}

namespace {

// Gathers the culprits of one kind of problem, so that a hundred bad objects make one message and
// not a hundred. It keeps the first four names and counts them all.
struct NameList
{
    int count = 0;
    std::vector<std::string> names;

    void Add(const std::string& name)
    {
        // The limit of 47 characters makes the list fit in Text. An empty name is shown as "?" so
        // that the entry is still visible.
        if (names.size() < 4)
            names.push_back((name.empty() ? std::string("?") : name).substr(0, 47));
        ++count;
    }
    bool Empty() const { return count == 0; }
    std::string Text() const
    {
        constexpr std::size_t size = 232;
        std::string text;
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::string piece = (i ? ", " : "") + names[i];
            if (text.size() + piece.size() >= size)
                break;
            text += piece;
        }
        // With 7 added this gives four names and " and 3 more". Four names of 47 characters with
        // three separators come to 194, below the 208 tested here, so names put in through Add
        // cannot crowd the count out.
        if (count > 4 && text.size() < size - 24)
            text += Format(" and %d more", count - 4);
        return text;
    }
};

bool EqualsNoCaseText(std::string_view a, std::string_view b)
{
    return EqualsNoCase(a, b);
}

} // namespace

// Collects what RunPodChecks needs, so that the rules can run on plain values. The costly work is
// here: building wall paths, solving waterfalls and opening image files. An empty artFolder means
// no HD files are looked for, and each texture's HD state keeps its initial value.
PodCheckInput SnapshotTrackForPodChecks(CTrackPOD& track, const std::string& artFolder)
{
    PodCheckInput in;
    in.worldName = track.worldName;
    in.trackName = track.trackName;
    for (std::size_t slot = 0; slot < track.objects.Capacity(); ++slot) {
        const TrackObject* object = track.objects.Get(static_cast<long>(slot));
        if (!object)
            continue;
        PodCheckObject o;
        // The number is the slot plus 1, not the place in the gathered list, so it has gaps where
        // slots are empty and still points to the right object.
        o.number = static_cast<int>(slot) + 1;
        o.type = object->type;
        // The folder is taken off, so the length limit on model names in RunPodChecks is measured
        // on the file name alone.
        o.modelFile = FileNameOf(object->GetModelName());
        o.impactSound = object->GetImpactSound();
        o.continuousSound = object->GetContinuousSound();
        o.lightRadius = object->light.radius;
        o.checkpointNumber = object->checkpointNumber;
        o.checkpointSplit = object->checkpointSplit;
        o.lane = object->lane;
        o.hasModel = !object->GetModelName().empty();
        o.boxHeight = static_cast<float>(object->height);
        in.objects.push_back(std::move(o));
    }
    in.raceRulesMode = track.raceRulesMode;
    const WallGround flat;
    // Scratch space reused for each wall. Its 1024 points are the most one wall may have, the same
    // figure RunPodChecks prints when BuildPath returns -1.
    std::vector<WallPathPoint> path(1024);
    for (int w = 0; w < std::min(track.walls.GetCount(), 64); ++w) {
        const WallEntry* wall = track.walls.GetWall(w);
        if (!wall)
            continue;
        PodCheckWall c;
        c.name = wall->name;
        c.pointCount = wall->PointCount();
        c.closed = wall->closed != 0;
        c.thickness = wall->thickness;
        c.height = wall->height;
        c.pathPoints = track.walls.BuildPath(w, flat, path);
        const int points = wall->PointCount();
        for (int p = 0; p < points; ++p) {
            // An open wall has no stretch from its last point back to its first, so the walk stops
            // one short.
            if (p + 1 == points && !wall->closed)
                break;
            const WallPoint& a = wall->points[std::size_t(p)];
            // The remainder brings a closed wall back to its start: with 4 points, p = 3 pairs
            // with point 0.
            const WallPoint& b = wall->points[std::size_t((p + 1) % points)];
            // Dividing by 256 turns coordinates into feet, the unit of the 4096 ft limit: a
            // difference of 768 in x and 1024 in z is 1280 long, so 5 ft. The first operand is
            // widened to double so that the subtraction is not done in the coordinates' own type.
            const double stretch = std::hypot(double(b.x) - a.x, double(b.z) - a.z) / 256.0;
            c.longestStretch = std::max(c.longestStretch, stretch);
        }
        c.leavesWorld = track.walls.LeavesWorld(w);
        in.walls.push_back(std::move(c));
    }
    in.worldCells = track.GetWorldCells();
    in.version6 = track.IsVersion6Track();
    // Place 0 is the main course and places 1 to 4 are extended courses 0 to 3, hence the shift by
    // one below. RunPodChecks uses the same numbering for its labels and its lanes.
    in.courseSegments[0] = track.mainCourse.GetCount();
    for (int c = 0; c < 4; ++c)
        in.courseSegments[std::size_t(c + 1)] =
            track.extendedCourses[std::size_t(c)] ? track.extendedCourses[std::size_t(c)]->GetCount() : 0;
    // Adding 1 gives lane numbers that start at 1. RunPodChecks acts on 1 and 2 and takes other
    // values as no lead-in.
    for (int c = 2; c <= 4; ++c)
        in.leadInLanes[std::size_t(c)] = track.GetLeadInLane(c) + 1;
    for (int i = 0; i < track.waterfalls.GetCount(); ++i)
        if (const WaterfallEntry* fall = track.waterfalls.GetEntry(i);
            fall && (fall->flags & 4) != 0 && fall->sound[0] != 0)
            ++in.waterfallSounds;
    in.stadiumCrowd = track.stadiumFlag;

    // Mist volumes of the falls that solve.
    if (!track.waterfalls.IsEmpty()) {
        WaterfallSampler sampler;
        WaterfallSamplerContext context;
        // Without a sampler that has ground there is nothing to solve against. The mist counts
        // then stay empty, and RunPodChecks leaves out the fog slot check.
        if (track.GetWaterfallSampler(sampler, context) && sampler.ground) {
            LakeGroundSnapshot snapshot(track);
            const WaterfallNameCheck check = MakeWaterfallNameCheck(track);
            const int count = std::min(track.waterfalls.GetCount(), 64);
            std::vector<uint32_t> bits(std::size_t(count), 0);
            // One result per fall, made before solving, because the solver and the mist counter
            // both take the same list of results. The ground is passed as null when the snapshot
            // could not be filled.
            for (int i = 0; i < count; ++i)
                bits[std::size_t(i)] = track.waterfalls.Validate(i, track.lakes, check,
                                                                 snapshot.filled ? &snapshot.ground : nullptr,
                                                                 track.GetCrestHeightLimit());
            std::vector<WaterfallSolution> solutions =
                SolveWaterfallList(track.waterfalls, track.lakes, sampler, bits);
            const std::array<int, CWaterfallList::kMaxWaterfalls> mists =
                track.waterfalls.CountMistVolumes(track.lakes, count, bits, solutions, sampler);
            // CountMistVolumes returns an array of fixed size; only the places of falls that exist
            // are kept.
            in.mistCounts.assign(mists.begin(), mists.begin() + count);
            // The solutions are released by hand, and only here, after CountMistVolumes has read
            // them. An early exit added above would have to release them as well.
            for (WaterfallSolution& solution : solutions)
                FreeWaterfallSolution(&solution);
        }
    }

    in.mtm2 = track.IsMTM2();
    in.weatherMask = track.weatherMask;
    const std::span<const uint8_t> music = platform::BlobBytes(track.music);
    // A blob that begins with these five letters is a name and not sound data. The byte after them
    // is skipped whatever it is, so "MUSIC\SONG.WAV" gives "SONG.WAV". Reading stops at a zero
    // byte, at the end of the blob or at 127 characters.
    if (music.size() >= 5 && std::equal(music.begin(), music.begin() + 5, "MUSIC")) {
        in.hasStockMusic = true;
        for (std::size_t i = 6; i < music.size() && music[i] && in.stockMusic.size() < 127; ++i)
            in.stockMusic += static_cast<char>(music[i]);
    }
    // Made from the highest index in use, so empty slots below it count as well.
    in.terrainTextureCount = track.GetHighestTextureIndex() + 1;

    // The .RAW goes into the pod only when all three conditions hold: the omit setting is off, the
    // track is not version 6, and the terrain is in the traditional 8-bit mode. This decides below
    // how serious a bad HD file is.
    const bool legacyKept = !(track.omitRawFallback || track.IsVersion6Track() ||
                              track.terrain.GetMode() != kTerrainTraditional8);
    // Remembers by path whether a file could be decoded. Several textures can lead to the same HD
    // file, and a full decode is too slow to repeat.
    std::map<std::string, bool> decoded;
    auto describe = [&](const TextureEntry& texture, bool model) {
        PodCheckTexture t;
        t.file = FileNameOf(texture.GetName());
        t.width = texture.GetWidth();
        t.height = texture.GetHeight();
        t.groundType = texture.GetSurfaceType();
        t.legacyKept = legacyKept;
        t.model = model;
        if (!artFolder.empty()) {
            const std::string& name = texture.GetName();
            const std::size_t slash = name.find('\\');
            // Takes off only the first folder, because artFolder stands in its place:
            // "ART\ROCK.RAW" is looked for as artFolder plus "/ROCK.RAW". Further folders in the
            // name stay.
            const std::string relative = slash == std::string::npos ? name : name.substr(slash + 1);
            if (const std::optional<std::string> hd = FindHdSourceFile(artFolder + "/" + relative)) {
                std::string error;
                if (GetImageFileSize(*hd, t.hdWidth, t.hdHeight, error)) {
                    t.hdState = 1;
                    // Reading the size does not prove that the pixels can be read. The full decode
                    // is done only when the .RAW is left out, since there is then nothing to fall
                    // back on, and only up to 2048 on each side. State 1 means the size was read,
                    // 2 that it was not, and 3 that the size was read but the pixels failed.
                    if (!legacyKept && t.hdWidth <= 2048 && t.hdHeight <= 2048) {
                        auto found = decoded.find(*hd);
                        if (found == decoded.end())
                            found = decoded.emplace(*hd, ReadImageFileBgr(*hd, error).has_value()).first;
                        if (!found->second)
                            t.hdState = 3;
                    }
                } else {
                    t.hdState = 2;
                }
            }
        }
        in.textures.push_back(std::move(t));
    };
    for (std::size_t slot = 0; slot < track.terrainTextures.Capacity(); ++slot)
        if (const TextureEntry* texture = track.terrainTextures.Get(static_cast<long>(slot));
            texture && texture->HasPixels())
            describe(*texture, false);
    for (std::size_t slot = 0; slot < track.modelTextures.Capacity(); ++slot)
        if (const TextureEntry* texture = track.modelTextures.Get(static_cast<long>(slot));
            texture && texture->HasPixels())
            describe(*texture, true);

    for (int i = 0; i < track.textureAnimations.GetCount(); ++i) {
        const TextureAnimation* animation = track.textureAnimations.Get(i);
        if (!animation)
            continue;
        PodCheckAnimation a;
        a.frameTime = animation->delay;
        a.frameCount = animation->frameCount;
        // Used for its length only. An empty slot counts as "NULL.RAW", 8 characters, and the
        // "ART\" folder is taken off because the limit of 15 is for the bare name.
        auto frameName = [&](int slot) {
            const TextureEntry* texture = track.terrainTextures.Get(slot);
            if (!texture)
                return std::string("NULL.RAW");
            const std::string& name = texture->GetName();
            return name.rfind("ART\\", 0) == 0 ? name.substr(4) : name;
        };
        if (const TextureEntry* first = track.terrainTextures.Get(animation->frames[0]))
            a.name = FileNameOf(first->GetName());
        // The clamp keeps the index within 8 frames even when the stored count is negative or too
        // large. The unclamped count is kept in a.frameCount, so that RunPodChecks can still
        // complain about it.
        for (int f = 0; f < std::clamp(animation->frameCount, 0, 8); ++f)
            a.longestFrameName =
                std::max(a.longestFrameName, static_cast<int>(frameName(animation->frames[f]).size()));
        in.animations.push_back(std::move(a));
    }

    const std::pair<const TaggedBlob*, const char*> maps[] = {
        {&track.terrainDetailNormalMap, "_DTL"},
        {&track.terrainMask, "_MASK"},
        {&track.waterDetailNormalMap, "_WDTL"},
        {&track.waterMask, "_WMSK"},
    };
    for (const auto& [map, suffix] : maps) {
        if (!map->blob)
            continue;
        PodCheckMap m;
        m.suffix = suffix;
        // A map without a tag is taken as .PNG, here and in the name given to GetImageSize, so its
        // extension counts 4 characters.
        m.extensionLength = map->tag.empty() ? 4 : static_cast<int>(map->tag.size());
        std::string error;
        // When the size cannot be read, sizeRead is false and RunPodChecks leaves out the pixel
        // limit but still checks the length of the name.
        m.sizeRead = GetImageSize(*map->blob, std::string(suffix) + (map->tag.empty() ? ".PNG" : map->tag),
                                  m.width, m.height, error);
        in.maps.push_back(std::move(m));
    }
    in.buildRefusals = FindPodBuildRefusals(track);
    return in;
}

// Applies the engine's limits to a snapshot and fills the report from scratch. Findings are added
// in the order of the checks, and the refusals are merged and the list sorted at the very end, so
// a new check belongs before that part.
void RunPodChecks(const PodCheckInput& in, PodCheckReport& report)
{
    report.Clear();
    auto E = [&](std::string text) { report.Add(kPodCheckError, std::move(text)); };
    auto W = [&](std::string text) { report.Add(kPodCheckWarning, std::move(text)); };

    // Objects.
    int ramps = 0, checkpoints = 0, moving = 0, counted = 0, topCrush = 0, lights = 0, loopingObjects = 0,
        fogs = 0;
    NameList dimLights, brightLights, longModels, longSounds;
    for (const PodCheckObject& o : in.objects) {
        const std::string label = FormatObjectLabel(o);
        if (o.type == kObjectRamp)
            ++ramps;
        if (o.type == kObjectTopCrush)
            ++topCrush;
        if (o.type == kObjectCheckpoint)
            ++checkpoints;
        if (o.type == kObjectTrain || o.type == kObjectMoving)
            ++moving;
        if (o.type == kObjectFog)
            ++fogs;
        // Ramps and top-crush have limits of their own and stay out of the general object count.
        // Their sounds are left out of the looping total too. "NULL.WAV" means no sound.
        if (o.type != kObjectRamp && o.type != kObjectTopCrush) {
            ++counted;
            if (!o.continuousSound.empty() && !EqualsNoCaseText(o.continuousSound, "NULL.WAV"))
                ++loopingObjects;
        }
        if (o.type == kObjectLight) {
            ++lights;
            if (o.lightRadius < 1.0f)
                dimLights.Add(label);
            if (o.lightRadius > 4095.0f)
                brightLights.Add(label);
        }
        if (o.modelFile.size() > 62)
            longModels.Add(label);
        if (o.impactSound.size() > 63 || o.continuousSound.size() > 63)
            longSounds.Add(label);
    }
    if (ramps > 100)
        E(Format(
            "Ramps: %d, the most the game can hold is %d. The game keeps the first %d and ignores the rest "
            "(older game versions overrun their ramp list).",
            ramps, 100, 100));
    // Without race rules each box is one checkpoint. With them the number comes from
    // RankCheckpointNumbers, which gets the entries in the order SortCheckpointEntries leaves
    // them. The box count itself is still needed for the warning about more than 20.
    int checkpointSlots = checkpoints;
    std::vector<CheckpointEntry> entries;
    if (in.raceRulesMode != 0) {
        for (const PodCheckObject& o : in.objects)
            if (o.type == kObjectCheckpoint && entries.size() < 801) {
                CheckpointEntry e;
                e.number = o.checkpointNumber;
                e.split = o.checkpointSplit;
                e.lane = o.lane;
                entries.push_back(e);
            }
        SortCheckpointEntries(entries);
        std::vector<int> ranks;
        checkpointSlots = RankCheckpointNumbers(entries, ranks);
    }
    if (checkpointSlots > 100)
        E(Format("Checkpoints: %d, the most the game can hold is %d. The game refuses the next one and quits "
                 "on load "
                 "with \"Too many checkpoints\" (older game versions hold only %d, and first write the 21st "
                 "past the "
                 "end of their list and overrun memory).",
                 checkpointSlots, 100, 20));
    if (checkpoints > 20)
        W(Format("This track has %d checkpoint boxes (more than %d). Only new builds can load it: retail "
                 "MTM2 won't "
                 "list it, older community builds refuse it, and builds before 2026-11-15 may crash on it.",
                 checkpoints, 20));
    if (moving > 103)
        E(Format("Moving objects (Train and Moving): %d, the most the game can hold is %d. Past that the "
                 "game quits "
                 "on load with \"Too many trains\".",
                 moving, 103));
    if (in.version6 && counted > 16384)
        E(Format("Objects: %d (ramps and top-crush not counted). A version 6 track holds %d objects; the "
                 "game keeps "
                 "the first %d and drops the rest. Stay at %d or fewer.",
                 counted, 16384, 16384, 16384));
    // The 4509 is the 4608 boxes the game keeps less the 99 added in each frame. One object more,
    // and the two together pass the list's end.
    if (!in.version6 && counted > 4509)
        E(Format("Objects: %d (ramps and top-crush not counted). The game keeps the first %d and drops the "
                 "rest, and "
                 "about 99 more ground boxes are added every frame, so from %d up it can quit mid-race with "
                 "\"Have "
                 "mark increase box count\". Stay at %d or fewer.",
                 counted, 4608, 4510, 4509));
    if (topCrush > 100)
        W(Format("Top-crush objects: %d. The game keeps the first %d and drops the rest.", topCrush, 100));
    if (lights > 128)
        W(Format("Lights: %d. The game keeps %d and drops the rest.", lights, 128));
    if (!dimLights.Empty())
        E(Format("Light radius under %.0f ft: %s. The game reads the radius as a whole number with no lower "
                 "limit. "
                 "The game now gives such a light no pool (older game versions divide by it).",
                 1.0, dimLights.Text().c_str()));
    if (!brightLights.Empty())
        W(Format("Light radius over %.0f ft: %s. The game clamps it to %.0f.", 4095.0,
                 brightLights.Text().c_str(), 4095.0));
    if (!longModels.Empty())
        E(Format("Model name over %d characters: %s. The game reads %d, leaves the rest in the file and "
                 "every later "
                 "field of the situation file is read out of step.",
                 62, longModels.Text().c_str(), 63));
    if (!longSounds.Empty())
        E(Format(
            "Sound file name over %d characters: %s. The game cuts it to fit its 80 byte buffer (older game "
            "versions overrun that stack buffer).",
            63, longSounds.Text().c_str()));
    // Twenty sounds on objects, ten on waterfalls and the crowd make 31, one more than the game
    // plays. The crowd counts as one sound.
    const int looping = loopingObjects + in.waterfallSounds + (in.stadiumCrowd ? 1 : 0);
    if (looping > 30)
        W(Format(
            "Looping sounds: %d (%d on objects, %d on waterfalls%s). The game plays %d. The rest are silent: "
            "the "
            "objects in file order first, then the stadium crowd, then the waterfalls nearest the start.",
            looping, loopingObjects, in.waterfallSounds, in.stadiumCrowd ? ", 1 stadium crowd" : "", 30));

    // Race rules.
    if (in.raceRulesMode != 0) {
        if (const std::optional<std::string> problem = ValidateCheckpoints(in.raceRulesMode, entries))
            E("Race rules: " + problem->substr(0, 255));
        // Only boxes without a model are measured, since the box height is what counts for them.
        // Unlike the problem from ValidateCheckpoints, this gives a message for each box.
        if (in.raceRulesMode == 1 || in.raceRulesMode == 2)
            for (const PodCheckObject& o : in.objects)
                if (o.type == kObjectCheckpoint && !o.hasModel && o.boxHeight < 8.0f)
                    W(Format("Checkpoint box %d is %.1f ft tall; race-rules checkpoints should be at least "
                             "%.0f ft (a "
                             "truck's height) or trucks may pass without being counted.",
                             o.number, double(o.boxHeight), 8.0));
    }

    // Walls.
    if (!in.walls.empty()) {
        // In the other modes no wall reaches the pod, so one warning replaces the whole list of
        // shape errors.
        if (in.raceRulesMode != 1 && in.raceRulesMode != 2) {
            const int walls = static_cast<int>(in.walls.size());
            W(Format("Walls are only exported on new-style drag or Parallel tracks; this track's %d %s will "
                     "not be in the pod.",
                     walls, walls == 1 ? "wall" : "walls"));
        } else {
            int total = 0;
            for (const PodCheckWall& w : in.walls) {
                const char* name = w.name.c_str();
                // The three tests on points form a chain, so a wall gets at most one of these
                // messages. A closed wall with 4 points on only 2 distinct spots passes the first
                // two tests and fails the third. The test for 0 or more keeps the -1 of an
                // overlong path out.
                if (w.pointCount < 2)
                    E(Format("Wall \"%s\" has %d point(s); a wall needs at least 2.", name, w.pointCount));
                else if (w.closed && w.pointCount < 3)
                    E(Format("Wall \"%s\" is closed with %d points; a closed wall needs at least 3.", name,
                             w.pointCount));
                else if (w.pathPoints >= 0 && w.pathPoints < (w.closed ? 3 : 2))
                    E(Format(
                        "Wall \"%s\" has fewer than %d distinct points; points on the same spot count once.",
                        name, w.closed ? 3 : 2));
                if (w.thickness <= 0)
                    E(Format("Wall \"%s\" has no thickness; it must be greater than 0.", name));
                if (w.height <= 0)
                    E(Format("Wall \"%s\" has no height; it must be greater than 0.", name));
                // This and the tests around it do not exclude each other: one wall can be too
                // thin, too long in a stretch and outside the world, with a message for each.
                if (w.longestStretch > 4096.0)
                    E(Format("Wall \"%s\" has a stretch of %.0f ft; the longest allowed is %.0f ft.", name,
                             w.longestStretch, 4096.0));
                // A cell is 32 ft wide, so the usual 256 cells make 8192 ft. An unset cell count
                // falls back on 256.
                if (w.leavesWorld)
                    E(Format("Wall \"%s\" goes outside the world (0 to %d ft)", name,
                             (in.worldCells > 0 ? in.worldCells : 256) * 32));
                // A path of -1 is an error mark and not a length, so it must not reach the total,
                // which would otherwise come out too low.
                if (w.pathPoints == -1)
                    E(Format(
                        "Wall \"%s\" needs more than %d points once subdivided (the most one wall can have); "
                        "shorten it or split it.",
                        name, 1024));
                else
                    total += w.pathPoints;
            }
            if (total > 8192)
                E(Format("The walls need %d points in all once subdivided; one pod holds at most %d.", total,
                         8192));
        }
    }

    // Lead-ins.
    bool anyLeadIn = false;
    for (int c = 0; c < 5; ++c) {
        const int lane = in.leadInLanes[std::size_t(c)];
        if (lane != 1 && lane != 2)
            continue;
        anyLeadIn = true;
        if (in.raceRulesMode == 1 || in.raceRulesMode == 2) {
            // The course's own segments are tested first, then those of the lane it leads to. Lane
            // 1 is course 0 and Lane 2 is course 1, hence lane - 1.
            if (in.courseSegments[std::size_t(c)] == 0)
                W(Format("Course %d is a lead-in but has no segments.", c));
            else if (in.courseSegments[std::size_t(lane - 1)] == 0)
                W(Format("Course %d is a lead-in for Lane %d, but Lane %d's course has no segments.", c, lane,
                         lane));
        }
    }
    if (anyLeadIn && in.raceRulesMode != 1 && in.raceRulesMode != 2)
        W("Lead-ins are only used on new-style drag and Parallel tracks; they will not be in the pod.");

    // Fog slots.
    if (!in.mistCounts.empty()) {
        int mistTotal = 0;
        std::vector<DroppedMist> dropped;
        // Returns how many mists are dropped and lists at most 4 of them, the number of names a
        // NameList shows.
        const int droppedCount = ListDroppedMistVolumes(fogs, in.mistCounts, &mistTotal, &dropped, 4);
        if (droppedCount > 0) {
            NameList list;
            // The names go in directly and the count is set by hand, because the list is already
            // cut to 4. With 6 dropped, Text still ends in " and 2 more".
            for (const DroppedMist& d : dropped)
                list.names.push_back(Format("Waterfall %d stream %d mist", d.waterfall + 1, d.mist + 1));
            list.count = droppedCount;
            W(Format(
                "Fog slots: %d fog volume%s + %d waterfall mist volume%s = %d, but the game has %d. The game "
                "drops the mist that does not fit (mist registers after the fog volumes): %s.",
                fogs, fogs == 1 ? "" : "s", mistTotal, mistTotal == 1 ? "" : "s", fogs + mistTotal, 64,
                list.Text().c_str()));
        }
    }

    // Course segments.
    const char* courseLabels[] = {"Main course", "Extended course 1", "Extended course 2",
                                  "Extended course 3", "Extended course 4"};
    for (int c = 0; c < 5; ++c)
        if (in.courseSegments[std::size_t(c)] > 249)
            E(Format(
                "%s: %d segments, the most the game can hold is %d. The game keeps the first %d segments and "
                "ignores the rest (older game versions store two entries per segment in a 500 entry list "
                "with no "
                "check and overrun it).",
                courseLabels[c], in.courseSegments[std::size_t(c)], 249, 249));

    // Names.
    if (in.trackName.size() > 78)
        E(Format("Track name is %d characters; the game's menu can hold %d. The game cuts it to fit its 80 "
                 "byte buffer "
                 "(older game versions overrun that buffer).",
                 static_cast<int>(in.trackName.size()), 78));
    if (in.worldName.size() > 18)
        W(Format("Track file name \"%s\" is %d characters. The tools hold to %d so that "
                 "ART\\<name>_MASK.PNG, _WDTL "
                 "and _WMSK fit a %d character pod entry; a longer name makes those maps impossible to pack.",
                 in.worldName.c_str(), static_cast<int>(in.worldName.size()), 18, 31));

    // Weather and music.
    if (in.mtm2 && (in.weatherMask & 0x1FF) == 0)
        E("Weather: no weather is ticked. The game quits on load with \"Bad weather mask\". Tick at least "
          "one.");
    if (in.mtm2 && in.hasStockMusic) {
        const std::string& m = in.stockMusic;
        // The last dot is used, so "SONG.V2.MP3" has the extension ".MP3". The comparison ignores
        // case.
        const std::size_t dot = m.rfind('.');
        if (dot == std::string::npos)
            E(Format("Music \"%s\" has no file extension. The game quits on load with \"Bad level music\".",
                     m.c_str()));
        else if (const std::string ext = m.substr(dot); !EqualsNoCaseText(ext, ".wav") &&
                                                        !EqualsNoCaseText(ext, ".mp3") &&
                                                        !EqualsNoCaseText(ext, ".ogg"))
            W(Format(
                "Music \"%s\" is not a .wav, .mp3 or .ogg file. The game plays its default track instead.",
                m.c_str()));
        // Tested apart from the extension, so one name can give two messages. A name with a space
        // is not also tested for length.
        if (m.find(' ') != std::string::npos)
            E(Format("Music name \"%s\" has a space. The level file reads each name as one word, so every "
                     "later line "
                     "of it is read out of step.",
                     m.c_str()));
        else if (m.size() >= 40)
            E(Format("Music name \"%s\" is over %d characters. The game cuts it, so it looks for the wrong "
                     "file (older "
                     "game versions read every later line of the level file out of step).",
                     m.c_str(), 39));
    }

    // Textures.
    if (in.terrainTextureCount > 4096)
        E(Format("Terrain textures: %d, the most the game can hold is %d. The game keeps the first %d and "
                 "ignores the "
                 "rest (older game versions overrun their texture table).",
                 in.terrainTextureCount, 4096, 4096));
    // One list for each kind of texture problem, all filled in a single pass, so that each kind
    // gives one message however many textures share it. A texture can be in several lists.
    NameList size, wontRead, terrainFile, modelFile, over, notSquare, under, lower;
    for (const PodCheckTexture& t : in.textures) {
        const int area = t.width * t.height;
        // The product is the size of the .RAW in bytes at one byte a pixel: 64 by 64 is 4096. A
        // texture whose HD size was read is excused, because the game then has other art to use.
        if (t.legacyKept && t.hdState != 1 && area != 1024 && area != 4096 && area != 65536)
            size.Add(t.file);
        if (!t.legacyKept && t.hdState == 3)
            wontRead.Add(t.file);
        // The two lists differ in weight: without art for terrain the game quits, so that is an
        // error, while a model texture gets a placeholder and only a warning.
        if (!t.legacyKept && t.hdState == 2)
            (t.model ? modelFile : terrainFile).Add(t.file);
        if (t.hdState == 1) {
            if (t.hdWidth > 2048 || t.hdHeight > 2048)
                over.Add(t.file);
            if (t.hdWidth != t.hdHeight)
                notSquare.Add(t.file);
            // Measured on the longer side, so 128 by 64 is not under the limit, though it is
            // listed as not square.
            if (std::max(t.hdWidth, t.hdHeight) < 128)
                under.Add(t.file);
        }
        if (t.groundType != 0 &&
            std::any_of(t.file.begin(), t.file.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
            lower.Add(t.file);
    }
    if (!size.Empty())
        E(Format(
            "Texture size: %s. A legacy .RAW must be exactly 1024, 4096 or 65536 bytes (32, 64 or 256 pixels "
            "square) and there is no HD file to use instead. The game quits on load with \"Bad texture "
            "size\".",
            size.Text().c_str()));
    if (!wontRead.Empty())
        E(Format("HD texture will not read: %s. Its .RAW is being left out of the pod and the game has "
                 "nothing else "
                 "to use, so it quits on load with \"Unable to open texture\". Replace the .PNG/.TGA or turn "
                 "off Omit "
                 "the legacy fallback.",
                 wontRead.Text().c_str()));
    if (!terrainFile.Empty())
        E(Format(
            "HD texture file will not read: %s. Its .RAW is being left out of the pod, so the game finds no "
            "usable art for this terrain texture and quits with \"Unable to open texture\". Replace the "
            ".PNG/.TGA or turn off Omit the legacy fallback.",
            terrainFile.Text().c_str()));
    if (!modelFile.Empty())
        W(Format("HD model texture file will not read: %s. Its .RAW is being left out of the pod, so the "
                 "game shows "
                 "its RUSTPLAT.RAW placeholder instead.",
                 modelFile.Text().c_str()));
    if (!over.Empty())
        W(Format("HD texture over %d pixels: %s. The game resamples it down to %d.", 2048,
                 over.Text().c_str(), 2048));
    if (!notSquare.Empty())
        W(Format("HD texture not square: %s. The game stretches it to a square power of two.",
                 notSquare.Text().c_str()));
    if (!under.Empty())
        W(Format("HD texture under %d pixels: %s. The game does not treat art this small as true colour; it "
                 "is boxed "
                 "into the 8-bit palette.",
                 128, under.Text().c_str()));
    if (!lower.Empty())
        W(Format("Ground type set on a lower case texture name: %s. The game looks the name up in upper "
                 "case, so the "
                 "ground type is silently ignored.",
                 lower.Text().c_str()));

    // Maps.
    for (const PodCheckMap& m : in.maps) {
        // The 4 is for "ART\". An 18 character track file name with "_MASK" and ".PNG" makes 5 + 4
        // + 18 + 4 = 31, which just fits; with 19 it is 32 and the map is refused.
        const int length =
            static_cast<int>(m.suffix.size()) + m.extensionLength + static_cast<int>(in.worldName.size()) + 4;
        if (length >= 32)
            E(Format("Map ART\\%s%s is %d characters long, a pod entry holds %d. It cannot be packed and "
                     "would be left "
                     "out of the pod. Shorten the track file name.",
                     in.worldName.c_str(), m.suffix.c_str(), length, 31));
        // Only the two masks are held to this size; the detail maps are not. A size that could not
        // be read is not judged.
        if ((m.suffix == "_MASK" || m.suffix == "_WMSK") && m.sizeRead &&
            (m.width > 16384 || m.height > 16384))
            W(Format("Map %s is %dx%d. The engine has no limit but the graphics card cannot create a texture "
                     "over %d "
                     "pixels, so the mask silently does nothing.",
                     m.suffix.c_str(), m.width, m.height, 16384));
    }

    // Animations.
    if (in.animations.size() > 64)
        E(Format("Animated textures: %d, the most the game can hold is %d.",
                 static_cast<int>(in.animations.size()), 64));
    NameList noTime, noFrames, tooMany, longName;
    for (std::size_t i = 0; i < in.animations.size(); ++i) {
        const PodCheckAnimation& a = in.animations[i];
        // Cut to the 47 characters a NameList entry keeps. The number is the animation's place in
        // the gathered list counted from 1, which can differ from its place in the track when an
        // entry was passed over.
        const std::string label =
            Format("#%d %s", static_cast<int>(i) + 1, a.name.empty() ? "?" : a.name.c_str()).substr(0, 47);
        if (a.frameTime < 1)
            noTime.Add(label);
        if (a.frameCount < 1)
            noFrames.Add(label);
        if (a.frameCount > 8)
            tooMany.Add(label);
        if (a.longestFrameName > 15)
            longName.Add(label);
    }
    if (!noTime.Empty())
        E(Format(
            "Animated texture with no frame time: %s. The game skips it, so it does not animate (older game "
            "versions divide by it and crash).",
            noTime.Text().c_str()));
    if (!noFrames.Empty())
        E(Format("Animated texture with no frames: %s. The game skips it, so it does not animate (older game "
                 "versions "
                 "read past the end of their list).",
                 noFrames.Text().c_str()));
    if (!tooMany.Empty())
        E(Format("Animated texture with more than %d frames: %s. The game holds %d.", 8,
                 tooMany.Text().c_str(), 8));
    if (!longName.Empty())
        E(Format("Animation frame name over %d characters including the extension: %s. The game's name field "
                 "holds "
                 "%d.",
                 15, longName.Text().c_str(), 15));

    // What the pod assembly refuses the track for: the one thing that cannot
    // be written anyway.
    std::size_t placed = 0;
    // Joins the refusals to the findings already listed. A refusal counts in refusalCount even
    // when its text matches an earlier error.
    for (const std::string& refusal : in.buildRefusals) {
        ++report.refusalCount;
        // Cut just as Add cuts its texts, so that an error and a refusal with the same long
        // wording still compare equal.
        std::string text = refusal.substr(0, PodCheckReport::kTextCapacity - 1);
        const auto same = std::find_if(report.messages.begin(), report.messages.end(), [&](const auto& m) {
            return m.kind == kPodCheckError && m.text == text;
        });
        // The same problem found by both sides is shown once: the listed error is marked as a
        // refusal, and errorCount stays as it is because Add has already counted it.
        if (same != report.messages.end()) {
            same->refusal = true;
            continue;
        }
        ++report.errorCount;
        // Goes in at the front, not the end, so that a full list does not turn a refusal away. The
        // placed counter keeps new refusals in their own order: the first goes to index 0, the
        // second to index 1.
        report.messages.insert(report.messages.begin() + std::ptrdiff_t(placed++),
                               PodCheckMessage{kPodCheckError, std::move(text), true});
        // The insertion can take the list one past its limit. The last message gives way and is
        // added to notListed, so the total of unlisted messages stays right.
        if (report.messages.size() > PodCheckReport::kMaxMessages) {
            report.messages.pop_back();
            ++report.notListed;
        }
    }

    // The refusals first, then the other errors, then the warnings, each group
    // in the order added.
    auto rank = [](const PodCheckMessage& m) { return m.refusal ? 0 : m.kind == kPodCheckError ? 1 : 2; };
    // The sort has to be stable, since rank knows only three groups. A plain sort could mix up the
    // order within a group and part messages that belong together.
    std::stable_sort(report.messages.begin(), report.messages.end(),
                     [&](const PodCheckMessage& a, const PodCheckMessage& b) { return rank(a) < rank(b); });
}

// Joins the messages into one text shorter than size, each with a blank line after it. The size
// must be at least 1, since the final cut is to size - 1.
std::string FormatPodCheckReport(const PodCheckReport& report, std::size_t size)
{
    std::string text;
    for (const PodCheckMessage& m : report.messages) {
        // Stops while 64 characters are still free, which leaves space for the closing count. A
        // long message can still run over the limit, and the cut at the end deals with that.
        if (text.size() + 64 >= size)
            break;
        text += (m.refusal                  ? "ERROR  Cannot build the pod: "
                 : m.kind == kPodCheckError ? "ERROR  "
                                            : "Warning  ") +
                m.text + "\r\n\r\n";
    }
    if (report.notListed > 0)
        text += Format("(%d more not listed)\r\n", report.notListed);
    if (text.size() >= size)
        text.resize(size - 1);
    return text;
}

// Refusals are included in errorCount, so they lead to the "problems found" caption without a test
// of their own.
std::string PodCheckCaption(const PodCheckReport& report)
{
    return report.errorCount > 0 ? "Write POD - problems found" : "Write POD - warnings";
}

// Picks the gravest case that applies: refusals first, then errors, then warnings. The order of
// the tests matters because a report with refusals also has errors. Each text is cut to 255
// characters.
std::string PodCheckSummary(const PodCheckReport& report)
{
    if (report.refusalCount > 0)
        return Format("The pod cannot be built from this track: mend the problem%s marked \"Cannot build the "
                      "pod\" and write again (%d problem%s in all).%s",
                      report.refusalCount == 1 ? "" : "s", report.errorCount,
                      report.errorCount == 1 ? "" : "s",
                      report.warningCount > 0 ? " Warnings follow the errors." : "")
            .substr(0, 255);
    if (report.errorCount > 0)
        return Format(
                   "The game engine would crash, quit or overrun memory on this track (%d problem%s). The "
                   "game "
                   "shows its players no load warnings at all, so this is the only warning you will get.%s",
                   report.errorCount, report.errorCount == 1 ? "" : "s",
                   report.warningCount > 0 ? " Warnings follow the errors." : "")
            .substr(0, 255);
    // Reached when there are neither refusals nor errors. A report without findings would also
    // arrive here and read "0 warnings", so a caller should test for that first.
    return Format("The game engine will silently drop or change some of this track's content (%d warning%s). "
                  "The game "
                  "shows its players no load warnings at all, so this is the only warning you will get. The "
                  "pod will "
                  "be written.",
                  report.warningCount, report.warningCount == 1 ? "" : "s")
        .substr(0, 255);
}
