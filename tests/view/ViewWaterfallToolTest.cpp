// The waterfall tool of the terrain mode in the running view with an OpenGL
// frame on a fake device: a crest drawn from the context menu becomes a
// waterfall through the Waterfall dialog, and the menu edits, redraws and
// deletes the waterfall under the cursor.

#include "ViewAppFixture.h"
#include "app/ProgramSettings.h"
#include "gl/FakeGlDevice.h"
#include "gl/RecordingGL.h"
#include "platform/WinCodes.h"
#include "platform/ui/Controls.h"
#include "support/ScriptedPrompts.h"
#include "track/TrackPOD.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

// Points away from the screen centre, on the ground of the default view.
const QPoint kFallA(200, 300), kFallB(420, 320), kFallC(320, 400);

// Drives the view's waterfall drawing from the first click to the stored fall. The fixture levels
// the terrain and renders one frame, and the tests then start a crest through a context menu
// action or by calling the view directly. Ending a crest of two or more points runs dialog "252"
// before the ending call returns, so its script has to be queued before the crest is drawn. The
// outcome is read from the track's waterfall list, the document's modified flag and the undo
// record.
class ViewWaterfallToolTest : public ViewAppFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartView("ormel-fall-tool-"));
        CTerrainGrid& terrain = Track().terrain;
        // One height for every cell makes the crest height predictable wherever the screen points
        // land on the ground.
        std::fill_n(terrain.GetHeights8(), std::size_t(terrain.GetCells()) * terrain.GetCells(), uint8_t(40));
        view->OnUpdate();
        Settings().useOpenGL = 1;
        Setting(14, kEditTerrain);
        ASSERT_TRUE(view->RenderOpenGLFrameWith(&device));
        // The flag is cleared last, so a modified document later in a test comes from the
        // waterfall tool and not from this preparation.
        doc->SetModifiedFlag(false);
    }
    void TearDown() override
    {
        // A test that failed halfway may still be drawing, so the crest is dropped first. The
        // renderer is released while the fake device, a member of the fixture, still exists.
        view->StopWaterfallDrawing();
        view->Renderer().Release();
        Settings().useOpenGL = 0;
        ViewAppFixture::TearDown();
    }
    WaterfallPoint Point(QPoint p)
    {
        double x = 0, z = 0;
        EXPECT_TRUE(view->ScreenToWorldFeet(p.x(), p.y(), x, z));
        return {int32_t(std::floor(x * 16 + 0.5)), int32_t(std::floor(z * 16 + 0.5))};
    }
    // Menu actions carry their command number as object name. The result is null when the menu
    // lacks the entry, which the tests use to prove that an entry is absent.
    QAction* Item(QMenu& menu, int id) { return menu.findChild<QAction*>(QString::number(id)); }
    // Draws a crest through the points from the menu's Draw Waterfall and
    // finishes it with Enter.
    void DrawCrest(std::initializer_list<QPoint> points)
    {
        // The menu is built at the first point, but triggering Draw Waterfall adds no point: the
        // loop below clicks that first point as well.
        std::unique_ptr<QMenu> menu = view->BuildContextMenu(*points.begin());
        ASSERT_NE(menu, nullptr);
        ASSERT_NE(Item(*menu, 33219), nullptr);
        Item(*menu, 33219)->trigger();
        ASSERT_TRUE(view->DrawingWaterfall());
        for (QPoint p : points)
            ASSERT_TRUE(view->OnWaterfallDrawClick(p.x(), p.y()));
        // The Waterfall dialog opens and closes inside this call, so the drawing is already over
        // when it returns.
        EXPECT_TRUE(view->OnWaterfallDrawKey(platform::VK_RETURN));
        EXPECT_FALSE(view->DrawingWaterfall());
    }
    // The device keeps a reference to the recorder, so the recorder is declared first and
    // destroyed last.
    RecordingGL rec;
    FakeGlDevice device{rec};
};

TEST_F(ViewWaterfallToolTest, ADrawnCrestBecomesASpringThatOkKeepsAndUndoTakesBack)
{
    platform::ScriptedPrompts prompts;
    // Stays -1 unless the frame rendered inside the dialog holds exactly one waterfall record, so
    // a missing record fails the check after the drawing.
    int highlighted = -1;
    prompts.ExpectDialog("252", [&](QDialog& d) {
        EXPECT_EQ(d.windowTitle().toStdString(), "Waterfall 1");
        EXPECT_EQ(view->DialogWaterfall(), 0);
        EXPECT_TRUE(view->RenderOpenGLFrameWith(&device));
        if (view->WaterfallDrawRecords().size() == 1)
            highlighted = view->WaterfallDrawRecords()[0].state;
        d.accept();
        return platform::IDOK;
    });
    DrawCrest({kFallA, kFallB});
    EXPECT_EQ(highlighted, kWaterfallDrawHighlight) << "the fall in the dialog";
    EXPECT_EQ(view->DialogWaterfall(), -1);
    ASSERT_EQ(Track().waterfalls.GetCount(), 1);
    // A reference into the track's list, so it is read only before the undo below takes the entry
    // away.
    const WaterfallEntry& fall = *Track().waterfalls.GetEntry(0);
    // Lake 0 means the fall is a spring, fed by no lake.
    EXPECT_EQ(fall.lake, 0);
    EXPECT_EQ(fall.pointCount, 2);
    // Half a foot or more above the ground: 8-bit height 40 is 80 ft.
    EXPECT_EQ(fall.crestHeight, 161);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(view->GetTerrainUndo().Current().waterfalls.GetCount(), 0) << "the list before the new fall";
    view->OnEditUndo();
    EXPECT_EQ(Track().waterfalls.GetCount(), 0);
}

TEST_F(ViewWaterfallToolTest, CancelRemovesTheNewFall)
{
    platform::ScriptedPrompts prompts;
    prompts.ExpectDialog("252", [](QDialog& d) {
        d.reject();
        return platform::IDCANCEL;
    });
    DrawCrest({kFallA, kFallB});
    EXPECT_EQ(Track().waterfalls.GetCount(), 0);
    // Cancel has to leave the document as unmodified as SetUp made it, not just remove the entry.
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(ViewWaterfallToolTest, TheMenuEditsRedrawsAndDeletesTheFallUnderTheCursor)
{
    {
        platform::ScriptedPrompts prompts;
        prompts.ExpectDialog("252", [](QDialog& d) {
            d.accept();
            return platform::IDOK;
        });
        DrawCrest({kFallA, kFallB});
    }
    ASSERT_EQ(Track().waterfalls.GetCount(), 1);
    // A copy, not a reference: it is compared with the entry after an edit, a redraw and a delete
    // with undo.
    const WaterfallEntry drawn = *Track().waterfalls.GetEntry(0);

    // Away from the crest: only Draw Waterfall.
    std::unique_ptr<QMenu> menu = view->BuildContextMenu(kFallC);
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(Item(*menu, 33219), nullptr);
    EXPECT_EQ(Item(*menu, 33220), nullptr);
    EXPECT_EQ(view->PickedWaterfall(), -1);

    // This menu is kept for the Edit, Redraw and Delete steps below, which act on the fall picked
    // here, index 0.
    menu = view->BuildContextMenu(kFallA);
    ASSERT_NE(Item(*menu, 33220), nullptr);
    ASSERT_NE(Item(*menu, 33221), nullptr);
    ASSERT_NE(Item(*menu, 33222), nullptr);
    EXPECT_EQ(Item(*menu, 33220)->text().toStdString(), "Edit Waterfall...");
    EXPECT_EQ(view->PickedWaterfall(), 0);

    // Edit, change the opacity, Cancel: the fall is as it was.
    {
        platform::ScriptedPrompts prompts;
        prompts.ExpectDialog("252", [&](QDialog& d) {
            auto* opacity = platform::Control<QLineEdit>(&d, 1517);
            opacity->setText("10");
            EXPECT_EQ(Track().waterfalls.GetEntry(0)->opacity, 10) << "live";
            d.reject();
            return platform::IDCANCEL;
        });
        Item(*menu, 33220)->trigger();
    }
    EXPECT_EQ(*Track().waterfalls.GetEntry(0), drawn);

    // Redraw through other points, Cancel: the old crest comes back.
    {
        platform::ScriptedPrompts prompts;
        bool redrawn = false;
        prompts.ExpectDialog("252", [&](QDialog& d) {
            // The new crest starts at another point and has three points instead of two. Either
            // difference shows that the dialog opened on the redrawn crest, before Cancel puts the
            // old one back.
            redrawn = Track().waterfalls.GetEntry(0)->points[0] != drawn.points[0] ||
                      Track().waterfalls.GetEntry(0)->pointCount == 3;
            d.reject();
            return platform::IDCANCEL;
        });
        Item(*menu, 33221)->trigger();
        ASSERT_TRUE(view->DrawingWaterfall());
        ASSERT_TRUE(view->OnWaterfallDrawClick(kFallC.x(), kFallC.y()));
        ASSERT_TRUE(view->OnWaterfallDrawClick(kFallB.x(), kFallB.y()));
        ASSERT_TRUE(view->OnWaterfallDrawClick(kFallA.x(), kFallA.y()));
        view->OnWaterfallDrawKey(platform::VK_RETURN);
        EXPECT_TRUE(redrawn);
    }
    EXPECT_EQ(*Track().waterfalls.GetEntry(0), drawn);

    // Cleared so that the modified flag checked below can come only from the delete.
    doc->SetModifiedFlag(false);
    Item(*menu, 33222)->trigger();
    EXPECT_EQ(Track().waterfalls.GetCount(), 0);
    EXPECT_TRUE(doc->IsModified());
    view->OnEditUndo();
    ASSERT_EQ(Track().waterfalls.GetCount(), 1);
    EXPECT_EQ(*Track().waterfalls.GetEntry(0), drawn);
}

TEST_F(ViewWaterfallToolTest, AFullListRefusesDrawing)
{
    WaterfallEntry e;
    InitWaterfallEntry(e);
    e.crestHeight = 100;
    e.pointCount = 2;
    // Points count sixteenths of a foot, so 320 is 20 ft.
    e.points[1] = {320, 0};
    for (int i = 0; i < CWaterfallList::kMaxWaterfalls; ++i)
        ASSERT_GE(Track().waterfalls.Add(e), 0);
    platform::ScriptedPrompts prompts;
    prompts.Expect("Ormel", platform::IDOK, "This track already has the most waterfalls there can be.");
    std::unique_ptr<QMenu> menu = view->BuildContextMenu(kFallC);
    ASSERT_NE(menu, nullptr);
    // A full list does not take the entry out of the menu. The refusal comes when it is triggered,
    // as a message box, and no drawing starts.
    Item(*menu, 33219)->trigger();
    EXPECT_FALSE(view->DrawingWaterfall());
}

TEST_F(ViewWaterfallToolTest, FewerThanTwoPointsMakeNothing)
{
    // With -1 the crest is for a new fall. No dialog is scripted here, because a single point ends
    // the drawing without opening one.
    view->StartWaterfallDrawing(-1);
    ASSERT_TRUE(view->OnWaterfallDrawClick(kFallA.x(), kFallA.y()));
    view->FinishWaterfallDrawing();
    EXPECT_FALSE(view->DrawingWaterfall());
    EXPECT_EQ(Track().waterfalls.GetCount(), 0);
}

} // namespace

// Texture Browse adds the chosen file through the Textures window: a file that
// is no texture is refused in one box that says why; a name the Art folder
// holds for another picture keeps the Textures window's own box, and no other.
TEST_F(ViewWaterfallToolTest, TextureBrowseSaysWhyAFileIsNoTextureInOneBox)
{
    namespace fs = std::filesystem;
    const fs::path mine = folder / "mine";
    fs::create_directories(mine);
    // Binary mode keeps the bytes unchanged, and the temporary stream closes at the end of the
    // statement, so the file is complete before the dialog reads it.
    auto write = [](const fs::path& path, const std::vector<uint8_t>& bytes) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    // 5,000 bytes lie between 70 x 70 = 4,900 and 71 x 71 = 5,041, so they form no square. The two
    // rock files are both 64 x 64 and differ only in content and in the case of their names.
    write(mine / "foam.raw", std::vector<uint8_t>(5000, 1));
    write(mine / "rock.raw", std::vector<uint8_t>(64 * 64, 3));
    write(fs::path(Settings().artFolder) / "ROCK.RAW", std::vector<uint8_t>(64 * 64, 9));
    platform::ScriptedPrompts prompts;
    prompts.ExpectDialog("252", [](QDialog& d) {
        // The first click takes foam.raw and the second rock.raw, in the order the file choices
        // are queued below.
        platform::Control<QAbstractButton>(&d, 1533)->click();
        platform::Control<QAbstractButton>(&d, 1533)->click();
        d.reject();
        return platform::IDCANCEL;
    });
    prompts.ExpectOpenFiles({(mine / "foam.raw").string()});
    prompts.Expect(
        "Ormel", platform::IDOK,
        std::string("The texture could not be loaded.\n\n\"foam.raw\" is not a texture: its 5,000 bytes "
                    "are not a square picture of 32, 64, 128, 256, 512 or 1,024 pixels a side."));
    prompts.ExpectOpenFiles({(mine / "rock.raw").string()});
    prompts.Expect("Texture not added", platform::IDOK);
    DrawCrest({kFallA, kFallB});
    EXPECT_EQ(prompts.Remaining(), 0);
    // The five are the dialog, two file choices and two message boxes. A further box after
    // "Texture not added" would make six.
    EXPECT_EQ(prompts.History().size(), 5u) << "no box after the Textures window's own";
    EXPECT_LT(Track().FindTerrainTexture("ART\\FOAM.RAW"), 0);
    EXPECT_LT(Track().FindTerrainTexture("ART\\ROCK.RAW"), 0);
}
