// The completeness report and the engine-limit report Write POD shows.

#include "pod/PodChecks.h"

#include "pod/PodWriter.h"
#include "pod/WritePodChoice.h"
#include "track/TrackPOD.h"
#include "view/ModelBytes.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>
#include <unistd.h>

namespace {

// Splits a report at its CR LF pairs, without keeping them. For "a\r\nb\r\n" the ends are found at
// 1 and 4, and start finishes at 6, the length of the text. Text after the last pair would not be
// returned, so the check at the end makes such a tail a test failure. An empty report gives no
// lines and passes.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    EXPECT_EQ(start, text.size()) << "every line ends in CR LF";
    return lines;
}

// Builds the least an engine check needs, a number for the messages and a type for the counting.
// Everything else keeps its default, so a test sets just the field it is about.
PodCheckObject Object(int number, int type)
{
    PodCheckObject o;
    o.number = number;
    o.type = type;
    return o;
}

} // namespace

// The order matters to the tests further down: they find the backdrop's line at index 4 and expect
// whatever comes after the checkpoints to start at index 8.
TEST(CompletenessCheck, ANewTrackListsWhatTheGameNeedsInOrder)
{
    CTrackPOD track;
    track.ResetToNewTrack();
    std::string report;
    EXPECT_FALSE(CheckCompleteForPod(track, report));
    EXPECT_EQ(Lines(report), (std::vector<std::string>{
                                 "Track name not specified.",
                                 "Music MOD/WAV/MP3/OGG not specified.",
                                 "Thumbnail/browse bitmap not specified.",
                                 "Zoom (MTM1) or Icon (MTM2) bitmap not specified.",
                                 "Backdrop model not specified.",
                                 "Main course segments not specified.",
                                 "Extended courses not specified.",
                                 "Checkpoints not specified.",
                             }));
}

// A backdrop the project names but whose file was never read is not in the
// pod: it counts as missing, in the backdrop's place in the report, which
// says what the situation file will name.
TEST(CompletenessCheck, ANamedBackdropWithoutItsFileIsMissing)
{
    std::vector<uint8_t> ring;
    {
        std::ifstream in(std::string(ORMEL_TEST_DATA) + "/backdrop-ring.bin", std::ios::binary);
        ring.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Stops here if the data file could not be opened or is empty; otherwise the case with a
    // loaded backdrop would fail for a reason that has nothing to do with the report.
    ASSERT_FALSE(ring.empty());
    const struct
    {
        const char* what;
        int backdrop; // 0 none, 1 a name only, 2 a name and its file
        bool arena;
        const char* line;
    } cases[] = {
        {"none", 0, false, "Backdrop model not specified."},
        {"named, its file not found", 1, false,
         "Backdrop model BACKDROP-RING.BIN not loaded, so the pod will have no backdrop."},
        {"an arena's, its file not found", 1, true,
         "Backdrop model BACKDROP-RING.BIN not loaded, so the pod would name a model it does not hold."},
        {"named and read", 2, false, "Main course segments not specified."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CTrackPOD track;
        track.ResetToNewTrack();
        // The arena flag changes only the wording: the pod of an arena would name a model it does
        // not hold, where that of another track just has no backdrop.
        track.stadiumFlag = c.arena;
        if (c.backdrop > 0) {
            track.backdropModel = std::make_unique<CTrackModel>();
            // Reset gives the model its name without any contents. That is the state of a project
            // whose model file could not be found; LoadFromBytes below is what makes it count as
            // present.
            track.backdropModel->Reset("BACKDROP-RING.BIN");
            if (c.backdrop == 2) {
                ASSERT_TRUE(track.backdropModel->LoadFromBytes(ring, "BACKDROP-RING.BIN"));
            }
        }
        std::string report;
        EXPECT_FALSE(CheckCompleteForPod(track, report));
        const std::vector<std::string> lines = Lines(report);
        ASSERT_GE(lines.size(), 5u);
        // Index 4 is the backdrop's place. When the backdrop is loaded its line is gone and the
        // next one, about the course segments, moves up into that place.
        EXPECT_EQ(lines[4], c.line);
    }
}

// A keyframe's frame counts only when its slot holds the frame's file: a
// project opened without the frame's file keeps a slot of that name with
// nothing in it, and the pod would be written without the frame.
TEST(CompletenessCheck, AFrameWhoseSlotHoldsNoFileIsMissing)
{
    const std::vector<uint8_t> cab = KeyframedCabBytes({"CRUSHF1.BIN", "CRUSHF2.BIN"});
    // A frame of no facets, so that it names no texture.
    std::vector<uint8_t> frameFile(64, 0);
    frameFile[0] = 20;

    const struct
    {
        const char* what;
        int frame; // 0 no slot, 1 a slot of its name without its file, 2 a slot holding its file
        bool listed;
    } cases[] = {
        {"no slot", 0, true},
        {"a slot its file was not read into", 1, true},
        {"a slot holding its file", 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CTrackPOD track;
        track.ResetToNewTrack();
        auto keyframes = std::make_unique<CTrackModel>();
        ASSERT_TRUE(keyframes->LoadFromBytes(cab, "MODELS\\CRUSHCAB.BIN"));
        // If the keyframed model named no frames, nothing could be missing and the last case would
        // pass without testing anything.
        ASSERT_EQ(keyframes->GetAnimationNameCount(), 2);
        track.models.Set(0, std::move(keyframes));
        // The second frame is always there.
        auto second = std::make_unique<CTrackModel>();
        ASSERT_TRUE(second->LoadFromBytes(frameFile, "MODELS\\CRUSHF2.BIN"));
        track.models.Set(1, std::move(second));
        if (c.frame > 0) {
            auto first = std::make_unique<CTrackModel>();
            first->Reset("MODELS\\CRUSHF1.BIN");
            if (c.frame == 2) {
                ASSERT_TRUE(first->LoadFromBytes(frameFile, "MODELS\\CRUSHF1.BIN"));
            }
            track.models.Set(2, std::move(first));
        }
        std::string report;
        // The result is not checked: a new track is incomplete in any case, so it would be false
        // for all three cases.
        CheckCompleteForPod(track, report);
        std::vector<std::string> frames;
        // Only the animation lines are picked out, as the report also lists what a new track
        // lacks. Comparing whole vectors catches a frame that is listed twice as well.
        for (const std::string& line : Lines(report))
            if (line.find("BIN animation") != std::string::npos)
                frames.push_back(line);
        EXPECT_EQ(frames, c.listed ? std::vector<std::string>{"Missing BIN animation CRUSHF1.BIN"}
                                   : std::vector<std::string>{});
    }
}

// The situation file names every object's model, and a Top-Crush's cab, by
// name: a name that no slot holding a model's file answers (as the track finds
// models by name) is not in the pod. Each such name is told once, in the order
// the objects first name it, with the number of objects that name it; a
// Top-Crush that lacks its base or its cab is told by its object number.
TEST(CompletenessCheck, ModelsObjectsNameThatThePodWillNotHoldAndHalfTopCrushes)
{
    std::vector<uint8_t> empty(64, 0); // a model of no facets, naming no texture
    empty[0] = 20;
    CTrackPOD track;
    track.ResetToNewTrack();
    // Puts a named model into a slot, with or without contents. The ASSERT inside returns from the
    // lambda only, not from the test.
    auto model = [&](long slot, const char* name, bool file) {
        auto m = std::make_unique<CTrackModel>();
        m->Reset(name);
        if (file) {
            ASSERT_TRUE(m->LoadFromBytes(empty, name));
        }
        track.models.Set(slot, std::move(m));
    };
    model(0, "MODELS\\TREE.BIN", true);
    model(1, "MODELS\\GONE.BIN", false); // a slot whose file was never read
    model(2, "MODELS\\CAB.BIN", true);
    track.backdropModel = std::make_unique<CTrackModel>();
    ASSERT_TRUE(track.backdropModel->LoadFromBytes(empty, "MODELS\\SKY.BIN"));
    // Every object gets both names, whatever its type, so that a cab name left on an ordinary
    // object can be shown to have no effect.
    auto object = [&](long slot, int type, const char* name, const char* cab) {
        auto o = std::make_unique<TrackObject>();
        o->type = type;
        o->SetModelName(name);
        o->SetCabModelName(cab);
        track.objects.Set(slot, std::move(o));
    };
    object(0, kObjectDefault, "MODELS\\TREE.BIN", "");
    object(1, kObjectDefault, "NOSLOT.BIN", "");
    object(2, kObjectTopCrush, "GONE.BIN", "CAB.BIN");
    object(3, kObjectDefault, "MODELS\\GONE.BIN", "");    // the same model, another form of its name
    // Slot 4 is left empty on purpose. Object numbers are the slot plus one and not a running
    // count, so the Top-Crush in slot 6 is reported as object 7 although it is the sixth object.
    object(5, kObjectDefault, "X\\NOSLOT.BIN", "");       // and again
    object(6, kObjectTopCrush, "", "CAB.BIN");            // no base
    object(7, kObjectTopCrush, "TREE.BIN", "");           // no cab
    object(8, kObjectTopCrush, "TREE.BIN", "NOCAB.BIN");  // a cab not loaded
    object(9, kObjectTopCrush, "NOCAB.BIN", "NOCAB.BIN"); // one object naming it twice
    object(10, kObjectDefault, "SKY.BIN", "");            // the backdrop's, which the pod holds
    object(11, kObjectDefault, "TREE.BIN", "STALE.BIN");  // only a Top-Crush's cab is written
    object(12, kObjectTopCrush, "", "");                  // a box without models
    std::string report;
    EXPECT_FALSE(CheckCompleteForPod(track, report));
    const std::vector<std::string> lines = Lines(report);
    // The lines for a new track come first and end with the checkpoints, so what follows them is
    // what the objects caused.
    const auto first = std::find(lines.begin(), lines.end(), "Checkpoints not specified.");
    ASSERT_NE(first, lines.end());
    // Counts run over objects, not over names: NOSLOT is named by slots 1 and 5, GONE by 2 and 3,
    // NOCAB by 8 and 9, where slot 9 counts once although it names it as base and cab. The lines
    // follow the first mention, slots 1, 2 and 8, and the Top-Crush lines come after them. A
    // Top-Crush with neither name, slot 12, gives no line.
    EXPECT_EQ(std::vector<std::string>(first + 1, lines.end()),
              (std::vector<std::string>{
                  "Model NOSLOT.BIN not loaded, so the pod will not hold it (named by 2 objects)",
                  "Model GONE.BIN not loaded, so the pod will not hold it (named by 2 objects)",
                  "Model NOCAB.BIN not loaded, so the pod will not hold it (named by 2 objects)",
                  "Top-Crush object 7 has no base model",
                  "Top-Crush object 8 has no cab model",
              }));
}

// When the report fills, its last model lines still count every object that
// names their model, however late in the table, and the half Top-Crushes
// follow the model lines until "(more...)".
TEST(CompletenessCheck, TheModelLinesAReportHasRoomForCountEveryObject)
{
    struct Case
    {
        const char* what;
        int missing;    // objects 0.. name models M0.BIN, M1.BIN, .. that no slot holds
        int halves;     // then as many Top-Crushes without a cab name M0.BIN
        bool nameAgain; // the last object names the model of the last model line shown
    };
    // In the first case there are more missing models than room, so the cut falls among the model
    // lines. In the second, two model lines are followed by more half Top-Crushes than fit, so the
    // cut falls among those.
    const Case cases[] = {
        {"model lines fill the report", 60, 0, true},
        {"half Top-Crushes fill it", 2, 60, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTrackPOD track;
        track.ResetToNewTrack();
        long slot = 0;
        auto add = [&](int type, const std::string& name) {
            auto o = std::make_unique<TrackObject>();
            o->type = type;
            o->SetModelName(name);
            track.objects.Set(slot++, std::move(o));
        };
        for (int i = 0; i < c.missing; ++i)
            add(kObjectDefault, "M" + std::to_string(i) + ".BIN");
        for (int i = 0; i < c.halves; ++i)
            add(kObjectTopCrush, "M0.BIN");
        std::string report;
        EXPECT_FALSE(CheckCompleteForPod(track, report));
        std::vector<std::string> lines = Lines(report);
        // A full report is 32 lines and the closing "(more...)".
        ASSERT_EQ(lines.size(), 33u);
        EXPECT_EQ(lines.back(), "(more...)");
        const std::ptrdiff_t first =
            std::find_if(lines.begin(), lines.end(),
                         [](const std::string& line) { return line.rfind("Model ", 0) == 0; }) -
            lines.begin();
        // If the report had no model line, the search would stop at the end, index 33, and the
        // arithmetic below would mean nothing.
        ASSERT_LT(first, 32);
        // With the eight lines of a new track in front, room is 32 - 8 = 24. The first case then
        // shows M0 to M23 out of 60, and the second shows both of its models and leaves 22 lines
        // for Top-Crushes.
        const int room = int(32 - first); // the lines before "(more...)"
        const int shown = std::min(room, c.missing);
        // Which model comes last in the report is known only after the first run, so the extra
        // object is added now and the check is run again. It sits in the last slot of the table,
        // far behind the point where the report was already full, and uses lower case, so its name
        // must be matched without regard to case. The second run has to replace the old text, as
        // the comparison goes to the end of the report.
        if (c.nameAgain) {
            track.objects.Set(CTrackPOD::kObjectSlots - 1, std::make_unique<TrackObject>());
            track.objects.Get(CTrackPOD::kObjectSlots - 1)
                ->SetModelName("m" + std::to_string(shown - 1) + ".bin");
            EXPECT_FALSE(CheckCompleteForPod(track, report));
            lines = Lines(report);
        }
        std::vector<std::string> expected;
        // In the second case M0.BIN is named by its own object and by all 60 Top-Crushes, 61 in
        // all. In the first case the last line shown has two objects and the others one, which
        // also covers the singular "1 object".
        for (int i = 0; i < shown; ++i)
            expected.push_back("Model M" + std::to_string(i) +
                               ".BIN not loaded, so the pod will not hold it (named by " +
                               (i == 0 && c.halves > 0          ? std::to_string(c.halves + 1) + " objects)"
                                : i == shown - 1 && c.nameAgain ? std::string("2 objects)")
                                                                : std::string("1 object)")));
        // The Top-Crushes stand right behind the plain objects, so with two of those the first is
        // object 3 and the last one with room is object 24. In the first case the room is already
        // used up and nothing is added.
        for (int i = 0; int(expected.size()) < room; ++i)
            expected.push_back("Top-Crush object " + std::to_string(c.missing + i + 1) + " has no cab model");
        expected.push_back("(more...)");
        EXPECT_EQ(std::vector<std::string>(lines.begin() + first, lines.end()), expected);
    }
}

// The name may have 18 characters: A to R passes and A to S, 19 letters, gets a line. A dot and a
// dash each have a message of their own, and a second dash does not produce a second line.
TEST(CompletenessCheck, FileNameRules)
{
    const struct
    {
        const char* world;
        const char* expected; // the line after "Track name not specified.", or "" for none
    } cases[] = {
        {"ABCDEFGHIJKLMNOPQRS", "Track file name \"ABCDEFGHIJKLMNOPQRS\" is 19 characters; the longest that "
                                "fits every folder it is used in "
                                "is 18."},
        {"ABCDEFGHIJKLMNOPQR", ""},
        {"TRACK.2",
         "Track file name \"TRACK.2\" contains a dot.  Names derived from it (DATA\\...TTY, ART\\...ACT, "
         "FOG\\...MAP) are cut at the first dot and will not be found."},
        {"MY-TRACK", "Track file name \"MY-TRACK\" contains '-'.  Use letters and digits only."},
        {"MY-TRA-CK", "Track file name \"MY-TRA-CK\" contains '-'.  Use letters and digits only."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.world);
        CTrackPOD track;
        track.ResetToNewTrack();
        // Only the file name is set. The track name stays empty, so its line remains at index 0
        // and a complaint about the file name, if there is one, stands at index 1.
        track.worldName = c.world;
        std::string report;
        CheckCompleteForPod(track, report);
        const std::vector<std::string> lines = Lines(report);
        ASSERT_GE(lines.size(), 2u);
        if (*c.expected) {
            EXPECT_EQ(lines[1], c.expected);
            // The music line has to follow at once, which shows that one faulty name gives a
            // single line.
            EXPECT_EQ(lines[2], "Music MOD/WAV/MP3/OGG not specified.") << "one line only";
        } else {
            EXPECT_EQ(lines[1], "Music MOD/WAV/MP3/OGG not specified.");
        }
    }
}

TEST(CompletenessCheck, ThirtyTwoLinesThenMoreOnce)
{
    CTrackPOD track;
    track.ResetToNewTrack();
    // Forty bad textures against room for 24: the eight lines of a new track and BAD0 to BAD23
    // make 32. The other 16 are covered by a single closing line, not by one each.
    for (int slot = 0; slot < 40; ++slot) {
        auto texture = std::make_unique<TextureEntry>();
        texture->Set("ART\\BAD" + std::to_string(slot) + ".RAW", 64, 64, nullptr);
        track.terrainTextures.Set(slot, std::move(texture));
    }
    std::string report;
    EXPECT_FALSE(CheckCompleteForPod(track, report));
    const std::vector<std::string> lines = Lines(report);
    ASSERT_EQ(lines.size(), 33u);
    EXPECT_EQ(lines[8], "Bad texture ART\\BAD0.RAW");
    EXPECT_EQ(lines[31], "Bad texture ART\\BAD23.RAW");
    EXPECT_EQ(lines[32], "(more...)");
    EXPECT_LT(report.size(), 4095u);
}

TEST(CompletenessCheck, FogObjectsAreMeasuredByTheirBlockWhenTheyHaveAModel)
{
    CTrackPOD track;
    track.ResetToNewTrack();
    // A fog object without a model is measured by its own width, length and height, so a height of
    // 0 puts it under the limit.
    auto flat = std::make_unique<TrackObject>();
    flat->type = kObjectFog;
    flat->width = 64;
    flat->length = 64;
    flat->height = 0;
    track.objects.Set(0, std::move(flat));
    // This one has a height of 0 too, but a model name as well, so its fog block of 10 x 10 x 10
    // is what counts. If its own height were used, the report would speak of two objects.
    auto modelled = std::make_unique<TrackObject>();
    modelled->type = kObjectFog;
    modelled->height = 0;
    modelled->SetModelName("MODELS\\FOG.BIN");
    modelled->fog.width = 10;
    modelled->fog.length = 10;
    modelled->fog.height = 10;
    track.objects.Set(1, std::move(modelled));
    std::string report;
    CheckCompleteForPod(track, report);
    EXPECT_NE(report.find("1 Fog object has a size under 0.5 ft in some direction"), std::string::npos)
        << report;
}

// The same new track fails the completeness check with eight lines. What is missing and what
// breaks a limit of the engine are reported separately, and an incomplete track can have an empty
// report here.
TEST(EngineLimits, ATrackWithoutProblemsHasAnEmptyReport)
{
    CTrackPOD track;
    track.ResetToNewTrack();
    PodCheckReport report;
    // The checks run on the snapshot and not on the track. That is what lets the tests below fill
    // a PodCheckInput by hand without building a track.
    RunPodChecks(SnapshotTrackForPodChecks(track, ""), report);
    EXPECT_TRUE(report.Empty());
    EXPECT_EQ(report.errorCount + report.warningCount, 0);
}

// Each case starts from a default input and breaks one limit, so exactly one message is expected.
// A default that broke a limit by itself, or a check that complained twice, would fail every case
// here.
TEST(EngineLimits, OneLineForEachLimitATrackBreaks)
{
    const struct
    {
        const char* what;
        // A plain function pointer, so the lambdas in the table cannot capture anything and each
        // has to build its input from nothing.
        void (*build)(PodCheckInput&);
        int kind;
        const char* start;
    } cases[] = {
        {"120 ramps",
         [](PodCheckInput& in) {
             for (int i = 0; i < 120; ++i)
                 in.objects.push_back(Object(i + 1, kObjectRamp));
         },
         kPodCheckError, "Ramps: 120, the most the game can hold is 100."},
        {"25 checkpoints",
         [](PodCheckInput& in) {
             for (int i = 0; i < 25; ++i)
                 in.objects.push_back(Object(i + 1, kObjectCheckpoint));
         },
         kPodCheckWarning, "This track has 25 checkpoint boxes (more than 20)."},
        {"104 trains",
         [](PodCheckInput& in) {
             for (int i = 0; i < 104; ++i)
                 in.objects.push_back(Object(i + 1, kObjectTrain));
         },
         kPodCheckError, "Moving objects (Train and Moving): 104"},
        {"129 lights",
         [](PodCheckInput& in) {
             for (int i = 0; i < 129; ++i)
                 in.objects.push_back(Object(i + 1, kObjectLight));
             // A light whose radius is 0 draws a message of its own, so all of them get one and
             // the number of lights is the only thing left to report.
             for (PodCheckObject& o : in.objects)
                 o.lightRadius = 64;
         },
         kPodCheckWarning, "Lights: 129. The game keeps 128"},
        {"a 79-character track name", [](PodCheckInput& in) { in.trackName = std::string(79, 'a'); },
         kPodCheckError, "Track name is 79 characters; the game's menu can hold 78."},
        {"no weather",
         [](PodCheckInput& in) {
             // The weather and music cases set mtm2 along with the value they test, so that the
             // input describes the kind of track these checks are about.
             in.mtm2 = true;
             in.weatherMask = 0;
         },
         kPodCheckError, "Weather: no weather is ticked."},
        {"stock music with a space",
         [](PodCheckInput& in) {
             in.mtm2 = true;
             in.hasStockMusic = true;
             in.stockMusic = "MY SONG.WAV";
         },
         kPodCheckError, "Music name \"MY SONG.WAV\" has a space."},
        {"250 segments", [](PodCheckInput& in) { in.courseSegments[2] = 250; }, kPodCheckError,
         "Extended course 2: 250 segments, the most the game can hold is 249."},
        {"65 animations",
         [](PodCheckInput& in) {
             in.animations.resize(65, PodCheckAnimation{250, 1, 8, "A.RAW"});
         },
         kPodCheckError, "Animated textures: 65, the most the game can hold is 64."},
        {"a legacy texture of 48 x 48",
         [](PodCheckInput& in) {
             in.textures.push_back(PodCheckTexture{"ODD.RAW", 48, 48, 0, 0, 0, 0, true, false});
         },
         kPodCheckError, "Texture size: ODD.RAW."},
        {"a long map name",
         [](PodCheckInput& in) {
             // An 18-letter name draws no complaint from the completeness check. It becomes too
             // long only once the folder, the map's suffix and the rest of the file name are
             // added, so the map needs a check of its own.
             in.worldName = "ABCDEFGHIJKLMNOPQR";
             in.maps.push_back(PodCheckMap{"_WDTL", 5, false, 0, 0});
         },
         kPodCheckError, "Map ART\\ABCDEFGHIJKLMNOPQR_WDTL is 32 characters long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PodCheckInput in;
        c.build(in);
        PodCheckReport report;
        RunPodChecks(in, report);
        // Not an ASSERT, so a wrong count in one case still lets the remaining cases run. The test
        // for an empty list below then guards the access to the first message.
        EXPECT_EQ(report.messages.size(), 1u) << FormatPodCheckReport(report);
        if (report.messages.empty())
            continue;
        EXPECT_EQ(report.messages[0].kind, c.kind);
        EXPECT_EQ(report.messages[0].text.rfind(c.start, 0), 0u) << report.messages[0].text;
    }
}

TEST(EngineLimits, TheSummaryAndCaptionFollowTheCounts)
{
    PodCheckInput ramps;
    for (int i = 0; i < 120; ++i)
        ramps.objects.push_back(Object(i + 1, kObjectRamp));
    PodCheckReport report;
    RunPodChecks(ramps, report);
    EXPECT_EQ(PodCheckCaption(report), "Write POD - problems found");
    // The number in brackets counts messages, not objects: 120 ramps are one broken limit and so
    // one problem.
    EXPECT_EQ(PodCheckSummary(report),
              "The game engine would crash, quit or overrun memory on this track (1 "
              "problem). The game shows its players no load warnings at all, so this is the "
              "only warning you will get.");
    PodCheckInput boxes;
    for (int i = 0; i < 25; ++i)
        boxes.objects.push_back(Object(i + 1, kObjectCheckpoint));
    // The report from the ramps is used again. RunPodChecks has to clear it first, or the old
    // error would keep the caption at "problems found" instead of "warnings".
    RunPodChecks(boxes, report);
    EXPECT_EQ(PodCheckCaption(report), "Write POD - warnings");
    EXPECT_NE(PodCheckSummary(report).find("(1 warning). "), std::string::npos);
}

TEST(EngineLimits, ClassicObjectLimitAndLightLists)
{
    // The two sides of the limit: 4,509 objects pass and 4,510 give one error.
    for (int count : {4509, 4510}) {
        PodCheckInput in;
        for (int i = 0; i < count; ++i)
            in.objects.push_back(Object(i + 1, kObjectDefault));
        PodCheckReport report;
        RunPodChecks(in, report);
        EXPECT_EQ(report.errorCount, count == 4510 ? 1 : 0) << count;
    }
    PodCheckInput in;
    // Five lights with the same fault give one message, not five. It names the first four objects
    // and counts the rest, here 5 - 4 = 1.
    for (int i = 0; i < 5; ++i) {
        PodCheckObject light = Object(i + 1, kObjectLight);
        light.lightRadius = 0;
        light.modelFile = "LAMP.BIN";
        in.objects.push_back(light);
    }
    PodCheckReport report;
    RunPodChecks(in, report);
    ASSERT_EQ(report.messages.size(), 1u);
    EXPECT_NE(
        report.messages[0].text.find("Object #1 (LAMP.BIN), Object #2 (LAMP.BIN), Object #3 (LAMP.BIN), "
                                     "Object #4 (LAMP.BIN) and 1 more."),
        std::string::npos)
        << report.messages[0].text;
}

// The report stores 96 messages but counts them all. With at least 151 warnings and one error
// there are 152 or more, so at least 56 are left for the closing line.
TEST(EngineLimits, NinetySixStoredErrorsFirstAndTheRestCounted)
{
    // 150 checkpoints of a drag race, each too low: 150 warnings, plus the
    // checkpoint-box warning; the errors of the race rules come first.
    PodCheckInput in;
    in.raceRulesMode = 1;
    for (int i = 0; i < 150; ++i) {
        PodCheckObject box = Object(i + 1, kObjectCheckpoint);
        box.checkpointNumber = i;
        box.boxHeight = 2;
        in.objects.push_back(box);
    }
    PodCheckReport report;
    RunPodChecks(in, report);
    EXPECT_EQ(report.messages.size(), 96u);
    // Nothing may vanish without being counted: the stored messages and notListed together make up
    // the two totals.
    EXPECT_EQ(report.errorCount + report.warningCount, 96 + report.notListed);
    EXPECT_GE(report.warningCount, 151);
    ASSERT_GT(report.errorCount, 0);
    // Errors are stored ahead of warnings, so the flood of checkpoint warnings cannot push out the
    // errors, which matter more.
    for (int i = 0; i < report.errorCount; ++i)
        EXPECT_EQ(report.messages[std::size_t(i)].kind, kPodCheckError);
    const std::string text = FormatPodCheckReport(report);
    EXPECT_EQ(text.rfind("ERROR  ", 0), 0u);
    std::ostringstream more;
    more << "(" << report.notListed << " more not listed)\r\n";
    // The closing line must be the very end of the text, with its own CR LF, and its number must
    // be the one in the report.
    EXPECT_EQ(text.substr(text.size() - more.str().size()), more.str());
}

// Holds two paths to the same words. The checks run on a snapshot and the assembly is asked to
// write the same track; its refusal must appear in the report once, as the first message, letter
// for letter.
TEST(EngineLimits, WhatThePodAssemblyRefusesComesFirstOnceAndInItsOwnWords)
{
    const struct
    {
        const char* what;
        void (*setUp)(CTrackPOD&);
        const char* start;      // of the assembly's own words
        bool alsoTheReportsOwn; // the report's own check says it in other words too
    } cases[] = {
        {"a drag with one checkpoint box",
         [](CTrackPOD& t) {
             t.SetRaceRules(kRaceRulesDrag, 1);
             auto box = std::make_unique<TrackObject>();
             box->type = kObjectCheckpoint;
             box->height = 20;
             t.objects.Set(0, std::move(box));
         },
         "Race rules: a drag needs at least 4 checkpoints", false},
        {"a wall of one point on a drag track",
         [](CTrackPOD& t) {
             t.SetRaceRules(kRaceRulesDrag, 1);
             const int wall = t.walls.AddWall("fence");
             t.walls.InsertPoint(wall, -1, 100 * 256, 100 * 256);
         },
         "Race rules: wall \"fence\": it has 1 point(s), at least 2 are needed", true},
        {"a track file name of 21 characters", [](CTrackPOD& t) { t.worldName = "ABCDEFGHIJKLMNOPQRSTU"; },
         "The track file name \"ABCDEFGHIJKLMNOPQRSTU\" is 21 characters", false},
    };
    // The process id keeps test programs that run at the same time out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("ormel-refusals-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CTrackPOD track;
        track.ResetToNewTrack();
        c.setUp(track);
        PodCheckReport report;
        // Taken before the write is tried, as a user would see it: the report has to predict the
        // refusal without having built anything.
        RunPodChecks(SnapshotTrackForPodChecks(track, ""), report);

        // What the assembly itself says when it is asked to write the track.
        PodWriteOptions options;
        options.scratchFolder = folder.string();
        PodWriteResult written;
        EXPECT_FALSE(WriteTrackPod(track, (folder / "X.POD").string(), options, written));
        EXPECT_TRUE(written.Refused());
        EXPECT_EQ(written.notices.size(), 1u);
        const std::string refusal = written.notices.empty() ? std::string() : written.notices[0].text;
        // A failed expectation does not end the case, so the first notice is touched only if there
        // is one.
        if (!written.notices.empty()) {
            EXPECT_EQ(written.notices[0].caption, "Cannot build the pod");
            EXPECT_EQ(refusal.rfind(c.start, 0), 0u) << refusal;
        }
        // A refused write must leave nothing under the target name, not even an unfinished pod.
        EXPECT_FALSE(std::filesystem::exists(folder / "X.POD"));

        EXPECT_EQ(report.refusalCount, 1);
        EXPECT_FALSE(report.messages.empty());
        if (report.messages.empty())
            continue;
        EXPECT_TRUE(report.messages[0].refusal);
        EXPECT_EQ(report.messages[0].kind, kPodCheckError);
        EXPECT_EQ(report.messages[0].text, refusal);
        int same = 0;
        int errors = 0;
        for (const PodCheckMessage& m : report.messages) {
            // Each comparison adds 1 when it is true. Counting the messages with the refusal's
            // text shows that it is neither missing nor repeated further down.
            same += m.text == refusal;
            errors += m.kind == kPodCheckError;
            // Compares addresses to leave out the first message: that one is the refusal, and no
            // other may be marked as one.
            if (&m != &report.messages[0]) {
                EXPECT_FALSE(m.refusal) << m.text;
            }
        }
        EXPECT_EQ(same, 1);
        EXPECT_EQ(errors, report.errorCount);
        // Just the wall case has a second error, from the report's own check of the same wall in
        // other words. In the other two cases the refusal stands alone.
        EXPECT_EQ(report.errorCount > 1, c.alsoTheReportsOwn);
        // The words "Cannot build the pod: " are added when the report is formatted. The stored
        // text stays bare, so it can be compared with the notice directly.
        EXPECT_EQ(FormatPodCheckReport(report).rfind("ERROR  Cannot build the pod: " + refusal, 0), 0u);
        EXPECT_EQ(PodCheckSummary(report).rfind("The pod cannot be built from this track: mend the problem "
                                                "marked \"Cannot build the pod\" and write again",
                                                0),
                  0u)
            << PodCheckSummary(report);
        EXPECT_EQ(PodCheckCaption(report), "Write POD - problems found");
    }
    std::error_code ec;
    // The overload with an error code does not throw, so a folder that cannot be removed does not
    // fail the test.
    std::filesystem::remove_all(folder, ec);
}

// The refusal is put straight into the input, so this covers its place among many other messages
// and not how it came about. It takes one of the stored places and counts as an error in the
// totals.
TEST(EngineLimits, ARefusalIsStoredEvenBehindNinetySixMessages)
{
    // 150 drag checkpoints, each too low: more warnings than the report stores.
    PodCheckInput in;
    in.raceRulesMode = 1;
    for (int i = 0; i < 150; ++i) {
        PodCheckObject box = Object(i + 1, kObjectCheckpoint);
        box.checkpointNumber = i;
        box.boxHeight = 2;
        in.objects.push_back(box);
    }
    in.buildRefusals = {"Terrain mode and height data disagree; export refused."};
    PodCheckReport report;
    RunPodChecks(in, report);
    EXPECT_EQ(report.refusalCount, 1);
    ASSERT_EQ(report.messages.size(), PodCheckReport::kMaxMessages);
    EXPECT_TRUE(report.messages[0].refusal);
    EXPECT_EQ(report.messages[0].text, "Terrain mode and height data disagree; export refused.");
    EXPECT_EQ(int(report.messages.size()) + report.notListed, report.errorCount + report.warningCount);
    bool warnings = false;
    // Once a warning has been seen no error may follow, so the stored list has one boundary:
    // errors first, the refusal at their head, then warnings.
    for (const PodCheckMessage& m : report.messages) {
        warnings = warnings || m.kind == kPodCheckWarning;
        EXPECT_TRUE(m.kind == kPodCheckWarning || !warnings) << "an error after a warning: " << m.text;
    }
}

TEST(WritePodChoiceTexts, LabelsNotesAndThePanelLayout)
{
    // A choice left at its defaults stands for a track without PNG or TGA sources, so there is no
    // saving to offer.
    WritePodChoice choice;
    EXPECT_EQ(FormatOmitCheckLabel(choice), "Omit the legacy .RAW fallback  (no PNG or TGA sources)");
    EXPECT_EQ(FormatOmitNoteText(choice),
              "No texture in this track has a PNG or TGA source, so there is nothing "
              "the legacy fallback could be dropped in favour of.");
    // 5,720 bytes are 5.6 KB and show as 6, not cut down to 5. The two parts are 4,096 and 1,624
    // bytes, shown as 4 KB and 2 KB, so the rounded figures still add up to the rounded total.
    choice.fallbackBytes = 5 * 1024 + 600;
    choice.terrainBytes = 4 * 1024;
    choice.modelBytes = 1024 + 600;
    EXPECT_EQ(FormatOmitCheckLabel(choice), "Omit the legacy .RAW fallback  (saves 6 KB)");
    EXPECT_EQ(FormatOmitSavingText(choice, true), "Saves 6 KB");
    // The saving is shown only when the second argument is true; otherwise the text is empty.
    EXPECT_EQ(FormatOmitSavingText(choice, false), "");
    EXPECT_EQ(
        FormatOmitNoteText(choice).rfind("The .RAW/.ACT fallback is 6 KB of this pod (2 KB model art, 4 KB "
                                         "terrain).",
                                         0),
        0u);
    EXPECT_EQ(FormatFallbackExplanation(choice),
              "This track's .RAW/.ACT fallback is 6 KB of the pod you are about "
              "to write - 2 KB of model art and 4 KB of terrain.");
    // Once disabled, the choice's own note replaces the calculated text, and no saving is shown
    // although the byte counts are still set.
    choice.disabled = true;
    choice.note = "More than 20 checkpoints: only new builds can load this track, so it is written as .SI2.";
    EXPECT_EQ(FormatOmitNoteText(choice), choice.note);
    EXPECT_EQ(FormatOmitSavingText(choice, true), "");

    // The saving text begins where the check box ends, at 26, so the two cannot overlap. The note
    // ends at 17 + 34 = 51, and the panel adds 10 below it to reach 61.
    const PodSavePanelLayout layout = LayoutPodSavePanel(100, 10, 4, 10, 4, 90, 10, 17, 34);
    EXPECT_EQ(layout.checkRight, 26);
    EXPECT_EQ(layout.savingLeft, 26);
    EXPECT_EQ(layout.savingRight, 90);
    EXPECT_EQ(layout.noteBottom, 51);
    EXPECT_EQ(layout.height, 61);
}

// The label has no length cap such as the one on a report line: the whole note has to appear
// inside the brackets.
TEST(WritePodChoiceTexts, ALongNoteIsKeptWholeInTheCheckLabel)
{
    WritePodChoice choice;
    choice.disabled = true;
    choice.note = "This track is written as a version 6 track (.SI3). Retail Monster Truck Madness 2 and "
                  "Community Patch 3 won't list it; it needs Community Patch 4.";
    EXPECT_EQ(FormatOmitCheckLabel(choice), "Omit the legacy .RAW fallback  (" + choice.note + ")");
}

// One wall and two walls need different wording, and either way the walls are covered by a single
// message and not by one for each wall.
TEST(EngineLimits, WallsOffATrackWithoutWallRulesAreCountedInWords)
{
    for (const auto& [count, words] :
         {std::pair{1, "this track's 1 wall will"}, std::pair{2, "this track's 2 walls will"}}) {
        PodCheckInput in;
        in.raceRulesMode = 0;
        in.walls.resize(std::size_t(count));
        PodCheckReport report;
        RunPodChecks(in, report);
        ASSERT_EQ(report.messages.size(), 1u);
        EXPECT_NE(report.messages[0].text.find(words), std::string::npos) << report.messages[0].text;
    }
}
