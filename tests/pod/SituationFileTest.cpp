/*
 * Checks how a track is written to and read from the text of a situation file. Builder helpers
 * fill a track with fixed values. The writer tests compare its output with golden files or
 * expected lines, and the reader tests feed golden, freshly written or deliberately damaged text
 * back and look at the resulting track. Most reads go through a helper that gives the track no pod
 * directory, so the level file and models named in the text are not found; the last test builds a
 * real pod to cover models that are. Builder values, golden files and reader expectations describe
 * the same tracks, so a change to one has to be carried into the others.
 */
#include "pod/GameText.h"
#include "pod/PodArchive.h"
#include "pod/PodTestSupport.h"
#include "track/TrackPOD.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace podtest;

namespace {

// Puts a new object into the given slot and returns a reference for setting further fields. The
// track owns the object, so the reference lasts no longer than the object stays in its slot. The
// coordinates come in the order x, z, y, unlike AddSegment, which takes x, y, z.
TrackObject& AddObject(CTrackPOD& track, long slot, int type, int32_t x, int32_t z, int32_t y)
{
    auto object = std::make_unique<TrackObject>();
    object->type = type;
    object->x = x;
    object->z = z;
    object->y = y;
    // The reference has to be taken before the move, which leaves the unique_ptr empty.
    TrackObject& o = *object;
    track.objects.Set(slot, std::move(object));
    return o;
}

CourseSegment& AddSegment(CourseList& course, int sx, int sy, int sz, int ex, int ey, int ez, int speed,
                          int width)
{
    // Position -1 adds at the end: the second segment added to the main course is read back as
    // segment 1.
    CourseSegment& s = *course.InsertSegment(-1);
    s.startX = sx;
    s.startY = sy;
    s.startZ = sz;
    s.endX = ex;
    s.endY = ey;
    s.endZ = ez;
    s.cSpeedLimit = speed;
    s.cTrackWidth = width;
    return s;
}

// A model file of no vertices and no facets.
std::vector<uint8_t> EmptyModelFile()
{
    std::vector<uint8_t> bin(64, 0);
    bin[0] = 20;
    return bin;
}

// The tracks the golden situation files describe.
void MakeClassicTrack(CTrackPOD& track, bool mtm2)
{
    track.worldName = "HILLS";
    track.trackName = "Hill Run";
    track.locale = "Ormelville USA";
    track.browseBitmapName.clear();
    track.iconBitmapName.clear();
    track.raceType = kRaceCircuit;
    track.gameFlags = mtm2 ? 1 : 0;
    track.soundTheme = 14;
    track.weatherMask = 0xFFFF;
    // Starts at 2 because trucks 0 and 1 get their own names below.
    for (int i = 2; i < CTrackPOD::kTruckCount; ++i)
        track.trucks[static_cast<std::size_t>(i)].SetFileName("T" + std::to_string(i) + ".TRK");
    track.trucks[0].SetFileName("YOURS.TRK");
    TruckEntry& ram = track.trucks[1];
    ram.SetFileName("RAM.TRK");
    ram.x = 100;
    ram.y = 10;
    ram.z = 200;
    ram.psi = 1.5f;
    ram.courseToFollow = 2;

    // Slot 0 holds the ramp, which is also where it reads back. Its position, fractions and
    // velocities all differ from one another, so swapped axes would show up in the reader test.
    TrackObject& ramp = AddObject(track, 0, kObjectRamp, 640, 1280, 10);
    ramp.xFraction = 128;
    ramp.theta = 0.5f;
    ramp.psi = 0.25f;
    ramp.SetModelName("MODELS\\RAMP.BIN");
    ramp.mass = 100.0f;
    ramp.bvel[0] = 1.0f; // x
    ramp.bvel[1] = 2.0f; // y
    ramp.bvel[2] = 3.0f; // vertical
    TrackObject& tree = AddObject(track, 1, kObjectTree, 64, 64, 5);
    tree.length = 10;
    tree.width = 20;
    tree.height = 30;
    tree.flags = 2;
    tree.priority = 1;
    // Slot 2 is left empty on purpose. The file does not record the gap, so the reader test finds
    // this object in slot 2 rather than 3.
    TrackObject& crush = AddObject(track, 3, kObjectTopCrush, 128, 256, 20);
    crush.yFraction = 64;
    crush.SetModelName("MODELS\\CRUSH.BIN");
    crush.cabOffset[0] = 1; // x
    crush.cabOffset[1] = 2; // z
    crush.cabOffset[2] = 3; // y

    AddSegment(track.mainCourse, 100, 5, 200, 300, 6, 400, 50, 16);
    // Starts at 300, 6, 400, the point where the first segment ends.
    AddSegment(track.mainCourse, 300, 6, 400, 500, 7, 600, 0, 20);
    // Extended course 0 stays null while course 1 has one segment, so a reader that packed the
    // courses together would be caught.
    track.extendedCourses[1] = std::make_unique<CourseList>();
    AddSegment(*track.extendedCourses[1], 10, 1, 20, 30, 2, 40, 1, 16);

    if (mtm2) {
        // The name is 11 characters long and the buffer is 32 zero bytes, so the copied text is
        // followed by zeros.
        std::vector<uint8_t> reference(32, 0);
        std::memcpy(reference.data(), "STOCK03.BMP", 11);
        track.iconBitmap = platform::MakeBlob(reference);
        track.backdropModel = std::make_unique<CTrackModel>();
        // A fatal assertion leaves only this helper, not the test that called it. It also needs a
        // function returning void, which is why the builders fill a track passed in rather than
        // return one.
        ASSERT_TRUE(track.backdropModel->LoadFromBytes(EmptyModelFile(), "MODELS\\SKY.BIN"));
    }
}

void MakeVersion6Track(CTrackPOD& track)
{
    // The first argument selects a version 6 track; the reader tests pass the same flag, or the
    // original's IsVersion6Track(), to the track they read into.
    ASSERT_TRUE(track.SetWorldSize(true, 256, false));
    track.worldName = "TALLPEAK";
    for (int i = 0; i < CTrackPOD::kTruckCount; ++i)
        track.trucks[static_cast<std::size_t>(i)].SetFileName("V" + std::to_string(i) + ".TRK");
    track.trackName = "Tall Peak";
    track.raceType = kRaceRumble;
    track.gameFlags = 1;
    track.soundTheme = 3;
    track.weatherMask = 7;
    // The objects sit in slots 0, 5 and 9 and read back in slots 0, 1 and 2, so the gaps show that
    // slots follow file order.
    AddObject(track, 0, kObjectLight, 64, 64, 0);
    TrackObject& fog = AddObject(track, 5, kObjectFog, 128, 128, 0);
    fog.width = 40;
    fog.length = 50;
    fog.height = 60;
    AddObject(track, 9, kObjectCheckpoint, 192, 192, 0).psi = 0.75f;
    track.cylinderCount = 2;
    track.AppendCylinderLine("cylA");
    track.AppendCylinderLine("cylB");
    track.stadiumFlag = true;
    track.stadiumX = 100;
    track.stadiumZ = 110;
    track.stadiumSx = 20;
    track.stadiumSz = 22;
    track.backdropModel = std::make_unique<CTrackModel>();
    // Reset gives the model its name without loading a file. That is enough here, because an
    // arena's stadium line names its model even when the model was never read.
    track.backdropModel->Reset("MODELS\\ARENA.BIN");
}

std::string AsText(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Stops at the first line that differs and reports its number, counted from 1. Both texts are cut
// at CR LF, so a lone line feed stays inside a line and shows up as a difference.
void ExpectSameLines(const std::string& written, const std::string& golden)
{
    // Line by line first, so a difference is shown where it is.
    std::size_t a = 0, b = 0;
    int line = 1;
    while (a < written.size() && b < golden.size()) {
        const std::size_t ea = written.find("\r\n", a), eb = golden.find("\r\n", b);
        // On a last line without CR LF the find gives npos; npos minus the start is still at least
        // the length left, so substr takes the rest of the text.
        ASSERT_EQ(written.substr(a, ea - a), golden.substr(b, eb - b)) << "line " << line;
        if (ea == std::string::npos || eb == std::string::npos)
            break;
        a = ea + 2;
        b = eb + 2;
        ++line;
    }
    // Catches what the loop cannot, such as one text ending while the other still has lines.
    EXPECT_EQ(written, golden);
}

struct GoldenCase
{
    const char* file;
    int kind; // 0 MTM1, 1 MTM2, 2 version 6
};

class SituationGolden : public ::testing::TestWithParam<GoldenCase>
{
};

TEST_P(SituationGolden, WriterMatchesTheLayoutByteForByte)
{
    CTrackPOD track;
    if (GetParam().kind == 2)
        MakeVersion6Track(track);
    else
        MakeClassicTrack(track, GetParam().kind == 1);
    platform::ByteWriter out;
    // Six bytes already in the writer show that WriteSituationFile returns the size of its own
    // output and not the writer's total. They are cut off again with substr(6) before the
    // comparison.
    out.WriteBytes(Bytes("prefix"));
    const std::size_t written = track.WriteSituationFile(out);
    const std::vector<uint8_t> golden = ReadDataFile(GetParam().file);
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(written, golden.size());
    ExpectSameLines(AsText(out.Bytes()).substr(6), AsText(golden));
}

INSTANTIATE_TEST_SUITE_P(Kinds, SituationGolden,
                         ::testing::Values(GoldenCase{"situation-mtm1.sit", 0},
                                           GoldenCase{"situation-mtm2.si2", 1},
                                           GoldenCase{"situation-v6.si3", 2}));

// The stadium and backdrop sections name a model only when the pod holds it,
// except an arena's stadium line, which the arena needs.
TEST(SituationWriter, TheBackdropSectionNamesOnlyAModelThePodHolds)
{
    // With a backdrop count of 0 the name line is still written but empty, which is the final
    // empty string here.
    const std::vector<std::string> none = {"*** Stadium ***",
                                           "stadiumFlag,stadiumModelName",
                                           "0,none",
                                           "*** Backdrop ***",
                                           "backdropType,backdropCount",
                                           "0,0",
                                           "backdropModelName",
                                           ""};
    // An arena puts its model on the stadium line, so the backdrop count stays 0 and the backdrop
    // name stays empty, whether or not the model was read.
    const std::vector<std::string> arena = {"*** Stadium ***",
                                            "!stadiumFlag,x,z,sx,sz,stadiumModelName",
                                            "1,100,110,20,22,RING.BIN",
                                            "*** Backdrop ***",
                                            "backdropType,backdropCount",
                                            "0,0",
                                            "backdropModelName",
                                            ""};
    const struct
    {
        const char* what;
        bool arena;
        int backdrop; // 0 none, 1 a name only, 2 a name and its file
        std::vector<std::string> lines;
    } cases[] = {
        {"no backdrop", false, 0, none},
        {"a backdrop whose file was never read", false, 1, none},
        {"a backdrop read",
         false,
         2,
         {"*** Stadium ***", "stadiumFlag,stadiumModelName", "0,none", "*** Backdrop ***",
          "backdropType,backdropCount", "0,1", "backdropModelName", "RING.BIN"}},
        {"an arena whose model was never read", true, 1, arena},
        {"an arena read", true, 2, arena},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CTrackPOD track;
        track.ResetToNewTrack();
        track.gameFlags = 1;
        track.stadiumFlag = c.arena;
        track.stadiumX = 100;
        track.stadiumZ = 110;
        track.stadiumSx = 20;
        track.stadiumSz = 22;
        // Case 1 stops after Reset, leaving a model with a name but no file contents; case 2 also
        // loads the bytes. That difference decides whether the backdrop section names the model.
        if (c.backdrop > 0) {
            track.backdropModel = std::make_unique<CTrackModel>();
            track.backdropModel->Reset("MODELS\\RING.BIN");
            if (c.backdrop == 2) {
                ASSERT_TRUE(track.backdropModel->LoadFromBytes(EmptyModelFile(), "MODELS\\RING.BIN"));
            }
        }
        platform::ByteWriter out;
        const std::size_t written = track.WriteSituationFile(out);
        const std::string text = AsText(out.Bytes());
        ASSERT_EQ(written, text.size());
        // The sections ahead of the stadium are skipped here; the golden tests compare them.
        std::size_t start = text.find("*** Stadium ***\r\n");
        ASSERT_NE(start, std::string::npos);
        std::vector<std::string> lines;
        // Splits at each CR LF. An empty name line shows as two CR LF in a row: the second is
        // found right at start, an empty string is pushed, and start moves on by 2.
        for (std::size_t end = text.find("\r\n", start); end != std::string::npos;
             end = text.find("\r\n", start)) {
            lines.push_back(text.substr(start, end - start));
            start = end + 2;
        }
        EXPECT_EQ(start, text.size()) << "the file ends with its last line's CR LF";
        EXPECT_EQ(lines, c.lines);
    }
}

// Reads bare situation text by treating the whole buffer as one entry, from offset 0 to the file's
// size. The track's podDirectory is not filled, so lookups of the level file and models find
// nothing. The file and stream are gone when this returns, so callers can look only at what the
// track has kept.
void ReadSituation(CTrackPOD& track, const std::vector<uint8_t>& bytes)
{
    PodFile file;
    file.OpenBytes(bytes);
    PodEntryStream in(file, 0, file.Size());
    track.ReadSituationFile(in);
}

TEST(SituationReader, ReadsTheClassicGoldenBack)
{
    CTrackPOD track;
    ReadSituation(track, ReadDataFile("situation-mtm2.si2"));
    EXPECT_EQ(track.worldName, "") << "the level file is not in the pod";
    EXPECT_EQ(track.trackName, "Hill Run");
    EXPECT_TRUE(track.IsMTM2());
    EXPECT_EQ(track.soundTheme, 14);
    EXPECT_EQ(track.weatherMask, 0xFFFFu);
    EXPECT_EQ(track.trucks[0].GetFileName(), "YOURS.TRK");
    const TruckEntry& ram = track.trucks[1];
    EXPECT_EQ(ram.GetFileName(), "RAM.TRK");
    EXPECT_EQ(ram.x, 100);
    EXPECT_EQ(ram.y, 10);
    EXPECT_EQ(ram.z, 200);
    EXPECT_FLOAT_EQ(ram.psi, 1.5f);
    EXPECT_EQ(ram.courseToFollow, 2);

    const TrackObject* ramp = track.objects.Get(0);
    ASSERT_TRUE(ramp);
    EXPECT_EQ(ramp->type, kObjectRamp);
    EXPECT_EQ(ramp->x, 640);
    EXPECT_EQ(ramp->xFraction, 128);
    EXPECT_EQ(ramp->z, 1280);
    EXPECT_EQ(ramp->y, 10);
    // The builder set MODELS\RAMP.BIN; the name comes back without its folder.
    EXPECT_EQ(ramp->GetModelName(), "RAMP.BIN");
    EXPECT_FLOAT_EQ(ramp->bvel[0], 1.0f);
    EXPECT_FLOAT_EQ(ramp->bvel[1], 2.0f);
    EXPECT_FLOAT_EQ(ramp->bvel[2], 3.0f);
    const TrackObject* tree = track.objects.Get(1);
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->type, kObjectTree);
    EXPECT_EQ(tree->length, 10);
    EXPECT_EQ(tree->width, 20);
    EXPECT_EQ(tree->height, 30);
    EXPECT_EQ(tree->flags, 2);
    EXPECT_EQ(tree->priority, 1);
    const TrackObject* crush = track.objects.Get(2);
    ASSERT_TRUE(crush) << "objects take slots in file order";
    EXPECT_EQ(crush->type, kObjectTopCrush);
    EXPECT_EQ(crush->y, 20);
    EXPECT_EQ(crush->yFraction, 64);
    EXPECT_EQ(crush->cabOffset[0], 1);
    EXPECT_EQ(crush->cabOffset[1], 2);
    EXPECT_EQ(crush->cabOffset[2], 3);
    EXPECT_EQ(crush->GetModelName(), "CRUSH.BIN");
    EXPECT_TRUE(crush->GetCabModelName().empty());

    ASSERT_EQ(track.mainCourse.GetCount(), 2);
    const CourseSegment* s = track.mainCourse.GetSegment(1);
    EXPECT_EQ(s->startX, 300);
    EXPECT_EQ(s->startY, 6);
    EXPECT_EQ(s->endZ, 600);
    EXPECT_EQ(s->cTrackWidth, 20);
    EXPECT_FALSE(track.extendedCourses[0]);
    ASSERT_TRUE(track.extendedCourses[1]);
    EXPECT_EQ(track.extendedCourses[1]->GetCount(), 1);
    EXPECT_FALSE(track.stadiumFlag);
    EXPECT_FALSE(track.backdropModel) << "the backdrop model is not in the pod";
    // Zero means that no section claimed more objects than were found in it.
    EXPECT_EQ(track.loadCounters.missingObjects, 0);
}

TEST(SituationReader, ReadsTheVersion6GoldenBack)
{
    CTrackPOD track;
    ReadSituation(track, ReadDataFile("situation-v6.si3"));
    EXPECT_EQ(track.raceType, kRaceRumble);
    EXPECT_EQ(track.weatherMask, 7u);
    const TrackObject* light = track.objects.Get(0);
    ASSERT_TRUE(light);
    EXPECT_EQ(light->type, kObjectLight);
    // The builder sets no light values, so 3.5 is a default and not a number it chose. The same
    // goes for the fog's wisps below.
    EXPECT_FLOAT_EQ(light->light.coneBase, 3.5f);
    const TrackObject* fog = track.objects.Get(1);
    ASSERT_TRUE(fog);
    EXPECT_EQ(fog->type, kObjectFog);
    EXPECT_EQ(fog->width, 40);
    EXPECT_EQ(fog->length, 50);
    EXPECT_EQ(fog->height, 60);
    EXPECT_FLOAT_EQ(fog->fog.wisps, 0.5f);
    const TrackObject* checkpoint = track.objects.Get(2);
    ASSERT_TRUE(checkpoint);
    EXPECT_EQ(checkpoint->checkpointNumber, 0);
    EXPECT_EQ(track.cylinderCount, 2);
    // The builder appended both lines without line ends; each comes back with CR LF after it.
    EXPECT_EQ(track.GetCylinderLines(), "cylA\r\ncylB\r\n");
    EXPECT_FALSE(track.stadiumFlag) << "set only when the stadium model is found";
    // The stadium's numbers are kept even though the flag stays false for want of the model.
    EXPECT_EQ(track.stadiumX, 100);
    EXPECT_EQ(track.stadiumSz, 22);
}

TEST(SituationReader, RoundTripsThroughTheWriter)
{
    CTrackPOD original;
    MakeVersion6Track(original);
    platform::ByteWriter out;
    original.WriteSituationFile(out);
    CTrackPOD track;
    ASSERT_TRUE(track.SetWorldSize(true, 256, false));
    ReadSituation(track, out.Bytes());
    platform::ByteWriter again;
    // The read drops the stadium model, its flag and the level name, because no pod holds their
    // files. They are put back by hand so that the second output can equal the first; everything
    // else has to come from the text.
    track.backdropModel = std::make_unique<CTrackModel>();
    track.backdropModel->Reset("MODELS\\ARENA.BIN");
    track.stadiumFlag = true;
    track.worldName = original.worldName;
    track.WriteSituationFile(again);
    EXPECT_EQ(AsText(again.Bytes()), AsText(out.Bytes()));
}

// A file the writer makes reads back without a word but those naming the
// level file and the stadium's model, which these pods do not hold: a backdrop of count 0, an arena,
// every kind of object, a box with a model and sounds, lights and fogs. Each
// values line is where the reader looks for it, and the empty names the
// writer leaves (the backdrop's, with a count of 0 or a stadium) are names.
TEST(SituationReader, AFileTheWriterMadeReadsBackWithoutAWord)
{
    const struct
    {
        const char* what;
        // A plain function pointer, so the lambdas below must not capture anything;
        // MakeVersion6Track fits as it is.
        void (*make)(CTrackPOD& track);
    } cases[] = {
        {"a classic track without a backdrop", [](CTrackPOD& track) { MakeClassicTrack(track, false); }},
        {"a classic track with a backdrop", [](CTrackPOD& track) { MakeClassicTrack(track, true); }},
        {"an arena of a version-6 track with a light and a fog", MakeVersion6Track},
        {"a box with a model and sounds, a light and a fog with models",
         [](CTrackPOD& track) {
             MakeClassicTrack(track, true);
             TrackObject& sign = AddObject(track, 7, kObjectSign, 320, 320, 0);
             sign.SetModelName("MODELS\\SIGN.BIN");
             sign.SetImpactSound("HIT1.WAV");
             sign.SetContinuousSound("HUM1.WAV");
             AddObject(track, 8, kObjectLight, 384, 384, 0).SetModelName("MODELS\\LAMP.BIN");
             AddObject(track, 9, kObjectFog, 448, 448, 0).SetModelName("MODELS\\MIST.BIN");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CTrackPOD original;
        c.make(original);
        platform::ByteWriter out;
        original.WriteSituationFile(out);
        // The same text is read twice, once with CR LF and once with bare line feeds, and has to
        // load the same way.
        for (const bool lineFeeds : {false, true}) {
            SCOPED_TRACE(lineFeeds ? "line feeds" : "CR LF");
            std::string text = AsText(out.Bytes());
            // Each pass erases just the CR, so the line feed moves to position at and the search
            // goes on from there.
            if (lineFeeds)
                for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
                    text.erase(at, 1);
            CTrackPOD track;
            ASSERT_TRUE(track.SetWorldSize(original.IsVersion6Track(), 256, false));
            ReadSituation(track, std::vector<uint8_t>(text.begin(), text.end()));
            // Keeps the warnings other than the two expected ones. The level file's is recognised
            // by a phrase within it, the stadium's by its whole text, so rewording either message
            // makes this test fail. The object models are not in the pod either, and no warning is
            // expected for them.
            std::vector<std::string> told;
            for (const std::string& warning : track.GetLoadWarnings())
                if (warning.find(" the level file ") == std::string::npos &&
                    warning != "The situation file's Stadium section names the stadium model \"ARENA.BIN\", "
                               "which the pod does not hold, so the stadium was not loaded.")
                    told.push_back(warning);
            // Comparing with an empty vector, instead of asking for empty(), prints the stray
            // warnings when the test fails.
            EXPECT_EQ(told, std::vector<std::string>());
            // Only the number of filled slots is compared, since objects may read back in other
            // slots than they were written from.
            EXPECT_EQ(track.objects.CountFilled(), original.objects.CountFilled());
        }
    }
}

// Gives the MTM1 form of the classic track, freshly written, as the base text that the tests below
// damage or extend.
std::string ClassicText()
{
    CTrackPOD track;
    MakeClassicTrack(track, false);
    platform::ByteWriter out;
    track.WriteSituationFile(out);
    return AsText(out.Bytes());
}

// Changes the first occurrence only. If the text to replace is not there, the test fails instead
// of quietly going on with undamaged input.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

TEST(SituationReader, DamagedFilesAreReadLeniently)
{
    const std::string text = ClassicText();
    {
        // An unknown header label stops the reader; what came before stays.
        CTrackPOD track;
        ReadSituation(track, Bytes(Replace(text, "Race Track Locale", "Race Track Place")));
        EXPECT_EQ(track.trackName, "Hill Run");
        EXPECT_EQ(track.locale, "Ormelville USA");
        // Reading stopped in the header, before the vehicles, so truck 1 still has the name that a
        // new track gives it.
        EXPECT_EQ(track.trucks[1].GetFileName(), CTrackPOD().trucks[1].GetFileName());
        EXPECT_FALSE(track.objects.Get(0));
    }
    {
        // A count larger than the section holds.
        CTrackPOD track;
        // Four ramps are claimed and one is there, so three are missing. The missing ones take up
        // no slots: the tree follows the ramp in slot 1.
        ReadSituation(track, Bytes(Replace(text, "*** Ramps ***\r\n1\r\n", "*** Ramps ***\r\n4\r\n")));
        EXPECT_EQ(track.loadCounters.missingObjects, 3);
        ASSERT_TRUE(track.objects.Get(1));
        EXPECT_EQ(track.objects.Get(1)->type, kObjectTree) << "the boxes are read normally";
    }
    {
        // Ramps claimed but the boxes follow straight away.
        const std::size_t ramps = text.find("*** Ramps ***");
        const std::size_t boxes = text.find("*** Boxes ***");
        // The cut removes the only ramp record, so all three claimed ramps are missing and the
        // tree moves up to slot 0.
        std::string cut = text.substr(0, ramps) + "*** Ramps ***\r\n3\r\n" + text.substr(boxes);
        CTrackPOD track;
        ReadSituation(track, Bytes(cut));
        EXPECT_EQ(track.loadCounters.missingObjects, 3);
        ASSERT_TRUE(track.objects.Get(0));
        EXPECT_EQ(track.objects.Get(0)->type, kObjectTree);
    }
    {
        // More objects than a classic track holds.
        CTrackPOD track;
        ReadSituation(track, Bytes(Replace(text, "*** Boxes ***\r\n1\r\n", "*** Boxes ***\r\n5000\r\n")));
        // One ramp and 5000 claimed boxes make 5001 objects for 4096 slots, so 905 are dropped.
        // The count comes from the number claimed, as the text has just one box record.
        EXPECT_EQ(track.loadCounters.droppedObjects, 5001 - 4096);
    }
    {
        // A file that ends inside the boxes leaves every later section empty.
        const std::string cut = text.substr(0, text.find("!type,flags"));
        CTrackPOD track;
        ReadSituation(track, Bytes(cut));
        EXPECT_TRUE(track.objects.Get(1));
        EXPECT_EQ(track.mainCourse.GetCount(), 0);
        EXPECT_FALSE(track.objects.Get(2));
    }
    {
        // Huge counts never make the reader run on past the file.
        std::string huge =
            Replace(text, "c1Count,course_direction\r\n2,0", "c1Count,course_direction\r\n2147483647,0");
        huge = Replace(huge, "*** Vehicles ***\r\n8", "*** Vehicles ***\r\n12");
        CTrackPOD track;
        ReadSituation(track, Bytes(huge));
        EXPECT_EQ(track.mainCourse.GetCount(), 2) << "the main course ends at the extended courses' line";
        ASSERT_TRUE(track.extendedCourses[1]);
        EXPECT_EQ(track.extendedCourses[1]->GetCount(), 1) << "the extended course keeps its own segment";
        EXPECT_EQ(track.trucks[8].GetFileName(), "T8.TRK");
        EXPECT_EQ(track.objects.Get(0)->type, kObjectRamp) << "vehicles past the eighth are passed over";
    }
    {
        // Without the ambient lines the track is read as MTM1.
        CTrackPOD track;
        track.gameFlags = 0;
        ReadSituation(track, Bytes(text));
        EXPECT_FALSE(track.IsMTM2());
    }
}

TEST(SituationReader, FogAndLightLinesKeepDefaultsForMissingValues)
{
    const std::string text = ClassicText();
    // A fog record whose last line has two values, 10 and 20, where a full line has more. It goes
    // in ahead of the tree with the box count raised to 2, so the ramp is in slot 0, the fog in 1
    // and the tree in 2.
    const std::string fogBox =
        "*********************************************\r\nipos\r\n1,2,3\r\ntheta,phi,psi\r\n0,0,0\r\n"
        "length,width,height\r\n7,8,9\r\nmass\r\n0\r\nbvel\r\n0,0,0\r\np,q,r\r\n0,0,0\r\n!type,flags\r\n14,"
        "0\r\n"
        "priority\r\n0\r\n@sound effect entries\r\nNULL.WAV\r\nNULL.WAV\r\n0,0\r\n"
        "Ffog w,l,h\r\n10,20\r\n";
    const std::string patched = Replace(text, "*** Boxes ***\r\n1\r\n", "*** Boxes ***\r\n2\r\n" + fogBox);
    CTrackPOD track;
    ReadSituation(track, Bytes(patched));
    const TrackObject* fog = track.objects.Get(1);
    ASSERT_TRUE(fog);
    EXPECT_EQ(fog->type, kObjectFog);
    EXPECT_FLOAT_EQ(fog->fog.width, 10.0f);
    EXPECT_FLOAT_EQ(fog->fog.length, 20.0f);
    EXPECT_FLOAT_EQ(fog->fog.wisps, 0.0f) << "legacy default";
    // The record's length,width,height line is 7,8,9, so the width kept is 8. The fog line's own
    // width of 10 goes into the separate fog.width.
    EXPECT_EQ(fog->width, 8) << "h is not above 0, so the size is kept";
    ASSERT_TRUE(track.objects.Get(2));
    EXPECT_EQ(track.objects.Get(2)->type, kObjectTree);
}

TEST(GameText, LenientNumbersAndFields)
{
    // Leading blanks are skipped and parsing stops at the first character that does not fit. Text
    // without digits gives 0, and an integer too large is held at INT32_MAX.
    EXPECT_EQ(ParseLenientInt("  -12abc"), -12);
    EXPECT_EQ(ParseLenientInt("x"), 0);
    EXPECT_EQ(ParseLenientInt("99999999999"), INT32_MAX);
    EXPECT_DOUBLE_EQ(ParseLenientReal(" 1.5e2,"), 150.0);
    // Reals differ from integers here: a value that is not finite, by name or by overflow, becomes
    // 0 and is not held at a limit.
    EXPECT_DOUBLE_EQ(ParseLenientReal("nan"), 0.0);
    EXPECT_DOUBLE_EQ(ParseLenientReal("1e999"), 0.0);
    // Returns what follows the first comma, not the field before it, so repeated calls step
    // through a line; without a comma the result is empty.
    EXPECT_EQ(NextCommaField("a,b,c"), "b,c");
    EXPECT_EQ(NextCommaField("abc"), "");

    TrackObject o;
    o.y = 100;
    o.yFraction = 64;
    o.x = 3;
    o.xFraction = 128;
    o.z = 0;
    std::string line;
    std::array<std::string, 3> slots;
    FormatObjectPosition(o, &line, &slots);
    // Fractions are in 256ths. x is halved, (3 + 128/256) / 2 = 1.75, while y is doubled, (100 +
    // 64/256) * 2 = 200.5. The line ends in CR LF; the separate slots do not.
    EXPECT_EQ(line, "1.750000,200.500000,0.000000\r\n");
    EXPECT_EQ(slots[1], "200.500000");
    std::string heading;
    o.psi = -1.25f;
    // A null first output is accepted, and the heading alone is psi.
    FormatObjectAngles(o, nullptr, &heading);
    EXPECT_EQ(heading, "-1.250000");
}

// A top crush read from a pod shows its cab, its base riding as the cab
// pointer, as a project load binds it; without its cab in the pod it shows
// its base, and without its base it has no cab pointer.
TEST(SituationReader, ATopCrushFromAPodShowsItsCabWithItsBaseAsTheCabPointer)
{
    const std::string box = "*********************************************\r\n";
    const struct
    {
        const char* modelName;
        const char* cabName;
        const char* shown; // the model pointer's model, or none
        const char* under; // the cab pointer's model, or none
    } cases[] = {
        {"BASE.BIN", "CAB.BIN", "MODELS\\CAB.BIN", "MODELS\\BASE.BIN"},
        {"BASE.BIN", "GONECAB.BIN", "MODELS\\BASE.BIN", nullptr},
        {"GONEBASE.BIN", "CAB.BIN", "MODELS\\CAB.BIN", nullptr},
        {"NULL", "CAB.BIN", "MODELS\\CAB.BIN", nullptr},
        {"BASE.BIN", "NULL", "MODELS\\BASE.BIN", nullptr},
    };
    // One record for each case, placed ahead of the top crush already in the text; the count
    // becomes 5 + 1 = 6.
    std::string records;
    for (const auto& c : cases)
        records += box + "ipos\r\n1,2,3\r\nipos2\r\n1,2,3\r\ntheta,phi,psi\r\n0,0,0\r\nmodelName\r\n" +
                   c.modelName + "\r\ncabModelName\r\n" + c.cabName +
                   "\r\nmass\r\n0\r\nbvel\r\n0,0,0\r\np,q,r\r\n0,0,0\r\n";
    const std::string text =
        Replace(ClassicText(), "*** Top Crush ***\r\n1\r\n",
                "*** Top Crush ***\r\n" + std::to_string(std::size(cases) + 1) + "\r\n" + records);
    // The situation file goes in first because it is opened below as directory entry 0.
    std::vector<Item> items{{"WORLD\\TEST.SIT", Bytes(text)}};
    // Only these two models are in the pod, so the GONE names stand for files that cannot be
    // found.
    for (const char* name : {"MODELS\\CAB.BIN", "MODELS\\BASE.BIN"})
        items.push_back({name, EmptyModelFile()});
    PodFile file;
    file.OpenBytes(MakePod(items));
    PodDirectory directory;
    std::string error;
    ASSERT_TRUE(ReadPodDirectory(file, directory, error)) << error;
    CTrackPOD track;
    // The track needs the directory before the read, as it is what lets the model names be found
    // in the pod.
    track.podDirectory = directory.entries;
    PodEntryStream in(file, directory.entries[0]);
    track.ReadSituationFile(in);
    // Skips the ramp and the tree to reach the first top crush. Objects take slots in file order,
    // so from there slot and cases advance together.
    long slot = 0;
    while (slot < CTrackPOD::kObjectSlots &&
           !(track.objects.Get(slot) && track.objects.Get(slot)->type == kObjectTopCrush))
        ++slot;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.modelName) + " / " + c.cabName);
        const TrackObject* crush = track.objects.Get(slot++);
        ASSERT_NE(crush, nullptr);
        ASSERT_EQ(crush->type, kObjectTopCrush);
        // Turns a null model into "(none)", so a missing pointer is compared as text and shown
        // readably on failure.
        auto name = [](const CTrackModel* model) { return model ? model->GetName() : std::string("(none)"); };
        EXPECT_EQ(name(crush->GetModel()), c.shown ? c.shown : "(none)");
        EXPECT_EQ(name(crush->GetCabModel()), c.under ? c.under : "(none)");
    }
}

} // namespace
