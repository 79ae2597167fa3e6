// The open dialog with preview: what the platform's file dialog is asked for,
// the chosen paths, the skipped long paths, and the preview window fed from
// the selection.

#include "app/PreviewOpenDialog.h"

#include "platform/WinCodes.h"
#include "platform/ui/FilePreview.h"
#include "platform/ui/UiPrompts.h"
#include "support/ScopedTempFolder.h"
#include "support/ScriptedPrompts.h"

#include <QDialog>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>

namespace fs = std::filesystem;

namespace {

// Shared request with one check box, two file types and no preview. Cell counts, multiple
// selection, the callback and the check box state stay at their defaults, so a test that needs
// them sets them itself. The owner may be null.
OpenDialogRequest BackdropRequest(QWidget* owner)
{
    OpenDialogRequest request;
    request.owner = owner;
    request.title = "Load backdrop BIN file";
    request.filters = {
        {"Backdrops (*drop*, *drp*, *fixd*, arena*)", "*drop*.bin;*drp*.bin;*fixd*.bin;arena*.bin"},
        {"All BIN files (*.bin)", "*.bin"}};
    request.typeIndex = 1;
    request.defaultExtension = "bin";
    request.initialFolder = "/models";
    request.checkBoxText = "Arena";
    return request;
}

} // namespace

TEST(PreviewOpenDialog, WithoutFileTypesTheDialogCannotBeUsed)
{
    platform::ScriptedPrompts prompts;
    OpenDialogRequest request;
    // The stale entry shows that the list is emptied even when the dialog can't be opened. The
    // result -1 keeps this case apart from a cancel, which gives 0.
    std::vector<std::string> paths{"stale"};
    EXPECT_EQ(RunPreviewOpenDialog(request, paths), -1);
    EXPECT_TRUE(paths.empty());
}

TEST(PreviewOpenDialog, AsksForTheFileTypesAndCheckBoxAndReturnsTheChoice)
{
    platform::ScriptedPrompts prompts;
    QWidget owner;
    OpenDialogRequest request = BackdropRequest(&owner);
    // The second argument is the state of the check box when the dialog closes; it comes back
    // below as checkBoxState 1.
    prompts.ExpectOpenFiles({"/models/FARMDROP.BIN"}, true);
    std::vector<std::string> paths;
    EXPECT_EQ(RunPreviewOpenDialog(request, paths), 1);
    EXPECT_EQ(paths, std::vector<std::string>{"/models/FARMDROP.BIN"});
    EXPECT_EQ(request.checkBoxState, 1);

    const platform::FileDialogRequest& asked = prompts.History().back().request;
    EXPECT_EQ(asked.owner, &owner);
    EXPECT_EQ(asked.title, "Load backdrop BIN file");
    // Each file type adds its label and its pattern, each followed by a bar, and one more bar
    // closes the list. That is why the text ends in two bars after the last pattern.
    EXPECT_EQ(asked.filter,
              "Backdrops (*drop*, *drp*, *fixd*, arena*)|*drop*.bin;*drp*.bin;*fixd*.bin;arena*.bin|"
              "All BIN files (*.bin)|*.bin||");
    EXPECT_EQ(asked.filterIndex, 1);
    EXPECT_EQ(asked.defaultExtension, "bin");
    EXPECT_EQ(asked.startFolder, "/models");
    // The mask picks out three flags that must all be set, so further flags in the request don't
    // fail the test.
    EXPECT_EQ(asked.flags &
                  (platform::OFN_FILEMUSTEXIST | platform::OFN_PATHMUSTEXIST | platform::OFN_NOCHANGEDIR),
              platform::OFN_FILEMUSTEXIST | platform::OFN_PATHMUSTEXIST | platform::OFN_NOCHANGEDIR);
    EXPECT_EQ(asked.flags & platform::OFN_ALLOWMULTISELECT, 0u);
    ASSERT_TRUE(asked.checkBox);
    EXPECT_EQ(asked.checkBox->id, 3001);
    EXPECT_EQ(asked.checkBox->label, "Arena");
    // The recorded request holds the state the dialog was opened with. It stays unticked here
    // although the scripted answer ticked the box.
    EXPECT_FALSE(asked.checkBox->checked);
    // No callback was set, so no preview may be asked for.
    EXPECT_FALSE(asked.preview);
}

TEST(PreviewOpenDialog, CancelChangesNothing)
{
    platform::ScriptedPrompts prompts;
    OpenDialogRequest request = BackdropRequest(nullptr);
    // Starting from 1 makes a cancel that wrote back an unticked box visible.
    request.checkBoxState = 1;
    // An empty optional plays the part of a cancelled dialog, for which the result is 0.
    prompts.ExpectOpenFile(std::nullopt);
    std::vector<std::string> paths;
    EXPECT_EQ(RunPreviewOpenDialog(request, paths), 0);
    EXPECT_TRUE(paths.empty());
    EXPECT_EQ(request.checkBoxState, 1);
}

TEST(PreviewOpenDialog, PathsTooLongForTheGameAreSkippedAndReported)
{
    platform::ScriptedPrompts prompts;
    OpenDialogRequest request = BackdropRequest(nullptr);
    request.multipleSelection = true;
    // One slash, 300 letters and four characters of extension make 305 characters, well past the
    // limit. The exact limit is not probed here.
    const std::string longPath = "/" + std::string(300, 'm') + ".bin";
    prompts.ExpectOpenFiles({"/models/A.BIN", longPath});
    prompts.Expect("Open", platform::IDOK,
                   std::string("1 file was skipped because the full path is too long."));
    std::vector<std::string> paths;
    EXPECT_EQ(RunPreviewOpenDialog(request, paths), 1);
    EXPECT_EQ(paths, std::vector<std::string>{"/models/A.BIN"});
    EXPECT_EQ(prompts.History().back().style, platform::MB_OK | platform::MB_ICONWARNING);
    // The history keeps prompts in order: the file dialog is entry 0 and the warning about the
    // skipped file came after it.
    EXPECT_NE(prompts.History()[0].request.flags & platform::OFN_ALLOWMULTISELECT, 0u);

    // Every path too long: reported, and nothing usable was chosen.
    prompts.ExpectOpenFiles({longPath, longPath + "x"});
    prompts.Expect("Open", platform::IDOK,
                   std::string("2 files were skipped because the full path is too long."));
    // The list still holds A.BIN from the first run, so finding it empty afterwards proves that
    // old paths are cleared and not merely left without additions.
    EXPECT_EQ(RunPreviewOpenDialog(request, paths), 0);
    EXPECT_TRUE(paths.empty());
}

TEST(PreviewOpenDialog, APreviewIsAskedForOnlyWithACallbackAndOneToSixteenCells)
{
    platform::ScriptedPrompts prompts;
    OpenDialogRequest request = BackdropRequest(nullptr);
    // The callback does nothing because its presence alone is what permits a preview.
    request.previewCallback = [](std::span<QWidget* const>, int, const std::vector<std::string>&, void*) {};
    std::vector<std::string> paths;
    // 0 and 17 lie just outside the permitted range and 6 lies inside, so the same request must
    // give no preview twice and then one. The cancelled dialog is enough, since the request is
    // recorded before the answer matters.
    for (int cells : {0, 17, 6}) {
        request.previewCellCount = cells;
        request.previewColumns = 3;
        request.cellWidth = 64;
        request.cellHeight = 48;
        prompts.ExpectOpenFile(std::nullopt);
        RunPreviewOpenDialog(request, paths);
        const platform::FileDialogRequest& asked = prompts.History().back().request;
        EXPECT_EQ(asked.preview.has_value(), cells == 6) << cells;
        if (asked.preview) {
            EXPECT_EQ(asked.preview->cells, 6);
            EXPECT_EQ(asked.preview->columns, 3);
            EXPECT_EQ(asked.preview->cellWidth, 64);
        }
    }
}

// Works in two stages: a cancelled run records the request that the dialog would get, then a real
// preview window is built from that request and fed by hand.
TEST(PreviewOpenDialog, PreviewWindowShowsTheSelectedFilesInItsCells)
{
    const ScopedTempFolder made("ormel-preview-cells-");
    const fs::path& folder = made.path;
    fs::create_directories(folder / "sub");
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete on disk before the preview looks for them.
    for (const char* name : {"a.bin", "b.bin", "c.bin"})
        std::ofstream(folder / name) << "x";

    std::vector<std::string> seen;
    int calls = 0;
    int cellCount = 0;
    void* data = nullptr;
    int marker = 0;
    OpenDialogRequest request;
    request.filters = {{"BIN files", "*.bin"}};
    request.userData = &marker;
    request.previewCellCount = 2;
    // Zero columns leaves the layout to the platform, which puts both cells in one row, as the
    // window size below shows.
    request.previewColumns = 0;
    request.cellWidth = 64;
    request.cellHeight = 48;
    // The callback writes to locals of this test by reference. They are declared before the
    // preview window and therefore outlive it.
    request.previewCallback = [&](std::span<QWidget* const> cells, int count,
                                  const std::vector<std::string>& paths, void* userData) {
        ++calls;
        cellCount = count;
        seen = paths;
        data = userData;
        // The loop relies on there being no more paths than cells, and the cast on the cells being
        // labels.
        for (std::size_t i = 0; i < paths.size(); ++i)
            static_cast<QLabel*>(cells[i])->setText("shown");
    };

    // The preview the platform makes for such a request, fed as the dialog's selection changes.
    platform::ScriptedPrompts prompts;
    prompts.ExpectOpenFile(std::nullopt);
    std::vector<std::string> paths;
    RunPreviewOpenDialog(request, paths);
    const platform::FileDialogRequest asked = prompts.History().back().request;
    ASSERT_TRUE(asked.preview);
    platform::PreviewGeometry geometry;
    ASSERT_TRUE(platform::MakePreviewGeometry(asked.preview->cells, asked.preview->columns,
                                              asked.preview->cellWidth, asked.preview->cellHeight, 96,
                                              geometry));
    QWidget dialog;
    platform::FilePreviewWindow preview(&dialog, *asked.preview, geometry);
    EXPECT_EQ(preview.windowTitle(), "Preview");
    // Six pixels lie around and between the cells: two cells and three gaps give a width of 146,
    // one cell and two gaps a height of 60.
    EXPECT_EQ(preview.size(), QSize(2 * 64 + 3 * 6, 48 + 2 * 6));
    // The folder and the missing file are dropped before the cells are filled. Of the three files
    // left, a.bin and b.bin take the two cells and c.bin finds no room, all with a single call of
    // the callback.
    preview.Refresh({(folder / "sub").string(), (folder / "a.bin").string(), (folder / "gone.bin").string(),
                     (folder / "b.bin").string(), (folder / "c.bin").string()});
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(cellCount, 2);
    EXPECT_EQ(data, &marker);
    EXPECT_EQ(seen, (std::vector<std::string>{(folder / "a.bin").string(), (folder / "b.bin").string()}));
    // The label reached through the window is the one the callback was given, so its text arrives
    // there.
    EXPECT_EQ(preview.Cells()[1]->text(), "shown");
}

TEST(PreviewOpenDialog, PreviewFollowsEachFileAddedToASelection)
{
    const ScopedTempFolder made("ormel-preview-selection-");
    const fs::path& folder = made.path;
    for (const char* name : {"a.raw", "b.raw", "c.raw"})
        std::ofstream(folder / name) << "x";

    std::vector<std::string> seen;
    OpenDialogRequest request;
    request.title = "Load texture file (RAW, PNG or TGA)";
    request.filters = {{"RAW files (*.raw)", "*.raw"}};
    request.initialFolder = folder.string();
    request.multipleSelection = true;
    request.previewCellCount = 6;
    request.previewColumns = 3;
    request.cellWidth = 88;
    request.cellHeight = 88;
    request.previewCallback = [&](std::span<QWidget* const>, int, const std::vector<std::string>& paths,
                                  void*) { seen = paths; };
    platform::ScriptedPrompts prompts;
    prompts.ExpectOpenFile(std::nullopt);
    std::vector<std::string> chosen;
    RunPreviewOpenDialog(request, chosen);
    // The dialog the platform shows for that request, driven as the user's clicks drive it.
    const std::unique_ptr<QDialog> dialog = platform::MakeFileDialog(prompts.History().back().request, false);
    // The list is looked up by its object name, so this test depends on the platform's dialog
    // keeping that name.
    auto* files = dialog->findChild<QListView*>("listView");
    ASSERT_NE(files, nullptr);
    auto* model = qobject_cast<QFileSystemModel*>(files->model());
    ASSERT_NE(model, nullptr);
    QItemSelectionModel* selection = files->selectionModel();
    const auto path = [&](const char* name) { return (folder / name).string(); };
    // A click makes the file current first and then selects it (Ctrl adds it to the selection).
    const auto click = [&](const char* name, QItemSelectionModel::SelectionFlags how) {
        const QModelIndex index = model->index(QString::fromStdString(path(name)));
        // A failed assertion leaves just this lambda, not the test, so the checks after the click
        // still run and may fail as well.
        ASSERT_TRUE(index.isValid()) << name;
        // NoUpdate moves the current item without touching the selection. A preview that refreshed
        // at this moment would still read the old selection and show one file too few.
        selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        // The Rows flag selects all columns of the file's row, as the model has more than one
        // column.
        selection->select(index, how | QItemSelectionModel::Rows);
    };
    click("a.raw", QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(seen, std::vector<std::string>{path("a.raw")});
    click("c.raw", QItemSelectionModel::Select);
    EXPECT_EQ(seen, (std::vector<std::string>{path("a.raw"), path("c.raw")}))
        << "the preview lags a file behind";
    platform::FilePreviewWindow* preview = nullptr;
    // Walks all child widgets and keeps the one that is a preview window; with several, the last
    // would be taken.
    for (QWidget* child : dialog->findChildren<QWidget*>())
        if (auto* window = dynamic_cast<platform::FilePreviewWindow*>(child))
            preview = window;
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->Paths().size(), 2u);
    // Taking one out shows at once too.
    const QModelIndex first = model->index(QString::fromStdString(path("a.raw")));
    // The current item stays on c.raw while a.raw is deselected, so the refresh has to come from
    // the selection change itself.
    selection->select(first, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    EXPECT_EQ(seen, std::vector<std::string>{path("c.raw")});
}
