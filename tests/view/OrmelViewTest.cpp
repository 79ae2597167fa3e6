// The main view inside the running program: the frame makes it, the frame's
// settings and notifications reach it and change what they name, opening a
// track fills its caches, and the palette follows the gamma.

#include "view/OrmelView.h"

#include "ModelBytes.h"
#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "app/ProgramSettings.h"
#include "app/ProgressDlg.h"
#include "app/RunningApp.h"
#include "platform/ui/Dib.h"
#include "platform/ui/Messages.h"
#include "support/ScriptedPrompts.h"
#include "view/DisplaySize.h"
#include "view/ViewAppFixture.h"

#include <QCoreApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace {

// Each test gets a running program of its own: SetUp starts it, and the body then drives the view
// through the inherited Setting and Notify, which stand for the two ways the frame talks to it.
// The same code can mean different things on the two ways, so the tests keep them apart.
class ViewTest : public ViewAppFixture
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the bodies can use app,
        // doc and view without checking them for null.
        ASSERT_TRUE(StartView("ormel-view-"));
    }
    // Fills slots 0 to count - 1 with default objects, so AddObjects(3) gives slots 0, 1 and 2.
    // The resize test relies on the default width of 64.
    void AddObjects(int count)
    {
        for (int i = 0; i < count; ++i)
            Track().objects.Set(i, std::make_unique<TrackObject>());
    }
};

// Reads the colour as the screen gets it, after gamma, not the raw track entry. An index outside
// the table yields 0 through value(), so a short table fails a comparison instead of reading past
// its end.
QRgb PaletteColour(int index)
{
    return platform::SharedPalette::Instance().ColorTable().value(index);
}

} // namespace

TEST_F(ViewTest, FrameMakesTheViewAndTheFirstFrameIsDrawn)
{
    // The view fills the frame's central area, which scrolls over it.
    auto* area = qobject_cast<QScrollArea*>(app->Frame()->centralWidget());
    // A fatal check, because the next line reads through the pointer.
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->widget(), view);
    EXPECT_EQ(doc->GetFirstView(), view);
    // At least one frame, not exactly one: how often the view redraws during start-up is not part
    // of the rule.
    EXPECT_GE(view->RedrawCount(), 1);
    EXPECT_TRUE(view->IsTimerRunning(kViewTimer));
    EXPECT_EQ(view->TimerInterval(kViewTimer), kViewTimerMs);
    // A first start: software mode, 640 x 480, the terrain window of the grid slider.
    EXPECT_EQ(TheDisplaySize().width, 640);
    EXPECT_EQ(view->FrameBuffer().width, 640);
    // The buffer holds one palette index per pixel, 640 * 480 = 307200.
    EXPECT_EQ(view->FrameBuffer().indices.size(), 640u * 480u);
    EXPECT_EQ(view->ViewWindow(), 64);
    // The terrain mesh has one vertex per cell of the window in each direction, 64 * 64 = 4096.
    EXPECT_EQ(view->GridMeshes().terrain.GetVertexCount(), 64 * 64);
    EXPECT_TRUE(view->GridMeshes().fresh);
    // The camera starts at the centre of a 256-cell world: cell 128 times 64 units per cell is
    // 8192.
    EXPECT_EQ(view->CameraX(), 128 * 64);
    // The status panes heard of the camera.
    EXPECT_EQ(app->Frame()->StatusText(ID_INDICATOR_X).empty(), false);
}

TEST_F(ViewTest, EditModeChangesOnlyThroughSetting14AndForgetsPicks)
{
    AddObjects(3);
    // All three kinds of pick are set first, so the cleared values after the mode change can only
    // come from the change itself.
    view->SetCurrentObject(1);
    view->SelectObject(2, true);
    view->SetHoveredVertex(5);
    Setting(14, kEditObjects);
    EXPECT_EQ(view->GetEditMode(), kEditObjects);
    EXPECT_EQ(view->CurrentObject(), -1);
    EXPECT_FALSE(view->IsObjectSelected(2));
    EXPECT_EQ(view->HoveredVertex(), -1);
    EXPECT_TRUE(view->IsTimerRunning(kViewTimer));

    // The rejected value must leave the last valid mode in place, not fall back to a default.
    Setting(14, 9); // not a mode
    EXPECT_EQ(view->GetEditMode(), kEditObjects);
    Notify(14, kEditTerrain); // a notification never changes the mode
    EXPECT_EQ(view->GetEditMode(), kEditObjects);

    // The frame's edit-tools bar sends it.
    app->Frame()->Router().Execute(32794);
    // Delivers whatever the command posted. Without this the mode could still be the old one when
    // it is checked.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(view->GetEditMode(), kEditTextures);
}

TEST_F(ViewTest, SettingsStoreWhatTheyName)
{
    // The code alone chooses the pitch here: both calls send the value 0, yet code 2 gives 1800
    // and code 1 gives 900.
    Setting(2, 0);
    EXPECT_EQ(view->Pitch(), 1800);
    Setting(1, 0);
    EXPECT_EQ(view->Pitch(), 900);
    Setting(10, 7);
    EXPECT_EQ(view->TerrainTool(), 7);
    Setting(16, 3);
    EXPECT_EQ(view->TerrainOrientation(), 3);
    Setting(17, 5);
    EXPECT_EQ(view->TerrainCurvature(), 5);
    Setting(23, 3);
    EXPECT_EQ(view->CurrentCourse(), 3);
    Setting(24, 0);
    EXPECT_EQ(view->AlwaysShowMain(), 0);
    Setting(32, 4);
    EXPECT_EQ(view->BoxPaintScope(), 4);
    Setting(27, 1);
    EXPECT_EQ(view->PaintMode(), 1);
    // A first element of -1 means that no texture area is selected.
    EXPECT_EQ(view->TextureArea()[0], -1);

    // Display mode: textured, wire, both (the overlay index matched to the colour), others nothing.
    Setting(13, 1);
    EXPECT_EQ(view->WireFlag(), 1);
    EXPECT_EQ(view->OverlayIndex(), 0);
    Setting(13, 2);
    EXPECT_EQ(view->WireFlag(), 0);
    EXPECT_EQ(view->OverlayIndex(), Track().palette.FindNearestColor(Settings().colors[2]));
    // Sent straight after mode 2, so that an ignored value shows: the overlay index must still be
    // the one mode 2 chose.
    Setting(13, 7);
    EXPECT_EQ(view->OverlayIndex(), Track().palette.FindNearestColor(Settings().colors[2]));
    Setting(13, 0);
    EXPECT_EQ(view->OverlayIndex(), 0);

    // View distance: the whole world with OpenGL off stays within 128 cells.
    Settings().gridSize = 96;
    Setting(5, 96);
    EXPECT_EQ(view->ViewWindow(), 96);
    // A tile spans 32 cells a side: 96 / 32 = 3, so 3 * 3 = 9 tiles. The cut from 200 to 128 below
    // gives 4 * 4 = 16.
    EXPECT_EQ(view->GridMeshes().TileCount(), 9);
    Settings().gridSize = 200;
    Setting(5, 200);
    EXPECT_EQ(view->ViewWindow(), 128);
    EXPECT_EQ(view->GridMeshes().TileCount(), 16);
}

TEST_F(ViewTest, NotificationsStoreSizesAndAreas)
{
    Notify(11, 9);
    Notify(12, 4);
    EXPECT_EQ(view->TerrainWidth(), 9);
    EXPECT_EQ(view->TerrainHeight(), 4);
    Notify(28, 6);
    Notify(29, 2);
    EXPECT_EQ(view->BrushWidth(), 6);
    EXPECT_EQ(view->BrushHeight(), 2);
    Notify(48, 1000);
    Notify(49, 3000);
    EXPECT_EQ(view->BoxBottom(), 1000);
    EXPECT_EQ(view->BoxTop(), 3000);
    // Codes 30 and 31 reach the same two box heights as 48 and 49. The new numbers differ from the
    // earlier ones, so a notification that was ignored would show.
    Notify(30, 2000);
    Notify(31, 4000);
    EXPECT_EQ(view->BoxBottom(), 2000);
    EXPECT_EQ(view->BoxTop(), 4000);

    // Ground level: half away from zero.
    Setting(10, 0);
    // The 8-bit level is the 16-bit one divided by 256 and rounded: 383 / 256 is just under 1.5
    // and gives 1, 384 / 256 = 1.5 gives 2, and -384 gives -2.
    Notify(19, 383);
    EXPECT_EQ(view->GroundLevel16(), 383);
    EXPECT_EQ(view->GroundLevel8(), 1);
    Notify(19, 384);
    EXPECT_EQ(view->GroundLevel8(), 2);
    Notify(19, -384);
    EXPECT_EQ(view->GroundLevel8(), -2);
    // Tool 7 applies once per timer tick.
    Setting(10, 7);
    Notify(19, 512);
    // The second level within one tick leaves 512 in place. Only after OnTimer has run does a
    // newly sent 1024 get through.
    Notify(19, 1024);
    EXPECT_EQ(view->GroundLevel16(), 512);
    view->OnTimer(kViewTimer);
    Notify(19, 1024);
    EXPECT_EQ(view->GroundLevel16(), 1024);

    // The copied texture area and its outside owner.
    Notify(33, 5);
    EXPECT_EQ(view->CopiedAreaOwner(), 5);
    Notify(34, 6); // another owner leaves the current one in place
    EXPECT_EQ(view->CopiedAreaOwner(), 5);
    Notify(34, -1);
    EXPECT_EQ(view->CopiedAreaOwner(), -1);
    Notify(33, 2);
    Notify(34, 2);
    EXPECT_EQ(view->CopiedAreaOwner(), -1);
    // Filled with 9 so that the -1 values below must have been written by the view.
    int rect[4] = {9, 9, 9, 9};
    // The notification's value carries a pointer, and the view writes its answer into the caller's
    // array before the call returns. That is why the value is a std::intptr_t here.
    app->Frame()->SendViewNotify(35, reinterpret_cast<std::intptr_t>(rect));
    EXPECT_EQ(rect[0], -1);
    EXPECT_EQ(rect[2], -1);
    // Even the answer for no area keeps its right and bottom edges at or beyond the left and top
    // ones.
    EXPECT_GE(rect[2], rect[0]);
    EXPECT_GE(rect[3], rect[1]);
}

TEST_F(ViewTest, BrushSizeNotificationsRefitTheSelectedTextureArea)
{
    Setting(14, kEditTextures);
    // Choosing a paint mode also drops the texture area, so the cases start without one.
    Setting(27, 0);
    // The last valid column and row, one less than the number of cells a side.
    const int last = Track().terrain.GetCells() - 1;
    const int shift = Track().terrain.GetLog2Cells();
    struct Case
    {
        int column, row;            // the clicked cell
        int width, height;          // then sent as codes 28 and 29
        // An area is first column, first row, last column, last row, with both ends included.
        // Width 5 from column 10 thus ends at 10 + 5 - 1 = 14.
        std::array<int, 4> after28; // the area after the width, then after both
        std::array<int, 4> after29;
    };
    // In the second case width 4 from column last - 1 would end at last + 2, so the area slides
    // left to begin at last - 3 and keeps its full width. Height 2 from the last row slides up by
    // one in the same way.
    const Case cases[] = {
        {10, 12, 5, 3, {10, 12, 14, 12}, {10, 12, 14, 14}},
        // At the grid's last cells the area moves back inside.
        {last - 1, last, 4, 2, {last - 3, last, last, last}, {last - 3, last - 1, last, last}},
        {0, 0, 1, 1, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // A 1 x 1 brush makes the click select just the clicked cell, whatever size the case
        // before left behind.
        Notify(28, 1);
        Notify(29, 1);
        // The cell number holds the column in the low bits and the row above them. With 256 cells
        // a side the shift is 8, so column 10 and row 12 give 10 + 12 * 256 = 3082.
        view->SetHoveredVertex(c.column | c.row << shift);
        // The mouse point is the same in every case: the hovered vertex set above decides which
        // cell is picked.
        view->OnLButtonDown(Qt::NoModifier, QPoint(5, 5), 0);
        view->OnLButtonUp(Qt::NoModifier, QPoint(5, 5));
        EXPECT_EQ(view->TextureArea(), (std::array<int, 4>{c.column, c.row, c.column, c.row}));
        Notify(28, c.width);
        EXPECT_EQ(view->TextureArea(), c.after28) << c.column << "," << c.row;
        Notify(29, c.height);
        EXPECT_EQ(view->TextureArea(), c.after29) << c.column << "," << c.row;
    }
    // Without an area the sizes are only stored.
    Setting(27, 0);
    ASSERT_EQ(view->TextureArea()[0], -1);
    Notify(28, 7);
    Notify(29, 6);
    EXPECT_EQ(view->TextureArea()[0], -1);
    EXPECT_EQ(view->BrushWidth(), 7);
    EXPECT_EQ(view->BrushHeight(), 6);
}

TEST_F(ViewTest, ResizeNotificationsActOnTheSelectedObjects)
{
    AddObjects(3);
    // Slot 0 is the current object and slot 2 is only selected. Both must change, while slot 1 is
    // neither and serves as the control.
    view->SetCurrentObject(0);
    view->SelectObject(2, true);
    doc->SetModifiedFlag(false);
    // The values are amounts to add, not new sizes: 64 + 10 = 74. The two steps of -100 run into
    // the lower limits, which are 1 for the length but 0 for the height.
    Notify(45, 10);
    Notify(46, -100);
    Notify(47, -100);
    for (int slot : {0, 2}) {
        const TrackObject* object = Track().objects.Get(slot);
        EXPECT_EQ(object->width, 74) << slot;
        EXPECT_EQ(object->length, 1) << slot;
        EXPECT_EQ(object->height, 0) << slot;
    }
    EXPECT_EQ(Track().objects.Get(1)->width, 64);
    EXPECT_TRUE(doc->IsModified());

    // Editing codes do nothing in the view-only mode.
    ViewOnlyMode() = true;
    // A further 10 would make the width 84 if the mode let it through.
    Notify(45, 10);
    EXPECT_EQ(Track().objects.Get(0)->width, 74);
}

TEST_F(ViewTest, DisplayResize)
{
    // Width and height share one value: the width in the low 16 bits, the height in the high 16.
    // So 800 | (600 << 16) is 39322400.
    Notify(37, 800 | (600 << 16));
    EXPECT_EQ(TheDisplaySize().width, 800);
    EXPECT_EQ(TheDisplaySize().height, 600);
    EXPECT_EQ(TheDisplaySize().halfWidth, 400);
    // The frame buffer must grow together with the display size, here to 480000 entries, as
    // drawing indexes it by that size.
    EXPECT_EQ(view->FrameBuffer().indices.size(), 800u * 600u);
    // 0 x 0 follows the view's client size: what the window shows of it.
    auto* area = qobject_cast<QScrollArea*>(app->Frame()->centralWidget());
    ASSERT_NE(area, nullptr);
    area->resize(300, 200);
    Notify(37, 0);
    EXPECT_EQ(TheDisplaySize().width, 300);
    EXPECT_EQ(TheDisplaySize().height, 200);
    // Following the window needs OpenGL: with it off a window resize changes nothing.
    Settings().displaySize = 4;
    view->resize(500, 400);
    EXPECT_EQ(TheDisplaySize().width, 300);
    Settings().displaySize = 0;
}

TEST_F(ViewTest, GammaReachesThePaletteTheFrameAndTheOverview)
{
    TrackPalette& palette = Track().palette;
    // The palette stores four bytes per colour, so colour 5 starts at byte 20. The first three are
    // red, green and blue.
    palette.entries[4 * 5 + 0] = 128;
    palette.entries[4 * 5 + 1] = 64;
    palette.entries[4 * 5 + 2] = 32;
    // The setting carries gamma times ten: 20 means 2.0 and the 10 at the end means 1.0.
    Setting(3, 20);
    EXPECT_FLOAT_EQ(view->Gamma(), 2.0f);
    // Gamma 2 is close to a square root: 255 * sqrt(128 / 255) is about 180.7, and the table holds
    // 180.
    EXPECT_EQ(view->GammaValues()[128], 180);
    const GammaTable table = BuildGammaTable(2.0f);
    EXPECT_EQ(PaletteColour(5), qRgb(table[128], table[64], table[32]));
    EXPECT_EQ(view->TerrainTdb().GetPalette()[5][0], table[128]);

    // The frame image is drawn through the shared palette: its background shows gamma-mapped.
    const QImage shown = view->grab().toImage();
    const int background = view->BackgroundIndex();
    const auto& raw = palette.entries;
    // The expected colour is built from the raw track entry and the table, not read from the
    // shared palette, so a palette that missed the gamma cannot agree with itself.
    const QRgb expected = qRgb(table[raw[std::size_t(background) * 4]], table[raw[std::size_t(background) * 4 + 1]],
                               table[raw[std::size_t(background) * 4 + 2]]);
    // The mask drops the alpha byte, which may differ between the grabbed image and qRgb.
    EXPECT_EQ(shown.pixel(5, 5) & 0xFFFFFF, expected & 0xFFFFFF);

    // The overview's greys take the same palette.
    const QImage overview = view->OverviewImage();
    const int level = view->OverviewMap()[0];
    const int index = view->OverviewColourTable()[std::size_t(level)];
    // The map's first row is the bottom row of the 64-pixel-high image, so map element 0 appears
    // at pixel (0, 63). Its level is turned into a palette index first, and that index into a
    // colour.
    EXPECT_EQ(overview.pixel(0, 63), PaletteColour(index));
    auto* map = app->Frame()->findChild<QLabel*>(QStringLiteral("1000"));
    ASSERT_NE(map, nullptr);
    EXPECT_FALSE(map->pixmap().isNull());

    // Gamma 1.0 gives back 128, 64, 32, which also shows that the earlier gamma of 2.0 was applied
    // on the way out and never written into the track's palette.
    Setting(3, 10);
    EXPECT_EQ(PaletteColour(5), qRgb(128, 64, 32));
}

TEST_F(ViewTest, OpeningTracksPlacesTheCameraAndFillsTheCaches)
{
    // A 512-cell track after a 256-cell one: the camera goes to the centre.
    ASSERT_TRUE(Track().SetWorldSize(true, 512, false));
    Track().terrainTextures.Set(0, std::make_unique<TextureEntry>());
    std::vector<uint8_t> pixels(64 * 64, 3);
    Track().terrainTextures.Get(0)->Set("ART\\GRASS.RAW", 64, 64, pixels.data());
    Track().modelTextures.Set(0, std::make_unique<TextureEntry>());
    Track().modelTextures.Get(0)->Set("ART\\CRATE.RAW", 64, 64, pixels.data());
    view->OnUpdate();
    // The centre of 512 cells is cell 256, and 256 * 64 = 16384.
    EXPECT_EQ(view->CameraX(), 16384);
    EXPECT_EQ(view->CameraY(), 16384);
    EXPECT_EQ(view->CameraCellX(), 256);
    EXPECT_EQ(view->TerrainTdb().GetCount(), 1);
    EXPECT_EQ(view->ModelTdb().GetCount(), 1);
    EXPECT_EQ(view->TerrainTdb().GetName(0), "ART\\GRASS.RAW");

    // The same size again keeps the camera where it was, clamped.
    view->OnViewSetting(1, 0);
    // An emptied slot must vanish from the texture list, so OnUpdate has to rebuild the list from
    // the track and not just add to it.
    Track().terrainTextures.Set(0, nullptr);
    view->OnUpdate();
    EXPECT_EQ(view->CameraX(), 16384);
    EXPECT_EQ(view->TerrainTdb().GetCount(), 0);
    EXPECT_GE(view->CameraAltitude(), 300);

    // A new track of each kind through the document refills the view.
    doc->OnFileNewMTM1();
    // The new track is 256 cells wide again, so the size change moves the camera back to 128 * 64
    // = 8192.
    EXPECT_EQ(view->CameraX(), 128 * 64);
    EXPECT_EQ(view->GridMeshes().terrain.GetVertexCount(), view->ViewWindow() * view->ViewWindow());
}

TEST_F(ViewTest, ModelAndTextureChangesRebuildTheirMeshes)
{
    // A ground box near the camera gets its mesh while boxes are shown.
    auto box = std::make_unique<GroundBox>();
    box->cellX = 128;
    box->cellZ = 128;
    box->Derive();
    // The reference is taken before the box moves into the track, which then owns it. It stays
    // valid as long as slot 0 keeps this box.
    GroundBox& b = *box;
    Track().groundBoxes.Set(0, std::move(box));
    Setting(14, kEditGroundBoxes);
    ASSERT_NE(b.drawHandle, nullptr);
    auto* boxMesh = static_cast<CPolyMesh*>(b.drawHandle);
    // Ground boxes draw with the terrain's texture list, while model meshes further down must be
    // bound to the model list.
    EXPECT_EQ(boxMesh->GetTextureDB(), &view->TerrainTdb());
    EXPECT_EQ(view->OwnedMeshCount(), 1u);

    // A texture added: the meshes are rebound, the document modified.
    doc->SetModifiedFlag(false);
    Notify(36, 0);
    EXPECT_TRUE(doc->IsModified());

    // A model announced by slot: the model gets a mesh, registered with the renderer.
    Notify(20, 5); // an empty slot
    EXPECT_EQ(view->OwnedMeshCount(), 1u);
    auto model = std::make_unique<CTrackModel>();
    ASSERT_TRUE(model->LoadFromBytes(TriangleModelBytes(), "ROCK.BIN"));
    CTrackModel& m = *model;
    Track().models.Set(5, std::move(model));
    doc->SetModifiedFlag(false);
    // The top bit says that more notifications follow, and the low bits still name slot 5. The
    // mesh is made at once, but the modified flag waits for the notification without that bit.
    Notify(20, 5 | int32_t(0x80000000u)); // more follow: not modified yet
    ASSERT_NE(m.displayMesh, nullptr);
    auto* modelMesh = static_cast<const CPolyMesh*>(m.displayMesh);
    EXPECT_TRUE(view->Renderer().IsModelMeshRegistered(modelMesh));
    EXPECT_EQ(modelMesh->GetTextureDB(), &view->ModelTdb());
    EXPECT_FALSE(doc->IsModified());
    Notify(20, 5);
    EXPECT_TRUE(view->Renderer().IsModelMeshRegistered(static_cast<const CPolyMesh*>(m.displayMesh)));
    EXPECT_TRUE(doc->IsModified());
    // One box and one model. The second notification for slot 5 replaced the model's mesh, or the
    // count would be 3.
    EXPECT_EQ(view->OwnedMeshCount(), 2u);
    // The document drops the track's meshes through the view, which purges the renderer's copy.
    void* dropped = m.displayMesh;
    Track().models.Set(5, nullptr);
    view->DeleteModelMesh(dropped);
    EXPECT_FALSE(view->Renderer().IsModelMeshRegistered(static_cast<const CPolyMesh*>(dropped)));
    doc->SetModifiedFlag(false);
    // A slot of -1 names no model, yet still marks the document as modified.
    Notify(20, -1);
    EXPECT_TRUE(doc->IsModified());

    // A model's mesh is made for every model when a track is opened, and the preview needs OpenGL.
    auto again = std::make_unique<CTrackModel>();
    ASSERT_TRUE(again->LoadFromBytes(TriangleModelBytes(), "TREE.BIN"));
    CTrackModel& tree = *again;
    Track().models.Set(7, std::move(again));
    view->OnUpdate();
    ASSERT_NE(tree.displayMesh, nullptr);
    EXPECT_TRUE(view->Renderer().IsModelMeshRegistered(static_cast<const CPolyMesh*>(tree.displayMesh)));
    EXPECT_EQ(view->DrawModelPreview(64, 64, static_cast<const CPolyMesh*>(tree.displayMesh), 0, 0, 1, 0, nullptr),
              0);
    void* treeMesh = tree.displayMesh;
    Track().models.Set(7, nullptr);
    view->DeleteModelMesh(treeMesh);

    // Far from the camera the box loses its mesh again.
    b.cellX = 10;
    b.cellZ = 10;
    b.Derive();
    Notify(25, 0);
    EXPECT_EQ(b.drawHandle, nullptr);
    EXPECT_EQ(view->OwnedMeshCount(), 0u);
}

TEST_F(ViewTest, OverviewFollowsATerrainEditAndLakesKeepTheirState)
{
    // Heights are indexed by row * 256 + column, and one overview cell covers 4 x 4 track cells.
    // Row 28, column 36 thus shows at overview row 7, column 9, where height 200 becomes level 200
    // / 8 = 25.
    Track().terrain.GetHeights8()[(std::size_t(4 * 7) << 8) + 4 * 9] = 200;
    view->UpdateMapBuffer();
    EXPECT_EQ(view->OverviewMap()[7 * 64 + 9], 200 / 8);

    LakeEntry lake;
    lake.waterHeight = 60;
    lake.seedCount = 1;
    lake.seeds[0] = {10, 10};
    ASSERT_EQ(Track().lakes.AddLake(lake), 0);
    std::vector<uint8_t> stored(256 * 256, 0);
    // Marks only the lake's seed cell (10, 10), byte 10 + 10 * 256 = 2570 of the stored map.
    stored[10 + (10 << 8)] = 1;
    Track().lakes.SetStoredMap(stored);
    ASSERT_TRUE(Track().lakes.ApplyStoredMap());
    doc->lakeState = 0;
    view->RecomputeLakes();
    EXPECT_EQ(doc->lakeState, 1);
    // Once the state is 1, another RecomputeLakes must not solve again. The solve count proves it,
    // as the state alone would look the same either way.
    const int solves = view->Lakes().SolveCount();
    view->RecomputeLakes();
    EXPECT_EQ(view->Lakes().SolveCount(), solves);
    EXPECT_EQ(doc->lakeState, 1);

    // A terrain edit noticed by UpdateMapBuffer moves the state from 1 to 2, just as
    // InvalidateLakes does. RevalidateLakes brings it back to 1.
    Track().terrain.GetHeights8()[(std::size_t(50) << 8) + 50] = 99;
    view->UpdateMapBuffer();
    EXPECT_EQ(doc->lakeState, 2);
    view->RevalidateLakes();
    EXPECT_EQ(doc->lakeState, 1);
    view->InvalidateLakes();
    EXPECT_EQ(doc->lakeState, 2);
}

TEST_F(ViewTest, LakeReportComesAfterTheFirstFrame)
{
    LakeEntry lake;
    lake.waterHeight = 60;
    lake.seedCount = 1;
    lake.seeds[0] = {10, 10};
    ASSERT_EQ(Track().lakes.AddLake(lake), 0);
    std::vector<uint8_t> stored(256 * 256, 0);
    stored[10 + (10 << 8)] = 1;
    Track().lakes.SetStoredMap(stored);
    ASSERT_TRUE(Track().lakes.ApplyStoredMap());
    platform::ScriptedPrompts prompts;
    // Queued before OnUpdate and kept in scope past sendPostedEvents, because the report may come
    // up in either place.
    prompts.Expect("Lakes", platform::IDOK);
    Track().storedLakeMapDifferences = 3;
    doc->lakesDiffer = 1;
    view->OnUpdate();
    // OnUpdate has cleared the flag before the posted events run, so a further update would not
    // find the same difference again.
    EXPECT_EQ(doc->lakesDiffer, 0);
    QCoreApplication::sendPostedEvents();
}

TEST_F(ViewTest, NothingIsDrawnWhileTheWorkerOwnsTheTrack)
{
    const int before = view->RedrawCount();
    // The counter is program-wide and must be balanced: without the matching decrement below, the
    // view would go on refusing to draw.
    ++ProgressModalCount();
    view->Redraw();
    EXPECT_EQ(view->RedrawCount(), before);
    --ProgressModalCount();
    view->Redraw();
    // Exactly one more: the refused redraw is not made up for later.
    EXPECT_EQ(view->RedrawCount(), before + 1);
}

TEST_F(ViewTest, HoverHeightIsReportedOnceWhenItChanges)
{
    Track().terrain.GetHeights8()[(std::size_t(3) << 8) + 2] = 10;
    view->SetHoveredVertex(2 + (3 << 8));
    view->ReDisplay();
    // The hovered height is reported in 16-bit units, so the 8-bit height 10 becomes 10 * 256 =
    // 2560.
    EXPECT_EQ(view->LastHoverHeight(), 10 * 256);
    const std::string shown = app->Frame()->StatusText(ID_INDICATOR_GROUND);
    EXPECT_FALSE(shown.empty());
    view->SetHoveredVertex(-1);
    view->ReDisplay();
    EXPECT_EQ(view->LastHoverHeight(), kNoHoverHeight);
}

TEST_F(ViewTest, TheTrackKeepsNoMeshOfAViewThatIsGone)
{
    auto box = std::make_unique<GroundBox>();
    box->cellX = 128;
    box->cellZ = 128;
    box->Derive();
    GroundBox& b = *box;
    Track().groundBoxes.Set(0, std::move(box));
    auto second = std::make_unique<COrmelView>(*doc, nullptr);
    // This view is made by hand beside the frame's own, so the test also has to run OnCreate
    // itself.
    ASSERT_EQ(second->OnCreate(), 0);
    EXPECT_EQ(doc->Views().size(), 2u);
    second->BuildGroundBoxMesh(b);
    ASSERT_NE(b.drawHandle, nullptr);
    // The box outlives the view that made its mesh. The dying view must therefore clear the handle
    // in the track, or the other view would find a pointer to freed memory.
    second.reset();
    EXPECT_EQ(b.drawHandle, nullptr);
    EXPECT_EQ(doc->Views().size(), 1u);
}

TEST_F(ViewTest, OpeningProjectsOfEveryKindFillsTheViewsCaches)
{
    for (const char* name : {"project-v2.oml", "project-v17-mode1.oml", "project-v17-mode2.oml",
                             "project-v17-mode3.oml", "project-v24-version6.oml", "project-v16-lakes.oml"}) {
        SCOPED_TRACE(name);
        platform::ScriptedPrompts prompts;
        ASSERT_TRUE(doc->OpenDocumentFile(std::string(ORMEL_TEST_DATA) + "/" + name));
        int textures = 0;
        for (long i = 0; i < CTrackPOD::kTerrainTextureSlots; ++i)
            if (const TextureEntry* t = Track().terrainTextures.Get(i); t && t->HasPixels())
                ++textures;
        // The list may be shorter than the number of slots with pixels, but must not be empty when
        // there are some.
        EXPECT_LE(view->TerrainTdb().GetCount(), textures);
        if (textures > 0) {
            EXPECT_GT(view->TerrainTdb().GetCount(), 0);
        }
        for (long i = 0; i < CTrackPOD::kModelSlots; ++i) {
            const CTrackModel* m = Track().models.Get(i);
            // A model without vertices or facets has nothing to draw, so no mesh is demanded for
            // it.
            if (m && m->GetVertexCount() > 0 && m->GetFacetCount() > 0) {
                EXPECT_NE(m->displayMesh, nullptr) << m->GetName();
            }
        }
        const int n = view->ViewWindow();
        EXPECT_EQ(view->GridMeshes().terrain.GetVertexCount(), n * n);
        EXPECT_TRUE(view->GridMeshes().fresh);
        // The camera's cell is rounded down to an even number: at 8256, 8256 / 64 = 129 and 129 /
        // 2 * 2 = 128.
        EXPECT_EQ(view->CameraX() / 64 / 2 * 2, view->CameraCellX());
        OverviewPixels expected{};
        BuildOverviewMap(Track(), expected);
        EXPECT_EQ(view->OverviewMap(), expected);
    }
}

TEST_F(ViewTest, TextureRebuildRefillsTheListsAndRebindsEveryMesh)
{
    // Gives the cell at the centre of the world texture 0, so the search through the terrain
    // triangles at the end has something to find.
    Track().terrain.GetTileMap()[(std::size_t(128) << 8) + 128] = 0;
    std::vector<uint8_t> pixels(64 * 64, 7);
    Track().terrainTextures.Set(0, std::make_unique<TextureEntry>());
    Track().terrainTextures.Get(0)->Set("ART\\MUD.RAW", 64, 64, pixels.data());
    auto box = std::make_unique<GroundBox>();
    box->cellX = 129;
    box->cellZ = 129;
    box->Derive();
    GroundBox& b = *box;
    Track().groundBoxes.Set(0, std::move(box));
    // The texture list is filled before the box mode builds the mesh, so the mesh is bound to a
    // list that already holds MUD.RAW.
    view->RebuildTextures();
    Setting(14, kEditGroundBoxes);
    ASSERT_NE(b.drawHandle, nullptr);
    EXPECT_EQ(static_cast<const CPolyMesh*>(b.drawHandle)->GetTriangle(8)->texture, view->TerrainTdb().Get(0));

    // Refilled: the list's entries are new, and every mesh must find them, not the old ones.
    Track().terrainTextures.Set(1, std::make_unique<TextureEntry>());
    Track().terrainTextures.Get(1)->Set("ART\\SAND.RAW", 64, 64, pixels.data());
    view->RebuildTextures();
    ASSERT_EQ(view->TerrainTdb().GetCount(), 2);
    // Fetched after the rebuild on purpose, since a pointer taken before it would name an entry
    // that has been replaced.
    const TextureDBEntry* mud = view->TerrainTdb().Get(0);
    const auto* boxMesh = static_cast<const CPolyMesh*>(b.drawHandle);
    EXPECT_EQ(boxMesh->GetTriangle(8)->texture, mud);
    // Refills the terrain window first, so that the triangles searched below were bound after the
    // rebuild.
    view->RefreshViewArea();
    const CPolyMesh& terrain = view->GridMeshes().terrain;
    bool found = false;
    for (int t = 0; t < terrain.GetTriangleCount() && !found; ++t)
        found = terrain.GetTriangle(t)->texture == mud;
    EXPECT_TRUE(found);
}
