// A road set made from scratch in the running program, the way a new user
// makes one: tiles painted on a new track, captured as patterns in the
// Patterns window, their shapes chosen from the shape list, then a road
// painted with the mouse in the Rozoz-I-Dizuv mode, drawn by the software
// renderer and taken back with Undo.

#include "RunningApp.h"
#include "app/OrmelApp.h"
#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "app/ProgramSettings.h"
#include "app/ToolWindows.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/Controls.h"
#include "roads/ClickNPaintTool.h"
#include "roads/ui/PatternsDlg.h"
#include "support/ScriptedPrompts.h"
#include "track/TrackPOD.h"
#include "view/OrmelView.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <array>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace platform;
namespace fs = std::filesystem;

namespace {

constexpr int kTextureMode = 32794;
constexpr int kRozozMode = 33530;
constexpr int kEditCopy = 57634;
constexpr int kEditUndo = 57643;

struct RoadFromPatterns : ::testing::Test, RunningApp
{
    void TearDown() override
    {
        Settings().useOpenGL = 0;
        Stop();
    }

    // A texture of one colour in the Art folder, added through the Textures window.
    int AddTexture(const std::string& name, uint8_t colour)
    {
        const fs::path path = folder / "Art" / name;
        {
            std::ofstream raw(path, std::ios::binary);
            raw << std::string(64 * 64, char(colour));
        }
        return ToolWindows().textures->AddTextureFromPath(path.string());
    }
    // The texture tool's area chosen with the mouse: a click, then a Shift click.
    void ChooseArea(int x0, int z0, int x1, int z1)
    {
        const int shift = view->GetGridRowShift();
        view->SetHoveredVertex(x0 | z0 << shift);
        view->OnLButtonDown(Qt::NoModifier, QPoint(5, 5), 0);
        view->SetHoveredVertex(x1 | z1 << shift);
        view->OnLButtonDown(Qt::ShiftModifier, QPoint(5, 5), 0);
    }
    // Paints the area with a texture, as a double click in the Textures window does.
    void PaintArea(int x0, int z0, int x1, int z1, int slot)
    {
        ChooseArea(x0, z0, x1, z1);
        frame->PostViewNotify(9, slot);
        QCoreApplication::sendPostedEvents();
    }
    // Copy Area on the map, then Paste in the Patterns window under a name.
    void CapturePattern(int x0, int z0, int x1, int z1, const std::string& name)
    {
        ChooseArea(x0, z0, x1, z1);
        frame->Router().Execute(kEditCopy);
        ScriptedPrompts prompts;
        prompts.ExpectDialog("198", [name](QDialog& dialog) {
            Control<QLineEdit>(&dialog, 1219)->setText(ToQString(name));
            dialog.accept();
            return IDOK;
        });
        patterns->OnPaste();
    }
    // The current pattern's shape chosen in the shape list with the keyboard.
    void ChooseShape(int entry)
    {
        auto* list = Control<QComboBox>(patterns, 1690);
        ASSERT_NE(list, nullptr);
        list->setFocus();
        while (list->currentIndex() != entry) {
            QKeyEvent key(QEvent::KeyPress, list->currentIndex() < entry ? Qt::Key_Down : Qt::Key_Up,
                          Qt::NoModifier);
            const int before = list->currentIndex();
            QApplication::sendEvent(list, &key);
            ASSERT_NE(list->currentIndex(), before);
        }
    }
    std::string ShapeLine() const { return FromQString(Control<QLabel>(patterns, 1689)->text()); }
    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, QPointF(at), view->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    }
    QPoint CellPoint(int column, int row)
    {
        int x = 0, y = 0;
        EXPECT_TRUE(view->ProjectCellCentre(column, row, x, y)) << column << "," << row;
        return {x, y};
    }
    std::vector<uint8_t> Pixels() const { return view->FrameBuffer().indices; }

    COrmelFrame* frame = nullptr;
    COrmelView* view = nullptr;
    COrmelPatternsDlg* patterns = nullptr;
};

} // namespace

TEST_F(RoadFromPatterns, PatternsCapturedAndShapedInTheWindowPaintARoadThatUndoTakesBack)
{
    ScriptedPrompts prompts;
    ASSERT_TRUE(Start("ormel-road-from-patterns-"));
    frame = app->Frame();
    frame->Router().Execute(ID_FILE_NEW);
    view = frame->View();
    patterns = frame->PatternsDlg();
    ASSERT_NE(patterns, nullptr);
    Settings().useOpenGL = 0;
    view->resize(640, 480);
    CTrackPOD& track = app->Document()->track;
    const int cells = track.GetWorldCells();
    // The track's palette gives the three textures' colours.
    for (auto [index, r, g, b] :
         {std::array<int, 4>{60, 40, 160, 40}, {120, 150, 100, 50}, {200, 128, 128, 128}}) {
        track.palette.entries[std::size_t(index) * 4] = uint8_t(r);
        track.palette.entries[std::size_t(index) * 4 + 1] = uint8_t(g);
        track.palette.entries[std::size_t(index) * 4 + 2] = uint8_t(b);
    }
    view->UpdatePalette();

    // Grass everywhere; dirt and road tiles painted for three patterns of 4 x 4:
    // an N-S straight, an E-W straight and a bend from the north to the east.
    const int grass = AddTexture("RGRASS.RAW", 60);
    const int dirt = AddTexture("RDIRT.RAW", 120);
    const int road = AddTexture("RROAD.RAW", 200);
    ASSERT_EQ((std::vector<int>{grass, dirt, road}), (std::vector<int>{0, 1, 2}));
    frame->Router().Execute(kTextureMode);
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(view->GetEditMode(), kEditTextures);
    frame->PostViewSetting(27, 0); // the select tool
    QCoreApplication::sendPostedEvents();
    PaintArea(0, 0, cells - 1, cells - 1, grass);
    const int z = 20;
    PaintArea(20, z, 45, z + 3, dirt);
    PaintArea(21, z, 22, z + 3, road);     // N-S: dirt, road, road, dirt across
    PaintArea(30, z + 1, 33, z + 2, road); // E-W: the same down
    PaintArea(41, z, 42, z + 2, road);     // the bend: in from the north...
    PaintArea(43, z + 1, 43, z + 2, road); // ...out to the east
    const uint16_t* tiles = track.terrain.GetTileMap();
    ASSERT_EQ(tiles[(z + 1) * cells + 43] & 0x0FFF, road);

    // The window captures them into a new folder.
    frame->Router().Execute(kViewPatternsCommand);
    ASSERT_TRUE(patterns->isVisible());
    {
        ScriptedPrompts folderPrompt;
        folderPrompt.ExpectDialog("198", [](QDialog& dialog) {
            Control<QLineEdit>(&dialog, 1219)->setText("Road");
            dialog.accept();
            return IDOK;
        });
        patterns->OnNewFolder();
    }
    CapturePattern(20, z, 23, z + 3, "NS");
    CapturePattern(30, z, 33, z + 3, "EW");
    CapturePattern(40, z, 43, z + 3, "Bend");
    ASSERT_EQ(patterns->State().patterns.Count(), 3);
    EXPECT_TRUE(patterns->ListRoadSets().empty());

    // Shapes from the list: each straight is taken, the bend stays a piece.
    patterns->OnScrollTo(0);
    ASSERT_EQ(patterns->CurrentPattern()->name, "NS");
    ChooseShape(1);
    EXPECT_EQ(patterns->CurrentPattern()->straightDirection, kStraightVertical);
    EXPECT_EQ(ShapeLine(), "Shape: Straight - no E-W straight");
    patterns->OnScrollTo(1);
    ASSERT_EQ(patterns->CurrentPattern()->name, "EW");
    ChooseShape(2);
    EXPECT_EQ(patterns->CurrentPattern()->straightDirection, kStraightHorizontal);
    EXPECT_EQ(ShapeLine(), "Shape: Straight");
    patterns->OnScrollTo(2);
    ASSERT_EQ(patterns->CurrentPattern()->name, "Bend");
    ChooseShape(0);
    EXPECT_EQ(patterns->CurrentPattern()->straightDirection, kStraightNone);

    // The folder is a road set, offered in the Rozoz-I-Dizuv bar.
    EXPECT_EQ(patterns->ListRoadSets(), (std::vector<std::string>{"Road"}));
    const CPaintSet* set = patterns->GetPaintSet("Road");
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->GetPieceCount(), 3);
    frame->Router().Execute(kRozozMode);
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(view->GetEditMode(), kEditClickNPaint);
    auto* setList = Control<QComboBox>(frame, 1701);
    ASSERT_NE(setList, nullptr);
    EXPECT_TRUE(setList->isEnabled());
    EXPECT_EQ(FromQString(setList->currentText()), "Road (hand-painted turns)");
    EXPECT_EQ(Settings().paintSet, "Road");
    Control<QLineEdit>(frame, 1704)->setText("4");
    EXPECT_EQ(Settings().paintWidth, 4);

    // A road painted with the mouse ahead of the camera: south, then east.
    view->Redraw();
    const std::vector<uint8_t> before = Pixels();
    const int c = view->CameraCellX() - 4, r = view->CameraCellY() + 12;
    const int corner = r + 10;
    Mouse(QEvent::MouseButtonPress, CellPoint(c, r), Qt::LeftButton, Qt::LeftButton);
    for (int row = r + 1; row <= corner; ++row)
        Mouse(QEvent::MouseMove, CellPoint(c, row), Qt::NoButton, Qt::LeftButton);
    for (int column = c + 1; column <= c + 10; ++column)
        Mouse(QEvent::MouseMove, CellPoint(column, corner), Qt::NoButton, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, CellPoint(c + 10, corner), Qt::LeftButton, Qt::NoButton);
    CClickNPaintTool& tool = view->ClickNPaint();
    ASSERT_FALSE(tool.IsStrokeActive());
    ASSERT_TRUE(tool.CanUndo());

    // The tiles read back from the tile map: four wide, dirt at the sides,
    // road in the middle, on both arms.
    const CRoadNetwork& network = track.GetRoadNetwork();
    const int id = network.RoadAt(c, r + 3);
    ASSERT_GE(id, 0);
    EXPECT_EQ(network.GetRoad(id)->paintSetName, "Road");
    auto roadRun = [&](int column, int row, int dc, int dr) {
        // The road's cells across at (column, row), going (dc, dr) from its first cell.
        while (network.RoadAt(column - dc, row - dr) >= 0)
            column -= dc, row -= dr;
        std::string run;
        for (; network.RoadAt(column, row) >= 0; column += dc, row += dr) {
            const int slot = tiles[row * cells + column] & 0x0FFF;
            run += slot == road ? 'R' : slot == dirt ? 'D' : '?';
        }
        return run;
    };
    EXPECT_EQ(roadRun(c, r + 3, 1, 0), "DRRD");
    EXPECT_EQ(roadRun(c + 8, corner, 0, 1), "DRRD");
    int bends = 0;
    for (const PiecePlacement& placement : network.Placements())
        bends += placement.pieceIndex == 2;
    EXPECT_EQ(bends, 1);
    // Left to choose: the bend, whose one option is the captured bend.
    tool.RebuildIssues();
    ASSERT_EQ(tool.Issues().size(), 1u);
    EXPECT_EQ(tool.Issues()[0].type, kIssueChoiceOpen);
    ASSERT_EQ(tool.Issues()[0].options.size(), 1u);
    EXPECT_EQ(tool.Issues()[0].options[0].pieceIndex, 2);

    // The software frame after the stroke shows the road where grass was:
    // inside each cell (a quarter cell right of its centre, clear of the
    // grid's lines) dirt at the sides, road between, grass around.
    const std::vector<uint8_t> painted = Pixels();
    ASSERT_EQ(painted.size(), before.size());
    auto inside = [&](int column, int row) {
        const QPoint centre = CellPoint(column, row), next = CellPoint(column + 1, row);
        const QPoint at = centre + (next - centre) / 4;
        return std::size_t(at.y()) * std::size_t(view->FrameBuffer().width) + std::size_t(at.x());
    };
    for (int row : {r + 2, r + 4}) {
        SCOPED_TRACE(row);
        const std::size_t left = inside(c, row), middle = inside(c + 1, row), right = inside(c + 3, row);
        EXPECT_NE(painted[left], before[left]);
        EXPECT_NE(painted[middle], before[middle]);
        EXPECT_NE(painted[middle], painted[left]);
        EXPECT_EQ(painted[right], painted[left]);
        for (int column : {c - 2, c + 6})
            EXPECT_EQ(painted[inside(column, row)], before[inside(column, row)]) << column;
    }
    const std::size_t east = inside(c + 8, corner + 1);
    EXPECT_NE(painted[east], before[east]);

    // Edit > Undo: the tiles and the frame are as before the stroke.
    frame->Router().Execute(kEditUndo);
    EXPECT_FALSE(tool.CanUndo());
    EXPECT_LT(network.RoadAt(c, r + 3), 0);
    for (int row = r; row <= corner + 4; ++row)
        for (int column = c - 4; column <= c + 14; ++column)
            ASSERT_EQ(tiles[row * cells + column], grass) << column << "," << row;
    EXPECT_EQ(Pixels(), before);
}
