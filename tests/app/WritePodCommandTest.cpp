// File > Write POD File...: every refusal and question of the chain, in order,
// answered by scripted prompts, and the pod it writes at the end.

#include "app/DocumentView.h"
#include "app/OrmelDoc.h"
#include "app/ProgramSettings.h"
#include "app/ProgressDlg.h"
#include "app/ProgressTestSupport.h"
#include "platform/ui/Controls.h"
#include "support/MenuWindows.h"
#include "support/ScriptedPrompts.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace platform;

namespace {

// Holds a document with a new track, an art folder and saved settings for each test. Most tests
// call Complete first, so that Write POD has nothing to ask, and then spoil one thing to bring up
// the question they are about.
class WritePodCommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/ormel-writepod-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        fs::create_directory(folder / "art");
        savedSettings = Settings();
        Settings().artFolder = (folder / "art").string();
        // Starts empty, so a test can see from it which folder the command remembered.
        Settings().podFolder.clear();
        Settings().keepHdArtOnly = 1;
        ViewOnlyMode() = false;
        doc.SetOwnerWindow(&owner);
        ASSERT_TRUE(doc.OnNewDocument());
    }

    void TearDown() override
    {
        Settings() = savedSettings;
        ViewOnlyMode() = false;
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    // Everything the completeness check asks for, and a sun of its own.
    void Complete()
    {
        // Each part answers one point of the check, and its presence is enough: the music is 12
        // bytes without sound, and the two extended courses are empty lists. The tests rely on a
        // completed track raising neither the question about the sun nor the Incomplete Track
        // dialog.
        CTrackPOD& track = doc.track;
        track.SetTrackName("Write Me");
        track.music =
            platform::MakeBlob(std::vector<uint8_t>{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'});
        auto backdrop = std::make_unique<CTrackModel>();
        std::vector<uint8_t> bin(64, 0);
        bin[0] = 20;
        backdrop->LoadFromBytes(bin, "MODELS\\SKY.BIN");
        track.backdropModel = std::move(backdrop);
        track.mainCourse.InsertSegment(0);
        track.extendedCourses[0] = std::make_unique<CourseList>();
        track.extendedCourses[1] = std::make_unique<CourseList>();
        auto checkpoint = std::make_unique<TrackObject>();
        checkpoint->type = kObjectCheckpoint;
        track.objects.Set(0, std::move(checkpoint));
        // Differs from the sun of a default TrackLighting, which would bring up the Write POD
        // question.
        track.lighting.sun = SunVector{-1000, -40000, 2000};
        track.lighting.ambient = 20000;
    }

    // A texture with a PNG source: its .RAW fallback is worth explaining.
    void AddTextureWithPngSource()
    {
        auto texture = std::make_unique<TextureEntry>();
        std::vector<uint8_t> pixels(64 * 64, 1);
        texture->Set("ART\\ROCK.RAW", 64, 64, pixels.data());
        doc.track.terrainTextures.Set(0, std::move(texture));
        // Thirty bytes, the PNG signature and the start of the IHDR chunk with no picture data
        // after it. That is enough for the tests here, which never need the picture itself.
        const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0,
                                          0,    13,  'I', 'H', 'D',  'R',  0,    0,    0, 128,
                                          0,    0,   0,   128, 8,    2,    0,    0,    0, 0};
        std::ofstream(folder / "art" / "ROCK.PNG", std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }

    // SetUp does not make the out folder. A test that wants the write to be possible creates it
    // first.
    std::string Target() const { return (folder / "out" / "WRITEME.POD").string(); }

    QWidget owner;
    COrmelDoc doc;
    fs::path folder;
    ProgramSettings savedSettings;
};

// A scripted answer has to do two things: close the dialog as a user would, and return the code
// that the caller of the dialog receives.
int Accept(QDialog& dialog)
{
    dialog.accept();
    return IDOK;
}

// The counterpart for Cancel, with the same two steps.
int Reject(QDialog& dialog)
{
    dialog.reject();
    return IDCANCEL;
}

// Turns the prompts into one list that shows kind and order together, such as "message:Write POD"
// or "dialog:165". A dialog is listed by its object name, not by its window title.
std::vector<std::string> Kinds(const ScriptedPrompts& prompts)
{
    std::vector<std::string> out;
    for (const auto& shown : prompts.History())
        out.push_back(shown.kind + ":" + shown.caption);
    return out;
}

} // namespace

TEST_F(WritePodCommandTest, EveryQuestionInOrderThenThePod)
{
    fs::create_directory(folder / "out");
    CTrackPOD& track = doc.track;
    Complete();
    // Complete has set a sun and a name; putting both back to their defaults brings up the first
    // two questions of the chain.
    track.lighting = TrackLighting{}; // the default sun
    track.trackName = "new track";    // incomplete
    // The ramps fill slots 10 to 129 and leave the checkpoint in slot 0 alone. So many of them
    // bring up the problem report; the refusal test gets it with 101.
    for (int i = 0; i < 120; ++i) {
        auto ramp = std::make_unique<TrackObject>();
        ramp->type = kObjectRamp;
        track.objects.Set(10 + i, std::move(ramp));
    }
    {
        ScriptedPrompts prompts;
        prompts.Expect("Write POD", IDYES);
        prompts.ExpectDialog("165", Accept);
        prompts.ExpectSaveFile(Target());
        prompts.ExpectDialog("WritePodReport", [](QDialog& dialog) {
            // Control 6 is the button that writes in spite of the problems. The click closes the
            // dialog, and the same number is returned as its result.
            auto* anyway = Control<QPushButton>(&dialog, 6);
            EXPECT_NE(anyway, nullptr);
            EXPECT_EQ(dialog.windowTitle().toStdString(), "Write POD - problems found");
            anyway->click();
            return 6;
        });
        doc.OnFileWritePOD();
        EXPECT_EQ(Kinds(prompts), (std::vector<std::string>{"message:Write POD", "dialog:165",
                                                            "save:Write POD file", "dialog:WritePodReport"}));
        const auto& save = prompts.History()[2].request;
        // The box is optional, so it must be present before its members are read. It is shown but
        // disabled here, because no texture has a PNG or TGA source.
        ASSERT_TRUE(save.checkBox);
        EXPECT_EQ(save.checkBox->id, 2001);
        EXPECT_EQ(save.checkBox->label, "Omit the legacy .RAW fallback  (no PNG or TGA sources)");
        EXPECT_FALSE(save.checkBox->enabled);
        EXPECT_EQ(save.defaultExtension, "pod");
    }
    ASSERT_TRUE(fs::exists(Target()));
    std::ifstream in(Target(), std::ios::binary);
    std::vector<uint8_t> head(4);
    in.read(reinterpret_cast<char*>(head.data()), 4);
    // The pod begins with its number of entries, low byte first, so the test joins two bytes and
    // expects more than 20 files.
    EXPECT_GT(head[0] | head[1] << 8, 20);
    EXPECT_EQ(Settings().podFolder, (folder / "out").string());
    EXPECT_EQ(doc.defaultSunWarned, 1);

    // The default sun is asked about once per document.
    {
        ScriptedPrompts prompts;
        prompts.ExpectDialog("165", Accept);
        // An empty answer cancels the save. That is far enough, because the question about the sun
        // would have come before it; the track is still incomplete, so that dialog does come
        // again.
        prompts.ExpectSaveFile({});
        doc.OnFileWritePOD();
        EXPECT_EQ(Kinds(prompts), (std::vector<std::string>{"dialog:165", "save:Write POD file"}));
    }
}

TEST_F(WritePodCommandTest, EachRefusalStopsWithNothingWritten)
{
    // The folder exists, so a missing pod at the end of a case is due to the refusal and not to a
    // path that cannot be written.
    fs::create_directory(folder / "out");
    // The lambdas are stored as plain function pointers and so cannot capture anything; the track,
    // the script and the target path are handed to them as arguments.
    const struct
    {
        const char* what;
        void (*setUp)(CTrackPOD&);
        void (*script)(ScriptedPrompts&, const std::string& target);
        std::vector<std::string> shown;
    } cases[] = {
        {"the default sun answered No",
         [](CTrackPOD& t) { t.lighting = TrackLighting{}; },
         [](ScriptedPrompts& p, const std::string&) { p.Expect("Write POD", IDNO); },
         {"message:Write POD"}},
        {"the Incomplete Track dialog cancelled",
         [](CTrackPOD& t) { t.music = nullptr; },
         [](ScriptedPrompts& p, const std::string&) { p.ExpectDialog("165", Reject); },
         {"dialog:165"}},
        {"the save dialog cancelled",
         [](CTrackPOD&) {},
         [](ScriptedPrompts& p, const std::string&) { p.ExpectSaveFile({}); },
         {"save:Write POD file"}},
        {"the engine's errors cancelled",
         [](CTrackPOD& t) {
             // Fills slots 10 to 110 with ramps, enough for the report dialog, which is then
             // cancelled.
             for (int i = 0; i < 101; ++i) {
                 auto ramp = std::make_unique<TrackObject>();
                 ramp->type = kObjectRamp;
                 t.objects.Set(10 + i, std::move(ramp));
             }
         },
         [](ScriptedPrompts& p, const std::string& target) {
             p.ExpectSaveFile(target);
             p.ExpectDialog("WritePodReport", Reject);
         },
         {"save:Write POD file", "dialog:WritePodReport"}},
        {"a lake in error",
         [](CTrackPOD& t) {
             // The lakes are checked before a file name is asked for, so this case expects its
             // message and no save dialog.
             LakeEntry lake;
             lake.waterHeight = 1; // under the ground
             lake.seedCount = 1;
             lake.seeds[0] = {10, 10};
             t.lakes.AddLake(lake);
         },
         [](ScriptedPrompts& p, const std::string&) { p.Expect("Lakes need fixing", IDOK); },
         {"message:Lakes need fixing"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new document in each pass keeps one case's damage out of the next. Complete has to run
        // before setUp, which then takes away the one thing that the case is about.
        ASSERT_TRUE(doc.OnNewDocument());
        Complete();
        c.setUp(doc.track);
        {
            ScriptedPrompts prompts;
            c.script(prompts, Target());
            doc.OnFileWritePOD();
            EXPECT_EQ(Kinds(prompts), c.shown);
            // Just the lake case has a text to check. rfind with position 0 looks for the words at
            // the very start, and 21 is the length of the closing line with its line break.
            if (!prompts.History().empty() && prompts.History().back().caption == "Lakes need fixing") {
                const std::string& text = prompts.History().back().text;
                EXPECT_EQ(text.rfind("Lake 1: ", 0), 0u) << text;
                EXPECT_EQ(text.substr(text.size() - 21), "\nNothing was written.");
            }
        }
        EXPECT_FALSE(fs::exists(Target()));
        // A refused write must not leave this flag set, or it would still apply to the next write.
        EXPECT_FALSE(doc.track.keepStoredLakeMap);
    }
}

TEST_F(WritePodCommandTest, AViewOnlyTrackWritesNothing)
{
    Complete();
    // The track is complete, so the mode alone can be what stops the command, and it does so
    // before the first prompt.
    ViewOnlyMode() = true;
    ScriptedPrompts prompts;
    doc.OnFileWritePOD();
    EXPECT_TRUE(prompts.History().empty());
}

TEST_F(WritePodCommandTest, AFailedWriteShowsTheWritersNoticeThenTheError)
{
    Complete();
    ScriptedPrompts prompts;
    // The folder does not exist: the pod cannot be made beside the target.
    prompts.ExpectSaveFile((folder / "missing" / "X.POD").string());
    prompts.Expect("Cannot write the pod", IDOK);
    prompts.Expect("Ormel", IDOK, std::string("Error saving POD file!"));
    doc.OnFileWritePOD();
    EXPECT_EQ(Kinds(prompts), (std::vector<std::string>{"save:Write POD file", "message:Cannot write the pod",
                                                        "message:Ormel"}));
    // The chosen folder is remembered although the write failed.
    EXPECT_EQ(Settings().podFolder, (folder / "missing").string());
}

TEST_F(WritePodCommandTest, ACancelAfterTheNewPodIsInPlaceLeavesTheWriteDone)
{
    fs::create_directory(folder / "out");
    Complete();
    // An empty pod: a directory of no entries.
    const std::vector<uint8_t> old(84, 0);
    std::ofstream(Target(), std::ios::binary)
        .write(reinterpret_cast<const char*>(old.data()), std::streamsize(old.size()));
    // Reads the whole file afresh at each call, to compare the target byte for byte before and
    // after a write.
    auto readTarget = [&] {
        std::ifstream in(Target(), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // A copy of the real operation, taken before any override is in place. Looked up later, inside
    // an override, the table would give the override itself and the call would never end.
    const ProgressWork write = ProgressOperations().at(kOpWritePod);

    // Cancel before the pod is built: the old file stays and the write failed.
    {
        // Cancels first, so the real writer runs with a dialog that is already cancelled and must
        // give up before it touches the target.
        OperationOverride work(kOpWritePod, [&write](CProgressDlg& d) {
            d.OnCancel();
            return write(d);
        });
        ScriptedPrompts prompts;
        prompts.ExpectSaveFile(Target());
        // A cancelled write gets the general error alone. There is no writer's notice before it,
        // as there is when the folder is missing.
        prompts.Expect("Ormel", IDOK, std::string("Error saving POD file!"));
        doc.OnFileWritePOD();
        EXPECT_EQ(Kinds(prompts), (std::vector<std::string>{"save:Write POD file", "message:Ormel"}));
    }
    EXPECT_EQ(readTarget(), old);

    // Cancel (Esc) once the new pod has replaced the old one: the write is
    // done, and no failure is reported.
    {
        OperationOverride work(kOpWritePod, [&write](CProgressDlg& d) {
            // The result is taken before the cancel, so the write has succeeded and the dialog is
            // cancelled all the same. The command must go by the result; reporting an error here
            // would deny a pod that is already in place.
            const bool written = write(d);
            d.OnCancel();
            return written;
        });
        ScriptedPrompts prompts;
        prompts.ExpectSaveFile(Target());
        doc.OnFileWritePOD();
        EXPECT_EQ(Kinds(prompts), (std::vector<std::string>{"save:Write POD file"}));
    }
    const std::vector<uint8_t> pod = readTarget();
    ASSERT_GT(pod.size(), 84u);
    EXPECT_NE(pod, old);
    EXPECT_GT(pod[0] | pod[1] << 8, 20);
    EXPECT_EQ(Settings().podFolder, (folder / "out").string());
}

TEST_F(WritePodCommandTest, TheOmitChoiceTravelsWithTheTrack)
{
    fs::create_directory(folder / "out");
    Complete();
    AddTextureWithPngSource();
    // With 0 the explanation, dialog 246, appears before the save dialog. Ticking its box and
    // accepting must turn this setting to 1.
    Settings().quietLegacyFallbackNote = 0;
    doc.SetModifiedFlag(false);
    ScriptedPrompts prompts;
    prompts.ExpectDialog("246", [](QDialog& dialog) {
        // The box is found by its object name as a plain widget, so the cast is right only as long
        // as 1373 is some kind of button.
        if (auto* box = dialog.findChild<QWidget*>("1373"))
            static_cast<QAbstractButton*>(box)->setChecked(true);
        dialog.accept();
        return IDOK;
    });
    prompts.ExpectSaveFile({});
    doc.OnFileWritePOD();
    EXPECT_EQ(Settings().quietLegacyFallbackNote, 1);
    // The last prompt is the save dialog. Its request is recorded even though it was cancelled, so
    // the offer can be checked without writing a pod.
    const auto& save = prompts.History().back().request;
    ASSERT_TRUE(save.checkBox);
    EXPECT_TRUE(save.checkBox->enabled);
    EXPECT_EQ(save.checkBox->label, "Omit the legacy .RAW fallback  (saves 5 KB)");
}

// The legacy fallback explanation is as tall as its text needs, with the
// usual font and a doubled one: every line can be read, nothing lies over it.
TEST_F(WritePodCommandTest, TheFallbackExplanationShowsItsWholeText)
{
    Complete();
    AddTextureWithPngSource();
    // Set once for both passes: the dialog is rejected each time, which must leave the setting at
    // 0, or the second pass would not show it.
    Settings().quietLegacyFallbackNote = 0;
    for (const int scale : {1, 2}) {
        SCOPED_TRACE("font scale " + std::to_string(scale));
        const menuwindows::ScaledFont font(scale);
        ScriptedPrompts prompts;
        prompts.ExpectDialog("246", [](QDialog& dialog) {
            dialog.show();
            // Layout requests are posted as events. They have to be delivered before the heights
            // are measured, or the label could still have its earlier size.
            QCoreApplication::sendPostedEvents();
            auto* text = dialog.findChild<QLabel*>("1374");
            EXPECT_NE(text, nullptr);
            if (text) {
                EXPECT_TRUE(text->text().endsWith("rather than of whoever is exporting it."));
                // A label that wraps needs more height the narrower it is. heightForWidth gives
                // what the text needs at the width the label really has, so a smaller height would
                // mean cut lines.
                EXPECT_GE(text->height(), text->heightForWidth(text->width()));
            }
            EXPECT_EQ(menuwindows::CutTexts(dialog), "");
            // Rejecting the explanation ends the whole command, which is why no save dialog is
            // listed below.
            dialog.reject();
            return IDCANCEL;
        });
        doc.OnFileWritePOD();
        EXPECT_EQ(Kinds(prompts), (std::vector<std::string>{"dialog:246"}));
    }
}

// The art folder keeps a picture under the name the user gave it; the pod
// packs it in any letter case, and the save dialog offers to omit its .RAW.
TEST_F(WritePodCommandTest, APictureNamedInAnyLetterCaseCanHaveItsFallbackOmitted)
{
    Complete();
    auto texture = std::make_unique<TextureEntry>();
    std::vector<uint8_t> pixels(64 * 64, 1);
    texture->Set("ART\\GRASS.RAW", 64, 64, pixels.data());
    doc.track.terrainTextures.Set(0, std::move(texture));
    // The track names GRASS.RAW while the file is grass.png, so a lookup that minds letter case
    // would miss it on Linux. The content is no real picture: the offer depends on the file being
    // there.
    std::ofstream(folder / "art" / "grass.png", std::ios::binary) << "picture";
    // Keeps the explanation away, so the save dialog is the one prompt to script.
    Settings().quietLegacyFallbackNote = 1;
    doc.SetModifiedFlag(false);
    ScriptedPrompts prompts;
    prompts.ExpectSaveFile({});
    doc.OnFileWritePOD();
    const auto& save = prompts.History().back().request;
    ASSERT_TRUE(save.checkBox);
    EXPECT_TRUE(save.checkBox->enabled);
    EXPECT_EQ(save.checkBox->label, "Omit the legacy .RAW fallback  (saves 5 KB)");
}

TEST_F(WritePodCommandTest, TheStoredLakeMapSurvivesCancelAndAWriteThatDidNotHappen)
{
    // Cancel stops at the question. No goes on without the stored map, and the lake check then
    // refuses. Both ways end without a pod, and the stored map must still be in use afterwards.
    for (int answer : {IDCANCEL, IDNO}) {
        SCOPED_TRACE(answer);
        ASSERT_TRUE(doc.OnNewDocument());
        Complete();
        CTrackPOD& track = doc.track;
        // One lake whose stored map differs from the editor's own filling.
        LakeEntry lake;
        lake.waterHeight = 8;
        lake.seedCount = 1;
        lake.seeds[0] = {10, 10};
        ASSERT_EQ(track.lakes.AddLake(lake), 0);
        std::vector<uint8_t> map(256 * 256, 0);
        // A cell's index is its first coordinate plus 256 times the second, so these are 2570 and
        // 2571: the seed's own cell and the one beside it.
        map[10 + (10 << 8)] = 1;
        map[11 + (10 << 8)] = 1;
        track.lakes.SetStoredMap(map);
        ASSERT_TRUE(track.lakes.ApplyStoredMap());
        {
            ScriptedPrompts prompts;
            // The sun has been set by Complete, so this question under the same caption is about
            // the stored lake map.
            prompts.Expect("Write POD", answer);
            if (answer == IDNO)
                prompts.Expect("Lakes need fixing", IDOK); // the seeds alone do not make a sound lake
            doc.OnFileWritePOD();
        }
        // Checked after the prompts for both answers: answering No drops the map for that one
        // write, not for the document.
        EXPECT_TRUE(track.lakes.IsStoredMapInUse());
        EXPECT_FALSE(track.lakes.GetStoredMap().empty());
        EXPECT_FALSE(track.keepStoredLakeMap);
        EXPECT_FALSE(fs::exists(Target()));
    }
}

TEST_F(WritePodCommandTest, WhatThePodAssemblyRefusesCannotBeWrittenAnyway)
{
    fs::create_directory(folder / "out");
    Complete();
    // A drag needs four checkpoints; the track has one box.
    doc.track.SetRaceRules(kRaceRulesDrag, 1);
    ScriptedPrompts prompts;
    prompts.ExpectSaveFile(Target());
    prompts.ExpectDialog("WritePodReport", [](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle().toStdString(), "Write POD - problems found");
        // Errors in the track may be overridden, as the test of the whole chain does with control
        // 6. A pod that cannot be built leaves nothing to write, so the button must be absent and
        // Cancel is the default.
        EXPECT_EQ(Control<QPushButton>(&dialog, 6), nullptr) << "no Write anyway";
        auto* cancel = Control<QPushButton>(&dialog, IDCANCEL);
        EXPECT_NE(cancel, nullptr);
        // A failed EXPECT goes on, and ASSERT cannot be used in a function that returns a value,
        // so the null case has to return by itself before the button is used.
        if (!cancel)
            return IDCANCEL;
        EXPECT_TRUE(cancel->isDefault());
        auto* text = Control<QPlainTextEdit>(&dialog, 101);
        EXPECT_NE(text, nullptr);
        if (text) {
            EXPECT_NE(text->toPlainText().toStdString().find(
                          "ERROR  Cannot build the pod: Race rules: a drag needs at least 4 checkpoints"),
                      std::string::npos);
        }
        cancel->click();
        return IDCANCEL;
    });
    doc.OnFileWritePOD();
    EXPECT_EQ(Kinds(prompts), (std::vector<std::string>{"save:Write POD file", "dialog:WritePodReport"}));
    EXPECT_FALSE(fs::exists(Target()));
}

TEST_F(WritePodCommandTest, AFailureAlreadyReportedIsNotCalledAnErrorAgain)
{
    fs::create_directory(folder / "out");
    const ProgressWork write = ProgressOperations().at(kOpWritePod);
    {
        // The assembly refuses what no check before it saw (the track changed
        // under it): its own notice says why, and that is all.
        ASSERT_TRUE(doc.OnNewDocument());
        Complete();
        // The name is changed inside the operation, after the command's own checks have passed
        // with a good one. With 21 letters it is refused by the assembly, the last step that can
        // still object.
        OperationOverride work(kOpWritePod, [&write](CProgressDlg& d) {
            d.track->worldName = "ABCDEFGHIJKLMNOPQRSTU";
            return write(d);
        });
        ScriptedPrompts prompts;
        prompts.ExpectSaveFile(Target());
        // The single message expected after the save dialog. The general error that follows a
        // missing folder must not come as well.
        prompts.Expect("Cannot build the pod", IDOK);
        doc.OnFileWritePOD();
        EXPECT_EQ(Kinds(prompts),
                  (std::vector<std::string>{"save:Write POD file", "message:Cannot build the pod"}));
        EXPECT_FALSE(fs::exists(Target()));
    }
    {
        // Written, with a texture that could not be packed: the pod is there,
        // and its notice is the whole report.
        ASSERT_TRUE(doc.OnNewDocument());
        Complete();
        auto texture = std::make_unique<TextureEntry>();
        std::vector<uint8_t> pixels(64 * 64, 1);
        texture->Set("ART\\GONE.RAW", 64, 64, pixels.data());
        // The entry has pixels but is marked as not loaded. That makes the track incomplete, hence
        // dialog 165, and keeps the texture out of the pod, hence the notice after the write.
        texture->notLoaded = true;
        doc.track.terrainTextures.Set(0, std::move(texture));
        ScriptedPrompts prompts;
        prompts.ExpectDialog("165", Accept);
        prompts.ExpectSaveFile(Target());
        prompts.Expect("Textures not packed", IDOK);
        doc.OnFileWritePOD();
        EXPECT_EQ(Kinds(prompts), (std::vector<std::string>{"dialog:165", "save:Write POD file",
                                                            "message:Textures not packed"}));
        ASSERT_FALSE(prompts.History().empty());
        // The notice has to open by saying that the pod was written, since here it reports a
        // success with something left out and not a failure.
        EXPECT_EQ(prompts.History().back().text.rfind("The pod was written, but these textures", 0), 0u);
        EXPECT_TRUE(fs::exists(Target()));
    }
}
