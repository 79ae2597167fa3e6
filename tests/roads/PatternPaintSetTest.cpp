/*
 * Checks how pattern records become the pieces of a paint set, and how a pattern collection keeps
 * such sets current while its patterns change. Drawn turns rows of letters into a record, which
 * the first tests hand straight to BuildPaintSetFromRecords. The cache tests pass it through
 * PatternOf into a CPatternSet and ask that for the set of a folder. Letters stand for texture
 * indices, so the expected cell values can be read off the drawings.
 */
#include "roads/PatternPaintSet.h"

#include "roads/PatternSet.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <string_view>

namespace {

// A record drawn one character a cell: '.' ground, 'E' edge, 'M' middle,
// 'a'..'e' five more textures. Row 0 is the first string.
PatternFileRecord Drawn(const std::string& name, std::initializer_list<std::string_view> rows,
                        int direction = -1, const std::string& folder = "Road")
{
    PatternFileRecord record;
    record.name = name;
    record.folder = folder;
    record.straightDirection = direction;
    record.textureNames = {"ART\\G", "ART\\E", "ART\\M", "ART\\A", "ART\\B", "ART\\C", "ART\\D", "ART\\F"};
    record.height = static_cast<int>(rows.size());
    for (std::string_view row : rows) {
        // Each row overwrites the width, so the rows must be equally long for width times height
        // to match the cell count.
        record.width = static_cast<int>(row.size());
        for (char c : row) {
            // A letter's position here is its index into textureNames: '.' is 0, 'M' is 2, 'e' is
            // 7. For a letter not listed, find returns npos, which the cast turns into 65535, far
            // past the eight names.
            const std::string_view keys = ".EMabcde";
            record.cells.push_back(static_cast<uint16_t>(keys.find(c)));
        }
    }
    return record;
}

CTexturePattern PatternOf(const PatternFileRecord& record)
{
    // The copy receives the preview data that Drawn leaves out. The check below is an EXPECT
    // because a failing ASSERT returns without a value, which a function returning a pattern
    // cannot do.
    PatternFileRecord full = record;
    full.previewHeader.assign(kPatternPreviewHeaderSize, 0);
    full.previewPixels.assign(16, 0);
    CTexturePattern pattern;
    EXPECT_TRUE(pattern.FromFileRecord(full));
    return pattern;
}

std::vector<std::string> PieceNames(const CPaintSet& set)
{
    std::vector<std::string> names;
    for (const PaintSetPiece& piece : set.pieces)
        names.push_back(piece.name);
    return names;
}

} // namespace

TEST(PatternPaintSet, StraightsAndSingleColumnDiagonals)
{
    // The diagonals are drawn one column wide and five rows high, but their pieces are expected
    // five wide and one high. The falling one is laid out from the last row back to row 0, the
    // rising one from row 0 on.
    std::vector<PatternFileRecord> records = {
        Drawn("NS", {"EMME", "EMME"}, kStraightVertical),
        Drawn("Falling", {"a", "b", "c", "d", "e"}, kStraightFalling),
        Drawn("Rising", {"a", "b", "c", "d", "e"}, kStraightRising),
    };
    CPaintSet set;
    BuildPaintSetFromRecords(records, "Road", set);
    EXPECT_EQ(set.GetName(), "Road");
    ASSERT_EQ(set.GetPieceCount(), 3);
    // One entry for each record, in record order, holding the index of its piece or -1 when it
    // made none.
    EXPECT_EQ(set.patternPieceIndex, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(set.GetPiece(0)->straightDirection, kStraightVertical);
    const PaintSetPiece* falling = set.GetPiece(1);
    EXPECT_EQ(falling->width, 5);
    EXPECT_EQ(falling->height, 1);
    EXPECT_EQ(falling->cells[0], 7); // 'e' first: reversed
    EXPECT_EQ(falling->cells[4], 3);
    const PaintSetPiece* rising = set.GetPiece(2);
    EXPECT_EQ(rising->width, 5);
    EXPECT_EQ(rising->cells[0], 3); // in order
    EXPECT_EQ(rising->cells[4], 7);
}

TEST(PatternPaintSet, TextureNamesDifferingInCaseShareAnIndex)
{
    PatternFileRecord a = Drawn("A", {"EM"});
    PatternFileRecord b = Drawn("B", {"EM"});
    // B lists only three names, at the same positions as in A, and they differ from A's in case
    // alone. The set's table therefore stays at A's eight names, and B's 'M' cell still comes out
    // as 2.
    b.textureNames = {"art\\g", "art\\e", "art\\m"};
    CPaintSet set;
    BuildPaintSetFromRecords(std::vector<PatternFileRecord>{a, b}, "Road", set);
    EXPECT_EQ(set.textureNames.size(), 8u);
    EXPECT_EQ(FindSetTextureName(set.textureNames, "ART\\m"), 2);
    EXPECT_EQ(set.GetPiece(1)->cells[1], 2);
}

TEST(PatternPaintSet, SeventyPatternsGiveSixtyFourPieces)
{
    std::vector<PatternFileRecord> records;
    for (int i = 0; i < 70; ++i)
        records.push_back(Drawn(std::string("P").append(std::to_string(i)), {"EM"}));
    CPaintSet set;
    BuildPaintSetFromRecords(records, "Road", set);
    EXPECT_EQ(set.GetPieceCount(), 64);
    // Pieces are handed out in record order, so records 0 to 63 fill the set and the last six get
    // none.
    for (int i = 64; i < 70; ++i)
        EXPECT_EQ(set.patternPieceIndex[static_cast<std::size_t>(i)], -1);
}

TEST(PatternPaintSet, TemplatesMakeNoPieces)
{
    PatternFileRecord one = Drawn("T1", {".....", ".MMM.", ".MMM.", ".MMM.", "....."});
    one.templateFlag = 1;
    PatternFileRecord two = one;
    two.name = "T2";
    CPaintSet set;
    BuildPaintSetFromRecords(std::vector<PatternFileRecord>{one, two}, "Tiles", set);
    EXPECT_EQ(set.GetPieceCount(), 0);
    EXPECT_TRUE(set.hasTemplate);
    EXPECT_EQ(set.firstUnusableTemplate, -1);
    EXPECT_EQ(set.patternPieceIndex, (std::vector<int32_t>{-1, -1}));
}

TEST(PatternPaintSet, ShortOrOutsideUserJoinsAreDropped)
{
    PatternFileRecord ns = Drawn("NS", {"EMME", "EMME"}, kStraightVertical);
    PatternFileRecord end = Drawn("End", {"EMME", "EMME", "EEEE"});
    end.customJoins = 1;
    end.joinCount = 3;
    // Read across the three arrays, the joins are side 0 from 0 for 4 cells, side 0 from 0 for 1
    // cell, and side 2 from 3 for 2 cells. The second is too short, and the third would end at 5
    // on a side 4 wide, so only the first can remain.
    end.joinSides = {0, 0, 2};
    end.joinOffsets = {0, 0, 3};
    end.joinLengths = {4, 1, 2};
    CPaintSet set;
    BuildPaintSetFromRecords(std::vector<PatternFileRecord>{ns, end}, "Road", set);
    const PaintSetPiece* piece = set.GetPiece(1);
    ASSERT_NE(piece, nullptr);
    EXPECT_TRUE(piece->customJoins);
    ASSERT_LE(piece->joins.size(), 1u);
    for (const PieceJoin& join : piece->joins)
        EXPECT_EQ(join.length, 4);
}

TEST(PatternSetCache, GetPaintSetFollowsDeletesAndMoves)
{
    CPatternSet patterns;
    patterns.Add(PatternOf(Drawn("NS", {"EMME", "EMME"}, kStraightVertical)));
    patterns.Add(PatternOf(Drawn("Other", {"EM"}, -1, "Dirt")));
    patterns.Add(PatternOf(Drawn("EW", {"EE", "MM", "MM", "EE"}, kStraightHorizontal)));
    patterns.Add(PatternOf(Drawn("Turn", {"EMME", "EMMM", "EMMM", "EEEE"})));

    // Pieces follow slot order within the folder, so EW in slot 2 is piece 1 because the Dirt
    // pattern in slot 1 is skipped.
    const CPaintSet* set = patterns.GetPaintSet("Road");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(PieceNames(*set), (std::vector<std::string>{"NS", "EW", "Turn"}));
    EXPECT_EQ(patterns.GetPieceName("Road", 1), "EW");
    EXPECT_EQ(patterns.GetPieceName("Road", -1), "");

    // A folder nobody uses gives nothing and keeps the cached set.
    const int changes = patterns.ChangeCount();
    // Folder names are compared with case, unlike texture names.
    EXPECT_EQ(patterns.GetPaintSet("road"), nullptr);
    EXPECT_EQ(set->GetName(), "Road");
    EXPECT_EQ(patterns.ChangeCount(), changes);

    // Removing slot 0 moves the others down: Other is now 0, EW 1 and Turn 2. The set is fetched
    // again instead of using the earlier pointer, as the change calls for a rebuilt set.
    ASSERT_TRUE(patterns.Remove(0));
    EXPECT_GT(patterns.ChangeCount(), changes);
    set = patterns.GetPaintSet("Road");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(PieceNames(*set), (std::vector<std::string>{"EW", "Turn"}));

    ASSERT_TRUE(patterns.Swap(1, 2)); // EW and Turn exchange slots
    EXPECT_EQ(PieceNames(*patterns.GetPaintSet("Road")), (std::vector<std::string>{"Turn", "EW"}));

    // The folder is written directly through the pattern pointer, past the collection's own
    // methods, so the cached sets have to be invalidated by hand. Remove and Swap above needed no
    // such call.
    patterns.Get(2)->folder = "Dirt";
    patterns.InvalidatePaintSets();
    EXPECT_EQ(PieceNames(*patterns.GetPaintSet("Road")), (std::vector<std::string>{"Turn"}));
    EXPECT_EQ(PieceNames(*patterns.GetPaintSet("Dirt")), (std::vector<std::string>{"Other", "EW"}));
}

TEST(PatternSetCache, FolderListAndSurfaces)
{
    CPatternSet patterns;
    patterns.Add(PatternOf(Drawn("A", {"EM"}, -1, "road")));
    patterns.Add(PatternOf(Drawn("B", {"EM"}, -1, "Road")));
    patterns.Add(PatternOf(Drawn("C", {"EM"}, -1, "")));
    // The given names and the patterns' folders are merged: Road appears once, road counts as a
    // different folder, and the empty folder of C is left out.
    EXPECT_EQ(patterns.FolderList({"Alley", "Road"}), (std::vector<std::string>{"Alley", "Road", "road"}));
    EXPECT_EQ(patterns.SlotsOfFolder("Road"), (std::vector<int>{1}));
    // An empty name selects every slot, not just the patterns without a folder.
    EXPECT_EQ(patterns.SlotsOfFolder(""), (std::vector<int>{0, 1, 2}));

    int type = 0;
    int depth = 0;
    EXPECT_FALSE(patterns.FindTextureSurface("ART\\E", -1, type, depth));
    EXPECT_TRUE(patterns.SetTextureSurface("art\\e", 4, 20));
    // The same values a second time change nothing, so the result is false.
    EXPECT_FALSE(patterns.SetTextureSurface("art\\e", 4, 20));
    EXPECT_TRUE(patterns.FindTextureSurface("ART\\E", -1, type, depth));
    EXPECT_EQ(type, 4);
    EXPECT_EQ(depth, 20);
    // The surface also reached the pattern in slot 2, and the repeated call added no second entry.
    EXPECT_EQ(patterns.Get(2)->surfaces.size(), 1u);
    EXPECT_FALSE(patterns.SetTextureSurface("ART\\NONE", 1, 1));
}
