// The view's ground pattern commands on a project that has a ground pattern,
// with a pattern read from a patterns file: turning it on and off, the
// one-level undo of each view through Edit > Undo, and the undo dropped in
// the other views, after a purge of textures and on a view-only track.

#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "roads/PatternFile.h"
#include "roads/TexturePattern.h"
#include "support/ScriptedPrompts.h"
#include "track/TextureEdit.h"
#include "view/OrmelView.h"
#include "view/ViewAppFixture.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Command number that the helpers below query and execute through the frame's router, so the tests
// see the same enabled state and path as Edit > Undo.
constexpr int kEditUndo = 57643;

// Each test starts from an unmodified document whose ground is "stones", with "Corners" read but
// not yet applied and every tile but one showing the ground. That one tile stands for the user's
// own painting and must survive the ground changes and undos.
class ViewGroundPatternTest : public ViewAppFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartView("ormel-ground-pattern-"));
        {
            platform::ScriptedPrompts prompts;
            ASSERT_TRUE(doc->OpenDocumentFile(std::string(ORMEL_TEST_DATA) + "/project-v25-pattern.oml"));
        }
        // The project's ground: "stones", 2 x 2 cells 1, 2, 3, 4.
        ASSERT_EQ(Track().groundPattern.name, "stones");
        ASSERT_EQ(Track().groundPattern.width, 2);
        std::vector<PatternFileRecord> records;
        ASSERT_TRUE(ReadPatternsFile(std::string(ORMEL_TEST_DATA) + "/patterns/patterns-v3.omp", records));
        // "Corners": 2 x 2, cells 0, 1, 1, 0 of textures ART\A and ART\B.
        ASSERT_TRUE(corners.FromFileRecord(records[0]));
        ASSERT_EQ(corners.name, "Corners");
        // These names match the pattern's texture names, so applying Corners finds both textures
        // in the track and asks nothing. The missing-texture test breaks that match on purpose.
        slotA = AddTexture("ART\\A");
        slotB = AddTexture("ART\\B");
        // The map gives access to the terrain's own tiles: the tests write through it and later
        // read the view's changes from it without fetching it again. It is therefore taken after
        // the project is opened.
        map = TileMapOf(Track().terrain);
        ASSERT_EQ(map.cells, 256);
        // The tiles that show the ground are the ones a ground change repaints.
        for (int z = 0; z < 256; ++z)
            for (int x = 0; x < 256; ++x)
                map.At(x, z) = Track().GetGroundPatternCell(x, z);
        // The value differs from the ground cell at this position, which is what marks the tile as
        // painted.
        map.At(7, 9) = 0x0AAA; // painted by the user
        // Cleared last, so a later IsModified tells only what the test itself did.
        doc->SetModifiedFlag(false);
    }
    // Puts a plain 64 x 64 texture in the first free slot and returns that slot. The tests compare
    // slot numbers and names, so the pixel value has no bearing on them.
    int AddTexture(const std::string& name)
    {
        std::vector<uint8_t> pixels(64 * 64, 5);
        auto entry = std::make_unique<TextureEntry>();
        entry->Set(name, 64, 64, pixels.data());
        const long slot = Track().terrainTextures.FirstFree();
        Track().terrainTextures.Set(slot, std::move(entry));
        return static_cast<int>(slot);
    }
    // Cells 0, 1, 1, 0 repeat as a checkerboard, so the parity of x + z picks the texture: (0, 0)
    // gives slotA, and (200, 101) sums to 301, which is odd, and gives slotB.
    uint16_t CornersCell(int x, int z) const { return uint16_t(((x + z) % 2) ? slotB : slotA); }
    platform::CommandRouter& Router() { return app->Frame()->Router(); }
    bool UndoEnabled() { return Router().Query(kEditUndo).enabled; }
    void Undo()
    {
        ASSERT_TRUE(Router().Execute(kEditUndo));
        // Delivers the events posted so far before the caller looks at the result.
        QCoreApplication::sendPostedEvents();
    }

    CTexturePattern corners;
    int slotA = -1;
    int slotB = -1;
    TileMap map;
};

} // namespace

TEST_F(ViewGroundPatternTest, UseAsTrackGroundTurnsThePatternOnAndOffAndEditUndoTakesItBack)
{
    Setting(14, kEditTextures);
    EXPECT_FALSE(UndoEnabled());
    view->UseAsTrackGround(corners);
    EXPECT_TRUE(IsTrackGroundPattern(Track(), "Corners"));
    EXPECT_EQ(map.At(0, 0), CornersCell(0, 0));
    EXPECT_EQ(map.At(1, 0), CornersCell(1, 0));
    EXPECT_EQ(map.At(200, 101), CornersCell(200, 101));
    EXPECT_EQ(map.At(7, 9), 0x0AAA);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(view->HasGroundPatternUndo());
    // The map has 256 x 256 = 65,536 tiles. The loose lower bound shows that the change reached a
    // large part of it, while the status text is checked against the exact length of this list.
    const std::size_t changed = view->GroundUndo().changes.size();
    EXPECT_GT(changed, 30000u);
    EXPECT_EQ(view->ToolStatusText(), "Ground pattern: Corners is the track's ground (" +
                                          std::to_string(changed) + " tiles changed)");

    // Painted over since the change: Undo leaves it.
    map.At(3, 3) = 0x0BBB;
    ASSERT_TRUE(UndoEnabled());
    Undo();
    EXPECT_EQ(view->ToolStatusText(), "Ground pattern: undone, stones is the track's ground again");
    EXPECT_TRUE(IsTrackGroundPattern(Track(), "stones"));
    EXPECT_EQ(map.At(0, 0), Track().GetGroundPatternCell(0, 0));
    EXPECT_EQ(map.At(200, 101), Track().GetGroundPatternCell(200, 101));
    EXPECT_EQ(map.At(3, 3), 0x0BBB);
    EXPECT_EQ(map.At(7, 9), 0x0AAA);
    // There is one level only: taking the change back uses it up, and no redo is left in its
    // place.
    EXPECT_FALSE(view->HasGroundPatternUndo());
    EXPECT_FALSE(UndoEnabled());

    // On, then again: off, back to the default texture.
    view->UseAsTrackGround(corners);
    // The pattern is already the track's ground here, so the same call now turns it off. A width
    // of 0 means the track has no ground pattern.
    view->UseAsTrackGround(corners);
    EXPECT_EQ(Track().groundPattern.width, 0);
    EXPECT_EQ(map.At(0, 0), 0);
    // Still kept after going on and off: 0x0BBB was never the cell of the ground being replaced.
    EXPECT_EQ(map.At(3, 3), 0x0BBB);
    EXPECT_EQ(map.At(7, 9), 0x0AAA);
    EXPECT_EQ(view->ToolStatusText(), "Ground pattern: off (" +
                                          std::to_string(view->GroundUndo().changes.size()) +
                                          " tiles back to the default texture)");
    // The undo of the last change brings Corners back.
    Setting(14, kEditClickNPaint);
    // Turning the ground off was recorded as a change of its own and replaced the record of
    // turning it on. Undo thus leads to Corners and not to stones, and it works in this edit mode
    // too.
    ASSERT_TRUE(UndoEnabled());
    Undo();
    EXPECT_TRUE(IsTrackGroundPattern(Track(), "Corners"));
    EXPECT_EQ(map.At(0, 0), CornersCell(0, 0));
    EXPECT_EQ(view->ToolStatusText(), "Ground pattern: undone, Corners is the track's ground again");
    EXPECT_FALSE(UndoEnabled());
}

TEST_F(ViewGroundPatternTest, AThreeByFourPatternIsRefusedWithTheSizeText)
{
    CTexturePattern odd = corners;
    odd.name = "Odd";
    // Only the 3 breaks the size rule, as 4 is allowed: one bad side is enough to refuse the
    // pattern.
    odd.width = 3;
    odd.height = 4;
    const std::vector<uint16_t> before(map.tiles.begin(), map.tiles.end());
    view->UseAsTrackGround(odd);
    EXPECT_EQ(view->ToolStatusText(), "A ground pattern must be 2, 4, 8, 16 or 32 tiles on each side");
    EXPECT_TRUE(IsTrackGroundPattern(Track(), "stones"));
    EXPECT_EQ(std::vector<uint16_t>(map.tiles.begin(), map.tiles.end()), before);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_FALSE(view->HasGroundPatternUndo());
}

TEST_F(ViewGroundPatternTest, AMissingTextureLeavesTheGroundAsItWas)
{
    // Only the second name is changed. The first texture is still found, so the question speaks of
    // 1 texture.
    corners.textureNames[1] = "ART\\NOT_IN_TRACK.RAW";
    // The Patterns window is open without "Always load textures": the view asks first.
    {
        platform::ScriptedPrompts prompts;
        prompts.Expect("Ground pattern", platform::IDNO,
                       "Corners needs 1 texture this track doesn't have. Load it?");
        view->UseAsTrackGround(corners);
    }
    EXPECT_EQ(view->ToolStatusText(),
              "Ground pattern: the pattern's textures aren't loaded, nothing changed");
    EXPECT_TRUE(IsTrackGroundPattern(Track(), "stones"));
    EXPECT_FALSE(doc->IsModified());
    EXPECT_FALSE(view->HasGroundPatternUndo());
}

TEST_F(ViewGroundPatternTest, AGroundChangeDropsTheUndoOfEveryOtherView)
{
    // Both views work on one document, so a ground change made in either makes the tiles
    // remembered by the other out of date.
    auto second = std::make_unique<COrmelView>(*doc, nullptr);
    ASSERT_EQ(second->OnCreate(), 0);
    second->UseAsTrackGround(corners);
    ASSERT_TRUE(second->HasGroundPatternUndo());
    // This view had a texture-tool undo: the other view's change drops it too.
    view->SaveTextureUndo(0, 0, 3, 3);
    ASSERT_TRUE(view->CanUndoTextures());

    // A copy under another name, because using Corners again would turn the ground off. Its cells
    // and textures are the same, yet the change still gets an undo.
    CTexturePattern other = corners;
    other.name = "Checks";
    view->UseAsTrackGround(other);
    EXPECT_TRUE(view->HasGroundPatternUndo());
    EXPECT_FALSE(second->HasGroundPatternUndo());
    EXPECT_TRUE(second->GroundUndo().changes.empty());
    EXPECT_FALSE(second->CanUndoTextures());
    // The second view's Undo has nothing left to take back.
    second->UndoGroundPattern();
    EXPECT_TRUE(IsTrackGroundPattern(Track(), "Checks"));

    // Checks is the ground now, so this turns Corners on and tests the same rule in the other
    // direction.
    second->UseAsTrackGround(corners);
    EXPECT_FALSE(view->HasGroundPatternUndo());
    EXPECT_FALSE(view->CanUndoTextures());
    second.reset();
}

TEST_F(ViewGroundPatternTest, ATextureToolEditReplacesTheGroundUndo)
{
    Setting(14, kEditTextures);
    view->UseAsTrackGround(corners);
    ASSERT_TRUE(view->HasGroundPatternUndo());
    const uint16_t painted = map.At(10, 10);
    // The tile is saved before it is written, since the undo must hold the old value. Saving alone
    // already drops the ground undo.
    view->SaveTextureUndo(10, 10, 10, 10);
    map.At(10, 10) = 0x0CCC;
    EXPECT_FALSE(view->HasGroundPatternUndo());
    Undo();
    // The texture edit went back, the ground stays.
    EXPECT_EQ(map.At(10, 10), painted);
    EXPECT_TRUE(IsTrackGroundPattern(Track(), "Corners"));
}

TEST_F(ViewGroundPatternTest, APurgeOfTexturesOrANewTrackDropsTheUndo)
{
    Setting(14, kEditTextures);
    view->UseAsTrackGround(corners);
    ASSERT_TRUE(view->HasGroundPatternUndo());
    // A texture no tile uses is removed: the slot numbers in the undo moved.
    const int spare = AddTexture("ART\\SPARE");
    view->RemoveTextures(spare);
    EXPECT_FALSE(view->HasGroundPatternUndo());
    EXPECT_TRUE(view->GroundUndo().changes.empty());
    EXPECT_FALSE(UndoEnabled());

    view->UseAsTrackGround(corners); // off
    ASSERT_TRUE(view->HasGroundPatternUndo());
    // Called directly, without loading another track: the update by itself must drop the undo.
    view->OnUpdate();
    EXPECT_FALSE(view->HasGroundPatternUndo());
    EXPECT_TRUE(view->GroundUndo().changes.empty());
}

TEST_F(ViewGroundPatternTest, UndoAfterEnlargeWorldRestoresNothing)
{
    view->UseAsTrackGround(corners);
    ASSERT_TRUE(view->HasGroundPatternUndo());
    EnlargeWorldReport report;
    ASSERT_TRUE(Track().EnlargeWorldTo512(report));
    // Fetched again because the fixture's map was taken from the terrain while it had 256 cells a
    // side.
    const TileMap big = TileMapOf(Track().terrain);
    ASSERT_EQ(big.cells, 512);
    const std::vector<uint16_t> enlarged(big.tiles.begin(), big.tiles.end());
    doc->SetModifiedFlag(false);
    // The record was made on the 256-cell map and no longer fits the 512-cell one. Undo discards
    // it without touching a tile, the ground's name or the modified flag.
    view->UndoGroundPattern();
    EXPECT_FALSE(view->HasGroundPatternUndo());
    EXPECT_TRUE(view->GroundUndo().changes.empty());
    EXPECT_TRUE(IsTrackGroundPattern(Track(), "Corners"));
    EXPECT_EQ(std::vector<uint16_t>(big.tiles.begin(), big.tiles.end()), enlarged);
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(ViewGroundPatternTest, NothingChangesOnATrackOpenedForViewing)
{
    ViewOnlyMode() = true;
    view->UseAsTrackGround(corners);
    EXPECT_TRUE(IsTrackGroundPattern(Track(), "stones"));
    EXPECT_FALSE(view->HasGroundPatternUndo());
    // Editing is allowed for one change, so that a real undo is waiting when the mode is switched
    // back. The undo must then be refused as well, leaving Corners in place.
    ViewOnlyMode() = false;
    view->UseAsTrackGround(corners);
    ViewOnlyMode() = true;
    view->UndoGroundPattern();
    EXPECT_TRUE(IsTrackGroundPattern(Track(), "Corners"));
    ViewOnlyMode() = false;
}
