/*
 * Checks the decisions behind a textures window as plain functions and small state objects,
 * without opening a window. Numbers go in as sizes, mouse positions and settings, and come back as
 * rows, rectangles, indices or message texts. Several tests carry one object through a series of
 * steps, so each step relies on the state left by those before it. The clipboard tests assemble
 * packed bitmaps byte by byte, feed them to the readers and damage them one field at a time.
 * TextureCopyTest adds files on disk, and compares the bitmap built for copying with a stored one.
 */
#include "ArtTestSupport.h"
#include "art/TextureCopy.h"
#include "art/TextureCut.h"
#include "art/TextureNameCheck.h"
#include "art/TexturePanes.h"
#include "art/TextureSelection.h"
#include "platform/DibFile.h"
#include "platform/WinCodes.h"
#include "pod/DefaultPalette.h"
#include "pod/PodNames.h"
#include "track/TextureAnimationList.h"
#include "track/TrackPOD.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using arttest::Bytes;

// ---- Sizes, grids and scrolling ----

TEST(TexturePanes, ThumbnailEdgesFromTheStoredZoom)
{
    struct Case
    {
        int zoom;
        int edge;
    };
    // The edge is the largest of 32, 48, 64, 96 and 128 that is not above the stored number: 95
    // gives 64, 47 gives 32. Anything lower, even -5, gives 32, except that 0 gives the default of
    // 64.
    const Case cases[] = {{0, 64},  {70, 64}, {200, 128}, {128, 128}, {96, 96},
                          {95, 64}, {48, 48}, {47, 32},   {1, 32},    {-5, 32}};
    for (const Case& c : cases)
        EXPECT_EQ(ThumbnailEdgeFromSetting(c.zoom), c.edge) << c.zoom;
    EXPECT_EQ(ThumbnailSizeIndex(32), 0);
    EXPECT_EQ(ThumbnailSizeIndex(64), kDefaultThumbnailIndex);
}

TEST(TexturePanes, ScrollRangeOfTheTrackPane)
{
    // 10 textures in 4 columns with 3 rows visible: range 0..2, page 3, nothing scrolls.
    const int pitch = TrackPanePitch(64);
    // The ten extra pixels do not make a fourth row: only whole rows count for the page. Ten
    // textures fill three rows, all of them visible, so the limit is 3 - 3 = 0.
    TrackScrollRange range = TrackPaneScrollRange(10, 4, 3 * pitch + 10, pitch);
    EXPECT_EQ(range.maximum, 2);
    EXPECT_EQ(range.page, 3);
    EXPECT_FALSE(range.scrolls);
    EXPECT_EQ(range.limit, 0);

    // 40 textures in 4 columns make 10 rows, numbered 0 to 9. With 3 visible the last useful top
    // row is 10 - 3 = 7, which is the limit and not the maximum.
    range = TrackPaneScrollRange(40, 4, 3 * pitch, pitch);
    EXPECT_EQ(range.maximum, 9);
    EXPECT_TRUE(range.scrolls);
    EXPECT_EQ(range.limit, 7);
    // A page is at least one row, even for an empty list in a view lower than one thumbnail.
    EXPECT_EQ(TrackPaneScrollRange(0, 4, 10, pitch).page, 1);

    // The arguments after the action are the present row, the thumb's row and the limit. Results
    // are held between 0 and the limit, and the thumb's row counts only for Thumb, as LineDown
    // from 2 shows by giving 3.
    EXPECT_EQ(TrackPaneScrollTo(ScrollAction::PageDown, 6, 0, 7), 7);
    EXPECT_EQ(TrackPaneScrollTo(ScrollAction::PageUp, 2, 0, 7), 0);
    EXPECT_EQ(TrackPaneScrollTo(ScrollAction::LineDown, 2, 0, 7), 3);
    EXPECT_EQ(TrackPaneScrollTo(ScrollAction::Thumb, 2, 5, 7), 5);
    EXPECT_EQ(TrackPaneScrollTo(ScrollAction::Bottom, 2, 0, 7), 7);
}

TEST(TexturePanes, WheelKeepsItsRemainder)
{
    // A wheel notch is 120. Half a notch moves nothing and is carried as the remainder, so that
    // fine-stepping wheels add up: the second 60 completes the notch and leaves 0.
    WheelResult r = TrackPaneWheel(0, 60, 3);
    EXPECT_EQ(r.rows, 0);
    EXPECT_EQ(r.remainder, 60);
    r = TrackPaneWheel(r.remainder, 60, 3);
    EXPECT_EQ(r.rows, -1); // away from the user: up
    EXPECT_EQ(r.remainder, 0);
    // Two notches towards the user at a setting of 9 lines give 6 rows, and one notch at 3 lines
    // gives one, so three lines count as one row.
    EXPECT_EQ(TrackPaneWheel(0, -240, 9).rows, 6);
    EXPECT_EQ(TrackPaneWheel(0, -120, -1).rows, 3); // one screen a notch
}

TEST(TexturePanes, TrackPaneHitAndThumbnailPlaces)
{
    const int pitch = TrackPanePitch(64); // 67
    const int columns = TrackPaneColumns(2 + 4 * pitch, 64);
    ASSERT_EQ(columns, 4);
    struct Case
    {
        int x, y, scroll, hit;
    };
    // Cells start at x = 2 and y = 1 and are 67 apart. For (68, 68) the column is 66 / 67 = 0 and
    // the row 67 / 67 = 1, which gives index 4. The point in column 3 of the second visible row,
    // scrolled by one, would be index 11, past the ten textures, so it misses, as does the space
    // right of column 3.
    const Case cases[] = {{2, 1, 0, 0},
                          {1, 1, 0, -1},
                          {2 + pitch, 1, 0, 1},
                          {2 + pitch - 1, 1 + pitch, 0, 4},
                          {2, 1, 2, 8},
                          {2 + 3 * pitch, 1 + pitch, 1, -1},
                          {2 + 4 * pitch, 1, 0, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(TrackPaneHit(c.x, c.y, c.scroll, pitch, columns, 10), c.hit) << c.x << "," << c.y;
    // Index 5 is row 1, column 1. Scrolled by one, row 1 is at the top, so y is that of the first
    // visible row.
    const PanePoint p = TrackThumbnailOrigin(5, 1, pitch, columns);
    EXPECT_EQ(p.x, 2 + pitch);
    EXPECT_EQ(p.y, 2);
}

TEST(TexturePanes, FolderPaneGrid)
{
    // 150 x 400 at edge 64: 2 columns x 5 rows.
    const FolderPaneGrid grid = FolderPaneMetrics(150, 400, 64);
    EXPECT_EQ(grid.columns, 2);
    EXPECT_EQ(grid.rows, 5);
    EXPECT_EQ(grid.pageSize, 10);
    EXPECT_EQ(FolderPaneMetrics(4000, 4000, 32).pageSize, 256);
    EXPECT_EQ(FolderPaneMetrics(10, 10, 64).pageSize, 1);
    // Slots run down the columns.
    const PanePoint p = FolderSlotOrigin(6, grid.rows, 64);
    EXPECT_EQ(p.x, 1 + 66);
    EXPECT_EQ(p.y, 1 + 74);
    EXPECT_EQ(FolderSlotAt(1 + 66, 1 + 74, 64, grid, 10), 6);
    // The same point misses when there are only six textures, since the last slot is then 5. At x
    // = 140 the point is beyond the second column, although still inside the pane.
    EXPECT_EQ(FolderSlotAt(1 + 66, 1 + 74, 64, grid, 6), -1);
    EXPECT_EQ(FolderSlotAt(140, 10, 64, grid, 10), -1);
}

TEST(TexturePanes, ControlsFollowTheirAnchors)
{
    TextureLayoutFrame frame;
    frame.designClientWidth = 400;
    frame.designClientHeight = 300;
    frame.leftPartWidth = 250;
    frame.paneWidth = 150;
    // The hidden pane gives its width to the left part, so the controls see 300 - 250 = 50 more
    // across and 340 - 300 = 40 more down. The checks below rest on these two numbers.
    frame.clientWidth = 300; // pane hidden, 50 wider than the left part
    frame.clientHeight = 340;
    EXPECT_EQ(LayoutLeftWidth(frame), 300);

    // Anchored on all four sides, the control keeps its left and top and grows: right 240 + 50,
    // bottom 200 + 40.
    const TextureLayoutRecord trackPane{1010, {2, 20, 240, 200}, false, 15};
    const PaneRect a = LayoutControl(trackPane, frame);
    EXPECT_EQ(a.left, 2);
    EXPECT_EQ(a.right, 290);
    EXPECT_EQ(a.top, 20);
    EXPECT_EQ(a.bottom, 240);
    // Keeps its size and moves by both differences: left 180 + 50, top 270 + 40. The next record
    // moves down by 40 only and keeps its left edge.
    const TextureLayoutRecord apply{1016, {180, 270, 240, 290}, false, 12};
    const PaneRect b = LayoutControl(apply, frame);
    EXPECT_EQ(b.left, 230);
    EXPECT_EQ(b.right, 290);
    EXPECT_EQ(b.top, 310);
    EXPECT_EQ(b.bottom, 330);
    const TextureLayoutRecord type{1125, {10, 250, 100, 270}, false, 9};
    const PaneRect t = LayoutControl(type, frame);
    EXPECT_EQ(t.left, 10);
    EXPECT_EQ(t.top, 290);

    // The pane shown: its controls move with the left part and grow with the window.
    frame.paneShown = true;
    frame.clientWidth = 500;
    // With the pane shown, its 150 come off first: 500 - 150 leaves 350 for the left part, 100
    // more than designed. The pane's control shifts by that 100, from 254 to 354, and keeps its
    // width.
    EXPECT_EQ(LayoutLeftWidth(frame), 350);
    const TextureLayoutRecord folder{1150, {254, 20, 398, 280}, true, 15};
    const PaneRect f = LayoutControl(folder, frame);
    EXPECT_EQ(f.left, 354);
    EXPECT_EQ(f.right, 498);
    // Never smaller than designed.
    frame.clientWidth = 10;
    frame.clientHeight = 10;
    const PaneRect small = LayoutControl(trackPane, frame);
    EXPECT_GE(small.Width(), 238);
    EXPECT_GE(small.Height(), 180);
}

TEST(TexturePanes, SplitterAndPlacement)
{
    // The pane starts at 750 - 150 = 600, and the strip that can be grabbed lies around that edge,
    // with 606 the last column that counts.
    EXPECT_TRUE(OverSplitter(598, 750, 150));
    EXPECT_TRUE(OverSplitter(606, 750, 150));
    EXPECT_FALSE(OverSplitter(607, 750, 150));
    // The wanted width is the distance from the mouse to the right edge. At 700 it is 50 and is
    // raised to the minimum of 150; at 400 it is 350 and stands; at 100 it would be 650 but is cut
    // to 750 - 250 = 500, so the left part keeps its own width.
    EXPECT_EQ(DraggedPaneWidth(750, 250, 150, 0, 700), 150);
    EXPECT_EQ(DraggedPaneWidth(750, 250, 150, 0, 400), 350);
    EXPECT_EQ(DraggedPaneWidth(750, 250, 150, 0, 100), 500);

    TexturesPlacementInput in;
    in.designWidth = 420;
    in.designHeight = 340;
    in.minimumPaneWidth = 150;
    in.workArea = {0, 0, 1366, 740};
    in.virtualScreen = {0, 0, 1366, 768};
    // A stored rectangle without any extent gives no placement at all, and the caller gets an
    // empty result.
    in.stored = {-1000, 0, 0, 0};
    EXPECT_FALSE(PlaceTexturesWindow(in));
    // The four numbers are edges, so the window is 600 wide and 500 high. The stored pane takes
    // 200 of the width, which leaves 400.
    in.stored = {100, 50, 700, 550};
    in.storedPaneWidth = 200;
    auto placed = PlaceTexturesWindow(in);
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->width, 400);
    EXPECT_EQ(placed->height, 500);
    EXPECT_EQ(placed->paneWidth, 200);
    ASSERT_TRUE(placed->position);
    EXPECT_EQ(placed->position->x, 100);
    // Off the screen's right end: default position; larger than the work area: design size.
    in.stored = {1350, 50, 3000, 900};
    placed = PlaceTexturesWindow(in);
    ASSERT_TRUE(placed);
    EXPECT_FALSE(placed->position);
    EXPECT_EQ(placed->height, 340);
    EXPECT_EQ(placed->paneWidth + placed->width, 420);

    // The widened window must stay in the work area: 1000 + 300 + 150 = 1450 passes 1366 by 84, so
    // the left edge moves to 916. Moving the last one by the same rule would give -84, so it stops
    // at 0.
    EXPECT_EQ(WidenedWindowLeft(1000, 300, 150, in.workArea), 916);
    EXPECT_EQ(WidenedWindowLeft(100, 300, 150, in.workArea), 100);
    EXPECT_EQ(WidenedWindowLeft(10, 1300, 150, in.workArea), 0);
}

// ---- Selection ----

TEST(TextureSelection, ShiftClicks)
{
    TextureSelection s;
    // The current texture and the set are separate: one texture can be current while the set is
    // empty. Most of the steps below depend on which of the two holds the index.
    s.SetCurrent(3);
    s.Toggle(3, 10); // the current one with an empty set: nothing changes
    EXPECT_EQ(s.Current(), 3);
    EXPECT_EQ(s.Count(), 0);

    // The first toggle also takes the current texture, 3, into the set; otherwise 3 would be lost
    // when 5 becomes current.
    s.Toggle(5, 10);
    s.Toggle(1, 10);
    EXPECT_EQ(s.Members(), (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(s.Current(), 1);
    s.Toggle(1, 10); // the current one leaves: the lowest member left is current
    EXPECT_EQ(s.Members(), (std::vector<int>{3, 5}));
    EXPECT_EQ(s.Current(), 3);
    s.Toggle(5, 10); // one member left: the set is emptied
    EXPECT_EQ(s.Count(), 0);
    EXPECT_EQ(s.Current(), 3);

    // Outside the list nothing happens.
    s.Toggle(12, 10);
    s.Toggle(-1, 10);
    EXPECT_EQ(s.Count(), 0);

    // With nothing current there is no second texture to form a set with, so the click only makes
    // its texture current.
    TextureSelection none;
    none.Toggle(4, 10);
    EXPECT_EQ(none.Current(), 4);
    EXPECT_EQ(none.Count(), 0);
}

TEST(TextureSelection, BandSelection)
{
    const int pitch = 67, columns = 4;
    struct Case
    {
        const char* what;
        int current;
        std::vector<int> before; // shift-toggled first
        PaneRect band;
        PanePoint press;
        bool shift;
        std::vector<int> members;
        int after;
    };
    // Cells meet at x = 69 and y = 68, so the band from 60 to 100 touches four of them, 0, 1, 4
    // and 5, and the press at (100, 100) makes 5 current. A single texture makes no set. Without
    // shift an empty hit clears the selection to -1; with shift it leaves the set as it was.
    const Case cases[] = {
        {"one texture touched: no set, that one current", -1, {}, {10, 10, 40, 40}, {10, 10}, false, {}, 0},
        {"two rows of two", -1, {}, {60, 60, 100, 100}, {100, 100}, false, {0, 1, 4, 5}, 5},
        {"nothing met", 2, {}, {0, 0, 1, 1}, {0, 0}, false, {}, -1},
        {"shift adds the current one first", 9, {}, {10, 10, 100, 40}, {10, 10}, true, {0, 1, 9}, 0},
        {"shift over nothing keeps the set", 2, {6}, {500, 500, 501, 501}, {500, 500}, true, {2, 6}, 6},
        {"press point outside a met cell", -1, {}, {66, 10, 80, 40}, {80, 40}, false, {0, 1}, 1},
    };
    for (const Case& c : cases) {
        TextureSelection s;
        // The current index has to be set before the toggles, because the first toggle takes it
        // into the set. Case five relies on this: 2 is current, 6 is toggled, and the set becomes
        // 2 and 6.
        s.SetCurrent(c.current);
        for (int i : c.before)
            s.Toggle(i, 10);
        s.SelectInRectangle(c.band, c.press, c.shift, pitch, columns, 10);
        EXPECT_EQ(s.Members(), c.members) << c.what;
        EXPECT_EQ(s.Current(), c.after) << c.what;
    }
}

TEST(TextureSelection, RefreshFollowsTheList)
{
    TextureSelection s;
    s.SetCurrent(3);
    s.Toggle(5, 10);
    ASSERT_EQ(s.Count(), 2);
    // The set survives while the list keeps its length. The first call is given the same length as
    // Toggle was, so nothing is dropped.
    s.Refresh(10);
    EXPECT_EQ(s.Count(), 2);
    s.Refresh(4); // another length: the set goes, the current index stays inside
    EXPECT_EQ(s.Count(), 0);
    EXPECT_EQ(s.Current(), 3);
    // Index 3 no longer exists in a list of two, so the last one, 1, becomes current. An empty
    // list leaves -1.
    s.Refresh(2);
    EXPECT_EQ(s.Current(), 1);
    s.Refresh(0);
    EXPECT_EQ(s.Current(), -1);
}

TEST(TextureAnimationFrames, CtrlClicksBuildAnAnimation)
{
    TextureAnimationList list;
    // The first click starts an animation whose frame 0 is the texture itself, 2, and then adds 5.
    // Two more clicks bring it to the four frames 2, 5, 7, 5.
    FrameClickResult r = AddAnimationFrame(list, 2, 5, "ART\\WATER2.RAW");
    EXPECT_EQ(r.result, FrameClick::Added);
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(r.animation, 0);
    r = AddAnimationFrame(list, 2, 7, "ART\\WATER3.RAW");
    r = AddAnimationFrame(list, 2, 5, "ART\\WATER2.RAW");
    const TextureAnimation& a = *list.Get(0);
    ASSERT_EQ(a.frameCount, 4);
    EXPECT_EQ(a.frames[0], 2);
    // A label lists the positions at which a texture occurs, so 5 gives "1,3". Texture 2 is frame
    // 0 and gets no label, the same as a texture that is not in the animation.
    EXPECT_EQ(AnimationFrameLabel(a, 5), "1,3");
    EXPECT_EQ(AnimationFrameLabel(a, 7), "2");
    EXPECT_EQ(AnimationFrameLabel(a, 2), "");
    EXPECT_EQ(AnimationFrameLabel(a, 9), "");

    // Eight frames at most: a ninth changes nothing.
    for (int f = 4; f < 8; ++f)
        EXPECT_EQ(AddAnimationFrame(list, 2, 10 + f, "ART\\W.RAW").result, FrameClick::Added);
    r = AddAnimationFrame(list, 2, 30, "ART\\W.RAW");
    EXPECT_EQ(r.result, FrameClick::TooManyFrames);
    EXPECT_EQ(r.text, "Max. 8 frames per animation.");
    EXPECT_EQ(list.Get(0)->frameCount, 8);
}

TEST(TextureAnimationFrames, NameLengthAndListLimits)
{
    TextureAnimationList list;
    // 15 characters with the extension are taken, 16 are not.
    const std::string fifteen = "ART\\ABCDEFGHIJK.RAW";
    const std::string sixteen = "ART\\ABCDEFGHIJKL.RAW";
    EXPECT_EQ(AddAnimationFrame(list, 0, 1, fifteen).result, FrameClick::Added);
    // A different base texture is used on purpose: accepting it would need a new animation, so the
    // count of 1 below shows that the name is checked before an animation is left in the list.
    FrameClickResult r = AddAnimationFrame(list, 3, 1, sixteen);
    EXPECT_EQ(r.result, FrameClick::NameTooLong);
    EXPECT_EQ(r.caption, "Frame name too long");
    EXPECT_EQ(r.style, platform::MB_ICONWARNING);
    EXPECT_EQ(r.text.substr(0, 37), "\"ABCDEFGHIJKL.RAW\" is 16 characters.\n");
    EXPECT_NE(r.text.find("at most 15 characters INCLUDING"), std::string::npos);
    // The refused frame left no animation behind.
    EXPECT_EQ(list.GetCount(), 1);

    // Starts at 1 because the accepted frame above already made one animation. The base numbers
    // from 101 up keep clear of 50, which must find no animation of its own.
    for (int i = 1; i < TextureAnimationList::kMaxAnimations; ++i)
        ASSERT_GE(list.Add(100 + i), 0);
    r = AddAnimationFrame(list, 50, 51, "ART\\A.RAW");
    EXPECT_EQ(r.result, FrameClick::ListFull);
    EXPECT_EQ(r.text, "Max. number of animations reached.");
    EXPECT_EQ(list.GetCount(), TextureAnimationList::kMaxAnimations);
    // An existing animation still grows with a full list.
    EXPECT_EQ(AddAnimationFrame(list, 0, 2, "ART\\A.RAW").result, FrameClick::Added);
}

TEST(TextureSurface, SetByName)
{
    CTrackPOD track;
    TextureEntry entry;
    const uint8_t pixels[16] = {};
    entry.Set("ART\\ROCK.RAW", 4, 4, pixels);
    ASSERT_TRUE(track.terrainTextures.Set(0, std::make_unique<TextureEntry>(std::move(entry))));
    // -1 means that the value stays as it is: the first call sets the surface and leaves the grip
    // depth at 1, the next one does the reverse.
    EXPECT_TRUE(SetTextureSurfaceByName(track, false, "ART\\ROCK.RAW", 7, -1));
    EXPECT_EQ(track.terrainTextures.Get(0)->GetSurfaceType(), 7);
    EXPECT_EQ(track.terrainTextures.Get(0)->GetGripDepth(), 1);
    EXPECT_TRUE(SetTextureSurfaceByName(track, false, "ART\\ROCK.RAW", -1, 42));
    EXPECT_EQ(track.terrainTextures.Get(0)->GetGripDepth(), 42);
    // The flag chooses where the name is looked up, so a terrain texture is not found with it set.
    // The last check shows that none of the refused calls changed the entry.
    EXPECT_FALSE(SetTextureSurfaceByName(track, true, "ART\\ROCK.RAW", 3, 3));
    EXPECT_FALSE(SetTextureSurfaceByName(track, false, "ART\\NONE.RAW", 3, 3));
    EXPECT_FALSE(SetTextureSurfaceByName(track, false, "", 3, 3));
    EXPECT_EQ(track.terrainTextures.Get(0)->GetSurfaceType(), 7);
}

// ---- Texture names ----

TEST(TextureNameCheck, RefusalsInTheirOrder)
{
    struct Case
    {
        const char* name;
        const char* starts; // empty: accepted
        const char* caption;
    };
    // Both strings are named variables because the table stores only their c_str pointers, which
    // must stay valid while the loop runs.
    const std::string tooLong(std::size_t(ArtNameLimit()) + 1, 'A');
    const std::string longest(std::size_t(ArtNameLimit()), 'A');
    // The pair at the limit and one past it fixes the boundary. "a/b.raw" breaks two rules and
    // gets the answer for the character, which shows that this check comes before the one for the
    // dot.
    const Case cases[] = {
        {"ROCK", "", ""},
        {"two words", "Invalid character(s) in name!", ""},
        {"a\\b", "Invalid character(s) in name!", ""},
        {"a/b.raw", "Invalid character(s) in name!", ""},
        {"rock.raw", "A texture name cannot contain a dot - leave the extension off.", "Texture name"},
        {"AAAAAAAAAAAAAAAAAAAAA.RAW", "A texture name cannot contain a dot", "Texture name"},
        {tooLong.c_str(), "\"", "Texture name too long"},
        {longest.c_str(), "", ""},
    };
    for (const Case& c : cases) {
        const auto refusal = CheckTextureName(c.name);
        if (!*c.starts) {
            EXPECT_FALSE(refusal) << c.name;
            continue;
        }
        EXPECT_TRUE(refusal) << c.name;
        if (!refusal)
            continue;
        // rfind with a start of 0 can match only at the beginning, so this tests the opening words
        // and leaves the rest of the message free to vary.
        EXPECT_EQ(refusal->text.rfind(c.starts, 0), 0u) << c.name << ": " << refusal->text;
        EXPECT_EQ(refusal->caption, c.caption) << c.name;
    }
    EXPECT_EQ(CheckTextureName(tooLong)->text, FormatNameTooLong("ART\\", ".RAW", tooLong));
}

// ---- Cut Textures from an Image ----

TEST(TextureCut, TileSizesSpacingAndFits)
{
    // 256 does not fit the height of 200. Format 2 also leaves out 128, which would fit, so its
    // list is limited by the format and not only by the image.
    EXPECT_EQ(OfferedTileSizes(0, 300, 200), (std::vector<int>{32, 64, 128}));
    EXPECT_EQ(OfferedTileSizes(1, 300, 200), (std::vector<int>{32, 64, 128}));
    EXPECT_EQ(OfferedTileSizes(2, 300, 200), (std::vector<int>{32, 64}));
    EXPECT_TRUE(OfferedTileSizes(0, 20, 500).empty());

    TextureCutState s;
    s.format = 2;
    s.tileSize = 64;
    // Neighbouring tiles share a border of 2 on each side, so the step from one to the next is 64
    // - 2 * 2 = 60.
    EXPECT_EQ(CutOverlap(s), 2);
    EXPECT_EQ(CutSpacing(s), 60);
    // Five columns from offset 0 need 4 x 60 + 64 = 304 pixels.
    EXPECT_EQ(TilesThatFit(303, 0, 64, 60), 4);
    EXPECT_EQ(TilesThatFit(304, 0, 64, 60), 5);
    s.borderOverlap = false;
    EXPECT_EQ(CutSpacing(s), 64);
    // The overlap belongs to format 2: here the flag is on and the result is still 0.
    s.format = 0;
    s.borderOverlap = true;
    EXPECT_EQ(CutOverlap(s), 0);
    // At most 16 a side.
    EXPECT_EQ(TilesThatFit(1024, 0, 32, 32), 16);
    // Only 20 pixels are left after the offset, too few for one tile. A size or spacing of zero
    // gives no tiles instead of a division by zero.
    EXPECT_EQ(TilesThatFit(100, 80, 32, 32), 0);
    EXPECT_EQ(TilesThatFit(100, 0, 0, 32), 0);
    EXPECT_EQ(TilesThatFit(100, 0, 32, 0), 0);
}

TEST(TextureCut, TileSizeListAndLimits)
{
    TextureCutState s;
    s.sourceKind = kCutTrueColour;
    s.width = 300;
    s.height = 200;
    s.format = 0;
    FillTileSizes(s);
    EXPECT_EQ(s.tileSize, 128); // 256 is not offered: the last one
    s.tileSize = 64;
    // A size that is still offered is kept, so refilling the list does not undo the user's choice.
    FillTileSizes(s);
    EXPECT_EQ(s.tileSize, 64);
    // All four values are out of range. Left is cut to 300 - 64 = 236 and top raised to 0 first;
    // the limits for columns and rows are then counted from there, which leaves room for 1 column
    // and for 200 / 64 = 3 rows.
    s.left = 500;
    s.top = -3;
    s.columns = 9;
    s.rows = 0;
    const CutLimits limits = ClampCutValues(s);
    EXPECT_EQ(s.left, 236);
    EXPECT_EQ(s.top, 0);
    EXPECT_EQ(s.columns, 1);
    EXPECT_EQ(s.rows, 1);
    EXPECT_EQ(limits.maxLeft, 236);
    EXPECT_EQ(limits.maxTop, 136);
    EXPECT_EQ(limits.maxColumns, 1);
    EXPECT_EQ(limits.maxRows, 3);

    // Nothing is offered for a width of 20, and a tile size of 0 is how the state records that.
    s.width = 20;
    FillTileSizes(s);
    EXPECT_EQ(s.tileSize, 0);
}

TEST(TextureCut, StatusLines)
{
    TextureCutState s;
    EXPECT_EQ(CutStatusFirstLine(s), "No image - use Open Image to choose a PNG or TGA.");
    EXPECT_EQ(CutStatusSecondLine(s, "NEW"), "");
    EXPECT_FALSE(CutStatusAllowsOk(s, "NEW"));

    s.sourceKind = kCutTrueColour;
    s.sourceName = "rocks.png";
    s.width = 300;
    s.height = 200;
    s.format = 1;
    EXPECT_EQ(CutStatusFirstLine(s),
              "rocks.png - 300 x 200, true colour: HD tiles (.TGA), each with a .RAW/.ACT "
              "legacy copy made the way an imported one's is.");
    s.keepHdOnly = true;
    EXPECT_EQ(CutStatusFirstLine(s),
              "rocks.png - 300 x 200, true colour: HD tiles (.TGA) only - no .RAW/.ACT "
              "written; Ormel builds the 8-bit tile in memory.");
    // keepHdOnly is still set from the step before, yet the text is about legacy tiles only: the
    // flag has no effect on format 2.
    s.format = 2;
    EXPECT_EQ(CutStatusFirstLine(s),
              "rocks.png - 300 x 200, true colour: legacy 8-bit tiles (.RAW + .ACT), each "
              "reduced to its own 256 colours.");
    s.sourceKind = kCutSource8;
    s.sourceName = "Clipboard";
    EXPECT_EQ(CutStatusFirstLine(s),
              "Clipboard - 300 x 200, 256 colours: legacy 8-bit tiles (.RAW + .ACT) in the "
              "image's own palette.");

    // The reasons are tested from the most basic on: the tile size, then the number of tiles, then
    // the base name. An earlier one hides those after it, so each is put right before the next is
    // checked.
    s.tileSize = 0;
    EXPECT_EQ(CutStatusSecondLine(s, "NEW"), "The image is smaller than the smallest tile (32 x 32).");
    s.tileSize = 64;
    s.columns = 0;
    EXPECT_EQ(CutStatusSecondLine(s, "NEW"), "No whole tile fits from these offsets.");
    s.columns = 3;
    s.rows = 2;
    EXPECT_EQ(CutStatusSecondLine(s, ""), "Enter a base name of up to 6 characters.");
    EXPECT_FALSE(CutStatusAllowsOk(s, ""));
    EXPECT_EQ(CutStatusSecondLine(s, "ROAD"), "6 textures, ROAD00 to ROAD21.");
    EXPECT_TRUE(CutStatusAllowsOk(s, "ROAD"));
    // Column and row are one hexadecimal digit each, so the last of 16 columns is F and the last
    // of 11 rows is A. One digit is also enough for the limit of 16 a side.
    s.columns = 16;
    s.rows = 11;
    EXPECT_EQ(CutStatusSecondLine(s, "R"), "176 textures, R00 to RFA.");
    s.columns = s.rows = 1;
    EXPECT_EQ(CutStatusSecondLine(s, "R"), "1 texture, R00 to R00.");
}

TEST(TextureCut, OkRefusalsInTheirOrder)
{
    // Each step repairs just the fault reported before it, so the series shows the order of the
    // checks as well as their texts.
    TextureCutState s;
    EXPECT_EQ(CutOkRefusal(s), "Open an image to cut first.");
    s.sourceKind = kCutTrueColour;
    s.width = 300;
    s.height = 200;
    s.tileSize = 0;
    EXPECT_EQ(CutOkRefusal(s), "The image is smaller than the smallest tile.");
    s.tileSize = 64;
    s.baseName = "   ";
    EXPECT_EQ(CutOkRefusal(s), "Please enter base name.");
    // Blanks at the ends are trimmed and would be accepted; it is the one between the letters that
    // is refused.
    s.baseName = " A B ";
    EXPECT_EQ(CutOkRefusal(s), "Invalid character(s) in name!");
    s.baseName = "  ROAD ";
    s.columns = 1;
    s.rows = 1;
    EXPECT_EQ(CutOkRefusal(s), "Must divide into at least 2 textures.");
    // Five tiles need 5 * 64 = 320 pixels of the 300 there are. Four need 256, which is why the
    // next step passes.
    s.columns = 5;
    s.rows = 2;
    EXPECT_EQ(CutOkRefusal(s), "The last tile runs off the edge of the image.");
    s.columns = 4;
    EXPECT_FALSE(CutOkRefusal(s));
    EXPECT_EQ(TrimBaseName("  ROAD "), "ROAD");
    EXPECT_EQ(TileName("ROAD", 2, 1), "ROAD21");
    EXPECT_EQ(TileName("B", 15, 15), "BFF");
    s.left = 10;
    s.top = 4;
    // Offsets are added to whole steps of 64: 10 + 2 * 64 = 138 and 4 + 64 = 68.
    const CutPoint p = TileOrigin(s, 2, 1);
    EXPECT_EQ(p.x, 138);
    EXPECT_EQ(p.y, 68);
}

// ---- Clipboard bitmaps ----

void PutLE16(Bytes& b, std::size_t at, uint32_t v)
{
    // Bitmap headers are little-endian. Storing the low byte first by hand gives the same block on
    // any machine.
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

void PutLE32(Bytes& b, std::size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + std::size_t(i)] = uint8_t(v >> (8 * i));
}

uint32_t LE32(const Bytes& b, std::size_t at)
{
    // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 128 or more
    // would be shifted into the sign bit.
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// A packed block of width x height at the bit depth, rows bottom-up unless
// the height is negative; pixel (x, y) of a true-colour block is (x, y, x + y).
Bytes TrueColourDib(int width, int height, int bits, uint32_t compression = 0, bool masks = false)
{
    const int rows = height < 0 ? -height : height;
    // Rows are padded to whole groups of 32 bits: 5 pixels at 24 bits are 120 bits, and (120 + 31)
    // / 32 * 4 gives 16 bytes.
    const std::size_t stride = (std::size_t(width) * std::size_t(bits) + 31) / 32 * 4;
    // The three colour masks lie between the 40-byte header and the rows, and push the pixels back
    // by 12 bytes.
    const std::size_t start = 40 + (masks ? 12 : 0);
    Bytes dib(start + stride * std::size_t(rows), 0);
    PutLE32(dib, 0, 40);
    PutLE32(dib, 4, uint32_t(width));
    PutLE32(dib, 8, uint32_t(height));
    PutLE16(dib, 12, 1);
    PutLE16(dib, 14, uint32_t(bits));
    PutLE32(dib, 16, compression);
    if (masks) {
        PutLE32(dib, 40, 0xFF0000);
        PutLE32(dib, 44, 0xFF00);
        PutLE32(dib, 48, 0xFF);
    }
    // Below 24 bits the rows stay zero, which is enough for the 16-bit block, as it is refused for
    // its depth.
    if (bits >= 24)
        for (int y = 0; y < rows; ++y) {
            // A positive height means that the bottom row is stored first, so row y goes to rows -
            // 1 - y. A negative one stores the rows as they are seen.
            const int stored = height < 0 ? y : rows - 1 - y;
            for (int x = 0; x < width; ++x) {
                uint8_t* p = dib.data() + start + std::size_t(stored) * stride + std::size_t(x * bits / 8);
                p[0] = uint8_t(x);
                p[1] = uint8_t(y);
                p[2] = uint8_t(x + y);
            }
        }
    return dib;
}

TEST(ClipboardBitmaps, TrueColourRowsComeTopDown)
{
    // All four combinations must give the same picture: the reader drops the fourth byte of 32-bit
    // pixels and turns bottom-up rows over. The stride is 16 in each case, 5 * 3 = 15 rounded up
    // to four.
    for (const int bits : {24, 32})
        for (const int sign : {1, -1}) {
            std::string error;
            const auto image = ReadClipboardTrueColour(TrueColourDib(5, 3 * sign, bits), error);
            ASSERT_TRUE(image) << error;
            EXPECT_EQ(image->width, 5);
            EXPECT_EQ(image->height, 3);
            EXPECT_EQ(image->stride, 16);
            // Pixel (4, 2) has three different values, 4, 2 and 6, so a swapped channel, or the
            // row 0 that a missed flip would give, shows at once.
            const uint8_t* p = image->pixels.data() + 2 * 16 + 4 * 3;
            EXPECT_EQ(p[0], 4) << bits << " " << sign;
            EXPECT_EQ(p[1], 2);
            EXPECT_EQ(p[2], 6);
        }
    std::string error;
    const auto fields =
        ReadClipboardTrueColour(TrueColourDib(4, 2, 32, platform::kDibBitFields, true), error);
    ASSERT_TRUE(fields) << error;
    EXPECT_EQ(fields->pixels[3 * 3 + 2], 3); // (3, 0): x + y
}

TEST(ClipboardBitmaps, TrueColourRefusals)
{
    Bytes swapped = TrueColourDib(4, 2, 32, platform::kDibBitFields, true);
    // Replaces the red mask with the blue one, a layout that cannot be read as blue, green, red.
    PutLE32(swapped, 40, 0xFF);
    Bytes shortRows = TrueColourDib(4, 4, 24);
    shortRows.resize(shortRows.size() - 1);
    Bytes masksCut = TrueColourDib(1, 1, 32, platform::kDibBitFields, true);
    // The masks end at byte 52, so a cut at 46 falls inside the second one: the header is complete
    // but the masks cannot be read.
    masksCut.resize(46);
    Bytes hugeHeight = TrueColourDib(2, 1, 24);
    // This bit pattern is the lowest 32-bit integer, whose positive value does not fit in an int.
    // The message must still show it as 2147483648.
    PutLE32(hugeHeight, 8, 0x80000000u);
    struct Case
    {
        const char* what;
        Bytes dib;
        std::string message;
    };
    const std::string layout = "The clipboard image uses a colour layout Ormel does not read.";
    // Each block has one fault, so the message tells which check caught it. Run-length data at 24
    // bits gets the same text as an unsupported depth, and a height of 0 is refused as a size
    // although the text names only the upper limit.
    const Case cases[] = {
        {"16 bits", TrueColourDib(4, 2, 16),
         "The clipboard holds a 16-bit image.  Only 8-bit images (cut as legacy tiles) or 24 and 32-bit ones "
         "(cut as HD tiles) can be used."},
        {"run-length", TrueColourDib(4, 2, 24, 1),
         "The clipboard holds a 24-bit image.  Only 8-bit images (cut as "
         "legacy tiles) or 24 and 32-bit ones (cut as HD tiles) can be used."},
        {"other masks", swapped, layout},
        {"bit fields at 24 bits", TrueColourDib(4, 2, 24, platform::kDibBitFields, true), layout},
        {"too wide", TrueColourDib(8193, 1, 24),
         "The clipboard image is 8193 x 1 - an image to cut textures from can be up to 8192 x 8192."},
        {"no rows", TrueColourDib(4, 0, 24),
         "The clipboard image is 4 x 0 - an image to cut textures from can be up to 8192 x 8192."},
        {"height of -2^31", hugeHeight,
         "The clipboard image is 2 x 2147483648 - an image to cut textures from can be up to 8192 x 8192."},
        {"rows past the end", shortRows, "The clipboard image holds fewer rows than its header gives."},
        {"masks past the end", masksCut, "The clipboard image could not be read."},
        {"short header", Bytes(30, 0), "The clipboard image could not be read."},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(ReadClipboardTrueColour(c.dib, error)) << c.what;
        EXPECT_EQ(error, c.message) << c.what;
        EXPECT_LE(error.size(), 159u);
    }
}

TEST(ClipboardBitmaps, EightBitBlocks)
{
    CopyPicture picture;
    picture.width = 4;
    picture.height = 2;
    picture.pixels = {1, 2, 3, 4, 5, 6, 7, 8};
    // Quads hold blue, green, red and a fourth byte, four for each colour, while the palette that
    // is read back holds red, green, blue. Entry 7 therefore moves from 28 to 21 and its ends
    // change places: red 200 is expected at 21 and blue 30 at 23.
    picture.quads[4 * 7] = 30; // blue of entry 7
    picture.quads[4 * 7 + 2] = 200;
    // The block comes from the copy code, so this also shows that a copied texture can be pasted
    // again with its rows the right way up.
    const Bytes dib = BuildTextureCopyDib(picture);
    std::string error;
    const auto image = ReadClipboardDib8(dib, error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->pixels, picture.pixels);
    EXPECT_EQ(image->palette[21], 200);
    EXPECT_EQ(image->palette[23], 30);

    Bytes rle = dib;
    // Byte 16 is the compression field. The pixels stay as they were, so the header alone must
    // cause the refusal.
    PutLE32(rle, 16, 1);
    Bytes cut = dib;
    cut.resize(cut.size() - 2);
    struct Case
    {
        const char* what;
        Bytes dib;
        const char* message;
    };
    const Case cases[] = {{"run-length", rle, "Bitmap must be uncompressed, 8-bit."},
                          {"24 bits", TrueColourDib(4, 2, 24), "Bitmap must be uncompressed, 8-bit."},
                          {"rows cut short", cut, "Can't get bitmap from clipboard"},
                          {"nothing", Bytes(), "Can't get bitmap from clipboard"}};
    for (const Case& c : cases) {
        EXPECT_FALSE(ReadClipboardDib8(c.dib, error)) << c.what;
        EXPECT_EQ(error, c.message) << c.what;
    }
}

// ---- Copy ----

class TextureCopyTest : public arttest::TempFolderTest
{
protected:
    // An 8 x 4 texture of indices 0..31 in a track palette where entry i is (i, 2i, 3i).
    void SetUp() override
    {
        TempFolderTest::SetUp();
        std::array<uint8_t, 1024> entries{};
        // Each channel gets its own multiple, so a swap of red and blue shows. Larger products
        // wrap at 256, which does no harm, as the checks look at low entries only.
        for (std::size_t i = 0; i < 256; ++i) {
            entries[4 * i] = uint8_t(i);
            entries[4 * i + 1] = uint8_t(2 * i);
            entries[4 * i + 2] = uint8_t(3 * i);
        }
        track.palette.Set("ART\\TEST.ACT", entries);
        for (int i = 0; i < 32; ++i)
            pixels.push_back(uint8_t(i));
    }
    CTrackPOD track;
    Bytes pixels;
};

TEST_F(TextureCopyTest, TrackPixelsMatchTheGoldenBitmap)
{
    // No ART folder was made in the temporary folder, so there is no legacy file to prefer and the
    // track's own pixels and palette are used.
    const CopyPicture picture = TextureCopyPicture(track, "ART\\SMALL.RAW", pixels, 8, 4, Path("ART"));
    EXPECT_FALSE(picture.fromArtFolder);
    const Bytes dib = BuildTextureCopyDib(picture);

    // The layout, field by field.
    ASSERT_EQ(dib.size(), 40u + 1024 + 32);
    EXPECT_EQ(LE32(dib, 0), 40u);
    EXPECT_EQ(LE32(dib, 4), 8u);
    EXPECT_EQ(LE32(dib, 8), 4u);
    EXPECT_EQ(dib[12] | dib[13] << 8, 1);
    EXPECT_EQ(dib[14] | dib[15] << 8, 8);
    EXPECT_EQ(LE32(dib, 16), 0u);
    EXPECT_EQ(LE32(dib, 20), 32u);
    EXPECT_EQ(LE32(dib, 24), 1000u);
    EXPECT_EQ(LE32(dib, 28), 1000u);
    EXPECT_EQ(LE32(dib, 32), 256u);
    EXPECT_EQ(LE32(dib, 36), 256u);
    // Entry 5: blue, green, red, 0.
    EXPECT_EQ(dib[40 + 20], 15);
    EXPECT_EQ(dib[40 + 21], 10);
    EXPECT_EQ(dib[40 + 22], 5);
    EXPECT_EQ(dib[40 + 23], 0);
    // Rows bottom-up: the last row (24..31) comes first.
    EXPECT_EQ(dib[1064], 24);
    EXPECT_EQ(dib[1064 + 24], 0);

    // The checks above say which field is wrong; the stored file also catches a change in a byte
    // that none of them looks at.
    const Bytes golden = arttest::ReadBytes(std::string(ORMEL_TEST_DATA) + "/texture-copy-8x4.dib");
    EXPECT_EQ(dib, golden);
    EXPECT_EQ(platform::DibPixelOffset(dib), 1064u);
}

TEST_F(TextureCopyTest, LegacyPairInTheArtFolderWins)
{
    // The file is 8 bytes longer than the 8 x 4 texture needs. Only the first 32 count, so the
    // last pixel is 100 + 31 = 131.
    Bytes raw(40, 0);
    for (std::size_t i = 0; i < raw.size(); ++i)
        raw[i] = uint8_t(100 + i);
    arttest::WriteBytes(Path("ART/small.raw"), raw);
    Bytes act(768, 0);
    act[3 * 101] = 77; // red of entry 101
    // The names on disk differ in case from each other and from the texture's name in the later
    // calls, and must be found all the same.
    arttest::WriteBytes(Path("ART/Small.Act"), act);
    const CopyPicture picture = TextureCopyPicture(track, "ART\\small.raw", pixels, 8, 4, Path("ART"));
    EXPECT_TRUE(picture.fromArtFolder);
    EXPECT_EQ(picture.pixels.size(), 32u);
    EXPECT_EQ(picture.pixels[0], 100);
    EXPECT_EQ(picture.pixels[31], 131);
    EXPECT_EQ(picture.quads[4 * 101 + 2], 77);

    // Without the .ACT the built-in palette colours it.
    std::filesystem::remove(Path("ART/Small.Act"));
    const CopyPicture plain = TextureCopyPicture(track, "ART\\SMALL.RAW", pixels, 8, 4, Path("ART"));
    EXPECT_TRUE(plain.fromArtFolder);
    EXPECT_EQ(plain.quads[4 * 101 + 2], BuiltInDefaultPalette()[3 * 101]);

    // A .RAW shorter than the texture: the track's own pixels.
    arttest::WriteBytes(Path("ART/small.raw"), Bytes(31, 9));
    const CopyPicture shortRaw = TextureCopyPicture(track, "ART\\SMALL.RAW", pixels, 8, 4, Path("ART"));
    EXPECT_FALSE(shortRaw.fromArtFolder);
    EXPECT_EQ(shortRaw.pixels, pixels);
    EXPECT_EQ(shortRaw.quads[4 * 10], 30);
    EXPECT_EQ(LegacyFileNameForTexture("ART\\rock"), "ROCK.RAW");
    EXPECT_EQ(LegacyFileNameForTexture("art\\rock.raw"), "ROCK.RAW");
}

} // namespace
