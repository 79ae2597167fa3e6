// The Rozoz-I-Dizuv marks over the frame (painted area, highlight, issue
// markers) and the Rozoz-I-Dizuv popup.

#include "app/OrmelDoc.h"
#include "app/ProgramSettings.h"
#include "app/ToolWindows.h"
#include "track/TextureEntry.h"
#include "view/OrmelView.h"
#include "view/RecordingOverlayPainter.h"
#include "view/ViewAppFixture.h"

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QMenu>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {

// Starts a track view in the click-and-paint edit mode and checks what it draws over the frame,
// what its popup offers and how the paint tool's state ends. Draw() redraws the view and then
// replays the overlays into a recording painter, so the tests compare calls, colours and points
// instead of pixels. Issues and painted cells are placed relative to the camera cell, which keeps
// the tests independent of where the camera starts. The later tests need a paint set, so they swap
// stub tool windows into the shared ToolWindows() pointers and put the saved ones back at the end.
class ViewClickNPaintTest : public ViewAppFixture
{
protected:
    // StartView has to come first, since the lines after it use the view. A fatal failure here
    // makes gtest skip the test body.
    void SetUp() override
    {
        ASSERT_TRUE(StartView("ormel-clicknpaint-"));
        view->resize(640, 480);
        Setting(14, kEditClickNPaint);
        Settings().showPaintedArea = 1;
    }
    // gtest calls this even when SetUp failed, so Stop is also reached after a view that did not
    // start.
    void TearDown() override
    {
        Settings().useOpenGL = 0;
        Stop();
    }
    // A positive ahead raises the row, so it lies in front of the camera and a negative one behind
    // it. With the camera at cell (100, 50), IssueAhead(1, -2, 12) gives column 98, row 62.
    PaintIssue IssueAhead(int type, int across, int ahead)
    {
        PaintIssue issue;
        issue.type = type;
        issue.road = 0;
        issue.column = view->CameraCellX() + across;
        issue.row = view->CameraCellY() + ahead;
        return issue;
    }
    // The painter is new on each call, so the result holds one pass of the overlays and nothing
    // from an earlier draw.
    std::vector<RecordingOverlayPainter::Call> Draw()
    {
        view->Redraw();
        RecordingOverlayPainter painter;
        view->DrawEditOverlays(&painter);
        return painter.calls;
    }
};

bool Same(OverlayColour a, OverlayColour b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

TEST_F(ViewClickNPaintTest, IssueMarkersAreRingsInTheirColoursWithADotForJunctions)
{
    // This has the same type as the plain issue next to it and differs only in the refitted flag,
    // which alone must turn its ring from white to orange.
    PaintIssue refitted = IssueAhead(1, 0, 12);
    refitted.refitted = 1;
    view->ClickNPaint().ReplaceIssues({IssueAhead(1, -2, 12), refitted, IssueAhead(4, 2, 12),
                                       IssueAhead(3, 0, -30) /* behind the camera */});
    // Rings are recorded as closed polylines and dots as discs. Other kinds of call are ignored,
    // so further overlays do not upset the counts.
    std::vector<RecordingOverlayPainter::Call> rings, discs;
    for (const auto& call : Draw()) {
        if (call.kind == "closed")
            rings.push_back(call);
        if (call.kind == "disc")
            discs.push_back(call);
    }
    // Three visible issues with two rings each make six; the fourth issue must add none. This is
    // an ASSERT because the loop below indexes up to rings[5].
    ASSERT_EQ(rings.size(), 6u);
    const OverlayColour black{0, 0, 0};
    const OverlayColour expected[] = {{255, 255, 255}, {255, 140, 0}, {255, 0, 0}};
    // Rings come in pairs in the order of the issue list: black 4 wide first, then the colour 2
    // wide on top, which leaves a dark edge on both sides. For i = 1 the pair is rings[2] and
    // rings[3].
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(Same(rings[2 * i].colour, black));
        EXPECT_EQ(rings[2 * i].width, 4);
        EXPECT_TRUE(Same(rings[2 * i + 1].colour, expected[i]));
        EXPECT_EQ(rings[2 * i + 1].width, 2);
        ASSERT_EQ(rings[2 * i].points.size(), 16u);
        // Point 0 lies 6 pixels right of the centre, point 4 six below.
        EXPECT_EQ(rings[2 * i].points[0].x - rings[2 * i].points[8].x, 12);
        EXPECT_EQ(rings[2 * i].points[4].y - rings[2 * i].points[12].y, 12);
    }
    // Of the three drawn issues only the one of type 4 gets a dot, in the same red as its ring.
    ASSERT_EQ(discs.size(), 1u);
    EXPECT_EQ(discs[0].radius, 2);
    EXPECT_TRUE(Same(discs[0].colour, OverlayColour{255, 0, 0}));
}

TEST_F(ViewClickNPaintTest, PaintedAreaAndHighlightAreOutlined)
{
    CRoadNetwork& network = doc->track.GetRoadNetwork();
    std::vector<TileRequest> requests;
    std::vector<int> split;
    const int c0 = view->CameraCellX(), r0 = view->CameraCellY() + 10;
    // Three neighbouring cells in one row. The edges they share must not be drawn, which the count
    // below relies on.
    for (int c = c0; c < c0 + 3; ++c)
        ASSERT_EQ(network.PaintCell(c, r0, "Road", 8, {}, nullptr, requests, split), 0);
    int magenta = 0;
    for (const auto& call : Draw())
        if (call.kind == "line" && Same(call.colour, OverlayColour{255, 64, 255}))
            ++magenta;
    EXPECT_EQ(magenta, 8); // a 3 x 1 road: three edges above, three below and the two ends
    // The cells stay painted and only the setting changes, so a magenta line left over would mean
    // that the setting is ignored.
    Settings().showPaintedArea = 0;
    for (const auto& call : Draw())
        EXPECT_FALSE(call.kind == "line" && Same(call.colour, OverlayColour{255, 64, 255}));

    view->ClickNPaint().ReplaceIssues({IssueAhead(3, 0, 12)});
    // Index 0 is the single issue just put in the list.
    view->ClickNPaint().PreviewIssue(0, -1, false);
    int cyan = 0;
    for (const auto& call : Draw())
        if (call.kind == "line" && Same(call.colour, OverlayColour{0, 255, 255}))
            ++cyan;
    // The highlight covers one cell, so it has four edges. The issue's own marker is not counted,
    // because it is made of closed rings and not of lines.
    EXPECT_EQ(cyan, 4);
}

// No cell has been painted in this test, so the popup has no stretch to delete. Separators are
// left out, and the count of one is then the number of real commands.
TEST_F(ViewClickNPaintTest, EmptyCellMenuHasDeleteStretchGrayed)
{
    std::unique_ptr<QMenu> menu = view->BuildContextMenu(QPoint(320, 400));
    ASSERT_NE(menu, nullptr);
    std::vector<QAction*> items;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            items.push_back(action);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->text(), QStringLiteral("Delete stretch"));
    EXPECT_FALSE(items[0]->isEnabled());
}

} // namespace

namespace {

// The Patterns window as far as Rozoz-I-Dizuv asks it: one road set of straights.
class OneSetPatterns : public PatternsWindow
{
public:
    // AddPiece returns the index that SetStraightDirection needs. Both pieces use the same four
    // tiles, laid out 4 by 1 and 1 by 4; the list 1, 2, 2, 1 reads the same from either end.
    OneSetPatterns()
    {
        set.SetName("Road");
        const std::vector<uint16_t> across{1, 2, 2, 1};
        set.SetStraightDirection(set.AddPiece("NS", 4, 1, across), kStraightVertical);
        set.SetStraightDirection(set.AddPiece("EW", 1, 4, across), kStraightHorizontal);
    }
    QWidget* Widget() override { return nullptr; }
    void SavePlacement() override {}
    void OpenTrackPatterns(const std::string&) override {}
    std::vector<std::string> ListRoadSets() override { return {"Road"}; }
    int RoadSetChangeCount() const override { return 0; }
    std::string GetRoadSetCaption(const std::string& name) override { return name; }
    bool IsTileSetFolder(const std::string&) override { return false; }
    bool GetCurrentPattern(int&, int&) override { return false; }
    // The pointer refers to the member, so it is valid only while this object lives. Any name
    // other than "Road" gets null.
    const CPaintSet* GetPaintSet(const std::string& name) override { return name == "Road" ? &set : nullptr; }
    std::string PatternsPath() const override { return {}; }
    CPaintSet set;
};

// A textures window without a widget, with nothing selected and to which no texture can be added;
// -1 stands for "none" in both cases.
class NoTexturesWindow : public TexturesWindow
{
public:
    QWidget* Widget() override { return nullptr; }
    void SavePlacement() override {}
    void SetTrackPOD(CTrackPOD*, CTextureDB*) override {}
    int GetSelectedTexture() const override { return -1; }
    void SelectTexture(int) override {}
    void PostTexturesChanged() override {}
    int AddTextureFromPath(const std::string&, TextureNotAdded*) override { return -1; }
};

} // namespace

TEST_F(ViewClickNPaintTest, PurgingTexturesDropsTheStrokeUndo)
{
    OneSetPatterns patterns;
    NoTexturesWindow textures;
    // A copy of the pointers, taken before they are replaced. The stubs are locals of this test,
    // so the originals must be back before it returns.
    const ToolWindowPointers saved = ToolWindows();
    ToolWindows().patterns = &patterns;
    ToolWindows().textures = &textures;
    Settings().paintSet = "Road";
    const int c = view->CameraCellX(), r = view->CameraCellY() + 10;
    // Beginning and ending the stroke on one cell is enough to leave an undo step, which the check
    // after EndStroke confirms before the textures are touched.
    ASSERT_TRUE(view->ClickNPaint().BeginStroke(c, r, false));
    view->ClickNPaint().EndStroke();
    EXPECT_TRUE(view->ClickNPaint().CanUndo());
    // Two textures; taking one out renumbers the slots the stroke's tiles name.
    const uint8_t pixel[4] = {1, 2, 3, 4};
    // Cleared first so that numbering starts at 0. The loop then fills the track's texture list
    // and the view's texture database in step, and the ASSERT makes sure that both use the same
    // slot for the same name.
    view->TerrainTdb().Clear();
    for (int slot = 0; slot < 2; ++slot) {
        auto entry = std::make_unique<TextureEntry>();
        entry->Set("tex" + std::to_string(slot), 2, 2, pixel);
        doc->track.terrainTextures.Set(slot, std::move(entry));
        ASSERT_EQ(view->TerrainTdb().Add(pixel, 2, 2, "tex" + std::to_string(slot)), slot);
    }
    view->RemoveTextures(1);
    EXPECT_EQ(doc->track.terrainTextures.Get(1), nullptr);
    EXPECT_FALSE(view->ClickNPaint().CanUndo());
    ToolWindows() = saved;
}

TEST_F(ViewClickNPaintTest, AViewSettingAndLosingTheFocusEndThePressOnAnIssue)
{
    OneSetPatterns patterns;
    NoTexturesWindow textures;
    // Restores the pointers in its destructor, so they also come back when an ASSERT leaves the
    // test early. It is declared after the two stubs and is therefore destroyed before them.
    struct KeptToolWindows
    {
        ToolWindowPointers saved = ToolWindows();
        ~KeptToolWindows() { ToolWindows() = saved; }
    } kept;
    ToolWindows().patterns = &patterns;
    ToolWindows().textures = &textures;
    Settings().paintSet = "Road";
    // A T: the set has straights only, so nothing fits the junction.
    CRoadNetwork& network = doc->track.GetRoadNetwork();
    std::vector<TileRequest> requests;
    std::vector<int> split;
    const int c0 = view->CameraCellX(), r0 = view->CameraCellY() + 10;
    // The bar covers columns c0 - 8 to c0 + 11 in four rows. For the first eight values of i the
    // inner cell also paints the stem, four columns wide, from row r0 + 4 to r0 + 11.
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 4; ++j) {
            ASSERT_EQ(network.PaintCell(c0 - 8 + i, r0 + j, "Road", 0, {}, nullptr, requests, split), 0);
            if (i < 8) {
                ASSERT_EQ(network.PaintCell(c0 + j, r0 + 4 + i, "Road", 0, {}, nullptr, requests, split), 0);
            }
        }
    CClickNPaintTool& tool = view->ClickNPaint();
    tool.RebuildIssues();
    ASSERT_FALSE(tool.Issues().empty());
    // A copy, because ReplaceIssues below overwrites the tool's own list and the original is
    // needed for comparison.
    const std::vector<PaintIssue> issues = tool.Issues();
    int x = 0, y = 0;
    ASSERT_TRUE(view->ProjectCellCentre(issues[0].column, issues[0].row, x, y));
    // Both presses use the position projected above. An ASSERT inside a lambda only leaves the
    // lambda, so a failed press is reported but the test goes on.
    auto pressOnTheIssue = [&] {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(x, y), view->mapToGlobal(QPointF(x, y)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &press);
        ASSERT_GE(tool.PressedIssue(), 0);
        // Markers as they were shown, to see them rebuilt.
        tool.ReplaceIssues({IssueAhead(3, 5, 20)});
    };

    pressOnTheIssue();
    Setting(25, 0);
    EXPECT_EQ(tool.PressedIssue(), -1);
    EXPECT_EQ(tool.Issues(), issues);

    pressOnTheIssue();
    QFocusEvent focusOut(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(view, &focusOut);
    EXPECT_EQ(tool.PressedIssue(), -1);
}
