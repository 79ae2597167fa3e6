// The stock sound and music tables, the name rules of the pickers and the
// icon sheet's click arithmetic.

#include "app/StockTables.h"

#include <climits>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace {

// Pins down the stock tables from raw text to picked name. The tests start with ReadTabbedTable,
// which gives either the rows or nothing plus a reason in the error string, then hold the sound
// and music tables to fixed rows and order. The name tests build on that order: a start name is
// turned into a row number, and a chosen row back into a stored name. The last tests turn a click
// into a column and row of the icon sheet. No test changes anything that another one uses.
TEST(TabbedTable, ReadsRowsUpToTheClosingEmptyRow)
{
    std::string error;
    // The fourth row is just CR LF and closes the table, so the "left" row behind it is never
    // returned. "barn1" still needs its tab although nothing follows it.
    const auto rows =
        ReadTabbedTable("NULL\t(default/none)\r\nbarn1\t\r\nrain4\tRaining\r\n\r\nleft\tover\r\n", &error);
    ASSERT_TRUE(rows) << error;
    ASSERT_EQ(rows->size(), 3u);
    EXPECT_EQ((*rows)[0].name, "NULL");
    EXPECT_EQ((*rows)[0].description, "(default/none)");
    EXPECT_EQ((*rows)[1].name, "barn1");
    EXPECT_EQ((*rows)[1].description, "");
    EXPECT_EQ((*rows)[2].name, "rain4");
    EXPECT_EQ((*rows)[2].description, "Raining");
}

TEST(TabbedTable, DescriptionRunsToTheCarriageReturnTabsIncluded)
{
    // Only the first tab separates; the second belongs to the description. The text ends in a lone
    // CR, which is enough for the closing row, though an ordinary row needs the full CR LF.
    const auto rows = ReadTabbedTable("a\tone\ttwo\r\n\r");
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ((*rows)[0].description, "one\ttwo");
}

TEST(TabbedTable, EmptyTableIsJustTheClosingRow)
{
    // Zero rows is a success here, while a text of no characters at all is an error in the
    // malformed cases below.
    const auto rows = ReadTabbedTable("\r\n");
    ASSERT_TRUE(rows);
    EXPECT_TRUE(rows->empty());
}

TEST(TabbedTable, NameOfNinetyNineCharactersIsAccepted)
{
    // 99 is the last length accepted; the malformed cases try 100 and expect a refusal.
    const std::string name(99, 'x');
    const auto rows = ReadTabbedTable(name + "\tlong\r\n\r\n");
    ASSERT_TRUE(rows);
    EXPECT_EQ((*rows)[0].name, name);
}

TEST(TabbedTable, MalformedTextsFailWithTheirReason)
{
    struct Case
    {
        std::string text;
        std::string error;
    };
    // Row numbers in the messages count from 1, so "notab" after one good row is row 2. A lone LF
    // or a lone CR does not end a row, even when a proper CR LF comes later in the text.
    const std::vector<Case> cases = {
        {"", "The table ends without its closing empty row."},
        {"a\tb\r\n", "The table ends without its closing empty row."},
        {"a\tb\r\nc\td\r\n", "The table ends without its closing empty row."},
        {"a\tb\r\nnotab\r\n\r\n", "Row 2 of the table has no tab."},
        {"\tnameless\r\n\r\n", "Row 1 of the table has no name."},
        {std::string(100, 'n').append("\tx\r\n\r\n"), "Row 1 of the table has a name longer than 99 characters."},
        {"a\tb\n\r\n", "Row 1 of the table does not end with CR LF."},
        {"a\tb\rc\td\r\n\r\n", "Row 1 of the table does not end with CR LF."},
        {"a\tb", "Row 1 of the table does not end with CR LF."},
        {"a\tb\r", "Row 1 of the table does not end with CR LF."},
    };
    for (const Case& c : cases) {
        // A fresh string for each case keeps the reason of the previous case from passing as this
        // one's.
        std::string error;
        EXPECT_FALSE(ReadTabbedTable(c.text, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(StockSoundTables, OneShotTableHas155RowsInTheGamesOrder)
{
    const std::vector<StockRow>& rows = StockSoundRows(false);
    // Stops the test on a wrong count, because the spot checks below index up to row 154.
    ASSERT_EQ(rows.size(), 155u);
    // The order is not a plain character sort: "crash_11" stands before "crash1" and "horn1"
    // before "horn-a", the reverse of their ASCII order. Sorting the table would therefore shift
    // the row numbers.
    const std::vector<std::pair<std::size_t, std::string>> spotChecks = {
        {0, "NULL"},    {1, "airhorn"},  {2, "ball"},      {8, "bird1"},      {34, "crash_11"},
        {35, "crash1"}, {64, "gen_07"},  {65, "go"},       {75, "Hay"},       {80, "horn1"},
        {81, "horn-a"}, {132, "sheet2"}, {145, "tr-horn"}, {146, "tr-horn2"}, {154, "yeehaw"}};
    for (const auto& [index, name] : spotChecks)
        EXPECT_EQ(rows[index].name, name) << index;

    // A set drops duplicates, so equal sizes prove that no name occurs twice and a name leads to
    // one row only.
    std::set<std::string> names;
    for (const StockRow& row : rows)
        names.insert(row.name);
    EXPECT_EQ(names.size(), rows.size()) << "names are unique";
}

TEST(StockSoundTables, OneShotDescriptionsOnlyWhereTheGameGivesThem)
{
    // A row whose name is not listed here must have an empty description, so adding a text to the
    // table means adding it here too.
    const std::map<std::string, std::string> described = {
        {"NULL", "(default/none)"}, {"airhorn", "Horn"},       {"ball", "Soccer kick"},
        {"barricad", "Crunch"},     {"tr-horn", "Train horn"}, {"tr-horn2", "Train horn (long)"}};
    for (const StockRow& row : StockSoundRows(false)) {
        const auto found = described.find(row.name);
        EXPECT_EQ(row.description, found == described.end() ? "" : found->second) << row.name;
    }
}

TEST(StockSoundTables, LoopingTableInFull)
{
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"NULL", "(default/none)"},
        {"apache1", "Chopper"},
        {"blimp2", "Blimp engines"},
        {"bridge1", "Wooden bridge"},
        {"cntry-d2", "Crickets"},
        {"cntry-n2", "Crickets"},
        {"cross5", "Railroad bell"},
        {"crowd", "Crowd"},
        {"huey", "Chopper"},
        {"jungl-n1", "Jungle sounds"},
        {"jungl-n3", "Jungle sounds"},
        {"rain4", "Raining"},
        {"rainrf8", "Raining on roof"},
        {"train22", "Train on tracks"},
        {"wtr-abv1", "Splashing in water"},
        {"wtr-undr", "Underwater"},
    };
    const std::vector<StockRow>& rows = StockSoundRows(true);
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].name, expected[i].first) << i;
        EXPECT_EQ(rows[i].description, expected[i].second) << i;
    }
}

TEST(StockSoundTables, StoredTextsEndWithTheClosingRow)
{
    for (int table : {kOneShotSoundTable, kLoopingSoundTable}) {
        const std::string_view text = TabbedTableText(table);
        // Without two characters, size() - 2 would wrap round to a huge unsigned value and substr
        // would throw.
        ASSERT_GE(text.size(), 2u);
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << table;
        std::string error;
        EXPECT_TRUE(ReadTabbedTable(text, &error)) << error;
    }
    // A number that belongs to neither table gives empty text instead of a failure.
    EXPECT_TRUE(TabbedTableText(192).empty());
}

TEST(IsStockSoundName, UpperCaseNameWithWavOnly)
{
    // The table name is upper-cased before the comparison, but the name asked about is not:
    // "HAY.WAV" matches the row "Hay" while "Hay.WAV" does not. Names from both tables count, as
    // APACHE1 and BIRD1 show. A folder, a trailing blank or a lower-case extension spoils the
    // match.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"BIRD1.WAV", true},    {"RAIN4.WAV", true},         {"bird1.wav", false},   {"BIRD1", false},
        {"HAY.WAV", true},      {"Hay.WAV", false},          {"NULL.WAV", true},     {"TR-HORN2.WAV", true},
        {"CRASH_11.WAV", true}, {"APACHE1.WAV", true},       {"WTR-UNDR.WAV", true}, {"YEEHAW.WAV", true},
        {"BIRD1.WAV ", false},  {"SOUND\\BIRD1.WAV", false}, {"BIRD1.wav", false},   {"", false},
        {".WAV", false},        {"BIRD6.WAV", false},
    };
    for (const auto& [name, stock] : cases)
        EXPECT_EQ(IsStockSoundName(name), stock) << name;
}

TEST(StockSoundNames, StartNameIsLowerCasedAndMatchedExactly)
{
    const std::vector<StockRow>& oneShot = StockSoundRows(false);
    EXPECT_EQ(StockSoundStartName("BIRD1"), "bird1");
    EXPECT_EQ(StockSoundStartName("Tr-Horn2"), "tr-horn2");
    EXPECT_EQ(StockSoundStartName("HAY"), "hay");

    // The lookup respects case, and row 0 stands for "not found" as well as for NULL. So a stored
    // "HAY" becomes "hay", misses the row "Hay" at 75 and starts at 0.
    const std::vector<std::pair<std::string, int>> cases = {{"bird1", 8}, {"hay", 0},     {"Hay", 75},
                                                            {"BIRD1", 0}, {"", 0},        {"null", 0},
                                                            {"NULL", 0},  {"yeehaw", 154}};
    for (const auto& [name, row] : cases)
        EXPECT_EQ(FindStockSoundRow(oneShot, name), row) << name;
    EXPECT_EQ(FindStockSoundRow(StockSoundRows(true), "rain4"), 11);
    // An empty table gives 0 too, so the result does not prove that such a row exists.
    EXPECT_EQ(FindStockSoundRow({}, "rain4"), 0);
}

TEST(StockSoundNames, ChosenNameIsUpperCasedAndCut)
{
    EXPECT_EQ(StockSoundChosenName(std::string_view("bird1"), "bird1"), "BIRD1");
    EXPECT_EQ(StockSoundChosenName(std::string_view("NULL"), "hay"), "NULL");
    // With no row chosen, the start name is used instead, and it is upper-cased just like a chosen
    // one.
    EXPECT_EQ(StockSoundChosenName(std::nullopt, "hay"), "HAY");
    EXPECT_EQ(StockSoundChosenName(std::nullopt, ""), "");
    // 40 characters are cut to the 31 that a chosen name may have.
    const std::string longName(40, 'a');
    EXPECT_EQ(StockSoundChosenName(std::string_view(longName), "x"), std::string(31, 'A'));
}

TEST(StockMusic, NineTracksInListOrder)
{
    const auto tracks = StockMusicTracks();
    ASSERT_EQ(tracks.size(), 9u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"AZTEC", "Excavation"},
        {"BREAK", "B'neck, C98, Torture, Arena, H'cube"},
        {"FARM", "Farm Road"},
        {"GRAVEX", "Graveyard"},
        {"ROCKX", "Heights, Outback, Pyramid"},
        {"SCRAP", "Scrapyard"},
        {"SPLASH", "Pre-race"},
        {"SURF", "Tumbleweed, Sidewinder"},
        {"VOODOO", "Voodoo Island"},
    };
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        EXPECT_EQ(tracks[i].name, expected[i].first);
        EXPECT_EQ(tracks[i].description, expected[i].second);
    }
}

TEST(StockMusic, RowMatchesExactlyElseTheFirst)
{
    // Unlike the sound picker, nothing is lower-cased on the way in, so "break" misses BREAK. Row
    // 0 means either AZTEC or no match.
    const std::vector<std::pair<std::string, int>> cases = {
        {"AZTEC", 0}, {"BREAK", 1}, {"VOODOO", 8}, {"break", 0}, {"BREAK ", 0}, {"UNKNOWN", 0}, {"", 0}};
    for (const auto& [name, row] : cases)
        EXPECT_EQ(FindStockMusicRow(name), row) << name;
}

TEST(StockMusic, ChosenNameOrUnchanged)
{
    EXPECT_EQ(StockMusicChosenName(std::string_view("SURF"), "BREAK"), "SURF");
    // With no choice the old name comes back untouched, without the upper-casing that the sound
    // names get.
    EXPECT_EQ(StockMusicChosenName(std::nullopt, "whatever it was"), "whatever it was");
    const std::string longName(35, 'M');
    EXPECT_EQ(StockMusicChosenName(std::string_view(longName), ""), std::string(31, 'M'));
}

TEST(StockIconCell, ClickPicksTheCellUnderItClampedToTheSheet)
{
    struct Case
    {
        int x, y, column, row;
    };
    // The sheet's picture: 96 x 144 at the top-left corner.
    const std::vector<Case> cases = {
        {0, 0, 0, 0},        {31, 23, 0, 0}, {32, 24, 1, 1},   {63, 47, 1, 1},  {64, 48, 2, 2},
        {95, 143, 2, 5},     {96, 0, 2, 0},  {0, 144, 0, 5},   {96, 144, 2, 5}, {500, 900, 2, 5},
        {-1, 10, 0, 0},      {10, -1, 0, 0}, {-50, -50, 0, 0}, {48, 72, 1, 3},  {INT_MAX, INT_MAX, 2, 5},
        {INT_MIN, 70, 0, 2},
    };
    for (const Case& c : cases) {
        // Three columns and six rows make each cell 32 x 24: (48, 72) gives 48 / 32 = 1 and 72 /
        // 24 = 3. Clicks outside are pulled to the nearest cell, each direction on its own, so
        // (INT_MIN, 70) is column 0, row 2. The INT_MAX case needs arithmetic that does not
        // overflow before the clamp.
        const StockIconCell cell = PickStockIconCell(c.x, c.y, 96, 144);
        EXPECT_EQ(cell.column, c.column) << c.x << "," << c.y;
        EXPECT_EQ(cell.row, c.row) << c.x << "," << c.y;
    }
}

TEST(StockIconCell, PictureWithoutSizePicksTheFirstCell)
{
    // A zero or negative size leaves no cell size to divide by, so the first cell is the answer.
    const StockIconCell cell = PickStockIconCell(50, 50, 0, -3);
    EXPECT_EQ(cell.column, 0);
    EXPECT_EQ(cell.row, 0);
}

} // namespace
