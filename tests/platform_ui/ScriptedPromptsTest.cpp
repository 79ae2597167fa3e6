#include "support/ScriptedPrompts.h"

#include "platform/ui/Controls.h"
#include "platform/ui/Modal.h"
#include "platform/ui/UiPrompts.h"

#include <QDialog>
#include <QLineEdit>
#include <QVBoxLayout>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// A small dialog that copies name into the edit when it is initialised and back when it is
// accepted, so a test can see whether both steps ran. Scripts find it by its object name "178" and
// its edit by control id 1109.
class NameDlg : public QDialog, public DialogInit
{
public:
    NameDlg()
    {
        setObjectName("178");
        edit = new QLineEdit(this);
        SetControlId(edit, 1109);
        (new QVBoxLayout(this))->addWidget(edit);
    }
    void OnInitDialog() override { edit->setText(QString::fromStdString(name)); }
    void accept() override
    {
        name = edit->text().toStdString();
        QDialog::accept();
    }
    std::string name;
    QLineEdit* edit;
};

} // namespace

TEST(ScriptedPrompts, AnswersExpectedBoxesInOrderAndRecordsThem)
{
    ScriptedPrompts prompts;
    // The third argument is optional: the first expectation leaves the text unchecked, the second
    // also requires "Saved.".
    prompts.Expect("Delete Texture", IDYES).Expect("Ormel", IDOK, "Saved.");
    QWidget owner;
    EXPECT_EQ(ShowMessage(&owner, "Delete it?", "Delete Texture", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2),
              IDYES);
    // An empty caption is the program's name.
    EXPECT_EQ(ShowMessage(nullptr, "Saved.", "", MB_OK), IDOK);
    ASSERT_EQ(prompts.History().size(), 2u);
    EXPECT_EQ(prompts.History()[0].owner, static_cast<const void*>(&owner));
    EXPECT_EQ(prompts.History()[0].style, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    EXPECT_EQ(prompts.History()[1].caption, "Ormel");
    EXPECT_EQ(prompts.Remaining(), 0);
}

TEST(ScriptedPrompts, FailsOnAnUnexpectedBoxAndAnswersCancel)
{
    // The macro passes only if the block produces exactly one non-fatal failure containing the
    // given text. The inner EXPECT_EQ must therefore hold, as its own failure would be a second
    // one.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedPrompts prompts;
            EXPECT_EQ(ShowMessage(nullptr, "Overwrite?", "Save As", MB_YESNOCANCEL), IDCANCEL);
        },
        "Unexpected message \"Save As\"");
    // A stray box fails but does not use up the expectation meant for the next one.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedPrompts prompts;
            prompts.Expect("Delete Texture", IDYES, "Delete it?");
            EXPECT_EQ(ShowMessage(nullptr, "Delete all?", "Delete Texture", MB_YESNO), IDCANCEL);
            EXPECT_EQ(ShowMessage(nullptr, "Delete it?", "Delete Texture", MB_YESNO), IDYES);
        },
        "saying \"Delete all?\"");
}

TEST(ScriptedPrompts, FailsOnExpectationsLeftUnused)
{
    // The inner braces matter: the failure is raised as prompts is destroyed, which has to happen
    // inside the macro's statement to be caught.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedPrompts prompts;
            prompts.Expect("Delete Texture", IDYES);
        },
        "never shown: message \"Delete Texture\"");
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedPrompts prompts;
            prompts.ExpectOpenFile("/tmp/a.trk");
        },
        "never shown: open");
}

TEST(ScriptedPrompts, RunsModalDialogsThroughTheirScript)
{
    ScriptedPrompts prompts;
    int depthInside = 0;
    // The script runs while the dialog counts as open, hence a depth of 1 inside and 0 after
    // RunModal() returns. It captures by reference, so depthInside has to outlive the call.
    prompts.ExpectDialog("178", [&](QDialog& dialog) {
        depthInside = ModalDepth();
        auto* edit = Control<QLineEdit>(&dialog, 1109);
        EXPECT_EQ(edit->text(), "old"); // the dialog was initialised first
        edit->setText("new");
        dialog.accept();
        return dialog.result();
    });
    NameDlg dlg;
    dlg.name = "old";
    EXPECT_EQ(RunModal(dlg), IDOK);
    EXPECT_EQ(dlg.name, "new");
    EXPECT_EQ(depthInside, 1);
    EXPECT_EQ(ModalDepth(), 0);

    // A dialog nobody expected fails and comes back as cancelled.
    NameDlg other;
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(RunModal(other), IDCANCEL), "Unexpected dialog \"178\"");
}

TEST(ScriptedPrompts, FileDialogsGetThePathAndSeeTheRequest)
{
    ScriptedPrompts prompts;
    // A path means the user chose that file; std::nullopt means the dialog was cancelled, and
    // OpenFileDialog() then returns false. The chosen path is written into the caller's request.
    prompts.ExpectSaveFile("/tmp/x/track.trk").ExpectOpenFile(std::nullopt);
    FileDialogRequest save;
    save.title = "Save Track As";
    save.filter = "Track Files (*.trk)|*.trk||";
    save.flags = OFN_OVERWRITEPROMPT;
    EXPECT_TRUE(SaveFileDialog(nullptr, save));
    EXPECT_EQ(save.fileName, "/tmp/x/track.trk");
    FileDialogRequest open;
    EXPECT_FALSE(OpenFileDialog(nullptr, open));
    ASSERT_EQ(prompts.History().size(), 2u);
    EXPECT_EQ(prompts.History()[0].kind, "save");
    EXPECT_EQ(prompts.History()[0].request.flags, OFN_OVERWRITEPROMPT);
}

TEST(Prompts, WithoutABackendOkBoxesReadAndQuestionsDecline)
{
    // The previous backend is kept and put back at the end, so later tests are not affected. Only
    // EXPECT checks stand in between, since a failed ASSERT would return before the restore.
    PromptBackend* previous = InstallPromptBackend(nullptr);
    EXPECT_EQ(ShowMessage(nullptr, "Done.", "", MB_OK | MB_ICONINFORMATION), IDOK);
    // IDCANCEL comes back even for a box with just Yes and No, so code that compares the answer
    // with IDYES takes it as a refusal.
    EXPECT_EQ(ShowMessage(nullptr, "Delete?", "", MB_YESNO), IDCANCEL);
    EXPECT_EQ(ShowMessage(nullptr, "Save?", "", MB_YESNOCANCEL), IDCANCEL);
    InstallPromptBackend(previous);
}
