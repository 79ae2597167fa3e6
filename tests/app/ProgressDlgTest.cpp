/*
 * Runs a modal progress dialog against small operations and checks what is left once its loop has
 * ended: the result, caption, bar, notices, error text and the track's progress sink. A test fills
 * in the operation code and the track, then calls DoModal, which returns 0 for success and -1 for
 * failure or cancel. The operation runs on a worker thread and reports back to the dialog, so its
 * effects are checked after DoModal returns. Where real work would get in the way, an
 * OperationOverride supplies a lambda for the test code and has to be in place before the run.
 */
#include "app/ProgressDlg.h"

#include "app/ProgramSettings.h"
#include "app/ProgressTestSupport.h"
#include "platform/ui/Controls.h"
#include "support/ScopedTempFolder.h"
#include "support/ScriptedPrompts.h"
#include "track/TrackPOD.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <new>

using namespace platform;

namespace {

// Operation code that tests pair with an OperationOverride, so that DoModal runs their lambda.
constexpr int kTestOp = 100;

std::string Title(const QWidget& widget)
{
    return FromQString(widget.windowTitle());
}

// Runs f as soon as the dialog's loop starts, before anything the worker sends or posts.
void AtLoopStart(CProgressDlg& dialog, std::function<void()> f)
{
    // The call is queued on the dialog's thread, so f waits until that thread processes events.
    // Call this before DoModal, and keep whatever f captures by reference alive until the loop has
    // ended.
    QMetaObject::invokeMethod(&dialog, std::move(f), Qt::QueuedConnection);
}

} // namespace

TEST(ProgressDlgTest, DialogHasItsIdCaptionBarAndHiddenControls)
{
    CProgressDlg dialog;
    EXPECT_EQ(FromQString(dialog.objectName()), "178");
    EXPECT_EQ(Title(dialog), "Just a sec...");
    ASSERT_NE(Control<QProgressBar>(&dialog, 1147), nullptr);
    auto* text = Control<QLabel>(&dialog, 1148);
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isHidden());
    auto* cancel = Control<QPushButton>(&dialog, 1149);
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(cancel->isHidden());
    EXPECT_EQ(FromQString(cancel->text()), "Cancel");
}

TEST(ProgressDlgTest, WithoutATrackTheDialogFailsAtOnce)
{
    CProgressDlg dialog;
    dialog.operation = kOpLoadBinary;
    EXPECT_EQ(dialog.DoModal(), -1);
    EXPECT_EQ(ProgressModalCount(), 0);
}

TEST(ProgressDlgTest, CodesWithoutWorkFailWithNoCaption)
{
    CTrackPOD track;
    // Each dialog gets a valid track, so the failure can come only from the code and not from the
    // check in the test above.
    for (int code : {4, 5, 42}) {
        SCOPED_TRACE(code);
        CProgressDlg dialog;
        dialog.operation = code;
        dialog.track = &track;
        EXPECT_EQ(dialog.DoModal(), -1);
        EXPECT_EQ(Title(dialog), "Just a sec...");
        // The track outlives each dialog of this loop, so a sink left set could refer to a dialog
        // that is already gone.
        EXPECT_EQ(track.GetProgressSink(), nullptr);
        EXPECT_EQ(ProgressModalCount(), 0);
    }

    // A dialog run again starts with its own caption, not the last run's.
    CProgressDlg reused;
    reused.track = &track;
    reused.operation = 1;
    const ScopedTempFolder folder("ormel-progress-reused-");
    const auto path = folder.path / "reused.oml";
    reused.path = path.string();
    // The result is not checked, since this run is only there to replace the starting caption with
    // another one.
    reused.DoModal();
    EXPECT_EQ(Title(reused), "Saving file...");
    reused.operation = 4;
    EXPECT_EQ(reused.DoModal(), -1);
    EXPECT_EQ(Title(reused), "Just a sec...");
}

TEST(ProgressDlgTest, LoadingAProjectFileReportsThroughTheBarAndSucceeds)
{
    CTrackPOD track;
    CProgressDlg dialog;
    dialog.operation = kOpLoadBinary;
    dialog.track = &track;
    dialog.path = ORMEL_TEST_DATA "/project-v25-pattern.oml";
    EXPECT_EQ(dialog.DoModal(), 0);
    EXPECT_EQ(Title(dialog), "Loading file...");
    EXPECT_EQ(dialog.Bar()->maximum(), 100);
    EXPECT_EQ(dialog.Bar()->value(), 100);
    EXPECT_EQ(track.GetProgressSink(), nullptr);

    // The same dialog runs again with another operation.
    dialog.operation = 4;
    EXPECT_EQ(dialog.DoModal(), -1);
    // The first run left the bar at 100, so 0 shows that a new run resets the position even when
    // it has no work to do.
    EXPECT_EQ(dialog.Bar()->value(), 0);
}

TEST(ProgressDlgTest, RangeIsCutToSixteenBits)
{
    CProgressDlg dialog;
    struct Case
    {
        int range;
        int maximum;
    };
    // Only the low sixteen bits of the upper limit survive: 65535 is the largest value that passes
    // unchanged, 70000 becomes 4464 and 65836 becomes 300.
    for (const Case& c :
         {Case{100, 100}, Case{65535, 65535}, Case{70000, 70000 - 65536}, Case{65536 + 300, 300}}) {
        dialog.SetRange(0, c.range);
        EXPECT_EQ(dialog.Bar()->maximum(), c.maximum) << c.range;
    }
}

TEST(ProgressDlgTest, WorkerSendsRangeAndCaptionAndPostsPositions)
{
    OperationOverride work(kTestOp, [](CProgressDlg& d) {
        // When BeginStep returns false the operation gives up and reports failure, and nothing
        // further is sent.
        if (!d.BeginStep("Counting..."))
            return false;
        // The limit arrives as 300, which still leaves room for both positions below and differs
        // from the 100 that other runs end with.
        d.SetRange(0, 65536 + 300);
        d.SetPos(120);
        d.SetPos(200);
        d.SetText("inside");
        return true;
    });
    CTrackPOD track;
    CProgressDlg dialog;
    dialog.operation = kTestOp;
    dialog.track = &track;
    EXPECT_EQ(dialog.DoModal(), 0);
    EXPECT_EQ(Title(dialog), "Counting...");
    EXPECT_EQ(dialog.Bar()->maximum(), 300);
    // The last position is only posted, so it must have been handled before DoModal returned for
    // 200 to show here.
    EXPECT_EQ(dialog.Bar()->value(), 200);
    EXPECT_EQ(FromQString(Control<QLabel>(&dialog, 1148)->text()), "inside");
}

TEST(ProgressDlgTest, PositionAndStepStayInsideTheRange)
{
    CProgressDlg dialog;
    dialog.OnProgressMessage(kProgressRange, 50);
    // From 49 one step reaches the limit of 50 and a second step stays there. Position 5000 is
    // held at 50 too, while 7 shows that the bar may move backwards.
    dialog.OnProgressMessage(kProgressPos, 49);
    dialog.OnProgressMessage(kProgressStep, 0);
    EXPECT_EQ(dialog.Bar()->value(), 50);
    dialog.OnProgressMessage(kProgressStep, 0);
    EXPECT_EQ(dialog.Bar()->value(), 50);
    dialog.OnProgressMessage(kProgressPos, 5000);
    EXPECT_EQ(dialog.Bar()->value(), 50);
    dialog.OnProgressMessage(kProgressPos, 7);
    EXPECT_EQ(dialog.Bar()->value(), 7);
}

TEST(ProgressDlgTest, CancelEndsWithFailureWhateverTheWorkerReturnsAndSilencesProgress)
{
    const std::function<void(CProgressDlg&)> ways[] = {
        [](CProgressDlg& d) { d.OnCancel(); },
        [](CProgressDlg& d) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&d, &escape);
        },
        [](CProgressDlg& d) { Control<QPushButton>(&d, 1149)->click(); },
        [](CProgressDlg& d) { d.close(); },
    };
    // The override captures this pointer by reference, so one override serves all the ways. It
    // must be set before each DoModal.
    const std::function<void(CProgressDlg&)>* way = nullptr;
    // The user cancels while the work runs; the work then finishes "successfully".
    OperationOverride work(kTestOp, [&way](CProgressDlg& d) {
        if (!d.BeginStep("Working..."))
            return false;
        // The worker blocks here until the dialog's thread has carried out the cancel, so the
        // range and position below are certain to come after it. Run on the dialog's own thread,
        // this call would deadlock.
        QMetaObject::invokeMethod(
            &d, [&] { (*way)(d); }, Qt::BlockingQueuedConnection);
        d.SetRange(0, 500);
        d.SetPos(400);
        return true;
    });
    int n = 0;
    for (const auto& cancel : ways) {
        SCOPED_TRACE(n++);
        way = &cancel;
        CTrackPOD track;
        CProgressDlg dialog;
        dialog.operation = kTestOp;
        dialog.track = &track;
        EXPECT_EQ(dialog.DoModal(), -1);
        EXPECT_TRUE(dialog.Cancelled());
        // The caption was set before the cancel and stays. The range of 500 and position of 400
        // came after it, so the bar keeps 100 and 0.
        EXPECT_EQ(Title(dialog), "Working...");
        EXPECT_EQ(dialog.Bar()->maximum(), 100);
        EXPECT_EQ(dialog.Bar()->value(), 0);
        EXPECT_EQ(track.GetProgressSink(), nullptr);
    }
}

TEST(ProgressDlgTest, CancelBeforeTheWorkerStartsEndsWithFailure)
{
    OperationOverride work(kTestOp, [](CProgressDlg& d) {
        // The result of BeginStep is ignored on purpose: the operation claims success, so the -1
        // has to come from the cancel.
        d.BeginStep("Working...");
        return true;
    });
    CTrackPOD track;
    CProgressDlg dialog;
    dialog.operation = kTestOp;
    dialog.track = &track;
    AtLoopStart(dialog, [&] { dialog.OnCancel(); });
    EXPECT_EQ(dialog.DoModal(), -1);
}

TEST(ProgressDlgTest, ModalCounterCountsTheLoop)
{
    CTrackPOD track;
    CProgressDlg dialog;
    dialog.operation = 4;
    dialog.track = &track;
    // Starts at a value the counter should not give, so the test also fails if the queued call
    // never runs.
    int during = -1;
    AtLoopStart(dialog, [&] { during = ProgressModalCount(); });
    EXPECT_EQ(ProgressModalCount(), 0);
    dialog.DoModal();
    EXPECT_EQ(during, 1);
    EXPECT_EQ(ProgressModalCount(), 0);
}

TEST(ProgressDlgTest, NoticesComeBackInOrderAndAreShownInOrder)
{
    OperationOverride work(kTestOp, [](CProgressDlg& d) {
        d.AddNotice("First", "one", MB_ICONWARNING);
        d.AddNotice("Second", "two", MB_ICONWARNING);
        return true;
    });
    CTrackPOD track;
    QWidget owner;
    CProgressDlg dialog(&owner);
    dialog.operation = kTestOp;
    dialog.track = &track;
    EXPECT_EQ(dialog.DoModal(), 0);
    const std::vector<ProgressNotice> notices = dialog.Notices();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].caption, "First");
    EXPECT_EQ(notices[1].text, "two");

    {
        // The script lives only in this block. It expects the two prompts in the order the worker
        // added them.
        ScriptedPrompts prompts;
        prompts.Expect("First", IDOK, "one").Expect("Second", IDOK, "two");
        ShowProgressNotices(notices, &owner);
        ASSERT_EQ(prompts.History().size(), 2u);
        for (const auto& shown : prompts.History()) {
            EXPECT_EQ(shown.style, MB_OK | MB_ICONWARNING);
            EXPECT_EQ(shown.owner, &owner);
        }
    }

    // A new run starts with no notices.
    dialog.operation = 4;
    dialog.DoModal();
    EXPECT_TRUE(dialog.Notices().empty());
}

TEST(ProgressDlgTest, AnOperationThatThrowsFails)
{
    // An exception that escaped the worker thread would end the whole program, so it has to be
    // caught there and turned into a failed result.
    OperationOverride work(kTestOp, [](CProgressDlg&) -> bool { throw std::bad_alloc(); });
    CTrackPOD track;
    CProgressDlg dialog;
    dialog.operation = kTestOp;
    dialog.track = &track;
    EXPECT_EQ(dialog.DoModal(), -1);
}

TEST(ProgressDlgTest, TextureOperationsLeaveTheirFailureList)
{
    // A terrain texture that is nowhere to be found: the loader lists it and fails.
    CTrackPOD track;
    auto entry = std::make_unique<TextureEntry>();
    entry->Set("ART\\NOWHERE.RAW", 64, 64, nullptr);
    track.terrainTextures.Set(0, std::move(entry));
    CProgressDlg dialog;
    dialog.operation = kOpLoadTextures;
    dialog.track = &track;
    // Old text is planted here to show that the run replaces the failure list instead of adding to
    // it.
    dialog.errorText = "left over";
    EXPECT_EQ(dialog.DoModal(), -1);
    EXPECT_EQ(Title(dialog), "Loading Art...");
    EXPECT_NE(dialog.errorText.find("NOWHERE"), std::string::npos) << dialog.errorText;
    EXPECT_EQ(dialog.errorText.find("left over"), std::string::npos);
    EXPECT_LT(dialog.errorText.size(), CProgressDlg::kErrorTextCapacity);
}

namespace {

// The program's settings for one test, with an Art folder of its own.
class ArtFolderScope
{
public:
    ArtFolderScope()
    {
        // mkdtemp writes the final name into its argument, so this must be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/ormel-progress-XXXXXX";
        if (mkdtemp(pattern))
            folder = pattern;
        // The copy must be taken before artFolder is changed, or the destructor would restore the
        // temporary folder.
        saved = Settings();
        Settings().artFolder = folder.string();
    }
    ~ArtFolderScope()
    {
        // The whole settings object is put back, which also undoes other changes a test makes,
        // such as keepHdArtOnly.
        Settings() = saved;
        std::error_code ec;
        // The overload with an error code does not report a failed removal by throwing, which
        // would be fatal in a destructor.
        std::filesystem::remove_all(folder, ec);
    }
    std::filesystem::path folder;

private:
    ProgramSettings saved;
};

} // namespace

TEST(ProgressDlgTest, WritingAPodUpdatesHdArtFirstUnlessKeepingHdArtOnly)
{
    ArtFolderScope art;
    for (int keep : {0, 1}) {
        SCOPED_TRACE(keep);
        Settings().keepHdArtOnly = keep;
        CTrackPOD track;
        CProgressDlg dialog;
        dialog.operation = kOpWritePod;
        dialog.track = &track;
        // Without the pod writer the operation cannot succeed yet.
        EXPECT_EQ(dialog.DoModal(), -1);
        // With keep at 0 the texture update starts first and sets its caption. With keep at 1 that
        // step is skipped and the dialog's own caption remains.
        EXPECT_EQ(Title(dialog), keep ? "Just a sec..." : "Updating HD textures...");
    }
}

TEST(ProgressDlgTest, PaletteOperationHandsOutRedGreenBlue)
{
    ArtFolderScope art;
    // A 32 x 32 texture of one colour, (200, 40, 10), through its .ACT.
    {
        // All 1024 pixels hold index 0, so only the first three bytes of the 768-byte colour table
        // matter. The inner block closes the stream, so the data is on disk before the operation
        // reads it.
        std::ofstream raw(art.folder / "ROCK.RAW", std::ios::binary);
        raw << std::string(32 * 32, '\0');
        std::string act(768, '\0');
        act[0] = static_cast<char>(200);
        act[1] = 40;
        act[2] = 10;
        std::ofstream(art.folder / "ROCK.ACT", std::ios::binary) << act;
    }
    CTrackPOD track;
    auto entry = std::make_unique<TextureEntry>();
    entry->Set("ART\\ROCK.RAW", 32, 32, nullptr);
    track.terrainTextures.Set(0, std::move(entry));
    CProgressDlg dialog;
    dialog.operation = kOpBuildPalette;
    dialog.track = &track;
    ASSERT_EQ(dialog.DoModal(), 0);
    EXPECT_EQ(Title(dialog), "Building palette...");
    // The colour's bucket stands for (207, 47, 15): each component 8 x its top five bits + 7.
    bool found = false;
    // Entries are four bytes apart, with red, green and blue first; the fourth byte is not
    // checked. For 200 the top five bits are 25, giving 25 x 8 + 7 = 207; likewise 40 gives 47 and
    // 10 gives 15. The entry may sit anywhere, so all 256 are searched.
    for (int i = 0; i < 256; ++i)
        found = found || (dialog.palette[i * 4] == 207 && dialog.palette[i * 4 + 1] == 47 &&
                          dialog.palette[i * 4 + 2] == 15);
    EXPECT_TRUE(found);
}
