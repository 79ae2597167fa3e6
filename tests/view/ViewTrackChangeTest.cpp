// What the view keeps when File > New or File > Open brings another track: the
// copied object by value, its model found again by name in the next track or
// read from the Models folder (or, failing both, nothing pasted with a word
// why); no undo step of the track that went; the modified flag an Undo sets
// after a save; Cut's keys, which do nothing; and the Z pane, which shows the
// camera's altitude in the track's height units.

#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "app/RunningApp.h"
#include "platform/WinCodes.h"
#include "support/ScriptedPrompts.h"
#include "track/GroundBoxEdit.h"
#include "track/ObjectEdit.h"
#include "track/TerrainEditTestSupport.h"
#include "track/Units.h"
#include "view/ModelBytes.h"
#include "view/OrmelView.h"
#include "view/ViewAppFixture.h"
#include "water/WaterfallList.h"

#include <QCoreApplication>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace terraintest;

// A point in the lower half of the 640 x 480 frame: the ground before the camera.
const QPoint kGroundPoint(320, 440);
constexpr int kCopyObject = 32854;
constexpr int kPasteObject = 32855;
constexpr int kEditUndo = 57643;

enum class Change
{
    New,
    Open,
};
const char* NameOf(Change change)
{
    return change == Change::New ? "File > New" : "File > Open";
}

class TrackChangeTest : public ViewAppFixture
{
protected:
    void SetUp() override { ASSERT_TRUE(StartView("ormel-track-change-")); }

    platform::CommandRouter& Router() { return app->Frame()->Router(); }
    bool Enabled(int id) { return Router().Query(id).enabled; }
    bool Execute(int id)
    {
        const bool ran = Router().Execute(id);
        QCoreApplication::sendPostedEvents();
        return ran;
    }
    void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // The triangle model in a slot, named as a load names it.
    CTrackModel& AddModel(long slot, const std::string& name)
    {
        auto model = std::make_unique<CTrackModel>();
        EXPECT_TRUE(model->LoadFromBytes(TriangleModelBytes(), name));
        CTrackModel& ref = *model;
        Track().models.Set(slot, std::move(model));
        return ref;
    }
    // A new track, the document unmodified.
    void NewTrack()
    {
        doc->SetModifiedFlag(false);
        ASSERT_TRUE(doc->FileNew());
        view->Redraw();
    }
    std::string Save(const std::string& name)
    {
        const std::string path = (folder / name).string();
        EXPECT_TRUE(doc->DoSave(path));
        EXPECT_FALSE(doc->IsModified());
        return path;
    }
    // The next track: a new one, or the project opened.
    void ChangeTrack(Change change, const std::string& project)
    {
        doc->SetModifiedFlag(false);
        if (change == Change::New)
            ASSERT_TRUE(doc->FileNew());
        else
            ASSERT_TRUE(doc->OpenDocumentFile(project));
        view->Redraw();
    }
    std::vector<uint16_t> Tiles()
    {
        const uint16_t* tiles = Track().terrain.GetTileMap();
        const int cells = Track().terrain.GetCells();
        return std::vector<uint16_t>(tiles, tiles + std::size_t(cells) * cells);
    }
    // Tiles 0..3 x 0..3 as one value, saved as the texture undo, then another value.
    void MakeTextureEdit(uint16_t before, uint16_t after)
    {
        uint16_t* tiles = Track().terrain.GetTileMap();
        const int cells = Track().terrain.GetCells();
        for (int z = 0; z < 4; ++z)
            for (int x = 0; x < 4; ++x)
                tiles[z * cells + x] = before;
        view->SaveTextureUndo(0, 0, 3, 3);
        for (int z = 0; z < 4; ++z)
            for (int x = 0; x < 4; ++x)
                tiles[z * cells + x] = after;
    }
    // The lake track with a waterfall on lake 1, and lake 1 deleted by the
    // view's command: one terrain undo step holding heights, lakes and falls.
    void MakeLakeEdit()
    {
        MakeLakeTrack(Track(), kTerrainTraditional8);
        WaterfallEntry fall;
        InitWaterfallEntry(fall);
        fall.lake = 0;
        fall.pointCount = 2;
        ASSERT_EQ(Track().waterfalls.Add(fall), 0);
        view->OnUpdate();
        view->SetContextCell(25, 25);
        view->OnDeleteLake();
        ASSERT_EQ(Track().lakes.GetCount(), 0);
        ASSERT_TRUE(view->GetTerrainUndo().IsUsable(Track()));
    }
};

} // namespace

TEST_F(TrackChangeTest, PasteAfterNewOrOpenFindsTheModelByNameOrPastesNothing)
{
    // A model whose texture is in the Art folder, so reading it asks nothing.
    WriteFile(folder / "Art" / "BARK.RAW", std::vector<uint8_t>(64 * 64, 9));
    const fs::path modelFile = folder / "Models" / "ROCK.BIN";
    WriteFile(modelFile, TriangleModelBytes());
    // The projects opened: one without models, one with the model in slot 7.
    NewTrack();
    const std::string plain = Save("plain.oml");
    NewTrack();
    AddModel(7, "MODELS\\ROCK");
    const std::string withRock = Save("rock.oml");

    enum class Where
    {
        InTheNextTrack,
        InTheModelsFolder,
        Nowhere,
    };
    struct Case
    {
        Change change;
        Where where;
    };
    const Case cases[] = {
        {Change::New, Where::InTheNextTrack},
        {Change::New, Where::InTheModelsFolder},
        {Change::New, Where::Nowhere},
        {Change::Open, Where::InTheNextTrack},
        {Change::Open, Where::InTheModelsFolder},
        {Change::Open, Where::Nowhere},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(NameOf(c.change)) + ", the model " +
                     (c.where == Where::InTheNextTrack      ? "in the next track"
                      : c.where == Where::InTheModelsFolder ? "in the Models folder"
                                                            : "nowhere"));
        WriteFile(modelFile, TriangleModelBytes());
        // The copied object shows a model of the track it is copied from.
        NewTrack();
        Setting(14, kEditObjects);
        CTrackModel& rock = AddModel(0, "MODELS\\ROCK");
        auto source = std::make_unique<TrackObject>();
        source->type = kObjectSign;
        source->SetModel(&rock);
        source->SetModelName("ROCK");
        source->length = 17;
        Track().objects.Set(0, std::move(source));
        view->SetCurrentObject(0);
        ASSERT_TRUE(Execute(kCopyObject));
        ASSERT_NE(view->ObjectClipboard(), nullptr);
        EXPECT_EQ(view->ObjectClipboard()->GetModel(), nullptr);

        ChangeTrack(c.change,
                    c.change == Change::Open && c.where == Where::InTheNextTrack ? withRock : plain);
        if (c.change == Change::New && c.where == Where::InTheNextTrack) {
            AddModel(7, "MODELS\\ROCK");
            view->OnUpdate();
            view->Redraw();
        }
        if (c.where == Where::Nowhere)
            fs::remove(modelFile);
        const std::size_t models = Track().models.CountFilled();
        ASSERT_EQ(Track().objects.CountFilled(), 0u);

        platform::ScriptedPrompts prompts;
        if (c.where == Where::Nowhere)
            prompts.Expect("Paste Object", platform::IDOK, PasteModelNotFoundMessage("ROCK"));
        view->SetCommandPoint(kGroundPoint);
        ASSERT_TRUE(Enabled(kPasteObject));
        EXPECT_TRUE(Execute(kPasteObject));
        view->Redraw();

        if (c.where == Where::Nowhere) {
            EXPECT_EQ(Track().objects.CountFilled(), 0u);
            EXPECT_EQ(Track().models.CountFilled(), models);
            EXPECT_LT(Track().FindModel("ROCK"), 0);
            EXPECT_FALSE(doc->IsModified());
            EXPECT_EQ(prompts.History().size(), 1u);
            continue;
        }
        EXPECT_TRUE(prompts.History().empty());
        const int slot = Track().FindModel("ROCK");
        ASSERT_GE(slot, 0);
        const CTrackModel* model = Track().models.Get(slot);
        if (c.where == Where::InTheNextTrack) {
            // The next track's own model: nothing is read.
            if (c.change == Change::New) {
                EXPECT_EQ(slot, 7);
            }
            EXPECT_EQ(Track().models.CountFilled(), models);
        } else {
            // Read from the Models folder as opening a project reads it, with a mesh to draw.
            EXPECT_EQ(Track().models.CountFilled(), models + 1);
            EXPECT_EQ(model->GetName(), "MODELS\\ROCK");
            EXPECT_EQ(model->GetSourcePath(), modelFile.string());
            EXPECT_EQ(model->GetVertexCount(), 3);
            EXPECT_NE(model->displayMesh, nullptr);
            EXPECT_GE(Track().FindModelTexture("ART\\BARK.RAW"), 0);
        }
        ASSERT_EQ(Track().objects.CountFilled(), 1u);
        const TrackObject* pasted = Track().objects.Get(view->CurrentObject());
        ASSERT_NE(pasted, nullptr);
        EXPECT_EQ(pasted->GetModel(), model);
        EXPECT_EQ(pasted->GetModelName(), "ROCK");
        EXPECT_EQ(pasted->type, kObjectSign);
        EXPECT_EQ(pasted->length, 17);
        EXPECT_TRUE(doc->IsModified());
    }
}

TEST_F(TrackChangeTest, PasteIntoATrackWithNoRoomForTheModelPastesNothing)
{
    WriteFile(folder / "Models" / "ROCK.BIN", TriangleModelBytes());
    NewTrack();
    Setting(14, kEditObjects);
    auto source = std::make_unique<TrackObject>();
    source->SetModel(&AddModel(0, "MODELS\\ROCK"));
    source->SetModelName("ROCK");
    Track().objects.Set(0, std::move(source));
    view->SetCurrentObject(0);
    ASSERT_TRUE(Execute(kCopyObject));

    NewTrack();
    for (long slot = 0; slot < CTrackPOD::kModelSlots; ++slot) {
        auto filler = std::make_unique<CTrackModel>();
        filler->Reset("MODELS\\FILLER");
        Track().models.Set(slot, std::move(filler));
    }
    platform::ScriptedPrompts prompts;
    prompts.Expect("Paste Object", platform::IDOK, PasteModelTableFullMessage("ROCK"));
    view->SetCommandPoint(kGroundPoint);
    EXPECT_TRUE(Execute(kPasteObject));
    EXPECT_EQ(Track().objects.CountFilled(), 0u);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(prompts.History().size(), 1u);
}

TEST_F(TrackChangeTest, TheOtherClipboardsPasteIntoTheNextTrack)
{
    // The ground-box clipboard holds values only: a box copied before New
    // pastes into the new track with the copied heights and faces.
    NewTrack();
    ASSERT_GE(InsertGroundBox(Track(), 128, 128, 0x300, 0x800, 4), 0);
    Setting(14, kEditGroundBoxes);
    view->SetBoxPick(0, 0);
    view->OnCopyBox();
    ASSERT_NE(view->BoxClipboard(), nullptr);
    EXPECT_EQ(view->BoxClipboard()->drawHandle, nullptr);
    NewTrack();
    EXPECT_EQ(Track().groundBoxes.CountFilled(), 0u);
    QMouseEvent move(QEvent::MouseMove, QPointF(kGroundPoint), QPointF(view->mapToGlobal(kGroundPoint)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &move);
    ASSERT_GE(view->HoveredVertex(), 0);
    view->OnPasteBox();
    const GroundBox* pasted = Track().groundBoxes.Get(0);
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(pasted->lowHeight, 0x300);
    EXPECT_EQ(pasted->highHeight, 0x800);
    EXPECT_EQ(pasted->textures[0], 4);
    EXPECT_NE(pasted->drawHandle, nullptr);
    EXPECT_EQ(view->BoxClipboard()->drawHandle, nullptr);
    view->Redraw();
}

TEST_F(TrackChangeTest, ZPaneShowsTheStatusAltitudeAfterNewAndOpen)
{
    // Flat ground 100 steps (200 ft) up: the camera comes 300 altitude units
    // (100 steps) above it, 200 steps or 400 ft in all.
    NewTrack();
    SetPoints(Track(), 0, 0, 255, 255, 100);
    Track().terrain.MarkHeightsChanged();
    const std::string classic = Save("classic.oml");
    NewTrack();
    ASSERT_TRUE(Track().SetWorldSize(true, 256, false));
    SetPoints(Track(), 0, 0, 255, 255, 100);
    if (int32_t* fine = Track().terrain.GetHeights16())
        std::fill_n(fine, 256 * 256, 100 * 256);
    Track().terrain.MarkHeightsChanged();
    ASSERT_TRUE(Track().IsVersion6Track());
    const std::string version6 = Save("version6.oml");

    const struct
    {
        Change change;
        std::string project;
        std::string shown; // empty: the new track's own altitude
    } cases[] = {
        {Change::Open, classic, "Z: 200"},        {Change::New, "", ""},
        {Change::Open, version6, "Z: 400.00 ft"}, {Change::New, "", ""},
        {Change::Open, classic, "Z: 200"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(NameOf(c.change)) + " " + c.project);
        ChangeTrack(c.change, c.project);
        const std::string shown = app->Frame()->StatusText(ID_INDICATOR_Z);
        if (!c.shown.empty()) {
            EXPECT_EQ(shown, c.shown);
            continue;
        }
        // A new track: the altitude in 2-ft steps (1/128 ft on a version-6 track), not its raw units.
        const int altitude = view->CameraAltitude();
        ASSERT_GT(altitude, 0);
        EXPECT_EQ(shown, Track().IsVersion6Track() ? "Z: " + FormatFeet(altitude * 256 / 3) + " ft"
                                                   : "Z: " + std::to_string(altitude / 3));
    }
}

TEST_F(TrackChangeTest, UndoAfterNewOrOpenIsGreyedAndChangesNothing)
{
    NewTrack();
    const std::string plain = Save("plain.oml");
    for (Change change : {Change::New, Change::Open}) {
        SCOPED_TRACE(NameOf(change));
        // One undo step of each kind on this track: heights, lakes and
        // waterfalls (a deleted lake), and a rectangle of tiles.
        NewTrack();
        MakeLakeEdit();
        MakeTextureEdit(0x0005, 0x0009);
        Setting(14, kEditTerrain);
        ASSERT_TRUE(Enabled(kEditUndo));

        ChangeTrack(change, plain);
        const TerrainState terrain = Capture(Track());
        const std::vector<uint16_t> tiles = Tiles();
        for (int mode : {kEditTerrain, kEditTextures}) {
            SCOPED_TRACE(mode);
            Setting(14, mode);
            EXPECT_FALSE(Enabled(kEditUndo));
            view->OnEditUndo();
            EXPECT_TRUE(Capture(Track()) == terrain);
            EXPECT_EQ(Tiles(), tiles);
            EXPECT_EQ(Track().lakes.GetCount(), 0);
            EXPECT_EQ(Track().waterfalls.GetCount(), 0);
            EXPECT_FALSE(doc->IsModified());
        }
    }
}

TEST_F(TrackChangeTest, UndoAfterASaveMarksTheTrackModified)
{
    enum class Edit
    {
        Heights,
        Lake,
        Tiles,
    };
    for (Edit edit : {Edit::Heights, Edit::Lake, Edit::Tiles}) {
        SCOPED_TRACE(int(edit));
        NewTrack();
        TerrainState before;
        std::vector<uint16_t> tilesBefore;
        int mode = kEditTerrain;
        if (edit == Edit::Heights) {
            SetPoints(Track(), 0, 0, 255, 255, 12);
            Track().terrain.MarkHeightsChanged();
            before = Capture(Track());
            view->GetTerrainUndo().Save(Track());
            SetPoints(Track(), 10, 10, 20, 20, 40);
            Track().terrain.MarkHeightsChanged();
        } else if (edit == Edit::Lake) {
            MakeLakeTrack(Track(), kTerrainTraditional8);
            view->OnUpdate();
            before = Capture(Track());
            view->SetContextCell(25, 25);
            view->OnDeleteLake();
            ASSERT_EQ(Track().lakes.GetCount(), 0);
        } else {
            mode = kEditTextures;
            MakeTextureEdit(0x0003, 0x0007);
            tilesBefore = Tiles();
            for (int z = 0; z < 4; ++z)
                for (int x = 0; x < 4; ++x)
                    tilesBefore[std::size_t(z) * 256 + x] = 0x0003;
        }
        doc->SetModifiedFlag(true);
        Save("saved.oml");
        Setting(14, mode);
        ASSERT_TRUE(Enabled(kEditUndo));
        ASSERT_TRUE(Execute(kEditUndo));
        if (edit == Edit::Tiles)
            EXPECT_EQ(Tiles(), tilesBefore);
        else
            EXPECT_TRUE(Capture(Track()) == before);
        // What the file holds is not the track any more: closing must ask.
        EXPECT_TRUE(doc->IsModified());
    }
}

TEST_F(TrackChangeTest, CutKeysDoNothing)
{
    NewTrack();
    struct Case
    {
        const char* name;
        int mode;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const Case cases[] = {
        {"Shift+Delete on an object", kEditObjects, Qt::Key_Delete, Qt::ShiftModifier},
        {"Ctrl+X on an object", kEditObjects, Qt::Key_X, Qt::ControlModifier},
        {"Shift+Delete on a ground box", kEditGroundBoxes, Qt::Key_Delete, Qt::ShiftModifier},
        {"Ctrl+X on a ground box", kEditGroundBoxes, Qt::Key_X, Qt::ControlModifier},
    };
    auto object = std::make_unique<TrackObject>();
    object->x = view->CameraX();
    object->z = view->CameraY();
    object->y = 50;
    Track().objects.Set(0, std::move(object));
    ASSERT_GE(InsertGroundBox(Track(), 128, 128, 0x300, 0x800, 4), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Setting(14, c.mode);
        view->SetCurrentObject(0);
        view->SetBoxPick(0, 0);
        const TerrainState terrain = Capture(Track());
        doc->SetModifiedFlag(false);
        QTest::keyClick(view, c.key, c.modifiers);
        QCoreApplication::sendPostedEvents();
        ASSERT_NE(Track().objects.Get(0), nullptr);
        EXPECT_EQ(Track().objects.Get(0)->y, 50);
        const GroundBox* box = Track().groundBoxes.Get(0);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->lowHeight, 0x300);
        EXPECT_EQ(box->highHeight, 0x800);
        EXPECT_TRUE(Capture(Track()) == terrain);
        EXPECT_FALSE(doc->IsModified());
    }

    // Shift let go before Delete: the key went down as Cut and still deletes nothing.
    Setting(14, kEditObjects);
    view->SetCurrentObject(0);
    view->OnKeyDown(platform::VK_DELETE, true, false);
    view->OnKeyUp(platform::VK_DELETE, false);
    EXPECT_NE(Track().objects.Get(0), nullptr);

    // Delete alone still deletes what is picked.
    Setting(14, kEditGroundBoxes);
    view->SetBoxPick(0, 0);
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_EQ(Track().groundBoxes.Get(0), nullptr);
    Setting(14, kEditObjects);
    view->SetCurrentObject(0);
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_EQ(Track().objects.Get(0), nullptr);
}
