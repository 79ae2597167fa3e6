// Cloning a track made with the Kestrav editor from its loose game files.

#include "pod/KestravFixtures.h"

using namespace kestrav;

namespace {

// ---- Whole trees ----

void ExpectSituationContents(const CTrackPOD& track)
{
    // These values come from the fixture's situation text and hold for each kind of tree, so the
    // classic and version 6 tests share this check. The track name is the source's "Hill Run" with
    // a 2 added.
    EXPECT_EQ(track.trackName, "Hill Run2");
    EXPECT_EQ(track.locale, "Muddy Flats");
    EXPECT_EQ(track.raceType, kRaceRally);
    EXPECT_EQ(track.soundTheme, 5);
    EXPECT_EQ(track.weatherMask, 7u);
    EXPECT_TRUE(track.IsMTM2());

    // Entry 0 is the player's own truck; the other vehicles follow from entry 1 under their own
    // numbers.
    EXPECT_EQ(track.trucks[0].GetFileName(), "YOURS.TRK");
    const TruckEntry& v2 = track.trucks[2];
    EXPECT_EQ(v2.GetFileName(), "V2.TRK");
    EXPECT_EQ(v2.x, 40);
    EXPECT_EQ(v2.y, 10);
    EXPECT_EQ(v2.z, 200);
    EXPECT_FLOAT_EQ(v2.psi, 1.5f);
    EXPECT_EQ(v2.courseToFollow, 2);

    // Ramps, boxes and top-crush objects share one run of slots in the order of their sections:
    // two ramps in 0 and 1, six boxes in 2 to 7, one top-crush object in 8. A test that changes a
    // count moves what follows.
    const TrackObject* ramp = track.objects.Get(0);
    // A failed ASSERT returns from this helper only; the test that called it goes on.
    ASSERT_TRUE(ramp);
    EXPECT_EQ(ramp->type, kObjectRamp);
    EXPECT_EQ(ramp->x, 640);
    // A position is split into a whole part and a fraction held in separate fields, so both are
    // checked.
    EXPECT_EQ(ramp->xFraction, 128);
    EXPECT_EQ(ramp->y, 10);
    EXPECT_EQ(ramp->z, 1280);
    EXPECT_FLOAT_EQ(ramp->theta, 0.5f);
    EXPECT_FLOAT_EQ(ramp->psi, 0.25f);
    EXPECT_EQ(ramp->GetModelName(), "RAMP.BIN") << "ramp and box model names are upper-cased";
    EXPECT_FLOAT_EQ(ramp->mass, 100.0f);
    EXPECT_FLOAT_EQ(ramp->bvel[0], 1.0f);
    EXPECT_FLOAT_EQ(ramp->bvel[1], 2.0f);
    EXPECT_FLOAT_EQ(ramp->bvel[2], 3.0f);
    EXPECT_FLOAT_EQ(ramp->r, 0.3f);
    // This ramp has no model name, and its size is the one written in the file.
    const TrackObject* sized = track.objects.Get(1);
    ASSERT_TRUE(sized);
    EXPECT_EQ(sized->length, 40);
    EXPECT_EQ(sized->width, 30);
    EXPECT_EQ(sized->height, 8);
    EXPECT_TRUE(sized->GetModelName().empty());

    // Lights and fogs are read from the Boxes section, so they take box slots, and their extra
    // values land in members of their own.
    const TrackObject* lamp = track.objects.Get(2);
    ASSERT_TRUE(lamp);
    EXPECT_EQ(lamp->type, kObjectLight);
    EXPECT_EQ(lamp->flags, 2);
    EXPECT_EQ(lamp->priority, 1);
    EXPECT_FLOAT_EQ(lamp->light.radius, 80.0f);
    EXPECT_FLOAT_EQ(lamp->light.blue, 0.25f);
    EXPECT_EQ(lamp->light.visibleSource, 2);
    EXPECT_FLOAT_EQ(lamp->light.coneBase, 4.5f);
    EXPECT_EQ(lamp->light.allWeathers, 1);
    const TrackObject* fog = track.objects.Get(3);
    ASSERT_TRUE(fog);
    EXPECT_EQ(fog->type, kObjectFog);
    EXPECT_EQ(fog->width, 40);
    EXPECT_EQ(fog->length, 50);
    EXPECT_EQ(fog->height, 60);
    EXPECT_FLOAT_EQ(fog->fog.visibility, 300.0f);
    EXPECT_EQ(fog->fog.weatherMask, 511u);
    EXPECT_FLOAT_EQ(fog->fog.wisps, 0.5f);

    const TrackObject* rock = track.objects.Get(4);
    const TrackObject* rock2 = track.objects.Get(5);
    ASSERT_TRUE(rock && rock2);
    EXPECT_EQ(rock->GetModelName(), "ROCK");
    EXPECT_EQ(rock->length, 64);
    EXPECT_EQ(rock->width, 64);
    EXPECT_EQ(rock->height, 64) << "a cloned box with a model is 64 ft high";
    EXPECT_EQ(rock->type, 3);
    // Checkpoints are numbered from 0 in the order they are met, whatever slots they take.
    EXPECT_EQ(track.objects.Get(6)->checkpointNumber, 0);
    EXPECT_EQ(track.objects.Get(7)->checkpointNumber, 1);

    const TrackObject* crush = track.objects.Get(8);
    ASSERT_TRUE(crush);
    EXPECT_EQ(crush->type, kObjectTopCrush);
    EXPECT_EQ(crush->y, 20);
    EXPECT_EQ(crush->yFraction, 64);
    EXPECT_EQ(crush->cabOffset[0], 1);
    EXPECT_EQ(crush->cabOffset[1], 2);
    EXPECT_EQ(crush->cabOffset[2], 3);
    EXPECT_EQ(crush->GetModelName(), "crush.bin") << "top-crush names are kept as written";
    EXPECT_TRUE(crush->GetCabModelName().empty());
    EXPECT_EQ(crush->height, 20);
    // 2 + 6 + 1 = 9 objects fill slots 0 to 8, so slot 9 must be empty.
    EXPECT_FALSE(track.objects.Get(9));

    // One empty model per distinct name, in the order first met.
    ASSERT_TRUE(track.models.Get(0) && track.models.Get(1) && track.models.Get(2));
    EXPECT_EQ(track.models.Get(0)->GetName(), "MODELS\\RAMP.BIN");
    EXPECT_EQ(track.models.Get(1)->GetName(), "MODELS\\ROCK");
    EXPECT_EQ(track.models.Get(2)->GetName(), "MODELS\\crush.bin");
    EXPECT_FALSE(track.models.Get(3));
    // Both rocks must point at the same model object; equal names alone would not show that the
    // name was looked up before a model was added.
    EXPECT_EQ(rock->GetModel(), rock2->GetModel());

    // Cylinders are kept as the lines of text they came in, line ends included.
    EXPECT_EQ(track.cylinderCount, 2);
    EXPECT_EQ(track.GetCylinderLines(), "cylA\r\ncylB\r\n");

    ASSERT_EQ(track.mainCourse.GetCount(), 2);
    const CourseSegment* s = track.mainCourse.GetSegment(1);
    EXPECT_EQ(s->startX, 300);
    EXPECT_EQ(s->startY, 6);
    EXPECT_EQ(s->endZ, 600);
    EXPECT_EQ(s->cTrackWidth, 20);
    EXPECT_EQ(track.mainCourse.GetSegment(0)->cSpeedLimit, 50);
    // Index 0 is extended course 1. Its count is 0, and a course without segments is held as a
    // null pointer, not as an empty course. Course 2, at index 1, has one segment.
    EXPECT_FALSE(track.extendedCourses[0]);
    ASSERT_TRUE(track.extendedCourses[1]);
    EXPECT_EQ(track.extendedCourses[1]->GetCount(), 1);

    EXPECT_FALSE(track.stadiumFlag) << "the clone takes no arena";
    EXPECT_FALSE(track.backdropModel);
    EXPECT_TRUE(track.browseBitmapName.empty());
    // The section counts of the fixture match what the sections hold, so nothing may be reported
    // as missing.
    EXPECT_EQ(track.loadCounters.missingObjects, 0);
}

void ExpectLevelContents(const CTrackPOD& track)
{
    // These checks cover the files that the level names. Terrain heights and ground box heights
    // depend on the kind of tree, so the tests check those themselves.
    ASSERT_TRUE(track.terrainTextures.Get(0) && track.terrainTextures.Get(1) && track.terrainTextures.Get(2));
    EXPECT_EQ(track.terrainTextures.Get(0)->GetName(), "ART\\GRASS.RAW");
    EXPECT_EQ(track.terrainTextures.Get(2)->GetName(), "ART\\ROCK.RAW");
    EXPECT_FALSE(track.terrainTextures.Get(0)->HasPixels()) << "pixels come from the Art folder later";
    EXPECT_EQ(track.terrainTextures.Get(0)->GetSurfaceType(), 3);
    EXPECT_EQ(track.terrainTextures.Get(0)->GetGripDepth(), 7);
    EXPECT_EQ(track.terrainTextures.Get(2)->GetSurfaceType(), 12);
    EXPECT_EQ(track.terrainTextures.Get(2)->GetGripDepth(), 5);
    EXPECT_EQ(track.terrainTextures.Get(1)->GetSurfaceType(), 0) << "13 is no surface type";
    EXPECT_EQ(track.terrainTextures.Get(1)->GetGripDepth(), 5);
    EXPECT_FALSE(track.terrainTextures.Get(3));

    EXPECT_EQ(track.terrain.GetTileMap()[0], 0x0102);
    // The record file of a 256-cell world is 458,752 bytes for 65,536 cells, seven bytes to a
    // cell.
    EXPECT_EQ(track.terrain.GetCellRecords()[3], 99);
    EXPECT_EQ(track.lighting.sun.x, -46333);
    EXPECT_EQ(track.lighting.ambient, 32768);
    EXPECT_EQ(track.lighting.lastValue, 255);
    // This is the number under !waterHeight in the level text, the line that the water failure
    // cases replace.
    EXPECT_EQ(track.GetWaterLevel(), 5);

    // The fixture has one ground box, so it takes slot 0 and slot 1 stays empty.
    const GroundBox* box = track.groundBoxes.Get(0);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->cellX, 5u);
    EXPECT_EQ(box->cellZ, 0u);
    EXPECT_EQ(box->textures[0], 2);
    EXPECT_FALSE(track.groundBoxes.Get(1));
}

TEST(KestravClone, ClassicEightBitTrack)
{
    Tree tree(Kind::Classic8);
    CTrackPOD track;
    const Clone clone = CloneTree(track, tree);
    ASSERT_TRUE(clone.ok) << clone.error;
    // The source is HILLS, and HILLS2 is the first name with a number that the tree leaves free.
    EXPECT_EQ(track.worldName, "HILLS2");
    EXPECT_FALSE(track.IsVersion6Track());
    EXPECT_EQ(track.GetWorldCells(), 256);
    EXPECT_EQ(track.terrain.GetMode(), kTerrainTraditional8);
    EXPECT_EQ(track.terrain.GetHeights8()[1], 7);
    EXPECT_EQ(track.terrain.GetHeights8()[2], 100);
    const GroundBox* box = track.groundBoxes.Get(0);
    ASSERT_TRUE(box);
    // Ground box heights are held in 16 bits. A byte from an 8-bit file goes into the high half,
    // so 1 becomes 256 and 3 becomes 768.
    EXPECT_EQ(box->lowHeight, 1 << 8);
    EXPECT_EQ(box->highHeight, 3 << 8);
    ExpectLevelContents(track);
    ExpectSituationContents(track);
}

TEST(KestravClone, ClassicSixteenBitTrack)
{
    Tree tree(Kind::Classic16);
    CTrackPOD track;
    const Clone clone = CloneTree(track, tree);
    ASSERT_TRUE(clone.ok) << clone.error;
    EXPECT_FALSE(track.IsVersion6Track());
    // The mode follows from the size of the height file: 65,536 bytes give 8-bit heights and
    // 131,072 give 16-bit ones.
    EXPECT_EQ(track.terrain.GetMode(), kTerrainFiner16);
    // The pointer is checked first because the next lines read through it.
    ASSERT_TRUE(track.terrain.GetHeights16());
    EXPECT_EQ(track.terrain.GetHeights16()[1], 20000);
    EXPECT_EQ(track.terrain.GetHeights16()[0], 12800);
    ExpectLevelContents(track);
    ExpectSituationContents(track);
}

TEST(KestravClone, Version6TrackWithHeightPng)
{
    Tree tree(Kind::Version6Png);
    CTrackPOD track;
    const Clone clone = CloneTree(track, tree);
    ASSERT_TRUE(clone.ok) << clone.error;
    EXPECT_EQ(track.worldName, "PEAK2");
    EXPECT_TRUE(track.IsVersion6Track());
    EXPECT_EQ(track.GetWorldCells(), 256);
    // The clone keeps the scale that the version record states instead of working out a new one
    // from the heights. A scale chosen afresh could differ from step 64 and base 100.
    EXPECT_TRUE(track.podHeightScaleSet);
    EXPECT_EQ(track.podHeightStep, 64);
    EXPECT_EQ(track.podHeightBase, 100);
    EXPECT_TRUE(track.podOwnHeightMap);
    ASSERT_TRUE(track.terrain.GetHeights16());
    // Height of a sample: base x 128 + sample x 2 (64 samples a foot).
    EXPECT_EQ(track.terrain.GetHeights16()[0], 100 * 128 + 3000 * 2);
    EXPECT_EQ(track.terrain.GetHeights16()[1], 100 * 128 + 1000 * 2);
    // The higher of the two samples checked is 12800 + 6000 = 18800, which is about 147 ft.
    EXPECT_FALSE(track.IsTall()) << "nothing on the track reaches 512 ft";
    ExpectLevelContents(track);
    ExpectSituationContents(track);
    // A version 6 track holds 16,384 objects; the classic tree's limit is 4,096, as the capacity
    // tests below show.
    EXPECT_EQ(track.GetObjectLimit(), 16384);
}

TEST(KestravClone, TallVersion6TrackStaysTall)
{
    Tree tree(Kind::Version6Png);
    // Sample 60000 stands for 12800 + 120000 = 132,800, or 1037.5 ft, more than 16 bits can hold
    // at 128 to the foot.
    tree.files[tree.FileNamed("Data/Peak.PNG")] =
        GreyPng16(1000, 60000); // 100 + 60,000 / 64 ft is above 512 ft
    CTrackPOD track;
    const Clone clone = CloneTree(track, tree);
    ASSERT_TRUE(clone.ok) << clone.error;
    EXPECT_TRUE(track.IsTall());
}

// ---- Names ----

TEST(KestravClone, NewNameIsOneNoTrackOfTheTreeUses)
{
    {
        Tree tree(Kind::Classic8);
        // A situation file alone is enough to take a name, and its lower-case letters do not
        // matter. The content is a single byte because only the name counts.
        tree.files["world/hills2.SIT"] = {1};
        CTrackPOD track;
        const Clone clone = CloneTree(track, tree);
        ASSERT_TRUE(clone.ok) << clone.error;
        EXPECT_EQ(track.worldName, "HILLS3");
    }
    {
        Tree tree(Kind::Classic8);
        // The level file takes HILLS2 and the .SI3 takes HILLS3, so the search has to look at both
        // folders and at both kinds of situation file before it settles on HILLS4.
        tree.files["levels/Hills2.lvl"] = {1};
        tree.files["world/HILLS3.si3"] = {1};
        CTrackPOD track;
        const Clone clone = CloneTree(track, tree);
        ASSERT_TRUE(clone.ok) << clone.error;
        EXPECT_EQ(track.worldName, "HILLS4");
    }
    {
        Tree tree(Kind::Classic8);
        // This name already has the 20 letters allowed, so the number replaces the last letter
        // instead of following it: 19 letters and a 2. The level file is renamed in lower case,
        // which also shows that it is found without regard to case.
        tree.ReplaceInSituation("Hills.lvl", "ABCDEFGHIJKLMNOPQRST.lvl");
        tree.levelName = "levels/abcdefghijklmnopqrst.lvl";
        CTrackPOD track;
        const Clone clone = CloneTree(track, tree);
        ASSERT_TRUE(clone.ok) << clone.error;
        EXPECT_EQ(track.worldName, "ABCDEFGHIJKLMNOPQRS2");
    }
}

TEST(KestravClone, TrackNameGetsATwo)
{
    Tree tree(Kind::Classic8);
    const std::string name31 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234";
    // The source name is 34 characters long. The clone keeps the first 30 and adds the 2, which
    // makes 31; adding the 2 first and cutting afterwards would lose it.
    tree.ReplaceInSituation("Hill Run", name31 + "567");
    CTrackPOD track;
    const Clone clone = CloneTree(track, tree);
    ASSERT_TRUE(clone.ok) << clone.error;
    EXPECT_EQ(track.trackName, name31.substr(0, 30) + "2");
}

// ---- Failures ----

struct FailureCase
{
    // The description also becomes the test's name, with other characters than letters and digits
    // turned into underscores, so two cases must not end up with the same one.
    const char* what;
    Kind kind;
    // Runs on an intact tree of the given kind before the clone is tried.
    std::function<void(Tree&)> damage;
    // Compared as a whole, so a changed word in the message fails the case.
    std::string message;
};

class KestravCloneFailure : public ::testing::TestWithParam<FailureCase>
{
};

// A failed clone must leave the track as a new one, not half filled. Each case damages a fresh
// tree, tries the clone, and then checks the result, the message and the state of the track.
TEST_P(KestravCloneFailure, EndsWithANewTrackAndTheMessage)
{
    const FailureCase& c = GetParam();
    Tree tree(c.kind);
    c.damage(tree);
    CTrackPOD track;
    // These two values are set beforehand so that a track which was merely left alone would not
    // pass as new: the failure has to reset it.
    track.soundTheme = 14;
    track.weatherMask = 0xFFFF;
    const Clone clone = CloneTree(track, tree);
    EXPECT_FALSE(clone.ok);
    EXPECT_EQ(clone.error, c.message);
    ExpectNewTrack(track);
}

// Builds the expected text from the name and the size, the two parts that depend on the case. The
// sizes it lists are 256 x 256 cells of one or two bytes, and 1024 x 1024 of two.
std::string HeightSizeMessage(const std::string& name, long size)
{
    return "The terrain height file " + name + " is " + std::to_string(size) +
           " bytes. Ormel reads 65,536 (8-bit), 131,072 (16-bit) or 2,097,152 (16-bit Full Map) byte height "
           "files, or the file is damaged.";
}

// It stands outside the table so that the lambdas, which capture nothing, can use it.
const std::string kPeakOmv = "Data/PEAK.omv";

// The same damage can give different words by kind: a missing tile map is "Can't open CLR file!"
// for a classic track and a missing colour file for a version 6 one. Cases must therefore name the
// kind whose message they expect.
INSTANTIATE_TEST_SUITE_P(Messages, KestravCloneFailure,
                         ::
                             testing::Values(FailureCase{"no WORLD folder", Kind::Classic8,
                                                         [](Tree& t) {
                                                             // The situation file itself is intact; it is refused
                                                             // because it does not lie in a WORLD folder.
                                                             t.situationName = "tracks/Hills.sit";
                                                         },
                                                         "SIT not in proper location."},
                                             FailureCase{"empty first line", Kind::Classic8,
                                                         [](Tree& t) {
                                                             // What is left is an extension without a name, from
                                                             // which no world name can be made.
                                                             t.ReplaceInSituation("Hills.lvl\r\n",
                                                                                  ".lvl\r\n");
                                                         },
                                                         "Error in SIT file."},
                                             FailureCase{"no level file", Kind::Classic8,
                                                         [](Tree& t) { t.levelName = "levels/OTHER.LVL"; },
                                                         "Can't open LVL file!"},
                                             FailureCase{"level file outside the tree", Kind::Classic8,
                                                         [](Tree& t) {
                                                             // The path starts in the levels folder: X and the
                                                             // first step up cancel out, the second reaches the
                                                             // root of the tree and the third leaves it.
                                                             t.ReplaceInSituation("Hills.lvl",
                                                                                  "X\\..\\..\\..\\Hills.lvl");
                                                             // The level is really put where that path leads, so
                                                             // the case fails because the path leaves the tree
                                                             // and not because the file is absent.
                                                             t.files["../HILLS.LVL"] = Tree::Bytes(t.level);
                                                         },
                                                         "Can't open LVL file!"},
                                             FailureCase{"no height file", Kind::Classic8,
                                                         [](Tree& t) { t.Remove("Data/Hills.RAW"); },
                                                         "Can't open terrain RAW file!"},
                                             FailureCase{"height file outside the tree", Kind::Classic8,
                                                         [](Tree& t) {
                                                             // A height file is looked for from the data folder,
                                                             // so two steps up are needed to leave the tree.
                                                             t.ReplaceInLevel("hills.raw",
                                                                              "..\\..\\hills.raw");
                                                             // The bytes have to be copied out before the
                                                             // original is removed below.
                                                             t.files["../hills.raw"] =
                                                                 t.files[t.FileNamed("Data/Hills.RAW")];
                                                             t.Remove("Data/Hills.RAW");
                                                         },
                                                         "Can't open terrain RAW file!"},
                                             FailureCase{"height file of no known size", Kind::Classic8,
                                                         [](Tree& t) { t.Resize("Data/Hills.RAW", 100000); },
                                                         HeightSizeMessage("HILLS.RAW", 100000)},
                                             FailureCase{"no ground box layer", Kind::Classic8,
                                                         [](Tree& t) { t.Remove("Data/hills.RA1"); },
                                                         "Error loading GroundBox layer!"},
                                             FailureCase{"no tile map", Kind::Classic8,
                                                         [](Tree& t) { t.Remove("Data/hills.CLR"); },
                                                         "Can't open CLR file!"},
                                             FailureCase{"short tile map", Kind::Classic8,
                                                         [](Tree& t) { t.Resize("Data/hills.CLR", 1000); },
                                                         "The grid file HILLS.CLR is 1000 bytes; a 256-cell "
                                                         "world needs exactly 131072."},
                                             FailureCase{"no texture list", Kind::Classic8,
                                                         [](Tree& t) { t.Remove("Data/hills.Tex"); },
                                                         "Can't open TEX file!"},
                                             FailureCase{"no surface list", Kind::Classic8,
                                                         [](Tree& t) { t.Remove("Data/hills.tty"); },
                                                         "Can't open TTY file!"},
                                             FailureCase{"no cell records", Kind::Classic8,
                                                         [](Tree& t) { t.Remove("Data/hills.lte"); },
                                                         "Can't open LTE file!"},
                                             FailureCase{"header label", Kind::Classic8,
                                                         [](Tree& t) {
                                                             // Labels in the header are compared with the
                                                             // expected text and a difference ends the clone,
                                                             // while a wrong label inside a ramp's record only
                                                             // gives a warning.
                                                             t.ReplaceInSituation("Race Track Locale",
                                                                                  "Race Track Place");
                                                         },
                                                         "Error in SIT file."},
                                             FailureCase{"fixed header line", Kind::Classic8,
                                                         [](Tree& t) {
                                                             t.ReplaceInSituation(
                                                                 "stageComFlag, bonusLapFlag",
                                                                 "stageComFlag");
                                                         },
                                                         "Error in SIT file."},
                                             FailureCase{"negative ramps", Kind::Classic8,
                                                         [](Tree& t) {
                                                             t.ReplaceInSituation("*** Ramps ***\r\n2",
                                                                                  "*** Ramps ***\r\n-1");
                                                         },
                                                         "Too many ramps for this track!"},
                                             FailureCase{"ramps above capacity", Kind::Classic8,
                                                         [](Tree& t) {
                                                             // The limit is 4,096, so this is the first count
                                                             // that is refused. It is refused by the count alone,
                                                             // without 4,097 ramps in the file.
                                                             t.ReplaceInSituation("*** Ramps ***\r\n2",
                                                                                  "*** Ramps ***\r\n4097");
                                                         },
                                                         "Too many ramps for this track!"},
                                             FailureCase{"ramps and boxes above capacity", Kind::Classic8,
                                                         [](Tree& t) {
                                                             // The two ramps count too: 2 + 4095 = 4097, one
                                                             // above the limit, though 4,095 boxes alone would
                                                             // fit.
                                                             t.ReplaceInSituation("*** Boxes ***\r\n6",
                                                                                  "*** Boxes ***\r\n4095");
                                                         },
                                                         "Too many ramps + boxes for this track!"},
                                             FailureCase{"negative boxes", Kind::Classic8,
                                                         [](Tree& t) {
                                                             // A negative box count gets the message for the sum,
                                                             // even though the sum here is 2 - 2 = 0. The box
                                                             // count must be tested by itself and not only as
                                                             // part of the sum.
                                                             t.ReplaceInSituation("*** Boxes ***\r\n6",
                                                                                  "*** Boxes ***\r\n-2");
                                                         },
                                                         "Too many ramps + boxes for this track!"},
                                             FailureCase{"version-6 key beside a .SIT", Kind::Classic8,
                                                         [](Tree& t) {
                                                             // One version 6 key is enough for the refusal; the
                                                             // record has no formatVersion.
                                                             t.files["Data/HILLS.OMV"] =
                                                                 Tree::Bytes("worldCells=256\r\n");
                                                         },
                                                         "This track cannot be opened: this level is a "
                                                         "version 6 level (its .OMV has worldCells), but "
                                                         "its situation file is not a .SI3."},
                                             FailureCase{"no version record beside a .SI3", Kind::Version6Png,
                                                         [](Tree& t) { t.Remove(kPeakOmv); },
                                                         "This track cannot be opened: a .SI3 needs "
                                                         "formatVersion=6 in its .OMV (this one has 0)."},
                                             FailureCase{
                                                 "invalid height step", Kind::Version6Png,
                                                 [](Tree& t) {
                                                     // 48 is no valid step. The record parser falls back
                                                     // to 128 and names the key, and the clone has to
                                                     // stop at that name, since heights read with the
                                                     // fallback would be at the wrong scale.
                                                     t.files[t.FileNamed(kPeakOmv)] = Tree::Bytes(
                                                         "formatVersion=6\r\nterrainHeightMap=data\\peak."
                                                         "png\r\nterrainHeightStep=48\r\n");
                                                 },
                                                 "This track's .OMV has an invalid terrainHeightStep value; "
                                                 "it cannot be cloned."},
                                             FailureCase{
                                                 "512 cells without a height map", Kind::Version6Png,
                                                 [](Tree& t) {
                                                     // With 256 cells the .RAW could stand in for a
                                                     // missing height map, but not with 512. This case
                                                     // and the one without a .RAW below cover the two
                                                     // sides of that choice.
                                                     t.files[t.FileNamed(kPeakOmv)] =
                                                         Tree::Bytes("formatVersion=6\r\nworldCells=512\r\n");
                                                 },
                                                 "This 512-cell track's .OMV names no terrainHeightMap; a "
                                                 "512-cell world needs one, so it "
                                                 "cannot be cloned."},
                                             FailureCase{"missing height map", Kind::Version6Png,
                                                         [](Tree& t) { t.Remove("Data/Peak.PNG"); },
                                                         "This track's height map data\\peak.png cannot be "
                                                         "used: file not found."},
                                             FailureCase{"height map outside the tree", Kind::Version6Png,
                                                         [](Tree& t) {
                                                             // The height map's path starts at the root of the
                                                             // tree, as data\peak.png in the other cases shows,
                                                             // so a single step up leaves it, where the classic
                                                             // height file needs two.
                                                             t.files[t.FileNamed(kPeakOmv)] = Tree::Bytes(
                                                                 "formatVersion=6\r\nterrainHeightMap=.."
                                                                 "\\Peak.PNG\r\n");
                                                             // A readable PNG waits at that place, so "file not
                                                             // found" can only come from the path being refused.
                                                             t.files["../Peak.PNG"] = GreyPng16(1, 1);
                                                         },
                                                         "This track's height map ..\\Peak.PNG cannot be "
                                                         "used: file not found."},
                                             FailureCase{"damaged height map", Kind::Version6Png,
                                                         [](Tree& t) { t.Resize("Data/Peak.PNG", 20); },
                                                         "This track's height map data\\peak.png cannot be "
                                                         "used: not a PNG file."},
                                             FailureCase{"no height map and no .RAW", Kind::Version6Png,
                                                         [](Tree& t) {
                                                             // The record names no height map and the world has
                                                             // the default 256 cells, so the clone turns to
                                                             // PEAK.RAW, which this tree does not have.
                                                             t.files[t.FileNamed(kPeakOmv)] =
                                                                 Tree::Bytes("formatVersion=6\r\n");
                                                         },
                                                         "This track has no height map and its PEAK.RAW is "
                                                         "missing."},
                                             FailureCase{"ground box partner", Kind::Version6Png,
                                                         [](Tree& t) { t.Remove("DATA/peak.RA1"); },
                                                         "This track's ground box file PEAK.RA0 has no "
                                                         "partner PEAK.RA1."},
                                             FailureCase{"ground box sizes", Kind::Version6Png,
                                                         [](Tree& t) { t.Resize("DATA/peak.RA1", 1000); },
                                                         "This track's ground box files PEAK.RA0 (65536 "
                                                         "bytes) and PEAK.RA1 (1000 bytes) must be the "
                                                         "same size, 65536 (8-bit) or 131072 (16-bit)."},
                                             FailureCase{
                                                 "ground box textures missing", Kind::Version6Png,
                                                 [](Tree& t) { t.Remove("DATA/peak.Cl0"); },
                                                 "This track's ground box texture file PEAK.CL0 is missing."},
                                             FailureCase{"ground box textures size", Kind::Version6Png,
                                                         [](Tree& t) { t.Resize("DATA/peak.Cl0", 12); },
                                                         "The ground box texture file PEAK.CL0 is 12 bytes; "
                                                         "a 256-cell world needs exactly 786432."},
                                             FailureCase{"colour file missing", Kind::Version6Png,
                                                         [](Tree& t) { t.Remove("DATA/peak.CLR"); },
                                                         "This track's colour file PEAK.CLR is missing."},
                                             FailureCase{"colour file size", Kind::Version6Png,
                                                         [](Tree& t) { t.Resize("DATA/peak.CLR", 131074); },
                                                         "The grid file PEAK.CLR is 131074 bytes; a 256-cell "
                                                         "world needs exactly 131072."},
                                             FailureCase{"cell record size", Kind::Version6Png,
                                                         [](Tree& t) { t.Resize("DATA/peak.lte", 7); },
                                                         "The grid file PEAK.LTE is 7 bytes; a 256-cell "
                                                         "world needs exactly 458752."},
                                             FailureCase{"water above the height range", Kind::Version6Png,
                                                         [](Tree& t) {
                                                             // The fixture's step 64 and base 100 allow up to 100
                                                             // x 2 + 131072 / 64 = 2248, so 2249 is the first
                                                             // height above the range.
                                                             t.ReplaceInLevel("!waterHeight\r\n5",
                                                                              "!waterHeight\r\n2249");
                                                         },
                                                         "This track's !waterHeight is 2249; a track with "
                                                         "this height range allows 0 to 2248."},
                                             FailureCase{"water below the height range", Kind::Version6Png,
                                                         [](Tree& t) {
                                                             // The range starts at 0 whatever the base is, so -1
                                                             // is the first height below it.
                                                             t.ReplaceInLevel("!waterHeight\r\n5",
                                                                              "!waterHeight\r\n-1");
                                                         },
                                                         "This track's !waterHeight is -1; a track with this "
                                                         "height range allows 0 to 2248."}),
                         [](const ::testing::TestParamInfo<FailureCase>& info) {
                             // Test names may hold only letters, digits and underscores, so "no
                             // WORLD folder" becomes no_WORLD_folder.
                             std::string name;
                             // The cast matters where char is signed: isalnum is undefined for a
                             // negative value other than EOF.
                             for (const char c : std::string(info.param.what))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

TEST(KestravClone, MissingSituationFileCannotBeOpened)
{
    TempFolder folder;
    CTrackPOD track;
    std::string error;
    // The path has the WORLD folder in the right place, so the message is about the file and not
    // about its location. The clone is called directly because there is no tree to write.
    EXPECT_FALSE(track.CloneKestravTrack(folder.Path() / "WORLD" / "NONE.SIT", error));
    EXPECT_EQ(error, "Can't open SIT file!");
    ExpectNewTrack(track);
}

TEST(KestravClone, NoFreeNameFails)
{
    Tree tree(Kind::Classic8);
    // Takes each number the search may try, 998 names in all. Empty files do, as only the names
    // are looked at.
    for (int k = 2; k <= 999; ++k)
        tree.files["levels/HILLS" + std::to_string(k) + ".LVL"] = {};
    CTrackPOD track;
    const Clone clone = CloneTree(track, tree);
    EXPECT_FALSE(clone.ok);
    EXPECT_EQ(
        clone.error,
        "Can't find an unused name for the clone - everything from \"HILLS2\" to \"HILLS999\" is already in "
        "use.  A track file name can be at most 20 characters, because LEVELS\\<name>.LVL has to fit the 31 "
        "a pod directory entry holds, so the number has to come out of the name itself.  Rename or remove "
        "some of the existing copies.");
    ExpectNewTrack(track);
}

// ---- What is counted, not refused ----

TEST(KestravClone, ShortSectionsAreCountedAndTheCloneSucceeds)
{
    Tree tree(Kind::Classic8);
    // The section still holds two ramps, so three of the promised five are missing. The reader
    // must stop at the next marker instead of reading boxes as ramps.
    tree.ReplaceInSituation("*** Ramps ***\r\n2", "*** Ramps ***\r\n5");
    // The stars and the 1 after the count tie the replacement to the main course; a bare "2,0"
    // could match elsewhere.
    tree.ReplaceInSituation("2,0\r\n" + kStars + " 1", "9,0\r\n" + kStars + " 1");
    // The offsets are taken after the replacements above, so they fit the text that is cut. The
    // cut removes the extended courses with their marker and leaves the stadium section.
    const std::size_t extended = tree.situation.find("@*********** Extended");
    const std::size_t stadium = tree.situation.find("*** Stadium ***");
    tree.situation.erase(extended, stadium - extended);
    CTrackPOD track;
    const Clone clone = CloneTree(track, tree);
    ASSERT_TRUE(clone.ok) << clone.error;
    EXPECT_EQ(track.loadCounters.missingObjects, 3) << "three ramps were promised but missing";
    // The two ramps that were read keep slots 0 and 1, and the first box comes right after them,
    // with no gap left for the missing three.
    EXPECT_EQ(track.objects.Get(2)->type, kObjectLight) << "the boxes follow the ramps read";
    EXPECT_EQ(track.mainCourse.GetCount(), 2) << "a longer count ends at the end of the file";
    for (const auto& course : track.extendedCourses)
        EXPECT_FALSE(course);
}

// Picks out the warnings that mention the situation file, in the order they were given. Warnings
// about other files are left out so that they do not disturb the comparison with a case's list.
std::vector<std::string> SituationWarnings(const CTrackPOD& track)
{
    std::vector<std::string> told;
    for (const std::string& warning : track.GetLoadWarnings())
        if (warning.find("situation file") != std::string::npos)
            told.push_back(warning);
    return told;
}

// What the reading had to leave out or may have read from the wrong lines
// is told in the load warnings, in the pod loader's words; the clone takes
// no stadium and no backdrop, so a reading that ended early names the
// extended courses last, and a stadium marker it lacks costs it nothing.
TEST(KestravClone, WhatTheSituationFileLosesIsTold)
{
    // The text begins with the quotation mark that closes the marker's name, so a case writes the
    // name before it and the lost sections after it.
    const std::string kMissing = "\" where its reader looked for it, so the rest of the file was not read: ";
    const struct
    {
        const char* what;
        // Applied one after the other to the same text, so a later one sees what an earlier one
        // has changed.
        std::vector<std::pair<std::string, std::string>> damages; // from, to
        // The whole list is compared, so an empty one demands that there is no such warning.
        // Damage that costs nothing, such as a lost stadium marker, must stay silent.
        std::vector<std::string> told;
        // The intact tree has 2 ramps, 6 boxes and 1 top-crush object, 9 in all. Losing the boxes'
        // marker leaves the 2 ramps, losing the top-crush marker leaves 8, and losing the ramps'
        // marker leaves none, since reading ends at the first marker not found.
        long objects;   // the objects the track keeps
        int mainCourse; // its main course's segments
        // Where the reading ends early this is false as well, because the extended courses are the
        // last section the clone takes.
        bool extended;  // extended course 2 is kept
    } cases[] = {
        {"a lowered count and a label out of place",
         {{"*** Ramps ***\r\n2", "*** Ramps ***\r\n1"}, {"\r\nmass\r\n", "\r\nmast\r\n"}},
         {"The situation file's Ramps section counts 1 ramp but holds 2; the last one was not loaded.",
          "The situation file has \"mast\" where the label \"mass\" of ramp 1 of its Ramps section belongs, "
          "so the values of that record and of the records after it may have been read from the wrong "
          "lines."},
         8,
         2,
         true},
        {"a lowered top-crush count",
         {{"*** Top Crush ***\r\n1", "*** Top Crush ***\r\n0"}},
         {"The situation file's Top Crush section counts 0 top-crush objects but holds 1; the last one was "
          "not loaded."},
         8,
         2,
         true},
        {"a label of a top-crush object",
         {{"\r\ncabModelName\r\n", "\r\ncabModelNam\r\n"}},
         {"The situation file has \"cabModelNam\" where the label \"cabModelName\" of top-crush object 1 of "
          "its Top Crush section belongs, so the values of that record and of the records after it may have "
          "been read from the wrong lines."},
         9,
         2,
         true},
        {"the ramps' marker",
         {{"*** Ramps ***\r\n", "*** Ramps ****\n"}},
         {"The situation file has no line \"*** Ramps ***" + kMissing +
          "the ramps, the boxes, the cylinders, the top-crush objects, the course and the extended courses "
          "were not loaded."},
         0,
         0,
         false},
        {"the boxes' marker",
         {{"*** Boxes ***\r\n", "*** Boxes ****\n"}},
         {"The situation file has no line \"*** Boxes ***" + kMissing +
          "the boxes, the cylinders, the top-crush objects, the course and the extended courses were not "
          "loaded."},
         2,
         0,
         false},
        {"the top-crush marker",
         {{"*** Top Crush ***\r\n", "*** Top Crush ****\n"}},
         {"The situation file has no line \"*** Top Crush ***" + kMissing +
          "the top-crush objects, the course and the extended courses were not loaded."},
         8,
         0,
         false},
        {"the extended courses' marker",
         {{"@*********** Extended Course Definitions *************\r\n",
           "@*********** Extended Course Definitions **************\n"}},
         {"The situation file has no line \"@*********** Extended Course Definitions *************" +
          kMissing + "the extended courses were not loaded."},
         9,
         2,
         false},
        {"the stadium's marker", {{"*** Stadium ***\r\n", "*** Stadium ****\n"}}, {}, 9, 2, true},
        // Hand edits: a count of 0 typed as "0", Enter, "0"; values lines
        // that begin with a blank, a tab, a plus or a point; a course's
        // label left out.
        {"extended course 1's count typed on two lines",
         {{"[Course 1] c1Count,course_direction\r\n0,0\r\n",
           "[Course 1] c1Count,course_direction\r\n0\r\n0\r\n"}},
         {"The situation file has \"0\" where the label \"[Course 2] c1Count,course_direction\" of extended "
          "course 2 belongs, and that label follows it, so that line was passed over."},
         9,
         2,
         true},
        {"values lines that begin with a blank, a tab, a plus and a point",
         {{"cstart\r\n50.000000", "cstart\r\n 50.000000"},
          {"cend\r\n150.000000", "cend\r\n\t150.000000"},
          {"\r\n50.000000,16.000000", "\r\n+50.000000,16.000000"},
          {"cstart\r\n5.000000", "cstart\r\n.5e1"}},
         {},
         9,
         2,
         true},
        {"no label for extended course 4",
         {{"[Course 4] c1Count,course_direction\r\n0,0\r\n", ""}},
         {},
         9,
         2,
         true},
    };
    for (const auto& c : cases) {
        // Adds the case's description to failures reported inside the loop, which otherwise would
        // not tell which row they belong to.
        SCOPED_TRACE(c.what);
        Tree tree(Kind::Classic8);
        for (const auto& [from, to] : c.damages)
            tree.ReplaceInSituation(from, to);
        CTrackPOD track;
        const Clone clone = CloneTree(track, tree);
        // A failed clone ends the whole test here, so the rows after it are not run.
        ASSERT_TRUE(clone.ok) << clone.error;
        EXPECT_EQ(SituationWarnings(track), c.told);
        EXPECT_EQ(static_cast<long>(track.objects.CountFilled()), c.objects);
        EXPECT_EQ(track.mainCourse.GetCount(), c.mainCourse);
        EXPECT_EQ(track.extendedCourses[1] != nullptr, c.extended);
        // What these files lose is told in the warnings; the counter is for objects that a count
        // promised and the section did not hold, which none of these cases has.
        EXPECT_EQ(track.loadCounters.missingObjects, 0);
    }
}

// An empty section whose count joined its marker (the line end between them
// damaged into a NUL): the line read as the count is the next section's own,
// so the clone reads that section from it, as the pod loader does.
TEST(KestravClone, AnEmptySectionWhoseCountJoinedItsMarkerKeepsTheSectionsAfterIt)
{
    Tree tree(Kind::Classic8);
    // Each pair is the section to empty and the marker that follows it. Boxes and cylinders lie
    // between the two pairs and must survive.
    const std::pair<const char*, const char*> sections[] = {{"*** Ramps ***", "*** Boxes ***"},
                                                            {"*** Top Crush ***", "*** Course ***"}};
    // The length is given because a plain C string would end at the NUL. The marker, the CR, the
    // NUL and the 0 then form one line, so the next line, where the count is looked for, is
    // already the next section's marker.
    const std::string joined = std::string("\r\0", 2) + "0\r\n";
    for (const auto& [marker, next] : sections) {
        // The positions are looked up again in each round, because the first replacement shortens
        // the text and moves what follows.
        const std::size_t from = tree.situation.find(marker);
        const std::size_t to = tree.situation.find(next);
        ASSERT_NE(to, std::string::npos);
        tree.situation.replace(from, to - from, marker + joined);
    }
    CTrackPOD track;
    const Clone clone = CloneTree(track, tree);
    ASSERT_TRUE(clone.ok) << clone.error;
    // 9 objects less the 2 ramps and the top-crush object.
    EXPECT_EQ(track.objects.CountFilled(), 6u) << "the boxes";
    ASSERT_NE(track.objects.Get(0), nullptr);
    // With the ramps gone the first box moves from slot 2 to slot 0.
    EXPECT_EQ(track.objects.Get(0)->type, kObjectLight);
    EXPECT_EQ(track.GetCylinderLines(), "cylA\r\ncylB\r\n");
    // The course comes right after the emptied Top Crush section, so it is the one lost if its
    // marker were used up as a count.
    EXPECT_EQ(track.mainCourse.GetCount(), 2);
    ASSERT_TRUE(track.extendedCourses[1]);
    EXPECT_EQ(track.extendedCourses[1]->GetCount(), 1);
    EXPECT_EQ(track.loadCounters.missingObjects, 0);
}

TEST(KestravClone, VehiclesBeyondTheEighthArePassedOver)
{
    Tree tree(Kind::Classic8);
    const std::size_t from = tree.situation.find("*** Your Truck");
    const std::size_t to = tree.situation.find("*** Ramps ***");
    // Replaces all vehicles, the player's truck included, and leaves the text from the Ramps
    // marker on as it was.
    tree.situation.replace(from, to - from, Trucks(12));
    CTrackPOD track;
    const Clone clone = CloneTree(track, tree);
    ASSERT_TRUE(clone.ok) << clone.error;
    // Entry 8 is the last one kept, the eighth vehicle after the player's truck.
    EXPECT_EQ(track.trucks[8].GetFileName(), "V8.TRK");
    // The fixture puts vehicles 20 apart: vehicle 2 stands at 40 and vehicle 8 at 160.
    EXPECT_EQ(track.trucks[8].x, 160);
    EXPECT_EQ(track.trucks[8].courseToFollow, 3);
    // The lines of the surplus vehicles still have to be read past; otherwise the Ramps section
    // and what follows it would not be found where expected.
    ExpectSituationContents(track);
}

TEST(KestravClone, TopCrushBeyondCapacityIsDropped)
{
    // 4,000 ramps and 96 boxes make exactly the 4,096 that a classic track holds, so both counts
    // are accepted and no slot is left for the top-crush objects.
    Tree tree(Kind::Classic8);
    std::string ramps;
    for (int i = 0; i < 4000; ++i)
        ramps += Ramp("32.000000,0.000000,32.000000", "length,width,height", "1,1,1");
    std::string boxes;
    for (int i = 0; i < 96; ++i)
        boxes += Box("32.000000,0.000000,32.000000", "length,width,height", "1,1,1", 3);
    std::string crush;
    for (int i = 0; i < 10; ++i)
        crush += Crush("crush.bin", "cab.bin");
    const std::size_t from = tree.situation.find("*** Ramps ***");
    const std::size_t to = tree.situation.find("*** Course ***");
    // The part replaced includes the cylinders, so an empty Cylinders section is written back in
    // its place to keep the order of the sections.
    tree.situation.replace(from, to - from,
                           Section("*** Ramps ***", 4000, ramps) + Section("*** Boxes ***", 96, boxes) +
                               Lines({"*** Cylinders ***", "0"}) + Section("*** Top Crush ***", 10, crush));
    CTrackPOD track;
    const Clone clone = CloneTree(track, tree);
    ASSERT_TRUE(clone.ok) << clone.error;
    // Surplus top-crush objects are dropped and counted, whereas too many ramps or boxes end the
    // clone with a message.
    EXPECT_EQ(track.loadCounters.droppedObjects, 10);
    // Slot 4095 is the last one and is taken by the last box.
    EXPECT_TRUE(track.objects.Get(4095));
    EXPECT_FALSE(track.objects.Get(4096));
}

TEST(KestravClone, MissingSideFilesAndVersionRecordDoNotFail)
{
    Tree tree(Kind::Classic8);
    // The names of the files beside the heights are formed from the .RAW in this name, so with
    // another extension no ground box files are looked for.
    tree.ReplaceInLevel("hills.raw", "hills.dat");
    // The swap moves the heights to the new name and leaves an empty entry under the old one,
    // which the next line removes.
    tree.files[tree.FileNamed("Data/Hills.RAW")].swap(tree.files["Data/hills.dat"]);
    tree.Remove("Data/Hills.RAW");
    CTrackPOD track;
    const Clone clone = CloneTree(track, tree);
    ASSERT_TRUE(clone.ok) << clone.error;
    EXPECT_FALSE(track.groundBoxes.Get(0)) << "no .RAW in the name: no ground boxes";
    // The tree has no waterfalls or lakes file, and a missing one simply leaves the list empty.
    EXPECT_EQ(track.waterfalls.GetCount(), 0);
    EXPECT_EQ(track.lakes.GetCount(), 0);
}

TEST(KestravClone, HeightsImageStandsInForADamagedRaw)
{
    Tree tree(Kind::Classic8);
    // By itself this size ends the clone, as a failure case above shows; the image named in the
    // version record is what makes the difference.
    tree.Resize("Data/Hills.RAW", 100000);
    // Format version 5 and terrainHeights do not make the track a version 6 one, so the .SIT is
    // still accepted beside this record.
    tree.files["Data/hills.omv"] = Tree::Bytes("formatVersion=5\r\nterrainHeights=data\\hills.png\r\n");
    // The eight signature bytes with which a PNG file begins.
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The header holds width and height as big-endian 32-bit numbers, then the bit depth. The
    // bytes left at 0 mean greyscale, the standard compression and filtering, and no interlacing.
    std::vector<uint8_t> ihdr(13, 0);
    WriteU32BE(ihdr.data(), kCells);
    WriteU32BE(ihdr.data() + 4, kCells);
    ihdr[8] = 8;
    WritePngChunk(png, "IHDR", ihdr);
    std::vector<uint8_t> rows;
    for (std::size_t y = 0; y < kCells; ++y) {
        // Each row of a PNG starts with a filter byte; 0 means the samples follow unchanged.
        rows.push_back(0);
        // A single 42 among 9s shows a shift by one cell or one row, such as a filter byte taken
        // for a sample.
        for (std::size_t x = 0; x < kCells; ++x)
            rows.push_back(x == 3 && y == 0 ? 42 : 9);
    }
    WritePngChunk(png, "IDAT", ZlibStoreOnly(rows));
    WritePngChunk(png, "IEND", {});
    // The record writes the path in lower case with a backslash, and the file is found although
    // its name here is in capitals.
    tree.files["Data/HILLS.png"] = png;
    CTrackPOD track;
    const Clone clone = CloneTree(track, tree);
    ASSERT_TRUE(clone.ok) << clone.error;
    EXPECT_EQ(track.terrain.GetHeights8()[3], 42);
    EXPECT_EQ(track.terrain.GetHeights8()[4], 9);
    // Heights taken from the image give the user nothing to be told about.
    EXPECT_EQ(track.GetHeightsNotice(), nullptr);
}

TEST(KestravClone, ClassicGroundBoxShortFileIsReported)
{
    Tree tree(Kind::Classic8);
    // In a version 6 tree a ground box texture file of the wrong size ends the clone; in a classic
    // one the clone succeeds and a warning names the file.
    tree.Resize("Data/hills.Cl0", 100);
    CTrackPOD track;
    const Clone clone = CloneTree(track, tree);
    ASSERT_TRUE(clone.ok) << clone.error;
    ASSERT_EQ(track.GetLoadWarnings().size(), 1u);
    EXPECT_NE(track.GetLoadWarnings()[0].find("HILLS.CL0"), std::string::npos);
}

TEST(KestravClone, TextureCountStopsAtTheLastSlot)
{
    Tree tree(Kind::Classic8);
    // The list promises and holds 1,500 textures, but there are 1,024 slots. The names carry their
    // index, so the last slot must hold T1023.
    std::string list = "1500\r\n";
    for (int i = 0; i < 1500; ++i)
        list += "T" + std::to_string(i) + ".RAW\r\n";
    tree.files[tree.FileNamed("Data/hills.Tex")] = Tree::Bytes(list);
    CTrackPOD track;
    const Clone clone = CloneTree(track, tree);
    ASSERT_TRUE(clone.ok) << clone.error;
    ASSERT_TRUE(track.terrainTextures.Get(1023));
    EXPECT_EQ(track.terrainTextures.Get(1023)->GetName(), "ART\\T1023.RAW");
    // -1 means that no slot is free, so the slots before the last are filled too.
    EXPECT_EQ(track.terrainTextures.FirstFree(), -1);
}

// Reads a whole test data file in binary mode, which keeps line ends as they are. A file that
// cannot be opened gives an empty vector and no error, so a test should check that it got
// something.
std::vector<uint8_t> DataFile(const std::string& name)
{
    std::ifstream in(std::string(ORMEL_TEST_DATA) + "/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(KestravClone, WaterfallsAndLakesComeFromTheWorldFolder)
{
    Tree tree(Kind::Classic8);
    // The files bear the world's name in the world folder, in whatever case; the level does not
    // mention them.
    tree.files["world/hills.WFL"] = DataFile("waterfalls-small.wfl");
    tree.files["world/Hills.wtr"] = DataFile("lakes-small.wtr");
    // Without this a missing data file would look like a fault of the clone further down.
    ASSERT_FALSE(tree.files["world/hills.WFL"].empty());
    CTrackPOD track;
    const Clone clone = CloneTree(track, tree);
    ASSERT_TRUE(clone.ok) << clone.error;
    EXPECT_EQ(track.waterfalls.GetCount(), 2);
    EXPECT_GT(track.lakes.GetCount(), 0);

    // A damaged waterfalls file is passed over, not taken in part.
    Tree damaged(Kind::Classic8);
    // Ten bytes of 0xFF make no valid waterfalls file. The clone must still succeed, with the list
    // left empty.
    damaged.files["world/HILLS.wfl"] = std::vector<uint8_t>(10, 0xFF);
    CTrackPOD other;
    const Clone second = CloneTree(other, damaged);
    ASSERT_TRUE(second.ok) << second.error;
    EXPECT_EQ(other.waterfalls.GetCount(), 0);
}

TEST(KestravClone, RaceRulesFileIsHandedOnUnderItsWorldName)
{
    Tree tree(Kind::Classic8);
    tree.files["world/Hills.cpx"] = DataFile("race-rules-drag.cpx");
    ASSERT_FALSE(tree.files["world/Hills.cpx"].empty());
    CTrackPOD track;
    const Clone clone = CloneTree(track, tree);
    ASSERT_TRUE(clone.ok) << clone.error << " (rules that do not fit the track never fail the clone)";
    // The notice is checked for null first, since building a string from a null pointer is
    // undefined.
    ASSERT_NE(track.GetRaceRulesNotice(), nullptr);
    // Searching backwards from position 0 can only match at the start, so this tests the beginning
    // of the notice and leaves the reason after the colon open. The notice names HILLS, the
    // source's file, although the clone itself is called HILLS2.
    EXPECT_EQ(std::string(track.GetRaceRulesNotice()).rfind("Race rules (WORLD\\HILLS.CPX) not applied: ", 0),
              0u)
        << track.GetRaceRulesNotice();
    // Rules that were not applied must leave no mode behind, or the track would seem to have them.
    EXPECT_EQ(track.raceRulesMode, kRaceRulesNone);
}

} // namespace
