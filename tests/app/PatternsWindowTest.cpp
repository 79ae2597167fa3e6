#include "RunningApp.h"
#include "app/FrameSink.h"
#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "app/ProgramSettings.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/Controls.h"
#include "roads/ClickNPaintTool.h"
#include "roads/GroundPatternUndo.h"
#include "roads/PatternFile.h"
#include "roads/PatternJoins.h"
#include "roads/PatternSet.h"
#include "roads/ui/PatternsDlg.h"
#include "support/ScriptedPrompts.h"
#include "track/TextureEdit.h"
#include "track/TextureEntry.h"
#include "track/TrackPOD.h"
#include "view/OrmelView.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace platform;
namespace fs = std::filesystem;

namespace {

// The frame's side: the copied map area it hands out and what it was told.
struct PatternsSink : FrameSink
{
    std::array<int, 4> copied{-1, -1, -1, -1};
    std::vector<std::pair<int, int>> sent;
    void Notify(int code, std::intptr_t value) override { sent.emplace_back(code, int(value)); }
    void NotifySelectionRect(int* rect) override { std::copy(copied.begin(), copied.end(), rect); }
    void NotifyTextureName(const std::string&) override {}
};

void AddTrackTexture(CTrackPOD& track, int slot, const std::string& name, uint8_t value)
{
    std::vector<uint8_t> pixels(64 * 64, value);
    auto entry = std::make_unique<TextureEntry>();
    entry->Set(name, 64, 64, pixels.data());
    track.terrainTextures.Set(slot, std::move(entry));
}

std::vector<uint8_t> FileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What the prompts showed: kind and caption of each.
std::vector<std::string> Kinds(const ScriptedPrompts& prompts)
{
    std::vector<std::string> out;
    for (const auto& shown : prompts.History())
        out.push_back(shown.kind + ":" + shown.caption);
    return out;
}

// The name dialog answered with a text and OK (or Cancel for nullopt).
void AnswerName(ScriptedPrompts& prompts, std::optional<std::string> name)
{
    prompts.ExpectDialog("198", [name](QDialog& dialog) {
        if (!name) {
            dialog.reject();
            return IDCANCEL;
        }
        Control<QLineEdit>(&dialog, 1219)->setText(ToQString(*name));
        dialog.accept();
        return IDOK;
    });
}

class PatternsWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder =
            fs::temp_directory_path() / ("ormel-patterns-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        keptSettings = Settings();
        Settings().patternsFilePath = (folder / "Patterns.omp").string();
        ViewOnlyMode() = false;
        AddTrackTexture(track, 3, "ART\\DIRT.RAW", 5);
        AddTrackTexture(track, 7, "ART\\ROAD.RAW", 9);
        uint16_t* tiles = track.terrain.GetTileMap();
        const int cells = track.GetWorldCells();
        for (int i = 0; i < cells * cells; ++i)
            tiles[i] = 3;
        tiles[10 * cells + 11] = 7;
    }
    void TearDown() override
    {
        Settings() = keptSettings;
        ViewOnlyMode() = false;
        fs::remove_all(folder);
    }
    // A pattern made from the copied area through Paste.
    void PastePattern(COrmelPatternsDlg& window, const std::string& name)
    {
        ScriptedPrompts prompts;
        AnswerName(prompts, name);
        window.OnPaste();
    }
    fs::path PatternsFile() const { return folder / "Patterns.omp"; }

    fs::path folder;
    ProgramSettings keptSettings;
    CTrackPOD track;
    PatternsSink sink;
};

TEST_F(PatternsWindowTest, ControlsToolBarAndSize)
{
    COrmelPatternsDlg window(&sink);
    EXPECT_EQ(FromQString(window.objectName()), "197");
    EXPECT_EQ(FromQString(window.windowTitle()), "Patterns.omp");
    auto* bar = Control<QToolBar>(&window, 157);
    ASSERT_NE(bar, nullptr);
    std::vector<std::string> names;
    for (QAction* action : bar->actions())
        names.push_back(action->isSeparator() ? "-" : FromQString(action->objectName()));
    EXPECT_EQ(names, (std::vector<std::string>{"32868", "-", "32861", "32862", "32863"}));
    for (int id : {1684, 1685, 1686, 1687, 1219, 1688, 1218, 1046, 1091, 1092, 1093, 1691,
                   1692, 1696, 1697, 1698, 1699, 1700, 1221, 1222, 1677, 1678, 1679})
        EXPECT_NE(Control<QWidget>(&window, id), nullptr) << id;
    EXPECT_EQ(FromQString(Control<QLabel>(&window, 1688)->text()), "- of 0");
    EXPECT_EQ(FromQString(Control<QLineEdit>(&window, 1219)->text()), "?");
    EXPECT_EQ(Control<QComboBox>(&window, 1697)->count(), 13);
    EXPECT_LE(window.width(), 1366);
    EXPECT_LE(window.height(), 768);
    EXPECT_FALSE(fs::exists(PatternsFile())); // nothing changed, nothing written
}

TEST_F(PatternsWindowTest, EveryToolBarCommandShowsAtTheSmallestSize)
{
    COrmelPatternsDlg window(&sink);
    window.show();
    window.resize(window.minimumSize());
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
    ASSERT_EQ(window.width(), window.minimumWidth());
    auto* bar = Control<QToolBar>(&window, 157);
    ASSERT_NE(bar, nullptr);
    // Nothing behind an overflow chevron: each command has its own button in
    // the window, with a picture and its name as the tool tip.
    const std::pair<int, const char*> commands[] = {
        {32868, "Select OMP File"}, {32861, "Delete"}, {32862, "Copy"}, {32863, "Paste"}};
    for (const auto& [id, tip] : commands) {
        SCOPED_TRACE(id);
        QAction* action = bar->findChild<QAction*>(QString::number(id));
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(FromQString(action->toolTip()), tip);
        EXPECT_FALSE(action->icon().isNull());
        QWidget* button = bar->widgetForAction(action);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isVisible());
        const QRect inWindow(button->mapTo(&window, QPoint(0, 0)), button->size());
        EXPECT_TRUE(window.rect().contains(inWindow));
    }
    for (QToolButton* chevron : bar->findChildren<QToolButton*>("qt_toolbar_ext_button"))
        EXPECT_FALSE(chevron->isVisible());
    // A button runs its command: Paste without a copied area says so.
    window.SetTrackPOD(&track, nullptr);
    ScriptedPrompts prompts;
    prompts.Expect("Add Pattern", IDOK,
                   "There is no copied area to make a pattern from.\nUse \"Copy Area\" on the map first.");
    qobject_cast<QToolButton*>(bar->widgetForAction(bar->findChild<QAction*>("32863")))->click();
    EXPECT_EQ(prompts.History().size(), 1u);
    window.hide();
}

TEST_F(PatternsWindowTest, PasteRefusalsAndAcceptedNames)
{
    COrmelPatternsDlg window(&sink);
    window.SetTrackPOD(&track, nullptr);
    {
        ScriptedPrompts prompts;
        prompts.Expect(
            "Add Pattern", IDOK,
            "There is no copied area to make a pattern from.\nUse \"Copy Area\" on the map first.");
        window.OnPaste();
    }
    sink.copied = {10, 10, 12, 11};
    {
        // An empty name asks again; Yes shows the dialog once more.
        ScriptedPrompts prompts;
        AnswerName(prompts, "");
        prompts.Expect("Add Pattern", IDYES, "You must provide a name!\nTry again?");
        AnswerName(prompts, "Road");
        window.OnPaste();
    }
    ASSERT_EQ(window.State().patterns.Count(), 1);
    const CTexturePattern* made = window.CurrentPattern();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->name, "Road");
    EXPECT_EQ(made->width, 3);
    EXPECT_EQ(made->height, 2);
    // Local textures follow the track's slot order: slot 3 first.
    EXPECT_EQ(made->textureNames, (std::vector<std::string>{"ART\\DIRT.RAW", "ART\\ROAD.RAW"}));
    EXPECT_EQ(FromQString(Control<QLabel>(&window, 1688)->text()), "1 of 1");
    EXPECT_EQ(FromQString(Control<QLineEdit>(&window, 1222)->text()), "3x2");
    {
        ScriptedPrompts prompts;
        AnswerName(prompts, "Road");
        prompts.Expect("Duplicate Name", IDNO, "A pattern of that name already exists!\nTry again?");
        window.OnPaste();
    }
    EXPECT_EQ(window.State().patterns.Count(), 1);
    PastePattern(window, "road"); // another letter case is another name
    EXPECT_EQ(window.State().patterns.Count(), 2);

    // Saved at once after each change, read back from the disk.
    std::vector<PatternFileRecord> records;
    ASSERT_TRUE(ReadPatternsFile(PatternsFile(), records));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].name, "Road");
    EXPECT_EQ(records[1].name, "road");

    // Copy hands the slot to the frame.
    sink.sent.clear();
    window.OnCopy();
    EXPECT_EQ(sink.sent, (std::vector<std::pair<int, int>>{{1091, 1}}));

    // A capture the pattern refuses (one cell) keeps nothing.
    sink.copied = {10, 10, 10, 10};
    {
        ScriptedPrompts prompts;
        AnswerName(prompts, "Single");
        prompts.Expect(
            "Ormel", IDOK,
            "Error creating pattern!\nPatterns are limited to 32 x 32 tiles (and need at least 2 tiles).");
        window.OnPaste();
    }
    EXPECT_EQ(window.State().patterns.Count(), 2);
}

TEST_F(PatternsWindowTest, DeletingTheOnlyPatternOfAFolder)
{
    COrmelPatternsDlg window(&sink);
    window.SetTrackPOD(&track, nullptr);
    sink.copied = {10, 10, 11, 10};
    PastePattern(window, "A");
    {
        ScriptedPrompts prompts;
        AnswerName(prompts, "Lanes");
        window.OnNewFolder();
    }
    EXPECT_EQ(window.State().currentFolder, "Lanes");
    EXPECT_EQ(FromQString(Control<QComboBox>(&window, 1684)->currentText()), "Lanes (hand-painted turns)");
    EXPECT_TRUE(Control<QWidget>(&window, 1686)->isEnabled());
    PastePattern(window, "B");
    EXPECT_EQ(window.CurrentPattern()->folder, "Lanes");
    int changes = window.RoadSetChangeCount();
    sink.sent.clear();
    {
        ScriptedPrompts prompts;
        prompts.Expect("Delete Pattern", IDYES, "Are you sure you want to delete this pattern?");
        window.OnDelete();
    }
    EXPECT_GT(window.RoadSetChangeCount(), changes);
    EXPECT_EQ(FromQString(Control<QLabel>(&window, 1688)->text()), "- of 0");
    EXPECT_EQ(FromQString(Control<QLineEdit>(&window, 1219)->text()), "?");
    EXPECT_EQ(sink.sent, (std::vector<std::pair<int, int>>{{1092, -1}}));
    std::vector<PatternFileRecord> records;
    ASSERT_TRUE(ReadPatternsFile(PatternsFile(), records));
    EXPECT_EQ(records.size(), 1u);

    // The empty folder is still there until it is deleted.
    {
        ScriptedPrompts prompts;
        prompts.Expect("Delete Folder", IDYES, "Delete the empty folder \"Lanes\"?");
        window.OnDeleteFolder();
    }
    EXPECT_EQ(window.State().currentFolder, "");
    EXPECT_EQ(Control<QComboBox>(&window, 1684)->count(), 1);
    EXPECT_EQ(FromQString(Control<QLabel>(&window, 1688)->text()), "1 of 1");
}

TEST_F(PatternsWindowTest, FolderNamesAskAgain)
{
    COrmelPatternsDlg window(&sink);
    {
        ScriptedPrompts prompts;
        AnswerName(prompts, "all PATTERNS");
        prompts.Expect("New Folder", IDYES,
                       "Give the folder a name other than \"All patterns\".\nTry again?");
        AnswerName(prompts, "  Dirt  ");
        window.OnNewFolder();
    }
    EXPECT_EQ(window.State().currentFolder, "Dirt");
    {
        ScriptedPrompts prompts;
        AnswerName(prompts, "Sand");
        window.OnNewFolder();
    }
    {
        // Renaming Sand to "dirt" meets the other folder; to "SAND" is allowed.
        ScriptedPrompts prompts;
        AnswerName(prompts, "dirt");
        prompts.Expect("Rename Folder", IDYES, "A folder of that name already exists!\nTry again?");
        AnswerName(prompts, "SAND");
        window.OnRenameFolder();
    }
    EXPECT_EQ(window.State().currentFolder, "SAND");
    EXPECT_EQ(window.State().Folders(), (std::vector<std::string>{"Dirt", "SAND"}));
}

TEST_F(PatternsWindowTest, AnUnreadableStartUpFileIsNeverOverwritten)
{
    {
        std::ofstream out(PatternsFile(), std::ios::binary);
        out << "OMPH2\x01\x00garbage";
    }
    const std::vector<uint8_t> before = FileBytes(PatternsFile());
    ScriptedPrompts prompts;
    prompts.Expect("Patterns", IDOK,
                   "Couldn't read " + PatternsFile().string() +
                       "; it won't be overwritten until you open or create a pattern set");
    COrmelPatternsDlg window(&sink);
    EXPECT_TRUE(window.SavingHeldBack());
    window.SetTrackPOD(&track, nullptr);
    sink.copied = {10, 10, 11, 10};
    AnswerName(prompts, "Kept");
    window.OnPaste();
    EXPECT_EQ(window.State().patterns.Count(), 1);
    EXPECT_EQ(FileBytes(PatternsFile()), before);

    // Save As gives the set a file of its own and saving goes on there.
    const fs::path other = folder / "Other.omp";
    prompts.ExpectSaveFile(other.string());
    window.OnSaveAs();
    EXPECT_FALSE(window.SavingHeldBack());
    EXPECT_EQ(window.PatternsPath(), other.string());
    EXPECT_EQ(FromQString(window.windowTitle()), "Other.omp");
    EXPECT_EQ(FileBytes(PatternsFile()), before);
    std::vector<PatternFileRecord> records;
    ASSERT_TRUE(ReadPatternsFile(other, records));
    EXPECT_EQ(records.size(), 1u);
}

TEST_F(PatternsWindowTest, ANamelessPatternIsNamedOnOpeningAndTheEditedSetSavesWhole)
{
    // A damaged file: two records whose names begin with a NUL.
    const fs::path damaged = folder / "Damaged.omp";
    fs::copy_file(fs::path(ORMEL_TEST_DATA) / "patterns" / "patterns-empty-name.omp", damaged);
    std::vector<PatternFileRecord> stored;
    ASSERT_TRUE(ReadPatternsFile(damaged, stored));
    ASSERT_EQ(stored.size(), 4u);

    COrmelPatternsDlg window(&sink);
    window.SetTrackPOD(&track, nullptr);
    {
        ScriptedPrompts prompts;
        prompts.ExpectOpenFile(damaged.string());
        prompts.Expect("Patterns", IDOK,
                       "Some patterns in " + damaged.string() +
                           " were mended on reading:\n\nPattern 2 had no name; it is now called \"Unnamed 2 "
                           "(2)\".\nPattern 4 had no name; it is now called \"Unnamed 4\".");
        window.OnOpen();
    }
    EXPECT_EQ(window.PatternsPath(), damaged.string());
    ASSERT_EQ(window.State().patterns.Count(), 4);
    EXPECT_EQ(window.State().patterns.Get(1)->name, "Unnamed 2 (2)");

    // An edit saves the whole set at once, the mended names with it.
    sink.copied = {10, 10, 11, 10};
    PastePattern(window, "Added");
    std::vector<PatternFileRecord> records;
    std::vector<std::string> notes;
    ASSERT_TRUE(ReadPatternsFile(damaged, records, nullptr, &notes));
    EXPECT_TRUE(notes.empty());
    ASSERT_EQ(records.size(), 5u);
    for (std::size_t i = 0; i < stored.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i].name, stored[i].name);
        EXPECT_EQ(records[i].width, stored[i].width);
        EXPECT_EQ(records[i].height, stored[i].height);
        EXPECT_EQ(records[i].cells, stored[i].cells);
        EXPECT_EQ(records[i].textureNames, stored[i].textureNames);
        EXPECT_EQ(records[i].previewHeader, stored[i].previewHeader);
        EXPECT_EQ(records[i].previewPixels, stored[i].previewPixels);
        EXPECT_EQ(records[i].folder, stored[i].folder);
        EXPECT_EQ(records[i].straightDirection, stored[i].straightDirection);
        EXPECT_EQ(records[i].customJoins, stored[i].customJoins);
        EXPECT_EQ(records[i].joinCount, stored[i].joinCount);
        EXPECT_EQ(records[i].surfaces, stored[i].surfaces);
    }
    EXPECT_EQ(records[4].name, "Added");
    EXPECT_EQ(records[4].width, 2);
}

TEST_F(PatternsWindowTest, DepthTypingSavesOnceLater)
{
    COrmelPatternsDlg window(&sink);
    window.SetTrackPOD(&track, nullptr);
    sink.copied = {11, 10, 12, 10}; // ROAD then DIRT
    PastePattern(window, "Edge");
    const std::vector<uint8_t> saved = FileBytes(PatternsFile());

    // Nothing selected: the surface controls are off.
    EXPECT_FALSE(Control<QWidget>(&window, 1697)->isEnabled());
    window.State().cellSelected = true;
    window.State().selectedColumn = 0;
    window.State().selectedRow = 0;
    window.UpdateSurfaceControls();
    EXPECT_TRUE(Control<QWidget>(&window, 1697)->isEnabled());
    EXPECT_EQ(Control<QComboBox>(&window, 1697)->currentIndex(), 0);
    auto* depth = Control<QLineEdit>(&window, 1699);
    EXPECT_EQ(FromQString(depth->text()), "1");
    std::string name;
    ASSERT_TRUE(window.GetSelectedTextureName(name));
    EXPECT_EQ(name, "ART\\ROAD.RAW");

    TextureEntry* road = track.terrainTextures.Get(7);
    road->SetSurfaceType(4);
    depth->setText("150");
    EXPECT_EQ(FromQString(depth->text()), "99");
    EXPECT_EQ(road->GetGripDepth(), 99);
    EXPECT_EQ(road->GetSurfaceType(), 4); // the type stays
    const CTexturePattern* pattern = window.CurrentPattern();
    ASSERT_EQ(pattern->surfaces.size(), 1u);
    EXPECT_EQ(pattern->surfaces[0].gripDepth, 99);
    EXPECT_TRUE(window.SavePending());
    EXPECT_EQ(FileBytes(PatternsFile()), saved); // not yet
    window.OnTimer(COrmelPatternsDlg::kTimerDeferredSave);
    EXPECT_FALSE(window.SavePending());
    std::vector<PatternFileRecord> records;
    ASSERT_TRUE(ReadPatternsFile(PatternsFile(), records));
    ASSERT_EQ(records[0].surfaces.size(), 1u);
    EXPECT_EQ(records[0].surfaces[0].textureName, "ART\\ROAD.RAW");
    EXPECT_EQ(records[0].surfaces[0].gripDepth, 99);

    // Viewing only: the controls are off and nothing changes.
    ViewOnlyMode() = true;
    window.UpdateSurfaceControls();
    EXPECT_FALSE(Control<QWidget>(&window, 1699)->isEnabled());
    window.SetSelectedTextureSurface(2, 5, false);
    EXPECT_EQ(road->GetSurfaceType(), 4);
    EXPECT_EQ(road->GetGripDepth(), 99);
}

TEST_F(PatternsWindowTest, OpeningTheTracksPatterns)
{
    COrmelPatternsDlg window(&sink);
    window.SetTrackPOD(&track, nullptr);
    sink.copied = {10, 10, 11, 10};
    PastePattern(window, "One");
    const fs::path project = folder / "Track.oml";
    fs::copy_file(PatternsFile(), folder / "Track.omp");
    COrmelPatternsDlg other(&sink);
    EXPECT_EQ(other.State().patterns.Count(), 1);
    PastePattern(window, "Two");
    window.OpenTrackPatterns(project.string());
    EXPECT_EQ(window.PatternsPath(), (folder / "Track.omp").string());
    EXPECT_EQ(window.State().patterns.Count(), 1);
    EXPECT_EQ(window.CurrentPattern()->name, "One");
    // A project without its own patterns file keeps the set in use.
    window.OpenTrackPatterns((folder / "None.oml").string());
    EXPECT_EQ(window.PatternsPath(), (folder / "Track.omp").string());
}

struct PatternsWindowInFrame : ::testing::Test, RunningApp
{
    void TearDown() override { Stop(); }
};

TEST_F(PatternsWindowInFrame, MenuItemDefaultPathAndStamping)
{
    ScriptedPrompts prompts;
    ASSERT_TRUE(Start("ormel-patterns-window-"));
    COrmelFrame* frame = app->Frame();
    ASSERT_NE(ToolWindows().patterns, nullptr);
    COrmelPatternsDlg* window = frame->PatternsDlg();
    ASSERT_NE(window, nullptr);
    // No path chosen: the default lies in the user's data folder.
    EXPECT_EQ(window->PatternsPath(), (folder / "data" / "Patterns.omp").string());
    QAction* item = frame->Router().Action(kViewPatternsCommand);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(FromQString(item->text()), "&Patterns");
    EXPECT_FALSE(window->isVisible());
    frame->Router().Execute(kViewPatternsCommand);
    EXPECT_TRUE(window->isVisible());
    frame->Router().Execute(kViewPatternsCommand);
    EXPECT_FALSE(window->isVisible());

    // A pattern whose texture the track lacks: No at the question paints nothing.
    CTrackPOD& track = app->Document()->track;
    CTexturePattern pattern;
    {
        CTrackPOD source;
        AddTrackTexture(source, 1, "ART\\MISSING.RAW", 4);
        uint16_t* tiles = source.terrain.GetTileMap();
        tiles[0] = 1;
        tiles[1] = 1;
        PatternPalette palette{};
        ASSERT_TRUE(pattern.BuildFromArea(source, palette, 0, 0, 1, 0));
    }
    window->State().patterns.Add(pattern);
    window->State().ShowList(0);
    const std::vector<uint16_t> before(track.terrain.GetTileMap(),
                                       track.terrain.GetTileMap() +
                                           track.GetWorldCells() * track.GetWorldCells());
    prompts.Expect("Textures not Loaded", IDNO,
                   "Some textures are not loaded into you track.\nLoad them automatically?");
    EXPECT_FALSE(frame->StampCurrentPattern(TileRect{4, 4, 5, 4}));
    EXPECT_TRUE(std::equal(before.begin(), before.end(), track.terrain.GetTileMap()));

    // Yes: the Textures window loads it from the Art folder (any letter case) and the tiles are painted.
    {
        std::ofstream raw(folder / "Art" / "missing.raw", std::ios::binary);
        raw << std::string(64 * 64, '\x04');
    }
    prompts.Expect("Textures not Loaded", IDYES);
    EXPECT_TRUE(frame->StampCurrentPattern(TileRect{4, 4, 5, 4}));
    const int slot = track.FindTerrainTexture("ART\\MISSING.RAW");
    ASSERT_GE(slot, 0);
    EXPECT_EQ(track.terrain.GetTileMap()[4 * track.GetWorldCells() + 4] & 0x0FFF, slot);
    EXPECT_EQ(track.terrain.GetTileMap()[4 * track.GetWorldCells() + 5] & 0x0FFF, slot);
}

// A patterns file beside a project: folder "Road" holds an N-S and an E-W
// straight (dirt, road, dirt across) and the four road ends; the road
// texture records a surface.
fs::path WriteRoadSetPatterns(const fs::path& folder)
{
    CTrackPOD source;
    AddTrackTexture(source, 1, "ART\\JDIRT.RAW", 4);
    AddTrackTexture(source, 2, "ART\\JROAD.RAW", 6);
    uint16_t* tiles = source.terrain.GetTileMap();
    const int cells = source.GetWorldCells();
    PatternPalette palette{};
    CPatternSet set;
    // Each piece drawn at (x, z) row by row ('#' road, '.' dirt), then captured.
    auto piece = [&](const std::string& name, int x, int z, std::initializer_list<std::string_view> rows,
                     int direction) {
        int row = z, width = 0;
        for (std::string_view text : rows) {
            for (std::size_t i = 0; i < text.size(); ++i)
                tiles[row * cells + x + int(i)] = text[i] == '#' ? 2 : 1;
            width = int(text.size());
            ++row;
        }
        CTexturePattern pattern;
        EXPECT_TRUE(pattern.BuildFromArea(source, palette, x, z, x + width - 1, row - 1));
        pattern.name = name;
        pattern.folder = "Road";
        pattern.straightDirection = direction;
        set.Add(pattern);
    };
    piece("NS", 0, 0, {".#."}, kStraightVertical);
    piece("EW", 10, 0, {".", "#", "."}, kStraightHorizontal);
    piece("End A", 20, 0, {".#.", "..."}, kStraightNone);
    piece("End B", 30, 0, {"...", ".#."}, kStraightNone);
    piece("End C", 40, 0, {"..", "#.", ".."}, kStraightNone);
    piece("End D", 50, 0, {"..", ".#", ".."}, kStraightNone);
    set.SetTextureSurface("ART\\JROAD.RAW", 5, 20);
    const fs::path path = folder / "Track.omp";
    EXPECT_TRUE(set.Save(path));
    for (const char* name : {"jdirt.raw", "JROAD.RAW"}) {
        std::ofstream raw(folder / "Art" / name, std::ios::binary);
        raw << std::string(64 * 64, '\x04');
    }
    return folder / "Track.oml";
}

std::vector<int> PlacementPieces(const CRoadNetwork& network)
{
    std::vector<int> pieces;
    for (const PiecePlacement& placement : network.Placements())
        pieces.push_back(placement.pieceIndex);
    return pieces;
}

// One road of the set in cell 0 of the track's network, with one placement of
// each of the set's first `pieces` pieces; `painted` also marks its cell.
CRoadNetwork& RoadWithEachPiece(COrmelDoc& document, const char* set, int pieces, bool painted)
{
    CRoadNetwork& network = document.track.GetRoadNetwork();
    network.SetGridSize(document.track.GetWorldCells());
    PaintedRoad& road = *network.GetRoad(0);
    road.MarkUsed(set);
    if (painted) {
        road.GrowBox(0, 0);
        network.CellFlags()[0] = kRoadCellPainted;
    }
    network.RoadIds()[0] = 1;
    road.cellCount = 1;
    for (int piece = 0; piece < pieces; ++piece) {
        PiecePlacement placement;
        placement.road = 0;
        placement.pieceIndex = piece;
        placement.key.sideMask = piece + 1;
        EXPECT_TRUE(network.AppendPlacement(placement));
    }
    return network;
}

TEST_F(PatternsWindowInFrame, RenamedAndReorderedSetsFollowIntoTheTracksRoads)
{
    ScriptedPrompts prompts;
    ASSERT_TRUE(Start("ormel-patterns-window-"));
    COrmelFrame* frame = app->Frame();
    COrmelPatternsDlg* window = frame->PatternsDlg();
    window->OpenTrackPatterns(WriteRoadSetPatterns(folder).string());
    ASSERT_EQ(window->PatternsPath(), (folder / "Track.omp").string());
    ASSERT_EQ(window->ListRoadSets(), (std::vector<std::string>{"Road"}));
    frame->RefreshPaintSets();
    EXPECT_EQ(Settings().paintSet, "Road");

    // A road of the set with one placement of each straight.
    COrmelDoc& document = *app->Document();
    CRoadNetwork& network = RoadWithEachPiece(document, "Road", 2, false);
    ASSERT_EQ(network.Placements().size(), 2u);
    document.SetModifiedFlag(false);

    // The folder's new name reaches the road and the bar's choice.
    ASSERT_TRUE(window->State().RenameFolder("Road", "Lane"));
    EXPECT_EQ(network.GetRoad(0)->paintSetName, "Lane");
    EXPECT_EQ(Settings().paintSet, "Lane");
    EXPECT_TRUE(document.IsModified());
    EXPECT_EQ(PlacementPieces(network), (std::vector<int>{0, 1}));

    // The N-S straight moved after the E-W one: the pieces change numbers.
    document.SetModifiedFlag(false);
    window->State().currentFolder = "Lane";
    window->State().ShowList(0);
    ASSERT_EQ(window->CurrentPattern()->name, "NS");
    ASSERT_TRUE(window->State().MoveCurrentBy(1));
    EXPECT_EQ(window->GetPieceName("Lane", 0), "EW");
    EXPECT_EQ(window->GetPieceName("Lane", 1), "NS");
    EXPECT_EQ(PlacementPieces(network), (std::vector<int>{1, 0}));
    EXPECT_TRUE(document.IsModified());

    // A track opened for viewing keeps its roads as they are.
    ViewOnlyMode() = true;
    EXPECT_TRUE(window->State().RenameFolder("Lane", "Path"));
    ViewOnlyMode() = false;
    EXPECT_EQ(network.GetRoad(0)->paintSetName, "Lane");
    EXPECT_EQ(PlacementPieces(network), (std::vector<int>{1, 0}));
}

TEST_F(PatternsWindowInFrame, UndoAfterAnotherPatternsFileBringsBackPiecesOfThatFile)
{
    ScriptedPrompts prompts;
    ASSERT_TRUE(Start("ormel-patterns-window-"));
    COrmelFrame* frame = app->Frame();
    COrmelPatternsDlg* window = frame->PatternsDlg();
    window->OpenTrackPatterns(WriteRoadSetPatterns(folder).string());
    Control<QCheckBox>(window, 1221)->setChecked(true);
    frame->RefreshPaintSets();
    ASSERT_EQ(Settings().paintSet, "Road");
    // Another file: the same pieces, the four ends first.
    {
        CPatternSet other;
        ASSERT_TRUE(other.Load(folder / "Track.omp"));
        std::rotate(other.patterns.begin(), other.patterns.begin() + 2, other.patterns.end());
        ASSERT_TRUE(other.Save(folder / "Other.omp"));
    }

    // A road with a placement of each of the six pieces, then a stroke
    // elsewhere: its undo holds the road as it was.
    COrmelDoc& document = *app->Document();
    CRoadNetwork& network = RoadWithEachPiece(document, "Road", 6, true);
    COrmelView* view = frame->View();
    view->resize(640, 480);
    frame->PostViewSetting(14, kEditClickNPaint);
    QCoreApplication::sendPostedEvents();
    CClickNPaintTool& tool = view->ClickNPaint();
    ASSERT_TRUE(tool.BeginStroke(view->CameraCellX(), view->CameraCellY() + 10, false));
    tool.EndStroke();
    ASSERT_TRUE(tool.CanUndo());
    auto roadZeroPieces = [&network] {
        std::vector<int> pieces;
        for (const PiecePlacement& placement : network.Placements())
            if (placement.road == 0)
                pieces.push_back(placement.pieceIndex);
        return pieces;
    };
    ASSERT_EQ(roadZeroPieces(), (std::vector<int>{0, 1, 2, 3, 4, 5}));

    // The other file takes over: the road's pieces get its numbers, now and after Undo.
    window->OpenTrackPatterns((folder / "Other.oml").string());
    ASSERT_EQ(window->PatternsPath(), (folder / "Other.omp").string());
    const std::vector<int> renumbered{4, 5, 0, 1, 2, 3};
    EXPECT_EQ(roadZeroPieces(), renumbered);
    tool.Undo();
    EXPECT_FALSE(tool.CanUndo());
    EXPECT_EQ(roadZeroPieces(), renumbered);
    for (const PiecePlacement& placement : network.Placements())
        EXPECT_EQ(window->GetPieceName("Road", placement.pieceIndex), placement.pieceName);
}

TEST_F(PatternsWindowInFrame, AShapeChangeReachesTheTracksRoads)
{
    ScriptedPrompts prompts;
    ASSERT_TRUE(Start("ormel-patterns-window-"));
    COrmelFrame* frame = app->Frame();
    COrmelPatternsDlg* window = frame->PatternsDlg();
    window->OpenTrackPatterns(WriteRoadSetPatterns(folder).string());
    Control<QCheckBox>(window, 1221)->setChecked(true);

    // A road of the set with one placement of each of its six pieces.
    COrmelDoc& document = *app->Document();
    CRoadNetwork& network = RoadWithEachPiece(document, "Road", 6, true);
    ASSERT_EQ(network.Placements().size(), 6u);
    document.SetModifiedFlag(false);

    // "End A" (piece 2) becomes a tile-set template: it is no piece any more,
    // the set changed its type, so its roads are solved again (as a tile
    // set), and the folder is captioned as a tile set.
    window->OnScrollTo(2);
    ASSERT_EQ(window->CurrentPattern()->name, "End A");
    window->OnShapeChosen(5);
    ASSERT_EQ(window->CurrentPattern()->templateFlag, 1);
    ASSERT_EQ(window->GetPaintSet("Road")->GetPieceCount(), 5);
    for (int piece : PlacementPieces(network))
        EXPECT_LT(piece, 5);
    EXPECT_EQ(network.GetRoad(0)->paintSetName, "Road");
    EXPECT_TRUE(document.IsModified());
    EXPECT_EQ(FromQString(Control<QComboBox>(window, 1684)->itemText(1)), "Road (45\xC2\xB0 tile set)");
    EXPECT_EQ(FromQString(Control<QLabel>(window, 1689)->text()), "Shape: tile set template");
    EXPECT_EQ(window->ListRoadSets(), (std::vector<std::string>{"Road"}));
    EXPECT_TRUE(window->IsTileSetFolder("Road"));
}

TEST_F(PatternsWindowInFrame, RozozIDizuvPaintsWithASetFromThePatternsFile)
{
    ScriptedPrompts prompts;
    ASSERT_TRUE(Start("ormel-patterns-window-"));
    COrmelFrame* frame = app->Frame();
    COrmelPatternsDlg* window = frame->PatternsDlg();
    window->OpenTrackPatterns(WriteRoadSetPatterns(folder).string());
    ASSERT_EQ(window->PatternsPath(), (folder / "Track.omp").string());
    frame->RefreshPaintSets();
    ASSERT_EQ(Settings().paintSet, "Road");
    PatternsWindow* patterns = ToolWindows().patterns;
    ASSERT_EQ(patterns, window);
    int type = -1, depth = -1;
    EXPECT_TRUE(patterns->FindTextureSurface("art\\jroad.raw", type, depth));
    EXPECT_EQ(type, 5);
    EXPECT_EQ(depth, 20);

    // "Always load textures": the set's textures come in without a question.
    Control<QCheckBox>(window, 1221)->setChecked(true);
    EXPECT_TRUE(patterns->AlwaysLoadTextures());
    CTrackPOD& track = app->Document()->track;
    ASSERT_LT(track.FindTerrainTexture("ART\\JROAD.RAW"), 0);
    // Drags with the left button along a column ahead of the camera.
    constexpr uint16_t kGround = 0x0123;
    std::fill_n(track.terrain.GetTileMap(), track.GetWorldCells() * track.GetWorldCells(), kGround);
    COrmelView* view = frame->View();
    view->resize(640, 480);
    frame->PostViewSetting(14, kEditClickNPaint);
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(view->GetEditMode(), kEditClickNPaint);
    const int column = view->CameraCellX(), row = view->CameraCellY() + 10;
    auto mouse = [view](QEvent::Type type, int x, int y, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(x, y), view->mapToGlobal(QPointF(x, y)), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    };
    auto dragDown = [&](int c) {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        ASSERT_TRUE(view->ProjectCellCentre(c, row, x0, y0));
        ASSERT_TRUE(view->ProjectCellCentre(c, row + 6, x1, y1));
        mouse(QEvent::MouseButtonPress, x0, y0, Qt::LeftButton);
        for (int step = 1; step <= 4; ++step)
            mouse(QEvent::MouseMove, x0 + (x1 - x0) * step / 4, y0 + (y1 - y0) * step / 4, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, x1, y1, Qt::NoButton);
    };
    dragDown(column);
    CClickNPaintTool& tool = view->ClickNPaint();
    EXPECT_FALSE(tool.IsStrokeActive());

    const int roadSlot = track.FindTerrainTexture("ART\\JROAD.RAW");
    ASSERT_GE(roadSlot, 0);
    const int dirtSlot = track.FindTerrainTexture("ART\\JDIRT.RAW");
    ASSERT_GE(dirtSlot, 0);
    // The loaded texture took the surface the patterns record for it.
    const TextureEntry* entry = track.terrainTextures.Get(roadSlot);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetSurfaceType(), 5);
    EXPECT_EQ(entry->GetGripDepth(), 20);
    // The stroke made a road of that set, one cell wide.
    const CRoadNetwork& network = track.GetRoadNetwork();
    ASSERT_TRUE(network.HasGrids());
    const int id = network.RoadAt(column, row + 3);
    ASSERT_GE(id, 0);
    EXPECT_EQ(network.GetRoad(id)->paintSetName, "Road");
    const uint16_t* tiles = track.terrain.GetTileMap();
    const int cells = track.GetWorldCells();
    for (int r = row; r <= row + 6; ++r) {
        EXPECT_EQ(network.RoadAt(column - 1, r), -1) << r;
        EXPECT_EQ(network.RoadAt(column + 1, r), -1) << r;
    }
    // A straight bar is one stretch with no ends, so no end piece is placed
    // and nothing is left to choose. The straight's cross-section (dirt,
    // road, dirt) made one cell wide keeps its first cell: every painted cell
    // shows the set's edge texture. The road texture needs a road at least
    // three cells wide (below).
    EXPECT_EQ(network.GetPlacementCount(), 0);
    tool.RebuildIssues();
    EXPECT_TRUE(tool.Issues().empty());
    for (int r = row; r <= row + 6; ++r)
        EXPECT_EQ(tiles[r * cells + column], dirtSlot) << r;
    EXPECT_EQ(tiles[(row + 3) * cells + column + 4], kGround);
    // Undo takes the stroke back.
    ASSERT_TRUE(tool.CanUndo());
    tool.Undo();
    for (int r = row; r <= row + 6; ++r)
        EXPECT_EQ(tiles[r * cells + column], kGround) << r;
    EXPECT_LT(network.RoadAt(column, row + 3), 0);

    // Three strokes side by side make a road three cells wide: its middle
    // column shows the road texture, its sides the edge.
    for (int c = column; c < column + 3; ++c)
        dragDown(c);
    ASSERT_GE(network.RoadAt(column + 1, row + 3), 0);
    EXPECT_EQ(network.RoadAt(column, row + 3), network.RoadAt(column + 2, row + 3));
    for (int r = row; r <= row + 6; ++r) {
        EXPECT_EQ(tiles[r * cells + column], dirtSlot) << r;
        EXPECT_EQ(tiles[r * cells + column + 1], roadSlot) << r;
        EXPECT_EQ(tiles[r * cells + column + 2], dirtSlot) << r;
    }
}

// What the scripted hand saw of the preview's menu while it was open.
struct GroundItemSeen
{
    bool found = false;
    bool enabled = false;
    bool checked = false;
    std::string toolTip;
    std::string status;
};

// Right-clicks the preview; while its menu is open the script notes the
// "Use as track ground" item and the status bar, then presses Return on the
// item (choose) or Escape.
GroundItemSeen RightClickPreview(COrmelFrame* frame, COrmelPatternsDlg* window, bool choose)
{
    GroundItemSeen seen;
    QWidget* preview = window->findChild<QWidget*>("1046");
    EXPECT_NE(preview, nullptr);
    if (!preview)
        return seen;
    auto* bar = frame->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly);
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            for (QMenu* open : window->findChildren<QMenu*>())
                open->close();
            return;
        }
        QAction* item = menu->findChild<QAction*>("33566");
        if (item) {
            seen.found = true;
            seen.enabled = item->isEnabled();
            seen.checked = item->isChecked();
            seen.toolTip = FromQString(item->toolTip());
        }
        seen.status = bar ? FromQString(bar->currentMessage()) : std::string();
        if (choose && item && item->isEnabled())
            menu->setActiveAction(item);
        QKeyEvent key(QEvent::KeyPress, choose ? Qt::Key_Return : Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(menu, &key);
        if (menu->isVisible())
            menu->close();
    });
    // Never left waiting on a menu: whatever is still open later is closed.
    QTimer::singleShot(5000, window, [window] {
        for (QMenu* open : window->findChildren<QMenu*>())
            open->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), preview->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(preview, &event);
    return seen;
}

TEST_F(PatternsWindowInFrame, UseAsTrackGroundFromThePreviewMenu)
{
    ScriptedPrompts prompts;
    ASSERT_TRUE(Start("ormel-patterns-window-"));
    COrmelFrame* frame = app->Frame();
    COrmelPatternsDlg* window = frame->PatternsDlg();
    CTrackPOD& track = app->Document()->track;
    CTexturePattern checks, odd;
    {
        CTrackPOD source;
        AddTrackTexture(source, 1, "ART\\GA.RAW", 4);
        AddTrackTexture(source, 2, "ART\\GB.RAW", 6);
        uint16_t* tiles = source.terrain.GetTileMap();
        const int cells = source.GetWorldCells();
        tiles[0] = tiles[cells + 1] = 1;
        tiles[1] = tiles[cells] = tiles[2] = tiles[cells + 2] = 2;
        PatternPalette palette{};
        ASSERT_TRUE(checks.BuildFromArea(source, palette, 0, 0, 1, 1));
        ASSERT_TRUE(odd.BuildFromArea(source, palette, 0, 0, 2, 1));
    }
    checks.name = "Checks";
    odd.name = "Odd";
    // The track has both textures: no question comes up.
    AddTrackTexture(track, 40, "ART\\GA.RAW", 4);
    AddTrackTexture(track, 41, "ART\\GB.RAW", 6);
    window->State().patterns.Add(checks);
    window->State().patterns.Add(odd);
    window->State().ShowList(0);
    ASSERT_EQ(window->CurrentPattern()->name, "Checks");

    // On: the item is enabled, unchecked, and explains itself.
    GroundItemSeen seen = RightClickPreview(frame, window, true);
    ASSERT_TRUE(seen.found);
    EXPECT_TRUE(seen.enabled);
    EXPECT_FALSE(seen.checked);
    EXPECT_EQ(seen.toolTip, "Use this pattern as the track's ground, repeated over the whole terrain; "
                            "again on the ground pattern turns it off");
    EXPECT_EQ(seen.status, "");
    EXPECT_TRUE(IsTrackGroundPattern(track, "Checks"));
    EXPECT_EQ(track.terrain.GetTileMap()[0] & 0x0FFF, 40);
    EXPECT_TRUE(app->Document()->IsModified());

    // Again on the ground pattern: checked, and choosing it turns it off.
    seen = RightClickPreview(frame, window, true);
    EXPECT_TRUE(seen.enabled);
    EXPECT_TRUE(seen.checked);
    EXPECT_FALSE(IsTrackGroundPattern(track, "Checks"));
    EXPECT_EQ(track.groundPattern.width, 0);

    // A 3 x 2 pattern: grayed, and the status bar says why while the menu is open.
    window->State().ShowList(1);
    ASSERT_EQ(window->CurrentPattern()->name, "Odd");
    seen = RightClickPreview(frame, window, false);
    EXPECT_FALSE(seen.enabled);
    EXPECT_FALSE(seen.checked);
    EXPECT_EQ(seen.status, kGroundPatternSizeText);
    auto* bar = frame->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(FromQString(bar->currentMessage()), "");

    // A track opened for viewing: grayed, and the command does nothing.
    window->State().ShowList(0);
    ViewOnlyMode() = true;
    seen = RightClickPreview(frame, window, true);
    EXPECT_FALSE(seen.enabled);
    window->OnUseAsTrackGround();
    ViewOnlyMode() = false;
    EXPECT_FALSE(IsTrackGroundPattern(track, "Checks"));

    // No current pattern: grayed.
    window->State().Select(-1);
    seen = RightClickPreview(frame, window, true);
    EXPECT_FALSE(seen.enabled);
    EXPECT_FALSE(IsTrackGroundPattern(track, "Checks"));
}

// A patterns file of folder "Road", captured from a map with a road one tile
// wide ('#' on '.'; rows from row 0): the straight "NS" not yet marked and the
// bend "Bend", whose road leaves through row 0 and the last column.
void WriteShapePatterns(const fs::path& path)
{
    CTrackPOD source;
    AddTrackTexture(source, 1, "ART\\JDIRT.RAW", 4);
    AddTrackTexture(source, 2, "ART\\JROAD.RAW", 6);
    uint16_t* tiles = source.terrain.GetTileMap();
    const int cells = source.GetWorldCells();
    PatternPalette palette{};
    CPatternSet set;
    auto piece = [&](const std::string& name, int x, std::initializer_list<std::string_view> rows) {
        int row = 0, width = 0;
        for (std::string_view text : rows) {
            for (std::size_t i = 0; i < text.size(); ++i)
                tiles[row * cells + x + int(i)] = text[i] == '#' ? 2 : 1;
            width = int(text.size());
            ++row;
        }
        CTexturePattern pattern;
        EXPECT_TRUE(pattern.BuildFromArea(source, palette, x, 0, x + width - 1, row - 1));
        pattern.name = name;
        pattern.folder = "Road";
        set.Add(pattern);
    };
    piece("NS", 0, {".#."});
    piece("Bend", 10, {".#.", ".##", "..."});
    EXPECT_TRUE(set.Save(path));
}

// The record of that name as the patterns file holds it now.
PatternFileRecord SavedRecord(const fs::path& path, const std::string& name)
{
    std::vector<PatternFileRecord> records;
    EXPECT_TRUE(ReadPatternsFile(path, records));
    for (const PatternFileRecord& record : records)
        if (record.name == name)
            return record;
    ADD_FAILURE() << name << " not saved";
    return {};
}

std::vector<PieceJoin> SavedJoins(const PatternFileRecord& record)
{
    std::vector<PieceJoin> joins;
    for (int i = 0; i < record.joinCount && i < kPatternMaxJoins; ++i)
        joins.push_back({record.joinSides[std::size_t(i)], record.joinOffsets[std::size_t(i)],
                         record.joinLengths[std::size_t(i)], -1});
    return joins;
}

// The left button pressed on one cell of the preview, dragged over the
// cells between and let go on the last.
void DragOnPreview(COrmelPatternsDlg& window, std::initializer_list<std::pair<int, int>> cellsVisited)
{
    auto* preview = Control<QWidget>(&window, 1046);
    int width = 0, height = 0;
    ASSERT_TRUE(window.GetPreviewArea(width, height));
    const CTexturePattern& pattern = *window.CurrentPattern();
    auto centre = [&](std::pair<int, int> cell) {
        const PatternCellRect r =
            PatternCellRectOf(cell.first, cell.second, width, height, pattern.width, pattern.height);
        return QPointF((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    };
    auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, preview->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(preview, &event);
    };
    const auto first = *cellsVisited.begin();
    send(QEvent::MouseButtonPress, centre(first), Qt::LeftButton, Qt::LeftButton);
    for (const auto& cell : cellsVisited)
        send(QEvent::MouseMove, centre(cell), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, centre(*(cellsVisited.end() - 1)), Qt::LeftButton, Qt::NoButton);
}

QColor PreviewPixel(COrmelPatternsDlg& window, int x, int y)
{
    return Control<QWidget>(&window, 1046)->grab().toImage().pixelColor(x, y);
}

TEST_F(PatternsWindowTest, ShapesAndJoinsEditedOnThePreview)
{
    ScriptedPrompts unexpected; // any box not asked for below fails, never waits
    WriteShapePatterns(PatternsFile());
    COrmelPatternsDlg window(&sink);
    window.show();
    ASSERT_EQ(window.State().patterns.Count(), 2);
    auto* shapeLine = Control<QLabel>(&window, 1689);
    auto* shapeList = Control<QComboBox>(&window, 1690);
    auto* editJoins = Control<QCheckBox>(&window, 1694);
    auto* reset = Control<QPushButton>(&window, 1693);
    ASSERT_TRUE(shapeLine && shapeList && editJoins && reset);
    EXPECT_EQ(FromQString(Control<QLabel>(&window, 1695)->text()), "Straight");
    std::vector<std::string> entries;
    for (int i = 0; i < shapeList->count(); ++i)
        entries.push_back(FromQString(shapeList->itemText(i)));
    EXPECT_EQ(entries, (std::vector<std::string>{"no", "N-S", "E-W", "Diagonal NE", "Diagonal NW",
                                                 "Tile set template"}));
    auto shapeText = [&] { return FromQString(shapeLine->text()); };

    // "N-S" on the straight: saved at once; the folder still lacks an E-W one.
    ASSERT_EQ(window.CurrentPattern()->name, "NS");
    EXPECT_TRUE(shapeList->isEnabled());
    EXPECT_EQ(shapeList->currentIndex(), 0);
    shapeList->setCurrentIndex(1);
    Q_EMIT shapeList->activated(1);
    EXPECT_EQ(shapeText(), "Shape: Straight - no E-W straight");
    EXPECT_EQ(SavedRecord(PatternsFile(), "NS").straightDirection, kStraightVertical);
    EXPECT_FALSE(editJoins->isEnabled());
    EXPECT_EQ(FromQString(Control<QComboBox>(&window, 1684)->itemText(1)), "Road (hand-painted turns)");
    // "E-W" does not fit a pattern one row high: a beep, the reason, the list back on "N-S".
    {
        ScriptedPrompts prompts;
        shapeList->setCurrentIndex(2);
        Q_EMIT shapeList->activated(2);
        ASSERT_EQ(prompts.History().size(), 1u);
        EXPECT_EQ(prompts.History()[0].kind, "beep");
    }
    EXPECT_EQ(shapeText(), "Shape: That direction doesn't fit this pattern");
    EXPECT_EQ(shapeList->currentIndex(), 1);
    EXPECT_EQ(SavedRecord(PatternsFile(), "NS").straightDirection, kStraightVertical);

    // The bend: its road leaves through row 0 only, as the set sees it.
    window.OnScrollTo(1);
    ASSERT_EQ(window.CurrentPattern()->name, "Bend");
    EXPECT_EQ(shapeText(), "Shape: End - no E-W straight");
    EXPECT_TRUE(editJoins->isEnabled());
    EXPECT_FALSE(reset->isEnabled());
    editJoins->setChecked(true);
    ASSERT_TRUE(window.State().editJoins);
    int width = 0, height = 0;
    ASSERT_TRUE(window.GetPreviewArea(width, height));
    // The set's own join along row 0, at the bottom of the picture: green.
    EXPECT_EQ(PreviewPixel(window, width / 2, height - 2), QColor(0, 200, 0));

    // Dragging along the last row (the top of the picture) adds a join, saved as the user's.
    DragOnPreview(window, {{0, 2}, {1, 2}, {2, 2}});
    PatternFileRecord saved = SavedRecord(PatternsFile(), "Bend");
    EXPECT_EQ(saved.customJoins, 1);
    EXPECT_EQ(SavedJoins(saved), (std::vector<PieceJoin>{{0, 0, 3, -1}, {2, 0, 3, -1}}));
    EXPECT_EQ(shapeText(), "Shape: Straight - no E-W straight");
    EXPECT_TRUE(reset->isEnabled());
    EXPECT_EQ(PreviewPixel(window, width / 2, 1), QColor(255, 140, 0));

    // Down the last column: no E-W straight continues it; the box says so and the join stays.
    {
        ScriptedPrompts prompts;
        prompts.Expect("Edit joins", IDOK, JoinProblemText({1, 0, 3, -1}, 1, false));
        DragOnPreview(window, {{2, 0}, {2, 1}, {2, 2}});
        EXPECT_EQ(prompts.Remaining(), 0);
        ASSERT_FALSE(prompts.History().empty());
        EXPECT_EQ(prompts.History().back().style, unsigned(MB_OK | MB_ICONINFORMATION));
    }
    saved = SavedRecord(PatternsFile(), "Bend");
    EXPECT_EQ(SavedJoins(saved), (std::vector<PieceJoin>{{0, 0, 3, -1}, {2, 0, 3, -1}, {1, 0, 3, -1}}));
    EXPECT_EQ(shapeText(), "Shape: Straight - join waits: no E-W straight yet");
    // Dashed red down the right edge: a dash at its top, a gap after it.
    EXPECT_EQ(PreviewPixel(window, width - 2, 1), QColor(230, 0, 0));
    EXPECT_NE(PreviewPixel(window, width - 2, 5), QColor(230, 0, 0));

    // Over a join already there: refused with a beep, nothing saved.
    {
        ScriptedPrompts prompts;
        DragOnPreview(window, {{0, 2}, {1, 2}});
        ASSERT_EQ(prompts.History().size(), 1u);
        EXPECT_EQ(prompts.History()[0].kind, "beep");
    }
    EXPECT_EQ(shapeText(), "Shape: Overlaps another join");
    EXPECT_EQ(SavedJoins(SavedRecord(PatternsFile(), "Bend")).size(), 3u);

    // A click on the waiting join takes it away.
    DragOnPreview(window, {{2, 1}});
    EXPECT_EQ(SavedJoins(SavedRecord(PatternsFile(), "Bend")),
              (std::vector<PieceJoin>{{0, 0, 3, -1}, {2, 0, 3, -1}}));

    // Reset joins: the set's own joins again.
    reset->click();
    saved = SavedRecord(PatternsFile(), "Bend");
    EXPECT_EQ(saved.customJoins, 0);
    EXPECT_EQ(saved.joinCount, 0);
    EXPECT_EQ(shapeText(), "Shape: End - no E-W straight");
    EXPECT_FALSE(reset->isEnabled());

    // Another pattern ends the mode: the straight has no joins to edit.
    window.OnScrollTo(0);
    EXPECT_FALSE(editJoins->isChecked());
    EXPECT_FALSE(editJoins->isEnabled());
    EXPECT_FALSE(window.State().editJoins);
    EXPECT_LE(window.width(), 1366);
    EXPECT_LE(window.height(), 768);
}

TEST_F(PatternsWindowTest, JoinDragEndsWhenThePatternChangesOrTheModeIsLeft)
{
    ScriptedPrompts unexpected; // any box not asked for below fails, never waits
    WriteShapePatterns(PatternsFile());
    COrmelPatternsDlg window(&sink);
    window.show();
    window.OnScrollTo(1);
    auto* editJoins = Control<QCheckBox>(&window, 1694);
    auto* preview = Control<QWidget>(&window, 1046);
    editJoins->setChecked(true);
    int width = 0, height = 0;
    ASSERT_TRUE(window.GetPreviewArea(width, height));
    const auto before = FileBytes(PatternsFile());

    // Pressed on a cell: a drag holding the mouse.
    window.OnPreviewMouseDown(1, height - 1);
    EXPECT_TRUE(window.State().joinDrag);
    EXPECT_EQ(QWidget::mouseGrabber(), preview);
    editJoins->setChecked(false);
    EXPECT_FALSE(window.State().joinDrag);
    EXPECT_NE(QWidget::mouseGrabber(), preview);
    window.OnPreviewMouseUp(width - 1, height - 1);

    editJoins->setChecked(true);
    window.OnPreviewMouseDown(1, height - 1);
    window.OnPreviewMouseMove(width - 1, height - 1);
    window.OnScrollTo(0);
    EXPECT_FALSE(window.State().joinDrag);
    EXPECT_NE(QWidget::mouseGrabber(), preview);
    window.OnPreviewMouseUp(width - 1, height - 1);
    EXPECT_EQ(FileBytes(PatternsFile()), before);
    // A straight is no join piece: the check does not stay on.
    window.OnShapeChosen(1);
    ASSERT_EQ(window.CurrentPattern()->straightDirection, kStraightVertical);
    editJoins->setChecked(true);
    EXPECT_FALSE(editJoins->isChecked());
}
} // namespace

TEST_F(PatternsWindowInFrame, PatternsMadeBeforeTheFirstSaveCanGoWithTheProject)
{
    ViewOnlyMode() = false;
    ASSERT_TRUE(Start("ormel-patterns-window-"));
    const fs::path defaultFile = folder / "data" / "Patterns.omp";
    const fs::path tracks = folder / "Tracks";
    fs::create_directories(tracks);
    COrmelFrame* frame = app->Frame();
    COrmelDoc& document = *app->Document();
    COrmelPatternsDlg* window = frame->PatternsDlg();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->PatternsPath(), defaultFile.string());

    // A pattern made as a user makes one: an area of the map chosen and
    // copied in the view's texture mode, then Paste in the Patterns window.
    auto makePattern = [&](const std::string& name, int x) {
        CTrackPOD& track = document.track;
        AddTrackTexture(track, 3, "ART\\DIRT.RAW", 5);
        AddTrackTexture(track, 7, "ART\\ROAD.RAW", 9);
        track.terrain.GetTileMap()[10 * track.GetWorldCells() + x] = 7;
        frame->PostViewSetting(14, kEditTextures);
        frame->PostViewSetting(27, 0); // select mode
        QCoreApplication::sendPostedEvents();
        COrmelView* view = frame->View();
        view->SetHoveredVertex(x | 10 << 8);
        view->OnLButtonDown(Qt::NoModifier, QPoint(5, 5), 0);
        view->SetHoveredVertex((x + 1) | 11 << 8);
        view->OnLButtonDown(Qt::ShiftModifier, QPoint(5, 5), 0);
        view->OnTextureCommand(32839); // Copy Area
        ScriptedPrompts prompts;
        AnswerName(prompts, name);
        window->OnPaste();
        EXPECT_EQ(Kinds(prompts), (std::vector<std::string>{"dialog:198"}));
    };
    auto namesIn = [](const fs::path& file) {
        CPatternSet set;
        std::vector<std::string> names;
        EXPECT_TRUE(set.Load(file)) << file;
        for (const CTexturePattern& pattern : set.patterns)
            names.push_back(pattern.name);
        return names;
    };

    // Without patterns the first save asks nothing.
    {
        ScriptedPrompts prompts;
        prompts.ExpectSaveFile((tracks / "Empty.oml").string());
        ASSERT_TRUE(document.FileSaveAs());
        EXPECT_EQ(Kinds(prompts), (std::vector<std::string>{"save:Save As"}));
    }
    EXPECT_FALSE(fs::exists(tracks / "Empty.omp"));

    // Untitled: the pattern goes into the patterns file in use.
    ASSERT_TRUE(document.OnNewDocument());
    makePattern("Corner", 20);
    ASSERT_EQ(window->State().patterns.Count(), 1);
    EXPECT_EQ(namesIn(defaultFile), (std::vector<std::string>{"Corner"}));

    // The first save offers to keep the patterns with the project; No keeps
    // them where they are. The Patterns window is not on the screen: the
    // question stands over the main window.
    ASSERT_FALSE(window->isVisible());
    {
        ScriptedPrompts prompts;
        prompts.ExpectSaveFile((tracks / "Other.oml").string());
        prompts.Expect("Patterns", IDNO);
        ASSERT_TRUE(document.FileSaveAs());
        EXPECT_EQ(Kinds(prompts), (std::vector<std::string>{"save:Save As", "message:Patterns"}));
        if (prompts.History().size() == 2) {
            EXPECT_EQ(prompts.History()[1].owner, static_cast<QWidget*>(frame));
        }
    }
    EXPECT_FALSE(fs::exists(tracks / "Other.omp"));
    EXPECT_EQ(window->PatternsPath(), defaultFile.string());

    // Yes, and the file cannot be written (a folder took its name meanwhile):
    // the failure stands over the main window too, and the set stays where it was.
    ASSERT_TRUE(document.OnNewDocument());
    {
        ScriptedPrompts prompts;
        prompts.ExpectSaveFile((tracks / "Blocked.oml").string());
        prompts.Expect("Patterns", IDYES);
        prompts.Expect("Patterns", IDOK,
                       "Couldn't save the patterns file " + (tracks / "Blocked.omp").string());
        prompts.WhileShown([&](const ScriptedPrompts::Shown& shown) {
            if (shown.kind == "message" && shown.style & MB_YESNO)
                fs::create_directories(tracks / "Blocked.omp" / "inside");
        });
        ASSERT_TRUE(document.FileSaveAs());
        ASSERT_EQ(Kinds(prompts),
                  (std::vector<std::string>{"save:Save As", "message:Patterns", "message:Patterns"}));
        for (std::size_t box : {1u, 2u})
            EXPECT_EQ(prompts.History()[box].owner, static_cast<QWidget*>(frame)) << box;
    }
    EXPECT_EQ(window->PatternsPath(), defaultFile.string());

    // A patterns file already beside the project opens with it: left alone.
    ASSERT_TRUE(document.OnNewDocument());
    std::ofstream(tracks / "Taken.omp", std::ios::binary).write("kept", 4);
    {
        ScriptedPrompts prompts;
        prompts.ExpectSaveFile((tracks / "Taken.oml").string());
        ASSERT_TRUE(document.FileSaveAs());
        EXPECT_EQ(Kinds(prompts), (std::vector<std::string>{"save:Save As"}));
    }
    EXPECT_EQ(FileBytes(tracks / "Taken.omp"), (std::vector<uint8_t>{'k', 'e', 'p', 't'}));

    // A new track, saved for the first time: Yes writes <project>.omp, which
    // takes the later changes. With the Patterns window on the screen, the
    // question stands over it.
    ASSERT_TRUE(document.OnNewDocument());
    frame->Router().Execute(kViewPatternsCommand);
    ASSERT_TRUE(window->isVisible());
    {
        ScriptedPrompts prompts;
        prompts.ExpectSaveFile((tracks / "Hill.oml").string());
        prompts.Expect("Patterns", IDYES);
        ASSERT_TRUE(document.FileSaveAs());
        ASSERT_EQ(Kinds(prompts), (std::vector<std::string>{"save:Save As", "message:Patterns"}));
        EXPECT_NE(prompts.History()[1].text.find((tracks / "Hill.omp").string()), std::string::npos)
            << prompts.History()[1].text;
        EXPECT_EQ(prompts.History()[1].style & MB_YESNO, unsigned(MB_YESNO));
        EXPECT_EQ(prompts.History()[1].owner, static_cast<QWidget*>(window));
    }
    frame->Router().Execute(kViewPatternsCommand);
    ASSERT_FALSE(window->isVisible());
    EXPECT_EQ(namesIn(tracks / "Hill.omp"), (std::vector<std::string>{"Corner"}));
    EXPECT_EQ(window->PatternsPath(), (tracks / "Hill.omp").string());
    EXPECT_EQ(FromQString(window->windowTitle()), "Hill.omp");
    {
        // Not the first save: no question.
        ScriptedPrompts prompts;
        ASSERT_TRUE(document.FileSave());
        EXPECT_TRUE(prompts.History().empty());
    }
    makePattern("Second", 30);
    EXPECT_EQ(namesIn(tracks / "Hill.omp"), (std::vector<std::string>{"Corner", "Second"}));
    EXPECT_EQ(namesIn(defaultFile), (std::vector<std::string>{"Corner"}));

    // The next start opens the default patterns; opening the project brings its own.
    ASSERT_TRUE(Restart(false));
    QCoreApplication::sendPostedEvents();
    window = app->Frame()->PatternsDlg();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->PatternsPath(), defaultFile.string());
    EXPECT_EQ(window->State().patterns.Count(), 1);
    {
        ScriptedPrompts prompts;
        ASSERT_TRUE(app->Document()->OnOpenDocument((tracks / "Hill.oml").string()));
    }
    EXPECT_EQ(window->PatternsPath(), (tracks / "Hill.omp").string());
    ASSERT_EQ(window->State().patterns.Count(), 2);
    EXPECT_EQ(window->State().patterns.patterns[1].name, "Second");
}
