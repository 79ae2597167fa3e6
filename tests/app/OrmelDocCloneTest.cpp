// File > Clone Kestrav Track... on the document: the open dialog, the save
// prompt, the new track it makes and the boxes it shows.

#include "app/BuiltInResources.h"
#include "app/NewTrackChoice.h"
#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "app/ProgramSettings.h"
#include "platform/NumberText.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/Controls.h"
#include "pod/CourseTextEdits.h"
#include "pod/GzDataFile.h"
#include "pod/KestravFixtures.h"
#include "pod/PodTestSupport.h"
#include "pod/SectionTextEdits.h"
#include "support/ProgramInFolder.h"
#include "support/ScopedTempFolder.h"
#include "support/ScriptedPrompts.h"

#include <QDialog>
#include <QPlainTextEdit>
#include <QWidget>
#include <map>
#include <optional>

using namespace platform;
using kestrav::Kind;
using kestrav::Tree;

namespace {

class OrmelDocCloneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/ormel-doc-clone-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        std::filesystem::create_directory(folder / "art");
        std::filesystem::create_directory(folder / "models");
        savedSettings = Settings();
        Settings().artFolder = (folder / "art").string();
        Settings().modelsFolder = (folder / "models").string();
        Settings().sitFolder = "/start/here";
        ViewOnlyMode() = false;
        PendingNewTrack() = NewTrackChoice{};
        doc.SetOwnerWindow(&owner);
        ASSERT_TRUE(doc.OnNewDocument());
        // The clone's terrain textures, 64 x 64 pixels each, in the user's Art folder.
        for (const char* name : {"GRASS.RAW", "RUSTPLAT.RAW", "ROCK.RAW"}) {
            std::ofstream out(folder / "art" / name, std::ios::binary);
            const std::string pixels(64 * 64, '\x05');
            out.write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
        }
    }

    void TearDown() override
    {
        Settings() = savedSettings;
        ViewOnlyMode() = false;
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    QWidget owner;
    COrmelDoc doc;
    std::filesystem::path folder;
    ProgramSettings savedSettings;
};

TEST_F(OrmelDocCloneTest, ClonedTrackIsANewUnsavedTrackWithItsArt)
{
    Tree tree(Kind::Classic8);
    const std::filesystem::path chosen = tree.Write();
    ScriptedPrompts prompts;
    prompts.ExpectOpenFile(chosen.string()).Expect("Error loading model(s)", IDOK);
    doc.SetPathName((folder / "before.oml").string(), false);
    EXPECT_TRUE(doc.HasUpdate(ID_FILE_CLONE_KESTRAV));
    ASSERT_TRUE(doc.RunCommand(ID_FILE_CLONE_KESTRAV));

    const auto& shown = prompts.History();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0].request.title, "Select kestrav SIT file");
    EXPECT_EQ(shown[0].request.filter, "Situation files (*.sit;*.si2;*.si3)|*.SIT;*.SI2;*.SI3||");
    EXPECT_EQ(shown[0].request.defaultExtension, "sit");
    EXPECT_EQ(shown[0].request.startFolder, "/start/here");
    EXPECT_TRUE(shown[0].request.flags & OFN_FILEMUSTEXIST);

    EXPECT_EQ(doc.track.worldName, "HILLS2");
    EXPECT_EQ(doc.track.trackName, "Hill Run2");
    EXPECT_EQ(doc.title, "Hill Run2");
    EXPECT_TRUE(doc.path.empty()) << "the first Save asks for a name";
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(Settings().sitFolder, chosen.parent_path().string());
    ASSERT_TRUE(doc.track.terrainTextures.Get(0));
    EXPECT_TRUE(doc.track.terrainTextures.Get(0)->HasPixels()) << "read from the Art folder after the clone";
    ASSERT_TRUE(doc.track.fogMap);
    EXPECT_EQ(*doc.track.fogMap, DefaultFogMap());
    EXPECT_EQ(doc.track.GetProgressSink(), nullptr);
}

TEST_F(OrmelDocCloneTest, CancelledDialogOrSavePromptLeavesTheTrack)
{
    doc.track.SetTrackName("kept");
    doc.SetModifiedFlag(true);
    {
        ScriptedPrompts prompts;
        prompts.ExpectOpenFile(std::nullopt);
        doc.OnFileCloneKestravTrack();
    }
    Tree tree(Kind::Classic8);
    const std::filesystem::path chosen = tree.Write();
    {
        ScriptedPrompts prompts;
        prompts.ExpectOpenFile(chosen.string()).Expect("Ormel", IDCANCEL, "Save changes to Untitled?");
        doc.OnFileCloneKestravTrack();
    }
    EXPECT_EQ(doc.track.trackName, "kept");
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(Settings().sitFolder, "/start/here");
}

TEST_F(OrmelDocCloneTest, FailedCloneShowsTheMessageAndLeavesANewTrack)
{
    Tree tree(Kind::Classic8);
    tree.Remove("Data/hills.lte");
    const std::filesystem::path chosen = tree.Write();
    ScriptedPrompts prompts;
    prompts.ExpectOpenFile(chosen.string()).Expect("Error Cloning Track", IDOK, "Can't open LTE file!");
    doc.OnFileCloneKestravTrack();
    EXPECT_EQ(doc.track.trackName, "new track");
    EXPECT_EQ(doc.track.objects.FirstFree(), 0);
    EXPECT_EQ(doc.track.terrainTextures.FirstFree(), 0);
    EXPECT_TRUE(doc.track.IsMTM2());
    EXPECT_EQ(doc.title, "Untitled");
    EXPECT_TRUE(doc.path.empty());
    EXPECT_FALSE(doc.IsModified());
    ASSERT_TRUE(doc.track.browseBitmap);
    EXPECT_EQ(*doc.track.browseBitmap, *DefaultBrowseBitmap());
}

TEST_F(OrmelDocCloneTest, SituationFileProblemsAreReported)
{
    Tree tree(Kind::Classic8);
    tree.ReplaceInSituation("*** Ramps ***\r\n2", "*** Ramps ***\r\n4");
    const std::filesystem::path chosen = tree.Write();
    ScriptedPrompts prompts;
    prompts.ExpectOpenFile(chosen.string())
        .Expect("Situation file problem", IDOK)
        .Expect("Error loading model(s)", IDOK);
    doc.OnFileCloneKestravTrack();
    EXPECT_EQ(doc.track.loadCounters.missingObjects, 2);
}

// ---- The clone beside View POD of the same bytes ----

// The program's prompts as a user meets them: the boxes that tell what a
// load left out are answered whenever they come and kept by caption; every
// other prompt takes the script's next expectation.
class ToldPrompts : public ScriptedPrompts
{
public:
    int Message(const MessageRequest& request) override
    {
        if (request.caption == "Situation file problem" || request.caption == "Load warnings") {
            told[request.caption] = request.text;
            return IDOK;
        }
        return ScriptedPrompts::Message(request);
    }
    // The load warnings about the situation file, one a warning.
    std::vector<std::string> SituationWarnings() const
    {
        std::vector<std::string> warnings;
        const auto shown = told.find("Load warnings");
        if (shown == told.end())
            return warnings;
        const std::string& text = shown->second;
        for (std::size_t at = 0; at <= text.size();) {
            std::size_t end = text.find("\n\n", at);
            if (end == std::string::npos)
                end = text.size();
            const std::string warning = text.substr(at, end - at);
            if (warning.find("situation file") != std::string::npos)
                warnings.push_back(warning);
            at = end + 2;
        }
        return warnings;
    }
    std::string Counted() const
    {
        const auto shown = told.find("Situation file problem");
        return shown == told.end() ? std::string() : shown->second;
    }
    std::map<std::string, std::string> told;
};

// What View POD tells of a situation file, as the clone tells it: a clone
// takes no stadium, no backdrop and no sound names, so they are not among
// what a reading that ended early lost, and it tells nothing of their
// lines; none when nothing else was.
std::optional<std::string> AsTheCloneTellsIt(const std::string& sentence)
{
    if (sentence.find("Stadium section") != std::string::npos ||
        sentence.find(" of its Backdrop section") != std::string::npos ||
        sentence.find(" where the impact sound of ") != std::string::npos ||
        sentence.find(" where the continuous sound of ") != std::string::npos)
        return std::nullopt;
    const std::string rest = "so the rest of the file was not read: ";
    const std::size_t at = sentence.find(rest);
    if (at == std::string::npos)
        return sentence;
    std::string list = sentence.substr(at + rest.size());
    for (const std::string end : {" were not loaded.", " was not loaded."})
        if (list.ends_with(end))
            list.resize(list.size() - end.size());
    std::vector<std::string> parts;
    for (std::size_t from = 0; from < list.size();) {
        const std::size_t comma = list.find(", ", from);
        const std::size_t andAt = list.find(" and ", from);
        const std::size_t end = std::min(comma, andAt);
        const std::string part = list.substr(from, end == std::string::npos ? std::string::npos : end - from);
        if (part != "the stadium" && part != "the backdrop")
            parts.push_back(part);
        from = end == std::string::npos ? list.size() : end + (end == comma ? 2 : 5);
    }
    if (parts.empty())
        return std::nullopt;
    std::string named;
    for (std::size_t i = 0; i < parts.size(); ++i)
        named += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    const bool several = parts.size() > 1 || parts[0].ends_with('s');
    return sentence.substr(0, at + rest.size()) + named + (several ? " were" : " was") + " not loaded.";
}

// What of a track a situation file gives, one line a part, as both the clone
// and View POD take it: the trucks, the objects (the clone names models in
// capitals and gives a box with a model its own height), the cylinder text
// and the courses.
std::vector<std::string> SituationParts(const CTrackPOD& track)
{
    std::vector<std::string> parts;
    for (std::size_t k = 0; k < track.trucks.size(); ++k) {
        const TruckEntry& t = track.trucks[k];
        parts.push_back("truck " + std::to_string(k) + ": " + t.GetFileName() + " at " + std::to_string(t.x) +
                        "," + std::to_string(t.y) + "," + std::to_string(t.z) + " course " +
                        std::to_string(t.courseToFollow));
    }
    for (std::size_t i = 0; i < track.objects.Capacity(); ++i)
        if (const TrackObject* o = track.objects.Get(static_cast<long>(i)))
            parts.push_back("object " + std::to_string(i) + ": type " + std::to_string(o->type) + " at " +
                            std::to_string(o->x) + "," + std::to_string(o->y) + "," + std::to_string(o->z) +
                            " " + AsciiUpper(o->GetModelName()) + " mass " + std::to_string(o->mass) +
                            " checkpoint " + std::to_string(o->checkpointNumber));
    parts.push_back("cylinders " + std::to_string(track.cylinderCount) + ": " + track.GetCylinderLines());
    auto course = [&](const std::string& name, const CourseList& list) {
        std::string line = name + ":";
        for (int i = 0; i < list.GetCount(); ++i) {
            const CourseSegment& s = *list.GetSegment(i);
            line += " " + std::to_string(s.startX) + "," + std::to_string(s.startZ) + "-" +
                    std::to_string(s.endX) + "," + std::to_string(s.endZ) + " limit " +
                    std::to_string(s.cSpeedLimit) + " width " + std::to_string(s.cTrackWidth) + ";";
        }
        parts.push_back(line);
    };
    course("course", track.mainCourse);
    for (std::size_t k = 0; k < track.extendedCourses.size(); ++k)
        if (track.extendedCourses[k])
            course("extended course " + std::to_string(k + 1), *track.extendedCourses[k]);
    return parts;
}

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A pod's entries as the game lays its directory out: u32 count, an 80-byte
// label, then 40-byte entries of a 32-byte name, the size and the offset.
struct PodEntryAt
{
    std::string name;
    std::size_t offset = 0;
    std::size_t size = 0;
};

std::vector<PodEntryAt> PodDirectory(const std::vector<uint8_t>& pod)
{
    const auto u32 = [&](std::size_t at) {
        return std::size_t(pod[at]) | std::size_t(pod[at + 1]) << 8 | std::size_t(pod[at + 2]) << 16 |
               std::size_t(pod[at + 3]) << 24;
    };
    std::vector<PodEntryAt> entries;
    for (std::size_t i = 0; pod.size() >= 84 && i < u32(0) && 84 + 40 * (i + 1) <= pod.size(); ++i) {
        const std::size_t at = 84 + 40 * i;
        PodEntryAt entry;
        for (std::size_t c = 0; c < 32 && pod[at + c]; ++c)
            entry.name += char(pod[at + c]);
        entry.size = u32(at + 32);
        entry.offset = u32(at + 36);
        if (entry.offset + entry.size <= pod.size())
            entries.push_back(entry);
    }
    return entries;
}

// The program, started in a folder of its own, and classic.pod of the test
// data, a classic track the editor wrote: eight trucks, a ramp and five
// boxes, a main course of three segments and an extended course 2 of one.
// The art and models it names are in the program's folders.
class CloneBesideViewPod : public ::testing::Test, public ProgramInFolder
{
protected:
    void SetUp() override
    {
        root = NewTempFolder("ormel-clone-view-");
        pod = podtest::ReadGzDataFile("classic.pod.gz");
        ASSERT_FALSE(pod.empty());
        ASSERT_TRUE(StartIn(root / "program", false));
        // The art and models the track names, where the clone's art load looks for them.
        for (const PodEntryAt& entry : PodDirectory(pod)) {
            const std::vector<uint8_t> bytes(pod.begin() + static_cast<std::ptrdiff_t>(entry.offset),
                                             pod.begin() +
                                                 static_cast<std::ptrdiff_t>(entry.offset + entry.size));
            const std::string name = entry.name.substr(entry.name.find('\\') + 1);
            if (entry.name.starts_with("ART\\"))
                WriteBytes(std::filesystem::path(Settings().artFolder) / name, bytes);
            else if (entry.name.starts_with("MODELS\\"))
                WriteBytes(std::filesystem::path(Settings().modelsFolder) / name, bytes);
            if (entry.name == "WORLD\\DMGPOD.SIT")
                situation = entry.offset;
        }
        ASSERT_NE(situation, 0u);
        // The level's texture list names one the pod does not hold.
        WriteBytes(std::filesystem::path(Settings().artFolder) / "RUSTPLAT.RAW",
                   std::vector<uint8_t>(64 * 64, 5));
    }

    void TearDown() override
    {
        app.reset();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    void Run(int command) { app->Frame()->Router().Execute(command); }

    // The pod's entries as loose files in a folder tree of their own, as the
    // Kestrav editor leaves a track; returns the situation file's path.
    std::filesystem::path WriteTree(const std::filesystem::path& tree, const std::vector<uint8_t>& bytes)
    {
        std::filesystem::remove_all(tree);
        for (const PodEntryAt& entry : PodDirectory(bytes)) {
            std::string name = entry.name;
            std::replace(name.begin(), name.end(), '\\', '/');
            WriteBytes(
                tree / name,
                std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(entry.offset),
                                     bytes.begin() + static_cast<std::ptrdiff_t>(entry.offset + entry.size)));
        }
        return tree / "WORLD" / "DMGPOD.SIT";
    }

    std::unique_ptr<ToldPrompts> ViewPod(const std::filesystem::path& path)
    {
        auto prompts = std::make_unique<ToldPrompts>();
        prompts->ExpectOpenFile(path.string());
        Run(ID_FILE_VIEW_POD);
        EXPECT_TRUE(ViewOnlyMode());
        return prompts;
    }

    std::unique_ptr<ToldPrompts> Clone(const std::filesystem::path& sit)
    {
        auto prompts = std::make_unique<ToldPrompts>();
        prompts->ExpectOpenFile(sit.string());
        Run(ID_FILE_CLONE_KESTRAV);
        EXPECT_FALSE(ViewOnlyMode());
        return prompts;
    }

    // What the clone keeps: the trucks of the Vehicles section, the objects,
    // and the segments of the main course and of each extended course (-1
    // for none).
    struct Holds
    {
        int vehicles;
        std::size_t objects;
        int course;
        std::array<int, 4> extended;
    };

    // The undamaged track: nothing told, the same parts either way. Keeps
    // the trucks' files.
    void ReadWhole()
    {
        WriteBytes(root / "WHOLE.POD", pod);
        const std::unique_ptr<ToldPrompts> wholeViewed = ViewPod(root / "WHOLE.POD");
        EXPECT_TRUE(wholeViewed->told.empty());
        const std::vector<std::string> wholeParts = SituationParts(app->Document()->track);
        const std::unique_ptr<ToldPrompts> wholeCloned = Clone(WriteTree(root / "tree", pod));
        EXPECT_TRUE(wholeCloned->told.empty());
        const CTrackPOD& track = app->Document()->track;
        ASSERT_EQ(SituationParts(track), wholeParts);
        ASSERT_EQ(track.objects.CountFilled(), 6u);
        ASSERT_EQ(track.mainCourse.GetCount(), 3);
        ASSERT_TRUE(track.extendedCourses[1]);
        for (std::size_t k = 0; k < truckFiles.size(); ++k)
            truckFiles[k] = track.trucks[k].GetFileName();
    }

    // The pod with its situation file's text replaced, every other entry as it was.
    std::vector<uint8_t> WithSituationText(const std::string& text) const
    {
        std::vector<podtest::Item> items;
        for (const PodEntryAt& entry : PodDirectory(pod)) {
            const auto begin = pod.begin() + static_cast<std::ptrdiff_t>(entry.offset);
            items.push_back({entry.name, entry.name == "WORLD\\DMGPOD.SIT"
                                             ? std::vector<uint8_t>(text.begin(), text.end())
                                             : std::vector<uint8_t>(
                                                   begin, begin + static_cast<std::ptrdiff_t>(entry.size))});
        }
        return podtest::MakePod(items);
    }

    // The damaged pod through View POD, and its tree through Clone Kestrav
    // Track: the clone tells what View POD tells, but what it never takes,
    // among it the sentences given (onlyThose: those alone), and holds what
    // View POD holds, as given when given; Write POD writes it and the pod
    // reopens without a word of its situation file.
    void CheckBesideViewPod(const std::vector<uint8_t>& damaged, const std::vector<std::string>& told,
                            const std::optional<Holds>& holds, bool onlyThose = false)
    {
        WriteBytes(root / "DAMAGED.POD", damaged);
        const std::unique_ptr<ToldPrompts> viewed = ViewPod(root / "DAMAGED.POD");
        const std::vector<std::string> viewedParts = SituationParts(app->Document()->track);
        std::vector<std::string> expected;
        for (const std::string& sentence : viewed->SituationWarnings())
            if (const std::optional<std::string> cloned = AsTheCloneTellsIt(sentence))
                expected.push_back(*cloned);

        const std::unique_ptr<ToldPrompts> cloned = Clone(WriteTree(root / "tree", damaged));
        EXPECT_EQ(cloned->SituationWarnings(), expected);
        for (const std::string& sentence : told)
            EXPECT_NE(std::find(expected.begin(), expected.end(), sentence), expected.end()) << sentence;
        if (onlyThose) {
            EXPECT_EQ(expected, told);
        }
        EXPECT_EQ(cloned->Counted(), viewed->Counted());
        const CTrackPOD& track = app->Document()->track;
        const std::vector<std::string> clonedParts = SituationParts(track);
        EXPECT_EQ(clonedParts, viewedParts);
        if (holds) {
            int vehicles = 0;
            for (std::size_t k = 1; k < truckFiles.size(); ++k)
                vehicles += track.trucks[k].GetFileName() == truckFiles[k] ? 1 : 0;
            EXPECT_EQ(vehicles, holds->vehicles);
            EXPECT_EQ(track.objects.CountFilled(), holds->objects);
            EXPECT_EQ(track.mainCourse.GetCount(), holds->course);
            for (std::size_t k = 0; k < track.extendedCourses.size(); ++k)
                EXPECT_EQ(track.extendedCourses[k] ? track.extendedCourses[k]->GetCount() : -1,
                          holds->extended[k])
                    << "extended course " << k + 1;
        }

        // Written and opened again, the pod holds what the clone held, and
        // its situation file is whole.
        const std::filesystem::path written = root / "WRITTEN.POD";
        std::filesystem::remove(written);
        {
            ScriptedPrompts prompts;
            prompts.Expect("Write POD", IDYES); // the level's sun and ambient are the editor's defaults
            prompts.ExpectDialog("165", [](QDialog& dialog) {
                dialog.accept();
                return IDOK;
            });
            prompts.ExpectSaveFile(written.string());
            Run(ID_FILE_WRITE_POD);
        }
        ASSERT_TRUE(std::filesystem::exists(written));
        const std::unique_ptr<ToldPrompts> reopened = ViewPod(written);
        EXPECT_EQ(reopened->SituationWarnings(), std::vector<std::string>());
        EXPECT_EQ(reopened->Counted(), "");
        // An extended course whose count found no segment is kept as an
        // empty course; the pod gives it a count of 0, which reads as none.
        std::vector<std::string> writtenParts = clonedParts;
        std::erase_if(writtenParts, [](const std::string& part) {
            return part.starts_with("extended course ") && part.ends_with(":");
        });
        EXPECT_EQ(SituationParts(app->Document()->track), writtenParts);
    }

    std::filesystem::path root;
    std::vector<uint8_t> pod;
    std::size_t situation = 0; // where the situation file's bytes begin in the pod
    std::array<std::string, 9> truckFiles;
};

// One byte changed in the situation file, or two: the clone tells what the
// reading left out or may have read from the wrong lines in the same
// sentences as View POD of the same bytes, but that it never names the
// stadium or the backdrop, which a clone does not take; it holds what View
// POD holds, as told; Write POD writes it and the pod reopens without a word
// of its situation file. The damages of the counts and section markers are
// told as the table says; those of the course records only as View POD
// tells them.
TEST_F(CloneBesideViewPod, TellsWhatViewPodTellsOfTheSameBytesButTheStadiumAndBackdrop)
{
    ReadWhole();
    constexpr std::array<int, 4> kExtended = {-1, 1, -1, -1};
    constexpr std::array<int, 4> kNoExtended = {-1, -1, -1, -1};
    const std::string kMissing = "\" where its reader looked for it, so the rest of the file was not read: ";
    const struct
    {
        const char* what;
        std::vector<std::pair<std::size_t, uint8_t>> damages; // in WORLD\DMGPOD.SIT, from 0
        std::vector<std::string> told; // among what it tells; none: only as View POD tells it
        std::optional<Holds> holds;
    } cases[] = {
        {"the vehicles' count 8 made 7",
         {{3488, '7'}},
         {"The situation file's Vehicles section counts 7 trucks but holds 8; the last one was not loaded."},
         Holds{7, 6, 3, kExtended}},
        {"the boxes' count 5 made 4",
         {{26053, '4'}},
         {"The situation file's Boxes section counts 4 boxes but holds 5; the last one was not loaded."},
         Holds{8, 5, 3, kExtended}},
        {"the main course's count 3 made 2",
         {{27846, '2'}},
         {"The situation file's Course section counts 2 segments but holds 3; the last one was not loaded."},
         Holds{8, 6, 2, kExtended}},
        {"extended course 2's count 1 made 0",
         {{28739, '0'}},
         {"Extended course 2 of the situation file counts 0 segments but holds 1; the last one was not "
          "loaded."},
         Holds{8, 6, 3, kNoExtended}},
        {"the extended courses' count 4 made 3",
         {{28657, '3'}},
         {"The situation file's Extended Course Definitions section counts 3 courses but holds 4; the last "
          "one was not loaded."},
         Holds{8, 6, 3, kExtended}},
        {"the course marker's CR",
         {{27818, '*'}},
         {"The situation file has no line \"*** Course ***" + kMissing +
          "the course and the extended courses were not loaded."},
         Holds{8, 6, 0, kNoExtended}},
        {"the ramps' marker's CR",
         {{25800, '*'}},
         {"The situation file has no line \"*** Ramps ***" + kMissing +
          "the ramps, the boxes, the cylinders, the top-crush objects, the course and the extended courses "
          "were not loaded."},
         Holds{8, 0, 0, kNoExtended}},
        {"the boxes' marker's CR",
         {{26051, '*'}},
         {"The situation file has no line \"*** Boxes ***" + kMissing +
          "the boxes, the cylinders, the top-crush objects, the course and the extended courses were not "
          "loaded."},
         Holds{8, 1, 0, kNoExtended}},
        {"the top-crush marker's CR",
         {{27799, '*'}},
         {"The situation file has no line \"*** Top Crush ***" + kMissing +
          "the top-crush objects, the course and the extended courses were not loaded."},
         Holds{8, 6, 0, kNoExtended}},
        // The course records' damages, told as the course readers tell them.
        {"the CR after extended course 2's label made LF", {{28737, '\n'}}, {}, {}},
        {"the main course's count made 4", {{27846, '4'}}, {}, {}},
        {"the main course's count made 9", {{27846, '9'}}, {}, {}},
        {"extended course 1's count made 1", {{28697, '1'}}, {}, {}},
        {"extended course 1's count made 9", {{28697, '9'}}, {}, {}},
        {"box 1's mass label and the course marker's CR", {{26204, 'X'}, {27818, '\n'}}, {}, {}},
        {"segment 1's values' LF made *", {{28099, '*'}}, {}, {}},
        {"segment 1's values' LF made NUL", {{28099, 0}}, {}, {}},
        {"segment 1's values' LF made 0", {{28099, '0'}}, {}, {}},
        {"segment 1's values' LF made A", {{28099, 'A'}}, {}, {}},
        {"segment 1's limits label's LF made *", {{28078, '*'}}, {}, {}},
        {"segment 1's limits label's LF made NUL", {{28078, 0}}, {}, {}},
        {"segment 1's limits label's LF made 0", {{28078, '0'}}, {}, {}},
        {"segment 1's limits label's LF made A", {{28078, 'A'}}, {}, {}},
        {"segment 1's limits label's CR made LF", {{28077, '\n'}}, {}, {}},
        {"the LF after the extended courses' count made *", {{28659, '*'}}, {}, {}},
        // Extended course labels numbered in order: each course reads its own.
        {"extended course 1's count split by a line feed",
         {{28698, '\n'}},
         {"The situation file has \"0\" where the label \"[Course 2] c1Count,course_direction\" of extended "
          "course 2 belongs, and that label follows it, so that line was passed over."},
         Holds{8, 6, 3, kExtended}},
        {"extended course 3's count split by a line feed",
         {{29031, '\n'}},
         {"The situation file has \"0\" where the label \"[Course 4] c1Count,course_direction\" of extended "
          "course 4 belongs, and that label follows it, so that line was passed over."},
         Holds{8, 6, 3, kExtended}},
        {"extended course 2 counts 7 and its values line takes in course 3's label",
         {{28739, '7'}, {28992, 0}},
         {"Extended course 2 of the situation file counts 7 segments but holds 1; that one was loaded."},
         Holds{8, 6, 3, kExtended}},
        {"the first digit of segment 1's start point made a line feed",
         {{27932, '\n'}},
         {"The situation file has an empty line where the start point of segment 1 of the course belongs, so "
          "that segment's start point was read from the wrong lines."},
         Holds{8, 6, 3, kExtended}},
        {"segment 1's start point's first comma made a blank",
         {{27942, ' '}},
         {"The situation file has \"500.000000 0.000000,600.000000\" where the start point of segment 1 of "
          "the course belongs, which holds no comma between its x and its height, so the start point's "
          "height was read from its z's place and its z was not loaded."},
         Holds{8, 6, 3, kExtended}},
        {"extended course 2's end point split by a CR LF",
         {{28877, '\r'}, {28878, '\n'}},
         {"The situation file has \"500.000000,0.0\" where the end point of segment 1 of extended course 2 "
          "belongs, which holds 2 values where 3 belong, so they were read as the end point's x and height "
          "and its z was not loaded.",
          "The situation file has \"000,600.000000\" where the label \"cdec_point,cspeed,lastentry\" of "
          "segment 1 of extended course 2 belongs, and that label follows it, so that line was passed over."},
         Holds{8, 6, 3, kExtended}},
        {"a line feed inside segment 1's record marker",
         {{27892, '\n'}},
         {"The situation file has \"*** 1\" where the label \"ctype,cspeed_type\" of segment 1 of the course "
          "belongs, and that label follows it, so that line was passed over."},
         Holds{8, 6, 3, kExtended}},
        // The stadium, which is off, damaged: the clone takes none, and
        // View POD reads it off as the file holds it.
        {"the stadium label's first byte made an A", {{29094, 'A'}}, {}, Holds{8, 6, 3, kExtended}},
        {"the stadium label's comma made a line feed", {{29105, '\n'}}, {}, Holds{8, 6, 3, kExtended}},
        {"the stadium label's line feed made a blank", {{29123, ' '}}, {}, Holds{8, 6, 3, kExtended}},
        {"the extended courses' count made 1 and the stadium's marker damaged",
         {{28657, '1'}, {29081, 'X'}},
         {"The situation file's Extended Course Definitions section counts 1 course but holds 4; the last 3, "
          "which hold 1 segment, were not loaded."},
         Holds{8, 6, 3, kNoExtended}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> damaged = pod;
        for (const auto& [at, value] : c.damages) {
            ASSERT_NE(damaged[situation + at], value);
            damaged[situation + at] = value;
        }
        CheckBesideViewPod(damaged, c.told, c.holds);
    }
}

// The extended courses' marker's CR made a line feed: the empty line it
// leaves before their count is passed over, and nothing is lost. Their count
// made a blank or a tab is no count: every course is told as not loaded.
TEST_F(CloneBesideViewPod, TellsWhatViewPodTellsOfTheExtendedCoursesMarkerAndCount)
{
    ReadWhole();
    constexpr std::array<int, 4> kExtended = {-1, 1, -1, -1};
    constexpr std::array<int, 4> kNoExtended = {-1, -1, -1, -1};
    const std::string kNoCount =
        "The situation file's Extended Course Definitions section counts 0 courses but "
        "holds 4; the last 4, which hold 1 segment, were not loaded.";
    const struct
    {
        const char* what;
        std::size_t at; // in WORLD\DMGPOD.SIT, from 0
        uint8_t value;
        std::vector<std::string> told;
        Holds holds;
    } cases[] = {
        {"the marker's CR made a line feed", 28655, '\n', {}, Holds{8, 6, 3, kExtended}},
        {"the count made a blank", 28657, ' ', {kNoCount}, Holds{8, 6, 3, kNoExtended}},
        {"the count made a tab", 28657, '\t', {kNoCount}, Holds{8, 6, 3, kNoExtended}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> damaged = pod;
        ASSERT_NE(damaged[situation + c.at], c.value);
        damaged[situation + c.at] = c.value;
        CheckBesideViewPod(damaged, c.told, c.holds, true);
    }
}

class CloneBesideViewPodEdits : public CloneBesideViewPod,
                                public ::testing::WithParamInterface<courseedits::TextEdit>
{
};

// classic.pod's situation file edited in a text editor and saved with CR
// LF or line feeds alone: the clone of its tree tells and holds what View
// POD does, the courses as the edited file holds them by their order, none
// moved or lost, and tells only what the table says; the pod written of it
// reopens without a word.
TEST_P(CloneBesideViewPodEdits, TellWhatViewPodTellsAndHoldTheCoursesTheFileHolds)
{
    ReadWhole();
    const std::optional<PodEntryAt> entry = [&]() -> std::optional<PodEntryAt> {
        for (const PodEntryAt& e : PodDirectory(pod))
            if (e.name == "WORLD\\DMGPOD.SIT")
                return e;
        return std::nullopt;
    }();
    ASSERT_TRUE(entry);
    const std::string text(pod.begin() + static_cast<std::ptrdiff_t>(entry->offset),
                           pod.begin() + static_cast<std::ptrdiff_t>(entry->offset + entry->size));
    // classic.pod's courses: the main course's 3 segments and extended course 2's one.
    courseedits::CourseTable own(5);
    own[0] = {"a", "b", "c"};
    own[2] = {"d"};
    const courseedits::TextEdit& edit = GetParam();
    const courseedits::CourseTable holds = edit.courses ? edit.courses(own) : own;
    Holds kept{8, 6, static_cast<int>(holds[0].size()), {}};
    for (std::size_t k = 0; k < kept.extended.size(); ++k)
        kept.extended[k] = holds[k + 1].empty() ? -1 : static_cast<int>(holds[k + 1].size());
    for (const bool lineFeeds : {false, true})
        for (int lines = 1; lines <= edit.upTo; ++lines) {
            SCOPED_TRACE(std::string(lineFeeds ? "line feeds" : "CR LF") + ", " + std::to_string(lines) +
                         " line(s)");
            std::string edited = edit.edit(text, lines);
            ASSERT_NE(edited, text);
            if (lineFeeds)
                edited = courseedits::ToLineFeeds(edited);
            const std::vector<std::string> told =
                edit.told ? edit.told(holds, lines) : std::vector<std::string>();
            CheckBesideViewPod(WithSituationText(edited), told, kept, true);
        }
}

INSTANTIATE_TEST_SUITE_P(Edits, CloneBesideViewPodEdits, ::testing::ValuesIn(courseedits::TextEdits()),
                         [](const ::testing::TestParamInfo<courseedits::TextEdit>& info) {
                             return courseedits::CaseName(info.param.what);
                         });

} // namespace

namespace {

class CloneBesideViewPodSectionEdits : public CloneBesideViewPod,
                                       public ::testing::WithParamInterface<sectionedits::TextEdit>
{
};

// classic.pod's situation file with its truck, object and stadium sections
// edited in a text editor and saved with CR LF or line feeds alone: View POD
// gives the trucks, objects and stadium that the sound file with the same
// stadium gives and tells only what the table says; the clone of its tree
// tells and holds what View POD does but the stadium, which a clone does not
// take; the pod written of it reopens without a word.
TEST_P(CloneBesideViewPodSectionEdits, ReadTrucksObjectsAndTheStadiumAsTheFileHoldsThem)
{
    ReadWhole();
    std::string text;
    for (const PodEntryAt& e : PodDirectory(pod))
        if (e.name == "WORLD\\DMGPOD.SIT")
            text.assign(pod.begin() + static_cast<std::ptrdiff_t>(e.offset),
                        pod.begin() + static_cast<std::ptrdiff_t>(e.offset + e.size));
    ASSERT_FALSE(text.empty());
    const sectionedits::TextEdit& edit = GetParam();
    if (edit.topCrush)
        GTEST_SKIP() << "classic.pod holds no top-crush object";
    WriteBytes(root / "SOUND.POD", WithSituationText(sectionedits::SoundText(edit, text)));
    const std::unique_ptr<ToldPrompts> sound = ViewPod(root / "SOUND.POD");
    EXPECT_EQ(sound->SituationWarnings(), std::vector<std::string>());
    const std::vector<std::string> parts = sectionedits::SectionParts(app->Document()->track);
    const Holds kept{edit.what.starts_with("truck 1's file") ? 7 : 8,
                     app->Document()->track.objects.CountFilled(), 3, {-1, 1, -1, -1}};
    sectionedits::ForEachEditedText(edit, text, [&](const std::string& edited, const std::vector<std::string>& told) {
        const std::vector<uint8_t> bytes = WithSituationText(edited);
        WriteBytes(root / "EDITED.POD", bytes);
        const std::unique_ptr<ToldPrompts> viewed = ViewPod(root / "EDITED.POD");
        EXPECT_EQ(sectionedits::KeptParts(edit, sectionedits::SectionParts(app->Document()->track)),
                  sectionedits::KeptParts(edit, parts));
        EXPECT_EQ(viewed->SituationWarnings(), told);
        std::vector<std::string> cloneTold;
        for (const std::string& sentence : told)
            if (const std::optional<std::string> cloned = AsTheCloneTellsIt(sentence))
                cloneTold.push_back(*cloned);
        CheckBesideViewPod(bytes, cloneTold, kept, true);
    });
}

INSTANTIATE_TEST_SUITE_P(Edits, CloneBesideViewPodSectionEdits, ::testing::ValuesIn(sectionedits::TextEdits()),
                         [](const ::testing::TestParamInfo<sectionedits::TextEdit>& info) {
                             return sectionedits::CaseName(info.param.what);
                         });

} // namespace
